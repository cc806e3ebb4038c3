// The main window's open file: opening, reopening from the recent list and
// closing, the outline of a project with its trees, the entries of a batch,
// and the viewers that hand the open file to other programs.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>
#include <filesystem>

#include "foundation/paths.h"
#include "gui/batch_file.h"
#include "gui/config_file.h"
#include "gui/run_file.h"
#include "gui/window/main_form.h"
#include "gui/window/plain_text.h"
#include "gui/window/program_texts.h"
#include "gui/window_paths.h"
#include "platform/core/files.h"
#include "platform/qt/folders.h"
#include "platform/qt/launcher.h"
#include "platform/qt/prompts.h"
#include "settings/settings_file.h"
#include "project/line_rules.h"
#include "settings/settings_file.h"

namespace {

// Node images, indices into the image list that the trees share.
constexpr int kImageGroup = 2;
constexpr int kImageTopNode = 4;
constexpr int kImageSelectedLeaf = 5;
constexpr int kImageLeaf = 18;
constexpr int kImageBatchTop = 0;
constexpr int kNoImage = -1;

// The picture of an image index; the indices themselves stay in the nodes.
QIcon image_list_icon(int index) {
  QStyle::StandardPixmap picture;
  switch (index) {
    case kImageBatchTop:
      picture = QStyle::SP_DirClosedIcon;
      break;
    case kImageGroup:
      picture = QStyle::SP_DirOpenIcon;
      break;
    case kImageTopNode:
      picture = QStyle::SP_DirIcon;
      break;
    case kImageSelectedLeaf:
      picture = QStyle::SP_FileDialogContentsView;
      break;
    case kImageLeaf:
      picture = QStyle::SP_FileIcon;
      break;
    default:
      return QIcon();
  }
  return QApplication::style()->standardIcon(picture);
}

// The icon of a node with its image and the image it shows while selected,
// made once per pair.
QIcon node_icon(int image, int selected_image) {
  static std::map<std::pair<int, int>, QIcon> made;
  const auto key = std::make_pair(image, selected_image);
  const auto found = made.find(key);
  if (found != made.end()) return found->second;
  QIcon icon;
  if (image >= 0) icon.addPixmap(image_list_icon(image).pixmap(16, 16), QIcon::Normal);
  if (selected_image >= 0) icon.addPixmap(image_list_icon(selected_image).pixmap(16, 16), QIcon::Selected);
  made.emplace(key, icon);
  return icon;
}

// A tree node with its image and the image it shows while selected; the two
// indices stay readable in the node's data.
QTreeWidgetItem* node(const QString& caption, int image, int selected_image) {
  auto* item = new QTreeWidgetItem(QStringList{caption});
  item->setData(0, Qt::UserRole, image);
  item->setData(0, Qt::UserRole + 1, selected_image);
  if (image >= 0 || selected_image >= 0) item->setIcon(0, node_icon(image, selected_image));
  return item;
}

// A node that names something of the user's (a sample, a batch entry): the
// tree cuts it where it is too long, its tooltip shows it whole.
QTreeWidgetItem* named_node(const QString& caption, int image, int selected_image) {
  QTreeWidgetItem* item = node(caption, image, selected_image);
  item->setToolTip(0, plain_tooltip(caption));
  return item;
}

QString text_of(const my_string& text) { return QString::fromStdString(text.text); }

// A node's position counted over the whole tree in display order.
int absolute_index(QTreeWidget* tree, const QTreeWidgetItem* item) {
  int index = 0;
  for (QTreeWidgetItemIterator it(tree); *it; ++it, ++index)
    if (*it == item) return index;
  return -1;
}

QTreeWidgetItem* item_at_absolute_index(QTreeWidget* tree, int index) {
  QTreeWidgetItemIterator it(tree);
  for (; *it && index > 0; ++it) --index;
  return *it;
}

bool file_exists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// A window title shown as it is. Qt takes "[*]" in a title for the place of
// its "modified" mark, and shows "[*][*]" as "[*]".
QString literal_window_title(const std::string& text) {
  QString title = QString::fromStdString(text);
  title.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
  return title;
}

}  // namespace

// ---------------------------------------------------------------------------
// Opening and closing

// The panels are saved once the file is chosen (open_file_by_name): a
// cancelled dialog leaves them, and every file, as they were, and says
// nothing.
void TMainFormKavrelin::ToolButtonOpenClick() {
  const QString chosen = services_.prompts->open_file_name(
      this, "Open Kavrelin project or batch file", "Kavrelin project files (*.kzp);;Kavrelin batch files (*.kzb)",
      QString::fromStdString(dialog_start_folder()));
  // Cancelled: the open file stays open as it was, a batch as a batch.
  if (chosen.isEmpty()) return;
  batch_member_flag_ = false;
  const std::string path = chosen.toStdString();
  batch_flag_ = is_batch_path(path);
  open_file_by_name(path);
}

bool TMainFormKavrelin::acceptable_path(const std::string& path) {
  // The run file and the recent list hold one path a line, and the core reads
  // lines of limited length.
  const std::string refusal = run_file_refusal({path});
  if (!refusal.empty()) {
    services_.prompts->inform(this, "Invalid file name", QString::fromStdString(refusal));
    return false;
  }
  // A project with such line ends opens, its outline telling the run's
  // refusal at line 1 (tell_refused_header); a batch would be one entry.
  if (is_batch_path(path) && has_old_mac_line_ends(path)) {
    services_.prompts->inform(this, "Invalid input file format",
                              QString::fromStdString("\"" + path + "\", line 1: " + std::string(kOldMacLineEnds)));
    return false;
  }
  return true;
}

// What the last run left on the status line belongs to the file it ran:
// an opening or a closing puts it away at once.
void TMainFormKavrelin::clear_kept_status() {
  status_kept_ = false;
  status_batch_log_.clear();
  status_batch_failed_ = false;
  idle_ticks_ = 0;
  StatusBarKavrelin->clearMessage();
}

void TMainFormKavrelin::open_file_by_name(const std::string& path) {
  clear_kept_status();
  if (!acceptable_path(path)) return;
  in_one_box([this, &path] {
    // Saved while the open file's names are still the window's.
    const std::string saved_into = save_settings_back();
    project_path_ = path;
    if (!open_project_or_batch(saved_into)) {
      show_nothing_open();
      return;
    }
    // The panels were set for the data before the settings were shown in
    // them (open_project_or_batch); setting them again would overwrite the
    // loaded theta boxes.
    show_open_file_pages();
  });
}

void TMainFormKavrelin::open_file_named_at_start(const std::string& path) {
  guarded([this, &path] { open_file_by_name(path); });
}

void TMainFormKavrelin::in_one_box(const std::function<void()>& opening) {
  if (opening_box_) {
    opening();
    return;
  }
  opening_box_.emplace();
  const auto say = [this] {
    const std::vector<std::string> told = std::move(*opening_box_);
    opening_box_.reset();
    std::string text;
    for (const std::string& part : told) text += (text.empty() ? "" : "\n\n") + part;
    if (!text.empty()) services_.prompts->inform(this, kavrelin_texts::kNameAndVersion, QString::fromStdString(text));
  };
  try {
    opening();
  } catch (...) {
    // What was told before the failure is said before it.
    say();
    throw;
  }
  say();
}

void TMainFormKavrelin::tell(const std::string& text) {
  if (!opening_box_) {
    services_.prompts->inform(this, kavrelin_texts::kNameAndVersion, QString::fromStdString(text));
    return;
  }
  // Words told twice in one opening (a file loaded twice, say) stand once.
  if (std::find(opening_box_->begin(), opening_box_->end(), text) == opening_box_->end())
    opening_box_->push_back(text);
}

// Where the file dialogs start: beside the open file, else beside the file
// opened last.
std::string TMainFormKavrelin::dialog_start_folder() const {
  if (file_open_ && !project_path_.empty()) return folder_part(project_path_);
  return recent_paths_.empty() ? std::string() : folder_part(recent_paths_.front());
}

// The tabs and buttons of an open project or batch.
void TMainFormKavrelin::show_open_file_pages() {
  PageControlKavrelin->setTabVisible(PageControlKavrelin->indexOf(TabSheetAbout), false);
  PageControlKavrelin->setTabVisible(PageControlKavrelin->indexOf(TabSheetProject), true);
  PageControlKavrelin->setTabVisible(PageControlKavrelin->indexOf(TabSheetGroupMaker), true);
  PageControlKavrelin->setTabVisible(PageControlKavrelin->indexOf(TabSheetSettings), true);
  PageControlKavrelin->setTabVisible(PageControlKavrelin->indexOf(TabSheetBatch), batch_flag_);
  for (QToolButton* button : {ToolButtonClose, ToolButtonViewProject, ToolButtonViewLogFile})
    button->setEnabled(true);
  MenuViewProject->setEnabled(true);
  MenuViewLogFile->setEnabled(true);
  ToolButtonResults->setEnabled(!batch_flag_);
  MenuViewResults->setEnabled(!batch_flag_);
  // The batch's own file holds no structure to update.
  ButtonUpdateProject->setEnabled(!batch_flag_);
  PageControlKavrelin->setCurrentWidget(batch_flag_ ? TabSheetBatch : TabSheetProject);
}

// Nothing open: the About page alone in front, the file's actions off. A run
// that goes on keeps its own buttons, so that it can still be paused,
// resumed and stopped.
void TMainFormKavrelin::show_nothing_open() {
  file_open_ = false;
  setWindowTitle(kavrelin_texts::kNameAndVersion);
  for (QWidget* page : {TabSheetProject, TabSheetGroupMaker, TabSheetBatch, TabSheetSettings})
    PageControlKavrelin->setTabVisible(PageControlKavrelin->indexOf(page), false);
  PageControlKavrelin->setTabVisible(PageControlKavrelin->indexOf(TabSheetAbout), true);
  for (QToolButton* button : {ToolButtonClose, ToolButtonViewProject, ToolButtonViewLogFile, ToolButtonResults})
    button->setEnabled(false);
  for (QAction* item : {MenuViewProject, MenuViewLogFile, MenuViewResults}) item->setEnabled(false);
  if (!worker_) set_run_buttons(false, false, nullptr);
  PageControlKavrelin->setCurrentWidget(TabSheetAbout);
}

// An opened file can be run. A run that goes on (a file rewritten during it,
// by CREATE PROJECT or Update Project, is opened again) keeps its own
// buttons until it ends: Start there would offer "Resume" to a run that is
// not paused, or pause a conversion.
void TMainFormKavrelin::enable_start() {
  if (!worker_) ToolButtonStart->setEnabled(true);
}

void TMainFormKavrelin::refuse_opening(const std::string& path) {
  // A pipe or a device is never opened, so that nothing waits on it.
  const std::string why = is_special_file(path) ? std::string(": ") + kNotRegularFileText : std::string();
  tell("Cannot open file " + path + why);
  setWindowTitle(kavrelin_texts::kNameAndVersion);
  project_path_.clear();
}

// A line that a run refuses (a misspelt header, a section out of order, the
// number of groups) is read by the outline as far as it goes: what follows
// may be missing from the pages, and Start would learn why only from the
// run. So too a group beyond the number declared, which the outline leaves
// out as a run passes over it. The project stays open, to be mended.
void TMainFormKavrelin::tell_refused_header(const std::string& path) {
  if (outline_.refused_header_line == 0 && outline_.ignored_group_line == 0) return;
  if (std::any_of(told_refused_headers_.begin(), told_refused_headers_.end(),
                  [&path](const std::string& told) { return platform::same_file(told, path); }))
    return;
  told_refused_headers_.push_back(path);
  // "View project" opens the open file, which for a batch is the batch.
  const char* way_out = batch_member_flag_
                            ? "Mend the line in a text editor and open the batch again."
                            : "\"View project\" opens it in the text editor; open it again once the line is mended.";
  const std::string at = "\"" + path + "\", line ";
  if (outline_.ignored_group_line != 0)
    tell(at + std::to_string(outline_.ignored_group_line) + ": " + outline_.ignored_group +
         "\n\nA run warns here and reads the project without this group: the project page and the Structure Editor "
         "show the groups it reads, which \"Update Project\" writes back. To keep the group, raise \"NbGroups\" on "
         "line " +
         std::to_string(outline_.nb_groups_line) + ". " + way_out);
  if (outline_.refused_header_line != 0)
    tell(at + std::to_string(outline_.refused_header_line) + ": " + without_run_giving_up(outline_.refused_header) +
         "\n\nA run refuses the project at this line and computes nothing for it. " + way_out);
}

void TMainFormKavrelin::after_project_opened() {
  tell_refused_header(project_path_);
  if (prompt_for_unphased_data()) show_unphased_data_dialog();
}

// "<name and version> [<project path>]", the path as it is.
void TMainFormKavrelin::show_open_file_caption() {
  setWindowTitle(literal_window_title(open_file_caption(kavrelin_texts::kNameAndVersion, project_path_)));
}

void TMainFormKavrelin::set_names_from_project_path() {
  const my_string path(project_path_.c_str());
  result_page_path_ = make_main_html_name(path).text;
  log_file_path_ = make_log_file_name(path).text;
}

// From the outline: the settings loaded since the scan carry the phase flag
// of whatever file they were saved with.
bool TMainFormKavrelin::prompt_for_unphased_data() const {
  return outline_.genotypic && !outline_.phase_known && CheckBoxHandlingUnknownGamPhase->isChecked();
}

// The panels show the file from now on, and the saves before the next
// opening write them back into it: never into another project's file.
void TMainFormKavrelin::load_panels_from(const std::string& path, LoadSaid said) {
  current_settings_path_ = path;
  load_settings_file(path, said);
}

// Panels that no file gave (associated settings switched on with nothing
// open) are not saved over any file. Returns the file that took them, empty
// where none did (one that held them already included).
std::string TMainFormKavrelin::save_settings_back() {
  if (current_settings_path_.empty() || left_unasked(current_settings_path_)) return {};
  // Panels of no file (associated settings with no ".kzs" beside the
  // project) make one only for an edit: defaults written there would be read
  // by a run that refuses the project without them.
  if (current_settings_path_ != interface_settings_path_ && !platform::file_exists(current_settings_path_.c_str()) &&
      !fields_edited(panels_settings(), panels_when_shown_))
    return {};
  const auto not_kept = [](const SettingsSave&) { return std::string(kPanelsNotKept); };
  return save_panels(not_kept, false) == SettingsSaved::written ? current_settings_path_ : std::string();
}

// An opening saves the last panels into the file whose values it then shows
// in the panels of the new data, which keep what they cannot show (no EM
// level where the file holds none, a computed distance matrix for FREQUENCY
// data): where the file does not hold what Start would write, as a run reads
// it, it takes it, so that it runs as it stands once made read-only. Not
// while a run goes on, whose next project may read the file.
void TMainFormKavrelin::write_back_as_shown(const std::string& saved_into) {
  if (worker_ || saved_into.empty() || !platform::same_file(saved_into, current_settings_path_)) return;
  panels_to_settings();
  if (!settings_file_holds(saved_into, calc_settings_, false)) save_settings_unasked(kPanelsNotKept);
}

void TMainFormKavrelin::make_associated_settings_name() {
  my_string name(project_path_.c_str());
  remove_extension(name);
  name += ".kzs";
  associated_settings_path_ = name.text;
}

bool TMainFormKavrelin::open_project_or_batch(const std::string& saved_into) {
  told_refused_headers_.clear();
  batch_flag_ = is_batch_path(project_path_);
  if (!batch_flag_) PageControlKavrelin->setTabVisible(PageControlKavrelin->indexOf(TabSheetBatch), false);
  batch_member_flag_ = false;
  set_names_from_project_path();
  show_open_file_caption();

  if (std::find(recent_paths_.begin(), recent_paths_.end(), project_path_) != recent_paths_.end()) {
    if (!reload_project(saved_into)) return false;
    make_associated_settings_name();
  } else {
    if (!scan_project_outline()) {
      refuse_opening(project_path_);
      return false;
    }
    put_first(recent_paths_, project_path_);
    write_recent_projects();
    rebuild_recent_menu();
    // The settings of the open file follow below and take the panels: what
    // this file holds is said there, where it shows, or not at all.
    load_panels_from(interface_settings_path_, LoadSaid::nothing);
    if (batch_flag_) read_batch_file();
    // The tree and the settings follow the new data, not the last file's.
    enable_panels_for_data_kind();
    rebuild_settings_tree();
    show_open_file_pages();
    enable_start();
  }
  file_open_ = true;
  // Before the dialog, which may save the settings into this project's file;
  // a batch gets its own name too, so that no save of the batch's settings
  // reaches the project opened before it.
  make_associated_settings_name();

  if (!batch_flag_) {
    after_project_opened();
    const bool associated = findChild<QAction*>("MenuUseAssociatedSettings")->isChecked();
    load_panels_from(associated ? associated_settings_path_ : interface_settings_path_);
    scan_project_outline();
  } else {
    load_panels_from(interface_settings_path_);
  }
  settings_to_interface();
  settings_shown();
  mark_active_settings_nodes();
  write_back_as_shown(saved_into);
  return true;
}

bool TMainFormKavrelin::reload_project(const std::string& saved_into) {
  told_refused_headers_.clear();
  if (!scan_project_outline()) {
    refuse_opening(project_path_);
    return false;
  }
  show_open_file_caption();
  file_open_ = true;
  put_first(recent_paths_, project_path_);
  write_recent_projects();
  rebuild_recent_menu();
  if (batch_flag_) read_batch_file();
  enable_panels_for_data_kind();
  rebuild_settings_tree();
  show_open_file_pages();
  set_names_from_project_path();
  enable_start();
  make_associated_settings_name();
  if (batch_flag_) {
    load_panels_from(interface_settings_path_);
  } else {
    const bool associated = findChild<QAction*>("MenuUseAssociatedSettings")->isChecked();
    load_panels_from(associated ? associated_settings_path_ : interface_settings_path_);
    scan_project_outline();
  }
  settings_to_interface();
  settings_shown();
  mark_active_settings_nodes();
  write_back_as_shown(saved_into);
  return true;
}

// As an opening from the tool bar: saved once the path is accepted, told
// in one box.
void TMainFormKavrelin::recent_project_click(int position) {
  if (position < 0 || position >= static_cast<int>(recent_paths_.size())) return;
  clear_kept_status();
  const std::string path = recent_paths_[position];
  if (!acceptable_path(path)) return;
  in_one_box([this, &path] {
    const std::string saved_into = save_settings_back();
    project_path_ = path;
    batch_flag_ = is_batch_path(project_path_);
    batch_member_flag_ = false;
    if (!reload_project(saved_into)) {
      show_nothing_open();
      return;
    }
    make_associated_settings_name();
    scan_project_outline();
    if (!batch_flag_) after_project_opened();
  });
}

void TMainFormKavrelin::ToolButtonCloseClick() {
  clear_kept_status();
  // Saved while the project still counts as open: the panels are the user's.
  current_settings_path_ = interface_settings_path_;
  save_settings_unasked(kPanelsNotKept);
  file_open_ = false;
  setWindowTitle(kavrelin_texts::kNameAndVersion);
  enable_panels_for_data_kind();
  // After the panels, which would show the closed project's title again.
  LabelProjectTitleOutput->setText("none");
  LabelProjectFileNameInfo->setText("no file opened yet");
  {
    const QSignalBlocker quiet(TreeViewProject);
    TreeViewProject->clear();
    TreeViewProject->addTopLevelItem(node("no samples", kImageTopNode, kImageTopNode));
    TreeViewProject->addTopLevelItem(node("no groups", kImageTopNode, kImageTopNode));
    TreeViewProject->expandAll();
  }
  write_config_file();
  batch_flag_ = false;
  show_nothing_open();
}

// ---------------------------------------------------------------------------
// The outline and the trees

bool TMainFormKavrelin::scan_project_outline() {
  if (batch_flag_ && !batch_member_flag_) return true;
  if (!scan_outline_file(project_path_.c_str(), outline_, calc_settings_.GameticPhase, &project_read_)) return false;
  LabelProjectFileOutput->setText(QString::fromStdString(project_path_));
  LabelResultFileOutput->setText(text_of(make_main_html_name(my_string(project_path_.c_str()))));
  enable_mantel_panel(outline_.mantel_section);
  return true;
}

void TMainFormKavrelin::fill_project_tree() {
  {
    const QSignalBlocker quiet(TreeViewProject);
    TreeViewProject->clear();
    QTreeWidgetItem* samples =
        node(outline_.sample_names.item_count > 0 ? "Samples" : "no samples", kImageTopNode, kImageTopNode);
    QTreeWidgetItem* groups = node(outline_.groups.item_count > 0 ? "Groups" : "no groups", kImageTopNode, kImageTopNode);
    for (int i = 0; i < outline_.sample_names.item_count; ++i)
      samples->addChild(named_node(text_of(outline_.sample_names[i]), kImageLeaf, kImageSelectedLeaf));
    for (int g = 0; g < outline_.groups.item_count; ++g) {
      QTreeWidgetItem* group = node(QString("Group %1").arg(g + 1), kImageGroup, kImageTopNode);
      const kav3::TVGroup& members = outline_.groups[g];
      for (int i = 0; i < members.count(); ++i)
        group->addChild(named_node(text_of(members.name(i)), kImageLeaf, kImageSelectedLeaf));
      groups->addChild(group);
    }
    TreeViewProject->addTopLevelItem(samples);
    TreeViewProject->addTopLevelItem(groups);
    TreeViewProject->setCurrentItem(samples);
    TreeViewProject->expandAll();
  }
  PageControlKavrelin->setTabVisible(PageControlKavrelin->indexOf(TabSheetGroupMaker), true);

  TreeViewResultingStructure->clear();
  QTreeWidgetItem* structure =
      node(outline_.groups.item_count > 0 ? "Genetic Structure" : "No genetic structure has been defined",
           kImageTopNode, kNoImage);
  for (int g = 0; g < outline_.groups.item_count; ++g) {
    QTreeWidgetItem* group = node(QString("Group %1").arg(g + 1), kNoImage, kNoImage);
    const kav3::TVGroup& members = outline_.groups[g];
    for (int i = 0; i < members.count(); ++i) group->addChild(named_node(text_of(members.name(i)), kNoImage, kNoImage));
    structure->addChild(group);
  }
  TreeViewResultingStructure->addTopLevelItem(structure);
  TreeViewResultingStructure->setCurrentItem(structure);
  TreeViewResultingStructure->expandAll();

  // One row per sample: the first group that lists it, or 0.
  ListViewStructureEditor->setSortingEnabled(false);
  ListViewStructureEditor->clear();
  for (int i = 0; i < outline_.sample_names.item_count; ++i) {
    const my_string& sample = outline_.sample_names[i];
    int first_group = 0;
    for (int g = 0; g < outline_.groups.item_count && first_group == 0; ++g)
      for (int m = 0; m < outline_.groups[g].count(); ++m)
        if (std::strcmp(outline_.groups[g].name(m).text, sample.text) == 0) {
          first_group = g + 1;
          break;
        }
    auto* item = new QTreeWidgetItem(QStringList{QString::number(first_group), text_of(sample)});
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    ListViewStructureEditor->addTopLevelItem(item);
  }
  ListViewStructureEditor->setSortingEnabled(true);
  ListViewStructureEditor->sortByColumn(0, Qt::AscendingOrder);
}

void TMainFormKavrelin::read_batch_file() {
  read_batch_entries(project_path_.c_str(), batch_entries_);
  // The count of the last batch run does not belong to this batch.
  LabelNumProcessedFilesOutput->setText("0");
}

void TMainFormKavrelin::fill_batch_tree() {
  LabelNumFilesOutput->setText(QString::number(batch_entries_.item_count));
  const QSignalBlocker quiet(TreeViewProject);
  TreeViewProject->clear();
  TreeViewBatch->clear();
  QTreeWidgetItem* project_top = node("Project list", kImageBatchTop, kImageBatchTop);
  QTreeWidgetItem* batch_top = node("Project list", kImageBatchTop, kImageBatchTop);
  TreeViewProject->addTopLevelItem(project_top);
  TreeViewBatch->addTopLevelItem(batch_top);
  if (batch_entries_.item_count == 0) {
    project_top->addChild(node("empty batch file", kNoImage, kNoImage));
    batch_top->addChild(node("empty batch file", kNoImage, kNoImage));
  }
  QList<QTreeWidgetItem*> project_entries, batch_entries;
  for (int i = 0; i < batch_entries_.item_count; ++i) {
    const QString caption = QString("%1 : ").arg(i + 1) + text_of(batch_entries_[i]);
    project_entries << named_node(caption, kImageLeaf, kImageSelectedLeaf);
    batch_entries << named_node(caption, kImageLeaf, kImageSelectedLeaf);
  }
  project_top->addChildren(project_entries);
  batch_top->addChildren(batch_entries);
  if (!project_entries.isEmpty()) {
    // The project page shows the first listed project.
    TreeViewProject->setCurrentItem(project_entries.front());
    TreeViewProjectGetSelectedIndex();
  }
  TreeViewProject->setCurrentItem(project_top);
  TreeViewBatch->setCurrentItem(batch_top);
  TreeViewProject->expandAll();
  TreeViewBatch->expandAll();
  read_batch_summary_flags();
}

void TMainFormKavrelin::TreeViewProjectGetSelectedIndex() {
  if (!batch_flag_) return;
  const QTreeWidgetItem* selected = TreeViewProject->currentItem();
  if (!selected) return;
  const int index = absolute_index(TreeViewProject, selected);
  if (index <= 0 || index > batch_entries_.item_count) return;
  const std::string saved = project_path_;
  project_path_ = folder_part(saved) + batch_entries_[index - 1].text;
  batch_member_flag_ = true;
  if (scan_project_outline()) {
    enable_panels_for_data_kind();
    tell_refused_header(project_path_);
  }
  project_path_ = saved;
  batch_member_flag_ = false;
}

void TMainFormKavrelin::enable_panels_for_data_kind() {
  if (batch_flag_ && !batch_member_flag_) {
    fill_batch_tree();
    PageControlKavrelin->setCurrentWidget(TabSheetBatch);
    return;
  }
  if (!batch_flag_) fill_project_tree();
  LabelProjectTitleOutput->setText(text_of(outline_.title));
  LabelProjectFileNameInfo->setText(QString::fromStdString(project_path_));
  // The panels change for the data, which is no edit of the user's.
  keep_settings_edits();
  apply_data_kind_to_settings_panels();
  settings_edits_recounted();
}

QTreeWidgetItem* TMainFormKavrelin::batch_tree_node(int index) { return item_at_absolute_index(TreeViewBatch, index); }

// ---------------------------------------------------------------------------
// Viewers and helper programs

void TMainFormKavrelin::helper_not_found() {
  services_.prompts->inform(this, "Helper application not found",
                            "Kavrelin does not know which Text Editor to use.\n"
                            "Please choose one in the \"Kavrelin Configuration\" pane.");
}

void TMainFormKavrelin::ToolButtonViewProjectClick() {
  if (!platform_qt::open_in_text_editor(*services_.launcher, QString::fromStdString(text_editor_path_),
                                        QString::fromStdString(project_path_)))
    helper_not_found();
}

// A batch writes no log of its own: after a run of it, the log of the
// first project that failed and wrote one.
void TMainFormKavrelin::ViewLogFile() {
  web_browser_path_ = LabelWebBrowserLocation->text().toStdString();
  if (batch_flag_ && status_batch_log_.empty()) {
    const std::string batch = "\"" + project_path_ + "\"";
    services_.prompts->inform(
        this, "Log File not found",
        QString::fromStdString(status_batch_failed_
                                   ? "No log was written: no project of the batch " + batch +
                                         " that failed in its last run wrote one; the status line's tooltip says why "
                                         "each failed."
                                   : "No log was written for the batch " + batch +
                                         ": a batch has no log of its own; each of its projects writes its log into "
                                         "its own result folder."));
    return;
  }
  const std::string& log = batch_flag_ ? status_batch_log_ : log_file_path_;
  if (!file_exists(log)) {
    services_.prompts->inform(this, "Log File not found", QString::fromStdString("File \"" + log + "\" not found"));
    return;
  }
  if (!platform_qt::open_in_text_editor(*services_.launcher, QString::fromStdString(text_editor_path_),
                                        QString::fromStdString(log)))
    helper_not_found();
}

void TMainFormKavrelin::ToolButtonResultsClick() {
  web_browser_path_ = LabelWebBrowserLocation->text().toStdString();
  services_.launcher->open_url(QUrl::fromLocalFile(QString::fromStdString(result_page_path_)));
}

void TMainFormKavrelin::ButtonBrowseTextEditorClick() {
  const QString chosen = services_.prompts->open_file_name(this, "Select a text editor...", QString(), QString());
  if (chosen.isEmpty()) return;
  LabelTextEditorLocation->setText(chosen);
  text_editor_path_ = chosen.toStdString();
}

void TMainFormKavrelin::ButtonBrowseWebBrowserClick() {
  const QString chosen = services_.prompts->open_file_name(this, "Select a web browser...", QString(), QString());
  if (chosen.isEmpty()) return;
  LabelWebBrowserLocation->setText(chosen);
}

void TMainFormKavrelin::ButtonEditProjectClick() {
  batch_member_flag_ = false;
  const QString name = LabelNewOutlineProjectName->text();
  // As for any program the user names, a failed start goes unreported.
  if (!name.isEmpty())
    platform_qt::open_in_text_editor(*services_.launcher, QString::fromStdString(text_editor_path_), name);
}

void TMainFormKavrelin::MenuPDFHelpClick() {
  const QString manual = platform_qt::installed_manual();
  if (manual.isEmpty()) {
    // No manual ships with the program: the box says where the reference is.
    const QString folder = platform_qt::reference_folder();
    QString text = QString("The Kavrelin manual \"%1\" is not installed. ").arg(kavrelin_texts::kManualFileName);
    if (folder.isEmpty())
      text += "The reference is README.md and the folder docs/ of Kavrelin's source (docs/window.md for the "
              "window).";
    else
      text += "The reference is \"" + folder + "README.md\" and the folder \"" + folder + "docs/\" beside it (\"" +
              folder + "docs/window.md\" for the window).";
    services_.prompts->inform(this, "Manual not found", text);
    return;
  }
  services_.launcher->open_url(QUrl::fromLocalFile(manual));
}

void TMainFormKavrelin::open_web_page(const char* address) {
  web_browser_path_ = LabelWebBrowserLocation->text().toStdString();
  services_.launcher->open_url(QUrl(address));
}

void TMainFormKavrelin::MenuKavrelinWebSiteClick() { open_web_page(kavrelin_texts::kWebSite); }

void TMainFormKavrelin::LabelKavrelinWebSiteQDLTClick() { open_web_page(kavrelin_texts::kWebSite); }

void TMainFormKavrelin::KavrelinDiscussionForum1Click() { open_web_page(kavrelin_texts::kDiscussionForum); }
