# The per-row path of seasonalLeafN(): parameters that vary by row. sine_terms() gives each row's
# sine term, and the levels are combined here as the routine combines them (curve_from_terms()).

# The curve of each row from checked arguments of length 1 or n. 'lat_range' is value_range(lat)
# for a vector 'lat', 'year_range' value_range(dayinyear) for a vector 'dayinyear' (or NULL).
# 'check_levels', when given, checks the levels, which are plain doubles not yet checked: it is
# called (and may stop) unless every value of the result is finite.
curve_per_row <- function(day, maxLN, minLN, daymaxLN, lat, dayinyear, n, lat_range, year_range = NULL,
                          check_levels = NULL) {
    given_once <- c(if (length(day) == 1L) day, if (length(daymaxLN) == 1L) daymaxLN,
                    if (length(dayinyear) == 1L) dayinyear, if (length(maxLN) == 1L) maxLN,
                    if (length(minLN) == 1L) minLN, if (length(lat) == 1L) lat)
    # The hemisphere and the cycle length: one value when all rows share it (NA aside).
    north <- if (length(lat) == 1L) lat_north(lat) else same_or_all(lat_north(lat), lat_north(lat_range))
    if (length(dayinyear) > 1L && is.null(year_range))
        year_range <- value_range(dayinyear)
    year <- if (length(dayinyear) == 1L) dayinyear else same_or_all(dayinyear, year_range)
    if (anyNA(given_once) || length(north) == 1L && is.na(north) || length(year) == 1L && is.na(year)) {
        if (!is.null(check_levels))
            check_levels()
        return(rep_len(NA_real_, n))  # an NA given once, or everywhere, applies to every element
    }
    day <- as.vector(day)  # no names or dimensions into the arithmetic
    leafN <- curve_from_terms(maxLN, minLN, sine_terms(day, daymaxLN, year, north, year_range))
    if (length(leafN) < n)  # only the day or only the anchor varied, with the levels given once
        leafN <- rep_len(leafN, n)
    # An NA in any parameter made its element NA or NaN, but for the latitude or the cycle length
    # when the other rows share one value: there, and only there, it becomes NA.
    hidden <- length(north) == 1L && length(lat) > 1L && anyNA(lat) ||
        length(year) == 1L && length(dayinyear) > 1L && anyNA(dayinyear)
    # With levels still unchecked, a finite sum (one pass) shows that no value is NA, NaN or
    # infinite; one that overflows only costs the checks below.
    clean <- if (is.null(check_levels)) !anyNA(leafN) else is.finite(sum(leafN))
    if (hidden || !clean) {
        if (!is.null(check_levels))
            check_levels()
        na <- is.na(day) | is.na(daymaxLN)
        for (p in list(maxLN, minLN, lat, dayinyear))
            if (length(p) > 1L)
                na <- na | is.na(p)
        leafN[na] <- NA_real_
    }
    leafN
}

# The one value of x when its range 'r' (NA aside) holds one value, NA when it holds none, and
# otherwise x itself.
same_or_all <- function(x, r) {
    if (!length(r))
        NA
    else if (r[[1L]] == r[[2L]])
        r[[1L]]
    else
        x
}

# day - daymaxLN for the daily step of seasonalLeafN(), one value each in their usual forms: whole
# double day numbers, or Dates for both. NA for anything else, which the general path then checks.
one_day_difference <- function(day, daymaxLN) {
    dated <- inherits(day, "Date")
    if (dated != inherits(daymaxLN, "Date") || !dated && (is.object(day) || is.object(daymaxLN)))
        return(NA_real_)
    day <- unclass(day)
    daymaxLN <- unclass(daymaxLN)
    if (!is.numeric(day) || !is.numeric(daymaxLN) || is.na(day) || is.na(daymaxLN) || day != trunc(day) ||
        daymaxLN != trunc(daymaxLN) || abs(day) > 2147483647 || abs(daymaxLN) > 2147483647)
        return(NA_real_)
    as.double(day) - daymaxLN
}
