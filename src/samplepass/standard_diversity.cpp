// The standard diversity section of a sample: its counts, the locus-by-locus table, the gene diversity of its
// haplotypes and, for genotypes of known phase, their heterozygosity; with the "gen_div.sum" row.
#include <iomanip>
#include <ostream>

#include "foundation/millisecond_clock.h"
#include "foundation/num_format.h"
#include "output/batch_streams.h"
#include "project/haplo_table.h"
#include "project/popgenetics.h"
#include "project/section_io.h"
#include "samplepass/sample_sections.h"
#include "settings/run_globals.h"
#include "settings/settings.h"

namespace {

// Writes a sample's standard diversity indices to the result page and, when one is open, to a
// tab-separated summary row. The section function settles whether the indices apply and writes the
// header; write_indices then prepares the data and fills page and row side by side. The
// population's methods leave their results in its fields, which are printed right after, so each
// computation must precede its output. The heterozygosity printed last is worked out here from the
// genotypes themselves.
constexpr std::ios::fmtflags fixed_right = std::ios::fixed | std::ios::showpoint | std::ios::right;

// Gives 0 when there is no haplotype, when the first is null or when it has no definition, so the
// caller can print the result as it stands.
int loci_of_first_haplotype(const PopGenetics& sample)
{
    if (sample.haplotypes.item_count == 0) return 0;
    const PHaploDef* first = sample.haplotypes[0];
    return first && first->definition ? first->definition->locus_count() : 0;
}

void write_indices(SampleCall& call, std::ostream* row)
{
    PopGenetics& p = call.sample;
    settings& s = call.s;
    std::ostream& out = call.out;
    const bool dna = call.family == SampleFamily::dna;
    const bool sites = dna || call.family == SampleFamily::rflp;
    // The weights are stored before prepare_both, so the data check and haplotype search find this
    // run's values in the sample.
    if (dna) {
        auto& d = static_cast<PopulDNA&>(p);
        d.DeletionWeight = s.DeletionWeight;
        d.TransitionWeight = s.TransitionWeight;
        d.TransversionWeight = s.TranversionWeight;
    }
    call.prepare_both();

    // Genotypes of unknown phase have no haplotypes of their own to count or to take the diversity of.
    const bool haplotype_level = !call.data_unknown_phase();
    out << "No. of gene copies       : " << static_cast<int>(p.sample_size);
    if (haplotype_level) out << (dna ? "\nNo. of sequences         : " : "\nNo. haplotypes           : ") << p.entry_count;
    // The row takes the haplotype count even when the page leaves it out for unknown phase, so its
    // columns do not shift.
    if (row) {
        begin_summary_row(*row, p.name);
        *row << static_cast<int>(p.sample_size) << "\t" << p.entry_count << "\t";
    }
    const bool frequencies = call.family == SampleFamily::standard && s.DataType == FREQUENCY_DATA;
    // This adds a column to the row, so rows are one column wider when haplotypes are inferred
    // from distances. Genotypic data and standard frequency data never get it.
    if (s.InferHaplotypeDefinitionFromDistanceMatrix && !call.data_genotypic() && !frequencies) {
        out << "\nNo. of original " << (dna ? "\nsequences in sample      : " : "\nhaplotypes in sample     : ")
            << p.unmerged_entry_count;
        if (row) *row << p.unmerged_entry_count << "\t";
    }
    // Zero stands for a count not yet set. The result is stored in the sample, so later readers of
    // NumLoci see it too.
    if (p.NumLoci == 0) p.NumLoci = loci_of_first_haplotype(p);
    out << "\nNo. of loci              : " << p.NumLoci;
    // AllowedMissing is a fraction: 0.05 is printed as 5.00 %.
    out << "\nNo. of usable loci       : " << p.NumUsableSites << " loci with less than "
        << kavr::flags_added(fixed_right) << std::setw(5) << std::setprecision(2) << p.AllowedMissing * 100.0
        << " % missing data";
    out << (sites ? "\nNo. of polymorphic sites : " : "\nNo. of polymorphic loci  : ") << p.NumPolySites << "\n";
    // Only the ploidy of the data chooses the summary; genotypes of known and unknown phase take
    // the same one.
    if (call.data_genotypic())
        p.locus_summary(p.phenotypes, out, s);
    else
        p.locus_summary_haploid(p.phenotypes, out, s);

    if (haplotype_level) {
        // The first two calls leave their results in GeneDiversity and GeneDiversitySD, printed
        // below; homozygosity returns a pointer, whose value is copied at once.
        p.gene_diversity();
        p.gene_diversity_sd();
        const double square_sum = *p.homozygosity();
        out << "\nHaplotype-level computations\n"
            << "----------------------------\n";
        out << "\nSum of square freqs.     : " << std::setw(7) << std::setprecision(4) << square_sum;
        out << "\nGene diversity           : " << kavr::flags_added(fixed_right) << std::setw(7)
            << std::setprecision(4) << p.GeneDiversity << " +/- " << kavr::flags_added(fixed_right) << std::setw(7)
            << std::setprecision(4) << p.GeneDiversitySD << "\n\n"
            << "(Standard deviation is for the sampling process)";
    }
    if (call.family == SampleFamily::microsat)
        out << "\n";
    else
        out << std::endl;

    if (row) {
        kavr::add_flags(*row, fixed_right);
        *row << p.NumLoci << "\t" << p.NumUsableSites << "\t" << p.NumPolySites << "\t";
        // The row holds the diversity also where the page shows none (unknown phase).
        p.gene_diversity();
        *row << std::setprecision(6) << p.GeneDiversity << "\n";
    }
    // Needs haplotypes assigned to each genotype, hence the test for known phase, made on the
    // sample's own profile. Standard data never gets this block.
    if (call.family != SampleFamily::standard && p.profile.GenotypicData && p.profile.GameticPhase)
        p.print_heterozygosity(s, p.phenotypes);
}

}  // namespace

// Decides between the full indices, a short note and nothing. Returning true without output lets
// the remaining sections run; false is kept for a stop.
bool standard_diversity_section(SampleCall& call)
{
    settings& s = call.s;
    const bool standard = call.family == SampleFamily::standard;
    // Recessive alleles rule the section out for the other three families, while standard data
    // goes on to the short note below.
    if (!call.asks(STANDARD_INDICES_TASK) || (!standard && s.RecessiveAllelesEM)) return true;
    std::ostream& out = call.out;
    log_text("\tComputing standard diversity indices ...\n");
    StatusText.set("Computing standard diversity indices ...");
    // Checked before the header is written, so a stopped run leaves no empty section on the page.
    if (call.stop_requested()) return false;
    const long long start = kavr::milliseconds_now();

    write_section_header(call, 31, "Standard diversity indices");
    if (call.family == SampleFamily::microsat)
        write_references(out, {"Nei_1987", "Ohta_Kimura_1973"}, true);
    else
        write_references(out, {"Nei_1987"});

    if (standard && s.RecessiveAllelesEM) {
        out << "Most standard diversity indices cannot be computed \n"
            << "for recessive data\n\n"
            << "No. of gene copies in sample       : " << static_cast<int>(call.sample.sample_size) << std::endl;
    } else {
        // A null row makes write_indices skip its row output. The recessive branch above never
        // gets here and so adds no row.
        std::ostream* row = global_streams.GeneDiversityFlag ? global_streams.GenDivStream : nullptr;
        write_indices(call, row);
    }

    switch (call.family) {
        case SampleFamily::dna:
        case SampleFamily::rflp: log_line("\tdone !"); break;
        case SampleFamily::microsat: log_text("\tdone !\n"); break;
        case SampleFamily::standard:
            log_text("\tdone ! (" + std::to_string(kavr::milliseconds_now() - start) + " ms)\n");
            break;
    }
    return true;
}

// Counts individuals by comparing the two haplotypes of each genotype, tallies the gene copies of
// each distinct haplotype, and derives the observed and expected heterozygosity from the two
// tallies.
void PopGenetics::print_heterozygosity(settings& run_settings, const TPhenDB& genotypes)
{
    std::ostream sink(nullptr);
    std::ostream& out = run_settings.ResultStream ? *run_settings.ResultStream : sink;
    int individuals = 0, heterozygotes = 0, homozygotes = 0;
    // Gene copies per distinct haplotype, found by the table's hashed look-up (first match).
    TPopHaploDB copies;
    for (int k = 0; k < genotypes.phenotypes.item_count; ++k) {
        const TPhenotype* entry = genotypes.phenotypes[k];
        // A genotype lacking either haplotype is left out of both tallies, so N covers only
        // individuals whose two haplotypes are known.
        if (!entry || !entry->hapl1 || !entry->hapl2) continue;
        const int c = static_cast<int>(entry->count);
        individuals += c;
        if (*entry->hapl1 == *entry->hapl2)
            homozygotes += c;
        else
            heterozygotes += c;
        // Both haplotypes are added even when they are equal, so a homozygote gives two copies and
        // the frequencies sum to 2N, as the formula below needs.
        copies.add_frequency(*entry->hapl1, c);
        copies.add_frequency(*entry->hapl2, c);
    }
    double observed = 0.0, expected = 0.0;
    // With no usable genotype both values stay 0 and the division is avoided; from one individual
    // on, 2N - 1 is at least 1.
    if (individuals != 0) {
        const double N = individuals;
        double squares = 0.0;
        for (int k = 0; k < copies.haplotypes.item_count; ++k)
            squares += copies.haplotypes[k]->frequency * copies.haplotypes[k]->frequency;
        observed = heterozygotes / N;
        // One minus the sum of squared frequencies, corrected for a sample of 2N copies. For one
        // A/A and one A/B: N = 2, copies 3 and 1, squares 10, so (1 - 10/16) * 4/3 = 0.5; the
        // observed value is 1/2 as well.
        expected = (1.0 - squares / (4.0 * N * N)) * 2.0 * N / (2.0 * N - 1.0);
    }
    out << "No. of Heterozygotes     : " << heterozygotes << "\n"
        << "No. of Homozygotes       : " << homozygotes << "\n"
        << "Obs.Heter.               : " << observed << "\n"
        << "Exp.Heter.               : " << expected << "\n"
        << std::endl;
}
