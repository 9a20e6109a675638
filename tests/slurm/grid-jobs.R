# What the Slurm checks and the Slurm benchmark run as jobs, and how they put the pieces together:
# a parameter grid on a file every job reads, the grid's days as row blocks written to tiles, the
# tiles merged, and pixel fits split the same way. Each job function is self-contained (it is
# sent to the job as it is) and names the packages it uses.

# A global grid of 'res' degrees with per-cell levels that vary from west to east and from south
# to north, anchors spread over 21 days and two NA cells, written to 'file' as doubles; the file.
# No latitude layer: each cell's is its centre's, in a tile as in the whole grid.
grid_inputs <- function(res, file) {
    g <- terra::rast(nrows = 180 / res, ncols = 360 / res, xmin = -180, xmax = 180, ymin = -90, ymax = 90)
    lat <- terra::init(g, "y")
    lon <- terra::init(g, "x")
    maxLN <- 2.2 + 0.6 * cos(lat * pi / 180) + 0.1 * sin(lon * pi / 90)
    minLN <- maxLN - 0.3 - 0.4 * abs(lat) / 90 - 0.05 * cos(lon * pi / 60)
    anchor <- round(lon / 18) + as.integer(as.Date("2025-01-20"))
    params <- c(maxLN, minLN, anchor)
    names(params) <- c("maxLN", "minLN", "daymaxLN")
    params[c(1L, terra::ncell(g) %/% 2L)] <- NA
    terra::writeRaster(params, file, datatype = "FLT8S", overwrite = TRUE)
    file
}

# 'n' blocks of whole rows of a grid of 'nrow' rows: list(c(index, first, last), ...).
row_blocks <- function(nrow, n) {
    edges <- round(seq(0, nrow, length.out = n + 1L))
    lapply(seq_len(n), function(k) c(index = k, first = edges[k] + 1, last = edges[k + 1L]))
}

# The grid's values on 'days' over the rows of 'block' (all rows when NULL): a SpatRaster of one
# layer per day, in memory or written to 'filename'.
grid_days <- function(grid, days, block = NULL, filename = "") {
    x <- terra::rast(grid)
    if (!is.null(block))
        x <- x[block[["first"]]:block[["last"]], , drop = FALSE]
    seasonalLeafN::seasonalLeafNRaster(x, days, filename = filename, overwrite = TRUE)
}

# One machine's grid: every row at once.
grid_year <- function(grid, days) grid_days(grid, days)

# A job: the block's rows written to a tile in 'dir'; the tile's file name. With 'hold', the second
# block's first attempt leaves its Slurm job id in hold/2 and waits for a file that never comes,
# until the check cancels it (and stops after two minutes, should that never happen).
grid_tile <- function(block, grid, days, dir, hold = NULL) {
    if (!is.null(hold) && block[["index"]] == 2 && !file.exists(file.path(hold, "2"))) {
        writeLines(Sys.getenv("SLURM_JOB_ID"), tmp <- file.path(hold, "2.tmp"))
        file.rename(tmp, file.path(hold, "2"))
        for (i in 1:1200) {
            if (file.exists(file.path(hold, "release"))) break
            Sys.sleep(0.1)
        }
        stop("the held job was never cancelled")
    }
    dir.create(dir, showWarnings = FALSE)
    tile <- file.path(dir, sprintf("rows-%04d-%04d.tif", block[["first"]], block[["last"]]))
    grid_days(grid, days, block, filename = tile)
    tile
}

# The tiles as one raster, through a VRT that points at them; a missing tile is an error that
# names it, never a mosaic with a hole.
merge_tiles <- function(tiles, vrt) {
    gone <- tiles[!file.exists(tiles)]
    if (length(gone))
        stop(sprintf("tiles missing, the mosaic would have holes: %s", paste(basename(gone), collapse = ", ")),
             call. = FALSE)
    terra::vrt(tiles, vrt, overwrite = TRUE)
}

# Whether two rasters hold the same values, bit for bit, NA cells in the same places (the layer
# names aside: a VRT names its layers after itself).
same_values <- function(a, b) {
    va <- unname(terra::values(a))
    vb <- unname(terra::values(b))
    identical(dim(va), dim(vb)) && identical(is.na(va), is.na(vb)) && identical(va[!is.na(va)], vb[!is.na(vb)])
}

# Pixel observations: 36 dates over two years on a grid of 'res' degrees, levels and anchors that
# vary from west to east, noise, 10% of the values NA; written to 'file' as doubles with the dates
# as terra::time(). The file.
pixel_inputs <- function(res, file) {
    g <- terra::rast(nrows = 180 / res, ncols = 360 / res, xmin = -180, xmax = 180, ymin = -90, ymax = 90)
    lat <- terra::values(terra::init(g, "y"))[, 1L]
    lon <- terra::values(terra::init(g, "x"))[, 1L]
    dates <- seq(as.Date("2024-01-05"), by = "20 days", length.out = 36L)
    set.seed(26)
    v <- vapply(as.integer(dates), function(d)
        seasonalLeafN::seasonalLeafN(d, 2.4 + 0.2 * sin(lon * pi / 90), 1.6 - 0.1 * cos(lat * pi / 180),
                                     as.integer(as.Date("2024-01-20")) + round(lon / 18), lat), double(length(lat)))
    v <- v + stats::rnorm(length(v), sd = 0.05)
    v[sample(length(v), length(v) %/% 10L)] <- NA
    obs <- terra::rast(g, nlyrs = length(dates))
    terra::values(obs) <- v
    terra::time(obs) <- dates
    terra::writeRaster(obs, file, datatype = "FLT8S", overwrite = TRUE)
    file
}

# The fits of every cell (all rows when 'block' is NULL), in memory or written to 'filename'.
pixel_fits <- function(obs, block = NULL, filename = "") {
    x <- terra::rast(obs)
    if (!is.null(block))
        x <- x[block[["first"]]:block[["last"]], , drop = FALSE]  # the layers' dates come along
    seasonalLeafN::fitSeasonalLeafN(x, filename = filename, overwrite = TRUE)
}

# A job: the fits of the block's rows written to a tile in 'dir'; the tile's file name.
pixel_tile <- function(block, obs, dir) {
    dir.create(dir, showWarnings = FALSE)
    tile <- file.path(dir, sprintf("fits-%04d-%04d.tif", block[["first"]], block[["last"]]))
    pixel_fits(obs, block, filename = tile)
    tile
}

# Jobs that load no terra, whose namespace takes most of a job's start-up: the parent writes
# each block's input cells as plain doubles, the job computes them with the function the raster
# route runs on each of its blocks (so that the values are its own bit for bit) and writes its
# tile as plain doubles, band after band, with a header GDAL reads (ENVI); the parent merges
# those tiles as the GeoTIFF ones. A tile is written under a temporary name of its writer's own
# and renamed when complete, so a job that fails leaves none, and two copies of one job (one the
# backend lost and submitted again, still writing) each write their own file: the tile is one
# complete copy, whichever finishes first.

# The shares of 'blocks' of raster 'x' (a file or SpatRaster): each block's cells x layers of x,
# then each cell's latitude, written to 'dir' as doubles, in pieces of its rows read by up to
# 'cores' forked processes at once (decoding a compressed file is one core's work a piece), at
# least 'cores' pieces in all; each share the block with its pieces' files and cells, the layers'
# names, and the tile's geometry (extent of its rows, resolution). The raster's cells must be in
# longitude and latitude on WGS 84, which is what the header names.
plain_shares <- function(x, blocks, dir, cores = 1L) {
    x <- terra::rast(x)
    if (!identical(terra::crs(x, describe = TRUE)$code, "4326"))
        stop("plain_shares() writes tiles of longitude and latitude on WGS 84 (EPSG:4326) only")
    dir.create(dir, showWarnings = FALSE)
    each <- ceiling(cores / length(blocks))
    pieces <- do.call(rbind, lapply(blocks, function(b) {
        n <- min(each, b[["last"]] - b[["first"]] + 1)
        edges <- b[["first"]] - 1 + round(seq(0, b[["last"]] - b[["first"]] + 1, length.out = n + 1L))
        data.frame(block = b[["index"]], first = edges[-length(edges)] + 1, last = edges[-1L])
    }))
    files <- parallel::mclapply(seq_len(nrow(pieces)), mc.cores = min(cores, nrow(pieces)), mc.preschedule = FALSE,
                                function(i) {
        p <- pieces[i, ]
        v <- terra::values(x, row = p$first, nrows = p$last - p$first + 1)
        lat <- seasonalLeafN:::cell_latitudes(x, "lonlat", p$first, p$last - p$first + 1)
        file <- file.path(dir, sprintf("in-%04d-%04d.bin", p$first, p$last))
        writeBin(c(as.vector(v), lat), file)
        c(file = file, cells = nrow(v))
    })
    failed <- vapply(files, inherits, NA, "try-error")
    if (any(failed))
        stop(sprintf("rows %d to %d not prepared: %s", pieces$first[which(failed)[1L]], pieces$last[which(failed)[1L]],
                     files[[which(failed)[1L]]]))
    files <- do.call(rbind, files)
    lapply(blocks, function(b) {
        at <- pieces$block == b[["index"]]
        e <- terra::ext(terra::rast(x, nlyrs = 1L)[b[["first"]]:b[["last"]], , drop = FALSE])
        list(block = b, files = files[at, "file"], cells = as.numeric(files[at, "cells"]), columns = names(x),
             rows = b[["last"]] - b[["first"]] + 1, cols = terra::ncol(x), xmin = e$xmin, ymax = e$ymax,
             res = terra::res(x))
    })
}

# A share's input: list(v = cells x layers matrix with the layers' names, lat).
plain_input <- function(share) {
    pieces <- lapply(seq_along(share$files), function(i) {
        cells <- share$cells[i]
        n <- cells * (length(share$columns) + 1)
        x <- readBin(share$files[i], double(), n)
        if (length(x) != n)
            stop(sprintf("input '%s' holds %d of its %d values", share$files[i], length(x), n))
        list(v = matrix(x[seq_len(n - cells)], cells), lat = x[n - cells + seq_len(cells)])
    })
    v <- if (length(pieces) == 1L) pieces[[1L]]$v else do.call(rbind, lapply(pieces, `[[`, "v"))
    colnames(v) <- share$columns
    list(v = v, lat = unlist(lapply(pieces, `[[`, "lat")))
}

# Writes the tile 'tile' of 'share' (doubles, band sequential, this machine's byte order) and
# its ENVI header 'tile'.hdr: band names 'bands', the values given by 'parts', a function of the
# bands' indices that returns their cells x bands matrix, called on pieces of about 2^25 values
# so that a job holds a bounded part of its tile ('piece' values). The tile's name.
plain_write <- function(share, tile, bands, parts, piece = 2^25) {
    own <- sprintf(".part-%s-%d", Sys.info()[["nodename"]], Sys.getpid())
    tmp <- paste0(tile, own)
    con <- file(tmp, "wb")
    per <- max(1L, piece %/% share$cells)
    for (first in seq.int(1L, length(bands), by = per))
        writeBin(as.vector(parts(seq.int(first, min(length(bands), first + per - 1L)))), con)
    close(con)
    writeLines(c("ENVI", sprintf("samples = %d", share$cols), sprintf("lines = %d", share$rows),
                 sprintf("bands = %d", length(bands)), "header offset = 0", "file type = ENVI Standard",
                 "data type = 5", "interleave = bsq", sprintf("byte order = %d", .Platform$endian == "big"),
                 sprintf("map info = {Geographic Lat/Lon, 1, 1, %.17g, %.17g, %.17g, %.17g, WGS-84}", share$xmin,
                         share$ymax, share$res[1L], share$res[2L]),
                 sprintf("band names = {%s}", paste(bands, collapse = ", "))),
               paste0(tile, ".hdr", own))
    if (!file.rename(paste0(tile, ".hdr", own), paste0(tile, ".hdr")) || !file.rename(tmp, tile))
        stop(sprintf("tile '%s' not written", tile))
    tile
}

# A job: the share's rows on 'days' written to a tile in 'dir', some days at a time (each day's
# values are its own, whatever days are computed with it); the tile's file name.
plain_grid_tile <- function(share, days, dir) {
    input <- plain_input(share)
    b <- share$block
    plain_write(share, file.path(dir, sprintf("rows-%04d-%04d.envi", b[["first"]], b[["last"]])),
                format(days, "%Y-%m-%d"),
                function(i) seasonalLeafN:::raster_leafN(input$v, input$lat, as.integer(days[i]), 365L, call = NULL))
}

# The arguments of the fits of every cell of 'obs' that pixel_block() takes, the window of
# candidate anchors that of the whole raster, as the one-machine fit has it.
plain_fit_args <- function(obs) {
    x <- terra::rast(obs)
    args <- list(L = terra::nlyr(x), day = as.integer(terra::time(x)), layer = names(x), weights = NULL,
                 wlayers = FALSE, latlayer = FALSE, lat1 = NULL, dayinyear = 365L, anchors = NULL, level = 0.95,
                 call = NULL)
    args$anchors <- seasonalLeafN:::pixel_window(x, args, NULL)
    args$start <- min(args$anchors)
    args
}

# A job: the fits of the share's cells written to a tile in 'dir'; the tile's file name.
plain_pixel_tile <- function(share, args, dir) {
    input <- plain_input(share)
    m <- do.call(seasonalLeafN:::pixel_block, c(list(input$v, input$lat), args))
    b <- share$block
    plain_write(share, file.path(dir, sprintf("fits-%04d-%04d.envi", b[["first"]], b[["last"]])), colnames(m),
                function(i) m[, i, drop = FALSE])
}
