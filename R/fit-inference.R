# Inference on a seasonal leaf N fit in R's usual shapes: summary, vcov, confint, profile of the
# anchor, logLik, anova, predict with standard errors and intervals, and as.data.frame.
#
# The levels' uncertainty is linearised at the fit: sigma^2 (J'WJ)^-1, with J the derivatives of
# the curve at the observed days, the anchor's column from the sine's derivative, so that the
# anchor's uncertainty reaches the levels. The anchor's confidence set comes from the residual
# sums of all candidates: every candidate whose F statistic against the best lies within the
# F quantile on 1 and n - p degrees of freedom. Sums are taken on the scaled values (fit$scale).

# The derivatives of the curve by maxLN, minLN and daymaxLN at the days d, on the scaled levels;
# 'days', when given, is fit_days() of d.
fit_gradient <- function(object, d, days = NULL) {
    if (is.null(days))
        days <- fit_days(object, d, NULL)
    cf <- object$coefficients
    a <- cf[["daymaxLN"]]
    north <- object$lat > 0
    s <- named(sine_terms(days, as.integer(a), object$dayinyear, north), names(d))
    ds <- -sine_slope(as.double(d) - a, object$dayinyear, north)
    cbind(maxLN = 0.5 + s, minLN = 0.5 - s,
          daymaxLN = (cf[["maxLN"]] - cf[["minLN"]]) / object$scale * ds)
}

# The covariance of (maxLN, minLN, daymaxLN) on the scaled levels; the anchor's row and column
# are 0 when it was given, NA everywhere when the curve is flat and the anchor not identified.
fit_vcov_scaled <- function(object) {
    nm <- c("maxLN", "minLN", "daymaxLN")
    V <- matrix(NA_real_, 3L, 3L, dimnames = list(nm, nm))
    if (object$df.residual <= 0L)
        return(V)
    pos <- if (is.null(object$weights)) TRUE else object$weights > 0
    J <- fit_gradient(object, object$day[pos])
    if (!is.null(object$weights))
        J <- J * sqrt(object$weights[pos])
    p <- object$rank
    R <- qr(J[, seq_len(p), drop = FALSE])
    if (R$rank < p)
        return(V)
    s2 <- object$deviance.scaled / object$df.residual
    V[] <- 0
    V[seq_len(p), seq_len(p)] <- s2 * chol2inv(qr.R(R))
    V
}

vcov.seasonalLeafNfit <- function(object, ...) {
    no_dots(...)
    k <- c(object$scale, object$scale, 1)
    fit_vcov_scaled(object) * outer(k, k)
}

# The candidates' F statistics against the best, on 1 and df.residual degrees of freedom.
anchor_F <- function(object) {
    rss <- object$rss.scaled
    best <- min(rss)
    fstat <- (rss - best) / (best / object$df.residual)
    fstat[rss == best] <- 0  # also where the best sum is 0
    fstat
}

# The anchor's confidence set as runs of consecutive candidate days (from, to), and the run
# holding the estimate as an interval. A run that ends on the last day of a cycle of candidates
# continues with the run on its first day: anchors a cycle apart give almost the same curve.
anchor_set <- function(object, level) {
    a <- object$anchors
    est <- object$coefficients[["daymaxLN"]]
    if (object$rank == 2L || object$df.residual <= 0L)
        return(list(runs = data.frame(from = est, to = est), interval = c(est, est)))
    cand <- sort(unique(a[anchor_F(object) <= stats::qf(level, 1, object$df.residual)]))
    breaks <- which(diff(cand) != 1)
    from <- cand[c(1L, breaks + 1L)]
    to <- cand[c(breaks, length(cand))]
    k <- length(from)
    if (k > 1L && to[k] - from[1L] == object$dayinyear - 1L) {
        # Joined across the cycle's end, written on the side of the estimate.
        L <- object$dayinyear
        joined <- if (est <= to[1L]) c(from[k] - L, to[1L]) else c(from[k], to[1L] + L)
        from <- c(joined[1L], from[-c(1L, k)])
        to <- c(joined[2L], to[-c(1L, k)])
    }
    hit <- which(from <= est & est <= to)[1L]
    list(runs = data.frame(from = as.double(from), to = as.double(to)),
         interval = c(from[hit], to[hit]))
}

confint.seasonalLeafNfit <- function(object, parm, level = 0.95, ...) {
    call <- user_call(sys.call())
    no_dots(...)
    check_level(level, call)
    cf <- object$coefficients
    se <- sqrt(diag(fit_vcov_scaled(object))) * c(object$scale, object$scale, 1)
    tq <- stats::qt((1 + level) / 2, object$df.residual)
    pct <- paste(format(100 * c(1 - level, 1 + level) / 2, trim = TRUE, scientific = FALSE, digits = 3), "%")
    ci <- cbind(cf[1:2] - tq * se[1:2], cf[1:2] + tq * se[1:2])
    set <- anchor_set(object, level)
    ci <- rbind(ci, daymaxLN = set$interval)
    dimnames(ci) <- list(names(cf), pct)
    if (!missing(parm)) {
        if (is.numeric(parm)) parm <- names(cf)[parm]
        if (!is.character(parm) || anyNA(parm) || !all(parm %in% names(cf)))
            signal_error("'parm' must name or number coefficients of the fit: maxLN, minLN, daymaxLN", call)
        ci <- ci[parm, , drop = FALSE]
    }
    attr(ci, "anchor.set") <- dated_runs(object, set$runs)
    ci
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
    structure(data.frame(anchor = as_fit_days(fitted, fitted$anchors), rss = fitted$rss, F = fstat,
                         p = stats::pf(fstat, 1, fitted$df.residual, lower.tail = FALSE)),
              df = fitted$df.residual, estimate = fitted$coefficients[["daymaxLN"]], lat = fitted$lat,
              class = c("seasonalLeafNprofile", "data.frame"))
}

logLik.seasonalLeafNfit <- function(object, REML = FALSE, ...) {
    no_dots(...)
    if (!identical(REML, FALSE))
        signal_error("'REML' must be FALSE: the fit is by least squares", user_call(sys.call()))
    n <- object$nobs
    w <- object$weights
    lw <- if (is.null(w)) 0 else sum(log(w[w > 0]))
    val <- 0.5 * (lw - n * (log(2 * pi) + 1 - log(n) + log(object$deviance.scaled) +
                            2 * log(object$scale)))
    structure(val, nall = n, nobs = n, df = object$rank + 1L, class = "logLik")
}

# The seasonal fit against a flat curve at the (weighted) mean; or a sequence of nested fits to
# the same observations, each against the one before, scaled by the largest.
anova.seasonalLeafNfit <- function(object, ...) {
    call <- user_call(sys.call())
    more <- list(...)
    nms <- names(more)
    if (!is.null(nms) && any(nzchar(nms)))
        signal_error(sprintf("unused argument '%s'", nms[nzchar(nms)][1L]), call)
    if (!all(vapply(more, inherits, NA, "seasonalLeafNfit")))
        signal_error("every model given to anova() must be a seasonal leaf N fit", call)
    s <- object$scale
    if (!length(more)) {
        y <- object$leafN / s
        w <- object$weights
        if (is.null(w)) w <- rep(1, length(y))
        flat <- sum(w * (y - sum(w * y) / sum(w))^2)
        rss <- c(flat, object$deviance.scaled)
        df <- c(object$nobs - 1L, object$df.residual)
        heading <- "Analysis of variance: the seasonal curve against a flat one\n"
        rows <- c("flat", "seasonal")
    } else {
        fits <- c(list(object), more)
        same <- function(f) identical(f$day, object$day) && identical(f$leafN, object$leafN) &&
            identical(f$weights, object$weights)
        if (!all(vapply(fits, same, NA)))
            signal_error("the fits must be made on the same observations (and weights)", call)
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
    scale2 <- rss[big] / df[big]
    ddf <- c(NA, -diff(df))
    dss <- c(NA, -diff(rss))
    fstat <- dss / ddf / scale2
    fstat[!is.na(ddf) & ddf == 0] <- NA
    p <- stats::pf(abs(fstat), abs(ddf), df[big], lower.tail = FALSE)
    tab <- data.frame(df, rss * s^2, ddf, dss * s^2, fstat, p, row.names = rows)
    names(tab) <- c("Res.Df", "RSS", "Df", "Sum of Sq", "F", "Pr(>F)")
    structure(tab, heading = heading, class = c("anova", "data.frame"))
}

summary.seasonalLeafNfit <- function(object, level = 0.95, ...) {
    no_dots(...)
    check_level(level, user_call(sys.call()))
    cf <- object$coefficients
    V <- fit_vcov_scaled(object)
    # Midpoint and difference are linear in the two levels.
    L <- rbind(maxLN = c(1, 0, 0), minLN = c(0, 1, 0), midpoint = c(0.5, 0.5, 0),
               difference = c(1, -1, 0), daymaxLN = c(0, 0, 1))
    est <- drop(L %*% cf)
    k <- c(rep(object$scale, 4L), 1)
    se <- sqrt(pmax(rowSums((L %*% V) * L), 0)) * k
    df <- object$df.residual
    tval <- est / se
    tval[5L] <- NA  # a test of anchor = 0 means nothing
    if (object$rank == 2L) se[5L] <- NA
    coefs <- cbind(Estimate = est, "Std. Error" = se, "t value" = tval,
                   "Pr(>|t|)" = 2 * stats::pt(abs(tval), df, lower.tail = FALSE))
    a <- anova(object)
    structure(list(call = object$call, coefficients = coefs, sigma = sigma(object), df = df,
                   fstatistic = c(value = a$F[2L], numdf = a$Df[2L], dendf = df),
                   fpvalue = a[["Pr(>F)"]][2L],
                   anchor.set = dated_runs(object, anchor_set(object, level)$runs),
                   level = level, lat = object$lat, dayinyear = object$dayinyear, dated = object$dated,
                   anchor = fit_anchor(object), given = object$rank == 2L, nobs = object$nobs,
                   weighted = !is.null(object$weights), na.action = object$na.action,
                   candidates = length(object$anchors)),
              class = "summary.seasonalLeafNfit")
}

print.summary.seasonalLeafNfit <- function(x, digits = max(3L, getOption("digits") - 3L),
                                           signif.stars = getOption("show.signif.stars"), ...) {
    no_dots(...)
    if (!is.null(x$call))
        cat("\nCall:\n", paste(deparse(x$call), collapse = "\n"), "\n", sep = "")
    cat("\nSeasonal leaf N fit, ", if (x$lat > 0) "northern" else "southern", " hemisphere (lat ",
        format(x$lat), "), cycle of ", x$dayinyear, " days\n\nCoefficients:\n", sep = "")
    stats::printCoefmat(x$coefficients[1:4, ], digits = digits, signif.stars = signif.stars,
                        P.values = TRUE, has.Pvalue = TRUE)
    day <- function(d) if (x$dated) format(d) else format(as.double(d))
    if (x$given) {
        cat("\nThe anchor was given:", day(x$anchor), "\n")
    } else {
        runs <- x$anchor.set
        cat(sprintf("\nAnchor %s, standard error %s days\n", day(x$anchor),
                    format(signif(x$coefficients[5L, 2L], digits))))
        cat(sprintf("%g%% confidence set from the profile of the residual sum: %s\n", 100 * x$level,
                    paste(ifelse(runs$from == runs$to, day(runs$from),
                                 paste(day(runs$from), "to", day(runs$to))), collapse = ", ")))
    }
    cat(sprintf("\nResidual standard error: %s on %d degrees of freedom\n",
                format(signif(x$sigma, digits)), x$df))
    if (length(x$na.action))
        cat(sprintf("  (%s)\n", stats::naprint(x$na.action)))
    f <- x$fstatistic
    cat(sprintf("Seasonal against flat: F = %s on %d and %d DF, p-value: %s\n",
                format(signif(f[["value"]], digits)), as.integer(f[["numdf"]]), as.integer(f[["dendf"]]),
                format.pval(x$fpvalue, digits = digits)))
    cat(sprintf("%d observations%s, best of %d candidate anchors\n\n", x$nobs,
                if (x$weighted) " (weighted)" else "", x$candidates))
    invisible(x)
}

# The days of 'newdata': a data frame's day column (the formula's name for it, or "day"), or days.
newdata_days <- function(object, newdata, call) {
    if (is.data.frame(newdata)) {
        day_col <- if (!is.null(object$names)) object$names[["day"]] else "day"
        if (!day_col %in% names(newdata))
            signal_error(sprintf("'newdata' must have a column '%s'", day_col), call)
        newdata <- newdata[[day_col]]
    }
    check_dated(newdata, "newdata", object$dated, "the days of the fit", call)
    newdata
}

# Days 'd' given for a fit (numbers, or Dates for a fit on Dates) as day numbers, checked as
# seasonalLeafN() checks its 'day'.
fit_days <- function(object, d, call) {
    if (is.object(d))
        check_classes(d, fit_anchor(object), call)
    as_days(d, "day", call)
}

predict.seasonalLeafNfit <- function(object, newdata, se.fit = FALSE,
                                     interval = c("none", "confidence", "prediction"), level = 0.95, ...) {
    call <- user_call(sys.call())
    no_dots(...)
    interval <- match.arg(interval)
    if (!is.logical(se.fit) || length(se.fit) != 1L || is.na(se.fit))
        signal_error("'se.fit' must be TRUE or FALSE", call)
    check_level(level, call)
    cf <- object$coefficients
    if (missing(newdata)) {
        d <- object$day
        days <- NULL
        fit <- object$fitted.values
    } else {
        d <- newdata_days(object, newdata, call)
        days <- fit_days(object, d, call)
        fit <- named(curve_at(days, cf[["maxLN"]], cf[["minLN"]], as.integer(cf[["daymaxLN"]]), object$lat,
                              object$dayinyear), names(d))
    }
    if (!se.fit && interval == "none")
        return(if (missing(newdata)) stats::napredict(object$na.action, fit) else fit)
    V <- fit_vcov_scaled(object)
    J <- fit_gradient(object, d, days)
    se <- sqrt(pmax(rowSums((J %*% V) * J), 0)) * object$scale
    sig <- sigma(object)
    if (missing(newdata)) {
        fit <- stats::napredict(object$na.action, fit)
        se <- stats::napredict(object$na.action, se)
    }
    if (interval != "none") {
        width <- if (interval == "confidence") se else sqrt(se^2 + sig^2)
        tq <- stats::qt((1 + level) / 2, object$df.residual)
        fit <- cbind(fit = fit, lwr = fit - tq * width, upr = fit + tq * width)
        rownames(fit) <- names(se)
    }
    if (se.fit) list(fit = fit, se.fit = se, df = object$df.residual, residual.scale = sig) else fit
}

as.data.frame.seasonalLeafNfit <- function(x, row.names = NULL, optional = FALSE, ...) {
    no_dots(...)
    out <- data.frame(day = x$day, observed = x$leafN, fitted = x$fitted.values, residual = x$residuals,
                      row.names = row.names)
    if (!is.null(x$weights))
        out$weights <- x$weights
    out
}

