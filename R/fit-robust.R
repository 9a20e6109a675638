# Robust fits (robust = TRUE, "MM" or "M"): the bisquare M-estimate by iteratively reweighted
# least squares, each step the exact weighted fit over every candidate anchor, from a start and at
# a scale that the outliers do not move.
# - "MM" (the default): the start and the scale are an S-estimate, the curve whose M-scale of the
#   residuals (bisquare rho, c = 1.548, b = 0.5: consistent at normal noise, 50% breakdown) is
#   least. At a fixed anchor the curve is linear in the midpoint and the difference; over every
#   anchor it is linear in (1, sin, cos) of the routine's own angle, so that the S-estimate is
#   found on those three columns without a grid of anchors. It resists up to half the
#   observations being gross errors, one-sided or not.
# - "M": Huber's steps (k = 1.345, convex at each anchor) from the least-squares fit, at the
#   median absolute residual over 0.6745 of each step; the bisquare steps keep the scale at which
#   they ended. One-sided gross errors past about a quarter of the observations carry the start,
#   and so the fit, with them.
# The bisquare M-step (c = 4.685, 95% efficiency at normal noise) gives gross errors no weight.
#
# Inference treats the final weights as known. The scale it uses, sigma() of the fit, is M-
# estimation's usual variance re-estimated at the final weights: with u the standardised
# residuals of the m observations of positive weight and p the parameters,
#   tau^2 = K^2 s^2 (sum psi(u)^2 / (m - p)) / mean(psi'(u))^2,  K = 1 + (p / m) var(psi') / mean(psi')^2,
# which estimates the noise variance over the M-step's efficiency, on m - p degrees of freedom
# (the df of every t and F quantile). The weighted profile and vcov carry tau^2 times the mean
# robustness weight, as (X'WX)^-1 holds the robustness weights once.

# The psi functions by name, each with its constant, psi(u) / u (the robustness weight), psi'(u)
# and rho(u) (scaled to reach 1); every robust step and every variance takes them from here.
robust_psi <- list(
    huber = list(k = 1.345,
                 weight = function(u, k) pmin(1, k / abs(u)),
                 slope = function(u, k) as.double(abs(u) <= k),
                 rho = function(u, k) ifelse(abs(u) <= k, u^2 / 2, k * abs(u) - k^2 / 2)),
    bisquare = list(k = 4.685,
                    weight = function(u, k) { v <- (u / k)^2; ifelse(v < 1, (1 - v)^2, 0) },
                    slope = function(u, k) { v <- (u / k)^2; ifelse(v < 1, (1 - v) * (1 - 5 * v), 0) },
                    rho = function(u, k) 1 - (1 - pmin((u / k)^2, 1))^3))

# The S-estimate's rho: bisquare at c = 1.547645, with E rho(Z) = b = 0.5 at standard normal Z.
s_tuning <- c(k = 1.547645, b = 0.5)

# The robust estimators by name; TRUE is the first.
robust_estimators <- c("MM", "M")

robust_steps <- 100L
robust_tolerance <- 1e-8
# Elemental subsets the S-estimate draws (all of them when there are fewer), and how many of the
# best it refines to convergence.
s_subsets <- 500L
s_refined <- 5L

robust_weight <- function(u, psi, k = robust_psi[[psi]]$k) robust_psi[[psi]]$weight(u, k)
robust_slope <- function(u, psi, k = robust_psi[[psi]]$k) robust_psi[[psi]]$slope(u, k)

# The estimator 'robust' names (TRUE: "MM"), "" for FALSE; an error otherwise.
robust_estimator <- function(robust, call) {
    if (identical(robust, FALSE)) return("")
    if (identical(robust, TRUE)) return(robust_estimators[[1L]])
    if (!is.character(robust) || length(robust) != 1L || !robust %in% robust_estimators)
        signal_error(sprintf("'robust' must be TRUE, FALSE or the name of an estimator: %s",
                             paste0("\"", robust_estimators, "\"", collapse = " or ")), call)
    robust
}

# The robust fit of one site from fit_site()'s arguments and the estimator's name: a fit object
# whose weights are the prior ones and whose 'robust' field holds the robustness weights, the
# scale and the variance its inference uses; NULL or a message as fit_site() gives them.
fit_site_robust <- function(day, y, w, lat, dayinyear, anchors, dated, estimator = "MM") {
    search <- site_search(day, y, w, lat, dayinyear, anchors)
    if (is.null(search) || is.character(search))
        return(search)
    pos <- if (is.null(w)) rep(TRUE, length(y)) else w > 0
    wp <- if (is.null(w)) rep(1, length(y)) else w / weight_scale(w)  # prior weights, scaled as the fit's
    used <- as.double(pos)  # the robustness weights of 'search'
    # Default candidates start from the first observation that keeps a weight (at each step).
    step_search <- function(rw) site_search(day, y, if (is.null(w)) rw else w * rw, lat, dayinyear, anchors)
    if (estimator == "MM") {
        start <- s_estimate(day, y, wp, pos, dayinyear)
        stages <- list(list(psi = "bisquare", scale = start$scale))
        run <- m_steps(search, start$fitted, stages, y, wp, pos, used, step_search, day, lat, dayinyear)
        # The M-step's objective has local minima; from the least-squares fit as well, the one of
        # least objective at the S-scale is the estimate (the S-start's whenever outliers would
        # carry the other).
        if (start$scale > 0) {
            other <- m_steps(search, search_fitted(search, day, lat, dayinyear), stages, y, wp, pos, used,
                             step_search, day, lat, dayinyear)
            objective <- function(f) sum(robust_psi$bisquare$rho(((y - f) * sqrt(wp))[pos] / start$scale,
                                                                 robust_psi$bisquare$k))
            if (objective(other$fitted) < objective(run$fitted))
                run <- other
            # The S-estimate fits its own residuals' scale as small as it can, which at a few
            # observations sets good ones aside: the M-scale of the M-step's residuals, never
            # smaller, is the scale of a last round of steps.
            s1 <- m_scale(((y - run$fitted) * sqrt(wp))[pos], start$scale)
            if (s1 > start$scale) {
                again <- m_steps(run$search, run$fitted, list(list(psi = "bisquare", scale = s1)), y, wp, pos,
                                 run$used, step_search, day, lat, dayinyear)
                again$steps <- again$steps + run$steps
                run <- again
            }
        }
    } else {
        stages <- list(list(psi = "huber", scale = NULL), list(psi = "bisquare", scale = NULL))
        run <- m_steps(search, search_fitted(search, day, lat, dayinyear), stages, y, wp, pos, used, step_search,
                       day, lat, dayinyear)
    }
    search <- run$search
    fitted <- run$fitted
    used <- run$used
    scale <- run$scale
    steps <- run$steps
    converged <- run$converged
    if (steps == 0L)  # an exact fit from the start: the least-squares fit stands
        fitted <- search_fitted(search, day, lat, dayinyear)
    v <- robust_variance((y - fitted)[pos] * sqrt(wp[pos]), scale, used[pos], search_rank(search))
    wsum <- if (is.null(w)) used else w * used  # the weights of the last step's sums
    robust <- list(estimator = estimator, psi = "bisquare", k = robust_psi$bisquare$k,
                   start = if (estimator == "MM") "S" else "huber",
                   k.start = if (estimator == "MM") s_tuning[["k"]] else robust_psi$huber$k,
                   weights = used, psi.scale = scale, scale = v$tau, df = v$df,
                   sigma2 = (v$tau / search$scale)^2 * v$wbar * weight_scale(w) / weight_scale(wsum),
                   steps = steps, converged = converged)
    new_fit(day = day, leafN = y, weights = w, lat = lat, dayinyear = dayinyear, dated = dated,
            search = search, nobs = sum(pos), robust = robust, fitted = fitted)
}

# The reweighted steps of a robust fit from 'search' (fitted values 'fitted', robustness weights
# 'used'), by stage: each a psi and its scale (NULL: for Huber's, the median absolute residual
# over 0.6745 of each step; for the bisquare, the scale the stage before ended at). A list of the
# last search, its fitted values and weights, the scale, the steps and whether they settled.
m_steps <- function(search, fitted, stages, y, wp, pos, used, step_search, day, lat, dayinyear) {
    scale <- NA_real_
    steps <- 0L
    converged <- FALSE
    for (stage in stages) {
        psi <- stage$psi
        for (i in seq_len(robust_steps)) {
            r <- (y - fitted) * sqrt(wp)
            scale <- if (!is.null(stage$scale)) stage$scale
                     else if (psi == "huber") stats::median(abs(r[pos])) / 0.6745 else scale
            if (!(scale > 0))
                break  # half the residuals 0: the fit is exact where it counts
            rw <- robust_weight(r / scale, psi)
            rw[!pos] <- 0
            done <- steps > 0L && max(abs(rw - used)) < robust_tolerance
            step <- step_search(rw)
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
    list(search = search, fitted = fitted, used = used, scale = scale, steps = steps, converged = converged)
}

# The scale of a robust fit's inference (see the file's head) from the residuals 'r' (times the
# square root of the prior weights) of the observations of positive prior weight, the psi's
# scale 's', their robustness weights 'rw' and the parameters 'p': tau, its degrees of freedom
# (the observations of positive robustness weight less p) and the mean robustness weight there.
robust_variance <- function(r, s, rw, p) {
    keep <- rw > 0
    m <- sum(keep)
    df <- as.integer(m - p)
    if (!(s > 0) || df <= 0L)
        return(list(tau = if (s > 0) NaN else 0, df = max(df, 0L), wbar = if (m) mean(rw[keep]) else 1))
    u <- r[keep] / s
    k <- robust_psi$bisquare$k
    d <- robust_slope(u, "bisquare", k)
    md <- mean(d)
    K <- 1 + p / m * mean((d - md)^2) / md^2
    list(tau = K * s * sqrt(sum((u * robust_weight(u, "bisquare", k))^2) / df) / md, df = df,
         wbar = mean(rw[keep]))
}

# The S-estimate of one site: the curve m + a sin(theta) + b cos(theta), theta the routine's angle
# of each day, whose M-scale of the residuals (times the square root of the prior weights 'wp')
# is least over the observations 'pos'. Fast-S: the exact curve through each elemental subset of
# three observations, the M-scale of its residuals, then the best few refined by reweighted steps
# to the least scale. The subsets are drawn with a fixed seed and the user's random numbers left
# as they were: the same data give the same fit. Returns the fitted values at every day and the
# scale.
s_estimate <- function(day, y, wp, pos, dayinyear) {
    theta <- (as.double(day) / dayinyear) * routine_cycle
    sw <- sqrt(wp[pos])
    X <- cbind(1, sin(theta), cos(theta))
    Xp <- X[pos, , drop = FALSE] * sw
    yp <- y[pos] * sw
    n <- length(yp)
    sets <- elemental_sets(n)
    B <- solve3(Xp, yp, sets)
    ok <- colSums(is.na(B)) == 0L
    B <- B[, ok, drop = FALSE]
    if (!ncol(B))  # no three observations determine the curve: the least-squares fit starts
        B <- matrix(qr.coef(qr(Xp), yp), 3L)
    sc <- subset_scales(Xp, yp, B, s_refined)
    # The best few a few steps each, then the best of those to convergence.
    best <- order(sc)[seq_len(min(s_refined, length(sc)))]
    refined <- lapply(best, function(j) s_refine(Xp, yp, B[, j], sc[j], steps = 3L))
    pick <- refined[[which.min(vapply(refined, `[[`, 0, "scale"))]]
    pick <- s_refine(Xp, yp, pick$coef, pick$scale)
    list(fitted = drop(X %*% pick$coef), scale = pick$scale)
}

# The M-scale of each subset's residuals (the columns of B the subsets' coefficients), the first
# 'keep' subsets, then the others in blocks of 'per' that bound the memory; Inf for a subset whose scale
# cannot be among the 'keep' least. The scale s0 solves mean(rho(r / s)) = b, and
# mean(rho(r / s)) falls as s grows: once 'keep' scales are known, a subset whose mean rho at the
# largest of the 'keep' least, 'cut', is b or more has s0 >= cut. m_scale() stops short of s0 where
# mean rho is nearly flat (an elemental fit of few observations, its residuals 0 but one), on the
# side it starts from; from a start at or above s0 each of its steps stays at or above s0. So a
# subset is set aside after a pass or two over its residuals, without the fixed point's
# iterations, only when both its s0 and m_scale()'s start are at least 'cut'. The scales of the
# others are those m_scale() gives them alone, and so are the 'keep' least.
subset_scales <- function(Xp, yp, B, keep, per = max(1L, floor(2e6 / length(yp)))) {
    n <- length(yp)
    N <- ncol(B)
    sc <- rep(Inf, N)
    b <- s_tuning[["b"]] * max(n - 3L, 1L) / n
    rest <- seq_len(N)[-seq_len(keep)]
    for (j in c(list(seq_len(min(keep, N))), split(rest, (seq_along(rest) - 1L) %/% per))) {
        R <- yp - Xp %*% B[, j, drop = FALSE]
        known <- sc[is.finite(sc)]
        if (length(known) >= keep) {
            cut <- sort(known, partial = keep)[keep]
            if (!(cut > 0))
                break  # 'keep' exact fits: no scale is smaller
            v <- (R / (cut * s_tuning[["k"]]))^2
            v[v > 1] <- 1
            below <- colMeans(1 - (1 - v)^3) < b | m_scale_start(R) < cut
            j <- j[below]
            R <- R[, below, drop = FALSE]
        }
        if (length(j))
            sc[j] <- m_scale(R, tol = 1e-3)
    }
    sc
}

# Index triples of elemental subsets of n observations (3 x N): all of them when they are few,
# else s_subsets drawn at random with a fixed seed.
elemental_sets <- function(n) {
    if (choose(n, 3) <= s_subsets)
        return(utils::combn(n, 3L))
    seed <- if (exists(".Random.seed", globalenv(), inherits = FALSE)) get(".Random.seed", globalenv())
    on.exit(if (is.null(seed)) rm(".Random.seed", envir = globalenv())
            else assign(".Random.seed", seed, envir = globalenv()))
    set.seed(8191L, kind = "Mersenne-Twister", normal.kind = "Inversion", sample.kind = "Rejection")
    vapply(seq_len(s_subsets), function(i) sample.int(n, 3L), integer(3L))
}

# The solutions of the 3 x 3 systems X[set, ] b = y[set], one column per set (NA where singular),
# by Cramer's rule on all sets at once.
solve3 <- function(X, y, sets) {
    a <- function(i, j) X[sets[i, ], j]
    det3 <- function(c1, c2, c3) c1[[1]] * (c2[[2]] * c3[[3]] - c2[[3]] * c3[[2]]) -
        c2[[1]] * (c1[[2]] * c3[[3]] - c1[[3]] * c3[[2]]) + c3[[1]] * (c1[[2]] * c2[[3]] - c1[[3]] * c2[[2]])
    column_of <- function(j) list(a(1, j), a(2, j), a(3, j))
    yy <- list(y[sets[1L, ]], y[sets[2L, ]], y[sets[3L, ]])
    c1 <- column_of(1L); c2 <- column_of(2L); c3 <- column_of(3L)
    D <- det3(c1, c2, c3)
    bad <- !(abs(D) > 1e-10 * (abs(c2[[1]]) + abs(c2[[2]]) + abs(c2[[3]]) + 1)^2)
    B <- rbind(det3(yy, c2, c3), det3(c1, yy, c3), det3(c1, c2, yy)) / rep(D, each = 3L)
    B[, bad] <- NA_real_
    B
}

# m_scale()'s start for the columns of residuals R: cheap, and the steps from it rise or fall
# towards the root without crossing it.
m_scale_start <- function(R) colMeans(abs(R)) / 0.8

# The M-scale of each column of residuals R of a fit of p = 3 parameters: s with
# sum(rho(r / s)) / (n - p) = b, by the fixed point s^2 <- s^2 sum(rho(r / s)) / ((n - p) b) from
# 's' (by default the mean absolute residual over 0.8) to a relative change below 'tol'; 0 where
# half the residuals are 0. Dividing by n - p rather than n corrects the scale for the
# parameters fitted, which at a few observations would otherwise leave it far too small.
m_scale <- function(R, s = NULL, tol = 1e-10) {
    R <- as.matrix(R)
    n <- nrow(R)
    if (is.null(s))
        s <- m_scale_start(R)
    kb <- s_tuning[["k"]]
    b <- s_tuning[["b"]] * max(n - 3L, 1L) / n
    live <- which(s > 0)
    for (i in seq_len(200L)) {
        if (!length(live)) break
        sl <- s[live]
        # One column (the refinement's) divided by its number, not a copy and a vector of it.
        v <- if (length(s) == 1L) (R / (sl * kb))^2
             else (R[, live, drop = FALSE] / rep(sl * kb, each = n))^2
        v[v > 1] <- 1
        s_new <- sl * sqrt(colMeans(1 - (1 - v)^3) / b)
        s[live] <- s_new
        live <- live[s_new > 0 & abs(s_new / sl - 1) >= tol]  # 0: half the residuals are 0
    }
    s
}

# One subset's curve refined by the S-estimate's reweighted steps: weights psi(u) / u of the
# residuals at the current M-scale, a weighted least-squares step, the M-scale again, until the
# scale stops falling (or after 'steps').
s_refine <- function(X, y, coef, scale, steps = robust_steps) {
    k <- s_tuning[["k"]]
    for (i in seq_len(steps)) {
        if (!(scale > 0)) break
        r <- drop(y - X %*% coef)
        sw <- sqrt(robust_weight(r / scale, "bisquare", k))
        if (sum(sw > 0) < 3L) break
        step <- qr.coef(qr(X * sw), y * sw)
        if (anyNA(step)) break
        # A start and a scale for the M-step: six digits of the scale are plenty.
        s_new <- m_scale(y - X %*% step, scale, tol = 1e-8)
        if (!(s_new < scale)) break
        done <- scale - s_new < 1e-6 * scale
        coef <- step
        scale <- s_new
        if (done) break
    }
    list(coef = coef, scale = scale)
}

# Two lines on a robust fit: the estimator, its psi, constant and steps; the observations it set aside.
robust_line <- function(x) {
    r <- x$robust
    pos <- if (is.null(x$weights)) TRUE else x$weights > 0
    rw <- r$weights[pos]
    start <- if (identical(r$start, "S")) sprintf("from an S-estimate (bisquare, c = %.3f)", r$k.start)
             else sprintf("started from Huber's, k = %g", r$k.start)
    c(sprintf("Robust fit (%s): bisquare, c = %g, %s; %d steps", if (is.null(r$estimator)) "M" else r$estimator,
              r$k, start, r$steps),
      sprintf("  %d observations of weight 0, %d more below 0.5", sum(rw == 0), sum(rw > 0 & rw < 0.5)))
}

# What the robust scale is, for print() and summary().
robust_scale_words <- "robust: M-estimation's variance at the final weights"

# The observations a robust fit weighs below 0.5 (none for a plain fit), as marked in its plots.
robust_low <- function(x) {
    if (is.null(x$robust))
        return(rep(FALSE, length(x$leafN)))
    x$robust$weights < 0.5 & (if (is.null(x$weights)) TRUE else x$weights > 0)
}
