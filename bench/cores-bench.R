# R benchmark of 'cores': seasonalLeafNRaster() and the pixel fit on one core and on four, over the
# sizes a user meets, worker start-up included (it is part of each call): the year over the
# 0.5-degree grid (259,200 cells x 365 days) in memory and to a GeoTIFF, pixel fits of the
# 0.5- and 1-degree grids x 36 dates (workers forked), the year over 1- and 2-degree grids in
# memory and to a GeoTIFF, and
# small rasters (a 5-degree year and month, pixel fits of the 5-degree grid), all on one core
# with cores = 4 but for GDAL's threads; and the year over the 0.25-degree grid to a GeoTIFF on
# four cores. Medians of
# interleaved repeats; every path must give one core's values bit for bit.
# Usage: Rscript bench/cores-bench.R OUT.csv    (full run, unpinned: it needs four free cores)
#        Rscript bench/cores-bench.R --smoke    (a 10-degree grid, the same paths, no output)
library(seasonalLeafN)

args <- commandArgs(trailingOnly = TRUE)
smoke <- identical(args, "--smoke")
script <- sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE))
scratch <- file.path(dirname(script), "..", "build", "cores-bench")
dir.create(scratch, showWarnings = FALSE, recursive = TRUE)
terra::terraOptions(progress = 0)
times <- if (smoke) 1L else 3L

# A global grid of 'res' degrees: levels varying with latitude and longitude, anchors over 21 days.
make_grid <- function(res) {
    grid <- terra::rast(nrows = 180 / res, ncols = 360 / res, xmin = -180, xmax = 180, ymin = -90, ymax = 90)
    lat <- terra::init(grid, "y")
    lon <- terra::init(grid, "x")
    maxLN <- 2.2 + 0.6 * cos(lat * pi / 180) + 0.15 * sin(lon * pi / 60)
    minLN <- maxLN - 0.3 - 0.4 * abs(lat) / 90 - 0.1 * cos(lon * pi / 45)
    x <- c(maxLN, minLN, round(lon / 18) + as.integer(as.Date("2025-01-20")))
    names(x) <- c("maxLN", "minLN", "daymaxLN")
    x
}
# Observations of 36 dates over two years on a grid of 'res' degrees, noise, 10% NA.
make_obs <- function(res) {
    set.seed(42)
    dates <- as.Date("2023-01-05") + round(seq(0, 729, length.out = 36L))
    x <- make_grid(res)
    obs <- seasonalLeafNRaster(x, dates)
    v <- terra::values(obs)
    v <- v + stats::rnorm(length(v), sd = 0.1)
    v[stats::runif(length(v)) < 0.1] <- NA
    terra::values(obs) <- v
    terra::time(obs) <- dates
    obs
}
year <- seq(as.Date("2025-01-01"), by = "day", length.out = if (smoke) 5L else 365L)
month <- year[seq_len(min(30L, length(year)))]
half <- make_grid(if (smoke) 10 else 0.5)
obs <- make_obs(if (smoke) 10 else 0.5)
obs_one <- make_obs(if (smoke) 10 else 1)
small <- make_grid(5)
two <- make_grid(if (smoke) 10 else 2)
one_degree <- make_grid(if (smoke) 10 else 1)
tif <- function(name) file.path(scratch, name)

# Each case: its one-core and four-core calls.
cases <- list(
    year_memory = list(cells = terra::ncell(half), layers = length(year),
                       one = quote(seasonalLeafNRaster(half, year)),
                       four = quote(seasonalLeafNRaster(half, year, cores = 4L))),
    year_geotiff = list(cells = terra::ncell(half), layers = length(year),
                        one = quote(seasonalLeafNRaster(half, year, filename = tif("one.tif"), overwrite = TRUE)),
                        four = quote(seasonalLeafNRaster(half, year, filename = tif("four.tif"), overwrite = TRUE,
                                                         cores = 4L))),
    pixel_fits = list(cells = terra::ncell(obs), layers = terra::nlyr(obs),
                      one = quote(fitSeasonalLeafN(obs)), four = quote(fitSeasonalLeafN(obs, cores = 4L))),
    one_degree_fits = list(cells = terra::ncell(obs_one), layers = terra::nlyr(obs_one),
                           one = quote(fitSeasonalLeafN(obs_one)), four = quote(fitSeasonalLeafN(obs_one, cores = 4L))),
    one_degree_year = list(cells = terra::ncell(one_degree), layers = length(year),
                           one = quote(seasonalLeafNRaster(one_degree, year)),
                           four = quote(seasonalLeafNRaster(one_degree, year, cores = 4L))),
    two_degree_year = list(cells = terra::ncell(two), layers = length(year),
                           one = quote(seasonalLeafNRaster(two, year)),
                           four = quote(seasonalLeafNRaster(two, year, cores = 4L))),
    one_degree_geotiff = list(cells = terra::ncell(one_degree), layers = length(year),
                              one = quote(seasonalLeafNRaster(one_degree, year, filename = tif("d1.tif"), overwrite = TRUE)),
                              four = quote(seasonalLeafNRaster(one_degree, year, filename = tif("d4.tif"),
                                                               overwrite = TRUE, cores = 4L))),
    two_degree_geotiff = list(cells = terra::ncell(two), layers = length(year),
                              one = quote(seasonalLeafNRaster(two, year, filename = tif("e1.tif"), overwrite = TRUE)),
                              four = quote(seasonalLeafNRaster(two, year, filename = tif("e4.tif"),
                                                               overwrite = TRUE, cores = 4L))),
    small_year = list(cells = terra::ncell(small), layers = length(year),
                      one = quote(seasonalLeafNRaster(small, year)),
                      four = quote(seasonalLeafNRaster(small, year, cores = 4L))),
    small_month_geotiff = list(cells = terra::ncell(small), layers = length(month),
                               one = quote(seasonalLeafNRaster(small, month, filename = tif("s1.tif"), overwrite = TRUE)),
                               four = quote(seasonalLeafNRaster(small, month, filename = tif("s4.tif"),
                                                                overwrite = TRUE, cores = 4L))),
    small_fits = list(cells = terra::ncell(small), layers = 36L,
                      one = quote(fitSeasonalLeafN(small_obs)), four = quote(fitSeasonalLeafN(small_obs, cores = 4L))))
small_obs <- make_obs(5)

elapsed <- function(e) {
    invisible(gc())
    t0 <- proc.time()[["elapsed"]]
    r <- eval(e)
    list(s = proc.time()[["elapsed"]] - t0, values = terra::values(r))
}
rows <- list()
for (name in names(cases)) {
    k <- cases[[name]]
    # Calls of well under a second are repeated more, so that their medians hold.
    n_times <- if (smoke) 1L else if (terra::ncell(eval(k$one[[2L]])) < 1e5) 11L else times
    t <- matrix(NA_real_, n_times, 2L)
    for (i in seq_len(n_times)) {
        a <- elapsed(k$one)
        b <- elapsed(k$four)
        if (!identical(a$values, b$values))
            stop(name, ": four cores give other values than one")
        t[i, ] <- c(a$s, b$s)
    }
    m <- apply(t, 2L, stats::median)
    rows[[length(rows) + 1L]] <- data.frame(case = name, cells = k$cells, layers = k$layers,
                                            one_s = m[1L], four_s = m[2L], repeats = n_times)
    cat(sprintf("%-20s %8d cells x %3d layers: one core %.2f s, four %.2f s (%.2fx)\n", name, k$cells, k$layers,
                m[1L], m[2L], m[1L] / m[2L]))
}
# The 0.25-degree year to a GeoTIFF on four cores, once (one core's time is grid-bench.R's).
if (!smoke) {
    quarter <- make_grid(0.25)
    invisible(gc())
    t0 <- proc.time()[["elapsed"]]
    seasonalLeafNRaster(quarter, year, filename = tif("quarter.tif"), overwrite = TRUE, cores = 4L)
    q <- proc.time()[["elapsed"]] - t0
    rows[[length(rows) + 1L]] <- data.frame(case = "quarter_geotiff", cells = terra::ncell(quarter),
                                            layers = length(year), one_s = NA_real_, four_s = q, repeats = 1L)
    cat(sprintf("quarter_geotiff      %8d cells x %3d layers: four cores %.2f s\n", terra::ncell(quarter),
                length(year), q))
}
unlink(scratch, recursive = TRUE)
if (smoke) {
    cat("cores bench smoke: one and four cores agree on every case\n")
} else {
    write.csv(do.call(rbind, rows), args[[1L]], row.names = FALSE)
}
