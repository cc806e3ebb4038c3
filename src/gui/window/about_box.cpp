// The About box (see about_box.h).
#include "gui/window/about_box.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "gui/window/program_texts.h"

// Builds a small dialog with the program's icon, name, maker and web site above an OK button,
// whose click closes it as accepted. The constructor leaves the global pointer, null at the start,
// as it is.
TAboutBox* AboutBox = nullptr;

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
  setObjectName("AboutBox");
  setWindowTitle("About Kavrelin");
  auto* layout = new QVBoxLayout(this);
  // Qt parents own these widgets and layouts, so none of them needs a delete here.
  auto* panel = new QWidget(this);
  panel->setObjectName("AboutPanel");
  auto* panel_layout = new QHBoxLayout(panel);
  auto* icon = new QLabel(panel);
  icon->setObjectName("ProgramIcon");
  icon->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(48, 48));
  panel_layout->addWidget(icon);
  auto* texts = new QVBoxLayout;
  auto* product = new QLabel(kavrelin_texts::kNameAndVersion, panel);
  product->setObjectName("ProductName");
  texts->addWidget(product);
  texts->addWidget(new QLabel(kavrelin_texts::kMaker, panel));
  texts->addWidget(new QLabel(kavrelin_texts::kWebSite, panel));
  panel_layout->addLayout(texts);
  layout->addWidget(panel);
  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("OKButton");
  // The default button also answers the Enter key, so the box can be left without the mouse.
  ok->setDefault(true);
  layout->addWidget(ok, 0, Qt::AlignHCenter);
  connect(ok, &QPushButton::clicked, this, &TAboutBox::OKButtonClick);
}

void TAboutBox::OKButtonClick() { accept(); }
