# seasonalLeafN(): the function users call.

test_that("it agrees bit for bit with the raw call and with the formula written in R", {
    day <- c(-800L, -91L, 0L, 1L, 91L, 182L, 365L, 3650L, .Machine$integer.max)
    for (lat in c(52, 0, -34)) {
        got <- seasonalLeafN(day, 4.2, 1.3, 17L, lat)
        raw <- raw_call(c(0L, day), 4.2, 1.3, 17L, lat)$leafN[-1L]
        expect_identical(got, raw)
        expect_identical(got, reference(day, 4.2, 1.3, 17L, lat))
    }
})

test_that("the curve has the documented shape", {
    north <- seasonalLeafN(0:364, 3, 1, 0L, 52)
    south <- seasonalLeafN(0:364, 3, 1, 0L, -52)
    expect_lt(north[1L], 1e-8)              # lowest on the anchor day in the north
    expect_gt(north[183L], 4 - 1e-4)        # highest half a cycle later
    expect_gt(south[1L], 4 - 1e-8)          # and the reverse in the south
    expect_identical(seasonalLeafN(91L, 3, 1, 0L, 52, 364L), 2)
    expect_false(seasonalLeafN(3650L, 3, 1, 0L, 52) == north[1L])  # not folded into one year
})

test_that("its arguments take the documented forms", {
    jan1 <- as.Date("2024-01-01")
    same <- seasonalLeafN(c(1L, 40L, 400L), 3, 1, 10L, 45)
    cases <- quietly(list(
        "whole doubles" = list(seasonalLeafN(c(1, 40, 400), 3, 1, 10, 45), same),
        "Dates against a Date" = list(
            seasonalLeafN(jan1 + c(0, 39, 399), 3, 1, jan1 + 9, 45),
            seasonalLeafN(as.integer(jan1) + c(0L, 39L, 399L), 3, 1, as.integer(jan1) + 9L, 45)),
        "a Date's fraction is dropped" = list(
            seasonalLeafN(jan1 + 0.75, 3, 1, jan1, 45), seasonalLeafN(jan1, 3, 1, jan1, 45)),
        "a fractional Date before 1970 falls on the day it prints as" = list(
            seasonalLeafN(structure(-0.5, class = "Date"), 3, 1, structure(0, class = "Date"), 45),
            seasonalLeafN(-1L, 3, 1, 0L, 45)),
        "integer levels" = list(seasonalLeafN(c(1L, 40L, 400L), 3L, 1L, 10L, 45L), same),
        "dayinyear as a whole double" = list(seasonalLeafN(c(1L, 40L, 400L), 3, 1, 10L, 45, 365), same),
        "empty day" = list(seasonalLeafN(integer(0), 3, 1, 10L, 45), numeric(0)),
        "empty Date day" = list(seasonalLeafN(jan1[0], 3, 1, jan1, 45), numeric(0)),
        "names kept" = list(seasonalLeafN(c(a = 1L, b = 40L, c = 400L), 3, 1, 10L, 45),
                            c(a = same[1L], b = same[2L], c = same[3L])),
        "a matrix gives a plain vector" = list(
            seasonalLeafN(matrix(c(1L, 40L, 400L), 1L), 3, 1, 10L, 45), same),
        "an NA day gives NA there only" = list(
            seasonalLeafN(c(1L, NA, 400L), 3, 1, 10L, 45), c(same[1L], NA, same[3L])),
        "an NA double day likewise" = list(
            seasonalLeafN(c(1, NaN, 400), 3, 1, 10L, 45), c(same[1L], NA, same[3L])),
        "all-NA logical day" = list(seasonalLeafN(c(NA, NA), 3, 1, 10L, 45), c(NA_real_, NA_real_)),
        "NA maxLN gives all NA" = list(seasonalLeafN(1:2, NA, 1, 10L, 45), c(NA_real_, NA_real_)),
        "NA minLN gives all NA" = list(seasonalLeafN(1:2, 3, NA_real_, 10L, 45), c(NA_real_, NA_real_)),
        "NA daymaxLN gives all NA" = list(seasonalLeafN(1:2, 3, 1, NA, 45), c(NA_real_, NA_real_)),
        "NA Date anchor gives all NA" = list(
            seasonalLeafN(jan1 + 0:1, 3, 1, as.Date(NA), 45), c(NA_real_, NA_real_)),
        "NA lat gives all NA" = list(seasonalLeafN(1:2, 3, 1, 10L, NA), c(NA_real_, NA_real_)),
        "NaN lat gives all NA" = list(seasonalLeafN(1:2, 3, 1, 10L, NaN), c(NA_real_, NA_real_)),
        "NA dayinyear gives all NA" = list(seasonalLeafN(1:2, 3, 1, 10L, 45, NA), c(NA_real_, NA_real_)),
        "latitude 0 is southern" = list(seasonalLeafN(1:2, 3, 1, 10L, 0), seasonalLeafN(1:2, 3, 1, 10L, -1)),
        "latitude -0 is southern" = list(seasonalLeafN(1:2, 3, 1, 10L, -0), seasonalLeafN(1:2, 3, 1, 10L, -1)),
        "equal levels give that level" = list(seasonalLeafN(-5:5, 2.5, 2.5, 0L, 1), rep(2.5, 11L)),
        "latitudes -90 and 90 are accepted" = list(
            seasonalLeafN(1:2, 3, 1, 10L, c(-90, 90)), c(seasonalLeafN(1L, 3, 1, 10L, -1), seasonalLeafN(2L, 3, 1, 10L, 1))),
        "extreme days do not overflow" = list(
            seasonalLeafN(.Machine$integer.max, 3, 1, -.Machine$integer.max, 45),
            reference(.Machine$integer.max, 3, 1, -.Machine$integer.max, 45))
    ))
    for (what in names(cases))
        expect_identical(cases[[what]][[1L]], cases[[what]][[2L]], label = what)
})

test_that("one value of each, in any accepted form, gives what the general path gives", {
    jan1 <- as.Date("2024-01-01")
    big <- .Machine$integer.max
    good <- list(day = 100L, maxLN = 3, minLN = 1, daymaxLN = 10L, lat = 45, dayinyear = 365L)
    forms <- list(
        list(), list(day = 100), list(daymaxLN = 10), list(dayinyear = 364), list(dayinyear = 364L),
        list(day = jan1 + 99, daymaxLN = jan1), list(day = jan1 + 99.5, daymaxLN = jan1 - 0.25),
        list(day = c(a = 100L)), list(day = c(b = 100)), list(day = c(d = jan1), daymaxLN = jan1),
        list(day = NA_integer_), list(day = NaN), list(daymaxLN = NA), list(daymaxLN = as.Date(NA), day = jan1),
        list(maxLN = NA), list(minLN = NaN), list(lat = NaN), list(dayinyear = NA_integer_),
        list(maxLN = 3L, minLN = 1L, lat = 45L), list(lat = 90), list(lat = -90), list(lat = 0), list(lat = -0),
        list(maxLN = -0, minLN = -0), list(day = big, daymaxLN = -big), list(day = -big, daymaxLN = big),
        list(day = matrix(100L)), list(maxLN = 1e308, minLN = -1e308))
    for (form in forms) {
        args <- modifyList(good, form)
        twice <- args
        twice$day <- rep(args$day, 2L)
        got <- quietly(do.call(seasonalLeafN, args))
        want <- quietly(do.call(seasonalLeafN, twice))[1L]
        expect_identical(got, want, label = deparse(form))
        expect_identical(1 / got, 1 / want, label = deparse(form))
    }
    # And without dayinyear, its default.
    expect_identical(seasonalLeafN(100, 3, 1, 10, 45), seasonalLeafN(c(100, 100), 3, 1, 10, 45, 365L)[1L])
})

test_that("any argument as a one-column matrix or with attributes gives the plain call: a plain vector, no warning", {
    # Rows, one day at many sites with one anchor, and with an anchor of each site's own.
    shapes <- list(
        rows = list(day = 1:4, maxLN = c(3, 3.2, 3.4, 3.6), minLN = 1, daymaxLN = 100L, lat = c(45, -45, 10, 0),
                    dayinyear = 365L),
        "daily step" = list(day = 5L, maxLN = c(3, 3.2, 3.4, 3.6), minLN = 1, daymaxLN = 100L, lat = c(45, -45, 10, 0),
                            dayinyear = 365L),
        "daily step, anchors by site" = list(day = 5L, maxLN = c(3, 3.2, 3.4, 3.6), minLN = 1,
                                             daymaxLN = c(100L, 90L, 80L, 70L), lat = c(45, -45, 10, 0), dayinyear = 365L))
    dressed <- list(matrix = function(x) matrix(x, ncol = 1L), attribute = function(x) structure(x, unit = "g m-2"),
                    names = function(x) stats::setNames(x, paste0("site", seq_along(x))))
    for (shape in names(shapes)) for (arg in names(shapes[[shape]])) for (how in names(dressed)) {
        if (how == "names" && arg == "day")
            next  # the result takes the names of day
        args <- shapes[[shape]]
        want <- do.call(seasonalLeafN, args)
        args[[arg]] <- dressed[[how]](args[[arg]])
        got <- warnings_of(do.call(seasonalLeafN, args))
        label <- sprintf("%s, %s as a %s", shape, arg, how)
        expect_identical(got$value, want, label = label)
        expect_identical(length(got$warnings), 0L, label = label)
    }
})

test_that("bad arguments get an error naming the argument", {
    jan1 <- as.Date("2024-01-01")
    noon <- as.POSIXct("2024-01-01 12:00", tz = "UTC")
    cases <- list(
        list(quote(call_with(day = "1")), "'day' must be a whole day number or a Date"),
        list(quote(call_with(day = factor(1:3))), "'day' must be whole day numbers or Dates"),
        list(quote(call_with(day = list(1, 2))), "'day' must be whole day numbers or Dates"),
        list(quote(call_with(day = c(TRUE, FALSE))), "'day' must be whole day numbers or Dates"),
        list(quote(call_with(day = 1 + 0i)), "'day' must be a whole day number or a Date"),
        list(quote(call_with(day = c(1, 2.5))), "'day' must be whole day numbers or Dates"),
        list(quote(call_with(day = 2^31)), "'day' must lie between -2147483647 and 2147483647"),
        list(quote(call_with(day = -2^31)), "'day' must lie between -2147483647 and 2147483647"),
        list(quote(call_with(day = c(1, Inf))), "'day' must lie between -2147483647 and 2147483647"),
        list(quote(call_with(day = noon)), "'day' must be dates, not date-times: convert with as.Date(x, tz = ...)"),
        list(quote(call_with(day = as.POSIXlt(noon), daymaxLN = jan1)),
             "'day' must be dates, not date-times: convert with as.Date(x, tz = ...)"),
        list(quote(call_with(day = jan1 + 0:2, daymaxLN = noon)),
             "'daymaxLN' must be dates, not date-times: convert with as.Date(x, tz = ...)"),
        list(quote(call_with(day = jan1)), "'daymaxLN' must be Dates, like 'day'"),
        list(quote(call_with(daymaxLN = jan1)), "'daymaxLN' must be day numbers, not Dates, like 'day'"),
        list(quote(call_with(daymaxLN = 1:2)), "'daymaxLN' must have length 1 or the length of 'day' (3), not 2"),
        list(quote(call_with(daymaxLN = integer(0))), "'daymaxLN' must have length 1 or the length of 'day' (3), not 0"),
        list(quote(call_with(daymaxLN = 1.5)), "'daymaxLN' must be a whole day number or a Date"),
        list(quote(call_with(daymaxLN = c(1, 2, 3.5))), "'daymaxLN' must be whole day numbers or Dates"),
        list(quote(call_with(daymaxLN = "1")), "'daymaxLN' must be a whole day number or a Date"),
        list(quote(call_with(maxLN = "3")), "'maxLN' must be a finite number"),
        list(quote(call_with(maxLN = Inf)), "'maxLN' must be a finite number"),
        list(quote(call_with(maxLN = c(3, -Inf, 3))), "'maxLN' must be finite numbers"),
        list(quote(call_with(maxLN = c(3, 4))), "'maxLN' must have length 1 or the length of 'day' (3), not 2"),
        list(quote(call_with(minLN = numeric(0))), "'minLN' must have length 1 or the length of 'day' (3), not 0"),
        list(quote(call_with(minLN = TRUE)), "'minLN' must be a finite number"),
        list(quote(call_with(minLN = -Inf)), "'minLN' must be a finite number"),
        list(quote(call_with(lat = jan1)), "'lat' must be a number"),
        list(quote(call_with(lat = list(1))), "'lat' must be a number"),
        list(quote(call_with(lat = "45")), "'lat' must be a number"),
        list(quote(call_with(lat = data.frame(a = 1:3, b = 1:3))), "'lat' must be numbers"),
        list(quote(call_with(day = "2024-01-01", daymaxLN = jan1)), "'day' must be a whole day number or a Date"),
        list(quote(call_with(day = factor(1:3), daymaxLN = jan1)), "'day' must be whole day numbers or Dates"),
        list(quote(call_with(lat = 90.5)), "'lat' must be a latitude between -90 and 90"),
        list(quote(call_with(lat = c(45, -120, 45))), "'lat' must be latitudes between -90 and 90"),
        list(quote(call_with(day = 1:1200, lat = c(1, 2, 3))),
             "'lat' must have length 1 or the length of 'day' (1200), not 3"),
        list(quote(call_with(dayinyear = 0L)), "'dayinyear' must be a positive whole number"),
        list(quote(call_with(dayinyear = -365L)), "'dayinyear' must be a positive whole number"),
        list(quote(call_with(dayinyear = 365.5)), "'dayinyear' must be a positive whole number"),
        list(quote(call_with(dayinyear = Inf)), "'dayinyear' must be a positive whole number"),
        list(quote(call_with(dayinyear = c(365L, 0L, 365L))), "'dayinyear' must be positive whole numbers"),
        list(quote(call_with(dayinyear = c(365L, 366L))),
             "'dayinyear' must have length 1 or the length of 'day' (3), not 2"),
        list(quote(call_with(dayinyear = TRUE)), "'dayinyear' must be a positive whole number"),
        list(quote(seasonalLeafN(1:3, 3, 1, 1L)), "argument \"lat\" is missing", NA),
        list(quote(seasonalLeafN(maxLN = 3, minLN = 1, daymaxLN = 1L, lat = 1)), "argument \"day\" is missing", NA)
    )
    expect_errors(cases, wrappers = c(call_with = "seasonalLeafN"))
})

test_that("Dates paired row by row with Dates as anchors are each row's scalar call", {
    # Such pairs keep only their differences: each Date must still fall on the day it prints as,
    # NA stay NA, and differences beyond 32 bits take the general path's exact terms.
    d <- function(x) structure(x, class = "Date")
    cases <- list(
        "whole Dates" = list(d(c(20000, 20001, 1)), d(c(19900, 20001, 5))),
        "fractions after 1970" = list(d(c(20000.25, 1.999, 20001)), d(c(10000.5, 10000, 10000.9))),
        "days before 1970, with fractions" = list(d(c(-0.5, 20000, -365.75)), d(c(10000, 10000.5, 9000))),
        "anchors before 1970, with fractions" = list(d(c(20000, 20001, 20002)), d(c(-0.25, -3000.5, 5))),
        "NA in either" = list(d(c(20000, NA, 20002, NA)), d(c(10000, 10001, NA, NA))),
        "differences beyond 32 bits" = list(d(c(2147483000, 5, 20000)), d(c(-2147483000, 10000, 20001))))
    for (what in names(cases)) {
        day <- cases[[what]][[1L]]
        anchor <- cases[[what]][[2L]]
        one <- vapply(seq_along(day), function(i)
            suppressWarnings(seasonalLeafN(day[i], 3, c(1, 1.5)[i %% 2L + 1L], anchor[i], c(45, -30)[i %% 2L + 1L]),
                             classes = "seasonalLeafN_anchor"), 0)
        expect_identical(seasonalLeafN(day, 3, c(1, 1.5)[seq_along(day) %% 2L + 1L], anchor,
                                       c(45, -30)[seq_along(day) %% 2L + 1L]), one, label = what)
        # The other parameters once: the routine's call over the differences.
        once <- vapply(seq_along(day), function(i)
            suppressWarnings(seasonalLeafN(day[i], 3, 1, anchor[i], -30), classes = "seasonalLeafN_anchor"), 0)
        expect_identical(seasonalLeafN(day, 3, 1, anchor, -30), once, label = paste(what, "with one site's parameters"))
    }
    expect_errors(list(
        list(quote(seasonalLeafN(d(c(1, 3e9)), 3, 1, d(c(1, 2)), 45)), "'day' must lie between -2147483647 and 2147483647"),
        list(quote(seasonalLeafN(d(c(1, 2)), 3, 1, d(c(-3e9, 2)), 45)),
             "'daymaxLN' must lie between -2147483647 and 2147483647")))
    # Every pair's days far apart, and yet each anchor is one of the days: no anchor is far from
    # every day, so no warning; a day of year for every anchor warns.
    D <- as.Date("2025-01-01")
    expect_no_warning(seasonalLeafN(c(D, D + 20000), 2.4, 1.6, c(D - 20000, D), 52))
    expect_warning(seasonalLeafN(c(D, D + 1), 2.4, 1.6, d(c(20, 20)), 52), class = "seasonalLeafN_anchor")
})

test_that("anchors far from every day (a day of year) warn, anchors near the data do not", {
    days <- seq(as.Date("2025-01-01"), by = "day", length.out = 30L)
    d <- as.integer(days)
    far <- list(
        "a day of year, scalar" = quote(seasonalLeafN(d[1L], 2.4, 1.6, 20L, 52)),
        "whole doubles" = quote(seasonalLeafN(as.double(d[1L]), 2.4, 1.6, 20, 52)),
        "a day of year against days" = quote(seasonalLeafN(d, 2.4, 1.6, 20L, 52)),
        "per row" = quote(seasonalLeafN(d, 2.4, 1.6, rep(20L, 30L), 52)),
        "the daily step" = quote(seasonalLeafN(d[1L], c(2.4, 2.5), 1.6, 20L, c(52, -30))),
        "the days before the anchors" = quote(seasonalLeafN(20L, 2.4, 1.6, d[1L], 52)),
        "the matrix form" = quote(seasonalLeafNMatrix(d, c(2.4, 2.5), 1.6, 20L, c(52, -30))))
    for (what in names(far)) {
        w <- expect_warning(eval(far[[what]]), class = "seasonalLeafN_anchor", label = what)
        expect_match(conditionMessage(w), "more than 50 cycles from every day: it looks like a day of year",
                     fixed = TRUE)
        expect_identical(conditionCall(w), far[[what]])
    }
    near <- list(
        quote(seasonalLeafN(days, 2.4, 1.6, as.Date("2025-01-20"), 52)),
        quote(seasonalLeafN(d[1L], 2.4, 1.6, d[1L] - 50L * 365L, 52)),   # 50 cycles: near enough
        quote(seasonalLeafN(d, 2.4, 1.6, c(20L, d[-1L]), 52)),           # one anchor near the days
        quote(seasonalLeafNMatrix(d, 2.4, 1.6, anchorEachYear(d, "01-20"), 52, anchorBy = "day")),
        quote(seasonalLeafN(d, 2.4, 1.6, 20L, 52, 36500L)))              # cycles a century long
    for (call in near)
        expect_no_warning(eval(call))
    # Silenced by its class; the values are the same.
    expect_no_warning(got <- suppressWarnings(seasonalLeafN(d, 2.4, 1.6, 20L, 52), classes = "seasonalLeafN_anchor"))
    expect_identical(got, reference(d, 2.4, 1.6, 20L, 52))
})

test_that("one site's NA latitude warns that every value is NA", {
    for (lat in list(NA, NA_real_, NaN)) {
        got <- expect_warning(seasonalLeafN(1:3, 2.4, 1.6, 2L, lat), "'lat' is NA, so every value is NA",
                              class = "seasonalLeafN_data")
    }
    expect_identical(suppressWarnings(seasonalLeafN(1:3, 2.4, 1.6, 2L, NA)), rep(NA_real_, 3L))
    expect_no_warning(seasonalLeafN(1:2, 2.4, 1.6, 2L, c(NA, 52)))  # a site without: its NA alone
})

test_that("Dates and whole doubles convert in vectors as each does alone", {
    # Vectors take the one-pass conversion, single values their own tests: the same days. Fractions
    # of a Date fall on the day they print as, before 1970 too; NA stays NA; Dates beyond 32 bits
    # and fractional day numbers are refused as they are alone.
    d <- function(x) structure(x, class = "Date")
    cases <- list(
        "whole Dates" = d(c(20000, 20001, 1)),
        "fractional Dates after 1970" = d(c(20000.25, 1.999, 20001)),
        "Dates on 1970-01-01 and just before" = d(c(0, 0.5, -0.5, -0.0001, 3)),
        "Dates before 1970" = d(c(-1, -365.75, -2000)),
        "Dates with NA" = d(c(20000.5, NA, 20001)),
        "Dates with NA before 1970" = d(c(-0.5, NA, 20001)),
        "all-NA Dates" = d(c(NA_real_, NA_real_)),
        "a Date stored as an integer" = d(c(20000L, NA, -3L)),
        "whole doubles" = c(20000, -5, 0, 12345),
        "whole doubles with NA" = c(20000, NA, 1))
    for (what in names(cases)) {
        day <- cases[[what]]
        anchor <- if (inherits(day, "Date")) d(10000.5) else 10000  # near every day
        one <- vapply(seq_along(day), function(i) seasonalLeafN(day[i], 3, 1, anchor, 45), 0)
        expect_identical(seasonalLeafN(day, 3, 1, anchor, 45), one, label = what)
        at <- if (inherits(day, "Date")) d(10000) else 10000L
        expect_identical(seasonalLeafN(at, 3, 1, day, 45),
                         vapply(seq_along(day), function(i) seasonalLeafN(at, 3, 1, day[i], 45), 0),
                         label = paste(what, "as anchors"))
    }
    expect_errors(list(
        list(quote(seasonalLeafN(structure(c(1, 3e9), class = "Date"), 3, 1, as.Date("2025-01-01"), 45)),
             "'day' must lie between -2147483647 and 2147483647"),
        list(quote(seasonalLeafN(c(1, 2.5), 3, 1, 1L, 45)), "'day' must be whole day numbers or Dates")))
})
