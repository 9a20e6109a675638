# The package's conditions. Every error and warning it signals is classed by its kind, so that a
# caller can catch one kind: "seasonalLeafN_argument" (an argument that cannot be used),
# "seasonalLeafN_data" (data that cannot be fitted or used as they are),
# "seasonalLeafN_identifiability" (a fit whose parameters the data do not pin down),
# "seasonalLeafN_job" (shares of runShares() without a value), "seasonalLeafN_file" (a raster file
# not written whole: a full disk, a failed write, another writer first to the name), and the
# warning "seasonalLeafN_anchor" (anchors far from every day, most likely days of year). Each carries
# the user's call to the exported function as its call, never an internal helper's.

# A condition of 'type' ("error" or "warning") and 'kind', with its class vector, for example
# c("seasonalLeafN_argument", "seasonalLeafN_error", "error", "condition").
package_condition <- function(type, kind, message, call) {
    structure(class = c(paste0("seasonalLeafN_", kind), paste0("seasonalLeafN_", type), type, "condition"),
              list(message = message, call = call))
}

# Stops with an error of 'kind'; 'call' is the user's call to the exported function.
signal_error <- function(message, call, kind = "argument") {
    stop(package_condition("error", kind, message, call))
}

# Warns with a warning of 'kind'; 'call' as for signal_error().
signal_warning <- function(message, call, kind = "data") {
    warning(package_condition("warning", kind, message, call))
}

# The user's call from the call of a method, which names the method ("confint.seasonalLeafNfit"):
# the same call under the generic's name ("confint"). Other calls are returned as they are.
user_call <- function(call) {
    fn <- call[[1L]]
    if (is.name(fn))
        call[[1L]] <- as.name(sub("(\\.summary)?\\.seasonalLeafN(fit|sites|profile|pool)$", "", as.character(fn)))
    call
}
