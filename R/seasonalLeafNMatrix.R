# seasonalLeafNMatrix(): leaf N of many days at many sites as a days x sites matrix, each site
# with its own levels, latitude and cycle length, the anchor once, per site, per day or per day
# and site. It checks and converts its arguments, then leaves the work to grid_values().

seasonalLeafNMatrix <- function(day, maxLN, minLN, daymaxLN, lat, dayinyear = 365L, anchorBy = NULL) {
    call <- sys.call()
    if (is_sf(lat))
        lat <- sf_latitudes(lat, call)
    if (is.object(day) || is.object(daymaxLN))
        check_classes(day, daymaxLN, call)
    row_names <- if (!is.null(names(day))) names(day)
                 else if (inherits(day, "Date")) format(day, "%Y-%m-%d")
    day <- as_days(day, "day", call)
    if (is.null(row_names))
        row_names <- as.character(day)  # of the integers: a double 1e5 would read "1e+05"
    n <- length(day)
    # The sites: as many as the longest of the site arguments, or as the anchors give. An empty one
    # (a misspelt column is NULL) is then refused by name, unless all are.
    lens <- c(maxLN = length(maxLN), minLN = length(minLN), lat = length(lat), dayinyear = length(dayinyear))
    sites <- max(lens)
    dims <- dim(daymaxLN)
    if (length(dims) > 2L)
        signal_error("'daymaxLN' must be a vector or a days x sites matrix", call)
    by <- anchors_by(length(daymaxLN), dims, n, sites, anchorBy, call)
    if (by == "matrix" || by == "site")
        sites <- if (by == "matrix") dims[2L] else length(daymaxLN)
    bad <- lens != 1L & lens != sites
    if (any(bad)) {
        what <- names(lens)[bad][1L]
        signal_error(sprintf("'%s' must have length 1 or the number of sites (%.0f), not %.0f", what, sites,
                             lens[[what]]), call)
    }
    col_names <- site_names(list(maxLN, minLN, if (by == "site") daymaxLN, lat, dayinyear),
                            if (by == "matrix") colnames(daymaxLN), sites)
    daymaxLN <- as_days(daymaxLN, "daymaxLN", call)
    if (by == "matrix")
        dim(daymaxLN) <- dims
    maxLN <- as_level(maxLN, "maxLN", call = call)
    minLN <- as_level(minLN, "minLN", call = call)
    lat <- as_latitude(lat, call = call)
    dayinyear <- as_year_length(dayinyear, call = call)
    warn_far_anchors(value_range(day), value_range(daymaxLN), longest_cycle(dayinyear), call)
    leafN <- grid_values(day, curve_mid(maxLN, minLN), curve_swing(maxLN, minLN), daymaxLN, by, dayinyear,
                         lat_north(lat), sites)
    dimnames(leafN) <- if (!is.null(row_names) || !is.null(col_names)) list(row_names, col_names)
    leafN
}

# How the anchors go: "one", "site", "day" or "matrix", from their length (or dimensions 'dims'),
# the days 'n' and the sites 'sites' the other arguments give; 'anchorBy' settles a vector as long
# as both, and the call fails rather than guess.
anchors_by <- function(len, dims, n, sites, anchorBy, call) {
    if (!is.null(anchorBy) && (!is.character(anchorBy) || length(anchorBy) != 1L ||
                               !anchorBy %in% c("day", "site")))
        signal_error("'anchorBy' must be \"day\" or \"site\"", call)
    if (length(dims) == 2L) {
        if (dims[1L] != n || sites != 1L && dims[2L] != sites)
            signal_error(sprintf(paste0("'daymaxLN' as a matrix must have one row per day and one column ",
                                        "per site (%.0f x %.0f), not %.0f x %.0f"),
                                 n, sites, dims[1L], dims[2L]), call)
        return("matrix")
    }
    if (len == 1L)
        return("one")
    per_day <- len == n
    per_site <- len == sites || sites == 1L
    if (!is.null(anchorBy)) {
        if (anchorBy == "day" && !per_day || anchorBy == "site" && !per_site)
            signal_error(sprintf("'daymaxLN' must have one value per %s (%.0f) with anchorBy = \"%s\", %s",
                                 anchorBy, if (anchorBy == "day") n else sites, anchorBy,
                                 sprintf("not %.0f", len)), call)
        return(anchorBy)
    }
    if (per_day && per_site)
        signal_error(sprintf(paste0("'daymaxLN' has as many values as there are days and sites (%.0f): ",
                                    "say which they follow with anchorBy = \"day\" or \"site\""), len), call)
    if (!per_day && !per_site)
        signal_error(sprintf(paste0("'daymaxLN' must have length 1, one value per day (%.0f) or per site ",
                                    "(%.0f), or be a days x sites matrix, not %.0f"), n, sites, len), call)
    if (per_day) "day" else "site"
}

# The names of the sites: those of the first argument of 'args' with one value per site and
# names, or the column names 'matrix_names' of the anchors before them.
site_names <- function(args, matrix_names, sites) {
    for (i in seq_along(args)) {
        if (i == 3L && !is.null(matrix_names))
            return(matrix_names)
        if (length(args[[i]]) == sites && !is.null(nms <- names(args[[i]])))
            return(nms)
    }
    matrix_names
}
