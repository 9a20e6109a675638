# Validation of the calibration's 95% intervals by simulation: the coverage of the t intervals of
# maxLN and minLN (from vcov(), which carries the anchor's uncertainty into the levels) and of the
# anchor's confidence set (from the profile of the residual sum), for two designs, observations
# spread over two years and within one season of 120 days, at n = 12, 20 and 40. Each run draws a
# true anchor uniformly over the cycle, takes noisy observations of the curve, fits and checks.
# Usage: Rscript bench/fit-coverage.R OUT.csv [RUNS]   (RUNS per design and n, default 2000)
#        Rscript bench/fit-coverage.R --smoke          (a handful of runs: keeps it from rotting)
library(seasonalLeafN)

args <- commandArgs(trailingOnly = TRUE)
smoke <- identical(args, "--smoke")
runs <- if (smoke) 5L else if (length(args) > 1L) as.integer(args[[2L]]) else 2000L
level <- 0.95
truth <- c(maxLN = 2.4, minLN = 1.6)
noise <- 0.1
designs <- list("two years" = 0:729, "one season" = 100:219)
sizes <- c(12L, 20L, 40L)

# One run: TRUE/FALSE for whether each interval holds the truth.
one_run <- function(seed, span, n) {
    set.seed(seed)
    day <- sort(sample(span, n))
    anchor <- sample(0:364, 1L)
    y <- seasonalLeafN(day, truth[[1L]], truth[[2L]], anchor, 52) + rnorm(n, sd = noise)
    fit <- suppressWarnings(fitSeasonalLeafN(day, y, 52))
    ci <- confint(fit, level = level)
    set <- attr(ci, "anchor.set")
    # The true anchor among the candidates (a cycle from the first day), and a cycle either side.
    a <- min(day) + (anchor - min(day)) %% 365 + c(-365, 0, 365)
    # For comparison only: the level intervals of lm() at the fitted anchor, as if it were known.
    known <- confint(fitSeasonalLeafN(day, y, 52, anchors = coef(fit)[["daymaxLN"]]), level = level)
    c(maxLN = ci[1L, 1L] <= truth[[1L]] && truth[[1L]] <= ci[1L, 2L],
      minLN = ci[2L, 1L] <= truth[[2L]] && truth[[2L]] <= ci[2L, 2L],
      daymaxLN = any(outer(a, set$from, ">=") & outer(a, set$to, "<=")),
      "maxLN, anchor as if known" = known[1L, 1L] <= truth[[1L]] && truth[[1L]] <= known[1L, 2L],
      "minLN, anchor as if known" = known[2L, 1L] <= truth[[2L]] && truth[[2L]] <= known[2L, 2L])
}

cores <- if (.Platform$OS.type == "unix") max(1L, parallel::detectCores(logical = TRUE) - 1L) else 1L
rows <- list()
started <- Sys.time()
for (design in names(designs)) for (n in sizes) {
    seeds <- 1e6 * match(design, names(designs)) + 1e4 * n + seq_len(runs)
    hits <- parallel::mclapply(seeds, one_run, span = designs[[design]], n = n, mc.cores = cores)
    hits <- do.call(rbind, hits)
    cover <- colMeans(hits)
    rows[[length(rows) + 1L]] <- data.frame(
        design = design, n = n, runs = runs, parameter = names(cover), coverage = unname(cover),
        mc_se = sqrt(cover * (1 - cover) / runs),
        met = ifelse(grepl("as if known", names(cover)), NA, cover >= 0.93 & cover <= 0.97))
}
res <- do.call(rbind, rows)
if (smoke) {
    cat(sprintf("fit coverage smoke: %d fits in %.1f s, every interval computed\n",
                runs * length(designs) * length(sizes), as.numeric(Sys.time() - started, units = "secs")))
    quit(save = "no")
}
write.csv(res, args[[1L]], row.names = FALSE)
for (i in seq_len(nrow(res)))
    cat(sprintf("%-10s n = %2d  %-25s coverage %.3f (+- %.3f)  %s\n", res$design[i], res$n[i], res$parameter[i],
                res$coverage[i], 2 * res$mc_se[i],
                if (is.na(res$met[i])) "(comparison)" else if (res$met[i]) "within 93-97%" else "OUTSIDE 93-97%"))
