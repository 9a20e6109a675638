# The cluster route, run on a real Slurm (tools/with-slurm.sh starts a one-node one): the shipped
# template through future.batchtools::batchtools_slurm, the package loaded by the jobs from the
# library the template names, a grid computed as row blocks, tiles merged and compared bit for bit
# with the one-machine result, pixel fits split the same way, and a job cancelled mid-run that
# runShares() submits again. Stops at the first check that fails.
# Usage: Rscript tests/slurm/checks.R LIBRARY    (SLURM_CONF set; LIBRARY holds seasonalLeafN)
args <- commandArgs(trailingOnly = TRUE)
stopifnot(length(args) == 1L, nzchar(Sys.getenv("SLURM_CONF")))
rlib <- normalizePath(args[[1L]])
suppressPackageStartupMessages({
    library(seasonalLeafN)
    library(future)
})
source(file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE))),
                 "grid-jobs.R"))
# The jobs must load the package from the library the template names, not from this environment.
Sys.unsetenv(c("R_LIBS", "R_LIBS_USER"))

# On a cluster: a directory every node sees. Its name has a space, which every path the template
# writes must keep.
work <- file.path(tempdir(), "shared dir")
dir.create(work)
# The raster writer draws its temporary file's name from R's random numbers, which future flags.
options(future.cache.path = file.path(work, "registry"), future.wait.interval = 0.2,
        future.rng.onMisuse = "ignore")
template <- system.file("templates", "slurm.tmpl", package = "seasonalLeafN")
stopifnot(nzchar(template))
resources <- list(walltime = 300, memory = 500, cpus = 1L, rlibs = rlib)
plan(future.batchtools::batchtools_slurm, template = template, resources = resources)
started <- proc.time()[["elapsed"]]
check <- function(what, ok) {
    cat(sprintf("%6.1f s  %s: %s\n", proc.time()[["elapsed"]] - started, if (isTRUE(ok)) "ok" else "FAILED", what))
    if (!isTRUE(ok)) quit(save = "no", status = 1L)
}

## 0. A job runs under Slurm, with the template's library first.
where <- value(future(c(job = Sys.getenv("SLURM_JOB_ID"), lib = .libPaths()[1L],
                        pkg = dirname(find.package("seasonalLeafN")))))
check(sprintf("a job ran as Slurm job %s with R_LIBS from the template", where[["job"]]),
      nzchar(where[["job"]]) && where[["lib"]] == rlib && where[["pkg"]] == rlib)
# The failures made on purpose below are printed by try() inside batchtools; not in this log.
quiet <- file(nullfile(), "w")
options(try.outFile = quiet)
plan(future.batchtools::batchtools_slurm, template = template, resources = list(walltme = 60))
bad <- tryCatch(capture.output(future(1)), error = identity)
plan(future.batchtools::batchtools_slurm, template = template, resources = resources)
check("a misspelt resource stops the submission with its name",
      inherits(bad, "FutureError") && grepl("unknown resource 'walltme'", conditionMessage(bad)))

## (a) The grid in row blocks, one job each writing its tile; the tiles merged.
grid <- grid_inputs(res = 5, file = file.path(work, "params.tif"))
days <- seq(as.Date("2025-01-01"), by = "day", length.out = 30L)
blocks <- row_blocks(terra::nrow(terra::rast(grid)), 4L)
whole <- grid_year(grid, days)
# A future per share here; every other runShares() call of the checks submits one job array.
tiles <- runShares(blocks, grid_tile, grid = grid, days = days, dir = file.path(work, "tiles-a"), array = FALSE)
merged <- merge_tiles(unlist(tiles), file.path(work, "grid-a.vrt"))
check(sprintf("the grid as %d row-block futures, tiles merged: bit for bit the one-machine grid", length(blocks)),
      same_values(merged, whole) && all(attr(tiles, "attempts") == 1L))

## (b) Pixel fits split the same way, each job writing its tile of fits; merged and compared.
obs <- pixel_inputs(res = 5, file = file.path(work, "obs.tif"))
fit_tiles <- runShares(blocks, pixel_tile, obs = obs, dir = file.path(work, "fits-b"))
fits <- merge_tiles(unlist(fit_tiles), file.path(work, "fits-b.vrt"))
check(sprintf("pixel fits as %d row-block jobs, tiles merged: bit for bit the one-machine fit", length(blocks)),
      same_values(fits, pixel_fits(obs)))

## (b2) Jobs that load no terra: the package's shares (each block's cells as plain doubles, raw
## tiles back), merged: the same values as the one-machine grid and fits, and no job loaded terra.
plain_job <- function(share) list(tile = seasonalLeafN::shareTile(share), terra = "terra" %in% loadedNamespaces(),
                                  array = Sys.getenv("SLURM_ARRAY_JOB_ID"))
grid_shares <- rasterShares(terra::rast(grid), days, n = length(blocks), dir = file.path(work, "plain-a"), cores = 2L)
fit_shares <- rasterShares(terra::rast(obs), what = "fit", n = length(blocks), dir = file.path(work, "plain-b"),
                           cores = 2L)
plain_grid <- runShares(grid_shares, plain_job)
plain_fits <- runShares(fit_shares, plain_job)
check(sprintf("the grid and its pixel fits as %d jobs that load no terra, raw tiles merged: the one-machine values",
              length(blocks)),
      !any(vapply(c(plain_grid, plain_fits), `[[`, NA, "terra")) &&
      same_values(mergeShares(grid_shares), whole) && same_values(mergeShares(fit_shares), pixel_fits(obs)))
arrays <- vapply(plain_grid, `[[`, "", "array")
check(sprintf("the %d shares ran as the tasks of one job array", length(blocks)),
      nzchar(arrays[1L]) && all(arrays == arrays[1L]) && all(attr(plain_grid, "attempts") == 1L))
failing <- tryCatch(runShares(list(1, 2, 3), function(x) if (x == 2) stop("no value for two") else x), error = identity)
check("a share whose own code fails: an error naming it once every share is collected",
      inherits(failing, "seasonalLeafN_job") &&
      grepl("1 of 3 shares gave no value (share 2): share 2 failed: no value for two", conditionMessage(failing), fixed = TRUE))

## (b3) One share's job run twice at once (a job the backend lost and submitted again while it
## still writes): the second copy opens its tile while the first has written one band of two.
## The first's tile holds every value when it is done, and the second completes too.
dup <- file.path(work, "plain-dup")
two <- days[1:2]
share <- rasterShares(terra::rast(grid), two, n = 1L, dir = dup)[[1L]]
input <- seasonalLeafN:::share_input(share, NULL)
rows <- share$last - share$first + 1
band_values <- function(i) seasonalLeafN:::raster_leafN(input$v, input$lat, as.integer(two[i]), 365L, call = NULL)
flag <- function(name) file.path(dup, name)
wait_for <- function(name) {
    for (i in 1:600) if (file.exists(flag(name))) return(TRUE) else Sys.sleep(0.05)
    FALSE
}
write_two <- function(tile, parts) seasonalLeafN:::write_tile(tile, rows, share$grid$ncol, 2L, parts, 1L, NULL)
second <- NULL
first_parts <- function(i) {
    if (i[1L] == 2L) {  # the second copy starts, opens its file and waits
        second <<- parallel::mcparallel(write_two(flag("tile.envi"), function(i) {
            file.create(flag("open"))
            wait_for("go")
            band_values(i)
        }))
        wait_for("open")
    }
    band_values(i)
}
want <- as.vector(band_values(1:2))
whole_tile <- function() identical(readBin(flag("tile.envi"), double(), length(want) + 1L), want)
invisible(write_two(flag("tile.envi"), first_parts))  # a band a piece
first_done <- whole_tile()
invisible(file.create(flag("go")))
second_done <- parallel::mccollect(second)[[1L]]
check("a job run twice at once: each copy writes its own file, the tile whole when the first is done",
      first_done && identical(second_done, flag("tile.envi")) && whole_tile() &&
      !length(list.files(dup, "\\.partial-", all.files = TRUE)))

## (c) A job cancelled mid-run: seen as failed, submitted again; the merge still identical.
# The second block's first attempt waits on a file that never comes, until scancel ends it.
hold <- file.path(work, "hold")
dir.create(hold)
killer <- file.path(work, "killer.pid")
held <- file.path(hold, "2")
system(sprintf("bash -c %s >/dev/null 2>&1 &",
               shQuote(sprintf("echo $$ >%s; for i in $(seq 600); do [ -s %s ] && exec scancel \"$(cat %s)\"; sleep 0.1; done",
                               shQuote(killer), shQuote(held), shQuote(held)))))
retried <- withCallingHandlers(
    runShares(blocks, grid_tile, grid = grid, days = days, dir = file.path(work, "tiles-c"), hold = hold, retries = 1L),
    message = function(m) { cat("         ", conditionMessage(m)); invokeRestart("muffleMessage") })
merged_c <- merge_tiles(unlist(retried), file.path(work, "grid-c.vrt"))
check("the cancelled job was submitted again once, the others ran once",
      identical(attr(retried, "attempts"), c(1L, 2L, rep(1L, length(blocks) - 2L))))
check("after the resubmission: one tile a block, the merge bit for bit the one-machine grid",
      identical(basename(unlist(retried)), list.files(file.path(work, "tiles-c"), "^rows-.*\\.tif$")) &&
      same_values(merged_c, whole))
pid <- as.integer(readLines(killer))
if (isTRUE(tools::pskill(pid, 0L))) tools::pskill(pid)  # the canceller, had it not ended
# A cancelled share of the package's own: submitted again, the merge of its shares whole.
cancel_second <- function(hold) {
    held <- file.path(hold, "2")
    system(sprintf("bash -c %s >/dev/null 2>&1 &",
                   shQuote(sprintf("echo $$ >%s; for i in $(seq 600); do [ -s %s ] && exec scancel \"$(cat %s)\"; sleep 0.1; done",
                                   shQuote(killer), shQuote(held), shQuote(held)))))
}
hold <- file.path(work, "hold-plain")
dir.create(hold)
cancel_second(hold)
held_share <- function(share, hold) {
    hold_second(share$index, hold)
    seasonalLeafN::shareTile(share)
}
retried <- withCallingHandlers(runShares(grid_shares, held_share, hold = hold, retries = 1L),
                               message = function(m) { cat("         ", conditionMessage(m)); invokeRestart("muffleMessage") })
check("a cancelled share of rasterShares() submitted again once; the merge bit for bit the one-machine grid",
      identical(attr(retried, "attempts"), c(1L, 2L, rep(1L, length(blocks) - 2L))) &&
      same_values(mergeShares(grid_shares), whole))
pid <- as.integer(readLines(killer))
if (isTRUE(tools::pskill(pid, 0L))) tools::pskill(pid)

## (d) Pixel fits where the first share is ocean (every value NA): NA fits with their counts, the
## merge bit for bit the one-machine fit.
ocean <- terra::rast(obs)
v <- terra::values(ocean)
v[seq_len(blocks[[1L]][["last"]] * terra::ncol(ocean)), ] <- NA
terra::values(ocean) <- v
ocean_file <- terra::writeRaster(ocean, file.path(work, "ocean.tif"), datatype = "FLT8S", overwrite = TRUE)
ocean_tiles <- runShares(blocks, pixel_tile, obs = terra::sources(ocean_file), dir = file.path(work, "fits-d"))
first <- terra::values(terra::rast(ocean_tiles[[1L]]))
check("an all-NA share through runShares(): NA fits and nobs 0, the merge bit for bit the one-machine fit",
      all(is.na(first[, colnames(first) != "nobs"])) && all(first[, "nobs"] == 0) &&
      same_values(merge_tiles(unlist(ocean_tiles), file.path(work, "fits-d.vrt")), pixel_fits(terra::sources(ocean_file))))

## (e) Hostile resources: refused by name before a script is written; nothing submitted, nothing run.
injected <- file.path(work, "INJECTED")
queued <- function() length(system2("squeue", c("-h", "-o", "%i"), stdout = TRUE))
before <- queued()
for (hostile in list(list(module = sprintf("R; touch '%s'", injected)), list(cpus = "1 --wrap='touch x'"),
                     list(walltime = 0), list(partition = "debug\n#SBATCH --exclusive"))) {
    plan(future.batchtools::batchtools_slurm, template = template, resources = utils::modifyList(resources, hostile))
    bad <- tryCatch(capture.output(future(1)), error = identity)
    check(sprintf("resource '%s' = %s refused by name, nothing submitted, nothing run", names(hostile), deparse(hostile[[1L]])),
          inherits(bad, "error") && grepl(sprintf("resource '%s' must be", names(hostile)), conditionMessage(bad)) &&
          !file.exists(injected) && queued() == before)
}
plan(future.batchtools::batchtools_slurm, template = template, resources = resources)
plan(sequential)
cat(sprintf("slurm checks passed in %.1f s\n", proc.time()[["elapsed"]] - started))
