# seasonalLeafN(): the function users call. It checks and converts its arguments, then makes one
# .C call to the compiled routine TOPLNseasonal. The common case (integer days, double scalars)
# is recognised with a few primitive tests; anything else goes through the helpers below, which
# convert it or stop with an error naming the argument.

seasonalLeafN <- function(day, maxLN, minLN, daymaxLN, lat, dayinyear = 365L) {
    nms <- names(day)
    if (is.object(day) || is.object(daymaxLN)) {
        dated <- inherits(day, "Date")
        if (dated && !inherits(daymaxLN, "Date"))
            stop("'daymaxLN' must be a Date when 'day' is a Date")
        if (!dated && inherits(daymaxLN, "Date"))
            stop("'daymaxLN' must be a day number, not a Date, when 'day' is not a Date")
    }
    if (!is.integer(day) || is.object(day))
        day <- as_days(day, "day")
    if (!is.integer(daymaxLN) || length(daymaxLN) != 1L || is.object(daymaxLN))
        daymaxLN <- as_anchor(daymaxLN)
    if (!is.double(maxLN) || length(maxLN) != 1L || is.object(maxLN))
        maxLN <- as_number(maxLN, "maxLN")
    if (!is.double(minLN) || length(minLN) != 1L || is.object(minLN))
        minLN <- as_number(minLN, "minLN")
    if (!is.double(lat) || length(lat) != 1L || is.object(lat))
        lat <- as_number(lat, "lat")
    if (!is.integer(dayinyear) || length(dayinyear) != 1L || !(is.na(dayinyear) || dayinyear > 0L))
        dayinyear <- as_year_length(dayinyear)
    n <- length(day)
    if (n >= 2147483647)  # n + 1 must still be an R integer: .C takes no long vectors
        stop("'day' must have fewer than 2^31 - 1 elements")
    if (n == 0L || anyNA(c(maxLN, minLN, lat, daymaxLN, dayinyear))) {
        leafN <- rep_len(NA_real_, n)
    } else {
        # The routine's arrays start at element 0, which it never touches: both vectors are one
        # longer than the series, and the result is their tail (taken with a sequence, which costs
        # less than a negative index).
        leafN <- .C(TOPLNseasonal, maxLN, minLN, c(0L, day), daymaxLN, dayinyear, lat, n,
                    leafN = rep(0, n + 1L), NAOK = TRUE)$leafN
        leafN <- leafN[2:(n + 1L)]
        if (anyNA(day))
            leafN[is.na(day)] <- NA_real_
    }
    if (!is.null(nms))
        names(leafN) <- nms
    leafN
}

# Day numbers (or Dates, as days since 1970-01-01) as a plain integer vector; NA stays NA.
as_days <- function(x, what, call = sys.call(-1L)) {
    if (inherits(x, "Date"))
        x <- floor(unclass(x))  # a Date that carries a fraction falls on the day it prints as
    else if (is.logical(x) && all(is.na(x)))
        return(as.integer(x))
    else if (!is.numeric(x))
        stop(simpleError(sprintf("'%s' must be whole day numbers or Dates", what), call))
    if (is.integer(x))
        return(as.vector(x))
    if (length(x) && !all(is.na(x))) {
        r <- range(x, na.rm = TRUE)
        if (r[1L] < -.Machine$integer.max || r[2L] > .Machine$integer.max)
            stop(simpleError(sprintf("'%s' must lie within the 32-bit integer range", what), call))
    }
    days <- as.integer(x)
    if (any(days != x, na.rm = TRUE))
        stop(simpleError(sprintf("'%s' must be whole day numbers or Dates", what), call))
    days
}

# The anchor day: one day number or Date, as an integer.
as_anchor <- function(x, call = sys.call(-1L)) {
    x <- as_days(x, "daymaxLN", call)
    if (length(x) != 1L)
        stop(simpleError("'daymaxLN' must be a single day number or Date", call))
    x
}

# One number (Inf counts; NA stays NA) as a plain double.
as_number <- function(x, what, call = sys.call(-1L)) {
    if (length(x) != 1L || !(is.numeric(x) || is.logical(x) && is.na(x)))
        stop(simpleError(sprintf("'%s' must be a single number", what), call))
    as.double(x)
}

# The cycle's length: one positive whole number of days, or NA.
as_year_length <- function(x, call = sys.call(-1L)) {
    if (length(x) == 1L && (is.numeric(x) || is.logical(x))) {
        if (is.na(x))
            return(NA_integer_)
        if (is.numeric(x) && x >= 1 && x <= .Machine$integer.max && x == trunc(x))
            return(as.integer(x))
    }
    stop(simpleError("'dayinyear' must be a positive whole number", call))
}
