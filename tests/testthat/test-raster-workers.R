# Forked workers for 'cores': each reads and computes its own blocks, this process writes them in
# order, so that the result is one core's bit for bit, in memory and in files, for the days and
# for pixel fits; an error in a worker is the one a single core raises, and leaves no file and
# no block behind.

# Workers forked whatever the size (their start pays only on larger rasters), for the calling test.
local_fork_always <- function(env = parent.frame()) {
    old <- list(pays = seasonalLeafN:::fork_pays, least = seasonalLeafN:::fork_least, gain = seasonalLeafN:::fork_gain)
    utils::assignInNamespace("fork_pays", -1, "seasonalLeafN")
    utils::assignInNamespace("fork_least", 0, "seasonalLeafN")
    utils::assignInNamespace("fork_gain", -1, "seasonalLeafN")
    withr::defer({
        utils::assignInNamespace("fork_pays", old$pays, "seasonalLeafN")
        utils::assignInNamespace("fork_least", old$least, "seasonalLeafN")
        utils::assignInNamespace("fork_gain", old$gain, "seasonalLeafN")
    }, envir = env)
}

# A grid of 18 x 36 cells, its parameters varying over the cells, and one cell without values.
worker_grid <- function() {
    g <- terra::rast(nrows = 18, ncols = 36, xmin = -180, xmax = 180, ymin = -90, ymax = 90)
    lon <- terra::init(g, "x")
    lat <- terra::init(g, "y")
    x <- c(2.3 + 0.4 * cos(lat * pi / 180) + 0.1 * sin(lon * pi / 50), 1.4 + 0.1 * sin(lat * pi / 70),
           round(lon / 12) + 20120)
    names(x) <- c("maxLN", "minLN", "daymaxLN")
    x[40L] <- NA
    x
}
blocks_left <- function() list.files(tempdir(), "^blocks-")

test_that("forked workers give one core's layers bit for bit, in memory and in files", {
    tier("integration", needs = c("terra", "ncdf4"))
    skip_on_os("windows")  # no fork: 'cores' there is GDAL's threads alone
    local_fork_always()
    old <- terra::terraOptions(print = FALSE)
    withr::defer(terra::terraOptions(memmax = old$memmax, progress = old$progress))
    terra::terraOptions(memmax = 1e-5, progress = 0)  # 10 kB: a row or two a block
    x <- worker_grid()
    days <- as.Date("2025-01-01") + seq(0L, 360L, by = 15L)
    expect_gt(seasonalLeafN:::raster_plan(x, 8 * (3 * length(days) + 12), 1e4 / 3, 12L)$n, 8L)
    one <- terra::values(seasonalLeafNRaster(x, days))
    dir <- withr::local_tempdir()
    for (case in list(list(cores = 3L, file = ""), list(cores = 3L, file = "a.tif"), list(cores = 2L, file = "b.nc"),
                      list(cores = 3L, file = "c.tif", datatype = "FLT4S"))) {
        file <- if (nzchar(case$file)) file.path(dir, case$file) else ""
        got <- seasonalLeafNRaster(x, days, filename = file, cores = case$cores,
                                   datatype = if (is.null(case$datatype)) "FLT8S" else case$datatype)
        want <- if (is.null(case$datatype)) one
                else terra::values(terra::writeRaster(seasonalLeafNRaster(x, days), file.path(dir, "ref.tif"),
                                                      datatype = "FLT4S"))
        v <- terra::values(got)
        expect_identical(is.na(v), is.na(want), label = case$file)
        expect_true(identical(unname(v[!is.na(v)]), unname(want[!is.na(want)]), num.eq = FALSE), label = case$file)
    }
    # Pixel fits: nine layers a cell, fitted by the workers.
    obs <- seasonalLeafNRaster(x, as.Date("2024-01-10") + seq(0L, 700L, by = 28L))
    obs <- obs + terra::init(obs, function(n) stats::rnorm(n, sd = 0.05))
    terra::time(obs) <- as.Date("2024-01-10") + seq(0L, 700L, by = 28L)
    expect_identical(terra::values(fitSeasonalLeafN(obs, cores = 3L)), terra::values(fitSeasonalLeafN(obs)))
    expect_identical(blocks_left(), character())
})

test_that("a run that measures its first rows and stays on one core gives one core's layers bit for bit", {
    tier("integration", needs = "terra")
    skip_on_os("windows")
    local_fork_always()
    utils::assignInNamespace("fork_gain", Inf, "seasonalLeafN")  # measured, never forked
    old <- terra::terraOptions(print = FALSE)
    withr::defer(terra::terraOptions(memmax = old$memmax, progress = old$progress))
    x <- worker_grid()
    days <- as.Date("2025-01-01") + seq(0L, 360L, by = 15L)
    dir <- withr::local_tempdir()
    # A row or two a block (the rest after the probe in blocks of their own), and the whole in one.
    for (memmax in c(1e-5, old$memmax)) {
        terra::terraOptions(memmax = memmax, progress = 0)
        for (file in c("", "a.tif")) {
            run <- function(cores, name) {
                f <- if (nzchar(file)) file.path(dir, paste0(name, memmax, file)) else ""
                terra::values(seasonalLeafNRaster(x, days, filename = f, cores = cores))
            }
            expect_true(identical(run(3L, "three"), run(1L, "one"), num.eq = FALSE),
                        label = sprintf("memmax %s, file '%s'", memmax, file))
        }
    }
})

test_that("workers are forked only for work that is long in all and costly beside its values", {
    tier("integration", needs = "terra")
    skip_on_os("windows")
    g <- terra::rast(nrows = 1024, ncols = 1024, xmin = 0, xmax = 1, ymin = 0, ymax = 1, crs = "local")
    # Each cell's value: the process that computed it, after a pause of 'pause' seconds a block.
    by <- function(pause) function(v, lat) {
        Sys.sleep(pause)
        rep(as.double(Sys.getpid()), nrow(v))
    }
    pays <- seasonalLeafN:::fork_pays
    withr::defer(utils::assignInNamespace("fork_pays", pays, "seasonalLeafN"))
    cases <- list(list(label = "cheap beside its values, however long in all", pause = 0, pays = -1, forked = FALSE),
                  list(label = "costly, a quarter of a second in all", pause = 0.008, pays = pays, forked = FALSE),
                  list(label = "costly, about a second in all", pause = 0.03, pays = pays, forked = TRUE))
    for (case in cases) {
        utils::assignInNamespace("fork_pays", case$pays, "seasonalLeafN")
        r <- seasonalLeafN:::raster_run(g, by(case$pause), 1L, cores = 4L, layers = character(0), call = quote(f()))
        pids <- unique(terra::values(r)[, 1L])
        expect_identical(!identical(pids, as.double(Sys.getpid())), case$forked, label = case$label)
    }
})

test_that("an error in a worker is the one of a single core, and leaves no file and no block", {
    tier("integration", needs = "terra")
    skip_on_os("windows")
    local_fork_always()
    old <- terra::terraOptions(print = FALSE)
    withr::defer(terra::terraOptions(memmax = old$memmax, progress = old$progress))
    terra::terraOptions(memmax = 1e-5, progress = 0)
    x <- c(worker_grid(), terra::init(worker_grid()[[1L]], "y"))
    names(x)[4L] <- "lat"
    x[["lat"]][17L, 3L] <- 95  # a row that a worker computes
    dir <- withr::local_tempdir()
    f <- file.path(dir, "leafN.tif")
    one <- tryCatch(seasonalLeafNRaster(x, 20090:20119, filename = f), error = identity)
    four <- tryCatch(seasonalLeafNRaster(x, 20090:20119, filename = f, cores = 4L), error = identity)
    expect_s3_class(four, "seasonalLeafN_data")
    expect_identical(conditionMessage(four), conditionMessage(one))
    expect_identical(conditionCall(four), quote(seasonalLeafNRaster(x, 20090:20119, filename = f, cores = 4L)))
    expect_identical(list.files(dir, all.files = TRUE, no.. = TRUE), character())
    expect_identical(blocks_left(), character())
})

test_that("a worker whose block is slow leaves the next blocks to the others, which are taken in order", {
    tier("integration")
    skip_on_os("windows")
    dir <- withr::local_tempdir()
    taken <- list()
    # Block 1 takes half a second, the others none: the second worker computes 2 to 4 meanwhile
    # (two blocks a worker are held at most) and claims 5; the first, freed, takes 6.
    block <- function(i) {
        if (i == 1L)
            Sys.sleep(0.5)
        c(i, Sys.getpid())
    }
    seasonalLeafN:::forked_blocks(1:6, 2L, block, function(i, v) taken[[i]] <<- v, dir)
    got <- do.call(rbind, taken)
    expect_identical(got[, 1L], as.double(1:6))
    by <- split(got[, 1L], got[, 2L] == got[1L, 2L])
    expect_identical(by[["TRUE"]], c(1, 6))
    expect_identical(by[["FALSE"]], c(2, 3, 4, 5))
})

test_that("a worker killed before its blocks are done stops the run with a job error, not a wait", {
    tier("integration")
    skip_on_os("windows")
    dir <- withr::local_tempdir()
    taken <- integer()
    block <- function(i) {
        if (i == 5L)
            tools::pskill(Sys.getpid(), tools::SIGKILL)
        rep(as.double(i), 3L)
    }
    err <- tryCatch(seasonalLeafN:::forked_blocks(2:7, 2L, block, function(i, v) taken <<- c(taken, i), dir,
                                                  call = quote(seasonalLeafNRaster(x, day, cores = 2L))),
                    error = identity)
    expect_s3_class(err, "seasonalLeafN_job")
    expect_match(conditionMessage(err), "the worker computing block 5 of 7 ended without it", fixed = TRUE)
    expect_identical(conditionCall(err), quote(seasonalLeafNRaster(x, day, cores = 2L)))
    expect_identical(taken, 2:4)
})

test_that("a worker that cannot write a block's values in full (a full disk) stops the run with a file error", {
    tier("integration")
    skip_on_os("windows")
    skip_if_not(file.exists("/dev/full"))
    dir <- withr::local_tempdir()
    # Block 3's values go where every write fails for want of space.
    file.symlink("/dev/full", file.path(dir, "2.part"))
    taken <- integer()
    err <- tryCatch(seasonalLeafN:::forked_blocks(2:6, 2L, function(i) rep(as.double(i), 1000L),
                                                  function(i, v) taken <<- c(taken, i), dir,
                                                  call = quote(seasonalLeafNRaster(x, day, cores = 2L))),
                    error = identity)
    expect_s3_class(err, "seasonalLeafN_file")
    expect_match(conditionMessage(err), "the values of block 3 of 6 cannot be written to", fixed = TRUE)
    expect_identical(conditionCall(err), quote(seasonalLeafNRaster(x, day, cores = 2L)))
    expect_identical(taken, 2L)
})

test_that("workers whose parent is killed outright end and remove their blocks, rather than wait", {
    tier("integration")
    skip_on_os("windows")
    dir <- withr::local_tempdir()
    blocks <- file.path(dir, "blocks")
    # The parent: another R that runs two workers over slow blocks, each worker leaving its process
    # id; it is killed once both have started.
    script <- file.path(dir, "parent.R")
    writeLines(c(sprintf("dir <- %s", deparse(dir)), sprintf("blocks <- %s", deparse(blocks)),
                 "writeLines(as.character(Sys.getpid()), file.path(dir, 'parent'))",
                 "dir.create(blocks)",
                 "seasonalLeafN:::forked_blocks(1:200, 2L, function(i) {",
                 "    writeLines('', file.path(dir, paste0('worker-', Sys.getpid())))",
                 "    Sys.sleep(0.05)",
                 "    rep(as.double(i), 3L)",
                 "}, function(i, v) Sys.sleep(0.05), blocks)"), script)
    withr::with_envvar(c(R_LIBS = paste(.libPaths(), collapse = .Platform$path.sep)),
                       system2(file.path(R.home("bin"), "Rscript"), shQuote(script), wait = FALSE,
                               stdout = FALSE, stderr = FALSE))
    workers <- function() as.integer(sub("^worker-", "", list.files(dir, "^worker-")))
    for (i in 1:400) {
        if (length(workers()) == 2L) break
        Sys.sleep(0.05)
    }
    expect_length(workers(), 2L)
    tools::pskill(as.integer(readLines(file.path(dir, "parent"))), tools::SIGKILL)
    alive <- function() vapply(workers(), seasonalLeafN:::process_alive, NA)
    for (i in 1:100) {
        if (!any(alive())) break
        Sys.sleep(0.05)
    }
    left <- workers()[alive()]
    for (p in left) tools::pskill(p, tools::SIGKILL)  # so that a failure leaves nothing running
    expect_length(left, 0L)
    expect_false(dir.exists(blocks))
})
