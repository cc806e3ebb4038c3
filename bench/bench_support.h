// Support of the benchmarks that read generated projects: a count of the
// live and peak heap (every allocation of the program goes through the
// counting operator new below, so include this header in one file of each
// program only), a temporary folder removed at exit, the two large generated
// projects, the sequences of the distances workload and the process's peak
// resident memory.
#pragma once

#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "foundation/random.h"
#include "peak_memory.h"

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

namespace bench_support {

namespace fs = std::filesystem;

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

// The sequences of the DNA project, kSamples samples of 500 by 16,000 sites: f(sample, sequence) for each.
// Sequences of one sample differ from a common one at a few sites each, as real alignments do.
template <class F>
void for_each_dna_sequence(F f) {
  const char bases[] = "ACGT";
  int seed = -7;
  std::string reference(16000, 'A');
  for (char& c : reference) c = bases[static_cast<int>(ran3(&seed) * 4) & 3];
  for (int s = 0; s < kSamples; ++s)
    for (int k = 0; k < 500; ++k) {
      std::string sequence = reference;
      for (int m = 0; m < 40; ++m)
        sequence[static_cast<int>(ran3(&seed) * 16000) % 16000] = bases[static_cast<int>(ran3(&seed) * 4) & 3];
      f(s, sequence);
    }
}

// The sequences of the distances workload, one sample of 2,000 by 5,000 sites: f(sequence) for each. Each is one
// of twenty lineages of a random reference (50 sites apart from it), ten sites apart from its lineage, three of
// its sites missing ("?"), as sequences of a real alignment are.
template <class F>
void for_each_missing_site_sequence(F f) {
  constexpr int kSequences = 2000, kSites = 5000, kLineages = 20;
  int seed = -19;
  const auto draw = [&seed](int below) { return static_cast<int>(ran3(&seed) * below) % below; };
  const char bases[] = "ACGT";
  std::string reference(kSites, 'A');
  for (char& c : reference) c = bases[draw(4)];
  std::vector<std::string> lineages(kLineages, reference);
  for (std::string& l : lineages)
    for (int k = 0; k < 50; ++k) l[draw(kSites)] = bases[draw(4)];
  for (int s = 0; s < kSequences; ++s) {
    std::string sequence = lineages[draw(kLineages)];
    for (int k = 0; k < 10; ++k) sequence[draw(kSites)] = bases[draw(4)];
    for (int k = 0; k < 3; ++k) sequence[draw(kSites)] = '?';
    f(sequence);
  }
}

// The distances workload as a project of one sample, an entry "h<k> 1 <sequence>" per sequence; also(k, sequence)
// sees each.
template <class F>
void write_missing_site_project(std::ostream& project, F also) {
  project << "[Profile]\n  Title = \"2,000 sequences of 5,000 sites\"\n  NbSamples = 1\n  DataType = DNA\n"
             "  GenotypicData = 0\n  LocusSeparator = NONE\n  MissingData = '?'\n[Data]\n  [[Samples]]\n"
             "    SampleName = \"all\"\n    SampleSize = 2000\n    SampleData = {\n";
  int s = 0;
  for_each_missing_site_sequence([&](const std::string& sequence) {
    project << "      h" << s << " 1 " << sequence << "\n";
    also(s++, sequence);
  });
  project << "    }\n";
}

const std::string& dna_project() {
  static const std::string path = [] {
    const std::string file = folder().at("dna.kzp");
    std::ofstream out(file, std::ios::binary);
    write_profile(out, "DNA", 0, "NONE");
    int id = 0;
    for_each_dna_sequence([&](int s, const std::string& sequence) {
      if (id % 500 == 0) {
        if (s > 0) out << "    }\n";
        out << "    SampleName = \"pop" << s << "\"\n    SampleSize = 500\n    SampleData = {\n";
      }
      out << "      h" << id++ << " 1 " << sequence << "\n";
    });
    out << "    }\n";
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

}  // namespace bench_support
