// The About box, one of the program's two other forms.
#pragma once

#include <QDialog>

class TAboutBox : public QDialog {
  Q_OBJECT

 public:
  explicit TAboutBox(QWidget* parent = nullptr);

 public Q_SLOTS:
  void OKButtonClick();
};

extern TAboutBox* AboutBox;
