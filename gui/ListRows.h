// The rows of the window model kept in the main window's QTreeWidget, ListView1: one top-level
// item per row, its texts the row's cells, its identity and picture size in item data.
#pragma once

#include <Qt>

#include "app/Rows.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace quadrel::gui {

class ListRows : public app::RowStore {
public:
  // Item data role under which each row keeps its identity (a quint64).
  static constexpr int kRowIdRole = Qt::UserRole;
  // H.264 and HEVC rows: the picture's cropped size (QSize), for the names of the manual targets.
  static constexpr int kPictureSizeRole = Qt::UserRole + 1;

  explicit ListRows(QTreeWidget* list) : list_(list) {}

  size_t RowCount() const override;
  app::RowId RowIdAt(size_t index) const override;
  std::optional<app::Row> FindRow(app::RowId id) const override;
  void AddRow(app::RowId id, const app::Row& row) override;
  void SetCell(app::RowId id, app::Column column, const std::string& text) override;
  void RemoveRows(const std::vector<app::RowId>& ids) override;
  void ClearRows() override;
  std::vector<app::RowId> SelectedRows() const override;

  // The item of the row; nullptr when there is none.
  QTreeWidgetItem* FindItem(app::RowId id) const;

private:
  QTreeWidget* list_;
};

}  // namespace quadrel::gui
