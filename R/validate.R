# The argument checks and converters the exported functions share. Each takes 'call', the user's
# call to the exported function, and stops through signal_error() with a message naming the
# argument.

# x with the names 'nms', if there are any.
named <- function(x, nms) {
    if (!is.null(nms))
        names(x) <- nms
    x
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

# The message for an argument that must have length 1 or n, 'like' naming what has length n.
length_message <- function(what, like, n, len)
    sprintf("'%s' must have length 1 or the length of '%s' (%.0f), not %.0f", what, like, n, len)

# The length of the result: every argument has length 1 or this common length N. Any argument of
# length 0 makes N 0, but only when the others have length 0 or 1.
common_length <- function(day, maxLN, minLN, daymaxLN, lat, dayinyear, call) {
    lens <- c(day = length(day), maxLN = length(maxLN), minLN = length(minLN),
              daymaxLN = length(daymaxLN), lat = length(lat), dayinyear = length(dayinyear))
    n <- max(lens)
    if (n <= 1L)
        return(min(lens))
    bad <- lens != 1L & lens != n
    if (any(bad)) {
        what <- names(lens)[bad][1L]
        signal_error(length_message(what, names(lens)[lens == n][1L], n, lens[[what]]), call)
    }
    n
}

# Fails unless 'x' has length 1 or n; 'like' names what has length n.
check_length <- function(x, what, n, call, like = "day") {
    if (length(x) != 1L && length(x) != n)
        signal_error(length_message(what, like, n, length(x)), call)
}

# A Date goes with a Date, a day number with a day number; date-times are refused in either.
# 'day' is judged on its own first, so that a mistake in it is not blamed on 'daymaxLN'.
check_classes <- function(day, daymaxLN, call) {
    refuse_data_frame(day, "day", call)
    refuse_data_frame(daymaxLN, "daymaxLN", call)
    refuse_datetime(day, "day", call)
    if (!inherits(day, "Date") && !numbers_or_na(day))
        signal_error(day_message("day", day), call)
    refuse_datetime(daymaxLN, "daymaxLN", call)
    check_dated(daymaxLN, "daymaxLN", inherits(day, "Date"), "'day'", call)
}

# Fails unless 'x' holds Dates exactly when 'dated' is TRUE; 'like' names what it must match.
check_dated <- function(x, what, dated, like, call) {
    if (inherits(x, "Date") != dated)
        signal_error(sprintf("'%s' must be %s, like %s%s", what,
                             if (dated) "Dates" else "day numbers, not Dates", like,
                             if (dated && is.matrix(x) && is.numeric(x))
                                 " (matrix() and cbind() drop the class: set class(m) <- \"Date\")" else ""),
                     call)
}

# Fails for a data frame given where a vector is meant (df["day"] for df$day).
refuse_data_frame <- function(x, what, call) {
    if (is.data.frame(x))
        signal_error(sprintf("'%s' must be a vector, not a data frame: give its column, as in df$%s",
                             what, what), call)
}

# Fails for a date-time, which has no one day until a time zone is chosen.
refuse_datetime <- function(x, what, call) {
    if (inherits(x, c("POSIXct", "POSIXlt")))
        signal_error(sprintf("'%s' must be dates, not date-times: convert with as.Date(x, tz = ...)", what),
                     call)
}

# The message for days that are not whole day numbers or Dates; text gets a hint.
day_message <- function(what, x)
    sprintf("'%s' must be %s%s", what,
            if (length(x) == 1L) "a whole day number or a Date" else "whole day numbers or Dates",
            if (is.character(x) || is.factor(x)) ": convert text dates with as.Date()" else "")

# Fails for a 64-bit integer vector (class "integer64"), whose values are stored in the bits of
# doubles: read as doubles they would be different numbers.
refuse_integer64 <- function(x, what, call) {
    if (inherits(x, "integer64"))
        signal_error(sprintf("'%s' must not be integer64: convert it with as.integer() or as.double()",
                             what), call)
}

# Day numbers as a plain integer vector, when they need no message: integers as they are, whole
# doubles, and Dates as the days since 1970-01-01 they print as; NULL for anything else (a
# fraction of a day number, a day beyond 32 bits, an NA among doubles, a Date before 1970-01-02,
# another class), which as_days() then judges in full. A long vector costs its conversion and one
# more read: as.integer() truncates, which is the floor a Date takes when its smallest day is at
# least 1 (one read of the integers, NA among them or not), and the exact value of a double when
# it equals it everywhere (one comparison). A matrix or array gives its values.
day_numbers <- function(x) {
    if (is.integer(x) && !is.object(x))
        return(as.vector(x))
    dated <- is.object(x) && inherits(x, "Date")
    if (is.object(x) && !dated)
        return(NULL)
    if (is.integer(x))  # a Date stored as an integer: its values as they are, not copied
        return(as.vector(unclass(x)))
    if (!is.double(x))
        return(NULL)
    if (length(x) == 1L) {
        if (dated)
            x <- unclass(x)
        if (is.na(x) || x < -2147483647 || x > 2147483647)
            return(NULL)
        i <- as.integer(if (dated) floor(x) else x)
        return(if (dated || i == x) i)
    }
    if (!dated) {
        i <- suppressWarnings(as.integer(x))  # NA where x is NA or beyond 32 bits
        return(if (identical(any(i != x), FALSE)) i)
    }
    # A Date is converted as it is: unclass() copies nothing, it wraps the values, but as.integer()
    # of that wrapper measured three times as long as of the Date itself. The conversion's warning
    # tells a day beyond 32 bits (an NA stays NA, silently), so the one read after it is the
    # smallest day, which which.min() finds past the NA (faster than min()).
    if (is.null(i <- unless_warned(as.integer(x))))
        return(NULL)
    low <- which.min(i)
    if (!length(low) || i[[low]] >= 1L)
        i
}

# The differences day - anchor of two Date vectors of one length as a plain integer vector, NA
# where either is NA, when they need no message: each Date's smallest day at least 0 (so that
# as.integer() truncates to the day it prints as), every day and difference within 32 bits (the
# conversions and the subtraction warn otherwise); NULL else, for as_days() to judge. The two
# conversions are temporaries, so the subtraction writes into the first: one vector fewer than
# converting each on its own.
date_differences <- function(day, anchor) {
    low <- which.min(day)  # past any NA
    if (length(low) && unclass(day)[[low]] < 0)
        return(NULL)
    low <- which.min(anchor)
    if (length(low) && unclass(anchor)[[low]] < 0)
        return(NULL)
    unless_warned(as.integer(day) - as.integer(anchor))
}

# The value of 'expr', or NULL when it warns (as.integer() of a day beyond 32 bits, an integer
# overflow), the warning muffled.
unless_warned <- function(expr) {
    warned <- FALSE
    value <- withCallingHandlers(expr, warning = function(w) {
        warned <<- TRUE
        invokeRestart("muffleWarning")
    })
    if (!warned)
        value
}

# Day numbers (or Dates, as days since 1970-01-01) as a plain integer vector; NA stays NA. A
# matrix or array gives its values. What day_numbers() does not take is judged here.
as_days <- function(x, what, call) {
    if (!is.null(days <- day_numbers(x)))
        return(days)
    refuse_data_frame(x, what, call)
    refuse_datetime(x, what, call)
    refuse_integer64(x, what, call)
    if (inherits(x, "Date"))
        x <- floor(unclass(x))  # a Date that carries a fraction falls on the day it prints as
    else if (is.logical(x) && all(is.na(x)))
        return(as.integer(x))
    else if (!is.numeric(x))
        signal_error(day_message(what, x), call)
    if (is.integer(x))
        return(as.vector(x))
    r <- value_range(x)
    if (length(r) && (r[1L] < -2147483647 || r[2L] > 2147483647))  # R's NA takes -2^31
        signal_error(sprintf("'%s' must lie between -2147483647 and 2147483647", what), call)
    days <- as.integer(x)
    if (any(days != x, na.rm = TRUE))
        signal_error(day_message(what, x), call)
    days
}

# A level: finite numbers or NA, as plain doubles; with n, one or n of them.
as_level <- function(x, what, n = NULL, call) {
    if (is.double(x) && length(x) == 1L && !is.object(x) && is.finite(x))
        return(as.vector(x))
    refuse_integer64(x, what, call)
    # A finite sum (one pass) rules out NA and infinite values; otherwise the range tells.
    if (!numbers_or_na(x) || !(is.double(x) && is.finite(sum(x))) && !all(is.finite(value_range(x))))
        signal_error(sprintf("'%s' must be %s", what,
                             if (length(x) == 1L) "a finite number" else "finite numbers"), call)
    if (!is.null(n))
        check_length(x, what, n, call)
    as.double(x)
}

# Latitudes in degrees, -90 to 90 or NA, as plain doubles; with n, one or n of them. What is not
# a number is refused as such before any range is read.
# 'r', when given, is value_range(x).
as_latitude <- function(x, n = NULL, call, r = NULL) {
    if (is.double(x) && length(x) == 1L && !is.object(x) && !is.na(x) && abs(x) <= 90)
        return(as.vector(x))
    refuse_integer64(x, "lat", call)
    if (!numbers_or_na(x))
        signal_error(sprintf("'lat' must be %s", if (length(x) == 1L) "a number" else "numbers"), call)
    if (!all(abs(if (is.null(r)) value_range(x) else r) <= 90))
        signal_error(sprintf("'lat' must be %s between -90 and 90",
                             if (length(x) == 1L) "a latitude" else "latitudes"), call)
    if (!is.null(n))
        check_length(x, "lat", n, call)
    as.double(x)
}

# The cycle's length: positive whole numbers of days or NA, as integers; with n, one or n of them.
# 'r', when given, is value_range(x).
as_year_length <- function(x, n = NULL, call, r = NULL) {
    if (is.integer(x) && length(x) == 1L && !is.object(x) && !is.na(x) && x >= 1L)
        return(as.vector(x))
    refuse_integer64(x, "dayinyear", call)
    whole <- numbers_or_na(x) && all((r <- if (is.null(r)) value_range(x) else r) >= 1 & r <= 2147483647) &&
        (!is.double(x) || all(x == trunc(x), na.rm = TRUE))
    if (!whole && numbers_or_na(x) && length(r) && r[[1L]] >= 1 && is.finite(r[[2L]]) && r[[2L]] > 2147483647)
        signal_error("'dayinyear' must be at most 2147483647 days", call)
    if (!whole)
        signal_error(sprintf("'dayinyear' must be %s", if (length(x) == 1L)
            "a positive whole number" else "positive whole numbers"), call)
    if (!is.null(n))
        check_length(x, "dayinyear", n, call)
    as.integer(x)
}

# Fails unless 'level' is a confidence level.
check_level <- function(level, call, what = "level") {
    if (!is.numeric(level) || length(level) != 1L || is.na(level) || level <= 0 || level >= 1)
        signal_error(sprintf("'%s' must be a single number between 0 and 1", what), call)
}

# Whether 'x' is TRUE or FALSE; fails naming the argument otherwise.
check_flag <- function(x, what, call) {
    if (!is.logical(x) || length(x) != 1L || is.na(x))
        signal_error(sprintf("'%s' must be TRUE or FALSE", what), call)
}

# The message for an argument 'what' that is none of its 'choices'.
choices_message <- function(what, choices)
    sprintf("'%s' must be one of %s", what, paste0("\"", choices, "\"", collapse = ", "))

# match.arg() with the house message: the choice 'arg' names, read from the formals of the
# method that calls it (its default the first choice, a unique prefix the choice it starts);
# anything else fails naming the argument and its choices. Called in the method's own body, not
# inside another call's argument, so that the method is its caller.
choose_arg <- function(arg, call = user_call(sys.call(-1L))) {
    what <- deparse1(substitute(arg))
    choices <- eval(formals(sys.function(sys.parent()))[[what]])
    if (identical(arg, choices))
        return(choices[1L])
    i <- if (is.character(arg) && length(arg) == 1L && !is.na(arg) && nzchar(arg)) pmatch(arg, choices)
         else NA_integer_
    if (is.na(i))
        signal_error(choices_message(what, choices), call)
    choices[i]
}

# Fails on any argument in '...': a method's way of refusing what it does not know. Called as
# the method's first statement, it reports the user's call to the method (sys.call(-1L)).
no_dots <- function(..., call = user_call(sys.call(-1L))) {
    if (...length()) {
        # The argument as the user typed it (a fit given by name stays its name), a value shortened.
        args <- as.list(substitute(list(...)))[-1L]
        nms <- names(args)
        arg <- args[[1L]]
        what <- if (!is.null(nms) && nzchar(nms[1L])) sprintf("'%s'", nms[1L])
                else if (is.language(arg) || is.atomic(arg) && length(arg) <= 10L) deparse1(arg)
                else sprintf("<%s>", class(arg)[1L])
        if (is.null(nms) || !nzchar(nms[1L])) {
            if (nchar(what) > 60L) what <- paste0(substr(what, 1L, 57L), "...")
            what <- sprintf("(%s)", what)
        }
        signal_error(paste("unused argument", what), call)
    }
}

# Anchors further than this many cycles from every day are taken for a mistake.
far_anchor_cycles <- 50

# Whether the first day lies within far_anchor_cycles cycles 'year' of the first anchor (checked
# integer days and anchors; 'year' the longest cycle): then not every anchor is far from every day.
first_pair_near <- function(day, anchor, year)
    length(day) > 0L && length(anchor) > 0L && !is.na(day[1L]) && !is.na(anchor[1L]) && !is.na(year[1L]) &&
        abs(as.double(day[1L]) - anchor[1L]) <= far_anchor_cycles * year[1L]

# Warns, class "seasonalLeafN_anchor", when every anchor lies more than far_anchor_cycles cycles
# of 'year' days (the longest cycle) from every day: most likely a day of year, which is read as
# a day of 1970. 'rd' and 'ra' are the ranges of the days and of the anchors (value_range()); all
# NA warns of nothing. 'fix' tells how to give an anchor for each year.
warn_far_anchors <- function(rd, ra, year, call, fix = "anchorEachYear(day, \"MM-DD\")") {
    if (length(rd) != 2L || length(ra) != 2L || !isTRUE(year >= 1))
        return(invisible(FALSE))
    gap <- max(as.double(ra[1L]) - rd[2L], as.double(rd[1L]) - ra[2L])
    if (gap <= far_anchor_cycles * year)
        return(invisible(FALSE))
    signal_warning(sprintf(paste0("every 'daymaxLN' lies more than %d cycles from every day: it looks like a ",
                                  "day of year, which is read as a day of 1970; give a Date or a day number ",
                                  "of the data's years, or %s for an anchor in each year"),
                           far_anchor_cycles, fix), call, "anchor")
    invisible(TRUE)
}

# The longest cycle among 'dayinyear' (checked integers), NA when all are NA.
longest_cycle <- function(dayinyear, r = NULL) {
    if (length(dayinyear) == 1L)
        return(dayinyear)
    r <- if (is.null(r)) value_range(dayinyear) else r
    if (length(r)) r[2L] else NA_integer_
}
