# Validation of the calibration's 95% intervals by simulation: the coverage of the levels'
# profile intervals (maxLN, minLN, their midpoint and difference), the anchor's confidence set
# and the prediction interval of a new observation (with its weight), in
# - the designs of a season's field work: observations spread over two years and within one
#   season of 120 days, at n = 12, 20 and 40, noise sd 0.1;
# - weak designs: n = 8 in one window of 120 days on the rise of the curve (centred on its
#   steepest part), on its peak, or on the flank between them, and n = 8 over two years; noise
#   sd half the difference of the levels, each observation's sd drawn between half and twice
#   that and known (weights 1 / sd^2);
# - the robust fit: 40 observations over two years, noise sd 0.05, clean and with 5% of them
#   shifted by +20 sd; its bias, anchor error and interval widths against the plain fit.
# Each run draws a true anchor uniformly over the cycle. An interval that is NA counts as a miss;
# a miss is told by its side (the interval wholly below the truth, or wholly above it).
# Usage: Rscript bench/fit-coverage.R OUT.csv [RUNS]   (RUNS per design, default 10000: a Monte
#        Carlo standard error of 0.002 at 95%, so that a coverage near the target's edge is told; writes
#        OUT.csv and, beside it, OUT-robust.csv)
#        Rscript bench/fit-coverage.R --smoke          (a handful of runs: keeps it from rotting)
library(seasonalLeafN)

args <- commandArgs(trailingOnly = TRUE)
smoke <- identical(args, "--smoke")
runs <- if (smoke) 4L else if (length(args) > 1L) as.integer(args[[2L]]) else 10000L
level <- 0.95
truth <- c(maxLN = 2.4, minLN = 1.6)
truth <- c(truth, midpoint = mean(truth), difference = truth[[1L]] - truth[[2L]])
lat <- 52  # north: the anchor is the curve's low, its peak half a cycle later

# A design: its days (given the true anchor), the noise sd of each observation, weighted or not,
# robust or not, the share of outliers.
design <- function(n, days, sd, weighted = FALSE, robust = FALSE, outliers = 0)
    list(n = n, days = days, sd = sd, weighted = weighted, robust = robust, outliers = outliers)
spread <- function(span) function(anchor, n) sort(sample(span, n))
window <- function(centre) function(anchor, n) anchor + sort(sample(centre + (-60):59, n))
hetero <- function(n) 0.4 * 2^stats::runif(n, -1, 1)
designs <- list(
    "two years, n = 12" = design(12L, spread(0:729), function(n) rep(0.1, n)),
    "two years, n = 20" = design(20L, spread(0:729), function(n) rep(0.1, n)),
    "two years, n = 40" = design(40L, spread(0:729), function(n) rep(0.1, n)),
    "one season, n = 12" = design(12L, spread(100:219), function(n) rep(0.1, n)),
    "one season, n = 20" = design(20L, spread(100:219), function(n) rep(0.1, n)),
    "one season, n = 40" = design(40L, spread(100:219), function(n) rep(0.1, n)),
    "weak: rise, n = 8" = design(8L, window(91L), hetero, weighted = TRUE),
    "weak: peak, n = 8" = design(8L, window(182L), hetero, weighted = TRUE),
    "weak: flank, n = 8" = design(8L, window(137L), hetero, weighted = TRUE),
    "weak: two years, n = 8" = design(8L, spread(0:729), hetero, weighted = TRUE),
    "robust, clean" = design(40L, spread(0:729), function(n) rep(0.05, n), robust = TRUE),
    "robust, 5% outliers" = design(40L, spread(0:729), function(n) rep(0.05, n), robust = TRUE,
                                   outliers = 0.05))

# Whether the interval [lo, hi] holds x; NA intervals miss. Where it misses, on which side: wholly
# below x or wholly above it (an NA interval is neither).
holds <- function(lo, hi, x) !is.na(lo) && !is.na(hi) && lo <= x && x <= hi
below <- function(lo, hi, x) !is.na(hi) && hi < x
above <- function(lo, hi, x) !is.na(lo) && lo > x

# One run of design 'd': per interval whether it holds the truth and whether it is NA; for the
# robust designs also the estimates, the anchor's error and the widths, robust and plain.
one_run <- function(seed, d) {
    set.seed(seed)
    anchor <- sample(0:364, 1L)
    day <- d$days(anchor, d$n)
    sd <- d$sd(d$n)
    y <- seasonalLeafN(day, truth[[1L]], truth[[2L]], anchor, lat) + stats::rnorm(d$n, sd = sd)
    shifted <- if (d$outliers > 0) sample.int(d$n, round(d$outliers * d$n))
    y[shifted] <- y[shifted] + 20 * sd[shifted]
    w <- if (d$weighted) 1 / sd^2
    fit <- suppressWarnings(fitSeasonalLeafN(day, y, lat, weights = w, robust = d$robust))
    parm <- names(truth)
    ci <- confint(fit, parm = c(parm, "daymaxLN"), level = level)
    set <- attr(ci, "anchor.set")
    # The true anchor among the candidates (a cycle from the first day), and a cycle either side.
    a <- min(day) + (anchor - min(day)) %% 365 + c(-365, 0, 365)
    in_set <- !anyNA(set$from) && any(outer(a, set$from, ">=") & outer(a, set$to, "<="))
    # A new observation on a day of the design, with its own noise (and weight).
    new <- d$days(anchor, 1L)
    sd_new <- d$sd(1L)
    y_new <- seasonalLeafN(new, truth[[1L]], truth[[2L]], anchor, lat) + stats::rnorm(1L, sd = sd_new)
    pr <- if (d$weighted) predict(fit, new, interval = "prediction", level = level, weights = 1 / sd_new^2)
          else predict(fit, new, interval = "prediction", level = level)
    wald <- confint(fit, parm = c("maxLN", "minLN"), level = level, method = "wald")
    hit <- c(vapply(parm, function(p) holds(ci[p, 1L], ci[p, 2L], truth[[p]]), NA),
             daymaxLN = in_set, prediction = holds(pr[1L, "lwr"], pr[1L, "upr"], y_new),
             "maxLN, Wald" = holds(wald[1L, 1L], wald[1L, 2L], truth[[1L]]),
             "minLN, Wald" = holds(wald[2L, 1L], wald[2L, 2L], truth[[2L]]))
    na <- c(is.na(ci[parm, 1L]) | is.na(ci[parm, 2L]), daymaxLN = anyNA(set$from),
            prediction = anyNA(pr[1L, c("lwr", "upr")]), "maxLN, Wald" = anyNA(wald[1L, ]),
            "minLN, Wald" = anyNA(wald[2L, ]))
    names(na) <- names(hit)
    # One-sided misses of the intervals with two ends (the anchor's set has none on a cycle).
    side <- function(f) c(vapply(parm, function(p) f(ci[p, 1L], ci[p, 2L], truth[[p]]), NA),
                          daymaxLN = NA, prediction = f(pr[1L, "lwr"], pr[1L, "upr"], y_new),
                          "maxLN, Wald" = f(wald[1L, 1L], wald[1L, 2L], truth[[1L]]),
                          "minLN, Wald" = f(wald[2L, 1L], wald[2L, 2L], truth[[2L]]))
    out <- c(hit = hit, na = na, below = side(below), above = side(above))
    if (d$robust) {
        plain <- suppressWarnings(fitSeasonalLeafN(day, y, lat, weights = w))
        pci <- confint(plain, parm = c("maxLN", "minLN"), level = level)
        err <- function(f) abs((coef(f)[["daymaxLN"]] - anchor + 182) %% 365 - 182)
        width <- function(m, p) m[[p, 2L]] - m[[p, 1L]]
        out <- c(out, est.maxLN = coef(fit)[["maxLN"]], est.minLN = coef(fit)[["minLN"]],
                 anchor.error = err(fit), width.maxLN = width(ci, "maxLN"), width.minLN = width(ci, "minLN"),
                 plain.maxLN = coef(plain)[["maxLN"]], plain.minLN = coef(plain)[["minLN"]],
                 plain.anchor.error = err(plain), plain.width.maxLN = width(pci, "maxLN"),
                 plain.width.minLN = width(pci, "minLN"),
                 plain.hit.maxLN = holds(pci[1L, 1L], pci[1L, 2L], truth[[1L]]),
                 plain.hit.minLN = holds(pci[2L, 1L], pci[2L, 2L], truth[[2L]]))
    }
    out
}

cores <- if (.Platform$OS.type == "unix") max(1L, parallel::detectCores(logical = TRUE) - 1L) else 1L
rows <- list()
robust_rows <- list()
started <- Sys.time()
for (i in seq_along(designs)) {
    d <- designs[[i]]
    seeds <- 1e6 * i + seq_len(runs)
    res <- parallel::mclapply(seeds, one_run, d = d, mc.cores = cores)
    bad <- vapply(res, inherits, NA, "try-error")
    if (any(bad))
        stop(sprintf("design '%s': %s", names(designs)[i], res[bad][[1L]]))
    res <- do.call(rbind, res)
    hits <- res[, startsWith(colnames(res), "hit."), drop = FALSE]
    nas <- res[, startsWith(colnames(res), "na."), drop = FALSE]
    lows <- res[, startsWith(colnames(res), "below."), drop = FALSE]
    highs <- res[, startsWith(colnames(res), "above."), drop = FALSE]
    parm <- sub("^hit\\.", "", colnames(hits))
    cover <- colMeans(hits)
    rows[[i]] <- data.frame(
        design = names(designs)[i], n = d$n, runs = runs, parameter = parm, coverage = unname(cover),
        na_share = unname(colMeans(nas)), below_share = unname(colMeans(lows)),
        above_share = unname(colMeans(highs)), mc_se = unname(sqrt(cover * (1 - cover) / runs)),
        target = ifelse(grepl("Wald", parm), "(comparison)", if (d$robust) "90-97%" else "93-97%"),
        met = ifelse(grepl("Wald", parm), NA,
                     if (d$robust) cover >= 0.90 & cover <= 0.97 else cover >= 0.93 & cover <= 0.97))
    if (d$robust) {
        col <- function(nm) res[, nm]
        diff_true <- truth[["difference"]]
        robust_rows[[length(robust_rows) + 1L]] <- data.frame(
            design = names(designs)[i], runs = runs,
            fit = c("robust", "plain"),
            bias_maxLN = c(mean(col("est.maxLN")), mean(col("plain.maxLN"))) - truth[["maxLN"]],
            bias_minLN = c(mean(col("est.minLN")), mean(col("plain.minLN"))) - truth[["minLN"]],
            bias_share = c(max(abs(c(mean(col("est.maxLN")) - truth[["maxLN"]],
                                     mean(col("est.minLN")) - truth[["minLN"]]))),
                           max(abs(c(mean(col("plain.maxLN")) - truth[["maxLN"]],
                                     mean(col("plain.minLN")) - truth[["minLN"]])))) / diff_true,
            median_anchor_error = c(stats::median(col("anchor.error")), stats::median(col("plain.anchor.error"))),
            width_ratio = c(max(stats::median(col("width.maxLN")) / stats::median(col("plain.width.maxLN")),
                                stats::median(col("width.minLN")) / stats::median(col("plain.width.minLN"))), 1),
            coverage_maxLN = c(mean(col("hit.maxLN")), mean(col("plain.hit.maxLN"))),
            coverage_minLN = c(mean(col("hit.minLN")), mean(col("plain.hit.minLN"))))
    }
}
res <- do.call(rbind, rows)
rob <- do.call(rbind, robust_rows)
elapsed <- as.numeric(Sys.time() - started, units = "secs")
if (smoke) {
    cat(sprintf("fit coverage smoke: %d runs over %d designs in %.1f s, every interval computed\n",
                runs * length(designs), length(designs), elapsed))
    quit(save = "no")
}
write.csv(res, args[[1L]], row.names = FALSE)
write.csv(rob, sub("(\\.csv)?$", "-robust.csv", args[[1L]]), row.names = FALSE)
for (i in seq_len(nrow(res)))
    cat(sprintf("%-24s %-12s coverage %.3f (+- %.3f, NA %.3f)  %s\n", res$design[i], res$parameter[i],
                res$coverage[i], 2 * res$mc_se[i], res$na_share[i],
                if (is.na(res$met[i])) "(comparison)" else if (res$met[i]) paste("within", res$target[i])
                else paste("OUTSIDE", res$target[i])))
print(rob, digits = 3, row.names = FALSE)
cat(sprintf("%d runs in %.0f s on %d cores\n", runs * length(designs), elapsed, cores))
