# seasonalLeafN(): the function users call. It checks and converts its arguments, then calls the
# compiled routine TOPLNseasonal through .C: once or twice for a single site, once per group of
# elements sharing their parameters otherwise. The common case (integer days, double scalars) is
# recognised with a few primitive tests; anything else goes through the helpers below, which
# convert it or stop with an error naming the argument.

seasonalLeafN <- function(day, maxLN, minLN, daymaxLN, lat, dayinyear = 365L) {
    nms <- names(day)
    if (is.object(day) || is.object(daymaxLN))
        check_classes(day, daymaxLN)
    if (length(day) > 2147483647)  # .C takes no long vectors
        stop("'day' must have at most 2147483647 elements")
    if (!is.integer(day) || is.object(day))
        day <- as_days(day, "day")
    n <- length(day)
    # A single value of the plain type, not NA, passes these tests as it is. Anything else goes
    # to a helper, which checks and converts it, and the call is marked as not simple.
    simple <- TRUE
    if (!is.integer(daymaxLN) || length(daymaxLN) != 1L || is.object(daymaxLN) || is.na(daymaxLN)) {
        daymaxLN <- as_anchor(daymaxLN, n)
        simple <- FALSE
    }
    if (!is.double(maxLN) || length(maxLN) != 1L || is.object(maxLN) || !is.finite(maxLN)) {
        maxLN <- as_level(maxLN, "maxLN", n)
        simple <- FALSE
    }
    if (!is.double(minLN) || length(minLN) != 1L || is.object(minLN) || !is.finite(minLN)) {
        minLN <- as_level(minLN, "minLN", n)
        simple <- FALSE
    }
    if (!is.double(lat) || length(lat) != 1L || is.object(lat) || is.na(lat) || abs(lat) > 90) {
        lat <- as_latitude(lat, n)
        simple <- FALSE
    }
    if (!is.integer(dayinyear) || length(dayinyear) != 1L || is.object(dayinyear) || is.na(dayinyear) ||
        dayinyear < 1L) {
        dayinyear <- as_year_length(dayinyear, n)
        simple <- FALSE
    }
    params <- if (!simple) list(maxLN, minLN, daymaxLN, dayinyear, lat)
    if (n == 0L) {
        leafN <- double(0L)
    } else if (!simple && any(lengths(params) != 1L)) {
        leafN <- many_sites(day, params, n)
    } else if (!simple && anyNA(unlist(params))) {
        leafN <- rep_len(NA_real_, n)
    } else {
        # One set of parameters for every day. The routine never touches its element 0, which is
        # R's first element: so the first value comes from a one-element call and goes into the
        # output vector, and the long call gets the caller's days as they are, with a count of
        # n - 1, and leaves that first value where it is.
        leafN <- .C(TOPLNseasonal, maxLN, minLN, c(0L, day[1L]), daymaxLN, dayinyear, lat, 1L,
                    leafN = double(2L), NAOK = TRUE)$leafN[2L]
        if (n > 1L)
            leafN <- .C(TOPLNseasonal, maxLN, minLN, day, daymaxLN, dayinyear, lat, n - 1L,
                        leafN = rep_len(leafN, n), NAOK = TRUE)$leafN
    }
    if (anyNA(day))
        leafN[is.na(day)] <- NA_real_
    if (!is.null(nms))
        names(leafN) <- nms
    leafN
}

# Parameters per element: one .C call for each group of elements that share all five. The days
# are put in group order once, with one dummy element in front; each group is then a contiguous
# run whose element before it (the last of the previous group, or the dummy) serves as the
# routine's element 0, which it leaves alone.
many_sites <- function(day, params, n) {
    groups <- group_codes(params, n)
    k <- attr(groups, "groups")
    sizes <- tabulate(groups, k)
    if (k == 1L)  # one value in each parameter after all
        return(seasonalLeafN(day, params[[1L]][1L], params[[2L]][1L], params[[3L]][1L], params[[5L]][1L],
                             params[[4L]][1L]))
    order <- order(groups, method = "radix")
    firsts <- order[cumsum(sizes) - sizes + 1L]
    params <- lapply(params, function(p) if (length(p) == 1L) rep_len(p, k) else p[firsts])
    maxLN <- params[[1L]]; minLN <- params[[2L]]; daymaxLN <- params[[3L]]
    dayinyear <- params[[4L]]; lat <- params[[5L]]
    at <- c(order[1L], order)
    days <- day[at]
    values <- rep_len(NA_real_, n + 1)  # counted in doubles: n may be the largest integer
    usable <- complete.cases(maxLN, minLN, daymaxLN, dayinyear, lat)
    end <- 1
    for (g in seq_len(k)) {
        run <- end:(end + sizes[g])
        end <- end + sizes[g]
        if (usable[g])
            values[run] <- .C(TOPLNseasonal, maxLN[g], minLN[g], days[run], daymaxLN[g], dayinyear[g],
                              lat[g], sizes[g], leafN = values[run], NAOK = TRUE)$leafN
    }
    # The first index appears twice in 'at': its dummy value is written first, then the real one.
    leafN <- double(n)
    leafN[at] <- values
    leafN
}

# A group number from 1 to k for each element, the same wherever all five parameters are the same,
# with k as attribute "groups". The parameters that vary are taken one at a time, the one with the
# most values in an even sample of the elements first: in a table of sites it tells the sites
# apart, and a parameter that holds a single value within each group found so far (as the other
# parameters of a site do) is only checked, not hashed.
group_codes <- function(params, n) {
    params <- params[lengths(params) != 1L]
    sample <- seq.int(1L, n, length.out = min(n, 1000L))
    params <- params[order(-vapply(params, function(p) length(unique(p[sample])), 0L))]
    codes <- rep_len(1L, n)
    k <- 1L
    for (p in params) {
        if (k > 1L) {
            one <- p[0L]  # one value of p per group (the last), then compared with every element
            one[codes] <- p
            if (identical(one[codes], p))
                next
        }
        values <- unique(p)
        if (k == 1L) {
            codes <- match(p, values)
            k <- length(values)
            next
        }
        # Pairs of (group so far, value), as one exact number.
        key <- if (k * length(values) < 2^53) codes + (match(p, values) - 1) * k else paste(codes, match(p, values))
        keys <- unique(key)
        codes <- match(key, keys)
        k <- length(keys)
    }
    structure(codes, groups = k)
}

# A Date goes with a Date, a day number with a day number; date-times are refused in either.
check_classes <- function(day, daymaxLN, call = sys.call(-1L)) {
    refuse_datetime(day, "day", call)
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

# Day numbers (or Dates, as days since 1970-01-01) as a plain integer vector; NA stays NA.
as_days <- function(x, what, call = sys.call(-1L)) {
    refuse_datetime(x, what, call)
    whole <- sprintf("'%s' must be %s", what,
                     if (length(x) == 1L) "a whole day number or a Date" else "whole day numbers or Dates")
    if (inherits(x, "Date"))
        x <- floor(unclass(x))  # a Date that carries a fraction falls on the day it prints as
    else if (is.logical(x) && all(is.na(x)))
        return(as.integer(x))
    else if (!is.numeric(x))
        stop(simpleError(whole, call))
    if (is.integer(x))
        return(as.vector(x))
    r <- value_range(x)
    if (length(r) && (r[1L] < -2147483647 || r[2L] > 2147483647))  # R's NA takes -2^31
        stop(simpleError(sprintf("'%s' must lie between -2147483647 and 2147483647", what), call))
    days <- as.integer(x)
    if (any(days != x, na.rm = TRUE))
        stop(simpleError(whole, call))
    days
}

# Fails unless a parameter has one value for every day, or one value per day.
check_length <- function(x, what, n, call) {
    if (length(x) != 1L && length(x) != n)
        stop(simpleError(sprintf("'%s' must have length 1 or the length of 'day' (%.0f), not %.0f",
                                 what, n, length(x)), call))
}

# True for numbers, and for logical vectors holding only NA.
numbers_or_na <- function(x) is.numeric(x) || is.logical(x) && all(is.na(x))

# The anchor days: day numbers or Dates, one or one per day, as integers.
as_anchor <- function(x, n, call = sys.call(-1L)) {
    x <- as_days(x, "daymaxLN", call)
    check_length(x, "daymaxLN", n, call)
    x
}

# The smallest and the largest value that is not NA, or nothing when all are NA; min() and max()
# read a long vector without allocating.
value_range <- function(x) {
    na <- anyNA(x)
    if (length(x) == 0L || na && all(is.na(x)))
        numeric(0)
    else
        c(min(x, na.rm = na), max(x, na.rm = na))
}

# A level: finite numbers or NA, one or one per day, as plain doubles.
as_level <- function(x, what, n, call = sys.call(-1L)) {
    if (!numbers_or_na(x) || !all(is.finite(value_range(x))))
        stop(simpleError(sprintf("'%s' must be %s", what,
                                 if (length(x) == 1L) "a finite number" else "finite numbers"), call))
    check_length(x, what, n, call)
    as.double(x)
}

# Latitudes in degrees, -90 to 90 or NA, one or one per day, as plain doubles.
as_latitude <- function(x, n, call = sys.call(-1L)) {
    if (!numbers_or_na(x) || !all(abs(value_range(x)) <= 90))
        stop(simpleError(sprintf("'lat' must be %s between -90 and 90",
                                 if (length(x) == 1L) "a latitude" else "latitudes"), call))
    check_length(x, "lat", n, call)
    as.double(x)
}

# The cycle's length: positive whole numbers of days or NA, one or one per day, as integers.
as_year_length <- function(x, n, call = sys.call(-1L)) {
    whole <- numbers_or_na(x) && all((r <- value_range(x)) >= 1 & r <= 2147483647) &&
        (!is.double(x) || all(x == trunc(x), na.rm = TRUE))
    if (!whole)
        stop(simpleError(sprintf("'dayinyear' must be %s", if (length(x) == 1L)
            "a positive whole number" else "positive whole numbers"), call))
    check_length(x, "dayinyear", n, call)
    as.integer(x)
}
