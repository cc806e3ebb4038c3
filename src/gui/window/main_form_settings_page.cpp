// The main window's settings page (the settings tree beside a stack of option
// panels, one per analysis), the data description of the project page, the
// batch page's summary boxes and the summary-statistics page: their controls
// and the connections of their handlers.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <functional>

#include "gui/window/link_label.h"
#include "gui/window/main_form.h"
#include "gui/window/settings_names.h"

namespace {

// Adds named controls to containers that each have a box layout.
class Builder {
 public:
  // register_ is called once for each named control. The functions below pass a lambda that
  // captures the form, so a Builder is a short-lived helper: it owns no widget and is dropped when
  // the page has been built.
  explicit Builder(std::function<void(QObject*)> registrar) : register_(std::move(registrar)) {}

  // Puts a control at the end of the parent's layout and returns it in its own type, so that
  // callers can go on setting it. The parent must already have a layout, as the pointer is used
  // unchecked. A null name means that the control is only shown: it gets no object name and cannot
  // be looked up later.
  template <class T>
  T* add(QWidget* parent, T* control, const char* name) {
    // The name has to be set before register_ runs, because register_control takes the object name
    // as its key.
    if (name) control->setObjectName(name);
    parent->layout()->addWidget(control);
    if (name) register_(control);
    return control;
  }
  // A container without a frame, whose left margin of 12 against 2 on the other sides indents its
  // content under the option above it. With a name it is registered like a control, so that a
  // whole block of options can be reached at once.
  QWidget* panel(QWidget* parent, const char* name, bool horizontal = false) {
    auto* panel = new QWidget(parent);
    // The cast gives both branches of the conditional the common type QBoxLayout*. Each layout
    // installs itself on the panel through its constructor, which is what lets add() work on the
    // panel afterwards.
    QBoxLayout* layout = horizontal ? static_cast<QBoxLayout*>(new QHBoxLayout(panel)) : new QVBoxLayout(panel);
    layout->setContentsMargins(12, 2, 2, 2);
    return add(parent, panel, name);
  }
  // Besides the frame, a group bounds a set of radio buttons: Qt makes radio buttons with the same
  // parent exclude each other, so each independent choice needs a group of its own.
  QGroupBox* group(QWidget* parent, const char* name, const char* caption) {
    auto* group = new QGroupBox(caption, parent);
    new QVBoxLayout(group);
    return add(parent, group, name);
  }
  QLabel* title(QWidget* parent, const char* text) {
    auto* label = new QLabel(text, parent);
    label->setStyleSheet("background: #203060; color: white; font-weight: bold; padding: 3px;");
    return add(parent, label, nullptr);
  }
  QLabel* text(QWidget* parent, const char* name, const char* text) {
    return add(parent, new QLabel(text, parent), name);
  }
  QCheckBox* check(QWidget* parent, const char* name, const char* caption, const char* hint = nullptr) {
    auto* box = new QCheckBox(caption, parent);
    if (hint) box->setToolTip(hint);
    return add(parent, box, name);
  }
  // Since siblings exclude each other, at most one button of a parent should be passed checked =
  // true; a second one would clear the first.
  QRadioButton* radio(QWidget* parent, const char* name, const char* caption, bool checked = false,
                      const char* hint = nullptr) {
    auto* button = new QRadioButton(caption, parent);
    button->setChecked(checked);
    if (hint) button->setToolTip(hint);
    return add(parent, button, name);
  }
  // An edit with its label on the left.
  QLineEdit* edit(QWidget* parent, const char* name, const char* label, int max_length = 0) {
    // The call goes through this-> because the local variable of the same name hides the method.
    // The order of the steps gives the order on screen: label, edit, then the stretch that row()
    // asks its caller for.
    QWidget* row = this->row(parent, label);
    auto* edit = new QLineEdit("0", row);
    edit->setMaximumWidth(120);
    // A max_length of 0 leaves Qt's own limit in place instead of allowing no characters at all.
    if (max_length > 0) edit->setMaxLength(max_length);
    add(row, edit, name);
    // Only direct children are searched, and the row holds a single label at this point, the one
    // row() made. With a null label the loop finds nothing and the edit has no buddy.
    for (QLabel* caption : row->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) caption->setBuddy(edit);
    static_cast<QHBoxLayout*>(row->layout())->addStretch(1);
    return edit;
  }
  QComboBox* combo(QWidget* parent, const char* name, const QStringList& items) {
    auto* list = new QComboBox(parent);
    list->addItems(items);
    return add(parent, list, name);
  }
  // A list with its label on the left, both at the start of their row.
  QComboBox* combo_row(QWidget* parent, const char* label, const char* name, const QStringList& items) {
    // The list goes into the row through combo(), so it is registered under its name, while the
    // row itself stays anonymous. The list is returned so that a caller can choose another
    // starting item.
    QWidget* row = this->row(parent, label);
    QComboBox* list = combo(row, name, items);
    static_cast<QHBoxLayout*>(row->layout())->addStretch(1);
    return list;
  }
  // A row of controls after a label; the caller ends it with a stretch, which
  // keeps them beside the label however wide the window is.
  QWidget* row(QWidget* parent, const char* label) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // A null label gives a row that starts directly with the caller's controls. The property marks
    // the caption as a row label, which tells it apart from other QLabel objects.
    if (label) {
      auto* caption = new QLabel(label, row);
      caption->setProperty(kRowLabelProperty, true);
      layout->addWidget(caption);
    }
    parent->layout()->addWidget(row);
    return row;
  }

  // For controls that are placed by other means than add(), such as the lists in a stack. The
  // object name must be set before the call.
  void add_to_registry(QObject* control) { register_(control); }

 private:
  std::function<void(QObject*)> register_;
};

// The order fixes the index of each method in the lists filled from it, for example 0 for
// "Pairwise difference" and 2 for "Kimura 2P". Code that works with indices depends on it, so a
// new method belongs at the end.
const QStringList kDnaDistances = {"Pairwise difference", "Jukes & Cantor", "Kimura 2P", "Proportion of differences",
                                   "Tajima & Nei",        "Tamura",         "Tamura & Nei"};

// The five distance lists of one panel, one per data type, stacked so that
// the current type's list is in front.
void distance_lists(Builder& b, QWidget* parent, DistanceCombos names, bool molecular_diversity) {
  // names holds five object names, one per data type and in the order of the items below. parent
  // needs a layout, as the row is added to it.
  QWidget* row = b.row(parent, "Distance method:");
  auto* stack = new QStackedWidget(row);
  // The stack's name is built from the third of the five names, the one of the DNA list, with
  // "Stack" appended. Renaming that list therefore renames the stack too. The stack is not
  // registered, so it has to be found by its object name.
  stack->setObjectName(QString(names[2]) + "Stack");
  // A stack hands its own height to the list in front: it keeps the lists' height.
  stack->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  row->layout()->addWidget(stack);
  static_cast<QHBoxLayout*>(row->layout())->addStretch(1);
  // The position in this array is the data type's number and also the page index in the stack.
  // Only the fourth entry depends on the caller: the diversity panel gets a single method, the
  // other panels a choice of two.
  const QStringList items[5] = {
      {"Number of different alleles"},
      {"Pairwise difference", "Proportion of differences"},
      kDnaDistances,
      molecular_diversity ? QStringList{"Number of different alleles"}
                          : QStringList{"Number of different alleles (FST-like)", "Sum of squared differences (RST-like)"},
      {"Conventional Distance"}};
  for (int type = 0; type < 5; ++type) {
    auto* list = new QComboBox(stack);
    list->addItems(items[type]);
    list->setObjectName(names[type]);
    stack->addWidget(list);
    // The lists are registered one by one although only one is in front, so each keeps a selection
    // of its own that can be read or set while another type is showing.
    b.add_to_registry(list);
  }
}

}  // namespace

// The map keeps a plain pointer and takes no ownership; Qt's parent widgets own the controls.
// Names have to be unique over all the pages built here, since a second control with the same name
// would replace the first entry.
void TMainFormKavrelin::register_control(QObject* control) { controls_[control->objectName().toStdString()] = control; }

void TMainFormKavrelin::build_settings_page(QWidget* page) {
  // Every control named through b ends up in controls_, where the other methods find it by that
  // name. The strings passed below are therefore keys and not just labels: a changed name has to
  // be changed wherever it is looked up.
  Builder b([this](QObject* control) { register_control(control); });
  auto* outer = new QHBoxLayout(page);
  auto* splitter = new QSplitter(page);
  outer->addWidget(splitter);

  auto* side = new QWidget(splitter);
  side->setObjectName("PanelSettingsControl");
  auto* side_layout = new QVBoxLayout(side);
  TreeViewSettings = new QTreeWidget(side);
  TreeViewSettings->setObjectName("TreeViewSettings");
  TreeViewSettings->setToolTip("Computation settings");
  TreeViewSettings->setHeaderHidden(true);
  TreeViewSettings->setIndentation(15);
  TreeViewSettings->setEditTriggers(QAbstractItemView::NoEditTriggers);
  side_layout->addWidget(TreeViewSettings, 1);
  {
    // Holds the path from the top level to the node added last. For levels 0, 1, 1, 0 it is cut to
    // 0, 1, 1 and 0 entries before each node, so that the second and third nodes both become
    // children of the first and the fourth starts a new branch.
    std::vector<QTreeWidgetItem*> parents;
    for (const SettingsTreeNode& n : kSettingsTree) {
      auto* item = new QTreeWidgetItem(QStringList{n.caption});
      item->setData(0, Qt::UserRole, kNodeNoImage);
      // A node may be at most one level deeper than the one before it in kSettingsTree. A larger
      // jump would make resize() pad the path with null pointers, and the parent taken from its
      // end would be null.
      parents.resize(n.level);
      if (n.level == 0)
        TreeViewSettings->addTopLevelItem(item);
      else
        parents.back()->addChild(item);
      parents.push_back(item);
    }
  }
  auto* buttons = new QHBoxLayout;
  // The handlers have different names and return types, so each is wrapped in a std::function with
  // no result, and one loop can build all the buttons.
  const struct {
    const char* name;
    const char* caption;
    const char* hint;
    std::function<void()> handler;
  } side_buttons[] = {
      {"BitBtnSaveSettings", "Save", "Press to save current settings into file", [this] { show_save_as_dialog(); }},
      {"BitBtnLoadSetings", "Load", "Press to load different settings from file", [this] { MenuLoadSettingsClick(); }},
      {"BitBtnResetSettings", "Reset", "Reset all settings to default values", [this] { BitBtnResetSettingsClick(); }},
  };
  for (const auto& sb : side_buttons) {
    auto* button = new QPushButton(sb.caption, side);
    button->setObjectName(sb.name);
    button->setToolTip(sb.hint);
    // The handler is copied and then captured by value because side_buttons is a local array: it
    // is gone long before the first click, and a reference into it would dangle.
    const auto handler = sb.handler;
    connect(button, &QPushButton::clicked, this, [this, handler] { guarded(handler); });
    buttons->addWidget(button);
    register_control(button);
  }
  side_layout->addLayout(buttons);

  // The first widget added to a QStackedWidget becomes its current one, so the blank pane, built
  // first, is in front until another is chosen.
  settings_panels_ = new QStackedWidget(splitter);
  settings_panels_->setObjectName("PanelSettingsPanes");
  splitter->setStretchFactor(1, 1);
  // Makes an empty pane with its title bar and registers it under its name. The vertical layout is
  // required twice: Builder adds the controls to it, and the loop at the end of this method casts
  // each pane's layout to QVBoxLayout. A pane has to be filled before that loop, or its controls
  // would land below the stretch.
  const auto pane = [&](const char* name, const char* title) {
    auto* panel = new QWidget(settings_panels_);
    panel->setObjectName(name);
    new QVBoxLayout(panel);
    settings_panels_->addWidget(panel);
    register_control(panel);
    b.title(panel, title);
    // The captions begin with a space that only sets them off from the edge of the title bar; the
    // stored title is trimmed, so " AMOVA" is kept as "AMOVA".
    panel->setProperty(kPaneTitleProperty, QString(title).trimmed());
    return panel;
  };

  // The blank pane: links to every analysis's pane.
  {
    QWidget* p = pane("PanelBlank", " Kavrelin calculation settings");
    p->setToolTip("Press a link to go directly to the selected settings pane");
    b.text(p, nullptr, "Choose one of the following computations to set up:");
    // The links appear in the order of the table, and each is registered under the table's label
    // name. A new shortcut needs only a new entry there.
    for (const SettingsShortcut& shortcut : kSettingsShortcuts) {
      const std::string label = shortcut.label;
      // Two analyses get a heading above their first link. The headings are tied to label names
      // and not to positions, so they move along when the table is reordered. The std::string copy
      // makes this a comparison of text instead of pointers.
      if (label == "LabelChooseAMOVA") b.text(p, "LabelChooseGeneticStructure", "Genetic structure");
      if (label == "LabelChooseHWE") b.text(p, "LabelChooseLD", "Linkage disequilibrium");
      // The click handler outlives this loop, so it keeps a pointer to the table's entry, not a
      // copy. This relies on kSettingsShortcuts staying in place as long as the window exists.
      const SettingsShortcut* chosen = &shortcut;
      b.add(p, new LinkLabel(shortcut.label_caption, p, [this, chosen] {
              guarded([this, chosen] { settings_shortcut(chosen->node, chosen->panel); });
            }),
            shortcut.label);
    }
  }

  {
    QWidget* p = pane("PanelGeneralSettings", " General settings");
    QWidget* weights = b.group(p, "PanelDNAMutWeights", "Relative weights (DNA only)");
    b.edit(weights, "EditDelWeight", "Deletions:");
    b.edit(weights, "EditTransitionWeight", "Transitions:");
    b.edit(weights, "EditTransversionWeight", "Transversions:");
    b.edit(p, "EditMissingLevel", "Allowed level of missing data:");
    // This group separates the two definition buttons from other choices; exactly one of them
    // starts checked, so there is a valid choice before any settings are loaded.
    QWidget* definition = b.group(p, "GroupBoxHaplDefPolymControl", "Polymorphism control");
    b.radio(definition, "RadioButtonHaplDefOriginalPolymControl", "Use original definition", true);
    b.radio(definition, "RadioButtonHaplDefDistMatPolymControl", "Infer from distance matrix");
  }

  {
    QWidget* p = pane("PanelDiversityIndices", " Molecular diversity indices");
    b.check(p, "CheckBoxStandardDivIndices", "Standard diversity indices");
    // The panel without a name is there for its indentation alone: it shows that the box belongs
    // to the one above. It is not registered, so only the box itself can be reached by name.
    b.check(b.panel(p, nullptr), "CheckBoxEstAllFreqs", "Output sample allele frequencies for all loci");
    // enable_batch_summary_boxes asks by name whether this group is enabled, and whether the box
    // below is checked, before it offers the summaries on molecular diversity.
    QWidget* group = b.group(p, "GroupBoxMolDiversity", "Molecular diversity");
    b.check(group, "CheckBoxMolDivIndices", "Molecular diversity indices");
    // Everything that depends on the box above sits in this one panel. Qt disables the children of
    // a disabled widget, so the whole block can be switched through a single name.
    QWidget* sub = b.panel(group, "PanelMolDivIndices");
    b.check(sub, "CheckBoxCompMSTMolDiv", "Compute minimum spanning tree among haplotypes");
    // The last argument selects the shorter microsatellite list, with the number of different
    // alleles as its only method.
    distance_lists(b, sub, kMolDivCombos, true);
    b.edit(b.panel(sub, "PanelGammaAValueMolDiv"), "EditGammaAMolDiv", "Gamma a value:");
    b.check(sub, "CheckBoxPrintDistMatrixMolDiv", "Print distance matrix");
    QWidget* theta = b.group(sub, "GroupBoxTheta", "Theta values");
    b.check(theta, "CheckBoxThetaHom", "Theta(Hom)");
    b.check(theta, "CheckBoxThetaS", "Theta(S)");
    b.check(theta, "CheckBoxThetaK", "Theta(k)");
    b.check(theta, "CheckBoxThetaPi", "Theta(pi)");
  }

  {
    QWidget* p = pane("PanelMismatchDistribution", " Mismatch distribution");
    b.check(p, "CheckBoxDemogExpansion", "Estimate parameters of demographic expansion");
    b.check(p, "CheckBoxSpatialExpansion", "Estimate parameters of spatial expansion");
    QWidget* sub = b.panel(p, "PanelSubMismatchDistribution");
    b.edit(sub, "EditNumBootstrapMismatch", "Number of bootstrap replicates:");
    // The model group is added to the pane and not to the sub-panel above, so disabling that panel
    // leaves the three model buttons as they are.
    QWidget* kind = b.group(p, "GroupBoxNumParamsSpExp", "Spatial expansion model");
    b.radio(kind, "RadioButtonSpExp3And4Param", "Both cases");
    b.radio(kind, "RadioButtonSpExp3Param", "3 parameters", true);
    b.radio(kind, "RadioButtonSpExp4Param", "4 parameters");
  }

  {
    QWidget* p = pane("PanelHaplFreqHaplotypic", " Haplotype inference");
    QWidget* group = b.group(p, "GroupBoxEstHaplotypeFrequencyHaploData", "Haplotype frequencies");
    b.check(group, "CheckBoxEstHaplFreqHaplData", "Estimate haplotype frequencies by mere counting");
    b.check(b.panel(group, nullptr), "CheckBoxEstAllFreqsHaplData", "Estimate allele frequencies at all loci");
    b.check(p, "CheckBoxSearchSharedHapl", "Search for shared haplotypes");
    QWidget* definition = b.group(p, "GroupBoxHaplDefHaplFreq", "Haplotype definition");
    b.radio(definition, "RadioButtonHaplDefOriginalHaplFreq", "Use original definition", true);
    b.radio(definition, "RadioButtonHaplDefDistMatHaplFreql", "Infer from distance matrix");
  }

  {
    // Haplotype inference has two panes, this one for genotypic data and the one above for
    // haplotypic data. The settings of the two algorithms are on panes of their own, which the
    // links open.
    QWidget* p = pane("PanelHaplFreqGenotypic", " Haplotype inference");
    b.check(p, "CheckBoxUseEMAlgorithm", "Use EM algorithm to estimate ML haplotype frequencies");
    b.add(p, new LinkLabel("Settings for EM algorithm", p, [this] { guarded([this] { LabelEMAlgorithmPaneClick(); }); }),
          "LabelEMAlgorithmPane");
    b.check(p, "CheckBoxUseGSPAlgorithm", "Use GSP algorithm to estimate gametic phases");
    b.add(p,
          new LinkLabel("Settings for GSP algorithm", p, [this] { guarded([this] { LabelGSPAlgorithmPaneClick(); }); }),
          "LabelGSPAlgorithmPane");
  }

  {
    QWidget* p = pane("PanelEMAlgorithm", " EM algorithm");
    QWidget* g = b.group(p, "GroupBoxEstHaplFreqGenotData", "EM algorithm settings");
    b.combo_row(g, "Epsilon value:", "ComboBoxEpsilonValueEM",
                {"1e-5", "1e-6", "1e-7", "1e-8", "1e-9", "1e-10", "1e-11", "1e-12", ""});
    b.combo_row(g, "Significant digits for output:", "ComboBoxSignifDigitsEM", {"2", "3", "4", "5", "6", "7"});
    b.edit(g, "EditNumStartingPointsEM", "Number of random initial conditions:");
    b.edit(g, "EditMaxNumIterEM", "Maximum number of iterations:");
    b.check(g, "CheckBoxRecessiveDataEM", "Recessive data");
    // The level buttons have their own group inside the algorithm's group, which keeps their
    // mutual exclusion limited to these three.
    QWidget* level = b.group(g, "GroupBoxEMLevel", "Estimation level");
    b.radio(level, "RadioButtonLocusLevel", "Locus level");
    b.radio(level, "RadioButtonHaplotypeLevel", "Haplotype level", true);
    b.radio(level, "RadioButtonHaplotypeAndLocusLevel", "Haplotype and locus levels");
    b.check(g, "CheckBoxEMZipper", "Use zipper version of EM");
    QWidget* zipper = b.panel(g, "PanelZipperEM");
    QWidget* orders = b.row(zipper, "Number of random locus orders:");
    // A spin box instead of an edit, so the number of orders is held between 0 and 50 by the
    // control itself. It is added to the row by hand, which is why the stretch has to be added
    // here as well.
    auto* spin = new QSpinBox(orders);
    spin->setRange(0, 50);
    b.add(orders, spin, "SpinEditNumLociOrdersZipperEM");
    static_cast<QHBoxLayout*>(orders->layout())->addStretch(1);
    b.check(g, "CheckBoxEstSDWithBootstrap", "Estimate s.d. through bootstrap");
    QWidget* boot = b.panel(g, "PanelEstSDBootstrap");
    b.edit(boot, "EditNumBootstrapsEM", "Number of bootstrap replicates:");
    b.edit(boot, "EditNumStartPointsBootstrapEM", "Number of initial conditions per replicate:");
  }

  {
    QWidget* p = pane("PanelGSPAlgorithm", " GSP algorithm");
    QWidget* g = b.group(p, "GroupBoxGSPBayesianAlgorithm", "GSP algorithm settings ");
    b.edit(g, "EditDirichletAlphaPrior", "Dirichlet alpha prior:");
    b.edit(g, "EditEpsilonPrior", "Epsilon prior:");
    b.edit(g, "EditBurninSteps", "Burn-in steps:");
    b.edit(g, "EditGammaValue", "Gamma value:");
    b.edit(g, "EditSamplingInterval", "Sampling interval:");
    b.edit(g, "EditGibbsSamples", "Number of samples:");
    b.edit(g, "EditHetSiteInfluenceZone", "Heterozygous site influence zone:");
    b.edit(g, "EditPercentRecStepsGSP", "Recombination steps (%):");
    b.check(g, "CheckBoxOutputFiles", "Output phase distribution files");
  }

  {
    QWidget* p = pane("PanelHardyWeinberg", " Hardy-Weinberg equilibrium");
    b.check(p, "CheckBoxHWTest", "Perform exact test of Hardy-Weinberg equilibrium");
    QWidget* sub = b.panel(p, "PanelMKVChainParamsHW");
    b.edit(sub, "EditNumStepsMKVChainHW", "Steps in Markov chain:");
    b.edit(sub, "EditNumBurninStepsHWTest", "Dememorisation steps:");
    // Nested in the sub-panel, the choice of test follows the panel's enabled state together with
    // the chain's lengths.
    QWidget* kind = b.group(sub, "GroupBoxTypeOfTestHW", "Test");
    b.radio(kind, "RadioButtonLocusByLocusHWE", "Locus by locus", true);
    b.radio(kind, "RadioButtonWholeHaploHWE", "Whole haplotype");
    b.radio(kind, "RadioButtonBothHWE", "Locus by locus and whole haplotype");
  }

  {
    // Linkage disequilibrium also has two panes with separate controls. enable_batch_summary_boxes
    // reads the box of this one when the gametic phase is known or the data are haplotypic, and
    // the box of the next one otherwise.
    QWidget* p = pane("PanelLinkageDisequilibriumHaplotypic", " Linkage disequilibrium");
    b.check(p, "CheckBoxLinkageDiseqHaplot", "Linkage disequilibrium between all pairs of loci");
    QWidget* sub = b.panel(p, "PanelSubLinkageDiseqHaplot");
    b.edit(sub, "EditNumStepsMKChainLDHaplot", "Steps in Markov chain:");
    b.edit(sub, "EditNumDememoStepsMkChainLDHaplot", "Dememorisation steps:");
    b.check(sub, "CheckBoxComputeDPrime", "Compute D, D', and r2 coefficients");
    b.text(b.panel(sub, "PanelComputeDPrime"), nullptr, "Coefficients printed for every pair of loci");
    b.check(sub, "CheckBoxWriteLDHistFileHaplot", "Generate histogram and table in file \"LD_DIS.XL\"");
    b.edit(b.panel(sub, "PanelGenerateHistogramDPrime"), "EditDPrimeSignifLevel", "Significance level:");
  }

  {
    QWidget* p = pane("PanelLinkageDisequilibriumGenotypic", " Linkage disequilibrium");
    b.check(p, "CheckBoxLinkageDiseqGenot", "Linkage disequilibrium between all pairs of loci");
    QWidget* sub = b.panel(p, "PanelSubLinkageDiseqGenot");
    b.edit(sub, "EditNumPermutLDGenot", "Number of permutations:");
    b.edit(sub, "EditNumInitCondEMLDGenot", "Number of initial conditions for EM:");
    b.check(sub, "CheckBoxWriteLDHistFileGenot", "Generate histogram and table in file \"LD_DIS.XL\"");
    b.edit(b.panel(sub, "PanelGenerateHistoGenot"), "EditLDGenotSignifLevel", "Significance level:");
  }

  {
    QWidget* p = pane("PanelAMOVA", " AMOVA");
    b.check(p, "CheckBoxAMOVA", "Standard AMOVA computations (haplotypic format)");
    b.check(p, "CheckBoxLocusByLocusAMOVA", "Locus by locus AMOVA");
    QWidget* sub = b.panel(p, "PanelSubAMOVA");
    b.check(sub, "CheckBoxIncludeIndividualLevel", "Include individual level");
    b.check(sub, "CheckBoxPopSpecificFST", "Compute population specific FST indices");
    b.check(sub, "CheckBoxPopSpecificFIS", "Compute population specific FIS indices");
    b.check(sub, "CheckBoxComputeMSN", "Compute minimum spanning network among haplotypes");
    b.edit(sub, "EditNumPermAMOVA", "Number of permutations:");
    // A list starts at its first item, so the index is set explicitly: 0 is the project's matrix,
    // 1 the computed matrix and 2 the conventional statistics. Changing the order of the items
    // means changing this number too.
    b.combo_row(sub, "Distances:", "ComboBoxDistChoiceAMOVA",
                {"Use project distance matrix", "Compute distance matrix",
                 "Use conventional F-statistics (only haplotype frequencies)"})
        ->setCurrentIndex(1);
    QWidget* compute = b.panel(sub, "PanelCompDistAMOVA");
    // With false as the last argument the microsatellite list offers both the FST-like and the
    // RST-like distance. The block is in a panel of its own, apart from the settings that do not
    // concern a computed matrix.
    distance_lists(b, compute, kAmovaCombos, false);
    // The limit of 5 counts characters, including the decimal point: 0.125 just fits.
    b.edit(b.panel(compute, "PanelGammaAValueAMOVA"), "EditGammaAValAMOVA", "Gamma a value:", 5);
    b.check(sub, "CheckBoxPrintDistMatrixAMOVA", "Print distance matrix");
  }

  {
    QWidget* p = pane("PanelPopComp", " Population comparisons");
    b.check(p, "CheckBoxCompPairwiseDiffs", "Compute pairwise differences (pi)");
    b.check(b.panel(p, nullptr), "CheckBoxCompRelSizes", "Estimate relative population sizes");
    b.check(p, "CheckBoxPairwiseFST", "Compute pairwise FST");
    QWidget* distances = b.panel(p, nullptr);
    b.check(distances, "CheckBoxSlatkinDist", "Slatkin's distance");
    b.check(distances, "CheckBoxReynoldDist", "Reynold's distance");
    QWidget* sub = b.panel(p, "PanelPairwiseDiffSettings");
    b.edit(sub, "EditNumPermPopComp", "Number of permutations:");
    b.edit(sub, "EditSignifLevelPopComp", "Significance level:");
    b.combo_row(sub, "Distances:", "ComboBoxDistChoicePopComp",
                {"Use project distance matrix", "Compute distance matrix",
                 "Use conventional F-statistics (haplotype frequencies only)"})
        ->setCurrentIndex(1);
    QWidget* compute = b.panel(sub, "PanelCompDistPopComp");
    distance_lists(b, compute, kPopCompCombos, false);
    b.edit(b.panel(compute, "PanelGammaAValuePopComp"), "EditGammaAValPopComp", "Gamma a value:", 5);
  }

  {
    QWidget* p = pane("PanelPopDiffExactTest", " Population differentiation");
    b.check(p, "CheckBoxExactTestPopDiff", "Exact test of population differentiation");
    QWidget* sub = b.panel(p, "PanelExactTestPopDiff");
    b.edit(sub, "EditNumStepsMKVChainPopDiff", "Steps in Markov chain:");
    b.edit(sub, "EditNumDememoStepsPopDiff", "Dememorisation steps:");
    b.check(sub, "CheckBoxHistoPopDiff", "Generate histogram and table");
    b.edit(b.panel(sub, "PanelHistoPopDiff"), "EditSignifLevelPopDiff", "Significance level:");
  }

  {
    QWidget* p = pane("PanelGenotypeAssignment", " Genotype assignment");
    b.check(p, "CheckBoxGenotypeAssignment", "Perform genotype assignment for all pairs of populations");
  }

  {
    // The pane and its two model groups are registered, and the neutrality rules of the batch page
    // ask for all of these by name, as well as for the test's own box.
    QWidget* p = pane("PanelNeutralityTests", " Neutrality tests");
    QWidget* definition = b.group(p, "GroupBoxHaplDefNeutrTest", "Haplotype definition");
    b.radio(definition, "RadioButtonUseOrigDefNeutrTest", "Use original definition", true);
    b.radio(definition, "RadioButtonInfDistMatNeutrTest", "Infer from distance matrix");
    QWidget* alleles = b.group(p, "GroupBoxNeutrTestInfiniteAlleleModel", "Infinite allele model");
    b.check(alleles, "CheckBoxEwensWatterson", "Ewens-Watterson neutrality test");
    b.edit(b.panel(alleles, "PanelEwensTest"), "EditNumSamplesEwensTest", "Number of simulated samples:");
    b.check(alleles, "CheckBoxChakrabortyTest", "Chakraborty's test of population amalgamation");
    QWidget* sites = b.group(p, "GroupBoxNeutrTestInfiniteSiteModel", "Infinite site model");
    b.check(sites, "CheckBoxTajimaD", "Tajima's D");
    b.check(sites, "CheckBoxFuFS", "Fu's Fs");
    b.edit(b.panel(sites, "PanelTajimaDParams"), "EditNumSamplesTajimaDTest", "Number of simulated samples:");
  }

  {
    QWidget* p = pane("PanelMantelTest", " Mantel test");
    b.check(p, "CheckBoxCompMantelTest", "Compute correlation between distance matrices");
    b.edit(b.panel(p, "PanelSubMantelTest"), "EditNumPermMantel", "Number of permutations:");
  }

  // Every control keeps its natural height; what a pane does not use stays below it.
  for (int k = 0; k < settings_panels_->count(); ++k)
    static_cast<QVBoxLayout*>(settings_panels_->widget(k)->layout())->addStretch(1);

  // Connected last, when the tree is filled and every pane exists, so that the handler cannot run
  // against a page that is only half built.
  connect(TreeViewSettings, &QTreeWidget::currentItemChanged, this,
          [this] { guarded([this] { TreeViewSettingsGetSelectedIndex(); }); });
}

// The project page's description of the data (Part of the outline's view).
void TMainFormKavrelin::build_project_data_controls(QWidget* panel) {
  // The panel must come without a layout, since a row layout is installed on it here. Each group
  // is then one column of that row.
  Builder b([this](QObject* control) { register_control(control); });
  auto* layout = new QHBoxLayout(panel);
  layout->setContentsMargins(0, 0, 0, 0);
  const struct {
    const char* group;
    const char* caption;
    std::vector<std::pair<const char*, const char*>> buttons;
  } groups[] = {
      {"GroupBoxPloidy", "Ploidy", {{"RadioButtonGenotypicData", "Genotypic"}, {"RadioButtonHaplotypicData", "Haplotypic"}}},
      {"GroupBoxGameticPhase", "Gametic Phase", {{"RadioButtonKnownGamPhase", "Known"}, {"RadioButtonUnknownGamPhase", "Unknown"}}},
      {"GroupBoxDominance", "Dominance", {{"RadioButtonRecessiveData", "Recessive"}, {"RadioButtonCodominantData", "Codominant"}}},
      {"GroupBoxDataType", "DataType",
       {{"RadioButtonDNA", "DNA"}, {"RadioButtonRFLP", "RFLP"}, {"RadioButtonMicrosat", "Microsat"},
        {"RadioButtonStandard", "Standard"}, {"RadioButtonFrequency", "Frequency"}}},
  };
  for (const auto& g : groups) {
    // Each property gets its own group box, so its buttons form one exclusive set: choosing "DNA"
    // does not clear "Genotypic". None starts checked; the page shows nothing about the data until
    // a project sets them.
    QWidget* group = b.group(panel, g.group, g.caption);
    for (const auto& [name, caption] : g.buttons) {
      QRadioButton* button = b.radio(group, name, caption);
      // The data description shows the project; the user does not change it.
      button->setAttribute(Qt::WA_TransparentForMouseEvents);
      // Ignoring the mouse alone would leave the buttons within reach of the Tab key and the space
      // bar. Both settings together make them read-only without the grey look of disabled
      // controls.
      button->setFocusPolicy(Qt::NoFocus);
    }
  }
  QWidget* texts = b.group(panel, "GroupBoxDataCharacters", "Characters");
  auto* grid = new QGridLayout;
  // A widget holds one layout, and setLayout() is refused while another is installed. The vertical
  // layout that group() made has to be deleted first; at this point it is still empty, so no
  // control is lost with it.
  delete texts->layout();
  texts->setLayout(grid);
  const struct {
    const char* name;
    const char* caption;
  } labels[] = {{"LabelRecessiveAlleleOutput", "Recessive allele:"},
                {"LabelLocusSeparatorOutput", "Locus separator:"},
                {"LabelMissingDataOutput", "Missing data:"}};
  // Caption and value share a row, so the counter moves on only with the second addWidget: the
  // captions go to column 0 and the values to column 1 of rows 0 to 2.
  int row = 0;
  for (const auto& l : labels) {
    grid->addWidget(new QLabel(l.caption, texts), row, 0);
    auto* value = new QLabel(texts);
    value->setObjectName(l.name);
    value->setTextFormat(Qt::PlainText);  // as the project file gives it
    register_control(value);
    grid->addWidget(value, row++, 1);
  }
}

// The holder keeps all of this together as one widget in the caller's column. The column must
// belong to the page's layout, since only the holder is added to it here.
void TMainFormKavrelin::build_batch_summary_boxes(QWidget* page, QVBoxLayout* column) {
  Builder b([this](QObject* control) { register_control(control); });
  auto* holder = new QWidget(page);
  auto* holder_layout = new QVBoxLayout(holder);
  holder_layout->setContentsMargins(0, 0, 0, 0);
  column->addWidget(holder);
  QWidget* choice = b.group(holder, "GroupBoxSettingsChoice", "Settings choice");
  // The button that starts checked decides how the boxes below behave: with the interface settings
  // chosen, enable_batch_summary_boxes offers only the summaries whose analysis is switched on.
  b.radio(choice, "RadioButtonUseInterfaceSettings", "Use interface settings", true, "Use currently specified settings");
  b.radio(choice, "RadioButtonUseAssociatedSettings", "Use associated settings", false,
          "Use settings specified in file associated to the current project");
  // Two columns, so that the page fits a small window.
  auto* boxes = new QGroupBox("Results to summarize", holder);
  // The box is made without group(), because that would install a vertical layout where a grid is
  // wanted. b.add() still names and registers it.
  auto* grid = new QGridLayout(boxes);
  b.add(holder, boxes, "GroupBoxResutlsToSummarize");
  int k = 0;
  for (const BatchSummaryBox& s : kBatchSummaryBoxes) {
    auto* box = new QCheckBox(s.caption, boxes);
    box->setObjectName(s.box);
    register_control(box);
    // Fills the grid by columns with 7 boxes each: box 6 goes to row 6 of column 0, box 7 to row 0
    // of column 1, and box 13 to row 6 of column 1.
    grid->addWidget(box, k % 7, k / 7);
    ++k;
  }
  auto* write = new QPushButton("Write Batch settings", holder);
  // The button is hidden but registered and connected like any other, so its handler still runs if
  // the button is clicked from code.
  b.add(holder, write, "ButtonTestWriteBatchSettings")->setVisible(false);
  connect(write, &QPushButton::clicked, this, [this] { guarded([this] { ButtonTestWriteBatchSettingsClick(); }); });
}
