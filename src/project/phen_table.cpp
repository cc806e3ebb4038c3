// Phase resolutions, phenotypes and phenotype tables. See phen_table.h.
#include "project/phen_table.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <unordered_set>
#include <utility>
#include <vector>

#include "foundation/errors.h"
#include "foundation/public.h"
#include "foundation/random.h"

namespace {

// Stands in for the logarithm of a probability that is not above zero, so that sums stay finite.
constexpr long double impossible_log_likelihood = -3.4028234663852886e38L;

// The allele at a position, null past the end of the list.
TAllele* allele_at(const TPopHaplotype* h, int k)
{
    // A null haplotype also gives null, so callers may ask about a phenotype's missing second
    // haplotype.
    return h && k < h->alleles.item_count ? h->alleles.slots[k] : nullptr;
}

// A copy of h for a phenotype to own, or null when h is null or memory runs out (then *failed is set).
TPopHaplotype* owned_copy(const TPopHaplotype* h, bool* failed)
{
    if (!h) return nullptr;
    TPopHaplotype* copy = new (std::nothrow) TPopHaplotype(*h);
    if (!copy) *failed = true;
    return copy;
}

// Resolutions are unordered pairs of table entries.
std::pair<std::uintptr_t, std::uintptr_t> pair_key(const TPopHaplotype* a, const TPopHaplotype* b)
{
    // The smaller address goes first, so (a, b) and (b, a) give one key. Only addresses are
    // compared: equal haplotypes at two addresses would give two keys.
    auto x = reinterpret_cast<std::uintptr_t>(a);
    auto y = reinterpret_cast<std::uintptr_t>(b);
    return x < y ? std::make_pair(x, y) : std::make_pair(y, x);
}

// The standard library has no hash for std::pair, so the set of listed resolutions needs this one.
struct PairHash {
    std::size_t operator()(const std::pair<std::uintptr_t, std::uintptr_t>& p) const
    {
        // Multiplying one half keeps pairs of an entry with itself apart; a bare exclusive or
        // would give 0 for all of them.
        return std::hash<std::uintptr_t>{}(p.first) * 31u ^ std::hash<std::uintptr_t>{}(p.second);
    }
};

}  // namespace

// ---- TGenotype -----------------------------------------------------------------------------------------------

TGenotype::TGenotype(TPopHaplotype* first, TPopHaplotype* second, double probability_)
    : hapl1(first), hapl2(second), probability(probability_)
{
}

// ---- TPhenotype ----------------------------------------------------------------------------------------------

TPhenotype::TPhenotype(const TPopHaplotype* first, const TPopHaplotype* second, int number)
    : count(1.0), rel_freq(0.0), probability(0.0), num_resolutions(0), hapl1(nullptr), hapl2(nullptr),
      genotypes(15, 50, kavr::slots_at_first_add), merged(0), het_loci(0), homozygous(0)
{
    char digits[16];
    my_itoa(number, digits, 10);
    name = digits;
    bool failed = false;
    hapl1 = owned_copy(first, &failed);
    hapl2 = owned_copy(second, &failed);
    if (failed) {
        // The report throws, and a constructor that throws runs no destructor.
        delete hapl1;
        delete hapl2;
        hapl1 = hapl2 = nullptr;
        message_log.print_message(MEMORY, "TPhenotype::TPhenotype(TPopHaplotype* , TPopHaplotype* , int)", 0);
    }
}

// Delegating to the default constructor completes the object first, so if the assignment throws,
// the destructor still runs and frees what was copied.
TPhenotype::TPhenotype(const TPhenotype& other) : TPhenotype() { *this = other; }

// The phenotype owns its two haplotypes; the haplotypes named by its resolutions are entries of a
// table and are not deleted here.
TPhenotype::~TPhenotype()
{
    delete hapl1;
    delete hapl2;
}

// Gives this phenotype haplotypes of its own. Copying of the resolutions stops at the first failed
// allocation, and null entries are skipped, so the list may be shorter than the source's.
TPhenotype& TPhenotype::operator=(const TPhenotype& other)
{
    if (this == &other) return *this;
    name = other.name;
    count = other.count;
    rel_freq = other.rel_freq;
    probability = other.probability;
    num_resolutions = other.num_resolutions;
    het_loci = other.het_loci;
    homozygous = other.homozygous;
    line = other.line;
    bool failed = false;
    // A failed copy yields null, so each pointer ends up either owned or null, never left at a
    // deleted haplotype.
    TPopHaplotype* first = owned_copy(other.hapl1, &failed);
    TPopHaplotype* second = owned_copy(other.hapl2, &failed);
    delete hapl1;
    delete hapl2;
    hapl1 = first;
    hapl2 = second;
    // Replaced, not appended to: a copy holds the source's resolutions only.
    genotypes.Flush();
    for (int k = 0; k < other.genotypes.item_count && !failed; ++k) {
        const TGenotype* g = other.genotypes.slots[k];
        if (!g) continue;
        TGenotype* copy = new (std::nothrow) TGenotype(*g);
        if (!copy || genotypes.Add(copy) == 0) {
            delete copy;
            failed = true;
        }
    }
    text1 = other.text1;
    text2 = other.text2;
    merged = other.merged;
    // Reported last, when the pointers and lists are consistent again, because the report may
    // throw.
    if (failed) message_log.print_message(MEMORY, "TPhenotype::operator=()", 0);
    return *this;
}

// Empties the allele lists but keeps the haplotype objects. Counts, frequencies, num_resolutions
// and het_loci keep their values.
void TPhenotype::clear()
{
    if (hapl1) hapl1->alleles.Flush();
    if (hapl2) hapl2->alleles.Flush();
    name = "";
    text1 = "";
    text2 = "";
    genotypes.Flush();
}

// Compares alleles by address, locus by locus and without regard to phase: A-C/B-D equals A-D/B-C,
// since both read A/B at the first locus and C/D at the second.
int TPhenotype::operator==(const TPhenotype& other) const
{
    // Without a first haplotype there are no alleles to compare, and the counts alone decide.
    if (!hapl1) return count == other.count ? 1 : 0;
    const int loci = hapl1->alleles.item_count;
    // Phenotypes of unequal shape are different rather than read past their ends.
    for (const TPopHaplotype* h : {hapl2, other.hapl1, other.hapl2})
        if (!h || h->alleles.item_count < loci) return 0;
    for (int k = 0; k < loci; ++k) {
        const TAllele* a1 = hapl1->alleles.slots[k];
        const TAllele* a2 = hapl2->alleles.slots[k];
        const TAllele* b1 = other.hapl1->alleles.slots[k];
        const TAllele* b2 = other.hapl2->alleles.slots[k];
        if (!((a1 == b1 && a2 == b2) || (a2 == b1 && a1 == b2))) return 0;
    }
    return 1;
}

// Also stores the result in het_loci. Alleles differ when their addresses differ, and a position
// missing from hapl2 counts as null, so it differs from any allele present in hapl1.
int TPhenotype::count_heterozygous_loci()
{
    het_loci = 0;
    if (!hapl1) return 0;
    for (int k = 0; k < hapl1->alleles.item_count; ++k)
        if (hapl1->alleles.slots[k] != allele_at(hapl2, k)) ++het_loci;
    return het_loci;
}

// Adds one to a binary counter whose lowest digit comes first: {1,1,0} (3) becomes {0,0,1} (4).
// When all n digits are 1 the carry is written to counter[n], so the array needs at least n + 1
// elements.
void TPhenotype::next_phase(int* counter, int n)
{
    int i = 0;
    while (i < n && counter[i]) {
        counter[i] = 0;
        ++i;
    }
    counter[i] = 1;
}

// Replaces the first haplotype for 0 and the second for 1; any other value changes nothing. When
// memory runs out the slot is null before the report is made.
void TPhenotype::set_pseudo_hapl(const TPopHaplotype& hapl, const int& which)
{
    if (which != 0 && which != 1) return;
    TPopHaplotype*& slot = which == 0 ? hapl1 : hapl2;
    // Copied before the old one goes, in case hapl is the old one.
    TPopHaplotype* copy = new (std::nothrow) TPopHaplotype(hapl);
    delete slot;
    slot = copy;
    if (!copy) message_log.print_message(MEMORY, "TPhenotype::set_pseudo_hapl()", 0);
}

// Adds every phase resolution to the list, with no condition to meet. Resolutions already in the
// list are kept.
void TPhenotype::build_genotypes(TPopHaploDB& table, TAlleleDB& allele_db, int recessive, char index_choice)
{
    enumerate_resolutions(table, allele_db, recessive, index_choice, nullptr);
}

// Lists only the resolutions whose two haplotypes, cut down to the masked loci, are both in
// condition_table with a frequency above threshold. The index choice is fixed at 0, so the
// recessive allele's locus is taken from the allele itself.
void TPhenotype::build_compatible_genotypes(const TPopHaploDB& condition_table, const int* condition_mask,
                                            TPopHaploDB& table, TAlleleDB& allele_db, int recessive, double threshold)
{
    // Lives for this call only and refers to the caller's table and mask. The last member is a
    // working haplotype that admits refills for each test.
    ResolutionCondition condition{&condition_table, condition_mask, threshold, TPopHaplotype()};
    enumerate_resolutions(table, allele_db, recessive, 0, &condition);
}

// Both haplotypes must pass, each cut down by the mask and looked up in the table.
bool TPhenotype::ResolutionCondition::admits(const TPopHaplotype& first, const TPopHaplotype& second)
{
    for (const TPopHaplotype* h : {&first, &second}) {
        masked.copy_masked(LocusFlags{mask}, *h);
        const TPopHaplotype* found = table->find(masked);
        // A frequency equal to the threshold is refused, and so is NaN, because the test is a
        // negated "greater than".
        if (!found || !(found->frequency > threshold)) return false;
    }
    return true;
}

// Works out the number of phases, then steps through them, rebuilding both haplotypes from the
// alleles as read, entering them in table and recording the pair. num_resolutions is input as well
// as output: a nonzero value left from before sets the number of phases in the plain form, and is
// then reset and counted anew.
void TPhenotype::enumerate_resolutions(TPopHaploDB& table, TAlleleDB& allele_db, int recessive, char index_choice,
                                       ResolutionCondition* condition)
{
    const char* const function_name =
        condition ? "TPhenotype::build_compatible_genotypes()" : "TPhenotype::build_genotypes()";
    const int loci = hapl1 ? hapl1->alleles.item_count : 0;
    // Also refreshes het_loci, before any of the early returns.
    const int h = count_heterozygous_loci();
    homozygous = h == 0 && recessive == 0 ? 1 : 0;
    if (h > 32) {
        message_log.print_message(ERROR, function_name, 114);
        return;
    }
    // Both allele sets are needed locus by locus; a phenotype without them has nothing to resolve.
    if (!hapl1 || !hapl2 || hapl2->alleles.item_count != loci) return;

    std::unique_ptr<int[]> het_positions(new (std::nothrow) int[h > 0 ? h : 1]);
    // Zeroed, so the first phase is the alleles as read. The elements past loci take the carry
    // that next_phase writes after the last phase of 2^loci.
    std::unique_ptr<int[]> counter(new (std::nothrow) int[loci + 6]());
    if (!het_positions || !counter) {
        message_log.print_message(MEMORY, "TPhenotype::build_genotypes()", 0);
        return;
    }
    for (int k = 0, n = 0; k < loci; ++k)
        if (hapl1->alleles.slots[k] != hapl2->alleles.slots[k]) het_positions[n++] = k;

    // With recessive handling but every locus heterozygous, no locus can hide a recessive allele,
    // so exchanging alleles is enough.
    const bool plain = recessive == 0 || h == loci;
    double wanted;
    // In the plain form, 3 heterozygous loci give 2^2 = 4 phases and 0 or 1 give a single one.
    // With recessive handling each locus has two states, so 3 loci give 2^3 = 8.
    if (plain)
        wanted = num_resolutions != 0 ? num_resolutions : (h < 2 ? 1.0 : std::pow(2.0, h - 1));
    else
        wanted = std::pow(2.0, loci);
    // More resolutions than an int counts (2^31 and up) cannot be enumerated.
    if (wanted > INT_MAX) {
        message_log.print_message(ERROR, function_name, 114);
        return;
    }
    // Converted only after the range test, since converting a double too large for int is
    // undefined.
    const int resolutions = static_cast<int>(wanted);
    num_resolutions = 0;

    // Resolutions already listed (from an earlier call) are not listed twice. Without recessive handling two
    // phases never give the same pair, so a first enumeration has nothing to look up.
    const bool unique_phases = plain && genotypes.item_count == 0;
    std::unordered_set<std::pair<std::uintptr_t, std::uintptr_t>, PairHash> listed;
    for (int k = 0; k < genotypes.item_count; ++k)
        if (const TGenotype* g = genotypes.slots[k]) listed.insert(pair_key(g->hapl1, g->hapl2));

    // Every field but the alleles and the known flag stays as copied here; each resolution starts again from the
    // alleles as read.
    TPopHaplotype work1(*hapl1);
    TPopHaplotype work2(*hapl2);
    // These point into the working copies, so changing a[k] or b[k] changes work1 or work2. They
    // hold only while neither allele list is reallocated.
    TAllele** a = work1.alleles.slots;
    TAllele** b = work2.alleles.slots;
    // The allele treated as recessive at position j: the first allele of its locus in the database.
    const auto recessive_at = [&](int j) -> TAllele* {
        // An index_choice of 0 takes the locus number from the allele at j; any other value takes
        // j itself as the number. A null allele or a number outside the database yields no
        // recessive allele.
        const int locus_no = index_choice == 0 ? (a[j] ? a[j]->locus : -1) : j;
        const TLocus* locus = locus_no >= 0 && locus_no < allele_db.item_count ? allele_db.slots[locus_no] : nullptr;
        return locus && locus->item_count > 0 ? locus->slots[0] : nullptr;
    };
    // Bit `bit` of the phase counter acting on the working haplotypes.
    const auto apply_bit = [&](int bit) {
        // Bit 0 acts on the second heterozygous locus: with heterozygous positions 1, 4 and 6, bit
        // 0 exchanges position 4 and bit 1 position 6.
        if (plain) {
            // The first heterozygous locus stays as read, so each unordered pair is built once.
            std::swap(a[het_positions[bit + 1]], b[het_positions[bit + 1]]);
            return;
        }
        TAllele* z = recessive_at(bit);
        // A locus that looks homozygous may hide the recessive allele; without one to hand, only exchange.
        if (z && a[bit] == b[bit] && a[bit] != z) {
            b[bit] = z;
            work2.known = 1;
        } else {
            std::swap(a[bit], b[bit]);
        }
    };
    // One fewer than the heterozygous loci in the plain form, which matches the 2^(h - 1) phases
    // computed above.
    const int bits = plain ? (h > 1 ? h - 1 : 0) : loci;

    // Builds the phase held in counter. It returns false only when memory runs out; a phase
    // refused by the condition or already listed returns true, so the enumeration goes on.
    const auto resolve = [&]() -> bool {
        std::copy(hapl1->alleles.slots, hapl1->alleles.slots + loci, a);
        std::copy(hapl2->alleles.slots, hapl2->alleles.slots + loci, b);
        // An earlier phase may have set known, so it is reset along with the alleles.
        work1.known = 0;
        work2.known = 0;
        for (int bit = 0; bit < bits; ++bit)
            if (counter[bit] == 1) apply_bit(bit);
        if (condition && !condition->admits(work1, work2)) return true;
        // Called for every admitted phase, before the duplicate test, so a pair reached by two
        // phases is passed to the table twice but listed once.
        TPopHaplotype* e2 = table.add_frequency(work2, 1.0);
        TPopHaplotype* e1 = table.add_frequency(work1, 1.0);
        // When phases cannot repeat, the short circuit skips the set altogether; otherwise insert
        // both looks up and records the pair.
        if (unique_phases || listed.insert(pair_key(e1, e2)).second) {
            TGenotype* g = new (std::nothrow) TGenotype(e1, e2, 0.0);
            if (!g || genotypes.Add(g) == 0) {
                delete g;
                message_log.print_message(MEMORY, condition ? function_name : "TPhenotype::build_genotypes", 0);
                return false;
            }
            ++num_resolutions;
        }
        return true;
    };

    std::vector<int> admissible;
    // Pruning applies only when the phases to visit are exactly all settings of the bits, which a
    // num_resolutions kept from an earlier call may not be. Keeping bits below 31 keeps the shift
    // within int. If the search returns false, the full loop below runs and admits decides alone.
    if (condition && bits > 0 && bits < 31 && resolutions == (1 << bits) &&
        condition->admissible_phases(work1, work2, bits, apply_bit, plain ? het_positions.get() : nullptr, admissible)) {
        // Only the phases whose haplotypes can both match the condition, in the order of the counter.
        for (const int r : admissible) {
            // Unpacks r with the lowest bit first, as next_phase counts: 5 with three bits gives
            // 1, 0, 1.
            for (int bit = 0; bit < bits; ++bit) counter[bit] = (r >> bit) & 1;
            if (!resolve()) return;
        }
        return;
    }
    for (int r = 0; r < resolutions; ++r) {
        if (!resolve()) return;
        // Steps the counter over loci digits rather than bits, which makes no difference until the
        // last phase, as the carry does not get past the bits before then.
        next_phase(counter.get(), loci);
    }
}

// Collects, in increasing order, the phases whose two haplotypes can both match an entry of the
// condition table. It returns false, with phases untouched, when alleles are missing or not
// aligned by locus. On entry first and second must hold the alleles as read, and on return they
// hold them again.
bool TPhenotype::ResolutionCondition::admissible_phases(TPopHaplotype& first, TPopHaplotype& second, int bits,
                                                       const std::function<void(int)>& apply_bit,
                                                       const int* het_positions, std::vector<int>& phases)
{
    const int loci = first.alleles.item_count;
    TAllele** a = first.alleles.slots;
    TAllele** b = second.alleles.slots;
    // Position of each locus in the cut-down haplotypes, -1 for a locus outside the mask. Both alleles of a
    // position must be of one locus, or the cut-down copies could differ in shape; then nothing is pruned.
    std::vector<int> cut(loci, -1);
    int kept = 0;
    for (int p = 0; p < loci; ++p) {
        if (!a[p] || !b[p] || a[p]->locus != b[p]->locus || a[p]->locus < 0) return false;
        // The mask is indexed by locus number, not by position. For loci 0 to 3 and a mask of 1,
        // 0, 1, 1, cut becomes 0, -1, 1, 2 and kept 3.
        if (mask[a[p]->locus]) cut[p] = kept++;
    }
    // The positions a bit acts on; in the plain form the others never change.
    std::vector<char> moved(loci, 0);
    for (int bit = 0; bit < bits; ++bit) moved[het_positions ? het_positions[bit + 1] : bit] = 1;

    // Level `bits` holds the entries that fit the positions no bit touches; level `bit` holds
    // those still fitting once that bit and all higher ones are chosen. Each level is refilled for
    // every choice, so one set of lists serves the whole search.
    std::vector<std::vector<const TPopHaplotype*>> first_candidates(bits + 1), second_candidates(bits + 1);
    for (int k = 0; k < table->haplotypes.item_count; ++k) {
        const TPopHaplotype* c = table->haplotypes.slots[k];
        // An entry of another length cannot equal a cut-down haplotype, and the frequency test is
        // the one admits makes, so no phase it would accept is lost here.
        if (!c || c->alleles.item_count != kept || !(c->frequency > threshold)) continue;
        bool fits_first = true;
        bool fits_second = true;
        for (int p = 0; p < loci && (fits_first || fits_second); ++p) {
            // Loci outside the mask do not matter to the match, and those a bit can change are
            // compared during the search instead.
            if (cut[p] < 0 || moved[p]) continue;
            fits_first = fits_first && c->alleles.slots[cut[p]] == a[p];
            fits_second = fits_second && c->alleles.slots[cut[p]] == b[p];
        }
        if (fits_first) first_candidates[bits].push_back(c);
        if (fits_second) second_candidates[bits].push_back(c);
    }
    // Narrows the candidates by the allele now at p and tells whether any remain. A position
    // outside the mask lets all of them through.
    const auto keep = [&](const std::vector<const TPopHaplotype*>& from, std::vector<const TPopHaplotype*>& to, int p,
                          const TAllele* allele) {
        to.clear();
        for (const TPopHaplotype* c : from)
            if (cut[p] < 0 || c->alleles.slots[cut[p]] == allele) to.push_back(c);
        return !to.empty();
    };
    // Depth first from the highest bit, 0 before 1, so that the phases come in increasing order; a branch ends
    // as soon as either haplotype matches no entry of the condition table on the loci fixed so far.
    const int known = second.known;
    // With two bits the order is 0, 1, 2, 3: bit 1 is held at 0 while bit 0 takes both values,
    // then set to 1. Choosing the highest bit first builds the same haplotypes as resolve does,
    // because each bit acts on its own position.
    std::function<void(int, int)> visit = [&](int bit, int phase) {
        if (bit < 0) {
            phases.push_back(phase);
            return;
        }
        const int p = het_positions ? het_positions[bit + 1] : bit;
        for (int choice = 0; choice < 2; ++choice) {
            TAllele* const before_a = a[p];
            TAllele* const before_b = b[p];
            const int before_known = second.known;
            if (choice) apply_bit(bit);
            if (keep(first_candidates[bit + 1], first_candidates[bit], p, a[p]) &&
                keep(second_candidates[bit + 1], second_candidates[bit], p, b[p]))
                visit(bit - 1, phase | (choice << bit));
            // Undone before the other choice and before returning, since apply_bit may have
            // changed both alleles and the known flag.
            a[p] = before_a;
            b[p] = before_b;
            second.known = before_known;
        }
    };
    // With no candidate for one of the haplotypes the phases stay empty, and the true returned
    // then means that no resolution is admitted.
    if (!first_candidates[bits].empty() && !second_candidates[bits].empty()) visit(bits - 1, 0);
    second.known = known;
    return true;
}

// Multiplies the two allele counts at each locus, and doubles the product where the alleles
// differ. A heterozygous locus with counts 3 and 5 contributes 3 * 5 * 2 = 30, a homozygous one
// with count 4 contributes 16. Without a first haplotype the result is 1.
long double TPhenotype::link_equil_pheno_prob()
{
    long double p = 1.0L;
    if (!hapl1) return p;
    for (int k = 0; k < hapl1->alleles.item_count; ++k) {
        const TAllele* a1 = hapl1->alleles.slots[k];
        const TAllele* a2 = allele_at(hapl2, k);
        // A first allele that is null or not selected draws a warning, and its locus brings in no
        // counts.
        if (a1 && a1->selected) {
            if (a2) p *= static_cast<long double>(a1->count) * a2->count;
        } else {
            message_log.print_message(WARNING, "TPhenotype::link_equil_pheno_prob()", 115);
        }
        if (a1 != a2) p *= 2.0L;
    }
    return p;
}

// Common part of the two subset copies: a non-null locus_list picks the loci by list, otherwise
// flags does it by mask. function_name is the caller's, for the memory report.
void TPhenotype::copy_subset(const TPhenotype& source, const int* locus_list, const int* flags,
                             const char* function_name)
{
    TPopHaplotype* first = new (std::nothrow) TPopHaplotype;
    TPopHaplotype* second = new (std::nothrow) TPopHaplotype;
    if (!first || !second) {
        delete first;
        delete second;
        message_log.print_message(MEMORY, function_name, 0);
        return;
    }
    // Filled before the old haplotypes go, in case source is this phenotype.
    const TPopHaplotype* from[2] = {source.hapl1, source.hapl2};
    TPopHaplotype* to[2] = {first, second};
    for (int k = 0; k < 2; ++k) {
        // A haplotype missing from the source leaves an empty one here, not a null pointer.
        if (!from[k]) continue;
        if (locus_list)
            to[k]->copy_restricted(locus_list, *from[k]);
        else
            to[k]->copy_masked(LocusFlags{flags}, *from[k]);
    }
    if (this != &source) {
        name = source.name;
        count = source.count;
        rel_freq = source.rel_freq;
        probability = source.probability;
        text1 = source.text1;
        text2 = source.text2;
    }
    het_loci = locus_list ? source.het_loci : 0;
    // The old resolutions refer to haplotypes over the former set of loci, so the list and its
    // count start again from nothing.
    num_resolutions = 0;
    merged = 0;
    genotypes.Flush();
    delete hapl1;
    delete hapl2;
    hapl1 = first;
    hapl2 = second;
}

void TPhenotype::copy_restricted_pheno(const int* locus_list, const TPhenotype& source)
{
    copy_subset(source, locus_list, nullptr, "TPhenotype::copy_restricted_pheno()");
}

void TPhenotype::build_sub_phenotype(LocusFlags flags, const TPhenotype& source)
{
    copy_subset(source, nullptr, flags.flags, "TPhenotype::build_sub_phenotype()");
}

// ---- TPhenDB -------------------------------------------------------------------------------------------------

TPhenDB::TPhenDB() : phenotypes(9, 100), log_lik(0.0), inbreeding(0.0) {}

// As for TPhenotype, the object is complete before the assignment, so a report that throws there
// still lets the members be destroyed.
TPhenDB::TPhenDB(const TPhenDB& other) : TPhenDB() { *this = other; }

TPhenDB::~TPhenDB() = default;

// Copies each phenotype with its haplotypes and resolutions, skipping null entries, so the two
// lists share no phenotype.
TPhenDB& TPhenDB::operator=(const TPhenDB& other)
{
    if (this == &other) return *this;
    phenotypes.Flush();
    for (int k = 0; k < other.phenotypes.item_count; ++k) {
        const TPhenotype* p = other.phenotypes.slots[k];
        if (!p) continue;
        TPhenotype* copy = new (std::nothrow) TPhenotype;
        if (copy) *copy = *p;
        if (!copy || phenotypes.Add(copy) == 0) {
            delete copy;
            message_log.print_message(MEMORY, "TPhenotype::operator=()", 0);
            break;
        }
    }
    log_lik = other.log_lik;
    inbreeding = other.inbreeding;
    return *this;
}

// Moves the phenotypes over by pointer, without copying them, and leaves other empty. The former
// contents of this list are dropped first.
void TPhenDB::take(TPhenDB& other)
{
    if (this == &other) return;
    phenotypes.Flush();
    for (int k = 0; k < other.phenotypes.item_count; ++k) {
        TPhenotype*& p = other.phenotypes.slots[k];
        if (!p) continue;
        if (phenotypes.Add(p) == 0) {
            // The ones not taken stay other's, deleted with it.
            message_log.print_message(MEMORY, "TPhenotype::operator=()", 0);
            break;
        }
        // Cleared at once, so that a phenotype never stands in both lists when other is flushed or
        // destroyed.
        p = nullptr;
    }
    other.phenotypes.Flush();
    log_lik = other.log_lik;
    inbreeding = other.inbreeding;
}

void TPhenDB::flush() { phenotypes.Flush(); }

// Draws n phenotypes, each from two haplotypes picked independently by their frequency in table.
// The phenotypes copy those haplotypes, so they do not depend on the table afterwards.
void TPhenDB::create_random_list(int n, TPopHaploDB& table)
{
    phenotypes.Flush();
    phenotypes.Reallocate(10);
    phenotypes.delta = 10;
    inbreeding = 0.0;
    int seed = 1;
    int failures = 0;
    // The running sums of pick_by_cumulative_freq, made once: a draw selects the first entry whose sum exceeds
    // it, found by bisection (frequencies are not negative, so the sums never decrease).
    const int entries = table.haplotypes.item_count;
    std::vector<double> sums(entries);
    double sum = 0.0;
    // Frequencies 0.2, 0.5 and 0.3 give sums 0.2, 0.7 and 1.0; a draw of 0.6 selects the second
    // entry. An entry of frequency 0 repeats the sum before it and is not selected.
    for (int k = 0; k < entries; ++k) sums[k] = sum += table.haplotypes.slots[k]->frequency;
    const auto pick = [&](double u) -> const TPopHaplotype* {
        const auto at = std::upper_bound(sums.begin(), sums.end(), u);
        // Null when the draw reaches the last sum, as can happen when the frequencies add up to
        // less than 1.
        return at == sums.end() ? nullptr : table.haplotypes.slots[at - sums.begin()];
    };
    // Only a successful pair advances s, so the names run from 0 without gaps.
    for (int s = 0; s < n;) {
        const double u1 = static_cast<double>(ran3(&seed));
        const double u2 = static_cast<double>(ran3(&seed));
        const TPopHaplotype* h1 = pick(u1);
        const TPopHaplotype* h2 = pick(u2);
        if (h1 && h2) {
            TPhenotype* p = new (std::nothrow) TPhenotype(h1, h2, s);
            if (!p || phenotypes.Add(p) == 0) {
                delete p;
                message_log.print_message(MEMORY, "TPhenDB::create_random_list()", 0);
                return;
            }
            ++s;
        } else {
            message_log.print_message(ERROR, "TPhenDB::create_random_list()", 116);
            // Failures add up over the whole list, not per phenotype; the 101st ends the drawing
            // and leaves fewer than n phenotypes.
            if (++failures > 100) return;
        }
    }
}

// Sums count times the natural logarithm of probability: count 3 and probability 0.5 add about
// -2.08. The result is also kept in log_lik, in double precision.
long double TPhenDB::log_likelihood()
{
    long double sum = 0.0L;
    for (int k = 0; k < phenotypes.item_count; ++k) {
        const TPhenotype* p = phenotypes.slots[k];
        // Written as a negation so that NaN is caught together with zero and negative values. One
        // such phenotype replaces the whole sum.
        if (!(p->probability > 0.0)) {
            sum = impossible_log_likelihood;
            break;
        }
        sum += p->count * std::log(static_cast<long double>(p->probability));
    }
    log_lik = static_cast<double>(sum);
    return sum;
}

// Uses the products of allele counts in place of the stored probabilities, and leaves log_lik as
// it was.
long double TPhenDB::log_likelihood_equilibrium()
{
    long double sum = 0.0L;
    for (int k = 0; k < phenotypes.item_count; ++k) {
        TPhenotype* p = phenotypes.slots[k];
        const long double prob = p->link_equil_pheno_prob();
        if (!(prob > 0.0L)) return impossible_log_likelihood;
        sum += p->count * std::log(prob);
    }
    return sum;
}

void TPhenDB::compute_rel_freqs()
{
    double total = 0.0;
    // Counts 3 and 1 make a total of 4 and give frequencies 0.75 and 0.25.
    for (int k = 0; k < phenotypes.item_count; ++k) total += phenotypes.slots[k]->count;
    // Counts summing to nothing give no frequencies rather than NaN.
    for (int k = 0; k < phenotypes.item_count; ++k)
        phenotypes.slots[k]->rel_freq = total > 0.0 ? phenotypes.slots[k]->count / total : 0.0;
}

int TPhenDB::sample_size() const
{
    int n = 0;
    // Each count is truncated before it is added, so 2.5 and 1.5 give 3, not 4.
    for (int k = 0; k < phenotypes.item_count; ++k) n += static_cast<int>(phenotypes.slots[k]->count);
    return n;
}

int TPhenDB::num_loci() const
{
    if (phenotypes.item_count == 0) return 0;
    // The first phenotype answers for the whole list.
    const TPhenotype* p = phenotypes.slots[0];
    return p && p->hapl1 ? p->hapl1->alleles.item_count : 0;
}

// Folds equal phenotypes into the first of them, adding up counts and relative frequencies: A, B,
// A with count 1 each becomes A with 2 and B with 1.
void TPhenDB::check_pheno_redundancy()
{
    const int n = phenotypes.item_count;
    TPhenotype** p = phenotypes.slots;
    // The flag is copied along with a phenotype, so old values must go before it is used as a mark
    // here.
    for (int i = 0; i < n; ++i) p[i]->merged = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i]->merged) continue;
        for (int j = i + 1; j < n; ++j) {
            if (p[j]->merged || !(*p[i] == *p[j])) continue;
            p[i]->count += p[j]->count;
            p[i]->rel_freq += p[j]->rel_freq;
            p[j]->merged = 1;
        }
    }
    // The unmerged phenotypes keep their order, with their haplotypes and resolutions; the merged ones go.
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i]->merged)
            delete p[i];
        else
            p[kept++] = p[i];
    }
    // The freed tail still holds pointers that were moved forward or deleted; clearing them keeps
    // the list from reaching a phenotype twice.
    for (int i = kept; i < n; ++i) p[i] = nullptr;
    phenotypes.item_count = kept;
}

// Makes one cut-down phenotype for each in the source, in the same order. log_lik is taken over,
// while inbreeding keeps its former value.
void TPhenDB::fill_subsets(const TPhenDB& source, const int* locus_list, const int* flags)
{
    // Flushing this list would empty the source too, so the work is done from a full copy.
    if (&source == this) {
        const TPhenDB copy(source);
        fill_subsets(copy, locus_list, flags);
        return;
    }
    phenotypes.Flush();
    for (int k = 0; k < source.phenotypes.item_count; ++k) {
        TPhenotype* p = new (std::nothrow) TPhenotype;
        // Added before it is filled, so the list already holds the phenotype if the filling
        // reports and throws.
        if (!p || phenotypes.Add(p) == 0) {
            delete p;
            message_log.print_message(MEMORY, "TPhenDB::create_temp_PhenDB()", 0);
            return;
        }
        if (locus_list)
            p->copy_restricted_pheno(locus_list, *source.phenotypes.slots[k]);
        else
            p->build_sub_phenotype(LocusFlags{flags}, *source.phenotypes.slots[k]);
    }
    log_lik = source.log_lik;
}

// Phenotypes that become alike on the chosen loci stay separate entries until
// check_pheno_redundancy merges them.
void TPhenDB::create_temp_PhenDB(const int* locus_list, const TPhenDB& source)
{
    fill_subsets(source, locus_list, nullptr);
}

void TPhenDB::create_temp_PhenDB(LocusFlags flags, const TPhenDB& source) { fill_subsets(source, nullptr, flags.flags); }
