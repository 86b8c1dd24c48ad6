/*
 * Drives the general-parameter dialog TFParGen headless and checks what it shows, what it refuses
 * and what it writes to the project's ParGen.xml. Each test gets a temporary folder that the
 * project's ParGen file points into, a scripted prompter that records every message box and
 * answers from its Answers list, and a freshly built dialog. The dialog is built before SetUp sets
 * the file path, and the tests write the file before calling Show, so the stored values are read
 * when the dialog is shown. Widgets are reached by objectName through Find, which records a
 * failure that names any widget it cannot find.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWheelEvent>

#include "ui/qt_globals.h"
#include "lang/message_table.h"
#include "params/qt_pargen.h"
#include "support/test_support.h"
#include "ui/qt_prompter.h"

namespace cfq {
namespace {

using test::Read_Bytes;
using test::TTemp_Dir;
using test::Write_Bytes;

class Qt_ParGen_Test : public ::testing::Test {
 protected:
  // The message table is rebuilt for every test, so texts applied by an earlier test, such as the
  // language change in PanelsLayoutAndWidth, do not alter the messages expected here.
  void SetUp() override {
    Build_Message_Table();
    // Pointing the project file into the temporary folder keeps every load and save of the dialog
    // inside it.
    App().Project.ParGen_File = dir_ / "ParGen.xml";
  }
  template <typename T>
  T* Find(const char* name) {
    // findChild searches all descendants by objectName; on a miss, null is returned after the
    // failure is recorded.
    T* w = dlg_->findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  void Set(const char* name, const char* text) { Find<QLineEdit>(name)->setText(text); }
  void Show() {
    dlg_->show();
    // Lets show, layout and focus events run before the test reads geometry or focus.
    QApplication::processEvents();
  }

  TTemp_Dir dir_;
  // Records the text, icon, buttons and default answer of each prompt the dialog raises, and
  // answers from Answers in order.
  TScripted_Prompter_Scope prompter_;
  std::unique_ptr<TFParGen> dlg_ = std::make_unique<TFParGen>();
};

TEST_F(Qt_ParGen_Test, DefaultsThenOkWritesTheFile) {
  Show();
  EXPECT_EQ(Find<QLineEdit>("E_ModbusTCPMaster_IP4")->text(), "5");
  EXPECT_EQ(Find<QLineEdit>("E_ModbusTCPMaster_SM1")->text(), "255");
  EXPECT_EQ(Find<QLineEdit>("E_ModbusTCPMaster_GAT4")->text(), "1");
  EXPECT_EQ(Find<QLineEdit>("E_EthConn_Sec_DNS_IP4")->text(), "8");
  EXPECT_EQ(Find<QLineEdit>("E_ModbusTCPMaster_TimeOut")->text(), "1000");
  EXPECT_EQ(Find<QComboBox>("CB_PLC_Type")->currentText(), "Local");
  EXPECT_FALSE(Find<QCheckBox>("CB_ModbusTCPMaster_En_GAT")->isChecked());
  // An untouched dialog reports no change, which is why OK raises no prompt below.
  EXPECT_FALSE(dlg_->Changed());
  Find<QPushButton>("Btn_OK")->click();
  EXPECT_EQ(dlg_->result(), QDialog::Accepted);
  EXPECT_TRUE(prompter_->Prompts.empty());
  // The written file must match the serialised defaults byte for byte, not just contain them.
  EXPECT_EQ(Read_Bytes(dir_ / "ParGen.xml"), ParGen_Xml(ParGen_Defaults()));
}

TEST_F(Qt_ParGen_Test, DataCheckMessagesKeepTheDialogOpen) {
  struct TCase {
    const char* name;
    const char* edit;
    const char* value;
    bool dns;
    // Zero means OK must save; any other value is the message number the single error prompt must
    // show.
    int message;  // 0: saved
  };
  // The DNS pair shows that the DNS octets are only range-checked while DNS is enabled. The host
  // names are 31 and 32 characters long, so 31 is the longest name accepted.
  const TCase cases[] = {
      {"dns_300_disabled_saved", "E_EthConn_Pri_DNS_IP2", "300", false, 0},
      {"dns_300_enabled", "E_EthConn_Pri_DNS_IP2", "300", true, 1052},
      {"mask_256", "E_ModbusTCPMaster_SM4", "256", false, 1072},
      {"timeout_100001", "E_ModbusTCPMaster_TimeOut", "100001", false, 1077},
      {"cyclic_abc", "E_ModbusTCPMaster_CyclicDelay", "abc", false, 1078},
      {"host_name_31_saved", "E_EthConn_Device_Name", "h234567890123456789012345678901", false, 0},
      {"host_name_32", "E_EthConn_Device_Name", "h2345678901234567890123456789012", false, 2116},
  };
  for (const TCase& c : cases) {
    // The same dialog serves every case, so the file, the recorded prompts and the result are
    // reset first; otherwise a saved file or an Accepted result from the previous case would hide
    // a failure.
    std::filesystem::remove(dir_ / "ParGen.xml");
    prompter_->Prompts.clear();
    dlg_->setResult(0);
    Show();
    Find<QCheckBox>("CB_EthConn_Enable_DNS")->setChecked(c.dns);
    Set(c.edit, c.value);
    Find<QPushButton>("Btn_OK")->click();
    if (c.message == 0) {
      EXPECT_EQ(dlg_->result(), QDialog::Accepted) << c.name;
      // The saved value must appear as element text, so ">300<" for the first case.
      EXPECT_NE(Read_Bytes(dir_ / "ParGen.xml").find(std::string(">") + c.value + "<"), std::string::npos) << c.name;
    } else {
      ASSERT_EQ(prompter_->Prompts.size(), 1u) << c.name;
      EXPECT_EQ(prompter_->Prompts[0].text, Msg(c.message)) << c.name;
      EXPECT_EQ(prompter_->Prompts[0].icon, TPrompt_Icon::Error);
      EXPECT_TRUE(dlg_->isVisible()) << c.name;
      EXPECT_FALSE(std::filesystem::exists(dir_ / "ParGen.xml")) << c.name;
      // Besides the message, a refused value moves the focus to the field that holds it.
      EXPECT_EQ(dlg_->focusWidget(), Find<QLineEdit>(c.edit)) << c.name << ": the field named gets the focus";
    }
    dlg_->hide();
  }
}

// A stored host name longer than the converter keeps is shown whole and refused, never cut.
TEST_F(Qt_ParGen_Test, LongStoredHostNameIsShownWholeAndRefused) {
  // 40 characters, well over the 31 accepted above.
  const std::string name(40, 'n');
  Write_Bytes(dir_ / "ParGen.xml", "<Par_Gen><Eth_Conn_Device_Name>" + name + "</Eth_Conn_Device_Name></Par_Gen>");
  const std::string before = Read_Bytes(dir_ / "ParGen.xml");
  Show();
  EXPECT_EQ(Find<QLineEdit>("E_EthConn_Device_Name")->text().toStdString(), name);
  Find<QPushButton>("Btn_OK")->click();
  EXPECT_EQ(prompter_->Texts(), std::vector<std::string>{Msg(2116)});
  // The refusal leaves the stored file exactly as it was.
  EXPECT_EQ(Read_Bytes(dir_ / "ParGen.xml"), before);
}

// The wheel over the PLC type list scrolls the panels and leaves the saved type alone; the
// list changes with the wheel only once it has the focus.
TEST_F(Qt_ParGen_Test, WheelOverTheListChangesNothingWithoutFocus) {
  Show();
  auto* plc = Find<QComboBox>("CB_PLC_Type");
  ASSERT_EQ(plc->currentIndex(), 0);
  auto wheel = [plc] {
    // One notch downwards (angle delta -120) sent straight to the combo box, which never had the
    // focus.
    QWheelEvent e(QPointF(5, 5), plc->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(plc, &e);
  };
  wheel();
  EXPECT_EQ(plc->currentIndex(), 0);
  EXPECT_FALSE(dlg_->Changed());
  // StrongFocus takes the focus by click or tab but not by wheel, which is why the wheel alone
  // leaves the list untouched.
  EXPECT_EQ(plc->focusPolicy(), Qt::StrongFocus);
}

TEST_F(Qt_ParGen_Test, StoredPlcTypeIsMatchedIgnoringCase) {
  // The stored type is lower case; the list entry is matched ignoring case, and OK writes it back
  // in the list's own spelling.
  Write_Bytes(dir_ / "ParGen.xml", "<Par_Gen><PLC_TYPE>remote</PLC_TYPE><PLC_ENABLE>1</PLC_ENABLE></Par_Gen>");
  Show();
  EXPECT_EQ(Find<QComboBox>("CB_PLC_Type")->currentText(), "Remote");
  EXPECT_TRUE(Find<QCheckBox>("CB_PLC_Enable")->isChecked());
  Find<QPushButton>("Btn_OK")->click();
  EXPECT_NE(Read_Bytes(dir_ / "ParGen.xml").find("<PLC_TYPE>Remote</PLC_TYPE>"), std::string::npos);
}

TEST_F(Qt_ParGen_Test, CancelAsksOnlyAfterAChange) {
  Show();
  Find<QPushButton>("Btn_Cancel")->click();
  EXPECT_TRUE(prompter_->Prompts.empty());
  EXPECT_EQ(dlg_->result(), QDialog::Rejected);

  Show();
  // A real key press, which marks the dialog as changed and makes Cancel ask.
  QTest::keyClick(Find<QLineEdit>("E_EthConn_Device_Name"), Qt::Key_A);
  prompter_->Answers.push_back(TAnswer::No);
  Find<QPushButton>("Btn_Cancel")->click();
  ASSERT_EQ(prompter_->Texts(), std::vector<std::string>{Msg(1336)});
  EXPECT_TRUE(dlg_->isVisible()) << "No keeps the dialog open";
  prompter_->Answers.push_back(TAnswer::Yes);
  Find<QPushButton>("Btn_Cancel")->click();
  EXPECT_FALSE(dlg_->isVisible());
  // Cancel with Yes closes the dialog without writing anything.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "ParGen.xml"));
}

TEST_F(Qt_ParGen_Test, DotKeyMovesAlongTheOctetChain) {
  Show();
  // Focus moves are only delivered to the active window, so the dot-key checks need it.
  dlg_->activateWindow();
  QLineEdit* gat4 = Find<QLineEdit>("E_ModbusTCPMaster_GAT4");
  gat4->setText("1");
  QTest::keyClick(gat4, Qt::Key_Period, Qt::NoModifier);
  EXPECT_EQ(gat4->text(), "1") << "a dot is never typed";
  QLineEdit* dns4 = Find<QLineEdit>("E_EthConn_Pri_DNS_IP4");
  dns4->setFocus();
  QTest::keyClick(dns4, Qt::Key_Period, Qt::NoModifier);
  // The dot only moves the focus; the field keeps its value.
  EXPECT_EQ(dns4->text(), "8");
  EXPECT_EQ(QApplication::focusWidget(), Find<QLineEdit>("E_EthConn_Sec_DNS_IP1")) << "primary 4 is followed by secondary 1";
}

TEST_F(Qt_ParGen_Test, PanelsLayoutAndWidth) {
  Show();
  const char* names[] = {"CP_Ethernet_Connection", "CP_EtherCAT_Master", "CP_Modbus_TCP_Master", "CP_PLC"};
  const char* titles[] = {"1. Ethernet Connection", "2. EtherCAT Master", "3. Modbus TCP Master", "4. PLC"};
  int last_y = -1;
  for (int i = 0; i < 4; ++i) {
    auto* p = Find<TCategory_Panel>(names[i]);
    EXPECT_EQ(p->Title(), titles[i]);
    EXPECT_GT(p->y(), last_y);
    last_y = p->y();
  }
  auto* eth = Find<TCategory_Panel>("CP_Ethernet_Connection");
  QWidget* last = Find<QLineEdit>("E_EthConn_Sec_DNS_IP4");
  // The expanded height is the header plus the bottom edge of the last field in the panel plus a
  // 12-pixel margin.
  EXPECT_EQ(eth->height(), TCategory_Panel::Header_Height() + last->y() + last->height() + 12);
  eth->Header()->click();
  EXPECT_EQ(eth->height(), TCategory_Panel::Header_Height()) << "collapsed by its header";

  dlg_->resize(900, 500);
  QApplication::processEvents();
  // The width stays fixed at 460 when 900 is asked for, while the height follows the resize.
  EXPECT_EQ(dlg_->width(), 460);
  EXPECT_EQ(dlg_->height(), 500);

  auto* wifi = Find<QCheckBox>("CB_EthConn_En_DHCP_WiFi");
  EXPECT_FALSE(wifi->isEnabled());
  Find<QCheckBox>("CB_EthConn_En_DHCP_Cable")->click();
  // The WiFi DHCP box stays disabled whatever the cable DHCP box holds.
  EXPECT_FALSE(wifi->isEnabled());

  // A language change re-captions the controls and the panel titles, numbers kept.
  Apply_Language_Text("STR406 = Ethernet-Verbindung\nSTR413 = DNS aktivieren\n");
  // Set_Lang re-captions the dialog, which was already built, from the table just changed.
  dlg_->Set_Lang();
  EXPECT_EQ(Find<QCheckBox>("CB_EthConn_Enable_DNS")->text(), "DNS aktivieren");
  EXPECT_EQ(eth->Title(), "1. Ethernet-Verbindung");
  // No text was given for this title, so it keeps its previous wording along with its number.
  EXPECT_EQ(Find<TCategory_Panel>("CP_PLC")->Title(), "4. PLC");
}

TEST_F(Qt_ParGen_Test, MalformedFileAndWriteFailure) {
  Write_Bytes(dir_ / "ParGen.xml", "<Par_Gen><PLC_TYPE>Remote</PLC_TYPE></Par_Gen><second/>");
  Show();
  // A file that is not well-formed is reported once when the dialog is shown, naming the file, the
  // line and the reason.
  ASSERT_EQ(prompter_->Prompts.size(), 1u);
  EXPECT_NE(prompter_->Prompts[0].text.find("ParGen.xml: line 1: more than one top-level element"), std::string::npos)
      << prompter_->Prompts[0].text;
  EXPECT_EQ(Find<QComboBox>("CB_PLC_Type")->currentText(), "Local") << "defaults shown";
  Find<QPushButton>("Btn_Cancel")->click();
  // Cancel leaves the damaged file on disk untouched.
  EXPECT_EQ(Read_Bytes(dir_ / "ParGen.xml"), "<Par_Gen><PLC_TYPE>Remote</PLC_TYPE></Par_Gen><second/>");

  prompter_->Prompts.clear();
  // A folder that does not exist makes the save fail, so OK must report the file and keep the
  // dialog open.
  App().Project.ParGen_File = dir_ / "gone" / "ParGen.xml";
  Show();
  Find<QPushButton>("Btn_OK")->click();
  ASSERT_EQ(prompter_->Prompts.size(), 1u);
  EXPECT_NE(prompter_->Prompts[0].text.find("ParGen.xml"), std::string::npos);
  EXPECT_TRUE(dlg_->isVisible());
}

// A file that did not load is replaced only after a question whose default is No, and kept.
TEST_F(Qt_ParGen_Test, OkOverADamagedFileAsksAndKeepsIt) {
  const std::string broken = "<Par_Gen><PLC_TYPE>Remote</PLC_TYPE></Par_Gen><second/>";
  Write_Bytes(dir_ / "ParGen.xml", broken);
  Show();
  Set("E_EthConn_Device_Name", "gateway-7");
  prompter_->Prompts.clear();
  Find<QPushButton>("Btn_OK")->click();  // the scripted prompter answers No
  ASSERT_EQ(prompter_->Prompts.size(), 1u);
  const auto& ask = prompter_->Prompts[0];
  EXPECT_EQ(ask.buttons, TPrompt_Buttons::Yes_No);
  EXPECT_EQ(ask.default_answer, TAnswer::No);
  // The question names the full path of the damaged file and the name it will be kept under.
  EXPECT_EQ(ask.text, Msg_Format(2050, {(dir_ / "ParGen.xml").string(), "ParGen.xml.damaged"}));
  EXPECT_TRUE(dlg_->isVisible());
  EXPECT_EQ(Read_Bytes(dir_ / "ParGen.xml"), broken);
  // Answering No writes nothing and keeps no copy.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "ParGen.xml.damaged"));

  prompter_->Answers = {TAnswer::Yes};
  Find<QPushButton>("Btn_OK")->click();
  EXPECT_EQ(dlg_->result(), QDialog::Accepted);
  // Answering Yes keeps the old contents under the .damaged name and writes the edited values in
  // place.
  EXPECT_EQ(Read_Bytes(dir_ / "ParGen.xml.damaged"), broken);
  EXPECT_NE(Read_Bytes(dir_ / "ParGen.xml").find("gateway-7"), std::string::npos);

  // Loaded cleanly the next time: OK asks nothing.
  prompter_->Prompts.clear();
  // Showing again reads the file just written, which now loads without error.
  Show();
  Find<QPushButton>("Btn_OK")->click();
  EXPECT_TRUE(prompter_->Prompts.empty());
}

}  // namespace
}  // namespace cfq
