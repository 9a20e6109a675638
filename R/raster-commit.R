# The commit of a raster file written by raster_writer() (raster-write.R): temporary names beside
# the target that carry their writer (host, process id and a token of its own), the files that
# make up a dataset as GDAL lists them, a check of the finished dataset read back, and its move
# into place under a lock beside the target, so that a reader finds the old dataset whole, no
# dataset, or the new one whole. The next writer to a target removes the partial files of writers
# that are gone, a writer's files together.

# This host as the names of its writers carry it: ASCII letters and digits as they are, every
# other byte of its UTF-8 name as _ and two hex digits, so that two hosts never share a name
# ("node-1" is node_2D1, "node1" node1) and the name is safe in a file name. (Earlier versions
# kept the letters and digits alone: such names still read, as a host of their own, judged by age.)
writer_host <- function(host = Sys.info()[["nodename"]]) {
    b <- charToRaw(enc2utf8(host))
    keep <- (b >= as.raw(0x30) & b <= as.raw(0x39)) | (b >= as.raw(0x41) & b <= as.raw(0x5a)) |
            (b >= as.raw(0x61) & b <= as.raw(0x7a))
    out <- sprintf("_%02X", as.integer(b))
    out[keep] <- rawToChar(b[keep], multiple = TRUE)
    paste(out, collapse = "")
}

# The host part of the names, as a regular expression that reads old names too.
host_re <- "[[:alnum:]_]*"

# A file's base name without its extension.
file_stem <- function(path) sub("\\.[[:alnum:]]+$", "", basename(path))

# A regular expression that matches 'x' as it is.
literal <- function(x) gsub("([][{}()+*^$|\\\\.?])", "\\\\\\1", x)

# A file renamed, TRUE where it was; every move of the commit goes through it.
file_move <- function(from, to) file.rename(from, to)

# Whether files of another host's writer are a day old, judged by the latest of 'times' (their
# mtimes, or the times they last changed, content or name, for files a rename set aside), so
# that writer is gone.
stale <- function(files, times = file.mtime(files)) difftime(Sys.time(), max(times), units = "hours") > 24

# The times files last changed, their content or their name (a rename leaves the mtime as it was).
last_change <- function(files) {
    info <- file.info(files, extra_cols = FALSE)
    pmax(info$mtime, info$ctime, na.rm = TRUE)
}

# Stops unless the directory of 'target' exists and can be written: before any work is done, and
# again at the commit (the same messages); 'what' the argument that named it.
check_directory <- function(target, call, what = "filename") {
    dir <- dirname(target)
    if (!dir.exists(dir))
        signal_error(sprintf("'%s': the directory '%s' does not exist", what, dir), call)
    # Windows marks folders read-only that can be written: there the write itself tells.
    if (.Platform$OS.type == "unix" && file.access(dir, 2L) != 0L)
        signal_error(sprintf("'%s': the directory '%s' cannot be written", what, dir), call)
}

# A temporary name beside 'target', hidden, naming its writer:
# .<stem>.partial-<host>-<pid>-<random><ext>, the extension the target's so that the driver is
# the same (tempfile() leaves R's random numbers alone).
partial_name <- function(target) {
    base <- basename(target)
    ext <- if (grepl("\\.[[:alnum:]]+$", base)) sub(".*(\\.[[:alnum:]]+)$", "\\1", base) else ""
    tempfile(sprintf(".%s.partial-%s-%d-", file_stem(target), writer_host(), Sys.getpid()), dirname(target), ext)
}

# The files of directory 'dir' whose names begin with 'prefix', hidden ones included.
files_from <- function(dir, prefix)
    list.files(dir, sprintf("^%s", literal(prefix)), all.files = TRUE, full.names = TRUE, no.. = TRUE)

# Whether process 'pid' runs on this host (a process that has ended but is not yet reaped, a
# zombie, does not).
process_alive <- function(pid) {
    stat <- sprintf("/proc/%d/stat", pid)
    if (!file.exists(stat))
        return(isTRUE(tools::pskill(pid, 0L)))
    s <- tryCatch(readLines(stat, n = 1L, warn = FALSE), error = function(e) character(0))  # gone meanwhile
    length(s) == 1L && !grepl("^[0-9]+ [(].*[)] Z", s)
}

# Whether the writer (host, pid) of 'files', last changed at 'times', is gone: on this host by
# its process where the files are this user's; else by their age. Another user's live process
# can look gone to this one (hidden from /proc, or refusing the signal of the test), so its
# files are never judged by a process test.
writer_gone <- function(host, pid, files, times = file.mtime(files)) {
    owner <- file.info(files, extra_cols = TRUE)$uname
    if (host == writer_host() && all(is.na(owner) | owner == Sys.info()[["effective_user"]]))
        return(!process_alive(pid))
    stale(files, times)
}

# Removes the partial files beside 'target' whose writers are gone, each writer's set (its host,
# process id and token) together: those of this host whose process no longer runs, and those of
# other hosts that have not changed for a day (a writer touches its file with every block it
# writes), judged by the set's latest change, so that a set is never half removed.
remove_dead_partials <- function(target) {
    files <- files_from(dirname(target), sprintf(".%s.partial-", file_stem(target)))
    if (!length(files))
        return(invisible())
    m <- regmatches(basename(files), regexec(sprintf("\\.partial-(%s)-([0-9]+)-([[:alnum:]]+)", host_re), basename(files)))
    ok <- lengths(m) == 4L
    files <- files[ok]
    m <- m[ok]
    writer <- vapply(m, function(x) paste(x[2:4], collapse = "-"), "")
    for (set in split(seq_along(files), writer)) {
        host <- m[[set[1L]]][2L]
        gone <- writer_gone(host, as.integer(m[[set[1L]]][3L]), files[set])
        if (isTRUE(gone))
            unlink(files[set])
    }
    invisible()
}

# The old dataset of an overwrite, set aside while the new one moves in: each of its files under
# the hidden name .<name>.old-<host>-<pid>-<token>, one token for the set, which ends in the
# number of its files ("n3"). 'files' are its full paths, the main file first.
aside_names <- function(files, pid = Sys.getpid()) {
    token <- sprintf("%sn%d", basename(tempfile("")), length(files))
    file.path(dirname(files), sprintf(".%s.old-%s-%d-%s", basename(files), writer_host(), pid, token))
}

# Puts a set aside back under its own names where its main file 'target' has not been replaced,
# or removes it where the new dataset is in place. Only once the whole set was aside ('complete')
# can sidecars beside the target be the new dataset's, left without its main file: those are
# removed first.
put_back <- function(aside, target, complete = TRUE) {
    if (file.exists(target)) {
        unlink(aside)
        return(invisible())
    }
    own <- file.path(dirname(aside), sub(sprintf("^\\.(.*)\\.old-%s-[0-9]+-[[:alnum:]]+$", host_re), "\\1", basename(aside)))
    if (complete)
        unlink(setdiff(paste0(target, c(".aux.json", ".aux.xml", ".ovr")), own))
    file.rename(aside, own)
    invisible()
}

# Puts back the old datasets of 'target' that writers gone in the middle of an overwrite left
# aside, or removes them where the new dataset is in place (writers gone as for the partials),
# under the commit lock, so that no live writer's commit runs meanwhile.
restore_dead_asides <- function(target, filename, call) {
    pattern <- sprintf("^\\.%s\\.old-(%s)-([0-9]+)-([[:alnum:]]+)$", literal(basename(target)), host_re)
    mains <- list.files(dirname(target), pattern, all.files = TRUE, full.names = TRUE, no.. = TRUE)
    if (!length(mains))
        return(invisible())
    release <- commit_lock(target, filename, call)
    on.exit(release())
    for (main in mains) {
        if (!file.exists(main))  # put back by another writer meanwhile
            next
        m <- regmatches(basename(main), regexec(pattern, basename(main)))[[1L]]
        set <- list.files(dirname(target), sprintf("\\.old-%s-%s-%s$", m[2L], m[3L], m[4L]),
                          all.files = TRUE, full.names = TRUE, no.. = TRUE)
        gone <- writer_gone(m[2L], as.integer(m[3L]), set, last_change(set))
        if (!isTRUE(gone))
            next
        size <- as.integer(sub(".*n([0-9]+)$", "\\1", m[4L]))
        put_back(c(main, setdiff(set, main)), target, complete = length(set) == size)
    }
    invisible()
}

# The files that make up the dataset at 'path' (a full path), as GDAL lists them, with terra's own
# sidecar of layer names and time and GDAL's of its statistics (which GDAL leaves off its list for
# some drivers, the .grd's among them); 'path' alone where GDAL cannot open it.
dataset_files <- function(path) {
    info <- tryCatch(suppressWarnings(terra::describe(path, options = c("-nomd", "-norat", "-noct"))),
                     error = function(e) character())
    at <- grep("^Files: ", info)[1L]
    files <- character()
    if (!is.na(at)) {
        rest <- info[-seq_len(at)]
        more <- rest[seq_len(match(FALSE, grepl("^\\s", rest), nomatch = length(rest) + 1L) - 1L)]
        files <- trimws(c(sub("^Files: ", "", info[at]), more))
    }
    files <- c(path, files, paste0(path, c(".aux.json", ".aux.xml")))
    files <- files[file.exists(files)]
    unique(file.path(normalizePath(dirname(files)), basename(files)))
}

# Opens the finished dataset at 'path' again and checks it against 'template': its dimensions,
# layers, names and time, and a read of its last row of cells, which fails where the driver left
# the file short.
check_dataset <- function(path, template, format, filename, call) {
    r <- format$reread(read_back(path, format), template)
    bad <- if (!all(dim(r) == dim(template))) "its dimensions"
           else if (!identical(names(r), names(template))) "its layer names"
           else if (!identical(as.double(terra::time(r)), as.double(terra::time(template)))) "its time"
    if (is.null(bad)) {
        v <- driver_notes_muffled(terra::values(r, row = terra::nrow(r), nrows = 1L, mat = FALSE), format)
        if (length(v) != terra::ncol(r) * terra::nlyr(r))
            bad <- "its last row"
    }
    if (!is.null(bad))
        signal_error(sprintf("'filename': the file written for '%s' does not read back whole (%s)", filename, bad),
                     call, "file")
    invisible()
}

# Holds the commit lock of 'target', a symbolic link beside it whose text names its holder (made
# in one step: of writers racing for it one gets it), and returns the function that releases it.
# A lock whose holder on this host is gone is removed; one held for longer than 'wait' seconds is
# an error naming the holder. A lock that cannot be made while none is there (no inode left, say)
# is an error at once.
commit_lock <- function(target, filename, call, wait = 60) {
    lock <- file.path(dirname(target), sprintf(".%s.lock", basename(target)))
    me_user <- writer_host(Sys.info()[["effective_user"]])
    me <- sprintf("%s-%d-%s", writer_host(), Sys.getpid(), me_user)
    start <- Sys.time()
    absent <- 0L
    repeat {
        if (suppressWarnings(file.symlink(me, lock)))
            return(function() unlink(lock))
        holder <- Sys.readlink(lock)  # "" where there is none, NA where it cannot be read
        # No lock there: released meanwhile, or the file system refuses it.
        there <- !is.na(holder) && nzchar(holder)
        absent <- if (there) 0L else absent + 1L
        if (absent >= 3L)
            signal_error(sprintf("'filename': cannot make the lock '%s' for '%s'", lock, filename), call, "file")
        # The holder's host, process id and user (a lock of an older version names no user): on
        # this host, a lock of this user whose process is gone is removed; another user's process
        # may only look gone to this one.
        who <- regmatches(holder, regexec(sprintf("^(%s)-([0-9]+)(-(%s))?$", host_re, host_re), holder))[[1L]]
        if (length(who) == 5L && who[2L] == writer_host() && who[5L] %in% c("", me_user) &&
            !process_alive(as.integer(who[3L])) && identical(Sys.readlink(lock), holder)) {
            unlink(lock)
            next
        }
        if (difftime(Sys.time(), start, units = "secs") > wait)
            signal_error(sprintf("'filename': '%s' is locked by writer %s; remove '%s' if that writer is gone",
                                 filename, holder, lock), call, "file")
        if (there)
            Sys.sleep(0.01)
    }
}

# Moves the dataset at 'temp' into place at 'target', each of its files to the name with the
# target's stem in place of the temporary one, under the commit lock. Without 'overwrite' a target
# there by now is an error, and the main file is linked in, which fails rather than replace a file
# of that name. With it, the old dataset is first set aside, its main file first, so that readers
# find no dataset rather than a mix; the new main file is renamed in last, and the old set then
# removed. Until then a failure undoes every move made, the latest first: the commit ends with
# the old dataset whole, sidecars included, or the new one whole.
commit_dataset <- function(temp, target, overwrite, filename, call) {
    files <- dataset_files(temp)
    stem <- file_stem(temp)
    if (!all(startsWith(basename(files), stem)))
        signal_error(sprintf("'filename': the driver wrote files not named after '%s'", filename), call, "file")
    dest <- file.path(dirname(target), paste0(file_stem(target), substring(basename(files), nchar(stem) + 1L)))
    check_directory(target, call)
    release <- commit_lock(target, filename, call)
    on.exit(release())
    fail <- function(what)
        signal_error(sprintf("'filename': %s", what), call, "file")
    from <- to <- character()
    move <- function(a, b) {
        ok <- file_move(a, b)
        if (ok) {
            from <<- c(from, a)
            to <<- c(to, b)
        }
        ok
    }
    done <- FALSE
    on.exit(if (!done) for (i in rev(seq_along(from))) file_move(to[i], from[i]), add = TRUE, after = FALSE)
    others <- files != temp
    if (dir.exists(target))  # moved aside, a directory would be hidden, never to be removed
        fail(sprintf("'%s' is a directory", filename))
    aside <- character()
    if (file.exists(target)) {
        if (!overwrite)
            fail(sprintf("'%s' was written by another writer meanwhile; use overwrite = TRUE to replace it", filename))
        # The old dataset, every file of it, is set aside under names that say so; where this
        # process is killed before the new main file is in place, the next writer puts it back.
        # With it every file the new one's would replace, on GDAL's list or not (the data file
        # of a header it cannot read): a move never replaces a file.
        old <- c(target, setdiff(union(dataset_files(target), dest[others][file.exists(dest[others])]), target))
        aside <- aside_names(old)
        for (i in seq_along(old))
            if (!move(old[i], aside[i]))
                fail(sprintf("cannot move the old '%s' aside", filename))
    } else {
        unlink(dest[others])  # left by a dataset whose main file is gone
    }
    for (i in which(others))
        if (!move(files[i], dest[i]))
            fail(sprintf("cannot move the finished file into place as '%s'", dest[i]))
    # Where the file system has no hard links, the lock alone keeps writers of this package apart.
    placed <- if (overwrite) move(temp, target)
              else suppressWarnings(file.link(temp, target)) || (!file.exists(target) && move(temp, target))
    if (!placed) {
        if (!overwrite && file.exists(target))
            fail(sprintf("'%s' was written by another writer meanwhile; use overwrite = TRUE to replace it", filename))
        fail(sprintf("cannot move the finished file into place as '%s'", filename))
    }
    done <- TRUE
    unlink(c(aside, if (!overwrite) temp))
    invisible()
}
