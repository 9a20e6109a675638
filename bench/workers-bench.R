# R benchmark of the pattern that scales over workers: each worker computes its share of the sites
# and reduces it to a yearly mean and maximum per site, so only two numbers a site travel back.
# The same work, 10,000 sites x 30 years of days (about 1.1 x 10^8 elements, near a year of a
# 0.5-degree global grid), on 1, 2, 4 and 8 PSOCK workers; the summaries must equal the local ones.
# Usage: Rscript bench/workers-bench.R OUT.csv   (full run)
#        Rscript bench/workers-bench.R --smoke   (two workers at a tiny size, no output)
library(seasonalLeafN)
source(file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE))), "start-workers.R"))

args <- commandArgs(trailingOnly = TRUE)
smoke <- identical(args, "--smoke")
nwork <- if (smoke) 2L else c(1L, 2L, 4L, 8L)
nsites <- if (smoke) 20L else 10000L
sites <- data.frame(site = seq_len(nsites), lat = seq(-60, 60, length.out = nsites), maxLN = 2.5,
                    minLN = seq(1.2, 1.8, length.out = nsites))
days <- if (smoke) 1:1000 else 1:(30L * 365L)

# One site's days, reduced where they are computed: their mean and their maximum.
reduce_site <- function(s, days) {
    leafN <- seasonalLeafN(days, s$maxLN, s$minLN, 60L, s$lat)
    c(site = s$site, mean = mean(leafN), max = max(leafN))
}
parts <- split(sites, sites$site)
local <- do.call(rbind, lapply(parts, reduce_site, days))

rows <- list()
for (w in nwork) {
    workers <- start_workers(w, c("days", "reduce_site"), environment())
    cl <- workers$cl
    startup <- workers$startup
    run <- function() do.call(rbind, parallel::parLapply(cl, parts, function(s) reduce_site(s, days)))
    if (!identical(run(), local))
        stop("the summaries of ", w, " worker(s) differ from the local ones")
    if (smoke) {
        cat("workers bench smoke: the summaries of", w, "workers agree\n")
    } else {
        m <- bench::mark(reduced = run(), check = FALSE, filter_gc = FALSE, min_iterations = 5L,
                         min_time = 3)
        rows[[length(rows) + 1L]] <- data.frame(
            case = "workers_reduced", n = nrow(sites) * length(days), sites = nrow(sites),
            days = length(days), workers = w, path = "reduced",
            median_s = as.numeric(m$median), min_s = as.numeric(m$min),
            mem_bytes = as.numeric(m$mem_alloc), result_bytes = as.numeric(object.size(local)),
            startup_s = startup)
        cat(sprintf("reduced, %d worker(s): %s\n", w, format(m$median)))
    }
    parallel::stopCluster(cl)
}
if (!smoke)
    write.csv(do.call(rbind, rows), args[[1L]], row.names = FALSE)
