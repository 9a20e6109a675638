# seasonalLeafNMatrix(): every element bit for bit the scalar call, whatever the anchors' form,
# the shape (more days than sites or more sites than days) and the NA; names; the errors.

# The matrix of scalar calls: element [t, s] from the t-th day and the s-th site's values, the
# anchor by "one", "site", "day" or "matrix".
scalar_matrix <- function(day, maxLN, minLN, daymaxLN, lat, dayinyear, by, sites) {
    at <- function(x, s) x[(s - 1L) %% length(x) + 1L]
    vapply(seq_len(sites), function(s) vapply(seq_along(day), function(t) {
        a <- switch(by, one = daymaxLN, site = daymaxLN[s], day = daymaxLN[t], matrix = daymaxLN[t, s])
        quietly(seasonalLeafN(day[t], at(maxLN, s), at(minLN, s), a, at(lat, s), at(dayinyear, s)))
    }, 0), numeric(length(day)))
}
# Identical bits, signed zeros told apart.
expect_bits <- function(x, y) expect_true(identical(unname(x), unname(y), num.eq = FALSE))

test_that("each element is the scalar call, for every form of the anchors and both shapes", {
    set.seed(11)
    cases <- expand.grid(by = c("one", "site", "day", "matrix"), shape = c("tall", "wide"),
                         stringsAsFactors = FALSE)
    for (i in seq_len(nrow(cases))) {
        by <- cases$by[i]
        n <- if (cases$shape[i] == "tall") 40L else 6L    # more days than sites, or fewer
        S <- if (cases$shape[i] == "tall") 7L else 25L
        day <- 20000L + sample(0:400, n)
        day[2L] <- NA
        maxLN <- runif(S, 2, 3)
        minLN <- runif(S, 1, 2)
        maxLN[3L] <- NA
        minLN[4L] <- NaN
        lat <- c(-0, 0, runif(S - 2L, -70, 70))           # the equator is southern, -0 too
        lat[5L] <- NA
        year <- sample(c(360L, 365L, 366L), S, TRUE)
        year[6L] <- NA
        anchor <- switch(by, one = 20010L, site = sample(19990:20400, S, TRUE),
                         day = sample(19990:20400, n, TRUE), matrix = matrix(sample(19990:20400, n * S, TRUE), n))
        if (by != "one")
            anchor[length(anchor)] <- NA
        got <- seasonalLeafNMatrix(day, maxLN, minLN, anchor, lat, year, anchorBy = if (by %in% c("day", "site")) by)
        expect_identical(dim(got), c(n, S))
        expect_bits(got, scalar_matrix(day, maxLN, minLN, anchor, lat, year, by, S))
    }
})

test_that("signed zeros, differences beyond 32 bits and anchors spread wider than the result", {
    # Levels of zero: each element's sign of zero is the scalar call's.
    zeros <- seasonalLeafNMatrix(c(1L, 92L, 183L), c(0, -0, -0, 0), c(-0, -0, 0, 0), 1L, c(10, -10, 10, -10))
    expect_bits(zeros, scalar_matrix(c(1L, 92L, 183L), c(0, -0, -0, 0), c(-0, -0, 0, 0), 1L,
                                     c(10, -10, 10, -10), 365L, "one", 4L))
    # The smallest subnormal levels: the midpoint is their sum halved, as the routine forms it (each
    # level halved first would round to 0).
    tiny <- c(5e-324, 5e-324, 1e-323)
    expect_bits(seasonalLeafNMatrix(c(1L, 92L), tiny, c(5e-324, 0, 5e-324), 1L, c(10, -10, 10)),
                scalar_matrix(c(1L, 92L), tiny, c(5e-324, 0, 5e-324), 1L, c(10, -10, 10), 365L, "one", 3L))
    # Days and anchors at both ends of the routine's range: the differences leave 32 bits, and the
    # span of differences is far longer than the result.
    day <- c(-2147483647L, 0L, 2147483647L)
    anchor <- c(2147483647L, -2147483647L, 5L, NA)
    lat <- c(45, -45, 45, 45)
    expect_bits(seasonalLeafNMatrix(day, 3, 1, anchor, lat),
                scalar_matrix(day, 3, 1, anchor, lat, 365L, "site", 4L))
    m <- matrix(c(2147483647L, -2147483647L, 0L, 7L, 2147483647L, -2147483647L), 3L)
    expect_bits(seasonalLeafNMatrix(day, c(3, 2), 1, m, c(45, -45)),
                scalar_matrix(day, c(3, 2), 1, m, c(45, -45), 365L, "matrix", 2L))
})

test_that("an NA latitude, cycle length or level gives its site an NA column on every path", {
    # The paths: row by row (fewer days than sites) or column by column; anchors close (a lookup
    # table) or spread wider than the result (the terms of each column or row on their own); one
    # cycle length for all sites or one each. Each NA in turn, at the first site or a middle one.
    cases <- expand.grid(shape = c("tall", "wide"), spread = c("close", "wide"), by = c("site", "matrix"),
                         years = c("one", "each"), na = c("lat", "dayinyear", "maxLN", "minLN"),
                         at = c(1L, 2L), stringsAsFactors = FALSE)
    for (i in seq_len(nrow(cases))) {
        cs <- cases[i, ]
        n <- if (cs$shape == "tall") 5L else 3L
        S <- if (cs$shape == "tall") 3L else 6L
        args <- list(maxLN = rep(3.4, S), minLN = rep(0.5, S), lat = rep_len(c(-45, 45), S),
                     dayinyear = if (cs$years == "one") 365L else rep_len(c(365L, 360L), S))
        if (cs$na != "dayinyear" || cs$years == "each")
            args[[cs$na]][cs$at] <- NA
        else
            args$dayinyear <- NA_integer_  # one cycle length for all, and NA
        close <- c(1L, 40L, 3L, 17L, 9L, 25L)[seq_len(S)]
        spread <- replace(close, 1L, -100000L)
        anchor <- if (cs$spread == "close") close else spread
        if (cs$by == "matrix")
            anchor <- matrix(anchor, n, S, byrow = TRUE)
        day <- seq_len(n)
        got <- seasonalLeafNMatrix(day, args$maxLN, args$minLN, anchor, args$lat, args$dayinyear,
                                   anchorBy = if (cs$by == "site") "site")
        expect_bits(got, scalar_matrix(day, args$maxLN, args$minLN, anchor, args$lat, args$dayinyear, cs$by, S))
    }
    # The two calls of a user who met the fault (the far anchor alone warns, as it should).
    far <- function(...) suppressWarnings(seasonalLeafN(...), classes = "seasonalLeafN_anchor")
    expect_bits(seasonalLeafNMatrix(1:3, 3.4, 0.5, c(-100000L, 1L), c(45, NA)),
                cbind(far(1:3, 3.4, 0.5, -100000L, 45), NA))
    expect_bits(seasonalLeafNMatrix(1:3, 3.4, 0.5, c(-100000L, 1L), c(-45, 45), c(365L, NA)),
                cbind(far(1:3, 3.4, 0.5, -100000L, -45), NA))
})

test_that("rows are named by the days, columns by the first site argument with names", {
    days <- as.Date("2025-01-01") + 0:2
    x <- seasonalLeafNMatrix(days, c(a = 2.4, b = 2.5), 1.6, as.Date("2025-01-20"), c(x = 52, y = -30))
    expect_identical(dimnames(x), list(c("2025-01-01", "2025-01-02", "2025-01-03"), c("a", "b")))
    expect_identical(colnames(seasonalLeafNMatrix(1:2, 2.4, 1.6, 1L, c(north = 52, south = -30))),
                     c("north", "south"))
    m <- matrix(1:6, 3L, dimnames = list(NULL, c("p", "q")))
    expect_identical(colnames(seasonalLeafNMatrix(1:3, c(2, 3), 1, m, c(u = 45, v = 50))), c("p", "q"))
    expect_identical(colnames(seasonalLeafNMatrix(1:3, c(u = 2, v = 3), 1, m, 45)), c("u", "v"))
    expect_identical(rownames(seasonalLeafNMatrix(c(d1 = 5L, d2 = 6L), 2.4, 1.6, 1L, 45)), c("d1", "d2"))
    expect_identical(rownames(seasonalLeafNMatrix(c(1e5, -2e5), 2.4, 1.6, 1L, 45)), c("100000", "-200000"))
    expect_identical(dim(seasonalLeafNMatrix(integer(0), c(2, 3), 1, 1L, 45)), c(0L, 2L))
})

test_that("an anchor vector as long as the days and the sites needs anchorBy; bad shapes are refused", {
    cases <- list(
        list(args = list(1:3, 2.4, 1.6, 1:3, c(1, 2, 3)), message = "anchorBy = \"day\" or \"site\""),
        list(args = list(1:3, 2.4, 1.6, 1:3, 45), message = "anchorBy = \"day\" or \"site\""),
        list(args = list(1:3, 2.4, 1.6, 1:2, c(1, 2, 3, 4)), message = "'daymaxLN' must have length 1, one value per day \\(3\\) or per site \\(4\\)"),
        list(args = list(1:3, 2.4, 1.6, 1:4, c(1, 2, 3, 4), anchorBy = "day"), message = "one value per day \\(3\\) with anchorBy"),
        list(args = list(1:3, 2.4, 1.6, 1L, 45, anchorBy = "cell"), message = "'anchorBy' must be \"day\" or \"site\""),
        list(args = list(1:3, 2.4, 1.6, matrix(1L, 2L, 2L), c(1, 2)), message = "one row per day and one column per site"),
        list(args = list(1:3, c(2.4, 2.5, 2.6), c(1.6, 1.7), 1L, 45), message = "'minLN' must have length 1 or the number of sites \\(3\\), not 2"),
        list(args = list(1:3, NULL, c(1.6, 1.7), 1L, c(52, -30)), message = "'maxLN' must have length 1 or the number of sites \\(2\\), not 0"),
        list(args = list(1:3, 2.4, 1.6, 1L, numeric(0)), message = "'lat' must have length 1 or the number of sites \\(1\\), not 0"),
        list(args = list(as.Date("2025-01-01"), 2.4, 1.6, 1L, 45), message = "'daymaxLN' must be Dates"),
        list(args = list(1:3, 2.4, 1.6, 1L, 95), message = "'lat' must be"))
    for (case in cases) {
        err <- tryCatch(do.call("seasonalLeafNMatrix", case$args), error = identity)
        expect_s3_class(err, "seasonalLeafN_argument")
        expect_match(conditionMessage(err), case$message)
        expect_identical(conditionCall(err)[[1L]], as.name("seasonalLeafNMatrix"))
    }
    # Said which, both readings are the scalar calls.
    expect_bits(seasonalLeafNMatrix(1:3, 2.4, 1.6, c(1L, 50L, 100L), c(1, -2, 3), anchorBy = "site"),
                scalar_matrix(1:3, 2.4, 1.6, c(1L, 50L, 100L), c(1, -2, 3), 365L, "site", 3L))
    expect_bits(seasonalLeafNMatrix(1:3, 2.4, 1.6, c(1L, 50L, 100L), c(1, -2, 3), anchorBy = "day"),
                scalar_matrix(1:3, 2.4, 1.6, c(1L, 50L, 100L), c(1, -2, 3), 365L, "day", 3L))
})

test_that("a year over many sites and a decade anchored each year equal the per-row path", {
    tier("large")
    set.seed(12)
    S <- 3000L
    days <- seq(as.Date("2020-01-01"), by = "day", length.out = 365L)
    maxLN <- runif(S, 2, 3)
    minLN <- runif(S, 1, 2)
    lat <- runif(S, -80, 80)
    anchor <- as.Date("2020-01-20") + sample(-30:30, S, TRUE)
    got <- seasonalLeafNMatrix(days, maxLN, minLN, anchor, lat)
    each <- function(x) rep(x, each = length(days))
    expect_bits(c(got), seasonalLeafN(rep(days, S), each(maxLN), each(minLN), each(anchor), each(lat)))
    decade <- seq(as.Date("2020-01-01"), by = "day", length.out = 3652L)
    a <- anchorEachYear(decade, "01-20")
    got <- seasonalLeafNMatrix(decade, maxLN[1:300], minLN[1:300], a, lat[1:300])
    each <- function(x) rep(x, each = length(decade))
    expect_bits(c(got), seasonalLeafN(rep(decade, 300L), each(maxLN[1:300]), each(minLN[1:300]), rep(a, 300L),
                                   each(lat[1:300])))
})
