# Pooled fits of the sites of one plant type: the shared anchor and the one parameter set against
# lm() over every candidate anchor, and anova() across pools against the F tests by hand.

# Sites of one type in both hemispheres, 3 to 8 observations each, levels varying about the type's.
set.seed(34)
pl_size <- c(3L, 8L, 5L, 4L, 6L, 7L)
pl_site <- rep(sprintf("s%d", seq_along(pl_size)), pl_size)
pl_lat <- c(s1 = 48, s2 = -33, s3 = 61, s4 = -5, s5 = 0, s6 = 40)  # 0 counts as southern
pl_day <- 19000L + unlist(lapply(pl_size, function(k) sort(sample.int(700L, k))))
pl_y <- seasonalLeafN(pl_day, rep(2.4 + rnorm(6L, sd = 0.1), pl_size), 1.6, 19150L, pl_lat[pl_site]) +
    rnorm(length(pl_day), sd = 0.05)
pl_w <- runif(length(pl_day), 0.3, 2)
pl <- data.frame(site = pl_site, day = pl_day, leafN = pl_y, wt = pl_w)

# The least residual sum at anchor a by lm() on the sine term of each row's hemisphere, the
# difference kept at 0 or above (the flat mean where the slope is negative): per site for "anchor".
lm_pool <- function(a, pool, w) {
    s <- seasonalLeafN(pl$day, 0.5, -0.5, a, pl_lat[pl$site])
    one <- function(i) {
        fit <- lm(pl$leafN[i] ~ s[i], weights = w[i])
        if (coef(fit)[[2L]] > 0) sum(w[i] * residuals(fit)^2)
        else sum(w[i] * (pl$leafN[i] - sum(w[i] * pl$leafN[i]) / sum(w[i]))^2)
    }
    if (pool == "all") one(seq_along(s)) else sum(vapply(split(seq_along(s), pl$site), one, 0))
}

test_that("the shared anchor and the one parameter set are lm()'s best over every candidate", {
    cand <- min(pl_day) + 0:364
    for (pool in c("anchor", "all")) for (weighted in c(FALSE, TRUE)) {
        w <- if (weighted) pl_w else rep(1, nrow(pl))
        fit <- if (weighted) fitSeasonalLeafN(leafN ~ day | site, pl, lat = pl_lat, weights = wt, pool = pool)
               else fitSeasonalLeafN(leafN ~ day | site, pl, lat = pl_lat, pool = pool)
        what <- paste(pool, if (weighted) "weighted" else "unweighted")
        rss <- vapply(cand, lm_pool, 0, pool = pool, w = w)
        best <- which.min(rss)
        expect_equal(as.double(pool_anchor <- seasonalLeafN:::pool_anchor(fit)), as.double(cand[best]), label = what)
        expect_equal(deviance(fit), rss[best], tolerance = 1e-9, label = what)
        # The levels at the shared anchor: lm() of each site (or of all rows) on the sine term there.
        s <- seasonalLeafN(pl$day, 0.5, -0.5, cand[best], pl_lat[pl$site])
        ref <- if (pool == "all") coef(lm(pl$leafN ~ s, weights = w))
               else coef(lm(leafN ~ 0 + site + site:s, cbind(pl, s = s), weights = w))
        mid <- if (pool == "all") ref[[1L]] else ref[1:6]
        dif <- if (pool == "all") ref[[2L]] else ref[7:12]
        cf <- coef(fit)
        expect_equal(unname(if (pool == "all") cf[["maxLN"]] else cf$maxLN), unname(mid + dif / 2), tolerance = 1e-9,
                     label = what)
        expect_equal(unname(if (pool == "all") cf[["minLN"]] else cf$minLN), unname(mid - dif / 2), tolerance = 1e-9,
                     label = what)
        expect_equal(unname(fitted(fit)), unname(pl$leafN - residuals(fit)), label = what)
        # predict(): lm()'s at the shared anchor, for a known site or (one set) a new one, with the
        # residual variance on the degrees of freedom left after the anchor too.
        new <- data.frame(day = c(19020L, 19333L), site = c("s2", "s5"), lat = c(10, -20))
        sn <- seasonalLeafN(new$day, 0.5, -0.5, cand[best], if (pool == "all") new$lat else pl_lat[new$site])
        lmfit <- if (pool == "all") lm(pl$leafN ~ s, weights = w) else lm(leafN ~ 0 + site + site:s, cbind(pl, s = s), weights = w)
        lp <- predict(lmfit, if (pool == "all") data.frame(s = sn) else data.frame(s = sn, site = new$site), se.fit = TRUE)
        dfp <- df.residual(fit)
        se <- lp$se.fit * sqrt(lp$df / dfp)
        # vcov(): lm()'s of the midpoint and difference at the anchor, on the same variance.
        J <- rbind(c(1, 0.5), c(1, -0.5))
        pick <- if (pool == "all") 1:2 else c(2L, 8L)  # site s2's midpoint and difference
        V <- J %*% vcov(lmfit)[pick, pick] %*% t(J) * lp$df / dfp
        expect_equal(unname(if (pool == "all") vcov(fit) else vcov(fit)[["s2"]]), V, tolerance = 1e-9, label = what)
        if (pool == "all") new$site <- NULL
        for (int in c("confidence", "prediction")) {
            half <- qt(0.975, dfp) * (if (int == "confidence") se else sqrt(se^2 + deviance(fit) / dfp))
            expect_equal(unname(predict(fit, new, interval = int)), cbind(lp$fit, lp$fit - half, lp$fit + half),
                         tolerance = 1e-9, label = paste(what, int), ignore_attr = TRUE)
        }
        expect_identical(nobs(fit), nrow(pl), label = what)
        expect_identical(anchorMonthDay(fit), anchorMonthDay(cand[best]), label = what)
        expect_identical(df.residual(fit), nrow(pl) - (if (pool == "all") 3L else 13L), label = what)
    }
})

test_that("the profile intervals of sites of one hemisphere as one fit, or one site alone, are the fit alone's", {
    north <- pl[pl_lat[pl$site] > 0, ]
    alone <- confint(fitSeasonalLeafN(north$day, north$leafN, 45))
    one <- confint(fitSeasonalLeafN(leafN ~ day | site, north, lat = pl_lat[unique(north$site)], pool = "all"))
    expect_equal(cbind(merged(one, "lower", "anchor.lower"), merged(one, "upper", "anchor.upper")), unname(alone[, 1:2]),
                 tolerance = 1e-9)
    s2 <- pl[pl$site == "s2", ]
    shared <- confint(fitSeasonalLeafN(leafN ~ day | site, s2, lat = pl_lat[["s2"]], pool = "anchor"))
    expect_equal(cbind(merged(shared, "lower", "anchor.lower"), merged(shared, "upper", "anchor.upper")),
                 unname(confint(fitSeasonalLeafN(s2$day, s2$leafN, pl_lat[["s2"]]))[, 1:2]), tolerance = 1e-9)
})

test_that("anova() of nested pools gives the F tests of the fixed-effect models by hand", {
    none <- fitSeasonalLeafN(leafN ~ day | site, pl, lat = pl_lat)
    anchor <- fitSeasonalLeafN(leafN ~ day | site, pl, lat = pl_lat, pool = "anchor")
    all <- fitSeasonalLeafN(leafN ~ day | site, pl, lat = pl_lat, pool = "all")
    tab <- anova(all, anchor, none)
    rss <- c(deviance(all), deviance(anchor), sum(deviance(none)))
    df <- nrow(pl) - c(3, 13, 18)
    F <- (-diff(rss) / -diff(df)) / (rss[3L] / df[3L])
    expect_equal(tab$RSS, rss)
    expect_equal(tab$Res.Df, df)
    expect_equal(tab$F[-1L], F)
    expect_equal(tab[["Pr(>F)"]][-1L], pf(F, -diff(df), df[3L], lower.tail = FALSE))
    expect_identical(anova(none, all, anchor)$F, tab$F)  # in any order
    # AIC across pools from the log-likelihood of one variance for every site (each site its own
    # for the fits alone).
    expect_equal(AIC(all) - AIC(anchor), nrow(pl) * log(rss[1L] / rss[2L]) + 2 * (4 - 14))
    aic <- AIC(none, anchor, all)
    expect_equal(aic$df, c(24, 14, 4))
    expect_equal(aic$AIC, -2 * c(logLik(none), logLik(anchor), logLik(all)) + 2 * aic$df)
    expect_equal(AIC(anchor, all, none)$AIC, aic$AIC[c(2L, 3L, 1L)])
})

test_that("a site of one observation counts in one parameter set and is left out of the shared anchor", {
    pl1 <- rbind(pl, data.frame(site = "s7", day = 19444L, leafN = 2.2, wt = 1))
    lat7 <- c(pl_lat, s7 = -20)
    all <- fitSeasonalLeafN(leafN ~ day | site, pl1, lat = lat7, pool = "all")
    cand <- min(pl_day) + 0:364
    rss <- vapply(cand, function(a) {
        s <- seasonalLeafN(pl1$day, 0.5, -0.5, a, lat7[pl1$site])
        fit <- lm(pl1$leafN ~ s)
        if (coef(fit)[[2L]] > 0) deviance(fit) else sum((pl1$leafN - mean(pl1$leafN))^2)
    }, 0)
    expect_equal(deviance(all), min(rss), tolerance = 1e-9)
    expect_identical(nobs(all), nrow(pl1))
    got <- warnings_of(fitSeasonalLeafN(leafN ~ day | site, pl1, lat = lat7, pool = "anchor"))
    expect_length(got$warnings, 1L)
    expect_match(conditionMessage(got$warnings[[1L]]), "1 site left out of the shared anchor.*s7 \\(fewer than 3")
    expect_equal(deviance(got$value), deviance(fitSeasonalLeafN(leafN ~ day | site, pl, lat = pl_lat, pool = "anchor")))
})

test_that("one parameter set over days far apart, or with rows of weight 0, is lm()'s, each row's fitted its curve", {
    cand <- 19000L + 0:364
    far <- pl
    far$day[far$site == "s3"] <- far$day[far$site == "s3"] + 365L * 4000L  # days the rows' count does not span
    w0 <- pl_w
    w0[c(2L, 9L)] <- 0
    cases <- list(near = list(pl, NULL), far = list(far, NULL), "weight 0" = list(pl, w0))
    for (what in names(cases)) {
        d <- cases[[what]][[1L]]
        w <- cases[[what]][[2L]]
        d$wt <- if (is.null(w)) 1 else w
        fit <- if (is.null(w)) fitSeasonalLeafN(leafN ~ day | site, d, lat = pl_lat, anchors = cand, pool = "all")
               else fitSeasonalLeafN(leafN ~ day | site, d, lat = pl_lat, weights = wt, anchors = cand, pool = "all")
        rss <- vapply(cand, function(a) {
            s <- seasonalLeafN(d$day, 0.5, -0.5, a, pl_lat[d$site])
            f <- lm(d$leafN ~ s, weights = d$wt)
            if (coef(f)[[2L]] > 0) deviance(f) else sum(d$wt * (d$leafN - weighted.mean(d$leafN, d$wt))^2)
        }, 0)
        expect_equal(deviance(fit), min(rss), tolerance = 1e-9, label = what)
        cf <- coef(fit)
        expect_identical(cf[["daymaxLN"]], as.double(cand[which.min(rss)]), label = what)
        expect_equal(unname(fitted(fit)), seasonalLeafN(d$day, cf[["maxLN"]], cf[["minLN"]], cf[["daymaxLN"]], pl_lat[d$site]),
                     tolerance = 1e-12, label = what)
    }
})

test_that("one parameter set over 10^6 rows is the fit alone's in one hemisphere and lm()'s at its anchor in both", {
    tier("large")
    set.seed(1000000)
    k <- 27778L
    site <- rep(seq_len(k), each = 36L)
    lat <- runif(k, 5, 65) * sample(c(-1, 1), k, replace = TRUE)
    day <- 19000L + as.vector(replicate(k, sort(sample.int(730L, 36L))))
    leafN <- seasonalLeafN(day, rep(2.4 + rnorm(k, sd = 0.1), each = 36L), 1.6, 19150L, lat[site]) +
        rnorm(length(day), sd = 0.1)
    north <- fitSeasonalLeafN(day, leafN, abs(lat), site = site, pool = "all")
    alone <- fitSeasonalLeafN(day, leafN, 45)
    expect_equal(coef(north)[1:3], coef(alone)[1:3], tolerance = 1e-9)
    expect_equal(deviance(north), deviance(alone), tolerance = 1e-9)
    both <- fitSeasonalLeafN(day, leafN, lat, site = site, pool = "all")
    s <- seasonalLeafN(day, 0.5, -0.5, coef(both)[["daymaxLN"]], lat[site])
    ref <- lm(leafN ~ s)
    expect_equal(unname(coef(both)[1:2]), unname(coef(ref)[[1L]] + c(0.5, -0.5) * coef(ref)[[2L]]), tolerance = 1e-9)
    expect_equal(deviance(both), deviance(ref), tolerance = 1e-9)
    expect_equal(unname(fitted(both)), unname(fitted(ref)), tolerance = 1e-9)
})

test_that("pooled fits refuse what they cannot fit", {
    expect_errors(list(
        list(quote(fitSeasonalLeafN(leafN ~ day | site, pl, lat = pl_lat, pool = "some")), "'pool' must be one of"),
        list(quote(fitSeasonalLeafN(leafN ~ day, pl, lat = 40, pool = "all")), "'pool' other than \"none\" needs sites"),
        list(quote(fitSeasonalLeafN(leafN ~ day | site, pl, lat = pl_lat, pool = "anchor", robust = TRUE)),
             "'robust' must be FALSE for a pooled fit"),
        list(quote(fitSeasonalLeafN(leafN ~ day | site, pl, lat = pl_lat, pool = "all", dayinyear = c(s1 = 360, s2 = 365, s3 = 365, s4 = 365, s5 = 365, s6 = 365))),
             "'dayinyear' must be the same at every site")))
})

test_that("\"partial\" without lme4 asks for it by name", {
    # (A coverage run's package needs the line counters' package, which that R would not find.)
    skip_if(identical(Sys.getenv("R_COVR"), "true"), "a coverage run's package loads only beside its counters")
    # A fresh R whose only library holds this package: lme4 is not there to be found.
    lib <- withr::local_tempdir()
    file.symlink(find.package("seasonalLeafN"), file.path(lib, "seasonalLeafN"))
    script <- withr::local_tempfile(fileext = ".R")
    writeLines(c(
        "cat(requireNamespace('lme4', quietly = TRUE), '\\n')",
        "d <- data.frame(site = rep(c('a', 'b'), each = 4), day = 19000L + c(1, 90, 180, 270), leafN = 1:8)",
        "e <- tryCatch(seasonalLeafN::fitSeasonalLeafN(leafN ~ day | site, d, lat = 40, pool = 'partial'), error = identity)",
        "cat(class(e)[1L], conditionMessage(e), sep = '\\n')"), script)
    out <- withr::with_envvar(c(R_LIBS = lib, R_LIBS_USER = lib, R_LIBS_SITE = lib),
                              system2(file.path(R.home("bin"), "Rscript"), c("--no-init-file", script), stdout = TRUE,
                                      stderr = TRUE))
    expect_identical(trimws(out[1L]), "FALSE", label = "lme4 hidden from the fresh R")
    expect_identical(out[-1L], c("seasonalLeafN_argument",
                                 "pool = \"partial\" needs the package lme4: install.packages(\"lme4\")"))
})

test_that("\"partial\" is lmer()'s fit at the anchor of the largest likelihood over every candidate", {
    tier("integration", needs = "lme4")
    cand <- 19000L + seq(0L, 364L, by = 5L)
    for (weighted in c(FALSE, TRUE)) {
        w <- if (weighted) pl_w else rep(1, nrow(pl))
        fit <- if (weighted) fitSeasonalLeafN(leafN ~ day | site, pl, lat = pl_lat, weights = wt, anchors = cand, pool = "partial")
               else fitSeasonalLeafN(leafN ~ day | site, pl, lat = pl_lat, anchors = cand, pool = "partial")
        what <- if (weighted) "weighted" else "unweighted"
        at <- function(a) {
            d <- data.frame(y = pl$leafN, s = seasonalLeafN(pl$day, 0.5, -0.5, a, pl_lat[pl$site]), site = pl$site, w = w)
            lme4::lmer(y ~ s + (s | site), d, weights = w, REML = FALSE,
                       control = lme4::lmerControl(check.conv.singular = "ignore"))
        }
        every <- lapply(cand, at)
        ll <- vapply(every, function(f) as.numeric(logLik(f)), 0)
        up <- vapply(every, function(f) lme4::fixef(f)[[2L]], 0) > 0
        best <- which(up)[which.max(ll[up])]
        expect_identical(as.integer(coef(fit)[["daymaxLN"]]), cand[best], label = what)
        ref <- every[[best]]
        fe <- lme4::fixef(ref)
        expect_equal(unname(coef(fit)[1:2]), c(fe[[1L]] + fe[[2L]] / 2, fe[[1L]] - fe[[2L]] / 2), tolerance = 1e-6,
                     label = what)
        expect_equal(as.data.frame(lme4::VarCorr(fit$lmer))$vcov, as.data.frame(lme4::VarCorr(ref))$vcov,
                     tolerance = 1e-6, label = what)
        re <- lme4::ranef(ref)$site
        lv <- coef(fit, sites = TRUE)
        expect_equal(lv$maxLN, fe[[1L]] + re[, 1L] + (fe[[2L]] + re[, 2L]) / 2, tolerance = 1e-6, label = what)
        expect_equal(lv$minLN, fe[[1L]] + re[, 1L] - (fe[[2L]] + re[, 2L]) / 2, tolerance = 1e-6, label = what)
        expect_equal(as.numeric(logLik(fit)), ll[best], tolerance = 1e-8, label = what)
        # The anchor's likelihood-ratio set: the candidates of a positive difference within the quantile.
        inside <- up & ll >= ll[best] - qchisq(0.95, 1) / 2
        ci <- confint(fit)
        expect_equal(unlist(ci[3L, c("anchor.lower", "anchor.upper")], use.names = FALSE), as.double(range(cand[inside])), label = what)
        # The type's levels: t intervals on lmer()'s covariance there, on the sites less 2.
        J <- rbind(c(1, 0.5), c(1, -0.5))
        half <- qt(0.975, length(pl_size) - 2L) * sqrt(diag(J %*% as.matrix(vcov(ref)) %*% t(J)))
        est <- drop(J %*% fe)
        expect_equal(cbind(ci$lower[1:2], ci$upper[1:2]), cbind(est - half, est + half), tolerance = 1e-6, label = what)
    }
})

# The tables of each pool fitted on day numbers and on the same days as Dates, over the same
# candidates ("partial", with lme4, in the integration tier).
pt_cand <- 19000L + seq(0L, 364L, by = 5L)
pt_fits <- local({
    dated <- transform(pl, day = structure(as.double(day), class = "Date"))
    pools <- c("anchor", "all", if ("integration" %in% tiers_selected()) "partial")
    fits <- lapply(pools, function(pool) list(
        numbered = fitSeasonalLeafN(leafN ~ day | site, pl, lat = pl_lat, anchors = pt_cand, pool = pool),
        dated = fitSeasonalLeafN(leafN ~ day | site, dated, lat = pl_lat, anchors = structure(as.double(pt_cand), class = "Date"),
                                 pool = pool)))
    stats::setNames(fits, pools)
})

# A long table of a pooled fit: the levels' columns 'cols' hold levels only, the anchor's own
# columns (names(cols), typed as the fit's days) and anchor.doy its values only; the numbers as
# one vector per column pair.
pt_typed <- function(tab, cols, dated, what, term = "parameter") {
    at <- tab[[term]] == "daymaxLN"
    expect_identical(sum(at), 1L, label = what)
    for (col in cols)
        expect_true(all(is.na(tab[[col]][at])) && !anyNA(tab[[col]][!at]), label = paste(what, col))
    for (col in c(names(cols), "anchor.doy")) {
        expect_true(all(is.na(tab[[col]][!at])) && !anyNA(tab[[col]][at]), label = paste(what, col))
        if (col != "anchor.doy")
            expect_identical(inherits(tab[[col]], "Date"), dated, label = paste(what, col))
    }
    # The day of the cycle from the first candidate.
    expect_identical(tab$anchor.doy[at], as.double(tab$anchor[at]) - pt_cand[1L] + 1, label = what)
    lapply(seq_along(cols), function(i) merged(tab, cols[[i]], names(cols)[[i]], term))
}

test_that("confint() and summary() of every pool give the shared anchor its own columns, the numbers unchanged", {
    for (pool in names(pt_fits)) {
        got <- lapply(names(pt_fits[[pool]]), function(kind) {
            fit <- pt_fits[[pool]][[kind]]
            what <- paste(pool, kind)
            ci <- pt_typed(confint(fit), c(anchor = "estimate", anchor.lower = "lower", anchor.upper = "upper"),
                           kind == "dated", paste(what, "confint"))
            s <- summary(fit)
            sm <- pt_typed(s$table, c(anchor = "estimate", anchor.lower = "lower", anchor.upper = "upper"),
                           kind == "dated", paste(what, "summary"))
            expect_identical(sm, ci, label = what)
            expect_identical(ci[[1L]][length(ci[[1L]])], as.double(seasonalLeafN:::pool_anchor(fit)), label = what)
            # The summary prints the levels as numbers and the anchor on its own line, as the fit's days.
            a <- s$table[s$table$parameter == "daymaxLN", ]
            expect_output(print(s), sprintf("shared daymaxLN %s \\(day %s of the cycle\\), its set %s to %s",
                                            format(a$anchor), a$anchor.doy, format(a$anchor.lower),
                                            format(a$anchor.upper)), label = what)
            ci
        })
        expect_identical(got[[1L]], got[[2L]], label = pool)  # the same numbers on Dates
    }
})

test_that("tidy() of every pool gives the shared anchor its own columns, with the intervals of confint()", {
    tier("integration", needs = "generics")
    for (pool in names(pt_fits)) for (kind in names(pt_fits[[pool]])) {
        fit <- pt_fits[[pool]][[kind]]
        what <- paste(pool, kind)
        td <- generics::tidy(fit, conf.int = TRUE, conf.level = 0.9)
        expect_identical(names(td), c("site", "term", "estimate", "std.error", "statistic", "p.value", "conf.low",
                                      "conf.high", "anchor", "anchor.doy", "anchor.low", "anchor.high"), label = what)
        got <- pt_typed(td, c(anchor = "estimate", anchor.low = "conf.low", anchor.high = "conf.high"),
                        kind == "dated", what, "term")
        ci <- confint(fit, level = 0.9)
        expect_identical(got, lapply(c("estimate", "lower", "upper"), function(col)
            merged(ci, col, c(estimate = "anchor", lower = "anchor.lower", upper = "anchor.upper")[[col]])),
            label = what)
        expect_identical(td$std.error, summary(fit, level = 0.9)$table$std.error, label = what)
    }
})

test_that("tidy() of the least-squares pools gives lm()'s t tests of the levels at the shared anchor", {
    tier("integration", needs = "generics")
    for (pool in c("all", "anchor")) {
        fit <- fitSeasonalLeafN(leafN ~ day | site, pl, lat = pl_lat, pool = pool)
        s <- seasonalLeafN(pl$day, 0.5, -0.5, seasonalLeafN:::pool_anchor(fit), pl_lat[pl$site])
        d <- cbind(pl, hi = 0.5 + s, lo = 0.5 - s)  # leafN = maxLN hi + minLN lo
        ref <- if (pool == "all") lm(leafN ~ 0 + hi + lo, d) else lm(leafN ~ 0 + site:hi + site:lo, d)
        cf <- summary(ref)$coefficients
        if (pool == "anchor") cf <- cf[as.vector(rbind(1:6, 7:12)), ]  # each site's maxLN, then minLN
        # lm() leaves the anchor out of its degrees of freedom; the pool counts it.
        df <- df.residual(fit)
        t <- cf[, "t value"] * sqrt(df / df.residual(ref))
        td <- generics::tidy(fit)
        lv <- td$term != "daymaxLN"
        expect_equal(td$statistic[lv], unname(t), tolerance = 1e-9, label = pool)
        # On the log scale: levels far from 0 have p-values far below any absolute tolerance.
        expect_equal(log(td$p.value[lv]), unname(log(2) + pt(abs(t), df, lower.tail = FALSE, log.p = TRUE)),
                     tolerance = 1e-9, label = pool)
        expect_true(is.na(td$statistic[!lv]) && is.na(td$p.value[!lv]), label = pool)
    }
})

test_that("coef() of every pool on Dates prints the shared anchor as a Date and keeps numbers", {
    for (pool in names(pt_fits)) {
        fit <- pt_fits[[pool]]
        day <- format(structure(as.double(seasonalLeafN:::pool_anchor(fit$numbered)), class = "Date"))
        cd <- coef(fit$dated)
        expect_output(print(cd), day, label = pool)
        expect_output(print(fit$dated), sprintf("shared daymaxLN %s", day), label = pool)
        if (pool == "anchor") {
            expect_s3_class(cd$daymaxLN, "Date")
            expect_identical(as.double(cd$daymaxLN), as.double(coef(fit$numbered)$daymaxLN))
        } else {
            expect_identical(unclass(cd), unclass(coef(fit$numbered)), label = pool)
            expect_identical(cd[["daymaxLN"]] - 1, coef(fit$numbered)[["daymaxLN"]] - 1, label = pool)
        }
    }
})
