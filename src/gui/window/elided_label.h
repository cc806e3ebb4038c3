// Labels that show a text of the user's (a project's title, a path) as it
// is, however long: a text too long for the label is drawn cut, and the
// label asks for little width, so that no title or path makes the window
// wider than a small screen. Its text stays the whole text, which the window
// reads back (the conversion's files, the editor, the new project's name),
// and its tooltip shows it whole.
#pragma once

#include <QEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QStyle>

#include <algorithm>

#include "gui/window/plain_text.h"

class ElidedLabel : public QLabel {
 public:
  ElidedLabel(const char* name, const QString& text, QWidget* parent, Qt::TextElideMode cut)
      : QLabel(text, parent), cut_(cut) {
    setObjectName(name);
    setTextFormat(Qt::PlainText);
  }

  // Room for a few characters beside the cut.
  QSize minimumSizeHint() const override {
    QSize least = QLabel::minimumSizeHint();
    const int cut = fontMetrics().horizontalAdvance(QStringLiteral("xxxxx\u2026xxxxx"));
    least.setWidth(std::min(least.width(), cut + 2 * (frameWidth() + margin()) + text_indent()));
    return least;
  }

 protected:
  bool event(QEvent* event) override {
    if (event->type() == QEvent::ToolTip && !text().isEmpty()) {
      show_fitted_tooltip(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
      return true;
    }
    return QLabel::event(event);
  }

  void paintEvent(QPaintEvent* event) override {
    const QRect area = text_area();
    if (fontMetrics().horizontalAdvance(text()) <= area.width()) {
      QLabel::paintEvent(event);
      return;
    }
    QFrame::paintEvent(event);
    QPainter painter(this);
    const Qt::Alignment aligned = QStyle::visualAlignment(layoutDirection(), alignment());
    style()->drawItemText(&painter, area, static_cast<int>(aligned), palette(), isEnabled(),
                          fontMetrics().elidedText(text(), cut_, area.width()), foregroundRole());
  }

 private:
  // As QLabel indents its text: by its indent, or in a frame by half an "x".
  int text_indent() const {
    if (indent() >= 0) return indent();
    return frameWidth() > 0 ? fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 : 0;
  }

  QRect text_area() const {
    QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const Qt::Alignment aligned = QStyle::visualAlignment(layoutDirection(), alignment());
    if (aligned & Qt::AlignLeft) area.setLeft(area.left() + text_indent());
    if (aligned & Qt::AlignRight) area.setRight(area.right() - text_indent());
    return area;
  }

  Qt::TextElideMode cut_;
};

// A path is cut in its middle: its start and its file name stay in sight.
class PathLabel : public ElidedLabel {
 public:
  PathLabel(const char* name, const QString& text, QWidget* parent)
      : ElidedLabel(name, text, parent, Qt::ElideMiddle) {}
};
