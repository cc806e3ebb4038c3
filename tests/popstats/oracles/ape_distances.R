# Reference distances for tests/popstats/real_samples_test.cpp, computed once with ape's dist.dna and kept
# beside the test in ape_distances.txt (CI does not run this script).
#
# Input: tests/data/popstats/dna_clean.fasta, one row per gene copy ("c<k>_<copy>"), so that the base
# frequencies ape estimates weigh each haplotype by its count, as the system does.
# Output: one line per model, gamma value and pair of distinct haplotypes i > j (0-based, in the order of the
# project file): model gamma i j distance variance ("NA" where ape gives no variance).
#
# Run from the repository root: Rscript tests/popstats/oracles/ape_distances.R
library(ape)

dna <- read.dna("tests/data/popstats/dna_clean.fasta", format = "fasta")
copies <- rownames(dna)
haplotype <- sub("_[0-9]+$", "", copies)
first <- match(unique(haplotype), haplotype)  # the first copy of each haplotype, in file order

runs <- list(
  list(model = "N", gamma = FALSE),
  list(model = "raw", gamma = FALSE),
  list(model = "JC69", gamma = FALSE),
  list(model = "K80", gamma = FALSE),
  list(model = "T92", gamma = FALSE),
  list(model = "TN93", gamma = FALSE),
  list(model = "JC69", gamma = 0.5),
  list(model = "K80", gamma = 0.5),
  list(model = "TN93", gamma = 0.5)
)

out <- file("tests/popstats/oracles/ape_distances.txt", "w")
writeLines(paste("# ape", packageVersion("ape"), "dist.dna, pairwise.deletion = FALSE, variance = TRUE"), out)
for (r in runs) {
  d <- dist.dna(dna, model = r$model, variance = TRUE, gamma = r$gamma)
  m <- as.matrix(d)
  v <- attr(d, "variance")
  # ape gives no variance for the number and the proportion of differences.
  vm <- if (is.null(v) || r$model %in% c("N", "raw")) NULL else {
    x <- matrix(0, nrow(m), ncol(m))
    x[lower.tri(x)] <- v
    x + t(x)
  }
  for (i in seq_along(first)) {
    for (j in seq_len(i - 1)) {
      a <- first[i]
      b <- first[j]
      variance <- if (is.null(vm)) "NA" else sprintf("%.17g", vm[a, b])
      writeLines(sprintf("%s %s %d %d %.17g %s", r$model, if (isFALSE(r$gamma)) "0" else format(r$gamma),
                         i - 1, j - 1, m[a, b], variance), out)
    }
  }
}
close(out)
