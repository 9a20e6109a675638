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
