# Raster plumbing for the functions that take or give SpatRasters (terra, a suggested package):
# the latitude of each cell's centre, a plan of row blocks that bounds memory, reading and writing
# block by block, a temporary file beside the target that is renamed only once it is complete,
# netCDF with a CF time axis, a progress bar shown as terra shows its own, and a cluster for
# 'cores'. The entry is raster_run(); the other functions serve it and may be used on their own.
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

# The bytes one block may take: 256 MiB, or less where terra's options allow less (memmax, or
# memfrac of the free memory).
block_budget <- function() {
    opt <- terra::terraOptions(print = FALSE)
    budget <- 256 * 2^20
    if (is.numeric(opt$memmax) && isTRUE(opt$memmax > 0))
        budget <- min(budget, opt$memmax * 2^30)
    free <- tryCatch(terra::free_RAM() * 1024, error = function(e) NA_real_)  # kB
    if (isTRUE(free > 0) && is.numeric(opt$memfrac))
        budget <- min(budget, opt$memfrac * max(free, opt$memmin * 2^30))
    budget
}

# Blocks of whole rows: list(row, nrows, n), each block's cells taking at most 'budget' bytes at
# 'cell_bytes' a cell (at least one row a block).
raster_plan <- function(x, cell_bytes, budget = block_budget()) {
    nr <- terra::nrow(x)
    per <- max(1, floor(budget / (terra::ncol(x) * cell_bytes)))
    per <- as.integer(min(nr, per))
    row <- seq.int(1L, nr, by = per)
    list(row = row, nrows = pmin(per, nr - row + 1L), n = length(row))
}

# A text progress bar when a run has more blocks than terra's option 'progress' (0: never), as
# terra's own functions show one; a function to call after each block.
raster_progress <- function(n) {
    opt <- terra::terraOptions(print = FALSE)
    if (!isTRUE(opt$progressbar) || !isTRUE(opt$progress > 0) || n <= opt$progress)
        return(function(i) NULL)
    bar <- utils::txtProgressBar(min = 0, max = n, style = 3, file = stderr())
    function(i) {
        utils::setTxtProgressBar(bar, i)
        if (i >= n)
            close(bar)
    }
}

# The writer's options as terra's writeRaster() takes them: 'overwrite', 'wopt' and any option of
# wopt given on its own (datatype, filetype, gdal, NAflag, ...), the single ones first. The
# datatype defaults to FLT8S, which keeps every bit of a double.
writer_options <- function(dots, call) {
    known <- c("datatype", "filetype", "gdal", "NAflag", "names", "progress", "memfrac", "verbose",
               "steps", "todisk", "tempdir", "compression", "overwrite", "wopt")
    bad <- setdiff(names(dots), known)
    if (length(dots) && (is.null(names(dots)) || any(!nzchar(names(dots)))))
        signal_error("arguments in '...' must be named, as terra's writeRaster() takes them", call)
    if (length(bad))
        signal_error(sprintf("unused argument%s %s: '...' takes the options of terra::writeRaster()",
                             if (length(bad) > 1L) "s" else "", paste0("'", bad, "'", collapse = ", ")), call)
    overwrite <- if (is.null(dots$overwrite)) FALSE else dots$overwrite
    check_flag(overwrite, "overwrite", call)
    wopt <- dots$wopt
    if (!is.null(wopt) && !is.list(wopt))
        signal_error("'wopt' must be a list of options, as terra's writeRaster() takes it", call)
    opt <- c(dots[setdiff(names(dots), c("overwrite", "wopt"))], wopt)
    opt <- opt[!duplicated(names(opt))]
    if (is.null(opt$datatype))
        opt$datatype <- "FLT8S"
    opt$overwrite <- overwrite
    opt
}

# Whether the file is written as netCDF: by its filetype or, without one, its extension.
is_netcdf <- function(filename, opt) {
    if (!is.null(opt$filetype))
        return(toupper(opt$filetype) %in% c("NETCDF", "CDF"))
    grepl("\\.(nc|nc4|cdf)$", filename, ignore.case = TRUE)
}

# A temporary name beside 'filename', hidden, with the same extension so that the driver is the
# same (tempfile() leaves R's random numbers alone).
partial_name <- function(filename) {
    base <- basename(filename)
    ext <- if (grepl("\\.[[:alnum:]]+$", base)) sub(".*(\\.[[:alnum:]]+)$", "\\1", base) else ""
    tempfile(sprintf(".%s.partial-", sub("\\.[[:alnum:]]+$", "", base)), dirname(filename), ext)
}

# The files GDAL and terra may write beside a raster.
sidecars <- function(f) paste0(f, c(".aux.json", ".aux.xml"))

# A writer of 'template' (an empty SpatRaster with the output's geometry, layer names and time)
# to 'filename': "" gives a raster in memory, or in terra's temporary files when it is too large,
# as terra decides. A named file is written under a temporary name beside it, then renamed.
# Returns list(write(v, row, nrows), finish() -> SpatRaster, abort()); v holds the block's cells
# by layer (a cells x layers matrix). abort() removes what was written unless finish() ran.
raster_writer <- function(template, filename, opt, call, varname = "value") {
    if (!is.character(filename) || length(filename) != 1L || is.na(filename))
        signal_error("'filename' must be one file name, or \"\" for a raster in memory", call)
    target <- if (nzchar(filename)) normalizePath(path.expand(filename), mustWork = FALSE) else ""
    if (nzchar(target)) {
        if (!dir.exists(dirname(target)))
            signal_error(sprintf("'filename': the directory '%s' does not exist", dirname(target)), call)
        if (file.exists(target) && !opt$overwrite)
            signal_error(sprintf("'filename': '%s' exists; use overwrite = TRUE", filename), call)
    }
    netcdf <- nzchar(target) && is_netcdf(target, opt)
    if (netcdf && !requireNamespace("ncdf4", quietly = TRUE))
        signal_error("package 'ncdf4' is needed to write netCDF: install it", call)
    temp <- if (nzchar(target)) partial_name(target) else ""
    done <- FALSE
    if (netcdf) {
        nc <- netcdf_start(template, temp, opt, varname)
        write_block <- function(v, row, nrows) netcdf_write(nc, template, v, row, nrows)
        close_file <- function() ncdf4::nc_close(nc$file)
    } else {
        opt$progress <- 0  # the bar is raster_run()'s, counting its own blocks
        wopt <- opt[setdiff(names(opt), "overwrite")]
        out <- template
        # terra refuses a name it cannot tell a driver from, or options its driver does not take.
        tryCatch(terra::writeStart(out, temp, overwrite = TRUE, wopt = wopt), error = function(e) {
            unlink(c(temp, sidecars(temp)))
            signal_error(sprintf("'filename': %s", sub("^\\[[[:alnum:]]+\\] *", "", conditionMessage(e))), call)
        })
        write_block <- function(v, row, nrows) terra::writeValues(out, v, row, nrows)
        close_file <- function() terra::writeStop(out)
    }
    open <- TRUE
    list(
        write = write_block,
        finish = function() {
            r <- close_file()
            open <<- FALSE
            if (!nzchar(target))
                return(r)
            rm(r)
            if (!file.rename(temp, target))
                signal_error(sprintf("'filename': cannot rename the finished file to '%s'", filename),
                             call, "data")
            unlink(sidecars(target))  # those of an older file of the same name
            side <- sidecars(temp)
            for (i in which(file.exists(side)))
                file.rename(side[i], sidecars(target)[i])
            done <<- TRUE
            r <- terra::rast(target)
            if (netcdf) {  # netCDF carries the time; the names are set again
                names(r) <- names(template)
                if (terra::nlyr(r) == terra::nlyr(template) && !is.null(tm <- terra::time(template)) &&
                    !anyNA(tm))
                    terra::time(r) <- tm
            }
            r
        },
        abort = function() {
            if (open)
                try(close_file(), silent = TRUE)
            open <<- FALSE
            if (!done && nzchar(temp))
                unlink(c(temp, sidecars(temp)))
        })
}

# netCDF through ncdf4: the variable over x, y and time (days since 1970-01-01 on the standard
# calendar) when the template has Dates as its time, otherwise over x, y and the layer number.
netcdf_start <- function(template, filename, opt, varname) {
    lonlat <- isTRUE(terra::is.lonlat(template, perhaps = TRUE, warn = FALSE))
    xdim <- ncdf4::ncdim_def(if (lonlat) "longitude" else "easting", if (lonlat) "degrees_east" else "meter",
                             terra::xFromCol(template, seq_len(terra::ncol(template))))
    ydim <- ncdf4::ncdim_def(if (lonlat) "latitude" else "northing", if (lonlat) "degrees_north" else "meter",
                             terra::yFromRow(template, seq_len(terra::nrow(template))))
    tm <- terra::time(template)
    dated <- inherits(tm, "Date") && !anyNA(tm)
    zdim <- if (dated) ncdf4::ncdim_def("time", "days since 1970-01-01", as.numeric(unclass(tm)),
                                        calendar = "standard")
            else ncdf4::ncdim_def("layer", "", seq_len(terra::nlyr(template)))
    prec <- c(FLT8S = "double", FLT4S = "float", INT4S = "integer", INT2S = "short", INT1U = "byte")
    prec <- prec[[if (opt$datatype %in% names(prec)) opt$datatype else "FLT8S"]]
    miss <- c(double = -1.79769313486232e+308, float = -1.175494e+38, integer = -2147483647,
              short = -32768, byte = 255)[[prec]]
    var <- ncdf4::ncvar_def(varname, "", list(xdim, ydim, zdim), miss, prec = prec)
    crs_var <- ncdf4::ncvar_def("crs", "", list(), NULL, prec = "integer")
    file <- ncdf4::nc_create(filename, list(var, crs_var), force_v4 = TRUE)
    wkt <- gsub("\n", "", terra::crs(template))
    if (nzchar(wkt)) {
        ncdf4::ncatt_put(file, crs_var, "crs_wkt", wkt, prec = "text")
        ncdf4::ncatt_put(file, crs_var, "spatial_ref", wkt, prec = "text")
        ncdf4::ncatt_put(file, var, "grid_mapping", "crs", prec = "text")
    }
    e <- as.vector(terra::ext(template))
    rs <- terra::res(template)
    transform <- paste(trimws(formatC(c(e[1L], rs[1L], 0, e[4L], 0, -rs[2L]), 22)), collapse = " ")
    ncdf4::ncatt_put(file, crs_var, "geotransform", transform, prec = "text")
    ncdf4::ncatt_put(file, 0, "Conventions", "CF-1.4", prec = "text")
    list(file = file, var = var)
}

# Writes a block (cells x layers) into the netCDF variable: x, then y, then the layer.
netcdf_write <- function(nc, template, v, row, nrows) {
    nc_ <- terra::ncol(template)
    nl <- terra::nlyr(template)
    ncdf4::ncvar_put(nc$file, nc$var, array(v, c(nc_, nrows, nl)), start = c(1L, row, 1L),
                     count = c(nc_, nrows, nl))
}

# A cluster for 'cores' as terra takes it: a positive whole number (a PSOCK cluster of that many
# workers, each loading this package from the caller's library paths, when more than 1) or a
# cluster already made. Returns list(cl, own): cl NULL for one core; own when this run stops it.
raster_cluster <- function(cores, call) {
    if (inherits(cores, "cluster"))
        return(list(cl = cores, own = FALSE))
    if (!is.numeric(cores) || length(cores) != 1L || is.na(cores) || cores < 1 || cores != trunc(cores))
        signal_error("'cores' must be a positive whole number or a cluster of package parallel", call)
    if (cores == 1)
        return(list(cl = NULL, own = FALSE))
    cl <- parallel::makePSOCKcluster(as.integer(cores))
    ok <- FALSE
    on.exit(if (!ok) parallel::stopCluster(cl))
    parallel::clusterCall(cl, function(lib) {
        .libPaths(lib)
        loadNamespace("seasonalLeafN")
        NULL
    }, .libPaths())
    ok <- TRUE
    list(cl = cl, own = TRUE)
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

# Runs fun over 'x' block by block of whole rows and writes the result as a raster of 'nlyr'
# layers with x's geometry, named 'names', with 'time' (Dates, or NULL).
#   fun(v, lat, ...): v the block's cells x layers of x (a matrix with the layer names as column
#     names; only the layers in 'layers', all when NULL), lat the latitude of each cell's centre
#     (NULL unless latitude = TRUE); returns the block's cells x nlyr values (a matrix, or a vector
#     in that order). 'args' are further arguments to it, evaluated as do.call() does: a call
#     among them goes as call("quote", call).
#   filename "" gives a raster in memory (or in terra's temporary files, as terra decides); any
#     other name a file, written under a temporary name beside it and renamed when complete, so
#     an error or an interrupt leaves no file. The extensions .nc, .nc4 and .cdf (or filetype
#     "netCDF") give netCDF with a CF time axis. 'dots' are the writer's options as terra's
#     writeRaster() takes them (overwrite, wopt, datatype, filetype, gdal, ...): see
#     writer_options(); the datatype is FLT8S unless given.
#   cores: as raster_cluster() takes it. Blocks hold at most block_budget() bytes at
#     'cell_bytes' a cell (by default 8 bytes for each layer read and three copies of each layer
#     written: the result, terra's copy of it and a working copy).
#   GDAL's block cache is held at 64 MiB for the write (restored afterwards), so that it adds a
#     bounded amount to the blocks' memory.
raster_run <- function(x, fun, nlyr, names = NULL, time = NULL, filename = "", cores = 1L,
                       latitude = FALSE, layers = NULL, args = list(), cell_bytes = NULL,
                       dots = list(), call, varname = "value") {
    opt <- writer_options(dots, call)
    cluster <- raster_cluster(cores, call)
    if (cluster$own)
        on.exit(parallel::stopCluster(cluster$cl), add = TRUE)
    src <- if (is.null(layers)) x else x[[layers]]
    kind <- if (latitude) latitude_kind(x, call)
    template <- terra::rast(x, nlyrs = nlyr)
    if (!is.null(names))
        names(template) <- names
    if (!is.null(time))
        terra::time(template) <- time
    if (is.null(cell_bytes))
        cell_bytes <- 8 * (terra::nlyr(src) + 3 * nlyr)
    plan <- raster_plan(x, cell_bytes)
    cache <- terra::gdalCache()
    if (isTRUE(cache > 64)) {
        terra::gdalCache(64)
        on.exit(terra::gdalCache(cache), add = TRUE)
    }
    writer <- raster_writer(template, filename, opt, call, varname)
    on.exit(writer$abort(), add = TRUE)
    terra::readStart(src)
    on.exit(terra::readStop(src), add = TRUE)
    step <- raster_progress(plan$n)
    nc <- terra::ncol(x)
    for (i in seq_len(plan$n)) {
        v <- terra::readValues(src, plan$row[i], plan$nrows[i], 1L, nc, mat = TRUE)
        lat <- if (latitude) cell_latitudes(x, kind, plan$row[i], plan$nrows[i])
        out <- raster_map(cluster$cl, fun, v, lat, args)
        rm(v)
        writer$write(out, plan$row[i], plan$nrows[i])
        rm(out)
        step(i)
    }
    writer$finish()
}
