/*
 * Drives the EtherCAT master and Modbus rule dialogs through their Assign buttons, their OK button
 * and the data map window, with a scripted prompter that records each prompt and gives set
 * answers. Each test points the application's project at a temporary project and writes the other
 * editor's file first (a Modbus rules file or a saved master). It then edits grids through their
 * model, as a user would. The checks cover placement around the other editor's values, the overlap
 * warning on OK (the file stays unchanged unless Yes is answered), the all-or-nothing refusal on a
 * full array, and a double-click in the map window that selects the value in its editor.
 */
#include <gtest/gtest.h>

#include <QApplication>

#include "datamap/qt_data_map.h"
#include "ecat/ecat_test_util.h"
#include "ecat/qt_ethercat_master.h"
#include "lang/message_table.h"
#include "modbus/qt_modbus_set_access.h"
#include "project/workspace.h"
#include "support/qt_test_support.h"
#include "support/test_support.h"
#include "ui/qt_globals.h"
#include "ui/qt_prompter.h"
#include "ui/qt_text.h"

namespace cfq {
namespace {

namespace fs = std::filesystem;
using test::Child;
using test::Read_Bytes;
using test::With_Modal;
using test::Write_Bytes;

// One enabled read rule: holding registers at bytes `pos` .. `pos` + 1.
std::string Rules_File(const std::string& pos) {
  // The rule reads one holding register, 16 bits, so it covers bytes pos and pos + 1 of the input
  // array.
  return "<PROFINET_Master_to_Modbus_TCP_Master><Modbus_Read>"
         "<row Enable=\"Y\" IP_Address=\"10.0.0.1\" Port=\"502\" Slave_ID=\"1\" Type=\"Holding Register\" "
         "Address=\"0\" NPoint=\"1\" PollTime=\"100\" MaxError=\"0\" Position=\"" +
         pos + "\" Bit=\"0\" Swap=\"N\" SwapWord=\"N\" Index_Topic=\"-1\" Mnemonic=\"level\"/>"
               "</Modbus_Read><Modbus_Write/></PROFINET_Master_to_Modbus_TCP_Master>";
}

void Edit(TEdit_Grid* grid, int row, int col, const std::string& text) {
  // Goes through the model with EditRole, as typing would, so the dialog's edit handling runs. An
  // edit the model refuses fails the test.
  ASSERT_TRUE(grid->Model().setData(grid->Model().Index_Of(row, col), To_Q(text), Qt::EditRole));
}

std::vector<std::string> Column(TEdit_Grid* g, int col) {
  std::vector<std::string> out;
  // Starts at row 1, leaving out row 0.
  for (int r = 1; r < g->Row_Count(); ++r) out.push_back(g->Cell(r, col));
  return out;
}

class Qt_Data_Map_Test : public ::testing::Test {
 protected:
  void SetUp() override {
    Build_Message_Table();
    // The dialogs find their files through App().Project, so each test's files sit in its own
    // temporary project.
    App().Project.Project_Path = p_.project();
    App().Project.EtherCAT_Master_File = p_.master();
    App().Project.ModbusTCPM_SetAccess_File = p_.project() / kModbus_Rules_File_Name;
  }
  void Show(QDialog& d) {
    // Hiding first lets a second call to show() run the dialog's showing again. Prompts are
    // cleared before showing, so only those from this showing on are seen, and processEvents lets
    // the showing finish.
    d.hide();
    prompter_->Prompts.clear();
    d.show();
    QApplication::processEvents();
  }

  test::TEcat_Project p_;
  TScripted_Prompter_Scope prompter_;
};

TEST_F(Qt_Data_Map_Test, EtherCATAssignThenOKAndTheOverlapWarning) {
  Write_Bytes(App().Project.ModbusTCPM_SetAccess_File, Rules_File("0"));
  TFEtherCATMaster dlg;
  Show(dlg);
  p_.Add(dlg.DevList, 0);  // Coupler: inputs I1, I2 (1 bit), two slot inputs M (8 bits); output O1
  p_.Add(dlg.DevList, 1);  // Plain: input B (8 bits)
  dlg.Show_Data();
  TEdit_Grid* in = dlg.ACG_EtherCATM_PD_Input;
  Edit(in, 1, 6, "5");  // a Start Bit typed by the user stays and is honoured

  dlg.Btn_Assign->click();
  // The five values are the Coupler's four inputs and its output.
  EXPECT_EQ(prompter_->Texts(), std::vector<std::string>{"5 values assigned."});
  // Bytes 0 and 1 hold the Modbus rule; bits are packed, bytes start on a boundary.
  EXPECT_EQ(Column(in, 5), (std::vector<std::string>{"2", "2", "3", "4"}));
  // I1 keeps the typed bit 5 at byte 2, I2 takes bit 0 of the same byte, and each 8-bit M takes a
  // whole byte.
  EXPECT_EQ(Column(in, 6), (std::vector<std::string>{"5", "0", "0", "0"}));
  // The output array is empty, so O1 goes to byte 0.
  EXPECT_EQ(Column(dlg.ACG_EtherCATM_PD_Output, 5), std::vector<std::string>{"0"});

  // Selecting Plain shows its empty input. Assign All finds only that value empty and places it at
  // byte 5, past the Coupler's bytes 3 and 4.
  dlg.EtherCAT_Devices->Set_Current(2, 2);
  EXPECT_EQ(Column(in, 5), std::vector<std::string>{""});
  prompter_->Prompts.clear();
  dlg.Btn_Assign_All->click();
  EXPECT_EQ(prompter_->Texts(), std::vector<std::string>{"1 value assigned."});
  EXPECT_EQ(Column(in, 5), std::vector<std::string>{"5"});

  // Node addresses, then OK saves without a question: nothing overlaps.
  Edit(dlg.EtherCAT_Devices, 1, 6, "1");
  Edit(dlg.EtherCAT_Devices, 2, 6, "2");
  prompter_->Prompts.clear();
  dlg.Btn_OK->click();
  EXPECT_TRUE(prompter_->Prompts.empty()) << prompter_->Texts().front();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  const std::string saved = Read_Bytes(p_.master());

  // Plain's input moved onto the Coupler's slot input at byte 3: OK warns, No returns.
  Show(dlg);
  dlg.EtherCAT_Devices->Set_Current(2, 2);
  Edit(in, 1, 5, "3");
  // The result is set to Rejected so an OK that does not accept can be told apart.
  dlg.setResult(QDialog::Rejected);
  dlg.Btn_OK->click();
  ASSERT_EQ(prompter_->Prompts.size(), 1u);
  EXPECT_EQ(prompter_->Prompts[0].icon, TPrompt_Icon::Warning);
  EXPECT_EQ(prompter_->Prompts[0].buttons, TPrompt_Buttons::Yes_No);
  EXPECT_EQ(prompter_->Prompts[0].text, Msg(2343) +
                                            "\nEtherCAT slave 1 (Coupler), input 3 MIn_M and EtherCAT slave 2 (Plain), "
                                            "input 1 In_B overlap in the input array, bytes 3 to 3: one overwrites "
                                            "the other\n" +
                                            Msg(2354));
  // After the warning, the dialog is still rejected and the file is as it was saved before.
  EXPECT_EQ(dlg.result(), QDialog::Rejected);
  EXPECT_EQ(Read_Bytes(p_.master()), saved);
  // Yes saves anyway.
  prompter_->Prompts.clear();
  prompter_->Answers = {TAnswer::Yes};
  dlg.Btn_OK->click();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_NE(Read_Bytes(p_.master()), saved);
}

TEST_F(Qt_Data_Map_Test, AssignOnAFullArrayChangesNothing) {
  TFEtherCATMaster dlg;
  Show(dlg);
  p_.Add(dlg.DevList, 1);
  dlg.Show_Data();
  // Every input byte of the Modbus side and beyond is taken by one long rule list.
  std::string rows;
  // Sixteen rules of 125 registers (250 bytes each) start every 125 bytes. From byte 0 they cover
  // the whole Modbus side and run on past it, and their overlaps with each other do not matter
  // here.
  for (int i = 0; i < 16; ++i)
    rows += "<row Enable=\"Y\" IP_Address=\"10.0.0.1\" Port=\"502\" Slave_ID=\"1\" Type=\"Holding Register\" "
            "Address=\"0\" NPoint=\"125\" PollTime=\"100\" MaxError=\"0\" Position=\"" +
            std::to_string(i * 125) + "\" Bit=\"0\" Index_Topic=\"-1\" Mnemonic=\"\"/>";
  Write_Bytes(App().Project.ModbusTCPM_SetAccess_File,
              "<R><Modbus_Read>" + rows + "</Modbus_Read><Modbus_Write/></R>");
  // The rules file was written after Show_Data and still blocks the assign, so the rules are read
  // when the button is clicked.
  dlg.Btn_Assign->click();
  ASSERT_EQ(prompter_->Prompts.size(), 1u);
  EXPECT_EQ(prompter_->Prompts[0].icon, TPrompt_Icon::Warning);
  EXPECT_EQ(prompter_->Prompts[0].text, "No free space for EtherCAT slave 1 (Plain), input 1 In_B. Nothing was assigned.");
  // Nothing was assigned, so the input's Position stays empty.
  EXPECT_EQ(Column(dlg.ACG_EtherCATM_PD_Input, 5), std::vector<std::string>{""});
}

TEST_F(Qt_Data_Map_Test, WindowShowsTheMapAndADoubleClickSelectsInTheEditor) {
  // The rule covers input bytes 3 and 4.
  Write_Bytes(App().Project.ModbusTCPM_SetAccess_File, Rules_File("3"));
  TFEtherCATMaster dlg;
  Show(dlg);
  p_.Add(dlg.DevList, 1);
  p_.Add(dlg.DevList, 0);
  dlg.Show_Data();
  dlg.EtherCAT_Devices->Set_Current(2, 2);
  dlg.Btn_Assign->click();  // Coupler: inputs 0.0, 0.1, 1.0, 2.0 (the rule holds 3 and 4)
  dlg.EtherCAT_Devices->Set_Current(1, 2);
  Edit(dlg.ACG_EtherCATM_PD_Input, 1, 5, "4");  // Plain's input over the rule
  Edit(dlg.ACG_EtherCATM_PD_Input, 1, 6, "0");

  // With_Modal clicks the button and hands the modal window to the second function. Its result,
  // checked below, names the window that opened.
  std::string opened = With_Modal([&dlg] { dlg.Btn_Data_Map->click(); }, [](QDialog& d) {
    auto& w = dynamic_cast<TFData_Map&>(d);
    EXPECT_EQ(w.windowTitle().toStdString(), Msg(2300));
    TEdit_Grid* regions = Child<TEdit_Grid>(w, "SG_Regions");
    ASSERT_EQ(regions->Row_Count(), 8);  // 4 + 1 inputs, the rule, and the Coupler's output
    // The byte column lists the input rows first (the Coupler's 0, 0, 1, 2, the rule at 3 and
    // Plain's 4) and then the output at 0.
    EXPECT_EQ(Column(regions, 2), (std::vector<std::string>{"0", "0", "1", "2", "3", "4", "0"}));
    regions->Set_Current(6, 2);  // outlines the rule in the picture
    w.Sort_Regions(2);
    w.Sort_Regions(2);  // again: descending
    // After the descending sort, Plain's input at byte 4 heads the list.
    EXPECT_EQ(regions->Cell(1, 2), "4");
    EXPECT_EQ(regions->Cell(1, 7), "EtherCAT slave 1 (Plain), input 1 In_B");
    auto* findings = Child<QListWidget>(w, "LB_Findings");
    ASSERT_EQ(findings->count(), 1);
    // The only finding is the rule's overlap with Plain's input, and it names the rule first.
    EXPECT_EQ(findings->item(0)->text().toStdString().rfind("Error: Modbus read rule 1 (10.0.0.1 Holding Register 0)", 0),
              0u);
    // The rule is not this editor's: its row and the finding that names it first do nothing.
    for (int r = 1; r < regions->Row_Count(); ++r)
      if (regions->Cell(r, 6) == "Modbus") emit regions->Cell_Double_Clicked(r, 7);
    EXPECT_TRUE(w.isVisible());
    emit findings->itemDoubleClicked(findings->item(0));
    EXPECT_TRUE(w.isVisible());
    // The row whose column 1 reads Msg(2323) is the Coupler's output, as the checks after the
    // window closes show. Double-clicking it closes the window.
    for (int r = 1; r < regions->Row_Count(); ++r)
      if (regions->Cell(r, 1) == Msg(2323))
        emit regions->Cell_Double_Clicked(r, 7);
    EXPECT_FALSE(w.isVisible());
  });
  EXPECT_EQ(opened, "FData_Map");
  // The Coupler's output entry is selected in its grid.
  EXPECT_EQ(dlg.Selected_Slave(), 1);
  EXPECT_EQ(dlg.PC_EtherCAT->currentWidget(), dlg.TS_Process_Data);
  EXPECT_EQ(dlg.PC_Process_Data->currentWidget(), dlg.TS_PD_Output);
  EXPECT_EQ(dlg.ACG_EtherCATM_PD_Output->Row(), 1);
  EXPECT_EQ(dlg.ACG_EtherCATM_PD_Output->Col(), 5);
}

TEST_F(Qt_Data_Map_Test, ModbusAssignThenOKAndTheOverlapWarning) {
  // A saved slave holds input bytes 0 and 1.
  Write_Bytes(p_.master(),
              "<EtherCAT_Master><EtherCAT_List_Devices><EtherCAT_Device><Enable>True</Enable><Device_Name>D"
              "</Device_Name><ProcessData_List_Input><ProcessData_Input><Name>In</Name><Entry_List><Entry><Name>W"
              "</Name><Bit_Len>16</Bit_Len><Position>0</Position><StartBit>0</StartBit></Entry></Entry_List>"
              "</ProcessData_Input></ProcessData_List_Input></EtherCAT_Device></EtherCAT_List_Devices>"
              "</EtherCAT_Master>");
  TFModbus_TCP_Master_Set_Access dlg;
  Show(dlg);
  TEdit_Grid* g = dlg.ACG_Modbus_Read;
  // Fills columns 1 to Read_Columns - 1 in order. The empty cells leave the row's Position and Bit
  // for the assign to fill.
  auto fill = [g](int row, const char* type, const char* npoint) {
    const char* cells[] = {"Y", "10.0.0.1", "502", "1", type, "0", npoint, "100", "0", "", "", "N", "N", "", ""};
    for (int c = 1; c < Read_Columns; ++c) g->Set_Cell(row, c, cells[c - 1]);
  };
  fill(1, "Holding Register", "2");
  fill(2, "Coil Status", "3");
  g->Set_Cell(2, R_Bit, "2");  // typed: kept

  // The slave holds bytes 0..1. Two registers need 4 bytes and go to 2..5 with Bit 0. The three
  // coils keep the typed bit 2 and take bits 2..4 of byte 6.
  dlg.Btn_Assign_Rules->click();
  EXPECT_EQ(prompter_->Texts(), std::vector<std::string>{"2 values assigned."});
  EXPECT_EQ(g->Cell(1, R_Position), "2");
  EXPECT_EQ(g->Cell(1, R_Bit), "0");
  EXPECT_EQ(g->Cell(2, R_Position), "6");
  EXPECT_EQ(g->Cell(2, R_Bit), "2");

  // The coil rule moved onto the slave's word: OK warns; No keeps the dialog and the file.
  g->Set_Cell(2, R_Position, "1");
  prompter_->Prompts.clear();
  dlg.setResult(QDialog::Rejected);
  dlg.Btn_OK->click();
  ASSERT_EQ(prompter_->Prompts.size(), 1u);
  EXPECT_EQ(prompter_->Prompts[0].buttons, TPrompt_Buttons::Yes_No);
  EXPECT_NE(prompter_->Prompts[0].text.find("bytes 1 to 1"), std::string::npos) << prompter_->Prompts[0].text;
  EXPECT_EQ(dlg.result(), QDialog::Rejected);
  // The rules file was never written, so its absence shows that nothing was saved.
  EXPECT_FALSE(fs::exists(App().Project.ModbusTCPM_SetAccess_File));
  prompter_->Answers = {TAnswer::Yes};
  dlg.Btn_OK->click();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_NE(Read_Bytes(App().Project.ModbusTCPM_SetAccess_File).find("Position=\"1\" Bit=\"2\""), std::string::npos);
}

}  // namespace
}  // namespace cfq
