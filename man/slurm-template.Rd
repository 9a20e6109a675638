\name{slurm-template}
\alias{slurm-template}
\alias{slurm.tmpl}
\title{The Slurm Job Template Shipped with the Package}
\description{
  A \pkg{batchtools} template for the Slurm scheduler, with which
  \code{future.batchtools::batchtools_slurm} (or \code{batchtools::makeClusterFunctionsSlurm})
  submits each future as a job. Its file is found with
  \code{system.file("templates", "slurm.tmpl", package = "seasonalLeafN")}.
}
\section{Resources}{
  Set as the \code{resources} list of the plan. All are optional. Each is checked in R before the
  job's script is written, and a name the template does not know or a value its resource does not
  take stops the submission with an error (class \code{"seasonalLeafN_argument"}) that names it:
  a misspelt resource does not pass unseen, and no value can add a shell command or a directive to
  the script.
  \describe{
    \item{\code{walltime}}{the job's time limit: seconds as a number (rounded up to whole minutes,
      as Slurm counts them), or a Slurm time as a string, such as \code{"01:30:00"} or
      \code{"1-00:00:00"}; positive (0 would mean no limit to Slurm). Unset, the partition's default
      limit applies.}
    \item{\code{memory}}{the job's memory (\code{--mem}): megabytes as a number, or a Slurm size as
      a string of digits with an optional unit K, M, G or T, such as \code{"4G"}; positive. Unset,
      the partition's default applies.}
    \item{\code{cpus}}{the CPUs of the job's one task (\code{--cpus-per-task}): a positive whole
      number; default 1.}
    \item{\code{partition}}{the partition (queue) to submit to: letters, digits, \code{_},
      \code{.} and \code{-} (several joined by \code{,}); unset, the cluster's default.}
    \item{\code{module}}{environment modules to load before R starts, written as one
      \code{module load} line, such as \code{"R/4.2.2"}: letters, digits, \code{_}, \code{.},
      \code{+}, \code{/} and \code{-}; unset, no such line.}
    \item{\code{rlibs}}{the R libraries each job loads packages from, written as \code{R_LIBS} in
      the job's script itself, so that a job does not depend on what the submitting shell
      exported; default: the \code{.libPaths()} of the session that submits. They must be paths
      that the compute nodes see, on a shared file system, without \code{:}.}
  }
  The resources that \pkg{batchtools} reads itself on the node (\code{ncpus},
  \code{omp.threads}, \code{blas.threads}, \code{pm.backend}, \code{foreach.backend},
  \code{chunks.as.arrayjobs}, \code{measure.memory}) pass through.
}
\details{
  Each job is one task; its output and errors go to the log file \pkg{batchtools} names (made an
  absolute path, as Slurm resolves relative ones against the job's own directory). Every path is
  quoted (the log file in the directives, the libraries and the registry's job file on the command
  lines), so that a space or a quote in a path is kept; a newline, a double quote, a backquote,
  \code{$} or a backslash in a path is refused. A site whose cluster needs more (an account, a
  QoS, a constraint) copies the file and adds its \code{#SBATCH} lines before the first command,
  where Slurm reads them; a template of its own (or for another scheduler) takes its values from
  the same checks, as this one does at its top.

  What a first cluster run meets (the library and the registry where the nodes see them, shares
  worth minutes, limits, \env{USER}) is in the section on cluster schedulers of the vignette.
}
\seealso{
  \code{\link{runShares}}; the section on cluster schedulers of
  \code{vignette("daily-values", package = "seasonalLeafN")}.
}
\examples{
template <- system.file("templates", "slurm.tmpl", package = "seasonalLeafN")
cat(readLines(template, n = 12), sep = "\n")
\dontrun{
future::plan(future.batchtools::batchtools_slurm, template = template,
             resources = list(walltime = "00:20:00", memory = "2G", cpus = 1,
                              partition = "short", rlibs = "/shared/R/library"))
}
}
\keyword{documentation}
