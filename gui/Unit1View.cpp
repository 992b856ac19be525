/*
 * Carries the window model's requests to TForm1's controls, turning UTF-8 std::string texts into
 * QString on the way. Apart from Post, the calls act on the form directly and so belong on its
 * thread; Post queues a task for that thread. The view keeps only a reference to the form, which
 * must outlive it.
 */
#include "gui/Unit1View.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QProgressBar>

#include <utility>

#include "gui/Unit2.h"

namespace quadrel::gui {

void TForm1::View::ShowMessage(const std::string& text) {
  form_.ShowMessage(QString::fromStdString(text));
}

void TForm1::View::ClearResults() {
  form_.Form2->Memo1->clear();
}

void TForm1::View::AppendResult(const std::string& file_name, const std::string& status) {
  form_.Form2->Memo1->appendPlainText(QString::fromStdString(file_name));
  form_.Form2->Memo1->appendPlainText(QString::fromStdString(status));
}

void TForm1::View::ShowResultWindow() {
  form_.ShowResultWindow();
}

void TForm1::View::SetPanelText(int panel, const std::string& text) {
  form_.SetPanelText(panel, QString::fromStdString(text));
}

void TForm1::View::SetProgress(int percent) {
  form_.ProgressBar1->setValue(percent);
}

void TForm1::View::SetClipboardText(const std::string& text) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->clear();
  clipboard->setText(QString::fromStdString(text));
}

void TForm1::View::ShowMode(bool manual) {
  form_.PnlEasy->setVisible(!manual);
  form_.PnlPro->setVisible(manual);
  form_.S1->setEnabled(manual);
}

void TForm1::View::SetTargetChoices(const std::vector<std::string>& names) {
  // Filling the list is not a change of the user's: ComboBox1Change hears only choosing and
  // typing.
  QComboBox* combo = form_.ComboBox1;
  combo->clear();
  for (const std::string& name : names) {
    combo->addItem(QString::fromStdString(name));
  }
  // A combo box selects the first item added to an empty list, so the choice and the edit text are
  // cleared afterwards.
  combo->setCurrentIndex(-1);
  combo->clearEditText();
}

void TForm1::View::ProcessEvents() {
  QCoreApplication::processEvents();
}

void TForm1::View::Post(std::function<void()> task) {
  // Queued even when called on the window's own thread, so Post returns before the task runs.
  QMetaObject::invokeMethod(&form_, std::move(task), Qt::QueuedConnection);
}

void TForm1::View::RunFinished() {
  emit form_.RunFinished();
}

}  // namespace quadrel::gui
