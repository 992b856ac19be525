// TForm1's manual change (S1Click, ComboBox1Change) and keys (FormKeyDown). All of them work
// during a run as well.
#include <QComboBox>
#include <QKeyEvent>
#include <QTreeWidget>

#include "core/mpeg/CodeTables.h"
#include "gui/FileIntake.h"
#include "gui/ResultTexts.h"
#include "gui/RowJob.h"
#include "gui/Translation.h"
#include "gui/Unit1.h"

namespace quadrel::gui {

void TForm1::S1Click() {
  const QList<QTreeWidgetItem*> selected = SelectedRows();
  if (selected.size() != 1) {
    ShowMessage(Tr(text::kSelectOneRow));
    return;
  }
  const int32_t version = RowVersion(selected.front()->text(kColumnVersion).toStdString());
  // The list position of a name is its code. Filling the list is not a change of the user's:
  // ComboBox1Change hears only choosing and typing.
  ComboBox1->clear();
  for (const char* name : AspectNameTable(version)) {
    ComboBox1->addItem(QString::fromUtf8(name));
  }
  ComboBox1->setCurrentIndex(-1);
  ComboBox1->clearEditText();
}

void TForm1::ComboBox1Change() {
  const QList<QTreeWidgetItem*> selected = SelectedRows();
  if (selected.isEmpty()) {
    ShowMessage(Tr(text::kNothingSelected));
    return;
  }
  const QString name = ComboBox1->currentText();
  QTreeWidgetItem* first = selected.front();
  first->setText(kColumnTargetAspect, name);
  first->setText(kColumnStatus, QString::fromStdString(ManualTargetText(name.toStdString())));
}

void TForm1::FormKeyDown(int key) {
  if (key == Qt::Key_Delete) {
    qDeleteAll(ListView1->selectedItems());
  }
  if (key == Qt::Key_Escape) {
    ShowMessage(Tr(text::kEscape));
    abort_requested_ = true;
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

QList<QTreeWidgetItem*> TForm1::SelectedRows() const {
  QList<QTreeWidgetItem*> rows;
  for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = ListView1->topLevelItem(i);
    if (item->isSelected()) {
      rows << item;
    }
  }
  return rows;
}

}  // namespace quadrel::gui
