/*
 * Shows the slot instances of a modular slave in the left grid and, in the right grid, the modules
 * that may go into the current instance. Each showing builds a new TSlot_Session from ESIFile.
 * Moving the current slot row rebuilds the module list from that session. Select and clear change
 * the session and redraw only the affected instance row. Row 0 of both grids is a header, so grid
 * row r holds session index r - 1. OK only closes once the session's configuration check passes.
 */
#include "ecat/qt_slots.h"

#include <QShowEvent>
#include <algorithm>

#include "ui/qt_prompter.h"
#include "ui/qt_text.h"

namespace cfq {

namespace {

constexpr int kClient_Width = 1160;
constexpr int kClient_Height = 337;
constexpr int kTitle_Height = 56;
constexpr int kColumns = 4;
constexpr int kGrid_Top = kTitle_Height + 26;
// Grids start 26 pixels below the title panel (56 + 26 = 82) and stop 48 above the bottom to leave
// room for OK and Cancel, giving 337 - 82 - 48 = 207 pixels of height.
constexpr int kGrid_Height = kClient_Height - kGrid_Top - 48;

TEdit_Grid* Grid(QWidget* parent, const char* name) {
  auto* g = new TEdit_Grid(parent, name, kColumns, 2, 0);
  for (int c = 0; c < kColumns; ++c) g->Set_Column_Kind(c, TColumn_Kind::Read_Only);
  // Whole rows, one at a time, so the current row always names a single instance or module.
  g->Set_Row_Select(true);
  g->setSelectionMode(QAbstractItemView::SingleSelection);
  return g;
}

}  // namespace

TFEtherCATMaster_Slots::TFEtherCATMaster_Slots(QWidget* parent) : TForm(parent, "FEtherCATMaster_Slots") {
  Set_Resizable_Client_Size(kClient_Width, kClient_Height);
  Build_Title_Panel(kClient_Width, kTitle_Height);

  LTitle_Slots = New_Label(this, "LTitle_Slots", true);
  LTitle_Slots->setGeometry(8, kTitle_Height + 4, 540, 20);
  ACG_Slots = Grid(this, "ACG_Slots");
  ACG_Slots->setGeometry(8, kGrid_Top, 540, kGrid_Height);
  const int slot_widths[kColumns] = {150, 170, 100, 100};
  for (int c = 0; c < kColumns; ++c) ACG_Slots->Set_Col_Width(c, slot_widths[c]);

  Btn_SelectModule = New_Button(this, "Btn_SelectModule");
  Btn_SelectModule->setGeometry(556, kGrid_Top + 40, 110, 28);
  Btn_ClestSlot = New_Button(this, "Btn_ClestSlot");
  Btn_ClestSlot->setGeometry(556, kGrid_Top + 80, 110, 28);

  LTitle_Modules = New_Label(this, "LTitle_Modules", true);
  LTitle_Modules->setGeometry(674, kTitle_Height + 4, 478, 20);
  ACG_Modules = Grid(this, "ACG_Modules");
  ACG_Modules->setGeometry(674, kGrid_Top, 478, kGrid_Height);
  const int module_widths[kColumns] = {60, 200, 100, 100};
  for (int c = 0; c < kColumns; ++c) ACG_Modules->Set_Col_Width(c, module_widths[c]);

  Btn_OK = New_Button(this, "Btn_OK");
  // OK and Cancel are 100 wide with 8 pixels between them: 1160 - 216 = 944 and 1160 - 108 = 1052,
  // so Cancel ends at 1152, 8 pixels from the right edge.
  Btn_OK->setGeometry(kClient_Width - 216, kClient_Height - 40, 100, 28);
  Btn_Cancel = New_Button(this, "Btn_Cancel");
  Btn_Cancel->setGeometry(kClient_Width - 108, kClient_Height - 40, 100, 28);
  // Both lists share any extra room; the buttons between them stay between them.
  Anchor(LTitle_Slots, 0, 0.5, 0, 0);
  Anchor(ACG_Slots, 0, 0.5, 0, 1);
  for (QWidget* b : {Btn_SelectModule, Btn_ClestSlot}) Anchor(b, 0.5, 0, 0, 0);
  Anchor(LTitle_Modules, 0.5, 0.5, 0, 0);
  Anchor(ACG_Modules, 0.5, 0.5, 0, 1);
  for (QWidget* b : {Btn_OK, Btn_Cancel}) Anchor(b, 1, 0, 1, 0);

  // Each change of the current slot row rebuilds the module grid for that instance and puts the
  // module selection back on its first row.
  connect(ACG_Slots->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          &TFEtherCATMaster_Slots::Update_Module_List);
  // A double click on an offered module places it.
  connect(ACG_Modules, &TEdit_Grid::Cell_Double_Clicked, this, [this](int row, int) {
    // Row 0 is the header, so double-clicking it places nothing.
    if (row > 0) Btn_SelectModuleClick();
  });
  connect(Btn_SelectModule, &QPushButton::clicked, this, &TFEtherCATMaster_Slots::Btn_SelectModuleClick);
  connect(Btn_ClestSlot, &QPushButton::clicked, this, &TFEtherCATMaster_Slots::Btn_ClestSlotClick);
  connect(Btn_OK, &QPushButton::clicked, this, &TFEtherCATMaster_Slots::Btn_OKClick);
  // Goes through the overridden reject, so Cancel asks before discarding changes just as Escape
  // does.
  connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
  Set_Lang();
}

void TFEtherCATMaster_Slots::Set_Lang() {
  setWindowTitle(QMsg(5600));
  L_SW_Desc->setText(QMsg(5601));
  // Each button takes its text from message m and its tooltip from m + 1, for example 5602 and
  // 5603 for OK.
  const std::pair<QPushButton*, int> buttons[] = {
      {Btn_OK, 5602}, {Btn_Cancel, 5604}, {Btn_SelectModule, 5606}, {Btn_ClestSlot, 5608}};
  for (auto [b, m] : buttons) {
    b->setText(QMsg(m));
    b->setToolTip(QMsg(m + 1));
  }
  LTitle_Slots->setText(QMsg(5610));
  LTitle_Modules->setText(QMsg(5611));
  ACG_Slots->Set_Cell(0, 0, Msg(5612));
  ACG_Slots->Set_Cell(0, 1, Msg(5613));
  ACG_Modules->Set_Cell(0, 0, Msg(5614));
  ACG_Modules->Set_Cell(0, 1, Msg(5615));
  for (TEdit_Grid* g : {ACG_Slots, ACG_Modules}) {
    g->Set_Cell(0, 2, "Module Ident");
    g->Set_Cell(0, 3, "Module Class");
  }
}

void TFEtherCATMaster_Slots::showEvent(QShowEvent* event) {
  TForm::showEvent(event);
  // Only a show requested by the program starts a new session; a spontaneous show from the window
  // system, such as restoring a minimised dialog, keeps the edits made so far.
  if (!event->spontaneous()) FormShow();
}

void TFEtherCATMaster_Slots::reject() {
  // Asks only while shown and only when the session reports changes; answering no leaves the
  // dialog open.
  if (isVisible() && session_ && session_->Has_Changes() && !Prompter().Yes_No(Msg(1336))) return;
  TForm::reject();
}

void TFEtherCATMaster_Slots::FormShow() {
  session_.reset();
  if (ESIFile) session_ = std::make_unique<TSlot_Session>(*ESIFile);
  const int n = session_ ? session_->Instance_Count() : 0;
  {
    TGrid_Batch batch(ACG_Slots->Model());
    // At least one data row stays under the header: no instances gives 2 rows, 3 instances give 4.
    // Row 1 is blanked first so an empty session shows no stale entry.
    ACG_Slots->Set_Row_Count(std::max(n, 1) + 1);
    for (int c = 0; c < kColumns; ++c) ACG_Slots->Set_Cell(1, c, "");
    for (int i = 0; i < n; ++i) Show_Instance(i);
  }
  ACG_Slots->clearSelection();
  ACG_Slots->Set_Current(1, 0);
  ACG_Slots->selectRow(0);
  // Called directly so the module grid follows the new session whether or not making row 1 current
  // counted as a row change.
  Update_Module_List();
}

void TFEtherCATMaster_Slots::Show_Instance(int instance) {
  const std::vector<TModuleForSlot> all = session_->Instances();
  // An index outside the session's list, such as -1 when no data row is current, changes nothing.
  if (instance < 0 || instance >= static_cast<int>(all.size())) return;
  const TModuleForSlot& m = all[static_cast<std::size_t>(instance)];
  const int r = instance + 1;
  ACG_Slots->Set_Cell(r, 0, m.ModuleName);
  ACG_Slots->Set_Cell(r, 1, m.Name);
  ACG_Slots->Set_Cell(r, 2, m.ModuleIdent);
  ACG_Slots->Set_Cell(r, 3, m.ModuleClass);
}

void TFEtherCATMaster_Slots::Update_Module_List() {
  ModulesListForSlot.clear();
  // The session receives the slot row minus the header row as the instance index.
  if (session_) ModulesListForSlot = session_->Update_Module_List(ACG_Slots->Row() - 1);
  const int n = static_cast<int>(ModulesListForSlot.size());
  {
    TGrid_Batch batch(ACG_Modules->Model());
    ACG_Modules->Set_Row_Count(std::max(n, 1) + 1);
    for (int c = 0; c < kColumns; ++c) ACG_Modules->Set_Cell(1, c, "");
    for (int i = 0; i < n; ++i) {
      const TModuleForSlot& m = ModulesListForSlot[static_cast<std::size_t>(i)];
      // Column 0 numbers the offered modules from 1, matching their grid row.
      ACG_Modules->Set_Cell(i + 1, 0, std::to_string(i + 1));
      ACG_Modules->Set_Cell(i + 1, 1, m.Name);
      ACG_Modules->Set_Cell(i + 1, 2, m.ModuleIdent);
      ACG_Modules->Set_Cell(i + 1, 3, m.ModuleClass);
    }
  }
  ACG_Modules->clearSelection();
  ACG_Modules->Set_Current(1, 0);
  ACG_Modules->selectRow(0);
}

void TFEtherCATMaster_Slots::Btn_SelectModuleClick() {
  if (!session_) return;
  const int instance = ACG_Slots->Row() - 1;
  // Only the affected instance row is redrawn, and only when the session reports that it placed
  // the module.
  if (session_->Place_Module(instance, ACG_Modules->Row() - 1)) Show_Instance(instance);
}

void TFEtherCATMaster_Slots::Btn_ClestSlotClick() {
  if (!session_) return;
  const int instance = ACG_Slots->Row() - 1;
  if (session_->Clear_Instance(instance)) Show_Instance(instance);
}

void TFEtherCATMaster_Slots::Btn_OKClick() {
  if (session_) {
    const TSlot_Check check = session_->Check_Conf();
    // A failed check shows the session's own text and keeps the dialog open; with no session OK
    // always accepts.
    if (!check.Passed) {
      Prompter().Error(check.Text);
      return;
    }
  }
  accept();
}

}  // namespace cfq
