// The EM part of a sample's haplotype-frequency section: the conventional EM on all loci (into the sample's own
// tables, with bootstrap standard deviations and the pair and locus runs) or the zipper EM, which estimates the
// loci window by window, each window conditioned on the haplotypes of the loci before it, in one or several
// random locus orders, and reports the best order.
#include <algorithm>
#include <iomanip>
#include <memory>
#include <new>
#include <ostream>
#include <vector>

#include "foundation/errors.h"
#include "foundation/num_format.h"
#include "foundation/random.h"
#include "output/citations.h"
#include "project/popgenetics.h"
#include "project/section_io.h"
#include "settings/run_globals.h"
#include "settings/settings.h"

namespace {

// The most negative finite float value, used as the start value of a best likelihood before any
// locus order has been tried.
constexpr long double impossible_log_likelihood = -3.4028234663852886e38L;
// Returned, cast to int as -1000, when the stop flag is found set between two stages; a run that
// reaches its end returns 1.
constexpr long double stopped = -1000.0L;
const char* const function_name = "PopGenetics::comp_gam_phase_EM()";
const char* const section_rule = " \n \n*************************************************************";

// The resolutions of a copied phenotype table point into the table it was copied from; they are moved onto the
// equal entries of `table`, the copy of that haplotype table, so that the genotype report shows its ids.
void point_into(TPhenDB& phenotypes, const TPopHaploDB& table)
{
    // Entries are matched by value, since find gets the haplotype itself and not its address. The
    // old pointers are dereferenced for this, so the table they point into must still exist and be
    // unchanged when this is called. A haplotype that table does not hold keeps its old pointer.
    for (int k = 0; k < phenotypes.phenotypes.item_count; ++k) {
        TPhenotype* ph = phenotypes.phenotypes.slots[k];
        for (int r = 0; r < ph->genotypes.item_count; ++r) {
            TGenotype* g = ph->genotypes.slots[r];
            if (TPopHaplotype* h = table.find(*g->hapl1)) g->hapl1 = h;
            if (TPopHaplotype* h = table.find(*g->hapl2)) g->hapl2 = h;
        }
    }
}

// The tables of one locus order: pair A holds the estimate of the windows done, pair B the window in work.
struct OrderTables {
    // Each order owns a full set, so the tables of the best order are still there to print after
    // the later orders have run.
    TPhenDB phen_a;
    TPopHaploDB hapl_a;
    TPhenDB phen_b;
    TPopHaploDB hapl_b;
};

// An order_index of -1 means that no order has finished yet. The window flags and the order are
// copies, because the working vectors are refilled for the next order.
struct ZipperResult {
    long double log_lik = impossible_log_likelihood;
    int order_index = -1;
    int distinct = 0;
    std::vector<int> window;
    std::vector<int> order;
};

}  // namespace

// Runs up to two stages: the zipper EM on restricted copies of the phenotypes, then the
// conventional EM on the sample's own tables with its optional bootstrap, pair and locus runs.
// With the zipper on, the second stage is entered only if single-locus frequencies are asked for.
// Returns 1 at the end, or -1000 when stopped before the bootstrap or before the pair runs.
int PopGenetics::comp_gam_phase_EM(settings& s)
{
    // A stream without a buffer discards what is written to it, so the report code below needs no
    // test for a missing result stream.
    std::ostream null_out(nullptr);
    std::ostream& out = s.ResultStream ? *s.ResultStream : null_out;
    const int loci = phenotypes.num_loci();
    const bool zipper = s.EMUseZipper == 1;
    const bool zipper_runs = zipper && s.ComputeAllHaplotypesEM;
    double inbreeding = s.EMInbreedingFixedVal;
    int distinct = 0;

    if (zipper_runs) {
        phenotypes.explode_base();
        log_text("\t\tComputing ML haplotype frequencies using the EM algorithm...\n");
        // A window outside 1..L would divide by zero or write past the flags.
        int window_size = s.EMWinSize;
        // The test for loci matters: with no loci the upper bound of the clamp would lie below its
        // lower bound, which std::clamp does not allow.
        if (loci > 0 && (window_size < 1 || window_size > loci)) {
            message_log.print_message(WARNING, function_name, 55);
            window_size = std::clamp(window_size, 1, loci);
        }
        // Reached with a size below 1 only when there are no loci, where the clamp was skipped;
        // the division below still needs a divisor.
        if (window_size < 1) window_size = 1;
        // Whole windows only: 10 loci in windows of 3 give 3 windows, and the locus that stands
        // last in an order is left out of that order's estimate.
        const int windows = loci / window_size;
        // No count of random orders (0, or a negative count): one order, the loci in their own sequence.
        const bool shuffled = s.EMNumZipRandOrders > 0;
        const int orders = shuffled ? s.EMNumZipRandOrders : 1;
        // Flags cover the loci of the allele database, which the restricted copies index by an allele's locus.
        const int flag_count = std::max(loci, allele_db ? allele_db->item_count : 0);
        // The flags are indexed by locus, whereas order is indexed by position and holds the locus
        // standing there.
        std::vector<int> window(flag_count), condition(flag_count), order(loci > 0 ? loci : 0);
        std::unique_ptr<OrderTables[]> tables(new (std::nothrow) OrderTables[orders > 0 ? orders : 1]);
        if (!tables) message_log.print_message(MEMORY, function_name, 0);
        ZipperResult best;
        // Declared outside the loop, so that each order goes on from the state the previous one
        // left instead of starting again from 1.
        int seed = 1;
        for (int o = 0; o < orders; ++o) {
            OrderTables& t = tables[o];
            std::fill(window.begin(), window.end(), 0);
            std::fill(condition.begin(), condition.end(), 0);
            // Each shuffle starts from the natural sequence, not from the previous order.
            for (int i = 0; i < loci; ++i) order[i] = i;
            // With a draw below 1, position i is swapped with a strictly earlier one: for i = 3, a
            // draw of 0.9 gives 2.7 and so position 2.
            if (shuffled)
                for (int i = loci - 1; i >= 1; --i) std::swap(order[i], order[static_cast<int>(ran3(&seed) * i)]);
            // The first window is estimated without conditioning, but its loci are flagged as
            // condition already, because they are what the second window builds on.
            for (int p = 0; p < window_size && p < loci; ++p) window[order[p]] = condition[order[p]] = 1;
            t.phen_a.create_temp_PhenDB(LocusFlags{window.data()}, phenotypes);
            long double last = calc_ML_hapl_freq_hill95_LD(*this, t.phen_a, t.hapl_a, s, distinct, s.EMEstimateInbreedingCoeff,
                                                           inbreeding, nullptr, nullptr, 0, s.InitialConditionsEM,
                                                           s.MaximumNumOfIterationsEM, s.EpsilonValue);
            for (int k = 1; k < windows; ++k) {
                // Flags of earlier windows stay set, so the estimate covers all loci taken so far.
                // With windows of 2 and the order 3, 0, 2, 1, the first window flags loci 3 and 0;
                // at k = 1 window flags all four loci, while condition still flags only 3 and 0.
                for (int p = k * window_size; p < (k + 1) * window_size; ++p) ++window[order[p]];
                t.phen_b.create_temp_PhenDB(LocusFlags{window.data()}, phenotypes);
                // The table in hapl_a and the condition flags must describe the same loci, those
                // of the windows before k. The likelihood overwrites the earlier one, so orders
                // are compared on their last window's value.
                last = calc_ML_hapl_freq_hill95_LD(*this, t.phen_b, t.hapl_b, s, distinct, s.EMEstimateInbreedingCoeff,
                                                   inbreeding, &t.hapl_a, condition.data(), 0, s.InitialConditionsEM,
                                                   s.MaximumNumOfIterationsEM, s.EpsilonValue);
                // Only after the estimate may the new loci join the condition; done earlier, the
                // flags would name loci that hapl_a does not yet contain.
                for (int p = k * window_size; p < (k + 1) * window_size; ++p) ++condition[order[p]];
                // Pair B becomes the condition of the next window. Both copies come before the
                // pointers are moved, and the move comes before the next round reworks pair B,
                // into which the copied resolutions still point.
                t.phen_a = t.phen_b;
                t.hapl_a = t.hapl_b;
                point_into(t.phen_a, t.hapl_a);
            }
            // Ties keep the earlier order.
            if (best.order_index < 0 || last > best.log_lik) {
                // The first order is taken whatever its likelihood, and at least one order runs,
                // so order_index is a valid index when the report is printed.
                best.log_lik = last;
                best.order_index = o;
                best.distinct = distinct;
                best.window = window;
                best.order = order;
            }
        }
        // The flag governs the whole zipper report, frequency tables included; in the conventional
        // report further down it governs only the heading.
        if (s.PrintSampleHeader) {
            const OrderTables& t = tables[best.order_index];
            out << "\n----------------------------------\n"
                << "Zipper version of the EM algorithm\n"
                << "----------------------------------\n";
            out << "No. of gene copies in sample                : " << sample_size << "\n";
            out << "No. of random initial conditions for EM     : " << s.InitialConditionsEM << "\n";
            out << "No. of different maximum likelihoods found  : " << best.distinct << "\n";
            out << "Epsilon value for stopping iterations       : " << kavr::flags_added(std::ios::scientific)
                << s.EpsilonValue << "\n";
            out << "\nWindow size for zipper EM                   : " << window_size << "\n";
            out << "Number or loci order                        : " << orders << "\n";
            out << "Loci within window                          : ";
            // Loci are listed in the order they were taken, numbered from 1; those left over after
            // the last whole window have a zero flag and are skipped.
            for (int p = 0; p < loci; ++p)
                if (best.window[best.order[p]]) out << best.order[p] + 1 << " ";
            out << "\n";
            out << "LogLhood  : " << kavr::flags_added(std::ios::fixed) << std::setprecision(10) << best.log_lik
                << "\n";
            if (s.EMEstimateInbreedingCoeff)
                out << "Inbreeding coefficient                      : " << t.phen_a.inbreeding << "\n";
            log_line("\t\tdone.");
            tables[best.order_index].hapl_a.print(out, 1, s.FrequencyThreshold);
            out << "\n//------------------------------------------------------\n\n";
            tables[best.order_index].phen_a.print_genotype_freqs(out, s.FrequencyThreshold);
        }
    }

    if (!zipper || s.ComputeAllAllelesEM) {
        const int replicates = s.NumBootstrapReplicatesEM;
        if (s.ComputeAllHaplotypesEM) {
            // Works on the sample's own tables, which the bootstrap and the printing below go on
            // to use. After a zipper run the compact setting is replaced by 0.
            const long double L = calc_ML_hapl_freq_hill95_LD(
                *this, phenotypes, haplotype_freqs, s, distinct, s.EMEstimateInbreedingCoeff, inbreeding, nullptr,
                nullptr, zipper_runs ? 0 : s.CompactHaplotypeDataBaseEM, s.InitialConditionsEM,
                s.MaximumNumOfIterationsEM, s.EpsilonValue);
            if (s.PrintSampleHeader) {
                out << "\n-------------------------------------\n"
                    << "Conventional EM algorithm  (one pass)\n"
                    << "-------------------------------------\n";
                out << "No. of gene copies in sample                : " << sample_size << "\n";
                out << "No. of random initial conditions for EM     : " << s.InitialConditionsEM << "\n";
                out << "No. of different maximum likelihoods found  : " << distinct << "\n";
                out << "Epsilon value for stopping iterations       : " << kavr::flags_added(std::ios::scientific)
                    << s.EpsilonValue << "\n";
                out << "LogLHood  : "
                    << kavr::flags_added(std::ios::right | std::ios::fixed | std::ios::showpoint)
                    << std::setprecision(10) << L << "\n\n";
                out << "Reference: <i>"
                    << References().reference_text_of_citation_key(my_string("Excoffier_Slatkin_1995")) << "</i>"
                    << std::endl;
                out << "\n";
                if (s.EMEstimateInbreedingCoeff)
                    out << "Inbreeding coefficient                      : " << phenotypes.inbreeding << "\n";
                log_line("\t\tdone.");
            }
            // Zero replicates skip the bootstrap, and the report says so; the frequencies are
            // printed either way.
            if (replicates) {
                out << "No. of bootstraps for generating s.d.'s      : " << replicates << "\n";
                StatusText.set("Computing ML hapl. freq. standard deviations ...");
                s.check_abort();
                // Stopping here leaves the heading already written but no frequencies; the later
                // stop, before the pair runs, comes after they are printed.
                if (s.StopFlag) return static_cast<int>(stopped);
                log_text("\t\tComputing ML haplotype frequencies standard deviations ...\n");
                // The bootstrap has its own fixed tolerance of 1e-7, so the epsilon shown in the
                // report applies to the main estimate and not to the replicates.
                bootstrap_EM_frequencies(*this, phenotypes, haplotype_freqs, s, s.InitialConditionsEM, replicates,
                                         s.MaximumNumOfIterationsEM, 1e-7);
                log_line("\t\tdone !");
            } else {
                out << "Standard deviations not computed " << "\n";
            }
            haplotype_freqs.print(out, 1, s.FrequencyThreshold);
            phenotypes.print_genotype_freqs(out, s.FrequencyThreshold);
            // Nested in the haplotype branch, so the pair runs need both settings.
            if (s.ComputeAllSubHaplotypesEM) {
                StatusText.set("Computing bi-locus haplotype ML frequencies ...");
                s.check_abort();
                if (s.StopFlag) return static_cast<int>(stopped);
                out << section_rule << " \n\nBi-locus ML haplotype frequencies : \n\n"
                    << "(" << replicates << " bootstrap replicates)" << "\n";
                log_text("\t\tAnalyzing all pairs of loci...\n");
                EM_all_locus_pairs(*this, out, phenotypes, s, s.InitialConditionsEM, replicates,
                                   s.MaximumNumOfIterationsEM, s.EpsilonValue);
                log_line("\t\tdone !");
            }
        }
        // Independent of the haplotype branch: with the zipper on and haplotypes not asked for,
        // this is the only estimate made.
        if (s.ComputeAllAllelesEM) {
            out << section_rule << " \n\nAllele frequencies : \n\n"
                << "(" << replicates << " bootstrap replicates)\n";
            log_text("\t\tAnalyzing all loci...\n");
            EM_each_locus(*this, out, phenotypes, s, s.InitialConditionsEM, replicates, s.MaximumNumOfIterationsEM,
                          s.EpsilonValue);
            log_line("\t\tdone !");
        }
    }
    return 1;
}
