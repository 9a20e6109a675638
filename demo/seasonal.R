# Two years of daily leaf nitrogen at a northern and a southern site: prints one row per month and
# plots both curves with the two levels and the anchor day marked; then calibrates the northern
# site from simulated observations and prints the recovered parameters beside the true ones.
# The plots go to the screen when run interactively (demo("seasonal", "seasonalLeafN")), otherwise
# into PNG files: the path given (Rscript demo/seasonal.R plot.png, as `make demo` does) and the
# same path ending in -fit.png.
library(seasonalLeafN)

args <- commandArgs(trailingOnly = TRUE)
png_file <- if (length(args)) args[[1L]] else if (!interactive()) file.path(tempdir(), "seasonal-leafN.png")

# Opens the device for one plot: a new window when interactive, else a PNG file 'height' pixels
# high (cairo where R has it, R's default PNG device otherwise).
open_plot <- function(file, height = 520) {
    if (is.null(file)) {
        if (dev.cur() > 1L) dev.new()
        return(invisible())
    }
    dir.create(dirname(file), showWarnings = FALSE, recursive = TRUE)
    if (capabilities("cairo")) {
        png(file, width = 1000, height = height, res = 110, type = "cairo")
    } else {
        png(file, width = 1000, height = height, res = 110)
    }
}

# Closes a PNG file and says where it went.
close_plot <- function(file, what) {
    if (is.null(file))
        return(invisible())
    invisible(dev.off())
    cat(what, "written to", normalizePath(file), "\n")
}

# The first of every third month from the first day's month on, through the first tick after the
# last day, so that the axis ends on a labelled tick.
month_ticks <- function(days) {
    first <- as.POSIXlt(min(days))
    last <- as.POSIXlt(max(days))
    months <- (last$year - first$year) * 12 + last$mon - first$mon + 1
    seq(as.Date(format(min(days), "%Y-%m-01")), by = "3 months", length.out = ceiling(months / 3) + 1)
}

# A date axis labelled with month and year ("Jan 2025"), which no reader takes for a day of a month.
date_axis <- function(days) {
    at <- month_ticks(days)
    axis.Date(1, at = at, format = "%b %Y", cex.axis = 0.85)
}

maxLN <- 2.4                        # upper level, g N per m2 of leaf
minLN <- 1.6                        # lower level
anchor <- as.Date("2025-01-20")     # the cycle's anchor day
days <- seq(as.Date("2025-01-01"), as.Date("2026-12-31"), by = "day")
sites <- c(north = 52.1, south = -37.8)  # latitudes
leafN <- sapply(sites, function(lat) seasonalLeafN(days, maxLN, minLN, anchor, lat))

monthly <- format(days, "%d") == "01"
table <- data.frame(date = format(days[monthly]), round(leafN[monthly, ], 3))
names(table)[-1L] <- sprintf("%s (lat %+.1f)", names(sites), sites)
cat(sprintf("Leaf N, levels %.1f and %.1f, anchored on %s; the first of each month:\n\n",
            maxLN, minLN, format(anchor)))
print(table, row.names = FALSE)

open_plot(png_file)
cols <- c(north = "#1b6ca8", south = "#c0392b")
ylab <- "leaf nitrogen (units of the levels)"
par(mar = c(4.2, 4.2, 2.5, 1))
matplot(days, leafN, type = "l", lty = 1, lwd = 2, col = cols, xaxt = "n",
        xlim = range(days, month_ticks(days)), ylim = range(leafN) + c(0, 0.3 * diff(range(leafN))),
        xlab = "date", ylab = ylab,
        main = "Seasonal leaf nitrogen, two years at a northern and a southern site")
date_axis(days)
abline(h = c(maxLN, minLN), lty = 2, col = "grey40")
abline(v = anchor, lty = 3, col = "grey40")
text(anchor, max(leafN) + 0.12 * diff(range(leafN)), pos = 4, cex = 0.8, col = "grey30",
     sprintf("anchor day, %s: northern low, southern high", format(anchor, "%d %b %Y")))
legend("top", c(sprintf("%s site, lat %+.1f", names(sites), sites), sprintf("the two levels, %.1f and %.1f", maxLN, minLN)),
       lwd = c(2, 2, 1), lty = c(1, 1, 2), col = c(cols, "grey40"), horiz = TRUE, bty = "n", cex = 0.85)
close_plot(png_file, "\nplot")

## ---- Calibration: recover a site's parameters from simulated field observations ----
# Thirty-six noisy measurements over two years at the northern site, fitted with fitSeasonalLeafN();
# prints the recovered parameters beside the true ones and plots the fit next to the PNG above.
local({
    fit_png <- if (!is.null(png_file)) sub("(\\.png)?$", "-fit.png", png_file)
    true <- list(maxLN = 2.4, minLN = 1.6, daymaxLN = as.Date("2025-01-20"), lat = 52.1)
    set.seed(20250120)
    sampled <- sort(sample(seq(as.Date("2025-01-01"), as.Date("2026-12-31"), by = "day"), 36L))
    observed <- seasonalLeafN(sampled, true$maxLN, true$minLN, true$daymaxLN, true$lat) +
        rnorm(length(sampled), sd = 0.06)
    # Anchors a whole cycle apart give almost the same curve: look for this one within 2025.
    in2025 <- seq(as.Date("2025-01-01"), as.Date("2025-12-31"), by = "day")
    fit <- fitSeasonalLeafN(sampled, observed, lat = true$lat, anchors = in2025)
    cf <- coef(fit)
    cat(sprintf("\nCalibration from %d simulated observations (noise sd 0.06), northern site:\n\n",
                nobs(fit)))
    print(data.frame(parameter = c("maxLN", "minLN", "daymaxLN"),
                     true = c(format(c(true$maxLN, true$minLN), nsmall = 3), format(true$daymaxLN)),
                     fitted = c(format(round(cf[1:2], 3), nsmall = 3),
                                format(as.Date(cf[["daymaxLN"]], origin = "1970-01-01")))),
          row.names = FALSE)
    cat(sprintf("\nresidual standard error %.3f\n", sqrt(deviance(fit) / (nobs(fit) - 3L))))
    # The plot method draws its own legend and date axis, the fit above its residuals.
    open_plot(fit_png, height = 640)
    plot(fit, pch = 19, col = "#c0392b", main = "Calibration: the curve fitted to 36 simulated observations")
    close_plot(fit_png, "fit plot")
})
