# The curve written out in R, one rounded operation at a time: an independent reference.
reference <- function(day, maxLN, minLN, daymaxLN, lat, dayinyear = 365L) {
    f <- (as.double(day) - as.double(daymaxLN)) / dayinyear
    temp <- if (lat > 0) sin((f - 0.25) * 6.283) else sin((f + 0.25) * 6.283)
    (maxLN + minLN) * 0.5 + (maxLN - minLN) * temp
}

# The routine called through .C as a host does; day and leafN include R's element 1, which is the
# routine's element 0.
raw_call <- function(day, maxLN = 3, minLN = 1, daymaxLN = 0L, lat = 45, dayinyear = 365L,
                     n = length(day) - 1L, leafN = rep(-99, length(day))) {
    .C("TOPLNseasonal", maxLN, minLN, day, daymaxLN, dayinyear, lat, n, leafN = leafN,
       NAOK = TRUE, PACKAGE = "seasonalLeafN")
}
