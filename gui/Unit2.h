// TForm2, the result window: the outcome of the last run, one file name and one status per row.
// It has no close box; its button "了解" closes it and empties the main window's list.
#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace quadrel::gui {

class TForm1;

class TForm2 : public QDialog {
  Q_OBJECT

public:
  // Created hidden, over `form1`, whose list the button empties.
  explicit TForm2(TForm1* form1);

public slots:
  void Button1Click();

private:
  // The main window writes the results into Memo1 as a run goes on.
  friend class TForm1;

  // The form's controls; others find them by these object names.
  QPlainTextEdit* Memo1 = nullptr;
  QPushButton* Button1 = nullptr;
  TForm1* form1_;
};

}  // namespace quadrel::gui
