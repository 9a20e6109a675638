# Parameters per element: every element equals the scalar call with that element's parameters.

# The scalar call, element by element: what every per-element result must match bit for bit.
one_by_one <- function(day, maxLN, minLN, daymaxLN, lat, dayinyear = 365L) {
    n <- length(day)
    at <- function(x, i) if (length(x) == 1L) x else x[i]
    vapply(seq_len(n), function(i) seasonalLeafN(day[i], at(maxLN, i), at(minLN, i), at(daymaxLN, i),
                                                 at(lat, i), at(dayinyear, i)), 0)
}

test_that("each element is the scalar call with its own parameters", {
    set.seed(20261220)
    n <- 60L
    day <- sample(-3000:3000, n)
    vary <- list(
        maxLN = sample(c(2.4, 3.1, 5), n, TRUE), minLN = sample(c(0.5, 1.6), n, TRUE),
        daymaxLN = sample(c(-10L, 0L, 172L), n, TRUE), lat = sample(c(-37.8, -0, 0, 52.1), n, TRUE),
        dayinyear = sample(c(360L, 365L, 366L), n, TRUE))
    scalar <- list(maxLN = 3, minLN = 1, daymaxLN = 10L, lat = 45, dayinyear = 365L)
    cases <- c(lapply(names(vary), function(p) modifyList(scalar, vary[p])),  # each one varying
               list(vary,                                                     # all five
                    modifyList(vary, list(minLN = 1, dayinyear = 365L)),     # mixed
                    modifyList(scalar, list(maxLN = rep(3, n)))))            # a vector of one value
    for (params in cases) {
        args <- c(list(day = day), params)
        got <- do.call(seasonalLeafN, args)
        expect_identical(got, do.call(one_by_one, args), label = deparse(lengths(params)))
        expect_identical(got, do.call(reference, args))
    }
})

test_that("long tables give the same values sorted by site and with sites interleaved", {
    sites <- data.frame(site = 1:40, lat = seq(-60, 60, length.out = 40), maxLN = 2 + (1:40) %% 7 / 10,
                        minLN = 1.5, daymaxLN = 100L + (1:40) %% 3)
    sites$lat[2L] <- sites$lat[1L]  # two sites at one latitude, with other levels
    sorted <- merge(data.frame(day = 1:730), sites)                 # all days of site 1, then of site 2, ...
    interleaved <- sorted[order(sorted$day, sorted$site), ]         # all sites of day 1, then of day 2, ...
    a <- with(interleaved, seasonalLeafN(day, maxLN, minLN, daymaxLN, lat))
    b <- with(sorted, seasonalLeafN(day, maxLN, minLN, daymaxLN, lat))
    expect_identical(a[order(interleaved$site, interleaved$day)], b)
    expect_identical(a, with(interleaved, reference(day, maxLN, minLN, daymaxLN, lat)))
})

test_that("an NA in one element of a parameter gives NA in that element only", {
    day <- c(a = 1L, b = 50L, c = 100L, d = 150L)
    got <- seasonalLeafN(day, c(3, NA, 3, 3), 1, c(0L, 0L, NA, 0L), c(45, 45, 45, NaN))
    want <- seasonalLeafN(day, 3, 1, 0L, 45)
    want[2:4] <- NA
    expect_identical(got, want)
    expect_identical(seasonalLeafN(c(1L, NA, 3L), c(3, 4, 5), 1, 0L, 45),
                     c(seasonalLeafN(1L, 3, 1, 0L, 45), NA, seasonalLeafN(3L, 5, 1, 0L, 45)))
    expect_identical(seasonalLeafN(1:3, c(NA, NA, NA), 1, 0L, 45), rep(NA_real_, 3L))
    expect_identical(seasonalLeafN(integer(0), numeric(0), 1, integer(0), 45), numeric(0))
})

test_that("Dates work as per-element anchors", {
    days <- seq(as.Date("2000-01-01"), as.Date("2003-12-31"), by = "day")
    anchors <- as.Date(paste0(format(days, "%Y"), "-01-20"))  # each year on its own anchor
    names(days) <- format(days)
    got <- seasonalLeafN(days, 2.4, 1.6, anchors, 52)
    expect_identical(got, reference(setNames(as.integer(days), names(days)), 2.4, 1.6, as.integer(anchors), 52))
    # Each year starts afresh: the anchor day of every year is the year's lowest point.
    expect_identical(unique(got[days %in% anchors]), seasonalLeafN(0L, 2.4, 1.6, 0L, 52))
})
