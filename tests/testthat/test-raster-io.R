# The raster functions on a raster of a few cells, in the unit tier so that make check runs them:
# each in memory and written to a file through its temporary name. Blocks, workers, projections,
# netCDF and bad input are the integration tier's (test-seasonalLeafNRaster.R, test-fit-pixels.R).
# (Not run under valgrind, where loading terra alone takes a minute and a half: the .C calls here
# are those of the matrix paths that the other unit tests make.)

# Three rows of cells, centred at latitudes 40, 0 and -40, four columns; dated layers.
small_raster <- function(nlyrs) {
    terra::rast(nrows = 3L, ncols = 4L, nlyrs = nlyrs, xmin = -180, xmax = 180, ymin = -60, ymax = 60)
}
# The files in 'dir', hidden ones included.
files_in <- function(dir) sort(list.files(dir, all.files = TRUE, no.. = TRUE))

test_that("seasonalLeafNRaster(): each cell's curve bit for bit, the equator southern, in memory and in a file", {
    tier("unit", needs = "terra")
    x <- small_raster(3L)
    terra::values(x) <- cbind(maxLN = seq(2.1, 3.2, length.out = 12L), minLN = 1.3,
                              daymaxLN = 20100 + 7 * (0:11))
    names(x) <- c("maxLN", "minLN", "daymaxLN")
    x[5L] <- NA  # a cell without parameters
    days <- as.Date("2025-01-01") + c(0L, 91L, 250L)
    p <- terra::values(x)
    lat <- terra::yFromCell(x, seq_len(12L))
    want <- vapply(as.integer(days), function(d) reference(d, p[, 1L], p[, 2L], p[, 3L], lat), double(12L))
    r <- seasonalLeafNRaster(x, days)
    expect_true(identical(unname(terra::values(r)), want, num.eq = FALSE))
    expect_identical(terra::time(r), days)
    expect_identical(names(r), format(days))
    dir <- withr::local_tempdir()
    f <- file.path(dir, "leafN.tif")
    w <- seasonalLeafNRaster(x, days, filename = f)
    back <- unname(terra::values(terra::rast(f)))
    expect_identical(is.na(back), is.na(want))
    expect_true(identical(back[!is.na(back)], want[!is.na(want)], num.eq = FALSE))
    expect_identical(terra::time(terra::rast(f)), days)
    expect_identical(terra::sources(w), normalizePath(f))
    expect_identical(files_in(dir), c("leafN.tif", "leafN.tif.aux.json"))
    # Formats of several files, written and then overwritten: each of the dataset's files in place,
    # GDAL's own sidecar too, and nothing hidden left beside them.
    for (f in c("leafN.grd", "leafN.envi")) {
        dir <- withr::local_tempdir()
        path <- file.path(dir, f)
        seasonalLeafNRaster(x, days[1L], filename = path)
        seasonalLeafNRaster(x, days, filename = path, overwrite = TRUE)
        expect_identical(grep("^[.]", files_in(dir), value = TRUE), character(0), label = f)
        back <- unname(terra::values(terra::rast(path)))
        expect_true(identical(back[!is.na(back)], want[!is.na(want)], num.eq = FALSE), label = f)
        expect_identical(terra::time(terra::rast(path)), days, label = f)
    }
})

test_that("fitSeasonalLeafN() of a SpatRaster: each cell's own fit, in memory and in a file", {
    tier("unit", needs = "terra")
    days <- as.Date("2024-03-01") + seq(0L, 660L, by = 60L)
    x <- small_raster(length(days))
    lat <- terra::yFromCell(x, seq_len(12L))
    set.seed(3L)
    v <- t(vapply(seq_len(12L), function(i) seasonalLeafN(days, 2 + i / 10, 1.2, as.Date("2024-04-20") + 9L * i,
                                                            lat[i]) + stats::rnorm(length(days), sd = 0.05),
                  double(length(days))))
    v[2L, ] <- NA           # nothing to fit
    v[7L, c(1L, 4L)] <- NA  # two observations fewer
    terra::values(x) <- v
    terra::time(x) <- days
    got <- fitSeasonalLeafN(x)
    fits <- terra::values(got)
    parm <- c("maxLN", "minLN", "daymaxLN", "nobs")
    expect_true(all(is.na(fits[2L, setdiff(colnames(fits), "nobs")])))
    # The cells' candidate anchors: one cycle of days, from the anchor less its day in the cycle.
    start <- unique(stats::na.omit(fits[, "daymaxLN"] - fits[, "anchor.doy"] + 1))
    expect_length(start, 1L)
    window <- structure(start + 0:364, class = "Date")
    for (i in setdiff(seq_len(12L), 2L)) {
        ok <- !is.na(v[i, ])
        alone <- fitSeasonalLeafN(days[ok], v[i, ok], lat = lat[i], anchors = window)
        expect_identical(unname(fits[i, parm]), unname(c(coef(alone), nobs(alone))), label = sprintf("cell %d", i))
    }
    dir <- withr::local_tempdir()
    f <- file.path(dir, "fit.tif")
    fitSeasonalLeafN(x, filename = f)
    expect_identical(terra::values(terra::rast(f)), fits)
    expect_identical(names(terra::rast(f)), names(got))
    expect_identical(files_in(dir)[1L], "fit.tif")
    expect_false(any(grepl("partial", files_in(dir))))
})

test_that("a commit lock left by a writer gone from this host is taken over; another host's is named", {
    tier("unit", needs = "terra")
    x <- small_raster(3L)
    terra::values(x) <- cbind(2.5, 1.3, 20100)
    names(x) <- c("maxLN", "minLN", "daymaxLN")
    dir <- withr::local_tempdir()
    f <- file.path(dir, "leafN.tif")
    lock <- file.path(dir, ".leafN.tif.lock")
    host <- seasonalLeafN:::writer_host()
    gone <- as.integer(system2("sh", c("-c", shQuote("echo $$")), stdout = TRUE))  # a process that has ended
    user <- seasonalLeafN:::writer_host(Sys.info()[["effective_user"]])
    # Of this user, and of an older version's writer (no user named): taken over.
    for (holder in sprintf(c("%s-%d-%s", "%s-%d"), host, gone, user)) {
        file.symlink(holder, lock)
        seasonalLeafNRaster(x, as.Date("2025-01-01"), filename = f, overwrite = TRUE)
        expect_identical(files_in(dir), c("leafN.tif", "leafN.tif.aux.json"), label = holder)
    }
    # Not judged from here, so named once the wait is over and left in place: a lock of another
    # user's writer on this host (it may only look gone: hidden, or refusing the signal of the
    # test), and one of another host's writer.
    for (holder in c(sprintf("%s-%d-%sx", host, gone, user), sprintf("%s0-%d", host, Sys.getpid()))) {
        file.symlink(holder, lock)
        expect_error(seasonalLeafN:::commit_lock(f, "leafN.tif", NULL, wait = 0), "locked by writer .*leafN[.]tif[.]lock",
                     class = "seasonalLeafN_file", label = holder)
        expect_identical(Sys.readlink(lock), holder)
        unlink(lock)
    }
})

test_that("a directory of the file's name is an error, with overwrite too, and stays where it is", {
    tier("unit", needs = "terra")
    x <- small_raster(3L)
    terra::values(x) <- cbind(2.5, 1.3, 20100)
    names(x) <- c("maxLN", "minLN", "daymaxLN")
    dir <- withr::local_tempdir()
    f <- file.path(dir, "leafN.tif")
    dir.create(f)
    writeLines("kept", file.path(f, "notes.txt"))
    expect_error(seasonalLeafNRaster(x, as.Date("2025-01-01"), filename = f, overwrite = TRUE),
                 "'filename': '.*leafN[.]tif' is a directory", class = "seasonalLeafN_file")
    expect_identical(files_in(dir), "leafN.tif")
    expect_identical(readLines(file.path(f, "notes.txt")), "kept")
})
