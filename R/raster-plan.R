# The block plan: blocks of whole rows, each within a memory budget taken from terra's options.

# The bytes one block may take: 16 MiB, or less where terra's options allow less (memmax, or
# memfrac of the free memory). Larger blocks are slower, not faster: each of their vectors is
# memory fresh from the system, paid page by page, where a smaller one reuses the last block's.
block_budget <- function() {
    opt <- terra::terraOptions(print = FALSE)
    budget <- 16 * 2^20
    if (is.numeric(opt$memmax) && isTRUE(opt$memmax > 0))
        budget <- min(budget, opt$memmax * 2^30)
    free <- tryCatch(terra::free_RAM() * 1024, error = function(e) NA_real_)  # kB
    if (isTRUE(free > 0) && is.numeric(opt$memfrac))
        budget <- min(budget, opt$memfrac * max(free, opt$memmin * 2^30))
    budget
}

# Blocks of whole rows from row 'from' on: list(row, nrows, n), each block's cells taking at most
# 'budget' bytes at 'cell_bytes' a cell (at least one row a block), and at least 'blocks' blocks
# where the rows allow.
raster_plan <- function(x, cell_bytes, budget = block_budget(), blocks = 1L, from = 1L) {
    nr <- terra::nrow(x)
    if (from > nr)
        return(list(row = integer(), nrows = integer(), n = 0L))
    per <- max(1, floor(budget / (terra::ncol(x) * cell_bytes)))
    per <- as.integer(min(nr - from + 1L, per, ceiling((nr - from + 1L) / blocks)))
    row <- seq.int(from, nr, by = per)
    list(row = row, nrows = pmin(per, nr - row + 1L), n = length(row))
}
