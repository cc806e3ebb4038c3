# Reads this converter's GenePop and Phylip files with adegenet and ape and
# writes what they find (for GenePop the populations, their sizes and the
# alleles per locus), writes a Phylip file with ape for our reader, and
# reads Phylip files mixing spaced and unspaced bases as ape reads them, and
# one whose names ape padded to 9 columns with a line of one base too many,
# two whose names of 9 characters and one blank hold such a line, a
# sequential file whose first sequence stands on one line, and one whose
# names stand alone on their lines above their sites; and the alleles
# of each individual of a GenePop file holding genotypes missing at one gene
# copy (biopython.py reads that file with Biopython).
# Run once from this folder (Rscript crosscheck.R); the test compares its
# stored output with the converter's own reading. Not run by CI.
suppressMessages({ library(adegenet); library(ape) })

genepop_summary <- function(file, ncode) {
  copy <- tempfile(fileext = ".gen")
  file.copy(file, copy)
  g <- read.genepop(copy, ncode = ncode, quiet = TRUE)
  # A population is named after its last individual: samples whose last
  # individuals share a name would be read as one.
  c(paste("file", file),
    paste("populations", nPop(g)),
    paste("individuals per population", paste(as.integer(table(pop(g))), collapse = " ")),
    paste("alleles per locus", paste(as.integer(nAll(g)), collapse = " ")))
}

# same_last.gen holds haplotypes (one allele and "00" a locus), two of its
# samples ending with the same haplotype; same_last_diploid.gen two samples
# whose individuals are numbered afresh in each; lower_diploid.gen DNA given
# in lower case in part, with "n" for the missing "N"; half_missing.gen
# genotypes missing at one gene copy ("0200") and at both ("0000").
out <- c(genepop_summary("islands.gen", 2L), genepop_summary("many.gen", 3L),
         genepop_summary("same_last.gen", 2L), genepop_summary("same_last_diploid.gen", 2L),
         genepop_summary("lower_diploid.gen", 2L), genepop_summary("half_missing.gen", 2L))

# Each individual of half_missing.gen, its alleles at each locus as adegenet
# reads them, sorted, or NA: a genotype missing at one copy gives an allele
# "00", one missing at both is missing.
copy <- tempfile(fileext = ".gen")
invisible(file.copy("half_missing.gen", copy))
g <- read.genepop(copy, ncode = 2L, quiet = TRUE)
counts <- tab(g)
out <- c(out, "file half_missing.gen alleles")
for (ind in rownames(counts)) {
  per_locus <- sapply(locNames(g), function(locus) {
    row <- counts[ind, startsWith(colnames(counts), paste0(locus, "."))]
    if (all(is.na(row))) "NA" else paste(sort(rep(sub(".*\\.", "", names(row)), row)), collapse = " ")
  })
  out <- c(out, paste(ind, paste(per_locus, collapse = " | ")))
}

d <- read.dna("once.phy", format = "sequential", as.character = TRUE)
out <- c(out, "file once.phy", paste("sequences", paste(rownames(d), collapse = " ")),
         paste("sites", paste(rep(ncol(d), nrow(d)), collapse = " ")))
writeLines(out, "r_readings.txt")

# Sequences written by ape, one line each. ape pads the names to the longest
# name and one blank: with a longest name of 9 characters that is the
# 10-character name field of the layout.
seqs <- list(first = "ACGTACGTAC", second_nm = "ACGTTCGTAA", x = "ACG-ACGTNN")
m <- do.call(rbind, lapply(seqs, function(s) strsplit(tolower(s), "")[[1]]))
rownames(m) <- names(seqs)
write.dna(as.DNAbin(m), "ape_written.phy", format = "sequential", nbcol = -1, colsep = "")
writeLines(paste(rownames(m), toupper(apply(m, 1, paste, collapse = ""))), "ape_written.txt")

# The same with ape's defaults: names padded to the longest name and one
# blank, sites in groups of ten separated by blanks.
seqs <- list(No305 = "NTTCGAACGGCTACCTTCAGCCGAT", No304 = "ATTCGAACGGCTACCTTCAGCCGAA", No1 = "ATTCGAACGGNTACC-TCAGCCGAT")
m <- do.call(rbind, lapply(seqs, function(s) strsplit(tolower(s), "")[[1]]))
rownames(m) <- names(seqs)
write.dna(as.DNAbin(m), "ape_default.phy", format = "sequential")
writeLines(paste(rownames(m), toupper(apply(m, 1, paste, collapse = ""))), "ape_default.txt")

# One line a sequence, spaced and unspaced bases mixed, in both orders: ape
# drops the blanks of every line.
for (mixed in c("mixed_spaced_first", "mixed_unspaced_first")) {
  d <- read.dna(paste0(mixed, ".phy"), format = "sequential", as.character = TRUE)
  writeLines(paste(rownames(d), toupper(apply(d, 1, paste, collapse = ""))), paste0(mixed, ".txt"))
}

# Names of 8 characters, which ape pads to 9 columns: every name ends at its
# blank. Given one base too many, one line holds the sites declared only
# after a name of 10 columns that would take that base; ape refuses the file.
seqs <- list(CY012160 = "ACGTACGTAC", CY012161 = "ACGTTCGTAA", CY012162 = "ACG-ACGTNN")
m <- do.call(rbind, lapply(seqs, function(s) strsplit(tolower(s), "")[[1]]))
rownames(m) <- names(seqs)
write.dna(as.DNAbin(m), "ape_names_of_8.phy", format = "sequential", nbcol = -1, colsep = "")
writeLines(paste(rownames(m), toupper(apply(m, 1, paste, collapse = ""))), "ape_names_of_8.txt")
lines <- readLines("ape_names_of_8.phy")
lines[3] <- sub(" ", " a", lines[3])
writeLines(lines, "base_in_name.phy")
verdict <- tryCatch({
  read.dna("base_in_name.phy", format = "sequential")
  "read"
}, error = function(e) "refused")
writeLines(verdict, "base_in_name.txt")

# As writeLines(paste(names, sequences)) writes a file: names of 9 characters
# and one blank, so that every line reads both ways, and one name of 8
# characters whose line holds one base too many, at the end of its sequence
# and, in a second file, at its start with the line first. ape refuses both:
# no name takes the blank and a base.
data(woodmouse)
w <- toupper(apply(as.character(woodmouse[1:4, 1:40]), 1, paste, collapse = ""))
seq_names <- c("AJ5119871", "L32687.1", "AJ5119873", "AJ5119874")
too_many <- list(base_too_many_end = 1:4, base_too_many_start = c(2, 1, 3, 4))
for (file in names(too_many)) {
  s <- w
  s[2] <- if (file == "base_too_many_end") paste0(s[2], "A") else paste0("A", s[2])
  writeLines(c("4 40", paste(seq_names, s)[too_many[[file]]]), paste0(file, ".phy"))
  verdict <- tryCatch({
    read.dna(paste0(file, ".phy"), format = "sequential")
    "read"
  }, error = function(e) "refused")
  writeLines(verdict, paste0(file, ".txt"))
}

# Sequential as write.dna wraps it, every 60 sites, but the first sequence
# joined on one line: ape reads each later sequence over its lines.
write.dna(woodmouse[1:4, 1:130], "wrapped.phy", format = "sequential")
lines <- readLines("wrapped.phy")
invisible(file.remove("wrapped.phy"))
writeLines(c(lines[1], paste(c(lines[2], trimws(lines[3:4])), collapse = " "), lines[-(1:4)]),
           "first_on_one_line.phy")
d <- read.dna("first_on_one_line.phy", format = "sequential", as.character = TRUE)
writeLines(paste(rownames(d), toupper(apply(d, 1, paste, collapse = ""))), "first_on_one_line.txt")

# Sequential with each name on a line of its own, padded with blanks to 10
# columns, and its sites on the lines below, 20 a line, the layout of
# phangorn's extdata/trees/seqfile.txt: ape takes the name before the blanks
# and the sites of the lines below it.
s <- toupper(apply(as.character(woodmouse[1:3, 1:50]), 1, paste, collapse = ""))
lines <- "3 50"
for (k in seq_along(s))
  lines <- c(lines, formatC(rownames(woodmouse)[k], width = -10),
             substring(s[k], seq(1, 50, 20), pmin(seq(20, 60, 20), 50)))
writeLines(lines, "names_on_own_lines.phy")
d <- read.dna("names_on_own_lines.phy", format = "sequential", as.character = TRUE)
writeLines(paste(rownames(d), toupper(apply(d, 1, paste, collapse = ""))), "names_on_own_lines.txt")
