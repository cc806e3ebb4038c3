// Reading large projects: 5,000 DNA sequences of 16,000 sites (haplotypic,
// ten samples, every sequence its own haplotype) and 20,000 diploid
// individuals at 30 microsatellite loci (genotypic, ten samples). Each project
// file is generated once into a temporary folder (removed at exit) and read
// whole by Project::newOpen, as a run reads it; its samples section alone is
// also read by Samples::NewRead. Reports the bytes read per second, the file
// size (file_MB), the peak of live heap memory during one read above what was
// live before it (read_peak_MB; every allocation of the program goes through
// the counting operator new below) and the process's peak resident memory
// (VmHWM_MB, generation included).
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>

#include "foundation/errors.h"
#include "foundation/random.h"
#include "project/haplo_def.h"
#include "project/project.h"
#include "project/samples.h"
#include "settings/run_globals.h"

namespace fs = std::filesystem;

// Live and peak heap bytes, counted by the replaced operator new and delete.
namespace heap {
std::size_t live = 0;
std::size_t peak = 0;

void* take(std::size_t n) noexcept {
  void* p = std::malloc(n ? n : 1);
  if (p) {
    live += malloc_usable_size(p);
    if (live > peak) peak = live;
  }
  return p;
}

// The blocks come from malloc in take; GCC cannot see that through the
// replaced operators.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void give(void* p) noexcept {
  if (!p) return;
  live -= malloc_usable_size(p);
  std::free(p);
}
#pragma GCC diagnostic pop
}  // namespace heap

void* operator new(std::size_t n) {
  if (void* p = heap::take(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
  if (void* p = heap::take(n)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return heap::take(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return heap::take(n); }
void operator delete(void* p) noexcept { heap::give(p); }
void operator delete[](void* p) noexcept { heap::give(p); }
void operator delete(void* p, std::size_t) noexcept { heap::give(p); }
void operator delete[](void* p, std::size_t) noexcept { heap::give(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { heap::give(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { heap::give(p); }

namespace {

constexpr int kSamples = 10;

class BenchFolder {
 public:
  BenchFolder() : path_(fs::temp_directory_path() / ("kavr_bench_" + std::to_string(::getpid()))) {
    fs::create_directories(path_);
  }
  ~BenchFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string at(const char* name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

const BenchFolder& folder() {
  static const BenchFolder f;
  return f;
}

void write_profile(std::ofstream& out, const char* data_type, int genotypic, const char* separator) {
  out << "[Profile]\n  Title = \"reading benchmark\"\n  NbSamples = " << kSamples << "\n  DataType = " << data_type
      << "\n  GenotypicData = " << genotypic << "\n  GameticPhase = 0\n  LocusSeparator = " << separator
      << "\n  MissingData = '?'\n[Data]\n  [[Samples]]\n";
}

// Sequences of one sample differ from a common one at a few sites each, as
// real alignments do.
const std::string& dna_project() {
  static const std::string path = [] {
    const std::string file = folder().at("dna.kzp");
    std::ofstream out(file, std::ios::binary);
    write_profile(out, "DNA", 0, "NONE");
    const char bases[] = "ACGT";
    int seed = -7;
    std::string reference(16000, 'A');
    for (char& c : reference) c = bases[static_cast<int>(ran3(&seed) * 4) & 3];
    int id = 0;
    for (int s = 0; s < kSamples; ++s) {
      out << "    SampleName = \"pop" << s << "\"\n    SampleSize = 500\n    SampleData = {\n";
      for (int k = 0; k < 500; ++k) {
        std::string sequence = reference;
        for (int m = 0; m < 40; ++m)
          sequence[static_cast<int>(ran3(&seed) * 16000) % 16000] = bases[static_cast<int>(ran3(&seed) * 4) & 3];
        out << "      h" << id++ << " 1 " << sequence << "\n";
      }
      out << "    }\n";
    }
    return file;
  }();
  return path;
}

const std::string& microsat_project() {
  static const std::string path = [] {
    const std::string file = folder().at("microsat.kzp");
    std::ofstream out(file, std::ios::binary);
    write_profile(out, "MICROSAT", 1, "WHITESPACE");
    int seed = -11;
    int id = 0;
    for (int s = 0; s < kSamples; ++s) {
      out << "    SampleName = \"pop" << s << "\"\n    SampleSize = 2000\n    SampleData = {\n";
      for (int k = 0; k < 2000; ++k) {
        out << "      ind" << id++ << " 1";
        for (int copy = 0; copy < 2; ++copy) {
          if (copy == 1) out << "\n          ";
          for (int locus = 0; locus < 30; ++locus) out << " " << 100 + 2 * static_cast<int>(ran3(&seed) * 20);
        }
        out << "\n";
      }
      out << "    }\n";
    }
    return file;
  }();
  return path;
}

// The process's peak resident memory in kB.
long peak_resident_kb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.compare(0, 6, "VmHWM:") == 0) return std::stol(line.substr(6));
  return 0;
}

// Times `read` on `path` and records the file size and the highest heap peak
// of one read above what was live just before it.
template <class Read>
void measure(benchmark::State& state, const std::string& path, Read read) {
  const auto bytes = static_cast<int64_t>(fs::file_size(path));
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
void BM_ReadDnaSamples(benchmark::State& state) { read_samples(state, dna_project(), 0, 0, '\0'); }
void BM_ReadMicrosatGenotypes(benchmark::State& state) { read_samples(state, microsat_project(), 2, 1, ' '); }

BENCHMARK(BM_ReadDnaProject)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadMicrosatProject)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadDnaSamples)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadMicrosatGenotypes)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
