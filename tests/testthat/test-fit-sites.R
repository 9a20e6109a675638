# Many-site fits: sites that cannot be fitted beside those that can, the methods of a model for
# every site, and the summary's table.

set.seed(23)
fs_day <- as.Date("2021-01-01") + sort(sample(0:729, 30L))
fs_good <- data.frame(site = rep(c("north", "south"), each = 30L), lat = rep(c(50, -35), each = 30L),
                      day = rep(fs_day, 2L))
fs_good$leafN <- seasonalLeafN(fs_good$day, 2.4, 1.6, as.Date("2021-02-10"), fs_good$lat) + rnorm(60L, sd = 0.05)
fs_good$w <- runif(60L, 0.5, 2)
# Sites whose fit alone stops, and why; and a flat one, which fits with a warning.
fs_bad <- data.frame(
    site = c(rep("few", 2L), rep("void", 4L), rep("twodays", 6L), rep("unweighted", 4L), rep("flat", 30L)),
    lat = 40,
    day = c(fs_day[1:2], fs_day[1:4], rep(fs_day[1:2], 3L), fs_day[1:4], fs_day),
    leafN = c(2, 2.1, rep(NA, 4L), 2 + (1:6) / 10, 2 + (1:4) / 10, rep(1.8, 30L)),
    w = c(rep(1, 12L), rep(0, 4L), rep(1, 30L)))
fs_why <- c(few = "fewer than 3 observations", void = "no observation without NA",
            twodays = "fewer than 3 distinct days", unweighted = "fewer than 3 observations with a positive weight")
fs_tab <- rbind(fs_bad[1:16, ], fs_good[1:30, ], fs_bad[-(1:16), ], fs_good[31:60, ])

# The shared window of candidates of a many-site fit, as its sites' fits alone take it.
window_of <- function(fit) if (fit$dated) as.Date(fit$anchors, origin = "1970-01-01") else fit$anchors

# A fit without what depends on how it was called.
fit_core <- function(f) unclass(f)[setdiff(names(unclass(f)), c("call", "terms", "names"))]

# The summary table's anchor sets against coef()'s, which come from each site's fit alone: the
# same runs, NA where the set is the whole cycle of 'year' days.
expect_sets_alone <- function(tab, cf, year = 365, label = "") {
    lo <- as.double(cf$anchor.lower)
    up <- as.double(cf$anchor.upper)
    whole <- !is.na(lo) & up - lo + 1 >= year
    lo[whole] <- up[whole] <- NA
    expect_identical(as.double(tab$anchor.lower), lo, label = label)
    expect_identical(as.double(tab$anchor.upper), up, label = label)
}

test_that("sites that cannot be fitted get NA beside the others, named in one warning", {
    fits <- list(formula = quote(fitSeasonalLeafN(leafN ~ day | site, fs_tab, lat = lat, weights = w)),
                 vectors = quote(fitSeasonalLeafN(fs_tab$day, fs_tab$leafN, fs_tab$lat, weights = fs_tab$w,
                                                  site = fs_tab$site, na.action = na.exclude)))
    for (what in names(fits)) {
        got <- warnings_of(eval(fits[[what]]))
        fit <- got$value
        expect_identical(fit$sites, sort(unique(fs_tab$site)), label = what)
        # One warning for the sites left NA, naming each with its reason; one for the flat site.
        expect_length(got$warnings, 2L)
        na_warn <- got$warnings[[2L]]
        expect_s3_class(na_warn, "seasonalLeafN_data")
        expect_identical(conditionCall(na_warn), fit$call)
        expect_identical(conditionMessage(na_warn), paste(
            "4 sites left NA, their fits alone impossible: few (fewer than 3 observations);",
            "twodays (fewer than 3 distinct days); unweighted (fewer than 3 observations with a positive",
            "weight); void (no observation without NA)"))
        flat_warn <- got$warnings[[1L]]
        expect_s3_class(flat_warn, "seasonalLeafN_identifiability")
        expect_match(conditionMessage(flat_warn), "the anchor not identified, at 1 site: flat", fixed = TRUE)
        expect_identical(fit$failed[names(fs_why)], fs_why, label = what)
        # The good sites are their fits alone, bit for bit; the bad ones NA everywhere.
        kept <- if (what == "vectors") fs_tab$site else as.character(fit$site)
        for (s in c("north", "south", "flat")) {
            rows <- fs_tab$site == s
            alone <- suppressWarnings(fitSeasonalLeafN(leafN ~ day, fs_tab[rows, ], lat = lat[1L], weights = w,
                                                        anchors = window_of(fit)))
            expect_identical(fit_core(fit[[s]]), fit_core(alone), label = paste(what, s))
            expect_identical(unname(fitted(fit)[kept == s]), unname(fitted(alone)), label = paste(what, s))
            expect_identical(vcov(fit)[[s]], vcov(alone), label = paste(what, s))
        }
        bad <- fs_tab$site %in% names(fs_why)
        cf <- coef(fit)
        expect_true(all(is.na(cf[cf$site %in% names(fs_why), -1L])), label = what)
        expect_identical(length(fitted(fit)), if (what == "vectors") nrow(fs_tab) else sum(!is.na(fs_tab$leafN)))
        expect_true(all(is.na(fitted(fit)[if (what == "vectors") bad else bad[!is.na(fs_tab$leafN)]])), label = what)
        expect_true(all(is.na(sigma(fit)[names(fs_why)])), label = what)
        expect_output(print(fit), "4 sites without a fit: few (fewer than 3", fixed = TRUE)
        p <- predict(fit, data.frame(site = c("few", "north"), day = fs_day[1:2]))
        expect_identical(p, c(NA, predict(fit[["north"]], fs_day[2L])))
    }
    # Every site bad: no fit to give, one error naming them.
    expect_errors(list(list(quote(fitSeasonalLeafN(leafN ~ day | site, fs_bad[1:16, ], lat = 40, weights = w)),
                            "no site can be fitted: few (fewer than 3 observations); twodays", "data")))
})

test_that("every generic gives one value per site, a list, a table or an error naming the class", {
    fit <- suppressWarnings(fitSeasonalLeafN(leafN ~ day | site, fs_tab, lat = lat, weights = w))
    sites <- fit$sites
    per_site <- list(sigma = sigma(fit), deviance = deviance(fit), nobs = nobs(fit), df.residual = df.residual(fit),
                     logLik = attr(logLik(fit), "sites"), AIC = AIC(fit), BIC = BIC(fit))
    for (what in names(per_site)) {
        v <- per_site[[what]]
        expect_identical(names(v), sites, label = what)
        ref <- vapply(sites, function(s) if (is.na(fit$failed[[s]]))
            as.numeric(match.fun(what)(fit[[s]])) else NA_real_, 0)
        expect_identical(as.numeric(v), unname(ref), label = what)
    }
    # logLik() is one value as for a list of linear models: the sum over the sites that have
    # one, its df the sum of theirs.
    each <- attr(logLik(fit), "sites")
    has <- !is.na(as.numeric(each))
    expect_true(any(!has) && any(has))
    expect_equal(as.numeric(logLik(fit)), sum(as.numeric(each)[has]), tolerance = 1e-12)
    expect_identical(attr(logLik(fit), "df"), sum(attr(each, "df")[has]))
    expect_identical(names(vcov(fit)), sites)
    expect_identical(fit["north"][["north"]], fit[["north"]])
    two <- fit[c("south", "north")]
    expect_s3_class(two, "seasonalLeafNsites")
    expect_identical(coef(two)$site, c("south", "north"))
    expect_identical(fitted(two), fitted(fit)[fit$site %in% c("north", "south")])
    expect_identical(coef(fit[c(FALSE, TRUE, FALSE, FALSE, FALSE, FALSE, FALSE)]), coef(fit[2]))
    ci <- confint(fit)
    expect_identical(names(ci), c("site", "parameter", "lower", "upper", "anchor.lower", "anchor.upper"))
    expect_identical(merged(ci[ci$site == "north", ], "upper", "anchor.upper"), unname(confint(fit[["north"]])[, 2L]))
    expect_identical(attr(ci, "anchor.set")$site[1L], "flat")
    d <- as.data.frame(fit)
    expect_identical(names(d), c("site", "parameter", "estimate", "std.error", "lower", "upper", "anchor",
                                 "anchor.doy", "anchor.lower", "anchor.upper"))
    expect_identical(nrow(d), 3L * length(sites))
    expect_equal(d$std.error[d$site == "south"][1:2], unname(sqrt(diag(vcov(fit[["south"]])))[1:2]),
                 tolerance = 1e-12)
    # The table of the summary is what summary() of each site's fit gives, up to rounding.
    tab <- summary(fit)$table
    s <- summary(fit[["south"]])
    row <- tab[tab$site == "south", ]
    expect_equal(c(row$se.maxLN, row$se.minLN, row$sigma, row$F, row$p),
                 unname(c(s$coefficients[1:2, 2L], s$sigma, s$fstatistic[["value"]], s$fpvalue)), tolerance = 1e-12)
    expect_identical(c(row$anchor.lower, row$anchor.upper), as.Date(unname(confint(fit[["south"]])[3L, ]), "1970-01-01"))
    expect_true(is.na(tab$anchor.lower[tab$site == "flat"]))  # its set is the whole cycle
    grDevices::pdf(NULL)
    on.exit(grDevices::dev.off())
    expect_identical(plot(fit, sites = c("few", "north")), fit)  # the site without a fit says why
    # Generics without a method for many sites stop naming the class (anova() says to take a
    # site's fit); an unknown argument stops.
    expect_error(profile(fit), "seasonalLeafNsites", fixed = TRUE)
    unused <- list(quote(sigma(fit, use.fallback = TRUE)), quote(deviance(fit, x = 1)), quote(nobs(fit, x = 1)),
                   quote(df.residual(fit, x = 1)), quote(logLik(fit, x = 1)), quote(AIC(fit, k = 2, x = 1)),
                   quote(BIC(fit, x = 1)), quote(vcov(fit, complete = TRUE)), quote(confint(fit, levels = 0.9)),
                   quote(fit[["north", exact = TRUE]]), quote(fit["north", drop = TRUE]),
                   quote(as.data.frame(fit, stringsAsFactors = TRUE)), quote(summary(fit, correlation = TRUE)),
                   quote(coef(fit, complete = TRUE)))
    expect_errors(c(lapply(unused, function(cl) list(cl, sprintf("unused argument '%s'", rev(names(cl))[1L]))), list(
        list(quote(fit[["nowhere"]]), "'i' must name sites of the fit or number them (1 to 7): no site 'nowhere'"),
        list(quote(fit[[1:2]]), "'i' must name or number one site"),
        list(quote(fit[c(1, 1)]), "'i' must choose each site at most once"),
        list(quote(fit[8]), "'i' must name sites of the fit or number them (1 to 7)"),
        list(quote(fit[["few"]]), "site 'few' has no fit: fewer than 3 observations", "data"),
        list(quote(confint(fit, level = 2)), "'level' must be a single number between 0 and 1"),
        list(quote(logLik(fit, REML = TRUE)), "'REML' must be FALSE"))))
})

test_that("the summary is one line a site within 80 columns, anchors shown as Dates", {
    set.seed(40)
    k <- 40L
    names <- sprintf("plot-%02d-%s", seq_len(k), c("oak", "beech", "pine", "spruce"))
    tab <- data.frame(site = rep(names, each = 20L), lat = rep(runif(k, -60, 60), each = 20L),
                      day = as.Date("2020-01-01") + as.vector(replicate(k, sort(sample(0:729, 20L)))))
    tab$leafN <- seasonalLeafN(tab$day, 2.4, 1.6, as.Date("2020-03-01"), tab$lat) + rnorm(nrow(tab), sd = 0.05)
    fit <- fitSeasonalLeafN(leafN ~ day | site, tab, lat = lat)
    out <- withr::with_options(list(width = 80), capture.output(print(summary(fit))))
    expect_true(all(nchar(out) <= 80))
    rows <- out[grepl("^plot-", out)]
    expect_identical(sub(" .*", "", rows), names)
    expect_true(all(grepl("2019-|2020-|2021-", rows)))
    ci <- capture.output(print(confint(fit)))
    expect_match(ci[grepl("daymaxLN", ci)][1L], "20[0-9]{2}-[0-9]{2}-[0-9]{2} +20[0-9]{2}-[0-9]{2}-[0-9]{2}")
    one <- capture.output(print(confint(fit[[1L]])))
    expect_match(one[grepl("^daymaxLN", one)], "daymaxLN +20[0-9]{2}-[0-9]{2}-[0-9]{2} +20[0-9]{2}-[0-9]{2}-[0-9]{2}")
    d <- capture.output(print(as.data.frame(fit)))
    expect_match(d[grepl("daymaxLN", d)][1L], "20[0-9]{2}-[0-9]{2}-[0-9]{2}")
    p <- capture.output(print(fit))
    expect_match(p, "... and 30 more sites", fixed = TRUE, all = FALSE)
})

test_that("10,000 sites, some without a fit: the others as fitted without them, the summary as each site's", {
    tier("large")
    set.seed(10000)
    k <- 10000L
    site <- rep(sprintf("s%05d", seq_len(k)), each = 36L)
    lat <- rep(runif(k, -60, 60), each = 36L)
    day <- 19000L + as.vector(replicate(k, sort(sample.int(730L, 36L))))
    leafN <- seasonalLeafN(day, 2.4, 1.6, rep(19000L + sample.int(365L, k, replace = TRUE), each = 36L), lat) +
        rnorm(36L * k, sd = 0.05)
    # Every 97th site keeps 2 of its observations, every 89th has no value left.
    g <- match(site, unique(site))
    few <- seq_len(k) %% 97L == 0L
    void <- seq_len(k) %% 89L == 0L
    keep <- !(few[g] & sequence(rep(36L, k)) > 2L)
    leafN[void[g]] <- NA
    got <- warnings_of(fitSeasonalLeafN(day[keep], leafN[keep], lat[keep], site = site[keep]))
    fit <- got$value
    expect_length(got$warnings, 1L)
    bad <- names(fit$failed)[!is.na(fit$failed)]
    expect_identical(bad, unique(site)[few | void])
    good <- !site %in% bad
    ref <- fitSeasonalLeafN(day[good], leafN[good], lat[good], site = site[good])
    cf <- coef(fit)
    ok <- !cf$site %in% bad
    expect_identical(`rownames<-`(cf[ok, ], NULL), coef(ref))
    expect_true(all(is.na(cf[!ok, -1L])))
    tab <- summary(fit)$table
    expect_sets_alone(tab, cf)
    for (s in sample(setdiff(fit$sites, bad), 20L)) {
        one <- summary(fit[[s]])
        row <- tab[tab$site == s, ]
        expect_equal(c(row$se.maxLN, row$se.minLN, row$sigma, row$F), unname(c(one$coefficients[1:2, 2L], one$sigma,
                     one$fstatistic[["value"]])), tolerance = 1e-12, label = s)
    }
})

test_that("the summary's anchor sets are the fits alone's: by the screen's bounds, or by the fit alone where they cannot tell", {
    set.seed(31)
    k <- 300L
    site <- rep(sprintf("s%03d", seq_len(k)), each = 12L)
    lat <- rep(runif(k, -60, 60), each = 12L)
    day <- 19000L + as.vector(replicate(k, sort(sample.int(730L, 12L))))
    # Noise from a thousandth of the season to all of it: narrow sets, wide ones, no season.
    leafN <- seasonalLeafN(day, 2.4, 1.6, rep(19000L + sample.int(365L, k, replace = TRUE), each = 12L), lat) +
        rnorm(12L * k, sd = rep(10^runif(k, -3, 0), each = 12L))
    w <- runif(12L * k, 0.2, 3)
    w[sample.int(length(w), 200L)] <- 0
    screened <- seasonalLeafN:::anchor_set_sites
    cases <- list(list(level = 0.95, w = NULL, alone = FALSE), list(level = 0.5, w = w, alone = FALSE),
                  list(level = 0.99, w = w, alone = TRUE))
    for (case in cases) {
        fit <- suppressWarnings(fitSeasonalLeafN(day, leafN, lat, weights = case$w, site = site))
        if (case$alone) {  # every site as if its bounds could not tell (the binding put back after)
            ns <- asNamespace("seasonalLeafN")
            unlockBinding("anchor_set_sites", ns)
            assign("anchor_set_sites", function(...) { r <- screened(...); r$alone[] <- TRUE; r }, ns)
            withr::defer({ assign("anchor_set_sites", screened, ns); lockBinding("anchor_set_sites", ns) })
        }
        expect_sets_alone(summary(fit, level = case$level)$table, coef(fit, level = case$level),
                          label = paste(case$level, case$alone))
    }
})

test_that("each kind of problem is one warning naming the sites whose fits alone warn of it", {
    set.seed(9)
    year6 <- 100L + 365L * 0:5
    peak <- 160L + 15L * 0:7
    dd <- function(d) as.Date(d, origin = "1970-01-01")
    tab <- rbind(
        data.frame(site = "good", day = fs_day, leafN = seasonalLeafN(fs_day, 2.4, 1.6, as.Date("2021-03-01"), 52) +
                       rnorm(30L, sd = 0.05)),
        data.frame(site = "three", day = dd(c(10, 100, 200)), leafN = c(2.1, 2.3, 1.7)),
        data.frame(site = "yearly", day = dd(year6), leafN = seasonalLeafN(year6, 2.4, 1.6, 40L, 52) + rnorm(6L, sd = 0.05)),
        data.frame(site = "flat", day = dd(100 * 1:5), leafN = 2.5),
        data.frame(site = "peak", day = dd(peak), leafN = seasonalLeafN(peak, 2.4, 1.6, 0L, 52) + rnorm(8L, sd = 0.4)))
    got <- warnings_of(fitSeasonalLeafN(leafN ~ day | site, tab, lat = 52))
    fit <- got$value
    # What each site's fit alone warns of, by kind.
    alone <- lapply(split(tab, tab$site), function(t) {
        w <- warnings_of(fitSeasonalLeafN(leafN ~ day, t, lat = 52))$warnings
        vapply(w, conditionMessage, "")
    })
    kinds <- c(df = "no residual degrees of freedom", flat = "no seasonal cycle at any candidate anchor",
               season = "the season test", spread = "the sine term")
    expect_length(got$warnings, length(kinds))
    for (i in seq_along(kinds)) {
        w <- got$warnings[[i]]
        expect_s3_class(w, "seasonalLeafN_identifiability")
        expect_identical(conditionCall(w), fit$call)
        named <- names(alone)[vapply(alone, function(m) any(grepl(kinds[[i]], m, fixed = TRUE)), NA)]
        expect_true(startsWith(conditionMessage(w), kinds[[i]]), label = names(kinds)[i])
        expect_match(conditionMessage(w), sprintf("at %d sites?: %s$", length(named), paste(named, collapse = ", ")),
                     label = names(kinds)[i])
    }
    expect_identical(sort(unlist(lapply(alone, length))), c(good = 0L, flat = 1L, peak = 1L, three = 1L, yearly = 2L))
    # No residual degrees of freedom: NA intervals and set, said in the summary's line.
    ci <- confint(fit)
    expect_true(all(is.na(ci[ci$site == "three", c("lower", "upper")])))
    expect_true(all(is.na(attr(ci, "anchor.set")[attr(ci, "anchor.set")$site == "three", c("from", "to")])))
    out <- capture.output(print(expect_silent(summary(fit))))
    expect_match(out[startsWith(out, "three")], "NA +NA +NA$")
    expect_match(out[startsWith(out, "peak")], "whole cycle")
})

test_that("weights over each site's divisor: the sites as fitted alone, the summary and intervals as theirs", {
    tab <- fs_good
    tab$w <- ifelse(tab$site == "north", 3, tab$w * 1000)  # a constant weight; weights far from 1
    fit <- fitSeasonalLeafN(leafN ~ day | site, tab, lat = lat, weights = w)
    st <- summary(fit)$table
    for (s in c("north", "south")) {
        one <- fitSeasonalLeafN(leafN ~ day, tab[tab$site == s, ], lat = lat[1L], weights = w, anchors = window_of(fit))
        expect_identical(fit_core(fit[[s]]), fit_core(one), label = s)
        so <- summary(one, method = "wald")
        row <- st[st$site == s, ]
        expect_equal(c(row$se.maxLN, row$se.minLN, row$sigma, row$F), unname(c(so$coefficients[1:2, 2L], so$sigma,
                     so$fstatistic[["value"]])), tolerance = 1e-12, label = s)
        for (method in c("profile", "wald")) {
            ci <- confint(fit, method = method)
            expect_identical(merged(ci[ci$site == s, ], "upper", "anchor.upper"),
                             unname(confint(one, method = method)[, 2L]), label = s)
            d <- as.data.frame(fit, method = method)
            expect_identical(merged(d[d$site == s, ], "lower", "anchor.lower"),
                             unname(confint(one, method = method)[, 1L]), label = s)
        }
    }
    expect_identical(unname(fit[["north"]]$coefficients), unname(unclass(coef(fitSeasonalLeafN(leafN ~ day, tab[tab$site == "north", ],
                                                                                          lat = 50, anchors = window_of(fit))))))
})

test_that("getCall() and update() of a many-site fit go past its `[[` of sites", {
    fit <- fitSeasonalLeafN(leafN ~ day | site, fs_good, lat = lat)
    expect_identical(getCall(fit), fit$call)
    again <- update(fit, data = fs_good[fs_good$site == "south", ])
    expect_identical(again$sites, "south")
    expect_identical(coef(again[["south"]]), coef(fit[["south"]]))
    expect_error(getCall(fit, y = 1), class = "seasonalLeafN_argument", "unused argument 'y'")
    # formula() is the formula given; update() of it puts the sites in parentheses.
    expect_identical(formula(fit), leafN ~ day | site, ignore_formula_env = TRUE)
    logged <- update(fit, log(.) ~ .)
    expect_identical(coef(logged[["north"]]),
                     coef(fitSeasonalLeafN(log(leafN) ~ day, fs_good[1:30, ], lat = 50)))
})

test_that("AIC() and BIC() of one site's fit beside a many-site fit refuse it by name", {
    fit <- fitSeasonalLeafN(leafN ~ day | site, fs_good, lat = lat)
    one <- fit[["north"]]
    expect_errors(list(list(quote(AIC(one, fit)), "AIC() compares fits of one site"),
                       list(quote(BIC(one, fit)), "BIC() compares fits of one site")))
    two <- fitSeasonalLeafN(fs_good$day[1:30], fs_good$leafN[1:30], 50, anchors = as.Date(coef(one)[["daymaxLN"]], "1970-01-01"))
    expect_identical(AIC(one, two), stats:::AIC.default(one, two))
    expect_identical(AIC(one, k = 3), stats:::AIC.default(one, k = 3))
    expect_identical(BIC(one), stats:::BIC.default(one))
    rob <- fitSeasonalLeafN(fs_good$day[1:30], fs_good$leafN[1:30], 50, robust = TRUE)
    expect_errors(list(list(quote(AIC(rob)), "AIC() is not defined for a robust fit"),
                       list(quote(BIC(one, rob)), "BIC() is not defined for a robust fit")))
})

test_that("sites chosen of which none has a fit: NA tables and panels that say why, no error of R's", {
    fit <- suppressWarnings(fitSeasonalLeafN(leafN ~ day | site, fs_tab, lat = lat, weights = w))
    none <- fit[c("few", "void")]
    tab <- summary(none)$table
    expect_identical(tab$site, c("few", "void"))
    expect_true(all(is.na(tab[-1L])))
    expect_s3_class(tab$daymaxLN, "Date")
    expect_identical(names(tab), names(summary(fit)$table))
    expect_output(print(summary(none)), "2 sites without a fit")
    ci <- confint(none)
    expect_identical(names(ci), c("site", "parameter", "lower", "upper", "anchor.lower", "anchor.upper"))
    expect_true(all(is.na(c(ci$lower, ci$upper, ci$anchor.lower, ci$anchor.upper))))
    expect_s3_class(ci$anchor.lower, "Date")
    expect_identical(nrow(attr(ci, "anchor.set")), 0L)
    expect_identical(as.data.frame(none)$site, rep(c("few", "void"), each = 3L))
    grDevices::pdf(NULL)
    on.exit(grDevices::dev.off())
    expect_identical(plot(none), none)
    expect_identical(plot(fit, sites = "few"), fit)
})

test_that("weights() of a many-site fit: the prior weights as one site's fit gives them, padded for na.exclude", {
    tab <- fs_good
    tab$leafN[c(3L, 40L)] <- NA
    fit <- fitSeasonalLeafN(leafN ~ day | site, tab, lat = lat, weights = w, na.action = na.exclude)
    expect_identical(weights(fit), ifelse(is.na(tab$leafN), NA, tab$w))
    expect_identical(weights(fit["south"]), tab$w[31:60][-10L])
    expect_null(weights(fitSeasonalLeafN(leafN ~ day | site, fs_good, lat = lat)))
    expect_errors(list(list(quote(weights(fit, type = "robustness")), "needs a robust fit"),
                       list(quote(weights(fit, x = 1)), "unused argument 'x'")))
})

test_that("long tables keep the levels' columns numeric and give the anchor its own, as Dates and days of the cycle", {
    set.seed(8)
    day <- as.Date("2025-01-01") + sort(sample(0:729, 24L))
    tab <- data.frame(site = rep(c("n", "s"), each = 24L), lat = rep(c(50, -30), each = 24L), day = rep(day, 2L))
    tab$leafN <- seasonalLeafN(tab$day, 2.4, 1.6, as.Date("2025-02-01"), tab$lat) + rnorm(48L, sd = 0.05)
    in2025 <- seq(as.Date("2025-01-01"), as.Date("2025-12-31"), by = "day")
    cases <- list(dated = fitSeasonalLeafN(leafN ~ day | site, tab, lat = lat, anchors = in2025),
                  numbered = fitSeasonalLeafN(as.integer(tab$day), tab$leafN, tab$lat, site = tab$site))
    for (what in names(cases)) {
        fit <- cases[[what]]
        ci <- confint(fit)
        d <- as.data.frame(fit)
        anchor <- d$parameter == "daymaxLN"
        # The levels' columns hold levels only; the anchor's columns the anchor only.
        for (col in c("estimate", "lower", "upper"))
            expect_true(all(is.na(d[[col]][anchor])) && !anyNA(d[[col]][!anchor]), label = paste(what, col))
        for (col in c("anchor", "anchor.doy", "anchor.lower", "anchor.upper"))
            expect_true(all(is.na(d[[col]][!anchor])) && !anyNA(d[[col]][anchor]), label = paste(what, col))
        expect_identical(inherits(d$anchor, "Date"), what == "dated")
        expect_identical(inherits(ci$anchor.upper, "Date"), what == "dated")
        expect_identical(as.double(d$anchor[anchor]), as.double(coef(fit)$daymaxLN))
        expect_identical(ci$anchor.lower[ci$parameter == "daymaxLN"], d$anchor.lower[anchor])
        # The day of the cycle from the first candidate: 2025's day of the year, or the shared window's.
        first <- if (what == "dated") as.double(in2025[1L]) else min(fit$anchors)
        expect_identical(d$anchor.doy[anchor], as.double(coef(fit)$daymaxLN) - first + 1)
    }
})

test_that("whole-number sites make the factor factor() makes", {
    codes <- list(c(3L, NA, 1L, 3L, -2L), c(5L, 5L, 7L), 10:1, c(1000000000L, 1L, 5L), integer(0), NA_integer_,
                  c(-.Machine$integer.max, 0L, .Machine$integer.max))
    for (x in codes)
        expect_identical(seasonalLeafN:::site_factor(x), factor(x), label = deparse1(x))
})

test_that("sites of one cycle share a window of candidates: anchors on one scale, each site its fit alone in it", {
    set.seed(12)
    k <- 40L
    # True anchors straddle the start of every site's data: a site's own cycle from its first day
    # would put some anchors a cycle later than others of the same phase.
    truth <- 19000L + sample(-6:6, k, replace = TRUE)
    first <- 19000L + sample(-8:8, k, replace = TRUE)
    site <- rep(sprintf("s%02d", seq_len(k)), each = 24L)
    day <- rep(first, each = 24L) + as.vector(replicate(k, c(0L, sort(sample.int(729L, 23L)))))
    lat <- rep(runif(k, 20, 60), each = 24L)
    leafN <- seasonalLeafN(day, 2.4, 1.6, rep(truth, each = 24L), lat) + rnorm(24L * k, sd = 0.03)
    year <- rep(c(365L, 360L), length.out = k)
    cases <- list(shared = list(dayinyear = 365L, window = TRUE),
                  weighted = list(dayinyear = 365L, w = runif(24L * k, 0.5, 2), window = TRUE),
                  dated = list(dayinyear = 365L, dated = TRUE, window = TRUE),
                  two_cycles = list(dayinyear = year, window = FALSE))
    for (what in names(cases)) {
        case <- cases[[what]]
        d <- if (isTRUE(case$dated)) as.Date(day, origin = "1970-01-01") else day
        fit <- fitSeasonalLeafN(d, leafN, lat, dayinyear = case$dayinyear, weights = case[["w"]], site = site)
        cf <- coef(fit)
        a <- as.double(cf$daymaxLN)
        if (case$window) {
            # One cycle of candidates for all, holding every anchor near its true day (no seam).
            expect_length(fit$anchors, 365L)
            expect_true(diff(range(a)) < 30, label = what)
            expect_true(all(a > min(fit$anchors) + 30 & a < max(fit$anchors) - 30), label = what)
        } else {
            expect_null(fit$anchors)
        }
        for (i in c(1L, 2L, 17L, 40L)) {
            rows <- site == fit$sites[i]
            alone <- fitSeasonalLeafN(d[rows], leafN[rows], lat[rows][1L], dayinyear = rep_len(case$dayinyear, k)[i],
                                      weights = case[["w"]][rows], anchors = if (case$window) window_of(fit))
            expect_identical(unname(as.double(unlist(cf[i, 2:4]))), unname(alone$coefficients), label = paste(what, i))
            expect_identical(c(as.double(cf$anchor.lower[i]), as.double(cf$anchor.upper[i])),
                             unname(as.double(confint(alone)["daymaxLN", ])), label = paste(what, i))
        }
    }
})

test_that("coef(), confint() and as.data.frame() of many sites are the per-site fits' values, bit for bit", {
    set.seed(41)
    k <- 36L
    n <- ifelse(seq_len(k) %% 12L == 0L, 3L, 14L)  # some sites without residual degrees of freedom
    site <- rep(sprintf("s%02d", seq_len(k)), n)
    lat <- rep(runif(k, -60, 60), n)
    day <- 19000L + unlist(lapply(n, function(m) sort(sample.int(730L, m))))
    # Noise from a thousandth of the season to all of it: narrow intervals, wide ones, no season.
    leafN <- seasonalLeafN(day, 2.4, 1.6, rep(19000L + sample.int(365L, k, replace = TRUE), n), lat) +
        rnorm(length(day), sd = rep(10^runif(k, -3, 0.3), n))
    w <- runif(length(day), 0.2, 3)
    w[sample.int(length(w), 40L)] <- 0
    few <- site == "s05" & duplicated(site)  # a site left without a fit
    cases <- list(window = list(), weighted = list(w = w), own_windows = list(dayinyear = rep(c(365L, 366L), length.out = k)),
                  given = list(anchors = 19000L + 0:99), one_anchor = list(anchors = 19100L),
                  dated = list(dated = TRUE, level = 0.8))
    parm <- c("maxLN", "minLN", "daymaxLN", "midpoint", "difference")
    for (what in names(cases)) {
        case <- cases[[what]]
        level <- if (is.null(case$level)) 0.95 else case$level
        d <- if (isTRUE(case$dated)) as.Date(day, origin = "1970-01-01") else day
        an <- if (isTRUE(case$dated)) NULL else case$anchors
        fit <- suppressWarnings(fitSeasonalLeafN(d[!few], leafN[!few], lat[!few], weights = case[["w"]][!few],
                                                 dayinyear = if (is.null(case$dayinyear)) 365L else case$dayinyear,
                                                 anchors = an, site = site[!few]))
        cf <- coef(fit, level = level)
        for (method in c("profile", "wald")) {
            ci <- confint(fit, parm = parm, level = level, method = method)
            tab <- as.data.frame(fit, level = level, method = method)
            sets <- attr(ci, "anchor.set")
            for (i in seq_len(k)) {
                s <- fit$sites[i]
                label <- paste(what, method, s)
                if (is.na(fit$nobs[i])) {
                    expect_true(all(is.na(ci[ci$site == s, c("lower", "upper")])), label = label)
                    next
                }
                one <- fit[[s]]
                alone <- confint(one, parm = parm, level = level, method = method)
                row <- ci[ci$site == s, ]
                expect_identical(merged(row, "lower", "anchor.lower"), unname(alone[, 1L]), label = label)
                expect_identical(merged(row, "upper", "anchor.upper"), unname(alone[, 2L]), label = label)
                runs <- sets[sets$site == s, c("from", "to")]
                expect_identical(lapply(runs, as.double), lapply(attr(alone, "anchor.set")[c("from", "to")], as.double),
                                 label = label)
                rd <- tab[tab$site == s, ]
                expect_identical(merged(rd, "lower", "anchor.lower"), unname(alone[1:3, 1L]), label = label)
                expect_identical(rd$anchor.doy[3L], (as.double(coef(one)[["daymaxLN"]]) - min(one$anchors)) %% one$dayinyear + 1,
                                 label = label)
                if (method == "profile") {
                    expect_identical(unname(unlist(cf[i, c("maxLN", "minLN")])), unname(coef(one)[1:2]), label = label)
                    expect_identical(c(as.double(cf$anchor.lower[i]), as.double(cf$anchor.upper[i])),
                                     unname(as.double(alone[3L, ])), label = label)
                }
            }
        }
    }
})

test_that("the tables of 10^5 sites take a small multiple of the fit's memory, and are each site's fit", {
    tier("large")
    skip_if(identical(Sys.getenv("R_COVR"), "true"), "the line counters of a coverage run take memory of their own")
    # Three observations a site leave no residual degrees of freedom (the fits warn of that); four
    # leave one, so that most candidates lie within each site's anchor set, and gathering them for
    # all sites at once would take many times the fit's size, as a fit object per site would.
    cases <- list(list(per = 3L, seed = 5L, methods = c("coef", "confint", "as.data.frame")),
                  list(per = 4L, seed = 6L, methods = c("coef", "summary", "sigma", "logLik", "AIC")))
    k <- 100000L
    for (case in cases) {
        set.seed(case$seed)
        per <- case$per
        site <- rep(seq_len(k), each = per)
        lat <- rep(runif(k, -60, 60), each = per)
        day <- 19000L + as.vector(replicate(k, sort(sample.int(730L, per))))
        leafN <- seasonalLeafN(day, 2.4, 1.6, rep(19000L + sample.int(365L, k, replace = TRUE), each = per), lat) +
            rnorm(per * k, sd = 0.1)
        fit <- suppressWarnings(fitSeasonalLeafN(day, leafN, lat, site = site))
        size <- as.numeric(object.size(fit)) / 2^20
        for (f in case$methods) {
            invisible(gc(reset = TRUE))
            base <- sum(gc()[, 2L])
            out <- match.fun(f)(fit)
            # The R heap's peak in MB.
            expect_lt(sum(gc()[, 6L]) - base, 6 * size, label = paste(per, f))
            rm(out)
        }
        cf <- coef(fit)
        ci <- confint(fit)
        for (s in c(1L, 777L, k)) {
            one <- fit[[s]]
            label <- paste(per, s)
            expect_identical(unname(unlist(cf[s, c("maxLN", "minLN", "daymaxLN")])), unname(coef(one)), label = label)
            expect_identical(unname(unlist(cf[s, c("anchor.lower", "anchor.upper")])),
                             unname(confint(one)["daymaxLN", ]), label = label)
            row <- ci[ci$site == fit$sites[s], ]
            expect_identical(merged(row, "lower", "anchor.lower"), unname(confint(one)[, 1L]), label = label)
            expect_identical(c(sigma(fit)[[s]], AIC(fit)[[s]]), c(sigma(one), AIC(one)), label = label)
        }
    }
})
