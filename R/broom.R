# broom's tidy(), glance() and augment() for one fit and for many sites, with broom's column
# names. They are registered on the generics of the 'generics' package (which broom re-exports)
# when that package is loaded, so neither is needed to install or use the rest of the package.
# The anchor's row has its values in columns of its own (fit-tables.R): anchor (a Date for a fit
# on Dates), anchor.doy and, with conf.int, anchor.low and anchor.high.

# A data frame as broom gives it: a tibble when the 'tibble' package is there.
as_tidy <- function(df) {
    rownames(df) <- NULL
    if (requireNamespace("tibble", quietly = TRUE)) tibble::as_tibble(df) else df
}

# The coefficients' rows: estimate, standard error, t statistic and its p-value (none for the
# anchor, whose uncertainty is its confidence set), and with conf.int the intervals of confint().
tidy_rows <- function(est, se, df, ci = NULL) {
    t <- est / se
    out <- data.frame(term = rep(c("maxLN", "minLN", "daymaxLN"), length.out = length(est)), estimate = est,
                      std.error = se, statistic = t, p.value = 2 * stats::pt(abs(t), df, lower.tail = FALSE),
                      stringsAsFactors = FALSE)
    if (!is.null(ci)) {
        out$conf.low <- ci[, 1L]
        out$conf.high <- ci[, 2L]
    }
    out
}

tidy.seasonalLeafNfit <- function(x, conf.int = FALSE, conf.level = 0.95, ...) {
    call <- user_call(sys.call())
    no_dots(...)
    check_flag(conf.int, "conf.int", call)
    check_level(conf.level, call, "conf.level")
    se <- sqrt(diag(vcov(x)))
    se[3L] <- NA
    ci <- if (conf.int) confint(x, level = conf.level)
    w <- fit_windows(list(x))
    doy <- anchor_doy(x$coefficients[[3L]], w$first, w$year)
    as_tidy(anchor_columns(tidy_rows(unname(x$coefficients), unname(se), x$df.residual, ci), isTRUE(x$dated),
                           "term", doy))
}

tidy.seasonalLeafNsites <- function(x, conf.int = FALSE, conf.level = 0.95, ...) {
    call <- user_call(sys.call())
    no_dots(...)
    check_flag(conf.int, "conf.int", call)
    check_level(conf.level, call, "conf.level")
    tab <- sites_table(x, conf.level)
    k <- nrow(tab)
    est <- as.vector(rbind(tab$maxLN, tab$minLN, as.double(tab$daymaxLN)))
    se <- as.vector(rbind(tab$se.maxLN, tab$se.minLN, NA_real_))
    df <- rep(df.residual(x), each = 3L)
    ci <- NULL
    if (conf.int) {
        c2 <- confint(x, level = conf.level)
        at <- match(paste(rep(x$sites, each = 3L), c("maxLN", "minLN", "daymaxLN")), paste(c2$site, c2$parameter))
        day <- c2$parameter == "daymaxLN"
        ci <- cbind(ifelse(day, as.double(c2$anchor.lower), c2$lower)[at],
                    ifelse(day, as.double(c2$anchor.upper), c2$upper)[at])
    }
    w <- sites_windows(x)
    doy <- rep(anchor_doy(as.double(tab$daymaxLN), w$first, w$year), each = 3L)
    as_tidy(anchor_columns(data.frame(site = rep(x$sites, each = 3L), tidy_rows(est, se, df, ci),
                                      stringsAsFactors = FALSE), x$dated, "term", doy))
}

# One row: the residual standard error, the season test (statistic, p.value, df: the F over
# both harmonic terms, or with one given anchor the one-sided t, see season_test()), R^2 and its
# adjusted form against the flat curve at the (weighted) mean, the log-likelihood, AIC, BIC,
# deviance, residual df and observations. A robust fit has no likelihood: those columns are NA;
# its test and R^2 are on its weighted sums.
glance.seasonalLeafNfit <- function(x, ...) {
    no_dots(...)
    plain <- is.null(x$robust)
    st <- season_test(x)
    r2 <- fit_r_squared(x)
    as_tidy(data.frame(sigma = sigma(x), statistic = st$statistic, p.value = st$p.value, df = st$df,
                       r.squared = r2[[1L]], adj.r.squared = r2[[2L]],
                       logLik = if (plain) as.numeric(logLik(x)) else NA_real_,
                       AIC = if (plain) stats::AIC(x) else NA_real_, BIC = if (plain) stats::BIC(x) else NA_real_,
                       deviance = deviance(x), df.residual = x$df.residual, nobs = x$nobs))
}

# R^2 of a fit against the flat curve, nested in it, and its adjusted form on the residual
# degrees of freedom; NA where the observations do not vary or no degree of freedom is left.
fit_r_squared <- function(x) {
    flat <- x$flat.scaled
    if (!(flat > 0))
        return(c(NA_real_, NA_real_))
    r2 <- 1 - x$deviance.scaled / flat
    c(r2, if (x$df.residual > 0L) 1 - (1 - r2) * (x$nobs - 1) / x$df.residual else NA_real_)
}

glance.seasonalLeafNsites <- function(x, ...) {
    no_dots(...)
    tab <- sites_table(x, 0.95)
    fitted <- !is.na(tab$n)
    v <- lapply(sites_scalars(x), unname)
    as_tidy(data.frame(site = x$sites, sigma = tab$sigma, statistic = tab$F, p.value = tab$p,
                       df = ifelse(fitted, x$rank - 1L, NA_integer_), r.squared = v$r.squared,
                       adj.r.squared = v$adj.r.squared, logLik = v$logLik,
                       AIC = -2 * v$logLik + 2 * v$df, BIC = -2 * v$logLik + log(unname(nobs(x))) * v$df,
                       deviance = v$deviance,
                       df.residual = df.residual(x), nobs = nobs(x), stringsAsFactors = FALSE))
}

# The observations (or 'data', one row per observation; or 'newdata') with the fitted values
# (.fitted), residuals (.resid) and, as predict() gives them, standard errors (.se.fit) and
# intervals (.lower, .upper).
augment.seasonalLeafNfit <- function(x, data = NULL, newdata = NULL, se_fit = FALSE,
                                     interval = c("none", "confidence", "prediction"), conf.level = 0.95, ...) {
    call <- user_call(sys.call())
    no_dots(...)
    check_flag(se_fit, "se_fit", call)
    check_level(conf.level, call, "conf.level")
    interval <- choose_arg(interval, call)
    nm <- if (!is.null(x$names)) x$names else c(leafN = "leafN", day = "day")
    if (is.null(newdata)) {
        base <- augment_data(x, data, nm, call)
        p <- predict_for(call, x, se.fit = TRUE, interval = interval, level = conf.level)
        resid <- residuals(x)
        infl <- fit_influence(x)
    } else {
        infl <- NULL
        base <- if (is.data.frame(newdata)) newdata else stats::setNames(data.frame(newdata), nm[["day"]])
        p <- predict_for(call, x, base, se.fit = TRUE, interval = interval, level = conf.level)
        y <- base[[nm[["leafN"]]]]
        resid <- if (!is.null(y)) y - (if (interval == "none") p$fit else p$fit[, "fit"])
    }
    augment_columns(base, p, resid, se_fit, interval, infl)
}

# The influence of each observation on a fit, at its fitted anchor: .hat the leverage of the
# weighted least-squares fit of the levels with the anchor held there (what lm() gives at that
# anchor: the anchor's own uncertainty is not in it), .std.resid the residual times the square
# root of its prior weight over sigma() and sqrt(1 - .hat), .cooksd Cook's distance on the fit's
# parameters (rank). Observations of weight 0 have .hat 0; NA where the leverage is 1 or no
# degree of freedom is left. Padded for na.exclude as the residuals are.
fit_influence <- function(x) {
    w <- fit_weights_scaled(x)
    n <- length(x$residuals)
    w <- if (is.null(w)) rep(1, n) else w
    s <- sine_terms(as.integer(x$day), as.integer(curve_anchor(x)), x$dayinyear, lat_north(x$lat))
    j <- level_gradient(s)
    X <- cbind(j$maxLN, j$minLN) * sqrt(w)
    pos <- w > 0
    hat <- double(n)
    q <- qr(X[pos, , drop = FALSE])
    hat[pos] <- if (q$rank == 2L) rowSums(qr.Q(q)^2) else NA_real_
    pw <- if (is.null(x$weights)) 1 else x$weights
    std <- x$residuals * sqrt(pw) / sigma(x) / sqrt(1 - hat)
    std[!(hat < 1) | x$df.residual <= 0L] <- NA_real_
    cooks <- std^2 * hat / (x$rank * (1 - hat))
    lapply(list(hat = hat, std.resid = std, cooksd = cooks), function(v) stats::naresid(x$na.action, v))
}

# predict() for augment(): its warnings carry the user's call to augment().
predict_for <- function(call, ...)
    withCallingHandlers(predict(...), seasonalLeafN_warning = function(w) {
        w$call <- call
        warning(w)
        invokeRestart("muffleWarning")
    })

augment.seasonalLeafNsites <- function(x, data = NULL, newdata = NULL, se_fit = FALSE,
                                       interval = c("none", "confidence", "prediction"), conf.level = 0.95, ...) {
    call <- user_call(sys.call())
    no_dots(...)
    check_flag(se_fit, "se_fit", call)
    check_level(conf.level, call, "conf.level")
    interval <- choose_arg(interval, call)
    nm <- if (!is.null(x$names)) x$names else c(leafN = "leafN", day = "day", site = "site")
    if (is.null(newdata)) {
        base <- augment_data(x, data, nm, call)
        # Each site's predict() of its own rows and its influence, a column at a time.
        each <- each_fit(x, function(f)
            if (!is.null(f)) list(p = predict_for(call, f, se.fit = TRUE, interval = interval, level = conf.level),
                                  infl = fit_influence(f)))
        column <- function(get) site_values(x, lapply(each, function(e) if (!is.null(e)) get(e$p)))
        p <- list(fit = if (interval == "none") column(function(p) p$fit)
                        else cbind(fit = column(function(p) p$fit[, "fit"]), lwr = column(function(p) p$fit[, "lwr"]),
                                   upr = column(function(p) p$fit[, "upr"])),
                  se.fit = column(function(p) p$se.fit))
        resid <- residuals(x)
        infl <- lapply(c(hat = "hat", std.resid = "std.resid", cooksd = "cooksd"), function(k)
            site_values(x, lapply(each, function(e) if (!is.null(e)) e$infl[[k]])))
    } else {
        infl <- NULL
        base <- newdata
        p <- predict_for(call, x, newdata, se.fit = TRUE, interval = interval, level = conf.level)
        y <- if (is.data.frame(newdata)) newdata[[nm[["leafN"]]]]
        resid <- if (!is.null(y)) y - (if (interval == "none") p$fit else p$fit[, "fit"])
    }
    augment_columns(base, p, resid, se_fit, interval, infl)
}

# The rows augment() adds its columns to: 'data' as given (one row per observation, or per
# observation before the NA action dropped some), or the fit's own observations.
augment_data <- function(x, data, nm, call) {
    n <- length(residuals(x))
    if (is.null(data)) {
        out <- list(x$leafN, x$day)
        names(out) <- nm[c("leafN", "day")]
        if (inherits(x, "seasonalLeafNsites"))
            out <- c(stats::setNames(list(as.character(x$site)), nm[["site"]]), out)
        out <- as.data.frame(out, stringsAsFactors = FALSE, optional = TRUE)
        if (!is.null(x$weights))
            out$.weights <- x$weights
        if (nrow(out) != n) {
            # na.exclude: the rows dropped come back, with their observed values where they have them.
            out <- out[stats::naresid(x$na.action, seq_len(nrow(out))), , drop = FALSE]
            row.names(out) <- NULL
            cols <- c(nm, weights = ".weights")
            for (what in intersect(names(x$excluded), names(cols)))
                if (!is.null(out[[cols[[what]]]]))
                    out[[cols[[what]]]][x$na.action] <- x$excluded[[what]]
        }
        return(out)
    }
    if (!is.data.frame(data))
        signal_error("'data' must be a data frame", call)
    if (nrow(data) == n)
        return(data)
    if (length(x$na.action) && nrow(data) == n + length(x$na.action))
        return(data[-x$na.action, , drop = FALSE])
    signal_error(sprintf("'data' must have one row per observation of the fit (%d)", n), call)
}

# 'base' with .fitted, .resid, the standard errors and intervals asked for, and the influence
# 'infl' (fit_influence()) where given.
augment_columns <- function(base, p, resid, se_fit, interval, infl = NULL) {
    fit <- p$fit
    if (interval == "none") {
        base$.fitted <- as.vector(fit)
    } else {
        base$.fitted <- unname(fit[, "fit"])
        base$.lower <- unname(fit[, "lwr"])
        base$.upper <- unname(fit[, "upr"])
    }
    if (!is.null(resid))
        base$.resid <- as.vector(resid)
    if (se_fit)
        base$.se.fit <- as.vector(p$se.fit)
    if (!is.null(infl)) {
        base$.hat <- as.vector(infl$hat)
        base$.std.resid <- as.vector(infl$std.resid)
        base$.cooksd <- as.vector(infl$cooksd)
    }
    as_tidy(base)
}

# Pooled fits: tidy() a row per parameter (and site, for levels per site) as summary() gives them,
# the shared anchor in its own columns; glance() one row; augment() the observations with the
# fitted values and residuals.
tidy.seasonalLeafNpool <- function(x, conf.int = FALSE, conf.level = 0.95, ...) {
    call <- user_call(sys.call())
    no_dots(...)
    check_flag(conf.int, "conf.int", call)
    check_level(conf.level, call, "conf.level")
    tab <- pool_estimates(x, conf.level)
    # The levels' t statistics and p-values on the reference of their Wald intervals; none for
    # the anchor, whose uncertainty is its set.
    t <- tab$estimate / tab$std.error
    out <- data.frame(site = tab$site, term = tab$parameter, estimate = tab$estimate, std.error = tab$std.error,
                      statistic = t, p.value = 2 * stats::pt(abs(t), pool_level_df(x), lower.tail = FALSE),
                      stringsAsFactors = FALSE)
    if (conf.int) {
        out$conf.low <- tab$lower
        out$conf.high <- tab$upper
    }
    as_tidy(pool_anchor_columns(x, out, "term"))
}

glance.seasonalLeafNpool <- function(x, ...) {
    no_dots(...)
    ll <- logLik(x)
    as_tidy(data.frame(pool = x$pool, sigma = sigma(x), logLik = as.numeric(ll), AIC = stats::AIC(x),
                       BIC = stats::BIC(x), deviance = deviance(x), df.residual = x$df.residual, nobs = x$nobs,
                       sites = length(x$sites), stringsAsFactors = FALSE))
}

augment.seasonalLeafNpool <- function(x, data = NULL, ...) {
    no_dots(...)
    nm <- if (!is.null(x$names)) x$names else c(leafN = "leafN", day = "day", site = "site")
    if (is.null(data)) {
        base <- stats::setNames(data.frame(as.character(x$site), x$leafN, x$day, stringsAsFactors = FALSE),
                                nm[c("site", "leafN", "day")])
        base$.fitted <- x$fitted.values
        base$.resid <- x$leafN - x$fitted.values
    } else {
        # The data before or after the NA action, as for one fit (padded for na.exclude).
        base <- augment_data(x, data, nm, user_call(sys.call()))
        base$.fitted <- as.vector(fitted(x))
        base$.resid <- as.vector(residuals(x))
    }
    as_tidy(base)
}
