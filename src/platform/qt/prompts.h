// Message boxes, file dialogs and modal forms of the window, behind one
// interface so that tests answer them instead of a user (and never block).
#pragma once

#include <QSize>
#include <QString>

class QDialog;
class QWidget;

namespace platform_qt {

class Prompts {
 public:
  virtual ~Prompts() = default;
  // A box with a caption, a text and one OK button.
  virtual void inform(QWidget* parent, const QString& caption, const QString& text) = 0;
  // A question answered Yes (true) or No.
  virtual bool ask(QWidget* parent, const QString& caption, const QString& text) = 0;
  // The file chosen in an open dialog that starts in `folder` (the current
  // folder when empty); empty when cancelled.
  virtual QString open_file_name(QWidget* parent, const QString& title, const QString& filter,
                                 const QString& folder) = 0;
  // The file chosen in a save dialog that proposes `file_name` in `folder`;
  // empty when cancelled. The dialog asks before it chooses a file that
  // exists unless `caller_asks`: the caller then asks its own question.
  virtual QString save_file_name(QWidget* parent, const QString& title, const QString& filter,
                                 const QString& default_suffix, const QString& file_name, const QString& folder,
                                 bool caller_asks) = 0;
  // Shows a form modally; its result code.
  virtual int show_modal(QDialog* dialog) = 0;
};

// The size, frame included, of the box DesktopPrompts::inform shows with
// `text` over `parent`, as Qt lays it out on its screen: whether it fits.
QSize informed_box_size(QWidget* parent, const QString& caption, const QString& text);

// The real boxes and dialogs.
class DesktopPrompts : public Prompts {
 public:
  void inform(QWidget* parent, const QString& caption, const QString& text) override;
  bool ask(QWidget* parent, const QString& caption, const QString& text) override;
  QString open_file_name(QWidget* parent, const QString& title, const QString& filter,
                         const QString& folder) override;
  QString save_file_name(QWidget* parent, const QString& title, const QString& filter, const QString& default_suffix,
                         const QString& file_name, const QString& folder, bool caller_asks) override;
  int show_modal(QDialog* dialog) override;
};

}  // namespace platform_qt
