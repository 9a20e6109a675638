# The plan of the valgrind step (tools/check-memory.sh): runs the unit tier natively, its files
# side by side, and records for each test whether it calls the routine (every .C call of
# TOPLNseasonal, from the package or from a test, in R or in a process R forked) and its time.
# Memcheck sees into the routine only through such calls, so a test that makes none is left out of
# the memcheck run (the native runs of the unit tier, R CMD check's and UBSan's, keep it), and so
# is a file that makes none. The files left are dealt into shards, balanced by their times.
# Writes to OUT: shards.txt (a test_check() filter a line), left-out.tsv (file and test a line)
# and times.tsv (each file's native seconds and calls of the routine).
# Usage: Rscript tools/memcheck-plan.R SHARDS OUT  (from the repository root)
args <- commandArgs(TRUE)
shards <- as.integer(args[1L])
out <- args[2L]
suppressPackageStartupMessages({
    library(testthat)
    library(seasonalLeafN)
})

# Every .C call of the routine counts, whatever the name or symbol object it goes by; a forked
# process leaves a file behind instead, since its count dies with it. The tests' calls are seen
# through a trace of .C (their code is not compiled: R_ENABLE_JIT=0, set by the caller). The
# package's byte-compiled functions call .C past any trace, so each function of its namespace that
# calls .C is replaced by its source with a count before each call.
calls <- new.env()
calls$n <- 0
# The process that counts, and the prefix of its forked processes' files (set again in each file's
# process).
calls$pid <- Sys.getpid()
calls$marks <- file.path(tempdir(), paste0("routine-called-", calls$pid, "-"))
count_call <- function(name = "TOPLNseasonal") {
    if (identical(if (is.character(name)) name else name$name, "TOPLNseasonal")) {
        calls$n <- calls$n + 1
        if (Sys.getpid() != calls$pid) file.create(paste0(calls$marks, Sys.getpid()))
    }
}
invisible(suppressMessages(trace(".C", quote(count_call(..1)), print = FALSE, where = baseenv())))
counting <- function(e) {
    if (!is.call(e)) return(e)
    if (identical(e[[1L]], quote(.C))) return(call("{", call("count_call", e[[2L]]), e))
    for (i in seq_along(e)) if (is.call(e[[i]])) e[[i]] <- counting(e[[i]])
    e
}
ns <- asNamespace("seasonalLeafN")
exported <- as.environment("package:seasonalLeafN")
environment(count_call) <- ns  # found from the package's functions
for (name in ls(ns, all.names = TRUE)) {
    f <- get(name, ns)
    if (!is.function(f) || is.primitive(f) || identical(b <- counting(body(f)), body(f))) next
    body(f) <- b
    for (where in c(ns, if (exists(name, exported, inherits = FALSE)) exported)) {
        unlockBinding(name, where)
        assign(name, f, where)
        lockBinding(name, where)
    }
}
assign("count_call", count_call, globalenv())
# The counts must see the package's own calls, or every test would look as if it made none.
before <- calls$n
invisible(seasonalLeafN(1:3, 3, 1, 1L, 45))
invisible(.C("TOPLNseasonal", 3, 1, 0:1, 0L, 365L, 45, 1L, double(2), PACKAGE = "seasonalLeafN"))
if (calls$n < before + 2) stop("the calls of the routine are not counted", call. = FALSE)
forked_calls <- function() {
    m <- Sys.glob(paste0(calls$marks, "*"))
    unlink(m)
    length(m)
}

# One row a test: its file, its description, whether the routine was called during it.
Recorder <- R6::R6Class("Recorder", inherit = testthat::Reporter, public = list(
    rows = NULL, file = NA_character_, before = 0,
    start_file = function(file) self$file <- file,
    start_test = function(context, test) {
        forked_calls()
        self$before <- calls$n
    },
    end_test = function(context, test) {
        called <- calls$n > self$before || forked_calls() > 0L
        self$rows <- rbind(self$rows, data.frame(file = self$file, test = test, called = called))
    }))

run_file <- function(path) {
    calls$pid <- Sys.getpid()
    calls$marks <- file.path(tempdir(), paste0("routine-called-", calls$pid, "-"))
    recorder <- Recorder$new()
    n0 <- calls$n
    t0 <- proc.time()[["elapsed"]]
    testthat::test_file(path, reporter = recorder, package = "seasonalLeafN", load_package = "installed",
                        stop_on_failure = FALSE)
    list(file = basename(path), secs = proc.time()[["elapsed"]] - t0,
         calls = calls$n - n0 + forked_calls(), tests = recorder$rows)
}

files <- list.files("tests/testthat", "^test.*\\.[rR]$", full.names = TRUE)
# terra under memcheck: 90 s to load it (test-raster-io.R says why its file is left out).
files <- files[basename(files) != "test-raster-io.R"]
# Longest first, one process a core: each file runs whole in one process.
files <- files[order(-file.size(files))]
runs <- parallel::mclapply(files, run_file, mc.cores = max(1L, shards), mc.preschedule = FALSE)
# A file whose native run ended its process (a crash in the routine, say) is kept whole, for
# memcheck to say why.
for (i in which(!vapply(runs, is.list, NA))) {
    cat("plan: the native run of", basename(files[i]), "delivered nothing; all its tests kept\n")
    runs[[i]] <- list(file = basename(files[i]), secs = 1e6, calls = 1,
                      tests = data.frame(file = character(), test = character(), called = logical()))
}
tests <- do.call(rbind, lapply(runs, `[[`, "tests"))
times <- data.frame(file = vapply(runs, `[[`, "", "file"), secs = vapply(runs, `[[`, 0, "secs"),
                    calls = vapply(runs, `[[`, 0, "calls"))
write.table(times, file.path(out, "times.tsv"), sep = "\t", quote = FALSE, row.names = FALSE)
# A test left out is one that calls nothing wherever its description occurs.
quiet <- tests[!tests$test %in% tests$test[tests$called], c("file", "test")]
quiet <- quiet[quiet$file %in% times$file[times$secs < 1e6], ]
write.table(quiet, file.path(out, "left-out.tsv"), sep = "\t", quote = FALSE, row.names = FALSE,
            col.names = FALSE)

kept <- times[times$calls > 0, ]
name_of <- function(f) sub("^test[-_]?", "", sub("\\.[rR]$", "", f))
load <- numeric(min(shards, nrow(kept)))
group <- vector("list", length(load))
for (i in order(-kept$secs)) {
    k <- which.min(load)
    load[k] <- load[k] + kept$secs[i] + 0.01
    group[[k]] <- c(group[[k]], name_of(kept$file[i]))
}
writeLines(vapply(group, function(g) sprintf("^(%s)$", paste(g, collapse = "|")), ""),
           file.path(out, "shards.txt"))
cat(sprintf("plan: %d of %d files call the routine, in %d shards; %d tests that call it nowhere left out\n",
            nrow(kept), nrow(times), length(group), nrow(quiet)))
