# Benchmark of the cluster route on a one-node Slurm (tools/with-slurm.sh), on sizes where splitting
# pays: the year over the 0.25-degree grid (1,036,800 cells x 365 days) and pixel fits of the
# 0.25-degree grid x 36 dates, as row blocks through runShares(), future.batchtools and the
# shipped template: the package's jobs that load no terra (rasterShares(), shareTile(),
# mergeShares(): their cells handed over as plain doubles, raw tiles back) at 1, 2, 4 and 8 jobs, and jobs that read and write GeoTIFF tiles
# through terra at 8 (and at 1 for the year), each through runShares() as one job array; and the
# year's plain jobs at 8 once more as a future each (runShares(array = FALSE)). The wall time is the user's: from the shares
# prepared to the merged raster. Each job stamps when its R process started and when its work
# began and ended, so that the time the scheduler and R's start take is reported apart from the
# computing: preparing (the plain shares' inputs written), queue (then to the first job's R
# process), start-up (R process to work, the mean over jobs: R, batchtools, the packages, terra
# where loaded), computing (the longest job's work), the span from the first work begun to the
# last ended (the computing plus the stagger of the jobs' starts), collection (last work ended to
# every value back), merge (the tiles checked, the VRT). The merged tiles must equal the first run's, and no plain
# job may have loaded terra. tools/bench.sh runs it on a Slurm that schedules each job at its
# submission (batch_sched_delay=0).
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
# the process, in clock ticks after boot) and of its work, and whether terra was loaded when the
# work ended. A job of the terra route loads terra before its work begins; a plain job must not.
timed <- function(tile, terra) {
    force(tile)
    force(terra)
    function(share, ...) {
        if (terra) loadNamespace("terra")
        began <- as.numeric(Sys.time())
        stat <- strsplit(sub("^.*\\) ", "", readLines("/proc/self/stat")), " ")[[1L]]
        uptime <- as.numeric(strsplit(readLines("/proc/uptime"), " ")[[1L]][1L])
        tick <- as.numeric(system("getconf CLK_TCK", intern = TRUE))
        r_start <- began - (uptime - as.numeric(stat[20L]) / tick)
        out <- tile(share, ...)
        list(tile = out, r_start = r_start, began = began, ended = as.numeric(Sys.time()),
             terra = "terra" %in% loadedNamespaces())
    }
}
# The submitting session's cores, which read the plain jobs' blocks at once.
cores <- length(parallel::mcaffinity())
# Each workload two ways: jobs that read and write through terra (GeoTIFF tiles, merged by a VRT),
# and the package's jobs that load no terra (rasterShares(): the submitting session writes each
# block's cells as plain doubles, the fits' window of candidate anchors beside them; shareTile()
# writes raw tiles; mergeShares() checks them and makes a VRT). prepare(k, dir) gives the shares
# and the job's further arguments; merge(jobs, todo, dir) the merged raster.
workloads <- list(
    year = list(layers = length(days),
                terra = list(job = timed(grid_tile, TRUE),
                             prepare = function(k, dir) list(row_blocks(rows, k), grid = grid, days = days, dir = dir)),
                plain = list(job = timed(shareTile, FALSE),
                             prepare = function(k, dir) list(rasterShares(terra::rast(grid), days, n = k, dir = dir,
                                                                          cores = cores)))),
    fits = list(layers = length(seasonalLeafN:::pixel_map_layers),
                terra = list(job = timed(pixel_tile, TRUE),
                             prepare = function(k, dir) list(row_blocks(rows, k), obs = obs, dir = dir)),
                plain = list(job = timed(shareTile, FALSE),
                             prepare = function(k, dir) list(rasterShares(terra::rast(obs), what = "fit", n = k,
                                                                          dir = dir, cores = cores)))))
# The package's jobs once more, a future each rather than one job array (runShares(array = FALSE)),
# the submission before the array.
workloads$year$futures <- workloads$year$plain
merge_jobs <- function(route, jobs, todo, dir)
    if (route != "terra") mergeShares(todo[[1L]]) else merge_tiles(vapply(jobs, `[[`, "", "tile"), file.path(dir, "merged.vrt"))
# The plain jobs at every count; the terra route beside them at the most jobs, and at 1 job for
# the year (the fits' one job through terra would add a minute to the run).
cases <- do.call(rbind, lapply(job_counts, function(k)
    expand.grid(route = c("plain", if (k %in% range(job_counts)) "terra"), work = names(workloads), jobs = k,
                stringsAsFactors = FALSE)))
cases <- cases[!(cases$route == "terra" & cases$work == "fits" & cases$jobs == 1L & !smoke), ]
cases <- rbind(cases, data.frame(route = "futures", work = "year", jobs = max(job_counts)))

results <- list()
reference <- list()
for (i in seq_len(nrow(cases))) {
    what <- cases$work[i]
    route <- cases$route[i]
    k <- cases$jobs[i]
    w <- workloads[[what]][[route]]
    dir <- file.path(work, sprintf("tiles-%s-%s-%d", what, route, k))
    # The user's wall: from the shares prepared to the merged raster.
    submitted <- as.numeric(Sys.time())
    todo <- w$prepare(k, dir)
    prepared <- as.numeric(Sys.time())
    jobs <- do.call(runShares, c(list(todo[[1L]], w$job), todo[-1L], list(array = route != "futures")))
    collected <- as.numeric(Sys.time())
    merged <- merge_jobs(route, jobs, todo, dir)
    done <- as.numeric(Sys.time())
    t <- function(key) vapply(jobs, `[[`, 0, key)
    if (route != "terra" && any(vapply(jobs, `[[`, NA, "terra")))
        stop(sprintf("%s as %d plain jobs: a job loaded terra", what, k))
    # One row in 20 of the merged tiles against the first run's (all rows in the smoke run).
    probe <- if (smoke) seq_len(rows) else seq(1L, rows, by = 20L)
    v <- unname(do.call(rbind, lapply(probe, function(r) terra::values(merged, row = r, nrows = 1L))))
    if (is.null(reference[[what]])) reference[[what]] <- v
    # NA cells as NA in either route (a GeoTIFF gives them back as NaN, a raw tile as NA); the layer
    # names aside (a VRT of terra names its layers after itself).
    ref <- reference[[what]]
    if (!identical(dim(v), dim(ref)) || !identical(is.na(v), is.na(ref)) || !identical(v[!is.na(v)], ref[!is.na(ref)]))
        stop(sprintf("%s as %d %s jobs: the merged tiles differ from the one job's tile", what, k, route))
    results[[length(results) + 1L]] <- data.frame(
        work = what, route = route, jobs = k, cells = terra::ncell(merged), layers = workloads[[what]]$layers,
        wall_s = done - submitted, prepare_s = prepared - submitted, queue_s = min(t("r_start")) - prepared,
        startup_s = mean(t("began") - t("r_start")), compute_s = max(t("ended") - t("began")),
        span_s = max(t("ended")) - min(t("began")), collect_s = collected - max(t("ended")),
        merge_s = done - collected)
    with(results[[length(results)]],
         cat(sprintf("%s, %d %s job(s): wall %.1f s; preparing %.1f s, queue %.1f s, start-up %.1f s, computing %.1f s (span %.1f s), collection %.1f s, merge %.1f s\n",
                     what, k, route, wall_s, prepare_s, queue_s, startup_s, compute_s, span_s, collect_s, merge_s)))
    unlink(dir, recursive = TRUE)
}
plan(sequential)
results <- do.call(rbind, results)
if (smoke) {
    cat("slurm bench smoke: the grid and its pixel fits as 1 and 2 jobs, plain and through terra, tiles merged, agree\n")
} else {
    write.csv(results, out_csv, row.names = FALSE)
    cat("wrote", out_csv, "\n")
}
