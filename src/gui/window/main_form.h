// The main window. It opens one project or batch file at a time, shows its
// outline (samples, groups, or the batch's entries), and runs it: a worker
// thread drives the core through a run file in a private folder, while a
// 100 ms timer shows the progress the core publishes; Pause, Resume and Stop
// are requests the core takes at its next abort check. At the end the result
// page opens in the desktop's browser.
//
// The window's handlers keep the names of the form's events; every handler
// catches whatever it raises and shows it in a message box. Message boxes,
// dialogs and whatever opens outside the window go through the injected
// prompts and launcher.
#pragma once

#include <QMainWindow>
#include <QSize>

#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/array_vector.h"
#include "foundation/my_string.h"
#include "gui/conversion.h"
#include "gui/outline_scanner.h"
#include "gui/phase_run.h"
#include "gui/progress_view.h"
#include "gui/settings_numbers.h"
#include "gui/tree_text.h"
#include "gui/window/kavrcore_thread.h"
#include "platform/core/folder_lock.h"
#include "run/run_driver.h"
#include "settings/settings.h"
#include "settings/settings_file.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;
class QWidget;
class TAboutBox;
class TFormHandlingUnphasedData;

namespace platform_qt {
class Launcher;
class Prompts;
}  // namespace platform_qt

// What the window uses of the world outside it.
struct WindowServices {
  platform_qt::Prompts* prompts = nullptr;
  platform_qt::Launcher* launcher = nullptr;
  CoreEntry core_entry;  // the run driver when empty
};

// Properties that name a control for the user: the label of a settings row
// and the title of a settings pane.
inline constexpr const char* kRowLabelProperty = "kavrRowLabel";
inline constexpr const char* kPaneTitleProperty = "kavrPaneTitle";

class TMainFormKavrelin : public QMainWindow {
  Q_OBJECT
  friend struct SettingsRows;

 public:
  // The size the window opens with.
  static constexpr QSize kDefaultSize{900, 640};

  explicit TMainFormKavrelin(const WindowServices& services, QWidget* parent = nullptr);
  ~TMainFormKavrelin() override;

  // Window state that callers and tests read.
  const std::string& program_folder() const { return program_folder_; }
  const std::string& project_path() const { return project_path_; }
  const std::string& result_page_path() const { return result_page_path_; }
  const std::string& log_file_path() const { return log_file_path_; }
  const std::vector<std::string>& recent_projects() const { return recent_paths_; }
  const std::string& run_folder() const { return run_folder_; }
  bool batch_flag() const { return batch_flag_; }
  bool has_worker() const { return worker_ != nullptr; }
  const ProjectOutline& outline() const { return outline_; }
  const settings& calculation_settings() const { return calc_settings_; }
  const std::string& current_settings_path() const { return current_settings_path_; }
  const std::string& associated_settings_path() const { return associated_settings_path_; }
  // Position of a settings-tree node by caption; -1 when the tree has none.
  int settings_node_index(const std::string& caption) const;

  bool phase_run_mark() const { return phase_run_mark_; }
  int run_mode() const { return run_mode_; }

  // Opening (tool bar, File menu, recent list, end of a run).
  void open_file_by_name(const std::string& path);
  // The file named on the program's command line, opened as from the File
  // menu: a failure is told in a box, as a menu's is, and the window goes on.
  void open_file_named_at_start(const std::string& path);

  // What the unphased-data dialog reads and sets: the texts of the settings
  // page's seven GSP edits, the option that writes out the phase samples,
  // and the choice made with OK (the phase-generation run, or nothing).
  GspTexts gsp_edit_texts() const;
  void set_phase_output_option(bool on);
  void unphased_data_chosen(bool generate_phase_files, const GspTexts& texts);

  // The structure editor's in-place edit of a sample's group label; an empty
  // label is given back its old text.
  void ListViewStructureEditorEdited(QTreeWidgetItem* item, QString& label);

 public Q_SLOTS:
  // Tool bar and File menu.
  void ToolButtonOpenClick();
  void ToolButtonCloseClick();
  void ExitKavrelin();
  // Runs.
  void StartComputations();
  void PauseComputations();
  void StopComputations();
  void TimerKavrelinTimer();
  // Viewers and helper programs.
  void ToolButtonViewProjectClick();
  void ViewLogFile();
  void ToolButtonResultsClick();
  void ButtonBrowseTextEditorClick();
  void ButtonBrowseWebBrowserClick();
  void ButtonEditProjectClick();
  void MenuPDFHelpClick();
  void MenuKavrelinWebSiteClick();
  void LabelKavrelinWebSiteQDLTClick();
  void KavrelinDiscussionForum1Click();
  // Project wizard.
  void MenuNewProjectClick();
  void CheckBoxSetGenotypicDataClick();
  void ButtonBrowseProjectOutlineNameClick();
  void ButtonCreateNewProjectClick();
  // Structure editor.
  void ListViewStructureEditorItemClick();
  void ButtonUpdateProjectClick();
  // Conversion page.
  void ButtonBrowseSourceFileClick();
  void ComboBoxFormatSourceFileChange();
  void ComboBoxFormatTargetFileChange();
  void ButtonBrowseAMOVADistMatrixClick();
  void BitBtnTranslateClick();
  // Frame.
  void MenuAboutKavrelinClick();
  void MenuButtonTextClick();
  void recent_project_click(int position);
  void TreeViewProjectGetSelectedIndex();
  // Settings files.
  void MenuLoadSettingsClick();
  void MenuSaveSettingsClick();
  void MenuSaveSettingsAsClick();
  void BitBtnResetSettingsClick();
  void MenuAppendResultsClick(bool checked);
  void CheckBoxAppendResultsClick();
  void MenuKeepAmovaNullDistributionsClick(bool checked);
  void CheckBoxKeepAMOVANullDistribClick();
  void MenuUseAssociatedSettingsClick(bool checked);
  void CheckBoxUseAssociatedSettingsClick();
  void RadioButtonUseAssociatedSettingsClick();
  void RadioButtonUseInterfaceSettingsClick();
  // Settings tree and its shortcuts.
  void TreeViewSettingsGetSelectedIndex();
  void MenuProjectInformationClick();
  void LabelEMAlgorithmPaneClick();
  void LabelGSPAlgorithmPaneClick();
  // Batch summaries.
  void TabSheetBatchShow();
  void ButtonTestWriteBatchSettingsClick();
  // Summary statistics.
  void CheckBoxSumStatClick();
  void ButtonReadSumStatFileClick();
  void ButtonWriteSumStatDefClick();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Construction.
  void build_frame();
  void build_menus();
  void build_tool_bar();
  void build_pages();
  QWidget* add_page(const char* name, const char* caption, const char* hint);

  // Runs a handler's body; whatever it throws becomes a message box.
  template <class Body>
  void guarded(Body body) {
    try {
      body();
    } catch (const SettingsNumberError& failure) {
      show_number_failure(failure, this);
    } catch (const std::exception& failure) {
      show_failure(failure.what());
    } catch (...) {
      show_failure(nullptr);
    }
  }
  void show_failure(const char* what);
  // Names the control by its label and the panel it is on, in `root`.
  void show_number_failure(const SettingsNumberError& failure, const QWidget* root);

  // Closing.
  void FormClose();

  // Configuration and recent projects.
  void read_config_file();
  void write_config_file();
  void read_recent_projects();
  void write_recent_projects();
  void rebuild_recent_menu();
  void fit_recent_menu();
  void forget_recent_project(const std::string& path);

  // Opening and closing.
  bool acceptable_path(const std::string& path);
  void clear_kept_status();
  // `saved_into`: the file the opening saved the last panels into, if any.
  bool open_project_or_batch(const std::string& saved_into);
  bool reload_project(const std::string& saved_into);
  // Runs an opening, which says all it has to say in one box at its end:
  // the panels not kept, a header a run refuses, a settings file cut short.
  void in_one_box(const std::function<void()>& opening);
  // Said in the box of the opening under way, else in a box of its own.
  void tell(const std::string& text);
  void show_open_file_pages();
  void show_nothing_open();
  void enable_start();
  void refuse_opening(const std::string& path);
  // What the user learns of the project just opened: a line a run refuses or
  // a group it passes over, then the unphased-data dialog where its data ask
  // for it.
  void after_project_opened();
  void tell_refused_header(const std::string& path);
  void show_open_file_caption();
  void set_names_from_project_path();
  void make_associated_settings_name();
  // What a loading says of its file: nothing where another file takes the
  // panels at once (an opening's first load of the interface settings); a
  // file whose keys a run does not read once, until it changes or is read
  // or saved; or that too every time (Load, which the user asked for).
  enum class LoadSaid { nothing, once, always };
  void load_panels_from(const std::string& path, LoadSaid said = LoadSaid::once);
  std::string save_settings_back();
  void write_back_as_shown(const std::string& saved_into);
  std::string dialog_start_folder() const;

  // The outline, the project and batch trees.
  bool scan_project_outline();
  void fill_project_tree();
  void read_batch_file();
  void fill_batch_tree();
  void enable_panels_for_data_kind();
  QTreeWidgetItem* batch_tree_node(int absolute_index);

  // Viewers.
  void helper_not_found();
  void open_web_page(const char* address);

  // The wizard, structure editor and conversion pages (main_form_tools.cpp).
  void build_wizard_page(QWidget* page);
  void build_structure_editor_page(QWidget* page);
  void build_conversion_page(QWidget* page);
  ConversionRequest conversion_request() const;
  std::string replace_question(const std::string& path, const char* replacement,
                               const char* state = " already exists") const;
  bool wizard_may_replace(const std::string& path) const;
  bool ask_until_current(const std::function<std::string()>& question);

  // Runs.
  bool write_run_file();
  bool prepare_run_folder(const settings* phase_run = nullptr);
  bool start_worker(bool lower_priority, bool summary_statistics);
  void prepare_summary_statistics();
  void end_of_run();
  void end_conversion(bool converted);
  // The open file as it is now, after something else wrote over it: opened
  // again, or closed when it is gone.
  void show_replaced_file();
  void release_worker();
  std::string reason_without_log(const ProjectWithoutLog& project) const;
  std::vector<std::string> reasons_without_log() const;
  std::vector<RunEnding::Failed> failed_batch_entries() const;
  void stop_run_and_wait();
  void show_progress();
  void select_batch_entry(int index);
  void set_run_buttons(bool start, bool pause_and_stop, const char* start_caption);

  // Settings files and the settings object (main_form_settings.cpp).
  void load_settings_file(const std::string& path, LoadSaid said = LoadSaid::once);
  // What the box of a file whose keys no run reads adds: what the panels
  // show, and which save writes them into that file.
  std::string unread_file_words(const std::string& path) const;
  // False when the file is left as it was and does not hold the panels; the
  // user has been told why, followed by `then`, what that means for what they
  // asked. `for_run`: a run started now reads the file, with the run file's
  // flags.
  bool save_settings_file(const std::string& then = {}, bool for_run = false);
  // The same, `then` made from what the failed save found.
  using AfterFailedSave = std::function<std::string(const SettingsSave&)>;
  bool save_settings_file(const AfterFailedSave& then, bool for_run = false);
  // How a save ended: the file took the panels, a file that could not be
  // written held them already, or neither (and the user has been told).
  enum class SettingsSaved { written, held, refused };
  SettingsSaved save_panels(const AfterFailedSave& then, bool for_run);
  // A save the user did not ask for (an opening, a closing, a conversion, a
  // phase-generation run): save_settings_file, but a file whose keys no run
  // reads is left as it is, as its loading said.
  void save_settings_unasked(const std::string& then);
  bool left_unasked(const std::string& path) const;
  // `then` of a save whose panels another file's take the place of.
  static constexpr const char* kPanelsNotKept = "What the panels show is not kept.";
  // The `then` of Start's save: the way out that fits what failed.
  std::string nothing_run_words(const SettingsSave& save) const;
  void reset_settings();
  void settings_to_interface();
  // `lenient`: a text that is no number leaves its field as it is, instead
  // of stopping the copy.
  void interface_to_settings(bool lenient = false);
  // What interface_to_settings gives, the settings object left as it is.
  settings panels_settings();
  // The panels now show the settings object, which a save then writes but
  // for what the user changes in them (keep_unedited_fields); `as_shown`:
  // what the panels give is what a save writes (the defaults of a reset).
  void settings_shown(bool as_shown = false);
  // Around a change the window makes to the panels for other data, which is
  // no edit: keep_settings_edits before it keeps what the user changed so
  // far, settings_edits_recounted after it counts the panels as unedited.
  void keep_settings_edits();
  void settings_edits_recounted();
  // interface_to_settings, each value the user did not change being the
  // one the panels were shown.
  void panels_to_settings();
  // The task mask of the settings object as a run on the open data
  // computes it (tasks_computed).
  int computed_tasks() const;
  // The analyses the file just shown asks a run to compute that no box of
  // the panels shows for these data, in a sentence; empty for none.
  std::string analyses_not_shown(const std::string& path) const;
  void show_save_as_dialog();
  const std::string& panels_settings_path() const;
  bool settings_page_in_use() const;
  void set_associated_choice(bool associated, bool load);

  // The settings page (main_form_settings_page.cpp).
  void build_settings_page(QWidget* page);
  void build_batch_summary_boxes(QWidget* page, QVBoxLayout* column);
  void build_project_data_controls(QWidget* panel);
  void build_sumstat_page(QWidget* page);
  void connect_settings_handlers();
  void register_control(QObject* control);

  // Panels by data kind, the settings tree and the switches
  // (main_form_switches.cpp).
  void apply_data_kind_to_settings_panels();
  void enable_mantel_panel(bool enabled);
  void save_settings_tree_snapshot();
  void rebuild_settings_tree();
  void record_settings_node_indices();
  void mark_active_settings_nodes();
  void set_node_image(const char* caption, int image);
  bool node_marked(const char* caption) const;
  bool node_active(const std::string& caption) const;
  void refresh_root_node();
  void refresh_structure_node();
  void refresh_linkage_node();
  void show_settings_panel(QWidget* panel);
  void select_settings_node(const char* caption);
  void settings_shortcut(const char* node, const char* panel);
  void switch_changed(const char* name);
  void distance_choice_changed(bool amova_list);
  void haplotype_definition_chosen(bool from_distance_matrix, int panels);
  // True when the key toggled the summary-statistics page.
  bool HandleKeyUp(int key, Qt::KeyboardModifiers held);

  // Batch summaries and summary statistics (main_form_summaries.cpp).
  void enable_batch_summary_boxes();
  // False, after a box that says why, when the run's copy could not be written.
  bool write_batch_summary_flags();
  void read_batch_summary_flags();
  // Writes "ssdefs.txt"; a box says why where it is not written whole.
  void write_sumstat_definitions();
  std::string definitions_path() const;

  // The unphased-data dialog, shown modally when such a project opens.
  void show_unphased_data_dialog();
  bool prompt_for_unphased_data() const;
  TFormHandlingUnphasedData* unphased_dialog();
  void raise_window();

  // Controls of the settings, batch-summary, project-description and
  // summary-statistics pages, by objectName.
  template <class T = QWidget>
  T* control(const char* name) const;
  QCheckBox* box(const char* name) const;
  QRadioButton* radio(const char* name) const;
  QLineEdit* edit(const char* name) const;
  QComboBox* combo(const char* name) const;
  QAction* menu_item(const char* name) const;
  bool on(const char* name) const;  // checked
  bool is_enabled(const char* name) const;  // the control's own state
  void enable(const char* name, bool enabled);
  void check(const char* name, bool checked);
  void show_control(const char* name, bool shown);

  TAboutBox* about_box();

  WindowServices services_;

  // Program-folder files.
  std::string program_folder_;
  std::string core_program_path_;
  std::string run_file_path_;
  std::string interface_settings_path_;
  std::string config_path_;
  std::string recent_list_path_;
  std::string batch_summary_path_;

  // The open file and what is derived from it.
  std::string project_path_;
  std::string associated_settings_path_;
  std::string current_settings_path_;
  // The file the project's outline was last read from: Update Project writes
  // into no other.
  platform::FileIdentity project_read_;
  // Files saved into in place, another user's, whose note was shown.
  std::vector<std::string> noted_settings_files_;
  // Files loaded into the panels that hold no key a run reads (no section
  // line): the user's text, which only a save they ask for (Save, Save as,
  // Start) replaces.
  std::vector<std::string> unread_settings_files_;
  // Those of them said in a box, with the sentence said: said once.
  struct ToldUnread {
    std::string path;
    std::string said;
  };
  std::vector<ToldUnread> told_unread_settings_;
  // Projects whose refused header was told since the file was opened: a
  // batch's entry is told once however often it is shown.
  std::vector<std::string> told_refused_headers_;
  // Why "temptree.tmp" was last not written, as told; empty once written.
  std::string told_tree_failure_;
  // The settings tree as the form defines it, which every rebuild starts
  // from: read back from "tree.tmp" where that was written at start-up,
  // else this one. Why it was not written, until an opening's box told it.
  std::vector<TreeTextLine> pristine_tree_;
  bool pristine_tree_written_ = false;
  std::string untold_pristine_tree_failure_;
  // What the opening under way has to say, in order; none between openings.
  std::optional<std::vector<std::string>> opening_box_;
  std::string result_page_path_;
  std::string log_file_path_;
  std::string web_browser_path_;
  std::string text_editor_path_;
  std::string data_folder_;

  settings calc_settings_;
  // The values the panels were shown from (a settings file as a run reads
  // it, with the edits kept before the panels changed for other data), and
  // what the panels gave right after (settings_shown).
  settings shown_settings_{false};
  settings panels_when_shown_{false};
  ProjectOutline outline_;
  MY_TArrayAsVector<my_string> batch_entries_{0, 10};
  std::vector<std::string> recent_paths_;
  bool batch_flag_ = false;
  bool batch_member_flag_ = false;
  bool phase_run_mark_ = false;
  bool summary_statistics_enabled_ = false;
  // A project or batch file is open (the settings page can show it).
  bool file_open_ = false;
  int run_mode_ = 4;
  std::unordered_map<std::string, QObject*> controls_;
  // Settings-tree nodes the window addresses, by caption, with their
  // positions in display order; -1 for a node the tree lacks.
  std::unordered_map<std::string, int> settings_nodes_;

  // The project wizard's file, as Browse chose it: the bytes CREATE PROJECT
  // may write over without a question, those it wrote there last (written)
  // or those found there when Browse's question was answered Yes; none where
  // no file stood or it could not be read whole.
  struct WizardFile {
    std::string path;
    std::optional<std::string> bytes;
    bool written = false;
  } wizard_file_;

  std::unique_ptr<TKavrcore> worker_;
  std::string run_folder_;
  // Held while the run folder exists: another window's start-up leaves it.
  platform::FolderLock run_folder_lock_;
  // What the run started with, in case another file is opened meanwhile.
  std::string run_result_page_;
  bool run_batch_flag_ = false;
  // The projects of the run as its run file lists them, for the batch page,
  // and a batch's entries as the batch lists them.
  std::vector<std::string> run_projects_;
  std::vector<std::string> run_entries_;
  bool run_phase_mark_ = false;
  // The converted project to open at the end of a conversion; empty for none.
  std::string run_load_target_;
  // The open file that a conversion writes over: shown again at its end.
  std::string run_replaced_file_;
  // The log of the run's one project, named when it ends with errors.
  std::string run_log_;
  // The project or batch the run was started on.
  std::string run_path_;
  // The status of a run that did not simply end stays until the next run,
  // opening or closing.
  bool status_kept_ = false;
  // Where the run was the open batch's, the log of the first project that
  // failed and wrote one: the one "View Log file" opens, as the batch has no
  // log of its own; and whether a project of it failed.
  std::string status_batch_log_;
  bool status_batch_failed_ = false;
  bool stop_pressed_ = false;
  int idle_ticks_ = 0;
  const char* start_caption_ = "Start";
  const char* resume_caption_ = "Resume";

  std::unique_ptr<TAboutBox> own_about_box_;
  std::unique_ptr<TFormHandlingUnphasedData> own_unphased_dialog_;

  // Controls.
  QTabWidget* PageControlKavrelin = nullptr;
  QWidget* TabSheetAbout = nullptr;
  QWidget* TabSheetProject = nullptr;
  QWidget* TabSheetGroupMaker = nullptr;
  QWidget* TabSheetBatch = nullptr;
  QWidget* TabSheetSettings = nullptr;
  QWidget* TabSheetConfigKavrelin = nullptr;
  QWidget* TabSheeProjectWizard = nullptr;
  QWidget* TabSheetImportData = nullptr;
  QWidget* TabSheetSumStats = nullptr;

  QToolBar* ToolBarKavrelinMain = nullptr;
  QToolButton* ToolButtonOpen = nullptr;
  QToolButton* ToolButtonViewProject = nullptr;
  QToolButton* ToolButtonResults = nullptr;
  QToolButton* ToolButtonViewLogFile = nullptr;
  QToolButton* ToolButtonClose = nullptr;
  QToolButton* ToolButtonStart = nullptr;
  QToolButton* ToolButtonPause = nullptr;
  QToolButton* ToolButtonStop = nullptr;

  QProgressBar* ProgressBarComputations = nullptr;
  QStatusBar* StatusBarKavrelin = nullptr;
  QTimer* TimerKavrelin = nullptr;

  QMenu* MenuRecentProjects = nullptr;
  QAction* MenuRecentProjectsEmpty = nullptr;
  std::vector<QAction*> recent_items_;
  QAction* MenuViewProject = nullptr;
  QAction* MenuViewResults = nullptr;
  QAction* MenuViewLogFile = nullptr;
  QAction* MenuButtonText = nullptr;
  QAction* MenuPromptForHandlingUnphasedData = nullptr;

  // Project page.
  QWidget* PanelSubProjectInfo = nullptr;
  QLabel* LabelProjectTitleOutput = nullptr;
  QLabel* LabelProjectFileNameInfo = nullptr;
  QLabel* LabelProjectFileOutput = nullptr;
  QLabel* LabelResultFileOutput = nullptr;
  QTreeWidget* TreeViewProject = nullptr;
  // Structure editor page.
  QTreeWidget* TreeViewResultingStructure = nullptr;
  QTreeWidget* ListViewStructureEditor = nullptr;
  QPushButton* ButtonUpdateProject = nullptr;
  // Batch page.
  QTreeWidget* TreeViewBatch = nullptr;
  QLabel* LabelNumFilesOutput = nullptr;
  QLabel* LabelNumProcessedFilesOutput = nullptr;
  QLabel* LabelCurProjInBatch = nullptr;
  // Configuration page.
  QCheckBox* CheckBoxUseAssociatedSettings = nullptr;
  QCheckBox* CheckBoxAppendResults = nullptr;
  QCheckBox* CheckBoxKeepAMOVANullDistrib = nullptr;
  QCheckBox* CheckBoxHandlingUnknownGamPhase = nullptr;
  QLabel* LabelTextEditorLocation = nullptr;
  QLabel* LabelWebBrowserLocation = nullptr;
  // Project wizard page.
  QLabel* LabelNewOutlineProjectName = nullptr;
  QComboBox* ComboBoxDataTypeNewProject = nullptr;
  QCheckBox* CheckBoxSetGenotypicData = nullptr;
  QWidget* PanelGenotypicData = nullptr;
  QCheckBox* CheckBoxSetGamPhase = nullptr;
  QCheckBox* CheckBoxSetRecessiveData = nullptr;
  QSpinBox* SpinEditSetNumSamples = nullptr;
  QComboBox* ComboBoxSetLocusSeparator = nullptr;
  QLineEdit* EditSetMissingData = nullptr;
  QCheckBox* CheckBoxIncludeHaplList = nullptr;
  QCheckBox* CheckBoxIncludeDistMatrix = nullptr;
  QCheckBox* CheckBoxIncludeGeneticStructure = nullptr;
  QPushButton* ButtonEditProject = nullptr;
  // Conversion page.
  QComboBox* ComboBoxFormatSourceFile = nullptr;
  QComboBox* ComboBoxFormatTargetFile = nullptr;
  QLabel* LabelSourceInputFile = nullptr;
  QLabel* LabelTargetFileName = nullptr;
  QWidget* PanelQuenzal = nullptr;
  QLabel* LabelQuenzalDistanceMatrix = nullptr;
  QLineEdit* EditGenericPopName = nullptr;
  QCheckBox* CheckBoxDiploidData = nullptr;
  QCheckBox* CheckBoxLoadInKavrelin = nullptr;
  QPushButton* BitBtnTranslate = nullptr;
  // Settings page.
  QTreeWidget* TreeViewSettings = nullptr;
  QStackedWidget* settings_panels_ = nullptr;
  // Summary-statistics page.
  QCheckBox* CheckBoxSumStat = nullptr;
  QWidget* PanelSumStat = nullptr;
  QPushButton* ButtonReadSumStatFile = nullptr;
  QPushButton* ButtonWriteSumStatDef = nullptr;
};

// The program's one main window, set by the program's entry.
extern TMainFormKavrelin* MainFormKavrelin;
