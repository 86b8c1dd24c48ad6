/*
 * Checks the PLC software download as the user meets it, driving Download_PLC_Software against a
 * local HTTP server. Set_PLC_Archive_Source points it at the server, a scripted prompter answers
 * each question in turn, and the fixture replaces the save dialog. The tests then compare the
 * recorded prompt texts, the saved file and the state of the shared progress window. A Yes goes on
 * to the save dialog. Refusing any question ends the run without an error.
 */
#include <gtest/gtest.h>

#include <QApplication>

#include "lang/message_table.h"
#include "options/qt_plc_download.h"
#include "support/test_support.h"
#include "ui/qt_prompter.h"

namespace cfq {
namespace {

using test::TLocal_Http_Server;
using test::TTemp_Dir;

class Qt_PLC_Download_Test : public ::testing::Test {
 protected:
  void SetUp() override {
    Build_Message_Table();
    // Records the file name the download proposes and returns a path inside the temporary folder,
    // or an empty string when choose_ is false, which stands for a cancelled save dialog.
    Set_Save_File_Chooser([this](QWidget*, const QString&, const QString& proposed) {
      proposed_ = proposed;
      return choose_ ? QString::fromStdString((dir_ / "Setup_QRL_PLC.zip").string()) : QString();
    });
  }
  // Points the source at port 1, where nothing listens, so no later test reaches this test's
  // server after it is gone.
  void TearDown() override { Set_PLC_Archive_Source("https://127.0.0.1:1/none"); }

  TTemp_Dir dir_;
  // Answers are used in order, one per question, and Prompts keeps every prompt shown so Texts()
  // can be compared.
  TScripted_Prompter_Scope prompter_;
  bool choose_ = true;
  QString proposed_;
};

TEST_F(Qt_PLC_Download_Test, DownloadWithProgressAndFinalMessage) {
  const std::string body(100000, 'P');
  TLocal_Http_Server server("HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\n" + body);
  Set_PLC_Archive_Source(server.Url("/download/Setup_QRL_PLC.zip"));
  // The single Yes answers the opening question (1506). The final notice (1509) needs no answer.
  prompter_->Answers = {TAnswer::Yes};
  Download_PLC_Software(nullptr);
  EXPECT_EQ(proposed_, "Setup_QRL_PLC.zip");
  EXPECT_EQ(prompter_->Texts(), (std::vector<std::string>{Msg(1506), Msg(1509)}));
  EXPECT_EQ(test::Read_Bytes(dir_ / "Setup_QRL_PLC.zip"), body);
  // The window stays at 100 percent after the transfer but is hidden again.
  EXPECT_EQ(Download_Progress_Window()->ProgressBar1->value(), 100);
  EXPECT_FALSE(Download_Progress_Window()->isVisible());
}

// The progress window exists while a download runs, so a second call from the same thread must
// return without asking anything.
TEST_F(Qt_PLC_Download_Test, ASecondClickDuringTheDownloadIsIgnored) {
  TLocal_Http_Server server("HTTP/1.0 200 OK\r\nContent-Length: 200000\r\n\r\n" + std::string(200000, 'Q'));
  Set_PLC_Archive_Source(server.Url("/x"));
  prompter_->Answers = {TAnswer::Yes};
  int nested = 0;
  QObject::connect(Download_Progress_Window()->ProgressBar1, &QProgressBar::valueChanged, [&] {
    // Only the first progress change starts the nested call; later changes just count, so the
    // handler cannot recurse without end.
    if (nested++ == 0) Download_PLC_Software(nullptr);  // the user clicks the link again
  });
  Download_PLC_Software(nullptr);
  EXPECT_GT(nested, 0);
  EXPECT_EQ(prompter_->Texts(), (std::vector<std::string>{Msg(1506), Msg(1509)}));
  // The progress window is shared across tests and the lambda captures the local counter, so it
  // must be disconnected before the counter goes out of scope.
  QObject::disconnect(Download_Progress_Window()->ProgressBar1, nullptr, nullptr, nullptr);
}

// Covers three ways to end quietly: Cancel at the first question, a cancelled save dialog, and No
// when asked about the file that already exists (1507). A fourth run answers Yes twice and
// overwrites "old" with "new".
TEST_F(Qt_PLC_Download_Test, QuestionsThatEndQuietly) {
  TLocal_Http_Server server("HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nnew");
  Set_PLC_Archive_Source(server.Url("/x"));
  prompter_->Answers = {TAnswer::Cancel};
  Download_PLC_Software(nullptr);
  EXPECT_EQ(prompter_->Texts(), std::vector<std::string>{Msg(1506)});

  prompter_->Prompts.clear();
  choose_ = false;
  prompter_->Answers = {TAnswer::Yes};
  Download_PLC_Software(nullptr);
  EXPECT_EQ(prompter_->Texts(), std::vector<std::string>{Msg(1506)}) << "save dialog cancelled";

  choose_ = true;
  test::Write_Bytes(dir_ / "Setup_QRL_PLC.zip", "old");
  prompter_->Prompts.clear();
  prompter_->Answers = {TAnswer::Yes, TAnswer::No};
  Download_PLC_Software(nullptr);
  EXPECT_EQ(prompter_->Texts(), (std::vector<std::string>{Msg(1506), Msg(1507)}));
  EXPECT_EQ(test::Read_Bytes(dir_ / "Setup_QRL_PLC.zip"), "old");

  prompter_->Prompts.clear();
  prompter_->Answers = {TAnswer::Yes, TAnswer::Yes};
  Download_PLC_Software(nullptr);
  EXPECT_EQ(prompter_->Texts(), (std::vector<std::string>{Msg(1506), Msg(1507), Msg(1509)}));
  EXPECT_EQ(test::Read_Bytes(dir_ / "Setup_QRL_PLC.zip"), "new");
}

TEST_F(Qt_PLC_Download_Test, FailedTransferReportsAndLeavesNoFile) {
  // The header promises 500 bytes but only nine arrive, so the transfer fails. The second prompt
  // is an error, no partial file remains, and the progress window is hidden again.
  TLocal_Http_Server server("HTTP/1.0 200 OK\r\nContent-Length: 500\r\n\r\ncut short");
  Set_PLC_Archive_Source(server.Url("/x"));
  prompter_->Answers = {TAnswer::Yes};
  Download_PLC_Software(nullptr);
  ASSERT_EQ(prompter_->Prompts.size(), 2u);
  EXPECT_EQ(prompter_->Prompts[1].icon, TPrompt_Icon::Error);
  EXPECT_FALSE(prompter_->Prompts[1].text.empty());
  EXPECT_FALSE(std::filesystem::exists(dir_ / "Setup_QRL_PLC.zip"));
  EXPECT_FALSE(Download_Progress_Window()->isVisible());
}

}  // namespace
}  // namespace cfq
