\name{seasonalLeafNRaster}
\alias{seasonalLeafNRaster}
\title{Seasonal Leaf Nitrogen over a Raster Grid, a Layer per Day}
\description{
  Gives the leaf nitrogen of every day over a raster grid (a \code{SpatRaster} of package
  \pkg{terra}) whose layers hold the parameters of each cell: a raster with one layer per day, in
  memory or written to a file block by block, for grids larger than memory.
}
\usage{
seasonalLeafNRaster(x, day, dayinyear = 365L, filename = "", cores = 1L,
                    maxLN = NULL, minLN = NULL, daymaxLN = NULL, lat = NULL,
                    ...)
}
\arguments{
  \item{x}{a \code{SpatRaster} with layers named \code{maxLN}, \code{minLN} and \code{daymaxLN}
    (day numbers: days since 1970-01-01, what \code{as.integer()} gives of a Date), and optionally
    \code{lat} (degrees) and \code{dayinyear}. Other layers are ignored. In place of
    \code{daymaxLN}, a layer \code{daymaxDOY} of days of the year (1 to 365, counted in a year of
    365 days: 60 is 1 March) gives an anchor for each calendar year (see Details). A parameter given
    as an argument needs no layer: with every parameter an argument, \code{x} is only the grid (a
    raster without values will do).}
  \item{day}{the days, one layer each: Dates, or day numbers as in the \code{daymaxLN} layer. At
    least one, none \code{NA}.}
  \item{dayinyear}{the length of one cycle in days, for every cell; give it as a layer of \code{x}
    instead to vary it by cell.}
  \item{filename}{\code{""} for a raster in memory (or, when it does not fit, in terra's
    temporary files, as terra decides), or the file to write. The extensions \code{.nc},
    \code{.nc4} and \code{.cdf} (or \code{filetype = "netCDF"}) give netCDF; any other file is
    written by GDAL through terra, with the driver its extension or \code{filetype} names
    (GeoTIFF for \code{.tif}).}
  \item{cores}{the number of cores the call may keep busy (forked workers computing blocks, and
    GDAL's threads compressing a GeoTIFF), or a cluster of package \pkg{parallel} (see Details).}
  \item{maxLN, minLN, daymaxLN, lat}{a parameter for every cell, in place of its layer: one
    number (finite levels; a latitude between -90 and 90), or a one-layer \code{SpatRaster} with
    the geometry of \code{x}. \code{daymaxLN} is a day number or a Date (a Date when \code{day}
    holds Dates), or a month and day as \code{"MM-DD"}, such as \code{"01-20"}, for an anchor in
    each calendar year. \code{NULL} takes the layer of \code{x}; for \code{lat}, the layer or the
    cells' centres. A parameter given both ways is an error.}
  \item{...}{options for the writer, as \code{terra::writeRaster()} takes them:
    \code{overwrite}, \code{wopt}, and the options of \code{wopt} given on their own
    (\code{datatype}, \code{filetype}, \code{gdal}, \code{NAflag}, ...). The datatype is
    \code{"FLT8S"} unless given. Other arguments are an error.}
}
\details{
  Every cell is a site of \code{\link{seasonalLeafNMatrix}}: the value of layer \code{t} in a cell
  is, bit for bit, \code{seasonalLeafN(day[t], maxLN, minLN, daymaxLN, lat, dayinyear)} with the
  cell's values. A cell with \code{NA} in any of its layers is \code{NA} on every day. Without a
  \code{lat} layer the latitude is that of the cell's centre: the row's y coordinate for a
  longitude/latitude raster, and for a projected raster the centre transformed to longitude and
  latitude (WGS 84); a raster with no coordinate reference system needs a \code{lat} layer. Layer
  values that cannot be used (anchors that are not whole days, latitudes beyond 90 degrees,
  infinite levels) stop the call with an error of class \code{seasonalLeafN_data} naming the
  layer; missing layers are named in an error of class \code{seasonalLeafN_argument}.

  \strong{An anchor for each year.} Over many years a fixed anchor drifts against the calendar,
  about a quarter of a day a year with 365-day cycles. \code{daymaxLN = "MM-DD"} or a
  \code{daymaxDOY} layer anchors the days of each calendar year of \code{day} on that month and
  day of the same year, as \code{\link{anchorEachYear}} does (29 February falls on 28 February in
  other years): the values are, bit for bit, those of one call per year with that year's anchor,
  in one call and one file.

  \strong{Days of the year given as anchors.} A \code{daymaxLN} (layer or number) is a day number,
  so that 20 is 20 January 1970. When every anchor lies more than 50 cycles from every day, the
  call warns, with class \code{seasonalLeafN_anchor}, that the anchors look like days of the year;
  use \code{"MM-DD"} or a \code{daymaxDOY} layer for those. Where such anchors are meant,
  \code{suppressWarnings(seasonalLeafNRaster(...), classes = "seasonalLeafN_anchor")} silences it.

  The result has one layer per day, named \code{"YYYY-MM-DD"}, with \code{terra::time()} the days
  as Dates. netCDF files are written with package \pkg{ncdf4} as the variable \code{leafN} over
  the x and y axes and a CF time axis (days since 1970-01-01, standard calendar); terra reads the
  time back. A raster without a coordinate reference system is written without one. Days before
  the year 0 are refused for the other formats, whose time terra cannot read back: write netCDF.

  \strong{Files: all or nothing.} A file is written under hidden temporary names in the same
  directory (\file{.NAME.partial-HOST-PID-...}, every file of the dataset: \file{.gri},
  \file{.hdr}, \file{.aux.json}, ... as GDAL lists them), read back and checked (dimensions,
  layers, names, time, its last row), then moved into place: a reader finds the old file whole,
  for an instant no file, or the new one whole, never a mix of two writes; where a move fails the
  moves made are undone, and the old file is there whole, every file of it. A directory that is
  missing or cannot be written is an error before any work is done. A full disk, a failed
  write or any warning of the driver while writing is an error of class \code{seasonalLeafN_file}
  (and \code{seasonalLeafN_error}); an error or an interrupt leaves nothing of the new file, and an
  existing file stays byte for byte as it was. With \code{overwrite = FALSE} the name is checked
  again when the file is moved into place: of writers racing for one name exactly one wins and the
  others get that error. A process killed outright (\code{SIGKILL}, or \code{SIGTERM}, which R
  does not catch: \code{scancel}, a job's time limit) leaves its temporary files; the next write to
  the same name removes those of writers that are gone, each writer's files together (on this
  host and of this user, whose process has ended; from other hosts or other users, none of them
  changed for a day: another user's process may be hidden from this one). HOST is the
  host's name with every byte other than an ASCII letter or digit written as \code{_} and two hex
  digits, so that no two hosts share it. One killed while it moves a new file into the place of an old
  one leaves the old file's set under hidden names (\file{.NAME.old-HOST-PID-...}): the next write
  to the name puts it back (or removes it, where the new file was in place). A lock beside the file while it is moved into place
  (\file{.NAME.lock}, naming its writer and its user) left by a writer of this host and user that
  has ended is taken over by the next; one held by another host's or user's writer for more than a
  minute is an error naming it, to be removed by hand once that writer is gone.

  \strong{Memory.} The raster is read and written in blocks of whole rows through
  \code{terra::readStart()} and \code{terra::writeStart()}. A block's values, the layers read and
  three copies of the layers written, take at most 16 MiB (larger blocks are slower: their memory
  comes fresh from the system each time), or less when terra's options
  \code{memmax} or \code{memfrac} (\code{terra::terraOptions()}) allow less (with \code{cores},
  each worker holds at most two blocks); GDAL's block cache is
  held at 64 MiB while the file is written, and restored afterwards, so memory stays bounded
  whatever the size of the grid (\file{BENCHMARKS.md} in the package's sources has the peak memory
  of a year over a 0.25-degree grid, 3 GB as doubles). A progress bar shows as terra's own
  functions show one: when the call takes more blocks than terra's option \code{progress}.

  \strong{Datatypes.} \code{"FLT8S"} (doubles) keeps every bit, and is read back bit for bit
  (\code{Inf} and \code{-Inf} too), \code{NA} as \code{NaN}, which \code{is.na()} counts as
  missing. netCDF takes \code{"FLT8S"}, \code{"FLT4S"}, \code{"INT4S"} and \code{"INT2S"}; any
  other datatype is refused before anything is written.
  \code{"FLT4S"} halves the file but rounds each value to single precision, about seven
  significant digits (a relative error up to \eqn{6 \times 10^{-8}}{6e-8}): the values then no
  longer equal those of \code{\link{seasonalLeafN}}.

  \strong{Compression.} A GeoTIFF of doubles or floats is compressed losslessly with ZSTD at its
  fastest level and GDAL's floating-point predictor (DEFLATE with it where GDAL was built without
  ZSTD): faster than terra's default and a smaller file (\file{BENCHMARKS.md} has both), read back
  bit for bit. Options given in \code{gdal} win one by one, and a \code{COMPRESS} of one's own
  replaces the codec's options: \code{gdal = c("COMPRESS=DEFLATE", "PREDICTOR=3")} for readers
  whose GDAL lacks ZSTD (before 2.3, or built without it), \code{"COMPRESS=NONE"} for none. Other
  datatypes keep terra's default.

  \strong{Cores.} \code{cores} is the number of cores the call keeps busy, here and in the pixel
  fit (\code{\link{fitSeasonalLeafN.SpatRaster}}). Above 1, a GeoTIFF is compressed on as many of
  GDAL's threads (unless \code{gdal} sets \code{NUM_THREADS}), and, where the platform forks
  processes (not on Windows), the rows are cut into at least eight blocks a worker, each within the
  memory budget. A raster of fewer than about a million values (cells times the
  layers read and written) stays on one core. Otherwise this process computes its first rows
  (rows enough for about 65,000 values, at least one) and times them; it forks that many workers only when the other blocks would keep one core longer
  than about half a second, and a block's work costs at least ten times what handing its values
  back from a worker does (written to a file and read back, as the workers do). The workers, at a lower priority, each
  read and compute their own blocks and hand back only their values, and this process writes them
  in order while they compute. Pixel fits of 36 dates pass both from about 20,000 cells (a million values);
  the daily values of this function cost two to five times their hand-back, so that the write, not the
  computing, bounds the call: they stay in this process at every size, and a GeoTIFF of them gains
  from GDAL's threads alone. Where workers are not forked the call runs on one core, so more
  cores never lengthen it by more than that measure of a few rows. A cluster given computes each block's cells on its workers, the values
  travelling back to this process: that serves workers on other machines, and on this one a
  number is faster (\file{BENCHMARKS.md} has the times on 1 and 4 cores).

  When each form serves: \code{\link{seasonalLeafN}} for a series, a long table of rows, or one
  day over many sites; \code{\link{seasonalLeafNMatrix}} for days x sites in memory;
  \code{seasonalLeafNRaster} for a raster grid, and for results larger than memory.
}
\value{
  A \code{SpatRaster} with \code{x}'s geometry and one layer per day: in memory, or the file
  written, opened by terra.
}
\seealso{
  \code{\link{seasonalLeafNMatrix}}, \code{\link{seasonalLeafN}};
  \code{vignette("daily-values", package = "seasonalLeafN")} for a grid worked through.
}
\examples{
if (requireNamespace("terra", quietly = TRUE)) {
  grid <- terra::rast(nrows = 18, ncols = 36, xmin = -180, xmax = 180,
                      ymin = -90, ymax = 90)
  lat <- terra::init(grid, "y")
  lon <- terra::init(grid, "x")
  x <- c(2.4 + 0.4 * cos(lat * pi / 180) + 0.1 * sin(lon * pi / 90), # maxLN
         1.6 + 0.2 * cos(lon * pi / 180),                            # minLN
         round(lon / 18) + as.integer(as.Date("2025-01-20")))         # daymaxLN
  names(x) <- c("maxLN", "minLN", "daymaxLN")
  days <- seq(as.Date("2025-01-01"), by = "month", length.out = 12)
  leafN <- seasonalLeafNRaster(x, days)
  terra::time(leafN)

  ## Constant levels, and an anchor on 20 January of each year
  years <- seq(as.Date("2025-01-01"), as.Date("2034-12-31"), by = "week")
  each <- seasonalLeafNRaster(grid, years, maxLN = 2.4, minLN = 1.6,
                              daymaxLN = "01-20")

  ## Written to a GeoTIFF, block by block
  f <- file.path(tempdir(), "leafN.tif")
  leafN <- seasonalLeafNRaster(x, days, filename = f, overwrite = TRUE)
  # terra keeps the layers' time in the sidecar
  unlink(c(f, paste0(f, ".aux.json")))
}
}
\keyword{spatial}
\keyword{models}
