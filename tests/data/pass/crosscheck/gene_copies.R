# The gene copies of dna_gapfree.kzp as an ape DNAbin matrix, each haplotype repeated as often as it is counted;
# sourced by the crosscheck scripts beside it, run from the repository root.
library(ape)

here <- "tests/data/pass/crosscheck/"
lines <- readLines(paste0(here, "dna_gapfree.kzp"))
rows <- regmatches(lines, regexec("^\\s*(h[0-9]+)\\s+([0-9]+)\\s+([ACGT]+)\\s*$", lines))
rows <- rows[lengths(rows) == 4]
copies <- unlist(lapply(rows, function(r) rep(r[4], as.integer(r[3]))))
dna <- as.DNAbin(do.call(rbind, strsplit(tolower(copies), "")))
