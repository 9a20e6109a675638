# R benchmarks: seasonalLeafN() against the raw .C call on prepared vectors and against the formula
# written in plain R, over one site at several series lengths, over a long table of many sites, and
# split by site over 1, 2, 4 and 8 PSOCK workers. All paths must agree exactly.
# Usage: Rscript bench/r-bench.R OUT.csv [--no-workers | --workers-only]   (full run)
#        Rscript bench/r-bench.R --smoke   (each once at tiny sizes, no output: keeps it from rotting)
library(seasonalLeafN)

args <- commandArgs(trailingOnly = TRUE)
smoke <- identical(args, "--smoke")
single <- !"--workers-only" %in% args   # the single-threaded parts
several <- !"--no-workers" %in% args    # the workers

# The formula in plain R, per element, as a modeller would write it.
pure_r <- function(day, maxLN, minLN, daymaxLN, lat, dayinyear = 365L) {
    f <- (day - daymaxLN) / dayinyear
    phase <- if (length(lat) == 1L) (if (lat > 0) f - 0.25 else f + 0.25) else ifelse(lat > 0, f - 0.25, f + 0.25)
    (maxLN + minLN) * 0.5 + (maxLN - minLN) * sin(phase * 6.283)
}

rows <- list()
# Times each expression with bench::mark and keeps one row per path.
measure <- function(case, n, ..., workers = 1L, result_bytes, iterations = 20L, min_time = 0.5) {
    m <- bench::mark(..., check = FALSE, filter_gc = FALSE, min_iterations = iterations,
                     min_time = min_time)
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

## Many sites in one long table: every site has its own latitude, levels and anchor.
if (single) {
    nsites <- if (smoke) 20L else 1000L
    sites <- data.frame(site = seq_len(nsites), lat = seq(-60, 60, length.out = nsites),
                        maxLN = 2 + seq_len(nsites) %% 50 / 100, minLN = 1 + seq_len(nsites) %% 20 / 100,
                        daymaxLN = 100L + seq_len(nsites) %% 60L)
    sorted <- merge(data.frame(day = 1:365), sites)                 # all days of site 1, then of site 2, ...
    interleaved <- sorted[order(sorted$day, sorted$site), ]         # all sites of day 1, then of day 2, ...
    by_site_order <- order(interleaved$site, interleaved$day)
    same_days <- rep(1:365, nsites)                       # as many days at one site
    tab <- with(interleaved, seasonalLeafN(day, maxLN, minLN, daymaxLN, lat))
    agree(sprintf("%d sites", nsites), tab, with(interleaved, pure_r(day, maxLN, minLN, daymaxLN, lat)),
          with(sorted, seasonalLeafN(day, maxLN, minLN, daymaxLN, lat))[order(by_site_order)])
    if (!smoke)
        measure("sites", nrow(interleaved),
                interleaved = with(interleaved, seasonalLeafN(day, maxLN, minLN, daymaxLN, lat)),
                sorted = with(sorted, seasonalLeafN(day, maxLN, minLN, daymaxLN, lat)),
                one_site = seasonalLeafN(same_days, 3, 1, 172L, 45),
                pureR = with(interleaved, pure_r(day, maxLN, minLN, daymaxLN, lat)),
                result_bytes = as.numeric(object.size(tab)), min_time = 2)
}

## Split by site over PSOCK workers: 100 sites x 100,000 days = 10^7 elements.
nwork <- if (smoke) 2L else c(1L, 2L, 4L, 8L)
big <- data.frame(site = 1:100, lat = seq(-50, 50, length.out = 100), maxLN = 2.5, minLN = 1.5)
days <- if (smoke) 1:1000 else 1:100000
by_site <- function(s, days) seasonalLeafN(days, s$maxLN, s$minLN, 60L, s$lat)
parts <- split(big, big$site)
local <- unlist(lapply(parts, by_site, days), use.names = FALSE)
for (w in if (several) nwork else integer(0)) {
    started <- Sys.time()
    cl <- parallel::makePSOCKcluster(w)
    parallel::clusterCall(cl, function(lib) {
        .libPaths(lib)
        library(seasonalLeafN)
    }, .libPaths())
    parallel::clusterExport(cl, c("days", "by_site"), environment())
    startup <- as.numeric(Sys.time() - started, units = "secs")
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
