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
    cases <- list(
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
    )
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
        got <- do.call(seasonalLeafN, args)
        want <- do.call(seasonalLeafN, twice)[1L]
        expect_identical(got, want, label = deparse(form))
        expect_identical(1 / got, 1 / want, label = deparse(form))
    }
    # And without dayinyear, its default.
    expect_identical(seasonalLeafN(100, 3, 1, 10, 45), seasonalLeafN(c(100, 100), 3, 1, 10, 45, 365L)[1L])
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
