# The plots of fits: what each draws (its limits, legend, titles, anchor line and date axis), read
# back from the device and from the recorded plot, and the arguments a plot refuses.

set.seed(11)
pl_day <- sort(sample(0:729, 30L))
pl_w <- c(0, runif(29L, 0.3, 3))
pl_y <- seasonalLeafN(pl_day, 2.4, 1.6, 130L, 52) + rnorm(30L, sd = 0.08)

# The calls a recorded plot made to the graphics routine 'routine' (such as "C_text"), each as the
# list of its arguments.
drawn <- function(rec, routine) {
    ops <- Filter(function(op) identical(op[[2L]][[1L]]$name, routine), rec[[1L]])
    lapply(ops, function(op) as.list(op[[2L]])[-1L])
}

# The strings a recorded plot drew with text(), which legend() uses, in order.
drawn_text <- function(rec) unlist(lapply(drawn(rec, "C_text"), `[[`, 2L))

# The labels of each x axis a recorded plot drew (an axis suppressed by xaxt = "n" is left out).
x_axis_labels <- function(rec) {
    axes <- Filter(function(args) args[[1L]] == 1 && !identical(args$xaxt, "n"), drawn(rec, "C_axis"))
    lapply(axes, `[[`, 3L)
}

# 'plot' evaluated into a null device with the display list on: the value, the recorded plot and
# par("usr") of the last panel.
on_device <- function(plot) {
    grDevices::pdf(NULL)
    on.exit(grDevices::dev.off())
    grDevices::dev.control("enable")
    value <- plot
    list(value = value, rec = grDevices::recordPlot(), usr = graphics::par("usr"))
}

test_that("the fit panel covers the days and the anchor, with its legend, anchor line and date axis", {
    fit <- fitSeasonalLeafN(pl_day, pl_y, 52)
    got <- on_device(plot(fit, which = 1))
    expect_identical(got$value, fit)
    a <- coef(fit)[["daymaxLN"]]
    expect_true(got$usr[1L] <= min(pl_day, a) && got$usr[2L] >= max(pl_day, a))
    expect_true(got$usr[3L] <= min(pl_y) && got$usr[4L] >= max(pl_y))
    expect_identical(drawn_text(got$rec),
                     c("observed", "fitted", "95% confidence", "fitted anchor (the curve's low)"))
    # The anchor's line rises from the panel's foot to the data's top, below the legend.
    line <- Filter(function(args) identical(args[[1L]], a) && identical(args[[3L]], a), drawn(got$rec, "C_segments"))
    expect_length(line, 1L)
    expect_identical(line[[1L]][[2L]], got$usr[3L])
    expect_true(line[[1L]][[4L]] >= max(pl_y) && line[[1L]][[4L]] < got$usr[4L] - 0.1 * diff(got$usr[3:4]))
    # The level, a given anchor and the southern hemisphere change the legend's words.
    south <- fitSeasonalLeafN(pl_day, rev(pl_y), -34, anchors = 40L)
    expect_identical(drawn_text(on_device(plot(south, which = 1, level = 0.9))$rec),
                     c("observed", "fitted", "90% confidence", "given anchor (the curve's high)"))
    # Dates get month-and-year ticks over the panel.
    dated <- fitSeasonalLeafN(as.Date("2020-01-01") + pl_day, pl_y, 52)
    got <- on_device(plot(dated, which = 1))
    labels <- x_axis_labels(got$rec)
    expect_length(labels, 1L)
    expect_true(length(labels[[1L]]) >= 4L && all(grepl("^[A-Z][a-z]{2} 20(19|20|21|22)$", labels[[1L]])))
    expect_true(got$usr[1L] <= as.double(as.Date("2020-01-01") + min(pl_day)))
})

test_that("the residual panel shows every residual against the day", {
    fit <- fitSeasonalLeafN(pl_day, pl_y, 52, weights = pl_w)
    got <- on_device(plot(fit, which = 2))
    expect_identical(got$value, fit)
    expect_true(got$usr[1L] <= min(pl_day) && got$usr[2L] >= max(pl_day))
    r <- residuals(fit)
    expect_true(got$usr[3L] <= min(r) && got$usr[4L] >= max(r))
    expect_length(drawn_text(got$rec), 0L)  # no legend there
})

test_that("many sites: a panel per site titled by it, one legend for all", {
    site <- rep(c("north", "south"), each = 30L)
    y <- c(pl_y, seasonalLeafN(pl_day, 2.4, 1.6, 130L, -34) + rnorm(30L, sd = 0.08))
    fit <- fitSeasonalLeafN(rep(pl_day, 2L), y, ifelse(site == "north", 52, -34), site = site)
    got <- on_device(plot(fit))
    expect_identical(got$value, fit)
    titles <- unlist(lapply(drawn(got$rec, "C_title"), function(args) Filter(is.character, args)))
    expect_true(all(c("north", "south") %in% titles))
    expect_identical(drawn_text(got$rec),
                     c("observed", "fitted", "95% confidence", "fitted anchor (north: the low, south: the high)"))
    expect_identical(drawn_text(on_device(plot(fit, sites = "south"))$rec)[4L], "fitted anchor (the curve's high)")
    # Dates: every panel gets its month-and-year axis.
    dated <- fitSeasonalLeafN(as.Date("2020-01-01") + rep(pl_day, 2L), y, ifelse(site == "north", 52, -34),
                              site = site)
    got <- on_device(plot(dated))
    expect_identical(got$value, dated)
    labels <- x_axis_labels(got$rec)
    expect_length(labels, 2L)
    expect_true(all(grepl("^([A-Z][a-z]{2} )?20(19|20|21|22)$", unlist(labels))))
})

# The ticks and labels of each x axis a recorded plot drew: list(at, labels).
x_axes <- function(rec)
    lapply(Filter(function(args) args[[1L]] == 1 && !identical(args$xaxt, "n"), drawn(rec, "C_axis")),
           function(args) list(at = args[[2L]], labels = args[[3L]]))

test_that("date axes have regular ticks, each labelled, the labels apart at any width", {
    cases <- expand.grid(width = c(3.5, 7, 14), years = c(0.5, 2, 9), stringsAsFactors = FALSE)
    for (i in seq_len(nrow(cases))) {
        day <- as.Date("2020-01-01") + round(seq(0, 365 * cases$years[i], length.out = 30L))
        fit <- fitSeasonalLeafN(day, pl_y, 52)
        grDevices::pdf(NULL, width = cases$width[i], height = 5)
        grDevices::dev.control("enable")
        plot(fit, which = 1)
        rec <- grDevices::recordPlot()
        axis <- x_axes(rec)[[1L]]
        inches <- graphics::par("pin")[1L] / diff(graphics::par("usr")[1:2])
        room <- min(diff(axis$at)) * inches
        width <- max(graphics::strwidth(axis$labels, "inches"))
        grDevices::dev.off()
        label <- sprintf("%g in, %g years", cases$width[i], cases$years[i])
        expect_identical(length(axis$labels), length(axis$at), label = label)
        months <- diff(as.POSIXlt(structure(axis$at, class = "Date"))$mon +
                       12 * as.POSIXlt(structure(axis$at, class = "Date"))$year)
        expect_length(unique(months), 1L)  # every step the same number of months
        expect_gt(room, width)              # no label overlaps the next: axis() drops none
    }
})

test_that("a plot of many sites says how many it leaves out; units label the y axes", {
    site <- rep(sprintf("s%02d", 1:14), each = 30L)
    fits <- fitSeasonalLeafN(rep(pl_day, 14L), rep(pl_y, 14L), 52, site = site)
    grDevices::pdf(NULL)
    on.exit(grDevices::dev.off())
    expect_message(plot(fits), "drawing 12 of 14 sites, 2 left out: choose them with 'sites'", fixed = TRUE)
    expect_message(plot(fits, sites = c("s13", "s14")), NA)
    expect_message(plot(fits[c("s01", "s02")]), NA)
    labels <- function(plot) {
        grDevices::dev.control("enable")
        plot
        unlist(lapply(drawn(grDevices::recordPlot(), "C_title"), function(args) Filter(is.character, args)))
    }
    expect_true("leaf nitrogen (g m-2)" %in% labels(plot(fits, sites = "s01", units = "g m-2")))
    expect_true(all(c("leaf nitrogen (%)", "residual") %in% labels(plot(fits[["s01"]], units = "%"))))
    expect_true("residual (%)" %in% labels(plot(fits[["s01"]], which = 2, units = "%")))
    # The residuals drawn alone take a 'ylab' given, as the fit panel does.
    expect_true("my residuals" %in% labels(plot(fits[["s01"]], which = 2, ylab = "my residuals")))
    expect_true("leaf N" %in% labels(plot(fits[["s01"]], ylab = "leaf N")))
    expect_errors(list(list(quote(plot(fits[["s01"]], units = 2)), "'units' must be one string")))
})

test_that("the profile shows every candidate's root F under its threshold and legend", {
    fit <- fitSeasonalLeafN(pl_day, pl_y, 52)
    prof <- profile(fit)
    got <- on_device(plot(prof, level = 0.9))
    expect_identical(got$value, prof)
    expect_true(got$usr[1L] <= min(prof$anchor) && got$usr[2L] >= max(prof$anchor))
    threshold <- sqrt(stats::qf(0.9, 1, df.residual(fit)))
    expect_true(got$usr[4L] >= 2 * threshold)
    expect_true(any(vapply(drawn(got$rec, "C_abline"), function(args) identical(args[[3L]], threshold), NA)))
    expect_identical(drawn_text(got$rec), c("sqrt(F) of the candidate",
                                            sprintf("90%% threshold, F(1, %d)", df.residual(fit)),
                                            "confidence set"))
})

test_that("the fit panel draws its curve over the observations, so that many do not hide it", {
    fit <- fitSeasonalLeafN(pl_day, pl_y, 52, robust = TRUE)
    sites <- fitSeasonalLeafN(rep(pl_day, 2L), c(pl_y, rev(pl_y)), 52, site = rep(1:2, each = 30L))
    for (cl in list(quote(plot(fit, which = 1)), quote(plot(fit)), quote(plot(sites)))) {
        rec <- on_device(eval(cl))$rec
        # The observations (30 points) and the curves (lines over more days) in the order drawn:
        # each curve after its panel's observations, a curve last.
        xy <- drawn(rec, "C_plotXY")
        kind <- vapply(xy, function(args) if (args[[2L]] == "l" && length(args[[1L]]$x) > 30L) "curve"
                                          else if (args[[2L]] == "p" && length(args[[1L]]$x) == 30L) "observed"
                                          else "", "")
        kind <- kind[nzchar(kind)]
        curves <- which(kind == "curve")
        expect_true(length(curves) && kind[length(kind)] == "curve" && all(kind[curves - 1L] == "observed"),
                    label = deparse1(cl))
    }
})

test_that("the profile's legend lies above the curve, on small devices as on large", {
    prof <- profile(fitSeasonalLeafN(pl_day, pl_y, 52))
    for (size in list(c(7, 7), c(4.5, 3.2), c(8.2, 4.4))) {
        grDevices::pdf(NULL, size[1L], size[2L])
        grDevices::dev.control("enable")
        plot(prof)
        rec <- grDevices::recordPlot()
        half <- graphics::strheight("M", cex = 0.8) / 2
        grDevices::dev.off()
        text <- drawn(rec, "C_text")
        legend <- text[[length(text)]][[1L]]
        expect_lt(max(sqrt(prof$F)), min(legend$y) - half, label = sprintf("%g x %g inches", size[1L], size[2L]))
    }
})

test_that("the profile marks the set confint() gives, every candidate where no season is shown", {
    # A weak season: the season test does not reject at 5%, though some candidates' F does.
    set.seed(8)
    d <- sort(sample(1:365, 15))
    fit <- suppressWarnings(fitSeasonalLeafN(d, seasonalLeafN(d, 2.05, 1.95, 100L, 50) + rnorm(15, sd = 0.1), 50))
    prof <- profile(fit)
    expect_gt(summary(fit)$season$p.value, 0.05)
    expect_true(any(prof$F > stats::qf(0.95, 1, df.residual(fit))))
    for (level in c(0.95, 0.5)) {
        got <- on_device(plot(prof, level = level))
        set <- drawn(got$rec, "C_plotXY")
        set <- set[[length(set)]][[1L]]  # the thick line over the set, drawn last
        marked <- sort(set$x[!is.na(set$y)])
        # The candidates in a run of confint()'s set (a run joined across the window's end is
        # written a cycle off).
        runs <- attr(confint(fit, "daymaxLN", level = level), "anchor.set")
        within <- function(a) any(outer(a + c(-365, 0, 365), runs$from, ">=") & outer(a + c(-365, 0, 365), runs$to, "<="))
        expect_equal(marked, sort(as.double(prof$anchor[vapply(prof$anchor, within, NA)])))
    }
})

test_that("the plots take the caller's limits and styles, and refuse what a panel sets", {
    fit <- fitSeasonalLeafN(as.Date("2020-01-01") + pl_day, pl_y, 52, weights = pl_w)
    grDevices::pdf(NULL)
    on.exit(grDevices::dev.off())
    for (which in list(1:2, 1, 2))
        expect_identical(plot(fit, which = which, pch = 1, col = "red", xlab = "", las = 1), fit)
    expect_s3_class(plot(profile(fit)), "seasonalLeafNprofile")
    lim <- as.Date(c("2019-06-01", "2022-01-01"))
    plot(fit, which = 1, xlim = lim, ylim = c(0, 5))
    expect_equal(graphics::par("usr")[3:4], c(0, 5) + c(-0.2, 0.2))
    plot(fit, xlim = lim)
    expect_equal(graphics::par("usr")[1:2], as.double(lim) + c(-1, 1) * 0.04 * diff(as.double(lim)))
    plot(profile(fit), ylim = c(0, 9))
    expect_equal(graphics::par("usr")[4], 9.36)
    expect_errors(list(list(quote(plot(fit, type = "p")), "'type' cannot be given: the plot sets it"),
                       list(quote(plot(profile(fit), type = "p")), "'type' cannot be given: the plot sets it")))
})

test_that("after both panels, additions go to the fit panel and the caller's par() returns", {
    grDevices::pdf(NULL)
    on.exit(grDevices::dev.off())
    fit <- fitSeasonalLeafN(pl_day, pl_y, 52)
    graphics::par(mfrow = c(1L, 2L), mar = c(5, 5, 1, 1))
    plot(fit)
    # The fit panel's coordinates are current: they cover the days and leaf N, and a line at a
    # leaf N value lands in the upper two thirds of the page, where that panel is.
    usr <- graphics::par("usr")
    expect_true(usr[1L] <= min(pl_day) && usr[2L] >= max(pl_day))
    expect_true(usr[3L] <= min(pl_y) && usr[4L] >= max(pl_y))
    region <- graphics::grconvertY(c(0, 1), "npc", "ndc")
    expect_gt(region[1L], 1 / 3)
    graphics::abline(h = 2)
    at <- graphics::grconvertY(2, "user", "ndc")
    expect_true(at > region[1L] && at < region[2L])
    # A second fit plot, then a plot of the caller's own: its layout and margins are back.
    plot(fit)
    plot(1:3)
    expect_identical(graphics::par("mfrow"), c(1L, 2L))
    expect_identical(graphics::par("mar"), c(5, 5, 1, 1))
    expect_identical(graphics::par("fig"), c(0, 0.5, 0, 1))
})
