# runShares(): a future per share, lost jobs submitted again, every value once and in order; and the
# shipped Slurm template rendered as batchtools renders it. The run on a real Slurm is
# tests/slurm/checks.R (make test-slurm).

test_that("bad arguments are refused by name", {
    cases <- list(
        list(quote(runShares(data.frame(a = 1:2), identity)), "'shares' must be a list of shares, not one data frame"),
        list(quote(runShares(1:3, identity)), "'shares' must be a list"),
        list(quote(runShares(list(1), "identity")), "'FUN' must be a function"),
        list(quote(runShares(list(1), identity, retries = -1)), "'retries' must be a whole number, 0 or more"),
        list(quote(runShares(list(1), identity, retries = 1.5)), "'retries' must be a whole number"),
        list(quote(runShares(list(1), identity, retries = NA)), "'retries' must be a whole number"),
        list(quote(runShares(list(1), identity, retries = c(1, 2))), "'retries' must be a whole number"),
        list(quote(runShares(list(1), identity, packages = 1)), "'packages' must be NULL or the names"),
        list(quote(runShares(list(1), identity, array = NA)), "'array' must be TRUE or FALSE"))
    expect_errors(cases)
})

# A share's function that loses its job (a FutureError, as a backend signals for a cancelled or
# killed job) on the first 'lose' attempts of the shares named in 'lossy', counted in files of 'dir'.
losing <- function(dir, lossy, lose = 1L) {
    force(dir); force(lossy); force(lose)
    function(share, times) {
        tally <- file.path(dir, share)
        n <- if (file.exists(tally)) as.integer(readLines(tally)) else 0L
        writeLines(as.character(n + 1L), tally)
        if (share %in% lossy && n < lose)
            stop(future::FutureError(sprintf("job of share %s lost", share)))
        paste(share, times)
    }
}
runs <- function(dir) vapply(sort(list.files(dir)), function(f) as.integer(readLines(file.path(dir, f))), 0L)

# On the sequential plan: runShares() itself, no other process (the unit tier).
test_that("lost jobs are submitted again, every value comes once, in the order of the shares", {
    withr::local_options(future.rng.onMisuse = "ignore")
    old <- future::plan(future::sequential)
    on.exit(future::plan(old), add = TRUE)
    shares <- list(a = "a", b = "b", c = "c", d = "d")
    cases <- list(
        "two lost once" = list(lossy = c("b", "d"), lose = 1L, retries = 1L, attempts = c(1L, 2L, 1L, 2L)),
        "one lost twice, two retries" = list(lossy = "a", lose = 2L, retries = 2L, attempts = c(3L, 1L, 1L, 1L)),
        "none lost" = list(lossy = character(), lose = 1L, retries = 0L, attempts = rep(1L, 4L)))
    for (name in names(cases)) {
        k <- cases[[name]]
        dir <- withr::local_tempdir()
        said <- character()
        out <- withCallingHandlers(
            runShares(shares, losing(dir, k$lossy, k$lose), times = 3, retries = k$retries),
            message = function(m) {
                said <<- c(said, conditionMessage(m))
                invokeRestart("muffleMessage")
            })
        resubmitted <- rep(seq_along(shares), k$attempts - 1L)
        expect_identical(sort(sub(":.*", "", said)), sprintf("share %d", resubmitted), label = name)
        if (length(said))
            expect_match(said, "its job failed \\(job of share [a-d] lost\\); submitted again", all = TRUE)
        expect_identical(out, structure(list(a = "a 3", b = "b 3", c = "c 3", d = "d 3"), attempts = k$attempts),
                         label = name)
        expect_identical(unname(runs(dir)), k$attempts, label = name)
    }
})

test_that("a share lost in every attempt stops with a job error; its own errors are not retried", {
    old <- future::plan(future::sequential)
    on.exit(future::plan(old), add = TRUE)
    dir <- withr::local_tempdir()
    e <- tryCatch(suppressMessages(runShares(list("x", "y"), losing(dir, "y", lose = 5L), times = 1, retries = 2L)),
                  error = identity)
    expect_identical(class(e), c("seasonalLeafN_job", "seasonalLeafN_error", "error", "condition"))
    expect_match(conditionMessage(e), "share 2 failed in each of its 3 attempts; the last: job of share y lost",
                 fixed = TRUE)
    expect_identical(conditionCall(e),
                     quote(runShares(list("x", "y"), losing(dir, "y", lose = 5L), times = 1, retries = 2L)))
    expect_identical(runs(dir), c(x = 1L, y = 3L))

    dir <- withr::local_tempdir()
    own <- function(share) {
        writeLines("ran", file.path(dir, share))
        stop("share's own error")
    }
    # The other shares still run; the error names every share without a value.
    e <- tryCatch(runShares(list("z", "w", "v"), function(share) if (share == "w") share else own(share)),
                  error = identity)
    expect_s3_class(e, "seasonalLeafN_job")
    expect_identical(conditionMessage(e),
                     "2 of 3 shares gave no value (shares 1, 3): share 1 failed: share's own error; share 3 failed: share's own error")
    expect_identical(sort(list.files(dir)), c("v", "z"))
})

test_that("the function's globals and extra arguments reach workers in other processes", {
    tier("integration", needs = "future")
    old <- future::plan(future::multisession, workers = 2L)
    on.exit(future::plan(old), add = TRUE)
    offset <- 10L
    f <- function(s, by) seasonalLeafN(s + offset, 2.4, 1.6, 0L, 52) * by
    out <- runShares(list(1L, 2L, 3L), f, by = 2)
    expect_identical(unlist(out), seasonalLeafN(11:13, 2.4, 1.6, 0L, 52) * 2)
})

# The template rendered as batchtools renders it: brew, with the job's variables.
render_template <- function(resources, log.file = "logs/job.log") {
    env <- list2env(list(resources = resources, job.name = "job-1", log.file = log.file,
                         uri = "/shared/registry/jobs/job-1.rds", array.jobs = FALSE, jobs = NULL))
    out <- tempfile()
    quiet <- file(nullfile(), "w")  # brew prints the errors it returns
    on.exit({ unlink(out); close(quiet) })
    withr::local_options(try.outFile = quiet)
    ok <- brew::brew(system.file("templates", "slurm.tmpl", package = "seasonalLeafN"), output = out, envir = env)
    if (inherits(ok, "try-error"))
        stop(attr(ok, "condition"))
    readLines(out)
}

test_that("the Slurm template writes the resources it is given and refuses those it does not know", {
    tier("integration", needs = "brew")
    cases <- list(
        list(list(walltime = 90, memory = 500, cpus = 4L, rlibs = "/shared/R/lib"),
             c("#SBATCH --time=2", "#SBATCH --mem=500", "#SBATCH --cpus-per-task=4",
               "export R_LIBS='/shared/R/lib'"), c("--partition", "module load")),
        list(list(walltime = "01:30:00", memory = "4G", partition = "short", module = c("gcc/12", "R/4.2.2"),
                  rlibs = c("/a b/lib", "/site")),
             c("#SBATCH --time=01:30:00", "#SBATCH --mem=4G", "#SBATCH --partition=short", "#SBATCH --cpus-per-task=1",
               "module load gcc/12 R/4.2.2", "export R_LIBS='/a b/lib:/site'"), character()),
        list(list(), c(sprintf("export R_LIBS=%s", shQuote(paste(.libPaths(), collapse = ":"))),
                       "#SBATCH --cpus-per-task=1"), c("--time", "--mem", "--partition")))
    for (case in cases) {
        lines <- render_template(case[[1L]])
        expect_identical(lines[1L], "#!/bin/bash")
        for (want in case[[2L]]) expect_true(want %in% lines, label = want)
        for (not in case[[3L]]) expect_false(any(grepl(not, lines, fixed = TRUE)), label = not)
        expect_identical(tail(lines, 1L), "Rscript -e 'batchtools::doJobCollection(\"/shared/registry/jobs/job-1.rds\")'")
        # Every directive comes before the first command, or Slurm ignores it.
        expect_true(max(grep("^#SBATCH", lines)) < min(grep("^(export|module|Rscript) ", lines)))
    }
    # Paths made absolute and quoted: a space, a quote of the shell's in the registry's path.
    lines <- render_template(list(rlibs = "/shared/R lib"), log.file = "logs dir/job.log")
    expect_true(sprintf("#SBATCH --output=\"%s\"", file.path(getwd(), "logs dir/job.log")) %in% lines)
    expect_true("export R_LIBS='/shared/R lib'" %in% lines)
})

test_that("the Slurm template refuses, by name and before any script is written, values its resources do not take", {
    tier("integration", needs = "brew")
    # Each hostile value would end in the script as a shell command, a directive or no limit.
    injected <- tempfile("injected-")
    bad <- list(list(list(walltme = 60), "unknown resource 'walltme'; it reads walltime, memory, cpus"),
                list(list(memory = c(1, 2)), "resource 'memory' must be one value"),
                list(list(rlibs = 1), "resource 'rlibs' must be paths of R libraries"),
                list(list(walltime = 0), "resource 'walltime' must be a positive number of seconds"),
                list(list(walltime = -90), "resource 'walltime' must be a positive number of seconds"),
                list(list(walltime = "00:00:00"), "resource 'walltime' must be a positive number of seconds"),
                list(list(walltime = "1:00 --exclusive"), "resource 'walltime' must be"),
                list(list(memory = -1), "resource 'memory' must be a positive number of megabytes"),
                list(list(memory = "4G\n#SBATCH --exclusive"), "resource 'memory' must be"),
                list(list(cpus = 2.5), "resource 'cpus' must be a positive whole number"),
                list(list(cpus = 3e9), "resource 'cpus' must be a positive whole number"),
                list(list(cpus = "4 --exclusive"), "resource 'cpus' must be a positive whole number"),
                list(list(partition = "short --exclusive"), "resource 'partition' must be a partition's name"),
                list(list(module = sprintf("R; touch %s", injected)), "resource 'module' must be names of modules"),
                list(list(module = c("R/4.2.2", "$(touch x)")), "resource 'module' must be names of modules"),
                list(list(rlibs = "/lib\"; touch x; \""), "'rlibs' must not hold a newline, a quote"),
                list(list(rlibs = "/a:b"), "'rlibs' must be paths without ':'"))
    for (case in bad) {
        e <- tryCatch(render_template(case[[1L]]), error = identity)
        expect_s3_class(e, "seasonalLeafN_argument")
        expect_match(conditionMessage(e), case[[2L]], fixed = TRUE)
    }
    e <- tryCatch(render_template(list(), log.file = "logs/$(touch x).log"), error = identity)
    expect_match(conditionMessage(e), "'log.file' must not hold", fixed = TRUE)
    expect_false(file.exists(injected))
})

# A batchtools-like plan that runs its futures sequentially and records the scheduler latency
# each was made with, as future.batchtools hands it to batchtools' cluster functions.
latency_plan <- function(seen) {
    strategy <- function(expr, envir = parent.frame(), substitute = TRUE, scheduler.latency = 1, ...) {
        if (substitute) expr <- substitute(expr)
        seen$latency <- c(seen$latency, scheduler.latency)
        future::sequential(expr, envir = envir, substitute = FALSE, ...)
    }
    class(strategy) <- c("batchtools_recorded", "batchtools", "uniprocess", "future", "function")
    strategy
}

test_that("a batchtools plan's shares are submitted without its pause after each job, unless the plan sets one", {
    seen <- new.env()
    strategy <- latency_plan(seen)
    cases <- list(list(plan = strategy, latency = c(0, 0, 0)),
                  list(plan = suppressWarnings(future::tweak(strategy, scheduler.latency = 2)), latency = c(2, 2, 2)))
    old <- future::plan("list")
    withr::defer(future::plan(old))
    for (k in cases) {
        future::plan(k$plan)
        before <- future::plan("list")
        seen$latency <- NULL
        expect_identical(runShares(list(1, 2, 3), function(s) s * 10), list(10, 20, 30), ignore_attr = TRUE)
        expect_identical(seen$latency, k$latency)
        expect_identical(future::plan("list"), before)  # the plan as it was
    }
})
