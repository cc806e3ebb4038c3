// The batch page's summaries ("glbstreams.txt") and the summary-statistics
// page ("ssdefs.txt", the key that shows it, what Start hands the worker).
#include <QDir>
#include <QRadioButton>
#include <QStatusBar>

#include <sys/stat.h>

#include <filesystem>

#include "output/sum_stat.h"
#include "settings/run_globals.h"
#include "support/window_fixture.h"

using kavr_test::FinishAtEnd;
using kavr_test::SteppedCore;
using kavr_test::TempFolder;
using kavr_test::WindowFixture;

namespace {

const char* const kBoxes[14] = {"CheckBoxGeneDiversity", "CheckBoxNucleotideComposition", "CheckBoxMolDiv",
                                "CheckBoxMismatch",      "CheckBoxThetaValues",           "CheckBoxLD",
                                "CheckBoxHWE",           "CheckBoxTajima",                "CheckBoxFusFS",
                                "CheckBoxEwensTest",     "CheckBoxChakraborty",           "CheckBoxPopComp",
                                "CheckBoxAMOVABatchOutput", "CheckBoxAlleFreq"};

std::string dna_project() {
  return "[Profile]\n  Title = \"d\"\n  NbSamples = 2\n  DataType = DNA\n  GenotypicData = 0\n[Data]\n  [[Samples]]\n"
         "    SampleName = \"a\"\n    SampleData = EXTERN \"a.txt\"\n    SampleName = \"b\"\n"
         "    SampleData = EXTERN \"b.txt\"\n";
}

// Runs in a folder of its own: the page's files are bare names.
class InFolder {
 public:
  explicit InFolder(const std::string& folder) : saved_(QDir::currentPath()) {
    QDir::setCurrent(QString::fromStdString(folder));
  }
  ~InFolder() { QDir::setCurrent(saved_); }

 private:
  QString saved_;
};

// The batch page's boxes follow the settings when the page is shown.
void show_batch_page_again(WindowFixture& f) {
  auto* pages = f.find<QTabWidget>("PageControlKavrelin");
  pages->setCurrentWidget(f.find("TabSheetSettings"));
  pages->setCurrentWidget(f.find("TabSheetBatch"));
}

}  // namespace

class SummariesTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void batchBoxesFollowTheSettings() {
    WindowFixture f;
    f.write_data("d.kzp", dna_project());
    f.window->open_file_by_name(f.write_data("b.kzb", "d.kzp\n"));
    for (const char* box : kBoxes) QVERIFY2(!f.enabled(box), box);
    const struct {
      const char* settings_box;
      std::vector<const char*> enabled;
    } cases[] = {{"CheckBoxStandardDivIndices", {"CheckBoxGeneDiversity"}},
                 {"CheckBoxMolDivIndices", {"CheckBoxNucleotideComposition", "CheckBoxMolDiv"}},
                 {"CheckBoxLocusByLocusAMOVA", {"CheckBoxAMOVABatchOutput"}},
                 {"CheckBoxTajimaD", {"CheckBoxTajima"}},
                 {"CheckBoxLinkageDiseqHaplot", {"CheckBoxLD"}}};
    for (const auto& c : cases) {
      f.find<QCheckBox>(c.settings_box)->setChecked(true);
      show_batch_page_again(f);
      for (const char* box : c.enabled) QVERIFY2(f.enabled(box), box);
      f.find<QCheckBox>(c.settings_box)->setChecked(false);
    }
    // Associated settings: every box, whatever the settings say.
    f.find<QRadioButton>("RadioButtonUseAssociatedSettings")->setChecked(true);
    for (const char* box : kBoxes) QVERIFY2(f.enabled(box), box);
  }

  void batchRunWritesTheChosenSummaries() {
    SteppedCore core;
    WindowFixture f(core.entry());
    FinishAtEnd finish(core);
    f.write_data("d.kzp", dna_project());
    f.window->open_file_by_name(f.write_data("b.kzb", "d.kzp\n"));
    f.find<QCheckBox>("CheckBoxStandardDivIndices")->setChecked(true);
    show_batch_page_again(f);
    f.find<QCheckBox>("CheckBoxGeneDiversity")->setChecked(true);
    f.find<QCheckBox>("CheckBoxHWE")->setChecked(true);  // disabled: not written
    f.click("ToolButtonStart");
    KAVR_TRY_VERIFY(core.started());
    const std::string expected = f.data + "\n_GENE_DIVERSITY_\n\n";
    QCOMPARE(TempFolder::read(core.folder + "glbstreams.txt"), expected);
    QCOMPARE(TempFolder::read(f.program + "glbstreams.txt"), expected);
    core.finish(1);
    KAVR_TRY_VERIFY(!f.window->has_worker());

    // Shown again, the batch restores its boxes from the file; an empty file
    // unchecks them all.
    f.find<QCheckBox>("CheckBoxGeneDiversity")->setChecked(false);
    f.window->open_file_by_name(f.data + "b.kzb");
    QVERIFY(f.find<QCheckBox>("CheckBoxGeneDiversity")->isChecked());
    TempFolder::write(f.program + "glbstreams.txt", "");
    f.window->open_file_by_name(f.data + "b.kzb");
    for (const char* box : kBoxes) QVERIFY2(!f.find<QCheckBox>(box)->isChecked(), box);
  }

  void shiftAltSTogglesThePage() {
    WindowFixture f;
    const struct {
      Qt::KeyboardModifiers held;
      bool toggles;
    } cases[] = {{Qt::ShiftModifier | Qt::AltModifier, true},
                 {Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier, true},
                 {Qt::ShiftModifier, false},
                 {Qt::AltModifier, false}};
    for (const auto& c : cases) {
      const bool before = f.tab_shown("TabSheetSumStats");
      QTest::keyRelease(f.find<QCheckBox>("CheckBoxAppendResults"), Qt::Key_S, c.held);
      QCOMPARE(f.tab_shown("TabSheetSumStats"), before != c.toggles);
    }
  }

  void definitionsFileOfThePage() {
    WindowFixture f;
    InFolder here(f.data);
    QTest::keyRelease(f.window.get(), Qt::Key_S, Qt::ShiftModifier | Qt::AltModifier);
    f.find<QCheckBox>("CheckBoxSumStat")->setChecked(true);
    QVERIFY(f.enabled("PanelSumStat") && f.enabled("ButtonReadSumStatFile") && f.enabled("ButtonWriteSumStatDef"));
    for (const char* box : {"CheckBoxHsdall", "CheckBoxPIpairwise", "CheckBoxFSTglobal"})
      f.find<QCheckBox>(box)->setChecked(true);
    f.click("ButtonWriteSumStatDef");
    QCOMPARE(TempFolder::read(f.data + "ssdefs.txt"), TempFolder::read(KAVR_TEST_DATA "/gui/ssdefs.txt"));

    // Reading mirrors the flags: ALLSD_H brings s.d., TOT_PI the hidden box,
    // and the pairwise Pi box is left as it is.
    TempFolder::write(f.data + "ssdefs.txt", "ALLSD_H\nTOT_PI\n");
    f.find<QCheckBox>("CheckBoxPIpairwise")->setChecked(false);
    summary_statistics.reset_flags();
    f.click("ButtonReadSumStatFile");
    for (const char* box : {"CheckBoxHsdall", "CheckBoxHsd", "CheckBoxPItot"})
      QVERIFY2(f.find<QCheckBox>(box)->isChecked(), box);
    QVERIFY(!f.find<QCheckBox>("CheckBoxFSTglobal")->isChecked());
    QVERIFY(!f.find<QCheckBox>("CheckBoxPIpairwise")->isChecked());
    // The run's collector is not touched by the page.
    QVERIFY(!summary_statistics.ALLSD_H);
  }

  // A pipe at "ssdefs.txt" is never opened (a window that waited on it would
  // meet the time ctest gives this program): writing, reading and Start each
  // end with a box naming the file, and the run starts all the same.
  void aPipeAtTheDefinitionsIsSaidNeverOpened() {
    SteppedCore core;
    WindowFixture f(core.entry());
    FinishAtEnd finish(core);
    InFolder here(f.data);
    const std::string pipe = f.data + "ssdefs.txt";
    QCOMPARE(::mkfifo(pipe.c_str(), 0600), 0);
    f.window->open_file_by_name(f.write_data("d.kzp", dna_project()));
    QTest::keyRelease(f.window.get(), Qt::Key_S, Qt::ShiftModifier | Qt::AltModifier);
    f.find<QCheckBox>("CheckBoxSumStat")->setChecked(true);
    const QString written = QString::fromStdString("The file \"" + pipe + "\" is not written: a pipe or a device has its name.");
    const QString read = QString::fromStdString("The file \"" + pipe +
                                                "\" is not read: not a regular file but a pipe, a device or a folder; "
                                                "only regular files are read.");
    const std::size_t before = f.prompts.boxes.size();
    f.click("ButtonWriteSumStatDef");
    f.click("ButtonReadSumStatFile");
    f.click("ToolButtonStart");
    KAVR_TRY_VERIFY(core.started());
    QCOMPARE(f.prompts.boxes.size(), before + 3);
    QCOMPARE(f.prompts.boxes[before].text, written);
    QCOMPARE(f.prompts.boxes[before + 1].text, read);
    QCOMPARE(f.prompts.boxes[before + 2].text, written);
    QVERIFY(std::filesystem::is_fifo(std::filesystem::symlink_status(pipe)));
    core.finish(1);
    KAVR_TRY_VERIFY(!f.window->has_worker());
    summary_statistics.reset_flags();
    summary_statistics.enabled = summary_statistics.append = false;
  }

  void startHandsTheChoiceToTheWorker() {
    SteppedCore core;
    WindowFixture f(core.entry());
    InFolder here(f.data);
    f.window->open_file_by_name(f.write_data("d.kzp", dna_project()));
    f.find<QCheckBox>("CheckBoxSumStat")->setChecked(true);  // tab hidden: not used
    f.click("ToolButtonStart");
    KAVR_TRY_VERIFY(core.started());
    QVERIFY(!summary_statistics.enabled);
    QVERIFY(!std::filesystem::exists(f.data + "ssdefs.txt"));
    core.finish(1);
    KAVR_TRY_VERIFY(!f.window->has_worker());

    QTest::keyRelease(f.window.get(), Qt::Key_S, Qt::ShiftModifier | Qt::AltModifier);
    f.find<QCheckBox>("CheckBoxKmean")->setChecked(true);
    SteppedCore second;
    f.click("ToolButtonStart");
    KAVR_TRY_VERIFY(!f.window->has_worker());
    QVERIFY(summary_statistics.enabled);
    QVERIFY(summary_statistics.append);
    QVERIFY(summary_statistics.MEAN_K && !summary_statistics.ALL_K);
    QCOMPARE(std::string(summary_statistics.output_file_name.text), std::string("ssOutput.txt"));
    summary_statistics.reset_flags();
    summary_statistics.enabled = summary_statistics.append = false;
  }

  // Around the core, the worker reads the page's definitions and clears what
  // an earlier run stored; after it, a header when one project ran, then the
  // values laid out for the data type of the last project, appended to
  // ssOutput.txt of the current folder.
  void workerWritesTheSummaryStatisticsFile() {
    int runs = 0;
    const auto core = [&runs](const char*) {
      if (++runs == 1) {  // one DNA project
        summary_statistics.mean_K = 2.5;
        summary_statistics.S.Add(4.0);
        ProjectsDone = 1;
        LastRunDataType = 0;
      } else {  // a batch ending with a microsatellite project
        summary_statistics.mean_K = 3.0;
        summary_statistics.GW.Add(0.5);
        ProjectsDone = 2;
        LastRunDataType = 2;
      }
      return 1;
    };
    WindowFixture f(core);
    InFolder here(f.data);
    summary_statistics.K.Add(7.0);  // left by an earlier run
    f.window->open_file_by_name(f.write_data("d.kzp", dna_project()));
    QTest::keyRelease(f.window.get(), Qt::Key_S, Qt::ShiftModifier | Qt::AltModifier);
    f.find<QCheckBox>("CheckBoxSumStat")->setChecked(true);
    for (const char* box : {"CheckBoxKall", "CheckBoxKmean", "CheckBoxSall", "CheckBoxGWall"})
      f.find<QCheckBox>(box)->setChecked(true);
    for (int run = 1; run <= 2; ++run) {
      f.click("ToolButtonStart");
      KAVR_TRY_VERIFY(!f.window->has_worker());
    }
    QCOMPARE(runs, 2);
    QCOMPARE(TempFolder::read(f.data + "ssOutput.txt"), std::string("\tmean_K\tS_1\t\n"
                                                                    "\t2.5\t4\t\n"
                                                                    "\t3\t0.5\t\n"));
    summary_statistics.clear_values();
    summary_statistics.reset_flags();
    summary_statistics.enabled = summary_statistics.append = false;
    ProjectsDone = 0;
    LastRunDataType = -1;
  }

  // The project ran, but "ssOutput.txt" could not be written (a folder
  // stands at its name): the run failed, and the status line names the file;
  // the next run, which writes it, is over without that error.
  void unwrittenSummaryStatisticsFileFailsTheRun() {
    const auto core = [](const char*) {
      summary_statistics.mean_K = 2.5;
      ProjectsDone = 1;
      ProjectsCompleted = 1;
      LastRunDataType = 0;
      return 1;
    };
    WindowFixture f(core);
    InFolder here(f.data);
    std::filesystem::create_directory(f.data + "ssOutput.txt");
    f.window->open_file_by_name(f.write_data("d.kzp", dna_project()));
    QTest::keyRelease(f.window.get(), Qt::Key_S, Qt::ShiftModifier | Qt::AltModifier);
    f.find<QCheckBox>("CheckBoxSumStat")->setChecked(true);
    f.find<QCheckBox>("CheckBoxKmean")->setChecked(true);
    auto* status = f.find<QStatusBar>("StatusBarKavrelin");
    f.click("ToolButtonStart");
    KAVR_TRY_VERIFY(!f.window->has_worker());
    QCOMPARE(status->currentMessage(),
             QString("Computations ended with errors: not every file was written: \"ssOutput.txt\""));
    QVERIFY(std::filesystem::is_directory(f.data + "ssOutput.txt"));

    std::filesystem::remove(f.data + "ssOutput.txt");
    f.click("ToolButtonStart");
    KAVR_TRY_VERIFY(!f.window->has_worker());
    QCOMPARE(status->currentMessage(), QString("Computations are over"));
    QCOMPARE(TempFolder::read(f.data + "ssOutput.txt"), std::string("\tmean_K\t\n\t2.5\t\n"));
    summary_statistics.clear_values();
    summary_statistics.reset_flags();
    summary_statistics.enabled = summary_statistics.append = false;
    ProjectsDone = 0;
    ProjectsCompleted = 0;
    LastRunDataType = -1;
  }
};

QTEST_MAIN(SummariesTest)
#include "summaries_qtest.moc"
