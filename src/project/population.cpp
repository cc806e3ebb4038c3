// Population: construction, reset, clearing, copy and destruction of a sample, its short label and its number of
// loci.
#include "project/population.h"

#include <new>

#include "foundation/errors.h"

// The owned pointers must be null before the body runs, because reset() ends in clear(), which
// calls delete[] on them. amova_list points at this object's own haplotypes member; neither
// reset() nor operator=() changes it, so a copy never ends up pointing into its source.
Population::Population()
    : polymorphic_loci(nullptr), number(-1), haplotypes(9, 100), gene_copy_list(9, 100), amova_list(&haplotypes),
      allele_db(nullptr), pair_distance_sum(0.0), within_ssd(0.0), within_individual_ssd(0.0),
      haplotype_counts(nullptr), present_haplotypes(nullptr), present_count(0), vector_size(0), entry_count(0),
      // Values that only the readers and analyses fill; defined here so that nothing reads garbage.
      unmerged_entry_count(0), sample_size(0.0), inverse_sample_size(1.0), ld_degrees_of_freedom(0),
      gametic_list_from_genotypes(0), recessive_alleles_em(0), test_table_stride(0),
      monomorphic_locus(0), short_table(0)
{
    // A sample may hold hundreds of thousands of entries or gene copies.
    haplotypes.grows_by_doubling = true;
    gene_copy_list.grows_by_doubling = true;
    reset();
}

Population::~Population() { clear(); }

// Returns the sample to its unnamed state with number -1. The profile and the map location keep
// their values. allele_db is borrowed, so it is dropped here without a delete.
void Population::reset()
{
    name = "";
    data_file.clear();
    stated_size = 0.0;
    size_line = 0;
    number = -1;
    sample_size = 0.0;
    entry_count = 0;
    present_count = 0;
    ld_degrees_of_freedom = 0;
    gametic_list_from_genotypes = 0;
    allele_db = nullptr;
    clear();
}

// Releases the lists and owned arrays but leaves the name, number and sizes alone; reset() handles
// those. Each freed pointer is set to null, so a further call, such as the destructor's after a
// reset(), deletes nothing twice.
void Population::clear()
{
    free_amova_arrays();
    phenotypes.flush();
    haplotypes.Flush();
    gene_copy_list.Flush();
    // Every haplotype goes: a table still being built holds weights that can reach any threshold.
    haplotype_freqs.haplotypes.Flush();
    delete[] haplotype_freqs.poly_loci;
    haplotype_freqs.poly_loci = nullptr;
    delete haplotype_freqs.reference;
    haplotype_freqs.reference = nullptr;
    delete[] polymorphic_loci;
    polymorphic_loci = nullptr;
}

void Population::free_amova_arrays()
{
    delete[] haplotype_counts;
    haplotype_counts = nullptr;
    delete[] present_haplotypes;
    present_haplotypes = nullptr;
    present_count = 0;
}

Population& Population::operator=(const Population& source)
{
    // Without this test a self-assignment would lose everything, as reset() would empty the source
    // before it is read.
    if (this == &source) return *this;
    reset();

    name = source.name;
    data_file = source.data_file;
    stated_size = source.stated_size;
    size_line = source.size_line;
    number = source.number;
    entry_count = source.entry_count;
    sample_size = source.sample_size;
    inverse_sample_size = source.inverse_sample_size;
    recessive_alleles_em = source.recessive_alleles_em;
    pair_distance_sum = source.pair_distance_sum;
    within_ssd = source.within_ssd;
    within_individual_ssd = source.within_individual_ssd;
    location_x = source.location_x;
    location_y = source.location_y;

    haplotype_freqs = source.haplotype_freqs;
    phenotypes = source.phenotypes;

    profile = source.profile;
    ld_degrees_of_freedom = source.ld_degrees_of_freedom;

    // reset() emptied the list; the definitions are shared with the source.
    for (int k = 0; k < source.haplotypes.item_count; ++k) {
        const PHaploDef* entry = source.haplotypes[k];
        // Each list needs entries of its own, since each sample empties its list by itself; only
        // the definition pointer is shared, so the definitions must outlive both samples.
        PHaploDef* copy = new (std::nothrow) PHaploDef(entry->definition, entry->count);
        if (copy) copy->line = entry->line;
        // An entry the list did not take still belongs to this function and is deleted here. If
        // the report returns, the sample keeps the entries copied so far, although entry_count
        // already holds the source's figure.
        if (!copy || haplotypes.Add(copy) == 0) {
            delete copy;
            message_log.print_message(MEMORY, "Population::operator=()", 0);
            return *this;
        }
    }

    // One flag per locus of the first definition; reset() already left none for a source without entries.
    if (source.haplotypes.item_count > 0 && source.polymorphic_loci) {
        const HaploDef* first = source.haplotypes[0]->definition;
        const int loci = first ? first->locus_count() : 0;
        // With no loci this asks for a zero-length array, which still yields a non-null pointer,
        // so a null result means only that memory ran out.
        polymorphic_loci = new (std::nothrow) int[loci > 0 ? loci : 0];
        if (!polymorphic_loci) {
            message_log.print_message(MEMORY, "Population::operator=()", 0);
            return *this;
        }
        for (int k = 0; k < loci; ++k) polymorphic_loci[k] = source.polymorphic_loci[k];
    }
    return *this;
}

// Judges by the first phenotype or haplotype alone, so the answer holds for the sample only if its
// entries agree on their loci. An empty list gives 0.
int Population::num_loci()
{
    if (profile.GenotypicData) {
        if (phenotypes.phenotypes.item_count == 0) return 0;
        const TPhenotype* first = phenotypes.phenotypes[0];
        if (!first) return 0;
        // Without a separator each character is one locus: "ACGT" gives 4.
        if (profile.LocusSeparator == 0) return first->text1.length;
        // Works on a copy because pop_token() consumes the text. Empty tokens are not counted, so
        // "a,,b" with ',' gives 2.
        my_string rest = first->text1;
        int loci = 0;
        while (!rest.is_empty())
            if (!rest.pop_token(profile.LocusSeparator).is_empty()) ++loci;
        return loci;
    }
    if (haplotypes.item_count == 0) return 0;
    const HaploDef* first = haplotypes[0]->definition;
    return first ? first->locus_count() : 0;
}

my_string make_short_label(const Population& sample)
{
    const my_string& name = sample.name;
    const int n = name.length;
    my_string label;
    for (int k = 0; k < n && k < 6; ++k) label += name.text[k];
    if (n > 8) {
        int taken = 0;
        // Stopping above index 5 keeps the six leading characters from being used twice.
        // "Population12" gives "Popula" and then '2', '1', 'n', so the label is "Popula21n".
        for (int k = n - 1; k > 5 && taken < 3; --k) {
            if (name.text[k] == ' ') continue;
            label += name.text[k];
            ++taken;
        }
    }
    return label;
}
