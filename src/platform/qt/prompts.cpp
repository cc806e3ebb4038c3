// The real message boxes and dialogs (see prompts.h).
#include "platform/qt/prompts.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFileDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>

#include <algorithm>

#include "platform/qt/text_breaks.h"

namespace platform_qt {

namespace {

// The room a box has: Qt takes the screen the box stands on when first
// shown, which may be the primary one though the parent is on another, so
// the smallest of them holds.
QSize box_room(const QMessageBox& box, const QWidget* parent) {
  QSize room(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  for (const QScreen* screen : {box.screen(), parent ? parent->screen() : nullptr, QGuiApplication::primaryScreen()})
    if (screen) room = room.boundedTo(screen->availableGeometry().size());
  return room;
}

// The pixels a line of a box's text may take: the width Qt keeps a box to
// (half its screen, 500 pixels at most) less its icon, margins and spacing.
// Qt widens a box for a wider word and cuts what passes its screen.
qreal box_line_width(const QMessageBox& box, QSize room) {
  const QStyle* style = box.style();
  const int kept = std::min(500, room.width() / 2);
  const int beside = style->pixelMetric(QStyle::PM_LayoutLeftMargin) +
                     style->pixelMetric(QStyle::PM_LayoutRightMargin) +
                     style->pixelMetric(QStyle::PM_MessageBoxIconSize) +
                     2 * std::max(style->pixelMetric(QStyle::PM_LayoutHorizontalSpacing), 6);
  return std::max(kept - beside, 100);
}

// A box's text names the user's files and says what the core said: it is
// shown as it is, never read as markup, and broken into lines as a tooltip
// is: a word too wide for a line (a long path) is broken, never cut, and a
// path that fits a line stays whole on it. Lines that fit leave Qt nothing
// to wrap, which would break a path after any "/".
// Qt sizes a box to its whole text, so a text taller than two thirds of the
// screen (long paths in several sentences) would push the buttons off it:
// such a text scrolls inside the box instead, its lines narrowed by the
// scroll bar and a gap. The label moves into a scroll area at its place in
// the box's layout, which Qt rebuilds only when the icon or another part is
// set, as no caller here does after the text.
void set_plain_text(QMessageBox& box, QWidget* parent, const QString& text) {
  box.setTextFormat(Qt::PlainText);
  QLabel* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  const QFont font = label ? label->font() : box.font();
  const QSize room = box_room(box, parent);
  const qreal width = box_line_width(box, room);
  box.setText(broken_to_fit(text, font, width));
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  const int most = room.height() * 2 / 3;
  if (!label || !grid || label->sizeHint().height() <= most) return;
  // The bar and a gap as wide as the layout's spacing beside it.
  const int bar = box.style()->pixelMetric(QStyle::PM_ScrollBarExtent) +
                  std::max(box.style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing), 6);
  box.setText(broken_to_fit(text, font, std::max<qreal>(width - bar, 100)));
  auto* scroll = new QScrollArea(&box);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setBackgroundRole(QPalette::Window);
  scroll->viewport()->setAutoFillBackground(false);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  delete grid->replaceWidget(label, scroll);
  label->setAutoFillBackground(false);
  scroll->setWidget(label);
  scroll->setWidgetResizable(true);
  scroll->setFixedHeight(most);
  scroll->setMinimumWidth(label->sizeHint().width() + bar);
}

int plain_box(QWidget* parent, QMessageBox::Icon icon, const QString& caption, const QString& text,
              QMessageBox::StandardButtons buttons, QMessageBox::StandardButton default_button) {
  QMessageBox box(icon, caption, QString(), buttons, parent);
  set_plain_text(box, parent, text);
  box.setDefaultButton(default_button);
  return box.exec();
}

}  // namespace

QSize informed_box_size(QWidget* parent, const QString& caption, const QString& text) {
  QMessageBox box(QMessageBox::Information, caption, QString(), QMessageBox::Ok, parent);
  set_plain_text(box, parent, text);
  // Qt lays a box out for its screen when it is shown.
  box.show();
  QCoreApplication::processEvents();
  const QSize size = box.frameGeometry().size();
  box.hide();
  return size;
}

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
