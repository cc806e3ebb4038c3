# Observed and expected heterozygosity per locus of the microsatellite genotypes of adegenet_genotypes.txt (one
# individual per line, one "size/size" cell per locus, no missing data), as adegenet's summary() gives them.
# Kept beside the locus-table test and run by hand (not by CI), with r-cran-adegenet:
#   Rscript adegenet_het.R > adegenet_het.txt
# Line format: "locus Hobs Hexp"; adegenet's Hexp is 1 - sum p^2, without the factor n / (n - 1).
suppressMessages(library(adegenet))
cells <- read.table("adegenet_genotypes.txt", colClasses = "character")
colnames(cells) <- paste0("L", seq_len(ncol(cells)))
x <- df2genind(cells, sep = "/", ploidy = 2)
s <- summary(x)
for (l in names(s$Hobs)) cat(sprintf("%s %.17g %.17g\n", l, s$Hobs[[l]], s$Hexp[[l]]))
