// The distance matrix of the genetic-structure section: computed by a temporary sample of the project's class
// through its own per-sample distance step (Project::calc_dist_matrix), or replaced by the allele counts of the
// sample's haplotypes where they give the same sums; and its report with the minimum spanning tree and network
// (Project::print_dist_matrix_and_msn).
#include <algorithm>
#include <iomanip>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "amova/allele_count_sums.h"
#include "foundation/errors.h"
#include "foundation/markup_escape.h"
#include "foundation/millisecond_clock.h"
#include "output/result_pages.h"
#include "popstats/min_spanning_network.h"
#include "project/popgenetics.h"
#include "project/project.h"
#include "project/section_io.h"
#include "samplepass/sample_sections.h"
#include "settings/run_globals.h"
#include "structure/structure_steps.h"

namespace {

// Fills the project's distance matrix for the genetic-structure analyses, or finds that allele
// counts can stand in for it, and prints the result. Both routes build a temporary sample from a
// haplotype list and run it under settings that DistanceRun overwrites and puts back. The outcome
// then goes to the project: rows and labels from compute_matrix, or labels alone when identity
// classes or allele counts replace the rows. Both set dist_matrix_computed on success. Labels are
// written after the rows are settled, since emptying the matrix drops them, and the printing code
// compares their count with the number of definitions.
const char* const kCalcName = "Project::calc_dist_matrix()";

// The default branch takes standard data, frequency data and any unlisted value, so the result is
// never null.
std::unique_ptr<PopGenetics> sample_of_type(int data_type)
{
    switch (data_type) {
        case DNA_DATA: return std::make_unique<PopulDNA>();
        case RFLP_DATA: return std::make_unique<PopulRFLP>();
        case MICROSAT_DATA: return std::make_unique<PopulMicrosat>();
        default: return std::make_unique<PopulStandard>();
    }
}

// The temporary sample's time in the project's slot, and the four settings it overwrites, undone on every way
// out, a MEMORY exception included.
class DistanceRun {
public:
    // Saves the settings before the caller changes them. Members are initialised in the order of
    // their declaration, so s_ must stay declared ahead of the four saved values that are read
    // through it.
    DistanceRun(Project& project, PopGenetics& sample)
        : project_(project), s_(project.calc_settings), tasks_(s_.TaskNumber), method_(s_.DistanceMethodAMOVA),
          gamma_(s_.GammaAValueAMOVA), infer_(s_.InferHaplotypeDefinitionFromDistanceMatrix)
    {
        // The slot holds a plain pointer and owns nothing. Callers declare the sample before the
        // guard, so the guard is destroyed first and the slot is null again before the sample
        // goes.
        project_.temp_population = &sample;
    }
    // Runs after an explicit restore() as well. Restoring twice is harmless, but a change made to
    // one of the four settings between restore() and the end of the guard's scope would be lost.
    ~DistanceRun()
    {
        restore();
        project_.temp_population = nullptr;
    }
    // A copy would clear the project's slot and write the settings back at its own end, possibly
    // while the first guard is still in use.
    DistanceRun(const DistanceRun&) = delete;
    DistanceRun& operator=(const DistanceRun&) = delete;

    void restore()
    {
        s_.TaskNumber = tasks_;
        s_.DistanceMethodAMOVA = method_;
        s_.GammaAValueAMOVA = gamma_;
        s_.InferHaplotypeDefinitionFromDistanceMatrix = infer_;
    }

private:
    Project& project_;
    settings& s_;
    int tasks_;
    int method_;
    double gamma_;
    int infer_;
};

// No matrix: no rows, no labels; the name stays.
void empty_matrix(DistMat& m)
{
    // The labels are an array owned by the matrix, so the pointer and the count are reset
    // together. A count of 0 also keeps print_dist_matrix_and_msn from building a network on an
    // empty matrix.
    delete[] m.labels;
    m.labels = nullptr;
    m.label_count = 0;
    m.unit = 0;
    m.resize(0);
}

void log_done(bool verbose, long long start)
{
    if (verbose) log_text("\tdone ! (" + std::to_string(kavr::milliseconds_now() - start) + " ms)\n");
}

// Locus numbers (from 1) whose flag is `usable`, 15 to a line, or "NONE".
void write_loci(std::ostream& out, const PopGenetics& sample, int loci, bool usable)
{
    int written = 0;
    for (int j = 0; j < loci; ++j) {
        // A locus beyond the flags, or a sample without flags, counts as not usable. With 20 loci
        // and 18 flags, loci 19 and 20 appear in the second list only.
        const bool flag = j < sample.SiteFlagCount && sample.UsableSite && sample.UsableSite[j];
        if (flag != usable) continue;
        out << std::setw(4) << j + 1 << "  ";
        // Counts the numbers written, not the loci passed, so a line breaks after 15 entries
        // however many loci were skipped between them.
        if (++written % 15 == 0) out << "\n";
    }
    if (written == 0) out << "NONE";
}

void write_usable_loci(std::ostream& out, const PopGenetics& sample, const settings& s)
{
    // The number of loci comes from the first haplotype's definition. Without haplotypes or a
    // definition it is 0, and both lists read "NONE".
    const PHaploDef* first = sample.haplotypes.item_count > 0 ? sample.haplotypes[0] : nullptr;
    const int loci = first && first->definition ? first->definition->locus_count() : 0;
    out << "\nNumber of usable loci for distance computation : " << sample.NumUsableSites
        << "\nAllowed level of missing data                  : " << s.AllowedLevelOfMissingData
        << "\n\nList of usable loci :\n"
        << "---------------------\n";
    write_loci(out, sample, loci, true);
    out << "\n\nList of loci with too much missing data :"
        << "\n-----------------------------------------\n\n";
    write_loci(out, sample, loci, false);
    out << "\n" << std::endl;
}

// The stream is part of the test because the callers dereference ResultStream as soon as this
// returns true.
bool report_usable_loci(const settings& s)
{
    return (s.amova_asked() || (s.TaskNumber & PAIRWISE_FST_TASK)) &&
           s.ResultStream;
}

// The temporary sample of the project's class, with the project's name, allele database and profile.
std::unique_ptr<PopGenetics> temporary_sample(Project& project)
{
    std::unique_ptr<PopGenetics> sample = sample_of_type(project.profile.DataType);
    sample->name = project.get_title();
    // A pointer into the project, not a database of the sample's own: whatever the sample
    // registers through it lands in the project's allele database.
    sample->allele_db = &project.allele_db;
    sample->profile = project.profile;
    return sample;
}

// The computation shared by both overloads; `verbose`: the whole-data run with its log lines and report;
// `identity`: the caller tells only distance 0 from the others (see Project::calc_dist_matrix).
int compute_matrix(Project& project, Haplo_DB& list, int distance_method, double gamma_a, bool verbose,
                   std::vector<int>* identity = nullptr)
{
    settings& s = project.calc_settings;
    std::unique_ptr<PopGenetics> sample = temporary_sample(project);
    // Must come after the sample's declaration, so that the project's slot is cleared before the
    // sample is destroyed on each return below.
    DistanceRun run(project, *sample);

    if (verbose) log_text("\tTransferring haplotypes to temporary population ...\n");
    long long start = kavr::milliseconds_now();
    sample->haplotype_transf(list);
    log_done(verbose, start);

    // The task number is replaced, not added to, so the tasks the user chose do not apply while
    // test_methods runs. The caller's distance method and gamma value likewise hold for this run
    // only.
    s.TaskNumber = PAIRWISE_DISTANCES_TASK;
    s.DistanceMethodAMOVA = distance_method;
    s.GammaAValueAMOVA = gamma_a;
    s.InferHaplotypeDefinitionFromDistanceMatrix = 0;
    sample->gametic_list_from_genotypes = project.gametic_lists_made;
    sample->DistancesTellIdentityOnly = identity != nullptr;
    // Asks for the lower triangle alone, the form that can be handed to the project below without
    // copying.
    sample->DistancesLowerOnly = true;

    if (verbose) log_text("\tComputing distances ...\n");
    start = kavr::milliseconds_now();
    sample->test_methods(s);
    log_done(verbose, start);
    // Restored here rather than at the end of the scope, because report_usable_loci below reads
    // TaskNumber and must see the user's tasks, not the single one set for the run.
    run.restore();

    if (verbose) log_text("\tTransferring distances to global distance matrix ...\n");
    start = kavr::milliseconds_now();
    DistMat& m = project.distance_matrix;
    // A builder stopped or failed half-way leaves a partly filled matrix: no AMOVA may run on it.
    if (s.StopFlag) {
        empty_matrix(m);
        return 0;
    }
    // Here the classes are the whole result: the project's matrix keeps labels but no rows, and 1
    // is returned. If the sample made no classes, the code goes on to deliver a matrix and leaves
    // the vector empty, so the caller must look at the vector to know which of the two it got.
    if (identity && sample->DistMatrixComplete && !sample->IdentityClasses.empty()) {
        empty_matrix(m);
        label_with_haplotypes(m, list);
        *identity = std::move(sample->IdentityClasses);
        log_done(verbose, start);
        sample->clear();
        project.dist_matrix_computed = 1;
        return 1;
    }
    if (!sample->DistMatrix || !sample->DistMatrixComplete) {
        empty_matrix(m);
        message_log.print_message(ERROR, kCalcName, 136);
        return 0;
    }
    RectMat& result = *sample->DistMatrix;
    const int n = sample->haplotypes.item_count;
    // A unit result is passed on as a flag with a matrix of size 2. None of its values are copied,
    // and the report of usable loci is skipped for it.
    if (result.unit) {
        empty_matrix(m);
        m.resize(2);
        m.unit = 1;
    } else if (result.lower_only && result.rows && result.nrows == n) {
        // The triangle is the project's matrix as it stands: taken over, not copied, so that a large matrix is
        // never held twice.
        m.adopt(n, result.release_rows());
    } else {
        m.unit = 0;
        m.resize(n);
        // The smallest of the three sizes bounds the copy, so a result smaller than n is never
        // read past its end. With n = 5 and a result of 4 by 6, rows is 4 and the 1 + 2 + 3 = 6
        // entries below the diagonal are copied.
        const int rows = std::min(n, std::min(result.nrows, result.ncols));
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < i; ++j) m(i, j) = result(i, j);
    }
    // The labels follow the matrix at once: their count is the matrix size.
    label_with_haplotypes(m, list);
    log_done(verbose, start);

    // Must come before sample->clear(): result refers to the sample's own matrix, and the report
    // reads the sample's haplotypes and site flags.
    if (verbose && !result.unit && report_usable_loci(s)) write_usable_loci(*s.ResultStream, *sample, s);
    sample->clear();
    project.dist_matrix_computed = 1;
    return 1;
}

// Method numbers are local to a data type, while DistanceMethodNames is one table of 9. RFLP
// method 1 therefore reads entry 3, and microsatellite methods 0 and 1 read entries 7 and 8. A
// number outside its type's range gives "unknown method" with that number.
std::string method_name(int data_type, int method)
{
    auto named = [](int index) {
        return index >= 0 && index < 9 ? std::string(DistanceMethodNames[index])
                                       : "unknown method " + std::to_string(index);
    };
    switch (data_type) {
        case DNA_DATA: return method >= 0 && method <= 6 ? named(method) : "unknown method " + std::to_string(method);
        case RFLP_DATA:
            if (method == 0) return named(0);
            if (method == 1) return named(3);
            return "unknown method " + std::to_string(method);
        case MICROSAT_DATA:
            return method == 0 || method == 1 ? named(7 + method) : "unknown method " + std::to_string(method);
        case STANDARD_DATA:
        case FREQUENCY_DATA: return named(0);
        default: return "";
    }
}

}  // namespace

void number_samples_by_group(Samples& samples, Structure& structure)
{
    // The value -1 means not numbered yet. Without this reset, numbers from an earlier structure
    // would be kept by the tests below.
    for (int i = 0; i < samples.populations.item_count; ++i) samples.populations[i]->number = -1;
    int next = 0;
    // With samples A, B, C, D and groups {C, A} and {A, D}, C gets 0, A gets 1, D gets 2, and the
    // last loop gives B 3. The numbers run from 0 without gaps.
    for (int g = 0; g < structure.NbGroups && structure.Groups; ++g)
        for (int k = 0; k < structure.Groups[g].item_count; ++k)
            if (structure.Groups[g][k]->number == -1) structure.Groups[g][k]->number = next++;
    for (int i = 0; i < samples.populations.item_count; ++i)
        if (samples.populations[i]->number == -1) samples.populations[i]->number = next++;
}

void label_with_haplotypes(DistMat& matrix, const Haplo_DB& list)
{
    const HaploDefList& defs = list.definitions;
    delete[] matrix.labels;
    matrix.labels = nullptr;
    matrix.label_count = 0;
    if (defs.item_count == 0) return;
    // The non-throwing form lets a failed allocation end in a logged message and a matrix with no
    // labels and a count of 0, which the caller can still hold.
    matrix.labels = new (std::nothrow) my_string[static_cast<std::size_t>(defs.item_count)];
    if (!matrix.labels) {
        message_log.print_message(MEMORY, kCalcName, 0);
        return;
    }
    // An empty slot leaves its label as constructed instead of closing the gap, so label k still
    // belongs to definition k.
    for (int k = 0; k < defs.item_count; ++k)
        if (defs.slots[k]) matrix.labels[k] = defs.slots[k]->id;
    // Set last, so the count is never above 0 without an array behind it.
    matrix.label_count = defs.item_count;
}

// Works on a temporary sample and touches the project's matrix only after the sums exist, which is
// why each early null return leaves that matrix as it was. Requests to print the matrix or its
// network are declined at the start because both need rows, and this route leaves none.
std::unique_ptr<AlleleCountSums> allele_counts_for_structure(Project& project)
{
    settings& s = project.calc_settings;
    const int type = project.profile.DataType;
    // An empty list is left to the matrix, which reports it.
    if (!s.ComputeDistanceMatrixAMOVA || s.ComputeConventionalFST || (type != MICROSAT_DATA && type != STANDARD_DATA) ||
        s.PrintDistanceMatrix || s.PrintMinSpannNetworkGlob || project.haplotype_list.definitions.item_count == 0)
        return nullptr;
    s.check_abort();
    if (s.StopFlag) return nullptr;

    std::unique_ptr<PopGenetics> sample = temporary_sample(project);
    std::unique_ptr<AlleleCountSums> sums;
    {
        // The loci as the matrix's sample classifies them, under the settings it runs with.
        DistanceRun run(project, *sample);
        sample->haplotype_transf(project.haplotype_list);
        s.TaskNumber = PAIRWISE_DISTANCES_TASK;
        s.InferHaplotypeDefinitionFromDistanceMatrix = 0;
        sample->gametic_list_from_genotypes = project.gametic_lists_made;
        sample->check_data();
        sample->find_haplotypes(s);
        run.restore();
        // The sums stand for the project's definitions one for one. If the sample ends up with
        // another number of haplotypes, they would describe a different set, so the matrix is
        // used.
        if (sample->haplotypes.item_count != project.haplotype_list.definitions.item_count) return nullptr;
        // Total sample size over the project's populations. A negative size counts as 0 and an
        // empty slot is skipped: sizes 20, -1 and 30 give 50.
        double gene_copies = 0.0;
        for (int i = 0; i < project.samples.populations.item_count; ++i)
            if (const Population* p = project.samples.populations[i]) gene_copies += std::max(p->sample_size, 0.0);
        // Standard data ignore the distance method. For microsatellites, method 0 counts differing
        // sizes and any other method takes the squared size differences.
        const AlleleCountSums::Measure measure = type == STANDARD_DATA ? AlleleCountSums::Measure::different_records
                                                 : s.DistanceMethodAMOVA == 0
                                                     ? AlleleCountSums::Measure::different_sizes
                                                     : AlleleCountSums::Measure::squared_sizes;
        sums = AlleleCountSums::from_sample(*sample, measure, gene_copies);
        if (!sums) return nullptr;
    }

    DistMat& m = project.distance_matrix;
    // From here on the call succeeds. Rows of an earlier matrix must go, since they would not
    // belong to the labels written next.
    empty_matrix(m);
    label_with_haplotypes(m, project.haplotype_list);
    if (report_usable_loci(s)) write_usable_loci(*s.ResultStream, *sample, s);
    sample->clear();
    project.dist_matrix_computed = 1;
    return sums;
}

int Project::calc_dist_matrix(int distance_method, double gamma_a)
{
    return compute_matrix(*this, haplotype_list, distance_method, gamma_a, true);
}

int Project::calc_dist_matrix(Haplo_DB& list, int distance_method, double gamma_a, std::vector<int>* identity)
{
    // Emptied before the run, so that a filled vector after a return of 1 can only hold classes
    // from this call.
    if (identity) identity->clear();
    return compute_matrix(*this, list, distance_method, gamma_a, false, identity);
}

void Project::print_dist_matrix_and_msn()
{
    settings& s = calc_settings;
    if (!s.ResultStream) return;
    std::ostream& out = *s.ResultStream;
    const HaploDefList& defs = haplotype_list.definitions;
    const int N = defs.item_count;

    if (s.PrintDistanceMatrix) {
        html_add_result_doc(s, 2, "_amova_dm", "Euclidean distances");
        const std::string dashes(75, '-');
        out << dashes << "\n"
            << "Matrix of Euclidian square distances used in the genetic structure section:\n"
            << dashes << "\n\n";
        write_references(out, {"Nei_1987", "Jukes_Cantor_1969", "Kimura_1980", "Tajima_Nei_1984", "Tamura_1992",
                             "Tamura_Nei_1993", "Jin_Nei_1990"});
        out << "\nEuclidean square distance matrix used for AMOVA computations: " << html_escape(get_title().text)
            << "\n\n";
        out << "     Distance method: " << method_name(profile.DataType, s.DistanceMethodAMOVA) << "\n" << std::endl;
        out << distance_matrix;
        const std::string rule(66, '=');
        out << "\n\n" << rule << "\n\n";
        out << "Corresponding list of Haplotypes: " << html_escape(get_title().text) << "\n\n" << std::endl;
        out << "Ext_Id  \tFreq." << std::endl;
        for (int k = 0; k < N; ++k) {
            // An empty slot prints no line, so the list can be shorter than the number of
            // definitions.
            const HaploDef* d = defs.slots[k];
            if (!d) continue;
            out << html_escape(d->id.text) << "\t" << d->total_count << "\t" << html_escape(d->data.text)
                << std::endl;
        }
        out << rule << "\n\n";
    }

    // A matrix that is not one row per definition (none was computed) has no network to show.
    if (s.PrintMinSpannNetworkGlob && distance_matrix.label_count == N && N > 0) {
        html_add_result_doc(s, 2, "_glob_spann", "Minimum Spanning Network");
        TMinSpaNet network(&distance_matrix, N);
        network.MakeNetwork();
        // The column fits the longest identifier plus 4 characters and is at least 8 wide: a
        // longest identifier of 9 characters gives 13, one of 3 gives 8.
        int width = 8;
        for (int k = 0; k < N; ++k) width = std::max(width, defs.slots[k]->id.length + 4);
        network.write_listing(out, width, my_string("MST_AMOVA"), haplotype_list, false);
    }
}
