# Messages that point at the mistake a user made, not at where the code noticed it: each case is
# a call as a user types it, the fragment its message must hold, and (by expect_errors()) the class
# seasonalLeafN_argument and the user's call.

obs <- data.frame(day = 1:30 * 12L, leafN = 2 + sin(1:30), lat = 45, site = rep(c("a", "b", "c"), each = 10L))
wobbly <- obs
wobbly$lat[c(15L, 25L)] <- c(46, 44)
int64 <- function(x) structure(x, class = "integer64")  # as bit64 stores them; 3 is 1.5e-323
three <- int64(1.5e-323)
dated <- data.frame(day = as.Date("2025-01-01") + 0:3)

test_that("each mistake gets a message that names it", {
    expect_errors(list(
        list(quote(fitSeasonalLeafN(leafN ~ day, obs)), "'lat' is missing"),
        list(quote(fitSeasonalLeafN(obs$day, obs$leafN)), "'lat' is missing"),
        list(quote(fitSeasonalLeafN(leafN ~ day, obs, lat = "lat")), "a column of 'data' given unquoted"),
        list(quote(fitSeasonalLeafN(leafN ~ day, obs, lat = 45, weights = "w")),
             "'weights' must be numbers, or a column of 'data' given unquoted"),
        list(quote(fitSeasonalLeafN(leafN ~ day, wobbly, lat = lat)),
             "'lat' must be the same in every row for one site (a latitude per row needs 'site')"),
        list(quote(fitSeasonalLeafN(obs, leafN ~ day)), "the formula comes first, then the data"),
        list(quote(fitSeasonalLeafN(obs, leafN ~ day, lat = 45)), "the formula comes first, then the data"),
        list(quote(fitSeasonalLeafN(leafN ~ 1, obs, lat = 45)), "must be of the form leafN ~ day"),
        list(quote(fitSeasonalLeafN(leafN ~ day, data = "obs", lat = 45)), "'data' must be a data frame or list"),
        list(quote(fitSeasonalLeafN(obs$day, obs$leafN, 45, dayinyear = rep(365L, 30L))),
             "'dayinyear' must have length 1 for one site, not 30"),
        list(quote(fitSeasonalLeafN(leafN ~ day, obs, lat = 45, dayinyear = rep(365L, 30L))),
             "'dayinyear' must have length 1 for one site, not 30"),
        list(quote(fitSeasonalLeafN(format(as.Date("2020-01-01") + obs$day), obs$leafN, 45)),
             "convert text dates with as.Date()"),
        list(quote(seasonalLeafN(c("2020-01-01", "2020-02-01"), 3, 1, 20L, 45)), "convert text dates with as.Date()"),
        list(quote(fitSeasonalLeafN(leafN ~ day | site, wobbly, lat = lat)),
             "'lat' must be constant within each site: it varies in sites 'b', 'c'"),
        list(quote(seasonalLeafN(1:5, 2.4, 1.6, 20L, 52, dayinyear = 3e9)), "'dayinyear' must be at most 2147483647 days"),
        list(quote(seasonalLeafN(dated["day"], 2.4, 1.6, as.Date("2025-01-20"), 52)),
             "'day' must be a vector, not a data frame: give its column, as in df$day"),
        list(quote(seasonalLeafN(dated$day, 2.4, 1.6, dated["day"], 52)),
             "'daymaxLN' must be a vector, not a data frame: give its column, as in df$daymaxLN"),
        list(quote(fitSeasonalLeafN(obs["day"], obs$leafN, 45)), "'day' must be a vector, not a data frame"),
        list(quote(seasonalLeafNMatrix(dated$day, 2.4, 1.6, cbind(dated$day, dated$day + 10), c(52, -30))),
             "'daymaxLN' must be Dates, like 'day' (matrix() and cbind() drop the class: set class(m) <- \"Date\")"),
        list(quote(seasonalLeafN(three, 3, 1, 20L, 45)), "'day' must not be integer64"),
        list(quote(seasonalLeafN(1:3, three, 1, 20L, 45)), "'maxLN' must not be integer64"),
        list(quote(seasonalLeafN(1:3, 3, three, 20L, 45)), "'minLN' must not be integer64"),
        list(quote(seasonalLeafN(1:3, 3, 1, three, 45)), "'daymaxLN' must not be integer64"),
        list(quote(seasonalLeafN(1:3, 3, 1, 20L, three)), "'lat' must not be integer64"),
        list(quote(seasonalLeafN(1:3, 3, 1, 20L, 45, int64(rep(1.5e-323, 3L)))), "'dayinyear' must not be integer64"),
        list(quote(fitSeasonalLeafN(obs$day, int64(obs$leafN), 45)), "'leafN' must not be integer64"),
        list(quote(fitSeasonalLeafN(obs$day, obs$leafN, 45, weights = int64(obs$leafN))),
             "'weights' must not be integer64")))
})

test_that("one site's latitude may be a column of 'data' that holds it in every row", {
    expect_identical(coef(suppressWarnings(fitSeasonalLeafN(leafN ~ day, obs, lat = lat))),
                     coef(suppressWarnings(fitSeasonalLeafN(leafN ~ day, obs, lat = 45))))
})

test_that("one site's latitude per row with an NA row: the row is incomplete, as the NA action has it", {
    gap <- obs
    gap$lat[4L] <- NA
    without <- coef(suppressWarnings(fitSeasonalLeafN(obs$day[-4L], obs$leafN[-4L], 45)))
    for (fit in list(fitSeasonalLeafN(gap$day, gap$leafN, gap$lat), fitSeasonalLeafN(leafN ~ day, gap, lat = lat)))
        expect_identical(coef(suppressWarnings(fit)), without)
    ex <- suppressWarnings(fitSeasonalLeafN(gap$day, gap$leafN, gap$lat, na.action = na.exclude))
    expect_identical(which(is.na(residuals(ex))), 4L)
    expect_errors(list(list(quote(fitSeasonalLeafN(gap$day, gap$leafN, gap$lat, na.action = na.pass)),
                            "'lat' must hold no NA after 'na.action'", "data"),
                       list(quote(fitSeasonalLeafN(leafN ~ day, gap, lat = lat, na.action = na.pass)),
                            "'lat' must hold no NA after 'na.action'", "data")))
})

test_that("more than three sites whose latitude varies are counted, not all named", {
    many <- data.frame(day = rep(1:10 * 30L, 5L), leafN = 2 + sin(1:50), site = rep(1:5, each = 10L),
                       lat = rep(c(45, 46), 25L))
    expect_errors(list(list(quote(fitSeasonalLeafN(leafN ~ day | site, many, lat = lat)),
                            "it varies in sites '1', '2', '3' and 2 more")))
})

test_that("an unused argument given unnamed is shown as typed, not as its value", {
    one <- suppressWarnings(fitSeasonalLeafN(obs$day, obs$leafN, 45))
    many <- suppressWarnings(fitSeasonalLeafN(leafN ~ day | site, obs, lat = 45))
    expect_errors(list(list(quote(sigma(many, one)), "unused argument (one)"),
                       list(quote(sigma(one, obs$day + 1)), "unused argument (obs$day + 1)")))
    e <- tryCatch(do.call(sigma, list(many, one)), error = identity)
    expect_s3_class(e, "seasonalLeafN_argument")
    expect_lt(nchar(conditionMessage(e)), 100)
})

test_that("comparisons that take a many-site fit say to take its sites' fits, in either order", {
    one <- suppressWarnings(fitSeasonalLeafN(obs$day, obs$leafN, 45))
    many <- suppressWarnings(fitSeasonalLeafN(leafN ~ day | site, obs, lat = 45))
    take <- "compares fits of one site: take a site's fit with fits[[\"site\"]]"
    expect_errors(list(list(quote(AIC(one, many)), paste("AIC()", take)),
                       list(quote(AIC(many, one)), paste("AIC()", take)),
                       list(quote(BIC(many, one)), paste("BIC()", take)),
                       list(quote(anova(one, many)), paste("anova()", take)),
                       list(quote(anova(many)), paste("anova()", take))))
})

test_that("a choice none of an argument's choices names the argument and its choices", {
    one <- suppressWarnings(fitSeasonalLeafN(obs$day, obs$leafN, 45))
    many <- suppressWarnings(fitSeasonalLeafN(leafN ~ day | site, obs, lat = 45))
    pool <- suppressWarnings(fitSeasonalLeafN(leafN ~ day | site, obs, lat = 45, pool = "anchor"))
    new <- data.frame(day = 1:3, site = "a")
    type <- "'type' must be one of \"working\", \"response\", \"deviance\", \"pearson\""
    method <- "'method' must be one of \"profile\", \"wald\""
    interval <- "'interval' must be one of \"none\", \"confidence\", \"prediction\""
    cases <- list(list(quote(residuals(one, type = "partial")), type),
                  list(quote(residuals(many, type = "partial")), type),
                  list(quote(residuals(pool, type = "partial")), type),
                  list(quote(weights(one, type = "robust weights")), "'type' must be one of \"prior\", \"robustness\""),
                  list(quote(weights(many, type = NA)), "'type' must be one of \"prior\", \"robustness\""),
                  list(quote(confint(one, method = "boot")), method),
                  list(quote(confint(many, method = "boot")), method),
                  list(quote(confint(pool, method = "boot")), method),
                  list(quote(summary(one, method = c("wald", "profile"))), method),
                  list(quote(as.data.frame(many, method = "")), method),
                  list(quote(predict(one, 1:3, interval = "tolerance")), interval),
                  list(quote(predict(many, new, interval = "tolerance")), interval),
                  list(quote(predict(pool, new, interval = "tolerance")), interval),
                  list(quote(fitSeasonalLeafN(leafN ~ day | site, obs, lat = 45, pool = "some")),
                       "'pool' must be one of \"none\", \"anchor\", \"all\", \"partial\""))
    expect_errors(cases)
    # As match.arg() takes them: the default its first choice, a unique prefix its choice.
    expect_identical(residuals(one, type = "pear"), residuals(one, type = "pearson"))
    expect_identical(confint(many, method = "w"), confint(many, method = "wald"))
    expect_identical(predict(one, 1:3, interval = "conf"), predict(one, 1:3, interval = "confidence"))
})
