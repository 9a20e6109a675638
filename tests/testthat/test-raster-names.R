# The names a writer gives its partial files and the old dataset it sets aside: the host part
# tells every two hosts apart and is safe in a file name; the next writer removes a gone writer's
# partial files as one set (its host, process id and token), never a live writer's.

test_that("the host part of the names tells hosts apart and keeps to letters, digits and _", {
    hosts <- c("node-1", "node1", "node_1", "node.1", "node-2D1", "n\u00f6de", "NODE1", "")
    names <- vapply(hosts, seasonalLeafN:::writer_host, "")
    expect_false(anyDuplicated(names) > 0L)
    expect_true(all(grepl("^[A-Za-z0-9_]*$", names)))
    expect_identical(unname(names[c("node1", "NODE1")]), c("node1", "NODE1"))
})

# A partial file beside 'target' of writer 'host' (a host name), 'pid' and 'token', with 'ext'
# after it, changed 'hours' ago.
fake_partial <- function(target, host, pid, token, ext, hours, owner = NULL) {
    f <- file.path(dirname(target), sprintf(".%s.partial-%s-%d-%s%s", seasonalLeafN:::file_stem(target),
                                           seasonalLeafN:::writer_host(host), pid, token, ext))
    writeLines("x", f)
    if (!is.null(owner))
        system2("chown", c(owner, shQuote(f)))
    system2("touch", c("-m", "-d", sprintf("@%d", as.integer(Sys.time() - hours * 3600)), shQuote(f)))
    f
}

test_that("a gone writer's partial files are removed as one set, a live writer's kept whole", {
    dir <- withr::local_tempdir()
    target <- file.path(dir, "p.tif")
    here <- Sys.info()[["nodename"]]
    gone <- 4194000L
    while (seasonalLeafN:::process_alive(gone))
        gone <- gone - 1L
    # A host whose name differs from this one's by a hyphen alone is another host.
    cases <- list(
        list(label = "this host, its process gone", host = here, pid = gone, hours = c(0, 0), removed = TRUE),
        list(label = "this host, its process running", host = here, pid = Sys.getpid(), hours = c(48, 48), removed = FALSE),
        list(label = "another host, untouched for two days", host = "elsewhere", pid = 1L, hours = c(48, 48), removed = TRUE),
        list(label = "another host, its main file old, a sidecar fresh", host = "elsewhere", pid = 1L,
             hours = c(48, 0), removed = FALSE),
        list(label = "a host that differs by a hyphen, fresh", host = paste0(here, "-"), pid = gone,
             hours = c(0, 0), removed = FALSE))
    # Another user's writer on this host may only look gone from here (hidden from /proc, or
    # refusing the signal of the test): its files go by their age. (Root can give files away.)
    if (identical(Sys.info()[["effective_user"]], "root") && nzchar(Sys.which("chown")))
        cases <- c(cases, list(
            list(label = "this host, another user's, fresh", host = here, pid = gone, hours = c(0, 0),
                 removed = FALSE, owner = "nobody"),
            list(label = "this host, another user's, untouched for two days", host = here, pid = gone,
                 hours = c(48, 48), removed = TRUE, owner = "nobody")))
    for (case in cases) {
        set <- c(fake_partial(target, case$host, case$pid, "1a2b", ".tif", case$hours[1L], case$owner),
                 fake_partial(target, case$host, case$pid, "1a2b", ".tif.aux.json", case$hours[2L], case$owner))
        seasonalLeafN:::remove_dead_partials(target)
        expect_identical(file.exists(set), rep(!case$removed, 2L), label = case$label)
        unlink(set)
    }
})
