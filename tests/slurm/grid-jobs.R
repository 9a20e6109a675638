# What the Slurm checks and the Slurm benchmark run as jobs through terra, and how they put the
# pieces together: a parameter grid on a file every job reads, the grid's days as row blocks
# written to tiles, the tiles merged, and pixel fits split the same way. Each job function is
# self-contained (it is sent to the job as it is) and names the packages it uses. The jobs that
# load no terra are the package's own: rasterShares(), shareTile(), mergeShares().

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

# With 'hold', the second share's first attempt leaves its Slurm job id (or array task) in hold/2 and waits for a
# file that never comes, until the check cancels it (and stops after two minutes, should that
# never happen).
hold_second <- function(index, hold) {
    if (!is.null(hold) && index == 2 && !file.exists(file.path(hold, "2"))) {
        # A task of a job array is cancelled by its array's id and its index.
        task <- Sys.getenv("SLURM_ARRAY_TASK_ID")
        id <- if (nzchar(task)) sprintf("%s_%s", Sys.getenv("SLURM_ARRAY_JOB_ID"), task) else Sys.getenv("SLURM_JOB_ID")
        writeLines(id, tmp <- file.path(hold, "2.tmp"))
        file.rename(tmp, file.path(hold, "2"))
        for (i in 1:1200) {
            if (file.exists(file.path(hold, "release"))) break
            Sys.sleep(0.1)
        }
        stop("the held job was never cancelled")
    }
}

# One machine's grid: every row at once.
grid_year <- function(grid, days) grid_days(grid, days)

# A job: the block's rows written to a tile in 'dir'; the tile's file name (held as hold_second()
# says).
grid_tile <- function(block, grid, days, dir, hold = NULL) {
    hold_second(block[["index"]], hold)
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
