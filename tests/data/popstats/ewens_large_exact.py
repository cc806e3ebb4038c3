#!/usr/bin/python3
# Exact reference values for samples of up to 4,999 genes (tests/popstats/ewens_large_test.cpp): theta(k) with
# its 95 % interval, ln P(K >= k) and Fu's FS, from exact Stirling numbers of the first kind (Python integers)
# and 40-digit arithmetic (python3-mpmath). Not run by CI; rerun with
#   /usr/bin/python3 ewens_large_exact.py
# from this folder (a few minutes) to regenerate ewens_large_exact.txt.
#
# Under the Ewens sampling formula P(K = i) = |s(n, i)| theta^i / (theta (theta + 1) ... (theta + n - 1)), and
# the denominator is the sum of the numerators over i = 1 .. n. The interval's bounds solve P(K < k) = 0.025
# (upper) and P(K < k) + P(K = k) = 0.975 (lower); the estimate solves E[K] = sum theta / (theta + i) = k.
# FS = ln(S' / (1 - S')) with S' = P(K >= k).
from mpmath import mp, mpf, log

mp.dps = 40

SIZES = [10, 60, 300, 800, 1400, 1542, 2000, 3000, 4990, 4999]
# Samples on which the old values were found wrong, and the one of the pass test just below the size limit
# (sample_pass_test.cpp); 22.398 is the theta(pi) of one of them.
NAMED = [(60, 59), (300, 120), (800, 400), (1400, 600), (2000, 995), (3000, 600), (4999, 991), (4999, 995),
         (4999, 1200)]
THETAS_FS = [mpf(1), mpf("22.398"), mpf(250)]


def allele_counts(n):
    ks = {2, 5, n // 10, n // 5, n // 2, n - 1}
    ks |= {k for m, k in NAMED if m == n}
    return sorted(k for k in ks if 1 < k < n)


def stirling_rows(sizes):
    """|s(n, i)| for i = 0 .. n of each size asked for, by |s(m, r)| = |s(m-1, r-1)| + (m-1) |s(m-1, r)|."""
    wanted = set(sizes)
    rows = {}
    row = [0, 1]
    if 1 in wanted:
        rows[1] = row
    for m in range(2, max(sizes) + 1):
        m1 = m - 1
        row = [0] + [row[r - 1] + m1 * row[r] for r in range(1, m)] + [1]
        if m in wanted:
            rows[m] = row
    return rows


class Sample:
    def __init__(self, row):
        self.n = len(row) - 1
        self.s = [mpf(c) for c in row]

    def numerators(self, theta):
        out = [mpf(0)] * (self.n + 1)
        p = mpf(1)
        for i in range(1, self.n + 1):
            p *= theta
            out[i] = self.s[i] * p
        return out

    def below_and_exact(self, k, theta):
        a = self.numerators(theta)
        total = sum(a)
        below = sum(a[1:k]) / total
        exact = a[k] / total if k < self.n else mpf(0)  # the computation reads P(K = n) as 0
        return below, exact

    def log_tails(self, k, theta):
        a = self.numerators(theta)
        total = sum(a)
        return log(sum(a[1:k]) / total), log(sum(a[k:]) / total)

    def expected(self, theta):
        return sum(theta / (theta + i) for i in range(self.n))


def root_decreasing(f, target, start):
    """theta where the decreasing f crosses target, to about 22 digits, by bisection on a bracket around start."""
    lo = hi = mpf(start)
    while f(lo) < target:
        lo /= 2
    while f(hi) > target:
        hi *= 2
    for _ in range(200):
        mid = (lo + hi) / 2
        if f(mid) > target:
            lo = mid
        else:
            hi = mid
        if hi - lo < hi * mpf("1e-22"):
            break
    return (lo + hi) / 2


def main():
    rows = stirling_rows(SIZES)
    with open("ewens_large_exact.txt", "w") as out:
        out.write("# L n k theta(k) lower upper: the estimate and the 95 % interval of theta(k)\n")
        out.write("# F n k theta ln(P(K >= k)) FS\n")
        for n in SIZES:
            sample = Sample(rows[n])
            for k in allele_counts(n):
                estimate = root_decreasing(lambda t: -sample.expected(t), -k, 1)
                upper = root_decreasing(lambda t: sample.below_and_exact(k, t)[0], mpf("0.025"), estimate)
                lower = root_decreasing(lambda t: sum(sample.below_and_exact(k, t)), mpf("0.975"), estimate)
                out.write("L %d %d %s %s %s\n" % (n, k, mp.nstr(estimate, 17), mp.nstr(lower, 17),
                                                  mp.nstr(upper, 17)))
                out.flush()
            for k in allele_counts(n) + [n]:
                for theta in THETAS_FS:
                    below, at_least = sample.log_tails(k, theta)
                    out.write("F %d %d %s %s %s\n" % (n, k, mp.nstr(theta, 17), mp.nstr(at_least, 17),
                                                      mp.nstr(at_least - below, 17)))


if __name__ == "__main__":
    main()
