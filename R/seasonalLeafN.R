# seasonalLeafN(): the function users call. It checks and converts its arguments (validate.R),
# then calls the compiled routine (routine.R). One set of parameters takes one or two calls over
# the days as they are; parameters per row take the per-row path (per-row.R). Three shapes a
# model's loop calls again and again are tried first, each by a few primitive tests: one value of
# each of the routine's types, one day over many sites, one value of each as doubles or Dates.
# They are written out here, where a function of their own measured a third of a scalar call's
# time and a tenth of the daily step's at 1,000 sites; the daily step with anchors or cycle
# lengths of each site's own is daily_step() (per-row.R). Anything else goes through the checks,
# which convert it or stop with an error naming the argument.

seasonalLeafN <- function(day, maxLN, minLN, daymaxLN, lat, dayinyear = 365L) {
    # One value of each, of the routine's own type and not NA: a single call, nothing else. One sum
    # tells NA and infinite values apart for all six at once; it may overflow for finite levels,
    # which then take the general path. The two scalar paths write routine_one()'s call (routine.R)
    # out in place: a closure call costs about a third of the bare call, which a model's daily
    # loop pays per day.
    if (is.integer(day) && length(day) == 1L && !is.object(day) &&
        is.double(maxLN) && length(maxLN) == 1L && !is.object(maxLN) &&
        is.double(minLN) && length(minLN) == 1L && !is.object(minLN) &&
        is.integer(daymaxLN) && length(daymaxLN) == 1L && !is.object(daymaxLN) &&
        is.double(lat) && length(lat) == 1L && !is.object(lat) &&
        (missing(dayinyear) || is.integer(dayinyear) && length(dayinyear) == 1L && !is.object(dayinyear)) &&
        is.finite(maxLN + minLN + lat + day + daymaxLN + dayinyear) && lat <= 90 && lat >= -90 &&
        dayinyear >= 1L && abs(0 + day - daymaxLN) <= far_anchor_cycles * dayinyear) {
        leafN <- .C(TOPLNseasonal, maxLN, minLN, c(0L, day), daymaxLN, dayinyear, lat, 1L,
                    one_value_out)[[8L]][2L]
        if (!is.null(nms <- names(day)))
            names(leafN) <- nms
        return(leafN)
    }
    # One day at n > 1 sites, each with its own levels or latitude, and an anchor and a cycle length
    # for all (vectors of length 1 or n): a model's daily step. The difference is the same for
    # every site, so there is one sine term per hemisphere, the routine's, taken from the daily
    # step's table of terms (step_terms, per-row.R), which a daily loop finds filled on most days;
    # each site takes its hemisphere's, and the levels are combined as curve_from_terms() does.
    # Written out here for the same reason as the scalar paths: at 1,000 sites a function of its
    # own measured a tenth of the call, which the daily-step target cannot spare. The arguments must
    # be plain values: integers, whole doubles or Dates (day_numbers()), double levels and
    # latitudes with no attributes; the checks are the latitudes' (their smallest and largest
    # value, and each site's hemisphere, kept from the last call with the same latitudes:
    # step_hemispheres(), per-row.R) and the result less itself, NA only where a level is not
    # finite. Anchors or cycle lengths of
    # their own per site go to daily_step() (per-row.R). Anything else (an NA, a level that is not
    # finite, a class, an anchor far from the day) goes on to the paths below. The many-site test
    # comes first and asks length() of no Date: a scalar call with Dates fails it before length()
    # of a Date looks for a method.
    if ((length(lat) > 1L || length(maxLN) > 1L || length(minLN) > 1L ||
         !is.object(daymaxLN) && length(daymaxLN) > 1L || !is.object(dayinyear) && length(dayinyear) > 1L) &&
        length(day) == 1L && is.double(maxLN) && is.double(minLN) && is.double(lat) && is.null(attributes(maxLN)) &&
        is.null(attributes(minLN)) && !is.object(lat) && !is.object(dayinyear)) {
        if (length(daymaxLN) == 1L && length(dayinyear) == 1L) {
            n <- max(length(maxLN), length(minLN), length(lat))
            # Whole days of a double as integers in place (day_numbers() for the others), a Date's as doubles.
            d <- day
            a <- daymaxLN
            if (!is.integer(d) || !is.integer(a) || is.object(d) || is.object(a)) {
                if (inherits(d, "Date") && inherits(a, "Date")) {
                    # A Date within 32 bits falls on the day it prints as, the floor of its
                    # days: taken here, as doubles.
                    d <- unclass(d)
                    a <- unclass(a)
                    if (is.na(d + a) || abs(d) > 2147483647 || abs(a) > 2147483647) {
                        d <- NULL
                    } else {
                        d <- floor(d)
                        a <- floor(a)
                    }
                } else if (is.object(d) || is.object(a)) {
                    d <- a <- NULL  # a class mismatch, or another class: the general path tells
                } else {
                    if (is.double(d) && !is.na(d) && abs(d) <= 2147483647 && (i <- as.integer(d)) == d)
                        d <- i
                    if (is.double(a) && !is.na(a) && abs(a) <= 2147483647 && (i <- as.integer(a)) == a)
                        a <- i
                    if (!is.integer(d))
                        d <- day_numbers(day)
                    if (!is.integer(a))
                        a <- day_numbers(daymaxLN)
                }
            }
            y <- if (is.integer(dayinyear)) dayinyear else day_numbers(dayinyear)
            if ((length(maxLN) == n || length(maxLN) == 1L) && (length(minLN) == n || length(minLN) == 1L) &&
                (length(lat) == n || length(lat) == 1L) && !is.null(d) && !is.null(a) && !is.null(y) &&
                !is.na(d) && !is.na(a) && !is.na(y) && y >= 1L && abs(as.double(d) - a) <= 2147483647 &&
                abs(as.double(d) - a) <= far_anchor_cycles * y) {
                if (!is.null(sites <- step_hemispheres(lat))) {  # the latitudes checked, or kept
                    # The two terms from the daily step's table (per-row.R), kept from one call
                    # to the next; filled when it does not hold the difference.
                    d <- as.double(d) - a
                    k <- step_terms$key
                    if (k[1L] != y || d < k[2L] || d > k[3L])
                        k <- fill_step_terms(d, d, y)
                    i <- d - k[2L] + 1
                    if (is.null(sites$index))
                        sites$index <- sites$north + 1L  # a site's term of the two
                    temp <- step_terms$terms[c(i, i + k[4L])][sites$index]
                    leafN <- curve_from_terms(maxLN, minLN, temp)
                    if (!anyNA(leafN - leafN))  # else an NA or a level that is not finite (or an overflow)
                        return(leafN)
                }
            }
        } else if (!is.null(leafN <- daily_step(day, maxLN, minLN, daymaxLN, lat, dayinyear))) {
            return(leafN)
        }
    }
    # One value of each as a modeller types them, whole doubles for the days or Dates for both:
    # converted in a few more tests, in place for the same reason as the first. Nothing classed
    # reaches length() or is.na() here, which would look for methods. Anything unusual is left to
    # the general path.
    dated <- is.object(day) && inherits(day, "Date")
    d <- if (dated) unclass(day) else if (!is.object(day)) day
    a <- if (dated && inherits(daymaxLN, "Date")) unclass(daymaxLN)
         else if (!dated && !is.object(daymaxLN)) daymaxLN
    y <- if (!is.object(dayinyear)) dayinyear
    if (length(d) == 1L && length(a) == 1L && length(y) == 1L &&
        is.double(maxLN) && !is.object(maxLN) && length(maxLN) == 1L &&
        is.double(minLN) && !is.object(minLN) && length(minLN) == 1L &&
        is.double(lat) && !is.object(lat) && length(lat) == 1L) {
        u <- d  # for its names
        # Whole days only: a Date with a fraction of a day takes the general path.
        if (is.double(d) && !is.na(d) && d >= -2147483647 && d <= 2147483647 && (i <- as.integer(d)) == d)
            d <- i
        if (is.double(a) && !is.na(a) && a >= -2147483647 && a <= 2147483647 && (i <- as.integer(a)) == a)
            a <- i
        if (is.double(y) && !is.na(y) && y >= 1 && y <= 2147483647 && (i <- as.integer(y)) == y)
            y <- i
        if (is.integer(d) && is.integer(a) && is.integer(y) && is.finite(maxLN + minLN + lat + d + a + y) &&
            y >= 1L && lat <= 90 && lat >= -90 && abs(0 + d - a) <= far_anchor_cycles * y) {
            leafN <- .C(TOPLNseasonal, maxLN, minLN, c(0L, d), a, y, lat, 1L, one_value_out)[[8L]][2L]
            if (!is.null(nms <- names(u)))
                names(leafN) <- nms
            return(leafN)
        }
    }
    # The general path. A single value of the routine's type, not NA, passes these tests as it is;
    # anything else goes to a helper, which checks and converts it.
    call <- sys.call()
    nms <- names(day)
    if (is.object(day) || is.object(daymaxLN))
        check_classes(day, daymaxLN, call)
    # Days and anchors as two Date vectors of one length, row by row: only their differences are
    # kept (date_differences()), against an anchor of 0, which gives the same terms; the Dates
    # themselves are kept for the warning of far anchors.
    dates <- NULL
    if (is.double(day) && is.double(daymaxLN) && inherits(day, "Date") && length(day) > 1L &&
        length(daymaxLN) == length(day) && !is.null(d <- date_differences(day, daymaxLN))) {
        dates <- list(day, daymaxLN)
        day <- d
        daymaxLN <- 0L
    }
    if (!is.integer(day) || is.object(day))
        day <- as_days(day, "day", call)
    # A single value with attributes (a 1 x 1 matrix) is made plain too: R warns of recycling it.
    if (!is.integer(daymaxLN) || length(daymaxLN) != 1L || !is.null(attributes(daymaxLN)) || is.na(daymaxLN))
        daymaxLN <- as_days(daymaxLN, "daymaxLN", call)
    # Levels that are long plain doubles are read after the work, not before: a result with no
    # value that is not finite shows that each was finite, and only otherwise are they checked
    # (for the error, or for the NAs). The other arguments' mistakes are then reported first.
    later <- is.double(maxLN) && is.double(minLN) && length(maxLN) + length(minLN) > 2L &&
        is.null(attributes(maxLN)) && is.null(attributes(minLN))
    if (later) {
        check_levels <- function() {
            as_level(maxLN, "maxLN", call = call)
            as_level(minLN, "minLN", call = call)
        }
    } else {
        check_levels <- NULL
        if (!is.double(maxLN) || length(maxLN) != 1L || !is.null(attributes(maxLN)) || !is.finite(maxLN))
            maxLN <- as_level(maxLN, "maxLN", call = call)
        if (!is.double(minLN) || length(minLN) != 1L || !is.null(attributes(minLN)) || !is.finite(minLN))
            minLN <- as_level(minLN, "minLN", call = call)
    }
    lat_range <- NULL
    if (is_sf(lat))
        lat <- sf_latitudes(lat, call)
    if (!is.double(lat) || length(lat) != 1L || !is.null(attributes(lat)) || is.na(lat) || abs(lat) > 90) {
        if (length(lat) > 1L && numbers_or_na(lat))
            lat_range <- value_range(lat)  # read once, used twice
        lat <- as_latitude(lat, call = call, r = lat_range)
    }
    year_range <- NULL
    if (!is.integer(dayinyear) || length(dayinyear) != 1L || !is.null(attributes(dayinyear)) || is.na(dayinyear) ||
        dayinyear < 1L) {
        if (length(dayinyear) > 1L && numbers_or_na(dayinyear))
            year_range <- value_range(dayinyear)  # read once, used three times
        dayinyear <- as_year_length(dayinyear, call = call, r = year_range)
        if (!is.null(year_range))
            year_range <- as.integer(year_range)  # as the cycle lengths now are
    }
    # Anchors far from every day (days of year read as days of 1970) are warned of, once. A first
    # day near the first anchor, by the longest cycle, rules that out without a pass over the days.
    longest <- longest_cycle(dayinyear, year_range)
    if (!first_pair_near(day, daymaxLN, longest)) {
        if (!is.null(dates))
            warn_far_anchors(value_range(as_days(dates[[1L]], "day", call)),
                             value_range(as_days(dates[[2L]], "daymaxLN", call)), longest, call)
        else
            warn_far_anchors(value_range(day), value_range(daymaxLN), longest, call)
    }
    scalars <- length(maxLN) == 1L && length(minLN) == 1L && length(daymaxLN) == 1L && length(lat) == 1L &&
        length(dayinyear) == 1L
    n <- if (scalars) length(day) else common_length(day, maxLN, minLN, daymaxLN, lat, dayinyear, call)
    if (n > 0L && length(lat) == 1L && is.na(lat))  # one site without a latitude: no hemisphere
        signal_warning("'lat' is NA, so every value is NA", call)
    if (n == 0L) {
        leafN <- double(0L)
    } else if (scalars) {
        if (is.na(maxLN) || is.na(minLN) || is.na(daymaxLN) || is.na(lat) || is.na(dayinyear))
            return(named(rep_len(NA_real_, n), nms))
        leafN <- curve_at(day, maxLN, minLN, daymaxLN, lat, dayinyear)
    } else {
        leafN <- curve_per_row(day, maxLN, minLN, daymaxLN, lat, dayinyear, n, lat_range, year_range,
                               check_levels)
    }
    if (length(day) == n)
        leafN <- named(leafN, nms)
    leafN
}

