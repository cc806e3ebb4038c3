// What the window hands to other programs: the project and its log to a text
// editor (the one chosen, $VISUAL, $EDITOR, the desktop's), the result page,
// the manual and the web pages to the desktop, and the messages when there
// is nothing to open or nothing to open it with.
#include <QFileInfo>

#include "gui/window/program_texts.h"
#include "support/window_fixture.h"

using kavr_test::small_project;
using kavr_test::TempFolder;
using kavr_test::WindowFixture;

namespace {

// A window with the project "my data/pop.kzp" open; a blank in the folder.
std::string open_project(WindowFixture& f) {
  // The blank in the folder matters to the checks that follow: the path must reach an editor as
  // one argument, never split in two.
  const std::string path = f.write_data("my data/pop.kzp", small_project("pop", {"s"}));
  f.window->open_file_by_name(path);
  return path;
}

}  // namespace

// Each private slot is a test of its own and builds its own fixture, so nothing launched or shown
// in one test counts in another. Within a test the launcher and the prompts only record, and their
// lists keep growing, so later checks count the earlier entries too.
class ViewersTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void projectInTheChosenEditor() {
    // With false the window is not made yet. The ini file has to be in place before make_window,
    // which is called once it is written.
    WindowFixture f({}, false);
    TempFolder::write(f.program + "Kavrelin.ini", "false\ntrue\nfalse\nfalse\n\n/usr/bin/ed\n");
    f.make_window();
    const std::string path = open_project(f);
    // Set although an editor is chosen: /usr/bin/ed must still be launched, so the choice in the
    // ini file goes before the environment.
    f.launcher.variables["VISUAL"] = "vi";
    f.click("ToolButtonViewProject");
    QCOMPARE(f.launcher.programs, std::vector<QStringList>{QStringList({"/usr/bin/ed", QString::fromStdString(path)})});

    // Browse for another editor: it is used from then on.
    f.prompts.chosen_files.push_back("/opt/editor");
    // The dialog's answer is queued before the click, as the click itself asks for it.
    f.click("ButtonBrowseTextEditor");
    QCOMPARE(f.prompts.dialog_titles.back(), QString("Select a text editor..."));
    QCOMPARE(f.label("LabelTextEditorLocation"), QString("/opt/editor"));
    f.trigger("MenuViewProject");
    QCOMPARE(f.launcher.programs.back(), QStringList({"/opt/editor", QString::fromStdString(path)}));
    QVERIFY(f.prompts.boxes.empty());
  }

  void editorFromTheEnvironmentOrTheDesktop() {
    // As the editor line of the ini file this text counts as no choice, so the cases below get as
    // far as the environment.
    const QString chosen_none = "No text editor selected";
    struct Case {
      const char* visual;
      const char* editor;
      bool desktop;
      QStringList program;  // empty: the desktop's
      bool message;
    };
    // In the first row $VISUAL wins over $EDITOR and is split at its blank, so the launch is
    // "emacsclient", "-n" and then the path. An empty $VISUAL falls through to $EDITOR, and two
    // empty ones to the desktop; the message comes only when the desktop refuses as well.
    const Case cases[] = {
        {"emacsclient -n", "vi", true, {"emacsclient", "-n"}, false},
        {"", "vi", true, {"vi"}, false},
        {"", "", true, {}, false},
        {"", "", false, {}, true},
    };
    for (const Case& c : cases) {
      WindowFixture f({}, false);
      TempFolder::write(f.program + "Kavrelin.ini", "false\ntrue\nfalse\nfalse\n\n" + chosen_none.toStdString() + "\n");
      f.make_window();
      const std::string path = open_project(f);
      f.launcher.variables["VISUAL"] = c.visual;
      f.launcher.variables["EDITOR"] = c.editor;
      f.launcher.desktop_takes_files = c.desktop;
      f.click("ToolButtonViewProject");
      if (!c.program.isEmpty()) {
        QCOMPARE(f.launcher.programs, std::vector<QStringList>{c.program + QStringList{QString::fromStdString(path)}});
        QVERIFY(f.launcher.urls.empty());
      } else {
        QVERIFY(f.launcher.programs.empty());
        // Holds for the last row too: the desktop is asked even where it refuses, and the message
        // is shown on top of that.
        QCOMPARE(f.launcher.urls, std::vector<QUrl>{QUrl::fromLocalFile(QString::fromStdString(path))});
      }
      QCOMPARE(f.prompts.boxes.size(), c.message ? 1u : 0u);
      if (c.message) {
        QCOMPARE(f.prompts.boxes[0].caption, QString("Helper application not found"));
        QCOMPARE(f.prompts.boxes[0].text, QString("Kavrelin does not know which Text Editor to use.\n"
                                                  "Please choose one in the \"Kavrelin Configuration\" pane."));
      }
    }
  }

  void logFile() {
    WindowFixture f({}, false);
    TempFolder::write(f.program + "Kavrelin.ini", "false\ntrue\nfalse\nfalse\n\n/usr/bin/ed\n");
    f.make_window();
    open_project(f);
    // The log's place follows from the project's name: pop.kzp has its results in pop.res beside
    // it. Nothing has made that folder yet, so the first click finds no log.
    const std::string log = f.data + "my data/pop.res/Kavrelin_log.txt";
    f.click("ToolButtonViewLogFile");
    QCOMPARE(f.prompts.boxes.size(), 1u);
    QCOMPARE(f.prompts.boxes[0].caption, QString("Log File not found"));
    QCOMPARE(f.prompts.boxes[0].text, QString::fromStdString("File \"" + log + "\" not found"));
    QVERIFY(f.launcher.programs.empty());
    // Written without opening the project again: the log is looked for at each click, not once at
    // opening.
    f.write_data("my data/pop.res/Kavrelin_log.txt", "log\n");
    f.trigger("MenuViewLogFile");
    QCOMPARE(f.launcher.programs, std::vector<QStringList>{QStringList({"/usr/bin/ed", QString::fromStdString(log)})});

    // A batch has no log of its own, whatever stands at its result folder's.
    const std::string batch = f.write_data("my data/set.kzb", "pop.kzp\n");
    // By the rule for projects set.kzb would have its log here, so a lookup by name alone would
    // find this file and launch the editor.
    f.write_data("my data/set.res/Kavrelin_log.txt", "another log\n");
    f.window->open_file_by_name(batch);
    f.click("ToolButtonViewLogFile");
    // Still the one launch from before the batch was opened.
    QCOMPARE(f.launcher.programs.size(), 1u);
    QCOMPARE(f.prompts.boxes.size(), 2u);
    QCOMPARE(f.prompts.boxes[1].caption, QString("Log File not found"));
    QCOMPARE(f.prompts.boxes[1].text,
             QString::fromStdString("No log was written for the batch \"" + batch +
                                    "\": a batch has no log of its own; each of its projects writes its log into its "
                                    "own result folder."));
  }

  void pagesThroughTheDesktop() {
    WindowFixture f;
    open_project(f);
    f.click("ToolButtonResults");
    QCOMPARE(f.launcher.urls.size(), 1u);
    // Compared in encoded form, where the blank in "my data" reads %20; the data folder's own
    // blanks are replaced to match.
    QCOMPARE(QString::fromUtf8(f.launcher.urls[0].toEncoded()),
             "file://" + QString::fromStdString(f.data).replace(" ", "%20") + "my%20data/pop.res/pop_main.htm");

    f.trigger("MenuKavrelinWebSite");
    f.trigger("KavrelinDiscussionForum1");
    // A label is no button, so a mouse click is sent to the widget itself.
    QTest::mouseClick(f.find<QLabel>("LabelKavrelinWebSiteQDLT"), Qt::LeftButton);
    QCOMPARE(f.launcher.urls.size(), 4u);
    QCOMPARE(f.launcher.urls[1], QUrl(kavrelin_texts::kWebSite));
    QCOMPARE(f.launcher.urls[2], QUrl(kavrelin_texts::kDiscussionForum));
    QCOMPARE(f.launcher.urls[3], QUrl(kavrelin_texts::kWebSite));

    f.trigger("MenuPDFHelp");
    // Four addresses were opened so far; a fifth appears only if a manual was found, so the count
    // tells which branch applies.
    if (f.launcher.urls.size() == 4u) {  // no manual installed on this machine: the box says where the reference is
      QCOMPARE(f.prompts.boxes.size(), 1u);
      QCOMPARE(f.prompts.boxes[0].caption, QString("Manual not found"));
      // canonicalFilePath resolves the ".." and any links, and gives an empty string for a path
      // that does not exist. It ends without a slash, hence the one added.
      const QString source = QFileInfo(KAVR_EXAMPLES "/..").canonicalFilePath() + "/";
      QCOMPARE(f.prompts.boxes[0].text,
               "The Kavrelin manual \"kavrelin31.pdf\" is not installed. The reference is \"" + source +
                   "README.md\" and the folder \"" + source + "docs/\" beside it (\"" + source +
                   "docs/window.md\" for the window).");
    } else {
      // Only the file name is checked, as the folder depends on the machine.
      QVERIFY(f.launcher.urls.back().toLocalFile().endsWith("kavrelin31.pdf"));
    }
  }

  void newProjectOutlineInTheEditor() {
    WindowFixture f({}, false);
    TempFolder::write(f.program + "Kavrelin.ini", "false\ntrue\nfalse\nfalse\n\n/usr/bin/ed\n");
    f.make_window();
    auto* button = f.find<QPushButton>("ButtonEditProject");
    // The button starts disabled in the wizard, so it is enabled by hand to test its click without
    // creating a project.
    button->setEnabled(true);
    f.click("ButtonEditProject");
    QVERIFY(f.launcher.programs.empty());  // no outline named yet
    // The click takes its path from this label; the test never makes the file, and the launch is
    // expected all the same.
    f.find<QLabel>("LabelNewOutlineProjectName")->setText("/d/new project.kzp");
    f.click("ButtonEditProject");
    QCOMPARE(f.launcher.programs, std::vector<QStringList>{QStringList({"/usr/bin/ed", "/d/new project.kzp"})});
  }
};

QTEST_MAIN(ViewersTest)
#include "viewers_qtest.moc"
