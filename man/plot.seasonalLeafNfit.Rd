\name{plot.seasonalLeafNfit}
\alias{plot.seasonalLeafNfit}
\alias{profile.seasonalLeafNfit}
\alias{plot.seasonalLeafNprofile}
\title{Plots and the Anchor's Profile of a Seasonal Leaf Nitrogen Fit}
\description{
  \code{plot} draws the observations with the fitted curve, its confidence band and the anchor,
  above the residuals. \code{profile} gives the residual sum of every candidate anchor with its
  F statistic against the best, and its \code{plot} method draws it with the threshold of the
  anchor's confidence set.

  \if{html}{\figure{fit-plot.png}{options: width="600" alt="A fit with its confidence band, above its residuals"}}
  \if{html}{\figure{fit-profile.png}{options: width="600" alt="The profile of the anchor with its threshold"}}
}
\usage{
\method{plot}{seasonalLeafNfit}(x, y, which = 1:2, level = 0.95,
     xlab = if (x$dated) "date of the observation"
            else "day of the observation",
     ylab = NULL, main = "Seasonal leaf N fit", units = NULL, \dots)
\method{profile}{seasonalLeafNfit}(fitted, \dots)
\method{plot}{seasonalLeafNprofile}(x, y, level = 0.95, xlab = NULL,
     ylab = "sqrt(F) against the best anchor",
     main = "Profile of the anchor", \dots)
}
\arguments{
  \item{x}{for \code{plot.seasonalLeafNfit} a fit of one site, from \code{\link{fitSeasonalLeafN}};
    for \code{plot.seasonalLeafNprofile} a profile.}
  \item{fitted}{a fit of one site.}
  \item{y}{not used; giving it is an error.}
  \item{which}{the panels: 1, the observations (points), the fitted curve, its confidence band,
    the anchor (dashed; in the legend by what it marks, the curve's low in the north and its
    high in the south) and a legend; 2, the residuals against the day; both by default, one
    above the other. A fit on Dates gets month-and-year ticks every 1, 2, 3, 4, 6 or 12
    months (or years), the shortest step whose labels keep apart at the plot's width, so that
    every tick is labelled. For a robust fit, both panels
    ring the observations whose robustness weight is below 0.5.}
  \item{level}{the level of the confidence band, or of the threshold line.}
  \item{xlab, ylab, main}{axis labels and title (\code{ylab} labels the fit panel, or the residuals
    drawn alone with \code{which = 2}; \code{NULL} gives \code{"leaf nitrogen"}, with the
    \code{units}, or \code{"residual"} for the residuals alone); for the profile,
    \code{xlab = NULL} says "candidate anchor" and what it marks.}
  \item{units}{\code{NULL}, or the units of leaf nitrogen as one string, such as
    \code{"g m-2"}: the default \code{ylab} is then \code{"leaf nitrogen (g m-2)"}, and the
    residuals' label drawn alone is \code{"residual (g m-2)"}.}
  \item{\dots}{graphical parameters for \code{\link{plot.default}}; anything else is an error.
    \code{profile} takes none.}
}
\details{
  After \code{plot(fit)} the coordinates of the fit panel (panel 1) are current, with both panels
  too: \code{\link{abline}}, \code{\link{points}}, \code{\link{lines}} or \code{\link{legend}}
  called next add to it, in its days (or Dates) and leaf nitrogen. The two panels set a layout and
  their own margins; the layout (\code{mfrow}), \code{mar}, \code{oma} and \code{lab} the call
  found are restored when the next high-level plot on the same device starts, so that plot is laid
  out as before.
}
\value{
  \code{profile} returns a data frame of class \code{"seasonalLeafNprofile"} with one row per
  candidate: \code{anchor} (Dates for a fit on Dates), \code{rss} its residual sum of squares,
  \code{F} its statistic \eqn{(RSS(a) - RSS_{min}) / \hat\sigma^2} (\eqn{\hat\sigma^2 =
  RSS_{min} / (n - p)}, or a robust fit's variance) and \code{p} the upper tail of
  \eqn{F(1, n - p)} at it. The candidates with \code{F} at most the quantile of the level form the
  anchor's confidence set of \code{\link{confint.seasonalLeafNfit}}, unless the season test does
  not reject a flat curve at that level: the set is then every candidate, and the plot marks them
  all. Without residual degrees of
  freedom \code{F} and \code{p} are \code{NA}, and the plot draws an empty frame saying so, with
  a warning of class \code{"seasonalLeafN_identifiability"}.

  The plot methods return their argument invisibly.
}
\seealso{\code{\link{fitSeasonalLeafN}}, \code{\link{summary.seasonalLeafNfit}}.}
\examples{
set.seed(4)
day <- sort(sample(0:729, 36))
leafN <- seasonalLeafN(day, 2.4, 1.6, 120L, lat = 52) + rnorm(36, sd = 0.1)
fit <- fitSeasonalLeafN(day, leafN, lat = 52)
plot(fit)
abline(h = coef(fit)[c("maxLN", "minLN")], lty = 3)  # adds to the fit panel
prof <- profile(fit)
head(prof[order(prof$F), ])
plot(prof)
}
\keyword{hplot}
\keyword{models}
