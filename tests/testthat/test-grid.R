# Parameters held as raster layers: a layer of leaf N per day through terra, cell for cell the
# vector call.

test_that("a grid's layer of leaf N through terra is the vector call on the same cells", {
    tier("integration", needs = "terra")
    grid <- terra::rast(nrows = 36, ncols = 72, xmin = -180, xmax = 180, ymin = -90, ymax = 90)
    lat <- terra::init(grid, "y")
    maxLN <- 2.2 + 0.6 * cos(lat * pi / 180) + terra::init(grid, "x") / 1000
    minLN <- maxLN - 0.3 - 0.4 * abs(lat) / 90
    anchor <- round(terra::init(grid, "x") / 18) + 20108
    params <- c(maxLN, minLN, anchor, lat)
    names(params) <- c("maxLN", "minLN", "daymaxLN", "lat")
    terra::values(params)[c(1L, 500L), 1L] <- NA  # cells without values, as over the sea
    p <- terra::values(params)
    for (day in c(20103L, 20284L)) {  # a January and a July day
        layer <- terra::lapp(params, function(maxLN, minLN, daymaxLN, lat)
            seasonalLeafN(day, maxLN, minLN, daymaxLN, lat))
        expect_identical(unname(terra::values(layer)[, 1L]),
                         seasonalLeafN(rep(day, nrow(p)), p[, 1L], p[, 2L], p[, 3L], p[, 4L]))
    }
    expect_true(all(is.na(terra::values(layer)[c(1L, 500L), 1L])))
    # The hemispheres' opposite seasons: the July layer is high in the north, low in the south.
    north <- p[, "lat"] > 45
    south <- p[, "lat"] < -45
    july <- terra::values(layer)[, 1L]
    expect_gt(mean(july[north], na.rm = TRUE), mean(july[south], na.rm = TRUE))

    year <- 20089:20453
    yearly <- terra::app(params, function(q) seasonalLeafN(year, q[1L], q[2L], q[3L], q[4L]))
    expect_equal(terra::nlyr(yearly), length(year))
    cell <- 777L
    expect_identical(unname(terra::values(yearly)[cell, ]),
                     seasonalLeafN(year, p[cell, 1L], p[cell, 2L], p[cell, 3L], p[cell, 4L]))
})
