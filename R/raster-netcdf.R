# The netCDF row of the writers' table (raster-write.R): through ncdf4, the variable over x, y
# and a CF time axis.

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

# The netCDF row's writer, as gdal_open() returns one.
netcdf_open <- function(template, filename, opt, varname, call, threads = 1L) {
    nc <- netcdf_start(template, filename, opt, varname)
    list(write = function(v, row, nrows) netcdf_write(nc, template, v, row, nrows),
         close = function() ncdf4::nc_close(nc$file))
}

# The file as read back, with the template's names and, where the layers hold Dates, its time.
netcdf_reread <- function(r, template) {
    names(r) <- names(template)
    if (terra::nlyr(r) == terra::nlyr(template) && !is.null(tm <- terra::time(template)) && !anyNA(tm))
        terra::time(r) <- tm
    r
}
