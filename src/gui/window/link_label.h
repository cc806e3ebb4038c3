// A label that runs a handler when clicked, drawn as a link.
#pragma once

#include <QLabel>

#include <functional>
#include <utility>

class LinkLabel : public QLabel {
 public:
  LinkLabel(const QString& text, QWidget* parent, std::function<void()> clicked)
      : QLabel(text, parent), clicked_(std::move(clicked)) {
    setStyleSheet("color: blue; text-decoration: underline;");
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    QLabel::mouseReleaseEvent(event);
    clicked_();
  }

 private:
  std::function<void()> clicked_;
};
