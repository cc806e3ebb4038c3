#!/usr/bin/env python3
# Exact Ewens sampling distribution of the configurations of n genes in k alleles, given k, for the tests of the
# Ewens-Watterson and Slatkin exact tests. Kept beside the test and run by hand (not by CI):
#   python3 ewens_configurations.py > ewens_configurations.txt
#
# Every configuration (counts x_1 >= ... >= x_k, a_j alleles with j copies) has the conditional probability
#   n! / (|s(n,k)| prod_j j^a_j a_j!)
# computed exactly with rationals; their sum is asserted to be 1. For each configuration taken as the observed
# one the file gives, from the exact distribution:
#   E[F] and Var[F] of the homozygosity F = sum (x/n)^2,
#   P(F <= F_obs) (the Ewens-Watterson P value),
#   P(prod x >= prod x_obs) (the Slatkin P value: configurations whose product of counts is at least the
#     observed one, i.e. whose sum of ln x is at least as large),
#   and the mean and variance of the i-th largest count, i = 1..k.
# Line format: "config n k x_1 ... x_k prob EF VarF P_Watterson P_Slatkin mean_1 var_1 ... mean_k var_k".
from fractions import Fraction
from math import factorial, prod


def stirling_unsigned(n, k):
    s = [[0] * (n + 1) for _ in range(n + 1)]
    s[0][0] = 1
    for m in range(1, n + 1):
        for r in range(1, m + 1):
            s[m][r] = s[m - 1][r - 1] + (m - 1) * s[m - 1][r]
    return s[n][k]


def partitions(n, k, largest=None):
    if largest is None:
        largest = n
    if k == 0:
        if n == 0:
            yield ()
        return
    for x in range(min(n - (k - 1), largest), 0, -1):
        if x * k < n:
            break
        for rest in partitions(n - x, k - 1, x):
            yield (x,) + rest


def probability(config, n, k):
    denominator = stirling_unsigned(n, k)
    for j in set(config):
        a = config.count(j)
        denominator *= j ** a * factorial(a)
    return Fraction(factorial(n), denominator)


def main():
    for n, k in ((10, 3), (12, 4)):
        configs = list(partitions(n, k))
        probs = {c: probability(c, n, k) for c in configs}
        assert sum(probs.values()) == 1
        squares = {c: sum(x * x for x in c) for c in configs}
        EF = sum(probs[c] * Fraction(squares[c], n * n) for c in configs)
        EF2 = sum(probs[c] * Fraction(squares[c], n * n) ** 2 for c in configs)
        means = [sum(probs[c] * c[i] for c in configs) for i in range(k)]
        variances = [sum(probs[c] * c[i] ** 2 for c in configs) - means[i] ** 2 for i in range(k)]
        for obs in configs:
            pw = sum(probs[c] for c in configs if squares[c] <= squares[obs])
            ps = sum(probs[c] for c in configs if prod(c) >= prod(obs))
            fields = ["config", str(n), str(k)] + [str(x) for x in obs]
            fields += ["%.17g" % float(v) for v in (probs[obs], EF, EF2 - EF * EF, pw, ps)]
            for i in range(k):
                fields += ["%.17g" % float(means[i]), "%.17g" % float(variances[i])]
            print(" ".join(fields))


main()
