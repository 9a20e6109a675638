# Shared by the benchmarks that spread work over workers on this machine.

# A PSOCK cluster of w workers that load seasonalLeafN from this process's libraries, with the
# objects named in 'names' copied to them from 'env'; 'startup' is the seconds that took.
start_workers <- function(w, names, env) {
    started <- Sys.time()
    cl <- parallel::makePSOCKcluster(w)
    parallel::clusterCall(cl, function(lib) {
        .libPaths(lib)
        library(seasonalLeafN)
    }, .libPaths())
    parallel::clusterExport(cl, names, env)
    list(cl = cl, startup = as.numeric(Sys.time() - started, units = "secs"))
}
