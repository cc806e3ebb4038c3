// The dialog shown when a project of unphased diploid genotypes opens: either
// the GSP sampler generates a batch of projects, one per sample of the
// individuals' phases (the run starts on OK), or the data are analysed as
// they are. It lives as long as the program and keeps its choice between
// showings; its seven GSP edits start from the settings page's at every
// showing.
#pragma once

#include <QDialog>

class QGroupBox;
class QLineEdit;
class QRadioButton;
class TMainFormKavrelin;

class TFormHandlingUnphasedData : public QDialog {
  Q_OBJECT

 public:
  // Not a child of the main window, whose controls of the same names stay
  // the only ones found there by name.
  explicit TFormHandlingUnphasedData(TMainFormKavrelin* main_form);

 public Q_SLOTS:
  void UpdateGSPSettings();
  void RadioButtonGeneratePhasedKavrelinFilesClick();
  void RadioButtonNormalHandlingOfUnphasedDataClick();
  void BitBtnOkHandlingUnphasedDataClick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void choice_changed();

  TMainFormKavrelin* main_form_;
  QRadioButton* RadioButtonGeneratePhasedKavrelinFiles = nullptr;
  QRadioButton* RadioButtonNormalHandlingOfUnphasedData = nullptr;
  QGroupBox* GroupBoxGSPOptions = nullptr;
  QLineEdit* EditDirichletAlphaPrior = nullptr;
  QLineEdit* EditEpsilonPrior = nullptr;
  QLineEdit* EditHetSiteInfluenceZone = nullptr;
  QLineEdit* EditGammaValue = nullptr;
  QLineEdit* EditSamplingInterval = nullptr;
  QLineEdit* EditGibbsSamples = nullptr;
  QLineEdit* EditBurninSteps = nullptr;
};

extern TFormHandlingUnphasedData* FormHandlingUnphasedData;
