// The AMOVA engine's construction and release, the design choice and dispatch, the gene-copy vector and the
// recount of every population from its slice of it.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>
#include <chrono>
#include <ctime>
#include <new>

#include "amova/amova.h"
#include "amova/pairwise.h"
#include "foundation/errors.h"
#include "output/batch_streams.h"
#include "output/result_pages.h"
#include "project/population.h"
#include "project/samples.h"
#include "project/structure.h"
#include "settings/settings.h"

namespace {

// Reports a failed allocation; the report throws, and so do we should the log be switched off.
[[noreturn]] void out_of_memory(const char* function_name)
{
    message_log.print_message(MEMORY, function_name, 0);
    throw OUT_OF_MEMORY;
}

// A count below zero is taken as zero, which still gives a valid pointer that delete[] accepts.
// Only with zeroed are numbers set to 0 and pointers to null; otherwise the block must be written
// before it is read.
template <class T>
T* allocate(int n, const char* function_name, bool zeroed = false)
{
    T* block = zeroed ? new (std::nothrow) T[static_cast<std::size_t>(std::max(n, 0))]()
                      : new (std::nothrow) T[static_cast<std::size_t>(std::max(n, 0))];
    if (!block) out_of_memory(function_name);
    return block;
}

// Results code of each design (index: design number); -1 where no design runs.
constexpr int kResultsCode[11] = {-1, -1, 6, 1, 2, 3, 4, 7, 5, 9, 8};

}  // namespace

// The method number means something else for each data type, so it is first translated into a
// place in the shared name table: type 1 turns method 1 into entry 3, type 2 turns methods 0 and 1
// into entries 7 and 8. Type 3 ignores the method. The caller must test for null before printing,
// as run() does.
const char* distance_method_name(int data_type, int method)
{
    switch (data_type) {
    case 0:
        return method >= 0 && method <= 6 ? DistanceMethodNames[method] : nullptr;
    case 1:
        return method == 0 ? DistanceMethodNames[0] : method == 1 ? DistanceMethodNames[3] : nullptr;
    case 2:
        return method == 0 ? DistanceMethodNames[7] : method == 1 ? DistanceMethodNames[8] : nullptr;
    case 3:
        return "Pairwise differences";
    default:
        return nullptr;
    }
}

// Null means no batch output, whether the flag is off or the stream is not set, so callers need
// only test the pointer.
std::ostream* amova_batch_stream()
{
    return global_streams.AmovaResFlag && global_streams.AmovaResStream ? global_streams.AmovaResStream : nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// Population: count vectors of the AMOVA

void Population::CreatePermutationVectors(const int& size)
{
    vector_size = size;
    free_amova_arrays();
    // The counts must start at zero: SetUpVectorsAfterPermutation clears only the rows it listed
    // itself and takes a non-zero count for a row already met.
    haplotype_counts = new (std::nothrow) double[static_cast<std::size_t>(std::max(size, 0))]();
    present_haplotypes = new (std::nothrow) int[static_cast<std::size_t>(std::max(size, 0))]();
    if (!haplotype_counts || !present_haplotypes) out_of_memory("Population::CreatePermutationVectors()");
}

void Population::SetUpVectorsAfterPermutation(const int* slice)
{
    // Only the rows present before can be non-zero, so clearing them and marking the rows met costs the slice
    // and its distinct rows, not every row of the matrix. The marks, one bit a row, give the rows back in
    // ascending order and are left cleared.
    thread_local std::vector<std::uint64_t> marks;
    // Rounded up to whole 64-bit words: 130 rows need (130 + 63) / 64 = 3.
    const std::size_t words = (static_cast<std::size_t>(std::max(vector_size, 0)) + 63) / 64;
    // The marks serve every population counted on this thread and only grow, so they may be longer
    // than this vector needs. That works only because each call leaves them cleared.
    if (marks.size() < words) marks.resize(words, 0);
    for (int k = 0; k < present_count; ++k) haplotype_counts[present_haplotypes[k]] = 0.0;
    present_count = 0;
    // These starting values make the listing loop below run zero times when the slice is empty.
    std::size_t lowest = words, highest = 0;
    for (int i = 0; static_cast<double>(i) < sample_size; ++i) {
        // A gene copy without a definition carries row -1 from fill_gene_copy_vector and is caught
        // by the check that follows, before it can index the counts.
        const int id = slice[i];
        // A negative row is as far out of the vector as one beyond it.
        if (static_cast<unsigned>(id) >= static_cast<unsigned>(vector_size)) {
            // The marks outlive the exception, so bits left set here would turn up as present rows
            // of the next population counted on this thread.
            for (std::uint64_t& word : marks) word = 0;
            if (log_stream)
                *log_stream << "\nAbnormal behaviour for pop:" << name << "\nnb_gene_copies=" << sample_size
                            << "\nHDB.Nb_haplo=" << vector_size << "\ni=" << i << " H_vect:" << id << std::endl;
            message_log.print_message(MEMORY, "Population::SetUpVectorsAfterPermutation", 1);
            throw OUT_OF_BOUNDS;
        }
        // A count of zero tells the first meeting with a row from a repeat, so each distinct row
        // is marked once and repeats only raise its count.
        if (haplotype_counts[id] == 0.0) {
            // Row 70, for instance, is bit 6 of word 1.
            const std::size_t w = static_cast<std::size_t>(id) >> 6;
            marks[w] |= std::uint64_t{1} << (id & 63);
            lowest = std::min(lowest, w);
            highest = std::max(highest, w);
        }
        haplotype_counts[id] += 1.0;
    }
    for (std::size_t w = lowest; w <= highest && w < words; ++w) {
        // Each turn takes the lowest set bit and then drops it: bits 6 and 9 of word 1 give row
        // 70, then row 73.
        for (std::uint64_t bits = marks[w]; bits != 0; bits &= bits - 1)
            present_haplotypes[present_count++] = static_cast<int>(w * 64 + std::countr_zero(bits));
        marks[w] = 0;
    }
}

// Rebuilds the list from the counts alone by scanning the whole vector, so it works however the
// counts were filled. It gives the same ascending order as SetUpVectorsAfterPermutation, at the
// cost of every row.
void Population::ListPresentHaplotypes()
{
    present_count = 0;
    for (int h = 0; h < vector_size; ++h)
        if (haplotype_counts[h] != 0.0) present_haplotypes[present_count++] = h;
}

// ---------------------------------------------------------------------------------------------------------------
// FloatsAndPops

FloatsAndPops::FloatsAndPops(const double* value_, int num_pops_, Population* const* populations)
    : value(*value_), num_pops(num_pops_), owns_order(true)
{
    pop_order = new (std::nothrow) int[static_cast<std::size_t>(std::max(num_pops_, 0))];
    if (!pop_order) out_of_memory("FloatsAndPops::FloatsAndPops()");
    // The numbers are copied, not the pointers, so the record keeps the order of this moment when
    // the populations are shuffled again.
    for (int i = 0; i < num_pops; ++i) pop_order[i] = populations[i]->number;
}

FloatsAndPops::~FloatsAndPops()
{
    if (owns_order) delete[] pop_order;
}

// Refills the record with an order array lent by the caller. That array needs room for num_pops_
// numbers, must outlive the record's use and must not be the record's own array, which is freed
// first.
void FloatsAndPops::set(double value_, int num_pops_, Population* const* populations, int* order)
{
    if (owns_order) delete[] pop_order;
    // From here on neither the destructor nor a second call deletes the array, since it belongs to
    // the caller.
    owns_order = false;
    value = value_;
    num_pops = num_pops_;
    pop_order = order;
    for (int i = 0; i < num_pops; ++i) pop_order[i] = populations[i]->number;
}

// ---------------------------------------------------------------------------------------------------------------
// Amova: construction, set-up, release

Amova::Amova(settings& run_settings_, Structure& structure_, Samples& samples_, DistMat& dist_mat_,
             Haplo_DB& haplo_db_, TAlleleDB& allele_db_, Mantel& mantel_, int print_results_, int locus_mode_,
             amova_results& results_, const AlleleCountSums* allele_counts_)
    : run_settings(&run_settings_), structure(&structure_), samples(&samples_), dist_mat(&dist_mat_),
      haplo_db(&haplo_db_), allele_db(&allele_db_), mantel(&mantel_), design(0), individual_level(0),
      num_permutations(0), creation_time(""), total_gene_copies(0.0), N(0.0), group_gene_copies(nullptr),
      group_ssd(nullptr), total_pair_sum(0.0), pop_pair_sums(0), group_pops(nullptr), pops(nullptr),
      gene_copy_vector(nullptr), individual_work(nullptr), individual_distances(nullptr),
      pop_specific_FST(nullptr), pop_specific_FIS(nullptr), pop_FIS_counts(nullptr),
      print_results(print_results_), locus_mode(locus_mode_), results(&results_), allele_counts(allele_counts_)
{
    // A MEMORY report throws out of the constructor, where no destructor runs: the arrays go first.
    try {
        run();
    } catch (...) {
        release_work_arrays();
        throw;
    }
}

void Amova::release_work_arrays()
{
    // The populations' arrays go first because they are reached through pops, which free_arrays
    // deletes. The null tests cover a set-up that broke off before pops was allocated or filled.
    for (int i = 0; i < P; ++i)
        if (pops && pops[i]) pops[i]->free_amova_arrays();
    free_arrays();
    square_distances.reset();
    whole_distances.clear();
}

void Amova::run()
{
    settings& s = *run_settings;
    const int genotypic = samples->profile.GenotypicData;
    // Must precede initialize(), because fill_gene_copy_vector reads each population through
    // amova_list.
    for (int i = 0; i < samples->populations.item_count; ++i) {
        Population* p = samples->populations[i];
        if (p) p->amova_list = genotypic ? &p->gene_copy_list : &p->haplotypes;
    }

    initialize();

    const bool amova_asked = s.amova_asked();
    if (amova_asked) {
        // The names are needed before the design runs: finish_test gives up on a test whose file
        // name is empty.
        s.make_null_distrib_file_names();
        if (print_results && s.ResultStream) {
            std::ostream& out = *s.ResultStream;
            structure->print_amova_header(out);
            if (s.ComputeConventionalFST) {
                out << "\nComputing conventional F-Statistics from haplotype frequencies" << std::endl;
            } else if (s.ComputeDistanceMatrixAMOVA) {
                out << "\nDistance method: ";
                if (const char* method = distance_method_name(samples->profile.DataType, s.DistanceMethodAMOVA))
                    out << method << std::endl;
            }
        }
        // The choice rests on the group sizes and the individual level, both set by initialize().
        design = choose_design();
        if (std::ostream* batch = amova_batch_stream()) *batch << CurrentProjectPath << "\n";
        run_design();
    }

    // The permutations may have taken over the distance matrix (make_square_distances). Clearing
    // the whole distances writes it back, so this has to come before the pairwise step.
    release_work_arrays();

    // Either task needs the pairwise computation, but only the FST task gets a results page.
    if (s.TaskNumber & (PAIRWISE_FST_TASK | MANTEL_TASK)) {
        if (s.TaskNumber & PAIRWISE_FST_TASK) html_add_result_doc(s, 2, "_pairw_diff", "Pairwise distances");
        if (log_stream) *log_stream << "\tComputing pairwise Fst's ... \n";
        const auto start = std::chrono::steady_clock::now();
        CalcPairDist();
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        if (log_stream) *log_stream << "\tdone ! (" << elapsed.count() << " ms)\n";
    }
}

// After a normal run the arrays are already gone; free_arrays sets each pointer to null, so a
// second call does nothing.
Amova::~Amova() { free_arrays(); }

// The rows in use are counted by labels, which may differ from the matrix dimension:
// make_square_distances compares the two before taking the matrix over.
int Amova::haplotype_rows() const { return dist_mat->label_count; }

void Amova::initialize()
{
    const char* const name = "Amova::initialize()";
    settings& s = *run_settings;
    individual_level = s.IncludeIndividualLevel;
    num_permutations = s.NumPermutationsAMOVA;

    char stamp[80];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%d/%m/%Y at %H:%M:%S)", &local);
    creation_time = stamp;

    // Without groups G is 0, all the arrays below are empty and choose_design returns 0.
    G = structure->Groups && structure->GroupSizes ? structure->NbGroups : 0;
    group_sizes.assign(static_cast<std::size_t>(std::max(G, 0)), 0);
    P = 0;
    for (int g = 0; g < G; ++g) {
        // A group never yields more members than it holds, whatever its size says.
        group_sizes[g] = std::min(structure->GroupSizes[g], structure->Groups[g].item_count);
        P += group_sizes[g];
    }

    pop_pair_sums.resize(P);
    group_gene_copies = allocate<double>(G, name, true);
    group_ssd = allocate<double>(G, name, true);
    total_gene_copies = 0.0;
    N = 0.0;
    total_pair_sum = 0.0;
    pops = allocate<Population*>(P, name, true);
    group_pops = allocate<Population**>(G, name, true);
    // Stored for every design, read only with PopSpecificFST: zeros where it is off.
    pop_specific_FST = allocate<double>(P, name, true);
    pop_specific_FIS = allocate<double>(P, name, true);
    pop_FIS_counts = allocate<double>(P, name, true);

    const int rows = haplotype_rows();
    for (int g = 0; g < G; ++g) {
        group_pops[g] = allocate<Population*>(group_sizes[g], name, true);
        group_gene_copies[g] = 0.0;
        for (int j = 0; j < group_sizes[g]; ++j) {
            Population* p = structure->Groups[g][j];
            group_gene_copies[g] += p->sample_size;
            total_gene_copies += p->sample_size;
            group_pops[g][j] = p;
            // Each number must be unique and lie between 0 and P - 1, for it is the index here.
            // The numbers must also run group by group: the gene copies are laid out in the order
            // of pops, and the shuffles within groups treat each group as one unbroken stretch.
            pops[p->number] = p;
            // One entry per matrix row, since the rows in the gene-copy vector index the counts
            // directly.
            p->CreatePermutationVectors(rows);
        }
    }

    gene_copy_vector = allocate<int>(static_cast<int>(P + total_gene_copies + 1), name, true);
    if (allele_counts) {
        population_alleles.assign(static_cast<std::size_t>(P), {});
        for (AlleleCountSums::Counts& counts : population_alleles) allele_counts->clear(counts);
        // Everything starts stale, so alleles_of counts a population the first time its sums are
        // asked for.
        population_alleles_stale.assign(static_cast<std::size_t>(P), 1);
        population_slices.assign(static_cast<std::size_t>(P), 0);
    }

    if (individual_level) {
        // Two gene copies make one individual: 40 copies give N = 20, and the two arrays get one
        // entry for each.
        N = total_gene_copies * 0.5;
        individual_work = allocate<double>(static_cast<int>(N), name, true);
        // Zeroing matters here, because compute_within_individual_SSD adds to these entries
        // instead of setting them.
        individual_distances = allocate<double>(static_cast<int>(N), name, true);
    } else {
        N = total_gene_copies;
    }

    // Comes last, as it needs pops, the count vectors and the slice bookkeeping in place.
    fill_gene_copy_vector();
}

// Writes one matrix row per gene copy, population after population in the order of pops: entries
// of row 4 twice and row 7 once become 4, 4, 7. The entry counts of a population must add up to
// its sample_size, because the recount finds the slices by that size.
void Amova::fill_gene_copy_vector()
{
    int k = 0;
    for (int i = 0; i < P; ++i) {
        const MY_TIArrayAsVector<PHaploDef>& list = *pops[i]->amova_list;
        for (int e = 0; e < list.item_count; ++e) {
            const PHaploDef* entry = list.slots[e];
            const int row = entry->definition ? entry->definition->label_index : -1;
            for (int c = 0; c < entry->count; ++c) gene_copy_vector[k++] = row;
        }
    }
    // The observed vector is counted in full even with allele counts, which is also where a row of
    // -1 is refused.
    recount_populations(true);
}

void Amova::update_population_vectors() { recount_populations(false); }

// Cuts the gene-copy vector into slices by sample size, in the order of pops: sizes 10, 6 and 8
// start at 0, 10 and 16. A shuffle moves the rows but not these bounds, so every shuffle has to be
// followed by a recount. With allele counts and a permuted vector, only the slice start and a
// stale mark are noted.
void Amova::recount_populations(bool observed)
{
    int offset = 0;
    for (int i = 0; i < P; ++i) {
        Population* p = pops[i];
        // With allele counts a population is counted from its slice when its sums are asked for: only the
        // observed vector needs its rows checked and its classes counted.
        if (!allele_counts || observed) p->SetUpVectorsAfterPermutation(gene_copy_vector + offset);
        if (allele_counts) {
            population_slices[p->number] = offset;
            population_alleles_stale[p->number] = 1;
        }
        offset += static_cast<int>(p->sample_size);
    }
}

void Amova::free_arrays()
{
    // The Population objects are not deleted here or below, only the arrays that point to them.
    for (double** vector : {&group_gene_copies, &group_ssd, &individual_work, &individual_distances,
                            &pop_specific_FST, &pop_specific_FIS, &pop_FIS_counts}) {
        delete[] *vector;
        *vector = nullptr;
    }
    if (group_pops) {
        // group_pops was allocated zeroed, so groups not reached by a broken-off set-up are null
        // and delete[] passes over them.
        for (int g = 0; g < G; ++g) delete[] group_pops[g];
        delete[] group_pops;
        group_pops = nullptr;
    }
    delete[] pops;
    pops = nullptr;
    delete[] gene_copy_vector;
    gene_copy_vector = nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// Design choice and dispatch

int Amova::choose_design() const
{
    // Returns a design number from 2 to 10, or 0 when no analysis fits. Within each data case the
    // answer turns on the groups: one group of several populations, or several groups.
    const int gen = samples->profile.GenotypicData;
    const int phase = samples->profile.GameticPhase;
    const int ind = individual_level;
    const int rec = run_settings->RecessiveAllelesEM;
    const int conv = run_settings->ComputeConventionalFST;
    const int m = G > 0 ? group_sizes[0] : 0;
    const bool one_group_many = G == 1 && m > 1;
    const bool groups = G > 1;

    // Haplotypic data, and phased genotypes without the individual level, are analysed as plain
    // gene copies.
    if (!gen || (phase && !ind)) return one_group_many ? 3 : groups ? 5 : 0;
    if (phase) return G == 1 && m == 1 ? 2 : one_group_many ? 4 : groups ? 6 : 0;
    // Tested before the individual level, so unphased data with recessive alleles get design 9 or
    // 10 whether or not that level is asked for.
    if (rec) return one_group_many ? 9 : groups ? 10 : 0;
    if (ind) {
        if (one_group_many) return conv ? 7 : 4;
        // A single population leaves only the individual level to analyse, which design 2 does
        // from distances; with conventional F-statistics nothing is run.
        if (G == 1) return conv ? 0 : 2;
        return groups ? (conv ? 8 : 6) : 0;
    }
    return one_group_many ? 7 : groups ? 8 : 0;
}

int Amova::run_design()
{
    // With no design the results code stays as it was.
    if (design < 2 || design > 10) return 0;
    batch_row_open = false;
    int done = 0;
    switch (design) {
    case 2: done = AMOVA_1G_1P_I(); break;
    case 3: done = AMOVA_1G_P_H(); break;
    case 4: done = AMOVA_1G_P_I(); break;
    case 5: done = AMOVA_G_P_H(); break;
    case 6: done = AMOVA_G_P_I(); break;
    case 7: done = AMOVA_1G_P_H_unphased(); break;
    case 8: done = AMOVA_G_P_H_unphased(); break;
    case 9: done = AMOVA_1G_P_H_EM(); break;
    default: done = AMOVA_G_P_H_EM(); break;
    }
    // A design that ends early may leave its batch row without its end; the next project's path would follow
    // on the same line.
    if (batch_row_open) end_batch_row(amova_batch_stream());
    // The codes do not follow the design numbers: design 2 gives 6 and design 10 gives 8. The code
    // is set even when the design returned 0.
    results->results_code = kResultsCode[design];
    return done;
}

