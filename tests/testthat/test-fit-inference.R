# The inference methods of a fit against lm() with the anchor fixed and nls() started at the fit,
# the anchor's confidence set against a brute force over the candidates, and the refusal of
# arguments a method does not know.

set.seed(11)
obs_day <- sort(sample(0:729, 30L))
obs_w <- c(0, runif(29L, 0.3, 3))
obs <- function(lat, sd = 0.08) seasonalLeafN(obs_day, 2.4, 1.6, 130L, lat) + rnorm(30L, sd = sd)
obs_north <- obs(52)
obs_south <- obs(-34)

# lm() of the same curve with the anchor 'a' fixed: the levels are its two coefficients.
lm_at <- function(y, a, lat, w = NULL) {
    s <- seasonalLeafN(obs_day, 0.5, -0.5, a, lat)
    d <- data.frame(y = y, up = 0.5 + s, down = 0.5 - s)
    if (is.null(w)) lm(y ~ 0 + up + down, d) else lm(y ~ 0 + up + down, d, weights = w)
}

test_that("with one given anchor, the methods give what lm() gives", {
    cases <- list(north = list(obs_north, 52, NULL), "south, weighted, a zero weight" = list(obs_south, -34, obs_w))
    new <- data.frame(day = c(-50L, 5L, 400L, 1000L))
    for (what in names(cases)) {
        y <- cases[[what]][[1L]]; lat <- cases[[what]][[2L]]; w <- cases[[what]][[3L]]
        fit <- fitSeasonalLeafN(obs_day, y, lat, anchors = 128L, weights = w)
        ref <- lm_at(y, 128L, lat, w)
        sref <- summary(ref)
        expect_equal(unname(coef(fit)[1:2]), unname(coef(ref)), tolerance = 1e-12, label = what)
        expect_equal(unname(vcov(fit)[1:2, 1:2]), unname(vcov(ref)), tolerance = 1e-10, label = what)
        expect_identical(unname(vcov(fit)[3L, ]), c(0, 0, 0), label = what)
        expect_equal(sigma(fit), sigma(ref), tolerance = 1e-12, label = what)
        expect_identical(df.residual(fit), df.residual(ref), label = what)
        expect_identical(nobs(fit), nobs(ref), label = what)
        expect_equal(logLik(fit), logLik(ref), tolerance = 1e-12, label = what)
        expect_equal(c(AIC(fit), BIC(fit)), c(AIC(ref), BIC(ref)), tolerance = 1e-12, label = what)
        expect_equal(unname(confint(fit)[1:2, ]), unname(confint(ref)), tolerance = 1e-10, label = what)
        expect_equal(unname(confint(fit, level = 0.8)[1:2, ]), unname(confint(ref, level = 0.8)),
                     tolerance = 1e-10, label = what)
        expect_equal(unname(summary(fit)$coefficients[1:2, ]), unname(sref$coefficients),
                     tolerance = 1e-10, label = what)
        expect_equal(residuals(fit, type = "pearson"), unname(residuals(ref, type = "pearson")),
                     tolerance = 1e-12, label = what)
        expect_equal(residuals(fit), unname(residuals(ref)), tolerance = 1e-12, label = what)
        s <- seasonalLeafN(new$day, 0.5, -0.5, 128L, lat)
        at <- data.frame(up = 0.5 + s, down = 0.5 - s)
        for (interval in c("confidence", "prediction"))
            expect_equal(unname(predict(fit, new, interval = interval, level = 0.9, weights = 2)),
                         unname(predict(ref, at, interval = interval, level = 0.9, weights = 2)),
                         tolerance = 1e-10, label = paste(what, interval))
        p <- predict(fit, new$day, se.fit = TRUE)
        pref <- predict(ref, at, se.fit = TRUE)
        expect_equal(p$se.fit, unname(pref$se.fit), tolerance = 1e-10, label = what)
        expect_identical(p$df, pref$df, label = what)
        expect_equal(p$residual.scale, pref$residual.scale, tolerance = 1e-12, label = what)
        # Against the flat curve: lm()'s overall F, on 1 and n - 2 degrees of freedom here.
        flat <- if (is.null(w)) lm(y ~ 1) else lm(y ~ 1, weights = w)
        a <- anova(fit)
        aref <- anova(flat, ref)
        expect_equal(a$F[2L], aref$F[2L], tolerance = 1e-9, label = what)
        expect_equal(a[["Pr(>F)"]][2L], aref[["Pr(>F)"]][2L], tolerance = 1e-9, label = what)
        expect_identical(as.integer(a$Res.Df), as.integer(aref$Res.Df), label = what)
    }
})

test_that("with the anchor searched, vcov, standard errors, sigma and logLik are those of nls() at the fit", {
    cases <- list(north = list(obs_north, 52, NULL), "south, weighted" = list(obs_south, -34, obs_w),
                  Dates = list(obs_north, 52, NULL, as.Date("2020-03-01")))
    for (what in names(cases)) {
        y <- cases[[what]][[1L]]; lat <- cases[[what]][[2L]]; w <- cases[[what]][[3L]]
        origin <- if (length(cases[[what]]) > 3L) cases[[what]][[4L]] else 0L
        fit <- fitSeasonalLeafN(origin + obs_day, y, lat, weights = w)
        cf <- coef(fit)
        q <- if (lat > 0) -0.25 else 0.25
        d <- data.frame(y = y, t = obs_day)  # nls() on day numbers from the first day
        # At most zero iterations: the estimates, gradient and residuals nls() reports are the fit's.
        ref <- suppressWarnings(nls(y ~ (hi + lo) * 0.5 + (hi - lo) * sin(((t - a) / 365 + q) * 6.283), d,
                                    start = list(hi = cf[["maxLN"]], lo = cf[["minLN"]], a = cf[["daymaxLN"]] - as.double(origin)),
                                    weights = w, control = nls.control(maxiter = 0L, warnOnly = TRUE)))
        # nls() differentiates numerically: agreement to about 1e-8.
        expect_equal(unname(vcov(fit)), unname(vcov(ref)), tolerance = 1e-6, label = what)
        expect_equal(unname(summary(fit)$coefficients[c(1L, 2L, 5L), 2L]),
                     unname(summary(ref)$coefficients[, 2L]), tolerance = 1e-6, label = what)
        expect_equal(sigma(fit), sigma(ref), tolerance = 1e-12, label = what)
        expect_equal(logLik(fit), logLik(ref), tolerance = 1e-12, label = what)
        expect_identical(attr(logLik(fit), "df"), 4L, label = what)
        # The midpoint and the difference, linear in the levels.
        V <- vcov(fit)
        expect_equal(summary(fit)$coefficients[c("midpoint", "difference"), 2L],
                     sqrt(c(midpoint = sum(V[1:2, 1:2]) / 4, difference = V[1, 1] + V[2, 2] - 2 * V[1, 2])),
                     tolerance = 1e-12, label = what)
        # Confidence band at new days: the delta method with nls()'s gradient.
        new <- c(-30L, 0L, 333L)
        f <- function(p) (p[1L] + p[2L]) * 0.5 + (p[1L] - p[2L]) * sin(((as.double(new) - p[3L]) / 365 + q) * 6.283)
        g <- vapply(1:3, function(j) {
            e <- replace(numeric(3L), j, 1e-6)
            (f(coef(ref) + e) - f(coef(ref) - e)) / 2e-6
        }, double(3L))
        expect_equal(predict(fit, origin + new, se.fit = TRUE)$se.fit, sqrt(rowSums((g %*% vcov(ref)) * g)),
                     tolerance = 1e-6, label = what)
    }
})

test_that("the anchor's profile and confidence set are lm() over every candidate, in runs that wrap", {
    # The truth on the first observed day: the set reaches over the cycle's end, the estimate on
    # one side of it or the other.
    for (seed in c(7L, 4L)) {
        set.seed(seed)
        day <- sort(c(0L, sample(1:729, 19L)))
        y <- seasonalLeafN(day, 2.4, 1.6, 0L, 52) + rnorm(20L, sd = 0.2)
        fit <- fitSeasonalLeafN(day, y, 52)
        prof <- profile(fit)
        # lm() at each candidate, the flat curve where its difference is negative.
        rss <- vapply(0:364, function(a) {
            s <- seasonalLeafN(day, 0.5, -0.5, a, 52)
            ref <- lm(y ~ s)
            if (coef(ref)[[2L]] > 0) deviance(ref) else sum((y - mean(y))^2)
        }, 0)
        expect_identical(prof$anchor, 0:364)
        expect_equal(prof$rss, rss, tolerance = 1e-9)
        F <- (rss - min(rss)) / (min(rss) / 17)
        expect_equal(prof$F, F, tolerance = 1e-6)
        expect_equal(prof$p, pf(F, 1, 17, lower.tail = FALSE), tolerance = 1e-6)
        inside <- (0:364)[F <= qf(0.95, 1, 17)]
        ci <- confint(fit)
        set <- attr(ci, "anchor.set")
        expect_true(any(inside > 300) && any(inside < 10), label = seed)  # the fixture must wrap
        expect_identical(sort(unlist(Map(function(a, b) (a:b) %% 365, set$from, set$to))), as.double(inside))
        est <- coef(fit)[["daymaxLN"]]
        expect_true(ci["daymaxLN", 1L] <= est && est <= ci["daymaxLN", 2L], label = seed)
        expect_identical(ci["daymaxLN", 2L] - ci["daymaxLN", 1L], length(inside) - 1, label = seed)
        expect_identical(confint(fit, "daymaxLN")[1L, ], ci["daymaxLN", ])
        expect_output(print(summary(fit)),
                      sprintf("95%% confidence set from the profile of the residual sum: %g to %g",
                              ci["daymaxLN", 1L], ci["daymaxLN", 2L]), fixed = TRUE)
    }
})

test_that("anova compares nested fits on the same observations as anova.lm does", {
    fixed <- fitSeasonalLeafN(obs_day, obs_north, 52, anchors = 120L)
    some <- fitSeasonalLeafN(obs_day, obs_north, 52, anchors = 110:150)
    full <- fitSeasonalLeafN(obs_day, obs_north, 52)
    a <- anova(fixed, some, full)
    expect_identical(as.integer(a$Res.Df), c(28L, 27L, 27L))
    expect_equal(a$RSS, c(deviance(fixed), deviance(some), deviance(full)))
    expect_equal(a$F[2L], (deviance(fixed) - deviance(some)) / (deviance(full) / 27))
    expect_equal(a[["Pr(>F)"]][2L], pf(a$F[2L], 1, 27, lower.tail = FALSE))
    cases <- list(
        list(quote(anova(full, fitSeasonalLeafN(obs_day, obs_south, 52))),
             "the fits must be made on the same observations (and weights)"),
        list(quote(anova(fitSeasonalLeafN(obs_day, obs_north, 52, anchors = 90:100), some)),
             "the fits must be nested: the candidate anchors of one must lie within the other's"),
        # The same candidates in the other hemisphere or over another cycle are other curves.
        list(quote(anova(fixed, fitSeasonalLeafN(obs_day, obs_north, -52))),
             "the fits must be nested: each of the same hemisphere and cycle length"),
        list(quote(anova(fixed, fitSeasonalLeafN(obs_day, obs_north, 52, dayinyear = 366L))),
             "the fits must be nested: each of the same hemisphere and cycle length"),
        list(quote(anova(full, lm(obs_north ~ 1))), "every model given to anova() must be a seasonal leaf N fit"),
        list(quote(anova(full, test = "Chisq")), "unused argument 'test'"))
    expect_errors(cases)
})

test_that("an argument a method does not know is an error naming it", {
    fit <- fitSeasonalLeafN(obs_day, obs_north, 52)
    calls <- list(quote(fitSeasonalLeafN(obs_day, obs_north, 52, wts = 1)), quote(print(fit, width = 3)),
                  quote(coef(fit, complete = TRUE)), quote(fitted(fit, type = 1)), quote(residuals(fit, kind = "pearson")),
                  quote(deviance(fit, x = 1)), quote(nobs(fit, use.fallback = TRUE)), quote(df.residual(fit, x = 1)),
                  quote(sigma(fit, use.fallback = TRUE)), quote(vcov(fit, complete = TRUE)),
                  quote(confint(fit, levels = 0.9)), quote(profile(fit, which = 1)), quote(logLik(fit, x = 1)),
                  quote(summary(fit, correlation = TRUE)), quote(print(summary(fit), symbolic.cor = TRUE)),
                  quote(predict(fit, day = 1:3)), quote(predict(fit, 1:3, type = "response")),
                  quote(as.data.frame(fit, stringsAsFactors = TRUE)), quote(plot(fit, bins = 10)),
                  quote(plot(profile(fit), level = 0.9, which = 2)),
                  quote(fitSeasonalLeafN(y ~ d, data.frame(y = obs_north, d = obs_day), lat = 52, offset = 1)))
    for (cl in calls) {
        arg <- setdiff(names(cl), "")
        arg <- arg[length(arg)]
        grDevices::pdf(NULL)
        expect_errors(list(list(cl, sprintf("unused argument '%s'", arg))))
        grDevices::dev.off()
    }
    cases <- list(
        list(quote(residuals(fit, type = "partial")), "'type' must be one of \"working\""),
        list(quote(predict(fit, 1:3, interval = "tolerance")), "'interval' must be one of \"none\""),
        list(quote(predict(fit, 1:3, se.fit = NA)), "'se.fit' must be TRUE or FALSE"),
        list(quote(predict(fit, 1:3, level = 95)), "'level' must be a single number between 0 and 1"),
        list(quote(confint(fit, "lat")), "'parm' must name or number coefficients of the fit"),
        list(quote(logLik(fit, REML = TRUE)), "'REML' must be FALSE"),
        list(quote(plot(fit, which = 3)), "'which' must be 1 (the fit), 2 (the residuals) or both"),
        list(quote(plot(fit, 1)), "unused argument 'y'"))
    expect_errors(cases)
})

test_that("summary, print and as.data.frame show the fit", {
    fit <- fitSeasonalLeafN(as.Date("2020-01-01") + obs_day, obs_north, 52, weights = obs_w)
    out <- capture.output(s <- print(summary(fit)))
    expect_s3_class(s, "summary.seasonalLeafNfit")
    for (line in c("maxLN", "minLN", "midpoint", "difference", "Anchor 2020-", "standard error", "Residual standard error",
                   "on 26 degrees of freedom", "Seasonal against flat: F =", "on 2 and 26 DF",
                   "29 observations (weighted), best of 365 candidate anchors"))
        expect_match(out, line, fixed = TRUE, all = FALSE)
    d <- as.data.frame(fit)
    expect_identical(names(d), c("day", "observed", "fitted", "residual", "weights"))
    expect_s3_class(d$day, "Date")
    expect_identical(d$fitted, fitted(fit))
})
