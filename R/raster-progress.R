# Progress of a raster run: a text bar shown when terra would show its own.

# A text progress bar of n blocks when a run has more than terra's option 'progress' (0: never),
# as terra's own functions show one; a function to call after each block. 'blocks' is the count
# judged: one core's blocks where workers cut the rows finer.
raster_progress <- function(n, blocks = n) {
    opt <- terra::terraOptions(print = FALSE)
    if (!isTRUE(opt$progressbar) || !isTRUE(opt$progress > 0) || blocks <= opt$progress)
        return(function(i) NULL)
    bar <- utils::txtProgressBar(min = 0, max = n, style = 3, file = stderr())
    function(i) {
        utils::setTxtProgressBar(bar, i)
        if (i >= n)
            close(bar)
    }
}
