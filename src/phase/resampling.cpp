// Whole-table operations of the phenotype table used by the tests and samplers: the allele permutation of the
// linkage-disequilibrium test, the explosion into one entry per individual, the degrees of freedom of a two-locus
// table and the resampling of two-locus individuals under linkage equilibrium (recessive data).
#include <climits>
#include <cstdio>
#include <new>
#include <ostream>
#include <utility>
#include <vector>

#include "foundation/array_vector.h"
#include "foundation/errors.h"
#include "foundation/random.h"
#include "project/phen_table.h"

namespace {

// The first allele of entry k of a one-locus table, or null.
TAllele* first_allele(const TPopHaploDB& table, int k)
{
    const TPopHaplotype* h = table.haplotypes.slots[k];
    return h && h->alleles.item_count > 0 ? h->alleles.slots[0] : nullptr;
}

// The allele treated as recessive at the locus of a one-locus table: the first allele of that locus in the
// database, the locus named by the first allele of the table's first entry.
TAllele* recessive_allele_of(const TPopHaploDB& table, TAlleleDB& db)
{
    if (table.haplotypes.item_count == 0) return nullptr;
    const TAllele* a = first_allele(table, 0);
    if (!a || a->locus < 0 || a->locus >= db.item_count) return nullptr;
    const TLocus* locus = db.slots[a->locus];
    return locus && locus->item_count > 0 ? locus->slots[0] : nullptr;
}

// c[0] = 0, c[k + 1] = c[k] + frequency of entry k. False when the frequencies do not add up to 1 within 0.001.
bool cumulative_frequencies(const TPopHaploDB& table, std::vector<double>& c)
{
    const int n = table.haplotypes.item_count;
    c.assign(n + 1, 0.0);
    for (int k = 0; k < n; ++k) c[k + 1] = c[k] + table.haplotypes.slots[k]->frequency;
    const double excess = c[n] - 1.0;
    return !(excess > 0.001 || excess < -0.001);
}

// The allele a deviate selects: the entry k with c[k] < u <= c[k + 1]. A deviate of 0 selects the first entry of
// positive frequency, one above the last sum (frequencies a little short of 1) the last such entry.
TAllele* draw_allele(double u, const double* c, int count, const TPopHaploDB& table)
{
    int first_positive = -1;
    int last_positive = -1;
    for (int k = 0; k < count; ++k) {
        if (c[k] < u && u <= c[k + 1]) return first_allele(table, k);
        if (c[k + 1] > c[k]) {
            if (first_positive < 0) first_positive = k;
            last_positive = k;
        }
    }
    const int k = u <= 0.0 ? first_positive : last_positive;
    return k >= 0 ? first_allele(table, k) : nullptr;
}

}  // namespace

void TPhenDB::permute_alleles(const int* locus_list, int* seed)
{
    const int m = locus_list[0];
    if (m != 1 && m != 2) message_log.print_message(ERROR, "TPhenDB::permute_alleles()", 118);
    if (m <= 0) return;
    const int n = phenotypes.item_count;
    const int copies = 2 * n;
    MY_TArrayAsVector<TAllele*> pool(copies, 50);
    for (int k = 0; k < n; ++k) {
        const TPhenotype* p = phenotypes.slots[k];
        for (const TPopHaplotype* h : {p->hapl1, p->hapl2})
            if (h && h->alleles.item_count > 0) pool.Add(h->alleles.slots[0]);
    }
    if (pool.item_count != copies) message_log.print_message(WARNING, "TPhenDB::permute_alleles", 118);
    const int held = pool.item_count;
    for (int i = 0; i < held; ++i) {
        const int j = static_cast<int>(ran3(seed) * (held - i) + i);
        if (j >= held) {
            message_log.print_message(ERROR, "TPhenDB::permute_alleles()", 107);
            return;
        }
        std::swap(pool.slots[i], pool.slots[j]);
    }
    int written = 0;
    for (int k = 0; k < n; ++k) {
        const TPhenotype* p = phenotypes.slots[k];
        for (TPopHaplotype* h : {p->hapl1, p->hapl2})
            if (h && h->alleles.item_count > 0 && written < held) h->alleles.slots[0] = pool.slots[written++];
    }
    if (written != copies) message_log.print_message(ERROR, "TPhenDB::permute_alleles()", 119);
}

void TPhenDB::explode_base()
{
    const int n = phenotypes.item_count;
    int total = 0;
    for (int k = 0; k < n; ++k) {
        TPhenotype* p = phenotypes.slots[k];
        const int e = static_cast<int>(p->count + 0.0001);
        if (e > 1) p->rel_freq /= e;
        p->count = 1.0;
        for (int c = 1; c < e; ++c) {
            TPhenotype* copy = new (std::nothrow) TPhenotype;
            if (copy) *copy = *p;
            if (!copy || phenotypes.Add(copy) == 0) {
                delete copy;
                message_log.print_message(MEMORY, "TPhenDB::explode_base()", 0);
                return;
            }
        }
        total += e;
    }
    if (phenotypes.item_count != total) message_log.print_message(ERROR, "TPhenDB::explode_base()", 120);
}

int TPhenDB::ld_degrees_of_freedom()
{
    MY_TArrayAsVector<TAllele*> first(10, 10);
    MY_TArrayAsVector<TAllele*> second(10, 10);
    for (int k = 0; k < phenotypes.item_count; ++k) {
        const TPhenotype* p = phenotypes.slots[k];
        for (const TPopHaplotype* h : {p->hapl1, p->hapl2})
            if (!h || h->alleles.item_count < 2) return 1;
        for (const TPopHaplotype* h : {p->hapl1, p->hapl2}) {
            if (first.Find(h->alleles.slots[0]) == INT_MAX) first.Add(h->alleles.slots[0]);
            if (second.Find(h->alleles.slots[1]) == INT_MAX) second.Add(h->alleles.slots[1]);
        }
    }
    return (first.item_count - 1) * (second.item_count - 1);
}

void TPhenDB::resample(int n, const TPopHaploDB& first_table, const TPopHaploDB& second_table, int* seed,
                       TAlleleDB& allele_db)
{
    phenotypes.Flush();
    TAllele* recessive_first = recessive_allele_of(first_table, allele_db);
    TAllele* recessive_second = recessive_allele_of(second_table, allele_db);
    std::vector<double> cum_first;
    std::vector<double> cum_second;
    if (!cumulative_frequencies(first_table, cum_first) || !cumulative_frequencies(second_table, cum_second)) {
        if (log_stream) *log_stream << "     TPhenDB::resample:  summ of freqs is not 1" << std::endl;
        return;
    }
    for (int i = 0; i < n; ++i) {
        TPhenotype* p = new (std::nothrow) TPhenotype;
        if (!p || phenotypes.Add(p) == 0) {
            delete p;
            message_log.print_message(MEMORY, "TPhenDB::resample()", 0);
            return;
        }
        p->name = "UNKNOWN";
        p->count = 0.0;
        p->build_resam_pheno(n, 2 * i, cum_first.data(), first_table.haplotypes.item_count, cum_second.data(),
                             second_table.haplotypes.item_count, first_table, second_table, seed, allele_db,
                             recessive_first, recessive_second);
    }
}

void TPhenotype::build_resam_pheno(int n, int base, const double* cum_first, int count_first,
                                   const double* cum_second, int count_second, const TPopHaploDB& first_table,
                                   const TPopHaploDB& second_table, int* seed, TAlleleDB& allele_db,
                                   TAllele* recessive_first, TAllele* recessive_second)
{
    static_cast<void>(allele_db);
    TPopHaplotype* first = new (std::nothrow) TPopHaplotype;
    TPopHaplotype* second = new (std::nothrow) TPopHaplotype;
    if (!first || !second) {
        delete first;
        delete second;
        message_log.print_message(MEMORY, "TPhenotype::build_resam_pheno()", 0);
        return;
    }
    delete hapl1;
    delete hapl2;
    hapl1 = first;
    hapl2 = second;
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", base);
    name = digits;
    count = 1.0;
    rel_freq = 1.0 / n;
    probability = 0.0;
    num_resolutions = 0;
    het_loci = 2;
    const double u_a1 = static_cast<double>(ran3(seed));
    const double u_b1 = static_cast<double>(ran3(seed));
    const double u_a2 = static_cast<double>(ran3(seed));
    const double u_b2 = static_cast<double>(ran3(seed));
    TAllele* a1 = draw_allele(u_a1, cum_first, count_first, first_table);
    TAllele* b1 = draw_allele(u_b1, cum_second, count_second, second_table);
    TAllele* a2 = draw_allele(u_a2, cum_first, count_first, first_table);
    TAllele* b2 = draw_allele(u_b2, cum_second, count_second, second_table);
    // One recessive allele is hidden by the other; two stay.
    if (a1 == recessive_first) a1 = a2;
    if (a2 == recessive_first) a2 = a1;
    if (b1 == recessive_second) b1 = b2;
    if (b2 == recessive_second) b2 = b1;
    hapl1->set_allele_pair(base, a1, b1);
    hapl2->set_allele_pair(base + 1, a2, b2);
    text1 = "";
    text2 = "";
}
