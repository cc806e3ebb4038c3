// Reading large projects: 5,000 DNA sequences of 16,000 sites (haplotypic,
// ten samples, every sequence its own haplotype) and 20,000 diploid
// individuals at 30 microsatellite loci (genotypic, ten samples). Each project
// file is generated once into a temporary folder (removed at exit) and read
// whole by Project::newOpen, as written and as a run reads it (the cleaner's
// copy, made first); its samples section alone is also read by
// Samples::NewRead. Reports the bytes read per second, the file size
// (file_MB), the peak of live heap memory during one read above what was
// live before it (read_peak_MB; every allocation of the program is counted,
// see bench_support.h) and the process's peak resident memory (VmHWM_MB,
// generation included).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "bench_support.h"
#include "foundation/errors.h"
#include "project/cleaner.h"
#include "project/haplo_def.h"
#include "project/project.h"
#include "project/samples.h"
#include "settings/run_globals.h"

namespace {

using namespace bench_support;

// Times `read` on `path` and records the file size and the highest heap peak
// of one read above what was live just before it.
template <class Read>
void measure(benchmark::State& state, const std::string& path, Read read) {
  const auto bytes = static_cast<int64_t>(std::filesystem::file_size(path));
  // The per-sample lines and the reports go nowhere.
  std::ostream* saved = log_stream;
  log_stream = nullptr;
  std::size_t read_peak = 0;
  for (auto _ : state) {
    const std::size_t before = heap::live;
    heap::peak = before;
    if (!read()) state.SkipWithError("read failed");
    read_peak = std::max(read_peak, heap::peak - before);
  }
  log_stream = saved;
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
  state.counters["read_peak_MB"] = static_cast<double>(read_peak) / 1e6;
  state.counters["VmHWM_MB"] = static_cast<double>(peak_resident_kb()) / 1e3;
}

// The whole file through the project reader, as a run reads it.
void read_project(benchmark::State& state, const std::string& path) {
  measure(state, path, [&] {
    Project project;
    set_current_project_path(path.c_str());
    project.set_output_names();
    project.profile.set_defaults();
    project.profile.RunSettings = &project.calc_settings;
    const int result = project.newOpen();
    benchmark::DoNotOptimize(project.samples.populations.item_count);
    return result;
  });
}

// The whole file as a run reads it: copied by the cleaner into the result
// folder beside it, then the copy through the project reader; the copy is
// deleted after each read.
void clean_and_read_project(benchmark::State& state, const std::string& path) {
  measure(state, path, [&] {
    cleaner copies;
    copies.clean(' ', path.c_str());
    const char* const copy = copies.get_clean_project_file();
    Project project;
    int result = 0;
    if (copy && set_current_project_path(copy)) {
      project.set_output_names();
      project.profile.set_defaults();
      project.profile.RunSettings = &project.calc_settings;
      result = project.newOpen();
    }
    benchmark::DoNotOptimize(project.samples.populations.item_count);
    project.clean_up();
    copies.delete_copies();
    return result;
  });
}

// The samples section alone, from the line after its header.
void read_samples(benchmark::State& state, const std::string& path, int data_type, int genotypic, char separator) {
  ProfileSettings profile;
  profile.set_defaults();
  profile.DataType = data_type;
  profile.GenotypicData = genotypic;
  profile.LocusSeparator = separator;
  profile.NbSamples = kSamples;
  measure(state, path, [&] {
    std::ifstream in(path, std::ios::binary);
    std::string header;
    int line = 0;
    while (std::getline(in, header) && header.find("[[Samples]]") == std::string::npos) ++line;
    ++line;
    Haplo_DB list;
    Samples samples;
    my_string line_buffer;
    bool name = false, size = false, data = false;
    const int result = samples.NewRead(in, profile, list, line, line_buffer, name, size, data);
    benchmark::DoNotOptimize(samples.populations.item_count);
    return result;
  });
}

void BM_ReadDnaProject(benchmark::State& state) { read_project(state, dna_project()); }
void BM_ReadMicrosatProject(benchmark::State& state) { read_project(state, microsat_project()); }
void BM_CleanAndReadDnaProject(benchmark::State& state) { clean_and_read_project(state, dna_project()); }
void BM_CleanAndReadMicrosatProject(benchmark::State& state) { clean_and_read_project(state, microsat_project()); }
void BM_ReadDnaSamples(benchmark::State& state) { read_samples(state, dna_project(), 0, 0, '\0'); }
void BM_ReadMicrosatGenotypes(benchmark::State& state) { read_samples(state, microsat_project(), 2, 1, ' '); }

// The haplotype-definition section alone, n distinct identifiers: the time per
// line stays flat as n grows (each identifier is looked up through the hash index).
void BM_ReadHaplotypeList(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::string block;
  for (int i = 0; i < n; ++i) block += "h" + std::to_string(i) + " AGT\n";
  block += "}\n";
  ProfileSettings profile;
  profile.set_defaults();
  profile.DataType = 0;
  std::ostream* saved = log_stream;
  log_stream = nullptr;
  for (auto _ : state) {
    Haplo_DB list;
    std::istringstream in(block);
    int line = 0;
    benchmark::DoNotOptimize(list.NewReadHaplotypeList(in, profile, 0, line));
  }
  log_stream = saved;
  state.SetComplexityN(n);
}

BENCHMARK(BM_ReadHaplotypeList)->RangeMultiplier(8)->Range(20000, 160000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_ReadDnaProject)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadMicrosatProject)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CleanAndReadDnaProject)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CleanAndReadMicrosatProject)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadDnaSamples)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadMicrosatGenotypes)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
