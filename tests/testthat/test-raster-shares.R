# rasterShares(), shareTile(), mergeShares(): a raster's row blocks as shares written for jobs,
# each share's tile computed by the raster route's own block function, the tiles merged: the same
# values bit for bit as the one-process raster, and faults that leave no tile or stop the merge by
# name. Here every job runs in this process, or in a fresh R process for what it loads; the run on
# a real Slurm is tests/slurm/checks.R (make test-slurm).

# Parameters over a small longitude and latitude grid: levels and anchors varying by cell, cells
# on both hemispheres, two NA cells.
share_grid <- function() {
    x <- terra::rast(nrows = 12, ncols = 10, xmin = -20, xmax = 30, ymin = -30, ymax = 30, nlyrs = 3,
                     crs = "EPSG:4326")
    cells <- seq_len(terra::ncell(x))
    v <- cbind(2.4 + (cells %% 7) / 10, 1.5 + (cells %% 5) / 20, 20108 + cells %% 30)
    v[c(3L, 57L), ] <- NA
    terra::values(x) <- v
    names(x) <- c("maxLN", "minLN", "daymaxLN")
    x
}

# Observations of each cell on 14 dates, noise and NA values, for the fits.
share_obs <- function() {
    x <- terra::rast(nrows = 9, ncols = 8, xmin = 0, xmax = 40, ymin = -20, ymax = 25, nlyrs = 14,
                     crs = "EPSG:4326")
    dates <- seq(as.Date("2024-01-05"), by = "26 days", length.out = 14L)
    lat <- terra::values(terra::init(x[[1L]], "y"))[, 1L]
    set.seed(7)
    v <- vapply(as.integer(dates), function(d) seasonalLeafN(d, 2.4, 1.6, 19750 + round(lat), lat), double(length(lat)))
    v <- v + stats::rnorm(length(v), sd = 0.05)
    v[sample(length(v), 20L)] <- NA
    terra::values(x) <- v
    terra::time(x) <- dates
    x
}

# The same values, NA in the same places, the same bits elsewhere; and the same grid.
expect_same_raster <- function(got, want) {
    g <- unname(terra::values(got))
    w <- unname(terra::values(want))
    expect_identical(is.na(g), is.na(w))
    expect_true(identical(g[!is.na(g)], w[!is.na(w)], num.eq = FALSE))
    expect_true(terra::compareGeom(got, want, stopOnError = FALSE))
    expect_identical(names(got), names(want))
    expect_identical(terra::time(got), terra::time(want))
}

days <- seq(as.Date("2025-01-01"), by = "9 days", length.out = 40L)

test_that("shares computed as jobs and merged are the one-process raster bit for bit, in memory and to a file", {
    tier("integration", needs = "terra")
    x <- share_grid()
    obs <- share_obs()
    weights <- rep(c(1, 2), 7)
    cases <- list(
        "daily values, anchors a layer" = list(what = "leafN", args = list(day = days),
                                               whole = function() seasonalLeafNRaster(x, days)),
        "daily values, a month and day, a latitude" = list(
            what = "leafN", args = list(day = days, daymaxLN = "02-11", lat = 40),
            whole = function() seasonalLeafNRaster(x[[1:2]], days, daymaxLN = "02-11", lat = 40)),
        "fits, the window of the whole raster" = list(what = "fit", args = list(weights = weights),
                                                      whole = function() fitSeasonalLeafN(obs, weights = weights)))
    for (name in names(cases)) {
        k <- cases[[name]]
        src <- if (k$what == "fit") obs else if (is.null(k$args$lat)) x else x[[1:2]]
        want <- k$whole()
        for (n in c(1L, 5L)) for (cores in c(1L, 3L)) {
            dir <- withr::local_tempdir()
            shares <- do.call(rasterShares, c(list(src), k$args, list(what = k$what, n = n, dir = dir, cores = cores)))
            expect_length(shares, n)
            tiles <- vapply(shares, shareTile, "")
            expect_identical(tiles, vapply(shares, `[[`, "", "tile"), label = name)
            expect_same_raster(mergeShares(shares), want)
            written <- mergeShares(rev(shares), file.path(dir, "merged.tif"))
            expect_same_raster(terra::rast(file.path(dir, "merged.tif")), want)
            expect_true(terra::compareGeom(written, want, stopOnError = FALSE))
        }
    }
    # The file behaves as the raster writer's: no overwrite unless asked.
    expect_error(mergeShares(shares, file.path(dir, "merged.tif")), "exists", class = "seasonalLeafN_error")
    expect_silent(mergeShares(shares, file.path(dir, "merged.tif"), overwrite = TRUE))
})

test_that("a job loads no terra", {
    tier("integration", needs = c("terra", "callr"))
    dir <- withr::local_tempdir()
    shares <- rasterShares(share_grid(), days, n = 2L, dir = dir)
    loaded <- callr::r(function(share, lib) {
        .libPaths(lib)
        seasonalLeafN::shareTile(share)
        c(terra = "terra" %in% loadedNamespaces(), pkg = "seasonalLeafN" %in% loadedNamespaces())
    }, list(shares[[2L]], .libPaths()))
    expect_identical(loaded, c(terra = FALSE, pkg = TRUE))
    expect_true(file.exists(shares[[2L]]$tile))
})

test_that("a failing or killed job leaves no tile, and the next attempt writes it whole", {
    tier("integration", needs = c("terra", "callr"))
    dir <- withr::local_tempdir()
    share <- rasterShares(share_grid(), days, n = 1L, dir = dir)[[1L]]
    tile <- share$tile
    rows <- share$last - share$first + 1
    band <- function(i) seasonalLeafN:::raster_leafN(matrix(1, rows * 10, 0), NULL, 1:2, 365L, list(maxLN = 2, minLN = 1, daymaxLN = 5L, lat = 10), call = NULL)[, seq_along(i), drop = FALSE]
    write <- function(parts) seasonalLeafN:::write_tile(tile, rows, 10L, 4L, parts, 1L, NULL)
    # An error in the middle of the values: no tile, no partial file.
    failing <- function(i) if (i == 3L) stop("out of memory") else band(i)
    expect_error(write(failing), "out of memory")
    expect_setequal(list.files(dir, "^\\.?leafN", all.files = TRUE), character())
    # A job killed in the middle of its write: no tile; its partial files removed by the next.
    flag <- file.path(dir, "writing")
    killed <- callr::r_bg(function(tile, rows, flag, lib) {
        .libPaths(lib)
        seasonalLeafN:::write_tile(tile, rows, 10L, 4L, function(i) {
            if (i == 3L) {
                file.create(flag)
                Sys.sleep(60)
            }
            matrix(1, rows * 10, 1)
        }, 1L, NULL)
    }, list(tile, rows, flag, .libPaths()))
    for (i in 1:400) if (file.exists(flag)) break else Sys.sleep(0.05)
    killed$kill()
    expect_false(file.exists(tile))
    expect_true(length(list.files(dir, "\\.partial-", all.files = TRUE)) > 0L)
    expect_error(mergeShares(list(share)), "is missing", class = "seasonalLeafN_file")
    shareTile(share)
    expect_identical(list.files(dir, "^\\.?leafN", all.files = TRUE), basename(c(tile, paste0(tile, ".hdr"))))
    expect_same_raster(mergeShares(list(share)), seasonalLeafNRaster(share_grid(), days))
})

test_that("two copies of one job each write their own file: the tile one whole copy", {
    tier("integration", needs = "terra")
    dir <- withr::local_tempdir()
    share <- rasterShares(share_grid(), days, n = 3L, dir = dir)[[2L]]
    rows <- share$last - share$first + 1
    input <- seasonalLeafN:::share_input(share, NULL)
    values <- function(i) seasonalLeafN:::raster_leafN(input$v, input$lat, as.integer(days[i]), 365L, call = NULL)
    # The first copy, half written, waits while the second writes the whole tile and renames it.
    second <- NULL
    first <- function(i) {
        if (i[1L] == 21L)
            second <<- shareTile(share)
        values(i)
    }
    seasonalLeafN:::write_tile(share$tile, rows, 10L, 40L, first, 20L, NULL)
    expect_identical(second, share$tile)
    want <- as.vector(values(seq_along(days)))
    expect_true(identical(readBin(share$tile, double(), length(want) + 1L), want, num.eq = FALSE))
    expect_length(list.files(dir, "\\.partial-", all.files = TRUE), 0L)
})

test_that("a missing or short input or tile is an error naming it, never a merge with holes", {
    tier("integration", needs = "terra")
    dir <- withr::local_tempdir()
    shares <- rasterShares(share_grid(), days, n = 3L, dir = dir, cores = 2L)
    for (s in shares[-2L]) shareTile(s)
    input <- shares[[2L]]$files[1L]
    cells <- readBin(input, double(), 1e6)
    writeBin(cells[-1L], input)
    expect_errors(list(list(quote(shareTile(shares[[2L]])), sprintf("'%s' hold %d values, not %d", input,
                                                                     length(cells) - 1L, length(cells)), "file")))
    unlink(input)
    expect_errors(list(list(quote(shareTile(shares[[2L]])), sprintf("'%s' are missing", input), "file")))
    tile <- shares[[2L]]$tile
    expect_errors(list(list(quote(mergeShares(shares)), sprintf("1 of 3 tiles cannot be merged: '%s' (share 2) is missing", tile),
                            "file")))
    writeBin(double(10), tile)  # a tile cut short
    file.copy(paste0(shares[[1L]]$tile, ".hdr"), paste0(tile, ".hdr"))
    expect_errors(list(list(quote(mergeShares(shares)), sprintf("'%s' (share 2) holds 80 bytes, not 12800", tile), "file"),
                       list(quote(mergeShares(shares[-3L])), "each of the 3 shares once (missing 3)"),
                       list(quote(mergeShares(shares[c(1L, 1L, 2L, 3L)])), "(twice 1)")))
    expect_length(list.files(dir, "\\.vrt$"), 0L)
})

test_that("cells or a tile that a full disk cuts short are an error naming them, and leave no file", {
    tier("integration", needs = "terra")
    skip_on_os("windows")
    skip_if_not(file.exists("/dev/full"))
    dir <- withr::local_tempdir()
    # Every file written under a temporary name goes where each write fails for want of space.
    named <- seasonalLeafN:::partial_name
    withr::defer(utils::assignInNamespace("partial_name", named, "seasonalLeafN"))
    # 'header': only a tile's header (its temporary name is the data's with ".hdr") goes there.
    full_disk <- function(expr, header = FALSE) {
        utils::assignInNamespace("partial_name", function(target) {
            p <- file.path(dirname(target), paste0(".full-", basename(target)))
            file.symlink("/dev/full", if (header) paste0(p, ".hdr") else p)
            p
        }, "seasonalLeafN")
        on.exit(utils::assignInNamespace("partial_name", named, "seasonalLeafN"))
        expr
    }
    cells <- file.path(normalizePath(dir), "cells-1-12.bin")
    full_disk(expect_errors(list(list(quote(rasterShares(share_grid(), days, n = 1L, dir = dir)),
                                      sprintf("rows 1 to 12 of the raster not written to '%s': the disk is full",
                                              normalizePath(dir)), "file"))))
    expect_false(file.exists(cells))
    share <- rasterShares(share_grid(), days, n = 1L, dir = dir)[[1L]]
    full_disk(expect_errors(list(list(quote(shareTile(share)),
                                      sprintf("tile '%s' could not be written whole", share$tile), "file"))))
    expect_false(file.exists(share$tile))
    full_disk(expect_errors(list(list(quote(shareTile(share)),
                                      sprintf("the header of tile '%s' could not be written whole", share$tile),
                                      "file"))), header = TRUE)
    expect_false(file.exists(share$tile) || file.exists(paste0(share$tile, ".hdr")))
    shareTile(share)
    full_disk(expect_errors(list(list(quote(mergeShares(share)),
                                      sprintf("the merged raster '%s' could not be written whole",
                                              file.path(dirname(share$tile), "leafN-merged.vrt")), "file"))))
    expect_length(list.files(dir, "\\.vrt$"), 0L)
})

test_that("bad arguments are refused by name, before anything is written", {
    tier("integration", needs = "terra")
    x <- share_grid()
    dir <- withr::local_tempdir()
    shares <- rasterShares(x, days, n = 2L, dir = file.path(dir, "made"))
    expect_true(dir.exists(file.path(dir, "made")))
    out <- file.path(dir, "none")
    cases <- list(
        list(quote(rasterShares(x, days, n = 0, dir = out)), "'n' must be a whole number of shares from 1 to the rows"),
        list(quote(rasterShares(x, days, n = 13, dir = out)), "from 1 to the rows of the raster (12)"),
        list(quote(rasterShares(x, days, n = 1.5, dir = out)), "'n' must be a whole number"),
        list(quote(rasterShares(x, days)), "'dir' must be the name of a directory"),
        list(quote(rasterShares(x, days, dir = c(out, out))), "'dir' must be the name of a directory"),
        list(quote(rasterShares(x, days, what = "fits2", dir = out)), "'what' must be one of \"leafN\", \"fit\""),
        list(quote(rasterShares(x, days, filename = "a.tif", dir = out)), "unused argument 'filename'"),
        list(quote(rasterShares(x, days, 365, dir = out)), "the arguments after 'x' must be named"),
        list(quote(rasterShares(x, day = NA, dir = out)), "'day' must hold at least one day"),
        list(quote(rasterShares(x, what = "fit", dir = out)), "'day' must have Dates as terra::time()"),
        list(quote(rasterShares(x, days, dir = out, cores = 0)), "'cores'"),
        list(quote(rasterShares(1:3, days, dir = out)), "'x' must be a SpatRaster"),
        list(quote(shareTile(list(tile = "a"))), "'share' must be one share of rasterShares()"),
        list(quote(mergeShares(list(1))), "'shares' must be the list of shares rasterShares() gave"),
        list(quote(mergeShares(shares, NA)), "'filename' must be one file name"),
        list(quote(mergeShares(shares, overwrite = TRUE)), "the writer's options in '...' need a 'filename'"))
    expect_errors(cases)
    expect_false(file.exists(out))
})

test_that("a directory that cannot be written is refused as 'dir', before anything is written", {
    tier("integration", needs = "terra")
    skip_on_os("windows")
    dir <- withr::local_tempdir()
    Sys.chmod(dir, "0555")
    withr::defer(Sys.chmod(dir, "0755"))
    skip_if(file.access(dir, 2L) == 0L, "this user writes to any directory")
    expect_errors(list(list(quote(rasterShares(share_grid(), days, dir = dir)),
                            sprintf("'dir': the directory '%s' cannot be written", normalizePath(dir)))))
})

test_that("a share of a million cells, its days computed some at a time, is the one-process raster bit for bit", {
    tier("large", needs = "terra")
    x <- terra::rast(nrows = 1100, ncols = 1024, xmin = -180, xmax = 180, ymin = -90, ymax = 90, nlyrs = 3,
                     crs = "EPSG:4326")
    cells <- seq_len(terra::ncell(x))
    terra::values(x) <- cbind(2.4 + (cells %% 97) / 100, 1.5 + (cells %% 89) / 200, 20108 + cells %% 31)
    names(x) <- c("maxLN", "minLN", "daymaxLN")
    week <- seq(as.Date("2025-03-01"), by = "11 days", length.out = 33L)  # pieces of 29 and 4 days
    dir <- withr::local_tempdir()
    share <- rasterShares(x, week, n = 1L, dir = dir, cores = 2L)[[1L]]
    shareTile(share)
    expect_same_raster(mergeShares(list(share)), seasonalLeafNRaster(x, week))
})
