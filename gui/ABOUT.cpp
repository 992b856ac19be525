/*
 * Builds a fixed-size modal dialog entirely in its constructor: a sunken panel holding the icon
 * and three text labels, with an OK button below it. Qt's parent links own every control, so
 * nothing here deletes them.
 */
#include "gui/ABOUT.h"

#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include "app/WindowTexts.h"
#include "gui/FormFont.h"
#include "gui/Translation.h"

namespace quadrel::gui {

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
  setObjectName("AboutBox");
  setWindowTitle(Tr(app::text::kAboutCaption));
  setFont(FormFont(11));
  setModal(true);
  setFixedSize(298, 213);

  Panel1 = new QFrame(this);
  Panel1->setObjectName("Panel1");
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Panel1->setGeometry(8, 8, 281, 161);

  ProgramIcon = new QLabel(Panel1);
  ProgramIcon->setObjectName("ProgramIcon");
  ProgramIcon->setGeometry(8, 8, 65, 57);
  ProgramIcon->setScaledContents(true);
  ProgramIcon->setPixmap(QPixmap(":/quadrel/quadrel.png"));

  // Labels are children of Panel1, so x and y count from the panel's corner, not the dialog's.
  const auto label = [this](const char* name, const QString& text, int x, int y) {
    auto* item = new QLabel(text, Panel1);
    item->setObjectName(name);
    item->move(x, y);
    item->adjustSize();
    return item;
  };
  ProductName = label("ProductName", app::text::kProgramName, 88, 16);
  // The about box's own label as the form design has it, not the programs' version
  // (QUADREL_VERSION, which the console shows).
  Version = label("Version", app::text::kAboutVersion, 88, 35);
  // Wrapping needs a width before the height can be worked out: 281 - 16 = 265 pixels leaves 8 on
  // each side, and the second adjustSize then fits the height to the wrapped lines.
  Comments = label("Comments", Tr(app::text::kAboutComments), 8, 112);
  Comments->setWordWrap(true);
  Comments->setFixedWidth(Panel1->width() - 16);
  Comments->adjustSize();

  OKButton = new QPushButton(app::text::kOk, this);
  OKButton->setObjectName("OKButton");
  OKButton->setGeometry(111, 180, 75, 25);
  OKButton->setDefault(true);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace quadrel::gui
