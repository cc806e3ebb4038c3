// The main window: its frame (tool bar, pages, menus, progress and status
// line), construction and closing, the About box, the configuration file and
// the recent-projects menu. Opening files and the trees are in
// main_form_open.cpp, runs in main_form_run.cpp.
#include "gui/window/main_form.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <functional>

#include "foundation/paths.h"
#include "gui/config_file.h"
#include "gui/run_file.h"
#include "gui/window_paths.h"
#include "gui/window/about_box.h"
#include "gui/window/elided_label.h"
#include "gui/window/link_label.h"
#include "gui/window/plain_text.h"
#include "gui/window/program_texts.h"
#include "gui/window/settings_names.h"
#include "gui/window/unphased_dialog.h"
#include "platform/qt/folders.h"
#include "platform/qt/prompts.h"
#include "run/run_driver.h"
#include "settings/run_globals.h"

// Builds the main window, keeps its configuration and recent-projects list across sessions, and
// ends a run when the window goes. The constructor builds the widgets first, because the
// registration of controls, the loading of settings and the configuration all work on them; the
// event filter and the timer start last. Actions chosen in menus and tool bar go through
// `guarded`. Closing saves settings and configuration before it stops the run, and the destructor
// stops one that is still there. The paths in `recent_paths_` and the actions in `recent_items_`
// share their order, so one index serves both.
TMainFormKavrelin* MainFormKavrelin = nullptr;

namespace {

// Whatever the label shows (a count, a name) is no markup.
QLabel* named_label(const char* name, const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setTextFormat(Qt::PlainText);
  return label;
}

QCheckBox* named_check_box(const char* name, const char* caption, const char* hint, bool checked, QWidget* parent) {
  auto* box = new QCheckBox(caption, parent);
  box->setObjectName(name);
  if (hint) box->setToolTip(hint);
  // The state is set before the caller gets the box and can connect anything to it, so the
  // starting value sets off no handler.
  box->setChecked(checked);
  return box;
}

// Qt opens a submenu over the edge of its menu by the style's overlap, or by
// the menu's frame on the left: the submenu is moved beside its menu when it
// stays on its screen there.
class StandBeside : public QObject {
 public:
  // The submenu is the filter's QObject parent and deletes it, so the bare `new` in build_menus
  // needs no matching delete. The menu is only pointed to and has to live as long as the submenu
  // can be shown.
  StandBeside(QMenu* submenu, QMenu* menu) : QObject(submenu), menu_(menu) { submenu->installEventFilter(this); }

 protected:
  // Acts when the submenu has just been shown over its menu, and returns false on each path, so
  // that the submenu still gets its own events. The cast holds because the constructor installs
  // the filter on the submenu and on nothing else.
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* submenu = static_cast<QMenu*>(watched);
    const QRect beside = menu_->geometry();
    QRect shown = submenu->geometry();
    if (event->type() != QEvent::Show || !menu_->isVisible() || !shown.intersects(beside)) return false;
    // The centres tell which side Qt chose. With the menu at x 100 and 200 wide, right() is 299: a
    // submenu on the right moves to 300, and one on the left that is 80 wide moves to 20, covering
    // 20 to 99. Neither then overlaps the menu.
    shown.moveLeft(shown.center().x() > beside.center().x() ? beside.right() + 1 : beside.left() - shown.width());
    // A place that would leave the screen is dropped, and the submenu stays where Qt opened it.
    if (submenu->screen()->availableGeometry().contains(shown)) submenu->move(shown.topLeft());
    return false;
  }

 private:
  QMenu* menu_;
};

QTreeWidget* named_tree(const char* name, QWidget* parent) {
  auto* tree = new QTreeWidget(parent);
  tree->setObjectName(name);
  tree->setHeaderHidden(true);
  tree->setColumnCount(1);
  // A long path or name keeps its end (the file name) in sight.
  tree->setTextElideMode(Qt::ElideMiddle);
  return tree;
}

// The style's picture with a disabled picture of our own: some standard
// pictures stay nearly as dark when the style greys them, so that a disabled
// button would look usable. Ours is the picture in grey at a third of its
// strength.
QIcon tool_button_icon(const QIcon& standard) {
  QIcon icon;
  for (const int side : {16, 24, 32}) {
    const QPixmap normal = standard.pixmap(side, side);
    icon.addPixmap(normal, QIcon::Normal);
    // Format_ARGB32 has 32 bits a pixel and colours not multiplied by alpha. The QRgb cast below
    // needs the first, and changing alpha without touching the grey needs the second.
    QImage greyed = normal.toImage().convertToFormat(QImage::Format_ARGB32);
    // The bounds come from the image and not from `side`, since an icon may hand back a pixmap of
    // another size than the one asked for.
    for (int y = 0; y < greyed.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(greyed.scanLine(y));
      for (int x = 0; x < greyed.width(); ++x) {
        const int grey = qGray(line[x]);
        // An opaque pixel goes from alpha 255 to 85, while a fully transparent one stays at 0, so
        // the outline of the picture is kept.
        line[x] = qRgba(grey, grey, grey, qAlpha(line[x]) / 3);
      }
    }
    icon.addPixmap(QPixmap::fromImage(greyed), QIcon::Disabled);
  }
  return icon;
}

}  // namespace

void TMainFormKavrelin::show_failure(const char* what) {
  // A null `what` stands for a failure that brings no message and gets the general sentence. The
  // text goes through the prompts service, so whoever supplies the services decides how it is
  // shown.
  services_.prompts->inform(this, kavrelin_texts::kNameAndVersion,
                            what ? QString::fromLocal8Bit(what) : QString("An unexpected error stopped this action."));
}

namespace {

// The caption of a control as the user reads it: its label (the label whose
// buddy it is, or the label of its row), without the final colon.
QString shown_label(const QWidget* root, const QWidget* control) {
  // A buddy label is looked for under the whole of `root`, and the control's own row is tried only
  // when none is found. In both loops the last match wins. "Sample size:" comes back as "Sample
  // size", and a control without any label gives an empty string.
  QString caption;
  for (const QLabel* label : root->findChildren<QLabel*>())
    if (label->buddy() == control) caption = label->text();
  if (caption.isEmpty() && control->parentWidget())
    for (const QLabel* label : control->parentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
      if (label->property(kRowLabelProperty).toBool()) caption = label->text();
  // Trimmed first, so that a colon followed by a space still stands at the end and is taken off.
  caption = caption.trimmed();
  if (caption.endsWith(':')) caption.chop(1);
  return caption;
}

// The panel a control is on: the settings pane's title, else its group box.
QString shown_panel(const QWidget* root, const QWidget* control) {
  // Climbs from the control's parent up to `root`, which is itself left out. A pane title ends the
  // search at once, at whatever height it is met. Of the group boxes passed on the way the
  // innermost one with a title is remembered, and it counts when no pane title turns up.
  QString group;
  for (const QWidget* up = control->parentWidget(); up && up != root; up = up->parentWidget()) {
    const QString title = up->property(kPaneTitleProperty).toString();
    if (!title.isEmpty()) return title;
    if (const auto* box = qobject_cast<const QGroupBox*>(up); box && group.isEmpty()) group = box->title();
  }
  return group;
}

}  // namespace

void TMainFormKavrelin::show_number_failure(const SettingsNumberError& failure, const QWidget* root) {
  // The error names its control by object name. Without such a control, or without a caption for
  // it, the message of the error itself is shown, so the failure is still reported.
  const QWidget* control = root->findChild<QWidget*>(QString::fromStdString(failure.control));
  const QString label = control ? shown_label(root, control) : QString();
  const QString panel = control ? shown_panel(root, control) : QString();
  if (label.isEmpty()) {
    show_failure(failure.what());
    return;
  }
  // With the text "1x", a whole number wanted, the label "Steps" and the panel "Test", the message
  // reads: "1x" is not a valid whole number for "Steps" in the panel "Test". The three values go
  // in by one `arg` call, because chained calls would also replace a "%1" that the user had typed.
  QString text = QString("\"%1\" is not a valid %2 for \"%3\"")
                     .arg(QString::fromStdString(failure.text), failure.whole ? "whole number" : "number", label);
  if (!panel.isEmpty()) text += QString(" in the panel \"%1\"").arg(panel);
  services_.prompts->inform(this, kavrelin_texts::kNameAndVersion, text + ".");
}

TMainFormKavrelin::TMainFormKavrelin(const WindowServices& services, QWidget* parent)
    : QMainWindow(parent), services_(services) {
  setObjectName("MainFormKavrelin");
  setWindowTitle(kavrelin_texts::kNameAndVersion);
  // Resets of the window's settings must not touch a running project's path.
  calc_settings_.ClearsCurrentProjectPath = false;
  // The steps below reach for widgets through members and names, so the frame has to be complete
  // before any of them.
  build_frame();
  resize(kDefaultSize);
  // Every named control can be reached by its name.
  for (QObject* named : findChildren<QObject*>())
    if (!named->objectName().isEmpty() && !named->inherits("QAction")) register_control(named);
  connect_settings_handlers();

  // File names are joined straight onto this folder below and in FormClose, so it has to end with
  // a separator.
  program_folder_ = platform_qt::program_folder().toStdString();
  // The core runs in the run's private folder; the user's files it looks for
  // beside the program lie in this one.
  if (!services_.core_entry)
    services_.core_entry = [program = program_folder_](const char* run_folder) {
      // This default is used when the services bring no entry of their own. It holds a copy of the
      // folder, so a call does not have to read the window's member.
      return run_core_for_window(run_folder, program);
    };
  remove_stale_run_folders(program_folder_);
  save_settings_tree_snapshot();
  core_program_path_ = program_folder_ + "kavrcore.exe";
  run_file_path_ = program_folder_ + "kav_run.txt";
  interface_settings_path_ = program_folder_ + "kav_run.kzs";
  config_path_ = program_folder_ + "Kavrelin.ini";
  recent_list_path_ = program_folder_ + "recent_pro.txt";
  batch_summary_path_ = program_folder_ + "glbstreams.txt";
  run_mode_ = 4;
  // Loaded before read_config_file runs, so for a choice that both of them hold, such as a box on
  // the configuration page, the configuration has the last word.
  load_panels_from(interface_settings_path_);

  TreeViewProject->expandAll();
  TreeViewResultingStructure->expandAll();
  TreeViewSettings->expandAll();
  // The tabs are hidden and not removed: each page stays in the tab widget, where indexOf still
  // finds it when it is to be shown.
  for (QWidget* page : {TabSheetProject, TabSheetGroupMaker, TabSheetSettings, TabSheetBatch})
    PageControlKavrelin->setTabVisible(PageControlKavrelin->indexOf(page), false);
  read_recent_projects();

  for (QWidget* control : std::initializer_list<QWidget*>{ToolButtonClose, ToolButtonViewProject, ToolButtonViewLogFile,
                                                          ToolButtonResults, PanelSubProjectInfo, ButtonEditProject})
    control->setEnabled(false);
  // These items run the same handlers as the tool buttons for project, log and results disabled
  // just above, so both ways to each action are closed together.
  for (QAction* item : {MenuViewProject, MenuViewLogFile, MenuViewResults}) item->setEnabled(false);
  set_run_buttons(false, false, start_caption_);
  ProgressBarComputations->setRange(0, 100);
  idle_ticks_ = 0;

  read_config_file();
  PageControlKavrelin->setCurrentWidget(TabSheetAbout);
  show_control("CheckBoxSpatialExpansion", true);
  enable("CheckBoxSpatialExpansion", true);
  show_control("GroupBoxNumParamsSpExp", false);
  enable("GroupBoxNumParamsSpExp", false);
  phase_run_mark_ = false;

  // Unticking a box that is already unticked sends no signal, so no handler can be counted on to
  // follow: the panel, the button and the page are put into the matching state by hand.
  CheckBoxSumStat->setChecked(false);
  PanelSumStat->setEnabled(false);
  ButtonReadSumStatFile->setEnabled(false);
  PageControlKavrelin->setTabVisible(PageControlKavrelin->indexOf(TabSheetSumStats), false);

  // The filter sits on the application and so sees the events of all objects in its thread. It and
  // the timer come last because what they call may count on the widgets, paths and settings set up
  // above.
  qApp->installEventFilter(this);
  TimerKavrelin->start();
}

TMainFormKavrelin::~TMainFormKavrelin() {
  // Taken off before the wait below and before the members go, so that no event is filtered
  // through a window that is already being destroyed.
  qApp->removeEventFilter(this);
  // A window destroyed without closing still ends its run.
  stop_run_and_wait();
}

// ---------------------------------------------------------------------------
// Frame

void TMainFormKavrelin::build_frame() {
  build_tool_bar();
  build_menus();

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  PageControlKavrelin = new QTabWidget(central);
  PageControlKavrelin->setObjectName("PageControlKavrelin");
  layout->addWidget(PageControlKavrelin, 1);

  auto* message_bar = new QWidget(central);
  message_bar->setObjectName("PanelMessageBar");
  auto* bar_layout = new QHBoxLayout(message_bar);
  bar_layout->setContentsMargins(2, 0, 2, 0);
  ProgressBarComputations = new QProgressBar(message_bar);
  ProgressBarComputations->setObjectName("ProgressBarComputations");
  ProgressBarComputations->setRange(0, 100);
  ProgressBarComputations->setValue(0);
  ProgressBarComputations->setFormat("% done");
  ProgressBarComputations->setTextVisible(false);
  ProgressBarComputations->setMaximumWidth(200);
  {
    // The caption reads the same over the fill as beside it: the text colour
    // on a light tint of the highlight, so that no digit is cut in two
    // colours where the fill ends, as it stays while a run is paused.
    QPalette colours = ProgressBarComputations->palette();
    const QColor highlight = colours.color(QPalette::Highlight);
    const QColor base = colours.color(QPalette::Base);
    // Mixes two fifths of the highlight with three fifths of the base, channel by channel: a
    // highlight of 0 on a base of 255 gives 765 / 5 = 153, and where both are equal the value
    // stays the same.
    const auto tint = [](int h, int b) { return (2 * h + 3 * b) / 5; };
    const QColor fill(tint(highlight.red(), base.red()), tint(highlight.green(), base.green()),
                      tint(highlight.blue(), base.blue()));
    colours.setColor(QPalette::Highlight, fill);
    colours.setColor(QPalette::HighlightedText, colours.color(QPalette::Text));
    ProgressBarComputations->setPalette(colours);
  }
  bar_layout->addWidget(ProgressBarComputations);
  // An ordinary widget in the central layout, not the status bar QMainWindow manages. Calling
  // statusBar() on the window would create a second, empty one, so messages have to go through
  // this member.
  StatusBarKavrelin = new QStatusBar(message_bar);
  StatusBarKavrelin->setObjectName("StatusBarKavrelin");
  StatusBarKavrelin->setSizeGripEnabled(false);
  // A status longer than the window is wide (a path, the reason after it)
  // stays whole in the tooltip; the end of a run adds there every project
  // that wrote no log.
  connect(StatusBarKavrelin, &QStatusBar::messageChanged, StatusBarKavrelin,
          [this](const QString& message) { StatusBarKavrelin->setToolTip(plain_tooltip(message)); });
  // The stretch gives the status line the width left over by the progress bar, which is capped at
  // 200 pixels.
  bar_layout->addWidget(StatusBarKavrelin, 1);
  layout->addWidget(message_bar);
  setCentralWidget(central);

  // Has to follow the creation of PageControlKavrelin, to which the pages are added, and to come
  // before the loop below, which takes the viewports of trees that stand on those pages.
  build_pages();
  // The trees and the status line show the user's texts in their tooltips.
  for (QWidget* shows : std::initializer_list<QWidget*>{TreeViewProject->viewport(), TreeViewBatch->viewport(),
                                                        TreeViewResultingStructure->viewport(), StatusBarKavrelin})
    watch_tooltips(shows);

  // Created stopped. The constructor starts it in its last step, so no tick arrives while the
  // window is still being set up. From then on it ticks about ten times a second.
  TimerKavrelin = new QTimer(this);
  TimerKavrelin->setObjectName("TimerKavrelin");
  TimerKavrelin->setInterval(100);
  connect(TimerKavrelin, &QTimer::timeout, this, [this] { guarded([this] { TimerKavrelinTimer(); }); });
}

void TMainFormKavrelin::build_tool_bar() {
  ToolBarKavrelinMain = new QToolBar("Kavrelin toolbar", this);
  ToolBarKavrelinMain->setObjectName("ToolBarKavrelinMain");
  ToolBarKavrelinMain->setMovable(false);
  addToolBar(Qt::TopToolBarArea, ToolBarKavrelinMain);

  // One row per button, in the order shown. A row holds the address of the member and not its
  // value, because the button is made in the loop below and stored through that address.
  const struct {
    QToolButton** button;
    const char* name;
    const char* caption;
    const char* hint;
    QStyle::StandardPixmap icon;
    void (TMainFormKavrelin::*handler)();
  } buttons[] = {
      {&ToolButtonOpen, "ToolButtonOpen", "Open project", "Open a project already present on your disk",
       QStyle::SP_DialogOpenButton, &TMainFormKavrelin::ToolButtonOpenClick},
      {&ToolButtonViewProject, "ToolButtonViewProject", "View project", "View the currently open project",
       QStyle::SP_FileDialogContentsView, &TMainFormKavrelin::ToolButtonViewProjectClick},
      {&ToolButtonResults, "ToolButtonResults", "View results", "View results in browser",
       QStyle::SP_FileDialogDetailedView, &TMainFormKavrelin::ToolButtonResultsClick},
      {&ToolButtonViewLogFile, "ToolButtonViewLogFile", "View Log file", "View Log file for current project",
       QStyle::SP_FileIcon, &TMainFormKavrelin::ViewLogFile},
      {&ToolButtonClose, "ToolButtonClose", "Close project", "Close current project", QStyle::SP_DialogCloseButton,
       &TMainFormKavrelin::ToolButtonCloseClick},
      {&ToolButtonStart, "ToolButtonStart", "Start", "Start computations", QStyle::SP_MediaPlay,
       &TMainFormKavrelin::StartComputations},
      {&ToolButtonPause, "ToolButtonPause", "Pause", "Pause computations", QStyle::SP_MediaPause,
       &TMainFormKavrelin::PauseComputations},
      {&ToolButtonStop, "ToolButtonStop", "Stop", "Stop computations", QStyle::SP_MediaStop,
       &TMainFormKavrelin::StopComputations},
  };
  for (const auto& b : buttons) {
    // The row is recognised by the member it fills and not by its position, so the separator stays
    // in front of Start when rows are added or moved.
    if (b.button == &ToolButtonStart) ToolBarKavrelinMain->addSeparator();
    auto* button = new QToolButton(ToolBarKavrelinMain);
    button->setObjectName(b.name);
    button->setText(b.caption);
    button->setToolTip(b.hint);
    button->setIcon(tool_button_icon(style()->standardIcon(b.icon)));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    ToolBarKavrelinMain->addWidget(button);
    *b.button = button;
    // Copied out of the row, since the lambda lives as long as the button while the table is gone
    // when this method returns.
    const auto handler = b.handler;
    connect(button, &QToolButton::clicked, this, [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
  }
}

void TMainFormKavrelin::build_menus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName("MainMenuKavrelin");
  // An item made without a handler still gets its object name, by which it can be reached
  // afterwards: read_config_file finds MenuAppendResults that way, and the settings shortcuts
  // below connect a handler with arguments of their own.
  const auto item = [this](QMenu* menu, const char* name, const char* caption,
                           void (TMainFormKavrelin::*handler)() = nullptr) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(name);
    if (handler)
      connect(action, &QAction::triggered, this, [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
    return action;
  };
  const auto check_item = [&item](QMenu* menu, const char* name, const char* caption, bool checked) {
    QAction* action = item(menu, name, caption);
    action->setCheckable(true);
    // setChecked sends `toggled` but not `triggered`. Handlers connected to `triggered` therefore
    // answer the user's choice and stay quiet when code sets a check mark.
    action->setChecked(checked);
    return action;
  };

  QMenu* file = bar->addMenu("&File");
  file->setObjectName("MenuFile");
  item(file, "MenuNewProject", "&New project ...", &TMainFormKavrelin::MenuNewProjectClick);
  item(file, "MenuOpenProject", "&Open project ...", &TMainFormKavrelin::ToolButtonOpenClick);
  item(file, "MenuCloseProject", "&CloseProject", &TMainFormKavrelin::ToolButtonCloseClick);
  MenuRecentProjects = file->addMenu("&Recent projects ...");
  MenuRecentProjects->setObjectName("MenuRecentProjects");
  // A QMenu does not show the tooltips of its actions unless told to. The captions here are cut to
  // the room there is, so the tooltip is where the whole path can be read.
  MenuRecentProjects->setToolTipsVisible(true);
  connect(MenuRecentProjects, &QMenu::aboutToShow, this, [this] { guarded([this] { fit_recent_menu(); }); });
  new StandBeside(MenuRecentProjects, file);
  // Stands in for an empty list. rebuild_recent_menu deletes it once there are paths and makes a
  // new one if the list becomes empty again.
  MenuRecentProjectsEmpty = item(MenuRecentProjects, "MenuRecentProjectsEmpty", "(empty)");
  file->addSeparator();
  item(file, "MenuLoadSettings", "&Load settings ...");
  item(file, "MenuSaveSettings", "Save settings");
  item(file, "MenuSaveSettingsAs", "Save settings as ...");
  file->addSeparator();
  item(file, "MenuExit", "E&xit", &TMainFormKavrelin::ExitKavrelin);

  QMenu* view = bar->addMenu("&View");
  view->setObjectName("MenuView");
  item(view, "MenuProjectInformation", "Project &Information");
  QMenu* settings_menu = view->addMenu("&Settings");
  settings_menu->setObjectName("MenuSettings");
  for (const SettingsShortcut& shortcut : kSettingsShortcuts) {
    QAction* action = item(settings_menu, shortcut.menu_item, shortcut.menu_caption);
    // The lambda keeps a pointer into the table and not a reference to the loop variable, so
    // kSettingsShortcuts has to outlive the connection.
    const SettingsShortcut* chosen = &shortcut;
    connect(action, &QAction::triggered, this,
            [this, chosen] { guarded([this, chosen] { settings_shortcut(chosen->node, chosen->panel); }); });
    // Wrapped in std::string so that `==` compares the characters; between two plain pointers it
    // would compare addresses.
    if (std::string(shortcut.menu_item) == "MenuGeneralSettings") settings_menu->addSeparator();
  }
  view->addSeparator();
  MenuViewProject = item(view, "MenuViewProject", "View &Project", &TMainFormKavrelin::ToolButtonViewProjectClick);
  MenuViewResults = item(view, "MenuViewResults", "View &Results", &TMainFormKavrelin::ToolButtonResultsClick);
  MenuViewLogFile = item(view, "MenuViewLogFile", "View &Log file", &TMainFormKavrelin::ViewLogFile);
  view->addSeparator();
  MenuButtonText = check_item(view, "MenuButtonText", "Show &button text", true);
  connect(MenuButtonText, &QAction::triggered, this, [this] { guarded([this] { MenuButtonTextClick(); }); });

  QMenu* options = bar->addMenu("&Options");
  options->setObjectName("MenuOptions");
  // The marks given to the items of this menu are starting states, equal to those of the matching
  // boxes on the configuration page. read_config_file later sets item and box from the same value,
  // so the two agree.
  check_item(options, "MenuAppendResults", "&Append results", true);
  check_item(options, "MenuUseAssociatedSettings", "&Use associated settings", false);
  check_item(options, "MenuKeepAmovaNullDistributions", "&Keep Amova null distributions", false);
  options->addSeparator();
  MenuPromptForHandlingUnphasedData =
      check_item(options, "MenuPromptForHandlingUnphasedData", "&Prompt for handling unphased multi-locus data", true);

  QMenu* help = bar->addMenu("&Help");
  help->setObjectName("MenuHelp");
  item(help, "MenuPDFHelp", "Kavrelin PDF &Manual", &TMainFormKavrelin::MenuPDFHelpClick);
  item(help, "MenuKavrelinWebSite", "Kavrelin &web site", &TMainFormKavrelin::MenuKavrelinWebSiteClick);
  item(help, "KavrelinDiscussionForum1", "The Genetic Software F&orum", &TMainFormKavrelin::KavrelinDiscussionForum1Click)
      ->setToolTip("Includes a discussion list on Kavrelin");
  help->addSeparator();
  item(help, "MenuAboutKavrelin", "&About Kavrelin ...", &TMainFormKavrelin::MenuAboutKavrelinClick);
  help->setToolTipsVisible(true);
}

// Tabs stand in the order of the calls. The code here looks a page up with indexOf and not by a
// fixed number, so a page can be added or moved without changing other lines.
QWidget* TMainFormKavrelin::add_page(const char* name, const char* caption, const char* hint) {
  auto* page = new QWidget(PageControlKavrelin);
  page->setObjectName(name);
  const int index = PageControlKavrelin->addTab(page, caption);
  if (hint) PageControlKavrelin->setTabToolTip(index, hint);
  return page;
}

// Each page is added first and filled afterwards, either here or by a builder that gets the page
// as its argument. Controls kept in members are assigned on the way, so nothing may use one before
// its page has been built.
void TMainFormKavrelin::build_pages() {
  TabSheetAbout = add_page("TabSheetAbout", " About", "Some information about Kavrelin");
  {
    auto* layout = new QGridLayout(TabSheetAbout);
    layout->addWidget(named_label("LabelAboutTitle", " About Kavrelin", TabSheetAbout), 0, 0, 1, 2);
    auto* image = named_label("ImageProgram", "", TabSheetAbout);
    image->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(64, 64));
    // The picture spans rows 1 to 4, beside version, maker, release date and web link; the link's
    // cell in row 4 is filled further down.
    layout->addWidget(image, 1, 0, 4, 1);
    layout->addWidget(named_label("LabelProgramVersion", kavrelin_texts::kNameAndVersion, TabSheetAbout), 1, 1);
    layout->addWidget(named_label("LabelMaker", kavrelin_texts::kMaker, TabSheetAbout), 2, 1);
    layout->addWidget(named_label("LabelReleaseDate", kavrelin_texts::kReleaseDate, TabSheetAbout), 3, 1);
    auto* system = named_label("ImageOperatingSystem", "", TabSheetAbout);
    system->setPixmap(style()->standardIcon(QStyle::SP_DesktopIcon).pixmap(32, 32));
    layout->addWidget(system, 5, 0);
    auto* other_system = named_label("ImageOtherOperatingSystem", "", TabSheetAbout);
    other_system->setPixmap(style()->standardIcon(QStyle::SP_DriveHDIcon).pixmap(32, 32));
    other_system->setVisible(false);
    layout->addWidget(other_system, 5, 1);
    auto* link = new LinkLabel(kavrelin_texts::kWebSite, TabSheetAbout,
                               [this] { guarded([this] { LabelKavrelinWebSiteQDLTClick(); }); });
    link->setObjectName("LabelKavrelinWebSiteQDLT");
    layout->addWidget(link, 4, 1);
    // The empty row 6 and column 1 take up the spare room, which keeps the pictures and texts
    // together at the top left.
    layout->setRowStretch(6, 1);
    layout->setColumnStretch(1, 1);
  }

  TabSheetProject = add_page("TabSheetProject", " Project", "Some information on current project");
  {
    auto* layout = new QVBoxLayout(TabSheetProject);
    auto* info = new QGridLayout;
    LabelProjectTitleOutput = new ElidedLabel("LabelProjectTitleOutput", "none", TabSheetProject, Qt::ElideRight);
    LabelProjectFileNameInfo = new PathLabel("LabelProjectFileNameInfo", "no file opened yet", TabSheetProject);
    LabelProjectFileOutput = new PathLabel("LabelProjectFileOutput", "", TabSheetProject);
    LabelResultFileOutput = new PathLabel("LabelResultFileOutput", "", TabSheetProject);
    const struct {
      const char* caption;
      QLabel* value;
    } rows[] = {{"Title:", LabelProjectTitleOutput},
                {"Project:", LabelProjectFileNameInfo},
                {"Project file:", LabelProjectFileOutput},
                {"Result file:", LabelResultFileOutput}};
    int row = 0;
    for (const auto& r : rows) {
      info->addWidget(new QLabel(r.caption, TabSheetProject), row, 0);
      // `row` goes up with the second widget of the pair, so a caption and its value share one
      // row.
      info->addWidget(r.value, row++, 1);
    }
    info->setColumnStretch(1, 1);
    layout->addLayout(info);
    // The data description of the project (ploidy, phase, data type) goes here.
    PanelSubProjectInfo = new QWidget(TabSheetProject);
    PanelSubProjectInfo->setObjectName("PanelSubProjectInfo");
    build_project_data_controls(PanelSubProjectInfo);
    layout->addWidget(PanelSubProjectInfo);
    TreeViewProject = named_tree("TreeViewProject", TabSheetProject);
    layout->addWidget(TreeViewProject, 1);
    // Follows the current item and not the click, so moving through the tree with the arrow keys
    // counts as well.
    connect(TreeViewProject, &QTreeWidget::currentItemChanged, this,
            [this] { guarded([this] { TreeViewProjectGetSelectedIndex(); }); });
  }

  TabSheetGroupMaker = add_page("TabSheetGroupMaker", " Structure Editor", nullptr);
  build_structure_editor_page(TabSheetGroupMaker);

  TabSheetBatch = add_page("TabSheetBatch", " Batch File",
                           "Information on batch files handling a series of Kavrelin project");
  {
    // The tree takes the whole height of its half; counters and summary
    // choices stack up on the other half.
    auto* layout = new QHBoxLayout(TabSheetBatch);
    TreeViewBatch = named_tree("TreeViewBatch", TabSheetBatch);
    layout->addWidget(TreeViewBatch, 1);
    auto* column = new QVBoxLayout;
    auto* counters = new QGridLayout;
    LabelNumFilesOutput = named_label("LabelNumFilesOutput", "0", TabSheetBatch);
    LabelNumProcessedFilesOutput = named_label("LabelNumProcessedFilesOutput", "0", TabSheetBatch);
    LabelCurProjInBatch = new PathLabel("LabelCurProjInBatch", "", TabSheetBatch);
    const struct {
      const char* caption;
      QLabel* value;
    } rows[] = {{"Files in batch:", LabelNumFilesOutput},
                {"Files processed:", LabelNumProcessedFilesOutput},
                {"Current project:", LabelCurProjInBatch}};
    int row = 0;
    for (const auto& r : rows) {
      counters->addWidget(new QLabel(r.caption, TabSheetBatch), row, 0, Qt::AlignTop);
      counters->addWidget(r.value, row++, 1);
    }
    counters->setColumnStretch(1, 1);
    column->addLayout(counters);
    build_batch_summary_boxes(TabSheetBatch, column);
    column->addStretch(1);
    layout->addLayout(column, 1);
  }

  TabSheetSettings = add_page("TabSheetSettings", " Settings",
                              "Dialog boxes to set up the parameters of different computations");
  build_settings_page(TabSheetSettings);

  TabSheetConfigKavrelin = add_page("TabSheetConfigKavrelin", " Kavrelin Configuration",
                                    "Choice of a few general options to configure Kavrelin");
  {
    auto* outer = new QVBoxLayout(TabSheetConfigKavrelin);
    auto* panel = new QWidget(TabSheetConfigKavrelin);
    panel->setObjectName("PanelConfigKavrelin");
    auto* layout = new QVBoxLayout(panel);
    layout->addWidget(named_label("LabelConfigTitle", " Kavrelin configuration", panel));
    CheckBoxUseAssociatedSettings = named_check_box(
        "CheckBoxUseAssociatedSettings", "Use associated settings",
        "Check to use a special setting file (*.kzs) associated to each project, and stored in the same directory as "
        "the project",
        false, panel);
    CheckBoxAppendResults = named_check_box(
        "CheckBoxAppendResults", "Append results",
        "Check to append the results of each run at the end of the result file. If unchecked, each computation will "
        "erase the content of previous runs on the same project",
        true, panel);
    CheckBoxKeepAMOVANullDistrib =
        named_check_box("CheckBoxKeepAMOVANullDistrib", "Keep AMOVA null distributions", nullptr, false, panel);
    CheckBoxHandlingUnknownGamPhase = named_check_box(
        "CheckBoxHandlingUnknownGamPhase", "Prompt for handling unphased multi-locus data", nullptr, true, panel);
    for (QCheckBox* box : {CheckBoxUseAssociatedSettings, CheckBoxAppendResults, CheckBoxKeepAMOVANullDistrib,
                           CheckBoxHandlingUnknownGamPhase})
      layout->addWidget(box);

    auto* helpers = new QGroupBox("Helper programs", panel);
    helpers->setObjectName("GroupBoxHelperPrograms");
    auto* grid = new QGridLayout(helpers);
    const auto location_label = [helpers](const char* name, const char* caption) {
      QLabel* label = new PathLabel(name, caption, helpers);
      label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      return label;
    };
    // The caption holds until read_config_file puts the configured path in its place.
    // write_config_file later takes the path from the label's text, so the label is the store of
    // the choice and must not be given any other wording.
    LabelTextEditorLocation = location_label("LabelTextEditorLocation", "No text editor selected");
    LabelWebBrowserLocation = location_label("LabelWebBrowserLocation", "No web browser selected");
    const struct {
      const char* label_name;
      const char* label_caption;
      const char* button_name;
      const char* hint;
      QLabel* location;
      void (TMainFormKavrelin::*handler)();
      // The web browser row is built but hidden. Its location label has to exist all the same,
      // since the configuration is read into it and written from it.
      bool visible;
    } rows[] = {{"LabelTextEditor", "Text editor:", "ButtonBrowseTextEditor",
                 "Locate the text editor to be used to view and edit the project file", LabelTextEditorLocation,
                 &TMainFormKavrelin::ButtonBrowseTextEditorClick, true},
                {"LabelWebBrowser", "Web browser:", "ButtonBrowseWebBrowser",
                 "Locate the web browser to be used to output the result file", LabelWebBrowserLocation,
                 &TMainFormKavrelin::ButtonBrowseWebBrowserClick, false}};
    int row = 0;
    for (const auto& r : rows) {
      QLabel* label = named_label(r.label_name, r.label_caption, helpers);
      auto* button = new QPushButton("Browse...", helpers);
      button->setObjectName(r.button_name);
      button->setToolTip(r.hint);
      const auto handler = r.handler;
      connect(button, &QPushButton::clicked, this,
              [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
      grid->addWidget(label, row, 0);
      grid->addWidget(button, row, 1);
      grid->addWidget(r.location, row++, 2);
      for (QWidget* control : std::initializer_list<QWidget*>{label, button, r.location})
        control->setVisible(r.visible);
    }
    grid->setColumnStretch(2, 1);
    layout->addWidget(helpers);
    layout->addStretch(1);
    outer->addWidget(panel);
  }

  TabSheeProjectWizard = add_page("TabSheeProjectWizard", " Project wizard",
                                  "Form allowing one to prepare the skeleton of an empty Kavrelin project");
  build_wizard_page(TabSheeProjectWizard);

  TabSheetImportData = add_page("TabSheetImportData", " Import data",
                                "Tools to import or export data from and into different file formats");
  build_conversion_page(TabSheetImportData);

  TabSheetSumStats = add_page("TabSheetSumStats", " SumStats", nullptr);
  build_sumstat_page(TabSheetSumStats);
}

// ---------------------------------------------------------------------------
// Frame actions and closing

void TMainFormKavrelin::MenuButtonTextClick() {
  // The item's check mark has already changed when this runs.
  const Qt::ToolButtonStyle style = MenuButtonText->isChecked() ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly;
  // Goes by type and not by a list of members, so a button added to the table in build_tool_bar is
  // covered without a change here.
  for (QToolButton* button : ToolBarKavrelinMain->findChildren<QToolButton*>()) button->setToolButtonStyle(style);
}

TAboutBox* TMainFormKavrelin::about_box() {
  // A box in the global pointer goes first and stays owned by whoever put it there. Otherwise the
  // window makes one at the first request and keeps it for later ones. It has two owners, the
  // unique_ptr and its Qt parent: the member is destroyed first and takes the box off the parent's
  // list, so it is deleted once.
  if (AboutBox) return AboutBox;
  if (!own_about_box_) own_about_box_ = std::make_unique<TAboutBox>(this);
  return own_about_box_.get();
}

void TMainFormKavrelin::MenuAboutKavrelinClick() { services_.prompts->show_modal(about_box()); }

// Goes through close() and so through closeEvent, which means that leaving by the menu asks the
// same question about a running computation as the window's close button.
void TMainFormKavrelin::ExitKavrelin() { close(); }

void TMainFormKavrelin::closeEvent(QCloseEvent* event) {
  // Only a refused question clears this. A failure while saving that `guarded` deals with leaves
  // it true, so the window can still be closed when a file cannot be written.
  bool close_now = true;
  guarded([&] {
    if (worker_ && !services_.prompts->ask(this, kavrelin_texts::kNameAndVersion,
                                           "Computations are running. Stop them and close Kavrelin?")) {
      close_now = false;
      return;
    }
    FormClose();
  });
  if (close_now)
    event->accept();
  else
    event->ignore();
}

void TMainFormKavrelin::FormClose() {
  // Turned back to kav_run.kzs before the settings are saved. That is the file the constructor
  // loads the panels from, while a project's own settings file may have been current until now.
  current_settings_path_ = interface_settings_path_;
  save_settings_unasked(kPanelsNotKept);
  write_config_file();
  for (const char* name : {"tree.tmp", "temptree.tmp"}) remove_file((program_folder_ + name).c_str());
  stop_run_and_wait();
}

// The run is stopped at its next abort check and waited for, so that no file
// is left half written.
void TMainFormKavrelin::stop_run_and_wait() {
  // FormClose calls this and the destructor calls it again, so it has to do nothing once no worker
  // is left.
  if (!worker_) return;
  // The request has to come before the release, which waits for the worker. In the other order,
  // closing the window would take as long as the rest of the run.
  request_stop();
  release_worker();
}

// ---------------------------------------------------------------------------
// Configuration file and recent projects

void TMainFormKavrelin::write_config_file() {
  text_editor_path_ = LabelTextEditorLocation->text().toStdString();
  web_browser_path_ = LabelWebBrowserLocation->text().toStdString();
  if (!project_path_.empty()) data_folder_ = folder_part(project_path_);
  WindowConfig config;
  config.use_associated_settings = CheckBoxUseAssociatedSettings->isChecked();
  config.append_results = CheckBoxAppendResults->isChecked();
  config.keep_null_distributions = CheckBoxKeepAMOVANullDistrib->isChecked();
  config.web_browser = web_browser_path_;
  config.text_editor = text_editor_path_;
  config.prompt_unphased_data = CheckBoxHandlingUnknownGamPhase->isChecked();
  ::write_config_file(config_path_, config, program_folder_);
}

void TMainFormKavrelin::read_config_file() {
  WindowConfig config;  // the defaults when there is no file
  ::read_config_file(config_path_, config);
  // The boxes' handlers would load or reset settings on a restored state.
  const QSignalBlocker block_associated(CheckBoxUseAssociatedSettings);
  // The blockers last to the end of the method and so cover the setChecked calls further down, not
  // just the next line.
  const QSignalBlocker block_append(CheckBoxAppendResults);
  const QSignalBlocker block_keep(CheckBoxKeepAMOVANullDistrib);
  const QSignalBlocker block_prompt(CheckBoxHandlingUnknownGamPhase);
  const QSignalBlocker block_prompt_item(MenuPromptForHandlingUnphasedData);
  CheckBoxUseAssociatedSettings->setChecked(config.use_associated_settings);
  CheckBoxAppendResults->setChecked(config.append_results);
  CheckBoxKeepAMOVANullDistrib->setChecked(config.keep_null_distributions);
  web_browser_path_ = config.web_browser;
  LabelWebBrowserLocation->setText(QString::fromStdString(config.web_browser));
  text_editor_path_ = config.text_editor;
  LabelTextEditorLocation->setText(QString::fromStdString(config.text_editor));
  data_folder_ = config.data_folder;
  CheckBoxHandlingUnknownGamPhase->setChecked(config.prompt_unphased_data);
  // The prompt choice is shown twice, in a box and in a menu item. With both blocked neither can
  // bring the other along, so each is set here.
  MenuPromptForHandlingUnphasedData->setChecked(config.prompt_unphased_data);
  // The settings object shows these in the boxes again at the next load:
  // it must hold what the configuration restored.
  calc_settings_.UseAssociatedSettings = config.use_associated_settings ? 1 : 0;
  calc_settings_.AppendResults = config.append_results ? 1 : 0;
  calc_settings_.KeepNullDistrib = config.keep_null_distributions ? 1 : 0;
  // Both radio buttons are blocked although one is checked at the end, since checking one can
  // uncheck the other, and that would send a signal too.
  const QSignalBlocker block_radio_interface(control("RadioButtonUseInterfaceSettings"));
  const QSignalBlocker block_radio_associated(control("RadioButtonUseAssociatedSettings"));
  menu_item("MenuUseAssociatedSettings")->setChecked(config.use_associated_settings);
  menu_item("MenuAppendResults")->setChecked(config.append_results);
  menu_item("MenuKeepAmovaNullDistributions")->setChecked(config.keep_null_distributions);
  check(config.use_associated_settings ? "RadioButtonUseAssociatedSettings" : "RadioButtonUseInterfaceSettings", true);
}

void TMainFormKavrelin::read_recent_projects() {
  // The `::` picks the free function; without it the name would find this method.
  recent_paths_ = ::read_recent_projects(recent_list_path_);
  // With an empty list the menu already shows the placeholder from build_menus, so there is
  // nothing to rebuild.
  if (!recent_paths_.empty()) rebuild_recent_menu();
}

void TMainFormKavrelin::write_recent_projects() { ::write_recent_projects(recent_list_path_, recent_paths_); }

void TMainFormKavrelin::rebuild_recent_menu() {
  // Cuts the list itself and not just the menu, so the next write_recent_projects leaves out the
  // same paths. Those at the end are the ones that go.
  if (recent_paths_.size() > static_cast<std::size_t>(kRecentLimit)) recent_paths_.resize(kRecentLimit);
  for (QAction* old : recent_items_) {
    // removeAction takes the entry out of the menu without deleting it. Without the delete the old
    // actions would pile up with each rebuild.
    MenuRecentProjects->removeAction(old);
    delete old;
  }
  recent_items_.clear();
  if (MenuRecentProjectsEmpty && !recent_paths_.empty()) {
    MenuRecentProjects->removeAction(MenuRecentProjectsEmpty);
    delete MenuRecentProjectsEmpty;
    // The null records that the placeholder is gone: it prevents a second delete here and lets the
    // test at the end make a new one.
    MenuRecentProjectsEmpty = nullptr;
  }
  for (std::size_t k = 0; k < recent_paths_.size(); ++k) {
    // Made without caption or tooltip, because fit_recent_menu sets both for all the entries at
    // once.
    QAction* action = MenuRecentProjects->addAction(QString());
    action->setObjectName(QString("Project%1").arg(k + 1));
    // The entry remembers a position and not a path, so whatever changes the order or the number
    // of the paths has to rebuild the menu, or a click would open another project. Names count
    // from 1: "Project1" has position 0.
    const int position = static_cast<int>(k);
    connect(action, &QAction::triggered, this,
            [this, position] { guarded([this, position] { recent_project_click(position); }); });
    recent_items_.push_back(action);
  }
  fit_recent_menu();
  if (recent_paths_.empty() && !MenuRecentProjectsEmpty) {
    MenuRecentProjectsEmpty = MenuRecentProjects->addAction("(empty)");
    MenuRecentProjectsEmpty->setObjectName("MenuRecentProjectsEmpty");
  }
}

// The recent projects open beside the File menu: on its right where they
// fit between it and the edge of its screen, else on its left, as Qt opens a
// submenu. They take the room of the side with more of it, each entry cut in
// its middle to that room, each tooltip fitted to that screen: for the place
// where the menu bar opens the File menu, and again each time the submenu
// opens, wherever the window stands then.
void TMainFormKavrelin::fit_recent_menu() {
  if (recent_items_.empty()) return;
  // The submenu was made by the File menu's addMenu, which makes that menu its parent.
  QMenu* file = qobject_cast<QMenu*>(MenuRecentProjects->parentWidget());
  QRect at = file->geometry();
  if (!file->isVisible()) {
    // A menu that is not open has no position to go by, so the place is worked out: just below its
    // title in the menu bar, in the size it asks for.
    const QRect title = menuBar()->actionGeometry(file->menuAction());
    at = QRect(menuBar()->mapToGlobal(QPoint(title.left(), title.bottom() + 1)), file->sizeHint());
  }
  const QScreen* shown_on = QGuiApplication::screenAt(at.topLeft());
  // screenAt gives null for a point on no screen, as when the window is partly dragged off the
  // edge; the window's own screen is taken then.
  if (!shown_on) shown_on = screen();
  const QRect area = shown_on->availableGeometry();
  // A menu is kept on its screen.
  if (at.right() > area.right()) at.moveRight(area.right());
  // The left edge is put right last, so a menu wider than the screen starts at the screen's left
  // edge.
  if (at.left() < area.left()) at.moveLeft(area.left());
  // Where its left edge stands on the right: after its entry, by the
  // style's overlap, and never over the File menu (StandBeside).
  const QRect entry = file->actionGeometry(MenuRecentProjects->menuAction());
  const int overlap = file->style()->pixelMetric(QStyle::PM_SubMenuOverlap, nullptr, file);
  // QRect::right() is the last pixel inside, hence the additions of 1. On a screen from 0 to 1919,
  // with the File menu from 100 to 299, its entry ending at 197 and no overlap, the submenu starts
  // at max(300, 298) = 300 and has 1620 pixels. The left side has 100, so `room` is 1620.
  const int right = area.right() + 1 - std::max(at.right() + 1, at.left() + entry.right() + overlap + 1);
  const int left = at.left() - area.left();
  const int room = std::max(right, left);
  for (std::size_t k = 0; k < recent_items_.size(); ++k)
    recent_items_[k]->setToolTip(fitted_tooltip(QString::fromStdString(recent_paths_[k]), shown_on));
  // The menu's margins come beside the captions: what it takes beyond the
  // room is taken off them until it fits.
  const QFontMetrics metrics = MenuRecentProjects->fontMetrics();
  // With a room of 400 and 40 pixels of margins, captions cut to 400 make the menu ask for 440, so
  // the next pass cuts them to 360. A pass that does not end the loop lowers `width` by at least
  // 1, so it stops at the latest when no width is left, even if the menu is still too wide.
  for (int width = room;;) {
    for (std::size_t k = 0; k < recent_items_.size(); ++k)
      recent_items_[k]->setText(file_menu_caption(QString::fromStdString(recent_paths_[k]), metrics, width));
    const int over = MenuRecentProjects->sizeHint().width() - room;
    if (over <= 0 || width <= 0) break;
    width -= over;
  }
}

// A file that must not be offered again as it was: the batch of a stopped
// phase-generation run, whose files are incomplete.
void TMainFormKavrelin::forget_recent_project(const std::string& path) {
  // The path has to match the stored text exactly. If nothing was removed, file and menu are left
  // alone; otherwise the list changes first, and both are then made again from it.
  if (std::erase(recent_paths_, path) == 0) return;
  write_recent_projects();
  rebuild_recent_menu();
}
