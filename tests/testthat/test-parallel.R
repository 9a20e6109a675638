# Work split over workers, each reducing its share before it sends it back: the result is the local
# one, on this machine's workers and on a cluster scheduler's (batchtools' local backend).

# The lowest and the highest value of each site of a share, computed where the share is. Not a
# mean: R sums in long double, which valgrind runs as double, so a mean under valgrind differs in
# the last bits from a worker's.
yearly_summary <- function(s, year) {
    k <- length(year)
    leafN <- seasonalLeafN(rep(year, nrow(s)), rep(s$maxLN, each = k), rep(s$minLN, each = k),
                           rep(s$daymaxLN, each = k), rep(s$lat, each = k))
    by_site <- matrix(leafN, nrow = k)
    data.frame(site = s$site, min = apply(by_site, 2L, min), max = apply(by_site, 2L, max))
}
sites <- data.frame(site = 1:12, lat = c(-60, -35, -10, 0, 10, 35, 60, 80, -80, 5, -5, 45),
                    maxLN = 2.5, minLN = 1:12 / 8, daymaxLN = 10L * 1:12)
shares <- unname(split(sites, rep(1:3, each = 4L)))
local_result <- do.call(rbind, lapply(shares, yearly_summary, year = 1:400))

# The shares run as futures of the given plan; the summaries come back in order.
run_as_futures <- function(plan, ...) {
    old <- future::plan(plan, ...)
    on.exit(future::plan(old))
    jobs <- lapply(shares, function(s) future::future(yearly_summary(s, 1:400), packages = "seasonalLeafN"))
    do.call(rbind, future::value(jobs))
}

test_that("shares reduced on two multisession workers give the local result", {
    tier("integration", needs = "future")
    expect_identical(run_as_futures(future::multisession, workers = 2L), local_result)
})

test_that("shares run as jobs of batchtools' local backend give the local result", {
    tier("integration", needs = c("future", "future.batchtools", "withr"))
    withr::local_options(future.cache.path = withr::local_tempdir())
    expect_identical(run_as_futures(future.batchtools::batchtools_local), local_result)
})
