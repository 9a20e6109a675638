# broom's tidy(), glance() and augment() on one fit and on many sites: broom's columns, the
# values of the fit's own methods.

set.seed(31)
br_day <- sort(sample(0:729, 30L))
br_tab <- data.frame(site = rep(c("n", "s"), each = 30L), lat = rep(c(45, -40), each = 30L), day = rep(br_day, 2L))
br_tab$leafN <- seasonalLeafN(br_tab$day, 2.4, 1.6, 50L, br_tab$lat) + rnorm(60L, sd = 0.05)
br_tab$leafN[7L] <- NA

test_that("tidy() gives broom's columns, with the intervals of confint()", {
    tier("integration", needs = "broom")
    one <- fitSeasonalLeafN(leafN ~ day, br_tab[br_tab$site == "n", ], lat = 45)
    many <- fitSeasonalLeafN(leafN ~ day | site, br_tab, lat = lat)
    cols <- c("term", "estimate", "std.error", "statistic", "p.value")
    t1 <- broom::tidy(one)
    expect_s3_class(t1, "tbl_df")
    expect_identical(names(t1), c(cols, "anchor", "anchor.doy"))
    expect_identical(t1$term, c("maxLN", "minLN", "daymaxLN"))
    expect_identical(merged(t1, "estimate", "anchor", "term"), unname(coef(one)))
    expect_identical(t1$std.error[1:2], unname(sqrt(diag(vcov(one)))[1:2]))
    expect_true(is.na(t1$std.error[3L]))  # the anchor's uncertainty is its set
    t1 <- broom::tidy(one, conf.int = TRUE, conf.level = 0.9)
    expect_identical(names(t1), c(cols, "conf.low", "conf.high", "anchor", "anchor.doy", "anchor.low", "anchor.high"))
    expect_identical(cbind(merged(t1, "conf.low", "anchor.low", "term"), merged(t1, "conf.high", "anchor.high", "term")),
                     unname(confint(one, level = 0.9)[, 1:2]))
    tm <- broom::tidy(many, conf.int = TRUE)
    expect_identical(names(tm), c("site", cols, "conf.low", "conf.high", "anchor", "anchor.doy", "anchor.low",
                                  "anchor.high"))
    expect_identical(merged(tm[tm$site == "s", ], "estimate", "anchor", "term"), unname(coef(many[["s"]])))
    expect_equal(tm$std.error[tm$site == "s"][1:2], unname(sqrt(diag(vcov(many[["s"]])))[1:2]), tolerance = 1e-12)
    expect_identical(merged(tm[tm$site == "s", ], "conf.high", "anchor.high", "term"), unname(confint(many[["s"]])[, 2L]))
})

test_that("glance() is one row a fit; augment() adds .fitted, .resid and the influence to the observations", {
    tier("integration", needs = "broom")
    one <- fitSeasonalLeafN(leafN ~ day, br_tab[br_tab$site == "n", ], lat = 45, na.action = na.exclude)
    many <- fitSeasonalLeafN(leafN ~ day | site, br_tab, lat = lat)
    g <- broom::glance(one)
    expect_identical(names(g), c("sigma", "statistic", "p.value", "df", "r.squared", "adj.r.squared", "logLik",
                                 "AIC", "BIC", "deviance", "df.residual", "nobs"))
    expect_identical(c(g$sigma, g$AIC, g$nobs), c(sigma(one), AIC(one), 29))
    # R^2 against the flat curve, the model anova() nests in the fit.
    av <- anova(one)
    expect_equal(g$r.squared, 1 - av$RSS[2L] / av$RSS[1L], tolerance = 1e-12)
    expect_equal(g$adj.r.squared, 1 - av$RSS[2L] / av$Res.Df[2L] / (av$RSS[1L] / av$Res.Df[1L]), tolerance = 1e-12)
    gm <- broom::glance(many)
    expect_identical(names(gm), c("site", names(g)))
    expect_identical(gm$AIC, unname(AIC(many)))
    # Each site's row as its fit alone's glance(), from the per-site sums without the fits.
    alone <- do.call(rbind, lapply(many$sites, function(s) broom::glance(many[[s]])))
    expect_identical(as.data.frame(gm[names(g)]), as.data.frame(alone))
    expect_equal(gm$statistic[2L], anova(many[["s"]])$F[2L], tolerance = 1e-12)
    a <- broom::augment(one)
    expect_identical(names(a), c("leafN", "day", ".fitted", ".resid", ".hat", ".std.resid", ".cooksd"))
    expect_identical(nrow(a), 30L)  # na.exclude: the row dropped comes back as NA
    expect_identical(a$.fitted, unname(fitted(one)))
    a <- broom::augment(one, data = br_tab[1:30, ], interval = "confidence", se_fit = TRUE)
    expect_identical(names(a), c(names(br_tab), ".fitted", ".lower", ".upper", ".resid", ".se.fit", ".hat",
                                 ".std.resid", ".cooksd"))
    a <- broom::augment(one, newdata = data.frame(day = 800:801))
    expect_identical(names(a), c("day", ".fitted"))
    am <- broom::augment(many)
    expect_identical(names(am), c("site", "leafN", "day", ".fitted", ".resid", ".hat", ".std.resid", ".cooksd"))
    expect_identical(am$.hat[am$site == "s"], broom::augment(many[["s"]])$.hat)
    expect_identical(am$.fitted, unname(fitted(many)))
    expect_identical(am$.resid[am$site == "s"], unname(residuals(many[["s"]])))
    am <- broom::augment(many, newdata = data.frame(site = "s", day = 800))
    expect_identical(am$.fitted, predict(many[["s"]], 800))
    tidy <- broom::tidy
    glance <- broom::glance
    augment <- broom::augment
    expect_errors(list(list(quote(tidy(one, exponentiate = TRUE)), "unused argument 'exponentiate'"),
                       list(quote(glance(many, y = 1)), "unused argument 'y'"),
                       list(quote(augment(one, type.predict = "response")), "unused argument 'type.predict'"),
                       list(quote(tidy(many, conf.int = NA)), "'conf.int' must be TRUE or FALSE"),
                       list(quote(tidy(one, conf.int = TRUE, conf.level = 95)),
                            "'conf.level' must be a single number between 0 and 1"),
                       list(quote(augment(many, conf.level = 95)), "'conf.level' must be a single number between 0 and 1"),
                       list(quote(augment(one, data = br_tab)),
                            "'data' must have one row per observation of the fit (30)")))
})

test_that("augment()'s warnings carry the user's call, not the predict() it makes", {
    tier("integration", needs = "broom")
    weighted <- fitSeasonalLeafN(leafN ~ day, br_tab[br_tab$site == "n", ], lat = 45, weights = rep(1:2, 15L))
    augment <- broom::augment
    expect_condition_of(augment(weighted, interval = "prediction"), "assuming prediction variance",
                        quote(augment(weighted, interval = "prediction")), type = "warning")
})

test_that("augment() with na.exclude and no data shows the dropped rows' observed values, NA where they have none", {
    tier("integration", needs = "broom")
    tab <- br_tab
    tab$day <- as.Date("2021-01-01") + tab$day
    tab$w <- rep(1:3, 20L)
    tab$day[40L] <- NA
    tab$w[45L] <- NA
    gone <- c(7L, 40L, 45L)
    fits <- list(formula = fitSeasonalLeafN(leafN ~ day | site, tab, lat = lat, weights = w, na.action = na.exclude),
                 default = fitSeasonalLeafN(tab$day, tab$leafN, tab$lat, weights = tab$w, site = tab$site,
                                            na.action = na.exclude),
                 one = fitSeasonalLeafN(leafN ~ day, tab[1:30, ], lat = 45, na.action = na.exclude))
    for (kind in names(fits)) {
        a <- broom::augment(fits[[kind]])
        rows <- if (kind == "one") 1:30 else 1:60
        expect_identical(a$day, tab$day[rows], label = kind)
        expect_identical(a$leafN, tab$leafN[rows], label = kind)
        if (kind != "one") {
            expect_identical(a$site, tab$site, label = kind)
            expect_identical(a$.weights, as.double(tab$w), label = kind)
        }
        expect_identical(which(is.na(a$.fitted)), intersect(gone, rows), label = kind)
    }
})

test_that("augment()'s interval none of its choices names 'interval' and its choices", {
    tier("integration", needs = "broom")
    one <- fitSeasonalLeafN(leafN ~ day, br_tab[br_tab$site == "n", ], lat = 45)
    many <- fitSeasonalLeafN(leafN ~ day | site, br_tab, lat = lat)
    augment <- broom::augment
    msg <- "'interval' must be one of \"none\", \"confidence\", \"prediction\""
    expect_errors(list(list(quote(augment(one, interval = "tolerance")), msg),
                       list(quote(augment(many, interval = "tolerance")), msg)))
})

test_that("glance() of a robust fit has NA where it has no likelihood, and its season test", {
    tier("integration", needs = "broom")
    one <- br_tab[br_tab$site == "n" & !is.na(br_tab$leafN), ]
    one$leafN[c(3L, 11L)] <- one$leafN[c(3L, 11L)] + 1
    fit <- fitSeasonalLeafN(one$day, one$leafN, 45, robust = TRUE)
    g <- broom::glance(fit)
    expect_identical(c(g$sigma, g$deviance, g$df.residual, g$nobs),
                     c(sigma(fit), deviance(fit), fit$df.residual, fit$nobs))
    expect_true(all(is.na(unlist(g[c("logLik", "AIC", "BIC")]))))
    expect_identical(g$df, 2L)
    expect_lt(g$p.value, 1e-6)
    expect_identical(g$statistic, summary(fit)$season$statistic)
})

test_that("augment() of some sites of a fit gives their observations, no others", {
    tier("integration", needs = "broom")
    many <- fitSeasonalLeafN(leafN ~ day | site, br_tab, lat = lat, weights = rep(2, 60L))
    a <- broom::augment(many["s"])
    keep <- !is.na(br_tab$leafN) & br_tab$site == "s"
    expect_identical(a$site, rep("s", sum(keep)))
    expect_identical(a$leafN, br_tab$leafN[keep])
    expect_identical(a$day, br_tab$day[keep])
    expect_identical(a$.fitted, unname(fitted(many[["s"]])))
})

test_that("augment()'s influence is lm()'s at the fitted anchor, weighted, with the fit's sigma", {
    tier("integration", needs = "broom")
    set.seed(5)
    day <- sort(sample(0:729, 25L))
    w <- runif(25L, 0.5, 2)
    w[4L] <- 0
    y <- seasonalLeafN(day, 2.4, 1.6, 200L, -30) + rnorm(25L, sd = 0.1 / sqrt(w + 0.1))
    fit <- fitSeasonalLeafN(day, y, -30, weights = w)
    a <- broom::augment(fit)
    # The two level columns at the fitted anchor: lm() of the same weighted curve, which leaves the
    # observation of weight 0 out.
    s <- seasonalLeafN(day, 0.5, -0.5, coef(fit)[["daymaxLN"]], -30)
    ref <- lm(y ~ 0 + I(0.5 + s) + I(0.5 - s), weights = w)
    keep <- w > 0
    expect_equal(a$.hat[keep], unname(hatvalues(ref)), tolerance = 1e-10)
    expect_identical(a$.hat[!keep], 0)
    # Standardised on the fit's sigma (three parameters) where lm() takes its own (two).
    k <- sigma(ref) / sigma(fit)
    expect_equal(a$.std.resid[keep], unname(rstandard(ref)) * k, tolerance = 1e-10)
    expect_equal(a$.cooksd[keep], unname(cooks.distance(ref)) * k^2 * 2 / 3, tolerance = 1e-10)
})

test_that("augment() of a pooled fit takes the data before or after the NA action, as of one fit", {
    tier("integration", needs = "broom")
    pooled <- fitSeasonalLeafN(leafN ~ day | site, br_tab, lat = lat, pool = "anchor")
    kept <- br_tab[!is.na(br_tab$leafN), ]
    after <- broom::augment(pooled, data = kept)
    expect_identical(after$.fitted, unname(fitted(pooled)))
    expect_identical(broom::augment(pooled, data = br_tab), after)
    # Its errors carry the user's call, as every method's do.
    augment <- broom::augment
    expect_errors(list(list(quote(augment(pooled, data = br_tab[1:5, ])),
                            "'data' must have one row per observation of the fit (59)"),
                       list(quote(augment(pooled, data = 1:59)), "'data' must be a data frame"),
                       list(quote(augment(pooled, foo = 1)), "unused argument 'foo'")))
})
