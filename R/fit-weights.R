# Weights that scale as lm()'s do. The sums are formed on the weights divided by a power of two
# near the largest (by the weight itself where all are equal, which makes them exactly 1): no sum
# overflows or underflows, weights times 2^k give the same sums bit for bit, and a constant
# weight gives the unweighted fit.

# The divisor of the weights 'w' (NULL: none); 1 where no weight is positive.
weight_scale <- function(w) {
    if (is.null(w))
        return(1)
    top <- max(w)
    if (!(top > 0))
        return(1)
    if (all(w == top | w == 0)) top else power_scale(top)
}

# The weights the fit's sums were formed with, in the user's units: the prior weights times the
# robustness weights of a robust fit; NULL for an unweighted fit.
fit_weights_total <- function(object) {
    w <- object$weights
    rw <- object$robust$weights
    if (is.null(rw)) w else if (is.null(w)) rw else w * rw
}

# The weights of the sums, divided by the fit's divisor; NULL for an unweighted fit.
fit_weights_scaled <- function(object) {
    w <- fit_weights_total(object)
    if (is.null(w)) NULL else w / (if (is.null(object$wscale)) 1 else object$wscale)
}

# The divisor of the fit's weights (1 for an unweighted fit, or one made before weights scaled).
fit_wscale <- function(object) if (is.null(object$wscale)) 1 else object$wscale
