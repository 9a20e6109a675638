# The calibration's engine: for every candidate anchor, the best midpoint m and difference D >= 0
# of the two levels by (weighted) least squares, and the residual sum of squares they leave. For a
# fixed anchor the curve m + D * s(day - anchor) is linear in m and D, so each candidate has a
# closed form; the sine terms s come from the routine.

# For every candidate anchor: list(D, m, rss). 'w' is NULL or positive finite weights as long as
# 'y'; the sums run over distinct days, each weighted by its total weight (its number of
# observations without weights).
anchor_rss <- function(day, y, anchors, lat, dayinyear, w = NULL) {
    rss_exact(engine_sums(day, y, w), anchors, lat, dayinyear)
}

# What the engine needs from the observations, once: the distinct days in increasing order, their
# total weights wd and their sums of weighted centred y (ycd), the weighted mean of y, the weighted
# sum of squares about it, and the total weight W.
engine_sums <- function(day, y, w) {
    days <- sort(unique(day))
    k <- match(day, days)
    if (is.null(w)) {
        ybar <- mean(y)
        yc <- y - ybar
        syy <- sum(yc * yc)
        wd <- tabulate(k, length(days))
        ycd <- as.vector(rowsum(yc, k))  # rowsum orders the groups as 'days'
    } else {
        W <- sum(w)
        ybar <- sum(w * y) / W
        ybar <- ybar + sum(w * (y - ybar)) / W  # a second pass, as mean() makes
        yc <- y - ybar
        wyc <- w * yc
        syy <- sum(wyc * yc)
        wd <- as.vector(rowsum(w, k))
        ycd <- as.vector(rowsum(wyc, k))
    }
    list(days = days, wd = wd, ycd = ycd, ybar = ybar, syy = syy, W = sum(wd))
}

# The full evaluation: every candidate's sums from the routine's sine terms, in blocks of about
# 2^16 terms, which stay in the cache. colSums() adds each column on its own, in order, so a
# candidate's sums do not depend on the other candidates in its block (a BLAS product may).
rss_exact <- function(p, anchors, lat, dayinyear) {
    u <- length(p$days)
    sines <- sine_terms(p$days, anchors, lat, dayinyear)
    block <- max(1L, 65536L %/% u)
    D <- m <- rss <- double(length(anchors))
    for (first in seq.int(1L, length(anchors), by = block)) {
        j <- first:min(first + block - 1L, length(anchors))
        s <- sines(anchors[j])
        sbar <- colSums(p$wd * s) / p$W
        s <- s - rep(sbar, each = u)
        sss <- colSums(p$wd * s * s)
        sys <- colSums(p$ycd * s)
        d <- sys / sss
        d[!(d > 0)] <- 0  # a negative difference is the curve of another anchor; 0/0 is a flat curve
        D[j] <- d
        m[j] <- p$ybar - d * sbar
        rss[j] <- p$syy - d * sys
    }
    list(D = D, m = m, rss = rss)
}

# A function giving the n x length(a) matrix of sine terms of the days against the anchors a. The
# term depends on the day only through day - anchor, and the routine's double difference is exact,
# so with anchor 0 the integer difference gives the same bits: one routine call over the range of
# differences serves every candidate. Where the range is wider than the matrix, each difference is
# computed on its own; where a difference may leave the 32-bit range, each anchor gets its own call.
sine_terms <- function(day, anchors, lat, dayinyear) {
    n <- length(day)
    dmin <- min(day)
    amax <- max(anchors)
    lo <- dmin - as.double(amax)
    hi <- max(day) - as.double(min(anchors))
    term <- function(d, a = 0L) seasonalLeafN(d, 0.5, -0.5, a, lat, dayinyear)  # exactly the sine term
    if (lo < -.Machine$integer.max || hi > .Machine$integer.max)
        return(function(a) matrix(vapply(a, function(a1) term(day, a1), double(n)), n))
    if (hi - lo + 1 > as.double(n) * length(anchors))
        return(function(a) matrix(term(rep.int(day, length(a)) - rep(a, each = n)), n))
    table <- term(seq.int(as.integer(lo), as.integer(hi)))
    offset <- day - dmin + 1L  # table[offset + amax - a] is the term of day - a
    function(a) matrix(table[rep.int(offset, length(a)) + rep(amax - a, each = n)], n)
}
