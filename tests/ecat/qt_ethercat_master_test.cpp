#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <functional>

#include "ui/qt_globals.h"
#include "ecat_test_util.h"
#include "compiler/ethercat_image.h"
#include "ecat/qt_ethercat_master.h"
#include "ecat/qt_select_dev.h"
#include "lang/message_table.h"
#include "support/qt_test_support.h"
#include "support/test_support.h"
#include "ui/qt_prompter.h"
#include "ui/qt_text.h"

namespace cfq {
namespace {

namespace fs = std::filesystem;
using test::Child;
using test::Read_Bytes;
using test::TEcat_Project;
using test::With_Modal;
using test::Write_Bytes;

const fs::path kDemo = fs::path(CFQ_SOURCE_DIR) / "examples" / "ESI" / "Demo_DIO8.xml";

// Types into a cell as the user does (the grid reports the edit).
void Edit(TEdit_Grid* grid, int row, int col, const std::string& text) {
  ASSERT_TRUE(grid->Model().setData(grid->Model().Index_Of(row, col), To_Q(text), Qt::EditRole));
}

class Qt_EtherCAT_Master_Test : public ::testing::Test {
 protected:
  void SetUp() override {
    Build_Message_Table();
    App().Project.Project_Path = p_.project();
    App().Project.EtherCAT_Master_File = p_.master();
    Set_ESI_File_Chooser([this](QWidget*, const QString& folder) {
      chooser_folder_ = To_Std(folder);
      return To_Q(chosen_.string());
    });
  }
  void TearDown() override { Set_ESI_File_Chooser(nullptr); }

  void Show() {
    dlg_->hide();
    prompter_->Prompts.clear();
    dlg_->show();
    QApplication::processEvents();
  }
  void Add(const fs::path& file) {
    chosen_ = file;
    dlg_->Btn_Add_EtherCAT_Slave->click();
  }
  // Adds multi.xml, choosing device `device` (0 Coupler, 1 Plain) in the selection dialog.
  void Add_Multi(int device) {
    chosen_ = p_.esi() / "multi.xml";
    const std::string opened = With_Modal([this] { dlg_->Btn_Add_EtherCAT_Slave->click(); }, [device](QDialog& d) {
      auto* grid = Child<TEdit_Grid>(d, "ACG");
      grid->Set_Current(device + 1, 0);
      Child<QPushButton>(d, "Btn_OK")->click();
    });
    EXPECT_EQ(opened, "FEtherCATMaster_SelectDev");
  }
  void Select(int row) { dlg_->EtherCAT_Devices->Set_Current(row, 2); }
  std::vector<std::string> Column(TEdit_Grid* g, int col) const {
    std::vector<std::string> out;
    for (int r = 1; r < g->Row_Count(); ++r) out.push_back(g->Cell(r, col));
    return out;
  }

  TEcat_Project p_;
  fs::path chosen_;
  std::string chooser_folder_;
  TScripted_Prompter_Scope prompter_;
  std::unique_ptr<TFEtherCATMaster> dlg_ = std::make_unique<TFEtherCATMaster>();
};

TEST_F(Qt_EtherCAT_Master_Test, AddChooseEditSaveAndReopen) {
  Show();
  TEdit_Grid* dev = Child<TEdit_Grid>(*dlg_, "EtherCAT_Devices");
  TEdit_Grid* in = Child<TEdit_Grid>(*dlg_, "ACG_EtherCATM_PD_Input");
  TEdit_Grid* out = Child<TEdit_Grid>(*dlg_, "ACG_EtherCATM_PD_Output");
  TEdit_Grid* coe = Child<TEdit_Grid>(*dlg_, "ACG_EtherCATM_COE_Object");
  EXPECT_EQ(dev->Row_Count(), 2) << "an empty list shows one empty row";
  EXPECT_EQ(dev->Cell(0, 2), Msg(5329));
  EXPECT_EQ(dev->Model().Header_Hint(7).toStdString(), Msg(5341));
  EXPECT_EQ(coe->Model().Header_Hint(16).toStdString(), Msg(5404));
  EXPECT_FALSE(dlg_->PC_Process_Data->isTabVisible(0));
  EXPECT_FALSE(dlg_->PC_Process_Data->isTabVisible(1));
  EXPECT_EQ(Column(coe, 1), std::vector<std::string>{"N"});

  // A file from elsewhere is copied into the project's ESI folder; a single device is taken as is.
  Add(kDemo);
  EXPECT_EQ(chooser_folder_, Project_ESI_Folder(p_.project()).string());
  EXPECT_TRUE(fs::exists(p_.esi() / "Demo_DIO8.xml"));
  ASSERT_EQ(dlg_->DevList.size(), 1u);
  const std::vector<std::string> row1 = {"1", "Y", "DIO-8 8-channel digital I/O", "Demo Devices", "#x00010008",
                                         "#x00010000", "", ""};
  for (int c = 0; c < 8; ++c) EXPECT_EQ(dev->Cell(1, c), row1[static_cast<std::size_t>(c)]) << c;
  EXPECT_TRUE(dlg_->PC_Process_Data->isTabVisible(0));

  // Several devices: the selection dialog; Cancel adds nothing.
  chosen_ = p_.esi() / "multi.xml";
  EXPECT_EQ(With_Modal([this] { dlg_->Btn_Add_EtherCAT_Slave->click(); },
                       [](QDialog& d) {
                         auto* grid = Child<TEdit_Grid>(d, "ACG");
                         ASSERT_EQ(grid->Row_Count(), 3);
                         EXPECT_EQ(grid->Cell(0, 0), Msg(5506));
                         const std::vector<std::string> coupler = {"Coupler", "Test Vendor", "#X00001234", "#x00020001"};
                         for (int c = 0; c < 4; ++c) EXPECT_EQ(grid->Cell(1, c), coupler[static_cast<std::size_t>(c)]);
                         EXPECT_EQ(grid->Cell(2, 0), "Plain");
                         Child<QPushButton>(d, "Btn_Cancel")->click();
                       }),
            "FEtherCATMaster_SelectDev");
  EXPECT_EQ(dlg_->DevList.size(), 1u);
  Add_Multi(0);
  ASSERT_EQ(dlg_->DevList.size(), 2u);
  EXPECT_EQ(dev->Cell(2, 2), "Coupler");

  // The grids show the selected slave: device PDO entries, then slot entries with their
  // slot instance and module.
  Select(2);
  EXPECT_EQ(Column(in, 1), (std::vector<std::string>{"", "", "Slot 1: In module", "Slot 2: In module"}));
  EXPECT_EQ(in->Cell(1, 2), "Coupler_In_I1");
  EXPECT_EQ(in->Cell(3, 2), "Coupler_MIn_M");
  EXPECT_EQ(Column(out, 2), std::vector<std::string>{"Coupler_Out_O1"});
  EXPECT_EQ(coe->Row_Count(), 4);
  EXPECT_EQ(coe->Cell(2, 2), "#x2000");

  // OK runs the checks: the first failure is shown and nothing is written.
  dlg_->Btn_OK->click();
  EXPECT_EQ(prompter_->Texts(), std::vector<std::string>{
                                    "Node Address Error!!! EtherCAT Master Devices List Row 1, the Node Address must "
                                    "be between 0 and 65535"});
  EXPECT_EQ(dev->Row(), 1) << "the slave the message names is selected";
  EXPECT_EQ(dev->Col(), 6) << "with its Node Address cell current";
  Edit(dev, 1, 1, "N");  // a disabled slave is not checked
  Edit(dev, 2, 6, "1001");
  Edit(dev, 2, 7, "Coupler A");
  Select(2);
  for (int r = 1; r <= 4; ++r) {
    Edit(in, r, 5, std::to_string(r - 1));
    Edit(in, r, 6, "0");
  }
  Edit(in, 3, 5, "2000");
  Edit(out, 1, 5, "10");
  Edit(out, 1, 6, "0");
  Edit(coe, 2, 1, "Y");
  Edit(coe, 2, 7, "20");
  Edit(coe, 2, 8, "0");
  Edit(coe, 2, 9, "100");
  Edit(coe, 2, 10, "22");
  Edit(coe, 2, 11, "8");
  Edit(coe, 2, 13, "Y");
  Edit(coe, 2, 15, "50");
  Edit(coe, 2, 16, "counter");
  prompter_->Prompts.clear();
  dlg_->Btn_OK->click();
  EXPECT_EQ(prompter_->Texts(),
            std::vector<std::string>{"EtherCAT Master Devices List Row 2. Process Data Input Row 3. Position Error!!! "
                                     "Position must be between 0 and 1999"});
  EXPECT_FALSE(fs::exists(p_.master()));
  // The Position typed last is still in its editor when OK is pressed.
  in->Set_Current(3, 5);
  in->edit(in->currentIndex());
  auto* editor = in->viewport()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  editor->setText("1999");
  prompter_->Prompts.clear();
  dlg_->Btn_OK->click();
  EXPECT_TRUE(prompter_->Prompts.empty());
  EXPECT_EQ(dlg_->result(), QDialog::Accepted);
  EXPECT_NE(Read_Bytes(p_.master()).find("<Node_Address>1001</Node_Address>"), std::string::npos);

  // Reopening restores everything from the file.
  Show();
  EXPECT_TRUE(prompter_->Prompts.empty());
  ASSERT_EQ(dlg_->DevList.size(), 2u);
  EXPECT_EQ(dev->Cell(1, 1), "N");
  EXPECT_EQ(dev->Cell(2, 6), "1001");
  EXPECT_EQ(dev->Cell(2, 7), "Coupler A");
  Select(2);
  EXPECT_EQ(Column(in, 5), (std::vector<std::string>{"0", "1", "1999", "3"}));
  EXPECT_EQ(out->Cell(1, 5), "10");
  const std::vector<std::string> coe_row = {"Y", "#x2000", "0", "Counter", "16", "rw", "20", "0", "100",
                                            "22", "8", "N", "Y", "N", "50", "counter"};
  for (int c = 1; c < 17; ++c) EXPECT_EQ(coe->Cell(2, c), coe_row[static_cast<std::size_t>(c - 1)]) << c;
}

TEST_F(Qt_EtherCAT_Master_Test, DeleteAndMove) {
  Show();
  Add_Multi(0);
  Add_Multi(1);
  Add(kDemo);
  TEdit_Grid* dev = dlg_->EtherCAT_Devices;
  Edit(dev, 1, 6, "7");
  EXPECT_EQ(Column(dev, 2), (std::vector<std::string>{"Coupler", "Plain", "DIO-8 8-channel digital I/O"}));

  Select(1);
  dlg_->Btn_Move_Up->click();  // the first row cannot move up
  Select(3);
  dlg_->Btn_Move_Down->click();  // nor the last one down
  EXPECT_EQ(Column(dev, 2), (std::vector<std::string>{"Coupler", "Plain", "DIO-8 8-channel digital I/O"}));
  Select(1);
  dlg_->Btn_Move_Down->click();
  EXPECT_EQ(Column(dev, 2), (std::vector<std::string>{"Plain", "Coupler", "DIO-8 8-channel digital I/O"}));
  EXPECT_EQ(dev->Row(), 2) << "the moved slave stays selected";
  EXPECT_EQ(dev->Cell(2, 6), "7") << "its settings travel with it";
  EXPECT_EQ(dlg_->ACG_EtherCATM_PD_Input->Cell(1, 2), "Coupler_In_I1");
  dlg_->Btn_Move_Up->click();
  EXPECT_EQ(Column(dev, 2), (std::vector<std::string>{"Coupler", "Plain", "DIO-8 8-channel digital I/O"}));
  EXPECT_EQ(dev->Row(), 1);

  // Plain has inputs only: the output page is hidden and the CoE grid shows its placeholder row.
  Select(2);
  EXPECT_TRUE(dlg_->PC_Process_Data->isTabVisible(0));
  EXPECT_FALSE(dlg_->PC_Process_Data->isTabVisible(1));
  EXPECT_EQ(dlg_->ACG_EtherCATM_COE_Object->Row_Count(), 2);

  prompter_->Answers = {TAnswer::No};
  dlg_->Btn_Delete_EtherCAT_Slave->click();
  EXPECT_EQ(prompter_->Texts(), std::vector<std::string>{Msg(5421)});
  EXPECT_EQ(dlg_->DevList.size(), 3u);
  prompter_->Answers = {TAnswer::Yes};
  dlg_->Btn_Delete_EtherCAT_Slave->click();
  EXPECT_EQ(Column(dev, 2), (std::vector<std::string>{"Coupler", "DIO-8 8-channel digital I/O"}));
  EXPECT_EQ(Column(dev, 0), (std::vector<std::string>{"1", "2"}));
}

// After Add the new slave is selected, after Delete its neighbour, after Move the moved one:
// the buttons act on the slave the grid shows selected.
TEST_F(Qt_EtherCAT_Master_Test, SelectionFollowsTheSlaveActedOn) {
  Show();
  TEdit_Grid* dev = dlg_->EtherCAT_Devices;
  auto selected = [dev] { return dev->selectionModel()->isRowSelected(dev->Row() - 1, QModelIndex()); };
  Add_Multi(0);
  Add_Multi(1);
  EXPECT_EQ(dev->Row(), 2);
  Select(1);
  Add(kDemo);
  EXPECT_EQ(dev->Row(), 3) << "the new slave, not the one selected before";
  EXPECT_TRUE(selected());
  EXPECT_EQ(dlg_->Selected_Slave(), 2);
  EXPECT_EQ(dlg_->ACG_EtherCATM_PD_Input->Cell(1, 2).rfind("DIO-8", 0), 0u) << "its process data are shown";

  dlg_->Btn_Move_Up->click();
  EXPECT_EQ(Column(dev, 2), (std::vector<std::string>{"Coupler", "DIO-8 8-channel digital I/O", "Plain"}));
  EXPECT_EQ(dev->Row(), 2);
  EXPECT_TRUE(selected());

  prompter_->Answers = {TAnswer::Yes};
  dlg_->Btn_Delete_EtherCAT_Slave->click();
  EXPECT_EQ(Column(dev, 2), (std::vector<std::string>{"Coupler", "Plain"}));
  EXPECT_EQ(dev->Row(), 2) << "the slave that took its place";
  EXPECT_TRUE(selected());
  EXPECT_EQ(dlg_->ACG_EtherCATM_PD_Input->Cell(1, 2), "Plain_In_B");
  prompter_->Answers = {TAnswer::Yes};
  dlg_->Btn_Delete_EtherCAT_Slave->click();
  EXPECT_EQ(Column(dev, 2), (std::vector<std::string>{"Coupler"}));
  EXPECT_EQ(dev->Row(), 1) << "the last one went: the one before it";
  EXPECT_EQ(dlg_->Selected_Slave(), 0);
}

// A check that names a row leaves that slave selected and that cell current.
TEST_F(Qt_EtherCAT_Master_Test, CheckFailureShowsTheCellItNames) {
  Show();
  Add_Multi(0);
  Add(kDemo);
  ASSERT_EQ(dlg_->DevList.size(), 2u);
  ASSERT_TRUE(Set_Slave_Enable(dlg_->DevList, 0, false));
  ASSERT_TRUE(Set_Slave_NodeAddress(dlg_->DevList, 1, "1"));
  ASSERT_TRUE(Set_PD_Input_Entry(*dlg_->DevList[1], 0, "abc", "0", ""));
  Select(1);
  dlg_->Show_Data();
  dlg_->PC_EtherCAT->setCurrentWidget(dlg_->TS_CoE_Object);
  prompter_->Prompts.clear();
  dlg_->Btn_OK->click();
  ASSERT_EQ(prompter_->Prompts.size(), 1u);
  EXPECT_EQ(prompter_->Prompts[0].text.rfind("EtherCAT Master Devices List Row 2. Process Data Input Row 1.", 0), 0u);
  EXPECT_EQ(dlg_->EtherCAT_Devices->Row(), 2);
  EXPECT_EQ(dlg_->PC_EtherCAT->currentWidget(), dlg_->TS_Process_Data);
  EXPECT_EQ(dlg_->PC_Process_Data->currentWidget(), dlg_->TS_PD_Input);
  EXPECT_EQ(dlg_->ACG_EtherCATM_PD_Input->Row(), 1);
  EXPECT_EQ(dlg_->ACG_EtherCATM_PD_Input->Col(), 5) << "the Position column";
  EXPECT_EQ(dlg_->ACG_EtherCATM_PD_Input->Cell(1, 5), "abc");
}

// A configuration whose image outgrows bank2 passes the field checks but would not compile:
// OK says so first; No keeps the dialog open and the file as it was, Yes saves it.
TEST_F(Qt_EtherCAT_Master_Test, OKForeseesAnImageThatOutgrowsBank2) {
  Show();
  Add_Multi(0);
  ASSERT_TRUE(Set_Slave_NodeAddress(dlg_->DevList, 0, "1"));
  dlg_->Show_Data();
  dlg_->Btn_Assign_All->click();
  // The room the image takes is shown and follows the edits.
  const auto room_text = [](std::uint64_t n) {
    return Msg_Format(2129, {std::to_string(n), std::to_string(kEtherCAT_Image_Room)});
  };
  const std::uint64_t before = EtherCAT_Image_Size(dlg_->DevList);
  EXPECT_EQ(dlg_->L_Image_Room->text().toStdString(), room_text(before));
  dlg_->PC_EtherCAT->setCurrentWidget(dlg_->TS_CoE_Object);
  Edit(dlg_->ACG_EtherCATM_COE_Object, 1, 1, "Y");  // an object enabled: one more object record
  QApplication::processEvents();
  EXPECT_EQ(dlg_->L_Image_Room->text().toStdString(), room_text(before + 28));
  EXPECT_TRUE(dlg_->L_Image_Room->styleSheet().isEmpty());
  Edit(dlg_->ACG_EtherCATM_COE_Object, 1, 1, "N");
  // The init command's data alone fills bank2.
  ASSERT_EQ(dlg_->DevList[0]->Init_Command_List.size(), 1u);
  dlg_->DevList[0]->Init_Command_List[0].Data = std::string(2 * kEtherCAT_Image_Room, '0');
  const std::uint64_t size = EtherCAT_Image_Size(dlg_->DevList);
  ASSERT_GT(size, kEtherCAT_Image_Room);
  dlg_->Show_Data();
  EXPECT_EQ(dlg_->L_Image_Room->text().toStdString(), room_text(size));
  EXPECT_FALSE(dlg_->L_Image_Room->styleSheet().isEmpty()) << "shown in red";
  Write_Bytes(p_.master(), "as it was");
  prompter_->Prompts.clear();
  prompter_->Answers = {TAnswer::No};
  dlg_->setResult(QDialog::Rejected);
  dlg_->Btn_OK->click();
  ASSERT_EQ(prompter_->Prompts.size(), 1u);
  EXPECT_EQ(prompter_->Prompts[0].buttons, TPrompt_Buttons::Yes_No);
  EXPECT_EQ(prompter_->Prompts[0].text,
            Msg_Format(2128, {std::to_string(size), std::to_string(kEtherCAT_Image_Room)}) + "\n" + Msg(2354));
  EXPECT_EQ(dlg_->result(), QDialog::Rejected);
  EXPECT_EQ(Read_Bytes(p_.master()), "as it was");

  prompter_->Prompts.clear();
  prompter_->Answers = {TAnswer::Yes};
  dlg_->Btn_OK->click();
  EXPECT_EQ(dlg_->result(), QDialog::Accepted);
  EXPECT_NE(Read_Bytes(p_.master()), "as it was");
}

TEST_F(Qt_EtherCAT_Master_Test, AddFaults) {
  Show();
  // A referenced file is missing: message 5420, no slave, nothing copied.
  fs::create_directories(p_ / "vendor");
  Write_Bytes(p_ / "vendor" / "dev.xml", test::Multi_Device_Esi("<InfoReference>gone.xml</InfoReference>"));
  Add(p_ / "vendor" / "dev.xml");
  EXPECT_EQ(prompter_->Texts(), std::vector<std::string>{Msg(5420)});
  EXPECT_TRUE(dlg_->DevList.empty());
  EXPECT_FALSE(fs::exists(p_.esi() / "dev.xml"));

  // A file that is not well-formed XML: the error names it; nothing copied.
  prompter_->Prompts.clear();
  Write_Bytes(p_ / "vendor" / "broken.xml", "<EtherCATInfo><Vendor>");
  Add(p_ / "vendor" / "broken.xml");
  ASSERT_EQ(prompter_->Prompts.size(), 1u);
  EXPECT_NE(prompter_->Prompts[0].text.find("broken.xml"), std::string::npos) << prompter_->Prompts[0].text;
  EXPECT_FALSE(fs::exists(p_.esi() / "broken.xml"));

  // A file that does not decode adds nothing and says why; cancelling the file dialog does nothing.
  prompter_->Prompts.clear();
  Write_Bytes(p_ / "vendor" / "bad.xml", "<EtherCATInfo/>");
  Add(p_ / "vendor" / "bad.xml");
  ASSERT_EQ(prompter_->Prompts.size(), 1u);
  EXPECT_EQ(prompter_->Prompts[0].icon, TPrompt_Icon::Error);
  EXPECT_NE(prompter_->Prompts[0].text.find("bad.xml"), std::string::npos) << prompter_->Prompts[0].text;
  prompter_->Prompts.clear();
  Add(fs::path());
  EXPECT_TRUE(prompter_->Prompts.empty());
  EXPECT_TRUE(dlg_->DevList.empty());
}

TEST_F(Qt_EtherCAT_Master_Test, LoadingFaultsAndWriteFailure) {
  // A slave whose ESI file is gone is left out, and the user is told.
  {
    TDevList list;
    p_.Add(list, 1);
    Write_Bytes(p_.esi() / "second.xml", test::Multi_Device_Esi());
    p_.Add(list, 0, "second.xml");
    p_.Add(list, 0);
    Save_Configuration(p_.master(), list);
  }
  fs::remove(p_.esi() / "second.xml");
  Show();
  ASSERT_EQ(prompter_->Prompts.size(), 1u);
  EXPECT_EQ(prompter_->Prompts[0].icon, TPrompt_Icon::Information);
  EXPECT_NE(prompter_->Prompts[0].text.find("second.xml"), std::string::npos) << prompter_->Prompts[0].text;
  EXPECT_EQ(Column(dlg_->EtherCAT_Devices, 2), (std::vector<std::string>{"Plain", "Coupler"}));
  const std::string with_second = Read_Bytes(p_.master());
  for (int r : {1, 2}) Edit(dlg_->EtherCAT_Devices, r, 1, "N");  // disabled slaves pass the checks
  prompter_->Prompts.clear();
  dlg_->Btn_OK->click();  // answered No: the left-out slave is not dropped
  ASSERT_EQ(prompter_->Prompts.size(), 1u);
  EXPECT_EQ(prompter_->Prompts[0].text, Msg_Format(2050, {p_.master().string(), "EtherCAT_Master.xml.damaged"}));
  EXPECT_EQ(Read_Bytes(p_.master()), with_second);
  EXPECT_TRUE(dlg_->isVisible());

  // Not well-formed: error naming the file and line, empty list, the file kept unless OK.
  const std::string broken = "<EtherCAT_Master><EtherCAT_List_Devices/></EtherCAT_Master><x/>";
  Write_Bytes(p_.master(), broken);
  Show();
  ASSERT_EQ(prompter_->Prompts.size(), 1u);
  EXPECT_EQ(prompter_->Prompts[0].icon, TPrompt_Icon::Error);
  EXPECT_NE(prompter_->Prompts[0].text.find("EtherCAT_Master.xml: line 1"), std::string::npos)
      << prompter_->Prompts[0].text;
  EXPECT_TRUE(dlg_->DevList.empty());
  dlg_->Btn_Cancel->click();
  EXPECT_EQ(Read_Bytes(p_.master()), broken);

  // A write failure is shown and the dialog stays open.
  App().Project.EtherCAT_Master_File = p_ / "missing-folder" / "EtherCAT_Master.xml";
  Show();
  prompter_->Prompts.clear();
  dlg_->Btn_OK->click();
  ASSERT_EQ(prompter_->Prompts.size(), 1u);
  EXPECT_NE(prompter_->Prompts[0].text.find("missing-folder"), std::string::npos) << prompter_->Prompts[0].text;
  EXPECT_TRUE(dlg_->isVisible());
}

TEST_F(Qt_EtherCAT_Master_Test, OkOverADamagedFileAsksAndKeepsIt) {
  const std::string broken = "<EtherCAT_Master><EtherCAT_List_Devices/></EtherCAT_Master><x/>";
  Write_Bytes(p_.master(), broken);
  Show();  // shows an empty list, which OK would write over the file
  prompter_->Prompts.clear();
  dlg_->Btn_OK->click();  // answered No
  ASSERT_EQ(prompter_->Prompts.size(), 1u);
  EXPECT_EQ(prompter_->Prompts[0].text, Msg_Format(2050, {p_.master().string(), "EtherCAT_Master.xml.damaged"}));
  EXPECT_EQ(prompter_->Prompts[0].default_answer, TAnswer::No);
  EXPECT_TRUE(dlg_->isVisible());
  EXPECT_EQ(Read_Bytes(p_.master()), broken);
  EXPECT_FALSE(fs::exists(p_.master().string() + ".damaged"));

  prompter_->Answers = {TAnswer::Yes};
  dlg_->Btn_OK->click();
  EXPECT_EQ(dlg_->result(), QDialog::Accepted);
  EXPECT_EQ(Read_Bytes(p_.master().string() + ".damaged"), broken);
  EXPECT_TRUE(Read_EtherCAT_Master(p_.master()).Devices.empty());
}

// Cancel, Escape outside a cell editor and the close box ask only when something changed.
TEST_F(Qt_EtherCAT_Master_Test, LeavingWithUnsavedEditsAsks) {
  {
    TDevList list;
    p_.Add(list, 1);
    Save_Configuration(p_.master(), list);
  }
  const std::string saved = Read_Bytes(p_.master());
  TEdit_Grid* dev = dlg_->EtherCAT_Devices;
  const std::vector<std::pair<const char*, std::function<void()>>> ways = {
      {"Cancel", [this] { dlg_->Btn_Cancel->click(); }},
      {"Escape in the grid",
       [dev] {
         dev->setFocus();
         QTest::keyClick(dev, Qt::Key_Escape);
       }},
      {"close box", [this] { dlg_->close(); }},
  };
  for (const auto& [name, leave] : ways) {
    Show();
    leave();
    EXPECT_TRUE(prompter_->Prompts.empty()) << name << ": nothing changed, no question";
    EXPECT_FALSE(dlg_->isVisible()) << name;

    Show();
    Edit(dev, 1, 7, "renamed");
    leave();  // answered No: back to the dialog
    EXPECT_EQ(prompter_->Texts(), std::vector<std::string>{Msg(1336)}) << name;
    EXPECT_TRUE(dlg_->isVisible()) << name;
    prompter_->Answers = {TAnswer::Yes};
    leave();
    EXPECT_FALSE(dlg_->isVisible()) << name;
    EXPECT_EQ(dlg_->result(), QDialog::Rejected) << name;
    EXPECT_EQ(Read_Bytes(p_.master()), saved) << name;
  }

  // Escape while a cell is being edited ends only the edit.
  Show();
  dev->setFocus();
  dev->Set_Current(1, 7);
  dev->edit(dev->currentIndex());
  QApplication::processEvents();
  QWidget* editor = QApplication::focusWidget();
  ASSERT_NE(editor, nullptr);
  QTest::keyClick(editor, Qt::Key_Escape);
  EXPECT_TRUE(prompter_->Prompts.empty());
  EXPECT_TRUE(dlg_->isVisible());
}

}  // namespace
}  // namespace cfq
