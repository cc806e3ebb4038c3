// A label that shows a path. A path too long for the label is drawn with its
// middle left out, so that its start and its file name stay in sight, and the
// label asks for little width: no path makes the window wider than a small
// screen. Its text stays the whole path, which the window reads back (the
// conversion's files, the editor, the new project's name), and its tooltip
// shows the whole path.
#pragma once

#include <QEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

#include <algorithm>

class PathLabel : public QLabel {
 public:
  PathLabel(const char* name, const QString& text, QWidget* parent) : QLabel(text, parent) {
    setObjectName(name);
    // A path is no markup, whatever characters it holds.
    setTextFormat(Qt::PlainText);
  }

  // Room for a few characters on each side of the cut.
  QSize minimumSizeHint() const override {
    QSize least = QLabel::minimumSizeHint();
    const int cut = fontMetrics().horizontalAdvance(QStringLiteral("xxxxx\u2026xxxxx"));
    least.setWidth(std::min(least.width(), cut + 2 * (frameWidth() + margin()) + text_indent()));
    return least;
  }

 protected:
  bool event(QEvent* event) override {
    if (event->type() == QEvent::ToolTip && !text().isEmpty()) {
      QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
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
                          fontMetrics().elidedText(text(), Qt::ElideMiddle, area.width()), foregroundRole());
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
};
