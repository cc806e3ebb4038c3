# The FST of the one-group AMOVA of ../dna_own_matrix.kzp by hand, from each of
# the distances a run may use: the project's own matrix, the pairwise
# differences of the sequences, and haplotype identity (conventional FST); and
# of ../frequency_own_matrix.kzp (its three samples in one group), from its own
# matrix and from haplotype identity. Run once (python3 own_matrix.py); the tests
# GenStructRun.SetAsideMatrixIsSaid and OwnMatrixRun.* hold the values it
# prints. Not run by CI.
seqs = {"h1": "ACGTACGA", "h2": "ACGTATGA", "h3": "TCGAATGC", "h4": "TTGAAAGC"}
given = {("h2", "h1"): 2, ("h3", "h1"): 1, ("h3", "h2"): 1, ("h4", "h1"): 3, ("h4", "h2"): 3, ("h4", "h3"): 2}
samples = [{"h1": 3, "h2": 1}, {"h3": 2, "h4": 2}, {"h1": 1, "h3": 1, "h4": 2}]


def fst(distance, samples=samples):
    """Among-samples share of the variance; `distance` is the squared distance of two haplotypes."""
    def ssd(sample):
        copies = [h for h, n in sample.items() for _ in range(n)]
        return sum(distance(copies[i], copies[j]) for i in range(len(copies)) for j in range(i + 1, len(copies))) / len(copies)
    sizes = [sum(s.values()) for s in samples]
    n_all = sum(sizes)
    within = sum(ssd(s) for s in samples)
    pooled = {}
    for s in samples:
        for h, n in s.items():
            pooled[h] = pooled.get(h, 0) + n
    among = ssd(pooled) - within
    n0 = (n_all - sum(n * n for n in sizes) / n_all) / (len(samples) - 1)
    sw = within / (n_all - len(samples))
    sa = (among / (len(samples) - 1) - sw) / n0
    return sa / (sa + sw)


def matrix(a, b):
    return 0 if a == b else given.get((a, b), given.get((b, a)))


def differences(a, b):
    return sum(x != y for x, y in zip(seqs[a], seqs[b]))


for name, d in (("matrix", matrix), ("pairwise differences", differences), ("conventional", lambda a, b: int(a != b))):
    print("%s: FST %.5f" % (name, fst(d)))

counts = [{"x": 5, "y": 2}, {"y": 1, "z": 2}, {"z": 4}]
counts_given = {("y", "z"): 2, ("x", "z"): 0, ("x", "y"): 2}


def counts_matrix(a, b):
    return 0 if a == b else counts_given.get((a, b), counts_given.get((b, a)))


for name, d in (("counts, matrix", counts_matrix), ("counts, conventional", lambda a, b: int(a != b))):
    print("%s: FST %.5f" % (name, fst(d, counts)))


# The project's matrix with a negative distance between h3 and h2 (the row of h3 written "1 -0.0002 0"), which a
# run reads as written.
negative = dict(given)
negative[("h3", "h2")] = -0.0002
print("matrix, h3-h2 -0.0002: FST %.5f" % fst(lambda a, b: 0 if a == b else negative.get((a, b), negative.get((b, a)))))

# ape's woodmouse matrix of ../../convert/crosscheck/woodmouse (15 labels, rows with their diagonal) read with
# MatrixSize = 14: the 14 first haplotypes, the samples of that folder without h15, all in one group.
with open("../../convert/crosscheck/woodmouse/wm.dis") as f:
    lines = f.read().split("\n")
wm_labels = lines[0].split()
wm = {}
for r, line in enumerate(lines[1:15]):
    for c, value in enumerate(line.split()):
        wm[(wm_labels[r], wm_labels[c])] = float(value)
wm_samples = [{"h1": 3, "h2": 1, "h3": 2, "h4": 1}, {"h5": 2, "h6": 2, "h7": 1, "h8": 1},
              {"h9": 1, "h10": 3, "h11": 2, "h12": 1}, {"h13": 2, "h14": 1}]
print("woodmouse, 14 rows, one group: FST %.5f" % fst(lambda a, b: wm.get((a, b), wm.get((b, a))), wm_samples))
