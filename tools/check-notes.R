# Judges the results of R CMD check in a 00check.log: fails on any ERROR or WARNING, and on any
# NOTE that says more than the messages this package expects (tools/r-check.sh says which). The
# log is read by rcmdcheck::parse_check(); what this script adds is the package's own verdict on
# each NOTE, message by message, and the examples' timing NOTE judged on each example's own share.
# Usage: Rscript tools/check-notes.R 00check.log PKG-Ex.R LOAD_CPU LOAD_ELAPSED
# (the examples R ran, and the seconds of CPU and elapsed time that loading terra takes here).
args <- commandArgs(TRUE)
log_file <- args[1L]
examples_file <- args[2L]
load_cpu <- as.double(args[3L])
load_elapsed <- as.double(args[4L])

# One line of words with plain quotes, so that wrapping and the locale's quotes do not matter.
norm <- function(s) {
    s <- gsub("\u2018|\u2019", "'", enc2utf8(paste(s, collapse = " ")))
    trimws(gsub("[[:space:]]+", " ", s))
}

# For each check that may NOTE: the messages it may say, then R's advice that follows them.
allowed <- list(
    "checking compiled code" = c(
        "Found no calls to: 'R_registerRoutines', 'R_useDynamicSymbols'",
        "It is good practice to register native routines and to disable symbol search.",
        "See 'Writing portable packages' in the 'Writing R Extensions' manual."),
    "checking for future file timestamps" = "unable to verify current time")
timing_head <- "Examples with CPU (user + system) or elapsed time > 5s"

# The first example, in the order R runs them, whose code calls terra (NA: none).
first_terra_example <- function() {
    code <- tryCatch(readLines(examples_file, encoding = "UTF-8", warn = FALSE), error = function(e) character())
    starts <- grep('^nameEx\\("[^"]+"\\)', code)
    for (k in seq_along(starts)) {
        body <- code[starts[k]:(if (k < length(starts)) starts[k + 1L] - 1L else length(code))]
        if (any(grepl("terra", body, fixed = TRUE)))
            return(sub('^nameEx\\("([^"]+)"\\).*', "\\1", code[starts[k]]))
    }
    NA_character_
}

# NULL when every slow example is within 5 s of its own; otherwise what is left unexplained. The
# first example that uses terra also pays for loading it: its CPU time less the CPU time the load
# takes, and its elapsed time less the load's at the pace the example ran (its elapsed time over
# its CPU time, which a busy machine stretches: elapsed times measured at another moment of a
# shared machine's load do not apply), or less the load's elapsed time measured here, if larger.
judge_timing <- function(detail) {
    rows <- strsplit(trimws(detail), "[[:space:]]+")
    if (!length(rows) || norm(detail[1L]) != norm(timing_head))
        return(norm(detail))
    rows <- rows[-1L]
    rows <- rows[lengths(rows) > 0L & !vapply(rows, identical, NA, c("user", "system", "elapsed"))]
    first <- first_terra_example()
    over <- character()
    for (row in rows) {
        if (length(row) != 4L || anyNA(suppressWarnings(as.double(row[2:4]))))
            return(norm(detail))
        cpu <- as.double(row[2L]) + as.double(row[3L])
        elapsed <- as.double(row[4L])
        note <- ""
        if (identical(row[1L], first)) {
            pace <- if (cpu > 0) max(1, elapsed / cpu) else 1
            cpu <- cpu - load_cpu
            elapsed <- elapsed - max(load_elapsed, load_cpu * pace)
            note <- sprintf(" (loading terra: %.1f s CPU, %.1f s elapsed here; the example ran at %.1fx its CPU time)",
                            load_cpu, load_elapsed, pace)
        }
        cat(sprintf("example %s: %.1f s CPU, %.1f s elapsed of its own%s\n", row[1L], cpu, elapsed, note))
        if (cpu > 5 || elapsed > 5)
            over <- c(over, row[1L])
    }
    if (length(over)) sprintf("%s over 5 s of its own", paste(over, collapse = ", ")) else NULL
}

check <- rcmdcheck::parse_check(log_file)
# Each result: "checking ... [times] STATUS" and the lines of its details.
results <- function(entries, status) lapply(entries, function(e) {
    lines <- strsplit(e, "\n", fixed = TRUE)[[1L]]
    end <- grep("^Status: ", lines)  # the last result runs to the status line
    if (length(end))
        lines <- lines[seq_len(end[1L] - 1L)]
    list(what = sub(" \\.\\.\\. .*$", "", lines[1L]), status = status, detail = lines[-1L])
})
items <- c(results(check$errors, "ERROR"), results(check$warnings, "WARNING"), results(check$notes, "NOTE"))
bad <- character()
for (it in items) {
    left <- norm(it$detail)
    if (it$status == "NOTE" && it$what == "checking examples") {
        left <- judge_timing(it$detail[nzchar(trimws(it$detail))])
        if (is.null(left)) {
            cat(sprintf("expected NOTE: %s (terra's load)\n", it$what))
            next
        }
    } else if (it$status == "NOTE" && it$what %in% names(allowed)) {
        for (message in allowed[[it$what]])
            left <- gsub(norm(message), " ", left, fixed = TRUE)
        left <- norm(gsub("File '[^']*':", " ", left))  # which file a message is about
        if (!nzchar(left)) {
            cat(sprintf("expected NOTE: %s\n", it$what))
            next
        }
    }
    bad <- c(bad, sprintf("%s: %s\n%s%s", it$status, it$what, paste(it$detail, collapse = "\n"),
                          if (it$status == "NOTE" && (it$what %in% names(allowed) || it$what == "checking examples"))
                              sprintf("\n(not expected: %s)", left) else ""))
}
if (length(bad))
    cat(bad, sep = "\n")
text <- readLines(log_file, encoding = "UTF-8", warn = FALSE)
status <- grep("^Status: ", text, value = TRUE)
cat("R CMD check:", if (length(status)) status[length(status)] else "no status line", "\n")
# The status line's counts must be those of the results judged above: a result that the parse
# missed must not pass unseen.
miscounted <- FALSE
if (length(status)) {
    for (kind in c("NOTE", "WARNING", "ERROR")) {
        m <- regmatches(status, regexec(sprintf("([0-9]+) %ss?\\b", kind), status))[[1L]]
        counted <- if (length(m)) as.integer(m[2L]) else 0L
        judged <- sum(vapply(items, function(it) it$status == kind, NA))
        if (counted != judged) {
            cat(sprintf("the status line counts %d %s(s), %d were judged\n", counted, kind, judged))
            miscounted <- TRUE
        }
    }
}
quit(status = if (length(bad) || miscounted || !length(status)) 1L else 0L)
