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

# The daily step of seasonalLeafN() when the sites have anchors or cycle lengths of their own:
# one day at n > 1 sites, each with its own levels, latitude, anchor or cycle length (vectors of
# length 1 or n). NULL when the arguments are not what it serves, which the general path then
# checks and computes: the levels and latitudes must be plain doubles (the entry has tested
# that), the days and cycle lengths integers, whole doubles or Dates (day_numbers()), nothing NA,
# and some anchor near the day (else the general path warns). Besides the work, the checks are the
# ranges of the latitudes, anchors and cycle lengths, and the result's sum, finite only where
# every level is.
daily_step <- function(day, maxLN, minLN, daymaxLN, lat, dayinyear) {
    if ((is.object(day) || is.object(daymaxLN)) && inherits(day, "Date") != inherits(daymaxLN, "Date"))
        return(NULL)
    n <- max(length(maxLN), length(minLN), length(lat), length(daymaxLN), length(dayinyear))
    if (length(maxLN) != n && length(maxLN) != 1L || length(minLN) != n && length(minLN) != 1L ||
        length(lat) != n && length(lat) != 1L || length(daymaxLN) != n && length(daymaxLN) != 1L ||
        length(dayinyear) != n && length(dayinyear) != 1L)
        return(NULL)
    # Integers as they are, without a call: at a thousand sites each call costs a few per cent.
    # Attributes (a 1 x 1 matrix day, a matrix of latitudes) are dropped: R warns of recycling a
    # 1 x 1 array, and the hemispheres would carry the latitudes' dimensions into the result.
    day <- if (is.integer(day) && is.null(attributes(day))) day else day_numbers(day)
    if (!is.null(attributes(lat)))
        lat <- as.vector(lat)
    anchor <- if (is.integer(daymaxLN) && !is.object(daymaxLN)) as.vector(daymaxLN) else day_numbers(daymaxLN)
    year <- if (is.integer(dayinyear)) as.vector(dayinyear) else day_numbers(dayinyear)
    if (is.null(day) || is.null(anchor) || is.null(year) || is.na(day))
        return(NULL)
    r <- c(min(lat), max(lat))  # NA when a latitude is
    ra <- if (length(anchor) == 1L) c(anchor, anchor) else c(min(anchor), max(anchor))
    ry <- if (length(year) == 1L) c(year, year) else c(min(year), max(year))
    if (anyNA(r) || r[1L] < -90 || r[2L] > 90 || anyNA(ra) || anyNA(ry) || ry[1L] < 1L ||
        day - as.double(ra[1L]) > 2147483647 || day - as.double(ra[2L]) < -2147483647 ||
        max(as.double(ra[1L]) - day, day - as.double(ra[2L])) > far_anchor_cycles * ry[2L])
        return(NULL)
    sides <- lat_north(r)  # one hemisphere when both ends are in it
    north <- if (sides[1L] == sides[2L]) sides[1L] else lat_north(lat)
    span <- ra[2L] - as.double(ra[1L]) + 1
    if (ry[1L] == ry[2L] && (if (length(north) == 1L) 1 else 2) * span <= n / 2 && ra[1L] > -2147483645L) {
        # One cycle length, and the sites' differences span few days against the sites: the routine
        # gives each hemisphere's terms over the span once, from the largest difference down, and
        # each site looks its own up (a call over the span costs about what R's arithmetic for
        # as many sites costs, hence the half). Element 1 of each call's output is its unused
        # element 0: the term of anchor a sits at a - ra[1] + 2, and the north's table follows the
        # south's.
        y <- ry[1L]
        span <- as.integer(span)
        days <- c(0L, seq.int(day - ra[1L], by = -1L, length.out = span))
        temp <- if (length(north) == 1L)
                    .C(TOPLNseasonal, sine_max, sine_min, days, 0L, y, if (north) 1 else -1, span,
                       double(span + 1L))[[8L]][anchor - (ra[1L] - 2L)]
                else c(.C(TOPLNseasonal, sine_max, sine_min, days, 0L, y, -1, span, double(span + 1L))[[8L]],
                       .C(TOPLNseasonal, sine_max, sine_min, days, 0L, y, 1, span, double(span + 1L))[[8L]][-1L])[
                    (anchor - (ra[1L] - 2L)) + span * north]
    } else {
        # Else the terms in R, in the routine's own operations (as difference_terms() computes them).
        temp <- sin(((day - anchor) / year + phase_shift(north)) * routine_cycle)
    }
    leafN <- curve_from_terms(maxLN, minLN, temp)
    if (length(leafN) != n || !is.finite(sum(leafN)))  # an NA or a level that is not finite (or an overflow)
        return(NULL)
    leafN
}
