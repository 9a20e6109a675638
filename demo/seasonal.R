# Two years of daily leaf nitrogen at a northern and a southern site: prints one row per month and
# plots both curves with the two levels and the anchor day marked: on the screen when run
# interactively (demo("seasonal", "seasonalLeafN")), otherwise into a PNG file.
# Run with `make demo`, or Rscript demo/seasonal.R [plot.png].
library(seasonalLeafN)

args <- commandArgs(trailingOnly = TRUE)
png_file <- if (length(args)) args[[1L]] else if (!interactive()) file.path(tempdir(), "seasonal-leafN.png")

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

if (!is.null(png_file)) {
    dir.create(dirname(png_file), showWarnings = FALSE, recursive = TRUE)
    # cairo draws the nicest PNG; where R was built without it, the default PNG device does.
    if (capabilities("cairo")) {
        png(png_file, width = 1000, height = 520, res = 110, type = "cairo")
    } else {
        png(png_file, width = 1000, height = 520, res = 110)
    }
}
par(mar = c(4, 4.2, 2.5, 1))
matplot(days, leafN, type = "l", lty = 1, lwd = 2, col = c("#1b6ca8", "#c0392b"), xaxt = "n",
        ylim = range(leafN) + c(0, 0.25 * diff(range(leafN))),
        xlab = "", ylab = expression("leaf N (g N m"^-2*")"),
        main = "Seasonal leaf nitrogen, two years at a northern and a southern site")
axis.Date(1, at = days[monthly][c(TRUE, FALSE, FALSE)], format = "%b %y", cex.axis = 0.85)
abline(h = c(maxLN, minLN), lty = 2, col = "grey40")
text(days[1L], c(maxLN, minLN), c("maxLN", "minLN"), pos = 3, cex = 0.8, col = "grey30")
abline(v = anchor, lty = 3, col = "grey60")
text(anchor, max(leafN) + 0.1 * diff(range(leafN)), "daymaxLN: northern low, southern high", pos = 4, cex = 0.8, col = "grey30")
legend("top", sprintf("%s, lat %+.1f", names(sites), sites), lwd = 2, horiz = TRUE,
       col = c("#1b6ca8", "#c0392b"), bty = "n", cex = 0.85)
if (!is.null(png_file)) {
    invisible(dev.off())
    cat("\nplot written to", normalizePath(png_file), "\n")
}
