# Reference values for the mismatch crosscheck of tests/samplepass/mismatch_section_test.cpp, computed once with
# ape and kept beside the test in ape_mismatch.txt (CI does not run this script).
#
# Input: dna_gapfree.kzp beside this script, each haplotype repeated as often as it is counted. The mismatch
# distribution is the table of the numbers of differences ("N") over all pairs of gene copies.
# Output: "classes" and the pair count of every class from 0 to the largest difference, then "mean" and
# "variance" (divisor: number of pairs less one).
#
# Run from the repository root: Rscript tests/data/pass/crosscheck/ape_mismatch.R
source("tests/data/pass/crosscheck/gene_copies.R")

d <- as.vector(dist.dna(dna, model = "N"))
counts <- table(factor(d, levels = 0:max(d)))
out <- file(paste0(here, "ape_mismatch.txt"), "w")
writeLines(paste("# ape", packageVersion("ape"), "table(dist.dna(x, \"N\")) over the pairs of gene copies"), out)
writeLines(paste("classes", paste(as.integer(counts), collapse = " ")), out)
writeLines(sprintf("mean %.17g", mean(d)), out)
writeLines(sprintf("variance %.17g", var(d)), out)
close(out)
