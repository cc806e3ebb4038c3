// What the window hands to other programs: pages and documents to the
// desktop's choice, files to a text editor started with an argument list (no
// shell, so no character of a path is ever interpreted). Behind an interface
// so that tests record what would open.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

namespace platform_qt {

class Launcher {
 public:
  virtual ~Launcher() = default;
  // True when the desktop took the address.
  virtual bool open_url(const QUrl& url) = 0;
  // True when the program was started.
  virtual bool start_program(const QString& program, const QStringList& arguments) = 0;
  // An environment variable of the window's process (tests give their own).
  virtual QString environment(const char* name) const;
};

class DesktopLauncher : public Launcher {
 public:
  bool open_url(const QUrl& url) override;
  bool start_program(const QString& program, const QStringList& arguments) override;
};

// Opens `file` in the chosen text editor, else in $VISUAL, else in $EDITOR
// (each with the file as its one last argument), else through the desktop.
// `chosen` counts when it is neither empty nor "No text editor selected".
// False only when nothing could take the file.
bool open_in_text_editor(Launcher& launcher, const QString& chosen, const QString& file);

}  // namespace platform_qt
