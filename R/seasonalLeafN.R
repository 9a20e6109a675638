# seasonalLeafN(): the function users call. It checks and converts its arguments, then calls the
# compiled routine TOPLNseasonal through .C. One set of parameters takes one or two calls over the
# days as they are. Parameters per row take one call per cycle length and hemisphere: the routine
# gives each row's sine term from its day difference, and the levels are combined here, in the
# routine's order of operations. The common scalar case is recognised with a few primitive tests;
# anything else goes through the helpers below, which convert it or stop with an error naming the
# argument.

seasonalLeafN <- function(day, maxLN, minLN, daymaxLN, lat, dayinyear = 365L) {
    # One value of each, of the routine's own type and not NA: a single call, nothing else. One sum
    # tells NA and infinite values apart for all six at once; it may overflow for finite levels,
    # which then take the general path.
    if (is.integer(day) && length(day) == 1L && !is.object(day) &&
        is.double(maxLN) && length(maxLN) == 1L && !is.object(maxLN) &&
        is.double(minLN) && length(minLN) == 1L && !is.object(minLN) &&
        is.integer(daymaxLN) && length(daymaxLN) == 1L && !is.object(daymaxLN) &&
        is.double(lat) && length(lat) == 1L && !is.object(lat) &&
        (missing(dayinyear) || is.integer(dayinyear) && length(dayinyear) == 1L && !is.object(dayinyear)) &&
        is.finite(maxLN + minLN + lat + day + daymaxLN + dayinyear) && lat <= 90 && lat >= -90 &&
        dayinyear >= 1L) {
        leafN <- .C(TOPLNseasonal, maxLN, minLN, c(0L, day), daymaxLN, dayinyear, lat, 1L, two)[[8L]][2L]
        if (!is.null(nms <- names(day)))
            names(leafN) <- nms
        return(leafN)
    }
    # One value of each as a modeller types them, whole doubles for the days or Dates for both:
    # converted in a few more tests. Nothing classed reaches length() or is.na() here, which would
    # look for methods. Anything unusual is left to the general path below.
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
            y >= 1L && lat <= 90 && lat >= -90) {
            leafN <- .C(TOPLNseasonal, maxLN, minLN, c(0L, d), a, y, lat, 1L, two)[[8L]][2L]
            if (!is.null(nms <- names(u)))
                names(leafN) <- nms
            return(leafN)
        }
    }
    # The general path. A single value of the routine's type, not NA, passes these tests as it is;
    # anything else goes to a helper, which checks and converts it.
    nms <- names(day)
    if (is.object(day) || is.object(daymaxLN))
        check_classes(day, daymaxLN)
    if (!is.integer(day) || is.object(day))
        day <- as_days(day, "day")
    if (!is.integer(daymaxLN) || length(daymaxLN) != 1L || is.object(daymaxLN) || is.na(daymaxLN))
        daymaxLN <- as_days(daymaxLN, "daymaxLN")
    if (!is.double(maxLN) || length(maxLN) != 1L || is.object(maxLN) || !is.finite(maxLN))
        maxLN <- as_level(maxLN, "maxLN")
    if (!is.double(minLN) || length(minLN) != 1L || is.object(minLN) || !is.finite(minLN))
        minLN <- as_level(minLN, "minLN")
    lat_range <- NULL
    if (!is.double(lat) || length(lat) != 1L || is.object(lat) || is.na(lat) || abs(lat) > 90) {
        if (length(lat) > 1L && numbers_or_na(lat))
            lat_range <- value_range(lat)  # read once, used twice
        lat <- as_latitude(lat, r = lat_range)
    }
    if (!is.integer(dayinyear) || length(dayinyear) != 1L || is.object(dayinyear) || is.na(dayinyear) ||
        dayinyear < 1L)
        dayinyear <- as_year_length(dayinyear)
    scalars <- length(maxLN) == 1L && length(minLN) == 1L && length(daymaxLN) == 1L && length(lat) == 1L &&
        length(dayinyear) == 1L
    n <- if (scalars) length(day) else common_length(day, maxLN, minLN, daymaxLN, lat, dayinyear)
    if (n == 0L) {
        leafN <- double(0L)
    } else if (scalars) {
        if (is.na(maxLN) || is.na(minLN) || is.na(daymaxLN) || is.na(lat) || is.na(dayinyear))
            return(named(rep_len(NA_real_, n), nms))
        # One set of parameters for every day. The routine never touches its element 0, which is
        # R's first element: so the first value comes from a one-element call and goes into the
        # output vector, and the long call gets the caller's days as they are, with a count of
        # n - 1, and leaves that first value where it is.
        leafN <- .C(TOPLNseasonal, maxLN, minLN, c(0L, day[1L]), daymaxLN, dayinyear, lat, 1L, two,
                    NAOK = TRUE)[[8L]][2L]
        if (n > 1L)
            leafN <- .C(TOPLNseasonal, maxLN, minLN, day, daymaxLN, dayinyear, lat, n - 1L,
                        rep_len(leafN, n), NAOK = TRUE)[[8L]]
        if (anyNA(day))
            leafN[is.na(day)] <- NA_real_
    } else {
        leafN <- per_row(day, maxLN, minLN, daymaxLN, lat, dayinyear, n, lat_range)
    }
    if (length(day) == n)
        leafN <- named(leafN, nms)
    leafN
}

# x with the names 'nms', if there are any.
named <- function(x, nms) {
    if (!is.null(nms))
        names(x) <- nms
    x
}

# The output of a one-element call; .C copies it, so the constant is never written.
two <- double(2L)

# Parameters per row. The sine term depends on a row only through day - daymaxLN, the cycle length
# and the hemisphere, and the routine's difference is exact: called with levels 0.5 and -0.5 (a
# midpoint of 0 and a swing of 1), anchor 0 and the differences as days, it returns each row's sine
# term itself. The levels are then combined as the routine combines them, one rounding per
# operation, which R's arithmetic also does. 'lat_range' is value_range(lat) for a vector 'lat'.
per_row <- function(day, maxLN, minLN, daymaxLN, lat, dayinyear, n, lat_range) {
    one <- c(if (length(day) == 1L) day, if (length(daymaxLN) == 1L) daymaxLN,
             if (length(dayinyear) == 1L) dayinyear, if (length(maxLN) == 1L) maxLN,
             if (length(minLN) == 1L) minLN, if (length(lat) == 1L) lat)
    # The hemisphere and the cycle length: one value when all rows share it (NA aside).
    north <- if (length(lat) == 1L) lat > 0 else same_or_all(lat > 0, lat_range > 0)
    year <- if (length(dayinyear) == 1L) dayinyear else same_or_all(dayinyear, value_range(dayinyear))
    if (anyNA(one) || length(north) == 1L && is.na(north) || length(year) == 1L && is.na(year))
        return(rep_len(NA_real_, n))  # an NA given once, or everywhere, applies to every element
    day <- as.vector(day)  # no names or dimensions into the arithmetic
    if (length(day) == 1L && length(daymaxLN) == 1L && (length(north) > 1L || length(year) > 1L))
        day <- rep_len(day, n)  # one difference, but sine terms by cycle length or hemisphere
    # Integer arithmetic: NA where either day is NA, or where the difference leaves 32 bits.
    d <- suppressWarnings(day - daymaxLN)
    na_d <- anyNA(d)
    far <- if (na_d) which(is.na(d) & !is.na(day) & !is.na(daymaxLN)) else integer(0L)
    temp <- sine_terms_of(d, 0L, year, north)
    if (length(far)) {
        # The routine takes two 32-bit days, whose double difference is exact: a far difference is
        # a day within range against an anchor at either end of the range.
        diff <- as.double(pick(day, far)) - pick(daymaxLN, far)
        for (up in c(TRUE, FALSE)) {
            at <- which((diff > 0) == up)
            if (!length(at))
                next
            end <- if (up) -2147483647L else 2147483647L
            rows <- far[at]
            temp[rows] <- sine_terms_of(as.integer(diff[at] + end), end, pick(year, rows), pick(north, rows))
        }
    }
    leafN <- (maxLN + minLN) * 0.5 + (maxLN - minLN) * temp
    if (length(leafN) < n)  # only the day or only the anchor varied, with the levels given once
        leafN <- rep_len(leafN, n)
    # An NA in any parameter made its element NA or NaN, but for the latitude or the cycle length
    # when the other rows share one value: there, and only there, it becomes NA.
    hidden <- length(north) == 1L && length(lat) > 1L && anyNA(lat) ||
        length(year) == 1L && length(dayinyear) > 1L && anyNA(dayinyear)
    if (hidden || anyNA(leafN)) {
        na <- is.na(d)
        na[far] <- FALSE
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

# x[i], or x itself when it holds one value for every row.
pick <- function(x, i) if (length(x) == 1L) x else x[i]

# The sine term of each day difference 'd' against 'anchor', from the routine: one call for each
# pair of cycle length and hemisphere. 'year' and 'north' have length 1 or that of d; rows where any
# of the three is NA get NA. Differences usually span far fewer days than there are rows (a table
# of sites over some years), so each pair's terms are computed once for every difference in the
# span and looked up; otherwise the rows of each pair go to the routine together.
sine_terms_of <- function(d, anchor, year, north) {
    if (length(d) == 1L)
        return(if (is.na(d) || is.na(year) || is.na(north)) NA_real_ else routine_terms(d, anchor, year, north))
    r <- value_range(d)
    if (!length(r))
        return(rep_len(NA_real_, length(d)))
    # Each pair has a code from 0: twice the cycle length's number, plus 1 in the north.
    years <- NULL
    if (length(year) == 1L) {
        key <- north
        bins <- 2L
    } else {
        ry <- value_range(year)
        if (ry[2L] - ry[1L] < 65536L) {
            key <- (year - ry[1L]) * 2L + north
            bins <- 2L * (ry[2L] - ry[1L] + 1L)
        } else {
            years <- unique(year)
            years <- years[!is.na(years)]
            key <- (match(year, years) - 1L) * 2L + north
            bins <- 2L * length(years)
        }
    }
    span <- r[2L] - as.double(r[1L]) + 1
    # The codes present: those that can be, where computing them all costs little.
    one_side <- length(north) == 1L
    codes <- if (length(key) == 1L) as.integer(key)
             else if (length(year) == 1L) 0:1
             else if (bins * span * 16 <= length(d))
                 seq.int(if (one_side) as.integer(north) else 0L, bins - 1L, by = if (one_side) 2L else 1L)
             else which(tabulate(key + 1L, bins) > 0L) - 1L
    # The terms of the days 'days' for one code.
    terms_of <- function(code, days) {
        y <- if (length(year) == 1L) year
             else if (is.null(years)) ry[1L] + code %/% 2L
             else years[code %/% 2L + 1L]
        routine_terms(days, anchor, as.integer(y), code %% 2L == 1L)
    }
    if (bins * span <= length(d)) {
        # One table of span terms per pair, laid out by code; each row looks its term up.
        span <- as.integer(span)
        at <- if (r[1L] > -2147483647L) d - (r[1L] - 1L) else d - r[1L] + 1L
        if (length(key) == 1L)
            return(terms_of(codes, seq.int(r[1L], r[2L]))[at])
        table <- double(bins * span)
        for (code in codes)
            table[code * span + seq_len(span)] <- terms_of(code, seq.int(r[1L], r[2L]))
        return(table[at + key * span])
    }
    if (length(key) == 1L) {
        temp <- terms_of(codes, d)
    } else {
        temp <- rep_len(NA_real_, length(d))
        order <- order(key, method = "radix", na.last = NA)
        sizes <- tabulate(key + 1L, bins)[codes + 1L]
        ends <- cumsum(sizes)
        for (j in seq_along(codes)) {
            if (!sizes[j])
                next
            rows <- order[(ends[j] - sizes[j] + 1L):ends[j]]
            temp[rows] <- terms_of(codes[j], d[rows])
        }
    }
    if (anyNA(d))
        temp[is.na(d)] <- NA_real_
    temp
}

# The routine's value for days 'd' with levels 0.5 and -0.5: exactly the sine term of each day.
# As for one site, the first term comes from a one-element call and the rest from a call over the
# days as they are, so nothing is padded.
routine_terms <- function(d, anchor, year, north) {
    lat <- if (north) 1 else -1
    first <- .C(TOPLNseasonal, 0.5, -0.5, c(0L, d[1L]), anchor, year, lat, 1L, two, NAOK = TRUE)[[8L]][2L]
    n <- length(d)
    if (n == 1L)
        return(first)
    .C(TOPLNseasonal, 0.5, -0.5, d, anchor, year, lat, n - 1L, rep_len(first, n), NAOK = TRUE)[[8L]]
}

# The length of the result: every argument has length 1 or this common length N. Any argument of
# length 0 makes N 0, but only when the others have length 0 or 1.
common_length <- function(day, maxLN, minLN, daymaxLN, lat, dayinyear, call = sys.call(-1L)) {
    lens <- c(day = length(day), maxLN = length(maxLN), minLN = length(minLN),
              daymaxLN = length(daymaxLN), lat = length(lat), dayinyear = length(dayinyear))
    n <- max(lens)
    if (n <= 1L)
        return(min(lens))
    bad <- lens != 1L & lens != n
    if (any(bad)) {
        what <- names(lens)[bad][1L]
        stop(simpleError(sprintf("'%s' must have length 1 or the length of '%s' (%.0f), not %.0f", what,
                                 names(lens)[lens == n][1L], n, lens[[what]]), call))
    }
    n
}

# A Date goes with a Date, a day number with a day number; date-times are refused in either.
# 'day' is judged on its own first, so that a mistake in it is not blamed on 'daymaxLN'.
check_classes <- function(day, daymaxLN, call = sys.call(-1L)) {
    refuse_datetime(day, "day", call)
    if (!inherits(day, "Date") && !numbers_or_na(day))
        stop(simpleError(day_message("day", day), call))
    refuse_datetime(daymaxLN, "daymaxLN", call)
    check_dated(daymaxLN, "daymaxLN", inherits(day, "Date"), "'day'", call)
}

# Fails unless 'x' holds Dates exactly when 'dated' is TRUE; 'like' names what it must match.
check_dated <- function(x, what, dated, like, call = sys.call(-1L)) {
    if (inherits(x, "Date") != dated)
        stop(simpleError(sprintf("'%s' must be %s, like %s", what,
                                 if (dated) "Dates" else "day numbers, not Dates", like), call))
}

# Fails for a date-time, which has no one day until a time zone is chosen.
refuse_datetime <- function(x, what, call) {
    if (inherits(x, c("POSIXct", "POSIXlt")))
        stop(simpleError(sprintf(
            "'%s' must be dates, not date-times: convert with as.Date(x, tz = ...)", what), call))
}

# The message for days that are not whole day numbers or Dates.
day_message <- function(what, x)
    sprintf("'%s' must be %s", what,
            if (length(x) == 1L) "a whole day number or a Date" else "whole day numbers or Dates")

# Day numbers (or Dates, as days since 1970-01-01) as a plain integer vector; NA stays NA. A
# matrix or array gives its values.
as_days <- function(x, what, call = sys.call(-1L)) {
    if (is.integer(x) && !is.object(x))
        return(as.vector(x))
    if (is.double(x) && length(x) == 1L && !is.object(x) && !is.na(x) && abs(x) <= 2147483647 &&
        (i <- as.integer(x)) == x)
        return(i)
    refuse_datetime(x, what, call)
    if (inherits(x, "Date"))
        x <- floor(unclass(x))  # a Date that carries a fraction falls on the day it prints as
    else if (is.logical(x) && all(is.na(x)))
        return(as.integer(x))
    else if (!is.numeric(x))
        stop(simpleError(day_message(what, x), call))
    if (is.integer(x))
        return(as.vector(x))
    r <- value_range(x)
    if (length(r) && (r[1L] < -2147483647 || r[2L] > 2147483647))  # R's NA takes -2^31
        stop(simpleError(sprintf("'%s' must lie between -2147483647 and 2147483647", what), call))
    days <- as.integer(x)
    if (any(days != x, na.rm = TRUE))
        stop(simpleError(day_message(what, x), call))
    days
}

# Fails unless 'x' has length 1 or n; 'like' names what has length n.
check_length <- function(x, what, n, call, like = "day") {
    if (length(x) != 1L && length(x) != n)
        stop(simpleError(sprintf("'%s' must have length 1 or the length of '%s' (%.0f), not %.0f",
                                 what, like, n, length(x)), call))
}

# True for numbers, and for logical vectors holding only NA.
numbers_or_na <- function(x) is.numeric(x) || is.logical(x) && all(is.na(x))

# The smallest and the largest value that is not NA, or nothing when all are NA; min() and max()
# read a long vector without allocating, and only when they meet an NA is it read again.
value_range <- function(x) {
    if (length(x) == 0L)
        return(numeric(0))
    r <- c(min(x), max(x))
    if (!anyNA(r))
        r
    else if (all(is.na(x)))
        numeric(0)
    else
        c(min(x, na.rm = TRUE), max(x, na.rm = TRUE))
}

# A level: finite numbers or NA, as plain doubles; with n, one or n of them.
as_level <- function(x, what, n = NULL, call = sys.call(-1L)) {
    if (is.double(x) && length(x) == 1L && !is.object(x) && is.finite(x))
        return(as.vector(x))
    if (!numbers_or_na(x) || !all(is.finite(value_range(x))))
        stop(simpleError(sprintf("'%s' must be %s", what,
                                 if (length(x) == 1L) "a finite number" else "finite numbers"), call))
    if (!is.null(n))
        check_length(x, what, n, call)
    as.double(x)
}

# Latitudes in degrees, -90 to 90 or NA, as plain doubles; with n, one or n of them. Without n,
# as seasonalLeafN() calls it, what is not a number is refused as such before any range is read.
# 'r', when given, is value_range(x).
as_latitude <- function(x, n = NULL, call = sys.call(-1L), r = NULL) {
    if (is.double(x) && length(x) == 1L && !is.object(x) && !is.na(x) && abs(x) <= 90)
        return(as.vector(x))
    if (is.null(n) && !numbers_or_na(x))
        stop(simpleError(sprintf("'lat' must be %s", if (length(x) == 1L) "a number" else "numbers"), call))
    if (!numbers_or_na(x) || !all(abs(if (is.null(r)) value_range(x) else r) <= 90))
        stop(simpleError(sprintf("'lat' must be %s between -90 and 90",
                                 if (length(x) == 1L) "a latitude" else "latitudes"), call))
    if (!is.null(n))
        check_length(x, "lat", n, call)
    as.double(x)
}

# The cycle's length: positive whole numbers of days or NA, as integers; with n, one or n of them.
as_year_length <- function(x, n = NULL, call = sys.call(-1L)) {
    if (is.integer(x) && length(x) == 1L && !is.object(x) && !is.na(x) && x >= 1L)
        return(as.vector(x))
    whole <- numbers_or_na(x) && all((r <- value_range(x)) >= 1 & r <= 2147483647) &&
        (!is.double(x) || all(x == trunc(x), na.rm = TRUE))
    if (!whole)
        stop(simpleError(sprintf("'dayinyear' must be %s", if (length(x) == 1L)
            "a positive whole number" else "positive whole numbers"), call))
    if (!is.null(n))
        check_length(x, "dayinyear", n, call)
    as.integer(x)
}
