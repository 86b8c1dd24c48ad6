// Add in the EtherCAT master dialog with files that must not change the project: a broken
// file or one named like the file other slaves use, and names that could not be loaded back.

#include <gtest/gtest.h>

#include <QApplication>

#include "common/fill_message.h"
#include "ecat/qt_ethercat_master.h"
#include "ecat_test_util.h"
#include "lang/message_table.h"
#include "support/test_support.h"
#include "ui/qt_globals.h"
#include "ui/qt_prompter.h"
#include "ui/qt_text.h"

namespace cfq {
namespace {

namespace fs = std::filesystem;
using test::Read_Bytes;
using test::Write_Bytes;

// CFQ_SOURCE_DIR is a build definition, and it points to the example ESI file kept in the source
// tree.
const fs::path kDemo = fs::path(CFQ_SOURCE_DIR) / "examples" / "ESI" / "Demo_DIO8.xml";

std::string Demo_Revision() {
  std::string esi = Read_Bytes(kDemo);
  // This replaces the five characters starting at the device name, turning "DIO-8" into "DIO-9".
  // The bytes then differ from the project's copy, so adding the file under the same name counts
  // as a new revision.
  esi.replace(esi.find("DIO-8 8-channel"), 5, "DIO-9");
  return esi;
}

class Qt_Add_Slave_Test : public ::testing::Test {
 protected:
  void SetUp() override {
    Build_Message_Table();
    App().Project.Project_Path = p_.project();
    App().Project.EtherCAT_Master_File = p_.master();
    Set_ESI_File_Chooser([this](QWidget*, const QString&) { return To_Q(chosen_.string()); });
    dlg_->show();
    QApplication::processEvents();
    // Two slaves of Demo_DIO8.xml, as the project has them.
    Add(kDemo);
    Add(kDemo);
    prompter_->Prompts.clear();
  }
  // The chooser captures this fixture, so it is cleared before the fixture goes away.
  void TearDown() override { Set_ESI_File_Chooser(nullptr); }
  void Add(const fs::path& file) {
    chosen_ = file;
    dlg_->Btn_Add_EtherCAT_Slave->click();
  }

  test::TEcat_Project p_;
  fs::path chosen_;
  TScripted_Prompter_Scope prompter_;
  // dlg_ is declared last, so it is destroyed first, while the prompter scope and project folder
  // still exist.
  std::unique_ptr<TFEtherCATMaster> dlg_ = std::make_unique<TFEtherCATMaster>();
};

TEST_F(Qt_Add_Slave_Test, RefusedFilesLeaveTheProjectAsItWas) {
  struct TCase {
    const char* name;
    std::string file_name;
    std::string bytes;
    std::optional<TAnswer> answer;  // the answer to the replace question, when one is asked
    std::string error;              // the error box, when one is shown
  } cases[] = {
      {"broken file of the used name", "Demo_DIO8.xml", "<EtherCATInfo><Descriptions>", std::nullopt, "Demo_DIO8.xml"},
      {"new revision, answered No", "Demo_DIO8.xml", Demo_Revision(), TAnswer::No, ""},
      {"name with a backslash", "back\\slash.xml", Read_Bytes(kDemo), std::nullopt,
       Fill_Message(Msg(2010), {"back\\slash.xml"})},
      {"name with a colon", "colon:1.xml", Read_Bytes(kDemo), std::nullopt, Fill_Message(Msg(2010), {"colon:1.xml"})},
  };
  // This snapshot of the shared file lets each case check that it was left byte for byte.
  const std::string used = Read_Bytes(p_.esi() / "Demo_DIO8.xml");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    prompter_->Prompts.clear();
    if (c.answer) prompter_->Answers.push_back(*c.answer);
    const fs::path file = p_ / "vendor" / c.file_name;
    Write_Bytes(file, c.bytes);
    // Demo_DIO8.xml is already there, while the oddly named files are not. Either way, a refused
    // add must leave the file's presence exactly as it was.
    const bool was_there = fs::exists(p_.esi() / c.file_name);
    Add(file);
    EXPECT_EQ(dlg_->DevList.size(), 2u);
    EXPECT_EQ(Read_Bytes(p_.esi() / "Demo_DIO8.xml"), used);
    EXPECT_EQ(fs::exists(p_.esi() / c.file_name), was_there);
    // Each case produces exactly one prompt: either the replace question or an error box.
    ASSERT_EQ(prompter_->Prompts.size(), 1u);
    if (c.answer) {
      EXPECT_EQ(prompter_->Prompts[0].buttons, TPrompt_Buttons::Yes_No);
      EXPECT_EQ(prompter_->Prompts[0].text, Fill_Message(Msg(2011), {"Demo_DIO8.xml", "2"}));
    } else {
      EXPECT_EQ(prompter_->Prompts[0].icon, TPrompt_Icon::Error);
      EXPECT_NE(prompter_->Prompts[0].text.find(c.error), std::string::npos) << prompter_->Prompts[0].text;
    }
    // A refused add must leave no file in the ESI folder whose name contains ".tmp-".
    for (const auto& e : fs::directory_iterator(p_.esi()))
      EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos);
  }
}

// After a Yes, the project copy holds the new bytes, and the third slave takes its name from the
// revised file.
TEST_F(Qt_Add_Slave_Test, YesReplacesTheFileTheOtherSlavesUse) {
  const std::string revision = Demo_Revision();
  Write_Bytes(p_ / "vendor" / "Demo_DIO8.xml", revision);
  prompter_->Answers.push_back(TAnswer::Yes);
  Add(p_ / "vendor" / "Demo_DIO8.xml");
  ASSERT_EQ(prompter_->Prompts.size(), 1u);
  EXPECT_EQ(Read_Bytes(p_.esi() / "Demo_DIO8.xml"), revision);
  ASSERT_EQ(dlg_->DevList.size(), 3u);
  EXPECT_EQ(dlg_->DevList.back()->Device()->Name.substr(0, 5), "DIO-9");

  // The same content again is no replacement: nothing to ask.
  prompter_->Prompts.clear();
  // This time the bytes already match the project copy, so the add goes ahead without asking and a
  // fourth slave appears.
  Add(p_ / "vendor" / "Demo_DIO8.xml");
  EXPECT_TRUE(prompter_->Prompts.empty());
  EXPECT_EQ(dlg_->DevList.size(), 4u);
}

}  // namespace
}  // namespace cfq
