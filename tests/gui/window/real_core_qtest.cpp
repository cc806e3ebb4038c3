// The window with the real core: the bundled example run from Start to its
// result page, a batch of two, batches with projects that fail or cannot be
// opened (an absolute entry) and the entry that ended each, a single project
// that did not run opening no page while a failed run opens its own, a
// header the run refuses told at opening with the run's line, View
// Log file on a batch opening the log its status names, Stop in
// a longer batch and Stop in a very long permutation test, each in a program
// folder and a data folder of its own, seeded through KAVR_SEED.
#include <QCheckBox>
#include <QToolButton>

#include <algorithm>
#include <functional>

#include "platform/core/folder_lock.h"
#include "support/window_fixture.h"

using kavr_test::TempFolder;
using kavr_test::run_folders_left;
using kavr_test::WindowFixture;

namespace {

// A data folder with copies of the example and the example's settings as the
// interface settings of the window, which is made afterwards so that it
// starts with them.
void prepare(WindowFixture& f, int copies) {
  std::filesystem::copy_file(KAVR_EXAMPLES "/two_regions.kzs", f.program + "kav_run.kzs");
  for (int k = 1; k <= copies; ++k) f.copy_project(KAVR_EXAMPLES "/two_regions.kzp", "r" + std::to_string(k) + ".kzp");
  f.make_window();
}

}  // namespace

class RealCoreTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() { qputenv("KAVR_SEED", "4242"); }

  void exampleProject() {
    WindowFixture f({}, false);
    prepare(f, 1);
    f.window->open_file_by_name(f.data + "r1.kzp");
    f.click("ToolButtonStart");
    KAVR_TRY_VERIFY(!f.window->has_worker());
    QCOMPARE(f.status(), QString("Computations are over"));
    const QString page = QString::fromStdString(f.data + "r1.res/r1_main.htm");
    QCOMPARE(f.launcher.urls, std::vector<QUrl>{QUrl::fromLocalFile(page)});
    QVERIFY(std::filesystem::exists(page.toStdString()));
    const std::string log = TempFolder::read(f.data + "r1.res/Kavrelin_log.txt");
    QVERIFY(log.find("Successful run of " + f.data + "r1.kzp") != std::string::npos);
    // The window runs what the example's settings choose, as the core alone does.
    QVERIFY(TempFolder::read(f.data + "r1.res/r1.htm").find("Standard diversity indices") != std::string::npos);
    QVERIFY(!run_folders_left(f));
  }

  void batchOfTwo() {
    WindowFixture f({}, false);
    prepare(f, 2);
    f.window->open_file_by_name(f.write_data("two.kzb", "r1.kzp\nr2.kzp\n"));
    f.click("ToolButtonStart");
    KAVR_TRY_VERIFY(!f.window->has_worker());
    QCOMPARE(f.status(), QString("Computations are over"));
    QCOMPARE(f.label("LabelNumFilesOutput"), QString("2"));
    QCOMPARE(f.label("LabelNumProcessedFilesOutput"), QString("2"));
    for (const char* page : {"r1.res/r1_main.htm", "r2.res/r2_main.htm"})
      QVERIFY2(std::filesystem::exists(f.data + page), page);
    QVERIFY(f.launcher.urls.empty());
  }

  // Only the projects that ran to their end count as processed: not one that
  // failed, nor those not processed after a project that ended the run file
  // (associated settings that are missing, a project that cannot be opened).
  // The first project that failed is named as the batch lists it, with its
  // log, or with the core's reason where it wrote none (it cannot be opened,
  // or "x.res" and "y.res" are files where its result folder belongs); the
  // tooltip names every one. The batch tree ends on the entry that ended the
  // run: the one that ended the run file, else the last.
  void batchesWithFailedProjects() {
    // <DATA> stands for the data folder, with its final "/".
    const struct {
      bool associated;
      const char* batch;
      const char* processed;
      const char* status;
      const char* tooltip_more;  // the tooltip's lines past the status
      const char* ended;         // the entry selected at the end: the one that ended the run
      const char* viewed;        // the log "View Log file" opens: the first failed project's that wrote one
    } cases[] = {
        {false, "r1.kzp\nx.kzp\nr2.kzp\n", "2",
         "Computations ended with errors: 1 of 3 projects failed; \"x.kzp\": Core Routine cannot write into the result "
         "folder \"<DATA>x.res/\" (File exists): project \"<DATA>x.kzp\" is not run",
         "", "3 : r2.kzp", nullptr},
        {false, "x.kzp\nbad.kzp\ny.kzp\n", "0",
         "Computations ended with errors: 3 of 3 projects failed; \"x.kzp\": Core Routine cannot write into the result "
         "folder \"<DATA>x.res/\" (File exists): project \"<DATA>x.kzp\" is not run; see the log files of the others",
         "\n\"bad.kzp\": see its log file <DATA>bad.res/Kavrelin_log.txt"
         "\n\"y.kzp\": Core Routine cannot write into the result folder \"<DATA>y.res/\" (File exists): project "
         "\"<DATA>y.kzp\" is not run",
         "3 : y.kzp", "<DATA>bad.res/Kavrelin_log.txt"},
        {false, "r1.kzp\nx.kzp\nmissing.kzp\nr2.kzp\n", "1",
         "Computations ended with errors: 2 of 4 projects failed, 1 not processed; \"x.kzp\": Core Routine cannot write "
         "into the result folder \"<DATA>x.res/\" (File exists): project \"<DATA>x.kzp\" is not run",
         "\n\"missing.kzp\": cannot open the project file \"<DATA>missing.kzp\" (No such file or directory)",
         "3 : missing.kzp", nullptr},
        {true, "r1.kzp\nr2.kzp\nr3.kzp\nr4.kzp\n", "0",
         "Computations ended with errors: 1 of 4 projects failed, 3 not processed; \"r1.kzp\": see its log file "
         "<DATA>r1.res/Kavrelin_log.txt",
         "", "1 : r1.kzp", "<DATA>r1.res/Kavrelin_log.txt"},
        {false, "r1.kzp\nbad.kzp\nr2.kzp\n", "2",
         "Computations ended with errors: 1 of 3 projects failed; \"bad.kzp\": see its log file "
         "<DATA>bad.res/Kavrelin_log.txt",
         "", "3 : r2.kzp", "<DATA>bad.res/Kavrelin_log.txt"},
        // The settings refused for the data of the second (AMOVA on recessive
        // genotypes of known phase), in a folder of the batch's.
        {false, "r1.kzp\nsub/refused.kzp\nr2.kzp\nsub/refused.kzp\n", "2",
         "Computations ended with errors: 2 of 4 projects failed; \"sub/refused.kzp\": see its log file "
         "<DATA>sub/refused.res/Kavrelin_log.txt; see the log files of the others",
         "\n\"sub/refused.kzp\": see its log file <DATA>sub/refused.res/Kavrelin_log.txt", "4 : sub/refused.kzp",
         "<DATA>sub/refused.res/Kavrelin_log.txt"},
        // Entries are read after the batch's folder: an absolute one names no file.
        {false, "r1.kzp\n<DATA>r2.kzp\nr3.kzp\n", "1",
         "Computations ended with errors: 1 of 3 projects failed, 1 not processed; \"<DATA>r2.kzp\": cannot open the "
         "project file \"<DATA><DATA>r2.kzp\" (No such file or directory) (a batch names its projects relative to "
         "its own folder)",
         "", "2 : <DATA>r2.kzp", nullptr},
        {false, "missing.kzp\nr1.kzp\n", "0",
         "Computations ended with errors: 1 of 2 projects failed, 1 not processed; \"missing.kzp\": cannot open the "
         "project file \"<DATA>missing.kzp\" (No such file or directory)",
         "", "1 : missing.kzp", nullptr},
    };
    for (const auto& c : cases) {
      WindowFixture f({}, false);
      prepare(f, 4);
      const QString data = QString::fromStdString(f.data);
      f.write_data("bad.kzp", "[Profile]\n  NbSamples = 2\n  DataType = DNA\n[Data]\n  [[Samples]]\n");
      f.write_data("sub/refused.kzp", TempFolder::read(KAVR_TEST_DATA "/run/recessive_phased.kzp"));
      for (const char* blocked : {"x", "y"}) {
        f.copy_project(KAVR_EXAMPLES "/two_regions.kzp", std::string(blocked) + ".kzp");
        f.write_data(std::string(blocked) + ".res", "in the way\n");
      }
      if (c.associated) f.find<QCheckBox>("CheckBoxUseAssociatedSettings")->setChecked(true);
      f.window->open_file_by_name(f.write_data("set.kzb", QString(c.batch).replace("<DATA>", data).toStdString()));
      f.click("ToolButtonStart");
      KAVR_TRY_VERIFY(!f.window->has_worker());
      QCOMPARE(f.label("LabelNumProcessedFilesOutput"), QString(c.processed));
      QCOMPARE(f.find<QTreeWidget>("TreeViewBatch")->currentItem()->text(0), QString(c.ended).replace("<DATA>", data));
      const QString status = QString(c.status).replace("<DATA>", data);
      QCOMPARE(f.status(), status);
      // Whole in the tooltip, however narrow the window.
      QCOMPARE(f.find<QStatusBar>("StatusBarKavrelin")->toolTip(), status + QString(c.tooltip_more).replace("<DATA>", data));
      for (int tick = 0; tick < 60; ++tick) f.window->TimerKavrelinTimer();
      QCOMPARE(f.status(), status);
      QVERIFY(!run_folders_left(f));
      // The batch has no log of its own: the first failed project's that
      // wrote one, or a word that none did; an opening puts it away.
      f.click("ToolButtonViewLogFile");
      const std::string batch = "\"" + f.data + "set.kzb\"";
      if (c.viewed) {
        const QString log = QString(c.viewed).replace("<DATA>", data);
        QCOMPARE(f.launcher.urls, std::vector<QUrl>{QUrl::fromLocalFile(log)});
        QVERIFY(f.prompts.boxes.empty());
      } else {
        QCOMPARE(f.prompts.boxes.back().caption, QString("Log File not found"));
        QCOMPARE(f.prompts.boxes.back().text,
                 QString::fromStdString("No log was written: no project of the batch " + batch +
                                        " that failed in its last run wrote one; the status line's tooltip says why "
                                        "each failed."));
      }
      f.window->open_file_by_name(f.data + "set.kzb");
      f.click("ToolButtonViewLogFile");
      QCOMPARE(f.launcher.urls.size(), c.viewed ? 1u : 0u);
      QCOMPARE(f.prompts.boxes.back().text,
               QString::fromStdString("No log was written for the batch " + batch +
                                      ": a batch has no log of its own; each of its projects writes its log into its "
                                      "own result folder."));
    }
  }

  // Run alone, a project whose result folder cannot be made says why.
  void projectWithoutResultFolder() {
    WindowFixture f({}, false);
    prepare(f, 0);
    f.copy_project(KAVR_EXAMPLES "/two_regions.kzp", "x.kzp");
    f.write_data("x.res", "in the way\n");
    f.window->open_file_by_name(f.data + "x.kzp");
    f.click("ToolButtonStart");
    KAVR_TRY_VERIFY(!f.window->has_worker());
    const QString status = QString::fromStdString(
        "Computations ended with errors: Core Routine cannot write into the result folder \"" + f.data +
        "x.res/\" (File exists): project \"" + f.data + "x.kzp\" is not run");
    QCOMPARE(f.status(), status);
    QCOMPARE(f.find<QStatusBar>("StatusBarKavrelin")->toolTip(), status);
    QVERIFY(f.launcher.urls.empty());
    QCOMPARE(TempFolder::read(f.data + "x.res"), std::string("in the way\n"));
  }

  // Run alone, a project that did not run opens no page, whatever stands at
  // its page's name: its file is gone (an earlier run's page is there), or
  // another run holds its result folder (that run's page). A project whose
  // reading failed after its run wrote its page opens that page.
  void onlyAPageTheRunWroteOpens() {
    const auto remove_project = [](WindowFixture& f, platform::FolderLock&) {
      std::filesystem::remove(f.data + "r1.kzp");
    };
    const auto hold_result_folder = [](WindowFixture& f, platform::FolderLock& other_run) {
      QVERIFY(other_run.try_lock((f.data + "r1.res/").c_str()) == platform::Lock::taken);
    };
    const auto spoil_project = [](WindowFixture& f, platform::FolderLock&) {
      f.write_data("r1.kzp", "[Profile]\n  NbSamples = 2\n  DataType = DNA\n[Data]\n  [[Samples]]\n");
    };
    // <DATA> stands for the data folder, with its final "/".
    const struct {
      std::function<void(WindowFixture&, platform::FolderLock&)> before_start;
      bool opens;
      const char* status;
    } cases[] = {
        {remove_project, false,
         "Computations ended with errors: cannot open the project file \"<DATA>r1.kzp\" (No such file or directory)"},
        {hold_result_folder, false,
         "Computations ended with errors: the result folder \"<DATA>r1.res/\" is in use by another run: the project "
         "\"<DATA>r1.kzp\" is not run"},
        {spoil_project, true, "Computations ended with errors: see the log file <DATA>r1.res/Kavrelin_log.txt"},
    };
    for (const auto& c : cases) {
      WindowFixture f({}, false);
      prepare(f, 1);
      f.window->open_file_by_name(f.data + "r1.kzp");
      const std::string page = f.write_data("r1.res/r1_main.htm", "another run's page\n");
      platform::FolderLock other_run;
      c.before_start(f, other_run);
      f.click("ToolButtonStart");
      KAVR_TRY_VERIFY(!f.window->has_worker());
      QCOMPARE(f.status(), QString(c.status).replace("<DATA>", QString::fromStdString(f.data)));
      if (c.opens) {
        QCOMPARE(f.launcher.urls, std::vector<QUrl>{QUrl::fromLocalFile(QString::fromStdString(page))});
        QVERIFY(TempFolder::read(page).find("Kavrelin Result Browser - r1.kzp") != std::string::npos);
      } else {
        QVERIFY(f.launcher.urls.empty());
        QCOMPARE(TempFolder::read(page), std::string("another run's page\n"));
      }
    }
  }

  // A header that a run refuses is told at opening with the line and words
  // the run refuses it with: Start runs nothing of the project, as before.
  // Mended and opened again, nothing is told and it runs.
  void refusedHeaderToldAsTheRunRefusesIt() {
    WindowFixture f({}, false);
    prepare(f, 1);
    const std::string project = f.data + "r1.kzp";
    const std::string sound = TempFolder::read(project);
    const std::size_t at = sound.find("[[Structure]]");
    QVERIFY(at != std::string::npos);
    f.write_data("r1.kzp", std::string(sound).replace(at, 13, "[[Structur]]"));
    f.window->open_file_by_name(project);
    QCOMPARE(f.prompts.boxes.size(), 1u);
    const std::string line = std::to_string(std::count(sound.begin(), sound.begin() + at, '\n') + 1);
    const std::string place = "\"" + project + "\", line " + line + ": ";
    const std::string told = f.prompts.boxes[0].text.toStdString();
    QCOMPARE(told.substr(0, place.size()), place);
    const std::string words = told.substr(place.size(), told.find("\n\n") - place.size());
    f.click("ToolButtonStart");
    KAVR_TRY_VERIFY(!f.window->has_worker());
    QCOMPARE(f.status(),
             QString::fromStdString("Computations ended with errors: see the log file " + f.data + "r1.res/Kavrelin_log.txt"));
    QVERIFY(TempFolder::read(f.data + "r1.res/Kavrelin_log.txt").find("Project file, Line #" + line + " : " + words) !=
            std::string::npos);

    f.write_data("r1.kzp", sound);
    f.prompts.boxes.clear();
    f.window->open_file_by_name(project);
    QVERIFY(f.prompts.boxes.empty());
    f.click("ToolButtonStart");
    KAVR_TRY_VERIFY(!f.window->has_worker());
    QCOMPARE(f.status(), QString("Computations are over"));
    QVERIFY(!run_folders_left(f));
  }

  // Paused at once, then stopped: the project being run ends with the stop
  // warning and no later project of the batch runs.
  void stopInALongBatch() {
    constexpr int kProjects = 8;
    WindowFixture f({}, false);
    prepare(f, kProjects);
    std::string batch;
    for (int k = 1; k <= kProjects; ++k) batch += "r" + std::to_string(k) + ".kzp\n";
    f.window->open_file_by_name(f.write_data("long.kzb", batch));
    f.click("ToolButtonStart");
    f.click("ToolButtonPause");
    f.click("ToolButtonStart");
    f.click("ToolButtonStop");
    KAVR_TRY_VERIFY(!f.window->has_worker());
    int stopped = 0, run = 0;
    for (int k = 1; k <= kProjects; ++k) {
      const std::string log = TempFolder::read(f.data + "r" + std::to_string(k) + ".res/Kavrelin_log.txt");
      if (log.find("WARNING !!! Process stopped by user. The results may be incorrect") != std::string::npos) ++stopped;
      if (!log.empty()) ++run;
    }
    QCOMPARE(stopped, 1);
    QVERIFY(run < kProjects);
    // The projects that ran, the stopped one with them.
    QCOMPARE(f.label("LabelNumProcessedFilesOutput"), QString::number(run));
    QCOMPARE(f.status(), QString("Computations have been terminated: %1 of 8 projects not processed").arg(kProjects - run));
    QVERIFY(!run_folders_left(f));
  }

  // Stop during an AMOVA permutation test of 2 x 10^8 permutations, minutes of
  // work whose null distributions are sized for all of them from the start:
  // the loop is reached at once, leaves at its next check, and the run is
  // shown as stopped when the worker has ended.
  void stopDuringALongPermutationTest() {
    WindowFixture f({}, false);
    std::string settings_text = TempFolder::read(KAVR_EXAMPLES "/two_regions.kzs");
    for (const auto& [key, value] : {std::pair{"TestSignificanceAMOVA", "1"}, {"NumPermutationsAMOVA", "200000000"}}) {
      const std::size_t at = settings_text.find(std::string("\n") + key + "=");
      QVERIFY(at != std::string::npos);
      settings_text.replace(at + 1, settings_text.find('\n', at + 1) - at - 1, std::string(key) + "=" + value);
    }
    TempFolder::write(f.program + "kav_run.kzs", settings_text);
    f.copy_project(KAVR_EXAMPLES "/two_regions.kzp", "r1.kzp");
    f.make_window();
    f.window->open_file_by_name(f.data + "r1.kzp");
    f.click("ToolButtonStart");
    KAVR_TRY_VERIFY(WorkDone.load() > 0.0);
    f.click("ToolButtonStop");
    QVERIFY(!f.enabled("ToolButtonStart"));
    KAVR_TRY_VERIFY(!f.window->has_worker());
    QCOMPARE(f.status(), QString::fromStdString("Computations have been terminated: see the log file " + f.data +
                                                "r1.res/Kavrelin_log.txt"));
    QVERIFY(f.enabled("ToolButtonStart"));
    const std::string log = TempFolder::read(f.data + "r1.res/Kavrelin_log.txt");
    QVERIFY(log.find("WARNING !!! Process stopped by user. The results may be incorrect") != std::string::npos);
    // The page says so too, beside its end of run.
    const std::string page = TempFolder::read(f.data + "r1.res/r1.htm");
    QVERIFY(page.find(" WARNING !!! Process stopped by user. The results may be incorrect\n\n" + std::string(68, '/') +
                      "\nEND OF RUN NUMBER 1 ") != std::string::npos);
    QVERIFY(!run_folders_left(f));
  }
};

QTEST_MAIN(RealCoreTest)
#include "real_core_qtest.moc"
