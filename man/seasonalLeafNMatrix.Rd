\name{seasonalLeafNMatrix}
\alias{seasonalLeafNMatrix}
\title{Seasonal Leaf Nitrogen of Many Days at Many Sites, as a Matrix}
\description{
  Gives the leaf nitrogen of every day at every site as a matrix with one row per day and one
  column per site, as \code{ts} and \code{zoo} lay out time. Each site has its own levels,
  latitude and cycle length; the anchor is given once, per site, per day (as
  \code{\link{anchorEachYear}} gives it) or per day and site.
}
\usage{
seasonalLeafNMatrix(day, maxLN, minLN, daymaxLN, lat, dayinyear = 365L,
                    anchorBy = NULL)
}
\arguments{
  \item{day}{the days, the rows: whole day numbers or a \code{Date} vector, as
    \code{\link{seasonalLeafN}} takes them. \code{NA} days give rows of \code{NA}.}
  \item{maxLN, minLN}{the two levels: one value, or one per site.}
  \item{daymaxLN}{the anchor: one value, one per site, one per day, or a matrix of one row per day
    and one column per site. Day numbers, or Dates when \code{day} holds Dates (\code{matrix()}
    and \code{cbind()} drop the class of Dates: give the matrix it again with
    \code{class(m) <- "Date"}).}
  \item{lat}{the latitude of each site (or one for all), in degrees; only its sign is used. An
    \code{sf} table of points, one per site, gives its points' latitudes, as for
    \code{\link{seasonalLeafN}}.}
  \item{dayinyear}{the length of one cycle in days: one value, or one per site.}
  \item{anchorBy}{\code{"day"} or \code{"site"}: what a vector \code{daymaxLN} follows. Needed
    only when the days and the sites are as many and \code{daymaxLN} is a vector of that length
    (one site with one anchor per day, say); the call then fails rather than guess.}
}
\details{
  The number of sites is the length of the longest of \code{maxLN}, \code{minLN}, \code{lat} and
  \code{dayinyear}, or the length (or the number of columns) of \code{daymaxLN} when that gives
  the sites; each of these has length 1 or that number. Element \code{[t, s]} is, bit for bit and
  signed zeros and \code{NA} included, \code{seasonalLeafN(day[t], maxLN[s], minLN[s], a, lat[s],
  dayinyear[s])} with \code{a} the anchor of day \code{t} at site \code{s}.

  The sine term depends on an element only through the difference of its day and its anchor, the
  cycle length and the hemisphere. The routine is called once for each pair of cycle length and
  hemisphere among the sites, over the span of differences the days and the anchors make, and each
  element looks its term up (where the differences span more days than the result holds, each
  row's or column's terms are computed on their own, in the same operations); the levels are
  combined in the routine's order of operations into the result, in blocks of 64 sites or column
  by column (row by row for a few days over many sites). The memory is the result's and, beside
  it, a row or a block's few columns, where building long vectors with \code{rep()} for
  \code{\link{seasonalLeafN}} takes several times the result. The time is less than that of
  the formula written out in R over the same matrix (\file{BENCHMARKS.md} in the package's
  sources has the figures).

  A result of hundreds of megabytes spends much of its time in the system handing out its memory
  page by page, the first time it is written. On Linux with glibc 2.35 or later and the kernel's
  transparent huge pages set to \code{madvise} or \code{always}, R started with the environment
  variable \code{GLIBC_TUNABLES=glibc.malloc.hugetlb=1} takes large blocks in huge pages: less
  time for this function and for R's other work on long vectors alike (\file{BENCHMARKS.md} has
  both). It is a setting of the user's environment, read when R starts; the package sets nothing.

  When each form serves: \code{\link{seasonalLeafN}} for a series, or a long table of rows in any
  order, and for one day over many sites, the step of a model's daily loop;
  \code{seasonalLeafNMatrix} for many days at many sites held in memory, and for a model that
  needs every day of every site before its loop; \code{\link{seasonalLeafNRaster}} for a raster
  grid, and for results larger than memory, written to a file block by block.
}
\value{
  A double matrix of \code{length(day)} rows and one column per site. Row names are the days,
  Dates as \code{"YYYY-MM-DD"} (or the names of \code{day}); column names are the names of the first
  of \code{maxLN}, \code{minLN}, \code{daymaxLN} (its column names, for a matrix), \code{lat} and
  \code{dayinyear} that has one value per site and names. Errors are of class
  \code{seasonalLeafN_argument} and name the argument.
}
\seealso{
  \code{\link{seasonalLeafN}} for one series or a long table; \code{\link{seasonalLeafNRaster}}
  for rasters; \code{\link{anchorEachYear}} for an anchor per day.
}
\examples{
days <- seq(as.Date("2025-01-01"), by = "day", length.out = 365)
sites <- data.frame(lat = c(Wageningen = 52.0, Melbourne = -37.8,
                            Manaus = -3.1),
                    maxLN = c(2.4, 2.9, 2.2), minLN = c(1.6, 1.9, 2.0))
leafN <- with(sites, seasonalLeafNMatrix(days, maxLN, minLN,
                                         as.Date("2025-01-20"),
                                         setNames(lat, rownames(sites))))
dim(leafN)
leafN[c("2025-01-20", "2025-07-20"), ]

## One anchor per day, each year's own 20 January
decade <- seq(as.Date("2020-01-01"), as.Date("2029-12-31"), by = "day")
m <- with(sites, seasonalLeafNMatrix(decade, maxLN, minLN,
                                     anchorEachYear(decade, "01-20"), lat))

## One site, an anchor per day: as many days as anchors, so say which they
## follow
x <- seasonalLeafNMatrix(days, 2.4, 1.6, anchorEachYear(days, "01-20"), 52,
                         anchorBy = "day")
}
\keyword{ts}
\keyword{models}
