#pragma once
// Row operations and option-driven behaviours shared by the editing grids. Data cells are
// rows 1 .. Row_Count() - 1 and columns 1 .. Col_Count() - 1, hidden columns included; the
// row count never changes here.

#include "ui/qt_grid.h"

namespace cfq {

// Replaces the shared Row_Clipboard with the data cells of `row`.
void Copy_Grid_Row(TEdit_Grid& grid, int row);

// Writes Row_Clipboard into `row`. Refuses with message 1502 unless a row was copied from
// this grid (`copy_done`), with 1501 when the clipboard does not fit the grid's columns, and
// asks 1500 before overwriting a row in use (a non-blank cell outside check-box columns).
void Paste_Grid_Row(TEdit_Grid& grid, int row, bool copy_done);

// Moves the rows below `row` up by one; the last row becomes empty.
void Delete_Grid_Row(int row, TEdit_Grid& grid);

// Moves `row` and the rows below it down by one, dropping the last row's content; `row`
// becomes empty, with "Y" in column 1 when `mark_first_column`.
void Insert_Grid_Row(int row, TEdit_Grid& grid, bool mark_first_column);

// With the Double_Click_Auto_Size option, a double click on the header row fits that column.
void Grid_Header_Auto_Size(TEdit_Grid& grid, int row, int col);

// With the Enable_Jump_Field_Tables option, Enter moves to the next cell (to the next row
// after the last column shown, back to row 1 after the last row) and is consumed (key 0).
void Grid_Enter_Next_Cell(TEdit_Grid& grid, int& key);

// Wires the two option behaviours above into a grid's double-click and key events.
void Use_Grid_Options(TEdit_Grid& grid, bool enter_next_cell);

}  // namespace cfq
