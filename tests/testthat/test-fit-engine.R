# The calibration's engine: the full evaluation is weighted least squares on the routine's sine
# terms; the screen picks its anchor and gives its values, bit for bit, alone and for many sites.

anchor_rss <- seasonalLeafN:::anchor_rss
anchor_rss_exact <- seasonalLeafN:::anchor_rss_exact
anchor_rss_sites <- seasonalLeafN:::anchor_rss_sites

# Weighted least squares of y on the sine term of each anchor, by lm(), with the difference kept
# at 0 or above: the flat weighted mean where the slope would be negative.
lm_rss <- function(day, y, anchors, lat, dayinyear, w = NULL) {
    ww <- if (is.null(w)) rep(1, length(y)) else w
    one <- function(a) {
        s <- quietly(seasonalLeafN(day, 0.5, -0.5, a, lat, dayinyear))
        fit <- lm(y ~ s, weights = ww)
        if (coef(fit)[[2L]] > 0)
            return(c(D = coef(fit)[[2L]], m = coef(fit)[[1L]], rss = sum(ww * residuals(fit)^2)))
        mu <- sum(ww * y) / sum(ww)
        c(D = 0, m = mu, rss = sum(ww * (y - mu)^2))
    }
    r <- vapply(anchors, one, double(3L))
    list(D = r[1L, ], m = r[2L, ], rss = r[3L, ])
}

test_that("the full evaluation is the weighted least-squares fit on each sine term, the difference at least 0", {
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
        got <- anchor_rss_exact(case[[1L]], yy, case[[4L]], case[[2L]], case[[3L]], case[[5L]])
        want <- lm_rss(case[[1L]], yy, case[[4L]], case[[2L]], case[[3L]], case[[5L]])
        expect_equal(got[c("D", "m", "rss")], want, tolerance = 1e-9, label = what)
    }
    # Half a cycle from the truth the slope is negative: the flat weighted mean.
    half <- anchor_rss_exact(day, y, 242L, 45, 365L, w)
    expect_identical(half$D, 0)
    expect_equal(c(half$m, half$rss), c(weighted.mean(y, w), sum(w * (y - weighted.mean(y, w))^2)))
})

test_that("whole weights act as repeated observations", {
    day <- c(5L, 30L, 31L, 90L, 140L, 141L, 200L, 260L, 300L)
    y <- c(2.1, 1.7, 1.9, 2.6, 2.9, 2.4, 2.2, 1.5, 1.8)
    w <- c(2, 1, 3, 1, 4, 1, 2, 5, 1)
    anchors <- 0:364
    got <- anchor_rss_exact(day, y, anchors, 52, 365L, w)
    want <- anchor_rss_exact(rep(day, w), rep(y, w), anchors, 52, 365L)
    expect_equal(got[c("D", "m", "rss")], want[c("D", "m", "rss")], tolerance = 1e-12)
    expect_identical(which.min(got$rss), which.min(want$rss))
})

# The screen against the full evaluation of the same candidates: the same anchor, the same values
# where it evaluated in full (always at the anchor it picks), every other value within its bounds.
expect_screen <- function(day, y, anchors, lat, dayinyear, w = NULL, label = "") {
    fast <- anchor_rss(day, y, anchors, lat, dayinyear, w)
    full <- anchor_rss_exact(day, y, anchors, lat, dayinyear, w)
    best <- which.min(full$rss)
    expect_identical(which.min(fast$rss), best, label = label)
    expect_true(fast$exact[best], label = label)
    ex <- fast$exact
    expect_identical(lapply(fast[c("D", "m", "rss")], `[`, ex), lapply(full, `[`, ex), label = label)
    expect_true(all(full$rss >= fast$rss_lo & full$rss <= fast$rss_hi), label = label)
    expect_true(all(abs(full$D - fast$D) <= fast$D_err & abs(full$m - fast$m) <= fast$m_err),
                label = label)
    invisible(fast)
}

test_that("the screen picks the full evaluation's anchor, its values bit for bit, on awkward data", {
    set.seed(11)
    day <- sort(sample.int(2000L, 300L)) + 19000L
    y <- seasonalLeafN(day, 2.4, 1.6, 19100L, 52) + rnorm(300L, sd = 0.05)
    w <- rexp(300L) + 0.01
    # Five consecutive days of a cycle of 2^31 - 1 days: neighbouring anchors differ in the last
    # digits of their sums, within the rounding.
    five <- rep(0:4, 20L)
    few <- rep(c(5L, 90L, 200L), c(40L, 3L, 17L))
    spread <- as.integer(seq(-2147483000, 2147483000, length.out = 500L))
    cases <- list(
        "noisy curve" = list(day, y, 19000L + 0:364, 52, 365L, NULL),
        "weights" = list(day, y, 19000L + 0:364, 52, 365L, w),
        "south, 360-day cycle" = list(day, y, 19000L + 0:359, -33, 360L, w),
        "every candidate flat: all tie, the first wins" = list(day, y, 19100L + 182L + 0:20, 52, 365L, NULL),
        "constant" = list(day, rep(2.5, 300L), 19000L + 0:364, 52, 365L, w),
        "the best candidate twice" = list(day, y, c(19098:19102, 19100L), 52, 365L, w),
        "near-ties within the rounding" = list(five, 1 + five / 10 + rnorm(100L, sd = 0.01), -200:200, 52,
                                               .Machine$integer.max, NULL),
        "three distinct days" = list(few, c(rnorm(40L, 2), rnorm(3L, 3), rnorm(17L, 1)), 0:364, 10, 365L, NULL),
        "days over the 32-bit range" = list(spread, sin(spread / 7e6) + rnorm(500L, sd = 0.1), 0:364, 52, 365L, NULL),
        "anchors far from the data, differences beyond 32 bits" =
            list(day + 2147000000L, y, c(-2147483647L, -2e9L + 0:50, 0L), -5, 365L, w),
        "short cycle" = list(day, y, 19000L + 0:6, 52, 7L, NULL),
        "cycle far longer than the data" = list(day, y, 19000L + 0:364, 52, 100000L, w))
    for (what in names(cases)) {
        case <- cases[[what]]
        expect_screen(case[[1L]], case[[2L]], case[[3L]], case[[4L]], case[[5L]], case[[6L]], label = what)
    }
    tie <- anchor_rss(day, y, 19100L + 182L + 0:20, 52, 365L)
    expect_true(all(tie$rss == tie$rss[1L]) && all(tie$D == 0))
})

test_that("at 10^5 and 10^6 observations the screen evaluates in full only the near-best", {
    tier("large")
    set.seed(12)
    for (n in c(1e5, 1e6)) {
        # 10^5 observations on about 27,000 days, each several times; 10^6 on distinct days.
        day <- if (n == 1e5) sample.int(30000L, n, replace = TRUE) + 19000L else sort(sample.int(3L * n, n)) + 19000L
        y <- seasonalLeafN(day, 2.4, 1.6, 19040L, 52) + rnorm(n, sd = 0.3)
        anchors <- min(day) + 0:364
        fast <- if (n == 1e5) expect_screen(day, y, anchors, 52, 365L) else anchor_rss(day, y, anchors, 52, 365L)
        expect_lte(sum(fast$exact & fast$D > 0), 3L)
        if (n == 1e6) {
            # The full evaluation of a few candidates is that of all: each is evaluated on its own.
            some <- c(which.min(fast$rss) + -2:2, 1L, 100L, 300L)
            full <- anchor_rss_exact(day, y, anchors[some], 52, 365L)
            expect_identical(full$rss[3L], fast$rss[some[3L]])
            expect_true(all(full$rss >= fast$rss_lo[some] & full$rss <= fast$rss_hi[some]))
            expect_identical(which.min(full$rss), 3L)
        }
    }
})

test_that("many sites at once give each site's own result, bit for bit", {
    set.seed(13)
    G <- 12L
    site <- sample(rep(seq_len(G), rep(c(8L, 20L, 40L), 4L)))  # sites of equal sizes, too
    lat <- rep(c(-30, 45, 60), 4L)
    year <- rep(c(365L, 365L, 364L, 365L), 3L)
    day <- 19000L + sample.int(900L, length(site), replace = TRUE)
    day[site == 3L] <- 2100000000L + sample.int(50L, sum(site == 3L), replace = TRUE)
    y <- seasonalLeafN(day, 2.4, 1.6, 19040L, lat[site], year[site]) + rnorm(length(site), sd = 0.1)
    y[site == 5L] <- 2
    w <- runif(length(site), 0.5, 2)
    anchors <- lapply(seq_len(G), function(g) min(day[site == g]) + seq_len(year[g]) - 1L)
    anchors[[3L]] <- c(-2e9L, 0L, anchors[[3L]][1:10])
    for (ww in list(NULL, w)) {
        all <- anchor_rss_sites(day, y, site, anchors, lat, year, ww)
        offset <- cumsum(lengths(anchors)) - lengths(anchors)
        for (g in seq_len(G)) {
            one <- anchor_rss(day[site == g], y[site == g], anchors[[g]], lat[g], year[g], ww[site == g])
            expect_identical(lapply(all[-(1:3)], `[`, all$site == g), one, label = g)
            expect_identical(all$best[g] - offset[g], which.min(one$rss), label = g)
        }
    }
})

test_that("the grouped screen of many sites keeps each site's chosen candidate, bit for bit", {
    best_anchor_sites <- seasonalLeafN:::best_anchor_sites
    set.seed(31)
    G <- 40L
    size <- rep(c(3L, 5L, 12L, 36L), 10L)
    site <- rep(seq_len(G), size)
    lat <- rep(c(-35, 50, 10, -60, 45), 8L)
    year <- rep(c(365L, 365L, 360L, 365L), 10L)
    day <- 19000L + unlist(lapply(size, function(k) sort(sample.int(800L, k))))
    day[site == 7L] <- .Machine$integer.max - rep_len(c(5L, 90L, 200L, 300L, 310L), 12L)  # its cycle cut short
    y <- seasonalLeafN(day, 2.4, 1.6, 19100L, lat[site], year[site]) + rnorm(length(day), sd = 0.2)
    y[site %in% c(4L, 9L)] <- 1.5  # flat: every candidate ties
    w <- runif(length(day), 0.2, 2)
    w[site == 11L] <- c(1, 0, 2)[1:3]
    first <- vapply(split(day, site), min, 0L)
    given <- c(19300L, 19000L + sample(0:364, 60L), 19010L, 19010L)  # unsorted, with repeats
    default <- lapply(seq_len(G), function(g) seasonalLeafN:::default_anchors(first[g], year[g]))
    for (ww in list(NULL, w)) {
        keep <- if (is.null(ww)) TRUE else ww > 0
        for (cands in list(default, rep(list(given), G))) {
            ref <- anchor_rss_sites(day[keep], y[keep], site[keep], cands, lat, year, ww[keep])
            cc <- seasonalLeafN:::site_candidates(if (identical(cands, default)) NULL else given,
                                                  vapply(split(day[keep], site[keep]), min, 0L), year)
            got <- best_anchor_sites(day[keep], y[keep], site[keep], G, cc$start, cc$offsets, cc$group, lat,
                                     year, ww[keep], block = 2000)
            what <- paste(if (is.null(ww)) "unweighted" else "weighted", if (identical(cands, default)) "default" else "given")
            expect_identical(got$anchor, ref$anchor[ref$best], label = what)
            expect_identical(got[c("D", "m", "rss")], lapply(ref[c("D", "m", "rss")], `[`, ref$best), label = what)
        }
    }
})
