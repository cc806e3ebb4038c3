# Exact reference values for the Stirling-table tests (tests/popstats/stirling_test.cpp), computed once with
# exact integers and rationals (r-cran-gmp) and stored beside this script. Not run by CI; rerun with
#   Rscript ewens_exact.R
# from this folder to regenerate stirling_B.txt and ewens_probs.txt.
suppressMessages(library(gmp))

# B(n, k) = |s(n, k)| k! / n! for 1 <= k <= n <= 200.
out <- file("stirling_B.txt", "w")
writeLines("# n k B(n,k) = |s(n,k)| k!/n!, from exact Stirling numbers of the first kind (gmp::Stirling1)", out)
for (n in 1:200) {
  for (k in 1:n) {
    b <- as.bigq(abs(Stirling1(n, k)) * factorialZ(k), factorialZ(n))
    writeLines(sprintf("%d %d %.17g", n, k, as.double(b)), out)
  }
}
close(out)

# Ewens sampling formula: P(K = k) = |s(n, k)| theta^k / (theta (theta + 1) ... (theta + n - 1)), exactly, for
# rational theta; P(K < k) is the sum over i < k.
thetas <- list(c(1, 10), c(1, 2), c(1, 1), c(5, 2), c(10, 1), c(50, 1))
sizes <- c(2, 3, 5, 10, 30, 100, 200)
out <- file("ewens_probs.txt", "w")
writeLines("# n theta k P(K=k) P(K<k), exact rationals rounded to double", out)
for (n in sizes) {
  for (t in thetas) {
    theta <- as.bigq(t[1], t[2])
    rising <- as.bigq(1)
    for (i in 0:(n - 1)) rising <- rising * (theta + i)
    p <- lapply(1:n, function(k) abs(Stirling1(n, k)) * theta^k / rising)
    total <- as.bigq(0)
    mean_k <- as.bigq(0)
    expected <- as.bigq(0)
    for (i in 0:(n - 1)) expected <- expected + theta / (theta + i)
    below <- as.bigq(0)
    for (k in 1:n) {
      writeLines(sprintf("%d %.17g %d %.17g %.17g", n, as.double(theta), k, as.double(p[[k]]),
                         as.double(below)), out)
      below <- below + p[[k]]
      total <- total + p[[k]]
      mean_k <- mean_k + k * p[[k]]
    }
    stopifnot(total == 1, mean_k == expected)
  }
}
close(out)
