# pool = "partial": the type's levels as fixed effects, each site's midpoint and difference
# varying about them as correlated random effects, by maximum likelihood through lme4's lmer() at
# each candidate anchor the screen keeps; the shared anchor is the candidate of the largest
# likelihood (with a positive difference). The screen: every fourth candidate, then every
# candidate about the best of them, stepping out until the likelihood has fallen below the
# anchor's 99.9% likelihood-ratio set on both sides.

# The candidates between those screened at first, in days.
partial_step <- 4L

partial_fit <- function(day, y, w, code, sites, lat, Y, anchors, dated, call, extra) {
    if (!requireNamespace("lme4", quietly = TRUE))
        signal_error("pool = \"partial\" needs the package lme4: install.packages(\"lme4\")", call)
    use <- !is.na(code) & (if (is.null(w)) TRUE else w > 0)
    frame <- data.frame(y = y[use], s = 0, site = factor(code[use], seq_along(sites), sites))
    fw <- if (!is.null(w)) w[use]
    north <- lat_north(lat)[code[use]]
    fday <- day[use]
    K <- length(anchors)
    ll <- rep(NA_real_, K)
    slope <- rep(NA_real_, K)
    fits <- vector("list", K)
    at <- function(j) {
        for (k in j[is.na(ll[j])]) {
            frame$s <- sine_terms(fday, rep(as.integer(anchors[k]), length(fday)), Y, north)
            f <- partial_lmer(frame, fw)
            ll[k] <<- as.numeric(stats::logLik(f))
            slope[k] <<- lme4::fixef(f)[[2L]]
        }
    }
    at(unique(c(seq.int(1L, K, by = partial_step), K)))
    best_of <- function() {
        ok <- which(slope > 0)
        if (!length(ok)) ok <- which(!is.na(ll))
        ok[which.max(ll[ok])]
    }
    # About the best: every candidate, out to where the likelihood lies below the 99.9% set.
    drop <- stats::qchisq(0.999, 1) / 2
    repeat {
        b <- best_of()
        lo <- b
        while (lo > 1L && { at(lo - 1L); ll[lo - 1L] >= ll[b] - drop }) lo <- lo - 1L
        hi <- b
        while (hi < K && { at(hi + 1L); ll[hi + 1L] >= ll[b] - drop }) hi <- hi + 1L
        at(max(1L, lo - partial_step):min(K, hi + partial_step))
        if (identical(best_of(), b))
            break
    }
    b <- best_of()
    frame$s <- sine_terms(fday, rep(as.integer(anchors[b]), length(fday)), Y, north)
    fit <- partial_lmer(frame, fw)
    fe <- lme4::fixef(fit)
    re <- lme4::ranef(fit)$site
    mid <- fe[[1L]] + re[, 1L]
    dif <- fe[[2L]] + re[, 2L]
    site_levels <- cbind(maxLN = mid + dif / 2, minLN = mid - dif / 2)
    rownames(site_levels) <- sites
    fitted <- rep(NA_real_, length(day))
    fitted[use] <- stats::fitted(fit)
    structure(c(list(pool = "partial", coefficients = c(maxLN = fe[[1L]] + fe[[2L]] / 2, minLN = fe[[1L]] - fe[[2L]] / 2,
                                                        daymaxLN = anchors[b]),
                     site.levels = site_levels, lmer = fit, profile = ll, profile.slope = slope, sites = sites, lat = lat, dayinyear = Y,
                     anchors = anchors, nobs = sum(use), rank = 3L, df.residual = sum(use) - 3L,
                     deviance = sum((if (is.null(fw)) 1 else fw) * stats::residuals(fit)^2),
                     fitted.values = fitted, day = if (dated) structure(as.double(day), class = "Date") else day,
                     leafN = y, weights = w, dated = dated, code = code, call = call), extra),
              class = "seasonalLeafNpool")
}

# The mixed model at one anchor's sine term 's': lmer() by maximum likelihood, its messages about
# a variance at its boundary kept quiet (the variance components say so).
partial_lmer <- function(frame, w) {
    control <- lme4::lmerControl(calc.derivs = FALSE, check.conv.singular = "ignore")
    frame$w <- if (is.null(w)) 1 else w
    lme4::lmer(y ~ s + (s | site), frame, weights = w, REML = FALSE, control = control)
}

# The type's levels by t intervals from lmer()'s covariance of the fixed effects at the anchor
# (on partial_level_df()), and the anchor's likelihood-ratio set: the candidates whose profile likelihood lies
# within qchisq(level, 1) / 2 of the best (those the screen did not reach lie outside).
partial_confint <- function(object, level) {
    fe <- lme4::fixef(object$lmer)
    V <- as.matrix(stats::vcov(object$lmer))
    J <- rbind(maxLN = c(1, 0.5), minLN = c(1, -0.5))
    est <- drop(J %*% fe)
    se <- sqrt(diag(J %*% V %*% t(J)))
    df <- partial_level_df(object)
    z <- stats::qt((1 + level) / 2, df)
    ll <- object$profile
    inside <- !is.na(ll) & object$profile.slope > 0 & ll >= max(ll[which(object$anchors == object$coefficients[["daymaxLN"]])]) -
        stats::qchisq(level, 1) / 2
    set <- range(object$anchors[inside])
    data.frame(site = c("(type)", "(type)", "(shared)"), parameter = c("maxLN", "minLN", "daymaxLN"),
               estimate = c(est, object$coefficients[["daymaxLN"]]), lower = c(est - z * se, set[1L]),
               upper = c(est + z * se, set[2L]), row.names = NULL, stringsAsFactors = FALSE)
}

# The degrees of freedom of the type's levels: the sites less the two fixed effects. The type's
# midpoint and difference are known through the sites' own, which vary about them: normal
# quantiles on the maximum-likelihood covariance left the intervals short (about 93% at 95% over
# 30 sites).
partial_level_df <- function(object) {
    df <- length(object$sites) - 2L
    if (df >= 1L) df else NA_integer_
}

# The likelihood-ratio test of "partial" against a least-squares pool ("anchor" or "all") of the
# same observations; the variances of the random effects may lie on their boundary (0), where the
# chi-squared reference is only approximate (conservative for the test against "all").
partial_lrt <- function(models, call) {
    ll <- lapply(models, stats::logLik)
    val <- vapply(ll, as.numeric, 0)
    df <- vapply(ll, attr, 0, "df")
    o <- order(df)
    val <- val[o]; df <- df[o]
    label <- vapply(models, `[[`, "", "pool")[o]
    stat <- c(NA, 2 * abs(diff(val)))
    ddf <- c(NA, abs(diff(df)))
    p <- stats::pchisq(stat, pmax(ddf, 1), lower.tail = FALSE)
    tab <- data.frame(npar = df, logLik = val, AIC = -2 * val + 2 * df, Chisq = stat, Df = ddf, `Pr(>Chisq)` = p,
                      check.names = FALSE, row.names = paste0("pool = \"", label, "\""))
    structure(tab, heading = paste0("Likelihood-ratio test of pooled fits (maximum likelihood). The variances of the\n",
                                    "sites' random effects may lie on their boundary (0): the chi-squared reference is\n",
                                    "then only approximate.\n"),
              class = c("anova", "data.frame"))
}
