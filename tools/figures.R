# Redraws the figures in man/figures with the installed package: the README's (the demo's plot of
# both hemispheres) and those of ?plot.seasonalLeafNfit (a fit to two years of observations and
# the profile of its anchor). Usage: Rscript tools/figures.R   (make figures)
library(seasonalLeafN)
dir <- "man/figures"

# Opens a PNG file of the given size, with cairo where R has it.
open_png <- function(name, width, height) {
    file <- file.path(dir, name)
    if (capabilities("cairo")) png(file, width, height, res = 110, type = "cairo")
    else png(file, width, height, res = 110)
    file
}

# The demo draws the README's figure (and its fit, which no page shows) into a temporary directory.
tmp <- tempfile("figures")
dir.create(tmp)
status <- system2("Rscript", c("demo/seasonal.R", shQuote(file.path(tmp, "seasonal-leafN.png"))), stdout = FALSE)
if (status != 0L) stop("demo/seasonal.R failed")
invisible(file.copy(file.path(tmp, "seasonal-leafN.png"), file.path(dir, "seasonal-leafN.png"), overwrite = TRUE))
unlink(tmp, recursive = TRUE)

# Two years of observations at a northern site, as the help page's example draws them, on dates
# from the first weeks of the first year to the last of the second.
set.seed(9)
day <- as.Date("2024-01-01") + sort(sample(0:729, 40))
leafN <- seasonalLeafN(day, 2.4, 1.6, as.Date("2024-02-10"), lat = 52) + rnorm(40, sd = 0.06)
fit <- fitSeasonalLeafN(day, leafN, lat = 52)
files <- open_png("fit-plot.png", 900, 640)
plot(fit)
invisible(dev.off())
files <- c(files, open_png("fit-profile.png", 900, 480))
plot(profile(fit))
invisible(dev.off())
cat("written:", file.path(dir, "seasonal-leafN.png"), files, sep = "\n  ")
