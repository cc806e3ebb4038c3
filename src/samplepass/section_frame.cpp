// The locals of one call of a sample's analyses and the elements its sections share (see sample_sections.h),
// the sample's link in the navigation tree, and the sequence of the sections that the four data-type classes'
// test_methods run.
#include <string>

#include "foundation/markup_escape.h"
#include "output/batch_streams.h"
#include "output/citations.h"
#include "output/result_pages.h"
#include "project/popgenetics.h"
#include "samplepass/sample_sections.h"
#include "settings/run_globals.h"
#include "settings/settings.h"

// Carries one sample from its class's test_methods through the whole sequence of sections. The
// SampleCall built in run_sample_analyses fixes the task mask and the output stream, and remembers
// whether the data check and haplotype search were done; the sections receive it by reference and
// share that state. Without a result stream, the output goes to a stream with no buffer, so
// sections can write without testing for one. A section that returns false ends the sequence, and
// the haplotype-count list must be made before the sections that read it.
SampleCall::SampleCall(PopGenetics& sample_, settings& run_settings, SampleFamily family_)
    : sample(sample_), s(run_settings), family(family_), tasks(run_settings.TaskNumber), sink_(nullptr),
      out(run_settings.ResultStream ? *run_settings.ResultStream : sink_)
{
}

// Haploid data never counts as unknown phase: with GenotypicData at 0 the answer is false whatever
// GameticPhase holds.
bool SampleCall::sample_unknown_phase() const
{
    return sample.profile.GenotypicData != 0 && sample.profile.GameticPhase == 0;
}

// The same test on the run's settings; the two can differ when a sample's profile departs from
// them, so a section must pick the one it means.
bool SampleCall::data_unknown_phase() const { return s.GenotypicData != 0 && s.GameticPhase == 0; }

bool SampleCall::data_genotypic() const { return s.GenotypicData != 0; }

std::string SampleCall::shown_name() const { return html_escape(sample.name.text); }

// The flag belongs to the call, not to the sample, so a later call on the same sample checks
// again.
void SampleCall::check_data_once()
{
    if (data_checked_) return;
    sample.check_data();
    data_checked_ = true;
}

void SampleCall::find_haplotypes_once()
{
    if (haplotypes_found_) return;
    sample.find_haplotypes(s);
    haplotypes_found_ = true;
}

// Puts the check ahead of the search. If a section has already searched on its own, only the check
// is still run here.
void SampleCall::prepare_both()
{
    check_data_once();
    find_haplotypes_once();
}

bool SampleCall::stop_requested()
{
    // check_abort comes first so that the flag is up to date when it is read.
    s.check_abort();
    return s.StopFlag != 0;
}

void SampleCall::make_haplotype_counts()
{
    // The bound is a first size only: the list grows past it when it has to.
    haplotype_counts = std::make_unique<AHaplFreqList>(sample.entry_count, 10);
    // A new list holds no classes yet, so the mark left from a previous list must go with it.
    counts_grouped = false;
}

// The switch is a field of the sample and would outlast the section; tying it to this object's
// lifetime restores it on early returns too.
SummedDistances::SummedDistances(PopGenetics& sample, bool matrix_read) : sample_(sample)
{
    sample_.DistancesSummedOnly = !matrix_read;
}

// Sets false rather than the earlier value, so two of these on one sample must not overlap: the
// end of the inner one would also end the effect of the outer.
SummedDistances::~SummedDistances() { sample_.DistancesSummedOnly = false; }

void write_section_header(SampleCall& call, int rule_length, const char* title)
{
    const std::string rule(rule_length, '=');
    call.out << "\n" << rule << "\n== " << title << " : (" << call.shown_name() << ")\n" << rule << "\n\n";
}

void write_references(std::ostream& out, std::initializer_list<const char*> keys, bool all_labelled)
{
    References references;
    bool first = true;
    for (const char* key : keys) {
        out << (first || all_labelled ? "Reference: <i>" : "           <i>")
            << references.reference_text_of_citation_key(my_string(key)) << "</i>" << std::endl;
        first = false;
    }
}

void write_unknown_phase_note(std::ostream& out, const char* first_line)
{
    out << first_line << "in case of genotypic data with unknown gametic phase\n\n"
        << "We hope to change it in a future release...\n"
        << std::endl;
}

void begin_summary_row(std::ostream& row, const my_string& sample_name)
{
    // The name goes in as it is, not through html_escape as on the result page.
    row << "\"" << CurrentProjectPath << "\"\t\"" << sample_name << "\"\t";
}

const char* dna_method_full_name(int code)
{
    static const char* const names[] = {"Pairwise difference", "Jukes & Cantor", "Kimura 2P",
                                        "Proportion of difference", "Tajima & Nei", "Tamura", "Tamura & Nei"};
    return code >= 0 && code <= 6 ? names[code] : nullptr;
}

const char* dna_method_batch_text(int code)
{
    static const char* const texts[] = {"#Diff\t", "JC\t", "K2P\t", "%Diff\t", "TajNei\t", "Tam\t", "TamNei\t"};
    return code >= 0 && code <= 6 ? texts[code] : "#Diff\t";
}

void PopGenetics::write_html_link(settings& run_settings, int level, const char* prefix)
{
    // With the prefix "samp" and number 3 the suffix is "_samp3"; the number keeps the links of
    // different samples apart.
    const std::string suffix = "_" + std::string(prefix) + std::to_string(number);
    html_add_result_doc(run_settings, level, suffix.c_str(), name.text);
}

void write_sample_header(SampleCall& call)
{
    if (!call.asks(WITHIN_POPULATION_TASKS) || !call.s.PrintSampleHeader) return;
    call.sample.write_html_link(call.s, 2, "samp");
    const std::string rule(79, '=');
    call.out << "\n" << rule << "\n== Sample : \t" << call.shown_name() << "\n" << rule << "\n\n";
}

void run_sample_analyses(PopGenetics& sample, settings& run_settings, SampleFamily family)
{
    // Set before the first section, so the sample's own methods work with this run's choice.
    sample.recessive_alleles_em = run_settings.RecessiveAllelesEM;
    SampleCall call(sample, run_settings, family);
    write_sample_header(call);
    if (!standard_diversity_section(call)) return;
    // This one returns nothing and cannot end the sequence; a stop during it is noticed by the
    // next requested section that checks.
    molecular_diversity_section(call);
    if (!mismatch_section(call)) return;
    if (!haplotype_frequency_section(call)) return;
    if (!linkage_disequilibrium_section(call)) return;
    if (!hardy_weinberg_section(call)) return;
    if (!distance_matrix_step(call)) return;
    // The order depends on the family. For DNA and RFLP the count list exists before
    // fu_fs_section; for the other two that section runs while haplotype_counts is still null, so
    // it must not read the list there.
    if (family == SampleFamily::dna || family == SampleFamily::rflp) {
        if (!tajima_section(call)) return;
        call.make_haplotype_counts();
        if (!ewens_watterson_section(call) || !chakraborty_section(call) || !fu_fs_section(call)) return;
    } else {
        if (!tajima_section(call) || !fu_fs_section(call)) return;
        call.make_haplotype_counts();
        if (!ewens_watterson_section(call) || !chakraborty_section(call)) return;
    }
    // Reached only when no section reported a stop.
    prepare_sample_step(call);
}

// The family given here must match the class, because the sections use it to static_cast the
// sample back to its derived type.
void PopulDNA::test_methods(settings& run_settings) { run_sample_analyses(*this, run_settings, SampleFamily::dna); }

void PopulRFLP::test_methods(settings& run_settings)
{
    run_sample_analyses(*this, run_settings, SampleFamily::rflp);
}

void PopulMicrosat::test_methods(settings& run_settings)
{
    run_sample_analyses(*this, run_settings, SampleFamily::microsat);
}

void PopulStandard::test_methods(settings& run_settings)
{
    run_sample_analyses(*this, run_settings, SampleFamily::standard);
}
