# Faults on the file path of the raster writers, as users meet them: a full disk at the start, the
# middle and the end of a write in every format; writers racing for one name; writers killed in
# the middle of a write. Each is an error of the package's class, the old file kept byte for byte,
# and nothing of the new one left beside it.

# A small raster of parameters for seasonalLeafNRaster(); 'shift' moves its levels, so that two
# writers' files differ in every cell.
fault_grid <- function(n = 40L, shift = 0) {
    x <- terra::rast(nrows = n, ncols = n, xmin = 0, xmax = n, ymin = 10, ymax = 10 + n, nlyrs = 3,
                          crs = "EPSG:4326")
    cells <- seq_len(n * n)
    terra::values(x) <- cbind(3 + shift + (cells %% 7) / 10, 1.5 + (cells %% 5) / 20, 20108 + cells %% 30)
    names(x) <- c("maxLN", "minLN", "daymaxLN")
    x
}

# A directory on a tmpfs of 'size' bytes, mounted for the test and unmounted after it. Mounting
# needs root: where it fails, the test fails.
local_tmpfs <- function(size, env = parent.frame()) {
    dir <- tempfile("tmpfs-")
    dir.create(dir)
    out <- suppressWarnings(system2("mount", c("-t", "tmpfs", "-o", sprintf("size=%d", size), "tmpfs", dir),
                                    stdout = TRUE, stderr = TRUE))
    if (!is.null(attr(out, "status")))
        stop(sprintf("cannot mount a tmpfs of %d bytes at %s (the fault table needs root): %s", size, dir,
                     paste(out, collapse = " ")), call. = FALSE)
    withr::defer({
        # Lazily: terra keeps its handle of a file whose write failed until R exits.
        system2("umount", c("-l", dir))
        unlink(dir, recursive = TRUE)
    }, envir = env)
    dir
}

# The bytes free on the file system of 'dir'.
bytes_free <- function(dir) {
    out <- system2("df", c("-B1", "--output=avail", dir), stdout = TRUE)
    as.numeric(out[2L])
}

# Fills the file system of 'dir' until 'free' bytes are left (in pages of 4 KiB).
fill_to <- function(dir, free) {
    filler <- file.path(dir, "filler")
    con <- file(filler, "wb")
    on.exit(close(con))
    want <- bytes_free(dir) - free
    if (want > 0)
        writeBin(raw(4096 * floor(want / 4096)), con)
    filler
}

# Checksums of the files of 'dir', hidden ones included, named by file.
dir_sums <- function(dir) tools::md5sum(list.files(dir, all.files = TRUE, no.. = TRUE, full.names = TRUE))

test_that("a full disk at the start, middle or end of a write is an error, the old file kept and no partial left", {
    tier("integration", needs = c("terra", "ncdf4"))
    x <- fault_grid()
    new_days <- as.Date("2025-01-01") + 0:59
    formats <- list(
        list(name = "GeoTIFF, compressed", file = "b.tif", dots = list()),
        list(name = "GeoTIFF, uncompressed", file = "b.tif", dots = list(gdal = "COMPRESS=NONE")),
        list(name = ".grd", file = "b.grd", dots = list()),
        list(name = "ENVI", file = "b.envi", dots = list()),
        list(name = "netCDF", file = "b.nc", dots = list()))
    # The size of each format's new dataset, written where there is room.
    room <- withr::local_tempdir()
    for (i in seq_along(formats)) {
        f <- file.path(room, formats[[i]]$file)
        do.call(seasonalLeafNRaster, c(list(x, new_days, filename = f, overwrite = TRUE), formats[[i]]$dots))
        sizes <- file.size(list.files(room, all.files = TRUE, no.. = TRUE, full.names = TRUE))
        formats[[i]]$size <- sum(sizes)
        formats[[i]]$data <- max(sizes)
        unlink(list.files(room, all.files = TRUE, no.. = TRUE, full.names = TRUE))
    }
    # Room for the rows' files, and for those terra keeps open (and so on the disk) after a failure.
    dir <- local_tmpfs(24L * max(vapply(formats, `[[`, 0, "size")))
    # Where the write runs out of room: a few pages left, half the new dataset, all but the last
    # pages of its largest file.
    where <- list(start = function(fmt) 8192, middle = function(fmt) fmt$size / 2, end = function(fmt) fmt$data - 8192)
    for (fmt in formats) for (at in names(where)) {
        label <- sprintf("%s, full at the %s", fmt$name, at)
        f <- file.path(dir, fmt$file)
        do.call(seasonalLeafNRaster, c(list(x, new_days[1:10], filename = f, overwrite = TRUE), fmt$dots))
        # The old file is whole: every file of the dataset moved into place.
        expect_identical(terra::time(terra::rast(f)), new_days[1:10], label = label)
        old <- dir_sums(dir)
        filler <- fill_to(dir, where[[at]](fmt))
        # terra may warn first that the file will not fit uncompressed.
        e <- tryCatch(suppressWarnings(do.call(seasonalLeafNRaster, c(list(x, new_days, filename = f, overwrite = TRUE),
                                                                      fmt$dots))), error = identity)
        expect_true(inherits(e, "seasonalLeafN_file"), label = label)
        expect_match(conditionMessage(e), fmt$file, fixed = TRUE, label = label)
        unlink(filler)
        expect_identical(dir_sums(dir), old, label = label)
        unlink(list.files(dir, all.files = TRUE, no.. = TRUE, full.names = TRUE))
    }
})

# Writer i of 'f' in a process of its own (callr): its days and its levels are its own, so that
# its file is told by its time and checked by its values. It writes once for each of 'overwrite',
# each time when the file 'go' with that round's number appears, and leaves a file 'done' with
# the round's number after it; the process's result is the list of its results, NULL or the error.
writer_days <- function(i, n = 200L) as.Date("2025-01-01") + (i - 1L) * 1000L + seq_len(n) - 1L
start_writer <- function(i, f, overwrite, n = 200L, memmax = NULL, go = NULL, done = NULL) {
    callr::r_bg(function(i, f, overwrite, n, memmax, go, done, grid, days) {
        if (!is.null(memmax))
            terra::terraOptions(memmax = memmax, progress = 0)
        loadNamespace("seasonalLeafN")
        lapply(seq_along(overwrite), function(round) {
            if (!is.null(go)) {
                file.create(sprintf("%s%d-%d", done, round - 1L, i))  # ready for the round
                while (!file.exists(paste0(go, round))) Sys.sleep(0.002)
            }
            out <- tryCatch({
                seasonalLeafN::seasonalLeafNRaster(grid(shift = i), days(i, n), filename = f, overwrite = overwrite[round])
                NULL
            }, error = identity)
            if (!is.null(done))
                file.create(sprintf("%s%d-%d", done, round, i))
            out
        })
    }, list(i, f, overwrite, n, memmax, go, done, fault_grid, writer_days), libpath = .libPaths(), package = FALSE)
}

test_that("writers racing for one name: without overwrite exactly one wins, with it the file is one writer's whole", {
    tier("integration", needs = c("terra", "callr"))
    dir <- withr::local_tempdir()
    sync <- withr::local_tempdir()
    f <- file.path(dir, "race.tif")
    expect_whole <- function(r) {
        i <- match(terra::time(r)[1L], vapply(1:8, function(i) writer_days(i)[1L], 0))
        expect_false(is.na(i))
        expect_identical(terra::time(r), writer_days(i))
        expect_identical(unname(terra::values(r)),
                         unname(terra::values(seasonalLeafNRaster(fault_grid(shift = i), writer_days(i)))))
        i
    }
    go <- file.path(sync, "go")
    done <- file.path(sync, "done")
    jobs <- lapply(1:8, start_writer, f = f, overwrite = c(FALSE, TRUE), go = go, done = done)
    wait_for <- function(round)
        while (length(list.files(sync, sprintf("^done%d-", round))) < 8L && all(vapply(jobs, function(p) p$is_alive(), NA)))
            Sys.sleep(0.01)
    wait_for(0L)  # every writer started
    file.create(paste0(go, 1L))
    wait_for(1L)
    first <- terra::rast(f)
    first_time <- terra::time(first)
    first_values <- terra::values(first)
    first_files <- list.files(dir, all.files = TRUE, no.. = TRUE)
    file.create(paste0(go, 2L))
    out <- lapply(jobs, function(p) {
        p$wait()
        p$get_result()
    })
    # Without overwrite: exactly one writer returned, the others have the package's error.
    first_out <- lapply(out, `[[`, 1L)
    won <- which(vapply(first_out, is.null, NA))
    expect_length(won, 1L)
    expect_true(all(vapply(first_out[-won], inherits, NA, "seasonalLeafN_error")))
    expect_identical(first_time, writer_days(won))
    expect_identical(unname(first_values), unname(terra::values(seasonalLeafNRaster(fault_grid(shift = won), writer_days(won)))))
    expect_setequal(first_files, c("race.tif", "race.tif.aux.json"))
    # With overwrite: every writer returned, and the file is one writer's whole.
    expect_true(all(vapply(lapply(out, `[[`, 2L), is.null, NA)))
    expect_whole(terra::rast(f))
    expect_setequal(list.files(dir, all.files = TRUE, no.. = TRUE), c("race.tif", "race.tif.aux.json"))
})

test_that("a writer killed in the middle of a write leaves nothing once the next writer has run", {
    tier("integration", needs = c("terra", "callr"))
    dir <- withr::local_tempdir()
    f <- file.path(dir, "k.tif")
    partial <- function() any(grepl("\\.partial-", list.files(dir, all.files = TRUE)))
    for (sig in c(SIGTERM = tools::SIGTERM, SIGKILL = tools::SIGKILL)) {
        seasonalLeafNRaster(fault_grid(), writer_days(1L, 10L), filename = f, overwrite = TRUE)
        kept <- dir_sums(dir)
        # Many small blocks, so that the write is still going when its partial file appears.
        job <- start_writer(2L, f, TRUE, n = 3000L, memmax = 2e-5)
        while (!partial() && job$is_alive())
            Sys.sleep(0.01)
        expect_true(partial())
        tools::pskill(job$get_pid(), sig)
        job$wait()
        expect_identical(dir_sums(dir)[names(kept)], kept)
        seasonalLeafNRaster(fault_grid(), writer_days(3L, 5L), filename = f, overwrite = TRUE)
        expect_setequal(list.files(dir, all.files = TRUE, no.. = TRUE), c("k.tif", "k.tif.aux.json"))
        expect_identical(terra::time(terra::rast(f)), writer_days(3L, 5L))
    }
})

test_that("a writer killed in the middle of an overwrite's commit: the next writer puts the old file back", {
    tier("integration", needs = "terra")
    dir <- withr::local_tempdir()
    f <- file.path(dir, "c.tif")
    aside_names <- seasonalLeafN:::aside_names
    gone <- 4194000L  # a process id no process here has
    while (seasonalLeafN:::process_alive(gone))
        gone <- gone - 1L
    # Where the kill came: after the main file alone was set aside, after the whole set, after a
    # sidecar of the new file moved in, after the new main file moved in.
    for (when in c("main aside", "set aside", "new sidecar", "new main")) {
        unlink(list.files(dir, all.files = TRUE, full.names = TRUE, no.. = TRUE))
        seasonalLeafNRaster(fault_grid(), writer_days(1L, 10L), filename = f)
        kept <- dir_sums(dir)
        old <- file.path(dir, c("c.tif", "c.tif.aux.json"))
        aside <- aside_names(old, pid = gone)
        moved <- if (when == "main aside") 1L else 1:2
        file.rename(old[moved], aside[moved])
        if (when %in% c("new sidecar", "new main"))
            writeLines("{}", old[2L])
        if (when == "new main")
            writeLines("new", old[1L])
        seasonalLeafN:::restore_dead_asides(f, f, NULL)
        if (when == "new main") {
            expect_setequal(list.files(dir, all.files = TRUE, no.. = TRUE), c("c.tif", "c.tif.aux.json"))
            expect_identical(readLines(f), "new", label = when)
        } else {
            expect_identical(dir_sums(dir), kept, label = when)
        }
    }
    # The next write to the name does it itself, and then finds the old file there.
    unlink(list.files(dir, all.files = TRUE, full.names = TRUE, no.. = TRUE))
    seasonalLeafNRaster(fault_grid(), writer_days(1L, 10L), filename = f)
    kept <- dir_sums(dir)
    file.rename(old, aside_names(old, pid = gone))
    expect_error(seasonalLeafNRaster(fault_grid(), writer_days(2L, 4L), filename = f), "exists",
                 class = "seasonalLeafN_error")
    expect_identical(dir_sums(dir), kept)
})

# A move of the commit that fails: the n-th call of file_move() from now on returns FALSE, the
# others move as they would; the calls made are counted in 'moves$n'.
local_failing_move <- function(n, env = parent.frame()) {
    moves <- new.env()
    moves$n <- 0L
    move <- seasonalLeafN:::file_move
    utils::assignInNamespace("file_move", function(from, to) {
        moves$n <- moves$n + 1L
        if (moves$n == n) FALSE else move(from, to)
    }, "seasonalLeafN")
    withr::defer(utils::assignInNamespace("file_move", move, "seasonalLeafN"), envir = env)
    moves
}

test_that("a commit whose move fails at any step ends with the old dataset whole, sidecars included, or no file", {
    tier("integration", needs = "terra")
    dir <- withr::local_tempdir()
    # The old dataset: none, a whole one, or a .grd whose header GDAL cannot read (so its data file
    # is on no list of its files), which the new data file must not replace.
    cases <- list(list(file = "m.tif", old = "none"), list(file = "m.tif", old = "whole"),
                  list(file = "m.grd", old = "none"), list(file = "m.grd", old = "whole"),
                  list(file = "m.grd", old = "unreadable"))
    old_dataset <- function(case, f) {
        unlink(list.files(dir, all.files = TRUE, full.names = TRUE, no.. = TRUE))
        if (case$old != "none")
            seasonalLeafNRaster(fault_grid(), writer_days(1L, 10L), filename = f)
        if (case$old == "unreadable")
            writeLines("not a header", f)
    }
    for (case in cases) {
        f <- file.path(dir, case$file)
        overwrite <- case$old != "none"
        # The moves of a commit that succeeds: the old set aside, the new sidecars in, the new main
        # file in (linked, for a new file).
        old_dataset(case, f)
        moves <- local_failing_move(0L)
        seasonalLeafNRaster(fault_grid(shift = 1), writer_days(2L, 4L), filename = f, overwrite = overwrite)
        steps <- moves$n
        expect_gt(steps, 0L)
        for (at in seq_len(steps)) {
            label <- sprintf("%s, old dataset %s, move %d of %d failing", case$file, case$old, at, steps)
            old_dataset(case, f)
            kept <- dir_sums(dir)
            local_failing_move(at)
            expect_error(seasonalLeafNRaster(fault_grid(shift = 1), writer_days(2L, 4L), filename = f,
                                             overwrite = overwrite),
                         "cannot move", class = "seasonalLeafN_file", label = label)
            expect_identical(dir_sums(dir), kept, label = label)
        }
    }
})

test_that("a directory missing or read-only is an error before any work, and again at the commit", {
    tier("integration", needs = "terra")
    ro <- local_tmpfs(1e6)
    system2("mount", c("-o", "remount,ro", ro))
    x <- terra::rast(nrows = 1024, ncols = 1024, vals = 1)  # enough cells for forked workers
    hits <- new.env()
    count <- function(v, lat) {
        hits$n <- hits$n + 1L
        v[, 1L]
    }
    cases <- list(list(dir = file.path(tempdir(), "no-such-dir"), why = "does not exist"),
                  list(dir = ro, why = "cannot be written"))
    for (case in cases) for (cores in 1:2) {
        hits$n <- 0L
        f <- file.path(case$dir, "leafN.tif")
        label <- sprintf("%s, %d cores", case$why, cores)
        expect_error(seasonalLeafN:::raster_run(x, count, 1L, filename = f, cores = cores, call = NULL),
                     case$why, class = "seasonalLeafN_error", label = label)
        expect_identical(hits$n, 0L, label = label)
        # At the commit: the directory gone, or made read-only, once the file was written.
        expect_error(seasonalLeafN:::commit_dataset(tempfile(fileext = ".tif"), f, TRUE, f, NULL), case$why,
                     class = "seasonalLeafN_error", label = label)
    }
    # Where no lock can be made and none is there, the commit says so at once.
    expect_error(seasonalLeafN:::commit_lock(file.path(ro, "leafN.tif"), "leafN.tif", NULL),
                 "cannot make the lock", class = "seasonalLeafN_file")
})

test_that("the check before the commit refuses a file cut short or not the one the writer meant", {
    tier("integration", needs = "terra")
    dir <- withr::local_tempdir()
    x <- fault_grid()
    days <- writer_days(1L, 30L)
    template <- terra::rast(x, nlyrs = length(days))
    names(template) <- format(days, "%Y-%m-%d")
    terra::time(template) <- days
    # An uncompressed GeoTIFF and ENVI (a raw data file beside its header, which opens whole
    # whatever the data file's length).
    written <- c(tif = file.path(dir, "w.tif"), envi = file.path(dir, "w.envi"))
    seasonalLeafNRaster(x, days, filename = written[["tif"]], gdal = "COMPRESS=NONE")
    seasonalLeafNRaster(x, days, filename = written[["envi"]])
    check <- function(path, tmpl = template) {
        format <- seasonalLeafN:::raster_format(path, list())
        seasonalLeafN:::write_guard(seasonalLeafN:::check_dataset(path, tmpl, format, "w", NULL), "w", NULL)
    }
    for (f in written)
        expect_silent(check(f))
    # Cut short: the main file's first bytes, its last blocks gone; the other files as they were.
    cut <- function(f, share) {
        g <- file.path(dir, sprintf("cut-%g", share))
        dir.create(g)
        file.copy(seasonalLeafN:::dataset_files(f), g)
        g <- file.path(g, basename(f))
        writeBin(readBin(f, "raw", file.size(f))[seq_len(floor(share * file.size(f)))], g)
        g
    }
    other <- template
    terra::time(other) <- days + 1L
    renamed <- template
    names(renamed) <- rev(names(template))
    smaller <- terra::rast(fault_grid(20L), nlyrs = length(days))
    names(smaller) <- names(template)
    terra::time(smaller) <- days
    cases <- list(list(label = "GeoTIFF cut to 99%", path = cut(written[["tif"]], 0.99)),
                  list(label = "GeoTIFF cut to half", path = cut(written[["tif"]], 0.5)),
                  list(label = "ENVI cut to 99.9%", path = cut(written[["envi"]], 0.999)),
                  list(label = "other days", path = written[["tif"]], tmpl = other),
                  list(label = "other layer names", path = written[["tif"]], tmpl = renamed),
                  list(label = "other dimensions", path = written[["tif"]], tmpl = smaller))
    for (case in cases)
        expect_error(check(case$path, if (is.null(case$tmpl)) template else case$tmpl), "'w'",
                     class = "seasonalLeafN_file", label = case$label)
})
