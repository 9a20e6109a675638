\name{summary.seasonalLeafNfit}
\alias{summary.seasonalLeafNfit}
\alias{print.summary.seasonalLeafNfit}
\alias{vcov.seasonalLeafNfit}
\alias{confint.seasonalLeafNfit}
\alias{logLik.seasonalLeafNfit}
\alias{anova.seasonalLeafNfit}
\title{Inference on a Seasonal Leaf Nitrogen Fit}
\description{
  Standard errors, t tests, confidence intervals, the anchor's confidence set, the log-likelihood
  and F tests for a fit made by \code{\link{fitSeasonalLeafN}}, in the shapes R's model functions
  give them.
}
\usage{
\method{summary}{seasonalLeafNfit}(object, level = 0.95, \dots)
\method{print}{summary.seasonalLeafNfit}(x, digits = max(3L, getOption("digits") - 3L),
     signif.stars = getOption("show.signif.stars"), \dots)
\method{vcov}{seasonalLeafNfit}(object, \dots)
\method{confint}{seasonalLeafNfit}(object, parm, level = 0.95, \dots)
\method{logLik}{seasonalLeafNfit}(object, REML = FALSE, \dots)
\method{anova}{seasonalLeafNfit}(object, \dots)
}
\arguments{
  \item{object}{a fit of one site, from \code{\link{fitSeasonalLeafN}}.}
  \item{x}{a summary, from \code{summary}.}
  \item{level}{the confidence level, between 0 and 1.}
  \item{parm}{the coefficients wanted, by name or number; all three by default.}
  \item{digits, signif.stars}{as for \code{\link{printCoefmat}}.}
  \item{REML}{must be \code{FALSE}: the fit is by least squares.}
  \item{\dots}{for \code{anova}, further fits of the same observations, nested; for the other
    methods not used: any further argument is an error.}
}
\details{
  With \eqn{n} the observations with a positive weight and \eqn{p} the parameters estimated (3:
  the two levels and the anchor; 2 when a single anchor was given), the residual standard error
  \eqn{\sigma} is \eqn{\sqrt{RSS / (n - p)}}.

  \code{vcov} is the linearised covariance of \code{(maxLN, minLN, daymaxLN)},
  \eqn{\sigma^2 (J'WJ)^{-1}}, with \eqn{J} the derivatives of the curve at the observed days and
  \eqn{W} the weights. The anchor's column comes from the derivative of the sine, so the
  uncertainty of the anchor reaches the levels. With a single given anchor its row and column are
  0 and the levels' block is what \code{\link{lm}} gives with the anchor fixed; when the best curve
  is flat the anchor is not identified and the matrix is \code{NA}.

  \code{confint} gives the levels' intervals from t quantiles on \eqn{n - p} degrees of freedom
  and \code{vcov}. The anchor's confidence set is every candidate \eqn{a} with
  \eqn{(RSS(a) - RSS_{min}) / (RSS_{min} / (n - p)) \le F(level; 1, n - p)}, the profile of the
  residual sum over the candidates (see \code{\link{profile.seasonalLeafNfit}}). It is reported as
  runs of consecutive days, in attribute \code{"anchor.set"}, a data frame with columns
  \code{from} and \code{to} (Dates for a fit on Dates). A run on the first day of a cycle of
  candidates and a run on its last are one run across the cycle's end, written on the side of the
  estimate (so \code{from} may lie before the first candidate, or \code{to} after the last). The
  row \code{daymaxLN} of the matrix is the run that holds the estimate.

  \code{summary} gives the estimates, standard errors, t values and p values on \eqn{n - p}
  degrees of freedom of \code{maxLN}, \code{minLN}, the midpoint and the difference, and the anchor
  with its standard error and its confidence set; the residual standard error; and the F test of
  the seasonal curve against a flat one at the (weighted) mean, on \eqn{p - 1} and \eqn{n - p}
  degrees of freedom. Where the anchor was searched, these tests and intervals treat it as a
  continuous parameter; the coverage of the intervals is checked by simulation in
  \code{bench/fit-coverage.R} of the package's sources.

  \code{logLik} is the Gaussian log-likelihood at the least-squares fit, with weights as for
  \code{\link{lm}}; its \code{df} is \eqn{p + 1} (the parameters and \eqn{\sigma}), so
  \code{\link{AIC}} and \code{\link{BIC}} work.

  \code{anova(object)} compares the fit with a flat curve; \code{anova(fit0, fit1, ...)} compares
  fits of the same observations (and weights) whose candidate anchors are nested, each against the
  one before, with the residual mean square of the largest model, as \code{\link{anova.lm}} does.
}
\value{
  \code{summary} returns an object of class \code{"summary.seasonalLeafNfit"}, a list with
  \code{coefficients} (the table above), \code{sigma}, \code{df}, \code{fstatistic},
  \code{fpvalue}, \code{anchor.set} and what \code{print} needs; \code{print} shows it and returns
  it invisibly. \code{vcov} returns a 3 x 3 matrix, \code{confint} a matrix with one row per
  coefficient and the attribute \code{"anchor.set"} (for a fit on Dates of class
  \code{"seasonalLeafNconfint"}, which prints the anchor's bounds as Dates), \code{logLik} an object of class
  \code{"logLik"}, and \code{anova} an object of class \code{"anova"}.
}
\seealso{\code{\link{fitSeasonalLeafN}}, \code{\link{profile.seasonalLeafNfit}},
  \code{\link{predict.seasonalLeafNfit}}.}
\examples{
set.seed(2)
day <- sort(sample(0:729, 30))
leafN <- seasonalLeafN(day, 2.4, 1.6, 100L, lat = 52) + rnorm(30, sd = 0.08)
fit <- fitSeasonalLeafN(day, leafN, lat = 52)
summary(fit)
vcov(fit)
confint(fit)
c(AIC = AIC(fit), BIC = BIC(fit))
anova(fit)

## The anchor fixed against searched over part of a cycle, then a whole one
fixed <- fitSeasonalLeafN(day, leafN, lat = 52, anchors = 90L)
near <- fitSeasonalLeafN(day, leafN, lat = 52, anchors = 60:140)
anova(fixed, near, fit)
}
\keyword{models}
