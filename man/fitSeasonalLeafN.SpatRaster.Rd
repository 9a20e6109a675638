\name{fitSeasonalLeafN.SpatRaster}
\alias{fitSeasonalLeafN.SpatRaster}
\title{Fit the Seasonal Leaf Nitrogen Curve to Every Cell of a Raster Time Series}
\description{
  Pixel fits: \code{fitSeasonalLeafN} on a \code{SpatRaster} (package \pkg{terra}) whose layers
  are observations, one date each, fits every cell on its own and returns the coefficients as
  maps. Each cell's values are those of its fit alone by \code{\link{fitSeasonalLeafN}}: the same
  candidates, the same anchor and levels bit for bit. The raster is read and the result written
  block by block, so a raster larger than memory is fitted.
}
\usage{
\method{fitSeasonalLeafN}{SpatRaster}(day, lat = NULL, dayinyear = 365L, anchors = NULL,
     weights = NULL, level = 0.95, filename = "", cores = 1L, \dots)
}
\arguments{
  \item{day}{a \code{SpatRaster}: each layer the observations of one date, \code{NA} where a cell
    was not observed; \code{terra::time(day)} the dates, as \code{Date}s (\code{terra::time(day) <-
    dates}; date-times are refused, with the conversion). Dates may repeat. The layers must be of
    one variable: a file of several (a netCDF file's subdatasets, such as \code{pr} and
    \code{tas}) is refused, naming them; read one with \code{terra::rast(file, subds = "tas")}.
    The argument keeps the name of the generic's first argument.}
  \item{lat}{\code{NULL} for the latitude of each cell's centre (for a projected raster, the
    centres transformed to longitude and latitude: the raster needs a coordinate reference
    system), one latitude for every cell, or a one-layer \code{SpatRaster} of latitudes with the
    geometry of \code{day}.}
  \item{dayinyear}{the length of the cycle in days, as in \code{\link{fitSeasonalLeafN}}.}
  \item{anchors}{\code{NULL} for the default: one cycle of days shared by every cell, placed
    so that the cells' anchors lie inside it (see Details); or candidate anchors as
    \code{Date}s, the same for every cell.}
  \item{weights}{\code{NULL}, one non-negative weight per layer, or a \code{SpatRaster} of
    non-negative weights with the geometry and the number of layers of \code{day}. An observation
    with weight 0 or \code{NA} does not count.}
  \item{level}{the confidence level of the anchor's confidence set.}
  \item{filename}{\code{""} for a raster in memory (or in terra's temporary files, as terra
    decides), or the file to write, all or nothing as in \code{\link{seasonalLeafNRaster}} (its
    Details, Files): a failed or interrupted fit leaves nothing of the new file. A netCDF file holds
    each layer as a variable of its name, which \code{terra::rast()} reads back as the layers'
    names.}
  \item{cores}{the number of cores the call may keep busy, or a cluster of package
    \pkg{parallel}, as in \code{\link{seasonalLeafNRaster}} (its section Cores).}
  \item{\dots}{the writer's options as \code{terra::writeRaster} takes them: \code{overwrite},
    \code{wopt}, \code{datatype} (by default \code{"FLT8S"}, which keeps every bit), \code{gdal},
    \code{filetype}, \dots. Anything else is an error.}
}
\details{
  A cell is one series: its observed layers, with their dates and weights, fitted as
  \code{fitSeasonalLeafN(dates, values, lat = lat, weights = w)} would fit them, with \code{NA}
  values dropped. A cell with fewer than 3 observations that count, or with fewer than three
  distinct dates, gets \code{NA} in every layer but \code{nobs}, rather than stopping the call.
  A cell whose best curve is flat (no season at any candidate) gets \code{maxLN == minLN},
  \code{NA} standard errors and an anchor set of the whole cycle, and the call warns once, with
  the number of such cells (a condition of class \code{"seasonalLeafN_identifiability"}).

  The cells share their dates, \code{NA} aside, so every cell has the same design for each
  candidate anchor. The candidates of all cells are screened at once by matrix products, with
  error bounds that make sure that the candidates then evaluated exactly, as the fit alone
  evaluates them, include the fit alone's optimum; a cell where a candidate lies within rounding of
  the confidence set's threshold is fitted alone. Cells are fitted 4,096 at a time, so memory
  stays bounded whatever the block size. A cell costs a fraction of one \code{lm()} with its
  anchor known (the package's benchmarks give the figures).

  \strong{The window of candidates.} A map of anchors is a map of a phase: cells of the same
  phase must get the same anchor, not anchors a cycle apart. Each cell's own default window (a
  cycle from its first date, as \code{\link{fitSeasonalLeafN}} takes it) would start next to a
  low that falls early in the data, and cells of one phase would split between its two ends. So
  the default is one cycle of days for every cell, centred on the circular mean of the anchors
  that up to 1,000 cells taken at regular spacing give on their own default windows, in the
  cycle nearest the middle of the dates. Every cell within half a cycle of that mean phase has
  its anchor inside the window, away from its edges; a grid whose phases spread over the whole
  cycle has some cells at the edges whatever the window. Each cell's values are those of its fit
  alone with \code{anchors} that window: \code{daymaxLN - anchor.doy + 1} is its first day.

  The standard errors are Wald standard errors, \eqn{\sigma^2 (J'WJ)^{-1}} at the fit, as
  \code{vcov()} of the fit alone gives them (equal to rounding); the profile intervals of the
  levels (\code{confint()}'s default) are for fits of single sites or many, not for pixels. Of
  the warnings of the fit alone, only a flat curve is counted here. \code{NA} where the fit alone's would be (no residual degrees of freedom, a
  flat curve, a design short of rank).

  Blocks of rows are read and written through terra (\code{readStart}, \code{readValues},
  \code{writeStart}, \code{writeValues}), as many rows a block as terra's memory options allow
  (\code{terra::terraOptions(memmax = )}); progress is shown as terra shows it for its own
  functions. With \code{cores} above 1, workers are forked where the platform can, each reading and
  fitting its own blocks and handing back only their fits, once its first rows show the rest
  would keep one core longer than about half a second (\code{\link{seasonalLeafNRaster}}, section
  Cores): for 36 dates, from about 20,000 cells.
}
\value{
  A \code{SpatRaster} with the geometry of \code{day} and ten layers:
  \item{maxLN, minLN}{the fitted levels.}
  \item{daymaxLN}{the fitted anchor as a day number (days since 1970-01-01).}
  \item{anchor.doy}{the anchor's day in the window of candidates, 1 to \code{dayinyear} from
    the window's first day (the earliest of \code{anchors} when given). It is a phase: its first
    and last days are neighbours. Draw it with a cyclic palette, whose ends meet, over the whole
    cycle, as in the example: \code{grDevices::hcl(h = seq(0, 360, length.out = 366)[-1], c = 60,
    l = 65)} and \code{range = c(1, 365)}.}
  \item{se.maxLN, se.minLN}{the levels' Wald standard errors.}
  \item{anchor.lower, anchor.upper}{the bounds (day numbers) of the run of the anchor's confidence
    set that holds the estimate, as \code{confint()} of the fit alone gives them; \code{NA} where
    the set is the whole cycle, and without residual degrees of freedom.}
  \item{sigma}{the residual standard error, of an observation of weight 1 (weights scale as in
    \code{\link{fitSeasonalLeafN}}).}
  \item{nobs}{the number of observations that count.}
}
\seealso{\code{\link{fitSeasonalLeafN}} for one site and its methods;
  \code{vignette("calibration", package = "seasonalLeafN")} for maps of a small raster.}
\examples{
if (requireNamespace("terra", quietly = TRUE)) {
    ## A 10 x 20 raster of 24 dates over two years, a fifth of the values
    ## missing
    set.seed(1)
    dates <- as.Date("2024-01-15") + round(seq(0, 700, length.out = 24))
    r <- terra::rast(nrows = 10, ncols = 20, nlyrs = 24, xmin = 0, xmax = 40,
                     ymin = 30, ymax = 50)
    lat <- terra::yFromCell(r, seq_len(terra::ncell(r)))
    maxLN <- 2 + lat / 100
    curve <- function(d) seasonalLeafN(rep(d, terra::ncell(r)), maxLN,
                                       maxLN - 0.6, as.Date("2024-02-01"), lat)
    v <- sapply(dates, curve) + rnorm(terra::ncell(r) * 24, sd = 0.05)
    v[runif(length(v)) < 0.2] <- NA
    terra::values(r) <- v
    terra::time(r) <- dates

    fits <- fitSeasonalLeafN(r)
    fits

    ## A cell's values are its fit alone on the shared window of candidates
    cell <- terra::values(fits)[7, ]
    first <- cell[["daymaxLN"]] - cell[["anchor.doy"]] + 1
    window <- as.Date("1970-01-01") + first + 0:364
    ok <- !is.na(v[7, ])
    coef(fitSeasonalLeafN(dates[ok], v[7, ok], lat = lat[7], anchors = window))
    cell[1:3]

    ## The anchor is a phase: a cyclic palette over the whole cycle
    cyclic <- grDevices::hcl(h = seq(0, 360, length.out = 366)[-1], c = 60,
                             l = 65)
    terra::plot(fits$anchor.doy, col = cyclic, range = c(1, 365))
}
}
\keyword{models}
\keyword{spatial}
