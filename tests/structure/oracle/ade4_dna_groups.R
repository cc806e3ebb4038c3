# ade4's amova() of the grouped samples of tests/data/run/dna_groups_ungrouped.kzp (the sample of no group takes
# no part in the AMOVA), computed once and pasted into gen_struct_test.cpp (not run by CI).
# Run from the repository root: Rscript tests/structure/oracle/ade4_dna_groups.R
# Our distances are numbers of differences (squared distances); ade4 squares what it is given.
suppressMessages(library(ade4))
seqs <- c(h1 = "ACGTACGT", h2 = "ACGTACGA", h3 = "ACCTACGA", h4 = "ACCTTCGA", h5 = "TCCTTCGA", h6 = "TCCTTGGA",
          h7 = "ACGTTCGA")
chars <- strsplit(seqs, "")
d <- outer(seq_along(seqs), seq_along(seqs), Vectorize(function(i, j) sum(chars[[i]] != chars[[j]])))
dimnames(d) <- list(names(seqs), names(seqs))
# Haplotype counts by sample, in the order of the groups: upstream, inland (group 1), mouth (group 2).
counts <- cbind(upstream = c(1, 0, 3, 1, 0, 0, 0), inland = c(2, 2, 0, 0, 0, 0, 0), mouth = c(0, 0, 0, 1, 3, 0, 0))
rownames(counts) <- names(seqs)
a <- amova(as.data.frame(counts), as.dist(sqrt(d)), data.frame(group = factor(c("A", "A", "B"))))
print(a$results)
print(a$componentsofcovariance)
print(a$statphi)
