# Parameters per element: every element equals the scalar call with that element's parameters.

# The scalar call, element by element: what every per-element result must match bit for bit.
one_by_one <- function(day, maxLN, minLN, daymaxLN, lat, dayinyear = 365L, rows = NULL) {
    args <- list(day, maxLN, minLN, daymaxLN, lat, dayinyear)
    n <- max(lengths(args))
    at <- function(x, i) if (length(x) == 1L) x else x[i]
    vapply(if (is.null(rows)) seq_len(n) else rows, function(i)
        unname(quietly(do.call(seasonalLeafN, lapply(args, at, i)))), 0)
}

# Identical, with the same sign wherever a value is zero and NA where NA is wanted, not NaN (the
# comparison of expect_identical() tells neither apart).
expect_same_bits <- function(got, want, label = NULL) {
    expect_identical(got, want, label = label)
    expect_identical(1 / got, 1 / want, label = label)
    expect_identical(is.nan(got), is.nan(want), label = label)
}

test_that("each element is the scalar call with its own parameters", {
    set.seed(20261220)
    n <- 80L
    big <- .Machine$integer.max
    day <- c(sample(-3000:3000, n - 4L), big, -big, big - 5L, 0L)
    vary <- list(
        maxLN = c(sample(c(2.4, 3.1, 5, 0, -0), n - 2L, TRUE), 0, -0),
        minLN = c(sample(c(0.5, 1.6, 0, -0), n - 2L, TRUE), -0, -0),
        daymaxLN = c(sample(c(-10L, 0L, 172L), n - 4L, TRUE), -big, big, -3L, 0L),  # 4 far differences
        lat = c(sample(c(-37.8, -0, 0, 52.1), n - 4L, TRUE), 45, -45, 0, -0),
        dayinyear = sample(c(360L, 365L, 366L), n, TRUE))
    scalar <- list(maxLN = 3, minLN = 1, daymaxLN = 10L, lat = 45, dayinyear = 365L)
    zero <- list(maxLN = -0, minLN = -0, daymaxLN = 0L, lat = -0, dayinyear = 365L)
    cases <- c(lapply(names(vary), function(p) modifyList(scalar, vary[p])),  # each one varying
               lapply(names(vary), function(p) modifyList(zero, vary[p])),    # beside signed zeros
               list(vary,                                                     # all five
                    modifyList(vary, list(minLN = 1, dayinyear = 365L)),     # mixed
                    modifyList(vary, list(dayinyear = sample(c(365L, 100000L), n, TRUE))),  # far apart
                    modifyList(vary, list(dayinyear = rep(365, n))),                       # as doubles
                    modifyList(vary, list(dayinyear = as.double(sample(1:1e6, n)))),       # all distinct
                    modifyList(scalar, list(maxLN = rep(3, n)))))            # a vector of one value
    for (params in cases) {
        args <- c(list(day = day), params)
        got <- do.call(seasonalLeafN, args)
        label <- deparse(lengths(params))
        expect_same_bits(got, do.call(one_by_one, args), label = label)
        expect_identical(got, do.call(reference, args), label = label)
    }
    # Two equal days: +0 and -0 where the scalar calls give them, not one sign for both.
    expect_same_bits(seasonalLeafN(c(5L, 5L), c(0, -0), c(0, -0), 0L, 52),
                     c(seasonalLeafN(5L, 0, 0, 0L, 52), seasonalLeafN(5L, -0, -0, 0L, 52)))
})

test_that("long tables of continuous and repeated values match the formula and the scalar calls", {
    tier("large")
    set.seed(15)
    for (n in c(1e5, 1e6)) {
        rows <- sample(n, 200L)
        # The values of the crash: every row its own level (continuous) and latitude.
        got <- seasonalLeafN(1:n, 2 + c(1, 1:(n - 1)) / n, 1 + (1:n) / n, 20L, 52)
        expect_identical(got, reference(1:n, 2 + c(1, 1:(n - 1)) / n, 1 + (1:n) / n, 20L, 52))
        tab <- list(day = sample(0:3650, n, TRUE), maxLN = runif(n, 2, 3), minLN = runif(n, 1, 2),
                    daymaxLN = sample(c(100L, 120L, 172L), n, TRUE),    # repeated values
                    lat = sample(c(runif(n / 2, -90, 90), -0, 0, 90, -90), n, TRUE),
                    dayinyear = sample(c(360L, 365L, 366L), n, TRUE))
        got <- do.call(seasonalLeafN, tab)
        expect_identical(got, do.call(reference, tab), label = sprintf("n = %.0f", n))
        expect_same_bits(got[rows], do.call(one_by_one, c(tab, list(rows = rows))))
        # Differences beyond 32 bits: a few among the others, then half of all rows.
        far <- sample(n, 50L)
        tab$day[far] <- .Machine$integer.max - sample(0:9, 50L, TRUE)
        tab$daymaxLN[far] <- -.Machine$integer.max + sample(0:9, 50L, TRUE)
        tab$day[far[1:25]] <- -tab$day[far[1:25]]
        tab$daymaxLN[far[1:25]] <- -tab$daymaxLN[far[1:25]]
        for (swap in c(FALSE, TRUE)) {
            if (swap)
                tab$daymaxLN <- sample(c(-.Machine$integer.max, 100L), n, TRUE)
            got <- do.call(seasonalLeafN, tab)
            expect_identical(got, do.call(reference, tab))
            expect_same_bits(got[far], do.call(one_by_one, c(tab, list(rows = far))))
        }
    }
})

test_that("an NA in one element of a parameter gives NA in that element only", {
    big <- .Machine$integer.max
    good <- list(day = c(a = 1L, b = 50L, c = 100L, d = 150L, e = 200L, f = 250L), maxLN = 3, minLN = 1,
                 daymaxLN = 0L, lat = 45, dayinyear = 365L)
    holes <- list(day = c(1L, NA, 100L, 150L, 200L, 250L), maxLN = c(3, NA, 4, 3, 3, 3),
                  minLN = c(1, NaN, 1, 1, 1, 1), daymaxLN = c(0L, NA, 0L, 0L, 5L, 0L),
                  lat = c(45, NaN, 45, 45, 45, 45), dayinyear = c(365L, NA, 365L, 365L, 365L, 365L))
    for (p in names(holes)) {
        for (form in c("one value", "both hemispheres", "long span", "far")) {
            args <- good
            args[[p]] <- holes[[p]]
            if (form == "both hemispheres") args$lat <- args$lat * c(1, 1, -1, 1, -1, 1)
            if (form == "long span") args$day <- args$day * 1000L  # days span more days than rows
            if (form == "far") {  # differences beyond 32 bits beside the NA
                args$day[3:4] <- big
                args$daymaxLN <- replace(rep_len(args$daymaxLN, 6L), 3:4, -big)
            }
            want <- do.call(one_by_one, args)
            expect_true(is.na(want[2L]) && !anyNA(want[-2L]))
            expect_same_bits(unname(quietly(do.call(seasonalLeafN, args))), want, label = paste(p, form))
        }
    }
    expect_same_bits(seasonalLeafN(c(1L, NA, 3L), c(3, 4, 5), 1, 0L, 45),
                     c(seasonalLeafN(1L, 3, 1, 0L, 45), NA, seasonalLeafN(3L, 5, 1, 0L, 45)))
    big <- .Machine$integer.max
    expect_same_bits(seasonalLeafN(c(big, big, 5L), 3, 1, c(-big, -big, 0L), c(NA, 45, 45), c(365L, NA, 365L)),
                     c(NA, NA, seasonalLeafN(5L, 3, 1, 0L, 45)))  # far differences, one NA each
    expect_same_bits(seasonalLeafN(1:3, c(NA, NA, NA), 1, 0L, 45), rep(NA_real_, 3L))
    expect_same_bits(seasonalLeafN(1:3, c(3, 4, 5), 1, 0L, c(NA, NaN, NA)), rep(NA_real_, 3L))
    expect_same_bits(seasonalLeafN(1:3, c(3, 4, 5), NaN, 0L, 45), rep(NA_real_, 3L))
})

test_that("long levels are checked after the work: an infinite one is refused wherever it is", {
    set.seed(11)
    n <- 1e5
    maxLN <- runif(n, 2, 3)
    minLN <- runif(n, 1, 2)
    day <- sample(0:3650, n, TRUE)
    lat <- runif(n, -60, 60)
    # An infinite level far down a long table, beside an NA, or where an NA given once makes every
    # element NA: each refused, naming the level.
    expect_errors(list(
        list(quote(seasonalLeafN(day, replace(maxLN, n, Inf), minLN, 10L, lat)), "'maxLN' must be finite numbers"),
        list(quote(seasonalLeafN(day, replace(maxLN, 7L, NA), replace(minLN, n, -Inf), 10L, lat)),
             "'minLN' must be finite numbers"),
        list(quote(seasonalLeafN(1:2, c(3, Inf), 1, 10L, c(45, -45), NA_integer_)), "'maxLN' must be finite numbers"),
        list(quote(seasonalLeafN(1:2, c(3, Inf), 1, 10L, c(45, -45), c(NA, 365L))), "'maxLN' must be finite numbers")))
    # Finite levels whose result's sum overflows, and an NA level: the values are those of the
    # scalar calls.
    huge <- c(1.7e308, 1.6e308, 1.5e308)
    expect_same_bits(seasonalLeafN(c(1L, 100L, 200L), huge, huge / 2, 0L, c(45, -45, 45)),
                     one_by_one(c(1L, 100L, 200L), huge, huge / 2, 0L, c(45, -45, 45)))
    rows <- c(1L, 7L, n)
    got <- seasonalLeafN(day, replace(maxLN, 7L, NA), minLN, 10L, lat)
    expect_true(is.na(got[7L]) && sum(is.na(got)) == 1L)
    expect_same_bits(got[rows], one_by_one(day, replace(maxLN, 7L, NA), minLN, 10L, lat, rows = rows))
})

test_that("one day recycles over a million cells", {
    tier("large")
    cells <- 1e6
    set.seed(3)
    anchor <- sample(0:364, cells, TRUE)
    lat <- runif(cells, -60, 60)
    got <- seasonalLeafN(100L, 2.4, 1.6, anchor, lat)  # one day over a million cells
    expect_identical(got, reference(rep(100L, cells), 2.4, 1.6, anchor, lat))
})

test_that("any argument recycles from length 1 to the common length, day included", {
    cases <- list(
        "one day, levels per cell" = list(seasonalLeafN(100L, c(3, 4), c(1, 2), 10L, 45),
                                          c(seasonalLeafN(100L, 3, 1, 10L, 45), seasonalLeafN(100L, 4, 2, 10L, 45))),
        "one Date, anchors per cell" = list(
            seasonalLeafN(as.Date("2024-05-01"), 3, 1, as.Date(c("2024-01-01", "2024-02-01")), -30),
            seasonalLeafN(rep(as.Date("2024-05-01"), 2L), 3, 1, as.Date(c("2024-01-01", "2024-02-01")), -30)),
        "names from day only when it has the common length" = list(
            seasonalLeafN(c(a = 100L), 3, 1, 10L, c(45, -45)), unname(seasonalLeafN(c(100L, 100L), 3, 1, 10L, c(45, -45)))),
        "names kept at the common length" = list(
            names(seasonalLeafN(c(a = 1L, b = 2L), 3, 1, 10L, c(45, -45))), c("a", "b")),
        "empty day, the others of length 1" = list(seasonalLeafN(integer(0), 3, 1, 10L, 45), numeric(0)),
        "empty anchor and lat, day of length 1" = list(seasonalLeafN(1L, 3, 1, integer(0), numeric(0)), numeric(0)))
    for (what in names(cases))
        expect_identical(cases[[what]][[1L]], cases[[what]][[2L]], label = what)
    errors <- list(
        list(quote(seasonalLeafN(1:2, 3, 1, 10L, c(1, 2, 3))), "'day' must have length 1 or the length of 'lat' (3), not 2"),
        list(quote(seasonalLeafN(integer(0), 3, 1, 10L, c(1, 2))), "'day' must have length 1 or the length of 'lat' (2), not 0"),
        list(quote(seasonalLeafN(5L, c(3, 4), 1, 1:3, 45)), "'maxLN' must have length 1 or the length of 'daymaxLN' (3), not 2"))
    expect_errors(errors)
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

test_that("Dates work as per-element anchors", {
    days <- seq(as.Date("2000-01-01"), as.Date("2003-12-31"), by = "day")
    anchors <- as.Date(paste0(format(days, "%Y"), "-01-20"))  # each year on its own anchor
    names(days) <- format(days)
    got <- seasonalLeafN(days, 2.4, 1.6, anchors, 52)
    expect_identical(got, reference(setNames(as.integer(days), names(days)), 2.4, 1.6, as.integer(anchors), 52))
    # Each year starts afresh: the anchor day of every year is the year's lowest point.
    expect_identical(unique(got[days %in% anchors]), seasonalLeafN(0L, 2.4, 1.6, 0L, 52))
})

test_that("one day over many sites (the daily step) is the scalar call at each site, whatever path it takes", {
    set.seed(20261221)
    S <- 60L
    big <- .Machine$integer.max
    lat <- c(runif(S - 4L, -80, 80), 0, -0, 90, -90)
    maxLN <- c(runif(S - 2L, 2, 3), 0, -0)
    minLN <- c(runif(S - 2L, 1, 2), -0, -0)
    cases <- list(
        list(day = 20100L, daymaxLN = 20108L),                                   # the lean path
        list(day = 20100, daymaxLN = 20108, dayinyear = 366),                    # whole doubles
        list(day = as.Date("2025-01-13"), daymaxLN = as.Date("2025-01-20")),      # Dates
        list(day = big, daymaxLN = -big),                                        # a far difference
        list(day = 20100L, daymaxLN = 20108L, lat = 45),                         # one hemisphere
        list(day = 20100L, daymaxLN = 20108L, lat = -45, maxLN = 3),
        list(day = 20100L, daymaxLN = 20108L, dayinyear = sample(c(360L, 365L), S, TRUE)),
        list(day = 20100L, daymaxLN = 20108L, maxLN = replace(maxLN, 3L, NA)),   # NA: the general path
        list(day = 20100L, daymaxLN = 20108L, minLN = replace(minLN, 4L, NaN)),
        list(day = 20100L, daymaxLN = 20108L, lat = replace(lat, 5L, NA)),
        list(day = NA_integer_, daymaxLN = 20108L),
        list(day = 20100L, daymaxLN = 20108L, maxLN = c(a = 1, maxLN[-1L])),     # names: not kept
        list(day = 20100L, daymaxLN = 20108L, maxLN = matrix(maxLN, 6L)))        # a matrix's values
    for (case in cases) {
        args <- modifyList(list(maxLN = maxLN, minLN = minLN, lat = lat, dayinyear = 365L), case)
        got <- quietly(do.call(seasonalLeafN, args[c("day", "maxLN", "minLN", "daymaxLN", "lat", "dayinyear")]))
        want <- with(args, one_by_one(day, maxLN, minLN, daymaxLN, lat, dayinyear))
        expect_null(attributes(got))
        expect_same_bits(got, want, label = deparse1(names(case)))
    }
    # What the general path refuses, refused as it does.
    expect_errors(list(
        list(quote(seasonalLeafN(20100L, c(2, Inf), 1, 20108L, c(10, -10))), "'maxLN' must be finite numbers"),
        # A level that is not finite where the sum with it is infinite, not NaN, with one anchor
        # or an anchor each.
        list(quote(seasonalLeafN(20100L, c(Inf, 2), 1, 19918L, c(10, -10))), "'maxLN' must be finite numbers"),
        list(quote(seasonalLeafN(20100L, 2, c(1, -Inf), c(20000L, 19920L), c(10, -10))),
             "'minLN' must be finite numbers"),
        list(quote(seasonalLeafN(20100L, c(2, 3), 1, 20108L, c(10, 95))), "'lat' must be latitudes between -90 and 90"),
        list(quote(seasonalLeafN(20100L, c(2, 3), 1, as.Date("2025-01-20"), c(10, -10))), "'daymaxLN' must be day numbers")))
})

test_that("the daily step's shapes, each with an NA in each place, are the scalar calls bit for bit", {
    # The shapes a model's daily step has: one anchor or an anchor per site (close together, so
    # that a table of terms pays, or spread over the year), a cycle length per site, the days as
    # integers, whole doubles or Dates; both hemispheres or one. Each with no NA, then an NA in
    # each argument in turn (at one site, or the day itself).
    set.seed(20270102)
    S <- 200L
    lat <- c(runif(S - 3L, -80, 80), 0, -0, 90)
    maxLN <- c(runif(S - 2L, 2, 3), 0, -0)
    minLN <- c(runif(S - 2L, 1, 2), -0, -0)
    close <- 20100L + sample(-10:10, S, TRUE)
    shapes <- list(
        "one anchor" = list(day = 20100L, daymaxLN = 20108L),
        "an anchor per site, close" = list(day = 20100L, daymaxLN = close),
        "an anchor per site, over the year" = list(day = 20100L, daymaxLN = 20000L + sample(0:364, S, TRUE)),
        "an anchor per site, one hemisphere" = list(day = 20100L, daymaxLN = close, lat = pmin(abs(lat) + 1, 90)),
        "a cycle length per site" = list(day = 20100L, daymaxLN = close, dayinyear = sample(c(360L, 365L, 366L), S, TRUE)),
        "one anchor, a cycle length per site" = list(day = 20100L, daymaxLN = 20108L, dayinyear = sample(300:400, S, TRUE)),
        "whole doubles" = list(day = 20100, daymaxLN = as.double(close), dayinyear = 366),
        "Dates, an anchor per site" = list(day = as.Date("2025-03-01"), daymaxLN = as.Date("2025-01-01") + (close - 20100L)),
        "Dates, one anchor" = list(day = as.Date("2025-03-01"), daymaxLN = as.Date("2025-01-20")),
        "anchors far apart" = list(day = 20100L, daymaxLN = 20100L + c(-18250L, 18250L, sample(-18250:18250, S - 2L))))
    na_in <- list(none = function(a) a,
                  day = function(a) { a$day[1L] <- NA; a },
                  daymaxLN = function(a) { a$daymaxLN[length(a$daymaxLN)] <- NA; a },
                  lat = function(a) { a$lat[7L] <- NA; a },
                  maxLN = function(a) { a$maxLN[3L] <- NA; a },
                  minLN = function(a) { a$minLN[4L] <- NaN; a },
                  dayinyear = function(a) { a$dayinyear[length(a$dayinyear)] <- NA; a })
    for (shape in names(shapes)) for (na in names(na_in)) {
        args <- na_in[[na]](modifyList(list(maxLN = maxLN, minLN = minLN, lat = lat, dayinyear = 365L),
                                       shapes[[shape]]))
        got <- do.call(seasonalLeafN, args[c("day", "maxLN", "minLN", "daymaxLN", "lat", "dayinyear")])
        want <- with(args, one_by_one(day, maxLN, minLN, daymaxLN, lat, dayinyear))
        expect_same_bits(got, want, label = paste0(shape, ", NA in ", na))
    }
})

test_that("a daily loop's steps, with the terms kept from call to call, are the scalar calls bit for bit", {
    # A model's loop calls the daily step once a day: the table of terms one call fills serves the
    # next ones, and those with one anchor for all sites. Days forward past the table's end, a
    # jump back, another cycle length, one hemisphere, anchors as Dates, one anchor: each step must
    # be what the routine gives, whatever the table held before.
    set.seed(20270104)
    S <- 300L
    lat <- c(runif(S - 2L, -80, 80), 0, 90)
    maxLN <- runif(S, 2, 3)
    minLN <- runif(S, 1, 2)
    anchor <- 20000L + sample(0:120, S, TRUE)
    steps <- list(list(day = 20100L), list(day = 20101L), list(day = 20230L), list(day = 20231L),
                  list(day = 19950L), list(day = 19951L, dayinyear = 366L), list(day = 19952L, dayinyear = 366),
                  list(day = 19953L, lat = pmin(abs(lat) + 1e-9, 90)), list(day = 19954L),
                  list(day = as.Date("1970-01-01") + 20400L, daymaxLN = as.Date("1970-01-01") + (anchor + 0.5)),
                  list(day = 20401L, daymaxLN = 20100L), list(day = 20402L, daymaxLN = 20100L, dayinyear = 360L),
                  list(day = 20403L, daymaxLN = 20100L, dayinyear = 360L), list(day = 30000L, daymaxLN = 20100L))
    for (step in steps) {
        args <- modifyList(list(maxLN = maxLN, minLN = minLN, daymaxLN = anchor, lat = lat, dayinyear = 365L), step)
        got <- do.call(seasonalLeafN, args[c("day", "maxLN", "minLN", "daymaxLN", "lat", "dayinyear")])
        want <- with(args, one_by_one(day, maxLN, minLN, daymaxLN, lat, dayinyear))
        expect_same_bits(got, want, label = paste("the step on day", as.integer(step$day)))
    }
})

test_that("a daily loop's steps follow latitudes that change from one call to the next", {
    # The steps keep the last call's latitudes with each site's hemisphere. A latitude changed in
    # place, a new vector of the same length, one hemisphere, a latitude beyond 90 or NA: each step
    # must take the latitudes as given, with one anchor and with an anchor each.
    set.seed(20270106)
    S <- 40L
    maxLN <- runif(S, 2, 3)
    minLN <- runif(S, 1, 2)
    for (anchor in list(20108L, 20000L + sample(0:120, S, TRUE))) {
        lat <- runif(S, -80, 80)
        # Each change made here, where lat is the one binding of the vector but what the step keeps.
        changes <- alist("as it was" = NULL,
                         "a latitude across the equator, in place" = lat[5L] <- -lat[5L],
                         "a new vector" = lat <- c(-lat[1L], lat[-1L]),
                         "one hemisphere" = lat <- abs(lat),
                         "the same again" = NULL,
                         "a latitude at 0" = lat[2L] <- -0,
                         "a latitude NA" = lat[3L] <- NA,
                         "a latitude NA no more" = lat[3L] <- 10)
        for (change in names(changes)) {
            eval(changes[[change]])
            day <- 20100L + match(change, names(changes))
            got <- quietly(seasonalLeafN(day, maxLN, minLN, anchor, lat))
            expect_same_bits(got, one_by_one(day, maxLN, minLN, anchor, lat),
                             label = paste0(change, ", ", length(anchor), " anchor(s)"))
        }
        lat[4L] <- 95
        expect_error(seasonalLeafN(20110L, maxLN, minLN, anchor, lat), "'lat' must be latitudes between -90 and 90")
    }
})

test_that("the daily step keeps no wide table of terms between calls", {
    # Anchors spread over two centuries at as many sites: the terms are R's own, and what stays
    # behind for the next call is no table of the whole spread.
    set.seed(20270105)
    S <- 40000L
    lat <- runif(S, -80, 80)
    anchor <- 20000L + sample(-36000:36000, S, TRUE)
    got <- seasonalLeafN(20100L, 2.5, 1.5, anchor, lat)
    expect_identical(got, seasonalLeafN(rep(20100L, S), 2.5, 1.5, anchor, lat))
    expect_lt(length(seasonalLeafN:::step_terms$terms), 2 * diff(range(anchor)))
})

test_that("the daily step keeps no latitudes of more sites than its bound between calls", {
    # More sites than the bound: the step is the per-row path's, and what stays behind for the
    # next call is the last small call's latitudes, not these.
    set.seed(20270107)
    S <- seasonalLeafN:::step_sites_most + 1L
    lat <- runif(S, -80, 80)
    anchor <- 20000L + sample(0:364, S, TRUE)
    minLN <- runif(S, 1, 2)
    for (a in list(20108L, anchor))
        expect_identical(seasonalLeafN(20100L, 2.5, minLN, a, lat), seasonalLeafN(rep(20100L, S), 2.5, minLN, a, lat))
    expect_lte(length(seasonalLeafN:::step_sites$lat), seasonalLeafN:::step_sites_most)
})

test_that("the daily step over 10^5 sites with their own anchors is the per-row path's, bit for bit", {
    tier("large")
    set.seed(20270103)
    S <- 100000L
    lat <- runif(S, -80, 80)
    maxLN <- runif(S, 2, 3)
    minLN <- runif(S, 1, 2)
    day <- as.Date("2025-06-01")
    for (anchor in list(as.Date("2025-01-01") + sample(0:364, S, TRUE),        # a table of terms
                        as.Date("2025-01-01") + sample(-9000:9000, S, TRUE))) {  # the terms in R
        got <- seasonalLeafN(day, maxLN, minLN, anchor, lat, rep(365L, S))  # a cycle length per site
        expect_identical(got, seasonalLeafN(rep(day, S), maxLN, minLN, anchor, lat))
        expect_identical(seasonalLeafN(as.integer(day), maxLN, minLN, as.integer(anchor), lat), got)
    }
})
