# Exact P values of the tables in diff_inter_pop_test.cpp (ChainAgreesWithEnumeration), by R's fisher.test:
# the summed probability of the tables with the observed margins that are not more probable than the observed one.
# Run once by hand (Rscript fisher_exact.R); the values are stored in the test.
tables <- list(
  matrix(c(3, 1, 2,  1, 4, 0), nrow = 2, byrow = TRUE),
  matrix(c(4, 2, 1, 0,  1, 3, 2, 3), nrow = 2, byrow = TRUE),
  matrix(c(2, 1, 0,  1, 2, 1,  0, 1, 3), nrow = 3, byrow = TRUE),
  matrix(c(3, 0, 1, 1,  1, 2, 2, 0,  0, 2, 1, 3), nrow = 3, byrow = TRUE)
)
for (t in tables) {
  p <- fisher.test(t)$p.value
  pair <- fisher.test(t[1:2, ])$p.value
  cat(sprintf("%.9f  (rows 1-2: %.9f)\n", p, pair))
}
