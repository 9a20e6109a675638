# Rasters as shares for jobs that load no terra: rasterShares() writes the cells of each row block
# of a raster as plain doubles (read in pieces on 'cores' at once), with what the block function
# of seasonalLeafNRaster() or of the raster fit needs beside them; shareTile(), the job, computes
# its share with that same function and writes its tile (raw doubles and a header GDAL reads)
# under a temporary name that it renames when complete; mergeShares() checks that every tile is
# there whole and makes them one raster (a VRT over the tiles, or a file through the raster
# writer).

# The block functions a share may run, by the kind rasterShares() was asked for.
share_funs <- list(leafN = function() raster_leafN, fit = function() pixel_block)

rasterShares <- function(x, ..., what = c("leafN", "fit"), n = 1L, dir, cores = 1L) {
    call <- sys.call()
    what <- choose_arg(what)
    need_terra(call)
    check_raster(x, call, if (what == "fit") "day" else "x")
    if (!is.numeric(n) || length(n) != 1L || is.na(n) || n < 1 || n != round(n) || n > terra::nrow(x))
        signal_error(sprintf("'n' must be a whole number of shares from 1 to the rows of the raster (%d)", terra::nrow(x)),
                     call)
    if (missing(dir) || !is.character(dir) || length(dir) != 1L || is.na(dir) || !nzchar(dir))
        signal_error("'dir' must be the name of a directory every job can read and write", call)
    ncores <- raster_cores(cores, call)
    if (!is.null(ncores$cl))
        signal_error("'cores' must be a whole number of cores here, not a cluster", call)
    ncores <- if (can_fork()) ncores$n else 1L
    # The raster function's own arguments, checked by its own code.
    dots <- list(...)
    known <- if (what == "leafN") c("day", "dayinyear", "maxLN", "minLN", "daymaxLN", "lat")
             else c("lat", "dayinyear", "anchors", "weights", "level")
    nms <- if (is.null(names(dots))) rep("", length(dots)) else names(dots)
    unknown <- nms[nzchar(nms) & !nms %in% known]
    if (length(unknown))
        signal_error(sprintf("unused argument '%s' (the %s take %s)", unknown[1L],
                             if (what == "leafN") "daily values" else "fits",
                             paste0("'", known, "'", collapse = ", ")), call)
    if (sum(!nzchar(nms)) > (what == "leafN"))
        signal_error(sprintf("the arguments after 'x' must be named (%s)", paste0("'", known, "'", collapse = ", ")),
                     call)
    task <- if (what == "leafN") {
        leafN_args <- function(day, dayinyear = 365L, maxLN = NULL, minLN = NULL, daymaxLN = NULL, lat = NULL)
            leafN_task(x, day, dayinyear, maxLN, minLN, daymaxLN, lat, !missing(dayinyear), call)
        do.call(leafN_args, dots)
    } else {
        fit_args <- function(lat = NULL, dayinyear = 365L, anchors = NULL, weights = NULL, level = 0.95)
            pixel_task(x, lat, dayinyear, anchors, weights, level, call, window = FALSE)
        do.call(fit_args, dots)
    }
    if (!dir.exists(dir) && !dir.create(dir, showWarnings = FALSE) && !dir.exists(dir))
        signal_error(sprintf("'dir': the directory '%s' cannot be made", dir), call, "file")
    dir <- normalizePath(dir)
    check_directory(file.path(dir, "tile"), call, "dir")
    src <- task$x
    if (!is.null(task$layers) && !length(task$layers))
        src <- NULL  # every parameter a number: no layer is read
    kind <- if (task$latitude) latitude_kind(x, call)
    nc <- terra::ncol(x)
    edges <- round(seq(0, terra::nrow(x), length.out = n + 1L))
    # Each share's rows in pieces, at least 'cores' pieces in all, so that every core decodes its
    # own (a compressed file's decoding is one core's work a piece).
    each <- ceiling(ncores / n)
    pieces <- do.call(rbind, lapply(seq_len(n), function(k) {
        rows <- edges[k + 1L] - edges[k]
        cut <- edges[k] + round(seq(0, rows, length.out = min(each, rows) + 1L))
        data.frame(share = k, first = cut[-length(cut)] + 1, last = cut[-1L])
    }))
    read_piece <- function(i) {
        p <- pieces[i, ]
        rows <- p$last - p$first + 1
        v <- if (is.null(src)) matrix(0, rows * nc, 0L) else terra::values(src, row = p$first, nrows = rows, mat = TRUE)
        lat <- if (task$latitude) cell_latitudes(x, kind, p$first, rows)
        file <- file.path(dir, sprintf("cells-%d-%d.bin", p$first, p$last))
        tmp <- partial_name(file)
        if (!write_doubles(c(as.vector(v), lat), tmp)) {
            unlink(tmp)
            stop("the disk is full, or the file cannot be written")
        }
        if (!file_move(tmp, file)) {
            unlink(tmp)
            stop(sprintf("cannot move '%s' into place", file))
        }
        file
    }
    # The fits' window of candidate anchors, chosen from the whole raster as the one-process fit
    # does, beside the reading where processes can be forked.
    window <- what == "fit" && is.null(task$args$anchors)
    pilot <- if (window && ncores > 1L) parallel::mcparallel(pixel_window(src, task$args, call))
    files <- if (ncores > 1L) parallel::mclapply(seq_len(nrow(pieces)), read_piece, mc.cores = min(ncores, nrow(pieces)),
                                                 mc.preschedule = FALSE)
             else lapply(seq_len(nrow(pieces)), function(i) tryCatch(read_piece(i), error = function(e) e))
    if (window) {
        anchors <- if (is.null(pilot)) pixel_window(src, task$args, call) else parallel::mccollect(pilot)[[1L]]
        if (inherits(anchors, "try-error"))
            signal_error(sprintf("the window of candidate anchors was not chosen: %s",
                                 conditionMessage(attr(anchors, "condition"))), call)
        task$args$anchors <- anchors
        task$args$start <- min(anchors)
    }
    bad <- which(!vapply(files, is.character, NA))
    if (length(bad)) {
        unlink(unlist(files[vapply(files, is.character, NA)]))
        e <- files[[bad[1L]]]
        why <- if (inherits(e, "try-error")) conditionMessage(attr(e, "condition"))
               else if (inherits(e, "condition")) conditionMessage(e) else "its process ended"
        signal_error(sprintf("rows %d to %d of the raster not written to '%s': %s", pieces$first[bad[1L]],
                             pieces$last[bad[1L]], dir, why), call, "file")
    }
    files <- unlist(files)
    e <- terra::ext(x)
    grid <- list(nrow = terra::nrow(x), ncol = nc, xmin = e$xmin, ymax = e$ymax, res = terra::res(x),
                 crs = terra::crs(x), names = task$names, time = task$time, n = n)
    tile_kind <- if (what == "leafN") "leafN" else "fits"
    lapply(seq_len(n), function(k) {
        at <- pieces$share == k
        first <- edges[k] + 1
        last <- edges[k + 1L]
        structure(list(index = k, what = what, first = first, last = last, files = files[at],
                       cells = (pieces$last[at] - pieces$first[at] + 1) * nc,
                       columns = if (is.null(src)) character(0) else names(src), latitude = task$latitude,
                       args = task$args, tile = file.path(dir, sprintf("%s-rows-%d-%d.envi", tile_kind, first, last)),
                       grid = grid),
                  class = "seasonalLeafNshare")
    })
}

print.seasonalLeafNshare <- function(x, ...) {
    no_dots(...)
    cat(sprintf("share %d of %d: rows %d to %d of %d x %d cells, %d layer%s of %s\ntile: %s\n", x$index, x$grid$n,
                x$first, x$last, x$grid$nrow, x$grid$ncol, length(x$grid$names),
                if (length(x$grid$names) == 1L) "" else "s", if (x$what == "leafN") "daily leaf N" else "fits",
                x$tile))
    invisible(x)
}

# A share's cells as rasterShares() wrote them: list(v = cells x columns, lat); a missing or
# short file is an error naming it.
share_input <- function(share, call) {
    width <- length(share$columns) + share$latitude
    parts <- lapply(seq_along(share$files), function(i) {
        cells <- share$cells[i]
        n <- cells * width
        file <- share$files[i]
        if (!file.exists(file))
            signal_error(sprintf("the share's cells '%s' are missing", file), call, "file")
        got <- readBin(file, double(), n + 1)
        if (length(got) != n)
            signal_error(sprintf("the share's cells '%s' hold %d values, not %d", file, length(got), n), call, "file")
        list(v = matrix(got[seq_len(cells * length(share$columns))], cells),
             lat = if (share$latitude) got[cells * length(share$columns) + seq_len(cells)])
    })
    v <- if (length(parts) == 1L) parts[[1L]]$v else do.call(rbind, lapply(parts, `[[`, "v"))
    colnames(v) <- share$columns
    list(v = v, lat = if (share$latitude) unlist(lapply(parts, `[[`, "lat")))
}

# A job: the share's values computed by the raster route's own block function and written to its
# tile; the tile's name. Daily values go some days at a time (each day's values are the same
# whatever days are computed with it): at most 32 days and about 2^25 values a piece. A share of
# 130,000 cells took half the time on one core in pieces of 32 days that it took in pieces of 2^25
# values (258 days).
shareTile <- function(share) {
    call <- sys.call()
    if (!inherits(share, "seasonalLeafNshare"))
        signal_error("'share' must be one share of rasterShares()", call)
    input <- share_input(share, call)
    fun <- share_funs[[share$what]]()
    cells <- nrow(input$v)
    bands <- length(share$grid$names)
    parts <- if (share$what == "leafN") {
        days <- share$args$day
        function(i) {
            args <- share$args
            args$day <- days[i]
            call_block(fun, input$v, input$lat, args)
        }
    } else {
        all <- call_block(fun, input$v, input$lat, share$args)
        function(i) all[, i, drop = FALSE]
    }
    write_tile(share$tile, cells %/% share$grid$ncol, share$grid$ncol, bands, parts,
               if (share$what == "leafN") max(1L, min(32L, 2^25 %/% cells)) else bands, call)
}

# Writes a tile of 'bands' bands of rows x cols doubles, band after band, the values of bands i
# given by parts(i) ('per' bands a call), and its header, under temporary names of this writer's
# own (partial_name()) renamed when complete, the header first: a tile's data file is there only
# whole, and two copies of one job each write their own files, the tile one complete copy
# whichever finishes last. Partial files of writers that are gone are removed first.
write_tile <- function(tile, rows, cols, bands, parts, per, call) {
    remove_dead_partials(tile)
    tmp <- partial_name(tile)
    head <- paste0(tmp, ".hdr")
    on.exit(unlink(c(tmp, head)))
    con <- file(tmp, "wb")
    ok <- FALSE
    on.exit(if (!ok) close(con), add = TRUE)
    for (first in seq.int(1L, bands, by = per)) {
        v <- parts(seq.int(first, min(bands, first + per - 1L)))
        if (length(v) != rows * cols * min(per, bands - first + 1L))
            signal_error(sprintf("the values of tile '%s' are not one per cell and band", tile), call, "file")
        suppressWarnings(writeBin(as.vector(v), con))  # a full disk is only a warning: told below
    }
    ok <- TRUE
    suppressWarnings(close(con))
    if (!isTRUE(file.size(tmp) == 8 * rows * cols * bands))
        signal_error(sprintf("tile '%s' could not be written whole (is the disk full?)", tile), call, "file")
    header <- c("ENVI", sprintf("samples = %d", cols), sprintf("lines = %d", rows), sprintf("bands = %d", bands),
                "header offset = 0", "file type = ENVI Standard", "data type = 5", "interleave = bsq",
                sprintf("byte order = %d", .Platform$endian == "big"))
    if (!write_text(header, head))
        signal_error(sprintf("the header of tile '%s' could not be written whole (is the disk full?)", tile), call,
                     "file")
    if (!file_move(head, paste0(tile, ".hdr")) || !file_move(tmp, tile))
        signal_error(sprintf("tile '%s' could not be moved into place", tile), call, "file")
    tile
}

# Characters XML text cannot hold as they are.
xml_text <- function(x) {
    x <- gsub("&", "&amp;", x, fixed = TRUE)
    x <- gsub("<", "&lt;", x, fixed = TRUE)
    x <- gsub(">", "&gt;", x, fixed = TRUE)
    gsub("\"", "&quot;", x, fixed = TRUE)
}

mergeShares <- function(shares, filename = "", ...) {
    call <- sys.call()
    need_terra(call)
    if (inherits(shares, "seasonalLeafNshare"))
        shares <- list(shares)
    if (!is.list(shares) || !length(shares) || !all(vapply(shares, inherits, NA, "seasonalLeafNshare")))
        signal_error("'shares' must be the list of shares rasterShares() gave", call)
    if (!is.character(filename) || length(filename) != 1L || is.na(filename))
        signal_error("'filename' must be one file name, or \"\" for a raster over the tiles", call)
    if (!nzchar(filename) && ...length())
        signal_error("the writer's options in '...' need a 'filename'", call)
    grid <- shares[[1L]]$grid
    if (!all(vapply(shares, function(s) identical(s$grid, grid), NA)))
        signal_error("'shares' must all be shares of one rasterShares() call", call)
    index <- vapply(shares, `[[`, 0, "index")
    missing <- setdiff(seq_len(grid$n), index)
    if (length(missing) || anyDuplicated(index))
        signal_error(sprintf("'shares' must hold each of the %d shares once (%s): the merge would have holes",
                             grid$n, if (length(missing)) paste("missing", paste(missing, collapse = ", "))
                                     else paste("twice", paste(unique(index[duplicated(index)]), collapse = ", "))),
                     call)
    shares <- shares[order(index)]
    # Every tile there whole: none missing, none short.
    bands <- length(grid$names)
    bad <- vapply(shares, function(s) {
        size <- file.size(c(s$tile, paste0(s$tile, ".hdr")))
        if (is.na(size[1L])) sprintf("'%s' (share %d) is missing", s$tile, s$index)
        else if (is.na(size[2L])) sprintf("'%s' (share %d) has no header", s$tile, s$index)
        else if (size[1L] != 8 * (s$last - s$first + 1) * grid$ncol * bands)
            sprintf("'%s' (share %d) holds %.0f bytes, not %.0f", s$tile, s$index, size[1L],
                    8 * (s$last - s$first + 1) * grid$ncol * bands)
        else ""
    }, "")
    if (any(nzchar(bad)))
        signal_error(sprintf("%d of %d tiles cannot be merged: %s", sum(nzchar(bad)), grid$n,
                             paste(bad[nzchar(bad)], collapse = "; ")), call, "file")
    # The VRT beside the tiles: each band the tiles' bands of that number, each in its rows.
    dir <- dirname(shares[[1L]]$tile)
    vrt <- file.path(dir, sprintf("%s-merged.vrt", if (shares[[1L]]$what == "leafN") "leafN" else "fits"))
    sources <- vapply(shares, function(s)
        sprintf(paste0("    <SimpleSource><SourceFilename relativeToVRT=\"1\">%s</SourceFilename>",
                       "<SourceBand>%%d</SourceBand><SrcRect xOff=\"0\" yOff=\"0\" xSize=\"%d\" ySize=\"%d\"/>",
                       "<DstRect xOff=\"0\" yOff=\"%d\" xSize=\"%d\" ySize=\"%d\"/></SimpleSource>"),
                xml_text(basename(s$tile)), grid$ncol, s$last - s$first + 1, s$first - 1, grid$ncol,
                s$last - s$first + 1), "")
    sources <- paste(sources, collapse = "\n")
    body <- vapply(seq_len(bands), function(b)
        sprintf("  <VRTRasterBand dataType=\"Float64\" band=\"%d\">\n    <Description>%s</Description>\n%s\n  </VRTRasterBand>",
                b, xml_text(grid$names[b]), gsub("%d", b, sources, fixed = TRUE)), "")
    tmp <- partial_name(vrt)
    on.exit(unlink(tmp))
    text <- c(sprintf("<VRTDataset rasterXSize=\"%d\" rasterYSize=\"%d\">", grid$ncol, grid$nrow),
              if (nzchar(grid$crs)) sprintf("  <SRS>%s</SRS>", xml_text(grid$crs)),
              sprintf("  <GeoTransform>%.17g, %.17g, 0, %.17g, 0, %.17g</GeoTransform>", grid$xmin, grid$res[1L],
                      grid$ymax, -grid$res[2L]),
              body, "</VRTDataset>")
    if (!write_text(text, tmp))
        signal_error(sprintf("the merged raster '%s' could not be written whole (is the disk full?)", vrt), call,
                     "file")
    if (!file_move(tmp, vrt))
        signal_error(sprintf("the merged raster '%s' could not be moved into place", vrt), call, "file")
    r <- terra::rast(vrt)
    names(r) <- grid$names
    if (!is.null(grid$time))
        terra::time(r) <- grid$time
    if (!nzchar(filename))
        return(r)
    # A file: written as the raster functions write theirs, the writer's options in '...'.
    raster_run(r, function(v, lat) v, bands, names = grid$names, time = grid$time, filename = filename,
               dots = list(...), call = call, varname = if (shares[[1L]]$what == "leafN") "leafN" else "value")
}
