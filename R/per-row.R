# The per-row path of seasonalLeafN(): parameters that vary by row. sine_terms() gives each row's
# sine term, and the levels are combined here as the routine combines them (curve_from_terms()).
# Also the daily step with anchors or cycle lengths per site, and what the daily steps keep from
# one call to the next: a table of the routine's terms, and the last call's latitudes with each
# site's hemisphere.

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
# that), the days and cycle lengths integers, whole doubles or Dates, nothing NA, and some anchor
# near the day (else the general path warns). Every pass over the sites costs at a thousand of
# them what the sine of a site does, and so does every dozen scalar operations: the checks are
# the fewest that tell these cases, the smallest and largest anchor (NA when one is), the
# latitudes' checks and hemispheres kept from the last call (step_hemispheres()), the anchors'
# wholeness only when they are doubles, and the result less itself, NA only where a level is
# not finite. Plain integers, the usual case, skip every conversion and bound
# of 32 bits that their type already ensures. The arithmetic is on doubles: R's integer
# arithmetic tests every element for overflow.
daily_step <- function(day, maxLN, minLN, daymaxLN, lat, dayinyear) {
    a <- daymaxLN
    wide <- !is.integer(a) || !is.integer(day) || !is.null(attributes(a)) || !is.null(attributes(day))
    if (wide) {
        # Anything but plain integers: converted here, or NULL.
        if (is.object(day) || is.object(a)) {
            if (!inherits(day, "Date") || !inherits(a, "Date"))
                return(NULL)  # a class mismatch or another class: the general path tells
            # A Date falls on the day it prints as: the floor of its days, taken once here.
            a <- unclass(a)
            if (is.double(a))
                a <- floor(a)
        } else if (is.double(a)) {
            if (!isTRUE(all(floor(a) == a)))
                return(NULL)  # not whole days, or NA: the general path tells
        } else if (!is.integer(a)) {
            return(NULL)
        }
        if (!is.integer(day) || !is.null(attributes(day)))
            day <- day_numbers(day)
        if (is.null(day))
            return(NULL)
        if (!is.null(attributes(a)))
            a <- as.vector(a)  # no names or dimensions into the result
    }
    if (!is.null(attributes(lat)))
        lat <- as.vector(lat)
    n <- length(lat)
    if (length(a) != n || length(maxLN) != n || length(minLN) != n || length(dayinyear) != 1L) {
        # Not the usual shape, every vector one per site (scalar tests, cheaper than a vector's).
        lengths <- c(length(maxLN), length(minLN), length(lat), length(a), length(dayinyear))
        n <- max(lengths)
        if (any(lengths != n & lengths != 1L))
            return(NULL)
    }
    if (is.integer(dayinyear) && is.null(attributes(dayinyear))) {
        year <- dayinyear
    } else if (is.null(year <- day_numbers(dayinyear))) {
        return(NULL)
    }
    y <- longest <- year
    if (length(year) > 1L) {
        y <- min(year)
        longest <- max(year)
    }
    day <- as.double(day)
    first <- min(a)  # NA when an anchor is
    last <- max(a)
    near <- day - last  # the smallest and largest difference
    far <- day - first
    if (is.na(near + y) || y < 1L || near > far_anchor_cycles * longest || far < -far_anchor_cycles * longest ||
        is.null(sites <- step_hemispheres(lat)))
        return(NULL)
    k <- step_terms$key  # the table's cycle length, first and last difference, width
    held <- k[1L] == y && near >= k[2L] && far <= k[3L]
    # The anchors and their differences from the day within 32 bits, as the routine takes them:
    # plain integers are, and differences the table holds are.
    if (wide && (first < -2147483647 || last > 2147483647) ||
        !held && (near < -2147483647 || far > 2147483647))
        return(NULL)
    north <- sites$north
    if (y == longest && (held || far - near + 2 * step_margin <= min(2 * n, step_widest))) {
        # One cycle length, and the anchors' days span few against the sites: each site looks its
        # term up in a table of the routine's terms by day difference (a call over the table costs
        # about what R's sines of as many sites do). The table is kept for the next call (see
        # step_terms), which in a daily loop asks for the same differences shifted by a day.
        if (!held)
            k <- fill_step_terms(near, far, y)
        # Difference d = day - a sits at d - k[2] + 1, the north's terms after the south's: a
        # site's offset into the north's, north * k[4], is kept with its latitudes for the width.
        at <- day - k[2L] + 1
        if (length(north) == 1L) {
            temp <- step_terms$terms[(at + k[4L] * north) - a]
        } else {
            if (sites$width != k[4L]) {
                sites$offset <- north * k[4L]
                sites$width <- k[4L]
            }
            temp <- step_terms$terms[(sites$offset + at) - a]
        }
    } else {
        # Else the terms in R, in the routine's own operations (as difference_terms() computes them).
        temp <- sin(((day - a) / year + phase_shift(north)) * routine_cycle)
    }
    leafN <- curve_from_terms(maxLN, minLN, temp)
    # An NA, a level that is not finite or an overflow leaves an NA in the result less itself (one
    # pass and a cheap one, where a sum is a slower one).
    if (length(leafN) != n || anyNA(leafN - leafN))
        return(NULL)
    leafN
}

# The hemispheres of the daily step's sites at latitudes 'lat' (plain doubles): NULL when one is
# NA or beyond 90 degrees, else an environment holding 'north' (one value when every site is in
# one hemisphere, else a value a site); the callers add what each needs, 'index' (north + 1L, a
# site's term of the two of one difference; NULL until then) and 'offset' (north times 'width',
# 0 until then, into the table of terms). A
# model's loop gives the same latitudes every day: those of the last call of at most
# step_sites_most sites are kept in step_sites with what they give, and the next call with the
# same vector tells it by identical(), which sees the same object at once (R copies a vector
# before it changes one that is kept, so the values kept are those it had).
step_hemispheres <- function(lat) {
    if (identical(lat, step_sites$lat))
        return(step_sites)
    low <- min(lat)
    high <- max(lat)
    if (is.na(low) || low < -90 || high > 90)
        return(NULL)
    north <- lat_north(c(low, high))  # one hemisphere when both ends are in it
    north <- if (north[1L] == north[2L]) north[1L] else lat_north(lat)
    sites <- if (length(lat) <= step_sites_most) step_sites else new.env(parent = emptyenv())
    sites$lat <- NULL  # nothing kept until the whole of it is in place
    sites$north <- north
    sites$index <- NULL
    sites$offset <- NULL
    sites$width <- 0
    if (length(lat) <= step_sites_most)
        sites$lat <- lat
    sites
}
step_sites <- new.env(parent = emptyenv())
step_sites_most <- 131072  # at most 1.5 MB kept between calls, beside the latitudes

# The daily step's table of the routine's sine terms for one cycle length: 'key' holds that
# cycle length (0 when no table is held), the first and last day difference and the width,
# 'terms' the south's terms of those differences in turn, then the north's. It lives from one
# call to the next: a model's daily loop asks for the same differences, a day further each call,
# and finds them here rather than in as many sines. Refilled when a call needs a difference
# outside it, with step_margin days to spare on each side; never wider than step_widest, so that
# anchors spread over centuries leave no large table behind. The terms depend on the difference,
# the cycle length and the hemisphere alone, so the table gives what the routine would give.
step_terms <- new.env(parent = emptyenv())
step_terms$key <- c(0, 0, 0, 0)
step_margin <- 64
step_widest <- 65536  # differences a table may hold: at most 1 MB kept between calls

# Fills step_terms for the differences 'low' to 'high' (whole doubles within 32 bits) and more
# by step_margin, cycle length 'year', and returns its key: two calls of the routine, the
# south's and the north's. Element 1 of each call's output is its unused element 0.
fill_step_terms <- function(low, high, year) {
    low <- max(low - step_margin, -2147483647)
    high <- min(high + step_margin, 2147483647)
    days <- c(0L, seq.int(as.integer(low), as.integer(high)))
    m <- length(days) - 1L
    step_terms$key <- c(0, 0, 0, 0)  # no table until the whole of it is in place
    step_terms$terms <- c(.C(TOPLNseasonal, sine_max, sine_min, days, 0L, year, -1, m, double(m + 1L))[[8L]][-1L],
                          .C(TOPLNseasonal, sine_max, sine_min, days, 0L, year, 1, m, double(m + 1L))[[8L]][-1L])
    step_terms$key <- c(year, low, high, m)
}
