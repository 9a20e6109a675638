# Pixel fits: every cell's values are its fit alone (the anchor and the levels bit for bit, the
# anchor's set the same, the Wald standard errors and sigma to rounding), on matrices of cells and
# through the SpatRaster method.

pixel_fits <- seasonalLeafN:::pixel_fits

# A cell's fit alone as a row of the pixel layers: NA where it cannot be fitted, the anchor's
# bounds NA where its set is the whole cycle.
alone_row <- function(day, y, lat, w = NULL, anchors = NULL, dayinyear = 365L, level = 0.95) {
    ok <- !is.na(y) & (if (is.null(w)) TRUE else !is.na(w) & w > 0)
    row <- c(rep(NA_real_, 8L), sum(ok))
    fit <- tryCatch(suppressWarnings(fitSeasonalLeafN(day[ok], y[ok], lat = lat, weights = w[ok],
                                                      anchors = anchors, dayinyear = dayinyear)),
                    error = function(e) NULL)
    if (is.null(fit))
        return(row)
    set <- suppressWarnings(confint(fit, level = level))[3L, ]
    if (!anyNA(set) && set[[2L]] - set[[1L]] >= dayinyear - 1) set[] <- NA  # NA: no residual df
    se <- suppressWarnings(sqrt(diag(vcov(fit)))[1:2])
    s <- sigma(fit)
    c(coef(fit), se, set, if (is.nan(s)) NA else s, nobs(fit))
}

# Pixel rows against the fits alone of the cells 'at'.
expect_alone <- function(got, values, day, lat, w = NULL, at = seq_len(nrow(values)), anchors = NULL,
                         dayinyear = 365L, level = 0.95, label = "") {
    for (i in at) {
        wi <- if (is.matrix(w)) w[i, ] else w
        want <- alone_row(day, values[i, ], lat[i], wi, anchors, dayinyear, level)
        what <- sprintf("%s, cell %d", label, i)
        expect_identical(unname(got[i, c(1:3, 6:7, 9L)]), unname(want[c(1:3, 6:7, 9L)]), label = what)
        expect_equal(unname(got[i, c(4:5, 8L)]), unname(want[c(4:5, 8L)]), tolerance = 1e-9, label = what)
    }
}

# Cells of a shared design: both hemispheres, levels and anchors of their own, noise from weak to
# strong, 10% NA; then awkward cells.
pixel_design <- function(cells, L = 30L, seed = 1L) {
    set.seed(seed)
    day <- 19000L + as.integer(round(seq(0, 700, length.out = L)))
    lat <- stats::runif(cells, -70, 70)
    mx <- stats::runif(cells, 2, 3)
    mn <- mx - stats::runif(cells, 0, 1)
    a <- day[1L] + sample.int(365L, cells, TRUE)
    sd <- stats::runif(cells, 0.01, 0.6)
    v <- vapply(day, function(d) seasonalLeafN(rep(d, cells), mx, mn, a, lat) + stats::rnorm(cells, sd = sd),
                double(cells))
    v[stats::runif(length(v)) < 0.1] <- NA
    list(v = matrix(v, cells), day = day, lat = lat)
}

test_that("each cell is its fit alone: NA layers, weights, thin, flat and near-degenerate cells", {
    d <- pixel_design(60L)
    v <- d$v
    v[1, ] <- NA                       # nothing observed
    v[2, -c(3, 9)] <- NA               # two observations
    v[3, ] <- 2.5                      # flat: every candidate ties, the first wins
    v[4, -(5:8)] <- NA                 # four days in a row: the screen cannot tell, the cell is fitted alone
    v[5, -c(1, 2, 20)] <- NA           # three observations, no degrees of freedom left
    v[6, 1:10] <- NA                   # a later first day: candidates of its own
    v[7, ] <- -v[7, ]                  # negative values
    w <- matrix(stats::runif(length(v), 0.2, 3), nrow(v))
    w[8, 1:4] <- 0                     # zero weights count for nothing
    w[9, 5] <- NA
    w[10, ] <- 0.3                     # a constant weight: the sums of the unweighted fit
    wl <- stats::runif(ncol(v), 0.5, 2)
    cases <- list("no weights" = NULL, "weights per cell and layer" = w, "weights per layer" = wl,
                  "a constant weight per layer" = rep(3, ncol(v)))
    for (what in names(cases)) {
        got <- pixel_fits(v, d$day, d$lat, cases[[what]])
        expect_identical(dim(got), c(nrow(v), 9L))
        expect_identical(colnames(got), c("maxLN", "minLN", "daymaxLN", "se.maxLN", "se.minLN",
                                          "anchor.lower", "anchor.upper", "sigma", "nobs"))
        expect_alone(got, v, d$day, d$lat, cases[[what]], label = what)
    }
    got <- pixel_fits(v, d$day, d$lat)
    expect_true(all(is.na(got[1:2, 1:8])) && identical(unname(got[1:2, 9L]), c(0, 2)))
    expect_identical(got[3, 1:3], c(maxLN = 2.5, minLN = 2.5, daymaxLN = NA))
    expect_identical(attr(got, "flat"), 1L)
    # Chunks of cells give the same rows as one.
    expect_identical(pixel_fits(v, d$day, d$lat, w, chunk = 7L), pixel_fits(v, d$day, d$lat, w))
    expect_identical(dim(pixel_fits(v[0, ], d$day, d$lat[0])), c(0L, 9L))
})

test_that("given anchors, unsorted and with gaps and repeats, a short cycle, days out of order", {
    d <- pixel_design(40L, seed = 2L)
    anchors <- c(19100L + 0:40, 19010L, 19300L + 0:20, 19105L, 19000L)
    got <- pixel_fits(d$v, d$day, d$lat, anchors = anchors)
    expect_alone(got, d$v, d$day, d$lat, anchors = anchors, label = "given anchors")
    got <- pixel_fits(d$v, d$day, d$lat, dayinyear = 180L, level = 0.8)
    expect_alone(got, d$v, d$day, d$lat, dayinyear = 180L, level = 0.8, label = "180-day cycle")
    o <- c(5:1, 6:30)
    day <- d$day[o]
    day[7] <- day[8]                   # two layers on one day
    got <- pixel_fits(d$v[, o], day, d$lat)
    expect_alone(got, d$v[, o], day, d$lat, label = "layers out of order")
    # Five days of a cycle of 2^31 - 1 days: neighbouring anchors differ in the last digits of their
    # sums, within the screen's rounding.
    five <- rep(0:4, 4L)
    nv <- t(replicate(30L, 1 + five / 10 + stats::rnorm(20L, sd = 0.01)))
    big <- .Machine$integer.max
    got <- pixel_fits(nv, five, rep(52, 30L), anchors = -200:200, dayinyear = big)
    expect_alone(got, nv, five, rep(52, 30L), anchors = -200:200, dayinyear = big, label = "near-ties")
    one <- pixel_fits(d$v, d$day, d$lat, anchors = 19150L)
    expect_alone(one, d$v, d$day, d$lat, anchors = 19150L, label = "one anchor")
})

test_that("10^5 cells: sampled cells are their fits alone", {
    tier("large")
    d <- pixel_design(1e5, L = 36L, seed = 3L)
    got <- pixel_fits(d$v, d$day, d$lat)
    expect_alone(got, d$v, d$day, d$lat, at = sample.int(1e5, 200L), label = "10^5 cells")
})

# terra's memory limit (GB) set for the calling test, with no progress bar, restored after it.
local_memmax <- function(gb, env = parent.frame()) {
    old <- terra::terraOptions(print = FALSE)[c("memmax", "progress")]
    terra::terraOptions(memmax = gb, progress = 0)
    withr::defer(terra::terraOptions(memmax = if (is.null(old$memmax) || !is.finite(old$memmax)) -1 else old$memmax,
                                     progress = old$progress), envir = env)
}

# A small raster of 'nl' dated layers with NA values; its values by cell.
pixel_raster <- function(nr = 12L, nc = 15L, nl = 24L, seed = 4L) {
    set.seed(seed)
    r <- terra::rast(nrows = nr, ncols = nc, nlyrs = nl, xmin = -40, xmax = 35, ymin = -30, ymax = 30)
    dates <- as.Date("2022-02-01") + round(seq(0, 720, length.out = nl))
    lat <- terra::yFromCell(r, seq_len(terra::ncell(r)))
    n <- terra::ncell(r)
    mx <- 2 + stats::runif(n)
    v <- vapply(as.integer(dates), function(d) seasonalLeafN(rep(d, n), mx, mx - 0.7, as.integer(dates[1L]) + 40L, lat) +
                    stats::rnorm(n, sd = 0.1), double(n))
    v[stats::runif(length(v)) < 0.15] <- NA
    v[c(3L, n %/% 2L), ] <- NA  # cells with no observation
    terra::values(r) <- v
    terra::time(r) <- dates
    names(r) <- format(dates)
    list(r = r, v = v, dates = dates, lat = lat)
}

# The values of a pixel fit's raster in the pixel layers, and the window of candidates its
# anchors were chosen from (as Dates): from the anchor and its day in the window.
fit_values <- function(f) terra::values(f)[, seasonalLeafN:::pixel_layers]
window_of <- function(f, dayinyear = 365L) {
    v <- terra::values(f)
    start <- unique(stats::na.omit(v[, "daymaxLN"] - v[, "anchor.doy"] + 1))
    stopifnot(length(start) == 1L)
    structure(start + seq_len(dayinyear) - 1, class = "Date")
}

test_that("a SpatRaster through several blocks: each cell its fit alone, weights, latitudes, a file", {
    tier("integration", needs = "terra")
    local_memmax(2e-5)  # 20 kB: a few rows a block
    x <- pixel_raster()
    expect_gt(seasonalLeafN:::raster_plan(x$r, 8 * (24 + 27))$n, 2L)
    at <- c(1:5, 50:60, 170:180)
    # A flat cell: one warning for the cells alone would give, and the cell's values.
    flat <- pixel_raster()$r
    fv <- x$v
    fv[4, ] <- 2.2
    terra::values(flat) <- fv
    expect_warning(ff <- fitSeasonalLeafN(flat), "anchor not identified, at 1 cell$",
                   class = "seasonalLeafN_identifiability")
    expect_alone(fit_values(ff), fv, x$dates, x$lat, at = 4L, anchors = window_of(ff), label = "flat")
    f <- fitSeasonalLeafN(x$r)
    expect_identical(names(f), seasonalLeafN:::pixel_map_layers)
    expect_alone(fit_values(f), x$v, x$dates, x$lat, at = at, anchors = window_of(f), label = "cell centres")
    w <- pixel_raster()$r
    terra::values(w) <- stats::runif(terra::ncell(w) * 24L, 0.5, 2)
    fw <- fitSeasonalLeafN(x$r, weights = w)
    expect_alone(fit_values(fw), x$v, x$dates, x$lat, w = terra::values(w), at = at, anchors = window_of(fw),
                 label = "weights raster")
    wl <- stats::runif(24L, 0.5, 2)
    wl[c(3L, 10L)] <- NA  # these layers do not count
    fl <- fitSeasonalLeafN(x$r, weights = wl, lat = -12)
    expect_alone(fit_values(fl), x$v, x$dates, rep(-12, 180L), w = wl, at = at, anchors = window_of(fl),
                 label = "weights per layer")
    lr <- terra::rast(x$r, nlyrs = 1L)
    terra::values(lr) <- seq(-60, 60, length.out = 180L)
    fr <- fitSeasonalLeafN(x$r, lat = lr)
    expect_alone(fit_values(fr), x$v, x$dates, terra::values(lr)[, 1L], at = at, anchors = window_of(fr),
                 label = "latitude layer")
    # A projected raster: the latitudes of the centres in longitude and latitude.
    utm <- pixel_raster()$r
    terra::crs(utm) <- "EPSG:32633"
    terra::ext(utm) <- terra::ext(400000, 550000, 4000000, 4120000)
    ll <- terra::project(terra::xyFromCell(utm, at), from = "EPSG:32633", to = "EPSG:4326")[, 2L]
    fu <- fitSeasonalLeafN(utm)
    for (k in seq_along(at))
        expect_alone(fit_values(fu), x$v, x$dates, replace(x$lat, at[k], ll[k]), at = at[k], anchors = window_of(fu),
                     label = "projected")
    # Ground with nothing to fit (an ocean tile: all NA; two dates): NA layers but the counts.
    ocean <- x$r
    terra::values(ocean) <- NA_real_
    for (tile in list(ocean, x$r[[1:2]])) {
        fo <- terra::values(fitSeasonalLeafN(tile))
        expect_true(all(is.na(fo[, colnames(fo) != "nobs"])))
        expect_identical(fo[, "nobs"], rowSums(!is.na(terra::values(tile))))
    }
    # Workers, each with its share of a block's cells.
    expect_identical(terra::values(fitSeasonalLeafN(x$r, cores = 2L)), terra::values(f))
    # To a file, through its temporary name, and back bit for bit.
    tif <- tempfile(fileext = ".tif")
    on.exit(unlink(tif), add = TRUE)
    ff <- fitSeasonalLeafN(x$r, filename = tif)
    expect_true(file.exists(tif))
    expect_identical(terra::values(terra::rast(tif)), terra::values(f))
    expect_identical(list.files(dirname(tif), pattern = "partial"), character())
})

test_that("bad input names the argument or the layer; a failed write leaves no file", {
    tier("integration", needs = "terra")
    # SpatRasters are references: each case starts from a raster of its own.
    fresh <- function() pixel_raster(nr = 6L, nc = 5L, nl = 10L)$r
    x <- pixel_raster(nr = 6L, nc = 5L, nl = 10L)
    r <- x$r
    timed <- fresh()
    nocrs <- fresh()
    terra::crs(nocrs) <- ""
    terra::time(timed) <- as.POSIXct(x$dates, tz = "UTC")
    cases <- list(
        list(quote(fitSeasonalLeafN(timed)), "seasonalLeafN_argument",
             "'day' must have Dates as terra::time() of its layers, not date-times: convert with terra::time(day) <- as.Date("),
        list(quote(fitSeasonalLeafN(terra::rast(r))), "seasonalLeafN_argument", "'day' has no values"),
        list(quote(fitSeasonalLeafN(nocrs)), "seasonalLeafN_argument", "'day' has no coordinate reference system"),
        list(quote(fitSeasonalLeafN(r, weights = 1:3)), "seasonalLeafN_argument", "'weights' must be non-negative"),
        list(quote(fitSeasonalLeafN(r, weights = r[[1:2]])), "seasonalLeafN_argument", "'weights' must be a SpatRaster"),
        list(quote(fitSeasonalLeafN(r, lat = 100)), "seasonalLeafN_argument", "'lat' must be one latitude"),
        list(quote(fitSeasonalLeafN(r, anchors = 19000L)), "seasonalLeafN_argument", "'anchors' must be Dates"),
        list(quote(fitSeasonalLeafN(r, level = 2)), "seasonalLeafN_argument", "'level' must be"),
        list(quote(fitSeasonalLeafN(r, dayinyear = 0)), "seasonalLeafN_argument", "'dayinyear' must be"),
        list(quote(fitSeasonalLeafN(r, colour = "red")), "seasonalLeafN_argument", "unused argument 'colour'"))
    for (case in cases) {
        e <- tryCatch(eval(case[[1L]]), error = identity)
        expect_s3_class(e, case[[2L]])
        expect_match(conditionMessage(e), case[[3L]], fixed = TRUE)
        expect_identical(conditionCall(e)[[1L]], as.name("fitSeasonalLeafN"))
    }
    tm <- terra::time(r)
    tm[4] <- NA
    undated <- fresh()
    terra::time(undated) <- tm
    expect_error(fitSeasonalLeafN(undated), sprintf("layer '%s' has none", names(r)[4L]),
                 class = "seasonalLeafN_argument")
    # An infinite value in the last block, a negative weight: the error names it, no file is left.
    local_memmax(2e-5)
    bad <- fresh()
    v <- x$v
    v[30, 7] <- Inf
    terra::values(bad) <- v
    dir <- tempfile("pixels")
    dir.create(dir)
    on.exit(unlink(dir, recursive = TRUE), add = TRUE)
    expect_error(fitSeasonalLeafN(bad, filename = file.path(dir, "fit.tif")),
                 sprintf("layer '%s' of 'day' holds an infinite value", names(r)[7L]), class = "seasonalLeafN_data")
    w <- fresh()
    terra::values(w) <- ifelse(seq_len(300L) == 290L, -1, 1)
    expect_error(fitSeasonalLeafN(r, weights = w, filename = file.path(dir, "fit.tif")),
                 "'weights' must be non-negative and finite: layer 10", class = "seasonalLeafN_argument")
    expect_identical(list.files(dir, all.files = TRUE, no.. = TRUE), character())
})

test_that("on a real netCDF file one window of candidates holds every anchor; two variables are refused", {
    tier("integration", needs = c("terra", "stars"))
    file <- system.file("nc/bcsd_obs_1999.nc", package = "stars")
    tas <- terra::rast(file, subds = "tas")  # monthly temperatures of 1999, ocean cells NA
    f <- fitSeasonalLeafN(tas)
    v <- terra::values(f)
    fitted <- !is.na(v[, "daymaxLN"])
    expect_gt(sum(fitted), 2000L)
    # No seam: the anchors of every cell in one run of days well inside the window, not a cycle
    # apart where a cell's own window would start next to its low.
    doy <- v[fitted, "anchor.doy"]
    expect_true(all(doy >= 30 & doy <= 335))
    expect_lt(diff(range(v[fitted, "daymaxLN"])), 60)
    # The same fits as each cell's fit alone on the window's days, and as the raster given them.
    window <- window_of(f)
    expect_identical(terra::values(fitSeasonalLeafN(tas, anchors = window)), v)
    values <- terra::values(tas)
    lat <- terra::yFromCell(tas, seq_len(terra::ncell(tas)))
    expect_alone(fit_values(f), values, terra::time(tas), lat, at = which(fitted)[c(1L, 500L, 1500L, 2000L)],
                 anchors = window, label = "tas")
    # Both variables of the file are no one series.
    expect_errors(list(
        list(quote(fitSeasonalLeafN(terra::rast(file))),
             "'day' holds the layers of 2 variables ('pr', 'tas'): fit one at a time, as terra::rast(file, subds = \"tas\")"),
        list(quote(fitSeasonalLeafN(c(tas, terra::rast(file, subds = "pr")))),
             "'day' holds the layers of 2 variables ('tas', 'pr')")))
})
