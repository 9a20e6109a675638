# Benchmark of the cluster route on a one-node Slurm (tools/with-slurm.sh): the year over the
# 0.5-degree grid (259,200 cells x 365 days, written as GeoTIFF tiles of row blocks) as 1, 2, 4
# and 8 jobs through future.batchtools and the shipped template. Each job stamps when its R
# process started and when its work began and ended, so that the time the scheduler and R's start
# take is reported apart from the computing: queue (submission to the first job's R process),
# start-up (R process to work, the mean over jobs: R, batchtools, the package), computing (the
# longest job's work), the span from the first work begun to the last ended (the computing plus
# the stagger of the jobs' starts: batchtools submits one job a second), collection (last work
# ended to every value back). The merged tiles must equal the one job's tile.
# Usage: Rscript bench/slurm-bench.R OUT.csv [--smoke]    (SLURM_CONF set)
#        Rscript bench/slurm-bench.R --smoke              (a 10-degree grid, 5 days, 1 and 2 jobs)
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
options(future.cache.path = file.path(work, "registry"), future.wait.interval = 0.2)
plan(future.batchtools::batchtools_slurm,
     template = system.file("templates", "slurm.tmpl", package = "seasonalLeafN"),
     resources = list(walltime = 600, memory = if (smoke) 500 else 4000, cpus = 1L, rlibs = .libPaths()))

res <- if (smoke) 10 else 0.5
days <- seq(as.Date("2025-01-01"), by = "day", length.out = if (smoke) 5L else 365L)
grid <- grid_inputs(res, file.path(work, "params.tif"))
rows <- terra::nrow(terra::rast(grid))
job_counts <- if (smoke) c(1L, 2L) else c(1L, 2L, 4L, 8L)
rounds <- if (smoke) 1L else 2L

# A job: its tile, with the times of its R process's start (from /proc: the kernel's start time of
# the process, in clock ticks after boot) and of its work, terra loaded before the work begins.
timed_tile <- function(block, grid, days, dir) {
    loadNamespace("terra")
    began <- as.numeric(Sys.time())
    stat <- strsplit(sub("^.*\\) ", "", readLines("/proc/self/stat")), " ")[[1L]]
    uptime <- as.numeric(strsplit(readLines("/proc/uptime"), " ")[[1L]][1L])
    tick <- as.numeric(system("getconf CLK_TCK", intern = TRUE))
    r_start <- began - (uptime - as.numeric(stat[20L]) / tick)
    tile <- grid_tile(block, grid, days, dir)
    list(tile = tile, r_start = r_start, began = began, ended = as.numeric(Sys.time()))
}

results <- list()
reference <- NULL
for (round in seq_len(rounds)) for (k in job_counts) {
    dir <- file.path(work, sprintf("tiles-%d-%d", round, k))
    submitted <- as.numeric(Sys.time())
    jobs <- runShares(row_blocks(rows, k), timed_tile, grid = grid, days = days, dir = dir)
    collected <- as.numeric(Sys.time())
    t <- function(what) vapply(jobs, `[[`, 0, what)
    merged <- merge_tiles(vapply(jobs, `[[`, "", "tile"), file.path(dir, "merged.vrt"))
    # One row in five of the merged tiles against the one job's tile (all rows in the smoke run).
    probe <- if (smoke) seq_len(rows) else seq(1L, rows, by = 5L)
    v <- do.call(rbind, lapply(probe, function(r) terra::values(merged, row = r, nrows = 1L)))
    if (is.null(reference)) reference <- v
    if (!identical(unname(v), unname(reference)))
        stop(sprintf("%d jobs: the merged tiles differ from the one job's tile", k))
    results[[length(results) + 1L]] <- data.frame(
        jobs = k, round = round, cells = terra::ncell(merged), days = length(days),
        wall_s = collected - submitted, queue_s = min(t("r_start")) - submitted,
        startup_s = mean(t("began") - t("r_start")), compute_s = max(t("ended") - t("began")),
        span_s = max(t("ended")) - min(t("began")), collect_s = collected - max(t("ended")))
    with(results[[length(results)]],
         cat(sprintf("%d job(s), round %d: wall %.1f s; queue %.1f s, start-up %.1f s, computing %.1f s (span %.1f s), collection %.1f s\n",
                     k, round, wall_s, queue_s, startup_s, compute_s, span_s, collect_s)))
    unlink(dir, recursive = TRUE)
}
plan(sequential)
results <- do.call(rbind, results)
if (smoke) {
    cat("slurm bench smoke: the grid as 1 and 2 jobs, tiles merged, agree\n")
} else {
    write.csv(results, out_csv, row.names = FALSE)
    cat("wrote", out_csv, "\n")
}
