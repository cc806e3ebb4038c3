// The settings a run reads, kept by the window: one table of settings files,
// each written by hand beside a project and opened, reopened from the recent
// list, started and closed with no edit, then loaded and saved as another
// file; after each step the run computes what it computed from the file as
// it was (the "Active Tasks" of its report, and of the result page of the
// real core's run) and reads every value as it was. The boxes tick what a
// run computes, the opening's box names what none shows, the settings tree
// marks a node where a box under it is ticked, and an edit changes what it
// changes alone.
#include <QCheckBox>
#include <QLineEdit>

#include <sstream>
#include <string>
#include <vector>

#include "settings/settings_file.h"
#include "support/window_fixture.h"

using kavr_test::TempFolder;
using kavr_test::WindowFixture;

namespace {

// Genotypes of unknown phase at two loci, two samples in one group.
const std::string kUnphased =
    "[Profile]\n  Title=\"unphased\"\n  NbSamples=2\n  DataType=STANDARD\n  GenotypicData=1\n  GameticPhase=0\n"
    "  LocusSeparator=WHITESPACE\n  MissingData='?'\n[Data]\n  [[Samples]]\n"
    "    SampleName=\"s1\"\n    SampleSize=3\n    SampleData={\n      i1 1 A B\n           B A\n"
    "      i2 1 A A\n           B B\n      i3 1 A B\n           A A\n    }\n"
    "    SampleName=\"s2\"\n    SampleSize=3\n    SampleData={\n      j1 1 A A\n           A B\n"
    "      j2 1 B B\n           B A\n      j3 1 A B\n           B B\n    }\n"
    "  [[Structure]]\n    StructureName=\"one\"\n    NbGroups=1\n    Group={ \"s1\" \"s2\" }\n";

enum class Data { dna, unphased };

// The record a run of such a project reads the settings into: the project
// gives the data's kind before the report is printed.
settings record_for(Data data) {
  settings s(false);
  s.DataType = data == Data::dna ? 0 : 3;
  s.GenotypicData = data == Data::dna ? 0 : 1;
  s.GameticPhase = data == Data::dna ? 1 : 0;
  return s;
}

// The "Active Tasks" block a run's report prints for the settings file at
// `path`: the run's reader and its report.
std::string active_tasks(const std::string& path, Data data) {
  settings s = record_for(data);
  s.read_settings_file(my_string(path.c_str()));
  std::ostringstream report;
  s.print_settings(report);
  return report.str().substr(report.str().find(" Active Tasks:"));
}

// Every value a run reads from the settings file at `path`, as the settings
// writer lays them out (the phase key aside: the project's phase prevails).
std::string values_read(const std::string& path) {
  settings s(false);
  s.read_settings_file(my_string(path.c_str()));
  return settings_file_text(s);
}

// The example's settings with their key lines in the reverse order.
std::string example_keys_reversed() {
  std::istringstream in(TempFolder::read(KAVR_EXAMPLES "/two_regions.kzs"));
  std::vector<std::string> keys;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#' && line.find('=') != std::string::npos) keys.insert(keys.begin(), line);
  std::string text = "[Setting for Calculations]\n";
  for (const std::string& line : keys) text += line + "\n";
  return text;
}

// The example's settings with the line of `key` giving `value`.
std::string example_with(const std::string& key, const std::string& value) {
  std::string text = TempFolder::read(KAVR_EXAMPLES "/two_regions.kzs");
  const std::size_t at = text.find("\n" + key + "=") + 1;
  return text.replace(at, text.find('\n', at) - at, key + "=" + value);
}

struct Case {
  const char* name;
  Data data;
  std::string keys;      // under the section line
  const char* not_shown;  // what the opening's box names, or null for no box
};

std::vector<Case> cases() {
  return {
      {"mismatch alone", Data::dna,
       "TaskNumber=5\nHaplAMOVA=1\nComputePairwiseFST=1\nPrintFstVals=1\nNumBootExpDem=10\n",
       "an analysis that no box of the panels shows for these data: the mismatch distribution (task 4). A save keeps "
       "it as the file has it"},
      {"LD tables on DNA", Data::dna, "TaskNumber=17\nComputeDvalues=1\n",
       "an analysis that no box of the panels shows for these data: linkage disequilibrium (task 16). A save keeps it "
       "as the file has it"},
      {"a hexadecimal task number", Data::dna, "TaskNumber=0x603\n",
       "an analysis that no box of the panels shows for these data: linkage disequilibrium (task 16). A save keeps it "
       "as the file has it"},
      {"every task", Data::dna, "TaskNumber=-1\n",
       "analyses that no box of the panels shows for these data: the mismatch distribution (task 4), linkage "
       "disequilibrium (task 16), the comparisons of pairs of samples (task 1024), the matrix of distances between "
       "haplotypes (task 2048). A save keeps them as the file has them"},
      {"Ewens-Watterson key without its task", Data::dna, example_with("EwensWattersonHomozygosityTest", "1"),
       nullptr},
      {"exact LD test key without its task", Data::dna, example_with("MakeExactTestLD", "1"), nullptr},
      {"FST matrices not printed", Data::dna, example_with("PrintFstVals", "0"),
       "an analysis that no box of the panels shows for these data: the comparisons of pairs of samples (task "
       "1024). A save keeps it as the file has it"},
      {"standard indices", Data::dna, "TaskNumber=1\n", nullptr},
      {"Tajima's D", Data::dna, "TaskNumber=64\n", nullptr},
      {"Ewens-Watterson", Data::dna, "TaskNumber=128\n", nullptr},
      {"Chakraborty", Data::dna, "TaskNumber=256\n", nullptr},
      {"exact test of differentiation", Data::dna, "TaskNumber=8192\n", nullptr},
      {"Fu's FS", Data::dna, "TaskNumber=16384\n", nullptr},
      {"the example's task number alone", Data::dna, "TaskNumber=1539\n",
       "an analysis that no box of the panels shows for these data: the comparisons of pairs of samples (task "
       "1024). A save keeps it as the file has it"},
      {"the example", Data::dna, TempFolder::read(KAVR_EXAMPLES "/two_regions.kzs"), nullptr},
      {"the example's keys in reverse order", Data::dna, example_keys_reversed(), nullptr},
      {"two task lines", Data::dna, "TaskNumber=64\nTaskNumber=1\n", nullptr},
      {"reals of more digits than the layout's", Data::dna,
       "TaskNumber=3\nDeletionWeight=0.1234567\nAllowedLevelOfMissingData=0.000000001\nGammaAValue=12345.678901\n"
       "EpsilonValue=0.0000123456789\n",
       nullptr},
      {"likelihood-ratio LD test", Data::unphased,
       "TaskNumber=16\nMakeExactTestLD=0\nInitialCondEMLD=2\nMarkovChainStepsLD=10\n",
       "an analysis that no box of the panels shows for these data: the likelihood-ratio test of linkage "
       "disequilibrium (task 16). A save keeps it as the file has it"},
      {"Hardy-Weinberg key without its task", Data::unphased, example_with("MakeHWExactTest", "1"), nullptr},
  };
}

// The file's text: the example's as it is, the others under the section line.
std::string settings_text(const Case& c) {
  return c.keys.find("[Setting for Calculations]") != std::string::npos ? c.keys
                                                                         : "[Setting for Calculations]\n" + c.keys;
}

std::string project_text(Data data) {
  return data == Data::dna ? TempFolder::read(KAVR_EXAMPLES "/two_regions.kzp") : kUnphased;
}

// The box an opening shows for the case's file at `path`.
QString opening_box(const Case& c, const std::string& path) {
  return QString::fromStdString("The settings file \"" + path + "\" asks a run for " + c.not_shown +
                                " (Reset clears every analysis).");
}

// The image of the settings tree's node `caption`: 1 active, 0 inactive.
int node_image(WindowFixture& f, const char* caption) {
  for (QTreeWidgetItemIterator it(f.find<QTreeWidget>("TreeViewSettings")); *it; ++it)
    if ((*it)->text(0) == caption) return (*it)->data(0, Qt::UserRole).toInt();
  return -2;
}

// The texts of the boxes shown since the last call, which it forgets.
QStringList boxes_said(WindowFixture& f) {
  QStringList texts;
  for (const kavr_test::ShownBox& box : f.prompts.boxes) texts << box.text;
  f.prompts.boxes.clear();
  return texts;
}

}  // namespace

class KeptSettingsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() { qputenv("KAVR_SEED", "4242"); }

  // The table: each settings file is the project's own ("Use associated
  // settings"), opened with the tool bar's dialog, reopened from the recent
  // list and started with the real core; closing saves the panels into the
  // interface settings; then Load and "Save settings as". At every step the
  // file read by a run lists the same tasks and holds the same values.
  void keptThroughOpeningStartClosingAndSaveAs() {
    for (const Case& c : cases()) {
      const QString what = c.name;
      WindowFixture f({}, false);
      const std::string p = f.write_data("p.kzp", project_text(c.data));
      const std::string kzs = f.write_data("p.kzs", settings_text(c));
      const std::string original = f.write_data("original.kzs", settings_text(c));
      f.make_window();
      const std::string tasks = active_tasks(original, c.data);
      const std::string values = values_read(original);
      const auto kept = [&](const std::string& path, const char* step) {
        const QString where = what + ", " + step;
        QVERIFY2(active_tasks(path, c.data) == tasks, qPrintable(where));
        QVERIFY2(values_read(path) == values, qPrintable(where));
      };
      f.trigger("MenuUseAssociatedSettings");
      QVERIFY(f.find<QCheckBox>("CheckBoxUseAssociatedSettings")->isChecked());

      // Opened: the box names what no box shows, and the file keeps it.
      f.prompts.chosen_files.push_back(QString::fromStdString(p));
      f.click("ToolButtonOpen");
      QCOMPARE(f.window->project_path(), p);
      const QStringList said = boxes_said(f);
      const QStringList expected = c.not_shown ? QStringList{opening_box(c, kzs)} : QStringList{};
      QVERIFY2(said == expected, qPrintable(what + ": " + said.join(" | ")));
      kept(kzs, "opened");

      // Reopened from the recent list: said again, kept again.
      f.trigger("Project1");
      QVERIFY2(boxes_said(f) == said, qPrintable(what));
      kept(kzs, "reopened");

      // Started: the run lists the tasks of the file as it was.
      f.click("ToolButtonStart");
      QVERIFY2(f.window->has_worker(), qPrintable(what));
      KAVR_TRY_VERIFY(!f.window->has_worker());
      QVERIFY2(boxes_said(f).isEmpty(), qPrintable(what));
      kept(kzs, "started");
      const std::string page = TempFolder::read(f.data + "p.res/p.htm");
      QVERIFY2(page.find(tasks) != std::string::npos, qPrintable(what + ": the result page's tasks"));

      // Closed: the interface settings take the panels, which show the file.
      f.click("ToolButtonClose");
      QVERIFY2(boxes_said(f).isEmpty(), qPrintable(what));
      kept(f.program + "kav_run.kzs", "closed");
      kept(kzs, "closed");

      // Loaded into the panels of the project opened again and saved as another file.
      f.prompts.chosen_files.push_back(QString::fromStdString(p));
      f.click("ToolButtonOpen");
      f.prompts.chosen_files.push_back(QString::fromStdString(original));
      f.trigger("MenuLoadSettings");
      const std::string saved = f.data + "saved.kzs";
      f.prompts.saved_files.push_back(QString::fromStdString(saved));
      f.trigger("MenuSaveSettingsAs");
      kept(saved, "loaded and saved as");
      kept(original, "loaded and saved as");
    }
  }

  // A save after an edit changes what the edit changed alone: Tajima's D
  // ticked and the standard indices unticked change their bits, a count
  // typed its key; the mismatch distribution asked without a fit, the AMOVA
  // and pairwise keys without their tasks stay as the file has them.
  void anEditChangesWhatItChangesAlone() {
    WindowFixture f;
    f.trigger("MenuUseAssociatedSettings");
    const std::string keys = "HaplAMOVA=1\nComputePairwiseFST=1\nPrintFstVals=1\nNumBootExpDem=10\n";
    const std::string kzs = f.write_data("p.kzs", "[Setting for Calculations]\nTaskNumber=5\n" + keys);
    const std::string expected =
        f.write_data("expected.kzs", "[Setting for Calculations]\nTaskNumber=68\n" + keys + "NumSimulFuTest=77\n");
    f.prompts.chosen_files.push_back(QString::fromStdString(f.write_data("p.kzp", project_text(Data::dna))));
    f.click("ToolButtonOpen");
    QCOMPARE(boxes_said(f).size(), 1);
    f.trigger("MenuNeutralityTests");
    f.click("CheckBoxTajimaD");
    QLineEdit* simulations = f.find<QLineEdit>("EditNumSamplesTajimaDTest");
    simulations->selectAll();
    QTest::keyClicks(simulations, "77");
    f.trigger("MenuMolecularDiversity");
    f.click("CheckBoxStandardDivIndices");
    f.trigger("MenuSaveSettings");
    QVERIFY(boxes_said(f).isEmpty());
    QCOMPARE(values_read(kzs), values_read(expected));
    QCOMPARE(active_tasks(kzs, Data::dna), active_tasks(expected, Data::dna));
  }

  // A box is ticked where a run on the data computes its analysis: a key no
  // run reads without its task ticks none, nor does a task without the keys
  // its box stands for. The tree marks a node where a box under it is ticked.
  void boxesShowWhatARunComputes() {
    const struct {
      const char* name;
      Data data;
      std::string text;
      std::vector<const char*> ticked;
      std::vector<const char*> unticked;
      std::vector<const char*> active;    // nodes of the settings tree
      std::vector<const char*> inactive;
    } rows[] = {
        {"Fu's FS alone", Data::dna, "[Setting for Calculations]\nTaskNumber=16385\n",
         {"CheckBoxFuFS", "CheckBoxStandardDivIndices"}, {"CheckBoxTajimaD"},
         {"Neutrality tests", "Molecular diversity indices", "Calculation settings"}, {"Mismatch distribution"}},
        {"Tajima's D alone", Data::dna, "[Setting for Calculations]\nTaskNumber=64\n", {"CheckBoxTajimaD"},
         {"CheckBoxFuFS"}, {"Neutrality tests", "Calculation settings"}, {"Molecular diversity indices"}},
        {"Ewens-Watterson key", Data::dna, example_with("EwensWattersonHomozygosityTest", "1"),
         {"CheckBoxAMOVA", "CheckBoxPairwiseFST"}, {"CheckBoxEwensWatterson"}, {"AMOVA"}, {"Neutrality tests"}},
        {"exact LD test key", Data::dna, example_with("MakeExactTestLD", "1"), {},
         {"CheckBoxLinkageDiseqHaplot"}, {}, {"Pairwise linkage", "Linkage disequilibrium"}},
        {"LD test with its task", Data::dna, example_with("TaskNumber", "1555").replace(0, 0, ""), {}, {}, {}, {}},
        {"FST matrices not printed", Data::dna, example_with("PrintFstVals", "0"), {"CheckBoxAMOVA"},
         {"CheckBoxPairwiseFST", "CheckBoxCompPairwiseDiffs"}, {"Genetic structure"}, {"Population comparisons"}},
        {"Hardy-Weinberg key", Data::unphased, example_with("MakeHWExactTest", "1"), {}, {"CheckBoxHWTest"}, {},
         {"Hardy-Weinberg"}},
        {"the likelihood-ratio test", Data::unphased,
         "[Setting for Calculations]\nTaskNumber=16\nInitialCondEMLD=2\nMarkovChainStepsLD=10\n", {},
         {"CheckBoxLinkageDiseqGenot"}, {}, {"Pairwise linkage"}},
    };
    for (const auto& row : rows) {
      const QString what = row.name;
      WindowFixture f;
      f.trigger("MenuUseAssociatedSettings");
      TempFolder::write(f.data + "p.kzs", row.text);
      f.prompts.chosen_files.push_back(QString::fromStdString(f.write_data("p.kzp", project_text(row.data))));
      f.click("ToolButtonOpen");
      for (const char* box : row.ticked) QVERIFY2(f.find<QCheckBox>(box)->isChecked(), qPrintable(what + ": " + box));
      for (const char* box : row.unticked)
        QVERIFY2(!f.find<QCheckBox>(box)->isChecked(), qPrintable(what + ": " + box));
      for (const char* node : row.active) QVERIFY2(node_image(f, node) == 1, qPrintable(what + ": " + node));
      for (const char* node : row.inactive) QVERIFY2(node_image(f, node) == 0, qPrintable(what + ": " + node));
    }
  }
};

QTEST_MAIN(KeptSettingsTest)
#include "kept_settings_qtest.moc"
