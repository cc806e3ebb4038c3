// Preparing genotypic samples for the analyses: 20,000 diploid individuals at 30 microsatellite loci in ten
// samples, every gene copy a haplotype of its own. Each iteration reads the section into a fresh project (not
// timed), then gives the samples the allele database, registers the recessive-allele name, splits the genotypes
// into pseudo-haplotypes, verifies the samples, builds their gametic lists with one entry per gene copy, takes
// every sample's allele frequencies and estimates the run's work. Also the alleles of 2,000 DNA sequences of
// 5,000 sites registered site by site, as the distance-matrix run registers them.
#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>
#include <string>

#include "foundation/errors.h"
#include "foundation/random.h"
#include "project/allele_db.h"
#include "project/haplo_def.h"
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

// Sequences that differ from one another at a few sites, with three missing sites each.
HaploDefList& dna_definitions()
{
    static const std::unique_ptr<HaploDefList> list = [] {
        constexpr int sequences = 2000, sites = 5000;
        int seed = -7;
        const auto draw = [&](int n) { return static_cast<int>(ran3(&seed) * n); };
        std::string reference(sites, 'A');
        for (char& c : reference) c = "ACGT"[draw(4)];
        auto made = std::make_unique<HaploDefList>(sequences, 100);
        for (int i = 0; i < sequences; ++i) {
            std::string text = reference;
            for (int k = 0; k < 40; ++k) text[draw(sites)] = "ACGT"[draw(4)];
            for (int k = 0; k < 3; ++k) text[draw(sites)] = '?';
            auto* d = new HaploDef;
            d->id = ("h" + std::to_string(i)).c_str();
            d->data = text.c_str();
            made->Add(d);
        }
        return made;
    }();
    return *list;
}

void BM_BuildAllelesOfSequences(benchmark::State& state)
{
    HaploDefList& list = dna_definitions();
    for (auto _ : state) {
        auto db = std::make_unique<TAlleleDB>(10, 100);
        list.build_alleles(*db, "", 0, 0.1);
        benchmark::DoNotOptimize(db->item_count);
        state.PauseTiming();
        db.reset();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_BuildAllelesOfSequences)->Unit(benchmark::kMillisecond);

}  // namespace
