// The GSP sampler against the plain sampler of gsp_reference.h: window counts on random windows, then whole runs
// (best phases, counts, the phases picked for the sampled phase files and the generator's state afterwards) over
// a table of samples and settings; then the step-level edge cases.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "gsp_reference.h"
#include "gsp_test_support.h"
#include "project/gsp_sample.h"
#include "support/phase_fixtures.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using kavr_test::ReferenceSampler;
using kavr_test::TempFolder;

// A prepared sample, from a fixture or from a generated project, and its exploded phenotype table.
struct Prepared {
    // The samplers in the tests hold pointers to these settings and to exploded, so a Prepared is
    // declared before them and is destroyed after them.
    Project project;
    TempFolder folder;
    // Points at the sample picked by number from project; the destructor calls clean_up and does
    // not delete it.
    PopGenetics* pop = nullptr;
    TPhenDB exploded;

    // set runs before the project is prepared, so its choices are already in the settings when
    // prepare_phase_project is called.
    Prepared(const std::string& source, int sample, const std::function<void(settings&)>& set = {})
    {
        settings& s = project.calc_settings;
        s.TaskNumber = HAPLOTYPE_FREQ_TASK;
        if (set) set(s);
        fs::path path;
        // rfind with position 0 can match only at the start, so this is a prefix test; other names
        // are looked up as fixtures.
        if (source.rfind("founders", 0) == 0) {
            // "founders:<individuals>:<loci>:<missing %>"
            int n = 0, loci = 0, missing = 0;
            std::sscanf(source.c_str(), "founders:%d:%d:%d", &n, &loci, &missing);
            path = folder.at("founders.kzp");
            // Six founders, three alleles, mutation 0.02 and seed 7 are fixed, so a source string
            // names one sample. A missing percentage of 8 is passed as 0.08. The generator spends
            // a draw on missingness even at 0, so "founders:40:12:0" and "founders:40:12:8" have
            // the same underlying haplotypes.
            TempFolder::write(path.string(), kavr_test::make_founder_sample(n, loci, 6, 3, 0.02, 7, missing / 100.0).project);
        } else {
            path = kavr_test::phase_fixture_path(source);
        }
        // An EXPECT because the fatal ASSERT macros return from the function and cannot be used in
        // a constructor.
        EXPECT_EQ(kavr_test::prepare_phase_project(project, path), 1) << source;
        pop = &kavr_test::phase_sample(project, sample);
        exploded = pop->phenotypes;
        exploded.explode_base();
    }
    ~Prepared() { project.clean_up(); }
};

// Takes one number from the shared generator. Comparing it after two runs started from the same
// seed shows whether both left the generator in the same state, hence whether they used the same
// draws.
long double next_draw()
{
    // A positive seed continues the sequence; seed_gsp_generator passes a negative one to restart
    // it.
    int seed = 1;
    return ran3(&seed);
}

TEST(GSPSampler, WindowCountsMatchAGameteByGameteScan)
{
    for (const char* source : {"founders:40:12:0", "founders:40:12:8", "microsat_unphased"}) {
        for (int zone : {-1, 0, 2, 5}) {
            Prepared p(source, source[0] == 'm' ? 1 : 0, [zone](settings& s) { s.GibbsHetSiteInfluenceZone = zone; });
            TGenotSample sample(&p.exploded, p.pop->allele_db, &p.project.calc_settings, '?');
            kavr_test::seed_gsp_generator(11);
            ASSERT_TRUE(sample.begin_run());
            // Built after begin_run, because the reference works from the phases and lists which
            // that call sets up.
            ReferenceSampler ref(sample);
            int checked = 0;
            for (int a = 0; a < sample.numAmbiguous; ++a) {
                const int i = sample.ambiguousList[a];
                TGenotIndividual& I = sample.individuals[i];
                for (int h = 0; h < I.hetCount; ++h) {
                    // h numbers the heterozygous sites of the individual, while p_ is the locus
                    // itself; the windows below are counted in loci.
                    const int p_ = I.hetSites[h];
                    // Every window around the site that the steps could reach.
                    for (int start = 0; start <= p_; ++start)
                        for (int end = p_; end < I.windowLength; ++end) {
                            // Both ends are included: start 2 and end 5 give 4. In all, a site has
                            // (p_ + 1) * (windowLength - p_) windows, so site 3 with a
                            // windowLength of 12 has 4 * 9 = 36.
                            const int length = end - start + 1;
                            double ex[4], nr[4];
                            ref.counts(i, start, length, p_, ex, nr);
                            // The results are left in exactCounts and nearCounts, which the next
                            // call fills anew, so they are compared at once.
                            sample.evaluate(I, i, start, length, p_);
                            for (int c = 0; c < 4; ++c) {
                                // Compared for equality, not within a tolerance: a count that
                                // differs in its last bit could turn a later draw the other way.
                                ASSERT_EQ(sample.exactCounts[c], ex[c]) << source << " zone " << zone << " cell " << c;
                                ASSERT_EQ(sample.nearCounts[c], nr[c]) << source << " zone " << zone << " cell " << c;
                            }
                            ++checked;
                        }
                }
            }
            // Without this the test would pass on a sample that offered no windows.
            EXPECT_GT(checked, 20) << source;
            // Only the sample generated with 0 % has no missing data. The conversion to
            // std::string makes this a comparison of text, not of pointers.
            EXPECT_EQ(sample.anyMissing, std::string(source) != "founders:40:12:0") << source;
        }
    }
}

// One whole run. The share is a fraction from 0 to 1, the probability that a step is a
// recombination step, although the setting it goes into is called a percentage.
struct RunCase {
    const char* source;
    int sample;
    int zone;
    double share;
    int burn_in, interval, samples;
};

TEST(GSPSampler, RunsDrawForDrawLikeThePlainSampler)
{
    const RunCase cases[] = {
        {"founders:30:10:0", 0, 5, 0.0, 300, 7, 25},
        {"founders:30:10:0", 0, 0, 0.3, 300, 7, 25},
        {"founders:30:10:6", 0, -1, 0.3, 300, 7, 25},
        {"founders:30:10:6", 0, 1, 0.0, 300, 7, 25},
        {"microsat_unphased", 1, 5, 0.3, 400, 5, 30},
        {"founders:30:10:6", 0, -1, 1.0, 200, 5, 12},
        {"standard_recessive", 0, 2, 0.3, 200, 5, 12},
    };
    for (const RunCase& c : cases) {
        const std::string label = std::string(c.source) + " zone " + std::to_string(c.zone) + " share " +
                                  std::to_string(c.share);
        Prepared p(c.source, c.sample, [&c](settings& s) {
            s.GibbsHetSiteInfluenceZone = c.zone;
            s.GibbsPercentageOfRecSteps = c.share;
            s.GibbsBurnIn = c.burn_in;
            s.GibbsSamplingInterval = c.interval;
            s.GibbsNumSamples = c.samples;
            s.GibbsOutputGamPhase = 1;
        });
        settings& s = p.project.calc_settings;
        // Has to follow the settings and precede performGibbs: it allocates GibbsNumSamples + 1
        // file names and streams, 26 for 25 samples, and writes the opening lines of each file.
        kavr_test::PhaseFrame frame(s, p.folder, "x", 0, '?');

        TGenotSample fast(&p.exploded, p.pop->allele_db, &s, '?');
        kavr_test::seed_gsp_generator(29);
        fast.performGibbs();
        const long double after_fast = next_draw();

        // A second sampler, taken only as far as begin_run from the same seed, hands the reference
        // the same starting phases. It is not stepped, and later serves to format the expected
        // records.
        TGenotSample start(&p.exploded, p.pop->allele_db, &s, '?');
        kavr_test::seed_gsp_generator(29);
        ASSERT_TRUE(start.begin_run());
        ReferenceSampler ref(start);
        ref.run(c.burn_in, c.interval, c.samples, c.share, true);
        // Equal phases alone could hide an extra draw at the end of a run; this would show it.
        EXPECT_EQ(after_fast, next_draw()) << label;

        ASSERT_GT(fast.numAmbiguous, 0) << label;
        ASSERT_EQ(static_cast<int>(ref.best.size()), fast.numIndividuals) << label;
        int uncertain = 0;
        for (int i = 0; i < fast.numIndividuals; ++i) {
            for (int g = 0; g < 2; ++g)
                EXPECT_EQ(fast.bestPhases[i].gamete[g].alleles, ref.best[i].alleles[g]) << label << " individual " << i;
            EXPECT_EQ(fast.bestPhases[i].count, ref.best[i].count) << label << " individual " << i;
            // A count below the number of retained states, such as 18 of 25, means that the
            // individual's phase changed among them.
            if (ref.best[i].count < c.samples) ++uncertain;
        }
        // The comparison only means something when phases vary between retained states.
        EXPECT_GT(uncertain, 0) << label;

        ASSERT_EQ(static_cast<int>(ref.picks.size()), c.samples) << label;
        // File 0 holds the best phases, so sample j is in file j and its picks are at j - 1.
        for (int j = 1; j <= c.samples; ++j) {
            std::ostringstream expected;
            for (int i = 0; i < fast.numIndividuals; ++i) {
                const ReferenceSampler::Individual& pick = ref.picks[j - 1][i];
                // The sampler's own writer makes the expected text, so a mismatch points to the
                // phases picked rather than to the layout.
                start.write_sampled_record(expected, i, pick.alleles[0].data(), pick.alleles[1].data());
            }
            const std::string written = TempFolder::read(s.PhaseFileNames[j].text);
            // Keeps the unsigned subtraction below from wrapping round when the file is shorter
            // than expected.
            ASSERT_GE(written.size(), expected.str().size()) << label;
            // Only the tail is compared, since the file starts with the frame's opening lines.
            // finish() has not been called, so the records come last.
            EXPECT_EQ(written.substr(written.size() - expected.str().size()), expected.str()) << label << " file " << j;
        }
    }
}

TEST(GSPSampler, OneStepDrawsTheIndividualThenTheKindOfStep)
{
    // At 0.0 each step is an update, at 1.0 each is a recombination because draws stay below 1,
    // and 0.3 mixes the two.
    for (double share : {0.0, 0.3, 1.0}) {
        Prepared p("microsat_unphased", 1, [](settings& s) { s.GibbsHetSiteInfluenceZone = 5; });
        settings& s = p.project.calc_settings;
        TGenotSample a(&p.exploded, p.pop->allele_db, &s, '?');
        kavr_test::seed_gsp_generator(41);
        ASSERT_TRUE(a.begin_run());
        for (int t = 0; t < 40; ++t) a.one_step(share);
        const long double after_steps = next_draw();

        // The same steps with the draws spelled out: one for the individual, and a second only with a share.
        TGenotSample b(&p.exploded, p.pop->allele_db, &s, '?');
        kavr_test::seed_gsp_generator(41);
        ASSERT_TRUE(b.begin_run());
        for (int t = 0; t < 40; ++t) {
            // Truncation maps a draw in [0, 1) to a position in the list: 0.62 with 10 ambiguous
            // individuals gives 6.
            const int i = b.ambiguousList[static_cast<int>(next_draw() * b.numAmbiguous)];
            // The short circuit matters: with a share of 0 no second draw is taken, and taking one
            // would shift every later step.
            if (share > 0.0 && next_draw() < share) b.recombination_step(b.individuals[i], i);
            else b.update_step(b.individuals[i], i);
        }
        EXPECT_EQ(after_steps, next_draw()) << share;
        for (int i = 0; i < a.numIndividuals; ++i)
            EXPECT_EQ(a.individuals[i].gamete[0].alleles, b.individuals[i].gamete[0].alleles) << share;
    }
}

TEST(GSPSampler, TwoHeterozygousSitesAdaptWindowAOnly)
{
    // Individuals a and b are heterozygous at the first two loci only, c and d at all four, and e
    // at none.
    kavr_test::HandGenotypes h({{"a", {"A", "A", "A", "A"}, {"B", "B", "A", "A"}},
                                {"b", {"A", "B", "A", "B"}, {"B", "A", "A", "B"}},
                                {"c", {"A", "A", "B", "B"}, {"B", "B", "A", "A"}},
                                {"d", {"B", "B", "B", "B"}, {"A", "A", "A", "A"}},
                                {"e", {"A", "A", "A", "A"}, {"A", "A", "A", "A"}}});
    h.s.GibbsHetSiteInfluenceZone = -1;
    TGenotSample sample(&h.table, &h.db, &h.s, '?');
    kavr_test::seed_gsp_generator(8);
    ASSERT_TRUE(sample.begin_run());
    // Individual e has a single possible phase and is left off the list.
    ASSERT_EQ(sample.numAmbiguous, 4);
    // Two hundred update steps over four individuals, about 50 each, give each one's windows ample
    // chance to adapt.
    for (int t = 0; t < 200; ++t) sample.one_step(0.0);
    for (int i : {0, 1}) {
        const TGenotIndividual& I = sample.individuals[i];
        ASSERT_EQ(I.hetCount, 2);
        for (int h_ = 0; h_ < 2; ++h_) {
            // Window B has to stay as if never used, with spread 0 and start -1, while window A
            // must have gained a positive spread.
            EXPECT_EQ(I.spreadB[h_], 0.0) << i;
            EXPECT_EQ(I.windowStartB[h_], -1) << i;
            EXPECT_GT(I.spreadA[h_], 0.0) << i;
        }
    }
    // With four sites the inner two get a window B of their own.
    EXPECT_GT(sample.individuals[2].spreadB[1] + sample.individuals[2].spreadB[2], 0.0);
}

}  // namespace
