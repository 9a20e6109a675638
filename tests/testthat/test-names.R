# Names in the package's code: no helper, not even one local to a function, takes the name of a
# base function, so that a reader never wonders which one a call reaches.

test_that("no function of the package defines a helper named like a base function", {
    base_funs <- Filter(function(n) is.function(get(n, baseenv())), ls(baseenv()))
    # Names bound to a function literal by '<-' or '=' anywhere in the expression 'e'.
    helpers_in <- function(e) {
        if (!is.call(e))
            return(character(0))
        op <- e[[1L]]
        here <- if ((identical(op, as.name("<-")) || identical(op, as.name("="))) && is.name(e[[2L]]) &&
                    is.call(e[[3L]]) && identical(e[[3L]][[1L]], as.name("function"))) as.character(e[[2L]])
        c(here, unlist(lapply(as.list(e)[-1L], function(a) if (!missing(a)) helpers_in(a))))
    }
    ns <- asNamespace("seasonalLeafN")
    found <- list()
    for (name in ls(ns, all.names = TRUE)) {
        f <- get(name, ns)
        if (is.function(f) && !is.primitive(f) && length(s <- intersect(helpers_in(body(f)), base_funs)))
            found[[name]] <- s
    }
    expect_identical(found, list())
})

test_that("the defaults a help page's usage shows call no internal helper", {
    # Function names called in the expression 'e'.
    calls_in <- function(e) {
        if (!is.call(e))
            return(character(0))
        here <- if (is.name(e[[1L]])) as.character(e[[1L]])
        c(here, unlist(lapply(as.list(e)[-1L], function(a) if (!missing(a)) calls_in(a))))
    }
    ns <- asNamespace("seasonalLeafN")
    methods <- getNamespaceInfo(ns, "S3methods")
    shown <- unique(c(getNamespaceExports(ns), methods[, 3L]))
    internal <- setdiff(ls(ns, all.names = TRUE), getNamespaceExports(ns))
    found <- list()
    for (name in shown) {
        f <- get0(name, ns)
        if (is.function(f) && !is.primitive(f) &&
            length(s <- intersect(unlist(lapply(formals(f), calls_in)), internal)))
            found[[name]] <- s
    }
    expect_identical(found, list())
})
