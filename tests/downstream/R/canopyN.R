# The leaf nitrogen of a model's canopy, by the R function and by the raw routine.

canopyN <- function(day, lat) seasonalLeafN(day, maxLN = 2.4, minLN = 1.6, daymaxLN = 20L, lat = lat)

# The raw call as model code makes it: every argument given its exact type, the day and output
# vectors one element longer than the series (the routine's element 0).
canopyN_raw <- function(day, lat) {
    day <- as.integer(day)
    n <- length(day)
    .C(TOPLNseasonal, 2.4, 1.6, c(0L, day), 20L, 365L, as.double(lat), n,
       leafN = double(n + 1L), NAOK = TRUE)$leafN[-1L]
}
