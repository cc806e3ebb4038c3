#!/usr/bin/env python3
"""Writes the DNA fixtures of the within-sample statistics tests, from a fixed seed:

dna_gaps.kzp   two samples of about 30 gene copies over 300 sites, with gaps (an all-gap column among them),
               missing data (one column missing in many copies), ambiguity letters and unequal base composition;
dna_clean.kzp  one sample of 30 gene copies over 300 sites without gaps, missing data or ambiguity letters;
dna_clean.fasta the same sample, one row per gene copy, for the cross-check script of tests/popstats/oracles.

Run from this folder: python3 make_dna_fixtures.py
"""
import random

SITES = 300
BASES = "ACGT"
WEIGHTS = [0.35, 0.15, 0.20, 0.30]  # A C G T: unequal composition
TRANSITION = {"A": "G", "G": "A", "C": "T", "T": "C"}


def mutate(rng, seq, count):
    seq = list(seq)
    for _ in range(count):
        k = rng.randrange(len(seq))
        if rng.random() < 0.65:
            seq[k] = TRANSITION[seq[k]]
        else:
            seq[k] = rng.choice([b for b in BASES if b != seq[k] and b != TRANSITION[seq[k]]])
    return "".join(seq)


def lineages(rng, ancestor, n, depth):
    """n distinct haplotypes on a few branches: each branch shares mutations, each haplotype adds its own."""
    branches = [mutate(rng, ancestor, depth) for _ in range(3)]
    seqs = []
    while len(seqs) < n:
        s = mutate(rng, rng.choice(branches), rng.randint(1, depth))
        if s not in seqs:
            seqs.append(s)
    return seqs


def counts_summing_to(rng, n, total):
    counts = [1] * n
    for _ in range(total - n):
        counts[rng.randrange(n)] += 1
    return counts


def roughen(rng, seqs, gap_columns, all_gap_column, missing_column):
    """Gaps, missing data and ambiguity letters, as real alignments have them."""
    out = []
    for h, s in enumerate(seqs):
        s = list(s)
        for start, length in gap_columns:
            if (h + start) % 3 == 0:
                for k in range(start, start + length):
                    s[k] = "-"
        s[all_gap_column] = "-"
        if h % 2 == 0:
            s[missing_column] = "?"
        for _ in range(rng.randint(0, 3)):
            s[rng.randrange(SITES)] = "?"
        for _ in range(rng.randint(0, 2)):
            k = rng.randrange(SITES)
            if s[k] in "AG":
                s[k] = rng.choice("RNM")
            elif s[k] in "CT":
                s[k] = rng.choice("YKN")
        out.append("".join(s))
    return out


def sample_block(name, ids, seqs, counts, written):
    lines = ['    SampleName = "%s"' % name, "    SampleSize = %d" % sum(counts), "    SampleData = {"]
    for i, s, c in zip(ids, seqs, counts):
        if i in written:
            lines.append("      %s %d" % (i, c))
        else:
            lines.append("      %s %d %s" % (i, c, s))
            written.add(i)
    lines.append("    }")
    return lines


def project(title, comment, blocks):
    head = ["# " + line for line in comment] + [
        "[Profile]",
        '  Title = "%s"' % title,
        "  NbSamples = %d" % len(blocks),
        "  DataType = DNA",
        "  GenotypicData = 0",
        "  LocusSeparator = NONE",
        "  MissingData = '?'",
        "",
        "[Data]",
        "  [[Samples]]",
    ]
    body = []
    for b in blocks:
        body += b
    return "\n".join(head + body) + "\n"


def main():
    rng = random.Random(15)
    ancestor = "".join(rng.choices(BASES, WEIGHTS, k=SITES))

    # Two samples sharing two haplotypes.
    north = roughen(rng, lineages(rng, ancestor, 11, 6), [(40, 3), (121, 1), (250, 6)], 77, 200)
    south = roughen(rng, lineages(rng, ancestor, 10, 9), [(40, 3), (180, 2)], 77, 200)
    south[0], south[3] = north[2], north[5]
    north_ids = ["n%d" % (k + 1) for k in range(len(north))]
    south_ids = ["s%d" % (k + 1) for k in range(len(south))]
    south_ids[0], south_ids[3] = north_ids[2], north_ids[5]
    written = set()
    blocks = [
        sample_block("north", north_ids, north, counts_summing_to(rng, len(north), 30), written),
        sample_block("south", south_ids, south, counts_summing_to(rng, len(south), 32), written),
    ]
    comment = ["Written by make_dna_fixtures.py: two DNA samples with gaps, missing data,",
               "ambiguity letters and unequal base composition."]
    with open("dna_gaps.kzp", "w") as f:
        f.write(project("DNA with gaps and missing data", comment, blocks))

    clean = lineages(rng, ancestor, 14, 8)
    ids = ["c%d" % (k + 1) for k in range(len(clean))]
    counts = counts_summing_to(rng, len(clean), 30)
    comment = ["Written by make_dna_fixtures.py: one DNA sample without gaps, missing data",
               "or ambiguity letters; dna_clean.fasta holds it one gene copy per row."]
    with open("dna_clean.kzp", "w") as f:
        f.write(project("Clean DNA", comment, [sample_block("clean", ids, clean, counts, set())]))
    with open("dna_clean.fasta", "w") as f:
        for i, s, c in zip(ids, clean, counts):
            for copy in range(c):
                f.write(">%s_%d\n%s\n" % (i, copy + 1, s))


if __name__ == "__main__":
    main()
