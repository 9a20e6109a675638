# seasonalLeafNRaster(): leaf N of every day over a raster whose layers hold the parameters of
# each cell, as a raster of one layer per day, in memory or written block by block to a file
# (raster-run.R). Each block of cells is a grid_values() call with the cells as sites, or one call
# per calendar year of the days when the anchor is a month and day (an argument "MM-DD", or a
# layer 'daymaxDOY' of days of the year).

seasonalLeafNRaster <- function(x, day, dayinyear = 365L, filename = "", cores = 1L, maxLN = NULL,
                                minLN = NULL, daymaxLN = NULL, lat = NULL, ...) {
    call <- sys.call()
    need_terra(call)
    task <- leafN_task(x, day, dayinyear, maxLN, minLN, daymaxLN, lat, !missing(dayinyear), call)
    run_task(task, filename, cores, list(...), call)
}

# What seasonalLeafNRaster() runs over the blocks of 'x', its arguments checked: raster_run()'s
# arguments but the output's and the call (x, fun, nlyr, names, time, latitude, layers, args,
# cell_bytes, varname), which rasterShares() hands to its jobs too. 'year_given': whether the user
# gave 'dayinyear'.
leafN_task <- function(x, day, dayinyear, maxLN, minLN, daymaxLN, lat, year_given, call) {
    check_raster(x, call)
    refuse_datetime(day, "day", call)
    dated <- inherits(day, "Date")
    day <- as_days(day, "day", call)
    if (!length(day) || anyNA(day))
        signal_error("'day' must hold at least one day, and no NA", call)
    # The parameters given as arguments: a number for every cell, or a one-layer SpatRaster like x.
    given <- list(maxLN = maxLN, minLN = minLN, daymaxLN = daymaxLN, lat = lat)
    given <- given[!vapply(given, is.null, NA)]
    # A raster without values (a template) has layers by name only: it gives the grid alone.
    have <- if (terra::hasValues(x)) names(x) else character(0)
    twice <- intersect(c(names(given), if (year_given) "dayinyear"), have)
    if ("daymaxLN" %in% names(given) && "daymaxDOY" %in% have)
        twice <- c(twice, "daymaxLN")
    if (length(twice))
        signal_error(sprintf("'%s' is given twice: as a layer of 'x' and as an argument", twice[1L]), call)
    doy <- !"daymaxLN" %in% c(names(given), have) && "daymaxDOY" %in% have
    need <- setdiff(c("maxLN", "minLN", if (doy) "daymaxDOY" else "daymaxLN"), names(given))
    layers <- if (length(have) || length(need)) raster_layers(x, need, c(if (is.null(lat)) "lat", "dayinyear"), call)
    if (doy && "daymaxLN" %in% have)
        signal_error("'x' has both a 'daymaxLN' and a 'daymaxDOY' layer: keep one", call)
    consts <- list()
    src <- if (length(layers)) x[[names(layers)]]
    for (name in names(given)) {
        value <- given[[name]]
        if (!inherits(value, "SpatRaster")) {
            consts[[name]] <- raster_constant(value, name, dated, call)
            next
        }
        if (terra::nlyr(value) != 1L || !isTRUE(terra::compareGeom(x, value, stopOnError = FALSE)))
            signal_error(if (name == "lat") lat_message("geometry", "x")
                         else sprintf("'%s' must be %s, or a one-layer SpatRaster with the geometry of 'x'", name,
                                      parameter_kind[[name]]), call)
        names(value) <- name
        src <- if (is.null(src)) value else c(src, value)
    }
    monthday <- if (is.character(consts$daymaxLN)) month_day_of(consts$daymaxLN, call)
    year_len <- as_year_length(dayinyear, call = call)
    if (length(year_len) != 1L || is.na(year_len))
        signal_error("'dayinyear' must be a positive whole number", call)
    # Anchors far from every day are warned of once, from the anchors' range over the grid.
    if (!doy && is.null(monthday)) {
        ra <- if (!is.null(consts$daymaxLN)) consts$daymaxLN
              else as.vector(unlist(terra::global(src[["daymaxLN"]], "range", na.rm = TRUE)))
        longest <- if ("dayinyear" %in% names(layers))
                       as.vector(unlist(terra::global(x[["dayinyear"]], "max", na.rm = TRUE))) else year_len
        warn_far_anchors(value_range(day), value_range(ra), longest, call,
                         "\"MM-DD\" (or a 'daymaxDOY' layer)")
    }
    dates <- structure(as.double(day), class = "Date")
    from_layers <- names(src)  # none when every parameter is a number: no layer is read
    list(x = if (is.null(src)) x else src, fun = raster_leafN, nlyr = length(day),
         names = format(dates, "%Y-%m-%d"), time = dates,
         latitude = !"lat" %in% c(from_layers, names(consts)), layers = if (is.null(src)) character(0),
         args = list(day = day, dayinyear = year_len, consts = consts, monthday = monthday,
                     call = call("quote", call)),
         cell_bytes = 8 * (3 * length(day) + 2 * length(from_layers) + 6), varname = "leafN")
}

# What each parameter given as an argument must be, for its message.
parameter_kind <- list(maxLN = "a finite number", minLN = "a finite number",
                       daymaxLN = "a whole day number, a Date or a month and day \"MM-DD\"",
                       lat = "one latitude between -90 and 90")

# The messages for a 'lat' argument that cannot be used, the same in every raster function: a
# bad value, or a raster without the geometry of 'what'.
lat_message <- function(kind, what = "x") {
    if (kind == "value")
        "'lat' must be one latitude between -90 and 90, a one-layer SpatRaster, or NULL for the cells' centres"
    else sprintf("'lat' must be a one-layer SpatRaster with the geometry of '%s', one latitude, or NULL", what)
}

# A parameter given as a number for every cell, checked: levels finite, the anchor a whole day
# number (a Date when 'day' holds Dates) or "MM-DD" text, the latitude between -90 and 90.
raster_constant <- function(value, name, dated, call) {
    bad <- function() signal_error(sprintf("'%s' must be %s, or a one-layer SpatRaster with the geometry of 'x'",
                                           name, parameter_kind[[name]]), call)
    if (length(value) != 1L || is.data.frame(value) || is.list(value))
        bad()
    if (name == "daymaxLN") {
        if (is.character(value))
            return(value)
        refuse_datetime(value, name, call)
        if (!inherits(value, "Date") && !is.numeric(value) || is.na(value))
            bad()
        check_dated(value, name, dated, "'day'", call)
        return(as_days(value, name, call))
    }
    if (name == "lat" && (!is.numeric(value) || is.object(value) || is.na(value) || abs(value) > 90))
        signal_error(lat_message("value"), call)
    if (!is.numeric(value) || is.object(value) || !is.finite(value))
        bad()
    as.double(value)
}

# The month and day of "MM-DD" text given as 'daymaxLN'.
month_day_of <- function(text, call) {
    tryCatch(month_day(text, call), seasonalLeafN_argument = function(e)
        signal_error("'daymaxLN' as text must be one month and day as \"MM-DD\", such as \"01-20\"", call))
}

# The first day of each month of a common year, less one: day of year d is in month
# findInterval(d - 1, common_months).
common_months <- c(0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334)

# The leaf N of a block: 'v' the cells' layers, 'lat' the latitudes of their centres (NULL when a
# 'lat' layer or number is given), 'consts' the parameters given as numbers; one column a day.
# Layer values out of range stop the run, naming the layer. With a month and day 'monthday', or
# a 'daymaxDOY' layer, the days of each calendar year take that year's anchor, as
# anchorEachYear() gives it.
raster_leafN <- function(v, lat, day, dayinyear, consts = list(), monthday = NULL, call) {
    param <- function(name, ...) {
        if (!is.null(consts[[name]])) consts[[name]] else layer_values(v[, name], name, call, ...)
    }
    maxLN <- param("maxLN")
    minLN <- param("minLN")
    doy <- "daymaxDOY" %in% colnames(v)
    anchor <- if (doy) layer_values(v[, "daymaxDOY"], "daymaxDOY", call, whole = TRUE, lower = 1, upper = 365)
              else if (is.null(monthday)) param("daymaxLN", whole = TRUE)
    if (is.null(lat))
        lat <- param("lat", lower = -90, upper = 90)
    year <- if ("dayinyear" %in% colnames(v))
        layer_values(v[, "dayinyear"], "dayinyear", call, whole = TRUE, lower = 1) else dayinyear
    S <- nrow(v)
    mid <- curve_mid(maxLN, minLN)
    swing <- curve_swing(maxLN, minLN)
    north <- lat_north(lat)
    if (is.null(monthday) && !doy)
        return(grid_values(day, mid, swing, anchor, if (length(anchor) == 1L) "one" else "site", year, north,
                           S, sites_first = TRUE))
    # An anchor for each calendar year: the days of a year are one call.
    if (doy) {
        month <- findInterval(anchor - 1L, common_months)
        mday <- anchor - common_months[month]
    }
    years <- year_of(day)
    out <- matrix(NA_real_, S, length(day))
    for (y in unique(years)) {
        at <- which(years == y)
        a <- if (doy) civil_day(y, month, mday) else anchors_in(y, monthday, FALSE)
        a[!(abs(a) <= 2147483647)] <- NA
        out[, at] <- grid_values(day[at], mid, swing, as.integer(a), if (doy) "site" else "one", year, north, S,
                                 sites_first = TRUE)
    }
    out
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
                             else if (name == "daymaxDOY") "whole days of the year, 1 to 365"
                             else if (name == "dayinyear") "positive whole numbers of days"
                             else if (name == "lat") "latitudes between -90 and 90"
                             else "finite numbers"), call, "data")
    if (whole) as.integer(x) else x
}
