# The routine's sine terms on their own (sine_terms(), which the per-row path, the fit's engine and
# its gradient share) and the recombination of the levels, against the reference bit for bit.

sine_terms <- seasonalLeafN:::sine_terms
curve_from_terms <- seasonalLeafN:::curve_from_terms

test_that("sine terms are the reference's with a midpoint of 0 and a swing of 1, on every path", {
    set.seed(5)
    big <- .Machine$integer.max
    n <- 4000L
    cases <- list(
        # Many rows over a short span: each class's terms from a lookup table.
        "lookup, one class" = list(sample(1:300, n, TRUE), 17L, 365L, TRUE),
        "lookup, classes by row" = list(sample(1:300, 5L * n, TRUE), sample(1:50, 5L * n, TRUE),
                                        sample(c(360L, 365L), 5L * n, TRUE), sample(c(TRUE, FALSE), 5L * n, TRUE)),
        # A long span: each class's rows in one call.
        "by class" = list(sample(-1e8:1e8, n), sample(1:365, n, TRUE), sample(c(364L, 366L), n, TRUE),
                          sample(c(TRUE, FALSE), n, TRUE)),
        "cycle lengths far apart" = list(sample(1:1e5, n), 3L, sample(c(1L, 2e5L), n, TRUE), FALSE),
        # Differences beyond 32 bits, either way, beside ordinary ones and NA.
        "far differences and NA" = list(c(-big, big, 5L, NA, big, -big), c(big, -big, 1L, 1L, NA, 7L),
                                        c(365L, 364L, 365L, 365L, 365L, 1L), c(TRUE, FALSE, TRUE, TRUE, FALSE, FALSE)),
        "one difference, classes by row" = list(100L, 3L, c(365L, 366L, 365L), c(TRUE, TRUE, FALSE)),
        "one value" = list(-big, big, 1L, TRUE),
        "nothing" = list(integer(0), 1L, 365L, TRUE))
    for (what in names(cases)) {
        a <- cases[[what]]
        got <- sine_terms(a[[1L]], a[[2L]], a[[3L]], a[[4L]])
        m <- max(lengths(a))
        want <- reference(rep_len(a[[1L]], if (length(a[[1L]])) m else 0L), 0.5, -0.5, a[[2L]],
                          ifelse(a[[4L]], 1, -1), a[[3L]])
        want[is.na(want)] <- NA_real_
        expect_identical(got, unname(want), label = what)
    }
    # The recombination is the routine's, operation for operation.
    d <- sample(-4000:4000, n, TRUE)
    mx <- runif(n, 2, 4)
    mn <- runif(n, -1, 2)
    expect_identical(curve_from_terms(mx, mn, sine_terms(d, 11L, 365L, FALSE)), reference(d, mx, mn, 11L, -30))
})

# The routine's own sine term of one row, from a one-element call with levels 0.5 and -0.5.
routine_term <- function(day, anchor, year, north)
    .C("TOPLNseasonal", 0.5, -0.5, c(0L, day), anchor, year, if (north) 1 else -1, 1L, leafN = double(2L),
       PACKAGE = "seasonalLeafN")$leafN[2L]

# Random rows of day, anchor, cycle length and hemisphere: differences small, large and beyond 32
# bits, cycle lengths from 1 to the largest integer (log-uniform), so that most rows have their
# own cycle length and the terms are computed in R.
sweep_rows <- function(n) {
    big <- .Machine$integer.max
    scale <- sample(c(1e3, 1e6, big), n, TRUE)
    day <- as.integer(round(runif(n, -1, 1) * scale))
    anchor <- as.integer(round(runif(n, -1, 1) * sample(c(1e3, big), n, TRUE)))
    year <- pmin(as.integer(ceiling(exp(runif(n, 0, log(big))))), big)
    list(day = day, anchor = anchor, year = year, north = sample(c(TRUE, FALSE), n, TRUE))
}

# The sweep: sine_terms() of every row against the routine's scalar call on that row, bit for bit.
expect_sweep <- function(n) {
    rows <- sweep_rows(n)
    got <- with(rows, sine_terms(day, anchor, year, north))
    want <- with(rows, mapply(routine_term, day, anchor, year, north))
    expect_bits(got, want, sprintf("%d random rows", n))
}

# identical(got, want), saying on failure how many rows differ and the first of them (a diff of
# long vectors would take minutes).
expect_bits <- function(got, want, label) {
    differ <- which(!(got == want | is.na(got) & is.na(want)))
    expect_true(identical(got, want), label = sprintf("%s: %d differ, the first row %s", label,
                                                     length(differ), if (length(differ)) differ[1L] else "none"))
}

test_that("sine terms computed in R are the routine's bits: a sweep of random rows", {
    set.seed(25)
    expect_sweep(3000L)
})

test_that("sine terms computed in R are the routine's bits: a sweep of 10^5 random rows", {
    tier("large")
    set.seed(2525)
    expect_sweep(100000L)
})

# The curve of rows with 'k' distinct cycle lengths, against the formula by hand (the reference).
cliff_case <- function(n, k, span) {
    years <- if (k <= 3L) c(360L, 365L, 366L)[seq_len(k)] else 1000L + sample.int(k)
    list(day = sample.int(span, n, TRUE) - 1L, maxLN = runif(n, 2, 3), minLN = runif(n, 1, 2),
         daymaxLN = sample(0:5999, n, TRUE), lat = runif(n, -60, 60),
         dayinyear = c(years, sample(years, n - k, TRUE)))
}
expect_cliff <- function(cases) {
    for (what in names(cases)) {
        a <- cases[[what]]
        got <- do.call(seasonalLeafN, a)
        expect_identical(length(unique(a$dayinyear)), as.integer(sub(" .*", "", what)), label = what)
        expect_bits(got, with(a, reference(day, maxLN, minLN, daymaxLN, lat, dayinyear)), what)
    }
}

test_that("rows with many distinct cycle lengths give the formula's bits", {
    set.seed(26)
    expect_cliff(list("3 cycle lengths over a wide span" = cliff_case(5000L, 3L, 100000L),
                      "3 cycle lengths over a short span" = cliff_case(5000L, 3L, 30L),
                      "2000 cycle lengths" = cliff_case(5000L, 2000L, 365L)))
})

test_that("rows with 3, 65,535 and 786k distinct cycle lengths give the formula's bits", {
    tier("large")
    set.seed(27)
    n <- 1000000L
    cases <- list("3 cycle lengths" = cliff_case(n, 3L, 100000L), "65535 cycle lengths" = cliff_case(n, 65535L, 3650L))
    # Cycle lengths drawn from 1 to 2,000,000: about 786,000 distinct.
    many <- cliff_case(n, 3L, 3650L)
    many$dayinyear <- sample.int(2000000L, n, TRUE)
    k <- length(unique(many$dayinyear))
    expect_gt(k, 780000L)
    cases[[sprintf("%d cycle lengths", k)]] <- many
    expect_cliff(cases)
})
