# Writers of raster results: the options as terra's writeRaster() takes them, a table of the
# formats (a row each: how a target is recognised, how it is opened, filled, closed and read
# back), and raster_writer(), which writes a named file under a temporary name beside it and
# commits it (raster-commit.R) only once it is complete and checked.

# The names of the options terra's writers take, as terra states them: the list its own option
# check accepts, or, should a later terra not have that list, the names terraOptions() gives;
# less those terra sets itself. 'gdal' (the driver's options) and 'wopt' come on top.
terra_option_names <- function() {
    stated <- tryCatch(utils::getFromNamespace(".options_names", "terra"), error = function(e) NULL)
    names <- if (is.function(stated)) stated() else c(names(terra::terraOptions(print = FALSE)), "NAflag")
    setdiff(unique(c(names, "gdal", "overwrite", "wopt")), c("filenames", "pid"))
}

# The writer's options as terra's writeRaster() takes them: 'overwrite', 'wopt' and any option of
# wopt given on its own (datatype, filetype, gdal, NAflag, ...), the single ones first. The
# datatype defaults to FLT8S, which keeps every bit of a double.
writer_options <- function(dots, call) {
    bad <- setdiff(names(dots), terra_option_names())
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

# Whether a target is of a format: by its filetype when given (any of 'types', a GDAL driver's
# short name), otherwise by its extension (any of 'extensions').
format_claims <- function(types, extensions)
    function(filename, opt) {
        if (!is.null(opt$filetype))
            return(toupper(opt$filetype) %in% toupper(types))
        grepl(sprintf("\\.(%s)$", paste(extensions, collapse = "|")), filename, ignore.case = TRUE)
    }

# A format's file through terra's writeStart(), writeValues() and writeStop(): GDAL's driver for
# the filetype, or the one terra picks by the extension. Returns list(write(v, row, nrows),
# close() -> SpatRaster). What it wrote is removed by the caller, should this fail.
gdal_open <- function(template, filename, opt, varname, call, threads = 1L) {
    opt$progress <- 0  # the bar is raster_run()'s, counting its own blocks
    wopt <- opt[setdiff(names(opt), "overwrite")]
    out <- template
    # terra refuses a name it cannot tell a driver from, or options its driver does not take: those
    # are the caller's; any other failure to start the file is the file system's.
    tryCatch(terra::writeStart(out, filename, overwrite = TRUE, wopt = wopt), error = function(e) {
        why <- sub("^\\[[[:alnum:]]+\\] *", "", conditionMessage(e))
        if (grepl("file type|option|datatype|driver|not supported", why, ignore.case = TRUE))
            signal_error(sprintf("'filename': %s", why), call)
        stop(why, call. = FALSE)  # write_guard() names the file
    })
    list(write = function(v, row, nrows)
             if (!isTRUE(terra::writeValues(out, v, row, nrows)))
                 stop(sprintf("the driver did not write rows %d to %d", row, row + nrows - 1L), call. = FALSE),
         close = function() terra::writeStop(out))
}

# GDAL's creation options of a GeoTIFF, compressed fast and losslessly by default: for doubles
# and floats ZSTD at its fastest level with the floating-point predictor (DEFLATE where GDAL was
# built without ZSTD; a cloud-optimised GeoTIFF, whose driver has options of its own, keeps its
# defaults), and GDAL's threads compressing when 'threads' is above 1. The options the user gave
# in 'gdal' win one by one; a COMPRESS of their own drops the codec's options altogether.
geotiff_options <- function(opt, threads) {
    gdal <- as.character(opt$gdal)
    key <- function(o) toupper(sub("=.*$", "", o))
    ours <- if (opt$datatype %in% c("FLT8S", "FLT4S") && !"COMPRESS" %in% key(gdal) &&
                !identical(toupper(opt$filetype), "COG"))
        if (has_zstd()) c("COMPRESS=ZSTD", "PREDICTOR=3", "ZSTD_LEVEL=1")
        else c("COMPRESS=DEFLATE", "PREDICTOR=3", "ZLEVEL=1")
    if (threads > 1L)
        ours <- c(ours, sprintf("NUM_THREADS=%d", threads))
    opt$gdal <- c(gdal, ours[!key(ours) %in% key(gdal)])
    opt
}

# Whether GDAL writes ZSTD GeoTIFFs: a one-cell file written once a session and its compression
# read back (GDAL without the codec writes the file uncompressed, with a warning).
has_zstd <- local({
    known <- NULL
    function() {
        if (is.null(known)) {
            f <- tempfile(fileext = ".tif")
            on.exit(unlink(c(f, paste0(f, c(".aux.json", ".aux.xml")))))
            known <<- isTRUE(tryCatch({
                suppressWarnings(terra::writeRaster(terra::rast(nrows = 1, ncols = 1, vals = 0), f,
                                                    gdal = "COMPRESS=ZSTD", datatype = "FLT8S"))
                any(grepl("COMPRESSION=ZSTD", terra::describe(f), fixed = TRUE))
            }, error = function(e) FALSE))
        }
        known
    }
})

# A GeoTIFF: gdal_open() with geotiff_options().
geotiff_open <- function(template, filename, opt, varname, call, threads)
    gdal_open(template, filename, geotiff_options(opt, threads), varname, call)

# The file as read back: terra keeps names and time in its own sidecar.
gdal_reread <- function(r, template) r

# Refuses, before anything is written, days that terra's sidecar cannot carry: it writes days
# before the year 0 but reads them back as 1970-01-01.
gdal_check <- function(template, opt, call) {
    tm <- terra::time(template)
    if (inherits(tm, "Date") && any(unclass(tm) < -719528, na.rm = TRUE))
        signal_error(sprintf("'filename': days before the year 0 (%s) cannot be kept as the time of this format: write netCDF (.nc)",
                             format(min(tm))), call)
}

# The formats, tried in order; the first whose 'claims' holds writes the file. A row: claims
# (filename, opt), the packages it needs, open(template, filename, opt, varname, call, threads)
# as gdal_open() ('threads': the cores the write may use), and reread(r, template), the file as
# rast() opens it set right where the format
# cannot carry the template's names or time, and optionally check(template, opt, call), which
# refuses what the format cannot take before anything is written, and 'expected', a regular
# expression of the driver's messages on opening every file of the kind written (read_back()).
# A new format is a row.
raster_formats <- list(
    netCDF = list(claims = format_claims(c("netCDF", "CDF"), c("nc", "nc4", "cdf")), needs = "ncdf4",
                  open = netcdf_open, reread = netcdf_reread, check = netcdf_check,
                  # Axes without a coordinate reference system are not longitude and latitude.
                  expected = "is not a (Longitude/X|Latitude/Y) dimension"),
    GeoTIFF = list(claims = format_claims(c("GTiff", "COG"), c("tif", "tiff")), needs = character(),
                   open = geotiff_open, reread = gdal_reread, check = gdal_check),
    # Every other filetype: those terra picks by the extension (.grd, .envi, .img, .asc, ...) or
    # any GDAL driver named by 'filetype'.
    GDAL = list(claims = function(filename, opt) TRUE, needs = character(), open = gdal_open,
                reread = gdal_reread, check = gdal_check)
)

# The row of raster_formats that writes 'filename' (a path) with the options 'opt', with its name.
raster_format <- function(filename, opt) {
    for (name in names(raster_formats))
        if (raster_formats[[name]]$claims(filename, opt))
            return(c(raster_formats[[name]], name = name))
}

# The full path of the file 'filename' names ("" for a raster in memory), checked as the writer
# needs it: its directory there and writable, and no file of that name unless 'opt$overwrite'
# (once the old datasets of writers killed in an overwrite are put back). raster_run() calls it
# and writer_format() before any work, raster_writer() again when it opens the file.
writer_target <- function(filename, opt, call) {
    if (!is.character(filename) || length(filename) != 1L || is.na(filename))
        signal_error("'filename' must be one file name, or \"\" for a raster in memory", call)
    if (!nzchar(filename))
        return("")
    target <- normalizePath(path.expand(filename), mustWork = FALSE)
    check_directory(target, call)
    # The full path: GDAL names the files of a dataset by theirs.
    target <- file.path(normalizePath(dirname(target)), basename(target))
    restore_dead_asides(target, filename, call)
    if (file.exists(target) && !opt$overwrite)
        signal_error(sprintf("'filename': '%s' exists; use overwrite = TRUE", filename), call)
    target
}

# The row of raster_formats that writes 'target' (from writer_target()), once its packages are
# there and its check passed for 'template'.
writer_format <- function(template, target, opt, call) {
    # A raster in memory goes through terra whatever 'filetype' says.
    format <- if (nzchar(target)) raster_format(target, opt) else c(raster_formats$GDAL[c("open", "reread")], name = "GDAL")
    for (p in format$needs)
        if (!requireNamespace(p, quietly = TRUE))
            signal_error(sprintf("package '%s' is needed to write %s: install it", p, format$name), call)
    if (!is.null(format$check))
        format$check(template, opt, call)
    format
}

# A writer of 'template' (an empty SpatRaster with the output's geometry, layer names and time)
# to 'filename': "" gives a raster in memory, or in terra's temporary files when it is too large,
# as terra decides. A named file is written under a temporary name beside it, checked and then
# committed (raster-commit.R); an error or a warning of the driver on the way is an error of kind
# "file". Returns list(write(v, row, nrows), finish() -> SpatRaster, abort()); v holds the
# block's cells by layer (a cells x layers matrix, or a vector in that order); 'threads' the cores
# the format may compress on. abort() removes what was written unless finish() committed it.
raster_writer <- function(template, filename, opt, call, varname = "value", threads = 1L) {
    target <- writer_target(filename, opt, call)
    format <- writer_format(template, target, opt, call)
    if (!nzchar(target)) {
        file <- format$open(template, "", opt, varname, call, threads)
        open <- TRUE
        return(list(write = file$write,
                    finish = function() { open <<- FALSE; file$close() },
                    abort = function() if (open) { open <<- FALSE; try(file$close(), silent = TRUE) }))
    }
    remove_dead_partials(target)
    temp <- partial_name(target)
    guard <- function(expr) write_guard(expr, filename, call)
    file <- NULL
    open <- TRUE
    done <- FALSE
    abort <- function() {
        if (open)
            try(file$close(), silent = TRUE)
        open <<- FALSE
        if (!done) {
            # GDAL may still write a sidecar when terra's handle of the file is freed.
            file <<- NULL
            gc(verbose = FALSE)
            unlink(files_from(dirname(temp), file_stem(temp)))
        }
    }
    file <- tryCatch(guard(format$open(template, temp, opt, varname, call, threads)), error = function(e) {
        abort()
        stop(e)
    })
    list(
        write = function(v, row, nrows) guard(file$write(v, row, nrows)),
        finish = function() {
            guard(file$close())
            open <<- FALSE
            guard(check_dataset(temp, template, format, filename, call))
            commit_dataset(temp, target, opt$overwrite, filename, call)
            done <<- TRUE
            format$reread(read_back(target, format), template)
        },
        abort = abort)
}

# The dataset at 'path' opened again (and driver_notes_muffled() a read of it), without the
# driver's messages that 'format' expects of every file of its kind. (Where sf's or stars'
# handler of GDAL's messages is in place, GDAL's notes on opening a file reach R as warnings,
# which the writer would take for a failed write.)
read_back <- function(path, format) driver_notes_muffled(terra::rast(path), format)

# Evaluates 'expr', a read of a file written in 'format', without the messages it expects.
driver_notes_muffled <- function(expr, format) {
    if (is.null(format$expected))
        return(expr)
    withCallingHandlers(expr, warning = function(w)
        if (grepl(format$expected, conditionMessage(w))) invokeRestart("muffleWarning"))
}

# Evaluates 'expr', a step of writing 'filename': an error that is not the package's own, or any
# warning (GDAL reports a full disk or a failed write as one), stops with an error of kind "file".
write_guard <- function(expr, filename, call) {
    fail <- function(cond)
        signal_error(sprintf("'filename': writing '%s' failed: %s", filename,
                             sub("^\\[[[:alnum:]]+\\] *", "", conditionMessage(cond))), call, "file")
    # terra's forecast of the room a file needs, uncompressed, is no failure: it stays a warning.
    withCallingHandlers(tryCatch(expr, error = function(e) if (inherits(e, "seasonalLeafN_error")) stop(e) else fail(e)),
                        warning = function(w) if (!grepl("Estimated disk space", conditionMessage(w), fixed = TRUE)) fail(w))
}

# Writes the doubles 'v' to 'file' as they are in memory; FALSE where the file does not hold them
# all: a full disk is only a warning of writeBin(), and the short file would be taken for values.
write_doubles <- function(v, file) {
    suppressWarnings(writeBin(v, file))
    isTRUE(file.size(file) == 8 * length(v))
}

# Writes the lines 'text' to 'file'; FALSE where the file does not hold them all, as
# write_doubles() (a full disk is a warning of writeLines(), or an error when it closes the file).
write_text <- function(text, file) {
    tryCatch(suppressWarnings(writeLines(text, file)), error = function(e) NULL)
    isTRUE(file.size(file) == sum(nchar(text, "bytes") + 1))
}
