# Progress of a raster run: a text bar shown when terra would show its own.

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
