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
# read every file written back with all its names, sequences and sites.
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

cp "$here/coasts.kzp" "$here/coasts_diploid.kzp" "$here/long_names_diploid.kzp" "$work/"
cp "$root/tests/data/run/microsat_islands.kzp" "$root/tests/data/token/both/dna_regions.kzp" "$work/"
for project in coasts coasts_diploid long_names_diploid dna_regions; do
  convert "$work/$project.kzp" Phylip "$project.phy"
done
for project in coasts coasts_diploid dna_regions microsat_islands; do
  convert "$work/$project.kzp" Genepop "$project.gen"
done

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
  lines <- readLines(file)
  counts <- as.integer(strsplit(trimws(lines[1]), "[ ]+")[[1]])
  names <- trimws(substr(lines[-1], 1, 10))
  d <- read.dna(file, format = "sequential", as.character = TRUE)
  read_back <- toupper(apply(d, 1, paste, collapse = ""))
  whole <- nrow(d) == counts[1] && ncol(d) == counts[2] && identical(rownames(d), names) &&
    identical(unname(read_back), unname(original))
  cat(sprintf("%s: ape read %d of %d sequences, %d of %d sites; names as written, sites as woodmouse's: %s\n",
              file, nrow(d), counts[1], ncol(d), counts[2], if (whole) "yes" else "NO"))
}
EOF
Rscript - <<'EOF'
suppressMessages({ library(ape); library(adegenet) })
for (file in c("coasts.phy", "coasts_diploid.phy", "long_names_diploid.phy", "dna_regions.phy")) {
  lines <- readLines(file)
  counts <- as.integer(strsplit(trimws(lines[1]), "[ ]+")[[1]])
  names <- trimws(substr(lines[-1], 1, 10))
  sequences <- sub("^ ", "", substring(lines[-1], 11))
  d <- read.dna(file, format = "sequential", as.character = TRUE)
  read_back <- apply(d, 1, paste, collapse = "")
  whole <- nrow(d) == counts[1] && ncol(d) == counts[2] && identical(rownames(d), names) &&
    identical(toupper(unname(read_back)), toupper(sequences))
  cat(sprintf("%s: ape read %d of %d sequences, %d of %d sites; names and sites as written: %s\n",
              file, nrow(d), counts[1], ncol(d), counts[2], if (whole) "yes" else "NO"))
}
for (file in c("coasts.gen", "coasts_diploid.gen", "dna_regions.gen", "microsat_islands.gen")) {
  lines <- readLines(file)
  pops <- which(toupper(trimws(lines)) == "POP")
  individuals <- length(lines) - pops[1] - (length(pops) - 1)
  loci <- pops[1] - 2
  copy <- tempfile(fileext = ".gen")
  file.copy(file, copy)
  g <- read.genepop(copy, ncode = 2L, quiet = TRUE)
  whole <- nInd(g) == individuals && nLoc(g) == loci
  cat(sprintf("%s: adegenet read %d of %d individuals in %d populations, %d of %d loci: %s\n",
              file, nInd(g), individuals, length(levels(pop(g))), nLoc(g), loci, if (whole) "yes" else "NO"))
}
EOF
