# Allele frequencies per sample of tests/data/pass/microsat_unphased.kzp by adegenet:
# makefreq(genind2genpop(x)). Run once from the repository root (not by CI):
#   Rscript tests/data/summary/crosscheck/makefreq.R > tests/data/summary/crosscheck/makefreq.txt
# Output: one line per sample and allele, "sample locus allele frequency" (loci numbered from 1).
suppressMessages(library(adegenet))

# Each individual's two lines of the project file, one genotype per locus; v1 is counted twice.
genotypes <- rbind(
  c("hill", "120/122", "204/206", "88/88"),
  c("hill", "120/120", "204/204", "90/88"),
  c("hill", "124/122", "206/208", "90/92"),
  c("hill", "120/124", "204/204", "88/88"),
  c("vale", "122/122", "204/206", "88/90"),
  c("vale", "122/122", "204/206", "88/90"),
  c("vale", "126/120", "210/204", "92/90"))
x <- df2genind(as.data.frame(genotypes[, 2:4]), sep = "/", ploidy = 2, pop = genotypes[, 1],
               loc.names = c("L1", "L2", "L3"))
freq <- makefreq(genind2genpop(x, quiet = TRUE), quiet = TRUE)
for (pop in rownames(freq))
  for (column in colnames(freq)) {
    parts <- strsplit(column, ".", fixed = TRUE)[[1]]
    cat(pop, sub("L", "", parts[1]), parts[2], sprintf("%.10f", freq[pop, column]), "\n")
  }
