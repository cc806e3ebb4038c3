// kavrelin: the window. Opens a project or batch file, runs it through the
// core in a worker thread with its progress shown, and opens the results.
//
//   kavrelin [FILE]     (FILE: a project ".kzp" or batch ".kzb" file to open)
//
// KAVR_PROGRAM_FOLDER names the folder of the window's own files (default:
// the user's configuration folder). Hooks for scripts and tests:
// KAVR_QUIT_AFTER_MS=N closes the window normally after N ms;
// KAVR_SCREENSHOTS=FOLDER saves a picture of every page shown, of every
// settings panel and of both dialogs, when not yet pictured there, into
// FOLDER, and closes the window.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <cstdlib>
#include <exception>

#include "gui/window/about_box.h"
#include "gui/window/main_form.h"
#include "gui/window/unphased_dialog.h"
#include "platform/core/file_size_limit.h"
#include "platform/qt/launcher.h"
#include "platform/qt/prompts.h"

namespace {

// Pictures of the pages whose tabs show, one PNG per page, named after it,
// the settings page once per panel ("TabSheetSettings_<panel>.png"); then
// the About box and the unphased-data dialog with its GSP options. A picture
// already in the folder is kept.
void save_pictures(TMainFormKavrelin& window, const QList<QDialog*>& dialogs, const QString& folder) {
  QDir().mkpath(folder);
  const auto save = [&folder](QWidget& widget, const QString& name) {
    const QString file = folder + "/" + name + ".png";
    if (QFileInfo::exists(file)) return;
    QApplication::processEvents();
    widget.grab().save(file);
  };
  auto* pages = window.findChild<QTabWidget*>("PageControlKavrelin");
  auto* panels = window.findChild<QStackedWidget*>("PanelSettingsPanes");
  for (int index = 0; index < pages->count(); ++index) {
    if (!pages->isTabVisible(index)) continue;
    QWidget* page = pages->widget(index);
    pages->setCurrentIndex(index);
    save(window, page->objectName());
    if (!panels || !page->isAncestorOf(panels)) continue;
    // Each panel through its node of the settings tree, then those that only
    // links reach.
    auto* tree = window.findChild<QTreeWidget*>("TreeViewSettings");
    QTreeWidgetItem* selected = tree->currentItem();
    for (QTreeWidgetItemIterator node(tree); *node; ++node) {
      tree->setCurrentItem(*node);
      save(window, page->objectName() + "_" + panels->currentWidget()->objectName());
    }
    for (int panel = 0; panel < panels->count(); ++panel) {
      panels->setCurrentIndex(panel);
      save(window, page->objectName() + "_" + panels->widget(panel)->objectName());
    }
    tree->setCurrentItem(selected);
  }
  // The unphased-data dialog with its options, as a phase-generation run is
  // set up; the settings page's option that the choice sets is put back.
  auto* output_option = window.findChild<QAbstractButton*>("CheckBoxOutputFiles");
  const bool output_was_on = output_option && output_option->isChecked();
  for (QDialog* dialog : dialogs) {
    dialog->show();
    auto* generate = dialog->findChild<QAbstractButton*>("RadioButtonGeneratePhasedKavrelinFiles");
    auto* normal = dialog->findChild<QAbstractButton*>("RadioButtonNormalHandlingOfUnphasedData");
    if (generate) generate->click();
    save(*dialog, dialog->objectName());
    if (normal) normal->click();
    dialog->hide();
  }
  if (output_option) output_option->setChecked(output_was_on);
}

int run_window(int argc, char** argv) {
  QApplication application(argc, argv);
  // No display name: the platform would add it to every caption, after the
  // name and version the window's caption starts with.
  QApplication::setApplicationName("kavrelin");

  platform_qt::DesktopPrompts prompts;
  platform_qt::DesktopLauncher launcher;
  TMainFormKavrelin window(WindowServices{&prompts, &launcher, {}});
  MainFormKavrelin = &window;
  TAboutBox about(&window);
  AboutBox = &about;
  TFormHandlingUnphasedData unphased(&window);
  FormHandlingUnphasedData = &unphased;

  window.show();
  const QStringList arguments = QApplication::arguments();
  if (arguments.size() > 1)
    window.open_file_named_at_start(
        QDir::fromNativeSeparators(QFileInfo(arguments.at(1)).absoluteFilePath()).toStdString());

  const QString pictures = qEnvironmentVariable("KAVR_SCREENSHOTS");
  if (!pictures.isEmpty()) {
    QTimer::singleShot(300, &window, [&window, pictures] {
      save_pictures(window, {AboutBox, FormHandlingUnphasedData}, pictures);
      window.close();
    });
  }
  bool quit_hook = false;
  const int quit_after = qEnvironmentVariableIntValue("KAVR_QUIT_AFTER_MS", &quit_hook);
  if (quit_hook && quit_after >= 0) QTimer::singleShot(quit_after, &window, &QWidget::close);

  const int status = QApplication::exec();
  AboutBox = nullptr;
  FormHandlingUnphasedData = nullptr;
  MainFormKavrelin = nullptr;
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // A file-size limit fails the write (the run's file named) instead of
  // ending the window; the programs it starts get the signal's default back.
  platform::make_file_size_limit_a_write_error();
  try {
    return run_window(argc, argv);
  } catch (const std::exception& failure) {
    fprintf(stderr, "kavrelin: %s\n", failure.what());
  } catch (...) {
    fprintf(stderr, "kavrelin: stopped by an unexpected error\n");
  }
  return 1;
}
