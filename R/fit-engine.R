# The calibration's engine: for every candidate anchor, the best midpoint m and difference D >= 0
# of the two levels by (weighted) least squares, and the residual sum of squares they leave. For a
# fixed anchor the curve m + D * s(day - anchor) is linear in m and D, so each candidate has a
# closed form; the sine terms s come from the routine.
#
# The full evaluation costs O(n K) sine terms for n distinct days and K candidates. The screen
# costs O(n + K): in real arithmetic the sine term is sin(theta_day - phi_anchor), linear in day and
# anchor, so every candidate's sums follow from five sums over the days of the sines and cosines of
# theta. The screen encloses each candidate's fully evaluated residual sum in a rigorous interval
# (rss_screen() gives the error budget); every candidate whose interval reaches below the smallest
# upper end is then evaluated in full, so the chosen anchor, the first of equal smallest sums as
# which.min() takes it, and its (D, m, rss) are exactly those of the full evaluation.

# For every candidate anchor of one site: list(D, m, rss, exact, rss_lo, rss_hi, D_err, m_err).
# 'w' is NULL or positive finite weights as long as 'y'; 'day' holds no NA. Where 'exact' is TRUE
# the values are bit for bit the full evaluation (anchor_rss_exact()); elsewhere they are the
# screen's, the full evaluation's rss lies in [rss_lo, rss_hi], and its D and m within D_err and
# m_err of the values given.
anchor_rss <- function(day, y, anchors, lat, dayinyear, w = NULL) {
    anchor_rss_sites(day, y, NULL, list(anchors), lat, dayinyear, w)[-(1:3)]
}

# Many sites at once: 'site' holds codes 1..G (NULL for one site), 'anchors' is a list of G vectors
# of candidates, 'lat' and 'dayinyear' have one value per site (or one for all). The result has
# the candidates of all sites one after the other: 'site' and 'anchor' for each, 'best' the index
# of each site's chosen candidate (the first of equal smallest sums, as which.min() takes it),
# and the fields of anchor_rss(), each site's bit for bit what anchor_rss() gives for its rows
# alone. The sine terms of the full evaluations are shared between the sites of one hemisphere
# and cycle length.
anchor_rss_sites <- function(day, y, site, anchors, lat, dayinyear, w = NULL) {
    G <- length(anchors)
    p <- engine_prep(day, y, site, G, w)
    north <- rep_len(lat_north(lat), G)
    year <- rep_len(as.integer(dayinyear), G)
    K <- lengths(anchors)
    cs <- rep.int(seq_len(G), K)
    ca <- as.integer(unlist(anchors, use.names = FALSE))
    arange <- if (G == 1L) as.matrix(range(ca)) else vapply(anchors, range, double(2L))
    r <- rss_screen(p, cs, ca, north, year, arange)
    # Each site's smallest upper end, then every candidate that may reach below it, but those whose
    # full evaluation surely has sys <= 0: it gives D = 0, m = ybar and rss = syy exactly, the
    # screen's values there.
    first <- cumsum(K) - K + 1L
    top <- if (G == 1L) min(r$rss_hi) else r$rss_hi[order(cs, r$rss_hi, method = "radix")[first]]
    chosen <- r$rss_lo <= top[cs] & !r$flat
    if (any(chosen)) {
        ex <- rss_columns(p, cs[chosen], ca[chosen], north, year)
        r$D[chosen] <- ex$D
        r$m[chosen] <- ex$m
        r$rss[chosen] <- ex$rss
    }
    exact <- chosen | r$flat
    r$D_err[exact] <- r$m_err[exact] <- 0
    r$rss_lo[exact] <- r$rss_hi[exact] <- r$rss[exact]
    # radix order is stable: among equal sums the first candidate comes first.
    best <- if (G == 1L) which.min(r$rss) else order(cs, r$rss, method = "radix")[first]
    list(site = cs, anchor = ca, best = best, D = r$D, m = r$m, rss = r$rss, exact = exact,
         rss_lo = r$rss_lo, rss_hi = r$rss_hi, D_err = r$D_err, m_err = r$m_err)
}

# The terms of a block of n sites' candidates whose angles from each site's first have cosines
# 'cp' and sines 'sp': each candidate's cosine and sine, and their products, down a column of
# sites (the same for every block of n sites of one candidate set).
candidate_terms <- function(cp, sp, n) {
    CP <- rep(cp, each = n)
    SP <- rep(sp, each = n)
    list(n = n, CP = CP, SP = SP, CC = CP * CP, CS = 2 * CP * SP, SS = SP * SP)
}

# The screen's bounds on g = sys^2 / sss of sites 'i' at the candidates of 'terms', from the
# sites' sums 'e' (screen_sums()): g_lo and g_hi (n x K, a row a site), and 'flat' where a
# candidate's sys is surely <= 0. The full evaluation's sum lies in [syy - g_hi, syy - g_lo].
block_bounds <- function(e, i, terms) {
    u <- 2^-53
    sys <- terms$CP * e$B1[i] - terms$SP * e$B2[i]
    sss <- terms$CC * e$Q11[i] - terms$CS * e$Q12[i] + terms$SS * e$Q22[i]
    sys_lo <- sys - e$wsys[i]
    sys_hi <- sys + e$wsys[i]
    rm(sys)
    sss_lo <- (sss - e$e_lo[i]) * e$f_lo[i]
    sss_hi <- (sss + e$e_hi[i]) * e$f_hi[i]
    rm(sss)
    flat <- !(sys_hi > 0)
    g_lo <- sys_lo^2 / sss_hi * (1 - 8 * u)
    g_lo[!(sys_lo > 0)] <- 0
    g_hi <- sys_hi^2 / sss_lo * (1 + 8 * u)
    g_hi[!(sss_lo > 0)] <- Inf
    g_hi[flat] <- 0
    dim(g_lo) <- dim(g_hi) <- dim(flat) <- c(terms$n, length(terms$CP) %/% terms$n)
    list(g_lo = g_lo, g_hi = g_hi, flat = flat)
}

# What the screens of many sites' candidates start from: the engine's per-site sums 'p', each
# site's hemisphere and cycle length, its first candidate 'start' and the screen's sums 'e' about
# it (each site's candidates are start + offsets[[group]], in that order).
sites_screen <- function(day, y, site, G, start, offsets, group, lat, dayinyear, w) {
    p <- engine_prep(day, y, site, G, w)
    north <- rep_len(lat_north(lat), G)
    year <- rep_len(as.integer(dayinyear), G)
    start <- as.double(start)
    arange <- rbind(start + vapply(offsets, min, 0)[group], start + vapply(offsets, max, 0)[group])
    list(p = p, north = north, year = year, start = start, e = screen_sums(p, north, year, arange, start))
}

# The screen's bounds of the candidates of the sites 'sites' of 's' (sites_screen()), a block of
# sites at a time: visit(i, bounds, off) for the block's sites i, the bounds block_bounds() gives
# them (n x K, a row a site) and their offsets; the values visit() returns, in a list. The sites of
# a group share their cycle length, so the candidates' angles from each site's first candidate
# are shared too, and the screen of a block is a few products of a sites x candidates matrix by
# vectors; blocks of 'block' candidates keep the working memory small whatever the number of sites.
screen_blocks <- function(s, offsets, group, sites, block, visit) {
    e <- s$e
    out <- list()
    for (j in seq_along(offsets)) {
        off <- as.double(offsets[[j]])
        K <- length(off)
        sg <- sites[group[sites] == j]
        if (!length(sg))
            next
        # The angle of each candidate from the site's first, as the screen of one site takes it.
        phi <- e$alpha[sg[1L]] * off
        cp <- cos(phi)
        sp <- sin(phi)
        per <- max(1L, as.integer(block %/% K))
        terms <- NULL
        for (b in seq.int(1L, length(sg), by = per)) {
            i <- sg[b:min(length(sg), b + per - 1L)]
            if (is.null(terms) || terms$n != length(i))
                terms <- candidate_terms(cp, sp, length(i))
            out[[length(out) + 1L]] <- visit(i, block_bounds(e, i, terms), off)
        }
    }
    out
}

# The field 'name' of every value of screen_blocks(), one after the other.
blocks_field <- function(parts, name) unlist(lapply(parts, `[[`, name), use.names = FALSE)

# The chosen candidate of each of many sites, without the sums of the others: list(anchor, D, m,
# rss), one value a site, each bit for bit what anchor_rss_sites() chooses for the site (and so its
# fit alone). Site i's candidates are start[i] + offsets[[group[i]]], in that order.
best_anchor_sites <- function(day, y, site, G, start, offsets, group, lat, dayinyear, w = NULL,
                              block = 2^19) {
    s <- sites_screen(day, y, site, G, start, offsets, group, lat, dayinyear, w)
    p <- s$p
    e <- s$e
    start <- s$start
    parts <- screen_blocks(s, offsets, group, seq_len(G), block, function(i, bounds, off) {
        n <- length(i)
        K <- length(off)
        g_lo <- bounds$g_lo
        g_hi <- bounds$g_hi
        flat <- bounds$flat
        # The smallest upper end of each site's sums is at its largest g_lo; every candidate
        # whose lower end reaches it is evaluated in full, but those surely flat.
        rows <- seq_len(n)
        g_top <- g_lo[cbind(rows, max.col(g_lo, "first"))]
        top <- e$syy[i] - g_top
        hit <- which((e$syy[i] - g_hi) <= top & !flat)
        # Bounds on each site's largest residual sum over its candidates, as its fit alone has
        # it: syy where a candidate is flat (a full cycle of candidates has them), else from the
        # bounds of every candidate; widened by their width, which bounds how far the fit alone's
        # screen may stray.
        syy <- e$syy[i]
        some <- .rowSums(flat, n, K) > 0
        lo <- hi <- syy
        if (!all(some)) {
            r <- which(!some)
            lo[r] <- syy[r] - g_hi[cbind(r, max.col(-g_hi[r, , drop = FALSE], "first"))]
            hi[r] <- syy[r] - g_lo[cbind(r, max.col(-g_lo[r, , drop = FALSE], "first"))]
        }
        band <- 2 * (hi - lo) + 1e-9 * syy
        # Only where no candidate's sum is surely below syy may a flat one be the best: each
        # such site's first candidate whose curve is surely flat.
        r <- which(some & !(top < syy))
        k <- (hit - 1L) %/% n + 1L
        list(i = i, top_lo = lo - band, top_hi = hi + band, flat_site = i[r],
             flat1 = if (length(r)) max.col(flat[r, , drop = FALSE], "first"),
             cs = i[(hit - 1L) %% n + 1L], ca = start[i[(hit - 1L) %% n + 1L]] + off[k], kp = k)
    })
    top_lo <- top_hi <- double(G)
    at <- blocks_field(parts, "i")
    top_lo[at] <- blocks_field(parts, "top_lo")
    top_hi[at] <- blocks_field(parts, "top_hi")
    flat1 <- rep(NA_integer_, G)
    flat1[blocks_field(parts, "flat_site")] <- blocks_field(parts, "flat1")
    cs <- blocks_field(parts, "cs")
    ca <- blocks_field(parts, "ca")
    kp <- blocks_field(parts, "kp")
    ex <- if (length(cs)) rss_columns(p, cs, as.integer(ca), s$north, s$year)
    # Where no candidate is evaluated every curve is flat: the first candidate, D = 0, m = the mean.
    anchor <- start + vapply(offsets, `[`, 0, 1L)[group]
    D <- double(G)
    m <- e$ybar
    rss <- e$syy
    pos <- rep(Inf, G)
    if (length(cs)) {
        o <- order(cs, ex$rss, kp, method = "radix")
        b <- o[!duplicated(cs[o])]
        at <- cs[b]
        anchor[at] <- ca[b]
        D[at] <- ex$D[b]
        m[at] <- ex$m[b]
        rss[at] <- ex$rss[b]
        pos[at] <- kp[b]
    }
    # A flat curve (rss = syy, the screen's values exactly) before the best of equal sums wins.
    back <- which(!is.na(flat1) & flat1 < pos & !(rss < e$syy))
    if (length(back)) {
        for (g in back)
            anchor[g] <- start[g] + offsets[[group[g]]][flat1[g]]
        D[back] <- 0
        m[back] <- e$ybar[back]
        rss[back] <- e$syy[back]
    }
    list(anchor = as.integer(anchor), D = D, m = m, rss = rss, top_lo = top_lo, top_hi = top_hi)
}

# The runs of the anchor's sets of many sites (set_runs(), with each site's estimate 'est' and
# cycle length 'year'), from the candidates whose residual sums, as each site's fit alone has them,
# lie within the site's 'limit' (NA: the site is skipped), with the candidates taken as by
# best_anchor_sites(): list(fit, from, to) of the runs, and 'alone' for the sites whose bounds
# leave a candidate too near the limit to say, which their fits alone must decide (they have no
# runs here). The fit alone keeps of a candidate either its full evaluation or its own screen's
# sum within its bounds; the margin, twice the width of this screen's bounds (as
# best_anchor_sites() takes it), covers both. A site's candidates all lie in one block of sites,
# so each block's are joined into runs there and only the runs are kept: with few residual
# degrees of freedom most candidates are within the limit, and all sites' at once would take many
# times the data. Blocks of 2^15 candidates stay in the caches: at 1,000 sites they measured a
# fifth faster than 2^19.
anchor_set_sites <- function(day, y, site, G, start, offsets, group, lat, dayinyear, w, limit, est, year,
                             block = 2^15) {
    s <- sites_screen(day, y, site, G, start, offsets, group, lat, dayinyear, w)
    e <- s$e
    start <- s$start
    parts <- screen_blocks(s, offsets, group, which(!is.na(limit)), block, function(i, bounds, off) {
        n <- length(i)
        g_lo <- bounds$g_lo
        g_hi <- bounds$g_hi
        # The sums lie in [syy - g_hi, syy - g_lo]; with the margin 2 (g_hi - g_lo) + 1e-9 syy
        # a candidate is surely within the limit, surely beyond it, or near it.
        syy <- e$syy[i]
        d <- limit[i] - syy
        eps <- 1e-9 * syy
        inner <- 2 * g_hi - 3 * g_lo < d - eps
        inn <- which(inner)
        near <- which(!inner & !(2 * g_lo - 3 * g_hi > d + eps))
        # Sites and candidates by the block's own site numbers.
        cs <- (inn - 1L) %% n + 1L
        ca <- start[i[cs]] + off[(inn - 1L) %/% n + 1L]
        alone <- logical(n)
        if (length(near)) {
            # The candidates near the limit in full: decided where the margin still clears it.
            ns <- (near - 1L) %% n + 1L
            na <- start[i[ns]] + off[(near - 1L) %/% n + 1L]
            nb <- 2 * (g_hi[near] - g_lo[near]) + eps[ns]
            x <- pmax(rss_columns(s$p, i[ns], as.integer(na), s$north, s$year)$rss, 0)
            T <- limit[i[ns]]
            alone[ns[!(x + nb < T) & !(x - nb > T)]] <- TRUE
            keep <- x + nb < T
            cs <- c(cs, ns[keep])
            ca <- c(ca, na[keep])
        }
        keep <- !alone[cs]
        r <- set_runs(cs[keep], as.double(ca[keep]), est[i], year[i])
        list(fit = i[r$fit], from = r$from, to = r$to, alone = i[alone])
    })
    alone <- logical(G)
    alone[blocks_field(parts, "alone")] <- TRUE
    list(fit = blocks_field(parts, "fit"), from = blocks_field(parts, "from"), to = blocks_field(parts, "to"),
         alone = alone)
}

# The levels' profile intervals of many sites at once, each bit for bit its fit alone's
# (level_sets()): the full evaluation's sums of every candidate whose full residual sum may lie
# within the site's threshold 'limit' (NA: the site is skipped; the screen's bounds hold the full
# evaluation's sum, so no candidate within it is left out), reduced a block of sites at a time by
# sites_profile() for each coefficient of 'c1' (profile_parms), so that the candidates of only one
# block are held at once. list(lower, upper), a matrix each with a row per coefficient and a
# column per site, on the scaled values.
profile_sites <- function(day, y, site, G, start, offsets, group, lat, dayinyear, w, limit, c1, block = 2^17) {
    s <- sites_screen(day, y, site, G, start, offsets, group, lat, dayinyear, w)
    e <- s$e
    p <- s$p
    lower <- upper <- matrix(NA_real_, length(c1), G)
    parts <- screen_blocks(s, offsets, group, which(!is.na(limit)), block, function(i, bounds, off) {
        n <- length(i)
        hit <- which(!(e$syy[i] - bounds$g_hi > limit[i]))
        cs <- i[(hit - 1L) %% n + 1L]
        r <- if (length(cs)) rss_columns(p, cs, as.integer(s$start[cs] + off[(hit - 1L) %/% n + 1L]), s$north, s$year)
        sums <- list(site = cs, sbar = r$sbar, sss = r$sss, sys = r$sys, syy = p$syy, ybar = p$ybar, W = p$W)
        lapply(c1, function(k) sites_profile(sums, limit, k, i))
    })
    at <- unlist(lapply(parts, function(b) b[[1L]]$sites), use.names = FALSE)
    for (j in seq_along(c1)) {
        lower[j, at] <- unlist(lapply(parts, function(b) b[[j]]$lower), use.names = FALSE)
        upper[j, at] <- unlist(lapply(parts, function(b) b[[j]]$upper), use.names = FALSE)
    }
    list(lower = lower, upper = upper)
}

# One anchor shared by G sites, each with its own levels (the sites share their cycle length
# 'year'): for each candidate, the sum over the sites of their least residual sums, exact (the
# sum of the full evaluations) for every candidate whose screened sum may lie within 'reach' times
# the least (NA elsewhere, with rss_lo and rss_hi bounding it); 'best' the first of the least,
# and D and m of every site there. The screen bounds each site's sum as best_anchor_sites() does,
# and the sums over the sites by their rounding.
anchor_rss_pooled <- function(day, y, site, G, anchors, lat, year, w = NULL, reach = 1, block = 2^19) {
    u <- 2^-53
    p <- engine_prep(day, y, site, G, w)
    north <- rep_len(lat_north(lat), G)
    year <- rep_len(as.integer(year), G)
    K <- length(anchors)
    a0 <- as.double(anchors[1L])
    e <- screen_sums(p, north, year, matrix(as.double(range(anchors)), 2L, G), rep(a0, G))
    phi <- e$alpha[1L] * (as.double(anchors) - a0)
    cp <- cos(phi)
    sp <- sin(phi)
    lo <- hi <- double(K)
    per <- max(1L, as.integer(block %/% K))
    for (b in seq.int(1L, G, by = per)) {
        i <- b:min(G, b + per - 1L)
        n <- length(i)
        bounds <- block_bounds(e, i, candidate_terms(cp, sp, n))
        lo <- lo + .colSums(e$syy[i] - bounds$g_hi, n, K)
        hi <- hi + .colSums(e$syy[i] - bounds$g_lo, n, K)
    }
    # Sums of G terms and of the blocks' sums: within a relative (G + K) u of the real sums.
    slack <- 2 * (G + per + 4) * u
    lo <- ifelse(lo > 0, lo * (1 - slack), lo * (1 + slack))
    hi <- hi * (1 + slack)
    exact <- lo <= min(hi) * max(reach, 1)
    j <- which(exact)
    ex <- rss_columns(p, rep.int(seq_len(G), length(j)), rep(as.integer(anchors[j]), each = G), north, year)
    rss <- rep(NA_real_, K)
    rss[j] <- .colSums(ex$rss, G, length(j))
    best <- which.min(rss)  # the first of equal sums
    at <- (match(best, j) - 1L) * G + seq_len(G)
    list(rss = rss, rss_lo = lo, rss_hi = hi, best = best, D = ex$D[at], m = ex$m[at])
}

# The full evaluation of every given candidate of one site: list(D, m, rss).
anchor_rss_exact <- function(day, y, anchors, lat, dayinyear, w = NULL) {
    p <- engine_prep(day, y, NULL, 1L, w)
    rss_columns(p, rep.int(1L, length(anchors)), as.integer(anchors), lat_north(lat), as.integer(dayinyear))[1:3]
}

# What the engine needs from the observations, once, per site: the distinct (site, day) pairs in
# increasing order (pday, with site psite, nd per site, pstart before each site's first), their total
# weights wd (the number 1 where all are 1) and sums of weighted centred y (ycd), and per site the
# weighted mean of y, the weighted sum of squares about it, the total weight W of the pairs and
# the sum of |ycd| (y1).
engine_prep <- function(day, y, site, G, w) {
    n <- length(y)
    one <- G == 1L
    rsize <- if (one) n else tabulate(site, G)
    # Per-site sums run over the rows by site, each site's rows in their own order.
    ro <- if (!one) order(site, method = "radix")
    by_site <- function(v) if (one) v else v[ro]
    to_rows <- function(v) if (one) v else rep.int(v, rsize)
    ys <- by_site(y)
    if (is.null(w)) {
        Wr <- as.double(rsize)
        ybar <- run_sums(ys, rsize) / Wr
        ybar <- ybar + run_sums(ys - to_rows(ybar), rsize) / Wr  # a second pass, as mean() makes
    } else {
        ws <- by_site(w)
        Wr <- run_sums(ws, rsize)
        ybar <- run_sums(ws * ys, rsize) / Wr
        ybar <- ybar + run_sums(ws * (ys - to_rows(ybar)), rsize) / Wr
    }
    yc <- y - (if (one) ybar else ybar[site])
    wyc <- if (is.null(w)) yc else w * yc
    syy <- run_sums(by_site(wyc * yc), rsize)
    # The pairs: rows by (site, day). rowsum() adds each pair's rows in their own order.
    if (one && !is.unsorted(day, strictly = TRUE)) {
        po <- NULL
        pday <- day
    } else {
        po <- if (one) order(day, method = "radix") else order(site, day, method = "radix")
        ds <- day[po]
        fresh <- c(TRUE, ds[2:n] != ds[1:(n - 1L)])
        if (!one) {
            ss <- site[po]
            fresh <- fresh | c(TRUE, ss[2:n] != ss[1:(n - 1L)])
        }
        pday <- ds[fresh]
    }
    psite <- if (!one) ss[fresh]
    if (length(pday) == n) {
        # One row a pair: each sum is its one term (+ 0 turns a -0 into the +0 rowsum() gives).
        ycd <- (if (is.null(po)) wyc else wyc[po]) + 0
        wd <- if (is.null(w)) 1 else (if (is.null(po)) w else w[po]) + 0
    } else {
        pid <- integer(n)
        pid[po] <- cumsum(fresh)
        ycd <- as.vector(rowsum(wyc, pid))  # rowsum() orders the groups 1, 2, ...
        wd <- if (is.null(w)) as.double(tabulate(pid, length(pday))) else as.vector(rowsum(w, pid))
    }
    nd <- if (one) length(pday) else tabulate(psite, G)
    # wd is the number 1 when every weight is 1.
    W <- if (length(wd) == 1L) as.double(nd) else run_sums(wd, nd)
    list(one = one, pday = pday, psite = psite, nd = nd, pstart = cumsum(nd) - nd, wd = wd,
         ycd = ycd, ybar = ybar, syy = syy, W = W, y1 = run_sums(abs(ycd), nd))
}

# The sums of consecutive runs of x of the given lengths. Each run is added on its own, in order,
# by .colSums(), whatever the other runs are: a site's sums are the same alone and among others.
run_sums <- function(x, sizes) {
    if (length(sizes) == 1L)
        return(.colSums(x, sizes, 1L))
    each <- unique(sizes)
    if (length(each) == 1L)
        return(.colSums(x, each, length(sizes)))
    out <- double(length(sizes))
    ends <- cumsum(sizes)
    for (s in each) {
        g <- which(sizes == s)
        out[g] <- .colSums(x[sequence(rep.int(s, length(g)), ends[g] - s + 1L)], s, length(g))
    }
    out
}

# The full evaluation of the candidates with sites cs and anchors ca: each candidate's sums over
# its site's distinct days from the routine's sine terms, in blocks of about 2^16 terms. With
# D, m and rss come the weighted mean of the sine term (sbar), its centred sum of squares (sss)
# and its centred cross sum with y (sys), from which the profile intervals are formed.
rss_columns <- function(p, cs, ca, north, year) {
    len <- if (p$one) rep.int(p$nd, length(cs)) else p$nd[cs]
    D <- m <- rss <- sb <- ss <- sy <- double(length(cs))
    ends <- cumsum(as.double(len))
    blocks <- if (ends[length(ends)] <= 65536) list(seq_along(cs))
              else split(seq_along(cs), (ends - 1) %/% 65536)
    for (j in blocks) {
        g <- cs[j]
        sz <- len[j]
        if (length(j) == 1L) {
            idx <- if (!p$one) p$pstart[g] + seq_len(sz)
            column <- 1L
            # one anchor: the routine takes day - anchor itself, exactly, whatever the range
            day <- if (p$one) p$pday else p$pday[idx]
            s <- routine_terms(day, ca[j], year[g], north[g])
        } else {
            idx <- sequence(sz, p$pstart[g] + 1L)
            column <- rep.int(seq_along(j), sz)
            # One call per hemisphere and cycle length: a single class passes them once.
            yg <- year[g]
            ng <- north[g]
            one_class <- all(yg == yg[1L]) && all(ng == ng[1L])
            s <- sine_terms(p$pday[idx], ca[j][column], if (one_class) yg[1L] else yg[column],
                            if (one_class) ng[1L] else ng[column])
        }
        wd <- if (length(p$wd) == 1L) p$wd else if (is.null(idx)) p$wd else p$wd[idx]
        ycd <- if (is.null(idx)) p$ycd else p$ycd[idx]
        sbar <- run_sums(wd * s, sz) / p$W[g]
        s <- s - (if (length(j) == 1L) sbar else sbar[column])
        sss <- run_sums(wd * s * s, sz)
        sys <- run_sums(ycd * s, sz)
        d <- sys / sss
        d[!(d > 0)] <- 0  # a negative difference is the curve of another anchor; 0/0 is a flat curve
        D[j] <- d
        m[j] <- p$ybar[g] - d * sbar
        rss[j] <- p$syy[g] - d * sys
        sb[j] <- sbar
        ss[j] <- sss
        sy[j] <- sys
    }
    list(D = D, m = m, rss = rss, sbar = sb, sss = ss, sys = sy)
}

# The screen: for each candidate (site cs, anchor ca) the values (D, m, rss) from the five day sums,
# an interval [rss_lo, rss_hi] that holds the full evaluation's rss, bounds D_err and m_err on the
# distance of its D and m from the values given, and 'flat' where its sys is surely <= 0.
# 'arange' holds each site's smallest and largest anchor (a column per site).
#
# Error budget, u = 2^-53, gamma_k = k u / (1 - k u), g = gamma_N with N = distinct days + 16:
# - sin and cos within sin_error of the true values, the routine's sine argument within
#   sine_argument_error() of its real value (routine.R); the screen's theta = alpha (day - d0) + c0
#   within 3.1 u (alpha |day - d0| + 6.283 / 4), its phi = alpha (a - d0) within 2.1 u alpha |a - d0|.
#   With the centring of the sines (4.01 u) this bounds |s_routine - s_screen| by dl, up to a
#   constant that no centred sum sees; dl is taken at the site's largest |t| and |a - d0|.
# - Sines that differ by at most dl move the centred cross sum sys by at most 2 dl sum|ycd|, and
#   the root of the centred sum of squares sss by at most dl sqrt(W); that root is at most
#   sqrt(Q11 + Q22), the centred sums of squares of S and C.
# - Rounding: the screen's day sums within g of the sum of the terms' sizes, its means of S and
#   C within 3 g (so the centred means left over within 3.2 g each), its per-candidate forms
#   within a few u; the full evaluation's sbar within 3 g, sys within 6 g sum|ycd|, sss within a
#   relative 2 g plus W (3.5 g)^2, and D * sys within a relative 2 u. Constants are rounded up.
# The full evaluation's rss = syy - D * sys rounds monotonically in D * sys, so the bounds on
# D * sys give bounds on rss by the same rounding.
rss_screen <- function(p, cs, ca, north, year, arange) {
    # The sums about each site's middle day, which keeps the screen's day terms small.
    d0 <- as.double(p$pday[p$pstart + (p$nd + 1L) %/% 2L])
    e <- screen_sums(p, north, year, arange, d0)
    candidate_screen(e, cs, ca, if (p$one) function(v) v else function(v) v[cs])
}

# The screen's per-site part: the five day sums about the day d0 of each site (any day; each
# candidate's angle is taken from it) and the widths of the intervals (see rss_screen()).
screen_sums <- function(p, north, year, arange, d0) {
    u <- 2^-53
    eL <- sin_error
    P <- routine_cycle
    one <- p$one
    at_p <- function(v) if (one) v else v[p$psite]
    nd <- p$nd
    Y <- as.double(year)
    alpha <- P / Y
    first <- as.double(p$pday[p$pstart + 1L])
    last <- as.double(p$pday[p$pstart + nd])
    theta <- at_p(alpha) * (as.double(p$pday) - at_p(d0)) + at_p(phase_shift(north) * P)
    S <- sin(theta)
    C <- cos(theta)
    unit <- length(p$wd) == 1L
    wd <- p$wd
    W <- p$W
    A1 <- run_sums(if (unit) S else wd * S, nd) / W
    A2 <- run_sums(if (unit) C else wd * C, nd) / W
    S <- S - at_p(A1)
    C <- C - at_p(A2)
    B1 <- run_sums(p$ycd * S, nd)
    B2 <- run_sums(p$ycd * C, nd)
    wS <- if (unit) S else wd * S
    Q11 <- run_sums(wS * S, nd)
    Q12 <- run_sums(wS * C, nd)
    Q22 <- run_sums((if (unit) C else wd * C) * C, nd)

    # Per site: the widths of the intervals.
    N <- nd + 16
    g <- N * u / (1 - N * u)
    y1 <- p$y1 * (1 + g)
    Wh <- W * (1 + g)
    Mb <- 7 * g
    amin <- as.double(arange[1L, ])
    amax <- as.double(arange[2L, ])
    e_x <- sine_argument_error(pmax(last - amin, amax - first), Y)
    e_th <- 3.1 * u * (alpha * pmax(abs(d0 - first), abs(last - d0)) + P / 4)
    e_ph <- 2.1 * u * alpha * pmax(abs(amin - d0), abs(amax - d0))
    dl <- (e_x + eL + 2 * (e_th + e_ph + 2 * eL) * (1 + e_th + e_ph + 2 * eL) + 4.01 * u) * (1 + 16 * u)
    B <- abs(B1) + abs(B2)
    wsys <- (4 * u * B + 4.2 * g * y1 + Mb * y1 + 2 * y1 * dl + 6 * g * y1) * (1 + 8 * u) + 4.01 * u * B
    # sss: the screen's rounding, then the sines' difference (its root moves by at most nrm, and
    # the root is at most R), then the full evaluation's rounding.
    nrm <- dl * sqrt(Wh) * (1 + 2 * u)
    R <- sqrt((Q11 + Q22) * (1 + 2 * g + 32 * u)) * (1 + u)
    e_lo <- (2.5 * g * (Q11 + Q22) + Wh * Mb^2 + 2 * R * nrm + nrm^2) * (1 + 4 * u)
    e_hi <- e_lo + Wh * (3.5 * g)^2 * (1 + 2 * u)
    list(alpha = alpha, d0 = d0, A1 = A1, A2 = A2, B1 = B1, B2 = B2, Q11 = Q11, Q12 = Q12, Q22 = Q22,
         wsys = wsys, e_lo = e_lo, e_hi = e_hi, f_lo = (1 - 6 * u) * (1 - 2 * g), f_hi = (1 + 8 * u) * (1 + 2 * g),
         e_sb = 3.5 * g + Mb + dl + 5 * u, syy = p$syy, ybar = p$ybar)
}

# The screen's per-candidate part, from screen_sums() 'e': the candidates with sites cs and
# anchors ca, at_c() taking a per-site vector to the candidates.
candidate_screen <- function(e, cs, ca, at_c) {
    u <- 2^-53
    A1 <- e$A1; A2 <- e$A2; B1 <- e$B1; B2 <- e$B2; Q11 <- e$Q11; Q12 <- e$Q12; Q22 <- e$Q22
    alpha <- e$alpha; d0 <- e$d0; wsys <- e$wsys; e_lo <- e$e_lo; e_hi <- e$e_hi
    f_lo <- e$f_lo; f_hi <- e$f_hi; e_sb <- e$e_sb
    # Per candidate.
    phi <- at_c(alpha) * (as.double(ca) - at_c(d0))
    cp <- cos(phi)
    sp <- sin(phi)
    sys <- cp * at_c(B1) - sp * at_c(B2)
    sss <- cp * cp * at_c(Q11) - 2 * cp * sp * at_c(Q12) + sp * sp * at_c(Q22)
    sbar <- cp * at_c(A1) - sp * at_c(A2)
    w_c <- at_c(wsys)
    sys_lo <- sys - w_c
    sys_hi <- sys + w_c
    sss_lo <- (sss - at_c(e_lo)) * at_c(f_lo)
    sss_hi <- (sss + at_c(e_hi)) * at_c(f_hi)
    flat <- !(sys_hi > 0)
    low <- !(sys_lo > 0)
    g_lo <- sys_lo^2 / sss_hi * (1 - 8 * u)
    g_lo[low] <- 0
    zero <- !(sss_lo > 0)  # sss may be 0: sums without bound
    g_hi <- sys_hi^2 / sss_lo * (1 + 8 * u)
    g_hi[zero] <- Inf
    g_hi[flat] <- 0
    D_lo <- sys_lo / sss_hi * (1 - 4 * u)
    D_lo[low] <- 0
    D_hi <- sys_hi / sss_lo * (1 + 4 * u)
    D_hi[zero] <- Inf
    D_hi[flat] <- 0
    syy <- at_c(e$syy)
    ybar <- at_c(e$ybar)

    d <- sys / sss
    d[!(d > 0) | flat] <- 0  # where sys is surely <= 0, m and rss are then the full evaluation's
    m <- ybar - d * sbar
    rss <- syy - d * sys
    D_err <- pmax(D_hi - d, d - D_lo) * (1 + 4 * u)
    es <- at_c(e_sb)
    m_err <- (D_err * (abs(sbar) + es) + d * es + 4 * u * (abs(m) + (d + D_err) * (abs(sbar) + es))) *
        (1 + 8 * u)
    # The screen's rss, kept within its bounds: no candidate left out can then look smallest.
    rss_lo <- syy - g_hi
    rss_hi <- syy - g_lo
    rss <- pmin(pmax(rss, rss_lo), rss_hi)
    list(D = d, m = m, rss = rss, rss_lo = rss_lo, rss_hi = rss_hi, D_err = D_err, m_err = m_err,
         flat = flat)
}
