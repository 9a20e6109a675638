\name{seasonalLeafNsites}
\alias{seasonalLeafNsites}
\alias{print.seasonalLeafNsites}
\alias{coef.seasonalLeafNsites}
\alias{summary.seasonalLeafNsites}
\alias{print.summary.seasonalLeafNsites}
\alias{fitted.seasonalLeafNsites}
\alias{residuals.seasonalLeafNsites}
\alias{nobs.seasonalLeafNsites}
\alias{predict.seasonalLeafNsites}
\alias{plot.seasonalLeafNsites}
\title{Seasonal Leaf Nitrogen Fits of Many Sites}
\description{
  What \code{\link{fitSeasonalLeafN}} returns with a \code{site} vector, or with a formula
  \code{leafN ~ day | site}: every site fitted on its own, with a table of their parameters, a
  summary, predictions for a table of sites and days, and small-multiple plots.
}
\usage{
\method{print}{seasonalLeafNsites}(x, digits = max(3L, getOption("digits") - 3L), \dots)
\method{coef}{seasonalLeafNsites}(object, level = 0.95, \dots)
\method{summary}{seasonalLeafNsites}(object, level = 0.95, \dots)
\method{print}{summary.seasonalLeafNsites}(x, digits = max(3L, getOption("digits") - 3L), \dots)
\method{fitted}{seasonalLeafNsites}(object, \dots)
\method{residuals}{seasonalLeafNsites}(object,
     type = c("working", "response", "deviance", "pearson"), \dots)
\method{nobs}{seasonalLeafNsites}(object, \dots)
\method{predict}{seasonalLeafNsites}(object, newdata, se.fit = FALSE,
     interval = c("none", "confidence", "prediction"), level = 0.95, weights = 1, \dots)
\method{plot}{seasonalLeafNsites}(x, y, sites = x$sites[seq_len(min(12L, length(x$sites)))],
     level = 0.95,
     xlab = if (x$dated) "date of the observation" else "day of the observation",
     ylab = "leaf nitrogen", \dots)
}
\arguments{
  \item{x, object}{fits of many sites.}
  \item{level}{the level of the anchor's confidence sets and of the intervals.}
  \item{digits}{significant digits to print.}
  \item{type}{the type of residuals, as for \code{\link{residuals.seasonalLeafNfit}}.}
  \item{newdata}{a data frame with a site column and a day column (named as in the formula of the
    fit, otherwise \code{site} and \code{day}).}
  \item{se.fit, interval}{as for \code{\link{predict.seasonalLeafNfit}}.}
  \item{weights}{for prediction intervals, the weight of each new observation (one, or one per
    row of \code{newdata}), as for \code{\link{predict.seasonalLeafNfit}}.}
  \item{y}{not used; giving it is an error.}
  \item{sites}{the sites to draw, by name: the first 12 by default, each in its panel, with one
    legend below them all.}
  \item{xlab, ylab}{axis labels.}
  \item{\dots}{for \code{plot}, graphical parameters; for the other methods not used: any further
    argument is an error.}
}
\details{
  The sites are the levels of \code{factor(site)} (a factor keeps its own order, without the
  levels that have no observation). Each site is fitted as \code{\link{fitSeasonalLeafN}} fits one
  site, with its own latitude, cycle length, default candidates (a cycle from its earliest
  observation) and scale; its fit is exactly the fit of its observations alone. Sites without a
  season at any candidate are named in one warning.
}
\value{
  \code{fitSeasonalLeafN} returns an object of class \code{"seasonalLeafNsites"}, a list with
  \item{fits}{the per-site fits, objects of class \code{"seasonalLeafNfit"}, named by site.}
  \item{sites, site, rows}{the site names, the site factor of the observations kept and the rows
    of each site among them.}
  \item{dated, na.action, call}{whether the days were Dates, what \code{na.action} did, the call.}

  \code{coef} gives a data frame with one row per site: \code{site}, \code{maxLN}, \code{minLN},
  \code{daymaxLN}, and \code{anchor.lower}, \code{anchor.upper}, the run of the anchor's confidence
  set that holds it (see \code{\link{confint.seasonalLeafNfit}}); the anchors are Dates for fits on
  Dates. \code{summary} adds the number of observations, the standard errors, the residual
  standard error and the F test of a seasonal against a flat curve per site. \code{fitted} and
  \code{residuals} follow the order of the observations (padded for \code{na.exclude}), and
  \code{nobs} counts them all. \code{predict} gives the value of each row of \code{newdata} on
  its site's curve, bit for bit \code{seasonalLeafN()} with that site's parameters (a matrix with
  intervals, a list with \code{se.fit}). \code{plot} draws one panel per site and returns
  \code{x} invisibly.
}
\seealso{\code{\link{fitSeasonalLeafN}}, \code{\link{summary.seasonalLeafNfit}}.}
\examples{
set.seed(5)
sites <- data.frame(site = c("north", "south", "tropic"), lat = c(52, -38, 5),
                    anchor = c(30L, 200L, 90L))
obs <- merge(data.frame(day = sort(sample(0:729, 24))), sites)
obs$leafN <- seasonalLeafN(obs$day, 2.4, 1.6, obs$anchor, obs$lat) + rnorm(nrow(obs), sd = 0.05)

fits <- fitSeasonalLeafN(leafN ~ day | site, obs, lat = lat)
coef(fits)
summary(fits)
predict(fits, data.frame(site = c("north", "tropic"), day = c(800, 800)))
plot(fits)
fits$fits$south
}
\keyword{models}
