// The analyses of one sample, as a sample's test_methods runs them: the locals of one call, the elements that
// every section shares (header block, references, the note for genotypes of unknown phase, the lazy data check
// and haplotype search, the abort check) and the sections themselves, one function each. The four data-type
// classes run one sequence; where they differ the sections switch on the family.
#pragma once

#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>

#include "foundation/my_string.h"
#include "popstats/hapl_freq.h"

class PopGenetics;
class settings;

enum class SampleFamily { dna, rflp, microsat, standard };

class SampleCall {
public:
    SampleCall(PopGenetics& sample, settings& run_settings, SampleFamily family);
    SampleCall(const SampleCall&) = delete;
    SampleCall& operator=(const SampleCall&) = delete;

    PopGenetics& sample;
    settings& s;
    const SampleFamily family;
    const int tasks;  // TaskNumber as it was at entry

private:
    std::ostream sink_;  // receives the results when the run has no result stream

public:
    std::ostream& out;  // the result stream

    bool asks(int bits) const { return (tasks & bits) != 0; }
    // The sample's own profile says genotypes of unknown phase.
    bool sample_unknown_phase() const;
    // The run's settings say genotypes of unknown phase.
    bool data_unknown_phase() const;
    bool data_genotypic() const;
    // The sample's name as the result page shows it.
    std::string shown_name() const;

    // check_data and find_haplotypes, each at most once per call.
    void check_data_once();
    void find_haplotypes_once();
    void prepare_both();
    bool haplotypes_found() const { return haplotypes_found_; }

    // The section's abort check: true when the run is to stop.
    bool stop_requested();

    // The haplotype-count list that the Ewens-Watterson, Chakraborty and Fu sections share: made before the first
    // of them, one record per class; `counts_grouped` once it holds the classes at distance 0.
    std::unique_ptr<AHaplFreqList> haplotype_counts;
    bool counts_grouped = false;
    void make_haplotype_counts();

private:
    bool data_checked_ = false;
    bool haplotypes_found_ = false;
};

// While it lives, the sample's distance builds keep no matrix, only the sum that the molecular diversity reads
// (PopGenetics::DistancesSummedOnly), unless `matrix_read`: something reads the matrix itself afterwards.
class SummedDistances {
public:
    SummedDistances(PopGenetics& sample, bool matrix_read);
    ~SummedDistances();
    SummedDistances(const SummedDistances&) = delete;
    SummedDistances& operator=(const SummedDistances&) = delete;

private:
    PopGenetics& sample_;
};

// "\n", a rule of `rule_length` "=", "\n== ", the title, " : (", the sample's name, ")\n", the rule, "\n\n".
void write_section_header(SampleCall& call, int rule_length, const char* title);
// The reference texts of the keys, the first after "Reference: <i>", the others after eleven blanks and "<i>"
// (after "Reference: <i>" too with `all_labelled`), each closed by "</i>" and a line end.
void write_references(std::ostream& out, std::initializer_list<const char*> keys, bool all_labelled = false);
// What a section that genotypes of unknown phase cannot have writes in its place: its first line, then the
// fixed three-line note.
void write_unknown_phase_note(std::ostream& out, const char* first_line);
// The quoted project path and sample name, each followed by a tab, that begin a batch summary row.
void begin_summary_row(std::ostream& row, const my_string& sample_name);

// The name of a DNA distance method code (0 to 6), null for any other code; and its short text in the batch
// rows, a tab included ("#Diff\t" for any other code).
const char* dna_method_full_name(int code);
const char* dna_method_batch_text(int code);

// The sections, in the order test_methods runs them. A section that returns false found the stop flag set at
// its abort check: the sample's analyses end there.
void write_sample_header(SampleCall& call);
bool standard_diversity_section(SampleCall& call);
void molecular_diversity_section(SampleCall& call);
// The last block of the molecular diversity section; Theta(k) takes the section's start time again.
void theta_section(SampleCall& call, long long& section_start);
bool mismatch_section(SampleCall& call);
bool haplotype_frequency_section(SampleCall& call);
bool linkage_disequilibrium_section(SampleCall& call);
bool hardy_weinberg_section(SampleCall& call);
bool distance_matrix_step(SampleCall& call);
bool tajima_section(SampleCall& call);
bool ewens_watterson_section(SampleCall& call);
bool chakraborty_section(SampleCall& call);
bool fu_fs_section(SampleCall& call);
void prepare_sample_step(SampleCall& call);

// The whole sequence for one sample.
void run_sample_analyses(PopGenetics& sample, settings& run_settings, SampleFamily family);
