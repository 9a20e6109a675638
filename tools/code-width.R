# Fails when a line of code that users read is wider than 80 columns: the R chunks of the
# vignettes and the usage and examples of the help pages, which the web site and a terminal show
# as they are (wider lines scroll sideways there), measured as the page shows them. Prints each
# such line.
# Usage: Rscript tools/code-width.R   (from the checkout; the step site runs it)
width <- 80L
wide <- character()
# The lines of 'text' (numbered 'at') that are wider, as "file:line (n columns)".
over <- function(file, text, at) {
    n <- nchar(text, type = "width")
    sprintf("%s:%d (%d columns)", file, at[n > width], n[n > width])
}
for (f in list.files("vignettes", "\\.Rmd$", full.names = TRUE)) {
    lines <- readLines(f, warn = FALSE)
    fence <- grepl("^```", lines)
    opens <- grepl("^```\\{r", lines)
    inside <- logical(length(lines))
    open <- FALSE
    for (i in seq_along(lines)) {
        if (fence[i]) { open <- opens[i] && !open; next }
        inside[i] <- open
    }
    wide <- c(wide, over(f, lines[inside], which(inside)))
}
for (f in list.files("man", "\\.Rd$", full.names = TRUE)) {
    lines <- readLines(f, warn = FALSE)
    # The sections \usage{...} and \examples{...}, to their closing brace at depth 0.
    for (start in grep("^\\\\(usage|examples)\\{", lines)) {
        depth <- 0L
        for (i in start:length(lines)) {
            chars <- strsplit(gsub("\\\\[{}]", "", lines[i]), "")[[1L]]
            depth <- depth + sum(chars == "{") - sum(chars == "}")
            if (depth <= 0L) break
        }
        # As the help page shows them: \method{generic}{class}(...) as generic(...), \dots as ...
        shown <- gsub("\\\\method\\{([^}]*)\\}\\{[^}]*\\}", "\\1", lines[start:i])
        shown <- gsub("\\\\dots", "...", gsub("\\\\([%{}])", "\\1", shown))
        wide <- c(wide, over(f, shown, start:i))
    }
}
if (length(wide)) {
    cat(sprintf("code wider than %d columns:\n", width), paste0("  ", wide, "\n"), sep = "")
    quit(status = 1L)
}
cat(sprintf("code width: every line of the vignettes' chunks and the help pages' usage and examples within %d columns\n", width))
