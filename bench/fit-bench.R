# R benchmark of the calibration: fitSeasonalLeafN() over the default 365 candidate anchors at
# 100, 1,000 and 10,000 observations on distinct days (the most work for a given count), against
# one seasonalLeafN() call over 365,000 days, the same number of sine terms as the fit of 1,000.
# Usage: Rscript bench/fit-bench.R OUT.csv   (full run)
#        Rscript bench/fit-bench.R --smoke   (each once at a tiny size, prints a line: keeps it from rotting)
library(seasonalLeafN)

args <- commandArgs(trailingOnly = TRUE)
smoke <- identical(args, "--smoke")
sizes <- if (smoke) 10L else c(100L, 1000L, 10000L)

# Observations on distinct days spread over three times as many days (two years at least), with
# noise; the fit must land near the parameters they come from (the anchor whole cycles away at most).
observations <- function(n) {
    set.seed(n)
    day <- sort(sample.int(max(3L * n, 730L), n)) + 19000L
    list(day = day, leafN = seasonalLeafN(day, 2.4, 1.6, 19000L + 40L, 52) + rnorm(n, sd = 0.05))
}
check <- function(fit) {
    cf <- coef(fit)
    if (abs((cf[["daymaxLN"]] - 19040 + 182) %% 365 - 182) > 10 ||
        any(abs(cf[1:2] - c(2.4, 1.6)) > 0.1) || !identical(predict(fit, fit$day), fitted(fit)))
        stop("the fit is off: ", paste(format(cf), collapse = " "))
}

rows <- list()
for (n in sizes) {
    obs <- observations(n)
    fit <- fitSeasonalLeafN(obs$day, obs$leafN, 52)
    check(fit)
    if (smoke) {
        cat(sprintf("fit bench smoke: n = %d, anchor %d, the fit is near the truth\n",
                    n, as.integer(coef(fit)[["daymaxLN"]])))
        next
    }
    m <- bench::mark(fitSeasonalLeafN(obs$day, obs$leafN, 52), check = FALSE, filter_gc = FALSE,
                     min_iterations = 20L, min_time = 0.5)
    rows[[length(rows) + 1L]] <- data.frame(
        n = n, path = "fitSeasonalLeafN", median_s = as.numeric(m$median), min_s = as.numeric(m$min),
        mem_bytes = as.numeric(m$mem_alloc))
}
if (smoke) quit(save = "no")

day <- seq_len(365000L) + 0L
m <- bench::mark(seasonalLeafN(day, 2.4, 1.6, 172L, 52), check = FALSE, filter_gc = FALSE,
                 min_iterations = 20L, min_time = 0.5)
rows[[length(rows) + 1L]] <- data.frame(
    n = 365000L, path = "seasonalLeafN", median_s = as.numeric(m$median), min_s = as.numeric(m$min),
    mem_bytes = as.numeric(m$mem_alloc))
res <- do.call(rbind, rows)
write.csv(res, args[[1L]], row.names = FALSE)

base <- res$median_s[res$path == "seasonalLeafN"]
for (i in which(res$path == "fitSeasonalLeafN"))
    cat(sprintf("fit of %5d observations over 365 anchors: %8.2f ms, %5.2fx one seasonalLeafN() over 365,000 days\n",
                res$n[i], 1e3 * res$median_s[i], res$median_s[i] / base))
cat(sprintf("seasonalLeafN() over 365,000 days: %.2f ms; target for the fit of 1,000: at most 3x (%s)\n",
            1e3 * base, if (res$median_s[res$n == 1000L] <= 3 * base) "met" else "missed"))
