# R benchmark of the daily-values vignette's ODE model (deSolve): the package called inside the
# derivative function against the same model with a daily forcing table made by one call before
# solving. The model is the vignette's own: its chunks ode-model and ode-table are read from
# vignettes/daily-values.Rmd and timed as the vignette runs them (the table's chunk makes its table
# each time). The two solutions must agree bit for bit.
# Usage: Rscript bench/ode-bench.R OUT.csv   (full run)
#        Rscript bench/ode-bench.R --smoke   (each once, no output: keeps it from rotting)
library(seasonalLeafN)
args <- commandArgs(trailingOnly = TRUE)
smoke <- identical(args, "--smoke")
if (!requireNamespace("deSolve", quietly = TRUE)) stop("the ODE benchmark needs deSolve (tools/install-deps.sh bench)")

here <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE)))
rmd <- readLines(file.path(here, "..", "vignettes", "daily-values.Rmd"))
chunk <- function(label) {
    start <- grep(sprintf("^```\\{r %s[,}]", label), rmd)
    if (length(start) != 1L) stop("no chunk '", label, "' in the vignette")
    end <- start + which(rmd[-seq_len(start)] == "```")[1L]
    parse(text = rmd[(start + 1L):(end - 1L)])
}
model <- chunk("ode-model")
table <- chunk("ode-table")
env <- new.env()
invisible(eval(model, env))
invisible(eval(table, env))
if (!identical(unclass(env$called), unclass(env$tabled))) stop("the two ODE solutions disagree")
evaluations <- attributes(env$called)$istate[3L]
if (smoke) {
    cat("ode bench smoke: the call in the derivative and the forcing table agree,", evaluations,
        "derivative evaluations\n")
    quit(save = "no")
}
m <- bench::mark(in_derivative = eval(model, env), forcing_table = eval(table, env),
                 check = FALSE, filter_gc = FALSE, min_iterations = 30L, min_time = 5)
out <- data.frame(case = "ode", path = as.character(m$expression), days = length(env$times),
                  evaluations = evaluations, median_s = as.numeric(m$median), min_s = as.numeric(m$min))
print(out)
write.csv(out, args[[1L]], row.names = FALSE)
