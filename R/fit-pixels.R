# Pixel fits: the seasonal fit of every cell of a raster time series, each cell's values those of
# its fit alone. The cells share their days (NA aside), so the screen of the candidate anchors is
# a few matrix products: each cell's sums over the days against the sines and cosines of the days,
# then all cells and candidates at once against the cosines and sines of the candidates. Rigorous
# bounds on the screen's error choose the candidates that the engine (fit-engine.R) evaluates in
# full, with its own functions on the cell's own sums, so the anchor and the levels are the fit
# alone's bit for bit. The anchor's confidence set is decided from the same bounds; a cell where a
# candidate lies within rounding of the set's threshold is fitted alone.

# The layers of a pixel fit, in order.
pixel_layers <- c("maxLN", "minLN", "daymaxLN", "se.maxLN", "se.minLN", "anchor.lower",
                  "anchor.upper", "sigma", "nobs")

# Cells screened together: bounds the working matrices (about ten of cells x candidates doubles).
# Larger chunks are slower a cell, not faster: their matrices outgrow the processor's caches.
pixel_chunk <- 1024L

# The fits of the cells of 'values' (a cells x layers matrix, NA where not observed) on the days
# 'day' of its layers (integers, no NA): a matrix with a row per cell and the columns
# pixel_layers. 'lat' has one latitude per cell (NA gives an NA row); 'weights' is NULL, one
# weight per layer, or a matrix like 'values' (NA or 0 where an observation does not count);
# 'anchors' NULL (each cell's default candidates) or candidate days shared by all cells. A cell
# with fewer than 3 observations or 3 distinct days gets NA but its count. Attribute "flat" counts
# the cells whose curve is flat at every candidate. Cells go 'chunk' at a time.
pixel_fits <- function(values, day, lat, weights = NULL, dayinyear = 365L, anchors = NULL, level = 0.95,
                       chunk = pixel_chunk) {
    B <- nrow(values)
    out <- matrix(NA_real_, B, length(pixel_layers), dimnames = list(NULL, pixel_layers))
    flat <- 0L
    for (start in if (B) seq.int(1L, B, by = chunk)) {
        i <- seq.int(start, min(B, start + chunk - 1L))
        w <- if (is.matrix(weights)) weights[i, , drop = FALSE] else weights
        r <- pixel_chunk_fits(values[i, , drop = FALSE], day, lat[i], w, dayinyear, anchors, level)
        out[i, ] <- r
        flat <- flat + attr(r, "flat")
    }
    attr(out, "flat") <- flat
    out
}

# pixel_fits() for one chunk of cells.
pixel_chunk_fits <- function(values, day, lat, weights, dayinyear, anchors, level) {
    B <- nrow(values)
    L <- ncol(values)
    out <- matrix(NA_real_, B, length(pixel_layers), dimnames = list(NULL, pixel_layers))
    attr(out, "flat") <- 0L
    # The observations that count: a value, a latitude, and a positive weight where weights are given.
    obs <- !is.na(values) & !is.na(lat)
    if (is.matrix(weights))
        obs <- obs & !is.na(weights) & weights > 0
    else if (!is.null(weights))
        obs <- obs & rep(!is.na(weights) & weights > 0, each = B)
    nobs <- .rowSums(obs, B, L)
    out[, "nobs"] <- nobs
    distinct <- if (anyDuplicated(day)) {
        u <- unique(day)
        .rowSums(obs %*% outer(day, u, "==") > 0, B, length(u))
    } else nobs
    good <- which(nobs >= 3 & distinct >= 3)
    G <- length(good)
    if (!G)
        return(out)
    O <- obs[good, , drop = FALSE]
    V <- values[good, , drop = FALSE]
    V[!O] <- 0
    lat <- lat[good]
    north <- lat_north(lat)
    Y <- dayinyear
    # Each cell's scale, as its fit alone takes it: a power of two near its largest |value|.
    A <- abs(V)
    top <- A[cbind(seq_len(G), max.col(A, "first"))]
    scale <- ifelse(top > 0, 2^floor(log2(top)), 1)
    Ys <- V / scale
    weighted <- !is.null(weights)
    Wm <- if (is.matrix(weights)) { w <- weights[good, , drop = FALSE]; w[!O] <- 0; w }
          else if (weighted) O * rep(weights, each = G)
          else O + 0
    # Each cell's weights over their divisor, as its fit alone takes them (weight_scale()): a
    # power of two near its largest weight, or that weight itself where all its weights are equal.
    wdiv <- rep(1, G)
    if (weighted) {
        wtop <- Wm[cbind(seq_len(G), max.col(Wm, "first"))]
        even <- .rowSums(Wm != wtop & Wm != 0, G, L) == 0
        wdiv <- ifelse(even, wtop, 2^floor(log2(wtop)))
        Wm <- Wm / wdiv
    }
    # The engine's sums of every cell, from its observations in the order of its layers, as
    # for the cell alone.
    tO <- t(O)
    at <- which(tO)
    cell <- (at - 1L) %/% L + 1L
    p <- engine_prep(day[at - (cell - 1L) * L], t(Ys)[at], cell, G, if (weighted) t(Wm)[at])

    # The screen's sums: the weighted mean by two passes, the centred values, the sums over the
    # days of their products with the sines S and cosines C of the days.
    u <- 2^-53
    P <- routine_cycle
    alpha <- P / Y
    W <- .rowSums(Wm, G, L)
    ybar <- .rowSums(Wm * Ys, G, L) / W
    ybar <- ybar + .rowSums(Wm * (Ys - ybar), G, L) / W
    ycd <- Wm * (Ys - ybar)
    n <- nobs[good]
    gam <- (n + 4) * u / (1 - (n + 4) * u)
    Wh <- W * (1 + gam)
    Y1 <- .rowSums(abs(ycd), G, L) * (1 + gam)
    Db <- 6 * gam * .rowSums(Wm * abs(Ys), G, L) / W * (1 + gam)  # bounds the two means' distance
    d0 <- as.integer(round((min(day) + as.double(max(day))) / 2))
    th <- alpha * (day - d0)
    first <- {
        od <- order(day)
        day[od][max.col(O[, od, drop = FALSE] + 0, "first")]
    }
    rank <- if (is.null(anchors)) { if (Y > 1L) 3L else 2L }
            else if (any(anchors != anchors[1L])) 3L else 2L
    df <- n - rank
    best_a <- D <- m <- double(G)
    lower <- upper <- rep(NA_real_, G)
    alone <- logical(G)
    eL <- sin_error
    for (h in c(TRUE, FALSE)) {
        hr <- which(north == h)
        if (!length(hr))
            next
        tc <- th + phase_shift(h) * P
        S <- sin(tc)
        C <- cos(tc)
        ws <- Wm[hr, , drop = FALSE] %*% cbind(S, C, S * S, S * C, C * C)
        Wr <- W[hr]
        A1 <- ws[, 1L] / Wr
        A2 <- ws[, 2L] / Wr
        Q <- cbind(ws[, 3L] - Wr * A1 * A1, ws[, 4L] - Wr * A1 * A2, ws[, 5L] - Wr * A2 * A2)
        yb <- ycd[hr, , drop = FALSE] %*% cbind(S, C)
        sy <- .rowSums(ycd[hr, , drop = FALSE], length(hr), L)
        Bm <- cbind(yb[, 1L] - A1 * sy, yb[, 2L] - A2 * sy)
        # Groups of cells with the same candidates: by the first day observed, or all when given.
        key <- if (is.null(anchors)) first[hr] else rep(0L, length(hr))
        for (k in unique(key)) {
            g <- hr[key == k]
            r <- match(g, hr)
            cand <- if (is.null(anchors)) default_anchors(k, Y) else sort(unique(anchors))
            pos <- if (is.null(anchors)) seq_along(cand) else match(cand, anchors)
            res <- pixel_screen(p, g, cand, pos, Bm[r, , drop = FALSE], Q[r, , drop = FALSE], d0, alpha,
                                day, north, Y, n[g], gam[g], Wh[g], Y1[g], Db[g], rank, df[g], level, eL)
            best_a[g] <- res$anchor
            D[g] <- res$D
            m[g] <- res$m
            lower[g] <- res$lower
            upper[g] <- res$upper
            alone[g] <- res$alone
        }
    }
    lv <- fit_levels(D, m, scale)
    mx <- lv$maxLN
    mn <- lv$minLN
    set <- cbind(lower, upper)
    # Cells whose anchor set the screen cannot decide: the fit alone gives it.
    for (j in which(alone)) {
        o <- O[j, ]
        w <- if (is.matrix(weights)) weights[good[j], o] else if (weighted) weights[o]
        fit <- fit_site(day[o], values[good[j], o], w, lat[j], Y, anchors, FALSE)
        set[j, ] <- anchor_set(fit, level)$interval
    }
    whole <- set[, 2L] - set[, 1L] >= Y - 1
    set[whole, ] <- NA_real_
    set[df <= 0, ] <- NA_real_  # no residual degrees of freedom: no set, as for the fit alone

    # The residuals and the Wald standard errors at each cell's fit: sigma^2 (J'WJ)^-1, the
    # anchor's column from the sine's derivative, as vcov() of the fit alone.
    dm <- matrix(day, G, L, byrow = TRUE)
    s <- matrix(0, G, L)
    for (h in c(TRUE, FALSE)) {
        hr <- which(north == h)
        if (length(hr))
            s[hr, ] <- sine_terms(as.vector(dm[hr, , drop = FALSE]), rep(as.integer(best_a[hr]), L), Y, h)
    }
    fitted <- curve_from_terms(mx, mn, s)
    res <- (V - fitted) / scale
    dev <- .rowSums(Wm * res * res, G, L)
    ds <- -sine_slope(dm - best_a, Y, north)
    j <- level_gradient(s)
    ja <- j$maxLN
    jb <- j$minLN
    jc <- ((mx - mn) / scale) * ds
    sum_w <- function(a, b) .rowSums(Wm * a * b, G, L)
    p11 <- sum_w(ja, ja); p12 <- sum_w(ja, jb); p22 <- sum_w(jb, jb)
    if (rank == 3L) {
        p13 <- sum_w(ja, jc); p23 <- sum_w(jb, jc); p33 <- sum_w(jc, jc)
        c11 <- p22 * p33 - p23 * p23
        c22 <- p11 * p33 - p13 * p13
        det <- p11 * c11 - p12 * (p12 * p33 - p23 * p13) + p13 * (p12 * p23 - p22 * p13)
    } else {
        c11 <- p22
        c22 <- p11
        det <- p11 * p22 - p12 * p12
    }
    # Where the fit alone's QR of J finds it short of full rank (a column's part not explained by
    # those before it below 1e-7 of its length), it gives NA: the same test on the Schur complements.
    pd <- p11 * p22 - p12 * p12
    short <- pd < 1e-14 * p11 * p22
    if (rank == 3L)
        short <- short | det < 1e-14 * p33 * pd
    s2 <- dev / df
    none <- df <= 0 | !(det > 0) | short | (rank == 3L & D == 0)
    v1 <- s2 * c11 / det
    v2 <- s2 * c22 / det
    v1[none | !(v1 >= 0)] <- NA_real_
    v2[none | !(v2 >= 0)] <- NA_real_
    se1 <- sqrt(v1) * scale
    se2 <- sqrt(v2) * scale
    sig <- sqrt(s2) * scale * sqrt(wdiv)
    sig[df <= 0] <- NA_real_
    flat <- rank == 3L & D == 0
    best_a[flat] <- NA_real_  # flat at every candidate: no anchor, as for the fit alone
    out[good, 1:8] <- cbind(mx, mn, best_a, se1, se2, set, sig)
    attr(out, "flat") <- sum(flat)
    out
}

# The screen of the cells 'g' (codes of the engine's sums 'p') over the sorted candidates 'cand'
# (their first positions 'pos' among the fit's candidates), then the full evaluation of those the
# bounds leave open: each cell's anchor, D, m and rss as its fit alone gives them, and the run of
# the anchor's confidence set holding it (lower, upper; 'alone' where the screen cannot decide).
# Bm and Q hold each cell's centred sums against the sines and cosines of the days (B1, B2) and
# their sums of squares and products (Q11, Q12, Q22).
#
# The screen's g = max(sys, 0)^2 / sss lies within 'spread' of the full evaluation's D * sys, for
# every candidate of a cell. With u = 2^-53 and gam = gamma_(n + 4) for n observations:
# - The screen's sine of day d against anchor a is S_d cos(phi_a) - C_d sin(phi_a); it lies within
#   delta of the routine's term: the routine's argument within e_x of its real value, the
#   screen's within e_th + e_ph, and the math library's sin and cos within sin_error (routine.R).
# - sys: the screen's within (10 gam + 5 u) Y1 of its real value, that within 2 delta Y1 of the
#   value on the routine's terms; the engine's centred values differ from the screen's by at most
#   the distance Db of the two means and a few roundings; the full evaluation's within 3 gam of
#   its sum of |terms|. Together Es, and |sys| <= |B1| + |B2| (Bs).
# - sss: the screen's within Eq = 16 gam W of its real value, whose root lies within delta
#   sqrt(W) of the root on the routine's terms (centring is a projection); the full evaluation's
#   within a relative gam plus W (3.5 gam)^2. Every candidate's real value is at least the least
#   eigenvalue of Q, less the error of Q: the lower bound s_lo holds for them all.
# - Each g within a relative 2.01 u of its real quotient; the full evaluation's rss = syy - g is
#   monotone in g, and values of g closer than 4 u syy may round to the same rss (a tie).
pixel_screen <- function(p, g, cand, pos, Bm, Q, d0, alpha, day, north, Y, n, gam, Wh, Y1, Db, rank,
                         df, level, eL) {
    u <- 2^-53
    P <- routine_cycle
    N <- length(g)
    K <- length(cand)
    ca <- as.double(cand)
    phi <- alpha * (ca - d0)
    cp <- cos(phi)
    sp <- sin(phi)
    t_max <- max(max(day) - ca[1L], ca[K] - min(day))
    e_x <- sine_argument_error(t_max, Y)
    e_th <- 3.1 * u * (alpha * max(abs(range(day) - d0)) + P / 4)
    e_ph <- 2.1 * u * alpha * max(abs(ca[c(1L, K)] - d0))
    delta <- (e_x + 2 * (e_th + e_ph) + 6 * eL + 8 * u) * (1 + 16 * u)
    Es <- ((17 * gam + 2 * delta + 20 * u) * (Y1 + Wh * Db) + 2 * Wh * Db) * (1 + 16 * u)
    Eq <- 16 * gam * Wh
    dW <- delta * sqrt(Wh) * (1 + 2 * u)
    top_s <- Wh * (1 + 4 * u)  # no centred sum of squares of terms within [-1, 1] exceeds W
    Ess <- (Eq + 2 * dW * sqrt(top_s) + dW * dW + 2 * gam * top_s + 13 * Wh * gam * gam) * (1 + 8 * u)
    lam <- (Q[, 1L] + Q[, 3L]) / 2 - sqrt(((Q[, 1L] - Q[, 3L]) / 2)^2 + Q[, 2L]^2)
    lam <- lam - 16 * (gam + u) * Wh
    root <- sqrt(pmax(lam, 0)) * (1 - 2 * u) - dW
    s_lo <- pmin(pmax(root, 0)^2 * (1 - gam - 4 * u), lam - Eq)
    Bs <- (abs(Bm[, 1L]) + abs(Bm[, 2L])) * (1 + 3 * u) + Es
    spread <- (2 * Bs * Es / s_lo + Bs * Bs * Ess / (s_lo * s_lo) + 4.1 * u * Bs * Bs / s_lo) * (1 + 16 * u)
    spread[!(s_lo > 0)] <- Inf
    syy <- p$syy[g]
    tie <- 4 * u * syy * (1 + 8 * u)

    sys <- Bm %*% rbind(cp, -sp)
    gm <- pmax(sys, 0)
    rm(sys)
    gm <- gm * gm / (Q %*% rbind(cp * cp, -2 * cp * sp, sp * sp))
    at <- max.col(gm, "first")
    top <- gm[cbind(seq_len(N), at)]
    # Every candidate whose full evaluation may give the smallest sum, or tie with it.
    reach <- top - 2 * spread - tie
    pick <- gm >= reach
    pick[!(reach > 0), ] <- TRUE  # near-flat: every candidate may tie
    hit <- which(pick, arr.ind = TRUE)
    rm(pick)
    ex <- rss_columns(p, g[hit[, 1L]], cand[hit[, 2L]], north, rep(Y, max(g)))
    # The best of each cell: the smallest sum, the first candidate among equals.
    o <- order(hit[, 1L], ex$rss, pos[hit[, 2L]], method = "radix")
    b <- o[!duplicated(hit[o, 1L])]
    col <- hit[b, 2L]
    rss <- pmax(ex$rss[b], 0)
    res <- list(anchor = ca[col], D = ex$D[b], m = ex$m[b], rss = rss, lower = ca[col], upper = ca[col],
                alone = logical(N))
    if (rank == 2L)
        return(res)
    # The anchor's set, F = (rss - best) / (best / df) <= qf(level, 1, df), in terms of g:
    # g >= syy - best (1 + q / df). The fit alone's sums of candidates it did not evaluate in full
    # are its own screen's, within its bounds: a wide margin of the screen's spread covers them.
    open <- df > 0
    q <- stats::qf(level, 1, pmax(df, 1))
    gT <- syy - rss * (1 + q / pmax(df, 1))
    # Where the season test leaves a flat curve standing, the set is every candidate, as for the
    # fit alone (season_test(), anchor_sets()).
    quiet <- open & !(stats::pf(season_F(syy, rss, rss / pmax(df, 1)), 2, pmax(df, 1), lower.tail = FALSE) <= 1 - level)
    gT[quiet] <- -Inf
    band <- 17 * spread + tie + 1e-9 * syy
    near <- which(abs(gm - gT) <= band)
    unsure <- logical(N)
    unsure[(near - 1L) %% N + 1L] <- TRUE
    res$alone <- open & unsure
    # The run of consecutive candidate days holding the estimate, found by stepping out from it
    # while the candidates stay in the set and a day apart; the rows still going after a few steps
    # are read whole.
    step <- c(diff(ca) == 1, FALSE)  # from each candidate to the next
    daily <- all(step[-K])
    inside <- function(r, j) gm[cbind(r, j)] > gT[r]
    reach_run <- function(r, j, by) {
        live <- seq_along(r)
        for (i in 1:8) {
            nxt <- j[live] + by
            ok <- nxt >= 1L & nxt <= K
            if (!daily)
                ok[ok] <- step[pmin(nxt[ok], j[live][ok])]
            ok[ok] <- inside(r[live][ok], nxt[ok])
            live <- live[ok]
            if (!length(live))
                return(j)
            j[live] <- nxt[ok]
        }
        rr <- r[live]
        stop_at <- !(gm[rr, , drop = FALSE] > gT[rr])
        if (!daily)
            stop_at <- stop_at | rep(if (by < 0) c(!step[-K], FALSE) else c(FALSE, !step[-K]), each = length(rr))
        jl <- j[live]
        kk <- col(stop_at)
        v <- if (by < 0) stop_at * kk * (kk < jl) else stop_at * (K + 1L - kk) * (kk > jl)
        v <- v[cbind(seq_along(rr), max.col(v, "first"))]
        j[live] <- if (by < 0) v + 1L else K - v
        j
    }
    rows <- seq_len(N)
    lc <- reach_run(rows, col, -1L)
    uc <- reach_run(rows, col, 1L)
    # A set whose first and last runs continue each other a cycle apart joins them across the
    # window's end, as anchor_sets() does (cycle_joins(), the one rule), whatever the number of
    # candidates: the run holding the estimate takes in the other end's run.
    M <- gm > gT
    M[cbind(rows, col)] <- TRUE
    fm <- max.col(M, "first")
    lm <- max.col(M, "last")
    lo <- ca[lc]
    up <- ca[uc]
    ends <- which(open & ca[lm] - ca[fm] >= Y - 1)
    if (length(ends)) {
        w <- ends[lc[ends] == fm[ends] & uc[ends] < lm[ends]]  # the estimate in the first run
        if (length(w)) {
            last_lo <- reach_run(w, lm[w], -1L)
            join <- cycle_joins(lo[w], up[w], ca[last_lo], ca[lm[w]], Y)
            lo[w[join]] <- pmin(lo[w[join]], ca[last_lo[join]] - Y)
        }
        w <- ends[uc[ends] == lm[ends] & lc[ends] > fm[ends]]  # the estimate in the last run
        if (length(w)) {
            first_up <- reach_run(w, fm[w], 1L)
            join <- cycle_joins(ca[fm[w]], ca[first_up], lo[w], up[w], Y)
            up[w[join]] <- pmax(up[w[join]], ca[first_up[join]] + Y)
        }
    }
    res$lower <- ifelse(open, lo, ca[col])
    res$upper <- ifelse(open, up, ca[col])
    res
}

# The raster method: each cell of 'day' a series, its layers the observations on the days
# terra::time(day) (Dates); the argument keeps the generic's name. 'lat' NULL (each cell's
# centre), one latitude, or a one-layer SpatRaster; 'weights' NULL, one per layer, or a
# SpatRaster like 'day'. Written block by block through raster_run() (raster-run.R).
fitSeasonalLeafN.SpatRaster <- function(day, lat = NULL, dayinyear = 365L, anchors = NULL, weights = NULL,
                                        level = 0.95, filename = "", cores = 1L, ...) {
    call <- match.call()
    call[[1L]] <- as.name("fitSeasonalLeafN")
    need_terra(call)
    task <- pixel_task(day, lat, dayinyear, anchors, weights, level, call)
    fits <- run_task(task, filename, cores, list(...), call)
    # The warning the cells alone would give, once for all of them; the blocks may have been
    # fitted by workers, so the flat cells are counted in the result.
    if (length(unique(task$args$anchors)) != 1L) {
        flat <- terra::global(fits[["maxLN"]] == fits[["minLN"]], "sum", na.rm = TRUE)[[1L]]
        if (isTRUE(flat > 0))  # NA where no cell could be fitted
            signal_warning(sprintf("no seasonal cycle at any candidate anchor, the anchor not identified, at %d cell%s",
                                   flat, if (flat > 1) "s" else ""), call, "identifiability")
    }
    fits
}

# What the raster method runs over the blocks of 'day', its arguments checked: raster_run()'s
# arguments but the output's and the call, with the window of candidates of the whole raster
# (rasterShares() hands them to its jobs too). With 'window' FALSE the default window is left to
# the caller (anchors and start NULL), who may choose it beside other work.
pixel_task <- function(day, lat, dayinyear, anchors, weights, level, call, window = TRUE) {
    x <- day
    check_raster(x, call, "day")
    if (!terra::hasValues(x))
        signal_error("'day' has no values", call)
    L <- terra::nlyr(x)
    layer <- names(x)
    one_variable(x, call)
    tm <- terra::time(x)
    if (inherits(tm, c("POSIXct", "POSIXlt")))
        signal_error(paste("'day' must have Dates as terra::time() of its layers, not date-times: convert with",
                           "terra::time(day) <- as.Date(terra::time(day), tz = ...)"), call)
    # terra keeps a missing date as a day far outside any calendar.
    missing <- if (inherits(tm, "Date")) is.na(unclass(tm)) | abs(unclass(tm)) > .Machine$integer.max
    if (!inherits(tm, "Date") || any(missing)) {
        bad <- if (inherits(tm, "Date")) sprintf(" (layer '%s' has none)", layer[which(missing)[1L]]) else ""
        signal_error(sprintf("'day' must have Dates as terra::time() of its layers%s: set them with terra::time() <- dates",
                             bad), call)
    }
    day <- as_days(tm, "terra::time(day)", call)
    if (!is.null(anchors)) {
        if (!inherits(anchors, "Date"))
            signal_error("'anchors' must be Dates, like terra::time(day)", call)
        anchors <- as_days(anchors, "anchors", call)
        if (!length(anchors) || anyNA(anchors))
            signal_error("'anchors' must hold at least one day and no NA", call)
    }
    if (length(dayinyear) != 1L || is.na(dayinyear <- as_year_length(dayinyear, 1L, call)))
        signal_error("'dayinyear' must be a positive whole number", call)
    if (is.null(anchors) && dayinyear > max_default_anchors)
        signal_error(too_many_anchors, call)
    check_level(level, call)
    src <- x
    wlayers <- FALSE
    if (inherits(weights, "SpatRaster")) {
        if (terra::nlyr(weights) != L || !isTRUE(terra::compareGeom(x, weights, stopOnError = FALSE)))
            signal_error("'weights' must be a SpatRaster with the geometry and the layers of 'day', or one number per layer",
                         call)
        src <- c(src, weights)
        wlayers <- TRUE
        weights <- NULL
    } else if (!is.null(weights)) {
        if (!is.numeric(weights) || length(weights) != L || any(weights < 0 | is.infinite(weights), na.rm = TRUE) ||
            all(is.na(weights)))
            signal_error(sprintf("'weights' must be non-negative finite numbers or NA, one per layer (%d), or a SpatRaster like 'day'",
                                 L), call)
        # An observation of weight NA does not count, as one of weight 0.
        weights <- as.double(weights)
        weights[is.na(weights)] <- 0
    }
    latlayer <- FALSE
    if (inherits(lat, "SpatRaster")) {
        if (terra::nlyr(lat) != 1L || !isTRUE(terra::compareGeom(x, lat, stopOnError = FALSE)))
            signal_error(lat_message("geometry", "day"), call)
        src <- c(src, lat)
        latlayer <- TRUE
        lat <- NULL
    } else if (!is.null(lat)) {
        if (!is.numeric(lat) || length(lat) != 1L || is.na(lat) || abs(lat) > 90)
            signal_error(lat_message("value"), call)
        lat <- as.double(lat)
    } else {
        crs <- terra::crs(x)
        if (is.na(crs) || !nzchar(crs))
            signal_error("'day' has no coordinate reference system for the cells' latitudes: set terra::crs() or give 'lat'",
                         call)
    }
    args <- list(L = L, day = day, layer = layer, weights = weights, wlayers = wlayers, latlayer = latlayer,
                 lat1 = lat, dayinyear = dayinyear, anchors = anchors, level = level,
                 call = call("quote", call))  # do.call() would evaluate the call itself
    # One window of candidates for every cell, so that the map of anchors is on one scale.
    if (is.null(anchors) && window)
        args$anchors <- anchors <- pixel_window(src, args, call)
    if (!is.null(anchors))
        args$start <- min(anchors)
    list(x = src, fun = pixel_block, nlyr = length(pixel_map_layers), names = pixel_map_layers,
         latitude = is.null(lat) && !latlayer, args = args, varname = "value")
}

# Fails for a raster whose layers come from more than one variable (subdatasets of a netCDF or
# HDF file, or files of other variables on the same dates): their values are no one series.
one_variable <- function(x, call) {
    vars <- terra::varnames(x)
    vars <- unique(vars[nzchar(vars)])
    subdatasets <- any(grepl("^[[:alnum:]]+:\".*\":", terra::sources(x)))
    tm <- terra::time(x)
    if (length(vars) > 1L && (subdatasets || !is.null(tm) && anyDuplicated(tm)))
        signal_error(sprintf(paste0("'day' holds the layers of %d variables (%s): fit one at a time, ",
                                    "as terra::rast(file, subds = \"%s\") reads one"), length(vars),
                             paste0("'", vars, "'", collapse = ", "), vars[length(vars)]), call)
}

# The layers of the raster method: the pixel layers and, beside the anchor, its day in the window.
pixel_map_layers <- append(pixel_layers, "anchor.doy", after = 3L)

# The raster method's default candidates: one cycle of days shared by every cell, centred on the
# anchors that up to window_pilots cells at regular spacing take on their own default candidates
# (a cycle from their first date), as centred_window() places it.
pixel_window <- function(src, args, call) {
    n <- terra::ncell(src)
    cells <- pilot_positions(n)
    v <- as.matrix(terra::extract(src, cells))
    lat <- if (!args$latlayer && is.null(args$lat1)) {
        xy <- terra::xyFromCell(src, cells)
        if (latitude_kind(src, call) == "lonlat") xy[, 2L]
        else suppressWarnings(terra::project(xy, from = terra::crs(src), to = "+proj=longlat +datum=WGS84"))[, 2L]
    }
    if (!is.null(lat))
        lat[!is.finite(lat) | abs(lat) > 90] <- NA_real_
    args["anchors"] <- list(NULL)  # each pilot cell on its own default candidates
    pilot <- call_block(pixel_block, v, lat, args)
    a <- pilot[, "daymaxLN"]
    centred_window(a[!is.na(a)], args$dayinyear, min(args$day), max(args$day))
}

# One block of the raster method: the cells' values (then their weights and latitudes, where
# those are layers) by column, checked, then fitted.
pixel_block <- function(v, lat, L, day, layer, weights, wlayers, latlayer, lat1, dayinyear, anchors, level,
                        call, start = NULL) {
    y <- v[, seq_len(L), drop = FALSE]
    if (any(is.infinite(y)))
        signal_error(sprintf("layer '%s' of 'day' holds an infinite value", layer[which(colSums(is.infinite(y)) > 0)[1L]]),
                     call, "data")
    if (wlayers) {
        weights <- v[, L + seq_len(L), drop = FALSE]
        if (any(weights < 0 | is.infinite(weights), na.rm = TRUE))
            signal_error(sprintf("'weights' must be non-negative and finite: layer %d holds %s",
                                 which(colSums(weights < 0 | is.infinite(weights), na.rm = TRUE) > 0)[1L],
                                 "a negative or infinite value"), call)
    }
    if (latlayer) {
        lat <- v[, ncol(v)]
        if (any(abs(lat) > 90, na.rm = TRUE))
            signal_error("'lat' must hold latitudes between -90 and 90", call)
    } else if (!is.null(lat1)) {
        lat <- rep(lat1, nrow(v))
    }
    fits <- pixel_fits(y, day, lat, weights, dayinyear, anchors, level)
    if (is.null(start))
        return(fits)
    # The anchor's day in the window of candidates, 1 to dayinyear.
    cbind(fits[, 1:3, drop = FALSE], anchor.doy = anchor_doy(fits[, "daymaxLN"], start, dayinyear),
          fits[, -(1:3), drop = FALSE])
}
