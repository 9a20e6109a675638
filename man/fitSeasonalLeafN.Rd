\name{fitSeasonalLeafN}
\alias{fitSeasonalLeafN}
\alias{fitSeasonalLeafN.default}
\alias{fitSeasonalLeafN.formula}
\alias{seasonalLeafNfit}
\alias{print.seasonalLeafNfit}
\alias{coef.seasonalLeafNfit}
\alias{fitted.seasonalLeafNfit}
\alias{residuals.seasonalLeafNfit}
\alias{deviance.seasonalLeafNfit}
\alias{nobs.seasonalLeafNfit}
\alias{df.residual.seasonalLeafNfit}
\alias{sigma.seasonalLeafNfit}
\alias{weights.seasonalLeafNfit}
\title{Fit the Seasonal Leaf Nitrogen Curve to Observations}
\description{
  Finds the levels \code{maxLN} and \code{minLN} and the anchor day \code{daymaxLN} of the curve
  of \code{\link{seasonalLeafN}} that fit observed leaf nitrogen best, by (weighted) least
  squares, closed-form for each anchor, over whole anchor days, without starting values, for one
  site or for each of many.
}
\usage{
fitSeasonalLeafN(day, \dots)

\method{fitSeasonalLeafN}{default}(day, leafN, lat, dayinyear = 365L, anchors = NULL,
     weights = NULL, site = NULL, na.action, robust = FALSE, pool = "none", \dots)

\method{fitSeasonalLeafN}{formula}(formula, data, lat, dayinyear = 365L, anchors = NULL,
     weights, subset, na.action, robust = FALSE, pool = "none", \dots)

\method{print}{seasonalLeafNfit}(x, digits = max(3L, getOption("digits") - 3L), \dots)
\method{coef}{seasonalLeafNfit}(object, \dots)
\method{fitted}{seasonalLeafNfit}(object, \dots)
\method{residuals}{seasonalLeafNfit}(object,
     type = c("working", "response", "deviance", "pearson"), \dots)
\method{deviance}{seasonalLeafNfit}(object, \dots)
\method{nobs}{seasonalLeafNfit}(object, \dots)
\method{df.residual}{seasonalLeafNfit}(object, \dots)
\method{sigma}{seasonalLeafNfit}(object, \dots)
\method{weights}{seasonalLeafNfit}(object, type = c("prior", "robustness"), \dots)
}
\arguments{
  \item{day}{the days of the observations, as in \code{\link{seasonalLeafN}}: whole day numbers
    within the 32-bit integer range, or a \code{Date} vector. Days may repeat.}
  \item{leafN}{the observed values: numeric, as long as \code{day}, finite or \code{NA}.}
  \item{formula}{\code{leafN ~ day} for one site, or \code{leafN ~ day | site} for each site on
    its own; each side names a column of \code{data} (or an expression of them).}
  \item{data}{a data frame (or list or environment) holding the variables of \code{formula},
    \code{weights}, \code{subset}, and \code{lat} or \code{dayinyear} where they are given per
    row. An \code{sf} table of points (package \pkg{sf}) gives each row's latitude from its
    point when \code{lat} is not given, transformed to longitude and latitude (WGS 84) from a
    projected CRS.}
  \item{lat}{the latitude: one number (not \code{NA}); its sign picks the hemisphere, as in
    \code{\link{seasonalLeafN}}. With many sites, one per site (in the order of the sites, or
    named by site) or one per observation, the same within each site. With the formula method
    it may name a column of \code{data}. An \code{sf} table of points (one per observation, or
    per site) gives the latitudes of its points.}
  \item{dayinyear}{the length of one cycle in days: one positive whole number; with many sites,
    one per site or per observation, as \code{lat}. With the default candidates it must not exceed
    100000 (one candidate per day of the cycle): give \code{anchors} for longer cycles.}
  \item{anchors}{the candidate anchor days: \code{NULL} (the default) for \code{dayinyear}
    consecutive days starting on the earliest observed day (for many sites of one cycle length,
    one such cycle shared by all, placed as \code{\link{seasonalLeafNsites}} says), or day numbers
    (\code{Date}s when \code{day} is a \code{Date}, and only then). A single anchor fixes it: the
    fit then estimates the two levels only. The days of one year keep every site's anchor in that
    year (see \code{\link{anchorMonthDay}}).}
  \item{weights}{\code{NULL}, or non-negative weights, one per observation: the fit minimises
    \eqn{\sum w (y - f)^2}. Observations with weight 0 count for nothing in the fit, nor in
    \code{nobs} and the degrees of freedom, but get fitted values and residuals, as in
    \code{\link{lm}}. With the formula method, a column of \code{data}. They
    are refused (by name) when negative or not finite. They scale as \code{\link{lm}}'s: the sums
    are formed on the weights divided by a power of two near the largest (or, where all are equal,
    by that weight), so weights times \eqn{2^k} give the same coefficients and intervals bit for
    bit and \code{sigma} times \eqn{2^{k/2}}, and a constant weight \eqn{c}, from the smallest
    subnormal double to the largest, gives the unweighted fit with \code{sigma} times
    \eqn{\sqrt{c}}.}
  \item{site}{\code{NULL} for one site, or a vector (or factor) with one value per observation:
    each site is fitted on its own and the result is a \code{\link{seasonalLeafNsites}} object. A
    site that cannot be fitted (too few observations or days) gets \code{NA} there, with one
    warning naming such sites; the others are fitted as if alone.}
  \item{subset}{which rows of \code{data} to use, as in \code{\link{lm}}.}
  \item{na.action}{what to do with observations that have an \code{NA}: a function or its name,
    as in \code{\link{lm}}; by default \code{getOption("na.action")}, normally
    \code{\link{na.omit}}. With \code{\link{na.exclude}}, \code{fitted}, \code{residuals} and
    \code{predict} without new days are padded with \code{NA} to the length of the input, and
    \code{augment} without \code{data} shows the rows dropped with the values they have.}
  \item{robust}{\code{TRUE} or the name of an estimator for a robust fit, which resists outliers
    (see Details): \code{"MM"} (what \code{TRUE} gives) or \code{"M"}; \code{FALSE} for least
    squares. One site only.}
  \item{pool}{for many sites, \code{"none"} (each site alone), \code{"anchor"} (one anchor shared by
    every site, levels per site), \code{"all"} (one parameter set over every row) or
    \code{"partial"} (the type's levels with each site's varying about them, through lme4); see
    \code{\link{seasonalLeafNpool}}.}
  \item{x, object}{a fit, as returned by \code{fitSeasonalLeafN} for one site.}
  \item{digits}{significant digits of the printed levels and residual standard error.}
  \item{type}{for \code{residuals}, the type of residuals: \code{"working"} and \code{"response"}
    are the observed minus the fitted values, \code{"deviance"} and \code{"pearson"} these times
    the square root of the weights, as for \code{\link{lm}}. For \code{weights}, \code{"prior"}
    (the weights given, \code{NULL} without) or \code{"robustness"} (a robust fit's weights).}
  \item{\dots}{not used: any further argument is an error.}
}
\details{
  Observations with \code{NA} in \code{day}, \code{leafN} or \code{weights} are handled by
  \code{na.action}; at least 3 observations with a positive weight must be left, on at least
  three distinct days (on two, every anchor fits the two days' means exactly, and the anchor
  would be arbitrary).

  For a given anchor the curve is \eqn{m + D s}, with the midpoint \eqn{m = (maxLN + minLN) / 2},
  the difference \eqn{D = maxLN - minLN}, and \eqn{s} the sine term of each day (the curve with
  levels 0.5 and -0.5, as \code{seasonalLeafN} computes it). It is linear in \eqn{m} and
  \eqn{D}, so every candidate anchor has a closed-form best pair, found by least squares with
  \eqn{D \ge 0}: a negative difference draws the curve of an anchor about half a cycle away, which
  another candidate covers, so where the unconstrained best \eqn{D} is negative the constrained
  best is the flat curve at the mean of the observations. The fit is the candidate with the
  smallest residual sum of squares; of equal sums, the first candidate wins. The result has
  \code{maxLN >= minLN}. A curve flat at every candidate (a constant series) has no anchor: its
  \code{daymaxLN} is \code{NA} (its fitted values, the flat curve, are the same at any anchor).

  What the data leave unidentified is said by a warning of class
  \code{"seasonalLeafN_identifiability"}, and again in \code{summary}: a best curve that is flat (a
  constant series, or one without a season at any candidate: the anchor is not identified); no
  residual degrees of freedom (three observations for three parameters: every interval and test
  is then \code{NA}); a sine term whose spread over the observations at the fitted anchor is below
  1\% of its range, as with one observation per cycle on the same day of it (the levels then lie
  more than 50 times the observed range of the curve beyond it, and are not told apart: their
  intervals are wide or unbounded); a season test (see \code{\link{summary.seasonalLeafNfit}})
  that does not reject a flat curve at 5\%: the data show no season, the anchor's set is every
  candidate and the levels' intervals hold the flat curve (the difference's reaches 0); and otherwise an anchor whose 95\% confidence
  set is the whole cycle (every candidate). In the last three cases the intervals are computed,
  and flagged.

  A robust fit (\code{robust = TRUE} or \code{"MM"}) is an MM-estimate: iteratively reweighted
  least squares with Tukey's bisquare, \eqn{c = 4.685} (95\% efficiency under normal noise), each
  step the exact weighted fit over every candidate anchor, from a start and at a scale that the
  outliers do not move. The bisquare gives gross errors, such as snow, cloud or a mislabelled
  sample, no weight at all. The start and the scale are an S-estimate: the curve whose M-scale of
  the residuals (bisquare \eqn{\rho}, \eqn{c = 1.548}, \eqn{b = 0.5}, its sum taken over
  \eqn{n - 3}) is least, found over elemental subsets of three observations (all of them when
  there are at most 500, else 500 drawn with a fixed seed, the user's random numbers left as they
  were) and refined; on the curve's own angle the curve is linear in three terms, so no grid of
  anchors is needed. The bisquare's objective has local minima: the steps also run from the
  least-squares fit, and the end of least objective at the S-scale is kept; a last round of steps
  takes the M-scale of those residuals where it is larger than the S-scale (which at a few
  observations is too small). Such a fit resists up to half the observations being gross errors,
  one-sided or not (the breakdown point of the S-estimate); \code{bench/fit-coverage.R} measures it
  at a quarter to over a third of them. \code{robust = "M"} is the earlier estimator: Huber's steps
  (\eqn{k = 1.345}) from the least-squares fit at the median absolute residual (times the square
  root of the prior weight) over 0.6745, then the bisquare at the scale those ended at; one-sided
  gross errors beyond about a quarter of the observations carry it with them.
  The steps stop when no robustness weight moves by \eqn{10^{-8}} (at most 100 of each kind; a
  warning says when they did not settle). The robustness weights, \code{weights(fit, type =
  "robustness")}, multiply the prior weights; observations of weight 0 still get fitted values and
  residuals. With the default candidates, each step's candidates are a cycle from the first
  observation that keeps a positive weight, so that setting aside the first observations moves the
  window. \code{sigma} of a robust fit and its intervals are described in
  \code{\link{summary.seasonalLeafNfit}}: its residual degrees of freedom are the observations of
  positive robustness weight less the parameters.

  The sums are formed on the values divided by a power of two near their largest magnitude, which
  divides without rounding, so that values from about 1e-200 to 1e200 give the same fit up to that factor; sigma,
  standard errors and tests are computed from these scaled sums.

  Because the curve is not folded into one cycle, candidates a whole cycle apart give almost, but
  not exactly, the same curve. With the default candidates the anchor found lies in the first cycle
  from the earliest observation; give \code{anchors} to search elsewhere, or fewer days.

  The inference methods are described in \code{\link{summary.seasonalLeafNfit}}, prediction in
  \code{\link{predict.seasonalLeafNfit}}, the plots in \code{\link{plot.seasonalLeafNfit}}.
}
\value{
  For one site, an object of class \code{"seasonalLeafNfit"}, a list with
  \item{coefficients}{named numeric \code{maxLN}, \code{minLN}, \code{daymaxLN}; the anchor as a
    day number (days since 1970-01-01 when \code{day} held Dates).}
  \item{fitted.values, residuals}{the fitted values and the observed minus the fitted values of
    the observations kept.}
  \item{day, leafN, weights}{the observations kept: days (Dates when the fit was made on Dates),
    values (double) and weights (\code{NULL} without).}
  \item{lat, dayinyear, dated}{the latitude, the cycle's length, and whether \code{day} held Dates.}
  \item{anchors, rss}{the candidate anchors (day numbers) and the (weighted) residual sum of
    squares of each.}
  \item{rss.scaled, scale, deviance.scaled}{the same sums on the values divided by \code{scale}, a
    power of two; and the residual sum of squares of the fit on that scale.}
  \item{nobs, rank, df.residual}{the number of observations with a positive weight, the number of
    estimated parameters (3, or 2 with a single given anchor), and their difference.}
  \item{wscale}{the divisor of the weights in the sums (1 without weights).}
  \item{robust}{for a robust fit, a list: \code{estimator} (\code{"MM"} or \code{"M"}), \code{psi}
    (\code{"bisquare"}), \code{k} (its constant), \code{start} and \code{k.start} (\code{"S"} and
    1.548, or Huber's, 1.345), \code{weights} (the robustness weights), \code{psi.scale} (the
    scale of the bisquare's steps), \code{scale} (the scale of the inference, \code{sigma}),
    \code{df} (its degrees of freedom), \code{sigma2} (the variance its inference uses, on the
    scaled sums), \code{steps} and \code{converged}; \code{NULL} otherwise.}
  \item{flat.scaled}{the residual sum of squares of the flat curve at the (weighted) mean, on
    the scaled values.}
  \item{na.action, call}{what \code{na.action} did, and the call.}
  The formula method adds \code{terms} and \code{names} (the expressions of the formula's left
  side, day and site, as text).

  With \code{site}, or a formula \code{leafN ~ day | site}, an object of class
  \code{\link{seasonalLeafNsites}}.

  \code{fitted}, \code{residuals} and \code{predict} without new days give one value for each
  observation kept, in their order (padded with \code{NA} for \code{na.exclude}). The fitted values
  are \code{seasonalLeafN()} with the fitted parameters, bit for bit, and so is
  \code{predict(object, newdata)} on any days. \code{deviance} is the (weighted) residual sum of
  squares, \code{nobs} the number of observations with a positive weight, \code{df.residual}
  \code{nobs - rank} (for a robust fit, those of positive robustness weight less \code{rank}),
  \code{sigma} the residual standard error (of a unit weight; a robust fit's robust scale), \code{coef} the coefficients above
  (numbers; for a fit on Dates of class \code{"seasonalLeafNcoef"}, which prints the anchor as a
  \code{Date}, while subsets, \code{c()}, \code{unclass()}, arithmetic, \code{t()} and data frames
  of it give plain numbers), \code{weights} the prior or the robustness
  weights. \code{print} shows the three parameters (the anchor as a \code{Date} when the fit was made
  on Dates), the residual standard error and the number of observations, and returns the fit
  invisibly.
}
\seealso{\code{\link{seasonalLeafN}}, the curve that is fitted; \code{\link{seasonalLeafNpool}}, the
  pooled fits of the sites of one plant type;
  \code{\link{summary.seasonalLeafNfit}} for standard errors, confidence intervals, the anchor's
  confidence set and tests; \code{\link{seasonalLeafNsites}} for many sites;
  \code{\link{fitSeasonalLeafN.SpatRaster}} for every cell of a raster time series.}
\examples{
## Forty observations over two years at a northern site, with measurement noise
set.seed(1)
day <- sort(sample(as.Date("2024-01-01") + 0:729, 40))
truth <- c(maxLN = 2.4, minLN = 1.6)
leafN <- seasonalLeafN(day, truth[["maxLN"]], truth[["minLN"]],
                       as.Date("2024-02-10"), lat = 52) + rnorm(40, sd = 0.05)

fit <- fitSeasonalLeafN(day, leafN, lat = 52)
fit
rbind(fitted = coef(fit)[1:2], true = truth)
as.Date(coef(fit)[["daymaxLN"]], origin = "1970-01-01")   # against 2024-02-10

## The formula method, with weights and NA padded back by na.exclude
obs <- data.frame(date = day, N = leafN, w = rep(c(1, 2), 20))
obs$N[5] <- NA
fit2 <- fitSeasonalLeafN(N ~ date, obs, lat = 52, weights = w,
                         na.action = na.exclude)
obs$fitted <- fitted(fit2)
head(obs)

## The fitted curve is the package's curve with the fitted parameters
new <- seq(as.Date("2026-01-01"), by = "month", length.out = 6)
predict(fit, new)

## Two samples hit by snow: the robust fit sets them aside
snowy <- leafN
snowy[c(7, 23)] <- snowy[c(7, 23)] + 1
rfit <- fitSeasonalLeafN(day, snowy, lat = 52, robust = TRUE)
plain <- fitSeasonalLeafN(day, snowy, lat = 52)
rbind(robust = coef(rfit)[1:2], plain = coef(plain)[1:2])
which(weights(rfit, type = "robustness") < 0.5)

## Sites kept as sf points, here in a projected CRS (UTM zone 32 north)
if (requireNamespace("sf", quietly = TRUE)) {
  obs <- data.frame(site = rep(c("a", "b"), each = 20), day = day,
                    N = leafN, x = rep(c(5e5, 6e5), each = 20),
                    y = rep(c(5.7e6, 5.2e6), each = 20))
  pts <- sf::st_as_sf(obs, coords = c("x", "y"), crs = 32632)
  fitSeasonalLeafN(N ~ day | site, data = pts)   # the latitudes from the points
}

## Only some anchors, as day numbers
fitSeasonalLeafN(1:10 * 30, seasonalLeafN(1:10 * 30, 3, 1, 45L, -30), -30,
                 anchors = 40:50)
}
\keyword{models}
\keyword{ts}
