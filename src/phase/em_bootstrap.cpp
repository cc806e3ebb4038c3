// Services of the EM analysis of a sample: standard deviations of the estimated haplotype frequencies by
// parametric bootstrap, and the estimation, bootstrap and report of one locus or one pair of loci, for every
// pair and every locus of a sample.
#include <iomanip>
#include <ostream>

#include "foundation/num_format.h"
#include "project/population.h"
#include "settings/settings.h"

namespace {

// Convergence threshold of the replicates, and the frequency above which an estimate collects replicate values.
constexpr double bootstrap_epsilon = 1e-7;

}  // namespace

// Each replicate is a random sample of the same size drawn from the estimated haplotype
// frequencies, on which the EM is run again. The spread of the replicate values around each
// haplotype becomes its standard deviation, so `estimates` must already hold the finished
// estimates on entry.
void Population::bootstrap_EM_frequencies(Population& sample, TPhenDB& phenotypes, TPopHaploDB& estimates,
                                          settings& run_settings, int starts, int replicates, int max_iterations,
                                          double epsilon)
{
    static_cast<void>(starts);
    TPopHaploDB work;
    work = estimates;
    const int individuals = phenotypes.sample_size();
    TPhenDB replicate;
    for (int r = 1; r <= replicates; ++r) {
        replicate.create_random_list(individuals, estimates);
        // Frequencies do not exceed 1, so the threshold 2.0 takes out every haplotype. The EM call
        // below registers the haplotypes of the new replicate in `work`, and entries left from the
        // previous round would enter its problem as well.
        work.remove_below(2.0);
        replicate.compute_rel_freqs();
        int distinct = 0;
        double no_inbreeding = 0.0;
        // Runs without inbreeding and without a condition table. The likelihood is not needed
        // here, only the frequencies of the best start, which the call leaves in `work`.
        calc_ML_hapl_freq_hill95_LD(sample, replicate, work, run_settings, distinct, 0, no_inbreeding, nullptr,
                                    nullptr, 0, run_settings.NumInitCondBootstrapEM, max_iterations, epsilon);
        estimates.accumulate_replicate(work, bootstrap_epsilon);
        replicate.flush();
    }
    estimates.compute_sd(replicates);
    work.remove_below(2.0);
}

// `locus_set` holds the number of loci first, then their zero-based indices: {2, 0, 3} is reported
// as the pair ( 1 , 4 ).
void Population::EM_locus_subset_report(Population& sample, std::ostream& out, const int* locus_set,
                                        TPhenDB& phenotypes, settings& run_settings, int starts, int replicates,
                                        int max_iterations, double epsilon)
{
    TPhenDB subset;
    subset.create_temp_PhenDB(locus_set, phenotypes);
    TPopHaploDB table;
    int distinct = 0;
    double no_inbreeding = 0.0;
    // Fills `table` with the haplotypes of the subset and the frequencies of its most likely
    // start. The bootstrap draws its replicates from these, so it has to come second, and the
    // printing of the table last.
    const long double L = calc_ML_hapl_freq_hill95_LD(sample, subset, table, run_settings, distinct, 0,
                                                      no_inbreeding, nullptr, nullptr, 0, starts, max_iterations,
                                                      epsilon);
    // Replicates stop at the fixed threshold of 1e-7, whatever `epsilon` the estimation above was
    // given.
    bootstrap_EM_frequencies(sample, subset, table, run_settings, starts, replicates, max_iterations,
                             bootstrap_epsilon);

    out << "Allele frequencies for ";
    if (locus_set[0] == 1) {
        out << "the locus " << locus_set[1] + 1 << "\n--------------------------------\n";
    } else {
        out << "the pair of loci( ";
        for (int k = 1; k <= locus_set[0]; ++k) out << (k > 1 ? " , " : "") << locus_set[k] + 1;
        out << " )\n"
            << "---------------------------------------\n";
    }
    out << "\nNo. of gene copies in sample                : " << static_cast<int>(sample.sample_size) << "\n";
    out << "No. of random initial conditions for EM     : " << starts << "\n";
    if (replicates)
        out << "No. of bootstrap replicates                 : " << replicates;
    else
        out << "No bootstrap confidence interval estimation";
    out << "\n";
    // Log-likelihoods of two starts count as different from a gap of 1e-6: -120.5 and -120.5000001
    // are one maximum.
    out << "No. of different maximum likelihoods found  : " << distinct << "\n";
    out << "Epsilon value for stopping iterations       : " << kavr::flags_added(std::ios::scientific)
        << run_settings.EpsilonValue << "\n";
    out << "Logarithm of the sample maximum-likelihood  : " << kavr::flags_added(std::ios::fixed) << L << "\n";
    table.print(out, 1, run_settings.FrequencyThreshold);
    out << "\n\n";
    subset.flush();
    table.remove_below(2.0);
}

void Population::EM_all_locus_pairs(Population& sample, std::ostream& out, TPhenDB& phenotypes,
                                    settings& run_settings, int starts, int replicates, int max_iterations,
                                    double epsilon)
{
    const int loci = phenotypes.num_loci();
    // With j below i every unordered pair comes once: three loci give (0,1), (0,2), (1,2). Fewer
    // than two loci write nothing.
    for (int i = 0; i < loci; ++i)
        for (int j = 0; j < i; ++j) {
            const int pair[3] = {2, j, i};
            EM_locus_subset_report(sample, out, pair, phenotypes, run_settings, starts, replicates, max_iterations,
                                   epsilon);
        }
}

void Population::EM_each_locus(Population& sample, std::ostream& out, TPhenDB& phenotypes, settings& run_settings,
                               int starts, int replicates, int max_iterations, double epsilon)
{
    const int loci = phenotypes.num_loci();
    for (int i = 0; i < loci; ++i) {
        // A set of one locus, so the estimated haplotypes are single alleles and the report takes
        // its one-locus heading.
        const int single[2] = {1, i};
        EM_locus_subset_report(sample, out, single, phenotypes, run_settings, starts, replicates, max_iterations,
                               epsilon);
    }
}
