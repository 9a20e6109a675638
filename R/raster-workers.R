# Workers for 'cores': a cluster, and each block's cells split among its workers.

# A cluster for 'cores' as terra takes it: a positive whole number (a PSOCK cluster of that many
# workers, each loading this package from the caller's library paths, when more than 1) or a
# cluster already made. Returns list(cl, own): cl NULL for one core; own when this run stops it.
raster_cluster <- function(cores, call) {
    if (inherits(cores, "cluster"))
        return(list(cl = cores, own = FALSE))
    if (!is.numeric(cores) || length(cores) != 1L || is.na(cores) || cores < 1 || cores != trunc(cores))
        signal_error("'cores' must be a positive whole number or a cluster of package parallel", call)
    if (cores == 1)
        return(list(cl = NULL, own = FALSE))
    cl <- parallel::makePSOCKcluster(as.integer(cores))
    ok <- FALSE
    on.exit(if (!ok) parallel::stopCluster(cl))
    parallel::clusterCall(cl, function(lib) {
        .libPaths(lib)
        loadNamespace("seasonalLeafN")
        NULL
    }, .libPaths())
    ok <- TRUE
    list(cl = cl, own = TRUE)
}

# fun(v, lat, ...) over the block's cells, split among the workers of 'cl' by ranges of cells
# (all of them in this process when cl is NULL); the parts are bound by rows. 'fun' should live
# in a namespace (a package function), so that workers find it by name.
raster_map <- function(cl, fun, v, lat, args) {
    if (is.null(cl) || nrow(v) < 2L * length(cl))
        return(call_block(fun, v, lat, args))
    parts <- parallel::splitIndices(nrow(v), length(cl))
    jobs <- lapply(parts, function(i) list(v = v[i, , drop = FALSE], lat = if (!is.null(lat)) lat[i]))
    do.call(rbind, parallel::parLapply(cl, jobs, run_part, what = fun, extra = args))
}

# One worker's part; a function of the namespace, so that no block travels with it.
run_part <- function(job, what, extra) call_block(what, job$v, job$lat, extra)

# fun(v, lat, <args>) through do.call(): the block goes by name, so that an error's call does not
# print its values; the arguments are evaluated as do.call() evaluates them, so a call among them
# must come wrapped in quote() (call("quote", call)).
call_block <- function(fun, v, lat, args) do.call(fun, c(list(quote(v), quote(lat)), args))
