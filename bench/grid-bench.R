# R benchmark of days x sites: a year over a synthetic 0.5-degree global grid (259,200 cells, each
# its own levels, anchors over 21 days, both hemispheres) as a matrix by seasonalLeafNMatrix() and
# as a GeoTIFF by seasonalLeafNRaster(); the same year over a 0.25-degree grid written to a file
# with the defaults; a model's daily step, one day over 1,000, 10,000 and 100,000 sites with one
# anchor or one each, as day numbers and as Dates, with new latitudes on every call, and a year's
# loop of such steps; and 1,000 sites x
# 3,652 days with an anchor for each year; thirty years of days over a 5-degree grid, each cell
# anchored on its day of the year in each year, against the per-year loop. Each against the hand formula hand(), written per day
# into the same layout as the result, or against terra::writeRaster() of the same values. Time,
# R's allocations, and the peak resident memory of a fresh process running the case once, less its
# resident memory once the inputs are built. The first touch of the year's result, beside a bare
# numeric() of its length, as R allocates it and with glibc's malloc in transparent huge pages.
# Every path must agree with the hand formula exactly.
# Usage: Rscript bench/grid-bench.R OUT.csv [--quarter]   (full run; --quarter adds the 0.25-degree
#                                      case, a minute more, which writes 3 GB under build/ and
#                                      removes it)
#        Rscript bench/grid-bench.R --smoke   (a 10-degree grid and a few days, no output)
#        Rscript bench/grid-bench.R --peak CASE   (runs CASE once, prints its memory in bytes)
#        Rscript bench/grid-bench.R --floor [--small]   (the first touch, prints seconds and huge pages)
library(seasonalLeafN)

args <- commandArgs(trailingOnly = TRUE)
smoke <- identical(args, "--smoke")
peak_case <- if (identical(args[1L], "--peak")) args[2L]
quarter <- !smoke && "--quarter" %in% args
script <- sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE))
scratch <- file.path(dirname(script), "..", "build", "grid-bench")
terra::terraOptions(progress = 0)

# The hand formula, with q = -0.25 in the north and 0.25 in the south, per site.
hand <- function(day, mx, mn, a, q, y = 365L) (mx + mn) * 0.5 + (mx - mn) * sin((((day - a) / y) + q) * 6.283)
# Day numbers as Dates.
date_of <- function(d) as.Date("1970-01-01") + d
# The same, a row a day into a days x sites matrix; the anchors per site, or per day.
hand_matrix <- function(day, mx, mn, a, q, by_day = FALSE) {
    out <- matrix(0, length(day), length(mx))
    for (t in seq_along(day))
        out[t, ] <- hand(day[t], mx, mn, if (by_day) a[t] else a, q)
    out
}

# A global grid of 'res' degrees: the levels vary with latitude and longitude, the anchors over
# 21 days from west to east.
make_grid <- function(res) {
    grid <- terra::rast(nrows = 180 / res, ncols = 360 / res, xmin = -180, xmax = 180, ymin = -90, ymax = 90)
    lat <- terra::init(grid, "y")
    lon <- terra::init(grid, "x")
    maxLN <- 2.2 + 0.6 * cos(lat * pi / 180) + 0.15 * sin(lon * pi / 60)
    minLN <- maxLN - 0.3 - 0.4 * abs(lat) / 90 - 0.1 * cos(lon * pi / 45)
    anchor <- round(lon / 18) + as.integer(as.Date("2025-01-20"))
    x <- c(maxLN, minLN, anchor)
    names(x) <- c("maxLN", "minLN", "daymaxLN")
    x
}
year <- seq(as.Date("2025-01-01"), by = "day", length.out = if (smoke) 5L else 365L)
grid_inputs <- function(res) {
    x <- make_grid(res)
    p <- terra::values(x)
    lat <- terra::yFromCell(x, seq_len(terra::ncell(x)))
    list(x = x, mx = p[, 1L], mn = p[, 2L], a = as.integer(p[, 3L]), lat = lat, q = ifelse(lat > 0, -0.25, 0.25),
         day = as.integer(year))
}
# Many sites, each its own levels and latitude: the daily step's and the anchored days'.
sites_inputs <- function(S) {
    set.seed(20261220)
    lat <- runif(S, -60, 60)
    list(mx = runif(S, 2, 3), mn = runif(S, 1, 2), lat = lat, q = ifelse(lat > 0, -0.25, 0.25))
}
decade <- seq(as.Date("2020-01-01"), by = "day", length.out = if (smoke) 60L else 3652L)

# The peak resident memory so far, and the resident memory now, in bytes (Linux; NA elsewhere).
status_bytes <- function(key) {
    status <- if (file.exists("/proc/self/status")) readLines("/proc/self/status") else character()
    as.numeric(sub("[^0-9]*([0-9]+).*", "\\1", grep(paste0("^", key), status, value = TRUE)[1L])) * 1024
}
if (!is.null(peak_case)) {
    g <- if (peak_case %in% c("matrix", "hand")) grid_inputs(0.5)
         else if (peak_case == "quarter") list(x = make_grid(0.25))
    if (peak_case == "quarter") {
        dir.create(scratch, showWarnings = FALSE, recursive = TRUE)
        file <- tempfile("quarter-", scratch, ".tif")
    }
    invisible(gc())
    try(cat("5", file = "/proc/self/clear_refs"), silent = TRUE)  # the peak starts again here
    before <- status_bytes("VmRSS")
    started <- proc.time()[["elapsed"]]
    x <- switch(peak_case,
                matrix = seasonalLeafNMatrix(g$day, g$mx, g$mn, g$a, g$lat),
                hand = hand_matrix(g$day, g$mx, g$mn, g$a, g$q),
                quarter = seasonalLeafNRaster(g$x, year, filename = file))
    cat(status_bytes("VmHWM") - before, proc.time()[["elapsed"]] - started, "\n")
    if (peak_case == "quarter")
        unlink(paste0(file, c("", ".aux.json", ".aux.xml")))
    quit(save = "no")
}
# The figures of --floor in a fresh process with the environment 'env' (NAME=value, or empty):
# the seconds of its four expressions and its bytes in huge pages.
floor_of <- function(env = character()) {
    out <- system2(file.path(R.home("bin"), "Rscript"), c(script, "--floor", if (smoke) "--small"),
                   stdout = TRUE, env = env)
    if (!is.null(attr(out, "status")))
        stop("the floor's process failed (", paste(env, collapse = " "), ")")
    v <- as.numeric(strsplit(trimws(out[length(out)]), " +")[[1L]])
    list(seconds = stats::setNames(v[1:4], c("numeric", "numeric_write", "matrix", "hand")), huge = v[5L])
}
# Runs the case in a fresh process: list(peak bytes, seconds).
peak_of <- function(case) {
    out <- suppressWarnings(system2(file.path(R.home("bin"), "Rscript"), c(script, "--peak", case), stdout = TRUE))
    v <- as.numeric(strsplit(trimws(out[length(out)]), " +")[[1L]])
    list(peak = v[1L], seconds = v[2L])
}

agree <- function(what, a, b) {
    if (!identical(a, b)) stop("the paths disagree: ", what)
    if (smoke) cat("grid bench smoke:", what, "agree\n")
}
rows <- list()
add <- function(case, path, sites, days, seconds, min_s = seconds, mem = NA_real_, peak = NA_real_,
                result = 8 * sites * days, file = NA_real_)
    rows[[length(rows) + 1L]] <<- data.frame(case = case, path = path, sites = sites, days = days,
                                             median_s = seconds, min_s = min_s, mem_bytes = mem,
                                             peak_bytes = peak, result_bytes = result, file_bytes = file)
# With rounds > 1, the expressions are measured in turn that many times and each keeps the median
# of its medians, so that a drift of the shared machine's speed falls on all of them alike.
mark <- function(case, sites, days, ..., iterations, min_time = 0.5, rounds = 1L, env = parent.frame()) {
    # Each round's results are dropped at once: a year over the grid is 757 MB a path.
    runs <- lapply(seq_len(rounds), function(i) {
        m <- bench::mark(..., check = FALSE, filter_gc = FALSE, min_iterations = iterations, min_time = min_time / rounds,
                         env = env)
        m[c("expression", "median", "min", "mem_alloc")]
    })
    m <- runs[[1L]]
    med <- apply(sapply(runs, function(r) as.numeric(r$median)), 1L, median)
    low <- apply(sapply(runs, function(r) as.numeric(r$min)), 1L, min)
    for (i in seq_len(nrow(m)))
        add(case, as.character(m$expression[i]), sites, days, med[i], low[i], as.numeric(m$mem_alloc[i]))
    cat(sprintf("%-11s %7d sites x %4d days: %s\n", case, sites, days,
                paste(sprintf("%s %s", m$expression, format(bench::as_bench_time(med))), collapse = ", ")))
}
# Seconds of each expression, run in turn 'times' times: the median of each.
interleaved <- function(exprs, times, env = parent.frame()) {
    t <- sapply(seq_len(times), function(i)
        vapply(exprs, function(e) { invisible(gc()); system.time(eval(e, env))[["elapsed"]] }, 0))
    stats::setNames(apply(matrix(t, nrow = length(exprs)), 1L, median), names(exprs))
}
# The first touch of the year's result, in a fresh process (--floor [--small]): a bare numeric()
# of its length alone and with one write pass over it, the matrix form and the hand formula, in
# turn three times, the median of each; then the bytes of anonymous memory in transparent huge
# pages, which show whether glibc's malloc took them (GLIBC_TUNABLES=glibc.malloc.hugetlb=1).
if (identical(args[1L], "--floor")) {
    g <- grid_inputs(if ("--small" %in% args) 10 else 0.5)
    N <- length(g$day) * length(g$lat)
    agree("the matrix form and the hand formula in the floor's process",
          unname(seasonalLeafNMatrix(g$day, g$mx, g$mn, g$a, g$lat)), hand_matrix(g$day, g$mx, g$mn, g$a, g$q))
    t <- interleaved(expression(numeric = numeric(N), numeric_write = { x <- numeric(N); x[] <- 0.5 },
                                matrix = seasonalLeafNMatrix(g$day, g$mx, g$mn, g$a, g$lat),
                                hand = hand_matrix(g$day, g$mx, g$mn, g$a, g$q)), 3L)
    huge <- if (file.exists("/proc/self/smaps_rollup"))
        sum(as.numeric(sub("[^0-9]*([0-9]+).*", "\\1", grep("^AnonHugePages", readLines("/proc/self/smaps_rollup"),
                                                            value = TRUE)))) * 1024 else NA
    cat(t, huge, "\n")
    quit(save = "no")
}

## A year over the 0.5-degree grid (10 degrees in the smoke run), as a matrix and as rasters.
g <- grid_inputs(if (smoke) 10 else 0.5)
S <- length(g$lat)
n <- length(g$day)
m <- seasonalLeafNMatrix(g$day, g$mx, g$mn, g$a, g$lat)
agree("the grid's matrix and the hand formula", unname(m), hand_matrix(g$day, g$mx, g$mn, g$a, g$q))
agree("the grid's matrix of Dates and of day numbers", unname(seasonalLeafNMatrix(year, g$mx, g$mn, as.Date("1970-01-01") + g$a, g$lat)),
      unname(m))
r <- seasonalLeafNRaster(g$x, year)
agree("the grid's raster and the matrix", unname(terra::values(r)), unname(t(m)))
rm(m)
if (!smoke) {
    g_dates <- date_of(g$a)
    mark("matrix", S, n, matrix = seasonalLeafNMatrix(g$day, g$mx, g$mn, g$a, g$lat),
         matrix_Dates = seasonalLeafNMatrix(year, g$mx, g$mn, g_dates, g$lat),
         hand = hand_matrix(g$day, g$mx, g$mn, g$a, g$q), iterations = 1L, rounds = 3L)
    for (path in c("matrix", "hand")) {
        p <- peak_of(path)
        rows[[which(vapply(rows, function(x) x$case == "matrix" && x$path == path, NA))]]$peak_bytes <- p$peak
    }
}
# The first touch of the result, as R allocates it and with glibc's malloc asked for transparent
# huge pages (a setting of the user's environment, glibc 2.35 on); the second only where the
# kernel offers them, and kept only where it took them (an older glibc ignores the setting).
thp <- "/sys/kernel/mm/transparent_hugepage/enabled"
settings <- list(floor = character(),
                 floor_hugetlb = if (file.exists(thp) && !grepl("\\[never\\]", readLines(thp)[1L]))
                     "GLIBC_TUNABLES=glibc.malloc.hugetlb=1")
for (case in names(settings)[lengths(settings) > 0L | names(settings) == "floor"]) {
    f <- floor_of(settings[[case]])
    if (case == "floor_hugetlb" && !smoke && !isTRUE(f$huge > 0)) {
        cat("GLIBC_TUNABLES=glibc.malloc.hugetlb=1 took no huge pages here: its row is left out\n")
        next
    }
    for (path in names(f$seconds))
        add(case, path, S, n, f$seconds[[path]])
    if (smoke)
        cat("grid bench smoke: the floor's process ran,", case, "\n")
    else
        cat(sprintf("%-13s %7d sites x %4d days: %s\n", case, S, n,
                    paste(sprintf("%s %s", names(f$seconds), format(bench::as_bench_time(f$seconds))), collapse = ", ")))
}
dir.create(scratch, showWarnings = FALSE, recursive = TRUE)
scratch <- normalizePath(scratch)  # the full path, as the writer commits to
ours <- tempfile("ours-", scratch, ".tif")
theirs <- tempfile("theirs-", scratch, ".tif")
# The writer without its commit, as it was before the commit checked and moved a dataset whole:
# the driver's warnings let through, no read back, no lock, the main file and its sidecars
# renamed; measured beside the writer to show what the commit costs.
plain_commit <- function(expr) {
    ns <- asNamespace("seasonalLeafN")
    keep <- mget(c("write_guard", "check_dataset", "commit_dataset", "remove_dead_partials"), ns)
    on.exit(for (f in names(keep)) utils::assignInNamespace(f, keep[[f]], ns))
    utils::assignInNamespace("write_guard", function(expr, filename, call) expr, ns)
    utils::assignInNamespace("check_dataset", function(...) invisible(), ns)
    utils::assignInNamespace("remove_dead_partials", function(target) invisible(), ns)
    utils::assignInNamespace("commit_dataset", function(temp, target, overwrite, filename, call) {
        file.rename(temp, target)
        side <- paste0(c(temp, target), rep(c(".aux.json", ".aux.xml"), each = 2L))
        for (i in c(1L, 3L))
            if (file.exists(side[i])) file.rename(side[i], side[i + 1L])
    }, ns)
    expr
}
writes <- expression(
    FLT8S = seasonalLeafNRaster(g$x, year, filename = ours, overwrite = TRUE),
    FLT8S_writeRaster = terra::writeRaster(r, theirs, overwrite = TRUE, datatype = "FLT8S"),
    FLT4S = seasonalLeafNRaster(g$x, year, filename = ours, overwrite = TRUE, datatype = "FLT4S"),
    FLT4S_writeRaster = terra::writeRaster(r, theirs, overwrite = TRUE, datatype = "FLT4S"),
    FLT8S_plain = plain_commit(seasonalLeafNRaster(g$x, year, filename = ours, overwrite = TRUE)))
# The commit alone, on the year's file: the dataset checked and read back, its files listed,
# the old one set aside and the new one moved in under the lock; beside a plain rename of the
# same file over the old one. Each on a fresh copy (not timed).
ns <- asNamespace("seasonalLeafN")
template <- terra::rast(g$x, nlyrs = n)
names(template) <- format(year, "%Y-%m-%d")
terra::time(template) <- year
fmt <- ns$raster_format(ours, list())
one <- function(commit) {
    temp <- ns$partial_name(ours)
    file.copy(ours, temp)
    file.copy(paste0(ours, ".aux.json"), paste0(temp, ".aux.json"))
    system.time(commit(temp))[["elapsed"]]
}
ours_commit <- function(temp) {
    ns$check_dataset(temp, template, fmt, ours, NULL)
    ns$commit_dataset(temp, ours, TRUE, ours, NULL)
    fmt$reread(ns$read_back(ours, fmt), template)
}
plain <- function(temp) {
    file.rename(temp, ours)
    file.rename(paste0(temp, ".aux.json"), paste0(ours, ".aux.json"))
}
if (smoke) {
    for (e in writes[c(5L, 1:4)]) eval(e)
    kept <- terra::values(terra::rast(ours))
    one(ours_commit)
    agree("the GeoTIFF committed alone and the one written", terra::values(terra::rast(ours)), kept)
    one(plain)
    agree("the GeoTIFF renamed alone and the one written", terra::values(terra::rast(ours)), kept)
    agree("the GeoTIFF written and the one terra writes", terra::values(terra::rast(ours)),
          terra::values(terra::rast(theirs)))
} else {
    # The sizes of the files each pair leaves: ours with the package's default codec, terra's with
    # its own default.
    t <- interleaved(writes[1:2], 3L)
    size <- file.size(c(ours, theirs))
    t <- c(t, interleaved(writes[3:4], 3L))
    size <- c(size, file.size(c(ours, theirs)))
    # FLT8S beside itself with its commit replaced by a plain rename, in pairs run in turn, the
    # order reversed every other pair (ABBA), the ratio taken within each pair: the commit's few
    # tens of milliseconds are a percent of a write whose time drifts by more on a shared machine.
    pairs <- lapply(seq_len(4L), function(i) {
        e <- if (i %% 2L) writes[c(1L, 5L)] else writes[c(5L, 1L)]
        s <- vapply(e, function(x) { invisible(gc()); system.time(eval(x))[["elapsed"]] }, 0)
        s[c("FLT8S", "FLT8S_plain")]
    })
    pairs <- do.call(rbind, pairs)
    t <- c(t, FLT8S_plain = median(pairs[, "FLT8S_plain"]))
    size <- c(size, file.size(ours))
    for (i in seq_along(t))
        add("geotiff", names(t)[i], S, n, t[[i]], file = size[i])
    ratio <- pairs[, "FLT8S"] / pairs[, "FLT8S_plain"]
    add("commit", "paired", S, n, median(ratio), min(ratio), result = NA_real_)
    add("commit", "paired_max", S, n, max(ratio), result = NA_real_)
    alone <- sapply(seq_len(7L), function(i) c(commit = one(ours_commit), plain = one(plain)))
    add("commit", "alone", S, n, median(alone["commit", ]), min(alone["commit", ]), result = NA_real_)
    add("commit", "alone_plain", S, n, median(alone["plain", ]), min(alone["plain", ]), result = NA_real_)
    cat(sprintf("geotiff   %7d cells x %4d days: %s\n", S, n,
                paste(sprintf("%s %.2f s %.0f MB", names(t), t, size / 1e6), collapse = ", ")))
    cat(sprintf("commit    paired ratios %s; alone %.3f s, a plain rename %.3f s\n",
                paste(sprintf("%.3f", ratio), collapse = " "), median(alone["commit", ]), median(alone["plain", ])))
}
unlink(paste0(rep(c(ours, theirs), each = 3L), c("", ".aux.json", ".aux.xml")))
rm(r, g)
invisible(gc())

## The 0.25-degree grid x 365 days written to a file with the defaults, in a fresh process.
if (quarter) {
    p <- peak_of("quarter")
    add("quarter", "file", 1036800, 365, p$seconds, peak = p$peak)
    cat(sprintf("quarter   1036800 cells x  365 days to a file: %.1f s, peak %.2f GB\n", p$seconds, p$peak / 1e9))
}

## The daily step: one day over S sites, each its own levels and latitude, with one anchor
## ("daily") or an anchor of its own over a year ("daily-sites"), the days as integers, whole
## doubles or Dates; against the hand formula on the day numbers and on as.numeric() of the Dates.
for (S in if (smoke) c(100L, 1000L) else c(1000L, 10000L, 100000L)) {
    s <- sites_inputs(S)
    day <- 20100L
    a <- 20000L + sample(0:364, S, TRUE)
    dday <- date_of(day)
    dan <- date_of(20108L)
    da <- date_of(a)
    fa <- as.double(a)
    agree(sprintf("the daily step over %d sites", S), seasonalLeafN(day, s$mx, s$mn, 20108L, s$lat),
          hand(day, s$mx, s$mn, 20108L, s$q))
    agree(sprintf("the daily step over %d sites, Dates", S), seasonalLeafN(dday, s$mx, s$mn, dan, s$lat),
          hand(as.numeric(dday), s$mx, s$mn, as.numeric(dan), s$q))
    for (x in list(seasonalLeafN(as.double(day), s$mx, s$mn, fa, s$lat), seasonalLeafN(dday, s$mx, s$mn, da, s$lat)))
        agree(sprintf("the daily step over %d sites, an anchor each", S), x, hand(day, s$mx, s$mn, a, s$q))
    # Latitudes new on every call, two vectors in turn: the steps keep neither for the next call.
    flip <- list(s$lat, -s$lat)
    turn <- 0L
    for (j in 1:2)
        agree(sprintf("the daily step over %d sites, new latitudes", S),
              list(seasonalLeafN(day, s$mx, s$mn, 20108L, flip[[j]]), seasonalLeafN(day, s$mx, s$mn, a, flip[[j]])),
              list(hand(day, s$mx, s$mn, 20108L, -s$q * (-1)^j), hand(day, s$mx, s$mn, a, -s$q * (-1)^j)))
    if (!smoke) {
        its <- if (S < 1e5) 2000L else 100L
        mark("daily", S, 1, seasonalLeafN = seasonalLeafN(day, s$mx, s$mn, 20108L, s$lat),
             hand = hand(day, s$mx, s$mn, 20108L, s$q),
             Dates = seasonalLeafN(dday, s$mx, s$mn, dan, s$lat),
             hand_Dates = hand(as.numeric(dday), s$mx, s$mn, as.numeric(dan), s$q),
             iterations = its, min_time = 1.5, rounds = 5L)
        mark("daily-sites", S, 1, integers = seasonalLeafN(day, s$mx, s$mn, a, s$lat),
             doubles = seasonalLeafN(as.double(day), s$mx, s$mn, fa, s$lat),
             Dates = seasonalLeafN(dday, s$mx, s$mn, da, s$lat),
             hand = hand(day, s$mx, s$mn, a, s$q),
             hand_Dates = hand(as.numeric(dday), s$mx, s$mn, as.numeric(da), s$q),
             iterations = its, min_time = 1.5, rounds = 5L)
        mark("daily-new-lat", S, 1,
             one_anchor = seasonalLeafN(day, s$mx, s$mn, 20108L, flip[[(turn <<- turn + 1L) %% 2L + 1L]]),
             integers = seasonalLeafN(day, s$mx, s$mn, a, flip[[(turn <<- turn + 1L) %% 2L + 1L]]),
             iterations = its, min_time = 1.5, rounds = 5L)
    }
    # A model's loop: a step a day over a year, the day advancing (the step's table of terms,
    # kept from call to call, is refilled as the days move on), against the hand formula's loop.
    loop_days <- day + seq_len(if (smoke) 30L else 365L) - 1L
    agree(sprintf("a year's loop of daily steps over %d sites, an anchor each", S),
          lapply(loop_days, function(d) seasonalLeafN(d, s$mx, s$mn, a, s$lat)),
          lapply(loop_days, function(d) hand(d, s$mx, s$mn, a, s$q)))
    if (!smoke)
        mark("daily-loop", S, length(loop_days),
             integers = for (d in loop_days) seasonalLeafN(d, s$mx, s$mn, a, s$lat),
             hand = for (d in loop_days) hand(d, s$mx, s$mn, a, s$q),
             iterations = if (S < 1e5) 10L else 2L, min_time = 1.5, rounds = 5L)
}

## 1,000 sites x 3,652 days, each day anchored on its own year's 20 January.
s <- sites_inputs(1000L)
days <- as.integer(decade)
anchors <- anchorEachYear(days, "01-20")
agree("the anchored decade", unname(seasonalLeafNMatrix(days, s$mx, s$mn, anchors, s$lat, anchorBy = "day")),
      hand_matrix(days, s$mx, s$mn, anchors, s$q, by_day = TRUE))
if (!smoke)
    mark("anchored", 1000L, length(days),
         matrix = seasonalLeafNMatrix(days, s$mx, s$mn, anchors, s$lat, anchorBy = "day"),
         hand = hand_matrix(days, s$mx, s$mn, anchors, s$q, by_day = TRUE), iterations = 10L, min_time = 1)

## Thirty years of days over a 5-degree grid (10 degrees and three years in the smoke run), each
## cell anchored on its own day of the year in every year: one call with a 'daymaxDOY' layer,
## against the loop a modeller writes, a call per year with that year's anchors as day numbers,
## the years' rasters then put together.
x <- make_grid(if (smoke) 10 else 5)
x[["daymaxLN"]] <- x[["daymaxLN"]] - as.integer(as.Date("2025-01-01")) + 1L
names(x)[3L] <- "daymaxDOY"
thirty <- seq(as.Date("2001-01-01"), as.Date(if (smoke) "2003-12-31" else "2030-12-31"), by = "day")
per_year_loop <- function(x, days) {
    years <- as.integer(format(days, "%Y"))
    doy <- x[["daymaxDOY"]]
    parts <- lapply(unique(years), function(y) {
        anchor <- doy + (as.integer(as.Date(sprintf("%d-01-01", y))) - 1L)
        names(anchor) <- "daymaxLN"
        seasonalLeafNRaster(c(x[[1:2]], anchor), days[years == y])
    })
    do.call(c, parts)
}
agree("thirty years anchored each year and the per-year loop", terra::values(seasonalLeafNRaster(x, thirty)),
      terra::values(per_year_loop(x, thirty)))
if (!smoke) {
    t <- interleaved(expression(daymaxDOY = seasonalLeafNRaster(x, thirty), loop = per_year_loop(x, thirty)), 3L)
    for (i in seq_along(t))
        add("each_year", names(t)[i], terra::ncell(x), length(thirty), t[[i]])
    cat(sprintf("each_year %7d cells x %5d days: %s\n", terra::ncell(x), length(thirty),
                paste(sprintf("%s %.2f s", names(t), t), collapse = ", ")))
}
rm(x)

if (smoke) {
    cat("grid bench smoke: done\n")
} else {
    write.csv(do.call(rbind, rows), args[[1L]], row.names = FALSE)
}
