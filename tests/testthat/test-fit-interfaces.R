# The interfaces of the fit: the formula method, weights, NA actions, Dates, the scale of the
# values, series without a season, and many sites at once.

set.seed(21)
if_day <- sort(sample(0:729, 40L))
if_y <- seasonalLeafN(if_day, 2.4, 1.6, 75L, 48) + rnorm(40L, sd = 0.06)
fit_parts <- function(f) list(coef(f), fitted(f), residuals(f), f$rss, nobs(f), df.residual(f))

test_that("the formula method is the default method on the data's columns", {
    d <- data.frame(when = if_day, n_leaf = if_y, w = rep(1:2, 20L), keep = if_day > 20L)
    ref <- fitSeasonalLeafN(if_day[d$keep], if_y[d$keep], 48, weights = d$w[d$keep])
    fit <- fitSeasonalLeafN(n_leaf ~ when, d, lat = 48, weights = w, subset = keep)
    expect_identical(fit_parts(fit), fit_parts(ref))
    expect_equal(predict(fit, data.frame(when = 1:5)), predict(ref, 1:5))
    # A day side that is an expression is evaluated in newdata, as model.frame() evaluates it.
    shifted <- fitSeasonalLeafN(n_leaf ~ I(when - 10L), d, lat = 48, weights = w, subset = keep)
    expect_identical(predict(shifted, data.frame(when = 11:15)), predict(fitSeasonalLeafN(
        if_day[d$keep] - 10L, if_y[d$keep], 48, weights = d$w[d$keep]), 1:5))
    expect_condition_of(predict(shifted, data.frame(day = 1:5)), "'newdata' must have a column 'I(when - 10L)'",
                        quote(predict(shifted, data.frame(day = 1:5))))
    expect_condition_of(predict(fit, data.frame(day = 1:5)), "'newdata' must have a column 'when'",
                        quote(predict(fit, data.frame(day = 1:5))))
    expect_identical(fitSeasonalLeafN(n_leaf ~ when, d, 48, 364L)$dayinyear, 364L)  # positional
    expect_identical(coef(fitSeasonalLeafN(data = d, formula = n_leaf ~ when, lat = 48, weights = w,
                                           subset = keep)), coef(ref))
    # Dates stay Dates, in the fit and in what it gives back.
    dated <- fitSeasonalLeafN(n_leaf ~ when, transform(d, when = as.Date("2021-01-01") + when), lat = 48)
    expect_s3_class(dated$day, "Date")
    expect_s3_class(as.data.frame(dated)$day, "Date")
    expect_identical(coef(dated)[1:2], coef(fitSeasonalLeafN(if_day, if_y, 48))[1:2])
    # Its intervals print the anchor as Dates and stay a matrix for table code.
    ci <- confint(dated)
    expect_true(is.matrix(ci) && inherits(ci, "matrix"))
    expect_identical(dim(as.data.frame(ci)), c(3L, 2L))
    expect_output(print(ci), "2021-")
})

test_that("weights are weighted least squares: whole weights as repeated rows, zero weights as absent", {
    w <- rep(c(1L, 3L, 0L, 2L), 10L)
    fit <- fitSeasonalLeafN(if_day, if_y, 48, weights = w)
    rep_fit <- fitSeasonalLeafN(rep(if_day, w), rep(if_y, w), 48)
    expect_identical(coef(fit)[[3L]], coef(rep_fit)[[3L]])
    expect_equal(coef(fit), coef(rep_fit), tolerance = 1e-12)
    expect_equal(deviance(fit), deviance(rep_fit), tolerance = 1e-10)
    expect_equal(fit$rss, rep_fit$rss, tolerance = 1e-9)
    kept <- fitSeasonalLeafN(if_day[w > 0], if_y[w > 0], 48, weights = w[w > 0])
    expect_identical(coef(fit), coef(kept))
    expect_identical(nobs(fit), sum(w > 0))
    expect_identical(df.residual(fit), sum(w > 0) - 3L)
    # Zero-weight rows keep their fitted values and residuals, as in lm().
    expect_identical(fitted(fit), predict(fit, if_day))
    expect_length(residuals(fit), 40L)
    expect_identical(residuals(fit, type = "pearson"), residuals(fit) * sqrt(w))
})

test_that("na.exclude pads fitted values, residuals and predictions; na.omit drops; na.fail stops", {
    d <- data.frame(day = if_day, leafN = if_y)
    d$leafN[c(3L, 17L)] <- NA
    d$day[30L] <- NA
    ok <- complete.cases(d)
    ref <- fitSeasonalLeafN(d$day[ok], d$leafN[ok], 48)
    for (fit in list(fitSeasonalLeafN(leafN ~ day, d, lat = 48, na.action = na.exclude),
                     fitSeasonalLeafN(d$day, d$leafN, 48, na.action = "na.exclude"))) {
        expect_identical(coef(fit), coef(ref))
        expect_length(fitted(fit), 40L)
        expect_identical(fitted(fit)[ok], fitted(ref))
        expect_identical(which(is.na(residuals(fit))), which(!ok))
        expect_identical(unname(is.na(predict(fit, interval = "confidence")[, "lwr"])), !ok)
        expect_identical(nobs(fit), 37L)
        expect_output(print(fit), "3 observations deleted due to missingness", fixed = TRUE)
    }
    omit <- fitSeasonalLeafN(leafN ~ day, d, lat = 48)
    expect_identical(fitted(omit), fitted(ref))
    expect_error(fitSeasonalLeafN(d$day, d$leafN, 48, na.action = na.fail), "missing values in object",
                 fixed = TRUE)
    # na.pass leaves the NA in: refused, naming the column, by both methods.
    w <- replace(rep(1, 40L), 5L, NA)
    expect_errors(list(
        list(quote(fitSeasonalLeafN(d$day, d$leafN, 48, na.action = na.pass)),
             "'day' must hold no NA after 'na.action'", "data"),
        list(quote(fitSeasonalLeafN(leafN ~ day, d[-30L, ], lat = 48, na.action = na.pass)),
             "'leafN' must hold no NA after 'na.action'", "data"),
        list(quote(fitSeasonalLeafN(if_day, if_y, 48, weights = w, na.action = na.pass)),
             "'weights' must hold no NA after 'na.action'", "data")))
})

test_that("the values' scale does not matter, from 1e-200 to 1e200", {
    ref <- fitSeasonalLeafN(if_day, if_y, 48)
    ci <- confint(ref)
    for (k in c(1e-200, 2^-600, 1e-100, 1e100, 1e155, 1e160, 1e200)) {
        fit <- fitSeasonalLeafN(if_day, if_y * k, 48)
        what <- format(k)
        expect_identical(coef(fit)[[3L]], coef(ref)[[3L]], label = what)
        expect_equal(coef(fit)[1:2] / k, coef(ref)[1:2], tolerance = 1e-13, label = what)
        expect_equal(sigma(fit) / k, sigma(ref), tolerance = 1e-12, label = what)
        expect_equal(confint(fit) / c(k, k, 1), ci, tolerance = 1e-12, label = what)
        expect_equal(profile(fit)$F, profile(ref)$F, tolerance = 1e-9, label = what)
        expect_equal(summary(fit)$coefficients[, 3L], summary(ref)$coefficients[, 3L], tolerance = 1e-10,
                     label = what)
        expect_equal(as.numeric(logLik(fit)) - as.numeric(logLik(ref)), -40 * log(k), tolerance = 1e-10, label = what)
        expect_identical(fitted(fit), predict(fit, if_day), label = what)
    }
    # Sites of very different scales in one table, each on its own scale.
    both <- fitSeasonalLeafN(rep(if_day, 2L), c(if_y * 1e-200, if_y * 1e200), 48, site = rep(1:2, each = 40L))
    expect_identical(fit_parts(seasonalLeafN:::site_fits(both)[[1L]]),
                     fit_parts(fitSeasonalLeafN(if_day, if_y * 1e-200, 48, anchors = both$anchors)))
    expect_identical(fit_parts(seasonalLeafN:::site_fits(both)[[2L]]),
                     fit_parts(fitSeasonalLeafN(if_day, if_y * 1e200, 48, anchors = both$anchors)))
    # A power of two scales exactly.
    expect_identical(coef(fitSeasonalLeafN(if_day, if_y * 2^-700, 48))[1:2], coef(ref)[1:2] * 2^-700)
})

test_that("a series without a season warns that the anchor is not identified", {
    msg <- "'leafN' shows no seasonal cycle at any candidate anchor: the anchor is not identified"
    expect_warning(flat <- fitSeasonalLeafN(if_day, rep(3.1, 40L), 48), msg, fixed = TRUE)
    expect_identical(unname(coef(flat)[1:2]), c(3.1, 3.1))
    expect_true(all(is.na(vcov(flat))))
    # Only anchors where the best difference would be negative: every candidate gives the mean.
    expect_warning(fitSeasonalLeafN(if_day, if_y, 48, anchors = 75L + 182L + -3:3), msg, fixed = TRUE)
    # One given anchor says nothing about identifying it.
    expect_silent(fitSeasonalLeafN(if_day, rep(3.1, 40L), 48, anchors = 10L))
    expect_warning(fitSeasonalLeafN(rep(if_day, 2L), c(if_y, rep(3.1, 40L)), 48, site = rep(1:2, each = 40L)),
                   "no seasonal cycle at any candidate anchor, the anchor not identified, at 1 site: 2",
                   fixed = TRUE)
    # Both warnings are of the kind "identifiability", with the user's call.
    expect_condition_of(fitSeasonalLeafN(if_day, rep(3.1, 40L), 48), msg,
                        quote(fitSeasonalLeafN(day = if_day, leafN = rep(3.1, 40L), lat = 48)),
                        "identifiability", "warning")
    expect_condition_of(fitSeasonalLeafN(rep(if_day, 2L), c(if_y, rep(3.1, 40L)), 48, site = rep(1:2, each = 40L)),
                        "at 1 site: 2",
                        quote(fitSeasonalLeafN(day = rep(if_day, 2L), leafN = c(if_y, rep(3.1, 40L)), lat = 48,
                                               site = rep(1:2, each = 40L))),
                        "identifiability", "warning")
})

test_that("many sites: each fitted on its own, lat per site or per row, by vector or formula", {
    set.seed(8)
    sites <- data.frame(site = c("b", "a", "c"), lat = c(50, -33, 10), anchor = c(40L, 200L, 300L))
    tab <- merge(data.frame(day = as.Date("2020-01-01") + sort(sample(0:729, 30L))), sites)
    tab <- tab[sample(nrow(tab)), ]  # interleaved
    tab$leafN <- seasonalLeafN(tab$day, 2.4, 1.6, as.Date("2020-01-01") + tab$anchor, tab$lat) +
        rnorm(nrow(tab), sd = 0.05)
    tab$w <- runif(nrow(tab), 0.5, 2)
    byname <- c(c = 10, a = -33, b = 50)
    fits <- list(
        "lat per row" = fitSeasonalLeafN(tab$day, tab$leafN, tab$lat, weights = tab$w, site = tab$site),
        "lat per site, by name" = fitSeasonalLeafN(tab$day, tab$leafN, byname, weights = tab$w, site = tab$site),
        "lat per site, in order" = fitSeasonalLeafN(tab$day, tab$leafN, c(-33, 50, 10), weights = tab$w,
                                                    site = tab$site),
        formula = fitSeasonalLeafN(leafN ~ day | site, tab, lat = lat, weights = w),
        "formula, lat per site" = fitSeasonalLeafN(leafN ~ day | site, tab, lat = byname, weights = w))
    # Each site alone, in the window of candidates the sites share.
    window <- as.Date(fits[[1L]]$anchors, origin = "1970-01-01")
    one <- lapply(c(a = "a", b = "b", c = "c"), function(s) with(tab[tab$site == s, ],
                  fitSeasonalLeafN(day, leafN, lat[1L], weights = w, anchors = window)))
    for (what in names(fits)) {
        fit <- fits[[what]]
        expect_s3_class(fit, "seasonalLeafNsites")
        expect_identical(names(seasonalLeafN:::site_fits(fit)), c("a", "b", "c"), label = what)
        for (s in names(one))
            expect_identical(fit_parts(seasonalLeafN:::site_fits(fit)[[s]]), fit_parts(one[[s]]), label = paste(what, s))
        cf <- coef(fit)
        expect_identical(cf$site, c("a", "b", "c"), label = what)
        expect_identical(cf$maxLN, vapply(one, function(f) coef(f)[["maxLN"]], 0, USE.NAMES = FALSE), label = what)
        expect_identical(cf$daymaxLN, as.Date("1970-01-01") +
                         vapply(one, function(f) coef(f)[["daymaxLN"]], 0, USE.NAMES = FALSE), label = what)
        expect_identical(as.double(cf$anchor.upper),
                         vapply(one, function(f) confint(f)[3L, 2L], 0, USE.NAMES = FALSE), label = what)
        expect_identical(fitted(fit)[tab$site == "b"], fitted(one$b), label = what)
        expect_identical(sum(nobs(fit)), nrow(tab), label = what)
    }
    fit <- fits$formula
    new <- data.frame(site = c("c", "a", "c", "b"), day = as.Date("2023-05-01") + c(0, 0, 9, 3))
    p <- predict(fit, new, interval = "prediction", weights = c(1, 2, 1, 4))
    for (i in seq_len(nrow(new)))
        expect_identical(p[i, ], predict(one[[new$site[i]]], new$day[i], interval = "prediction",
                                         weights = c(1, 2, 1, 4)[i])[1L, ])
    expect_identical(summary(fit)$table$daymaxLN, coef(fit)$daymaxLN)
    expect_output(print(summary(fit)), "Seasonal leaf N fits of 3 sites", fixed = TRUE)
    grDevices::pdf(NULL)
    on.exit(grDevices::dev.off())
    lat_row <- tab$lat
    lat_row[1L] <- -lat_row[1L]
    cases <- list(
        list(quote(fitSeasonalLeafN(tab$day, tab$leafN, lat_row, site = tab$site)),
             "'lat' must be constant within each site"),
        list(quote(fitSeasonalLeafN(tab$day, tab$leafN, c(1, 2), site = tab$site)),
             "'lat' must have length 1, one value per site (3) or one per observation (90)"),
        list(quote(fitSeasonalLeafN(tab$day, tab$leafN, c(a = 1, b = 2, d = 3), site = tab$site)),
             "'lat' has no value for site 'c'"),
        list(quote(fitSeasonalLeafN(tab$day, tab$leafN, 45, site = c(NA, tab$site[-1L]), na.action = na.pass)),
             "'site' must not be NA"),
        list(quote(fitSeasonalLeafN(tab$day, tab$leafN, 45, site = tab$site[-1L])),
             "'site' must be a vector with one value per observation"),
        list(quote(fitSeasonalLeafN(tab$day[1:2], tab$leafN[1:2], 45, site = c("y", "y"))),
             "no site can be fitted: y (fewer than 3 observations)", "data"),
        list(quote(predict(fit, data.frame(site = "z", day = as.Date("2020-01-01")))),
             "'newdata' holds a site the fit does not know: 'z'"),
        list(quote(predict(fit, data.frame(site = "a", day = 1))),
             "'newdata' must be Dates, like the days of the fit"),
        list(quote(predict(fit, data.frame(place = "a"))), "'newdata' must be a data frame with columns 'site' and 'day'"),
        list(quote(plot(fit, sites = "z")), "'sites' must name sites of the fit"),
        list(quote(plot(fit, main = "x")), "'main' cannot be given: the plot sets it"),
        list(quote(coef(fit, level = 2)), "'level' must be a single number between 0 and 1"))
    expect_errors(cases)
})

test_that("many sites: NA rows with a latitude per row are dropped; print, residuals and se.fit per site", {
    set.seed(9)
    tab <- data.frame(site = rep(c("n", "s"), each = 24L), lat = rep(c(45, -45), each = 24L),
                      day = rep(sort(sample(0:729, 24L)), 2L))
    tab$leafN <- seasonalLeafN(tab$day, 2.4, 1.6, 30L, tab$lat) + rnorm(48L, sd = 0.05)
    holed <- tab
    holed$leafN[c(3L, 30L)] <- NA
    kept <- tab[-c(3L, 30L), ]
    fit <- fitSeasonalLeafN(holed$day, holed$leafN, holed$lat, site = holed$site)
    ref <- fitSeasonalLeafN(kept$day, kept$leafN, kept$lat, site = kept$site)
    expect_identical(coef(fit), coef(ref))
    expect_output(print(fit), "Seasonal leaf N fits of 2 sites, 46 observations", fixed = TRUE)
    expect_identical(residuals(ref, type = "pearson")[kept$site == "s"],
                     unname(residuals(seasonalLeafN:::site_fits(ref)[["s"]], type = "pearson")))
    new <- data.frame(site = c("s", "n"), day = c(100L, 100L))
    p <- predict(ref, new, se.fit = TRUE)
    expect_identical(p$se.fit, c(predict(seasonalLeafN:::site_fits(ref)[["s"]], 100L, se.fit = TRUE)$se.fit,
                                 predict(seasonalLeafN:::site_fits(ref)[["n"]], 100L, se.fit = TRUE)$se.fit))
})

test_that("many sites: days further apart than the integer range are counted as distinct", {
    far <- c(-2147483647L, -2147483646L, 2147483647L)
    fit <- fitSeasonalLeafN(c(far, far), rep(c(1, 2, 4), 2L), lat = 40, anchors = 0L, site = rep(1:2, each = 3L))
    expect_identical(coef(fit)$daymaxLN, c(0, 0))
    expect_identical(seasonalLeafN:::site_fits(fit)[["1"]]$coefficients, fitSeasonalLeafN(far, c(1, 2, 4), lat = 40, anchors = 0L)$coefficients)
})

test_that("a long table: fitted values bit for bit, NA rows padded, at 2 x 10^5 rows", {
    tier("large")
    set.seed(4)
    n <- 2e5
    day <- sample(0:1999, n, TRUE)
    y <- seasonalLeafN(day, 2.4, 1.6, 60L, -20) + rnorm(n, sd = 0.2)
    y[sample(n, 100L)] <- NA
    fit <- fitSeasonalLeafN(day, y, -20, na.action = na.exclude)
    cf <- coef(fit)
    expect_identical(fitted(fit)[!is.na(y)], seasonalLeafN(day[!is.na(y)], cf[[1L]], cf[[2L]], 60L, -20))
    expect_identical(is.na(fitted(fit)), is.na(y))
    expect_identical(cf[[3L]], 60)
    expect_lt(max(abs(confint(fit)[1:2, ] - c(2.4, 1.6))), 0.01)
})
