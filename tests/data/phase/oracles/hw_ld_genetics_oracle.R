# Values of the Hardy-Weinberg and linkage-disequilibrium tests computed once with R's genetics package and
# fisher.test, stored in hw_ld_genetics_output.txt beside this script. Not run by CI; rerun with
#   Rscript hw_ld_genetics_oracle.R > hw_ld_genetics_output.txt
suppressMessages(library(genetics))
options(digits = 15)

# Hardy-Weinberg exact P of biallelic loci from genotype counts AA, AB, BB.
hw <- list(c(6, 0, 4), c(3, 14, 3), c(20, 15, 5), c(1, 2, 7))
for (g in hw) {
  x <- genotype(c(rep("A/A", g[1]), rep("A/B", g[2]), rep("B/B", g[3])))
  cat("hw", g, format(HWE.exact(x)$p.value, digits = 15), "\n")
}

# Exact test of r x c tables with fixed margins (rows given row after row).
tables <- list(list(2, 2, c(2, 2, 2, 2)), list(2, 2, c(30, 10, 10, 50)), list(2, 2, c(5, 1, 2, 6)),
               list(3, 3, c(3, 1, 2, 0, 4, 1, 2, 0, 5)), list(2, 3, c(4, 0, 1, 1, 3, 2)))
for (t in tables) {
  m <- matrix(t[[3]], nrow = t[[1]], byrow = TRUE)
  cat("fisher", t[[1]], t[[2]], t[[3]], format(fisher.test(m)$p.value, digits = 15), "\n")
}

# D, D', r and r2 of two biallelic loci from haplotype counts AB, Ab, aB, ab, each haplotype entered as an
# individual homozygous at both loci.
ld <- list(c(30, 10, 10, 50), c(5, 1, 2, 6), c(12, 3, 7, 2))
for (h in ld) {
  l1 <- c(rep("A/A", h[1] + h[2]), rep("a/a", h[3] + h[4]))
  l2 <- c(rep("B/B", h[1]), rep("b/b", h[2]), rep("B/B", h[3]), rep("b/b", h[4]))
  r <- LD(genotype(l1), genotype(l2))
  cat("ld", h, format(c(r$D, r$"D'", r$r, r$"R^2"), digits = 15), "\n")
}
