// The settings pages of the window: the settings object shown in the
// controls and saved back, settings files loaded, saved and reset through
// the dialogs, the panels each kind of data allows, the settings tree and
// the analysis switches.
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "output/sum_stat.h"
#include "platform/core/replacement_file.h"
#include "settings/settings_file.h"
#include "support/window_fixture.h"

// The mounts' own steps, checked as QTest checks.
#define KAVR_MOUNT_CHECK(ok, what) QTest::qVerify((ok), #ok, std::string(what).c_str(), __FILE__, __LINE__)
#include "support/test_mounts.h"

using kavr_test::FinishAtEnd;
using kavr_test::SteppedCore;
using kavr_test::TempFolder;
using kavr_test::WindowFixture;

namespace {

std::string golden_path(const std::string& name) { return std::string(KAVR_TEST_DATA "/gui/settings/") + name; }

// A project text of any kind: samples named s1.., the first `grouped` of
// them in one group.
std::string project(const char* type, bool genotypic, bool phase_known, bool recessive, int samples, int grouped,
                    bool mantel = false) {
  std::string text = "[Profile]\n  Title = \"kind\"\n  NbSamples = " + std::to_string(samples) + "\n  DataType = " + type +
                     "\n  GenotypicData = " + (genotypic ? "1" : "0") + "\n  GameticPhase = " + (phase_known ? "1" : "0") +
                     "\n  RecessiveData = " + (recessive ? "1" : "0") + "\n[Data]\n  [[Samples]]\n";
  for (int k = 1; k <= samples; ++k)
    text += "    SampleName = \"s" + std::to_string(k) + "\"\n    SampleSize = 1\n    SampleData = EXTERN \"s" +
            std::to_string(k) + ".txt\"\n";
  if (grouped > 0) {
    text += "  [[Structure]]\n    StructureName = \"st\"\n    NbGroups = 1\n    Group = {";
    for (int k = 1; k <= grouped; ++k) text += " \"s" + std::to_string(k) + "\"";
    text += " }\n";
  }
  if (mantel) text += "[[Mantel]]\n";
  return text;
}

struct Kind {
  const char* name;
  std::string text;  // empty: no project open
};

std::vector<Kind> kinds() {
  return {{"dna", project("DNA", false, true, false, 3, 3)},
          {"microsat_unphased", project("MICROSAT", true, false, false, 3, 3)},
          {"standard_phased", project("STANDARD", true, true, false, 3, 3)},
          {"frequency", project("FREQUENCY", false, true, false, 3, 3)},
          {"recessive", project("STANDARD", true, false, true, 3, 3)},
          {"none", ""}};
}

// The settings-file lines without comments and empty lines.
std::string keys_of(const std::string& path) {
  std::istringstream in(TempFolder::read(path));
  std::string line, keys;
  while (std::getline(in, line))
    if (!line.empty() && line[0] != '#' && line.find('=') != std::string::npos) keys += line + "\n";
  return keys;
}

// Opens a DNA project and presses Start.
void start_on_dna(WindowFixture& f) {
  f.window->open_file_by_name(f.write_data("r.kzp", project("DNA", false, true, false, 3, 3)));
  f.click("ToolButtonStart");
}

void open_kind(WindowFixture& f, const Kind& kind) {
  if (!kind.text.empty()) f.window->open_file_by_name(f.write_data(std::string(kind.name) + ".kzp", kind.text));
}

void load_through_dialog(WindowFixture& f, const std::string& path) {
  f.prompts.chosen_files.push_back(QString::fromStdString(path));
  f.trigger("MenuLoadSettings");
}

void save_through_dialog(WindowFixture& f, const std::string& path) {
  f.prompts.saved_files.push_back(QString::fromStdString(path));
  f.trigger("MenuSaveSettingsAs");
}

// While it lives, the entry `name` of the folder a save's judgement ended
// in trades places with `other` there once, between that judgement and the
// pin of what it found, as another member could make it; no name: nothing.
class SwapWhileJudged {
 public:
  SwapWhileJudged(const std::string& name, const std::string& other) {
    if (name.empty()) return;
    name_ = name;
    other_ = other;
    platform::between_judgement_and_pin = [](int folder, const std::string& judged) {
      if (judged != name_) return;
      QCOMPARE(::renameat2(folder, other_.c_str(), folder, name_.c_str(), RENAME_EXCHANGE), 0);
      platform::between_judgement_and_pin = nullptr;
    };
  }
  ~SwapWhileJudged() { platform::between_judgement_and_pin = nullptr; }
  SwapWhileJudged(const SwapWhileJudged&) = delete;
  SwapWhileJudged& operator=(const SwapWhileJudged&) = delete;

 private:
  static inline std::string name_, other_;
};

bool node_image_is(WindowFixture& f, const char* caption, int image) {
  for (QTreeWidgetItemIterator it(f.find<QTreeWidget>("TreeViewSettings")); *it; ++it)
    if ((*it)->text(0) == caption) return (*it)->data(0, Qt::UserRole).toInt() == image;
  return false;
}
int node_image(WindowFixture& f, const char* caption) {
  for (QTreeWidgetItemIterator it(f.find<QTreeWidget>("TreeViewSettings")); *it; ++it)
    if ((*it)->text(0) == caption) return (*it)->data(0, Qt::UserRole).toInt();
  return -2;
}

}  // namespace

class SettingsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Every key with a distinctive value: loaded, shown, saved for each kind of
  // data, and what comes back is the golden of that kind, every value as the
  // file has it but the phase the project gives; the analyses no box shows
  // for the data are named once.
  void roundTripByKind() {
    const std::string by_sites = "the mismatch distribution (task 4), Tajima's D (task 64), Fu's FS (task 16384)";
    const std::map<std::string, std::string> not_shown = {
        {"microsat_unphased", by_sites},
        {"standard_phased", by_sites},
        {"frequency",
         "the mismatch distribution (task 4), linkage disequilibrium (task 16), Tajima's D (task 64), Fu's FS "
         "(task 16384)"},
        {"recessive", by_sites}};
    for (const Kind& kind : kinds()) {
      WindowFixture f;
      open_kind(f, kind);
      load_through_dialog(f, golden_path("distinct.kzs"));
      const std::string saved = f.data + "saved.kzs";
      save_through_dialog(f, saved);
      const std::string golden = golden_path(std::string("roundtrip_") + kind.name + ".txt");
      if (qEnvironmentVariableIsSet("KAVR_REGENERATE")) TempFolder::write(golden, keys_of(saved));
      QVERIFY2(keys_of(saved) == TempFolder::read(golden), kind.name);
      const auto named = not_shown.find(kind.name);
      QCOMPARE(f.prompts.boxes.size(), std::size_t{named == not_shown.end() ? 0u : 1u});
      if (named != not_shown.end())
        QCOMPARE(f.prompts.boxes[0].text,
                 QString::fromStdString("The settings file \"" + golden_path("distinct.kzs") +
                                        "\" asks a run for analyses that no box of the panels shows for these data: " +
                                        named->second + ". A save keeps them as the file has them (Reset clears "
                                        "every analysis)."));
    }
  }

  // One table over the conversions and the rows whose value depends on the
  // data: what is typed or loaded, and the key line saved; a value loaded
  // that the panels show otherwise is saved as it was loaded.
  void editCases() {
    const struct {
      const char* what;
      int kind;                 // index into kinds()
      const char* settings;     // keys loaded first ("" for none)
      const char* control;      // an edit to type into, or null
      const char* text;
      const char* expected;     // a key line of the saved file, or null for a refused save
      const char* refusal = nullptr;  // the message of a refused save, naming what the user sees
    } cases[] = {
        {"1e6 read by Trunc", 0, "", "EditNumStepsMKVChainHW", "1e6", "MarkovChainStepsHW=1000000"},
        {"1e6 refused by Int", 0, "", "EditNumPermAMOVA", "1e6", nullptr,
         "\"1e6\" is not a valid whole number for \"Number of permutations\" in the panel \"AMOVA\"."},
        {"text refused by Real", 0, "", "EditDelWeight", "abc", nullptr,
         "\"abc\" is not a valid number for \"Deletions\" in the panel \"General settings\"."},
        {"text refused by Trunc", 0, "", "EditNumStepsMKVChainHW", "1x", nullptr,
         "\"1x\" is not a valid number for \"Steps in Markov chain\" in the panel \"Hardy-Weinberg equilibrium\"."},
        {"2.9 truncated", 2, "", "EditNumDememoStepsPopDiff", "2.9", "NumDememoPopDiff=2"},
        {"real in C locale", 0, "", "EditDelWeight", "0.25", "DeletionWeight=0.250000"},
        {"whole haplotype kept with unknown phase", 1, "TypeOfTestHW=1\n", nullptr, nullptr, "TypeOfTestHW=1"},
        {"whole haplotype with known phase", 2, "TypeOfTestHW=1\n", nullptr, nullptr, "TypeOfTestHW=1"},
        {"threshold 0.05 off the list kept", 1, "FrequencyThreshold=0.05\n", nullptr, nullptr,
         "FrequencyThreshold=5.000000e-02"},
        {"epsilon off the list kept", 1, "EpsilonValue=0.003\n", nullptr, nullptr, "EpsilonValue=3.000000e-03"},
        {"theta 15 kept, unknown phase", 1, "ComputeTheta=15\n", nullptr, nullptr, "ComputeTheta=15"},
        {"theta 15, known phase", 2, "ComputeTheta=15\n", nullptr, nullptr, "ComputeTheta=15"},
        {"both expansions", 0, "TaskNumber=4\nMismatchDemogExp=1\nMismatchSpatialExp=1\n", nullptr, nullptr,
         "TaskNumber=4"},
        {"expansions are both kept", 0, "TaskNumber=4\nMismatchDemogExp=1\nMismatchSpatialExp=1\n", nullptr, nullptr,
         "MismatchSpatialExp=1"},
        {"percent of recombination steps", 1, "", "EditPercentRecStepsGSP", "12.5",
         "GibbsPercentageOfRecSteps=0.125000"},
        {"unknown phase keeps shared haplotypes", 1, "EliminateRedondHaplodefs=1\n", nullptr, nullptr,
         "EliminateRedondHaplodefs=1"},
        {"known phase keeps the EM fields", 2, "InitialConditionsEM=33\nEMUseZipper=1\n", "EditNumStartingPointsEM",
         "7", "InitialConditionsEM=33"},
        {"inbreeding keys untouched", 1, "EMEstimateInbreedingCoeff=1\nEMInbreedingFixedVal=0.5\n", nullptr, nullptr,
         "EMInbreedingFixedVal=0.500000"},
        {"one sample keeps pairwise FST", 3, "TaskNumber=1024\nComputePairwiseFST=1\n", nullptr, nullptr,
         "ComputePairwiseFST=1"},
        {"2048 keeps the project's matrix", 0,
         "TaskNumber=2048\nComputeDistanceMatrixAMOVA=0\nComputeConventionalFST=1\n", nullptr, nullptr,
         "ComputeDistanceMatrixAMOVA=0"},
    };
    const std::vector<Kind> all = kinds();
    for (const auto& c : cases) {
      WindowFixture f;
      Kind kind = c.kind == 3 ? Kind{"single", project("DNA", false, true, false, 1, 1)} : all[c.kind];
      open_kind(f, kind);
      if (*c.settings) {
        TempFolder::write(f.data + "case.kzs", std::string("[Setting for Calculations]\n") + c.settings);
        load_through_dialog(f, f.data + "case.kzs");
      }
      if (c.control) f.find<QLineEdit>(c.control)->setText(c.text);
      const std::string saved = f.data + "saved.kzs";
      save_through_dialog(f, saved);
      if (!c.expected) {
        QVERIFY2(!std::filesystem::exists(saved), c.what);
        QCOMPARE(f.prompts.boxes.size(), std::size_t{1});
        QCOMPARE(f.prompts.boxes[0].text, QString(c.refusal));
        continue;
      }
      const std::string keys = keys_of(saved);
      QVERIFY2(keys.find(std::string(c.expected) + "\n") != std::string::npos, c.what);
    }
  }

  // A settings file of "TaskNumber" alone, loaded and saved with no edit,
  // keeps the tasks a run lists on its page, for every kind of data, where a
  // box stands for the task alone; "Standard diversity indices" shows the
  // task's bit, whatever the key of that name says, so the reverse adds no
  // task.
  void taskNumberAloneKeepsItsTasks() {
    // The titles of the tasks listed on a run's page for the settings file at `path`.
    const auto tasks_listed = [](const std::string& path, const settings& kind) {
      settings read = kind;
      read.read_settings_file(my_string(path.c_str()));
      std::ostringstream out;
      read.print_settings(out);
      std::istringstream in(out.str().substr(out.str().find(" Active Tasks:")));
      QStringList titles;
      std::string line, before;
      while (std::getline(in, line)) {
        if (line.find_first_not_of(' ') != std::string::npos && line.find_first_not_of(" -") == std::string::npos)
          titles << QString::fromStdString(before).trimmed();
        before = line;
      }
      return titles;
    };
    const struct {
      const char* keys;
      bool standard_shown;  // the task's bit is set
    } files[] = {
        {"TaskNumber=1539\n", true},
        {"TaskNumber=1\n", true},
        {"TaskNumber=2\n", false},
        {"TaskNumber=128\n", false},
        {"TaskNumber=256\n", false},
        {"TaskNumber=1024\n", false},
        {"TaskNumber=2048\n", false},
        {"TaskNumber=4096\n", false},
        {"TaskNumber=8192\n", false},
        {"TaskNumber=32768\n", false},
        {"TaskNumber=65536\n", false},
        {"TaskNumber=1539\nComputeStandardDiversityIndices=0\n", true},
        {"TaskNumber=2\nComputeStandardDiversityIndices=1\n", false},
    };
    for (const Kind& kind : kinds()) {
      for (const auto& file : files) {
        const QString what = QString("%1: %2").arg(kind.name, QString(file.keys).replace('\n', ' '));
        WindowFixture f;
        open_kind(f, kind);
        const std::string loaded = f.data + "alone.kzs";
        TempFolder::write(loaded, std::string("[Setting for Calculations]\n") + file.keys);
        load_through_dialog(f, loaded);
        QVERIFY2(f.find<QCheckBox>("CheckBoxStandardDivIndices")->isChecked() == file.standard_shown, qPrintable(what));
        const std::string saved = f.data + "saved.kzs";
        save_through_dialog(f, saved);
        const settings& shown = f.window->calculation_settings();
        const QStringList listed = tasks_listed(loaded, shown);
        QVERIFY2(listed.contains("Standard indices:") == file.standard_shown, qPrintable(what));
        QCOMPARE(tasks_listed(saved, shown), listed);
      }
    }
  }

  // Each analysis box checked alone adds its own bit to the task mask.
  void taskBits() {
    const struct {
      const char* box;
      int bit;
    } cases[] = {{"CheckBoxHWTest", 32},           {"CheckBoxLinkageDiseqGenot", 16},
                 {"CheckBoxStandardDivIndices", 1}, {"CheckBoxMolDivIndices", 2},
                 {"CheckBoxUseEMAlgorithm", 8},     {"CheckBoxUseGSPAlgorithm", 8},
                 {"CheckBoxAMOVA", 512},            {"CheckBoxLocusByLocusAMOVA", 512},
                 {"CheckBoxPairwiseFST", 1024},     {"CheckBoxCompPairwiseDiffs", 1024},
                 {"CheckBoxExactTestPopDiff", 8192}, {"CheckBoxGenotypeAssignment", 32768},
                 {"CheckBoxEwensWatterson", 128},   {"CheckBoxChakrabortyTest", 256},
                 {"CheckBoxCompMantelTest", 65536}};
    for (const auto& c : cases) {
      WindowFixture f;
      f.window->open_file_by_name(f.write_data("u.kzp", project("STANDARD", true, false, false, 3, 3)));
      f.find<QCheckBox>(c.box)->setChecked(true);
      f.trigger("MenuSaveSettings");
      QCOMPARE(f.window->calculation_settings().TaskNumber, c.bit);
    }
    const struct {
      const char* box;
      int bit;
    } known[] = {{"CheckBoxDemogExpansion", 4}, {"CheckBoxEstHaplFreqHaplData", 8}, {"CheckBoxTajimaD", 64},
                 {"CheckBoxFuFS", 16384},       {"CheckBoxLinkageDiseqHaplot", 16}};
    for (const auto& c : known) {
      WindowFixture f;
      f.window->open_file_by_name(f.write_data("d.kzp", project("DNA", false, true, false, 3, 3)));
      f.find<QCheckBox>(c.box)->setChecked(true);
      f.trigger("MenuSaveSettings");
      QCOMPARE(f.window->calculation_settings().TaskNumber, c.bit);
    }
    WindowFixture f;
    f.window->open_file_by_name(f.write_data("d.kzp", project("DNA", false, true, false, 3, 3)));
    f.find<QRadioButton>("RadioButtonHaplDefDistMatPolymControl")->setChecked(true);
    f.trigger("MenuSaveSettings");
    QCOMPARE(f.window->calculation_settings().TaskNumber, 2048);
  }

  // 12.109: the controls each kind of data leaves enabled (E), disabled (D),
  // shown (S) or hidden (H), checked (C) or unchecked (U).
  void panelsByKind() {
    const struct {
      const char* kind;
      std::string text;
      const char* expected;
    } cases[] = {
        {"dna", project("DNA", false, true, false, 3, 3),
         "PanelGenotypeAssignment:D PanelHardyWeinberg:D CheckBoxThetaHom:E CheckBoxThetaS:E CheckBoxThetaK:E "
         "CheckBoxThetaPi:E PanelGammaAValueAMOVA:S PanelDNAMutWeights:S CheckBoxPopSpecificFST:S PanelPopComp:E "
         "PanelMismatchDistribution:E PanelNeutralityTests:E"},
        {"microsat unphased", project("MICROSAT", true, false, false, 3, 3),
         "PanelLinkageDisequilibriumGenotypic:E PanelHaplFreqGenotypic:E PanelMismatchDistribution:D "
         "PanelNeutralityTests:D CheckBoxThetaHom:DU CheckBoxThetaPi:DU CheckBoxComputeMSN:HD CheckBoxCompMSTMolDiv:HD "
         "PanelGammaAValueAMOVA:H PanelDNAMutWeights:H PanelPopDiffExactTest:E"},
        {"recessive unphased", project("STANDARD", true, false, true, 3, 3), "PanelPopDiffExactTest:D"},
        {"frequency", project("FREQUENCY", false, true, false, 3, 3),
         "PanelCompDistAMOVA:H PanelCompDistPopComp:H CheckBoxLocusByLocusAMOVA:DU GroupBoxMolDiversity:D"},
        {"no structure", project("DNA", false, true, false, 3, 0), "PanelAMOVA:D CheckBoxAMOVA:U"},
        {"one sample", project("DNA", false, true, false, 1, 1),
         "PanelPopComp:D PanelPopDiffExactTest:D CheckBoxPairwiseFST:U CheckBoxExactTestPopDiff:U"},
    };
    for (const auto& c : cases) {
      WindowFixture f;
      f.window->open_file_by_name(f.write_data("k.kzp", c.text));
      for (const QString& item : QString(c.expected).split(' ')) {
        const QStringList parts = item.split(':');
        const QByteArray name = parts[0].toLatin1();
        QWidget* control = f.find(name.constData());
        for (const QChar state : parts[1]) {
          const QString what = QString("%1 %2 %3").arg(c.kind, parts[0], state);
          if (state == 'E') QVERIFY2(f.enabled(name.constData()), qPrintable(what));
          if (state == 'D') QVERIFY2(!f.enabled(name.constData()), qPrintable(what));
          if (state == 'S') QVERIFY2(!control->isHidden(), qPrintable(what));
          if (state == 'H') QVERIFY2(control->isHidden(), qPrintable(what));
          if (state == 'C') QVERIFY2(qobject_cast<QAbstractButton*>(control)->isChecked(), qPrintable(what));
          if (state == 'U') QVERIFY2(!qobject_cast<QAbstractButton*>(control)->isChecked(), qPrintable(what));
        }
      }
    }
    // FREQUENCY data take the conventional statistics whatever is chosen.
    WindowFixture f;
    f.window->open_file_by_name(f.write_data("k.kzp", project("FREQUENCY", false, true, false, 3, 3)));
    for (const char* list : {"ComboBoxDistChoiceAMOVA", "ComboBoxDistChoicePopComp"})
      for (int index : {0, 1}) {
        f.find<QComboBox>(list)->setCurrentIndex(index);
        // Either list's change reaches the other, whose FREQUENCY rule ends
        // both at the conventional statistics.
        QCOMPARE(f.find<QComboBox>("ComboBoxDistChoiceAMOVA")->currentIndex(), 2);
        QCOMPARE(f.find<QComboBox>("ComboBoxDistChoicePopComp")->currentIndex(), 2);
        QVERIFY(!f.enabled("PanelCompDistAMOVA") && !f.enabled("PanelCompDistPopComp"));
      }
  }

  void treeNodesByPhase() {
    const struct {
      std::string text;
      int nodes;
    } cases[] = {{project("DNA", false, true, false, 3, 3), 16},
                 {project("STANDARD", true, true, false, 3, 3), 16},
                 {project("MICROSAT", true, false, false, 3, 3), 18}};
    for (const auto& c : cases) {
      WindowFixture f;
      f.window->open_file_by_name(f.write_data("t.kzp", c.text));
      QCOMPARE(f.tree("TreeViewSettings").size(), c.nodes);
      auto* tree = f.find<QTreeWidget>("TreeViewSettings");
      QCOMPARE(tree->currentItem()->text(0), QString("KAVRELIN SETTINGS"));
      QCOMPARE(f.find<QStackedWidget>("PanelSettingsPanes")->currentWidget()->objectName(), QString("PanelBlank"));
      for (const char* caption : {"Calculation settings", "Genetic structure", "Linkage disequilibrium",
                                  "General settings", "Neutrality tests", "GSP algorithm", "EM algorithm"}) {
        const int index = f.window->settings_node_index(caption);
        if (index < 0) continue;
        QTreeWidgetItemIterator it(tree);
        for (int k = 0; k < index; ++k) ++it;
        QCOMPARE((*it)->text(0), QString(caption));
      }
      if (c.nodes == 16) QCOMPARE(f.window->settings_node_index("EM algorithm"), -1);
    }
    // Reopening a project of another kind: the indices follow the new tree.
    WindowFixture f;
    f.window->open_file_by_name(f.write_data("a.kzp", project("MICROSAT", true, false, false, 3, 3)));
    f.find<QCheckBox>("CheckBoxHWTest")->setChecked(true);
    f.window->open_file_by_name(f.write_data("b.kzp", project("DNA", false, true, false, 3, 3)));
    QCOMPARE(f.tree("TreeViewSettings").size(), 16);
    QVERIFY(node_image_is(f, "Linkage disequilibrium", 0));
    QCOMPARE(node_image(f, "KAVRELIN SETTINGS"), -1);
    QCOMPARE(node_image(f, "General settings"), -1);
  }

  // A pipe or a folder at "temptree.tmp" is never opened: the opening goes
  // on with the tree shown, says so once in its box, and the next opening
  // says nothing of it; the entry is left as it stands.
  void treeFileThatCannotBeWritten() {
    const struct {
      const char* what;
      const char* why;
    } cases[] = {{"pipe", "it is not a regular file but a pipe or a device"}, {"folder", "it is a folder"}};
    for (const auto& c : cases) {
      WindowFixture f;
      const std::string at = f.program + "temptree.tmp";
      if (std::string(c.what) == "pipe")
        QCOMPARE(::mkfifo(at.c_str(), 0600), 0);
      else
        QVERIFY(std::filesystem::create_directory(at));
      f.window->open_file_by_name(f.write_data("a.kzp", project("MICROSAT", true, false, false, 3, 3)));
      QCOMPARE(f.prompts.boxes.size(), 1u);
      QCOMPARE(f.prompts.boxes[0].text,
               QString::fromStdString("The settings tree could not be written into \"" + at + "\": " + c.why + "."));
      QCOMPARE(f.tree("TreeViewSettings").size(), 18);
      QCOMPARE(f.find<QTreeWidget>("TreeViewSettings")->currentItem()->text(0), QString("KAVRELIN SETTINGS"));
      f.prompts.boxes.clear();
      f.window->open_file_by_name(f.write_data("b.kzp", project("DNA", false, true, false, 3, 3)));
      QVERIFY(f.prompts.boxes.empty());
      QCOMPARE(f.tree("TreeViewSettings").size(), 16);
      QCOMPARE(f.window->settings_node_index("EM algorithm"), -1);
      QVERIFY2(std::string(c.what) == "pipe" ? std::filesystem::is_fifo(at) : std::filesystem::is_directory(at), c.what);
    }
  }

  // "tree.tmp" not written at start-up (a folder or a pipe there, a program
  // folder the user may not write): the window opens projects all the same,
  // from the command line and from the File menu, with the tree it holds,
  // and the first opening says once that the file could not be written; the
  // entry is left as it stands.
  void pristineTreeThatCannotBeWritten() {
    enum Fault { folder, pipe, read_only };
    for (const Fault fault : {folder, pipe, read_only}) {
      WindowFixture f({}, false);
      const std::string at = f.program + "tree.tmp";
      if (fault == folder) QVERIFY(std::filesystem::create_directory(at));
      if (fault == pipe) QCOMPARE(::mkfifo(at.c_str(), 0600), 0);
      const std::string first = f.write_data("a.kzp", project("MICROSAT", true, false, false, 3, 3));
      const std::string second = f.write_data("b.kzp", project("DNA", false, true, false, 3, 3));
      // The superuser writes through any mode: the user 65534 acts then.
      std::unique_ptr<kavr_test::EffectiveNobody> acting;
      if (fault == read_only) {
        kavr_test::EffectiveNobody::give(f.program);
        QCOMPARE(::chmod(f.program.c_str(), 0555), 0);
        acting = std::make_unique<kavr_test::EffectiveNobody>();
      }
      const std::string why = fault == folder ? "it is a folder"
                              : fault == pipe ? "it is not a regular file but a pipe or a device"
                                              : "no new file can be made beside it in the folder \"" + f.program +
                                                    "\" (Permission denied)";
      const QString said =
          QString::fromStdString("The settings tree could not be written into \"" + at + "\": " + why + ".");
      f.make_window();
      f.window->open_file_named_at_start(first);
      QCOMPARE(f.window->project_path(), first);
      QCOMPARE(f.tree("TreeViewSettings").size(), 18);
      QCOMPARE(f.find<QTreeWidget>("TreeViewSettings")->currentItem()->text(0), QString("KAVRELIN SETTINGS"));
      QCOMPARE(f.prompts.boxes.size(), 1u);
      // Where nothing can be written there, the box says more besides.
      if (fault == read_only)
        QCOMPARE(f.prompts.boxes[0].text.count(said), 1);
      else
        QCOMPARE(f.prompts.boxes[0].text, said);
      f.prompts.boxes.clear();
      f.prompts.chosen_files.push_back(QString::fromStdString(second));
      f.trigger("MenuOpenProject");
      QCOMPARE(f.window->project_path(), second);
      for (const auto& box : f.prompts.boxes) QVERIFY2(!box.text.contains("tree.tmp"), qPrintable(box.text));
      QCOMPARE(f.tree("TreeViewSettings").size(), 16);
      QCOMPARE(f.window->settings_node_index("EM algorithm"), -1);
      acting.reset();
      QVERIFY(fault == folder ? std::filesystem::is_directory(at)
              : fault == pipe ? std::filesystem::is_fifo(at)
                              : !std::filesystem::exists(std::filesystem::symlink_status(at)));
      QCOMPARE(::chmod(f.program.c_str(), 0755), 0);
    }
  }

  void marksAfterOpening() {
    WindowFixture f;
    TempFolder::write(f.program + "kav_run.kzs", "[Setting for Calculations]\nTaskNumber=512\nLocByLocAMOVA=1\n");
    f.make_window();
    f.window->open_file_by_name(f.write_data("m.kzp", project("DNA", false, true, false, 3, 3)));
    for (const char* node : {"AMOVA", "Genetic structure", "Calculation settings"}) QVERIFY2(node_image_is(f, node, 1), node);
    for (const char* node : {"Mantel test", "Neutrality tests", "Population comparisons"})
      QVERIFY2(node_image_is(f, node, 0), node);
    f.find<QCheckBox>("CheckBoxSearchSharedHapl")->setChecked(true);
    QVERIFY(node_image_is(f, "Haplotype inference", 1));
  }

  // 12.115's switches: options enabled, node marked, a partner keeps both.
  void switches() {
    WindowFixture f;
    f.window->open_file_by_name(f.write_data("s.kzp", project("DNA", false, true, false, 3, 3)));
    const auto box = [&f](const char* name) { return f.find<QCheckBox>(name); };
    box("CheckBoxTajimaD")->setChecked(true);
    box("CheckBoxFuFS")->setChecked(true);
    box("CheckBoxTajimaD")->setChecked(false);
    QVERIFY(f.enabled("PanelTajimaDParams"));
    QVERIFY(node_image_is(f, "Neutrality tests", 1));
    box("CheckBoxFuFS")->setChecked(false);
    QVERIFY(!f.enabled("PanelTajimaDParams"));
    QVERIFY(node_image_is(f, "Neutrality tests", 0));
    // A box of the other pair keeps the node too, while it is ticked.
    box("CheckBoxEwensWatterson")->setChecked(true);
    box("CheckBoxTajimaD")->setChecked(true);
    box("CheckBoxTajimaD")->setChecked(false);
    QVERIFY(node_image_is(f, "Neutrality tests", 1));
    box("CheckBoxEwensWatterson")->setChecked(false);
    QVERIFY(node_image_is(f, "Neutrality tests", 0));

    const struct {
      const char* box;
      const char* option;
      const char* node;
      const char* parent;
    } table[] = {{"CheckBoxMolDivIndices", "PanelMolDivIndices", "Molecular diversity indices", "Calculation settings"},
                 {"CheckBoxDemogExpansion", "PanelSubMismatchDistribution", "Mismatch distribution", "Calculation settings"},
                 {"CheckBoxHWTest", "PanelMKVChainParamsHW", "Hardy-Weinberg", "Linkage disequilibrium"},
                 {"CheckBoxLinkageDiseqHaplot", "PanelSubLinkageDiseqHaplot", "Pairwise linkage", "Linkage disequilibrium"},
                 {"CheckBoxAMOVA", "PanelSubAMOVA", "AMOVA", "Genetic structure"},
                 {"CheckBoxPairwiseFST", "CheckBoxSlatkinDist", "Population comparisons", "Genetic structure"},
                 {"CheckBoxExactTestPopDiff", "PanelExactTestPopDiff", "Population differentiation", "Genetic structure"},
                 {"CheckBoxCompMantelTest", "PanelSubMantelTest", "Mantel test", "Calculation settings"}};
    for (const auto& t : table) {
      box(t.box)->setChecked(true);
      QVERIFY2(f.enabled(t.option) && node_image_is(f, t.node, 1) && node_image_is(f, t.parent, 1), t.box);
      box(t.box)->setChecked(false);
      QVERIFY2(!f.enabled(t.option) && node_image_is(f, t.node, 0), t.box);
    }
    // Shared options: the partner keeps the panel while it is checked.
    box("CheckBoxAMOVA")->setChecked(true);
    box("CheckBoxLocusByLocusAMOVA")->setChecked(true);
    box("CheckBoxAMOVA")->setChecked(false);
    QVERIFY(f.enabled("PanelSubAMOVA") && node_image_is(f, "AMOVA", 1));
  }

  void exclusionsAndTwins() {
    WindowFixture f;
    f.window->open_file_by_name(f.write_data("u.kzp", project("DNA", true, false, false, 3, 3)));
    const auto box = [&f](const char* name) { return f.find<QCheckBox>(name); };
    box("CheckBoxEstSDWithBootstrap")->setChecked(true);
    box("CheckBoxEMZipper")->setChecked(true);
    QVERIFY(!f.enabled("CheckBoxEstSDWithBootstrap") && !f.enabled("PanelEstSDBootstrap") && f.enabled("PanelZipperEM"));
    box("CheckBoxEMZipper")->setChecked(false);
    QVERIFY(f.enabled("CheckBoxEstSDWithBootstrap") && f.enabled("PanelEstSDBootstrap"));
    box("CheckBoxEstSDWithBootstrap")->setChecked(false);
    box("CheckBoxEMZipper")->setChecked(true);
    box("CheckBoxEMZipper")->setChecked(false);
    QVERIFY(!f.enabled("PanelEstSDBootstrap"));

    box("CheckBoxIncludeIndividualLevel")->setChecked(true);
    QVERIFY(f.enabled("CheckBoxPopSpecificFIS") && !f.enabled("CheckBoxPopSpecificFST"));
    box("CheckBoxIncludeIndividualLevel")->setChecked(false);
    QVERIFY(!f.enabled("CheckBoxPopSpecificFIS") && f.enabled("CheckBoxPopSpecificFST"));

    // Unknown phase: a whole-haplotype test falls back to locus by locus.
    f.find<QRadioButton>("RadioButtonWholeHaploHWE")->setChecked(true);
    QVERIFY(f.find<QRadioButton>("RadioButtonLocusByLocusHWE")->isChecked());

    f.find<QRadioButton>("RadioButtonHaplDefDistMatHaplFreql")->setChecked(true);
    QVERIFY(f.find<QRadioButton>("RadioButtonInfDistMatNeutrTest")->isChecked());
    QVERIFY(f.find<QRadioButton>("RadioButtonHaplDefDistMatPolymControl")->isChecked());
    f.find<QRadioButton>("RadioButtonUseOrigDefNeutrTest")->setChecked(true);
    QVERIFY(f.find<QRadioButton>("RadioButtonHaplDefOriginalHaplFreq")->isChecked());
    QVERIFY(f.find<QRadioButton>("RadioButtonHaplDefOriginalPolymControl")->isChecked());

    f.find<QComboBox>("ComboBoxDNADistPopComp")->setCurrentIndex(2);
    QCOMPARE(f.find<QComboBox>("ComboBoxDNADistAMOVA")->currentText(), QString("Kimura 2P"));
    f.find<QLineEdit>("EditGammaAValAMOVA")->setText("0.5");
    QCOMPARE(f.find<QLineEdit>("EditGammaAValPopComp")->text(), QString("0.5"));
    f.find<QComboBox>("ComboBoxDistChoiceAMOVA")->setCurrentIndex(0);
    QCOMPARE(f.find<QComboBox>("ComboBoxDistChoicePopComp")->currentIndex(), 0);
    QVERIFY(!f.enabled("PanelCompDistAMOVA") && !f.enabled("PanelCompDistPopComp"));

    // The prompt box and its menu item: twice returns both to their state.
    QAction* item = f.action("MenuPromptForHandlingUnphasedData");
    const bool first = item->isChecked();
    item->trigger();
    QCOMPARE(item->isChecked(), !first);
    QCOMPARE(box("CheckBoxHandlingUnknownGamPhase")->isChecked(), !first);
    item->trigger();
    QCOMPARE(item->isChecked(), first);
    QCOMPARE(box("CheckBoxHandlingUnknownGamPhase")->isChecked(), first);

    box("CheckBoxOutputFiles")->setChecked(true);
    QCOMPARE(f.window->calculation_settings().GibbsOutputGamPhase, 1);
  }

  // Selecting nodes and shortcuts brings the analysis's panel to the front.
  void selectionAndShortcuts() {
    WindowFixture f;
    f.trigger("MenuAMOVA");  // nothing open: nothing happens
    QCOMPARE(f.page_in_front(), QString("TabSheetAbout"));
    f.window->open_file_by_name(f.write_data("s.kzp", project("MICROSAT", true, false, false, 3, 3, true)));
    auto* panes = f.find<QStackedWidget>("PanelSettingsPanes");
    const struct {
      const char* item;
      const char* panel;
    } shortcuts[] = {{"MenuAMOVA", "PanelAMOVA"},
                     {"MenuHaplotypeInference", "PanelHaplFreqGenotypic"},
                     {"MenuLDTest", "PanelLinkageDisequilibriumGenotypic"},
                     {"MenuMantelTest", "PanelMantelTest"},
                     {"MenuGeneralSettings", "PanelGeneralSettings"}};
    for (const auto& s : shortcuts) {
      f.trigger(s.item);
      QCOMPARE(f.page_in_front(), QString("TabSheetSettings"));
      QCOMPARE(panes->currentWidget()->objectName(), QString(s.panel));
    }
    QVERIFY(f.enabled("PanelMantelTest"));
    auto* tree = f.find<QTreeWidget>("TreeViewSettings");
    for (const char* group : {"Genetic structure", "Linkage disequilibrium"}) {
      tree->setCurrentItem(tree->findItems(group, Qt::MatchExactly | Qt::MatchRecursive).front());
      QCOMPARE(panes->currentWidget()->objectName(), QString("PanelBlank"));
    }
    QTest::mouseClick(f.find<QLabel>("LabelEMAlgorithmPane"), Qt::LeftButton);
    QCOMPARE(panes->currentWidget()->objectName(), QString("PanelEMAlgorithm"));
    QCOMPARE(tree->currentItem()->text(0), QString("EM algorithm"));
  }

  void loadSaveAndReset() {
    WindowFixture f;
    // Save with associated settings on before any project: nothing written.
    f.find<QCheckBox>("CheckBoxUseAssociatedSettings")->setChecked(true);
    f.trigger("MenuSaveSettings");
    QVERIFY(!std::filesystem::exists(f.program + "kav_run.kzs"));
    f.find<QCheckBox>("CheckBoxUseAssociatedSettings")->setChecked(false);

    f.window->open_file_by_name(f.write_data("run1.kzp", project("DNA", false, true, false, 3, 3)));
    f.find<QCheckBox>("CheckBoxUseAssociatedSettings")->setChecked(true);
    // Cancelled save as: nothing written, the associated file is current.
    f.trigger("MenuSaveSettingsAs");
    QCOMPARE(f.prompts.save_dialogs.back(),
             (QStringList{"Save current settings as ...", QString::fromStdString(f.data + "run1.kzs"),
                          QString::fromStdString(f.data.substr(0, f.data.size() - 1)), "dialog asks"}));
    QVERIFY(!std::filesystem::exists(f.data + "run1.kzs"));
    QCOMPARE(f.window->current_settings_path(), f.data + "run1.kzs");

    // A loaded file is not where the run saves. The dialog starts in the data folder.
    load_through_dialog(f, golden_path("distinct.kzs"));
    QCOMPARE(f.prompts.dialog_folders.back(), QString::fromStdString(f.data));
    f.trigger("MenuSaveSettings");
    QVERIFY(std::filesystem::exists(f.data + "run1.kzs"));
    QVERIFY(keys_of(f.data + "run1.kzs").find("NumPermutationsAMOVA=555\n") != std::string::npos);

    // Reset: analyses off, nodes inactive, append on, keep off; the choice
    // of associated settings and the current path stay.
    f.find<QCheckBox>("CheckBoxAppendResults")->setChecked(false);
    f.click("BitBtnResetSettings");
    for (const char* name : {"CheckBoxAMOVA", "CheckBoxLocusByLocusAMOVA", "CheckBoxStandardDivIndices",
                             "CheckBoxMolDivIndices", "CheckBoxDemogExpansion", "CheckBoxSpatialExpansion",
                             "CheckBoxTajimaD", "CheckBoxFuFS", "CheckBoxPairwiseFST", "CheckBoxCompPairwiseDiffs",
                             "CheckBoxExactTestPopDiff", "CheckBoxKeepAMOVANullDistrib"})
      QVERIFY2(!f.find<QCheckBox>(name)->isChecked(), name);
    QVERIFY(f.find<QCheckBox>("CheckBoxAppendResults")->isChecked());
    QVERIFY(f.find<QCheckBox>("CheckBoxUseAssociatedSettings")->isChecked());
    QCOMPARE(f.window->current_settings_path(), f.data + "run1.kzs");
    for (const char* node : {"Calculation settings", "Genetic structure", "AMOVA", "Mismatch distribution"})
      QVERIFY2(node_image_is(f, node, 0), node);
    QCOMPARE(node_image(f, "General settings"), -1);

    // The batch page's radio sets the menu item and the box, and loads nothing.
    WindowFixture g;
    g.window->open_file_by_name(g.write_data("p.kzp", project("DNA", false, true, false, 3, 3)));
    TempFolder::write(g.data + "p.kzs", "[Setting for Calculations]\nNumPermMantel=7\n");
    g.find<QRadioButton>("RadioButtonUseAssociatedSettings")->setChecked(true);
    QVERIFY(g.action("MenuUseAssociatedSettings")->isChecked());
    QVERIFY(g.find<QCheckBox>("CheckBoxUseAssociatedSettings")->isChecked());
    QVERIFY(g.find<QLineEdit>("EditNumPermMantel")->text() != "7");
    g.find<QRadioButton>("RadioButtonUseInterfaceSettings")->setChecked(true);
    g.trigger("MenuUseAssociatedSettings");  // the menu item loads
    QCOMPARE(g.find<QLineEdit>("EditNumPermMantel")->text(), QString("7"));
  }

  // Reset at start-up, before any project: the pristine tree's nodes.
  void resetAtStartUp() {
    WindowFixture f;
    f.click("BitBtnResetSettings");
    QVERIFY(node_image_is(f, "EM algorithm", 0));
    QCOMPARE(node_image(f, "KAVRELIN SETTINGS"), -1);
    QCOMPARE(node_image(f, "General settings"), -1);
  }

  // A reset during a run leaves the running project's path alone.
  void resetDuringARun() {
    SteppedCore core;
    WindowFixture f(core.entry());
    FinishAtEnd finish(core);
    start_on_dna(f);
    KAVR_TRY_VERIFY(core.started());
    core.post([] { set_current_project_path("/running/project.kzp"); });
    KAVR_TRY_COMPARE(core.steps_done(), 1);
    f.click("BitBtnResetSettings");
    load_through_dialog(f, f.data + "missing.kzs");
    QCOMPARE(std::string(CurrentProjectPath), std::string("/running/project.kzp"));
    core.finish(1);
    KAVR_TRY_VERIFY(!f.window->has_worker());
  }

  // With nothing open, saving writes the settings as loaded.
  void nothingOpenSavesWhatWasLoaded() {
    WindowFixture f({}, false);
    std::filesystem::copy_file(golden_path("distinct.kzs"), f.program + "kav_run.kzs");
    f.make_window();
    f.window->close();
    const std::string keys = keys_of(f.program + "kav_run.kzs");
    for (const char* line : {"DistanceMethodAMOVA=2", "ComputePairwiseFST=1", "TypeOfTestHW=2",
                             "EliminateRedondHaplodefs=1", "NumPermutationsAMOVA=555"})
      QVERIFY2(keys.find(std::string(line) + "\n") != std::string::npos, line);
  }

  // Start saves what the panels show; the result page's settings block shows it.
  void startRunsWhatTheControlsShow() {
    qputenv("KAVR_SEED", "4242");
    WindowFixture f;
    f.copy_project(KAVR_EXAMPLES "/two_regions.kzp", "r.kzp");
    f.window->open_file_by_name(f.data + "r.kzp");
    f.find<QCheckBox>("CheckBoxAMOVA")->setChecked(true);
    f.find<QLineEdit>("EditNumPermAMOVA")->setText("23");
    f.find<QCheckBox>("CheckBoxStandardDivIndices")->setChecked(true);
    f.click("ToolButtonStart");
    KAVR_TRY_VERIFY(!f.window->has_worker());
    QCOMPARE(f.status(), QString("Computations are over"));
    const std::string page = TempFolder::read(f.data + "r.res/r.htm");
    QVERIFY(page.find("23") != std::string::npos);
    const std::string keys = keys_of(f.program + "kav_run.kzs");
    QVERIFY(keys.find("NumPermutationsAMOVA=23\n") != std::string::npos);
    QVERIFY(keys.find("TaskNumber=513\n") != std::string::npos);
  }

  // Where the file a run reads cannot take what the panels show, Start says
  // why and the way out that fits it, and runs nothing; the file is left
  // byte for byte. The user's own file made read-only (the project's and
  // the interface's): Save as over it says so too, and so does closing;
  // unticking associated settings then runs what the panels show, and so
  // does Start where the read-only file holds them already. The project's
  // file on a full disk, another user's read-only file in a sticky folder,
  // no file in a folder the user may not write, a folder gone, the user's
  // own link there into a folder gone (the way out names that folder),
  // another member's link at the project's ".kzs" (which leads to the user's
  // own private file; also for the superuser; also where that file holds
  // what the panels show, which is not read through the link either), a
  // member's file there that another member swaps for such a link while the
  // save judges it, a third member's file hard-linked there, a file of other
  // data of the folder owner's that a third member renamed there, the
  // project owner's link to the user's private file, the user's own link
  // whose way passes through a file, and a pipe there: each with its own way
  // out, and unticking runs. A link the save refuses is not read when the
  // project's file is loaded either: the panels show the defaults, and a box
  // says why.
  void startRunsNothingWhereTheSettingsCannotBeSaved() {
    enum Fault {
      read_only, full_disk, sticky, shut_folder, no_folder, link_nowhere, others_link, others_link_holding,
      swapped_for_link, others_hard_link, owners_hard_link, renamed_data, project_owners_link, link_through_file, pipe
    };
    const std::string untick =
        "Untick \"Use associated settings\" (Options menu) to run what the panels show with the interface settings";
    const std::string unchanged = " The file is left unchanged.";
    const struct {
      Fault fault;
      bool associated;
      std::string failure;  // after the file's name; FOLDER: its folder
      std::string way_out;
      bool by_root = false;  // Start pressed by the superuser
    } cases[] = {
        {read_only, true, ": this user may not write it (Permission denied)." + unchanged,
         untick + ", or make the file writable, and press Start again."},
        {read_only, false, ": this user may not write it (Permission denied)." + unchanged,
         "Make the file writable, and press Start again."},
        {full_disk, true,
         ": the new file \"FOLDER.p.kzs.kavr-new\" cannot be written (No space left on device)." + unchanged,
         untick + ", or free room on the disk of the folder \"FOLDER\", and press Start again."},
        {sticky, true, ": this user may not write it (Permission denied)." + unchanged,
         untick + ", or ask its owner, \"root\" (0), to make the file writable, and press Start again."},
        {shut_folder, true, ": no file can be made in the folder \"FOLDER\" (Permission denied).",
         untick + ", or let this user make files in the folder \"FOLDER\", and press Start again."},
        {no_folder, true, ": its folder \"FOLDER\" cannot be opened (No such file or directory).",
         untick + ", or put the folder \"FOLDER\" back, and press Start again."},
        {link_nowhere, true, ": its folder \"GONE\" cannot be opened (No such file or directory).",
         untick + ", or put the folder \"GONE\" back, and press Start again."},
        {others_link, true,
         ": it is a link of the user 4243, and a link at a name this program makes up is followed only where its "
         "owner is the user who runs it, the owner of its folder or the owner of the project." + unchanged,
         untick + ", and press Start again."},
        {others_link, true,
         ": it is a link of the user 4243, and a link at a name this program makes up is followed only where its "
         "owner is the user who runs it, the owner of its folder or the owner of the project." + unchanged,
         untick + ", and press Start again.", true},
        {others_link_holding, true,
         ": it is a link of the user 4243, and a link at a name this program makes up is followed only where its "
         "owner is the user who runs it, the owner of its folder or the owner of the project." + unchanged,
         untick + ", and press Start again."},
        {swapped_for_link, true,
         ": another entry, a link of the user 4243, took its name while it was looked at, and is not followed." +
             unchanged,
         untick + ", and press Start again."},
        {others_hard_link, true,
         ": it is a file of the user 4243 with more than one name (a hard link), and is not written through." + unchanged,
         untick + ", and press Start again."},
        // Anyone who may write the folder may link the folder owner's file there.
        {owners_hard_link, true,
         ": it is a file of the user 4242 with more than one name (a hard link), and is not written through." + unchanged,
         untick + ", and press Start again."},
        // A third member renamed the folder owner's data, which this user may write, to the project's ".kzs".
        {renamed_data, true,
         ": it is a file of the user 4242 that is no settings file (no line \"[Setting for Calculations]\" in it), "
         "and another user's file is written into only where it is one, or empty." + unchanged,
         untick + ", and press Start again."},
        {project_owners_link, true,
         ": it leads through \"FOLDERp.kzs\", a link of the user 4244, who may not write \"PRIVATE\", and a link is "
         "followed for a write only where the user who runs it made it or its owner may write what it leads to." +
             unchanged,
         untick + ", and press Start again."},
        {link_through_file, true, ": its way passes through \"AFILE\", which is no folder (Not a directory).",
         untick + ", or mend the way to it, which passes through \"AFILE\", no folder, and press Start again."},
        {pipe, true, ": it is not a regular file but a pipe or a device." + unchanged, untick + ", and press Start again."},
    };
    constexpr uid_t kNobody = kavr_test::EffectiveNobody::kNobody;
    for (const auto& c : cases) {
      const QByteArray row = QByteArray::number(static_cast<int>(c.fault)) + (c.associated ? " associated" : " interface") +
                             (c.by_root ? " by root" : "");
      if (c.fault != read_only && !kavr_test::EffectiveNobody::others_files()) {
        qInfo("%s: another user's files need the superuser to make them", row.constData());
        continue;
      }
      SteppedCore core;
      WindowFixture f(core.entry());
      FinishAtEnd finish(core);
      for (const std::string& above : {f.tmp.at(""), f.data, f.program}) QCOMPARE(::chmod(above.c_str(), 0755), 0);
      std::unique_ptr<kavr_test::TestMount> disk;
      std::string folder = c.associated ? f.data : f.program;
      if (c.fault == full_disk) {
        disk = std::make_unique<kavr_test::TestMount>(f.data, "tmpfs", "disk");
        if (!disk->why_not().empty()) {
          qInfo("%s: %s", row.constData(), disk->why_not().c_str());
          continue;
        }
        folder = disk->point();
      } else if (c.fault != read_only) {
        folder = f.data + "f/";
        std::filesystem::create_directory(folder);
      }
      const std::string project_path = folder + "p.kzp";
      TempFolder::write(project_path, project("DNA", false, true, false, 3, 3));
      const std::string kzs = c.associated ? folder + "p.kzs" : f.program + "kav_run.kzs";
      settings saved;
      saved.TaskNumber = AMOVA_TASK;
      saved.HaplAMOVA = 1;
      saved.NumPermutationsAMOVA = 1000;
      if (c.fault == read_only || c.fault == full_disk || c.fault == sticky || c.fault == swapped_for_link)
        QVERIFY(saved.write_settings_file(my_string(kzs.c_str())));
      // What the link leads to: the user's own private file.
      const std::string private_file = f.data + "home/private.txt";
      const bool others_link_there =
          c.fault == others_link || c.fault == others_link_holding || c.fault == project_owners_link;
      if (others_link_there || c.fault == swapped_for_link) {
        std::filesystem::create_directory(f.data + "home");
        TempFolder::write(private_file, "the user's own notes\n");
        QCOMPARE(::chown((f.data + "home").c_str(), kNobody, kNobody), 0);
        QCOMPARE(::chmod((f.data + "home").c_str(), 0700), 0);
        QCOMPARE(::chown(private_file.c_str(), kNobody, kNobody), 0);
        QCOMPARE(::chmod(private_file.c_str(), 0600), 0);
        // Swapped in for the member's own file while the save judges it.
        const std::string link = others_link_there ? kzs : folder + "swap";
        std::filesystem::create_symlink(private_file, link);
        QCOMPARE(::lchown(link.c_str(), c.fault == project_owners_link ? 4244 : 4243, kNobody), 0);
      }
      if (c.fault == swapped_for_link) {
        QCOMPARE(::chown(kzs.c_str(), 4243, 4243), 0);
        QCOMPARE(::chmod(kzs.c_str(), 0666), 0);
      }
      const std::string gone = f.data + "gone/";
      if (c.fault == link_nowhere) std::filesystem::create_symlink(gone + "p.kzs", kzs);
      if (c.fault == others_hard_link || c.fault == owners_hard_link) {
        // A third member's file of their own, or the folder owner's, under a
        // second name at the project's.
        const std::string theirs = f.data + "results.csv";
        TempFolder::write(theirs, "a third member's results\n");
        const uid_t owner = c.fault == others_hard_link ? 4243 : 4242;
        QCOMPARE(::chown(theirs.c_str(), owner, owner), 0);
        QCOMPARE(::chmod(theirs.c_str(), 0666), 0);
        std::filesystem::create_hard_link(theirs, kzs);
      }
      if (c.fault == renamed_data) {
        // The folder owner's, which an ACL would let only this user write.
        TempFolder::write(kzs, "id;lake;count\n1;north;12\n");
        QCOMPARE(::chown(kzs.c_str(), 4242, 4242), 0);
        QCOMPARE(::chmod(kzs.c_str(), 0666), 0);
      }
      const std::string afile = folder + "afile";
      if (c.fault == link_through_file) {
        TempFolder::write(afile, "a file, not a folder\n");
        std::filesystem::create_symlink("afile/p.kzs", kzs);
      }
      if (c.fault == pipe) QCOMPARE(::mkfifo(kzs.c_str(), 0666), 0);
      // The project's owner, who made the link.
      if (c.fault == project_owners_link) QCOMPARE(::chown(project_path.c_str(), 4244, 4244), 0);
      // Another member's results or data at the name hold no settings: loading says so.
      const bool no_settings_there =
          c.fault == others_hard_link || c.fault == owners_hard_link || c.fault == renamed_data;
      const std::string no_settings = no_settings_there ? settings_file_keys_unread(kzs) : std::string();
      QCOMPARE(!no_settings.empty(), no_settings_there);
      f.window->open_file_by_name(project_path);
      if (c.associated) f.find<QCheckBox>("CheckBoxUseAssociatedSettings")->setChecked(true);
      else load_through_dialog(f, kzs);
      // What a refused link leads to is not loaded: the defaults, and why.
      if (others_link_there) {
        QCOMPARE(f.prompts.boxes.size(), 1u);
        QString told = QString::fromStdString("The settings file \"" + kzs + "\" is not read" +
                                              c.failure.substr(0, c.failure.size() - unchanged.size()) +
                                              " The panels show the default settings.");
        told.replace("FOLDER", QString::fromStdString(folder));
        told.replace("PRIVATE", QString::fromStdString(private_file));
        QCOMPARE(f.prompts.boxes[0].text, told);
        f.prompts.boxes.clear();
      } else if (no_settings_there) {
        QCOMPARE(f.prompts.boxes.size(), 1u);
        QVERIFY(f.prompts.boxes[0].text.startsWith(QString::fromStdString(no_settings)));
        f.prompts.boxes.clear();
      }
      QCOMPARE(f.find<QLineEdit>("EditNumPermAMOVA")->text(), QString("1000"));
      f.find<QLineEdit>("EditNumPermAMOVA")->setText("2345");
      // The file the link leads to holds what the panels show.
      if (c.fault == others_link_holding) save_through_dialog(f, private_file);
      // Whose files: the user acting's, but for what another user has.
      if (kavr_test::EffectiveNobody::others_files()) {
        QCOMPARE(::chown(folder.c_str(), kNobody, kNobody), 0);
        if (c.fault != project_owners_link) QCOMPARE(::chown(project_path.c_str(), kNobody, kNobody), 0);
        // The user's own links, which the loading followed as the superuser's.
        if (c.fault == link_nowhere || c.fault == link_through_file)
          QCOMPARE(::lchown(kzs.c_str(), kNobody, kNobody), 0);
        if (c.fault == read_only || c.fault == full_disk) QCOMPARE(::chown(kzs.c_str(), kNobody, kNobody), 0);
      }
      if (c.fault == read_only) QCOMPARE(::chmod(kzs.c_str(), 0444), 0);
      if (c.fault == sticky) {
        QCOMPARE(::chown(folder.c_str(), 0, 0), 0);
        QCOMPARE(::chmod(folder.c_str(), 01777), 0);
        QCOMPARE(::chmod(kzs.c_str(), 0644), 0);
      }
      if (c.fault == shut_folder) QCOMPARE(::chmod(folder.c_str(), 0555), 0);
      if (c.fault == no_folder) std::filesystem::remove_all(folder);
      if (others_link_there || c.fault == swapped_for_link || c.fault == others_hard_link ||
          c.fault == owners_hard_link || c.fault == renamed_data) {
        QCOMPARE(::chown(folder.c_str(), 4242, kNobody), 0);
        QCOMPARE(::chmod(folder.c_str(), 02775), 0);
      }
      if (c.fault == full_disk) QVERIFY(kavr_test::fill_up(folder));
      const std::string before =
          c.fault == pipe || c.fault == shut_folder || c.fault == no_folder || c.fault == link_nowhere ||
                  c.fault == link_through_file
              ? std::string()
          : others_link_there ? TempFolder::read(private_file)
                              : TempFolder::read(kzs);
      const std::string private_before = c.fault == swapped_for_link ? TempFolder::read(private_file) : "";
      QString failure = QString::fromStdString("The settings were not saved into \"" + kzs + "\"" + c.failure);
      failure.replace("FOLDER", QString::fromStdString(folder));
      failure.replace("GONE", QString::fromStdString(gone));
      failure.replace("PRIVATE", QString::fromStdString(private_file));
      failure.replace("AFILE", QString::fromStdString(afile));
      QString way_out = QString::fromStdString(c.way_out);
      way_out.replace("FOLDER", QString::fromStdString(folder));
      way_out.replace("GONE", QString::fromStdString(gone));
      way_out.replace("AFILE", QString::fromStdString(afile));
      {
        const auto acting = c.by_root ? nullptr : std::make_unique<kavr_test::EffectiveNobody>();
        // Between the judgement of the project's ".kzs" and its pin, the
        // member's file there and their link trade places.
        const SwapWhileJudged swap(c.fault == swapped_for_link ? "p.kzs" : "", "swap");
        f.click("ToolButtonStart");
        QVERIFY2(!f.window->has_worker(), row);
        QCOMPARE(f.prompts.boxes.size(), 1u);
        // Through a link the save refused, a run reads nothing either.
        const QString nothing_run =
            others_link_there || c.fault == swapped_for_link
                ? QString::fromStdString("Nothing was run through the link at \"" + kzs +
                                         "\", through which a run reads no settings either. ")
                : QString("Nothing was run: the run reads that file, which does not hold what the panels show. ");
        QCOMPARE(f.prompts.boxes[0].text, failure + "\n\n" + nothing_run + way_out);
        if (c.fault == read_only) {
          save_through_dialog(f, kzs);
          QCOMPARE(f.prompts.boxes.size(), 2u);
          QCOMPARE(f.prompts.boxes[1].text, failure);
          // Closing saves the panels into the interface settings.
          if (!c.associated) {
            f.click("ToolButtonClose");
            QCOMPARE(f.prompts.boxes.size(), 3u);
            QCOMPARE(f.prompts.boxes[2].text, failure + "\n\nWhat the panels show is not kept.");
          }
        }
      }
      QVERIFY2(!core.started(), row);
      QVERIFY(!kavr_test::run_folders_left(f));
      if (others_link_there) {
        QCOMPARE(TempFolder::read(private_file), before);
      } else if (c.fault == swapped_for_link) {
        QVERIFY(std::filesystem::is_symlink(kzs));
        QCOMPARE(TempFolder::read(private_file), private_before);
        QCOMPARE(TempFolder::read(folder + "swap"), before);
      } else if (c.fault == pipe) {
        QVERIFY(std::filesystem::is_fifo(kzs));
      } else if (!before.empty()) {
        QCOMPARE(TempFolder::read(kzs), before);
      }
      const std::size_t boxes = f.prompts.boxes.size();
      if (c.associated) {
        f.find<QCheckBox>("CheckBoxUseAssociatedSettings")->setChecked(false);
      } else {
        // A read-only file that holds what the panels show already is no
        // reason to refuse. Writable while the opening saves the panels, as
        // the superuser finds it.
        QCOMPARE(::chmod(kzs.c_str(), 0644), 0);
        f.window->open_file_by_name(project_path);
        f.find<QLineEdit>("EditNumPermAMOVA")->setText("2345");
        f.trigger("MenuSaveSettings");
        QCOMPARE(::chmod(kzs.c_str(), 0444), 0);
      }
      {
        // The file's owner (the interface file's folder is theirs too).
        const auto acting = c.associated ? nullptr : std::make_unique<kavr_test::EffectiveNobody>();
        f.click("ToolButtonStart");
      }
      KAVR_TRY_VERIFY(core.started());
      QVERIFY(keys_of(f.program + "kav_run.kzs").find("NumPermutationsAMOVA=2345\n") != std::string::npos);
      QCOMPARE(f.prompts.boxes.size(), boxes);
      core.finish(1);
      KAVR_TRY_VERIFY(!f.window->has_worker());
    }
  }

  // Another member's settings file beside the project, in the group's folder
  // (02775) or a sticky one (01777), which this user may write but no new
  // file of this user's can be: saved into the file itself, which keeps its
  // owner, group, permissions and inode, with a note the first time.
  void anotherMembersFileIsSavedInPlace() {
    const struct {
      mode_t folder_mode;
      const char* why;
    } cases[] = {
        {02775, "it belongs to another user, \"root\" (0), to whom only the superuser can give a new file"},
        {01777,
         "it belongs to another user in the folder \"FOLDER\", where only a file's owner may replace it (a sticky "
         "folder)"},
    };
    if (!kavr_test::EffectiveNobody::others_files()) QSKIP("another user's file needs the superuser to make it");
    constexpr uid_t kNobody = kavr_test::EffectiveNobody::kNobody;
    for (const auto& c : cases) {
      WindowFixture f;
      for (const std::string& above : {f.tmp.at(""), f.data, f.program}) QCOMPARE(::chmod(above.c_str(), 0755), 0);
      QCOMPARE(::chown(f.program.c_str(), kNobody, kNobody), 0);
      const std::string folder = f.data + "shared/";
      std::filesystem::create_directory(folder);
      const std::string project_path = folder + "p.kzp";
      TempFolder::write(project_path, project("DNA", false, true, false, 3, 3));
      QCOMPARE(::chown(project_path.c_str(), kNobody, kNobody), 0);
      const std::string kzs = folder + "p.kzs";
      settings theirs;
      theirs.NumPermutationsAMOVA = 1000;
      QVERIFY(theirs.write_settings_file(my_string(kzs.c_str())));
      // The member's own group, which this user is not in.
      QCOMPARE(::chown(kzs.c_str(), 0, 0), 0);
      QCOMPARE(::chmod(kzs.c_str(), 0666), 0);
      QCOMPARE(::chown(folder.c_str(), 0, c.folder_mode & S_ISGID ? kNobody : 0), 0);
      QCOMPARE(::chmod(folder.c_str(), c.folder_mode), 0);
      struct stat was {};
      QCOMPARE(::stat(kzs.c_str(), &was), 0);
      f.window->open_file_by_name(project_path);
      f.find<QCheckBox>("CheckBoxUseAssociatedSettings")->setChecked(true);
      QCOMPARE(f.find<QLineEdit>("EditNumPermAMOVA")->text(), QString("1000"));
      f.find<QLineEdit>("EditNumPermAMOVA")->setText("2345");
      {
        const kavr_test::EffectiveNobody acting;
        f.trigger("MenuSaveSettings");
        f.trigger("MenuSaveSettings");
      }
      QString note = QString::fromStdString("The settings were saved into \"" + kzs + "\" itself, as " + c.why +
                                            ": it stays theirs, with its group, permissions and ACL.");
      note.replace("FOLDER", QString::fromStdString(folder));
      QCOMPARE(f.prompts.boxes.size(), 1u);
      QCOMPARE(f.prompts.boxes[0].text, note);
      QVERIFY(keys_of(kzs).find("NumPermutationsAMOVA=2345\n") != std::string::npos);
      struct stat now {};
      QCOMPARE(::stat(kzs.c_str(), &now), 0);
      QCOMPARE(now.st_ino, was.st_ino);
      QCOMPARE(now.st_uid, was.st_uid);
      QCOMPARE(now.st_gid, was.st_gid);
      QCOMPARE(now.st_mode & 07777, 0666u);
      // Nothing beside it: no new file was made and left.
      std::vector<std::string> names;
      for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().string());
      std::sort(names.begin(), names.end());
      QCOMPARE(names, (std::vector<std::string>{project_path, kzs}));
    }
  }

  // The project's own ".kzs" keeps its rules whichever way the window comes
  // to it, in the group's folder (02775, the folder owner's) where this user
  // works: another member's link there is never read, at an opening (which
  // says so in its one box and shows the defaults; the next opening has
  // nothing to say), nor by a Load of that name, and never written through
  // by Start after such a Load or a Save as that takes the proposed name;
  // the folder owner's data that a third member renamed there is not written
  // into by File > Save settings, twice, each time said. The name typed in
  // the dialogs through the user's own link to the folder is that name too,
  // refused alike; so is the superuser's, where the project owner's link
  // leads to the superuser's private file. What the link leads to, and the
  // renamed file, stay byte for byte, and nothing runs.
  void theProjectsOwnFileKeepsItsRules() {
    if (!kavr_test::EffectiveNobody::others_files()) QSKIP("other users' files need the superuser to make them");
    enum Way { opening, load, save_as, renamed };
    const struct {
      const char* name;
      Way way;
      bool own_link = false;  // the dialog's name typed through the acting user's own link to the folder
      bool by_root = false;   // the superuser acts; the project owner's link leads to their private file
    } rows[] = {
        {"opening", opening},
        {"Load, then Start", load},
        {"Save as, then Start", save_as},
        {"Save settings twice", renamed},
        {"Load through the user's link to the folder, then Start", load, true},
        {"Save as through the user's link to the folder, then Start", save_as, true},
        {"the superuser's Load through their link to the folder, then Start", load, true, true},
        {"the superuser's Save as through their link to the folder, then Start", save_as, true, true},
        {"the superuser's Save as, then Start", save_as, false, true},
    };
    constexpr uid_t kNobody = kavr_test::EffectiveNobody::kNobody;
    for (const auto& row : rows) {
      const Way way = row.way;
      SteppedCore core;
      WindowFixture f(core.entry());
      FinishAtEnd finish(core);
      for (const std::string& above : {f.tmp.at(""), f.data, f.program}) QCOMPARE(::chmod(above.c_str(), 0755), 0);
      kavr_test::EffectiveNobody::give(f.program);
      const std::string folder = f.data + "group/";
      std::filesystem::create_directory(folder);
      const std::string project_path = folder + "p.kzp";
      TempFolder::write(project_path, project("DNA", false, true, false, 3, 3));
      const uid_t acting_user = row.by_root ? 0 : kNobody;
      // The superuser's project is another member's, who made the link.
      const uid_t project_owner = row.by_root ? 4244 : kNobody;
      QCOMPARE(::chown(project_path.c_str(), project_owner, project_owner), 0);
      const std::string kzs = folder + "p.kzs";
      // The acting user's own notes, where the link leads: the superuser's
      // in a folder only they may enter.
      const std::string private_folder = f.data + (row.by_root ? "root_only/" : "");
      std::filesystem::create_directories(private_folder);
      const std::string notes = private_folder + "notes.txt";
      TempFolder::write(notes, "the user's own notes\n");
      QCOMPARE(::chown(notes.c_str(), acting_user, acting_user), 0);
      QCOMPARE(::chmod(notes.c_str(), 0600), 0);
      if (row.by_root) QCOMPARE(::chmod(private_folder.c_str(), 0700), 0);
      const uid_t link_owner = row.by_root ? 4244 : 4243;
      const auto link_there = [&] {
        std::filesystem::remove(kzs);
        std::filesystem::create_symlink(notes, kzs);
        QCOMPARE(::lchown(kzs.c_str(), link_owner, link_owner), 0);
      };
      // The acting user's own way to the group's folder.
      const std::string way_in = f.data + "mine/";
      std::filesystem::create_directory_symlink(folder, f.data + "mine");
      QCOMPARE(::lchown((f.data + "mine").c_str(), acting_user, acting_user), 0);
      const std::string typed = row.own_link ? way_in + "p.kzs" : kzs;
      const std::string data = "id;lake;count\n1;north;12\n";
      QCOMPARE(::chown(folder.c_str(), 4242, kNobody), 0);
      QCOMPARE(::chmod(folder.c_str(), 02775), 0);
      const auto refused = [&](const std::string& name) {
        if (!row.by_root)
          return std::string("it is a link of the user 4243, and a link at a name this program makes up is followed "
                             "only where its owner is the user who runs it, the owner of its folder or the owner of "
                             "the project");
        return "it leads through \"" + name + "\", a link of the user 4244, who may not write \"" + notes +
               "\", and a link is followed for a write only where the user who runs it made it or its owner may write "
               "what it leads to";
      };
      const auto not_read = [&](const std::string& name) {
        return QString::fromStdString("The settings file \"" + name + "\" is not read: " + refused(name) +
                                      ". The panels show the default settings.");
      };
      const auto not_saved = [&](const std::string& name) {
        return QString::fromStdString("The settings were not saved into \"" + name + "\": " + refused(name) +
                                      ". The file is left unchanged.");
      };
      const QString nothing_run = QString::fromStdString(
          "\n\nNothing was run through the link at \"" + kzs +
          "\", through which a run reads no settings either. Untick \"Use associated settings\" (Options menu) to "
          "run what the panels show with the interface settings, and press Start again.");
      f.find<QCheckBox>("CheckBoxUseAssociatedSettings")->setChecked(true);
      if (way == opening) link_there();
      f.window->open_file_by_name(project_path);
      if (way == opening) {
        QCOMPARE(f.prompts.boxes.size(), 1u);
        QCOMPARE(f.prompts.boxes[0].text, not_read(kzs));
        QCOMPARE(f.find<QLineEdit>("EditNumPermAMOVA")->text(), QString("1000"));
        // The panels came from no file: nothing to keep at the next opening.
        f.window->open_file_by_name(f.write_data("other.kzp", project("DNA", false, true, false, 3, 3)));
        QCOMPARE(f.prompts.boxes.size(), 1u);
      } else if (way == renamed) {
        const std::string theirs = folder + "data.csv";
        TempFolder::write(theirs, data);
        QCOMPARE(::chown(theirs.c_str(), 4242, 4242), 0);
        QCOMPARE(::chmod(theirs.c_str(), 0666), 0);
        std::filesystem::rename(theirs, kzs);
        f.find<QLineEdit>("EditNumPermAMOVA")->setText("2345");
        {
          const kavr_test::EffectiveNobody acting;
          f.trigger("MenuSaveSettings");
          f.trigger("MenuSaveSettings");
        }
        const QString said = QString::fromStdString(
            "The settings were not saved into \"" + kzs +
            "\": it is a file of the user 4242 that is no settings file (no line \"[Setting for Calculations]\" in "
            "it), and another user's file is written into only where it is one, or empty. The file is left unchanged.");
        QCOMPARE(f.prompts.boxes.size(), 2u);
        QCOMPARE(f.prompts.boxes[0].text, said);
        QCOMPARE(f.prompts.boxes[1].text, said);
        QCOMPARE(TempFolder::read(kzs), data);
      } else {
        QVERIFY(f.prompts.boxes.empty());
        link_there();
        f.find<QLineEdit>("EditNumPermAMOVA")->setText("2345");
        const auto acting = row.by_root ? nullptr : std::make_unique<kavr_test::EffectiveNobody>();
        if (way == load) {
          load_through_dialog(f, typed);
          QCOMPARE(f.prompts.boxes.size(), 1u);
          QCOMPARE(f.prompts.boxes[0].text, not_read(typed));
          QCOMPARE(f.find<QLineEdit>("EditNumPermAMOVA")->text(), QString("1000"));
          f.prompts.boxes.clear();
        } else {
          save_through_dialog(f, typed);
          QCOMPARE(f.prompts.boxes.size(), 1u);
          QCOMPARE(f.prompts.boxes[0].text, not_saved(typed));
          f.prompts.boxes.clear();
        }
        f.click("ToolButtonStart");
        QCOMPARE(f.prompts.boxes.size(), 1u);
        QCOMPARE(f.prompts.boxes[0].text, not_saved(kzs) + nothing_run);
      }
      QVERIFY2(!core.started(), row.name);
      QCOMPARE(TempFolder::read(notes), std::string("the user's own notes\n"));
    }
  }

  // The interface settings "kav_run.kzs" in a program folder its group may
  // write (02775, the folder owner 4242's, the user's group): another
  // member's link there, or the folder owner's to a file they may not write,
  // is never written through: File > Save settings, Save settings as, Start
  // and closing after an edit each refuse, naming the link's owner, and
  // leave what it leads to byte for byte. It is read as Start's copy reads
  // it: not at all where the link leads to the user's private notes (0600 in
  // a 0700 folder; the start-up and the opening say so, naming the link, and
  // the panels show the defaults), else into the panels, and Start runs it
  // unedited. The user's own link, and the folder owner's to a file they may
  // write, take every save.
  void theProgramFoldersSettingsKeepTheirRule() {
    if (!kavr_test::EffectiveNobody::others_files()) QSKIP("other users' files need the superuser to make them");
    constexpr uid_t kNobody = kavr_test::EffectiveNobody::kNobody;
    enum End { notes, readable, folder_owners };
    const struct {
      const char* name;
      uid_t link_owner;
      End end;
      std::string refusal;  // why no save is written; empty: every save is. AT: the name; END: what it leads to
    } rows[] = {
        {"another member's link to the user's private notes", 4243, notes,
         "it is a link of the user 4243, and a link at a name this program makes up is followed only where its "
         "owner is the user who runs it or the owner of its folder"},
        {"another member's link to a file they may read", 4243, readable,
         "it is a link of the user 4243, and a link at a name this program makes up is followed only where its "
         "owner is the user who runs it or the owner of its folder"},
        {"the folder owner's link to a file they may read", 4242, readable,
         "it leads through \"AT\", a link of the user 4242, who may not write \"END\", and a link is followed for a "
         "write only where the user who runs it made it or its owner may write what it leads to"},
        {"the user's own link", kNobody, readable, ""},
        {"the folder owner's link to their own file", 4242, folder_owners, ""},
    };
    for (const auto& row : rows) {
      SteppedCore core;
      WindowFixture f(core.entry(), false);
      FinishAtEnd finish(core);
      for (const std::string& above : {f.tmp.at(""), f.data}) QCOMPARE(::chmod(above.c_str(), 0755), 0);
      QCOMPARE(::chown(f.program.c_str(), 4242, kNobody), 0);
      QCOMPARE(::chmod(f.program.c_str(), 02775), 0);
      const std::string project_path = f.write_data("p.kzp", project("DNA", false, true, false, 3, 3));
      QCOMPARE(::chown(project_path.c_str(), kNobody, kNobody), 0);
      settings shown;
      shown.NumPermutationsAMOVA = 1237;
      std::string end;
      if (row.end == notes) {
        std::filesystem::create_directory(f.data + "home");
        end = f.write_data("home/notes.txt", "the user's own notes\n");
        QCOMPARE(::chown((f.data + "home").c_str(), kNobody, kNobody), 0);
        QCOMPARE(::chmod((f.data + "home").c_str(), 0700), 0);
      } else {
        end = f.data + "shared.kzs";
        QVERIFY(shown.write_settings_file(my_string(end.c_str())));
      }
      const uid_t end_owner = row.end == folder_owners ? 4242 : kNobody;
      QCOMPARE(::chown(end.c_str(), end_owner, end_owner), 0);
      QCOMPARE(::chmod(end.c_str(), row.end == notes ? 0600 : row.end == folder_owners ? 0666 : 0644), 0);
      const std::string at = f.program + "kav_run.kzs";
      std::filesystem::create_symlink(end, at);
      QCOMPARE(::lchown(at.c_str(), row.link_owner, row.link_owner), 0);
      const std::string before = TempFolder::read(end);
      const auto words = [&](const std::string& text) {
        QString said = QString::fromStdString(text);
        said.replace("AT", QString::fromStdString(at));
        said.replace("END", QString::fromStdString(end));
        return said;
      };
      const QString not_saved =
          words("The settings were not saved into \"AT\": " + row.refusal + ". The file is left unchanged.");
      const QString not_read = words(
          "The settings file \"AT\" is not read: \"AT\" is a link of the user 4243, who may not read \"END\", and a "
          "link on the way to a file read for a project is followed only where the user who runs it made it or its "
          "owner may read the file it leads to. The panels show the default settings.");
      const auto last_box = [&] { return f.prompts.boxes.empty() ? QString() : f.prompts.boxes.back().text; };
      const kavr_test::EffectiveNobody acting;
      // Start-up, then an opening: each reads the file as Start's copy does.
      f.make_window(core.entry());
      f.window->open_file_by_name(project_path);
      // The opening writes back what the panels show into the folder owner's
      // file itself, which stays theirs, and says so once.
      QCOMPARE(f.prompts.boxes.size(), row.end == notes ? 2u : row.end == folder_owners ? 1u : 0u);
      if (row.end == notes) {
        QCOMPARE(f.prompts.boxes[0].text, not_read);
        QCOMPARE(f.prompts.boxes[1].text, not_read);
      }
      if (row.end == folder_owners)
        QCOMPARE(last_box(), words("The settings were saved into \"AT\" itself, as no new file can be made beside "
                                   "it in the folder \"" + f.data + "\" (Permission denied): it stays theirs, with "
                                   "its group, permissions and ACL."));
      f.prompts.boxes.clear();
      QCOMPARE(f.find<QLineEdit>("EditNumPermAMOVA")->text(), QString(row.end == notes ? "1000" : "1237"));
      // The run reads what the panels show, through a link it follows: where
      // the save refuses the link, as they were read, unedited.
      if (row.refusal.empty()) f.find<QLineEdit>("EditNumPermAMOVA")->setText("4567");
      if (row.end != notes) {
        f.click("ToolButtonStart");
        KAVR_TRY_VERIFY(core.started());
        QCOMPARE(TempFolder::read(core.folder + "kav_run.kzs"), TempFolder::read(end));
        core.finish(1);
        KAVR_TRY_VERIFY(!f.window->has_worker());
        if (row.refusal.empty())
          QVERIFY(keys_of(end).find("NumPermutationsAMOVA=4567\n") != std::string::npos);
        else
          QVERIFY2(TempFolder::read(end) == before, row.name);
      }
      f.find<QLineEdit>("EditNumPermAMOVA")->setText("2345");
      f.trigger("MenuSaveSettings");
      if (row.refusal.empty()) {
        QVERIFY(keys_of(end).find("NumPermutationsAMOVA=2345\n") != std::string::npos);
        f.find<QLineEdit>("EditNumPermAMOVA")->setText("3456");
        save_through_dialog(f, at);
        QVERIFY(keys_of(end).find("NumPermutationsAMOVA=3456\n") != std::string::npos);
        f.find<QLineEdit>("EditNumPermAMOVA")->setText("5678");
        QVERIFY(f.window->close());
        QVERIFY(keys_of(end).find("NumPermutationsAMOVA=5678\n") != std::string::npos);
        // Written where the link leads, which stays theirs, and the link stays.
        QVERIFY(std::filesystem::is_symlink(at));
        struct stat now {};
        QCOMPARE(::stat(end.c_str(), &now), 0);
        QCOMPARE(now.st_uid, end_owner);
        QVERIFY2(f.prompts.boxes.empty(), qPrintable(last_box()));
        continue;
      }
      QCOMPARE(last_box(), not_saved);
      save_through_dialog(f, at);
      QCOMPARE(f.prompts.boxes.size(), 2u);
      QCOMPARE(last_box(), not_saved);
      f.click("ToolButtonStart");
      QVERIFY(!f.window->has_worker());
      QCOMPARE(f.prompts.boxes.size(), 3u);
      QCOMPARE(last_box(), not_saved + words(row.end == notes ? "\n\nNothing was run through the link at \"AT\", through "
                                                                "which a run reads no settings either. "
                                                              : "\n\nNothing was run: the run reads that file, which "
                                                                "does not hold what the panels show. ") +
                               "Press Start again once the file can take them.");
      QVERIFY(!kavr_test::run_folders_left(f));
      QVERIFY(f.window->close());
      QCOMPARE(f.prompts.boxes.size(), 4u);
      QCOMPARE(last_box(), not_saved + "\n\nWhat the panels show is not kept.");
      QVERIFY(std::filesystem::is_symlink(at));
      QCOMPARE(TempFolder::read(end), before);
    }
  }

  // A read-only settings file that holds what the panels show in other bytes,
  // or with other values in the keys no run computes with, is as good as
  // saved: opening says nothing, Start runs and closing says nothing. So is
  // a file whose values the panels of the data cannot show (no EM level for
  // genotypes of unknown phase, a computed distance matrix for FREQUENCY
  // data, the last project's panels): with no edit the panels keep them, and
  // the opening writes nothing. A panel edited is still refused, and closing
  // says it is not kept.
  void startRunsWhereAReadOnlyFileHoldsThePanels() {
    const auto crlf = [](std::string& text) { text = kavr_test::crlf_lines(text); };
    const auto shown = [](WindowFixture& f) { return f.prompts.boxes.empty() ? QString() : f.prompts.boxes[0].text; };
    const std::string dna = project("DNA", false, true, false, 3, 3);
    const std::string unphased = project("MICROSAT", true, false, false, 3, 3);
    const std::string frequency = project("FREQUENCY", false, true, false, 3, 3);
    const struct {
      const char* name;
      const std::string& data;
      // Empty: saved by the window first; else the file as written when the
      // project was opened, holding these lines.
      std::vector<const char*> opening_lines;
      std::function<void(std::string&)> file;
      std::function<void(WindowFixture&)> edit;
      bool runs;
      // A project of other data open before, whose panels the opening saves.
      const std::string* before = nullptr;
    } cases[] = {
        {"CR LF", dna, {}, crlf, {}, true},
        {"an appended comment", dna, {}, [](std::string& t) { t += "# checked by hand\n"; }, {}, true},
        {"as written at the opening", dna,
         {"GameticPhaseIsKnown=0", "TestSignificanceAMOVA=0", "TestSignificancePairewiseFST=0"}, {}, {}, true},
        {"unknown phase, no EM level", unphased, {"ComputeAllHaplotypesEM=0", "ComputeAllAllelesEM=0"}, {}, {},
         true},
        {"unknown phase opened after a DNA project", unphased,
         {"ComputeAllHaplotypesEM=0", "ComputeAllAllelesEM=0", "GameticPhaseIsKnown=1"}, {}, {}, true, &dna},
        {"FREQUENCY data, a computed distance matrix", frequency,
         {"ComputeDistanceMatrixAMOVA=1", "ComputeConventionalFST=0"}, {}, {}, true},
        {"null distributions kept", dna, {}, crlf,
         [](WindowFixture& f) { f.find<QCheckBox>("CheckBoxKeepAMOVANullDistrib")->setChecked(true); }, true},
        {"a panel edited", dna, {}, crlf,
         [](WindowFixture& f) { f.find<QLineEdit>("EditNumPermAMOVA")->setText("2345"); }, false},
        {"unknown phase, no EM level, another level chosen", unphased, {"ComputeAllHaplotypesEM=0"}, {},
         [](WindowFixture& f) { f.find<QRadioButton>("RadioButtonLocusLevel")->setChecked(true); }, false},
    };
    for (const auto& c : cases) {
      SteppedCore core;
      WindowFixture f(core.entry());
      FinishAtEnd finish(core);
      for (const std::string& above : {f.tmp.at(""), f.data, f.program}) QCOMPARE(::chmod(above.c_str(), 0755), 0);
      const std::string kzs = f.program + "kav_run.kzs";
      if (c.before) f.window->open_file_by_name(f.write_data("before.kzp", *c.before));
      const std::string p = f.write_data("p.kzp", c.data);
      f.window->open_file_by_name(p);
      QVERIFY2(f.prompts.boxes.empty(), qPrintable(c.name + (": " + shown(f))));
      if (c.opening_lines.empty()) f.trigger("MenuSaveSettings");
      const std::string keys = keys_of(kzs);
      for (const char* line : c.opening_lines) QVERIFY2(keys.find(std::string(line) + "\n") != std::string::npos, line);
      std::string text = TempFolder::read(kzs);
      if (c.file) c.file(text);
      TempFolder::write(kzs, text);
      // The program folder is the user's, as are the window's files there.
      if (kavr_test::EffectiveNobody::others_files()) {
        QCOMPARE(::chown(f.program.c_str(), 65534, 65534), 0);
        for (const auto& entry : std::filesystem::directory_iterator(f.program))
          QCOMPARE(::chown(entry.path().c_str(), 65534, 65534), 0);
      }
      QCOMPARE(::chmod(kzs.c_str(), 0444), 0);
      {
        const kavr_test::EffectiveNobody acting;
        // Opening again saves the panels back into the file first.
        f.window->open_file_by_name(p);
        QVERIFY2(f.prompts.boxes.empty(), qPrintable(c.name + (": " + shown(f))));
        if (c.edit) c.edit(f);
        f.click("ToolButtonStart");
        QVERIFY2(f.window->has_worker() == c.runs, qPrintable(c.name + (": " + shown(f))));
        if (!c.runs) {
          QCOMPARE(f.prompts.boxes.size(), 1u);
          QVERIFY(f.prompts.boxes[0].text.contains("Nothing was run: the run reads that file, which does not hold what "
                                                   "the panels show."));
          f.click("ToolButtonClose");
          QCOMPARE(f.prompts.boxes.size(), 2u);
          QVERIFY(f.prompts.boxes[1].text.endsWith("\n\nWhat the panels show is not kept."));
        }
      }
      if (c.runs) {
        KAVR_TRY_VERIFY(core.started());
        QVERIFY(f.prompts.boxes.empty());
        // The run file gives the box's state; the settings file's is passed over.
        QVERIFY2(core.run_file.find(c.edit ? "\n1\n1\nend\n" : "\n1\n0\nend\n") != std::string::npos, c.name);
        core.finish(1);
        KAVR_TRY_VERIFY(!f.window->has_worker());
        if (!c.edit) {
          const kavr_test::EffectiveNobody acting;
          f.click("ToolButtonClose");
          QVERIFY2(f.prompts.boxes.empty(), qPrintable(c.name + (": " + shown(f))));
        }
      } else {
        QVERIFY(!core.started());
        QVERIFY(!kavr_test::run_folders_left(f));
      }
      QCOMPARE(TempFolder::read(kzs), text);
    }
  }

  // Opened from the recent list, a project's file keeps what the panels of
  // its data cannot show too: FREQUENCY data after a DNA project whose panels
  // compute a distance matrix show the conventional F-statistics, and the
  // file keeps the computed matrix.
  void recentListOpeningKeepsWhatThePanelsCannotShow() {
    WindowFixture f;
    f.window->open_file_by_name(f.write_data("f.kzp", project("FREQUENCY", false, true, false, 3, 3)));
    f.window->open_file_by_name(f.write_data("d.kzp", project("DNA", false, true, false, 3, 3)));
    f.find<QComboBox>("ComboBoxDistChoiceAMOVA")->setCurrentIndex(1);
    f.trigger("Project2");
    QCOMPARE(f.window->project_path(), f.data + "f.kzp");
    QCOMPARE(f.find<QComboBox>("ComboBoxDistChoiceAMOVA")->currentIndex(), 2);
    const std::string keys = keys_of(f.program + "kav_run.kzs");
    for (const char* line : {"ComputeDistanceMatrixAMOVA=1", "ComputeConventionalFST=0"})
      QVERIFY2(keys.find(std::string(line) + "\n") != std::string::npos, line);
    QVERIFY(f.prompts.boxes.empty());
  }

  // A settings file the window did not write is read as it is: the
  // example's, copied beside FREQUENCY data and made read-only, asks for a
  // computed distance matrix, which their panels cannot show. Opening the
  // project leaves it byte for byte and says nothing; Start with nothing
  // edited runs it as it is.
  void aFileWrittenElsewhereIsReadAsItIs() {
    SteppedCore core;
    WindowFixture f(core.entry());
    FinishAtEnd finish(core);
    for (const std::string& above : {f.tmp.at(""), f.data, f.program}) QCOMPARE(::chmod(above.c_str(), 0755), 0);
    const std::string p = f.write_data("f.kzp", project("FREQUENCY", false, true, false, 3, 3));
    const std::string kzs = f.copy_project(KAVR_EXAMPLES "/two_regions.kzs", "f.kzs");
    for (const std::string& folder : {f.data, f.program}) kavr_test::EffectiveNobody::give(folder);
    QCOMPARE(::chmod(kzs.c_str(), 0444), 0);
    const std::string shipped = TempFolder::read(kzs);
    f.find<QCheckBox>("CheckBoxUseAssociatedSettings")->setChecked(true);
    {
      const kavr_test::EffectiveNobody acting;
      f.window->open_file_by_name(p);
      QVERIFY(f.prompts.boxes.empty());
      QCOMPARE(f.find<QComboBox>("ComboBoxDistChoiceAMOVA")->currentIndex(), 2);
      f.click("ToolButtonStart");
    }
    QVERIFY(f.window->has_worker());
    KAVR_TRY_VERIFY(core.started());
    QVERIFY(f.prompts.boxes.empty());
    QCOMPARE(TempFolder::read(kzs), shipped);
  }

  // A settings file whose keys a run does not read (bare key lines, as a
  // user writes them) is said once, where the panels show it: at start-up
  // for the interface settings, at the first opening that loads it for a
  // project's own; not at later openings, which show it again, nor where an
  // opening loads it before the project's own file takes the panels ("Use
  // associated settings" on), until the window starts again. A Load says it
  // each time. The box names the save that writes the panels into it. Every
  // save the user did not ask for leaves it byte for byte (opening another
  // file, reopening from the recent list, closing the project or the
  // window); the save asked for writes the panels into it: Start for the
  // project's own file, Save for the interface settings.
  void aFileWhoseKeysAreNotReadIsSaidOnceAndLeftUntilAsked() {
    const std::string bare = "TaskNumber=1\nNumPermutationsAMOVA=100\n";
    const std::string tail =
        " The panels show the defaults; the file is left as it is until \"Save settings\" or Start writes what they "
        "show into it with \"Use associated settings\" ";
    const struct {
      const char* name;
      bool own_file;    // the project's own file holds the bare keys, else the interface settings
      bool associated;  // "Use associated settings" on
    } cases[] = {
        {"the interface settings", false, false},
        {"the project's own file", true, true},
        {"the interface settings, the project's own file shown", false, true},
    };
    for (const auto& c : cases) {
      SteppedCore core;
      WindowFixture f(core.entry(), false);
      FinishAtEnd finish(core);
      const std::string kzs = c.own_file ? f.data + "a.kzs" : f.program + "kav_run.kzs";
      TempFolder::write(kzs, bare);
      if (c.associated && !c.own_file) {
        settings own;
        own.NumPermutationsAMOVA = 777;
        QVERIFY(own.write_settings_file(my_string((f.data + "a.kzs").c_str())));
      }
      const QString said = QString::fromStdString(settings_file_keys_unread(kzs) + tail +
                                                  (c.own_file ? "ticked" : "unticked") +
                                                  ", or \"Save settings as ...\" does.");
      QVERIFY(said.contains("its 2 key lines (the first, TaskNumber on line 1, under no section line) are not read"));
      const auto says = [&](const std::function<void()>& action, bool saying) {
        f.prompts.boxes.clear();
        action();
        QVERIFY2(f.prompts.boxes.size() == (saying ? 1u : 0u),
                 qPrintable(c.name + (f.prompts.boxes.empty() ? QString() : ": " + f.prompts.boxes[0].text)));
        if (saying) QCOMPARE(f.prompts.boxes[0].text, said);
        QCOMPARE(TempFolder::read(kzs), bare);
      };
      says([&] { f.make_window(core.entry()); }, !c.own_file);
      if (c.associated) f.find<QCheckBox>("CheckBoxUseAssociatedSettings")->setChecked(true);
      const std::string a = f.write_data("a.kzp", project("DNA", false, true, false, 3, 3));
      const std::string b = f.write_data("b.kzp", project("DNA", false, true, false, 2, 2));
      says([&] { f.window->open_file_by_name(a); }, c.own_file);
      QCOMPARE(f.find<QLineEdit>("EditNumPermAMOVA")->text(), QString(c.associated && !c.own_file ? "777" : "1000"));
      f.find<QLineEdit>("EditNumPermAMOVA")->setText("2345");
      says([&] { f.window->open_file_by_name(b); }, false);
      says([&] { f.trigger("Project2"); }, false);
      QCOMPARE(f.window->project_path(), a);
      f.find<QLineEdit>("EditNumPermAMOVA")->setText("2345");
      says([&] { f.click("ToolButtonClose"); }, false);
      says([&] { f.window->open_file_by_name(a); }, false);
      says([&] { load_through_dialog(f, kzs); }, true);
      says([&] { load_through_dialog(f, kzs); }, true);
      if (c.own_file) {
        f.find<QLineEdit>("EditNumPermAMOVA")->setText("2345");
        f.click("ToolButtonStart");
        KAVR_TRY_VERIFY(core.started());
        core.finish(0);
        KAVR_TRY_VERIFY(!f.window->has_worker());
      } else {
        says([&] { f.window->close(); }, false);
        says([&] { f.make_window(core.entry()); }, true);
        if (c.associated) f.find<QCheckBox>("CheckBoxUseAssociatedSettings")->setChecked(false);
        says([&] { f.window->open_file_by_name(a); }, false);
        f.find<QLineEdit>("EditNumPermAMOVA")->setText("2345");
        f.trigger("MenuSaveSettings");
      }
      QVERIFY(TempFolder::read(kzs) != bare);
      QVERIFY(settings_file_keys_unread(kzs).empty());
      QVERIFY(settings_file_holds(kzs, f.window->calculation_settings(), c.own_file));
    }
  }

  // An opening during a run leaves the file that run reads as Start wrote
  // it, though the panels of the data opened cannot show all of it: the
  // next project of a batch reads it again.
  void openingDuringARunLeavesTheFileTheRunReads() {
    SteppedCore core;
    WindowFixture f(core.entry());
    FinishAtEnd finish(core);
    start_on_dna(f);
    KAVR_TRY_VERIFY(core.started());
    const std::string kzs = f.program + "kav_run.kzs";
    const std::string started = TempFolder::read(kzs);
    QVERIFY(keys_of(kzs).find("ComputeDistanceMatrixAMOVA=1\n") != std::string::npos);
    f.window->open_file_by_name(f.write_data("f.kzp", project("FREQUENCY", false, true, false, 3, 3)));
    QCOMPARE(f.find<QComboBox>("ComboBoxDistChoiceAMOVA")->currentIndex(), 2);
    QCOMPARE(TempFolder::read(kzs), started);
    core.finish(1);
    KAVR_TRY_VERIFY(!f.window->has_worker());
  }
};

QTEST_MAIN(SettingsTest)
#include "settings_qtest.moc"
