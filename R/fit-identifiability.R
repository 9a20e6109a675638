# What a fit's data leave unidentified, said rather than hidden: no residual degrees of freedom
# (every interval and test NA), no seasonal cycle at any candidate anchor, no season that the
# season test tells from a flat curve at 5% (the anchor's set then every candidate), a sine term that hardly
# moves over the observations at the fit (the levels then extrapolate far beyond what was seen,
# as with one observation per cycle), and an anchor whose 95% confidence set is every candidate.
# One fit warns of each of its problems; many sites warn once per kind, naming every site.

# Below this spread of the sine term (whose full range is 1) the levels lie more than 50 times
# the observed range of the curve beyond it: they are not told apart.
min_sine_spread <- 0.01

# The kinds of problem in the order they are said, with their words for many sites (followed by
# the sites).
problem_kinds <- c(df = "no residual degrees of freedom, every interval and test NA",
                   flat = "no seasonal cycle at any candidate anchor, the anchor not identified",
                   season = paste("the season test not rejecting a flat curve at 5%: no season shown,",
                                  "the anchor not identified"),
                   spread = paste("the sine term hardly moving over the observations at the fitted anchor,",
                                  "the levels not told apart"),
                   anchor = "the anchor's 95% confidence set every candidate, the anchor not identified")

# Each of 'fits' (fit objects: one, or the sites of many) against each kind of problem, in one
# pass over the fits so that many sites cost little: a list of logical vectors by kind (one value
# a fit), and the sine term's spread. No degrees of freedom, or a flat curve, is said alone.
problem_table <- function(fits) {
    v <- vapply(fits, function(f) {
        cf <- f$coefficients
        w <- fit_weights_total(f)
        rss <- f$rss.scaled
        best <- min(rss)
        y <- if (is.null(w)) f$fitted.values else f$fitted.values[w > 0]
        c(f$df.residual, f$rank, cf[["maxLN"]] - cf[["minLN"]], best, max(rss),
          if (f$df.residual > 0L) fit_sigma2_scaled(f, best) else NA_real_, max(y) - min(y),
          f$flat.scaled, f$deviance.scaled)
    }, double(9L))
    rownames(v) <- c("df", "rank", "D", "best", "top", "s2", "range", "flat", "deviance")
    problem_values(v)
}

# problem_table() from the values of each fit, a column a fit: its residual degrees of freedom,
# rank, difference of the levels, least and largest residual sums (scaled), variance and range of
# the fitted values (of positive weight), the flat curve's residual sum and the deviance (scaled).
# The season test is season_test()'s F (the anchor searched).
problem_values <- function(v) {
    df <- v["df", ]
    D <- v["D", ]
    three <- v["rank", ] == 3
    nodf <- df <= 0
    flat <- !nodf & D == 0 & three
    open <- !nodf & !flat
    spread <- ifelse(open, v["range", ] / D, NA_real_)
    narrow <- open & D > 0 & spread < min_sine_spread
    # Every candidate within the 95% set: the largest sum's F against the best within the quantile
    # (F grows with the sum).
    dfs <- unique(pmax(df, 1))
    q <- stats::qf(0.95, 1, dfs)[match(pmax(df, 1), dfs)]
    every <- open & three & f_against_best(v["top", ], v["best", ], v["s2", ]) <= q
    f <- season_F(v["flat", ], v["deviance", ], v["s2", ])
    quiet <- open & three & !(stats::pf(f, 2, pmax(df, 1), lower.tail = FALSE) <= 0.05)
    list(df = unname(nodf), flat = unname(flat), season = unname(quiet), spread = unname(narrow),
         anchor = unname(every & !quiet), spread.value = unname(spread),
         season.p = unname(ifelse(open & three, stats::pf(f, 2, pmax(df, 1), lower.tail = FALSE), NA_real_)))
}

# The fit's problems as messages named by kind ("df", "flat", "season", "spread", "anchor"); none: empty.
fit_problems <- function(object) {
    p <- problem_table(list(object))
    out <- character(0)
    if (p$df)
        out[["df"]] <- sprintf(paste("no residual degrees of freedom (%d observations for %d parameters):",
                                     "every interval and test is NA"), object$nobs, object$rank)
    if (p$flat)
        out[["flat"]] <- "'leafN' shows no seasonal cycle at any candidate anchor: the anchor is not identified"
    if (p$season)
        out[["season"]] <- sprintf(paste("the season test does not reject a flat curve at 5%% (p = %s): the data",
                                         "show no season, the anchor is not identified (its set is every",
                                         "candidate) and the difference's interval reaches 0"),
                                   format(signif(p$season.p, 2)))
    if (p$spread)
        out[["spread"]] <- sprintf(paste("the sine term spans only %s of its range over the observations at the",
                                         "fitted anchor (one observation per cycle?): the levels are not told",
                                         "apart, their intervals are wide or unbounded"),
                                   format(signif(p$spread.value, 2)))
    if (p$anchor) {
        whole <- length(unique(object$anchors %% object$dayinyear)) == object$dayinyear
        out[["anchor"]] <- sprintf(paste("the anchor's 95%% confidence set is %s: the anchor is not identified",
                                         "and the levels' intervals are wide"),
                                   if (whole) "the whole cycle" else "every candidate")
    }
    out
}

# Warns of each of the fit's problems, as the user's 'call'.
warn_problems <- function(object, call) {
    for (m in fit_problems(object))
        signal_warning(m, call, kind = "identifiability")
}

# The problems of many sites' fits 'fits', by kind: for each, which fits it concerns ('hit'), its
# class ('kind') and its words for many sites ('many', followed by the sites), so that each kind
# is one warning naming every site whose fit alone would warn of it.
fit_notes <- function(fits) {
    p <- problem_table(fits)
    lapply(names(problem_kinds), function(kind)
        list(hit = p[[kind]], kind = "identifiability", many = problem_kinds[[kind]]))
}
