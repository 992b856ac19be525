/*
 * Keeps the rows in a vector in list order and finds them by linear search on their identity.
 * Indexes shift when rows are removed, so changes to cells go by RowId. An identity that is gone
 * is passed over silently.
 */
#include "app/Rows.h"

#include <algorithm>

namespace quadrel::app {

// The pointer leads into rows_ and is good only until a row is added or removed.
RowTable::Entry* RowTable::Find(RowId id) {
  const auto found =
      std::find_if(rows_.begin(), rows_.end(), [id](const Entry& entry) { return entry.id == id; });
  return found == rows_.end() ? nullptr : &*found;
}

std::optional<Row> RowTable::FindRow(RowId id) const {
  for (const Entry& entry : rows_) {
    if (entry.id == id) {
      return entry.row;
    }
  }
  return std::nullopt;
}

void RowTable::AddRow(RowId id, const Row& row) {
  rows_.push_back({id, row});
}

void RowTable::SetCell(RowId id, Column column, const std::string& text) {
  if (Entry* entry = Find(id)) {
    entry->row.cells.at(static_cast<size_t>(column)) = text;
  }
}

void RowTable::RemoveRows(const std::vector<RowId>& ids) {
  std::erase_if(rows_, [&ids](const Entry& entry) {
    return std::find(ids.begin(), ids.end(), entry.id) != ids.end();
  });
}

std::vector<RowId> RowTable::SelectedRows() const {
  std::vector<RowId> selected;
  for (const Entry& entry : rows_) {
    if (entry.selected) {
      selected.push_back(entry.id);
    }
  }
  return selected;
}

}  // namespace quadrel::app
