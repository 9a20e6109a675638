# Site tables as sf points: the latitudes come from the geometry, transformed from a projected CRS,
# in every function that takes 'lat'; the same values as with the latitudes given as numbers.

test_that("an sf table in a projected CRS gives its transformed latitudes everywhere 'lat' is taken", {
    tier("integration", needs = "sf")
    set.seed(1)
    # UTM zone 32 north: sites from the tropics to northern Europe.
    pts <- sf::st_as_sf(data.frame(site = c("a", "b", "c"), x = c(5e5, 4e5, 6e5), y = c(5.7e6, 1e6, 3e6)),
                        coords = c("x", "y"), crs = 32632)
    lat <- unname(sf::st_coordinates(sf::st_transform(pts, 4326))[, "Y"])
    expect_true(all(abs(lat - c(51.45, 9.04, 27.1)) < 0.1))
    days <- as.Date("2025-01-01") + 0:9
    anchor <- as.Date("2025-01-20")
    expect_identical(seasonalLeafNMatrix(days, 2.4, 1.6, anchor, pts),
                     seasonalLeafNMatrix(days, 2.4, 1.6, anchor, lat))
    expect_identical(seasonalLeafNMatrix(days, 2.4, 1.6, anchor, sf::st_geometry(pts)),
                     seasonalLeafNMatrix(days, 2.4, 1.6, anchor, lat))
    expect_identical(seasonalLeafN(days, 2.4, 1.6, anchor, pts[2L, ]), seasonalLeafN(days, 2.4, 1.6, anchor, lat[2L]))
    # Observations as sf points: the formula takes each row's latitude from its point.
    obs <- pts[rep(1:3, each = 12L), ]
    obs$day <- rep(as.Date("2025-01-01") + seq(0, 700, length.out = 12L), 3L)
    obs$leafN <- seasonalLeafN(obs$day, 2.4, 1.6, as.Date("2025-02-01"), rep(lat, each = 12L)) +
        stats::rnorm(36L, sd = 0.05)
    plain <- sf::st_drop_geometry(obs)
    plain$lat <- rep(lat, each = 12L)
    want <- coef(fitSeasonalLeafN(leafN ~ day | site, data = plain, lat = lat))
    expect_identical(coef(fitSeasonalLeafN(leafN ~ day | site, data = obs)), want)
    expect_identical(coef(fitSeasonalLeafN(obs$day, obs$leafN, lat = obs, site = obs$site)), want)
    one <- obs[obs$site == "a", ]
    expect_identical(coef(fitSeasonalLeafN(leafN ~ day, data = one)),
                     coef(fitSeasonalLeafN(one$day, one$leafN, lat = lat[1L])))
    # What is no table of points.
    line <- sf::st_sf(geometry = sf::st_sfc(sf::st_linestring(rbind(c(0, 0), c(1, 1))), crs = 4326))
    nocrs <- sf::st_set_crs(pts, NA)
    expect_errors(list(
        list(quote(seasonalLeafN(days, 2.4, 1.6, anchor, line)), "'lat' as an sf table must hold points"),
        list(quote(seasonalLeafNMatrix(days, 2.4, 1.6, anchor, nocrs)),
             "'lat' as an sf table needs a coordinate reference system"),
        list(quote(fitSeasonalLeafN(leafN ~ day | site, data = sf::st_set_crs(obs, NA))),
             "'data' as an sf table needs a coordinate reference system")))
})
