// The window's project outline scanner on the two large generated projects
// (an 80 MB DNA project of 5,000 sequences of 16,000 sites; 20,000
// microsatellite genotypes on 40,000 short lines), with the heap peak of one
// scan above what was live before it (scan_peak_MB; the longest line is
// 16 kB); the structure editor's rewrite of the 80 MB project; and, in a
// build with the window, a batch of 2,000 entries opened into both batch
// trees on Qt's offscreen platform.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_support.h"
#include "gui/outline_scanner.h"
#include "gui/structure_file.h"

#ifdef KAVR_BENCH_WINDOW
#include <QApplication>
#include <QTreeWidget>

#include "gui/window/main_form.h"
#include "platform/qt/launcher.h"
#include "platform/qt/prompts.h"
#endif

namespace {

using namespace bench_support;

void scan(benchmark::State& state, const std::string& path, int samples) {
  const auto bytes = static_cast<int64_t>(std::filesystem::file_size(path));
  ProjectOutline outline;
  int phase_known = 0;
  std::size_t scan_peak = 0;
  for (auto _ : state) {
    const std::size_t before = heap::live;
    heap::peak = before;
    if (!scan_outline_file(path.c_str(), outline, phase_known)) state.SkipWithError("scan failed");
    scan_peak = std::max(scan_peak, heap::peak - before);
  }
  if (outline.sample_names.item_count != samples) state.SkipWithError("samples missed");
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
  state.counters["scan_peak_MB"] = static_cast<double>(scan_peak) / 1e6;
}

void BM_ScanDnaProject(benchmark::State& state) { scan(state, dna_project(), kSamples); }
void BM_ScanMicrosatProject(benchmark::State& state) { scan(state, microsat_project(), kSamples); }

BENCHMARK(BM_ScanDnaProject)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ScanMicrosatProject)->Unit(benchmark::kMillisecond)->Iterations(5);

// The structure editor's Update Project on a copy of the 80 MB project: its
// samples in two groups written in place of the old structure, with the
// backup; heap peak as above.
void BM_UpdateStructureOfDnaProject(benchmark::State& state) {
  const std::string source = dna_project();
  ProjectOutline outline;
  int phase_known = 0;
  scan_outline_file(source.c_str(), outline, phase_known);
  StructureGroups groups(2);
  for (int i = 0; i < outline.sample_names.item_count; ++i) groups[i % 2].emplace_back(outline.sample_names[i].text);
  const std::string copy = source + ".update.kzp";
  std::size_t peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::copy_file(source, copy, std::filesystem::copy_options::overwrite_existing);
    const std::size_t before = heap::live;
    heap::peak = before;
    state.ResumeTiming();
    if (!update_project_structure(copy, groups).empty()) state.SkipWithError("update failed");
    peak = std::max(peak, heap::peak - before);
  }
  std::filesystem::remove(copy);
  std::filesystem::remove(copy + ".bak");
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(source)));
  state.counters["update_peak_MB"] = static_cast<double>(peak) / 1e6;
}
BENCHMARK(BM_UpdateStructureOfDnaProject)->Unit(benchmark::kMillisecond)->Iterations(3);

#ifdef KAVR_BENCH_WINDOW

class QuietPrompts : public platform_qt::Prompts {
 public:
  void inform(QWidget*, const QString&, const QString&) override {}
  bool ask(QWidget*, const QString&, const QString&) override { return true; }
  QString open_file_name(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
  QString save_file_name(QWidget*, const QString&, const QString&, const QString&, const QString&, const QString&,
                         bool) override {
    return {};
  }
  int show_modal(QDialog*) override { return 0; }
};

class NoLauncher : public platform_qt::Launcher {
 public:
  bool open_url(const QUrl&) override { return true; }
  bool start_program(const QString&, const QStringList&) override { return true; }
};

// Every opening reads the batch file, scans its first entry and fills both trees.
void BM_OpenBatchOf2000(benchmark::State& state) {
  constexpr int kEntries = 2000;
  const std::string program = folder().at("program") + "/";
  std::filesystem::create_directories(program);
  qputenv("KAVR_PROGRAM_FOLDER", QByteArray::fromStdString(program));
  const std::string batch = folder().at("set.kzb");
  {
    std::ofstream out(batch);
    for (int k = 1; k <= kEntries; ++k) out << "project_" << k << ".kzp\n";
    std::ofstream(folder().at("project_1.kzp")) << "[Profile]\n  Title = \"first\"\n";
  }
  QuietPrompts prompts;
  NoLauncher launcher;
  TMainFormKavrelin window(WindowServices{&prompts, &launcher, {}});
  for (auto _ : state) window.open_file_by_name(batch);
  auto* tree = window.findChild<QTreeWidget*>("TreeViewBatch");
  if (tree->topLevelItem(0)->childCount() != kEntries) state.SkipWithError("entries missed");
}

BENCHMARK(BM_OpenBatchOf2000)->Unit(benchmark::kMillisecond)->Iterations(5);

#endif

}  // namespace

int main(int argc, char** argv) {
#ifdef KAVR_BENCH_WINDOW
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
#endif
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
