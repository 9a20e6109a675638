# The levels' profile intervals against a brute-force profile, the fits the data do not identify,
# weights that scale as lm()'s, the weight of a new observation, and the robust fit.

# The brute-force profile of a fit: a function of the parameter and theta (a level, the midpoint
# or the difference) giving the least weighted residual sum over every candidate anchor and the
# other level, the difference kept >= 0, each anchor by its own one-parameter least squares.
brute_profile <- function(fit) {
    n <- length(fit$leafN)
    w <- if (is.null(fit$weights)) rep(1, n) else fit$weights
    y <- fit$leafN
    S <- matrix(vapply(fit$anchors, function(a) seasonalLeafN(fit$day, 0.5, -0.5, a, fit$lat, fit$dayinyear),
                       double(n)), n)
    function(parm, theta) vapply(theta, function(th) {
        if (parm == "difference") {
            if (th < 0) return(Inf)
            Z <- y - th * S
            zbar <- colSums(w * Z) / sum(w)
            return(min(colSums(w * (Z - rep(zbar, each = n))^2)))
        }
        X <- S - c(maxLN = 0.5, minLN = -0.5, midpoint = 0)[[parm]]  # y = theta + D (s - c1)
        z <- y - th
        D <- pmax(0, colSums(w * z * X) / colSums(w * X * X))
        min(colSums(w * (z - X * rep(D, each = n))^2))
    }, 0)
}

test_that("profile intervals are the values whose F stays within the quantile, over every anchor", {
    set.seed(346)  # n = 6 in one season: maxLN's set falls in two runs
    d6 <- sort(sample(100:219, 6L))
    y6 <- seasonalLeafN(d6, 2.4, 1.6, sample(0:364, 1L), 52) + rnorm(6L, sd = 0.4)
    set.seed(5)
    d8 <- sort(sample(130:249, 8L))
    sd8 <- 0.4 * 2^runif(8L, -1, 1)
    y8 <- seasonalLeafN(d8, 2.4, 1.6, 0L, 52) + rnorm(8L, sd = sd8)
    d20 <- sort(sample(0:729, 20L))
    y20 <- seasonalLeafN(d20, 2.4, 1.6, 200L, -30) + rnorm(20L, sd = 0.1)
    d10 <- sort(sample(0:364, 10L))
    y10 <- 2 + rnorm(10L, sd = 0.3)  # no season: the flat curves lie within the sets
    cases <- list("one season, two runs" = list(d6, y6, 52, NULL, NULL),
                  "no season" = list(d10, y10, 52, NULL, NULL),
                  "window on the peak, weighted" = list(d8, y8, 52, 1 / sd8^2, NULL),
                  "two years, south, level 0.8" = list(d20, y20, -30, NULL, NULL, 0.8),
                  "anchor given" = list(d20, y20, -30, NULL, 190L),
                  "anchor given half a cycle off: flat" = list(d20, y20, -30, NULL, 190L + 182L))
    parms <- c("maxLN", "minLN", "midpoint", "difference")
    for (what in names(cases)) {
        k <- cases[[what]]
        level <- if (length(k) > 5L) k[[6L]] else 0.95
        fit <- suppressWarnings(fitSeasonalLeafN(k[[1L]], k[[2L]], k[[3L]], weights = k[[4L]], anchors = k[[5L]]))
        ci <- confint(fit, parm = parms, level = level)
        best <- deviance(fit)
        q <- qf(level, 1, df.residual(fit))
        profile_of <- brute_profile(fit)
        F <- function(p, th) (profile_of(p, th) - best) / (best / df.residual(fit))
        # Where the season test leaves a flat curve standing, maxLN's and minLN's sets take in the
        # midpoint's (a flat curve's level is both): a value is in if either profile holds it.
        if (summary(fit)$season$p.value > 1 - level) {
            F_own <- F
            F <- function(p, th) if (p %in% c("maxLN", "minLN")) pmin(F_own(p, th), F_own("midpoint", th)) else F_own(p, th)
        }
        for (p in parms) {
            runs <- attr(ci, "runs")[[p]]
            if (is.null(runs)) runs <- ci[p, , drop = FALSE]
            expect_identical(unname(ci[p, ]), unname(c(runs[1L, 1L], runs[nrow(runs), 2L])), label = what)
            ends <- as.vector(t(runs))
            # Each end lies on the threshold (or at D = 0), just inside it within, just outside without.
            at <- F(p, ends)
            on_zero <- p == "difference" & ends == 0
            expect_equal(at[!on_zero], rep(q, sum(!on_zero)), tolerance = 1e-8, label = paste(what, p))
            step <- 1e-7 * max(1, diff(range(ends))) * rep_len(c(1, -1), length(ends))
            expect_true(all(F(p, ends + step) <= q), label = paste(what, p))
            expect_true(all(F(p, (ends - step)[!on_zero]) > q), label = paste(what, p))
            # Between the runs nothing is in the set, on a grid over the hull and beyond.
            grid <- seq(ends[1L] - diff(range(ends)), ends[length(ends)] + diff(range(ends)), length.out = 300L)
            inside <- rowSums(outer(grid, runs[, 1L], ">=") & outer(grid, runs[, 2L], "<=")) > 0
            expect_identical(F(p, grid) <= q, inside, label = paste(what, p))
        }
        if (what == "one season, two runs")
            expect_identical(nrow(attr(ci, "runs")$maxLN), 2L)
        if (what == "anchor given")  # one anchor, no constraint reached: lm()'s t interval
            expect_equal(as.vector(ci[c("maxLN", "minLN"), ]),
                         as.vector(confint(fit, c("maxLN", "minLN"), method = "wald")), tolerance = 1e-10)
    }
})

test_that("fits the data do not identify warn by kind, with NA where nothing can be said", {
    set.seed(9)
    year6 <- 100L + 365L * 0:5
    win <- 200:207
    set.seed(3)
    cases <- list(
        "three observations" = list(c(10L, 100L, 200L), c(2.1, 2.3, 1.7), NULL,
                                    "no residual degrees of freedom \\(3 observations for 3 parameters\\)", TRUE),
        "four, one of zero weight" = list(c(10L, 100L, 200L, 300L), c(2.1, 2.3, 1.7, 2), c(1, 1, 0, 1),
                                          "no residual degrees of freedom", TRUE),
        "a flat series" = list(c(10L, 100L, 200L, 300L, 400L), rep(2.5, 5L), NULL,
                               "shows no seasonal cycle at any candidate anchor", FALSE),
        "one observation per cycle" = list(year6, seasonalLeafN(year6, 2.4, 1.6, 40L, 52) + rnorm(6L, sd = 0.05),
                                           NULL, c("the season test does not reject a flat curve at 5% \\(p = ",
                                                   "the sine term spans only .* \\(one observation per cycle\\?\\)"),
                                           FALSE),
        "a window on the peak" = list(160L + 15L * 0:7, seasonalLeafN(160L + 15L * 0:7, 2.4, 1.6, 0L, 52) +
                                          rnorm(8L, sd = 0.4), NULL,
                                      paste("the season test does not reject a flat curve at 5% \\(p = 0.2\\):",
                                            "the data show no season"), FALSE))
    for (what in names(cases)) {
        k <- cases[[what]]
        got <- list()
        fit <- withCallingHandlers(fitSeasonalLeafN(k[[1L]], k[[2L]], 52, weights = k[[3L]]),
                                   warning = function(w) { got[[length(got) + 1L]] <<- w; invokeRestart("muffleWarning") })
        expect_length(got, length(k[[4L]]))
        for (i in seq_along(got)) {
            expect_s3_class(got[[i]], "seasonalLeafN_identifiability")
            expect_match(conditionMessage(got[[i]]), k[[4L]][i], label = what)
            expect_identical(conditionCall(got[[i]])[[1L]], as.name("fitSeasonalLeafN"), label = what)
        }
        # Every method runs without a base R warning; with no residual degrees of freedom every
        # interval and test is NA.
        quiet <- function(expr) withCallingHandlers(expr, warning = function(w)
            if (!inherits(w, "seasonalLeafN_identifiability")) stop("warned: ", conditionMessage(w)))
        ci <- quiet(confint(fit, parm = c("maxLN", "minLN", "midpoint", "difference", "daymaxLN")))
        s <- quiet(summary(fit))
        pr <- quiet(predict(fit, c(50L, 150L), interval = "prediction", weights = 1))
        a <- quiet(anova(fit))
        prof <- quiet(profile(fit))
        if (k[[5L]]) {
            expect_true(all(is.na(ci)), label = what)
            expect_true(all(is.na(attr(ci, "anchor.set"))), label = what)
            expect_true(all(is.na(s$coefficients[, -1L])), label = what)
            expect_true(is.na(s$fstatistic[["value"]]) && is.na(s$fpvalue), label = what)
            expect_true(all(is.na(pr[, c("lwr", "upr")])), label = what)
            expect_true(all(is.na(prof$F)) && all(is.na(prof$p)), label = what)
            expect_true(is.na(a$F[2L]), label = what)
            pdf(NULL)
            expect_warning(plot(prof), class = "seasonalLeafN_identifiability",
                           "no residual degrees of freedom: the profile cannot be drawn")
            dev.off()
        } else {
            expect_false(anyNA(ci), label = what)
        }
        expect_output(print(s), sub("\\\\\\(.*", "", k[[4L]][1L]), label = what)
    }
    # The levels of one observation per cycle are far apart, and their intervals say so.
    fit <- suppressWarnings(fitSeasonalLeafN(cases[[4L]][[1L]], cases[[4L]][[2L]], 52))
    expect_true(all(apply(confint(fit, c("maxLN", "minLN")), 1L, diff) > 100))
})

test_that("weights scale as lm()'s: times 2^k the same bits, a constant weight the unweighted fit", {
    set.seed(21)
    day <- sort(sample(0:729, 25L))
    w <- runif(25L, 0.2, 5)
    y <- seasonalLeafN(day, 2.4, 1.6, 80L, 52) + rnorm(25L, sd = 0.1 / sqrt(w))
    parm <- c("maxLN", "minLN", "midpoint", "difference", "daymaxLN")
    base <- fitSeasonalLeafN(day, y, 52, weights = w)
    # The sums take the weights over a power of two, which is exact: the deviance is the weighted
    # sum of squares in the user's units to the last bit, whatever the weights. (A divisor that is
    # not a power of two, the largest weight say, rounds each weight: the deviance of a few of these
    # twelve sets then differs in its last bit.)
    for (i in 1:12) {
        wi <- runif(25L, 0.2, 5) * 2^(i - 6)
        fit <- fitSeasonalLeafN(day, y, 52, weights = wi)
        expect_identical(deviance(fit), sum(wi * residuals(fit) * residuals(fit)), label = i)
    }
    for (k in c(-1000, -41, 1, 2, 40, 1001)) {
        fit <- fitSeasonalLeafN(day, y, 52, weights = w * 2^k)
        expect_identical(coef(fit), coef(base), label = k)
        expect_identical(confint(fit, parm), confint(base, parm), label = k)
        expect_identical(confint(fit, parm, method = "wald"), confint(base, parm, method = "wald"), label = k)
        expect_identical(vcov(fit), vcov(base), label = k)
        expect_equal(sigma(fit), sigma(base) * 2^(k / 2), tolerance = 1e-15, label = k)
        if (k %% 2 == 0) expect_identical(sigma(fit), sigma(base) * 2^(k / 2), label = k)
    }
    plain <- fitSeasonalLeafN(day, y, 52)
    for (c in c(4.9e-324, 1e-320, 1e-310, 1e-7, 1, 3, 1e307, .Machine$double.xmax)) {
        fit <- fitSeasonalLeafN(day, y, 52, weights = rep(c, 25L))
        expect_identical(coef(fit), coef(plain), label = c)
        expect_identical(confint(fit, parm), confint(plain, parm), label = c)
        expect_equal(vcov(fit), vcov(plain), tolerance = 1e-14, label = c)
        expect_equal(sigma(fit), sigma(plain) * sqrt(c), tolerance = 1e-15, label = c)
        expect_equal(predict(fit, c(5L, 400L), interval = "prediction", weights = c),
                     predict(plain, c(5L, 400L), interval = "prediction"), tolerance = 1e-14, label = c)
    }
    # Units: leaf N in mg/g and weights 1 / sd^2 in those units give the fit in g/g times 1000.
    mg <- fitSeasonalLeafN(day, 1000 * y, 52, weights = w / 1e6)
    expect_equal(coef(mg)[1:2], 1000 * coef(base)[1:2], tolerance = 1e-12)
    expect_equal(confint(mg, parm[1:4]), 1000 * confint(base, parm[1:4]), tolerance = 1e-10)
    expect_equal(predict(mg, 100L, interval = "prediction", weights = 4 / 1e6),
                 1000 * predict(base, 100L, interval = "prediction", weights = 4), tolerance = 1e-12)
    for (bad in list(replace(w, 3L, Inf), replace(w, 3L, -1), as.character(w))) {
        e <- tryCatch(fitSeasonalLeafN(day, y, 52, weights = bad), error = identity)
        expect_s3_class(e, "seasonalLeafN_argument")
        expect_match(conditionMessage(e), "'weights'")
        expect_identical(conditionCall(e)[[1L]], as.name("fitSeasonalLeafN"))
    }
})

test_that("prediction intervals take the new observation's weight, as predict.lm() does", {
    set.seed(4)
    day <- sort(sample(0:729, 30L))
    w <- runif(30L, 0.5, 4)
    y <- seasonalLeafN(day, 2.4, 1.6, 80L, 52) + rnorm(30L, sd = 0.1 / sqrt(w))
    fit <- fitSeasonalLeafN(day, y, 52, weights = w)
    new <- c(10L, 200L, 500L)
    p <- predict(fit, new, se.fit = TRUE, interval = "prediction", weights = c(1, 2, 8))
    half <- qt(0.975, 27) * sqrt(p$se.fit^2 + sigma(fit)^2 / c(1, 2, 8))
    expect_equal(unname(p$fit[, "upr"] - p$fit[, "fit"]), half, tolerance = 1e-14)
    expect_warning(q <- predict(fit, new, interval = "prediction"), class = "seasonalLeafN_argument",
                   "assuming constant prediction variance even though the fit is weighted")
    expect_identical(q, predict(fit, new, interval = "prediction", weights = 1))
    expect_warning(o <- predict(fit, interval = "prediction"), class = "seasonalLeafN_argument",
                   "assuming prediction variance inversely proportional to the weights of the fit")
    expect_identical(o, predict(fit, interval = "prediction", weights = w))
    expect_identical(is.na(predict(fit, new, interval = "prediction", weights = c(1, NA, 2))[, "upr"]),
                     c(FALSE, TRUE, FALSE))
    expect_error(predict(fit, new, interval = "prediction", weights = c(1, 0, 2)),
                 class = "seasonalLeafN_argument", "'weights' must be positive finite numbers")
    expect_error(predict(fit, new, interval = "prediction", weights = 1:2),
                 class = "seasonalLeafN_argument", "'weights' must be positive finite numbers")
})

test_that("the robust fit resists outliers, says how, and its weights are those of a weighted fit", {
    set.seed(17)
    day <- sort(sample(0:729, 40L))
    y <- seasonalLeafN(day, 2.4, 1.6, 120L, 52) + rnorm(40L, sd = 0.05)
    out <- c(7L, 23L)
    y[out] <- y[out] + 1  # snow on two samples: +20 sd
    plain <- fitSeasonalLeafN(day, y, 52)
    fit <- fitSeasonalLeafN(day, y, 52, robust = TRUE)
    expect_gt(max(abs(coef(plain)[1:2] - c(2.4, 1.6))), 0.04)
    expect_lt(max(abs(coef(fit)[1:2] - c(2.4, 1.6))), 0.02)
    rw <- weights(fit, type = "robustness")
    expect_identical(rw[out], c(0, 0))
    expect_true(all(rw[-out] > 0.5))
    expect_null(weights(fit))
    expect_lt(abs(sigma(fit) / 0.05 - 1), 0.3)
    # The fixed point: the weighted fit with its robustness weights is the fit; at its anchor the
    # levels are lm()'s with those weights.
    again <- fitSeasonalLeafN(day, y, 52, weights = rw)
    expect_identical(coef(again), coef(fit))
    s <- seasonalLeafN(day, 0.5, -0.5, coef(fit)[["daymaxLN"]], 52)
    ref <- lm(y ~ 0 + I(0.5 + s) + I(0.5 - s), weights = rw)
    expect_equal(unname(coef(ref)), unname(coef(fit)[1:2]), tolerance = 1e-12)
    # Prior weights multiply the robustness weights; the fit scales with them as a plain one does.
    w2 <- fitSeasonalLeafN(day, y, 52, weights = rep(2^10, 40L), robust = TRUE)
    expect_identical(coef(w2), coef(fit))
    expect_identical(confint(w2), confint(fit))
    expect_equal(sigma(w2), sigma(fit) * 2^5)
    ci <- confint(fit, c("maxLN", "minLN"))
    # The anchor's set on the robust fit's variance: the candidates profile() puts within the
    # quantile, also for that variance made smaller.
    tight <- fit
    tight$robust$sigma2 <- fit$robust$sigma2 / 9
    for (f in list(fit, tight)) {
        pr <- profile(f)
        inside <- sort(pr$anchor[pr$F <= qf(0.95, 1, df.residual(f))] %% 365)
        runs <- attr(confint(f, "daymaxLN"), "anchor.set")
        expect_identical(sort(unlist(Map(seq, runs$from, runs$to)) %% 365), inside)
    }
    expect_lt(diff(confint(tight)["daymaxLN", ]), diff(confint(fit)["daymaxLN", ]))
    expect_true(all(ci[, 1L] < c(2.4, 1.6) & c(2.4, 1.6) < ci[, 2L]))
    expect_output(print(summary(fit)), "Robust fit \\(MM\\): bisquare, c = 4.685")
    expect_output(print(summary(fit)), "2 observations of weight 0")
    expect_error(logLik(fit), class = "seasonalLeafN_argument", "not defined for a robust fit")
    expect_error(fitSeasonalLeafN(day, y, 52, robust = NA), class = "seasonalLeafN_argument", "'robust'")
    pdf(NULL)
    expect_silent(plot(fit))
    dev.off()
})

test_that("at 10^5 observations profile and linearised intervals agree, and weights still scale", {
    tier("large")
    set.seed(8)
    n <- 200000L
    day <- sample(0:729, n, replace = TRUE)
    w <- runif(n, 0.5, 2)
    y <- seasonalLeafN(day, 2.4, 1.6, 300L, -20) + rnorm(n, sd = 0.2 / sqrt(w))
    fit <- fitSeasonalLeafN(day, y, -20, weights = w)
    parm <- c("maxLN", "minLN", "midpoint", "difference")
    prof <- confint(fit, parm)
    wald <- confint(fit, parm, method = "wald")
    # A well-identified fit: the profile is the quadratic the linearisation assumes, to a part in
    # ten thousand of the width.
    expect_lt(max(abs(prof - wald) / (wald[, 2L] - wald[, 1L])), 1e-4)
    big <- fitSeasonalLeafN(day, y, -20, weights = w * 2^900)
    expect_identical(coef(big), coef(fit))
    expect_identical(confint(big, parm), prof)
})

test_that("at the edges (no season, a constant site, a leap year's candidates, n = 8 robust) fits say what holds", {
    warned <- function(expr) {
        got <- character(0)
        value <- withCallingHandlers(expr, warning = function(w) {
            got <<- c(got, conditionMessage(w))
            invokeRestart("muffleWarning")
        })
        list(value = value, warnings = got)
    }
    flat_season <- "the season test does not reject a flat curve at 5% \\(p = .*\\): the data show no season"
    whole <- "every candidate \\(the whole cycle\\)"
    # (At this seed the profile alone gives the difference an interval above 0: p = 0.11.)
    set.seed(9); d15 <- sort(sample(0:364, 15L)); y15 <- 2 + rnorm(15L, sd = 0.1)
    set.seed(1); d40 <- sort(sample(0:729, 40L)); y40 <- 2 + rnorm(40L, sd = 0.1)
    set.seed(1); y01 <- seasonalLeafN(d15, 2.005, 1.995, 100L, 52) + rnorm(15L, sd = 0.1)
    set.seed(3); d8 <- sort(sample(0:729, 8L)); y8 <- seasonalLeafN(d8, 2.4, 1.6, 120L, 52) + rnorm(8L, sd = 0.05)
    cases <- list(
        # what, the fit, the warnings (regexps, in order), the summary's lines, whether the season
        # test leaves a flat curve standing (the difference's interval then reaches 0)
        list("no season, n = 15 over a year", quote(fitSeasonalLeafN(d15, y15, 52)), flat_season,
             c("Seasonal against flat: F = .* on 2 and 12 DF", whole), TRUE),
        list("no season, n = 40 over two years", quote(fitSeasonalLeafN(d40, y40, 52)), flat_season,
             c("Seasonal against flat: F = .* on 2 and 37 DF", whole), TRUE),
        list("a difference of 0.1 noise sd", quote(fitSeasonalLeafN(d15, y01, 52)), flat_season, whole, TRUE),
        list("no season at one given anchor", quote(fitSeasonalLeafN(d40, y40, 52, anchors = 100L)), character(0),
             "Seasonal against flat at the given anchor: one-sided t = .* on 38 DF, p-value: 0.8", TRUE),
        list("a constant site", quote(fitSeasonalLeafN(d15, rep(2.5, 15L), 52)),
             "shows no seasonal cycle at any candidate anchor", c("Anchor NA", whole), TRUE),
        list("n = 8, robust", quote(fitSeasonalLeafN(d8, y8, 52, robust = TRUE)), character(0),
             c("on 5 degrees of freedom \\(robust: M-estimation's variance at the final weights\\)",
               "Robust fit \\(MM\\): bisquare, c = 4.685, from an S-estimate"), FALSE))
    for (k in cases) {
        what <- k[[1L]]
        got <- warned(eval(k[[2L]]))
        fit <- got$value
        expect_length(got$warnings, length(k[[3L]]))
        for (i in seq_along(k[[3L]]))
            expect_match(got$warnings[i], k[[3L]][i], label = what)
        out <- capture.output(print(summary(fit)))
        for (line in k[[4L]])
            expect_true(any(grepl(line, out)), label = paste(what, line))
        # No t test of the difference, in the table nor in the print (its row has no stars).
        tab <- summary(fit, method = "wald")$coefficients
        expect_true(all(is.na(tab[c("difference", "daymaxLN"), 3:4])), label = what)
        wald <- capture.output(print(summary(fit, method = "wald")))
        expect_false(any(grepl("^difference.*[*.]\\s*$", wald)), label = what)
        ci <- confint(fit, "difference")
        expect_identical(ci[1L, 1L] == 0, k[[5L]], label = what)
        # A flat curve standing is held by the levels' intervals too (its level is maxLN and minLN
        # alike), whichever parameters are asked for together.
        for (m in c("profile", "wald")) {
            lv <- confint(fit, c("maxLN", "minLN", "midpoint"), method = m)
            if (k[[5L]] && !anyNA(lv)) {  # (a constant site has no standard errors)
                expect_lte(lv["maxLN", 1L], lv["midpoint", 1L], label = paste(what, m))
                expect_gte(lv["minLN", 2L], lv["midpoint", 2L], label = paste(what, m))
            }
            expect_identical(confint(fit, "minLN", method = m)[1L, ], lv["minLN", ], label = paste(what, m))
        }
        if (k[[5L]] && fit$rank == 3L) {  # the anchor's set every candidate, the whole cycle
            expect_identical(unname(confint(fit, "daymaxLN")[1L, ]), as.double(range(fit$anchors)), label = what)
            expect_identical(nrow(attr(ci, "anchor.set")), 1L)
        }
    }
    # With one given anchor the season test is lm()'s t of the sine term at that anchor, one-sided.
    given <- fitSeasonalLeafN(d40, y40, 52, anchors = 100L)
    ref <- summary(lm(y40 ~ seasonalLeafN(d40, 0.5, -0.5, 100L, 52)))$coefficients[2L, ]
    st <- summary(given)$season
    expect_equal(st$statistic, ref[["t value"]], tolerance = 1e-10)
    expect_equal(st$p.value, pt(ref[["t value"]], 38, lower.tail = FALSE), tolerance = 1e-10)
    # A constant site has no anchor nor likelihood: NA, never infinite.
    flat <- suppressWarnings(fitSeasonalLeafN(d15, rep(2.5, 15L), 52))
    expect_identical(c(coef(flat)[["daymaxLN"]], as.numeric(logLik(flat)), AIC(flat), BIC(flat)), rep(NA_real_, 4L))
    expect_identical(unname(predict(flat, 1:3)), rep(2.5, 3L))
    expect_identical(unname(summary(flat)$coefficients[, 1L]), c(2.5, 2.5, 2.5, 0, NA))
    pdf(NULL)
    expect_silent(plot(flat))
    dev.off()
    exact <- fitSeasonalLeafN(0:29 * 12, seasonalLeafN(0:29 * 12, 2.5, 1.5, 96L, 52), 52)  # residuals all 0
    expect_identical(c(deviance(exact), as.numeric(logLik(exact)), AIC(exact)), c(0, NA, NA))
    # Candidates over a leap year (366 of them), the true anchor at the window's start: the set's
    # runs at both ends are one, in the fit, many sites and the pixel layers alike.
    jan <- as.Date("2024-01-01")
    set.seed(1)
    days <- jan + sort(sample(0:365, 20L))
    y <- seasonalLeafN(days, 2.4, 1.6, jan, 52) + rnorm(20L, sd = 0.1)
    cand <- seq(jan, as.Date("2024-12-31"), "day")
    fit <- fitSeasonalLeafN(days, y, 52, anchors = cand)
    ci <- confint(fit)
    expect_identical(attr(ci, "anchor.set"), data.frame(from = as.Date("2023-12-29"), to = as.Date("2024-01-04")))
    expect_identical(unclass(ci)["daymaxLN", ], as.double(c(as.Date("2023-12-29"), as.Date("2024-01-04"))),
                     ignore_attr = TRUE)
    two <- fitSeasonalLeafN(c(days, days), c(y, y + 1), 52, site = rep(c("a", "b"), each = 20L), anchors = cand)
    expect_identical(as.double(unlist(coef(two)[1L, c("anchor.lower", "anchor.upper")])),
                     as.double(c(as.Date("2023-12-29"), as.Date("2024-01-04"))))
    px <- seasonalLeafN:::pixel_fits(matrix(y, 1L), as.integer(days), 52, anchors = as.integer(cand))
    expect_identical(unname(px[1L, c("anchor.lower", "anchor.upper")]),
                     as.double(c(as.Date("2023-12-29"), as.Date("2024-01-04"))))
})
