\name{predict.seasonalLeafNfit}
\alias{predict.seasonalLeafNfit}
\alias{as.data.frame.seasonalLeafNfit}
\title{Predictions and Observations of a Seasonal Leaf Nitrogen Fit}
\description{
  The fitted curve on any days, with standard errors and confidence or prediction intervals; and
  the observations of a fit beside their fitted values, as a data frame.
}
\usage{
\method{predict}{seasonalLeafNfit}(object, newdata, se.fit = FALSE,
     interval = c("none", "confidence", "prediction"), level = 0.95,
     weights = 1, \dots)
\method{as.data.frame}{seasonalLeafNfit}(x, row.names = NULL, optional = FALSE, \dots)
}
\arguments{
  \item{object, x}{a fit of one site, from \code{\link{fitSeasonalLeafN}}.}
  \item{newdata}{the days: a data frame with the day column (named as in the formula of the fit,
    otherwise \code{day}), or a vector of days; \code{Date}s when the fit was made on Dates, and
    only then. Missing: the days of the observations.}
  \item{se.fit}{whether to return standard errors.}
  \item{interval}{no interval, or intervals for the curve (\code{"confidence"}) or for a new
    observation (\code{"prediction"}).}
  \item{level}{the confidence level, between 0 and 1.}
  \item{weights}{for prediction intervals, the weight of each new observation (one, or one per
    day; positive and finite), in the units of the fit's weights, as \code{\link{predict.lm}}
    takes it. A weighted fit asked for prediction intervals without it warns: with
    \code{newdata}, that it assumes weight 1; without, that it takes the weights of the fit.}
  \item{row.names, optional}{as for \code{\link{as.data.frame}}; \code{optional} is not used.}
  \item{\dots}{not used: any further argument is an error.}
}
\details{
  The values are \code{seasonalLeafN()} with the fitted parameters, bit for bit. Standard errors
  are the delta method with \code{\link{vcov.seasonalLeafNfit}}, so they include the anchor's
  uncertainty; prediction intervals add the residual variance of an observation of weight
  \eqn{w}, \eqn{\sigma^2 / w} (for a robust fit, its robust scale squared over \eqn{w}), so that
  they hold in any units of the weights. The intervals use t quantiles on the fit's residual
  degrees of freedom; without any, they are \code{NA}. Without \code{newdata} the
  result is padded with \code{NA} for \code{na.exclude}, as \code{fitted()} is.
}
\value{
  \code{predict}: a vector of values, or with an interval a matrix with columns \code{fit},
  \code{lwr} and \code{upr}; with \code{se.fit = TRUE} a list with \code{fit} (either of these),
  \code{se.fit}, \code{df} and \code{residual.scale}, as \code{\link{predict.lm}} gives.

  \code{as.data.frame}: a data frame of the observations kept, with columns \code{day} (Dates
  for a fit on Dates), \code{observed}, \code{fitted}, \code{residual}, and \code{weights} for a
  weighted fit, and \code{robustness} (the robustness weights) for a robust one.
}
\seealso{\code{\link{fitSeasonalLeafN}}, \code{\link{plot.seasonalLeafNfit}}.}
\examples{
set.seed(3)
day <- as.Date("2024-03-01") + sort(sample(0:150, 15))
leafN <- seasonalLeafN(day, 2.4, 1.6, as.Date("2024-01-15"), lat = 52) +
    rnorm(15, sd = 0.05)
fit <- fitSeasonalLeafN(day, leafN, lat = 52)
new <- data.frame(day = as.Date("2024-09-01") + c(0, 30, 60))
predict(fit, new, interval = "confidence")
predict(fit, new$day, se.fit = TRUE)

## Known measurement errors: weights 1 / sd^2, and the weight of each new
## observation
sds <- runif(15, 0.03, 0.1)
wfit <- fitSeasonalLeafN(day, leafN, lat = 52, weights = 1 / sds^2)
predict(wfit, new, interval = "prediction", weights = 1 / 0.05^2)
head(as.data.frame(fit))
}
\keyword{models}
