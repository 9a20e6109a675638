# fitSeasonalLeafN(): the parameters of the seasonal curve from observed leaf nitrogen, by exact
# least squares over whole anchor days, and the methods of the fit object it returns.
#
# For a fixed anchor the curve is linear in the midpoint m = (maxLN + minLN) / 2 and the difference
# D = maxLN - minLN: leafN = m + D * s(day - anchor), where s is the sine term. Each candidate anchor
# therefore has a closed-form best (m, D) and residual sum of squares; the fit is the best candidate.

fitSeasonalLeafN <- function(day, leafN, lat, dayinyear = 365L, anchors = NULL) {
    call <- match.call()
    dated <- inherits(day, "Date")
    if (!is.null(anchors))
        check_dated(anchors, "anchors", dated, "'day'")
    day <- as_days(day, "day")
    if (!is.numeric(leafN) || length(leafN) != length(day))
        stop("'leafN' must be numeric and as long as 'day'")
    if (any(is.infinite(leafN)))
        stop("'leafN' must be finite or NA")
    # One site: a single latitude and cycle length, with the checks seasonalLeafN() makes.
    if (length(lat) != 1L || is.na(lat <- as_latitude(lat, 1L)))
        stop("'lat' must be a single latitude between -90 and 90")
    if (length(dayinyear) != 1L || is.na(dayinyear <- as_year_length(dayinyear, 1L)))
        stop("'dayinyear' must be a positive whole number")
    if (!is.null(anchors)) {
        anchors <- as_days(anchors, "anchors")
        if (!length(anchors) || anyNA(anchors))
            stop("'anchors' must hold at least one day and no NA")
    }
    used <- !is.na(day) & !is.na(leafN)
    day <- day[used]
    y <- as.double(leafN[used])
    if (length(y) < 3L)
        stop("need at least 3 observations with both 'day' and 'leafN'")
    # On two days every anchor fits the two day means exactly: the anchor would be arbitrary.
    if (length(unique(day)) < 3L)
        stop("'day' must hold at least three distinct days")

    if (is.null(anchors)) {
        anchors <- min(day) + (seq_len(dayinyear) - 1)
        anchors <- as.integer(anchors[anchors <= .Machine$integer.max])
    }
    rss <- anchor_rss(day, y, anchors, lat, dayinyear)
    best <- which.min(rss$rss)  # the first of equal sums
    D <- rss$D[best]
    m <- rss$m[best]
    coefficients <- c(maxLN = m + D / 2, minLN = m - D / 2, daymaxLN = anchors[best])
    fitted <- seasonalLeafN(day, coefficients[[1L]], coefficients[[2L]], anchors[best], lat, dayinyear)
    structure(list(coefficients = coefficients, fitted.values = fitted, residuals = y - fitted,
                   day = day, leafN = y, lat = lat, dayinyear = dayinyear, dated = dated,
                   anchors = anchors, rss = pmax(rss$rss, 0), call = call),
              class = "seasonalLeafNfit")
}

# The anchor as given to seasonalLeafN(): a Date when the fit was made on Dates.
fit_anchor <- function(object) {
    a <- object$coefficients[["daymaxLN"]]
    if (object$dated) structure(a, class = "Date") else as.integer(a)
}

print.seasonalLeafNfit <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
    cf <- x$coefficients
    df <- length(x$leafN) - 3L
    anchor <- if (x$dated) sprintf("%s (day %d)", format(fit_anchor(x)), as.integer(cf[["daymaxLN"]]))
              else sprintf("%d", as.integer(cf[["daymaxLN"]]))
    cat("Seasonal leaf N fit, ", if (x$lat > 0) "northern" else "southern", " hemisphere (lat ",
        format(x$lat), "), cycle of ", x$dayinyear, " days\n\n", sep = "")
    cat(sprintf("  %-9s %s\n", c("maxLN", "minLN", "daymaxLN"),
                c(format(cf[c("maxLN", "minLN")], digits = digits), anchor)), sep = "")
    se <- if (df > 0L) format(sqrt(deviance(x) / df), digits = digits) else "not defined"
    cat(sprintf("\nResidual standard error: %s on %d degrees of freedom\n", se, df))
    cat(sprintf("%d observations, best of %d candidate anchors\n", length(x$leafN), length(x$anchors)))
    invisible(x)
}

coef.seasonalLeafNfit <- function(object, ...) object$coefficients

fitted.seasonalLeafNfit <- function(object, ...) object$fitted.values

residuals.seasonalLeafNfit <- function(object, ...) object$residuals

deviance.seasonalLeafNfit <- function(object, ...) sum(object$residuals^2)

nobs.seasonalLeafNfit <- function(object, ...) length(object$leafN)

# The fitted curve on other days (Dates when the fit was made on Dates); without them, fitted().
predict.seasonalLeafNfit <- function(object, day, ...) {
    if (missing(day))
        return(object$fitted.values)
    check_dated(day, "day", object$dated, "the days of the fit")
    seasonalLeafN(day, object$coefficients[["maxLN"]], object$coefficients[["minLN"]],
                  fit_anchor(object), object$lat, object$dayinyear)
}

# The observations as points, the fitted curve over their span, the anchor as a dashed line.
plot.seasonalLeafNfit <- function(x, y, xlab = if (x$dated) "date" else "day", ylab = "leaf N",
                                  main = "Seasonal leaf N fit", ...) {
    span <- range(x$day)
    curve <- unique(round(seq(span[1L], span[2L], length.out = min(diff(span) + 1, 4000))))
    anchor <- fit_anchor(x)
    at <- function(d) if (x$dated) structure(as.double(d), class = "Date") else d
    fit <- predict(x, at(as.integer(curve)))
    plot(at(x$day), x$leafN, xlim = range(at(span), anchor), ylim = range(x$leafN, fit),
         xlab = xlab, ylab = ylab, main = main, ...)
    graphics::lines(at(curve), fit, lwd = 2, col = "#1b6ca8")
    graphics::abline(v = anchor, lty = 2, col = "grey40")
    graphics::mtext("daymaxLN", side = 3, at = as.double(anchor), line = 0.2, cex = 0.8, col = "grey30")
    invisible(x)
}
