# R benchmarks: seasonalLeafN() against the raw .C call on prepared vectors and against the formula
# written in plain R, over one site at several series lengths, one day at a time, over long tables
# whose every row has its own parameters, and split by site over 1, 2, 4 and 8 PSOCK workers. All
# paths must agree exactly.
# Usage: Rscript bench/r-bench.R OUT.csv [--no-workers | --workers-only]   (full run)
#        Rscript bench/r-bench.R --smoke   (each once at tiny sizes, no output: keeps it from rotting)
library(seasonalLeafN)
source(file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE))), "start-workers.R"))

args <- commandArgs(trailingOnly = TRUE)
smoke <- "--smoke" %in% args  # with the other flags too: a smoke run writes nothing
if (!smoke && (!length(args) || startsWith(args[[1L]], "--")))
    stop("usage: Rscript bench/r-bench.R OUT.csv [--no-workers | --workers-only], or --smoke")
single <- !"--workers-only" %in% args   # the single-threaded parts
several <- !"--no-workers" %in% args    # the workers

# The formula in plain R, per element, as a modeller would write it.
pure_r <- function(day, maxLN, minLN, daymaxLN, lat, dayinyear = 365L) {
    f <- (day - daymaxLN) / dayinyear
    phase <- if (length(lat) == 1L) (if (lat > 0) f - 0.25 else f + 0.25) else ifelse(lat > 0, f - 0.25, f + 0.25)
    (maxLN + minLN) * 0.5 + (maxLN - minLN) * sin(phase * 6.283)
}

# The formula as the fastest hand version writes it, with q = -0.25 in the north and 0.25 in the
# south, given per row or once.
hand <- function(day, mx, mn, a, q, y = 365L) (mx + mn) * 0.5 + (mx - mn) * sin((((day - a) / y) + q) * 6.283)

rows <- list()
# Times each expression with bench::mark and keeps one row per path.
# With rounds > 1, the paths are measured in turn that many times and each keeps the median of its
# medians, so that a drift of the machine's speed during the run falls on all of them alike.
measure <- function(case, n, ..., workers = 1L, result_bytes, iterations = 20L, min_time = 0.5,
                    env = parent.frame(), rounds = 1L) {
    runs <- lapply(seq_len(rounds), function(i)
        bench::mark(..., check = FALSE, filter_gc = FALSE, min_iterations = iterations,
                    min_time = min_time / rounds, env = env))
    m <- runs[[1L]]
    if (rounds > 1L) {
        m$median <- bench::as_bench_time(apply(sapply(runs, function(r) as.numeric(r$median)), 1L, median))
        m$min <- bench::as_bench_time(apply(sapply(runs, function(r) as.numeric(r$min)), 1L, min))
    }
    rows[[length(rows) + 1L]] <<- data.frame(
        case = case, n = n, workers = workers, path = as.character(m$expression),
        median_s = as.numeric(m$median), min_s = as.numeric(m$min),
        mem_bytes = as.numeric(m$mem_alloc), result_bytes = result_bytes)
    cat(sprintf("%-8s n = %8d, %d worker(s): %s\n", case, n, workers,
                paste(sprintf("%s %s", m$expression, format(m$median)), collapse = ", ")))
}
agree <- function(what, ...) {
    paths <- list(...)
    for (p in paths[-1L]) if (!identical(paths[[1L]], p)) stop("the paths disagree: ", what)
    if (smoke) cat("r bench smoke:", what, "agree\n")
}

## One site, one set of parameters.
maxLN <- 3; minLN <- 1; daymaxLN <- 172L; dayinyear <- 365L; lat <- 45
for (n in if (!single) integer(0) else if (smoke) c(1L, 365L) else c(1L, 365L, 1e4L, 1e6L, 1e7L)) {
    # A stored series, as read from data (not a compact 1:n sequence).
    day <- seq_len(n) + 0L
    dayp <- c(0L, day)
    leafNp <- double(n + 1L)
    pkg <- seasonalLeafN(day, maxLN, minLN, daymaxLN, lat)
    raw <- .C(TOPLNseasonal, maxLN, minLN, dayp, daymaxLN, dayinyear, lat, n, leafN = leafNp,
              NAOK = TRUE)$leafN[-1L]
    agree(sprintf("one site, n = %d", n), pkg, raw, pure_r(day, maxLN, minLN, daymaxLN, lat))
    if (smoke)
        next
    measure("series", n,
            seasonalLeafN = seasonalLeafN(day, maxLN, minLN, daymaxLN, lat),
            raw = .C(TOPLNseasonal, maxLN, minLN, dayp, daymaxLN, dayinyear, lat, n, leafN = leafNp,
                     NAOK = TRUE),
            pureR = pure_r(day, maxLN, minLN, daymaxLN, lat),
            result_bytes = as.numeric(object.size(pkg)), iterations = if (n >= 1e7L) 5L else 20L,
            min_time = if (n >= 1e6L) 1 else 0.5)
}

## One day at a time, as a model's daily loop calls it: against a bare .C call that builds its two
## small vectors, with the arguments as the routine takes them, as doubles and as Dates.
if (single) {
    d <- 100L
    on <- as.Date("1970-04-11")   # day 100
    anchor <- as.Date("1970-07-20")  # day 200
    bare <- .C(TOPLNseasonal, 2.4, 1.6, c(0L, d), 200L, 365L, 52, 1L, leafN = double(2L))$leafN[2L]
    agree("one day", bare, seasonalLeafN(d, 2.4, 1.6, 200L, 52), seasonalLeafN(100, 2.4, 1.6, 200, 52, 365),
          seasonalLeafN(on, 2.4, 1.6, anchor, 52))
    if (!smoke)
        measure("daily", 1L,
                bare = .C(TOPLNseasonal, 2.4, 1.6, c(0L, d), 200L, 365L, 52, 1L, leafN = double(2L))$leafN[2L],
                integers = seasonalLeafN(d, 2.4, 1.6, 200L, 52),
                doubles = seasonalLeafN(100, 2.4, 1.6, 200, 52, 365),
                Dates = seasonalLeafN(on, 2.4, 1.6, anchor, 52),
                result_bytes = 56, iterations = 5000L, min_time = 4, rounds = 10L)
}

## Long tables whose rows have their own parameters, each against the hand formula on the same rows
## and one scalar call over as many days (a stored series, as above). With 'from_lat', also the
## hand formula that derives its shift from the latitudes itself, as one written from the table's
## columns must ("hand_lat").
per_row <- function(case, tab, q, time = 1, rounds = 1L, from_lat = FALSE) {
    n <- max(lengths(tab))
    y <- if (is.null(tab$dayinyear)) 365L else tab$dayinyear
    got <- do.call(seasonalLeafN, tab)
    agree(case, got, with(tab, hand(day, maxLN, minLN, daymaxLN, q, y)))
    if (from_lat)
        agree(paste(case, "(shift from lat)"), got,
              with(tab, hand(day, maxLN, minLN, daymaxLN, 0.25 - 0.5 * (lat > 0), y)))
    if (smoke)
        return(invisible())
    series <- seq_len(n) + 0L
    paths <- alist(seasonalLeafN = do.call(seasonalLeafN, tab),
                   hand = with(tab, hand(day, maxLN, minLN, daymaxLN, q, y)),
                   one_site = seasonalLeafN(series, 3, 1, 172L, 45))
    if (from_lat)
        paths$hand_lat <- quote(with(tab, hand(day, maxLN, minLN, daymaxLN, 0.25 - 0.5 * (lat > 0), y)))
    do.call(measure, c(list(case, n), paths,
                       list(result_bytes = as.numeric(object.size(got)), iterations = 15L, min_time = time,
                            rounds = rounds, env = environment())))
}
if (single) {
    set.seed(20261220)
    n <- if (smoke) 1000L else 1000000L
    tab <- list(day = sample(0:3650, n, TRUE), maxLN = runif(n, 2, 3), minLN = runif(n, 1, 2),
                daymaxLN = sample(1:365, n, TRUE), lat = runif(n, 1, 60))
    per_row("rows-north", tab, -0.25)                      # every row its own levels, anchor, latitude
    tab$lat <- runif(n, -60, 60)
    q <- 0.25 - 0.5 * (tab$lat > 0)                         # given to the hand formula as a column
    per_row("rows-both", tab, q)                           # both hemispheres
    per_row("rows-years", c(tab, list(dayinyear = sample(c(360L, 365L, 366L), n, TRUE))), q)
    cells <- list(day = 100L, maxLN = 2.4, minLN = 1.6, daymaxLN = tab$daymaxLN, lat = tab$lat)
    per_row("raster", cells, q)                            # one day over a million cells

    # Dates beside day numbers: 200,000 sites x 5 random days, every row its own levels, anchor
    # and latitude, the days as integers, whole doubles and Dates; the hand formula on the day
    # numbers and on as.numeric() of the Dates, as a user holding Dates writes it. In turns.
    S5 <- n %/% 5L
    site5 <- function(x) rep(x, each = 5L)
    ints <- list(day = sample(20000:23650, n, TRUE), maxLN = site5(runif(S5, 2, 3)), minLN = site5(runif(S5, 1, 2)),
                 daymaxLN = site5(sample(20000:20364, S5, TRUE)), lat = site5(runif(S5, -60, 60)))
    q5 <- 0.25 - 0.5 * (ints$lat > 0)
    dbls <- modifyList(ints, list(day = as.double(ints$day), daymaxLN = as.double(ints$daymaxLN)))
    dates <- modifyList(ints, list(day = as.Date("1970-01-01") + ints$day,
                                   daymaxLN = as.Date("1970-01-01") + ints$daymaxLN))
    got <- do.call(seasonalLeafN, ints)
    agree("rows as Dates", got, do.call(seasonalLeafN, dbls), do.call(seasonalLeafN, dates),
          with(ints, hand(day, maxLN, minLN, daymaxLN, q5)),
          with(dates, hand(as.numeric(day), maxLN, minLN, as.numeric(daymaxLN), q5)))
    if (!smoke)
        measure("rows-Dates", n, integers = do.call(seasonalLeafN, ints), doubles = do.call(seasonalLeafN, dbls),
                Dates = do.call(seasonalLeafN, dates), hand = with(ints, hand(day, maxLN, minLN, daymaxLN, q5)),
                hand_Dates = with(dates, hand(as.numeric(day), maxLN, minLN, as.numeric(daymaxLN), q5)),
                result_bytes = as.numeric(object.size(got)), iterations = 15L, min_time = 2.5, rounds = 5L)

    # 1,000 sites x 365 days: sorted by site (as merge() gives), and interleaved (all sites of one
    # day, then of the next).
    nsites <- if (smoke) 20L else 1000L
    sites <- data.frame(site = seq_len(nsites), lat = seq(-60, 60, length.out = nsites),
                        maxLN = 2 + seq_len(nsites) %% 50 / 100, minLN = 1 + seq_len(nsites) %% 20 / 100,
                        daymaxLN = 100L + seq_len(nsites) %% 60L)
    sorted <- merge(data.frame(day = 1:365), sites)
    interleaved <- sorted[order(sorted$day, sorted$site), ]
    columns <- function(t) as.list(t[c("day", "maxLN", "minLN", "daymaxLN", "lat")])
    per_row("sites-interleaved", columns(interleaved), 0.25 - 0.5 * (interleaved$lat > 0), time = 2)
    per_row("sites-sorted", columns(sorted), 0.25 - 0.5 * (sorted$lat > 0), time = 2)

    # 100 sites x 30 years, each year anchored on its own 20 January: the drift remedy.
    days <- seq(as.Date("2000-01-01"), as.Date(if (smoke) "2000-12-31" else "2029-12-31"), by = "day")
    drift <- merge(data.frame(day = as.integer(days)), sites[seq_len(100L), c("site", "lat", "maxLN", "minLN")])
    drift$daymaxLN <- anchorEachYear(drift$day, "01-20")
    per_row("drift", columns(drift), 0.25 - 0.5 * (drift$lat > 0), time = 2)
    ## Many cycle lengths, and a few over wide spans: no cost by the number of distinct lengths.
    # Cycle lengths drawn from 1 to 2,000,000: about 786,000 distinct among 10^6 rows.
    tab$dayinyear <- sample.int(if (smoke) 2000L else 2000000L, n, TRUE)
    per_row("cliff", tab, q, time = 2, rounds = 5L, from_lat = TRUE)  # in turns: the ratios are the targets
    # Three cycle lengths with days over 100,000 values and anchors over 6,000: no table pays.
    wide <- list(day = sample(0:99999, n, TRUE), maxLN = tab$maxLN, minLN = tab$minLN,
                 daymaxLN = sample(0:5999, n, TRUE), lat = tab$lat,
                 dayinyear = sample(c(360L, 365L, 366L), n, TRUE))
    per_row("wide-years", wide, q, time = 2, rounds = 5L, from_lat = TRUE)

    # The anchors themselves, for a million days.
    million <- seq(as.Date("1900-01-01"), by = "day", length.out = if (smoke) 1000L else 1000000L)
    agree("anchors", anchorEachYear(million[1:500], "01-20"),
          as.Date(paste0(format(million[1:500], "%Y"), "-01-20")))
    if (!smoke)
        measure("anchors", length(million), anchorEachYear = anchorEachYear(million, "01-20"),
                one_site = seasonalLeafN(seq_along(million), 3, 1, 172L, 45),
                result_bytes = as.numeric(object.size(million)), iterations = 15L, min_time = 1)
    # Two days as far apart as day numbers go: the cost is that of the two years present.
    ends <- c(-2147483647L, 2147483647L)
    agree("anchors-far", anchorEachYear(ends, "01-20"), c(NA, 2147483474L))
    measure("anchors-far", 2L, anchorEachYear = anchorEachYear(ends, "01-20"),
            result_bytes = as.numeric(object.size(ends)), iterations = 50L, min_time = 0.2)
}

## Split by site over PSOCK workers: 100 sites x 100,000 days = 10^7 elements.
nwork <- if (smoke) 2L else c(1L, 2L, 4L, 8L)
big <- data.frame(site = 1:100, lat = seq(-50, 50, length.out = 100), maxLN = 2.5, minLN = 1.5)
days <- if (smoke) 1:1000 else 1:100000
by_site <- function(s, days) seasonalLeafN(days, s$maxLN, s$minLN, 60L, s$lat)
parts <- split(big, big$site)
local <- unlist(lapply(parts, by_site, days), use.names = FALSE)
for (w in if (several) nwork else integer(0)) {
    workers <- start_workers(w, c("days", "by_site"), environment())
    cl <- workers$cl
    startup <- workers$startup
    # Each worker computes its sites' days and sends the values back.
    run <- function() unlist(parallel::parLapply(cl, parts, function(s) by_site(s, days)), use.names = FALSE)
    agree(sprintf("%d worker(s)", w), local, run())
    if (!smoke) {
        measure("workers", length(local), parallel = run(), workers = w,
                result_bytes = as.numeric(object.size(local)), iterations = 5L, min_time = 2)
        rows[[length(rows)]]$startup_s <- startup
    }
    parallel::stopCluster(cl)
}

if (!smoke) {
    out <- do.call(rbind, lapply(rows, function(r) {
        if (is.null(r$startup_s)) r$startup_s <- NA_real_
        r
    }))
    write.csv(out, args[[1L]], row.names = FALSE)
}
