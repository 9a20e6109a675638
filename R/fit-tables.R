# The long tables of fits (confint() and as.data.frame() of many sites, tidy()): a row per
# parameter, whose numeric columns hold the levels only. The anchor's values go to columns of
# their own, typed as the fit's days (Dates for a fit on Dates, day numbers otherwise), beside its
# day of the cycle; on the levels' rows they are NA, as the anchor's row is in the levels' columns.

# The anchor's columns for the numeric columns of a long table.
anchor_names <- c(estimate = "anchor", lower = "anchor.lower", upper = "anchor.upper",
                  conf.low = "anchor.low", conf.high = "anchor.high")

# 'tab' with the values of its anchor rows (column 'term' equal to "daymaxLN") moved from the
# columns of anchor_names to the anchor's own columns, after the last of them; 'doy' (one per
# row, or NULL) the anchor's day of the cycle, after "anchor".
anchor_columns <- function(tab, dated, term = "parameter", doy = NULL) {
    at <- tab[[term]] == "daymaxLN"
    from <- intersect(names(anchor_names), names(tab))
    typed <- function(v) {
        v <- ifelse(at, v, NA_real_)
        if (dated) structure(as.double(v), class = "Date") else v
    }
    extra <- lapply(tab[from], typed)
    names(extra) <- anchor_names[from]
    if (!is.null(doy) && "anchor" %in% names(extra))
        extra <- append(extra, list(anchor.doy = ifelse(at, doy, NA_real_)), after = 1L)
    for (col in from)
        tab[[col]][at] <- NA_real_
    cbind(tab, as.data.frame(extra, stringsAsFactors = FALSE))
}

# The day of the cycle of each anchor 'a' among the candidates of its fit, 1 to the cycle's
# length from the earliest candidate: 'first' the earliest, 'year' the cycle's length.
anchor_doy <- function(a, first, year) (a - first) %% year + 1

# The earliest candidate and the cycle's length of each fit of 'fits' (NULL for a site without a
# fit gives NA).
fit_windows <- function(fits) {
    first <- vapply(fits, function(f) if (is.null(f)) NA_real_ else as.double(min(f$anchors)), 0)
    year <- vapply(fits, function(f) if (is.null(f)) NA_real_ else as.double(f$dayinyear), 0)
    list(first = unname(first), year = unname(year))
}
