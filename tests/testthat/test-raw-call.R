# The compiled routine through R's .C interface: the calling contract as a host sees it.

test_that("elements 2 to n + 1 are filled and element 1 is left alone", {
    day <- c(123456L, 0L, 91L, 182L, -91L)
    res <- raw_call(day, dayinyear = 364L)
    expect_identical(res$leafN[1L], -99)
    expect_identical(res$leafN[-1L], reference(day[-1L], 3, 1, 0L, 45, 364L))
    expect_identical(res$leafN[3L], 2)  # 91/364 is exactly a quarter: the exact midpoint
    expect_identical(res[[3L]], day)
})

test_that("a count of 0 or less writes nothing, and a count of 1 only element 2", {
    for (n in c(0L, -1L, -.Machine$integer.max))
        expect_identical(raw_call(c(5L, 6L, 7L), n = n)$leafN, c(-99, -99, -99))
    leafN <- raw_call(c(5L, 0L, 7L), n = 1L)$leafN
    expect_identical(leafN[c(1L, 3L)], c(-99, -99))
    expect_identical(leafN[2L], reference(0L, 3, 1, 0L, 45))
})

test_that("a latitude that is not a number is copied into every element", {
    leafN <- raw_call(c(0L, 1L, 2L), lat = NA_real_)$leafN
    expect_identical(leafN, c(-99, NA, NA))
    expect_true(all(is.nan(raw_call(c(0L, 1L, 2L), lat = NaN)$leafN[-1L])))
})

test_that("under CBoundsCheck the contract holds and a too-short output is caught", {
    withr::local_options(CBoundsCheck = TRUE)
    day <- c(0L, -400L, 10L, 4000L)
    expect_identical(raw_call(day)$leafN, c(-99, reference(day[-1L], 3, 1, 0L, 45)))
    # leafN one element short: the routine writes past its end, and R's guard bytes report it.
    expect_error(raw_call(day, leafN = double(3L)), "over-run")
})

test_that("under CBoundsCheck R catches an output of the wrong type", {
    withr::local_options(CBoundsCheck = TRUE)
    # An integer leafN holds half the bytes the routine writes.
    expect_error(raw_call(c(0L, 1L, 2L, 3L), leafN = integer(4L)), "over-run")
})

test_that("the exported symbol object calls the same routine as the name", {
    day <- c(0L, -91L, 0L, 91L, 400L)
    via_symbol <- .C(TOPLNseasonal, 3, 1, day, 0L, 365L, 45, 4L, leafN = rep(-99, 5L), NAOK = TRUE)
    expect_identical(via_symbol, raw_call(day))
})

test_that("a double where the routine reads an integer gives a wrong number without any error", {
    # The bytes of the double 60 start with four zero bytes on little-endian machines, which the
    # routine reads as the anchor day 0: why the raw call needs as.integer().
    skip_if(.Platform$endian != "little")
    as_double <- raw_call(c(0L, 60L), daymaxLN = 60)$leafN[2L]
    expect_identical(as_double, seasonalLeafN(60L, 3, 1, 0L, 45))
    expect_false(identical(as_double, seasonalLeafN(60L, 3, 1, 60L, 45)))
})

# The wrapper the help page shows for another package, taken from the page itself.
page_wrapper <- function() {
    rd <- tools::Rd_db("seasonalLeafN")[["TOPLNseasonal.Rd"]]
    text <- paste(capture.output(tools::Rd2txt(rd, options = list(underline_titles = FALSE))), collapse = "\n")
    code <- sub("(?s).*# R code\n(.*?\n\\s*\\}\n).*", "\\1", text, perl = TRUE)
    env <- new.env(parent = asNamespace("seasonalLeafN"))
    eval(parse(text = code), env)
    env$leafN_of
}

test_that("the help page's wrapper for another package maps NA days and latitudes to NA", {
    leafN_of <- page_wrapper()
    days <- c(1L, NA, 200L, NA)
    expect_identical(leafN_of(days, 52), c(seasonalLeafN(1L, 2.4, 1.6, 20L, 52), NA,
                                           seasonalLeafN(200L, 2.4, 1.6, 20L, 52), NA))
    expect_identical(leafN_of(c(1, 2), NA), c(NA_real_, NA_real_))
    expect_identical(leafN_of(integer(0), 52), double(0))
    # Without the mapping an NA day reaches the routine as -2147483648, a day like any other.
    expect_identical(raw_call(c(0L, NA), 2.4, 1.6, 20L, 52)$leafN[2L],
                     reference(-2147483648, 2.4, 1.6, 20L, 52))
})
