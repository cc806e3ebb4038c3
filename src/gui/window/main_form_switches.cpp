// The main window's settings panels as the data allow them, the settings
// tree with its marks of active analyses, and the switches that keep the
// panels consistent while the user (or a loaded settings file) sets them.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStyle>
#include <QTabWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <string>
#include <utility>
#include <vector>

#include "gui/tree_text.h"
#include "gui/window/main_form.h"
#include "gui/window/settings_names.h"

namespace {

// An analysis switch: what it enables, the tree nodes it marks, and the
// partner switch that shares a node (and maybe options) with it.
struct Switch {
  // Object name of the check box. switch_changed finds the row by comparing this text, and
  // connect_settings_handlers looks the widget up by it, so it must match the form's name exactly.
  const char* box;
  std::vector<const char*> own_options;     // always follow the box
  // Enabled as soon as this box is ticked, but disabled only when the box is unticked and no
  // sharing partner is still ticked. With Tajima's D unticked and Fu's FS ticked,
  // PanelTajimaDParams stays enabled.
  std::vector<const char*> shared_options;  // kept while a partner that shares them is checked
  std::vector<const char*> own_nodes;       // always follow the box
  // Null for the rows that only switch options. Otherwise the node is marked when this box is
  // ticked or node_active finds another ticked analysis under it.
  const char* shared_node;                  // kept while the partner is checked
  const char* partner;
  // When false, the shared options are disabled together with the box, whatever the state of the
  // partner.
  bool partner_shares_options;
  // The three flags name the parent nodes to recompute after this row's own nodes have been set. A
  // row that marks a leaf under a group node needs the group's flag too, or the group keeps its
  // old mark.
  bool refresh_linkage;
  bool refresh_structure;
  bool refresh_root;
};

// The table is built at the first call and lives until the program ends. Each box has one row,
// which lets switch_changed stop at the first match, and the names are string literals, so
// handlers may keep the pointers.
const std::vector<Switch>& switches() {
  static const std::vector<Switch> table = {
      {"CheckBoxMolDivIndices", {"PanelMolDivIndices"}, {}, {}, "Molecular diversity indices",
       "CheckBoxStandardDivIndices", false, false, false, true},
      {"CheckBoxStandardDivIndices", {}, {"CheckBoxEstAllFreqs"}, {}, "Molecular diversity indices",
       "CheckBoxMolDivIndices", true, false, false, true},
      {"CheckBoxDemogExpansion", {}, {"PanelSubMismatchDistribution"}, {}, "Mismatch distribution",
       "CheckBoxSpatialExpansion", true, false, false, true},
      {"CheckBoxSpatialExpansion", {}, {"PanelSubMismatchDistribution"}, {}, "Mismatch distribution",
       "CheckBoxDemogExpansion", true, false, false, true},
      {"CheckBoxEstHaplFreqHaplData", {"CheckBoxEstAllFreqsHaplData"}, {}, {}, "Haplotype inference",
       "CheckBoxSearchSharedHapl", false, false, false, true},
      {"CheckBoxSearchSharedHapl", {}, {}, {}, "Haplotype inference", "CheckBoxEstHaplFreqHaplData", false, false,
       false, true},
      {"CheckBoxUseEMAlgorithm", {"GroupBoxEstHaplFreqGenotData"}, {}, {"EM algorithm"}, "Haplotype inference",
       "CheckBoxUseGSPAlgorithm", false, false, false, true},
      {"CheckBoxUseGSPAlgorithm", {"GroupBoxGSPBayesianAlgorithm"}, {}, {"GSP algorithm"}, "Haplotype inference",
       "CheckBoxUseEMAlgorithm", false, false, false, true},
      {"CheckBoxCompMantelTest", {"PanelSubMantelTest"}, {}, {}, "Mantel test", nullptr, false, false, false, true},
      {"CheckBoxLinkageDiseqHaplot", {"PanelSubLinkageDiseqHaplot"}, {}, {}, "Pairwise linkage", nullptr, false, true,
       false, true},
      {"CheckBoxLinkageDiseqGenot", {"PanelSubLinkageDiseqGenot"}, {}, {}, "Pairwise linkage", nullptr, false, true,
       false, true},
      {"CheckBoxHWTest", {"PanelMKVChainParamsHW"}, {}, {}, "Hardy-Weinberg", nullptr, false, true, false, true},
      {"CheckBoxTajimaD", {}, {"PanelTajimaDParams"}, {}, "Neutrality tests", "CheckBoxFuFS", true, false, false, true},
      {"CheckBoxFuFS", {}, {"PanelTajimaDParams"}, {}, "Neutrality tests", "CheckBoxTajimaD", true, false, false, true},
      {"CheckBoxEwensWatterson", {"PanelEwensTest"}, {}, {}, "Neutrality tests", "CheckBoxChakrabortyTest", false,
       false, false, true},
      {"CheckBoxChakrabortyTest", {}, {}, {}, "Neutrality tests", "CheckBoxEwensWatterson", false, false, false, true},
      {"CheckBoxAMOVA", {}, {"PanelSubAMOVA"}, {}, "AMOVA", "CheckBoxLocusByLocusAMOVA", true, false, true, true},
      {"CheckBoxLocusByLocusAMOVA", {}, {"PanelSubAMOVA"}, {}, "AMOVA", "CheckBoxAMOVA", true, false, true, true},
      {"CheckBoxCompPairwiseDiffs", {"CheckBoxCompRelSizes"}, {"PanelPairwiseDiffSettings"}, {},
       "Population comparisons", "CheckBoxPairwiseFST", true, false, true, true},
      {"CheckBoxPairwiseFST", {"CheckBoxSlatkinDist", "CheckBoxReynoldDist"}, {"PanelPairwiseDiffSettings"}, {},
       "Population comparisons", "CheckBoxCompPairwiseDiffs", true, false, true, true},
      {"CheckBoxExactTestPopDiff", {"PanelExactTestPopDiff"}, {}, {}, "Population differentiation", nullptr, false,
       false, true, true},
      {"CheckBoxGenotypeAssignment", {}, {}, {}, "Genotype assignment", nullptr, false, false, false, true},
      // Options only.
      {"CheckBoxEstSDWithBootstrap", {"PanelEstSDBootstrap"}, {}, {}, nullptr, nullptr, false, false, false, false},
      {"CheckBoxComputeDPrime", {"PanelComputeDPrime"}, {}, {}, nullptr, nullptr, false, false, false, false},
      {"CheckBoxWriteLDHistFileHaplot", {"PanelGenerateHistogramDPrime"}, {}, {}, nullptr, nullptr, false, false,
       false, false},
      {"CheckBoxWriteLDHistFileGenot", {"PanelGenerateHistoGenot"}, {}, {}, nullptr, nullptr, false, false, false,
       false},
      {"CheckBoxHistoPopDiff", {"PanelHistoPopDiff"}, {}, {}, nullptr, nullptr, false, false, false, false},
  };
  return table;
}

// An image other than kNodeNoImage and kNodeActive gets the "no" icon, so kNodeInactive needs no
// case of its own.
QIcon node_image(int image) {
  if (image == kNodeNoImage) return QIcon();
  return QApplication::style()->standardIcon(image == kNodeActive ? QStyle::SP_DialogApplyButton
                                                                   : QStyle::SP_DialogNoButton);
}

// Walks the tree from parent to children, top to bottom, and finds the level by counting
// ancestors: a top-level item has level 0, its child 1. fill_tree turns the same list back into a
// tree.
std::vector<TreeTextLine> tree_lines(QTreeWidget* tree) {
  std::vector<TreeTextLine> lines;
  for (QTreeWidgetItemIterator it(tree); *it; ++it) {
    int level = 0;
    for (QTreeWidgetItem* up = (*it)->parent(); up; up = up->parent()) ++level;
    lines.push_back({level, (*it)->text(0).toStdString()});
  }
  return lines;
}

// Rebuilds the tree from lines in top-to-bottom order, keeping the chain of open ancestors in
// `parents`. A line may be at most one level deeper than the line before it, as tree_lines
// delivers them.
void fill_tree(QTreeWidget* tree, const std::vector<TreeTextLine>& lines) {
  // Keeps the tree's signals quiet until the function returns, so no handler sees a half-filled
  // tree or an item that clear() is deleting.
  const QSignalBlocker quiet(tree);
  tree->clear();
  std::vector<QTreeWidgetItem*> parents;
  for (const TreeTextLine& line : lines) {
    auto* item = new QTreeWidgetItem(QStringList{QString::fromStdString(line.caption)});
    // A new item has no icon, and the data must say so, because set_node_image compares against
    // this value to decide whether there is anything to change.
    item->setData(0, Qt::UserRole, kNodeNoImage);
    // Cuts the chain back to the ancestors of this line. For levels 0, 1, 1 the third line finds
    // two entries, shrinks them to one, and so hangs under the first item rather than under its
    // sibling.
    parents.resize(line.level);
    if (parents.empty())
      tree->addTopLevelItem(item);
    else
      parents.back()->addChild(item);
    parents.push_back(item);
  }
}

// Counts items in the same top-to-bottom order as record_settings_node_indices. A negative index
// gives null, and so does one past the end, because the iterator then stands on nothing; callers
// must test the result.
QTreeWidgetItem* item_at(QTreeWidget* tree, int index) {
  if (index < 0) return nullptr;
  QTreeWidgetItemIterator it(tree);
  for (; *it && index > 0; ++it) --index;
  return *it;
}

}  // namespace

// ---------------------------------------------------------------------------
// Panels by data kind

void TMainFormKavrelin::apply_data_kind_to_settings_panels() {
  // Sets the panels in layers: first by ploidy and phase, then by data type, then by groups and
  // number of samples. Later layers overrule earlier ones on the same panel, so the order of the
  // blocks decides the outcome.
  const bool genotypic = outline_.genotypic;
  // Haplotypic data count as known phase whatever the file says about it.
  const bool known = outline_.phase_known || !genotypic;
  const bool recessive = outline_.recessive;
  const int type = outline_.data_type;

  // The settings value and the radio button are set together, since other methods read the phase
  // and data kind from either of them.
  calc_settings_.GenotypicData = genotypic ? 1 : 0;
  check(genotypic ? "RadioButtonGenotypicData" : "RadioButtonHaplotypicData", true);
  enable("PanelGenotypeAssignment", genotypic);
  enable("PanelHardyWeinberg", genotypic);

  calc_settings_.GameticPhase = known ? 1 : 0;
  check(known ? "RadioButtonKnownGamPhase" : "RadioButtonUnknownGamPhase", true);
  enable("PanelLinkageDisequilibriumHaplotypic", known);
  enable("PanelLinkageDisequilibriumGenotypic", !known);
  enable("PanelHaplFreqGenotypic", !known);
  enable("PanelHaplFreqHaplotypic", known);
  // Unphased codominant genotypes are left alone here. The last block enables the exact test for
  // them, unless there is a single sample.
  if (known)
    enable("PanelPopDiffExactTest", true);
  else if (recessive)
    enable("PanelPopDiffExactTest", false);
  enable("PanelMismatchDistribution", known);
  show_control("CheckBoxComputeMSN", known);
  show_control("CheckBoxCompMSTMolDiv", known);
  // Unknown phase also unticks the four estimators, so that a tick left from an earlier project
  // does not survive on a disabled box.
  for (const char* theta : {"CheckBoxThetaHom", "CheckBoxThetaS", "CheckBoxThetaK", "CheckBoxThetaPi"}) {
    enable(theta, known);
    check(theta, known);
  }

  check("CheckBoxRecessiveDataEM", recessive);
  check(recessive ? "RadioButtonRecessiveData" : "RadioButtonCodominantData", true);

  control<QLabel>("LabelRecessiveAlleleOutput")->setText(QString::fromStdString(outline_.recessive_allele.text) + "  ");
  control<QLabel>("LabelLocusSeparatorOutput")->setText(QString::fromStdString(outline_.locus_separator.text) + "  ");
  control<QLabel>("LabelMissingDataOutput")->setText(QString::fromStdString(outline_.missing_data.text) + "  ");

  // Undoes the disabling that FREQUENCY data do further down, so that a project opened after such
  // a one gets the box back.
  enable("CheckBoxLocusByLocusAMOVA", true);

  // A negative position means that no radio button stands for this type. The whole block is then
  // skipped and the panels keep what ploidy and phase gave them.
  const int position = radio_position_of_data_type(type);
  if (position >= 0) {
    const bool dna_or_rflp = type == 0 || type == 1;
    const bool frequency = type == 4;
    check(kDataTypeRadios[position], true);
    // The same position picks the radio button and the matching distance list of the three panels.
    // Each list must be a direct page of a QStackedWidget, because its parent is told to show it.
    for (DistanceCombos* lists : {&kMolDivCombos, &kAmovaCombos, &kPopCompCombos}) {
      auto* list = combo((*lists)[position]);
      qobject_cast<QStackedWidget*>(list->parentWidget())->setCurrentWidget(list);
    }
    enable("GroupBoxMolDiversity", !frequency);
    enable("PanelGenotypeAssignment", !frequency && genotypic);
    show_control("CheckBoxIncludeIndividualLevel", !frequency && genotypic);
    show_control("CheckBoxPopSpecificFIS", !frequency && genotypic);
    for (const char* name : {"CheckBoxThetaS", "CheckBoxThetaPi", "CheckBoxPrintDistMatrixMolDiv"})
      enable(name, dna_or_rflp);
    // Type 2 leaves both group boxes as they were; the neutrality panel as a whole is disabled for
    // it just below.
    if (type != 2) enable("GroupBoxNeutrTestInfiniteAlleleModel", true);
    if (type != 2) enable("GroupBoxNeutrTestInfiniteSiteModel", dna_or_rflp);
    // Disabling the group is not enough: node_active counts a ticked Tajima box without asking for
    // its panel, so a tick left here would go on marking "Neutrality tests".
    if (!dna_or_rflp) {
      check("CheckBoxFuFS", false);
      check("CheckBoxTajimaD", false);
    }
    // FREQUENCY data pass whatever the phase. Type 0 passes with known phase and fails without it,
    // and type 2 fails either way.
    enable("PanelNeutralityTests", frequency || (type != 2 && known));
    if (frequency || known)
      enable("PanelPopDiffExactTest", true);
    else if (recessive)
      enable("PanelPopDiffExactTest", false);
    // Narrows the earlier setting, which looked at the phase alone: mismatch distributions now
    // also need type 0 or 1.
    enable("PanelMismatchDistribution", dna_or_rflp && known);
    if (!frequency) {
      enable("RadioButtonWholeHaploHWE", known);
      enable("RadioButtonBothHWE", known);
    }
    // Repeats the phase choice of the first block with FREQUENCY data excluded. For type 4 all
    // four linkage and haplotype-frequency panels end up disabled; for the other types one of each
    // pair stays enabled.
    enable("PanelLinkageDisequilibriumGenotypic", !frequency && !known);
    enable("PanelLinkageDisequilibriumHaplotypic", !frequency && known);
    enable("PanelHaplFreqGenotypic", !frequency && !known);
    enable("PanelHaplFreqHaplotypic", !frequency && known);
    enable("CheckBoxCompMSTMolDiv", !frequency && known);
    enable("CheckBoxComputeMSN", !frequency && known);
    for (const char* name : {"PanelGammaAValueMolDiv", "PanelGammaAValueAMOVA", "PanelGammaAValuePopComp",
                             "PanelDNAMutWeights"})
      show_control(name, type == 0);
    show_control("PanelCompDistAMOVA", !frequency);
    show_control("PanelCompDistPopComp", !frequency);
    // Index 2 stands for the conventional statistics, the one choice FREQUENCY data allow. The
    // locus-by-locus box is unticked before it is disabled, because node_active counts its tick
    // even when the AMOVA panel is off.
    if (frequency) {
      combo("ComboBoxDistChoiceAMOVA")->setCurrentIndex(2);
      combo("ComboBoxDistChoicePopComp")->setCurrentIndex(2);
      check("CheckBoxLocusByLocusAMOVA", false);
      enable("CheckBoxLocusByLocusAMOVA", false);
    }
  }

  const int groups = outline_.groups.item_count;
  // AMOVA needs a group structure. Both boxes are unticked as well, since a ticked locus-by-locus
  // box would still mark the AMOVA node with its panel disabled.
  if (groups == 0) {
    enable("PanelAMOVA", false);
    check("CheckBoxAMOVA", false);
    check("CheckBoxLocusByLocusAMOVA", false);
  } else {
    enable("PanelAMOVA", true);
    // Population-specific FST is offered for exactly one group. With no group at all its
    // visibility is left as it was, inside a disabled panel.
    show_control("CheckBoxPopSpecificFST", groups == 1);
  }

  // A single sample has nothing to be compared with. This comes last so that it overrules the
  // places above that enable the exact test. The pairwise FST box is unticked because node_active
  // counts it without looking at the panel.
  if (outline_.sample_names.item_count == 1) {
    check("CheckBoxExactTestPopDiff", false);
    enable("PanelPopDiffExactTest", false);
    check("CheckBoxPairwiseFST", false);
    enable("PanelPopComp", false);
  } else {
    // The exact test also takes genotypes of unknown phase, unless they are
    // recessive.
    if (known || !recessive) enable("PanelPopDiffExactTest", true);
    enable("PanelPopComp", true);
  }
}

// The value lasts until the Mantel node is selected or opened by a shortcut; both set the panel
// again from outline_.mantel_section.
void TMainFormKavrelin::enable_mantel_panel(bool enabled) { enable("PanelMantelTest", enabled); }

// ---------------------------------------------------------------------------
// Settings tree

void TMainFormKavrelin::save_settings_tree_snapshot() {
  // Has to run while the tree still holds its full start-up contents, before rebuild_settings_tree
  // refills it. The copy in memory serves whenever the file cannot.
  pristine_tree_ = tree_lines(TreeViewSettings);
  const std::string pristine = program_folder_ + "tree.tmp";
  std::string why;
  pristine_tree_written_ = write_tree_text(pristine, pristine_tree_, &why);
  // No box stands at start-up: the first opening says it.
  if (!pristine_tree_written_)
    untold_pristine_tree_failure_ = "The settings tree could not be written into \"" + pristine + "\": " + why + ".";
  // Valid before any project is opened, for a reset at start-up.
  record_settings_node_indices();
}

// Maps each addressed caption to its place in top-to-bottom order, or to -1 when the tree lacks
// it. The places go stale when nodes are added or removed, so this must run again after every
// refill.
void TMainFormKavrelin::record_settings_node_indices() {
  for (const char* caption : kAddressedNodes) settings_nodes_[caption] = -1;
  int index = 0;
  for (QTreeWidgetItemIterator it(TreeViewSettings); *it; ++it, ++index) {
    std::string caption = (*it)->text(0).toStdString();
    // One spelling of this caption starts with a space; both are stored under the name that
    // lookups use.
    if (caption == " General settings") caption = "General settings";
    const auto found = settings_nodes_.find(caption);
    // Only the first node with a caption is recorded. If a caption stood at places 4 and 9, the
    // entry would change from -1 to 4 and then stay.
    if (found != settings_nodes_.end() && found->second < 0) found->second = index;
  }
}

// An unknown caption gives -1, like a known one that is absent from the tree. item_at turns that
// into null, so marking or selecting such a node does nothing.
int TMainFormKavrelin::settings_node_index(const std::string& caption) const {
  const auto found = settings_nodes_.find(caption);
  return found == settings_nodes_.end() ? -1 : found->second;
}

// Starts from the start-up tree each time, not from the one on display, so that nodes removed for
// an earlier project come back when the new data need them.
void TMainFormKavrelin::rebuild_settings_tree() {
  const std::string pristine = program_folder_ + "tree.tmp";
  const std::string current = program_folder_ + "temptree.tmp";
  // A file that was not written at start-up is no snapshot of this window's
  // (a killed one may have left it); one that cannot be read any more is
  // done without: the tree held since start-up serves either way.
  std::vector<TreeTextLine> lines = pristine_tree_written_ ? read_tree_text(pristine) : std::vector<TreeTextLine>{};
  if (lines.empty()) lines = pristine_tree_;
  // The exchange empties the member before the message is shown, so the start-up failure is told a
  // single time.
  if (!untold_pristine_tree_failure_.empty()) tell(std::exchange(untold_pristine_tree_failure_, std::string()));
  // The radio button is set by apply_data_kind_to_settings_panels, which therefore has to run
  // before this for the tree to fit the data.
  if (on("RadioButtonKnownGamPhase") && (!outline_.genotypic || outline_.phase_known)) {
    // EM and GSP estimate phases, which only unphased genotypes lack.
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (lines[i].caption == "Haplotype inference") {
        std::size_t end = i + 1;
        while (end < lines.size() && lines[end].level > lines[i].level) ++end;
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i + 1), lines.begin() + static_cast<std::ptrdiff_t>(end));
        break;
      }
  }
  // The tree is shown from what was written; a file that cannot be written
  // there (a pipe, a folder) is said once, not at every opening.
  std::string why;
  // Success forgets the last message, so a later failure is reported again. The comparison uses
  // the full text, which means that a new reason for the same file is also told.
  if (write_tree_text(current, lines, &why)) {
    told_tree_failure_.clear();
  } else {
    const std::string said = "The settings tree could not be written into \"" + current + "\": " + why + ".";
    if (said != told_tree_failure_) tell(said);
    told_tree_failure_ = said;
  }
  // The new items carry no marks, so mark_active_settings_nodes has to follow. The places are
  // recorded before the selection changes, because that emits signals again and handlers may look
  // nodes up.
  fill_tree(TreeViewSettings, lines);
  record_settings_node_indices();
  TreeViewSettings->expandAll();
  TreeViewSettings->setCurrentItem(TreeViewSettings->topLevelItem(0));
}

// Does nothing for a caption that is not in the present tree, such as "EM algorithm" after its
// node was removed for phased data.
void TMainFormKavrelin::set_node_image(const char* caption, int image) {
  QTreeWidgetItem* item = item_at(TreeViewSettings, settings_node_index(caption));
  // Every item's data names the icon it shows; loading a standard icon decodes
  // its images, which an opening would otherwise do for every node at every load.
  if (!item || item->data(0, Qt::UserRole).toInt() == image) return;
  item->setData(0, Qt::UserRole, image);
  item->setIcon(0, node_image(image));
}

// Everything but kNodeInactive counts as marked, including a fresh item whose image was never set.
// The refresh methods therefore give a true answer only after the nodes below them have been set;
// an absent node counts as unmarked.
bool TMainFormKavrelin::node_marked(const char* caption) const {
  const QTreeWidgetItem* item = item_at(TreeViewSettings, settings_node_index(caption));
  return item && item->data(0, Qt::UserRole).toInt() != kNodeInactive;
}

// Reads the marks in the tree, not the boxes. Two of its nodes are the group nodes, so
// refresh_linkage_node and refresh_structure_node must come first when their children have
// changed.
void TMainFormKavrelin::refresh_root_node() {
  bool any = false;
  for (const char* node : {"Genetic structure", "Linkage disequilibrium", "Neutrality tests", "Genotype assignment",
                           "Haplotype inference", "Mantel test", "Mismatch distribution",
                           "Molecular diversity indices"})
    any = any || node_marked(node);
  set_node_image("Calculation settings", any ? kNodeActive : kNodeInactive);
}

void TMainFormKavrelin::refresh_structure_node() {
  const bool any =
      node_marked("AMOVA") || node_marked("Population comparisons") || node_marked("Population differentiation");
  set_node_image("Genetic structure", any ? kNodeActive : kNodeInactive);
}

void TMainFormKavrelin::refresh_linkage_node() {
  const bool any = node_marked("Hardy-Weinberg") || node_marked("Pairwise linkage");
  set_node_image("Linkage disequilibrium", any ? kNodeActive : kNodeInactive);
}

// Whether an analysis under the node `caption` is ticked, as its panel's
// state allows it; the group nodes follow their children (the refreshes).
bool TMainFormKavrelin::node_active(const std::string& caption) const {
  // Works from the widgets and the stored phase, so the answer does not depend on the marks now in
  // the tree. Captions without a rule here, group nodes among them, give false.
  const bool known = calc_settings_.GameticPhase != 0;
  const bool em = is_enabled("PanelHaplFreqGenotypic") && on("CheckBoxUseEMAlgorithm");
  if (caption == "AMOVA") return (is_enabled("PanelAMOVA") && on("CheckBoxAMOVA")) || on("CheckBoxLocusByLocusAMOVA");
  if (caption == "Molecular diversity indices")
    return on("CheckBoxStandardDivIndices") || (is_enabled("GroupBoxMolDiversity") && on("CheckBoxMolDivIndices"));
  if (caption == "Genotype assignment")
    return is_enabled("PanelGenotypeAssignment") && on("CheckBoxGenotypeAssignment");
  // With known phase the three haplotypic boxes decide; with unknown phase the EM and GSP boxes
  // do. Ticks that belong to the other phase are ignored.
  if (caption == "Haplotype inference")
    return known ? on("CheckBoxSearchSharedHapl") || on("CheckBoxEstAllFreqsHaplData") ||
                       on("CheckBoxEstHaplFreqHaplData")
                 : em || on("CheckBoxUseGSPAlgorithm");
  if (caption == "EM algorithm") return em;
  if (caption == "GSP algorithm") return is_enabled("PanelHaplFreqGenotypic") && on("CheckBoxUseGSPAlgorithm");
  if (caption == "Hardy-Weinberg") return is_enabled("PanelHardyWeinberg") && on("CheckBoxHWTest");
  if (caption == "Pairwise linkage")
    return known ? is_enabled("PanelLinkageDisequilibriumHaplotypic") && on("CheckBoxLinkageDiseqHaplot")
                 : is_enabled("PanelLinkageDisequilibriumGenotypic") && on("CheckBoxLinkageDiseqGenot");
  if (caption == "Mantel test") return is_enabled("PanelMantelTest") && on("CheckBoxCompMantelTest");
  if (caption == "Mismatch distribution")
    return is_enabled("PanelMismatchDistribution") && (on("CheckBoxDemogExpansion") || on("CheckBoxSpatialExpansion"));
  // The conditions differ by test: Chakraborty's needs the panel and the infinite-allele group,
  // Ewens-Watterson the panel, Fu's FS the infinite-site group, and Tajima's D its tick alone.
  if (caption == "Neutrality tests")
    return (is_enabled("PanelNeutralityTests") &&
            ((is_enabled("GroupBoxNeutrTestInfiniteAlleleModel") && on("CheckBoxChakrabortyTest")) ||
             on("CheckBoxEwensWatterson"))) ||
           (is_enabled("GroupBoxNeutrTestInfiniteSiteModel") && on("CheckBoxFuFS")) || on("CheckBoxTajimaD");
  if (caption == "Population comparisons")
    return (is_enabled("PanelPopComp") && on("CheckBoxCompPairwiseDiffs")) || on("CheckBoxPairwiseFST");
  if (caption == "Population differentiation")
    return is_enabled("PanelPopDiffExactTest") && on("CheckBoxExactTestPopDiff");
  return false;
}

// Sets all marks afresh, for use after a rebuild or a change of many boxes. The leaves come first,
// then the two groups, then the root, because each stage reads the marks of the one before.
void TMainFormKavrelin::mark_active_settings_nodes() {
  const bool known = calc_settings_.GameticPhase != 0;
  const auto mark = [this](const char* node) { set_node_image(node, node_active(node) ? kNodeActive : kNodeInactive); };
  for (const char* node : {"AMOVA", "Molecular diversity indices", "Genotype assignment", "Haplotype inference"})
    mark(node);
  // With known phase these two nodes are skipped; rebuild_settings_tree takes them out of the tree
  // for such data.
  if (!known) {
    mark("EM algorithm");
    mark("GSP algorithm");
  }
  for (const char* node : {"Hardy-Weinberg", "Pairwise linkage", "Mantel test", "Mismatch distribution",
                           "Neutrality tests", "Population comparisons", "Population differentiation"})
    mark(node);
  refresh_linkage_node();
  refresh_structure_node();
  refresh_root_node();
  enable_batch_summary_boxes();
}

// The panel must be a page of settings_panels_, as the stack can only switch to a widget it holds.
// The main page control is then brought to the settings tab, so callers need not do that
// themselves.
void TMainFormKavrelin::show_settings_panel(QWidget* panel) {
  panel->setVisible(true);
  settings_panels_->setCurrentWidget(panel);
  PageControlKavrelin->setCurrentWidget(TabSheetSettings);
}

// Picks the panel from the caption of the current node. Before showing it, most branches bring its
// options in line with their boxes again, which repairs states that changed without a toggle.
void TMainFormKavrelin::TreeViewSettingsGetSelectedIndex() {
  const QTreeWidgetItem* item = TreeViewSettings->currentItem();
  if (!item) return;
  const std::string caption = item->text(0).toStdString();
  // Two views of the phase are used below: this one comes from the data as read, `known` from the
  // settings. Haplotype inference and the neutrality tests go by the data, pairwise linkage by the
  // settings.
  const bool unphased_genotypes = outline_.genotypic && !outline_.phase_known;
  const bool known = calc_settings_.GameticPhase != 0;
  const auto follow = [this](const char* panel, const char* box) { enable(panel, on(box)); };
  const char* panel = nullptr;
  if (caption == "General settings") {
    panel = "PanelGeneralSettings";
  } else if (caption == "Molecular diversity indices") {
    follow("PanelMolDivIndices", "CheckBoxMolDivIndices");
    panel = "PanelDiversityIndices";
  } else if (caption == "Mismatch distribution") {
    enable("PanelSubMismatchDistribution", on("CheckBoxDemogExpansion") || on("CheckBoxSpatialExpansion"));
    panel = "PanelMismatchDistribution";
  } else if (caption == "Haplotype inference") {
    if (unphased_genotypes)
      enable("PanelHaplFreqGenotypic", true);
    else
      follow("CheckBoxEstAllFreqsHaplData", "CheckBoxEstHaplFreqHaplData");
    panel = unphased_genotypes ? "PanelHaplFreqGenotypic" : "PanelHaplFreqHaplotypic";
  } else if (caption == "GSP algorithm") {
    follow("GroupBoxGSPBayesianAlgorithm", "CheckBoxUseGSPAlgorithm");
    enable("PanelGSPAlgorithm", true);
    panel = "PanelGSPAlgorithm";
  } else if (caption == "EM algorithm") {
    // The zipper's panel is set only while EM is ticked; otherwise the group box around the
    // estimation options is switched off.
    if (on("CheckBoxUseEMAlgorithm")) {
      enable("GroupBoxEstHaplFreqGenotData", true);
      follow("PanelZipperEM", "CheckBoxEMZipper");
    } else {
      enable("GroupBoxEstHaplFreqGenotData", false);
    }
    follow("PanelEstSDBootstrap", "CheckBoxEstSDWithBootstrap");
    enable("PanelEMAlgorithm", true);
    panel = "PanelEMAlgorithm";
  } else if (caption == "Genotype assignment") {
    panel = "PanelGenotypeAssignment";
  } else if (caption == "Mantel test") {
    follow("PanelSubMantelTest", "CheckBoxCompMantelTest");
    enable("PanelMantelTest", outline_.mantel_section);
    panel = "PanelMantelTest";
  } else if (caption == "Pairwise linkage") {
    if (!known) {
      follow("PanelSubLinkageDiseqGenot", "CheckBoxLinkageDiseqGenot");
      follow("PanelGenerateHistoGenot", "CheckBoxWriteLDHistFileGenot");
    } else {
      follow("PanelSubLinkageDiseqHaplot", "CheckBoxLinkageDiseqHaplot");
      follow("PanelComputeDPrime", "CheckBoxComputeDPrime");
      follow("PanelGenerateHistogramDPrime", "CheckBoxWriteLDHistFileHaplot");
    }
    panel = known ? "PanelLinkageDisequilibriumHaplotypic" : "PanelLinkageDisequilibriumGenotypic";
  } else if (caption == "Hardy-Weinberg") {
    if (outline_.genotypic) follow("PanelMKVChainParamsHW", "CheckBoxHWTest");
    panel = "PanelHardyWeinberg";
  } else if (caption == "Neutrality tests") {
    if (!unphased_genotypes) {
      follow("PanelEwensTest", "CheckBoxEwensWatterson");
      enable("PanelTajimaDParams", on("CheckBoxTajimaD") || on("CheckBoxFuFS"));
    } else {
      enable("GroupBoxNeutrTestInfiniteAlleleModel", false);
    }
    panel = "PanelNeutralityTests";
  } else if (caption == "AMOVA") {
    // AMOVA and its locus-by-locus form share these options, so either tick enables them, the same
    // rule that the shared options in the switch table follow.
    enable("PanelSubAMOVA", on("CheckBoxAMOVA") || on("CheckBoxLocusByLocusAMOVA"));
    show_control("CheckBoxIncludeIndividualLevel", outline_.genotypic);
    show_control("CheckBoxPopSpecificFIS", outline_.genotypic);
    // Index 1 is the choice that uses the distance settings. Reading the AMOVA list is enough for
    // both panels, since distance_choice_changed keeps the two lists on the same index.
    const bool compute = combo("ComboBoxDistChoiceAMOVA")->currentIndex() == 1;
    enable("PanelCompDistAMOVA", compute);
    enable("PanelCompDistPopComp", compute);
    panel = "PanelAMOVA";
  } else if (caption == "Population comparisons") {
    follow("CheckBoxSlatkinDist", "CheckBoxPairwiseFST");
    follow("CheckBoxReynoldDist", "CheckBoxPairwiseFST");
    follow("CheckBoxCompRelSizes", "CheckBoxCompPairwiseDiffs");
    panel = "PanelPopComp";
  } else if (caption == "Population differentiation") {
    follow("PanelExactTestPopDiff", "CheckBoxExactTestPopDiff");
    follow("PanelHistoPopDiff", "CheckBoxHistoPopDiff");
    panel = "PanelPopDiffExactTest";
  }
  if (panel) {
    show_settings_panel(control(panel));
  } else {
    // Nodes without settings of their own show an empty page. show_settings_panel is bypassed, so
    // the main page control stays on the tab it is on.
    QWidget* blank = control("PanelBlank");
    blank->setVisible(true);
    settings_panels_->setCurrentWidget(blank);
  }
}

// If the node is not in the tree, the selection stays where it was.
void TMainFormKavrelin::select_settings_node(const char* caption) {
  if (QTreeWidgetItem* item = item_at(TreeViewSettings, settings_node_index(caption)))
    TreeViewSettings->setCurrentItem(item);
}

// For haplotype inference and pairwise linkage the `panel` argument is replaced by the one that
// fits the phase of the data; for other nodes it is shown as passed.
void TMainFormKavrelin::settings_shortcut(const char* node, const char* panel) {
  if (!PageControlKavrelin->isTabVisible(PageControlKavrelin->indexOf(TabSheetSettings))) return;
  PageControlKavrelin->setCurrentWidget(TabSheetSettings);
  select_settings_node(node);
  const bool known_or_haplotypic = outline_.phase_known || !outline_.genotypic;
  const std::string name = node;
  if (name == "Haplotype inference")
    panel = known_or_haplotypic ? "PanelHaplFreqHaplotypic" : "PanelHaplFreqGenotypic";
  else if (name == "Pairwise linkage")
    panel = known_or_haplotypic ? "PanelLinkageDisequilibriumHaplotypic" : "PanelLinkageDisequilibriumGenotypic";
  else if (name == "Mantel test")
    enable("PanelMantelTest", outline_.mantel_section);
  // The panel is shown directly, not left to the selection, because the node may be absent from
  // the tree or already current.
  show_settings_panel(control(panel));
}

// The panel opens even when the tree has no EM node; only the selection is then left unchanged.
void TMainFormKavrelin::LabelEMAlgorithmPaneClick() {
  if (!PageControlKavrelin->isTabVisible(PageControlKavrelin->indexOf(TabSheetSettings))) return;
  show_settings_panel(control("PanelEMAlgorithm"));
  select_settings_node("EM algorithm");
}

void TMainFormKavrelin::LabelGSPAlgorithmPaneClick() {
  if (!PageControlKavrelin->isTabVisible(PageControlKavrelin->indexOf(TabSheetSettings))) return;
  show_settings_panel(control("PanelGSPAlgorithm"));
  select_settings_node("GSP algorithm");
}

void TMainFormKavrelin::MenuProjectInformationClick() {
  if (PageControlKavrelin->isTabVisible(PageControlKavrelin->indexOf(TabSheetProject)))
    PageControlKavrelin->setCurrentWidget(TabSheetProject);
}

// ---------------------------------------------------------------------------
// Analysis switches

void TMainFormKavrelin::switch_changed(const char* name) {
  // Runs after the box has changed, so on() gives the new state. Unticking Tajima's D while Fu's
  // FS is ticked leaves PanelTajimaDParams enabled and "Neutrality tests" marked; unticking Fu's
  // FS afterwards clears both. Names without a table row fall through to the special cases below.
  const std::string box = name;
  for (const Switch& s : switches()) {
    if (box != s.box) continue;
    const bool checked = on(s.box);
    const bool partner_on = s.partner && on(s.partner);
    for (const char* option : s.own_options) enable(option, checked);
    // A ticked box enables the shared options in any case. An unticked one disables them unless a
    // ticked partner still needs them.
    if (checked || !(partner_on && s.partner_shares_options))
      for (const char* option : s.shared_options) enable(option, checked);
    for (const char* node : s.own_nodes) set_node_image(node, checked ? kNodeActive : kNodeInactive);
    // A node stays marked while any analysis under it is ticked, its
    // partner's or another's (Fu's FS beside the Ewens-Watterson test).
    if (s.shared_node)
      set_node_image(s.shared_node, checked || node_active(s.shared_node) ? kNodeActive : kNodeInactive);
    // The root comes last because it reads the marks of the linkage and structure groups.
    if (s.refresh_linkage) refresh_linkage_node();
    if (s.refresh_structure) refresh_structure_node();
    if (s.refresh_root) refresh_root_node();
    break;
  }
  // Ticking or unticking EM changes the group box above; the zipper's panel is then set from its
  // own box.
  if (box == "CheckBoxUseEMAlgorithm") enable("PanelZipperEM", on("CheckBoxEMZipper"));
  if (box == "CheckBoxEMZipper") {
    // The zipper has no bootstrap.
    const bool zipper = on("CheckBoxEMZipper");
    enable("PanelZipperEM", zipper);
    enable("CheckBoxEstSDWithBootstrap", !zipper);
    // The bootstrap tick is kept while the zipper is on, so its panel returns as soon as the
    // zipper is switched off.
    enable("PanelEstSDBootstrap", !zipper && on("CheckBoxEstSDWithBootstrap"));
  }
  if (box == "CheckBoxIncludeIndividualLevel") {
    // The two population-specific statistics exclude each other: FIS is available with the
    // individual level, FST without it.
    const bool individuals = on("CheckBoxIncludeIndividualLevel");
    enable("CheckBoxPopSpecificFIS", individuals);
    enable("CheckBoxPopSpecificFST", !individuals);
  }
  if (box == "CheckBoxOutputFiles") calc_settings_.GibbsOutputGamPhase = on("CheckBoxOutputFiles") ? 1 : 0;
}

// Both lists offer the same three sources; FREQUENCY data have only
// frequencies, so the conventional statistics.
void TMainFormKavrelin::distance_choice_changed(bool amova_list) {
  // `amova_list` tells which list the user or the code changed; the other one is brought to the
  // same index at the end.
  QComboBox* amova = combo("ComboBoxDistChoiceAMOVA");
  QComboBox* popcomp = combo("ComboBoxDistChoicePopComp");
  const bool frequency = outline_.data_type == 4;
  QComboBox* changed = amova_list ? amova : popcomp;
  // The population-comparison list is forced from any index but 2, the AMOVA list directly only
  // from 1. If AMOVA goes from 2 to 0, the 0 is copied to the other list, whose handler forces it
  // to 2 and copies that back, so both end on 2.
  if (frequency && changed->currentIndex() != 2 && (!amova_list || changed->currentIndex() == 1)) {
    changed->setCurrentIndex(2);  // runs this handler again with the final index
    return;
  }
  // Copying the index runs this handler for the other list, which copies it back. That stops
  // there, since setting a combo box to the index it already has emits no signal.
  const int index = changed->currentIndex();
  enable("PanelCompDistAMOVA", index == 1);
  enable("PanelCompDistPopComp", index == 1);
  (amova_list ? popcomp : amova)->setCurrentIndex(index);
}

// `panels`: 1 the polymorphism-control panel, 2 the neutrality panel, 4 the
// haplotype-frequency panel.
void TMainFormKavrelin::haplotype_definition_chosen(bool from_distance_matrix, int panels) {
  // The rows follow the bits of `panels`, and the second subscript is 0 for the original
  // definition and 1 for the distance matrix.
  const char* pairs[3][2] = {{"RadioButtonHaplDefOriginalPolymControl", "RadioButtonHaplDefDistMatPolymControl"},
                             {"RadioButtonUseOrigDefNeutrTest", "RadioButtonInfDistMatNeutrTest"},
                             {"RadioButtonHaplDefOriginalHaplFreq", "RadioButtonHaplDefDistMatHaplFreql"}};
  // A mask of 3 covers rows 0 and 1, because 1 << 0 is 1 and 1 << 1 is 2; a mask of 7 covers all
  // three.
  for (int p = 0; p < 3; ++p)
    if (panels & (1 << p)) check(pairs[p][from_distance_matrix ? 1 : 0], true);
}

// Must run once, after the widgets exist. A second call would connect every lambda again, and the
// handler that flips the menu mark for unphased data would flip it twice and so change nothing.
void TMainFormKavrelin::connect_settings_handlers() {
  for (const Switch& s : switches()) {
    // The lambda keeps the pointer to the literal, which outlives the window.
    const char* name = s.box;
    // `toggled` is also emitted when code sets the box, so a loaded settings file passes through
    // the same rules as a click.
    connect(box(name), &QCheckBox::toggled, this, [this, name] { guarded([this, name] { switch_changed(name); }); });
  }
  // These boxes have no row in the table; switch_changed handles them after its loop.
  for (const char* name : {"CheckBoxEMZipper", "CheckBoxIncludeIndividualLevel", "CheckBoxOutputFiles"})
    connect(box(name), &QCheckBox::toggled, this, [this, name] { guarded([this, name] { switch_changed(name); }); });

  // Tests on whole haplotypes need known phase. Without it the choice falls back at once to the
  // locus-by-locus button, however the button was set.
  for (const char* name : {"RadioButtonWholeHaploHWE", "RadioButtonBothHWE"})
    connect(radio(name), &QRadioButton::toggled, this, [this](bool checked) {
      guarded([this, checked] {
        if (checked && calc_settings_.GameticPhase != 1) check("RadioButtonLocusByLocusHWE", true);
      });
    });

  // The masks rely on the handlers calling each other. Choosing the original definition on the
  // haplotype-frequency panel checks only the polymorphism button (mask 1); that button's own
  // handler then runs with mask 7 and brings the neutrality panel along.
  const struct {
    const char* button;
    bool from_distance_matrix;
    int panels;
  } definitions[] = {{"RadioButtonHaplDefOriginalPolymControl", false, 7},
                     {"RadioButtonUseOrigDefNeutrTest", false, 7},
                     {"RadioButtonHaplDefDistMatPolymControl", true, 7},
                     {"RadioButtonInfDistMatNeutrTest", true, 7},
                     {"RadioButtonHaplDefOriginalHaplFreq", false, 1},
                     {"RadioButtonHaplDefDistMatHaplFreql", true, 3}};
  for (const auto& d : definitions) {
    // Copied out of the local array, because the handler runs long after this function has
    // returned.
    const bool from = d.from_distance_matrix;
    const int panels = d.panels;
    // A radio button also emits `toggled` when it is switched off by its neighbour; acting on that
    // would set the definition just left.
    connect(radio(d.button), &QRadioButton::toggled, this, [this, from, panels](bool checked) {
      guarded([this, checked, from, panels] {
        if (checked) haplotype_definition_chosen(from, panels);
      });
    });
  }

  connect(combo("ComboBoxDistChoiceAMOVA"), &QComboBox::currentIndexChanged, this,
          [this] { guarded([this] { distance_choice_changed(true); }); });
  connect(combo("ComboBoxDistChoicePopComp"), &QComboBox::currentIndexChanged, this,
          [this] { guarded([this] { distance_choice_changed(false); }); });
  // The distance methods of the AMOVA and population-comparison panels are
  // one choice; the FREQUENCY lists hold one item.
  for (int type = 0; type < 4; ++type) {
    QComboBox* amova = combo(kAmovaCombos[type]);
    QComboBox* popcomp = combo(kPopCompCombos[type]);
    connect(amova, &QComboBox::currentIndexChanged, this, [popcomp](int index) { popcomp->setCurrentIndex(index); });
    connect(popcomp, &QComboBox::currentIndexChanged, this, [amova](int index) { amova->setCurrentIndex(index); });
  }
  QLineEdit* gamma_amova = edit("EditGammaAValAMOVA");
  QLineEdit* gamma_popcomp = edit("EditGammaAValPopComp");
  // The comparison stops the echo. It also spares the field being typed in, since setText would
  // move its cursor to the end after each character.
  connect(gamma_amova, &QLineEdit::textChanged, this, [gamma_popcomp](const QString& text) {
    if (gamma_popcomp->text() != text) gamma_popcomp->setText(text);
  });
  connect(gamma_popcomp, &QLineEdit::textChanged, this, [gamma_amova](const QString& text) {
    if (gamma_amova->text() != text) gamma_amova->setText(text);
  });

  // The prompt for unphased data: the box and the menu item keep in step.
  connect(CheckBoxHandlingUnknownGamPhase, &QCheckBox::toggled, this, [this] {
    guarded([this] { MenuPromptForHandlingUnphasedData->setChecked(!MenuPromptForHandlingUnphasedData->isChecked()); });
  });
  // With both off, a click on the item makes Qt switch it on. The handler sets it back to off and
  // flips the box to on, and the box's own handler then switches the item on, leaving both on.
  connect(MenuPromptForHandlingUnphasedData, &QAction::triggered, this, [this](bool checked) {
    guarded([this, checked] {
      // Qt has moved the mark already; the box's handler moves it again.
      MenuPromptForHandlingUnphasedData->setChecked(!checked);
      CheckBoxHandlingUnknownGamPhase->setChecked(!CheckBoxHandlingUnknownGamPhase->isChecked());
    });
  });

  // Settings files and their options.
  const struct {
    const char* item;
    void (TMainFormKavrelin::*handler)();
  } file_items[] = {{"MenuLoadSettings", &TMainFormKavrelin::MenuLoadSettingsClick},
                    {"MenuSaveSettings", &TMainFormKavrelin::MenuSaveSettingsClick},
                    {"MenuSaveSettingsAs", &TMainFormKavrelin::MenuSaveSettingsAsClick},
                    {"MenuProjectInformation", &TMainFormKavrelin::MenuProjectInformationClick}};
  for (const auto& f : file_items) {
    const auto handler = f.handler;
    connect(menu_item(f.item), &QAction::triggered, this,
            [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
  }
  const struct {
    const char* item;
    // These handlers receive the state that the item has after the click. `triggered` comes from
    // the user's action and not from setChecked, so code can set the marks without running them.
    void (TMainFormKavrelin::*handler)(bool);
  } option_items[] = {{"MenuAppendResults", &TMainFormKavrelin::MenuAppendResultsClick},
                      {"MenuKeepAmovaNullDistributions", &TMainFormKavrelin::MenuKeepAmovaNullDistributionsClick},
                      {"MenuUseAssociatedSettings", &TMainFormKavrelin::MenuUseAssociatedSettingsClick}};
  for (const auto& o : option_items) {
    const auto handler = o.handler;
    connect(menu_item(o.item), &QAction::triggered, this,
            [this, handler](bool checked) { guarded([this, handler, checked] { (this->*handler)(checked); }); });
  }
  const struct {
    // The common base class lets check boxes and radio buttons share one table. Their handlers get
    // no state and run on switching off as well as on, so they have to read the button themselves.
    QAbstractButton* control;
    void (TMainFormKavrelin::*handler)();
  } option_boxes[] = {{CheckBoxAppendResults, &TMainFormKavrelin::CheckBoxAppendResultsClick},
                      {CheckBoxKeepAMOVANullDistrib, &TMainFormKavrelin::CheckBoxKeepAMOVANullDistribClick},
                      {CheckBoxUseAssociatedSettings, &TMainFormKavrelin::CheckBoxUseAssociatedSettingsClick},
                      {radio("RadioButtonUseAssociatedSettings"), &TMainFormKavrelin::RadioButtonUseAssociatedSettingsClick},
                      {radio("RadioButtonUseInterfaceSettings"), &TMainFormKavrelin::RadioButtonUseInterfaceSettingsClick}};
  for (const auto& o : option_boxes) {
    const auto handler = o.handler;
    connect(o.control, &QAbstractButton::toggled, this, [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
  }

  // Also emitted when code changes the tab, but not when the batch tab is chosen while it is
  // already in front.
  connect(PageControlKavrelin, &QTabWidget::currentChanged, this, [this] {
    if (PageControlKavrelin->currentWidget() == TabSheetBatch) guarded([this] { TabSheetBatchShow(); });
  });
}
