// Preparing genotypic samples for the analyses: 20,000 diploid individuals at 30 microsatellite loci in ten
// samples, every gene copy a haplotype of its own. Each iteration reads the section into a fresh project (not
// timed), then gives the samples the allele database, registers the recessive-allele name, splits the genotypes
// into pseudo-haplotypes, verifies the samples, builds their gametic lists with one entry per gene copy, takes
// every sample's allele frequencies and estimates the run's work.
#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>
#include <string>

#include "foundation/errors.h"
#include "foundation/random.h"
#include "project/project.h"
#include "project/samples.h"
#include "settings/settings.h"

namespace {

constexpr int kSamples = 10;
constexpr int kIndividuals = 2000;  // per sample
constexpr int kLoci = 30;

const std::string& genotypic_section()
{
    static const std::string text = [] {
        std::ostringstream out;
        int seed = -23;
        int id = 0;
        for (int s = 0; s < kSamples; ++s) {
            out << "SampleName=\"pop" << s << "\"\nSampleSize=" << kIndividuals << "\nSampleData={\n";
            for (int k = 0; k < kIndividuals; ++k) {
                out << "ind" << id++ << " 1";
                for (int copy = 0; copy < 2; ++copy) {
                    if (copy == 1) out << "\n     ";
                    for (int locus = 0; locus < kLoci; ++locus)
                        out << " " << 100 + 2 * static_cast<int>(ran3(&seed) * 20);
                }
                out << "\n";
            }
            out << "}\n";
        }
        return out.str();
    }();
    return text;
}

void BM_PrepareGenotypicSamples(benchmark::State& state)
{
    std::ostream* saved = log_stream;
    log_stream = nullptr;
    for (auto _ : state) {
        state.PauseTiming();
        auto project = std::make_unique<Project>();
        ProfileSettings& profile = project->profile;
        profile.set_defaults();
        profile.DataType = 2;
        profile.GenotypicData = 1;
        profile.GameticPhase = 0;
        profile.LocusSeparator = ' ';
        profile.NbSamples = kSamples;
        std::istringstream in(genotypic_section());
        my_string line_buffer;
        int line = 0;
        bool name = false, size = false, data = false;
        if (!project->samples.NewRead(in, profile, project->haplotype_list, line, line_buffer, name, size, data))
            state.SkipWithError("read failed");
        settings& run = project->calc_settings;
        run.TaskNumber = 512 | 8;
        state.ResumeTiming();

        Samples& samples = project->samples;
        samples.set_allele_db(&project->allele_db);
        samples.populations[0]->make_all_blanks(&profile.LocusSeparator);
        samples.genotypes_to_haplotypes(&profile.LocusSeparator);
        if (!samples.verify_data()) state.SkipWithError("verification failed");
        samples.genotypes_to_gametic_lists(project->haplotype_list, *project, run);
        for (int s = 0; s < samples.populations.item_count; ++s) samples.populations[s]->update_allele_freq();
        samples.estimate_work(run);
        benchmark::DoNotOptimize(project->haplotype_list.definitions.item_count);

        state.PauseTiming();
        project.reset();
        state.ResumeTiming();
    }
    log_stream = saved;
    state.counters["individuals"] = kSamples * kIndividuals;
}

BENCHMARK(BM_PrepareGenotypicSamples)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
