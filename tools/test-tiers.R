# Runs the testthat suite against the installed package: the tiers SEASONALLEAFN_TIERS selects
# (unset, the unit tier), the test files whose names match the regexp FILTER if one is set. Ends
# with one line of counts; fails when a test fails or errs.
# Usage: [SEASONALLEAFN_TIERS=large,integration] [FILTER=regexp] Rscript tools/test-tiers.R
filter <- Sys.getenv("FILTER")
results <- as.data.frame(testthat::test_dir("tests/testthat", package = "seasonalLeafN",
    load_package = "installed", reporter = "summary", stop_on_failure = FALSE,
    filter = if (nzchar(filter)) filter))
failed <- sum(results$failed > 0 | results$error)
cat(sprintf("tiers %s%s: %d tests, %d expectations, %d failed, %d skipped\n",
            Sys.getenv("SEASONALLEAFN_TIERS", "unit"), if (nzchar(filter)) sprintf(" (files matching '%s')", filter) else "",
            nrow(results), sum(results$nb), failed, sum(results$skipped)))
if (failed) quit(status = 1L)
