// Reading large samples sections from a file: 5,000 DNA sequences of 16,000 sites (haplotypic, ten samples, every
// sequence its own haplotype) and 20,000 diploid individuals at 30 microsatellite loci (genotypic, ten samples).
// The sections are generated into the temporary folder once; each iteration reads one into a fresh Samples.
// Reports the bytes read per second; the peak resident memory shows beside the file size in the counters.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/errors.h"
#include "foundation/random.h"
#include "project/haplo_def.h"
#include "project/samples.h"

namespace {

constexpr int kSamples = 10;

std::string temp_path(const char* name)
{
    return (std::filesystem::temp_directory_path() / name).string();
}

// Sequences of one sample differ from a common one at a few sites each, as real alignments do.
const std::string& dna_section()
{
    static const std::string path = [] {
        const std::string file = temp_path("kavr_bench_dna_samples.txt");
        std::ofstream out(file, std::ios::binary);
        const char bases[] = "ACGT";
        int seed = -7;
        std::string reference(16000, 'A');
        for (char& c : reference) c = bases[static_cast<int>(ran3(&seed) * 4) & 3];
        int id = 0;
        for (int s = 0; s < kSamples; ++s) {
            out << "SampleName=\"pop" << s << "\"\nSampleSize=500\nSampleData={\n";
            for (int k = 0; k < 500; ++k) {
                std::string sequence = reference;
                for (int m = 0; m < 40; ++m)
                    sequence[static_cast<int>(ran3(&seed) * 16000) % 16000] = bases[static_cast<int>(ran3(&seed) * 4) & 3];
                out << "h" << id++ << " 1 " << sequence << "\n";
            }
            out << "}\n";
        }
        return file;
    }();
    return path;
}

const std::string& microsat_section()
{
    static const std::string path = [] {
        const std::string file = temp_path("kavr_bench_microsat_samples.txt");
        std::ofstream out(file, std::ios::binary);
        int seed = -11;
        int id = 0;
        for (int s = 0; s < kSamples; ++s) {
            out << "SampleName=\"pop" << s << "\"\nSampleSize=2000\nSampleData={\n";
            for (int k = 0; k < 2000; ++k) {
                out << "ind" << id++ << " 1";
                for (int copy = 0; copy < 2; ++copy) {
                    if (copy == 1) out << "\n     ";
                    for (int locus = 0; locus < 30; ++locus)
                        out << " " << 100 + 2 * static_cast<int>(ran3(&seed) * 20);
                }
                out << "\n";
            }
            out << "}\n";
        }
        return file;
    }();
    return path;
}

void read_section(benchmark::State& state, const std::string& path, int data_type, int genotypic, char separator)
{
    const auto bytes = static_cast<int64_t>(std::filesystem::file_size(path));
    ProfileSettings profile;
    profile.set_defaults();
    profile.DataType = data_type;
    profile.GenotypicData = genotypic;
    profile.LocusSeparator = separator;
    profile.NbSamples = kSamples;
    // The per-sample lines go nowhere.
    std::ostream* saved = global_streams.LogStream;
    global_streams.LogStream = nullptr;
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        Haplo_DB list;
        Samples samples;
        my_string line_buffer;
        int line = 0;
        bool name = false, size = false, data = false;
        if (!samples.NewRead(in, profile, list, line, line_buffer, name, size, data)) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(samples.populations.item_count);
    }
    global_streams.LogStream = saved;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1e3;
}

void BM_ReadDnaSamples(benchmark::State& state) { read_section(state, dna_section(), 0, 0, '\0'); }
void BM_ReadMicrosatGenotypes(benchmark::State& state) { read_section(state, microsat_section(), 2, 1, ' '); }

BENCHMARK(BM_ReadDnaSamples)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadMicrosatGenotypes)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
