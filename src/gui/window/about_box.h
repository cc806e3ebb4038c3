// The About box and the unphased-data dialog, the program's two other forms.
#pragma once

#include <QDialog>

class TAboutBox : public QDialog {
  Q_OBJECT

 public:
  explicit TAboutBox(QWidget* parent = nullptr);

 public Q_SLOTS:
  void OKButtonClick();
};

// Asks how unphased genotypes are to be handled when such a project opens;
// its controls come with the settings pages.
class TFormHandlingUnphasedData : public QDialog {
  Q_OBJECT

 public:
  explicit TFormHandlingUnphasedData(QWidget* parent = nullptr);
};

extern TAboutBox* AboutBox;
extern TFormHandlingUnphasedData* FormHandlingUnphasedData;
