// The GSP section of a sample as the per-sample pass runs it: the fixture samples and a generated one over a table
// of short runs, the result text, the log and the phase files against golden files; the best-phase file read
// back as a run reads a project; then the section's edge cases and its stop, progress and status.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "gsp_test_support.h"
#include "project/cleaner.h"
#include "project/gsp_sample.h"
#include "settings/run_globals.h"
#include "support/log_capture.h"
#include "support/phase_fixtures.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using kavr_test::TempFolder;

void expect_golden(const std::string& name, const std::string& actual)
{
    const fs::path path = fs::path(KAVR_TEST_DATA) / "phase" / "golden" / (name + ".txt");
    if (std::getenv("KAVR_REGENERATE_GOLDEN")) std::ofstream(path, std::ios::binary) << actual;
    EXPECT_EQ(actual, kavr_test::read_whole_file(path)) << name;
}

long double next_draw()
{
    int seed = 1;
    return ran3(&seed);
}

// The short runs of the golden cases.
void short_run(settings& s)
{
    s.TaskNumber = HAPLOTYPE_FREQ_TASK;
    s.GibbsInferGamPhase = 1;
    s.GibbsBurnIn = 2000;
    s.GibbsSamplingInterval = 20;
    s.GibbsNumSamples = 100;
}

// A project file in the folder: a fixture by name, "founders" for the generated sample with missing data.
fs::path project_path(const std::string& source, const TempFolder& folder)
{
    if (source != "founders") return kavr_test::phase_fixture_path(source);
    const std::string path = folder.at("founders.kzp");
    TempFolder::write(path, kavr_test::make_founder_sample(24, 9, 5, 3, 0.02, 19, 0.04).project);
    return path;
}

struct GoldenCase {
    const char* golden;
    const char* source;
    int sample;
    int zone;
    double share;
    bool files;
    int samples = 100;  // with fewer, every phase file is shown, else the first and last sampled ones
};

// Runs the section on the case's sample; the result text, the log, the result and the phase files shown.
std::string run_case(const GoldenCase& c)
{
    TempFolder folder;
    Project project;
    settings& s = project.calc_settings;
    short_run(s);
    if (c.samples != 100) {
        s.GibbsBurnIn = 200;
        s.GibbsSamplingInterval = 5;
        s.GibbsNumSamples = c.samples;
    }
    s.GibbsHetSiteInfluenceZone = c.zone;
    s.GibbsPercentageOfRecSteps = c.share;
    s.GibbsOutputGamPhase = c.files ? 1 : 0;
    EXPECT_EQ(kavr_test::prepare_phase_project(project, project_path(c.source, folder)), 1) << c.golden;
    PopGenetics& pop = kavr_test::phase_sample(project, c.sample);
    std::unique_ptr<kavr_test::PhaseFrame> frame;
    if (c.files)
        frame = std::make_unique<kavr_test::PhaseFrame>(s, folder, pop.name.text, pop.phenotypes.sample_size(),
                                                        pop.profile.MissingData);
    std::ostringstream out;
    s.ResultStream = &out;
    kavr_test::seed_gsp_generator(2718);
    std::string log;
    int result = 0;
    {
        kavr_test::LogCapture capture;
        result = pop.comp_gam_phase_Gibbs(s);
        log = capture.renumbered();
    }
    std::string text = out.str() + "\n----- log\n" + log + "----- result " + std::to_string(result) + "\n";
    if (frame) {
        frame->finish();
        std::vector<int> shown{0, 1, s.GibbsNumSamples};
        if (c.samples != 100)
            for (int j = 2; j < s.GibbsNumSamples; ++j) shown.insert(shown.end() - 1, j);
        for (int j : shown) text += "----- " + frame->name(j) + "\n" + TempFolder::read(s.PhaseFileNames[j].text);
    }
    s.ResultStream = nullptr;
    project.clean_up();
    return text;
}

TEST(GSPSection, ResultsLogAndPhaseFilesMatchTheGoldenFiles)
{
    const GoldenCase cases[] = {
        {"gsp_lake_zone5_files", "microsat_unphased", 0, 5, 0.0, true},
        {"gsp_hill_all_loci_recombination", "microsat_unphased", 1, -1, 0.3, false},
        {"gsp_hill_zone0_recombination_files", "microsat_unphased", 1, 0, 0.3, true},
        {"gsp_standard_zone1", "standard_recessive", 0, 1, 0.0, false},
        {"gsp_generated_zone5_recombination_files", "founders", 0, 5, 0.3, true},
        // No ambiguous individual: the skip line, and every individual as it is in every phase file.
        {"gsp_no_ambiguous_files", "gsp_edge", 0, 5, 0.0, true, 4},
        // A locus with one observed allele: the report shows it, the records keep each individual's own data.
        {"gsp_unused_locus_files", "gsp_edge", 1, 5, 0.3, true, 4},
    };
    for (const GoldenCase& c : cases) expect_golden(c.golden, run_case(c));
}

// The alleles of an individual's two gametes as texts, locus by locus.
using Genotype = std::vector<std::pair<std::string, std::string>>;

Genotype genotype_of(const TPhenotype& p)
{
    Genotype g;
    for (int l = 0; l < p.hapl1->alleles.item_count; ++l)
        g.emplace_back(p.hapl1->alleles.slots[l]->name.text, p.hapl2->alleles.slots[l]->name.text);
    return g;
}

Genotype unordered(Genotype g)
{
    for (auto& locus : g)
        if (locus.second < locus.first) std::swap(locus.first, locus.second);
    return g;
}

// Reads a phase file as a run reads a project (the cleaner's copy, then the project reader) and checks that it
// holds every individual of the exploded table with its own genotype, unordered per locus; with `best`, in the
// best phase the sampler found.
void check_read_back(const std::string& file, const TPhenDB& exploded, const TGenotSample* best,
                     const TAlleleDB& db, const std::string& label)
{
    cleaner copies;
    copies.clean(' ', file.c_str());
    ASSERT_NE(copies.get_clean_project_file(), nullptr) << label;
    Project back;
    back.calc_settings.TaskNumber = HAPLOTYPE_FREQ_TASK;
    ASSERT_EQ(kavr_test::prepare_phase_project(back, copies.get_clean_project_file()), 1) << label;
    ASSERT_EQ(back.samples.populations.item_count, 1) << label;
    const TPhenDB& read = kavr_test::phase_sample(back, 0).phenotypes;
    ASSERT_EQ(read.phenotypes.item_count, exploded.phenotypes.item_count) << label;
    for (int i = 0; i < read.phenotypes.item_count; ++i) {
        const TPhenotype& r = *read.phenotypes.slots[i];
        const TPhenotype& e = *exploded.phenotypes.slots[i];
        EXPECT_STREQ(r.name.text, e.name.text) << label;
        EXPECT_EQ(unordered(genotype_of(r)), unordered(genotype_of(e))) << label << " individual " << i;
        if (!best) continue;
        Genotype phase;
        int u = 0;
        for (int l = 0; l < best->numLoci; ++l) {
            if (!best->usedLoci[l]) {
                phase.push_back(genotype_of(e)[l]);
                continue;
            }
            const int a0 = best->bestPhases[i].gamete[0].alleles[u];
            const int a1 = best->bestPhases[i].gamete[1].alleles[u++];
            phase.emplace_back(a0 < 0 ? "?" : db.slots[l]->slots[a0]->name.text,
                               a1 < 0 ? "?" : db.slots[l]->slots[a1]->name.text);
        }
        EXPECT_EQ(genotype_of(r), phase) << label << " individual " << i;
    }
    back.clean_up();
    copies.delete_copies();
}

TEST(GSPSection, PhaseFilesReadBackAsTheSampleInItsPhases)
{
    const struct {
        const char* source;
        int sample;
    } cases[] = {{"microsat_unphased", 1}, {"founders", 0}, {"gsp_edge", 0}, {"gsp_edge", 1}};
    for (const auto& c : cases) {
        const std::string label = std::string(c.source) + " " + std::to_string(c.sample);
        TempFolder folder;
        Project project;
        settings& s = project.calc_settings;
        short_run(s);
        s.GibbsNumSamples = 20;
        s.GibbsOutputGamPhase = 1;
        ASSERT_EQ(kavr_test::prepare_phase_project(project, project_path(c.source, folder)), 1);
        PopGenetics& pop = kavr_test::phase_sample(project, c.sample);
        kavr_test::PhaseFrame frame(s, folder, pop.name.text, pop.phenotypes.sample_size(), '?');
        kavr_test::seed_gsp_generator(77);
        ASSERT_EQ(pop.comp_gam_phase_Gibbs(s), 1);
        frame.finish();
        TPhenDB exploded;
        exploded = pop.phenotypes;
        exploded.explode_base();
        const TGenotSample* gibbs = pop.PhaseSample->numAmbiguous > 0 ? pop.PhaseSample : nullptr;
        for (int j : {0, 1, 20})
            check_read_back(s.PhaseFileNames[j].text, exploded, j == 0 ? gibbs : nullptr, *pop.allele_db,
                            label + " file " + std::to_string(j));
        project.clean_up();
    }
}

// The Lake sample read as microsatellites and, from the same text, as standard data.
TEST(GSPSection, MicrosatellitesAndStandardDataGiveTheSamePhases)
{
    TempFolder folder;
    std::string text = kavr_test::read_whole_file(kavr_test::phase_fixture_path("microsat_unphased"));
    text.replace(text.find("DataType = MICROSAT"), 19, "DataType = STANDARD");
    TempFolder::write(folder.at("standard.kzp"), text);
    std::string reports[2];
    for (int k = 0; k < 2; ++k) {
        Project project;
        settings& s = project.calc_settings;
        short_run(s);
        s.GibbsPercentageOfRecSteps = 0.3;
        ASSERT_EQ(kavr_test::prepare_phase_project(
                      project, k == 0 ? kavr_test::phase_fixture_path("microsat_unphased") : fs::path(folder.at("standard.kzp"))),
                  1);
        EXPECT_EQ(s.DataType, k == 0 ? 2 : 3);
        std::ostringstream out;
        s.ResultStream = &out;
        for (int sample : {0, 1}) {
            kavr_test::seed_gsp_generator(99);
            kavr_test::phase_sample(project, sample).comp_gam_phase_Gibbs(s);
        }
        reports[k] = out.str();
        s.ResultStream = nullptr;
        project.clean_up();
    }
    EXPECT_NE(reports[0].find("Estimated gametic phase"), std::string::npos);
    EXPECT_EQ(reports[0], reports[1]);
}

// The format state a report leaves, and the draws it makes: a sample without ambiguous individuals draws only
// the random initial phases, also when it writes every individual into the phase files.
TEST(GSPSection, StreamStateAndDrawsAfterTheReport)
{
    const struct {
        int sample;
        bool files;
        std::streamsize precision;
        std::ios::fmtflags added;
    } cases[] = {
        {0, false, 4, std::ios::fixed | std::ios::showpoint | std::ios::left},
        {0, true, 4, std::ios::fixed | std::ios::showpoint | std::ios::left},
        {1, false, 3, std::ios::fixed | std::ios::showpoint | std::ios::left | std::ios::right},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        Project project;
        settings& s = project.calc_settings;
        short_run(s);
        s.GibbsOutputGamPhase = c.files ? 1 : 0;
        ASSERT_EQ(kavr_test::prepare_phase_fixture(project, "gsp_edge"), 1);
        PopGenetics& pop = kavr_test::phase_sample(project, c.sample);
        std::unique_ptr<kavr_test::PhaseFrame> frame;
        if (c.files) frame = std::make_unique<kavr_test::PhaseFrame>(s, folder, "Plain", 4, '?');
        std::ostringstream out;
        const std::ios::fmtflags before = out.flags();
        s.ResultStream = &out;
        kavr_test::seed_gsp_generator(12);
        ASSERT_EQ(pop.comp_gam_phase_Gibbs(s), 1);
        EXPECT_EQ(out.precision(), c.precision);
        EXPECT_EQ(out.flags(), before | c.added);
        if (c.sample == 0) {
            const long double after = next_draw();
            kavr_test::seed_gsp_generator(12);
            for (int k = 0; k < pop.PhaseSample->numIndividuals * pop.PhaseSample->numUsedLoci; ++k) next_draw();
            EXPECT_EQ(after, next_draw()) << c.files;
        }
        s.ResultStream = nullptr;
        project.clean_up();
    }
}

// A report of two hand-made individuals whose best phases are their phases as read, each seen in all of the
// `samples` retained states: the page text, and the best-phase file's text in `best`.
std::string hand_report(const std::vector<kavr_test::HandGenotypes::Individual>& individuals, int samples,
                        std::string& best)
{
    kavr_test::HandGenotypes h(individuals);
    h.s.GibbsNumSamples = samples;
    h.s.GibbsOutputGamPhase = 1;
    TempFolder folder;
    kavr_test::PhaseFrame frame(h.s, folder, "hand", 2, '?');
    TGenotSample sample(&h.table, &h.db, &h.s, '?');
    EXPECT_EQ(sample.numUsedLoci, 2);
    sample.numAmbiguous = 1;
    for (int i = 0; i < 2; ++i) {
        sample.bestPhases[i] = sample.individuals[i];
        sample.bestPhases[i].count = samples;
    }
    std::ostringstream out;
    sample.write_results(out);
    best = TempFolder::read(h.s.PhaseFileNames[0].text);
    return out.str();
}

// The rows of a report built by hand: the example of a four-letter name whose phase was seen in every retained
// state and whose gamete 0 is the third haplotype, with its best-phase record.
TEST(GSPSection, PhaseRowAndBestPhaseRecord)
{
    std::string best;
    const std::string text = hand_report({{"L1", {"A", "A"}, {"B", "B"}}, {"abcd", {"C", "C"}, {"A", "A"}}}, 50, best);
    EXPECT_NE(text.find("\n       abcd\t      1.000\t<     3>\tC C \n           \t           \t<     1>\tA A \n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("   <     3>\t           1\tC C \n"), std::string::npos) << text;
    EXPECT_NE(best.find("{\n         L1\t          1\tA A \n           \t           \tB B \n       abcd\t          1\tC C \n"
                        "           \t           \tA A \n"),
              std::string::npos)
        << best;
}

// Names from the project go into the HTML page escaped, with the columns plain names of their length give, and
// into the best-phase file as read.
TEST(GSPSection, PageEscapesNamesThePhaseFileKeepsThem)
{
    std::string best;
    const std::string text =
        hand_report({{"<b&>", {"<x>", "A"}, {"B", "B"}}, {"plain", {"B", "B"}, {"<x>", "A"}}}, 10, best);
    EXPECT_NE(text.find("\n       &lt;b&amp;&gt;\t      1.000\t<     1>\t&lt;x&gt; A \n"), std::string::npos) << text;
    EXPECT_NE(text.find("   <     2>\t           2\tB B \n"), std::string::npos) << text;
    EXPECT_EQ(text.find("<x>"), std::string::npos) << text;
    EXPECT_NE(best.find("\n       <b&>\t          1\t<x> A \n"), std::string::npos) << best;
}

// Progress, status text and the stop checks: a stop asked for during the burn-in or the sampling ends the run at
// the next check, without report or records.
TEST(GSPSection, ProgressStatusAndStop)
{
    const struct {
        int burn_in;
        bool stop;
        double work;
        const char* status;
        int result;
    } cases[] = {
        {2000, false, 4 * 100.0 + 10 * 300.0, "Writing phase Individual #28/28 ", 1},
        {2000, true, 100.0, " burnin  GSP algorithm: 500/2000", 0},
        {0, true, 300.0, " Gibbs sampling GSP algorithm: 10/100 ", 0},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        Project project;
        settings& s = project.calc_settings;
        short_run(s);
        s.GibbsBurnIn = c.burn_in;
        s.GibbsOutputGamPhase = 1;
        ASSERT_EQ(kavr_test::prepare_phase_fixture(project, "microsat_unphased"), 1);
        PopGenetics& pop = kavr_test::phase_sample(project, 1);
        kavr_test::PhaseFrame frame(s, folder, "Hill", 28, '?');
        const std::string empty_file = TempFolder::read(s.PhaseFileNames[0].text);
        std::ostringstream out;
        s.ResultStream = &out;
        kavr_test::seed_gsp_generator(3);
        WorkDone.store(0.0);
        clear_run_requests();
        if (c.stop) request_stop();
        EXPECT_EQ(pop.comp_gam_phase_Gibbs(s), c.result) << c.status;
        clear_run_requests();
        EXPECT_EQ(WorkDone.load(), c.work) << c.status;
        EXPECT_EQ(StatusText.get(), c.status);
        EXPECT_EQ(s.StopFlag, c.stop ? 1 : 0);
        if (c.stop) {
            EXPECT_EQ(out.str(), "");
            for (int j : {0, 1, 100}) EXPECT_EQ(TempFolder::read(s.PhaseFileNames[j].text), empty_file) << j;
            EXPECT_NE(pop.PhaseSample, nullptr);
        }
        s.ResultStream = nullptr;
        project.clean_up();
    }
}

// No retained state: no best phase and no report, yet the run counts as finished. With no burn-in and one state
// retained at once, every best phase is the random initial phase.
TEST(GSPSection, NoStatesAndNoBurnIn)
{
    Project project;
    settings& s = project.calc_settings;
    short_run(s);
    ASSERT_EQ(kavr_test::prepare_phase_fixture(project, "microsat_unphased"), 1);
    PopGenetics& pop = kavr_test::phase_sample(project, 0);
    std::ostringstream out;
    s.ResultStream = &out;
    s.GibbsNumSamples = 0;
    kavr_test::seed_gsp_generator(6);
    EXPECT_EQ(pop.comp_gam_phase_Gibbs(s), 1);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(pop.PhaseSample->bestPhases[0].count, 0);

    s.GibbsNumSamples = 1;
    s.GibbsBurnIn = 0;
    s.GibbsSamplingInterval = 0;
    kavr_test::seed_gsp_generator(6);
    EXPECT_EQ(pop.comp_gam_phase_Gibbs(s), 1);
    // The initial phases replayed: one draw per individual and used locus, exchanging the alleles when 2u >= 1.
    const TGenotSample& g = *pop.PhaseSample;
    TPhenDB exploded;
    exploded = pop.phenotypes;
    exploded.explode_base();
    TGenotSample start(&exploded, pop.allele_db, &s, '?');
    kavr_test::seed_gsp_generator(6);
    for (int i = 0; i < start.numIndividuals; ++i) {
        TGenotIndividual& I = start.individuals[i];
        for (int u = 0; u < start.numUsedLoci; ++u)
            if (2 * next_draw() >= 1) std::swap(I.gamete[0].alleles[u], I.gamete[1].alleles[u]);
        EXPECT_EQ(g.bestPhases[i].gamete[0].alleles, I.gamete[0].alleles) << i;
        EXPECT_EQ(g.bestPhases[i].gamete[1].alleles, I.gamete[1].alleles) << i;
        EXPECT_EQ(g.bestPhases[i].count, 1);
    }
    EXPECT_NE(out.str().find("\tNum. samples             : 1\n"), std::string::npos);
    s.ResultStream = nullptr;
    project.clean_up();
}

}  // namespace
