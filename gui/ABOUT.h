// TAboutBox, the version information opened from the help menu.
#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

namespace quadrel::gui {

class TAboutBox : public QDialog {
  Q_OBJECT

public:
  // Created hidden, over the main window.
  explicit TAboutBox(QWidget* parent);

private:
  // The form's controls; others find them by these object names.
  QFrame* Panel1 = nullptr;
  QLabel* ProgramIcon = nullptr;
  QLabel* ProductName = nullptr;
  QLabel* Version = nullptr;
  QLabel* Comments = nullptr;
  QPushButton* OKButton = nullptr;
};

}  // namespace quadrel::gui
