\name{anchorEachYear}
\alias{anchorEachYear}
\title{An Anchor Day in Each Day's Own Year}
\description{
  Gives, for each day, the same month and day in that day's own calendar year: the anchor that
  \code{\link{seasonalLeafN}} takes as one \code{daymaxLN} per day, so that every year's curve
  starts afresh on its own day and does not drift against the calendar.
}
\usage{
anchorEachYear(day, monthday)
}
\arguments{
  \item{day}{the days: a \code{Date} vector, or whole day numbers (days since 1970-01-01, as
    \code{seasonalLeafN} takes them). \code{NA} days give \code{NA}.}
  \item{monthday}{one month and day as a string \code{"MM-DD"}, such as \code{"01-20"} for 20
    January. \code{"02-29"} is allowed.}
}
\details{
  Years are those of the proleptic Gregorian calendar that R's Dates use. In years without
  29 February, \code{"02-29"} gives 28 February, the last day of February; other month-days exist
  in every year.

  The work is done once for each year the days span, or, when they span more years than there
  are days, once for each year among the days; each day only looks its anchor up. So a million
  days take milliseconds, where building the anchors from the formatted year of each day
  (\code{as.Date(paste0(format(day, "\%Y"), "-01-20"))}) takes seconds, and two days millions of
  years apart cost no more than two days.

  Dates further than \eqn{2^{50}}{2^50} days (about \eqn{3 \times 10^{12}}{3e12} years) from
  1970-01-01, and infinite Dates, lie beyond the calendar: their anchor is \code{NA}.
}
\value{
  A vector as long as \code{day}, with its names: Dates when \code{day} holds Dates, and integer
  day numbers otherwise, \code{NA} where an anchor would fall outside -2147483647 to 2147483647.
}
\seealso{
  \code{\link{seasonalLeafN}}, whose details describe the calendar drift.
}
\examples{
days <- seq(as.Date("2023-12-30"), as.Date("2024-01-02"), by = "day")
anchorEachYear(days, "01-20")
# 28 February in 2023
anchorEachYear(as.Date(c("2023-06-01", "2024-06-01")), "02-29")

## Thirty years, each anchored on its own 20 January
days <- seq(as.Date("2000-01-01"), as.Date("2029-12-31"), by = "day")
leafN <- seasonalLeafN(days, 2.4, 1.6, anchorEachYear(days, "01-20"), lat = 52)
}
\keyword{chron}
