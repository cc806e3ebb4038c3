#!/usr/bin/env bash
# Reads the Phylip and GenePop files that kavrcore writes in translate mode
# with ape (read.dna) and adegenet (read.genepop): every Phylip file written
# for a two-sample DNA project (haplotypes, and unphased genotypes split into
# two sequences, also with names made unique that fill the 10 columns, a
# blank after them) must read with every sequence it holds, every GenePop
# file with every individual. Then round trips of ape's woodmouse: ape writes it
# interleaved (its default) and sequential wrapped every 60 sites, with its
# own names, names of 1 to 10 characters and names "Mouse_0001".."Mouse_0015";
# kavrcore converts each file to a project and back to Phylip, and ape must
# read every file written back with all its names, sequences and sites. The
# same for woodmouse with one taxon made only of "?" (a taxon lacking a gene
# of a concatenated alignment), and for the project missing_taxon.kzp written
# as Phylip and GenePop: no entry may be lost. Last, individuals whose names
# begin with a letter beyond ASCII, "_" or "-" go from GenePop into a project
# and back: adegenet must read each with the name the project gave it, "_"
# and its number in the file. Every GenePop file must read with one
# population a sample, also where samples end with the same haplotype
# (same_last.kzp) or the same individual's name (same_last_diploid.kzp).
# Prints one line per file; its output as last run is kept in
# written_files.txt beside this script. Not run by CI.
# Usage: written_files.sh [KAVRCORE]   (default: build/apps/kavrcore)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../.." && pwd)
kavrcore=${1:-$root/build/apps/kavrcore}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# convert SOURCE TARGET_FORMAT TARGET: one conversion of a project file.
convert() {
  printf '%s\n' "$work/" translate Kavrelin "$2" "$1" "$work/$3" >"$work/kav_run.txt"
  (cd "$work" && "$kavrcore" "$work/" >/dev/null)
}

cp "$here/coasts.kzp" "$here/coasts_diploid.kzp" "$here/long_names_diploid.kzp" "$here/missing_taxon.kzp" \
  "$here/same_last.kzp" "$here/same_last_diploid.kzp" "$work/"
cp "$root/tests/data/run/microsat_islands.kzp" "$root/tests/data/token/both/dna_regions.kzp" "$work/"
for project in coasts coasts_diploid long_names_diploid dna_regions missing_taxon; do
  convert "$work/$project.kzp" Phylip "$project.phy"
done
for project in coasts coasts_diploid dna_regions microsat_islands missing_taxon same_last same_last_diploid; do
  convert "$work/$project.kzp" Genepop "$project.gen"
done
printf 'Names\nLoc1\nLoc2\nPOP\n\303\205lesund, 0101 0202\n\303\230rsta-3, 0102 0202\n_R_AB123456.1, 0202 0101\n' \
  >"$work/names.gen"
printf '%s\n' "$work/" translate Genepop Kavrelin "$work/names.gen" "$work/names.kzp" 1 >"$work/kav_run.txt"
(cd "$work" && "$kavrcore" "$work/" >/dev/null)
convert "$work/names.kzp" Genepop "names_back.gen"

cd "$work"
# Woodmouse as ape writes it.
Rscript - <<'EOF'
suppressMessages(library(ape))
data(woodmouse)
named <- list(own = rownames(woodmouse),
              short = substring("abcdefghij", 1, rep_len(1:10, nrow(woodmouse))),
              mouse = sprintf("Mouse_%04d", seq_len(nrow(woodmouse))))
named$short <- paste0(named$short, c(rep("", 10), LETTERS[1:5]))
named$short <- substring(named$short, 1, 10)
for (set in names(named)) {
  x <- woodmouse
  rownames(x) <- named[[set]]
  write.dna(x, sprintf("wm_%s_interleaved.phy", set))
  write.dna(x, sprintf("wm_%s_sequential.phy", set), format = "sequential")
}
x <- as.character(woodmouse)
x[3, ] <- "?"
x <- as.DNAbin(x)
write.dna(x, "wm_missing_interleaved.phy")
write.dna(x, "wm_missing_sequential.phy", format = "sequential")
EOF
for file in wm_*.phy; do
  printf '%s\n' "$work/" translate Phylip Kavrelin "$work/$file" "$work/${file%.phy}.kzp" >"$work/kav_run.txt"
  "$kavrcore" "$work/" >/dev/null || echo "${file}: kavrcore could not read it"
  convert "$work/${file%.phy}.kzp" Phylip "${file%.phy}_back.phy"
done
Rscript - <<'EOF'
suppressMessages(library(ape))
data(woodmouse)
original <- toupper(apply(as.character(woodmouse), 1, paste, collapse = ""))
for (file in list.files(pattern = "_back[.]phy$")) {
  expected <- original
  if (startsWith(file, "wm_missing_")) expected[3] <- strrep("?", ncol(woodmouse))
  lines <- readLines(file)
  counts <- as.integer(strsplit(trimws(lines[1]), "[ ]+")[[1]])
  names <- trimws(substr(lines[-1], 1, 10))
  d <- read.dna(file, format = "sequential", as.character = TRUE)
  read_back <- toupper(apply(d, 1, paste, collapse = ""))
  whole <- nrow(d) == counts[1] && ncol(d) == counts[2] && identical(rownames(d), names) &&
    identical(unname(read_back), unname(expected))
  cat(sprintf("%s: ape read %d of %d sequences, %d of %d sites; names as written, sites as woodmouse's: %s\n",
              file, nrow(d), counts[1], ncol(d), counts[2], if (whole) "yes" else "NO"))
}
EOF
Rscript - <<'EOF'
suppressMessages({ library(ape); library(adegenet) })
# The sequences (gene copies) and individuals each project holds: every one
# must be written.
sequences_held <- c(coasts.phy = 5, coasts_diploid.phy = 6, long_names_diploid.phy = 8, dna_regions.phy = 12,
                    missing_taxon.phy = 4)
individuals_held <- c(coasts.gen = 5, coasts_diploid.gen = 3, dna_regions.gen = 12, microsat_islands.gen = 5,
                      missing_taxon.gen = 4, same_last.gen = 8, same_last_diploid.gen = 5)
samples_held <- c(coasts.gen = 2, coasts_diploid.gen = 2, dna_regions.gen = 3, microsat_islands.gen = 3,
                  missing_taxon.gen = 2, same_last.gen = 3, same_last_diploid.gen = 2)
for (file in names(sequences_held)) {
  lines <- readLines(file)
  counts <- as.integer(strsplit(trimws(lines[1]), "[ ]+")[[1]])
  names <- trimws(substr(lines[-1], 1, 10))
  sequences <- sub("^ ", "", substring(lines[-1], 11))
  d <- read.dna(file, format = "sequential", as.character = TRUE)
  read_back <- apply(d, 1, paste, collapse = "")
  whole <- counts[1] == sequences_held[[file]] && nrow(d) == counts[1] && ncol(d) == counts[2] &&
    identical(rownames(d), names) && identical(toupper(unname(read_back)), toupper(sequences))
  cat(sprintf(paste("%s: ape read %d of %d sequences (the project holds %d), %d of %d sites;",
                    "names and sites as written: %s\n"),
              file, nrow(d), counts[1], sequences_held[[file]], ncol(d), counts[2], if (whole) "yes" else "NO"))
}
for (file in names(individuals_held)) {
  lines <- readLines(file)
  pops <- which(toupper(trimws(lines)) == "POP")
  body <- lines[-seq_len(pops[1])]
  body <- body[toupper(trimws(body)) != "POP"]
  # adegenet removes the individuals without a scored locus (all codes 0):
  # the file holds them, adegenet reads the others.
  unscored <- sum(!grepl("[1-9]", sub("^[^,]*,", "", body)))
  individuals <- length(body) - unscored
  loci <- pops[1] - 2
  copy <- tempfile(fileext = ".gen")
  file.copy(file, copy)
  g <- read.genepop(copy, ncode = 2L, quiet = TRUE)
  whole <- length(body) == individuals_held[[file]] && nInd(g) == individuals && nLoc(g) == loci &&
    nPop(g) == samples_held[[file]] && anyDuplicated(sub(",.*", "", body)) == 0
  cat(sprintf(paste("%s: adegenet read %d of %d individuals with a scored locus (the file holds %d, the project %d)",
                    "in %d populations (the project holds %d samples), %d of %d loci; names unique: %s\n"),
              file, nInd(g), individuals, length(body), individuals_held[[file]], nPop(g), samples_held[[file]],
              nLoc(g), loci, if (whole) "yes" else "NO"))
}
copy <- tempfile(fileext = ".gen")
invisible(file.copy("names_back.gen", copy))
g <- read.genepop(copy, ncode = 2L, quiet = TRUE)
expected <- c("\u00c5lesund_1_1", "\u00d8rsta-3_2_2", "_R_AB123456.1_3_3")
read_names <- enc2utf8(unname(indNames(g)))
Encoding(read_names) <- "UTF-8"
cat(sprintf("names_back.gen: adegenet read %d individuals named %s; the names the project gave them, numbered: %s\n",
            nInd(g), paste(read_names, collapse = " "), if (identical(read_names, expected)) "yes" else "NO"))
EOF
