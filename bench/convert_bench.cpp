// Converting large files: 20,000 diploid individuals at 30 microsatellite
// loci, GenePop -> project -> GenePop and project -> GenePop; 2,000 DNA
// sequences of 5,000 sites, project -> GenePop; 5,000 DNA sequences of
// 16,000 sites, Phylip -> project -> Phylip; 2,000 sequences of 5,000 sites in 50
// interleaved blocks, Mega -> project; projects of one sample of 100,000 and
// 400,000 entries of 14 sites each, project -> Mega (linear in the entries:
// the second should take about four times the first). The foreign files are
// written once by
// the converter itself from the generated projects of bench_support.h (not
// timed). Each iteration makes the whole conversions as translate mode does
// (import, read back, preparation, writing). Reports the bytes of the source
// file per second, its size (file_MB), the peak of live heap memory during
// one iteration above what was live before it (peak_MB) and the process's
// peak resident memory (VmHWM_MB).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>

#include "bench_support.h"
#include "convert/imp_exp.h"
#include "foundation/errors.h"
#include "project/project.h"

namespace {

using namespace bench_support;

int convert(int from, const std::string& source, int to, const std::string& target, int diploid = 0) {
  Project project;
  imp_exp converter;
  converter.project = &project;
  converter.program_folder = folder().at("");
  converter.genepop_genotypic = diploid;
  return convert_file(converter, from, source, to, target);
}

// Writes the foreign file `name` from `project` once.
const std::string& foreign(const std::string& project, int code, const char* name) {
  static std::string paths[8];
  std::string& path = paths[code];
  if (path.empty()) {
    std::ostream* saved = log_stream;
    log_stream = nullptr;
    path = folder().at(name);
    convert(PROJECT_FORMAT, project, code, path);
    log_stream = saved;
  }
  return path;
}

const std::string& mega_file() {
  static const std::string path = [] {
    const std::string file = folder().at("interleaved.meg");
    std::ofstream out(file, std::ios::binary);
    out << "#mega\nTITLE: interleaved benchmark\n!Format DataType=DNA;\n\n";
    const char bases[] = "ACGT";
    int seed = -5;
    for (int block = 0; block < 50; ++block) {
      for (int s = 0; s < 2000; ++s) {
        out << "#seq" << s << ' ';
        for (int site = 0; site < 100; ++site) out << bases[static_cast<int>(ran3(&seed) * 4) & 3];
        out << '\n';
      }
      out << '\n';
    }
    return file;
  }();
  return path;
}

// One sample of `entries` distinct haplotypes of 14 sites, each counted once.
const std::string& many_entries_project(int entries) {
  static std::map<int, std::string> paths;
  std::string& path = paths[entries];
  if (path.empty()) {
    path = folder().at(("entries_" + std::to_string(entries) + ".kzp").c_str());
    std::ofstream out(path, std::ios::binary);
    out << "[Profile]\n  Title = \"many entries\"\n  NbSamples = 1\n  DataType = DNA\n  GenotypicData = 0\n"
           "  LocusSeparator = NONE\n  MissingData = '?'\n[Data]\n  [[Samples]]\n    SampleName = \"all\"\n"
           "    SampleSize = "
        << entries << "\n    SampleData = {\n";
    const char bases[] = "ACGT";
    int seed = -13;
    for (int k = 0; k < entries; ++k) {
      out << "      e" << k << " 1 ";
      for (int site = 0; site < 14; ++site) out << bases[static_cast<int>(ran3(&seed) * 4) & 3];
      out << '\n';
    }
    out << "    }\n";
  }
  return path;
}

// The distances workload's project: 2,000 DNA sequences of 5,000 sites, 10 MB.
const std::string& missing_site_project() {
  static const std::string path = [] {
    const std::string file = folder().at("missing_sites.kzp");
    std::ofstream out(file, std::ios::binary);
    write_missing_site_project(out, [](int, const std::string&) {});
    return file;
  }();
  return path;
}

template <class Work>
void measure(benchmark::State& state, const std::string& source, Work work) {
  const auto bytes = static_cast<int64_t>(std::filesystem::file_size(source));
  std::ostream* saved = log_stream;
  log_stream = nullptr;
  std::size_t peak = 0;
  for (auto _ : state) {
    const std::size_t before = heap::live;
    heap::peak = before;
    if (!work()) state.SkipWithError("conversion failed");
    peak = std::max(peak, heap::peak - before);
  }
  log_stream = saved;
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
  state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
  state.counters["VmHWM_MB"] = static_cast<double>(peak_resident_kb()) / 1e3;
}

void BM_GenePopThroughProject(benchmark::State& state) {
  const std::string& gen = foreign(microsat_project(), GENEPOP_FORMAT, "microsat.gen");
  const std::string project = folder().at("from_gen.kzp"), back = folder().at("back.gen");
  measure(state, gen, [&] {
    return convert(GENEPOP_FORMAT, gen, PROJECT_FORMAT, project, 1) &&
           convert(PROJECT_FORMAT, project, GENEPOP_FORMAT, back);
  });
}
BENCHMARK(BM_GenePopThroughProject)->Unit(benchmark::kMillisecond)->Iterations(2);

// GenePop writes every site as a locus: 10 M allele codes.
void BM_DnaProjectIntoGenePop(benchmark::State& state) {
  const std::string target = folder().at("missing_sites.gen");
  measure(state, missing_site_project(),
          [&] { return convert(PROJECT_FORMAT, missing_site_project(), GENEPOP_FORMAT, target); });
}
BENCHMARK(BM_DnaProjectIntoGenePop)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_GenotypicProjectIntoGenePop(benchmark::State& state) {
  const std::string target = folder().at("microsat_direct.gen");
  measure(state, microsat_project(),
          [&] { return convert(PROJECT_FORMAT, microsat_project(), GENEPOP_FORMAT, target); });
}
BENCHMARK(BM_GenotypicProjectIntoGenePop)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PhylipThroughProject(benchmark::State& state) {
  const std::string& phy = foreign(dna_project(), PHYLIP_FORMAT, "dna.phy");
  const std::string project = folder().at("from_phy.kzp"), back = folder().at("back.phy");
  measure(state, phy, [&] {
    return convert(PHYLIP_FORMAT, phy, PROJECT_FORMAT, project) && convert(PROJECT_FORMAT, project, PHYLIP_FORMAT, back);
  });
}
BENCHMARK(BM_PhylipThroughProject)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_MegaIntoProject(benchmark::State& state) {
  const std::string project = folder().at("from_meg.kzp");
  measure(state, mega_file(), [&] { return convert(MEGA_FORMAT, mega_file(), PROJECT_FORMAT, project); });
}
BENCHMARK(BM_MegaIntoProject)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ManyEntriesIntoMega(benchmark::State& state) {
  const std::string& project = many_entries_project(static_cast<int>(state.range(0)));
  const std::string target = folder().at("entries.meg");
  measure(state, project, [&] { return convert(PROJECT_FORMAT, project, MEGA_FORMAT, target); });
  state.counters["entries"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_ManyEntriesIntoMega)->Arg(100000)->Arg(400000)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
