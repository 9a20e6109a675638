# The plots of the fits: one site's curve and residuals, many sites' small multiples and the
# profile of the anchor. One palette, one legend of the fit panel and one date axis serve them all.

# The colours: the fitted curve, its confidence band, the anchor's line, the profile's threshold
# and the rings round the observations a robust fit weighs below 0.5.
plot_colours <- c(curve = "#1b6ca8", band = "#1b6ca833", anchor = "grey40", threshold = "#b2182b",
                  robust = "#b2182b")

# What the anchor marks on the curve, for the latitudes of the fits shown.
anchor_marks <- function(lat) {
    if (is.null(lat) || (any(lat_north(lat)) && !all(lat_north(lat)))) "north: the low, south: the high"
    else if (lat_north(lat[1L])) "the curve's low" else "the curve's high"
}

# A date axis with month-and-year ticks over the range 'at' of Dates: every 1, 2, 3, 4, 6 or 12
# months (or whole numbers of years), the shortest step whose labels do not overlap at the
# plot's width, so that every tick is labelled and the ticks are regular (axis() would leave out
# labels that overlap, at irregular intervals).
date_axis <- function(side, at, ...) {
    span <- range(as.double(at), na.rm = TRUE)
    n_months <- diff(span) / 30.4
    steps <- c(1, 2, 3, 4, 6, 12 * seq_len(max(1, ceiling(n_months / 12))))
    usr <- graphics::par("usr")[1:2]
    cex <- list(...)$cex.axis
    if (is.null(cex)) cex <- graphics::par("cex.axis")
    for (step in steps[steps >= n_months / 12 | steps == max(steps)]) {
        ticks <- month_ticks(span, step)
        labels <- format(ticks, if (step >= 12) "%Y" else "%b %Y")
        room <- step * 30.4 / diff(usr) * graphics::par("pin")[1L]  # inches between ticks
        width <- max(graphics::strwidth(labels, "inches", cex = cex))
        if (room >= 1.25 * width)
            break
    }
    graphics::axis.Date(side, at = ticks, labels = labels, ...)
}

# Ticks on the first of every 'step' months (of January every 'step' / 12 years) over 'span'.
month_ticks <- function(span, step) {
    first <- as.POSIXlt(structure(span[1L], class = "Date"))
    first$mday <- 1L
    if (step >= 12) {
        first$mon <- 0L
        first$year <- first$year - (first$year + 1900L) %% (step / 12)
    } else {
        first$mon <- first$mon - first$mon %% step
    }
    seq(as.Date(first), structure(span[2L] + 31 * step, class = "Date"), by = paste(step, "months"))
}

# An axis label with its units, when given: "leaf nitrogen (g m-2)".
with_units <- function(label, units) if (is.null(units)) label else sprintf("%s (%s)", label, units)

# Fails unless 'units' is NULL or one string.
check_units <- function(units, call) {
    if (!is.null(units) && (!is.character(units) || length(units) != 1L || is.na(units)))
        signal_error("'units' must be one string, such as \"g m-2\", or NULL", call)
}

# plot() of x against y with the arguments 'plot_args'; for Dates (unless they hold xaxt = "n") the x
# axis is date_axis() over 'span'.
plot_days <- function(x, y, plot_args, dated, span) {
    dates <- dated && !identical(plot_args$xaxt, "n")
    if (dates)
        plot_args$xaxt <- "n"
    do.call(graphics::plot, c(list(x, y), plot_args))
    if (dates)
        date_axis(1L, span)
}

# Fails on a '...' argument that neither plot.default() nor par() takes, or that the plot sets.
check_graphics <- function(..., set = "type", call) {
    nms <- names(list(...))
    if (...length() && (is.null(nms) || !all(nzchar(nms))))
        signal_error("unused argument: every further argument must be named", call)
    known <- c(names(graphics::par(no.readonly = FALSE)), names(formals(graphics::plot.default)),
               "cex.main", "cex.lab", "cex.axis", "col.main", "font.main")
    bad <- setdiff(nms, known)
    if (length(bad))
        signal_error(sprintf("unused argument '%s'", bad[1L]), call)
    # What the panels draw themselves.
    bad <- intersect(nms, set)
    if (length(bad))
        signal_error(sprintf("'%s' cannot be given: the plot sets it", bad[1L]), call)
}

# The style of the observation points: pch, col and cex from '...' (the caller's graphical
# parameters), the rest of '...' apart.
point_style <- function(...) {
    dots <- list(...)
    given_or <- function(what, default) if (is.null(dots[[what]])) default else dots[[what]]
    list(pch = given_or("pch", 19), col = given_or("col", "black"), cex = given_or("cex", 0.7),
         rest = dots[setdiff(names(dots), c("pch", "col", "cex"))])
}

# The legend of the fit panel at 'where': the observations in their 'style', the curve, its band
# and the anchor, for fits at latitudes 'lat' whose anchors were all 'given' or not; with
# 'robust', the ring of the down-weighted observations.
fit_legend <- function(where, lat, level, given, style, cex, robust = FALSE) {
    r <- if (robust) 1L else integer(0)
    graphics::legend(where, ncol = 2L, bty = "n", cex = cex,
                     legend = c("observed", "fitted", sprintf("%g%% confidence", 100 * level),
                                sprintf("%s anchor (%s)", if (given) "given" else "fitted",
                                        anchor_marks(lat)), rep("robustness weight < 0.5", length(r))),
                     pch = c(style$pch[1L], NA, 15, NA, rep(1, length(r))), lty = c(NA, 1, NA, 2, rep(NA, length(r))),
                     lwd = c(NA, 2, NA, 1, rep(1.5, length(r))),
                     col = c(style$col[1L], plot_colours[["curve"]], plot_colours[["band"]],
                             plot_colours[["anchor"]], rep(plot_colours[["robust"]], length(r))),
                     pt.cex = c(style$cex[1L], 1, 2, 1, rep(1.6, length(r))))
}

# Rings round the observations (at x, y) a robust fit weighs below 0.5.
robust_rings <- function(fit, x, y, style) {
    low <- robust_low(fit)
    if (any(low))
        graphics::points(x[low], y[low], pch = 1, col = plot_colours[["robust"]], cex = 2.2 * style$cex[1L],
                         lwd = 1.5)
}

# The fit panel: observations, fitted curve with its confidence band, the anchor, a legend. The
# curve comes last, so that many observations do not hide it.
fit_panel <- function(x, level, xlab, ylab, main, legend = TRUE, axis = TRUE, ...) {
    style <- point_style(...)
    span <- range(as.double(x$day))
    curve <- unique(round(seq(span[1L], span[2L], length.out = min(diff(span) + 1, 2000))))
    days <- as_fit_days(x, as.integer(curve))
    band <- predict(x, days, interval = "confidence", level = level)
    anchor <- fit_anchor(x)
    rest <- style$rest
    ylim <- rest$ylim
    top <- NA  # the top of the data, below the legend's headroom (NA: the panel's top)
    if (is.null(ylim)) {
        ylim <- range(x$leafN, band, na.rm = TRUE)
        if (legend) {
            top <- ylim[2L]
            ylim[2L] <- ylim[2L] + 0.25 * diff(ylim)
        }
    }
    xlim <- if (is.null(rest$xlim)) range(as_fit_days(x, span), anchor, na.rm = TRUE) else rest$xlim  # NA: flat
    rest$xlim <- rest$ylim <- NULL
    if (!axis)
        rest$xaxt <- "n"
    plot_days(as_fit_days(x, x$day), x$leafN,
              c(list(type = "n", xlim = xlim, ylim = ylim, xlab = xlab, ylab = ylab, main = main), rest),
              x$dated, xlim)
    ok <- is.finite(band[, "lwr"])
    if (any(ok))
        graphics::polygon(c(days[ok], rev(days[ok])), c(band[ok, "lwr"], rev(band[ok, "upr"])),
                          col = plot_colours[["band"]], border = NA)
    graphics::points(as_fit_days(x, x$day), x$leafN, pch = style$pch, col = style$col, cex = style$cex)
    robust_rings(x, as_fit_days(x, x$day), x$leafN, style)
    if (!is.na(anchor)) {  # up to the data's top: the legend's headroom stays clear
        usr <- graphics::par("usr")
        graphics::segments(anchor, usr[3L], anchor, if (is.na(top)) usr[4L] else top, lty = 2,
                           col = plot_colours[["anchor"]])
    }
    graphics::lines(days, band[, "fit"], lwd = 2, col = plot_colours[["curve"]])
    if (legend)
        fit_legend("topleft", x$lat, level, x$rank == 2L, style, 0.75, robust = !is.null(x$robust))
}

# Panel 1: the observations, the fitted curve with its confidence band and the anchor; panel 2:
# the residuals against the day.
plot.seasonalLeafNfit <- function(x, y, which = 1:2, level = 0.95,
                                  xlab = if (x$dated) "date of the observation" else "day of the observation",
                                  ylab = NULL, main = "Seasonal leaf N fit", units = NULL, ...) {
    call <- user_call(sys.call())
    if (!missing(y))
        signal_error("unused argument 'y'", call)
    check_units(units, call)
    if (!is.numeric(which) || !length(which) || !all(which %in% 1:2))
        signal_error("'which' must be 1 (the fit), 2 (the residuals) or both", call)
    check_level(level, call)
    check_graphics(..., call = call)
    which <- sort(unique(which))
    if (length(which) == 1L) {
        if (which == 1L)
            fit_panel(x, level, xlab, if (is.null(ylab)) with_units("leaf nitrogen", units) else ylab, main, ...)
        else  # the residuals alone: a 'ylab' given labels them, NULL their own label
            residual_panel(x, xlab, main, units, ylab = ylab, ...)
        return(invisible(x))
    }
    if (is.null(ylab))
        ylab <- with_units("leaf nitrogen", units)
    # Both panels: the residuals first, into the lower cell, then the fit above, so that the fit
    # panel's coordinates are current when the plot returns and abline(), points() or legend()
    # add to it. The caller's layout and margins come back before the next high-level plot.
    restore_pending_par()
    old <- graphics::par(c("mfrow", "mar", "oma", "lab"))
    drawn <- FALSE
    on.exit(if (!drawn) graphics::par(old))
    graphics::layout(matrix(2:1), heights = c(2, 1))
    graphics::par(mar = c(2.6, 4.1, 0.5, 2.1), oma = c(1.5, 0, 0, 0), lab = c(5L, 3L, 7L))
    residual_panel(x, "", "", NULL, ...)  # the short panel's label without the units the fit's names
    graphics::par(mar = c(0.5, 4.1, 3.1, 2.1), lab = old$lab)
    fit_panel(x, level, "", ylab, main, axis = FALSE, ...)
    graphics::mtext(xlab, side = 1, line = 0.3, outer = TRUE)
    drawn <- TRUE
    restore_par_before_next_plot(old)
    invisible(x)
}

# Panel 2: the residuals against the day, with the fit panel's days; 'ylab' NULL for the
# residuals' own label.
residual_panel <- function(x, xlab, main, units = NULL, ylab = NULL, ...) {
    style <- point_style(...)
    rest <- style$rest
    xlim <- if (is.null(rest$xlim)) range(as_fit_days(x, range(as.double(x$day))), fit_anchor(x), na.rm = TRUE)
            else rest$xlim
    rest$xlim <- rest$ylim <- NULL  # 'ylim' is for the leaf N axis
    plot_days(as_fit_days(x, x$day), x$residuals,
              c(list(pch = style$pch, col = style$col, cex = style$cex, xlim = xlim, xlab = xlab,
                     ylab = if (is.null(ylab)) with_units("residual", units) else ylab, main = main), rest),
              x$dated, xlim)
    graphics::abline(h = 0, col = plot_colours[["curve"]])
    robust_rings(x, as_fit_days(x, x$day), x$residuals, style)
}

# The graphical parameters a two-panel plot set aside, restored when the next high-level plot on
# its device starts (a "before.plot.new" hook), so that until then the plot's own panel stays
# current for additions.
pending_par <- new.env(parent = emptyenv())

restore_par_before_next_plot <- function(old) {
    pending_par$old <- old
    pending_par$dev <- grDevices::dev.cur()
    hooks <- getHook("before.plot.new")
    if (!any(vapply(hooks, identical, NA, restore_pending_par)))
        setHook("before.plot.new", restore_pending_par)
}

# Restores the parameters set aside, on their device; a plot on another device leaves them
# waiting, a closed device drops them.
restore_pending_par <- function() {
    dev <- pending_par$dev
    if (is.null(dev))
        return(invisible())
    here <- grDevices::dev.cur() == dev
    if (!here && dev %in% grDevices::dev.list())
        return(invisible())
    old <- pending_par$old
    pending_par$old <- pending_par$dev <- NULL
    hooks <- getHook("before.plot.new")
    setHook("before.plot.new", Filter(function(h) !identical(h, restore_pending_par), hooks), "replace")
    if (here)
        graphics::par(old)
    invisible()
}

# Small multiples: the fit panel of each site (the first 12 sites with a fit, or those named in
# 'sites'), with one legend for all below them. Leaving sites out by default, it says so.
plot.seasonalLeafNsites <- function(x, y, sites = NULL, level = 0.95,
                                    xlab = if (x$dated) "date of the observation" else "day of the observation",
                                    ylab = NULL, units = NULL, ...) {
    call <- user_call(sys.call())
    if (!missing(y))
        signal_error("unused argument 'y'", call)
    check_units(units, call)
    if (is.null(ylab))
        ylab <- with_units("leaf nitrogen", units)
    chosen <- !is.null(sites)
    if (!chosen)
        sites <- fitted_sites(x, 12L)
    if (!chosen && length(x$sites) > length(sites))
        message(sprintf("drawing %d of %d sites, %d left out: choose them with 'sites', as in plot(fits, sites = %s)",
                        length(sites), length(x$sites), length(x$sites) - length(sites),
                        deparse1(utils::head(setdiff(x$sites, as.character(sites)), 2L))))
    if (!all(as.character(sites) %in% x$sites))
        signal_error("'sites' must name sites of the fit", call)
    check_level(level, call)
    check_graphics(..., set = c("type", "main"), call = call)  # each panel is titled by its site
    sites <- as.character(sites)
    k <- length(sites)
    cols <- ceiling(sqrt(k))
    old <- graphics::par(no.readonly = TRUE)
    on.exit(graphics::par(old))
    graphics::par(mfrow = c(ceiling(k / cols), cols), mar = c(3.1, 3.1, 2.1, 1.6), mgp = c(1.8, 0.6, 0),
                  oma = c(2.4, 0, 0, 0))
    fits <- site_fits(x, match(sites, x$sites))
    for (s in sites) {
        if (is.null(fits[[s]])) {  # a site without a fit: its panel says why
            graphics::plot.new()
            graphics::title(main = s)
            graphics::text(0.5, 0.5, paste("no fit:", x$failed[[s]]), cex = 0.8)
        } else {
            fit_panel(fits[[s]], level, xlab, ylab, s, legend = FALSE, ...)
        }
    }
    shown <- fits
    shown <- shown[!vapply(shown, is.null, NA)]
    if (!length(shown))
        return(invisible(x))  # no fit drawn: nothing for a legend to name
    graphics::par(fig = c(0, 1, 0, 1), oma = c(0, 0, 0, 0), mar = c(0, 0, 0, 0), new = TRUE)
    graphics::plot.new()
    fit_legend("bottom", vapply(shown, `[[`, 0, "lat"), level, all(vapply(shown, `[[`, 0L, "rank") == 2L),
               point_style(...), 0.8)
    invisible(x)
}

profile_legend_cex <- 0.8

# The square root of F against the candidate anchor (so that both the dip and the far candidates
# show), with the threshold of the confidence set and the set itself marked on it.
plot.seasonalLeafNprofile <- function(x, y, level = 0.95,
                                      xlab = NULL, ylab = "sqrt(F) against the best anchor",
                                      main = "Profile of the anchor", ...) {
    call <- user_call(sys.call())
    if (!missing(y))
        signal_error("unused argument 'y'", call)
    if (is.null(xlab))
        xlab <- paste0("candidate anchor (", anchor_marks(attr(x, "lat")), ")")
    check_level(level, call)
    check_graphics(..., call = call)
    if (attr(x, "df") <= 0L) {
        # Nothing to draw: an empty frame that says why.
        why <- "no residual degrees of freedom: the profile cannot be drawn"
        graphics::plot.new()
        graphics::title(main = main)
        graphics::text(0.5, 0.5, why)
        signal_warning(why, call, "identifiability")
        return(invisible(x))
    }
    o <- order(x$anchor)
    threshold <- sqrt(stats::qf(level, 1, attr(x, "df")))
    root <- sqrt(x$F[o])
    dots <- list(...)
    if (is.null(dots$ylim)) {
        # Room above the curve for the legend's row: two lines of its text, as a share of the
        # plot's height on this device.
        room <- 2 * profile_legend_cex * graphics::par("csi") / graphics::par("pin")[2L]
        dots$ylim <- c(0, max(root[is.finite(root)], 2 * threshold) / (1 - min(room, 0.5)))
    }
    plot_days(x$anchor[o], root, c(list(type = "l", xlab = xlab, ylab = ylab, main = main), dots),
              inherits(x$anchor, "Date"), x$anchor)
    graphics::abline(h = threshold, lty = 2, col = plot_colours[["threshold"]])
    # Where the season test does not reject a flat curve at the level, the set is every
    # candidate, as confint() gives it (anchor_sets()).
    sp <- attr(x, "season.p")
    inside <- ifelse(root <= threshold | isTRUE(sp > 1 - level), threshold, NA)
    graphics::lines(x$anchor[o], inside, lwd = 5, col = plot_colours[["threshold"]], lend = 1)
    graphics::legend("top", c("sqrt(F) of the candidate",
                              sprintf("%g%% threshold, F(1, %d)", 100 * level, attr(x, "df")),
                              "confidence set"),
                     lty = c(1, 2, 1), lwd = c(1, 1, 5), col = c("black", plot_colours[["threshold"]],
                                                                 plot_colours[["threshold"]]),
                     bty = "n", cex = profile_legend_cex, horiz = TRUE)
    invisible(x)
}
