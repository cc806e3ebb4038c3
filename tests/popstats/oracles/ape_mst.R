# Minimum spanning trees of the matrices in tests/data/popstats/mst_matrices.txt by ape's mst(), run once by
# hand (Rscript tests/popstats/oracles/ape_mst.R); min_spanning_network_test.cpp holds its output. Per matrix:
# the total length of the tree and its edges as "a-b" (0-based, lower index first), sorted.
library(ape)
lines <- readLines("tests/data/popstats/mst_matrices.txt")
i <- 1
while (i <= length(lines)) {
  n <- as.integer(sub("matrix ", "", lines[i]))
  m <- matrix(0, n, n)
  for (r in seq_len(n)) {
    if (r > 1) {
      v <- as.numeric(strsplit(lines[i + r], " ")[[1]])
      m[r, 1:(r - 1)] <- v
      m[1:(r - 1), r] <- v
    }
  }
  t <- mst(m)
  e <- which(t == 1 & upper.tri(t), arr.ind = TRUE)
  edges <- sort(sprintf("%d-%d", e[, 1] - 1, e[, 2] - 1))
  cat(sprintf("%d %.10f %s\n", n, sum(m[t == 1]) / 2, paste(edges, collapse = " ")))
  i <- i + n + 1
}
