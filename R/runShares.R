# runShares(): a share of the work per future, and each share whose job the backend lost (killed,
# cancelled, its node gone: a FutureError, not an error of the share's own code) submitted again,
# so that every share's value comes back once, in the order of the shares, or an error names the
# shares that gave none. The jobs of a
# batchtools plan are submitted without batchtools' pause after each, so that they start together;
# under a Slurm plan of future.batchtools every share goes in one job array (array_shares()).

runShares <- function(shares, FUN, ..., retries = 1L, packages = "seasonalLeafN", array = TRUE) {
    call <- sys.call()
    if (!requireNamespace("future", quietly = TRUE))
        signal_error("runShares() needs the future package", call)
    if (is.data.frame(shares))
        signal_error("'shares' must be a list of shares, not one data frame: split() it", call)
    if (!is.list(shares))
        signal_error("'shares' must be a list", call)
    if (!is.function(FUN))
        signal_error("'FUN' must be a function", call)
    if (!is.numeric(retries) || length(retries) != 1L || is.na(retries) || retries < 0 ||
        retries != round(retries) || is.infinite(retries))
        signal_error("'retries' must be a whole number, 0 or more", call)
    if (!is.null(packages) && (!is.character(packages) || anyNA(packages)))
        signal_error("'packages' must be NULL or the names of packages", call)
    check_flag(array, "array", call)
    args <- list(...)
    stack <- future::plan("list")
    if (array && length(shares) && inherits(stack[[1L]], "batchtools_slurm") && !is.null(formals(stack[[1L]])$template) &&
        requireNamespace("batchtools", quietly = TRUE))
        return(array_shares(shares, FUN, args, retries, packages, stack[[1L]], call))
    # batchtools pauses after each job it submits (its scheduler latency, a second on Slurm), so
    # that the shares' jobs, submitted one by one, would start a second apart: they go without
    # the pause, unless the plan sets one.
    if (inherits(stack[[1L]], "batchtools") &&
        !(inherits(stack[[1L]], "tweaked") && "scheduler.latency" %in% names(formals(stack[[1L]])))) {
        unpaused <- stack
        unpaused[[1L]] <- withCallingHandlers(future::tweak(stack[[1L]], scheduler.latency = 0),
                                              warning = function(w) if (grepl("unknown future argument",
                                                                              conditionMessage(w)))
                                                  invokeRestart("muffleWarning"))
        future::plan(unpaused)
        on.exit(future::plan(stack), add = TRUE)
    }
    # The future's expression sees FUN, the share and the extra arguments as its globals.
    submit <- function(share)
        future::future(do.call(FUN, c(list(share), args)), packages = packages)

    n <- length(shares)
    jobs <- lapply(shares, submit)
    attempts <- rep(1L, n)
    values <- vector("list", n)
    failed <- character(n)  # why a share has no value: every share is collected before that stops the call
    todo <- seq_len(n)
    while (length(todo)) {
        again <- integer()
        for (i in todo) {
            v <- tryCatch(list(future::value(jobs[[i]])), FutureError = identity, error = identity)
            if (!inherits(v, "condition")) {
                values[i] <- v
                next
            }
            if (!inherits(v, "FutureError")) {  # the share's own error: it would fail again
                failed[i] <- sprintf("share %d failed: %s", i, conditionMessage(v))
                next
            }
            if (attempts[i] > retries) {
                failed[i] <- sprintf("share %d failed in each of its %d attempts; the last: %s", i, attempts[i],
                                     conditionMessage(v))
                next
            }
            # The first sentence of the failure: the backend's may go on with the job's log.
            why <- sub("\\.(\\.| ).*$", "", strsplit(conditionMessage(v), "\n", fixed = TRUE)[[1L]][1L])
            message(sprintf("share %d: its job failed (%s); submitted again", i, why))
            attempts[i] <- attempts[i] + 1L
            jobs[[i]] <- submit(shares[[i]])
            again <- c(again, i)
        }
        todo <- again
    }
    share_values(values, failed, attempts, shares, call)
}

# The shares' values in their order, named as the shares, with the attempts each took as
# attribute "attempts"; or, where 'failed' gives a share a reason ("" where it has a value), an
# error naming every such share, and where the jobs' logs are when 'logs' is given: no incomplete
# set is handed on (a mosaic of tiles with holes).
share_values <- function(values, failed, attempts, shares, call, logs = NULL) {
    missing <- which(nzchar(failed))
    if (length(missing))
        signal_error(sprintf("%d of %d shares gave no value (share%s %s): %s%s", length(missing), length(shares),
                             if (length(missing) > 1L) "s" else "", paste(missing, collapse = ", "),
                             paste(failed[missing], collapse = "; "),
                             if (is.null(logs)) "" else sprintf("; the jobs' logs are in '%s'", logs)),
                     call, kind = "job")
    names(values) <- names(shares)
    attr(values, "attempts") <- attempts
    values
}

# The shares of a Slurm plan of future.batchtools as one job array: a batchtools registry of their
# own under future.cache.path, with the plan's template and resources, one sbatch for every share,
# one squeue a poll for all of them; FUN's globals found as future finds them and set in each
# job's (fresh) global environment. A share whose task left the queue without a result is
# submitted again, as the futures' route does; every share is collected before the missing are
# named. The registry is removed once every share has its value, kept (for its logs) otherwise.
array_shares <- function(shares, FUN, args, retries, packages, plan, call) {
    f <- formals(plan)
    template <- eval(f$template)
    resources <- eval(f$resources)
    if (is.null(resources))
        resources <- list()
    env <- new.env(parent = if (is.null(environment(FUN))) globalenv() else environment(FUN))
    env$.share_FUN <- FUN
    env$.share_args <- args
    globals <- future::getGlobalsAndPackages(quote(list(.share_FUN, .share_args)), envir = env, globals = TRUE)$globals
    cache <- getOption("future.cache.path", file.path(getwd(), ".future"))
    dir.create(cache, recursive = TRUE, showWarnings = FALSE)
    dir <- tempfile("shares-", normalizePath(cache))
    # batchtools' notes and progress bars are not the user's.
    old <- options(batchtools.progress = FALSE, batchtools.verbose = FALSE)
    on.exit(options(old), add = TRUE)
    quiet <- function(expr) {
        out <- NULL
        utils::capture.output(out <- suppressMessages(expr))
        out
    }
    reg <- quiet(batchtools::makeRegistry(dir, conf.file = NA, packages = unique(c("seasonalLeafN", packages)),
                                          make.default = FALSE))
    reg$cluster.functions <- batchtools::makeClusterFunctionsSlurm(template, array.jobs = TRUE, scheduler.latency = 0)
    quiet(batchtools::batchMap(share_job, shares, more.args = list(globals = globals), reg = reg))
    n <- length(shares)
    ids <- seq_len(n)
    submit <- function(ids) quiet(batchtools::submitJobs(data.frame(job.id = ids, chunk = 1L),
                                                         resources = c(resources, list(chunks.as.arrayjobs = TRUE)),
                                                         reg = reg))
    wait <- getOption("future.wait.interval", 0.2)
    attempts <- rep(1L, n)
    values <- vector("list", n)
    failed <- character(n)
    submit(ids)
    todo <- ids
    while (length(todo)) {
        quiet(batchtools::waitForJobs(todo, sleep = function(i) wait, expire.after = 3L, reg = reg))
        done <- intersect(todo, batchtools::findDone(todo, reg = reg)$job.id)
        for (i in done) {
            v <- batchtools::loadResult(i, reg = reg)
            if (inherits(v, "seasonalLeafN_share_failure")) failed[i] <- sprintf("share %d failed: %s", i, v$message)
            else values[i] <- list(v)
        }
        errors <- batchtools::getErrorMessages(batchtools::findErrors(todo, reg = reg), reg = reg)
        for (k in seq_len(nrow(errors)))
            failed[errors$job.id[k]] <- sprintf("share %d failed: %s", errors$job.id[k], errors$message[k])
        lost <- setdiff(todo, c(done, errors$job.id))
        again <- lost[attempts[lost] <= retries]
        for (i in setdiff(lost, again))
            failed[i] <- sprintf("share %d failed in each of its %d attempts; the last: its job left the queue without a result",
                                 i, attempts[i])
        for (i in again)
            message(sprintf("share %d: its job failed (it left the queue without a result); submitted again", i))
        attempts[again] <- attempts[again] + 1L
        if (length(again))
            submit(again)
        todo <- again
    }
    values <- share_values(values, failed, attempts, shares, call, logs = dir)
    unlink(dir, recursive = TRUE)
    values
}

# A task of the array: FUN's globals put where FUN (its environment the global one, as most are)
# finds them, in the job's own R process; then FUN on the share. An error of FUN comes back as
# its message, for the share's error as the futures' route words it.
share_job <- function(share, globals) {
    list2env(globals, envir = globalenv())  # a Slurm task's own process, never the user's session
    tryCatch(do.call(globals$.share_FUN, c(list(share), globals$.share_args)),
             error = function(e) structure(list(message = conditionMessage(e)), class = "seasonalLeafN_share_failure"))
}
