\name{runShares}
\alias{runShares}
\title{Shares of Work as Futures, Lost Jobs Submitted Again}
\description{
  Runs \code{FUN} on each share of the work as a future of the current \pkg{future} plan (the
  cores of this machine, or jobs of a cluster scheduler through \pkg{future.batchtools}), and
  submits again each share whose job the backend lost: cancelled, killed for exceeding its time or
  memory, or gone with its node. Every share's value comes back once, in the order of the shares.
}
\usage{
runShares(shares, FUN, ..., retries = 1L, packages = "seasonalLeafN",
          array = TRUE)
}
\arguments{
  \item{shares}{a list: one element per job, passed to \code{FUN} as its first argument, such as
    row blocks of a grid or groups of sites; a data frame is refused: \code{split()} it into such a
    list first.}
  \item{FUN}{the function each job runs on its share.}
  \item{\dots}{further arguments of \code{FUN}, the same for every share.}
  \item{retries}{how many times a share whose job was lost is submitted again: a whole number,
    0 or more.}
  \item{packages}{the packages each job attaches before it runs \code{FUN}, or \code{NULL}.}
  \item{array}{\code{TRUE} or \code{FALSE}: under a plan of
    \code{future.batchtools::batchtools_slurm} with a template, whether the shares go to Slurm as
    the tasks of one job array (one submission for all of them) rather than as a future each.}
}
\details{
  All shares are submitted at once; their values are then collected in order. Under a Slurm plan
  of \pkg{future.batchtools} (\code{batchtools_slurm} with a template, such as the one of
  \code{\link{slurm-template}}) the shares go, by default, as one job array: a \pkg{batchtools}
  registry of their own under the option \code{future.cache.path} (kept, with the jobs' logs,
  when a share gives no value; removed otherwise), the plan's template and resources, one
  \code{sbatch} for all of them and one look at the queue for all of them each time the option
  \code{future.wait.interval} (0.2 s unless set) passes. \code{FUN}'s globals are found as
  \pkg{future} finds them and set in each job's global environment. A task that leaves the queue
  without a result (cancelled, killed, its node gone) counts as lost, and its share is submitted
  again, as one of a new array. Under any other plan, or with \code{array = FALSE}, each share is
  a future; under a plan of \pkg{future.batchtools} their jobs go without the pause \pkg{batchtools} makes after each one it
  submits (its \code{scheduler.latency}, a second on Slurm), so that they start together; a
  \code{scheduler.latency} the plan sets is kept. A job counts as lost
  when collecting its value signals a \code{FutureError}, as \pkg{future.batchtools} does for a job
  that left the scheduler's queue without a result; the share is then submitted again, with a
  message naming it. An error of \code{FUN}'s own code on its share is not retried (it would fail
  again). Every share is collected before a share without a value stops the call, so that the
  error names all of them: an incomplete set (tiles of a mosaic with holes) is never returned.

  A share that is submitted again must give the same result as its first attempt would have, and
  leave nothing behind that a second attempt would double: a job that writes a file writes it
  under a name of its share, not one of its attempt, and to a temporary name it renames once the
  file is complete, so that the file of a killed job is replaced, not kept beside the new one.

  \code{FUN}'s globals (variables it uses from its environment) and the arguments in \code{\dots}
  are sent to each job by \pkg{future}; send file names and row ranges rather than large objects,
  and a \code{SpatRaster} only as a file name (it holds a pointer that does not travel).

  The \code{vignette("daily-values", package = "seasonalLeafN")} shows a grid written as tiles
  by Slurm jobs through the template in \code{\link{slurm-template}}.
}
\value{
  A list of the values of \code{FUN}, one per share, with the names of \code{shares}, and an
  attribute \code{"attempts"}: the number of times each share was submitted.

  Shares without a value (lost in each of their \code{retries + 1} attempts, or failed in
  \code{FUN}'s own code) stop the call with an error of class \code{"seasonalLeafN_job"} (and
  \code{"seasonalLeafN_error"}) naming each of them and its last failure.
}
\seealso{
  \code{\link{slurm-template}}, \code{future::plan}, \code{future.batchtools::batchtools_slurm}.
}
\examples{
if (requireNamespace("future", quietly = TRUE)) {
  old <- future::plan(future::sequential)
  sites <- data.frame(site = 1:6, lat = c(-40, -10, 5, 30, 50, 65),
                      maxLN = 2.5, minLN = 1.5, daymaxLN = 20L)
  # Each job reduces its sites to the lowest value of their year.
  yearly_min <- function(s, year)
    vapply(seq_len(nrow(s)), function(i)
      min(seasonalLeafN(year, s$maxLN[i], s$minLN[i], s$daymaxLN[i],
                        s$lat[i])), 0)
  out <- runShares(split(sites, rep(1:2, each = 3)), yearly_min, year = 1:365)
  unlist(out)
  attr(out, "attempts")
  future::plan(old)
}
}
