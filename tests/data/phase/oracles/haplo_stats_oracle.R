# Maximum-likelihood haplotype frequencies of three_loci_40.txt by haplo.em (r-cran-haplo.stats), without
# trimming of rare haplotypes and from many random starts; writes haplo_stats_output.txt beside this script.
# Run by hand (Rscript haplo_stats_oracle.R), not by CI; the test reads the stored output.
suppressMessages(library(haplo.stats))
here <- dirname(sub("--file=", "", grep("--file=", commandArgs(FALSE), value = TRUE)))
geno <- as.matrix(read.table(file.path(here, "three_loci_40.txt"), comment.char = "#", colClasses = "character"))
set.seed(17)
ctl <- haplo.em.control(n.try = 200, insert.batch.size = 3, min.posterior = 1e-12, tol = 1e-12, max.iter = 100000)
fit <- haplo.em(geno, locus.label = c("L1", "L2", "L3"), control = ctl)
out <- file(file.path(here, "haplo_stats_output.txt"), "w")
writeLines(sprintf("lnlike %.10f", fit$lnlike), out)
for (k in seq_len(nrow(fit$haplotype)))
  writeLines(sprintf("%s %s %s %.10f", fit$haplotype[k, 1], fit$haplotype[k, 2], fit$haplotype[k, 3], fit$hap.prob[k]), out)
close(out)
