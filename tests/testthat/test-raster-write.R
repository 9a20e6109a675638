# The GeoTIFF writer's defaults: doubles and floats compressed losslessly (ZSTD, or DEFLATE where
# GDAL lacks it, with the floating-point predictor), read back bit for bit; the user's GDAL
# options win one by one, a codec of their own drops ours; other datatypes keep terra's default.

# The compression and predictor GDAL reports for a file ("" where it reports none).
tiff_structure <- function(f) {
    d <- terra::describe(f)
    pick <- function(key) {
        hit <- grep(sprintf("^ *%s=", key), d, value = TRUE)
        if (length(hit)) sub(".*=", "", hit[1L]) else ""
    }
    c(compression = pick("COMPRESSION"), predictor = pick("PREDICTOR"))
}

test_that("GeoTIFFs of doubles and floats are compressed losslessly by default; the user's options win", {
    tier("integration", needs = "terra")
    x <- terra::rast(nrows = 30, ncols = 40, xmin = -20, xmax = 20, ymin = 0, ymax = 30)
    x <- c(2.2 + terra::init(x, "y") / 100 + terra::init(x, "x") / 1e3, terra::init(x, 1.4), terra::init(x, 20110))
    names(x) <- c("maxLN", "minLN", "daymaxLN")
    x[5L] <- NA
    days <- as.Date("2025-01-01") + seq(0L, 360L, by = 30L)
    mem <- seasonalLeafNRaster(x, days)
    dir <- withr::local_tempdir()
    float <- terra::values(terra::writeRaster(mem, file.path(dir, "float.tif"), datatype = "FLT4S"))
    cases <- list(
        list(label = "doubles", args = list(), want = c("ZSTD", "3"), values = terra::values(mem)),
        list(label = "floats", args = list(datatype = "FLT4S"), want = c("ZSTD", "3"), values = float),
        list(label = "doubles on two cores", args = list(cores = 2L), want = c("ZSTD", "3"), values = terra::values(mem)),
        list(label = "GDAL without ZSTD", args = list(), zstd = FALSE, want = c("DEFLATE", "3"),
             values = terra::values(mem)),
        list(label = "the user's codec", args = list(gdal = "COMPRESS=LZW"), want = c("LZW", "")),
        list(label = "the user's predictor", args = list(gdal = "PREDICTOR=2"), want = c("ZSTD", "2")),
        list(label = "no compression", args = list(wopt = list(gdal = "COMPRESS=NONE")), want = c("", "")),
        list(label = "integers keep terra's default", args = list(datatype = "INT2S"), want = c("LZW", "")))
    zstd <- seasonalLeafN:::has_zstd
    withr::defer(utils::assignInNamespace("has_zstd", zstd, "seasonalLeafN"))
    for (case in cases) {
        utils::assignInNamespace("has_zstd", if (isFALSE(case$zstd)) function() FALSE else zstd, "seasonalLeafN")
        f <- file.path(dir, "leafN.tif")
        got <- do.call(seasonalLeafNRaster, c(list(x, days, filename = f, overwrite = TRUE), case$args))
        expect_identical(unname(tiff_structure(f)), case$want, label = case$label)
        if (!is.null(case$values)) {
            v <- terra::values(got)
            expect_identical(is.na(v), is.na(case$values), label = case$label)
            expect_true(identical(unname(v[!is.na(v)]), unname(case$values[!is.na(case$values)]), num.eq = FALSE),
                        label = case$label)
        }
    }
})
