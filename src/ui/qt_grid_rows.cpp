#include "ui/qt_grid_rows.h"

#include "ui/qt_globals.h"
#include "lang/message_table.h"
#include "ui/qt_prompter.h"

namespace cfq {

namespace {

bool Is_Blank(const QString& s) { return s.trimmed().isEmpty(); }

bool Is_Data_Row(const TEdit_Grid& grid, int row) { return row >= 1 && row < grid.Row_Count(); }

}  // namespace

void Copy_Grid_Row(TEdit_Grid& grid, int row) {
  std::vector<std::string>& clip = App().Row_Clipboard;
  clip.clear();
  if (!Is_Data_Row(grid, row)) return;
  for (int c = 1; c < grid.Col_Count(); ++c) clip.push_back(grid.Cell(row, c));
}

void Paste_Grid_Row(TEdit_Grid& grid, int row, bool copy_done) {
  if (!copy_done) {
    Prompter().Error(Msg(1502));
    return;
  }
  const std::vector<std::string>& clip = App().Row_Clipboard;
  if (clip.size() != static_cast<std::size_t>(grid.Col_Count() - 1)) {
    Prompter().Error(Msg(1501));
    return;
  }
  if (!Is_Data_Row(grid, row)) return;
  TGrid_Model& m = grid.Model();
  bool in_use = false;
  for (int c = 1; c < grid.Col_Count() && !in_use; ++c)
    in_use = m.Kind(c) != TColumn_Kind::Check && !Is_Blank(m.Cell_Q(row, c));
  if (in_use && !Prompter().Yes_No(Msg(1500))) return;
  TGrid_Batch batch(m);
  for (int c = 1; c < grid.Col_Count(); ++c) m.Set_Cell(row, c, clip[static_cast<std::size_t>(c - 1)]);
}

void Delete_Grid_Row(int row, TEdit_Grid& grid) {
  if (!Is_Data_Row(grid, row)) return;
  TGrid_Model& m = grid.Model();
  TGrid_Batch batch(m);
  const int last = grid.Row_Count() - 1;
  for (int r = row; r < last; ++r)
    for (int c = 1; c < grid.Col_Count(); ++c) m.Set_Cell_Q(r, c, m.Cell_Q(r + 1, c));
  for (int c = 1; c < grid.Col_Count(); ++c) m.Set_Cell_Q(last, c, QString());
}

void Insert_Grid_Row(int row, TEdit_Grid& grid, bool mark_first_column) {
  if (!Is_Data_Row(grid, row)) return;
  TGrid_Model& m = grid.Model();
  TGrid_Batch batch(m);
  for (int r = grid.Row_Count() - 2; r >= row; --r)
    for (int c = 1; c < grid.Col_Count(); ++c) m.Set_Cell_Q(r + 1, c, m.Cell_Q(r, c));
  for (int c = 1; c < grid.Col_Count(); ++c)
    m.Set_Cell_Q(row, c, c == 1 && mark_first_column ? QStringLiteral("Y") : QString());
}

void Grid_Header_Auto_Size(TEdit_Grid& grid, int row, int col) {
  if (App().Settings.Double_Click_Auto_Size && row == 0) grid.Fit_Column(col);
}

void Grid_Enter_Next_Cell(TEdit_Grid& grid, int& key) {
  if (!App().Settings.Enable_Jump_Field_Tables || (key != Qt::Key_Return && key != Qt::Key_Enter)) return;
  const int row = grid.Row();
  const int col = grid.Col();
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
      grid.Set_Current(row < grid.Row_Count() - 1 ? row + 1 : 1, first);
    }
  }
  key = 0;
}

void Use_Grid_Options(TEdit_Grid& grid, bool enter_next_cell) {
  QObject::connect(&grid, &TEdit_Grid::Cell_Double_Clicked, &grid,
                   [&grid](int row, int col) { Grid_Header_Auto_Size(grid, row, col); });
  if (enter_next_cell) grid.Set_Key_Hook([&grid](int& key) { Grid_Enter_Next_Cell(grid, key); });
}

}  // namespace cfq
