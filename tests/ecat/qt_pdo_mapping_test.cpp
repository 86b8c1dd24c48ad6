/*
 * Qt GUI tests for the PDO mapping dialog opened from the EtherCAT master dialog. The fixture
 * writes an ESI document with one device, adds it as a slave, gives entry a2 the position 5, and
 * shows the master dialog. Each test opens the mapping dialog modally with the master's button and
 * drives its grids and buttons. The tests check that refused selections prompt and revert, that
 * edits stay inside the dialog until OK, and that OK rebuilds the slave's entries and the master's
 * input grid. They also check that Cancel asks for confirmation through the scripted prompter.
 */
#include <gtest/gtest.h>

#include <QApplication>

#include "ui/qt_globals.h"
#include "ecat/qt_ethercat_master.h"
#include "ecat/qt_pdo_mapping.h"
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

// Builds one 8-bit USINT entry element. The Fixed attribute is written only when fixed is
// non-empty, so Entry("#x6000", "2", "a2", "1") gives <Entry Fixed="1">.
std::string Entry(const std::string& index, const std::string& sub, const std::string& name,
                  const std::string& fixed = "") {
  return "<Entry" + (fixed.empty() ? std::string() : " Fixed=\"" + fixed + "\"") + "><Index>" + index +
         "</Index><SubIndex>" + sub + "</SubIndex><BitLen>8</BitLen><Name>" + name +
         "</Name><DataType>USINT</DataType></Entry>";
}

// PDO rows: 1 In A (selected, excludes In B; a1 6000:1, a2 fixed), 2 In B, 3 In C (shares 6000:1
// with In A), 4 In D (fixed PDO), 5 Out A (selected). Mappable: Counter into inputs.
const std::string kDoc = test::Esi_Doc(
    "<Devices><Device><Type ProductCode=\"#x1\" RevisionNo=\"#x1\">D</Type><Name>Dev</Name>"
    "<Profile><Dictionary><DataTypes><DataType><Name>UINT</Name><BitSize>16</BitSize></DataType></DataTypes><Objects>"
    "<Object><Index>#x2000</Index><Name>Counter</Name><Type>UINT</Type><BitSize>16</BitSize><Flags><PdoMapping>T</PdoMapping></Flags></Object>"
    "</Objects></Dictionary></Profile>"
    "<RxPdo Sm=\"2\"><Index>#x1600</Index><Name>Out A</Name>" + Entry("#x7000", "1", "o1") + "</RxPdo>"
    "<TxPdo Sm=\"3\"><Index>#x1A00</Index><Name>In A</Name><Exclude>#x1A01</Exclude>" +
    Entry("#x6000", "1", "a1") + Entry("#x6000", "2", "a2", "1") + "</TxPdo>"
    "<TxPdo><Index>#x1A01</Index><Name>In B</Name>" + Entry("#x6001", "1", "b1") + "</TxPdo>"
    "<TxPdo><Index>#x1A02</Index><Name>In C</Name>" + Entry("#x6000", "1", "c1") + "</TxPdo>"
    "<TxPdo Fixed=\"true\"><Index>#x1A03</Index><Name>In D</Name>" + Entry("#x6003", "1", "d1") + "</TxPdo>"
    "</Device></Devices>");

// Collects every cell of one row, so row 0 yields the header texts.
std::vector<std::string> Row(const TEdit_Grid* g, int row) {
  std::vector<std::string> v;
  for (int c = 0; c < g->Col_Count(); ++c) v.push_back(g->Cell(row, c));
  return v;
}

// Starts at row 1 to skip the header. An entry grid with nothing to show still yields one empty
// string, as the first test expects before any PDO is clicked.
std::vector<std::string> Column(const TEdit_Grid* g, int col) {
  std::vector<std::string> v;
  for (int r = 1; r < g->Row_Count(); ++r) v.push_back(g->Cell(r, col));
  return v;
}

// The device input entries of a slave with their positions.
std::vector<std::string> Inputs(const TESI_File& f) {
  std::vector<std::string> v;
  for (const TPD_Def& d : f.PD_In_List)
    for (const TPD_Entry_Def& e : d.Entry_List) v.push_back(e.Name + "@" + e.Position);
  return v;
}

// Ticks or clears a Selected box as a click does.
void Tick(TEdit_Grid* g, int row, bool on) {
  // Goes through the model's setData with CheckStateRole, so the dialog's check handling runs as
  // it would for a click. The assertion fails the test if setData returns false.
  ASSERT_TRUE(g->Model().setData(g->Model().Index_Of(row, 0), on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole));
}

class Qt_PDO_Mapping_Test : public ::testing::Test {
 protected:
  void SetUp() override {
    Build_Message_Table();
    // The paths must be set before the ESI file is written under p_.esi() and before the slave is
    // added from it.
    App().Project.Project_Path = p_.project();
    App().Project.EtherCAT_Master_File = p_.master();
    test::Write_Bytes(p_.esi() / "map.xml", kDoc);
    dlg_->show();
    QApplication::processEvents();
    slave_ = &p_.Add(dlg_->DevList, 0, "map.xml");
    // Gives a2 a placement so later checks can tell whether a rebuild kept it ("a2@5") or dropped
    // it ("a2@").
    slave_->PD_In_List[0].Entry_List[1].Position = "5";  // a2
    dlg_->Show_Data();
    // Drops prompts raised during setup, so each test sees only its own.
    prompter_->Prompts.clear();
  }
  // Opens the mapping dialog with the button and runs `act` in it.
  void Run(const std::function<void(TFEtherCATMaster_PDO_Mapping&)>& act) {
    // With_Modal returns the object name of the dialog that went modal, so comparing it checks
    // that the button opened the mapping dialog.
    EXPECT_EQ(With_Modal([this] { dlg_->Btn_PDO_Mapping_EtherCAT_Slave->click(); },
                         [&](QDialog& d) { act(dynamic_cast<TFEtherCATMaster_PDO_Mapping&>(d)); }),
              "FEtherCATMaster_PDO_Mapping");
  }

  test::TEcat_Project p_;
  TScripted_Prompter_Scope prompter_;
  // Declared after p_ and prompter_, so the master dialog is destroyed before them.
  std::unique_ptr<TFEtherCATMaster> dlg_ = std::make_unique<TFEtherCATMaster>();
  TESI_File* slave_ = nullptr;
};

TEST_F(Qt_PDO_Mapping_Test, EditAndOkRebuildsTheProcessData) {
  ASSERT_TRUE(dlg_->Btn_PDO_Mapping_EtherCAT_Slave->isEnabled());
  Run([this](TFEtherCATMaster_PDO_Mapping& d) {
    auto* map = Child<TEdit_Grid>(d, "ACG_PDO_Map");
    auto* desc = Child<TEdit_Grid>(d, "ACG_Desc_PDO");
    EXPECT_EQ(d.windowTitle().toStdString(), Msg(5700));
    EXPECT_EQ(Row(map, 0), (std::vector<std::string>{Msg(5710), Msg(5711), Msg(5712), Msg(5713)}));
    EXPECT_EQ(desc->Cell(0, 4), Msg(5722));
    // Six rows: the header plus the five PDOs listed above kDoc.
    ASSERT_EQ(map->Row_Count(), 6);
    EXPECT_EQ(Row(map, 1), (std::vector<std::string>{"Y", "In A", "Input", "True"}));
    // In D is the fixed PDO, so its last column reads "False" and it starts unselected.
    EXPECT_EQ(Row(map, 4), (std::vector<std::string>{"N", "In D", "Input", "False"}));
    EXPECT_EQ(Row(map, 5), (std::vector<std::string>{"Y", "Out A", "Output", "True"}));
    EXPECT_EQ(Column(desc, 0), std::vector<std::string>{""}) << "no entries before a PDO is clicked";
    EXPECT_FALSE(d.Btn_AddPDO->isEnabled());

    // Refused selections: the message, and the box back to "N".
    Tick(map, 2, true);
    Tick(map, 3, true);
    EXPECT_EQ(prompter_->Texts(), (std::vector<std::string>{Msg(5728), Msg(5729)}));
    EXPECT_EQ(Column(map, 0), (std::vector<std::string>{"Y", "N", "N", "N", "Y"}));

    map->Set_Current(4, 1);  // a fixed PDO cannot be edited
    EXPECT_EQ(Column(desc, 0), std::vector<std::string>{"d1"});
    EXPECT_FALSE(d.Btn_AddPDO->isEnabled());
    EXPECT_FALSE(d.Btn_DeletePDO->isEnabled());

    map->Set_Current(1, 1);
    EXPECT_EQ(Column(desc, 0), (std::vector<std::string>{"a1", "a2"}));
    ASSERT_TRUE(d.Btn_DeletePDO->isEnabled());
    desc->Set_Current(2, 0);  // a fixed entry stays
    d.Btn_DeletePDO->click();
    // The earlier delete on a2 was refused, so only a1, in row 1, goes.
    desc->Set_Current(1, 0);
    d.Btn_DeletePDO->click();
    EXPECT_EQ(Column(desc, 0), std::vector<std::string>{"a2"});

    // The insert dialog: Cancel adds nothing, OK adds the chosen variable.
    EXPECT_EQ(With_Modal([&] { d.Btn_AddPDO->click(); },
                         [](QDialog& ins) {
                           auto* grid = Child<TEdit_Grid>(ins, "ACG_PDO_Insert");
                           EXPECT_EQ(grid->Cell(0, 0), Msg(5806));
                           ASSERT_EQ(grid->Row_Count(), 2);
                           EXPECT_EQ(grid->Cell(1, 0), "Counter");
                           EXPECT_EQ(grid->Cell(1, 1), "#x2000");
                           Child<QPushButton>(ins, "Btn_Cancel")->click();
                         }),
              "FEtherCATMaster_PDO_Map_Insert");
    EXPECT_EQ(Column(desc, 0), std::vector<std::string>{"a2"});
    // OK without choosing a row adds Counter, the only variable offered.
    With_Modal([&] { d.Btn_AddPDO->click(); },
               [](QDialog& ins) { Child<QPushButton>(ins, "Btn_OK")->click(); });
    EXPECT_EQ(Column(desc, 0), (std::vector<std::string>{"a2", "Counter"}));
    EXPECT_EQ(Inputs(*slave_), (std::vector<std::string>{"a1@", "a2@5"})) << "the slave waits for OK";
    d.Btn_OK->click();
  });
  // OK marks a1 as Removed instead of erasing it, and keeps the added Counter in List_AddPDO.
  const TTxPdo& in_a = slave_->TxPdo_List[0];
  EXPECT_TRUE(in_a.EntryList[0].Removed);
  EXPECT_FALSE(in_a.EntryList[1].Removed);
  ASSERT_EQ(in_a.List_AddPDO.size(), 1u);
  EXPECT_EQ(in_a.List_AddPDO[0]->Name, "Counter");
  EXPECT_EQ(Inputs(*slave_), (std::vector<std::string>{"a2@", "Counter@"})) << "rebuilt without placements";
  // Column 2 of the master's input grid joins device, PDO and entry names, e.g. "Dev_In A_a2".
  EXPECT_EQ(Column(dlg_->ACG_EtherCATM_PD_Input, 2), (std::vector<std::string>{"Dev_In A_a2", "Dev_In A_Counter"}));
}

// After Add or Remove the entry grid keeps a current row, so Remove can be pressed again;
// every grid shows its header hints.
TEST_F(Qt_PDO_Mapping_Test, EntryGridKeepsACurrentRowAndHints) {
  Run([](TFEtherCATMaster_PDO_Mapping& d) {
    auto* map = Child<TEdit_Grid>(d, "ACG_PDO_Map");
    auto* desc = Child<TEdit_Grid>(d, "ACG_Desc_PDO");
    EXPECT_EQ(map->Model().Header_Hint(0).toStdString(), Msg(5714));
    EXPECT_EQ(map->Model().Header_Hint(3).toStdString(), Msg(5717));
    EXPECT_EQ(desc->Model().Header_Hint(0).toStdString(), Msg(5723));
    EXPECT_EQ(desc->Model().Header_Hint(4).toStdString(), Msg(5727));
    map->Set_Current(1, 1);
    With_Modal([&] { d.Btn_AddPDO->click(); }, [](QDialog& ins) {
      auto* grid = Child<TEdit_Grid>(ins, "ACG_PDO_Insert");
      EXPECT_EQ(grid->Model().Header_Hint(0).toStdString(), Msg(5811));
      EXPECT_EQ(grid->Model().Header_Hint(4).toStdString(), Msg(5815));
      Child<QPushButton>(ins, "Btn_OK")->click();
    });
    EXPECT_EQ(Column(desc, 0), (std::vector<std::string>{"a1", "a2", "Counter"}));
    ASSERT_TRUE(desc->currentIndex().isValid());
    // Counter sits in row 3, after a1 and a2.
    EXPECT_EQ(desc->Row(), 3) << "the added entry";
    // Removing the added Counter moves the current row up to a2 in row 2.
    d.Btn_DeletePDO->click();
    EXPECT_EQ(Column(desc, 0), (std::vector<std::string>{"a1", "a2"}));
    ASSERT_TRUE(desc->currentIndex().isValid()) << "Remove can be pressed again";
    EXPECT_EQ(desc->Row(), 2);
    desc->Set_Current(1, 0);
    d.Btn_DeletePDO->click();
    EXPECT_EQ(Column(desc, 0), std::vector<std::string>{"a2"});
    EXPECT_EQ(desc->Row(), 1);
    // The test expects grid row 1 to be row 0 of the selection model.
    EXPECT_TRUE(desc->selectionModel()->isRowSelected(0, QModelIndex()));
  });
}

TEST_F(Qt_PDO_Mapping_Test, CancelOrOkWithoutChangesKeepsThePlacements) {
  Run([this](TFEtherCATMaster_PDO_Mapping& d) {
    // Deselecting In A frees 6000:1, so In C can be ticked without a refusal.
    Tick(d.ACG_PDO_Map, 1, false);
    Tick(d.ACG_PDO_Map, 3, true);
    d.Btn_Cancel->click();  // answered No: the changes stay on screen
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(prompter_->Texts(), std::vector<std::string>{Msg(1336)});
    // The scripted Yes answers the next confirmation, so this Cancel closes the dialog.
    prompter_->Answers = {TAnswer::Yes};
    d.Btn_Cancel->click();
    EXPECT_FALSE(d.isVisible());
  });
  prompter_->Prompts.clear();
  // Cancel left the slave's selection flags as they were before the dialog opened.
  EXPECT_TRUE(slave_->TxPdo_List[0].PDO_Map_Select);
  EXPECT_FALSE(slave_->TxPdo_List[2].PDO_Map_Select);
  EXPECT_EQ(Inputs(*slave_), (std::vector<std::string>{"a1@", "a2@5"}));

  // OK with no changes must keep a2's position 5, which row 2, column 5 of the master grid then
  // shows.
  Run([](TFEtherCATMaster_PDO_Mapping& d) {
    EXPECT_EQ(d.ACG_PDO_Map->Cell(1, 0), "Y") << "a new showing starts from the slave";
    d.Btn_OK->click();
  });
  EXPECT_EQ(Inputs(*slave_), (std::vector<std::string>{"a1@", "a2@5"}));
  EXPECT_EQ(dlg_->ACG_EtherCATM_PD_Input->Cell(2, 5), "5");

  // Deselecting a PDO returns it to its ESI entries; the other PDO then takes its place.
  Run([](TFEtherCATMaster_PDO_Mapping& d) {
    d.ACG_PDO_Map->Set_Current(1, 1);
    d.ACG_Desc_PDO->Set_Current(1, 0);
    // Removes a1 first to show that deselecting In A brings its ESI entries back.
    d.Btn_DeletePDO->click();
    Tick(d.ACG_PDO_Map, 1, false);
    EXPECT_EQ(Column(d.ACG_Desc_PDO, 0), (std::vector<std::string>{"a1", "a2"}));
    Tick(d.ACG_PDO_Map, 3, true);
    d.Btn_OK->click();
  });
  // OK asks nothing.
  EXPECT_TRUE(prompter_->Texts().empty());
  // Only In C's entry remains, with no placement.
  EXPECT_EQ(Inputs(*slave_), (std::vector<std::string>{"c1@"}));
}

}  // namespace
}  // namespace cfq
