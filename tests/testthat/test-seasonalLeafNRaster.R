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
    # The days are far from the anchors: their warning is not what these cases are about.
    quietly(expect_errors(list(
        list(quote(seasonalLeafNRaster(x[["maxLN"]], 1L)), "'x' lacks the layers 'minLN', 'daymaxLN'"),
        list(quote(seasonalLeafNRaster(terra::values(x), 1L)), "'x' must be a SpatRaster"),
        list(quote(seasonalLeafNRaster(x, integer(0))), "'day' must hold at least one day"),
        list(quote(seasonalLeafNRaster(x, 1L, filename = f, compress = TRUE)), "unused argument 'compress'"),
        list(quote(seasonalLeafNRaster(bad_lat, 1L, filename = f)), "layer 'lat' of 'x' must hold latitudes", "data"),
        list(quote(seasonalLeafNRaster(bad_anchor, 1L, filename = f)),
             "layer 'daymaxLN' of 'x' must hold whole day numbers", "data"),
        list(quote(seasonalLeafNRaster(x, 1L, filename = file.path(dir, "out"))), "'filename': cannot guess file type"))))
    expect_only_files(dir, character(0))
    # A file there already: refused without overwrite, and kept as it was when a write fails.
    writeLines("old", f)
    err <- tryCatch(quietly(seasonalLeafNRaster(x, 1L, filename = f)), error = identity)
    expect_s3_class(err, "seasonalLeafN_argument")
    expect_match(conditionMessage(err), "exists; use overwrite = TRUE")
    expect_error(quietly(seasonalLeafNRaster(bad_lat, 1L, filename = f, overwrite = TRUE)), class = "seasonalLeafN_data")
    expect_identical(readLines(f), "old")
    expect_only_files(dir, "out.tif")
})

# terra's elevation of Luxembourg, a real file with NA cells outside the country, as the grid:
# levels that follow the elevation and a day of the year for each cell.
elevation_grid <- function() {
    elev <- terra::rast(system.file("ex/elev.tif", package = "terra"))
    doy <- terra::init(elev, function(n) (seq_len(n) * 7L) %% 365L + 1L)
    x <- c(2 + elev / 1000, 1.4 + elev / 2000, terra::mask(doy, elev))
    names(x) <- c("maxLN", "minLN", "daymaxDOY")
    x
}

test_that("an anchor for each year, as a month and day or a layer of days of the year, is the per-year loop", {
    tier("integration", needs = "terra")
    x <- elevation_grid()
    days <- seq(as.Date("2027-12-01"), as.Date("2029-03-31"), by = "day")  # 2028 a leap year
    years <- format(days, "%Y")
    by_year <- function(f) do.call(c, lapply(unique(years), function(y) f(y, days[years == y])))
    # By hand: each year's days with that year's anchor as a Date, or as a layer of day numbers.
    loop_md <- by_year(function(y, d) seasonalLeafNRaster(x[[1:2]], d, daymaxLN = anchorEachYear(d[1L], "02-29")))
    md <- format(as.Date("2027-01-01") + terra::values(x[["daymaxDOY"]])[, 1L] - 1, "%m-%d")
    loop_doy <- by_year(function(y, d) {
        anchor <- terra::setValues(x[["daymaxDOY"]], as.integer(as.Date(ifelse(is.na(md), NA, paste0(y, "-", md)))))
        names(anchor) <- "daymaxLN"
        seasonalLeafNRaster(c(x[[1:2]], anchor), d)
    })
    got_md <- seasonalLeafNRaster(x[[1:2]], days, daymaxLN = "02-29")
    got_doy <- seasonalLeafNRaster(x, days, cores = 2L)
    expect_true(identical(terra::values(got_md), terra::values(loop_md), num.eq = FALSE))
    expect_true(identical(terra::values(got_doy), terra::values(loop_doy), num.eq = FALSE))
    expect_identical(terra::time(got_doy), days)
    # The anchor moves with the calendar: each year's lowest northern value on its own 29 February
    # (28 February in 2029), not a fixed number of days on.
    cell <- which(!is.na(terra::values(x[["maxLN"]])))[1L]
    series <- unlist(terra::extract(got_md, cell)[1L, ])
    for (y in c("2028", "2029"))
        expect_identical(days[years == y][which.min(series[years == y])],
                         as.Date(if (y == "2028") "2028-02-29" else "2029-02-28"))
})

test_that("numbers, one-layer rasters and 'lat' stand for layers, as the matrix form takes them", {
    tier("integration", needs = "terra")
    x <- elevation_grid()
    days <- as.Date("2025-01-01") + c(0L, 45L, 200L)
    p <- terra::values(x)
    centre <- terra::yFromCell(x, seq_len(terra::ncell(x)))
    matrix_form <- function(maxLN, minLN, lat)
        t(seasonalLeafNMatrix(days, maxLN, minLN, as.Date("2025-01-20"), lat))
    lat_layer <- terra::init(x[[1L]], function(n) seq(-60, 60, length.out = n))
    cases <- list(
        "every parameter a number, 'x' a template" = list(
            seasonalLeafNRaster(terra::rast(x), days, maxLN = 2.4, minLN = 1.6, daymaxLN = as.Date("2025-01-20")),
            matrix_form(2.4, 1.6, centre)),
        "a level a number beside a layer, 'lat' a number" = list(
            seasonalLeafNRaster(x[["maxLN"]], days, minLN = 1.6, daymaxLN = as.Date("2025-01-20"), lat = -30),
            matrix_form(p[, "maxLN"], 1.6, -30)),
        "'lat' and a level as one-layer rasters" = list(
            seasonalLeafNRaster(x[["minLN"]], days, maxLN = x[["maxLN"]], daymaxLN = as.Date("2025-01-20"),
                                lat = lat_layer),
            matrix_form(p[, "maxLN"], p[, "minLN"], terra::values(lat_layer)[, 1L])))
    for (what in names(cases))
        expect_true(identical(unname(terra::values(cases[[what]][[1L]])), unname(cases[[what]][[2L]]),
                              num.eq = FALSE), label = what)
    g <- terra::rast(x)
    expect_errors(list(
        list(quote(seasonalLeafNRaster(x, days, daymaxLN = "02-30")), "'daymaxLN' is given twice: as a layer of 'x' and as an argument"),
        list(quote(seasonalLeafNRaster(g, days, 2.4, 1.6, daymaxLN = "02-30")), "'daymaxLN' as text must be one month and day as \"MM-DD\""),
        list(quote(seasonalLeafNRaster(g, days, maxLN = NA, minLN = 1.6, daymaxLN = "01-20")), 
             "'maxLN' must be a finite number, or a one-layer SpatRaster"),
        list(quote(seasonalLeafNRaster(g, days, maxLN = 2.4, minLN = 1.6, daymaxLN = "01-20", lat = 91)), 
             "'lat' must be one latitude between -90 and 90, a one-layer SpatRaster, or NULL"),
        list(quote(seasonalLeafNRaster(g, days, maxLN = x, minLN = 1.6, daymaxLN = "01-20")), 
             "'maxLN' must be a finite number, or a one-layer SpatRaster"),
        list(quote(seasonalLeafNRaster(g, days, maxLN = 2.4, minLN = 1.6, daymaxLN = 20L)), 
             "'daymaxLN' must be Dates, like 'day'"),
        list(quote(seasonalLeafNRaster(x * c(1, 1, 400), days)),
             "layer 'daymaxDOY' of 'x' must hold whole days of the year, 1 to 365", "data")))
})

test_that("anchors far from every day warn, from a layer or a number; near ones do not", {
    tier("integration", needs = "terra")
    x <- test_grid()
    doy <- x
    doy[["daymaxLN"]] <- doy[["daymaxLN"]] - 20090  # days of the year, as a modeller may keep them
    days <- as.integer(as.Date("2025-01-01")) + 0:2
    for (call in list(quote(seasonalLeafNRaster(doy, days)),
                      quote(seasonalLeafNRaster(x[[1:2]], days, daymaxLN = 20L)))) {
        w <- expect_warning(eval(call), class = "seasonalLeafN_anchor")
        expect_match(conditionMessage(w), "it looks like a day of year", fixed = TRUE)
        expect_match(conditionMessage(w), "\"MM-DD\" (or a 'daymaxDOY' layer)", fixed = TRUE)
    }
    expect_no_warning(seasonalLeafNRaster(x, days))
    expect_no_warning(seasonalLeafNRaster(x[[1:2]], days, daymaxLN = "01-20"))
})

test_that("netCDF keeps what GeoTIFF keeps: names, every double, no CRS; what a format cannot keep is refused first", {
    tier("integration", needs = c("terra", "ncdf4"))
    dir <- withr::local_tempdir()
    # Every double the writer is given, the extremes among them, comes back; NA as NaN.
    # One row a block.
    old <- terra::terraOptions(print = FALSE)
    withr::defer(terra::terraOptions(memmax = old$memmax, progress = old$progress))
    terra::terraOptions(memmax = 1e-9, progress = 0)
    x <- terra::rast(nrows = 3, ncols = 2, nlyrs = 2, xmin = 0, xmax = 2, ymin = 0, ymax = 3, crs = "")
    v <- cbind(c(Inf, -Inf, NA, -.Machine$double.xmax, .Machine$double.xmax, 0), c(NaN, 3, 5e-324, -0.5, 1, 2))
    terra::values(x) <- v
    identity_block <- function(v, lat) v
    for (f in file.path(dir, c("x.nc", "x.tif"))) {
        expect_identical(seasonalLeafN:::raster_plan(x, 8 * 8)$n, 3L)
        seasonalLeafN:::raster_run(x, identity_block, 2L, names = c("a", "b"), filename = f, call = quote(f()))
        back <- terra::rast(f)
        expect_identical(names(back), c("a", "b"), label = f)
        if (grepl("nc$", f))
            expect_identical(terra::crs(back), "")
        got <- unname(terra::values(back))
        expect_identical(is.na(got), is.na(v), label = f)
        expect_identical(got[!is.na(v)], v[!is.na(v)], label = f)
    }
    # A pixel fit to netCDF reads back under the layer names the raster functions take.
    r <- terra::rast(nrows = 3, ncols = 4, nlyrs = 12, xmin = 0, xmax = 4, ymin = 40, ymax = 43, crs = "EPSG:4326")
    terra::time(r) <- as.Date("2024-01-15") + 30L * (0:11)
    terra::values(r) <- outer(seq(2, 3, length.out = 12), sin(2 * pi * (1:12) / 12)) + 5
    fit <- fitSeasonalLeafN(r, filename = file.path(dir, "fit.nc"))
    back <- terra::rast(file.path(dir, "fit.nc"))
    expect_identical(names(back), names(fit))
    expect_identical(terra::values(back), terra::values(fit))
    expect_identical(terra::values(seasonalLeafNRaster(back, 19800L)), terra::values(seasonalLeafNRaster(fit, 19800L)))
    # Refused before anything is written.
    g <- test_grid()
    expect_errors(list(
        list(quote(seasonalLeafNRaster(g, 1L, filename = file.path(dir, "b.nc"), datatype = "INT1U")),
             "'datatype' INT1U cannot be written to netCDF"),
        list(quote(seasonalLeafNRaster(g, as.Date("0001-01-01") - 36500 + 0:1, filename = file.path(dir, "b.tif"))),
             "days before the year 0 (-99-01-26) cannot be kept")))
    expect_setequal(list.files(dir, all.files = TRUE, no.. = TRUE), c("x.nc", "x.tif", "fit.nc"))
})

test_that("with stars' handler of GDAL's messages in place, a raster without a CRS still goes to netCDF", {
    tier("integration", needs = c("terra", "ncdf4", "stars"))
    # Reading with stars puts sf's handler in place, through which GDAL's notes on opening a
    # netCDF file whose axes are not longitude and latitude reach R as warnings.
    invisible(stars::read_stars(system.file("nc/bcsd_obs_1999.nc", package = "stars"), quiet = TRUE))
    x <- terra::rast(nrows = 3, ncols = 2, nlyrs = 3, xmin = 0, xmax = 2, ymin = 0, ymax = 3, crs = "",
                     names = c("maxLN", "minLN", "daymaxLN"))
    terra::values(x) <- cbind(2.4, 1.6, 20100)
    days <- 20100L + 0:2
    f <- file.path(withr::local_tempdir(), "x.nc")
    out <- seasonalLeafNRaster(x, days, lat = 10, filename = f)
    expect_identical(unname(terra::values(terra::rast(f))),
                     matrix(rep(seasonalLeafN(days, 2.4, 1.6, 20100L, 10), each = 6L), 6L))
})
