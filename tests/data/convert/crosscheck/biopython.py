#!/usr/bin/env python3
# Reads half_missing.gen, a GenePop file this converter writes, with
# Biopython's Bio.PopGen.GenePop (Debian's python3-biopython) and writes each
# individual's alleles as it reads them, locus by locus, to
# biopython_readings.txt: a copy coded 0 is None, whatever the other copy.
# Run once from this folder (python3 biopython.py); the test compares its
# stored output with the converter's own reading. Not run by CI.
import Bio
from Bio.PopGen.GenePop import read

with open("half_missing.gen") as source:
    record = read(source)
lines = ["# Biopython " + Bio.__version__, "file half_missing.gen alleles"]
for population in record.populations:
    for name, loci in population:
        lines.append(name + " " + " | ".join(" ".join(str(allele) for allele in locus) for locus in loci))
with open("biopython_readings.txt", "w") as out:
    out.write("\n".join(lines) + "\n")
