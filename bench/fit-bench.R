# R benchmark of the calibration. In one run:
# - fitSeasonalLeafN() over the default 365 candidate anchors on observations of distinct days, at
#   1,000, 10,000 and 1,000,000 observations, against one lm() of leafN on the sine term with the
#   anchor known (the sine term computed beforehand, not timed), and the fit of 1,000 against one
#   seasonalLeafN() call over 365,000 days (the sine terms the full evaluation of it would need);
# - confint() of one fit of 40 observations, profile intervals and linearised ones;
# - a robust fit of those 40 days with 30% one-sided gross errors: MM (robust = TRUE) and M, and the
#   least-squares fit beside them; the MM fit of 10^5 observations with 20% beside least squares;
# - 1,000 sites x 36 observations: the grouped fit of every site (and a loop of fits), against a loop of lm() over the sites with their anchors known,
#   and the summary() of the grouped fit against the fit,
#   and beside them a loop of nls() from a plain start (the data's range and the first day) with
#   how often it fails or stops worse than the fit.
# - many-site fits as the sites grow: 10^3, 10^4 and 10^5 sites x 36 observations, the cost per site,
#   against a loop of lm() at known anchors over 10^4 sites; the peak resident memory of the fit of
#   10^5 sites x 36 and x 3 observations, each in a fresh R process (data included).
# - pooled fits: pool = "anchor" over 1,000 sites x 36 observations against the fit of each site
#   alone; pool = "all" over 10^6 rows (27,778 sites x 36) against one fit of the same 10^6
#   observations; pool = "partial" over 50 sites x 6 observations, 365 candidates (lme4).
# Usage: Rscript bench/fit-bench.R OUT.csv   (full run)
#        Rscript bench/fit-bench.R --smoke   (each once at a tiny size, prints a line: keeps it from rotting)
#        Rscript bench/fit-bench.R --rss SITES PER   (one fit of that size; prints its peak memory in kB)
library(seasonalLeafN)

args <- commandArgs(trailingOnly = TRUE)

# Many sites, each its own hemisphere, levels, anchor and noise, 'per' distinct days over two years.
site_data <- function(n_sites, per, seed = 2024) {
    set.seed(seed)
    truth <- data.frame(lat = sample(c(-1, 1), n_sites, replace = TRUE) * runif(n_sites, 5, 65),
                        maxLN = runif(n_sites, 2, 3.5), minLN = runif(n_sites, 0.8, 1.8),
                        daymaxLN = 19000L + sample.int(365L, n_sites, replace = TRUE), sd = runif(n_sites, 0.03, 0.15))
    site <- rep(seq_len(n_sites), each = per)
    day <- 19000L + as.vector(vapply(seq_len(n_sites), function(g) sort(sample.int(730L, per)), integer(per)))
    lat <- truth$lat[site]
    leafN <- seasonalLeafN(day, truth$maxLN[site], truth$minLN[site], truth$daymaxLN[site], lat) +
        rnorm(length(day), sd = truth$sd[site])
    list(truth = truth, site = site, day = day, lat = lat, leafN = leafN)
}
peak_kb <- function() as.numeric(gsub("[^0-9]", "", grep("^VmHWM", readLines("/proc/self/status"), value = TRUE)))
if (identical(args[1L], "--rss")) {
    d <- site_data(as.integer(args[2L]), as.integer(args[3L]))
    fit <- suppressWarnings(fitSeasonalLeafN(d$day, d$leafN, d$lat, site = d$site))  # 3 observations: no df
    stopifnot(length(fit$sites) == as.integer(args[2L]))
    cat(peak_kb(), "\n")
    quit(save = "no")
}
smoke <- identical(args, "--smoke")
# The peak memory (kB) of one many-site fit in a fresh R process running this script.
peak_of <- function(sites, per) {
    script <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))
    as.numeric(system2(file.path(R.home("bin"), "Rscript"), c(script, "--rss", sites, per), stdout = TRUE))
}
sizes <- if (smoke) 100L else c(1000L, 10000L, 1000000L)
n_sites <- if (smoke) 10L else 1000L
per_site <- 36L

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
mark <- function(expr, ...) {
    m <- bench::mark(exprs = list(substitute(expr)), env = parent.frame(), check = FALSE, filter_gc = FALSE,
                     min_iterations = 20L, min_time = 0.5, ...)
    c(median_s = as.numeric(m$median), min_s = as.numeric(m$min), mem_bytes = as.numeric(m$mem_alloc))
}
rows <- list()
add <- function(case, path, n, t, fails = NA, worse = NA)
    rows[[length(rows) + 1L]] <<- data.frame(case = case, path = path, n = n, median_s = t[["median_s"]],
                                             min_s = t[["min_s"]], mem_bytes = t[["mem_bytes"]],
                                             fails = fails, worse = worse)

for (n in sizes) {
    obs <- observations(n)
    fit <- fitSeasonalLeafN(obs$day, obs$leafN, 52)
    check(fit)
    if (smoke) {
        cat(sprintf("fit bench smoke: n = %d, anchor %d, the fit is near the truth\n",
                    n, as.integer(coef(fit)[["daymaxLN"]])))
        next
    }
    add("one_site", "fitSeasonalLeafN", n, mark(fitSeasonalLeafN(obs$day, obs$leafN, 52)))
    if (n >= 10000L) {
        leafN <- obs$leafN
        s <- seasonalLeafN(obs$day, 0.5, -0.5, 19040L, 52)  # the sine term of the known anchor
        add("one_site", "lm", n, mark(lm(leafN ~ s)))
    }
}
if (!smoke) {
    day <- seq_len(365000L) + 0L
    add("one_site", "seasonalLeafN", 365000L, mark(seasonalLeafN(day, 2.4, 1.6, 172L, 52)))
}

# Inference on one fit of 40 observations over two years: confint() with the levels' profile
# intervals and the anchor's set, and with the linearised (Wald) intervals beside it.
set.seed(40)
day40 <- sort(sample(0:729, 40L))
fit40 <- fitSeasonalLeafN(day40, seasonalLeafN(day40, 2.4, 1.6, 100L, 52) + rnorm(40L, sd = 0.05), 52)
if (!all(is.finite(confint(fit40))))
    stop("the profile intervals of the fit of 40 are not finite")
if (!smoke) {
    add("inference", "confint_profile", 40L, mark(confint(fit40)))
    add("inference", "confint_wald", 40L, mark(confint(fit40, method = "wald")))
}

# A robust fit of the same 40 days, 30% of the observations shifted by +20 sd (one-sided gross
# errors): the MM estimate (robust = TRUE) over the 365 default candidates, the M estimate of
# Huber's start and the least-squares fit beside it. The MM estimate must hold the levels.
set.seed(41)
dirty <- seasonalLeafN(day40, 2.4, 1.6, 100L, 52) + rnorm(40L, sd = 0.05)
hit <- sample.int(40L, 12L)
dirty[hit] <- dirty[hit] + 1
rob40 <- fitSeasonalLeafN(day40, dirty, 52, robust = TRUE)
if (any(abs(coef(rob40)[1:2] - c(2.4, 1.6)) > 0.05))
    stop("the robust fit of 40 with 30% gross errors is off: ", paste(format(coef(rob40)), collapse = " "))
if (!smoke) {
    add("robust", "MM", 40L, mark(fitSeasonalLeafN(day40, dirty, 52, robust = TRUE)))
    add("robust", "M", 40L, mark(fitSeasonalLeafN(day40, dirty, 52, robust = "M")))
    add("robust", "plain", 40L, mark(fitSeasonalLeafN(day40, dirty, 52)))
}
# The robust fit at a size users reach: 10^5 observations over two years, 20% shifted by +2 (one-
# sided gross errors), the MM estimate against the least-squares fit of the same observations;
# three runs each (an MM fit here takes seconds). The MM estimate must hold the levels.
n_rob <- if (smoke) 2000L else 100000L
set.seed(43)
day_rob <- sort(sample(0:729, n_rob, replace = TRUE))
y_rob <- seasonalLeafN(day_rob, 2.4, 1.6, 40L, 52) + rnorm(n_rob, sd = 0.1)
hit <- sample.int(n_rob, n_rob / 5)
y_rob[hit] <- y_rob[hit] + 2
rob_large <- fitSeasonalLeafN(day_rob, y_rob, 52, robust = TRUE)
if (any(abs(coef(rob_large)[1:2] - c(2.4, 1.6)) > 0.01))
    stop("the robust fit of 10^5 with 20% gross errors is off: ", paste(format(coef(rob_large)), collapse = " "))
if (smoke) {
    cat(sprintf("fit bench smoke: robust fit of %d with 20%% gross errors holds the levels\n", n_rob))
} else {
    few <- function(expr) {
        m <- bench::mark(exprs = list(substitute(expr)), env = parent.frame(), check = FALSE, filter_gc = FALSE,
                         min_iterations = 3L, max_iterations = 3L, min_time = 0)
        c(median_s = as.numeric(m$median), min_s = as.numeric(m$min), mem_bytes = as.numeric(m$mem_alloc))
    }
    add("robust_large", "MM", n_rob, few(fitSeasonalLeafN(day_rob, y_rob, 52, robust = TRUE)))
    add("robust_large", "plain", n_rob, few(fitSeasonalLeafN(day_rob, y_rob, 52)))
}

# Many sites: each its own hemisphere, levels, anchor and noise; 36 distinct days over two years.
sd0 <- site_data(n_sites, per_site)
truth <- sd0$truth; site <- sd0$site; day <- sd0$day; lat <- sd0$lat; leafN <- sd0$leafN
rows_of <- split(seq_along(day), site)
# Each site fitted alone over the grouped fit's window of candidates, which the sites share.
grouped <- fitSeasonalLeafN(day, leafN, lat, site = site)
window <- grouped$anchors
fit_sites <- function()
    lapply(rows_of, function(i) fitSeasonalLeafN(day[i], leafN[i], lat[i[1L]], anchors = window))
fits <- fit_sites()
rss_fit <- vapply(fits, deviance, 0)
if (!identical(as.double(coef(grouped)$daymaxLN), unname(vapply(fits, function(f) coef(f)[["daymaxLN"]], 0))))
    stop("the grouped fit differs from the fits site by site")
# The engine's grouped entry alone, with the fitted values: the floor of a grouped fit.
anchors <- rep(list(window), length(rows_of))
engine_sites <- function() {
    r <- seasonalLeafN:::anchor_rss_sites(day, leafN, site, anchors, truth$lat, 365L)
    D <- r$D[r$best]
    m <- r$m[r$best]
    seasonalLeafN(day, (m + D / 2)[site], (m - D / 2)[site], r$anchor[r$best][site], lat)
}
r0 <- seasonalLeafN:::anchor_rss_sites(day, leafN, site, anchors, truth$lat, 365L)
if (!identical(as.double(r0$anchor[r0$best]), unname(vapply(fits, function(f) coef(f)[["daymaxLN"]], 0))))
    stop("the engine's grouped entry differs from the fits site by site")
# The anchor known, the levels by lm() on the sine term, site by site (the sine terms beforehand).
sine <- seasonalLeafN(day, 0.5, -0.5, truth$daymaxLN[site], lat)
lm_sites <- function()
    for (i in rows_of) { y <- leafN[i]; s <- sine[i]; lm(y ~ s) }
# nls() as a user would start it: the levels at the data's range, the anchor on the first day.
nls_site <- function(i) {
    d <- day[i]
    y <- leafN[i]
    q <- if (lat[i[1L]] > 0) -0.25 else 0.25
    start <- list(maxLN = max(y), minLN = min(y), daymaxLN = as.double(min(d)))
    tryCatch(deviance(nls(y ~ (maxLN + minLN) * 0.5 + (maxLN - minLN) * sin(((d - daymaxLN) / 365 + q) * 6.283),
                          start = start)), error = function(e) NA_real_)
}
nls_sites <- function() vapply(rows_of, nls_site, 0)
rss_nls <- nls_sites()
fails <- sum(is.na(rss_nls))
worse <- sum(rss_nls > rss_fit * (1 + 1e-6), na.rm = TRUE)
# The summary of the grouped fit: one row a site, computed over all sites at once.
grouped <- fitSeasonalLeafN(day, leafN, lat, site = site)
if (nrow(summary(grouped)$table) != n_sites)
    stop("the summary of the grouped fit does not have one row a site")
if (smoke) {
    kb <- peak_of(50L, 3L)
    if (!(kb > 0))
        stop("the peak memory of the many-site fit was not read")
    cat(sprintf("fit bench smoke: 50 sites x 3 observations in a fresh process, peak %.0f MB\n", kb / 1024))
    dp <- site_data(12L, 6L)
    for (pool in c("anchor", "all", if (requireNamespace("lme4", quietly = TRUE)) "partial"))
        if (!is.finite(sigma(fitSeasonalLeafN(dp$day, dp$leafN, dp$lat, site = dp$site, pool = pool))))
            stop("the pooled fit ", pool, " has no residual scale")
    cat("fit bench smoke: the pooled fits of 12 sites x 6 observations\n")
    cat(sprintf("fit bench smoke: %d sites x %d observations%s; nls from a plain start: %d failed, %d worse\n",
                n_sites, per_site, ", grouped and site by site alike, summarised", fails, worse))
    quit(save = "no")
}
nobs_sites <- length(day)
add("sites", "grouped", nobs_sites, mark(fitSeasonalLeafN(day, leafN, lat, site = site)))
add("sites", "loop", nobs_sites, mark(fit_sites()))
add("sites", "engine_sites", nobs_sites, mark(engine_sites()))
add("sites", "lm_loop", nobs_sites, mark(lm_sites()))
add("sites", "summary", nobs_sites, mark(summary(grouped)))
t_nls <- bench::mark(nls_sites(), check = FALSE, filter_gc = FALSE, min_iterations = 1L, max_iterations = 3L)
add("sites", "nls_loop", nobs_sites, c(median_s = as.numeric(t_nls$median), min_s = as.numeric(t_nls$min),
                                       mem_bytes = as.numeric(t_nls$mem_alloc)), fails, worse)

# Many-site fits as the sites grow, each size once per repeat (a fit of 10^5 sites takes seconds);
# the loop of lm() at the known anchors over the 10^4 sites beside them, interleaved.
grow <- c(1000L, 10000L, 100000L)
scale_data <- lapply(grow, site_data, per = per_site)
lm_at_anchors <- function(d) {
    sine <- seasonalLeafN(d$day, 0.5, -0.5, d$truth$daymaxLN[d$site], d$lat)
    rows <- split(seq_along(d$day), d$site)
    function() for (i in rows) { y <- d$leafN[i]; s <- sine[i]; lm(y ~ s) }
}
lm_10k <- lm_at_anchors(scale_data[[2L]])
times <- matrix(NA_real_, 5L, length(grow) + 1L)
for (r in seq_len(nrow(times))) {
    for (j in seq_along(grow)) {
        d <- scale_data[[j]]
        times[r, j] <- system.time(fitSeasonalLeafN(d$day, d$leafN, d$lat, site = d$site))[["elapsed"]]
    }
    if (r <= 3L)
        times[r, length(grow) + 1L] <- system.time(lm_10k())[["elapsed"]]
}
for (j in seq_along(grow))
    add("sites_scale", "grouped", grow[j] * per_site, c(median_s = median(times[, j]), min_s = min(times[, j]),
                                                       mem_bytes = NA))
lt <- times[, length(grow) + 1L]
add("sites_scale", "lm_loop", grow[2L] * per_site, c(median_s = median(lt, na.rm = TRUE), min_s = min(lt, na.rm = TRUE),
                                                     mem_bytes = NA))
rm(scale_data)

# Pooled fits, each beside what it is held against, interleaved (medians of 5; "partial" of 3).
d1 <- site_data(1000L, per_site)
d6 <- site_data(27778L, per_site)
dp <- site_data(50L, 6L)
pt <- matrix(NA_real_, 5L, 5L, dimnames = list(NULL, c("none", "anchor", "one", "all", "partial")))
for (r in seq_len(nrow(pt))) {
    pt[r, "none"] <- system.time(fitSeasonalLeafN(d1$day, d1$leafN, d1$lat, site = d1$site))[["elapsed"]]
    pt[r, "anchor"] <- system.time(fitSeasonalLeafN(d1$day, d1$leafN, d1$lat, site = d1$site, pool = "anchor"))[["elapsed"]]
    pt[r, "one"] <- system.time(fitSeasonalLeafN(d6$day, d6$leafN, 52))[["elapsed"]]
    pt[r, "all"] <- system.time(fitSeasonalLeafN(d6$day, d6$leafN, d6$lat, site = d6$site, pool = "all"))[["elapsed"]]
    if (r <= 3L && requireNamespace("lme4", quietly = TRUE))
        pt[r, "partial"] <- system.time(fitSeasonalLeafN(dp$day, dp$leafN, dp$lat, site = dp$site,
                                                         pool = "partial"))[["elapsed"]]
}
pool_n <- c(none = 1000 * per_site, anchor = 1000 * per_site, one = 27778 * per_site,
            all = 27778 * per_site, partial = 300)
for (path in colnames(pt))
    add("pools", path, pool_n[[path]], c(median_s = median(pt[, path], na.rm = TRUE), min_s = min(pt[, path], na.rm = TRUE),
                                         mem_bytes = NA))
# The peak memory of one fit of 10^5 sites, in a fresh process each (one at a time).
for (per in c(per_site, 3L)) {
    kb <- peak_of(100000L, per)
    add("sites_rss", "grouped", 100000L * per, c(median_s = NA, min_s = NA, mem_bytes = kb * 1024))
}

res <- do.call(rbind, rows)
write.csv(res, args[[1L]], row.names = FALSE)

at <- function(case, path, n = NA) res$median_s[res$case == case & res$path == path & (is.na(n) | res$n == n)]
judge <- function(x, target) sprintf("%.2fx (target <= %.2fx: %s)", x, target, if (round(x, 2) <= target) "met" else "missed")
for (n in c(10000L, 1000000L))
    cat(sprintf("fit of %7d observations over 365 anchors: %8.2f ms, one lm() %8.2f ms: %s\n", n,
                1e3 * at("one_site", "fitSeasonalLeafN", n), 1e3 * at("one_site", "lm", n),
                judge(at("one_site", "fitSeasonalLeafN", n) / at("one_site", "lm", n), 3)))
per_site_cost <- function(S) at("sites_scale", "grouped", S * per_site) / S
cat(sprintf("%s sites x %d observations: %.3f s, %.1f us a site\n", format(grow, big.mark = ","), per_site,
            vapply(grow, function(S) at("sites_scale", "grouped", S * per_site), 0), 1e6 * vapply(grow, per_site_cost, 0)),
    sep = "")
cat(sprintf("10^4 sites x 36: %s the lm() loop at known anchors (%.2f s)\n",
            judge(at("sites_scale", "grouped", 1e4 * per_site) / at("sites_scale", "lm_loop"), 0.15),
            at("sites_scale", "lm_loop")))
cat(sprintf("per-site cost at 10^5 sites against 10^3: %s\n", judge(per_site_cost(1e5) / per_site_cost(1e3), 1.2)))
for (per in c(per_site, 3L))
    cat(sprintf("peak memory of 10^5 sites x %d: %.0f MB\n", per,
                res$mem_bytes[res$case == "sites_rss" & res$n == 1e5 * per] / 2^20))
pp <- function(path) at("pools", path)
cat(sprintf("pool = \"anchor\", 1,000 sites x 36: %.1f ms against %.1f ms for each site alone: %s\n",
            1e3 * pp("anchor"), 1e3 * pp("none"), judge(pp("anchor") / pp("none"), 1.2)))
cat(sprintf("pool = \"all\", 10^6 rows: %.1f ms against %.1f ms for one fit of 10^6: %s\n",
            1e3 * pp("all"), 1e3 * pp("one"), judge(pp("all") / pp("one"), 1.5)))
cat(sprintf("pool = \"partial\", 50 sites x 6, 365 candidates: %.2f s (target <= 10 s)\n", pp("partial")))
fitpath <- "grouped"
cat(sprintf("%d sites x %d observations (%s): %.1f ms, a loop of lm() %.1f ms: %s\n", n_sites, per_site,
            fitpath, 1e3 * at("sites", fitpath), 1e3 * at("sites", "lm_loop"),
            judge(at("sites", fitpath) / at("sites", "lm_loop"), 0.6)))
cat(sprintf("summary() of the grouped fit: %.1f ms: %s\n", 1e3 * at("sites", "summary"),
            judge(at("sites", "summary") / at("sites", "grouped"), 1)))
cat(sprintf("nls() per site from a plain start: %.1f ms; failed %d, stopped worse than the fit %d of %d sites\n",
            1e3 * at("sites", "nls_loop"), fails, worse, n_sites))
cat(sprintf("fit of 1,000 observations: %.2fx one seasonalLeafN() over 365,000 days (target <= 3x)\n",
            at("one_site", "fitSeasonalLeafN", 1000L) / at("one_site", "seasonalLeafN", 365000L)))
cat(sprintf("confint() of a fit of 40 observations: %.2f ms with profile intervals (target <= 20 ms), %.2f ms linearised\n",
            1e3 * at("inference", "confint_profile"), 1e3 * at("inference", "confint_wald")))
cat(sprintf("robust fit (MM) of 40 observations over 365 anchors, 30%% gross errors: %.1f ms (target <= 1 s: %s); M %.1f ms, least squares %.2f ms\n",
            1e3 * at("robust", "MM"), if (at("robust", "MM") <= 1) "met" else "missed", 1e3 * at("robust", "M"),
            1e3 * at("robust", "plain")))
cat(sprintf("robust fit (MM) of 10^5 observations, 20%% gross errors: %.2f s; least squares %.2f s\n",
            at("robust_large", "MM"), at("robust_large", "plain")))
