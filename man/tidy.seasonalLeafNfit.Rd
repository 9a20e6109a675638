\name{tidy.seasonalLeafNfit}
\alias{tidy.seasonalLeafNfit}
\alias{tidy.seasonalLeafNsites}
\alias{glance.seasonalLeafNfit}
\alias{glance.seasonalLeafNsites}
\alias{augment.seasonalLeafNfit}
\alias{augment.seasonalLeafNsites}
\title{Tidy Tables of Seasonal Leaf Nitrogen Fits}
\description{
  The methods of \code{tidy()}, \code{glance()} and \code{augment()}, the generics of the
  \pkg{broom} package, for a fit of one site and of many: the coefficients, one row of statistics
  per fit, and the observations with the fitted values, in broom's column names. They are
  available once \pkg{broom} (or \pkg{generics}) is loaded.
}
\usage{
\method{tidy}{seasonalLeafNfit}(x, conf.int = FALSE, conf.level = 0.95, \dots)
\method{tidy}{seasonalLeafNsites}(x, conf.int = FALSE, conf.level = 0.95, \dots)
\method{glance}{seasonalLeafNfit}(x, \dots)
\method{glance}{seasonalLeafNsites}(x, \dots)
\method{augment}{seasonalLeafNfit}(x, data = NULL, newdata = NULL, se_fit = FALSE,
     interval = c("none", "confidence", "prediction"), conf.level = 0.95, \dots)
\method{augment}{seasonalLeafNsites}(x, data = NULL, newdata = NULL, se_fit = FALSE,
     interval = c("none", "confidence", "prediction"), conf.level = 0.95, \dots)
}
\arguments{
  \item{x}{a fit of one site or of many, from \code{\link{fitSeasonalLeafN}}.}
  \item{conf.int}{whether to add the intervals of \code{confint()} (\code{conf.low},
    \code{conf.high}).}
  \item{conf.level}{the level of the intervals (and, for many sites, of the anchor's sets).}
  \item{data}{the data the fit was made on, one row per observation (before or after
    \code{na.action}); by default the fit's own observations.}
  \item{newdata}{days (for one site), or a data frame with the day column (and the site column for
    many sites) named as in the fit: the rows to predict instead.}
  \item{se_fit}{whether to add the standard errors of the fitted values (\code{.se.fit}).}
  \item{interval}{the intervals to add (\code{.lower}, \code{.upper}), as for
    \code{\link{predict.seasonalLeafNfit}}.}
  \item{\dots}{not used: any further argument is an error.}
}
\value{
  Tibbles (data frames when the \pkg{tibble} package is missing). For many sites each starts with
  a \code{site} column; a site without a fit has \code{NA} values.

  \code{tidy}: one row per coefficient (\code{term} \code{maxLN}, \code{minLN}, \code{daymaxLN})
  with \code{estimate}, \code{std.error}, \code{statistic} (the t statistic) and \code{p.value},
  as \code{\link{summary.seasonalLeafNfit}} gives them, and with \code{conf.int} the intervals
  \code{conf.low}, \code{conf.high} of \code{confint()}. The anchor has no standard error, t
  statistic or p-value: its uncertainty is its confidence set, whose run holding the estimate is
  its interval. Its row has \code{NA} in those numeric columns, and its values in columns of its
  own: \code{anchor} (a Date for a fit on Dates, a day number otherwise), \code{anchor.doy} (its
  day of the cycle, 1 to \code{dayinyear} from the first candidate) and, with \code{conf.int},
  \code{anchor.low} and \code{anchor.high}; these are \code{NA} on the levels' rows.

  \code{glance}: one row per fit with \code{sigma}, the season test of the seasonal against a
  flat curve (\code{statistic}, \code{p.value}, its numerator \code{df}: the F on 2 degrees of
  freedom with the anchor searched, the one-sided t with one given anchor; see
  \code{\link{summary.seasonalLeafNfit}}), \code{r.squared} and \code{adj.r.squared} against
  that flat curve (nested in the fit; adjusted on \code{nobs - 1} and \code{df.residual}),
  \code{logLik}, \code{AIC}, \code{BIC}, \code{deviance}, \code{df.residual} and \code{nobs}.
  For a robust fit, which has no likelihood, \code{sigma} is its robust scale, the test and
  \eqn{R^2} are on its weighted sums, and the likelihood's columns are \code{NA}; so are they for a
  fit without a finite likelihood (an exact or a flat one).

  \code{augment}: the rows of \code{data} (or of the observations, with their weights as
  \code{.weights}, the rows \code{na.exclude} dropped with their observed values; or of
  \code{newdata}) with \code{.fitted}, \code{.resid} (where the values are
  known), as asked \code{.lower}, \code{.upper} and \code{.se.fit}, and for the observations of
  the fit their influence at the fitted anchor: \code{.hat}, the leverage of the weighted least
  squares fit of the two levels with the anchor held at its estimate (what \code{\link{lm}} gives
  at that anchor: the anchor's own uncertainty is not in it; 0 for an observation of weight 0),
  \code{.std.resid}, the residual times the square root of its prior weight over \code{sigma} and
  \eqn{\sqrt{1 - .hat}}, and \code{.cooksd}, Cook's distance on the fit's parameters
  (\code{rank}).
}
\seealso{\code{\link{fitSeasonalLeafN}}, \code{\link{seasonalLeafNsites}}.}
\examples{
if (requireNamespace("broom", quietly = TRUE)) {
  set.seed(3)
  obs <- data.frame(site = rep(c("north", "south"), each = 30),
                    lat = rep(c(52, -38), each = 30),
                    day = rep(sort(sample(0:729, 30)), 2))
  obs$leafN <- seasonalLeafN(obs$day, 2.4, 1.6, 40L, obs$lat) +
      rnorm(60, sd = 0.05)
  fits <- fitSeasonalLeafN(leafN ~ day | site, obs, lat = lat)
  broom::tidy(fits, conf.int = TRUE)
  broom::glance(fits)
  head(broom::augment(fits))
}
}
\keyword{models}
