# seasonalLeafNRaster(): leaf N of every day over a raster whose layers hold the parameters of
# each cell, as a raster of one layer per day, in memory or written block by block to a file
# (raster-run.R). Each block of cells is a grid_values() call with the cells as sites.

seasonalLeafNRaster <- function(x, day, dayinyear = 365L, filename = "", cores = 1L, ...) {
    call <- sys.call()
    need_terra(call)
    check_raster(x, call)
    layers <- raster_layers(x, c("maxLN", "minLN", "daymaxLN"), c("lat", "dayinyear"), call)
    if ("dayinyear" %in% names(layers) && !missing(dayinyear))
        signal_error("'dayinyear' is given twice: as a layer of 'x' and as an argument", call)
    refuse_datetime(day, "day", call)
    day <- as_days(day, "day", call)
    if (!length(day) || anyNA(day))
        signal_error("'day' must hold at least one day, and no NA", call)
    dayinyear <- as_year_length(dayinyear, call = call)
    if (length(dayinyear) != 1L || is.na(dayinyear))
        signal_error("'dayinyear' must be a positive whole number", call)
    dates <- structure(as.double(day), class = "Date")
    raster_run(x, raster_leafN, nlyr = length(day), names = format(dates, "%Y-%m-%d"), time = dates,
               filename = filename, cores = cores, latitude = !"lat" %in% names(layers),
               layers = names(layers),
               args = list(day = day, dayinyear = dayinyear, call = call("quote", call)),
               cell_bytes = 8 * (3 * length(day) + 2 * length(layers) + 6), dots = list(...), call = call,
               varname = "leafN")
}

# The leaf N of a block: 'v' the cells' layers, 'lat' the latitudes of their centres (NULL when a
# 'lat' layer is given); one column a day. Layer values out of range stop the run, naming the layer.
raster_leafN <- function(v, lat, day, dayinyear, call) {
    layer <- function(name) v[, name]
    maxLN <- layer_values(layer("maxLN"), "maxLN", call)
    minLN <- layer_values(layer("minLN"), "minLN", call)
    anchor <- layer_values(layer("daymaxLN"), "daymaxLN", call, whole = TRUE)
    if (is.null(lat))
        lat <- layer_values(layer("lat"), "lat", call, lower = -90, upper = 90)
    year <- if ("dayinyear" %in% colnames(v))
        layer_values(layer("dayinyear"), "dayinyear", call, whole = TRUE, lower = 1) else dayinyear
    grid_values(day, curve_mid(maxLN, minLN), curve_swing(maxLN, minLN), anchor, "site", year, lat_north(lat),
                nrow(v), sites_first = TRUE)
}

# A layer's values within the bounds (whole numbers when 'whole', then as integers); NaN and NA
# stay NA.
layer_values <- function(x, name, call, whole = FALSE, lower = -Inf, upper = Inf) {
    r <- value_range(x)
    out <- length(r) && (r[1L] < lower || r[2L] > upper || !all(is.finite(r)))
    if (!out && whole && length(r))
        out <- r[1L] < -2147483647 || r[2L] > 2147483647 || any(x != trunc(x), na.rm = TRUE)
    if (out)
        signal_error(sprintf("layer '%s' of 'x' must hold %s", name,
                             if (name == "daymaxLN") "whole day numbers (days since 1970-01-01)"
                             else if (name == "dayinyear") "positive whole numbers of days"
                             else if (name == "lat") "latitudes between -90 and 90"
                             else "finite numbers"), call, "data")
    if (whole) as.integer(x) else x
}
