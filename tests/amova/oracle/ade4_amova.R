# Reference values of the AMOVA fixtures from ade4's amova(), computed once and
# pasted into amova_ade4_test.cpp (not run by CI). Run: Rscript ade4_amova.R
# Our distances are squared distances (numbers of differences); ade4 squares
# what it is given, so it gets their square roots.
suppressMessages(library(ade4))

differences <- function(seqs) {
  chars <- strsplit(seqs, "")
  n <- length(seqs)
  d <- matrix(0, n, n, dimnames = list(names(seqs), names(seqs)))
  for (i in 1:n) for (j in 1:n) d[i, j] <- sum(chars[[i]] != chars[[j]])
  d
}

report <- function(name, counts, d, groups) {
  samples <- as.data.frame(counts)
  structures <- if (is.null(groups)) NULL else data.frame(group = factor(groups))
  a <- amova(samples, as.dist(sqrt(d)), structures)
  r <- a$results
  sig <- a$componentsofcovariance$Sigma
  phi <- a$statphi$Phi
  cat(sprintf("    {\"%s\",\n", name))
  cat("     {", paste(sprintf("%d", r$Df), collapse = ", "), "},\n")
  cat("     {", paste(sprintf("%.15g", r$"Sum Sq"), collapse = ", "), "},\n")
  cat("     {", paste(sprintf("%.15g", r$"Mean Sq"), collapse = ", "), "},\n")
  cat("     {", paste(sprintf("%.15g", sig), collapse = ", "), "},\n")
  cat("     {", paste(sprintf("%.15g", phi), collapse = ", "), "}},\n")
}

# Haplotype-by-population counts: rows haplotypes, columns populations.
two_regions_seqs <- c(n1 = "ACGTTACGGATCCTAG", n2 = "ACGTTACGGATCCTGG", n3 = "ACGATACGGATCCTAG",
                      n4 = "ACGTTACGCATCCTAG", s1 = "ACCTTACGGATGCTAG", s2 = "ACCTTACGGATGCTGG",
                      s3 = "ACCTTTCGGATGCTAG")
two_regions <- cbind(NH = c(4, 3, 1, 0, 0, 0, 0), NC = c(3, 2, 0, 2, 0, 0, 0),
                     SB = c(1, 0, 0, 0, 5, 2, 0), SP = c(0, 0, 0, 0, 3, 0, 3))
rownames(two_regions) <- names(two_regions_seqs)
report("two_regions", two_regions, differences(two_regions_seqs), c("N", "N", "S", "S"))
unit <- matrix(1, 7, 7) - diag(7)
dimnames(unit) <- list(names(two_regions_seqs), names(two_regions_seqs))
report("conventional_fst", two_regions, unit, c("N", "N", "S", "S"))

three_seqs <- c(a1 = "ACGTACGTAC", a2 = "ACGTACGTTC", a3 = "ACCTACGTTC", a4 = "ACGTAGGTAC", a5 = "TCCTACGTTC")
three <- cbind(L = c(3, 2, 1, 0, 0), R = c(1, 3, 0, 1, 0), O = c(0, 0, 4, 0, 3))
rownames(three) <- names(three_seqs)
report("three_samples_pop_fst", three, differences(three_seqs), NULL)

island_seqs <- c(m1 = "GGATCCAT", m2 = "GGATCCTT", i1 = "GCATCGAT", m3 = "GGTTCCAT")
# Columns in structure order: the island, then the two mainland samples.
island <- cbind(I = c(0, 0, 4, 0), E = c(3, 2, 0, 0), W = c(2, 0, 0, 4))
rownames(island) <- names(island_seqs)
report("single_population_group", island, differences(island_seqs), c("island", "main", "main"))

noninteger_d <- matrix(c(0, 0.37, 1.25, 2.6,
                         0.37, 0, 0.81, 1.9,
                         1.25, 0.81, 0, 0.45,
                         2.6, 1.9, 0.45, 0), 4, 4, dimnames = list(paste0("t", 1:4), paste0("t", 1:4)))
noninteger <- cbind(s1 = c(4, 2, 0, 0), s2 = c(2, 2, 1, 0), s3 = c(0, 0, 3, 2), s4 = c(0, 1, 1, 2))
rownames(noninteger) <- paste0("t", 1:4)
report("noninteger_matrix", noninteger, noninteger_d, c("A", "A", "B", "B"))
