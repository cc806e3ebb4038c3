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

# Genotypes: every individual is a sample column holding its two gene copies; the structure gives its
# population (and group). The distance between two gene copies is the number of loci at which they differ.
alleles <- function(copy) strsplit(trimws(copy), if (grepl(" ", copy)) " +" else "")[[1]]
individuals_amova <- function(pops, groups = NULL, alone = FALSE) {
  copies <- unique(unlist(lapply(pops, function(p) unlist(p))))
  n <- length(copies)
  d <- matrix(0, n, n)
  for (i in 1:n) for (j in 1:n) d[i, j] <- sum(alleles(copies[i]) != alleles(copies[j]))
  columns <- list(); pop_of <- c(); group_of <- c()
  for (p in seq_along(pops)) for (ind in pops[[p]]) {
    columns[[length(columns) + 1]] <- as.numeric(table(factor(ind, levels = copies)))
    pop_of <- c(pop_of, p)
    if (!is.null(groups)) group_of <- c(group_of, groups[p])
  }
  samples <- as.data.frame(do.call(cbind, columns))
  rownames(samples) <- paste0("h", 1:n)
  colnames(samples) <- paste0("i", seq_along(columns))
  rownames(d) <- colnames(d) <- rownames(samples)
  structures <- if (alone) NULL else if (is.null(groups)) data.frame(pop = factor(pop_of)) else
    data.frame(pop = factor(pop_of), group = factor(group_of))
  if (!alone) rownames(structures) <- colnames(samples)
  amova(samples, as.dist(sqrt(d)), structures)
}
individuals <- function(name, pops, groups = NULL, alone = FALSE) {
  a <- individuals_amova(pops, groups, alone)
  cat(sprintf("    {\"%s\",\n", name))
  cat("     {", paste(sprintf("%.15g", a$results$"Sum Sq"), collapse = ", "), "},\n")
  cat("     {", paste(sprintf("%.15g", a$componentsofcovariance$Sigma), collapse = ", "), "},\n")
  cat("     {", paste(sprintf("%.15g", a$statphi$Phi), collapse = ", "), "}},\n")
}
g <- function(a, b, times = 1) rep(list(c(a, b)), times)
upper <- c(g("120 204 31", "122 204 31"), g("120 206 31", "120 206 33"), g("122 204 33", "122 208 33"),
           g("124 204 31", "120 208 31"), g("120 204 31", "120 204 31"))
lower <- c(g("126 210 35", "122 204 31"), g("126 210 35", "126 208 33", 2), g("124 210 35", "126 210 31"))
ridge <- g("120 204 31", "120 204 31", 3)
valley <- c(g("120 204 31", "122 204 31"), g("120 206 31", "120 206 33"), g("122 204 33", "122 208 33", 2),
            g("124 204 31", "120 208 31"), g("120 204 31", "120 204 31"))
cat("\n// individuals\n")
individuals("micro_one_sample", list(valley), alone = TRUE)
individuals("micro_one_group", list(ridge, upper, lower))
individuals("upper_valley_alone", list(upper), alone = TRUE)
individuals("lower_valley_alone", list(lower), alone = TRUE)
pa <- c(g("AB", "AC"), g("AB", "AB"), g("CB", "AC"), g("AD", "CD"))
pb <- c(g("CD", "CD"), g("CB", "CD", 2), g("AD", "CB"))
pc <- c(g("AB", "AB"), g("AC", "AB"), g("AB", "CB", 2), g("AD", "AC"))
pd <- c(g("CD", "CC"), g("CD", "AD"), g("CC", "CD", 2))
individuals("std_two_groups", list(pc, pa, pb, pd), c(1, 1, 2, 2))
# Unknown phase without the individual level: the populations are the samples, as for haplotypes.
populations_amova <- function(pops, groups = NULL) {
  copies <- unique(unlist(pops))
  n <- length(copies)
  d <- matrix(0, n, n)
  for (i in 1:n) for (j in 1:n) d[i, j] <- sum(alleles(copies[i]) != alleles(copies[j]))
  counts <- sapply(pops, function(p) as.numeric(table(factor(unlist(p), levels = copies))))
  rownames(counts) <- rownames(d) <- colnames(d) <- paste0("h", 1:n)
  amova(as.data.frame(counts), as.dist(sqrt(d)), if (is.null(groups)) NULL else data.frame(g = factor(groups)))
}
populations <- function(name, pops, groups = NULL) {
  a <- populations_amova(pops, groups)
  cat(sprintf("    {\"%s\",\n", name))
  cat("     {", paste(sprintf("%.15g", a$results$"Sum Sq"), collapse = ", "), "},\n")
  cat("     {", paste(sprintf("%.15g", a$componentsofcovariance$Sigma), collapse = ", "), "},\n")
  cat("     {", paste(sprintf("%.15g", a$statphi$Phi), collapse = ", "), "}},\n")
}
populations("micro_unphased", list(ridge, upper, lower))
populations("std_unphased", list(pc, pa, pb, pd), c(1, 1, 2, 2))

# Locus by locus: every locus analysed alone (distance 0 between copies of one allele, 1 otherwise), the sums
# of squares and the components added up over loci, and the indices and percentages of the summed components:
# the AMOVA over loci. Every locus of these fixtures holds three alleles or more.
over_loci <- function(name, pops, analyse, indices) {
  first <- pops[[1]][[1]][1]
  loci <- length(alleles(first))
  ss <- 0; sigma <- 0
  for (l in 1:loci) {
    one <- lapply(pops, function(p) lapply(p, function(x) vapply(x, function(copy) alleles(copy)[l], "")))
    a <- analyse(one)
    ss <- ss + a$results$"Sum Sq"
    sigma <- sigma + a$componentsofcovariance$Sigma
  }
  components <- sigma[-length(sigma)]
  total <- sum(components)
  cat(sprintf("    {\"%s\",\n", name))
  cat("     {", paste(sprintf("%.15g", ss), collapse = ", "), "},\n")
  cat("     {", paste(sprintf("%.15g", c(components, total)), collapse = ", "), "},\n")
  cat("     {", paste(sprintf("%.15g", components / total * 100), collapse = ", "), "},\n")
  cat("     {", paste(sprintf("%.15g", indices(components, total)), collapse = ", "), "}},\n")
}
cat("\n// over loci\n")
# FIS, FSC, FCT, FIT
over_loci("loci_six_genotypes", list(
  c(g("AABAAA", "CAAAAA"), g("ACACBD", "BADACA"), g("AAADAB", "BABAAA"), g("BAADAA", "BBABAC"),
    g("BADBAB", "AAABBB")),
  c(g("CABDBB", "CDBBAB"), g("BDCCAB", "ABAAAC"), g("AAADAA", "BCCCAA"), g("ACDBAA", "ABBAAA"),
    g("ABDDBB", "BACCCC")),
  c(g("CCBBAA", "BBCAAB"), g("BCACCB", "BCCBDD"), g("CCAACB", "DBADCB"), g("CACDDD", "BCBDCD"),
    g("CBDDDD", "DDBCCA")),
  c(g("ACCBDC", "DDDCCC"), g("BCCDDC", "CDACDD"), g("DCBBCD", "DCCDDB"), g("BBDCBD", "DCCCBA"),
    g("DCCDCD", "DCCCCC"))),
  function(one) individuals_amova(one, c(1, 1, 2, 2)),
  function(s, t) c(s[3] / (s[3] + s[4]), s[2] / (s[2] + s[3] + s[4]), s[1] / t, (s[1] + s[2] + s[3]) / t))
# FST
copies <- function(...) { x <- list(...); unlist(lapply(seq(1, length(x), 2), function(k) rep(x[[k]], x[[k + 1]]))) }
over_loci("loci_seven_haplotypes", list(
  list(copies("ABDABBA", 3, "ABAAABC", 3, "ADDBBAA", 3, "AACBBAB", 1)),
  list(copies("BCBCBBD", 1, "CBBBACB", 2, "BDCABDB", 3, "BACCBAB", 2)),
  list(copies("DBBBADB", 3, "BCDDCCC", 1, "ADDDDAB", 3, "DBDBBDC", 2))),
  function(one) populations_amova(lapply(one, unlist)),
  function(s, t) s[1] / t)
# FIS
over_loci("micro_one_sample", list(valley), function(one) individuals_amova(one, alone = TRUE),
          function(s, t) s[1] / (s[1] + s[2]))
