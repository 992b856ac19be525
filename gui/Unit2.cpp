/*
 * Builds the result window, a memo that takes the spare height above one button, and handles that
 * button. The main window is both its Qt parent, which deletes it, and the target of the button's
 * ClearList call.
 */
#include "gui/Unit2.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/WindowTexts.h"
#include "gui/FormFont.h"
#include "gui/Translation.h"
#include "gui/Unit1.h"

namespace quadrel::gui {

// CustomizeWindowHint drops the default title bar buttons, so only the title remains.
TForm2::TForm2(TForm1* form1)
    : QDialog(form1, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), form1_(form1) {
  setObjectName("Form2");
  setWindowTitle(Tr(app::text::kResultCaption));
  setFont(FormFont(11));
  setModal(true);

  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName("Memo1");
  QPalette palette = Memo1->palette();
  palette.setColor(QPalette::Base, QColor(255, 251, 240));  // cream
  Memo1->setPalette(palette);

  Button1 = new QPushButton(Tr(app::text::kAcknowledge), this);
  Button1->setObjectName("Button1");
  Button1->setFixedHeight(25);
  connect(Button1, &QPushButton::clicked, this, &TForm2::Button1Click);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(Memo1, 1);
  layout->addWidget(Button1);
  resize(385, 238);
}

void TForm2::Button1Click() {
  accept();
  form1_->ClearList();
}

}  // namespace quadrel::gui
