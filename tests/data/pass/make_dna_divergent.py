#!/usr/bin/env python3
"""Writes dna_divergent.kzp, the divergent DNA fixture of the expansion-fit runs: one sample of 12 sequences of
150 sites, each a copy of one random ancestor with about a tenth of its sites changed to another base, so that two
sequences differ at 14 to 44 sites (about a fifth, as in the benchmark's 290 differences of 1,500 sites). The
spatial fits of such a sample sum many products below the smallest normal double. Kept beside the fixture, not run
by the tests; rerun it only to change the fixture (python3 make_dna_divergent.py)."""
import os
import random

SITES = 150
SEQUENCES = 12
CHANGED = 0.1
BASES = "ACGT"


def main():
    rng = random.Random(2061)
    ancestor = [rng.choice(BASES) for _ in range(SITES)]
    seqs = []
    for _ in range(SEQUENCES):
        seqs.append("".join(c if rng.random() >= CHANGED else rng.choice([b for b in BASES if b != c])
                            for c in ancestor))
    lines = ["# Twelve divergent sequences of 150 sites (make_dna_divergent.py): 14 to 44 differences a pair.",
             "[Profile]", '  Title = "Divergent DNA"', "  NbSamples = 1", "  DataType = DNA", "  GenotypicData = 0",
             "  LocusSeparator = NONE", "  MissingData = '?'", "", "[Data]", "  [[Samples]]",
             '    SampleName = "divergent"', "    SampleSize = %d" % SEQUENCES, "    SampleData = {"]
    lines += ["      d%02d 1 %s" % (h + 1, s) for h, s in enumerate(seqs)]
    lines += ["    }"]
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "dna_divergent.kzp"), "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
