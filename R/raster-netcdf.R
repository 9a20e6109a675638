# The netCDF row of the writers' table (raster-write.R), through ncdf4: layers that hold days as
# one variable over x, y and a CF time axis; other layers (a pixel fit's) each a variable of its
# own, named by its layer, so that terra reads them back under their names. Doubles keep every
# value (NaN is the missing value, so that -Inf and Inf pass); a raster without a CRS is written
# without one.

# The netCDF types of terra's datatypes that ncdf4 writes, and the missing value of each.
netcdf_types <- list(FLT8S = list(prec = "double", miss = NaN), FLT4S = list(prec = "float", miss = NaN),
                     INT4S = list(prec = "integer", miss = -2147483647), INT2S = list(prec = "short", miss = -32768))

# Refuses, before anything is written, a datatype netCDF cannot take here.
netcdf_check <- function(template, opt, call) {
    if (!opt$datatype %in% names(netcdf_types))
        signal_error(sprintf("'datatype' %s cannot be written to netCDF: use one of %s", opt$datatype,
                             paste(names(netcdf_types), collapse = ", ")), call)
}

# Whether the template's layers are days (Dates as its time): one variable over a time axis.
netcdf_dated <- function(template) {
    tm <- terra::time(template)
    inherits(tm, "Date") && !anyNA(tm)
}

# Creates the file: the variables over x, y (and time), the CRS where there is one.
netcdf_start <- function(template, filename, opt, varname) {
    wkt <- gsub("\n", "", terra::crs(template))
    crs <- !is.na(wkt) && nzchar(wkt)
    lonlat <- crs && isTRUE(terra::is.lonlat(template, perhaps = FALSE, warn = FALSE))
    xname <- if (lonlat) "longitude" else if (crs) "easting" else "x"
    yname <- if (lonlat) "latitude" else if (crs) "northing" else "y"
    unit <- if (lonlat) c("degrees_east", "degrees_north") else if (crs) c("meter", "meter") else c("", "")
    xdim <- ncdf4::ncdim_def(xname, unit[1L], terra::xFromCol(template, seq_len(terra::ncol(template))))
    # Without a CRS, GDAL does not read the axes as spatial ones and takes the rows from the
    # bottom up: they are written so, the y axis increasing.
    rows <- if (crs) seq_len(terra::nrow(template)) else rev(seq_len(terra::nrow(template)))
    ydim <- ncdf4::ncdim_def(yname, unit[2L], terra::yFromRow(template, rows))
    type <- netcdf_types[[opt$datatype]]
    vars <- if (netcdf_dated(template)) {
        zdim <- ncdf4::ncdim_def("time", "days since 1970-01-01", as.numeric(unclass(terra::time(template))),
                                 calendar = "standard")
        list(ncdf4::ncvar_def(varname, "", list(xdim, ydim, zdim), type$miss, prec = type$prec))
    } else {
        lapply(names(template), function(n) ncdf4::ncvar_def(n, "", list(xdim, ydim), type$miss, prec = type$prec))
    }
    crs_var <- if (crs) ncdf4::ncvar_def("crs", "", list(), NULL, prec = "integer")
    file <- ncdf4::nc_create(filename, c(vars, if (crs) list(crs_var)), force_v4 = TRUE)
    if (crs) {
        ncdf4::ncatt_put(file, crs_var, "crs_wkt", wkt, prec = "text")
        ncdf4::ncatt_put(file, crs_var, "spatial_ref", wkt, prec = "text")
        for (v in vars)
            ncdf4::ncatt_put(file, v, "grid_mapping", "crs", prec = "text")
        e <- as.vector(terra::ext(template))
        rs <- terra::res(template)
        transform <- paste(trimws(formatC(c(e[1L], rs[1L], 0, e[4L], 0, -rs[2L]), 22)), collapse = " ")
        ncdf4::ncatt_put(file, crs_var, "geotransform", transform, prec = "text")
    }
    ncdf4::ncatt_put(file, 0, "Conventions", "CF-1.4", prec = "text")
    list(file = file, vars = vars, flip = !crs)
}

# Writes a block (cells x layers) into the variables: x, then y (then the layer).
netcdf_write <- function(nc, template, v, row, nrows) {
    nc_ <- terra::ncol(template)
    nl <- terra::nlyr(template)
    if (nc$flip) {  # the block's rows from the bottom up, at their place counted from the bottom
        v <- matrix(v, ncol = nl)[as.vector(outer(seq_len(nc_), (rev(seq_len(nrows)) - 1L) * nc_, "+")), , drop = FALSE]
        row <- terra::nrow(template) - row - nrows + 2L
    }
    if (length(nc$vars) == 1L && netcdf_dated(template))
        return(ncdf4::ncvar_put(nc$file, nc$vars[[1L]], array(v, c(nc_, nrows, nl)), start = c(1L, row, 1L),
                                count = c(nc_, nrows, nl)))
    v <- matrix(v, ncol = nl)
    for (j in seq_len(nl))
        ncdf4::ncvar_put(nc$file, nc$vars[[j]], matrix(v[, j], nc_, nrows), start = c(1L, row),
                         count = c(nc_, nrows))
}

# The bytes free on the file system of 'dir', or NA where df cannot say.
disk_free <- function(dir) {
    out <- tryCatch(suppressWarnings(system2("df", c("-Pk", shQuote(dir)), stdout = TRUE, stderr = FALSE)),
                    error = function(e) character())
    if (length(out) < 2L)
        return(NA_real_)
    1024 * as.numeric(strsplit(trimws(out[2L]), "[[:space:]]+")[[1L]][4L])
}

# The netCDF row's writer, as gdal_open() returns one. A file the netCDF library fails to create
# leaves it unable to close at R's exit, so a disk without room for the file's header is refused
# first; a disk that fills later fails the write, which is handled as any other.
netcdf_open <- function(template, filename, opt, varname, call, threads = 1L) {
    free <- disk_free(dirname(filename))
    if (isTRUE(free < 65536))
        stop(sprintf("No space left on device: %.0f bytes are free", free), call. = FALSE)
    nc <- netcdf_start(template, filename, opt, varname)
    list(write = function(v, row, nrows) netcdf_write(nc, template, v, row, nrows),
         close = function() ncdf4::nc_close(nc$file))
}

# The file as read back: the template's names and, where the layers hold days, its time.
netcdf_reread <- function(r, template) {
    if (terra::nlyr(r) == terra::nlyr(template)) {
        names(r) <- names(template)
        if (netcdf_dated(template))
            terra::time(r) <- terra::time(template)
    }
    r
}
