#pragma once
// The communication parameters dialog: a thin view over ParGen.xml's model and checks.

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <array>
#include <utility>
#include <vector>

#include "params/pargen.h"
#include "ui/qt_category_panels.h"
#include "ui/qt_form.h"

namespace cfq {

class TFParGen : public TForm {
  Q_OBJECT

 public:
  explicit TFParGen(QWidget* parent = nullptr);

  void Set_Lang() override;
  // Reloads ParGen.xml into the controls (done by every showing).
  void Load_From_File();
  bool Changed() const { return changed_; }

  // The ordering and layout of the four panels.
  void Order_TAB_Panels();
  // The panel titles, numbered in panel order.
  void Set_Panel_Titles();
  // Sizes the captioned controls, and the window, for the texts of the language.
  void Fit_Texts();
  void Move_GroupBoxs();

 public slots:
  void Btn_OKClick();
  void Btn_CancelClick();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::array<std::pair<TCategory_Panel*, int>, 4> Panel_Order() const;
  TParGen From_Controls() const;
  void To_Controls(const TParGen& p);
  QLineEdit* Edit(QWidget* parent, const char* name, int x, int y, int w);
  QCheckBox* Check(QWidget* parent, const char* name, int x, int y, int w);
  QLabel* Label(QWidget* parent, const char* name, int x, int y, int w);
  void Octets(QWidget* parent, const char* base, int x, int y, std::array<QLineEdit*, 4>& out);
  void RePosition_Objects_QK41();
  // The field a check message is about, null when it names none.
  QLineEdit* Field_Of_Message(int message) const;

 public:
  TCategory_Panel_Group* CPG = nullptr;
  TCategory_Panel* CP_Ethernet_Connection = nullptr;
  TCategory_Panel* CP_EtherCAT_Master = nullptr;
  TCategory_Panel* CP_Modbus_TCP_Master = nullptr;
  TCategory_Panel* CP_PLC = nullptr;

  QLabel* L_EthConn_Device_Name = nullptr;
  QLineEdit* E_EthConn_Device_Name = nullptr;
  QCheckBox* CB_EthConn_En_DHCP_Cable = nullptr;
  QCheckBox* CB_EthConn_En_DHCP_WiFi = nullptr;
  QCheckBox* CB_EthConn_Enable_DNS = nullptr;
  QLabel* L_EthConn_Primary_DNS = nullptr;
  std::array<QLineEdit*, 4> E_EthConn_Pri_DNS_IP{};
  QLabel* L_EthConn_Secondary_DNS = nullptr;
  std::array<QLineEdit*, 4> E_EthConn_Sec_DNS_IP{};

  QCheckBox* CB_EtherCAT_Master_Clear_Data_On_Fault = nullptr;
  QCheckBox* CB_EtherCAT_Master_Auto_Reset_On_Fails = nullptr;

  QLabel* L_ModbusTCPMaster_IP = nullptr;
  std::array<QLineEdit*, 4> E_ModbusTCPMaster_IP{};
  QLabel* L_ModbusTCPMaster_SM = nullptr;
  std::array<QLineEdit*, 4> E_ModbusTCPMaster_SM{};
  QCheckBox* CB_ModbusTCPMaster_En_GAT = nullptr;
  std::array<QLineEdit*, 4> E_ModbusTCPMaster_GAT{};
  QLabel* L_ModbusTCPMaster_TimeOut = nullptr;
  QLineEdit* E_ModbusTCPMaster_TimeOut = nullptr;
  QLabel* L_ModbusTCPMaster_CyclicDelay = nullptr;
  QLineEdit* E_ModbusTCPMaster_CyclicDelay = nullptr;

  QCheckBox* CB_PLC_Enable = nullptr;
  QLabel* L_PLC_Type = nullptr;
  QComboBox* CB_PLC_Type = nullptr;
  TClick_Label* L_PLC_Diownload = nullptr;

  QPushButton* Btn_OK = nullptr;
  QPushButton* Btn_Cancel = nullptr;

 private:
  bool changed_ = false;
  bool damaged_ = false;  // ParGen.xml did not load: OK asks before replacing it
};

}  // namespace cfq
