/*
 * A dialog for editing the EtherCAT master configuration. The devices grid lists the slaves in
 * DevList, and the process data (input and output) and CoE grids show the selected slave. In every
 * grid, row 0 is the header and slave or entry index k sits on row k+1. Edits move from the grids
 * into the slave objects through the Cell_Edited handlers, and Refresh rebuilds the grids from
 * DevList. Each non-spontaneous show reloads the project file and stores loaded_bytes_ as the
 * baseline for Changed. OK commits open editors, replays every cell through Save_Grids, then
 * checks, asks the needed questions and saves.
 */
#include "ecat/qt_ethercat_master.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QKeyEvent>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/qt_globals.h"
#include "common/atomic_file.h"
#include "common/fill_message.h"
#include "compiler/ethercat_image.h"
#include "datamap/memory_map.h"
#include "datamap/qt_data_map.h"
#include "ecat/ecat_paths.h"
#include "ecat/ecat_pdo_mapping.h"
#include "ecat/ecat_slots.h"
#include "ecat/qt_pdo_mapping.h"
#include "catalog/qt_catalog.h"
#include "ecat/qt_select_dev.h"
#include "ecat/qt_slots.h"
#include "ui/qt_damaged_file.h"
#include "ui/qt_prompter.h"
#include "ui/qt_text.h"

namespace cfq {

namespace fs = std::filesystem;

namespace {

// Pixel sizes that the layout below derives from. The tab area's height is 660 - 56 - 246 - 48 =
// 310.
constexpr int kClient_Width = 1150;
constexpr int kClient_Height = 660;
constexpr int kTitle_Height = 56;

// Column counts include column 0, which the width loops skip; the named column constants below
// start at 1.
constexpr int kDev_Columns = 8;
constexpr int kPD_Columns = 8;
constexpr int kCoE_Columns = 17;
constexpr int kSlot_Width = 130, kMax_Slot_Width = 320;  // the process data grids' Slot column

// Devices grid columns.
constexpr int D_Enable = 1, D_Name = 2, D_Vendor = 3, D_Product = 4, D_Revision = 5, D_Node = 6, D_Mnemonic = 7;
// Process data grid columns.
constexpr int P_Slot = 1, P_Name = 2, P_Type = 3, P_Length = 4, P_Position = 5, P_StartBit = 6, P_Mnemonic = 7;
// CoE grid columns.
constexpr int C_Enable = 1, C_Index = 2, C_SubIndex = 3, C_Name = 4, C_BitLength = 5, C_Access = 6, C_PosRead = 7,
              C_BitRead = 8, C_TimeRead = 9, C_PosWrite = 10, C_BitWrite = 11, C_OnChange = 12, C_OnCMD = 13,
              C_OnTimer = 14, C_TimeWrite = 15, C_Mnemonic = 16;

TOpen_File_Chooser& Chooser() {
  static TOpen_File_Chooser chooser = [](QWidget* parent, const QString& folder) {
    return QFileDialog::getOpenFileName(parent, QString(), folder, "ESI File (*.xml)");
  };
  return chooser;
}

// This is the text form used by Check columns. Readers compare the cell with "Y", so any other
// text counts as false.
const char* YN(bool b) { return b ? "Y" : "N"; }

QLineEdit* New_Filter(QWidget* parent, const char* name) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  e->setClearButtonEnabled(true);
  e->setMinimumWidth(240);
  return e;
}

// The rows of a grid that pass `keep`, for its row filter.
template <typename Keep>
std::vector<int> Rows_Kept(int count, Keep keep) {
  std::vector<int> rows;
  for (int k = 0; k < count; ++k)
    if (keep(k)) rows.push_back(k + 1);
  return rows;
}

}  // namespace

// Replaces the function that Btn_Add_EtherCAT_SlaveClick calls to pick an ESI file.
void Set_ESI_File_Chooser(TOpen_File_Chooser chooser) { Chooser() = std::move(chooser); }

// Widgets get fixed geometry first, then signals are wired. Show_Data runs here while DevList is
// still empty; the project's list arrives in showEvent.
TFEtherCATMaster::TFEtherCATMaster(QWidget* parent) : TForm(parent, "FEtherCATMaster") {
  Set_Resizable_Client_Size(kClient_Width, kClient_Height);
  Build_Title_Panel(kClient_Width, kTitle_Height);

  L_Title_Devices = New_Label(this, "L_Title_Devices", true);
  L_Title_Devices->setGeometry(8, kTitle_Height + 4, 900, 20);
  EtherCAT_Devices = new TEdit_Grid(this, "EtherCAT_Devices", kDev_Columns, 2);
  EtherCAT_Devices->setGeometry(8, kTitle_Height + 26, 1000, 210);

  Btn_Add_EtherCAT_Slave = New_Button(this, "Btn_Add_EtherCAT_Slave");
  Btn_Add_From_Catalog = New_Button(this, "Btn_Add_From_Catalog");
  Btn_Delete_EtherCAT_Slave = New_Button(this, "Btn_Delete_EtherCAT_Slave");
  Btn_Move_Up = New_Button(this, "Btn_Move_Up");
  Btn_Move_Down = New_Button(this, "Btn_Move_Down");
  Btn_Slots_Conf_EtherCAT_Slave = New_Button(this, "Btn_Slots_Conf_EtherCAT_Slave");
  Btn_PDO_Mapping_EtherCAT_Slave = New_Button(this, "Btn_PDO_Mapping_EtherCAT_Slave");
  Btn_PDO_Mapping_EtherCAT_Slave->setText("PDO Map");
  // Each button steps down 30 pixels from the top of the devices grid, so seven buttons span 7 *
  // 30 = 210, the grid's height.
  int y = kTitle_Height + 26;
  // Seven buttons in the height of the devices list.
  for (QPushButton* b : {Btn_Add_EtherCAT_Slave, Btn_Add_From_Catalog, Btn_Delete_EtherCAT_Slave, Btn_Move_Up,
                         Btn_Move_Down, Btn_Slots_Conf_EtherCAT_Slave, Btn_PDO_Mapping_EtherCAT_Slave}) {
    b->setGeometry(1018, y, 124, 28);
    y += 30;
  }

  PC_EtherCAT = new QTabWidget(this);
  PC_EtherCAT->setObjectName("PC_EtherCAT");
  // The tabs start 246 pixels below the title and leave 48 pixels for the bottom button bar.
  PC_EtherCAT->setGeometry(8, kTitle_Height + 246, kClient_Width - 16, kClient_Height - kTitle_Height - 246 - 48);
  TS_Process_Data = new QWidget;
  TS_Process_Data->setObjectName("TS_Process_Data");
  TS_CoE_Object = new QWidget;
  TS_CoE_Object->setObjectName("TS_CoE_Object");
  PC_EtherCAT->addTab(TS_Process_Data, QString());
  PC_EtherCAT->addTab(TS_CoE_Object, QString());

  auto* pd_layout = new QVBoxLayout(TS_Process_Data);
  pd_layout->setContentsMargins(4, 4, 4, 4);
  auto* pd_head = new QHBoxLayout;
  L_Title_Process_Data = New_Label(TS_Process_Data, "L_Title_Process_Data", true);
  pd_head->addWidget(L_Title_Process_Data, 1);
  E_PD_Filter = New_Filter(TS_Process_Data, "E_PD_Filter");
  pd_head->addWidget(E_PD_Filter);
  pd_layout->addLayout(pd_head);
  L_No_PDO = New_Label(TS_Process_Data, "L_No_PDO");
  L_No_PDO->setWordWrap(true);
  L_No_PDO->hide();
  pd_layout->addWidget(L_No_PDO);
  PC_Process_Data = new QTabWidget(TS_Process_Data);
  PC_Process_Data->setObjectName("PC_Process_Data");
  pd_layout->addWidget(PC_Process_Data, 1);
  TS_PD_Input = new QWidget;
  TS_PD_Input->setObjectName("TS_PD_Input");
  TS_PD_Output = new QWidget;
  TS_PD_Output->setObjectName("TS_PD_Output");
  PC_Process_Data->addTab(TS_PD_Input, QString());
  PC_Process_Data->addTab(TS_PD_Output, QString());
  ACG_EtherCATM_PD_Input = new TEdit_Grid(TS_PD_Input, "ACG_EtherCATM_PD_Input", kPD_Columns, 2);
  ACG_EtherCATM_PD_Output = new TEdit_Grid(TS_PD_Output, "ACG_EtherCATM_PD_Output", kPD_Columns, 2);
  // A zero-margin layout on each page makes its grid fill the whole tab.
  for (auto [page, grid] : {std::pair{TS_PD_Input, ACG_EtherCATM_PD_Input}, {TS_PD_Output, ACG_EtherCATM_PD_Output}}) {
    auto* l = new QVBoxLayout(page);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(grid);
  }

  auto* coe_layout = new QVBoxLayout(TS_CoE_Object);
  coe_layout->setContentsMargins(4, 4, 4, 4);
  auto* coe_head = new QHBoxLayout;
  L_Title_CoE = New_Label(TS_CoE_Object, "L_Title_CoE", true);
  coe_head->addWidget(L_Title_CoE, 1);
  CB_CoE_Used_Only = new QCheckBox(TS_CoE_Object);
  CB_CoE_Used_Only->setObjectName("CB_CoE_Used_Only");
  coe_head->addWidget(CB_CoE_Used_Only);
  E_CoE_Filter = New_Filter(TS_CoE_Object, "E_CoE_Filter");
  coe_head->addWidget(E_CoE_Filter);
  coe_layout->addLayout(coe_head);
  ACG_EtherCATM_COE_Object = new TEdit_Grid(TS_CoE_Object, "ACG_EtherCATM_COE_Object", kCoE_Columns, 2);
  coe_layout->addWidget(ACG_EtherCATM_COE_Object, 1);

  Btn_OK = New_Button(this, "Btn_OK");
  Btn_Cancel = New_Button(this, "Btn_Cancel");
  Btn_OK->setGeometry(kClient_Width - 216, kClient_Height - 40, 100, 28);
  Btn_Cancel->setGeometry(kClient_Width - 108, kClient_Height - 40, 100, 28);

  // The data map buttons sit at the left of the bottom bar.
  Btn_Data_Map = New_Button(this, "Btn_Data_Map");
  Btn_Assign = New_Button(this, "Btn_Assign");
  Btn_Assign_All = New_Button(this, "Btn_Assign_All");
  // After the loop, x is 8 + 3 * 118 = 362. The room label starts at 370 and its width is 1150 -
  // 216 - 362 - 24 = 548, so it ends 16 pixels before OK.
  int x = 8;
  for (QPushButton* b : {Btn_Data_Map, Btn_Assign, Btn_Assign_All}) {
    b->setGeometry(x, kClient_Height - 40, 110, 28);
    x += 118;
  }
  L_Image_Room = New_Label(this, "L_Image_Room");
  L_Image_Room->setGeometry(x + 8, kClient_Height - 40, kClient_Width - 216 - x - 24, 28);
  // Edits come one cell at a time (many at once on OK): the room is counted once they are through.
  image_room_timer_ = new QTimer(this);
  // Calling start on a running single-shot timer restarts it. So all the Image_Room_Changed calls
  // made before control returns to the event loop cause a single recount.
  image_room_timer_->setSingleShot(true);
  image_room_timer_->setInterval(0);
  connect(image_room_timer_, &QTimer::timeout, this, &TFEtherCATMaster::Show_Image_Room);
  connect(Btn_Data_Map, &QPushButton::clicked, this, &TFEtherCATMaster::Btn_Data_MapClick);
  connect(Btn_Assign, &QPushButton::clicked, this, &TFEtherCATMaster::Btn_AssignClick);
  connect(Btn_Assign_All, &QPushButton::clicked, this, &TFEtherCATMaster::Btn_Assign_AllClick);
  // The devices list takes a third of any extra height, the process data and CoE pages the rest.
  Anchor(L_Title_Devices, 0, 1, 0, 0);
  Anchor(EtherCAT_Devices, 0, 1, 0, 0.3);
  for (QWidget* b : {Btn_Add_EtherCAT_Slave, Btn_Add_From_Catalog, Btn_Delete_EtherCAT_Slave, Btn_Move_Up,
                     Btn_Move_Down, Btn_Slots_Conf_EtherCAT_Slave, Btn_PDO_Mapping_EtherCAT_Slave})
    Anchor(b, 1, 0, 0, 0);
  Anchor(PC_EtherCAT, 0, 1, 0.3, 0.7);
  for (QWidget* b : {Btn_OK, Btn_Cancel}) Anchor(b, 1, 0, 1, 0);
  for (QWidget* b : {Btn_Data_Map, Btn_Assign, Btn_Assign_All}) Anchor(b, 0, 0, 1, 0);
  Anchor(L_Image_Room, 0, 1, 1, 0);

  Build_Grids();
  connect(E_PD_Filter, &QLineEdit::textChanged, this, &TFEtherCATMaster::Apply_PD_Filter);
  connect(E_CoE_Filter, &QLineEdit::textChanged, this, &TFEtherCATMaster::Apply_CoE_Filter);
  connect(CB_CoE_Used_Only, &QCheckBox::toggled, this, &TFEtherCATMaster::Apply_CoE_Filter);
  connect(Btn_OK, &QPushButton::clicked, this, &TFEtherCATMaster::Btn_OKClick);
  connect(Btn_Cancel, &QPushButton::clicked, this, &TFEtherCATMaster::Btn_CancelClick);
  connect(Btn_Add_EtherCAT_Slave, &QPushButton::clicked, this, &TFEtherCATMaster::Btn_Add_EtherCAT_SlaveClick);
  connect(Btn_Add_From_Catalog, &QPushButton::clicked, this, &TFEtherCATMaster::Btn_Add_From_CatalogClick);
  connect(Btn_Delete_EtherCAT_Slave, &QPushButton::clicked, this, &TFEtherCATMaster::Btn_Delete_EtherCAT_SlaveClick);
  connect(Btn_Move_Up, &QPushButton::clicked, this, &TFEtherCATMaster::Btn_Move_UpClick);
  connect(Btn_Move_Down, &QPushButton::clicked, this, &TFEtherCATMaster::Btn_Move_DownClick);
  connect(Btn_Slots_Conf_EtherCAT_Slave, &QPushButton::clicked, this, &TFEtherCATMaster::Slots_Config);
  connect(Btn_PDO_Mapping_EtherCAT_Slave, &QPushButton::clicked, this, &TFEtherCATMaster::PDO_Mapping_Config);

  PC_EtherCAT->setCurrentWidget(TS_Process_Data);
  PC_Process_Data->setCurrentWidget(TS_PD_Input);
  // Set_Lang writes the header row and hints, and Show_Data fills row 1 as a placeholder until the
  // first showing loads the list.
  Set_Lang();
  Show_Data();
}

void TFEtherCATMaster::Build_Grids() {
  TEdit_Grid* dev = EtherCAT_Devices;
  // Every devices column starts read-only, and then only Enable, Node and Mnemonic become
  // editable, the three columns Device_Edited stores.
  for (int c = 0; c < kDev_Columns; ++c) dev->Set_Column_Kind(c, TColumn_Kind::Read_Only);
  dev->Set_Column_Kind(D_Enable, TColumn_Kind::Check);
  dev->Set_Column_Kind(D_Node, TColumn_Kind::Text);
  dev->Set_Column_Kind(D_Mnemonic, TColumn_Kind::Text);
  const int dev_widths[kDev_Columns] = {40, 60, 200, 170, 110, 110, 100, 170};
  for (int c = 1; c < kDev_Columns; ++c) dev->Set_Col_Width(c, dev_widths[c]);

  for (TEdit_Grid* pd : {ACG_EtherCATM_PD_Input, ACG_EtherCATM_PD_Output}) {
    for (int c = 0; c < kPD_Columns; ++c) pd->Set_Column_Kind(c, TColumn_Kind::Read_Only);
    for (int c : {P_Position, P_StartBit, P_Mnemonic}) pd->Set_Column_Kind(c, TColumn_Kind::Text);
    const int widths[kPD_Columns] = {40, kSlot_Width, 360, 90, 60, 70, 70, 200};
    for (int c = 1; c < kPD_Columns; ++c) pd->Set_Col_Width(c, widths[c]);
    // The composed name starts with the device name every row shares: cut its middle.
    pd->Set_Column_Elide(P_Name, Qt::ElideMiddle);
    // The lambda passes along which grid was edited so PD_Edited can pick the input or output
    // setter. The column is ignored because PD_Edited rereads all three editable cells of the row.
    connect(pd, &TEdit_Grid::Cell_Edited, this, [this, pd](int row, int) { PD_Edited(pd, row); });
  }

  TEdit_Grid* coe = ACG_EtherCATM_COE_Object;
  // Later calls win. First every column is Text, then the four flags become Check, and then column
  // 0 and the columns that come from the slave's object list become read-only. The addresses,
  // times and Mnemonic stay as Text.
  for (int c = 0; c < kCoE_Columns; ++c) coe->Set_Column_Kind(c, TColumn_Kind::Text);
  for (int c : {C_Enable, C_OnChange, C_OnCMD, C_OnTimer}) coe->Set_Column_Kind(c, TColumn_Kind::Check);
  for (int c : {0, C_Index, C_SubIndex, C_Name, C_BitLength, C_Access}) coe->Set_Column_Kind(c, TColumn_Kind::Read_Only);
  const int coe_widths[kCoE_Columns] = {40, 50, 60, 60, 200, 70, 50, 60, 70, 70, 60, 70, 65, 60, 60, 65, 120};
  for (int c = 1; c < kCoE_Columns; ++c) coe->Set_Col_Width(c, coe_widths[c]);

  connect(dev, &TEdit_Grid::Cell_Edited, this, &TFEtherCATMaster::Device_Edited);
  connect(coe, &TEdit_Grid::Cell_Edited, this, [this](int row, int) { CoE_Edited(row); });
  // Moving the current row fills the pages for the slave now selected. During Refresh, refreshing_
  // mutes this so the pages are filled once, after the row has been reselected.
  connect(dev->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
    if (refreshing_) return;
    Show_Button();
    Show_ProcessData();
    Show_CoE();
  });
  // A double click opens the slots of a modular slave; in the editable columns it edits.
  connect(dev, &TEdit_Grid::Cell_Double_Clicked, this, [this](int row, int col) {
    // Row 0 is the header. The three editable columns keep the grid's own double-click editing.
    if (row < 1 || col == D_Enable || col == D_Node || col == D_Mnemonic) return;
    const int s = Selected_Slave();
    if (s >= 0 && !DevList[static_cast<std::size_t>(s)]->Slots_List.empty()) Slots_Config();
  });
}

// Each button's text is message m and its tooltip is m + 1, so a button uses two consecutive
// numbers. Header cells use consecutive numbers from a per-grid base, indexed by column.
void TFEtherCATMaster::Set_Lang() {
  setWindowTitle(QMsg(5300));
  L_SW_Desc->setText(QMsg(5301));
  L_Title_Devices->setText(QMsg(5302));
  PC_EtherCAT->setTabText(0, QMsg(5303));
  PC_EtherCAT->setTabText(1, QMsg(5304));
  L_Title_Process_Data->setText(QMsg(5305));
  L_Title_CoE->setText(QMsg(5306));
  PC_Process_Data->setTabText(0, QMsg(5307));
  PC_Process_Data->setTabText(1, QMsg(5308));
  for (QLineEdit* e : {E_PD_Filter, E_CoE_Filter}) {
    e->setPlaceholderText(QMsg(2401));
    e->setToolTip(QMsg(2402));
  }
  CB_CoE_Used_Only->setText(QMsg(2403));
  CB_CoE_Used_Only->setToolTip(QMsg(2404));
  L_No_PDO->setText(QMsg(2405));
  const std::pair<QPushButton*, int> buttons[] = {
      {Btn_Add_EtherCAT_Slave, 5309}, {Btn_Delete_EtherCAT_Slave, 5311}, {Btn_Slots_Conf_EtherCAT_Slave, 5313},
      {Btn_OK, 5315},                 {Btn_Cancel, 5317},                {Btn_Move_Up, 5424},
      {Btn_Move_Down, 5426}};
  for (auto [b, m] : buttons) {
    b->setText(QMsg(m));
    b->setToolTip(QMsg(m + 1));
  }
  for (auto [b, m] : {std::pair{Btn_Data_Map, 2300}, {Btn_Assign, 2302}, {Btn_Assign_All, 2304},
                      {Btn_Add_From_Catalog, 2800}}) {
    b->setText(QMsg(m));
    b->setToolTip(QMsg(m + 1));
  }
  for (int c = 0; c < kDev_Columns; ++c) EtherCAT_Devices->Set_Cell(0, c, Msg(5327 + c));
  for (int c = 0; c < kPD_Columns; ++c) ACG_EtherCATM_PD_Input->Set_Cell(0, c, Msg(5342 + c));
  for (int c = 0; c < kPD_Columns; ++c) ACG_EtherCATM_PD_Output->Set_Cell(0, c, Msg(5357 + c));
  for (int c = 0; c < kCoE_Columns; ++c) ACG_EtherCATM_COE_Object->Set_Cell(0, c, Msg(5372 + c));
  ECATM_Dev = Msg_Range(5335, 5341);
  ECATM_PD_In = Msg_Range(5350, 5356);
  ECATM_PD_Out = Msg_Range(5365, 5371);
  ECATM_CoE = Msg_Range(5389, 5404);
  EtherCAT_Devices->Set_Hints(ECATM_Dev);
  ACG_EtherCATM_PD_Input->Set_Hints(ECATM_PD_In);
  ACG_EtherCATM_PD_Output->Set_Hints(ECATM_PD_Out);
  ACG_EtherCATM_COE_Object->Set_Hints(ECATM_CoE);
}

// Spontaneous show events come from the window system, for example when the window is restored.
// Only a show the program asks for reloads, so restoring the window keeps edits that are not yet
// saved.
void TFEtherCATMaster::showEvent(QShowEvent* event) {
  TForm::showEvent(event);
  if (!event->spontaneous()) Load_Configuration();
}

void TFEtherCATMaster::Load_Configuration() {
  const fs::path project = App().Project.Project_Path;
  Make_Project_ESI_Folder(project);
  // The old slave objects are discarded. shown_slave_ and coe_slave_ are reset so that no pointer
  // or index into the previous list survives, and Show_CoE treats the first slave as a new one.
  DevList.clear();
  shown_slave_ = -1;
  coe_slave_ = nullptr;
  // Every showing starts with the whole lists.
  E_PD_Filter->clear();
  E_CoE_Filter->clear();
  CB_CoE_Used_Only->setChecked(false);
  damaged_ = false;
  try {
    const TLoad_Report report = cfq::Load_Configuration(project, DevList, Cache);
    // Saving would drop these slaves for good: the user is told now, and OK asks and keeps the
    // file as it was, as for a file that did not load at all.
    if (!report.Skipped.empty()) {
      damaged_ = true;
      std::string text;
      // Joins the skipped lines with newlines, with no leading separator: {"a", "b"} becomes
      // "a\nb".
      for (const std::string& line : report.Skipped) text += (text.empty() ? "" : "\n") + line;
      Prompter().Information(text);
    }
  } catch (const std::exception& e) {
    // Not well-formed or not a master configuration: an empty list; OK asks before replacing it.
    DevList.clear();
    damaged_ = true;
    Prompter().Error(e.what());
  }
  // The baseline is taken from whatever list the load left, whether full, partial or empty.
  // Changed therefore stays false until the user edits something, even after a failed load.
  loaded_bytes_ = Configuration_Bytes(DevList);
  Refresh(1);
}

// The serialized bytes are compared rather than edit events, so an edit the user types back by
// hand counts as no change.
bool TFEtherCATMaster::Changed() const { return Configuration_Bytes(DevList) != loaded_bytes_; }

void TFEtherCATMaster::Btn_CancelClick() {
  // If the user answers No, the form stays open with its edits.
  if (Changed() && !Prompter().Yes_No(Msg(1336))) return;
  reject();
}

void TFEtherCATMaster::closeEvent(QCloseEvent* event) {
  // The question is asked only while the form is visible and has changes. Declining it ignores the
  // close event, so the window stays.
  if (isVisible() && Changed() && !Prompter().Yes_No(Msg(1336))) {
    event->ignore();
    return;
  }
  TForm::closeEvent(event);
}

void TFEtherCATMaster::keyPressEvent(QKeyEvent* event) {
  // Escape reaches here only when no cell editor took it: it acts as Cancel, question included.
  if (event->key() == Qt::Key_Escape) {
    Btn_CancelClick();
    return;
  }
  TForm::keyPressEvent(event);
}

int TFEtherCATMaster::Selected_Slave() const {
  // Row() counts the header, so row 1 is slave 0. The header row, or the placeholder row of an
  // empty list, gives -1.
  const int s = EtherCAT_Devices->Row() - 1;
  return s >= 0 && s < static_cast<int>(DevList.size()) ? s : -1;
}

// select_row is a devices grid row, that is, the slave index + 1. It is clamped to the last row:
// Refresh(5) with two slaves (three rows) selects row 2. Values of 0 or less leave the selection
// as the rebuild left it.
void TFEtherCATMaster::Refresh(int select_row) {
  refreshing_ = true;
  Show_Devices();
  // The rebuilt grid may have lost its current row: the slave acted on is selected again.
  if (select_row > 0) EtherCAT_Devices->Select_Row(std::min(select_row, EtherCAT_Devices->Row_Count() - 1));
  refreshing_ = false;
  Show_Button();
  Show_ProcessData();
  Show_CoE();
  Show_Image_Room();
}

void TFEtherCATMaster::Show_Image_Room() {
  image_room_timer_->stop();
  // The size is recomputed from DevList on every call. The label turns bold red and shows the
  // fault as its tooltip only when EtherCAT_Image_Room_Fault returns text.
  const std::uint64_t size = EtherCAT_Image_Size(DevList);
  const std::string fault = EtherCAT_Image_Room_Fault(size);
  L_Image_Room->setText(To_Q(Msg_Format(2129, {std::to_string(size), std::to_string(kEtherCAT_Image_Room)})));
  L_Image_Room->setStyleSheet(fault.empty() ? QString() : "color: #aa0000; font-weight: bold;");
  L_Image_Room->setToolTip(fault.empty() ? QMsg(2130) : To_Q(fault));
}

// Cell edits call this instead of Show_Image_Room, so a burst of edits is counted once.
void TFEtherCATMaster::Image_Room_Changed() { image_room_timer_->start(); }

void TFEtherCATMaster::Show_Button() {
  const int s = Selected_Slave();
  const TESI_File* slave = s >= 0 ? DevList[static_cast<std::size_t>(s)].get() : nullptr;
  // Slots need a selected slave that has slots, and PDO mapping needs a selected slave that passes
  // Can_Map_PDOs. With nothing selected, both are disabled.
  Btn_Slots_Conf_EtherCAT_Slave->setEnabled(slave && !slave->Slots_List.empty());
  Btn_PDO_Mapping_EtherCAT_Slave->setEnabled(slave && Can_Map_PDOs(*slave));
}

// Keeps the current slave selected. With no selection it selects row 1, which is the first slave
// or the placeholder.
void TFEtherCATMaster::Show_Data() {
  const int s = Selected_Slave();
  Refresh(s >= 0 ? s + 1 : 1);
}

void TFEtherCATMaster::Show_Devices() {
  TEdit_Grid* g = EtherCAT_Devices;
  const int n = static_cast<int>(DevList.size());
  TGrid_Batch batch(g->Model());
  // An empty list still gets one placeholder row. Row 1 is blanked first so the placeholder shows
  // nothing left over from an earlier slave; with slaves present, the loop overwrites it.
  g->Set_Row_Count(std::max(n, 1) + 1);
  for (int c = 1; c < kDev_Columns; ++c) g->Set_Cell(1, c, "");
  for (int r = 1; r <= n; ++r) {
    const TESI_File& slave = *DevList[static_cast<std::size_t>(r - 1)];
    const TDevice* device = slave.Device();
    g->Set_Cell(r, D_Enable, YN(slave.Enable));
    g->Set_Cell(r, D_Name, device ? device->Name : "");
    g->Set_Cell(r, D_Vendor, slave.EtherCATInfo && slave.EtherCATInfo->Vendor ? slave.EtherCATInfo->Vendor->Name : "");
    g->Set_Cell(r, D_Product, device ? device->DeviceType.ProductCode : "");
    g->Set_Cell(r, D_Revision, device ? device->DeviceType.RevisionNo : "");
    g->Set_Cell(r, D_Node, slave.NodeAddress);
    g->Set_Cell(r, D_Mnemonic, slave.Mnemonic);
  }
  g->Number_Rows();
}

void TFEtherCATMaster::Show_ProcessData() {
  // shown_slave_ records which slave's rows the pages now show. PD_Edited, CoE_Edited,
  // Apply_PD_Filter and Save_Grids write to or read from that slave, not the current selection.
  shown_slave_ = Selected_Slave();
  const TESI_File* slave = shown_slave_ >= 0 ? DevList[static_cast<std::size_t>(shown_slave_)].get() : nullptr;
  const std::pair<TEdit_Grid*, int> pages[] = {{ACG_EtherCATM_PD_Input, 0}, {ACG_EtherCATM_PD_Output, 1}};
  int total = 0;
  for (auto [grid, page] : pages) {
    std::vector<TPD_Row> rows;
    // The rows are rebuilt from the slave on every call. Each row's Entry points into the slave
    // and supplies the cells.
    if (slave) rows = page == 0 ? PD_Input_Rows(*slave) : PD_Output_Rows(*slave);
    const int n = static_cast<int>(rows.size());
    TGrid_Batch batch(grid->Model());
    grid->Set_Row_Count(std::max(n, 1) + 1);
    for (int c = 1; c < kPD_Columns; ++c) grid->Set_Cell(1, c, "");
    for (int r = 1; r <= n; ++r) {
      const TPD_Row& row = rows[static_cast<std::size_t>(r - 1)];
      grid->Set_Cell(r, P_Slot, PD_Slot_Text(row));
      grid->Set_Cell(r, P_Name, row.Name);
      grid->Set_Cell(r, P_Type, row.Entry->Datatype);
      grid->Set_Cell(r, P_Length, row.Entry->Bit_Len);
      grid->Set_Cell(r, P_Position, row.Entry->Position);
      grid->Set_Cell(r, P_StartBit, row.Entry->StartBit);
      grid->Set_Cell(r, P_Mnemonic, row.Entry->Mnemonic);
    }
    grid->Number_Rows();
    // Slot captions name the module: as wide as they need, within reason.
    if (std::any_of(rows.begin(), rows.end(), [](const TPD_Row& row) { return row.Is_Slot; })) {
      grid->Fit_Column(P_Slot);
      // The fitted width is held between 130 and 320 pixels: 90 becomes 130 and 400 becomes 320.
      grid->Set_Col_Width(P_Slot, std::clamp(grid->Col_Width(P_Slot), kSlot_Width, kMax_Slot_Width));
    } else {
      grid->Set_Col_Width(P_Slot, kSlot_Width);
    }
    // Page 0 is input and page 1 is output. A tab with no entries is hidden, and its grid keeps
    // one blank placeholder row.
    PC_Process_Data->setTabVisible(page, n > 0);
    total += n;
  }
  // Without any entry the page would be blank: a slave whose PDOs are all unselected is told how to select them.
  L_No_PDO->setVisible(slave && total == 0 && Can_Map_PDOs(*slave));
  // The filter holds row numbers of the previous rows, so it is rebuilt for the rows just written.
  Apply_PD_Filter();
}

// The filter is matched against the same PD_Input_Rows or PD_Output_Rows lists that
// Show_ProcessData filled the grids from, so kept index k is grid row k+1. shown_slave_ is
// bounds-checked because DevList may have shrunk since it was set.
void TFEtherCATMaster::Apply_PD_Filter() {
  const std::string filter = To_Std(E_PD_Filter->text());
  const TESI_File* slave = shown_slave_ >= 0 && shown_slave_ < static_cast<int>(DevList.size())
                               ? DevList[static_cast<std::size_t>(shown_slave_)].get()
                               : nullptr;
  for (TEdit_Grid* grid : {ACG_EtherCATM_PD_Input, ACG_EtherCATM_PD_Output}) {
    if (!slave || filter.empty()) {
      grid->Model().Clear_Row_Filter();
      continue;
    }
    const std::vector<TPD_Row> rows =
        grid == ACG_EtherCATM_PD_Input ? PD_Input_Rows(*slave) : PD_Output_Rows(*slave);
    grid->Model().Set_Row_Filter(Rows_Kept(static_cast<int>(rows.size()), [&](int k) {
      return PD_Row_Matches(rows[static_cast<std::size_t>(k)], filter);
    }));
  }
}

void TFEtherCATMaster::Apply_CoE_Filter() {
  const std::string filter = To_Std(E_CoE_Filter->text());
  const bool used_only = CB_CoE_Used_Only->isChecked();
  const int s = Selected_Slave();
  const TESI_File* slave = s >= 0 ? DevList[static_cast<std::size_t>(s)].get() : nullptr;
  TGrid_Model& m = ACG_EtherCATM_COE_Object->Model();
  // With no slave or no objects, only the placeholder row exists and it always shows. With no text
  // and no used-only flag, every row shows.
  if (!slave || slave->COE_Objects_List.empty() || (filter.empty() && !used_only)) {
    m.Clear_Row_Filter();
    return;
  }
  const TCoE_List& objects = slave->COE_Objects_List;
  m.Set_Row_Filter(Rows_Kept(static_cast<int>(objects.size()), [&](int k) {
    const auto row = static_cast<std::size_t>(k);
    // Used-only reads Enable from the slave's stored fields, so it reflects what CoE_Edited has
    // stored, not unsaved cell text.
    return CoE_Object_Matches(objects.Row(row), objects.User(row).Enable, filter, used_only);
  }));
}

void TFEtherCATMaster::Show_CoE() {
  const int s = Selected_Slave();
  const TESI_File* slave = s >= 0 ? DevList[static_cast<std::size_t>(s)].get() : nullptr;
  TEdit_Grid* g = ACG_EtherCATM_COE_Object;
  // Another slave's objects start at the first column again, not where the last one was left.
  const bool other_slave = slave != coe_slave_;
  coe_slave_ = slave;
  TGrid_Batch batch(g->Model());
  if (!slave || slave->COE_Objects_List.empty()) {
    g->Set_Row_Count(2);
    for (int c = 1; c < kCoE_Columns; ++c) g->Set_Cell(1, c, "");
    // The placeholder row shows "N" in the flag columns, matching how a stored false flag is
    // written.
    for (int c : {C_Enable, C_OnChange, C_OnCMD, C_OnTimer}) g->Set_Cell(1, c, "N");
    g->Number_Rows();
    Apply_CoE_Filter();
    return;
  }
  g->Set_Row_Count(static_cast<int>(slave->COE_Objects_List.size()) + 1);
  const TCoE_List& objects = slave->COE_Objects_List;
  for (std::size_t k = 0; k < objects.size(); ++k) {
    const int r = static_cast<int>(k) + 1;
    const TCoE_Row& d = objects.Row(k);
    const TCoE_User_Fields& o = objects.User(k);
    const std::pair<int, std::string> cells[] = {
        {C_Enable, YN(o.Enable)},         {C_Index, d.Index_},
        {C_SubIndex, d.SubIndex},         {C_Name, d.Name},
        {C_BitLength, d.BitLength},       {C_Access, d.Access},
        {C_PosRead, o.PositionRead},      {C_BitRead, o.BitAddressRead},
        {C_TimeRead, o.TimeRead},         {C_PosWrite, o.PositionWrite},
        {C_BitWrite, o.BitAddressWrite},  {C_OnChange, YN(o.OnChangeWrite)},
        {C_OnCMD, YN(o.OnCMDWrite)},      {C_OnTimer, YN(o.OnTimerWrite)},
        {C_TimeWrite, o.TimeWrite},       {C_Mnemonic, o.Mnemonic}};
    for (const auto& [c, text] : cells) g->Set_Cell(r, c, text);
  }
  g->Number_Rows();
  Apply_CoE_Filter();
  // Scrolling comes after the rows and filter are set, so it applies to the new contents.
  if (other_slave) {
    g->horizontalScrollBar()->setValue(0);
    g->scrollToTop();
  }
}

// row is a devices grid row, and s is its slave index. Save_Grids also calls this for the three
// editable columns of every slave, which rewrites values that did not change.
void TFEtherCATMaster::Device_Edited(int row, int col) {
  const int s = row - 1;
  if (s < 0 || s >= static_cast<int>(DevList.size())) {
    // The empty row of an empty list designates no slave and keeps nothing.
    if (row == 1 && DevList.empty()) EtherCAT_Devices->Set_Cell(row, col, "");
    return;
  }
  const std::string text = EtherCAT_Devices->Cell(row, col);
  if (col == D_Enable) {
    // Enable is the only devices column here that triggers a recount of the image room.
    Set_Slave_Enable(DevList, s, text == "Y");
    Image_Room_Changed();
  } else if (col == D_Node) {
    Set_Slave_NodeAddress(DevList, s, text);
  } else if (col == D_Mnemonic) {
    Set_Slave_Mnemonic(DevList, s, text);
  }
}

// row - 1 is the index in the slave's full input or output row list, because the filter hides rows
// without renumbering them. A setter that returns false leaves the row's editable cells blank.
void TFEtherCATMaster::PD_Edited(TEdit_Grid* grid, int row) {
  if (shown_slave_ < 0 || shown_slave_ >= static_cast<int>(DevList.size())) return;
  TESI_File& slave = *DevList[static_cast<std::size_t>(shown_slave_)];
  const std::string pos = grid->Cell(row, P_Position), bit = grid->Cell(row, P_StartBit),
                    mnemonic = grid->Cell(row, P_Mnemonic);
  const bool done = grid == ACG_EtherCATM_PD_Input ? Set_PD_Input_Entry(slave, row - 1, pos, bit, mnemonic)
                                                   : Set_PD_Output_Entry(slave, row - 1, pos, bit, mnemonic);
  // The empty row shown for a slave without entries keeps nothing.
  if (!done)
    for (int c : {P_Position, P_StartBit, P_Mnemonic}) grid->Set_Cell(row, c, "");
}

// Every user field is read from the row whichever cell changed, so one call stores the row's whole
// editable state. If storing fails, or there is no shown slave, Show_CoE rewrites the grid from
// the slave, which drops the typed values.
void TFEtherCATMaster::CoE_Edited(int row) {
  TESI_File* slave = shown_slave_ >= 0 && shown_slave_ < static_cast<int>(DevList.size())
                         ? DevList[static_cast<std::size_t>(shown_slave_)].get()
                         : nullptr;
  TEdit_Grid* g = ACG_EtherCATM_COE_Object;
  TCoE_User_Fields f;
  f.Enable = g->Cell(row, C_Enable) == "Y";
  f.PositionRead = g->Cell(row, C_PosRead);
  f.BitAddressRead = g->Cell(row, C_BitRead);
  f.TimeRead = g->Cell(row, C_TimeRead);
  f.PositionWrite = g->Cell(row, C_PosWrite);
  f.BitAddressWrite = g->Cell(row, C_BitWrite);
  f.OnChangeWrite = g->Cell(row, C_OnChange) == "Y";
  f.OnCMDWrite = g->Cell(row, C_OnCMD) == "Y";
  f.OnTimerWrite = g->Cell(row, C_OnTimer) == "Y";
  f.TimeWrite = g->Cell(row, C_TimeWrite);
  f.Mnemonic = g->Cell(row, C_Mnemonic);
  // The placeholder row of a slave without CoE objects keeps nothing.
  if (!slave || !Set_CoE_Object(*slave, row - 1, f)) Show_CoE();
  // Recounts after every CoE edit, including ones that were refused.
  Image_Room_Changed();
}

// Pushes every editable cell of the devices grid, and of the shown slave's pages, into DevList
// through the same handlers as single edits. Row counts come from the slave, not from the grids.
void TFEtherCATMaster::Save_Grids() {
  for (int r = 1; r <= static_cast<int>(DevList.size()); ++r)
    for (int c : {D_Enable, D_Node, D_Mnemonic}) Device_Edited(r, c);
  if (shown_slave_ < 0 || shown_slave_ >= static_cast<int>(DevList.size())) return;
  const TESI_File& slave = *DevList[static_cast<std::size_t>(shown_slave_)];
  for (int r = 1; r <= slave.GetPDInputEntryNum(true); ++r) PD_Edited(ACG_EtherCATM_PD_Input, r);
  for (int r = 1; r <= slave.GetPDOutputEntryNum(true); ++r) PD_Edited(ACG_EtherCATM_PD_Output, r);
  for (int r = 1; r <= static_cast<int>(slave.COE_Objects_List.size()); ++r) CoE_Edited(r);
}

void TFEtherCATMaster::Btn_OKClick() {
  // Moving the current cell away and back commits an editor still open, whether or not the
  // button took the focus; the grids then hand every edit to the slaves.
  refreshing_ = true;
  for (TEdit_Grid* g : {ACG_EtherCATM_PD_Input, ACG_EtherCATM_PD_Output, ACG_EtherCATM_COE_Object, EtherCAT_Devices}) {
    const QModelIndex current = g->currentIndex();
    g->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    g->selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
  }
  refreshing_ = false;
  Save_Grids();
  // A failed check leaves the form open and moves focus to the offending cell when the failure
  // names one.
  const TEcat_Check check = Check_Configuration(DevList);
  if (!check.Passed()) {
    Prompter().Error(check.Text);
    Show_Check_Failure(check);
    return;
  }
  // Saved, the configuration is the user's; compiled, it would stop: said before saving.
  if (const std::string fault = EtherCAT_Image_Room_Fault(EtherCAT_Image_Size(DevList));
      !fault.empty() && !Prompter().Yes_No_Default_No(fault + "\n" + Msg(2354)))
    return;
  // Only after a load that failed or skipped slaves. Declining keeps the form open and the file on
  // disk untouched.
  if (damaged_ && !Confirm_Replace_Damaged(App().Project.EtherCAT_Master_File)) return;
  // Overlaps are allowed, but the user saves them knowingly.
  std::vector<TMap_Value> values = Map_Values_Of_Slaves(DevList);
  // The overlap test also covers the values from the project's saved rules, not just the slaves.
  for (TMap_Value& v : Saved_Rule_Values(App().Project.Project_Path)) values.push_back(std::move(v));
  const TMemory_Map map = Build_Memory_Map(std::move(values));
  if (map.Has_Overlap() && !Prompter().Yes_No_Default_No(Msg(2343) + "\n" + Overlap_Summary(map) + "\n" + Msg(2354)))
    return;
  try {
    // If saving throws, the form stays open with its edits, and damaged_ and the baseline are left
    // as they were.
    Save_Configuration(App().Project.EtherCAT_Master_File, DevList);
  } catch (const std::exception& e) {
    Prompter().Error(e.what());
    return;
  }
  damaged_ = false;
  // The new baseline makes Changed false, so no discard question follows the accept.
  loaded_bytes_ = Configuration_Bytes(DevList);
  accept();
}

void TFEtherCATMaster::Show_Check_Failure(const TEcat_Check& check) {
  if (check.Message == 5405 && !check.Args.empty()) {
    // The slave whose Node Address is wrong, with that cell current.
    EtherCAT_Devices->Select_Row(check.Args[0]);
    EtherCAT_Devices->Set_Current(check.Args[0], D_Node);
    EtherCAT_Devices->setFocus();
    return;
  }
  // The process data and CoE messages name (devices row, row of the full list).
  struct TPlace {
    int message;
    TEdit_Grid* grid;
    int col;
  };
  const TPlace places[] = {
      {5406, ACG_EtherCATM_PD_Input, P_Position},   {5407, ACG_EtherCATM_PD_Input, P_StartBit},
      {5408, ACG_EtherCATM_PD_Input, P_Position},   {5409, ACG_EtherCATM_PD_Input, P_StartBit},
      {5410, ACG_EtherCATM_PD_Output, P_Position},  {5411, ACG_EtherCATM_PD_Output, P_StartBit},
      {5412, ACG_EtherCATM_PD_Output, P_Position},  {5413, ACG_EtherCATM_PD_Output, P_StartBit},
      {5414, ACG_EtherCATM_COE_Object, C_PosRead},  {5415, ACG_EtherCATM_COE_Object, C_BitRead},
      {5416, ACG_EtherCATM_COE_Object, C_TimeRead}, {5417, ACG_EtherCATM_COE_Object, C_PosWrite},
      {5418, ACG_EtherCATM_COE_Object, C_BitWrite}, {5419, ACG_EtherCATM_COE_Object, C_TimeWrite}};
  const TPlace* place = nullptr;
  // Scans the whole table; each message appears once, so at most one place matches.
  for (const TPlace& p : places)
    if (p.message == check.Message) place = &p;
  // A message not in the table, or one with fewer than two arguments, moves no focus.
  if (!place || check.Args.size() < 2) return;
  const int device_row = check.Args[0], row = check.Args[1];
  if (device_row < 1 || device_row > static_cast<int>(DevList.size())) return;
  // Changing the devices row fills the pages for that slave through the row-change handler.
  if (EtherCAT_Devices->Row() != device_row) EtherCAT_Devices->Set_Current(device_row, EtherCAT_Devices->Col());
  // If the selection did not reach that slave, the pages belong to another slave and the row
  // number would point at the wrong entry, so focus is not moved.
  if (Selected_Slave() != device_row - 1) return;
  Focus_Cell(place->grid, row, place->col);
}

// row is a row of the full list. If a filter hides it, the filter is cleared; the textChanged and
// toggled signals reapply it so the row shows before it is made current.
void TFEtherCATMaster::Focus_Cell(TEdit_Grid* grid, int row, int col) {
  if (grid == ACG_EtherCATM_COE_Object) {
    PC_EtherCAT->setCurrentWidget(TS_CoE_Object);
    if (!grid->Model().Is_Row_Shown(row)) {
      E_CoE_Filter->clear();
      CB_CoE_Used_Only->setChecked(false);
    }
  } else {
    PC_EtherCAT->setCurrentWidget(TS_Process_Data);
    PC_Process_Data->setCurrentWidget(grid == ACG_EtherCATM_PD_Input ? TS_PD_Input : TS_PD_Output);
    if (!grid->Model().Is_Row_Shown(row)) E_PD_Filter->clear();
  }
  grid->Set_Current(row, col);
  grid->setFocus();
}

// The dialog is created once, parented to this form, and reused. Cancel, or accepting with
// Selected_Device below 0, gives no choice.
std::optional<int> TFEtherCATMaster::Choose_Device(const std::vector<TDevice_Choice>& devices) {
  if (!Select_Dev) Select_Dev = new TFEtherCATMaster_SelectDev(this);
  Select_Dev->Fill(devices);
  if (Select_Dev->exec() != QDialog::Accepted) return std::nullopt;
  const int device = Select_Dev->Selected_Device();
  return device >= 0 ? std::optional<int>(device) : std::nullopt;
}

void TFEtherCATMaster::Btn_Add_EtherCAT_SlaveClick() {
  const fs::path project = App().Project.Project_Path;
  const fs::path esi_folder = Make_Project_ESI_Folder(project);
  const QString chosen = Chooser()(this, To_Q(esi_folder.string()));
  // An empty path means the user cancelled the chooser.
  if (chosen.isEmpty()) return;
  Add_Slave_From(fs::path(To_Std(chosen)),
                 [&](const std::vector<TDevice_Choice>& devices) { return Choose_Device(devices); });
}

void TFEtherCATMaster::Btn_Add_From_CatalogClick() {
  if (!Catalog) Catalog = new TFCatalog(this);
  if (Catalog->exec() != QDialog::Accepted || !Catalog->Chosen) return;
  const TCatalog_Choice choice = *Catalog->Chosen;
  // The index was read from the file as it was then; a file changed since must not give
  // another device than the one chosen.
  bool stale = false;
  // The stored index is used only if it is still in range and still names the same device. For
  // example, index 2 in a file that now has two devices, or where index 2 has another name, marks
  // the choice stale and adds nothing.
  Add_Slave_From(choice.File, [&](const std::vector<TDevice_Choice>& devices) -> std::optional<int> {
    const auto k = static_cast<std::size_t>(choice.Device_Index);
    if (k < devices.size() && devices[k].Device_Name == choice.Name) return choice.Device_Index;
    stale = true;
    return std::nullopt;
  });
  if (stale) Prompter().Error(Fill_Message(Msg(2832), {Path_Text(choice.File), std::to_string(choice.Device_Index)}));
}

void TFEtherCATMaster::Add_Slave_From(const fs::path& file, const TChoose_Device& choose) {
  const fs::path project = App().Project.Project_Path;
  Make_Project_ESI_Folder(project);
  const std::size_t before = DevList.size();
  // The callback shows a warning and asks whether to replace a file that `users` slaves share.
  // Add_EtherCAT_Slave acts on the answer.
  const TAdd_Result r = Add_EtherCAT_Slave(
      DevList, file, project, Cache, choose,
      [](const std::string& name, int users) {
        return Prompter().Yes_No(Fill_Message(Msg(2011), {name, std::to_string(users)}), TPrompt_Icon::Warning);
      });
  // A file that cannot be used is said so, rather than Add doing nothing visible; a refused
  // replacement was the user's answer.
  if (r.Message != 0)
    Prompter().Error(Msg(r.Message));
  else if (r.Kind == TAdd_Result::TKind::Copy_Failed || r.Kind == TAdd_Result::TKind::Not_Decoded ||
           r.Kind == TAdd_Result::TKind::Bad_Name)
    Prompter().Error(r.Error);
  // The new slave (appended) is selected and shown; otherwise the selection stays.
  if (DevList.size() > before) Refresh(static_cast<int>(DevList.size()));
  else Show_Data();
}

void TFEtherCATMaster::Btn_Delete_EtherCAT_SlaveClick() {
  const int s = Selected_Slave();
  // Only Yes deletes; No and Cancel keep the slave.
  if (s < 0 || Prompter().Yes_No_Cancel(Msg(5421)) != TAnswer::Yes) return;
  Remove_EtherCAT_Slave(DevList, s);
  // The slave that took its place is selected, or the one before when the last went.
  Refresh(std::min(s + 1, std::max(static_cast<int>(DevList.size()), 1)));
}

void TFEtherCATMaster::Btn_Move_UpClick() {
  const int s = Selected_Slave();
  if (s < 0) return;
  // The move returns the slave's new index, and + 1 turns it into its grid row.
  Refresh(EtherCAT_Slave_Move_Up(DevList, s) + 1);
}

void TFEtherCATMaster::Btn_Move_DownClick() {
  const int s = Selected_Slave();
  if (s < 0) return;
  Refresh(EtherCAT_Slave_Move_Down(DevList, s) + 1);
}

void TFEtherCATMaster::Slots_Config() {
  const int s = Selected_Slave();
  if (s < 0) {
    Prompter().Warning(Msg(5423));
    return;
  }
  TESI_File& slave = *DevList[static_cast<std::size_t>(s)];
  if (slave.Slots_List.empty()) {
    Prompter().Warning(Msg(5422));
    return;
  }
  if (!Slots) Slots = new TFEtherCATMaster_Slots(this);
  // The dialog sees the slave only while it runs, and the pointer is cleared afterwards.
  Slots->ESIFile = &slave;
  const bool ok = Slots->exec() == QDialog::Accepted;
  Slots->ESIFile = nullptr;
  // The session is taken even on Cancel, so the dialog holds none when it is next used.
  const std::unique_ptr<TSlot_Session> session = Slots->Take_Session();
  if (!ok || !session) return;
  try {
    // No change means no refresh. A throwing commit shows its error and still refreshes the pages,
    // since the slave may be partly changed.
    if (!session->Commit().Changed) return;
  } catch (const std::exception& e) {
    Prompter().Error(e.what());
  }
  Show_ProcessData();
  Show_CoE();
}

void TFEtherCATMaster::PDO_Mapping_Config() {
  const int s = Selected_Slave();
  if (s < 0) {
    Prompter().Warning(Msg(5423));
    return;
  }
  if (!PDO_Mapping) PDO_Mapping = new TFEtherCATMaster_PDO_Mapping(this);
  // As with slots, the dialog sees the slave only for the duration of exec.
  PDO_Mapping->Device = DevList[static_cast<std::size_t>(s)].get();
  const bool ok = PDO_Mapping->exec() == QDialog::Accepted;
  PDO_Mapping->Device = nullptr;
  const std::unique_ptr<TPDO_Mapping_Session> session = PDO_Mapping->Take_Session();
  if (!ok || !session) return;
  try {
    // Only the process data pages are refreshed. A throwing commit still refreshes them after the
    // error.
    if (!session->Commit()) return;
  } catch (const std::exception& e) {
    Prompter().Error(e.what());
  }
  Show_ProcessData();
}

void TFEtherCATMaster::Btn_Data_MapClick() {
  // Grid values go into DevList first, so the map shows what is on screen.
  Save_Grids();
  std::vector<TMap_Value> values = Map_Values_Of_Slaves(DevList);
  for (TMap_Value& v : Saved_Rule_Values(App().Project.Project_Path)) values.push_back(std::move(v));
  if (!Data_Map) Data_Map = new TFData_Map(this);
  Data_Map->Set_Map(Build_Memory_Map(std::move(values)),
                    [](const TMap_Value& v) { return v.Source != TMap_Source::Modbus; });
  if (Data_Map->exec() != QDialog::Accepted || Data_Map->Chosen() < 0) return;
  // Chosen() indexes the values of the map the dialog holds.
  Select_Value(Data_Map->Map().Values[static_cast<std::size_t>(Data_Map->Chosen())]);
}

void TFEtherCATMaster::Select_Value(const TMap_Value& v) {
  if (v.Slave < 0 || v.Slave >= static_cast<int>(DevList.size())) return;
  // Selecting the slave's row fills its pages. v.Row is a row of the full list, which Focus_Cell
  // unhides if a filter hides it.
  Refresh(v.Slave + 1);
  if (v.Source == TMap_Source::CoE) {
    // A CoE input goes to the read position column; anything else goes to the write position
    // column.
    Focus_Cell(ACG_EtherCATM_COE_Object, v.Row, v.Array == TMap_Array::Input ? C_PosRead : C_PosWrite);
    return;
  }
  const bool in = v.Array == TMap_Array::Input;
  Focus_Cell(in ? ACG_EtherCATM_PD_Input : ACG_EtherCATM_PD_Output, v.Row, P_Position);
}

void TFEtherCATMaster::Assign(const std::vector<int>& slaves) {
  // The assignment also sees the project's saved rule values. Its result is shown either way, and
  // the pages are refilled to show what it wrote.
  const TAssign_Result r = Assign_Slaves(DevList, slaves, Saved_Rule_Values(App().Project.Project_Path));
  if (r.Failed) Prompter().Warning(r.Text);
  else Prompter().Information(r.Text);
  Show_ProcessData();
  Show_CoE();
}

void TFEtherCATMaster::Btn_AssignClick() {
  // Grid edits reach DevList before the assignment reads it.
  Save_Grids();
  const int s = Selected_Slave();
  if (s < 0) {
    Prompter().Warning(Msg(5423));
    return;
  }
  Assign({s});
}

void TFEtherCATMaster::Btn_Assign_AllClick() {
  Save_Grids();
  std::vector<int> slaves;
  for (std::size_t s = 0; s < DevList.size(); ++s)
    if (DevList[s]->Enable) slaves.push_back(static_cast<int>(s));
  Assign(slaves);
}

}  // namespace cfq
