# fitSeasonalLeafN(): the parameters of the seasonal curve from observed leaf nitrogen, by
# (weighted) least squares, closed-form for each anchor, over whole anchor days, for one site or
# for many; the object it returns and its basic methods. Inference is in fit-inference.R, plots in
# fit-plots.R, many sites in fit-sites.R, and the residual sums of the candidates in fit-engine.R.
# Errors and warnings carry the call the fit records (as lm() does), under the name fitSeasonalLeafN.
#
# For a fixed anchor the curve is linear in the midpoint m = (maxLN + minLN) / 2 and the difference
# D = maxLN - minLN: leafN = m + D * s(day - anchor), where s is the sine term. Each candidate anchor
# therefore has a closed-form best (m, D) and residual sum of squares; the fit is the best candidate.

# The default candidates are one per day of a cycle; past this many the anchors must be given.
max_default_anchors <- 100000L

fitSeasonalLeafN <- function(day, ...) {
    # A formula given by name leaves 'day' missing: the formula picks the method. Only that
    # argument is evaluated here, so that the others keep their meaning in 'data'.
    if (missing(day) && !is.na(i <- match("formula", names(match.call(expand.dots = FALSE)$...))))
        UseMethod("fitSeasonalLeafN", ...elt(i))
    UseMethod("fitSeasonalLeafN")
}

fitSeasonalLeafN.default <- function(day, leafN, lat, dayinyear = 365L, anchors = NULL, weights = NULL,
                                     site = NULL, na.action, robust = FALSE, pool = "none", ...) {
    call <- match.call()
    call[[1L]] <- as.name("fitSeasonalLeafN")
    no_dots(..., call = call)
    if (!missing(leafN) && inherits(leafN, "formula"))
        signal_error(paste("the formula comes first, then the data:",
                           "fitSeasonalLeafN(leafN ~ day, data, lat = ...)"), call)
    if (missing(leafN))
        signal_error("'leafN' is missing: give the observed leaf nitrogen after 'day'", call)
    if (missing(lat))
        signal_error(lat_missing, call)
    if (is_sf(lat))
        lat <- sf_latitudes(lat, call)
    fit_observations(day, leafN, lat, dayinyear, anchors, weights, site,
                     if (missing(na.action)) NULL else na.action, call, framed = FALSE, robust = robust, pool = pool)
}

fitSeasonalLeafN.formula <- function(formula, data, lat, dayinyear = 365L, anchors = NULL, weights,
                                     subset, na.action, robust = FALSE, pool = "none", ...) {
    call <- match.call()
    call[[1L]] <- as.name("fitSeasonalLeafN")
    no_dots(..., call = call)
    parts <- formula_parts(formula, call)
    env <- environment(formula)
    if (missing(data))
        data <- env
    else if (!is.list(data) && !is.environment(data))
        signal_error("'data' must be a data frame or list", call)
    # An sf table of observations gives each row's latitude from its point.
    if (missing(lat) && !inherits(data, "sf"))
        signal_error(lat_missing, call)
    mf <- match.call(expand.dots = FALSE)
    mf <- mf[c(1L, match(c("data", "subset", "weights", "na.action"), names(mf), 0L))]
    rhs <- if (is.null(parts$site)) parts$day else as.call(list(as.name("+"), parts$day, parts$site))
    mf$formula <- stats::as.formula(as.call(list(as.name("~"), parts$leafN, rhs)), env)
    mf$drop.unused.levels <- TRUE
    # A latitude or cycle length given per row goes through subset and na.action with the rows.
    rows <- NROW(eval(parts$leafN, data, env))
    lat <- if (missing(lat)) sf_latitudes(data, call, "data") else eval(substitute(lat), data, parent.frame())
    if (is_sf(lat))
        lat <- sf_latitudes(lat, call)
    if (is.character(lat))
        signal_error(paste("'lat' must be numbers, or a column of 'data' given unquoted",
                           "(lat = lat, not lat = \"lat\")"), call)
    if (!missing(weights) && is.character(eval(substitute(weights), data, parent.frame())))
        signal_error(paste("'weights' must be numbers, or a column of 'data' given unquoted",
                           "(weights = w, not weights = \"w\")"), call)
    dayinyear <- eval(substitute(dayinyear), data, parent.frame())
    if (rows > 1L && length(lat) == rows)
        mf$lat <- lat  # model.frame() keeps it as column "(lat)"
    if (rows > 1L && length(dayinyear) == rows)
        mf$dayinyear <- dayinyear
    mf[[1L]] <- quote(stats::model.frame)
    # The sites as they are before the NA action: a site whose rows all go keeps its (NA) row.
    sites <- NULL
    if (!is.null(parts$site)) {
        sf <- mf[c(1L, match(c("data", "subset"), names(mf), 0L))]
        sf$formula <- stats::as.formula(call("~", parts$site), env)
        sf$na.action <- quote(stats::na.pass)
        sf$drop.unused.levels <- TRUE
        sites <- site_levels(eval(sf, parent.frame())[[1L]])
    }
    frame_call <- mf
    mf <- eval(mf, parent.frame())
    if (!is.null(mf$`(lat)`)) lat <- mf$`(lat)`
    if (!is.null(mf$`(dayinyear)`)) dayinyear <- mf$`(dayinyear)`
    fit <- fit_observations(mf[[2L]], mf[[1L]], lat, dayinyear, anchors, stats::model.weights(mf),
                            if (!is.null(parts$site)) mf[[3L]], stats::na.action(mf), call,
                            framed = TRUE, sites = sites, robust = robust, pool = pool)
    fit$terms <- attr(mf, "terms")
    if (inherits(fit$na.action, "exclude")) {
        # The rows na.exclude dropped, as they are in the data, for augment(): the frame again
        # without the NA action, only then.
        frame_call$na.action <- quote(stats::na.pass)
        all <- eval(frame_call, parent.frame())
        fit$excluded <- excluded_rows(all[[2L]], all[[1L]], stats::model.weights(all),
                                      if (!is.null(parts$site)) all[[3L]], fit$na.action, fit$dated, call)
    }
    if (!is.null(parts$site))
        fit$formula <- formula  # for formula() and update(): the terms read leafN ~ day + site
    fit$names <- vapply(parts, deparse1, "")
    fit
}

# The left side, the day and the site of leafN ~ day or leafN ~ day | site, as expressions.
formula_parts <- function(formula, call) {
    if (!inherits(formula, "formula") || length(formula) != 3L)
        signal_error(formula_message, call)
    rhs <- formula[[3L]]
    # update() of leafN ~ day | site gives leafN ~ (day | site).
    while (is.call(rhs) && identical(rhs[[1L]], as.name("(")) && length(rhs) == 2L)
        rhs <- rhs[[2L]]
    site <- NULL
    if (is.call(rhs) && identical(rhs[[1L]], as.name("|"))) {
        site <- rhs[[3L]]
        rhs <- rhs[[2L]]
    }
    if (!is.name(rhs) && !is.call(rhs) || is.call(rhs) && as.character(rhs[[1L]])[1L] %in% c("+", "*", "|", ":", "-"))
        signal_error(formula_message, call)
    list(leafN = formula[[2L]], day = rhs, site = site)
}

formula_message <- "'formula' must be of the form leafN ~ day or leafN ~ day | site"

lat_missing <- "'lat' is missing: give the site's latitude, a number or a column of 'data'"

# Checks and converts the observations, applies the NA action (unless a model frame did), and
# fits one site or each of many.
fit_observations <- function(day, leafN, lat, dayinyear, anchors, weights, site, na.action, call,
                             framed, sites = NULL, robust = FALSE, pool = "none") {
    fail <- function(msg, kind = "argument") signal_error(msg, call, kind)
    dated <- inherits(day, "Date")
    if (!is.null(anchors))
        check_dated(anchors, "anchors", dated, "'day'", call)
    day <- as_days(day, "day", call)
    n <- length(day)
    refuse_integer64(leafN, "leafN", call)
    refuse_integer64(weights, "weights", call)
    if (!is.numeric(leafN) || length(leafN) != n)
        fail("'leafN' must be numeric and as long as 'day'")
    if (any(is.infinite(leafN)))
        fail("'leafN' must be finite or NA")
    if (!is.null(weights) && (!is.numeric(weights) || length(weights) != n ||
                              any(weights < 0 | is.infinite(weights), na.rm = TRUE)))
        fail("'weights' must be non-negative finite numbers, one per observation")
    robust <- robust_estimator(robust, call)
    if (!is.character(pool) || length(pool) != 1L || !pool %in% pool_kinds)
        fail(choices_message("pool", pool_kinds))
    if (pool != "none" && is.null(site))
        fail("'pool' other than \"none\" needs sites: leafN ~ day | site, or 'site'")
    if (pool != "none" && nzchar(robust))
        fail("'robust' must be FALSE for a pooled fit: robust = TRUE fits one site")
    if (!is.null(site) && (length(site) != n || !is.atomic(site)))
        fail("'site' must be a vector with one value per observation")
    if (!is.null(anchors)) {
        anchors <- as_days(anchors, "anchors", call)
        if (!length(anchors) || anyNA(anchors))
            fail("'anchors' must hold at least one day and no NA")
    }
    perrow <- !is.null(site) && n > 1L
    if (!is.null(site) && is.null(sites)) {
        # The sites before the NA action: a factor keeps them through it.
        site <- site_factor(site)
        sites <- levels(site)
    }
    if (!framed) {
        rows <- list(day = day, leafN = leafN, weights = weights, site = site,
                     lat = if (n > 1L && length(lat) == n) lat,  # one site's too: an NA row is incomplete
                     dayinyear = if (perrow && length(dayinyear) == n) dayinyear)
        kept <- drop_incomplete(rows[!vapply(rows, is.null, NA)], na.action)
        na.action <- attr(kept, "na.action")
        excluded <- excluded_rows(rows$day, leafN, weights, site, na.action, dated, call)
        if (!is.null(na.action)) {
            day <- kept$day; leafN <- kept$leafN; weights <- kept$weights; site <- kept$site
            if (!is.null(kept$lat)) lat <- kept$lat
            if (!is.null(kept$dayinyear)) dayinyear <- kept$dayinyear
        }
    }
    # What the NA action left in (na.pass leaves everything) cannot be fitted.
    for (what in c("day", "leafN", "weights"))
        if (anyNA(get(what)))
            fail(sprintf("'%s' must hold no NA after 'na.action'", what), "data")
    y <- as.double(leafN)
    if (!is.null(weights))
        weights <- as.double(weights)
    if (!is.null(site)) {
        if (nzchar(robust))
            fail("'robust' must be FALSE for many sites: fit each site on its own")
        fit <- fit_sites(day, y, weights, site, lat, dayinyear, anchors, dated, na.action, call, sites, pool)
        fit$excluded <- if (!framed) excluded
        return(fit)
    }
    if (length(day) > 1L && length(lat) == length(day) && numbers_or_na(lat)) {
        # A latitude in every row (a column of 'data'): one site has one. Its range tells, once
        # the NA action has had the rows of NA latitude.
        if (anyNA(lat))
            fail("'lat' must hold no NA after 'na.action'", "data")
        r <- c(min(lat), max(lat))
        if (length(one <- unique(r)) != 1L)
            fail("'lat' must be the same in every row for one site (a latitude per row needs 'site')")
        lat <- one
    }
    if (length(lat) != 1L || is.na(lat <- as_latitude(lat, 1L, call)))
        fail("'lat' must be a single latitude between -90 and 90")
    if (length(dayinyear) > 1L)
        fail(sprintf(paste("'dayinyear' must have length 1 for one site, not %.0f",
                           "(a cycle length per row needs 'site')"), length(dayinyear)))
    if (length(dayinyear) != 1L || is.na(dayinyear <- as_year_length(dayinyear, 1L, call)))
        fail("'dayinyear' must be a positive whole number")
    fit <- if (nzchar(robust)) fit_site_robust(day, y, weights, lat, dayinyear, anchors, dated, robust)
           else fit_site(day, y, weights, lat, dayinyear, anchors, dated)
    if (is.null(fit))
        fail(if (is.null(weights)) "need at least 3 observations with both 'day' and 'leafN'"
             else "need at least 3 observations with 'day', 'leafN' and a positive weight", "data")
    if (is.character(fit))
        fail(fit, refusal_kind(fit))
    fit$na.action <- na.action
    fit$excluded <- if (!framed) excluded
    fit$call <- call
    warn_problems(fit, call)
    if (nzchar(robust) && !fit$robust$converged)
        signal_warning(sprintf("the robust fit did not settle in %d steps: the last step is kept",
                               fit$robust$steps), call)
    fit
}

# The observed values of the rows na.exclude dropped (NULL for any other NA action), for
# augment() to show: their days (Dates if 'dated'), leafN, weights and sites, where given.
excluded_rows <- function(day, leafN, weights, site, na.action, dated, call) {
    if (!inherits(na.action, "exclude"))
        return(NULL)
    day <- as_days(day[na.action], "day", call)
    out <- list(day = if (dated) structure(as.double(day), class = "Date") else day, leafN = leafN[na.action],
                weights = weights[na.action], site = if (!is.null(site)) as.character(site[na.action]))
    out[!vapply(out, is.null, NA)]
}

# The sites of a site vector: the levels of a factor that occur, or the sorted distinct values.
site_levels <- function(site) levels(site_factor(site))

# The sites as a factor of the levels that occur, as factor() makes it; whole numbers (the common
# site codes) without factor()'s round trip of every value through text.
site_factor <- function(site) {
    if (is.factor(site))
        return(droplevels(site))
    if (!is.integer(site))
        return(factor(site))
    r <- suppressWarnings(range(site, na.rm = TRUE))
    if (is.finite(r[1L]) && r[1L] > -.Machine$integer.max && r[2L] - as.double(r[1L]) < 4 * length(site)) {
        # Codes over a short range (1..k, the common case): the levels by a count, no hashing.
        at <- site - (r[1L] - 1L)
        present <- tabulate(at, r[2L] - r[1L] + 1L) > 0L
        return(structure(cumsum(present)[at], levels = as.character(which(present) + (r[1L] - 1L)),
                         class = "factor"))
    }
    u <- sort(unique(site))  # NA last, and no level
    u <- u[!is.na(u)]
    structure(match(site, u), levels = as.character(u), class = "factor")
}

# The rows without NA in any column, through 'na.action' (a function or its name; NULL for the
# option "na.action"). The result has attribute "na.action" only when rows were dropped (or
# for na.exclude, marked).
drop_incomplete <- function(cols, na.action) {
    if (is.null(na.action))
        na.action <- getOption("na.action", "na.omit")
    if (!any(vapply(cols, anyNA, NA)))
        return(cols)
    frame <- as.data.frame(cols, stringsAsFactors = FALSE)
    frame <- match.fun(na.action)(frame)
    if (is.null(attr(frame, "na.action")))
        return(cols)
    structure(as.list(frame), na.action = attr(frame, "na.action"))
}

# The fit of one site, from checked observations without NA: day integer, y double, w NULL or
# non-negative weights. NULL when fewer than three observations count, a message when they fall
# on fewer than three days. Zero weights count for nothing in the fit, as in lm(), but get
# fitted values and residuals.
fit_site <- function(day, y, w, lat, dayinyear, anchors, dated) {
    search <- site_search(day, y, w, lat, dayinyear, anchors)
    if (is.null(search) || is.character(search))
        return(search)
    new_fit(day = day, leafN = y, weights = w, lat = lat, dayinyear = dayinyear, dated = dated,
            search = search, nobs = search$n)
}

# The exact search of one site over its candidate anchors, on fit_site()'s arguments: the
# candidates, the scale of the values, every candidate's residual sum and the best one's scaled
# midpoint and difference, the count of observations of positive weight; NULL or a message as
# fit_site() gives them.
site_search <- function(day, y, w, lat, dayinyear, anchors) {
    fday <- day
    fy <- y
    fw <- w
    if (!is.null(w) && !all(w > 0)) {
        pos <- w > 0
        fday <- day[pos]; fy <- y[pos]; fw <- w[pos]
    }
    if (length(fy) < 3L)
        return(NULL)
    # On two days every anchor fits the two day means exactly: the anchor would be arbitrary.
    span <- c(min(fday), max(fday))
    if (span[1L] == span[2L] || !any(fday > span[1L] & fday < span[2L]))
        return(few_days)
    if (is.null(anchors)) {
        if (dayinyear > max_default_anchors)
            return(too_many_anchors)
        anchors <- default_anchors(span[1L], dayinyear)
    }
    if (!is.null(fw)) {
        fw <- fw / weight_scale(fw)
        if (all(fw == 1)) fw <- NULL  # a constant weight: the unweighted sums
    }
    y_scale <- power_scale(max(abs(fy)))
    rss <- anchor_rss(fday, fy / y_scale, anchors, lat, dayinyear, fw)
    best <- which.min(rss$rss)  # the first of equal sums
    list(anchors = anchors, scale = y_scale, rss = rss$rss, best = best, D = rss$D[best], m = rss$m[best],
         n = length(fy))
}

few_days <- "'day' must hold at least three distinct days"
too_many_anchors <- sprintf(paste("'anchors' must be given when 'dayinyear' exceeds %d",
                                  "(the default is one candidate per day of the cycle)"), max_default_anchors)

# The kind of condition for a refusal of fit_site(): few distinct days leave the anchor unidentified.
refusal_kind <- function(message) if (identical(message, few_days)) "identifiability" else "argument"

# The default candidates: a cycle of days from the first observed day, within the integer range.
default_anchors <- function(first, dayinyear) {
    anchors <- first + (seq_len(dayinyear) - 1)
    as.integer(anchors[anchors <= .Machine$integer.max])
}

# Fits whose anchors place the window of candidates that many fits share (cells, sites).
window_pilots <- 1000L

# The positions of up to window_pilots fits at regular spacing among n.
pilot_positions <- function(n) unique(round(seq(1, n, length.out = min(n, window_pilots))))

# One cycle of candidates shared by many fits: centred on the circular mean of the anchors 'a'
# (no NA) that pilot fits on their own default candidates take, in the cycle of 'dayinyear' days
# nearest the middle of the days first..last. A fit's own default window starts next to a low
# that falls early in its data, so that fits of one phase could take anchors a cycle apart; in
# the shared window no fit whose anchor lies within half a cycle of the mean sits at its edge.
# Without a pilot anchor (or with phases that cancel), the cycle from the first day.
centred_window <- function(a, dayinyear, first, last) {
    Y <- dayinyear
    theta <- 2 * pi * (a %% Y) / Y
    S <- sum(sin(theta))
    C <- sum(cos(theta))
    if (!length(a) || sqrt(S * S + C * C) < 1e-6 * length(a))
        return(default_anchors(first, Y))
    phase <- round(atan2(S, C) / (2 * pi) * Y) %% Y
    centre <- phase + Y * round(((first + as.double(last)) / 2 - phase) / Y)
    start <- min(max(centre - (Y - 1) %/% 2, -.Machine$integer.max), .Machine$integer.max - (Y - 1))
    as.integer(start + seq_len(Y) - 1)
}

# The two levels from the scaled difference and midpoint; for many sites, vectors of each.
fit_levels <- function(D, m, y_scale) list(maxLN = (m + D / 2) * y_scale, minLN = (m - D / 2) * y_scale)

# The sums are formed on y / scale, a power of two near the largest |y|, so that no value
# overflows or underflows and the division is exact.
power_scale <- function(top) if (top > 0) 2^floor(log2(top)) else 1

# The curve of a search's best candidate at the days; the count of its fitted parameters (the
# anchor counts when the candidates differ).
search_fitted <- function(search, day, lat, dayinyear) {
    lv <- fit_levels(search$D, search$m, search$scale)
    curve_at(day, lv$maxLN, lv$minLN, search$anchors[search$best], lat, dayinyear)
}
search_rank <- function(search) {
    a <- search$anchors
    if (length(a) > 1L && any(a != a[1L])) 3L else 2L
}

# The fit object of one site, its one constructor. 'search' is the engine's outcome as
# site_search() gives it: the candidates 'anchors', the power of two 'scale' the values were
# divided by, every candidate's residual sum 'rss' (on the scaled values and weights), the chosen
# candidate 'best' and the scaled difference 'D' and midpoint 'm' there. 'weights' are the prior
# weights in the user's units (NULL: none); 'nobs' observations count (positive prior weight).
# 'robust', for a robust fit, holds its robustness weights (the sums took the prior weights times
# these), scale and variance. 'fitted', when given, is the curve at the days with the parameters
# fit_levels() gives.
new_fit <- function(day, leafN, weights, lat, dayinyear, dated, search, nobs, robust = NULL, fitted = NULL) {
    anchors <- search$anchors
    best <- search$best
    y_scale <- search$scale
    n_par <- search_rank(search)
    # A curve flat at every candidate (constant values) has no anchor: any gives the same curve.
    anchor <- if (n_par == 3L && search$D == 0) NA_real_ else anchors[best]
    coefficients <- unlist(c(fit_levels(search$D, search$m, y_scale), daymaxLN = anchor))
    if (is.null(fitted))
        fitted <- search_fitted(search, day, lat, dayinyear)
    residuals <- leafN - fitted
    r <- residuals / y_scale
    rss_scaled <- pmax(search$rss, 0)
    # The weights of the sums: a robust fit's are the prior ones times its robustness weights.
    w <- if (is.null(robust)) weights else if (is.null(weights)) robust$weights else weights * robust$weights
    wscale <- weight_scale(w)
    # The residual sum of the flat curve at the (weighted) mean, on the scaled sums.
    pos <- if (is.null(w)) TRUE else w > 0
    yp <- leafN[pos] / y_scale
    wf <- if (is.null(w)) rep(1, length(yp)) else w[pos] / wscale
    flat <- sum(wf * (yp - sum(wf * yp) / sum(wf))^2)
    structure(c(list(coefficients = coefficients, fitted.values = fitted, residuals = residuals,
                   day = if (dated) structure(as.double(day), class = "Date") else day,
                   leafN = leafN, weights = weights, lat = lat, dayinyear = dayinyear, dated = dated,
                   anchors = anchors, rss = rss_scaled * y_scale^2 * wscale, rss.scaled = rss_scaled,
                   scale = y_scale, wscale = wscale,
                   deviance.scaled = if (is.null(w)) sum(r * r) else sum(w / wscale * r * r), flat.scaled = flat,
                   nobs = nobs, rank = n_par,
                   df.residual = if (is.null(robust)) nobs - n_par else robust$df, na.action = NULL, call = NULL),
              if (!is.null(robust)) list(robust = robust)),
              class = "seasonalLeafNfit")
}

# The anchor the fit's curve is drawn at: its anchor, or for a curve flat at every candidate
# (whose anchor is NA) the first candidate, which gives the same flat curve.
curve_anchor <- function(object) {
    a <- object$coefficients[["daymaxLN"]]
    if (is.na(a)) object$anchors[1L] else a
}

# The anchor as given to seasonalLeafN(): a Date when the fit was made on Dates.
fit_anchor <- function(object) {
    a <- object$coefficients[["daymaxLN"]]
    if (object$dated) structure(a, class = "Date") else as.integer(a)
}

# Days, or Dates for a fit on Dates.
as_fit_days <- function(object, d) if (object$dated) structure(as.double(d), class = "Date") else d

print.seasonalLeafNfit <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
    no_dots(...)
    cf <- x$coefficients
    anchor <- if (x$dated) sprintf("%s (day %d)", format(fit_anchor(x)), as.integer(cf[["daymaxLN"]]))
              else sprintf("%d", as.integer(cf[["daymaxLN"]]))
    if (x$rank == 2L)
        anchor <- paste(anchor, "(given)")
    cat(fit_heading(x$lat, x$dayinyear), "\n\n", sep = "")
    cat(sprintf("  %-9s %s\n", c("maxLN", "minLN", "daymaxLN"),
                c(format(cf[c("maxLN", "minLN")], digits = digits), anchor)), sep = "")
    df <- x$df.residual
    se <- if (df > 0L) format(sigma(x), digits = digits) else "not defined"
    cat(sprintf("\nResidual standard error: %s on %d degrees of freedom%s\n", se, df,
                if (!is.null(x$robust)) paste0(" (", robust_scale_words, ")") else ""))
    cat(fit_counts(x$nobs, !is.null(x$weights), length(x$anchors)), "\n", sep = "")
    if (!is.null(x$robust))
        cat(robust_line(x), sep = "\n")
    if (length(x$na.action))
        cat(sprintf("  (%s)\n", stats::naprint(x$na.action)))
    invisible(x)
}

# The first line of print() and summary(): the hemisphere and the cycle.
fit_heading <- function(lat, dayinyear)
    sprintf("Seasonal leaf N fit, %s hemisphere (lat %s), cycle of %s days",
            if (lat_north(lat)) "northern" else "southern", format(lat), format(dayinyear))

# The line of print() and summary() on the observations and the candidates searched.
fit_counts <- function(nobs, weighted, candidates)
    sprintf("%d observations%s, %s", nobs, if (weighted) " (weighted)" else "",
            if (candidates == 1L) "at the one anchor given" else sprintf("best of %d candidate anchors", candidates))

# The coefficients, a named numeric vector; for a fit on Dates it is classed so that it prints
# the anchor as a Date beside the levels (subsetting and c() give plain numbers again).
coef.seasonalLeafNfit <- function(object, ...) {
    no_dots(...)
    cf <- object$coefficients
    if (isTRUE(object$dated))
        class(cf) <- "seasonalLeafNcoef"
    cf
}

print.seasonalLeafNcoef <- function(x, digits = getOption("digits"), ...) {
    v <- unclass(x)
    day <- names(v) == "daymaxLN"
    shown <- character(length(v))
    names(shown) <- names(v)
    shown[!day] <- format(v[!day], digits = digits)
    shown[day] <- format(structure(v[day], class = "Date"))
    print(shown, quote = FALSE, right = TRUE, ...)
    invisible(x)
}

# Arithmetic, t() and data frames of the coefficients (and of confint()'s matrix of a fit on
# Dates) are plain numbers: the class only prints them, and a difference of two anchors is a
# number of days, not a Date.
Ops.seasonalLeafNcoef <- function(e1, e2) {
    f <- get(.Generic, envir = baseenv())
    if (missing(e2)) f(unclass(e1)) else f(unclass(e1), unclass(e2))
}
Ops.seasonalLeafNconfint <- Ops.seasonalLeafNcoef

t.seasonalLeafNcoef <- function(x) t(unclass(x))
t.seasonalLeafNconfint <- t.seasonalLeafNcoef

as.data.frame.seasonalLeafNcoef <- function(x, ...) as.data.frame(unclass(x), ...)

fitted.seasonalLeafNfit <- function(object, ...) {
    no_dots(...)
    stats::naresid(object$na.action, object$fitted.values)
}

# As lm() gives them: "working" and "response" the observed minus the fitted values, "pearson"
# and "deviance" these times the square root of the weights.
residuals.seasonalLeafNfit <- function(object, type = c("working", "response", "deviance", "pearson"),
                                       ...) {
    no_dots(...)
    type <- choose_arg(type)
    r <- object$residuals
    if (type %in% c("deviance", "pearson") && !is.null(object$weights))
        r <- r * sqrt(object$weights)
    stats::naresid(object$na.action, r)
}

deviance.seasonalLeafNfit <- function(object, ...) {
    no_dots(...)
    object$deviance.scaled * object$scale^2 * fit_wscale(object)
}

nobs.seasonalLeafNfit <- function(object, ...) {
    no_dots(...)
    object$nobs
}

df.residual.seasonalLeafNfit <- function(object, ...) {
    no_dots(...)
    object$df.residual
}

sigma.seasonalLeafNfit <- function(object, ...) {
    no_dots(...)
    if (object$df.residual > 0L) noise_sd_scaled(object) * object$scale * sqrt(noise_wscale(object))
    else NaN
}

# The prior weights as given (NULL for an unweighted fit), or a robust fit's robustness weights;
# padded for na.exclude as the residuals are.
weights.seasonalLeafNfit <- function(object, type = c("prior", "robustness"), ...) {
    no_dots(...)
    type <- choose_arg(type)
    w <- if (type == "prior") object$weights else {
        if (is.null(object$robust))
            signal_error("'type' \"robustness\" needs a robust fit (robust = TRUE)", user_call(sys.call()))
        object$robust$weights
    }
    if (is.null(w)) w else stats::naresid(object$na.action, w)
}
