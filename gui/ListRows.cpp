/*
 * Keeps a table of rows in the top-level items of a tree widget, which is the only store: cell
 * texts are the item's columns, while the row id and picture size sit in data roles of column 0.
 * Calls that take an id search the items from the top, so ids stay good when indexes shift.
 */
#include "gui/ListRows.h"

#include <QSize>
#include <QStringList>
#include <QTreeWidget>

#include <algorithm>

namespace quadrel::gui {
namespace {

app::RowId RowId(const QTreeWidgetItem* item) {
  return item->data(0, ListRows::kRowIdRole).toULongLong();
}

}  // namespace

size_t ListRows::RowCount() const {
  return static_cast<size_t>(list_->topLevelItemCount());
}

// `index` must be below RowCount(), since the item is read without a null check.
app::RowId ListRows::RowIdAt(size_t index) const {
  return RowId(list_->topLevelItem(static_cast<int>(index)));
}

QTreeWidgetItem* ListRows::FindItem(app::RowId id) const {
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = list_->topLevelItem(i);
    if (RowId(item) == id) {
      return item;
    }
  }
  return nullptr;
}

// Rebuilds the row from what the item shows, so texts changed through SetCell come back changed.
std::optional<app::Row> ListRows::FindRow(app::RowId id) const {
  const QTreeWidgetItem* item = FindItem(id);
  if (item == nullptr) {
    return std::nullopt;
  }
  app::Row row;
  for (int column = 0; column < app::kColumnCount; ++column) {
    row.cells[static_cast<size_t>(column)] = item->text(column).toStdString();
  }
  // An item without a stored size gives QSize(-1, -1), which is not valid, and the row keeps its
  // default picture fields.
  const QSize picture = item->data(0, kPictureSizeRole).toSize();
  if (picture.isValid()) {
    row.picture_width = static_cast<uint32_t>(picture.width());
    row.picture_height = static_cast<uint32_t>(picture.height());
  }
  return row;
}

void ListRows::AddRow(app::RowId id, const app::Row& row) {
  QStringList texts;
  for (const std::string& cell : row.cells) {
    texts << QString::fromStdString(cell);
  }
  auto* item = new QTreeWidgetItem(texts);
  item->setData(0, kRowIdRole, static_cast<quint64>(id));
  if (row.picture_width != 0) {
    item->setData(0, kPictureSizeRole,
                  QSize(static_cast<int>(row.picture_width), static_cast<int>(row.picture_height)));
  }
  // The list owns the item from here on.
  list_->addTopLevelItem(item);
}

// An id that is not in the list is ignored.
void ListRows::SetCell(app::RowId id, app::Column column, const std::string& text) {
  if (QTreeWidgetItem* item = FindItem(id)) {
    item->setText(column, QString::fromStdString(text));
  }
}

void ListRows::RemoveRows(const std::vector<app::RowId>& ids) {
  // Goes from the last row up because deleting an item takes it out of the list and moves later
  // ones down: with row 1 of 0 to 2 deleted, the old row 2 becomes 1, already visited.
  for (int i = list_->topLevelItemCount() - 1; i >= 0; --i) {
    QTreeWidgetItem* item = list_->topLevelItem(i);
    if (std::find(ids.begin(), ids.end(), RowId(item)) != ids.end()) {
      delete item;
    }
  }
}

void ListRows::ClearRows() {
  list_->clear();
}

// Ids come in list order, top to bottom, whatever order the rows were selected in.
std::vector<app::RowId> ListRows::SelectedRows() const {
  std::vector<app::RowId> selected;
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = list_->topLevelItem(i);
    if (item->isSelected()) {
      selected.push_back(RowId(item));
    }
  }
  return selected;
}

}  // namespace quadrel::gui
