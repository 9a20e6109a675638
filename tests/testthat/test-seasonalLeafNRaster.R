# seasonalLeafNRaster(): the layers are the matrix form's columns cell for cell, in memory and
# written in several blocks to GeoTIFF and netCDF files read back bit for bit; time and names;
# latitudes of projected rasters; errors that name the layer and leave no file behind.

# A small global grid whose levels vary with latitude and longitude, anchors over 21 days, and
# two cells without values.
test_grid <- function() {
    grid <- terra::rast(nrows = 12, ncols = 24, xmin = -180, xmax = 180, ymin = -90, ymax = 90)
    lat <- terra::init(grid, "y")
    lon <- terra::init(grid, "x")
    x <- c(2.2 + 0.6 * cos(lat * pi / 180) + 0.1 * sin(lon * pi / 60),
           1.5 - 0.2 * abs(lat) / 90 + 0.05 * cos(lon * pi / 45),
           round(lon / 18) + 20108)
    names(x) <- c("maxLN", "minLN", "daymaxLN")
    x[c(1L, 150L)] <- NA
    x
}
# The expected layers: the matrix form over the cells with latitudes 'lat', cells by days.
expected <- function(x, day, lat) {
    p <- terra::values(x)
    t(seasonalLeafNMatrix(as.integer(day), p[, "maxLN"], p[, "minLN"], as.integer(p[, "daymaxLN"]), lat,
                          anchorBy = "site"))
}
# Values read from a file: NA where expected NA (files hold NaN), the same bits elsewhere.
expect_same_values <- function(got, want) {
    got <- unname(got)
    want <- unname(want)
    expect_identical(is.na(got), is.na(want))
    expect_true(identical(got[!is.na(got)], want[!is.na(want)], num.eq = FALSE))
}
# No file of the run is left but those named.
expect_only_files <- function(dir, files) expect_setequal(list.files(dir, all.files = TRUE, no.. = TRUE), files)

test_that("the layers are the matrix form's, in memory and through files written in several blocks", {
    tier("integration", needs = c("terra", "ncdf4"))
    old <- terra::terraOptions(print = FALSE)
    withr::defer(terra::terraOptions(memmax = old$memmax, progress = old$progress))
    x <- test_grid()
    days <- as.Date("2025-01-01") + c(0L, 90L, 180L, 270L)
    lat <- terra::yFromCell(x, seq_len(terra::ncell(x)))
    want <- expected(x, days, lat)
    r <- seasonalLeafNRaster(x, days)
    expect_true(identical(unname(terra::values(r)), unname(want), num.eq = FALSE))
    expect_identical(terra::time(r), days)
    expect_identical(names(r), format(days))
    # Blocks of a few rows: more than one is written.
    terra::terraOptions(memmax = 2e-6, progress = 0)
    expect_gt(seasonalLeafN:::raster_plan(x, 8 * (3 * length(days) + 12))$n, 1L)
    dir <- withr::local_tempdir()
    for (f in c("leafN.tif", "leafN.nc")) {
        w <- seasonalLeafNRaster(x, days, filename = file.path(dir, f))
        back <- terra::rast(file.path(dir, f))
        expect_same_values(terra::values(back), want)
        expect_identical(terra::time(back), days)
        expect_identical(names(w), format(days))
    }
    expect_only_files(dir, c("leafN.tif", "leafN.tif.aux.json", "leafN.nc"))
    nc <- ncdf4::nc_open(file.path(dir, "leafN.nc"))
    withr::defer(ncdf4::nc_close(nc))
    expect_identical(ncdf4::ncatt_get(nc, "time", "units")$value, "days since 1970-01-01")
    expect_identical(as.vector(ncdf4::ncvar_get(nc, "time")), as.double(days))
    # Day numbers, a cycle length per cell, and a latitude layer; and two workers.
    y <- c(x, terra::init(x[[1L]], "x") / 4, terra::init(x[[1L]], 365))
    names(y)[4:5] <- c("lat", "dayinyear")
    terra::terraOptions(memmax = old$memmax)
    p <- terra::values(y)
    got <- seasonalLeafNRaster(y, as.integer(days), cores = 2L)
    expect_true(identical(unname(terra::values(got)),
                          unname(t(seasonalLeafNMatrix(as.integer(days), p[, 1L], p[, 2L], as.integer(p[, 3L]),
                                                       p[, 4L], as.integer(p[, 5L]), anchorBy = "site"))),
                          num.eq = FALSE))
})

test_that("a projected raster takes the latitudes of its cells' centres; without a CRS it needs a lat layer", {
    tier("integration", needs = "terra")
    x <- terra::project(test_grid(), "+proj=laea +lat_0=0 +lon_0=0", method = "near", res = 1.5e6)
    days <- as.Date("2025-03-01") + c(0L, 120L)
    centres <- terra::xyFromCell(x, seq_len(terra::ncell(x)))
    lat <- suppressWarnings(terra::project(centres, from = terra::crs(x), to = "+proj=longlat +datum=WGS84"))[, 2L]
    lat[!is.finite(lat)] <- NA
    expect_true(any(lat > 0, na.rm = TRUE) && any(lat < 0, na.rm = TRUE))
    r <- seasonalLeafNRaster(x, days)
    expect_true(identical(unname(terra::values(r)), unname(expected(x, days, lat)), num.eq = FALSE))
    terra::crs(x) <- ""
    err <- tryCatch(seasonalLeafNRaster(x, days), error = identity)
    expect_s3_class(err, "seasonalLeafN_argument")
    expect_match(conditionMessage(err), "no coordinate reference system and no 'lat' layer")
})

test_that("bad input is refused naming the layer or argument, and leaves no file", {
    tier("integration", needs = "terra")
    old <- terra::terraOptions(print = FALSE)
    withr::defer(terra::terraOptions(memmax = old$memmax, progress = old$progress))
    x <- test_grid()
    # A latitude layer whose last row is beyond the pole: the error comes in the last block.
    lat <- terra::init(x[[1L]], "y")
    lat[terra::cellFromRowCol(x, 12L, 1:24)] <- 95
    bad_lat <- c(x, lat)
    names(bad_lat)[4L] <- "lat"
    bad_anchor <- c(x[[1:2]], x[[3L]] + 0.5)
    dir <- withr::local_tempdir()
    f <- file.path(dir, "out.tif")
    terra::terraOptions(memmax = 2e-6, progress = 0)
    cases <- list(
        list(quote(seasonalLeafNRaster(x[["maxLN"]], 1L)), "seasonalLeafN_argument",
             "'x' lacks the layers 'minLN', 'daymaxLN'"),
        list(quote(seasonalLeafNRaster(terra::values(x), 1L)), "seasonalLeafN_argument", "'x' must be a SpatRaster"),
        list(quote(seasonalLeafNRaster(x, integer(0))), "seasonalLeafN_argument", "'day' must hold at least one day"),
        list(quote(seasonalLeafNRaster(x, 1L, filename = f, compress = TRUE)), "seasonalLeafN_argument",
             "unused argument 'compress'"),
        list(quote(seasonalLeafNRaster(bad_lat, 1L, filename = f)), "seasonalLeafN_data",
             "layer 'lat' of 'x' must hold latitudes"),
        list(quote(seasonalLeafNRaster(bad_anchor, 1L, filename = f)), "seasonalLeafN_data",
             "layer 'daymaxLN' of 'x' must hold whole day numbers"),
        list(quote(seasonalLeafNRaster(x, 1L, filename = file.path(dir, "out"))), "seasonalLeafN_argument",
             "'filename': cannot guess file type"))
    for (case in cases) {
        err <- tryCatch(eval(case[[1L]]), error = identity)
        expect_s3_class(err, case[[2L]])
        expect_match(conditionMessage(err), case[[3L]], fixed = TRUE)
        expect_identical(conditionCall(err)[[1L]], as.name("seasonalLeafNRaster"))
    }
    expect_only_files(dir, character(0))
    # A file there already: refused without overwrite, and kept as it was when a write fails.
    writeLines("old", f)
    err <- tryCatch(seasonalLeafNRaster(x, 1L, filename = f), error = identity)
    expect_s3_class(err, "seasonalLeafN_argument")
    expect_match(conditionMessage(err), "exists; use overwrite = TRUE")
    expect_error(seasonalLeafNRaster(bad_lat, 1L, filename = f, overwrite = TRUE), class = "seasonalLeafN_data")
    expect_identical(readLines(f), "old")
    expect_only_files(dir, "out.tif")
})
