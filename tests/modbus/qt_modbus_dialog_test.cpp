/*
 * Drives the dialog TFModbus_TCP_Master_Set_Access through a scripted prompter: each question is
 * recorded in Prompts with its text, buttons, default and icon, and answered from Answers. Where
 * no answer is queued, the tests expect a No. The fixture points the project's Modbus file into a
 * temporary directory and empties the row clipboard; Show clears the prompts, shows the dialog and
 * processes events, and any load message appears at that point. The tests cover OK with rules
 * after an empty IP, damaged files, validation and write failures; leaving with unsaved edits; the
 * flag tick boxes; the row buttons and row-number clicks; and CSV export and import of the page
 * shown.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QTest>
#include <functional>

#include "ui/qt_globals.h"
#include "lang/message_table.h"
#include "modbus/qt_modbus_set_access.h"
#include "support/test_support.h"
#include "ui/qt_prompter.h"

namespace cfq {
namespace {

using test::Read_Bytes;
using test::TTemp_Dir;
using test::Write_Bytes;

const char* kRead_Row =
    "<row Enable=\"Y\" IP_Address=\"192.168.1.10\" Port=\"502\" Slave_ID=\"1\" Type=\"Holding Register\" "
    "Address=\"0\" NPoint=\"10\" PollTime=\"100\" MaxError=\"0\" Position=\"0\" Bit=\"0\" Swap=\"N\" "
    "SwapWord=\"N\" Index_Topic=\"-1\" Mnemonic=\"tank level\" />";

class Qt_Modbus_Dialog_Test : public ::testing::Test {
 protected:
  void SetUp() override {
    Build_Message_Table();
    // App() is shared state; each test gets a file of its own in dir_.
    App().Project.ModbusTCPM_SetAccess_File = dir_ / "ModbusTCPM_SetAccess.xml";
    // Emptied so that a row copied in an earlier test cannot be pasted in this one.
    App().Row_Clipboard.clear();
  }
  // Prompts are cleared before showing, so afterwards they hold only what loading the file asked
  // or reported.
  void Show() {
    prompter_->Prompts.clear();
    dlg_->show();
    QApplication::processEvents();
  }
  // A std::string, so that tests can append ".damaged" for the backup path.
  std::string File() const { return dir_.path() / "ModbusTCPM_SetAccess.xml"; }
  // Column 0 holds the row number, so value c-1 fills column c, from 1 to Read_Columns-1.
  void Fill_Read(int row, const char* ip) {
    TEdit_Grid* g = dlg_->ACG_Modbus_Read;
    const char* cells[] = {"Y", ip, "502", "1", "Holding Register", "0", "10", "100", "0", "0", "0", "N", "N", "", "m"};
    for (int c = 1; c < Read_Columns; ++c) g->Set_Cell(row, c, cells[c - 1]);
    // Rules of different rows apart, so that OK does not ask about overlapping values.
    g->Set_Cell(row, R_Position, std::to_string((row - 1) % 50 * 20));
  }

  TTemp_Dir dir_;
  TScripted_Prompter_Scope prompter_;
  // Declared last, so it is built after the temp directory and the prompter scope and destroyed
  // before them.
  std::unique_ptr<TFModbus_TCP_Master_Set_Access> dlg_ = std::make_unique<TFModbus_TCP_Master_Set_Access>();
};

// Rules after the first empty IP address would be lost: OK says which and asks.
TEST_F(Qt_Modbus_Dialog_Test, RulesAfterTheFirstGapAreNotDroppedSilently) {
  Show();
  Fill_Read(1, "192.168.1.10");
  Fill_Read(2, "192.168.1.11");
  Fill_Read(4, "192.168.1.13");
  // The write tab is made current so the check below can show that OK returns to the read tab.
  dlg_->PC_Modbus->setCurrentWidget(dlg_->TS_Modbus_Write);
  // Rules 1 and 2 are followed by the empty row 3, so rule 4 would be lost, and the question names
  // only that rule.
  dlg_->findChild<QPushButton*>("Btn_OK")->click();  // answered No
  ASSERT_EQ(prompter_->Prompts.size(), 1u);
  EXPECT_EQ(prompter_->Prompts[0].text, Msg_Format(2051, {"Modbus Read, rows 4"}));
  EXPECT_EQ(prompter_->Prompts[0].buttons, TPrompt_Buttons::Yes_No);
  EXPECT_EQ(prompter_->Prompts[0].default_answer, TAnswer::No);
  EXPECT_TRUE(dlg_->isVisible());
  EXPECT_FALSE(std::filesystem::exists(File()));
  EXPECT_EQ(dlg_->PC_Modbus->currentWidget(), dlg_->TS_Modbus_Read) << "back in the grid, at the row";
  // After No, the read grid's current row is 4, the first rule that would be lost.
  EXPECT_EQ(dlg_->ACG_Modbus_Read->Row(), 4);

  // With Yes the dialog saves up to the gap: rule 2 is in the file, rule 4 is not.
  prompter_->Answers = {TAnswer::Yes};
  dlg_->findChild<QPushButton*>("Btn_OK")->click();
  EXPECT_EQ(dlg_->result(), QDialog::Accepted);
  const std::string text = Read_Bytes(File());
  EXPECT_NE(text.find("192.168.1.11"), std::string::npos);
  EXPECT_EQ(text.find("192.168.1.13"), std::string::npos);
}

// A file that did not load completely is replaced only after a question, and kept.
TEST_F(Qt_Modbus_Dialog_Test, OkOverADamagedFileAsksAndKeepsIt) {
  struct TCase {
    const char* name;
    std::string bytes;
  };
  const TCase cases[] = {
      {"not well-formed", std::string("<R><Modbus_Read>") + kRead_Row + "</Modbus_Read></R><R/>"},
      {"rows after a missing attribute",
       std::string("<R><Modbus_Read>") + kRead_Row + "<row Enable=\"Y\"/>" + kRead_Row +
           "</Modbus_Read><Modbus_Write/></R>"},
      {"more rules than the grid holds", [] {
         std::string rows;
         // Runs from 0 to Modbus_Rule_Rows inclusive, which writes one rule more than the grid
         // holds.
         for (int i = 0; i <= Modbus_Rule_Rows; ++i) rows += kRead_Row;
         return "<R><Modbus_Read>" + rows + "</Modbus_Read><Modbus_Write/></R>";
       }()},
  };
  for (const TCase& c : cases) {
    // Removes the backup left by the previous case, so the check after No starts from a clean
    // directory.
    std::filesystem::remove(File() + ".damaged");
    Write_Bytes(File(), c.bytes);
    dlg_->hide();
    Show();
    // Loading a damaged file raises exactly one message on Show.
    ASSERT_EQ(prompter_->Prompts.size(), 1u) << c.name;
    prompter_->Prompts.clear();
    Fill_Read(1, "10.0.0.1");
    dlg_->findChild<QPushButton*>("Btn_OK")->click();  // answered No
    ASSERT_EQ(prompter_->Prompts.size(), 1u) << c.name;
    EXPECT_EQ(prompter_->Prompts[0].text, Msg_Format(2050, {File(), "ModbusTCPM_SetAccess.xml.damaged"})) << c.name;
    EXPECT_EQ(prompter_->Prompts[0].default_answer, TAnswer::No) << c.name;
    // After No, the damaged bytes are untouched, no ".damaged" copy exists, and no file with
    // ".tmp-" in its name is left in the folder.
    EXPECT_EQ(Read_Bytes(File()), c.bytes) << c.name;
    EXPECT_FALSE(std::filesystem::exists(File() + ".damaged")) << c.name;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
      EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << c.name << " " << e.path();

    // Yes replaces the file; the 513 equal rules of the last case also overlap: Yes again.
    prompter_->Answers = {TAnswer::Yes, TAnswer::Yes};
    dlg_->findChild<QPushButton*>("Btn_OK")->click();
    prompter_->Answers.clear();
    EXPECT_EQ(dlg_->result(), QDialog::Accepted) << c.name;
    // The old bytes are kept under the name with ".damaged" appended, and the new file holds the
    // rule typed in.
    EXPECT_EQ(Read_Bytes(File() + ".damaged"), c.bytes) << c.name;
    EXPECT_NE(Read_Bytes(File()).find("10.0.0.1"), std::string::npos) << c.name;
  }
}

// Cancel, Escape outside a cell editor and the close box ask only when something changed.
TEST_F(Qt_Modbus_Dialog_Test, LeavingWithUnsavedEditsAsks) {
  Write_Bytes(File(), std::string("<R><Modbus_Read>") + kRead_Row + "</Modbus_Read><Modbus_Write/></R>");
  const std::string saved = Read_Bytes(File());
  TEdit_Grid* wr = dlg_->ACG_Modbus_Write;
  // Each way of leaving is tried twice: first with nothing changed, then after a typed cell.
  const std::vector<std::pair<const char*, std::function<void()>>> ways = {
      {"Cancel", [this] { dlg_->Btn_Cancel->click(); }},
      {"Escape in the grid",
       [this, wr] {
         dlg_->PC_Modbus->setCurrentWidget(dlg_->TS_Modbus_Write);
         wr->setFocus();
         QTest::keyClick(wr, Qt::Key_Escape);
       }},
      {"close box", [this] { dlg_->close(); }},
  };
  for (const auto& [name, leave] : ways) {
    dlg_->hide();
    Show();
    leave();
    // With nothing changed, the dialog closes without any question.
    EXPECT_TRUE(prompter_->Prompts.empty()) << name << ": nothing changed, no question";
    EXPECT_FALSE(dlg_->isVisible()) << name;

    Show();
    // Row 3 of the write grid is edited, so the change lies in the list that the file left empty.
    wr->Set_Cell(3, W_Mnemonic, "typed");
    leave();  // answered No: back to the dialog
    // Exactly one question is asked. After No, the dialog stays open with the edit still in place.
    EXPECT_EQ(prompter_->Texts(), std::vector<std::string>{Msg(1336)}) << name;
    EXPECT_TRUE(dlg_->isVisible()) << name;
    prompter_->Answers = {TAnswer::Yes};
    leave();
    EXPECT_FALSE(dlg_->isVisible()) << name;
    // Yes discards the edits: the dialog is rejected and the file keeps its bytes.
    EXPECT_EQ(dlg_->result(), QDialog::Rejected) << name;
    EXPECT_EQ(Read_Bytes(File()), saved) << name;
  }
}

TEST_F(Qt_Modbus_Dialog_Test, EmptyProjectThenSaveUpToFirstGap) {
  Show();
  TEdit_Grid* rd = dlg_->findChild<TEdit_Grid*>("ACG_Modbus_Read");
  ASSERT_NE(rd, nullptr);
  // The grid holds 513 rows for 512 rules, and row 512 shows "512" in the number column 0 and
  // Enable "Y" by default.
  EXPECT_EQ(rd->Row_Count(), 513);
  EXPECT_EQ(rd->Cell(512, 0), "512");
  EXPECT_EQ(rd->Cell(512, R_Enable), "Y");
  EXPECT_TRUE(rd->Is_Column_Hidden(R_Topic));
  EXPECT_EQ(rd->Model().Header_Hint(R_Mnemonic).toStdString(), Msg(1882));
  Fill_Read(1, "192.168.1.10");
  Fill_Read(2, "192.168.1.11");
  Fill_Read(4, "192.168.1.13");
  prompter_->Answers = {TAnswer::Yes};
  dlg_->findChild<QPushButton*>("Btn_OK")->click();
  EXPECT_EQ(prompter_->Texts(), std::vector<std::string>{Msg_Format(2051, {"Modbus Read, rows 4"})});
  EXPECT_EQ(dlg_->result(), QDialog::Accepted);
  const std::string text = Read_Bytes(File());
  EXPECT_NE(text.find("192.168.1.11"), std::string::npos);
  EXPECT_EQ(text.find("192.168.1.13"), std::string::npos) << "rules after the first empty IP are not saved";
  // The Topic column is hidden and never filled, and it is saved as Index_Topic "-1".
  EXPECT_NE(text.find("Index_Topic=\"-1\""), std::string::npos);
}

TEST_F(Qt_Modbus_Dialog_Test, ValidationMessageKeepsDialogOpen) {
  Show();
  Fill_Read(1, "192.168.1.10");
  dlg_->ACG_Modbus_Read->Set_Cell(1, R_NPoint, "126");
  dlg_->findChild<QPushButton*>("Btn_OK")->click();
  // Only the check's message is shown. The file is not created, and the faulting cell becomes
  // current.
  EXPECT_EQ(prompter_->Texts(), std::vector<std::string>{"Error row 1!! [Modbus Read] NPoint must be between 1 and 125"});
  EXPECT_TRUE(dlg_->isVisible());
  EXPECT_FALSE(std::filesystem::exists(File()));
  EXPECT_EQ(dlg_->ACG_Modbus_Read->Row(), 1);
  EXPECT_EQ(dlg_->ACG_Modbus_Read->Col(), R_NPoint) << "the cell the message names is current";

  // A write rule's fault: its tab is shown and its cell current.
  dlg_->ACG_Modbus_Read->Set_Cell(1, R_NPoint, "10");
  // Write-grid values from column 1 on. The thirteenth, "9", goes to the Start Bit of a coil rule
  // and is the only fault.
  const char* cells[] = {"Y", "10.0.0.9", "502", "1", "Coil Status", "0", "1", "0", "N", "N", "0", "0", "9", "N", "N", "m"};
  for (int c = 1; c < Write_Columns; ++c) dlg_->ACG_Modbus_Write->Set_Cell(1, c, cells[c - 1]);
  prompter_->Prompts.clear();
  dlg_->findChild<QPushButton*>("Btn_OK")->click();
  EXPECT_EQ(prompter_->Texts(), std::vector<std::string>{Msg(1838) + "1" + Msg(1859)}) << "Start Bit 9 of a coil rule";
  // The write tab is brought forward for the fault, although the read tab was current.
  EXPECT_EQ(dlg_->PC_Modbus->currentWidget(), dlg_->TS_Modbus_Write);
  EXPECT_EQ(dlg_->ACG_Modbus_Write->Row(), 1);
  EXPECT_EQ(dlg_->ACG_Modbus_Write->Col(), W_Bit);
}

TEST_F(Qt_Modbus_Dialog_Test, LoadingFaults) {
  // Row 2 stops after Port, so Slave_ID is its first missing attribute, and loading reports it on
  // Show.
  Write_Bytes(File(), std::string("<R><Modbus_Read>") + kRead_Row +
                          "<row IP_Address=\"1.1.1.1\" Port=\"1\"/></Modbus_Read><Modbus_Write/></R>");
  Show();
  ASSERT_EQ(prompter_->Prompts.size(), 1u);
  EXPECT_NE(prompter_->Prompts[0].text.find("Modbus_Read, row 2"), std::string::npos) << prompter_->Prompts[0].text;
  EXPECT_NE(prompter_->Prompts[0].text.find("Slave_ID"), std::string::npos);
  EXPECT_EQ(dlg_->ACG_Modbus_Read->Cell(1, R_Mnemonic), "tank level");
  EXPECT_EQ(dlg_->ACG_Modbus_Read->Cell(2, R_Port), "1") << "cells read before the fault stay";

  const std::string broken = std::string("<R><Modbus_Read>") + kRead_Row + "</Modbus_Read></R><R/>";
  Write_Bytes(File(), broken);
  dlg_->hide();
  Show();
  ASSERT_EQ(prompter_->Prompts.size(), 1u);
  EXPECT_NE(prompter_->Prompts[0].text.find("ModbusTCPM_SetAccess.xml: line 1"), std::string::npos);
  EXPECT_EQ(dlg_->ACG_Modbus_Read->Cell(1, R_IP_Address), "") << "grids stay empty";
  dlg_->findChild<QPushButton*>("Btn_Cancel")->click();
  // Cancel with no edits leaves the broken file as it was.
  EXPECT_EQ(Read_Bytes(File()), broken);

  // The folder does not exist, so OK cannot write the file. The message names the file, and the
  // dialog stays open.
  App().Project.ModbusTCPM_SetAccess_File = dir_ / "missing-folder" / "M.xml";
  Show();
  dlg_->findChild<QPushButton*>("Btn_OK")->click();
  ASSERT_EQ(prompter_->Prompts.size(), 1u);
  EXPECT_NE(prompter_->Prompts[0].text.find("M.xml"), std::string::npos);
  EXPECT_TRUE(dlg_->isVisible()) << "a write failure keeps the dialog open";
}

// A flag cell is ticked exactly when the compiler takes the flag as set.
TEST_F(Qt_Modbus_Dialog_Test, FlagCellsShowWhatTheCompilerReads) {
  struct TCase {
    int col;
    const char* text;
    bool ticked;
  };
  // Enable is ticked for "Y", "y" and " Y ". Swap is ticked only for "Y". SwapWord accepts "y" but
  // not " Y". An empty or "N" cell is never ticked.
  const TCase cases[] = {
      {R_Enable, "Y", true},  {R_Enable, "y", true},  {R_Enable, " Y ", true}, {R_Enable, "N", false},
      {R_Enable, "", false},  {R_Swap, "Y", true},    {R_Swap, "y", false},    {R_SwapWord, "y", true},
      {R_SwapWord, " Y", false},
  };
  Show();
  TEdit_Grid* g = dlg_->ACG_Modbus_Read;
  for (const TCase& c : cases) {
    g->Set_Cell(1, c.col, c.text);
    const QModelIndex index = g->Model().Index_Of(1, c.col);
    // The tick the model reports must agree with Modbus_Flag_Is_Set for the same text.
    EXPECT_EQ(g->Model().data(index, Qt::CheckStateRole).toInt() == Qt::Checked, c.ticked)
        << "column " << c.col << " \"" << c.text << "\"";
    EXPECT_EQ(Modbus_Flag_Is_Set(TModbus_List::Read, c.col, c.text), c.ticked);
  }
}

TEST_F(Qt_Modbus_Dialog_Test, RowOperations) {
  Show();
  TEdit_Grid* rd = dlg_->ACG_Modbus_Read;
  Fill_Read(1, "10.0.0.1");
  Fill_Read(2, "10.0.0.2");
  rd->Set_Current(1, 2);
  prompter_->Answers = {TAnswer::Yes};
  // Yes answers the delete question, which names the row. Row 2 moves up into row 1, and column 0
  // still reads "1".
  dlg_->Btn_DelRowClick();
  EXPECT_EQ(prompter_->Texts(), std::vector<std::string>{Msg(1861) + "1"});
  EXPECT_EQ(rd->Cell(1, R_IP_Address), "10.0.0.2");
  EXPECT_EQ(rd->Cell(1, 0), "1");

  Fill_Read(512, "10.0.5.12");
  rd->Set_Current(512, 2);
  // Inserting at row 512 pushes the last rule out of the grid. Row 512 becomes an empty rule with
  // Enable "Y".
  dlg_->Btn_InsRowClick();
  EXPECT_EQ(rd->Cell(512, R_IP_Address), "");
  EXPECT_EQ(rd->Cell(512, R_Enable), "Y");

  // A row copied from the read grid cannot be pasted into the write grid.
  rd->Set_Current(1, 2);
  dlg_->Btn_CopyRowClick();
  dlg_->PC_Modbus->setCurrentWidget(dlg_->TS_Modbus_Write);
  prompter_->Prompts.clear();
  // Pasting a read row into the write grid is refused with message 1502, and the grid is left
  // unchanged.
  dlg_->Btn_PasteRowClick();
  EXPECT_EQ(prompter_->Texts(), std::vector<std::string>{Msg(1502)});
  dlg_->PC_Modbus->setCurrentWidget(dlg_->TS_Modbus_Read);
  rd->Set_Current(3, 2);
  prompter_->Prompts.clear();
  dlg_->Btn_PasteRowClick();
  // Row 3 is empty, so the paste overwrites it without a question.
  EXPECT_TRUE(prompter_->Prompts.empty()) << "an empty target is overwritten without a question";
  EXPECT_EQ(rd->Cell(3, R_IP_Address), "10.0.0.2");
}

// A click on a row number makes that row the one the row buttons act on, whatever cell was
// current before.
void Click_Row_Number(TEdit_Grid* g, int row) {
  // The row must be on screen before its header section has a position. Row r is header section
  // r-1, and the click lands in the middle of that section.
  g->scrollTo(g->Model().Index_Of(row, 1));
  QHeaderView* vh = g->verticalHeader();
  const int y = vh->sectionViewportPosition(row - 1) + vh->sectionSize(row - 1) / 2;
  QTest::mouseClick(vh->viewport(), Qt::LeftButton, {}, QPoint(vh->width() / 2, y));
}

TEST_F(Qt_Modbus_Dialog_Test, RowNumberClickSelectsTheRowActedOn) {
  Show();
  TEdit_Grid* rd = dlg_->ACG_Modbus_Read;
  for (int r = 1; r <= 4; ++r) Fill_Read(r, ("10.0.0." + std::to_string(r)).c_str());
  Fill_Read(512, "10.0.5.12");
  // A cell in another row is made current first, so the click must move the row the buttons act
  // on.
  rd->Set_Current(1, R_Port);

  Click_Row_Number(rd, 3);
  EXPECT_EQ(rd->Row(), 3);
  EXPECT_TRUE(rd->selectionModel()->isRowSelected(2, QModelIndex())) << "the whole row shows selected";
  prompter_->Answers = {TAnswer::Yes};
  // Deletes row 3, the clicked row, not row 1, where the cursor was. Rule 4 moves up to row 3.
  dlg_->Btn_DelRowClick();
  EXPECT_EQ(prompter_->Texts(), std::vector<std::string>{Msg(1861) + "3"});
  EXPECT_EQ(rd->Cell(1, R_IP_Address), "10.0.0.1");
  EXPECT_EQ(rd->Cell(3, R_IP_Address), "10.0.0.4");

  Click_Row_Number(rd, 2);
  dlg_->Btn_InsRowClick();
  // The insert at row 2 shifts rules down again: rule 2 goes to row 3, and the rule moved to row
  // 511 by the delete returns to row 512.
  EXPECT_EQ(rd->Cell(1, R_IP_Address), "10.0.0.1");
  EXPECT_EQ(rd->Cell(2, R_IP_Address), "");
  EXPECT_EQ(rd->Cell(3, R_IP_Address), "10.0.0.2");
  EXPECT_EQ(rd->Cell(512, R_IP_Address), "10.0.5.12") << "the delete moved it up, the insert back";

  Click_Row_Number(rd, 4);
  dlg_->Btn_CopyRowClick();
  Click_Row_Number(rd, 300);
  EXPECT_EQ(rd->Row(), 300);
  prompter_->Prompts.clear();
  dlg_->Btn_PasteRowClick();
  EXPECT_TRUE(prompter_->Prompts.empty());
  EXPECT_EQ(rd->Cell(300, R_IP_Address), "10.0.0.4");
  EXPECT_EQ(rd->Cell(4, R_IP_Address), "10.0.0.4");
}

}  // namespace
}  // namespace cfq

namespace cfq {
namespace {

// Export and Import work on the page shown; import asks first, replaces that grid only,
// reports the first failing rule with its CSV line, and saves nothing by itself.
TEST_F(Qt_Modbus_Dialog_Test, CsvExportAndImportOfThePageShown) {
  Write_Bytes(File(), std::string("<R><Modbus_Read>") + kRead_Row + "</Modbus_Read><Modbus_Write/></R>");
  const std::string saved = Read_Bytes(File());
  App().Project.Project_Path = dir_.path();
  App().Project.Project_Name = "P";
  std::vector<std::pair<bool, std::string>> asked;
  std::string answer;
  // The chooser hook records whether a save was asked for and the proposed path, then returns
  // answer. An empty answer stands for no file chosen.
  Set_Csv_File_Chooser([&](QWidget*, bool save, const QString& proposed) {
    asked.emplace_back(save, proposed.toStdString());
    return QString::fromStdString(answer);
  });
  Show();
  dlg_->PC_Modbus->setCurrentWidget(dlg_->TS_Modbus_Read);

  answer = (dir_.path() / "read.csv").string();
  dlg_->findChild<QPushButton*>("Btn_Export_CSV")->click();
  ASSERT_EQ(asked.size(), 1u);
  // The proposed path is the project folder plus the project name and "_Modbus_Read.csv".
  EXPECT_EQ(asked[0], std::make_pair(true, (dir_.path() / "P_Modbus_Read.csv").string()));
  const std::string csv = Read_Bytes(dir_.path() / "read.csv");
  EXPECT_NE(csv.find("\r\nY,192.168.1.10,502,1,Holding Register,0,10,100,0,0,0,N,N,tank level\r\n"), std::string::npos);
  // Export reports the count of rules written, 1, and the chosen path.
  EXPECT_EQ(prompter_->Texts(), std::vector<std::string>{Msg_Format(2517, {"1", answer})});

  // Declined: nothing changes.
  prompter_->Prompts.clear();
  Write_Bytes(dir_.path() / "in.csv", csv + "Y,192.168.1.11,502,1,Input Register,0,4,100,0,20,0,N,N,second\r\n");
  answer = (dir_.path() / "in.csv").string();
  prompter_->Answers = {TAnswer::No};
  // Import first asks for the page's list and file. With No, row 2 of the grid stays empty.
  dlg_->findChild<QPushButton*>("Btn_Import_CSV")->click();
  EXPECT_EQ(prompter_->Texts(), std::vector<std::string>{Msg_Format(2504, {Msg(1806), answer})});
  EXPECT_EQ(dlg_->ACG_Modbus_Read->Cell(2, R_IP_Address), "");

  prompter_->Prompts.clear();
  prompter_->Answers = {TAnswer::Yes};
  dlg_->findChild<QPushButton*>("Btn_Import_CSV")->click();
  EXPECT_EQ(dlg_->ACG_Modbus_Read->Cell(2, R_Mnemonic), "second");
  // With Yes, the grid is replaced, and the report names 2 rules and the path.
  EXPECT_EQ(prompter_->Prompts.back().text, Msg_Format(2516, {"2", answer}));
  EXPECT_EQ(Read_Bytes(File()), saved) << "import alone saves nothing";

  // A failing rule: the rows are in the grid, the message names the CSV line.
  prompter_->Prompts.clear();
  Write_Bytes(dir_.path() / "bad.csv", csv + "Y,192.168.1.300,502,1,Input Register,0,4,100,0,20,0,N,N,bad\r\n");
  answer = (dir_.path() / "bad.csv").string();
  prompter_->Answers = {TAnswer::Yes};
  dlg_->findChild<QPushButton*>("Btn_Import_CSV")->click();
  EXPECT_EQ(dlg_->ACG_Modbus_Read->Cell(2, R_Mnemonic), "bad");
  EXPECT_EQ(prompter_->Prompts.back().text, Msg_Format(2505, {"3"}) + Msg(1838) + "2" + Msg(1839));
  EXPECT_EQ(prompter_->Prompts.back().icon, TPrompt_Icon::Error);

  // A file that cannot be taken as rows leaves the grid as it was.
  prompter_->Prompts.clear();
  Write_Bytes(dir_.path() / "short.csv", "Enable,Port\r\nY,502\r\n");
  answer = (dir_.path() / "short.csv").string();
  prompter_->Answers = {TAnswer::Yes};
  dlg_->findChild<QPushButton*>("Btn_Import_CSV")->click();
  EXPECT_EQ(dlg_->ACG_Modbus_Read->Cell(2, R_Mnemonic), "bad");
  EXPECT_EQ(prompter_->Prompts.back().text, Msg_Format(2505, {"1"}) + Msg_Format(2507, {Msg(1810)}));

  // The write page has its own list; the read grid stays.
  dlg_->PC_Modbus->setCurrentWidget(dlg_->TS_Modbus_Write);
  // On the write page the proposed name ends in "_Modbus_Write.csv". The empty answer leaves no
  // file chosen.
  answer.clear();
  dlg_->findChild<QPushButton*>("Btn_Export_CSV")->click();
  EXPECT_EQ(asked.back(), std::make_pair(true, (dir_.path() / "P_Modbus_Write.csv").string()));
  // Removes the hook and resets the project state, so later tests see neither.
  Set_Csv_File_Chooser({});
  App().Project = TProject_State{};
}

}  // namespace
}  // namespace cfq
