# R benchmark of pixel fits: fitSeasonalLeafN() on a synthetic 0.5-degree global grid (259,200
# cells) of 36 dates over two years, 10% of the values NA, each cell its own levels, anchor and
# hemisphere, over the default 365 candidate anchors; against a loop of lm(y ~ s) over the cells
# with each cell's anchor known (the sine term computed beforehand; the loop timed on sampled
# cells and scaled to the grid), and the peak resident memory (VmHWM) of a fresh Rscript fitting
# the grid once. Sampled cells must equal their fits alone.
# Usage: Rscript bench/pixel-bench.R OUT.csv    (full run)
#        Rscript bench/pixel-bench.R --smoke    (a 5-degree grid, no output)
#        Rscript bench/pixel-bench.R --peak     (fits the grid once, prints its peak memory in bytes)
library(seasonalLeafN)

args <- commandArgs(trailingOnly = TRUE)
smoke <- identical(args, "--smoke")
peak <- identical(args, "--peak")
res <- if (smoke) 5 else 0.5
sampled <- if (smoke) 200L else 3000L

# The grid: levels that vary with latitude and longitude, anchors spread over two months, noise.
set.seed(42)
grid <- terra::rast(nrows = 180 / res, ncols = 360 / res, nlyrs = 36L, xmin = -180, xmax = 180,
                    ymin = -90, ymax = 90)
cells <- terra::ncell(grid)
xy <- terra::xyFromCell(grid, seq_len(cells))
lat <- xy[, 2L]
dates <- as.Date("2023-01-05") + round(seq(0, 729, length.out = 36L))
days <- as.integer(dates)
maxLN <- 2.2 + 0.5 * cos(lat * pi / 180) + 0.2 * sin(xy[, 1L] * pi / 90) + stats::runif(cells, -0.1, 0.1)
minLN <- maxLN - 0.4 - 0.5 * abs(lat) / 90
anchor <- days[1L] + 150L + as.integer(round(xy[, 1L] / 6)) + sample.int(21L, cells, TRUE)
v <- matrix(0, cells, 36L)
for (j in seq_along(days))
    v[, j] <- seasonalLeafN(rep(days[j], cells), maxLN, minLN, anchor, lat) + stats::rnorm(cells, sd = 0.1)
v[stats::runif(length(v)) < 0.1] <- NA
terra::values(grid) <- v
terra::time(grid) <- dates

# The peak resident memory of this process so far, in bytes (Linux; NA elsewhere).
peak_rss <- function() {
    status <- if (file.exists("/proc/self/status")) readLines("/proc/self/status") else character()
    as.numeric(sub("[^0-9]*([0-9]+).*", "\\1", grep("^VmHWM", status, value = TRUE)[1L])) * 1024
}
if (peak) {
    rm(v)
    fits <- fitSeasonalLeafN(grid)
    cat(peak_rss(), "\n")
    quit(save = "no")
}

elapsed <- function(expr) {
    t0 <- proc.time()[["elapsed"]]
    force(expr)
    proc.time()[["elapsed"]] - t0
}
invisible(gc())
t_fit <- elapsed(fits <- fitSeasonalLeafN(grid))
out <- terra::values(fits)

# Sampled cells against their fits alone on the shared window of candidates: the same anchor,
# the levels bit for bit.
probe <- sample.int(cells, if (smoke) 50L else 20L)
first <- stats::na.omit(out[, "daymaxLN"] - out[, "anchor.doy"] + 1)[1L]
window <- structure(first + 0:364, class = "Date")
for (i in probe) {
    ok <- !is.na(v[i, ])
    alone <- fitSeasonalLeafN(dates[ok], v[i, ok], lat = lat[i], anchors = window)
    if (!identical(unname(out[i, 1:3]), unname(unclass(coef(alone)))))
        stop("cell ", i, ": the pixel fit differs from the fit alone")
}

# The loop of lm() with each cell's anchor known, on sampled cells, scaled to the grid.
at <- sample.int(cells, sampled)
series <- lapply(at, function(i) {
    ok <- !is.na(v[i, ])
    list(y = v[i, ok], s = seasonalLeafN(days[ok], 0.5, -0.5, anchor[i], lat[i]))
})
t_lm <- elapsed(for (cell in series) {
    y <- cell$y
    s <- cell$s
    stats::lm(y ~ s)
}) * cells / sampled
if (smoke) {
    cat(sprintf("pixel bench smoke: %d cells x 36 dates fitted in %.2f s (lm loop scaled: %.2f s); %d cells agree with their fits alone\n",
                cells, t_fit, t_lm, length(probe)))
    quit(save = "no")
}
script <- sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE))
mem <- suppressWarnings(as.numeric(system2(file.path(R.home("bin"), "Rscript"), c(script, "--peak"),
                                           stdout = TRUE)))
row <- data.frame(cells = cells, dates = 36L, na_share = mean(is.na(v)), candidates = 365L,
                  fit_s = t_fit, lm_loop_s = t_lm, lm_sampled = sampled, peak_rss_bytes = mem[length(mem)])
cat(sprintf("pixel fits: %d cells x 36 dates in %.2f s; lm loop (scaled from %d cells) %.2f s; ratio %.3f; peak %.0f MB\n",
            cells, t_fit, sampled, t_lm, t_fit / t_lm, row$peak_rss_bytes / 1e6))
write.csv(row, args[[1L]], row.names = FALSE)
