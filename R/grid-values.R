# The days x sites engine of seasonalLeafNMatrix() and seasonalLeafNRaster(): leaf N of every day
# at every site, each site with its own levels, cycle length and hemisphere, and an anchor given
# once, per site, per day or per day and site. The sine term depends on an element only through
# day - anchor, the cycle length and the hemisphere: the routine gives the terms of each (cycle
# length, hemisphere) pair once, over the span of differences the days and anchors make, and each
# element looks its term up. The levels are combined as the routine combines them, row by row or
# column by column into the preallocated result, so that no temporary is longer than a row or a
# column.

# Leaf N as a matrix, days x sites (sites_first FALSE) or sites x days (TRUE, as a raster's block
# of cells takes its layers). 'day': integer days (n); 'mid' and 'swing': (maxLN + minLN) * 0.5
# and maxLN - minLN of each site (length S, or 1); 'anchor': integer anchors, by "one" (one
# value), "site" (S), "day" (n) or "matrix" (an n x S matrix); 'year', 'north': length 1 or S.
# Element [t, s] is the routine's value for day t at site s, bit for bit; NA where any part is NA.
grid_values <- function(day, mid, swing, anchor, by, year, north, S, sites_first = FALSE) {
    n <- length(day)
    out <- if (sites_first) matrix(NA_real_, S, n) else matrix(NA_real_, n, S)
    pairs <- site_pairs(year, north)
    k <- length(pairs$year)
    if (!n || !S || !k)
        return(out)
    code <- pairs$code
    mid <- rep_len(mid, S)
    swing <- rep_len(swing, S)
    # Row by row (day by day) for a few days over many sites; else column by column, which writes
    # the result in order and keeps each column's temporaries in the cache, and so beats the rows'
    # scattered writes from about a hundred days on, although it takes a loop turn per site.
    by_day <- sites_first || n < S && n < 128L
    # R collects the loops' temporaries, a row or a column each, only once they have piled up to a
    # good part of the result: a minor collection every 'every' rows or columns holds them to about
    # a twentieth of it (or 32 MiB).
    every <- max(1, floor(max(0.4 * n * S, 2^25) / (16 * (if (by_day) S else n))))
    # The terms of every day, one column a pair, when the difference does not depend on the site.
    if (by == "one" || by == "day") {
        terms <- matrix(0, n, k)
        for (j in seq_len(k))
            terms[, j] <- sine_terms(day, anchor, pairs$year[j], pairs$north[j])
        if (by_day) {
            one <- length(code) == 1L
            for (t in seq_len(n)) {
                v <- curve_from_parts(mid, swing, if (one) terms[t, 1L] else terms[t, ][code])
                if (sites_first) out[, t] <- v else out[t, ] <- v
                if (t %% every == 0) gc(full = FALSE)
            }
        } else {
            # Blocks of sites, each computed sites x days (a site's levels recycled along its row)
            # and transposed into the result's columns: less time than a loop turn per column.
            tt <- t(terms)
            for (blk in site_blocks(S)) {
                out[, blk] <- t(mid[blk] + swing[blk] * tt[if (length(code) == 1L) rep.int(1L, length(blk)) else code[blk], ,
                                                           drop = FALSE])
                if (blk[1L] %/% block_sites %% max(1, every %/% block_sites) == 0) gc(full = FALSE)
            }
        }
        return(na_sites(out, mid, swing, code, sites_first))
    }
    # Anchors by site, or by day and site: one table of terms per pair over the span of differences,
    # laid out pair after pair, when it is no longer than the result. Element [t, s] is then
    # lookup[offset[s] + day[t] - anchor], offset the start of its pair's table less the first
    # difference; by site, base = offset - anchor is the site's own, and the rows' days shift a
    # window of the lookup table over the sites' bases.
    rd <- as.double(value_range(day))
    ra <- as.double(value_range(anchor))
    if (!length(rd) || !length(ra))
        return(out)
    first <- rd[1L] - ra[2L]
    span <- rd[2L] - ra[1L] - first + 1
    offset <- (code - 1) * span - first + 1
    base <- if (by == "site") offset - anchor else offset
    if (all(is.na(base)))  # no site has both an anchor and a pair
        return(out)
    rb <- range(base, na.rm = TRUE)
    int <- function(x) x >= -2147483647 && x <= 2147483647
    if (int(first) && int(first + span - 1) && int(rb[1L] - 1) && int(rb[2L] + rd[2L]) &&
        k * span <= max(n * S, 65536)) {
        lookup <- double(k * span)
        for (j in seq_len(k))
            lookup[(j - 1) * span + seq_len(span)] <-
                routine_terms(seq.int(first, length.out = span), 0L, pairs$year[j], pairs$north[j])
        base <- as.integer(rep_len(base, S))
        if (by == "site" && by_day && sites_first && S < 512L) {
            # Few sites over many days (a raster block of many layers): element [s, t] is
            # lookup[base[s] + day[t]], gathered for a run of days of about 4,096 values at once,
            # where a loop turn a day would cost more than the day's work.
            per <- max(1L, 4096L %/% S)
            for (first in seq.int(1L, n, by = per)) {
                t <- first:min(n, first + per - 1L)
                out[, t] <- curve_from_parts(mid, swing, lookup[base + rep(day[t], each = S)])
            }
        } else if (by == "site" && by_day) {
            at <- base - as.integer(rb[1L] - 1)
            window <- seq_len(rb[2L] - rb[1L] + 1) + as.integer(rb[1L] - 1)
            for (t in seq_len(n)) {
                v <- curve_from_parts(mid, swing, lookup[window + day[t]][at])
                if (sites_first) out[, t] <- v else out[t, ] <- v
                if (t %% every == 0) gc(full = FALSE)
            }
        } else if (by == "site") {
            # In blocks of sites as above: element [j, t] of a block is lookup[base[j] + day[t]].
            days <- rep(day, each = block_sites)
            for (blk in site_blocks(S)) {
                b <- length(blk)
                v <- mid[blk] + swing[blk] * lookup[base[blk] + (if (b == block_sites) days else rep(day, each = b))]
                dim(v) <- c(b, n)
                out[, blk] <- t(v)
                if (blk[1L] %/% block_sites %% max(1, every %/% block_sites) == 0) gc(full = FALSE)
            }
        } else if (by_day) {
            for (t in seq_len(n)) {
                v <- curve_from_parts(mid, swing, lookup[base + (day[t] - anchor[t, ])])
                if (sites_first) out[, t] <- v else out[t, ] <- v
                if (t %% every == 0) gc(full = FALSE)
            }
        } else {
            for (s in seq_len(S)) {
                out[, s] <- mid[s] + swing[s] * lookup[base[s] + (day - anchor[, s])]
                if (s %% every == 0) gc(full = FALSE)
            }
        }
        return(na_sites(out, mid, swing, code, sites_first))
    }
    # Differences spread wider than the result: the per-row terms, a row or a column at a time.
    if (by_day) {
        for (t in seq_len(n)) {
            v <- curve_from_parts(mid, swing, sine_terms(day[t], if (by == "site") anchor else anchor[t, ], year, north))
            if (sites_first) out[, t] <- v else out[t, ] <- v
            if (t %% every == 0) gc(full = FALSE)
        }
    } else {
        for (s in seq_len(S)) {
            out[, s] <- mid[s] + swing[s] * sine_terms(day, if (by == "site") anchor[s] else anchor[, s],
                                                        at_rows(year, s), at_rows(north, s))
            if (s %% every == 0) gc(full = FALSE)
        }
    }
    na_sites(out, mid, swing, code, sites_first)
}

# 'out' with NA (not NaN) for every element of a site whose levels, cycle length or hemisphere
# are NA; the other NA, of days and anchors, arrive as NA through the lookups.
na_sites <- function(out, mid, swing, code, sites_first) {
    bad <- is.na(mid) | is.na(swing) | is.na(code)
    if (!any(bad))
        return(out)
    bad <- which(rep_len(bad, if (sites_first) nrow(out) else ncol(out)))
    if (sites_first) out[bad, ] <- NA_real_ else out[, bad] <- NA_real_
    out
}

# The sites of the column-by-column paths, in blocks of block_sites: a block's temporaries, sites x
# days, stay in the cache (64 sites of a year are 190 kB), and a loop turn serves 64 columns.
block_sites <- 64L
site_blocks <- function(S) {
    from <- seq.int(1L, S, by = block_sites)
    lapply(from, function(f) f:min(S, f + block_sites - 1L))
}
