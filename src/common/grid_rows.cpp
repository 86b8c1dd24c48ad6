/*
 * Implements the row operations only through TGrid_Table's virtual cell accessors, so any grid
 * that overrides them shares the same rules; TText_Table is the in-memory store, where reads
 * outside the table give an empty text and writes there are ignored. Copy and paste share a
 * caller-held clipboard vector: Copy_Grid_Row fills it, Paste_Grid_Row_Check picks the message to
 * show, then Paste_Grid_Row writes. Delete and insert shift texts within the fixed row count.
 */
#include "common/grid_rows.h"

#include <algorithm>

#include "common/text_util.h"

namespace cfq {

namespace {

// Row 0 is the header, so it is never copied, pasted, deleted or inserted.
bool Is_Data_Row(const TGrid_Table& grid, int row) { return row >= 1 && row < grid.Row_Count(); }

}  // namespace

void TGrid_Table::Copy_Row_Cells(int from, int to) {
  for (int c = 1; c < Col_Count(); ++c) Set_Cell(to, c, Cell(from, c));
}

// Both counts are raised to at least 1: TText_Table(0, 0) is a 1 x 1 table with only the header
// cell and no data rows.
TText_Table::TText_Table(int col_count, int row_count, std::vector<int> check_columns)
    : cols_(std::max(col_count, 1)),
      rows_(static_cast<std::size_t>(std::max(row_count, 1)), std::vector<std::string>(static_cast<std::size_t>(cols_))),
      check_columns_(std::move(check_columns)) {}

std::string TText_Table::Cell(int row, int col) const {
  if (row < 0 || row >= Row_Count() || col < 0 || col >= cols_) return {};
  return rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
}

void TText_Table::Set_Cell(int row, int col, const std::string& text) {
  if (row < 0 || row >= Row_Count() || col < 0 || col >= cols_) return;
  rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] = text;
}

bool TText_Table::Is_Check_Column(int col) const {
  return std::find(check_columns_.begin(), check_columns_.end(), col) != check_columns_.end();
}

void Copy_Grid_Row(const TGrid_Table& grid, int row, std::vector<std::string>& clipboard) {
  clipboard.clear();
  if (!Is_Data_Row(grid, row)) return;
  for (int c = 1; c < grid.Col_Count(); ++c) clipboard.push_back(grid.Cell(row, c));
}

int Paste_Grid_Row_Check(const TGrid_Table& grid, int row, bool copy_done, const std::vector<std::string>& clipboard) {
  // The order decides the message: with no copy made, even a clipboard of the wrong width gives
  // 1502, not 1501.
  if (!copy_done) return 1502;
  if (clipboard.size() != static_cast<std::size_t>(grid.Col_Count() - 1)) return 1501;
  if (!Is_Data_Row(grid, row)) return 0;
  // Column 0 and the check-box columns are skipped, so a row holding only "Y" or "N" still counts
  // as free.
  for (int c = 1; c < grid.Col_Count(); ++c)
    if (!grid.Is_Check_Column(c) && !Trim_View(grid.Cell(row, c)).empty()) return 1500;
  return 0;
}

bool Paste_Grid_Row(TGrid_Table& grid, int row, const std::vector<std::string>& clipboard) {
  if (!Is_Data_Row(grid, row) || clipboard.size() != static_cast<std::size_t>(grid.Col_Count() - 1)) return false;
  for (int c = 1; c < grid.Col_Count(); ++c) grid.Set_Cell(row, c, clipboard[static_cast<std::size_t>(c - 1)]);
  return true;
}

void Delete_Grid_Row(int row, TGrid_Table& grid) {
  if (!Is_Data_Row(grid, row)) return;
  const int last = grid.Row_Count() - 1;
  // Top-down, so each row is read before it is overwritten; for rows 1..4, deleting 2 copies 3
  // into 2 and 4 into 3, then clears 4.
  for (int r = row; r < last; ++r) grid.Copy_Row_Cells(r + 1, r);
  for (int c = 1; c < grid.Col_Count(); ++c) grid.Set_Cell(last, c, "");
}

void Insert_Grid_Row(int row, TGrid_Table& grid, bool mark_first_column) {
  if (!Is_Data_Row(grid, row)) return;
  // Bottom-up from the next-to-last row, so the last row's texts are the ones overwritten and
  // lost.
  for (int r = grid.Row_Count() - 2; r >= row; --r) grid.Copy_Row_Cells(r, r + 1);
  for (int c = 1; c < grid.Col_Count(); ++c) grid.Set_Cell(row, c, c == 1 && mark_first_column ? "Y" : "");
}

}  // namespace cfq
