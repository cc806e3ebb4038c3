// Opening and closing files in the window: a project from the tool bar with
// its pages, trees and names; the caption with the path as it is; a batch with both trees and an entry's outline
// on selection; failed and refused openings; a header a run refuses told at
// opening; the recent list and its menu;
// the settings saved back only into the file they came from; one box for
// all an opening says; the folders the file dialogs start in.
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QWindow>

#include <sys/stat.h>

#include <algorithm>
#include <sstream>

#include "platform/qt/prompts.h"
#include "settings/settings_file.h"
#include "support/window_fixture.h"

using kavr_test::small_project;
using kavr_test::TempFolder;
using kavr_test::WindowFixture;

namespace {

QStringList node_images(QTreeWidget* tree) {
  QStringList images;
  for (QTreeWidgetItemIterator it(tree); *it; ++it)
    images << QString("%1/%2").arg((*it)->data(0, Qt::UserRole).toInt()).arg((*it)->data(0, Qt::UserRole + 1).toInt());
  return images;
}

}  // namespace

class OpenTest : public QObject {
  Q_OBJECT

 public:
  // Offscreen, one screen of 1024 x 768: the boxes an opening shows fit it.
  static void initMain() {
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen")
      qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" KAVR_TEST_DATA "/gui/screen_1024.json");
  }

 private Q_SLOTS:
  void projectFromToolBar() {
    WindowFixture f;
    const std::string path = f.copy_project(KAVR_EXAMPLES "/two_regions.kzp", "two_regions.kzp");
    f.prompts.chosen_files.push_back(QString::fromStdString(path));
    f.click("ToolButtonOpen");
    QCOMPARE(f.prompts.dialog_titles, std::vector<QString>{"Open Kavrelin project or batch file"});
    QVERIFY(f.prompts.boxes.empty());

    QCOMPARE(f.window->windowTitle(), QString::fromStdString("Kavrelin " KAVR_VERSION " [" + path + "]"));
    QCOMPARE(f.page_in_front(), QString("TabSheetProject"));
    for (const char* page : {"TabSheetProject", "TabSheetGroupMaker", "TabSheetSettings"}) QVERIFY2(f.tab_shown(page), page);
    for (const char* page : {"TabSheetAbout", "TabSheetBatch"}) QVERIFY2(!f.tab_shown(page), page);
    for (const char* button : {"ToolButtonClose", "ToolButtonViewProject", "ToolButtonViewLogFile", "ToolButtonResults",
                               "ToolButtonStart"})
      QVERIFY2(f.enabled(button), button);
    for (const char* button : {"ToolButtonPause", "ToolButtonStop"}) QVERIFY2(!f.enabled(button), button);
    for (const char* item : {"MenuViewProject", "MenuViewResults", "MenuViewLogFile"})
      QVERIFY2(f.action(item)->isEnabled(), item);

    QCOMPARE(f.tree("TreeViewProject"),
             QStringList({"Samples", "  North harbour", "  North cliffs", "  South bay", "  South point", "Groups",
                          "  Group 1", "    North harbour", "    North cliffs", "  Group 2", "    South bay",
                          "    South point"}));
    QCOMPARE(node_images(f.find<QTreeWidget>("TreeViewProject")),
             QStringList({"4/4", "18/5", "18/5", "18/5", "18/5", "4/4", "2/4", "18/5", "18/5", "2/4", "18/5", "18/5"}));
    QCOMPARE(f.tree("TreeViewResultingStructure"),
             QStringList({"Genetic Structure", "  Group 1", "    North harbour", "    North cliffs", "  Group 2",
                          "    South bay", "    South point"}));
    QStringList rows;
    auto* list = f.find<QTreeWidget>("ListViewStructureEditor");
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      rows << list->topLevelItem(i)->text(0) + " " + list->topLevelItem(i)->text(1);
    QCOMPARE(rows, QStringList({"1 North harbour", "1 North cliffs", "2 South bay", "2 South point"}));

    QCOMPARE(f.label("LabelProjectTitleOutput"), QString("Coastal villages: control-region fragments"));
    QCOMPARE(f.label("LabelProjectFileNameInfo"), QString::fromStdString(path));
    QCOMPARE(f.label("LabelResultFileOutput"), QString::fromStdString(f.data + "two_regions.res/two_regions_main.htm"));
    QCOMPARE(f.window->result_page_path(), f.data + "two_regions.res/two_regions_main.htm");
    QCOMPARE(f.window->log_file_path(), f.data + "two_regions.res/Kavrelin_log.txt");

    QCOMPARE(TempFolder::read(f.program + "recent_pro.txt"), "1\n" + path + "\n");
    QVERIFY(!f.window->findChild<QAction*>("MenuRecentProjectsEmpty"));
    QCOMPARE(f.action("Project1")->text(), QString::fromStdString(path));
  }

  void batchOfThree() {
    WindowFixture f;
    f.write_data("p1.kzp", small_project("first", {"a1", "a2"}));
    f.write_data("sub/p2.kzp", small_project("second", {"b1"}));
    f.write_data("p3.kzp", small_project("third", {"c1"}));
    // ".kzb" anywhere in the file name makes a batch.
    const std::string batch = f.write_data("set.kzb.bak", "p1.kzp\n\nsub/p2.kzp\np3.kzp");
    f.window->open_file_by_name(batch);

    QVERIFY(f.window->batch_flag());
    QCOMPARE(f.page_in_front(), QString("TabSheetBatch"));
    QVERIFY(f.tab_shown("TabSheetBatch"));
    QVERIFY(!f.enabled("ToolButtonResults"));
    QVERIFY(f.enabled("ToolButtonStart"));
    const QStringList entries({"Project list", "  1 : p1.kzp", "  2 : sub/p2.kzp", "  3 : p3.kzp"});
    QCOMPARE(f.tree("TreeViewProject"), entries);
    QCOMPARE(f.tree("TreeViewBatch"), entries);
    QCOMPARE(node_images(f.find<QTreeWidget>("TreeViewBatch")), QStringList({"0/0", "18/5", "18/5", "18/5"}));
    QCOMPARE(f.label("LabelNumFilesOutput"), QString("3"));
    // The first entry's outline is shown; selecting another shows its own.
    QCOMPARE(f.label("LabelProjectTitleOutput"), QString("first"));
    auto* tree = f.find<QTreeWidget>("TreeViewProject");
    QCOMPARE(tree->currentItem()->text(0), QString("Project list"));
    tree->setCurrentItem(tree->topLevelItem(0)->child(1));
    QCOMPARE(f.label("LabelProjectTitleOutput"), QString("second"));
    QCOMPARE(f.label("LabelProjectFileNameInfo"), QString::fromStdString(f.data + "sub/p2.kzp"));
    QCOMPARE(f.window->project_path(), batch);
    QCOMPARE(f.tree("TreeViewProject"), entries);  // the trees stay
    tree->setCurrentItem(tree->topLevelItem(0));
    QCOMPARE(f.label("LabelProjectTitleOutput"), QString("second"));

    const std::string empty = f.write_data("empty.kzb", "");
    f.window->open_file_by_name(empty);
    QCOMPARE(f.tree("TreeViewBatch"), QStringList({"Project list", "  empty batch file"}));
    QCOMPARE(f.label("LabelNumFilesOutput"), QString("0"));
    tree->setCurrentItem(tree->topLevelItem(0)->child(0));
    QCOMPARE(f.label("LabelProjectTitleOutput"), QString("second"));
  }

  // A file that cannot be opened, a missing one or a pipe (never opened, so
  // that nothing waits on it), leaves nothing open.
  void failedOpeningLeavesNothingOpen() {
    WindowFixture f;
    const std::string good = f.write_data("good.kzp", small_project("good", {"s"}));
    const std::string fifo = f.data + "pipe.kzp";
    QCOMPARE(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
      std::string path;
      std::string said;
    } cases[] = {
        {f.data + "missing.kzp", "Cannot open file " + f.data + "missing.kzp"},
        {fifo, "Cannot open file " + fifo +
                   ": not a regular file but a pipe, a device or a folder; only regular files are read."},
    };
    for (const auto& c : cases) {
      f.prompts.boxes.clear();
      f.window->open_file_by_name(good);
      QVERIFY(f.enabled("ToolButtonStart"));
      f.window->open_file_by_name(c.path);
      QCOMPARE(f.prompts.boxes.size(), 1u);
      QCOMPARE(f.prompts.boxes[0].caption, QString("Kavrelin " KAVR_VERSION));
      QCOMPARE(f.prompts.boxes[0].text, QString::fromStdString(c.said));
      QCOMPARE(f.window->windowTitle(), QString("Kavrelin " KAVR_VERSION));
      QCOMPARE(f.window->project_path(), std::string());
      QCOMPARE(f.page_in_front(), QString("TabSheetAbout"));
      for (const char* button : {"ToolButtonStart", "ToolButtonClose", "ToolButtonResults", "ToolButtonViewLogFile"})
        QVERIFY2(!f.enabled(button), button);
      QVERIFY(!f.tab_shown("TabSheetProject"));
      QCOMPARE(TempFolder::read(f.program + "recent_pro.txt"), "1\n" + good + "\n");
    }
  }

  void refusedPathsLeaveTheOpenFile() {
    WindowFixture f;
    const std::string good = f.write_data("good.kzp", small_project("good", {"s"}));
    f.window->open_file_by_name(good);
    // A batch whose lines end with a carriage return alone would be one entry.
    const std::string mac = f.write_data("mac.kzb", "p1.kzp\rp2.kzp\r");
    // Fewer characters than the room, more bytes: told in bytes, the unit the room is counted in.
    std::string non_latin = f.data;
    for (int k = 0; k < 190; ++k) non_latin += "\u00e9";
    non_latin += ".kzp";
    QVERIFY(QString::fromStdString(non_latin).size() < 398);
    const struct {
      std::string path;
      const char* caption;
      std::string text;
    } cases[] = {
        {f.data + "a\nb.kzp", "Invalid file name",
         "The path \"" + f.data + "a\nb.kzp\" holds a line break: Kavrelin cannot hand it to its computations."},
        {f.data + std::string(399, 'x') + ".kzp", "Invalid file name", ""},
        {mac, "Invalid input file format",
         "\"" + mac +
             "\", line 1: the lines end with a carriage return alone (the line ends of old Mac files); expected line "
             "feeds, alone or after a carriage return: save the file with Unix or Windows line ends."},
        {non_latin, "Invalid file name",
         "The path \"" + non_latin + "\" takes " + std::to_string(non_latin.size()) +
             " bytes, more than the 398 bytes a path may take: Kavrelin cannot hand it to its computations."},
    };
    for (const auto& c : cases) {
      f.prompts.boxes.clear();
      f.window->open_file_by_name(c.path);
      QCOMPARE(f.prompts.boxes.size(), 1u);
      QCOMPARE(f.prompts.boxes[0].caption, QString(c.caption));
      if (!c.text.empty()) QCOMPARE(f.prompts.boxes[0].text, QString::fromStdString(c.text));
      QCOMPARE(f.window->project_path(), good);
      QCOMPARE(f.label("LabelProjectTitleOutput"), QString("good"));
      QVERIFY(f.enabled("ToolButtonStart"));
    }
  }

  // A header that a run refuses, a section out of its order, or line ends
  // that make the file one line, is told at every opening, with the file, the
  // line and the reader's words;
  // the project opens all the same, and once mended, opening it says nothing,
  // by name or from the recent list. Line ends a run reads say nothing.
  void refusedHeaderToldAtOpening() {
    const std::string sound = small_project("p", {"a", "b"});
    const auto with = [&sound](const std::string& from, const std::string& to) {
      std::string text = sound;
      text.replace(text.find(from), from.size(), to);
      return text;
    };
    const auto line_ends = [&sound](const std::string& line_end) {
      std::string text;
      for (const char c : sound) text += c == '\n' ? line_end : std::string(1, c);
      return text;
    };
    const struct {
      const char* what;
      std::string text;
      std::string said;  // after the file's name
      const char* title = "p";
    } cases[] = {
        {"a misspelt header after the samples", with("  [[Structure]]", "  [[Structur]]"),
         "line 18: \"[[Structur]]\" names no section: the sections of [Data] are [[DistanceMatrix]], "
         "[[HaplotypeDefinition]], [[Samples]], [[Structure]] and [[Mantel]]."},
        {"a header after the last sample's closing brace", with("    }\n  [[Structure]]", "    }  [[Structure]]"),
         "line 17: \"[[Structure]]\" stands after a closing brace, on the brace's line, where a run does not read a "
         "header: put it on a line of its own."},
        {"a header with misshapen brackets", with("  [[Structure]]", "  [[Structure}}"),
         "line 18: \"[[Structure}}\" names no section (write [[Structure]], alone on its line): the sections of [Data] "
         "are [[DistanceMatrix]], [[HaplotypeDefinition]], [[Samples]], [[Structure]] and [[Mantel]]."},
        {"a structure's name holding the Mantel header",
         with("StructureName = \"one\"", "StructureName = \"x } [[Mantel]]\""),
         "line 19: \"[[Mantel]]\" stands between quotation marks, where a run still takes it for the header of its "
         "section, which would begin on this line: take it out of the quoted text."},
        // Lines ended by a carriage return alone are one line to every reader: nothing of it is outlined.
        {"old Mac line ends", line_ends("\r"),
         "line 1: the lines end with a carriage return alone (the line ends of old Mac files); expected line feeds, "
         "alone or after a carriage return: save the file with Unix or Windows line ends.",
         ""},
        {"CR LF line ends written again in text mode", line_ends("\r\r\n"), ""},
        {"a carriage return inside the first line", "# a\r project\n" + sound, ""},
        {"a sample's data under a misspelt keyword", with("SampleData", "SampleDta"),
         "line 10: a block of data begins here without the keyword \"SampleData\" after the name \"a\": a run would "
         "pass over these data and read no sample from them. Begin a sample's data with SampleData = { (or "
         "SampleData = EXTERN \"file\"), written as one word."},
        // A section out of order, at the run's line in its words.
        {"the structure above the samples", with("  [[Samples]]\n", "  [[Structure]]\n  [[Samples]]\n"),
         "line 7: the [[Structure]] section begins here, before the [[Samples]] section: a run reads each section "
         "once, in this order: [Profile], [Data], [[HaplotypeDefinition]] and [[DistanceMatrix]] (either first), "
         "[[Samples]], [[Structure]], [[Mantel]]. Move it after the samples."},
        {"a second structure after the structure", sound + "  [[Structure]]\n    Group = { \"b\" }\n",
         "line 22: a second [[Structure]] section begins here: a run reads each section once, in this order: "
         "[Profile], [Data], [[HaplotypeDefinition]] and [[DistanceMatrix]] (either first), [[Samples]], "
         "[[Structure]], [[Mantel]]."},
        {"the profile after the structure", sound + "\n[Profile]\n",
         "line 23: the [Profile] section begins here, after the [[Structure]] section, where a run does not read it: "
         "a run reads each section once, in this order: [Profile], [Data], [[HaplotypeDefinition]] and "
         "[[DistanceMatrix]] (either first), [[Samples]], [[Structure]], [[Mantel]]. Move it before [Data]."},
        // A group read otherwise than it looks written, at the run's line in its words.
        {"a group's list that takes in the next group's line",
         with("NbGroups = 1\n    Group = { \"a\" \"b\" }", "NbGroups = 2\n    Group = { \"a\"\n    Group = { \"b\" }"),
         "line 22: Group #1 has no closing brace above this \"Group\" line, whose names a run would read as Group "
         "#1's. End Group #1 with \"}\" after its last name."},
        {"the last group unclosed, a group too few",
         with("NbGroups = 1\n    Group = { \"a\" \"b\" }", "NbGroups = 2\n    Group = { \"a\" \"b\""),
         "line 21: Invalid number of groups defined. 2 were expected, while 1 have been found! Group #1, begun on "
         "line 21, has no closing brace: its list took in every line after it. End it with \"}\" after its last "
         "name."},
        // A sample's name a run refuses, at its own line, not at its data's.
        {"a sample's name holding \"#\"", with("SampleName = \"b\"", "SampleName = \"b #2\""),
         "line 13: The value of \"SampleName\" is a name between quotation marks (SampleName = \"north\"); the "
         "samples after it would be lost."},
        {"a sample's name without its closing quotation mark", with("SampleName = \"b\"", "SampleName = \"b"),
         "line 13: The value of \"SampleName\" is a name between quotation marks (SampleName = \"north\"); the "
         "samples after it would be lost."},
        {"a sample's name without quotation marks", with("SampleName = \"a\"", "SampleName = a"),
         "line 8: The value of \"SampleName\" is a name between quotation marks (SampleName = \"north\"); the "
         "samples after it would be lost."},
        // The number of groups as the run's copy holds it, its note gone.
        {"two groups declared, a note after the number, one given", with("NbGroups = 1", "NbGroups = 2   # two"),
         "line 20: Invalid number of groups defined. 2 were expected, while 1 have been found! Write a \"Group\" line "
         "with its names between braces for each group declared, or give \"NbGroups\" on line 20 the number of "
         "groups written."},
        {"a name between quotation marks beside a group's brace",
         with("Group = { \"a\" \"b\" }", "Group = \"a\" { \"b\" }"),
         "line 21: Group #1 holds \"a\" before its opening brace, where a run reads no name of the group. Write every "
         "name of a group between its two braces (Group = { \"north\" \"east\" })."},
        {"a sound project", sound, ""},
    };
    for (const auto& c : cases) {
      WindowFixture f;
      const std::string path = f.write_data("p.kzp", c.text);
      // Caption, then text, of each box.
      QStringList told;
      if (!c.said.empty())
        told << "Kavrelin " KAVR_VERSION
             << QString::fromStdString("\"" + path + "\", " + c.said +
                                       "\n\nA run refuses the project at this line and computes nothing for it. "
                                       "\"View project\" opens it in the text editor; open it again once the line is "
                                       "mended.");
      const auto boxes_shown = [&f] {
        QStringList shown;
        for (const auto& box : f.prompts.boxes) shown << box.caption << box.text;
        f.prompts.boxes.clear();
        return shown;
      };
      f.window->open_file_by_name(path);
      QCOMPARE(boxes_shown(), told);
      QCOMPARE(f.window->project_path(), path);
      QCOMPARE(f.label("LabelProjectTitleOutput"), QString(c.title));
      QCOMPARE(f.page_in_front(), QString("TabSheetProject"));
      for (const char* button : {"ToolButtonStart", "ToolButtonViewProject"}) QVERIFY2(f.enabled(button), button);
      f.trigger("Project1");
      QCOMPARE(boxes_shown(), told);

      f.write_data("p.kzp", sound);
      f.window->open_file_by_name(path);
      f.trigger("Project1");
      QCOMPARE(boxes_shown(), QStringList());
    }
  }

  // An entry of a batch is told as it is shown, the first one at the
  // opening, once per opening of the batch.
  void refusedHeaderOfABatchEntry() {
    WindowFixture f;
    std::string broken = small_project("second", {"b"});
    broken.replace(broken.find("[[Structure]]"), 13, "[[Structur]]");
    const std::string entry = f.write_data("sub/p2.kzp", broken);
    f.write_data("p1.kzp", small_project("first", {"a"}));
    const std::string batch = f.write_data("set.kzb", "sub/p2.kzp\np1.kzp\n");
    const QString told = QString::fromStdString(
        "\"" + entry +
        "\", line 13: \"[[Structur]]\" names no section: the sections of [Data] are [[DistanceMatrix]], "
        "[[HaplotypeDefinition]], [[Samples]], [[Structure]] and [[Mantel]].\n\nA run refuses the project at this "
        "line and computes nothing for it. Mend the line in a text editor and open the batch again.");
    auto* tree = f.find<QTreeWidget>("TreeViewProject");
    for (int opening = 0; opening < 2; ++opening) {
      f.prompts.boxes.clear();
      if (opening == 0)
        f.window->open_file_by_name(batch);
      else
        f.trigger("Project1");
      QCOMPARE(f.label("LabelProjectTitleOutput"), QString("second"));
      tree->setCurrentItem(tree->topLevelItem(0)->child(1));
      QCOMPARE(f.label("LabelProjectTitleOutput"), QString("first"));
      tree->setCurrentItem(tree->topLevelItem(0)->child(0));
      QCOMPARE(f.label("LabelProjectTitleOutput"), QString("second"));
      QCOMPARE(f.prompts.boxes.size(), 1u);
      QCOMPARE(f.prompts.boxes[0].text, told);
      QCOMPARE(f.window->project_path(), batch);
      QVERIFY(f.enabled("ToolButtonStart"));
    }
  }

  void recentListKeepsTen() {
    WindowFixture f;
    std::vector<std::string> paths;
    for (int k = 1; k <= 11; ++k) {
      paths.push_back(f.write_data("p" + std::to_string(k) + ".kzp", small_project("p" + std::to_string(k), {"s"})));
      f.window->open_file_by_name(paths.back());
    }
    std::string expected = "10\n";
    for (int k = 11; k >= 2; --k) expected += paths[k - 1] + "\n";
    QCOMPARE(TempFolder::read(f.program + "recent_pro.txt"), expected);
    QCOMPARE(f.find<QMenu>("MenuRecentProjects")->actions().size(), 10);
    QCOMPARE(f.action("Project1")->text(), QString::fromStdString(paths[10]));
    QCOMPARE(f.action("Project10")->text(), QString::fromStdString(paths[1]));

    // Choosing a listed file reopens it and moves it to the front.
    f.trigger("Project6");  // p6
    QCOMPARE(f.window->project_path(), paths[5]);
    QCOMPARE(f.label("LabelProjectTitleOutput"), QString("p6"));
    QCOMPARE(f.action("Project1")->text(), QString::fromStdString(paths[5]));
    QCOMPARE(f.action("Project2")->text(), QString::fromStdString(paths[10]));
    QCOMPARE(f.find<QMenu>("MenuRecentProjects")->actions().size(), 10);

    // Opening a listed file by name does the same, without duplicates.
    f.window->open_file_by_name(paths[9]);
    QCOMPARE(f.window->recent_projects().front(), paths[9]);
    QCOMPARE(f.window->recent_projects().size(), 10u);
  }

  // The caption shows the path as it is, also where it holds "[*]", which
  // Qt takes for the place of its "modified" mark; opened by name and from
  // the recent list.
  void captionShowsThePathAsItIs() {
    WindowFixture f;
    std::vector<std::string> paths;
    for (const char* name : {"data[*]/two_regions.kzp", "a[*][*]b/[*]p.kzp", "q[*/p[*.kzp"})
      paths.push_back(f.write_data(name, small_project("p", {"s"})));
    const auto shown = [&f] { return f.window->windowHandle()->title(); };
    const auto caption = [](const std::string& path) {
      return QString::fromStdString("Kavrelin " KAVR_VERSION " [" + path + "]");
    };
    for (const std::string& path : paths) {
      f.window->open_file_by_name(path);
      QCOMPARE(shown(), caption(path));
    }
    f.trigger("Project3");
    QCOMPARE(f.window->project_path(), paths[0]);
    QCOMPARE(shown(), caption(paths[0]));
    f.click("ToolButtonClose");
    QCOMPARE(shown(), QString("Kavrelin " KAVR_VERSION));
  }

  void closeProject() {
    WindowFixture f;
    f.window->open_file_by_name(f.copy_project(KAVR_EXAMPLES "/two_regions.kzp", "two_regions.kzp"));
    f.click("ToolButtonClose");
    QCOMPARE(f.window->windowTitle(), QString("Kavrelin " KAVR_VERSION));
    QCOMPARE(f.label("LabelProjectTitleOutput"), QString("none"));
    QCOMPARE(f.label("LabelProjectFileNameInfo"), QString("no file opened yet"));
    QCOMPARE(f.tree("TreeViewProject"), QStringList({"no samples", "no groups"}));
    QCOMPARE(f.page_in_front(), QString("TabSheetAbout"));
    for (const char* page : {"TabSheetProject", "TabSheetGroupMaker", "TabSheetBatch", "TabSheetSettings"})
      QVERIFY2(!f.tab_shown(page), page);
    for (const char* button : {"ToolButtonStart", "ToolButtonClose", "ToolButtonResults", "ToolButtonViewProject",
                               "ToolButtonViewLogFile", "ToolButtonPause", "ToolButtonStop"})
      QVERIFY2(!f.enabled(button), button);
    QVERIFY(std::filesystem::exists(f.program + "Kavrelin.ini"));
  }

  // With associated settings: a project, a batch, then Open cancelled. The
  // project's settings are saved back byte for byte as shipped, and the
  // batch's panels, which show the interface settings, go back into the
  // interface file alone. One project after another leaves the first one's
  // file as it was too.
  void settingsGoBackWhereTheyCameFrom() {
    WindowFixture f({}, false);
    const std::string interface = "[Setting for Calculations]\nTaskNumber=2\n";
    TempFolder::write(f.program + "kav_run.kzs", interface);
    f.make_window();
    f.find<QCheckBox>("CheckBoxUseAssociatedSettings")->setChecked(true);
    const std::string shipped = TempFolder::read(KAVR_EXAMPLES "/two_regions.kzs");
    const std::string project = f.copy_project(KAVR_EXAMPLES "/two_regions.kzp", "two_regions.kzp");
    f.copy_project(KAVR_EXAMPLES "/two_regions.kzs", "two_regions.kzs");
    f.write_data("p1.kzp", small_project("first", {"a"}));
    const std::string batch = f.write_data("set.kzb", "p1.kzp\n");
    const auto open = [&f](const std::string& path) {
      f.prompts.chosen_files.push_back(QString::fromStdString(path));
      f.click("ToolButtonOpen");
    };

    open(project);
    QCOMPARE(f.window->current_settings_path(), f.data + "two_regions.kzs");
    open(batch);
    QCOMPARE(f.window->current_settings_path(), f.program + "kav_run.kzs");
    QCOMPARE(TempFolder::read(f.data + "two_regions.kzs"), shipped);
    f.click("ToolButtonOpen");  // cancelled
    QVERIFY(f.window->batch_flag());  // still the batch
    QCOMPARE(TempFolder::read(f.data + "two_regions.kzs"), shipped);
    QVERIFY(TempFolder::read(f.program + "kav_run.kzs").find("\nTaskNumber=2\n") != std::string::npos);
    QVERIFY(!std::filesystem::exists(f.data + "p1.kzs"));

    const std::string other = f.copy_project(KAVR_EXAMPLES "/two_regions.kzp", "other.kzp");
    TempFolder::write(f.data + "other.kzs", interface);
    open(project);
    open(other);
    QCOMPARE(f.window->current_settings_path(), f.data + "other.kzs");
    f.click("ToolButtonOpen");  // cancelled
    QCOMPARE(TempFolder::read(f.data + "two_regions.kzs"), shipped);
    QVERIFY(TempFolder::read(f.data + "other.kzs").find("\nTaskNumber=2\n") != std::string::npos);
  }

  // With the open project's own settings file read-only and a panel edited,
  // an opening says once, after the file is chosen, that what the panels
  // show is not kept: from the tool bar (a file new to the recent list or
  // listed in it), the File menu or the recent list. Whatever else the
  // opening has to say (a header a run refuses, a file that cannot be
  // opened, the target's own settings file cut short, empty or without its
  // section line, said once though a listed file's is loaded twice) stands
  // in the same box. A cancelled dialog says nothing and leaves the project,
  // its panels and its file as they were. Load says of such a file in a box
  // of its own. The panels then show what a run computes with from that
  // file, which is left as it is.
  void oneBoxForOneOpening() {
    enum Way { tool_bar, file_menu, recent_list, load };
    // The settings file beside the target (Load: the one loaded).
    enum Settings { none, cut, empty, whole, unread, old_mac, long_key, blanked };
    settings theirs;
    theirs.DeletionWeight = 2.5;
    theirs.NumPermMantel = 99;
    const std::string written = settings_file_text(theirs);
    QVERIFY(written.size() > 8192);
    // Its section line deleted: none of its keys is read.
    std::string unread_text = written;
    const std::size_t section_line = unread_text.find("[Setting for Calculations]\n");
    unread_text.erase(section_line, 27);
    int key_lines = 0;
    std::istringstream lines(unread_text);
    for (std::string line; std::getline(lines, line);) key_lines += line.find('=') != std::string::npos && line[0] != '#';
    const std::size_t task_line = unread_text.find("\nTaskNumber=") + 1;
    // Its lines ended by a carriage return alone, read as one line; one line
    // of a key too long to quote whole in a box.
    std::string old_mac_text = written;
    std::replace(old_mac_text.begin(), old_mac_text.end(), '\n', '\r');
    const std::string long_key_text = "# by hand\n" + std::string(4000, 'x') + "=1\n";
    // A save into the file itself killed once it blanked what its first
    // block does not cover, the file's first line the user's comment.
    std::string blanked_text = "# tuned for the lake samples\n" + written;
    std::fill(blanked_text.begin() + 4096, blanked_text.end(), '\0');
    // The project's own file, which Start writes; the file loaded, which only Save as does.
    const std::string own_tail =
        " The panels show the defaults; the file is left as it is until \"Save settings\" or Start writes what they "
        "show into it with \"Use associated settings\" ticked, or \"Save settings as ...\" does.";
    const std::string loaded_tail =
        " The panels show the defaults; the file is left as it is until \"Save settings as ...\" writes what they show "
        "into it.";
    const std::string unread_said =
        "The settings file \"KZS\" holds no line \"[Setting for Calculations]\", the section a run reads its keys "
        "from: its " + std::to_string(key_lines) + " key lines (the first, TaskNumber on line " +
        std::to_string(std::count(unread_text.begin(), unread_text.begin() + static_cast<long>(task_line), '\n') + 1) +
        ", under no section line) are not read, so a run takes the defaults and computes nothing. Write the line "
        "\"[Setting for Calculations]\" above its keys, or save the settings into it again.";
    const std::string old_mac_said =
        "The settings file \"KZS\", line 1: the lines end with a carriage return alone (the line ends of old Mac "
        "files); expected line feeds, alone or after a carriage return: save the file with Unix or Windows line ends. "
        "A run reads it as one line, which holds no key it reads, so it takes the defaults and computes nothing.";
    const std::string long_key_said =
        "The settings file \"KZS\" holds no line \"[Setting for Calculations]\", the section a run reads its keys "
        "from: its one key line (" + std::string(200, 'x') + "[... 4000 bytes in all] on line 2, under no section "
        "line) is not read, so a run takes the defaults and computes nothing. Write the line \"[Setting for "
        "Calculations]\" above its keys, or save the settings into it again.";
    const std::string cut_said =
        "The settings file \"KZS\" ends at its line 253, before the line of NumPermMantel, the last key a save "
        "writes, as a save cut short leaves it (a full disk, a file-size limit, a program killed while saving): the "
        "keys after its end are not read as they were saved. Save the settings into it again.";
    const std::string blanked_said =
        "The settings file \"KZS\" holds a NUL byte on its line " +
        std::to_string(std::count(blanked_text.begin(), blanked_text.begin() + 4096, '\n') + 1) +
        ", as a save cut short leaves it (a full disk, a file-size limit, a program killed while saving): its keys "
        "are not read as they were saved. Save the settings into it again.";
    const std::string empty_said =
        "The settings file \"KZS\" is empty, as a save cut short leaves it (a full disk, a file-size limit, a "
        "program killed while saving): it holds no settings, so a run takes the defaults and computes nothing. Save "
        "the settings into it again.";
    const struct {
      const char* what;
      Way way;
      const char* target;  // empty: the dialog is cancelled
      std::string also;    // said after the panels not kept; TARGET: the target's path, KZS: its settings file
      Settings beside = none;
      bool interface_unread = false;  // the interface settings hold no key a run reads
    } cases[] = {
        {"tool bar, a new file", tool_bar, "new.kzp", ""},
        {"tool bar, a listed file", tool_bar, "listed.kzp", ""},
        {"File menu", file_menu, "new.kzp", ""},
        {"recent list", recent_list, "listed.kzp", ""},
        {"tool bar, a header a run refuses", tool_bar, "refused.kzp",
         "\"TARGET\", line 13: \"[[Structur]]\" names no section: the sections of [Data] are [[DistanceMatrix]], "
         "[[HaplotypeDefinition]], [[Samples]], [[Structure]] and [[Mantel]].\n\nA run refuses the project at this "
         "line and computes nothing for it. \"View project\" opens it in the text editor; open it again once the line "
         "is mended."},
        {"recent list, a header a run refuses", recent_list, "refused.kzp",
         "\"TARGET\", line 13: \"[[Structur]]\" names no section: the sections of [Data] are [[DistanceMatrix]], "
         "[[HaplotypeDefinition]], [[Samples]], [[Structure]] and [[Mantel]].\n\nA run refuses the project at this "
         "line and computes nothing for it. \"View project\" opens it in the text editor; open it again once the line "
         "is mended."},
        {"tool bar, a file gone", tool_bar, "gone.kzp", "Cannot open file TARGET"},
        {"recent list, a file gone", recent_list, "gone.kzp", "Cannot open file TARGET"},
        {"tool bar, cancelled", tool_bar, "", ""},
        {"tool bar, a listed file, its settings cut short", tool_bar, "listed.kzp", cut_said, cut},
        {"recent list, its settings cut short", recent_list, "listed.kzp", cut_said, cut},
        {"File menu, a listed file, its settings empty", file_menu, "listed.kzp", empty_said, empty},
        {"tool bar, a new file, its settings whole", tool_bar, "new.kzp", "", whole},
        {"Load, a file cut short", load, "listed.kzp", cut_said, cut},
        {"tool bar, a listed file, its settings blanked by a killed save", tool_bar, "listed.kzp", blanked_said,
         blanked},
        {"Load, a file blanked by a killed save", load, "listed.kzp", blanked_said, blanked},
        {"tool bar, a new file, its settings without their section line", tool_bar, "new.kzp",
         unread_said + own_tail, unread},
        {"recent list, its settings without their section line", recent_list, "listed.kzp", unread_said + own_tail,
         unread},
        {"Load, a file without its section line", load, "listed.kzp", unread_said + loaded_tail, unread},
        {"tool bar, a new file, its settings' lines ended by a carriage return alone", tool_bar, "new.kzp",
         old_mac_said + own_tail, old_mac},
        {"recent list, its settings' lines ended by a carriage return alone", recent_list, "listed.kzp",
         old_mac_said + own_tail, old_mac},
        {"Load, a file whose lines end with a carriage return alone", load, "listed.kzp", old_mac_said + loaded_tail,
         old_mac},
        {"tool bar, a new file, its settings one long key line", tool_bar, "new.kzp", long_key_said + own_tail,
         long_key},
        // The panels show the project's own file: the interface settings,
        // loaded before it, are not said.
        {"tool bar, a new file, the interface settings' keys not read", tool_bar, "new.kzp", "", whole, true},
    };
    for (const auto& c : cases) {
      WindowFixture f;
      for (const std::string& above : {f.tmp.at(""), f.data, f.program}) QCOMPARE(::chmod(above.c_str(), 0755), 0);
      std::string refused = small_project("refused", {"b"});
      refused.replace(refused.find("[[Structure]]"), 13, "[[Structur]]");
      const std::string target = *c.target ? f.data + c.target : std::string();
      for (const char* listed : {"listed.kzp", "refused.kzp", "gone.kzp"}) {
        f.window->open_file_by_name(f.write_data(listed, std::string(listed) == "refused.kzp"
                                                             ? refused
                                                             : small_project(listed, {"b"})));
      }
      std::filesystem::remove(f.data + "gone.kzp");
      if (std::string(c.target) == "new.kzp") f.write_data("new.kzp", small_project("new", {"b"}));
      const std::string project = f.write_data("a.kzp", small_project("a", {"s"}));
      const std::string kzs = f.data + "a.kzs";
      // Values no run of the target's file computes with where that file
      // lacks their keys (cut short or empty): the panels must drop them.
      settings saved;
      saved.NumPermutationsAMOVA = 1000;
      saved.GibbsBurnIn = 12345;
      saved.MismatchSpatialExpNumParams = 2;
      saved.EMNumZipRandOrders = 5;
      QVERIFY(saved.write_settings_file(my_string(kzs.c_str())));
      const std::string beside = target.empty() ? std::string() : target.substr(0, target.size() - 3) + "kzs";
      const std::string beside_text = c.beside == cut        ? written.substr(0, 8192)
                                      : c.beside == empty    ? std::string()
                                      : c.beside == unread   ? unread_text
                                      : c.beside == old_mac  ? old_mac_text
                                      : c.beside == long_key ? long_key_text
                                      : c.beside == blanked  ? blanked_text
                                                             : written;
      if (c.beside != none) TempFolder::write(beside, beside_text);
      f.find<QCheckBox>("CheckBoxUseAssociatedSettings")->setChecked(true);
      f.window->open_file_by_name(project);
      auto* permutations = f.find<QLineEdit>("EditNumPermAMOVA");
      QCOMPARE(permutations->text(), QString("1000"));
      permutations->setText("2345");
      // The user's own files, the settings file made read-only.
      const std::string interface = f.program + "kav_run.kzs";
      if (c.interface_unread) TempFolder::write(interface, "TaskNumber=1\n");
      const std::string interface_before = TempFolder::read(interface);
      for (const std::string& folder : {f.data, f.program}) kavr_test::EffectiveNobody::give(folder);
      QCOMPARE(::chmod(kzs.c_str(), 0444), 0);
      const std::string before = TempFolder::read(kzs);
      f.prompts.boxes.clear();
      {
        const kavr_test::EffectiveNobody acting;
        if (c.way == recent_list) {
          const auto& listed = f.window->recent_projects();
          const auto at = std::find(listed.begin(), listed.end(), target);
          QVERIFY2(at != listed.end(), c.what);
          f.trigger(qPrintable(QString("Project%1").arg(at - listed.begin() + 1)));
        } else if (c.way == load) {
          f.prompts.chosen_files.push_back(QString::fromStdString(beside));
          f.click("BitBtnLoadSetings");
        } else {
          if (!target.empty()) f.prompts.chosen_files.push_back(QString::fromStdString(target));
          if (c.way == tool_bar) f.click("ToolButtonOpen");
          else f.trigger("MenuOpenProject");
        }
      }
      QCOMPARE(TempFolder::read(kzs), before);
      if (target.empty()) {
        QVERIFY2(f.prompts.boxes.empty(), c.what);
        QCOMPARE(f.window->project_path(), project);
        QCOMPARE(permutations->text(), QString("2345"));
        continue;
      }
      QString told = c.way == load ? QString()
                                   : QString::fromStdString("The settings were not saved into \"" + kzs +
                                                            "\": this user may not write it (Permission denied). The "
                                                            "file is left unchanged.\n\nWhat the panels show is not "
                                                            "kept.");
      if (!c.also.empty())
        told += (told.isEmpty() ? "" : "\n\n") + QString::fromStdString(c.also)
                                                   .replace("TARGET", QString::fromStdString(target))
                                                   .replace("KZS", QString::fromStdString(beside));
      QVERIFY2(f.prompts.boxes.size() == 1u, c.what);
      QCOMPARE(f.prompts.boxes[0].caption, QString("Kavrelin " KAVR_VERSION));
      QCOMPARE(f.prompts.boxes[0].text, told);
      QCOMPARE(TempFolder::read(interface), interface_before);
      // With its OK button on the screen.
      const QSize box = platform_qt::informed_box_size(f.window.get(), f.prompts.boxes[0].caption, told);
      QVERIFY2(box.width() <= 1024 && box.height() <= 768,
               qPrintable(QString("%1: %2 x %3").arg(c.what).arg(box.width()).arg(box.height())));
      const std::string opened = c.way == load ? project : std::string(c.target) == "gone.kzp" ? std::string() : target;
      QCOMPARE(f.window->project_path(), opened);
      if (c.beside == none) continue;
      // A run of that file, which read it into a fresh record, computes with what the panels show.
      QVERIFY2(settings_file_holds(beside, f.window->calculation_settings(), false), c.what);
      QCOMPARE(permutations->text(), QString(c.beside == cut || c.beside == blanked ? "0" : "1000"));
      QCOMPARE(TempFolder::read(beside), beside_text);
    }
  }

  // Associated settings switched on with nothing open show the defaults,
  // which no file gave: opening a project then leaves the interface file as
  // it was.
  void defaultsOfNoFileAreNotSaved() {
    WindowFixture f({}, false);
    const std::string interface = "[Setting for Calculations]\nTaskNumber=2\n";
    TempFolder::write(f.program + "kav_run.kzs", interface);
    f.make_window();
    f.find<QCheckBox>("CheckBoxUseAssociatedSettings")->setChecked(true);
    f.window->open_file_by_name(f.write_data("p.kzp", small_project("p", {"s"})));
    QCOMPARE(TempFolder::read(f.program + "kav_run.kzs"), interface);
  }

  // The open and conversion dialogs start beside the open file, else beside
  // the file opened last, also in a window started afterwards.
  void dialogsStartBesideTheFiles() {
    WindowFixture f;
    f.click("ToolButtonOpen");
    const std::string project = f.write_data("sub/p.kzp", small_project("p", {"s"}));
    f.window->open_file_by_name(project);
    f.click("ToolButtonOpen");
    f.click("ButtonBrowseSourceFileName");
    f.click("ButtonBrowseAMOVADistMatrix");
    f.click("ToolButtonClose");
    f.click("ToolButtonOpen");
    f.window.reset();
    f.make_window();
    f.click("ButtonBrowseSourceFileName");
    const QString sub = QString::fromStdString(f.data + "sub/");
    QCOMPARE(f.prompts.dialog_folders, std::vector<QString>({"", sub, sub, sub, sub, sub}));
  }
};

QTEST_MAIN(OpenTest)
#include "open_qtest.moc"
