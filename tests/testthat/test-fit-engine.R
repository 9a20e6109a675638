# The calibration's engine: each candidate's sums are weighted least squares on the routine's sine
# terms.

anchor_rss <- seasonalLeafN:::anchor_rss

# Weighted least squares of y on the sine term of each anchor, by lm(), with the difference kept
# at 0 or above: the flat weighted mean where the slope would be negative.
lm_rss <- function(day, y, anchors, lat, dayinyear, w = NULL) {
    ww <- if (is.null(w)) rep(1, length(y)) else w
    one <- function(a) {
        s <- seasonalLeafN(day, 0.5, -0.5, a, lat, dayinyear)
        fit <- lm(y ~ s, weights = ww)
        if (coef(fit)[[2L]] > 0)
            return(c(D = coef(fit)[[2L]], m = coef(fit)[[1L]], rss = sum(ww * residuals(fit)^2)))
        mu <- sum(ww * y) / sum(ww)
        c(D = 0, m = mu, rss = sum(ww * (y - mu)^2))
    }
    r <- vapply(anchors, one, double(3L))
    list(D = r[1L, ], m = r[2L, ], rss = r[3L, ])
}

test_that("each candidate is the weighted least-squares fit on its sine term, the difference at least 0", {
    set.seed(7)
    day <- c(3L, 17L, 17L, 40L, 66L, 101L, 150L, 150L, 150L, 199L, 240L, 288L, 333L, 389L, 420L, 555L)
    y <- seasonalLeafN(day, 2.4, 1.6, 60L, 45) + rnorm(length(day), sd = 0.1)
    w <- runif(length(day), 0.2, 3)
    far <- .Machine$integer.max - rev(day)
    cases <- list(
        "north, no weights" = list(day, 45, 365L, c(1L, 60L, 200L, 242L, -500L), NULL),
        "north, weights" = list(day, 45, 365L, c(1L, 60L, 200L, 242L, -500L), w),
        "south, weights, 360-day cycle" = list(day, -30, 360L, 0:30 * 12L, w),
        "days sparse over a long range" = list(c(day, 4e6L + day), 52, 365L, 50:60, c(w, w)),
        "differences beyond 32 bits" = list(far, 10, 365L, -2e9L + c(-3L, 0L, 90L), w))
    for (what in names(cases)) {
        case <- cases[[what]]
        yy <- rep_len(y, length(case[[1L]]))
        got <- anchor_rss(case[[1L]], yy, case[[4L]], case[[2L]], case[[3L]], case[[5L]])
        want <- lm_rss(case[[1L]], yy, case[[4L]], case[[2L]], case[[3L]], case[[5L]])
        expect_equal(got[c("D", "m", "rss")], want, tolerance = 1e-9, label = what)
    }
    # Half a cycle from the truth the slope is negative: the flat weighted mean.
    half <- anchor_rss(day, y, 242L, 45, 365L, w)
    expect_identical(half$D, 0)
    expect_equal(c(half$m, half$rss), c(weighted.mean(y, w), sum(w * (y - weighted.mean(y, w))^2)))
})

test_that("whole weights act as repeated observations", {
    day <- c(5L, 30L, 31L, 90L, 140L, 141L, 200L, 260L, 300L)
    y <- c(2.1, 1.7, 1.9, 2.6, 2.9, 2.4, 2.2, 1.5, 1.8)
    w <- c(2, 1, 3, 1, 4, 1, 2, 5, 1)
    anchors <- 0:364
    got <- anchor_rss(day, y, anchors, 52, 365L, w)
    want <- anchor_rss(rep(day, w), rep(y, w), anchors, 52, 365L)
    expect_equal(got[c("D", "m", "rss")], want[c("D", "m", "rss")], tolerance = 1e-12)
    expect_identical(which.min(got$rss), which.min(want$rss))
})
