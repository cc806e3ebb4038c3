// Handing files and addresses to other programs (see launcher.h).
#include "platform/qt/launcher.h"

#include <QDesktopServices>
#include <QProcess>

namespace platform_qt {

QString Launcher::environment(const char* name) const { return qEnvironmentVariable(name); }

bool DesktopLauncher::open_url(const QUrl& url) { return QDesktopServices::openUrl(url); }

bool DesktopLauncher::start_program(const QString& program, const QStringList& arguments) {
  return QProcess::startDetached(program, arguments);
}

bool open_in_text_editor(Launcher& launcher, const QString& chosen, const QString& file) {
  if (!chosen.isEmpty() && chosen != QLatin1String("No text editor selected")) {
    // A failed start is not reported, as with any program the user named.
    launcher.start_program(chosen, {file});
    return true;
  }
  for (const char* variable : {"VISUAL", "EDITOR"}) {
    // The variables may carry options ("emacsclient -n"): split, never run by a shell.
    QStringList command = QProcess::splitCommand(launcher.environment(variable));
    if (command.isEmpty()) continue;
    const QString program = command.takeFirst();
    command << file;
    launcher.start_program(program, command);
    return true;
  }
  return launcher.open_url(QUrl::fromLocalFile(file));
}

}  // namespace platform_qt
