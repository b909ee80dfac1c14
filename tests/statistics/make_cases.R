# The shared table of cases of quenmar-cli's commands, computed by R from
# R's own packages and formulas, never from quenmar-cli: the values each
# command must give, the line of its text form and the sentence of its apa
# form. quenmar-cli's tests and the web page's checks read the table.
#
#   Rscript tests/statistics/make_cases.R > tests/statistics/cases.json
#
# Needs Debian's r-base-core, r-cran-metafor, r-cran-psych and r-cran-pwr.
suppressPackageStartupMessages({
  library(metafor)
  library(psych)
  library(pwr)
})

# ---- The forms, as the window's masks and APA style write numbers ----

zeroish <- function(text) !grepl("[1-9]", text)
# "+.500000": sign, no integer zero, six decimals; "+" when it reads as zero.
r_mask <- function(x) {
  digits <- sprintf("%.6f", abs(x))
  sign <- if (x < 0 && !zeroish(digits)) "-" else "+"
  paste0(sign, sub("^0\\.", ".", digits))
}
z_mask <- function(x) {
  digits <- sprintf("%.6f", abs(x))
  paste0(if (x < 0 && !zeroish(digits)) "-" else "+", digits)
}
p_text <- function(p) if (p < 0.000001) "<.000001" else sub("^0\\.", ".", sprintf("%.6f", p))
minus <- "\u2212"
apa_fixed <- function(x, leading_zero) {
  digits <- sprintf("%.2f", abs(x))
  if (!leading_zero) digits <- sub("^0\\.", ".", digits)
  paste0(if (x < 0 && !zeroish(digits)) minus else "", digits)
}
apa_digits <- function(x, decimals, leading_zero) {
  digits <- sprintf("%.*f", decimals, abs(x))
  if (!leading_zero) digits <- sub("^0\\.", ".", digits)
  paste0(if (x < 0 && !zeroish(digits)) minus else "", digits)
}
# A correlation inside (-1, 1) takes the decimals it needs not to read as 1.
apa_r <- function(x) {
  decimals <- 2
  while (abs(x) < 1 && abs(round(x, decimals)) == 1) decimals <- decimals + 1
  apa_digits(x, decimals, FALSE)
}
apa_stat <- function(x) apa_fixed(x, TRUE)
# A small statistic (tau^2) that two decimals show as 0.00: two significant digits.
apa_small <- function(x) {
  decimals <- 2
  if (x != 0 && zeroish(sprintf("%.2f", abs(x)))) decimals <- 1 - floor(log10(abs(x)))
  apa_digits(x, decimals, TRUE)
}
apa_p <- function(p, one_sided = FALSE) {
  text <- if (p < 0.001) "p < .001" else if (p >= 0.9995) "p > .999" else
    paste0("p = ", sub("^0\\.", ".", sprintf("%.3f", p)))
  if (one_sided) paste0(text, ", one-tailed") else text
}
apa_ci <- function(level, lower, upper, f, one_sided = FALSE) {
  sprintf("%s%s%% CI [%s, %s]", if (one_sided) "one-sided " else "", format(level * 100), f(lower), f(upper))
}

# ---- References ----

fisher_ci <- function(r, n, level) {
  q <- qnorm((1 - level) / 2, lower.tail = FALSE)
  tanh(atanh(r) + c(-1, 1) * q / sqrt(n - 3))
}

# The one-sided interval of r as R's cor.test gives it, from data made to have
# exactly the correlation r: its own computation, not the formula above.
cor_test_ci <- function(r, n, alternative, level) {
  set.seed(n)
  a <- rnorm(n)
  b <- residuals(lm(rnorm(n) ~ a))
  a <- as.vector(scale(a)); b <- as.vector(scale(b))
  y <- r * a + sqrt(1 - r^2) * b
  as.vector(cor.test(a, y, alternative = alternative, conf.level = level)$conf.int)
}

# Zou (2007): the interval of r1 - r2 from the two intervals and the
# correlation of the two estimates.
zou <- function(r1, ci1, r2, ci2, c) {
  d <- r1 - r2
  c(d - sqrt((r1 - ci1[1])^2 + (ci2[2] - r2)^2 - 2 * c * (r1 - ci1[1]) * (ci2[2] - r2)),
    d + sqrt((ci1[2] - r1)^2 + (r2 - ci2[1])^2 - 2 * c * (ci1[2] - r1) * (r2 - ci2[1])))
}

# The density of the sample r (Fisher 1915), integrated numerically.
r_density <- function(r, rho, n) {
  sapply(r, function(x) {
    (n - 2) / pi * (1 - rho^2)^((n - 1) / 2) * (1 - x^2)^((n - 4) / 2) *
      integrate(function(w) 1 / (cosh(w) - rho * x)^(n - 1), 0, Inf, rel.tol = 1e-13)$value
  })
}
exact_tail <- function(from, to, rho, n) {
  if (from >= to) return(0)
  integrate(r_density, from, to, rho = rho, n = n, rel.tol = 1e-13)$value
}
exact_power <- function(rho, n, alpha, alternative = "two-sided") {
  if (alternative == "two-sided") {
    t <- qt(alpha / 2, n - 2, lower.tail = FALSE)
    c <- sqrt(t^2 / (t^2 + n - 2))
    return(exact_tail(c, 1, rho, n) + exact_tail(-1, -c, rho, n))
  }
  t <- qt(alpha, n - 2, lower.tail = FALSE)
  c <- sqrt(t^2 / (t^2 + n - 2))
  if (alternative == "greater") exact_tail(c, 1, rho, n) else exact_tail(-1, -c, rho, n)
}

# The exact test of rho = rho0 other than 0 rejects beyond the quantiles of
# the distribution of r at rho0 (two-sided: alpha / 2 on each side); the
# quantiles by uniroot on the integral of the density, the lower one that of
# -r, whose correlation is -rho0.
upper_critical <- function(rho0, n, tail) {
  uniroot(function(c) exact_tail(c, 1, rho0, n) - tail, c(-1 + 1e-12, 1 - 1e-12), tol = 1e-15)$root
}
exact_power_against <- function(rho, rho0, n, alpha, alternative = "two-sided") {
  if (rho0 == 0) return(exact_power(rho, n, alpha, alternative))
  tail <- if (alternative == "two-sided") alpha / 2 else alpha
  power <- 0
  if (alternative != "less") power <- power + exact_tail(upper_critical(rho0, n, tail), 1, rho, n)
  if (alternative != "greater") power <- power + exact_tail(-1, -upper_critical(-rho0, n, tail), rho, n)
  power
}
# The approximation: for rho0 = 0 the power tables' (pwr), else Fisher's z
# test of rho = rho0 with atanh r normal, mean atanh rho, variance 1 / (n - 3).
approx_power_against <- function(rho, rho0, n, alpha, alternative = "two-sided") {
  if (rho0 == 0) {
    return(pwr.r.test(r = rho, n = n, sig.level = alpha,
                      alternative = if (alternative == "two-sided") "two.sided" else alternative)$power)
  }
  d <- (atanh(rho) - atanh(rho0)) * sqrt(n - 3)
  switch(alternative,
         greater = pnorm(d - qnorm(1 - alpha)),
         less = pnorm(-d - qnorm(1 - alpha)),
         pnorm(d - qnorm(1 - alpha / 2)) + pnorm(-d - qnorm(1 - alpha / 2)))
}
power_of <- function(method, rho, rho0, n, alpha, alternative) {
  if (method == "approx") approx_power_against(rho, rho0, n, alpha, alternative)
  else exact_power_against(rho, rho0, n, alpha, alternative)
}

# ---- The cases ----

cases <- list()
# `input`: what quenmar-cli reads on standard input (a table of data), or NULL.
# `rows`: a result of several rows, each a list of values, in place of `values`.
add <- function(name, command, arguments, values, text, apa, source, input = NULL, rows = NULL) {
  cases[[length(cases) + 1]] <<- list(name = name, command = command, arguments = arguments, values = values,
                                      text = text, apa = apa, source = source, input = input, rows = rows)
}

# The window's conversions.
add("r2z_half", "r2z", c("0.5"), list(r = 0.5, z = 0.549306), "+0.549306", "z\u2032 = 0.55", "0.5 ln 3")
add("z2r_back", "z2r", c("0.549306"), list(z = 0.549306, r = 0.5), "+.500000", "r = .50", "tanh")

# Confidence intervals.
for (case in list(list("ci_half_of_50", "0.5", 50, 0.95), list("ci_textbook", ".6", 28, 0.95),
                  list("ci_negative_99", "-0.3", 103, 0.99), list("ci_level_90", "0.5", 50, 0.9))) {
  r <- as.numeric(case[[2]]); n <- case[[3]]; level <- case[[4]]
  ci <- psych::r.con(r, n, p = level)
  args <- c(case[[2]], as.character(n))
  if (level != 0.95) args <- c(args, "--level", as.character(level))
  add(case[[1]], "ci", args, list(r = r, n = n, level = level, lower = ci[1], upper = ci[2]),
      paste(r_mask(ci[1]), r_mask(ci[2])),
      sprintf("r(%d) = %s, %s", n - 2, apa_r(r), apa_ci(level, ci[1], ci[2], apa_r)), "psych::r.con")
}

# The test of one correlation.
test_case <- function(name, r, n, rho0 = 0, alternative = "two-sided", level = 0.95) {
  args <- c(as.character(r), as.character(n))
  if (rho0 != 0) args <- c(args, "--rho0", as.character(rho0))
  if (alternative != "two-sided") args <- c(args, "--alternative", alternative)
  if (level != 0.95) args <- c(args, "--level", as.character(level))
  side <- function(p_less, p_greater, p_two) switch(alternative, less = p_less, greater = p_greater, p_two)
  values <- list(r = r, n = n, rho0 = rho0, alternative = alternative)
  one_sided <- alternative != "two-sided"
  if (n > 3) {
    ci <- if (one_sided) cor_test_ci(r, n, alternative, level) else fisher_ci(r, n, level)
    values$level <- level; values$lower <- ci[1]; values$upper <- ci[2]
  }
  tail <- if (one_sided) ", one-tailed" else ""
  ci_text <- if (n > 3) paste0(", ", apa_ci(level, values$lower, values$upper, apa_r, one_sided)) else ""
  if (rho0 == 0) {
    # psych wants more than 3 pairs; the t test itself is defined from 3.
    t <- if (n > 3) psych::r.test(n = n, r12 = r)$t else r * sqrt(n - 2) / sqrt(1 - r^2)
    p <- side(pt(t, n - 2), pt(t, n - 2, lower.tail = FALSE), 2 * pt(-abs(t), n - 2))
    values$df <- n - 2; values$t <- t; values$p <- p
    text <- paste(z_mask(t), n - 2, p_text(p))
    apa <- sprintf("r(%d) = %s%s, %s%s", n - 2, apa_r(r), ci_text, apa_p(p), tail)
  } else {
    z <- (atanh(r) - atanh(rho0)) * sqrt(n - 3)
    p <- side(pnorm(z), pnorm(z, lower.tail = FALSE), 2 * pnorm(-abs(z)))
    values$z <- z; values$p <- p
    text <- paste(z_mask(z), p_text(p))
    apa <- sprintf("r(%d) = %s%s, test of \u03c1 = %s: z = %s, %s%s", n - 2, apa_r(r), ci_text, apa_r(rho0),
                   apa_stat(z), apa_p(p), tail)
  }
  add(name, "test", args, values, text, apa,
      if (one_sided) "psych::r.test; pt, pnorm; cor.test's one-sided interval" else "psych::r.test; pt, pnorm")
}
test_case("test_half_of_50", 0.5, 50)
test_case("test_against_rho0", 0.5, 50, rho0 = 0.3)
test_case("test_negative_greater", -0.3, 103, rho0 = -0.5, alternative = "greater")
test_case("test_one_sided_t", 0.25, 40, alternative = "greater")
test_case("test_three_pairs", 0.8, 3)
test_case("test_near_one", 0.999, 10)
test_case("test_one_sided_less", -0.4, 30, alternative = "less", level = 0.9)

# Two independent correlations.
compare_case <- function(name, r1, n1, r2, n2, alternative = "two-sided", method = NULL) {
  tested <- psych::r.test(n = n1, r12 = r1, r34 = r2, n2 = n2)
  z <- tested$z
  one_sided <- alternative != "two-sided"
  p <- switch(alternative, less = pnorm(z), greater = pnorm(z, lower.tail = FALSE), 2 * pnorm(-abs(z)))
  # One-sided: Zou's limit from the intervals at 2 level - 1, the other end 2 or -2.
  level <- if (one_sided) 0.9 else 0.95
  ci <- zou(r1, fisher_ci(r1, n1, level), r2, fisher_ci(r2, n2, level), 0)
  if (alternative == "greater") ci[2] <- 2
  if (alternative == "less") ci[1] <- -2
  args <- as.character(c(r1, n1, r2, n2))
  if (one_sided) args <- c(args, "--alternative", alternative)
  if (!is.null(method)) args <- c(args, "--method", method)
  add(name, "compare", args,
      list(r1 = r1, n1 = n1, r2 = r2, n2 = n2, z = z, p = p, difference = r1 - r2, level = 0.95,
           lower = ci[1], upper = ci[2], alternative = alternative, method = "fisher"),
      paste(z_mask(z), p_text(p)),
      sprintf("r1(%d) = %s, r2(%d) = %s, difference = %s, %s, z = %s, %s", n1 - 2, apa_r(r1), n2 - 2, apa_r(r2),
              apa_stat(r1 - r2), apa_ci(0.95, ci[1], ci[2], apa_stat, one_sided), apa_stat(z), apa_p(p, one_sided)),
      "psych::r.test; Zou (2007)")
}
compare_case("compare_readme", 0.5, 100, 0.3, 120)
compare_case("compare_textbook", 0.6, 28, 0, 28)
compare_case("compare_greater", 0.5, 100, 0.3, 120, "greater")
# Fisher's z is the one established test of two independent correlations: all is its row.
compare_case("compare_all", 0.6, 28, 0, 28, method = "all")

# Two dependent correlations, every established test written here from its
# paper (and the reviews of Hittner, May and Silver, 2003, and Silver,
# Hittner and May, 2004). The covariance of two correlations of one sample
# is Pearson and Filon's, in its general form for any four indices of a
# correlation matrix (variables i, j, k, l; a shared variable is an index
# twice): N cov(r_ij, r_kl).
pf_cov <- function(R, i, j, k, l) {
  0.5 * R[i, j] * R[k, l] * (R[i, k]^2 + R[i, l]^2 + R[j, k]^2 + R[j, l]^2) + R[i, k] * R[j, l] + R[i, l] * R[j, k] -
    (R[i, j] * R[i, k] * R[i, l] + R[j, i] * R[j, k] * R[j, l] + R[k, i] * R[k, j] * R[k, l] +
       R[l, i] * R[l, j] * R[l, k])
}
# The correlation matrix of variables 1 to 4 (3 when r34 is NULL).
cor_matrix <- function(r12, r13, r23, r34 = NULL, r14 = NULL, r24 = NULL) {
  if (is.null(r34)) return(matrix(c(1, r12, r13, r12, 1, r23, r13, r23, 1), 3))
  matrix(c(1, r12, r13, r14, r12, 1, r23, r24, r13, r23, 1, r34, r14, r24, r34, 1), 4)
}
# The first correlation (1, 2) and the second, (1, 3) or (3, 4).
second_of <- function(R) if (ncol(R) == 3) c(1, 3) else c(3, 4)
# The matrix with one value in place of both correlations compared.
pooled <- function(R, value) {
  s <- second_of(R)
  R[1, 2] <- R[2, 1] <- value
  R[s[1], s[2]] <- R[s[2], s[1]] <- value
  R
}
# The correlation of the two estimates from a matrix (each with its own
# value, or one value for both).
estimate_cor <- function(R) {
  s <- second_of(R)
  pf_cov(R, 1, 2, s[1], s[2]) / sqrt(pf_cov(R, 1, 2, 1, 2) * pf_cov(R, s[1], s[2], s[1], s[2]))
}
side_p <- function(x, alternative, df = Inf) {
  switch(alternative, less = pt(x, df), greater = pt(x, df, lower.tail = FALSE), 2 * pt(-abs(x), df))
}
# Each test: list(t, df) or list(z), and meng's interval of the z's.
dependent_test <- function(method, n, R, alternative, level) {
  s <- second_of(R)
  a <- R[1, 2]; b <- R[s[1], s[2]]
  za <- atanh(a); zb <- atanh(b)
  fisher_z <- function(c) (za - zb) * sqrt(n - 3) / sqrt(2 - 2 * c)
  switch(method,
    "pearson-filon" = list(z = sqrt(n) * (a - b) / sqrt(pf_cov(R, 1, 2, 1, 2) + pf_cov(R, s[1], s[2], s[1], s[2]) -
                                                           2 * pf_cov(R, 1, 2, s[1], s[2]))),
    # Olkin (1967) as Hittner, May and Silver (2003) print it.
    olkin = {
      r23 <- R[2, 3]
      list(z = (a - b) * sqrt(n) / sqrt((1 - a^2)^2 + (1 - b^2)^2 - 2 * r23^3 -
                                         (2 * r23 - a * b) * (1 - a^2 - b^2 - r23^2)))
    },
    hotelling = list(t = (a - b) * sqrt((n - 3) * (1 + R[2, 3]) / (2 * det(R))), df = n - 3),
    williams = list(t = psych::r.test(n = n, r12 = a, r13 = b, r23 = R[2, 3])$t, df = n - 3),
    hendrickson = list(t = (a - b) * sqrt((n - 3) * (1 + R[2, 3])) /
                         sqrt(2 * det(R) + (a - b)^2 * (1 - R[2, 3])^3 / (4 * (n - 1))), df = n - 3),
    "dunn-clark" = list(z = fisher_z(estimate_cor(R))),
    steiger = list(z = fisher_z(estimate_cor(pooled(R, (a + b) / 2)))),
    hittner = list(z = fisher_z(estimate_cor(pooled(R, tanh((za + zb) / 2))))),
    silver = list(z = fisher_z(estimate_cor(pooled(R, tanh((za + zb) / 2))))),
    raghunathan = list(z = (za - zb) * sqrt((n - 3) / 2) / sqrt(1 - estimate_cor(R))),
    meng = {
      r2 <- (a^2 + b^2) / 2
      f <- min(1, (1 - R[2, 3]) / (2 * (1 - r2)))
      h <- (1 - f * r2) / (1 - r2)
      se <- sqrt(2 * (1 - R[2, 3]) * h / (n - 3))
      q <- qnorm(if (alternative == "two-sided") (1 + level) / 2 else level)
      ci <- (za - zb) + c(-1, 1) * q * se
      list(z = (za - zb) / se, z_difference = za - zb, z_lower = if (alternative != "less") ci[1],
           z_upper = if (alternative != "greater") ci[2])
    },
    zou = list())
}
test_names <- c("pearson-filon" = "Pearson and Filon's (1898)", hotelling = "Hotelling's (1940)",
                williams = "Williams' (1959)", olkin = "Olkin's (1967)", "dunn-clark" = "Dunn and Clark's (1969)",
                hendrickson = "Hendrickson, Stanley and Hills' (1970)", steiger = "Steiger's (1980)",
                meng = "Meng, Rosenthal and Rubin's (1992)", hittner = "Hittner, May and Silver's (2003)",
                raghunathan = "Raghunathan, Rosenthal and Rubin's (1996)",
                silver = "Silver, Hittner and May's (2004)")
shared_methods <- c("williams", "pearson-filon", "hotelling", "olkin", "dunn-clark", "hendrickson", "steiger", "meng",
                    "hittner", "zou")
separate_methods <- c("steiger", "pearson-filon", "dunn-clark", "raghunathan", "silver", "zou")

# `r`: r12, r13, r23 sharing variable 1, or r12, r34, r13, r14, r23, r24.
# `reference`: the statistic of the one test from elsewhere (psych), in place of the formula here.
dependent_case <- function(name, n, r, alternative = "two-sided", method = NULL, level = 0.95, source = NULL,
                           reference = NULL) {
  shared <- length(r) == 3
  R <- if (shared) cor_matrix(r[1], r[2], r[3]) else cor_matrix(r[1], r[3], r[5], r[2], r[4], r[6])
  first <- r[1]; second <- r[2]
  one_sided <- alternative != "two-sided"
  # Zou's interval, with the correlation of the two estimates as he gives it (sharing a variable: his eq. for
  # overlapping correlations; else Pearson and Filon's).
  c <- if (shared) ((r[3] - first * second / 2) * (1 - first^2 - second^2 - r[3]^2) + r[3]^3) /
         ((1 - first^2) * (1 - second^2)) else estimate_cor(R)
  zou_level <- if (one_sided) signif(2 * level - 1, 12) else level
  ci <- zou(first, fisher_ci(first, n, zou_level), second, fisher_ci(second, n, zou_level), c)
  if (alternative == "greater") ci[2] <- 2
  if (alternative == "less") ci[1] <- -2
  methods <- if (is.null(method)) (if (shared) "williams" else "steiger") else if (method == "all") {
    if (shared) shared_methods else separate_methods
  } else method
  names_r <- if (shared) c("r12", "r13", "r23") else c("r12", "r34", "r13", "r14", "r23", "r24")
  rows <- list(); texts <- c(); sentences <- c()
  for (m in methods) {
    tested <- dependent_test(m, n, R, alternative, level)
    if (!is.null(reference)) tested$z <- reference
    v <- c(list(n = n), setNames(as.list(r), names_r), list(alternative = alternative))
    if (!is.null(tested$t)) {
      v$t <- tested$t; v$df <- tested$df; v$p <- side_p(tested$t, alternative, tested$df)
      line <- paste(z_mask(v$t), v$df, p_text(v$p))
      statistic <- sprintf("t(%d) = %s", v$df, apa_stat(v$t))
    } else if (!is.null(tested$z)) {
      v$z <- tested$z; v$p <- side_p(tested$z, alternative)
      line <- paste(z_mask(v$z), p_text(v$p))
      statistic <- sprintf("z = %s", apa_stat(v$z))
    } else {
      line <- paste(r_mask(first - second), r_mask(ci[1]), r_mask(ci[2]))
    }
    v$difference <- first - second; v$level <- level; v$lower <- ci[1]; v$upper <- ci[2]
    for (extra in c("z_difference", "z_lower", "z_upper")) if (!is.null(tested[[extra]])) v[[extra]] <- tested[[extra]]
    v$method <- m
    rows[[length(rows) + 1]] <- v
    texts <- c(texts, line)
    stated <- if (m == "meng") {
      limit <- function(x) if (is.null(x)) "\u221e" else apa_stat(x)
      sprintf("z\u2032 difference = %s, %s%s%% CI [%s, %s]", apa_stat(v$z_difference), if (one_sided) "one-sided " else "",
              format(level * 100), if (is.null(v$z_lower)) paste0(minus, "\u221e") else apa_stat(v$z_lower), limit(v$z_upper))
    } else {
      sprintf("difference = %s, %s", apa_stat(first - second), apa_ci(level, ci[1], ci[2], apa_stat, one_sided))
    }
    sentence <- sprintf("r12 = %s, %s = %s, %s", apa_r(first), if (shared) "r13" else "r34", apa_r(second), stated)
    sentences <- c(sentences, if (m == "zou") paste0(sentence, " (Zou, 2007)") else
      sprintf("%s, %s %s, %s", sentence, test_names[[m]], statistic, apa_p(v$p, one_sided)))
  }
  if (length(methods) > 1) {
    width <- max(nchar(methods))
    texts <- paste0(methods, strrep(" ", width - nchar(methods) + 2), texts)
  }
  args <- as.character(n)
  for (i in seq_along(r)) args <- c(args, paste0("--", names_r[i]), r[i])
  if (one_sided) args <- c(args, "--alternative", alternative)
  if (level != 0.95) args <- c(args, "--level", level)
  if (!is.null(method)) args <- c(args, "--method", method)
  if (is.null(source)) {
    source <- paste0(if (length(methods) > 1) "each test from its paper (Pearson-Filon's covariance in general form)"
                     else paste(m, "from its paper"), "; Zou (2007)")
  }
  if (length(methods) > 1) {
    add(name, "dependent", args, NULL, paste(texts, collapse = "\n"), paste(sentences, collapse = "\n"), source,
        rows = rows)
  } else {
    add(name, "dependent", args, rows[[1]], texts, sentences, source)
  }
}
# Steiger's (1980) Case A, from the correlations of his Table 1, as psych's ?r.test reports it: t = -.89
# for N = 103.
stopifnot(round(psych::r.test(n = 103, r12 = 0.4, r13 = 0.5, r23 = 0.1)$t, 2) == -0.89,
          round(dependent_test("williams", 103, cor_matrix(0.4, 0.5, 0.1), "two-sided", 0.95)$t, 2) == -0.89)
dependent_case("dependent_sharing_readme", 103, c(0.4, 0.5, 0.1),
               source = "psych::r.test (Williams); Zou (2007); Steiger (1980), Case A (t = -.89, psych's ?r.test)")
dependent_case("dependent_sharing_published", 100, c(0.3, 0.4, 0.5), source = "psych::r.test (Williams); Zou (2007)")
dependent_case("dependent_sharing_less", 100, c(0.3, 0.4, 0.5), "less", source = "psych::r.test (Williams); Zou (2007)")
# psych's test of r12 against r34 is Steiger's z with the pooled r; without pooling, Dunn and Clark's.
steiger_r <- c(0.5, 0.6, 0.8, 0.5, 0.5, 0.7)
steiger_R <- cor_matrix(0.5, 0.8, 0.5, 0.6, 0.5, 0.7)
psych_steiger <- psych::r.test(n = 103, r12 = 0.5, r34 = 0.6, r13 = 0.8, r14 = 0.5, r23 = 0.5, r24 = 0.7)$z
psych_dunn_clark <- psych::r.test(n = 103, r12 = 0.5, r34 = 0.6, r13 = 0.8, r14 = 0.5, r23 = 0.5, r24 = 0.7,
                                  pooled = FALSE)$z
# The formulas here agree with psych's own.
stopifnot(abs(psych_steiger - dependent_test("steiger", 103, steiger_R, "two-sided", 0.95)$z) < 1e-12,
          abs(psych_dunn_clark - dependent_test("dunn-clark", 103, steiger_R, "two-sided", 0.95)$z) < 1e-12)
dependent_case("dependent_separate_steiger", 103, steiger_r, source = "psych::r.test (Steiger); Zou (2007)",
               reference = psych_steiger)
# Steiger's (1980) Case B: F1V1 against F2V2 of his Table 1 (psych's ?r.test), N = 103.
psych_case_b <- psych::r.test(n = 103, r12 = 0.5, r34 = 0.6, r13 = 0.7, r14 = 0.5, r23 = 0.5, r24 = 0.8)$z
dependent_case("dependent_steiger_case_b", 103, c(0.5, 0.6, 0.7, 0.5, 0.5, 0.8),
               source = "psych::r.test (Steiger); Zou (2007); Steiger (1980), Case B, his Table 1 (psych's ?r.test)",
               reference = psych_case_b)
dependent_case("dependent_all_sharing", 103, c(0.4, 0.5, 0.1), method = "all")
dependent_case("dependent_all_sharing_less", 100, c(0.3, 0.4, 0.5), "less", method = "all", level = 0.9)
# Meng, Rosenthal and Rubin's f reaches its cap of 1 here.
dependent_case("dependent_all_sharing_capped", 50, c(0.5, -0.4, -0.6), method = "all")
dependent_case("dependent_all_separate", 103, steiger_r, method = "all")
dependent_case("dependent_all_separate_greater", 80, c(0.6, 0.3, 0.4, 0.2, 0.35, 0.45), "greater", method = "all")
dependent_case("dependent_meng_greater", 60, c(0.62, 0.38, 0.55), "greater", method = "meng")
dependent_case("dependent_hotelling", 50, c(-0.2, 0.35, -0.4), method = "hotelling")
dependent_case("dependent_separate_dunn_clark", 103, steiger_r, method = "dunn-clark",
               source = "psych::r.test (pooled = FALSE); Zou (2007)", reference = psych_dunn_clark)
dependent_case("dependent_zou", 103, c(0.4, 0.5, 0.1), method = "zou", level = 0.99)

# Averages, by metafor.
model_names <- c(fixed = "Fixed-effect model", DL = "Random-effects model (DerSimonian\u2013Laird",
                 REML = "Random-effects model (REML", ML = "Random-effects model (ML",
                 PM = "Random-effects model (Paule\u2013Mandel", SJ = "Random-effects model (Sidik\u2013Jonkman",
                 HE = "Random-effects model (Hedges", HS = "Random-effects model (Hunter\u2013Schmidt",
                 EB = "Random-effects model (empirical Bayes")
average_case <- function(name, r, n, method, level = 0.95, test = "z") {
  data <- escalc(measure = "ZCOR", ri = r, ni = n)
  # The iterations to the last digit: metafor's default stops when tau^2
  # moves by less than 1e-5, which leaves the sixth decimal of I^2 open.
  fit <- suppressWarnings(rma(yi, vi, data = data, method = if (method == "fixed") "FE" else method,
                              level = level * 100, test = test,
                              control = list(threshold = 1e-14, maxiter = 10000, tol = 1e-15)))
  prediction <- predict(fit, transf = transf.ztor, level = level * 100)
  random <- method != "fixed"
  knha <- test == "knha"
  values <- list(k = length(r), n = sum(n), r = tanh(fit$b[1]), level = level, lower = tanh(fit$ci.lb),
                 upper = tanh(fit$ci.ub), se = fit$se, p = fit$pval, q = fit$QE,
                 df = length(r) - 1, p_q = fit$QEp, i2 = fit$I2, h2 = fit$H2, method = method, test = test)
  if (knha) values$t <- fit$zval else values$z <- fit$zval
  if (random) {
    values$tau2 <- fit$tau2; values$tau <- sqrt(fit$tau2)
    values$pi_lower <- prediction$pi.lb; values$pi_upper <- prediction$pi.ub
    # The Q-profile intervals.
    profile <- confint(fit, level = level * 100, control = list(tol = 1e-15))$random
    values$tau2_lower <- profile[1, 2]; values$tau2_upper <- profile[1, 3]
    values$tau_lower <- profile[2, 2]; values$tau_upper <- profile[2, 3]
    values$i2_lower <- profile[3, 2]; values$i2_upper <- profile[3, 3]
    values$h2_lower <- profile[4, 2]; values$h2_upper <- profile[4, 3]
  }
  args <- paste0(r, ":", n)
  if (method != "fixed") args <- c(args, "--method", method)
  if (knha) args <- c(args, "--test", "knha")
  if (level != 0.95) args <- c(args, "--level", as.character(level))
  text <- paste(r_mask(values$r), r_mask(values$lower), r_mask(values$upper), sum(n))
  if (random) {
    text <- paste(text, z_mask(fit$QE), length(r) - 1, p_text(fit$QEp), z_mask(fit$I2), z_mask(fit$tau2))
  }
  model <- model_names[[method]]
  if (knha) model <- paste0(model, if (random) ", Knapp\u2013Hartung" else " (Knapp\u2013Hartung)")
  if (random) model <- paste0(model, ")")
  statistic <- if (knha) sprintf("t(%d) = %s", length(r) - 1, apa_stat(fit$zval)) else
    sprintf("z = %s", apa_stat(fit$zval))
  apa <- sprintf("%s: r = %s, %s, %s, %s, k = %d, N = %d, Q(%d) = %s, %s, I\u00b2 = %s%%", model, apa_r(values$r),
                 apa_ci(level, values$lower, values$upper, apa_r), statistic, apa_p(fit$pval),
                 length(r), sum(n), length(r) - 1, apa_stat(fit$QE), apa_p(fit$QEp), apa_stat(fit$I2))
  if (random) {
    apa <- sprintf("%s, \u03c4\u00b2 = %s, %s%% PI [%s, %s]", apa, apa_small(fit$tau2), format(level * 100),
                   apa_r(prediction$pi.lb), apa_r(prediction$pi.ub))
  }
  add(name, "average", args, values, text, apa,
      paste0("metafor::rma (method = \"", if (method == "fixed") "FE" else method, "\", test = \"", test,
             "\"), predict", if (random) ", confint" else ""))
}
average_case("average_fixed_readme", c(0.3, 0.5, 0.4), c(50, 80, 120), "fixed")
average_case("average_dl_readme", c(0.5, 0.6, 0.4, 0.2, 0.7), c(40, 90, 25, 400, 60), "DL")
average_case("average_reml_readme", c(0.5, 0.6, 0.4, 0.2, 0.7), c(40, 90, 25, 400, 60), "REML")
average_case("average_reml_homogeneous", c(0.3, 0.31, 0.29), c(50, 80, 120), "REML")
average_case("average_dl_small_tau2", c(0.30, 0.40, 0.25, 0.38, 0.45), c(200, 250, 300, 220, 180), "DL")
# Every estimator of tau^2 on Molloy et al.'s (2014) sixteen correlations of
# conscientiousness and medication adherence; Knapp and Hartung's test with
# three of them.
for (method in c("fixed", "DL", "REML", "ML", "PM", "SJ", "HE", "HS", "EB")) {
  average_case(paste0("average_molloy_", tolower(method)), dat.molloy2014$ri, dat.molloy2014$ni, method)
}
average_case("average_molloy_reml_knha", dat.molloy2014$ri, dat.molloy2014$ni, "REML", test = "knha")
average_case("average_molloy_pm_knha_90", dat.molloy2014$ri, dat.molloy2014$ni, "PM", level = 0.9, test = "knha")
average_case("average_molloy_fixed_knha", dat.molloy2014$ri, dat.molloy2014$ni, "fixed", test = "knha")
average_case("average_dl_small_tau2_knha", c(0.30, 0.40, 0.25, 0.38, 0.45), c(200, 250, 300, 220, 180), "DL",
             test = "knha")
average_case("average_homogeneous_ml", c(0.3, 0.31, 0.29), c(50, 80, 120), "ML")

# Hunter and Schmidt's bare-bones meta-analysis of raw r, from their
# formulas: the mean r weighted by N (metafor's rma of raw r weighted by N
# gives the same), the observed variance of r, the sampling error variance
# (1 - mean^2)^2 / (mean N - 1), the residual SD, the interval of the mean
# from SD_r / sqrt(k) and the 80% credibility interval.
bare_bones_case <- function(name, r, n, level = 0.95) {
  k <- length(r)
  mean_r <- sum(n * r) / sum(n)
  by_metafor <- rma(yi = r, vi = (1 - mean_r^2)^2 / (n - 1), weights = n, method = "HS")
  stopifnot(abs(by_metafor$b[1] - mean_r) < 1e-12)
  var_r <- sum(n * (r - mean_r)^2) / sum(n)
  var_e <- (1 - mean_r^2)^2 / (mean(n) - 1)
  tau2 <- max(0, var_r - var_e)
  se <- sqrt(var_r / k)
  q <- qnorm((1 + level) / 2)
  values <- list(k = k, n = sum(n), r = mean_r, level = level, lower = mean_r - q * se, upper = mean_r + q * se,
                 se = se, tau2 = tau2, tau = sqrt(tau2), method = "bare-bones", var_r = var_r, var_e = var_e,
                 cr_lower = mean_r - qnorm(0.9) * sqrt(tau2), cr_upper = mean_r + qnorm(0.9) * sqrt(tau2))
  args <- c(paste0(r, ":", n), "--method", "bare-bones")
  if (level != 0.95) args <- c(args, "--level", as.character(level))
  text <- paste(r_mask(mean_r), r_mask(values$lower), r_mask(values$upper), sum(n), z_mask(var_r), z_mask(var_e),
                z_mask(sqrt(tau2)), r_mask(values$cr_lower), r_mask(values$cr_upper))
  apa <- sprintf(paste0("Bare-bones meta-analysis (Hunter\u2013Schmidt): r = %s, %s, k = %d, N = %d, var(r) = %s, ",
                        "var(e) = %s, SD\u03c1 = %s, 80%% CrI [%s, %s]"),
                 apa_r(mean_r), apa_ci(level, values$lower, values$upper, apa_r), k, sum(n), apa_small(var_r),
                 apa_small(var_e), apa_small(sqrt(tau2)), apa_r(values$cr_lower), apa_r(values$cr_upper))
  add(name, "average", args, values, text, apa,
      "Hunter and Schmidt (2004), bare-bones; metafor::rma (method = \"HS\", weights = ni) for the mean")
}
bare_bones_case("average_bare_bones_readme", c(0.5, 0.6, 0.4, 0.2, 0.7), c(40, 90, 25, 400, 60))
bare_bones_case("average_bare_bones_molloy", dat.molloy2014$ri, dat.molloy2014$ni, level = 0.9)
bare_bones_case("average_bare_bones_homogeneous", c(0.3, 0.31, 0.29), c(50, 80, 120))

# Power and sample size: the approximation by pwr (rho0 = 0) or Fisher's z
# in closed form, the exact power by integrating the density of r.
power_options <- function(method, alternative, rho0, alpha, target = 0.8, k = 0) {
  args <- character()
  if (k != 0) args <- c(args, "--covariates", as.character(k))
  if (target != 0.8) args <- c(args, "--power", as.character(target))
  if (alpha != 0.05) args <- c(args, "--alpha", as.character(alpha))
  if (method != "exact") args <- c(args, "--method", method)
  if (alternative != "two-sided") args <- c(args, "--alternative", alternative)
  if (rho0 != 0) args <- c(args, "--rho0", as.character(rho0))
  args
}
how_tested <- function(method, alternative) {
  sprintf("(%s, %s)", if (alternative == "two-sided") "two-sided" else "one-sided",
          if (method == "exact") "exact" else "Fisher z approximation")
}
against <- function(rho0) if (rho0 == 0) "" else paste0(" in the test of \u03c1 = ", apa_r(rho0))
partial_text <- function(k) {
  if (k == 0) "" else sprintf(" (partial, %d %s)", k, if (k == 1) "covariate" else "covariates")
}

# A partial correlation with k covariates has the distribution of r from
# n - k pairs (Fisher 1924). A Monte Carlo of the partial r's t test with
# n - 2 - k df holds the power given to that: residuals of x and y on the
# covariates (and the intercept), their correlation; 100,000 samples, the
# covariates drawn afresh for each block of 10,000.
partial_power_mc <- function(rho, n, k, alpha, reps = 100000, block = 10000) {
  set.seed(20261214 + n + k)
  rejected <- 0
  for (b in seq_len(reps / block)) {
    z <- matrix(rnorm(n * k), n)
    design <- cbind(1, z)
    residual_maker <- diag(n) - design %*% solve(crossprod(design), t(design))
    e1 <- matrix(rnorm(n * block), n)
    e2 <- rho * e1 + sqrt(1 - rho^2) * matrix(rnorm(n * block), n)
    x <- residual_maker %*% (as.vector(z %*% rnorm(k)) + e1)
    y <- residual_maker %*% (as.vector(z %*% rnorm(k)) + e2)
    r <- colSums(x * y) / sqrt(colSums(x^2) * colSums(y^2))
    t <- r * sqrt(n - 2 - k) / sqrt(1 - r^2)
    rejected <- rejected + sum(abs(t) > qt(1 - alpha / 2, n - 2 - k))
  }
  rejected / reps
}
power_source <- function(method, rho0) {
  if (method == "exact" && rho0 == 0) "the density of r, integrated"
  else if (method == "exact") "the density of r, integrated; the null's quantiles by uniroot"
  else if (rho0 == 0) "pwr::pwr.r.test" else "Fisher's z test, closed form"
}

# `published`: the worked example the case is, named after the source.
power_case <- function(name, r, n, method, alternative = "two-sided", alpha = 0.05, rho0 = 0, k = 0,
                       published = NULL) {
  power <- power_of(method, r, rho0, n - k, alpha, alternative)
  if (k > 0 && method == "exact" && rho0 == 0 && alternative == "two-sided") {
    simulated <- partial_power_mc(r, n, k, alpha)
    if (abs(simulated - power) > 3 * sqrt(power * (1 - power) / 100000)) {
      stop(sprintf("%s: the simulated power %.5f is not within three standard errors of %.5f", name, simulated, power))
    }
  }
  # At rho0 itself the exact test keeps its level.
  if (method == "exact" && r == rho0) stopifnot(abs(power - alpha) < 1e-12)
  add(name, "power", c(as.character(r), as.character(n), power_options(method, alternative, rho0, alpha, k = k)),
      list(r = r, n = n, rho0 = rho0, covariates = k, alpha = alpha, alternative = alternative, method = method,
           power = power),
      p_text(power),
      sprintf("N = %d gives a power of %s to detect \u03c1 = %s%s%s at \u03b1 = %s %s", n, apa_r(power), apa_r(r),
              partial_text(k), against(rho0), sub("^0\\.", ".", format(alpha)), how_tested(method, alternative)),
      paste0(power_source(method, rho0), if (k > 0) " at N - k" else "",
             if (k > 0 && method == "exact") "; a Monte Carlo of the partial r's t test" else "",
             if (!is.null(published)) paste0("; ", published) else ""))
}
power_case("power_exact", 0.3, 50, "exact")
# Cohen's (1988) worked examples, as pwr's own examples (?pwr.r.test) give them; pwr prints their powers
# to seven digits.
stopifnot(signif(pwr::pwr.r.test(r = 0.3, n = 50)$power, 7) == 0.5715558,
          signif(pwr::pwr.r.test(r = 0.3, n = 50, alternative = "greater")$power, 7) == 0.6911395)
power_case("power_approx", 0.3, 50, "approx", published = "Cohen (1988), Exercise 3.1, p. 96 (pwr's example)")
power_case("power_exact_at_zero", 0, 4, "exact")
power_case("power_exact_four_pairs", 0.3, 4, "exact")
power_case("power_exact_greater", 0.3, 50, "exact", "greater")
power_case("power_approx_greater", 0.3, 50, "approx", "greater",
           published = "Cohen (1988), Exercise 3.1, p. 96, one-sided (pwr's example)")
power_case("power_exact_rho0", 0.5, 50, "exact", rho0 = 0.3)
power_case("power_exact_at_rho0", 0.3, 50, "exact", rho0 = 0.3)
power_case("power_exact_rho0_below", 0.1, 50, "exact", rho0 = 0.3)
power_case("power_exact_rho0_less", 0.1, 50, "exact", "less", rho0 = 0.3)
power_case("power_exact_rho0_negative_greater", -0.2, 20, "exact", "greater", alpha = 0.01, rho0 = -0.6)
power_case("power_exact_rho0_four_pairs", 0.95, 4, "exact", rho0 = 0.2)
power_case("power_approx_rho0", 0.5, 50, "approx", rho0 = 0.3)
power_case("power_approx_rho0_less", 0.1, 50, "approx", "less", rho0 = 0.3)
power_case("power_exact_partial", 0.3, 50, "exact", k = 2)
power_case("power_exact_partial_small", 0.6, 12, "exact", k = 5)
power_case("power_approx_partial", 0.3, 50, "approx", k = 2)

# The smallest n whose power reaches the target, counted up from 4.
sample_size_case <- function(name, r, method, target = 0.8, alpha = 0.05, alternative = "two-sided", rho0 = 0,
                             k = 0, published = NULL) {
  power_at <- function(n) power_of(method, r, rho0, n - k, alpha, alternative)
  n <- 4 + k
  while (power_at(n) < target) n <- n + 1
  # pwr's own n, from its uniroot, rounded up.
  if (!is.null(published)) stopifnot(n == ceiling(pwr::pwr.r.test(r = r, power = target, sig.level = alpha)$n))
  add(name, "n", c(as.character(r), power_options(method, alternative, rho0, alpha, target, k)),
      list(r = r, rho0 = rho0, covariates = k, alpha = alpha, alternative = alternative, target = target,
           method = method, n = n, power = power_at(n)),
      paste(n, p_text(power_at(n))),
      sprintf("N = %d gives a power of %s to detect \u03c1 = %s%s%s at \u03b1 = %s %s", n, apa_r(power_at(n)),
              apa_r(r), partial_text(k), against(rho0), sub("^0\\.", ".", format(alpha)), how_tested(method, alternative)),
      paste0("the smallest n, counted up; ", power_source(method, rho0),
             if (!is.null(published)) paste0("; ", published) else ""))
}
sample_size_case("n_exact", 0.3, "exact")
# Cohen's (1988) Exercise 3.4, p. 208, as pwr's examples give it: n for r = .3, .5 and .1 (pwr's n 84.07364,
# 28.24841 and 781.7516, a whole N above each).
stopifnot(round(sapply(c(0.3, 0.5, 0.1), function(r) pwr::pwr.r.test(r = r, power = 0.8)$n), 4) ==
            c(84.0736, 28.2484, 781.7516))
sample_size_case("n_approx", 0.3, "approx", published = "Cohen (1988), Exercise 3.4, p. 208 (pwr's example)")
sample_size_case("n_approx_large_cohen", 0.5, "approx",
                 published = "Cohen (1988), Exercise 3.4, p. 208 (pwr's example)")
sample_size_case("n_approx_small_cohen", 0.1, "approx",
                 published = "Cohen (1988), Exercise 3.4, p. 208 (pwr's example)")
sample_size_case("n_exact_rho0", 0.5, "exact", rho0 = 0.3)
sample_size_case("n_exact_rho0_greater", 0.6, "exact", alternative = "greater", rho0 = 0.3)
sample_size_case("n_approx_rho0", 0.5, "approx", rho0 = 0.3)
sample_size_case("n_exact_partial", 0.3, "exact", k = 3)

# The level at which a design reaches the power: uniroot on the power over
# alpha, which rises from 0 to 1.
level_case <- function(name, r, n, method, target = 0.8, alternative = "two-sided", rho0 = 0, k = 0) {
  power_at <- function(alpha) power_of(method, r, rho0, n - k, alpha, alternative)
  # pwr's one-sided critical r loses its sign above alpha = .5: the cases'
  # roots lie below.
  alpha <- uniroot(function(a) power_at(a) - target, c(1e-9, if (alternative == "two-sided") 1 - 1e-9 else 0.5),
                   tol = 1e-15)$root
  power <- power_at(alpha)
  stopifnot(abs(power - target) < 1e-9)
  add(name, "alpha", c(as.character(r), as.character(n), power_options(method, alternative, rho0, 0.05, target, k)),
      list(r = r, n = n, rho0 = rho0, covariates = k, alternative = alternative, target = target, method = method,
           alpha = alpha, power = power),
      p_text(alpha),
      sprintf("N = %d reaches a power of %s to detect \u03c1 = %s%s%s at \u03b1 = %s %s", n, apa_r(target),
              apa_r(r), partial_text(k), against(rho0), apa_r(alpha), how_tested(method, alternative)),
      paste("uniroot on the power over alpha;", power_source(method, rho0)))
}
level_case("alpha_exact", 0.3, 50, "exact")
level_case("alpha_approx_greater", 0.3, 50, "approx", alternative = "greater")
level_case("alpha_exact_rho0", 0.5, 50, "exact", rho0 = 0.3)
level_case("alpha_exact_small_rho0_less", -0.1, 120, "exact", target = 0.9, alternative = "less", rho0 = 0.2)
level_case("alpha_approx_rho0", 0.5, 50, "approx", rho0 = 0.3)
level_case("alpha_exact_partial", 0.3, 50, "exact", k = 2)

# The sensitivity of a design: the correlations nearest rho0 whose power is
# the target, by uniroot on the power over z, and the power there checked.
effect_case <- function(name, n, method, target = 0.8, alpha = 0.05, alternative = "two-sided", rho0 = 0, k = 0) {
  power_at <- function(rho) power_of(method, rho, rho0, n - k, alpha, alternative)
  solve <- function(side) {
    ends <- atanh(rho0) + side * c(0, 8 / sqrt(n - k - 3))
    z <- uniroot(function(z) power_at(tanh(z)) - target, sort(ends), tol = 1e-15)$root
    stopifnot(abs(power_at(tanh(z)) - target) < 1e-9)
    tanh(z)
  }
  lower <- if (alternative != "greater") solve(-1) else NA
  upper <- if (alternative != "less") solve(1) else NA
  found <- c(if (!is.na(lower)) paste0("\u03c1 \u2264 ", apa_r(lower)),
             if (!is.na(upper)) paste0("\u03c1 \u2265 ", apa_r(upper)))
  add(name, "effect", c(as.character(n), power_options(method, alternative, rho0, alpha, target, k)),
      Filter(Negate(is.na), list(n = n, rho0 = rho0, covariates = k, alpha = alpha, alternative = alternative,
                                 target = target, method = method, lower = lower, upper = upper)),
      paste(sapply(c(lower, upper)[!is.na(c(lower, upper))], r_mask), collapse = " "),
      sprintf("With N = %d, the test of \u03c1 = %s%s at \u03b1 = %s %s finds %s with a power of %s", n,
              if (rho0 == 0) "0" else apa_r(rho0), partial_text(k), sub("^0\\.", ".", format(alpha)),
              how_tested(method, alternative), paste(found, collapse = " or "), apa_r(target)),
      paste("uniroot on the power;", power_source(method, rho0)))
}
effect_case("effect_exact", 50, "exact")
effect_case("effect_approx", 50, "approx")
effect_case("effect_exact_greater_90", 30, "exact", target = 0.9, alternative = "greater")
effect_case("effect_exact_rho0", 50, "exact", rho0 = 0.3)
effect_case("effect_exact_rho0_less", 80, "exact", alternative = "less", alpha = 0.01, rho0 = 0.5)
effect_case("effect_approx_rho0", 50, "approx", rho0 = 0.3)
effect_case("effect_exact_partial_rho0", 60, "exact", rho0 = 0.2, k = 4)

# The power of the test of two independent correlations by Fisher's z's,
# in closed form; a Monte Carlo of the test itself (100,000 pairs of
# samples of bivariate normal pairs, in blocks of 10,000) must agree within
# three standard errors.
independent_power <- function(r1, n1, r2, n2, alpha, alternative) {
  d <- (atanh(r1) - atanh(r2)) / sqrt(1 / (n1 - 3) + 1 / (n2 - 3))
  switch(alternative,
         greater = pnorm(d - qnorm(1 - alpha)),
         less = pnorm(-d - qnorm(1 - alpha)),
         pnorm(d - qnorm(1 - alpha / 2)) + pnorm(-d - qnorm(1 - alpha / 2)))
}
sample_rs <- function(rho, n, count) {
  x <- matrix(rnorm(n * count), n)
  y <- rho * x + sqrt(1 - rho^2) * matrix(rnorm(n * count), n)
  x <- sweep(x, 2, colMeans(x)); y <- sweep(y, 2, colMeans(y))
  colSums(x * y) / sqrt(colSums(x^2) * colSums(y^2))
}
independent_power_mc <- function(r1, n1, r2, n2, alpha, alternative, reps = 100000, block = 10000) {
  set.seed(n1 * 1000 + n2)
  rejected <- 0
  for (b in seq_len(reps / block)) {
    z <- (atanh(sample_rs(r1, n1, block)) - atanh(sample_rs(r2, n2, block))) / sqrt(1 / (n1 - 3) + 1 / (n2 - 3))
    rejected <- rejected + sum(switch(alternative, greater = z > qnorm(1 - alpha), less = z < qnorm(alpha),
                                      abs(z) > qnorm(1 - alpha / 2)))
  }
  rejected / reps
}
compare_sentence <- function(n1, n2, power, r1, r2, alpha, alternative) {
  sprintf("N1 = %d and N2 = %d give a power of %s to detect \u03c11 = %s against \u03c12 = %s at \u03b1 = %s (%s, Fisher z test)",
          n1, n2, apa_r(power), apa_r(r1), apa_r(r2), sub("^0\\.", ".", format(alpha)),
          if (alternative == "two-sided") "two-sided" else "one-sided")
}
compare_power_case <- function(name, r1, n1, r2, n2, alternative = "two-sided", alpha = 0.05) {
  power <- independent_power(r1, n1, r2, n2, alpha, alternative)
  simulated <- independent_power_mc(r1, n1, r2, n2, alpha, alternative)
  if (abs(simulated - power) > 3 * sqrt(power * (1 - power) / 100000)) {
    stop(sprintf("%s: the simulated power %.5f is not within three standard errors of %.5f", name, simulated, power))
  }
  add(name, "compare-power", c(as.character(c(r1, n1, r2, n2)), power_options("exact", alternative, 0, alpha)),
      list(r1 = r1, n1 = n1, r2 = r2, n2 = n2, alpha = alpha, alternative = alternative, power = power),
      p_text(power), compare_sentence(n1, n2, power, r1, r2, alpha, alternative),
      "Fisher's z test, closed form; a Monte Carlo of the test")
}
compare_power_case("compare_power", 0.3, 300, 0.1, 300)
compare_power_case("compare_power_unequal_greater", 0.4, 400, 0.2, 200, "greater")
compare_power_case("compare_power_less_strict", -0.2, 250, 0.1, 350, "less", alpha = 0.01)

# The smallest n1 with n2 = ratio n1 rounded up, counted up.
compare_n_case <- function(name, r1, r2, ratio = 1, target = 0.8, alternative = "two-sided", alpha = 0.05) {
  second <- function(n1) max(4, ceiling(ratio * n1))
  power_at <- function(n1) independent_power(r1, n1, r2, second(n1), alpha, alternative)
  n1 <- 4
  while (power_at(n1) < target) n1 <- n1 + 1
  args <- c(as.character(c(r1, r2)), if (ratio != 1) c("--ratio", as.character(ratio)),
            power_options("exact", alternative, 0, alpha, target))
  add(name, "compare-n", args,
      list(r1 = r1, r2 = r2, ratio = ratio, alpha = alpha, alternative = alternative, target = target, n1 = n1,
           n2 = second(n1), power = power_at(n1)),
      paste(n1, second(n1), p_text(power_at(n1))),
      compare_sentence(n1, second(n1), power_at(n1), r1, r2, alpha, alternative),
      "the smallest n1, counted up; Fisher's z test, closed form")
}
compare_n_case("compare_n", 0.5, 0.3)
compare_n_case("compare_n_ratio_greater", 0.5, 0.3, ratio = 2, alternative = "greater")
compare_n_case("compare_n_third_90", 0.1, 0.4, ratio = 0.3333, target = 0.9)

# The sensitivity of two independent samples: the r2 nearest r1 whose power
# is the target, by uniroot on the closed form over z, and the power there
# checked; greater (rho1 > rho2) looks below r1.
compare_effect_case <- function(name, r1, n1, n2 = NULL, ratio = 1, target = 0.8, alternative = "two-sided",
                                alpha = 0.05) {
  second <- if (is.null(n2)) max(4, ceiling(ratio * n1)) else n2
  power_at <- function(r2) independent_power(r1, n1, r2, second, alpha, alternative)
  se <- sqrt(1 / (n1 - 3) + 1 / (second - 3))
  solve <- function(side) {
    ends <- atanh(r1) + side * c(0, 8 * se)
    z <- uniroot(function(z) power_at(tanh(z)) - target, sort(ends), tol = 1e-15)$root
    stopifnot(abs(power_at(tanh(z)) - target) < 1e-9)
    tanh(z)
  }
  lower <- if (alternative != "less") solve(-1) else NA
  upper <- if (alternative != "greater") solve(1) else NA
  shown <- switch(alternative, greater = lower, less = upper, c(lower, upper))
  found <- c(if (!is.na(lower)) paste0("\u03c12 \u2264 ", apa_r(lower)),
             if (!is.na(upper)) paste0("\u03c12 \u2265 ", apa_r(upper)))
  args <- c(as.character(c(r1, n1)), if (!is.null(n2)) as.character(n2),
            if (ratio != 1) c("--ratio", as.character(ratio)), power_options("exact", alternative, 0, alpha, target))
  add(name, "compare-effect", args,
      Filter(Negate(is.na), list(r1 = r1, n1 = n1, n2 = second, alpha = alpha, alternative = alternative,
                                 target = target, lower = lower, upper = upper)),
      paste(sapply(shown, function(x) if (is.na(x)) "NA" else r_mask(x)), collapse = " "),
      sprintf("With N1 = %d and N2 = %d, the test at \u03b1 = %s (%s, Fisher z test) finds %s against \u03c11 = %s with a power of %s",
              n1, second, sub("^0\\.", ".", format(alpha)), if (alternative == "two-sided") "two-sided" else "one-sided",
              paste(found, collapse = " or "), apa_r(r1), apa_r(target)),
      "uniroot on the power; Fisher's z test, closed form")
}
compare_effect_case("compare_effect", 0.5, 100, 120)
compare_effect_case("compare_effect_ratio_greater", 0.3, 80, ratio = 1.5, alternative = "greater", target = 0.9)
compare_effect_case("compare_effect_less_strict", -0.2, 150, 60, alternative = "less", alpha = 0.01)

# The level at which two independent samples reach the power: uniroot on
# the closed form over alpha.
compare_alpha_case <- function(name, r1, n1, r2, n2, target = 0.8, alternative = "two-sided") {
  power_at <- function(alpha) independent_power(r1, n1, r2, n2, alpha, alternative)
  alpha <- uniroot(function(a) power_at(a) - target, c(1e-12, 1 - 1e-12), tol = 1e-15)$root
  power <- power_at(alpha)
  stopifnot(abs(power - target) < 1e-9)
  add(name, "compare-alpha", c(as.character(c(r1, n1, r2, n2)), power_options("exact", alternative, 0, 0.05, target)),
      list(r1 = r1, n1 = n1, r2 = r2, n2 = n2, alternative = alternative, target = target, alpha = alpha,
           power = power),
      p_text(alpha),
      sprintf("N1 = %d and N2 = %d reach a power of %s to detect \u03c11 = %s against \u03c12 = %s at \u03b1 = %s (%s, Fisher z test)",
              n1, n2, apa_r(target), apa_r(r1), apa_r(r2), apa_r(alpha),
              if (alternative == "two-sided") "two-sided" else "one-sided"),
      "uniroot on the power over alpha; Fisher's z test, closed form")
}
compare_alpha_case("compare_alpha", 0.5, 100, 0.3, 120)
compare_alpha_case("compare_alpha_greater_90", 0.4, 200, 0.2, 150, target = 0.9, alternative = "greater")

# The power of Steiger's (1980) z for two correlations on the same people:
# Pearson and Filon's covariance of two correlations (Steiger's psi, his
# equation 3), the correlation of the two z at the population's values and
# at the pooled one (Steiger's estimate tends to it), z normal with mean
# (z12 - z_b) sqrt(n - 3) / sqrt(2 - 2 c_pooled) and variance
# (1 - c) / (1 - c_pooled). A Monte Carlo of the test itself (100,000
# samples of multivariate normal people, through chol) must agree within
# three standard errors.
# R(i, j): the correlation of variables i and j (a number, or a vector of
# them, one for each sample).
psi <- function(R, j, k, h, m) {
  0.5 * ((R(j, h) - R(j, k) * R(k, h)) * (R(k, m) - R(k, h) * R(h, m)) +
           (R(j, m) - R(j, h) * R(h, m)) * (R(k, h) - R(k, j) * R(j, h)) +
           (R(j, h) - R(j, m) * R(m, h)) * (R(k, m) - R(k, j) * R(j, m)) +
           (R(j, m) - R(j, k) * R(k, m)) * (R(k, h) - R(k, m) * R(m, h)))
}
# The matrix of the correlations; shared: variables 1 to 3, r12 against r13.
correlation_matrix <- function(r) {
  if (is.null(r$r34)) {
    R <- diag(3); R[1, 2] <- R[2, 1] <- r$r12; R[1, 3] <- R[3, 1] <- r$r13; R[2, 3] <- R[3, 2] <- r$r23
  } else {
    R <- diag(4)
    for (name in c("r12", "r13", "r14", "r23", "r24", "r34")) {
      i <- as.integer(substr(name, 2, 2)); j <- as.integer(substr(name, 3, 3)); R[i, j] <- R[j, i] <- r[[name]]
    }
  }
  R
}
# The correlation of the two z's estimates, at R; compared: (1, 2) against
# (1, 3) or (3, 4).
z_correlation <- function(R) {
  at <- function(i, j) R[i, j]
  if (nrow(R) == 3) psi(at, 1, 2, 1, 3) / ((1 - R[1, 2]^2) * (1 - R[1, 3]^2))
  else psi(at, 1, 2, 3, 4) / ((1 - R[1, 2]^2) * (1 - R[3, 4]^2))
}
pooled_matrix <- function(R) {
  b <- if (nrow(R) == 3) c(1, 3) else c(3, 4)
  pooled <- (R[1, 2] + R[b[1], b[2]]) / 2
  R[1, 2] <- R[2, 1] <- R[b[1], b[2]] <- R[b[2], b[1]] <- pooled
  R
}
dependent_power <- function(R, n, alpha, alternative) {
  b <- if (nrow(R) == 3) c(1, 3) else c(3, 4)
  cp <- z_correlation(pooled_matrix(R)); ct <- z_correlation(R)
  d <- (atanh(R[1, 2]) - atanh(R[b[1], b[2]])) * sqrt(n - 3) / sqrt(2 - 2 * cp)
  s <- sqrt((1 - ct) / (1 - cp))
  switch(alternative,
         greater = pnorm((d - qnorm(1 - alpha)) / s),
         less = pnorm((-d - qnorm(1 - alpha)) / s),
         pnorm((d - qnorm(1 - alpha / 2)) / s) + pnorm((-d - qnorm(1 - alpha / 2)) / s))
}
dependent_power_mc <- function(R, n, alpha, alternative, reps = 100000, block = 10000) {
  set.seed(n + round(1000 * sum(R)))
  p <- nrow(R); U <- chol(R); b <- if (p == 3) c(1, 3) else c(3, 4)
  rejected <- 0
  for (k in seq_len(reps / block)) {
    Z <- lapply(seq_len(p), function(i) matrix(rnorm(n * block), n))
    X <- lapply(seq_len(p), function(i) {
      x <- Reduce(`+`, lapply(seq_len(i), function(j) U[j, i] * Z[[j]]))
      sweep(x, 2, colMeans(x))
    })
    # The samples' correlations as a matrix of vectors, each entry one per
    # sample, so that psi takes them all at once.
    S <- matrix(list(), p, p)
    for (i in seq_len(p)) {
      S[[i, i]] <- rep(1, block)
      for (j in seq_len(i - 1)) {
        S[[i, j]] <- S[[j, i]] <- colSums(X[[i]] * X[[j]]) / sqrt(colSums(X[[i]]^2) * colSums(X[[j]]^2))
      }
    }
    compared <- S[[b[1], b[2]]]
    pooled <- (S[[1, 2]] + compared) / 2
    S[[1, 2]] <- S[[2, 1]] <- S[[b[1], b[2]]] <- S[[b[2], b[1]]] <- pooled
    at <- function(i, j) S[[i, j]]
    cp <- (if (p == 3) psi(at, 1, 2, 1, 3) else psi(at, 1, 2, 3, 4)) / (1 - pooled^2)^2
    first <- colSums(X[[1]] * X[[2]]) / sqrt(colSums(X[[1]]^2) * colSums(X[[2]]^2))
    z <- (atanh(first) - atanh(compared)) * sqrt(n - 3) / sqrt(2 - 2 * cp)
    rejected <- rejected + sum(switch(alternative, greater = z > qnorm(1 - alpha), less = z < qnorm(alpha),
                                      abs(z) > qnorm(1 - alpha / 2)))
  }
  rejected / reps
}
dependent_args <- function(r) {
  names <- if (is.null(r$r34)) c("r12", "r13", "r23") else c("r12", "r34", "r13", "r14", "r23", "r24")
  as.vector(rbind(paste0("--", names), sapply(names, function(name) as.character(r[[name]]))))
}
dependent_sentence <- function(n, power, r, alpha, alternative) {
  sprintf("N = %d gives a power of %s to detect \u03c112 = %s against %s at \u03b1 = %s (%s, Steiger's z)", n,
          apa_r(power), apa_r(r$r12),
          if (is.null(r$r34)) sprintf("\u03c113 = %s (\u03c123 = %s)", apa_r(r$r13), apa_r(r$r23))
          else sprintf("\u03c134 = %s", apa_r(r$r34)),
          sub("^0\\.", ".", format(alpha)), if (alternative == "two-sided") "two-sided" else "one-sided")
}
dependent_power_case <- function(name, n, r, alternative = "two-sided", alpha = 0.05) {
  R <- correlation_matrix(r)
  power <- dependent_power(R, n, alpha, alternative)
  simulated <- dependent_power_mc(R, n, alpha, alternative)
  if (abs(simulated - power) > 3 * sqrt(power * (1 - power) / 100000)) {
    stop(sprintf("%s: the simulated power %.5f is not within three standard errors of %.5f", name, simulated, power))
  }
  add(name, "dependent-power", c(as.character(n), dependent_args(r), power_options("exact", alternative, 0, alpha)),
      c(list(n = n), r, list(alpha = alpha, alternative = alternative, power = power)),
      p_text(power), dependent_sentence(n, power, r, alpha, alternative),
      "Steiger (1980), closed form; a Monte Carlo of the test")
}
# The closed form is asymptotic: at N = 200 the simulated power of the
# first case's correlations, .50 against .30, is .006 above it; the cases
# take N where the two agree.
dependent_power_case("dependent_power_shared", 800, list(r12 = 0.45, r13 = 0.35, r23 = 0.4))
dependent_power_case("dependent_power_shared_less", 800, list(r12 = 0.25, r13 = 0.32, r23 = 0.6), "less")
dependent_power_case("dependent_power_separate", 800,
                     list(r12 = 0.45, r34 = 0.35, r13 = 0.4, r14 = 0.3, r23 = 0.3, r24 = 0.4))
dependent_n_case <- function(name, r, target = 0.8, alternative = "two-sided", alpha = 0.05) {
  R <- correlation_matrix(r)
  n <- 4
  while (dependent_power(R, n, alpha, alternative) < target) n <- n + 1
  power <- dependent_power(R, n, alpha, alternative)
  add(name, "dependent-n", c(dependent_args(r), power_options("exact", alternative, 0, alpha, target)),
      c(r, list(alpha = alpha, alternative = alternative, target = target, n = n, power = power)),
      paste(n, p_text(power)), dependent_sentence(n, power, r, alpha, alternative),
      "the smallest n, counted up; Steiger (1980), closed form")
}
dependent_n_case("dependent_n_shared", list(r12 = 0.5, r13 = 0.3, r23 = 0.4))
dependent_n_case("dependent_n_separate_greater",
                 list(r12 = 0.5, r34 = 0.3, r13 = 0.4, r14 = 0.3, r23 = 0.3, r24 = 0.4), alternative = "greater")

# The sensitivity of a design of two dependent correlations: with the other
# correlations given, the r12 nearest r13 (r34) whose power is the target, by
# uniroot on the closed form over z. r12 keeps the matrix positive definite
# (its least eigenvalue above 0) between two ends, found by uniroot on that
# eigenvalue; a side whose end falls short of the target is NA.
dependent_effect_case <- function(name, n, r, target = 0.8, alternative = "two-sided", alpha = 0.05) {
  compared <- if (is.null(r$r34)) r$r13 else r$r34
  matrix_at <- function(r12) { with <- r; with$r12 <- r12; correlation_matrix(with) }
  least <- function(r12) min(eigen(matrix_at(r12), symmetric = TRUE, only.values = TRUE)$values)
  power_at <- function(r12) dependent_power(matrix_at(r12), n, alpha, alternative)
  solve <- function(side) {
    end <- uniroot(least, sort(c(compared, side)), tol = 1e-15)$root
    # Just inside the end, where the matrix is still positive definite.
    inside <- end - side * 1e-9
    if (power_at(inside) < target) return(NA)
    z <- uniroot(function(z) power_at(tanh(z)) - target, sort(atanh(c(compared, inside))), tol = 1e-15)$root
    stopifnot(abs(power_at(tanh(z)) - target) < 1e-9)
    tanh(z)
  }
  lower <- if (alternative != "greater") solve(-1) else NA
  upper <- if (alternative != "less") solve(1) else NA
  shown <- switch(alternative, greater = upper, less = lower, c(lower, upper))
  found <- c(if (!is.na(lower)) paste0("\u03c112 \u2264 ", apa_r(lower)),
             if (!is.na(upper)) paste0("\u03c112 \u2265 ", apa_r(upper)))
  given <- r[names(r) != "r12"]
  names <- if (is.null(r$r34)) c("r13", "r23") else c("r34", "r13", "r14", "r23", "r24")
  args <- c(as.character(n), as.vector(rbind(paste0("--", names), sapply(names, function(name) as.character(r[[name]])))),
            power_options("exact", alternative, 0, alpha, target))
  add(name, "dependent-effect", args,
      Filter(Negate(is.na), c(list(n = n), given, list(alpha = alpha, alternative = alternative, target = target,
                                                        lower = lower, upper = upper))),
      paste(sapply(shown, function(x) if (is.na(x)) "NA" else r_mask(x)), collapse = " "),
      sprintf("With N = %d, the test at \u03b1 = %s (%s, Steiger's z) finds %s against %s with a power of %s", n,
              sub("^0\\.", ".", format(alpha)), if (alternative == "two-sided") "two-sided" else "one-sided",
              paste(found, collapse = " or "),
              if (is.null(r$r34)) sprintf("\u03c113 = %s (\u03c123 = %s)", apa_r(r$r13), apa_r(r$r23))
              else sprintf("\u03c134 = %s", apa_r(r$r34)), apa_r(target)),
      "uniroot on the power; Steiger (1980), closed form; the ends of the positive definite r12 by eigen")
}
dependent_effect_case("dependent_effect_shared", 200, list(r12 = 0, r13 = 0.3, r23 = 0.4))
dependent_effect_case("dependent_effect_separate_greater", 150,
                      list(r12 = 0, r34 = 0.35, r13 = 0.4, r14 = 0.3, r23 = 0.3, r24 = 0.4), alternative = "greater")
# Few people and a strong r13 and r23: no r12 below r13 reaches the power while the matrix stays positive
# definite (down to .56 - sqrt(.36 * .51)).
dependent_effect_case("dependent_effect_shared_one_side", 8, list(r12 = 0, r13 = 0.8, r23 = 0.7))

# The level at which a design of two dependent correlations reaches the
# power: uniroot on the closed form over alpha.
dependent_alpha_case <- function(name, n, r, target = 0.8, alternative = "two-sided") {
  R <- correlation_matrix(r)
  power_at <- function(alpha) dependent_power(R, n, alpha, alternative)
  alpha <- uniroot(function(a) power_at(a) - target, c(1e-12, 1 - 1e-12), tol = 1e-15)$root
  power <- power_at(alpha)
  stopifnot(abs(power - target) < 1e-9)
  add(name, "dependent-alpha", c(as.character(n), dependent_args(r), power_options("exact", alternative, 0, 0.05, target)),
      c(list(n = n), r, list(alternative = alternative, target = target, alpha = alpha, power = power)),
      p_text(alpha),
      sprintf("N = %d reaches a power of %s to detect \u03c112 = %s against %s at \u03b1 = %s (%s, Steiger's z)", n,
              apa_r(target), apa_r(r$r12),
              if (is.null(r$r34)) sprintf("\u03c113 = %s (\u03c123 = %s)", apa_r(r$r13), apa_r(r$r23))
              else sprintf("\u03c134 = %s", apa_r(r$r34)),
              apa_r(alpha), if (alternative == "two-sided") "two-sided" else "one-sided"),
      "uniroot on the power over alpha; Steiger (1980), closed form")
}
dependent_alpha_case("dependent_alpha_shared", 200, list(r12 = 0.5, r13 = 0.3, r23 = 0.4))
dependent_alpha_case("dependent_alpha_separate_less", 300,
                     list(r12 = 0.25, r34 = 0.4, r13 = 0.4, r14 = 0.3, r23 = 0.3, r24 = 0.4), target = 0.9,
                     alternative = "less")

# The correlation of two columns of a table, by R's cor.test (Spearman's p
# from the t approximation, exact = FALSE; Kendall's exact for fewer than 50
# pairs without ties, as cor.test's default, else from the normal z with the
# variance corrected for ties); the intervals of Spearman's and Kendall's by
# Bonett and Wright (2000). `lines`: the table's text, `x` and `y` the
# columns as R reads them from it (NA where a cell is missing).
correlate_case <- function(name, lines, x, y, args, method = "pearson", alternative = "two-sided", level = 0.95,
                           x_name = "1", y_name = "2") {
  values <- correlate_values(x, y, method, alternative, level, x_name, y_name)
  add(name, "correlate", args, values, correlate_text(values), correlate_apa(values), correlate_source(values),
      paste0(paste(lines, collapse = "\n"), "\n"))
}
# Spearman's p is exact where R's cor.test makes it so by default (fewer
# than 1290 pairs without ties: every order up to 9 pairs, the Edgeworth
# series of AS 89 above), else from t.
correlate_values <- function(x, y, method, alternative, level, x_name, y_name) {
  complete <- !is.na(x) & !is.na(y)
  n <- sum(complete)
  no_ties <- !any(duplicated(x[complete])) && !any(duplicated(y[complete]))
  exact <- switch(method, pearson = FALSE, spearman = n < 1290 && no_ties, kendall = n < 50 && no_ties)
  tested <- cor.test(x[complete], y[complete], method = method, exact = exact,
                     alternative = if (alternative == "two-sided") "two.sided" else alternative,
                     conf.level = level)
  r <- unname(tested$estimate)
  one_sided <- alternative != "two-sided"
  values <- list(method = method, x = x_name, y = y_name, n = n, n_dropped = sum(!complete), r = r,
                 alternative = alternative)
  if (method == "kendall") {
    # With the exact p, R gives the count of concordant pairs; z is that of S.
    values$z <- if (exact) r * n * (n - 1) / 2 / sqrt(n * (n - 1) * (2 * n + 5) / 18) else unname(tested$statistic)
    se <- sqrt(0.437 / (n - 4))
  } else {
    values$df <- n - 2
    # Spearman's t is the approximation's (R's pspearman for exact = FALSE).
    values$t <- if (method == "pearson") unname(tested$statistic) else r / sqrt((1 - r^2) / (n - 2))
    se <- sqrt((1 + r^2 / 2) / (n - 3))
  }
  values$p <- tested$p.value
  values$p_method <- switch(method, pearson = "t",
                            spearman = if (!exact) "t-approximation" else if (n <= 9) "exact" else "edgeworth-series",
                            kendall = if (exact) "exact" else "normal-approximation")
  ci <- if (method == "pearson") as.vector(tested$conf.int) else {
    q <- if (one_sided) qnorm(level) else qnorm((1 + level) / 2)
    limits <- tanh(atanh(r) + c(-1, 1) * q * se)
    if (alternative == "greater") limits[2] <- 1
    if (alternative == "less") limits[1] <- -1
    limits
  }
  values$level <- level; values$lower <- ci[1]; values$upper <- ci[2]
  values
}
correlate_text <- function(v) paste(r_mask(v$r), v$n, p_text(v$p), r_mask(v$lower), r_mask(v$upper))
correlate_statistic <- function(method) switch(method, pearson = "r", spearman = "r_s", kendall = "\u03c4_b")
correlate_apa <- function(v) {
  one_sided <- v$alternative != "two-sided"
  sprintf("%s%s%s = %s, %s, %s%s%s%s",
          if (!is.null(v$p_holm)) paste0(v$x, " and ", v$y, ": ") else if (!is.null(v$covariates)) "partial " else "",
          correlate_statistic(v$method), if (v$method == "kendall") "" else sprintf("(%d)", v$df), apa_r(v$r),
          apa_ci(v$level, v$lower, v$upper, apa_r, one_sided), apa_p(v$p),
          if (one_sided) ", one-tailed" else "",
          if (!is.null(v$p_holm)) paste0(", Holm-adjusted ", apa_p(v$p_holm)) else "",
          if (!is.null(v$covariates)) paste0(", controlling for ", v$covariates) else "")
}
correlate_source <- function(v) {
  switch(v$method, pearson = "cor.test",
         spearman = paste0("cor.test", if (v$p_method == "t-approximation") " (exact = FALSE)" else "",
                           "; Bonett and Wright (2000)"),
         kendall = paste0("cor.test", if (v$p_method == "exact") "" else " (exact = FALSE)",
                          "; Bonett and Wright (2000)"))
}
table_text <- function(header, columns, separator = ",", decimal = ".") {
  cells <- lapply(columns, function(column) {
    text <- ifelse(is.na(column), "NA", format(column, trim = TRUE, scientific = FALSE))
    if (decimal == ",") text <- chartr(".", ",", text)
    text
  })
  c(if (!is.null(header)) paste(header, collapse = separator), do.call(paste, c(cells, sep = separator)))
}
height <- c(151, 174, 138, 186, 128, 136, 179, 163, 152, 131, 166, 158)
weight <- c(63, 81, 56, 91, 47, 57, 76, 72, 62, 48, 70, 59)
correlate_case("correlate_pearson", table_text(c("height", "weight"), list(height, weight)), height, weight,
               character(), x_name = "height", y_name = "weight")
# Ties in both columns: mid-ranks for Spearman, tau-b and the variance of S
# corrected for them for Kendall.
score <- c(3, 5, 2, 5, 4, 3, 1, 4, 5, 2, 3, 4, 2, 5)
grade <- c(2, 4, 2, 3, 4, 3, 1, 3, 4, 1, 2, 4, 2, 4)
correlate_case("correlate_spearman_ties", table_text(c("score", "grade"), list(score, grade)), score, grade,
               c("-", "--method", "spearman"), method = "spearman", x_name = "score", y_name = "grade")
correlate_case("correlate_kendall_ties", table_text(c("score", "grade"), list(score, grade)), score, grade,
               c("--method", "kendall", "--alternative", "greater"), method = "kendall", alternative = "greater",
               x_name = "score", y_name = "grade")
# Missing values of every kind (NA, an empty cell, a full stop), dropped
# pairwise; a third column, the columns named in another case and order.
anxiety <- c(12, 15, NA, 9, 20, 14, 11, 17, 8, 16, 13, 19)
sleep <- c(7.5, 6.0, 6.5, 8.0, NA, 6.8, 7.1, NA, 8.4, 6.2, 7.0, 5.6)
id <- seq_along(anxiety)
missing_lines <- table_text(c("id", "Sleep", "Anxiety"), list(id, sleep, anxiety))
missing_lines[4] <- sub(",NA$", ",.", missing_lines[4])
missing_lines[6] <- sub(",NA,", ",,", missing_lines[6], fixed = TRUE)
correlate_case("correlate_missing_values", missing_lines, anxiety, sleep,
               c("--x", "anxiety", "--y", "Sleep", "--alternative", "less", "--level", "0.9"),
               alternative = "less", level = 0.9, x_name = "Anxiety", y_name = "Sleep")
# As a spreadsheet set to decimal commas writes it: semicolons, CRLF.
dose <- c(0.5, 1.25, 2, 2.75, 3.5, 4.25, 5, 6.5, 8, 9.75)
response <- c(1.2, 1.9, 2.1, 3.4, 3.1, 4.8, 4.4, 6.1, 7.9, 8.2)
correlate_case("correlate_decimal_commas",
               paste0(table_text(c("dose", "response"), list(dose, response), ";", ","), "\r"), dose, response,
               c("--decimal", ",", "--method", "kendall"), method = "kendall", x_name = "dose",
               y_name = "response")
# Kendall's exact p at both ends: 12 pairs without ties.
correlate_case("correlate_kendall_exact", table_text(c("height", "weight"), list(height, weight), ";"), height,
               weight, c("--method", "kendall"), method = "kendall", x_name = "height", y_name = "weight")
correlate_case("correlate_kendall_exact_less", table_text(c("height", "weight"), list(height, weight)), height,
               weight, c("--method", "kendall", "--alternative", "less"), method = "kendall",
               alternative = "less", x_name = "height", y_name = "weight")
# No header: the columns by number, TSV.
correlate_case("correlate_no_header", table_text(NULL, list(id[1:10], height[1:10], weight[1:10]), "\t"),
               height[1:10], weight[1:10], c("-", "--x", "2", "--y", "3", "--method", "spearman"),
               method = "spearman", x_name = "2", y_name = "3")
# A large mean and a small spread: one-pass sums would lose the digits.
# R reads the numbers from the text the file has, as quenmar-cli does.
offset <- as.numeric(sprintf("%.3f", 100000000 + height[1:8] / 1000))
correlate_case("correlate_large_mean", table_text(c("t", "w"), list(sprintf("%.3f", offset), weight[1:8])),
               offset, weight[1:8], c("--y", "w", "--alternative", "greater", "--level", "0.99"),
               alternative = "greater", level = 0.99, x_name = "t", y_name = "w")
# Many ties among 60 pairs: the merge sort's count and the tie terms at scale.
set.seed(60)
likert <- sample(1:5, 60, replace = TRUE)
rating <- pmin(7, pmax(1, likert + sample(-2:2, 60, replace = TRUE)))
correlate_case("correlate_kendall_many_ties", table_text(c("likert", "rating"), list(likert, rating)), likert,
               rating, c("--method", "kendall", "--alternative", "less"), method = "kendall",
               alternative = "less", x_name = "likert", y_name = "rating")
correlate_case("correlate_spearman_many_ties", table_text(c("likert", "rating"), list(likert, rating), "\t"),
               likert, rating, c("--method", "spearman", "--level", "0.8"), method = "spearman", level = 0.8,
               x_name = "likert", y_name = "rating")
# Spearman's p without ties: over every order for 8 pairs, the Edgeworth
# series for 15.
correlate_case("correlate_spearman_exact", table_text(c("height", "weight"), list(height[1:8], rev(weight[1:8]))),
               height[1:8], rev(weight[1:8]), c("--method", "spearman", "--alternative", "greater"),
               method = "spearman", alternative = "greater", x_name = "height", y_name = "weight")
set.seed(15)
hours <- sample(1:40, 15)
marks <- round(hours / 2 + sample(1:30, 15) + 0.5 * seq_len(15), 1)
while (any(duplicated(marks))) marks <- marks + seq_along(marks) / 100
correlate_case("correlate_spearman_series", table_text(c("hours", "marks"), list(hours, marks)), hours, marks,
               c("--method", "spearman"), method = "spearman", x_name = "hours", y_name = "marks")

# The partial correlation: Pearson's r of the residuals of lm on the
# covariates, its t with N - 2 - k degrees of freedom and its Fisher z
# interval with N - 3 - k; rows missing any of the columns dropped.
partial_case <- function(name, lines, x, y, covariates, args, alternative = "two-sided", level = 0.95,
                         x_name, y_name, covariate_names) {
  data <- data.frame(x = x, y = y, covariates)
  complete <- complete.cases(data)
  used <- data[complete, ]
  k <- ncol(covariates)
  rx <- residuals(lm(x ~ ., data = used[, c("x", names(covariates))]))
  ry <- residuals(lm(y ~ ., data = used[, c("y", names(covariates))]))
  r <- cor(rx, ry)
  n <- nrow(used)
  df <- n - 2 - k
  t <- r * sqrt(df / (1 - r^2))
  p <- switch(alternative, "two-sided" = 2 * pt(-abs(t), df), less = pt(t, df), greater = pt(t, df, lower.tail = FALSE))
  one_sided <- alternative != "two-sided"
  q <- if (one_sided) qnorm(level) else qnorm((1 + level) / 2)
  ci <- tanh(atanh(r) + c(-1, 1) * q / sqrt(n - 3 - k))
  if (alternative == "greater") ci[2] <- 1
  if (alternative == "less") ci[1] <- -1
  values <- list(method = "pearson", x = x_name, y = y_name, covariates = paste(covariate_names, collapse = ","),
                 n = n, n_dropped = sum(!complete), r = r, alternative = alternative, df = df, t = t, p = p,
                 p_method = "t", level = level, lower = ci[1], upper = ci[2])
  add(name, "correlate", args, values, correlate_text(values), correlate_apa(values),
      "lm residuals; pt; Fisher's z with N - 3 - k", paste0(paste(lines, collapse = "\n"), "\n"))
}
age <- c(34, 45, 23, 51, 29, 38, 47, 26, 55, 31, 42, 36)
partial_case("correlate_partial", table_text(c("height", "weight", "age"), list(height, weight, age)), height,
             weight, data.frame(age = age), c("--covariates", "age"), x_name = "height", y_name = "weight",
             covariate_names = "age")
income <- c(2.1, 3.4, NA, 4.2, 1.8, 2.9, 3.9, 2.2, 4.8, 2.5, 3.1, 2.7)
stress <- c(12, 15, 9, 20, 14, 11, 17, 8, 16, 13, 19, NA)
partial_case("correlate_partial_two_covariates",
             table_text(c("age", "income", "stress", "weight"), list(age, income, stress, weight), ";"),
             stress, weight, data.frame(age = age, income = income), c("--x", "stress", "--y", "4", "--covariates",
             "age, income", "--alternative", "greater", "--level", "0.9"), alternative = "greater", level = 0.9,
             x_name = "stress", y_name = "weight", covariate_names = c("age", "income"))

# Every pair: psych::corr.test's r, n, p and its Holm adjustment (above its
# diagonal), missing values dropped pair by pair; for the rank methods
# cor.test for each pair and p.adjust. The text form is the matrix, r with
# stars for the adjusted p.
all_case <- function(name, lines, data, args, method = "pearson") {
  names <- colnames(data)
  m <- length(names)
  rows <- list()
  for (i in 1:(m - 1)) for (j in (i + 1):m) {
    rows[[length(rows) + 1]] <- correlate_values(data[[i]], data[[j]], method, "two-sided", 0.95, names[i], names[j])
  }
  adjusted <- p.adjust(sapply(rows, function(v) v$p), "holm")
  if (method == "pearson") {
    tested <- psych::corr.test(data, adjust = "holm")
    at <- 0
    for (i in 1:(m - 1)) for (j in (i + 1):m) {
      at <- at + 1
      rows[[at]]$r <- tested$r[i, j]
      rows[[at]]$n <- if (is.matrix(tested$n)) tested$n[i, j] else tested$n
      rows[[at]]$p <- tested$p[j, i]
      adjusted[at] <- tested$p[i, j]
    }
  }
  for (at in seq_along(rows)) {
    rows[[at]]$p_holm <- adjusted[at]
    # The order of the columns quenmar-cli writes.
    v <- rows[[at]]
    rows[[at]] <- c(v[c("method", "x", "y", "n", "n_dropped", "r", "alternative")],
                    v[intersect(c("df", "t", "z"), names(v))], v[c("p", "p_method", "p_holm", "level", "lower", "upper")])
  }
  cells <- matrix("", m, m)
  at <- 0
  for (i in 1:m) {
    cells[i, i] <- "\u2014"
    if (i < m) for (j in (i + 1):m) {
      at <- at + 1
      p <- adjusted[at]
      cells[j, i] <- paste0(apa_r(rows[[at]]$r), if (p < 0.001) "***" else if (p < 0.01) "**" else if (p < 0.05) "*" else "")
    }
  }
  n <- sapply(rows, function(v) v$n)
  labels <- paste0(1:m, ". ", names)
  label_width <- max(nchar(labels))
  cell_width <- max(nchar(cells))
  pad <- function(text, width) paste0(text, strrep(" ", width - nchar(text)))
  text <- paste0(correlate_statistic(method), " of ", m, " columns, N = ", max(n),
                 if (min(n) != max(n)) paste0(" (", min(n), " for some pairs, missing values dropped pair by pair)") else "",
                 "; Holm-adjusted for ", length(rows), " pairs: * p < .05, ** p < .01, *** p < .001")
  text <- c(text, sub(" +$", "", paste0(pad("", label_width), paste0("  ", pad(1:m, cell_width), collapse = ""))))
  for (i in 1:m) {
    text <- c(text, sub(" +$", "", paste0(pad(labels[i], label_width),
                                          paste0("  ", pad(cells[i, 1:i], cell_width), collapse = ""))))
  }
  add(name, "correlate", args, NULL, paste(text, collapse = "\n"),
      paste(sapply(rows, correlate_apa), collapse = "\n"),
      if (method == "pearson") "psych::corr.test (adjust = \"holm\")" else "cor.test for each pair; p.adjust (holm)",
      paste0(paste(lines, collapse = "\n"), "\n"), rows)
}
all_case("correlate_all_pearson",
         table_text(c("name", "height", "weight", "anxiety", "age"),
                    list(paste0("p", seq_along(height)), height, weight, anxiety, age)),
         data.frame(height = height, weight = weight, anxiety = anxiety, age = age), c("--all"))
all_case("correlate_all_spearman", table_text(c("hours", "marks", "age"), list(hours, marks, c(age, 30, 40, 50))),
         data.frame(hours = hours, marks = marks, age = c(age, 30, 40, 50)), c("--all", "--method", "spearman"),
         method = "spearman")

# ---- Sensitivity and small-study effects of a table of studies, by metafor ----

# The studies as a table of label, r and N, and their fit on Fisher's z.
study_input <- function(labels, r, n) {
  paste0(paste(c("study,r,n", paste(labels, as.character(r), n, sep = ",")), collapse = "\n"), "\n")
}
# REML to the last digit, as in the averages.
tight <- list(threshold = 1e-14, maxiter = 10000)
study_fit <- function(r, n, method, level = 0.95) {
  data <- escalc(measure = "ZCOR", ri = r, ni = n)
  rma(yi, vi, data = data, method = if (method == "fixed") "FE" else method, level = level * 100, control = tight)
}
method_args <- function(method) c("--method", method)
# The text form of a result of a row a study: a header and the rows, the
# first column to the left, the others to the right, two spaces apart.
text_table <- function(header, cells) {
  all <- rbind(header, cells)
  widths <- apply(all, 2, function(column) max(nchar(column)))
  lines <- apply(all, 1, function(row) {
    line <- paste0(row[1], strrep(" ", widths[1] - nchar(row[1])))
    for (j in seq_along(row)[-1]) line <- paste0(line, "  ", strrep(" ", widths[j] - nchar(row[j])), row[j])
    sub(" +$", "", line)
  })
  paste(lines, collapse = "\n")
}
model_name <- function(method) switch(method, fixed = "Fixed-effect model",
                                      DL = "Random-effects model (DerSimonian\u2013Laird)",
                                      REML = "Random-effects model (REML)")

leave_one_out_case <- function(name, labels, r, n, method, level = 0.95) {
  fit <- study_fit(r, n, method, level)
  out <- leave1out(fit)
  random <- method != "fixed"
  k <- length(r)
  rows <- list(); cells <- NULL; sentences <- c()
  for (i in seq_len(k)) {
    v <- list(study = labels[i], k = k - 1, r = tanh(out$estimate[i]), level = level, lower = tanh(out$ci.lb[i]),
              upper = tanh(out$ci.ub[i]), se = out$se[i], z = out$zval[i], p = out$pval[i], q = out$Q[i],
              df = k - 2, p_q = out$Qp[i], i2 = out$I2[i], h2 = out$H2[i])
    if (random) v$tau2 <- out$tau2[i]
    v$method <- method
    rows[[i]] <- v
    cell <- c(labels[i], k - 1, r_mask(v$r), r_mask(v$lower), r_mask(v$upper), p_text(v$p), z_mask(v$q), z_mask(v$i2))
    if (random) cell <- c(cell, z_mask(v$tau2))
    cells <- rbind(cells, cell)
    sentence <- sprintf("Without %s: r = %s, %s, z = %s, %s, k = %d, Q(%d) = %s, %s, I\u00b2 = %s%%", labels[i],
                        apa_r(v$r), apa_ci(level, v$lower, v$upper, apa_r), apa_stat(v$z), apa_p(v$p), k - 1,
                        k - 2, apa_stat(v$q), apa_p(v$p_q), apa_stat(v$i2))
    if (random) sentence <- paste0(sentence, ", \u03c4\u00b2 = ", apa_small(v$tau2))
    sentences <- c(sentences, sentence)
  }
  header <- c("Left out", "k", "r", "lower", "upper", "p", "Q", "I2", if (random) "tau2")
  args <- c(method_args(method), if (level != 0.95) c("--level", as.character(level)))
  add(name, "leave-one-out", args, NULL, text_table(header, cells), paste(sentences, collapse = "\n"),
      "metafor::leave1out", study_input(labels, r, n), rows)
}

influence_case <- function(name, labels, r, n, method) {
  fit <- study_fit(r, n, method)
  out <- influence(fit)
  inf <- unclass(out$inf)
  k <- length(r)
  rows <- list(); cells <- NULL; sentences <- c()
  for (i in seq_len(k)) {
    influential <- inf$inf[i] == "*"
    v <- list(study = labels[i], rstudent = inf$rstudent[i], dffits = inf$dffits[i], cook_d = inf$cook.d[i],
              cov_r = inf$cov.r[i], tau2_del = inf$tau2.del[i], qe_del = inf$QE.del[i], hat = inf$hat[i],
              weight = inf$weight[i], dfbetas = out$dfbs$intrcpt[i], influential = if (influential) "yes" else "no",
              method = method)
    rows[[i]] <- v
    cells <- rbind(cells, c(labels[i], z_mask(v$rstudent), z_mask(v$dffits), z_mask(v$cook_d), z_mask(v$cov_r),
                            z_mask(v$tau2_del), z_mask(v$qe_del), p_text(v$hat), z_mask(v$weight), z_mask(v$dfbetas),
                            if (influential) "*" else ""))
    sentences <- c(sentences, sprintf(
      "%s: studentized deleted residual = %s, DFFITS = %s, Cook\u2019s D = %s, covariance ratio = %s, hat = %s, weight = %s%%, %s",
      labels[i], apa_stat(v$rstudent), apa_stat(v$dffits), apa_stat(v$cook_d), apa_stat(v$cov_r), apa_stat(v$hat),
      apa_stat(v$weight), if (influential) "influential" else "not influential"))
  }
  header <- c("Study", "rstudent", "dffits", "cook_d", "cov_r", "tau2_del", "qe_del", "hat", "weight", "dfbetas", "")
  add(name, "influence", method_args(method), NULL, text_table(header, cells), paste(sentences, collapse = "\n"),
      "metafor::influence (rstudent, dffits, cook.d, cov.r, tau2.del, QE.del, hat, weight, inf; dfbs)",
      study_input(labels, r, n), rows)
}

bias_case <- function(name, labels, r, n, method, level = 0.95) {
  fit <- study_fit(r, n, method, level)
  egger <- regtest(fit)
  rank <- ranktest(fit)
  filled <- trimfill(fit)
  # trimfill's own fits stop REML at metafor's default threshold and keep
  # no level: its k0 and side, and the studies filled again from the
  # trimmed average to the last digit (the k0 most extreme on the side
  # mirrored about it), fitted at the level.
  data <- escalc(measure = "ZCOR", ri = r, ni = n)
  sign <- if (filled$side == "left") 1 else -1
  o <- order(sign * data$yi)
  kept <- o[seq_len(length(r) - filled$k0)]
  trimmed <- rma(data$yi[kept], data$vi[kept], method = fit$method, control = tight)
  far <- setdiff(o, kept)
  refit <- rma(c(data$yi, 2 * trimmed$b[1] - data$yi[far]), c(data$vi, data$vi[far]), method = fit$method,
               level = level * 100, control = tight)
  k <- length(r)
  v <- list(k = k, method = method, level = level, egger_z = egger$zval, egger_p = egger$pval,
            limit_r = tanh(egger$est), limit_lower = tanh(egger$ci.lb), limit_upper = tanh(egger$ci.ub),
            rank_tau = rank$tau, rank_p = rank$pval, k0 = filled$k0, k0_se = filled$se.k0, side = filled$side,
            filled_k = refit$k, filled_r = tanh(refit$b[1]), filled_lower = tanh(refit$ci.lb),
            filled_upper = tanh(refit$ci.ub), filled_p = refit$pval)
  if (method != "fixed") v$filled_tau2 <- refit$tau2
  text <- paste(z_mask(v$egger_z), p_text(v$egger_p), r_mask(v$rank_tau), p_text(v$rank_p), v$k0, v$side,
                r_mask(v$filled_r), r_mask(v$filled_lower), r_mask(v$filled_upper))
  apa <- sprintf(paste0("Egger\u2019s test: z = %s, %s, limit estimate r = %s, %s; rank correlation test: ",
                        "Kendall\u2019s \u03c4 = %s, %s; trim and fill: %d studies missing on the %s side (SE = %s)"),
                 apa_stat(v$egger_z), apa_p(v$egger_p), apa_r(v$limit_r),
                 apa_ci(level, v$limit_lower, v$limit_upper, apa_r), apa_r(v$rank_tau), apa_p(v$rank_p), v$k0,
                 v$side, apa_stat(v$k0_se))
  if (v$k0 > 0) {
    apa <- sprintf("%s, adjusted r = %s, %s, %s, k = %d", apa, apa_r(v$filled_r),
                   apa_ci(level, v$filled_lower, v$filled_upper, apa_r), apa_p(v$filled_p), v$filled_k)
  }
  args <- c(method_args(method), if (level != 0.95) c("--level", as.character(level)))
  add(name, "bias", args, v, text, apa, "metafor::regtest, ranktest, trimfill", study_input(labels, r, n))
}

molloy <- dat.molloy2014
molloy_labels <- paste(molloy$authors, molloy$year)
mcdaniel <- dat.mcdaniel1994
mcdaniel_labels <- paste0("Study ", mcdaniel$study)
leave_one_out_case("leave_one_out_molloy_reml", molloy_labels, molloy$ri, molloy$ni, "REML")
leave_one_out_case("leave_one_out_molloy_fixed", molloy_labels, molloy$ri, molloy$ni, "fixed", level = 0.9)
leave_one_out_case("leave_one_out_mcdaniel_dl", mcdaniel_labels, mcdaniel$ri, mcdaniel$ni, "DL")
# Two studies flagged influential (Axelsson et al. 2011, Jerant et al. 2011).
influence_case("influence_molloy_fixed", molloy_labels, molloy$ri, molloy$ni, "fixed")
influence_case("influence_molloy_reml", molloy_labels, molloy$ri, molloy$ni, "REML")
influence_case("influence_mcdaniel_reml", mcdaniel_labels, mcdaniel$ri, mcdaniel$ni, "REML")
# Trim and fill fills 3 studies (fixed), 2 (REML), 29 and 0 (McDaniel et al.).
bias_case("bias_molloy_fixed", molloy_labels, molloy$ri, molloy$ni, "fixed")
bias_case("bias_molloy_reml", molloy_labels, molloy$ri, molloy$ni, "REML")
bias_case("bias_mcdaniel_fixed", mcdaniel_labels, mcdaniel$ri, mcdaniel$ni, "fixed", level = 0.9)
bias_case("bias_mcdaniel_reml", mcdaniel_labels, mcdaniel$ri, mcdaniel$ni, "REML")
bias_case("bias_mcdaniel_dl", mcdaniel_labels, mcdaniel$ri, mcdaniel$ni, "DL")
# Meta-regression and subgroups, by metafor, on tables of studies.
study_table <- function(frame) {
  paste0(paste(table_text(names(frame), as.list(frame), "\t"), collapse = "\n"), "\n")
}
molloy_table <- data.frame(study = paste(gsub("[ &.,]+", "_", dat.molloy2014$authors), dat.molloy2014$year, sep = "_"),
                     r = dat.molloy2014$ri, n = dat.molloy2014$ni, meanage = dat.molloy2014$meanage,
                     quality = dat.molloy2014$quality, design = dat.molloy2014$design)
mcdaniel_table <- data.frame(study = dat.mcdaniel1994$study, r = dat.mcdaniel1994$ri, n = dat.mcdaniel1994$ni,
                       type = dat.mcdaniel1994$type)
# Three studies have no type of interview.
mcdaniel_table <- mcdaniel_table[!is.na(mcdaniel_table$type), ]
precise <- list(threshold = 1e-14, maxiter = 10000, tol = 1e-15)
rma_method <- function(method) if (method == "fixed") "FE" else method
model_args <- function(method, test, level) {
  c(if (method != "REML") c("--method", method), if (test != "z") c("--test", test),
    if (level != 0.95) c("--level", as.character(level)))
}

metareg_case <- function(name, frame, mods, method = "REML", test = "z", level = 0.95) {
  data <- escalc(measure = "ZCOR", ri = r, ni = n, data = frame)
  fit <- suppressWarnings(rma(yi, vi, mods = as.formula(paste("~", paste(mods, collapse = " + "))), data = data,
                              method = rma_method(method), test = test, level = level * 100, control = precise))
  knha <- test == "knha"
  k <- fit$k; p <- fit$p
  rows <- list(); texts <- c(); sentences <- c()
  base <- function(term) list(term = term, k = k, method = method, test = test)
  terms <- c("intercept", mods)
  for (j in seq_len(p)) {
    v <- base(terms[j])
    v$estimate <- fit$beta[j]; v$se <- fit$se[j]
    if (knha) { v$t <- fit$zval[j]; v$df <- k - p } else v$z <- fit$zval[j]
    v$p <- fit$pval[j]; v$level <- level; v$lower <- fit$ci.lb[j]; v$upper <- fit$ci.ub[j]
    rows[[length(rows) + 1]] <- v
    texts <- c(texts, paste(terms[j], z_mask(v$estimate), z_mask(v$se), z_mask(fit$zval[j]), p_text(v$p),
                            z_mask(v$lower), z_mask(v$upper)))
    sentences <- c(sentences, sprintf("%s: b = %s, %s, %s, %s", terms[j], apa_stat(v$estimate),
                                      apa_ci(level, v$lower, v$upper, apa_stat),
                                      if (knha) sprintf("t(%d) = %s", k - p, apa_stat(fit$zval[j])) else
                                        paste("z =", apa_stat(fit$zval[j])), apa_p(v$p)))
  }
  v <- base("QM"); v$q <- fit$QM; v$df <- p - 1; if (knha) v$df2 <- k - p; v$p <- fit$QMp
  rows[[length(rows) + 1]] <- v
  texts <- c(texts, paste(c("QM", z_mask(fit$QM), p - 1, if (knha) k - p, p_text(fit$QMp)), collapse = " "))
  sentences <- c(sentences, sprintf("Test of moderators: %s = %s, %s",
                                    if (knha) sprintf("F(%d, %d)", p - 1, k - p) else sprintf("Q_M(%d)", p - 1),
                                    apa_stat(fit$QM), apa_p(fit$QMp)))
  v <- base("QE"); v$q <- fit$QE; v$df <- k - p; v$p <- fit$QEp
  rows[[length(rows) + 1]] <- v
  texts <- c(texts, paste("QE", z_mask(fit$QE), k - p, p_text(fit$QEp)))
  sentences <- c(sentences, sprintf("Residual heterogeneity: Q_E(%d) = %s, %s", k - p, apa_stat(fit$QE),
                                    apa_p(fit$QEp)))
  profile <- if (method != "fixed") confint(fit, level = level * 100, control = list(tol = 1e-15))$random
  heterogeneity <- list(list("tau2", fit$tau2, 1, "\u03c4\u00b2", apa_small, ""),
                        list("I2", fit$I2, 3, "I\u00b2", apa_stat, "%"),
                        list("H2", fit$H2, 4, "H\u00b2", apa_stat, ""))
  for (h in heterogeneity) {
    v <- base(h[[1]]); v$estimate <- h[[2]]
    line <- paste(h[[1]], z_mask(h[[2]]))
    sentence <- paste0(h[[4]], " = ", h[[5]](h[[2]]), h[[6]])
    if (!is.null(profile)) {
      v$level <- level; v$lower <- profile[h[[3]], 2]; v$upper <- profile[h[[3]], 3]
      line <- paste(line, z_mask(v$lower), z_mask(v$upper))
      sentence <- paste0(sentence, ", ", apa_ci(level, v$lower, v$upper, h[[5]]))
    }
    rows[[length(rows) + 1]] <- v
    texts <- c(texts, line); sentences <- c(sentences, sentence)
  }
  # R^2 is the share of tau^2 explained: none without tau^2 (metafor reports
  # one for a fixed-effect model too).
  v <- base("R2")
  if (method != "fixed") {
    v$estimate <- fit$R2
    texts <- c(texts, paste("R2", z_mask(fit$R2)))
    sentences <- c(sentences, paste0("R\u00b2 = ", apa_stat(fit$R2), "%"))
  } else {
    texts <- c(texts, "R2 NA"); sentences <- c(sentences, "")
  }
  rows[[length(rows) + 1]] <- v
  add(name, "metareg", c("--moderators", paste(mods, collapse = ","), model_args(method, test, level)), NULL,
      paste(texts, collapse = "\n"), paste(sentences, collapse = "\n"),
      sprintf("metafor::rma (mods, method = \"%s\", test = \"%s\"), confint", rma_method(method), test),
      study_table(frame), rows)
}
metareg_case("metareg_molloy_age", molloy_table, "meanage")
metareg_case("metareg_molloy_age_quality", molloy_table, c("meanage", "quality"))
metareg_case("metareg_molloy_age_quality_dl_knha", molloy_table, c("meanage", "quality"), method = "DL", test = "knha",
             level = 0.9)
metareg_case("metareg_molloy_age_fixed", molloy_table, "meanage", method = "fixed")
metareg_case("metareg_molloy_quality_pm", molloy_table, "quality", method = "PM")
for (method in c("ML", "SJ", "HE", "HS", "EB")) {
  metareg_case(paste0("metareg_molloy_age_quality_", tolower(method)), molloy_table, c("meanage", "quality"),
               method = method)
}

subgroups_case <- function(name, frame, by, method = "REML", tau2 = "separate", test = "z", level = 0.95) {
  data <- escalc(measure = "ZCOR", ri = r, ni = n, data = frame)
  data$g <- factor(frame[[by]], levels = unique(frame[[by]]))
  groups <- levels(data$g)
  k <- nrow(data); G <- length(groups)
  knha <- test == "knha"; common <- tau2 == "common"
  fit_of <- function(...) suppressWarnings(rma(yi, vi, data = data, method = rma_method(method), test = test,
                                                level = level * 100, control = precise, ...))
  base <- function(term) list(term = term, method = method, test = test, tau2_model = tau2)
  pooled <- function(v, b, se, stat, p, lb, ub, ddf, tau2, subset) {
    fixed <- rma(yi, vi, data = data, subset = subset, method = "FE")
    v$k <- sum(subset); v$n <- sum(data$n[subset]); v$r <- tanh(b); v$level <- level
    v$lower <- tanh(lb); v$upper <- tanh(ub); v$se <- se
    if (knha) { v$t <- stat; v$df <- ddf } else v$z <- stat
    v$p <- p
    # metafor's REML stops a hair above the bound 0.
    if (method != "fixed") v$tau2 <- if (tau2 < 1e-12) 0 else tau2
    v$q <- fixed$QE; v$df_q <- sum(subset) - 1
    if (sum(subset) > 1) v$p_q <- fixed$QEp
    v
  }
  rows <- list()
  if (common) {
    tested <- fit_of(mods = ~ g)
    means <- fit_of(mods = ~ g - 1)
    for (at in seq_len(G)) {
      v <- pooled(c(base("subgroup"), group = groups[at]), means$beta[at], means$se[at], means$zval[at],
                  means$pval[at], means$ci.lb[at], means$ci.ub[at], k - G, tested$tau2, data$g == groups[at])
      rows[[length(rows) + 1]] <- v
    }
    between <- list(q = tested$QM, df_q = G - 1, p_q = tested$QMp)
    if (knha) between$df2 <- k - G
  } else {
    estimates <- c(); ses <- c()
    for (at in seq_len(G)) {
      subset <- data$g == groups[at]
      fit <- fit_of(subset = subset)
      v <- pooled(c(base("subgroup"), group = groups[at]), fit$beta[1], fit$se, fit$zval, fit$pval, fit$ci.lb,
                  fit$ci.ub, fit$k - 1, fit$tau2, subset)
      v$i2 <- fit$I2
      rows[[length(rows) + 1]] <- v
      estimates <- c(estimates, fit$beta[1]); ses <- c(ses, fit$se)
    }
    test_fit <- rma(estimates, sei = ses, mods = ~ factor(groups), method = "FE")
    between <- list(q = test_fit$QM, df_q = G - 1, p_q = test_fit$QMp)
  }
  all <- fit_of()
  v <- pooled(base("overall"), all$beta[1], all$se, all$zval, all$pval, all$ci.lb, all$ci.ub, k - 1, all$tau2,
              rep(TRUE, k))
  v$i2 <- all$I2
  rows[[length(rows) + 1]] <- v
  rows[[length(rows) + 1]] <- c(base("between"), between)
  line <- function(v, name) {
    paste(c(name, r_mask(v$r), r_mask(v$lower), r_mask(v$upper), v$n, v$k,
            if (!is.null(v[["tau2"]])) z_mask(v[["tau2"]])), collapse = " ")
  }
  sentence <- function(v, name) {
    text <- sprintf("%s: r = %s, %s, %s, %s, k = %d, N = %d", name, apa_r(v$r), apa_ci(level, v$lower, v$upper, apa_r),
                    if (knha) sprintf("t(%d) = %s", v$df, apa_stat(v$t)) else paste("z =", apa_stat(v$z)),
                    apa_p(v$p), v$k, v$n)
    if (!is.null(v[["tau2"]])) text <- paste0(text, ", \u03c4\u00b2 = ", apa_small(v[["tau2"]]))
    text
  }
  texts <- c(); sentences <- c()
  for (v in rows[seq_len(G + 1)]) {
    label <- if (v$term == "subgroup") v$group else "overall"
    texts <- c(texts, line(v, label))
    sentences <- c(sentences, sentence(v, if (v$term == "subgroup") label else "Overall"))
  }
  texts <- c(texts, paste("between", z_mask(between$q), G - 1, p_text(between$p_q)))
  sentences <- c(sentences, sprintf("Test of subgroup differences: %s = %s, %s",
                                    if (!is.null(between$df2)) sprintf("F(%d, %d)", G - 1, k - G) else
                                      sprintf("Q(%d)", G - 1), apa_stat(between$q), apa_p(between$p_q)))
  args <- c("--by", by, model_args(method, test, level), if (common) c("--tau2", "common"))
  add(name, "subgroups", args, NULL, paste(texts, collapse = "\n"), paste(sentences, collapse = "\n"),
      if (common) sprintf("metafor::rma (mods = ~ factor(%s), method = \"%s\", test = \"%s\")", by,
                          rma_method(method), test) else
        sprintf("metafor::rma (subset, method = \"%s\", test = \"%s\") for each; rma (method = \"FE\") of them",
                rma_method(method), test),
      study_table(frame), rows)
}
subgroups_case("subgroups_molloy_design", molloy_table, "design")
subgroups_case("subgroups_molloy_design_common", molloy_table, "design", tau2 = "common")
subgroups_case("subgroups_mcdaniel_type", mcdaniel_table, "type", method = "DL")
subgroups_case("subgroups_mcdaniel_type_common_knha", mcdaniel_table, "type", tau2 = "common", test = "knha", level = 0.9)
subgroups_case("subgroups_mcdaniel_type_fixed", mcdaniel_table, "type", method = "fixed")
subgroups_case("subgroups_molloy_design_common_sj", molloy_table, "design", method = "SJ", tau2 = "common")
subgroups_case("subgroups_mcdaniel_type_ml_knha", mcdaniel_table, "type", method = "ML", test = "knha")

# ---- JSON ----

json_value <- function(x) {
  if (is.character(x)) return(paste0("\"", x, "\""))
  if (x == round(x) && abs(x) < 1e15) return(format(x, scientific = FALSE))
  sprintf("%.17g", x)
}
json_string <- function(x) {
  x <- gsub("\\", "\\\\", x, fixed = TRUE)
  x <- gsub("\"", "\\\"", x, fixed = TRUE)
  x <- gsub("\n", "\\n", x, fixed = TRUE)
  x <- gsub("\r", "\\r", x, fixed = TRUE)
  paste0("\"", gsub("\t", "\\t", x, fixed = TRUE), "\"")
}
lines <- c("[")
for (i in seq_along(cases)) {
  case <- cases[[i]]
  object <- function(values) {
    paste0("{", paste(sprintf("\"%s\": %s", names(values), sapply(values, json_value)), collapse = ", "), "}")
  }
  lines <- c(lines, paste0(
    "  {\"name\": ", json_string(case$name), ", \"command\": ", json_string(case$command),
    ", \"arguments\": [", paste(sapply(case$arguments, json_string), collapse = ", "), "],\n",
    if (is.null(case$rows)) paste0("   \"values\": ", object(case$values), ",\n") else
      paste0("   \"rows\": [", paste(sapply(case$rows, object), collapse = ",\n            "), "],\n"),
    "   \"text\": ", json_string(case$text), ",\n",
    "   \"apa\": ", json_string(case$apa), ",\n",
    "   \"source\": ", json_string(case$source),
    if (!is.null(case$input)) paste0(",\n   \"input\": ", json_string(case$input)) else "",
    "}", if (i < length(cases)) "," else ""))
}
lines <- c(lines, "]")
writeLines(enc2utf8(lines), useBytes = TRUE)
