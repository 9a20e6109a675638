# anchorMonthDay(): the month and day ("MM-DD") of a fitted anchor, of every site's, or of Dates
# or day numbers, the form anchorEachYear() takes, so that a fitted anchor can be repeated in
# every year of a series.

anchorMonthDay <- function(x) {
    call <- sys.call()
    d <- if (inherits(x, "seasonalLeafNfit")) x$coefficients[["daymaxLN"]]
         else if (inherits(x, "seasonalLeafNsites"))
             stats::setNames(x$coefficients[, "daymaxLN"], x$sites)
         else if (inherits(x, "seasonalLeafNpool")) as.double(pool_anchor(x))
         else if (inherits(x, "Date")) floor(unclass(x))
         else if (numbers_or_na(x)) as_days(x, "x", call)  # NA alone is logical
         else signal_error("'x' must be a seasonal leaf N fit, Dates or day numbers", call)
    out <- format(structure(as.double(d), class = "Date"), "%m-%d")
    out[!is.finite(d)] <- NA_character_
    names(out) <- if (is.atomic(x)) names(x) else names(d)
    out
}
