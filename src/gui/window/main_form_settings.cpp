// The main window's settings object and the settings files: the copy of the
// object into the controls and back (one table of rows, panel by panel),
// load, save, save as and reset, and the options that choose which file a
// run uses.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

#include "foundation/my_string.h"
#include "foundation/paths.h"
#include "gui/program_file.h"
#include "gui/settings_numbers.h"
#include "gui/window/main_form.h"
#include "gui/window/program_texts.h"
#include "gui/window/settings_names.h"
#include "gui/window_paths.h"
#include "platform/core/carried_identity.h"
#include "platform/core/files.h"
#include "platform/core/held_folder.h"
#include "platform/core/link_owner.h"
#include "platform/qt/prompts.h"
#include "run/task_check.h"
#include "settings/settings_file.h"

// ---------------------------------------------------------------------------
// Controls by name

template <class T>
T* TMainFormKavrelin::control(const char* name) const {
  const auto found = controls_.find(name);
  T* typed = found == controls_.end() ? nullptr : qobject_cast<T*>(found->second);
  if (!typed) throw std::logic_error(std::string("The window has no control ") + name);
  return typed;
}
template QWidget* TMainFormKavrelin::control<QWidget>(const char*) const;
template QLabel* TMainFormKavrelin::control<QLabel>(const char*) const;

QCheckBox* TMainFormKavrelin::box(const char* name) const { return control<QCheckBox>(name); }
QRadioButton* TMainFormKavrelin::radio(const char* name) const { return control<QRadioButton>(name); }
QLineEdit* TMainFormKavrelin::edit(const char* name) const { return control<QLineEdit>(name); }
QComboBox* TMainFormKavrelin::combo(const char* name) const { return control<QComboBox>(name); }
QAction* TMainFormKavrelin::menu_item(const char* name) const {
  auto* item = findChild<QAction*>(name);
  if (!item) throw std::logic_error(std::string("The window has no menu item ") + name);
  return item;
}
bool TMainFormKavrelin::on(const char* name) const { return control<QAbstractButton>(name)->isChecked(); }
bool TMainFormKavrelin::is_enabled(const char* name) const {
  return !control(name)->testAttribute(Qt::WA_ForceDisabled);
}
void TMainFormKavrelin::enable(const char* name, bool enabled) { control(name)->setEnabled(enabled); }
void TMainFormKavrelin::check(const char* name, bool checked) { control<QAbstractButton>(name)->setChecked(checked); }
void TMainFormKavrelin::show_control(const char* name, bool shown) { control(name)->setVisible(shown); }

// ---------------------------------------------------------------------------
// Settings object and controls

namespace {

enum class Phase { Any, Known, Unknown };
enum class Kind { Int, Real, Trunc, Bool, Bit, Special };

// One row of the copy: a control, the settings field it shows, and how.
// Integer fields read as Int or Trunc; a Bool row's box sets the task `bit`
// where ticked, and shows its field only where a run computes the task
// `shown_with` (an option of that analysis); `to_control` and `from_control`
// do a special row's work.
struct Row {
  Phase phase = Phase::Any;
  Kind kind = Kind::Special;
  const char* control = nullptr;
  int settings::*int_field = nullptr;
  double settings::*real_field = nullptr;
  unsigned char settings::*byte_field = nullptr;
  Kind read_as = Kind::Int;
  int bit = 0;
  int shown_with = 0;
  std::function<void(TMainFormKavrelin&)> to_control;
  std::function<void(TMainFormKavrelin&)> from_control;
};

constexpr double kEpsilonChoices[8] = {1e-5, 1e-6, 1e-7, 1e-8, 1e-9, 1e-10, 1e-11, 1e-12};
constexpr double kThresholdChoices[6] = {0.01, 0.001, 0.0001, 1e-5, 1e-6, 1e-7};

}  // namespace

// Reads an edit (or another control's text) as a number, or names the
// control and the text in the error that stops the save.
static int read_int(const QString& text, const char* control, bool truncate) {
  return truncate ? read_settings_trunc(text.toStdString(), control) : read_settings_int(text.toStdString(), control);
}
static double read_real(const QString& text, const char* control) {
  return read_settings_real(text.toStdString(), control);
}

struct SettingsRows {
  // The combo of the data type: the first checked data-type radio button's
  // list; when reading, the FREQUENCY list when none of the first four is.
  static const char* data_type_list(const TMainFormKavrelin& w, DistanceCombos lists, bool reading);
  static const std::vector<Row>& rows();
  static Row ld_test_row(Phase phase, const char* box, const char* panel);
};

// A box shows an analysis where a run on the open data computes it: a key no
// run reads without its task ticks none, and a task without the keys it
// needs neither.
int TMainFormKavrelin::computed_tasks() const {
  TaskData data;
  data.genotypic = outline_.genotypic;
  data.phase_known = outline_.phase_known || !outline_.genotypic;
  data.data_type = outline_.data_type;
  return tasks_computed(calc_settings_, data);
}

void TMainFormKavrelin::settings_to_interface() {
  for (const Row& row : SettingsRows::rows()) {
    const bool known = calc_settings_.GameticPhase != 0;
    if ((row.phase == Phase::Known && !known) || (row.phase == Phase::Unknown && known)) continue;
    settings& s = calc_settings_;
    switch (row.kind) {
      case Kind::Int:
        edit(row.control)->setText(QString::fromStdString(settings_int_text(s.*row.int_field)));
        break;
      case Kind::Real:
        edit(row.control)->setText(QString::fromStdString(settings_real_text(s.*row.real_field)));
        break;
      case Kind::Bool: {
        const bool value = row.int_field ? s.*row.int_field != 0 : row.byte_field && s.*row.byte_field != 0;
        check(row.control, value && (row.shown_with == 0 || (computed_tasks() & row.shown_with) != 0));
        break;
      }
      case Kind::Bit:
        check(row.control, (computed_tasks() & row.bit) != 0);
        break;
      case Kind::Special:
        if (row.to_control) row.to_control(*this);
        break;
      default:
        break;
    }
  }
}

void TMainFormKavrelin::interface_to_settings(bool lenient) {
  settings& s = calc_settings_;
  const auto copy_row = [this, &s](const Row& row) {
    switch (row.kind) {
      case Kind::Int:
        s.*row.int_field = read_int(edit(row.control)->text(), row.control, row.read_as == Kind::Trunc);
        break;
      case Kind::Real:
        s.*row.real_field = read_real(edit(row.control)->text(), row.control);
        break;
      case Kind::Bool:
        if (row.int_field) s.*row.int_field = on(row.control) ? 1 : 0;
        else if (row.byte_field) s.*row.byte_field = on(row.control) ? 1 : 0;
        if (row.bit && on(row.control)) s.TaskNumber |= row.bit;
        break;
      case Kind::Bit:
        if (on(row.control)) s.TaskNumber |= row.bit;
        break;
      case Kind::Special:
        if (row.from_control) row.from_control(*this);
        break;
      default:
        break;
    }
  };
  s.TaskNumber = 0;
  for (const Row& row : SettingsRows::rows()) {
    // The general rows set the phase from the project page before any row
    // that depends on it.
    const bool known = s.GameticPhase != 0;
    if ((row.phase == Phase::Known && !known) || (row.phase == Phase::Unknown && known)) continue;
    try {
      copy_row(row);
    } catch (const SettingsNumberError&) {
      if (!lenient) throw;
    }
  }
}

const char* SettingsRows::data_type_list(const TMainFormKavrelin& w, DistanceCombos lists, bool reading) {
  for (int i = 0; i < 5; ++i)
    if (w.on(kDataTypeRadios[i])) return lists[i];
  return reading ? lists[4] : nullptr;
}

namespace {

Row edit_row(Phase phase, const char* control, int settings::*field, Kind read_as) {
  Row row;
  row.phase = phase;
  row.kind = Kind::Int;
  row.control = control;
  row.int_field = field;
  row.read_as = read_as;
  return row;
}
Row real_row(Phase phase, const char* control, double settings::*field) {
  Row row;
  row.phase = phase;
  row.kind = Kind::Real;
  row.control = control;
  row.real_field = field;
  return row;
}
Row bool_row(Phase phase, const char* control, int settings::*field, int bit = 0, int shown_with = 0) {
  Row row;
  row.phase = phase;
  row.kind = Kind::Bool;
  row.control = control;
  row.int_field = field;
  row.bit = bit;
  row.shown_with = shown_with;
  return row;
}
Row bit_row(Phase phase, const char* control, int bit) {
  Row row;
  row.phase = phase;
  row.kind = Kind::Bit;
  row.control = control;
  row.bit = bit;
  return row;
}
Row special(Phase phase, const char* control, std::function<void(TMainFormKavrelin&)> to,
            std::function<void(TMainFormKavrelin&)> from) {
  Row row;
  row.phase = phase;
  row.kind = Kind::Special;
  row.control = control;
  row.to_control = std::move(to);
  row.from_control = std::move(from);
  return row;
}

// A value without an item of its own leaves the list as it is.
void select_item(QComboBox* list, int index) {
  if (index >= 0 && index < list->count()) list->setCurrentIndex(index);
}

// The index of the first choice within `tolerance` of the value; -1 for none.
template <std::size_t N>
int choice_index(const double (&choices)[N], double value, std::size_t count, double tolerance) {
  for (std::size_t i = 0; i < std::min(count, N); ++i)
    if (std::fabs(value - choices[i]) <= tolerance) return static_cast<int>(i);
  return -1;
}

}  // namespace

// The linkage test of one phase: its box counts only while the phase's panel is enabled.
Row SettingsRows::ld_test_row(Phase phase, const char* box, const char* panel) {
  return special(
      phase, box,
      [box](TMainFormKavrelin& w) {
        w.check(box, (w.computed_tasks() & LD_TASK) != 0 && w.calc_settings_.MakeExactTestLD != 0);
      },
      [box, panel](TMainFormKavrelin& w) {
        const bool test = w.is_enabled(panel) && w.on(box);
        w.calc_settings_.MakeExactTestLD = test ? 1 : 0;
        if (test) w.calc_settings_.TaskNumber |= LD_TASK;
      });
}

const std::vector<Row>& SettingsRows::rows() {
  using W = TMainFormKavrelin;
  constexpr Phase any = Phase::Any, known = Phase::Known, unknown = Phase::Unknown;
  const auto task = [](W& w, int bit) { w.calc_settings_.TaskNumber |= bit; };
  const auto both_levels_em = [](W& w) {
    settings& s = w.calc_settings_;
    return s.ComputeAllHaplotypesEM != 0 || s.ComputeAllAllelesEM != 0;
  };
  static const std::vector<Row> table = {
      // General settings and the configuration page.
      real_row(any, "EditDelWeight", &settings::DeletionWeight),
      real_row(any, "EditTransitionWeight", &settings::TransitionWeight),
      real_row(any, "EditTransversionWeight", &settings::TranversionWeight),
      real_row(any, "EditMissingLevel", &settings::AllowedLevelOfMissingData),
      special(
          any, "RadioButtonHaplDefOriginalPolymControl",
          [](W& w) {
            const bool infer = w.calc_settings_.InferHaplotypeDefinitionFromDistanceMatrix != 0;
            w.haplotype_definition_chosen(infer, 7);
          },
          [task](W& w) {
            const bool original = w.on("RadioButtonHaplDefOriginalPolymControl");
            w.calc_settings_.InferHaplotypeDefinitionFromDistanceMatrix = original ? 0 : 1;
            if (!original) task(w, PAIRWISE_DISTANCES_TASK);
          }),
      special(
          unknown, "ComboBoxEpsilonValueEM",
          [](W& w) {
            const double value = w.calc_settings_.EpsilonValue;
            int index = choice_index(kEpsilonChoices, value, 7, 1e-12);
            if (index < 0 && std::fabs(value - 1e-12) <= 5e-13) index = 7;
            w.combo("ComboBoxEpsilonValueEM")->setCurrentIndex(index < 0 ? 2 : index);
          },
          nullptr),
      special(
          unknown, "ComboBoxSignifDigitsEM",
          [](W& w) {
            const int index = choice_index(kThresholdChoices, w.calc_settings_.FrequencyThreshold, 6, 1e-12);
            w.combo("ComboBoxSignifDigitsEM")->setCurrentIndex(index < 0 ? 2 : index);
          },
          nullptr),
      // Read only where they are written: a project of known phase keeps
      // the EM fields it loaded.
      special(unknown, "ComboBoxEpsilonValueEM", nullptr,
              [](W& w) {
                w.calc_settings_.EpsilonValue =
                    read_real(w.combo("ComboBoxEpsilonValueEM")->currentText(), "ComboBoxEpsilonValueEM");
              }),
      special(unknown, "ComboBoxSignifDigitsEM", nullptr,
              [](W& w) {
                const double digits =
                    read_real(w.combo("ComboBoxSignifDigitsEM")->currentText(), "ComboBoxSignifDigitsEM");
                w.calc_settings_.FrequencyThreshold = std::pow(10.0, -digits);
              }),
      special(any, "CheckBoxUseAssociatedSettings", nullptr,
              [](W& w) { w.calc_settings_.UseAssociatedSettings = w.on("CheckBoxUseAssociatedSettings") ? 1 : 0; }),
      bool_row(any, "CheckBoxAppendResults", &settings::AppendResults),
      bool_row(any, "CheckBoxKeepAMOVANullDistrib", &settings::KeepNullDistrib),
      special(any, "RadioButtonKnownGamPhase", nullptr,
              [](W& w) { w.calc_settings_.GameticPhase = w.on("RadioButtonKnownGamPhase") ? 1 : 0; }),

      // Hardy-Weinberg equilibrium.
      bool_row(any, "CheckBoxHWTest", &settings::MakeHWExactTest, HW_TASK, HW_TASK),
      edit_row(any, "EditNumStepsMKVChainHW", &settings::MarkovChainStepsHW, Kind::Trunc),
      edit_row(any, "EditNumBurninStepsHWTest", &settings::MarkovChainDememorisationStepsHW, Kind::Trunc),
      special(
          any, "RadioButtonLocusByLocusHWE",
          [](W& w) {
            const char* buttons[3] = {"RadioButtonLocusByLocusHWE", "RadioButtonWholeHaploHWE", "RadioButtonBothHWE"};
            const int type = w.calc_settings_.TypeOfTestHW;
            if (w.calc_settings_.GameticPhase == 0)
              w.check(buttons[0], true);
            else if (type >= 0 && type <= 2)
              w.check(buttons[type], true);
          },
          [](W& w) {
            settings& s = w.calc_settings_;
            s.TypeOfTestHW = w.on("RadioButtonLocusByLocusHWE") ? 0 : w.on("RadioButtonWholeHaploHWE") ? 1 : 2;
            if (s.GameticPhase == 0) s.TypeOfTestHW = 0;
            s.HardyWeinbergTestType = 0;
            s.PrecisionOnPValueHW = 0.0;
            s.SignificanceLevelHW = 2;
          }),

      // Linkage disequilibrium: one panel for each phase.
      ld_test_row(known, "CheckBoxLinkageDiseqHaplot", "PanelLinkageDisequilibriumHaplotypic"),
      edit_row(known, "EditNumStepsMKChainLDHaplot", &settings::MarkovChainStepsLD, Kind::Trunc),
      edit_row(known, "EditNumDememoStepsMkChainLDHaplot", &settings::MarkovChainDememorisationStepsLD, Kind::Trunc),
      real_row(known, "EditDPrimeSignifLevel", &settings::SignificanceLevelLD),
      bool_row(known, "CheckBoxWriteLDHistFileHaplot", &settings::PrintFlagHistogramLD),
      bool_row(known, "CheckBoxComputeDPrime", &settings::ComputeDvalues),
      special(known, "CheckBoxComputeDPrime", nullptr,
              [](W& w) {
                w.calc_settings_.LinkageDisequilibriumTestType = 0;
                w.calc_settings_.PrecisionOnPValueLD = 0.0;
              }),
      ld_test_row(unknown, "CheckBoxLinkageDiseqGenot", "PanelLinkageDisequilibriumGenotypic"),
      edit_row(unknown, "EditNumPermutLDGenot", &settings::MarkovChainStepsLD, Kind::Trunc),
      real_row(unknown, "EditLDGenotSignifLevel", &settings::SignificanceLevelLD),
      bool_row(unknown, "CheckBoxWriteLDHistFileGenot", &settings::PrintFlagHistogramLD),
      edit_row(unknown, "EditNumInitCondEMLDGenot", &settings::InitialCondEMLD, Kind::Int),
      special(unknown, "EditNumInitCondEMLDGenot", nullptr,
              [](W& w) { w.calc_settings_.LinkageDisequilibriumTestType = 1; }),

      // Molecular diversity.
      special(
          any, "CheckBoxStandardDivIndices",
          [](W& w) {
            // The task's bit is what a run computes the indices by; the key of their own it never reads.
            const bool standard = (w.computed_tasks() & STANDARD_INDICES_TASK) != 0;
            w.check("CheckBoxStandardDivIndices", standard);
            w.enable("CheckBoxEstAllFreqs", standard);
          },
          [task](W& w) {
            const bool standard = w.on("CheckBoxStandardDivIndices");
            w.calc_settings_.ComputeStandardDiversityIndices = standard ? 1 : 0;
            if (standard) task(w, STANDARD_INDICES_TASK);
          }),
      special(
          any, "CheckBoxEstAllFreqs",
          [](W& w) { w.check("CheckBoxEstAllFreqs", w.calc_settings_.ComputeAllAlleleFreqs != 0); },
          [](W& w) {
            w.calc_settings_.ComputeAllAlleleFreqs = w.on("CheckBoxStandardDivIndices") && w.on("CheckBoxEstAllFreqs");
          }),
      bit_row(any, "CheckBoxMolDivIndices", MOLECULAR_DIVERSITY_TASK),
      bool_row(any, "CheckBoxCompMSTMolDiv", &settings::PrintMinSpannNetworkPop),
      special(
          any, "ComboBoxDistDNAMolDiv",
          [](W& w) {
            if (const char* list = data_type_list(w, kMolDivCombos, false))
              select_item(w.combo(list), w.calc_settings_.DistanceMethod);
          },
          [](W& w) {
            w.calc_settings_.DistanceMethod = w.combo(data_type_list(w, kMolDivCombos, true))->currentIndex();
          }),
      real_row(any, "EditGammaAMolDiv", &settings::GammaAValue),
      special(
          any, "CheckBoxPrintDistMatrixMolDiv",
          [](W& w) { w.check("CheckBoxPrintDistMatrixMolDiv", w.calc_settings_.PrintHaplDistMat == 1); },
          [](W& w) { w.calc_settings_.PrintHaplDistMat = w.on("CheckBoxPrintDistMatrixMolDiv") ? 1 : 0; }),
      special(
          any, "CheckBoxThetaHom",
          [](W& w) {
            const char* boxes[4] = {"CheckBoxThetaHom", "CheckBoxThetaS", "CheckBoxThetaK", "CheckBoxThetaPi"};
            for (const char* b : boxes) w.check(b, false);
            if (w.outline_.genotypic && !w.outline_.phase_known) return;
            for (int bit = 0; bit < 4; ++bit)
              if (w.calc_settings_.ComputeTheta & (1 << bit)) w.check(boxes[bit], true);
          },
          [](W& w) {
            const char* boxes[4] = {"CheckBoxThetaHom", "CheckBoxThetaS", "CheckBoxThetaK", "CheckBoxThetaPi"};
            int theta = 0;
            for (int bit = 0; bit < 4; ++bit)
              if (w.on(boxes[bit])) theta |= 1 << bit;
            w.calc_settings_.ComputeTheta = theta;
          }),

      // Mismatch distribution.
      special(
          any, "CheckBoxDemogExpansion",
          [](W& w) {
            const bool mismatch = (w.computed_tasks() & MISMATCH_TASK) != 0;
            w.check("CheckBoxDemogExpansion", mismatch && w.calc_settings_.MismatchDemogExp != 0);
            w.check("CheckBoxSpatialExpansion", mismatch && w.calc_settings_.MismatchSpatialExp != 0);
          },
          [task](W& w) {
            const bool panel = w.is_enabled("PanelMismatchDistribution");
            settings& s = w.calc_settings_;
            s.MismatchDemogExp = panel && w.on("CheckBoxDemogExpansion");
            s.MismatchSpatialExp = panel && w.on("CheckBoxSpatialExpansion");
            if (s.MismatchDemogExp || s.MismatchSpatialExp) task(w, MISMATCH_TASK);
          }),
      edit_row(any, "EditNumBootstrapMismatch", &settings::NumBootExpDem, Kind::Int),
      special(
          any, "RadioButtonSpExp3Param",
          [](W& w) {
            const int n = w.calc_settings_.MismatchSpatialExpNumParams;
            if (n == 2) w.check("RadioButtonSpExp3And4Param", true);
            if (n == 3) w.check("RadioButtonSpExp3Param", true);
            if (n == 4) w.check("RadioButtonSpExp4Param", true);
          },
          [](W& w) {
            settings& s = w.calc_settings_;
            s.MismatchSpatialExpNumParams = 3;
            s.MismatchDistanceMethod = 0;
            s.MismatchGammaAValue = 0.0;
            s.PrintPopDistMat = 0;
          }),

      // Haplotype inference, phase known.
      bit_row(known, "CheckBoxEstHaplFreqHaplData", HAPLOTYPE_FREQ_TASK),
      special(
          known, "CheckBoxEstAllFreqsHaplData",
          [](W& w) { w.check("CheckBoxEstAllFreqsHaplData", w.calc_settings_.ComputeAllAllelesEM != 0); },
          [](W& w) {
            w.calc_settings_.ComputeAllAllelesEM =
                w.on("CheckBoxEstHaplFreqHaplData") && w.on("CheckBoxEstAllFreqsHaplData") ? 1 : 0;
          }),
      bool_row(known, "CheckBoxSearchSharedHapl", &settings::EliminateRedondHaplodefs),
      // Haplotype inference, phase unknown: the EM and GSP panels.
      special(
          unknown, "CheckBoxUseEMAlgorithm",
          [both_levels_em](W& w) {
            const settings& s = w.calc_settings_;
            w.check("CheckBoxUseEMAlgorithm",
                    (w.computed_tasks() & HAPLOTYPE_FREQ_TASK) != 0 && s.HaplotypeEstimation != 0 && both_levels_em(w));
          },
          [task](W& w) {
            const bool estimate = w.on("CheckBoxUseEMAlgorithm") || w.on("CheckBoxUseGSPAlgorithm");
            w.calc_settings_.HaplotypeEstimation = estimate ? 1 : 0;
            if (estimate) task(w, HAPLOTYPE_FREQ_TASK);
          }),
      edit_row(unknown, "EditNumStartingPointsEM", &settings::InitialConditionsEM, Kind::Int),
      edit_row(unknown, "EditMaxNumIterEM", &settings::MaximumNumOfIterationsEM, Kind::Int),
      bool_row(unknown, "CheckBoxEMZipper", &settings::EMUseZipper),
      special(
          unknown, "SpinEditNumLociOrdersZipperEM",
          [](W& w) { w.control<QSpinBox>("SpinEditNumLociOrdersZipperEM")->setValue(w.calc_settings_.EMNumZipRandOrders); },
          [](W& w) {
            settings& s = w.calc_settings_;
            const bool zipper = w.on("CheckBoxEMZipper");
            s.EMNumZipRandOrders =
                zipper ? read_int(w.control<QSpinBox>("SpinEditNumLociOrdersZipperEM")->text(),
                                  "SpinEditNumLociOrdersZipperEM", false)
                       : 0;
            s.EMLociRandOrder = zipper && s.EMNumZipRandOrders > 1 ? 1 : 0;
          }),
      special(
          unknown, "CheckBoxRecessiveDataEM",
          [](W& w) { w.check("CheckBoxRecessiveDataEM", w.calc_settings_.RecessiveAllelesEM != 0); },
          [](W& w) {
            w.calc_settings_.RecessiveAllelesEM =
                w.on("CheckBoxRecessiveDataEM") && w.is_enabled("GroupBoxEstHaplFreqGenotData") ? 1 : 0;
          }),
      special(
          unknown, "RadioButtonLocusLevel",
          [](W& w) {
            const bool alleles = w.calc_settings_.ComputeAllAllelesEM != 0;
            const bool haplotypes = w.calc_settings_.ComputeAllHaplotypesEM != 0;
            if (alleles && !haplotypes) w.check("RadioButtonLocusLevel", true);
            if (alleles && haplotypes) w.check("RadioButtonHaplotypeAndLocusLevel", true);
            if (!alleles && haplotypes) w.check("RadioButtonHaplotypeLevel", true);
          },
          [](W& w) {
            const bool both = w.on("RadioButtonHaplotypeAndLocusLevel");
            w.calc_settings_.ComputeAllAllelesEM = w.on("RadioButtonLocusLevel") || both ? 1 : 0;
            w.calc_settings_.ComputeAllHaplotypesEM = w.on("RadioButtonHaplotypeLevel") || both ? 1 : 0;
          }),
      special(
          unknown, "CheckBoxEstSDWithBootstrap",
          [](W& w) {
            w.check("CheckBoxEstSDWithBootstrap", w.calc_settings_.NumBootstrapReplicatesEM != 0);
            w.edit("EditNumBootstrapsEM")
                ->setText(QString::fromStdString(settings_int_text(w.calc_settings_.NumBootstrapReplicatesEM)));
          },
          [](W& w) {
            w.calc_settings_.NumBootstrapReplicatesEM =
                w.on("CheckBoxEstSDWithBootstrap")
                    ? read_int(w.edit("EditNumBootstrapsEM")->text(), "EditNumBootstrapsEM", false)
                    : 0;
          }),
      edit_row(unknown, "EditNumStartPointsBootstrapEM", &settings::NumInitCondBootstrapEM, Kind::Int),
      bool_row(unknown, "CheckBoxUseGSPAlgorithm", &settings::GibbsInferGamPhase, 0, HAPLOTYPE_FREQ_TASK),
      real_row(unknown, "EditDirichletAlphaPrior", &settings::GibbsAlphaInitValue),
      real_row(unknown, "EditEpsilonPrior", &settings::GibbsEpsilonValue),
      edit_row(unknown, "EditBurninSteps", &settings::GibbsBurnIn, Kind::Trunc),
      real_row(unknown, "EditGammaValue", &settings::GibbsGamma),
      edit_row(unknown, "EditSamplingInterval", &settings::GibbsSamplingInterval, Kind::Trunc),
      edit_row(unknown, "EditGibbsSamples", &settings::GibbsNumSamples, Kind::Trunc),
      edit_row(unknown, "EditHetSiteInfluenceZone", &settings::GibbsHetSiteInfluenceZone, Kind::Int),
      special(
          unknown, "EditPercentRecStepsGSP",
          [](W& w) {
            w.edit("EditPercentRecStepsGSP")
                ->setText(QString::fromStdString(settings_real_text(w.calc_settings_.GibbsPercentageOfRecSteps * 100)));
          },
          [](W& w) {
            w.calc_settings_.GibbsPercentageOfRecSteps =
                read_real(w.edit("EditPercentRecStepsGSP")->text(), "EditPercentRecStepsGSP") * 0.01;
          }),
      bool_row(unknown, "CheckBoxOutputFiles", &settings::GibbsOutputGamPhase),
      special(unknown, "CheckBoxOutputFiles", nullptr,
              [](W& w) {
                settings& s = w.calc_settings_;
                s.ComputeAllSubHaplotypesEM = 0;
                s.CompactHaplotypeDataBaseEM = 0;
                s.EliminateRedondHaplodefs = 0;
              }),

      // AMOVA.
      special(
          any, "CheckBoxAMOVA",
          [](W& w) {
            const bool amova = (w.computed_tasks() & AMOVA_TASK) != 0;
            w.check("CheckBoxAMOVA", amova && w.calc_settings_.HaplAMOVA != 0);
            w.check("CheckBoxLocusByLocusAMOVA", amova && w.calc_settings_.LocByLocAMOVA != 0);
          },
          [task](W& w) {
            w.calc_settings_.HaplAMOVA = w.on("CheckBoxAMOVA") ? 1 : 0;
            w.calc_settings_.LocByLocAMOVA = w.on("CheckBoxLocusByLocusAMOVA") ? 1 : 0;
            if (w.on("CheckBoxAMOVA") || w.on("CheckBoxLocusByLocusAMOVA")) task(w, AMOVA_TASK);
          }),
      special(
          any, "ComboBoxDistChoiceAMOVA",
          [](W& w) {
            const settings& s = w.calc_settings_;
            QComboBox* list = w.combo("ComboBoxDistChoiceAMOVA");
            const int compute = s.ComputeDistanceMatrixAMOVA, conventional = s.ComputeConventionalFST;
            if (compute == 0 && conventional == 0) list->setCurrentIndex(0);
            if (compute == 1 && conventional == 0) list->setCurrentIndex(1);
            if (compute == 0 && conventional == 1) list->setCurrentIndex(2);
            if (s.TaskNumber & PAIRWISE_DISTANCES_TASK) list->setCurrentIndex(1);
          },
          [](W& w) {
            const int index = w.combo("ComboBoxDistChoiceAMOVA")->currentIndex();
            if (index < 0) return;
            w.calc_settings_.ComputeDistanceMatrixAMOVA = index == 1 ? 1 : 0;
            w.calc_settings_.ComputeConventionalFST = index == 2 ? 1 : 0;
          }),
      special(
          any, "CheckBoxIncludeIndividualLevel",
          [](W& w) {
            const bool individuals = w.calc_settings_.IncludeIndividualLevel != 0;
            w.check("CheckBoxIncludeIndividualLevel", individuals);
            w.enable("CheckBoxPopSpecificFIS", individuals);
            w.enable("CheckBoxPopSpecificFST", !individuals);
          },
          [](W& w) {
            w.calc_settings_.IncludeIndividualLevel =
                w.is_enabled("CheckBoxIncludeIndividualLevel") && w.on("CheckBoxIncludeIndividualLevel") ? 1 : 0;
          }),
      special(
          any, "CheckBoxPopSpecificFST",
          [](W& w) {
            w.check("CheckBoxPopSpecificFST", w.calc_settings_.PopSpecificFST != 0);
            w.check("CheckBoxPopSpecificFIS", w.calc_settings_.PopSpecificFIS != 0);
          },
          [](W& w) {
            w.calc_settings_.PopSpecificFST =
                w.on("CheckBoxPopSpecificFST") && w.is_enabled("CheckBoxPopSpecificFST") ? 1 : 0;
            w.calc_settings_.PopSpecificFIS =
                w.on("CheckBoxPopSpecificFIS") && w.is_enabled("CheckBoxPopSpecificFIS") ? 1 : 0;
          }),
      special(
          any, "CheckBoxComputeMSN",
          [](W& w) {
            w.check("CheckBoxComputeMSN",
                    w.calc_settings_.PrintMinSpannNetworkGlob != 0 && w.is_enabled("CheckBoxComputeMSN"));
          },
          [](W& w) {
            w.calc_settings_.PrintMinSpannNetworkGlob =
                w.on("CheckBoxComputeMSN") && w.is_enabled("PanelSubAMOVA") ? 1 : 0;
          }),
      edit_row(any, "EditNumPermAMOVA", &settings::NumPermutationsAMOVA, Kind::Int),
      special(
          any, "ComboBoxDNADistAMOVA",
          [](W& w) {
            const int method = w.calc_settings_.DistanceMethodAMOVA;
            if (const char* list = data_type_list(w, kAmovaCombos, false)) select_item(w.combo(list), method);
            if (const char* list = data_type_list(w, kPopCompCombos, false)) select_item(w.combo(list), method);
          },
          [](W& w) {
            w.calc_settings_.DistanceMethodAMOVA = w.combo(data_type_list(w, kAmovaCombos, true))->currentIndex();
          }),
      special(
          any, "EditGammaAValAMOVA",
          [](W& w) {
            const QString text = QString::fromStdString(settings_real_text(w.calc_settings_.GammaAValueAMOVA));
            w.edit("EditGammaAValAMOVA")->setText(text);
            w.edit("EditGammaAValPopComp")->setText(text);
          },
          [](W& w) {
            w.calc_settings_.GammaAValueAMOVA = read_real(w.edit("EditGammaAValAMOVA")->text(), "EditGammaAValAMOVA");
          }),
      bool_row(any, "CheckBoxPrintDistMatrixAMOVA", &settings::PrintDistanceMatrix),
      special(any, "CheckBoxPrintDistMatrixAMOVA", nullptr, [](W& w) { w.calc_settings_.TestSignificanceAMOVA = 1; }),

      // Population comparisons.
      special(
          any, "CheckBoxPairwiseFST",
          [](W& w) {
            // The FST matrices are printed only with PrintFstVals=1.
            w.check("CheckBoxPairwiseFST", (w.computed_tasks() & PAIRWISE_FST_TASK) != 0 &&
                                               w.calc_settings_.PrintFstVals != 0 &&
                                               w.outline_.sample_names.item_count > 1);
          },
          [task](W& w) {
            const bool fst = w.on("CheckBoxPairwiseFST");
            w.calc_settings_.ComputePairwiseFST = fst ? 1 : 0;
            w.calc_settings_.PrintFstVals = fst ? 1 : 0;
            if (fst || w.on("CheckBoxCompPairwiseDiffs")) task(w, PAIRWISE_FST_TASK);
          }),
      bool_row(any, "CheckBoxCompPairwiseDiffs", &settings::PrintMissIntermatchs, 0, PAIRWISE_FST_TASK),
      special(
          any, "CheckBoxCompRelSizes",
          [](W& w) { w.check("CheckBoxCompRelSizes", w.calc_settings_.Divergencetime != 0); },
          [](W& w) {
            const int sizes = w.on("CheckBoxCompRelSizes") ? 1 : 0;
            w.calc_settings_.Divergencetime = sizes;
            w.calc_settings_.UnequalPopSizeDiv = sizes;
          }),
      bool_row(any, "CheckBoxSlatkinDist", &settings::PrintSlatkinsDist),
      bool_row(any, "CheckBoxReynoldDist", &settings::PrintConcestryCoeff),
      edit_row(any, "EditNumPermPopComp", &settings::NumPermutationsFST, Kind::Int),
      special(any, "EditNumPermPopComp", nullptr,
              [](W& w) {
                w.calc_settings_.TestSignificancePairewiseFST = w.calc_settings_.NumPermutationsFST != 0 ? 1 : 0;
              }),
      real_row(any, "EditSignifLevelPopComp", &settings::FSTSignifLevel),

      // Population differentiation, genotype assignment, neutrality tests,
      // Mantel test.
      bit_row(any, "CheckBoxExactTestPopDiff", DIFFERENTIATION_TASK),
      edit_row(any, "EditNumStepsMKVChainPopDiff", &settings::NumPermutPopDiff, Kind::Int),
      edit_row(any, "EditNumDememoStepsPopDiff", &settings::NumDememoPopDiff, Kind::Trunc),
      bool_row(any, "CheckBoxHistoPopDiff", &settings::PrintHistoPopDiff),
      real_row(any, "EditSignifLevelPopDiff", &settings::SignLevelPopDiff),
      bit_row(any, "CheckBoxGenotypeAssignment", GENOTYPE_ASSIGNMENT_TASK),
      special(
          any, "CheckBoxEwensWatterson",
          [](W& w) {
            // Its key of its own no run reads: the task's bit is the test.
            w.check("CheckBoxEwensWatterson", (w.computed_tasks() & EWENS_WATTERSON_TASK) != 0);
          },
          [task](W& w) {
            const bool test = w.on("CheckBoxEwensWatterson");
            w.calc_settings_.EwensWattersonHomozygosityTest = test ? 1 : 0;
            if (test) task(w, EWENS_WATTERSON_TASK);
          }),
      edit_row(any, "EditNumSamplesEwensTest", &settings::NumIterationsNeutralityTests, Kind::Int),
      bit_row(any, "CheckBoxChakrabortyTest", CHAKRABORTY_TASK),
      special(
          any, "CheckBoxFuFS",
          [](W& w) {
            const ProjectOutline& o = w.outline_;
            const bool sites = (o.data_type == 0 || o.data_type == 1) && (!o.genotypic || o.phase_known);
            w.check("CheckBoxFuFS", sites && (w.computed_tasks() & FU_FS_TASK) != 0);
          },
          [task](W& w) {
            if (w.on("CheckBoxFuFS")) task(w, FU_FS_TASK);
          }),
      edit_row(any, "EditNumSamplesTajimaDTest", &settings::NumSimulFuTest, Kind::Int),
      special(
          any, "CheckBoxTajimaD",
          [](W& w) {
            const ProjectOutline& o = w.outline_;
            const bool sites = (o.data_type == 0 || o.data_type == 1) && (!o.genotypic || o.phase_known);
            w.check("CheckBoxTajimaD", sites && (w.computed_tasks() & TAJIMA_TASK) != 0);
          },
          [task](W& w) {
            if (w.on("CheckBoxTajimaD")) task(w, TAJIMA_TASK);
          }),
      bit_row(any, "CheckBoxCompMantelTest", MANTEL_TASK),
      edit_row(any, "EditNumPermMantel", &settings::NumPermMantel, Kind::Int),
      special(any, "EditNumPermMantel", nullptr, [](W& w) { w.calc_settings_.PrecProbPopDiff = 0.0; }),
  };
  return table;
}

settings TMainFormKavrelin::panels_settings() {
  const settings kept = calc_settings_;
  interface_to_settings(true);
  settings given = calc_settings_;
  calc_settings_ = kept;
  return given;
}

void TMainFormKavrelin::settings_shown(bool as_shown) {
  panels_when_shown_ = panels_settings();
  shown_settings_ = as_shown ? panels_when_shown_ : calc_settings_;
}

void TMainFormKavrelin::keep_settings_edits() {
  settings edited = panels_settings();
  keep_unedited_fields(edited, shown_settings_, panels_when_shown_);
  shown_settings_ = edited;
}

void TMainFormKavrelin::settings_edits_recounted() { panels_when_shown_ = panels_settings(); }

void TMainFormKavrelin::panels_to_settings() {
  interface_to_settings();
  keep_unedited_fields(calc_settings_, shown_settings_, panels_when_shown_);
}

namespace {

// The analyses of the task bits, as a box names them (the converter's
// preparation of the samples, which no run of a project asks, aside).
struct TaskName {
  int bit;
  const char* name;
};
constexpr TaskName kTaskNames[] = {
    {STANDARD_INDICES_TASK, "the standard diversity indices"},
    {MOLECULAR_DIVERSITY_TASK, "molecular diversity"},
    {MISMATCH_TASK, "the mismatch distribution"},
    {HAPLOTYPE_FREQ_TASK, "haplotype frequencies"},
    {LD_TASK, "linkage disequilibrium"},
    {HW_TASK, "the Hardy-Weinberg test"},
    {TAJIMA_TASK, "Tajima's D"},
    {EWENS_WATTERSON_TASK, "the Ewens-Watterson test"},
    {CHAKRABORTY_TASK, "Chakraborty's test"},
    {AMOVA_TASK, "the AMOVA"},
    {PAIRWISE_FST_TASK, "the comparisons of pairs of samples"},
    {PAIRWISE_DISTANCES_TASK, "the matrix of distances between haplotypes"},
    {DIFFERENTIATION_TASK, "the exact test of population differentiation"},
    {FU_FS_TASK, "Fu's FS"},
    {GENOTYPE_ASSIGNMENT_TASK, "the genotype assignment"},
    {MANTEL_TASK, "the Mantel test"},
};

}  // namespace

std::string TMainFormKavrelin::analyses_not_shown(const std::string& path) const {
  const int missing = computed_tasks() & ~panels_when_shown_.TaskNumber;
  std::string names;
  int count = 0;
  for (const TaskName& task : kTaskNames) {
    if (!(missing & task.bit)) continue;
    std::string name = task.name;
    // The test of genotypes of unknown phase runs whatever MakeExactTestLD says, which the box stands for.
    if (task.bit == LD_TASK && calc_settings_.GameticPhase == 0)
      name = "the likelihood-ratio test of linkage disequilibrium";
    names += (names.empty() ? "" : ", ") + name + " (task " + std::to_string(task.bit) + ")";
    ++count;
  }
  if (names.empty()) return {};
  const char* it = count == 1 ? "it" : "them";
  return "The settings file \"" + path + "\" asks a run for " + (count == 1 ? "an analysis" : "analyses") +
         " that no box of the panels shows for these data: " + names + ". A save keeps " + it + " as the file has " +
         it + " (Reset clears every analysis).";
}

// ---------------------------------------------------------------------------
// Settings files

namespace {

// Whether `files` names the file at `path`, by any spelling (platform::same_file).
bool names_file(const std::vector<std::string>& files, const std::string& path) {
  return std::any_of(files.begin(), files.end(),
                     [&path](const std::string& file) { return platform::same_file(file, path); });
}

void forget_file(std::vector<std::string>& files, const std::string& path) {
  std::erase_if(files, [&path](const std::string& file) { return platform::same_file(file, path); });
}

// Whether the interface settings at `path`, read as a run's copy reads them,
// hold what `s` holds (settings_file_holds).
bool interface_settings_hold(const std::string& path, const settings& s, bool for_run) {
  std::string refusal;
  const platform::Descriptor pinned{pin_interface_settings(path, refusal)};
  return pinned.fd >= 0 && settings_file_holds(platform::descriptor_path(pinned.fd), s, for_run);
}

}  // namespace

void TMainFormKavrelin::load_settings_file(const std::string& named, LoadSaid said) {
  // A copy: the current settings path, which may be the one given, changes below.
  const std::string path = named;
  const auto say = [this, said](const std::string& text) {
    if (said != LoadSaid::nothing) tell(text);
  };
  // The project's own file has a name the program makes up: nothing is read
  // through a way that a save there refuses, which no run would read either,
  // by whichever spelling the file is named (through a link to its folder,
  // say). The panels then come from no file, and are saved over none. The
  // interface settings are read as Start's copy of them is: nothing is shown
  // that a run would not read.
  SettingsFileReading reading;
  const bool associated = !path.empty() && platform::same_file(path, associated_settings_path_);
  if (associated || (!path.empty() && platform::same_file(path, interface_settings_path_))) {
    std::string refusal;
    const std::optional<std::string> text =
        associated ? associated_settings_text(path, platform::owner_of(project_path_), refusal)
                   : interface_settings_text(path, refusal);
    if (!refusal.empty()) {
      reset_settings();
      if (platform::same_file(current_settings_path_, path)) current_settings_path_.clear();
      say("The settings file \"" + path + "\" is not read: " + refusal + ". The panels show the default settings.");
      return;
    }
    if (!text) {
      reset_settings();
      return;
    }
    reading = read_settings_text_for_panels(calc_settings_, path, *text);
  } else {
    // Probed without blocking: a pipe or a device there is no settings file.
    std::ifstream probe;
    if (path.empty() || open_input(probe, path) != 1) {
      reset_settings();
      return;
    }
    probe.close();
    reading = read_settings_file_for_panels(calc_settings_, my_string(path.c_str()));
  }
  // A file cut short, or one whose keys a run does not read, shows what a
  // run computes with, and says so: in the opening's one box, else in its
  // own. A file whose keys are not read is the user's text, said once.
  settings_to_interface();
  settings_shown();
  if (settings_page_in_use()) mark_active_settings_nodes();
  const auto same_telling = [&path, &reading](const ToldUnread& told) {
    return platform::same_file(told.path, path) && told.said == reading.said;
  };
  const bool told_before = std::any_of(told_unread_settings_.begin(), told_unread_settings_.end(), same_telling);
  forget_file(unread_settings_files_, path);
  std::erase_if(told_unread_settings_,
                [&path](const ToldUnread& told) { return platform::same_file(told.path, path); });
  if (reading.keys_unread) {
    unread_settings_files_.push_back(path);
    if (said == LoadSaid::always || (said == LoadSaid::once && !told_before))
      say(reading.said + unread_file_words(path));
    if (told_before || said != LoadSaid::nothing) told_unread_settings_.push_back({path, reading.said});
  } else if (!reading.said.empty()) {
    say(reading.said);
  }
  // Where a project's panels show the file: at start-up they show no data.
  if (settings_page_in_use()) {
    const std::string not_shown = analyses_not_shown(path);
    if (!not_shown.empty()) say(not_shown);
  }
}

// Which save writes the panels into that file: Save settings and Start write
// the interface settings or the project's own, as "Use associated settings"
// chooses; Save settings as any file.
std::string TMainFormKavrelin::unread_file_words(const std::string& path) const {
  const char* const save_as = "\"Save settings as ...\"";
  const auto by_option = [save_as](const char* option) {
    return std::string("\"Save settings\" or Start writes what they show into it with \"Use associated settings\" ") +
           option + ", or " + save_as + " does.";
  };
  std::string until;
  if (platform::same_file(path, interface_settings_path_))
    until = by_option("unticked");
  else if (platform::same_file(path, associated_settings_path_))
    until = by_option("ticked");
  else
    until = std::string(save_as) + " writes what they show into it.";
  return " The panels show the defaults; the file is left as it is until " + until;
}

bool TMainFormKavrelin::left_unasked(const std::string& path) const { return names_file(unread_settings_files_, path); }

void TMainFormKavrelin::save_settings_unasked(const std::string& then) {
  if (!left_unasked(current_settings_path_.empty() ? interface_settings_path_ : current_settings_path_))
    save_settings_file(then);
}

// With nothing open the settings page is hidden, so its controls cannot have
// changed and cannot show what was loaded; only the configuration page's
// boxes are taken from the window then.
bool TMainFormKavrelin::settings_page_in_use() const { return file_open_; }

bool TMainFormKavrelin::save_settings_file(const std::string& then, bool for_run) {
  return save_settings_file([&then](const SettingsSave&) { return then; }, for_run);
}

bool TMainFormKavrelin::save_settings_file(const AfterFailedSave& then, bool for_run) {
  return save_panels(then, for_run) != SettingsSaved::refused;
}

TMainFormKavrelin::SettingsSaved TMainFormKavrelin::save_panels(const AfterFailedSave& then, bool for_run) {
  if (settings_page_in_use()) {
    panels_to_settings();
  } else {
    calc_settings_.UseAssociatedSettings = CheckBoxUseAssociatedSettings->isChecked() ? 1 : 0;
    calc_settings_.AppendResults = CheckBoxAppendResults->isChecked() ? 1 : 0;
    calc_settings_.KeepNullDistrib = CheckBoxKeepAMOVANullDistrib->isChecked() ? 1 : 0;
  }
  const std::string& target = current_settings_path_.empty() ? interface_settings_path_ : current_settings_path_;
  // The associated file's name is made up from the project's: a link another
  // user put there is not followed, also where a dialog chose that name.
  // By any spelling: a dialog's name through a link to the project's folder
  // is that name too.
  // So is the interface settings' name, in the program folder: a link there
  // is followed, as at the window's other files there, only where this user
  // or the folder's owner made it (the owner's only where they may write what
  // it leads to).
  SettingsSave save;
  const bool interface = platform::same_file(target, interface_settings_path_);
  save.made_up = interface || platform::same_file(target, associated_settings_path_);
  if (save.made_up && !interface) save.project_owner = platform::owner_of(project_path_);
  if (write_settings_file(calc_settings_, my_string(target.c_str()), save)) {
    // Settings text now, which the user asked for.
    forget_file(unread_settings_files_, target);
    std::erase_if(told_unread_settings_,
                  [&target](const ToldUnread& told) { return platform::same_file(told.path, target); });
    if (!save.note.empty() && !names_file(noted_settings_files_, target)) {
      noted_settings_files_.push_back(target);
      tell(save.note);
    }
    return SettingsSaved::written;
  }
  // A file that holds the panels already, one its owner made read-only say,
  // loses nothing: a run reads what they show, whatever its bytes. Not
  // where the save was refused the way to the file (what a refused link
  // leads to is never read, nor run), nor another user's file of other data.
  // The interface settings are looked at as a run's copy reads them, which
  // follows a link that the save refuses where its maker may read the file.
  if (save.cause != SettingsSave::Cause::not_settings &&
      (interface ? interface_settings_hold(target, calc_settings_, for_run)
                 : save.cause != SettingsSave::Cause::link && settings_file_holds(target, calc_settings_, for_run)))
    return SettingsSaved::held;
  const std::string after = then(save);
  tell(after.empty() ? save.failure : save.failure + "\n\n" + after);
  return SettingsSaved::refused;
}

// What Start does when the panels cannot be saved into the file its run
// reads, the current settings path, and the way out that fits what kept the
// file from taking them.
std::string TMainFormKavrelin::nothing_run_words(const SettingsSave& save) const {
  using Cause = SettingsSave::Cause;
  const std::string folder = "\"" + save.folder + "\"";
  std::string change;
  switch (save.cause) {
    case Cause::file_not_writable:
      change = save.file_owner == ::geteuid() || save.file_owner == static_cast<uid_t>(-1)
                   ? "make the file writable"
                   : "ask its owner, " + platform::user_called(save.file_owner) + ", to make the file writable";
      break;
    case Cause::no_room:
      change = "free room on the disk of the folder " + folder;
      break;
    case Cause::folder_refuses:
      change = "let this user make files in the folder " + folder;
      break;
    case Cause::no_folder:
      change = "put the folder " + folder + " back";
      break;
    case Cause::way_through_file:
      change = "mend the way to it, which passes through " + folder + ", no folder";
      break;
    case Cause::none:
    case Cause::link:
    case Cause::not_settings:
    case Cause::other:
      break;
  }
  const bool associated = !platform::same_file(current_settings_path_, interface_settings_path_);
  std::string way_out;
  if (associated) {
    way_out = "Untick \"Use associated settings\" (Options menu) to run what the panels show with the interface "
              "settings" + (change.empty() ? std::string() : ", or " + change) + ", and press Start again.";
  } else if (change.empty()) {
    way_out = "Press Start again once the file can take them.";
  } else {
    change[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(change[0])));
    way_out = change + ", and press Start again.";
  }
  // A link the save refused is one a run reads nothing through either (the
  // run stops at it); another member's file with a second name there it
  // reads, and computes with what that file holds.
  if (save.cause == Cause::link && save.made_up) {
    std::string refusal;
    const platform::Descriptor pinned{
        associated ? platform::pin_at_made_up_name(current_settings_path_, save.project_owner, refusal)
                   : pin_interface_settings(current_settings_path_, refusal)};
    if (!refusal.empty())
      return "Nothing was run through the link at \"" + current_settings_path_ +
             "\", through which a run reads no settings either. " + way_out;
  }
  return "Nothing was run: the run reads that file, which does not hold what the panels show. " + way_out;
}

void TMainFormKavrelin::reset_settings() {
  calc_settings_.set_defaults();
  settings_to_interface();
  for (const char* name : {"CheckBoxAMOVA", "CheckBoxLocusByLocusAMOVA"}) check(name, false);
  enable("PanelSubAMOVA", false);
  check("CheckBoxIncludeIndividualLevel", false);
  enable("CheckBoxPopSpecificFIS", false);
  check("CheckBoxPopSpecificFIS", false);
  for (const char* name : {"CheckBoxPopSpecificFST", "CheckBoxStandardDivIndices", "CheckBoxMolDivIndices"})
    check(name, false);
  enable("PanelMolDivIndices", false);
  for (const char* name : {"CheckBoxGenotypeAssignment", "CheckBoxUseEMAlgorithm", "CheckBoxUseGSPAlgorithm"})
    check(name, false);
  enable("GroupBoxGSPBayesianAlgorithm", false);
  enable("GroupBoxEstHaplFreqGenotData", false);
  for (const char* name :
       {"CheckBoxSearchSharedHapl", "CheckBoxEstAllFreqsHaplData", "CheckBoxEstHaplFreqHaplData", "CheckBoxHWTest"})
    check(name, false);
  enable("PanelMKVChainParamsHW", false);
  check("CheckBoxLinkageDiseqGenot", false);
  enable("PanelSubLinkageDiseqGenot", false);
  check("CheckBoxLinkageDiseqHaplot", false);
  enable("PanelSubLinkageDiseqHaplot", false);
  check("CheckBoxCompMantelTest", false);
  enable("PanelSubMantelTest", false);
  check("CheckBoxDemogExpansion", false);
  enable("PanelSubMismatchDistribution", false);
  check("CheckBoxSpatialExpansion", false);
  enable("GroupBoxNumParamsSpExp", false);
  check("CheckBoxChakrabortyTest", false);
  check("CheckBoxEwensWatterson", false);
  enable("PanelEwensTest", false);
  check("CheckBoxFuFS", false);
  check("CheckBoxTajimaD", false);
  enable("PanelTajimaDParams", false);
  for (const char* name : {"CheckBoxCompPairwiseDiffs", "CheckBoxPairwiseFST", "CheckBoxExactTestPopDiff"})
    check(name, false);
  enable("PanelExactTestPopDiff", false);
  for (const char* node : kAddressedNodes)
    if (std::string(node) != "General settings") set_node_image(node, kNodeInactive);
  enable_batch_summary_boxes();
  // The defaults are what the panels now show, kept unchecked or not.
  settings_shown(true);
}

void TMainFormKavrelin::MenuLoadSettingsClick() {
  // Settings files usually lie beside the data: the dialog starts in the data folder.
  const std::string folder = project_path_.empty() ? data_folder_ : folder_part(project_path_);
  const QString chosen = services_.prompts->open_file_name(this, "Open Kavrelin settings file ...",
                                                           "Kavrelin settings file (*.kzs)",
                                                           QString::fromStdString(folder));
  if (chosen.isEmpty()) return;
  current_settings_path_ = chosen.toStdString();
  load_settings_file(current_settings_path_, LoadSaid::always);
}

// The file the panels belong to: the project's own with associated settings,
// else the interface settings, which are also a batch's panels (each project
// of a batch reads its own file, none reads one beside the batch).
const std::string& TMainFormKavrelin::panels_settings_path() const {
  return CheckBoxUseAssociatedSettings->isChecked() && !batch_flag_ ? associated_settings_path_
                                                                     : interface_settings_path_;
}

void TMainFormKavrelin::MenuSaveSettingsClick() {
  current_settings_path_ = panels_settings_path();
  if (!current_settings_path_.empty()) save_settings_file();
}

void TMainFormKavrelin::MenuSaveSettingsAsClick() { show_save_as_dialog(); }

// The dialog proposes the file the run would use, in the folder of the
// project (associated settings) or of the program. Paths keep their "/".
void TMainFormKavrelin::show_save_as_dialog() {
  current_settings_path_ = panels_settings_path();
  const bool associated = !platform::same_file(current_settings_path_, interface_settings_path_);
  const std::string base = associated ? project_path_ : program_folder_;
  std::string folder = folder_part(base);
  if (!folder.empty()) folder.pop_back();
  const QString chosen = services_.prompts->save_file_name(this, "Save current settings as ...",
                                                           "Kavrelin setting files (*.kzs)", "kzs",
                                                           QString::fromStdString(current_settings_path_),
                                                           QString::fromStdString(folder), false);
  if (chosen.isEmpty()) return;
  current_settings_path_ = chosen.toStdString();
  save_settings_file();
  current_settings_path_ = panels_settings_path();
}

void TMainFormKavrelin::BitBtnResetSettingsClick() { reset_settings(); }

// ---------------------------------------------------------------------------
// Options kept in step: menu items, configuration boxes, batch-page radios

void TMainFormKavrelin::MenuAppendResultsClick(bool checked) { CheckBoxAppendResults->setChecked(checked); }

void TMainFormKavrelin::CheckBoxAppendResultsClick() {
  menu_item("MenuAppendResults")->setChecked(CheckBoxAppendResults->isChecked());
}

void TMainFormKavrelin::MenuKeepAmovaNullDistributionsClick(bool checked) {
  CheckBoxKeepAMOVANullDistrib->setChecked(checked);
}

void TMainFormKavrelin::CheckBoxKeepAMOVANullDistribClick() {
  menu_item("MenuKeepAmovaNullDistributions")->setChecked(CheckBoxKeepAMOVANullDistrib->isChecked());
}

void TMainFormKavrelin::set_associated_choice(bool associated, bool load) {
  {
    const QSignalBlocker quiet_box(CheckBoxUseAssociatedSettings);
    const QSignalBlocker quiet_interface(control("RadioButtonUseInterfaceSettings"));
    const QSignalBlocker quiet_associated(control("RadioButtonUseAssociatedSettings"));
    menu_item("MenuUseAssociatedSettings")->setChecked(associated);
    CheckBoxUseAssociatedSettings->setChecked(associated);
    check(associated ? "RadioButtonUseAssociatedSettings" : "RadioButtonUseInterfaceSettings", true);
  }
  // A batch keeps the interface settings in its panels.
  if (associated && load && !batch_flag_) {
    current_settings_path_ = associated_settings_path_;
    load_settings_file(associated_settings_path_);
  }
  enable_batch_summary_boxes();
}

void TMainFormKavrelin::MenuUseAssociatedSettingsClick(bool checked) { set_associated_choice(checked, true); }

void TMainFormKavrelin::CheckBoxUseAssociatedSettingsClick() {
  set_associated_choice(CheckBoxUseAssociatedSettings->isChecked(), true);
}

// The batch page's choice loads nothing: each project of a batch brings its
// own file.
void TMainFormKavrelin::RadioButtonUseAssociatedSettingsClick() {
  set_associated_choice(on("RadioButtonUseAssociatedSettings"), false);
}

void TMainFormKavrelin::RadioButtonUseInterfaceSettingsClick() {
  set_associated_choice(!on("RadioButtonUseInterfaceSettings"), false);
}
