# Hostile input: every argument in turn gets every value in a table of awkward ones. A call either
# stops with an error that names the argument, or, where the value is one the function accepts,
# returns what the reference gives for the plain value it stands for.

test_that("every awkward value in every argument gives its documented value or an error naming it", {
    jan1 <- as.Date("2024-01-01")
    awkward <- list(
        "NULL" = NULL, "NA" = NA, "NA_integer_" = NA_integer_, "NA_real_" = NA_real_, "NaN" = NaN,
        "Inf" = Inf, "-Inf" = -Inf, "0" = 0, "-0" = -0, "-1" = -1, "1.5" = 1.5, "2^31" = 2^31,
        "-2^31" = -2^31, "1e300" = 1e300, "5e-324" = 5e-324, "int.max" = .Machine$integer.max,
        "-int.max" = -.Machine$integer.max, "'1'" = "1", "TRUE" = TRUE, "1+2i" = 1 + 2i,
        "raw" = as.raw(1), "integer(0)" = integer(0), "1:2" = c(1L, 2L), "list(1)" = list(1),
        "factor" = factor("a"), "matrix" = matrix(1:4, 2L), "array" = array(1, c(1, 1, 1)),
        "Date" = jan1, "Dates" = jan1 + c(0, 1), "POSIXct" = as.POSIXct("2024-01-01", tz = "UTC"),
        "difftime" = structure(1, class = "difftime", units = "days"), "symbol" = quote(x),
        "function" = function() 1, "environment" = new.env(), "named" = c(a = 1))
    good <- list(day = 1:3, maxLN = 3, minLN = 1, daymaxLN = 1L, lat = 45, dayinyear = 365L)
    # The values each argument accepts, and the plain value each stands for (NaN gives NA).
    big <- .Machine$integer.max
    levels <- list("NA" = NA, "NA_integer_" = NA, "NA_real_" = NA, "NaN" = NA, "0" = 0, "-0" = 0,
                   "-1" = -1, "1.5" = 1.5, "2^31" = 2^31, "-2^31" = -2^31, "1e300" = 1e300,
                   "5e-324" = 5e-324, "int.max" = big, "-int.max" = -big, "array" = 1, "named" = 1)
    accepted <- list(
        day = list("NA" = NA, "NA_integer_" = NA, "NA_real_" = NA, "NaN" = NA, "0" = 0L, "-0" = 0L,
                   "-1" = -1L, "int.max" = big, "-int.max" = -big, "integer(0)" = integer(0),
                   "1:2" = 1:2, "matrix" = 1:4, "array" = 1L, "named" = c(a = 1L)),
        maxLN = levels, minLN = levels,
        daymaxLN = list("NA" = NA, "NA_integer_" = NA, "NA_real_" = NA, "NaN" = NA, "0" = 0L, "-0" = 0L,
                        "-1" = -1L, "int.max" = big, "-int.max" = -big, "array" = 1L, "named" = 1L),
        lat = list("NA" = NA, "NA_integer_" = NA, "NA_real_" = NA, "NaN" = NA, "0" = 0, "-0" = 0,
                   "-1" = -1, "1.5" = 1.5, "5e-324" = 5e-324, "array" = 1, "named" = 1),
        dayinyear = list("NA" = NA, "NA_integer_" = NA, "NA_real_" = NA, "NaN" = NA,
                         "int.max" = big, "array" = 1L, "named" = 1L))
    for (arg in names(good)) {
        for (name in names(awkward)) {
            args <- good
            args[arg] <- list(awkward[[name]])
            what <- sprintf("%s = %s", arg, name)
            res <- tryCatch(quietly(do.call(seasonalLeafN, args, quote = TRUE)), error = identity)
            if (name %in% names(accepted[[arg]])) {
                args[arg] <- list(accepted[[arg]][[name]])
                want <- do.call(reference, args)
                if (arg != "day") want <- rep_len(want, 3L)  # an NA scalar gives NA in every element
                expect_identical(res, want, label = what)
            } else {
                expect_s3_class(res, "error")
                named <- grepl(sprintf("'%s'", arg), conditionMessage(res), fixed = TRUE) ||
                    arg == "day" && grepl("'daymaxLN' must be Dates, like 'day'", conditionMessage(res))
                expect_true(named, label = sprintf("%s: error \"%s\"", what, conditionMessage(res)))
            }
        }
    }
    # Whatever came before, R is alive and the function still gives the right values.
    expect_identical(seasonalLeafN(91L, 3, 1, 0L, 52, 364L), 2)
})
