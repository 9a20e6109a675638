# Many sites at once: fitSeasonalLeafN(..., site = ) or leafN ~ day | site fits every site on its
# own and returns a "seasonalLeafNsites" object holding the per-site fits (none for a site that
# cannot be fitted), with fitted(), residuals() and predict() for a (site, day) table; the methods
# of a model per site are in fit-sites-methods.R, plot() in fit-plots.R.

# One value per site from 'x' given once, once per site (in the order of the sites, or by name),
# or once per row and constant within each site.
per_site <- function(x, what, code, k, sites, first, call) {
    n <- length(code)
    if (length(x) == 1L)
        return(rep_len(x, k))
    if (length(x) == n && n != k) {
        one <- x[first]
        if (!identical(one[code], x) && !isTRUE(all(one[code] == x))) {
            differ <- (one[code] != x) %in% TRUE | xor(is.na(one[code]), is.na(x))
            bad <- sites[sort(unique(code[differ]))]
            signal_error(sprintf("'%s' must be constant within each site: it varies in site%s %s%s", what,
                                 if (length(bad) > 1L) "s" else "", paste0("'", bad[seq_len(min(3L, length(bad)))], "'", collapse = ", "),
                                 if (length(bad) > 3L) sprintf(" and %d more", length(bad) - 3L) else ""), call)
        }
        return(one)
    }
    if (length(x) == k) {
        if (!is.null(names(x))) {
            at <- match(sites, names(x))
            if (anyNA(at))
                signal_error(sprintf("'%s' has no value for site '%s'", what, sites[which(is.na(at))[1L]]),
                             call)
            x <- x[at]
        }
        return(x)
    }
    signal_error(sprintf("'%s' must have length 1, one value per site (%d) or one per observation (%d)",
                         what, k, n), call)
}

# The fit of every site: the per-site fits, NULL (and in 'failed' the reason) for a site that its
# fit alone would refuse for its data; 'sites' the sites before the NA action, if it ran.
fit_sites <- function(day, y, w, site, lat, dayinyear, anchors, dated, na.action, call, sites = NULL,
                      pool = "none") {
    f <- if (is.null(sites)) { if (is.factor(site)) droplevels(site) else factor(site) }
         else if (is.factor(site) && identical(levels(site), sites)) site
         else factor(site, levels = sites)
    if (anyNA(f))
        signal_error("'site' must not be NA", call)
    sites <- levels(f)
    k <- length(sites)
    code <- as.integer(f)
    # Each site's rows (the fits alone take them; pooled fits need only the codes).
    rows <- if (pool == "none") split(seq_along(code), f)
    first <- rep(NA_integer_, k)
    first[rev(code)] <- rev(seq_along(code))  # each site's first row: the last written wins
    size <- tabulate(code, k)
    if (pool %in% c("all", "partial")) {
        # One fit over every row: each site counts with all its observations.
        live <- which(size > 0L)
        lat <- as_latitude(per_site(lat, "lat", code, k, sites, first, call), k, call)[live]
        if (anyNA(lat))
            signal_error("'lat' must be latitudes between -90 and 90, not NA", call)
        dayinyear <- as_year_length(per_site(dayinyear, "dayinyear", code, k, sites, first, call), k, call)[live]
        if (anyNA(dayinyear))
            signal_error("'dayinyear' must be positive whole numbers, not NA", call)
        failed <- stats::setNames(ifelse(size == 0L, "no observation without NA", NA_character_), sites)
        return(pool_fit(pool, day, y, w, if (length(live) < k) match(code, live) else code, sites[live], lat,
                        dayinyear, anchors, dated, call, list(failed = failed, site = f, na.action = na.action)))
    }
    # The observations that count (positive weight), their counts and distinct days per site.
    pos <- if (!is.null(w) && !all(w > 0)) w > 0
    fcode <- if (is.null(pos)) code else code[pos]
    fday <- if (is.null(pos)) day else day[pos]
    count <- tabulate(fcode, k)
    o <- order(fcode, fday, method = "radix")
    fo <- fday[o]
    co <- fcode[o]
    m <- length(fo)
    # Neighbours compared, not subtracted: two days may lie more than the integer range apart.
    distinct <- tabulate(co[c(TRUE, co[-1L] != co[-m] | fo[-1L] != fo[-m])], k)
    # A site that its fit alone would refuse for its data gets no fit, and the reason.
    few <- if (is.null(w)) "fewer than 3 observations"
           else ifelse(size < 3L, "fewer than 3 observations", "fewer than 3 observations with a positive weight")
    failed <- ifelse(size == 0L, "no observation without NA",
              ifelse(count < 3L, few, ifelse(distinct < 3L, "fewer than 3 distinct days", NA_character_)))
    names(failed) <- sites
    ok <- which(is.na(failed))
    if (!length(ok))
        signal_error(sprintf("no site can be fitted: %s", unfitted_list(failed)), call, "data")
    lat <- per_site(lat, "lat", code, k, sites, first, call)
    if (anyNA(lat <- as_latitude(lat, k, call)[ok]))
        signal_error("'lat' must be latitudes between -90 and 90, not NA", call)
    dayinyear <- per_site(dayinyear, "dayinyear", code, k, sites, first, call)
    if (anyNA(dayinyear <- as_year_length(dayinyear, k, call)[ok]))
        signal_error("'dayinyear' must be positive whole numbers, not NA", call)
    # The sites fitted, numbered 1..G, and their rows: each site's sums are the same among any sites.
    G <- length(ok)
    if (G < k) {
        keep <- which(!is.na(match(code, ok)))
        gcode <- match(code[keep], ok)
        gday <- day[keep]
        gy <- y[keep]
        gw <- if (!is.null(w)) w[keep]
        pos <- if (!is.null(pos)) pos[keep]
        fcode <- if (is.null(pos)) gcode else gcode[pos]
        fday <- if (is.null(pos)) gday else gday[pos]
        o <- order(fcode, fday, method = "radix")
    } else {
        gcode <- code; gday <- day; gy <- y; gw <- w
    }
    gcount <- count[ok]
    starts <- cumsum(gcount) - gcount + 1L
    if (pool != "none") {
        if (G < k)
            signal_warning(sprintf("%d site%s left out of the shared anchor, %s impossible: %s", k - G,
                                   if (k - G > 1L) "s" else "", if (k - G > 1L) "their levels" else "its levels",
                                   unfitted_list(failed)), call, "data")
        return(pool_fit(pool, day, y, w, match(code, ok), sites[ok], lat, dayinyear, anchors, dated, call,
                        list(failed = failed, site = f, na.action = na.action)))
    }
    if (is.null(anchors) && any(dayinyear > max_default_anchors))
        signal_error(too_many_anchors, call, refusal_kind(too_many_anchors))
    fy <- if (is.null(pos)) gy else gy[pos]
    y_scale <- vapply(group_range(abs(fy), fcode, G)[2L, ], power_scale, 0)
    # Each site's weights over their own divisor, as its fit alone takes them.
    fw <- if (!is.null(gw)) { if (is.null(pos)) gw else gw[pos] }
    if (!is.null(fw))
        fw <- fw / vapply(split(fw, fcode), weight_scale, 0)[fcode]
    # Sites of one cycle length share one cycle of candidates, placed by the anchors of some of
    # them (sites_window()): their anchors then read on one scale. Sites of several cycle lengths
    # keep each its own cycle from its first day.
    if (is.null(anchors) && all(dayinyear == dayinyear[1L]))
        anchors <- sites_window(fday, fy / y_scale[fcode], fcode, fday[o][starts], lat, dayinyear[1L], fw)
    cand <- site_candidates(anchors, fday[o][starts], dayinyear)
    # All sites in one call of the engine's grouped screen, which keeps of each site only its
    # chosen candidate: each site's anchor, levels and sums are its fit alone's.
    r <- best_anchor_sites(fday, fy / y_scale[fcode], fcode, G, cand$start, cand$offsets, cand$group, lat,
                           dayinyear, fw)
    best <- fit_levels(r$D, r$m, y_scale)
    # The fitted values of all sites at once, each row with its site's parameters.
    gfitted <- curve_per_row(gday, best$maxLN[gcode], best$minLN[gcode], r$anchor[gcode], lat[gcode],
                             dayinyear[gcode], length(gday), value_range(lat))
    fitted <- if (G < k) { v <- rep(NA_real_, length(code)); v[keep] <- gfitted; v } else gfitted
    rank <- cand$rank
    site_col <- function(v, na = NA_real_) { out <- rep(na, k); out[ok] <- v; out }
    # A curve flat at every candidate has no anchor, as for the site's fit alone.
    anchor <- ifelse(rank == 3L & r$D == 0, NA_real_, r$anchor)
    object <- structure(list(coefficients = matrix(c(site_col(best$maxLN), site_col(best$minLN),
                                                     site_col(anchor)), k, 3L,
                                                   dimnames = list(sites, c("maxLN", "minLN", "daymaxLN"))),
                             lat = site_col(lat), dayinyear = site_col(dayinyear, NA_integer_),
                             nobs = site_col(gcount, NA_integer_), rank = site_col(rank, NA_integer_),
                             rss.scaled = site_col(pmax(r$rss, 0)),
                             anchors = anchors, fitted.values = fitted, sites = sites, failed = failed, site = f,
                             rows = rows, day = if (dated) structure(as.double(day), class = "Date") else day,
                             leafN = y, weights = w, dated = dated, na.action = na.action, call = call),
                        class = "seasonalLeafNsites")
    # The warnings the sites' fits alone give, one of each kind naming every such site; then one
    # naming the sites left without a fit.
    pw <- if (!is.null(gw)) gw > 0
    rng <- group_range(if (is.null(pw)) gfitted else gfitted[pw], fcode, G)
    rng <- rng[2L, ] - rng[1L, ]
    rss <- pmax(r$rss, 0)
    df <- gcount - rank
    s2 <- ifelse(df > 0L, rss / df, NA_real_)
    # The flat curve's residual sum of each site, as its fit alone takes it (new_fit()).
    # Each site's rows in their own order, summed as sum() sums them (every site 1..G has rows).
    so <- order(fcode, method = "radix")
    ns <- tabulate(fcode, G)
    wf <- if (is.null(fw)) rep(1, length(fy)) else fw[so]
    ys <- fy[so] / y_scale[fcode[so]]
    ybar <- run_sums(wf * ys, ns) / run_sums(wf, ns)
    flat <- run_sums(wf * (ys - rep.int(ybar, ns))^2, ns)
    v <- rbind(df = df, rank = rank, D = best$maxLN - best$minLN, best = rss, top = pmax(r$top_hi, 0),
               s2 = s2, range = rng, flat = unname(flat), deviance = rss)
    p <- problem_values(v)
    # Whether every candidate lies in the anchor's set hangs on the largest sum of the site's fit
    # alone, which the screen bounds: where the bounds do not decide, the fit alone does.
    v["top", ] <- pmax(r$top_lo, 0)
    unsure <- which(p$anchor != problem_values(v)$anchor)
    if (length(unsure))
        p$anchor[unsure] <- problem_table(site_fits(object, ok[unsure]))$anchor
    for (kind in names(problem_kinds)) {
        hit <- sites[ok][p[[kind]]]
        if (length(hit))
            signal_warning(sprintf("%s, at %d site%s: %s", problem_kinds[[kind]], length(hit), if (length(hit) > 1L) "s" else "",
                                   paste(hit, collapse = ", ")), call, "identifiability")
    }
    if (G < k)
        signal_warning(sprintf("%d site%s left NA, %s alone impossible: %s", k - G, if (k - G > 1L) "s" else "",
                               if (k - G > 1L) "their fits" else "its fit", unfitted_list(failed)), call, "data")
    object
}

# The default candidates of G sites of one cycle length 'year', from their counted rows (day,
# scaled y, codes g 1..G, weights w over their divisors, each site's first day 'first'): the
# window centred on the anchors that up to window_pilots sites at regular spacing take on their
# own default candidates (centred_window()), as the pixel fit places its cells'.
sites_window <- function(day, y, g, first, lat, year, w) {
    pilot <- pilot_positions(length(first))
    rows <- which(!is.na(match(g, pilot)))
    cand <- site_candidates(NULL, first[pilot], rep(year, length(pilot)))
    r <- best_anchor_sites(day[rows], y[rows], match(g[rows], pilot), length(pilot), cand$start, cand$offsets,
                           cand$group, lat[pilot], year, if (!is.null(w)) w[rows])
    a <- r$anchor[!(cand$rank == 3L & r$D == 0)]  # a flat curve has no anchor
    centred_window(a, year, min(day), max(day))
}

# The smallest and the largest value of each group of x (codes g, 1..G, each with values): a
# 2 x G matrix.
group_range <- function(x, g, G) {
    x <- x[order(g, x, method = "radix")]
    ends <- cumsum(tabulate(g, G))
    rbind(x[ends - tabulate(g, G) + 1L], x[ends])
}

# The candidate anchors of G sites as best_anchor_sites() takes them: each site's first candidate
# ('start'), the offsets from it shared by a group of sites of one cycle length ('offsets', a list,
# and 'group', each site's), and each site's count of fitted parameters (2 where the candidates
# are one day). Without 'anchors', each site's default candidates from its first day 'first'.
site_candidates <- function(anchors, first, dayinyear) {
    if (is.null(anchors)) {
        # Near the end of the integer range a site's cycle of candidates is cut short.
        K <- pmin(as.double(dayinyear), .Machine$integer.max - as.double(first) + 1)
        key <- paste(dayinyear, K)
        u <- match(unique(key), key)
        offsets <- lapply(u, function(i) seq_len(K[i]) - 1L)
        list(start = first, offsets = offsets, group = match(key, key[u]),
             rank = ifelse(K > 1, 3L, 2L))
    } else {
        G <- length(first)
        u <- unique(dayinyear)
        offsets <- rep(list(as.double(anchors) - anchors[1L]), length(u))
        list(start = rep(anchors[1L], G), offsets = offsets, group = match(dayinyear, u),
             rank = rep(if (length(anchors) > 1L && any(anchors != anchors[1L])) 3L else 2L, G))
    }
}

# The fit objects of the sites 'at' (positions among the sites; all by default), each its fit
# alone, from the engine's sums of every candidate, a block of sites at a time; NULL for a site
# without a fit. Named by site.
site_fits <- function(object, at = seq_along(object$sites)) {
    fits <- vector("list", length(at))
    names(fits) <- object$sites[at]
    live <- which(!is.na(object$nobs[at]))
    day <- as.integer(unclass(object$day))
    for (b in split(live, (seq_along(live) - 1L) %/% 500L)) {
        s <- at[b]
        rw <- object$rows[s]
        gcode <- rep.int(seq_along(s), lengths(rw))
        rows <- unlist(rw, use.names = FALSE)
        w <- if (!is.null(object$weights)) object$weights[rows]
        pos <- if (!is.null(w) && !all(w > 0)) w > 0
        fcode <- if (is.null(pos)) gcode else gcode[pos]
        frows <- if (is.null(pos)) rows else rows[pos]
        fday <- day[frows]
        fy <- object$leafN[frows]
        y_scale <- unname(vapply(split(abs(fy), fcode), function(v) power_scale(max(v)), 0))
        fw <- if (!is.null(w)) { if (is.null(pos)) w else w[pos] }
        if (!is.null(fw))
            fw <- fw / unname(vapply(split(fw, fcode), weight_scale, 0))[fcode]
        anchors <- if (!is.null(object$anchors)) rep(list(object$anchors), length(s))
                   else mapply(function(d, y) default_anchors(min(d), y), split(fday, fcode), object$dayinyear[s],
                               SIMPLIFY = FALSE, USE.NAMES = FALSE)
        r <- anchor_rss_sites(fday, fy / y_scale[fcode], fcode, anchors, object$lat[s], object$dayinyear[s], fw)
        K <- lengths(anchors)
        ends <- cumsum(K)
        for (i in seq_along(s)) {
            g <- rw[[i]]
            j <- r$best[i]
            search <- list(anchors = anchors[[i]], scale = y_scale[i], rss = r$rss[(ends[i] - K[i] + 1L):ends[i]],
                           best = j - ends[i] + K[i], D = r$D[j], m = r$m[j])
            fits[[b[i]]] <- new_fit(day = day[g], leafN = object$leafN[g], weights = if (!is.null(object$weights)) object$weights[g],
                                    lat = object$lat[s[i]], dayinyear = object$dayinyear[s[i]], dated = object$dated,
                                    search = search, nobs = object$nobs[s[i]], fitted = object$fitted.values[g])
        }
    }
    fits
}

# f() of each site's fit alone (NULL for a site without one), a list named by site; the fits
# built a block of sites at a time, so that only one block's objects are held at once.
each_fit <- function(object, f) {
    at <- seq_along(object$sites)
    out <- unlist(lapply(split(at, (at - 1L) %/% 500L), function(b) lapply(site_fits(object, b), f)),
                  recursive = FALSE)
    names(out) <- object$sites
    out
}

fitted.seasonalLeafNsites <- function(object, ...) {
    no_dots(...)
    stats::naresid(object$na.action, object$fitted.values)
}

residuals.seasonalLeafNsites <- function(object, type = c("working", "response", "deviance", "pearson"),
                                         ...) {
    no_dots(...)
    type <- choose_arg(type)
    r <- object$leafN - object$fitted.values
    if (type %in% c("deviance", "pearson") && !is.null(object$weights))
        r <- r * sqrt(object$weights)
    stats::naresid(object$na.action, r)
}
# A pooled fit keeps its rows, fitted values and weights as many sites do.
residuals.seasonalLeafNpool <- residuals.seasonalLeafNsites

# The prior weights (NULL for an unweighted fit), padded for na.exclude; a many-site fit is never
# robust.
weights.seasonalLeafNsites <- function(object, type = c("prior", "robustness"), ...) {
    no_dots(...)
    if (choose_arg(type) == "robustness")
        signal_error("'type' \"robustness\" needs a robust fit (robust = TRUE), which is of one site",
                     user_call(sys.call()))
    if (is.null(object$weights)) NULL else stats::naresid(object$na.action, object$weights)
}

# Per-site values put back in the order of the observations kept (NA for the sites without a
# fit), padded for na.exclude.
site_values <- function(object, values) {
    out <- rep(NA_real_, length(object$site))
    for (i in seq_along(values))
        if (!is.null(values[[i]]))
            out[object$rows[[i]]] <- values[[i]]
    stats::naresid(object$na.action, out)
}

# The fitted curve of each row's site on its day; 'newdata' a data frame with the site and the
# day columns (the formula's names, or "site" and "day").
predict.seasonalLeafNsites <- function(object, newdata, se.fit = FALSE,
                                       interval = c("none", "confidence", "prediction"), level = 0.95,
                                       weights = 1, ...) {
    call <- user_call(sys.call())
    no_dots(...)
    interval <- choose_arg(interval, call)
    weighted <- !is.null(object$weights)
    if (interval == "prediction" && missing(weights) && weighted)
        signal_warning("assuming constant prediction variance even though the fit is weighted", call, "argument")
    if (missing(newdata))
        signal_error("'newdata' must be given: a data frame with a site and a day column", call)
    nm <- object$names
    cols <- if (!is.null(nm)) c(nm[["site"]], nm[["day"]]) else c("site", "day")
    site <- if (is.data.frame(newdata)) newdata_column(object, newdata, cols[1L])
    day <- if (is.data.frame(newdata)) newdata_column(object, newdata, cols[2L])
    if (is.null(site) || is.null(day))
        signal_error(sprintf("'newdata' must be a data frame with columns '%s' and '%s'", cols[1L], cols[2L]),
                     call)
    site <- as.character(site)
    at <- match(site, object$sites)
    if (anyNA(at))
        signal_error(sprintf("'newdata' holds a site the fit does not know: '%s'", site[is.na(at)][1L]), call)
    check_dated(day, "newdata", object$dated, "the days of the fit", call)
    n <- length(at)
    if (interval == "prediction")
        weights <- rep_len(prediction_weights(weights, n, call), n)
    wide <- interval != "none"
    fit <- if (wide) matrix(NA_real_, n, 3L, dimnames = list(NULL, c("fit", "lwr", "upr"))) else double(n)
    se <- double(n)
    se[] <- NA
    if (!wide) fit[] <- NA
    fits <- site_fits(object, unique(at))
    for (i in unique(at)) {
        one <- fits[[object$sites[i]]]
        if (is.null(one))
            next  # a site without a fit predicts NA
        r <- which(at == i)
        p <- if (interval == "prediction")
                 predict(one, day[r], se.fit = se.fit, interval = interval, level = level, weights = weights[r])
             else predict(one, day[r], se.fit = se.fit, interval = interval, level = level)
        if (se.fit) { se[r] <- p$se.fit; p <- p$fit }
        if (wide) fit[r, ] <- p else fit[r] <- p
    }
    if (se.fit) list(fit = fit, se.fit = se) else fit
}
