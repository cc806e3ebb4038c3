// The window at start-up and at closing: its frame, the state of a first
// start, the configuration and recent list it restores, and the files it
// writes and removes when it closes.
#include <QKeyEvent>
#include <QMenu>
#include <QToolButton>

#include "support/window_fixture.h"

using kavr_test::TempFolder;
using kavr_test::WindowFixture;

namespace {

// Drives the main window as a user would and compares its widgets and the program folder's files
// with literal expectations. Each test builds its own WindowFixture, so no window or file list
// passes from one test to the next. The fixture normally makes the window at once; a test that
// needs files in place first holds it back and calls make_window() after writing them. The two
// helpers make results comparable between runs, one by sorting file names, the other by masking a
// path that varies.
QStringList file_names(const std::string& folder) {
  QStringList names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names << QString::fromStdString(entry.path().filename().string());
  // Directory iteration has no specified order, so only a sorted list can be compared with a fixed
  // one.
  names.sort();
  return names;
}

// The configuration as a fresh program folder gets it at the first closing,
// the program folder masked.
std::string masked(std::string text, const std::string& folder) {
  // The search resumes where the last replacement was put. The folder must not be empty, since an
  // empty string is found at every position and the loop would not end. It carries its trailing
  // slash, as the mask does: with "/t/a/", the text "/t/a/x" becomes "<PROGRAM>/x".
  for (std::size_t at = text.find(folder); at != std::string::npos; at = text.find(folder, at))
    text.replace(at, folder.size(), "<PROGRAM>/");
  return text;
}

}  // namespace

// Qt Test calls each private slot as a test of its own. A failed QCOMPARE or QVERIFY returns from
// the slot at once, so later lines can rely on the earlier checks.
class StartupTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void firstStart() {
    WindowFixture f;
    QCOMPARE(f.window->windowTitle(), QString("Kavrelin " KAVR_VERSION));
    QCOMPARE(f.page_in_front(), QString("TabSheetAbout"));
    // Passing the name as the QVERIFY2 message tells which page failed, which the loop's line
    // number alone would not.
    for (const char* page : {"TabSheetAbout", "TabSheetConfigKavrelin", "TabSheeProjectWizard", "TabSheetImportData"})
      QVERIFY2(f.tab_shown(page), page);
    for (const char* page :
         {"TabSheetProject", "TabSheetGroupMaker", "TabSheetBatch", "TabSheetSettings", "TabSheetSumStats"})
      QVERIFY2(!f.tab_shown(page), page);
    QVERIFY(f.enabled("ToolButtonOpen"));
    for (const char* button : {"ToolButtonViewProject", "ToolButtonResults", "ToolButtonViewLogFile", "ToolButtonClose",
                               "ToolButtonStart", "ToolButtonPause", "ToolButtonStop", "ButtonEditProject"})
      QVERIFY2(!f.enabled(button), button);
    for (const char* item : {"MenuViewProject", "MenuViewResults", "MenuViewLogFile"})
      QVERIFY2(!f.action(item)->isEnabled(), item);
    QCOMPARE(f.find<QToolButton>("ToolButtonStart")->text(), QString("Start"));
    QCOMPARE(f.action("MenuRecentProjectsEmpty")->text(), QString("(empty)"));
    // Asked of findChild directly, because its null result is what is expected: no project entry
    // stands beside the "(empty)" placeholder.
    QVERIFY(!f.window->findChild<QAction*>("Project1"));
    QVERIFY(!f.progress()->isTextVisible());
    QCOMPARE(f.progress()->maximum(), 100);
    // The configuration's defaults, and nothing written yet.
    QVERIFY(f.find<QCheckBox>("CheckBoxAppendResults")->isChecked());
    for (const char* box : {"CheckBoxUseAssociatedSettings", "CheckBoxKeepAMOVANullDistrib",
                            "CheckBoxHandlingUnknownGamPhase", "CheckBoxSumStat"})
      QVERIFY2(!f.find<QCheckBox>(box)->isChecked(), box);
    QCOMPARE(f.label("LabelTextEditorLocation"), QString());
    // Only the pristine settings tree, which the settings tree is rebuilt from.
    QCOMPARE(file_names(f.program), QStringList{"tree.tmp"});
  }

  void frameCaptionsAndHints() {
    WindowFixture f;
    const struct {
      const char* name;
      const char* caption;
      const char* hint;
    } buttons[] = {
        {"ToolButtonOpen", "Open project", "Open a project already present on your disk"},
        {"ToolButtonViewProject", "View project", "View the currently open project"},
        {"ToolButtonResults", "View results", "View results in browser"},
        {"ToolButtonViewLogFile", "View Log file", "View Log file for current project"},
        {"ToolButtonClose", "Close project", "Close current project"},
        {"ToolButtonStart", "Start", "Start computations"},
        {"ToolButtonPause", "Pause", "Pause computations"},
        {"ToolButtonStop", "Stop", "Stop computations"},
    };
    // Buttons are looked up by object name, so their order in the table does not matter, unlike
    // that of the tabs below.
    for (const auto& b : buttons) {
      auto* button = f.find<QToolButton>(b.name);
      QCOMPARE(button->text(), QString(b.caption));
      QCOMPARE(button->toolTip(), QString(b.hint));
    }
    auto* pages = f.find<QTabWidget>("PageControlKavrelin");
    const struct {
      const char* name;
      const char* caption;
      const char* hint;
    } tabs[] = {
        {"TabSheetAbout", " About", "Some information about Kavrelin"},
        {"TabSheetProject", " Project", "Some information on current project"},
        {"TabSheetGroupMaker", " Structure Editor", ""},
        {"TabSheetBatch", " Batch File", "Information on batch files handling a series of Kavrelin project"},
        {"TabSheetSettings", " Settings", "Dialog boxes to set up the parameters of different computations"},
        {"TabSheetConfigKavrelin", " Kavrelin Configuration", "Choice of a few general options to configure Kavrelin"},
        {"TabSheeProjectWizard", " Project wizard",
         "Form allowing one to prepare the skeleton of an empty Kavrelin project"},
        {"TabSheetImportData", " Import data", "Tools to import or export data from and into different file formats"},
        {"TabSheetSumStats", " SumStats", ""},
    };
    // Checked before the loop, which indexes both the pages and the table up to 8; a missing page
    // would give a null widget there.
    QCOMPARE(pages->count(), 9);
    for (int index = 0; index < 9; ++index) {
      // Comparing by position pins the order of the tabs as well as their names.
      QCOMPARE(pages->widget(index)->objectName(), QString(tabs[index].name));
      QCOMPARE(pages->tabText(index), QString(tabs[index].caption));
      QCOMPARE(pages->tabToolTip(index), QString(tabs[index].hint));
    }
    // The ampersand marks the keyboard mnemonic and is part of the action's text, so it has to be
    // in the expected string.
    QCOMPARE(f.action("MenuOpenProject")->text(), QString("&Open project ..."));
    QCOMPARE(f.action("MenuExit")->text(), QString("E&xit"));
    QCOMPARE(f.action("KavrelinDiscussionForum1")->toolTip(), QString("Includes a discussion list on Kavrelin"));
  }

  void buttonTextAndSummaryPage() {
    WindowFixture f;
    auto* open = f.find<QToolButton>("ToolButtonOpen");
    // The same action switches both ways: the first trigger leaves icons only, the second brings
    // the text back beside them.
    f.trigger("MenuButtonText");
    QCOMPARE(open->toolButtonStyle(), Qt::ToolButtonIconOnly);
    f.trigger("MenuButtonText");
    QCOMPARE(open->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);

    QTest::keyRelease(f.window.get(), Qt::Key_S, Qt::ShiftModifier | Qt::AltModifier);
    QVERIFY(f.tab_shown("TabSheetSumStats"));
    // Alt+S without Shift must change nothing. The page is already shown here, so a handler that
    // ignored Shift would hide it and fail the next check.
    QTest::keyRelease(f.window.get(), Qt::Key_S, Qt::AltModifier);
    QVERIFY(f.tab_shown("TabSheetSumStats"));
    QTest::keyRelease(f.window.get(), Qt::Key_S, Qt::ShiftModifier | Qt::AltModifier);
    QVERIFY(!f.tab_shown("TabSheetSumStats"));

    f.trigger("MenuAboutKavrelin");
    // Compares the whole list of recorded modal forms, so a second form opened by mistake would
    // fail too.
    QCOMPARE(f.prompts.modal_forms, std::vector<QString>{"AboutBox"});
  }

  void restoresConfigurationAndRecentList() {
    // The false holds the window back, so that both files are in the program folder before it is
    // made.
    WindowFixture f({}, false);
    TempFolder::write(f.program + "Kavrelin.ini",
                      "True\nfalse\nfalse\ntrue\n/usr/bin/browser\n/usr/bin/ed\nx\n/\n/data/\ntrue\n");
    // The first line is the number of entries, the paths follow: 2, then two paths, which become
    // Project1 and Project2 in that order.
    TempFolder::write(f.program + "recent_pro.txt", "2\n/d/a.kzp\n/d/b.kzb\n");
    f.make_window();
    // The four check boxes are each expected in the state opposite to a first start's, so a window
    // that kept its defaults would fail.
    QVERIFY(f.find<QCheckBox>("CheckBoxUseAssociatedSettings")->isChecked());
    QVERIFY(!f.find<QCheckBox>("CheckBoxAppendResults")->isChecked());
    QVERIFY(f.find<QCheckBox>("CheckBoxKeepAMOVANullDistrib")->isChecked());
    QVERIFY(f.find<QCheckBox>("CheckBoxHandlingUnknownGamPhase")->isChecked());
    QVERIFY(f.action("MenuPromptForHandlingUnphasedData")->isChecked());
    QCOMPARE(f.label("LabelTextEditorLocation"), QString("/usr/bin/ed"));
    QCOMPARE(f.label("LabelWebBrowserLocation"), QString("/usr/bin/browser"));
    QVERIFY(!f.window->findChild<QAction*>("MenuRecentProjectsEmpty"));
    QCOMPARE(f.action("Project1")->text(), QString("/d/a.kzp"));
    QCOMPARE(f.action("Project2")->text(), QString("/d/b.kzb"));
    QCOMPARE(f.find<QMenu>("MenuRecentProjects")->actions().size(), 2);
  }

  void closingWritesConfigurationAndRemovesTreeFiles() {
    WindowFixture f;
    // Both files are written by hand, so that their absence after closing shows a removal, whether
    // or not the window had made them itself.
    TempFolder::write(f.program + "tree.tmp", "x");
    TempFolder::write(f.program + "temptree.tmp", "x");
    f.trigger("MenuExit");
    QVERIFY(!f.window->isVisible());
    QVERIFY(!std::filesystem::exists(f.program + "tree.tmp"));
    QVERIFY(!std::filesystem::exists(f.program + "temptree.tmp"));
    // The whole text is compared, so a configuration line added, dropped or moved means changing
    // the reference file as well.
    QCOMPARE(masked(TempFolder::read(f.program + "Kavrelin.ini"), f.program),
             TempFolder::read(KAVR_TEST_DATA "/gui/first_close.ini"));
  }

  // A second window on the same program folder, started while the first one
  // runs, removes the folder a killed window left and keeps the running one's.
  void staleRunFoldersRemovedAtStartUp() {
    // Declared before the fixture, and so destroyed after it: the core outlives the window that
    // was given its entry.
    kavr_test::SteppedCore core;
    WindowFixture f(core.entry());
    kavr_test::start_small_project(f, core);
    // Noted while the run is going on, as the path is still needed after the run has ended.
    const std::string running = f.window->run_folder();
    const std::string stale = f.program + "run-k1lled/";
    std::filesystem::create_directories(stale);
    TempFolder::write(stale + "kav_run.txt", "/run\nend\n");
    {
      // The fixture's program folder is still the one windows take.
      TMainFormKavrelin second(WindowServices{&f.prompts, &f.launcher, {}});
      // A precondition for the checks below: with another program folder, the second window would
      // have no reason to touch either run folder.
      QCOMPARE(second.program_folder(), f.program);
    }
    // The second window is already destroyed here, while the first one's run is still held, so
    // neither its start nor its closing may have removed the running folder.
    QVERIFY(!std::filesystem::exists(stale));
    QVERIFY(std::filesystem::exists(running + "kav_run.txt"));
    core.finish(1);
    // The worker ends some time after the core is told to finish, so this waits for it; the run's
    // folder is checked only afterwards.
    KAVR_TRY_VERIFY(!f.window->has_worker());
    QVERIFY(!std::filesystem::exists(running));
  }
};

// Supplies main() with an application object and runs the slots. The moc file is included after it
// because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(StartupTest)
#include "startup_qtest.moc"
