# Times ape's dist.dna beside the distance-matrix benchmark on the same alignment (1,000 sequences of 2,000
# sites), and prints both with their ratio; the figures of a run are kept in ape_dist_dna_timing.txt. Run by
# hand, not by CI (needs r-cran-ape: scripts/install-deps.sh --cross-checks), from the repository root after a
# build with the benchmarks:
#   Rscript tests/popstats/oracles/ape_dist_dna_timing.R [build/bench/distance_matrix_bench]
# Both sides are processor times on one core; on a shared machine take the smallest of several runs.
library(ape)

args <- commandArgs(trailingOnly = TRUE)
bench <- if (length(args) >= 1) args[1] else "build/bench/distance_matrix_bench"
fasta <- tempfile(fileext = ".fasta")

# The benchmark writes its alignment when KAVR_BENCH_FASTA names a file.
out <- system2(bench, c("--benchmark_filter='Dna(PairwiseDifference|TamuraNeiGamma)Matrix$'",
                        "--benchmark_repetitions=5", "--benchmark_report_aggregates_only=false",
                        "--benchmark_format=csv"),
               env = paste0("KAVR_BENCH_FASTA=", fasta), stdout = TRUE, stderr = FALSE)
rows <- read.csv(text = out[grep("^name,|^\"BM_", out)])
rows <- rows[!grepl("_(mean|median|stddev|cv)\"?$", rows$name), ]
ours <- function(case) min(rows$cpu_time[grepl(case, rows$name)]) / 1000  # ms to s

dna <- read.dna(fasta, format = "fasta")
stopifnot(nrow(dna) == 1000, ncol(dna) == 2000)
# The smallest processor time of five calls of dist.dna with these arguments.
cpu <- function(...) {
  best <- Inf
  for (k in 1:5) {
    t <- system.time(dist.dna(dna, ...))
    best <- min(best, t[["user.self"]] + t[["sys.self"]])
  }
  best
}
ape_n <- cpu(model = "N")
ape_n_var <- cpu(model = "N", variance = TRUE)
ape_tn <- cpu(model = "TN93", gamma = 0.5)
ape_tn_var <- cpu(model = "TN93", gamma = 0.5, variance = TRUE)
ours_n <- ours("DnaPairwiseDifferenceMatrix")
ours_tn <- ours("DnaTamuraNeiGammaMatrix")

report <- c(
  sprintf("# ape %s dist.dna against the packed matrix (with standard deviations), 1,000 x 2,000, CPU s, best of 5",
          packageVersion("ape")),
  sprintf("pairwise differences: ape %.3f (%.3f with variance), ours %.4f, ratio %.1f (%.1f)",
          ape_n, ape_n_var, ours_n, ape_n / ours_n, ape_n_var / ours_n),
  sprintf("Tamura-Nei, gamma 0.5: ape %.3f (%.3f with variance), ours %.4f, ratio %.1f (%.1f)",
          ape_tn, ape_tn_var, ours_tn, ape_tn / ours_tn, ape_tn_var / ours_tn))
writeLines(report)
writeLines(report, "tests/popstats/oracles/ape_dist_dna_timing.txt")
