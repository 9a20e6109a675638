#!/usr/bin/env bash
# make coverage: the line coverage of the package's R code by its testthat suite (covr), every
# tier of it (the large and integration tiers too, unless SEASONALLEAFN_TIERS says otherwise), and
# the lines no test reaches, with their code. A report, not a gate: it fails only when covr cannot run.
# Usage: tools/coverage.sh [OUT.csv]   (OUT.csv: one row per file and a total, for bench/report.R)
set -euo pipefail
cd "$(dirname "$0")/.."
export SEASONALLEAFN_TIERS="${SEASONALLEAFN_TIERS:-large,integration}"
Rscript - "${1:-}" <<'R'
out <- commandArgs(trailingOnly = TRUE)[1L]
cov <- covr::package_coverage(".", type = "tests", quiet = TRUE)
lines <- covr::tally_coverage(cov, by = "line")
lines <- lines[grepl("^R/", lines$filename), ]
per_file <- aggregate(cbind(lines = 1, covered = value > 0) ~ filename, lines, sum)
per_file <- rbind(per_file, data.frame(filename = "total", lines = sum(per_file$lines),
                                       covered = sum(per_file$covered)))
per_file$percent <- round(100 * per_file$covered / per_file$lines, 1)
cat(sprintf("Line coverage of R/ by the testthat suite (tiers: unit,%s):\n\n", Sys.getenv("SEASONALLEAFN_TIERS")))
print(per_file, row.names = FALSE)
missed <- lines[lines$value == 0, ]
missed <- missed[order(missed$filename, missed$line), ]
cat(sprintf("\n%d line(s) no test reaches:\n", nrow(missed)))
if (nrow(missed)) {
    code <- mapply(function(f, l) trimws(readLines(f)[l]), missed$filename, missed$line)
    cat(sprintf("  %s:%d  %s", missed$filename, missed$line, code), sep = "\n")
}
if (!is.na(out) && nzchar(out))
    write.csv(per_file, out, row.names = FALSE)
R
