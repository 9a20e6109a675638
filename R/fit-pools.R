# Pooled fits of many sites of one plant type (fitSeasonalLeafN(..., pool = )): "anchor", one
# anchor shared by every site with levels per site, the anchor the candidate whose sum over the
# sites of each site's least residual sum is least; "all", one parameter set over every row, each
# row in its own site's hemisphere. Both are least squares, on the engine's full evaluation of
# every candidate; the object ("seasonalLeafNpool") and its methods, and anova() across pools.

# The pools fitSeasonalLeafN() takes; "none" fits each site alone.
pool_kinds <- c("none", "anchor", "all", "partial")

# The pooled fit of the rows (day, y, w) of sites with codes 'code' (NA: a site left out) among
# 'sites', each with its latitude and cycle length; 'extra' the many-site fields kept as they are.
pool_fit <- function(pool, day, y, w, code, sites, lat, dayinyear, anchors, dated, call, extra) {
    if (length(unique(dayinyear)) != 1L)
        signal_error(sprintf("'dayinyear' must be the same at every site for pool = \"%s\"", pool), call)
    Y <- dayinyear[1L]
    G <- length(sites)
    use <- if (!anyNA(code) && (is.null(w) || all(w > 0))) TRUE else !is.na(code) & (if (is.null(w)) TRUE else w > 0)
    if (all(use)) {
        fday <- day; fy <- y; fcode <- code; fw <- w
    } else {
        fday <- day[use]; fy <- y[use]; fcode <- code[use]
        fw <- if (!is.null(w)) w[use]
    }
    if (length(fy) < 3L)
        signal_error("need at least 3 observations over the sites for a pooled fit", call, "data")
    if (is.null(anchors)) {
        if (Y > max_default_anchors)
            signal_error(too_many_anchors, call)
        anchors <- default_anchors(min(fday), Y)
    }
    y_scale <- power_scale(max(abs(fy)))
    wscale <- weight_scale(fw)
    sw <- if (!is.null(fw)) fw / wscale
    if (!is.null(sw) && all(sw == 1)) sw <- NULL
    north <- lat_north(lat)
    K <- length(anchors)
    if (pool == "partial")
        return(partial_fit(day, y, w, code, sites, lat, Y, anchors, dated, call, extra))
    if (pool == "anchor") {
        # Each candidate's sum over the sites of their least sums: exact for every candidate that
        # may lie in the anchor's 99.9% set, bounded for the others.
        df <- length(fy) - 2L * G - 1L
        reach <- if (df > 0L) 1 + stats::qf(0.999, 1, df) / df else 1
        r <- anchor_rss_pooled(fday, fy / y_scale, fcode, G, anchors, lat, Y, sw, reach)
        rss <- r$rss
        rss_lo <- r$rss_lo
        best <- r$best
        lv <- fit_levels(r$D, r$m, y_scale)
        coefficients <- cbind(maxLN = lv$maxLN, minLN = lv$minLN, daymaxLN = anchors[best])
        rownames(coefficients) <- sites
        rank <- 2L * G + (K > 1L && any(anchors != anchors[1L]))
        fitted <- curve_per_row(day, lv$maxLN[code], lv$minLN[code], anchors[best], lat[code], Y, length(day),
                                value_range(lat))
    } else {
        # Every row's (hemisphere, day) pair: the sums run over the pairs of the rows that count,
        # and the fitted values are each pair's curve.
        pb <- pair_bins(day, north[code])
        r <- pooled_rss(if (length(fday) == length(day)) pb$bin else pb$bin[use], pb, fy / y_scale, sw, anchors, Y)
        rss <- r$rss
        rss_lo <- rss
        best <- which.min(rss)
        lv <- fit_levels(r$D[best], r$m[best], y_scale)
        coefficients <- c(maxLN = lv$maxLN, minLN = lv$minLN, daymaxLN = anchors[best])
        rank <- 2L + (K > 1L && any(anchors != anchors[1L]))
        b <- which(tabulate(pb$bin, pb$nb) > 0L)
        curve <- double(pb$nb)
        curve[b] <- curve_from_terms(lv$maxLN, lv$minLN, sine_terms(pb$day[b], as.integer(anchors[best]), Y, pb$north[b]))
        fitted <- curve[pb$bin]
    }
    rss <- pmax(rss, 0)
    n <- length(fy)
    structure(c(list(pool = pool, coefficients = coefficients, sites = sites, lat = lat, dayinyear = Y,
                     anchors = anchors, rss.scaled = rss, rss.lower = pmax(rss_lo, 0), scale = y_scale, wscale = wscale,
                     deviance = rss[best] * y_scale^2 * wscale, nobs = n, rank = rank, df.residual = n - rank,
                     fitted.values = fitted, day = if (dated) structure(as.double(day), class = "Date") else day,
                     leafN = y, weights = w, dated = dated, code = code, call = call), extra),
              class = "seasonalLeafNpool")
}

# The (hemisphere, day) pair of each row as a bin: bin b is day day[b] in the north if north[b];
# the southern days' bins come first, each hemisphere's in increasing order of days. The bins
# count the days of the rows' span where it is short against the rows (no sort, no hashing), else
# the distinct days.
pair_bins <- function(day, north) {
    r <- c(min(day), max(day))
    if (r[2L] - as.double(r[1L]) < length(day) + 65536) {
        days <- seq.int(r[1L], r[2L])
        at <- day - r[1L] + 1L  # within the short span: no overflow
    } else {
        days <- sort(unique(day))
        at <- match(day, days)
    }
    span <- length(days)
    list(bin = at + span * north, nb = 2L * span, day = c(days, days), north = rep(c(FALSE, TRUE), each = span))
}

# One parameter set over rows of both hemispheres (their bins 'bin' among pair_bins()'s 'pb'):
# every candidate's least residual sum, D and m, from the sums over the distinct pairs.
pooled_rss <- function(bin, pb, y, w, anchors, Y) {
    n <- length(y)
    W <- if (is.null(w)) as.double(n) else sum(w)
    ybar <- (if (is.null(w)) sum(y) else sum(w * y)) / W
    ybar <- ybar + (if (is.null(w)) sum(y - ybar) else sum(w * (y - ybar))) / W  # a second pass, as mean() makes
    yc <- y - ybar
    wyc <- if (is.null(w)) yc else w * yc
    syy <- sum(wyc * yc)
    # Each pair's weight and sum of weighted centred values, its rows added in their own order.
    size <- tabulate(bin, pb$nb)
    b <- which(size > 0L)
    P <- length(b)
    wd <- if (is.null(w)) as.double(size[b]) else as.vector(rowsum(w, bin))
    ycd <- as.vector(rowsum(wyc, bin))
    pday <- pb$day[b]; pnorth <- pb$north[b]
    K <- length(anchors)
    D <- m <- rss <- double(K)
    for (j in split(seq_len(K), (seq_len(K) - 1L) %/% max(1L, 2^18 %/% P))) {
        kb <- length(j)
        s <- sine_terms(rep.int(pday, kb), rep(as.integer(anchors[j]), each = P), Y, rep.int(pnorth, kb))
        sbar <- .colSums(wd * s, P, kb) / W
        s <- s - rep(sbar, each = P)
        sss <- .colSums(wd * s * s, P, kb)
        sys <- .colSums(ycd * s, P, kb)
        d <- sys / sss
        d[!(d > 0)] <- 0
        D[j] <- d
        m[j] <- ybar - d * sbar
        rss[j] <- syy - d * sys
    }
    list(D = D, m = m, rss = rss)
}

print.seasonalLeafNpool <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
    no_dots(...)
    cat(sprintf("Seasonal leaf N fit of %d sites pooled (pool = \"%s\"), %d observations, cycle of %d days\n\n",
                length(x$sites), x$pool, x$nobs, x$dayinyear))
    a <- pool_anchor(x)
    if (x$pool != "anchor") {
        cat(sprintf("  %-9s %s\n", c("maxLN", "minLN"), format(x$coefficients[c("maxLN", "minLN")], digits = digits)),
            sep = "")
        if (x$pool == "partial") {
            cat("\nSites' midpoint and difference about the type's (random effects):\n")
            print(lme4::VarCorr(x$lmer), digits = digits)
        }
    } else {
        print(coef(x)[seq_len(min(10L, length(x$sites))), ], digits = digits, row.names = FALSE)
        if (length(x$sites) > 10L)
            cat(sprintf("... and %d more sites\n", length(x$sites) - 10L))
    }
    cat(sprintf("  shared daymaxLN %s, best of %d candidate anchors\n", format(a), length(x$anchors)))
    if (x$pool == "partial")
        cat(sprintf("\nResidual standard deviation: %s (maximum likelihood)\n", format(sigma(x), digits = digits)))
    else
        cat(sprintf("\nResidual standard error: %s on %d degrees of freedom\n",
                    if (x$df.residual > 0L) format(sigma(x), digits = digits) else "not defined", x$df.residual))
    invisible(x)
}

# The shared anchor, a Date for a fit on Dates.
pool_anchor <- function(x) {
    a <- if (is.matrix(x$coefficients)) x$coefficients[1L, "daymaxLN"] else x$coefficients[["daymaxLN"]]
    if (x$dated) structure(as.double(a), class = "Date") else as.integer(a)
}

# "all" and "partial": the type's maxLN, minLN and daymaxLN; "anchor": a row a site, with the
# shared anchor (for "partial", each site's predicted levels are coef(object, sites = TRUE)).
coef.seasonalLeafNpool <- function(object, sites = FALSE, ...) {
    no_dots(...)
    if (object$pool == "partial" && isTRUE(sites)) {
        lv <- object$site.levels
        return(dated_anchors(data.frame(site = object$sites, maxLN = lv[, "maxLN"], minLN = lv[, "minLN"],
                                        daymaxLN = object$coefficients[["daymaxLN"]], row.names = NULL,
                                        stringsAsFactors = FALSE), object$dated))
    }
    if (object$pool != "anchor") {
        cf <- object$coefficients
        if (isTRUE(object$dated))
            class(cf) <- "seasonalLeafNcoef"  # prints the anchor as a Date, as one site's coef()
        return(cf)
    }
    cf <- object$coefficients
    out <- data.frame(site = object$sites, maxLN = cf[, "maxLN"], minLN = cf[, "minLN"], daymaxLN = cf[, "daymaxLN"],
                      row.names = NULL, stringsAsFactors = FALSE)
    dated_anchors(out, object$dated)
}

fitted.seasonalLeafNpool <- function(object, ...) {
    no_dots(...)
    stats::naresid(object$na.action, object$fitted.values)
}

# residuals() of a pooled fit: that of many sites (fit-sites.R), whose rows it keeps alike.

deviance.seasonalLeafNpool <- function(object, ...) {
    no_dots(...)
    object$deviance
}

nobs.seasonalLeafNpool <- function(object, ...) {
    no_dots(...)
    object$nobs
}

df.residual.seasonalLeafNpool <- function(object, ...) {
    no_dots(...)
    object$df.residual
}

sigma.seasonalLeafNpool <- function(object, ...) {
    no_dots(...)
    if (object$pool == "partial")
        return(stats::sigma(object$lmer))
    if (object$df.residual > 0L) sqrt(object$deviance / object$df.residual) else NaN
}

weights.seasonalLeafNpool <- function(object, ...) {
    no_dots(...)
    if (is.null(object$weights)) NULL else stats::naresid(object$na.action, object$weights)
}

# The Gaussian log-likelihood at the least-squares fit, one variance for every site (the weights
# as known relative precisions, as lm() takes them).
logLik.seasonalLeafNpool <- function(object, REML = FALSE, ...) {
    no_dots(...)
    if (!identical(REML, FALSE))
        signal_error("'REML' must be FALSE: the fit is by least squares or maximum likelihood", user_call(sys.call()))
    if (object$pool == "partial") {
        # lmer()'s, with the anchor counted.
        ll <- stats::logLik(object$lmer)
        return(structure(as.numeric(ll), nall = object$nobs, nobs = object$nobs, df = attr(ll, "df") + 1L,
                         class = "logLik"))
    }
    pool_loglik(object$deviance, object$nobs, object$weights, object$rank)
}

# The log-likelihood of a least-squares fit of n observations with residual sum 'rss' (in the
# user's units of the weights) and 'rank' parameters, the variance one more.
pool_loglik <- function(rss, n, w, rank) {
    lw <- if (is.null(w)) 0 else sum(log(w[w > 0]))
    structure(0.5 * (lw - n * (log(2 * pi) + 1 - log(n) + log(rss))), nall = n, nobs = n, df = rank + 1L,
              class = "logLik")
}

# The anchor's confidence set at 'level' from the F test of every candidate's residual sum
# against the best (the levels of every site free): the candidates, TRUE inside. A candidate whose
# sum the fit only bounded is outside where its lower bound is; else its sum is evaluated now.
pool_anchor_set <- function(object, level) {
    rss <- object$rss.scaled
    best <- min(rss, na.rm = TRUE)
    df <- object$df.residual
    if (df <= 0L)
        return(rep(NA, length(rss)))
    q <- stats::qf(level, 1, df)
    open <- is.na(rss) & object$rss.lower <= best * (1 + q / df) * (1 + 1e-12)
    if (any(open))
        rss[open] <- pool_rss_at(object, object$anchors[open])
    rss[is.na(rss)] <- Inf
    f_against_best(rss, best, best / df) <= q
}

# The shared anchor's residual sums (scaled) at the candidates 'a', evaluated in full.
pool_rss_at <- function(object, a) {
    use <- !is.na(object$code) & (if (is.null(object$weights)) TRUE else object$weights > 0)
    G <- length(object$sites)
    w <- if (!is.null(object$weights)) object$weights[use] / object$wscale
    if (!is.null(w) && all(w == 1)) w <- NULL
    p <- engine_prep(as.integer(unclass(object$day))[use], object$leafN[use] / object$scale, object$code[use], G, w)
    ex <- rss_columns(p, rep.int(seq_len(G), length(a)), rep(as.integer(a), each = G), lat_north(object$lat),
                      rep(object$dayinyear, G))
    pmax(.colSums(ex$rss, G, length(a)), 0)
}

# The shared anchor's set (its smallest and largest candidate inside) and, for "all", the type's
# levels by their t intervals at the fitted anchor; for "anchor" each site's, with the pooled
# residual variance. The anchor's values in columns of their own (fit-tables.R).
confint.seasonalLeafNpool <- function(object, parm, level = 0.95, method = c("profile", "wald"), ...) {
    call <- user_call(sys.call())
    no_dots(...)
    check_level(level, call)
    method <- choose_arg(method, call)
    out <- pool_anchor_columns(object, pool_intervals(object, level, method))
    attr(out, "level") <- level
    out
}

# The intervals as one numeric table: site, parameter, estimate, lower and upper, the shared
# anchor's on its row ("(shared)") as day numbers.
pool_intervals <- function(object, level, method) {
    if (object$pool == "partial")
        return(partial_confint(object, level))
    inside <- pool_anchor_set(object, level)
    a <- object$anchors[inside %in% TRUE]
    set <- if (length(a)) range(a) else c(NA_real_, NA_real_)
    lv <- pool_level_se(object)
    if (method == "profile") {
        pr <- pool_profile(object, a, level)
        lower <- pr$lower
        upper <- pr$upper
    } else {
        tq <- if (object$df.residual > 0L) stats::qt((1 + level) / 2, object$df.residual) else NA_real_
        lower <- lv$estimate - tq * lv$se
        upper <- lv$estimate + tq * lv$se
    }
    data.frame(site = c(lv$site, "(shared)"), parameter = c(lv$parameter, "daymaxLN"),
               estimate = c(lv$estimate, as.double(pool_anchor(object))),
               lower = c(lower, set[1L]), upper = c(upper, set[2L]), stringsAsFactors = FALSE)
}

# A table of pool_intervals()'s rows (the parameters in column 'term') with the shared anchor's
# values in the anchor's own columns, typed as the fit's days, and its day of the cycle.
pool_anchor_columns <- function(object, tab, term = "parameter") {
    w <- fit_windows(list(object))
    doy <- anchor_doy(as.double(pool_anchor(object)), w$first, w$year)
    anchor_columns(tab, object$dated, term, rep(doy, nrow(tab)))
}

# The levels' profile intervals over the anchor's set 'a': at each anchor of the set the levels
# of a site (or of the type) are a linear fit on its sine term, and a level theta with the rest
# free has the residual sum RSS(a) + (theta - theta^(a))^2 / v(a); the interval is the hull of
# the thetas whose sum stays within the anchor set's threshold at some anchor (the difference's
# bound at 0 is not imposed). Rows as pool_level_se() gives them.
pool_profile <- function(object, a, level) {
    G <- if (object$pool == "all") 1L else length(object$sites)
    df <- object$df.residual
    if (df <= 0L || !length(a))
        return(list(lower = rep(NA_real_, 2L * G), upper = rep(NA_real_, 2L * G)))
    use <- !is.na(object$code) & (if (is.null(object$weights)) TRUE else object$weights > 0)
    day <- as.integer(unclass(object$day))[use]
    y <- object$leafN[use]
    g <- if (G == 1L) rep(1L, sum(use)) else object$code[use]
    w <- if (is.null(object$weights)) rep(1, length(day)) else object$weights[use]
    north <- lat_north(object$lat[object$code[use]])
    sums <- function(v) rowsum(v, g, reorder = TRUE)[, 1L]
    W <- sums(w)
    ybar <- sums(w * y) / W
    yc <- y - ybar[g]
    syy <- sums(w * yc * yc)
    per <- lapply(a, function(an) {
        s <- sine_terms(day, rep(as.integer(an), length(day)), object$dayinyear, north)
        sbar <- sums(w * s) / W
        sc <- s - sbar[g]
        sss <- sums(w * sc * sc)
        sys <- sums(w * sc * yc)
        D <- sys / sss
        list(D = D, sbar = sbar, sss = sss, rss = sum(syy - D * sys))
    })
    rss <- vapply(per, `[[`, 0, "rss")
    thr <- min(rss) * (1 + stats::qf(level, 1, df) / df)
    bound <- function(c1, side) {
        vapply(seq_len(G), function(i) {
            v <- vapply(per, function(p) {
                k <- c1 - p$sbar[i]
                th <- ybar[i] + k * p$D[i]
                r <- 1 / W[i] + k * k / p$sss[i]
                room <- thr - p$rss
                if (room < 0) NA_real_ else th + side * sqrt(r * room)
            }, 0)
            if (side < 0) min(v, na.rm = TRUE) else max(v, na.rm = TRUE)
        }, 0)
    }
    list(lower = as.vector(rbind(bound(0.5, -1), bound(-0.5, -1))),
         upper = as.vector(rbind(bound(0.5, 1), bound(-0.5, 1))))
}

# The degrees of freedom of the levels' t reference (their Wald intervals, tidy()'s p-values): a
# least-squares pool's residual ones; for "partial", partial_level_df()'s.
pool_level_df <- function(object)
    if (object$pool == "partial") partial_level_df(object) else object$df.residual

# The levels' standard errors at the fitted anchor: each site's (or the type's) midpoint and
# difference are a linear least-squares fit on the sine term there, with the pooled variance.
pool_level_se <- function(object) {
    s2 <- if (object$df.residual > 0L) object$deviance / object$df.residual else NA_real_
    # maxLN = m + D / 2, minLN = m - D / 2 with leafN = m + D s: the rows (1, s) of each site.
    mo <- pool_moments(object)
    W <- mo$W
    S1 <- mo$S1
    S2 <- mo$S2
    det <- W * S2 - S1 * S1
    vm <- s2 * S2 / det
    vd <- s2 * W / det
    cmd <- -s2 * S1 / det
    se_max <- sqrt(vm + vd / 4 + cmd)
    se_min <- sqrt(vm + vd / 4 - cmd)
    cf <- if (object$pool == "all") matrix(object$coefficients[1:2], 1L) else object$coefficients[, 1:2, drop = FALSE]
    site <- if (object$pool == "all") "(type)" else object$sites
    list(site = rep(site, each = 2L), parameter = rep(c("maxLN", "minLN"), length(site)),
         estimate = as.vector(t(cf)), se = as.vector(rbind(se_max, se_min)))
}

# Nested pools compared by the F tests of fixed-effect least-squares models: every site alone
# (a many-site fit), the shared anchor, one parameter set; from the fewest parameters.
anova.seasonalLeafNpool <- function(object, ...) {
    call <- user_call(sys.call())
    models <- c(list(object), list(...))
    if (!all(vapply(models, inherits, NA, c("seasonalLeafNpool", "seasonalLeafNsites"))))
        signal_error("'...' must be fits of the same sites with other pools", call)
    partial <- vapply(models, function(m) identical(m$pool, "partial"), NA)
    if (any(partial)) {
        if (length(models) != 2L || !all(vapply(models, inherits, NA, "seasonalLeafNpool")) || all(partial))
            signal_error("anova() takes a \"partial\" fit with one least-squares pool (\"anchor\" or \"all\")", call)
        if (models[[1L]]$nobs != models[[2L]]$nobs)
            signal_error("the fits compared must count the same observations (the same sites fitted)", call)
        return(partial_lrt(models, call))
    }
    stats_of <- function(m) {
        if (inherits(m, "seasonalLeafNpool"))
            return(c(rss = m$deviance, df = m$df.residual, n = m$nobs, label = m$pool))
        ok <- !is.na(m$nobs)
        c(rss = sum(deviance(m), na.rm = TRUE), df = sum((m$nobs - m$rank)[ok]), n = sum(m$nobs[ok]), label = "none")
    }
    st <- lapply(models, stats_of)
    n <- as.numeric(vapply(st, `[[`, "", "n"))
    if (length(unique(n)) != 1L)
        signal_error("the fits compared must count the same observations (the same sites fitted)", call)
    rss <- as.numeric(vapply(st, `[[`, "", "rss"))
    df <- as.numeric(vapply(st, `[[`, "", "df"))
    o <- order(-df)
    rss <- rss[o]; df <- df[o]
    label <- vapply(st, `[[`, "", "label")[o]
    big <- length(rss)
    s2 <- rss[big] / df[big]  # the largest model's variance, as anova.lm() takes it
    ddf <- c(NA, -diff(df))
    dss <- c(NA, -diff(rss))
    F <- dss / ddf / s2
    p <- stats::pf(F, ddf, df[big], lower.tail = FALSE)
    tab <- data.frame(Res.Df = df, RSS = rss, Df = ddf, `Sum of Sq` = dss, F = F, `Pr(>F)` = p,
                      check.names = FALSE, row.names = paste0("pool = \"", label, "\""))
    structure(tab, heading = "Analysis of variance of pooled fits: nested, from one parameter set to every site alone\n",
              class = c("anova", "data.frame"))
}

# The curve of each row of 'newdata' (a data frame with a day column, and a site column or a
# 'lat' column): a known site's own curve, or for a site the fit does not know (its site NA or
# absent, its latitude given) the type's curve ("all", "partial"). Intervals at the fitted anchor:
# t intervals of the least-squares pools; for "partial", normal ones whose variance adds the
# sites' variation about the type for a new site (its conditional variance for a known one), and
# the residual variance for "prediction".
predict.seasonalLeafNpool <- function(object, newdata, interval = c("none", "confidence", "prediction"),
                                      level = 0.95, ...) {
    call <- user_call(sys.call())
    no_dots(...)
    interval <- choose_arg(interval, call)
    check_level(level, call)
    nm <- if (!is.null(object$names)) object$names else c(day = "day", site = "site")
    if (missing(newdata) || !is.data.frame(newdata) || is.null(newdata[[nm[["day"]]]]))
        signal_error(sprintf("'newdata' must be a data frame with a column '%s', and '%s' or 'lat'", nm[["day"]],
                             nm[["site"]]), call)
    day <- newdata[[nm[["day"]]]]
    check_dated(day, "newdata", object$dated, "the days of the fit", call)
    day <- as_days(day, "newdata", call)
    n <- length(day)
    site <- newdata[[nm[["site"]]]]
    at <- if (is.null(site)) rep(NA_integer_, n) else match(as.character(site), object$sites)
    if (!is.null(site) && any(is.na(at) & !is.na(site)))
        signal_error(sprintf("'newdata' holds a site the fit does not know: '%s'", site[is.na(at) & !is.na(site)][1L]),
                     call)
    lat <- if (!is.null(newdata$lat)) as_latitude(rep_len(newdata$lat, n), n, call) else rep(NA_real_, n)
    lat[!is.na(at)] <- object$lat[at[!is.na(at)]]
    if (anyNA(lat))
        signal_error("'newdata' must give 'lat' for a row whose site the fit does not know", call)
    if (object$pool == "anchor" && anyNA(at))
        signal_error("pool = \"anchor\" has levels per site only: give each row a site of the fit", call)
    a <- as.integer(pool_anchor(object))
    s <- sine_terms(day, rep(a, n), object$dayinyear, lat_north(lat))
    lv <- switch(object$pool, anchor = object$coefficients[, 1:2, drop = FALSE],
                 partial = object$site.levels, matrix(object$coefficients[1:2], 1L))
    type <- object$coefficients
    mx <- ifelse(is.na(at), if (object$pool == "anchor") NA_real_ else type[["maxLN"]], lv[pmin(at, nrow(lv)), 1L])
    mn <- ifelse(is.na(at), if (object$pool == "anchor") NA_real_ else type[["minLN"]], lv[pmin(at, nrow(lv)), 2L])
    if (object$pool == "all") { mx[] <- type[["maxLN"]]; mn[] <- type[["minLN"]] }
    fit <- as.vector(curve_from_terms(mx, mn, s))
    if (interval == "none")
        return(fit)
    v <- pool_curve_var(object, at, s)
    if (interval == "prediction")
        v <- v + sigma(object)^2
    q <- if (object$pool == "partial") stats::qnorm((1 + level) / 2) else stats::qt((1 + level) / 2, object$df.residual)
    cbind(fit = fit, lwr = fit - q * sqrt(v), upr = fit + q * sqrt(v))
}

# The variance of the curve m + D s at the fitted anchor for rows of sites 'at' (NA: a new site).
pool_curve_var <- function(object, at, s) {
    if (object$pool == "partial") {
        V <- as.matrix(stats::vcov(object$lmer))
        v <- V[1L, 1L] + 2 * s * V[1L, 2L] + s * s * V[2L, 2L]
        re <- lme4::ranef(object$lmer, condVar = TRUE)$site
        pv <- attr(re, "postVar")
        S <- as.matrix(lme4::VarCorr(object$lmer)$site)
        known <- !is.na(at)
        a11 <- ifelse(known, pv[1L, 1L, pmax(at, 1L)], S[1L, 1L])
        a12 <- ifelse(known, pv[1L, 2L, pmax(at, 1L)], S[1L, 2L])
        a22 <- ifelse(known, pv[2L, 2L, pmax(at, 1L)], S[2L, 2L])
        return(v + a11 + 2 * s * a12 + s * s * a22)
    }
    mo <- pool_moments(object)
    W <- mo$W; S1 <- mo$S1; S2 <- mo$S2
    k <- if (object$pool == "all") rep(1L, length(at)) else at
    s2 <- object$deviance / object$df.residual
    s2 * (S2[k] - 2 * s * S1[k] + s * s * W[k]) / (W[k] * S2[k] - S1[k]^2)
}

# The levels' covariance at the fitted anchor (the anchor's uncertainty is its set): for "all"
# and "partial" the type's maxLN and minLN; for "anchor" a list of each site's.
vcov.seasonalLeafNpool <- function(object, ...) {
    no_dots(...)
    J <- rbind(maxLN = c(1, 0.5), minLN = c(1, -0.5))
    nm <- c("maxLN", "minLN")
    if (object$pool == "partial") {
        V <- J %*% as.matrix(stats::vcov(object$lmer)) %*% t(J)
        return(matrix(V, 2L, 2L, dimnames = list(nm, nm)))
    }
    m <- pool_moments(object)
    s2 <- object$deviance / object$df.residual
    one <- function(i) {
        det <- m$W[i] * m$S2[i] - m$S1[i]^2
        V <- s2 / det * matrix(c(m$S2[i], -m$S1[i], -m$S1[i], m$W[i]), 2L)  # of (mid, difference)
        matrix(J %*% V %*% t(J), 2L, 2L, dimnames = list(nm, nm))
    }
    if (object$pool == "all") one(1L) else stats::setNames(lapply(seq_along(object$sites), one), object$sites)
}

# The weighted sums of 1, s and s^2 over each site's rows (one group for "all") at the anchor.
pool_moments <- function(object) {
    use <- !is.na(object$code) & (if (is.null(object$weights)) TRUE else object$weights > 0)
    day <- as.integer(unclass(object$day))[use]
    g <- if (object$pool == "all") rep(1L, sum(use)) else object$code[use]
    s <- sine_terms(day, rep(as.integer(pool_anchor(object)), length(day)), object$dayinyear,
                    lat_north(object$lat[object$code[use]]))
    w <- if (is.null(object$weights)) rep(1, length(day)) else object$weights[use]
    list(W = rowsum(w, g)[, 1L], S1 = rowsum(w * s, g)[, 1L], S2 = rowsum(w * s * s, g)[, 1L])
}

# pool_intervals()'s table (profile intervals) with the levels' standard errors after the
# estimates, none for the anchor.
pool_estimates <- function(object, level) {
    tab <- pool_intervals(object, level, "profile")
    se <- if (object$pool == "partial") sqrt(diag(vcov(object)))
          else if (object$pool == "all") sqrt(diag(vcov(object)))
          else as.vector(vapply(vcov(object), function(v) sqrt(diag(v)), double(2L)))
    tab$std.error <- c(se, NA_real_)
    tab[c("site", "parameter", "estimate", "std.error", "lower", "upper")]
}

# The levels with their standard errors and intervals, the shared anchor with its set, the
# residual scale; for "partial" the variance components too.
summary.seasonalLeafNpool <- function(object, level = 0.95, ...) {
    no_dots(...)
    check_level(level, user_call(sys.call()))
    structure(list(table = pool_anchor_columns(object, pool_estimates(object, level)), pool = object$pool,
                   level = level, sigma = sigma(object), df = object$df.residual, nobs = object$nobs,
                   sites = length(object$sites), varcor = if (object$pool == "partial") lme4::VarCorr(object$lmer),
                   call = object$call, dated = object$dated),
              class = "summary.seasonalLeafNpool")
}

print.summary.seasonalLeafNpool <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
    no_dots(...)
    if (!is.null(x$call))
        cat("\nCall:\n", paste(deparse(x$call), collapse = "\n"), "\n", sep = "")
    cat(sprintf("\nPooled fit of %d sites (pool = \"%s\"), %d observations; %g%% intervals at the shared anchor,\n",
                x$sites, x$pool, x$nobs, 100 * x$level),
        "the anchor's by its ", if (x$pool == "partial") "likelihood-ratio" else "F", " set:\n\n", sep = "")
    tab <- x$table
    anchor <- tab$parameter == "daymaxLN"
    print(tab[!anchor, c("site", "parameter", "estimate", "std.error", "lower", "upper")], digits = digits,
          row.names = FALSE)
    a <- tab[anchor, ]
    cat(sprintf("\n  shared daymaxLN %s (day %s of the cycle), its set %s to %s\n", format(a$anchor),
                format(a$anchor.doy), format(a$anchor.lower), format(a$anchor.upper)))
    if (x$pool == "partial") {
        cat("\nSites' midpoint and difference about the type's (random effects):\n")
        print(x$varcor, digits = digits)
    } else {
        cat(sprintf("\nResidual standard error: %s on %d degrees of freedom\n", format(x$sigma, digits = digits), x$df))
    }
    invisible(x)
}

# Each site's observations in a panel, with its own curve (its levels at the shared anchor; for
# "partial" its predicted ones) and the type's (dashed; "all", "partial").
plot.seasonalLeafNpool <- function(x, sites = x$sites[seq_len(min(12L, length(x$sites)))], ...) {
    call <- user_call(sys.call())
    if (!all(as.character(sites) %in% x$sites))
        signal_error("'sites' must name sites of the fit", call)
    check_graphics(..., set = c("type", "main"), call = call)
    k <- length(sites)
    cols <- ceiling(sqrt(k))
    old <- graphics::par(no.readonly = TRUE)
    on.exit(graphics::par(old))
    graphics::par(mfrow = c(ceiling(k / cols), cols), mar = c(3.1, 3.1, 2.1, 1.6), mgp = c(1.8, 0.6, 0))
    day <- as.double(unclass(x$day))
    span <- round(seq(min(day), max(day), length.out = 200L))
    for (s in sites) {
        i <- match(s, x$sites)
        r <- which(x$code == i)
        nd <- data.frame(day = if (x$dated) structure(span, class = "Date") else span, site = s)
        names(nd) <- if (!is.null(x$names)) c(x$names[["day"]], x$names[["site"]]) else c("day", "site")
        own <- predict(x, nd)
        type <- if (x$pool != "anchor") {
            nd[[names(nd)[2L]]] <- NULL
            nd$lat <- x$lat[i]
            predict(x, nd)
        }
        graphics::plot(x$day[r], x$leafN[r], xlim = range(x$day), ylim = range(x$leafN, own, type, na.rm = TRUE),
                       xlab = "day", ylab = "leaf N", main = s, pch = 16, col = "grey30", ...)
        graphics::lines(nd[[1L]], own, col = plot_colours[["curve"]], lwd = 2)
        if (!is.null(type))
            graphics::lines(nd[[1L]], type, col = plot_colours[["curve"]], lty = 2)
    }
    invisible(x)
}
