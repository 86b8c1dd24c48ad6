/*
 * Tests the slot configuration dialog, both alone on a slave decoded from an in-memory ESI
 * document and as run by the master dialog. The dialog edits a session. The slave's Select_Module
 * lists and PD_In_Slot_List change only when that session is committed after OK. The tests cover
 * which modules each instance offers, the minimum-instance check on OK, clearing an instance, and
 * Cancel confirmation through the scripted prompter. They also check how the master's process data
 * grids refresh after a commit.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "ui/qt_globals.h"
#include "ecat/qt_ethercat_master.h"
#include "ecat/qt_slots.h"
#include "ecat_test_util.h"
#include "esi/esi_test_util.h"
#include "lang/message_table.h"
#include "support/qt_test_support.h"
#include "ui/qt_prompter.h"
#include "ui/qt_text.h"

namespace cfq {
namespace {

using test::Child;
using test::With_Modal;

// Builds a module with one 8-bit input PDO entry. Its ident and class decide which slots offer it.
std::string Module(const std::string& ident, const std::string& cls, const std::string& name) {
  return "<Module><Type ModuleIdent=\"" + ident + "\" ModuleClass=\"" + cls + "\">T</Type><Name>" + name +
         "</Name><TxPdo Sm=\"3\"><Index>#x1A00</Index><Name>P</Name><Entry><Index>#x6000</Index><SubIndex>1</SubIndex>"
         "<BitLen>8</BitLen><Name>e</Name><DataType>USINT</DataType></Entry></TxPdo></Module>";
}

// Instances: 0 Head (by ident #x1, #x9 unknown, #x2; at least one module), 1 and 2 IO (by class
// DI then AI), 3 Empty (nothing allowed). Every instance starts free.
const std::string kDoc = test::Esi_Doc(
    "<Devices><Device><Type ProductCode=\"#x1\" RevisionNo=\"#x2\">D</Type><Name>Dev</Name>"
    "<Slots SlotPdoIncrement=\"1\" SlotIndexIncrement=\"#x10\">"
    "<Slot MinInstances=\"1\" MaxInstances=\"1\"><Name>Head</Name><ModuleIdent>#x1</ModuleIdent>"
    "<ModuleIdent>#x9</ModuleIdent><ModuleIdent>#x2</ModuleIdent></Slot>"
    "<Slot MinInstances=\"0\" MaxInstances=\"2\"><Name>IO</Name><ModuleClass><Class>DI</Class></ModuleClass>"
    "<ModuleClass><Class>AI</Class></ModuleClass></Slot>"
    "<Slot MinInstances=\"0\" MaxInstances=\"1\"><Name>Empty</Name></Slot>"
    "</Slots></Device></Devices><Modules>" +
    Module("#x1", "DI", "Digital 1") + Module("#x2", "AI", "Analog") + Module("#x3", "DI", "Digital 3") +
    "</Modules>");

std::vector<std::string> Row(const TEdit_Grid* g, int row) {
  std::vector<std::string> v;
  for (int c = 0; c < g->Col_Count(); ++c) v.push_back(g->Cell(row, c));
  return v;
}

// Gives one "name|ident" string per instance across all slots, so "|" marks an empty instance. The
// document's four instances give four strings.
std::vector<std::string> Committed(const TESI_File& f) {
  std::vector<std::string> v;
  for (const TSlot_Def& s : f.Slots_List)
    for (const TModuleForSlot& m : s.Select_Module) v.push_back(m.Name + "|" + m.ModuleIdent);
  return v;
}

class Qt_Slots_Test : public ::testing::Test {
 protected:
  // Decodes the document, picks device 0 and prepares it before handing the slave to the dialog.
  Qt_Slots_Test() {
    Build_Message_Table();
    const TESI_Decoded r = test::Decode_Text(kDoc);
    slave.Use_Decoded("t.xml", r.EtherCATInfo);
    slave.DeviceIndex = 0;
    slave.PrepareDevice();
    dlg.ESIFile = &slave;
  }
  // Runs the dialog with `act` and returns its result.
  int Run(const std::function<void(TFEtherCATMaster_Slots&)>& act) {
    // Stays -1 if exec never ran.
    int result = -1;
    // exec runs inside the trigger, so act drives the dialog while it is modal and result keeps
    // exec's return code.
    EXPECT_EQ(With_Modal([&] { result = dlg.exec(); }, [&](QDialog&) { act(dlg); }), "FEtherCATMaster_Slots");
    return result;
  }
  // Chooses an instance row, then an offer row, then presses Select.
  void Place(int slot_row, int module_row) {
    dlg.ACG_Slots->Set_Current(slot_row, 0);
    dlg.ACG_Modules->Set_Current(module_row, 0);
    dlg.Btn_SelectModule->click();
  }

  TESI_File slave;
  TScripted_Prompter_Scope prompter;
  TFEtherCATMaster_Slots dlg;
};

TEST_F(Qt_Slots_Test, ShowsInstancesAndTheirOffers) {
  Run([](TFEtherCATMaster_Slots& d) {
    EXPECT_EQ(d.windowTitle().toStdString(), Msg(5600));
    EXPECT_EQ(Child<QPushButton>(d, "Btn_ClestSlot")->text().toStdString(), Msg(5608));
    EXPECT_EQ(Child<QLabel>(d, "LTitle_Modules")->text().toStdString(), Msg(5611));
    auto* slot_grid = Child<TEdit_Grid>(d, "ACG_Slots");
    auto* modules = Child<TEdit_Grid>(d, "ACG_Modules");
    // Both grids have four columns; only the last two headers are literal text.
    EXPECT_EQ(Row(slot_grid, 0), (std::vector<std::string>{Msg(5612), Msg(5613), "Module Ident", "Module Class"}));
    EXPECT_EQ(Row(modules, 0), (std::vector<std::string>{Msg(5614), Msg(5615), "Module Ident", "Module Class"}));
    // Header plus four instances: Head, two IO instances and Empty.
    ASSERT_EQ(slot_grid->Row_Count(), 5);
    EXPECT_EQ(Row(slot_grid, 2)[1], "") << "a free instance";

    struct TCase {
      int slot_row;
      std::vector<std::vector<std::string>> offer;
    } cases[] = {
        {1, {{"1", "Digital 1", "#x1", "DI"}, {"2", "Analog", "#x2", "AI"}}},  // unknown #x9 skipped
        {2, {{"1", "Digital 1", "#x1", "DI"}, {"2", "Digital 3", "#x3", "DI"}, {"3", "Analog", "#x2", "AI"}}},
        {4, {{"", "", "", ""}}},
    };
    for (const TCase& c : cases) {
      slot_grid->Set_Current(c.slot_row, 1);
      // One grid row per offer plus the header.
      ASSERT_EQ(modules->Row_Count(), static_cast<int>(c.offer.size()) + 1) << c.slot_row;
      for (std::size_t i = 0; i < c.offer.size(); ++i)
        EXPECT_EQ(Row(modules, static_cast<int>(i) + 1), c.offer[i]) << c.slot_row;
    }
  });
}

TEST_F(Qt_Slots_Test, OkNeedsTheMinimumAndCommitsThePlacements) {
  const int result = Run([this](TFEtherCATMaster_Slots& d) {
    Place(3, 3);  // Analog into IO's second instance
    EXPECT_EQ(Row(d.ACG_Slots, 3), (std::vector<std::string>{d.ACG_Slots->Cell(3, 0), "Analog", "#x2", "AI"}));
    d.Btn_OK->click();
    // Head requires one module and has none, so OK shows this literal message and the dialog
    // stays.
    EXPECT_EQ(prompter->Texts(), std::vector<std::string>{"Error!! the Minimun Modules selected mus be 1"});
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(d.ACG_Slots->Cell(3, 1), "Analog") << "the placements made so far stay";

    // Digital 1 into Head.
    Place(1, 1);
    // Digital 3 into IO's first instance, which Clear then empties again.
    Place(2, 2);
    d.ACG_Slots->Set_Current(2, 0);
    d.Btn_ClestSlot->click();
    EXPECT_EQ(Row(d.ACG_Slots, 2), (std::vector<std::string>{d.ACG_Slots->Cell(2, 0), "", "", ""}));
    // Nothing offered: the single empty row empties the instance.
    Place(4, 1);
    EXPECT_EQ(d.ACG_Slots->Cell(4, 1), "");
    EXPECT_EQ(Committed(slave), (std::vector<std::string>{"|", "|", "|", "|"})) << "the slave waits for the commit";
    d.Btn_OK->click();
  });
  ASSERT_EQ(result, QDialog::Accepted);
  // Take_Session hands the edited session to the caller; Commit writes it to the slave and reports
  // whether anything changed.
  const std::unique_ptr<TSlot_Session> session = dlg.Take_Session();
  ASSERT_TRUE(session);
  EXPECT_TRUE(session->Commit().Changed);
  EXPECT_EQ(Committed(slave), (std::vector<std::string>{"Digital 1|#x1", "|", "Analog|#x2", "|"}));
  // Two placed modules, each with one input PDO, give two slot input PDOs.
  EXPECT_EQ(slave.PD_In_Slot_List.size(), 2u);
}

TEST_F(Qt_Slots_Test, CancelLeavesTheSlaveUnchanged) {
  // Nothing placed: Cancel asks nothing.
  EXPECT_EQ(Run([](TFEtherCATMaster_Slots& d) {
              d.Btn_Cancel->click();
              EXPECT_FALSE(d.isVisible());
            }),
            QDialog::Rejected);
  // With nothing placed there is nothing to lose, so no prompt appears.
  EXPECT_TRUE(prompter->Prompts.empty());
  // A placed module: Cancel, Escape and the close box ask; No stays, Yes leaves.
  const int result = Run([this](TFEtherCATMaster_Slots& d) {
    Place(1, 1);
    d.Btn_Cancel->click();
    EXPECT_TRUE(d.isVisible());
    QTest::keyClick(&d, Qt::Key_Escape);
    EXPECT_TRUE(d.isVisible());
    d.close();
    EXPECT_TRUE(d.isVisible());
    // Each of the three close attempts asked once, and none got a Yes, so the dialog stayed open.
    EXPECT_EQ(prompter->Texts(), std::vector<std::string>(3, Msg(1336)));
    prompter->Answers = {TAnswer::Yes};
    d.Btn_Cancel->click();
    EXPECT_FALSE(d.isVisible());
  });
  EXPECT_EQ(result, QDialog::Rejected);
  // A rejected dialog commits nothing.
  EXPECT_EQ(Committed(slave), (std::vector<std::string>{"|", "|", "|", "|"}));
  EXPECT_TRUE(slave.PD_In_Slot_List.empty());
  // The next showing starts again from the slave.
  Run([](TFEtherCATMaster_Slots& d) { EXPECT_EQ(d.ACG_Slots->Cell(1, 1), ""); });
}

// The master dialog runs the slot dialog for the selected slave.
class Qt_Master_Slots_Test : public ::testing::Test {
 protected:
  void SetUp() override {
    Build_Message_Table();
    App().Project.Project_Path = p_.project();
    App().Project.EtherCAT_Master_File = p_.master();
    // Returning an empty path keeps any file chooser from opening during the tests.
    Set_ESI_File_Chooser([](QWidget*, const QString&) { return QString(); });
    dlg_->show();
    QApplication::processEvents();
    p_.Add(dlg_->DevList, 0);  // Coupler: one slot of two instances, both holding #x10
    p_.Add(dlg_->DevList, 1);  // Plain: no slot_grid
    dlg_->Show_Data();
    prompter_->Prompts.clear();
  }
  // Restores the chooser so later tests do not inherit the stub.
  void TearDown() override { Set_ESI_File_Chooser(nullptr); }
  // Column 2 of the device grid.
  void Select(int row) { dlg_->EtherCAT_Devices->Set_Current(row, 2); }
  std::vector<std::string> Column(TEdit_Grid* g, int col) const {
    std::vector<std::string> out;
    for (int r = 1; r < g->Row_Count(); ++r) out.push_back(g->Cell(r, col));
    return out;
  }

  test::TEcat_Project p_;
  TScripted_Prompter_Scope prompter_;
  std::unique_ptr<TFEtherCATMaster> dlg_ = std::make_unique<TFEtherCATMaster>();
};

TEST_F(Qt_Master_Slots_Test, ButtonOpensTheDialogAndOkRefreshesTheGrids) {
  TEdit_Grid* in = dlg_->ACG_EtherCATM_PD_Input;
  TEdit_Grid* out = dlg_->ACG_EtherCATM_PD_Output;
  Select(2);
  EXPECT_FALSE(dlg_->Btn_Slots_Conf_EtherCAT_Slave->isEnabled());
  EXPECT_TRUE(dlg_->Btn_PDO_Mapping_EtherCAT_Slave->isEnabled());
  Select(1);
  ASSERT_TRUE(dlg_->Btn_Slots_Conf_EtherCAT_Slave->isEnabled());
  // Column 1 of the input grid names slot modules as "Slot n: module".
  ASSERT_EQ(Column(in, 1), (std::vector<std::string>{"", "", "Slot 1: In module", "Slot 2: In module"}));
  // Gives the second instance's entry the position 7 to check that it survives the commit.
  dlg_->DevList[0]->PD_In_Slot_List[1].Entry_List[0].Position = "7";
  dlg_->Show_ProcessData();

  // Cancel, confirmed: nothing changes.
  prompter_->Answers = {TAnswer::Yes};
  EXPECT_EQ(With_Modal([this] { dlg_->Btn_Slots_Conf_EtherCAT_Slave->click(); },
                       [](QDialog& d) {
                         auto* slot_grid = Child<TEdit_Grid>(d, "ACG_Slots");
                         // Header plus the coupler's two instances.
                         EXPECT_EQ(slot_grid->Row_Count(), 3);
                         EXPECT_EQ(slot_grid->Cell(1, 1), "In module");
                         slot_grid->Set_Current(1, 0);
                         // Clears the first instance, then cancels with the Yes queued above, so
                         // the clear is discarded.
                         Child<QPushButton>(d, "Btn_ClestSlot")->click();
                         Child<QPushButton>(d, "Btn_Cancel")->click();
                       }),
            "FEtherCATMaster_Slots");
  EXPECT_EQ(prompter_->Texts(), std::vector<std::string>{Msg(1336)});
  prompter_->Prompts.clear();
  EXPECT_EQ(Column(in, 1), (std::vector<std::string>{"", "", "Slot 1: In module", "Slot 2: In module"}));
  EXPECT_EQ(dlg_->DevList[0]->Slots_List[0].Select_Module[0].ModuleIdent, "#x10");

  // OK: the first instance takes the output module; the second keeps its entry and position.
  EXPECT_EQ(With_Modal([this] { dlg_->Btn_Slots_Conf_EtherCAT_Slave->click(); },
                       [](QDialog& d) {
                         Child<TEdit_Grid>(d, "ACG_Slots")->Set_Current(1, 0);
                         auto* modules = Child<TEdit_Grid>(d, "ACG_Modules");
                         // The output module is the second offer.
                         ASSERT_EQ(modules->Cell(2, 1), "Out module");
                         modules->Set_Current(2, 0);
                         Child<QPushButton>(d, "Btn_SelectModule")->click();
                         Child<QPushButton>(d, "Btn_OK")->click();
                       }),
            "FEtherCATMaster_Slots");
  EXPECT_EQ(dlg_->DevList[0]->Slots_List[0].Select_Module[0].ModuleIdent, "#x20");
  // The first instance now holds the output module, so only slot 2 remains among the inputs.
  EXPECT_EQ(Column(in, 1), (std::vector<std::string>{"", "", "Slot 2: In module"}));
  EXPECT_EQ(Column(out, 1), (std::vector<std::string>{"", "Slot 1: Out module"}));
  // Slot 2's entry, now in row 3, keeps its position 7.
  EXPECT_EQ(in->Cell(3, 5), "7");
  EXPECT_EQ(Column(out, 2), (std::vector<std::string>{"Coupler_Out_O1", "Coupler_MOut_N"}));
  // The newly placed output entry has no position.
  EXPECT_EQ(out->Cell(2, 5), "");
  EXPECT_TRUE(prompter_->Texts().empty());
}

TEST_F(Qt_Master_Slots_Test, DoubleClickAndRefusals) {
  Select(1);
  // A double click in column 2 on a slave with slots opens the slot dialog.
  EXPECT_EQ(With_Modal([this] { emit dlg_->EtherCAT_Devices->Cell_Double_Clicked(1, 2); }, [](QDialog&) {}),
            "FEtherCATMaster_Slots");
  // A double click on a slave without slot_grid, or in a column that edits, opens nothing.
  Select(2);
  EXPECT_EQ(With_Modal([this] { emit dlg_->EtherCAT_Devices->Cell_Double_Clicked(2, 2); }, [](QDialog&) {}), "");
  Select(1);
  EXPECT_EQ(With_Modal([this] { emit dlg_->EtherCAT_Devices->Cell_Double_Clicked(1, 6); }, [](QDialog&) {}), "");
  EXPECT_TRUE(prompter_->Texts().empty());

  Select(2);
  // Called directly for the plain slave, Slots_Config prompts instead of opening.
  dlg_->Slots_Config();
  EXPECT_EQ(prompter_->Texts(), std::vector<std::string>{Msg(5422)});
  dlg_->DevList.clear();
  dlg_->Show_Data();
  EXPECT_FALSE(dlg_->Btn_Slots_Conf_EtherCAT_Slave->isEnabled());
  EXPECT_FALSE(dlg_->Btn_PDO_Mapping_EtherCAT_Slave->isEnabled());
  prompter_->Prompts.clear();
  // With no slaves both configuration calls prompt the same message.
  dlg_->Slots_Config();
  dlg_->PDO_Mapping_Config();
  EXPECT_EQ(prompter_->Texts(), (std::vector<std::string>{Msg(5423), Msg(5423)}));
}

}  // namespace
}  // namespace cfq
