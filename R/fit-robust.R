# Robust fits (robust = TRUE): an M-estimate by iteratively reweighted least squares, each step
# the exact weighted fit over every candidate anchor. Tukey's bisquare, c = 4.685 (95% efficiency
# under normal noise), gives gross errors (snow, cloud, a mislabelled sample) no weight at all,
# where Huber's psi would keep a bounded but steady pull that biases the levels as their share
# grows. The bisquare's objective has many local minima, so its steps start from Huber's
# (k = 1.345, convex at each anchor) and keep the scale at which Huber's steps ended: the median
# absolute residual (times the square root of the prior weight) over 0.6745. The robust fit's
# sigma() is that scale, in the units of a unit weight.
#
# Inference treats the final weights as known and widens the residual scale to the sandwich's:
# Var(theta) = s^2 E[psi^2] / E[psi']^2 (X'WX)^-1, so that the weighted profile and vcov carry
# sigma_eff^2 = s^2 (sum psi^2 / (n - p)) (mean w_robust) / (mean psi')^2.

robust_tuning <- c(huber = 1.345, bisquare = 4.685)
robust_steps <- 100L
robust_tolerance <- 1e-8

# psi(u) / u, the robustness weight of a standardised residual u.
robust_weight <- function(u, psi) {
    k <- robust_tuning[[psi]]
    if (psi == "huber") pmin(1, k / abs(u))
    else ifelse(abs(u) < k, (1 - (u / k)^2)^2, 0)
}

# psi'(u).
robust_slope <- function(u, psi) {
    k <- robust_tuning[[psi]]
    if (psi == "huber") as.double(abs(u) <= k)
    else ifelse(abs(u) < k, (1 - (u / k)^2) * (1 - 5 * (u / k)^2), 0)
}

# The robust fit of one site from fit_site()'s arguments: a fit object whose weights are the
# prior ones and whose 'robust' field holds the robustness weights, the scale and the variance
# its inference uses; NULL or a message as fit_site() gives them.
fit_site_robust <- function(day, y, w, lat, dayinyear, anchors, dated) {
    search <- site_search(day, y, w, lat, dayinyear, anchors)
    if (is.null(search) || is.character(search))
        return(search)
    fitted <- search_fitted(search, day, lat, dayinyear)
    pos <- if (is.null(w)) rep(TRUE, length(y)) else w > 0
    wp <- if (is.null(w)) 1 else w / weight_scale(w)  # prior weights, scaled as the fit's
    n <- sum(pos)
    used <- as.double(pos)  # the robustness weights of 'search'
    scale <- NA_real_
    steps <- 0L
    converged <- FALSE
    for (psi in c("huber", "bisquare")) {
        for (i in seq_len(robust_steps)) {
            r <- (y - fitted) * sqrt(wp)
            if (psi == "huber")
                scale <- stats::median(abs(r[pos])) / 0.6745
            if (!(scale > 0))
                break  # half the residuals 0: the fit is exact where it counts
            rw <- robust_weight(r / scale, psi)
            rw[!pos] <- 0
            done <- max(abs(rw - used)) < robust_tolerance
            # Default candidates start from the first observation that keeps a weight.
            step <- site_search(day, y, if (is.null(w)) rw else w * rw, lat, dayinyear, anchors)
            if (is.null(step) || is.character(step))
                break  # too few observations keep a weight: the last fit stands
            search <- step
            fitted <- search_fitted(search, day, lat, dayinyear)
            used <- rw
            steps <- steps + 1L
            if (done) {
                converged <- psi == "bisquare"
                break
            }
        }
        if (!(scale > 0)) {
            converged <- TRUE
            break
        }
    }
    rank <- search_rank(search)
    u <- (y - fitted)[pos] * sqrt(if (is.null(w)) 1 else wp[pos]) / scale
    factor <- if (scale > 0)
        sum((u * robust_weight(u, "bisquare"))^2) / (n - rank) * mean(used[pos]) /
            mean(robust_slope(u, "bisquare"))^2 else 1
    wsum <- if (is.null(w)) used else w * used  # the weights of the last step's sums
    robust <- list(psi = "bisquare", k = robust_tuning[["bisquare"]], start = "huber",
                   k.start = robust_tuning[["huber"]], weights = used, scale = scale,
                   sigma2 = (scale / search$scale)^2 * factor * weight_scale(w) / weight_scale(wsum),
                   steps = steps, converged = converged)
    new_fit(day = day, leafN = y, weights = w, lat = lat, dayinyear = dayinyear, dated = dated,
            search = search, nobs = n, robust = robust, fitted = fitted)
}

# Two lines on a robust fit: the psi, its constant and the steps; the observations it set aside.
robust_line <- function(x) {
    r <- x$robust
    pos <- if (is.null(x$weights)) TRUE else x$weights > 0
    rw <- r$weights[pos]
    c(sprintf("Robust fit: bisquare, c = %g, started from Huber's, k = %g; %d steps", r$k, r$k.start, r$steps),
      sprintf("  %d observations of weight 0, %d more below 0.5", sum(rw == 0), sum(rw > 0 & rw < 0.5)))
}

# The observations a robust fit weighs below 0.5 (none for a plain fit), as marked in its plots.
robust_low <- function(x) {
    if (is.null(x$robust))
        return(rep(FALSE, length(x$leafN)))
    x$robust$weights < 0.5 & (if (is.null(x$weights)) TRUE else x$weights > 0)
}
