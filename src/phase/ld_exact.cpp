// Exact test of linkage disequilibrium for known gametic phase: for every pair of polymorphic loci, a Markov chain
// over the two-locus contingency tables with the observed margins; the P-value is the share of visited tables no
// more probable than the observed one. The report lists the pairs, writes their "l_d_pro.sum" rows, the table of
// significant pairs and the linked-loci tables, then the coefficient tables of every pair.
#include <cmath>
#include <memory>
#include <new>
#include <ostream>
#include <vector>

#include "foundation/errors.h"
#include "foundation/random.h"
#include "output/batch_streams.h"
#include "phase/exact_chains.h"
#include "project/popgenetics.h"
#include "settings/run_globals.h"
#include "settings/settings.h"

namespace {

using kavr::chains::add_progress;

// Tables visited count when ln(P(table) / P(observed)) is at most this: a move and its reverse cancel only to
// rounding, so the observed table and tables as probable as it would otherwise be dropped at random.
constexpr long double counted_tolerance = 1e-6L;
// Counted steps in one batch of calc_gam_des_prob3; the dememorization steps come on top.
constexpr int long_chain_batch = 20000;
// Chains up to this length run in calc_gam_des_prob2, longer ones in calc_gam_des_prob3.
constexpr int interleaved_limit = 100000;

using kavr::chains::exchange_step;

// The zeroed estimates of b batches (and two spare); null after ERROR 0 from `function_name`, which a chain
// reports without ending the run.
std::unique_ptr<double[]> batch_array(int b, const char* function_name)
{
    // The trailing parentheses zero the array, which calc_gam_des_prob2 relies on because it adds
    // to the entries. With nothrow a failed allocation gives null instead of an exception.
    std::unique_ptr<double[]> estimates(new (std::nothrow) double[static_cast<std::size_t>(b) + 2]());
    if (!estimates) message_log.print_message(ERROR, function_name, 0);
    return estimates;
}

// Saves the first two ints of a pair selection, which the table builder overwrites, and puts them back.
class SavedSelection {
public:
    // Must be constructed before the table is built, or it would save the table's dimensions
    // instead of the loci.
    explicit SavedSelection(int* selection) : selection_(selection), saved_{selection[0], selection[1]} {}
    // No destructor does this, so each exit after a build has to call it.
    void restore() const
    {
        selection_[0] = saved_[0];
        selection_[1] = saved_[1];
    }

private:
    // Not owned; the caller's array must outlive this object.
    int* selection_;
    int saved_[2];
};

}  // namespace

// Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
// Pointers taken from test_table.data() are invalid afterwards.
void Population::free_test_table() { std::vector<int>().swap(test_table); }

// Reads the two loci from selection[1] and selection[2] and, on success, overwrites selection[0]
// and selection[1] with the row and column counts. A return of 0 has two meanings, told apart by
// short_table: 1 for fewer than two alleles at a locus, with both entries set to 0, and 0 when the
// allele lists could not be had, with selection untouched.
int PopGenetics::make_all_table(int* selection)
{
    short_table = 0;
    free_test_table();
    const int l1 = selection[1];
    const int l2 = selection[2];
    std::vector<const TAllele*> rows;
    std::vector<const TAllele*> columns;
    if (!kavr::chains::pair_alleles(*this, l1, l2, rows, columns, "PopGenetics::make_all_table()")) return 0;
    const int nr = static_cast<int>(rows.size());
    const int nc = static_cast<int>(columns.size());
    if (nr < 2 || nc < 2) {
        short_table = 1;
        selection[0] = selection[1] = 0;
        return 0;
    }
    // Cell (r, c) lies at r * stride + c: with 3 columns the stride is 5 and cell (1, 2) is at 7.
    // The two extra rows and columns stay 0.
    test_table_stride = nc + 2;
    test_table.assign(static_cast<std::size_t>(nr + 2) * test_table_stride, 0);
    const char missing = profile.MissingData;
    for (int k = 0; k < haplotypes.item_count; ++k) {
        const TAllele* a = nullptr;
        const TAllele* b = nullptr;
        kavr::chains::alleles_at(*this, k, l1, l2, a, b);
        // One missing allele drops the haplotype from the table altogether, so both margins are
        // sums over the same haplotypes.
        if (kavr::chains::is_missing(a, missing) || kavr::chains::is_missing(b, missing)) continue;
        // A haplotype adds its number of copies, not 1.
        test_table[kavr::chains::position_in(rows, a) * test_table_stride + kavr::chains::position_in(columns, b)] +=
            haplotypes.slots[k]->count;
    }
    selection[0] = nr;
    selection[1] = nc;
    return 1;
}

// One step on the table already built. Here selection must hold the row and column counts that
// make_all_table left, not the loci. Without a table the ratio is 1 and the seed is not advanced.
long double PopGenetics::swap_in_table(const int* selection, int* seed)
{
    if (test_table.empty()) return 1.0L;
    return exchange_step(test_table.data(), test_table_stride, selection[0], selection[1], seed, nullptr, nullptr);
}

// Runs one chain and deals its steps out to the batches in turn; the batches serve only to
// estimate the s.d. Returns P, or 1 when no chain runs, 0 when the batch array cannot be had and
// -1000 after a stop. P and its s.d. are also left in the settings, from where the report reads
// them.
long double PopGenetics::calc_gam_des_prob2(int* selection, int* chain_length, settings& run_settings,
                                            int* steps_done)
{
    const SavedSelection saved(selection);
    const int N = *chain_length;
    const bool built = make_all_table(selection) != 0;
    const int nr = built ? selection[0] : 1;
    const int nc = built ? selection[1] : 1;
    const kavr::chains::Batches batches = kavr::chains::batches_of(N);
    // A short table, or no batch (the report has warned once): no chain.
    if (nr < 2 || nc < 2 || batches.count == 0) {
        // A pair too small to test still reports the progress of its whole chain, in thousands of
        // steps like the loop below.
        if (nr < 2 || nc < 2) {
            add_progress(N / 1000);
            run_settings.check_abort();
        }
        run_settings.PrecisionOnPValueLD = 0.0;
        run_settings.CurrentPValueLD = 1.0;
        free_test_table();
        saved.restore();
        *steps_done = 0;
        return 1.0L;
    }
    const int b = batches.count;
    const int m = batches.size;
    const long long total = static_cast<long long>(b) * m;
    const std::unique_ptr<double[]> estimates = batch_array(b, "PopGenetics::calc_gam_des_prob2()");
    if (!estimates) {
        free_test_table();
        saved.restore();
        return 0.0L;
    }
    int* t = test_table.data();
    const int stride = test_table_stride;
    // The seed is set anew in each call, so a pair's result does not depend on which pairs were
    // tested before it.
    int seed = 1;
    kavr::Ran3Draws draws(&seed);
    const kavr::chains::IndexScale rows(nr);
    const kavr::chains::IndexScale columns(nc);
    // Leaves CurrentPValueLD as it was, so the 1.0 set by calc_all_gam_des stands for a stopped
    // pair.
    const auto stop = [&] {
        free_test_table();
        saved.restore();
        *steps_done = 0;
        return -1000.0L;
    };
    std::vector<long double> ln;
    kavr::chains::fill_log_table(ln, kavr::chains::table_total(test_table) + 1);
    // The logarithm of the current table's probability over the observed one's, 0 at the start
    // because the chain begins at the observed table. The dememorization steps must add to it too,
    // or later tables would be compared with the table where those steps ended.
    long double L = 0.0L;
    for (int s = 0; s < run_settings.MarkovChainDememorisationStepsLD; ++s)
        exchange_step(t, stride, rows, columns, draws, ln.data(), &L);
    long long counted = 0;
    for (int round = 0; round < m; ++round) {
        // With 3 batches, batch 0 gets steps 0, 3, 6 and so on. Each batch thus samples the full
        // length of the chain.
        for (int batch = 0; batch < b; ++batch) {
            if (run_settings.StopFlag) return stop();
            exchange_step(t, stride, rows, columns, draws, ln.data(), &L);
            // Checked after each step, whether or not the table changed, so a table that the chain
            // stays on counts again. A table half as probable as the observed one has L = -0.69
            // and counts; one twice as probable has 0.69 and does not.
            if (L <= counted_tolerance) {
                ++counted;
                estimates[batch] += 1.0;
            }
        }
        add_progress(b * 0.001);
        run_settings.check_abort();
        if (run_settings.StopFlag) return stop();
    }
    free_test_table();
    saved.restore();
    // Counts become shares of the m steps in a batch. The batches are equally long, so P is the
    // mean of these shares.
    for (int k = 0; k < b; ++k) estimates[k] /= m;
    const double P = static_cast<double>(counted) / static_cast<double>(total);
    *steps_done = static_cast<int>(total);
    run_settings.PrecisionOnPValueLD = kavr::chains::batch_sd(estimates.get(), b, P);
    run_settings.CurrentPValueLD = P;
    return P;
}

// Runs separate batches, each from the observed table with its own dememorization, and ends early
// once the s.d. falls below the PrecisionOnPValueLD found on entry. That setting is then
// overwritten with the s.d. reached, so the caller has to reset it before the next pair.
long double PopGenetics::calc_gam_des_prob3(int* selection, int* chain_length, settings& run_settings,
                                            int* steps_done)
{
    const SavedSelection saved(selection);
    // The upper limit of batches, with one added for the remainder: 150000 steps give 7 + 1 = 8
    // batches, or 160000 steps. An exact multiple gets an extra batch as well, 200000 giving 11.
    const int nb = *chain_length / long_chain_batch + 1;
    const std::unique_ptr<double[]> estimates = batch_array(nb, "PopGenetics::calc_gam_des_prob3()");
    if (!estimates) return 0.0L;
    // Every batch starts from the observed table, built once and copied.
    std::vector<int> observed;
    std::vector<long double> ln;
    int nr = 0;
    int nc = 0;
    double sd = 1.0;
    double P = 1.0;
    long long counted = 0;
    long long done = 0;
    int seed = 1;
    // One stream of draws runs through all batches. Reseeding in the loop would make the batches
    // identical, as they start from the same table.
    kavr::Ran3Draws draws(&seed);
    kavr::chains::IndexScale rows(0);
    kavr::chains::IndexScale columns(0);
    const auto stop = [&] {
        free_test_table();
        saved.restore();
        *steps_done = 0;
        return -1000.0L;
    };
    for (int k = 0; k < nb; ++k) {
        if (run_settings.StopFlag) return stop();
        if (k == 0) {
            if (!make_all_table(selection)) {
                free_test_table();
                // A pair with too few alleles is an ordinary case and passes without a message.
                if (!short_table)
                    message_log.print_message(ERROR, "PopGenetics::calc_gam_des_prob3()", 155);
                saved.restore();
                run_settings.PrecisionOnPValueLD = 0.0;
                run_settings.CurrentPValueLD = 1.0;
                *steps_done = 0;
                return 1.0L;
            }
            nr = selection[0];
            nc = selection[1];
            rows = kavr::chains::IndexScale(nr);
            columns = kavr::chains::IndexScale(nc);
            observed = test_table;
            kavr::chains::fill_log_table(ln, kavr::chains::table_total(observed) + 1);
        } else {
            test_table = observed;
        }
        // Taken again in each batch, because building or assigning test_table may move its
        // storage.
        int* t = test_table.data();
        const int stride = test_table_stride;
        // Back to 0 because the table is the observed one again.
        long double L = 0.0L;
        for (int s = 0; s < run_settings.MarkovChainDememorisationStepsLD; ++s)
            exchange_step(t, stride, rows, columns, draws, ln.data(), &L);
        long long in_batch = 0;
        for (int s = 0; s < long_chain_batch; ++s) {
            exchange_step(t, stride, rows, columns, draws, ln.data(), &L);
            if (L <= counted_tolerance) ++in_batch;
        }
        done += long_chain_batch;
        counted += in_batch;
        *steps_done = static_cast<int>(done);
        estimates[k] = static_cast<double>(in_batch) / long_chain_batch;
        P = static_cast<double>(counted) / static_cast<double>(done);
        bool last = false;
        // At k = 2 there are two earlier estimates, the fewest that show a spread. The test can
        // therefore end early after three batches, 60000 counted steps, at the soonest; until then
        // sd keeps its starting value of 1.
        if (k >= 2) {
            // From the batches before this one.
            sd = kavr::chains::batch_sd(estimates.get(), k, P);
            last = sd < run_settings.PrecisionOnPValueLD;
        }
        add_progress(long_chain_batch * 0.001);
        run_settings.check_abort();
        if (run_settings.StopFlag) return stop();
        if (last) break;
    }
    free_test_table();
    saved.restore();
    run_settings.PrecisionOnPValueLD = sd;
    run_settings.CurrentPValueLD = P;
    return P;
}

// Tests the pairs first and prints the coefficient tables in a second pass, which also runs when
// no exact test is asked for. From here on i and j are positions in loci, and loci[i] is the locus
// number.
void PopGenetics::calc_all_gam_des(std::ostream& out, int chain_length, settings& run_settings)
{
    const double saved_precision = run_settings.PrecisionOnPValueLD;
    if (haplotypes.item_count == 0) {
        message_log.print_message(ERROR, "PopGenetics::calc_all_gam_des()", 108);
        return;
    }
    const PHaploDef* first = haplotypes.slots[0];
    // The first haplotype's definition sets the number of loci for the whole sample.
    const int n = first && first->definition ? first->definition->locus_count() : 0;
    std::vector<int> loci;
    // Without polymorphic_loci the list stays empty, which ends in the warning below.
    for (int i = 0; i < n && polymorphic_loci; ++i)
        if (polymorphic_loci[i]) loci.push_back(i);
    const int p = static_cast<int>(loci.size());
    if (p < 2) {
        message_log.print_message(WARNING, "PopGenetics::calc_all_gam_des()", 167);
        return;
    }
    // Pairs left untested by a stop count as unlinked.
    TriMat p_values(p);
    for (int j = 0; j < p; ++j)
        for (int i = 0; i <= j; ++i) p_values(i, j) = 1.0;

    // Null when the summary files are switched off; rows are then skipped.
    std::ostream* pro_row = global_streams.LinkageDisequilibriumFlag ? global_streams.LDProStream : nullptr;
    std::ostream* val_row = global_streams.LinkageDisequilibriumFlag ? global_streams.LDValStream : nullptr;
    const auto row_head = [&](std::ostream& row, int i, int j) {
        row << "\"" << CurrentProjectPath << "\"\t\"" << name << "\"\t" << loci[i] << "\t" << loci[j] << "\t";
    };

    if (run_settings.MakeExactTestLD) {
        if (chain_length < 1) message_log.print_message(WARNING, "PopGenetics::calc_all_gam_des()", 154);
        out << "Test of linkage disequilibrium for all pairs of loci:\n"
            << std::string(53, '-') << "\n\n"
            << "\nExact test using a Markov chain :"
            << "\nChain length     :" << chain_length
            << "\nDememorization   :" << run_settings.MarkovChainDememorisationStepsLD
            << "\nNote: The test is only performed for polymorphic pairs of loci"
            << "\n\n";
        // Pairs run with i < j: three loci give (0, 1), (0, 2), (1, 2).
        for (int j = 0; j < p && !run_settings.StopFlag; ++j) {
            for (int i = 0; i < j && !run_settings.StopFlag; ++i) {
                int selection[3] = {2, loci[i], loci[j]};
                int steps = 0;
                // A chain stopped by the user leaves the pair unlinked.
                run_settings.CurrentPValueLD = 1.0;
                if (chain_length <= interleaved_limit)
                    calc_gam_des_prob2(selection, &chain_length, run_settings, &steps);
                else
                    calc_gam_des_prob3(selection, &chain_length, run_settings, &steps);
                // Taken from the settings and not from the return value, which is -1000 after a
                // stop.
                p_values(i, j) = run_settings.CurrentPValueLD;
                out << "Pair (" << loci[i] << ", " << loci[j] << ") Exact P=" << run_settings.CurrentPValueLD
                    << "  +-  " << run_settings.PrecisionOnPValueLD << " (" << steps << " Steps done)" << std::endl;
                if (pro_row) {
                    row_head(*pro_row, i, j);
                    *pro_row << steps << "\t" << run_settings.CurrentPValueLD << "\t"
                             << run_settings.PrecisionOnPValueLD << "\n";
                }
                // The chain has left its s.d. here. Without the reset, calc_gam_des_prob3 would
                // take that as the target for the next pair.
                run_settings.PrecisionOnPValueLD = saved_precision;
            }
        }
        if (run_settings.PrintFlagHistogramLD != 3) run_settings.PrintFlagHistogramLD = 2;
        // Reached after a stop as well, with the untested pairs still at 1.
        run_settings.print_LD_table(p_values, p, loci.data());
        print_ld_histo(p, loci.data(), p_values, run_settings, out);
    }

    for (int j = 0; j < p && !run_settings.StopFlag; ++j) {
        for (int i = 0; i < j && !run_settings.StopFlag; ++i) {
            out << "\n--------------------\n"
                << "Loci " << loci[i] << " and " << loci[j] << "\n"
                << "--------------------\n";
            // The head has to come first, since calc_d_sd_values adds the values and ends the row.
            // That method prints its tables to ResultStream, so they follow the heading above only
            // if out is the same stream.
            if (val_row) row_head(*val_row, i, j);
            int selection[3] = {2, loci[i], loci[j]};
            calc_d_sd_values(selection, run_settings);
        }
    }
}
