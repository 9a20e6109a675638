# Runs the testthat suite against the installed package: the tiers SEASONALLEAFN_TIERS selects
# (unset, the unit tier), the test files whose names match the regexp FILTER if one is set. The
# files run side by side in forked processes, TOPLN_JOBS of them at once (default: every core),
# each file's report printed in turn, then a line "failed: FILE: TEST" for each test that failed.
# Ends with one line of counts; fails when a test fails or errs.
# Usage: [SEASONALLEAFN_TIERS=large,integration] [FILTER=regexp] [TOPLN_JOBS=n] Rscript tools/test-tiers.R
filter <- Sys.getenv("FILTER")
jobs <- as.integer(Sys.getenv("TOPLN_JOBS", parallel::detectCores()))
files <- list.files("tests/testthat", "^test.*\\.[rR]$")
stems <- sub("^test[-_]?", "", sub("\\.[rR]$", "", files))
if (nzchar(filter))
    stems <- stems[grepl(filter, stems)]
# One file: its results and its report, as test_dir() writes them with the summary reporter.
run_file <- function(stem) {
    results <- NULL
    report <- utils::capture.output(results <- as.data.frame(testthat::test_dir("tests/testthat",
        package = "seasonalLeafN", load_package = "installed", reporter = "summary",
        stop_on_failure = FALSE, filter = paste0("^", stem, "$"))))
    list(results = results, report = report)
}
runs <- parallel::mclapply(stems, run_file, mc.cores = max(1L, min(jobs, length(stems))),
                           mc.preschedule = FALSE)
lost <- vapply(runs, function(r) !is.list(r) || is.null(r$results), NA)
for (i in seq_along(runs)) {
    if (lost[i])
        cat(sprintf("%s: the process running it failed: %s\n", stems[i], paste(format(runs[[i]]), collapse = " ")))
    else
        writeLines(runs[[i]]$report)
}
results <- do.call(rbind, lapply(runs[!lost], `[[`, "results"))
bad <- results$failed > 0 | results$error
failed <- sum(bad) + sum(lost)
# One line per test that failed, its file and its whole name (the report above shortens it).
if (any(bad))
    cat(sprintf("failed: %s: %s\n", results$file[bad], results$test[bad]), sep = "")
cat(sprintf("tiers %s%s: %d tests, %d expectations, %d failed, %d skipped\n",
            Sys.getenv("SEASONALLEAFN_TIERS", "unit"), if (nzchar(filter)) sprintf(" (files matching '%s')", filter) else "",
            nrow(results), sum(results$nb), failed, sum(results$skipped)))
if (failed) quit(status = 1L)
