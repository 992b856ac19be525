// The rows of the main window's list: what a row holds, and the store a view keeps them in.
//
// The rows are the window's only list of work, and a row's texts are its data: execute and
// restore read the path and the target from the cells when they reach the row, so whatever the
// list shows at that moment is what is done. Each view keeps the rows in its own list control
// and lets the model reach them through RowStore; RowTable keeps them in memory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quadrel::app {

// Columns of the main window's list. The status column is the row's caption; the others are its
// sub-items 0 to 6, so sub-item i is column i + 1.
enum Column : int {
  kColumnStatus = 0,
  kColumnFileName = 1,      // sub-item 0: the path's last part
  kColumnDirectory = 2,     // sub-item 1: the rest, ending in a separator
  kColumnVersion = 3,       // sub-item 2: "1", "2", "H.264" or "HEVC"
  kColumnSourceAspect = 4,  // sub-item 3
  kColumnTargetAspect = 5,  // sub-item 4
  kColumnInformation = 6,   // sub-item 5
  kColumnStream = 7,        // sub-item 6: "ES", "PS", "TS", "M2TS" or "DVD"
  kColumnCount = 8,
};

// A row's cells in column order, UTF-8.
using RowTexts = std::array<std::string, kColumnCount>;

// A row's identity: a number no other row of the window has had, so that work can find its row
// again after others were removed or added.
using RowId = uint64_t;

struct Row {
  RowTexts cells;
  // H.264 and HEVC rows: the picture shown (cropped), for the names of the manual targets; else 0 x
  // 0.
  uint32_t picture_width = 0;
  uint32_t picture_height = 0;
};

// The list as a view keeps it. Called on the user-interface thread only.
class RowStore {
public:
  virtual ~RowStore() = default;

  virtual size_t RowCount() const = 0;
  // The identity of the row at `index` (below RowCount()).
  virtual RowId RowIdAt(size_t index) const = 0;
  // The row as it stands; nullopt when there is no row of that identity (any more).
  virtual std::optional<Row> FindRow(RowId id) const = 0;
  // Adds a row at the end.
  virtual void AddRow(RowId id, const Row& row) = 0;
  // Sets one cell; nothing when there is no such row.
  virtual void SetCell(RowId id, Column column, const std::string& text) = 0;
  // Removes the rows of these identities that are there.
  virtual void RemoveRows(const std::vector<RowId>& ids) = 0;
  virtual void ClearRows() = 0;
  // The identities of the selected rows, in list order.
  virtual std::vector<RowId> SelectedRows() const = 0;
};

// A RowStore in memory, with a selection of its own.
class RowTable : public RowStore {
public:
  size_t RowCount() const override { return rows_.size(); }
  RowId RowIdAt(size_t index) const override { return rows_.at(index).id; }
  std::optional<Row> FindRow(RowId id) const override;
  void AddRow(RowId id, const Row& row) override;
  void SetCell(RowId id, Column column, const std::string& text) override;
  void RemoveRows(const std::vector<RowId>& ids) override;
  void ClearRows() override { rows_.clear(); }
  std::vector<RowId> SelectedRows() const override;

  // Selects or deselects the row at `index`.
  void Select(size_t index, bool selected = true) { rows_.at(index).selected = selected; }

private:
  struct Entry {
    RowId id;
    Row row;
    bool selected = false;
  };
  Entry* Find(RowId id);

  std::vector<Entry> rows_;
};

}  // namespace quadrel::app
