// The program folder, the manual and the reference (see folders.h).
#include "platform/qt/folders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace platform_qt {

QString program_folder() {
  QString folder = qEnvironmentVariable("KAVR_PROGRAM_FOLDER");
  // A variable set to nothing counts as unset, since both read as an empty string.
  if (folder.isEmpty()) folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
  QDir().mkpath(folder);
  // Must come before the check for the final "/": on Windows "C:\k\" would otherwise get a second
  // separator.
  folder = QDir::fromNativeSeparators(folder);
  if (!folder.endsWith('/')) folder += '/';
  return folder;
}

QString installed_manual() {
  const QString name = QStringLiteral("kavrelin31.pdf");
  const QString installed = QStringLiteral(KAVR_DATA_FOLDER "/") + name;
  // The data folder fixed at build time wins; the standard data locations are searched only when
  // it lacks the manual.
  if (QFileInfo(installed).isFile()) return installed;
  return QStandardPaths::locate(QStandardPaths::GenericDataLocation, QStringLiteral("kavrelin/") + name);
}

QString reference_folder() {
  const QString folder = QStringLiteral(KAVR_SOURCE_FOLDER "/");
  // Both files must be there: one alone gives the empty string.
  return QFileInfo(folder + "README.md").isFile() && QFileInfo(folder + "docs/window.md").isFile() ? folder
                                                                                                    : QString();
}

}  // namespace platform_qt
