/*
 * Builds the PDO mapping dialog and its insert dialog, and feeds both grids from a
 * TPDO_Mapping_Session that FormShow creates anew on each showing. Each check, add or remove goes
 * to the session first; only then are the affected grid rows redrawn from it, so the grids never
 * hold a state of their own. Row 0 of every grid is the header, so grid row r shows PDO, entry or
 * candidate r - 1. The current row of the PDO grid decides what the entry grid shows, recorded in
 * shown_pdo_, and the insert dialog is made on first use and reused after that.
 */
#include "ecat/qt_pdo_mapping.h"

#include <QShowEvent>
#include <algorithm>

#include "ui/qt_prompter.h"
#include "ui/qt_text.h"

namespace cfq {

namespace {

constexpr int kTitle_Height = 56;
constexpr int kMap_Width = 960;
constexpr int kInsert_Width = 660;
// Both dialogs share this client height and the title height above.
constexpr int kClient_Height = 337;
constexpr int kButtons_X = 416, kButton_Width = 100;  // Add and Remove, between the grids
constexpr int kMap_Columns = 4;
constexpr int kEntry_Columns = 5;
// Column indices of the PDO grid; M_Selected holds "Y" or "N" and becomes a check column.
constexpr int M_Selected = 0, M_Name = 1, M_IO = 2, M_Editable = 3;

// Shared by the insert dialog and the entry grid of the mapping dialog, so both list name, index,
// subindex, bit size and data type in the same column order.
TEdit_Grid* Entry_Grid(QWidget* parent, const char* name) {
  auto* g = new TEdit_Grid(parent, name, kEntry_Columns, 2, 0);
  for (int c = 0; c < kEntry_Columns; ++c) g->Set_Column_Kind(c, TColumn_Kind::Read_Only);
  g->Set_Row_Select(true);
  g->setSelectionMode(QAbstractItemView::SingleSelection);
  const int widths[kEntry_Columns] = {180, 70, 70, 60, 90};
  for (int c = 0; c < kEntry_Columns; ++c) g->Set_Col_Width(c, widths[c]);
  return g;
}

// Keeps the header row and one blank row; callers then grow the grid to max(n, 1) + 1 rows, so an
// empty list still shows one blank row.
void Clear_To_One_Row(TEdit_Grid* g) {
  g->Set_Row_Count(2);
  for (int c = 0; c < g->Col_Count(); ++c) g->Set_Cell(1, c, "");
}

}  // namespace

TFEtherCATMaster_PDO_Map_Insert::TFEtherCATMaster_PDO_Map_Insert(QWidget* parent)
    : TForm(parent, "FEtherCATMaster_PDO_Map_Insert") {
  Set_Resizable_Client_Size(kInsert_Width, kClient_Height);
  Build_Title_Panel(kInsert_Width, kTitle_Height);
  ACG_PDO_Insert = Entry_Grid(this, "ACG_PDO_Insert");
  ACG_PDO_Insert->setGeometry(8, kTitle_Height + 8, kInsert_Width - 16, kClient_Height - kTitle_Height - 60);
  // A double click on a variable chooses it.
  connect(ACG_PDO_Insert, &TEdit_Grid::Cell_Double_Clicked, this, [this](int row, int) {
    // Row 0 is the header, so a double click there chooses nothing.
    if (row > 0) Btn_OKClick();
  });
  Btn_OK = New_Button(this, "Btn_OK");
  Btn_OK->setGeometry(kInsert_Width - 216, kClient_Height - 40, 100, 28);
  Btn_Cancel = New_Button(this, "Btn_Cancel");
  Btn_Cancel->setGeometry(kInsert_Width - 108, kClient_Height - 40, 100, 28);
  Anchor(ACG_PDO_Insert, 0, 1, 0, 1);
  for (QWidget* b : {Btn_OK, Btn_Cancel}) Anchor(b, 1, 0, 1, 0);
  connect(Btn_OK, &QPushButton::clicked, this, &TFEtherCATMaster_PDO_Map_Insert::Btn_OKClick);
  connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
  Set_Lang();
}

void TFEtherCATMaster_PDO_Map_Insert::Set_Lang() {
  setWindowTitle(QMsg(5800));
  L_SW_Desc->setText(QMsg(5801));
  Btn_OK->setText(QMsg(5802));
  Btn_OK->setToolTip(QMsg(5803));
  Btn_Cancel->setText(QMsg(5804));
  Btn_Cancel->setToolTip(QMsg(5805));
  for (int c = 0; c < kEntry_Columns; ++c) ACG_PDO_Insert->Set_Cell(0, c, Msg(5806 + c));
  ACG_PDO_Insert->Set_Hints(Msg_Range(5811, 5815));
}

void TFEtherCATMaster_PDO_Map_Insert::Fill(const std::vector<const TPDOMapVar*>& candidates) {
  // count_ bounds Selected_Candidate, so the blank row of an empty list gives -1.
  count_ = static_cast<int>(candidates.size());
  {
    TGrid_Batch batch(ACG_PDO_Insert->Model());
    Clear_To_One_Row(ACG_PDO_Insert);
    // Three candidates give 4 rows; none gives 2, the header and one blank row.
    ACG_PDO_Insert->Set_Row_Count(std::max(count_, 1) + 1);
    for (int r = 1; r <= count_; ++r) {
      const TPDOMapVar& v = *candidates[static_cast<std::size_t>(r - 1)];
      const std::string cells[kEntry_Columns] = {v.Name, v.Index_, v.SubIndex, v.BitSize, v.DataType};
      for (int c = 0; c < kEntry_Columns; ++c) ACG_PDO_Insert->Set_Cell(r, c, cells[c]);
    }
  }
  ACG_PDO_Insert->clearSelection();
  // Making the first candidate current lets OK accept without a click, since Selected_Candidate
  // reads the current index.
  if (count_ > 0) {
    ACG_PDO_Insert->Set_Current(1, 0);
    ACG_PDO_Insert->selectRow(0);
  }
}

int TFEtherCATMaster_PDO_Map_Insert::Selected_Candidate() const {
  const QModelIndex current = ACG_PDO_Insert->currentIndex();
  if (!current.isValid()) return -1;
  // Grid_Row gives the grid row with the header as 0; current grid row 3 is candidate 2.
  const int candidate = ACG_PDO_Insert->Model().Grid_Row(current) - 1;
  return candidate >= 0 && candidate < count_ ? candidate : -1;
}

void TFEtherCATMaster_PDO_Map_Insert::Btn_OKClick() {
  // Without a valid candidate the dialog stays open.
  if (Selected_Candidate() >= 0) accept();
}

TFEtherCATMaster_PDO_Mapping::TFEtherCATMaster_PDO_Mapping(QWidget* parent)
    : TForm(parent, "FEtherCATMaster_PDO_Mapping") {
  Set_Resizable_Client_Size(kMap_Width, kClient_Height);
  Build_Title_Panel(kMap_Width, kTitle_Height);
  const int grid_top = kTitle_Height + 8;
  // 337 - 64 - 48 leaves a grid height of 225.
  const int grid_height = kClient_Height - grid_top - 48;

  ACG_PDO_Map = new TEdit_Grid(this, "ACG_PDO_Map", kMap_Columns, 2, 0);
  for (int c = 0; c < kMap_Columns; ++c) ACG_PDO_Map->Set_Column_Kind(c, TColumn_Kind::Read_Only);
  // Set after the read-only loop, so only this column takes checks.
  ACG_PDO_Map->Set_Column_Kind(M_Selected, TColumn_Kind::Check);
  ACG_PDO_Map->setSelectionMode(QAbstractItemView::SingleSelection);
  ACG_PDO_Map->setGeometry(8, grid_top, 400, grid_height);
  const int map_widths[kMap_Columns] = {70, 170, 70, 70};
  for (int c = 0; c < kMap_Columns; ++c) ACG_PDO_Map->Set_Col_Width(c, map_widths[c]);

  Btn_AddPDO = New_Button(this, "Btn_AddPDO");
  Btn_AddPDO->setGeometry(416, grid_top + 40, 100, 28);
  Btn_DeletePDO = New_Button(this, "Btn_DeletePDO");
  Btn_DeletePDO->setGeometry(416, grid_top + 80, 100, 28);

  ACG_Desc_PDO = Entry_Grid(this, "ACG_Desc_PDO");
  ACG_Desc_PDO->setGeometry(524, grid_top, kMap_Width - 532, grid_height);

  Btn_OK = New_Button(this, "Btn_OK");
  Btn_OK->setGeometry(kMap_Width - 216, kClient_Height - 40, 100, 28);
  Btn_Cancel = New_Button(this, "Btn_Cancel");
  Btn_Cancel->setGeometry(kMap_Width - 108, kClient_Height - 40, 100, 28);
  // The PDO list takes a third of any extra width, the entries of the PDO the rest.
  Anchor(ACG_PDO_Map, 0, 0.35, 0, 1);
  // The buttons move by the PDO list's share of extra width, so they stay between the two grids.
  for (QWidget* b : {Btn_AddPDO, Btn_DeletePDO}) Anchor(b, 0.35, 0, 0, 0);
  Anchor(ACG_Desc_PDO, 0.35, 0.65, 0, 1);
  for (QWidget* b : {Btn_OK, Btn_Cancel}) Anchor(b, 1, 0, 1, 0);

  // FormShow clears the current index, so the entry grid starts empty and fills on the first click
  // on a PDO.
  connect(ACG_PDO_Map->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this] { Show_Data_PDO(Current_PDO()); });
  connect(ACG_PDO_Map, &TEdit_Grid::Check_Changed, this, &TFEtherCATMaster_PDO_Mapping::ACG_PDO_MapCheckBoxChange);
  connect(Btn_AddPDO, &QPushButton::clicked, this, &TFEtherCATMaster_PDO_Mapping::Insert_PDO);
  connect(Btn_DeletePDO, &QPushButton::clicked, this, &TFEtherCATMaster_PDO_Mapping::Remove_PDO);
  // OK accepts without checks; the caller takes the session through Take_Session afterwards.
  connect(Btn_OK, &QPushButton::clicked, this, &QDialog::accept);
  connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
  Set_Lang();
}

void TFEtherCATMaster_PDO_Mapping::Set_Lang() {
  setWindowTitle(QMsg(5700));
  L_SW_Desc->setText(QMsg(5701));
  // Each button's caption is message m and its tooltip m + 1, e.g. 5706 and 5707 for Add.
  const std::pair<QPushButton*, int> buttons[] = {
      {Btn_OK, 5702}, {Btn_Cancel, 5704}, {Btn_AddPDO, 5706}, {Btn_DeletePDO, 5708}};
  for (auto [b, m] : buttons) {
    b->setText(QMsg(m));
    b->setToolTip(QMsg(m + 1));
  }
  for (int c = 0; c < kMap_Columns; ++c) ACG_PDO_Map->Set_Cell(0, c, Msg(5710 + c));
  for (int c = 0; c < kEntry_Columns; ++c) ACG_Desc_PDO->Set_Cell(0, c, Msg(5718 + c));
  ACG_PDO_Map->Set_Hints(Msg_Range(5714, 5717));
  ACG_Desc_PDO->Set_Hints(Msg_Range(5723, 5727));
  // Longer captions widen the buttons between the grids; the entry grid gives up the room.
  const int grid_top = kTitle_Height + 8, grid_height = kClient_Height - grid_top - 48;
  Place(Btn_AddPDO, QRect(kButtons_X, grid_top + 40, kButton_Width, 28));
  Place(Btn_DeletePDO, QRect(kButtons_X, grid_top + 80, kButton_Width, 28));
  // Both buttons take the widest of 100 and their fitting widths; if Add needs 130, entries_x is
  // 416 + 130 + 8 = 554 and the entry grid is 960 - 8 - 554 = 398 wide.
  const int width = std::max({kButton_Width, Fitting_Width(Btn_AddPDO), Fitting_Width(Btn_DeletePDO)});
  Place(Btn_AddPDO, QRect(kButtons_X, grid_top + 40, width, 28));
  Place(Btn_DeletePDO, QRect(kButtons_X, grid_top + 80, width, 28));
  const int entries_x = kButtons_X + width + 8;
  Place(ACG_Desc_PDO, QRect(entries_x, grid_top, kMap_Width - 8 - entries_x, grid_height));
}

void TFEtherCATMaster_PDO_Mapping::showEvent(QShowEvent* event) {
  TForm::showEvent(event);
  // Only a show sent by the application restarts the session; a spontaneous one from the window
  // system keeps the edits.
  if (!event->spontaneous()) FormShow();
}

void TFEtherCATMaster_PDO_Mapping::reject() {
  // Asks only while visible with a changed session; answering No keeps the dialog open.
  if (isVisible() && session_ && session_->Has_Changes() && !Prompter().Yes_No(Msg(1336))) return;
  TForm::reject();
}

void TFEtherCATMaster_PDO_Mapping::FormShow() {
  // Reset first, so a showing without a device with data leaves no session of the last one and
  // Take_Session gives null.
  session_.reset();
  if (Device && Device->Device()) session_ = std::make_unique<TPDO_Mapping_Session>(*Device);
  const int n = session_ ? session_->PDO_Count() : 0;
  {
    TGrid_Batch batch(ACG_PDO_Map->Model());
    Clear_To_One_Row(ACG_PDO_Map);
    ACG_PDO_Map->Set_Row_Count(std::max(n, 1) + 1);
    for (int p = 0; p < n; ++p) Show_PDO_Row(p);
  }
  ACG_PDO_Map->clearSelection();
  // With no current index, Current_PDO is -1, so Add and Remove do nothing until a PDO is clicked.
  ACG_PDO_Map->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
  // The entries stay hidden until a PDO is clicked.
  Show_Data_PDO(-1);
}

void TFEtherCATMaster_PDO_Mapping::Show_PDO_Row(int pdo) {
  const std::vector<TPDO_Map_Row> rows = session_->PDO_Rows();
  // Guards against a PDO number beyond the session's rows.
  if (pdo < 0 || pdo >= static_cast<int>(rows.size())) return;
  const TPDO_Map_Row& row = rows[static_cast<std::size_t>(pdo)];
  // The check column holds "Y" or "N", which ACG_PDO_MapCheckBoxChange reads back.
  ACG_PDO_Map->Set_Cell(pdo + 1, M_Selected, row.Selected ? "Y" : "N");
  ACG_PDO_Map->Set_Cell(pdo + 1, M_Name, row.Name);
  ACG_PDO_Map->Set_Cell(pdo + 1, M_IO, row.IO);
  ACG_PDO_Map->Set_Cell(pdo + 1, M_Editable, row.Editable);
}

int TFEtherCATMaster_PDO_Mapping::Current_PDO() const {
  if (!session_ || !ACG_PDO_Map->currentIndex().isValid()) return -1;
  // Minus the header row; a current header or blank row gives -1 via the range check.
  const int pdo = ACG_PDO_Map->Row() - 1;
  return pdo >= 0 && pdo < session_->PDO_Count() ? pdo : -1;
}

void TFEtherCATMaster_PDO_Mapping::Show_Data_PDO(int pdo) {
  Btn_AddPDO->setEnabled(false);
  Btn_DeletePDO->setEnabled(false);
  // The buttons were disabled above, so each early return leaves them off; a missing session or an
  // unknown PDO such as -1 shows nothing.
  shown_pdo_ = session_ && session_->PDO(pdo) ? pdo : -1;
  TGrid_Batch batch(ACG_Desc_PDO->Model());
  Clear_To_One_Row(ACG_Desc_PDO);
  if (shown_pdo_ < 0) return;
  const std::vector<TPDO_Entry_Row> rows = session_->Entry_Rows(pdo);
  ACG_Desc_PDO->Set_Row_Count(std::max(static_cast<int>(rows.size()), 1) + 1);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const TPDO_Entry_Row& e = rows[i];
    const std::string cells[kEntry_Columns] = {e.Name, e.Index, e.SubIndex, e.BitLen, e.DataType};
    for (int c = 0; c < kEntry_Columns; ++c) ACG_Desc_PDO->Set_Cell(static_cast<int>(i) + 1, c, cells[c]);
  }
  // A fixed PDO keeps its entries, so Add and Remove stay disabled for it.
  const bool editable = !session_->PDO(pdo)->GetFixed();
  Btn_AddPDO->setEnabled(editable);
  Btn_DeletePDO->setEnabled(editable);
}

void TFEtherCATMaster_PDO_Mapping::ACG_PDO_MapCheckBoxChange(int row, int col) {
  // Changes in columns other than the check column are ignored.
  if (col != M_Selected || !session_) return;
  const int pdo = row - 1;
  if (!session_->PDO(pdo)) {
    // The empty row of a device without PDOs keeps nothing.
    ACG_PDO_Map->Set_Cell(row, col, "");
    return;
  }
  // Reads the state the user just set in the cell.
  if (ACG_PDO_Map->Cell(row, col) == "Y") {
    // A refusal comes back as a message number above 0; Show_PDO_Row below then redraws the row
    // from the session, so the check the session refused is taken back in the grid.
    const int refused = session_->Select_PDO(pdo);
    if (refused > 0) Prompter().Error(Msg(refused));
  } else {
    session_->Deselect_PDO(pdo);
  }
  Show_PDO_Row(pdo);
  // Selecting or deselecting can change the entries, so the entry grid is redrawn when it shows
  // this PDO.
  if (pdo == shown_pdo_) Show_Data_PDO(pdo);
}

void TFEtherCATMaster_PDO_Mapping::Insert_PDO() {
  const int pdo = Current_PDO();
  if (pdo < 0) return;
  const std::vector<const TPDOMapVar*> candidates = session_->Insert_Candidates(pdo);
  // With no current PDO or no candidates no dialog opens.
  if (candidates.empty()) return;
  // Owned by this dialog as its Qt parent and kept for later Add clicks.
  if (!PDO_Map_Insert) PDO_Map_Insert = new TFEtherCATMaster_PDO_Map_Insert(this);
  PDO_Map_Insert->Fill(candidates);
  if (PDO_Map_Insert->exec() == QDialog::Accepted) {
    const int chosen = PDO_Map_Insert->Selected_Candidate();
    if (chosen >= 0 && session_->Add_Candidate(pdo, chosen)) {
      // The added entry comes last; it becomes the current row, so Remove works at once.
      Show_Data_PDO(pdo);
      // With n entries the new last one is at grid row n.
      Select_Entry(static_cast<int>(session_->Entry_Rows(pdo).size()));
      return;
    }
  }
  // When the add is cancelled or refused, the entry row that was current stays current, or row 1
  // when there was none.
  const int row = ACG_Desc_PDO->currentIndex().isValid() ? ACG_Desc_PDO->Row() : 1;
  Show_Data_PDO(pdo);
  Select_Entry(row);
}

void TFEtherCATMaster_PDO_Mapping::Select_Entry(int row) {
  const int n = shown_pdo_ >= 0 ? static_cast<int>(session_->Entry_Rows(shown_pdo_).size()) : 0;
  // Clamped to the entries shown: row 5 with 3 entries selects row 3; with no entries nothing is
  // selected.
  if (n > 0) ACG_Desc_PDO->Select_Row(std::clamp(row, 1, n));
}

void TFEtherCATMaster_PDO_Mapping::Remove_PDO() {
  const int pdo = Current_PDO();
  // Needs both a current PDO and a current entry row.
  if (pdo < 0 || !ACG_Desc_PDO->currentIndex().isValid()) return;
  const int row = ACG_Desc_PDO->Row();
  // Grid row minus the header gives the entry index.
  session_->Remove_Entry(pdo, row - 1);
  Show_Data_PDO(pdo);
  // The entry that took its place (or the new last one) is current, so Remove can go on.
  Select_Entry(row);
}

}  // namespace cfq
