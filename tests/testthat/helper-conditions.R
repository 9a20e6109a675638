# The package's errors in tables of cases. Each case is list(call, message) or list(call, message,
# kind). Evaluating the call must give an error whose message holds 'message' and, for a kind
# ("argument" unless given), whose class is c("seasonalLeafN_<kind>", "seasonalLeafN_error", ...)
# and whose conditionCall() is the user's call: the case's call itself (for fitSeasonalLeafN(), the
# call the fit records, its arguments matched by name), or, where the case calls a wrapper of the
# test named in 'wrappers', a call of the exported function the wrapper calls. Kind NA marks an
# error that R itself gives (a missing argument): its message is checked alone.
expect_errors <- function(cases, wrappers = character(), env = parent.frame()) {
    for (case in cases) {
        cl <- case[[1L]]
        label <- deparse1(cl)
        kind <- if (length(case) > 2L) case[[3L]] else "argument"
        e <- tryCatch(eval(cl, env), error = identity)
        if (!inherits(e, "error")) {
            testthat::fail(sprintf("%s gave no error", label))
            next
        }
        testthat::expect_match(conditionMessage(e), case[[2L]], fixed = TRUE, label = label)
        if (is.na(kind)) {
            testthat::expect_false(inherits(e, "seasonalLeafN_error"), label = label)
            next
        }
        testthat::expect_identical(class(e), c(paste0("seasonalLeafN_", kind), "seasonalLeafN_error", "error",
                                               "condition"), label = label)
        fn <- as.character(cl[[1L]])
        if (fn %in% names(wrappers)) {
            entry <- wrappers[[fn]]
            called <- conditionCall(e)[[1L]]
            testthat::expect_true(identical(called, as.name(entry)) ||
                                  identical(called, getExportedValue("seasonalLeafN", entry)),
                                  label = sprintf("%s: the call of %s", label, entry))
        } else {
            testthat::expect_identical(conditionCall(e), reported_call(cl, env), label = label)
        }
    }
}

# The call the package reports for the user's call 'cl': 'cl' itself, but for fitSeasonalLeafN()
# the call its fit records, as match.call() gives it in the method.
reported_call <- function(cl, env) {
    if (!identical(cl[[1L]], quote(fitSeasonalLeafN)))
        return(cl)
    first <- if (!is.null(cl$formula)) cl$formula else cl[[2L]]
    method <- if (inherits(eval(first, env), "formula")) "fitSeasonalLeafN.formula" else "fitSeasonalLeafN.default"
    matched <- match.call(utils::getFromNamespace(method, "seasonalLeafN"), cl)
    matched[[1L]] <- quote(fitSeasonalLeafN)
    matched
}

# The condition 'expr' signals, checked for its class (c("seasonalLeafN_<kind>", "seasonalLeafN_<type>")),
# its message and the user's call 'call'.
expect_condition_of <- function(expr, message, call, kind = "argument", type = "error") {
    got <- tryCatch(expr, condition = identity)
    testthat::expect_s3_class(got, "condition")
    testthat::expect_identical(class(got)[1:2], paste0("seasonalLeafN_", c(kind, type)))
    testthat::expect_match(conditionMessage(got), message, fixed = TRUE)
    testthat::expect_identical(conditionCall(got), call)
    invisible(got)
}

# 'expr' without the warnings that cases built far from the calendar or without a latitude give
# on purpose: anchors far from every day, and one site's NA latitude.
quietly <- function(expr) withCallingHandlers(expr, warning = function(w) {
    if (inherits(w, "seasonalLeafN_anchor") || grepl("^'lat' is NA", conditionMessage(w)))
        invokeRestart("muffleWarning")
})

# The warnings of evaluating 'expr', muffled, and its value.
warnings_of <- function(expr) {
    ws <- list()
    value <- withCallingHandlers(expr, warning = function(w) {
        ws[[length(ws) + 1L]] <<- w
        invokeRestart("muffleWarning")
    })
    list(value = value, warnings = ws)
}

# The values of a long table's column 'col' on the levels' rows with those of the anchor's own
# column 'anchor' on its row, as one vector of numbers in the rows' order.
merged <- function(tab, col, anchor, term = "parameter")
    unname(ifelse(tab[[term]] == "daymaxLN", as.double(tab[[anchor]]), tab[[col]]))
