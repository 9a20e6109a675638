# The test_that() of the memcheck run (tools/check-memory.sh), sourced into the global environment
# before test_check(), where a test file finds it before testthat's: it runs every test but those
# of LEFT_OUT (tools/memcheck-plan.R's left-out.tsv: the tests that never call the routine).
local({
    left_out <- read.delim(Sys.getenv("LEFT_OUT"), header = FALSE, quote = "", col.names = c("file", "test"))$test
    assign("test_that", envir = globalenv(), function(desc, code) {
        if (desc %in% left_out) return(invisible(TRUE))
        call <- match.call()
        call[[1L]] <- quote(testthat::test_that)
        eval(call, parent.frame())
    })
})
