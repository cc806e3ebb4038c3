// The main window's tool pages: the project wizard, which writes the skeleton
// of a new project; the structure editor, which regroups the open project's
// samples and writes the structure back into the project file; and the
// conversion page, which starts a file conversion in the core.
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <optional>

#include "gui/project_skeleton.h"
#include "gui/run_file.h"
#include "gui/structure_file.h"
#include "gui/window_paths.h"
#include "gui/window/main_form.h"
#include "gui/window/elided_label.h"
#include "gui/window/program_texts.h"
#include "platform/core/files.h"
#include "platform/qt/prompts.h"
#include "settings/run_globals.h"

namespace {

QLabel* title_label(const char* name, const char* text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  if (name) label->setObjectName(name);
  label->setStyleSheet("background: #203060; color: white; font-weight: bold; padding: 3px;");
  return label;
}

QLabel* bold_label(const char* name, const char* text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  QFont bold = label->font();
  bold.setBold(true);
  label->setFont(bold);
  return label;
}

// A chosen path, in a sunken frame.
QLabel* sunken_label(const char* name, const char* text, QWidget* parent) {
  auto* label = new PathLabel(name, text, parent);
  label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

template <class T>
T* named(T* control, const char* name, const char* hint = nullptr) {
  control->setObjectName(name);
  if (hint) control->setToolTip(hint);
  return control;
}

// The most of a file chosen for the wizard that is kept to compare: a larger
// one is asked about again before it is replaced.
constexpr std::size_t kWizardBytesKept = std::size_t{64} << 20;

QGroupBox* group_box(const char* caption, QWidget* parent) {
  auto* group = new QGroupBox(caption, parent);
  new QVBoxLayout(group);
  return group;
}

// Edits the group label (first column) of the structure editor's list in
// place: the window decides what the label becomes.
class GroupLabelDelegate : public QStyledItemDelegate {
 public:
  GroupLabelDelegate(TMainFormKavrelin* window, QTreeWidget* list)
      : QStyledItemDelegate(list), window_(window), list_(list) {}

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    if (index.column() != 0) return nullptr;
    return QStyledItemDelegate::createEditor(parent, option, index);
  }
  void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
    auto* edit = qobject_cast<QLineEdit*>(editor);
    QTreeWidgetItem* item = list_->topLevelItem(index.row());
    if (!edit || !item) return;
    QString label = edit->text();
    window_->ListViewStructureEditorEdited(item, label);
  }

 private:
  TMainFormKavrelin* window_;
  QTreeWidget* list_;
};

// The group nodes are the children of the structure's one top node, their
// members the children of each: a sample may be named like a group.
QTreeWidgetItem* structure_top(QTreeWidget* tree) { return tree->topLevelItem(0); }

}  // namespace

// ---------------------------------------------------------------------------
// Project wizard

void TMainFormKavrelin::build_wizard_page(QWidget* page) {
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(title_label("LabelProjectWizardTitle", " Project wizard", page));

  auto* name_row = new QHBoxLayout;
  name_row->addWidget(new QLabel("New project file name:", page));
  LabelNewOutlineProjectName = sunken_label("LabelNewOutlineProjectName", "", page);
  name_row->addWidget(LabelNewOutlineProjectName, 1);
  auto* browse = named(new QPushButton("Browse...", page), "ButtonBrowseProjectOutlineName",
                       "Choice of the location and the name of the new project");
  name_row->addWidget(browse);
  layout->addLayout(name_row);

  auto* groups = new QHBoxLayout;
  QGroupBox* data_type = group_box("Data type", page);
  ComboBoxDataTypeNewProject = named(new QComboBox(data_type), "ComboBoxDataTypeNewProject", "Choose a data type");
  ComboBoxDataTypeNewProject->addItems({"DNA", "FREQUENCY", "MICROSAT", "RFLP", "STANDARD"});
  ComboBoxDataTypeNewProject->setCurrentText("STANDARD");
  data_type->layout()->addWidget(ComboBoxDataTypeNewProject);
  CheckBoxSetGenotypicData = named(new QCheckBox("Genotypic data", data_type), "CheckBoxSetGenotypicData",
                                   "Check for genotypic data, leave unckecked for haplotypic data");
  data_type->layout()->addWidget(CheckBoxSetGenotypicData);
  PanelGenotypicData = named(new QWidget(data_type), "PanelGenotypicData");
  auto* genotypic = new QVBoxLayout(PanelGenotypicData);
  genotypic->setContentsMargins(16, 0, 0, 0);
  CheckBoxSetGamPhase = named(new QCheckBox("Known gametic phase", PanelGenotypicData), "CheckBoxSetGamPhase",
                              "Check if gametic phase is known (for diploid genotypic data)");
  CheckBoxSetRecessiveData = named(new QCheckBox("Recessive data", PanelGenotypicData), "CheckBoxSetRecessiveData",
                                   "Check to indicate the presence of dominant data");
  genotypic->addWidget(CheckBoxSetGamPhase);
  genotypic->addWidget(CheckBoxSetRecessiveData);
  data_type->layout()->addWidget(PanelGenotypicData);
  groups->addWidget(data_type);

  QGroupBox* controls = new QGroupBox("Controls", page);
  auto* grid = new QGridLayout(controls);
  SpinEditSetNumSamples =
      named(new QSpinBox(controls), "SpinEditSetNumSamples", "Number of samples to be listed in project file");
  SpinEditSetNumSamples->setRange(1, 10000);
  SpinEditSetNumSamples->setValue(1);
  ComboBoxSetLocusSeparator = named(new QComboBox(controls), "ComboBoxSetLocusSeparator", "Choose a locus separator");
  ComboBoxSetLocusSeparator->addItems({"NONE", "WHITESPACE", "TAB"});
  ComboBoxSetLocusSeparator->setCurrentText("WHITESPACE");
  EditSetMissingData =
      named(new QLineEdit("?", controls), "EditSetMissingData", "Choose the character indicating missing data");
  EditSetMissingData->setMaxLength(1);
  EditSetMissingData->setMaximumWidth(40);
  grid->addWidget(new QLabel("No. of samples:", controls), 0, 0);
  grid->addWidget(SpinEditSetNumSamples, 0, 1);
  grid->addWidget(new QLabel("Locus separator:", controls), 1, 0);
  grid->addWidget(ComboBoxSetLocusSeparator, 1, 1);
  grid->addWidget(new QLabel("Missing data:", controls), 2, 0);
  grid->addWidget(EditSetMissingData, 2, 1);
  groups->addWidget(controls);

  QGroupBox* sections = group_box("Optional sections", page);
  CheckBoxIncludeHaplList = named(new QCheckBox("Include haplotype list", sections), "CheckBoxIncludeHaplList",
                                  "Cretae a special section for listing haplotypes");
  CheckBoxIncludeDistMatrix =
      named(new QCheckBox("Include distance matrix", sections), "CheckBoxIncludeDistMatrix",
            "Create a special section for listing a matrix of Euclidian distances between haplotypes");
  CheckBoxIncludeGeneticStructure =
      named(new QCheckBox("Include genetic structure", sections), "CheckBoxIncludeGeneticStructure",
            "Creates a section for describing the genetic structure to be tested");
  for (QCheckBox* box : {CheckBoxIncludeHaplList, CheckBoxIncludeDistMatrix, CheckBoxIncludeGeneticStructure})
    sections->layout()->addWidget(box);
  groups->addWidget(sections);
  layout->addLayout(groups);

  auto* buttons = new QHBoxLayout;
  auto* create = named(new QPushButton("CREATE PROJECT", page), "ButtonCreateNewProject", "Push button to create project");
  ButtonEditProject = named(new QPushButton("Edit project", page), "ButtonEditProject", "Edit project in text editor");
  buttons->addWidget(create);
  buttons->addWidget(ButtonEditProject);
  buttons->addStretch(1);
  layout->addLayout(buttons);
  layout->addStretch(1);

  connect(browse, &QPushButton::clicked, this, [this] { guarded([this] { ButtonBrowseProjectOutlineNameClick(); }); });
  connect(CheckBoxSetGenotypicData, &QCheckBox::toggled, this,
          [this] { guarded([this] { CheckBoxSetGenotypicDataClick(); }); });
  connect(create, &QPushButton::clicked, this, [this] { guarded([this] { ButtonCreateNewProjectClick(); }); });
  connect(ButtonEditProject, &QPushButton::clicked, this, [this] { guarded([this] { ButtonEditProjectClick(); }); });
}

void TMainFormKavrelin::MenuNewProjectClick() { PageControlKavrelin->setCurrentWidget(TabSheeProjectWizard); }

void TMainFormKavrelin::CheckBoxSetGenotypicDataClick() {
  PanelGenotypicData->setEnabled(CheckBoxSetGenotypicData->isChecked());
}

// The wizard asks its own question before it takes a file that exists: it
// says when the file is open here, and what a run of it that goes on does.
void TMainFormKavrelin::ButtonBrowseProjectOutlineNameClick() {
  const QString chosen = services_.prompts->save_file_name(
      this, "Name project outline as ...", "Kavrelin project files (*.kzp)", "kzp", LabelNewOutlineProjectName->text(),
      QString::fromStdString(data_folder_), true);
  if (chosen.isEmpty()) return;
  const std::string path = chosen.toStdString();
  const bool exists = platform::file_exists(path.c_str());
  if (exists && !ask_until_current([&] { return replace_question(path, "the skeleton"); })) return;
  LabelNewOutlineProjectName->setText(chosen);
  wizard_file_ = {path, exists ? file_bytes(path, kWizardBytesKept) : std::nullopt, false};
}

// "<path> already exists" (or `state`), what happens to it in the window and
// in a run that goes on, then "Do you want to replace it?".
std::string TMainFormKavrelin::replace_question(const std::string& path, const char* replacement,
                                                const char* state) const {
  std::string question = path + state;
  if (file_open_ && platform::same_file(path, project_path_))
    question += std::string(" and is the ") + (batch_flag_ ? "batch file" : "project") +
                " open in this window, which will show " + replacement;
  if (worker_ && run_mode_ != RUN_MODE_TRANSLATE) {
    const int done = ProjectsDone.load(std::memory_order_relaxed);
    for (std::size_t k = 0; k < run_projects_.size(); ++k) {
      if (!platform::same_file(path, run_projects_[k])) continue;
      // The core reads a project once, when its turn comes, into a copy.
      const int at = static_cast<int>(k);
      question += at < done    ? "; the computations going on are done with it"
                  : at == done ? "; the computations going on continue with the data they have read from it"
                               : "; the computations going on will read the new file when they come to it";
      break;
    }
  }
  return question + ".\nDo you want to replace it?";
}

// A run that goes on while a question is up may read the file or end
// meanwhile, which changes what Yes does: a Yes counts only for the question
// as it still reads when the answer comes, else it is asked as it reads now.
bool TMainFormKavrelin::ask_until_current(const std::function<std::string()>& question) {
  for (std::string asked = question();;) {
    if (!services_.prompts->ask(this, kavrelin_texts::kNameAndVersion, QString::fromStdString(asked))) return false;
    std::string now = question();
    if (now == asked) return true;
    asked = std::move(now);
  }
}

// Whether CREATE PROJECT may write over the file at `path` without a
// question: the file holds the bytes the wizard wrote there last, or those
// it held when Browse's question was answered Yes.
bool TMainFormKavrelin::wizard_may_replace(const std::string& path) const {
  return wizard_file_.bytes && wizard_file_.path == path &&
         file_bytes(path, wizard_file_.bytes->size()) == wizard_file_.bytes;
}

void TMainFormKavrelin::ButtonCreateNewProjectClick() {
  const std::string path = LabelNewOutlineProjectName->text().toStdString();
  const std::string text = project_skeleton_text(skeleton_from_choices(
      SpinEditSetNumSamples->value(), ComboBoxDataTypeNewProject->currentText().toStdString(),
      CheckBoxSetGenotypicData->isChecked(), CheckBoxSetGamPhase->isChecked(), CheckBoxSetRecessiveData->isChecked(),
      ComboBoxSetLocusSeparator->currentText().toStdString(), EditSetMissingData->text().toStdString(),
      CheckBoxIncludeHaplList->isChecked(), CheckBoxIncludeDistMatrix->isChecked(),
      CheckBoxIncludeGeneticStructure->isChecked()));
  ButtonEditProject->setEnabled(!path.empty());
  if (path.empty()) return;
  // The user may have filled the skeleton in since (Edit project), or put
  // another file there: No leaves it as it is.
  if (platform::file_exists(path.c_str()) && !wizard_may_replace(path)) {
    const auto question = [&] {
      const char* state = !wizard_file_.bytes || wizard_file_.path != path ? " already exists"
                          : wizard_file_.written ? " has been changed since the wizard wrote it"
                                                 : " has been changed since it was chosen";
      return replace_question(path, "the skeleton", state);
    };
    if (!ask_until_current(question)) return;
  }
  const SkeletonWrite written = write_project_skeleton_file(path, text);
  // A write in place that failed partway left part of the skeleton: that
  // too is what the wizard wrote there last.
  if (written.failure.empty())
    wizard_file_ = {path, text, true};
  else if (written.changed)
    wizard_file_ = {path, file_bytes(path, kWizardBytesKept), true};
  // Written over the file open here, whole or in part: every page shows what
  // it holds now, and no save of the old outline can reach it.
  if (written.changed && file_open_ && platform::same_file(path, project_path_)) show_replaced_file();
  const std::string& said = written.failure.empty() ? written.note : written.failure;
  if (!said.empty()) services_.prompts->inform(this, kavrelin_texts::kNameAndVersion, QString::fromStdString(said));
}

// ---------------------------------------------------------------------------
// Structure editor

void TMainFormKavrelin::build_structure_editor_page(QWidget* page) {
  auto* outer = new QVBoxLayout(page);
  outer->addWidget(title_label("LabelGeneticStructureEditorTitle", " Genetic Structure Editor", page));
  auto* panes = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  left->addWidget(bold_label("LabelHowToMakeGroups", " Assign a group number to populations:", page));
  auto* info = new QLabel("(a value of \"0\" implies no group assignment)", page);
  info->setObjectName("LabelInfoGeneticStructureEditor");
  left->addWidget(info);
  ListViewStructureEditor =
      named(new QTreeWidget(page), "ListViewStructureEditor", "Group 0 is for non-assigned populations");
  ListViewStructureEditor->setRootIsDecorated(false);
  ListViewStructureEditor->setHeaderLabels({"Group", "Population samples"});
  QHeaderView* header = ListViewStructureEditor->header();
  header->setSectionsMovable(false);
  header->setSortIndicatorShown(true);
  // The group column is 40 pixels, or as wide as its caption with the sort
  // mark needs in the font used, and widens by 20 pixels at most; the
  // samples' column is at least 100.
  const int group_least = std::max(40, header->sectionSizeHint(0));
  const int group_most = group_least + 20;
  header->setMinimumSectionSize(40);
  ListViewStructureEditor->setColumnWidth(0, group_least);
  ListViewStructureEditor->setColumnWidth(1, 200);
  connect(header, &QHeaderView::sectionResized, this, [this, group_least, group_most](int column, int, int width) {
    const int held = column == 0 ? std::clamp(width, group_least, group_most) : std::max(width, 100);
    if (held != width) ListViewStructureEditor->setColumnWidth(column, held);
  });
  ListViewStructureEditor->setSortingEnabled(true);
  ListViewStructureEditor->sortByColumn(0, Qt::AscendingOrder);
  ListViewStructureEditor->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                           QAbstractItemView::SelectedClicked);
  ListViewStructureEditor->setItemDelegate(new GroupLabelDelegate(this, ListViewStructureEditor));
  connect(ListViewStructureEditor, &QTreeWidget::itemClicked, this,
          [this] { guarded([this] { ListViewStructureEditorItemClick(); }); });
  left->addWidget(ListViewStructureEditor, 1);
  ButtonUpdateProject = named(new QPushButton("Update Project", page), "ButtonUpdateProject",
                              "Click to update project with current structure");
  connect(ButtonUpdateProject, &QPushButton::clicked, this, [this] { guarded([this] { ButtonUpdateProjectClick(); }); });
  left->addWidget(ButtonUpdateProject, 0, Qt::AlignLeft);
  panes->addLayout(left, 1);

  auto* right = new QVBoxLayout;
  right->addWidget(bold_label("LabelResultingStructure", " Resulting structure:", page));
  TreeViewResultingStructure =
      named(new QTreeWidget(page), "TreeViewResultingStructure", "This pane shows the current genetic structure");
  TreeViewResultingStructure->setHeaderHidden(true);
  TreeViewResultingStructure->setColumnCount(1);
  TreeViewResultingStructure->setEditTriggers(QAbstractItemView::NoEditTriggers);
  right->addWidget(TreeViewResultingStructure, 1);
  panes->addLayout(right, 1);
  outer->addLayout(panes, 1);
}

void TMainFormKavrelin::ListViewStructureEditorItemClick() {}

void TMainFormKavrelin::ListViewStructureEditorEdited(QTreeWidgetItem* item, QString& label) {
  if (label.isEmpty()) {
    label = item->text(0);
    return;
  }
  QString sample = item->text(1);
  sample.remove('\r');
  sample.remove('\n');
  const QString group_text = "Group " + label;
  QTreeWidgetItem* top = structure_top(TreeViewResultingStructure);
  if (!top) return;

  // The sample leaves the group that holds it; a group left empty goes too.
  for (int g = 0; g < top->childCount(); ++g) {
    QTreeWidgetItem* group = top->child(g);
    int m = 0;
    while (m < group->childCount() && group->child(m)->text(0) != sample) ++m;
    if (m == group->childCount()) continue;
    delete group->takeChild(m);
    if (group->childCount() == 0) delete top->takeChild(g);
    break;
  }

  if (group_text != "Group 0") {
    QTreeWidgetItem* target = nullptr;
    for (int g = 0; g < top->childCount() && !target; ++g)
      if (top->child(g)->text(0) == group_text) target = top->child(g);
    if (target) {
      target->addChild(new QTreeWidgetItem(QStringList{sample}));
    } else {
      target = new QTreeWidgetItem(QStringList{group_text});
      target->addChild(new QTreeWidgetItem(QStringList{sample}));
      top->addChild(target);
    }
  }
  TreeViewResultingStructure->expandAll();
  item->setText(0, label);
  ListViewStructureEditor->sortItems(0, ListViewStructureEditor->header()->sortIndicatorOrder());
}

void TMainFormKavrelin::ButtonUpdateProjectClick() {
  // A batch's own file holds no structure; a failed opening left no path.
  if (batch_flag_ || project_path_.empty()) return;
  StructureGroups groups;
  if (QTreeWidgetItem* top = structure_top(TreeViewResultingStructure)) {
    for (int g = 0; g < top->childCount(); ++g) {
      std::vector<std::string> members;
      for (int m = 0; m < top->child(g)->childCount(); ++m)
        members.push_back(top->child(g)->child(m)->text(0).toStdString());
      groups.push_back(std::move(members));
    }
  }
  const std::string failure = update_project_structure(project_path_, groups, project_read_);
  if (!failure.empty()) {
    services_.prompts->inform(this, kavrelin_texts::kNameAndVersion, QString::fromStdString(failure));
    return;
  }
  open_file_by_name(project_path_);
}

// ---------------------------------------------------------------------------
// Conversion page

void TMainFormKavrelin::build_conversion_page(QWidget* page) {
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(title_label("LabelImportExportTitle", " Import/Export data file", page));

  QGroupBox* source = new QGroupBox("Source", page);
  source->setObjectName("GroupBoxSource");
  auto* source_grid = new QGridLayout(source);
  auto* browse_source = named(new QPushButton("Browse...", source), "ButtonBrowseSourceFileName",
                              "Find the file to be translated on your hard disk");
  ComboBoxFormatSourceFile = named(new QComboBox(source), "ComboBoxFormatSourceFile", "Choose the Source format");
  LabelSourceInputFile = sunken_label("LabelSourceInputFile", kNoFileAtFirst, source);
  source_grid->addWidget(browse_source, 0, 0);
  source_grid->addWidget(ComboBoxFormatSourceFile, 0, 1);
  source_grid->addWidget(LabelSourceInputFile, 1, 0, 1, 3);

  PanelQuenzal = named(new QWidget(source), "PanelQuenzal");
  auto* quenzal = new QGridLayout(PanelQuenzal);
  quenzal->setContentsMargins(0, 0, 0, 0);
  auto* browse_matrix = named(new QPushButton("Browse...", PanelQuenzal), "ButtonBrowseAMOVADistMatrix",
                              "Find an AMOVA Euclidian distance matrix on your hard disk");
  LabelQuenzalDistanceMatrix = sunken_label("LabelQuenzalDistanceMatrix", kNoFileAtFirst, PanelQuenzal);
  EditGenericPopName =
      named(new QLineEdit("none", PanelQuenzal), "EditGenericPopName", "Quenzal  generic population file name");
  quenzal->addWidget(new QLabel("AMOVA distance matrix:", PanelQuenzal), 0, 0);
  quenzal->addWidget(browse_matrix, 0, 1);
  quenzal->addWidget(LabelQuenzalDistanceMatrix, 1, 0, 1, 3);
  quenzal->addWidget(new QLabel("Generic population name:", PanelQuenzal), 2, 0);
  quenzal->addWidget(EditGenericPopName, 2, 1);
  source_grid->addWidget(PanelQuenzal, 2, 0, 1, 3);
  PanelQuenzal->hide();
  CheckBoxDiploidData = named(new QCheckBox("Diploid data", source), "CheckBoxDiploidData",
                              "Generate genotypic data if diploid is checked");
  source_grid->addWidget(CheckBoxDiploidData, 3, 0, 1, 3);
  CheckBoxDiploidData->hide();
  source_grid->setColumnStretch(2, 1);
  layout->addWidget(source);

  QGroupBox* target = new QGroupBox("Target", page);
  target->setObjectName("GroupBoxTarget");
  auto* target_grid = new QGridLayout(target);
  ComboBoxFormatTargetFile = named(new QComboBox(target), "ComboBoxFormatTargetFile", "Choose the target format");
  LabelTargetFileName = sunken_label("LabelTargetFileName", kNoFileAtFirst, target);
  CheckBoxLoadInKavrelin = named(new QCheckBox("Load in Kavrelin after translation", target), "CheckBoxLoadInKavrelin",
                                 "Load project in Kavrelin after translation");
  target_grid->addWidget(ComboBoxFormatTargetFile, 0, 0);
  target_grid->addWidget(LabelTargetFileName, 1, 0, 1, 2);
  target_grid->addWidget(CheckBoxLoadInKavrelin, 2, 0, 1, 2);
  target_grid->setColumnStretch(1, 1);
  layout->addWidget(target);

  for (const ConversionFormat& format : kConversionFormats) {
    ComboBoxFormatSourceFile->addItem(format.source_caption);
    ComboBoxFormatTargetFile->addItem(format.target_caption);
  }

  BitBtnTranslate = named(new QPushButton(style()->standardIcon(QStyle::SP_DialogApplyButton), "TRANSLATE", page),
                          "BitBtnTranslate", "Push to begin translation process");
  layout->addWidget(BitBtnTranslate, 0, Qt::AlignLeft);
  layout->addStretch(1);

  connect(browse_source, &QPushButton::clicked, this, [this] { guarded([this] { ButtonBrowseSourceFileClick(); }); });
  connect(browse_matrix, &QPushButton::clicked, this,
          [this] { guarded([this] { ButtonBrowseAMOVADistMatrixClick(); }); });
  connect(ComboBoxFormatSourceFile, &QComboBox::currentIndexChanged, this,
          [this] { guarded([this] { ComboBoxFormatSourceFileChange(); }); });
  connect(ComboBoxFormatTargetFile, &QComboBox::currentIndexChanged, this,
          [this] { guarded([this] { ComboBoxFormatTargetFileChange(); }); });
  connect(BitBtnTranslate, &QPushButton::clicked, this, [this] { guarded([this] { BitBtnTranslateClick(); }); });
}

void TMainFormKavrelin::ButtonBrowseSourceFileClick() {
  const int format = ComboBoxFormatSourceFile->currentIndex();
  const QString chosen =
      services_.prompts->open_file_name(this, "Select a file for translation", kConversionFormats.at(format).browse_filter,
                                        QString::fromStdString(dialog_start_folder()));
  if (chosen.isEmpty()) {
    LabelSourceInputFile->setText(kNoFileChosen);
    LabelTargetFileName->setText(kNoFileChosen);
    return;
  }
  LabelSourceInputFile->setText(chosen);
  LabelTargetFileName->setText(QString::fromStdString(
      derived_target_name(chosen.toStdString(), ComboBoxFormatTargetFile->currentIndex())));
}

void TMainFormKavrelin::ComboBoxFormatSourceFileChange() {
  const int format = ComboBoxFormatSourceFile->currentIndex();
  PanelQuenzal->setVisible(format == CONVERSION_QUENZAL);
  CheckBoxDiploidData->setVisible(format == CONVERSION_GENEPOP);
}

void TMainFormKavrelin::ComboBoxFormatTargetFileChange() {
  const int format = ComboBoxFormatTargetFile->currentIndex();
  CheckBoxLoadInKavrelin->setVisible(format == CONVERSION_KAVRELIN);
  const std::string source = LabelSourceInputFile->text().toStdString();
  // A source not chosen gives no target name.
  if (!is_no_file(source)) LabelTargetFileName->setText(QString::fromStdString(derived_target_name(source, format)));
}

void TMainFormKavrelin::ButtonBrowseAMOVADistMatrixClick() {
  const QString chosen = services_.prompts->open_file_name(this, "Select an AMOVA distance matrix file",
                                                           "Quenzal distance matrix (*.dis)",
                                                           QString::fromStdString(dialog_start_folder()));
  LabelQuenzalDistanceMatrix->setText(chosen.isEmpty() ? QString(kNoFileChosen) : chosen);
}

ConversionRequest TMainFormKavrelin::conversion_request() const {
  ConversionRequest request;
  request.source_format = ComboBoxFormatSourceFile->currentIndex();
  request.target_format = ComboBoxFormatTargetFile->currentIndex();
  request.source = LabelSourceInputFile->text().toStdString();
  request.target = LabelTargetFileName->text().toStdString();
  request.distance_matrix = LabelQuenzalDistanceMatrix->text().toStdString();
  request.population_prefix = EditGenericPopName->text().toStdString();
  request.diploid = !CheckBoxDiploidData->isHidden() && CheckBoxDiploidData->isChecked();
  return request;
}

void TMainFormKavrelin::BitBtnTranslateClick() {
  // The one worker is taken, by a run going on or paused.
  if (worker_) return;
  const ConversionRequest request = conversion_request();
  const std::string refusal = conversion_refusal(request);
  if (!refusal.empty()) {
    services_.prompts->inform(this, kavrelin_texts::kNameAndVersion, QString::fromStdString(refusal));
    return;
  }
  // The target is often a file of the user's own, the project converted
  // before say, or the very file open here: it is replaced only when the
  // user says so.
  const bool replaces_open_file = file_open_ && platform::same_file(request.target, project_path_);
  if (platform::file_exists(request.target.c_str()) &&
      !services_.prompts->ask(this, kavrelin_texts::kNameAndVersion,
                              QString::fromStdString(replace_question(request.target, "the converted file"))))
    return;
  // The conversion reads no settings: the panels go back into the file they
  // came from where it stands, and make none where none stood (the project's
  // own ".kzs" of default values, which a run with associated settings would
  // then read where it refuses the project without it).
  const std::string& panels_file = current_settings_path_.empty() ? interface_settings_path_ : current_settings_path_;
  if (platform::file_exists(panels_file.c_str()))
    save_settings_unasked("The conversion does not read them, and goes on.");
  write_config_file();
  run_mode_ = RUN_MODE_TRANSLATE;
  if (!prepare_run_folder()) return;
  run_load_target_ = request.target_format == CONVERSION_KAVRELIN && CheckBoxLoadInKavrelin->isChecked()
                         ? request.target
                         : std::string();
  run_replaced_file_ = replaces_open_file ? project_path_ : std::string();
  if (!start_worker(false, false)) return;
  // A conversion can be neither paused nor stopped.
  set_run_buttons(false, false, nullptr);
}
