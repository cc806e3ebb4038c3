// The main window's batch summaries (the batch page's 14 boxes and
// "glbstreams.txt") and its summary-statistics page (the boxes that choose
// what the collector writes, "ssdefs.txt" and the key that shows the page).
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <filesystem>
#include <string>

#include "foundation/my_string.h"
#include "foundation/paths.h"
#include "gui/batch_summary_file.h"
#include "gui/window/main_form.h"
#include "gui/window/program_texts.h"
#include "gui/window/settings_names.h"
#include "output/sum_stat.h"
#include "platform/qt/prompts.h"

namespace {

// A name without a folder, so reading and writing both go to the current folder at that moment.
// definitions_path() builds the full path for the messages.
constexpr const char* kDefinitionsFile = "ssdefs.txt";

// A box of the summary-statistics page: the keyword it writes (null: none)
// and the flag reading sets it from (null: none), at its place in its group.
struct SumStatBox {
  // The object name under which the box is registered. Reading and writing reach the box by it, so
  // it must be unique among all registered controls.
  const char* box;
  const char* caption;
  // Kept apart from read_from because the two can differ: the total for Pi is read as TOT_PI but
  // has no keyword to write.
  const char* writes;
  const char* read_from;
  // The place inside the group's own grid, counted from 0; the group's row and column below are
  // places in the page's grid instead.
  int row, column;
  // A hidden box is still created and registered, so it can be set by name like the others. In
  // this table each hidden box has a null writes, so it never adds anything to the file.
  bool hidden;
  const char* hint;
};
struct SumStatGroup {
  const char* name;
  const char* caption;
  int row, column;
  std::vector<SumStatBox> boxes;
};

// One table serves the building of the page, the reading and the writing, so the three cannot
// drift apart. It is built on the first call and lives until the program ends, which makes the
// returned reference valid for every caller. The order of the entries does not matter for the
// layout, as each gives its own row and column.
const std::vector<SumStatGroup>& sum_stat_groups() {
  static const std::vector<SumStatGroup> groups = {
      {"GroupBoxNumAll", "No. of alleles", 0, 0,
       {{"CheckBoxKall", "All", "ALL_K", "ALL_K", 0, 0, false, "Compute mean no. of alleles in each population"},
        {"CheckBoxKsdall", "All s.d.", "ALLSD_K", "ALLSD_K", 1, 0, false,
         "Compute s.d. no. of alleles  (over loci)  in each population"},
        {"CheckBoxKmean", "Mean", "MEAN_K", "MEAN_K", 2, 0, false, nullptr},
        {"CheckBoxKsd", "s.d.", "SD_K", "SD_K", 2, 1, false, nullptr},
        {"CheckBoxKtot", "Tot", "TOT_K", "TOT_K", 0, 1, false, nullptr}}},
      {"GroupBoxHet", "Heterozygosity", 0, 1,
       {{"CheckBoxHall", "All", "ALL_H", "ALL_H", 0, 0, false, nullptr},
        {"CheckBoxHsdall", "All s.d.", "ALLSD_H", "ALLSD_H", 1, 0, false,
         "Compute s.d. of heterozygosity  (over loci)  in each population"},
        {"CheckBoxHmean", "Mean", "MEAN_H", "MEAN_H", 2, 0, false, nullptr},
        {"CheckBoxHsd", "s.d.", "SD_H", "SD_H", 2, 1, false, nullptr},
        {"CheckBoxHtot", "Tot", "TOT_H", "TOT_H", 0, 1, false, nullptr}}},
      {"GroupBoxFStats", "F-Statistics", 0, 2,
       {{"CheckBoxFSTpairwise", "Pairwise", "PAIRWISE_FST", "PAIRWISE_FST", 0, 0, false, nullptr},
        {"CheckBoxFSTglobal", "Global", "GLOBAL_FSTAT", "GLOBAL_FSTAT", 1, 0, false, nullptr}}},
      {"GroupBoxRange", "Range allele size", 1, 0,
       {{"CheckBoxRall", "All", "ALL_RANGE", "ALL_RANGE", 0, 0, false, nullptr},
        {"CheckBoxRsdall", "All s.d.", "ALLSD_RANGE", "ALLSD_RANGE", 1, 0, false,
         "Compute s.d. of allele range  (over loci)  in each population"},
        {"CheckBoxRmean", "Mean", "MEAN_RANGE", "MEAN_RANGE", 2, 0, false, nullptr},
        {"CheckBoxRsd", "s.d.", "SD_RANGE", "SD_RANGE", 2, 1, false, nullptr},
        {"CheckBoxRtot", "Tot", "TOT_RANGE", "TOT_RANGE", 0, 1, false, nullptr}}},
      {"GroupBoxGW", "Garza-Williamson", 1, 1,
       {{"CheckBoxGWall", "All", "ALL_GW", "ALL_GW", 0, 0, false, nullptr},
        {"CheckBoxGWsdall", "All s.d.", "ALLSD_GW", "ALLSD_GW", 1, 0, false,
         "Compute s.d. of GW  (over loci)  in each population"},
        {"CheckBoxGWmean", "Mean", "MEAN_GW", "MEAN_GW", 2, 0, false, nullptr},
        {"CheckBoxGWsd", "s.d.", "SD_GW", "SD_GW", 2, 1, false, nullptr},
        {"CheckBoxGWtot", "Tot", "TOT_GW", "TOT_GW", 0, 1, false, nullptr}}},
      {"GroupBoxNGW", "Garza-Williamson*", 1, 2,
       {{"CheckBoxNGWall", "All", "ALL_NGW", "ALL_NGW", 0, 0, false, nullptr},
        {"CheckBoxNGWsdall", "All s.d.", "ALLSD_NGW", "ALLSD_NGW", 1, 0, false,
         "Compute s.d. of GW*  (over loci)  in each population"},
        {"CheckBoxNGWmean", "Mean", "MEAN_NGW", "MEAN_NGW", 2, 0, false, nullptr},
        {"CheckBoxNGWsd", "s.d.", "SD_NGW", "SD_NGW", 2, 1, false, nullptr},
        {"CheckBoxNGWtot", "Tot", nullptr, nullptr, 0, 1, true, nullptr}}},
      {"GroupBoxPi", "Pi", 2, 0,
       {{"CheckBoxPIall", "All", "ALL_PI", "ALL_PI", 0, 0, false, nullptr},
        {"CheckBoxPItot", "Tot", nullptr, "TOT_PI", 0, 1, true, nullptr},
        {"CheckBoxPImean", "Mean", "MEAN_PI", "MEAN_PI", 1, 0, false, nullptr},
        {"CheckBoxPIsd", "s.d.", "SD_PI", "SD_PI", 1, 1, false, nullptr},
        {"CheckBoxPIpairwise", "Pairwise", "PAIRWISE_PI", nullptr, 2, 0, false, nullptr}}},
      {"GroupBoxS", "Num. Pol. Sites", 2, 1,
       {{"CheckBoxSall", "All", "ALL_S", "ALL_S", 0, 0, false, nullptr},
        {"CheckBoxSsdall", "All s.d.", nullptr, "ALLSD_S", 1, 0, true,
         "Compute s.d. of S  (over loci)  in each population"},
        {"CheckBoxSprivate", "Private", "PRIVATE_S", "PRIVATE_S", 1, 1, false, nullptr},
        {"CheckBoxSmean", "Mean", "MEAN_S", "MEAN_S", 2, 0, false, nullptr},
        {"CheckBoxSsd", "s.d.", "SD_S", "SD_S", 2, 1, false, nullptr},
        {"CheckBoxStot", "Tot", "TOT_S", "TOT_S", 0, 1, false, nullptr}}},
      {"GroupBoxTajimaD", "Tajima's D", 2, 2,
       {{"CheckBoxDall", "All", "ALL_TAJIMAD", "ALL_TAJIMAD", 0, 0, false, nullptr},
        {"CheckBoxDsdall", "All s.d.", nullptr, "ALLSD_TAJIMAD", 1, 0, true,
         "Compute s.d. of Tajima's D  (over loci)  in each population"},
        {"CheckBoxDmean", "Mean", "MEAN_TAJIMAD", "MEAN_TAJIMAD", 2, 0, false, nullptr},
        {"CheckBoxDsd", "s.d.", "SD_TAJIMAD", "SD_TAJIMAD", 2, 1, false, nullptr},
        {"CheckBoxDtot", "Tot", nullptr, "TOT_TAJIMAD", 0, 1, true, nullptr}}},
      {"GroupBoxFuFS", "Fu's FS", 2, 3,
       {{"CheckBoxFSall", "All", "ALL_FUFS", "ALL_FUFS", 0, 0, false, nullptr},
        {"CheckBoxFSsdall", "All s.d.", nullptr, "ALLSD_FUFS", 1, 0, true,
         "Compute s.d. of Fu's FS (over loci)  in each population"},
        {"CheckBoxFSmean", "Mean", "MEAN_FUFS", "MEAN_FUFS", 2, 0, false, nullptr},
        {"CheckBoxFSsd", "s.d.", "SD_FUFS", "SD_FUFS", 2, 1, false, nullptr},
        {"CheckBoxFStot", "Tot", nullptr, "TOT_FUFS", 0, 1, true, nullptr}}},
  };
  return groups;
}

}  // namespace

// ---------------------------------------------------------------------------
// Batch summaries

void TMainFormKavrelin::enable_batch_summary_boxes() {
  const bool interface = on("RadioButtonUseInterfaceSettings");
  // Haplotypic data count as known phase whatever phase_known says. Only genotypic data with an
  // unknown phase make this false, and then the linkage rule below looks at the genotypic pane's
  // box.
  const bool known = outline_.phase_known || !outline_.genotypic;
  // A checked test counts only when its pane and its group are enabled as well, because a box can
  // stay checked while the data do not allow its test.
  const auto neutrality = [this](const char* group, const char* box) {
    return is_enabled("PanelNeutralityTests") && is_enabled(group) && on(box);
  };
  const bool mol_div = is_enabled("GroupBoxMolDiversity") && on("CheckBoxMolDivIndices");
  // Rule i belongs to kBatchSummaryBoxes[i], so the two lists must keep the same order. A rule
  // left out would shift the ones after it and leave the last false without a compiler error,
  // whereas one too many does not compile.
  const bool rules[kBatchSummaryCount] = {
      on("CheckBoxStandardDivIndices"),
      mol_div && on("RadioButtonDNA"),
      mol_div,
      (on("CheckBoxDemogExpansion") || on("CheckBoxSpatialExpansion")) && is_enabled("PanelMismatchDistribution"),
      mol_div && (on("CheckBoxThetaHom") || on("CheckBoxThetaK") || on("CheckBoxThetaPi") || on("CheckBoxThetaS")),
      known ? on("CheckBoxLinkageDiseqHaplot") : on("CheckBoxLinkageDiseqGenot"),
      is_enabled("PanelHardyWeinberg") && on("CheckBoxHWTest"),
      neutrality("GroupBoxNeutrTestInfiniteSiteModel", "CheckBoxTajimaD"),
      neutrality("GroupBoxNeutrTestInfiniteSiteModel", "CheckBoxFuFS"),
      neutrality("GroupBoxNeutrTestInfiniteAlleleModel", "CheckBoxEwensWatterson"),
      neutrality("GroupBoxNeutrTestInfiniteAlleleModel", "CheckBoxChakrabortyTest"),
      on("CheckBoxCompPairwiseDiffs") || on("CheckBoxPairwiseFST"),
      on("CheckBoxAMOVA") || on("CheckBoxLocusByLocusAMOVA"),
      is_enabled("GroupBoxEstHaplotypeFrequencyHaploData") && on("CheckBoxEstAllFreqsHaplData"),
  };
  // With the associated settings chosen every box is enabled, since the window's own settings then
  // say nothing about what a project computes. With the interface settings chosen, a box follows
  // its rule.
  for (int i = 0; i < kBatchSummaryCount; ++i) enable(kBatchSummaryBoxes[i].box, !interface || rules[i]);
}

// The core reads the file in the run's own folder; the program folder keeps
// a copy from which the boxes are restored when a batch is shown again.
bool TMainFormKavrelin::write_batch_summary_flags() {
  // Both files get the same folder text, which is derived from the project's path.
  my_string folder(project_path_.c_str());
  folder.keep_path();
  // Collected once, so that the two files agree. A box counts only if it is enabled and checked:
  // one that is checked but disabled by its rule is written as not selected.
  std::array<bool, kBatchSummaryCount> selected{};
  for (int i = 0; i < kBatchSummaryCount; ++i)
    selected[i] = is_enabled(kBatchSummaryBoxes[i].box) && on(kBatchSummaryBoxes[i].box);
  write_batch_summary_file(batch_summary_path_, folder.text, selected);
  // Without a run folder there is no second file to write, and the method reports success. This is
  // the case in which only the copy for restoring the boxes is wanted.
  if (run_folder_.empty()) return true;
  // The name is appended as it is, so run_folder_ has to end with a separator.
  const std::string run_copy = run_folder_ + "glbstreams.txt";
  std::string why;
  if (write_batch_summary_file(run_copy, folder.text, selected, &why)) return true;
  // The user is told that nothing was run, so a caller about to start a run must stop when it gets
  // false. The return value depends on the run's own file alone.
  services_.prompts->inform(this, kavrelin_texts::kNameAndVersion,
                            QString::fromStdString("The batch summaries chosen could not be written into \"" +
                                                   run_copy + "\": " + why + ". Nothing was run."));
  return false;
}

void TMainFormKavrelin::read_batch_summary_flags() {
  // If the file cannot be read, the method returns before touching a box, and the page keeps its
  // current choice. Otherwise entry i of the file goes to box i, enabled or not.
  std::array<bool, kBatchSummaryCount> selected{};
  if (!read_batch_summary_file(batch_summary_path_, selected)) return;
  for (int i = 0; i < kBatchSummaryCount; ++i) check(kBatchSummaryBoxes[i].box, selected[i]);
}

// The rules depend on controls of other pages, which may have changed since the batch page was
// last in front, so they are applied again each time it is shown.
void TMainFormKavrelin::TabSheetBatchShow() { enable_batch_summary_boxes(); }

// The result can be dropped here because no run follows, and a failure has already been shown to
// the user.
void TMainFormKavrelin::ButtonTestWriteBatchSettingsClick() { write_batch_summary_flags(); }

// ---------------------------------------------------------------------------
// Summary statistics

void TMainFormKavrelin::build_sumstat_page(QWidget* page) {
  // The heading, the main box and the two file buttons are placed directly and not registered; the
  // handlers use the last three through their members. Only the boxes from the table go into the
  // registry.
  auto* layout = new QVBoxLayout(page);
  auto* heading = new QLabel(" Summary statistics", page);
  heading->setObjectName("LabelSumStat");
  heading->setStyleSheet("background: #203060; color: white; font-weight: bold; padding: 3px;");
  layout->addWidget(heading);
  auto* row = new QHBoxLayout;
  CheckBoxSumStat = new QCheckBox("Generate summary statistics", page);
  CheckBoxSumStat->setObjectName("CheckBoxSumStat");
  CheckBoxSumStat->setToolTip("Generates checked summary stats during computations");
  ButtonReadSumStatFile = new QPushButton("Read selected stats from file", page);
  ButtonReadSumStatFile->setObjectName("ButtonReadSumStatFile");
  ButtonReadSumStatFile->setToolTip(QString("Read summary stats to compute in file \"%1\"").arg(kDefinitionsFile));
  ButtonWriteSumStatDef = new QPushButton("Write selected stats to file", page);
  ButtonWriteSumStatDef->setObjectName("ButtonWriteSumStatDef");
  ButtonWriteSumStatDef->setToolTip(QString("Write summary stats to compute to file \"%1\"").arg(kDefinitionsFile));
  // The write button becomes available through CheckBoxSumStatClick, once the main box has been
  // checked.
  ButtonWriteSumStatDef->setEnabled(false);
  row->addWidget(CheckBoxSumStat);
  row->addWidget(ButtonReadSumStatFile);
  row->addWidget(ButtonWriteSumStatDef);
  row->addStretch(1);
  layout->addLayout(row);
  PanelSumStat = new QWidget(page);
  PanelSumStat->setObjectName("PanelSumStat");
  auto* grid = new QGridLayout(PanelSumStat);
  for (const SumStatGroup& g : sum_stat_groups()) {
    auto* group = new QGroupBox(g.caption, PanelSumStat);
    group->setObjectName(g.name);
    auto* boxes = new QGridLayout(group);
    for (const SumStatBox& s : g.boxes) {
      auto* box = new QCheckBox(s.caption, group);
      box->setObjectName(s.box);
      if (s.hint) box->setToolTip(s.hint);
      // The box already has its group as parent, so making it visible here does not open a window;
      // it appears when the page does. A hidden box leaves its grid cell empty.
      box->setVisible(!s.hidden);
      boxes->addWidget(box, s.row, s.column);
      register_control(box);
    }
    grid->addWidget(group, g.row, g.column);
  }
  layout->addWidget(PanelSumStat, 1);
  // toggled is used instead of clicked so that the handler also runs when the box is set from
  // code, for example while settings are loaded. The buttons need only real clicks.
  connect(CheckBoxSumStat, &QCheckBox::toggled, this, [this] { guarded([this] { CheckBoxSumStatClick(); }); });
  connect(ButtonReadSumStatFile, &QPushButton::clicked, this,
          [this] { guarded([this] { ButtonReadSumStatFileClick(); }); });
  connect(ButtonWriteSumStatDef, &QPushButton::clicked, this,
          [this] { guarded([this] { ButtonWriteSumStatDefClick(); }); });
}

void TMainFormKavrelin::CheckBoxSumStatClick() {
  const bool checked = CheckBoxSumStat->isChecked();
  // The list's type is spelled out because its elements are pointers to different classes, from
  // which no common type would be deduced. Disabling the panel disables all the boxes in it but
  // keeps their check marks.
  for (QWidget* control : std::initializer_list<QWidget*>{PanelSumStat, ButtonReadSumStatFile, ButtonWriteSumStatDef})
    control->setEnabled(checked);
}

// The boxes mirror the file through a collector of their own: the run's
// collector keeps the flags its worker read at the start.
void TMainFormKavrelin::ButtonReadSumStatFileClick() {
  // Taking the flags from a local collector means that pressing the button during a run changes
  // the boxes and nothing in the computation.
  TSumStat mirror;
  mirror.definitions_file_name = kDefinitionsFile;
  // A negative result is reported, but the boxes are set from the mirror in either case.
  if (mirror.read_definitions(mirror.definitions_file_name) < 0)
    services_.prompts->inform(this, kavrelin_texts::kNameAndVersion,
                              QString::fromStdString("The file \"" + definitions_path() + "\" is not read: " +
                                                     kNotRegularFileText));
  for (const SumStatGroup& g : sum_stat_groups())
    for (const SumStatBox& s : g.boxes) {
      // A box without a flag to read keeps the state it has.
      if (!s.read_from) continue;
      // Finds the flag by its keyword: for CheckBoxKall the entry "ALL_K" gives a pointer to a
      // member, and the value of that member in mirror sets the box. A keyword that is not in the
      // list leaves the box unchanged.
      for (const SumStatKeyword& k : sum_stat_keywords)
        if (std::string(k.keyword) == s.read_from) check(s.box, mirror.*k.flag);
    }
}

void TMainFormKavrelin::ButtonWriteSumStatDefClick() { write_sumstat_definitions(); }

// Only as a regular file of the current folder, as the run writes its files
// there: a link, a pipe or a device at the name, or another user's hard link,
// is left alone, and a box says why, as it does when the file cannot be
// written.
void TMainFormKavrelin::write_sumstat_definitions() {
  // Two things can go wrong, and they are told apart below: the file is not opened at all, or it
  // is opened and the writing fails. Only the first can have a reason in left_alone.
  OutputFile out;
  std::string left_alone;
  const bool opened = open_regular_output(out, kDefinitionsFile, std::ios::out | std::ios::trunc, false,
                                          &left_alone) == 1;
  if (opened) {
    // The writer asks for the state of one keyword at a time, and the lambda answers with the
    // first box that writes it. A keyword that no box writes counts as not chosen. Boxes with a
    // null writes are skipped before the comparison, as a std::string cannot be made from null.
    write_sum_stat_definitions(out, [this](const char* keyword) {
      for (const SumStatGroup& g : sum_stat_groups())
        for (const SumStatBox& s : g.boxes)
          if (s.writes && std::string(s.writes) == keyword) return on(s.box);
      return false;
    });
    // Closing comes before the check because buffered text may reach the disk only then; a full
    // disk might not show up earlier.
    out.close();
    if (!out.fail()) return;
  }
  // The reason is joined to the sentence without a separator, so both functions have to supply the
  // punctuation at its start.
  const std::string why = opened ? errno_reason(out.error()) : not_opened_reason(out, left_alone);
  services_.prompts->inform(this, kavrelin_texts::kNameAndVersion,
                            QString::fromStdString("The file \"" + definitions_path() + "\" " +
                                                   (opened ? "could not be written completely" : "is not written") +
                                                   why + "."));
}

// The definitions file as the user finds it: in the window's current folder.
std::string TMainFormKavrelin::definitions_path() const {
  // The overload with an error code does not throw. If the current folder cannot be found, the
  // bare file name is returned, which is still enough for a message.
  std::error_code ec;
  const std::filesystem::path here = std::filesystem::current_path(ec);
  return ec ? std::string(kDefinitionsFile) : (here / kDefinitionsFile).string();
}

bool TMainFormKavrelin::HandleKeyUp(int key, Qt::KeyboardModifiers held) {
  // Shift and Alt must both be held when S is released. Other modifiers are not looked at, so the
  // combination also works with Ctrl held down.
  if (!((held & Qt::ShiftModifier) && (held & Qt::AltModifier) && key == Qt::Key_S)) return false;
  // A hidden tab keeps its place in the tab widget, so its index can still be found and the same
  // keys bring the page back.
  const int index = PageControlKavrelin->indexOf(TabSheetSumStats);
  PageControlKavrelin->setTabVisible(index, !PageControlKavrelin->isTabVisible(index));
  return true;
}

// The window sees every key released in it before the control that has the
// focus does. The combination that toggles the page goes no further, so that
// it acts once however far the release would travel up the controls.
bool TMainFormKavrelin::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyRelease) {
    auto* key = static_cast<QKeyEvent*>(event);
    auto* widget = qobject_cast<QWidget*>(watched);
    // A key held down can produce repeated releases, which would make the page flicker on and off,
    // so these are skipped. The window test leaves out dialogs, which are windows of their own,
    // and the null test covers watched objects that are not widgets.
    if (!key->isAutoRepeat() && widget && widget->window() == this) {
      // The result comes out of the lambda by reference. It stays false unless HandleKeyUp returns
      // true, and the event then takes its normal way.
      bool handled = false;
      guarded([&] { handled = HandleKeyUp(key->key(), key->modifiers()); });
      if (handled) return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}
