/*
 * Builds the communication parameters dialog over the TParGen model. The constructor creates four
 * category panels of captions, line edits, check boxes and a list, then orders, lays out and
 * captions them. Each non-spontaneous showing reloads ParGen.xml into the controls through
 * Load_ParGen and To_Controls; OK gathers them with From_Controls, runs Controllo_Dati and saves
 * with Save_ParGen. Two flags link these steps: changed_, set by edits, decides whether Cancel
 * asks, and damaged_, set when loading throws, makes OK ask before replacing the file. Set_Lang
 * and Fit_Texts recaption the controls and size them and the window for the current language.
 */
#include "params/qt_pargen.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCloseEvent>
#include <QScrollBar>
#include <QKeyEvent>

#include "ui/qt_damaged_file.h"
#include "ui/qt_globals.h"
#include "common/atomic_file.h"
#include "common/xml_doc.h"
#include "options/qt_plc_download.h"
#include "ui/qt_octet_chain.h"
#include "ui/qt_prompter.h"
#include "ui/qt_text.h"

namespace cfq {

namespace {

// Client size in pixels at design time; Fit_Texts widens the width only by as much as longer
// captions push controls past their design places.
constexpr int kClient_Width = 460;
constexpr int kClient_Height = 700;
// Heights of the title strip at the top and the button bar at the bottom; resizeEvent gives the
// panel group what lies between them, 700 - 56 - 44 = 600 at design size.
constexpr int kTitle_Height = 56;
constexpr int kButton_Bar = 44;
// Octet edits are 40 wide and start 50 apart, so the fourth starts 150 after the first and the
// group spans 190 pixels.
constexpr int kOctet_Width = 40;
// Left edge of the field column; Fit_Texts treats a control ending left of it as a caption and one
// starting at or right of it as a field.
constexpr int kField_X = 210;

}  // namespace

// textChanged also fires on setText, so To_Controls marks the dialog changed; Load_From_File
// clears changed_ afterwards for that reason.
QLineEdit* TFParGen::Edit(QWidget* parent, const char* name, int x, int y, int w) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  e->setGeometry(x, y, w, 22);
  connect(e, &QLineEdit::textChanged, this, [this] { changed_ = true; });
  return e;
}

// clicked fires only on user action, not on setChecked, so loading values never sets changed_
// through check boxes.
QCheckBox* TFParGen::Check(QWidget* parent, const char* name, int x, int y, int w) {
  auto* c = new QCheckBox(parent);
  c->setObjectName(name);
  c->setGeometry(x, y, w, 22);
  connect(c, &QCheckBox::clicked, this, [this] { changed_ = true; });
  return c;
}

QLabel* TFParGen::Label(QWidget* parent, const char* name, int x, int y, int w) {
  auto* l = new QLabel(parent);
  l->setObjectName(name);
  l->setGeometry(x, y, w, 22);
  return l;
}

// Creates four edits named base plus 1 to 4: for base E_ModbusTCPMaster_IP, IP1 sits at x, IP2 at
// x+50, and IP4 at x+150. A dot label sits 2 pixels after each of the first three.
void TFParGen::Octets(QWidget* parent, const char* base, int x, int y, std::array<QLineEdit*, 4>& out) {
  for (int k = 0; k < 4; ++k) {
    const std::string name = std::string(base) + std::to_string(k + 1);
    out[static_cast<std::size_t>(k)] = Edit(parent, name.c_str(), x + k * (kOctet_Width + 10), y, kOctet_Width);
    if (k < 3) {
      auto* dot = new QLabel(".", parent);
      dot->setGeometry(x + k * (kOctet_Width + 10) + kOctet_Width + 2, y, 6, 22);
    }
  }
}

TFParGen::TFParGen(QWidget* parent) : TForm(parent, "FParGen") {
  // Creation step: title, every panel hidden, then ordered, laid out and captioned.
  resize(kClient_Width, kClient_Height);
  // Keeps the title, the button bar and 60 pixels of panels visible. Fit_Texts later sets the
  // minimum and maximum width to one value.
  setMinimumHeight(kTitle_Height + kButton_Bar + 60);
  setMaximumWidth(kClient_Width);
  setMinimumWidth(kClient_Width);
  Build_Title_Panel(kClient_Width, kTitle_Height);

  // Panels are created hidden; Order_TAB_Panels adds them to the group and shows them, so its
  // order decides their sequence.
  CPG = new TCategory_Panel_Group(this, "CPG");
  CP_Ethernet_Connection = new TCategory_Panel(CPG, "CP_Ethernet_Connection");
  CP_EtherCAT_Master = new TCategory_Panel(CPG, "CP_EtherCAT_Master");
  CP_Modbus_TCP_Master = new TCategory_Panel(CPG, "CP_Modbus_TCP_Master");
  CP_PLC = new TCategory_Panel(CPG, "CP_PLC");
  for (TCategory_Panel* p : {CP_Ethernet_Connection, CP_EtherCAT_Master, CP_Modbus_TCP_Master, CP_PLC}) p->hide();

  QWidget* eth = CP_Ethernet_Connection->Content();
  L_EthConn_Device_Name = Label(eth, "L_EthConn_Device_Name", 10, 8, 190);
  E_EthConn_Device_Name = Edit(eth, "E_EthConn_Device_Name", kField_X, 8, 200);
  // No length limit: a longer stored name is shown whole and refused by the check.
  CB_EthConn_En_DHCP_Cable = Check(eth, "CB_EthConn_En_DHCP_Cable", 10, 36, 420);
  CB_EthConn_En_DHCP_WiFi = Check(eth, "CB_EthConn_En_DHCP_WiFi", 10, 60, 420);
  CB_EthConn_Enable_DNS = Check(eth, "CB_EthConn_Enable_DNS", 10, 84, 420);
  L_EthConn_Primary_DNS = Label(eth, "L_EthConn_Primary_DNS", 10, 112, 190);
  Octets(eth, "E_EthConn_Pri_DNS_IP", kField_X, 112, E_EthConn_Pri_DNS_IP);
  L_EthConn_Secondary_DNS = Label(eth, "L_EthConn_Secondary_DNS", 10, 140, 190);
  Octets(eth, "E_EthConn_Sec_DNS_IP", kField_X, 140, E_EthConn_Sec_DNS_IP);
  // Both DHCP boxes trigger a relayout, which also keeps the Wi-Fi box disabled.
  connect(CB_EthConn_En_DHCP_Cable, &QCheckBox::clicked, this, [this] { Move_GroupBoxs(); });
  connect(CB_EthConn_En_DHCP_WiFi, &QCheckBox::clicked, this, [this] { Move_GroupBoxs(); });

  QWidget* ecat = CP_EtherCAT_Master->Content();
  CB_EtherCAT_Master_Clear_Data_On_Fault = Check(ecat, "CB_EtherCAT_Master_Clear_Data_On_Fault", 10, 8, 420);
  CB_EtherCAT_Master_Auto_Reset_On_Fails = Check(ecat, "CB_EtherCAT_Master_Auto_Reset_On_Fails", 10, 32, 420);

  QWidget* mb = CP_Modbus_TCP_Master->Content();
  L_ModbusTCPMaster_IP = Label(mb, "L_ModbusTCPMaster_IP", 10, 8, 190);
  Octets(mb, "E_ModbusTCPMaster_IP", kField_X, 8, E_ModbusTCPMaster_IP);
  L_ModbusTCPMaster_SM = Label(mb, "L_ModbusTCPMaster_SM", 10, 36, 190);
  Octets(mb, "E_ModbusTCPMaster_SM", kField_X, 36, E_ModbusTCPMaster_SM);
  // The gateway check box also captions the gateway octets; it ends at 199, left of kField_X, so
  // Fit_Texts widens it like a caption.
  CB_ModbusTCPMaster_En_GAT = Check(mb, "CB_ModbusTCPMaster_En_GAT", 10, 64, 190);
  Octets(mb, "E_ModbusTCPMaster_GAT", kField_X, 64, E_ModbusTCPMaster_GAT);
  L_ModbusTCPMaster_TimeOut = Label(mb, "L_ModbusTCPMaster_TimeOut", 10, 92, 190);
  E_ModbusTCPMaster_TimeOut = Edit(mb, "E_ModbusTCPMaster_TimeOut", kField_X, 92, 90);
  L_ModbusTCPMaster_CyclicDelay = Label(mb, "L_ModbusTCPMaster_CyclicDelay", 10, 120, 190);
  E_ModbusTCPMaster_CyclicDelay = Edit(mb, "E_ModbusTCPMaster_CyclicDelay", kField_X, 120, 90);

  QWidget* plc = CP_PLC->Content();
  CB_PLC_Enable = Check(plc, "CB_PLC_Enable", 10, 8, 420);
  L_PLC_Type = Label(plc, "L_PLC_Type", 10, 36, 190);
  L_PLC_Diownload = new TClick_Label(plc);
  L_PLC_Diownload->setObjectName("L_PLC_Diownload");
  L_PLC_Diownload->setText("Press Here to Download PLC Software");
  L_PLC_Diownload->setGeometry(kField_X, 8, 240, 22);
  Style_Link_Label(L_PLC_Diownload);
  // The link starts the download with this dialog passed in; it leaves changed_ untouched.
  connect(L_PLC_Diownload, &TClick_Label::Clicked, this, [this] { Download_PLC_Software(this); });
  CB_PLC_Type = new QComboBox(plc);
  CB_PLC_Type->setObjectName("CB_PLC_Type");
  CB_PLC_Type->setGeometry(kField_X, 36, 160, 24);
  // Items follow PLC_Type_Items, so index 0 is "Local", the item To_Controls falls back to.
  for (const char* item : PLC_Type_Items) CB_PLC_Type->addItem(item);
  // Unlike clicked, this also fires when To_Controls sets the index; Load_From_File clears
  // changed_ afterwards.
  connect(CB_PLC_Type, &QComboBox::currentIndexChanged, this, [this] { changed_ = true; });

  // "." moves along these chains: primary then secondary DNS; IP, mask, gateway.
  auto chain = [this](std::initializer_list<std::array<QLineEdit*, 4>*> groups) {
    // Joins the groups' fields in order into one chain. The Modbus call gives twelve fields: IP1
    // to IP4, SM1 to SM4, GAT1 to GAT4.
    std::vector<QLineEdit*> fields;
    for (auto* g : groups) fields.insert(fields.end(), g->begin(), g->end());
    new TOctet_Chain(this, std::move(fields));
  };
  chain({&E_EthConn_Pri_DNS_IP, &E_EthConn_Sec_DNS_IP});
  chain({&E_ModbusTCPMaster_IP, &E_ModbusTCPMaster_SM, &E_ModbusTCPMaster_GAT});

  Btn_OK = New_Button(this, "Btn_OK");
  Btn_Cancel = New_Button(this, "Btn_Cancel");
  connect(Btn_OK, &QPushButton::clicked, this, &TFParGen::Btn_OKClick);
  connect(Btn_Cancel, &QPushButton::clicked, this, &TFParGen::Btn_CancelClick);

  // Runs after every control exists, so each combo and spin box gets strong focus and the dialog
  // as its event filter for the wheel redirection.
  for (QWidget* w : findChildren<QWidget*>())
    if (qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w)) {
      w->setFocusPolicy(Qt::StrongFocus);  // a wheel does not give it the focus
      w->installEventFilter(this);
    }

  // Set_Lang runs last: its first Fit_Texts records each control's current geometry as its design
  // place, so a control moved before then would keep the moved place as its design.
  Order_TAB_Panels();
  Move_GroupBoxs();
  Set_Lang();
}

void TFParGen::Order_TAB_Panels() {
  QWidget* previous = nullptr;
  for (auto [panel, message] : Panel_Order()) {
    CPG->Add_Panel(panel);
    panel->show();
    if (previous) setTabOrder(previous, panel);
    previous = panel;
  }
  Set_Panel_Titles();
}

// Pairs each panel with the message number of its title; this order is both the display order and
// the title numbering.
std::array<std::pair<TCategory_Panel*, int>, 4> TFParGen::Panel_Order() const {
  return {{{CP_Ethernet_Connection, 406}, {CP_EtherCAT_Master, 1344}, {CP_Modbus_TCP_Master, 481}, {CP_PLC, 1349}}};
}

// Numbered in their order; taken again on every language change, so no window shows two languages.
void TFParGen::Set_Panel_Titles() {
  // The Modbus panel, third here, gets "3. " followed by message 481.
  int position = 1;
  for (auto [panel, message] : Panel_Order()) panel->Set_Title(QString::number(position++) + ". " + QMsg(message));
}

void TFParGen::RePosition_Objects_QK41() {
  // Each panel ends 12 pixels below its last control.
  auto fit = [](TCategory_Panel* panel, QWidget* last) { panel->Set_Content_Height(last->y() + last->height() + 12); };
  // Heights come from each panel's lowest control: the fourth secondary DNS octet at y 140, 22
  // high, gives 140 + 22 + 12 = 174.
  fit(CP_Ethernet_Connection, E_EthConn_Sec_DNS_IP[3]);
  CB_EthConn_En_DHCP_WiFi->setEnabled(false);  // never enabled on this converter
  fit(CP_EtherCAT_Master, CB_EtherCAT_Master_Auto_Reset_On_Fails);
  fit(CP_Modbus_TCP_Master, E_ModbusTCPMaster_CyclicDelay);
  fit(CP_PLC, CB_PLC_Type);
}

// The relayout entry used by the constructor, both DHCP boxes and Load_From_File; it only refits
// panel heights.
void TFParGen::Move_GroupBoxs() { RePosition_Objects_QK41(); }

// Also runs for the resize Fit_Texts makes, so the title, captions, panel group and buttons follow
// the width it chose.
void TFParGen::resizeEvent(QResizeEvent* event) {
  TForm::resizeEvent(event);
  P_Title->resize(width(), kTitle_Height);  // the window widens for long captions
  for (QLabel* l : {L_SW_Code, L_SW_Desc}) l->resize(width() - 20, l->height());
  CPG->setGeometry(0, kTitle_Height, width(), height() - kTitle_Height - kButton_Bar);
  // Buttons are anchored bottom-right: at 460 by 700, OK sits at x 260 and Cancel at x 360, both
  // at y 700 - 44 + 8 = 664.
  Btn_OK->setGeometry(width() - 200, height() - kButton_Bar + 8, 90, 28);
  Btn_Cancel->setGeometry(width() - 100, height() - kButton_Bar + 8, 90, 28);
}

void TFParGen::Set_Lang() {
  setWindowTitle(QMsg(400));
  Set_Panel_Titles();
  L_SW_Desc->setText(QMsg(401));
  Btn_OK->setText(QMsg(402));
  Btn_OK->setToolTip(QMsg(404));
  Btn_Cancel->setText(QMsg(403));
  Btn_Cancel->setToolTip(QMsg(405));

  L_EthConn_Device_Name->setText(QMsg(407));
  E_EthConn_Device_Name->setToolTip(QMsg(408));
  CB_EthConn_En_DHCP_Cable->setText(QMsg(409));
  CB_EthConn_En_DHCP_Cable->setToolTip(QMsg(410));
  CB_EthConn_En_DHCP_WiFi->setText(QMsg(411));
  CB_EthConn_En_DHCP_WiFi->setToolTip(QMsg(412));
  CB_EthConn_Enable_DNS->setText(QMsg(413));
  CB_EthConn_Enable_DNS->setToolTip(QMsg(414));
  L_EthConn_Primary_DNS->setText(QMsg(415));
  L_EthConn_Secondary_DNS->setText(QMsg(420));
  // Tooltips of each group's octets are consecutive messages: primary DNS 416 to 419, secondary
  // 421 to 424, and the Modbus groups start at 483, 488 and 494.
  for (int k = 0; k < 4; ++k) {
    const auto i = static_cast<std::size_t>(k);
    E_EthConn_Pri_DNS_IP[i]->setToolTip(QMsg(416 + k));
    E_EthConn_Sec_DNS_IP[i]->setToolTip(QMsg(421 + k));
    E_ModbusTCPMaster_IP[i]->setToolTip(QMsg(483 + k));
    E_ModbusTCPMaster_SM[i]->setToolTip(QMsg(488 + k));
    E_ModbusTCPMaster_GAT[i]->setToolTip(QMsg(494 + k));
  }
  CB_EtherCAT_Master_Clear_Data_On_Fault->setText(QMsg(1345));
  CB_EtherCAT_Master_Clear_Data_On_Fault->setToolTip(QMsg(1346));
  CB_EtherCAT_Master_Auto_Reset_On_Fails->setText(QMsg(1347));
  CB_EtherCAT_Master_Auto_Reset_On_Fails->setToolTip(QMsg(1348));
  L_ModbusTCPMaster_IP->setText(QMsg(482));
  L_ModbusTCPMaster_SM->setText(QMsg(487));
  CB_ModbusTCPMaster_En_GAT->setText(QMsg(492));
  CB_ModbusTCPMaster_En_GAT->setToolTip(QMsg(493));
  L_ModbusTCPMaster_TimeOut->setText(QMsg(498));
  E_ModbusTCPMaster_TimeOut->setToolTip(QMsg(499));
  L_ModbusTCPMaster_CyclicDelay->setText(QMsg(500));
  E_ModbusTCPMaster_CyclicDelay->setToolTip(QMsg(501));
  CB_PLC_Enable->setText(QMsg(1350));
  CB_PLC_Enable->setToolTip(QMsg(1351));
  L_PLC_Type->setText(QMsg(1352));
  CB_PLC_Type->setToolTip(QMsg(1353));
  // Comes after every text is set, since the fitting depends on the new captions.
  Fit_Texts();
}

void TFParGen::Fit_Texts() {
  // Controls keep the places they were given for English; a longer caption widens its
  // control, and a wider label column moves the fields beside it to the right.
  int widest = 0, widest_design = 0;
  for (auto [panel, message] : Panel_Order()) {
    const QList<QWidget*> children = panel->Content()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    auto design = [](QWidget* w) {
      // The first call stores the construction geometry in a dynamic property; each later language
      // change starts again from it, so widenings never accumulate.
      if (!w->property("cfq_design").isValid()) w->setProperty("cfq_design", w->geometry());
      return w->property("cfq_design").toRect();
    };
    // shift starts at 0, so it never goes negative: a caption designed 190 wide whose
    // Fitting_Width is 230 gives 40, while shorter captions keep their design width.
    int shift = 0;
    for (QWidget* w : children) {
      const QRect place = design(w);
      w->setGeometry(place);
      if (place.right() < kField_X) shift = std::max(shift, Fitting_Width(w) - place.width());
    }
    // Fields move right by shift, every caption widens by shift, and a control spanning kField_X,
    // such as a check box at x 10 and 420 wide, takes its own Fitting_Width.
    for (QWidget* w : children) {
      const QRect place = design(w);
      if (place.x() >= kField_X) w->move(place.x() + shift, place.y());
      else if (place.right() < kField_X) w->resize(place.width() + shift, place.height());
      else w->resize(Fitting_Width(w), place.height());
      // Rightmost fitted edge and rightmost design edge, both over all four panels.
      widest = std::max(widest, w->geometry().right());
      widest_design = std::max(widest_design, place.right());
    }
  }
  // The width grows only by the overflow: a fitted edge of 489 against a design edge of 449 gives
  // 460 + 40 = 500; it never goes below 460.
  const int width = kClient_Width + std::max(0, widest - widest_design);
  // Equal limits pin the width; the resize then runs resizeEvent to place the title and buttons.
  setMinimumWidth(width);
  setMaximumWidth(width);
  resize(width, height());
}

void TFParGen::To_Controls(const TParGen& p) {
  E_EthConn_Device_Name->setText(To_Q(p[Eth_Conn_Device_Name]));
  CB_EthConn_En_DHCP_Cable->setChecked(p.Flag(Eth_Conn_DHCP_Cable));
  // The Wi-Fi DHCP box is cleared whatever p holds.
  CB_EthConn_En_DHCP_WiFi->setChecked(false);
  CB_EthConn_Enable_DNS->setChecked(p.Flag(Eth_Conn_Enable_DNS));
  for (int k = 0; k < 4; ++k) {
    const auto i = static_cast<std::size_t>(k);
    // Each address group's enum values are consecutive in TParGen_Field, so DNS1 + k reaches DNS1
    // to DNS4.
    E_EthConn_Pri_DNS_IP[i]->setText(To_Q(p[static_cast<TParGen_Field>(Eth_Conn_Primary_DNS1 + k)]));
    E_EthConn_Sec_DNS_IP[i]->setText(To_Q(p[static_cast<TParGen_Field>(Eth_Conn_Secondary_DNS1 + k)]));
    E_ModbusTCPMaster_IP[i]->setText(To_Q(p[static_cast<TParGen_Field>(Modbus_TCP_Master_IP1 + k)]));
    E_ModbusTCPMaster_SM[i]->setText(To_Q(p[static_cast<TParGen_Field>(Modbus_TCP_Master_SM1 + k)]));
    E_ModbusTCPMaster_GAT[i]->setText(To_Q(p[static_cast<TParGen_Field>(Modbus_TCP_Master_GAT1 + k)]));
  }
  CB_EtherCAT_Master_Clear_Data_On_Fault->setChecked(p.Flag(ETHERCAT_MASTER_CLEAR_DATA_ON_FAULT));
  CB_EtherCAT_Master_Auto_Reset_On_Fails->setChecked(p.Flag(ETHERCAT_MASTER_AUTO_RESET_ON_FAILS));
  CB_ModbusTCPMaster_En_GAT->setChecked(p.Flag(Modbus_TCP_Master_EN_GAT));
  E_ModbusTCPMaster_TimeOut->setText(To_Q(p[Modbus_TCP_Master_TimeOut]));
  E_ModbusTCPMaster_CyclicDelay->setText(To_Q(p[Modbus_TCP_Master_Cyclic]));
  CB_PLC_Enable->setChecked(p.Flag(PLC_ENABLE));
  // findText gives -1 for a type not among the items, which then shows item 0, "Local".
  const int item = CB_PLC_Type->findText(To_Q(p[PLC_TYPE]));
  CB_PLC_Type->setCurrentIndex(item < 0 ? 0 : item);
}

TParGen TFParGen::From_Controls() const {
  // Each of the 31 fields is overwritten below; the defaults only give a fully sized starting
  // value.
  TParGen p = ParGen_Defaults();
  // Text is kept as typed, untrimmed; Controllo_Dati judges it in Btn_OKClick.
  p[Eth_Conn_Device_Name] = To_Std(E_EthConn_Device_Name->text());
  p.Set_Flag(Eth_Conn_DHCP_Cable, CB_EthConn_En_DHCP_Cable->isChecked());
  p.Set_Flag(Eth_Conn_DHCP_WiFi, CB_EthConn_En_DHCP_WiFi->isChecked());
  p.Set_Flag(Eth_Conn_Enable_DNS, CB_EthConn_Enable_DNS->isChecked());
  for (int k = 0; k < 4; ++k) {
    const auto i = static_cast<std::size_t>(k);
    p[static_cast<TParGen_Field>(Eth_Conn_Primary_DNS1 + k)] = To_Std(E_EthConn_Pri_DNS_IP[i]->text());
    p[static_cast<TParGen_Field>(Eth_Conn_Secondary_DNS1 + k)] = To_Std(E_EthConn_Sec_DNS_IP[i]->text());
    p[static_cast<TParGen_Field>(Modbus_TCP_Master_IP1 + k)] = To_Std(E_ModbusTCPMaster_IP[i]->text());
    p[static_cast<TParGen_Field>(Modbus_TCP_Master_SM1 + k)] = To_Std(E_ModbusTCPMaster_SM[i]->text());
    p[static_cast<TParGen_Field>(Modbus_TCP_Master_GAT1 + k)] = To_Std(E_ModbusTCPMaster_GAT[i]->text());
  }
  p.Set_Flag(ETHERCAT_MASTER_CLEAR_DATA_ON_FAULT, CB_EtherCAT_Master_Clear_Data_On_Fault->isChecked());
  p.Set_Flag(ETHERCAT_MASTER_AUTO_RESET_ON_FAILS, CB_EtherCAT_Master_Auto_Reset_On_Fails->isChecked());
  p.Set_Flag(Modbus_TCP_Master_EN_GAT, CB_ModbusTCPMaster_En_GAT->isChecked());
  p[Modbus_TCP_Master_TimeOut] = To_Std(E_ModbusTCPMaster_TimeOut->text());
  p[Modbus_TCP_Master_Cyclic] = To_Std(E_ModbusTCPMaster_CyclicDelay->text());
  p.Set_Flag(PLC_ENABLE, CB_PLC_Enable->isChecked());
  p[PLC_TYPE] = To_Std(CB_PLC_Type->currentText());
  return p;
}

void TFParGen::Load_From_File() {
  // Starts from the defaults so that a file that throws still leaves a full set of values to show.
  TParGen p = ParGen_Defaults();
  damaged_ = false;
  try {
    // A missing file gives the defaults without throwing; a file that is not well-formed throws
    // and lands below.
    p = Load_ParGen(App().Project.ParGen_File);
  } catch (const std::exception& e) {
    // A broken file: say why, show the defaults; OK asks before replacing it.
    damaged_ = true;
    Prompter().Error(e.what());
  }
  To_Controls(p);
  // Cleared after To_Controls, whose setText and index change fire the change handlers.
  changed_ = false;
  Move_GroupBoxs();
}

// Maps Controllo_Dati's message numbers to the field at fault; each range of four maps to an octet
// by its offset, so 1067 gives the third Modbus IP octet, index 2.
QLineEdit* TFParGen::Field_Of_Message(int message) const {
  if (message == 2116) return E_EthConn_Device_Name;
  if (message >= 1051 && message <= 1054) return E_EthConn_Pri_DNS_IP[static_cast<std::size_t>(message - 1051)];
  if (message >= 1055 && message <= 1058) return E_EthConn_Sec_DNS_IP[static_cast<std::size_t>(message - 1055)];
  if (message >= 1065 && message <= 1068) return E_ModbusTCPMaster_IP[static_cast<std::size_t>(message - 1065)];
  if (message >= 1069 && message <= 1072) return E_ModbusTCPMaster_SM[static_cast<std::size_t>(message - 1069)];
  if (message >= 1073 && message <= 1076) return E_ModbusTCPMaster_GAT[static_cast<std::size_t>(message - 1073)];
  if (message == 1077) return E_ModbusTCPMaster_TimeOut;
  if (message == 1078) return E_ModbusTCPMaster_CyclicDelay;
  return nullptr;
}

bool TFParGen::eventFilter(QObject* watched, QEvent* event) {
  // The window takes the wheel: a list or spin box under the mouse changes only when it has
  // the focus; otherwise the panels scroll.
  if (event->type() == QEvent::Wheel) {
    auto* w = qobject_cast<QWidget*>(watched);
    if (w && !w->hasFocus() && (qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w))) {
      // The event goes to the panel group's vertical scroll bar and is consumed, so the unfocused
      // control keeps its value.
      QApplication::sendEvent(CPG->verticalScrollBar(), event);
      return true;
    }
  }
  return TForm::eventFilter(watched, event);
}

void TFParGen::showEvent(QShowEvent* event) {
  TForm::showEvent(event);
  // Only programmatic shows reload; a spontaneous show, sent by the window system, keeps the edits
  // in progress.
  if (!event->spontaneous()) Load_From_File();
}

void TFParGen::Btn_OKClick() {
  const TParGen p = From_Controls();
  // Checks come first, then the damaged-file question, then the save; any failure returns with the
  // dialog open and edits kept.
  const int message = Controllo_Dati(p);
  if (message != 0) {
    Prompter().Error(Msg(message));
    // For a message with no mapped field, the focus stays where it is.
    if (QLineEdit* field = Field_Of_Message(message)) {
      field->setFocus();
      field->selectAll();
    }
    return;
  }
  // A damaged file is replaced only after the user agrees; declining keeps the dialog open.
  if (damaged_ && !Confirm_Replace_Damaged(App().Project.ParGen_File)) return;
  try {
    Save_ParGen(App().Project.ParGen_File, p);
  } catch (const TFile_Error& e) {
    Prompter().Error(e.what());
    return;
  }
  // Cleared only after a successful save, so a failed save asks again on the next OK.
  damaged_ = false;
  accept();
}

void TFParGen::Btn_CancelClick() {
  // Asks message 1336 only when something changed; answering no keeps the dialog open.
  if (changed_ && !Prompter().Yes_No(Msg(1336))) return;
  reject();
}

void TFParGen::closeEvent(QCloseEvent* event) {
  // The close box leaves without saving and without a question.
  event->accept();
  // Leaves the same Rejected result that Cancel's reject gives.
  setResult(QDialog::Rejected);
}

void TFParGen::keyPressEvent(QKeyEvent* event) {
  // Escape acts as the Cancel button, with its question.
  if (event->key() == Qt::Key_Escape) {
    Btn_CancelClick();
    return;
  }
  TForm::keyPressEvent(event);
}

}  // namespace cfq
