/*
 * Exercises the TFSoftOptions dialog against a temporary workspace. SetUp resets the message table
 * and the settings, points App().Workspace at a fresh folder and creates its subfolders, and each
 * test gets a new dialog. The tests cover how language files become paged labels and flags, how
 * ticking one box enables others, and the version check notice. They also check that a language
 * change updates the dialog texts at once, while App().Settings changes only on OK.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <cstring>

#include "ui/qt_globals.h"
#include "lang/message_table.h"
#include "options/qt_soft_options.h"
#include "support/test_support.h"
#include "ui/qt_prompter.h"

namespace cfq {
namespace {

using test::TTemp_Dir;
using test::Write_Bytes;

// Read once from the source tree, these bytes serve as a valid bitmap for every flag the tests
// write.
const std::string kFlag_Bmp = test::Read_Bytes(std::filesystem::path(CFQ_SOURCE_DIR) / "data" / "LANGUAGE" / "Deutsch.bmp");

class Qt_Soft_Options_Test : public ::testing::Test {
 protected:
  void SetUp() override {
    Build_Message_Table();
    App().Workspace = Workspace_At(dir_.path());
    Create_Workspace_Folders(App().Workspace);
    App().Settings = TSettings{};
  }
  // Writes name.lng with the given contents, plus name.bmp when a flag is wanted. An empty text
  // gives an empty language file, which is enough to be listed.
  void Add_Language(const std::string& name, bool flag = false, const std::string& text = "") {
    Write_Bytes(App().Workspace.Language_Path / (name + ".lng"), text);
    if (flag) Write_Bytes(App().Workspace.Language_Path / (name + ".bmp"), kFlag_Bmp);
  }
  // Processes events after show() so whatever showing the dialog triggers has finished before a
  // test reads widgets.
  void Show() {
    dlg_->show();
    QApplication::processEvents();
  }
  std::string Page() const { return dlg_->L_Page_Lang->text().toStdString(); }

  TTemp_Dir dir_;
  TScripted_Prompter_Scope prompter_;
  // Built fresh for each test, after dir_ and prompter_, so no page or selection state carries
  // over.
  std::unique_ptr<TFSoftOptions> dlg_ = std::make_unique<TFSoftOptions>();
};

// Seven files give two pages of six labels. Sorted without regard to case they run A, b, c, D, e,
// F, g, so page 2 holds only "g". A folder named like a language file is skipped.
TEST_F(Qt_Soft_Options_Test, LanguagePages) {
  for (const char* n : {"b", "A", "c", "D", "e", "F", "g"}) Add_Language(n);
  std::filesystem::create_directory(App().Workspace.Language_Path / "Folder.lng");
  Show();
  ASSERT_EQ(dlg_->SL_Languages.size(), 7u) << "folders are not offered";
  EXPECT_EQ(dlg_->SL_Languages.front(), "A.lng");
  EXPECT_EQ(dlg_->SL_Languages[1], "b.lng") << "sorted ignoring case";
  EXPECT_EQ(Page(), "Page 1 / 2");
  EXPECT_FALSE(dlg_->Btn_Prev->isVisibleTo(dlg_.get()));
  dlg_->Btn_Next->click();
  EXPECT_EQ(Page(), "Page 2 / 2");
  EXPECT_TRUE(dlg_->L_L[0]->isVisibleTo(dlg_.get()));
  EXPECT_EQ(dlg_->L_L[0]->text(), "g");
  for (std::size_t k = 1; k < 6; ++k) EXPECT_FALSE(dlg_->L_L[k]->isVisibleTo(dlg_.get()));
  EXPECT_TRUE(dlg_->Btn_Prev->isVisibleTo(dlg_.get()));
  EXPECT_FALSE(dlg_->Btn_Next->isVisibleTo(dlg_.get()));
}

// With no files the label reads "Page 1 / 0" and Next stays on page 1.
TEST_F(Qt_Soft_Options_Test, NoLanguageFilesAndFlags) {
  Show();
  EXPECT_EQ(Page(), "Page 1 / 0");
  for (std::size_t k = 0; k < 6; ++k) EXPECT_FALSE(dlg_->L_L[k]->isVisibleTo(dlg_.get()));
  dlg_->Btn_Next->click();
  EXPECT_EQ(dlg_->Show_Page, 1);
  dlg_->hide();

  // Showing again rereads the folder, so the two new files appear without a new dialog.
  Add_Language("Deutsch", true);
  Add_Language("Nederlands");
  Show();
  EXPECT_TRUE(dlg_->I_L[0]->isVisibleTo(dlg_.get())) << "own flag";
  EXPECT_FALSE(dlg_->I_L[1]->isVisibleTo(dlg_.get())) << "no flag and no default flag: the name only";
  EXPECT_TRUE(dlg_->L_L[1]->isVisibleTo(dlg_.get()));
  dlg_->hide();
  // Once DefaultFlag.bmp exists, a language without its own bitmap shows this one instead of just
  // its name.
  Write_Bytes(App().Workspace.Language_Path / "DefaultFlag.bmp", kFlag_Bmp);
  Show();
  EXPECT_TRUE(dlg_->I_L[1]->isVisibleTo(dlg_.get())) << "the default flag";
}

// Unticking the connection option disables the update box and the check button but keeps the
// update tick. OK then writes all three boxes into App().Settings.
TEST_F(Qt_Soft_Options_Test, EnableRuleAndOk) {
  App().Settings.Enable_Internet = true;
  App().Settings.Enable_Update = true;
  Show();
  EXPECT_TRUE(dlg_->CB_Update->isEnabled());
  EXPECT_TRUE(dlg_->Btn_Check_Update->isEnabled());
  dlg_->PC_Options->setCurrentWidget(dlg_->TS_Con_Options);
  dlg_->CB_En_Con->click();
  EXPECT_FALSE(dlg_->CB_Update->isEnabled());
  EXPECT_TRUE(dlg_->CB_Update->isChecked()) << "the mark is kept";
  EXPECT_FALSE(dlg_->Btn_Check_Update->isEnabled());
  dlg_->CB_DoubleClick_Auto_Size->setChecked(true);
  dlg_->Btn_OK->click();
  EXPECT_EQ(dlg_->result(), QDialog::Accepted);
  EXPECT_FALSE(App().Settings.Enable_Internet);
  EXPECT_TRUE(App().Settings.Enable_Update);
  EXPECT_TRUE(App().Settings.Double_Click_Auto_Size);
}

TEST_F(Qt_Soft_Options_Test, VersionCheckNotice) {
  // Only a version above the one the program reports as its own, here 1.001 against 1.000, gives a
  // notice containing Msg(314) and a link. The same version or an empty answer shows exactly
  // Msg(315).
  const std::pair<const char*, bool> cases[] = {{"VER. 1.001", true}, {"VER. 1.000", false}, {"", false}};
  for (auto [body, newer] : cases) {
    test::TLocal_Http_Server server("HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(std::strlen(body)) +
                                    "\r\n\r\n" + body);
    Set_Version_Query(server.Url("/v"), 2000);
    Show();
    // The notice stays hidden until a check has been made.
    EXPECT_TRUE(dlg_->LL_Check_Update->isHidden());
    dlg_->Btn_Check_UpdateClick();
    EXPECT_FALSE(dlg_->LL_Check_Update->isHidden());
    const std::string text = dlg_->LL_Check_Update->text().toStdString();
    EXPECT_EQ(text.find(Msg(314)) != std::string::npos, newer) << body << ": " << text;
    EXPECT_EQ(text.find("<a href") != std::string::npos, newer) << body;
    if (!newer) {
      EXPECT_EQ(text, Msg(315));
    }
    dlg_->hide();
  }
}

TEST_F(Qt_Soft_Options_Test, LanguageChangeThenCancel) {
  // The language file defines two entries. The marker at the end of STR304 is replaced by the
  // language name, as the expected label text shows.
  Add_Language("Italiano", false, "STR313 = Annulla\r\nSTR304 = Lingua selezionata : \xC2\xB6\r\n");
  Show();
  int changes = 0;
  // Replaces the dialog's language hook so the test can count calls and still retranslate the
  // dialog through Set_Lang.
  dlg_->Change_Language = [&] {
    ++changes;
    dlg_->Set_Lang();
  };
  // No at the confirmation leaves everything unchanged and the hook uncalled.
  prompter_->Answers = {TAnswer::No};
  dlg_->LangClick(1);
  EXPECT_EQ(prompter_->Texts(), std::vector<std::string>{"Do you want to change the Language from English to Italiano?"});
  EXPECT_EQ(changes, 0);
  prompter_->Answers = {TAnswer::Yes};
  dlg_->LangClick(1);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(dlg_->Btn_Cancel->text(), "Annulla");
  EXPECT_EQ(dlg_->L_Sel_Lang->text().toStdString(), "Lingua selezionata : Italiano");
  EXPECT_EQ(App().Settings.Current_Language, "English") << "the setting changes only on OK";
  dlg_->Btn_Cancel->click();
  EXPECT_EQ(App().Settings.Current_Language, "English");
  EXPECT_EQ(Msg(313), "Annulla") << "the windows keep the chosen language";
}

TEST_F(Qt_Soft_Options_Test, CatalogFoldersAreKeptOnOkOnly) {
  // The injected chooser returns whatever next holds, and an empty string stands for a cancelled
  // folder dialog, which adds nothing.
  App().Settings.Catalog_Folders = {"/srv/esi"};
  std::string next = "/data/vendor";
  Set_Catalog_Folder_Chooser([&next](QWidget*) { return QString::fromStdString(next); });
  Show();
  ASSERT_EQ(dlg_->LB_Catalog_Folders->count(), 1);
  // Adding the same folder twice still lists it once, so the list grows from one entry to two.
  dlg_->Btn_Add_Catalog_Folder->click();
  dlg_->Btn_Add_Catalog_Folder->click();  // the same folder twice is listed once
  next.clear();
  dlg_->Btn_Add_Catalog_Folder->click();  // cancelled
  EXPECT_EQ(dlg_->LB_Catalog_Folders->count(), 2);
  // Cancel drops the list edits and keeps the stored folders.
  dlg_->Btn_Cancel->click();
  EXPECT_EQ(App().Settings.Catalog_Folders, std::vector<std::string>{"/srv/esi"});

  Show();
  next = "/data/vendor";
  dlg_->Btn_Add_Catalog_Folder->click();
  // Row 0 is the stored "/srv/esi", so after the removal OK keeps only the new folder.
  dlg_->LB_Catalog_Folders->setCurrentRow(0);
  dlg_->Btn_Remove_Catalog_Folder->click();
  dlg_->Btn_OK->click();
  EXPECT_EQ(App().Settings.Catalog_Folders, std::vector<std::string>{"/data/vendor"});
  // The chooser captures the local next, so it is cleared before next goes out of scope.
  Set_Catalog_Folder_Chooser(nullptr);
}

}  // namespace
}  // namespace cfq
