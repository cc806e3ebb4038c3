# Reference figures of the Mantel test of translate_matrices_e2e_test.cpp on
# tests/data/run/dna_custom_y.kzp whose X1 holds 1s on its diagonal, as a
# similarity or model matrix does: vegan, ade4 and lm on the cells below the
# diagonal, computed once and pasted into the test (not run by CI).
# Run: Rscript mantel_ones_vegan.R
suppressMessages({ library(vegan); library(ade4) })

lower <- function(rows, diagonal) {
  m <- length(rows) + 1
  d <- matrix(0, m, m)
  for (i in seq_along(rows)) d[i + 1, 1:i] <- rows[[i]]
  d <- d + t(d)
  diag(d) <- diagonal
  d
}
Y <- lower(list(0.2, c(0.5, 0.4), c(0.9, 0.7, 0.3), c(0.6, 0.8, 0.1, 0.35)), 0)
X1 <- lower(list(3, c(7, 5), c(12, 9, 4), c(8, 11, 2, 6)), 1)

y <- as.dist(Y); x1 <- as.dist(X1)
v <- function(name, x) cat(sprintf("%s %.17g\n", name, x))
v("rY1 vegan", mantel(y, x1, permutations = 1)$statistic)
v("rY1 ade4", mantel.rtest(y, x1, nrepet = 1)$obs)
v("bY1 lm", coef(lm(as.vector(y) ~ as.vector(x1)))[2])
v("meanY", mean(y))
v("SSY", sum((y - mean(y))^2))
v("meanX1", mean(x1))
v("SSX1", sum((x1 - mean(x1))^2))
v("ZY1", sum(y * x1))
v("SPY1", sum((y - mean(y)) * (x1 - mean(x1))))
