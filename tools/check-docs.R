# The help pages against the code, on the installed package, in a second: what R CMD check's "code
# /documentation mismatches" and "Rd \usage sections" steps report, from R's own functions (tools::
# codoc() and the others below), so that make check fails on a usage or an argument out of step
# with the code minutes before R CMD check would. Prints each finding; fails when there is one.
# Usage: Rscript tools/check-docs.R [LIBRARY]     (default: the first of .libPaths())
lib <- commandArgs(TRUE)[1L]
if (is.na(lib))
    lib <- .libPaths()[1L]
checks <- list(
    "objects exported without a help page" = tools::undoc,
    "usage or arguments out of step with the code" = tools::codoc,
    "data sets out of step with their help pages" = tools::codocData,
    "arguments the help pages leave out or name twice" = tools::checkDocFiles,
    "methods the usage writes as plain calls" = tools::checkDocStyle,
    "methods out of step with their generics" = tools::checkS3methods)
found <- 0L
for (what in names(checks)) {
    report <- utils::capture.output(print(checks[[what]]("seasonalLeafN", lib.loc = lib)))
    if (length(report)) {
        cat(sprintf("help pages: %s:\n", what), paste0("  ", report, "\n"), sep = "")
        found <- found + 1L
    }
}
if (found)
    quit(status = 1L)
cat("help pages: in step with the code (undoc, codoc, codocData, checkDocFiles, checkDocStyle, checkS3methods)\n")
