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
fit_sites <- function(day, y, w, site, lat, dayinyear, anchors, dated, na.action, call, sites = NULL) {
    f <- if (is.null(sites)) { if (is.factor(site)) droplevels(site) else factor(site) }
         else if (is.factor(site) && identical(levels(site), sites)) site
         else factor(site, levels = sites)
    if (anyNA(f))
        signal_error("'site' must not be NA", call)
    sites <- levels(f)
    k <- length(sites)
    code <- as.integer(f)
    rows <- split(seq_along(code), f)
    first <- vapply(rows, function(r) if (length(r)) r[1L] else NA_integer_, 0L)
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
    size <- lengths(rows)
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
    grows <- if (G < k) split(seq_along(gcode), factor(gcode, seq_len(G))) else rows
    gcount <- count[ok]
    starts <- cumsum(gcount) - gcount + 1L
    if (is.null(anchors)) {
        if (any(dayinyear > max_default_anchors))
            signal_error(too_many_anchors, call, refusal_kind(too_many_anchors))
        first_day <- fday[o][starts]
        anchors <- lapply(seq_len(G), function(i) default_anchors(first_day[i], dayinyear[i]))
    } else {
        anchors <- rep(list(anchors), G)
    }
    fy <- if (is.null(pos)) gy else gy[pos]
    top <- double(G)
    top[] <- vapply(split(abs(fy), fcode), max, 0)
    y_scale <- vapply(top, power_scale, 0)
    # All sites in one call of the engine, which shares the sine terms between sites of one
    # hemisphere and cycle length; each site's sums are what it gives for the site alone.
    # Each site's weights over their own divisor, as its fit alone takes them.
    fw <- if (!is.null(gw)) { if (is.null(pos)) gw else gw[pos] }
    if (!is.null(fw))
        fw <- fw / vapply(split(fw, fcode), weight_scale, 0)[fcode]
    r <- anchor_rss_sites(fday, fy / y_scale[fcode], fcode, anchors, lat, dayinyear, fw)
    K <- lengths(anchors)
    ends <- cumsum(K)
    # The fitted values of all sites at once, each row with its site's parameters.
    best <- fit_levels(r$D[r$best], r$m[r$best], y_scale)
    fitted <- curve_per_row(gday, best$maxLN[gcode], best$minLN[gcode], r$anchor[r$best][gcode], lat[gcode],
                            dayinyear[gcode], length(gday), value_range(lat))
    fits <- vector("list", k)
    names(fits) <- sites
    for (i in seq_len(G)) {
        rw <- grows[[i]]
        b <- r$best[i]
        search <- list(anchors = anchors[[i]], scale = y_scale[i], rss = r$rss[(ends[i] - K[i] + 1L):ends[i]],
                       best = b - ends[i] + K[i], D = r$D[b], m = r$m[b])
        fits[[ok[i]]] <- new_fit(day = gday[rw], leafN = gy[rw], weights = if (!is.null(gw)) gw[rw], lat = lat[i],
                                 dayinyear = dayinyear[i], dated = dated, search = search, nobs = gcount[i],
                                 fitted = fitted[rw])
    }
    # The warnings the sites' fits alone give, one of each kind naming every such site; then one
    # naming the sites left without a fit.
    for (note in fit_notes(fits[ok])) {
        hit <- sites[ok][note$hit]
        if (length(hit))
            signal_warning(sprintf("%s, at %d site%s: %s", note$many, length(hit), if (length(hit) > 1L) "s" else "",
                                   paste(hit, collapse = ", ")), call, note$kind)
    }
    if (G < k)
        signal_warning(sprintf("%d site%s left NA, %s alone impossible: %s", k - G, if (k - G > 1L) "s" else "",
                               if (k - G > 1L) "their fits" else "its fit", unfitted_list(failed)), call, "data")
    structure(list(fits = fits, sites = sites, failed = failed, site = f, rows = rows,
                   day = if (dated) structure(as.double(day), class = "Date") else day, leafN = y, weights = w,
                   dated = dated, na.action = na.action, call = call),
              class = "seasonalLeafNsites")
}

fitted.seasonalLeafNsites <- function(object, ...) {
    no_dots(...)
    site_values(object, lapply(object$fits, function(f) if (!is.null(f)) f$fitted.values))
}

residuals.seasonalLeafNsites <- function(object, type = c("working", "response", "deviance", "pearson"),
                                         ...) {
    no_dots(...)
    type <- match.arg(type)
    site_values(object, lapply(object$fits, function(f) if (!is.null(f)) residuals(f, type = type)))
}

# The prior weights (NULL for an unweighted fit), padded for na.exclude; a many-site fit is never
# robust.
weights.seasonalLeafNsites <- function(object, type = c("prior", "robustness"), ...) {
    no_dots(...)
    if (match.arg(type) == "robustness")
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
    interval <- match.arg(interval)
    weighted <- !all(vapply(object$fits, function(f) is.null(f$weights), NA))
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
    for (i in unique(at)) {
        if (is.null(object$fits[[i]]))
            next  # a site without a fit predicts NA
        r <- which(at == i)
        p <- if (interval == "prediction")
                 predict(object$fits[[i]], day[r], se.fit = se.fit, interval = interval, level = level,
                         weights = weights[r])
             else predict(object$fits[[i]], day[r], se.fit = se.fit, interval = interval, level = level)
        if (se.fit) { se[r] <- p$se.fit; p <- p$fit }
        if (wide) fit[r, ] <- p else fit[r] <- p
    }
    if (se.fit) list(fit = fit, se.fit = se) else fit
}
