# Builds the package's web site into build/site/ with pkgdown, from the package installed in the
# library R_LIBS names (make site installs it there first): the README as the home page, the
# reference pages with their examples run, both vignettes as articles, NEWS and the other .md
# pages. pkgdown is kept offline (it would ask a repository whether the package is published).
# Usage: Rscript tools/site.R
options(pkgdown.internet = FALSE)
unlink("build/site", recursive = TRUE)
pkgdown::build_site(".", install = FALSE, new_process = FALSE, devel = FALSE, preview = FALSE)
# Images a page links outside man/figures and vignettes/, which pkgdown does not copy.
for (img in c("bench/benchmarks.png")) {
    if (file.exists(img)) {
        dir.create(file.path("build/site", dirname(img)), recursive = TRUE, showWarnings = FALSE)
        file.copy(img, file.path("build/site", img), overwrite = TRUE)
    }
}
# Two mends on every page: pkgdown 2.0.7's templates write an empty logo image for a package
# without a logo; and the .md pages link to each other as files of the repository, which on the
# site are the home page, the news page and the articles.
moved <- c("README.html" = "index.html", "NEWS.html" = "news/index.html", "vignettes/" = "articles/index.html")
for (f in list.files("build/site", "\\.html$", recursive = TRUE, full.names = TRUE)) {
    html <- readLines(f, warn = FALSE)
    fixed <- gsub('<img src="" class="logo" alt="" ?>', "", html)
    if (!grepl("/", sub("^build/site/", "", f)))  # the pages at the root of the site
        for (from in names(moved))
            fixed <- gsub(sprintf('href="%s', from), sprintf('href="%s', moved[[from]]), fixed, fixed = TRUE)
    if (!identical(fixed, html)) writeLines(fixed, f)
}
