# fitSeasonalLeafN(): the fit recovers known parameters, and its methods give the package's curve.

jan1 <- as.Date("2024-01-01")
days <- c(3L, 17L, 40L, 41L, 66L, 101L, 150L, 151L, 199L, 240L, 288L, 300L, 333L, 389L, 420L,
          471L, 502L, 555L, 610L, 664L, 700L)

test_that("noise-free data gives the anchor exactly and the levels to 1e-9", {
    far <- .Machine$integer.max - rev(days)
    cases <- list(
        north = list(days, 52, 365L, 150L, NULL),
        "north, anchor on the first day" = list(days, 52, 365L, 3L, NULL),
        south = list(days, -34, 365L, 250L, NULL),
        equator = list(days, 0, 365L, 10L, NULL),
        Dates = list(jan1 + days, 48, 365L, jan1 + 77L, NULL),
        "360-day cycle, anchor on the last candidate" = list(days, 45, 360L, 362L, NULL),
        "anchor two cycles before the data" = list(days, 52, 365L, -600L, c(-601L, -600L, -599L)),
        "days sparse over a long range" = list(c(days, 4e6L + days), 52, 365L, 100L, 90:110),
        "differences beyond 32 bits" = list(far, -20, 365L, -2e9L, -2e9L + -3:3))
    for (what in names(cases)) {
        case <- cases[[what]]
        leafN <- quietly(seasonalLeafN(case[[1L]], 2.4, 1.6, case[[4L]], case[[2L]], case[[3L]]))
        fit <- fitSeasonalLeafN(case[[1L]], leafN, case[[2L]], case[[3L]], anchors = case[[5L]])
        expect_identical(coef(fit)[["daymaxLN"]], as.double(case[[4L]]), label = what)
        expect_equal(coef(fit)[c("maxLN", "minLN")], c(maxLN = 2.4, minLN = 1.6), tolerance = 1e-9,
                     label = what)
    }
})

test_that("noisy data lands near the truth", {
    set.seed(42)
    day <- sort(sample(0:729, 60L))
    fit <- fitSeasonalLeafN(day, seasonalLeafN(day, 2.4, 1.6, 140L, 52) + rnorm(60L, sd = 0.05), 52)
    expect_lte(abs(coef(fit)[["daymaxLN"]] - 140), 3)
    expect_equal(coef(fit)[c("maxLN", "minLN")], c(maxLN = 2.4, minLN = 1.6), tolerance = 0.02)
    expect_equal(sqrt(deviance(fit) / (nobs(fit) - 3L)), 0.05, tolerance = 0.2)
})

test_that("fitted() and predict() are seasonalLeafN() with the fitted parameters, bit for bit", {
    set.seed(1)
    for (day in list(days, jan1 + days)) {
        fit <- fitSeasonalLeafN(day, 2 + sin(as.double(day) / 50) + rnorm(length(day), sd = 0.1), -30)
        cf <- coef(fit)
        anchor <- if (inherits(day, "Date")) jan1 + (cf[["daymaxLN"]] - as.double(jan1)) else cf[["daymaxLN"]]
        new <- day[1L] + -400:900
        expect_identical(predict(fit, new), seasonalLeafN(new, cf[["maxLN"]], cf[["minLN"]], anchor, -30))
        expect_identical(fitted(fit), predict(fit, day))
        expect_identical(predict(fit), fitted(fit))
        expect_identical(residuals(fit), fit$leafN - fitted(fit))
    }
})

test_that("pairs with an NA on either side are dropped, in order", {
    set.seed(3)
    leafN <- seasonalLeafN(days, 3, 1, 60L, 45) + rnorm(length(days), sd = 0.1)
    clean <- fitSeasonalLeafN(days, leafN, 45)
    gappy <- fitSeasonalLeafN(c(NA, days, 5L, 9L), c(1, leafN, NA, NaN), 45)
    expect_identical(coef(gappy), coef(clean))
    expect_identical(fitted(gappy), fitted(clean))
    expect_identical(nobs(gappy), length(days))
})

test_that("only the given anchors are tried, as numbers or Dates", {
    leafN <- seasonalLeafN(days, 3, 1, 60L, 45)
    fit <- fitSeasonalLeafN(days, leafN, 45, anchors = c(10L, 200L, 65L))
    expect_identical(coef(fit)[["daymaxLN"]], 65)
    expect_identical(fit$anchors, c(10L, 200L, 65L))
    dated <- fitSeasonalLeafN(jan1 + days, leafN, 45, anchors = jan1 + c(10L, 200L, 65L))
    expect_identical(coef(dated)[["daymaxLN"]], as.double(jan1 + 65L))
    expect_identical(coef(fitSeasonalLeafN(days, leafN, 45, anchors = c(65, 65))), coef(fit))
})

test_that("a difference below 0 is refused, and a curve flat at every candidate has no anchor", {
    leafN <- seasonalLeafN(days, 3, 1, 60L, 45, 364L)
    # Half a cycle away the best unconstrained difference is negative: the fit is the flat mean.
    half <- fitSeasonalLeafN(days, leafN, 45, 364L, anchors = 60L + 182L)
    expect_equal(coef(half)[c("maxLN", "minLN")], c(maxLN = mean(leafN), minLN = mean(leafN)))
    expect_warning(flat <- fitSeasonalLeafN(rev(days), rep(2.5, length(days)), 45),
                   "'leafN' shows no seasonal cycle at any candidate anchor: the anchor is not identified",
                   fixed = TRUE)
    expect_identical(coef(flat), c(maxLN = 2.5, minLN = 2.5, daymaxLN = NA))
    expect_identical(fitted(flat), rep(2.5, length(days)))
    expect_warning(two <- fitSeasonalLeafN(days, rep(2.5, length(days)), 45, anchors = c(200L, 10L)),
                   "the anchor is not identified")
    expect_identical(coef(two), c(maxLN = 2.5, minLN = 2.5, daymaxLN = NA))
})

test_that("print shows the fit", {
    fit <- fitSeasonalLeafN(jan1 + days, seasonalLeafN(days, 3, 1, 60L, 45), 45)
    out <- capture.output(res <- print(fit))
    expect_identical(res, fit)
    expect_match(out, "daymaxLN  2024-03-01 (day 19783)", fixed = TRUE, all = FALSE)
    expect_match(out, sprintf("on %d degrees of freedom", length(days) - 3L), fixed = TRUE, all = FALSE)
    expect_match(out, sprintf("%d observations, best of 365 candidate anchors", length(days)),
                 fixed = TRUE, all = FALSE)
    # One given anchor is no search: print() and summary() say so alike.
    given <- fitSeasonalLeafN(days, seasonalLeafN(days, 3, 1, 60L, 45) + sin(days) / 50, -45, anchors = 60L)
    for (out in list(capture.output(print(given)), capture.output(print(summary(given))))) {
        expect_match(out, "^Seasonal leaf N fit, southern hemisphere \\(lat -45\\), cycle of 365 days$", all = FALSE)
        expect_match(out, sprintf("^%d observations, at the one anchor given$", length(days)), all = FALSE)
    }
})

test_that("bad arguments get an error naming the argument", {
    leafN <- seasonalLeafN(days, 3, 1, 60L, 45)
    fit <- function(...) {
        args <- modifyList(list(day = days, leafN = leafN, lat = 45), list(...))
        do.call(fitSeasonalLeafN, args)
    }
    cases <- list(
        list(quote(fit(day = as.character(days))), "'day' must be whole day numbers or Dates"),
        list(quote(fit(day = days + 0.5)), "'day' must be whole day numbers or Dates"),
        list(quote(fit(day = c(2^31, days[-1L]))), "'day' must lie between -2147483647 and 2147483647"),
        list(quote(fit(day = as.POSIXct("2024-01-01", tz = "UTC") + 86400 * days)),
             "'day' must be dates, not date-times: convert with as.Date(x, tz = ...)"),
        list(quote(fit(leafN = as.character(leafN))), "'leafN' must be numeric and as long as 'day'"),
        list(quote(fit(leafN = leafN[-1L])), "'leafN' must be numeric and as long as 'day'"),
        list(quote(fit(leafN = c(Inf, leafN[-1L]))), "'leafN' must be finite or NA"),
        list(quote(fit(lat = c(45, 46))), "'lat' must be a single latitude between -90 and 90"),
        list(quote(fit(lat = "N")), "'lat' must be a number"),
        list(quote(fit(lat = 120)), "'lat' must be a latitude between -90 and 90"),
        list(quote(fit(lat = NA)), "'lat' must be a single latitude between -90 and 90"),
        list(quote(fit(dayinyear = 0L)), "'dayinyear' must be a positive whole number"),
        list(quote(fit(dayinyear = 365.5)), "'dayinyear' must be a positive whole number"),
        list(quote(fit(dayinyear = NA)), "'dayinyear' must be a positive whole number"),
        list(quote(fit(anchors = 1.5)), "'anchors' must be a whole day number or a Date"),
        list(quote(fit(anchors = integer(0))), "'anchors' must hold at least one day and no NA"),
        list(quote(fit(anchors = c(1L, NA))), "'anchors' must hold at least one day and no NA"),
        list(quote(fit(anchors = jan1)), "'anchors' must be day numbers, not Dates, like 'day'"),
        list(quote(fit(day = jan1 + days, anchors = 1L)), "'anchors' must be Dates, like 'day'"),
        list(quote(fit(day = 1:3, leafN = c(1, NA, 2))), "need at least 3 observations with both 'day' and 'leafN'", "data"),
        list(quote(fit(day = c(NA, 2L, 3L), leafN = 1:3)), "need at least 3 observations with both 'day' and 'leafN'", "data"),
        list(quote(fit(day = c(5L, 5L, 5L, NA), leafN = c(1, 2, 3, 4))), "'day' must hold at least three distinct days", "identifiability"),
        list(quote(fit(day = c(5L, 5L, 90L, 90L), leafN = c(1, 2, 3, 4))), "'day' must hold at least three distinct days", "identifiability"),
        list(quote(fitSeasonalLeafN(days, leafN)), "'lat' is missing"),
        list(quote(fit(dayinyear = 100001L)),
             "'anchors' must be given when 'dayinyear' exceeds 100000 (the default is one candidate per day of the cycle)"),
        list(quote(fit(weights = -days)), "'weights' must be non-negative finite numbers, one per observation"),
        list(quote(fit(weights = days[-1L])), "'weights' must be non-negative finite numbers, one per observation"),
        list(quote(fit(weights = c(1, 1, rep(0, length(days) - 2L)))),
             "need at least 3 observations with 'day', 'leafN' and a positive weight", "data"),
        list(quote(predict(fit(), jan1)), "'newdata' must be day numbers, not Dates, like the days of the fit"),
        list(quote(predict(fit(day = jan1 + days), 1L)), "'newdata' must be Dates, like the days of the fit"),
        list(quote(predict(fit(), data.frame(date = 1:3))), "'newdata' must have a column 'day'"),
        list(quote(fitSeasonalLeafN(leafN ~ day + lat, data.frame(day = days, leafN = leafN, lat = 4), lat = 45)),
             "'formula' must be of the form leafN ~ day or leafN ~ day | site")
    )
    expect_errors(cases, wrappers = c(fit = "fitSeasonalLeafN"))
})

test_that("coef() stays numbers; for a fit on Dates it prints the anchor as a Date", {
    leafN <- seasonalLeafN(days, 2.4, 1.6, 150L, 52) + sin(seq_along(days)) / 50
    by_number <- fitSeasonalLeafN(days, leafN, 52)
    by_date <- fitSeasonalLeafN(jan1 + days, leafN, 52)
    cf <- coef(by_date)
    expect_true(is.numeric(cf))
    expect_identical(unclass(cf), coef(by_number) + c(0, 0, as.double(jan1)))
    expect_identical(cf[1:2], coef(by_number)[1:2])   # subsets and c() are plain numbers
    expect_null(attributes(c(cf))$class)
    printed <- capture.output(print(cf))
    expect_match(printed[2L], format(jan1 + coef(by_number)[["daymaxLN"]]), fixed = TRUE)
    expect_match(printed[2L], format(cf[["maxLN"]], digits = 7L), fixed = TRUE)
    expect_identical(capture.output(print(coef(by_number))), capture.output(print(unclass(coef(by_number)))))
    # Arithmetic on the coefficients, t() and data frames of them are plain numbers: a
    # difference of two fits' anchors is a number of days, not a Date near 1970.
    plain <- unclass(cf)
    for (got in list(cf - cf, cf * 2, -cf, cf / cf, cf == plain, 2 - cf))
        expect_null(attr(got, "class"))
    expect_identical(cf - coef(by_number), plain - unclass(coef(by_number)))
    expect_identical(t(cf), t(plain))
    expect_identical(as.data.frame(t(cf)), as.data.frame(t(plain)))
    expect_identical(data.frame(coef = cf), data.frame(coef = plain))
    # So are those of confint()'s matrix, which prints the anchor's bounds as Dates.
    ci <- confint(by_date)
    for (got in list(ci - ci, ci * 2, t(ci)))
        expect_null(attr(got, "class"))
    expect_identical(ci - ci, unclass(ci) - unclass(ci))
})
