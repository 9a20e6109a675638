# The methods of a many-site fit ("seasonalLeafNsites") that give one value, matrix or row per
# site: sigma, deviance, nobs, df.residual, logLik, AIC, BIC, vcov, confint, as.data.frame, and
# `[[` (one site's fit) and `[` (some sites). Sites left without a fit get NA. The summary's
# table is computed over all sites at once (sites_table()), not through summary() of each fit;
# coef(), confint() and as.data.frame() take theirs from it.

# The first n sites that have a fit (where none has, the first n sites: their panels say why).
fitted_sites <- function(x, n = length(x$sites)) {
    s <- x$sites[!is.na(x$nobs)]
    if (!length(s))
        s <- x$sites
    s[seq_len(min(n, length(s)))]
}

sigma.seasonalLeafNsites <- function(object, ...) {
    no_dots(...)
    sites_scalars(object)$sigma
}

deviance.seasonalLeafNsites <- function(object, ...) {
    no_dots(...)
    sites_scalars(object)$deviance
}

nobs.seasonalLeafNsites <- function(object, ...) {
    no_dots(...)
    stats::setNames(object$nobs, object$sites)
}

df.residual.seasonalLeafNsites <- function(object, ...) {
    no_dots(...)
    stats::setNames(object$nobs - object$rank, object$sites)
}

# The log-likelihood of the sites' fits together, as a list of linear models gives it: one
# value, the sum over the sites whose fit has one (not those without a fit, nor the exact or flat
# fits whose logLik() is NA), its df and observations the sums over the same sites; NA where no
# site has one. The values of each site are its attribute "sites", a
# "logLik" per site as sites_logLik() gives it, which AIC() and BIC() take: each site is its
# own model.
logLik.seasonalLeafNsites <- function(object, REML = FALSE, ...) {
    no_dots(...)
    if (!identical(REML, FALSE))
        signal_error("'REML' must be FALSE: the fit is by least squares", user_call(sys.call()))
    each <- sites_logLik(object)
    fitted <- !is.na(drop_class(each))
    structure(if (any(fitted)) sum(drop_class(each)[fitted]) else NA_real_, df = sum(attr(each, "df")[fitted]),
              nobs = sum(attr(each, "nobs")[fitted]), sites = each, class = "logLik")
}

# One log-likelihood per site, each with its site's degrees of freedom and observations; NA for
# the sites without a fit.
sites_logLik <- function(object) {
    v <- sites_scalars(object)
    structure(unname(v$logLik), names = object$sites, df = v$df, nobs = nobs(object),
              class = c("seasonalLeafNlogLik", "logLik"))
}

print.seasonalLeafNlogLik <- function(x, digits = getOption("digits"), ...) {
    no_dots(...)
    cat("'log Lik.' per site:\n")
    print(structure(as.numeric(x), names = names(x)), digits = digits)
    df <- unique(stats::na.omit(attr(x, "df")))
    if (length(df) == 1L)
        cat(sprintf("(df = %d each)\n", df))
    invisible(x)
}

# AIC and BIC per site; other models cannot be compared in one call: each site is its own model.
AIC.seasonalLeafNsites <- function(object, ..., k = 2) {
    # Beside pooled fits of the same sites, the fits alone are one model (the pool "none").
    if (any(vapply(list(...), inherits, NA, "seasonalLeafNpool"))) {
        ll <- lapply(c(list(object), list(...)), logLik)
        df <- vapply(ll, attr, 0, "df")
        args <- as.list(sys.call())[-1L]
        if (!is.null(names(args)))
            args <- args[names(args) != "k"]
        return(data.frame(df = df, AIC = -2 * vapply(ll, as.numeric, 0) + k * df,
                          row.names = vapply(args, deparse1, "")))
    }
    one_site_only(list(...), "AIC()", user_call(sys.call()))
    no_dots(...)
    ll <- sites_logLik(object)
    -2 * drop_class(ll) + k * attr(ll, "df")
}

BIC.seasonalLeafNsites <- function(object, ...) {
    one_site_only(list(...), "BIC()", user_call(sys.call()))
    no_dots(...)
    ll <- sites_logLik(object)
    -2 * drop_class(ll) + log(attr(ll, "nobs")) * attr(ll, "df")
}

# No anova() of many sites: each site is its own model.
anova.seasonalLeafNsites <- function(object, ...) {
    # Beside pooled fits of the same sites, the fits alone are the pool "none".
    if (any(vapply(list(...), inherits, NA, "seasonalLeafNpool")))
        return(anova.seasonalLeafNpool(object, ...))
    one_site_only(list(object), "anova()", user_call(sys.call()))
}

# Fails where 'models' holds a fit of one of 'classes' (by default any fit), as the comparison
# 'what' takes fits of one site, each to be compared with the others.
one_site_only <- function(models, what, call, classes = c("seasonalLeafNfit", "seasonalLeafNsites")) {
    if (any(vapply(models, inherits, NA, classes)))
        signal_error(sprintf("%s compares fits of one site: take a site's fit with fits[[\"site\"]]", what), call)
}

# A named double without the attributes of a log-likelihood.
drop_class <- function(x) structure(as.numeric(x), names = names(x))

# One covariance matrix per site (NA for a site without a fit), a list named by site.
vcov.seasonalLeafNsites <- function(object, ...) {
    no_dots(...)
    nm <- c("maxLN", "minLN", "daymaxLN")
    none <- matrix(NA_real_, 3L, 3L, dimnames = list(nm, nm))
    each_fit(object, function(f) if (is.null(f)) none else vcov(f))
}

# The intervals of every site, each as its fit alone gives them (fit_confint(), profile intervals
# by default), from the screen's bounds and the per-site sums (sites_table()): a data frame of
# site, parameter, lower and upper (the anchor's in anchor.lower and anchor.upper, fit-tables.R),
# with the runs of every site's anchor set as attribute "anchor.set".
confint.seasonalLeafNsites <- function(object, parm, level = 0.95, method = c("profile", "wald"), ...) {
    call <- user_call(sys.call())
    no_dots(...)
    check_level(level, call)
    method <- choose_arg(method, call)
    parm <- if (missing(parm)) c("maxLN", "minLN", "daymaxLN") else confint_parm(parm, call)
    sites_confint(object, parm, level, method)
}

# confint() of many sites on checked arguments; 'tab' the summary's table when it is at hand.
sites_confint <- function(object, parm, level, method, tab = NULL) {
    levels <- setdiff(parm, "daymaxLN")
    # Where the season test leaves a flat curve standing, maxLN's and minLN's intervals take in
    # the midpoint's and the difference's reaches 0, as fit_confint() has them.
    held <- intersect(c("maxLN", "minLN"), levels)
    wanted <- if (length(held)) union(levels, "midpoint") else levels
    if (is.null(tab))
        tab <- sites_table(object, level, profile = if (method == "profile") wanted, se = FALSE,
                           test = length(levels) > 0L)
    k <- length(object$sites)
    each <- length(parm)
    low <- up <- matrix(NA_real_, each, k)
    if ("daymaxLN" %in% parm) {
        low[parm == "daymaxLN", ] <- attr(tab, "anchor.interval")[, 1L]
        up[parm == "daymaxLN", ] <- attr(tab, "anchor.interval")[, 2L]
    }
    if (length(levels)) {
        ci <- if (method == "profile") attr(tab, "profile") else sites_wald(object, wanted, level)
        at <- match(levels, if (method == "profile") attr(tab, "profile")$parm else wanted)
        low[match(levels, parm), ] <- ci$lower[at, , drop = FALSE]
        up[match(levels, parm), ] <- ci$upper[at, , drop = FALSE]
        df <- object$nobs - object$rank
        flat <- which(!is.na(df) & df > 0 & (is.na(tab$p) | tab$p > 1 - level))
        if (length(flat)) {
            mid <- match("midpoint", if (method == "profile") attr(tab, "profile")$parm else wanted)
            for (p in held) {
                low[parm == p, flat] <- pmin(low[parm == p, flat], ci$lower[mid, flat])
                up[parm == p, flat] <- pmax(up[parm == p, flat], ci$upper[mid, flat])
            }
            low[parm == "difference", flat] <- 0
        }
    }
    runs <- attr(tab, "anchor.runs")
    runs <- dated_table(runs, object$dated, days = c("from", "to"))
    out <- data.frame(site = rep(object$sites, each = each), parameter = rep(parm, k),
                      lower = as.vector(low), upper = as.vector(up), stringsAsFactors = FALSE)
    out <- anchor_columns(out, object$dated)
    attr(out, "level") <- level
    attr(out, "anchor.set") <- runs
    out
}

# The Wald intervals of the levels 'levels' of every site (parameter x site matrices 'lower' and
# 'upper'), each from its fit alone's covariance: the fit objects a block at a time, none kept.
sites_wald <- function(object, levels, level) {
    k <- length(object$sites)
    lower <- upper <- matrix(NA_real_, length(levels), k)
    live <- which(!is.na(object$nobs) & object$nobs > object$rank)
    for (b in split(live, (seq_along(live) - 1L) %/% 500L)) {
        fits <- site_fits(object, b)
        for (i in seq_along(b)) {
            f <- fits[[i]]
            tab <- wald_table(f)[levels, , drop = FALSE]
            tq <- stats::qt((1 + level) / 2, f$df.residual)
            lower[, b[i]] <- tab[, 1L] - tq * tab[, 2L]
            upper[, b[i]] <- tab[, 1L] + tq * tab[, 2L]
        }
    }
    list(lower = lower, upper = upper)
}

# The long table of every site's estimates: site, parameter, estimate, std.error (none for the
# anchor, whose uncertainty is its set), lower and upper (from confint(), by 'method'); the
# anchor in columns of its own (fit-tables.R).
as.data.frame.seasonalLeafNsites <- function(x, row.names = NULL, optional = FALSE, level = 0.95,
                                            method = c("profile", "wald"), ...) {
    call <- user_call(sys.call())
    no_dots(...)
    check_level(level, call)
    method <- choose_arg(method, call)
    nm <- c("maxLN", "minLN", "daymaxLN")
    tab <- sites_table(x, level, profile = if (method == "profile") c("maxLN", "minLN", "midpoint"))
    ci <- sites_confint(x, nm, level, method, tab)
    est <- as.vector(rbind(tab$maxLN, tab$minLN, as.double(tab$daymaxLN)))
    se <- as.vector(rbind(tab$se.maxLN, tab$se.minLN, NA_real_))
    at <- match(paste(rep(x$sites, each = 3L), nm), paste(ci$site, ci$parameter))
    lower <- ifelse(ci$parameter == "daymaxLN", as.double(ci$anchor.lower), ci$lower)[at]
    upper <- ifelse(ci$parameter == "daymaxLN", as.double(ci$anchor.upper), ci$upper)[at]
    out <- data.frame(site = rep(x$sites, each = 3L), parameter = rep(nm, length(x$sites)), estimate = est,
                      std.error = se, lower = lower, upper = upper, stringsAsFactors = FALSE)
    w <- sites_windows(x)
    out <- anchor_columns(out, x$dated, doy = rep(anchor_doy(as.double(tab$daymaxLN), w$first, w$year), each = 3L))
    if (!is.null(row.names))
        row.names(out) <- row.names
    out
}

# The earliest candidate and the cycle's length of each site, as fit_windows() gives them of its
# fit alone (NA for a site without a fit): the shared window's first day, or the site's first
# counted day.
sites_windows <- function(object) {
    k <- length(object$sites)
    year <- as.double(object$dayinyear)
    first <- rep(NA_real_, k)
    ok <- which(!is.na(object$nobs))
    if (!is.null(object$anchors)) {
        first[ok] <- as.double(min(object$anchors))
    } else if (length(ok)) {
        rw <- object$rows[ok]
        g <- rep.int(seq_along(ok), lengths(rw))
        rows <- unlist(rw, use.names = FALSE)
        cnt <- if (is.null(object$weights)) TRUE else object$weights[rows] > 0
        first[ok] <- group_range(as.double(unclass(object$day))[rows][cnt], g[cnt], length(ok))[1L, ]
    }
    list(first = first, year = year)
}

# A data frame whose columns 'days' print as Dates for a fit on Dates; the values stay day numbers.
dated_table <- function(tab, dated, days) {
    if (!dated)
        return(tab)
    structure(tab, days = days, class = c("seasonalLeafNtable", "data.frame"))
}

print.seasonalLeafNtable <- function(x, ..., digits = NULL) {
    shown <- as.data.frame(structure(x, class = "data.frame", days = NULL, level = NULL, anchor.set = NULL))
    days <- attr(x, "days")
    shown[days] <- lapply(shown[days], function(d) format(structure(as.double(d), class = "Date")))
    print(shown, ..., digits = digits, right = TRUE)
    invisible(x)
}

# The call of the fit, for update(): getCall()'s default reads it through `[[`, which here
# chooses sites.
getCall.seasonalLeafNsites <- function(x, ...) {
    no_dots(...)
    x$call
}

# One site's fit (by name or number), as fitting the site alone gives it.
`[[.seasonalLeafNsites` <- function(x, i, ...) {
    call <- user_call(sys.call())
    no_dots(...)
    at <- site_index(x, i, call)
    if (length(at) != 1L)
        signal_error("'i' must name or number one site", call)
    fit <- site_fits(x, at)[[1L]]
    if (is.null(fit))
        signal_error(sprintf("site '%s' has no fit: %s", x$sites[at], x$failed[[at]]), call, "data")
    # As the fit of the site alone: no rows of its own were dropped, the many-site call.
    fit$na.action <- NULL
    fit$call <- x$call
    if (!is.null(x$names))
        fit$names <- x$names[c("leafN", "day")]
    fit
}

# A many-site fit of the chosen sites (by name, number or a logical per site), in that order.
`[.seasonalLeafNsites` <- function(x, i, ...) {
    call <- user_call(sys.call())
    no_dots(...)
    if (missing(i))
        return(x)
    at <- site_index(x, i, call)
    if (anyDuplicated(at))
        signal_error("'i' must choose each site at most once", call)
    sites <- x$sites[at]
    keep <- which(x$site %in% sites)
    site <- factor(as.character(x$site[keep]), levels = sites)
    x$coefficients <- x$coefficients[at, , drop = FALSE]
    for (field in c("lat", "dayinyear", "nobs", "rank", "rss.scaled"))
        x[[field]] <- .subset2(x, field)[at]
    x$fitted.values <- x$fitted.values[keep]
    x$failed <- x$failed[at]
    x$sites <- sites
    x$site <- site
    x$day <- x$day[keep]
    x$leafN <- x$leafN[keep]
    if (!is.null(x$weights))
        x$weights <- x$weights[keep]
    x$rows <- split(seq_along(site), site)
    x$na.action <- x$excluded <- NULL  # the rows dropped are no longer those of these sites alone
    x
}

# The positions among the sites of 'i': names, whole numbers or a logical per site.
site_index <- function(x, i, call) {
    k <- length(x$sites)
    at <- if (is.character(i)) match(i, x$sites)
          else if (is.logical(i) && length(i) == k) which(i)
          else if (is.numeric(i) && all(i == round(i), na.rm = TRUE) && all(i >= 1 & i <= k, na.rm = TRUE)) as.integer(i)
    if (is.null(at) || anyNA(at) || anyNA(i))
        signal_error(sprintf("'i' must name sites of the fit or number them (1 to %d)%s", k,
                             if (is.character(i) && anyNA(at) && !anyNA(i))
                                 sprintf(": no site '%s'", i[is.na(at)][1L]) else ""), call)
    at
}

# The per-site sums of the sites 'ok' (those with a fit), each as the site's fit alone forms it
# (new_fit()) but over all sites at once: list(n, rank, df, g (each row's site among 'ok'), day,
# wr (the prior weights, NULL for none), cnt (rows of positive weight), scale, wscale, y (the
# scaled values), w (the weights over each site's divisor), dev (deviance.scaled), flat
# (flat.scaled), lw (the sum of the log of the positive weights)).
site_sums <- function(object, ok) {
    G <- length(ok)
    n <- as.double(object$nobs[ok])
    rank <- as.double(object$rank[ok])
    len <- lengths(object$rows[ok])
    g <- rep.int(seq_len(G), len)
    rows <- unlist(object$rows[ok], use.names = FALSE)
    yr <- object$leafN[rows]
    wr <- if (!is.null(object$weights)) object$weights[rows]
    cnt <- if (is.null(wr)) rep(TRUE, length(rows)) else wr > 0
    scale <- vapply(group_range(abs(yr[cnt]), g[cnt], G)[2L, ], power_scale, 0)
    wscale <- if (is.null(wr)) rep(1, G) else unname(vapply(split(wr, g), weight_scale, 0))
    y <- yr / scale[g]
    # The weights over each site's divisor, as its sums took them (deviance.scaled too).
    w <- if (is.null(wr)) rep(1, length(rows)) else wr / wscale[g]
    r <- (yr - object$fitted.values[rows]) / scale[g]
    dev <- run_sums(if (is.null(wr)) r * r else w * r * r, len)
    # The flat curve's sum, each site's counted rows in their own order.
    nc <- tabulate(g[cnt], G)
    yp <- y[cnt]
    wf <- w[cnt]
    flat <- run_sums(wf * (yp - rep.int(run_sums(wf * yp, nc) / run_sums(wf, nc), nc))^2, nc)
    lw <- if (is.null(wr)) double(G) else run_sums(log(wr[cnt]), nc)
    list(n = n, rank = rank, df = n - rank, g = g, day = as.double(unclass(object$day))[rows], wr = wr, cnt = cnt,
         scale = scale, wscale = wscale, y = y, w = w, dev = dev, flat = flat, lw = lw)
}

# The values of every site that its fit alone gives from its sums (deviance(), sigma(), logLik()
# and its df, glance()'s R^2 and adjusted R^2), NA for the sites without a fit; no fit object built.
sites_scalars <- function(object) {
    k <- length(object$sites)
    ok <- which(!is.na(object$nobs))
    ss <- site_sums(object, ok)
    site_col <- function(v, na = NA_real_) { out <- rep(na, k); out[ok] <- v; names(out) <- object$sites; out }
    n <- ss$n
    df <- ss$df
    dev <- ss$dev
    anchor <- object$coefficients[ok, 3L]
    ll <- ifelse(!(dev > 0) | is.na(anchor), NA_real_,
                 0.5 * (ss$lw - n * (log(2 * pi) + 1 - log(n) + log(dev) + 2 * log(ss$scale) + log(ss$wscale))))
    r2 <- ifelse(ss$flat > 0, 1 - dev / ss$flat, NA_real_)
    list(deviance = site_col(dev * ss$scale^2 * ss$wscale),
         sigma = site_col(ifelse(df > 0, sqrt(dev / df) * ss$scale * sqrt(ss$wscale), NaN)),
         logLik = site_col(ll), df = site_col(as.integer(object$rank[ok]) + 1L, NA_integer_),
         r.squared = site_col(r2), adj.r.squared = site_col(ifelse(ss$flat > 0 & df > 0, 1 - (1 - r2) * (n - 1) / df,
                                                                   NA_real_)))
}

# The summary's table of every site at once: the levels with their standard errors, the anchor
# with the run of its confidence set that holds it (NA where the set is the whole cycle, or where
# no residual degrees of freedom remain), the residual standard error and the F test of the
# seasonal curve against a flat one; NA rows for the sites without a fit. Each value is what
# the fit of the site alone gives, up to rounding.
#
# Beside the table, as attributes: "anchor.interval", each site's run holding its anchor before
# the whole cycle is set NA (a k x 2 matrix, as coef() gives it), "anchor.runs" (site, from, to:
# every run of each site's set, as its fit alone's anchor_set() gives them) and, for the levels
# named in 'profile', "profile": list(lower, upper) of their profile intervals (a parameter x site
# matrix each, bit for bit level_sets()'s of the fits alone). With 'se' FALSE the standard errors
# are NA, with 'test' FALSE the season test of a given anchor too: no fit object is built for them.
sites_table <- function(object, level, profile = NULL, se = TRUE, test = TRUE) {
    k <- length(object$sites)
    ok <- which(!is.na(object$nobs))
    if (!length(ok)) {  # some sites chosen, none with a fit: every value NA
        none <- rep(NA_real_, k)
        tab <- dated_anchors(data.frame(site = object$sites, n = rep(NA_integer_, k), maxLN = none, se.maxLN = none,
                                        minLN = none, se.minLN = none, daymaxLN = none, anchor.lower = none,
                                        anchor.upper = none, sigma = none, F = none, p = none,
                                        stringsAsFactors = FALSE), object$dated)
        nothing <- matrix(NA_real_, length(profile), k)
        return(structure(tab, anchor.interval = cbind(none, none),
                         anchor.runs = data.frame(site = character(), from = double(), to = double()),
                         profile = list(parm = profile, lower = nothing, upper = nothing)))
    }
    # Each value as the site's fit alone forms it (new_fit()), over all sites at once; the fit
    # objects only of the few sites that need one.
    ss <- site_sums(object, ok)
    G <- length(ok)
    cf <- t(object$coefficients[ok, , drop = FALSE])
    n <- ss$n
    rank <- ss$rank
    df <- ss$df
    lat <- object$lat[ok]
    year <- as.double(object$dayinyear[ok])
    g <- ss$g
    day <- ss$day
    wr <- ss$wr
    cnt <- ss$cnt
    scale <- ss$scale
    wscale <- ss$wscale
    y <- ss$y
    w <- ss$w
    dev <- ss$dev
    flat <- ss$flat
    s2 <- dev / df
    # The season test of each site (season_test()): the F against the flat curve with the anchor
    # searched, the one-sided t with one given anchor. Without residual degrees of freedom there
    # is no test.
    ddf <- (n - 1) - df
    F <- ifelse(df > 0, (flat - dev) / ddf / s2, NA_real_)
    F[df > 0 & flat == dev] <- 0  # also where both are 0
    p <- rep(NA_real_, length(F))
    p[df > 0] <- stats::pf(abs(F[df > 0]), abs(ddf[df > 0]), df[df > 0], lower.tail = FALSE)
    # The anchor's sets (anchor_set_sites()): the sites whose bounds cannot decide take their fit
    # alone's; a given anchor is its own set, and without residual degrees of freedom there is none.
    est <- cf[3L, ]
    none <- df <= 0
    free <- !(rank == 2 | none)
    best <- object$rss.scaled[ok]
    quiet <- free & !(stats::pf(season_F(flat, dev, s2), 2, pmax(df, 1), lower.tail = FALSE) <= 1 - level)
    limit <- ifelse(quiet, Inf, best + stats::qf(level, 1, pmax(df, 1)) * (best / df))
    limit[!free] <- NA
    alone <- logical(G)
    runs <- list(fit = integer(), from = double(), to = double())
    fw <- if (!is.null(wr)) wr[cnt] / wscale[g[cnt]]
    fday <- as.integer(day[cnt])
    cand <- if (any(free) || length(profile))
        site_candidates(object$anchors, as.integer(group_range(fday, g[cnt], G)[1L, ]), object$dayinyear[ok])
    if (any(free)) {
        runs <- anchor_set_sites(fday, y[cnt], g[cnt], G, cand$start, cand$offsets, cand$group, lat,
                                 object$dayinyear[ok], fw, limit, est, year)
        alone <- runs$alone
    }
    # The levels' profile intervals: every candidate within the profile's threshold, in full.
    prof <- NULL
    if (length(profile)) {
        plimit <- ifelse(df > 0, best + stats::qf(level, 1, pmax(df, 1)) * (best / df), NA_real_)
        r <- profile_sites(fday, y[cnt], g[cnt], G, cand$start, cand$offsets, cand$group, lat,
                           object$dayinyear[ok], fw, plimit, unname(profile_parms[profile]))
        lower <- upper <- matrix(NA_real_, length(profile), k)
        lower[, ok] <- r$lower * rep(scale, each = length(profile))
        upper[, ok] <- r$upper * rep(scale, each = length(profile))
        prof <- list(parm = profile, lower = lower, upper = upper)
    }
    # The levels' standard errors from the cross products of the gradient (fit_gradient()).
    if (se) {
    pos <- w > 0
    gp <- g[pos]
    north <- lat_north(lat)[gp]
    s <- sine_terms(as.integer(day[pos]), as.integer(cf[3L, gp]), year[gp], north)
    ds <- -sine_slope(day[pos] - cf[3L, gp], year[gp], north)
    j <- level_gradient(s)
    j1 <- j$maxLN
    j2 <- j$minLN
    j3 <- ((cf[1L, ] - cf[2L, ]) / scale)[gp] * ds
    wp <- w[pos]
    M <- rowsum(cbind(wp * j1 * j1, wp * j1 * j2, wp * j1 * j3, wp * j2 * j2, wp * j2 * j3, wp * j3 * j3),
                gp, reorder = FALSE)
    three <- rank == 3
    c11 <- ifelse(three, M[, 4L] * M[, 6L] - M[, 5L]^2, M[, 4L])
    c22 <- ifelse(three, M[, 1L] * M[, 6L] - M[, 3L]^2, M[, 1L])
    det <- ifelse(three, M[, 1L] * c11 + M[, 2L] * (M[, 3L] * M[, 5L] - M[, 2L] * M[, 6L]) +
                         M[, 3L] * (M[, 2L] * M[, 5L] - M[, 3L] * M[, 4L]),
                  M[, 1L] * M[, 4L] - M[, 2L]^2)
    size <- ifelse(three, M[, 1L] * M[, 4L] * M[, 6L], M[, 1L] * M[, 4L])
    # Without residual degrees of freedom there is no covariance (NA, as fit_vcov_scaled() has it).
    weak <- df > 0 & (!is.finite(det) | !(det > 1e-12 * size))
    } else {
        weak <- logical(G)
        c11 <- c22 <- det <- rep(NA_real_, G)
    }
    # The fit objects of the sites that need theirs: a given anchor's t test, near-singular cross
    # products, anchor sets the bounds leave open.
    tested <- test & rank == 2 & df > 0
    need <- which(tested | weak | alone)
    fits <- site_fits(object, ok[need])
    at <- function(i) fits[[match(i, need)]]
    if (!test)
        F[rank == 2] <- p[rank == 2] <- NA
    for (i in which(tested)) {
        st <- season_test(at(i))
        F[i] <- st$statistic
        p[i] <- st$p.value
    }
    root <- function(v) sqrt(ifelse(v >= 0, v, NA_real_))  # a negative one is weak, decided below
    se1 <- root(s2 * c11 / det) * scale
    se2 <- root(s2 * c22 / det) * scale
    se1[df <= 0] <- se2[df <= 0] <- NA
    # Where the cross products are near singular, the fit's own covariance decides (it may be NA).
    for (i in which(weak)) {
        se <- sqrt(diag(fit_vcov_scaled(at(i)))) * scale[i]
        se1[i] <- se[1L]
        se2[i] <- se[2L]
    }
    fixed <- which(!free)
    keep <- !alone[runs$fit]  # the sites left open take their fit alone's runs below
    run_fit <- c(fixed, runs$fit[keep])
    from <- c(ifelse(none, NA_real_, est)[fixed], runs$from[keep])
    to <- c(ifelse(none, NA_real_, est)[fixed], runs$to[keep])
    if (any(alone)) {
        sa <- which(alone)
        rs <- anchor_sets(lapply(sa, at), level)$runs
        run_fit <- c(run_fit, sa[rs$fit])
        from <- c(from, rs$from)
        to <- c(to, rs$to)
    }
    sets <- set_intervals(run_fit, from, to, est, none)
    set <- sets$interval
    site_col <- function(v) { out <- rep(NA_real_, k); out[ok] <- v; out }
    interval <- cbind(site_col(set[, 1L]), site_col(set[, 2L]))
    whole <- !is.na(set[, 1L]) & set[, 2L] - set[, 1L] + 1 >= year & rank == 3
    set[whole, ] <- NA
    tab <- data.frame(site = object$sites, n = site_col(n), maxLN = site_col(cf[1L, ]), se.maxLN = site_col(se1),
                      minLN = site_col(cf[2L, ]), se.minLN = site_col(se2), daymaxLN = site_col(cf[3L, ]),
                      anchor.lower = site_col(set[, 1L]), anchor.upper = site_col(set[, 2L]),
                      sigma = site_col(ifelse(df > 0, sqrt(s2) * scale * sqrt(wscale), NaN)), F = site_col(F),
                      p = site_col(p), row.names = NULL, stringsAsFactors = FALSE)
    tab$n <- as.integer(tab$n)
    structure(dated_anchors(tab, object$dated), anchor.interval = interval,
              anchor.runs = data.frame(site = object$sites[ok][sets$runs$fit], from = sets$runs$from,
                                       to = sets$runs$to, stringsAsFactors = FALSE),
              profile = prof)
}

# The profile interval of the level whose coefficient of D is c1 (profile_parms) for the sites
# 'sites', from the sums of their candidates within their thresholds 'limit' (a value per site,
# NA where it has none; profile_sites()): the lower end of profile_runs()'s first run and the upper
# end of its last, as each site's fit alone gives them (on the scaled values); NA where the set
# is empty or the site has no threshold. list(sites, lower, upper).
sites_profile <- function(cs, limit, c1, sites) {
    g <- cs$site
    pc <- profile_pieces(cs$sys, cs$sss, cs$sbar, cs$syy[g], cs$ybar[g], cs$W[g], limit[g], c1)
    fl <- sites[!is.na(limit[sites]) & cs$syy[sites] <= limit[sites]]
    f <- profile_flat(cs$syy[fl], cs$ybar[fl], cs$W[fl], limit[fl], c1)
    at <- match(c(g[pc$at], fl), sites)
    lo <- c(pc$lo, f$lo)
    hi <- c(pc$hi, f$hi)
    # The first run's lower end is the least, the last run's upper end the largest (merge_runs()).
    lower <- upper <- rep(NA_real_, length(sites))
    o <- order(at, lo, method = "radix")
    first <- !duplicated(at[o])
    lower[at[o][first]] <- lo[o][first]
    o <- order(at, hi, decreasing = c(FALSE, TRUE), method = "radix")
    first <- !duplicated(at[o])
    upper[at[o][first]] <- hi[o][first]
    list(sites = sites, lower = lower, upper = upper)
}

# The anchor columns of a table of sites as Dates, for a fit on Dates.
dated_anchors <- function(tab, dated) {
    days <- intersect(c("daymaxLN", "anchor.lower", "anchor.upper"), names(tab))
    if (dated)
        tab[days] <- lapply(tab[days], function(d) structure(as.double(d), class = "Date"))
    tab
}


# One row per site: the levels, the anchor and the run of its confidence set holding it.
# (From the screen's bounds and the per-site sums, as the summary's table: no fit object but
# those whose anchor set the bounds leave open.)
coef.seasonalLeafNsites <- function(object, level = 0.95, ...) {
    no_dots(...)
    check_level(level, user_call(sys.call()))
    tab <- sites_table(object, level, se = FALSE, test = FALSE)
    set <- attr(tab, "anchor.interval")
    out <- data.frame(site = object$sites, maxLN = tab$maxLN, minLN = tab$minLN, daymaxLN = as.double(tab$daymaxLN),
                      anchor.lower = set[, 1L], anchor.upper = set[, 2L], row.names = NULL,
                      stringsAsFactors = FALSE)
    dated_anchors(out, object$dated)
}

print.seasonalLeafNsites <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
    no_dots(...)
    k <- length(x$sites)
    cat(sprintf("Seasonal leaf N fits of %d sites, %d observations\n\n", k, sum(nobs(x), na.rm = TRUE)))
    print(coef(x[seq_len(min(10L, k))]), digits = digits, row.names = FALSE)
    if (k > 10L)
        cat(sprintf("... and %d more sites\n", k - 10L))
    unfitted_note(x$failed)
    invisible(x)
}

# The sites without a fit and why, as a line under a table.
unfitted_note <- function(failed) {
    failed <- failed[!is.na(failed)]
    if (length(failed))
        cat(strwrap(sprintf("%d site%s without a fit: %s", length(failed), if (length(failed) > 1L) "s" else "",
                            unfitted_list(failed)), exdent = 2L), sep = "\n")
}

# "a, c (fewer than 3 observations); d (fewer than 3 distinct days)": the sites by reason.
unfitted_list <- function(failed) {
    by <- split(names(failed), factor(failed, unique(failed)))
    paste(sprintf("%s (%s)", vapply(by, paste, "", collapse = ", "), names(by)), collapse = "; ")
}

summary.seasonalLeafNsites <- function(object, level = 0.95, ...) {
    no_dots(...)
    check_level(level, user_call(sys.call()))
    structure(list(table = sites_table(object, level), level = level, call = object$call,
                   dated = object$dated, failed = object$failed),
              class = "summary.seasonalLeafNsites")
}

# One line per site: the levels with their standard errors, the anchor with the run of its
# confidence set that holds it, as days from the anchor, sigma and the F test's p-value. Columns
# that do not fit the console's width (long site names) go from the right; all are in $table.
print.summary.seasonalLeafNsites <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
    no_dots(...)
    if (!is.null(x$call))
        cat("\nCall:\n", paste(deparse(x$call), collapse = "\n"), "\n", sep = "")
    tab <- x$table
    k <- nrow(tab)
    width <- getOption("width")
    cat("\n", paste(strwrap(sprintf(paste(
        "Seasonal leaf N fits of %d sites: the levels with their standard errors (se), the anchor",
        "with the run of its %g%% confidence set that holds it (set, in days from the anchor),",
        "the residual standard error (sigma) and the p-value of the seasonal curve against a flat",
        "one (p)"), k, 100 * x$level), width = min(width, 80L) - 1L), collapse = "\n"), "\n\n", sep = "")
    num <- function(v, d = digits) ifelse(is.na(v), "NA", format(v, digits = d))
    fitted <- !is.na(tab$n)
    a <- as.double(tab$daymaxLN)
    lo <- as.double(tab$anchor.lower) - a
    up <- as.double(tab$anchor.upper) - a
    offset <- function(v) ifelse(v > 0, sprintf("+%.0f", v), sprintf("%.0f", v))
    # No set without residual degrees of freedom (sigma NA); NA bounds otherwise: the whole cycle.
    set <- ifelse(is.na(lo), ifelse(fitted & !is.na(tab$sigma), "whole cycle", "NA"),
                  paste0(offset(lo), "..", offset(up)))
    cols <- list(site = tab$site, n = ifelse(fitted, format(tab$n), "NA"), maxLN = num(tab$maxLN),
                 se = num(tab$se.maxLN, 2L), minLN = num(tab$minLN), se = num(tab$se.minLN, 2L),
                 daymaxLN = ifelse(is.na(tab$daymaxLN), "NA", format(tab$daymaxLN)), set = set,
                 sigma = num(tab$sigma, 2L),
                 p = ifelse(is.na(tab$p), "NA", format.pval(tab$p, digits = max(1L, digits - 2L))))
    w <- vapply(seq_along(cols), function(i) max(nchar(names(cols)[i]), nchar(cols[[i]])), 0L)
    shown <- length(cols)
    while (shown > 8L && sum(w[seq_len(shown)] + 1L) - 1L > width)
        shown <- shown - 1L
    cells <- lapply(seq_len(shown), function(i)
        formatC(c(names(cols)[i], cols[[i]]), width = if (i == 1L) -w[i] else w[i]))
    cat(do.call(paste, cells), sep = "\n")
    if (shown < length(cols))
        cat(sprintf("(not shown for the width: %s; see summary(...)$table)\n",
                    paste(names(cols)[-seq_len(shown)], collapse = ", ")))
    unfitted_note(x$failed)
    invisible(x)
}
