// The real message boxes and dialogs (see prompts.h).
#include "platform/qt/prompts.h"

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>

namespace platform_qt {

namespace {

// A box's text names the user's files and says what the core said: it is
// shown as it is, never read as markup.
int plain_box(QWidget* parent, QMessageBox::Icon icon, const QString& caption, const QString& text,
              QMessageBox::StandardButtons buttons, QMessageBox::StandardButton default_button) {
  QMessageBox box(icon, caption, text, buttons, parent);
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(default_button);
  return box.exec();
}

}  // namespace

void DesktopPrompts::inform(QWidget* parent, const QString& caption, const QString& text) {
  plain_box(parent, QMessageBox::Information, caption, text, QMessageBox::Ok, QMessageBox::Ok);
}

bool DesktopPrompts::ask(QWidget* parent, const QString& caption, const QString& text) {
  return plain_box(parent, QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No,
                   QMessageBox::No) == QMessageBox::Yes;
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
