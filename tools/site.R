# Builds the package's web site into build/site/ with pkgdown, from the package installed in the
# library R_LIBS names (make site installs it there first): the README as the home page, the
# reference pages with their examples run, both vignettes as articles, NEWS and the other .md
# pages. pkgdown is kept offline (it would ask a repository whether the package is published).
# Usage: Rscript tools/site.R
options(pkgdown.internet = FALSE)
unlink("build/site", recursive = TRUE)
pkgdown::build_site(".", install = FALSE, new_process = FALSE, devel = FALSE, preview = FALSE)
# Files of the repository that the .md pages link to or show (the C header, the benchmarks' plot),
# which pkgdown leaves out: copied to the same place on the site.
for (f in list.files("build/site", "\\.html$", full.names = TRUE)) {
    refs <- regmatches(html <- readLines(f, warn = FALSE), gregexpr('(href|src)="[^"#:]+"', html))
    refs <- unique(sub('^(href|src)="(.*)"$', "\\2", unlist(refs)))
    refs <- refs[!startsWith(refs, "../") & !startsWith(refs, "/") & file.exists(refs) &
                 !dir.exists(refs) & !file.exists(file.path("build/site", refs))]
    for (r in refs) {
        dir.create(file.path("build/site", dirname(r)), recursive = TRUE, showWarnings = FALSE)
        file.copy(r, file.path("build/site", r))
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
