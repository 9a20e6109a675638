# Profile intervals of the levels, exact over whole anchor days. For a value theta of a level
# (or of the midpoint or the difference) the profile is the least residual sum over the other
# level and every candidate anchor, under the fit's own rules (a difference D >= 0); the interval
# is every theta whose F against the best fit stays within the F quantile on 1 and df.residual
# degrees of freedom.
#
# At one anchor the curve is alpha + D * (s - sbar), with alpha = m + D * sbar: the weighted least
# squares estimates alpha = ybar and D = sys / sss are independent, and the residual sum is
# RSS* + W (alpha - ybar)^2 + sss (D - D^)^2 in real arithmetic. A level theta = alpha + k D
# (k = 1/2 - sbar for maxLN, -1/2 - sbar for minLN, -sbar for the midpoint) then has, with D
# free, the profile RSS* + (theta - theta^)^2 / v, v = 1 / W + k^2 / sss: at each anchor the set
# within the threshold is an interval in closed form. Where the best D for theta would be
# negative the constraint holds D at 0, the flat curve at theta, whose sum syy + W (theta - ybar)^2
# is the same at every anchor. The set over all anchors is the union of these intervals.

# The parameters the profile knows: their coefficient c1 of D in theta = m + c1 D (NA: D itself).
profile_parms <- c(maxLN = 0.5, minLN = -0.5, midpoint = 0, difference = NA)

# The observations that count in the fit (positive weight), on the scaled values: day, y (leafN
# / scale) and w (the weights over their power of two, robustness weights included; NULL without).
fit_counted <- function(object) {
    w <- fit_weights_scaled(object)
    if (is.null(w))
        return(list(day = as.integer(object$day), y = object$leafN / object$scale, w = NULL))
    pos <- w > 0
    w <- w[pos]
    list(day = as.integer(object$day[pos]), y = object$leafN[pos] / object$scale,
         w = if (!all(w == 1)) w)  # weights all 1 are the unweighted sums, as the fit took them
}

# The sums of the full evaluation at candidates 'ca' of one site: sbar, sss and sys of each, and
# the per-site ybar, syy and W of 'p' (engine_prep()).
candidate_sums <- function(p, ca, north, year) {
    r <- rss_columns(p, rep.int(1L, length(ca)), as.integer(ca), north, year)
    list(sbar = r$sbar, sss = r$sss, sys = r$sys, ybar = p$ybar, syy = p$syy, W = p$W)
}

# The candidates whose full residual sum may lie within 'limit' (on the scaled values), with
# their sums; the screen rules out the others without evaluating them.
candidates_within <- function(object, limit) {
    d <- fit_counted(object)
    p <- engine_prep(d$day, d$y, NULL, 1L, d$w)
    a <- object$anchors
    north <- lat_north(object$lat)
    year <- as.integer(object$dayinyear)
    if (length(a) > 1L) {
        r <- rss_screen(p, rep.int(1L, length(a)), as.integer(a), north, year, as.matrix(range(a)))
        a <- a[!(r$rss_lo > limit)]
    }
    c(list(anchor = a), candidate_sums(p, a, north, year))
}

# The profile sets of the parameters 'parm' (names of profile_parms) at 'level': a list of
# two-column matrices (lower, upper) of disjoint runs in increasing order, on the leaf N scale;
# NA where the fit has no residual degrees of freedom.
level_sets <- function(object, parm, level) {
    df <- object$df.residual
    if (df <= 0L)
        return(sapply(parm, function(p) matrix(NA_real_, 1L, 2L), simplify = FALSE))
    best <- min(object$rss.scaled)
    limit <- best + stats::qf(level, 1, df) * fit_sigma2_scaled(object)
    cs <- candidates_within(object, limit)
    sapply(parm, function(p) profile_runs(cs, profile_parms[[p]], limit) * object$scale, simplify = FALSE)
}

# The runs of the set {theta : profile(theta) <= limit} from the candidates' sums 'cs' for the
# parameter with coefficient c1 (NA: the difference D).
profile_runs <- function(cs, c1, limit) {
    pc <- profile_pieces(cs$sys, cs$sss, cs$sbar, cs$syy, cs$ybar, cs$W, limit, c1)
    lo <- pc$lo
    hi <- pc$hi
    if (cs$syy <= limit) {  # the flat curves within the threshold, the same at every anchor
        f <- profile_flat(cs$syy, cs$ybar, cs$W, limit, c1)
        lo <- c(lo, f$lo); hi <- c(hi, f$hi)
    }
    merge_runs(lo, hi)
}

# The profile's set at each candidate, an interval in closed form: from the candidates' sums sys,
# sss and sbar and their site's syy, ybar, W and threshold 'limit' (one value, or one a
# candidate), for the parameter with coefficient c1 (NA: the difference D). list(lo, hi, at) of
# the candidates whose interval is not empty, 'at' their positions.
profile_pieces <- function(sys, sss, sbar, syy, ybar, W, limit, c1) {
    n <- length(sys)
    syy <- rep_len(syy, n); ybar <- rep_len(ybar, n); W <- rep_len(W, n); limit <- rep_len(limit, n)
    d <- sys / sss
    rss <- syy - d * sys  # at sys > 0 the engine's sum, bit for bit
    ok <- rss <= limit
    na <- is.na(ok)
    ok[na] <- sss[na] == 0 & syy[na] <= limit[na]  # sss = 0: the sum is syy for any D
    at <- which(ok)
    if (is.na(c1)) {
        # The difference: D^ -+ sqrt((limit - RSS*) / sss), and D >= 0.
        r <- sqrt((limit[ok] - rss[ok]) / sss[ok])
        lo <- pmax(d[ok] - r, 0)
        hi <- d[ok] + r
        unbounded <- sss[ok] == 0
        lo[unbounded] <- 0
        hi[unbounded] <- Inf
        keep <- lo <= hi
    } else {
        k <- c1 - sbar[ok]
        dk <- d[ok]
        so <- sss[ok]
        theta <- ybar[ok] + k * dk
        v <- 1 / W[ok] + k * k / so
        r <- sqrt(v * (limit[ok] - rss[ok]))
        lo <- theta - r
        hi <- theta + r
        # Where the best D for theta is negative the flat curve takes over: theta at or beyond
        # h = theta^ - sys v / k (from above for k > 0, from below for k < 0).
        # At k = 0 theta does not move D: the set stands where D^ >= 0.
        h <- theta - sys[ok] * v / k
        up <- k > 0
        down <- k < 0
        lo[up] <- pmax(lo[up], h[up])
        hi[down] <- pmin(hi[down], h[down])
        unbounded <- so == 0
        lo[unbounded] <- -Inf
        hi[unbounded] <- Inf
        keep <- !is.na(lo) & !is.na(hi) & lo <= hi & !(k == 0 & sys[ok] < 0)
    }
    list(lo = lo[keep], hi = hi[keep], at = at[keep])
}

# The flat curves' interval of a site whose flat curve lies within its threshold (syy <= limit),
# the same at every anchor: the level theta = ybar within sqrt((limit - syy) / W), or D = 0 for
# the difference (c1 NA). Elementwise.
profile_flat <- function(syy, ybar, W, limit, c1) {
    if (is.na(c1))
        return(list(lo = rep(0, length(syy)), hi = rep(0, length(syy))))
    f <- sqrt((limit - syy) / W)
    list(lo = ybar - f, hi = ybar + f)
}

# Overlapping or touching intervals [lo, hi] merged into disjoint runs, in increasing order.
merge_runs <- function(lo, hi) {
    if (!length(lo))
        return(matrix(NA_real_, 1L, 2L))
    o <- order(lo, hi)
    lo <- lo[o]; hi <- hi[o]
    reach <- cummax(hi)  # nondecreasing: a run reaches as far as its last interval's reach
    start <- c(TRUE, lo[-1L] > reach[-length(reach)])
    cbind(lo[start], reach[c(which(start)[-1L] - 1L, length(reach))])
}
