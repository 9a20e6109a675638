\name{rasterShares}
\alias{rasterShares}
\alias{shareTile}
\alias{mergeShares}
\alias{print.seasonalLeafNshare}
\title{A Raster as Shares for Jobs That Load No terra}
\description{
  Splits the work of \code{\link{seasonalLeafNRaster}} or of the raster method of
  \code{\link{fitSeasonalLeafN}} into shares of whole rows for jobs of a cluster scheduler (or any
  other processes): \code{rasterShares()} checks the arguments as the raster function does and
  writes each share's cells to a directory as plain numbers; \code{shareTile()}, the job, computes
  its share and writes its tile without loading \pkg{terra}, whose start takes most of a short
  job's time; \code{mergeShares()} makes the tiles one raster, the same values bit for bit as the
  raster function gives in one process.
}
\usage{
rasterShares(x, ..., what = c("leafN", "fit"), n = 1L, dir, cores = 1L)

shareTile(share)

mergeShares(shares, filename = "", ...)

\method{print}{seasonalLeafNshare}(x, \dots)
}
\arguments{
  \item{x}{a \code{SpatRaster}: the parameter layers of \code{seasonalLeafNRaster()}
    (\code{what = "leafN"}), or the observations of the raster fit, with their dates as
    \code{terra::time()} (\code{what = "fit"}). For \code{print()}, a share.}
  \item{\dots}{for \code{rasterShares()}, the arguments of the raster function, by name but for
    the days of \code{"leafN"}: \code{day}, \code{dayinyear}, \code{maxLN}, \code{minLN},
    \code{daymaxLN}, \code{lat} as \code{seasonalLeafNRaster()} takes them; \code{lat},
    \code{dayinyear}, \code{anchors}, \code{weights}, \code{level} as
    \code{\link{fitSeasonalLeafN.SpatRaster}} takes them. For \code{mergeShares()}, the writer's
    options of a \code{filename} as \code{seasonalLeafNRaster()} takes them (\code{overwrite},
    \code{datatype}, \code{gdal}, ...).}
  \item{what}{\code{"leafN"}, the daily values, or \code{"fit"}, the fit of every cell.}
  \item{n}{the number of shares: a whole number from 1 to the rows of \code{x}. The rows are split
    into \code{n} blocks of about equal size.}
  \item{dir}{the directory the shares' cells and tiles are written to, made if it is not there: on
    a cluster, one that every node sees.}
  \item{cores}{the cores that read the cells at once, as \code{seasonalLeafNRaster()} takes them (a
    whole number; forked processes, not on Windows): each share's rows are read in pieces, at
    least \code{cores} pieces in all. The fits' window of candidate anchors is chosen beside them.}
  \item{share}{one share, an element of the list \code{rasterShares()} gives.}
  \item{shares}{the list \code{rasterShares()} gave, each share once, in any order.}
  \item{filename}{\code{""}, a raster over the tiles (a VRT beside them, nothing copied); any
    other name, a file written as \code{seasonalLeafNRaster()} writes one: to a temporary name,
    moved into place when complete, \code{overwrite = FALSE} unless given.}
}
\details{
  Everything the raster function checks is checked by \code{rasterShares()}, before a file is
  written; the jobs run the raster function's own code on each block of rows, so that a share's
  values are the one-process raster's, bit for bit. For fits, the default window of candidate
  anchors is chosen once, from the whole raster, as the one-process fit chooses it, and goes to
  every share.

  A share is a small list (its rows, the files of its cells, the arguments of its function, the
  name of its tile) that travels to a job as it is, such as through \code{\link{runShares}}:
  \code{runShares(shares, shareTile)}. Each share's cells are one or more files of doubles,
  \code{cells-FIRST-LAST.bin}; its tile is \code{leafN-rows-FIRST-LAST.envi} (or
  \code{fits-...}), band after band of doubles with a header GDAL reads, written under a hidden
  temporary name of its writer (host and process) and renamed when complete, the header first.
  So a job that fails or is killed leaves no tile, only its temporary files, which the next
  attempt at the share removes; two copies of one job (one the scheduler lost and submitted again,
  still running) each write their own file, and the tile is one whole copy, whichever finishes
  last.

  \code{shareTile()} loads neither \pkg{terra} nor any other package but this one. A file of the
  share's cells that is missing, or holds more or fewer values than the share's cells, is an
  error of class \code{"seasonalLeafN_file"} naming it; so is a tile or its header that cannot be
  written whole (a full disk), which leaves no tile, and in \code{mergeShares()} a VRT that
  cannot. \code{rasterShares()} likewise stops with an error of that
  class, leaving no file of cells, where it cannot write one whole.

  \code{mergeShares()} needs every share's tile whole: a missing share, a share given twice, a
  missing tile or header, or a tile of another size than its share's is an error naming each (of
  class \code{"seasonalLeafN_file"} for the files), never a raster with holes. The raster has the
  grid, coordinate reference system, layer names and (for the daily values) dates of the
  raster function's result. The tiles hold the \code{NA} cells as \code{NaN}, read back as
  \code{NA}.
}
\value{
  \code{rasterShares()}: a list of \code{n} shares, of class \code{"seasonalLeafNshare"}, in the
  order of their rows. \code{shareTile()}: the name of the tile written. \code{mergeShares()}: a
  \code{SpatRaster}, over the tiles or the file written. \code{print()} shows a share's rows and
  its tile.
}
\seealso{
  \code{\link{runShares}} (the shares as jobs, lost jobs submitted again),
  \code{\link{slurm-template}}, \code{\link{seasonalLeafNRaster}},
  \code{\link{fitSeasonalLeafN.SpatRaster}}; the cluster section of
  \code{vignette("daily-values", package = "seasonalLeafN")}.
}
\examples{
if (requireNamespace("terra", quietly = TRUE)) {
  x <- terra::rast(nrows = 6, ncols = 8, xmin = -40, xmax = 40, ymin = -30,
                   ymax = 30, nlyrs = 3, crs = "EPSG:4326")
  terra::values(x) <- cbind(2.4, 1.6, 20108 + seq_len(48) \%\% 9)
  names(x) <- c("maxLN", "minLN", "daymaxLN")
  days <- seq(as.Date("2025-01-01"), by = "day", length.out = 10)
  dir <- file.path(tempdir(), "shares")
  shares <- rasterShares(x, days, n = 3, dir = dir)
  shares[[2]]
  # the jobs; on a cluster: runShares(shares, shareTile)
  tiles <- lapply(shares, shareTile)
  merged <- mergeShares(shares)
  one <- seasonalLeafNRaster(x, days)
  identical(terra::values(merged), terra::values(one))
  unlink(dir, recursive = TRUE)
}
}
