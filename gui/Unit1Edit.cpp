// TForm1's manual change (S1Click, ComboBox1Change) and keys (FormKeyDown). All of them work
// during a run as well.
#include <QComboBox>
#include <QKeyEvent>

#include "gui/Unit1.h"

namespace quadrel::gui {

void TForm1::S1Click() {
  model_->OfferTargets();
}

void TForm1::ComboBox1Change() {
  model_->ChooseTarget(ComboBox1->currentText().toStdString());
}

void TForm1::FormKeyDown(int key) {
  if (key == Qt::Key_Delete) {
    model_->DeleteSelectedRows();
  }
  if (key == Qt::Key_Escape) {
    model_->Escape();
  }
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::KeyPress && type != QEvent::KeyRelease) {
    return QMainWindow::eventFilter(watched, event);
  }
  auto* widget = qobject_cast<QWidget*>(watched);
  if (widget == nullptr || widget->window() != this) {
    return QMainWindow::eventFilter(watched, event);
  }
  if (type == QEvent::KeyRelease) {
    key_event_ = nullptr;
    key_receiver_.clear();
    return QMainWindow::eventFilter(watched, event);
  }
  // A key that a control does not take goes on to its parent as the same event; the window
  // takes it once, when it first arrives.
  const int key = static_cast<QKeyEvent*>(event)->key();
  const bool handed_on = event == key_event_ && key == key_code_ && key_receiver_ != nullptr &&
                         widget == key_receiver_->parentWidget();
  key_event_ = event;
  key_code_ = key;
  key_receiver_ = widget;
  if (!handed_on) {
    FormKeyDown(key);
  }
  // The key still goes on to the control it was meant for.
  return false;
}

}  // namespace quadrel::gui
