# R benchmarks: seasonalLeafN() against the raw .C call on prepared vectors and against the formula
# written in plain R, at several series lengths. All three must agree exactly.
# Usage: Rscript bench/r-bench.R OUT.csv   (full run)
#        Rscript bench/r-bench.R --smoke   (each once at tiny sizes, no output: keeps it from rotting)
library(seasonalLeafN)

args <- commandArgs(trailingOnly = TRUE)
smoke <- identical(args, "--smoke")
sizes <- if (smoke) c(1L, 365L) else c(1L, 365L, 1e4L, 1e6L, 1e7L)

maxLN <- 3
minLN <- 1
daymaxLN <- 172L
dayinyear <- 365L
lat <- 45

rows <- list()
for (n in sizes) {
    # A stored series, as read from data (not a compact 1:n sequence, which c() expands slowly).
    day <- seq_len(n) + 0L
    dayp <- c(0L, day)
    leafNp <- double(n + 1L)
    pkg <- seasonalLeafN(day, maxLN, minLN, daymaxLN, lat)
    raw <- .C("TOPLNseasonal", maxLN, minLN, dayp, daymaxLN, dayinyear, lat, n, leafN = leafNp,
              NAOK = TRUE, PACKAGE = "seasonalLeafN")$leafN[-1L]
    pure <- (maxLN + minLN) * 0.5 + (maxLN - minLN) * sin((((day - daymaxLN) / dayinyear) - 0.25) * 6.283)
    if (!identical(pkg, raw) || !identical(pkg, pure))
        stop(sprintf("the three paths disagree at n = %d", n))
    if (smoke) {
        cat(sprintf("r bench smoke: n = %d, the three paths agree\n", n))
        next
    }
    m <- bench::mark(
        seasonalLeafN = seasonalLeafN(day, maxLN, minLN, daymaxLN, lat),
        raw = .C("TOPLNseasonal", maxLN, minLN, dayp, daymaxLN, dayinyear, lat, n, leafN = leafNp,
                 NAOK = TRUE, PACKAGE = "seasonalLeafN"),
        pureR = (maxLN + minLN) * 0.5 + (maxLN - minLN) * sin((((day - daymaxLN) / dayinyear) - 0.25) * 6.283),
        check = FALSE, filter_gc = FALSE, min_iterations = if (n >= 1e7L) 5L else 20L,
        min_time = if (n >= 1e6L) 1 else 0.5)
    rows[[length(rows) + 1L]] <- data.frame(
        n = n, path = as.character(m$expression), median_s = as.numeric(m$median),
        min_s = as.numeric(m$min), mem_bytes = as.numeric(m$mem_alloc), result_bytes = as.numeric(object.size(pkg)))
    cat(sprintf("n = %8d: %s\n", n, paste(sprintf("%s %s", m$expression, format(m$median)), collapse = ", ")))
}
if (!smoke)
    write.csv(do.call(rbind, rows), args[[1L]], row.names = FALSE)
