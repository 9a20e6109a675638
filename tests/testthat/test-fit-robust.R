# Robust fits: the MM estimate against one written out by brute force at the true anchor, the
# scale of the inference against its closed form, and the estimators by name.

# Tukey's bisquare, written out here apart from the package: psi(u) / u, psi'(u) and rho(u)
# scaled to reach 1.
bisq_w <- function(u, k) ifelse(abs(u) < k, (1 - (u / k)^2)^2, 0)
bisq_d <- function(u, k) ifelse(abs(u) < k, (1 - (u / k)^2) * (1 - 5 * (u / k)^2), 0)
bisq_rho <- function(u, k) ifelse(abs(u) < k, 1 - (1 - (u / k)^2)^3, 1)

set.seed(31)
rb_day <- sort(sample(0:729, 40L))
rb_y <- seasonalLeafN(rb_day, 2.4, 1.6, 150L, 52) + rnorm(40L, sd = 0.05)
rb_out <- sample.int(40L, 12L)  # 30% of the observations, +20 sd: one-sided gross errors
rb_y[rb_out] <- rb_y[rb_out] + 1

test_that("the MM fit with 30% one-sided gross errors is the brute-force MM at the true anchor", {
    fit <- fitSeasonalLeafN(rb_day, rb_y, 52, robust = TRUE)
    # At the true anchor the curve is linear in the levels: the S-estimate over every pair of
    # observations (the M-scale of each pair's exact line, by root finding), then bisquare steps
    # at that scale to their fixed point.
    s <- seasonalLeafN(rb_day, 0.5, -0.5, 150L, 52)
    X <- cbind(0.5 + s, 0.5 - s)
    n <- length(rb_y)
    mscale <- function(r) uniroot(function(v) sum(bisq_rho(r / v, 1.547645)) / (n - 3) - 0.5,
                                  c(1e-8, 10 * max(abs(r)) + 1), tol = 1e-14)$root
    pairs <- combn(n, 2L)
    scales <- apply(pairs, 2L, function(ij) {
        b <- tryCatch(solve(X[ij, ], rb_y[ij]), error = function(e) NULL)
        if (is.null(b)) Inf else mscale(rb_y - X %*% b)
    })
    ij <- pairs[, which.min(scales)]
    scale <- min(scales)
    b <- solve(X[ij, ], rb_y[ij])
    for (i in 1:200) {
        w <- bisq_w((rb_y - X %*% b) / scale, 4.685)
        b <- unname(coef(lm(rb_y ~ 0 + X, weights = w)))
    }
    # At the true anchor the package's MM is the brute force's (their S-scales differ a little,
    # found over other subsets); with the anchor searched it lies within about a standard error.
    at <- fitSeasonalLeafN(rb_day, rb_y, 52, anchors = 150L, robust = TRUE)
    expect_lt(max(abs(coef(at)[1:2] - b)), 1e-4)
    expect_equal(at$robust$psi.scale, scale, tolerance = 0.02)
    expect_lt(max(abs(coef(fit)[1:2] - b) / sqrt(diag(vcov(fit)))[1:2]), 1.5)
    expect_lt(max(abs(coef(fit)[1:2] - c(2.4, 1.6))), 0.03)
    expect_lte(abs((coef(fit)[["daymaxLN"]] - 150 + 182) %% 365 - 182), 3)
    expect_identical(weights(fit, type = "robustness")[rb_out], rep(0, 12L))
    # Least squares and the M estimator of Huber's start are carried by the errors.
    for (other in list(fitSeasonalLeafN(rb_day, rb_y, 52), fitSeasonalLeafN(rb_day, rb_y, 52, robust = "M")))
        expect_gt(max(abs(coef(other)[1:2] - c(2.4, 1.6))), 0.1)
    # The S-estimate's subsets are drawn with a seed of their own: the user's stream is untouched
    # and the fit is the same whatever it is.
    set.seed(1)
    before <- .Random.seed
    again <- fitSeasonalLeafN(rb_day, rb_y, 52, robust = TRUE)
    expect_identical(.Random.seed, before)
    expect_identical(coef(again), coef(fit))
})

test_that("the S-estimate's subsets set aside unscaled are none of those of least scale", {
    # Elemental subsets of a series with 25% one-sided gross errors, every subset scaled in full
    # against those the search sets aside, in one block or in many: the least are the same
    # subsets, the same scales, and every subset set aside scales at least as the largest of them.
    set.seed(12)
    n <- 400L
    day <- sort(sample(0:729, n, TRUE))
    y <- seasonalLeafN(day, 2.4, 1.6, 60L, 52) + rnorm(n, sd = 0.1)
    hit <- sample.int(n, n / 4)
    y[hit] <- y[hit] + 2
    theta <- day / 365 * seasonalLeafN:::routine_cycle
    X <- cbind(1, sin(theta), cos(theta))
    B <- seasonalLeafN:::solve3(X, y, seasonalLeafN:::elemental_sets(n))
    full <- seasonalLeafN:::m_scale(y - X %*% B, tol = 1e-3)
    for (case in list(c(keep = 1L, per = 5000L), c(5L, 5000L), c(5L, 30L), c(40L, 30L))) {
        keep <- case[[1L]]
        got <- seasonalLeafN:::subset_scales(X, y, B, keep, per = case[[2L]])
        least <- order(full)[seq_len(keep)]
        label <- sprintf("keep %d, blocks of %d", keep, case[[2L]])
        expect_identical(order(got)[seq_len(keep)], least, label = label)
        expect_identical(got[least], full[least], label = label)
        expect_true(all(full[is.infinite(got)] >= max(full[least])), label = label)
        expect_gt(sum(is.infinite(got)), 0, label = label)  # else the case proves nothing
    }
})

test_that("a few observations, one a gross error: the S-estimate's search sets aside no subset of least scale", {
    # Five days, the first 2.4 too high: an elemental fit through three of the others leaves that
    # residual alone, where mean rho is flat and m_scale() stops well short of its root. The search
    # must rank such a subset as m_scale() does, wherever it falls among the subsets.
    day <- c(250L, 387L, 412L, 666L, 709L)
    y <- c(4.579, 2.151, 2.304, 1.641, 1.870)
    theta <- day / 365 * seasonalLeafN:::routine_cycle
    X <- cbind(1, sin(theta), cos(theta))
    B <- seasonalLeafN:::solve3(X, y, seasonalLeafN:::elemental_sets(5L))
    full <- seasonalLeafN:::m_scale(y - X %*% B, tol = 1e-3)
    for (keep in c(1L, 3L, 5L)) {
        got <- seasonalLeafN:::subset_scales(X, y, B, keep)
        least <- order(full)[seq_len(keep)]
        expect_identical(order(got)[seq_len(keep)], least, label = sprintf("keep %d", keep))
        expect_identical(got[least], full[least], label = sprintf("keep %d", keep))
    }
})

test_that("a robust fit's scale is M-estimation's variance at the final weights, in closed form", {
    set.seed(4)
    day <- sort(sample(0:729, 12L))
    w <- runif(12L, 0.5, 2)
    y <- seasonalLeafN(day, 2.4, 1.6, 60L, -35) + rnorm(12L, sd = 0.05 / sqrt(w))
    y[5L] <- y[5L] - 1
    for (est in c("MM", "M")) {
        fit <- fitSeasonalLeafN(day, y, -35, weights = w, robust = est)
        rw <- weights(fit, type = "robustness")
        wp <- w / 2^floor(log2(max(w)))
        u <- residuals(fit) * sqrt(wp) / fit$robust$psi.scale
        keep <- rw > 0
        m <- sum(keep)
        d <- bisq_d(u[keep], 4.685)
        K <- 1 + 3 / m * mean((d - mean(d))^2) / mean(d)^2
        tau <- K * fit$robust$psi.scale * sqrt(sum((u[keep] * bisq_w(u[keep], 4.685))^2) / (m - 3)) / mean(d)
        expect_identical(df.residual(fit), as.integer(m - 3L), label = est)
        expect_equal(sigma(fit), tau * sqrt(2^floor(log2(max(w)))), tolerance = 1e-12, label = est)
        # The prediction interval of a new observation of unit weight: t on those degrees of
        # freedom, the variance of the curve plus sigma^2.
        p <- predict(fit, 400L, interval = "prediction", se.fit = TRUE, weights = 1)
        half <- qt(0.975, m - 3) * sqrt(p$se.fit^2 + sigma(fit)^2)
        expect_equal(unname(p$fit[1L, "upr"] - p$fit[1L, "fit"]), unname(half), tolerance = 1e-12, label = est)
        expect_identical(rw[5L], 0, label = est)
    }
    expect_errors(list(
        list(quote(fitSeasonalLeafN(day, y, -35, robust = "S")), "'robust' must be TRUE, FALSE or the name of an estimator: \"MM\" or \"M\""),
        list(quote(fitSeasonalLeafN(day, y, -35, robust = NA)), "'robust' must be TRUE, FALSE or the name")))
})

test_that("an exact series, with gross errors or without: the robust fits recover it, a scale of 0", {
    # The residuals of an exact series are 0 only where R sums in long double (the 2 is lost in
    # double sums, as under valgrind, which runs long double as double).
    skip_if(sum(c(2^53, 1, 1)) != 2^53 + 2, "R's sums are not in long double here")
    day <- 0:29 * 12
    exact <- seasonalLeafN(day, 2.5, 1.5, 96L, 52)
    hit <- c(2L, 9L, 17L)
    y <- exact
    y[hit] <- y[hit] + c(1, 2, -1)
    for (est in c("MM", "M")) {
        fit <- fitSeasonalLeafN(day, y, 52, robust = est)
        expect_equal(unname(coef(fit)), c(2.5, 1.5, 96), tolerance = 1e-12, label = est)
        expect_identical(which(weights(fit, type = "robustness") == 0), hit, label = est)
        expect_identical(c(sigma(fit), df.residual(fit)), c(0, 24), label = est)
        fit <- fitSeasonalLeafN(day, exact, 52, robust = est)
        expect_identical(c(unname(coef(fit)), sigma(fit), df.residual(fit)), c(2.5, 1.5, 96, 0, 27), label = est)
    }
})
