# adegenet's nancycats as a project: 237 cats of 17 colonies genotyped at 9 microsatellite loci, unphased, one
# group of the 17 colonies. The colony P17 has no genotype at the fourth locus (fca45), which the locus-by-locus
# AMOVA therefore leaves out. Run by hand (not by CI), with r-cran-adegenet:
#   Rscript nancycats.R > nancycats.kzp
suppressMessages(library(adegenet))
data(nancycats)
x <- genind2df(nancycats, oneColPerAll = TRUE)
loci <- locNames(nancycats)
colonies <- levels(pop(nancycats))
allele <- function(r, l, copy) {
  v <- x[r, paste0(l, ".", copy)]
  if (is.na(v) || v == "NA") "?" else v
}
cat("# adegenet's nancycats (written by nancycats.R): 237 cats of 17 colonies at the microsatellite loci\n")
cat("# ", paste(loci, collapse = " "), "; \"?\" a missing allele.\n", sep = "")
cat("[Profile]\n  Title = \"nancycats\"\n  NbSamples = ", length(colonies), "\n  DataType = MICROSAT\n",
    "  GenotypicData = 1\n  GameticPhase = 0\n  LocusSeparator = WHITESPACE\n  MissingData = '?'\n\n",
    "[Data]\n  [[Samples]]\n", sep = "")
for (p in colonies) {
  rows <- which(x$pop == p)
  cat("    SampleName = \"", p, "\"\n    SampleSize = ", length(rows), "\n    SampleData = {\n", sep = "")
  for (r in rows) {
    head <- paste0("      ", rownames(x)[r], " 1 ")
    cat(head, paste(sapply(loci, allele, r = r, copy = 1), collapse = " "), "\n", sep = "")
    cat(strrep(" ", nchar(head)), paste(sapply(loci, allele, r = r, copy = 2), collapse = " "), "\n", sep = "")
  }
  cat("    }\n")
}
cat("\n  [[Structure]]\n    StructureName = \"colonies\"\n    NbGroups = 1\n    Group = {",
    paste0(" \"", colonies, "\"", collapse = ""), " }\n", sep = "")
