/*
 * Adapts an editing grid's model to the core's row-table interface and runs the core row
 * operations on it, wrapping each change in a model batch so that the view is told of the whole
 * change once. A paste is checked first and may stop at an error or a question from the prompter
 * before anything is written. The two option behaviours read the application settings each time
 * they run, so a changed option takes effect without wiring the grid again.
 */
#include "ui/qt_grid_rows.h"

#include "common/grid_rows.h"
#include "ui/qt_globals.h"
#include "lang/message_table.h"
#include "ui/qt_prompter.h"

namespace cfq {

namespace {

// The grid's cells as the core row operations see them.
class TModel_Table : public TGrid_Table {
 public:
  // Holds only a reference; every instance below lives for one call, so it never outlives the
  // grid's model.
  explicit TModel_Table(TGrid_Model& m) : m_(m) {}
  int Row_Count() const override { return m_.Row_Count(); }
  int Col_Count() const override { return m_.Col_Count(); }
  std::string Cell(int row, int col) const override { return m_.Cell(row, col); }
  void Set_Cell(int row, int col, const std::string& text) override { m_.Set_Cell(row, col, text); }
  bool Is_Check_Column(int col) const override { return m_.Kind(col) == TColumn_Kind::Check; }
  void Copy_Row_Cells(int from, int to) override {
    // Starts at column 1, so the row number in column 0 stays with its row; hidden columns are
    // copied too, and the QString is passed without a UTF-8 round trip.
    for (int c = 1; c < m_.Col_Count(); ++c) m_.Set_Cell_Q(to, c, m_.Cell_Q(from, c));
  }

 private:
  TGrid_Model& m_;
};

}  // namespace

// The copied cells go into the application-wide Row_Clipboard, which Paste_Grid_Row below reads.
void Copy_Grid_Row(TEdit_Grid& grid, int row) { Copy_Grid_Row(TModel_Table(grid.Model()), row, App().Row_Clipboard); }

void Paste_Grid_Row(TEdit_Grid& grid, int row, bool copy_done) {
  TModel_Table table(grid.Model());
  const std::vector<std::string>& clip = App().Row_Clipboard;
  const int check = Paste_Grid_Row_Check(table, row, copy_done, clip);
  // Both refusals end the paste with an error box and no cell changed.
  if (check == 1502 || check == 1501) {
    Prompter().Error(Msg(check));
    return;
  }
  // Any other check result pastes without asking; a declined question leaves the row as it was.
  if (check == 1500 && !Prompter().Yes_No(Msg(1500))) return;
  // The batch opens only after the checks, so a refused or declined paste opens none; its
  // destructor announces every changed cell once when the function returns.
  TGrid_Batch batch(grid.Model());
  Paste_Grid_Row(table, row, clip);
}

void Delete_Grid_Row(int row, TEdit_Grid& grid) {
  TGrid_Batch batch(grid.Model());
  TModel_Table table(grid.Model());
  Delete_Grid_Row(row, table);
}

void Insert_Grid_Row(int row, TEdit_Grid& grid, bool mark_first_column) {
  TGrid_Batch batch(grid.Model());
  TModel_Table table(grid.Model());
  Insert_Grid_Row(row, table, mark_first_column);
}

// Only the header row counts; a double click on a data cell or on the fixed column's numbers does
// nothing here.
void Grid_Header_Auto_Size(TEdit_Grid& grid, int row, int col) {
  if (App().Settings.Double_Click_Auto_Size && row == 0) grid.Fit_Column(col);
}

void Grid_Enter_Next_Cell(TEdit_Grid& grid, int& key) {
  if (!App().Settings.Enable_Jump_Field_Tables || (key != Qt::Key_Return && key != Qt::Key_Enter)) return;
  const int row = grid.Row();
  const int col = grid.Col();
  // Row() and Col() fall back to row 1 and the first data column, so this skips only a current
  // cell on the header row or in the fixed column.
  if (row > 0 && col > 0) {
    const TGrid_Model& m = grid.Model();
    // Positions count the columns shown; hidden columns are stepped over.
    if (m.Displayed_Position(col) < grid.Visible_Col_Count() - 1) {
      int next = col + 1;
      while (next < grid.Col_Count() && grid.Is_Column_Hidden(next)) ++next;
      grid.Set_Current(row, next);
    } else {
      int first = 1;
      while (first < grid.Col_Count() && grid.Is_Column_Hidden(first)) ++first;
      // From the last row the cursor wraps to row 1, at the first column that is not hidden.
      grid.Set_Current(row < grid.Row_Count() - 1 ? row + 1 : 1, first);
    }
  }
  // The key is consumed even when the cursor did not move (header row or fixed column current), so
  // Enter never reaches the grid's own handling while the option is on.
  key = 0;
}

void Use_Grid_Options(TEdit_Grid& grid, bool enter_next_cell) {
  // The grid is the connection's context, so the connection ends with the grid and the
  // by-reference capture cannot outlive it.
  QObject::connect(&grid, &TEdit_Grid::Cell_Double_Clicked, &grid,
                   [&grid](int row, int col) { Grid_Header_Auto_Size(grid, row, col); });
  // Replaces any key hook set earlier on this grid.
  if (enter_next_cell) grid.Set_Key_Hook([&grid](int& key) { Grid_Enter_Next_Cell(grid, key); });
}

}  // namespace cfq
