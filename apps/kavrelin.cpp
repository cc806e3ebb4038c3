// kavrelin: the window. Opens a project or batch file, runs it through the
// core in a worker thread with its progress shown, and opens the results.
//
//   kavrelin [FILE]     (FILE: a project ".kzp" or batch ".kzb" file to open)
//
// KAVR_PROGRAM_FOLDER names the folder of the window's own files (default:
// the user's configuration folder). Hooks for scripts and tests:
// KAVR_QUIT_AFTER_MS=N closes the window normally after N ms;
// KAVR_SCREENSHOTS=FOLDER saves a picture of every page shown and not yet
// pictured there into FOLDER, and closes the window.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTabWidget>
#include <QTimer>

#include <cstdlib>
#include <exception>

#include "gui/window/about_box.h"
#include "gui/window/main_form.h"
#include "gui/window/program_texts.h"
#include "gui/window/unphased_dialog.h"
#include "platform/qt/launcher.h"
#include "platform/qt/prompts.h"

namespace {

// Pictures of the pages whose tabs show, one PNG per page, named after it; a
// page already pictured in the folder is kept.
void save_page_pictures(TMainFormKavrelin& window, const QString& folder) {
  QDir().mkpath(folder);
  auto* pages = window.findChild<QTabWidget*>("PageControlKavrelin");
  for (int index = 0; index < pages->count(); ++index) {
    const QString file = folder + "/" + pages->widget(index)->objectName() + ".png";
    if (!pages->isTabVisible(index) || QFileInfo::exists(file)) continue;
    pages->setCurrentIndex(index);
    QApplication::processEvents();
    window.grab().save(file);
  }
}

int run_window(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName("kavrelin");
  QApplication::setApplicationDisplayName(kavrelin_texts::kNameAndVersion);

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
  if (arguments.size() > 1) window.open_file_by_name(QDir::fromNativeSeparators(
                                                         QFileInfo(arguments.at(1)).absoluteFilePath())
                                                         .toStdString());

  const QString pictures = qEnvironmentVariable("KAVR_SCREENSHOTS");
  if (!pictures.isEmpty()) {
    QTimer::singleShot(300, &window, [&window, pictures] {
      save_page_pictures(window, pictures);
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
  try {
    return run_window(argc, argv);
  } catch (const std::exception& failure) {
    fprintf(stderr, "kavrelin: %s\n", failure.what());
  } catch (...) {
    fprintf(stderr, "kavrelin: stopped by an unexpected error\n");
  }
  return 1;
}
