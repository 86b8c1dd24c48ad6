#pragma once
// Row operations of the editing grids over a plain table of texts, so that the dialogs, the
// command-line tool and tests share one rule. Data cells are rows 1 .. Row_Count() - 1 and
// columns 1 .. Col_Count() - 1 (row 0 is the header, column 0 the row number), hidden
// columns included; the row count never changes here.

#include <string>
#include <vector>

namespace cfq {

class TGrid_Table {
 public:
  virtual ~TGrid_Table() = default;
  virtual int Row_Count() const = 0;
  virtual int Col_Count() const = 0;
  virtual std::string Cell(int row, int col) const = 0;
  virtual void Set_Cell(int row, int col, const std::string& text) = 0;
  // Check-box columns hold "Y"/"N" and do not make a row count as used.
  virtual bool Is_Check_Column(int col) const = 0;
  // Moves the data cells of row `from` into row `to` (the source keeps its texts).
  virtual void Copy_Row_Cells(int from, int to);
};

// A table held in memory: rows of texts, each Col_Count() long.
class TText_Table : public TGrid_Table {
 public:
  TText_Table(int col_count, int row_count, std::vector<int> check_columns = {});
  int Row_Count() const override { return static_cast<int>(rows_.size()); }
  int Col_Count() const override { return cols_; }
  std::string Cell(int row, int col) const override;
  void Set_Cell(int row, int col, const std::string& text) override;
  bool Is_Check_Column(int col) const override;

 private:
  int cols_;
  std::vector<std::vector<std::string>> rows_;
  std::vector<int> check_columns_;
};

// Replaces `clipboard` with the data cells of `row` (left empty for a row outside the data).
void Copy_Grid_Row(const TGrid_Table& grid, int row, std::vector<std::string>& clipboard);

// What a paste into `row` needs before it may write: message 1502 unless a row was copied
// from this grid (`copy_done`), 1501 when the clipboard does not fit the grid's columns,
// 1500 (a question) when the row is in use (a non-blank cell outside check-box columns),
// 0 when it may write at once.
int Paste_Grid_Row_Check(const TGrid_Table& grid, int row, bool copy_done, const std::vector<std::string>& clipboard);

// Writes the clipboard into `row`; false when it does not fit (row outside or other width).
bool Paste_Grid_Row(TGrid_Table& grid, int row, const std::vector<std::string>& clipboard);

// Moves the rows below `row` up by one; the last row becomes empty.
void Delete_Grid_Row(int row, TGrid_Table& grid);

// Moves `row` and the rows below it down by one, dropping the last row's content; `row`
// becomes empty, with "Y" in column 1 when `mark_first_column`.
void Insert_Grid_Row(int row, TGrid_Table& grid, bool mark_first_column);

}  // namespace cfq
