# Validation of the calibration's 95% intervals by simulation: the coverage of the levels'
# profile intervals (maxLN, minLN, their midpoint and difference), the anchor's confidence set
# and the prediction interval of a new observation (with its weight), in
# - the designs of a season's field work: observations spread over two years and within one
#   season of 120 days, at n = 12, 20 and 40, noise sd 0.1;
# - weak designs: n = 8 in one window of 120 days on the rise of the curve (centred on its
#   steepest part), on its peak, or on the flank between them, and n = 8 over two years; noise
#   sd half the difference of the levels, each observation's sd drawn between half and twice
#   that and known (weights 1 / sd^2);
# - no season or hardly any: n = 15 over one year and n = 40 over two with equal levels, and
#   n = 15 with a difference of 0.1 and 0.2 noise sd; the season test's rejections at 5% are
#   its size where there is no season;
# - the robust fit: clean normal noise over two years at n = 8, 12, 20 and 40 (sd 0.05), 5% of
#   40 shifted by +20 sd, and the breakdown designs: 25%, 30% and 35% of 40 shifted by +20 sd,
#   and 30% by 20 sd either way; its bias, anchor error, share of broken runs (|bias of maxLN|
#   > 0.05) and interval widths against the plain fit.
# - pooled fits of a plant type: 30 sites in both hemispheres with 3-8 observations each over two
#   years, each site's levels drawn about the type's 2.4 and 1.6 with sd 0.1, noise sd 0.1: the
#   type's levels and anchor under pool = "partial", the shared anchor under pool = "anchor", and
#   the borrowing of strength: the root mean square error of the sparse sites' levels (3-4
#   observations) under "partial" against their fits alone (at most 2,000 runs: each fits lmer()
#   at about a hundred candidates).
# Each run draws a true anchor uniformly over the cycle. An interval that is NA counts as a miss;
# a miss is told by its side (the interval wholly below the truth, or wholly above it).
# Usage: Rscript bench/fit-coverage.R OUT.csv [RUNS [DESIGNS]]   (RUNS per design, default 10000: a
#        Monte Carlo standard error of 0.002 at 95%, so that a coverage near the target's edge is
#        told; DESIGNS a regexp of the designs' names, default all; writes OUT.csv and, beside it,
#        OUT-robust.csv. SEASONALLEAFN_BENCH_CORES caps the cores, default all but one)
#        Rscript bench/fit-coverage.R --smoke          (a handful of runs: keeps it from rotting)
library(seasonalLeafN)

args <- commandArgs(trailingOnly = TRUE)
smoke <- identical(args, "--smoke")
runs <- if (smoke) 4L else if (length(args) > 1L) as.integer(args[[2L]]) else 10000L
only <- if (!smoke && length(args) > 2L) args[[3L]] else ""
level <- 0.95
lat <- 52  # north: the anchor is the curve's low, its peak half a cycle later
# The true levels of a design with difference D about the midpoint 2.
levels_of <- function(D) {
    t <- c(maxLN = 2 + D / 2, minLN = 2 - D / 2)
    c(t, midpoint = mean(t), difference = t[[1L]] - t[[2L]])
}

# A design: its days (given the true anchor), the noise sd of each observation, weighted or not,
# robust or not, the share of outliers (shifted by +20 sd, or either way when two-sided), the true
# difference and the coverage target.
design <- function(n, days, sd, weighted = FALSE, robust = FALSE, outliers = 0, two_sided = FALSE, D = 0.8,
                   target = c(0.93, 0.97))
    list(n = n, days = days, sd = sd, weighted = weighted, robust = robust, outliers = outliers,
         two_sided = two_sided, truth = levels_of(D), target = target)
spread <- function(span) function(anchor, n) sort(sample(span, n))
window <- function(centre) function(anchor, n) anchor + sort(sample(centre + (-60):59, n))
hetero <- function(n) 0.4 * 2^stats::runif(n, -1, 1)
sd_of <- function(v) function(n) rep(v, n)
breakdown <- function(share, two_sided = FALSE)
    design(40L, spread(0:729), sd_of(0.05), robust = TRUE, outliers = share, two_sided = two_sided,
           target = c(0.90, 0.97))
designs <- list(
    "two years, n = 12" = design(12L, spread(0:729), sd_of(0.1)),
    "two years, n = 20" = design(20L, spread(0:729), sd_of(0.1)),
    "two years, n = 40" = design(40L, spread(0:729), sd_of(0.1)),
    "one season, n = 12" = design(12L, spread(100:219), sd_of(0.1)),
    "one season, n = 20" = design(20L, spread(100:219), sd_of(0.1)),
    "one season, n = 40" = design(40L, spread(100:219), sd_of(0.1)),
    "weak: rise, n = 8" = design(8L, window(91L), hetero, weighted = TRUE),
    "weak: peak, n = 8" = design(8L, window(182L), hetero, weighted = TRUE),
    "weak: flank, n = 8" = design(8L, window(137L), hetero, weighted = TRUE),
    "weak: two years, n = 8" = design(8L, spread(0:729), hetero, weighted = TRUE),
    "no season, one year, n = 15" = design(15L, spread(0:364), sd_of(0.1), D = 0),
    "no season, two years, n = 40" = design(40L, spread(0:729), sd_of(0.1), D = 0),
    "difference 0.1 sd, n = 15" = design(15L, spread(0:364), sd_of(0.1), D = 0.01),
    "difference 0.2 sd, n = 15" = design(15L, spread(0:364), sd_of(0.1), D = 0.02),
    "robust, clean, n = 8" = design(8L, spread(0:729), sd_of(0.05), robust = TRUE, target = c(0.91, 0.97)),
    "robust, clean, n = 12" = design(12L, spread(0:729), sd_of(0.05), robust = TRUE),
    "robust, clean, n = 20" = design(20L, spread(0:729), sd_of(0.05), robust = TRUE),
    "robust, clean" = design(40L, spread(0:729), sd_of(0.05), robust = TRUE),
    "robust, 5% outliers" = design(40L, spread(0:729), sd_of(0.05), robust = TRUE, outliers = 0.05,
                                   target = c(0.90, 0.97)),
    "robust, 25% one-sided" = breakdown(0.25),
    "robust, 30% one-sided" = breakdown(0.30),
    "robust, 35% one-sided" = breakdown(0.35),
    "robust, 30% two-sided" = breakdown(0.30, two_sided = TRUE))
all_designs <- names(designs)  # each design's seeds by its place here, whichever run
if (nzchar(only))
    designs <- designs[grepl(only, names(designs))]

# Whether the interval [lo, hi] holds x; NA intervals miss. Where it misses, on which side: wholly
# below x or wholly above it (an NA interval is neither).
holds <- function(lo, hi, x) !is.na(lo) && !is.na(hi) && lo <= x && x <= hi
below <- function(lo, hi, x) !is.na(hi) && hi < x
above <- function(lo, hi, x) !is.na(lo) && lo > x

# One run of design 'd': per interval whether it holds the truth and whether it is NA; for the
# robust designs also the estimates, the anchor's error and the widths, robust and plain.
one_run <- function(seed, d) {
    set.seed(seed)
    truth <- d$truth
    anchor <- sample(0:364, 1L)
    day <- d$days(anchor, d$n)
    sd <- d$sd(d$n)
    y <- seasonalLeafN(day, truth[[1L]], truth[[2L]], anchor, lat) + stats::rnorm(d$n, sd = sd)
    shifted <- if (d$outliers > 0) sample.int(d$n, round(d$outliers * d$n))
    sign <- if (d$two_sided) sample(c(-1, 1), length(shifted), replace = TRUE) else 1
    y[shifted] <- y[shifted] + sign * 20 * sd[shifted]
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
    # The season test: its rejections at 5% (its size where the design has no season).
    st <- summary(fit)$season
    out <- c(hit = hit, na = na, below = side(below), above = side(above),
             season = !is.na(st$p.value) && st$p.value <= 0.05)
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
cap <- suppressWarnings(as.integer(Sys.getenv("SEASONALLEAFN_BENCH_CORES")))
if (!is.na(cap) && cap > 0L) cores <- min(cores, cap)
rows <- list()
robust_rows <- list()
started <- Sys.time()
for (i in seq_along(designs)) {
    d <- designs[[i]]
    seeds <- 1e6 * match(names(designs)[i], all_designs) + seq_len(runs)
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
    tg <- d$target
    rows[[i]] <- data.frame(
        design = names(designs)[i], n = d$n, runs = runs, parameter = parm, coverage = unname(cover),
        na_share = unname(colMeans(nas)), below_share = unname(colMeans(lows)),
        above_share = unname(colMeans(highs)), mc_se = unname(sqrt(cover * (1 - cover) / runs)),
        target = ifelse(grepl("Wald", parm), "(comparison)", sprintf("%.0f-%.0f%%", 100 * tg[1L], 100 * tg[2L])),
        met = ifelse(grepl("Wald", parm), NA, cover >= tg[1L] & cover <= tg[2L]))
    # The season test's rejections at 5%: its size where the design has no season (a target of
    # 4-6%), its power elsewhere.
    rej <- mean(res[, "season"])
    rows[[i]] <- rbind(rows[[i]], data.frame(
        design = names(designs)[i], n = d$n, runs = runs, parameter = "season test, rejects at 5%", coverage = rej,
        na_share = NA_real_, below_share = NA_real_, above_share = NA_real_, mc_se = sqrt(rej * (1 - rej) / runs),
        target = if (d$truth[["difference"]] == 0) "4-6%" else "(power)",
        met = if (d$truth[["difference"]] == 0) rej >= 0.04 & rej <= 0.06 else NA))
    if (d$robust) {
        col <- function(nm) res[, nm]
        truth <- d$truth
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
            broken_share = c(mean(abs(col("est.maxLN") - truth[["maxLN"]]) > 0.05),
                             mean(abs(col("plain.maxLN") - truth[["maxLN"]]) > 0.05)),
            coverage_maxLN = c(mean(col("hit.maxLN")), mean(col("plain.hit.maxLN"))),
            coverage_minLN = c(mean(col("hit.minLN")), mean(col("plain.hit.minLN"))))
    }
}

# The pooled design: one run's hits and the sparse sites' squared errors.
pool_design <- "pooled: a type of 30 sites, 3-8 observations each"
pool_run <- function(seed) {
    set.seed(seed)
    G <- 30L
    k <- sample(3:8, G, replace = TRUE)
    site_lat <- setNames(sample(c(-1, 1), G, replace = TRUE) * stats::runif(G, 10, 60), sprintf("s%02d", seq_len(G)))
    anchor <- 19000L + sample.int(365L, 1L) - 1L
    mx <- 2.4 + stats::rnorm(G, sd = 0.1)
    mn <- 1.6 + stats::rnorm(G, sd = 0.1)
    obs <- data.frame(site = rep(names(site_lat), k), day = 19000L + unlist(lapply(k, function(n) sort(sample(0:729, n)))))
    obs$leafN <- seasonalLeafN(obs$day, rep(mx, k), rep(mn, k), anchor, site_lat[obs$site]) +
        stats::rnorm(nrow(obs), sd = 0.1)
    cand <- 19000L + 0:364
    # The anchor's set is in its own columns, the levels' intervals in lower and upper.
    holds <- function(ci, parm, truth) {
        r <- ci[ci$parameter == parm & ci$site %in% c("(type)", "(shared)"), ]
        lu <- if (parm == "daymaxLN") as.double(c(r$anchor.lower, r$anchor.upper)) else c(r$lower, r$upper)
        isTRUE(lu[1L] <= truth & truth <= lu[2L])
    }
    fp <- fitSeasonalLeafN(leafN ~ day | site, obs, lat = site_lat, anchors = cand, pool = "partial")
    cp <- confint(fp)
    fa <- fitSeasonalLeafN(leafN ~ day | site, obs, lat = site_lat, anchors = cand, pool = "anchor")
    alone <- suppressWarnings(fitSeasonalLeafN(leafN ~ day | site, obs, lat = site_lat, anchors = cand))
    sparse <- k <= 4L
    lv <- coef(fp, sites = TRUE)
    err <- function(a, b) sum((a[sparse] - mx[sparse])^2 + (b[sparse] - mn[sparse])^2)
    aerr <- function(a, b) sum(abs(a[sparse] - mx[sparse]) + abs(b[sparse] - mn[sparse]))
    c(hit.maxLN = holds(cp, "maxLN", 2.4), hit.minLN = holds(cp, "minLN", 1.6),
      hit.daymaxLN = holds(cp, "daymaxLN", anchor), hit.shared = holds(confint(fa), "daymaxLN", anchor),
      se.partial = err(lv$maxLN, lv$minLN), se.alone = err(alone$coefficients[, "maxLN"], alone$coefficients[, "minLN"]),
      ae.partial = aerr(lv$maxLN, lv$minLN), ae.alone = aerr(alone$coefficients[, "maxLN"], alone$coefficients[, "minLN"]),
      sparse = 2 * sum(sparse))
}
if (grepl(only, pool_design) && requireNamespace("lme4", quietly = TRUE)) {
    pool_runs <- min(runs, 2000L)
    seeds <- 1e6 * (length(all_designs) + 1) + seq_len(pool_runs)
    pr <- parallel::mclapply(seeds, function(s) try(pool_run(s), silent = TRUE), mc.cores = cores)
    bad <- vapply(pr, inherits, NA, "try-error")
    if (any(bad))
        stop(sprintf("design '%s': %s", pool_design, pr[bad][[1L]]))
    pr <- do.call(rbind, pr)
    cover <- colMeans(pr[, 1:4, drop = FALSE])
    rows[[length(rows) + 1L]] <- data.frame(
        design = pool_design, n = 30L, runs = pool_runs,
        parameter = c("partial: type's maxLN", "partial: type's minLN", "partial: anchor", "anchor: shared anchor"),
        coverage = unname(cover), na_share = NA_real_, below_share = NA_real_, above_share = NA_real_,
        mc_se = unname(sqrt(cover * (1 - cover) / pool_runs)), target = "93-97%", met = cover >= 0.93 & cover <= 0.97)
    ratio <- sqrt(sum(pr[, "se.partial"]) / sum(pr[, "se.alone"]))
    rows[[length(rows) + 1L]] <- data.frame(
        design = pool_design, n = 30L, runs = pool_runs,
        parameter = "sparse sites' levels: RMS error, partial / alone", coverage = ratio, na_share = NA_real_,
        below_share = NA_real_, above_share = NA_real_, mc_se = NA_real_, target = "<= 0.70", met = ratio <= 0.70)
    # The fits alone of three observations are exact, their levels at times far off: the mean
    # absolute error says how much of the ratio those few make.
    rows[[length(rows) + 1L]] <- data.frame(
        design = pool_design, n = 30L, runs = pool_runs,
        parameter = "sparse sites' levels: mean absolute error, partial / alone",
        coverage = sum(pr[, "ae.partial"]) / sum(pr[, "ae.alone"]), na_share = NA_real_, below_share = NA_real_,
        above_share = NA_real_, mc_se = NA_real_, target = "(comparison)", met = NA)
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
if (!is.null(rob))
    write.csv(rob, sub("(\\.csv)?$", "-robust.csv", args[[1L]]), row.names = FALSE)
for (i in seq_len(nrow(res)))
    cat(sprintf("%-28s %-12s coverage %.3f (+- %.3f, NA %.3f)  %s\n", res$design[i], res$parameter[i],
                res$coverage[i], 2 * res$mc_se[i], res$na_share[i],
                if (is.na(res$met[i])) "(comparison)" else if (res$met[i]) paste("within", res$target[i])
                else paste("OUTSIDE", res$target[i])))
if (!is.null(rob))
    print(rob, digits = 3, row.names = FALSE)
cat(sprintf("%d runs in %.0f s on %d cores\n", sum(res$runs[!duplicated(res$design)]), elapsed, cores))
