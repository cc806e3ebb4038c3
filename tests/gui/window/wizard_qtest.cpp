// The project wizard clicked through: its initial state, "CREATE PROJECT"
// without a file name, the skeleton files for the choices made in the
// controls against the skeleton goldens, "Edit project" on the new file, the
// question before a file that exists (the open project, during a run of it,
// the entries of a batch being run), asked again by "CREATE PROJECT" when
// the file changed since, and a skeleton written over the project open in
// the window, which keeps the run's buttons while the run goes on, also
// where it is named in other letter case on exFAT; a file in a folder that
// takes no new file written in place, or a message saying why nothing was
// written.
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>

#include <sys/resource.h>
#include <sys/stat.h>

#include <optional>

#include "gui/project_skeleton.h"
#include "platform/core/file_size_limit.h"
#include "support/window_fixture.h"

// The mounts' own steps, checked as QTest checks.
#define KAVR_MOUNT_CHECK(ok, what) QTest::qVerify((ok), #ok, std::string(what).c_str(), __FILE__, __LINE__)
#include "support/test_mounts.h"

using kavr_test::EffectiveNobody;
using kavr_test::small_project;
using kavr_test::SteppedCore;
using kavr_test::TempFolder;
using kavr_test::WindowFixture;

namespace {

std::string golden(const char* name) { return TempFolder::read(std::string(KAVR_TEST_DATA "/gui/skeleton/") + name); }

std::vector<std::string> files_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) names.push_back(entry.path().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Chooses `path` through the browse button's save dialog.
void choose_name(WindowFixture& f, const std::string& path) {
  f.prompts.saved_files.push_back(QString::fromStdString(path));
  f.click("ButtonBrowseProjectOutlineName");
}

// The question asked before `path` is taken, answered `yes`; empty when none.
QString question_for(WindowFixture& f, const std::string& path, bool yes = true) {
  const std::size_t asked = f.prompts.questions.size();
  f.prompts.answer = yes;
  choose_name(f, path);
  return f.prompts.questions.size() > asked ? f.prompts.questions.back() : QString();
}

const QString kReplace = ".\nDo you want to replace it?";

}  // namespace

class WizardTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initialStateAndNoFileName() {
    WindowFixture f;
    f.trigger("MenuNewProject");
    QCOMPARE(f.page_in_front(), QString("TabSheeProjectWizard"));
    QCOMPARE(f.find<QComboBox>("ComboBoxDataTypeNewProject")->currentText(), QString("STANDARD"));
    QCOMPARE(f.find<QComboBox>("ComboBoxSetLocusSeparator")->currentText(), QString("WHITESPACE"));
    QCOMPARE(f.find<QLineEdit>("EditSetMissingData")->text(), QString("?"));
    QCOMPARE(f.find<QSpinBox>("SpinEditSetNumSamples")->value(), 1);
    QCOMPARE(f.find<QSpinBox>("SpinEditSetNumSamples")->minimum(), 1);
    QVERIFY(f.enabled("PanelGenotypicData"));
    QVERIFY(!f.enabled("ButtonEditProject"));

    f.click("CheckBoxSetGenotypicData");
    QVERIFY(f.enabled("PanelGenotypicData"));
    f.click("CheckBoxSetGenotypicData");
    QVERIFY(!f.enabled("PanelGenotypicData"));

    const std::vector<std::string> before = files_in(f.tmp.at(""));
    f.click("ButtonCreateNewProject");
    QCOMPARE(files_in(f.tmp.at("")), before);
    QVERIFY(!f.enabled("ButtonEditProject"));
    QVERIFY(f.prompts.boxes.empty());

    // A cancelled dialog changes nothing.
    f.click("ButtonBrowseProjectOutlineName");
    QCOMPARE(f.prompts.save_dialogs.size(), 1u);
    QCOMPARE(f.prompts.save_dialogs[0][0], QString("Name project outline as ..."));
    QCOMPARE(f.label("LabelNewOutlineProjectName"), QString());
  }

  void initialChoicesThenEdit() {
    WindowFixture f({}, false);
    TempFolder::write(f.program + "Kavrelin.ini", "false\ntrue\nfalse\nfalse\n\n/usr/bin/ed\n");
    f.make_window();
    const std::string path = f.data + "new.kzp";
    choose_name(f, path);
    QCOMPARE(f.label("LabelNewOutlineProjectName"), QString::fromStdString(path));
    f.click("ButtonCreateNewProject");
    QCOMPARE(TempFolder::read(path), golden("initial.kzp"));
    QVERIFY(f.enabled("ButtonEditProject"));
    f.click("ButtonEditProject");
    QCOMPARE(f.launcher.programs, std::vector<QStringList>{QStringList({"/usr/bin/ed", QString::fromStdString(path)})});
  }

  void genotypicUnknownPhaseRecessive() {
    WindowFixture f;
    const std::string path = f.data + "geno.kzp";
    TempFolder::write(path, "an older file of that name\n");
    choose_name(f, path);
    f.click("CheckBoxSetGenotypicData");
    f.click("CheckBoxSetRecessiveData");
    f.click("ButtonCreateNewProject");
    QCOMPARE(TempFolder::read(path), golden("genotypic_unknown_recessive.kzp"));
  }

  void fiveSamplesEverySection() {
    WindowFixture f;
    const std::string path = f.data + "five.kzp";
    choose_name(f, path);
    f.find<QComboBox>("ComboBoxDataTypeNewProject")->setCurrentText("DNA");
    f.find<QComboBox>("ComboBoxSetLocusSeparator")->setCurrentText("TAB");
    f.find<QSpinBox>("SpinEditSetNumSamples")->setValue(5);
    auto* missing = f.find<QLineEdit>("EditSetMissingData");
    missing->clear();
    QTest::keyClicks(missing, "-x");  // one character at most
    QCOMPARE(missing->text(), QString("-"));
    // Checked boxes under an unchecked "Genotypic data" count for nothing.
    f.click("CheckBoxSetGenotypicData");
    f.click("CheckBoxSetGamPhase");
    f.click("CheckBoxSetRecessiveData");
    f.click("CheckBoxSetGenotypicData");
    for (const char* box : {"CheckBoxIncludeHaplList", "CheckBoxIncludeDistMatrix", "CheckBoxIncludeGeneticStructure"})
      f.click(box);
    f.click("ButtonCreateNewProject");
    QCOMPARE(TempFolder::read(path), golden("five_samples_every_section.kzp"));
  }

  // Over the open project: the window shows the skeleton on every page, and
  // Update Project writes none of the old groups into it.
  void skeletonOverTheOpenProject() {
    WindowFixture f;
    const std::string path = f.write_data("pop.kzp", small_project("pop", {"north", "south"}));
    f.window->open_file_by_name(path);
    QCOMPARE(f.tree("TreeViewResultingStructure"), QStringList({"Genetic Structure", "  Group 1", "    north", "    south"}));
    f.trigger("MenuNewProject");
    choose_name(f, f.data + "./pop.kzp");
    f.find<QSpinBox>("SpinEditSetNumSamples")->setValue(2);
    f.click("ButtonCreateNewProject");
    QCOMPARE(f.page_in_front(), QString("TabSheetProject"));
    QCOMPARE(f.tree("TreeViewProject"), QStringList({"Samples", "  Name of Population number 1",
                                                     "  Name of Population number 2", "no groups"}));
    QCOMPARE(f.label("LabelProjectTitleOutput"), QString());
    QCOMPARE(f.tree("TreeViewResultingStructure"), QStringList({"No genetic structure has been defined"}));
    QCOMPARE(f.tree("ListViewStructureEditor"), QStringList({"0", "0"}));
    f.click("ButtonUpdateProject");
    const std::string updated = TempFolder::read(path);
    QVERIFY(updated.find("Name of Population number 2") != std::string::npos);
    for (const char* old : {"north", "Structure", "Group"})
      QVERIFY2(updated.find(old) == std::string::npos, old);
  }

  // On exFAT, which ignores letter case, "TWO.KZP" is the open "Two.kzp"
  // (the two spellings show two inode numbers through FUSE): Browse says so,
  // and CREATE PROJECT shows the skeleton on every page. Acted by the
  // superuser and by the user 65534.
  void skeletonOverTheOpenProjectInOtherLetterCase() {
    if (::geteuid() != 0) QSKIP("mounting needs the superuser");
    if (!std::filesystem::exists("/dev/fuse")) QSKIP("this machine has no /dev/fuse");
    TempFolder images;
    QCOMPARE(::chmod(images.at("").c_str(), 0755), 0);
    const kavr_test::FuseMount mount(images.at(""), "exfat");
    if (mount.why_not().find("loop") != std::string::npos) QSKIP(mount.why_not().c_str());
    QCOMPARE(mount.why_not(), std::string());
    for (const bool nobody : {false, true}) {
      const QByteArray row = nobody ? "the user 65534" : "the superuser";
      // A name of its own each time: the system keeps what it saw of a name
      // for a while.
      const std::string open = mount.point() + (nobody ? "Two.kzp" : "One.kzp");
      const std::string spelt = mount.point() + (nobody ? "TWO.KZP" : "ONE.KZP");
      WindowFixture f;
      TempFolder::write(open, small_project("two", {"north", "south"}));
      f.window->open_file_by_name(open);
      QVERIFY2(f.tree("TreeViewProject").contains("  north"), row);
      if (nobody) {
        // The window's own files are the user's acting.
        QCOMPARE(::chmod(f.tmp.at("").c_str(), 0755), 0);
        EffectiveNobody::give(f.program);
      }
      f.trigger("MenuNewProject");
      {
        std::optional<EffectiveNobody> acting;
        if (nobody) acting.emplace();
        QCOMPARE(question_for(f, spelt),
                 QString::fromStdString(spelt + " already exists and is the project open in this window, which will "
                                                "show the skeleton") +
                     kReplace);
        f.find<QSpinBox>("SpinEditSetNumSamples")->setValue(2);
        f.click("ButtonCreateNewProject");
      }
      QCOMPARE(f.page_in_front(), QString("TabSheetProject"));
      QCOMPARE(f.tree("TreeViewProject"), QStringList({"Samples", "  Name of Population number 1",
                                                       "  Name of Population number 2", "no groups"}));
      QCOMPARE(f.tree("TreeViewResultingStructure"), QStringList({"No genetic structure has been defined"}));
      QVERIFY2(TempFolder::read(open).find("Name of Population number 2") != std::string::npos, row);
      QVERIFY2(f.prompts.boxes.empty(), row);
    }
  }

  // Browse asks its own question before it takes a file that exists (the
  // dialog does not): what the window and a run of the file that goes on do
  // with it. No leaves the name as it was.
  void questionBeforeAFileThatExists() {
    SteppedCore core;
    WindowFixture f(core.entry());
    const kavr_test::FinishAtEnd finish(core);
    const std::string open = f.write_data("pop.kzp", small_project("pop", {"s"}));
    const std::string other = f.write_data("other.kzp", "an older file\n");
    f.window->open_file_by_name(open);
    QCOMPARE(question_for(f, f.data + "new.kzp"), QString());
    QCOMPARE(f.prompts.save_dialogs.back()[3], QString("caller asks"));
    QCOMPARE(f.label("LabelNewOutlineProjectName"), QString::fromStdString(f.data + "new.kzp"));
    QCOMPARE(question_for(f, other), QString::fromStdString(other + " already exists") + kReplace);
    const QString over_open =
        QString::fromStdString(open + " already exists and is the project open in this window, which will show the "
                                      "skeleton");
    QCOMPARE(question_for(f, open, false), over_open + kReplace);
    QCOMPARE(f.label("LabelNewOutlineProjectName"), QString::fromStdString(other));
    f.click("ToolButtonStart");
    KAVR_TRY_VERIFY(core.started());
    QCOMPARE(question_for(f, open),
             over_open + "; the computations going on continue with the data they have read from it" + kReplace);
    QCOMPARE(f.label("LabelNewOutlineProjectName"), QString::fromStdString(open));
    core.finish(1);
    KAVR_TRY_VERIFY(!f.window->has_worker());
    QCOMPARE(question_for(f, open), over_open + kReplace);
  }

  // A write in place past a file-size limit of 4 KB (in a folder that takes
  // no new file) is refused before a byte changes, and says why; the file is
  // still what stood there when the question was answered, so CREATE PROJECT
  // writes over it without asking again. Acted as the user 65534 where the
  // test runs as the superuser.
  void aWriteInPlacePastTheLimitLeavesTheFileAsItWas() {
    WindowFixture f;
    for (const std::string& above : {f.tmp.at(""), f.data}) QCOMPARE(::chmod(above.c_str(), 0755), 0);
    const std::string folder = f.data + "mine/";
    const std::string path = folder + "p.kzp";
    std::filesystem::create_directory(folder);
    TempFolder::write(path, "the project as it was\n");
    for (const std::string& mine : {folder, path}) {
      if (EffectiveNobody::others_files()) {
        QCOMPARE(::chown(mine.c_str(), EffectiveNobody::kNobody, EffectiveNobody::kNobody), 0);
      }
    }
    QCOMPARE(::chmod(path.c_str(), 0666), 0);
    QCOMPARE(::chmod(folder.c_str(), 0555), 0);
    f.find<QSpinBox>("SpinEditSetNumSamples")->setValue(50);
    const std::string skeleton = project_skeleton_text(
        skeleton_from_choices(50, "STANDARD", false, false, false, "WHITESPACE", "?", false, false, false));
    QVERIFY(skeleton.size() > 4096);
    platform::make_file_size_limit_a_write_error();
    rlimit held {};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &held), 0);
    {
      const EffectiveNobody acting;
      QVERIFY(!question_for(f, path).isEmpty());
      const rlimit limited{4096, held.rlim_max};
      QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limited), 0);
      f.click("ButtonCreateNewProject");
      QCOMPARE(::setrlimit(RLIMIT_FSIZE, &held), 0);
    }
    QCOMPARE(f.prompts.boxes.size(), 1u);
    QCOMPARE(f.prompts.boxes[0].text,
             QString::fromStdString("The skeleton was not written into \"" + path + "\": its new length of " +
                                    std::to_string(skeleton.size()) + " bytes passes the file-size limit of this "
                                    "process, 4096 bytes (File too large), and no new file can take its place, as no "
                                    "new file can be made beside it in the folder \"" + folder + "\" (Permission "
                                    "denied). The file is left unchanged."));
    QCOMPARE(TempFolder::read(path), std::string("the project as it was\n"));
    {
      const EffectiveNobody acting;
      f.click("ButtonCreateNewProject");
    }
    QCOMPARE(f.prompts.questions.size(), 1u);
    QCOMPARE(f.prompts.boxes.size(), 1u);
    QCOMPARE(TempFolder::read(path), skeleton);
    ::chmod(folder.c_str(), 0755);
  }

  // A run that ends while the question is up changes what Yes does: the
  // question is asked again as it reads then, and only that answer counts,
  // before Browse takes the file and before CREATE PROJECT writes over it.
  void questionAskedAgainWhenTheRunEndsMeanwhile() {
    for (const bool create : {false, true}) {
      for (const bool second_yes : {true, false}) {
        SteppedCore core;
        WindowFixture f(core.entry());
        const kavr_test::FinishAtEnd finish(core);
        const std::string open = f.write_data("pop.kzp", small_project("pop", {"s"}));
        f.window->open_file_by_name(open);
        if (create) choose_name(f, open);
        f.click("ToolButtonStart");
        KAVR_TRY_VERIFY(core.started());
        if (create) TempFolder::write(open, "edited meanwhile\n");
        f.prompts.answer = true;
        f.prompts.while_asked = [&] {
          core.finish(1);
          KAVR_TRY_VERIFY(!f.window->has_worker());
          f.prompts.answer = second_yes;
        };
        const std::size_t asked = f.prompts.questions.size();
        if (create)
          f.click("ButtonCreateNewProject");
        else
          choose_name(f, open);
        const QString over_open = QString::fromStdString(
            open + (create ? " has been changed since it was chosen" : " already exists") +
            " and is the project open in this window, which will show the skeleton");
        QCOMPARE(std::vector<QString>(f.prompts.questions.begin() + asked, f.prompts.questions.end()),
                 std::vector<QString>({over_open + "; the computations going on continue with the data they have "
                                                   "read from it" + kReplace,
                                       over_open + kReplace}));
        if (create) {
          QCOMPARE(TempFolder::read(open) == golden("initial.kzp"), second_yes);
        } else {
          QCOMPARE(f.label("LabelNewOutlineProjectName"), second_yes ? QString::fromStdString(open) : QString());
        }
      }
    }
  }

  // During a batch run, entry 2 of 3 being run: each entry's question says
  // whether the run has read it or will read the new file.
  void questionDuringABatchRun() {
    SteppedCore core;
    WindowFixture f(core.entry());
    const kavr_test::FinishAtEnd finish(core);
    for (const char* name : {"p1.kzp", "p2.kzp", "p3.kzp"}) f.write_data(name, small_project(name, {"s"}));
    const std::string batch = f.write_data("set.kzb", "p1.kzp\np2.kzp\np3.kzp\n");
    f.window->open_file_by_name(batch);
    f.click("ToolButtonStart");
    KAVR_TRY_VERIFY(core.started());
    core.post([] { kavr_test::projects_ended(1); });
    KAVR_TRY_COMPARE(core.steps_done(), 1);
    const struct {
      const char* file;
      const char* said;
    } cases[] = {
        {"p1.kzp", " already exists; the computations going on are done with it"},
        {"p2.kzp", " already exists; the computations going on continue with the data they have read from it"},
        {"p3.kzp", " already exists; the computations going on will read the new file when they come to it"},
        {"set.kzb", " already exists and is the batch file open in this window, which will show the skeleton"},
    };
    for (const auto& c : cases)
      QCOMPARE(question_for(f, f.data + c.file), QString::fromStdString(f.data + c.file + c.said) + kReplace);
    core.finish(1);
    KAVR_TRY_VERIFY(!f.window->has_worker());
  }

  // CREATE PROJECT writes over the skeleton it wrote without a question;
  // once the file holds other bytes ("Edit project" and a line added) it
  // asks: No leaves the file byte for byte, Yes replaces it. During a run of
  // the project the question says that the run goes on with what it read.
  void createAgainAfterAnEdit() {
    SteppedCore core;
    WindowFixture f(core.entry());
    const kavr_test::FinishAtEnd finish(core);
    const std::string path = f.data + "new.kzp";
    choose_name(f, path);
    f.click("ButtonCreateNewProject");
    f.click("ButtonCreateNewProject");
    QVERIFY(f.prompts.questions.empty());
    QCOMPARE(TempFolder::read(path), golden("initial.kzp"));

    const QString changed = QString::fromStdString(path + " has been changed since the wizard wrote it");
    const std::string edited = golden("initial.kzp") + "  Title = \"mine\"\r\n\t\xC3\xA9";
    TempFolder::write(path, edited);
    f.prompts.answer = false;
    f.click("ButtonCreateNewProject");
    QCOMPARE(f.prompts.questions, std::vector<QString>{changed + kReplace});
    QCOMPARE(TempFolder::read(path), edited);
    QVERIFY(f.enabled("ButtonEditProject"));
    f.prompts.answer = true;
    f.click("ButtonCreateNewProject");
    QCOMPARE(f.prompts.questions.size(), 2u);
    QCOMPARE(TempFolder::read(path), golden("initial.kzp"));

    // Opened and run, then edited again.
    f.window->open_file_by_name(path);
    f.click("ToolButtonStart");
    KAVR_TRY_VERIFY(core.started());
    TempFolder::write(path, edited);
    const QString during_run =
        changed + " and is the project open in this window, which will show the skeleton; the computations going on "
                  "continue with the data they have read from it" + kReplace;
    f.prompts.answer = false;
    f.click("ButtonCreateNewProject");
    QCOMPARE(f.prompts.questions.back(), during_run);
    QCOMPARE(TempFolder::read(path), edited);
    f.prompts.answer = true;
    f.click("ButtonCreateNewProject");
    QCOMPARE(f.prompts.questions.size(), 4u);
    QCOMPARE(f.prompts.questions.back(), during_run);
    QCOMPARE(TempFolder::read(path), golden("initial.kzp"));
    // The project shown again; the run goes on with its own buttons: no
    // "Resume" while it is not paused.
    const auto run_buttons = [&f] {
      return QList<bool>{f.enabled("ToolButtonStart"), f.enabled("ToolButtonPause"), f.enabled("ToolButtonStop")};
    };
    QCOMPARE(run_buttons(), QList<bool>({false, true, true}));
    f.click("ButtonCreateNewProject");
    QCOMPARE(f.prompts.questions.size(), 4u);
    QCOMPARE(run_buttons(), QList<bool>({false, true, true}));
    f.click("ToolButtonPause");
    f.click("ButtonCreateNewProject");
    QCOMPARE(run_buttons(), QList<bool>({true, false, false}));
    QCOMPARE(f.find<QAbstractButton>("ToolButtonStart")->text(), QString("Resume"));
    f.click("ToolButtonStart");
    QCOMPARE(run_buttons(), QList<bool>({false, true, true}));
    core.finish(1);
    KAVR_TRY_VERIFY(!f.window->has_worker());
    QCOMPARE(run_buttons(), QList<bool>({true, false, false}));
    QCOMPARE(f.find<QAbstractButton>("ToolButtonStart")->text(), QString("Start"));
  }

  // A file that Browse's question let the wizard replace is written over
  // without a second question while it holds what it held then; changed
  // since, or made since a new name was chosen, it is asked about again.
  void createOverAFileBrowseTook() {
    const struct {
      const char* at_browse;  // nullptr: no file
      const char* at_create;
      const char* state;      // nullptr: no question
    } cases[] = {
        {"the user's own file\n", "the user's own file\n", nullptr},
        {"the user's own file\n", "the user's own file, changed\n", " has been changed since it was chosen"},
        {"", "", nullptr},
        {nullptr, "made meanwhile\n", " already exists"},
    };
    for (const auto& c : cases) {
      WindowFixture f;
      const std::string path = f.data + "p.kzp";
      if (c.at_browse) TempFolder::write(path, c.at_browse);
      QCOMPARE(question_for(f, path).isEmpty(), c.at_browse == nullptr);
      TempFolder::write(path, c.at_create);
      f.prompts.answer = false;
      const std::size_t asked = f.prompts.questions.size();
      f.click("ButtonCreateNewProject");
      if (!c.state) {
        QCOMPARE(f.prompts.questions.size(), asked);
        QCOMPARE(TempFolder::read(path), golden("initial.kzp"));
        continue;
      }
      QCOMPARE(f.prompts.questions.size(), asked + 1);
      QCOMPARE(f.prompts.questions.back(), QString::fromStdString(path + c.state) + kReplace);
      QCOMPARE(TempFolder::read(path), std::string(c.at_create));
    }
  }

  // Where no new file can take the file's place (a folder the user may not
  // write, another user's file in a sticky folder, another member's file in
  // a group folder, which a new file of the user's could not be) but the
  // file opens for writing, the skeleton is written into it, which stays the
  // same file with its owner, group and permissions; a note says so where
  // it stays another user's. Where nothing can be written, a message says
  // why and a file there is left byte for byte; where no file stands, why
  // none can be made. Acted as the user 65534 (of the group 65534, the group
  // folder's) where the test runs as the superuser. The button follows the
  // label.
  void whereTheFolderTakesNoNewFile() {
    const struct {
      const char* folder;  // made in the data folder with `folder_mode`; nullptr: none
      unsigned folder_mode;
      unsigned file_mode;  // of "p.kzp" in it; 0: no file
      bool others;         // the folder and the file are another user's than the one acting
      const char* said;    // the message after the path; nullptr: none
      bool written;        // the skeleton written
    } cases[] = {
        {"mine", 0555, 0666, false, nullptr, true},
        {"sticky", 01777, 0666, true,
         "\" itself, as it belongs to another user in the folder \"FOLDER\", where only a file's owner may replace it "
         "(a sticky folder): it stays theirs, with its group, permissions and ACL.",
         true},
        {"group", 02775, 0666, true,
         "\" itself, as it belongs to another user, \"root\" (0), to whom only the superuser can give a new file: it "
         "stays theirs, with its group, permissions and ACL.",
         true},
        {"mine", 0555, 0444, false, "\": this user may not write it (Permission denied). The file is left unchanged.",
         false},
        {"mine", 0555, 0, false, "\": no file can be made in the folder \"FOLDER\" (Permission denied).", false},
        {nullptr, 0, 0, false, "\": its folder \"FOLDER\" cannot be opened (No such file or directory).", false},
    };
    for (const auto& c : cases) {
      const QByteArray row = QByteArray(c.folder ? c.folder : "no folder") + " " + QByteArray::number(c.file_mode, 8);
      if (c.others && !EffectiveNobody::others_files()) {
        qInfo("%s: another user's file needs the superuser to make it", row.constData());
        continue;
      }
      WindowFixture f;
      // Reached by the user acting, whatever the umask.
      for (const std::string& above : {f.tmp.at(""), f.data}) QCOMPARE(::chmod(above.c_str(), 0755), 0);
      const std::string folder = f.data + (c.folder ? c.folder : "no/such/folder") + "/";
      const std::string path = folder + "p.kzp";
      const std::string old_text = "the project as it was\n";
      struct stat before {};
      if (c.folder) {
        std::filesystem::create_directory(folder);
        // The user's own folder and file are the user acting's; a group
        // folder is the group's of the user acting.
        const uid_t owner = c.others ? 0 : EffectiveNobody::kNobody;
        const gid_t group = c.others && !(c.folder_mode & S_ISGID) ? 0 : EffectiveNobody::kNobody;
        if (EffectiveNobody::others_files()) {
          QCOMPARE(::chown(folder.c_str(), owner, group), 0);
        }
        if (c.file_mode) {
          TempFolder::write(path, old_text);
          if (EffectiveNobody::others_files()) {
            QCOMPARE(::chown(path.c_str(), owner, group), 0);
          }
          QCOMPARE(::chmod(path.c_str(), c.file_mode), 0);
          QCOMPARE(::stat(path.c_str(), &before), 0);
        }
        QCOMPARE(::chmod(folder.c_str(), c.folder_mode), 0);
      }
      {
        const EffectiveNobody acting;
        QCOMPARE(question_for(f, path).isEmpty(), c.file_mode == 0);
        f.click("ButtonCreateNewProject");
      }
      QVERIFY2(f.enabled("ButtonEditProject"), row);
      QString said = QString::fromStdString(
          (c.written ? "The skeleton was written into \"" : "The skeleton was not written into \"") + path);
      if (c.said) said += QString(c.said).replace("FOLDER", QString::fromStdString(folder));
      QCOMPARE(f.prompts.boxes.size(), c.said ? 1u : 0u);
      if (c.said) QCOMPARE(f.prompts.boxes[0].text, said);
      if (c.written) {
        QCOMPARE(TempFolder::read(path), golden("initial.kzp"));
        struct stat after {};
        QCOMPARE(::stat(path.c_str(), &after), 0);
        QVERIFY2(after.st_ino == before.st_ino && after.st_mode == before.st_mode, row);
        QVERIFY2(after.st_uid == before.st_uid && after.st_gid == before.st_gid, row);
        QCOMPARE(files_in(folder), std::vector<std::string>{path});
        // Written by the wizard: CREATE PROJECT writes over it again without a question.
        f.click("ButtonCreateNewProject");
        QVERIFY2(f.prompts.questions.size() == 1u, row);
      } else {
        if (c.file_mode) QCOMPARE(TempFolder::read(path), old_text);
        if (c.folder) {
          QCOMPARE(files_in(folder), c.file_mode ? std::vector<std::string>{path} : std::vector<std::string>{});
        }
        QVERIFY2(!std::filesystem::exists(f.data + "no"), row);
      }
      if (c.folder) ::chmod(folder.c_str(), 0755);
    }
  }
};

QTEST_MAIN(WizardTest)
#include "wizard_qtest.moc"
