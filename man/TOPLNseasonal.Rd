\name{TOPLNseasonal}
\alias{TOPLNseasonal}
\docType{data}
\title{The Compiled Routine, for Calling Through .C Directly}
\description{
  \code{TOPLNseasonal} is the routine in the package's shared library that computes the seasonal
  leaf nitrogen, and the object of the same name that the package exports: a
  \code{NativeSymbolInfo}, the routine resolved when the package is loaded. Model code that wants
  the bare routine calls it through \code{\link{.C}}; everyone else calls
  \code{\link{seasonalLeafN}}, which checks its arguments and builds the vectors the routine needs.
}
\usage{
TOPLNseasonal
}
\format{
  An object of class \code{"NativeSymbolInfo"}, called as
  \preformatted{.C(TOPLNseasonal, maxLN, minLN, day, daymaxLN, dayinyear, lat, n, leafN, NAOK = TRUE)}
  \code{.C("TOPLNseasonal", ..., PACKAGE = "seasonalLeafN")} reaches the same routine by name.
}
\section{Arguments of the call}{
  The eight arguments, in this order and of exactly these types:
  \tabular{rllll}{
    \bold{#} \tab \bold{argument} \tab \bold{R type} \tab \bold{C type} \tab \bold{read or written} \cr
    1 \tab \code{maxLN} \tab double, length 1 \tab \code{const double *} \tab read \cr
    2 \tab \code{minLN} \tab double, length 1 \tab \code{const double *} \tab read \cr
    3 \tab \code{day} \tab integer, length \code{n + 1} \tab \code{const int *} \tab elements 2 to \code{n + 1} read \cr
    4 \tab \code{daymaxLN} \tab integer, length 1 \tab \code{const int *} \tab read \cr
    5 \tab \code{dayinyear} \tab integer, length 1 \tab \code{const int *} \tab read \cr
    6 \tab \code{lat} \tab double, length 1 \tab \code{const double *} \tab read \cr
    7 \tab \code{n} \tab integer, length 1 \tab \code{const int *} \tab read once \cr
    8 \tab \code{leafN} \tab double, length \code{n + 1} \tab \code{double *} \tab elements 2 to \code{n + 1} written
  }
  The meaning of each is that of the argument of \code{\link{seasonalLeafN}} with the same name;
  \code{n} is the number of days. Pass \code{NAOK = TRUE} when any argument may be \code{NA} or
  infinite.
}
\details{
  The routine indexes its arrays from 1: R's first element of \code{day} and \code{leafN} is its
  element 0, neither read nor written. A count of 0 or less does nothing.

  \strong{Types are not checked.} The package registers no routines, so R does not know the
  argument types, and a double where an integer is expected is read as the wrong number without
  any error: an anchor of \code{60} instead of \code{60L} is read as day 0 on little-endian
  machines (see the examples). Give every argument its type with \code{as.integer()} or
  \code{as.double()}, or set \code{storage.mode(x) <- "integer"} on vectors you keep. Nothing else
  is validated either: vectors shorter than \code{n + 1} corrupt memory, which
  \code{options(CBoundsCheck = TRUE)} makes R catch for writes past the end of \code{leafN} (and
  for an integer \code{leafN}, which holds half the bytes). Nothing guards a \code{day} shorter
  than \code{n + 1} or a count larger than the vectors.

  Where \code{seasonalLeafN} refuses, the routine keeps IEEE arithmetic: a \code{lat} that is not a
  number is copied into every element (so \code{NA} gives \code{NA}) and \code{sin} is not called;
  a \code{dayinyear} of 0 gives \code{NaN}; an infinite level gives \code{Inf} or \code{NaN} (an
  infinite midpoint plus an infinite swing of the other sign is \code{NaN}, and equal infinite
  levels give \code{NaN} on every day); levels whose sum overflows give an infinite midpoint
  (equal levels of \code{1e308} give \code{Inf}).

  Loading the library runs none of the routine's code, and the library exports this one routine.
  R resolves it by name, and \code{R CMD check} notes that no routines are registered.
}
\section{From another package}{
  Import the symbol, which also loads this package's library; the imported object needs no
  \code{PACKAGE} argument, and \code{R CMD check} raises no \dQuote{Foreign function call to a
  different package} NOTE:
  \preformatted{
# DESCRIPTION
Imports: seasonalLeafN
# NAMESPACE
importFrom(seasonalLeafN, TOPLNseasonal)
# R code
leafN_of <- function(day, lat)
    .C(TOPLNseasonal, 2.4, 1.6, c(0L, as.integer(day)), 20L, 365L, as.double(lat),
       length(day), leafN = double(length(day) + 1L), NAOK = TRUE)$leafN[-1L]
}
  From C, C++ or another host that speaks C, link the standalone library built from the same
  source instead (the file C-LIBRARY.md in the package's source repository). R does not install
  its header: a package compiled against it could not link to the routine inside this package.
}
\value{
  \code{.C} returns a list of the eight arguments as the routine left them; the values are in
  elements 2 to \code{n + 1} of the last, \code{leafN}.
}
\seealso{
  \code{\link{seasonalLeafN}}, which checks its arguments and calls this routine.
}
\examples{
## Element 1 of 'day' and 'leafN' is the routine's element 0, left alone
raw <- .C(TOPLNseasonal, 3, 1, c(0L, 1:730), 60L, 365L, 52, 730L,
          leafN = double(731))$leafN
identical(raw[-1L], seasonalLeafN(1:730, 3, 1, 60L, 52))

## Types matter: a double anchor is read as the wrong day, silently
one_day <- function(anchor)
    .C(TOPLNseasonal, 3, 1, c(0L, 60L), anchor, 365L, 52, 1L, leafN = double(2))$leafN[2]
one_day(60L)   # day 60 with anchor 60: the lowest point
one_day(60)    # the double 60 is read as the integer 0 on little-endian machines
}
\keyword{datasets}
\keyword{interface}
