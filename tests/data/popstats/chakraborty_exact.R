# Exact figures of Chakraborty's test for the samples of the test (tests/popstats/chakraborty_test.cpp). Kept
# beside the test and run by hand (not by CI), with r-cran-gmp:
#   Rscript chakraborty_exact.R > chakraborty_exact.txt
#
# For the allele counts of a sample of n genes: the homozygosity c = 1 - min(1, (1 - sum p^2) n / (n - 1)),
# theta(H) solving theta (1 + 2 (theta + 1) / ((theta + 2) (theta + 3))) = 1 / c - 1, E[K] = sum_i theta / (theta + i),
# and, with theta taken as the exact rational of its double and the unsigned Stirling numbers of the first kind
# as big integers, P(K = j) = |s(n, j)| theta^j / (theta (theta + 1) ... (theta + n - 1)) exactly;
# P(K >= k) = 1 - sum_{j < k} P(K = j).
# Line format: "sample n k homozygosity theta E[K] P(K = k) P(K >= k)".
suppressMessages(library(gmp))

samples <- list(
  a = c(4, 2, 2, 1, 1),
  b = c(10, 5, 5, 3, 2, 2, 1, 1, 1),
  c = c(30, 20, 15, 10, 8, 5, 4, 3, 2, 1, 1, 1),
  d = c(40, 30, 20, 15, 12, 10, 9, 8, 7, 6, 6, 5, 5, 5, 4, 4, 4, 4, 3, 3)
)

# |s(n, j)| for j = 1 .. k, row by row.
stirling_row <- function(n, k) {
  row <- as.bigz(c(1, rep(0, k)))  # |s(0, 0)| .. |s(0, k)|
  for (m in 1:n) {
    shifted <- c(as.bigz(0), row[1:k])
    row <- shifted + (m - 1) * row
  }
  row[2:(k + 1)]
}

for (name in names(samples)) {
  x <- samples[[name]]
  n <- sum(x)
  k <- length(x)
  H <- min(1, (1 - sum((x / n)^2)) * n / (n - 1))
  c <- 1 - H
  d <- 1 / c - 1
  g <- function(t) t * (1 + 2 * (t + 1) / ((t + 2) * (t + 3))) - d
  theta <- uniroot(g, c(1e-9, d + 1), tol = 1e-14)$root
  EK <- sum(theta / (theta + 0:(n - 1)))
  q <- as.bigq(theta)
  rising <- as.bigq(1)
  for (i in 0:(n - 1)) rising <- rising * (q + i)
  s <- stirling_row(n, k)
  p <- sapply(1:k, function(j) as.double(as.bigq(s[j]) * q^j / rising))
  cat(sprintf("%s %d %d %.17g %.17g %.17g %.17g %.17g\n", name, n, k, c, theta, EK, p[k], 1 - sum(p[1:(k - 1)])))
}
