// The neutrality-test sections of a sample: Tajima's test and Fu's FS test against samples simulated under a
// constant-size coalescent, and the Ewens-Watterson and Chakraborty tests on the sample's haplotype counts, which
// Fu's test shares when haplotypes are grouped by their distances. Microsatellite and standard samples get notes
// for the two tests on sequences.
#include <cmath>
#include <iomanip>
#include <limits>
#include <ostream>
#include <string>

#include "foundation/millisecond_clock.h"
#include "foundation/num_format.h"
#include "foundation/errors.h"
#include "output/batch_streams.h"
#include "popstats/coalescent.h"
#include "popstats/stirling.h"
#include "project/popgenetics.h"
#include "project/section_io.h"
#include "samplepass/sample_sections.h"
#include "settings/run_globals.h"
#include "settings/settings.h"

namespace {

// Runs a sample's four neutrality tests, one function per test. Each writes its report to the page
// and returns true when the pass may go on, even if the test was refused or skipped, and false
// only when a stop was requested. Tajima's and Fu's tests compute distances and diversity, derive
// a theta from them, and rank the observed statistic among samples simulated with that theta. The
// sections share the call's haplotype counts and its counts_grouped flag, so the first grouping
// can serve later sections. They also overwrite the sample's distance method and weights, so each
// sets its own before computing a matrix.
constexpr std::ios::fmtflags fixed_right = std::ios::fixed | std::ios::showpoint | std::ios::right;

// Guards the casts further down: sequence_diversity, segregating_sites and ScratchSample treat
// whatever is not DNA as RFLP, so the sections on sequences must ask this before they reach them.
bool sequences(const SampleCall& call)
{
    return call.family == SampleFamily::dna || call.family == SampleFamily::rflp;
}

std::string since(long long mark) { return std::to_string(kavr::milliseconds_now() - mark); }

void log_done(long long mark) { log_text("\tdone ! (" + since(mark) + " ms)\n"); }

// Mean and standard deviation of N values from their sum and sum of squares; a negative variance gets WARNING 180
// from `function` and s.d. 0.
struct MeanSD {
    double mean = 0.0;
    double sd = 0.0;
};

// Works from running totals, so the simulations need not store their values. For 1, 2 and 3 the
// sum is 6 and the squares 14: the mean is 2, the variance (14 - 36/3) / 2 = 1 and the s.d. 1. N
// must be above 0, which both callers check before they call.
MeanSD mean_sd(double sum, double squares, int N, const char* function)
{
    MeanSD r;
    r.mean = sum / N;
    // A single value has no spread to estimate, and the division by N - 1 below would be by zero;
    // the s.d. stays 0.
    if (N < 2) return r;
    const double variance = (squares - sum * sum / N) / (N - 1);
    // A variance of exactly 0, as when all values are equal, is normal and gives s.d. 0 without a
    // warning. A negative one can only come from rounding in the subtraction of two nearly equal
    // numbers, and must not reach the square root.
    if (variance > 0.0)
        r.sd = std::sqrt(variance);
    else if (variance < 0.0)
        message_log.print_message(WARNING, function, 180);
    return r;
}

// The load and the store are two separate steps, not one atomic increment, so the count is exact
// only while a single thread adds to it.
void add_progress() { WorkDone.store(WorkDone.load(std::memory_order_relaxed) + 1.0, std::memory_order_relaxed); }

// Simulated samples of the observed sample's size under a constant-size coalescent with mutation parameter mu
// per unit of branch length, on its usable sites: nucleotides with the given weights (DNA) or two states (RFLP).
// `each` gets every sample's summary; the progress grows and the abort check runs every 50 samples. False when
// the run is to stop.
template <class Each>
bool simulate_null_samples(SampleCall& call, int N, double mu, double transition_weight, double transversion_weight,
                           Each&& each)
{
    PopGenetics& p = call.sample;
    const int model = call.family == SampleFamily::dna ? 2 : 1;
    const int L = p.NumUsableSites;
    // Both callers run sequence_diversity first, which sets GammaA to 0 for DNA, so that is the
    // value the simulations receive from them.
    const double a = call.family == SampleFamily::dna ? static_cast<PopulDNA&>(p).GammaA : 0.0;
    const double r0 = 1.0, share = 1.0, ts = 0.33;
    // One summary is reused for every replicate, so `each` must take what it needs before it
    // returns; the next round overwrites it.
    TSimSampleSummary summary;
    bool stopped = false;
    for (int r = 1; r <= N && !stopped; ++r) {
        summary.simulate_constant_size(p, mu, L, model, a, r0, share, ts, transition_weight, transversion_weight);
        each(summary);
        // With N = 120 the check runs after replicates 50 and 100, and the last 20 run without
        // one. With N below 50 there is neither a progress step nor an abort check.
        if (r % 50 == 0) {
            add_progress();
            stopped = call.stop_requested();
        }
    }
    // The table is sized by the next series of simulations, whatever its number of sites.
    if (p.Genealogy.n != 0) SiteHits.Flush();
    // N = 0 skips the loop and counts as finished, so the callers must guard their divisions by N
    // themselves.
    return !stopped;
}

// A sample of the data type with the observed size, on which the statistics of the simulated samples are
// computed without touching the observed sample's results.
struct ScratchSample {
    // Both types are built, but of() hands out only the one matching the family. The reference
    // points into this object, which must therefore outlive the simulations; the sections keep it
    // as a local variable for that reason.
    PopulDNA dna;
    PopulRFLP rflp;
    PopGenetics& of(const SampleCall& call)
    {
        PopGenetics& p = call.family == SampleFamily::dna ? static_cast<PopGenetics&>(dna) : rflp;
        // Only the size is copied. Everything else in the scratch sample stays as constructed,
        // including the results that the observed sample already holds.
        p.sample_size = call.sample.sample_size;
        return p;
    }
};

// The note of a test on sequences for microsatellite and standard data.
void not_for_loci(SampleCall& call, const char* title, std::initializer_list<const char*> references,
                  const char* microsat_line, const char* standard_line)
{
    write_section_header(call, 42, title);
    write_references(call.out, references);
    if (call.family == SampleFamily::microsat)
        call.out << microsat_line << "\n";
    else
        call.out << standard_line << std::endl;
}

// The haplotypes grouped at distance 0 of the matrix in the sample, once per sample. The number of original
// haplotypes stays the one counted before the project's merge of identical haplotypes, which every section shows.
void group_haplotypes(SampleCall& call)
{
    PopGenetics& p = call.sample;
    // Without a matrix the counts are left as they are, yet the flag below is still set, so a
    // later section does not try again. The matrix must therefore be computed, and kept, before
    // this call.
    if (p.DistMatrix) p.check_hapl_freqs(*p.DistMatrix, *call.haplotype_counts);
    // Chakraborty's and Fu's sections group only while this is false. Whichever distances were
    // used for the first grouping thus also define the haplotypes of those later tests.
    call.counts_grouped = true;
}

// The grouping of the Ewens-Watterson and Chakraborty sections: pairwise differences with unit weights.
void group_by_unit_distances(SampleCall& call, long long& mark)
{
    // `mark` is the caller's clock, passed by reference: it restarts when the haplotypes still
    // have to be searched, so the time the caller logs leaves out the data check before it.
    PopGenetics& p = call.sample;
    call.check_data_once();
    if (!call.haplotypes_found()) {
        mark = kavr::milliseconds_now();
        call.find_haplotypes_once();
    }
    // The settings' own weights are deliberately not read here; the fields must be in place before
    // compute_distance_matrix, which gets no weights as arguments. These values stay in the sample
    // afterwards, which is why sequence_diversity sets all of its own again.
    switch (call.family) {
        case SampleFamily::dna: {
            auto& d = static_cast<PopulDNA&>(p);
            d.DistMethod = 0;
            d.GammaA = 0.0;
            d.TransitionWeight = d.TransversionWeight = d.DeletionWeight = 1.0;
            break;
        }
        case SampleFamily::rflp: {
            auto& r = static_cast<PopulRFLP&>(p);
            r.DistMethod = 0;
            r.DeletionWeight = 1.0;
            break;
        }
        case SampleFamily::microsat: static_cast<PopulMicrosat&>(p).DistMethod = 0; break;
        // Standard data has no method or weight to set, so its matrix is computed directly.
        case SampleFamily::standard: break;
    }
    p.compute_distance_matrix(nullptr, call.s, 0);
    group_haplotypes(call);
}

// Pairwise differences with the settings' weights (none for indels in Tajima's test), then the molecular
// diversity: S and pi of the sample. The sample keeps the matrix only where `matrix_read` afterwards.
void sequence_diversity(SampleCall& call, double deletion_weight, bool matrix_read)
{
    PopGenetics& p = call.sample;
    settings& s = call.s;
    // Must be a named object declared before the matrix is computed: it lives until the end of the
    // function and so covers both the distances and the diversity below. An unnamed temporary
    // would end on this very line.
    const SummedDistances summed(p, matrix_read);
    if (call.family == SampleFamily::dna) {
        auto& d = static_cast<PopulDNA&>(p);
        d.DistMethod = 0;
        d.GammaA = 0.0;
        d.TransitionWeight = s.TransitionWeight;
        d.TransversionWeight = s.TranversionWeight;
        // The parameter acts on DNA alone. Tajima's test passes 0 so that indels add nothing to
        // pi, while Fu's test passes the settings' weight.
        d.DeletionWeight = deletion_weight;
        d.compute_distance_matrix(nullptr, s, 0);
        // Comes after the matrix. The callers read MeanPairDiff and the site counts from the
        // sample as soon as this function returns, so it has to run before either is used.
        d.compute_molecular_diversity(s);
    } else {
        auto& r = static_cast<PopulRFLP&>(p);
        r.DistMethod = 0;
        // RFLP takes the settings' weight in both tests, whatever `deletion_weight` says;
        // accordingly the page of Tajima's test mentions ignored indels for DNA only.
        r.DeletionWeight = s.DeletionWeight;
        r.compute_distance_matrix(nullptr, s, 0);
        r.compute_molecular_diversity(s);
    }
}

// The cast is valid only for DNA and RFLP. DNA counts sites with substitutions, in line with the
// zero indel weight of Tajima's test, whereas RFLP counts every site that differs.
int segregating_sites(const SampleCall& call)
{
    if (call.family == SampleFamily::dna) return static_cast<const PopulDNA&>(call.sample).NumSubstitutionSites;
    return static_cast<const PopulRFLP&>(call.sample).NumDifferenceSites;
}

// Null means that no summary row is wanted, either because the flag is off or because there is no
// stream; the sections test the pointer before each write.
std::ostream* row_of(int flag, std::ofstream* stream) { return flag && stream ? stream : nullptr; }

}  // namespace

// Computes D from the sample's S and pi, then draws N samples with the theta estimated from S and
// reports the share whose D does not exceed the observed one. The page and the summary row get the
// observed values before the simulations start, and the simulated ones after.
bool tajima_section(SampleCall& call)
{
    if (!call.asks(TAJIMA_TASK)) return true;
    const char* title = "Tajima's test of selective neutrality";
    if (!sequences(call)) {
        not_for_loci(call, title, {"Tajima_1989a", "Hudson_1990"},
                     "\n\n Tajima's test is not possible for Microsatellite data\n\n",
                     "\n\nTajima's test is not possible for standard data type\n\n");
        return true;
    }
    if (call.sample_unknown_phase()) {
        write_unknown_phase_note(call.out, "Tajima's test cannot be computed \n");
        return true;
    }
    PopGenetics& p = call.sample;
    settings& s = call.s;
    std::ostream& out = call.out;
    const bool dna = call.family == SampleFamily::dna;
    write_section_header(call, 42, title);
    write_references(call.out, {"Tajima_1989a", "Hudson_1990"});
    StatusText.set("Testing neutrality: Computing Tajima's D ...");
    if (call.stop_requested()) return false;
    long long mark = kavr::milliseconds_now();
    log_text(dna ? "\n\t\tComputing Tajima's D ...\n" : "\tComputing Tajima's D ...\n");
    if (!call.haplotypes_found()) {
        mark = kavr::milliseconds_now();
        call.find_haplotypes_once();
    }
    sequence_diversity(call, 0.0, false);
    const int n = static_cast<int>(p.sample_size);
    const int S = segregating_sites(call);
    const double pi = p.MeanPairDiff;
    // Marks the P value as not computed. It stays at -1 when no simulations are asked for or when
    // the run is stopped during them.
    p.TajimaP = -1.0;
    const double D_obs = *p.Tajima_D_checked(n, pi, S);

    // Applies to pi and the observed D; the block after the simulations switches to 5 digits for
    // both families.
    const int precision = dna ? 5 : 4;
    out << "Sample size                           : ";
    if (dna)
        out << kavr::flags_added(std::ios::right) << std::setw(8) << n;
    else
        out << kavr::flags_added(std::ios::right) << std::setw(8) << p.sample_size;
    out << "\n"
        << (dna ? "No. of sites with substitutions (S)   : " : "No. of segregating sites (S)          : ")
        << std::setw(8) << S << "\n"
        << "Mean No. of pairwise differences (Pi) : " << kavr::flags_added(fixed_right) << std::setw(8)
        << std::setprecision(precision) << pi << "\nDistance method                       : ";
    if (dna)
        out << "Pairwise difference (no Gamma correction, indels not taken into account)\n"
            << "\nTajima's D                            : " << std::setw(8) << D_obs << "\n";
    else
        out << "Pairwise difference (no Gamma correction)\n"
            << "Tajima's D                            : " << std::setw(8) << D_obs << std::endl;

    // The simulated genealogies must have as many genes as the sample, so the size is set before
    // simulate_null_samples runs.
    p.Genealogy.set_sample_size(n);
    const double theta_S = *p.theta_S(n, S);
    std::ostream* row = row_of(global_streams.TajimaFlag, global_streams.TajimaStream);
    // The row is written in pieces: the observed values here, P, P0 and N after the simulations,
    // and the line end last. Nothing else may write to this stream in between.
    if (row) {
        begin_summary_row(*row, p.name);
        *row << kavr::flags_added(fixed_right) << n << '\t' << S << '\t' << std::setprecision(6) << theta_S << '\t'
             << pi << '\t' << D_obs << '\t' << p.TajimaP;
    }

    // The same setting gives the number of simulations for this test and for Fu's.
    const int N = s.NumSimulFuTest;
    ScratchSample scratch;
    PopGenetics& simulated = scratch.of(call);
    int c1 = 0, c2 = 0;
    double sum_theta = 0.0, squares_theta = 0.0, sum_D = 0.0, squares_D = 0.0;
    const double weights_ts = dna ? s.TransitionWeight : 1.0, weights_tv = dna ? s.TranversionWeight : 1.0;
    // Half of theta is the mutation rate per unit of branch length when time is scaled so that two
    // genes coalesce at rate 1: theta = 4 gives 2. The two branches back to their ancestor, each
    // of mean length 1, then carry 4 mutations on average.
    const bool finished =
        simulate_null_samples(call, N, theta_S * 0.5, weights_ts, weights_tv, [&](const TSimSampleSummary& sample) {
            const double theta_r = *simulated.theta_S(n, sample.seg_sites);
            const double D_r = *simulated.Tajima_D(n, sample.mean_pair_diff, static_cast<double>(sample.seg_sites));
            // Written as "not greater" so that ties count. With an observed D of -1.2 and
            // simulated values -1.5, -1.2 and 0.3, c1 is 2 and P is 2/3. A NaN would be counted
            // too, because every comparison with it is false.
            if (!(D_r > D_obs)) ++c1;
            // Counts the values at or below zero. Their share P0 goes to the summary row only, not
            // to the page.
            if (!(D_r > 0.0)) ++c2;
            sum_theta += theta_r;
            squares_theta += theta_r * theta_r;
            sum_D += D_r;
            squares_D += D_r * D_r;
        });
    // Leaves before any P value is formed, since the sums and counters cover only part of the N
    // replicates.
    if (!finished) return false;

    // With no simulations there is nothing to divide by; the report then ends with the observed D.
    if (N > 0) {
        const char* function = dna ? "PopulDNA::test_methods#Tajima's test()" : "PopulRFLP::test_methods#Tajima's test()";
        const double P = static_cast<double>(c1) / N, P0 = static_cast<double>(c2) / N;
        p.TajimaP = P;
        const MeanSD theta = mean_sd(sum_theta, squares_theta, N, function);
        const MeanSD D = mean_sd(sum_D, squares_D, N, function);
        if (row) *row << '\t' << P << '\t' << P0 << '\t' << N;
        out << kavr::flags_added(fixed_right) << std::setprecision(5)
            << "\nNo. of simulations                    : " << std::setw(8) << N
            << "\nObs. Theta(S)                         : " << std::setw(8) << theta_S
            << "\nMean Theta(S)                         : " << std::setw(8) << theta.mean
            << "\nS.D. Theta(S)                         : " << std::setw(8) << theta.sd
            << "\nMean D                                : " << std::setw(8) << D.mean
            << "\nS.D. D                                : " << std::setw(8) << D.sd
            << "\n\nP(D simul < D obs)                    : " << std::setw(8) << P << "\n\n";
    }
    if (row) *row << "\n";
    log_done(mark);
    return true;
}

// Fills the call's haplotype counts, either grouped by distance or one record per haplotype, and
// hands them to the sample's neutrality tests. The single-haplotype check precedes the loading of
// the Stirling table, so such a sample never needs the table.
bool ewens_watterson_section(SampleCall& call)
{
    if (!call.asks(EWENS_WATTERSON_TASK)) return true;
    PopGenetics& p = call.sample;
    if (call.sample_unknown_phase()) {
        write_unknown_phase_note(call.out, call.family == SampleFamily::dna ? "Ewens-Watterson tests cannot be computed \n"
                                                                            : "Ewens-Watterson test cannot be computed \n");
        return true;
    }
    write_section_header(call, 50, "Ewens-Watterson tests of selective neutrality");
    write_references(call.out,
                     {"Ewens_1972", "Watterson_1978", "Watterson_1986", "Slatkin_1994_Ewens", "Slatkin_1996"});
    StatusText.set("Testing neutrality: Ewens-Watterson tests ...");
    if (call.stop_requested()) return false;
    if (p.entry_count < 2) {
        // Said as it is: the table is not needed, so no line about it follows.
        const char* first = "Warning: Ewens-Watterson's test of selective neutrality cannot be performed \n";
        const char* second = "when there is a single haplotype in the sample. Skipping task...\n";
        log_text(std::string("\t\t") + first + "\t\t" + second);
        log_line("");
        call.out << first << second << std::endl;
        return true;
    }
    long long mark = kavr::milliseconds_now();
    log_text("\t\tComputing BMat ...\n");
    // A table that cannot be loaded skips the test but not the pass: the reason goes to the log
    // and the function returns true.
    if (!init_stirling_table()) {
        log_text(call.family == SampleFamily::standard ? "\t\t\tFile *.bnb not found... skipping task !\n"
                                                       : "\t\tFile 500k100.bnb not found... skipping task !\n");
        return true;
    }
    log_text("\t\tdone ! (" + since(mark) + " ms)\n");
    mark = kavr::milliseconds_now();
    log_text("\tTesting neutrality (Ewens-Watterson )...\n");
    // A memory failure is reported under this section's name too, and always leaves the pass.
    static const char* const names[] = {"PopulDNA::test_methods()", "PopulRFLP::test_methods()",
                                        "PopulMicrosat::test_methods(settings& www)",
                                        "PopulStandard::test_methods(settings& www)"};
    // The family's numeric value is the index, so the order of the names must follow that of the
    // enumerators.
    const char* name = names[static_cast<int>(call.family)];
    try {
        if (call.s.InferHaplotypeDefinitionFromDistanceMatrix) {
            group_by_unit_distances(call, mark);
        } else {
            // Each haplotype keeps its own count, with no merging. counts_grouped stays false
            // here, because these records are not a grouping by distance.
            for (int i = 0; i < p.haplotypes.item_count; ++i) {
                auto* record = new (std::nothrow) AHaplFreq(p.haplotypes[i]->count);
                const int before = call.haplotype_counts->item_count;
                // Add is checked by its effect: if the item count has not moved, the record was
                // not taken in and still belongs to this loop, which deletes it. Deleting a null
                // record, when the allocation itself failed, does nothing.
                if (!record || (call.haplotype_counts->Add(record), call.haplotype_counts->item_count == before)) {
                    delete record;
                    // Drops the half-filled list before throwing, so that no later code can take
                    // it for the full set of counts.
                    call.haplotype_counts.reset();
                    throw OUT_OF_MEMORY;
                }
            }
        }
        p.neutrality_tests(call.s, call.out, *call.haplotype_counts);
    } catch (const ExceptionType&) {
        message_log.print_message(MEMORY, name, 0);
        // Passes the same exception on after the message, so the sections that follow do not run
        // on this sample.
        throw;
    }
    log_done(mark);
    return true;
}

bool chakraborty_section(SampleCall& call)
{
    if (!call.asks(CHAKRABORTY_TASK)) return true;
    PopGenetics& p = call.sample;
    // No E[k] until the test computes one: a sample it refuses or skips shows none, not 0 or theta(k)'s last.
    p.ExpectedNumAlleles = std::numeric_limits<double>::quiet_NaN();
    if (call.sample_unknown_phase()) {
        write_unknown_phase_note(call.out, "Chakraborty's test cannot be computed \n");
        return true;
    }
    write_section_header(call, 47, "Chakraborty's test of selective neutrality");
    write_references(call.out, {"Chakraborty_1990"});
    StatusText.set("Testing neutrality: Chakraborty's test ...");
    if (call.stop_requested()) return false;
    long long mark = kavr::milliseconds_now();
    log_text("\t\tComputing BMat ...\n");
    if (!init_stirling_table()) {
        static const char* const texts[] = {"\t\tFile not found... skipping task !\n",
                                            "\t\t\tFile not found... skipping task !\n",
                                            "\t\t\tFile not found... skipping task !\n",
                                            "\tFile not found... skipping task !\n"};
        // Indexed by the family's numeric value, like the names in the Ewens-Watterson section;
        // only the indentation differs.
        log_text(texts[static_cast<int>(call.family)]);
        return true;
    }
    log_text("\t\tdone ! (" + since(mark) + " ms)\n" + "\tPerforming Chakraborty's neutrality and amalgamation test ...\n");
    if (call.s.InferHaplotypeDefinitionFromDistanceMatrix) {
        // Reuses the groups when an earlier section has made them. Otherwise the matrix with unit
        // weights is computed now, and the clock may restart with it.
        if (!call.counts_grouped) group_by_unit_distances(call, mark);
        if (call.family == SampleFamily::dna && p.entry_count <= 1) {
            const char* first = "Warning: Chakraborty's test of selective neutrality cannot be performed \n";
            const char* second = "when there is a single haplotype in the sample. Skipping task...\n";
            log_text(std::string("\t\t") + first + "\t\t" + second);
            log_line("");
            call.out << first << second << std::endl;
        } else {
            p.Chakraborty_test_haplotypes(call.out, *call.haplotype_counts);
        }
    } else {
        // Without grouping, the test works from the sample's own haplotypes and does not touch the
        // call's shared counts.
        p.Chakraborty_test(call.out);
    }
    log_done(mark);
    return true;
}

// Computes FS from the theta based on pi and the number of haplotypes k, then ranks it among
// samples simulated with the same theta. A refused FS does not end the section: the simulations
// still run for the means of theta and k, and only the values that depend on FS become "N.A.".
bool fu_fs_section(SampleCall& call)
{
    PopGenetics& p = call.sample;
    const char* title = "Fu's Fs test of selective neutrality";
    if (!sequences(call)) {
        if (call.asks(FU_FS_TASK))
            not_for_loci(call, title, {"Fu_1997"}, "\n\n Fu's Fs test is not possible for Microsatellite data\n\n",
                         "\n Fu's Fs test is not possible for standard data type\n\n");
        return true;
    }
    // Not available until the test has run.
    p.FuFs = 0.0;
    p.FuFsP = -1.0;
    // Placed after the two resets, so a sample for which the test was not asked still has them
    // cleared.
    if (!call.asks(FU_FS_TASK)) return true;
    if (call.sample_unknown_phase()) {
        write_unknown_phase_note(call.out, "Fu's Fs test cannot be computed \n");
        return true;
    }
    settings& s = call.s;
    std::ostream& out = call.out;
    const bool dna = call.family == SampleFamily::dna;
    write_section_header(call, 47, title);
    write_references(call.out, {"Fu_1997"});
    StatusText.set("Testing neutrality: Fu's Fs test ...");
    if (call.stop_requested()) return false;
    // From here a sample whose FS cannot be computed (one gene, one allele, no Stirling table, too large a
    // sample) is left without one: NaN, printed "N.A." here and in the summary, which leaves it out of its mean.
    p.FuFs = std::numeric_limits<double>::quiet_NaN();
    if (p.sample_size <= 1.0) {
        out << "Fu's Fs test cannot be computed if only one gene in sample\n" << std::endl;
        return true;
    }
    long long mark = kavr::milliseconds_now();
    log_text("\t\tComputing BMat ...\n");
    if (!init_stirling_table()) {
        log_text("\t\tFile not found... skipping task !\n");
        return true;
    }
    log_text("\t\tdone ! (" + since(mark) + " ms)\n");
    mark = kavr::milliseconds_now();
    log_text("\tPerforming Fu's Fs neutrality test ...\n");
    call.check_data_once();
    if (!call.haplotypes_found()) {
        // The data check has run since the last mark; restarting the clock keeps its time out of
        // the logged duration.
        mark = kavr::milliseconds_now();
        call.find_haplotypes_once();
    }
    const bool grouped = s.InferHaplotypeDefinitionFromDistanceMatrix != 0;
    // The matrix is kept only if group_haplotypes still has to read it below. A grouping made here
    // rests on the settings' weights, unlike the unit weights of the other two sections.
    sequence_diversity(call, s.DeletionWeight, grouped && !call.counts_grouped);
    const double theta = *p.theta_pi_sd(p.MeanPairDiff);
    if (grouped && !call.counts_grouped) group_haplotypes(call);
    // With grouping, k is the number of groups: if 10 haplotypes fall into 7 groups, k is 7.
    // Otherwise it is the sample's own number of haplotypes.
    const int k = grouped ? call.haplotype_counts->item_count : p.entry_count;
    const int n = static_cast<int>(p.sample_size);
    // The sample keeps the NaN set above, and no summary row is begun.
    if (k <= 1) {
        out << kavr::flags_added(fixed_right) << std::setprecision(5) << "\nSample size                  :" << std::setw(12) << p.sample_size
            << "\nObs. k                       :" << std::setw(12) << k << "\n"
            << "Fu's Fs test cannot be computed if only one allele in sample\n"
            << std::endl;
        log_done(mark);
        return true;
    }
    p.Fu_Fs(theta, k, p.FuFs, 1);
    const bool refused = std::isnan(p.FuFs);
    if (grouped)
        out << "Original No. of alleles      :" << std::setw(12) << p.unmerged_entry_count << "\n"
            << "Actual No. of # alleles  (k) :" << std::setw(12) << k << "\n";
    else
        out << "Original No. of alleles(k)   :" << std::setw(12) << p.entry_count << "\n";
    // Chakraborty's test keeps its own E[k] in the sample.
    const double chakraborty_expected = p.ExpectedNumAlleles;
    p.FuExpectedNumAlleles = p.expected_num_alleles(theta, n);
    // Whatever was there comes back, including the NaN that marks a Chakraborty test without a
    // result.
    p.ExpectedNumAlleles = chakraborty_expected;
    // The last width is left pending on purpose: it applies to the next item written, be it the
    // number or "N.A.", so both line up.
    out << kavr::flags_added(fixed_right) << std::setprecision(5) << "Theta(Pi)                    :" << std::setw(12)
        << theta << "\n"
        << "Exp. No. of alleles          :" << std::setw(12) << p.FuExpectedNumAlleles << "\n"
        << "Fs                           :" << std::setw(12);
    if (refused)
        out << "N.A.";
    else
        out << p.FuFs;
    out << "\n";

    std::ostream* row = row_of(global_streams.FuFsFlag, global_streams.FuFsStream);
    if (row) {
        begin_summary_row(*row, p.name);
        *row << kavr::flags_added(fixed_right) << n << '\t' << p.entry_count << '\t' << std::setprecision(6) << theta
             << '\t';
        if (refused)
            *row << "N.A.";
        else
            *row << p.FuFs;
    }

    p.Genealogy.set_sample_size(n);
    const int N = s.NumSimulFuTest;
    ScratchSample scratch;
    PopGenetics& simulated = scratch.of(call);
    const double FS_obs = p.FuFs;
    int c1 = 0, c2 = 0, with_fs = 0;
    double sum_theta = 0.0, squares_theta = 0.0, sum_k = 0.0, squares_k = 0.0;
    const double weights_ts = dna ? s.TransitionWeight : 1.0, weights_tv = dna ? s.TranversionWeight : 1.0;
    const bool finished =
        simulate_null_samples(call, N, theta * 0.5, weights_ts, weights_tv, [&](const TSimSampleSummary& sample) {
            const double theta_r = *simulated.theta_pi_sd(sample.mean_pair_diff);
            const int k_r = sample.num_haplotypes;
            // A replicate whose FS cannot be computed (too many genes or alleles) is left out of the P values.
            double FS_r = std::numeric_limits<double>::quiet_NaN();
            simulated.Fu_Fs(theta_r, k_r, FS_r, dna ? 0 : 1);
            if (!std::isnan(FS_r)) {
                ++with_fs;
                // If the observed FS is NaN, the comparison is false for every replicate and c1
                // counts them all; `refused` keeps that meaningless P from being shown or stored.
                if (!(FS_r > FS_obs)) ++c1;
                if (!(FS_r > 0.0)) ++c2;
            }
            // Theta and k exist for every replicate, with or without an FS, so these sums are
            // divided by N and not by with_fs.
            sum_theta += theta_r;
            squares_theta += theta_r * theta_r;
            sum_k += k_r;
            // Converted before multiplying: as a 32-bit int, the square of 50000 (2.5 billion)
            // would overflow.
            squares_k += static_cast<double>(k_r) * k_r;
        });
    if (!finished) return false;

    if (N > 0) {
        const char* function = dna ? "PopulDNA::test_methods#Fu's test()" : "PopulRFLP::test_methods#Fu's test()";
        // Replicates without an FS leave the divisor as well as the count: with N = 1000, 10 of
        // them without FS and c1 = 99, P is 99 / 990 = 0.1. If none has an FS, -1 stands for "no P
        // value".
        const double P = with_fs > 0 ? static_cast<double>(c1) / with_fs : -1.0;
        const double P0 = with_fs > 0 ? static_cast<double>(c2) / with_fs : -1.0;
        p.FuFsP = refused ? std::numeric_limits<double>::quiet_NaN() : P;
        const MeanSD mean_theta = mean_sd(sum_theta, squares_theta, N, function);
        const MeanSD mean_k = mean_sd(sum_k, squares_k, N, function);
        out << kavr::flags_added(fixed_right) << std::setprecision(5) << "\nNo. of simulations           :"
            << std::setw(12) << N;
        if (with_fs < N)
            out << "\nNo. of simulations without Fs:" << std::setw(12) << N - with_fs;
        out << "\nMean Theta(Pi)               :" << std::setw(12) << mean_theta.mean
            << "\nS.D. Theta(Pi)               :" << std::setw(12) << mean_theta.sd
            << "\nMean k                       :" << std::setw(12) << mean_k.mean
            << "\nS.D. k                       :" << std::setw(12) << mean_k.sd
            << "\n\nProb(sim_Fs <=obs_Fs)        :" << std::setw(12);
        if (refused)
            out << "N.A.";
        else
            out << P;
        out << "\n\n";
        // Both P columns are filled even when refused, so the row keeps its number of columns.
        if (row && refused)
            *row << "\tN.A.\tN.A.\t" << N;
        else if (row)
            *row << '\t' << P << '\t' << P0 << '\t' << N;
    }
    if (row) *row << "\n";
    log_done(mark);
    return true;
}
