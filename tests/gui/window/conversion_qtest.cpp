// The conversion page clicked through: the format lists, the panels that
// follow the source list, the browse dialogs and the derived target names;
// the run files of a diploid GenePop and a Quenzal source against goldens;
// conversions refused before a worker exists; TRANSLATE while a run is paused;
// a GenePop file converted by the real core and opened when asked, or
// refused for its ploidy with advice naming the "Diploid data" box; an
// existing target replaced only after the question, also the open project,
// which the window then shows as converted, or keeps open as it was when the
// conversion onto it is refused; the status line of a failed conversion
// naming its log, past the idle timer, or why it failed where it wrote none;
// a conversion that succeeded without its log saying so; a Quenzal set's
// population files found in, and named as, the window's program folder.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QToolButton>

#include "support/window_fixture.h"

using kavr_test::masked_run_file;
using kavr_test::small_project;
using kavr_test::start_small_project;
using kavr_test::SteppedCore;
using kavr_test::TempFolder;
using kavr_test::run_folders_left;
using kavr_test::WindowFixture;

namespace {

std::string golden(const char* name) { return TempFolder::read(std::string(KAVR_TEST_DATA "/gui/") + name); }

QComboBox* source_list(WindowFixture& f) { return f.find<QComboBox>("ComboBoxFormatSourceFile"); }
QComboBox* target_list(WindowFixture& f) { return f.find<QComboBox>("ComboBoxFormatTargetFile"); }
bool shown(WindowFixture& f, const char* name) { return !f.find(name)->isHidden(); }

void choose_source(WindowFixture& f, const std::string& path) {
  f.prompts.chosen_files.push_back(QString::fromStdString(path));
  f.click("ButtonBrowseSourceFileName");
}

}  // namespace

class ConversionTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void listsPanelsAndNames() {
    WindowFixture f;
    QStringList sources, targets;
    for (int i = 0; i < source_list(f)->count(); ++i) sources << source_list(f)->itemText(i);
    for (int i = 0; i < target_list(f)->count(); ++i) targets << target_list(f)->itemText(i);
    QCOMPARE(sources, QStringList({"Kavrelin", "Genepop ", "Phylip", "Biosys", "Mega (ver 1.0)", "Quenzal"}));
    QCOMPARE(targets, QStringList({"Kavrelin", "Genepop", "Phylip", "Biosys", "Mega (ver 1.0)", "Quenzal"}));
    QCOMPARE(f.label("LabelSourceInputFile"), QString("none selected"));
    QCOMPARE(f.label("LabelTargetFileName"), QString("none selected"));
    QVERIFY(!shown(f, "PanelQuenzal"));
    QVERIFY(!shown(f, "CheckBoxDiploidData"));
    QVERIFY(shown(f, "CheckBoxLoadInKavrelin"));

    source_list(f)->setCurrentIndex(1);
    QVERIFY(shown(f, "CheckBoxDiploidData"));
    QVERIFY(!shown(f, "PanelQuenzal"));
    source_list(f)->setCurrentIndex(5);
    QVERIFY(!shown(f, "CheckBoxDiploidData"));
    QVERIFY(shown(f, "PanelQuenzal"));
    source_list(f)->setCurrentIndex(1);
    QVERIFY(shown(f, "CheckBoxDiploidData"));
    QVERIFY(!shown(f, "PanelQuenzal"));

    // The target name follows the source and the target list.
    choose_source(f, "/d/pops.v2/x.txt");
    QCOMPARE(f.prompts.dialog_titles.back(), QString("Select a file for translation"));
    QCOMPARE(f.prompts.dialog_filters.back(), QString("Genepop files (*)"));
    QCOMPARE(f.label("LabelSourceInputFile"), QString("/d/pops.v2/x.txt"));
    QCOMPARE(f.label("LabelTargetFileName"), QString("/d/pops.v2/x.kzp"));
    target_list(f)->setCurrentIndex(4);
    QCOMPARE(f.label("LabelTargetFileName"), QString("/d/pops.v2/x.meg"));
    QVERIFY(!shown(f, "CheckBoxLoadInKavrelin"));
    source_list(f)->setCurrentIndex(2);
    QCOMPARE(f.label("LabelSourceInputFile"), QString("/d/pops.v2/x.txt"));
    QCOMPARE(f.label("LabelTargetFileName"), QString("/d/pops.v2/x.meg"));
    target_list(f)->setCurrentIndex(0);
    QVERIFY(shown(f, "CheckBoxLoadInKavrelin"));

    // The table of derived names, one browse per source format.
    const std::pair<int, const char*> filters[] = {{0, "Kavrelin project files (*.kzp)"}, {2, "Phylip files (*)"},
                                                   {3, "Biosys files (*)"}, {4, "Mega files (*.meg)"},
                                                   {5, "Quenzal group files (*.grp)"}};
    for (const auto& [format, filter] : filters) {
      source_list(f)->setCurrentIndex(format);
      choose_source(f, "/d/in");
      QCOMPARE(f.prompts.dialog_filters.back(), QString(filter));
    }
    const std::pair<int, const char*> names[] = {{0, "/d/in.kzp"}, {1, "/d/in.gpp"}, {2, "/d/in.phy"},
                                                 {3, "/d/in.bio"}, {4, "/d/in.meg"}, {5, "/d/in.grp"}};
    for (const auto& [format, name] : names) {
      target_list(f)->setCurrentIndex(format);
      QCOMPARE(f.label("LabelTargetFileName"), QString(name));
    }

    // Cancelled dialogs.
    f.click("ButtonBrowseSourceFileName");
    QCOMPARE(f.label("LabelSourceInputFile"), QString(" (none selected)"));
    QCOMPARE(f.label("LabelTargetFileName"), QString(" (none selected)"));
    target_list(f)->setCurrentIndex(1);
    QCOMPARE(f.label("LabelTargetFileName"), QString(" (none selected)"));
    f.click("ButtonBrowseAMOVADistMatrix");
    QCOMPARE(f.prompts.dialog_titles.back(), QString("Select an AMOVA distance matrix file"));
    QCOMPARE(f.prompts.dialog_filters.back(), QString("Quenzal distance matrix (*.dis)"));
    QCOMPARE(f.label("LabelQuenzalDistanceMatrix"), QString(" (none selected)"));
  }

  void genepopRunFile() {
    SteppedCore core;
    WindowFixture f(core.entry());
    const kavr_test::FinishAtEnd finish(core);
    const std::string source = f.write_data("x.txt", "title\n");
    source_list(f)->setCurrentIndex(1);
    choose_source(f, source);
    f.click("CheckBoxDiploidData");
    f.click("BitBtnTranslate");
    KAVR_TRY_VERIFY(core.started());
    QCOMPARE(masked_run_file(core, f), golden("run_translate_genepop.txt"));
    QCOMPARE(core.nice_value, platform_qt::this_thread_nice_value());  // normal priority
    for (const char* button : {"ToolButtonStart", "ToolButtonPause", "ToolButtonStop"}) QVERIFY2(!f.enabled(button), button);
    QVERIFY(std::filesystem::exists(f.program + "Kavrelin.ini"));
    core.finish(1);
    KAVR_TRY_VERIFY(!f.window->has_worker());
    QVERIFY(!f.enabled("ToolButtonStart"));
    QVERIFY(f.launcher.urls.empty());
    QVERIFY(!run_folders_left(f));
  }

  void quenzalRunFile() {
    SteppedCore core;
    WindowFixture f(core.entry());
    const kavr_test::FinishAtEnd finish(core);
    const std::string groups = f.write_data("groups.grp", "g\n");
    const std::string matrix = f.write_data("dist.dis", "d\n");
    source_list(f)->setCurrentIndex(5);
    target_list(f)->setCurrentIndex(1);
    choose_source(f, groups);
    f.prompts.chosen_files.push_back(QString::fromStdString(matrix));
    f.click("ButtonBrowseAMOVADistMatrix");
    f.click("BitBtnTranslate");
    KAVR_TRY_VERIFY(core.started());
    QCOMPARE(masked_run_file(core, f), golden("run_translate_quenzal.txt"));
  }

  // Checked before any worker exists; nothing written, nothing started.
  void refusedConversions() {
    SteppedCore core;
    WindowFixture f(core.entry());
    const kavr_test::FinishAtEnd finish(core);
    const std::string source = f.write_data("x.kzp", "[Profile]\n");
    const auto refused = [&f](const char* why) {
      const std::size_t before = f.prompts.boxes.size();
      f.click("BitBtnTranslate");
      QCOMPARE(f.prompts.boxes.size(), before + 1);
      QVERIFY2(f.prompts.boxes.back().text.contains(why), qPrintable(f.prompts.boxes.back().text));
      QVERIFY(!f.window->has_worker());
      QVERIFY(!run_folders_left(f));
    };
    refused("No source file is selected");
    choose_source(f, f.data + "missing.kzp");
    refused("does not exist");
    choose_source(f, source);
    refused("same format");
    source_list(f)->setCurrentIndex(5);
    target_list(f)->setCurrentIndex(1);
    refused("No AMOVA distance matrix");
    QVERIFY(!core.started());
  }

  void translateWhileAPausedRunHoldsTheWorker() {
    SteppedCore core;
    WindowFixture f(core.entry());
    const kavr_test::FinishAtEnd finish(core);
    start_small_project(f, core);
    f.click("ToolButtonPause");
    const std::string run_file = core.run_file;
    choose_source(f, f.data + "pop.kzp");
    target_list(f)->setCurrentIndex(1);
    f.click("BitBtnTranslate");
    QVERIFY(f.prompts.boxes.empty());
    QVERIFY(!f.enabled("ToolButtonPause"));
    QVERIFY(f.enabled("ToolButtonStart"));
    QCOMPARE(core.run_file, run_file);
    QVERIFY(TempFolder::read(core.folder + "kav_run.txt").find("translate") == std::string::npos);
  }

  void genepopConvertedByTheCoreAndOpened() {
    qputenv("KAVR_SEED", "11");
    for (const bool load : {true, false}) {
      WindowFixture f;
      const std::string source = f.copy_project(KAVR_TEST_DATA "/convert/genepop/lakes.gen", "lakes.gen");
      source_list(f)->setCurrentIndex(1);
      choose_source(f, source);
      QCOMPARE(f.label("LabelTargetFileName"), QString::fromStdString(f.data + "lakes.kzp"));
      f.click("CheckBoxDiploidData");
      if (load) f.click("CheckBoxLoadInKavrelin");
      f.click("BitBtnTranslate");
      KAVR_TRY_VERIFY(!f.window->has_worker());
      QCOMPARE(f.status(), QString("Computations are over"));
      QVERIFY(std::filesystem::exists(f.data + "lakes.kzp"));
      QCOMPARE(f.enabled("ToolButtonStart"), load);  // left disabled after a conversion
      QCOMPARE(f.window->windowTitle().contains("lakes.kzp"), load);
      if (load) {
        QCOMPARE(f.page_in_front(), QString("TabSheetProject"));
        QCOMPARE(f.tree("TreeViewProject").size() > 1, true);
      }
    }
  }

  // A GenePop file read with the wrong ploidy is refused with advice the
  // window's user can follow: the "Diploid data" box, not the run file's
  // line a run file's conversion names.
  void ploidyAdviceNamesTheBox() {
    const struct {
      const char* text;
      bool diploid;
      const char* advice;
    } cases[] = {
        {"Two lakes\nLoc1\nPOP\nnorth1, 1214\nPOP\nsouth1, 1414\n", false,
         "line 4: the genotype \"1214\" holds two alleles, but the file is read as haploid, keeping one allele per "
         "genotype; tick the \"Diploid data\" box to read diploid genotypes.\n"},
        {"Haploid lakes\nLoc1\nPOP\nind1, 03\nPOP\nind3, 01\n", true,
         "line 4: the genotype \"03\" is a single allele code, as haploid files hold them, but the file is read as "
         "diploid; untick the \"Diploid data\" box to read haploid data.\n"},
    };
    for (const auto& c : cases) {
      WindowFixture f;
      const std::string source = f.write_data("lakes.gen", c.text);
      source_list(f)->setCurrentIndex(1);
      choose_source(f, source);
      if (c.diploid) f.click("CheckBoxDiploidData");
      f.click("BitBtnTranslate");
      KAVR_TRY_VERIFY(!f.window->has_worker());
      const std::string log = TempFolder::read(f.data + "Kavrelin_log.txt");
      QVERIFY2(log.find(c.advice) != std::string::npos, log.c_str());
      QVERIFY2(log.find("run file") == std::string::npos, log.c_str());
    }
  }

  // TRANSLATE reads no settings, and makes no settings file where none
  // stood: not the open project's own, with "Use associated settings" (a run
  // with the project's own settings would read it, where it refuses the
  // project without it), nor the interface settings. Where the file stands,
  // the panels go back into it, an edit too.
  void translateMakesNoSettingsFile() {
    qputenv("KAVR_SEED", "11");
    for (const bool associated : {true, false}) {
      WindowFixture f;
      const std::string project = f.copy_project(KAVR_EXAMPLES "/two_regions.kzp", "coasts.kzp");
      f.window->open_file_by_name(project);
      if (associated) f.trigger("MenuUseAssociatedSettings");
      const std::string settings = associated ? f.data + "coasts.kzs" : f.program + "kav_run.kzs";
      std::filesystem::remove(settings);
      const auto translate = [&f] {
        const std::string source = f.copy_project(KAVR_TEST_DATA "/convert/genepop/lakes.gen", "lakes.gen");
        source_list(f)->setCurrentIndex(1);
        choose_source(f, source);
        f.find<QCheckBox>("CheckBoxDiploidData")->setChecked(true);
        std::filesystem::remove(f.data + "lakes.kzp");
        f.click("BitBtnTranslate");
        KAVR_TRY_VERIFY(!f.window->has_worker());
        QCOMPARE(f.status(), QString("Computations are over"));
        QVERIFY(std::filesystem::exists(f.data + "lakes.kzp"));
      };
      translate();
      QVERIFY2(!std::filesystem::exists(settings), settings.c_str());
      QCOMPARE(f.window->windowTitle().contains("coasts.kzp"), true);

      // A file that stands takes the panels, an edit among them.
      TempFolder::write(settings, "[Setting for Calculations]\nTaskNumber=1\n");
      f.window->open_file_by_name(project);
      f.find<QLineEdit>("EditNumStepsMKVChainHW")->setText("123457");
      translate();
      QVERIFY2(TempFolder::read(settings).find("MarkovChainStepsHW=123457\n") != std::string::npos,
               TempFolder::read(settings).c_str());
    }
    // Nor where the converted project is opened after it: the opening leaves no settings file beside either.
    WindowFixture f;
    const std::string project = f.copy_project(KAVR_EXAMPLES "/two_regions.kzp", "coasts.kzp");
    f.window->open_file_by_name(project);
    f.trigger("MenuUseAssociatedSettings");
    std::filesystem::remove(f.data + "coasts.kzs");
    const std::string source = f.copy_project(KAVR_TEST_DATA "/convert/genepop/lakes.gen", "lakes.gen");
    source_list(f)->setCurrentIndex(1);
    choose_source(f, source);
    f.find<QCheckBox>("CheckBoxDiploidData")->setChecked(true);
    f.find<QCheckBox>("CheckBoxLoadInKavrelin")->setChecked(true);
    f.click("BitBtnTranslate");
    KAVR_TRY_VERIFY(!f.window->has_worker());
    KAVR_TRY_VERIFY(f.window->windowTitle().contains("lakes.kzp"));
    QVERIFY(!std::filesystem::exists(f.data + "coasts.kzs"));
    QVERIFY(!std::filesystem::exists(f.data + "lakes.kzs"));
  }

  // The round trip a user makes first: the example to Phylip and back. The
  // target offered on the way back is the example itself, replaced only when
  // the user says Yes.
  void existingTargetReplacedOnlyWhenAsked() {
    qputenv("KAVR_SEED", "11");
    WindowFixture f;
    const std::string project = f.copy_project(KAVR_EXAMPLES "/two_regions.kzp", "two_regions.kzp");
    const std::string original = TempFolder::read(project);
    choose_source(f, project);
    target_list(f)->setCurrentIndex(2);
    f.click("BitBtnTranslate");
    KAVR_TRY_VERIFY(!f.window->has_worker());
    QCOMPARE(f.status(), QString("Computations are over"));
    QVERIFY(f.prompts.questions.empty());  // a new file

    source_list(f)->setCurrentIndex(2);
    choose_source(f, f.data + "two_regions.phy");
    target_list(f)->setCurrentIndex(0);
    QCOMPARE(f.label("LabelTargetFileName"), QString::fromStdString(project));
    f.click("CheckBoxLoadInKavrelin");
    const QString question = QString::fromStdString(project + " already exists.\nDo you want to replace it?");
    f.prompts.answer = false;
    f.click("BitBtnTranslate");
    QCOMPARE(f.prompts.questions, std::vector<QString>{question});
    QVERIFY(!f.window->has_worker());
    QVERIFY(!run_folders_left(f));
    QCOMPARE(TempFolder::read(project), original);

    f.prompts.answer = true;
    f.click("BitBtnTranslate");
    QCOMPARE(f.prompts.questions, (std::vector<QString>{question, question}));
    KAVR_TRY_VERIFY(!f.window->has_worker());
    QCOMPARE(f.status(), QString("Computations are over"));
    const std::string replaced = TempFolder::read(project);
    QVERIFY(replaced != original);
    QVERIFY(replaced.find("Population1") != std::string::npos);
    QVERIFY(f.window->windowTitle().endsWith(QString::fromStdString("[" + project + "]")));
  }

  // The example to Phylip and back onto itself while it is open: the
  // question says so, and afterwards every page shows the converted file, so
  // that Update Project writes none of the old groups into it.
  void roundTripOntoTheOpenProject() {
    qputenv("KAVR_SEED", "11");
    WindowFixture f;
    const std::string project = f.copy_project(KAVR_EXAMPLES "/two_regions.kzp", "two_regions.kzp");
    f.window->open_file_by_name(project);
    QCOMPARE(f.tree("TreeViewResultingStructure").size(), 7);
    choose_source(f, project);
    target_list(f)->setCurrentIndex(2);
    f.click("BitBtnTranslate");
    KAVR_TRY_VERIFY(!f.window->has_worker());
    // Nothing replaced the open project: it stays as it was.
    QCOMPARE(f.tree("TreeViewResultingStructure").size(), 7);

    source_list(f)->setCurrentIndex(2);
    choose_source(f, f.data + "two_regions.phy");
    target_list(f)->setCurrentIndex(0);
    QCOMPARE(f.label("LabelTargetFileName"), QString::fromStdString(project));
    f.click("BitBtnTranslate");
    QCOMPARE(f.prompts.questions,
             std::vector<QString>{QString::fromStdString(
                 project + " already exists and is the project open in this window, which will show the converted "
                           "file.\nDo you want to replace it?")});
    KAVR_TRY_VERIFY(!f.window->has_worker());
    QCOMPARE(f.status(), QString("Computations are over"));
    QCOMPARE(f.window->project_path(), project);
    QCOMPARE(f.tree("TreeViewProject"), QStringList({"Samples", "  Population1", "no groups"}));
    QCOMPARE(f.tree("TreeViewResultingStructure"), QStringList({"No genetic structure has been defined"}));
    QCOMPARE(f.tree("ListViewStructureEditor"), QStringList({"0"}));
    f.click("ButtonUpdateProject");
    const std::string updated = TempFolder::read(project);
    QVERIFY(updated.find("Population1") != std::string::npos);
    QVERIFY(updated.find("[[Structure]]") == std::string::npos);
    QVERIFY(updated.find("NbGroups") == std::string::npos);
  }

  // A conversion refused onto the open project (a Phylip sequence holding
  // "}", which a run would read otherwise) leaves the file as it was, and
  // the window keeps it open as it is: an edit not yet written stays.
  void refusedConversionKeepsTheOpenProject() {
    WindowFixture f;
    const std::string project = f.copy_project(KAVR_EXAMPLES "/two_regions.kzp", "two_regions.kzp");
    const std::string original = TempFolder::read(project);
    f.window->open_file_by_name(project);
    // The list sorts by label: the edited row is found by its label.
    auto* groups = f.find<QTreeWidget>("ListViewStructureEditor");
    const auto labelled_9 = [groups] { return groups->findItems("9", Qt::MatchExactly, 0).size(); };
    groups->topLevelItem(0)->setText(0, "9");
    QCOMPARE(labelled_9(), 1);
    source_list(f)->setCurrentIndex(2);
    choose_source(f, f.write_data("two_regions.phy", "2 4\nnorth     AC}T\nsouth     ACGA\n"));
    QCOMPARE(f.label("LabelTargetFileName"), QString::fromStdString(project));
    f.prompts.answer = true;
    f.click("BitBtnTranslate");
    QCOMPARE(f.prompts.questions.size(), std::size_t{1});
    KAVR_TRY_VERIFY(!f.window->has_worker());
    QCOMPARE(f.status(), QString::fromStdString("Computations ended with errors: see the log file " + f.data +
                                                "Kavrelin_log.txt"));
    QVERIFY(TempFolder::read(f.data + "Kavrelin_log.txt")
                .find("\tThe existing file \"" + project + "\" is left unchanged.\n") != std::string::npos);
    QCOMPARE(TempFolder::read(project), original);
    QCOMPARE(f.window->project_path(), project);
    QVERIFY(f.window->windowTitle().endsWith(QString::fromStdString("[" + project + "]")));
    QCOMPARE(labelled_9(), 1);
  }

  // The log of a failed conversion lies beside its source, not where "View
  // Log file" looks (the open project's): the status line names it until the
  // next action, not only until the idle timer.
  void failedConversionNamesItsLog() {
    WindowFixture f;
    f.window->open_file_by_name(f.write_data("pop.kzp", small_project("pop", {"s"})));
    const std::string source = f.write_data("in/short.phy", "3 4\nnorth     ACGT\n");
    source_list(f)->setCurrentIndex(2);
    choose_source(f, source);
    f.click("BitBtnTranslate");
    KAVR_TRY_VERIFY(!f.window->has_worker());
    const std::string log = f.data + "in/Kavrelin_log.txt";
    const QString status = QString::fromStdString("Computations ended with errors: see the log file " + log);
    QCOMPARE(f.status(), status);
    QVERIFY(TempFolder::read(log).find("failed") != std::string::npos);
    QVERIFY(!std::filesystem::exists(f.data + "in/short.kzp"));
    QCOMPARE(f.window->log_file_path(), f.data + "pop.res/Kavrelin_log.txt");
    // Past the idle timer's 5 seconds.
    for (int tick = 0; tick < 120; ++tick) f.window->TimerKavrelinTimer();
    QCOMPARE(f.status(), status);
    f.window->open_file_by_name(f.data + "pop.kzp");
    for (int tick = 0; tick < 50; ++tick) f.window->TimerKavrelinTimer();
    QCOMPARE(f.status(), QString());
  }

  // A conversion that could write no log beside its source (a folder has the
  // log's name, as another user's log would shut this user out) shows why it
  // failed, as the core said, and names no log: the file of that name is not
  // this conversion's.
  void failedConversionWithoutALogShowsTheReason() {
    WindowFixture f;
    const std::string source = f.write_data("in/short.phy", "3 4\nnorth     ACGT\n");
    std::filesystem::create_directory(f.data + "in/Kavrelin_log.txt");
    source_list(f)->setCurrentIndex(2);
    choose_source(f, source);
    f.click("BitBtnTranslate");
    KAVR_TRY_VERIFY(!f.window->has_worker());
    // The reader's own words follow, then why no log was written.
    const std::string reason = "Computations ended with errors: the conversion of \"" + source + "\" into \"" +
                               f.data + "in/short.kzp\" failed: error in \"" + source + "\", line ";
    QVERIFY2(f.status().startsWith(QString::fromStdString(reason)), qPrintable(f.status()));
    QVERIFY2(f.status().endsWith(QString::fromStdString("; no log was written: the log \"" + f.data +
                                                        "in/Kavrelin_log.txt\" could not be opened: a folder has "
                                                        "its name")),
             qPrintable(f.status()));
    QVERIFY2(!f.status().contains("see the log"), qPrintable(f.status()));
    QVERIFY(!std::filesystem::exists(f.data + "in/short.kzp"));
  }

  // A conversion that succeeds where it can write no log beside its source
  // says so, and why, instead of "Computations are over" alone: a log there
  // would be another one. The status stays past the idle timer; the name of
  // the source's folder looks like markup, and the status's tooltip shows it
  // as it is.
  void convertedWithoutALogSaysSo() {
    qputenv("KAVR_SEED", "11");
    WindowFixture f;
    const std::string folder = f.data + "<b>bold folder/";
    const std::string source = f.write_data("<b>bold folder/two.phy", "2 4\nnorth     ACGT\nsouth     ACGA\n");
    std::filesystem::create_directory(folder + "Kavrelin_log.txt");
    source_list(f)->setCurrentIndex(2);
    choose_source(f, source);
    f.click("BitBtnTranslate");
    KAVR_TRY_VERIFY(!f.window->has_worker());
    QVERIFY(std::filesystem::exists(folder + "two.kzp"));
    const QString status = QString::fromStdString("Computations are over; no log was written: the log \"" + folder +
                                                  "Kavrelin_log.txt\" could not be opened: a folder has its name");
    QCOMPARE(f.status(), status);
    QCOMPARE(kavr_test::tooltip_shown(f.find("StatusBarKavrelin")), status);
    for (int tick = 0; tick < 120; ++tick) f.window->TimerKavrelinTimer();
    QCOMPARE(f.status(), status);
  }

  // A Quenzal set whose population files lie in the window's program folder,
  // named by a bare prefix, converts; one that lies nowhere is refused naming
  // the program folder, never the run's private folder the core ran in.
  void quenzalPopulationFilesInTheProgramFolder() {
    qputenv("KAVR_SEED", "11");
    const std::string set = KAVR_TEST_DATA "/convert/quenzal/";
    for (const char* groups : {"groups.grp", "missing.grp"}) {
      WindowFixture f;
      for (const char* pop : {"Swpop1.pop", "Swpop2.pop", "Swpop3.pop"})
        std::filesystem::copy_file(set + pop, f.program + pop);
      const std::string source = groups == std::string("groups.grp") ? f.copy_project(set + groups, groups)
                                                                     : f.write_data(groups, "1 One\npop9\n");
      const std::string matrix = f.copy_project(set + "dist.dis", "dist.dis");
      source_list(f)->setCurrentIndex(5);
      choose_source(f, source);
      f.prompts.chosen_files.push_back(QString::fromStdString(matrix));
      f.click("ButtonBrowseAMOVADistMatrix");
      f.find<QLineEdit>("EditGenericPopName")->setText("Sw");
      f.click("BitBtnTranslate");
      KAVR_TRY_VERIFY(!f.window->has_worker());
      const std::string log = TempFolder::read(f.data + "Kavrelin_log.txt");
      const std::string target = std::filesystem::path(source).replace_extension(".kzp").string();
      if (groups == std::string("groups.grp")) {
        QCOMPARE(f.status(), QString("Computations are over"));
        QVERIFY2(TempFolder::read(target).find("SampleName=\"Swpop3\"") != std::string::npos, log.c_str());
      } else {
        QVERIFY(!std::filesystem::exists(target));
        const std::size_t at = log.find("looked for \"Swpop9.pop\" in \"");
        QVERIFY2(at != std::string::npos, log.c_str());
        const std::string sentence = log.substr(at, log.find('\n', at) - at);
        QVERIFY2(sentence.find("in \"" + f.program + "\" (the program folder)") != std::string::npos, log.c_str());
        QVERIFY2(sentence.find("run-") == std::string::npos, log.c_str());
      }
      QVERIFY(!run_folders_left(f));
    }
  }
};

QTEST_MAIN(ConversionTest)
#include "conversion_qtest.moc"
