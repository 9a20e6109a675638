# The home of the .C calls to the compiled routine TOPLNseasonal (seasonalLeafN()'s scalar paths
# write routine_one() out in place, for speed), and of the facts R code shares with the routine:
# the phase of its sine (a cycle of 6.283 radians, a quarter cycle's shift by hemisphere), its sine
# terms on their own, and its recombination of the two levels with a sine term.
#
# The routine computes leafN = (maxLN + minLN) * 0.5 + (maxLN - minLN) * temp, with
# temp = sin((f -+ 0.25) * 6.283), f = (day - daymaxLN) / dayinyear, "-" in the north (lat > 0).

# The routine's cycle in radians and the shift of the phase by a quarter cycle.
routine_cycle <- 6.283
routine_quarter <- 0.25

# The hemisphere of latitudes 'lat', as the routine tells it: TRUE in the north (above 0), FALSE
# in the south (0, -0 and below), NA where lat is NA. Every path in R asks this function.
lat_north <- function(lat) lat > 0

# The routine's shift of the year fraction: -0.25 in the north, 0.25 in the south (exact, NA
# where north is).
phase_shift <- function(north) routine_quarter - (2 * routine_quarter) * north

# The derivatives of the curve by maxLN and by minLN at sine terms 'temp': 0.5 + temp, 0.5 - temp.
level_gradient <- function(temp) list(maxLN = 0.5 + temp, minLN = 0.5 - temp)

# Error bounds of the routine's arithmetic, for the screens that rule candidate anchors out
# without a call (fit-engine.R, fit-pixels.R); u = 2^-53.
# - The math library's sin and cos are taken to be within 2^-50 of the true value: 8 units in the
#   last place of values near 1, where their versions differ in the last one.
# - The routine's sine argument ((t / Y) -+ 0.25) * 6.283 at day differences t is within
#   3.01 u 6.283 (|t| / Y + 0.25) of its real value (a subtraction, a division, an addition and a
#   multiplication, each rounded once).
sin_error <- 2^-50
sine_argument_error <- function(t, year) 3.01 * 2^-53 * routine_cycle * (t / year + routine_quarter)

# The derivative of the sine term by the day, at differences 'elapsed' = day - anchor (doubles).
sine_slope <- function(elapsed, year, north)
    cos((elapsed / year + phase_shift(north)) * routine_cycle) * routine_cycle / year

# The levels' recombination with sine terms 'temp', as the routine does it: one rounding per
# operation, which R's arithmetic also does. Callers that combine many terms with the same levels
# take its two parts once, curve_mid() and curve_swing(), and combine them by curve_from_parts():
# the same operations, so the same bits.
curve_mid <- function(maxLN, minLN) (maxLN + minLN) * 0.5
curve_swing <- function(maxLN, minLN) maxLN - minLN
curve_from_parts <- function(mid, swing, temp) mid + swing * temp
curve_from_terms <- function(maxLN, minLN, temp) (maxLN + minLN) * 0.5 + (maxLN - minLN) * temp

# The output of a one-element call; .C copies it, so the constant is never written.
one_value_out <- double(2L)

# The routine at one day 'day' with one set of parameters: plain scalars of its types, none of
# them NA or infinite, so that .C's own check of them (cheaper than NAOK = TRUE) passes. The
# routine never touches its element 0, which is R's first element, so the day goes into element 1
# and the value comes from element 1 of the output.
routine_one <- function(day, maxLN, minLN, daymaxLN, lat, dayinyear)
    .C(TOPLNseasonal, maxLN, minLN, c(0L, day), daymaxLN, dayinyear, lat, 1L, one_value_out)[[8L]][2L]

# The routine over the days 'day' (integer, NA allowed, at least one) with one set of parameters
# as for routine_one(): the first value from a one-element call goes into the output vector, and
# the long call gets the days as they are, with a count of n - 1, and leaves that first value
# where it is. Nothing is padded or copied beyond what .C copies. The value at an NA day is
# arbitrary: the callers set it to NA.
routine_at <- function(day, maxLN, minLN, daymaxLN, lat, dayinyear) {
    first <- if (is.na(day[1L])) NA_real_
             else routine_one(day[1L], maxLN, minLN, daymaxLN, lat, dayinyear)
    n <- length(day)
    if (n == 1L)
        return(first)
    .C(TOPLNseasonal, maxLN, minLN, day, daymaxLN, dayinyear, lat, n - 1L, rep_len(first, n),
       NAOK = TRUE)[[8L]]
}

# The curve at checked days 'day' (integer, NA allowed, any length) with one set of checked
# parameters, none of them NA; NA days give NA.
curve_at <- function(day, maxLN, minLN, daymaxLN, lat, dayinyear) {
    if (!length(day))
        return(double(0L))
    leafN <- routine_at(day, maxLN, minLN, daymaxLN, lat, dayinyear)
    if (anyNA(day))
        leafN[is.na(day)] <- NA_real_
    leafN
}

# The levels whose recombination is the sine term itself: a midpoint of 0 and a swing of 1.
sine_max <- 0.5
sine_min <- -0.5

# The routine's sine term of each integer day 'd' against 'anchor', for one cycle length and
# hemisphere: its value with the levels sine_max and sine_min, exactly the term.
routine_terms <- function(d, anchor, year, north)
    routine_at(d, sine_max, sine_min, anchor, if (north) 1 else -1, year)

# The routine's sine term of each row: days 'day' against anchors 'anchor' (integers, each of
# length 1 or n), cycle lengths 'year' and hemispheres 'north' (length 1 or n). NA where any of
# them is NA. The term depends on a row only through day - anchor, the cycle length and the
# hemisphere, and the routine's difference is exact: so the integer difference against anchor 0
# gives the same bits, and a difference beyond 32 bits is a day within range against an anchor at
# either end of the range. 'year_range', when given, is value_range(year) (as for difference_terms()).
sine_terms <- function(day, anchor, year, north, year_range = NULL) {
    if (length(day) == 1L && length(anchor) == 1L && (length(north) > 1L || length(year) > 1L)) {
        # One difference for every row: one term for each pair of cycle length and hemisphere.
        pairs <- site_pairs(year, north)
        terms <- double(length(pairs$year))
        for (j in seq_along(terms))
            terms[j] <- sine_terms(day, anchor, pairs$year[j], pairs$north[j])
        return(terms[pairs$code])
    }
    # Cycle lengths spread over more values than half the rows: no table of terms can pay (see
    # difference_terms()), and the terms are computed here from the days and anchors as doubles,
    # whose difference is exact (as the routine's is) at any distance: no integer difference to
    # allocate, test for NA and mend where it leaves 32 bits.
    if (length(year) > 1L) {
        ry <- if (is.null(year_range)) value_range(year) else year_range
        if (length(ry) == 2L && 2 * (ry[2L] - as.double(ry[1L]) + 1) > max(length(day), length(anchor)))
            return(sin(((as.double(day) - anchor) / year + phase_shift(north)) * routine_cycle))
    }
    # Integer arithmetic: NA where either day is NA, or where the difference leaves 32 bits (days
    # that are differences already, against 0, as they are).
    d <- if (identical(anchor, 0L)) day else suppressWarnings(day - anchor)
    far <- if (anyNA(d)) which(is.na(d) & !is.na(day) & !is.na(anchor)) else integer(0L)
    temp <- difference_terms(d, 0L, year, north, year_range)
    if (length(far)) {
        gap <- as.double(at_rows(day, far)) - at_rows(anchor, far)
        for (up in c(TRUE, FALSE)) {
            at <- which((gap > 0) == up)
            if (!length(at))
                next
            edge <- if (up) -2147483647L else 2147483647L
            rows <- far[at]
            temp[rows] <- difference_terms(as.integer(gap[at] + edge), edge, at_rows(year, rows),
                                           at_rows(north, rows))
        }
    }
    temp
}

# The pairs of cycle length and hemisphere among rows (or sites) with cycle lengths 'year' and
# hemispheres 'north' (each of length 1 or n): 'code' is each row's pair (1 to k, NA where either
# is NA; one value when all rows share it), 'year' and 'north' the k pairs. With one cycle length
# both hemispheres are pairs, present or not, so that the code is north + 1.
site_pairs <- function(year, north) {
    none <- list(code = NA_integer_, year = integer(0L), north = logical(0L))
    if (length(year) == 1L && length(north) == 1L)
        return(if (is.na(year) || is.na(north)) none else list(code = 1L, year = year, north = north))
    if (length(year) == 1L)
        return(if (is.na(year)) none
               else list(code = north + 1L, year = c(year, year), north = c(FALSE, TRUE)))
    years <- unique(year)
    years <- years[!is.na(years)]
    key <- (match(year, years) - 1L) * 2L + north
    present <- sort(unique(key))  # sort() drops NA
    code <- if (length(present) == 1L && !anyNA(key)) 1L else match(key, present)
    list(code = code, year = years[present %/% 2L + 1L], north = present %% 2L == 1L)
}

# Whether the first rows' differences 'd' alone span more than length(d) / bins days, so that no
# table of 'bins' pairs over the span can pay: then the other rows need not be read for it.
span_rules_out <- function(d, bins) {
    r <- value_range(d[seq_len(min(length(d), 1024L))])
    length(r) == 2L && bins * (r[2L] - as.double(r[1L]) + 1) > length(d)
}

# x[i], or x itself when it holds one value for every row.
at_rows <- function(x, i) if (length(x) == 1L) x else x[i]

# The sine term of each day difference 'd' against 'anchor'. 'year' and 'north' have length 1 or
# that of d; rows where any of the three is NA get NA; 'year_range', when given, is value_range(year)
# for a vector 'year'. One cycle length and hemisphere: one routine
# call. Differences usually span far fewer days than there are rows (a table of sites over some
# years), so where a few pairs of cycle length and hemisphere cover it, each pair's terms are
# computed once by the routine for every difference in the span and looked up. Otherwise (many
# pairs, or wide spans) the terms are computed here, in R, in the routine's own operations:
# f = (d - anchor) / year, then sin((f -+ 0.25) * 6.283), one IEEE double rounding each (each of
# R's operations is a pass of its own over the vector, so none can be fused with the next), with
# the same sin of the same math library (tests/testthat/test-routine.R compares the bits with the
# routine's). A call for each pair would cost microseconds per pair, and sorting the rows by pair
# more than the arithmetic.
difference_terms <- function(d, anchor, year, north, year_range = NULL) {
    # One cycle length or hemisphere for all rows, and NA: every term is NA, and no call is made.
    if (length(year) == 1L && is.na(year) || length(north) == 1L && is.na(north))
        return(rep_len(NA_real_, length(d)))
    if (length(d) == 1L)
        return(if (is.na(d)) NA_real_ else routine_terms(d, anchor, year, north))
    # Each pair has a code from 0: twice the cycle length's number, plus 1 in the north. A lookup
    # table needs a code for each possible pair, at most one entry per row in all, and a routine
    # call for each pair present, few against the rows. Cycle lengths spread over more values
    # than half the rows rule a table out before the differences are read.
    key <- NULL
    width <- 1
    if (length(year) > 1L) {
        ry <- if (is.null(year_range)) value_range(year) else year_range
        if (!length(ry))
            return(rep_len(NA_real_, length(d)))
        width <- ry[2L] - as.double(ry[1L]) + 1
    }
    if (2 * width <= length(d) && !(length(year) > 1L && span_rules_out(d, 2 * width))) {
        r <- value_range(d)
        if (!length(r))
            return(rep_len(NA_real_, length(d)))
        span <- r[2L] - as.double(r[1L]) + 1
        if (length(year) == 1L) {
            key <- north
            bins <- 2L
        } else if (2 * width * span <= length(d)) {
            key <- (year - ry[1L]) * 2L + north
            bins <- as.integer(2 * width)
        }
    }
    codes <- NULL
    if (!is.null(key)) {
        one_side <- length(north) == 1L
        codes <- if (length(key) == 1L) as.integer(key)
                 else if (length(year) == 1L) 0:1
                 else if (bins * span * 16 <= length(d))
                     seq.int(if (one_side) as.integer(north) else 0L, bins - 1L, by = if (one_side) 2L else 1L)
                 else which(tabulate(key + 1L, bins) > 0L) - 1L
        if (length(codes) > max(2L, length(d) %/% 2048L))
            codes <- NULL
    }
    if (is.null(codes) || length(key) > 1L && bins * span > length(d)) {
        # The terms in R, row by row, f - 0.25 being exactly f + -0.25.
        shift <- phase_shift(north)
        # f = (d - anchor) / year, unnamed so that each step may reuse its memory.
        return(sin(((if (identical(anchor, 0L)) d / year else (as.double(d) - anchor) / year) + shift) *
                   routine_cycle))
    }
    # The terms of the days 'days' for one code.
    terms_of <- function(code, days) {
        y <- if (length(year) == 1L) year else ry[1L] + code %/% 2L
        routine_terms(days, anchor, as.integer(y), code %% 2L == 1L)
    }
    if (bins * span > length(d)) {
        # One pair, over a wide span: one call over the rows.
        temp <- terms_of(codes, d)
        if (anyNA(d))
            temp[is.na(d)] <- NA_real_
        return(temp)
    }
    # One lookup table of span terms per pair, laid out by code; each row looks its term up.
    span <- as.integer(span)
    at <- if (r[1L] > -2147483647L) d - (r[1L] - 1L) else d - r[1L] + 1L
    if (length(key) == 1L)
        return(terms_of(codes, seq.int(r[1L], r[2L]))[at])
    lookup <- double(bins * span)
    for (code in codes)
        lookup[code * span + seq_len(span)] <- terms_of(code, seq.int(r[1L], r[2L]))
    lookup[at + key * span]
}
