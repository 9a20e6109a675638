# Workers for 'cores': the number of cores a run keeps busy, forked workers that each read and
# compute their own blocks and hand back only their values, and a cluster given, among whose
# workers each block's cells are split.

# What 'cores' asks for, as terra takes it: list(n, cl), n the cores the run may keep busy (forked
# workers computing blocks, GDAL's threads compressing a GeoTIFF) and cl a cluster of package
# parallel given (NULL otherwise), whose workers compute each block's cells.
raster_cores <- function(cores, call) {
    if (inherits(cores, "cluster"))
        return(list(n = length(cores), cl = cores))
    if (!is.numeric(cores) || length(cores) != 1L || is.na(cores) || cores < 1 || cores != trunc(cores))
        signal_error("'cores' must be a positive whole number or a cluster of package parallel", call)
    list(n = as.integer(min(cores, 1024L)), cl = NULL)
}

# Whether this platform forks workers (not Windows).
can_fork <- function() .Platform$OS.type == "unix"

# The seconds of one core's work beyond which forking workers pays for their start (a few
# milliseconds each), the values (cells x layers read and written) of the probe that measures it
# (rows enough for them, at least one), the values below which a raster is not worth measuring (a
# few hundredths of a second of one core), how many times the cost of handing
# a block's values back its work must be (daily values cost two to five times that, and four
# workers computing them are slower than this process alone: its writing is the bottleneck;
# pixel fits cost hundreds of times that), and the priority (nice) of the workers.
fork_pays <- 0.5
fork_probe <- 2^16
fork_least <- 2^20
fork_gain <- 10
worker_nice <- 10L

# The seconds it takes to hand the values 'v' back from a worker: their bytes at the rate of a
# file round trip as forked_blocks() makes it (written and read back), measured once a session,
# so that a run deciding whether to fork writes no file of its own block.
hand_back <- function(v) length(v) * 8 / hand_back_rate()

# Bytes a second through a file of tempdir() and back: the median of three round trips of 4 MiB,
# on the first call.
hand_back_rate <- local({
    rate <- NULL
    function() {
        if (is.null(rate)) {
            path <- tempfile("measure-")
            on.exit(unlink(path))
            v <- as.double(seq_len(2^19))
            took <- stats::median(vapply(1:3, function(i) {
                started <- Sys.time()
                writeBin(v, path)
                readBin(path, "double", length(v))
                as.double(Sys.time() - started, units = "secs")
            }, 0))
            rate <<- length(v) * 8 / max(took, 1e-6)
        }
        rate
    }
})

# Blocks 'blocks' of a run on 'workers' forked processes, forked once (a process forked later would
# share the pages this one is filling, and each write to them would copy a page): each worker
# claims the first block no other has claimed (a directory of 'dir' renamed to the block's: the
# rename is atomic), computes it through block(i), a numeric matrix or vector, and leaves its values in a
# file of 'dir' (a pipe between processes carries them several times slower), so that a worker
# whose blocks go faster takes more of them and the last ones end together; a block is claimed
# only once this process has taken the block 2 x workers before it, so that at most two blocks a
# worker are held. This process takes them in order, take(i, values) with the values as a
# vector, while the workers compute; started() runs once they are. An error in a worker is
# signalled here as it was raised there (values it cannot write in full, a full disk, are an error
# of kind "file"), and a worker that ends without its block (killed) is an
# error of kind "job" with the user's 'call'; the workers still running when this ends (an error,
# an interrupt) are stopped by their process ids.
forked_blocks <- function(blocks, workers, block, take, dir, started = function() NULL, call = NULL) {
    n <- length(blocks)
    workers <- min(workers, n)
    ahead <- 2L * workers
    path_of <- function(j) file.path(dir, j)
    claim_of <- function(j) file.path(dir, paste0("claim-", j))
    taken_of <- function(j) file.path(dir, paste0("taken-", j))
    parent <- Sys.getpid()
    # A worker whose parent is gone (killed outright: SIGKILL, or a signal R does not catch) has
    # no one to take its blocks: it removes the blocks' directory and kills itself, rather than
    # wait (a forked child that returns waits for its parent's word to exit).
    orphaned <- function() {
        if (process_alive(parent))
            return(FALSE)
        unlink(dir, recursive = TRUE)
        tools::pskill(Sys.getpid(), tools::SIGKILL)
        TRUE
    }
    worker <- function() {
        mine <- file.path(dir, paste0("worker-", Sys.getpid()))
        # However it ends (its blocks done, the blocks' directory gone, an error), a worker whose
        # parent is gone ends itself.
        on.exit(orphaned())
        j <- 0L
        repeat {
            # The next block no other worker has claimed. A claim is a directory that names its
            # worker from the start: made under this worker's own name with its process id in it,
            # then renamed to the block's claim, which fails where another's (never empty) is. A
            # worker killed at any point leaves either no claim or one that names it.
            repeat {
                j <- j + 1L
                if (j > n)
                    return(TRUE)
                if (file.exists(claim_of(j)))
                    next
                if (!dir.exists(mine)) {
                    dir.create(mine)
                    file.create(file.path(mine, Sys.getpid()))
                }
                if (suppressWarnings(file.rename(mine, claim_of(j))))
                    break
            }
            polls <- 0L
            while (j > ahead && !file.exists(taken_of(j - ahead))) {
                polls <- polls + 1L
                if (polls %% 100L == 0L && orphaned())
                    return(FALSE)
                Sys.sleep(0.005)
            }
            if (orphaned())
                return(FALSE)
            out <- as.double(block(blocks[j]))
            part <- paste0(path_of(j), ".part")
            if (!write_doubles(out, part) || !file.rename(part, path_of(j)))
                signal_error(sprintf("the values of block %d of %d cannot be written to '%s' (is the disk full?)",
                                     blocks[j], max(blocks), dir), call, "file")
        }
    }
    jobs <- lapply(seq_len(workers), function(k) parallel::mcparallel(worker(), silent = TRUE))
    # This process writes every block: it is the run's bottleneck wherever writing costs as much as
    # computing, and the workers, lowered in priority, take only the cores it leaves.
    for (p in jobs) tools::psnice(p$pid, worker_nice)
    names(jobs) <- vapply(jobs, function(p) as.character(p$pid), "")
    on.exit(if (length(jobs)) {
        for (p in jobs) tools::pskill(p$pid)
        suppressWarnings(parallel::mccollect(jobs, wait = TRUE))
    })
    started()
    # The workers that ended, collected; the first error among them signalled.
    collect <- function(wait) {
        done <- parallel::mccollect(jobs, wait = wait)
        jobs[names(done)] <<- NULL
        for (v in done)
            if (inherits(v, "try-error"))
                stop(attr(v, "condition"))
    }
    # Whether block j will not come: its worker ended without it (killed: out of memory, a
    # signal), or no worker is left to claim it.
    lost <- function(j) {
        if (file.exists(path_of(j)))
            return(FALSE)
        if (!length(jobs))
            return(TRUE)
        owner <- list.files(claim_of(j))
        length(owner) > 0L && !owner[1L] %in% names(jobs)
    }
    for (j in seq_len(n)) {
        polls <- 0L
        while (!file.exists(path_of(j))) {
            polls <- polls + 1L
            if (polls %% 50L == 0L) {
                collect(FALSE)
                if (lost(j))
                    signal_error(sprintf("the worker computing block %d of %d ended without it (killed?)",
                                         blocks[j], max(blocks)), call, "job")
            }
            Sys.sleep(0.002)
        }
        v <- readBin(path_of(j), "double", file.size(path_of(j)) / 8)
        unlink(path_of(j))
        file.create(taken_of(j))
        take(blocks[j], v)
    }
    collect(TRUE)
}

# fun(v, lat, ...) over the block's cells, split among the workers of 'cl' by ranges of cells
# (all of them in this process when cl is NULL); the parts are bound by rows. 'fun' should live
# in a namespace (a package function), so that workers find it by name.
raster_map <- function(cl, fun, v, lat, args) {
    if (is.null(cl) || nrow(v) < 2L * length(cl))
        return(call_block(fun, v, lat, args))
    parts <- parallel::splitIndices(nrow(v), length(cl))
    jobs <- lapply(parts, function(i) list(v = v[i, , drop = FALSE], lat = if (!is.null(lat)) lat[i]))
    do.call(rbind, parallel::parLapply(cl, jobs, run_part, what = fun, extra = args))
}

# One worker's part; a function of the namespace, so that no block travels with it.
run_part <- function(job, what, extra) call_block(what, job$v, job$lat, extra)

# fun(v, lat, <args>) through do.call(): the block goes by name, so that an error's call does not
# print its values; the arguments are evaluated as do.call() evaluates them, so a call among them
# must come wrapped in quote() (call("quote", call)).
call_block <- function(fun, v, lat, args) do.call(fun, c(list(quote(v), quote(lat)), args))
