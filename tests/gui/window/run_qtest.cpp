// Runs in the window with a core that the test steps: the run file handed
// over (golden, its first line the run's private folder), the progress shown
// from the shared values, Pause holding the core at its abort check until
// Start resumes it, Stop, the end of a run in every way it can end, the batch
// counters, the project shown and the entry selected (also when the last
// projects end within one tick), the count of a stopped batch, the worker's
// priority, a run whose thread the system refuses, a batch run with
// associated settings, and interface settings behind another member's link.
#include <QLineEdit>
#include <QRegularExpression>
#include <QToolButton>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <utility>

#include "platform/qt/thread_priority.h"
#include "settings/settings.h"
#include "support/refused_threads.h"
#include "support/window_fixture.h"

using kavr_test::masked_run_file;
using kavr_test::projects_ended;
using kavr_test::run_folders_left;
using kavr_test::run_until_stopped;
using kavr_test::small_project;
using kavr_test::start_small_project;
using kavr_test::SteppedCore;
using kavr_test::TempFolder;
using kavr_test::WindowFixture;

namespace {

std::string golden(const char* name) { return TempFolder::read(std::string(KAVR_TEST_DATA "/gui/") + name); }

void open_batch_of_three(WindowFixture& f) {
  for (const char* name : {"p1.kzp", "p2.kzp", "p3.kzp"}) f.write_data(name, small_project(name, {"s"}));
  f.window->open_file_by_name(f.write_data("set.kzb", "p1.kzp\np2.kzp\np3.kzp\n"));
}

}  // namespace

class RunTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void projectRunFromStartToItsEnd() {
    SteppedCore core;
    WindowFixture f(core.entry());
    TempFolder::write(f.program + "kav_run.kzs", "[Setting for Calculations]\nTaskNumber=1\n");
    const std::string project = f.write_data("pop.kzp", small_project("pop", {"s"}));
    f.window->open_file_by_name(project);
    f.click("ToolButtonStart");
    QVERIFY(f.window->has_worker());
    QCOMPARE(f.find<QToolButton>("ToolButtonStart")->text(), QString("Resume"));
    QVERIFY(!f.enabled("ToolButtonStart"));
    QVERIFY(f.enabled("ToolButtonPause") && f.enabled("ToolButtonStop"));
    QVERIFY(f.progress()->isTextVisible());
    KAVR_TRY_VERIFY(core.started());
    QCOMPARE(masked_run_file(core, f), golden("run_project.txt"));
    QCOMPARE(core.folder, f.window->run_folder());
    QCOMPARE(core.folder.rfind(f.program + "run-", 0), 0u);
    QVERIFY(core.settings_copied);
    QCOMPARE(TempFolder::read(core.folder + "kav_run.kzs"), TempFolder::read(f.program + "kav_run.kzs"));
    QVERIFY(std::filesystem::exists(f.program + "Kavrelin.ini"));

    // Progress from the shared values, set by the core.
    const struct {
      double total, done;
      const char* status;
      int position;
      const char* caption;
      const char* bar;
    } ticks[] = {
        {0.0, 0.0, "Opening Project...", 0, "0 % done", "Opening Project..."},
        {400.0, 0.0, "", 0, "0 % done", "Opening Project..."},
        {400.0, 399.0, "Tajima's test", 99, "99 % done", "Tajima's test"},
        {400.0, 900.0, "", 100, "100 % done", "Tajima's test"},
        {0.0, 12.0, " Computations are over", 0, "", " Computations are over"},
    };
    for (const auto& tick : ticks) {
      const int before = core.steps_done();
      core.post([tick] {
        WorkTotal = tick.total;
        WorkDone = tick.done;
        if (*tick.status) StatusText.set(tick.status);
      });
      KAVR_TRY_COMPARE(core.steps_done(), before + 1);
      KAVR_TRY_COMPARE(f.progress()->format(), QString(tick.caption));
      KAVR_TRY_COMPARE(f.progress()->value(), tick.position);
      KAVR_TRY_COMPARE(f.status(), QString(tick.bar));
    }

    // A page at the project's page name that the run did not write (this core
    // writes none) stays closed; the real core's run opens the page it wrote
    // (real_core_qtest).
    f.write_data("pop.res/pop_main.htm", "<html></html>");
    const std::string run_folder = core.folder;
    core.finish(1);
    KAVR_TRY_VERIFY(!f.window->has_worker());
    QCOMPARE(f.status(), QString("Computations are over"));
    QVERIFY(f.launcher.urls.empty());
    QVERIFY(!std::filesystem::exists(run_folder));
    QCOMPARE(f.find<QToolButton>("ToolButtonStart")->text(), QString("Start"));
    QVERIFY(f.enabled("ToolButtonStart"));
    QVERIFY(!f.enabled("ToolButtonPause") && !f.enabled("ToolButtonStop"));
    QVERIFY(!f.progress()->isTextVisible());
    QCOMPARE(f.progress()->format(), QString("0 % done"));
    QCOMPARE(f.progress()->value(), 0);
  }

  void pauseHoldsTheCoreUntilStart() {
    // What the core's step saw, kept beyond the window and its worker.
    std::atomic<bool> at_check{false}, start_clicked{false}, left_after_start{false};
    SteppedCore core;
    WindowFixture f(core.entry());
    const kavr_test::FinishAtEnd finish(core);
    core.keep_running_after_stop();
    start_small_project(f, core);
    f.click("ToolButtonPause");
    QVERIFY(f.enabled("ToolButtonStart"));
    QVERIFY(!f.enabled("ToolButtonPause") && !f.enabled("ToolButtonStop"));
    QCOMPARE(f.find<QToolButton>("ToolButtonStart")->text(), QString("Resume"));
    // The analyses' loop: it waits at its abort check while paused and
    // leaves it only after Start.
    core.post([&] {
      at_check = true;
      settings run_settings;
      run_settings.check_abort();
      left_after_start = start_clicked.load();
    });
    KAVR_TRY_VERIFY(at_check.load());
    QCOMPARE(core.steps_done(), 0);
    start_clicked = true;
    f.click("ToolButtonStart");
    KAVR_TRY_COMPARE(core.steps_done(), 1);
    QVERIFY(left_after_start.load());
    QVERIFY(!f.enabled("ToolButtonStart"));
    QVERIFY(f.enabled("ToolButtonPause"));

    // Stop: the core's loop leaves at its next abort check.
    core.post(run_until_stopped);
    KAVR_TRY_COMPARE(WorkTotal.load(), 10.0);  // the loop runs
    QCOMPARE(core.steps_done(), 1);
    f.click("ToolButtonStop");
    KAVR_TRY_COMPARE(core.steps_done(), 2);
    QCOMPARE(WorkTotal.load(), 0.0);  // the core saw the stop
    // Until the worker has ended the run is not shown as over: the timer's
    // ticks show no button and no end-of-run text.
    for (int tick = 0; tick < 5; ++tick) f.window->TimerKavrelinTimer();
    QVERIFY(f.window->has_worker());
    QVERIFY(!f.enabled("ToolButtonStart") && !f.enabled("ToolButtonPause") && !f.enabled("ToolButtonStop"));
    QCOMPARE(f.find<QToolButton>("ToolButtonStart")->text(), QString("Resume"));
    QVERIFY(!f.status().startsWith("Computations have been terminated"));
    // The stopped project's log, as the core leaves it, is named.
    const std::string log = f.write_data("pop.res/Kavrelin_log.txt", " WARNING !!! Process stopped by user.\n");
    core.finish(0);
    KAVR_TRY_VERIFY(!f.window->has_worker());
    QVERIFY(f.enabled("ToolButtonStart"));
    QCOMPARE(f.status(), QString::fromStdString("Computations have been terminated: see the log file " + log));
    QVERIFY(f.launcher.urls.empty());
    QCOMPARE(f.find<QToolButton>("ToolButtonStart")->text(), QString("Start"));
  }

  // Closing the window stops a paused run too: the core is released from its
  // abort check and ends before the window does.
  void pausedRunEndsWhenTheWindowCloses() {
    std::atomic<bool> at_check{false};
    SteppedCore core;
    WindowFixture f(core.entry());
    start_small_project(f, core);
    f.click("ToolButtonPause");
    core.post([&at_check] {
      at_check = true;
      settings run_settings;
      run_settings.check_abort();
    });
    KAVR_TRY_VERIFY(at_check.load());
    QCOMPARE(core.steps_done(), 0);
    QVERIFY(f.window->close());
    QCOMPARE(core.steps_done(), 1);
    QVERIFY(!f.window->has_worker());
  }

  // The project's log is named once the run has written it; the status stays
  // past the idle timer until an opening (by name or from the recent list)
  // or a closing, which puts it away at once.
  void failedRunsSayTheyFailed() {
    for (const int result : {0, -1}) {  // the core's failure, then an exception out of it
      SteppedCore core;
      WindowFixture f(core.entry());
      f.window->open_file_by_name(f.write_data("pop.kzp", small_project("pop", {"s"})));
      f.click("ToolButtonStart");
      core.finish(result);
      KAVR_TRY_VERIFY(!f.window->has_worker());
      QCOMPARE(f.status(), QString("Computations ended with errors: no log was written"));
      QVERIFY(f.launcher.urls.empty());  // no page was written
      QVERIFY(f.enabled("ToolButtonStart"));
    }
    WindowFixture f;
    const std::string project = f.write_data("pop.kzp", small_project("pop", {"s"}));
    const std::string log = f.write_data("pop.res/Kavrelin_log.txt", "Error during run of pop.kzp\n");
    const QString status = QString::fromStdString("Computations ended with errors: see the log file " + log);
    const std::pair<const char*, std::function<void()>> actions[] = {
        {"opening", [&] { f.window->open_file_by_name(project); }},
        {"recent project", [&] { f.trigger("Project1"); }},
        {"closing", [&] { f.click("ToolButtonClose"); }},
    };
    for (const auto& [what, action] : actions) {
      SteppedCore core;
      f.make_window(core.entry());
      f.window->open_file_by_name(project);
      f.click("ToolButtonStart");
      core.finish(0);
      KAVR_TRY_VERIFY(!f.window->has_worker());
      QCOMPARE(f.status(), status);
      for (int tick = 0; tick < 60; ++tick) f.window->TimerKavrelinTimer();
      QCOMPARE(f.status(), status);
      action();
      QVERIFY2(f.status().isEmpty(), what);
    }
  }

  void batchCounters() {
    SteppedCore core;
    WindowFixture f(core.entry());
    open_batch_of_three(f);
    f.click("ToolButtonStart");
    KAVR_TRY_VERIFY(core.started());
    QCOMPARE(masked_run_file(core, f), golden("run_batch.txt"));
    auto* tree = f.find<QTreeWidget>("TreeViewBatch");
    // The core runs the copy in the result folder; the page shows the project
    // as the batch lists it.
    const std::string copy = f.data + "p2.res/p2.kzp";
    core.post([copy] {
      set_current_project_path(copy.c_str());
      projects_ended(1);
    });
    KAVR_TRY_COMPARE(f.label("LabelNumProcessedFilesOutput"), QString("1"));
    KAVR_TRY_COMPARE(f.label("LabelCurProjInBatch"), QString::fromStdString(f.data + "p2.kzp"));
    KAVR_TRY_COMPARE(tree->currentItem()->text(0), QString("2 : p2.kzp"));
    core.post([] { projects_ended(2); });
    KAVR_TRY_COMPARE(tree->currentItem()->text(0), QString("3 : p3.kzp"));
    core.post([] { projects_ended(3); });
    KAVR_TRY_COMPARE(f.label("LabelNumProcessedFilesOutput"), QString("3"));
    QCOMPARE(tree->currentItem()->text(0), QString("3 : p3.kzp"));
    core.finish(1);
    KAVR_TRY_VERIFY(!f.window->has_worker());
    QCOMPARE(f.label("LabelNumProcessedFilesOutput"), f.label("LabelNumFilesOutput"));
    QCOMPARE(f.label("LabelCurProjInBatch"), QString());
    QVERIFY(f.launcher.urls.empty());
  }

  // Stopped during entry 2 of 3: the driver counts the stopped project, and
  // entry 3 never ran.
  void stoppedBatchCountsWhatRan() {
    SteppedCore core;
    WindowFixture f(core.entry());
    open_batch_of_three(f);
    f.click("ToolButtonStart");
    KAVR_TRY_VERIFY(core.started());
    core.post([] { projects_ended(1); });
    KAVR_TRY_COMPARE(f.label("LabelNumProcessedFilesOutput"), QString("1"));
    core.post([] {
      run_until_stopped();
      projects_ended(2);  // a stopped project ran to its end
    });
    f.click("ToolButtonStop");
    KAVR_TRY_COMPARE(core.steps_done(), 2);
    core.finish(0);
    KAVR_TRY_VERIFY(!f.window->has_worker());
    QCOMPARE(f.status(), QString("Computations have been terminated: 1 of 3 projects not processed"));
    QCOMPARE(f.label("LabelNumFilesOutput"), QString("3"));
    QCOMPARE(f.label("LabelNumProcessedFilesOutput"), QString("2"));
  }

  // Projects that failed or were not processed are not counted as
  // processed; the status says how many, and stays past the idle timer.
  void batchWithFailedProjects() {
    const struct {
      int done, failed;
      const char* status;
    } cases[] = {
        {3, 1, "Computations ended with errors: 1 of 3 projects failed; see their log files"},
        {1, 1, "Computations ended with errors: 1 of 3 projects failed, 2 not processed; see their log files"},
        {2, 0, "Computations ended with errors: 1 of 3 projects not processed; see the log files"},
    };
    for (const auto& c : cases) {
      SteppedCore core;
      WindowFixture f(core.entry());
      open_batch_of_three(f);
      f.click("ToolButtonStart");
      KAVR_TRY_VERIFY(core.started());
      core.post([c] { projects_ended(c.done, c.failed); });
      KAVR_TRY_COMPARE(f.label("LabelNumProcessedFilesOutput"), QString::number(c.done - c.failed));
      core.finish(0);
      KAVR_TRY_VERIFY(!f.window->has_worker());
      QCOMPARE(f.label("LabelNumFilesOutput"), QString("3"));
      QCOMPARE(f.label("LabelNumProcessedFilesOutput"), QString::number(c.done - c.failed));
      QCOMPARE(f.status(), QString(c.status));
      for (int tick = 0; tick < 60; ++tick) f.window->TimerKavrelinTimer();
      QCOMPARE(f.status(), QString(c.status));
    }
  }

  // The last two projects end within one tick: at the end the selection is
  // on the last entry run. Another batch opened then starts its count at 0.
  void batchEndingWithinOneTick() {
    SteppedCore core;
    WindowFixture f(core.entry());
    open_batch_of_three(f);
    f.click("ToolButtonStart");
    KAVR_TRY_VERIFY(core.started());
    auto* tree = f.find<QTreeWidget>("TreeViewBatch");
    core.post([] { projects_ended(1); });
    KAVR_TRY_COMPARE(tree->currentItem()->text(0), QString("2 : p2.kzp"));
    core.post([] { projects_ended(3); });
    core.finish(1);
    KAVR_TRY_VERIFY(!f.window->has_worker());
    QCOMPARE(tree->currentItem()->text(0), QString("3 : p3.kzp"));
    QCOMPARE(f.label("LabelNumProcessedFilesOutput"), QString("3"));

    f.window->open_file_by_name(f.write_data("two.kzb", "p1.kzp\np2.kzp\n"));
    QCOMPARE(f.label("LabelNumFilesOutput"), QString("2"));
    QCOMPARE(f.label("LabelNumProcessedFilesOutput"), QString("0"));
  }

  // In a long batch the entry being run is scrolled into view, also when the
  // batch page comes to the front only later.
  void runningEntryInView() {
    SteppedCore core;
    WindowFixture f(core.entry());
    f.write_data("p.kzp", small_project("p", {"s"}));
    f.window->open_file_by_name(f.write_data("long.kzb", QString("p.kzp\n").repeated(300).toStdString()));
    f.click("ToolButtonStart");
    KAVR_TRY_VERIFY(core.started());
    auto* tree = f.find<QTreeWidget>("TreeViewBatch");
    const auto entry_in_view = [tree](const QString& text) {
      QApplication::processEvents();
      QTreeWidgetItem* current = tree->currentItem();
      return current && current->text(0) == text && tree->viewport()->rect().contains(tree->visualItemRect(current));
    };
    core.post([] { projects_ended(150); });
    KAVR_TRY_VERIFY(entry_in_view("151 : p.kzp"));
    f.find<QTabWidget>("PageControlKavrelin")->setCurrentWidget(f.find("TabSheetProject"));
    core.post([] { projects_ended(280); });
    KAVR_TRY_COMPARE(f.label("LabelNumProcessedFilesOutput"), QString("280"));
    f.find<QTabWidget>("PageControlKavrelin")->setCurrentWidget(f.find("TabSheetBatch"));
    KAVR_TRY_VERIFY(entry_in_view("281 : p.kzp"));
    core.finish(1);
    KAVR_TRY_VERIFY(!f.window->has_worker());
  }

  void associatedSettingsRunFile() {
    SteppedCore core;
    WindowFixture f(core.entry(), false);
    TempFolder::write(f.program + "Kavrelin.ini", "true\nfalse\nfalse\ntrue\n");
    // Settings files as an earlier session leaves them: a missing one would
    // give the defaults, which show "append results" on and "keep" off.
    TempFolder::write(f.program + "kav_run.kzs", "[Setting for Calculations]\nKeepNullDistrib=1\n");
    TempFolder::write(f.data + "pop.kzs", "[Setting for Calculations]\nKeepNullDistrib=1\n");
    f.make_window(core.entry());
    start_small_project(f, core);
    QCOMPARE(masked_run_file(core, f), golden("run_associated.txt"));
    core.finish(1);
    KAVR_TRY_VERIFY(!f.window->has_worker());
  }

  // A batch's panels are the interface settings: with associated settings
  // on, Start saves them there, and no settings file appears beside the
  // batch, where nothing would read it.
  void batchWithAssociatedSettingsSavesTheInterfaceSettings() {
    SteppedCore core;
    WindowFixture f(core.entry(), false);
    for (const char* name : {"p1.kzp", "p2.kzp"}) f.write_data(name, small_project(name, {"s"}));
    TempFolder::write(f.program + "kav_run.kzs", "[Setting for Calculations]\nNumPermMantel=7\n");
    f.make_window(core.entry());
    f.window->open_file_by_name(f.write_data("set.kzb", "p1.kzp\np2.kzp\n"));
    f.trigger("MenuUseAssociatedSettings");
    auto* permutations = f.find<QLineEdit>("EditNumPermMantel");
    QCOMPARE(permutations->text(), QString("7"));
    permutations->setText("9");
    f.click("ToolButtonStart");
    KAVR_TRY_VERIFY(core.started());
    QVERIFY(core.run_file.find("\nuse_ass_settings\n") != std::string::npos);
    core.finish(1);
    KAVR_TRY_VERIFY(!f.window->has_worker());
    f.window->open_file_by_name(f.data + "p1.kzp");
    QVERIFY(!std::filesystem::exists(f.data + "set.kzs"));
    settings saved;
    saved.read_settings_file(my_string((f.program + "kav_run.kzs").c_str()));
    QCOMPARE(saved.NumPermMantel, 9);
  }

  // A real refusal: the system cannot give the run its thread. The window
  // says so and is as it was before Start, its run folder gone; Start then
  // works again.
  void startRefusedByTheSystem() {
    SteppedCore core;
    WindowFixture f(core.entry());
    const kavr_test::FinishAtEnd finish(core);
    f.window->open_file_by_name(f.write_data("pop.kzp", small_project("pop", {"s"})));
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^QThread::start: Thread creation error"));
    {
      const kavr_test::RefusedThreads refused;
      f.click("ToolButtonStart");
    }
    QVERIFY(!f.window->has_worker());
    QCOMPARE(f.prompts.boxes.size(), 1u);
    QVERIFY2(f.prompts.boxes[0].text.startsWith("The computations cannot start: the system refused to create the thread"),
             qPrintable(f.prompts.boxes[0].text));
    QVERIFY(!run_folders_left(f));
    QVERIFY(f.enabled("ToolButtonStart"));
    QVERIFY(!f.enabled("ToolButtonPause") && !f.enabled("ToolButtonStop"));
    QCOMPARE(f.find<QToolButton>("ToolButtonStart")->text(), QString("Start"));
    QVERIFY(!f.progress()->isTextVisible());
    QVERIFY(!core.started());

    f.click("ToolButtonStart");
    KAVR_TRY_VERIFY(core.started());
    core.finish(1);
    KAVR_TRY_VERIFY(!f.window->has_worker());
    QCOMPARE(f.status(), QString("Computations are over"));
  }

  void workerRunsOneStepBelowTheWindow() {
    SteppedCore core;
    WindowFixture f(core.entry());
    f.window->open_file_by_name(f.write_data("pop.kzp", small_project("pop", {"s"})));
    const int window_nice = platform_qt::this_thread_nice_value();
    if (window_nice >= 19) QSKIP("the window already runs at the lowest priority");
    f.click("ToolButtonStart");
    KAVR_TRY_VERIFY(core.started());
    QCOMPARE(core.nice_value, window_nice + 1);
    QCOMPARE(platform_qt::this_thread_nice_value(), window_nice);
    core.finish(1);
    KAVR_TRY_VERIFY(!f.window->has_worker());
  }

  void runFileRefusedBeforeAnyWorker() {
    SteppedCore core;
    WindowFixture f(core.entry());
    f.write_data("p1.kzp", small_project("p1", {"s"}));
    f.window->open_file_by_name(f.write_data("set.kzb", "p1.kzp\n" + std::string(400, 'y') + ".kzp\n"));
    f.click("ToolButtonStart");
    QVERIFY(!f.window->has_worker());
    QCOMPARE(f.prompts.boxes.size(), 1u);
    QCOMPARE(f.prompts.boxes[0].caption, QString("Invalid file name"));
    QVERIFY(f.enabled("ToolButtonStart"));
    for (const auto& entry : std::filesystem::directory_iterator(f.program))
      QVERIFY2(entry.path().filename().string().rfind("run-", 0) != 0, "a run folder was left behind");
  }

  // The interface settings are the settings a run reads: through another
  // member's link at their name to a file that member may not read, the
  // start-up and the opening read nothing, naming the link, and Start runs
  // nothing and says why (the save refuses that link too), its run folder
  // gone; to a file they may read, which the panels then show, the run goes
  // on.
  void interfaceSettingsThroughAnotherMembersLink() {
    if (::geteuid() != 0) QSKIP("another member's link needs the superuser");
    for (const bool theirs_to_read : {false, true}) {
      SteppedCore core;
      WindowFixture f(core.entry(), false);
      const std::string target = f.data + "mine.kzs";
      const std::string at = f.program + "kav_run.kzs";
      // As the window writes it, so that the panels hold what it holds.
      settings theirs;
      theirs.NumPermMantel = 7;
      QVERIFY(theirs.write_settings_file(my_string(target.c_str())));
      QCOMPARE(::chmod(target.c_str(), theirs_to_read ? 0644 : 0600), 0);
      std::filesystem::create_symlink(target, at);
      QCOMPARE(::lchown(at.c_str(), 4245, 4245), 0);
      f.make_window(core.entry());
      f.window->open_file_by_name(f.write_data("pop.kzp", small_project("pop", {"s"})));
      QCOMPARE(f.find<QLineEdit>("EditNumPermMantel")->text(), QString(theirs_to_read ? "7" : "1000"));
      f.click("ToolButtonStart");
      if (theirs_to_read) {
        KAVR_TRY_VERIFY(core.started());
        QVERIFY(f.prompts.boxes.empty());
        core.finish(1);
        KAVR_TRY_VERIFY(!f.window->has_worker());
        continue;
      }
      QVERIFY(!f.window->has_worker());
      const QString not_read = QString::fromStdString(
          "The settings file \"" + at + "\" is not read: \"" + at + "\" is a link of the user 4245, who may not read \"" +
          target + "\", and a link on the way to a file read for a project is followed only where the user who runs it "
          "made it or its owner may read the file it leads to. The panels show the default settings.");
      QCOMPARE(f.prompts.boxes.size(), 3u);
      QCOMPARE(f.prompts.boxes[0].text, not_read);
      QCOMPARE(f.prompts.boxes[1].text, not_read);
      QCOMPARE(f.prompts.boxes[2].text,
               QString::fromStdString("The settings were not saved into \"" + at +
                                      "\": it is a link of the user 4245, and a link at a name this program makes up "
                                      "is followed only where its owner is the user who runs it or the owner of "
                                      "its folder. The file is left unchanged.\n\nNothing was "
                                      "run through the link at \"" + at + "\", through which a run reads no settings "
                                      "either. Press Start again once the file can take them."));
      QVERIFY(!run_folders_left(f));
      QVERIFY(f.enabled("ToolButtonStart"));
      QVERIFY(!core.started());
    }
  }

  void closingDuringARun() {
    SteppedCore core;
    WindowFixture f(core.entry());
    start_small_project(f, core);
    // Closing the project leaves the run and its buttons alone.
    f.click("ToolButtonClose");
    QVERIFY(f.enabled("ToolButtonStop"));
    f.prompts.answer = false;
    QVERIFY(!f.window->close());
    QVERIFY(f.window->has_worker());
    QCOMPARE(f.prompts.questions.size(), 1u);
    f.prompts.answer = true;
    const std::string run_folder = f.window->run_folder();
    QVERIFY(f.window->close());
    QVERIFY(!f.window->has_worker());  // stopped and waited for
    QVERIFY(!std::filesystem::exists(run_folder));
    QVERIFY(std::filesystem::exists(f.program + "Kavrelin.ini"));
  }

  void idleStatusClearedAfterFiveSeconds() {
    WindowFixture f;
    f.find<QStatusBar>("StatusBarKavrelin")->showMessage("Computations are over");
    for (int tick = 1; tick < 50; ++tick) f.window->TimerKavrelinTimer();
    QCOMPARE(f.status(), QString("Computations are over"));
    f.window->TimerKavrelinTimer();
    QCOMPARE(f.status(), QString());
  }

  void handlerFailuresBecomeMessages() {
    WindowFixture f;
    f.window->open_file_by_name(f.write_data("pop.kzp", small_project("pop", {"s"})));
    f.launcher.on_open_url = [] { throw std::runtime_error("no browser today"); };
    f.click("ToolButtonResults");
    QCOMPARE(f.prompts.boxes.size(), 1u);
    QCOMPARE(f.prompts.boxes[0].text, QString("no browser today"));
  }
};

QTEST_MAIN(RunTest)
#include "run_qtest.moc"
