# Site tables as spatial data: the latitudes of an sf table's points (package sf, suggested), in
# degrees of WGS 84, transformed there from a projected or other geographic CRS. The exported
# functions take such a table, or its geometry column, where they take 'lat'.

# Whether 'x' is an sf table or a geometry column.
is_sf <- function(x) inherits(x, c("sf", "sfc"))

# The latitude of each point of 'x' (an sf table or sfc): NA for an empty point; an error for
# geometries other than points, or without a CRS.
sf_latitudes <- function(x, call, what = "lat") {
    if (!requireNamespace("sf", quietly = TRUE))
        signal_error(sprintf("package 'sf' is needed for '%s' as an sf table: install it", what), call)
    g <- sf::st_geometry(x)
    if (!all(sf::st_geometry_type(g) == "POINT"))
        signal_error(sprintf("'%s' as an sf table must hold points, one per site or row", what), call)
    crs <- sf::st_crs(g)
    if (is.na(crs))
        signal_error(sprintf("'%s' as an sf table needs a coordinate reference system: set it with sf::st_crs()",
                             what), call)
    if (!isTRUE(sf::st_is_longlat(g)) || !isTRUE(crs == sf::st_crs(4326)))
        g <- sf::st_transform(g, 4326)
    lat <- as.vector(sf::st_coordinates(g)[, "Y"])
    lat[is.nan(lat)] <- NA_real_  # an empty point
    lat
}
