/*
 * Tests for the update dialog TFBoot: the values shown when it opens, the echo check before an
 * update, writing the script and starting the updater, closing during the check, and reporting
 * missing files. The fixture builds a workspace in a temporary folder, puts a firmware file in its
 * master folder and a shell-script updater in the program folder, and connects the dialog's
 * Ping_Env to TFake_Echo and a fake clock, so a check takes no real time. The updater writes its
 * argument count, its working folder and whether it found the script into ran.txt; the tests read
 * that file to see if and how the updater ran.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QTest>
#include <functional>

#include "ui/qt_globals.h"
#include "lang/message_table.h"
#include "support/test_support.h"
#include "ui/qt_prompter.h"
#include "update/qt_boot.h"
#include "update/update_script.h"

namespace cfq {
namespace {

using test::Read_Bytes;
using test::TTemp_Dir;
using test::Write_Bytes;

// Answers every request after 3 ms of fake time, or times out after 400 ms, or refuses the target.
class TFake_Echo : public TEcho_Client {
 public:
  enum class TMode { Answer, Silent, Unusable } mode = TMode::Answer;
  std::int64_t clock = 0;
  // Each call runs the idle hook once, then advances the clock by 3 ms when answering or by the
  // full timeout when silent; it returns 89 for an answer and 0 for none.
  std::size_t Echo(const std::string&, int timeout_ms, const std::function<void()>& idle) override {
    // Unusable throws before the clock moves.
    if (mode == TMode::Unusable) throw TEcho_Error("no route");
    if (idle) idle();
    clock += mode == TMode::Answer ? 3 : timeout_ms;
    return mode == TMode::Answer ? 89 : 0;
  }
};

class Qt_Boot_Test : public ::testing::Test {
 protected:
  void SetUp() override {
    Build_Message_Table();
    std::filesystem::create_directories(dir_ / "ws");
    App().Workspace = Workspace_At(dir_ / "ws");
    Create_Workspace_Folders(App().Workspace);
    App().Project.Project_Path = App().Workspace.Projects_Path / "P1";
    App().Settings.Last_IP_Address = "192.168.2.205";
    App().Update_Option = 0;
    App().Update_Read_Back = true;
    dlg_->Ping_Env.client = &echo_;
    // now_ms and sleep_ms both use echo_.clock, so waits during the check take no real time.
    dlg_->Ping_Env.now_ms = [this] { return echo_.clock; };
    dlg_->Ping_Env.sleep_ms = [this](int ms) { echo_.clock += ms; };
    dlg_->Ping_Env.process_messages = [] {};
    // A stand-in updater that records its arguments and the folder it started in.
    Write_Bytes(dir_ / "bin" / "Ethernet_Update",
                "#!/bin/sh\necho \"$#|$(pwd)|$(test -f Ethernet_Update.xml && echo script)\" > '" +
                    (dir_ / "ran.txt").string() + "'\n");
    ::chmod((dir_ / "bin" / "Ethernet_Update").c_str(), 0755);
    App().Program_Folder = dir_ / "bin";
    dlg_->Updater_Limit_Ms = 5000;
    Write_Bytes(App().Workspace.Master_Path / "SimQK41.sim", "firmware");
  }
  void Show() {
    dlg_->show();
    QApplication::processEvents();
  }

  TTemp_Dir dir_;
  TScripted_Prompter_Scope prompter_;
  TFake_Echo echo_;
  // dlg_ is declared last and is therefore destroyed first, before the echo client and prompter
  // scope it uses.
  std::unique_ptr<TFBoot> dlg_ = std::make_unique<TFBoot>();
};

TEST_F(Qt_Boot_Test, ShowPresetsAndLayout) {
  Show();
  EXPECT_EQ(dlg_->Typed_Address(), "192.168.2.205");
  EXPECT_EQ(dlg_->width(), 449);
  EXPECT_EQ(dlg_->height(), 230);
  EXPECT_EQ(dlg_->windowTitle().toStdString(), Msg(1602));
  EXPECT_EQ(dlg_->CB_Update_Options->currentIndex(), 0);
  EXPECT_TRUE(dlg_->CB_Update_Option_Read_Back->isChecked());
  dlg_->hide();

  // "192.168.2" has only three parts, so it is rejected and the fourth field keeps the 77 typed
  // earlier.
  App().Settings.Last_IP_Address = "192.168.2";
  dlg_->E_IP[3]->setText("77");
  Show();
  EXPECT_EQ(dlg_->Typed_Address(), "192.168.2.77") << "a rejected address leaves the fields as they were";

  dlg_->E_IP[0]->setFocus();
  QTest::keyClick(dlg_->E_IP[0], Qt::Key_Period);
  EXPECT_EQ(dlg_->E_IP[0]->text(), "192");
}

TEST_F(Qt_Boot_Test, FailedEchoChangesNothing) {
  Show();
  bool enabled_during_check = false;
  // Records whether the Update button was ever enabled while the check was running.
  dlg_->Ping_Env.process_messages = [&] { enabled_during_check = enabled_during_check || dlg_->Btn_Update->isEnabled(); };
  dlg_->E_IP[3]->setText("9");
  echo_.mode = TFake_Echo::TMode::Silent;
  dlg_->Btn_UpdateClick();
  ASSERT_EQ(prompter_->Prompts.size(), 1u);
  EXPECT_EQ(prompter_->Prompts[0].text, Msg(1636));
  EXPECT_EQ(prompter_->Prompts[0].icon, TPrompt_Icon::Warning);
  // In Silent mode every request times out, so the fake clock passes 5000 ms before the check
  // gives up with warning 1636; the echo error below gives error 1637 instead.
  EXPECT_GT(echo_.clock, 5000);
  EXPECT_FALSE(enabled_during_check) << "no second check can start inside the first";
  EXPECT_TRUE(dlg_->Btn_Update->isEnabled());

  echo_.mode = TFake_Echo::TMode::Unusable;
  dlg_->Btn_UpdateClick();
  ASSERT_EQ(prompter_->Prompts.size(), 2u);
  EXPECT_EQ(prompter_->Prompts[1].text, Msg(1637));
  EXPECT_EQ(prompter_->Prompts[1].icon, TPrompt_Icon::Error);

  // After both failures the saved address, the script file and the updater run are all unchanged.
  EXPECT_EQ(App().Settings.Last_IP_Address, "192.168.2.205");
  EXPECT_FALSE(std::filesystem::exists(App().Workspace.Update_Script_File()));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "ran.txt"));
}

TEST_F(Qt_Boot_Test, SuccessfulEchoWritesScriptAndStartsUpdater) {
  Show();
  // The leading zero in "02" is kept as typed, in the saved address and in the script.
  dlg_->E_IP[2]->setText("02");
  dlg_->CB_Update_Options->setCurrentIndex(Update_Configuration);
  dlg_->CB_Update_Option_Read_Back->setChecked(false);
  dlg_->Btn_UpdateClick();
  EXPECT_EQ(prompter_->Texts(), std::vector<std::string>{});
  EXPECT_EQ(App().Settings.Last_IP_Address, "192.168.02.205") << "as typed";
  EXPECT_EQ(App().Update_Option, Update_Configuration);
  EXPECT_FALSE(App().Update_Read_Back);
  const std::string script = Read_Bytes(App().Workspace.Update_Script_File());
  EXPECT_NE(script.find("<IP_Address_Dev>192.168.02.205</IP_Address_Dev>"), std::string::npos);
  EXPECT_EQ(script.find("SimQK41.sim"), std::string::npos);
  // The updater received no arguments, ran in the workspace's program folder and found the script
  // there.
  EXPECT_EQ(Read_Bytes(dir_ / "ran.txt"), "0|" + App().Workspace.Program_Path.string() + "|script\n");
  EXPECT_TRUE(dlg_->isVisible()) << "the dialog stays open";

  dlg_->hide();
  Show();
  // Reopening shows the option and read-back choice saved by the last update.
  EXPECT_EQ(dlg_->CB_Update_Options->currentIndex(), Update_Configuration);
  EXPECT_FALSE(dlg_->CB_Update_Option_Read_Back->isChecked());
}

// Closing the window during the echo check ends it: no script, no updater, no message.
TEST_F(Qt_Boot_Test, ClosingDuringTheEchoCheckStartsNothing) {
  const std::vector<std::pair<const char*, std::function<void()>>> ways = {
      {"Cancel", [this] { dlg_->Btn_Cancel->click(); }},
      {"close box", [this] { dlg_->close(); }},
      {"Escape", [this] { QTest::keyClick(dlg_.get(), Qt::Key_Escape); }},
  };
  for (const auto& [name, leave] : ways) {
    Show();
    int requests_after_close = 0;
    bool closed = false;
    // The first call closes the window; any later call would mean the check kept sending requests
    // after the close.
    dlg_->Ping_Env.process_messages = [&] {
      if (closed) ++requests_after_close;
      if (!closed) {
        closed = true;
        leave();
      }
    };
    dlg_->Btn_UpdateClick();
    EXPECT_TRUE(closed) << name;
    EXPECT_EQ(requests_after_close, 0) << name;
    EXPECT_FALSE(dlg_->isVisible()) << name;
    EXPECT_TRUE(prompter_->Prompts.empty()) << name;
    EXPECT_TRUE(dlg_->Btn_Update->isEnabled()) << name;
    EXPECT_EQ(App().Settings.Last_IP_Address, "192.168.2.205") << name;
    EXPECT_FALSE(std::filesystem::exists(App().Workspace.Update_Script_File())) << name;
    EXPECT_FALSE(std::filesystem::exists(dir_ / "ran.txt")) << name;
  }
  // The next check runs to its end again.
  Show();
  // A no-op hook is restored so the next check is not interrupted.
  dlg_->Ping_Env.process_messages = [] {};
  dlg_->Btn_UpdateClick();
  EXPECT_TRUE(std::filesystem::exists(dir_ / "ran.txt"));
}

// Without the updater, or without the firmware image when the firmware is sent, Execute says
// what is missing and starts nothing, before any echo request.
TEST_F(Qt_Boot_Test, MissingFilesAreNamedAndNothingStarts) {
  const std::filesystem::path updater = dir_ / "bin" / "Ethernet_Update";
  const std::filesystem::path firmware = App().Workspace.Master_Path / "SimQK41.sim";
  struct TCase {
    const char* name;
    bool updater, firmware;
    int option;
    std::vector<std::filesystem::path> missing;
  };
  const TCase cases[] = {
      {"no updater", false, true, Update_Configuration, {updater}},
      {"no firmware image", true, false, Update_Firmware, {firmware}},
      {"neither", false, false, Update_Firmware_And_Configuration, {updater, firmware}},
  };
  for (const TCase& c : cases) {
    // The updater is moved aside rather than deleted, so it can be put back for the next case.
    if (!c.updater) std::filesystem::rename(updater, dir_ / "updater.away");
    if (!c.firmware) std::filesystem::remove(firmware);
    Show();
    prompter_->Prompts.clear();
    dlg_->CB_Update_Options->setCurrentIndex(c.option);
    dlg_->Btn_UpdateClick();
    std::string expected = Msg(2053);
    // The expected text is message 2053 followed by one line per missing file, 2054 for the
    // updater and 2055 for the firmware file, each with its path.
    for (const auto& f : c.missing) expected += "\n" + Msg_Format(f == updater ? 2054 : 2055, {f.string()});
    EXPECT_EQ(prompter_->Texts(), std::vector<std::string>{expected}) << c.name;
    EXPECT_EQ(prompter_->Prompts[0].icon, TPrompt_Icon::Error) << c.name;
    // A clock still at 0 shows that the file check comes before any echo request.
    EXPECT_EQ(echo_.clock, 0) << c.name << ": no echo request";
    EXPECT_FALSE(std::filesystem::exists(App().Workspace.Update_Script_File())) << c.name;
    EXPECT_FALSE(std::filesystem::exists(dir_ / "ran.txt")) << c.name;
    // Both files are restored and the dialog hidden, so the next case starts from the fixture's
    // state.
    if (!c.updater) std::filesystem::rename(dir_ / "updater.away", updater);
    Write_Bytes(firmware, "firmware");
    dlg_->hide();
  }
}

}  // namespace
}  // namespace cfq
