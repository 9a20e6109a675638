# The values a scheduler's job template writes, checked and quoted in R before anything is
# submitted: inst/templates/slurm.tmpl calls template_values() and writes only what it returns, and
# any further template does the same. A value that is not what its resource takes is refused by
# name, so that no resource can put a shell command or a directive of its own into the script.

# The resources a template reads, and those batchtools reads itself on the node.
template_resources <- c("walltime", "memory", "cpus", "partition", "module", "rlibs")
batchtools_resources <- c("ncpus", "omp.threads", "blas.threads", "pm.backend", "foreach.backend",
                          "chunks.as.arrayjobs", "measure.memory")

# Stops with the template's error naming the resource.
template_error <- function(what) signal_error(sprintf("job template: %s", what), NULL)

# One value of a resource, NULL when not given.
template_one <- function(x, what) {
    if (!is.null(x) && (length(x) != 1L || is.na(x) || !nzchar(as.character(x))))
        template_error(sprintf("resource '%s' must be one value", what))
    x
}

# A path made absolute (the scheduler resolves relative paths against the job's directory, not
# the submitter's), refused where it holds a character no script line can carry.
template_path <- function(p, what) {
    if (!is.character(p) || anyNA(p) || !length(p) || any(!nzchar(p)))
        template_error(sprintf("'%s' must be paths", what))
    if (any(grepl("[\n\r\"`$\\\\]", p)))
        template_error(sprintf("'%s' must not hold a newline, a quote, '`', '$' or a backslash: '%s'", what,
                               p[grepl("[\n\r\"`$\\\\]", p)][1L]))
    p <- path.expand(p)
    ifelse(startsWith(p, "/"), p, file.path(getwd(), p))
}

# The checked values of 'resources' as the template writes them: walltime in minutes or a Slurm
# time, memory in megabytes or a Slurm size, cpus, partition, the module names, R_LIBS; the log
# file in double quotes, the job's name in letters, digits, '_', '.' and '-', the R_LIBS and the
# command line quoted for the shell.
template_values <- function(resources, log.file, uri, job.name) {
    if (!is.list(resources))
        template_error("'resources' must be a list")
    unknown <- setdiff(names(resources), c(template_resources, batchtools_resources))
    if (length(unknown))
        template_error(sprintf("unknown resource %s; it reads %s", paste0("'", unknown, "'", collapse = ", "),
                               paste(template_resources, collapse = ", ")))
    walltime <- template_one(resources$walltime, "walltime")
    if (is.numeric(walltime)) {
        if (!is.finite(walltime) || walltime <= 0)
            template_error(sprintf("resource 'walltime' must be a positive number of seconds or a Slurm time such as \"01:30:00\", not %s",
                                   format(walltime)))
        walltime <- format(ceiling(walltime / 60), scientific = FALSE)  # minutes, as Slurm reads a number
    } else if (!is.null(walltime)) {
        ok <- is.character(walltime) && grepl("^([0-9]+-)?[0-9]+(:[0-9]+){0,2}$", walltime) &&
            grepl("[1-9]", walltime)
        if (!ok)
            template_error(sprintf("resource 'walltime' must be a positive number of seconds or a Slurm time such as \"01:30:00\", not '%s'",
                                   walltime))
    }
    memory <- template_one(resources$memory, "memory")
    if (is.numeric(memory)) {
        if (!is.finite(memory) || memory <= 0)
            template_error(sprintf("resource 'memory' must be a positive number of megabytes or a Slurm size such as \"4G\", not %s",
                                   format(memory)))
        memory <- format(ceiling(memory), scientific = FALSE)
    } else if (!is.null(memory) && !(is.character(memory) && grepl("^[0-9]+[KMGT]?$", memory) && grepl("[1-9]", memory))) {
        template_error(sprintf("resource 'memory' must be a positive number of megabytes or a Slurm size such as \"4G\", not '%s'",
                               memory))
    }
    cpus <- template_one(if (is.null(resources$cpus)) 1L else resources$cpus, "cpus")
    if (!is.numeric(cpus) || !is.finite(cpus) || cpus < 1 || cpus != round(cpus) || cpus > .Machine$integer.max)
        template_error(sprintf("resource 'cpus' must be a positive whole number, not '%s'", format(cpus)))
    partition <- template_one(resources$partition, "partition")
    if (!is.null(partition) && !(is.character(partition) && grepl("^[[:alnum:]_.-]+(,[[:alnum:]_.-]+)*$", partition)))
        template_error(sprintf("resource 'partition' must be a partition's name (letters, digits, '_', '.', '-'; several joined by ','), not '%s'",
                               partition))
    module <- resources$module
    if (!is.null(module) && (!is.character(module) || anyNA(module) || !all(grepl("^[[:alnum:]_.+/-]+$", module))))
        template_error(sprintf("resource 'module' must be names of modules (letters, digits, '_', '.', '+', '/', '-'), not '%s'",
                               paste(module, collapse = " ")))
    rlibs <- if (is.null(resources$rlibs)) .libPaths() else resources$rlibs
    if (!is.character(rlibs) || !length(rlibs) || anyNA(rlibs))
        template_error("resource 'rlibs' must be paths of R libraries")
    rlibs <- template_path(rlibs, "rlibs")
    if (any(grepl(":", rlibs, fixed = TRUE)))
        template_error("resource 'rlibs' must be paths without ':', which separates them in R_LIBS")
    log.file <- template_path(log.file, "log.file")
    job.name <- gsub("[^[:alnum:]_.-]", "_", as.character(job.name))  # a label, shown by the scheduler
    command <- sprintf("batchtools::doJobCollection(%s)", deparse(as.character(uri)))
    list(walltime = walltime, memory = memory, cpus = as.integer(cpus), partition = partition,
         module = if (length(module)) paste(module, collapse = " "), job.name = job.name,
         log.file = sprintf("\"%s\"", log.file), rlibs = shQuote(paste(rlibs, collapse = ":")),
         command = sprintf("Rscript -e %s", shQuote(command)))
}
