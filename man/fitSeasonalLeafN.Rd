\name{fitSeasonalLeafN}
\alias{fitSeasonalLeafN}
\alias{seasonalLeafNfit}
\alias{print.seasonalLeafNfit}
\alias{coef.seasonalLeafNfit}
\alias{fitted.seasonalLeafNfit}
\alias{residuals.seasonalLeafNfit}
\alias{deviance.seasonalLeafNfit}
\alias{nobs.seasonalLeafNfit}
\alias{predict.seasonalLeafNfit}
\alias{plot.seasonalLeafNfit}
\title{Fit the Seasonal Leaf Nitrogen Curve to Observations}
\description{
  Finds the levels \code{maxLN} and \code{minLN} and the anchor day \code{daymaxLN} of the curve
  of \code{\link{seasonalLeafN}} that fit observed leaf nitrogen best, by exact least squares and
  without starting values.
}
\usage{
fitSeasonalLeafN(day, leafN, lat, dayinyear = 365L, anchors = NULL)

\method{print}{seasonalLeafNfit}(x, digits = max(3L, getOption("digits") - 3L), \dots)
\method{coef}{seasonalLeafNfit}(object, \dots)
\method{fitted}{seasonalLeafNfit}(object, \dots)
\method{residuals}{seasonalLeafNfit}(object, \dots)
\method{deviance}{seasonalLeafNfit}(object, \dots)
\method{nobs}{seasonalLeafNfit}(object, \dots)
\method{predict}{seasonalLeafNfit}(object, day, \dots)
\method{plot}{seasonalLeafNfit}(x, y, xlab = if (x$dated) "date" else "day", ylab = "leaf N",
     main = "Seasonal leaf N fit", \dots)
}
\arguments{
  \item{day}{the days of the observations, as in \code{\link{seasonalLeafN}}: whole day numbers
    within the 32-bit integer range, or a \code{Date} vector. Days may repeat.}
  \item{leafN}{the observed values: numeric, as long as \code{day}, finite or \code{NA}.}
  \item{lat}{the latitude, one number (not \code{NA}); its sign picks the hemisphere, as in
    \code{\link{seasonalLeafN}}.}
  \item{dayinyear}{the length of one cycle in days: one positive whole number.}
  \item{anchors}{the candidate anchor days: \code{NULL} (the default) for \code{dayinyear}
    consecutive days starting on the earliest observed day, or day numbers (\code{Date}s when
    \code{day} is a \code{Date}, and only then).}
  \item{x, object}{a fit, as returned by \code{fitSeasonalLeafN}.}
  \item{digits}{significant digits of the printed levels and residual standard error.}
  \item{y}{not used.}
  \item{xlab, ylab, main, \dots}{for \code{plot}, passed on to \code{\link{plot.default}}, which
    draws the observations; ignored by the other methods.}
}
\details{
  Pairs with \code{NA} in \code{day} or in \code{leafN} (or both) are dropped; at least 3
  observations must be left, on at least three distinct days (on two, every anchor fits the two
  days' means exactly, and the anchor would be arbitrary).

  For a given anchor the curve is \eqn{m + D s}, with the midpoint \eqn{m = (maxLN + minLN) / 2},
  the difference \eqn{D = maxLN - minLN}, and \eqn{s} the sine term of each day (the curve with
  levels 0.5 and -0.5, which \code{seasonalLeafN} computes exactly). It is linear in \eqn{m} and
  \eqn{D}, so every candidate anchor has a closed-form best pair, found by least squares with
  \eqn{D \ge 0}: a negative difference draws the curve of an anchor about half a cycle away, which
  another candidate covers, so where the unconstrained best \eqn{D} is negative the constrained
  best is the flat curve at the mean of the observations. The fit is the candidate with the
  smallest residual sum of squares; of equal sums, the first candidate wins. The result has
  \code{maxLN >= minLN}.

  The sine terms of every candidate at every observation come from the package's routine: the term
  depends on the day only through \code{day - daymaxLN}, so one call over the range of these
  differences serves all candidates. The work grows with the number of distinct observed days times
  the number of candidates.

  Because the curve is not folded into one cycle, candidates a whole cycle apart give almost, but
  not exactly, the same curve. With the default candidates the anchor found lies in the first cycle
  from the earliest observation; give \code{anchors} to search elsewhere, or fewer days.
}
\value{
  \code{fitSeasonalLeafN} returns an object of class \code{"seasonalLeafNfit"}, a list with
  \item{coefficients}{named numeric \code{maxLN}, \code{minLN}, \code{daymaxLN}; the anchor as a
    day number (days since 1970-01-01 when \code{day} held Dates).}
  \item{fitted.values, residuals}{the fitted values and the observed minus the fitted values.}
  \item{day, leafN}{the observations used: day numbers (integer) and values (double).}
  \item{lat, dayinyear, dated}{the latitude, the cycle's length, and whether \code{day} held Dates.}
  \item{anchors, rss}{the candidate anchors (day numbers) and the residual sum of squares of each.}
  \item{call}{the call.}

  \code{fitted}, \code{residuals} and \code{predict} without \code{day} give one value for each
  observation used, in the order of the observations after the pairs with \code{NA} were dropped.
  The fitted values are \code{seasonalLeafN()} with the fitted parameters, bit for bit, and so is
  \code{predict(object, day)} on any days (\code{Date}s when the fit was made on Dates, and only
  then). \code{deviance} is the residual sum of squares, \code{nobs} the number of observations
  used, \code{coef} the coefficients above. \code{print} shows the three parameters (the anchor as
  a \code{Date} when the fit was made on Dates), the residual standard error on \code{nobs - 3}
  degrees of freedom and the number of observations. \code{plot} draws the observations as
  points, the fitted curve over their span and the anchor as a dashed line, in base graphics.
  \code{print} and \code{plot} return the fit invisibly.
}
\seealso{\code{\link{seasonalLeafN}}, the curve that is fitted.}
\examples{
## Forty observations over two years at a northern site, with measurement noise
set.seed(1)
day <- sort(sample(as.Date("2024-01-01") + 0:729, 40))
truth <- c(maxLN = 2.4, minLN = 1.6)
leafN <- seasonalLeafN(day, truth[["maxLN"]], truth[["minLN"]], as.Date("2024-02-10"), lat = 52) +
    rnorm(40, sd = 0.05)

fit <- fitSeasonalLeafN(day, leafN, lat = 52)
fit
rbind(fitted = coef(fit)[1:2], true = truth)
as.Date(coef(fit)[["daymaxLN"]], origin = "1970-01-01")   # against 2024-02-10

## The fitted curve is the package's curve with the fitted parameters
new <- seq(as.Date("2026-01-01"), by = "month", length.out = 6)
predict(fit, new)
plot(fit)

## Only some anchors, as day numbers
fitSeasonalLeafN(1:10 * 30, seasonalLeafN(1:10 * 30, 3, 1, 45L, -30), -30, anchors = 40:50)
}
\keyword{models}
\keyword{ts}
