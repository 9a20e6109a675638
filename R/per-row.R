# The per-row path of seasonalLeafN(): parameters that vary by row. One routine call per cycle
# length and hemisphere gives each row's sine term (sine_terms()), and the levels are combined
# here as the routine combines them (curve_from_terms()).

# The curve of each row from checked arguments of length 1 or n. 'lat_range' is value_range(lat)
# for a vector 'lat'.
curve_per_row <- function(day, maxLN, minLN, daymaxLN, lat, dayinyear, n, lat_range) {
    given_once <- c(if (length(day) == 1L) day, if (length(daymaxLN) == 1L) daymaxLN,
                    if (length(dayinyear) == 1L) dayinyear, if (length(maxLN) == 1L) maxLN,
                    if (length(minLN) == 1L) minLN, if (length(lat) == 1L) lat)
    # The hemisphere and the cycle length: one value when all rows share it (NA aside).
    north <- if (length(lat) == 1L) lat > 0 else same_or_all(lat > 0, lat_range > 0)
    year <- if (length(dayinyear) == 1L) dayinyear else same_or_all(dayinyear, value_range(dayinyear))
    if (anyNA(given_once) || length(north) == 1L && is.na(north) || length(year) == 1L && is.na(year))
        return(rep_len(NA_real_, n))  # an NA given once, or everywhere, applies to every element
    day <- as.vector(day)  # no names or dimensions into the arithmetic
    leafN <- curve_from_terms(maxLN, minLN, sine_terms(day, daymaxLN, year, north))
    if (length(leafN) < n)  # only the day or only the anchor varied, with the levels given once
        leafN <- rep_len(leafN, n)
    # An NA in any parameter made its element NA or NaN, but for the latitude or the cycle length
    # when the other rows share one value: there, and only there, it becomes NA.
    hidden <- length(north) == 1L && length(lat) > 1L && anyNA(lat) ||
        length(year) == 1L && length(dayinyear) > 1L && anyNA(dayinyear)
    if (hidden || anyNA(leafN)) {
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

# One day and one anchor at n > 1 sites, each with its own levels or latitude (vectors of length 1
# or n): a model's daily step, where the fixed cost of a call weighs as much as its passes over the
# sites. The difference is the same for every site, so the routine gives one sine term per
# hemisphere, and each site takes its hemisphere's; routine_one() and curve_from_terms() are
# written out, as in the entry, since a closure call costs about 2 us.
# The arguments must be plain values of the routine's types or their usual forms (integer or whole
# double day numbers, or Dates for both; double levels and latitudes with no attributes), checked
# in two passes over the sites besides the work: the latitudes' largest size, and the result's
# sum, which is finite only where every level is. NULL for anything else (an NA,
# a level that is not finite, a class), which the general path checks and reports.
curve_one_day <- function(day, maxLN, minLN, daymaxLN, lat, dayinyear) {
    if (!is.double(maxLN) || !is.double(minLN) || !is.double(lat) || !is.null(attributes(maxLN)) ||
        !is.null(attributes(minLN)) || is.object(lat))
        return(NULL)
    n <- length(lat)
    if (n < length(maxLN))
        n <- length(maxLN)
    if (n < length(minLN))
        n <- length(minLN)
    if (n < 2L || length(maxLN) != n && length(maxLN) != 1L || length(minLN) != n && length(minLN) != 1L ||
        length(lat) != n && length(lat) != 1L)
        return(NULL)
    if (!is.integer(day) || !is.integer(daymaxLN) || is.object(day) || is.object(daymaxLN)) {
        dated <- inherits(day, "Date")
        if (dated != inherits(daymaxLN, "Date") || !dated && (is.object(day) || is.object(daymaxLN)))
            return(NULL)
        day <- unclass(day)
        daymaxLN <- unclass(daymaxLN)
        if (!is.numeric(day) || !is.numeric(daymaxLN) || is.na(day) || is.na(daymaxLN) ||
            day != trunc(day) || daymaxLN != trunc(daymaxLN) || abs(day) > 2147483647 ||
            abs(daymaxLN) > 2147483647)
            return(NULL)
    }
    d <- as.double(day) - daymaxLN  # exact; NA when either day is
    if (is.na(d) || abs(d) > 2147483647)
        return(NULL)
    if (!is.integer(dayinyear) || is.object(dayinyear) || length(dayinyear) != 1L || is.na(dayinyear)) {
        if (!is.double(dayinyear) || is.object(dayinyear) || length(dayinyear) != 1L || is.na(dayinyear) ||
            dayinyear > 2147483647 || dayinyear != trunc(dayinyear))
            return(NULL)
        dayinyear <- as.integer(dayinyear)
    }
    r <- c(min(lat), max(lat))  # NA when a latitude is
    if (anyNA(r) || r[1L] < -90 || r[2L] > 90 || dayinyear < 1L)
        return(NULL)
    d <- c(0L, as.integer(d))
    north <- .C(TOPLNseasonal, sine_max, sine_min, d, 0L, dayinyear, 1, 1L, one_value_out)[[8L]][2L]
    south <- .C(TOPLNseasonal, sine_max, sine_min, d, 0L, dayinyear, -1, 1L, one_value_out)[[8L]][2L]
    temp <- c(south, north)[(lat > 0) + 1L]
    leafN <- (maxLN + minLN) * 0.5 + (maxLN - minLN) * temp  # curve_from_terms() written out
    if (!is.finite(sum(leafN)))  # an NA or a level that is not finite; or a sum beyond the doubles
        return(NULL)
    leafN
}
