# Reference values for tests/samplepass/diversity_crosscheck_test.cpp, computed once with ape and kept beside
# the test in ape_diversity.txt (CI does not run this script).
#
# Input: dna_gapfree.kzp beside this script; each haplotype is repeated as often as it is counted, so that the
# base frequencies and the mean distance over all pairs of gene copies weigh it by its count.
# Output: "composition" and the relative frequencies of C, T, A and G (ape::base.freq); then per model and
# gamma value the mean of dist.dna over all pairs of gene copies.
#
# Run from the repository root: Rscript tests/data/pass/crosscheck/ape_diversity.R
source("tests/data/pass/crosscheck/gene_copies.R")

out <- file(paste0(here, "ape_diversity.txt"), "w")
writeLines(paste("# ape", packageVersion("ape"), "base.freq and dist.dna, pairwise.deletion = FALSE"), out)
f <- base.freq(dna)
writeLines(sprintf("composition %.17g %.17g %.17g %.17g", f["c"], f["t"], f["a"], f["g"]), out)
runs <- list(list("N", FALSE), list("raw", FALSE), list("JC69", FALSE), list("K80", FALSE), list("TN93", FALSE),
             list("JC69", 0.5), list("K80", 0.5), list("TN93", 0.5))
for (r in runs) {
  d <- dist.dna(dna, model = r[[1]], gamma = r[[2]])
  writeLines(sprintf("%s %s %.17g", r[[1]], if (isFALSE(r[[2]])) "0" else format(r[[2]]), mean(d)), out)
}
close(out)
