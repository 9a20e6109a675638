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
  element 0, neither read nor written. A count of 0 or less does nothing. The calling contract in
  the routine's own terms (what it reads and writes, shared storage, threads) is in the header
  \file{src/TOPLNseasonal.h} of the package's source repository; this page keeps what an R caller
  needs.

  \strong{Types are not checked.} The package registers no routines, so R does not know the
  argument types, and a double where an integer is expected is read as the wrong number without
  any error: an anchor of \code{60} instead of \code{60L} is read as day 0 on little-endian
  machines (see the examples). Give every argument its type with \code{as.integer()} or
  \code{as.double()}, or set \code{storage.mode(x) <- "integer"} on vectors you keep. Other types
  are worse: \code{.C} hands the routine a pointer to whatever R holds, and a function, list,
  environment or character vector as \code{leafN} (or as any other argument) makes the routine
  write over or read from memory that is not a vector of numbers, which crashes R (a segmentation
  fault) or corrupts it silently.

  \strong{Lengths are not checked.} Vectors shorter than \code{n + 1} corrupt memory.
  \code{options(CBoundsCheck = TRUE)} makes \code{.C} put a few guard bytes (64) on each side of
  each vector it hands over and check them afterwards: an overrun of a few values past the end
  of \code{leafN} (the guard holds 8 doubles; about 10 are caught), or an integer \code{leafN},
  which holds half the bytes, is then reported as an error, \dQuote{array over-run in .C(...) in
  double argument 8} (\dQuote{in integer argument 8} for the integer \code{leafN}). A larger overrun writes past the
  guard bytes into R's own memory first, and R may abort at once (for example with
  \dQuote{malloc(): invalid size}) before any check runs. Nothing guards a \code{day} shorter than
  \code{n + 1}, which is only read. When the routine is given as the object
  \code{TOPLNseasonal}, that message names it \code{.C("\\001")}, \code{.C("")} or similar: R
  fills in no name for a routine passed as a \code{NativeSymbolInfo} and prints whatever bytes
  its name buffer holds.
  Registering the routine would not change that; calling it by name,
  \code{.C("TOPLNseasonal", ..., PACKAGE = "seasonalLeafN")}, gives the message with its name.

  \strong{NA is not passed through.} Without \code{NAOK = TRUE}, \code{.C} refuses any \code{NA},
  \code{NaN} or infinite value (\dQuote{NAs in foreign function call}). With it, the values reach
  the routine as R stores them: an \code{NA} day, anchor or cycle length is the integer
  -2147483648, which the routine reads as a day or a length like any other and turns into a number
  (an \code{NA} day gives the value at day -2147483648, \code{2.578631} in the wrapper below); an
  \code{NA} level or latitude is a NaN. A latitude that is not a number is copied into every
  element and \code{sin} is not called, so \code{NA} gives \code{NA} and \code{NaN} gives
  \code{NaN}; an \code{NA} level gives \code{NA} on x86-64 (IEEE arithmetic keeps the NaN, and
  R's \code{NA} is one, but not every processor keeps which one). Map \code{NA} to \code{NA}
  yourself, as the wrapper below does, or call \code{\link{seasonalLeafN}}, which does.

  Where \code{seasonalLeafN} refuses, the routine keeps IEEE arithmetic: a \code{dayinyear} of 0
  gives \code{NaN}; an infinite level gives \code{Inf} or \code{NaN} (an infinite midpoint plus an
  infinite swing of the other sign is \code{NaN}, and equal infinite levels give \code{NaN} on
  every day); levels whose sum overflows give an infinite midpoint (equal levels of \code{1e308}
  give \code{Inf}).

  Loading the library runs none of the routine's code, and the library exports this one routine.
  R resolves it by name, and \code{R CMD check} notes that no routines are registered.
}
\section{From another package}{
  Import the symbol, which also loads this package's library; the imported object needs no
  \code{PACKAGE} argument, and \code{R CMD check} raises no \dQuote{Foreign function call to a
  different package} NOTE. The wrapper below leaves \code{NA} days out of the call and gives them
  \code{NA}; an \code{NA} latitude comes back as \code{NA} through \code{NAOK = TRUE}:
  \preformatted{
# DESCRIPTION
Imports: seasonalLeafN
# NAMESPACE
importFrom(seasonalLeafN, TOPLNseasonal)
# R code
leafN_of <- function(day, lat) {
    day <- as.integer(day)
    ok <- which(!is.na(day))
    leafN <- rep(NA_real_, length(day))
    leafN[ok] <- .C(TOPLNseasonal, 2.4, 1.6, c(0L, day[ok]), 20L, 365L, as.double(lat),
                    length(ok), leafN = double(length(ok) + 1L), NAOK = TRUE)$leafN[-1L]
    leafN
}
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
    .C(TOPLNseasonal, 3, 1, c(0L, 60L), anchor, 365L, 52, 1L,
       leafN = double(2))$leafN[2]
one_day(60L)   # day 60 with anchor 60: the lowest point
one_day(60)    # the double 60: read as the integer 0 on little-endian machines
}
\keyword{datasets}
\keyword{interface}
