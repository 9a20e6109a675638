# Inference on a seasonal leaf N fit in R's usual shapes: summary, vcov, confint, profile of the
# anchor, logLik, anova, predict with standard errors and intervals, as.data.frame, and plots.
#
# The levels' uncertainty is linearised at the fit: sigma^2 (J'WJ)^-1, with J the derivatives of
# the curve at the observed days, the anchor's column from the sine's derivative, so that the
# anchor's uncertainty reaches the levels. The anchor's confidence set comes from the residual
# sums of all candidates: every candidate whose F statistic against the best lies within the
# F quantile on 1 and n - p degrees of freedom. Sums are taken on the scaled values (fit$scale).

# The derivatives of the curve by maxLN, minLN and daymaxLN at the days d, on the scaled levels.
fit_gradient <- function(object, d) {
    cf <- object$coefficients
    a <- cf[["daymaxLN"]]
    s <- seasonalLeafN(d, 0.5, -0.5, fit_anchor(object), object$lat, object$dayinyear)
    quarter <- if (object$lat > 0) -0.25 else 0.25
    ds <- -cos(((as.double(d) - a) / object$dayinyear + quarter) * 6.283) * 6.283 / object$dayinyear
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
    F <- (rss - best) / (best / object$df.residual)
    F[rss == best] <- 0  # also where the best sum is 0
    F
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
    cut <- which(diff(cand) != 1)
    from <- cand[c(1L, cut + 1L)]
    to <- cand[c(cut, length(cand))]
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

check_level <- function(level) {
    if (!is.numeric(level) || length(level) != 1L || is.na(level) || level <= 0 || level >= 1)
        stop("'level' must be a single number between 0 and 1", call. = FALSE)
}

confint.seasonalLeafNfit <- function(object, parm, level = 0.95, ...) {
    no_dots(...)
    check_level(level)
    cf <- object$coefficients
    se <- sqrt(diag(fit_vcov_scaled(object))) * c(object$scale, object$scale, 1)
    q <- stats::qt((1 + level) / 2, object$df.residual)
    pct <- paste(format(100 * c(1 - level, 1 + level) / 2, trim = TRUE, scientific = FALSE, digits = 3), "%")
    ci <- cbind(cf[1:2] - q * se[1:2], cf[1:2] + q * se[1:2])
    set <- anchor_set(object, level)
    ci <- rbind(ci, daymaxLN = set$interval)
    dimnames(ci) <- list(names(cf), pct)
    if (!missing(parm)) {
        if (is.numeric(parm)) parm <- names(cf)[parm]
        if (!is.character(parm) || anyNA(parm) || !all(parm %in% names(cf)))
            stop("'parm' must name or number coefficients of the fit: maxLN, minLN, daymaxLN")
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
    F <- anchor_F(fitted)
    structure(data.frame(anchor = as_fit_days(fitted, fitted$anchors), rss = fitted$rss, F = F,
                         p = stats::pf(F, 1, fitted$df.residual, lower.tail = FALSE)),
              df = fitted$df.residual, estimate = fitted$coefficients[["daymaxLN"]], lat = fitted$lat,
              class = c("seasonalLeafNprofile", "data.frame"))
}

# What the anchor marks on the curve, for the latitudes of the fits shown.
anchor_marks <- function(lat) {
    if (is.null(lat) || (any(lat > 0) && any(lat <= 0))) "north: the low, south: the high"
    else if (lat[1L] > 0) "the curve's low" else "the curve's high"
}

# A date axis with month-and-year ticks (every 1, 2, 3, 6 or 12 months, at most about 9) over
# the range 'at' of Dates.
date_axis <- function(side, at, ...) {
    span <- range(as.double(at), na.rm = TRUE)
    months <- diff(span) / 30.4
    step <- c(1, 2, 3, 6, 12)[findInterval(months, c(0, 9, 18, 27, 54), left.open = TRUE)]
    step <- if (is.na(step)) 12 * ceiling(months / 108) else step
    first <- as.POSIXlt(structure(span[1L], class = "Date"))
    first$mday <- 1L
    first$mon <- first$mon - first$mon %% step
    ticks <- seq(as.Date(first), structure(span[2L] + 31 * step, class = "Date"),
                 by = paste(step, "months"))
    graphics::axis.Date(side, at = ticks, format = if (step >= 12) "%Y" else "%b %Y", ...)
}

# The square root of F against the candidate anchor (so that both the dip and the far candidates
# show), with the threshold of the confidence set and the set itself marked on it.
plot.seasonalLeafNprofile <- function(x, y, level = 0.95,
                                      xlab = NULL, ylab = "sqrt(F) against the best anchor",
                                      main = "Profile of the anchor", ...) {
    if (!missing(y))
        stop("unused argument 'y'")
    if (is.null(xlab))
        xlab <- paste0("candidate anchor (", anchor_marks(attr(x, "lat")), ")")
    check_level(level)
    check_graphics(...)
    o <- order(x$anchor)
    threshold <- sqrt(stats::qf(level, 1, attr(x, "df")))
    root <- sqrt(x$F[o])
    dots <- list(...)
    dates <- inherits(x$anchor, "Date") && !identical(dots$xaxt, "n")
    if (dates) dots$xaxt <- "n"
    if (is.null(dots$ylim))
        dots$ylim <- c(0, max(root[is.finite(root)], 2 * threshold))
    do.call(graphics::plot, c(list(x$anchor[o], root, type = "l", xlab = xlab, ylab = ylab, main = main),
                              dots))
    if (dates)
        date_axis(1L, x$anchor)
    graphics::abline(h = threshold, lty = 2, col = "#b2182b")
    inside <- ifelse(root <= threshold, threshold, NA)
    graphics::lines(x$anchor[o], inside, lwd = 5, col = "#b2182b", lend = 1)
    graphics::legend("right", c("sqrt(F) of the candidate",
                                   sprintf("%g%% threshold, F(1, %d)", 100 * level, attr(x, "df")),
                                   "confidence set"),
                     lty = c(1, 2, 1), lwd = c(1, 1, 5), col = c("black", "#b2182b", "#b2182b"),
                     bty = "n", cex = 0.8, bg = "white")
    invisible(x)
}

logLik.seasonalLeafNfit <- function(object, REML = FALSE, ...) {
    no_dots(...)
    if (!identical(REML, FALSE))
        stop("'REML' must be FALSE: the fit is by least squares")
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
    more <- list(...)
    nms <- names(more)
    if (!is.null(nms) && any(nzchar(nms)))
        stop(sprintf("unused argument '%s'", nms[nzchar(nms)][1L]))
    if (!all(vapply(more, inherits, NA, "seasonalLeafNfit")))
        stop("every model given to anova() must be a seasonal leaf N fit")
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
            stop("the fits must be made on the same observations (and weights)")
        for (i in seq_along(fits)[-1L])
            if (!all(fits[[i - 1L]]$anchors %in% fits[[i]]$anchors) &&
                !all(fits[[i]]$anchors %in% fits[[i - 1L]]$anchors))
                stop("the fits must be nested: the candidate anchors of one must lie within the other's")
        rss <- vapply(fits, function(f) f$deviance.scaled, 0)
        df <- vapply(fits, function(f) f$df.residual, 0L)
        heading <- "Analysis of variance of nested seasonal leaf N fits\n"
        rows <- as.character(seq_along(fits))
    }
    big <- which.min(df)
    scale2 <- rss[big] / df[big]
    ddf <- c(NA, -diff(df))
    dss <- c(NA, -diff(rss))
    F <- dss / ddf / scale2
    F[!is.na(ddf) & ddf == 0] <- NA
    p <- stats::pf(abs(F), abs(ddf), df[big], lower.tail = FALSE)
    table <- data.frame(df, rss * s^2, ddf, dss * s^2, F, p, row.names = rows)
    names(table) <- c("Res.Df", "RSS", "Df", "Sum of Sq", "F", "Pr(>F)")
    structure(table, heading = heading, class = c("anova", "data.frame"))
}

summary.seasonalLeafNfit <- function(object, level = 0.95, ...) {
    no_dots(...)
    check_level(level)
    cf <- object$coefficients
    V <- fit_vcov_scaled(object)
    # Midpoint and difference are linear in the two levels.
    L <- rbind(maxLN = c(1, 0, 0), minLN = c(0, 1, 0), midpoint = c(0.5, 0.5, 0),
               difference = c(1, -1, 0), daymaxLN = c(0, 0, 1))
    est <- drop(L %*% cf)
    k <- c(rep(object$scale, 4L), 1)
    se <- sqrt(pmax(rowSums((L %*% V) * L), 0)) * k
    df <- object$df.residual
    t <- est / se
    t[5L] <- NA  # a test of anchor = 0 means nothing
    if (object$rank == 2L) se[5L] <- NA
    table <- cbind(Estimate = est, "Std. Error" = se, "t value" = t,
                   "Pr(>|t|)" = 2 * stats::pt(abs(t), df, lower.tail = FALSE))
    a <- anova(object)
    structure(list(call = object$call, coefficients = table, sigma = sigma(object), df = df,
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
newdata_days <- function(object, newdata) {
    if (is.data.frame(newdata)) {
        col <- if (!is.null(object$names)) object$names[["day"]] else "day"
        if (!col %in% names(newdata))
            stop(sprintf("'newdata' must have a column '%s'", col), call. = FALSE)
        newdata <- newdata[[col]]
    }
    check_dated(newdata, "newdata", object$dated, "the days of the fit", call = NULL)
    newdata
}

predict.seasonalLeafNfit <- function(object, newdata, se.fit = FALSE,
                                     interval = c("none", "confidence", "prediction"), level = 0.95, ...) {
    no_dots(...)
    interval <- match.arg(interval)
    if (!is.logical(se.fit) || length(se.fit) != 1L || is.na(se.fit))
        stop("'se.fit' must be TRUE or FALSE")
    check_level(level)
    cf <- object$coefficients
    if (missing(newdata)) {
        d <- object$day
        fit <- object$fitted.values
    } else {
        d <- newdata_days(object, newdata)
        fit <- seasonalLeafN(d, cf[["maxLN"]], cf[["minLN"]], fit_anchor(object), object$lat,
                             object$dayinyear)
    }
    if (!se.fit && interval == "none")
        return(if (missing(newdata)) stats::napredict(object$na.action, fit) else fit)
    V <- fit_vcov_scaled(object)
    J <- fit_gradient(object, d)
    se <- sqrt(pmax(rowSums((J %*% V) * J), 0)) * object$scale
    sig <- sigma(object)
    if (missing(newdata)) {
        fit <- stats::napredict(object$na.action, fit)
        se <- stats::napredict(object$na.action, se)
    }
    if (interval != "none") {
        width <- if (interval == "confidence") se else sqrt(se^2 + sig^2)
        q <- stats::qt((1 + level) / 2, object$df.residual)
        fit <- cbind(fit = fit, lwr = fit - q * width, upr = fit + q * width)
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

# Fails on a '...' argument that neither plot.default() nor par() takes.
check_graphics <- function(..., set = "type", call = sys.call(-1L)) {
    nms <- names(list(...))
    if (...length() && (is.null(nms) || !all(nzchar(nms))))
        stop(simpleError("unused argument: every further argument must be named", call))
    known <- c(names(graphics::par(no.readonly = FALSE)), names(formals(graphics::plot.default)),
               "cex.main", "cex.lab", "cex.axis", "col.main", "font.main")
    bad <- setdiff(nms, known)
    if (length(bad))
        stop(simpleError(sprintf("unused argument '%s'", bad[1L]), call))
    # What the panels draw themselves.
    bad <- intersect(nms, set)
    if (length(bad))
        stop(simpleError(sprintf("'%s' cannot be given: the plot sets it", bad[1L]), call))
}

# The style of the observation points: pch, col and cex from '...' (the caller's graphical
# parameters), the rest of '...' apart.
point_style <- function(...) {
    dots <- list(...)
    pick <- function(what, default) if (is.null(dots[[what]])) default else dots[[what]]
    list(pch = pick("pch", 19), col = pick("col", "black"), cex = pick("cex", 0.7),
         rest = dots[setdiff(names(dots), c("pch", "col", "cex"))])
}

# The fit panel: observations, fitted curve with its confidence band, the anchor, a legend.
fit_panel <- function(x, level, xlab, ylab, main, legend = TRUE, axis = TRUE, ...) {
    style <- point_style(...)
    span <- range(as.double(x$day))
    curve <- unique(round(seq(span[1L], span[2L], length.out = min(diff(span) + 1, 2000))))
    days <- as_fit_days(x, as.integer(curve))
    band <- predict(x, days, interval = "confidence", level = level)
    anchor <- fit_anchor(x)
    rest <- style$rest
    ylim <- rest$ylim
    if (is.null(ylim)) {
        ylim <- range(x$leafN, band, na.rm = TRUE)
        if (legend) ylim[2L] <- ylim[2L] + 0.25 * diff(ylim)
    }
    xlim <- if (is.null(rest$xlim)) range(as_fit_days(x, span), anchor) else rest$xlim
    rest$xlim <- rest$ylim <- NULL
    dates <- x$dated && axis && !identical(rest$xaxt, "n")
    if (dates || !axis) rest$xaxt <- "n"
    do.call(graphics::plot, c(list(as_fit_days(x, x$day), x$leafN, type = "n", xlim = xlim, ylim = ylim,
                                   xlab = xlab, ylab = ylab, main = main), rest))
    if (dates)
        date_axis(1L, xlim)
    ok <- is.finite(band[, "lwr"])
    if (any(ok))
        graphics::polygon(c(days[ok], rev(days[ok])), c(band[ok, "lwr"], rev(band[ok, "upr"])),
                          col = "#1b6ca833", border = NA)
    graphics::lines(days, band[, "fit"], lwd = 2, col = "#1b6ca8")
    graphics::points(as_fit_days(x, x$day), x$leafN, pch = style$pch, col = style$col, cex = style$cex)
    graphics::abline(v = anchor, lty = 2, col = "grey40")
    if (legend)
        graphics::legend("topleft", ncol = 2L, bty = "n", cex = 0.75,
                         fit_legend(x$lat, level, x$rank == 2L),
                         pch = c(style$pch[1L], NA, 15, NA), lty = c(NA, 1, NA, 2), lwd = c(NA, 2, NA, 1),
                         col = c(style$col[1L], "#1b6ca8", "#1b6ca833", "grey40"),
                         pt.cex = c(style$cex[1L], 1, 2, 1))
}

# The legend's words for the observations, the curve, its band and the anchor.
fit_legend <- function(lat, level, given = FALSE)
    c("observed", "fitted", sprintf("%g%% confidence", 100 * level),
      sprintf("%s anchor (%s)", if (given) "given" else "fitted", anchor_marks(lat)))

# Panel 1: the observations, the fitted curve with its confidence band and the anchor; panel 2:
# the residuals against the day.
plot.seasonalLeafNfit <- function(x, y, which = 1:2, level = 0.95,
                                  xlab = if (x$dated) "date of the observation" else "day of the observation",
                                  ylab = "leaf nitrogen", main = "Seasonal leaf N fit", ...) {
    if (!missing(y))
        stop("unused argument 'y'")
    if (!is.numeric(which) || !length(which) || !all(which %in% 1:2))
        stop("'which' must be 1 (the fit), 2 (the residuals) or both")
    check_level(level)
    check_graphics(...)
    which <- sort(unique(which))
    if (length(which) == 2L) {
        old <- graphics::par(no.readonly = TRUE)
        on.exit(graphics::par(old))
        graphics::layout(matrix(1:2), heights = c(2, 1))
        graphics::par(mar = c(0.5, 4.1, 3.1, 2.1), oma = c(1.5, 0, 0, 0))
        fit_panel(x, level, "", ylab, main, axis = FALSE, ...)
        graphics::par(mar = c(2.6, 4.1, 0.5, 2.1))
        xlab_r <- xlab
        main <- ""
        xlab <- ""
    }
    if (1L %in% which && length(which) == 1L)
        fit_panel(x, level, xlab, ylab, main, ...)
    if (2L %in% which) {
        style <- point_style(...)
        rest <- style$rest
        xlim <- if (is.null(rest$xlim)) range(as_fit_days(x, range(as.double(x$day))), fit_anchor(x))
                else rest$xlim
        rest$xlim <- rest$ylim <- NULL  # 'ylim' is for the leaf N axis
        dates <- x$dated && !identical(rest$xaxt, "n")
        if (dates) rest$xaxt <- "n"
        do.call(graphics::plot, c(list(as_fit_days(x, x$day), x$residuals, pch = style$pch, col = style$col,
                                       cex = style$cex, xlim = xlim, xlab = xlab, ylab = "residual",
                                       main = main), rest))
        if (dates)
            date_axis(1L, xlim)
        graphics::abline(h = 0, col = "#1b6ca8")
        if (length(which) == 2L)
            graphics::mtext(xlab_r, side = 1, line = 0.3, outer = TRUE)
    }
    invisible(x)
}
