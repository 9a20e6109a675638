# anchorEachYear(): each day's own year's anchor, against the calendar as R's Dates see it.

# The anchor written the slow way: the year of each day, pasted to the month and day.
slow_anchor <- function(days, monthday) {
    years <- format(days, "%Y")
    a <- as.Date(paste0(years, "-", monthday), format = "%Y-%m-%d")
    if (monthday == "02-29")
        a[is.na(a) & !is.na(days)] <- as.Date(paste0(years[is.na(a) & !is.na(days)], "-02-28"))
    a
}

test_that("every day gets its own year's month and day, 29 February on 28 February without it", {
    days <- seq(as.Date("1599-12-25"), as.Date("2401-01-05"), by = "day")  # 1600 and 2000 leap, 1900 not
    set.seed(7)
    shuffled <- sample(days, 2e4)
    for (md in c("01-01", "01-20", "02-28", "02-29", "03-01", "12-31")) {
        want <- slow_anchor(days, md)
        expect_identical(anchorEachYear(days, md), want, label = md)
        expect_identical(anchorEachYear(as.integer(days), md), as.integer(want), label = md)
        expect_identical(anchorEachYear(shuffled, md), slow_anchor(shuffled, md), label = md)
    }
    leap_days <- anchorEachYear(as.Date(c("1900-06-01", "2000-06-01", "2023-06-01", "2024-06-01")), "02-29")
    expect_identical(format(leap_days), c("1900-02-28", "2000-02-29", "2023-02-28", "2024-02-29"))
})

test_that("days far apart, NA, fractions, names and empty input are handled", {
    cases <- list(
        "few days over millennia" = list(
            anchorEachYear(as.Date(c("0001-06-01", "5000-06-01", "1970-01-01")), "03-05"),
            as.Date(c("0001-03-05", "5000-03-05", "1970-03-05"))),
        "NA stays NA" = list(anchorEachYear(c(0L, NA, 400L), "01-20"), c(19L, NA, 384L)),
        "all NA" = list(anchorEachYear(as.Date(c(NA, NA)), "01-20"), as.Date(c(NA, NA))),
        "empty" = list(anchorEachYear(integer(0), "01-20"), integer(0)),
        "whole doubles are day numbers" = list(anchorEachYear(c(-1, 0), "01-20"), c(-346L, 19L)),
        "a Date's fraction counts as the day it prints as" = list(
            anchorEachYear(structure(c(-0.5, 364.75), class = "Date"), "07-01"), as.Date(c("1969-07-01", "1970-07-01"))),
        "an infinite Date falls in no year" = list(
            anchorEachYear(structure(c(Inf, 1, -Inf), class = "Date"), "02-01"), as.Date(c(NA, "1970-02-01", NA))),
        "names kept" = list(anchorEachYear(c(a = 0L, b = 400L), "01-20"), c(a = 19L, b = 384L)),
        "an anchor beyond the routine's days is NA" = list(
            anchorEachYear(.Machine$integer.max, "12-31"), NA_integer_))
    for (what in names(cases))
        expect_identical(cases[[what]][[1L]], cases[[what]][[2L]], label = what)
})

test_that("a million days take the per-year anchors into seasonalLeafN() as the drift remedy", {
    days <- seq(as.Date("1900-01-01"), by = "day", length.out = 1e6)
    anchors <- anchorEachYear(days, "01-20")
    sample <- sort(sample(length(days), 500L))
    expect_identical(anchors[sample], slow_anchor(days[sample], "01-20"))
    leafN <- seasonalLeafN(days, 2.4, 1.6, anchors, 52)
    expect_identical(leafN, reference(as.integer(days), 2.4, 1.6, as.integer(anchors), 52))
})

test_that("bad arguments get an error naming the argument", {
    cases <- list(
        list(quote(anchorEachYear(1:3, "1-20")), "'monthday' must be one month and day as \"MM-DD\", such as \"01-20\""),
        list(quote(anchorEachYear(1:3, "02-30")), "'monthday' must be one month and day as \"MM-DD\""),
        list(quote(anchorEachYear(1:3, "13-01")), "'monthday' must be one month and day as \"MM-DD\""),
        list(quote(anchorEachYear(1:3, c("01-20", "02-20"))), "'monthday' must be one month and day"),
        list(quote(anchorEachYear(1:3, NA_character_)), "'monthday' must be one month and day"),
        list(quote(anchorEachYear(1:3, 120)), "'monthday' must be one month and day"),
        list(quote(anchorEachYear("2024-01-01", "01-20")), "'day' must be a whole day number or a Date"),
        list(quote(anchorEachYear(c(1, 2.5), "01-20")), "'day' must be whole day numbers or Dates"),
        list(quote(anchorEachYear(as.POSIXct("2024-01-01", tz = "UTC"), "01-20")),
             "'day' must be dates, not date-times: convert with as.Date(x, tz = ...)"))
    expect_errors(cases)
})
