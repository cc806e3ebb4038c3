// Samples: the samples of a project, a copy of the project's profile and the owning array of the sample objects
// (of the data-type classes once read), with the line reader of the "[[Samples]]" section. The project owns one;
// the locus-by-locus AMOVA makes further ones for its one-locus copies.
#pragma once

#include <istream>
#include <string>
#include <vector>

#include "foundation/my_string.h"
#include "foundation/ptr_arrays.h"
#include "project/dist_mat.h"
#include "project/haplo_def.h"
#include "project/population.h"
#include "project/profile.h"
#include "project/read_scope.h"

class Project;
class Structure;
class settings;

class Samples {
public:
    ProfileSettings profile;                  // the project's, copied when the section is read
    MY_TIArrayAsVector<Population> populations;  // reading order; owned, deleted through the virtual destructor
    my_string name;
    DistMat distances_a;  // built empty and destroyed with the record; nothing fills them
    DistMat distances_b;
    // Distinct haplotypes over all samples, counted by the table of haplotypes shared among samples; 0 until
    // that table is printed.
    int num_distinct_haplotypes = 0;
    // Set by the file converter, which writes every entry it read: the verification then keeps the entries
    // missing at every locus.
    bool keep_entries_missing_everywhere = false;

    Samples();
    Samples(const Samples&) = delete;
    Samples& operator=(const Samples&) = delete;
    ~Samples();

    // Deletes every sample and leaves the array empty.
    void flush_populations();

    // Reads the "[[Samples]]" section from `in`, positioned after its header line, replacing the samples held.
    // `project_profile` is copied into `profile`; `haplo_db` is the project's haplotype list, which haplotypic
    // samples register their haplotypes in. `line` counts the project-file lines read; `line_buffer` holds the
    // last line read (a "[[Structure]]" or Mantel header when the section ends there). The three flags are set
    // when a "SampleName", "SampleSize" or "SampleData" line is met. External sample files are looked up in the
    // project folder of `project_profile.RunSettings` (the working folder without settings). ReadScope::OUTLINE
    // keeps every sample a run keeps, under its name, without its data (Population::pass_over_data), and opens no
    // external file.
    // 1 when the section was read; 0 after the reports when a sample or a naming value could not be read.
    int NewRead(std::istream& in, const ProfileSettings& project_profile, Haplo_DB& haplo_db, int& line,
                my_string& line_buffer, bool& sample_name_found, bool& sample_size_found, bool& sample_data_found,
                ReadScope scope = ReadScope::RUN);

    // Token reader of the section for the older project reader (token_sections.cpp): exactly NbSamples sample
    // blocks, `in` positioned after the "[[Samples]]" header. Empties the set and copies `project_profile` first;
    // haplotypic samples register their haplotypes in `haplo_db`. 1, or 0 after the reports.
    int Read(std::istream& in, const ProfileSettings& project_profile, Haplo_DB& haplo_db);
    // The path of an external sample file named `name` after "EXTERN": inside the result folder of the
    // profile's run settings. 0 after a sentence when the name would leave that folder.
    int extern_file_path(my_string& path, const my_string& name);

    // Explore mode (explore.cpp): writes "samples.txt" into the working folder: the number of samples held (those
    // a run keeps, read by Project::read_outline), then each one's name, as the run names it, in lower case. 1
    // when it was written.
    int explore();

    // Upkeep of all samples between reading and the analyses (samples_upkeep.cpp; the gametic lists in
    // sample_conversions.cpp). Every sample's allele_db becomes `db`.
    void set_allele_db(TAlleleDB* db);
    void genotypes_to_haplotypes(const char* separator);
    void genotypes_to_gametic_lists(Haplo_DB& haplo_db, Project& project, settings& run_settings);
    // 1 when every sample holds data with one number of loci, shared by all samples; entries (or individuals)
    // missing at every locus are removed on the way, unless keep_entries_missing_everywhere is set. 0 after an
    // ERROR report; removals made before stay. An empty sample does not end the verification of the samples
    // after it.
    int verify_data();
    // DNA projects: the data texts upper-cased. Stops at a sample without data, after ERROR 68.
    void convert_dna_upper();
    void clear_locus_separator();
    // WorkTotal becomes the expected work of the run; WorkDone 0.
    void estimate_work(const settings& run_settings);

    // Called on a new, empty record: one plain copy of every sample that some group of `structure` holds, keeping
    // only locus `locus` (from 0). Every gene copy of the locus becomes one allele-sized haplotype whose definition
    // is found or made in `one_locus_list` (one per allele name, "h0", "h1", ...); missing alleles are dropped.
    // With `individual_level` (the run's IncludeIndividualLevel) or a sample's own IndividualLevel set, a genotype
    // missing one copy is dropped whole: the within-individual sums pair the copies two by two.
    // 1 when every member was copied; 0 when the locus lies beyond a sample's data (after a line on the log stream)
    // or a copy kept no gene copy (that copy is the last one held).
    int build_one_loci_sample(int locus, Samples& source, Structure& structure, Haplo_DB& one_locus_list,
                              int individual_level);

    // Haplotypes shared among samples (structure/shared_haplotypes_section.cpp). haplotype_classes gives the
    // class number of every list position (row of a definition: its label_index): a definition joins the class of
    // the last earlier one at distance 0, and two members found to differ both go back to their own rows, so no
    // class holds two definitions that differ even where missing data make distance 0 intransitive.
    // print_out_haplo_cl writes those classes with their absolute and relative frequencies in every sample into
    // `out`; sets num_distinct_haplotypes. merge_identical_haplotypes merges, within each sample, the entries of
    // one class into one entry of the class's own definition (the one whose row is the class number
    // `classes[i]` of list position i), the definitions' total counts recomputed from the samples; writes nothing.
    static std::vector<int> haplotype_classes(const DistMat& distances, const Haplo_DB& list);
    void print_out_haplo_cl(std::ostream& out, DistMat& distances, Haplo_DB& list, const int* classes);
    void merge_identical_haplotypes(std::ostream& out, DistMat& distances, Haplo_DB& list, const int* classes);

    // The per-sample pass of a run (samplepass/sample_pass.cpp): every sample's analyses in project order, with
    // their log lines, the phase files of the GSP sampler and the emptied "ld_dis.xl", then the within-samples
    // summary. 1.
    int run_analyses(settings& run_settings);
    // The within-samples summary section of the result page (summary/).
    void print_within_samples_summary(settings& run_settings);
    // DNA: every sample's NumPrivateSites, the sites at which it alone shows a transition (nothing changes for
    // other data or a transition weight of 0 in the first sample).
    void count_private_sites(settings& run_settings);
    // "PopNames.txt" and one "AllFreqLocus_<k>.txt" per pooled locus in the result folder: every sample's
    // frequency of every allele, alleles sorted by name.
    void write_allele_freq_files(settings& run_settings);
};
