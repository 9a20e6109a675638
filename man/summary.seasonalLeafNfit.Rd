\name{summary.seasonalLeafNfit}
\alias{summary.seasonalLeafNfit}
\alias{print.summary.seasonalLeafNfit}
\alias{vcov.seasonalLeafNfit}
\alias{confint.seasonalLeafNfit}
\alias{logLik.seasonalLeafNfit}
\alias{AIC.seasonalLeafNfit}
\alias{BIC.seasonalLeafNfit}
\alias{anova.seasonalLeafNfit}
\title{Inference on a Seasonal Leaf Nitrogen Fit}
\description{
  Profile intervals of the levels, the anchor's confidence set, standard errors, t tests, the
  log-likelihood and F tests for a fit made by \code{\link{fitSeasonalLeafN}}, in the shapes R's
  model functions give them.
}
\usage{
\method{summary}{seasonalLeafNfit}(object, level = 0.95, method = c("profile", "wald"), \dots)
\method{print}{summary.seasonalLeafNfit}(x, digits = max(3L, getOption("digits") - 3L),
     signif.stars = getOption("show.signif.stars"), \dots)
\method{vcov}{seasonalLeafNfit}(object, \dots)
\method{confint}{seasonalLeafNfit}(object, parm, level = 0.95, method = c("profile", "wald"), \dots)
\method{logLik}{seasonalLeafNfit}(object, REML = FALSE, \dots)
\method{anova}{seasonalLeafNfit}(object, \dots)
}
\arguments{
  \item{object}{a fit of one site, from \code{\link{fitSeasonalLeafN}}.}
  \item{x}{a summary, from \code{summary}.}
  \item{level}{the confidence level, between 0 and 1.}
  \item{parm}{the parameters wanted, by name or number: \code{"maxLN"}, \code{"minLN"},
    \code{"daymaxLN"} (the three coefficients, the default), \code{"midpoint"} and
    \code{"difference"}.}
  \item{method}{\code{"profile"} (the default) for the levels' profile intervals, \code{"wald"}
    for the linearised ones from \code{vcov}; the anchor has its profile set either way.}
  \item{digits, signif.stars}{as for \code{\link{printCoefmat}}.}
  \item{REML}{must be \code{FALSE}: the fit is by least squares.}
  \item{\dots}{for \code{anova}, further fits of the same observations, nested; for the other
    methods not used: any further argument is an error.}
}
\details{
  With \eqn{n} the observations with a positive weight and \eqn{p} the parameters estimated (3:
  the two levels and the anchor; 2 when a single anchor was given), the residual standard error
  \eqn{\hat\sigma} is \eqn{\sqrt{RSS_{min} / (n - p)}}.

  \code{vcov} is the linearised covariance of \code{(maxLN, minLN, daymaxLN)},
  \eqn{\sigma^2 (J'WJ)^{-1}}, with \eqn{J} the derivatives of the curve at the observed days and
  \eqn{W} the weights. The anchor's column comes from the derivative of the sine, so the
  uncertainty of the anchor reaches the levels. With a single given anchor its row and column are
  0 and the levels' block is what \code{\link{lm}} gives with the anchor fixed; when the best curve
  is flat the anchor is not identified and the matrix is \code{NA}.

  \code{confint} gives the levels' profile intervals, exact over whole anchor days. For a value
  \eqn{\theta} of \code{maxLN} (or of \code{minLN}, the midpoint \eqn{(maxLN + minLN) / 2} or
  the difference \eqn{maxLN - minLN}) the profile \eqn{RSS(\theta)} is the least residual sum
  over the other level and every candidate anchor, under the fit's own rules (the difference
  \eqn{\ge 0}); the interval is every \eqn{\theta} with
  \eqn{(RSS(\theta) - RSS_{min}) / \hat\sigma^2 \le F(level; 1, n - p)}. At each anchor this
  set has a closed form, so the profile is exact, not searched on a grid. Where the set is not one
  run (the candidates are whole days, and distant anchors may each hold part of it) the interval
  is its hull, and the runs are in attribute \code{"runs"}, a list by parameter of two-column
  matrices (\code{lower}, \code{upper}); a bound is \code{-Inf} or \code{Inf} where the set is
  unbounded. With a single given anchor the profile interval is the t interval of
  \code{\link{lm}} (unless the difference's bound at 0 is reached). Where the season test (below)
  does not reject a flat curve at \eqn{1 - level}, the intervals hold the flat curve (for either
  \code{method}): the difference's reaches down to 0, \code{maxLN}'s down to the midpoint's lower
  bound and \code{minLN}'s up to its upper bound (a flat curve's level is both), and the anchor's
  set is every candidate. Near no season the difference sits on its bound and the anchor is not
  identified, so that the profile alone would exclude the flat curve far more often than
  \eqn{1 - level}. \code{method = "wald"} gives
  the linearised intervals, the estimates plus and minus a t quantile on \eqn{n - p} degrees of
  freedom times the standard errors from \code{vcov}; they under-cover where the anchor is weakly
  identified. Pixel fits (on a raster) keep these standard errors.

  The anchor's confidence set is every candidate \eqn{a} with
  \eqn{(RSS(a) - RSS_{min}) / \hat\sigma^2 \le F(level; 1, n - p)}, the profile of the
  residual sum over the candidates (see \code{\link{profile.seasonalLeafNfit}}). It is reported as
  runs of consecutive days, in attribute \code{"anchor.set"}, a data frame with columns
  \code{from} and \code{to} (Dates for a fit on Dates). Runs a cycle apart that touch or overlap
  (anchors a cycle apart give almost the same curve), such as a run on the first day of a cycle
  of candidates and one on its last, are one run across the window's end, whatever the number of
  candidates (365, 366 over a leap year, or more), written on the side of the estimate (so
  \code{from} may lie before the first candidate, or \code{to} after the last). The row
  \code{daymaxLN} of the matrix is the run that holds the estimate (for a flat curve, whose anchor
  is \code{NA}, the first run).

  Without residual degrees of freedom every interval, test and set is \code{NA}. The coverage of
  every interval (the levels', the anchor's and the prediction intervals, in designs down to
  eight observations in one season's window) is checked by simulation in
  \code{bench/fit-coverage.R} of the package's sources. Where a few noisy observations span less
  than a cycle, the difference is the amplitude of a sine whose phase they barely tell: its estimate
  leans high, and its interval, when it misses, almost always lies above the true difference
  (its upper end seldom falls short), so that its coverage may stray from \code{level} either way.

  \code{summary} prints the estimates of \code{maxLN}, \code{minLN}, the midpoint and the
  difference with their intervals at \code{level} (profile intervals, or with \code{method =
  "wald"} the standard errors and t intervals they give, with t tests of the levels and the
  midpoint), the anchor's confidence set (saying when it is the whole cycle) in place of a
  standard error that could contradict it, the residual standard error, the season test, and notes
  on what the data leave unidentified (see \code{\link{fitSeasonalLeafN}}). Its
  \code{coefficients} are the linearised table of \code{\link{summary.nls}}, without a test in
  the rows of the anchor and of the difference: a t test of difference = 0 is not valid (the
  difference sits on its bound where there is no season, where the anchor is not identified, and
  such a test rejects far more often than its level says).

  The season test, of the seasonal curve against a flat one at the (weighted) mean, is the test
  of whether there is a season: with the anchor searched, the F over both harmonic terms, on 2 and
  \eqn{n - p} degrees of freedom (as \code{anova(object)}); with a single given anchor, where the
  difference's bound would make that F zero in half the runs of no season, the one-sided t of the
  unconstrained difference at that anchor, on \eqn{n - 2} degrees of freedom, exact under normal
  noise. \code{summary()} prints it, and holds it as \code{season} (a list: \code{statistic},
  \code{df}, \code{df.residual}, \code{p.value}, \code{kind} \code{"F"} or \code{"t"});
  \code{\link[=glance.seasonalLeafNfit]{glance}} gives it.

  A robust fit (\code{robust = TRUE}, \code{"MM"} or \code{"M"}) treats its final robustness
  weights as known. Its scale, \code{sigma}, is M-estimation's usual variance re-estimated at the
  final weights: with \eqn{s} the scale of the bisquare's steps, \eqn{u} the standardised
  residuals of the \eqn{m} observations of positive robustness weight and
  \eqn{K = 1 + (p / m) var(\psi'(u)) / \overline{\psi'(u)}^2} its small-sample factor,
  \eqn{\hat\sigma^2 = K^2 s^2 (\sum \psi(u)^2 / (m - p)) / \overline{\psi'(u)}^2}, on
  \eqn{m - p} degrees of freedom (the fit's \code{df.residual}, the degrees of freedom of every t
  and F quantile of its intervals and tests). The weighted profile, the anchor's set and
  \code{vcov} take \eqn{\hat\sigma^2 \bar w}, \eqn{\bar w} the mean robustness weight of those
  observations, in place of \eqn{RSS_{min} / (n - p)}, and prediction intervals take
  \eqn{\hat\sigma^2} as the variance of a new observation of unit weight. \code{summary} says what
  the scale is, and its season test is on the weighted sums and that variance. Coverage is checked
  in \code{bench/fit-coverage.R} on clean data down to eight observations and with 5\% to 35\% of
  gross outliers. Its \code{summary} lists the observations it weighs below 0.5; \code{logLik} and
  \code{anova} are not defined for it.

  \code{logLik} is the Gaussian log-likelihood at the least-squares fit, with weights as for
  \code{\link{lm}}; its \code{df} is \eqn{p + 1} (the parameters and \eqn{\sigma}), so
  \code{\link{AIC}} and \code{\link{BIC}} work, of one fit or a table of several (a many-site
  fit among them is an error: take its sites' fits with \code{[[}). An exact fit (no residual)
  or a flat one without an anchor has no finite likelihood: its \code{logLik}, \code{AIC} and
  \code{BIC} are \code{NA}, never infinite, so that a sum over sites is not poisoned.

  \code{anova(object)} compares the fit with a flat curve; \code{anova(fit0, fit1, ...)} compares
  fits of the same observations (and weights), hemisphere and cycle length whose candidate anchors
  are nested, each against the
  one before, with the residual mean square of the largest model, as \code{\link{anova.lm}} does.
}
\value{
  \code{summary} returns an object of class \code{"summary.seasonalLeafNfit"}, a list with
  \code{coefficients} (the linearised table), \code{intervals} (of the four level rows, by
  \code{method}), \code{runs}, \code{sigma}, \code{df}, \code{fstatistic}, \code{fpvalue},
  \code{anchor.set}, \code{problems} (the notes, named by kind) and what \code{print} needs; \code{print} shows it and returns
  it invisibly. \code{vcov} returns a 3 x 3 matrix, \code{confint} a matrix with one row per
  parameter and the attributes \code{"anchor.set"} and (where a set is not one run)
  \code{"runs"} (for a fit on Dates of class \code{c("seasonalLeafNconfint", "matrix")}, which prints the
  anchor's bounds as Dates; arithmetic and \code{t()} of it give plain numbers), \code{logLik} an object of class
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
confint(fit, c("midpoint", "difference"))
confint(fit, method = "wald")
summary(fit, method = "wald")
c(AIC = AIC(fit), BIC = BIC(fit))
anova(fit)

## The anchor fixed against searched over part of a cycle, then a whole one
fixed <- fitSeasonalLeafN(day, leafN, lat = 52, anchors = 90L)
near <- fitSeasonalLeafN(day, leafN, lat = 52, anchors = 60:140)
anova(fixed, near, fit)
}
\keyword{models}
