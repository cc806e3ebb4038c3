# The two FSTs of ../two_fsts.kzp from the distances by hand: the AMOVA of all
# data over the usable loci (a missing allele is no difference) and the sum of
# the variance components over loci (each locus on the gene copies that hold
# an allele there). Run once (python3 two_fsts.py); the test GenStructRun.
# TwoFstsOfMissingData holds the values it prints. Not run by CI.
east = [(1, 1, 1), (1, 2, None), (2, 1, 1), (1, 1, 2)]
west = [(2, 2, 2), (2, 2, None), (1, 2, 2), (2, 2, 1)]


def components(samples, loci):
    """Among- and total variance components of a one-group AMOVA, the distance
    being the number of loci at which two copies hold different alleles."""
    def distance(a, b):
        return sum(1 for l in loci if a[l] is not None and b[l] is not None and a[l] != b[l])

    def ssd(copies):
        n = len(copies)
        return sum(distance(copies[i], copies[j]) for i in range(n) for j in range(i + 1, n)) / n

    n_all = sum(len(s) for s in samples)
    among_df, within_df = len(samples) - 1, n_all - len(samples)
    within = sum(ssd(s) for s in samples)
    among = ssd([c for s in samples for c in s]) - within
    n0 = (n_all - sum(len(s) ** 2 for s in samples) / n_all) / among_df
    sigma_within = within / within_df
    sigma_among = (among / among_df - sigma_within) / n0
    return sigma_among, sigma_among + sigma_within


for name, loci in (("all data, loci 1 and 2 (level 0.05)", [0, 1]), ("all data, loci 1 to 3 (level 0.3)", [0, 1, 2])):
    a, t = components([east, west], loci)
    print("%s: FST %.5f" % (name, a / t))
a_sum = t_sum = 0.0
for locus in range(3):
    a, t = components([[c for c in s if c[locus] is not None] for s in (east, west)], [locus])
    a_sum += a
    t_sum += t
print("average over loci: FST %.5f (%.5f of %.5f)" % (a_sum / t_sum, a_sum, t_sum))
