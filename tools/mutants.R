# Planted faults that the checks must catch. Each row of tools/mutants.dcf is one small edit of one
# file: the text From, found exactly once (else the row fails: "no longer applies"), replaced by
# To, in a scratch copy of the tree (build/mutants/NAME/, the objects of the last C++ build put
# back so that only an edit of src/ rebuilds it). There the row's Check (a command run in the copy,
# default "make check") must fail, and its output must match the regexp Caught, which names the test (or
# check) that is there to see the fault; a row caught only by some other test fails too. Prints
# the table: each fault, its check, and every test that failed on it.
# --quick runs the rows marked Quick: yes, each with FILTER set to its Filter (the test files of its
# catcher), so that make test can afford them; otherwise the whole check runs for every row, after
# the tree as it is has passed it.
# --applies only checks that every row still applies.
# Usage: Rscript tools/mutants.R [--quick | --applies] [NAME...]
args <- commandArgs(TRUE)
quick <- "--quick" %in% args
chosen <- setdiff(args, c("--quick", "--applies"))
table <- grep("^#", readLines("tools/mutants.dcf"), value = TRUE, invert = TRUE)  # its comments
rows <- as.data.frame(read.dcf(textConnection(table), keep.white = c("From", "To")), stringsAsFactors = FALSE)
for (f in c("Check", "Filter", "Quick"))
    if (is.null(rows[[f]])) rows[[f]] <- NA_character_
rows$Check[is.na(rows$Check)] <- "make check"
if (quick)
    rows <- rows[!is.na(rows$Quick) & rows$Quick == "yes", ]
if (length(chosen)) {
    unknown <- setdiff(chosen, rows$Mutant)
    if (length(unknown))
        stop("no mutant named ", paste(unknown, collapse = ", "), call. = FALSE)
    rows <- rows[rows$Mutant %in% chosen, ]
}
jobs <- Sys.getenv("TOPLN_JOBS", as.character(parallel::detectCores()))

# Every row must still apply before anything runs: its text once in its file.
count_in <- function(text, from) {
    at <- gregexpr(from, text, fixed = TRUE)[[1L]]
    if (at[1L] == -1L) 0L else length(at)
}
read_file <- function(f) paste(readLines(f, warn = FALSE), collapse = "\n")
stale <- character()
for (i in seq_len(nrow(rows))) {
    n <- if (file.exists(rows$File[i])) count_in(read_file(rows$File[i]), rows$From[i]) else 0L
    if (n != 1L)
        stale <- c(stale, sprintf("mutant %s no longer applies: its text is %s in %s:\n  %s", rows$Mutant[i],
                                  if (n) sprintf("there %d times", n) else "not", rows$File[i], rows$From[i]))
}
if (length(stale)) {
    cat(stale, sep = "\n")
    quit(status = 1L)
}
if ("--applies" %in% args) {
    cat(sprintf("mutants: all %d apply\n", nrow(rows)))
    quit(status = 0L)
}

# A scratch copy of the tree, 'edit' applied to it; the output of its check, and whether it passed.
run_copy <- function(name, edit = NULL, check = "make check", filter = "") {
    dir <- file.path("build/mutants", name)
    unlink(dir, recursive = TRUE)
    dir.create(file.path(dir, "build"), recursive = TRUE)
    system2("sh", c("-c", shQuote(sprintf(
        "tar --exclude=./build --exclude=./.rlib --exclude=./.git -cf - . | tar -xf - -C %s && { [ ! -d build/r-objects ] || cp -pr build/r-objects %s/build/; }",
        shQuote(dir), shQuote(dir)))))
    if (!is.null(edit)) {
        f <- file.path(dir, edit$File)
        text <- read_file(f)
        at <- regexpr(edit$From, text, fixed = TRUE)
        writeLines(paste0(substr(text, 1L, at - 1L), edit$To,
                          substr(text, at + nchar(edit$From), nchar(text))), f)
    }
    command <- if (startsWith(check, "make ")) sprintf("make --no-print-directory %s", substring(check, 6L))
               else check
    out <- suppressWarnings(system2("env", c("-u", "SEASONALLEAFN_TIERS", paste0("FILTER=", filter),
                                             paste0("TOPLN_JOBS=", jobs), "sh", "-c",
                                             shQuote(sprintf("cd %s && %s", shQuote(dir), command))),
                                    stdout = TRUE, stderr = TRUE))
    status <- attr(out, "status")
    writeLines(out, file.path(dir, "check.log"))
    list(out = out, passed = is.null(status) || status == 0L, log = file.path(dir, "check.log"))
}

if (!quick && !length(chosen)) {
    base <- run_copy("unchanged")
    if (!base$passed) {
        cat(tail(base$out, 30L), sep = "\n")
        cat("the tree as it is fails make check: the mutants would prove nothing\n")
        quit(status = 1L)
    }
}

# Who saw a fault: the tests that failed ("failed: FILE: TEST" from tools/test-tiers.R), or else
# the first line that matches the row's Caught.
caught_by <- function(out, caught) {
    failed <- sub("^failed: ", "", grep("^failed: ", out, value = TRUE))
    if (length(failed))
        return(failed)
    hit <- grep(caught, out, value = TRUE)
    if (length(hit)) trimws(hit[1L]) else character()
}
cat(sprintf("%d mutants%s\n", nrow(rows), if (quick) " (the quick ones, each on its catcher's test files)" else ""))
verdicts <- character(nrow(rows))
for (i in seq_len(nrow(rows))) {
    row <- rows[i, ]
    filter <- if (quick && !is.na(row$Filter)) row$Filter else ""
    r <- run_copy(row$Mutant, row, row$Check, filter)
    by <- caught_by(r$out, row$Caught)
    verdicts[i] <- if (r$passed) "SURVIVED"
                   else if (!any(grepl(row$Caught, r$out))) "NOT BY ITS TEST"
                   else "caught"
    cat(sprintf("%-16s %-26s %-12s %s\n", verdicts[i], row$Mutant, row$Check,
                if (!length(by)) sprintf("(nothing failed; see %s)", r$log)
                else paste0(paste(head(by, 3L), collapse = "; "),
                            if (length(by) > 3L) sprintf("; and %d more", length(by) - 3L) else "")))
    if (verdicts[i] != "caught")
        cat(sprintf("    expected: %s (%s)\n", row$Caught, r$log))
}
bad <- sum(verdicts != "caught")
cat(sprintf("mutants: %d caught by the tests named for them, %d not\n", sum(verdicts == "caught"), bad))
if (bad)
    quit(status = 1L)
