# Benchmark of the cluster route on a one-node Slurm (tools/with-slurm.sh), on sizes where splitting
# pays: the year over the 0.25-degree grid (1,036,800 cells x 365 days, written as GeoTIFF tiles of
# row blocks) and pixel fits of the 0.25-degree grid x 36 dates (tiles of fits), each as 1, 2, 4
# and 8 jobs through runShares(), future.batchtools and the shipped template. The wall time is the
# user's: from runShares() called to every value back. Each job stamps when its R process started
# and when its work began and ended, so that the time the scheduler and R's start take is reported
# apart from the computing: queue (submission to the first job's R process), start-up (R process
# to work, the mean over jobs: R, batchtools, the packages, terra), computing (the longest job's
# work), the span from the first work begun to the last ended (the computing plus the stagger of
# the jobs' starts), collection (last work ended to every value back). The merged tiles must equal
# the one job's tile.
# Usage: Rscript bench/slurm-bench.R OUT.csv    (SLURM_CONF set)
#        Rscript bench/slurm-bench.R --smoke    (a 10-degree grid, 5 days and 36 dates, 1 and 2 jobs)
args <- commandArgs(trailingOnly = TRUE)
smoke <- "--smoke" %in% args
out_csv <- setdiff(args, "--smoke")[1L]
if (!nzchar(Sys.getenv("SLURM_CONF")))
    stop("SLURM_CONF is not set: run this under tools/with-slurm.sh")
suppressPackageStartupMessages({
    library(seasonalLeafN)
    library(future)
})
here <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE)))
source(file.path(here, "..", "tests", "slurm", "grid-jobs.R"))

work <- file.path(tempdir(), "shared")
dir.create(work)
# The raster writer draws its temporary file's name from R's random numbers, which future flags.
options(future.cache.path = file.path(work, "registry"), future.wait.interval = 0.1,
        future.rng.onMisuse = "ignore")
plan(future.batchtools::batchtools_slurm,
     template = system.file("templates", "slurm.tmpl", package = "seasonalLeafN"),
     resources = list(walltime = 900, memory = if (smoke) 500 else 4000, cpus = 1L, rlibs = .libPaths()))

res <- if (smoke) 10 else 0.25
days <- seq(as.Date("2025-01-01"), by = "day", length.out = if (smoke) 5L else 365L)
grid <- grid_inputs(res, file.path(work, "params.tif"))
obs <- pixel_inputs(res, file.path(work, "obs.tif"))
rows <- terra::nrow(terra::rast(grid))
job_counts <- if (smoke) c(1L, 2L) else c(1L, 2L, 4L, 8L)

# A job: its tile, with the times of its R process's start (from /proc: the kernel's start time of
# the process, in clock ticks after boot) and of its work, terra loaded before the work begins.
timed <- function(tile) {
    force(tile)
    function(block, ...) {
        loadNamespace("terra")
        began <- as.numeric(Sys.time())
        stat <- strsplit(sub("^.*\\) ", "", readLines("/proc/self/stat")), " ")[[1L]]
        uptime <- as.numeric(strsplit(readLines("/proc/uptime"), " ")[[1L]][1L])
        tick <- as.numeric(system("getconf CLK_TCK", intern = TRUE))
        r_start <- began - (uptime - as.numeric(stat[20L]) / tick)
        out <- tile(block, ...)
        list(tile = out, r_start = r_start, began = began, ended = as.numeric(Sys.time()))
    }
}
workloads <- list(
    year = list(job = timed(grid_tile), args = list(grid = grid, days = days), layers = length(days)),
    fits = list(job = timed(pixel_tile), args = list(obs = obs), layers = length(seasonalLeafN:::pixel_map_layers)))

results <- list()
reference <- list()
for (k in job_counts) for (what in names(workloads)) {
    w <- workloads[[what]]
    dir <- file.path(work, sprintf("tiles-%s-%d", what, k))
    submitted <- as.numeric(Sys.time())
    jobs <- do.call(runShares, c(list(row_blocks(rows, k), w$job), w$args, dir = dir))
    collected <- as.numeric(Sys.time())
    t <- function(key) vapply(jobs, `[[`, 0, key)
    merged <- merge_tiles(vapply(jobs, `[[`, "", "tile"), file.path(dir, "merged.vrt"))
    # One row in 20 of the merged tiles against the one job's tile (all rows in the smoke run).
    probe <- if (smoke) seq_len(rows) else seq(1L, rows, by = 20L)
    v <- do.call(rbind, lapply(probe, function(r) terra::values(merged, row = r, nrows = 1L)))
    if (is.null(reference[[what]])) reference[[what]] <- v
    if (!identical(unname(v), unname(reference[[what]])))
        stop(sprintf("%s as %d jobs: the merged tiles differ from the one job's tile", what, k))
    results[[length(results) + 1L]] <- data.frame(
        work = what, jobs = k, cells = terra::ncell(merged), layers = w$layers,
        wall_s = collected - submitted, queue_s = min(t("r_start")) - submitted,
        startup_s = mean(t("began") - t("r_start")), compute_s = max(t("ended") - t("began")),
        span_s = max(t("ended")) - min(t("began")), collect_s = collected - max(t("ended")))
    with(results[[length(results)]],
         cat(sprintf("%s, %d job(s): wall %.1f s; queue %.1f s, start-up %.1f s, computing %.1f s (span %.1f s), collection %.1f s\n",
                     what, k, wall_s, queue_s, startup_s, compute_s, span_s, collect_s)))
    unlink(dir, recursive = TRUE)
}
plan(sequential)
results <- do.call(rbind, results)
if (smoke) {
    cat("slurm bench smoke: the grid and its pixel fits as 1 and 2 jobs, tiles merged, agree\n")
} else {
    write.csv(results, out_csv, row.names = FALSE)
    cat("wrote", out_csv, "\n")
}
