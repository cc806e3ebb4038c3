// The GSP sampler's data model: individuals, their heterozygous sites and windows, and the sample built from an
// exploded phenotype table with its used loci and allele coding.
#include <algorithm>
#include <new>
#include <string>

#include "foundation/errors.h"
#include "popstats/locus_alleles.h"
#include "project/gsp_sample.h"
#include "settings/settings.h"

namespace {

// The size the gametes of microsatellite data compare: the allele's size as every analysis reads it; a name that is
// no size (the recessive allele) differs from every size and from the missing code.
int compared_size(const TAllele& allele)
{
    // A name that is no size becomes -2 and not -1, because find_heterozygous_sites reads -1 as
    // missing: with -2 such an allele still makes a site heterozygous against a real size.
    const int size = microsat_size(allele.name.text);
    return size >= 0 ? size : -2;
}

}  // namespace

// The window arrays, hetOrder, the spreads, isHetPosition and matchView keep the target's own
// values. matchView points into an object's own gametes, so a target must go through
// find_heterozygous_sites before its matchView is read.
TGenotIndividual& TGenotIndividual::operator=(const TGenotIndividual& other)
{
    if (this == &other) return *this;
    count = other.count;
    gamete[0] = other.gamete[0];
    gamete[1] = other.gamete[1];
    ambiguous = other.ambiguous;
    hasMissing = other.hasMissing;
    hetCount = other.hetCount;
    windowLength = other.windowLength;
    hetSites = other.hetSites;
    siteMap = other.siteMap;
    return *this;
}

// Sizes the arrays for n used loci, a negative n counting as 0. Without sizes the gametes keep an
// empty sizes array, which loops bounded by sizes.size() then skip. In siteMap -1 stands for a
// position without a locus.
void TGenotIndividual::allocate(int n, bool sizes)
{
    if (n < 0) n = 0;
    for (TGamete& g : gamete) {
        g.alleles.assign(n, 0);
        if (sizes) g.sizes.assign(n, 0);
        else g.sizes.clear();
    }
    hetSites.assign(n, 0);
    siteMap.assign(n, -1);
    windowStartA.assign(n, -1);
    windowStartB.assign(n, -1);
    windowLengthA.assign(n, -1);
    windowLengthB.assign(n, -1);
    windowHetA.assign(n, 0);
    windowHetB.assign(n, 0);
    isHetPosition.assign(n, 0);
    hetOrder.resize(n);
    for (int k = 0; k < n; ++k) hetOrder[k] = k;
    spreadA.assign(n, 0.0);
    spreadB.assign(n, 0.0);
}

// Tries the gametes in the same order, then exchanged, skipping loci where this individual lacks
// an allele. Alleles 1 2 / 3 4 match 3 4 / 1 2 in the exchanged pass, while 1 4 / 3 2 fails both.
// With no locus to compare the answer is true.
bool TGenotIndividual::same_phase(const TGenotIndividual& other) const
{
    const std::vector<int>& a0 = gamete[0].alleles;
    const std::vector<int>& a1 = gamete[1].alleles;
    const std::vector<int>& b0 = other.gamete[0].alleles;
    const std::vector<int>& b1 = other.gamete[1].alleles;
    const std::size_t n = std::min({a0.size(), a1.size(), b0.size(), b1.size()});
    bool straight = true;
    for (std::size_t l = 0; l < n && straight; ++l)
        if (a0[l] != -1 && a1[l] != -1 && (a0[l] != b0[l] || a1[l] != b1[l])) straight = false;
    if (straight) return true;
    for (std::size_t l = 0; l < n; ++l)
        if (a0[l] != -1 && a1[l] != -1 && (a0[l] != b1[l] || a1[l] != b0[l])) return false;
    return true;
}

// Finds the heterozygous loci, then builds the window that influenceZone asks for. Afterwards
// hetSites and isHetPosition speak of window positions, and siteMap leads from a position back to
// its locus. allocate must have sized the arrays for numUsedLoci first.
bool TGenotIndividual::find_heterozygous_sites(const GibbsContext& context)
{
    const int n = context.numUsedLoci;
    const bool sizes = context.dataType == 2;
    // These pointers hold as long as the gamete vectors are not reallocated; for data type 2 the
    // comparison is by size, otherwise by allele index.
    matchView[0] = sizes ? gamete[0].sizes.data() : gamete[0].alleles.data();
    matchView[1] = sizes ? gamete[1].sizes.data() : gamete[1].alleles.data();
    const int* x = matchView[0];
    const int* y = matchView[1];
    hetCount = 0;
    std::fill(isHetPosition.begin(), isHetPosition.end(), 0);
    std::fill(siteMap.begin(), siteMap.end(), -1);
    for (int i = 0; i < n; ++i) {
        if (x[i] != y[i] && x[i] != -1 && y[i] != -1) {
            hetSites[hetCount++] = i;
            isHetPosition[i] = 1;
        }
        if (x[i] == -1 || y[i] == -1) hasMissing = true;
    }

    const int zone = context.influenceZone;
    if (zone < 0) {
        // A negative zone takes the whole haplotype as window, so position and locus number
        // coincide and hetSites needs no translation. Loci with a missing value keep -1 in
        // siteMap.
        windowLength = n;
        for (int i = 0; i < n; ++i)
            if (x[i] != -1 && y[i] != -1) siteMap[i] = i;
    } else if (zone == 0) {
        for (int k = 0; k < hetCount; ++k) {
            // The locus must reach siteMap before hetSites is overwritten with the position:
            // heterozygous loci 2 and 5 give siteMap 2, 5 and hetSites 0, 1.
            siteMap[k] = hetSites[k];
            hetSites[k] = k;
        }
        windowLength = hetCount;
    } else {
        // The walks count the heterozygous locus itself and skip loci where both values are missing.
        std::vector<std::uint8_t> marked(n, 0);
        // With a zone of 2 and nothing missing, a heterozygous locus 4 marks 4 and 3 on the way
        // down and 4 and 5 on the way up. Overlapping walks merge, since a locus is marked and not
        // counted twice.
        for (int k = 0; k < hetCount; ++k) {
            const int h = hetSites[k];
            int counted = 0;
            for (int l = h; l >= 0 && counted < zone; --l)
                if (x[l] != -1 || y[l] != -1) {
                    marked[l] = 1;
                    ++counted;
                }
            counted = 0;
            for (int l = h; l < n && counted < zone; ++l)
                if (x[l] != -1 || y[l] != -1) {
                    marked[l] = 1;
                    ++counted;
                }
        }
        windowLength = 0;
        int next = 0;
        for (int l = 0; l < n; ++l) {
            if (!marked[l]) continue;
            // hetSites is ascending and its loci are themselves marked, so one pass can replace
            // locus numbers by positions in place. Marked loci 3, 4, 5 with 4 heterozygous give
            // siteMap 3, 4, 5 and hetSites[0] = 1.
            if (next < hetCount && l == hetSites[next]) hetSites[next++] = windowLength;
            siteMap[windowLength++] = l;
        }
    }
    if (zone >= 0) {
        // The flags were set by locus number above and have to be set again by window position.
        std::fill(isHetPosition.begin(), isHetPosition.end(), 0);
        for (int k = 0; k < hetCount; ++k) isHetPosition[hetSites[k]] = 1;
    }
    // A single heterozygous locus leaves one phase, since swapping its alleles merely exchanges
    // the gametes; from two on the phases differ.
    ambiguous = hetCount >= 2;
    return ambiguous;
}

// Replaces the weights by a copy of the first n, none for n of 0 or less. After a failed
// allocation the list is left empty and the error reported.
void TGenotIndividual::createAndFillSiteWeight(GibbsContext& context, const double* weights, int n)
{
    context.siteWeights.clear();
    try {
        context.siteWeights.assign(weights, weights + (n > 0 ? n : 0));
    } catch (const std::bad_alloc&) {
        message_log.print_message(MEMORY, "TGenotIndividual::createAndFillSiteWeight", 0);
    }
}

TGenotSample::TGenotSample(TPhenDB* phenotypes_, TAlleleDB* allele_db, settings* run_settings, char missing_char)
    : phenotypes(phenotypes_), alleleDB(allele_db), runSettings(run_settings), missingChar(missing_char)
{
    dataType = run_settings ? run_settings->DataType : 0;
    context.dataType = dataType;
    numIndividuals = phenotypes ? phenotypes->phenotypes.item_count : 0;
    numLoci = phenotypes ? phenotypes->num_loci() : 0;
    // This has to come before the individuals are built: it fills usedLoci and gives the length of
    // their compact allele arrays.
    numUsedLoci = constructReferenceHaplotype();
    context.numUsedLoci = numUsedLoci;
    if (numIndividuals <= 0) return;

    const bool sizes = dataType == 2;
    individuals.reset(new (std::nothrow) TGenotIndividual[numIndividuals]);
    bestPhases.reset(new (std::nothrow) TGenotIndividual[numIndividuals]);
    if (!individuals || !bestPhases) {
        individuals.reset();
        bestPhases.reset();
        message_log.print_message(MEMORY, "TGenotSample::TGenotSample()", 0);
        return;
    }
    for (int i = 0; i < numIndividuals; ++i) {
        TGenotIndividual& ind = individuals[i];
        ind.allocate(numUsedLoci, sizes);
        // allocate fills with 0, which is a valid allele index, so the values are set to the
        // missing code before the data are read.
        for (TGamete& g : ind.gamete) {
            std::fill(g.alleles.begin(), g.alleles.end(), -1);
            std::fill(g.sizes.begin(), g.sizes.end(), -1);
        }
        const TPhenotype* ph = phenotypes->phenotypes.slots[i];
        const TPopHaplotype* source[2] = {ph ? ph->hapl1 : nullptr, ph ? ph->hapl2 : nullptr};
        int u = 0;
        // j runs over the table's loci and u over the used ones: with usedLoci 1, 0, 1, 1 the loci
        // 0, 2, 3 land at u = 0, 1, 2. write_allele_texts walks the same way back.
        for (int j = 0; j < numLoci && u < numUsedLoci; ++j) {
            if (j >= static_cast<int>(usedLoci.size()) || !usedLoci[j]) continue;
            for (int g = 0; g < 2; ++g) {
                const TAllele* a = source[g] && j < source[g]->alleles.item_count ? source[g]->alleles.slots[j] : nullptr;
                int allele = -1;
                int size = -1;
                // Missing sizes get the missing code too, so that microsatellites treat missing data as the
                // other data types do. Missing is the missing-data character alone, as for every analysis: "000"
                // with MissingData '0' is the size 0.
                if (!is_missing(a, missingChar)) {
                    allele = alleleDB->slots[j]->index_of(a);
                    size = compared_size(*a);
                }
                ind.gamete[g].alleles[u] = allele;
                if (sizes) ind.gamete[g].sizes[u] = size;
            }
            ++u;
        }
    }
}

TGenotSample::~TGenotSample() = default;

// Marks the loci the sampler works on and returns their number, 0 after a failed allocation. A
// locus absent from the database stays unused and without a reference allele.
int TGenotSample::constructReferenceHaplotype()
{
    const int loci = alleleDB ? alleleDB->item_count : 0;
    try {
        usedLoci.assign(loci, 0);
        referenceAlleles.assign(loci, nullptr);
    } catch (const std::bad_alloc&) {
        usedLoci.clear();
        referenceAlleles.clear();
        message_log.print_message(MEMORY, "TGenotSample::constructReferenceHaplotype()", 0);
        return 0;
    }
    const std::string missing_text(1, missingChar);
    int used = 0;
    for (int j = 0; j < loci; ++j) {
        const TLocus* locus = alleleDB->slots[j];
        if (!locus) continue;
        int observed = 0;
        for (int k = 0; k < locus->item_count; ++k)
            if (missing_text != locus->slots[k]->name.text) ++observed;
        // Entry 0 of every locus is the placeholder allele registered before the data, so more than two names
        // means at least two observed alleles.
        if (observed > 2) {
            usedLoci[j] = 1;
            ++used;
        }
        // Slot 1 is the first allele after the placeholder. write_allele_texts prints it for an
        // unused locus when no individual's own data are given, and the missing character when it
        // is null.
        referenceAlleles[j] = locus->item_count >= 2 ? locus->slots[1] : nullptr;
    }
    return used;
}
