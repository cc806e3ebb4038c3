// The locus tables, frequency listings, Ewens-Watterson and Chakraborty reports of every sample of the fixture
// projects, prepared by the task check and computed as the per-sample pass calls them (seeded, 1000 simulated
// samples, with and without the haplotypes merged by their distances), against golden texts; the three batch
// summaries as written in their files; and the pooled alleles after all the projects in a row.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/random.h"
#include "output/batch_streams.h"
#include "popstats/hapl_freq.h"
#include "popstats/stirling.h"
#include "project/popgenetics.h"
#include "project/project.h"
#include "settings/run_globals.h"
#include "support/fixture_projects.h"
#include "support/log_capture.h"
#include "support/project_dump.h"
#include "support/sample_dump.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

const fs::path data = fs::path(KAVR_TEST_DATA);
const fs::path golden_dir = data / "popstats" / "golden";

// The settings the pass gives a sample before the distances that merge its haplotypes: number of differences,
// no gamma correction, every weight 1.
void count_differences(PopGenetics& sample)
{
    if (auto* dna = dynamic_cast<PopulDNA*>(&sample)) {
        dna->DistMethod = 0;
        dna->GammaA = 0.0;
        dna->TransitionWeight = dna->TransversionWeight = dna->DeletionWeight = 1.0;
    } else if (auto* rflp = dynamic_cast<PopulRFLP*>(&sample)) {
        rflp->DistMethod = 0;
        rflp->DeletionWeight = 1.0;
    } else if (auto* msat = dynamic_cast<PopulMicrosat*>(&sample)) {
        msat->DistMethod = 0;
    }
}

// The Ewens-Watterson and Chakraborty sections of one sample, first on its haplotypes as read, then on the
// classes of its distance matrix.
std::string neutrality_sections(PopGenetics& sample, settings& run)
{
    std::ostringstream out;
    for (const int infer : {0, 1}) {
        run.InferHaplotypeDefinitionFromDistanceMatrix = infer;
        AHaplFreqList list(sample.entry_count, 0);
        if (infer) {
            count_differences(sample);
            sample.compute_distance_matrix(nullptr, run, 0);
            if (sample.DistMatrix) sample.check_hapl_freqs(*sample.DistMatrix, list);
        } else {
            for (int i = 0; i < sample.haplotypes.item_count; ++i)
                list.Add(new AHaplFreq(sample.haplotypes[i]->count));
        }
        int idum = -2718;
        ran3(&idum);
        init_stirling_table();
        out << "-- Ewens-Watterson, inferred " << infer << "\n";
        sample.neutrality_tests(run, out, list);
        out << "-- Chakraborty, inferred " << infer << "\n";
        if (infer)
            sample.Chakraborty_test_haplotypes(out, list);
        else
            sample.Chakraborty_test(out);
    }
    return out.str();
}

std::string run_fixture(const fs::path& path)
{
    Project project;
    EXPECT_EQ(kavr_test::prepare_project_file(project, path, 1 + 8 + 128 + 256), 1) << path;
    settings& run = project.calc_settings;
    run.NumIterationsNeutralityTests = 1000;
    run.ComputeAllAllelesEM = 1;
    std::ostringstream out;
    run.ResultStream = &out;
    const int samples = project.samples.populations.item_count;
    project.allele_db.create_pop_freq_vector(samples);
    std::string sections;
    kavr_test::LogCapture log;
    for (int k = 0; k < samples; ++k) {
        auto& sample = *static_cast<PopGenetics*>(project.samples.populations[k]);
        out.str("");
        out << "==== sample \"" << sample.name << "\"\n";
        sample.check_data();
        sample.find_haplotypes(run);
        if (run.GenotypicData)
            sample.locus_summary(sample.phenotypes, out, run);
        else
            sample.locus_summary_haploid(sample.phenotypes, out, run);
        out << kavr_test::locus_values_of(sample);
        if (!run.GenotypicData || run.GameticPhase) {
            if (global_streams.AlleleFreqsStream) *global_streams.AlleleFreqsStream << '"' << CurrentProjectPath << "\"\t";
            sample.calc_hapl_dat_hapl_freq(run);
        }
        if (sample.haplotypes.item_count > 0) out << neutrality_sections(sample, run);
        sections += out.str();
    }
    sections += "==== frequencies of the samples\n" + kavr_test::alleles_of(project.allele_db, samples);
    sections += "==== log\n" + log.renumbered();
    return sections;
}

TEST(AlleleFrequencyFixtures, SectionsRowsAndPooledAllelesOfEveryFixture)
{
    const std::vector<std::pair<std::string, fs::path>> fixtures = {
        {"microsat_genotypes", data / "projects" / "microsat_genotypes.kzp"},
        {"microsat_islands", data / "run" / "microsat_islands.kzp"},
        {"recessive_phased", data / "run" / "recessive_phased.kzp"},
        {"dna_phased", data / "prep" / "dna_phased.kzp"},
        {"dna_haplotypes", data / "projects" / "dna_haplotypes.kzp"},
        {"rflp_extern", data / "projects" / "rflp_extern.kzp"},
        {"standard_rel", data / "projects" / "standard_rel.kzp"},
        {"frequency_abs", data / "projects" / "frequency_abs.kzp"},
        {"frequency_rel", data / "projects" / "frequency_rel.kzp"},
        {"dna_gaps", data / "popstats" / "dna_gaps.kzp"},
    };
    // The three summaries opened as a batch run opens them, in a folder of their own.
    kavr_test::TempFolder folder;
    kavr_test::TempFolder::write(folder.at("glbstreams.txt"), folder.at("") + "\n_EWENS_WATTERSON_\n_CHAKRABORTY_\n_ALLELE_FREQS_\n");
    std::ostream* saved_log = log_stream;
    read_global_flags((folder.at("")).c_str());
    initialize_kavrelin_global_objects();
    log_stream = saved_log;

    GlobalAlleleDB.clear();
    for (const auto& [name, path] : fixtures) {
        SCOPED_TRACE(name);
        kavr_test::expect_golden_file(kavr_test::without_times(run_fixture(path)), golden_dir / ("freq_tests_" + name + ".txt"));
    }
    close_global_streams();
    init_stirling_table();
    kavr_test::expect_golden_file(kavr_test::alleles_of(GlobalAlleleDB), golden_dir / "freq_tests_pooled.txt");
    GlobalAlleleDB.clear();

    // The folder of the project copies varies from run to run; the rows name them by their file only.
    std::string rows;
    for (const char* file : {"ewens.sum", "chakra.sum", "allele_freqs.sum"}) {
        std::string text = kavr_test::TempFolder::read(folder.at(file));
        for (std::size_t at; (at = text.find(data.string())) != std::string::npos;)
            text.replace(at, data.string().size(), "<data>");
        rows += std::string("==== ") + file + "\n" + text;
    }
    kavr_test::expect_golden_file(rows, golden_dir / "freq_tests_batch_rows.txt");
}

}  // namespace
