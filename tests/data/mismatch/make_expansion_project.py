#!/usr/bin/env python3
"""Writes expansion.kzp, the DNA fixture of the mismatch tests: two samples of 50 gene copies and 300 sites,
"star" grown from a sudden expansion (tau 6, theta0 0.5, theta1 200: nearly every pair coalesces before the
expansion, so the genealogy is star-like and the mismatch distribution a wave) and "equilibrium" from a
population of constant size (theta 6: a ragged distribution). Kept beside the fixture, not run
by the tests; rerun it only to change the fixture (python3 make_expansion_project.py). Also writes
expansion_pair_counts.txt: per sample, the number of pairs of gene copies at 0, 1, 2, ... differences, counted
over every pair and every site."""
import os
import random
import sys

# The project-file writers of the site-check fixtures.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "popstats"))
from make_dna_fixtures import project, sample_block  # noqa: E402

SITES = 300
COPIES = 50
BASES = "ACGT"


def genealogy(rng, n, size_at):
    """Coalescence times (units of 2N generations at present) and the tree as (time, left, right) rows, with a
    piecewise population size size_at(t) relative to the present one, by thinning the rate b(b-1)/2."""
    lineages = list(range(n))
    nodes = {i: (0.0, None, None) for i in range(n)}
    t = 0.0
    next_id = n
    while len(lineages) > 1:
        b = len(lineages)
        rate = b * (b - 1) / 2.0
        smallest = min(size_at(t), size_at(1e9))
        while True:
            t += rng.expovariate(rate / smallest)
            if rng.random() < smallest / size_at(t):
                break
        i, j = rng.sample(range(b), 2)
        a, c = lineages[i], lineages[j]
        for k in sorted((i, j), reverse=True):
            lineages.pop(k)
        nodes[next_id] = (t, a, c)
        lineages.append(next_id)
        next_id += 1
    return nodes, lineages[0]


def sequences(rng, nodes, root, theta, n):
    """Leaf sequences under infinite sites: every mutation at a fresh site, to another base."""
    ancestral = [rng.choice(BASES) for _ in range(SITES)]
    free = list(range(SITES))
    rng.shuffle(free)
    leaves = {}

    def walk(node, seq):
        time, left, right = nodes[node]
        if left is None:
            leaves[node] = "".join(seq)
            return
        for child in (left, right):
            child_seq = list(seq)
            length = time - nodes[child][0]
            # Poisson number of mutations of mean theta / 2 per unit of branch length.
            count, limit, product = 0, pow(2.718281828459045, -theta / 2.0 * length), rng.random()
            while product > limit:
                count += 1
                product *= rng.random()
            for _ in range(count):
                site = free.pop()
                child_seq[site] = rng.choice([b for b in BASES if b != child_seq[site]])
            walk(child, child_seq)

    walk(root, ancestral)
    return [leaves[i] for i in range(n)]


def distinct_block(name, seqs, prefix):
    """The sample block of the distinct sequences, the most frequent first, named prefix1, prefix2, ..."""
    counts = {}
    for s in seqs:
        counts[s] = counts.get(s, 0) + 1
    ordered = sorted(counts.items(), key=lambda item: (-item[1], item[0]))
    ids = [f"{prefix}{k + 1}" for k in range(len(ordered))]
    return sample_block(name, ids, [s for s, _ in ordered], [c for _, c in ordered], set())


def main():
    rng = random.Random(20240611)
    theta1, theta0, tau = 200.0, 0.5, 6.0
    expansion = tau / theta1
    nodes, root = genealogy(rng, COPIES, lambda t: 1.0 if t < expansion else theta0 / theta1)
    star = sequences(rng, nodes, root, theta1, COPIES)
    nodes, root = genealogy(rng, COPIES, lambda t: 1.0)
    equilibrium = sequences(rng, nodes, root, 6.0, COPIES)

    text = project(
        "Expansion and equilibrium",
        [
            "Two DNA samples of 50 gene copies and 300 sites for the mismatch analyses, written by",
            "make_expansion_project.py: one grown from a sudden expansion, one at equilibrium.",
        ],
        [distinct_block("star", star, "s"), distinct_block("equilibrium", equilibrium, "e")],
    )
    with open("expansion.kzp", "w") as f:
        f.write(text)
    with open("expansion_pair_counts.txt", "w") as f:
        for name, seqs in (("star", star), ("equilibrium", equilibrium)):
            counts = [0] * (SITES + 1)
            for i in range(len(seqs)):
                for j in range(i):
                    counts[sum(a != b for a, b in zip(seqs[i], seqs[j]))] += 1
            last = max(k for k, c in enumerate(counts) if c)
            f.write(name + " " + " ".join(str(c) for c in counts[: last + 1]) + "\n")


if __name__ == "__main__":
    main()
