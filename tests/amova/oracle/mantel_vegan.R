# Reference statistics of the Mantel fixture of mantel_test_test.cpp from vegan,
# ade4 and lm on the lower triangles, computed once and pasted into the test
# (not run by CI). Run: Rscript mantel_vegan.R
suppressMessages({ library(vegan); library(ade4) })

lower <- function(rows) {
  m <- length(rows) + 1
  d <- matrix(0, m, m)
  for (i in seq_along(rows)) d[i + 1, 1:i] <- rows[[i]]
  d + t(d)
}
Y <- lower(list(0.12, c(0.30, 0.05), c(0.21, 0.38, 0.16), c(0.55, 0.17, 0.33, 0.41),
                c(0.22, 0.58, 0.44, 0.06, 0.29)))
X1 <- lower(list(1.0, c(2.5, 1.4), c(3.1, 2.9, 1.2), c(4.8, 3.6, 2.2, 1.7), c(5.0, 4.4, 3.9, 2.6, 0.8)))
X2 <- lower(list(3, c(1, 2), c(4, 5, 1), c(2, 6, 3, 2), c(7, 1, 4, 5, 3)))

y <- as.dist(Y); x1 <- as.dist(X1); x2 <- as.dist(X2)
v <- function(name, x) cat(sprintf("%s %.17g\n", name, x))
v("rY1 vegan", mantel(y, x1, permutations = 1)$statistic)
v("rY1 ade4", mantel.rtest(y, x1, nrepet = 1)$obs)
v("rY2 vegan", mantel(y, x2, permutations = 1)$statistic)
v("r12 vegan", mantel(x1, x2, permutations = 1)$statistic)
v("rY1_2 vegan", mantel.partial(y, x1, x2, permutations = 1)$statistic)
v("rY2_1 vegan", mantel.partial(y, x2, x1, permutations = 1)$statistic)
one <- lm(as.vector(y) ~ as.vector(x1))
two <- lm(as.vector(y) ~ as.vector(x1) + as.vector(x2))
v("bY1 lm", coef(one)[2])
v("bY1_2 lm", coef(two)[2])
v("bY2_1 lm", coef(two)[3])
v("R2 lm", summary(two)$r.squared)
