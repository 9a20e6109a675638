\name{seasonalLeafNsites}
\alias{seasonalLeafNsites}
\alias{print.seasonalLeafNsites}
\alias{coef.seasonalLeafNsites}
\alias{summary.seasonalLeafNsites}
\alias{print.summary.seasonalLeafNsites}
\alias{fitted.seasonalLeafNsites}
\alias{residuals.seasonalLeafNsites}
\alias{weights.seasonalLeafNsites}
\alias{nobs.seasonalLeafNsites}
\alias{sigma.seasonalLeafNsites}
\alias{deviance.seasonalLeafNsites}
\alias{df.residual.seasonalLeafNsites}
\alias{logLik.seasonalLeafNsites}
\alias{AIC.seasonalLeafNsites}
\alias{BIC.seasonalLeafNsites}
\alias{anova.seasonalLeafNsites}
\alias{vcov.seasonalLeafNsites}
\alias{confint.seasonalLeafNsites}
\alias{as.data.frame.seasonalLeafNsites}
\alias{[[.seasonalLeafNsites}
\alias{[.seasonalLeafNsites}
\alias{getCall.seasonalLeafNsites}
\alias{predict.seasonalLeafNsites}
\alias{plot.seasonalLeafNsites}
\title{Seasonal Leaf Nitrogen Fits of Many Sites}
\description{
  What \code{\link{fitSeasonalLeafN}} returns with a \code{site} vector, or with a formula
  \code{leafN ~ day | site}: every site fitted on its own, with the methods of a model giving one
  value (or matrix, or row) per site, a summary of one row per site, predictions for a table of
  sites and days, and small-multiple plots. A site that cannot be fitted gets \code{NA} and does
  not stop the others.
}
\usage{
\method{print}{seasonalLeafNsites}(x, digits = max(3L, getOption("digits") - 3L), \dots)
\method{coef}{seasonalLeafNsites}(object, level = 0.95, \dots)
\method{summary}{seasonalLeafNsites}(object, level = 0.95, \dots)
\method{print}{summary.seasonalLeafNsites}(x, digits = max(3L, getOption("digits") - 3L), \dots)
\method{fitted}{seasonalLeafNsites}(object, \dots)
\method{residuals}{seasonalLeafNsites}(object,
     type = c("working", "response", "deviance", "pearson"), \dots)
\method{weights}{seasonalLeafNsites}(object, type = c("prior", "robustness"), \dots)
\method{nobs}{seasonalLeafNsites}(object, \dots)
\method{sigma}{seasonalLeafNsites}(object, \dots)
\method{deviance}{seasonalLeafNsites}(object, \dots)
\method{df.residual}{seasonalLeafNsites}(object, \dots)
\method{logLik}{seasonalLeafNsites}(object, REML = FALSE, \dots)
\method{AIC}{seasonalLeafNsites}(object, \dots, k = 2)
\method{BIC}{seasonalLeafNsites}(object, \dots)
\method{anova}{seasonalLeafNsites}(object, \dots)
\method{vcov}{seasonalLeafNsites}(object, \dots)
\method{confint}{seasonalLeafNsites}(object, parm, level = 0.95, method = c("profile", "wald"), \dots)
\method{as.data.frame}{seasonalLeafNsites}(x, row.names = NULL, optional = FALSE, level = 0.95,
     method = c("profile", "wald"), \dots)
\method{[[}{seasonalLeafNsites}(x, i, \dots)
\method{[}{seasonalLeafNsites}(x, i, \dots)
\method{getCall}{seasonalLeafNsites}(x, \dots)
\method{predict}{seasonalLeafNsites}(object, newdata, se.fit = FALSE,
     interval = c("none", "confidence", "prediction"), level = 0.95,
     weights = 1, \dots)
\method{plot}{seasonalLeafNsites}(x, y, sites = NULL, level = 0.95,
     xlab = if (x$dated) "date of the observation"
            else "day of the observation",
     ylab = NULL, units = NULL, \dots)
}
\arguments{
  \item{x, object}{fits of many sites.}
  \item{level}{the level of the anchor's confidence sets and of the intervals.}
  \item{i}{sites by name, by number, or a logical per site; for \code{[[} one site.}
  \item{parm}{the parameters whose intervals to give, as for
    \code{\link{confint.seasonalLeafNfit}}.}
  \item{REML}{must be \code{FALSE}: the fits are by least squares.}
  \item{k}{the penalty per parameter, as for \code{\link{AIC}}.}
  \item{row.names, optional}{as for \code{\link{as.data.frame}}; \code{optional} is not used.}
  \item{digits}{significant digits to print.}
  \item{type}{the type of residuals, as for \code{\link{residuals.seasonalLeafNfit}}; for
    \code{weights}, \code{"prior"} (\code{"robustness"} is an error: a many-site fit is not robust).}
  \item{newdata}{a data frame with a site column and a day column (named as in the formula of the
    fit, otherwise \code{site} and \code{day}).}
  \item{se.fit, interval}{as for \code{\link{predict.seasonalLeafNfit}}.}
  \item{weights}{for prediction intervals, the weight of each new observation (one, or one per
    row of \code{newdata}), as for \code{\link{predict.seasonalLeafNfit}}.}
  \item{y}{not used; giving it is an error.}
  \item{sites}{the sites to draw, by name: \code{NULL} (the default) for the first 12 with a fit,
    each in its panel,
    with one legend below them all (the first 12 sites where none has a fit); a site without a fit
    gets a panel that says why. When the default leaves sites out, a message says how many.}
  \item{xlab, ylab}{axis labels; \code{ylab = NULL} gives \code{"leaf nitrogen"}, with the
    \code{units}.}
  \item{units}{the units of leaf nitrogen for the default \code{ylab}, as for
    \code{\link{plot.seasonalLeafNfit}}.}
  \item{method}{for \code{confint} and \code{as.data.frame}, the levels' intervals:
    \code{"profile"} (the default) or \code{"wald"}, as for \code{\link{confint.seasonalLeafNfit}}.}
  \item{\dots}{for \code{plot}, graphical parameters; for the other methods not used: any further
    argument is an error.}
}
\details{
  The sites are the levels of \code{factor(site)} (a factor keeps its own order, without the
  levels that have no observation), taken before \code{na.action} drops rows, so a site whose rows
  all hold an \code{NA} keeps its row. Each site is fitted as \code{\link{fitSeasonalLeafN}} fits
  one site, with its own latitude, cycle length and scale; its fit is exactly the fit of its
  observations alone with the fit's \code{anchors} as candidates, whatever the other sites are.

  \strong{The window of candidates.} Sites of the same phase should get the same anchor, not
  anchors a cycle apart. A site's own default window (a cycle from its earliest observation)
  starts next to a low that falls early in its data, and sites of one phase would split between
  its two ends. So where every site has the same cycle length, the default (\code{anchors =
  NULL}) is one cycle of days shared by every site, centred on the circular mean of the anchors
  that up to 1,000 sites taken at regular spacing give on their own default windows, in the
  cycle nearest the middle of all the days; the window is the fit's \code{anchors} (day numbers:
  \code{as.Date(fit$anchors, origin = "1970-01-01")} for a fit on Dates). Every site within half
  a cycle of that mean phase has its anchor inside the window, away from its edges. Sites of
  different cycle lengths keep each its own default window, a cycle from its earliest observation
  (\code{anchors} is then \code{NULL}); give \code{anchors} to share one there too. Without a
  pilot site whose curve has an anchor, the shared window is the cycle from the earliest day of
  all. Pooled fits (\code{pool}) keep their own candidates.

  A site that its fit alone would refuse, with no observation left after \code{na.action}, fewer
  than 3 observations (with a positive weight) or fewer than 3 distinct days, gets no fit:
  \code{NA} in every table and value per site, and \code{NA} fitted values and residuals. One
  warning (of class \code{"seasonalLeafN_data"}) names these sites and why; a fit stops only when
  no site can be fitted. The warnings a site's fit alone gives (such as a series without a season,
  its anchor not identified, no residual degrees of freedom, a sine term that hardly moves over
  the observations, an anchor whose confidence set is the whole cycle; class
  \code{"seasonalLeafN_identifiability"}) come once per kind, naming every such site. Errors in the arguments (a latitude out of range, negative weights)
  still stop the call.

  The anchors of a fit on Dates are day numbers in the object's \code{coefficients} matrix, and
  Dates in the tables of \code{coef}, \code{confint}, \code{as.data.frame} and \code{tidy}.
  To keep every site's anchor in one year, give that year's days as \code{anchors} (see
  \code{\link{anchorMonthDay}}).
}
\value{
  \code{fitSeasonalLeafN} returns an object of class \code{"seasonalLeafNsites"}, a list with
  \item{coefficients}{a matrix of each site's \code{maxLN}, \code{minLN} and \code{daymaxLN}, a
    row a site (\code{NA} for a site without a fit).}
  \item{lat, dayinyear, nobs, rank}{each site's latitude, cycle length, observations that count
    and fitted parameters (\code{NA} for a site without a fit).}
  \item{anchors}{the candidate anchors shared by every site (those given, or the default shared
    window), or \code{NULL} where each site has its own default ones.}
  \item{fitted.values}{the fitted value of each observation kept.}
  \item{failed}{for each site, why it has no fit, or \code{NA} where it has one.}
  \item{sites, site, rows}{the site names, the site factor of the observations kept and the rows
    of each site among them.}
  \item{day, leafN, weights}{the observations kept, as in a fit of one site.}
  \item{dated, na.action, call}{whether the days were Dates, what \code{na.action} did, the call.}
  \item{terms, formula}{for a fit from a formula, its terms and the formula itself (what
    \code{formula()} and \code{update()} read).}

  The object keeps no fit object per site: all sites are screened at once and each keeps only
  its chosen anchor and levels, so that its size is a small multiple of the data's.
  \code{summary}, \code{coef}, \code{confint} and \code{as.data.frame} take their values, each
  the site's fit alone's, from the screen's bounds and each site's sums for all sites at once
  (the profile intervals from the candidates within each site's threshold), and \code{sigma},
  \code{deviance}, \code{logLik}, \code{AIC}, \code{BIC} and \code{glance} from each site's
  sums; a site's fit object, with every candidate's residual sum, is built only where the bounds
  leave its anchor's set open, and for the methods that need one (Wald intervals, \code{vcov},
  \code{augment}: a block of sites at a time; tests of one given anchor, plots, predictions),
  the same as its fit alone.

  \code{x[[i]]} is the fit of one site, as fitting its observations alone gives it (an error
  names the site when it has no fit); \code{x[i]} the fit of the sites chosen, in that order.
  \code{getCall(x)} is the call of the fit, so that \code{update()} refits it.

  \code{sigma}, \code{deviance}, \code{nobs}, \code{df.residual}, \code{AIC} and \code{BIC} give
  one value per site, named by site, as the method of each site's fit gives it (each site is its
  own model: \code{anova}, and \code{AIC} or \code{BIC} given other fits, are errors that say to
  compare the fits of one site, taken with \code{[[}); \code{logLik} is one value, as for a list
  of linear models: the sum over the sites whose fit has a log-likelihood (not those without a
  fit, nor exact or flat fits, whose own is \code{NA}), its \code{df} and \code{nobs} the sums
  over the same sites, \code{NA} where none has one; the values of each site are its attribute
  \code{"sites"}, a \code{"logLik"} object with attributes \code{df} and \code{nobs} per site, from
  which \code{AIC} and \code{BIC} are per site; and
  \code{vcov} a list of the sites' covariance matrices.

  \code{coef} gives a data frame with one row per site: \code{site}, \code{maxLN}, \code{minLN},
  \code{daymaxLN}, and \code{anchor.lower}, \code{anchor.upper}, the run of the anchor's confidence
  set that holds it (see \code{\link{confint.seasonalLeafNfit}}); the anchors are Dates for fits on
  Dates.

  \code{confint} gives a data frame of \code{site}, \code{parameter}, \code{lower} and
  \code{upper}, the intervals of \code{\link{confint.seasonalLeafNfit}} of each site's fit (the
  levels' profile intervals by default), and the anchor's in columns of its own,
  \code{anchor.lower} and \code{anchor.upper} (the run of its set that holds it), with the runs
  of every site's set as attribute \code{"anchor.set"} (\code{site}, \code{from}, \code{to}).
  \code{as.data.frame} gives the long table of \code{site}, \code{parameter}, \code{estimate},
  \code{std.error}, \code{lower} and \code{upper} of the levels, and the anchor's \code{anchor},
  \code{anchor.doy} (its day of the cycle, 1 to \code{dayinyear} from the site's first
  candidate), \code{anchor.lower} and \code{anchor.upper}. In both, the numeric columns hold
  the levels only (\code{NA} on the anchor's row) and the anchor's columns the anchor only
  (\code{NA} on the levels' rows), as Dates for a fit on Dates and day numbers otherwise.

  \code{summary} gives a list with \code{table}, a data frame of one row per site: \code{n}, the
  levels with their standard errors (\code{se.maxLN}, \code{se.minLN}), \code{daymaxLN} with
  \code{anchor.lower}, \code{anchor.upper} (\code{NA} where the set is the whole cycle, and
  without residual degrees of freedom), the residual standard error \code{sigma}, and \code{F},
  \code{p} of the seasonal against a flat curve (\code{NA} without residual degrees of freedom);
  each value is the one of \code{summary()} of the site's fit (its linearised standard errors),
  computed for all sites at once. The profile intervals of the levels are \code{confint()}'s work,
  on demand. It prints one line per site, the set as days from the anchor, within the console's
  width.

  \code{fitted}, \code{residuals} and \code{weights} (the prior weights, \code{NULL} for an
  unweighted fit) follow the order of the observations (padded for \code{na.exclude}). \code{predict} gives the value of each row of \code{newdata} on its site's
  curve, bit for bit \code{seasonalLeafN()} with that site's parameters (a matrix with intervals, a
  list with \code{se.fit}), \code{NA} for a site without a fit. \code{plot} draws one panel per
  site and returns \code{x} invisibly.
}
\seealso{\code{\link{fitSeasonalLeafN}}, \code{\link{summary.seasonalLeafNfit}},
  \code{\link{anchorMonthDay}}, \code{\link{tidy.seasonalLeafNfit}}.}
\examples{
set.seed(5)
sites <- data.frame(site = c("north", "south", "tropic"), lat = c(52, -38, 5),
                    anchor = c(30L, 200L, 90L))
obs <- merge(data.frame(day = sort(sample(0:729, 24))), sites)
obs$leafN <- seasonalLeafN(obs$day, 2.4, 1.6, obs$anchor, obs$lat) +
    rnorm(nrow(obs), sd = 0.05)

fits <- fitSeasonalLeafN(leafN ~ day | site, obs, lat = lat)
coef(fits)
summary(fits)
sigma(fits)
confint(fits)
fits[["south"]]
predict(fits, data.frame(site = c("north", "tropic"), day = c(800, 800)))
plot(fits)

## A site with too few observations gets NA, with one warning naming it
thin <- data.frame(day = c(10, 20), site = "thin", lat = 45, anchor = 30L,
                   leafN = c(2, 2.1))
few <- rbind(obs, thin)
coef(fitSeasonalLeafN(leafN ~ day | site, few, lat = lat))
}
\keyword{models}
