# Inference on a seasonal leaf N fit in R's usual shapes: summary, vcov, confint, profile of the
# anchor, logLik, anova, predict with standard errors and intervals, and as.data.frame.
#
# The levels' intervals are profile intervals over whole anchor days (fit-profile.R); their
# linearised form (method = "wald") is sigma^2 (J'WJ)^-1, with J the derivatives of the curve at
# the observed days, the anchor's column from the sine's derivative, so that the anchor's
# uncertainty reaches the levels. The anchor's confidence set comes from the residual sums of all
# candidates: every candidate whose F statistic against the best lies within the F quantile on 1
# and n - p degrees of freedom. The test of a season is season_test(): where it leaves a flat
# curve standing, the intervals hold it (the difference's reaches 0, maxLN's and minLN's the
# midpoint's) and the anchor's set is every candidate (the profile alone would exclude the flat
# curve far more often than the level says). Sums are taken on the
# scaled values (fit$scale) and weights (fit$wscale). Without residual degrees of freedom every
# interval and test is NA.

# The derivatives of the curve by maxLN, minLN and daymaxLN at the days d, on the scaled levels;
# 'days', when given, is fit_days() of d.
fit_gradient <- function(object, d, days = NULL) {
    if (is.null(days))
        days <- fit_days(object, d, NULL)
    cf <- object$coefficients
    a <- curve_anchor(object)
    north <- lat_north(object$lat)
    s <- named(sine_terms(days, as.integer(a), object$dayinyear, north), names(d))
    ds <- -sine_slope(as.double(d) - a, object$dayinyear, north)
    j <- level_gradient(s)
    cbind(maxLN = j$maxLN, minLN = j$minLN,
          daymaxLN = (cf[["maxLN"]] - cf[["minLN"]]) / object$scale * ds)
}

# The covariance of (maxLN, minLN, daymaxLN) on the scaled levels; the anchor's row and column
# are 0 when it was given, NA everywhere when the curve is flat and the anchor not identified.
fit_vcov_scaled <- function(object) {
    nm <- c("maxLN", "minLN", "daymaxLN")
    V <- matrix(NA_real_, 3L, 3L, dimnames = list(nm, nm))
    if (object$df.residual <= 0L)
        return(V)
    w <- fit_weights_scaled(object)
    pos <- if (is.null(w)) TRUE else w > 0
    J <- fit_gradient(object, object$day[pos])
    if (!is.null(w))
        J <- J * sqrt(w[pos])
    p <- object$rank
    R <- qr(J[, seq_len(p), drop = FALSE])
    if (R$rank < p)
        return(V)
    s2 <- fit_sigma2_scaled(object, object$deviance.scaled)
    V[] <- 0
    V[seq_len(p), seq_len(p)] <- s2 * chol2inv(qr.R(R))
    V
}

vcov.seasonalLeafNfit <- function(object, ...) {
    no_dots(...)
    k <- c(object$scale, object$scale, 1)
    fit_vcov_scaled(object) * outer(k, k)
}

# The residual variance the intervals use, on the scaled values: the sum 'rss' over the residual
# degrees of freedom, or for a robust fit its sandwich variance.
fit_sigma2_scaled <- function(object, rss = min(object$rss.scaled)) {
    if (!is.null(object$robust)) object$robust$sigma2 else rss / object$df.residual
}

# The noise standard deviation of a unit weight on the scaled sums (weights over noise_wscale()),
# on the scaled values: sqrt(RSS / df), or a robust fit's scale.
noise_sd_scaled <- function(object) {
    if (!is.null(object$robust)) object$robust$scale / object$scale
    else sqrt(object$deviance.scaled / object$df.residual)
}

# The divisor of the weights noise_sd_scaled() refers to: the fit's, or a robust fit's prior weights'.
noise_wscale <- function(object)
    if (!is.null(object$robust)) weight_scale(object$weights) else fit_wscale(object)

# The test of a season, the seasonal curve against a flat one at the (weighted) mean: with the
# anchor searched, F over both harmonic terms (as anova() gives it) on 2 and df.residual degrees
# of freedom; with one given anchor, where the difference D >= 0 would make F zero in half the
# runs, the one-sided t of the unconstrained difference at that anchor, exact under normal noise.
# A robust fit takes both on its weighted sums and its variance. A list: statistic, df (numerator
# degrees of freedom; 1 for t), df.residual, p.value, kind ("F" or "t"); NA without residual
# degrees of freedom.
season_test <- function(object) {
    df <- object$df.residual
    free <- object$rank == 3L
    out <- list(statistic = NA_real_, df = if (free) 2L else 1L, df.residual = df, p.value = NA_real_,
                kind = if (free) "F" else "t")
    if (df <= 0L)
        return(out)
    robust <- !is.null(object$robust)
    if (free) {
        s2 <- if (robust) object$robust$sigma2 else object$deviance.scaled / df
        f <- season_F(object$flat.scaled, object$deviance.scaled, s2)
        out$statistic <- f
        out$p.value <- stats::pf(f, 2, df, lower.tail = FALSE)
    } else {
        d <- fit_counted(object)
        cs <- candidate_sums(engine_prep(d$day, d$y, NULL, 1L, d$w), object$anchors[1L], lat_north(object$lat),
                             as.integer(object$dayinyear))
        s2 <- if (robust) object$robust$sigma2 else max(cs$syy - cs$sys^2 / cs$sss, 0) / df
        t <- cs$sys / sqrt(cs$sss * s2)
        out$statistic <- t
        out$p.value <- stats::pt(t, df, lower.tail = FALSE)
    }
    out
}

# The season test's F from the flat and the seasonal curves' residual sums and the variance s2,
# elementwise (one fit, many sites' notes, pixels): 0 where the sums are equal, also both 0.
season_F <- function(flat, deviance, s2) {
    f <- (flat - deviance) / 2 / s2
    f[flat == deviance] <- 0
    f
}

# Whether the season test leaves a flat curve standing at 'level' (also where it is NA).
no_season <- function(object, level) {
    p <- season_test(object)$p.value
    is.na(p) || p > 1 - level
}

# The candidates' F statistics against the best, on 1 and df.residual degrees of freedom; NA
# without residual degrees of freedom.
anchor_F <- function(object) {
    rss <- object$rss.scaled
    if (object$df.residual <= 0L)
        return(rep(NA_real_, length(rss)))
    best <- min(rss)
    f_against_best(rss, best, fit_sigma2_scaled(object, best))
}

# F statistics of residual sums against the best sum, elementwise, on the residual variance s2
# (the best sum over the residual degrees of freedom, or a robust fit's).
f_against_best <- function(rss, best, s2) {
    fstat <- (rss - best) / s2
    fstat[rss == best] <- 0  # also where the best sum is 0
    fstat
}

# The anchor's confidence set as runs of consecutive candidate days (from, to), and the run
# holding the estimate as an interval (see anchor_sets()).
anchor_set <- function(object, level) {
    sets <- anchor_sets(list(object), level)
    list(runs = sets$runs[c("from", "to")], interval = unname(sets$interval[1L, ]))
}

# The anchor's confidence set of each of 'fits' at 'level', all at once: 'runs' the runs (fit,
# from, to) of consecutive candidate days whose F against the best (anchor_F()) lies within the
# F quantile, 'interval' a matrix of the run holding each estimate. Where the season test does not
# reject a flat curve at the set's level, the set is every candidate: the data show no season to
# place. Runs a cycle apart that touch are one run (cycle_joins()). A given anchor is its own set;
# without residual degrees of freedom the set is NA (one run from NA to NA). A fit without an
# anchor (a flat curve) holds its first run.
anchor_sets <- function(fits, level) {
    k <- length(fits)
    est <- vapply(fits, function(f) f$coefficients[["daymaxLN"]], 0)
    df <- vapply(fits, `[[`, 0L, "df.residual")
    L <- vapply(fits, function(f) as.double(f$dayinyear), 0)
    none <- df <= 0L
    fixed <- vapply(fits, `[[`, 0L, "rank") == 2L | none
    free <- which(!fixed)
    run_fit <- as.double(which(fixed))
    from <- to <- ifelse(none, NA_real_, est)[fixed]
    if (length(free)) {
        ff <- fits[free]
        K <- lengths(lapply(ff, `[[`, "anchors"))
        g <- rep.int(seq_along(ff), K)
        rss <- unlist(lapply(ff, `[[`, "rss.scaled"), use.names = FALSE)
        a <- as.double(unlist(lapply(ff, `[[`, "anchors"), use.names = FALSE))
        best <- vapply(ff, function(f) min(f$rss.scaled), 0)
        s2 <- vapply(seq_along(ff), function(i) fit_sigma2_scaled(ff[[i]], best[i]), 0)
        flat <- vapply(ff, no_season, NA, level = level)
        inside <- f_against_best(rss, best[g], s2[g]) <= stats::qf(level, 1, df[free])[g] | flat[g]
        r <- set_runs(g[inside], a[inside], est[free], L[free])
        run_fit <- c(run_fit, free[r$fit])
        from <- c(from, r$from)
        to <- c(to, r$to)
    }
    set_intervals(run_fit, from, to, est, none)
}

# The runs of consecutive candidate days of the anchor's sets, from the candidates within them
# (fit g, anchor a, in any order, repeats allowed) and each fit's estimate 'est' and cycle length
# L: list(fit, from, to), the run holding each estimate joined with those that continue it a
# cycle later or earlier (cycle_joins()).
set_runs <- function(g, a, est, L) {
    if (!length(g))
        return(list(fit = integer(), from = double(), to = double()))
    k <- length(est)
    o <- order(g, a, method = "radix")
    cg <- g[o]
    ca <- a[o]
    m <- length(ca)
    fresh <- c(TRUE, cg[-1L] != cg[-m] | ca[-1L] != ca[-m])
    cg <- cg[fresh]
    ca <- ca[fresh]
    m <- length(ca)
    start <- c(TRUE, cg[-1L] != cg[-m] | ca[-1L] - ca[-m] != 1)
    rg <- cg[start]
    rf <- ca[start]
    rt <- ca[c(which(start)[-1L] - 1L, m)]
    # The run holding each estimate (the first where there is none) takes in the runs that
    # continue it a cycle later or earlier, written on its side.
    e <- est
    holds <- which(rf <= e[rg] & e[rg] <= rt)
    h <- holds[match(seq_len(k), rg[holds])]
    h[is.na(h)] <- match(which(is.na(h)), rg)
    Lr <- L[rg]
    hr <- h[rg]
    later <- cycle_joins(rf[hr], rt[hr], rf, rt, Lr)
    earlier <- cycle_joins(rf, rt, rf[hr], rt[hr], Lr)
    joined <- seq_along(rf) != hr & (later | earlier)
    if (any(joined)) {
        shift <- ifelse(later, -Lr, Lr)[joined]
        j <- hr[joined]
        lo <- tapply(rf[joined] + shift, j, min)
        hi <- tapply(rt[joined] + shift, j, max)
        at <- as.integer(names(lo))
        rf[at] <- pmin(rf[at], lo)
        rt[at] <- pmax(rt[at], hi)
        rg <- rg[!joined]; rf <- rf[!joined]; rt <- rt[!joined]
    }
    list(fit = rg, from = rf, to = rt)
}

# The sets' runs (fit, from, to) in order of the fits, and the run holding each estimate 'est'
# (the first run of a fit without an anchor) as a matrix; 'none' the fits without residual
# degrees of freedom.
set_intervals <- function(run_fit, from, to, est, none) {
    k <- length(est)
    o <- order(run_fit, method = "radix")  # stable: each fit's runs keep their order
    runs <- data.frame(fit = as.integer(run_fit[o]), from = as.double(from[o]), to = as.double(to[o]))
    hit <- which(runs$from <= est[runs$fit] & est[runs$fit] <= runs$to)
    hit <- hit[match(seq_len(k), runs$fit[hit])]
    lone <- is.na(hit) & is.na(est) & !none
    hit[lone] <- match(which(lone), runs$fit)
    list(runs = runs, interval = cbind(lower = runs$from[hit], upper = runs$to[hit]))
}

# Whether the run of anchors (from2, to2), a cycle of 'year' days earlier, touches or overlaps the
# run (from1, to1): anchors a cycle apart give almost the same curve, so the two are one run
# across the end of the candidates' window, whatever its length. Elementwise; the one rule for
# one fit, many sites, the tidy output and the pixel layers.
cycle_joins <- function(from1, to1, from2, to2, year)
    from2 - year <= to1 + 1 & to2 - year >= from1 - 1

# The parameters confint() and summary() know: the coefficients and the derived midpoint and difference.
interval_parms <- c("maxLN", "minLN", "daymaxLN", "midpoint", "difference")

# The estimates and Wald standard errors (from vcov) of maxLN, minLN, the midpoint, the difference
# and the anchor, on the leaf N scale; the anchor's standard error NA where it was given.
wald_table <- function(object) {
    V <- fit_vcov_scaled(object)
    L <- rbind(maxLN = c(1, 0, 0), minLN = c(0, 1, 0), daymaxLN = c(0, 0, 1), midpoint = c(0.5, 0.5, 0),
               difference = c(1, -1, 0))
    k <- c(object$scale, object$scale, 1, object$scale, object$scale)
    cf <- object$coefficients
    cf[["daymaxLN"]] <- curve_anchor(object)  # an NA anchor (a flat curve) leaves the levels standing
    est <- drop(L %*% cf)
    est[["daymaxLN"]] <- object$coefficients[["daymaxLN"]]
    se <- sqrt(pmax(rowSums((L %*% V) * L), 0)) * k
    if (object$rank == 2L) se[["daymaxLN"]] <- NA
    cbind(estimate = est, se = se)
}

# The intervals of 'parm' at 'level' for one fit: a matrix (lower, upper) by parameter, with the
# attributes "anchor.set" and, for the levels whose profile set is not one run, "runs". Every
# many-site method and the tidy output take theirs from here.
fit_confint <- function(object, parm, level, method) {
    df <- object$df.residual
    pct <- paste(format(100 * c(1 - level, 1 + level) / 2, trim = TRUE, scientific = FALSE, digits = 3), "%")
    ci <- matrix(NA_real_, length(parm), 2L, dimnames = list(parm, pct))
    set <- anchor_set(object, level)
    if ("daymaxLN" %in% parm)
        ci["daymaxLN", ] <- set$interval
    levels <- setdiff(parm, "daymaxLN")
    runs <- NULL
    # Where the season test leaves a flat curve standing, so does each interval: a flat curve's
    # level is maxLN and minLN alike, so their sets take in the midpoint's, and the difference's
    # reaches 0 (the anchor's set is every candidate, from anchor_sets()). The profile alone, on
    # one degree of freedom for a curve whose anchor the data do not place, would exclude the flat
    # curve far more often than the level says.
    flat <- length(levels) && df > 0L && no_season(object, level)
    held <- if (flat) intersect(c("maxLN", "minLN"), levels) else character(0)
    asked <- levels
    if (length(held))
        levels <- union(levels, "midpoint")
    if (length(levels) && df > 0L) {
        extra <- setdiff(levels, parm)
        ci <- rbind(ci, matrix(NA_real_, length(extra), 2L, dimnames = list(extra, pct)))
        if (method == "wald") {
            tab <- wald_table(object)[levels, , drop = FALSE]
            tq <- stats::qt((1 + level) / 2, df)
            ci[levels, ] <- cbind(tab[, 1L] - tq * tab[, 2L], tab[, 1L] + tq * tab[, 2L])
            for (p in held)
                ci[p, ] <- range(ci[c(p, "midpoint"), ])
        } else {
            sets <- level_sets(object, levels, level)
            for (p in held)
                sets[[p]] <- merge_runs(c(sets[[p]][, 1L], sets$midpoint[, 1L]),
                                        c(sets[[p]][, 2L], sets$midpoint[, 2L]))
            sets <- sets[asked]
            ci[asked, ] <- t(vapply(sets, function(r) c(r[1L, 1L], r[nrow(r), 2L]), double(2L)))
            many <- vapply(sets, nrow, 0L) > 1L
            if (any(many))
                runs <- lapply(sets[many], function(r) `colnames<-`(r, c("lower", "upper")))
        }
        ci <- ci[parm, , drop = FALSE]
    }
    if (flat && "difference" %in% levels)
        ci["difference", 1L] <- 0
    attr(ci, "anchor.set") <- dated_runs(object, set$runs)
    if (!is.null(runs))
        attr(ci, "runs") <- runs
    ci
}

# 'parm' of confint() as names among interval_parms (numbers count in that order).
confint_parm <- function(parm, call) {
    if (is.numeric(parm)) parm <- interval_parms[parm]
    if (!is.character(parm) || !length(parm) || anyNA(parm) || !all(parm %in% interval_parms))
        signal_error(paste("'parm' must name or number coefficients of the fit: maxLN, minLN, daymaxLN,",
                           "or the midpoint or the difference"), call)
    parm
}

confint.seasonalLeafNfit <- function(object, parm, level = 0.95, method = c("profile", "wald"), ...) {
    call <- user_call(sys.call())
    no_dots(...)
    check_level(level, call)
    method <- choose_arg(method, call)
    parm <- if (missing(parm)) names(object$coefficients) else confint_parm(parm, call)
    ci <- fit_confint(object, parm, level, method)
    if (object$dated)
        class(ci) <- c("seasonalLeafNconfint", "matrix", "array")  # prints the anchor's bounds as Dates
    ci
}

# The intervals of a fit on Dates: the levels as numbers, the anchor's bounds as Dates.
print.seasonalLeafNconfint <- function(x, digits = getOption("digits"), ...) {
    no_dots(...)
    shown <- unclass(x)
    attr(shown, "anchor.set") <- attr(shown, "runs") <- NULL
    out <- matrix("", nrow(shown), ncol(shown), dimnames = dimnames(shown))
    anchor <- rownames(shown) == "daymaxLN"
    out[!anchor, ] <- format(shown[!anchor, , drop = FALSE], digits = digits)
    out[anchor, ] <- format(structure(shown[anchor, ], class = "Date"))
    print(out, quote = FALSE, right = TRUE)
    cat("anchor's confidence set:\n")
    print(attr(x, "anchor.set"), row.names = FALSE)
    invisible(x)
}

# The runs of the anchor's set as Dates for a fit on Dates.
dated_runs <- function(object, runs) {
    if (object$dated)
        runs[] <- lapply(runs, function(d) structure(d, class = "Date"))
    runs
}

profile.seasonalLeafNfit <- function(fitted, ...) {
    no_dots(...)
    fstat <- anchor_F(fitted)
    df <- fitted$df.residual
    structure(data.frame(anchor = as_fit_days(fitted, fitted$anchors), rss = fitted$rss, F = fstat,
                         p = if (df > 0L) stats::pf(fstat, 1, df, lower.tail = FALSE) else NA_real_),
              df = df, estimate = fitted$coefficients[["daymaxLN"]], lat = fitted$lat,
              season.p = if (fitted$rank == 3L) season_test(fitted)$p.value else NA_real_,
              class = c("seasonalLeafNprofile", "data.frame"))
}

# Fails for a robust fit, which has no likelihood nor nested F tests.
no_robust <- function(object, what, call) {
    if (!is.null(object$robust))
        signal_error(sprintf("%s is not defined for a robust fit", what), call)
}

logLik.seasonalLeafNfit <- function(object, REML = FALSE, ...) {
    no_dots(...)
    no_robust(object, "logLik()", user_call(sys.call()))
    if (!identical(REML, FALSE))
        signal_error("'REML' must be FALSE: the fit is by least squares", user_call(sys.call()))
    n <- object$nobs
    w <- object$weights
    lw <- if (is.null(w)) 0 else sum(log(w[w > 0]))
    # An exact fit (no residual) or one without an anchor (constant values) has no finite
    # likelihood to compare: NA, which a sum carries, never Inf.
    val <- if (!(object$deviance.scaled > 0) || is.na(object$coefficients[["daymaxLN"]])) NA_real_
           else 0.5 * (lw - n * (log(2 * pi) + 1 - log(n) + log(object$deviance.scaled) +
                                 2 * log(object$scale) + log(fit_wscale(object))))
    structure(val, nall = n, nobs = n, df = object$rank + 1L, class = "logLik")
}

# AIC and BIC as stats' default gives them, of one fit or a table of several; a many-site fit
# among them (its AIC() is one value per site, each site its own model) or a robust fit is
# refused in the user's call.
AIC.seasonalLeafNfit <- function(object, ..., k = 2) {
    comparable(object, list(...), "AIC()", user_call(sys.call()))
    NextMethod()
}

BIC.seasonalLeafNfit <- function(object, ...) {
    comparable(object, list(...), "BIC()", user_call(sys.call()))
    NextMethod()
}

comparable <- function(object, more, what, call) {
    one_site_only(more, what, call, "seasonalLeafNsites")
    for (f in c(list(object), more))
        if (inherits(f, "seasonalLeafNfit"))
            no_robust(f, what, call)
}

# The seasonal fit against a flat curve at the (weighted) mean; or a sequence of nested fits to
# the same observations, each against the one before, scaled by the largest.
anova.seasonalLeafNfit <- function(object, ...) {
    call <- user_call(sys.call())
    more <- list(...)
    nms <- names(more)
    if (!is.null(nms) && any(nzchar(nms)))
        signal_error(sprintf("unused argument '%s'", nms[nzchar(nms)][1L]), call)
    one_site_only(more, "anova()", call, "seasonalLeafNsites")
    if (!all(vapply(more, inherits, NA, "seasonalLeafNfit")))
        signal_error("every model given to anova() must be a seasonal leaf N fit", call)
    for (f in c(list(object), more))
        no_robust(f, "anova()", call)
    s <- object$scale
    if (!length(more)) {
        rss <- c(object$flat.scaled, object$deviance.scaled)
        df <- c(object$nobs - 1L, object$df.residual)
        heading <- "Analysis of variance: the seasonal curve against a flat one\n"
        rows <- c("flat", "seasonal")
    } else {
        fits <- c(list(object), more)
        same <- function(f) identical(f$day, object$day) && identical(f$leafN, object$leafN) &&
            identical(f$weights, object$weights)
        if (!all(vapply(fits, same, NA)))
            signal_error("the fits must be made on the same observations (and weights)", call)
        # A candidate is a curve only with its hemisphere and cycle length.
        alike <- function(f) lat_north(f$lat) == lat_north(object$lat) && f$dayinyear == object$dayinyear
        if (!all(vapply(fits, alike, NA)))
            signal_error("the fits must be nested: each of the same hemisphere and cycle length", call)
        for (i in seq_along(fits)[-1L])
            if (!all(fits[[i - 1L]]$anchors %in% fits[[i]]$anchors) &&
                !all(fits[[i]]$anchors %in% fits[[i - 1L]]$anchors))
                signal_error(paste("the fits must be nested: the candidate anchors of one must lie",
                                   "within the other's"), call)
        rss <- vapply(fits, function(f) f$deviance.scaled, 0)
        df <- vapply(fits, function(f) f$df.residual, 0L)
        heading <- "Analysis of variance of nested seasonal leaf N fits\n"
        rows <- as.character(seq_along(fits))
    }
    big <- which.min(df)
    ddf <- c(NA, -diff(df))
    dss <- c(NA, -diff(rss))
    fstat <- p <- rep(NA_real_, length(df))
    if (df[big] > 0L) {
        fstat <- dss / ddf / (rss[big] / df[big])
        fstat[!is.na(ddf) & ddf == 0] <- NA
        p <- stats::pf(abs(fstat), abs(ddf), df[big], lower.tail = FALSE)
    }
    u <- s^2 * fit_wscale(object)
    tab <- data.frame(df, rss * u, ddf, dss * u, fstat, p, row.names = rows)
    names(tab) <- c("Res.Df", "RSS", "Df", "Sum of Sq", "F", "Pr(>F)")
    structure(tab, heading = heading, class = c("anova", "data.frame"))
}

summary.seasonalLeafNfit <- function(object, level = 0.95, method = c("profile", "wald"), ...) {
    no_dots(...)
    call <- user_call(sys.call())
    check_level(level, call)
    method <- choose_arg(method, call)
    df <- object$df.residual
    # The linearised table of summary.nls(), the anchor's row without a test; print() shows
    # the profile intervals and the anchor's set in place of its standard errors.
    rows <- c("maxLN", "minLN", "midpoint", "difference", "daymaxLN")
    tab <- wald_table(object)[rows, , drop = FALSE]
    est <- tab[, 1L]
    se <- tab[, 2L]
    tval <- est / se
    # A test of anchor = 0 means nothing; one of difference = 0 is not a t test: the difference
    # sits on its bound where there is no season, and the anchor is then not identified. The
    # season test below is that test.
    tval[4:5] <- NA
    p <- if (df > 0L) 2 * stats::pt(abs(tval), df, lower.tail = FALSE) else rep(NA_real_, 5L)
    coefs <- cbind(Estimate = est, "Std. Error" = se, "t value" = tval, "Pr(>|t|)" = p)
    rows <- rows[1:4]
    ci <- fit_confint(object, c(rows, "daymaxLN"), level, method)
    st <- season_test(object)
    structure(list(call = object$call, coefficients = coefs, intervals = ci[rows, , drop = FALSE],
                   runs = attr(ci, "runs"), method = method,
                   sigma = sigma(object), df = df,
                   fstatistic = c(value = if (st$kind == "F") st$statistic else NA_real_,
                                  numdf = object$rank - 1L, dendf = df),
                   fpvalue = if (st$kind == "F") st$p.value else NA_real_, season = st,
                   anchor.set = attr(ci, "anchor.set"), anchor.interval = ci["daymaxLN", ],
                   anchor.all = object$rank == 3L && df > 0L &&
                       (no_season(object, level) || all(anchor_F(object) <= stats::qf(level, 1, df))),
                   level = level, lat = object$lat, dayinyear = object$dayinyear, dated = object$dated,
                   anchor = fit_anchor(object), given = object$rank == 2L, nobs = object$nobs,
                   weighted = !is.null(object$weights), na.action = object$na.action,
                   candidates = length(object$anchors), problems = fit_problems(object),
                   robust = if (!is.null(object$robust)) robust_line(object),
                   downweighted = if (!is.null(object$robust)) {
                       low <- robust_low(object)
                       data.frame(day = object$day[low], weight = object$robust$weights[low])
                   }),
              class = "summary.seasonalLeafNfit")
}

# The lines of 'head' followed by the items, separated by commas: no item broken, no line longer
# than the width (but for one item that is longer itself), the lines after the first indented.
pack_line <- function(head, items, width = getOption("width")) {
    items <- paste0(items, c(rep(",", length(items) - 1L), ""))
    lines <- character(0)
    line <- head
    for (it in items) {
        if (nchar(line) + 1L + nchar(it) > width && line != "") {
            lines <- c(lines, line)
            line <- ""
        }
        line <- paste0(line, if (line == "") "  " else " ", it)
    }
    c(lines, line)
}

print.summary.seasonalLeafNfit <- function(x, digits = max(3L, getOption("digits") - 3L),
                                           signif.stars = getOption("show.signif.stars"), ...) {
    no_dots(...)
    if (!is.null(x$call))
        cat("\nCall:\n", paste(deparse(x$call), collapse = "\n"), "\n", sep = "")
    cat("\n", fit_heading(x$lat, x$dayinyear), "\n\n", sep = "")
    pct <- colnames(x$intervals)
    if (x$method == "profile") {
        # The estimates with their profile intervals: a standard error would not give these.
        cat(sprintf("Coefficients, with %g%% profile intervals:\n", 100 * x$level))
        tab <- cbind(Estimate = x$coefficients[1:4, 1L], x$intervals)
        print(tab, digits = digits)
        if (length(x$runs))
            cat(sprintf("  (%s: the set falls in %s runs; the interval is their hull)\n",
                        paste(names(x$runs), collapse = ", "),
                        paste(vapply(x$runs, nrow, 0L), collapse = ", ")))
    } else {
        cat(sprintf("Coefficients, with standard errors and %g%% t intervals (linearised):\n", 100 * x$level))
        tab <- cbind(x$coefficients[1:4, 1:2], x$intervals, x$coefficients[1:4, 3:4])
        stats::printCoefmat(tab, digits = digits, signif.stars = signif.stars, P.values = TRUE,
                            has.Pvalue = TRUE, cs.ind = 1:4, tst.ind = 5L)
    }
    day <- function(d) if (x$dated) format(structure(as.double(d), class = "Date")) else format(as.double(d))
    if (x$given) {
        cat("\nThe anchor was given:", day(x$anchor), "\n")
    } else {
        runs <- x$anchor.set
        set <- if (anyNA(runs$from)) "not defined"
               else if (x$anchor.all)
                   sprintf("every candidate (%s)", if (x$candidates == x$dayinyear) "the whole cycle"
                                                   else paste(x$candidates, "candidates"))
               else ifelse(runs$from == runs$to, day(runs$from), paste(day(runs$from), "to", day(runs$to)))
        cat(sprintf("\nAnchor %s\n", day(x$anchor)))
        cat(pack_line(sprintf("%g%% confidence set from the profile of the residual sum:", 100 * x$level), set),
            sep = "\n")
    }
    sig <- if (x$df > 0L) format(signif(x$sigma, digits)) else "not defined"
    cat(sprintf("\nResidual standard error: %s on %d degrees of freedom%s\n", sig, x$df,
                if (!is.null(x$robust)) paste0(" (", robust_scale_words, ")") else ""))
    if (length(x$na.action))
        cat(sprintf("  (%s)\n", stats::naprint(x$na.action)))
    st <- x$season
    pv <- if (is.na(st$p.value)) "NA" else format.pval(st$p.value, digits = digits)
    if (st$kind == "F")
        cat(sprintf("Seasonal against flat: F = %s on %d and %d DF, p-value: %s\n",
                    format(signif(st$statistic, digits)), st$df, st$df.residual, pv))
    else
        cat(sprintf("Seasonal against flat at the given anchor: one-sided t = %s on %d DF, p-value: %s\n",
                    format(signif(st$statistic, digits)), st$df.residual, pv))
    cat(fit_counts(x$nobs, x$weighted, x$candidates), "\n", sep = "")
    if (!is.null(x$robust)) {
        cat(x$robust, sep = "\n")
        low <- x$downweighted
        if (nrow(low)) {
            shown <- seq_len(min(10L, nrow(low)))
            cat(strwrap(paste0("below 0.5 (day and weight): ",
                               paste(sprintf("%s (%s)", day(low$day[shown]), format(round(low$weight[shown], 2))),
                                     collapse = ", "),
                               if (nrow(low) > 10L) sprintf(" and %d more", nrow(low) - 10L)),
                        width = 0.9 * getOption("width"), indent = 2L, exdent = 4L), sep = "\n")
        }
    }
    for (m in x$problems)
        cat(strwrap(paste("Note:", m), width = 0.9 * getOption("width"), exdent = 2L), sep = "\n")
    cat("\n")
    invisible(x)
}

# The days of 'newdata': a data frame's day column (the formula's name for it, or "day"), or days.
newdata_days <- function(object, newdata, call) {
    if (is.data.frame(newdata)) {
        day_col <- if (!is.null(object$names)) object$names[["day"]] else "day"
        days <- newdata_column(object, newdata, day_col)
        if (is.null(days))
            signal_error(sprintf("'newdata' must have a column '%s'", day_col), call)
        newdata <- days
    }
    check_dated(newdata, "newdata", object$dated, "the days of the fit", call)
    newdata
}

# The side 'name' of the fit's formula (as deparsed) read from data frame 'newdata': its column of
# that name, or the expression evaluated in it as model.frame() evaluates it. NULL where it cannot
# be read.
newdata_column <- function(object, newdata, name) {
    if (name %in% names(newdata))
        return(newdata[[name]])
    expr <- tryCatch(str2lang(name), error = function(e) NULL)
    if (!is.call(expr))
        return(NULL)
    env <- if (!is.null(object$terms)) environment(object$terms) else baseenv()
    tryCatch(eval(expr, newdata, env), error = function(e) NULL)
}

# Days 'd' given for a fit (numbers, or Dates for a fit on Dates) as day numbers, checked as
# seasonalLeafN() checks its 'day'.
fit_days <- function(object, d, call) {
    if (is.object(d))
        check_classes(d, fit_anchor(object), call)
    as_days(d, "day", call)
}

# The weights of new observations for predict(): positive finite numbers or NA (which gives NA
# intervals), one or one per day.
prediction_weights <- function(weights, n, call) {
    if (!(is.numeric(weights) || is.logical(weights) && all(is.na(weights))) || !(length(weights) %in% c(1L, n)) ||
        any(!is.na(weights) & (!is.finite(weights) | weights <= 0)))
        signal_error(sprintf("'weights' must be positive finite numbers (or NA), one or one per day (%d)", n), call)
    as.double(weights)
}

predict.seasonalLeafNfit <- function(object, newdata, se.fit = FALSE,
                                     interval = c("none", "confidence", "prediction"), level = 0.95,
                                     weights = 1, ...) {
    call <- user_call(sys.call())
    no_dots(...)
    interval <- choose_arg(interval, call)
    check_flag(se.fit, "se.fit", call)
    check_level(level, call)
    cf <- object$coefficients
    if (missing(newdata)) {
        d <- object$day
        days <- NULL
        fit <- object$fitted.values
    } else {
        d <- newdata_days(object, newdata, call)
        days <- fit_days(object, d, call)
        fit <- named(curve_at(days, cf[["maxLN"]], cf[["minLN"]], as.integer(curve_anchor(object)), object$lat,
                              object$dayinyear), names(d))
    }
    if (!se.fit && interval == "none")
        return(if (missing(newdata)) stats::napredict(object$na.action, fit) else fit)
    if (interval == "prediction") {
        if (missing(weights) && !is.null(object$weights)) {
            if (missing(newdata)) {
                weights <- object$weights
                signal_warning("assuming prediction variance inversely proportional to the weights of the fit",
                               call, kind = "argument")
            } else {
                signal_warning("assuming constant prediction variance even though the fit is weighted",
                               call, kind = "argument")
            }
        }
        weights <- prediction_weights(weights, length(d), call)
    }
    V <- fit_vcov_scaled(object)
    J <- fit_gradient(object, d, days)
    se <- sqrt(pmax(rowSums((J %*% V) * J), 0)) * object$scale
    sig <- sigma(object)
    df <- object$df.residual
    if (interval != "none") {
        # A new observation of weight w varies by sigma^2 / w, sigma that of a unit weight: the
        # noise of the scaled sums times the ratio of the weights' divisor to w, so that a weight
        # near the smallest double loses nothing.
        width <- if (interval == "confidence") se else sqrt(se^2 + noise_sd_scaled(object)^2 *
                                                                (noise_wscale(object) / weights) * object$scale^2)
        tq <- if (df > 0L) stats::qt((1 + level) / 2, df) else NA_real_
        fit <- cbind(fit = fit, lwr = fit - tq * width, upr = fit + tq * width)
        rownames(fit) <- names(se)
    }
    if (missing(newdata)) {
        fit <- stats::napredict(object$na.action, fit)
        se <- stats::napredict(object$na.action, se)
    }
    if (se.fit) list(fit = fit, se.fit = se, df = df, residual.scale = sig) else fit
}

as.data.frame.seasonalLeafNfit <- function(x, row.names = NULL, optional = FALSE, ...) {
    no_dots(...)
    out <- data.frame(day = x$day, observed = x$leafN, fitted = x$fitted.values, residual = x$residuals,
                      row.names = row.names)
    if (!is.null(x$weights))
        out$weights <- x$weights
    if (!is.null(x$robust))
        out$robustness <- x$robust$weights
    out
}

