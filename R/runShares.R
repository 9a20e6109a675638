# runShares(): a share of the work per future, and each share whose job the backend lost (killed,
# cancelled, its node gone: a FutureError, not an error of the share's own code) submitted again,
# so that every share's value comes back once, in the order of the shares, or an error names the
# shares that gave none. The jobs of a
# batchtools plan are submitted without batchtools' pause after each, so that they start together.

runShares <- function(shares, FUN, ..., retries = 1L, packages = "seasonalLeafN") {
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
    args <- list(...)
    # batchtools pauses after each job it submits (its scheduler latency, a second on Slurm), so
    # that the shares' jobs, submitted one by one, would start a second apart: they go without
    # the pause, unless the plan sets one.
    stack <- future::plan("list")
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
    # No incomplete set is handed on (a mosaic of tiles with holes): the missing shares are named.
    missing <- which(nzchar(failed))
    if (length(missing))
        signal_error(sprintf("%d of %d shares gave no value (share%s %s): %s", length(missing), n,
                             if (length(missing) > 1L) "s" else "", paste(missing, collapse = ", "),
                             paste(failed[missing], collapse = "; ")), call, kind = "job")
    names(values) <- names(shares)
    attr(values, "attempts") <- attempts
    values
}
