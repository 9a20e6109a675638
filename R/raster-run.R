# The run of a raster function (terra, a suggested package) block by block: the checks of its
# input rasters, the latitude of each cell's centre, and raster_run(), which reads each block of
# the plan (raster-plan.R), maps it over the workers (raster-workers.R), writes it through a writer
# (raster-write.R, one row of its table per format) and shows progress (raster-progress.R).
# 'call' is always the user's call to the exported function.

# Fails unless terra can be loaded.
need_terra <- function(call) {
    if (!requireNamespace("terra", quietly = TRUE))
        signal_error("package 'terra' is needed for rasters: install it", call)
}

# Fails unless 'x' is a SpatRaster with at least one cell and one layer.
check_raster <- function(x, call, what = "x") {
    if (!inherits(x, "SpatRaster"))
        signal_error(sprintf("'%s' must be a SpatRaster (package terra)", what), call)
    if (terra::nlyr(x) < 1L || terra::ncell(x) < 1L)
        signal_error(sprintf("'%s' must have at least one cell and one layer", what), call)
}

# The position of each layer named in 'need' and, where present, in 'optional', named by layer;
# missing needed layers are all named in the error, as are names that occur twice.
raster_layers <- function(x, need, optional = character(), call, what = "x") {
    have <- names(x)
    wanted <- c(need, optional)
    twice <- wanted[vapply(wanted, function(n) sum(have == n) > 1L, NA)]
    if (length(twice))
        signal_error(sprintf("'%s' has more than one layer named %s", what,
                             paste0("'", twice, "'", collapse = ", ")), call)
    missing <- setdiff(need, have)
    if (length(missing))
        signal_error(sprintf("'%s' lacks the layer%s %s (its layers: %s)", what,
                             if (length(missing) > 1L) "s" else "",
                             paste0("'", missing, "'", collapse = ", "),
                             paste0("'", have[seq_len(min(8L, length(have)))], "'", collapse = ", ")), call)
    found <- wanted[wanted %in% have]
    stats::setNames(match(found, have), found)
}

# How the latitudes of the cell centres are found: "lonlat" (the rows' y), "projected" (the
# centres transformed to longitude and latitude), or an error when 'x' has no CRS.
latitude_kind <- function(x, call, what = "x") {
    crs <- terra::crs(x)
    if (is.na(crs) || !nzchar(crs))
        signal_error(sprintf(paste0("'%s' has no coordinate reference system and no 'lat' layer: ",
                                    "set terra::crs(%s) or add a 'lat' layer"), what, what), call)
    if (isTRUE(terra::is.lonlat(x, perhaps = FALSE, warn = FALSE))) "lonlat" else "projected"
}

# The latitude of the centre of each cell of rows row to row + nrows - 1, in cell order; NA where
# a projected centre has no longitude and latitude.
cell_latitudes <- function(x, kind, row, nrows) {
    rows <- seq.int(row, length.out = nrows)
    if (kind == "lonlat")
        return(rep(terra::yFromRow(x, rows), each = terra::ncol(x)))
    cells <- terra::cellFromRowCol(x, rep(rows, each = terra::ncol(x)),
                                   rep.int(seq_len(terra::ncol(x)), nrows))
    xy <- terra::xyFromCell(x, cells)
    # Centres outside the projection's domain fail to transform, with a warning each: they are NA.
    lat <- suppressWarnings(terra::project(xy, from = terra::crs(x), to = "+proj=longlat +datum=WGS84"))[, 2L]
    lat[!is.finite(lat) | abs(lat) > 90] <- NA_real_
    lat
}

# Runs fun over 'x' block by block of whole rows and writes the result as a raster of 'nlyr'
# layers with x's geometry, named 'names', with 'time' (Dates, or NULL).
#   fun(v, lat, ...): v the block's cells x layers of x (a matrix with the layer names as column
#     names; only the layers in 'layers', all when NULL, none when empty), lat the latitude of each cell's centre
#     (NULL unless latitude = TRUE); returns the block's cells x nlyr values (a matrix, or a vector
#     in that order). 'args' are further arguments to it, evaluated as do.call() does: a call
#     among them goes as call("quote", call).
#   filename "" gives a raster in memory (or in terra's temporary files, as terra decides); any
#     other name a file, written under a temporary name beside it and renamed when complete, so
#     an error or an interrupt leaves no file. The extensions .nc, .nc4 and .cdf (or filetype
#     "netCDF") give netCDF with a CF time axis. 'dots' are the writer's options as terra's
#     writeRaster() takes them (overwrite, wopt, datatype, filetype, gdal, ...): see
#     writer_options(); the datatype is FLT8S unless given.
#   cores: as raster_cores() takes it. A number above 1 forks that many workers where the
#     platform can (not on Windows), for a raster of fork_least values or more, once a probe of
#     its first rows (fork_probe values), computed here, shows that the others would keep one
#     core longer than fork_pays seconds (otherwise the other rows go in one core's blocks): each
#     reads and computes its own
#     blocks, and this process writes them in order (raster-workers.R); a GeoTIFF is compressed
#     on as many of GDAL's threads. A cluster given computes each block's cells. Blocks hold at
#     most block_budget() bytes at 'cell_bytes' a cell (by default 8 bytes for each layer read
#     and three copies of each layer written: the result, terra's copy of it and a working copy),
#     a share of it with forked workers, and are at least eight a worker where the rows allow.
#   GDAL's block cache is held at 64 MiB for the write (restored afterwards), so that it adds a
#     bounded amount to the blocks' memory.
raster_run <- function(x, fun, nlyr, names = NULL, time = NULL, filename = "", cores = 1L,
                       latitude = FALSE, layers = NULL, args = list(), cell_bytes = NULL,
                       dots = list(), call, varname = "value") {
    opt <- writer_options(dots, call)
    cores <- raster_cores(cores, call)
    src <- if (is.null(layers)) x else if (length(layers)) x[[layers]]  # NULL: no layer is read
    kind <- if (latitude) latitude_kind(x, call)
    template <- terra::rast(x, nlyrs = nlyr)
    if (!is.null(names))
        names(template) <- names
    if (!is.null(time))
        terra::time(template) <- time
    # The file's faults before any work: with forked workers the writer opens after the probe.
    writer_format(template, writer_target(filename, opt, call), opt, call)
    if (is.null(cell_bytes))
        cell_bytes <- 8 * ((if (is.null(src)) 0 else terra::nlyr(src)) + 3 * nlyr)
    # Each forked worker's blocks are within the budget, and the rows are cut into blocks enough
    # to keep them busy; a raster of fewer values than fork_least stays on one core without a
    # measure.
    budget <- block_budget()
    forked <- is.null(cores$cl) && cores$n > 1L && can_fork() &&
        terra::ncell(x) * (nlyr + if (is.null(src)) 0 else terra::nlyr(src)) >= fork_least
    plan <- if (forked) raster_plan(x, cell_bytes, budget, 8L * cores$n)
            else raster_plan(x, cell_bytes, budget)
    cache <- terra::gdalCache()
    if (isTRUE(cache > 64)) {
        terra::gdalCache(64)
        on.exit(terra::gdalCache(cache), add = TRUE)
    }
    step <- function(i) NULL  # the bar, once the plan is settled
    nc <- terra::ncol(x)
    # Block i, read (src opened), computed.
    block <- function(i) {
        v <- if (is.null(src)) matrix(0, plan$nrows[i] * nc, 0L)
             else terra::readValues(src, plan$row[i], plan$nrows[i], 1L, nc, mat = TRUE)
        lat <- if (latitude) cell_latitudes(x, kind, plan$row[i], plan$nrows[i])
        raster_map(cores$cl, fun, v, lat, args)
    }
    opened <- function(expr) {
        if (!is.null(src)) {
            terra::readStart(src)
            on.exit(terra::readStop(src))
        }
        expr
    }
    # The file is opened at once, or with forked workers once they are started; a raster in
    # memory at once all the same (it holds no file the workers could share).
    writer <- if (!forked || plan$n == 1L || !nzchar(filename)) raster_writer(template, filename, opt, call, varname, cores$n)
    on.exit(if (!is.null(writer)) writer$abort(), add = TRUE)
    put <- function(i, out) {
        force(out)  # an error computing it is raised as it is, not while terra picks a method
        dim(out) <- NULL  # as a matrix, terra's writeValues() would copy it first
        if (is.null(writer))
            writer <<- raster_writer(template, filename, opt, call, varname, cores$n)
        writer$write(out, plan$row[i], plan$nrows[i])
        step(i)
    }
    # Block 1 done, the bar for the plan's blocks, counting as one core's would.
    settle <- function(judged) {
        step <<- raster_progress(plan$n, judged)
        step(1L)
    }
    if (forked && plan$n > 1L) {
        # A probe of the first rows here, timed: workers are forked only when the other rows would
        # keep one core longer than their start costs, and when the work is fork_gain times the
        # cost of handing its values back (this process writes every block, so work cheaper than
        # that would only wait on it). The probe is a few rows, not a block: all other cores wait
        # while it runs, and a run that stays on one core computes it once more at most. The
        # workers are forked before the file is opened, so that none holds the file or GDAL's
        # threads, and each opens the source for itself (a file opened here would share its read
        # offset with them).
        values <- nc * (nlyr + if (is.null(src)) 0 else terra::nlyr(src))
        probe <- list(row = 1L, nrows = min(plan$nrows[1L], max(1L, ceiling(fork_probe / values))), n = 1L)
        plan <- probe
        started <- Sys.time()
        first <- opened(block(1L))
        computed <- as.double(Sys.time() - started, units = "secs")
        from_row <- probe$nrows + 1L
        left <- (terra::nrow(x) - probe$nrows) / probe$nrows  # the rest, in probes' worth
        one_core <- raster_plan(x, cell_bytes, budget)$n
        joined <- function(rest) list(row = c(1L, rest$row), nrows = c(probe$nrows, rest$nrows), n = rest$n + 1L)
        dir <- tempfile("blocks-")
        if (computed * left > fork_pays && computed > fork_gain * hand_back(first) && dir.create(dir)) {
            on.exit(unlink(dir, recursive = TRUE), add = TRUE)
            plan <- joined(raster_plan(x, cell_bytes, budget, 8L * cores$n, from = from_row))
            forked_blocks(seq.int(2L, plan$n), cores$n, function(i) opened(block(i)), put, dir,
                          started = function() {
                              put(1L, first)
                              settle(one_core)
                          }, call = call)
            return(writer$finish())
        }
        # One core from here: the other rows in one core's blocks; or, where one core takes the
        # raster in one block, the whole of it again in one (a raster in memory written in two
        # blocks costs terra more than the probe's work).
        from <- 1L
        if (one_core == 1L) {
            plan <- raster_plan(x, cell_bytes, budget)
            step <- raster_progress(plan$n)
        } else {
            plan <- joined(raster_plan(x, cell_bytes, budget, from = from_row))
            put(1L, first)
            settle(one_core)
            from <- 2L
        }
        rm(first)
    } else {
        step <- raster_progress(plan$n)
        from <- 1L
    }
    opened(for (i in seq.int(from, length.out = plan$n - from + 1L)) put(i, block(i)))
    writer$finish()
}

# raster_run() of a task: the list of its arguments that leafN_task() or pixel_task() gives (not
# through do.call(), which would evaluate the user's call among them).
run_task <- function(task, filename, cores, dots, call)
    raster_run(task$x, task$fun, task$nlyr, names = task$names, time = task$time, filename = filename, cores = cores,
               latitude = task$latitude, layers = task$layers, args = task$args, cell_bytes = task$cell_bytes,
               dots = dots, call = call, varname = task$varname)
