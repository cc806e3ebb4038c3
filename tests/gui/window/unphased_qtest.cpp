// The unphased-data dialog driven through the prompts layer while it is up:
// when it shows, the seven GSP edits copied from the settings page, the
// second choice, the first with the default values (settings file and run
// file against goldens, the window's settings saved where its options say),
// 0 files, a text that is not a number, the refusal while a run holds the
// worker, and a phase-generation run through the real core that ends on the
// batch of phase files, after which the project's settings file keeps the
// values entered; a stopped one, which opens no batch of its incomplete files
// and takes their batch out of the recent list.
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>

#include "foundation/errors.h"
#include "gui/window/unphased_dialog.h"
#include "support/golden.h"
#include "support/window_fixture.h"

using kavr_test::masked_run_file;
using kavr_test::run_folders_left;
using kavr_test::small_project;
using kavr_test::start_small_project;
using kavr_test::SteppedCore;
using kavr_test::TempFolder;
using kavr_test::WindowFixture;

namespace {

const std::string kGolden = std::string(KAVR_TEST_DATA) + "/gui/";

// One sample of two individuals, genotypes of unknown phase at two loci.
const std::string kUnphased =
    "[Profile]\n  Title=\"unphased\"\n  NbSamples=1\n  DataType=STANDARD\n  GenotypicData=1\n  GameticPhase=0\n"
    "  LocusSeparator=WHITESPACE\n  MissingData='?'\n[Data]\n  [[Samples]]\n    SampleName=\"s1\"\n"
    "    SampleSize=3\n    SampleData={\n      i1 1 A B\n           B A\n      i2 1 A A\n           B B\n"
    "      i3 1 A B\n           A A\n    }\n";

template <class T = QWidget>
T* in_dialog(QDialog* dialog, const char* name) {
  T* found = dialog->findChild<T*>(name);
  if (!found) qFatal("no control named %s", name);
  return found;
}

void click_in(QDialog* dialog, const char* name) {
  QTest::mouseClick(in_dialog<QAbstractButton>(dialog, name), Qt::LeftButton);
}

// The prompt is off until the configuration turns it on.
void prompt_on(WindowFixture& f) { f.find<QCheckBox>("CheckBoxHandlingUnknownGamPhase")->setChecked(true); }

// While the dialog is up: the first choice, `edits` typed over the dialog's
// edits, then OK.
void generate_with(WindowFixture& f, std::map<std::string, QString> edits = {}) {
  prompt_on(f);
  f.prompts.on_modal = [edits](QDialog* dialog) {
    click_in(dialog, "RadioButtonGeneratePhasedKavrelinFiles");
    for (const auto& [name, text] : edits) in_dialog<QLineEdit>(dialog, name.c_str())->setText(text);
    click_in(dialog, "BitBtnOkHandlingUnphasedData");
  };
}

QString main_edit(WindowFixture& f, const char* name) { return f.find<QLineEdit>(name)->text(); }

std::string key_line(const std::string& text, const std::string& key) {
  const std::size_t at = text.find("\n" + key + "=");
  if (at == std::string::npos) return "(none)";
  return text.substr(at + 1, text.find('\n', at + 1) - at - 1);
}

}  // namespace

class UnphasedTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void shownForUnphasedGenotypesOnly() {
    WindowFixture f;
    prompt_on(f);
    f.write_data("phased.kzp", small_project("p", {"x"}));
    const std::string unphased = f.write_data("u.kzp", kUnphased);
    f.window->open_file_by_name(f.data + "phased.kzp");
    QVERIFY(f.prompts.modal_forms.empty());
    f.window->open_file_by_name(f.write_data("b.kzb", "u.kzp\n"));
    QVERIFY(f.prompts.modal_forms.empty());

    QStringList seen;
    f.prompts.on_modal = [&seen](QDialog* dialog) {
      seen << in_dialog<QLineEdit>(dialog, "EditGibbsSamples")->text() << in_dialog<QLineEdit>(dialog, "EditGammaValue")->text();
      QVERIFY(in_dialog<QRadioButton>(dialog, "RadioButtonNormalHandlingOfUnphasedData")->isChecked());
      QVERIFY(in_dialog<QGroupBox>(dialog, "GroupBoxGSPOptions")->isHidden());
      QCOMPARE(dialog->windowTitle(), QString("Handling of unphased data"));
      QCOMPARE(in_dialog<QLabel>(dialog, "LabelInfo3")->text(),
               QString("Kavrelin will handle unphased multi-locus genotypes the old way, and some analyses requiring "
                       "explicit phase information won't be possible."));
      // Sized by its texts (the layout test looks at them), and can grow.
      QCOMPARE(dialog->layout()->sizeConstraint(), QLayout::SetMinimumSize);
      QCOMPARE(dialog->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
      click_in(dialog, "BitBtnOkHandlingUnphasedData");
    };
    f.window->open_file_by_name(unphased);
    QCOMPARE(f.prompts.modal_forms, std::vector<QString>{"FormHandlingUnphasedData"});
    // The second choice starts and writes nothing.
    QVERIFY(!f.window->has_worker());
    QVERIFY(!f.window->phase_run_mark());
    QVERIFY(!run_folders_left(f));
    QVERIFY(!std::filesystem::exists(f.program + "tempSettings.kzs"));

    QCOMPARE(seen, QStringList({"2000", "0.01"}));

    f.find<QCheckBox>("CheckBoxHandlingUnknownGamPhase")->setChecked(false);
    f.window->open_file_by_name(f.data + "phased.kzp");
    f.window->open_file_by_name(unphased);
    QCOMPARE(f.prompts.modal_forms.size(), 1u);
  }

  // Every showing starts from the settings page's values; the choice stays.
  void editsCopiedAtEachShowing() {
    WindowFixture f;
    TFormHandlingUnphasedData dialog(f.window.get());
    for (const char* samples : {"17", "18"}) {
      f.find<QLineEdit>("EditGibbsSamples")->setText(samples);
      f.find<QLineEdit>("EditHetSiteInfluenceZone")->setText("-1");
      dialog.show();
      QCOMPARE(in_dialog<QLineEdit>(&dialog, "EditGibbsSamples")->text(), QString(samples));
      QCOMPARE(in_dialog<QLineEdit>(&dialog, "EditHetSiteInfluenceZone")->text(), QString("-1"));
      click_in(&dialog, "RadioButtonGeneratePhasedKavrelinFiles");
      QVERIFY(!in_dialog<QGroupBox>(&dialog, "GroupBoxGSPOptions")->isHidden());
      dialog.hide();
    }
    QVERIFY(in_dialog<QRadioButton>(&dialog, "RadioButtonGeneratePhasedKavrelinFiles")->isChecked());
    click_in(&dialog, "RadioButtonNormalHandlingOfUnphasedData");
    QVERIFY(in_dialog<QGroupBox>(&dialog, "GroupBoxGSPOptions")->isHidden());
    QVERIFY(!f.find<QCheckBox>("CheckBoxOutputFiles")->isChecked());
  }

  void firstChoiceWithTheDefaults() {
    SteppedCore core;
    WindowFixture f(core.entry());
    const kavr_test::FinishAtEnd finish(core);
    std::string run_settings;
    generate_with(f);
    f.window->open_file_by_name(f.write_data("u.kzp", kUnphased));
    KAVR_TRY_VERIFY(core.started());
    core.post([&core, &run_settings] { run_settings = TempFolder::read(core.folder + "tempSettings.kzs"); });
    KAVR_TRY_COMPARE(core.steps_done(), 1);

    QCOMPARE(masked_run_file(core, f), TempFolder::read(kGolden + "run_phase.txt"));
    QCOMPARE(run_settings, kavr_test::golden_text(kGolden + "phase_settings.kzs", run_settings));
    const std::pair<const char*, const char*> keys[] = {
        {"TaskNumber", "8"}, {"ComputeAllHaplotypesEM", "1"}, {"GibbsInferGamPhase", "1"},
        {"GibbsOutputGamPhase", "1"}, {"GibbsBurnIn", "100000"}, {"GibbsSamplingInterval", "500"},
        {"GibbsNumSamples", "2000"}, {"GibbsAlphaInitValue", "0.010000"}, {"GibbsEpsilonValue", "0.010000"},
        {"GibbsGamma", "0.010000"}, {"GibbsHetSiteInfluenceZone", "5"}, {"ComputeAllAllelesEM", "0"},
        {"ComputeAllSubHaplotypesEM", "0"}, {"NumBootstrapReplicatesEM", "0"}, {"EMUseZipper", "0"}};
    for (const auto& [key, value] : keys)
      QCOMPARE(QString::fromStdString(key_line(run_settings, key)), QString(key) + "=" + value);

    QVERIFY(f.window->phase_run_mark());
    QCOMPARE(core.nice_value, platform_qt::this_thread_nice_value() + 1);
    QVERIFY(!f.enabled("ToolButtonStart"));
    QVERIFY(f.enabled("ToolButtonPause"));
    QCOMPARE(f.find<QToolButton>("ToolButtonStart")->text(), QString("Resume"));
    // The window's settings went to the interface settings file, which stays current.
    QCOMPARE(f.window->current_settings_path(), f.program + "kav_run.kzs");
    QCOMPARE(key_line(TempFolder::read(f.program + "kav_run.kzs"), "GibbsNumSamples"), std::string("GibbsNumSamples=2000"));
    QCOMPARE(key_line(TempFolder::read(f.program + "kav_run.kzs"), "GibbsOutputGamPhase"),
             std::string("GibbsOutputGamPhase=1"));
    QVERIFY(f.find<QCheckBox>("CheckBoxOutputFiles")->isChecked());
  }

  // With associated settings the window's values go to the project's own file.
  void valuesKeptInTheAssociatedSettings() {
    SteppedCore core;
    WindowFixture f(core.entry());
    const kavr_test::FinishAtEnd finish(core);
    f.find<QCheckBox>("CheckBoxUseAssociatedSettings")->setChecked(true);
    generate_with(f, {{"EditBurninSteps", "1000000"}, {"EditHetSiteInfluenceZone", "-1"}, {"EditGibbsSamples", "3"}});
    f.window->open_file_by_name(f.write_data("u.kzp", kUnphased));
    KAVR_TRY_VERIFY(core.started());
    const std::string associated = TempFolder::read(f.data + "u.kzs");
    QCOMPARE(key_line(associated, "GibbsBurnIn"), std::string("GibbsBurnIn=1000000"));
    QCOMPARE(key_line(associated, "GibbsHetSiteInfluenceZone"), std::string("GibbsHetSiteInfluenceZone=-1"));
    QCOMPARE(f.window->current_settings_path(), f.data + "u.kzs");
    QCOMPARE(main_edit(f, "EditBurninSteps"), QString("1000000"));
    QCOMPARE(main_edit(f, "EditHetSiteInfluenceZone"), QString("-1"));
  }

  void zeroFilesStartsNothing() {
    WindowFixture f;
    generate_with(f, {{"EditGibbsSamples", "0"}, {"EditSamplingInterval", "20"}});
    f.window->open_file_by_name(f.write_data("u.kzp", kUnphased));
    QVERIFY(!f.window->has_worker());
    QVERIFY(!f.window->phase_run_mark());
    QVERIFY(!run_folders_left(f));
    QCOMPARE(main_edit(f, "EditGibbsSamples"), QString("0"));
    QCOMPARE(key_line(TempFolder::read(f.program + "kav_run.kzs"), "GibbsSamplingInterval"),
             std::string("GibbsSamplingInterval=20"));
  }

  void textThatIsNotANumber() {
    WindowFixture f;
    generate_with(f, {{"EditSamplingInterval", "5x"}});
    f.window->open_file_by_name(f.write_data("u.kzp", kUnphased));
    QCOMPARE(f.prompts.boxes.size(), 1u);
    QCOMPARE(f.prompts.boxes[0].text,
             QString("\"5x\" is not a valid whole number for \"Sampling interval\" in the panel \"Options of the GSP "
                     "algorithm\"."));
    QVERIFY(!f.window->has_worker());
    QVERIFY(!f.window->phase_run_mark());
    QVERIFY(main_edit(f, "EditSamplingInterval") != QString("5x"));
  }

  void refusedWhileARunHoldsTheWorker() {
    SteppedCore core;
    WindowFixture f(core.entry());
    const kavr_test::FinishAtEnd finish(core);
    start_small_project(f, core);
    f.click("ToolButtonPause");
    GspTexts texts{"100", "10", "3", "0.01", "0.01", "0.01", "5"};
    f.window->unphased_data_chosen(true, texts);
    QCOMPARE(f.prompts.boxes.size(), 1u);
    QVERIFY(!f.window->phase_run_mark());
    QVERIFY(f.enabled("ToolButtonStart"));  // still paused
    QVERIFY(TempFolder::read(core.folder + "kav_run.txt").find("use_spe_settings") == std::string::npos);
  }

  // Stopped while the phase files are written: they are no distribution to
  // analyse, so no batch of them opens, the status says why, and the batch
  // that an earlier complete run put into the recent list leaves it.
  void stoppedPhaseRunOpensNoBatch() {
    SteppedCore core;
    WindowFixture f(core.entry(), false);
    const std::string project = f.write_data("u.kzp", kUnphased);
    const std::string batch = f.write_data("u.res/PhaseDistribution/GSP_PhaseDistribution.kzb",
                                           "GSP_Best_Phases.kzp\nGSP_EstimatedPhase#0.kzp\n");
    TempFolder::write(f.program + "recent_pro.txt", "1\n" + batch + "\n");
    f.make_window(core.entry());
    QCOMPARE(f.window->recent_projects(), std::vector<std::string>{batch});
    generate_with(f);
    f.window->open_file_by_name(project);
    KAVR_TRY_VERIFY(core.started());
    QVERIFY(f.window->phase_run_mark());
    core.post([batch] {
      phase_batch_file_name = batch.c_str();
      kavr_test::run_until_stopped();
    });
    f.click("ToolButtonStop");
    KAVR_TRY_VERIFY(!f.window->has_worker());
    QVERIFY(!f.window->phase_run_mark());
    QCOMPARE(f.window->project_path(), project);
    QVERIFY(!f.window->batch_flag());
    QVERIFY(!f.tab_shown("TabSheetBatch"));
    const QString status =
        QString::fromStdString("Computations have been terminated: the phase files are incomplete (" + batch + ")");
    QCOMPARE(f.status(), status);
    for (int tick = 0; tick < 60; ++tick) f.window->TimerKavrelinTimer();
    QCOMPARE(f.status(), status);
    QVERIFY(f.launcher.urls.empty());
    QCOMPARE(f.window->recent_projects(), std::vector<std::string>{project});
    QCOMPARE(TempFolder::read(f.program + "recent_pro.txt"), "1\n" + project + "\n");
    QVERIFY(!f.find("MenuRecentProjects")->findChild<QAction*>("Project2"));
  }

  // The real core with three files: the run ends on the batch of phase files.
  void phaseRunOpensItsBatch() {
    qputenv("KAVR_SEED", "5");
    WindowFixture f;
    generate_with(f, {{"EditBurninSteps", "100"}, {"EditSamplingInterval", "10"}, {"EditGibbsSamples", "3"}});
    f.window->open_file_by_name(f.write_data("u.kzp", kUnphased));
    KAVR_TRY_VERIFY(!f.window->has_worker());
    QCOMPARE(f.status(), QString("Computations are over"));
    QVERIFY(!f.window->phase_run_mark());
    const std::string batch = f.data + "u.res/PhaseDistribution/GSP_PhaseDistribution.kzb";
    QCOMPARE(f.window->project_path(), batch);
    QVERIFY(f.tab_shown("TabSheetBatch"));
    // The modal phase, then one file per retained state.
    QCOMPARE(f.label("LabelNumFilesOutput"), QString("4"));
    QCOMPARE(TempFolder::read(batch),
             std::string("GSP_Best_Phases.kzp\nGSP_EstimatedPhase#0.kzp\nGSP_EstimatedPhase#1.kzp\n"
                         "GSP_EstimatedPhase#2.kzp\n"));
    QVERIFY(f.launcher.urls.empty());
    QVERIFY(!run_folders_left(f));
  }

  // With associated settings the run ends on the phase batch, whose panels
  // show the interface settings; Open, then cancelled, leaves the project's
  // settings file as the dialog saved it, with the GSP values entered.
  void phaseBatchLeavesTheProjectSettings() {
    qputenv("KAVR_SEED", "5");
    WindowFixture f;
    f.find<QCheckBox>("CheckBoxUseAssociatedSettings")->setChecked(true);
    prompt_on(f);
    std::string saved;
    f.prompts.on_modal = [&f, &saved](QDialog* dialog) {
      click_in(dialog, "RadioButtonGeneratePhasedKavrelinFiles");
      for (const auto& [name, text] : {std::pair{"EditBurninSteps", "100"}, {"EditSamplingInterval", "10"},
                                       {"EditGibbsSamples", "3"}, {"EditDirichletAlphaPrior", "0.02"}})
        in_dialog<QLineEdit>(dialog, name)->setText(text);
      click_in(dialog, "BitBtnOkHandlingUnphasedData");
      saved = TempFolder::read(f.data + "u.kzs");
    };
    f.window->open_file_by_name(f.write_data("u.kzp", kUnphased));
    KAVR_TRY_VERIFY(!f.window->has_worker());
    QCOMPARE(f.window->project_path(), f.data + "u.res/PhaseDistribution/GSP_PhaseDistribution.kzb");
    QCOMPARE(f.window->current_settings_path(), f.program + "kav_run.kzs");
    f.click("ToolButtonOpen");  // cancelled
    QCOMPARE(TempFolder::read(f.data + "u.kzs"), saved);
    QCOMPARE(key_line(saved, "GibbsBurnIn"), std::string("GibbsBurnIn=100"));
    QCOMPARE(key_line(saved, "GibbsAlphaInitValue"), std::string("GibbsAlphaInitValue=0.020000"));
  }
};

QTEST_MAIN(UnphasedTest)
#include "unphased_qtest.moc"
