# Turns one run's benchmark figures into BENCHMARKS.md and a plot of time per element against n.
# Usage: Rscript bench/report.R cpp.csv r.csv fit.csv sin.txt BENCHMARKS.md plot.png \
#            grid.csv workers.csv coverage.csv
# (hosts.csv beside cpp.csv and ode.csv beside r.csv, like the other files found beside one, are
# read when they are there.)
args <- commandArgs(trailingOnly = TRUE)
cpp_csv <- args[[1L]]; r_csv <- args[[2L]]; fit_csv <- args[[3L]]; sin_txt <- args[[4L]]
md <- args[[5L]]; png_file <- args[[6L]]
grid_csv <- args[[7L]]; workers_csv <- args[[8L]]; coverage_csv <- args[[9L]]

# Google Benchmark writes a few lines of context before its CSV header.
lines <- readLines(cpp_csv)
cpp <- read.csv(text = lines[grep("^name,", lines):length(lines)])
cpp <- cpp[grepl("_median$", cpp$name), ]
cpp$bench <- sub("/.*", "", cpp$name)
cpp$n <- as.numeric(sub("^[^/]*/([0-9]+)_median$", "\\1", cpp$name))
cpp$s <- cpp$real_time * c(ns = 1e-9, us = 1e-6, ms = 1e-3, s = 1)[cpp$time_unit]
r <- read.csv(r_csv)
fit <- read.csv(fit_csv)

cs <- function(bench, n) cpp$s[cpp$bench == bench & cpp$n == n]
rs <- function(case, path, n, col = "median_s", workers = 1L)
    r[[col]][r$case == case & r$path == path & r$n == n & r$workers == workers]
fmt_t <- function(s) ifelse(s < 1e-3, sprintf("%.1f µs", s * 1e6),
                            ifelse(s < 1, sprintf("%.2f ms", s * 1e3), sprintf("%.2f s", s)))
fmt_b <- function(b) ifelse(b < 1e6, sprintf("%.1f kB", b / 1e3), sprintf("%.1f MB", b / 1e6))
fmt_n <- function(n) formatC(n, format = "d", big.mark = ",")
row <- function(...) paste0("| ", paste(c(...), collapse = " | "), " |")
# A ratio against its target, judged on the two decimals shown.
verdict <- function(x, target)
    sprintf("%.2f× (target ≤ %.2f×: %s)", x, target, if (round(x, 2) <= target) "met" else "missed")

cpu <- sub(".*: ", "", grep("^model name", readLines("/proc/cpuinfo"), value = TRUE)[1L])
cxx <- tryCatch(system("c++ --version", intern = TRUE)[1L], error = function(e) "c++")
out <- c(
    "# Benchmarks",
    "",
    "Written by `make bench` from one run on this machine; every ratio below compares figures from that",
    "same run. The machine is shared and virtualised, so absolute times wander by 20% or more between",
    "runs; the medians of interleaved repetitions (C++) and of `bench::mark` iterations (R) are used.",
    "Each target is judged on the two decimals shown.",
    "",
    sprintf("- machine: %s, %d cores seen, %s", cpu, parallel::detectCores(), R.version.string),
    sprintf("- compiler: %s; the library built by CMake in Release mode", cxx),
    sprintf("- run: %s", format(file.mtime(r_csv), "%Y-%m-%d %H:%M UTC", tz = "UTC")),
    "",
    "![time per element against n](bench/benchmarks.png)",
    "",
    "## The routine against the floor (C++, Google Benchmark)",
    "",
    "`BareSinLoop` makes the same `sin` calls on the same, precomputed arguments and stores the results:",
    "the work no implementation can avoid.",
    "",
    "| n | routine | bare sin loop | routine, elements/s | ratio |",
    "|---:|---:|---:|---:|---:|")
for (n in sort(unique(cpp$n)))
    out <- c(out, row(fmt_n(n), fmt_t(cs("Routine", n)), fmt_t(cs("BareSinLoop", n)),
                      sprintf("%.1f M", n / cs("Routine", n) / 1e6),
                      sprintf("%.2f×", cs("Routine", n) / cs("BareSinLoop", n))))
out <- c(out, "",
         "| target | measured |",
         "|---|---|",
         row("n = 10^4: the routine ≤ 1.04× the bare loop", verdict(cs("Routine", 1e4) / cs("BareSinLoop", 1e4), 1.04)),
         row("n = 10^6: the routine ≤ 1.04× the bare loop", verdict(cs("Routine", 1e6) / cs("BareSinLoop", 1e6), 1.04)),
         "",
         "## One site (bench::mark)",
         "",
         "`raw` is the `.C` call on prepared vectors of n + 1 elements; `pureR` is the formula written in",
         "plain R. All three agree bit for bit at every n (the script stops otherwise).",
         "",
         "| n | seasonalLeafN() | raw .C | pure R | memory: seasonalLeafN() | raw .C | pure R | result |",
         "|---:|---:|---:|---:|---:|---:|---:|---:|")
series <- r[r$case == "series", ]
for (n in sort(unique(series$n)))
    out <- c(out, row(fmt_n(n), fmt_t(rs("series", "seasonalLeafN", n)), fmt_t(rs("series", "raw", n)),
                      fmt_t(rs("series", "pureR", n)), fmt_b(rs("series", "seasonalLeafN", n, "mem_bytes")),
                      fmt_b(rs("series", "raw", n, "mem_bytes")), fmt_b(rs("series", "pureR", n, "mem_bytes")),
                      fmt_b(rs("series", "seasonalLeafN", n, "result_bytes"))))
mem_ratio <- rs("series", "seasonalLeafN", 1e6, "mem_bytes") / rs("series", "seasonalLeafN", 1e6, "result_bytes")
out <- c(out, "",
         "| target | measured |",
         "|---|---|",
         row("n = 10^6: seasonalLeafN() ≤ 1.4× raw .C",
             verdict(rs("series", "seasonalLeafN", 1e6) / rs("series", "raw", 1e6), 1.4)),
         row("n = 10^6: memory ≤ 2.5× the result's bytes",
             sprintf("%s, %.1f bytes an element", verdict(mem_ratio, 2.5),
                     rs("series", "seasonalLeafN", 1e6, "mem_bytes") / 1e6)),
         row("n = 10^6: seasonalLeafN() ≤ 1.0× the formula in plain R",
             verdict(rs("series", "seasonalLeafN", 1e6) / rs("series", "pureR", 1e6), 1)),
         "")
daily <- r[r$case == "daily", ]
dl <- function(p) daily$median_s[daily$path == p]
out <- c(out,
         "## One day at a time (bench::mark)",
         "",
         "A model's daily loop: one call per day. `bare` is `.C(TOPLNseasonal, ...)` building its two",
         "small vectors; the others are `seasonalLeafN()` with the arguments as the routine takes them",
         "(`100L`, `200L`), as doubles (`100`, `200`, `365`) and as Dates. One call over the whole series",
         "instead costs what the table of one site above shows.",
         "",
         "| arguments | median | against bare .C |",
         "|---|---:|---:|")
for (p in c("bare", "integers", "doubles", "Dates"))
    out <- c(out, row(p, fmt_t(dl(p)), sprintf("%.2f×", dl(p) / dl("bare"))))
out <- c(out, "",
         "| target | measured |",
         "|---|---|",
         row("integers ≤ 2× the bare call", verdict(dl("integers") / dl("bare"), 2)),
         row("doubles ≤ 3× the bare call", verdict(dl("doubles") / dl("bare"), 3)),
         row("Dates ≤ 3× the bare call", verdict(dl("Dates") / dl("bare"), 3)),
         "")
tables <- c("rows-north" = "10^6 rows, every row its own levels, anchor and latitude, one hemisphere",
            "rows-both" = "the same, both hemispheres",
            "rows-years" = "the same, both hemispheres and three cycle lengths (360, 365, 366)",
            "raster" = "one day over 10^6 cells, each its own anchor and latitude",
            "sites-interleaved" = "1,000 sites × 365 days, interleaved (all sites of one day, then the next)",
            "sites-sorted" = "the same sorted by site, as merge() gives",
            "drift" = "100 sites × 30 years, each year anchored on its own 20 January")
tv <- function(case, path, col = "median_s") r[[col]][r$case == case & r$path == path]
out <- c(out,
         "## Rows with their own parameters (bench::mark)",
         "",
         "Each table against `hand`, the formula written by hand in R on the same rows",
         "(`(mx + mn) * 0.5 + (mx - mn) * sin((((day - a) / y) + q) * 6.283)`, with `q` -0.25 north and",
         "0.25 south given as a column, or once), and against `one site`, one scalar call over as many",
         "days. All agree bit for bit (the script stops otherwise).",
         "",
         "| table | rows | seasonalLeafN() | hand | against hand | one site | against one site | memory: seasonalLeafN() | hand |",
         "|---|---:|---:|---:|---:|---:|---:|---:|---:|")
for (case in names(tables))
    out <- c(out, row(tables[[case]], fmt_n(r$n[r$case == case][1L]), fmt_t(tv(case, "seasonalLeafN")),
                      fmt_t(tv(case, "hand")), sprintf("%.2f×", tv(case, "seasonalLeafN") / tv(case, "hand")),
                      fmt_t(tv(case, "one_site")), sprintf("%.2f×", tv(case, "seasonalLeafN") / tv(case, "one_site")),
                      fmt_b(tv(case, "seasonalLeafN", "mem_bytes")), fmt_b(tv(case, "hand", "mem_bytes"))))
vs_hand <- function(case) tv(case, "seasonalLeafN") / tv(case, "hand")
out <- c(out, "",
         sprintf("`anchorEachYear()` over %s days: %s, %s, %.2f× one scalar call over as many days.",
                 fmt_n(r$n[r$case == "anchors"][1L]), fmt_t(tv("anchors", "anchorEachYear")),
                 fmt_b(tv("anchors", "anchorEachYear", "mem_bytes")),
                 tv("anchors", "anchorEachYear") / tv("anchors", "one_site")),
         "",
         sprintf("`anchorEachYear(c(-2147483647L, 2147483647L), \"01-20\")`: %s (target ≤ 10 ms: %s).",
                 fmt_t(tv("anchors-far", "anchorEachYear")),
                 if (tv("anchors-far", "anchorEachYear") <= 0.01) "met" else "missed"),
         "",
         "| target | measured |",
         "|---|---|",
         row("10^6 rows, one hemisphere ≤ 1.2× hand", verdict(vs_hand("rows-north"), 1.2)),
         row("10^6 rows, both hemispheres ≤ 1.5× hand", verdict(vs_hand("rows-both"), 1.5)),
         row("10^6 rows, both hemispheres and three cycle lengths ≤ 2× hand", verdict(vs_hand("rows-years"), 2)),
         row("1,000 sites × 365 days interleaved ≤ 1.8× hand", verdict(vs_hand("sites-interleaved"), 1.8)),
         "")
## Dates beside day numbers (bench/r-bench.R, case "rows-Dates").
if (any(r$case == "rows-Dates")) {
    dv <- function(path) tv("rows-Dates", path)
    out <- c(out,
             "## Dates beside day numbers (bench::mark)",
             "",
             sprintf("%s rows: 200,000 sites × 5 random days, every row its own levels, anchor and latitude, both", fmt_n(r$n[r$case == "rows-Dates"][1L])),
             "hemispheres, with the days and anchors as integers, whole doubles and Dates. `hand` is the formula",
             "on the day numbers; `hand, Dates` the same on `as.numeric()` of the Dates, as a user holding",
             "Dates writes it. Measured in five turns, the median of each path's medians.",
             "",
             "| days as | seasonalLeafN() | against integers | memory |",
             "|---|---:|---:|---:|")
    for (p in c("integers", "doubles", "Dates"))
        out <- c(out, row(p, fmt_t(dv(p)), sprintf("%.2f×", dv(p) / dv("integers")), fmt_b(tv("rows-Dates", p, "mem_bytes"))))
    out <- c(out, row("hand", fmt_t(dv("hand")), sprintf("%.2f×", dv("hand") / dv("integers")), fmt_b(tv("rows-Dates", "hand", "mem_bytes"))),
             row("hand, Dates", fmt_t(dv("hand_Dates")), sprintf("%.2f×", dv("hand_Dates") / dv("integers")),
                 fmt_b(tv("rows-Dates", "hand_Dates", "mem_bytes"))),
             "",
             "| target | measured |",
             "|---|---|",
             row("10^6 rows as Dates ≤ 1.1× the same call with day numbers", verdict(dv("Dates") / dv("integers"), 1.1)),
             row("10^6 rows as Dates ≤ 1.0× the hand formula on as.numeric() of the Dates",
                 verdict(dv("Dates") / dv("hand_Dates"), 1)),
             "")
}
## Many cycle lengths, and three over wide spans (bench/r-bench.R, cases "cliff" and "wide-years").
out <- c(out,
         "## Rows with many cycle lengths (bench::mark)",
         "",
         "The sine term of rows with their own cycle lengths, against the hand formula on the same rows:",
         "10^6 rows with about 786,000 distinct cycle lengths (drawn from 1 to 2,000,000), and 10^6 rows with",
         "three cycle lengths whose days span 100,000 values and anchors 6,000, both hemispheres. \"hand\"",
         "is given each row's shift (-0.25 or 0.25) as a column; \"hand, shift from lat\" derives it from the",
         "latitudes itself (`0.25 - 0.5 * (lat > 0)`), as a formula written from the table's columns must;",
         "the targets are against the first.",
         "",
         "| table | seasonalLeafN() | hand | against hand | hand, shift from lat | against it | memory: seasonalLeafN() | hand |",
         "|---|---:|---:|---:|---:|---:|---:|---:|")
cliff_cases <- c(cliff = "distinct cycle lengths from 1 to 2,000,000", "wide-years" = "three cycle lengths, wide spans")
for (case in names(cliff_cases))
    out <- c(out, row(cliff_cases[[case]], fmt_t(tv(case, "seasonalLeafN")), fmt_t(tv(case, "hand")),
                      sprintf("%.2f×", vs_hand(case)), fmt_t(tv(case, "hand_lat")),
                      sprintf("%.2f×", tv(case, "seasonalLeafN") / tv(case, "hand_lat")),
                      fmt_b(tv(case, "seasonalLeafN", "mem_bytes")),
                      fmt_b(tv(case, "hand", "mem_bytes"))))
out <- c(out, "",
         "| target | measured |",
         "|---|---|",
         row("10^6 rows, 786k distinct cycle lengths ≤ 1.5× hand", verdict(vs_hand("cliff"), 1.5)),
         row("10^6 rows, three cycle lengths over wide spans ≤ 2× hand", verdict(vs_hand("wide-years"), 2)),
         "")

work <- r[r$case == "workers", ]
work <- work[order(work$workers), ]
one <- work$median_s[work$workers == 1L]
out <- c(out,
         "## Split by site over PSOCK workers (parallel)",
         "",
         sprintf("%s elements (100 sites × 100,000 days), split by site with `parLapply()`; each worker", fmt_n(work$n[1L])),
         "computes its sites and sends the values back. Start-up (launching the workers and loading the",
         "package) is paid once and not in the times.",
         "",
         "| workers | time | elements/s | speed-up | start-up |",
         "|---:|---:|---:|---:|---:|")
for (i in seq_len(nrow(work)))
    out <- c(out, row(work$workers[i], fmt_t(work$median_s[i]), sprintf("%.1f M", work$n[i] / work$median_s[i] / 1e6),
                      sprintf("%.2f×", one / work$median_s[i]), fmt_t(work$startup_s[i])))
reduced <- read.csv(workers_csv)
reduced <- reduced[order(reduced$workers), ]
one_reduced <- reduced$median_s[reduced$workers == 1L]
speedup <- function(w) one_reduced / reduced$median_s[reduced$workers == w]
out <- c(out, "",
         "## Workers that reduce their share (parallel)",
         "",
         sprintf("%s elements (%s sites × %s days), split by site with `parLapply()`; each worker",
                 fmt_n(reduced$n[1L]), fmt_n(reduced$sites[1L]), fmt_n(reduced$days[1L])),
         "reduces each site's days to their mean and maximum where it computes them, so two numbers a",
         "site travel back (`bench/workers-bench.R`). Start-up is paid once and not in the times.",
         "",
         "| workers | time | elements/s | speed-up | start-up |",
         "|---:|---:|---:|---:|---:|")
for (i in seq_len(nrow(reduced)))
    out <- c(out, row(reduced$workers[i], fmt_t(reduced$median_s[i]),
                      sprintf("%.1f M", reduced$n[i] / reduced$median_s[i] / 1e6),
                      sprintf("%.2f×", one_reduced / reduced$median_s[i]), fmt_t(reduced$startup_s[i])))
# A speed-up against its target, judged on the two decimals shown.
at_least <- function(x, target)
    sprintf("%.2f× (target ≥ %.0f×: %s)", x, target, if (round(x, 2) >= target) "met" else "missed")
out <- c(out, "",
         "| target | measured |",
         "|---|---|",
         row("4 workers ≥ 3× one worker", at_least(speedup(4L), 3)),
         row("8 workers ≥ 5× one worker", at_least(speedup(8L), 5)),
         "")
# Days x sites (bench/grid-bench.R): the matrix form, rasters through terra, the daily step.
grid <- read.csv(grid_csv)
gv <- function(case, path, col = "median_s", sites = NA)
    grid[[col]][grid$case == case & grid$path == path & (is.na(sites) | grid$sites == sites)]
g_ratio <- function(case, a, b, sites = NA) gv(case, a, sites = sites) / gv(case, b, sites = sites)
g_mem <- function(case, path) gv(case, path, "peak_bytes") / gv(case, path, "result_bytes")
at_most_gb <- function(bytes, target)
    sprintf("%.2f GB (target ≤ %.1f GB: %s)", bytes / 1e9, target, if (round(bytes / 1e9, 2) <= target) "met" else "missed")
cells <- gv("matrix", "matrix", "sites")
out <- c(out,
         "## Days × sites: matrices, rasters and the daily step (`bench/grid-bench.R`)",
         "",
         sprintf("A year (365 days) over a synthetic 0.5-degree global grid, %s cells, each with its own levels", fmt_n(cells)),
         "(varying with latitude and longitude), anchors over 21 days and both hemispheres. `hand` is the",
         "formula written by hand, `(mx + mn) * 0.5 + (mx - mn) * sin((((day - a) / y) + q) * 6.283)` with `q`",
         "per site, a row a day into the days × sites matrix; all paths agree bit for bit (the script",
         "stops otherwise). Memory: the peak resident memory of a fresh process running the case once, less",
         "its resident memory once the inputs are built, against the result's 8 bytes a value.",
         "",
         "| case | path | time | peak memory | against the result |",
         "|---|---|---:|---:|---:|")
for (path in c("matrix", "hand"))
    out <- c(out, row("year × grid, days × sites", if (path == "matrix") "seasonalLeafNMatrix()" else "hand",
                      fmt_t(gv("matrix", path)), fmt_b(gv("matrix", path, "peak_bytes")),
                      sprintf("%.2f×", g_mem("matrix", path))))
if (any(grid$case == "matrix" & grid$path == "matrix_Dates"))
    out <- c(out, row("year × grid, days × sites", "seasonalLeafNMatrix(), Dates", fmt_t(gv("matrix", "matrix_Dates")), "", ""))
if (any(grid$case == "quarter"))
    out <- c(out, row(sprintf("year × 0.25-degree grid (%s cells) to a GeoTIFF, defaults", fmt_n(gv("quarter", "file", "sites"))),
                      "seasonalLeafNRaster(filename =)", fmt_t(gv("quarter", "file")),
                      fmt_b(gv("quarter", "file", "peak_bytes")), sprintf("%.2f×", g_mem("quarter", "file"))))
for (S in sort(unique(grid$sites[grid$case == "daily"])))
    for (path in intersect(c("seasonalLeafN", "hand", "Dates", "hand_Dates"), grid$path[grid$case == "daily"]))
        out <- c(out, row(sprintf("daily step, one day over %s sites", fmt_n(S)),
                          switch(path, Dates = "seasonalLeafN, Dates", hand_Dates = "hand, as.numeric() of Dates", path),
                          fmt_t(gv("daily", path, sites = S)), "", ""))
for (S in sort(unique(grid$sites[grid$case == "daily-sites"])))
    for (path in c("integers", "doubles", "Dates", "hand", "hand_Dates"))
        out <- c(out, row(sprintf("daily step, an anchor per site, %s sites", fmt_n(S)),
                          switch(path, integers = "seasonalLeafN, integers", doubles = "seasonalLeafN, whole doubles",
                                 Dates = "seasonalLeafN, Dates", hand_Dates = "hand, as.numeric() of Dates", path),
                          fmt_t(gv("daily-sites", path, sites = S)), "", ""))
for (S in sort(unique(grid$sites[grid$case == "daily-new-lat"])))
    for (path in c("one_anchor", "integers"))
        out <- c(out, row(sprintf("daily step, new latitudes each call (two vectors in turn), %s sites", fmt_n(S)),
                          if (path == "integers") "seasonalLeafN, an anchor per site" else "seasonalLeafN, one anchor",
                          fmt_t(gv("daily-new-lat", path, sites = S)), "", ""))
for (S in sort(unique(grid$sites[grid$case == "daily-loop"])))
    for (path in c("integers", "hand"))
        out <- c(out, row(sprintf("daily step, an anchor per site, %s sites, a year's loop (a day a step)", fmt_n(S)),
                          if (path == "integers") "seasonalLeafN, integers" else "hand",
                          paste(fmt_t(gv("daily-loop", path, sites = S) / gv("daily-loop", path, "days", sites = S)), "a day"),
                          "", ""))
for (path in c("matrix", "hand"))
    out <- c(out, row(sprintf("%s sites × %s days, an anchor per year", fmt_n(gv("anchored", path, "sites")), fmt_n(gv("anchored", path, "days"))),
                      if (path == "matrix") "seasonalLeafNMatrix()" else "hand", fmt_t(gv("anchored", path)), "", ""))
each_year <- any(grid$case == "each_year")
if (each_year)
    for (path in c("daymaxDOY", "loop"))
        out <- c(out, row(sprintf("%s cells × %s days (30 years), an anchor per year, raster in memory",
                                  fmt_n(gv("each_year", path, "sites")), fmt_n(gv("each_year", path, "days"))),
                          if (path == "daymaxDOY") "seasonalLeafNRaster(), a `daymaxDOY` layer"
                          else "a call per year with its anchors, then c()", fmt_t(gv("each_year", path)), "", ""))
out <- c(out, "",
         "| target | measured |",
         "|---|---|",
         row("0.5-degree grid × 365 days: the matrix form ≤ 0.6× hand", verdict(g_ratio("matrix", "matrix", "hand"), 0.6)),
         row("… its memory ≤ 1.3× the result's bytes", verdict(g_mem("matrix", "matrix"), 1.3)),
         if (any(grid$case == "quarter"))
             row("0.25-degree grid × 365 days to a file, defaults: peak memory ≤ 1.5 GB", at_most_gb(gv("quarter", "file", "peak_bytes"), 1.5))
         else row("0.25-degree grid × 365 days to a file, defaults: peak memory ≤ 1.5 GB", "not measured (run without --quarter)"),
         row("daily step, S = 1,000: ≤ 1.5× hand per call", verdict(g_ratio("daily", "seasonalLeafN", "hand", 1000), 1.5)),
         row("daily step, S = 100,000: ≤ 0.8× hand per call", verdict(g_ratio("daily", "seasonalLeafN", "hand", 1e5), 0.8)),
         if (any(grid$case == "daily-sites")) c(
             row("daily step with Dates, S = 1,000: ≤ 1.2× the same step with day numbers",
                 verdict(g_ratio("daily", "Dates", "seasonalLeafN", 1000), 1.2)),
             row("daily step, an anchor per site, S = 1,000: ≤ 1.5× hand", verdict(g_ratio("daily-sites", "integers", "hand", 1000), 1.5)),
             row("… S = 10,000: ≤ 1.0× hand", verdict(g_ratio("daily-sites", "integers", "hand", 1e4), 1)),
             row("… S = 100,000: ≤ 0.8× hand", verdict(g_ratio("daily-sites", "integers", "hand", 1e5), 0.8)),
             row("… with Dates, S = 1,000: ≤ 2× hand on as.numeric() of the Dates",
                 verdict(g_ratio("daily-sites", "Dates", "hand_Dates", 1000), 2)),
             if (any(grid$case == "daily-loop"))
                 row("… a year's loop, a day a step, S = 1,000 (not a target)",
                     sprintf("%.2f× hand", g_ratio("daily-loop", "integers", "hand", 1000))),
             if (any(grid$case == "daily-new-lat"))
                 row("… new latitudes each call, which the step cannot keep, S = 1,000 (not a target)",
                     sprintf("%.2f× hand; with one anchor %.2f× hand",
                             gv("daily-new-lat", "integers", sites = 1000) / gv("daily-sites", "hand", sites = 1000),
                             gv("daily-new-lat", "one_anchor", sites = 1000) / gv("daily", "hand", sites = 1000))),
             row("0.5-degree grid × 365 days: the matrix form ≤ 0.15× hand", verdict(g_ratio("matrix", "matrix", "hand"), 0.15)),
             row("… its memory ≤ 1.1× the result's bytes", verdict(g_mem("matrix", "matrix"), 1.1)),
             row("… with Dates beside it (not a target)", sprintf("%.2f× the day numbers", g_ratio("matrix", "matrix_Dates", "matrix")))),
         row("1,000 sites × 3,652 days, anchors from anchorEachYear(): ≤ 0.6× hand", verdict(g_ratio("anchored", "matrix", "hand"), 0.6)),
         row("30 years of days over a 5-degree grid, an anchor per year: ≤ 1.1× the per-year loop",
             if (each_year) verdict(g_ratio("each_year", "daymaxDOY", "loop"), 1.1) else "not measured"),
         "")
# The first touch of the year's result (grid-bench.R --floor, fresh processes), as R allocates it
# and with glibc's malloc in transparent huge pages.
if (any(grid$case == "floor")) {
    fl <- function(case, path) gv(case, path)
    out <- c(out,
             "### The matrix form's first touch of its result",
             "",
             "The 0.5-degree year in a fresh process, in turn three times, the median of each: a bare `numeric()` of",
             "the result's length (its allocation and first touch), the same with one write pass over it, the matrix",
             "form and the hand formula. Beside R's default, the same with glibc's `malloc` taking transparent",
             "huge pages (`GLIBC_TUNABLES=glibc.malloc.hugetlb=1`, a setting of the user's environment, glibc 2.35",
             "on, the kernel's transparent huge pages `madvise` or `always`); the package allocates as before.",
             "",
             "| malloc | numeric(n) | numeric(n) + a write | seasonalLeafNMatrix() | hand | against hand |",
             "|---|---:|---:|---:|---:|---:|")
    for (case in intersect(c("floor", "floor_hugetlb"), grid$case))
        out <- c(out, row(if (case == "floor") "default" else "glibc.malloc.hugetlb=1",
                          fmt_t(fl(case, "numeric")), fmt_t(fl(case, "numeric_write")), fmt_t(fl(case, "matrix")),
                          fmt_t(fl(case, "hand")), sprintf("%.2f×", fl(case, "matrix") / fl(case, "hand"))))
    if (!any(grid$case == "floor_hugetlb"))
        out <- c(out, "", "glibc's `malloc` took no huge pages on this machine: the second row is not measured.")
    out <- c(out, "")
}
# The GeoTIFF writer against terra's default writeRaster() (grid-bench.R), time and file size.
g_size <- function(path) gv("geotiff", path, "file_bytes")
out <- c(out,
         "### The year to a GeoTIFF: the default codec against terra's default",
         "",
         "The same year over the 0.5-degree grid written by `seasonalLeafNRaster(filename =)` with its defaults",
         "(ZSTD at its fastest level with the floating-point predictor, one core) and by `terra::writeRaster()`",
         "of the values with terra's defaults (its LZW), at each datatype; medians of 3 interleaved repeats.",
         "FLT8S is measured again beside itself with the writer's commit replaced by a plain rename, in four pairs",
         "run in turn (the order reversed every other pair), its ratio the median of the pairs' ratios; and the",
         "commit alone (the dataset checked and read back, its files listed, the old one set aside, the new one",
         "moved in under the lock) on a copy of the year's file, beside a plain rename of it, medians of 7.",
         "Both read back bit for bit (doubles) or as the same floats (the script checks them in its smoke run).",
         "",
         "| datatype | seasonalLeafNRaster() | its file | terra::writeRaster() | its file | time ratio | size ratio |",
         "|---|---:|---:|---:|---:|---:|---:|")
for (dt in c("FLT8S", "FLT4S")) {
    w <- paste0(dt, "_writeRaster")
    out <- c(out, row(dt, fmt_t(gv("geotiff", dt)), fmt_b(g_size(dt)), fmt_t(gv("geotiff", w)), fmt_b(g_size(w)),
                      sprintf("%.2f×", g_ratio("geotiff", dt, w)), sprintf("%.2f×", g_size(dt) / g_size(w))))
}
paired <- any(grid$case == "commit" & grid$path == "paired")
if (paired)
    out <- c(out, row("FLT8S, the commit replaced by a plain rename", fmt_t(gv("geotiff", "FLT8S_plain")),
                      fmt_b(g_size("FLT8S_plain")), "", "", sprintf("%.3f× the writer with its commit",
                                                                    1 / gv("commit", "paired")), ""))
size8 <- g_size("FLT8S") / g_size("FLT8S_writeRaster")
out <- c(out, "",
         "| target | measured |",
         "|---|---|",
         row("FLT8S by default ≤ 0.6× terra's default writeRaster() of the same values",
             verdict(g_ratio("geotiff", "FLT8S", "FLT8S_writeRaster"), 0.6)),
         row("… with a file no larger", sprintf("%.2f× its size (target ≤ 1.00×: %s)", size8,
                                                if (round(size8, 2) <= 1) "met" else "missed")),
         row("… the commit (the dataset checked, read back and moved whole under a lock) ≤ 1.05× a plain rename",
             if (paired)
                 sprintf("%s; the pairs %.3f× to %.3f×; the commit alone %.0f ms, a plain rename %.1f ms",
                         verdict(gv("commit", "paired"), 1.05), gv("commit", "paired", "min_s"),
                         gv("commit", "paired_max"), 1e3 * gv("commit", "alone"), 1e3 * gv("commit", "alone_plain"))
             else "not measured"),
         row("… FLT4S beside it (not a target)", sprintf("%.2f× the time, %.2f× the size",
                                                        g_ratio("geotiff", "FLT4S", "FLT4S_writeRaster"),
                                                        g_size("FLT4S") / g_size("FLT4S_writeRaster"))),
         "")
# 'cores' (bench/cores-bench.R), beside grid.csv when it ran.
cores_csv <- file.path(dirname(grid_csv), "cores.csv")
if (file.exists(cores_csv)) {
    cr <- read.csv(cores_csv)
    what <- c(year_memory = "the 0.5-degree year, raster in memory", year_geotiff = "the 0.5-degree year to a GeoTIFF",
              one_degree_year = "a 1-degree year, in memory", two_degree_year = "a 2-degree year, in memory",
              one_degree_geotiff = "a 1-degree year to a GeoTIFF", two_degree_geotiff = "a 2-degree year to a GeoTIFF",
              pixel_fits = "pixel fits, 0.5-degree grid × 36 dates", one_degree_fits = "pixel fits, 1-degree grid × 36 dates",
              small_year = "a 5-degree year, in memory",
              small_month_geotiff = "a 5-degree month to a GeoTIFF", small_fits = "pixel fits, 5-degree grid × 36 dates",
              quarter_geotiff = "the 0.25-degree year to a GeoTIFF")
    cv <- function(case, col) cr[[col]][cr$case == case]
    speed <- function(case) cv(case, "one_s") / cv(case, "four_s")
    both <- cr[!is.na(cr$one_s), ]
    slowest <- both$case[which.min(both$one_s / both$four_s)]
    out <- c(out,
             "## `cores`: one core against four (`bench/cores-bench.R`)",
             "",
             "`seasonalLeafNRaster()` and the pixel fit with `cores = 1` and `cores = 4`, the workers' start-up in each",
             sprintf(paste("call; medians of %d interleaved repeats (%d for calls under 10^5 cells), run unpinned; four",
                           "cores give one core's values bit for bit. With four cores, a raster of a million values or more"),
                     max(cr$repeats[cr$cells >= 1e5]), max(cr$repeats)),
             "forks its workers once its first rows show the rest would take one core longer than half a second and its",
             "work costs ten times what handing its values back does (pixel fits; the daily values stay on one core), and a",
             "GeoTIFF is compressed on four of GDAL's threads.",
             "",
             "| case | cells × layers | one core | four cores | speed-up |",
             "|---|---:|---:|---:|---:|")
    for (i in seq_len(nrow(cr)))
        out <- c(out, with(cr[i, ], row(what[[case]], sprintf("%s × %d", fmt_n(cells), layers),
                                       if (is.na(one_s)) "" else fmt_t(one_s), fmt_t(four_s),
                                       if (is.na(one_s)) "" else sprintf("%.2f×", one_s / four_s))))
    at_least <- function(x, target) sprintf("%.2f× (target ≥ %.2f×: %s)", x, target, if (round(x, 2) >= target) "met" else "missed")
    out <- c(out, "",
             "| target | measured |",
             "|---|---|",
             row("`cores = 4`: pixel fits of the 0.5-degree grid × 36 dates ≥ 2.5× faster than one core",
                 at_least(speed("pixel_fits"), 2.5)),
             row("`cores = 4`: the 0.5-degree year to a GeoTIFF ≥ 2× faster than one core", at_least(speed("year_geotiff"), 2)),
             row("`cores = 4`: no size slower than one core (the least speed-up)",
                 sprintf("%.2f×, %s (target ≥ 1.00×: %s)", min(both$one_s / both$four_s), what[[slowest]],
                         if (round(min(both$one_s / both$four_s), 2) >= 1) "met" else "missed")),
             if (any(cr$case == "quarter_geotiff"))
                 row("the 0.25-degree year to a GeoTIFF ≤ 20 s with 4 cores",
                     sprintf("%s (target ≤ 20 s: %s)", fmt_t(cv("quarter_geotiff", "four_s")),
                             if (cv("quarter_geotiff", "four_s") <= 20) "met" else "missed")),
             "")
}
fs <- function(case, path, n = NA, col = "median_s")
    fit[[col]][fit$case == case & fit$path == path & (is.na(n) | fit$n == n)]
fits <- fit[fit$case == "one_site" & fit$path == "fitSeasonalLeafN", ]
base <- fs("one_site", "seasonalLeafN")
sites_path <- if (any(fit$path == "grouped")) "grouped" else "loop"
nls_row <- fit[fit$case == "sites" & fit$path == "nls_loop", ]
n_sites <- fit$n[fit$case == "sites"][1L] / 36
out <- c(out, "",
         "## Calibration (bench::mark)",
         "",
         "`fitSeasonalLeafN()` over its default 365 candidate anchors, on observations of distinct days,",
         "against one `lm()` of leafN on the sine term with the anchor known (the term computed beforehand),",
         "and the fit of 1,000 against one `seasonalLeafN()` call over 365,000 days.",
         "",
         "| observations | fit | memory | one lm(), anchor known | fit against lm() |",
         "|---:|---:|---:|---:|---:|")
for (i in seq_len(nrow(fits))) {
    l <- fs("one_site", "lm", fits$n[i])
    out <- c(out, row(fmt_n(fits$n[i]), fmt_t(fits$median_s[i]), fmt_b(fits$mem_bytes[i]),
                      if (length(l)) fmt_t(l) else "", if (length(l)) sprintf("%.2f×", fits$median_s[i] / l) else ""))
}
out <- c(out, "",
         sprintf("%s sites × 36 observations on distinct days over two years, each site its own hemisphere,", fmt_n(n_sites)),
         "levels, anchor and noise: the fit of every site (`grouped` is one call with `site =`; `loop` a",
         "`fitSeasonalLeafN()` per site), a loop of `lm()` with each site's anchor known, and what a user",
         "might do instead, `nls()` per site started at the data's range and the first day. `engine_sites`",
         "is the engine's entry for many sites alone, with the fitted values: what a grouped fit builds on.",
         "",
         "| path | time | memory | against the lm() loop |",
         "|---|---:|---:|---:|")
for (path in intersect(c("grouped", "loop", "engine_sites", "lm_loop", "nls_loop"), fit$path[fit$case == "sites"]))
    out <- c(out, row(path, fmt_t(fs("sites", path)), fmt_b(fs("sites", path, col = "mem_bytes")),
                      sprintf("%.2f×", fs("sites", path) / fs("sites", "lm_loop"))))
out <- c(out, "",
         sprintf("`nls()` from that start failed on %d of %s sites; where it finished, it stopped at a larger",
                 nls_row$fails, fmt_n(n_sites)),
         sprintf("residual sum of squares than the fit (by more than a millionth) on %d.", nls_row$worse),
         "",
         "| target | measured |",
         "|---|---|",
         row("10^4 observations: the fit ≤ 3× one lm() with the anchor known",
             verdict(fs("one_site", "fitSeasonalLeafN", 1e4) / fs("one_site", "lm", 1e4), 3)),
         row("10^6 observations: the fit ≤ 3× one lm() with the anchor known",
             verdict(fs("one_site", "fitSeasonalLeafN", 1e6) / fs("one_site", "lm", 1e6), 3)),
         row(sprintf("%s sites × 36 (%s) ≤ a loop of lm() with the anchors known", fmt_n(n_sites), sites_path),
             verdict(fs("sites", sites_path) / fs("sites", "lm_loop"), 1)),
         row("a fit of 1,000 observations ≤ 3× seasonalLeafN() over 365,000 days",
             verdict(fs("one_site", "fitSeasonalLeafN", 1000) / base, 3)),
         "")
# confint() of one fit of 40 observations: the levels' profile intervals against 20 ms.
if (any(fit$case == "inference")) {
    t_ci <- fs("inference", "confint_profile")
    out <- c(out[-length(out)],
             row("`confint()` with profile intervals, one fit of 40 observations ≤ 20 ms",
                 sprintf("%s (linearised: %s; %s)", fmt_t(t_ci), fmt_t(fs("inference", "confint_wald")),
                         if (t_ci <= 0.02) "met" else "missed")),
             "")
}
# The robust fit of 40 observations over 365 candidates against 1 s.
if (any(fit$case == "robust")) {
    t_mm <- fs("robust", "MM")
    out <- c(out[-length(out)],
             row("a robust fit (MM) of 40 observations over 365 candidates ≤ 1 s",
                 sprintf("%s (M: %s, least squares: %s; %s)", fmt_t(t_mm), fmt_t(fs("robust", "M")),
                         fmt_t(fs("robust", "plain")), if (t_mm <= 1) "met" else "missed")),
             "")
}
# The robust fit of 10^5 observations beside least squares.
if (any(fit$case == "robust_large")) {
    out <- c(out[-length(out)],
             row("a robust fit (MM) of 10^5 observations, 20% gross errors",
                 sprintf("%s (least squares: %s)", fmt_t(fs("robust_large", "MM")), fmt_t(fs("robust_large", "plain")))),
             "")
}
# Many sites: the grouped fit against the loop of lm(), and its summary against the fit.
if (any(fit$case == "sites" & fit$path == "summary"))
    out <- c(out, sprintf("The summary of the %s-site fit (one row a site, the anchor's set in place of a", fmt_n(n_sites)),
             sprintf("standard error) took %s, the fit %s.", fmt_t(fs("sites", "summary")), fmt_t(fs("sites", "grouped"))),
             "",
             "| target | measured |",
             "|---|---|",
             row(sprintf("%s sites × 36, grouped: ≤ 0.6× a loop of lm() with the anchors known", fmt_n(n_sites)),
                 verdict(fs("sites", "grouped") / fs("sites", "lm_loop"), 0.6)),
             row(sprintf("summary() of the %s-site fit ≤ 1× the fit", fmt_n(n_sites)),
                 verdict(fs("sites", "summary") / fs("sites", "grouped"), 1)),
             "")
# Many-site fits as the sites grow: the cost per site, against the lm() loop, and peak memory.
if (any(fit$case == "sites_scale")) {
    grow <- sort(fit$n[fit$case == "sites_scale" & fit$path == "grouped"]) / 36
    per_site_cost <- function(S) fs("sites_scale", "grouped", S * 36) / S
    rss_mb <- function(per) fs("sites_rss", "grouped", 1e5 * per, "mem_bytes") / 2^20
    out <- c(out, "Many-site fits as the sites grow (36 observations a site, as above; medians of 5 fits), the",
             "loop of `lm()` at the known anchors over the 10,000 sites beside them, and the peak resident",
             "memory of one fit of 100,000 sites in a fresh R process, its data included:",
             "",
             "| sites | fit | per site |",
             "|---:|---:|---:|")
    for (S in grow)
        out <- c(out, row(fmt_n(S), fmt_t(fs("sites_scale", "grouped", S * 36)), fmt_t(per_site_cost(S))))
    out <- c(out, "",
             sprintf("The `lm()` loop over 10,000 sites took %s; the peak memory was %.0f MB with 36 observations a",
                     fmt_t(fs("sites_scale", "lm_loop")), rss_mb(36)),
             sprintf("site and %.0f MB with 3.", rss_mb(3)),
             "",
             "| target | measured |",
             "|---|---|",
             row("10,000 sites × 36: ≤ 0.15× a loop of lm() at the known anchors",
                 verdict(fs("sites_scale", "grouped", 1e4 * 36) / fs("sites_scale", "lm_loop"), 0.15)),
             row("cost per site at 100,000 sites ≤ 1.2× that at 1,000", verdict(per_site_cost(1e5) / per_site_cost(1e3), 1.2)),
             row("100,000 sites × 36: peak memory ≤ 2 GB", sprintf("%.0f MB (%s)", rss_mb(36), if (rss_mb(36) <= 2048) "met" else "missed")),
             row("100,000 sites × 3: peak memory ≤ 1 GB", sprintf("%.0f MB (%s)", rss_mb(3), if (rss_mb(3) <= 1024) "met" else "missed")),
             "")
}
# Pooled fits of the sites of one type, beside what each is held against.
if (any(fit$case == "pools")) {
    pp <- function(path) fs("pools", path)
    out <- c(out, "Pooled fits (`pool =`, medians of 5 interleaved runs; `\"partial\"` of 3): the shared anchor over",
             "1,000 sites × 36 observations against the fit of each site alone, one parameter set over",
             "10^6 rows (27,778 sites × 36) against one fit of the same 10^6 observations, and the partially",
             "pooled fit (lme4) of 50 sites × 6 observations over 365 candidates.",
             "",
             "| fit | time | held against | time |",
             "|---|---:|---|---:|",
             row("`pool = \"anchor\"`, 1,000 sites × 36", fmt_t(pp("anchor")), "each site alone", fmt_t(pp("none"))),
             row("`pool = \"all\"`, 10^6 rows", fmt_t(pp("all")), "one fit of 10^6", fmt_t(pp("one"))),
             row("`pool = \"partial\"`, 50 sites × 6", fmt_t(pp("partial")), "", ""),
             "",
             "| target | measured |",
             "|---|---|",
             row("`pool = \"anchor\"` over 1,000 sites × 36 ≤ 1.2× the fits alone", verdict(pp("anchor") / pp("none"), 1.2)),
             row("`pool = \"all\"` over 10^6 rows ≤ 1.5× one fit of 10^6", verdict(pp("all") / pp("one"), 1.5)),
             row("`pool = \"partial\"`, 50 sites × 6, 365 candidates ≤ 10 s on one core",
                 sprintf("%s (%s)", fmt_t(pp("partial")), if (pp("partial") <= 10) "met" else "missed")),
             "")
}
# The coverage of the fit's 95% intervals (bench/fit-coverage.R), beside fit.csv when it ran, and
# the robust fit's bias, anchor error and widths (fit-coverage-robust.csv).
fit_coverage_csv <- file.path(dirname(fit_csv), "fit-coverage.csv")
if (file.exists(fit_coverage_csv)) {
    cov <- read.csv(fit_coverage_csv)
    out <- c(out, "## Coverage of the fit's 95% intervals (`bench/fit-coverage.R`)", "",
             sprintf("%d simulated runs per design, each with a true anchor drawn over the cycle. The levels, their", cov$runs[1L]),
             "midpoint and difference by their profile intervals, the anchor by its profile set, a new",
             "observation by its prediction interval (with its weight in the weighted designs). Weak designs:",
             "n = 8 in one 120-day window on the rise, the peak or the flank between them, or over two years;",
             "noise sd half the difference of the levels, each observation's sd between half and twice that and",
             "known (weights 1 / sd²). No season or hardly any: equal levels at n = 15 over a year and n = 40",
             "over two, and a difference of 0.1 and 0.2 noise sd at n = 15; the rows \"season test, rejects at",
             "5%\" give the share of runs in which the season test rejects a flat curve: its size where there",
             "is no season (target 4-6%), its power elsewhere. The robust designs are described below.",
             "An NA interval counts as a miss; `NA` is the share of NA intervals.",
             "The rows \"Wald\" are the linearised intervals (`method = \"wald\"`), for comparison only;",
             "\"± 2 SE\" is twice the Monte Carlo standard error of the coverage. \"below\" and \"above\" are the",
             "shares of runs whose interval lies wholly below or wholly above the truth (about 0.025 each for",
             "an interval that errs equally on both sides; the anchor's set, on a cycle, has no sides).", "",
             "| design | interval | coverage | ± 2 SE | below | above | NA | target |",
             "|---|---|---:|---:|---:|---:|---:|---|",
             sprintf("| %s | %s | %.3f | %.3f | %s | %s | %.3f | %s |", cov$design, cov$parameter, cov$coverage,
                     2 * cov$mc_se, ifelse(is.na(cov$below_share), "–", sprintf("%.3f", cov$below_share)),
                     ifelse(is.na(cov$above_share), "–", sprintf("%.3f", cov$above_share)), cov$na_share,
                     ifelse(is.na(cov$met), "(comparison)",
                            paste(cov$target, ifelse(cov$met, "met", "missed")))), "")
    robust_csv <- file.path(dirname(fit_csv), "fit-coverage-robust.csv")
    if (file.exists(robust_csv)) {
        rob <- read.csv(robust_csv)
        judge <- function(ok) ifelse(ok, "met", "missed")
        r_at <- function(design) rob[rob$fit == "robust" & rob$design == design, ]
        one_sided <- grep("one-sided", rob$design[rob$fit == "robust"], value = TRUE)
        clean <- grep("clean", rob$design[rob$fit == "robust"], value = TRUE)
        target_rows <- c(
            if (nrow(r_at("robust, 5% outliers")))
                c(row("5% outliers: level bias ≤ 2% of the difference",
                      sprintf("%.2f%% (%s)", 100 * r_at("robust, 5% outliers")$bias_share,
                              judge(r_at("robust, 5% outliers")$bias_share <= 0.02))),
                  row("5% outliers: median anchor error ≤ 2 days",
                      sprintf("%g (%s)", r_at("robust, 5% outliers")$median_anchor_error,
                              judge(r_at("robust, 5% outliers")$median_anchor_error <= 2)))),
            unlist(lapply(one_sided, function(d) {
                r <- r_at(d)
                c(row(sprintf("%s: at most 2%% of runs broken (maxLN off by more than 0.05)", d),
                      sprintf("%.2f%% (%s)", 100 * r$broken_share, judge(r$broken_share <= 0.02))),
                  row(sprintf("%s: median anchor error ≤ 2 days", d),
                      sprintf("%g (%s)", r$median_anchor_error, judge(r$median_anchor_error <= 2))))
            })),
            if (nrow(r_at("robust, 30% two-sided")))
                row("30% two-sided: level bias ≤ 2% of the difference",
                    sprintf("%.2f%% (%s)", 100 * r_at("robust, 30% two-sided")$bias_share,
                            judge(r_at("robust, 30% two-sided")$bias_share <= 0.02))),
            vapply(clean, function(d) row(sprintf("%s: level intervals ≤ 1.15× as wide as the plain fit's", d),
                                          sprintf("%.3f× (%s)", r_at(d)$width_ratio, judge(r_at(d)$width_ratio <= 1.15))), ""))
        out <- c(out, "### The robust fit (`robust = TRUE`, the MM estimate)", "",
                 "Observations over two years, levels 2.4 and 1.6, noise sd 0.05: clean at n = 8, 12, 20 and 40;",
                 "n = 40 with 5% of the observations shifted by +20 sd, with 25%, 30% and 35% so shifted",
                 "(one-sided), and with 30% shifted by 20 sd either way; the plain fit of the same data beside it.",
                 "A run is broken where the estimate of maxLN is off by more than 0.05.", "",
                 "| data | fit | bias of the levels / difference | broken runs | median anchor error (days) | width of the level intervals / plain | coverage maxLN | coverage minLN |",
                 "|---|---|---:|---:|---:|---:|---:|---:|",
                 sprintf("| %s | %s | %.2f%% | %.2f%% | %g | %.3f | %.3f | %.3f |", rob$design, rob$fit, 100 * rob$bias_share,
                         100 * rob$broken_share, rob$median_anchor_error, rob$width_ratio, rob$coverage_maxLN,
                         rob$coverage_minLN), "",
                 "| target | measured |", "|---|---|", unname(target_rows), "")
    }
}
# Pixel fits over a raster (bench/pixel-bench.R), beside grid.csv when it ran.
pixel_csv <- file.path(dirname(grid_csv), "pixel.csv")
if (file.exists(pixel_csv)) {
    px <- read.csv(pixel_csv)
    out <- c(out, "## Pixel fits over a raster (`bench/pixel-bench.R`)", "",
             sprintf("`fitSeasonalLeafN()` on a SpatRaster: a synthetic 0.5-degree grid, %s cells × %d dates over two",
                     fmt_n(px$cells), px$dates),
             sprintf("years, %.0f%% of the values NA, each cell its own levels, anchor and hemisphere, over %d candidate",
                     100 * px$na_share, px$candidates),
             "anchors, in memory. Against a loop of `lm(y ~ s)` over the cells with each cell's anchor known (the",
             sprintf("sine term computed beforehand), timed on %s sampled cells and scaled to the grid. Memory: the",
                     fmt_n(px$lm_sampled)),
             "peak resident memory (VmHWM) of a fresh Rscript building the grid and fitting it once.", "",
             "| pixel fits | lm() loop, anchors known | peak memory |", "|---:|---:|---:|",
             row(fmt_t(px$fit_s), fmt_t(px$lm_loop_s), fmt_b(px$peak_rss_bytes)), "",
             "| target | measured |", "|---|---|",
             row("pixel fits ≤ 0.15× the lm() loop", verdict(px$fit_s / px$lm_loop_s, 0.15)),
             row("peak memory ≤ 2 GB", sprintf("%s (%s)", fmt_b(px$peak_rss_bytes),
                                               if (px$peak_rss_bytes <= 2e9) "met" else "missed")),
             "")
}
out <- c(out,
         "## The math library's sin",
         "",
         "Every path makes one call of the math library's `sin` per element, so results are the same",
         "only where `sin` is. Even on one machine it may not be: glibc on x86-64 picks its `sin` by CPU.",
         "`tools/sin-dispatch.sh` computes the routine's sine terms for 1.2 million of its own arguments",
         "with glibc's default choice and again with the FMA and AVX2 versions switched off:",
         "",
         paste0("- ", readLines(sin_txt)),
         "")
coverage <- read.csv(coverage_csv)
out <- c(out,
         "## Line coverage of the R code (covr)",
         "",
         "The lines of `R/` that the testthat suite runs, all its tiers (`make coverage` lists the lines it misses).",
         "",
         "| file | lines | covered | coverage |",
         "|---|---:|---:|---:|")
for (i in seq_len(nrow(coverage)))
    out <- c(out, row(coverage$filename[i], coverage$lines[i], coverage$covered[i],
                      sprintf("%.1f%%", coverage$percent[i])))
out <- c(out, "")
# The cluster route on a one-node Slurm (bench/slurm-bench.R), when its figures are beside r.csv.
slurm_csv <- file.path(dirname(r_csv), "slurm.csv")
if (file.exists(slurm_csv)) {
    sl <- read.csv(slurm_csv)
    fmt_s <- function(s) sprintf("%.1f s", s)
    label <- c(year = "the 0.25-degree year", fits = "pixel fits, 0.25-degree grid × 36 dates")
    routes <- c(plain = "plain jobs (no terra, raw tiles), one job array", terra = "jobs through terra (GeoTIFF tiles), one job array",
                futures = "plain jobs, a future each (`array = FALSE`)")
    out <- c(out, "",
             "## Grids as Slurm jobs (one-node Slurm on this machine)",
             "",
             sprintf(paste("The year over the 0.25-degree grid (%s cells × 365 days) and pixel fits of the same grid × 36",
                           "dates, as row blocks through `runShares()` and the shipped template, each job on one CPU;"),
                     fmt_n(sl$cells[1L])),
             paste("the tiles merged through a VRT equal the first run's. Two routes: plain jobs (`rasterShares()`,",
                   "`shareTile()`, `mergeShares()`), handed their cells as",
                   "plain doubles that the submitting session reads on its cores (the fits' window of candidate anchors",
                   "beside them), which load no terra and write raw tiles with a header GDAL reads; and jobs that read",
                   "and write through terra, GeoTIFF tiles; each route's jobs one job array, and the plain jobs of the",
                   "year at 8 also a future each. The Slurm schedules each job at its submission",
                   "(`batch_sched_delay=0`, tools/bench.sh). Wall: from the shares prepared to the merged raster, as the",
                   "user waits. Preparing: the plain shares' inputs written; queue: then to the first job's R process;",
                   "start-up: R process to the job's work (mean over the jobs); computing: the longest job's work; span:",
                   "first work begun to last ended; collection: last work ended to every value back; merge: the VRT."),
             "",
             "| work | route | jobs | wall | preparing | queue | start-up | computing | span | collection | merge | wall vs 1 job |",
             "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    ratio <- function(w, r, k) {
        at <- sl$work == w & sl$route == r
        # The futures' route runs at the most jobs only: against the plain one job, one submission either way.
        base <- sl$work == w & sl$route == if (r == "futures") "plain" else r
        r <- sl$wall_s[at & sl$jobs == k] / sl$wall_s[base & sl$jobs == 1L]
        if (length(r)) r else NA_real_  # the fits through terra run at the most jobs only
    }
    for (i in seq_len(nrow(sl)))
        out <- c(out, with(sl[i, ], row(label[[work]], routes[[route]], jobs, fmt_s(wall_s), fmt_s(prepare_s),
                                        fmt_s(queue_s), fmt_s(startup_s), fmt_s(compute_s), fmt_s(span_s),
                                        fmt_s(collect_s), fmt_s(merge_s),
                                        if (is.na(r <- ratio(work, route, jobs))) "—" else sprintf("%.2f×", r))))
    out <- c(out, "", "| target | measured |", "|---|---|")
    for (w in unique(sl$work))
        out <- c(out,
                 row(sprintf("%s, plain jobs: wall of 4 jobs ≤ 0.4× that of 1", label[[w]]),
                     verdict(ratio(w, "plain", 4L), 0.4)),
                 row(sprintf("%s, plain jobs: wall of 8 jobs ≤ 0.25× that of 1", label[[w]]),
                     verdict(ratio(w, "plain", 8L), 0.25)))
    if (any(sl$route == "futures"))
        out <- c(out, row(sprintf("%s, plain jobs a future each: wall of 8 jobs ≤ 0.25× that of 1", label[["year"]]),
                          verdict(ratio("year", "futures", 8L), 0.25)))
    out <- c(out, "")
}
hosts_csv <- file.path(dirname(cpp_csv), "hosts.csv")
if (file.exists(hosts_csv)) {
    # One row per repetition: the best of a few calls over n days, C and Fortran hosts in turns.
    ho <- read.csv(hosts_csv, header = FALSE, col.names = c("host", "n", "s"), strip.white = TRUE)
    hs <- function(host, f = median) f(ho$s[ho$host == host]) / ho$n[ho$host == host][1L]
    labels <- c(c = "C host, `TOPLNseasonal()` (tests/host/host.c's call)",
                fortran = "Fortran host, `call TOPLNseasonal()` on arrays from 0",
                fortran_days = "Fortran host, `call seasonal_leafn_days()` on arrays from 1")
    out <- c(out, "",
             "## The call from a C and a Fortran host",
             "",
             sprintf(paste("One call over %s days (bench/host_bench.c and bench/host_bench.f90, the same days,",
                           "arguments and clock), the hosts run in turns; each repetition keeps the best of a",
                           "few calls, and the table gives the median and the fastest of %d repetitions."),
                     fmt_n(ho$n[1L]), sum(ho$host == "c")),
             "",
             "| host | per element, median | fastest | against the C host |",
             "|---|---:|---:|---:|")
    for (h in names(labels))
        out <- c(out, row(labels[[h]], sprintf("%.2f ns", hs(h) * 1e9), sprintf("%.2f ns", hs(h, min) * 1e9),
                          sprintf("%.2f×", hs(h) / hs("c"))))
    out <- c(out, "",
             "| target | measured |",
             "|---|---|",
             row("n = 10^6: the Fortran host's call per element ≤ 1.05× the C host's",
                 verdict(hs("fortran") / hs("c"), 1.05)),
             "")
}
ode_csv <- file.path(dirname(r_csv), "ode.csv")
if (file.exists(ode_csv)) {
    od <- read.csv(ode_csv)
    os <- function(path) od$median_s[od$path == path]
    out <- c(out, "",
             "## An ODE model in R (deSolve)",
             "",
             sprintf(paste("The daily-values vignette's leaf-N-forced model over %s days (%s derivative",
                           "evaluations), its chunks timed as the vignette runs them (bench/ode-bench.R):",
                           "`seasonalLeafN()` called in the derivative function, or a daily forcing table made by",
                           "one call before solving (its making included) and looked up with `approxfun()`. Both",
                           "solutions agree bit for bit."), fmt_n(od$days[1L]), fmt_n(od$evaluations[1L])),
             "",
             "| model | median | fastest |",
             "|---|---:|---:|",
             row("package called in the derivative", fmt_t(os("in_derivative")), fmt_t(od$min_s[od$path == "in_derivative"])),
             row("daily forcing table", fmt_t(os("forcing_table")), fmt_t(od$min_s[od$path == "forcing_table"])),
             "",
             "| target | measured |",
             "|---|---|",
             row("the package in the derivative ≤ 3× the forcing table",
                 verdict(os("in_derivative") / os("forcing_table"), 3)),
             "")
}
notes <- "bench/NOTES.md"
if (file.exists(notes)) out <- c(out, readLines(notes))
writeLines(out, md)

png(png_file, width = 900, height = 520, res = 110, type = "cairo")
par(mar = c(4.2, 4.5, 2.5, 1))
per <- list(
    "routine (C++)" = cpp[cpp$bench == "Routine", c("n", "s")],
    "bare sin loop (C++)" = cpp[cpp$bench == "BareSinLoop", c("n", "s")],
    "seasonalLeafN()" = setNames(series[series$path == "seasonalLeafN", c("n", "median_s")], c("n", "s")),
    "raw .C" = setNames(series[series$path == "raw", c("n", "median_s")], c("n", "s")),
    "pure R" = setNames(series[series$path == "pureR", c("n", "median_s")], c("n", "s")))
per <- lapply(per, function(d) d[order(d$n), ])
cols <- c("#1b6ca8", "grey45", "#c0392b", "#e67e22", "#27ae60")
ns_per <- unlist(lapply(per, function(d) d$s / d$n * 1e9))
plot(NA, xlim = range(unlist(lapply(per, `[[`, "n"))), ylim = range(ns_per), log = "xy", xaxt = "n",
     xlab = "n (elements)", ylab = "time per element (ns)", main = "Time per element against n, one site")
axis(1, at = 10^(0:7), labels = parse(text = paste0("10^", 0:7)))
for (i in seq_along(per))
    lines(per[[i]]$n, per[[i]]$s / per[[i]]$n * 1e9, type = "b", pch = 19, lwd = 2, col = cols[i])
legend("topright", names(per), col = cols, lwd = 2, pch = 19, bty = "n", cex = 0.85)
invisible(dev.off())
