# Hostile input: every argument in turn gets every value in a table of awkward ones. Each call must
# either return a double vector as long as 'day' or stop with an error that names the argument.

test_that("every awkward value in every argument gives a value or an error naming it", {
    jan1 <- as.Date("2024-01-01")
    awkward <- list(
        NULL, NA, NA_integer_, NA_real_, NaN, Inf, -Inf, 0, -0, -1, 1.5, 2^31, -2^31, 1e300, 5e-324,
        .Machine$integer.max, -.Machine$integer.max, "1", TRUE, 1 + 2i, as.raw(1), integer(0),
        c(1L, 2L), list(1), factor("a"), matrix(1:4, 2L), array(1, c(1, 1, 1)), jan1, jan1 + c(0, 1),
        as.POSIXct("2024-01-01", tz = "UTC"), structure(1, class = "difftime", units = "days"),
        quote(x), function() 1, new.env(), c(a = 1))
    good <- list(day = 1:3, maxLN = 3, minLN = 1, daymaxLN = 1L, lat = 45, dayinyear = 365L)
    for (arg in names(good)) {
        for (value in awkward) {
            args <- good
            args[arg] <- list(value)
            what <- sprintf("%s = %s", arg, paste(deparse(value), collapse = " "))
            res <- tryCatch(do.call(seasonalLeafN, args, quote = TRUE), error = identity)
            if (inherits(res, "error")) {
                named <- grepl(sprintf("'%s'", arg), conditionMessage(res), fixed = TRUE) ||
                    arg == "day" && grepl("'daymaxLN' must be a Date when 'day'", conditionMessage(res))
                expect_true(named, label = sprintf("%s: error \"%s\"", what, conditionMessage(res)))
            } else {
                expect_true(is.double(res) && length(res) == length(args$day) && is.null(dim(res)),
                            label = what)
            }
        }
    }
    # Whatever came before, R is alive and the function still gives the right values.
    expect_identical(seasonalLeafN(91L, 3, 1, 0L, 52, 364L), 2)
})

test_that("awkward scalars that are numbers give the documented values", {
    cases <- list(
        list(list(maxLN = NaN), NA_real_),
        list(list(lat = -Inf), seasonalLeafN(1:3, 3, 1, 1L, -1)),
        list(list(lat = Inf), seasonalLeafN(1:3, 3, 1, 1L, 1)),
        list(list(lat = 5e-324), seasonalLeafN(1:3, 3, 1, 1L, 1)),
        list(list(dayinyear = .Machine$integer.max), reference(1:3, 3, 1, 1L, 45, .Machine$integer.max)),
        list(list(maxLN = 1e300, minLN = 1e300), rep(1e300, 3L)),
        list(list(day = c(-.Machine$integer.max, .Machine$integer.max)),
             reference(c(-.Machine$integer.max, .Machine$integer.max), 3, 1, 1L, 45)))
    for (case in cases) {
        args <- modifyList(list(day = 1:3, maxLN = 3, minLN = 1, daymaxLN = 1L, lat = 45), case[[1L]])
        expected <- if (length(case[[2L]]) == 1L) rep(case[[2L]], length(args$day)) else case[[2L]]
        expect_identical(do.call(seasonalLeafN, args), expected, label = deparse(case[[1L]]))
    }
})
