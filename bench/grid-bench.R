# R benchmark of a raster grid through terra: a synthetic 0.5-degree global grid (259,200 cells),
# with the levels, the anchor and the latitude of the cell centres as layers, gives a layer of leaf
# N for one day and 365 layers for a year of days through terra::lapp(), beside the same calls on
# the cells' values without terra. Time, R's allocations, and the peak resident memory of a fresh
# process running the case once. The layers must equal the vector calls.
# Usage: Rscript bench/grid-bench.R OUT.csv    (full run)
#        Rscript bench/grid-bench.R --smoke    (a 10-degree grid and 5 days, no output)
#        Rscript bench/grid-bench.R --peak N   (runs case N once, prints its peak memory in bytes)
library(seasonalLeafN)

args <- commandArgs(trailingOnly = TRUE)
smoke <- identical(args, "--smoke")
peak_case <- if (identical(args[1L], "--peak")) as.integer(args[2L])
res <- if (smoke) 10 else 0.5
grid <- terra::rast(nrows = 180 / res, ncols = 360 / res, xmin = -180, xmax = 180, ymin = -90, ymax = 90)
lat <- terra::init(grid, "y")
maxLN <- 2.2 + 0.6 * cos(lat * pi / 180)
minLN <- maxLN - 0.3 - 0.4 * abs(lat) / 90
anchor <- round(terra::init(grid, "x") / 18) + as.integer(as.Date("2025-01-20"))
params <- c(maxLN, minLN, anchor, lat)
names(params) <- c("maxLN", "minLN", "daymaxLN", "lat")
p <- terra::values(params)
cells <- nrow(p)
day <- as.integer(as.Date("2025-01-15"))
year <- as.integer(seq(as.Date("2025-01-01"), by = "day", length.out = if (smoke) 5L else 365L))

one_day <- function()
    terra::lapp(params, function(maxLN, minLN, daymaxLN, lat)
        seasonalLeafN(day, maxLN, minLN, daymaxLN, lat))
one_day_vector <- function() seasonalLeafN(day, p[, 1L], p[, 2L], p[, 3L], p[, 4L])
# A year: one call per cell over its days, a row of the block's matrix.
year_of <- function(maxLN, minLN, daymaxLN, lat) {
    daymaxLN <- as.integer(daymaxLN)
    out <- matrix(0, length(lat), length(year))
    for (i in seq_along(lat))
        out[i, ] <- seasonalLeafN(year, maxLN[i], minLN[i], daymaxLN[i], lat[i])
    out
}
a_year <- function() terra::lapp(params, year_of)
a_year_vector <- function() year_of(p[, 1L], p[, 2L], p[, 3L], p[, 4L])
cases <- list(list("one_day", "lapp", one_day, 10L, 1L),
              list("one_day", "vector", one_day_vector, 10L, 1L),
              list("year", "lapp", a_year, 3L, length(year)),
              list("year", "vector", a_year_vector, 3L, length(year)))

# The peak resident memory of this process so far, in bytes (Linux; NA elsewhere).
peak_rss <- function() {
    status <- if (file.exists("/proc/self/status")) readLines("/proc/self/status") else character()
    as.numeric(sub("[^0-9]*([0-9]+).*", "\\1", grep("^VmHWM", status, value = TRUE)[1L])) * 1024
}
if (!is.null(peak_case)) {
    invisible(gc())
    before <- peak_rss()
    x <- cases[[peak_case]][[3L]]()
    if (inherits(x, "SpatRaster")) x <- terra::values(x)  # the values in memory, as a user reads them
    cat(peak_rss() - before, "\n")
    quit(save = "no")
}

layer <- terra::values(one_day())[, 1L]
if (!identical(unname(layer), one_day_vector()))
    stop("the day's layer differs from the vector call")
yearly <- a_year()
probe <- c(1L, cells %/% 3L, cells)
for (i in probe)
    if (!identical(unname(terra::values(yearly)[i, ]), seasonalLeafN(year, p[i, 1L], p[i, 2L], p[i, 3L], p[i, 4L])))
        stop("the year's layers differ from the vector call at cell ", i)
rm(yearly)
if (smoke) {
    cat("grid bench smoke: a day and", length(year), "days over", cells, "cells agree\n")
    quit(save = "no")
}

rows <- list()
script <- sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE))
for (k in seq_along(cases)) {
    case <- cases[[k]]
    m <- bench::mark(case[[3L]](), check = FALSE, filter_gc = FALSE, min_iterations = case[[4L]],
                     max_iterations = case[[4L]])
    peak <- suppressWarnings(as.numeric(system2(file.path(R.home("bin"), "Rscript"),
                                                c(script, "--peak", k), stdout = TRUE)))
    rows[[length(rows) + 1L]] <- data.frame(
        case = case[[1L]], path = case[[2L]], cells = cells, days = case[[5L]],
        median_s = as.numeric(m$median), min_s = as.numeric(m$min), mem_bytes = as.numeric(m$mem_alloc),
        peak_rss_bytes = peak[length(peak)], result_bytes = 8 * cells * case[[5L]])
    cat(sprintf("%-8s %-6s %d cells x %d days: %s\n", case[[1L]], case[[2L]], cells, case[[5L]], format(m$median)))
}
write.csv(do.call(rbind, rows), args[[1L]], row.names = FALSE)
