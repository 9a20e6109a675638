# What a fit's data leave unidentified, said rather than hidden: no residual degrees of freedom
# (every interval and test NA), no seasonal cycle at any candidate anchor, a sine term that hardly
# moves over the observations at the fit (the levels then extrapolate far beyond what was seen,
# as with one observation per cycle), and an anchor whose 95% confidence set is every candidate.

# Below this spread of the sine term (whose full range is 1) the levels lie more than 50 times
# the observed range of the curve beyond it: they are not told apart.
min_sine_spread <- 0.01

# The fit's problems as messages named by kind ("df", "flat", "spread", "anchor"); none: empty.
fit_problems <- function(object) {
    out <- character(0)
    cf <- object$coefficients
    if (object$df.residual <= 0L)
        return(c(df = sprintf(paste("no residual degrees of freedom (%d observations for %d parameters):",
                                    "every interval and test is NA"), object$nobs, object$rank)))
    D <- cf[["maxLN"]] - cf[["minLN"]]
    if (D == 0 && object$rank == 3L)
        return(c(flat = "'leafN' shows no seasonal cycle at any candidate anchor: the anchor is not identified"))
    w <- fit_weights_total(object)
    fitted <- if (is.null(w)) object$fitted.values else object$fitted.values[w > 0]
    spread <- diff(range(fitted)) / D
    if (D > 0 && spread < min_sine_spread)
        out[["spread"]] <- sprintf(paste("the sine term spans only %s of its range over the observations at the",
                                         "fitted anchor (one observation per cycle?): the levels are not told",
                                         "apart, their intervals are wide or unbounded"), format(signif(spread, 2)))
    if (object$rank == 3L && all(anchor_F(object) <= stats::qf(0.95, 1, object$df.residual))) {
        whole <- length(unique(object$anchors %% object$dayinyear)) == object$dayinyear
        out[["anchor"]] <- sprintf(paste("the anchor's 95%% confidence set is %s: the anchor is not identified",
                                         "and the levels' intervals are wide"),
                                   if (whole) "the whole cycle" else "every candidate")
    }
    out
}

# Warns of each of the fit's problems, as the user's 'call'.
warn_problems <- function(object, call) {
    for (m in fit_problems(object))
        signal_warning(m, call, kind = "identifiability")
}
