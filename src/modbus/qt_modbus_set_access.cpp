/*
 * A dialog for editing the Modbus TCP master's read and write rules, with one grid per list on two
 * tabs. Each non-spontaneous show resets the grids, fills them from the project file and keeps a
 * copy in loaded_; Changed() compares the grids with that copy. OK runs the shared checks, asks
 * about rows a save would drop, about replacing a damaged file and about memory-map overlaps, then
 * saves and accepts. Cancel, close and Escape ask before discarding edits. Grids and TModbus_Rules
 * are converted both ways by Rules_To_Grids and Rules_From_Grids, and the row and CSV buttons act
 * on the grid of the current tab.
 */
#include "modbus/qt_modbus_set_access.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QShowEvent>

#include "ui/qt_damaged_file.h"
#include "ui/qt_globals.h"
#include "common/atomic_file.h"
#include "datamap/memory_map.h"
#include "datamap/qt_data_map.h"
#include "lang/message_table.h"
#include "modbus/modbus_csv.h"
#include "ui/qt_grid_rows.h"
#include "ui/qt_prompter.h"
#include "ui/qt_text.h"

namespace cfq {

namespace {

// Client size in pixels; resizeEvent subtracts the title band and the button bar heights from it
// to size the tab control.
constexpr int kClient_Width = 1150;
constexpr int kClient_Height = 600;
constexpr int kTitle_Height = 56;
constexpr int kButton_Bar = 44;

// Texts "0" to "1499", one per byte of the input array (NByte_IN = 1500); Load_From_File uses this
// one list for both the read and the write Position pick lists.
QStringList Position_Items() {
  QStringList items;
  items.reserve(NByte_IN);
  for (int i = 0; i < NByte_IN; ++i) items << QString::number(i);
  return items;
}

// Shows the standard open or save dialog with the filter of message 2518, starting at `proposed`;
// a cancelled dialog gives an empty string, which both CSV buttons check.
QString Csv_File_Dialog(QWidget* parent, bool save, const QString& proposed) {
  const QString filter = QMsg(2518);
  return save ? QFileDialog::getSaveFileName(parent, QString(), proposed, filter)
              : QFileDialog::getOpenFileName(parent, QString(), proposed, filter);
}

// Function-local static, built on first use; both CSV buttons call through it, so whatever
// Set_Csv_File_Chooser stored decides the file.
TCsv_File_Chooser& Csv_Chooser() {
  static TCsv_File_Chooser chooser = Csv_File_Dialog;
  return chooser;
}

}  // namespace

// An empty chooser restores the file dialog, so Csv_Chooser() never holds an empty function.
void Set_Csv_File_Chooser(TCsv_File_Chooser chooser) {
  Csv_Chooser() = chooser ? std::move(chooser) : TCsv_File_Chooser(Csv_File_Dialog);
}

// Builds the tab control with one grid per list, wires every button, then lays them out and sets
// their texts; resizeEvent(nullptr) skips the base handler because there is no real event yet.
TFModbus_TCP_Master_Set_Access::TFModbus_TCP_Master_Set_Access(QWidget* parent)
    : TForm(parent, "FModbus_TCP_Master_Set_Access") {
  Set_Resizable_Client_Size(kClient_Width, kClient_Height);
  Build_Title_Panel(kClient_Width, kTitle_Height);

  PC_Modbus = new QTabWidget(this);
  PC_Modbus->setObjectName("PC_Modbus");
  TS_Modbus_Read = new QWidget;
  TS_Modbus_Read->setObjectName("TS_Modbus_Read");
  TS_Modbus_Write = new QWidget;
  TS_Modbus_Write->setObjectName("TS_Modbus_Write");
  PC_Modbus->addTab(TS_Modbus_Read, QString());
  PC_Modbus->addTab(TS_Modbus_Write, QString());
  // One header row plus 512 rule rows: grid row r is rule r, matching TModbus_Table::Cell(r, col).
  ACG_Modbus_Read = new TEdit_Grid(TS_Modbus_Read, "ACG_Modbus_Read", Read_Columns, Modbus_Rule_Rows + 1);
  ACG_Modbus_Write = new TEdit_Grid(TS_Modbus_Write, "ACG_Modbus_Write", Write_Columns, Modbus_Rule_Rows + 1);
  Setup_Grid(ACG_Modbus_Read, TModbus_List::Read);
  Setup_Grid(ACG_Modbus_Write, TModbus_List::Write);

  Btn_DelRow = New_Button(this, "Btn_DelRow");
  Btn_InsRow = New_Button(this, "Btn_InsRow");
  Btn_CopyRow = New_Button(this, "Btn_CopyRow");
  // Copy and Paste get fixed texts here; Set_Lang sets only their tool tips.
  Btn_CopyRow->setText("Copy Row");
  Btn_PasteRow = New_Button(this, "Btn_PasteRow");
  Btn_PasteRow->setText("Paste Row");
  Btn_Export_CSV = New_Button(this, "Btn_Export_CSV");
  Btn_Import_CSV = New_Button(this, "Btn_Import_CSV");
  Btn_OK = New_Button(this, "Btn_OK");
  Btn_Cancel = New_Button(this, "Btn_Cancel");
  connect(Btn_Export_CSV, &QPushButton::clicked, this, &TFModbus_TCP_Master_Set_Access::Btn_Export_CSVClick);
  connect(Btn_Import_CSV, &QPushButton::clicked, this, &TFModbus_TCP_Master_Set_Access::Btn_Import_CSVClick);
  connect(Btn_OK, &QPushButton::clicked, this, &TFModbus_TCP_Master_Set_Access::Btn_OKClick);
  connect(Btn_Cancel, &QPushButton::clicked, this, &TFModbus_TCP_Master_Set_Access::Btn_CancelClick);
  connect(Btn_DelRow, &QPushButton::clicked, this, &TFModbus_TCP_Master_Set_Access::Btn_DelRowClick);
  connect(Btn_InsRow, &QPushButton::clicked, this, &TFModbus_TCP_Master_Set_Access::Btn_InsRowClick);
  connect(Btn_CopyRow, &QPushButton::clicked, this, &TFModbus_TCP_Master_Set_Access::Btn_CopyRowClick);
  connect(Btn_PasteRow, &QPushButton::clicked, this, &TFModbus_TCP_Master_Set_Access::Btn_PasteRowClick);
  Btn_Data_Map = New_Button(this, "Btn_Data_Map");
  Btn_Assign_Rules = New_Button(this, "Btn_Assign_Rules");
  connect(Btn_Data_Map, &QPushButton::clicked, this, &TFModbus_TCP_Master_Set_Access::Btn_Data_MapClick);
  connect(Btn_Assign_Rules, &QPushButton::clicked, this, &TFModbus_TCP_Master_Set_Access::Btn_Assign_RulesClick);
  resizeEvent(nullptr);
  Set_Lang();
}

// Column 0 is read-only; every other column starts as text before some become checks or pick
// lists.
void TFModbus_TCP_Master_Set_Access::Setup_Grid(TEdit_Grid* grid, TModbus_List list) {
  const bool rd = list == TModbus_List::Read;
  auto set = [grid](int col, TColumn_Kind kind) { grid->Set_Column_Kind(col, kind); };
  set(0, TColumn_Kind::Read_Only);
  for (int col = 1; col < grid->Col_Count(); ++col) set(col, TColumn_Kind::Text);
  for (int col : rd ? std::vector<int>{R_Enable, R_Swap, R_SwapWord}
                    : std::vector<int>{W_Enable, W_OnChange, W_OnCMD, W_Swap, W_SwapWord}) {
    set(col, TColumn_Kind::Check);
    // Ticked exactly when the compiler takes the flag as set ("y" and " Y " enable a rule).
    grid->Model().Set_Check_Rule(col, [list, col](const QString& text) {
      // The tick follows the compiler's reading of the flag, so a read Swap of "y" shows unticked
      // while a write Swap of "y" shows ticked.
      return Modbus_Flag_Is_Set(list, col, text.toStdString());
    });
  }
  // Column indexes in this list: Type is 5 in both lists, Bit is 11 for reads and 13 for writes.
  const int type = rd ? R_Type : W_Type, bit = rd ? R_Bit : W_Bit;
  set(type, TColumn_Kind::Pick);
  // Reads offer four types, writes only two.
  grid->Set_Pick_List(type, rd ? QStringList{"Coil Status", "Input Status", "Holding Register", "Input Register"}
                               : QStringList{"Coil Status", "Holding Register"});
  set(rd ? R_Position : W_Position, TColumn_Kind::Pick);
  set(bit, TColumn_Kind::Pick);
  grid->Set_Pick_List(bit, {"0", "1", "2", "3", "4", "5", "6", "7"});
  // The read Topic column is a pick list but hidden; Load_From_File hides it again and shortens
  // the read hints to match.
  if (rd) {
    set(R_Topic, TColumn_Kind::Pick);
    grid->Set_Column_Hidden(R_Topic, true);
  }
  // Widths that fit what the columns hold, so a whole rule fits the window.
  for (int col = 1; col < grid->Col_Count(); ++col) {
    // 68 px by default, 58 for checks, 110 for the IP, 128 for the Type and 180 for the Mnemonic.
    int w = 68;
    if (grid->Model().Kind(col) == TColumn_Kind::Check) w = 58;
    if (col == (rd ? R_IP_Address : W_IP_Address)) w = 110;
    if (col == type) w = 128;
    if (col == (rd ? R_Mnemonic : W_Mnemonic)) w = 180;
    grid->Set_Col_Width(col, w);
  }
  grid->Number_Rows();
  // A click on the row number selects the whole row (the grid does that); a double click
  // may fit a column.
  Use_Grid_Options(*grid, !rd);
}

// Lays out everything from the current size; with nullptr (from the constructor) the base handler
// is not run.
void TFModbus_TCP_Master_Set_Access::resizeEvent(QResizeEvent* event) {
  if (event) TForm::resizeEvent(event);
  // The tab control fills the space between the title band and the button bar with a 4 px margin;
  // a 600 px height gives 600 - 56 - 44 - 8 = 492 px.
  PC_Modbus->setGeometry(4, kTitle_Height + 4, width() - 8, height() - kTitle_Height - kButton_Bar - 8);
  // Both grids are sized, not only the visible one, so switching tab shows a fitted grid.
  for (TEdit_Grid* g : {ACG_Modbus_Read, ACG_Modbus_Write})
    g->setGeometry(0, 0, PC_Modbus->width() - 6, PC_Modbus->height() - 30);
  const int y = height() - kButton_Bar + 8;
  int x = 8;
  // Six buttons from the left, 118 px apart: x = 8, 126, 244, 362, 480, 598.
  for (QPushButton* b : {Btn_DelRow, Btn_InsRow, Btn_CopyRow, Btn_PasteRow, Btn_Export_CSV, Btn_Import_CSV}) {
    b->setGeometry(x, y, 110, 28);
    x += 118;
  }
  // The data map buttons stand left of OK.
  Btn_Data_Map->setGeometry(width() - 216 - 2 * 106, y, 100, 28);
  // Counted from the right edge; a 1150 px width puts Data Map at 722, Assign Rules at 828, OK at
  // 934 and Cancel at 1042, clear of the last left button ending at 708.
  Btn_Assign_Rules->setGeometry(width() - 216 - 106, y, 100, 28);
  Btn_OK->setGeometry(width() - 216, y, 100, 28);
  Btn_Cancel->setGeometry(width() - 108, y, 100, 28);
}

// All texts come from the message table, so a second call relabels the dialog; the read hints
// number 15 and the write hints 16, as many as the rule columns after column 0.
void TFModbus_TCP_Master_Set_Access::Set_Lang() {
  setWindowTitle(QMsg(1800));
  L_SW_Desc->setText(QMsg(1801));
  Btn_OK->setText(QMsg(1802));
  Btn_Cancel->setText(QMsg(1803));
  Btn_DelRow->setText(QMsg(1804));
  Btn_InsRow->setText(QMsg(1805));
  Btn_OK->setToolTip(QMsg(1863));
  Btn_Cancel->setToolTip(QMsg(1864));
  Btn_DelRow->setToolTip(QMsg(1865));
  Btn_InsRow->setToolTip(QMsg(1866));
  Btn_CopyRow->setToolTip(QMsg(1867));
  Btn_PasteRow->setToolTip(QMsg(1868));
  Btn_Data_Map->setText(QMsg(2300));
  Btn_Data_Map->setToolTip(QMsg(2301));
  Btn_Assign_Rules->setText(QMsg(2306));
  Btn_Assign_Rules->setToolTip(QMsg(2307));
  Btn_Export_CSV->setText(QMsg(2500));
  Btn_Export_CSV->setToolTip(QMsg(2502));
  Btn_Import_CSV->setText(QMsg(2501));
  Btn_Import_CSV->setToolTip(QMsg(2503));
  PC_Modbus->setTabText(0, QMsg(1806));
  PC_Modbus->setTabText(1, QMsg(1807));
  // Header row 0 gets the column titles, cell 0 included.
  for (int c = 0; c < Read_Columns; ++c) ACG_Modbus_Read->Set_Cell(0, c, Msg(Modbus_Column_Title(TModbus_List::Read, c)));
  for (int c = 0; c < Write_Columns; ++c)
    ACG_Modbus_Write->Set_Cell(0, c, Msg(Modbus_Column_Title(TModbus_List::Write, c)));
  Hint_Modbus_Set_Access_Read = Msg_List({1869, 1870, 1871, 1872, 1873, 1874, 1875, 1876, 1877, 1878, 1879, 1880,
                                          1902, 1881, 1882});
  Hint_Modbus_Set_Access_Write = Msg_List({1883, 1884, 1885, 1886, 1887, 1888, 1889, 1890, 1891, 1892, 1893, 1894,
                                           1895, 1896, 1903, 1897});
  ACG_Modbus_Read->Set_Hints(Hint_Modbus_Set_Access_Read);
  ACG_Modbus_Write->Set_Hints(Hint_Modbus_Set_Access_Write);
}

// Copies rows 1..512 and every column from 1 into each grid between Begin_Batch and End_Batch;
// column 0 of a table is never copied, since the grid numbers its own rows.
void TFModbus_TCP_Master_Set_Access::Rules_To_Grids(const TModbus_Rules& rules) {
  const std::pair<TEdit_Grid*, const TModbus_Table*> pairs[] = {{ACG_Modbus_Read, &rules.read},
                                                                {ACG_Modbus_Write, &rules.write}};
  for (auto [grid, table] : pairs) {
    grid->Model().Begin_Batch();
    for (int r = 1; r <= Modbus_Rule_Rows; ++r)
      for (int c = 1; c < table->Columns(); ++c) grid->Set_Cell(r, c, table->Cell(r, c));
    grid->Number_Rows();
    grid->Model().End_Batch();
  }
}

// Starts from empty rules so column 0 holds row numbers, then copies every cell from column 1 on;
// checking, saving, Changed and CSV export all see this result.
TModbus_Rules TFModbus_TCP_Master_Set_Access::Rules_From_Grids() const {
  TModbus_Rules rules = Empty_Modbus_Rules();
  const std::pair<const TEdit_Grid*, TModbus_Table*> pairs[] = {{ACG_Modbus_Read, &rules.read},
                                                                {ACG_Modbus_Write, &rules.write}};
  for (auto [grid, table] : pairs)
    for (int r = 1; r <= Modbus_Rule_Rows; ++r)
      for (int c = 1; c < table->Columns(); ++c) table->Cell(r, c) = grid->Cell(r, c);
  return rules;
}

// Resets both grids to empty rules and the read column layout before loading, so nothing from an
// earlier showing survives; it ends on the read tab.
void TFModbus_TCP_Master_Set_Access::Load_From_File() {
  // While the Topic column is hidden the Mnemonic column, shown at position 14, takes hint 1882.
  Hint_Modbus_Set_Access_Read = Msg_List({1869, 1870, 1871, 1872, 1873, 1874, 1875, 1876, 1877, 1878, 1879, 1880,
                                          1902, 1882});
  ACG_Modbus_Read->Set_Hints(Hint_Modbus_Set_Access_Read);
  PC_Modbus->setCurrentWidget(TS_Modbus_Write);
  ACG_Modbus_Read->Set_Column_Hidden(R_Topic, true);
  ACG_Modbus_Read->Set_Column_Hidden(R_Position, false);
  ACG_Modbus_Read->Set_Column_Hidden(R_Bit, false);
  Rules_To_Grids(Empty_Modbus_Rules());
  PC_Modbus->setCurrentWidget(TS_Modbus_Read);
  // Built on the first call and reused for every later load.
  static const QStringList positions = Position_Items();
  ACG_Modbus_Read->Set_Pick_List(R_Position, positions);
  ACG_Modbus_Write->Set_Pick_List(W_Position, positions);

  // Cleared on each load so an earlier failed load does not linger.
  damaged_ = false;
  try {
    // r.rules holds the rows before any error and at most 512 rules per list, so the grids show
    // what loaded even when damaged_ is set.
    const TModbus_Load_Result r = Load_Modbus_Rules(App().Project.ModbusTCPM_SetAccess_File, List_Publish_Topic);
    Rules_To_Grids(r.rules);
    // Rows left out would be lost by saving, just as a file that did not load at all.
    damaged_ = !r.error.empty() || !r.warning.empty();
    if (!r.error.empty()) Prompter().Error(r.error);
    if (!r.warning.empty()) Prompter().Warning(r.warning);
  } catch (const std::exception& e) {
    // Not well-formed: the grids stay empty and OK asks before replacing the file.
    damaged_ = true;
    Prompter().Error(e.what());
  }
  // Read back from the grids rather than taken from r.rules, so Changed() compares like with like
  // and an unedited dialog counts as unchanged even after a failed load.
  loaded_ = Rules_From_Grids();
  // Paste Row gets false until Copy Row is used again in this showing.
  Do_Copy_In_Read = false;
  Do_Copy_In_Write = false;
}

// Only shows the program asks for reload; a spontaneous show, such as one from the window system,
// keeps the edits.
void TFModbus_TCP_Master_Set_Access::showEvent(QShowEvent* event) {
  TForm::showEvent(event);
  if (!event->spontaneous()) Load_From_File();
}

// On failure it moves to the failing cell: list Write, row 7, col W_Port selects the write tab at
// grid row 7, column 3.
bool TFModbus_TCP_Master_Set_Access::Controllo_dati() {
  const TModbus_Check check = Check_Modbus_Rules(Rules_From_Grids());
  if (check.message.empty()) return true;
  Prompter().Error(check.message);
  // The cell the message is about becomes current, so the user fixes it at once.
  const bool rd = check.list == TModbus_List::Read;
  PC_Modbus->setCurrentWidget(rd ? TS_Modbus_Read : TS_Modbus_Write);
  TEdit_Grid* grid = rd ? ACG_Modbus_Read : ACG_Modbus_Write;
  grid->Set_Current(check.row, check.col);
  grid->setFocus();
  return false;
}

// Each step can stop the save and leave the dialog open: a failed check, a No about dropped rows,
// a damaged file, or overlaps, or a write error. Only after a successful write are damaged_ and
// loaded_ updated.
void TFModbus_TCP_Master_Set_Access::Btn_OKClick() {
  if (!Controllo_dati()) return;
  const TModbus_Rules rules = Rules_From_Grids();
  // Rows from a list's first empty IP on are dropped if they hold anything; an empty IP in read
  // row 4 whose Port is filled, plus data in row 6, gives read = {4, 6}.
  const TModbus_Dropped_Rows dropped = Rows_Not_Saved(rules);
  if (!dropped.empty() && !Prompter().Yes_No_Default_No(Msg_Format(2051, {Rows_Not_Saved_Text(dropped)}))) {
    // Back to the grid, at the first of those rows.
    const bool in_read = !dropped.read.empty();
    PC_Modbus->setCurrentWidget(in_read ? TS_Modbus_Read : TS_Modbus_Write);
    TEdit_Grid* grid = in_read ? ACG_Modbus_Read : ACG_Modbus_Write;
    grid->Set_Current(in_read ? dropped.read.front() : dropped.write.front(), in_read ? R_IP_Address : W_IP_Address);
    return;
  }
  // Asked only when the last load failed or was cut short; a No keeps the dialog open.
  if (damaged_ && !Confirm_Replace_Damaged(App().Project.ModbusTCPM_SetAccess_File)) return;
  // Overlaps are allowed, but the user saves them knowingly.
  std::vector<TMap_Value> values = Map_Values_Of_Rules(rules);
  for (TMap_Value& v : Saved_Slave_Values(App().Project.Project_Path)) values.push_back(std::move(v));
  const TMemory_Map map = Build_Memory_Map(std::move(values));
  if (map.Has_Overlap() && !Prompter().Yes_No_Default_No(Msg(2343) + "\n" + Overlap_Summary(map) + "\n" + Msg(2354)))
    return;
  try {
    // The same topic list as the load, so Index_Topic values are written as they were read.
    Save_Modbus_Rules(App().Project.ModbusTCPM_SetAccess_File, rules, List_Publish_Topic);
  } catch (const TFile_Error& e) {
    Prompter().Error(e.what());
    return;
  }
  damaged_ = false;
  loaded_ = rules;
  accept();
}

// Any text difference counts, so retyping a flag as "y" instead of "Y" is a change even though
// both tick.
bool TFModbus_TCP_Master_Set_Access::Changed() const { return Rules_From_Grids() != loaded_; }

void TFModbus_TCP_Master_Set_Access::Btn_CancelClick() {
  // Unchanged grids close without a question.
  if (Changed() && !Prompter().Yes_No(Msg(1336))) return;
  reject();
}

void TFModbus_TCP_Master_Set_Access::closeEvent(QCloseEvent* event) {
  // Asked only while the dialog is visible; ignoring the event keeps it open.
  if (isVisible() && Changed() && !Prompter().Yes_No(Msg(1336))) {
    event->ignore();
    return;
  }
  TForm::closeEvent(event);
}

void TFModbus_TCP_Master_Set_Access::keyPressEvent(QKeyEvent* event) {
  // Escape reaches here only when no cell editor took it: it acts as Cancel, question included.
  if (event->key() == Qt::Key_Escape) {
    Btn_CancelClick();
    return;
  }
  TForm::keyPressEvent(event);
}

// The write grid when the write tab is current, otherwise the read grid.
TEdit_Grid* TFModbus_TCP_Master_Set_Access::Active_Grid() const {
  return PC_Modbus->currentWidget() == TS_Modbus_Write ? ACG_Modbus_Write : ACG_Modbus_Read;
}

void TFModbus_TCP_Master_Set_Access::Btn_DelRowClick() {
  TEdit_Grid* grid = Active_Grid();
  // The current grid row, which is also the rule number shown in the question.
  const int row = grid->Row();
  if (!Prompter().Yes_No(Msg(1861) + std::to_string(row))) return;
  Delete_Grid_Row(row, *grid);
}

void TFModbus_TCP_Master_Set_Access::Btn_InsRowClick() {
  TEdit_Grid* grid = Active_Grid();
  Insert_Grid_Row(grid->Row(), *grid, true);
}

void TFModbus_TCP_Master_Set_Access::Btn_CopyRowClick() {
  TEdit_Grid* grid = Active_Grid();
  Copy_Grid_Row(*grid, grid->Row());
  // Remembers the source list, so Paste Row passes true only in that same list and false in the
  // other, whose columns differ (16 vs 17).
  Do_Copy_In_Read = grid == ACG_Modbus_Read;
  Do_Copy_In_Write = grid == ACG_Modbus_Write;
}

void TFModbus_TCP_Master_Set_Access::Btn_PasteRowClick() {
  TEdit_Grid* grid = Active_Grid();
  Paste_Grid_Row(*grid, grid->Row(), grid == ACG_Modbus_Read ? Do_Copy_In_Read : Do_Copy_In_Write);
}

// Unlike Rules_To_Grids, it sets only cells whose text differs, inside a TGrid_Batch scope, and
// does not renumber rows.
void TFModbus_TCP_Master_Set_Access::Changed_Cells_To_Grids(const TModbus_Rules& rules) {
  const std::pair<TEdit_Grid*, const TModbus_Table*> pairs[] = {{ACG_Modbus_Read, &rules.read},
                                                                {ACG_Modbus_Write, &rules.write}};
  for (auto [grid, table] : pairs) {
    TGrid_Batch batch(grid->Model());
    for (int r = 1; r <= Modbus_Rule_Rows; ++r)
      for (int c = 1; c < table->Columns(); ++c)
        if (grid->Cell(r, c) != table->Cell(r, c)) grid->Set_Cell(r, c, table->Cell(r, c));
  }
}

// Shows the memory map of the grid rules plus the saved slave values, with a predicate true for
// Modbus values; a chosen value jumps to its rule's Position cell.
void TFModbus_TCP_Master_Set_Access::Btn_Data_MapClick() {
  std::vector<TMap_Value> values = Map_Values_Of_Rules(Rules_From_Grids());
  for (TMap_Value& v : Saved_Slave_Values(App().Project.Project_Path)) values.push_back(std::move(v));
  if (!Data_Map) Data_Map = new TFData_Map(this);
  Data_Map->Set_Map(Build_Memory_Map(std::move(values)),
                    [](const TMap_Value& v) { return v.Source == TMap_Source::Modbus; });
  // Nothing happens when the map is not accepted or no value was chosen (index below 0).
  if (Data_Map->exec() != QDialog::Accepted || Data_Map->Chosen() < 0) return;
  const TMap_Value& v = Data_Map->Map().Values[static_cast<std::size_t>(Data_Map->Chosen())];
  // Input array values belong to read rules and all others to write rules; v.Row is used directly
  // as the grid row.
  const bool read = v.Array == TMap_Array::Input;
  PC_Modbus->setCurrentWidget(read ? TS_Modbus_Read : TS_Modbus_Write);
  TEdit_Grid* grid = read ? ACG_Modbus_Read : ACG_Modbus_Write;
  grid->Set_Current(v.Row, read ? R_Position : W_Position);
  grid->setFocus();
}

// Assign_Rules edits the copy; the changed cells reach the grids only when it does not fail, and
// its text is shown either way.
void TFModbus_TCP_Master_Set_Access::Btn_Assign_RulesClick() {
  TModbus_Rules rules = Rules_From_Grids();
  const TAssign_Result r = Assign_Rules(rules, Saved_Slave_Values(App().Project.Project_Path));
  if (r.Failed) {
    Prompter().Warning(r.Text);
    return;
  }
  Changed_Cells_To_Grids(rules);
  Prompter().Information(r.Text);
}

// Like Rules_To_Grids for a single grid, so a CSV import replaces only the current list.
void TFModbus_TCP_Master_Set_Access::Table_To_Grid(TEdit_Grid* grid, const TModbus_Table& table) {
  grid->Model().Begin_Batch();
  for (int r = 1; r <= Modbus_Rule_Rows; ++r)
    for (int c = 1; c < table.Columns(); ++c) grid->Set_Cell(r, c, table.Cell(r, c));
  grid->Number_Rows();
  grid->Model().End_Batch();
}

void TFModbus_TCP_Master_Set_Access::Btn_Export_CSVClick() {
  const bool rd = Active_Grid() == ACG_Modbus_Read;
  const TModbus_Rules rules = Rules_From_Grids();
  // Named from the current tab: project "Plant" proposes Plant_Modbus_Read.csv in the project
  // folder.
  const std::filesystem::path proposed =
      App().Project.Project_Path / (App().Project.Project_Name + (rd ? "_Modbus_Read.csv" : "_Modbus_Write.csv"));
  const QString chosen = Csv_Chooser()(this, true, To_Q(proposed.string()));
  if (chosen.isEmpty()) return;
  // The grid content is exported whether or not it has been saved or checked.
  const TModbus_Table& table = rd ? rules.read : rules.write;
  try {
    Write_Modbus_Csv(To_Std(chosen), table);
  } catch (const TFile_Error& e) {
    Prompter().Error(e.what());
    return;
  }
  Prompter().Information(Msg_Format(2517, {std::to_string(Modbus_Listed_Rules(table)), To_Std(chosen)}));
}

void TFModbus_TCP_Master_Set_Access::Btn_Import_CSVClick() {
  TEdit_Grid* grid = Active_Grid();
  const bool rd = grid == ACG_Modbus_Read;
  const QString chosen = Csv_Chooser()(this, false, To_Q(App().Project.Project_Path.string()));
  if (chosen.isEmpty()) return;
  // Asks before the current list is replaced.
  if (!Prompter().Yes_No(Msg_Format(2504, {Msg(rd ? 1806 : 1807), To_Std(chosen)}))) return;
  TModbus_Csv_Import imported;
  try {
    imported = Read_Modbus_Csv(rd ? TModbus_List::Read : TModbus_List::Write, To_Std(chosen));
  } catch (const TFile_Error& e) {
    Prompter().Error(e.what());
    return;
  }
  // No rows read: the grid stays as it was and only the error is shown.
  if (!imported.rows_read) {
    Prompter().Error(imported.error);
    return;
  }
  // The whole list is replaced; a notice and an error may come with rows that were read, and an
  // error then takes the place of the success message.
  Table_To_Grid(grid, imported.table);
  if (!imported.notice.empty()) Prompter().Warning(imported.notice);
  if (!imported.error.empty())
    Prompter().Error(imported.error);
  else
    Prompter().Information(Msg_Format(2516, {std::to_string(imported.rules), To_Std(chosen)}));
}

}  // namespace cfq
