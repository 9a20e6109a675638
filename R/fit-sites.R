# Many sites at once: fitSeasonalLeafN(..., site = ) or leafN ~ day | site fits every site on its
# own and returns a "seasonalLeafNsites" object holding the per-site fits, with coef() as a table
# of one row per site, summary(), predict() for a (site, day) table; plot() is in fit-plots.R.

# One value per site from 'x' given once, once per site (in the order of the sites, or by name),
# or once per row and constant within each site.
per_site <- function(x, what, code, k, sites, first, call) {
    n <- length(code)
    if (length(x) == 1L)
        return(rep_len(x, k))
    if (length(x) == n && n != k) {
        one <- x[first]
        if (!identical(one[code], x) && !isTRUE(all(one[code] == x)))
            signal_error(sprintf("'%s' must be constant within each site", what), call)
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

fit_sites <- function(day, y, w, site, lat, dayinyear, anchors, dated, na.action, call) {
    f <- if (is.factor(site)) droplevels(site) else factor(site)
    if (anyNA(f))
        signal_error("'site' must not be NA", call)
    sites <- levels(f)
    k <- length(sites)
    code <- as.integer(f)
    rows <- split(seq_along(code), f)
    first <- vapply(rows, `[`, 0L, 1L)
    lat <- per_site(lat, "lat", code, k, sites, first, call)
    if (anyNA(lat <- as_latitude(lat, k, call)))
        signal_error("'lat' must be latitudes between -90 and 90, not NA", call)
    dayinyear <- per_site(dayinyear, "dayinyear", code, k, sites, first, call)
    if (anyNA(dayinyear <- as_year_length(dayinyear, k, call)))
        signal_error("'dayinyear' must be positive whole numbers, not NA", call)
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
    bad <- which(count < 3L | distinct < 3L)
    if (length(bad)) {
        few <- count[bad[1L]] < 3L
        signal_error(sprintf("site '%s': %s", sites[bad[1L]],
                             if (few) "needs at least 3 observations" else few_days),
                     call, if (few) "data" else refusal_kind(few_days))
    }
    starts <- cumsum(count) - count + 1L
    if (is.null(anchors)) {
        if (any(dayinyear > max_default_anchors))
            signal_error(too_many_anchors, call, refusal_kind(too_many_anchors))
        first_day <- fday[o][starts]
        anchors <- lapply(seq_len(k), function(i) default_anchors(first_day[i], dayinyear[i]))
    } else {
        anchors <- rep(list(anchors), k)
    }
    fy <- if (is.null(pos)) y else y[pos]
    top <- double(k)
    top[] <- vapply(split(abs(fy), fcode), max, 0)
    y_scale <- vapply(top, power_scale, 0)
    # All sites in one call of the engine, which shares the sine terms between sites of one
    # hemisphere and cycle length; each site's sums are what it gives for the site alone.
    r <- anchor_rss_sites(fday, fy / y_scale[fcode], fcode, anchors, lat, dayinyear,
                          if (!is.null(w)) { if (is.null(pos)) w else w[pos] })
    K <- lengths(anchors)
    ends <- cumsum(K)
    # The fitted values of all sites at once, each row with its site's parameters.
    best <- fit_levels(r$D[r$best], r$m[r$best], y_scale)
    fitted <- curve_per_row(day, best$maxLN[code], best$minLN[code], r$anchor[r$best][code], lat[code],
                            dayinyear[code], length(day), value_range(lat))
    fits <- vector("list", k)
    names(fits) <- sites
    for (i in seq_len(k)) {
        rw <- rows[[i]]
        b <- r$best[i]
        fits[[i]] <- fit_object(day[rw], y[rw], if (!is.null(w)) w[rw], lat[i], dayinyear[i], anchors[[i]],
                                dated, y_scale[i], r$rss[(ends[i] - K[i] + 1L):ends[i]], b - ends[i] + K[i],
                                r$D[b], r$m[b], count[i], fitted[rw])
    }
    flat <- vapply(fits, function(f) f$coefficients[["maxLN"]] == f$coefficients[["minLN"]] &&
                                     f$rank == 3L, NA)
    if (any(flat))
        signal_warning(sprintf(paste("no seasonal cycle at any candidate anchor, the anchor not identified,",
                                     "at %d site%s: %s"),
                               sum(flat), if (sum(flat) > 1L) "s" else "",
                               paste(sites[flat][seq_len(min(5L, sum(flat)))], collapse = ", ")),
                       call, "identifiability")
    structure(list(fits = fits, sites = sites, site = f, rows = rows, dated = dated,
                   na.action = na.action, call = call),
              class = "seasonalLeafNsites")
}

print.seasonalLeafNsites <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
    no_dots(...)
    cat(sprintf("Seasonal leaf N fits of %d sites, %d observations\n\n", length(x$sites),
                sum(vapply(x$fits, `[[`, 0L, "nobs"))))
    cf <- coef(x)
    print(cf[seq_len(min(10L, nrow(cf))), ], digits = digits, row.names = FALSE)
    if (nrow(cf) > 10L)
        cat(sprintf("... and %d more sites\n", nrow(cf) - 10L))
    invisible(x)
}

# One row per site: the levels, the anchor and the run of its confidence set holding it.
coef.seasonalLeafNsites <- function(object, level = 0.95, ...) {
    no_dots(...)
    check_level(level, user_call(sys.call()))
    cf <- t(vapply(object$fits, function(f) c(f$coefficients, anchor_set(f, level)$interval),
                   double(5L)))
    out <- data.frame(site = object$sites, maxLN = cf[, 1L], minLN = cf[, 2L], daymaxLN = cf[, 3L],
                      anchor.lower = cf[, 4L], anchor.upper = cf[, 5L], row.names = NULL,
                      stringsAsFactors = FALSE)
    if (object$dated)
        out[4:6] <- lapply(out[4:6], function(d) structure(d, class = "Date"))
    out
}

summary.seasonalLeafNsites <- function(object, level = 0.95, ...) {
    no_dots(...)
    check_level(level, user_call(sys.call()))
    rows <- lapply(object$fits, function(f) {
        s <- summary(f, level = level)
        tab <- s$coefficients
        c(n = f$nobs, maxLN = tab[1L, 1L], se.maxLN = tab[1L, 2L], minLN = tab[2L, 1L],
          se.minLN = tab[2L, 2L], daymaxLN = tab[5L, 1L], se.daymaxLN = tab[5L, 2L],
          anchor.lower = anchor_set(f, level)$interval, sigma = s$sigma, F = s$fstatistic[["value"]],
          p = s$fpvalue)
    })
    tab <- as.data.frame(do.call(rbind, rows))
    names(tab)[names(tab) == "anchor.lower2"] <- "anchor.upper"
    names(tab)[names(tab) == "anchor.lower1"] <- "anchor.lower"
    tab <- data.frame(site = object$sites, tab, row.names = NULL, stringsAsFactors = FALSE)
    days <- c("daymaxLN", "anchor.lower", "anchor.upper")
    if (object$dated)
        tab[days] <- lapply(tab[days], function(d) structure(d, class = "Date"))
    structure(list(table = tab, level = level, call = object$call), class = "summary.seasonalLeafNsites")
}

print.summary.seasonalLeafNsites <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
    no_dots(...)
    if (!is.null(x$call))
        cat("\nCall:\n", paste(deparse(x$call), collapse = "\n"), "\n", sep = "")
    cat(sprintf("\nSeasonal leaf N fits of %d sites; anchor sets at %g%%; %s\n\n", nrow(x$table),
                100 * x$level, "F and p of the seasonal curve against a flat one"))
    print(x$table, digits = digits, row.names = FALSE)
    invisible(x)
}

fitted.seasonalLeafNsites <- function(object, ...) {
    no_dots(...)
    site_values(object, lapply(object$fits, `[[`, "fitted.values"))
}

residuals.seasonalLeafNsites <- function(object, type = c("working", "response", "deviance", "pearson"),
                                         ...) {
    no_dots(...)
    type <- match.arg(type)
    site_values(object, lapply(object$fits, residuals, type = type))
}

nobs.seasonalLeafNsites <- function(object, ...) {
    no_dots(...)
    sum(vapply(object$fits, `[[`, 0L, "nobs"))
}

# Per-site values put back in the order of the observations kept, padded for na.exclude.
site_values <- function(object, values) {
    out <- double(length(object$site))
    for (i in seq_along(values))
        out[object$rows[[i]]] <- values[[i]]
    stats::naresid(object$na.action, out)
}

# The fitted curve of each row's site on its day; 'newdata' a data frame with the site and the
# day columns (the formula's names, or "site" and "day").
predict.seasonalLeafNsites <- function(object, newdata, se.fit = FALSE,
                                       interval = c("none", "confidence", "prediction"), level = 0.95, ...) {
    call <- user_call(sys.call())
    no_dots(...)
    interval <- match.arg(interval)
    if (missing(newdata))
        signal_error("'newdata' must be given: a data frame with a site and a day column", call)
    nm <- object$names
    cols <- if (!is.null(nm)) c(nm[["site"]], nm[["day"]]) else c("site", "day")
    if (!is.data.frame(newdata) || !all(cols %in% names(newdata)))
        signal_error(sprintf("'newdata' must be a data frame with columns '%s' and '%s'", cols[1L], cols[2L]),
                     call)
    site <- as.character(newdata[[cols[1L]]])
    at <- match(site, object$sites)
    if (anyNA(at))
        signal_error(sprintf("'newdata' holds a site the fit does not know: '%s'", site[is.na(at)][1L]), call)
    day <- newdata[[cols[2L]]]
    check_dated(day, "newdata", object$dated, "the days of the fit", call)
    n <- length(at)
    wide <- interval != "none"
    fit <- if (wide) matrix(NA_real_, n, 3L, dimnames = list(NULL, c("fit", "lwr", "upr"))) else double(n)
    se <- double(n)
    for (i in unique(at)) {
        r <- which(at == i)
        p <- predict(object$fits[[i]], day[r], se.fit = se.fit, interval = interval, level = level)
        if (se.fit) { se[r] <- p$se.fit; p <- p$fit }
        if (wide) fit[r, ] <- p else fit[r] <- p
    }
    if (se.fit) list(fit = fit, se.fit = se) else fit
}
