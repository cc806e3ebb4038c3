// The window's settings files: Load a settings file into the panels and Save
// the panels as another, through the File menu, with a microsatellite project
// of unphased genotypes open (all its panels shown), on Qt's offscreen
// platform. A save writes the new text beside the file, syncs it and renames
// it in, so the figure depends on the disk.
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QDialog>

#include <filesystem>
#include <fstream>
#include <string>

#include "bench_support.h"
#include "gui/window/main_form.h"
#include "platform/qt/launcher.h"
#include "platform/qt/prompts.h"

namespace {

using namespace bench_support;

// Answers every open dialog with `open` and every save dialog with `save`.
class ChosenFiles : public platform_qt::Prompts {
 public:
  QString open;
  QString save;
  void inform(QWidget*, const QString&, const QString&) override {}
  bool ask(QWidget*, const QString&, const QString&) override { return true; }
  QString open_file_name(QWidget*, const QString&, const QString&, const QString&) override { return open; }
  QString save_file_name(QWidget*, const QString&, const QString&, const QString&, const QString&, const QString&,
                         bool) override {
    return save;
  }
  int show_modal(QDialog*) override { return QDialog::Accepted; }
};

class NoLauncher : public platform_qt::Launcher {
 public:
  bool open_url(const QUrl&) override { return true; }
  bool start_program(const QString&, const QStringList&) override { return true; }
};

void BM_LoadAndSaveSettings(benchmark::State& state) {
  const std::string program = folder().at("program") + "/";
  std::filesystem::create_directories(program);
  qputenv("KAVR_PROGRAM_FOLDER", QByteArray::fromStdString(program));
  const std::string project = folder().at("microsat.kzp");
  {
    std::ofstream out(project);
    out << "[Profile]\n  Title = \"settings\"\n  NbSamples = 3\n  DataType = MICROSAT\n  GenotypicData = 1\n"
           "  GameticPhase = 0\n  RecessiveData = 0\n[Data]\n  [[Samples]]\n";
    for (int k = 1; k <= 3; ++k) out << "    SampleName = \"s" << k << "\"\n    SampleSize = 1\n";
    out << "  [[Structure]]\n    StructureName = \"st\"\n    NbGroups = 1\n    Group = { \"s1\" \"s2\" \"s3\" }\n";
  }
  ChosenFiles prompts;
  NoLauncher launcher;
  TMainFormKavrelin window(WindowServices{&prompts, &launcher, {}});
  window.open_file_by_name(project);
  auto* load = window.findChild<QAction*>("MenuLoadSettings");
  auto* save = window.findChild<QAction*>("MenuSaveSettingsAs");
  // The file loaded is one the window wrote.
  prompts.save = QString::fromStdString(folder().at("loaded.kzs"));
  save->trigger();
  prompts.open = prompts.save;
  prompts.save = QString::fromStdString(folder().at("saved.kzs"));
  for (auto _ : state) {
    load->trigger();
    save->trigger();
  }
  if (!std::filesystem::exists(prompts.save.toStdString())) state.SkipWithError("nothing saved");
}

BENCHMARK(BM_LoadAndSaveSettings)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
