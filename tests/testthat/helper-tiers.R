# Test tiers. "unit" runs always; "large" holds the tables of 10^5-10^7 rows; "integration" the
# tests that run other packages' machinery (terra, future, batchtools). SEASONALLEAFN_TIERS names
# the tiers to run, comma-separated, or "all"; unset, the unit tier alone. A selected tier whose
# packages are missing fails: it never skips as if it had passed.
tiers_selected <- function() {
    v <- Sys.getenv("SEASONALLEAFN_TIERS", "unit")
    v <- trimws(strsplit(v, ",", fixed = TRUE)[[1L]])
    if ("all" %in% v) c("unit", "large", "integration") else union("unit", v)
}

# Called at the start of a test (or of a file): skips it unless tier 'name' is selected, and then
# fails if a package it 'needs' is missing.
tier <- function(name, needs = character()) {
    if (!name %in% tiers_selected())
        testthat::skip(sprintf("the %s tier is not selected (SEASONALLEAFN_TIERS)", name))
    missing <- needs[!vapply(needs, requireNamespace, NA, quietly = TRUE)]
    if (length(missing))
        stop(sprintf("the %s tier needs %s, which is not installed", name,
                     paste(missing, collapse = ", ")), call. = FALSE)
    invisible(TRUE)
}
