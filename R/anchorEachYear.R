# anchorEachYear(): for each day, the same month and day in that day's own calendar year, the
# per-year anchor that keeps the seasonal curve from drifting against the calendar. The work is
# done once per year spanned, in proleptic Gregorian arithmetic on day numbers (as R's Dates are),
# and each day only looks its anchor up.

anchorEachYear <- function(day, monthday) {
    call <- sys.call()
    md <- month_day(monthday, call)
    dated <- inherits(day, "Date")
    nms <- names(day)
    # A Date's fraction of a day needs no flooring: the lookup below finds the year it lies in.
    # Dates are read through their methods here and unclassed only once, for the lookup.
    x <- if (!dated) as_days(day, "day", call)
    r <- unclass(value_range(if (dated) day else x))
    if (dated && !all(is.finite(r))) {  # an infinite Date falls in no year
        day[is.infinite(unclass(day))] <- NA
        r <- unclass(value_range(day))
    }
    if (!length(r))
        return(anchors_as(rep_len(NA_real_, length(day)), dated, nms))
    years <- seq(year_of(floor(r[1L])), year_of(floor(r[2L])))
    # 29 February falls on 28 February in years without it.
    days <- if (md[1L] == 2 && md[2L] == 29) ifelse(leap_year(years), 29, 28) else md[2L]
    anchors <- civil_day(years, md[1L], days)
    if (!dated)  # beyond the day numbers the routine takes
        anchors <- as.integer(ifelse(abs(anchors) > 2147483647, NA, anchors))
    starts <- civil_day(years, 1, 1)
    first <- floor(r[1L])
    span <- floor(r[2L]) - first + 1
    if (span > 4 * length(day))  # few days over a long span: each is looked up among the years
        return(anchors_as(anchors[findInterval(if (dated) unclass(day) else x, starts)], dated, nms))
    # Otherwise the anchor of every day of the span, in one table, and each day's own from it.
    per_day <- rep.int(anchors, diff(c(pmax(starts, first), first + span)))
    at <- if (dated) unclass(day) - (first - 1)
          else if (first > -2147483647) x - as.integer(first - 1)  # integers where they fit
          else x - (first - 1)
    anchors_as(per_day[at], dated, nms)
}

# The anchors as Dates or day numbers, with the names of the days.
anchors_as <- function(x, dated, nms) {
    if (dated)
        class(x) <- "Date"
    else
        x <- as.integer(x)
    if (!is.null(nms))
        names(x) <- nms
    x
}

# The month and day of "MM-DD" as two numbers; 29 February is allowed.
month_day <- function(monthday, call) {
    ok <- is.character(monthday) && length(monthday) == 1L && !is.na(monthday) &&
        grepl("^[0-9]{2}-[0-9]{2}$", monthday)
    if (ok) {
        md <- as.numeric(strsplit(monthday, "-", fixed = TRUE)[[1L]])
        ok <- md[1L] >= 1 && md[1L] <= 12 && md[2L] >= 1 &&
            md[2L] <= c(31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31)[md[1L]]
    }
    if (!ok)
        signal_error("'monthday' must be one month and day as \"MM-DD\", such as \"01-20\"", call)
    md
}

# Whether each year is a leap year of the Gregorian calendar.
leap_year <- function(y) y %% 4 == 0 & (y %% 100 != 0 | y %% 400 == 0)

# The day number (days since 1970-01-01) of year y, month m, day d, counted in 400-year eras of
# 146097 days from 1 March of year 0, so that the leap day ends its year.
civil_day <- function(y, m, d) {
    y <- y - (m <= 2)
    era <- y %/% 400
    yoe <- y - era * 400
    doy <- (153 * ((m + 9) %% 12) + 2) %/% 5 + d - 1
    era * 146097 + yoe * 365 + yoe %/% 4 - yoe %/% 100 + doy - 719468
}

# The calendar year of day number z, the inverse of civil_day().
year_of <- function(z) {
    z <- z + 719468
    era <- z %/% 146097
    doe <- z - era * 146097
    yoe <- (doe - doe %/% 1460 + doe %/% 36524 - doe %/% 146096) %/% 365
    doy <- doe - (365 * yoe + yoe %/% 4 - yoe %/% 100)
    yoe + era * 400 + ((5 * doy + 2) %/% 153 >= 10)
}
