\name{seasonalLeafNpool}
\alias{seasonalLeafNpool}
\alias{print.seasonalLeafNpool}
\alias{coef.seasonalLeafNpool}
\alias{fitted.seasonalLeafNpool}
\alias{residuals.seasonalLeafNpool}
\alias{deviance.seasonalLeafNpool}
\alias{nobs.seasonalLeafNpool}
\alias{df.residual.seasonalLeafNpool}
\alias{sigma.seasonalLeafNpool}
\alias{weights.seasonalLeafNpool}
\alias{logLik.seasonalLeafNpool}
\alias{confint.seasonalLeafNpool}
\alias{anova.seasonalLeafNpool}
\alias{predict.seasonalLeafNpool}
\alias{summary.seasonalLeafNpool}
\alias{print.summary.seasonalLeafNpool}
\alias{vcov.seasonalLeafNpool}
\alias{plot.seasonalLeafNpool}
\alias{tidy.seasonalLeafNpool}
\alias{glance.seasonalLeafNpool}
\alias{augment.seasonalLeafNpool}
\title{Pooled Fits of the Sites of One Plant Type}
\description{
  What \code{\link{fitSeasonalLeafN}} returns for many sites with \code{pool = "anchor"},
  \code{"all"} or \code{"partial"}: one parameter set, or one anchor, for every site of a plant
  type, with the methods of a model and comparisons across pools.
}
\usage{
\method{print}{seasonalLeafNpool}(x, digits = max(3L, getOption("digits") - 3L), \dots)
\method{coef}{seasonalLeafNpool}(object, sites = FALSE, \dots)
\method{fitted}{seasonalLeafNpool}(object, \dots)
\method{residuals}{seasonalLeafNpool}(object,
    type = c("working", "response", "deviance", "pearson"), \dots)
\method{deviance}{seasonalLeafNpool}(object, \dots)
\method{nobs}{seasonalLeafNpool}(object, \dots)
\method{df.residual}{seasonalLeafNpool}(object, \dots)
\method{sigma}{seasonalLeafNpool}(object, \dots)
\method{weights}{seasonalLeafNpool}(object, \dots)
\method{logLik}{seasonalLeafNpool}(object, REML = FALSE, \dots)
\method{confint}{seasonalLeafNpool}(object, parm, level = 0.95, method = c("profile", "wald"), \dots)
\method{anova}{seasonalLeafNpool}(object, \dots)
\method{predict}{seasonalLeafNpool}(object, newdata,
    interval = c("none", "confidence", "prediction"), level = 0.95, \dots)
\method{summary}{seasonalLeafNpool}(object, level = 0.95, \dots)
\method{print}{summary.seasonalLeafNpool}(x, digits = max(3L, getOption("digits") - 3L), \dots)
\method{vcov}{seasonalLeafNpool}(object, \dots)
\method{plot}{seasonalLeafNpool}(x, sites = x$sites[seq_len(min(12L, length(x$sites)))], \dots)
\method{tidy}{seasonalLeafNpool}(x, conf.int = FALSE, conf.level = 0.95, \dots)
\method{glance}{seasonalLeafNpool}(x, \dots)
\method{augment}{seasonalLeafNpool}(x, data = NULL, \dots)
}
\arguments{
  \item{x, object}{a pooled fit.}
  \item{digits}{significant digits printed.}
  \item{sites}{for \code{coef} of \code{"partial"}, \code{TRUE} for each site's predicted
    (shrunken) levels; for \code{plot}, the sites drawn.}
  \item{type}{the kind of residuals, as for a fit of one site.}
  \item{REML}{must be \code{FALSE}: the fits are by least squares or maximum likelihood.}
  \item{parm}{ignored: every parameter's interval is given.}
  \item{level}{the confidence level.}
  \item{method}{for the least-squares pools, the levels' intervals by their profile over the
    anchor's set (\code{"profile"}) or by t intervals at the fitted anchor (\code{"wald"}).}
  \item{newdata}{a data frame with a day column and a site column (the formula's names, or
    \code{day} and \code{site}); a row whose site the fit does not know (or without a site
    column) takes the type's curve and needs a \code{lat} column.}
  \item{interval}{the kind of interval.}
  \item{conf.int, conf.level}{for \code{tidy}, whether to add the intervals, and their level.}
  \item{data}{for \code{augment}, the data the fit was made from, a row per observation (before
    or after \code{na.action});
    by default the observations themselves.}
  \item{\dots}{for \code{anova}, fits of the same observations with other pools; for
    \code{plot}, graphical parameters of the panels; otherwise nothing (an argument a method does
    not know is an error).}
}
\details{
  The pools, for the observations of sites that share a cycle length (the sites' fits alone,
  \code{pool = "none"}, are \code{\link{seasonalLeafNsites}}):
  \describe{
    \item{\code{"anchor"}}{one anchor for every site, the levels of each site its own: the
      candidate whose sum over the sites of each site's least residual sum is least. The sums of
      the candidates are screened with rigorous bounds and found exactly where they may lie in
      the anchor's set. Sites that their fits alone refuse (fewer than 3 observations or
      distinct days) are left out, as \code{pool = "none"} leaves them.}
    \item{\code{"all"}}{one \code{maxLN}, \code{minLN} and anchor over every row, each row in its
      own site's hemisphere; every site counts, even with one observation.}
    \item{\code{"partial"}}{the type's midpoint and difference of the levels as fixed effects,
      each site's varying about them as correlated random effects
      (\code{y ~ s + (s | site)} on the sine term \code{s} of the anchor), fitted by maximum
      likelihood with \code{lme4::lmer()} (a suggested package, asked for by name when
      missing). The anchor is the candidate of the largest likelihood with a positive
      difference, over those a screen keeps: every fourth candidate, then every candidate about
      the best of them out to where the likelihood has fallen below the anchor's 99.9\%
      likelihood-ratio set. Every site counts. The lmer fit at the anchor is \code{object$lmer}.}
  }
  \code{coef} gives the type's \code{maxLN}, \code{minLN} and \code{daymaxLN} (\code{"all"},
  \code{"partial"}: a numeric vector, which for a fit on Dates prints the anchor as a Date) or a
  row a site with the shared anchor (\code{"anchor"}: a Date column for a fit on Dates).
  \code{confint} gives a table of site, parameter, estimate, lower and upper, a row per level and
  one for the shared anchor (site \code{"(shared)"}), whose values are in columns of their own:
  \code{anchor}, \code{anchor.doy} (its day of the cycle, 1 to the cycle's length from the first
  candidate), \code{anchor.lower} and \code{anchor.upper}, as Dates for a fit on Dates and day
  numbers otherwise. The numeric columns hold the levels only (\code{NA} on the anchor's row), the
  anchor's columns the anchor only (\code{NA} on the levels' rows). The intervals: the levels
  by their profile intervals (\code{"anchor"}, \code{"all"}: every value whose least residual sum over the other
  parameters and the anchor's set stays within the F threshold of the anchor's set; the
  difference is not held at 0 or above there) or by t intervals at the fitted anchor
  (\code{method = "wald"}), and the shared anchor's set, the range of
  the candidates within it: by the F test of each candidate's residual sum against the best
  (least squares) or by the likelihood ratio (\code{"partial"}).

  For \code{"partial"}, which is not least squares, \code{confint} gives the type's levels and the
  anchor only, whatever \code{method}: the levels by t intervals at the fitted anchor from
  \code{lmer()}'s covariance of the fixed effects, on as many degrees of freedom as there are
  sites less 2 (the type's midpoint and difference are known through the sites', which vary
  about them), and the anchor by its likelihood-ratio set. A site's predicted (shrunken) levels,
  \code{coef(object, sites = TRUE)}, are predictions of random effects, not parameters: they have
  no confidence intervals; \code{predict()} for a known site gives its curve with an interval
  from the conditional variance of its random effects.

  \code{anova} of least-squares pools of the same observations (\code{"all"} within
  \code{"anchor"} within the fits alone) gives the F tests of the nested fixed-effect models,
  each against the largest model's residual variance: do these sites share an anchor? their
  levels? A \code{"partial"} fit is compared with one least-squares pool by a likelihood-ratio
  test; the variances of the random effects may lie at their boundary (0), where the
  chi-squared reference is only approximate. \code{logLik} (and so \code{AIC} and \code{BIC})
  of a least-squares pool is the Gaussian likelihood with one variance for every site, the
  anchor counted as a parameter.

  \code{summary} gives that table, its anchor in the same columns, with the levels' standard
  errors (from \code{vcov}: the covariance of \code{maxLN} and \code{minLN} at the fitted
  anchor, for \code{"anchor"} a list of each site's), the residual scale and, for
  \code{"partial"}, the variance components; it prints the levels' rows as a table and the
  anchor, its day of the cycle and its set on a line below.
  \code{plot} draws a panel a site: its observations, its own curve and (dashed) the type's.
  \code{tidy}, \code{glance} and \code{augment} give the same as broom's tables (a row per
  parameter and site with the columns of a fit alone: the levels' \code{statistic} and
  \code{p.value} test each level against 0 at the fitted anchor, by its standard error on the
  reference of the Wald intervals (t on the residual degrees of freedom for the least-squares
  pools), none for the anchor; the shared anchor in \code{anchor}, \code{anchor.doy} and, with
  \code{conf.int}, \code{anchor.low} and \code{anchor.high}, typed as in \code{confint}; one
  row; the observations with \code{.fitted} and \code{.resid}).
  \code{AIC} of the fits alone beside pooled fits compares them all (each site alone has its own
  variance).

  \code{predict} gives the curve of a known site (its own levels; for \code{"partial"} its
  predicted ones) or of a new site of the type (\code{"all"}, \code{"partial"}) at the shared
  anchor. Its intervals are conditional on the anchor: t intervals for least squares; for
  \code{"partial"} normal ones whose variance adds the sites' variation about the type for a
  new site (the conditional variance of its random effects for a known one). \code{robust = TRUE}
  does not apply to pooled fits.
}
\seealso{\code{\link{fitSeasonalLeafN}}; \code{\link{seasonalLeafNsites}} for the fits of each
  site alone.}
\examples{
set.seed(2)
size <- c(3, 5, 8, 4, 6, 7)
seen <- unlist(lapply(size, function(k) sort(sample(700, k))))
obs <- data.frame(site = rep(letters[1:6], size), day = 19000 + seen)
lat <- c(a = 48, b = -33, c = 61, d = -5, e = 52, f = 40)
obs$leafN <- seasonalLeafN(obs$day, 2.4, 1.6, 19150, lat[obs$site]) +
    rnorm(nrow(obs), sd = 0.05)
none <- fitSeasonalLeafN(leafN ~ day | site, obs, lat = lat)
shared <- fitSeasonalLeafN(leafN ~ day | site, obs, lat = lat, pool = "anchor")
one <- fitSeasonalLeafN(leafN ~ day | site, obs, lat = lat, pool = "all")
coef(one)
confint(shared)
anova(one, shared, none)
predict(one, data.frame(day = c(19100, 19300), lat = c(45, -45)),
        interval = "prediction")
}
