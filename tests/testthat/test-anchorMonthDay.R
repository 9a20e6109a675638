# anchorMonthDay(): a fitted anchor as the month and day anchorEachYear() takes.

set.seed(23)
md_day <- as.Date("2021-01-01") + sort(sample(0:729, 30L))
md_obs <- data.frame(site = rep(c("north", "south"), each = 30L), lat = rep(c(50, -35), each = 30L),
                     day = rep(md_day, 2L))
md_obs$leafN <- seasonalLeafN(md_obs$day, 2.4, 1.6, as.Date("2021-02-10"), md_obs$lat) + rnorm(60L, sd = 0.05)

test_that("a fitted anchor as the month and day anchorEachYear() takes; every site's anchor in one year", {
    fit <- fitSeasonalLeafN(leafN ~ day | site, md_obs, lat = lat)
    md <- anchorMonthDay(fit)
    expect_identical(names(md), c("north", "south"))
    for (s in names(md)) {
        a <- coef(fit[[s]])[["daymaxLN"]]
        expect_identical(anchorMonthDay(fit[[s]]), md[[s]])
        expect_identical(anchorEachYear(as.Date(a, "1970-01-01"), md[[s]]), as.Date(a, "1970-01-01"))
    }
    expect_identical(anchorMonthDay(as.Date(c("2024-02-29", NA, "1999-12-31"))), c("02-29", NA, "12-31"))
    expect_identical(anchorMonthDay(c(0L, 59L)), c("01-01", "03-01"))
    expect_errors(list(list(quote(anchorMonthDay("02-10")), "'x' must be a seasonal leaf N fit, Dates or day numbers")))
    # Candidates of one year keep every site's anchor in it; the default's run a cycle from the
    # first observation, here into the next year.
    expect_identical(format(coef(fit)$daymaxLN, "%Y"), c("2022", "2022"))
    in2021 <- seq(as.Date("2021-01-01"), as.Date("2021-12-31"), by = "day")
    kept <- fitSeasonalLeafN(leafN ~ day | site, md_obs, lat = lat, anchors = in2021)
    expect_identical(format(coef(kept)$daymaxLN, "%Y"), c("2021", "2021"))
    expect_identical(anchorMonthDay(kept), md)
})

test_that("days and Dates keep their names; NA of any type and a Date that is no day give NA", {
    expect_identical(anchorMonthDay(c(a = 0, b = 59)), c(a = "01-01", b = "03-01"))
    expect_identical(anchorMonthDay(structure(c(x = 59, y = Inf, z = NaN), class = "Date")), c(x = "03-01", y = NA, z = NA))
    for (na in list(NA, c(a = NA), NA_integer_, NA_real_, as.Date(NA)))
        expect_identical(anchorMonthDay(na), stats::setNames(NA_character_, names(na)))
})
