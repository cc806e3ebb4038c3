// The real message boxes and dialogs (see prompts.h).
#include "platform/qt/prompts.h"

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>

namespace platform_qt {

void DesktopPrompts::inform(QWidget* parent, const QString& caption, const QString& text) {
  QMessageBox::information(parent, caption, text, QMessageBox::Ok);
}

bool DesktopPrompts::ask(QWidget* parent, const QString& caption, const QString& text) {
  return QMessageBox::question(parent, caption, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
         QMessageBox::Yes;
}

QString DesktopPrompts::open_file_name(QWidget* parent, const QString& title, const QString& filter,
                                      const QString& folder) {
  return QFileDialog::getOpenFileName(parent, title, folder, filter);
}

QString DesktopPrompts::save_file_name(QWidget* parent, const QString& title, const QString& filter,
                                      const QString& default_suffix, const QString& file_name, const QString& folder,
                                      bool caller_asks) {
  QFileDialog dialog(parent, title, folder, filter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, caller_asks);
  dialog.setDefaultSuffix(default_suffix);
  if (!file_name.isEmpty()) dialog.selectFile(file_name);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().front();
}

int DesktopPrompts::show_modal(QDialog* dialog) { return dialog->exec(); }

}  // namespace platform_qt
