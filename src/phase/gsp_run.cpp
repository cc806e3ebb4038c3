// The GSP sampler's run: random initial phases, burn-in, retained states counted into each individual's list of
// distinct phases, the best phase of every individual, the haplotypes of the best phases and the sampled phase
// files.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <new>

#include "foundation/paths.h"
#include "foundation/array_vector.h"
#include "foundation/errors.h"
#include "foundation/random.h"
#include "project/gsp_sample.h"
#include "settings/run_globals.h"
#include "settings/settings.h"

namespace {

const char* const run_name = "TGenotSample::performGibbs()";

// By the convention of ran3 a negative seed restarts the sequence, so the positive one lets it run
// on. The draws share one sequence: adding, dropping or reordering a call changes the results that
// follow.
long double draw()
{
    int seed = 1;
    return ran3(&seed);
}

// The load and the store are two separate steps, so one thread at a time may add.
void add_work(double amount)
{
    WorkDone.store(WorkDone.load(std::memory_order_relaxed) + amount, std::memory_order_relaxed);
}

// The format must take two ints, in the order done, total. Text beyond 127 characters is cut.
void set_status(const char* format, int done, int total)
{
    char text[128];
    std::snprintf(text, sizeof text, format, done, total);
    StatusText.set(text);
}

}  // namespace

// Returns false only when the work lists cannot be allocated, after freeing them. Otherwise it
// leaves the first numAmbiguous entries of ambiguousList filled and the phases of the individuals
// random.
bool TGenotSample::begin_run()
{
    const settings& s = *runSettings;
    postAlphaSum = 0.0;
    context.alpha = s.GibbsAlphaInitValue;
    context.epsilon = s.GibbsEpsilonValue;
    context.gamma = s.GibbsGamma;
    context.influenceZone = s.GibbsHetSiteInfluenceZone;
    numAmbiguous = 0;
    anyMissing = false;
    try {
        ambiguousList.assign(numIndividuals > 0 ? numIndividuals : 0, 0);
        // Fresh tallies matter here, because start_tallies appends to their lists.
        tallies_.assign(numIndividuals > 0 ? numIndividuals : 0, PhaseTally());
    } catch (const std::bad_alloc&) {
        free_work_lists();
        message_log.print_message(MEMORY, run_name, 0);
        return false;
    }
    if (numIndividuals > 0) {
        const std::vector<double> weights(numUsedLoci, 1.0);
        TGenotIndividual::createAndFillSiteWeight(context, weights.data(), numUsedLoci);
    }
    for (int i = 0; i < numIndividuals; ++i) {
        TGenotIndividual& I = individuals[i];
        if (I.find_heterozygous_sites(context)) ambiguousList[numAmbiguous++] = i;
        if (I.hasMissing) anyMissing = true;
        // The product truncates to 0 for a draw below 0.5 and to 1 from there on, so 0.3 keeps a
        // locus and 0.7 swaps it. Homozygous loci and unambiguous individuals take a draw as well.
        for (int u = 0; u < numUsedLoci; ++u)
            if (static_cast<int>(2 * draw()) != 0) swap_at(I, i, u);
    }
    build_match_codes();
    return true;
}

void TGenotSample::one_step(double recombination_share)
{
    const int pick = ambiguousList[static_cast<int>(draw() * numAmbiguous)];
    TGenotIndividual& I = individuals[pick];
    // With a share of 0 the second draw is not taken, so the random sequence then has one number
    // less in this place.
    if (recombination_share > 0.0 && draw() < recombination_share) recombination_step(I, pick);
    else update_step(I, pick);
}

// Runs the chain and turns its retained states into best phases and phase files. The order is
// fixed: the tallies are started after the burn-in, sorted once sampling ends, and freed last,
// since the sampled files are drawn from them. A stop frees the work lists and leaves the files
// unwritten.
void TGenotSample::performGibbs()
{
    settings& s = *runSettings;
    const int burn_in = s.GibbsBurnIn;
    const int interval = s.GibbsSamplingInterval;
    const int samples = s.GibbsNumSamples;
    const double share = s.GibbsPercentageOfRecSteps;
    if (!begin_run()) return;
    // Progress, status text and the abort check; true (the work lists freed) when the run is to stop.
    auto stopped_after = [&](double work, const char* format, int done, int total) {
        add_work(work);
        set_status(format, done, total);
        s.check_abort();
        if (!s.StopFlag) return false;
        free_work_lists();
        return true;
    };

    if (numAmbiguous > 0) {
        for (int t = 0; t < burn_in; ++t) {
            one_step(share);
            // The test on t comes first, so progress and the abort check cost nothing in between:
            // a burn-in of 1200 reports after 500 and 1000 steps and adds 200 in all.
            if ((t + 1) % 500 == 0 && stopped_after(100.0, " burnin  GSP algorithm: %i/%i", t + 1, burn_in)) return;
        }
        start_tallies();
        for (int m = 0; m < samples; ++m) {
            for (int t = 0; t < interval; ++t) one_step(share);
            tally_states();
            if ((m + 1) % 10 == 0 && stopped_after(300.0, " Gibbs sampling GSP algorithm: %i/%i ", m + 1, samples))
                return;
        }
    }

    if (samples > 0 && numAmbiguous > 0) {
        // Unambiguous individuals pass through here too. Their states share one key, so they have
        // a single tally entry whose count equals the number of samples, which the report shows as
        // a frequency of 1.
        for (int i = 0; i < numIndividuals; ++i) {
            // Must come first: set_best_phase and later pick_weighted read the order it builds.
            sort_by_count(tallies_[i]);
            set_best_phase(i);
            set_status("Writing phase Individual #%i/%i ", i + 1, numIndividuals);
            if (s.StopFlag) {
                free_work_lists();
                return;
            }
        }
    }

    // Sampled records need tallies with entries, which exist only when the chain has run;
    // otherwise the phases are taken straight from the individuals.
    if (s.GibbsOutputGamPhase) {
        if (numAmbiguous == 0) write_unambiguous_phase_files();
        else write_sampled_phase_files();
    }
    free_work_lists();
}

// Clearing alone would keep the capacity, hence shrink_to_fit. individuals and bestPhases stay,
// because write_results reads them afterwards.
void TGenotSample::free_work_lists()
{
    tallies_.clear();
    tallies_.shrink_to_fit();
    context.siteWeights.clear();
    context.siteWeights.shrink_to_fit();
}

// --- Distinct phases of the retained states.

void TGenotSample::start_tallies()
{
    const bool sizes = dataType == 2;
    for (int i = 0; i < numIndividuals; ++i) {
        const TGenotIndividual& I = individuals[i];
        PhaseTally& t = tallies_[i];
        for (int g = 0; g < 2; ++g) {
            t.reference[g] = I.gamete[g].alleles;
            t.referenceSizes[g] = I.gamete[g].sizes;
        }
        t.flipIndex.assign(numUsedLoci, -1);
        for (int u = 0; u < numUsedLoci; ++u) {
            const int a0 = I.gamete[0].alleles[u];
            const int a1 = I.gamete[1].alleles[u];
            if (a0 == a1 && !(sizes && I.gamete[0].sizes[u] != I.gamete[1].sizes[u])) continue;
            if (a0 != -1 && a1 != -1 && a0 != a1) t.keyBits.push_back(static_cast<int>(t.flipLoci.size()));
            t.flipIndex[u] = static_cast<int>(t.flipLoci.size());
            t.flipLoci.push_back(u);
        }
        // Rounded up to whole words: 64 loci need one, 65 need two and none needs zero.
        t.stateWords = static_cast<int>((t.flipLoci.size() + 63) / 64);
        t.keyWords = static_cast<int>((t.keyBits.size() + 63) / 64);
    }
    const std::size_t most = static_cast<std::size_t>(numUsedLoci) / 64 + 1;
    stateScratch_.assign(most, 0);
    keyScratch_.assign(most, 0);
}

// Adds one to exactly one entry of each individual, so after the run the counts of an individual
// sum to the number of samples; pick_weighted divides by that total. The state kept for an entry
// is the first one seen with its key.
void TGenotSample::tally_states()
{
    const bool sizes = dataType == 2;
    for (int i = 0; i < numIndividuals; ++i) {
        const TGenotIndividual& I = individuals[i];
        PhaseTally& t = tallies_[i];
        std::uint64_t* state = stateScratch_.data();
        std::uint64_t* key = keyScratch_.data();
        std::fill(state, state + t.stateWords, 0);
        std::fill(key, key + t.keyWords, 0);
        for (std::size_t b = 0; b < t.flipLoci.size(); ++b) {
            const int u = t.flipLoci[b];
            // Looking at gamete 0 is enough because the two reference values differ here and the
            // steps are taken to exchange values, not to alter them.
            const bool flipped = I.gamete[0].alleles[u] != t.reference[0][u] ||
                                 (sizes && I.gamete[0].sizes[u] != t.referenceSizes[0][u]);
            if (flipped) state[b >> 6] |= std::uint64_t{1} << (b & 63);
        }
        // The compared loci read up to complement: the same phase with the gametes exchanged gives the same key.
        bool complement = false;
        // The first compared bit is brought to 0 by inverting the rest with it: 0110 and 1001 both
        // give the key 0110.
        for (std::size_t k = 0; k < t.keyBits.size(); ++k) {
            const int b = t.keyBits[k];
            bool bit = (state[b >> 6] >> (b & 63)) & 1;
            if (k == 0) complement = bit;
            if (bit != complement) key[k >> 6] |= std::uint64_t{1} << (k & 63);
        }
        const int entries = static_cast<int>(t.counts.size());
        int found = -1;
        // Without compared loci keyWords is 0 and the empty ranges are equal, so the first entry
        // matches and no second one arises.
        for (int e = 0; e < entries && found < 0; ++e)
            if (std::equal(key, key + t.keyWords, t.keys.begin() + static_cast<std::ptrdiff_t>(e) * t.keyWords))
                found = e;
        if (found >= 0) {
            ++t.counts[found];
            continue;
        }
        // States, keys and counts grow together; entry e starts at e * stateWords in one list and
        // e * keyWords in the other.
        t.states.insert(t.states.end(), state, state + t.stateWords);
        t.keys.insert(t.keys.end(), key, key + t.keyWords);
        t.counts.push_back(1);
    }
}

// A locus without a bit has the same value in both gametes. For reference alleles 3 and 8 and a
// set bit, gamete 0 gets 8 and gamete 1 gets 3.
int TGenotSample::tally_allele(const PhaseTally& tally, int e, int g, int u)
{
    const int b = tally.flipIndex[u];
    if (b < 0) return tally.reference[g][u];
    const bool flipped = (tally.states[static_cast<std::size_t>(e) * tally.stateWords + (b >> 6)] >> (b & 63)) & 1;
    return tally.reference[flipped ? 1 - g : g][u];
}

// The reference sizes may be empty, so callers have to bound u by the length of the sizes, as
// set_best_phase does.
int TGenotSample::tally_size(const PhaseTally& tally, int e, int g, int u)
{
    const int b = tally.flipIndex[u];
    if (b < 0) return tally.referenceSizes[g][u];
    const bool flipped = (tally.states[static_cast<std::size_t>(e) * tally.stateWords + (b >> 6)] >> (b & 63)) & 1;
    return tally.referenceSizes[flipped ? 1 - g : g][u];
}

// Sorts entry numbers and leaves the entries in place, since states and keys are found by entry
// number. Counts 2, 7, 4 give the order 1, 2, 0.
void TGenotSample::sort_by_count(PhaseTally& tally)
{
    const int n = static_cast<int>(tally.counts.size());
    tally.order.resize(n);
    for (int k = 0; k < n; ++k) tally.order[k] = k;
    const std::vector<int>& counts = tally.counts;
    kavr::min_front_heap_sort(tally.order.data(), n, [&counts](int x, int y) { return counts[x] > counts[y]; });
}

// Adds up the shares until they reach the draw: for ordered counts 6, 3, 1 of 10 the sums are 0.6,
// 0.9, 1.0, and a draw of 0.7 takes the second. If rounding leaves the sum below the draw, the
// most frequent entry is returned.
int TGenotSample::pick_weighted(const PhaseTally& tally, int total)
{
    const long double u = draw();
    double sum = 0.0;
    for (int e : tally.order) {
        sum += tally.counts[e] * 1.0 / total;
        if (sum >= u) return e;
    }
    return tally.order.empty() ? 0 : tally.order[0];
}

void TGenotSample::tally_gametes(const PhaseTally& tally, int e, std::vector<int>& gamete0,
                                 std::vector<int>& gamete1) const
{
    gamete0.resize(numUsedLoci);
    gamete1.resize(numUsedLoci);
    for (int u = 0; u < numUsedLoci; ++u) {
        gamete0[u] = tally_allele(tally, e, 0, u);
        gamete1[u] = tally_allele(tally, e, 1, u);
    }
}

void TGenotSample::set_best_phase(int i)
{
    const PhaseTally& t = tallies_[i];
    TGenotIndividual& best = bestPhases[i];
    // The copy brings the flags and array lengths along; an individual without entries keeps its
    // present phase.
    best = individuals[i];
    if (t.order.empty()) return;
    const int e = t.order[0];
    best.count = t.counts[e];
    tally_gametes(t, e, best.gamete[0].alleles, best.gamete[1].alleles);
    for (int g = 0; g < 2; ++g)
        for (int u = 0; u < static_cast<int>(best.gamete[g].sizes.size()); ++u)
            best.gamete[g].sizes[u] = tally_size(t, e, g, u);
}

// Numbers the distinct gametes of the best phases by first appearance: A, B, A, C get 0, 1, 0, 2
// with counts 2, 1, 1. The list is flushed first so that counts do not carry over from an earlier
// call.
void TGenotSample::collect_haplotypes()
{
    haplotypes.Flush();
    for (int i = 0; i < numIndividuals; ++i)
        for (TGamete& gam : bestPhases[i].gamete) {
            int j = 0;
            while (j < haplotypes.item_count && !(haplotypes.slots[j] == gam)) ++j;
            if (j < haplotypes.item_count) {
                gam.haplotypeId = j;
                ++haplotypes.slots[j].count;
                continue;
            }
            // Both fields are set before Add, so that the new list entry starts with a count of 1
            // and its own position.
            gam.count = 1;
            gam.haplotypeId = j;
            haplotypes.Add(gam);
        }
}

// --- Sampled phase files.

namespace {

// Reopens phase file j for appending; null when the run has no phase files, so that the draws still happen.
std::ofstream* open_phase_file(settings& s, int j)
{
    if (!s.PhaseStreams || !s.PhaseFileNames) return nullptr;
    std::ofstream& file = s.PhaseStreams[j];
    open_output(file, s.PhaseFileNames[j].text, std::ios::out | std::ios::app);
    return &file;
}

void close_phase_file(std::ofstream* file)
{
    if (file) file->close();
}

}  // namespace

// Draws a phase for each individual independently in each file, by its share among the retained
// states, so a file is not one joint state of the chain. The draws are taken even when no file is
// open.
void TGenotSample::write_sampled_phase_files()
{
    settings& s = *runSettings;
    const int samples = s.GibbsNumSamples;
    std::ostream nowhere(nullptr);
    std::vector<int> alleles[2];
    for (int j = 1; j <= samples; ++j) {
        std::ofstream* file = open_phase_file(s, j);
        std::ostream& out = file ? *file : nowhere;
        for (int i = 0; i < numIndividuals; ++i) {
            const int e = pick_weighted(tallies_[i], samples);
            tally_gametes(tallies_[i], e, alleles[0], alleles[1]);
            write_sampled_record(out, i, alleles[0].data(), alleles[1].data());
        }
        close_phase_file(file);
    }
}

// Without ambiguous individuals every phase is known: each file gets the note and every individual as it is.
void TGenotSample::write_unambiguous_phase_files()
{
    settings& s = *runSettings;
    const int width = name_width();
    // Starts at file 0, which write_results leaves alone when nobody is ambiguous. Phases come
    // from individuals, as bestPhases is not set in this case.
    for (int j = 0; j <= s.GibbsNumSamples; ++j) {
        std::ofstream* file = open_phase_file(s, j);
        if (!file) continue;
        *file << "#No ambiguous individuals\n";
        for (int i = 0; i < numIndividuals; ++i) {
            const int* g0 = individuals[i].gamete[0].alleles.data();
            const int* g1 = individuals[i].gamete[1].alleles.data();
            if (j == 0) write_best_phase_record(*file, i, g0, g1, width);
            else write_sampled_record(*file, i, g0, g1);
        }
        close_phase_file(file);
    }
}
