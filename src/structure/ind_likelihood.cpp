// The genotype assignment test: one-locus EM allele frequencies per sample kept in the alleles' per-sample
// vectors, and the section of individual log-likelihoods in every sample.
#include "structure/ind_likelihood.h"

#include <cmath>
#include <iomanip>
#include <new>
#include <ostream>
#include <string>

#include "foundation/errors.h"
#include "foundation/markup_escape.h"
#include "foundation/num_format.h"
#include "output/citations.h"
#include "output/result_pages.h"
#include "project/samples.h"
#include "settings/settings.h"

namespace {

// Reads the estimate that calc_alleles_freqs left for one sample. A null allele, or one whose
// vector was not made, gives 0, which log_likelihood then replaces by the absent frequency.
double frequency_in(const TAllele* allele, int sample)
{
    return allele && allele->pop_freqs ? allele->pop_freqs[sample] : 0.0;
}

// The settings' list comes first, then the first sample's. With neither the result is null, which
// calc_alleles_freqs takes as zero loci and run skips when it frees the arrays.
TAlleleDB* allele_db_of(const settings& s, const Samples& samples)
{
    if (s.AlleleDB) return s.AlleleDB;
    return samples.populations.item_count > 0 ? samples.populations.slots[0]->allele_db : nullptr;
}

}  // namespace

// Solves (1 - p)^(2 entries) = 0.95 for p: an allele this rare would be missing from all 2 *
// entries gene copies with probability 0.95. For 10 individuals, 1 - 0.95^(1/20) is about 0.00256.
// `entries` must be above 0, because it divides; print_likelihoods sorts out empty samples first.
double IndLikelihood::absent_frequency(int entries) { return 1.0 - std::pow(0.95, 1.0 / (2.0 * entries)); }

double IndLikelihood::log_likelihood(const TPhenotype& individual, int in, int entries)
{
    const double absent = absent_frequency(entries);
    const TPopHaplotype* h1 = individual.hapl1;
    const TPopHaplotype* h2 = individual.hapl2;
    // Without a first haplotype there is no locus to walk, so the score is the empty sum, 0.
    if (!h1) return 0.0;
    double sum = 0.0;
    for (int k = 0; k < h1->alleles.item_count; ++k) {
        const TAllele* a = h1->alleles.slots[k];
        // A missing or shorter second haplotype leaves b null. It then scores with the absent
        // frequency, and differs from a non-null a, so the factor 2 is added too.
        const TAllele* b = h2 && k < h2->alleles.item_count ? h2->alleles.slots[k] : nullptr;
        double fa = frequency_in(a, in);
        double fb = frequency_in(b, in);
        // The bound also catches EM estimates that have shrunk to almost nothing, not just exact
        // zeros. Without the replacement one such allele would send the logarithm towards minus
        // infinity and swamp the other loci.
        if (fa < 1e-15) fa = absent;
        if (fb < 1e-15) fb = absent;
        sum += std::log(fa) + std::log(fb);
        // A heterozygote can arise in two ways, hence 2 * fa * fb. With fa = 0.5 and fb = 0.25 the
        // locus adds ln 0.25 = -1.386. The alleles are compared by address, so equal alleles must
        // be the same object.
        if (a != b) sum += std::log(2.0);
    }
    return sum;
}

// Runs before any scoring, since log_likelihood only reads what is stored here. Position i in an
// allele's vector is the sample's position in the project's list, the same index that
// print_likelihoods passes as `in`.
void IndLikelihood::calc_alleles_freqs()
{
    settings& s = *run_settings;
    const TAlleleDB* db = allele_db_of(s, *samples);
    const int loci = db ? db->item_count : 0;
    const int n = samples->populations.item_count;
    for (int i = 0; i < n; ++i) {
        Population& sample = *samples->populations.slots[i];
        for (int j = 0; j < loci; ++j) {
            const int locus_set[2] = {1, j};
            // The one-locus data and the table are made afresh on each pass, so no haplotype of
            // the previous locus can enter the estimates of this one.
            TPhenDB one_locus;
            one_locus.create_temp_PhenDB(locus_set, sample.phenotypes);
            TPopHaploDB table;
            int distinct = 0;
            double no_inbreeding = 0.0;
            Population::calc_ML_hapl_freq_hill95_LD(sample, one_locus, table, s, distinct, 0, no_inbreeding, nullptr,
                                                    nullptr, 0, s.InitialConditionsEM, s.MaximumNumOfIterationsEM,
                                                    1e-7);
            for (int h = 0; h < table.haplotypes.item_count; ++h) {
                const TPopHaplotype* entry = table.haplotypes.slots[h];
                // The data hold a single locus, so slot 0 is the entry's whole haplotype. An entry
                // without an allele there has nowhere to keep its frequency.
                if (!entry || entry->alleles.item_count < 1 || !entry->alleles.slots[0]) continue;
                TAllele* allele = entry->alleles.slots[0];
                // The vector is made when the first sample showing the allele is met, with room
                // for all n samples; later samples fill their own position in it.
                if (!allele->pop_freqs && !allele->make_pop_freqs(n))
                    message_log.print_message(MEMORY, "IndLikelihood::calc_alleles_freqs()", 0);
                allele->pop_freqs[i] = entry->frequency;
            }
        }
    }
}

void IndLikelihood::print_likelihoods(Population& sample)
{
    std::ostream& out = *run_settings->ResultStream;
    const int n = samples->populations.item_count;
    const MY_TIArrayAsVector<TPhenotype>& individuals = sample.phenotypes.phenotypes;
    for (int p = 0; p < individuals.item_count; ++p) {
        const TPhenotype& individual = *individuals.slots[p];
        out << std::setw(field_width) << html_escape(individual.name.text) << "\t";
        for (int j = 0; j < n; ++j) {
            const int entries = samples->populations.slots[j]->phenotypes.phenotypes.item_count;
            // A sample without individuals has no frequencies, and absent_frequency would divide
            // by zero. The column still gets its text, so the ones after it stay under their
            // headings.
            if (entries == 0) {
                out << std::setw(field_width) << "n.a.";
                continue;
            }
            absent_allele_frequency = absent_frequency(entries);
            out << std::setw(field_width) << std::setprecision(3) << log_likelihood(individual, j, entries);
        }
        out << std::endl;
    }
}

// The frequencies must be estimated before the first table and released after the last. The result
// is 1 for a stopped section as well, so the caller cannot tell the two apart by it.
int IndLikelihood::run()
{
    settings& s = *run_settings;
    std::ostream& out = *s.ResultStream;
    const int n = samples->populations.item_count;
    field_width = 10;
    html_add_result_doc(s, 1, "_genot_assignment", "Genotype assignment");
    const std::string rule(59, '=');
    out << "\n" << rule << "\n== LIKELIHOOD OF INDIVIDUAL GENOTYPES IN ALL POPULATIONS ==\n" << rule << "\n\n";
    References references;
    out << "Reference: <i>" << references.reference_text_of_citation_key(my_string("Paetkau_et_al_1995")) << "</i>"
        << std::endl;
    out << "           <i>" << references.reference_text_of_citation_key(my_string("Waser_Strobeck_1998")) << "</i>"
        << std::endl;
    out << "\nList of labels for population samples used below:\n" << std::string(49, '=') << "\n\n"
        << "Sample label  \tSample name\n------------  \t----------\n";
    // Labels count from 1 and head the columns of the tables below, so label k stands for list
    // position k - 1.
    for (int k = 1; k <= n; ++k)
        out << "       " << k << ":\t" << html_escape(samples->populations.slots[k - 1]->name.text) << "\n";

    calc_alleles_freqs();
    out << std::endl;
    TAlleleDB* db = allele_db_of(s, *samples);
    if (s.StopFlag) {
        // The estimation ended early: its frequencies are incomplete, so no score is shown.
        out << "\n Stopped by the user: the genotype likelihoods are not computed\n" << std::endl;
        if (db) db->free_allele_arrays();
        return 1;
    }

    // With fixed notation the precision of 3 set in print_likelihoods means three decimals instead
    // of three significant digits.
    out << kavr::flags_added(std::ios::fixed);
    for (int i = 0; i < n; ++i) {
        out << "Sample" << i + 1 << "\n----------\n" << std::string(10, ' ');
        for (int k = 1; k <= n; ++k) out << std::setw(field_width) << k;
        out << "\n";
        print_likelihoods(*samples->populations.slots[i]);
        out << std::endl;
    }
    if (db) db->free_allele_arrays();
    return 1;
}
