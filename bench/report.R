# Turns one run's benchmark figures into BENCHMARKS.md and a plot of time per element against n.
# Usage: Rscript bench/report.R cpp.csv r.csv BENCHMARKS.md plot.png
args <- commandArgs(trailingOnly = TRUE)
cpp_csv <- args[[1L]]; r_csv <- args[[2L]]; md <- args[[3L]]; png_file <- args[[4L]]

# Google Benchmark writes a few lines of context before its CSV header.
lines <- readLines(cpp_csv)
cpp <- read.csv(text = lines[grep("^name,", lines):length(lines)])
cpp <- cpp[grepl("_median$", cpp$name), ]
cpp$bench <- sub("/.*", "", cpp$name)
cpp$n <- as.numeric(sub("^[^/]*/([0-9]+)_median$", "\\1", cpp$name))
cpp$s <- cpp$real_time * c(ns = 1e-9, us = 1e-6, ms = 1e-3, s = 1)[cpp$time_unit]
r <- read.csv(r_csv)

cs <- function(bench, n) cpp$s[cpp$bench == bench & cpp$n == n]
rs <- function(path, n, col = "median_s") r[[col]][r$path == path & r$n == n]
fmt_t <- function(s) ifelse(s < 1e-3, sprintf("%.1f µs", s * 1e6), sprintf("%.2f ms", s * 1e3))
fmt_b <- function(b) ifelse(b < 1e6, sprintf("%.1f kB", b / 1e3), sprintf("%.1f MB", b / 1e6))
# One markdown row per size: n, then the cells that cells(n) gives.
table_rows <- function(ns, cells)
    vapply(sort(unique(ns)), function(n)
        paste0("| ", paste(c(formatC(n, format = "d", big.mark = ","), cells(n)), collapse = " | "), " |"), "")
verdict <- function(x, target) sprintf("%.2f× (target ≤ %.2f×: %s)", x, target, if (x <= target) "met" else "missed")

cpu <- sub(".*: ", "", grep("^model name", readLines("/proc/cpuinfo"), value = TRUE)[1L])
cxx <- tryCatch(system("c++ --version", intern = TRUE)[1L], error = function(e) "c++")
out <- c(
    "# Benchmarks",
    "",
    "Written by `make bench` from one run on this machine; every ratio below compares figures from that",
    "same run. The machine is shared and virtualised, so absolute times wander by 20% or more between",
    "runs; the medians of interleaved repetitions (C++) and of `bench::mark` iterations (R) are used.",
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
out <- c(out, table_rows(cpp$n, function(n) c(
    fmt_t(cs("Routine", n)), fmt_t(cs("BareSinLoop", n)), sprintf("%.1f M", n / cs("Routine", n) / 1e6),
    sprintf("%.2f×", cs("Routine", n) / cs("BareSinLoop", n)))))
out <- c(out, "",
         sprintf("Target at n = 10^6: the routine at most 1.05× the bare loop. Measured: %s.",
                 verdict(cs("Routine", 1e6) / cs("BareSinLoop", 1e6), 1.05)),
         "",
         "## The R paths (bench::mark)",
         "",
         "`raw` is the `.C` call on prepared vectors of n + 1 elements; `pureR` is the formula written in",
         "plain R. All three agree bit for bit at every n (the script stops otherwise).",
         "",
         "| n | seasonalLeafN() | raw .C | pure R | memory: seasonalLeafN() | raw .C | pure R | result |",
         "|---:|---:|---:|---:|---:|---:|---:|---:|")
out <- c(out, table_rows(r$n, function(n) c(
    fmt_t(rs("seasonalLeafN", n)), fmt_t(rs("raw", n)), fmt_t(rs("pureR", n)),
    fmt_b(rs("seasonalLeafN", n, "mem_bytes")), fmt_b(rs("raw", n, "mem_bytes")),
    fmt_b(rs("pureR", n, "mem_bytes")), fmt_b(rs("seasonalLeafN", n, "result_bytes")))))
out <- c(out, "",
         "| target | measured |",
         "|---|---|",
         sprintf("| n = 10^6: seasonalLeafN() ≤ 0.9× pure R | %s |",
                 verdict(rs("seasonalLeafN", 1e6) / rs("pureR", 1e6), 0.9)),
         sprintf("| n = 10^6: seasonalLeafN() ≤ 1.3× raw .C | %s |",
                 verdict(rs("seasonalLeafN", 1e6) / rs("raw", 1e6), 1.3)),
         sprintf("| n = 1: seasonalLeafN() ≤ 3× a bare one-element .C | %s |",
                 verdict(rs("seasonalLeafN", 1) / rs("raw", 1), 3)),
         sprintf("| n = 10^6: memory ≤ 2× the result's bytes | %s |",
                 verdict(rs("seasonalLeafN", 1e6, "mem_bytes") / rs("seasonalLeafN", 1e6, "result_bytes"), 2)),
         "")
notes <- "bench/NOTES.md"
if (file.exists(notes)) out <- c(out, readLines(notes))
writeLines(out, md)

png(png_file, width = 900, height = 520, res = 110, type = "cairo")
par(mar = c(4.2, 4.5, 2.5, 1))
series <- list(
    "routine (C++)" = cpp[cpp$bench == "Routine", c("n", "s")],
    "bare sin loop (C++)" = cpp[cpp$bench == "BareSinLoop", c("n", "s")],
    "seasonalLeafN()" = setNames(r[r$path == "seasonalLeafN", c("n", "median_s")], c("n", "s")),
    "raw .C" = setNames(r[r$path == "raw", c("n", "median_s")], c("n", "s")),
    "pure R" = setNames(r[r$path == "pureR", c("n", "median_s")], c("n", "s")))
cols <- c("#1b6ca8", "grey45", "#c0392b", "#e67e22", "#27ae60")
per <- lapply(series, function(d) d[order(d$n), ])
ns_per <- unlist(lapply(per, function(d) d$s / d$n * 1e9))
plot(NA, xlim = range(unlist(lapply(per, `[[`, "n"))), ylim = range(ns_per), log = "xy", xaxt = "n",
     xlab = "n (elements)", ylab = "time per element (ns)", main = "Time per element against n")
axis(1, at = 10^(0:7), labels = parse(text = paste0("10^", 0:7)))
for (i in seq_along(per))
    lines(per[[i]]$n, per[[i]]$s / per[[i]]$n * 1e9, type = "b", pch = 19, lwd = 2, col = cols[i])
legend("topright", names(per), col = cols, lwd = 2, pch = 19, bty = "n", cex = 0.85)
invisible(dev.off())
