// The unphased-data dialog (see unphased_dialog.h).
#include "gui/window/unphased_dialog.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>

#include "gui/window/main_form.h"

// Builds a modal dialog that asks how to treat unphased genotypes and, for the generating choice,
// collects seven options of the GSP algorithm. Each show that the program itself asks for centres
// the dialog on the main window and refills the edits from it. A switch of the radio buttons
// reaches the main window at once, whereas the edited texts travel to it only when OK is pressed.
// The texts stay plain strings here, passed in both directions without being parsed.
TFormHandlingUnphasedData* FormHandlingUnphasedData = nullptr;

namespace {

// Word wrap lets a long sentence break instead of widening the dialog, and the left margin of 20
// sets the text in under its radio button. The parent owns the label, but the caller still has to
// add it to a layout.
QLabel* explanation(const char* name, const char* text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setWordWrap(true);
  QFont italic = label->font();
  italic.setItalic(true);
  label->setFont(italic);
  label->setContentsMargins(20, 0, 0, 0);
  return label;
}

}  // namespace

// The dialog has no Qt parent, so the main window does not own it through Qt's object tree. The
// pointer to the main window is only borrowed: it may be null, which is tested before each use,
// but otherwise it must stay valid as long as the dialog is used.
TFormHandlingUnphasedData::TFormHandlingUnphasedData(TMainFormKavrelin* main_form)
    : QDialog(nullptr), main_form_(main_form) {
  setObjectName("FormHandlingUnphasedData");
  setWindowTitle("Handling of unphased data");
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 6);
  // As large as its texts need in the font used, never smaller.
  layout->setSizeConstraint(QLayout::SetMinimumSize);

  auto* title = new QLabel(" Handling unphased genotypes", this);
  title->setObjectName("LabelHaplotInferencePhaseUnknownTitle");
  title->setStyleSheet("background: #203060; color: white; font-weight: bold; padding: 3px;");
  layout->addWidget(title);
  // The title runs from edge to edge; everything else keeps a margin.
  auto* body = new QVBoxLayout;
  body->setContentsMargins(9, 6, 9, 0);
  layout->addLayout(body);

  auto* choices = new QGroupBox("How should we handle unphased data ?", this);
  choices->setObjectName("GroupBoxHowToHandleUnphaseddata");
  auto* choices_layout = new QVBoxLayout(choices);
  RadioButtonGeneratePhasedKavrelinFiles = new QRadioButton(
      "Generate Kavrelin files with the distribution of gametic phases via the GSP algorithm", choices);
  RadioButtonGeneratePhasedKavrelinFiles->setObjectName("RadioButtonGeneratePhasedKavrelinFiles");
  choices_layout->addWidget(RadioButtonGeneratePhasedKavrelinFiles);
  choices_layout->addWidget(explanation("LabelInfo1",
                                        "Kavrelin will perform a Gibbs sampling using the GSP algorithm, and output the "
                                        "posterior distribution of individuals' phases into a series of *.kzp files",
                                        choices));
  choices_layout->addWidget(explanation("LabelInfo2",
                                        "The analysis of a resulting batch file will allow one to get the distribution "
                                        "of any statistic that explicitly depends on phase, like D' for instance.",
                                        choices));
  RadioButtonNormalHandlingOfUnphasedData =
      new QRadioButton("Consider unphased data as multi-locus data with unknown gametic phase", choices);
  RadioButtonNormalHandlingOfUnphasedData->setObjectName("RadioButtonNormalHandlingOfUnphasedData");
  // Checked before the signals are connected below, so building the dialog does not call
  // choice_changed() or change the main window's option. Both buttons have the same parent, which
  // makes them exclude each other.
  RadioButtonNormalHandlingOfUnphasedData->setChecked(true);
  choices_layout->addWidget(RadioButtonNormalHandlingOfUnphasedData);
  choices_layout->addWidget(explanation("LabelInfo3",
                                        "Kavrelin will handle unphased multi-locus genotypes the old way, and some "
                                        "analyses requiring explicit phase information won't be possible.",
                                        choices));
  body->addWidget(choices);

  GroupBoxGSPOptions = new QGroupBox("Options of the GSP algorithm", this);
  GroupBoxGSPOptions->setObjectName("GroupBoxGSPOptions");
  auto* options = new QFormLayout(GroupBoxGSPOptions);
  // Adds one row and stores the new edit in the member passed by reference. The maximum length
  // also cuts texts set by code: with 4, "9999" is the largest sampling interval that fits. A null
  // hint leaves out the tooltip, and a null label_name leaves the caption without an object name.
  const auto option = [this, options](QLineEdit*& edit, const char* name, const char* text, int max_length,
                                      const char* label, const char* hint, const char* label_name = nullptr) {
    edit = new QLineEdit(text, GroupBoxGSPOptions);
    edit->setObjectName(name);
    edit->setMaxLength(max_length);
    edit->setMaximumWidth(90);
    if (hint) edit->setToolTip(hint);
    auto* caption = new QLabel(label, GroupBoxGSPOptions);
    if (label_name) caption->setObjectName(label_name);
    caption->setBuddy(edit);
    options->addRow(caption, edit);
  };
  option(EditDirichletAlphaPrior, "EditDirichletAlphaPrior", "0.01", 6, "Dirichlet prior alpha value:",
         "A value of 0.01 works well in all cases");
  option(EditEpsilonPrior, "EditEpsilonPrior", "0.01", 6, "Epsilon value:",
         "Use 0.1 for MICROSATELLITE, and 0.01 otherwise");
  option(EditHetSiteInfluenceZone, "EditHetSiteInfluenceZone", "5", 2, "Het. site influence zone:",
         "A value of zero implies that gametic phase will be inferred on the sole basis of heterozygous sites. With a  "
         "negative value, all sites will be used to infer gametic phase. ");
  option(EditGammaValue, "EditGammaValue", "0.01", 6, "Gamma value:",
         "Set to zero for MICROSATELLITE of for a region with  relatively high recombination, or to 0.01 otherwise");
  option(EditSamplingInterval, "EditSamplingInterval", "500", 4, "Sampling interval:",
         "Number of steps in the Markov chain between two consecutive samples");
  option(EditGibbsSamples, "EditGibbsSamples", "2000", 6, "No. of files to generate in the distribution:", nullptr,
         "NumGibbsSamples");
  option(EditBurninSteps, "EditBurninSteps", "100000", 7, "Burnin steps:", nullptr);
  body->addWidget(GroupBoxGSPOptions);
  // Matches the button checked above; no signal is connected yet that would hide the options.
  GroupBoxGSPOptions->hide();
  // Spare height gathers here, above the OK button, rather than between the groups.
  body->addStretch(1);

  auto* ok = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), "OK", this);
  ok->setObjectName("BitBtnOkHandlingUnphasedData");
  ok->setDefault(true);
  body->addWidget(ok, 0, Qt::AlignHCenter);
  RadioButtonNormalHandlingOfUnphasedData->setFocus();

  // One switch toggles both buttons, so choice_changed() runs twice for it, once from each
  // connection.
  connect(RadioButtonGeneratePhasedKavrelinFiles, &QRadioButton::toggled, this,
          &TFormHandlingUnphasedData::RadioButtonGeneratePhasedKavrelinFilesClick);
  connect(RadioButtonNormalHandlingOfUnphasedData, &QRadioButton::toggled, this,
          &TFormHandlingUnphasedData::RadioButtonNormalHandlingOfUnphasedDataClick);
  connect(ok, &QPushButton::clicked, this, &TFormHandlingUnphasedData::BitBtnOkHandlingUnphasedDataClick);
}

// A spontaneous event comes from the window system, for instance when a minimized window is
// restored; returning then keeps the dialog's place and any half-typed options.
void TFormHandlingUnphasedData::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (event->spontaneous()) return;
  // The base class has run by now, so this position replaces one it may have chosen. With a main
  // window of 800 by 600 at (100, 100) and a dialog of 400 by 300, the centres (499, 399) and
  // (199, 149) give (300, 250).
  if (main_form_) move(main_form_->geometry().center() - rect().center());
  UpdateGSPSettings();
}

// Overwrites all seven edits, so texts typed earlier but not confirmed with OK are lost at the
// next show. The radio buttons keep their last choice. Without a main window the constructor's
// defaults remain.
void TFormHandlingUnphasedData::UpdateGSPSettings() {
  if (!main_form_) return;
  const GspTexts texts = main_form_->gsp_edit_texts();
  EditDirichletAlphaPrior->setText(QString::fromStdString(texts.alpha));
  EditHetSiteInfluenceZone->setText(QString::fromStdString(texts.influence_zone));
  EditSamplingInterval->setText(QString::fromStdString(texts.sampling_interval));
  EditBurninSteps->setText(QString::fromStdString(texts.burn_in));
  EditEpsilonPrior->setText(QString::fromStdString(texts.epsilon));
  EditGammaValue->setText(QString::fromStdString(texts.gamma));
  EditGibbsSamples->setText(QString::fromStdString(texts.samples));
}

void TFormHandlingUnphasedData::RadioButtonGeneratePhasedKavrelinFilesClick() { choice_changed(); }
void TFormHandlingUnphasedData::RadioButtonNormalHandlingOfUnphasedDataClick() { choice_changed(); }

// Reads the button's state instead of the signal's argument, since the two buttons report opposite
// values for the same switch.
void TFormHandlingUnphasedData::choice_changed() {
  const bool generate = RadioButtonGeneratePhasedKavrelinFiles->isChecked();
  if (main_form_) main_form_->set_phase_output_option(generate);
  GroupBoxGSPOptions->setVisible(generate);
  // Has to follow the change of visibility: a hidden group takes no room in the layout, so the
  // dialog grows or shrinks to what is now shown.
  adjustSize();
}

void TFormHandlingUnphasedData::BitBtnOkHandlingUnphasedDataClick() {
  // Mirrors UpdateGSPSettings() field by field; an option added to one needs its line in the
  // other.
  GspTexts texts;
  texts.burn_in = EditBurninSteps->text().toStdString();
  texts.sampling_interval = EditSamplingInterval->text().toStdString();
  texts.samples = EditGibbsSamples->text().toStdString();
  texts.alpha = EditDirichletAlphaPrior->text().toStdString();
  texts.epsilon = EditEpsilonPrior->text().toStdString();
  texts.gamma = EditGammaValue->text().toStdString();
  texts.influence_zone = EditHetSiteInfluenceZone->text().toStdString();
  // The window shows whatever goes wrong; the dialog closes all the same.
  if (main_form_) main_form_->unphased_data_chosen(RadioButtonGeneratePhasedKavrelinFiles->isChecked(), texts);
  accept();
}
