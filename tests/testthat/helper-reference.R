# The curve written out in R, one rounded operation at a time, element by element: an independent
# reference. Any argument may be a vector as long as 'day'.
reference <- function(day, maxLN, minLN, daymaxLN, lat, dayinyear = 365L) {
    f <- (as.double(day) - as.double(daymaxLN)) / dayinyear
    north <- rep_len(lat > 0, length(f))
    temp <- ifelse(north, sin((f - 0.25) * 6.283), sin((f + 0.25) * 6.283))
    structure((maxLN + minLN) * 0.5 + (maxLN - minLN) * temp, names = names(day))
}

# The routine called through .C as a host does; day and leafN include R's element 1, which is the
# routine's element 0.
raw_call <- function(day, maxLN = 3, minLN = 1, daymaxLN = 0L, lat = 45, dayinyear = 365L,
                     n = length(day) - 1L, leafN = rep(-99, length(day))) {
    .C("TOPLNseasonal", maxLN, minLN, day, daymaxLN, dayinyear, lat, n, leafN = leafN,
       NAOK = TRUE, PACKAGE = "seasonalLeafN")
}

# seasonalLeafN() with good arguments, any of which the call replaces.
call_with <- function(...) {
    args <- modifyList(list(day = 1:3, maxLN = 3, minLN = 1, daymaxLN = 1L, lat = 45), list(...))
    do.call(seasonalLeafN, args)
}
