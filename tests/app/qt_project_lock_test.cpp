// The window holds the lock of the open project: another program cannot write it meanwhile,
// and a project another program holds is not opened.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QListWidget>

#include "app/qt_main_window.h"
#include "common/fill_message.h"
#include "common/project_lock.h"
#include "lang/message_table.h"
#include "support/qt_test_support.h"
#include "support/test_support.h"
#include "ui/qt_globals.h"
#include "ui/qt_prompter.h"

namespace cfq {
namespace {

namespace fs = std::filesystem;
using test::Child;
using test::With_Modal;

// Each test starts from two empty project folders, Alpha and Plant, and a settings file that names
// Plant as the last project, so a window built on this folder tries to open Plant first.
class Window_Lock : public ::testing::Test {
 protected:
  Window_Lock() {
    for (const char* name : {"Alpha", "Plant"}) fs::create_directories(dir / "PROJECTS" / name);
    test::Write_Bytes(dir / "Tessel.xml",
                      "<Conf_Settings><lastproj><projectname>Plant</projectname></lastproj></Conf_Settings>");
  }
  fs::path Project(const char* name) const { return dir / "PROJECTS" / name; }
  // The prompt text expected when Plant or Alpha is held elsewhere. It is filled with the
  // project's path and this process's id, because the holding lock in these tests is taken by the
  // test process itself.
  std::string Locked_Text(const char* name) const {
    return Fill_Message(Msg(2000), {Project(name).string(), std::to_string(::getpid())});
  }

  test::TTemp_Dir dir;
  // The scope records prompts instead of showing them; the tests read and clear its Prompts list
  // to check what the window said.
  TScripted_Prompter_Scope prompts;
};

// The window lives in an inner block so that its destruction comes before the last check.
TEST_F(Window_Lock, HeldWhileOpenReleasedWhenTheWindowGoes) {
  {
    auto w = std::make_unique<TFTesseleFirmWare>(dir.path());
    ASSERT_EQ(App().Project.Project_Name, "Plant");
    EXPECT_TRUE(prompts->Prompts.empty());
    // A second lock on the open project throws even from this same process.
    EXPECT_THROW((void)Lock_Project(Project("Plant")), TProject_Locked);

    // Switching projects moves the lock.
    With_Modal([&] { w->Btn_Open->click(); },
               [](QDialog& d) {
                 // Row 0 of the project list is Alpha, as the assertion after the dialog confirms.
                 Child<QListWidget>(d, "ListBox1")->setCurrentRow(0);
                 Child<QPushButton>(d, "Btn_OK")->click();
               });
    ASSERT_EQ(App().Project.Project_Name, "Alpha");
    EXPECT_THROW((void)Lock_Project(Project("Alpha")), TProject_Locked);
    // Plant was let go when the window moved to Alpha.
    EXPECT_TRUE(Lock_Project(Project("Plant")).Held());
  }
  // Destroying the window released Alpha.
  EXPECT_TRUE(Lock_Project(Project("Alpha")).Held());
}

TEST_F(Window_Lock, ALockedProjectIsNotOpened) {
  // Held for the whole test, as another program would hold it.
  TProject_Lock other = Lock_Project(Project("Plant"));
  {
    auto w = std::make_unique<TFTesseleFirmWare>(dir.path());
    EXPECT_FALSE(App().Project.Is_Open()) << "the remembered project is held elsewhere";
    // Exactly one prompt, and its text must name Plant.
    ASSERT_EQ(prompts->Prompts.size(), 1u);
    EXPECT_EQ(prompts->Prompts[0].text, Locked_Text("Plant"));

    With_Modal([&] { w->Btn_Open->click(); },
               [](QDialog& d) {
                 Child<QListWidget>(d, "ListBox1")->setCurrentRow(0);
                 Child<QPushButton>(d, "Btn_OK")->click();
               });
    ASSERT_EQ(App().Project.Project_Name, "Alpha");
    // Cleared so that the count below covers only the refused open.
    prompts->Prompts.clear();
    With_Modal([&] { w->Btn_Open->click(); },
               [](QDialog& d) {
                 // Row 1 is Plant, which is still held by the lock above.
                 Child<QListWidget>(d, "ListBox1")->setCurrentRow(1);
                 Child<QPushButton>(d, "Btn_OK")->click();
               });
    EXPECT_EQ(App().Project.Project_Name, "Alpha") << "refused: the open project stays";
    ASSERT_EQ(prompts->Prompts.size(), 1u);
    EXPECT_EQ(prompts->Prompts[0].text, Locked_Text("Plant"));
  }
}

// An editor's file that leads outside the project through a link: the step says so and no
// editor opens, so nothing is read or written there.
TEST_F(Window_Lock, StepsRefuseAProjectFileLeadingOutside) {
  fs::create_directories(dir / "elsewhere");
  test::Write_Bytes(dir / "elsewhere" / "ParGen.xml", "<Par_Gen/>");
  // The project's ParGen.xml is a symbolic link to a file outside the project folder.
  fs::create_symlink(dir / "elsewhere" / "ParGen.xml", Project("Plant") / "ParGen.xml");
  auto w = std::make_unique<TFTesseleFirmWare>(dir.path());
  ASSERT_EQ(App().Project.Project_Name, "Plant");
  for (QPushButton* b : {w->Btn_Prm_Gen, w->Btn_EtherCAT_Set_Access, w->Btn_Modbus_Set_Access, w->Btn_CreateBin}) {
    // Cleared for each button so that each one must give its own single prompt naming the link.
    prompts->Prompts.clear();
    EXPECT_EQ(With_Modal([b] { b->click(); }, [](QDialog&) {}), "");
    ASSERT_EQ(prompts->Prompts.size(), 1u);
    EXPECT_NE(prompts->Prompts[0].text.find((Project("Plant") / "ParGen.xml").string() + " is a link"), std::string::npos)
        << prompts->Prompts[0].text;
  }
  // The file behind the link still has its original bytes.
  EXPECT_EQ(test::Read_Bytes(dir / "elsewhere" / "ParGen.xml"), "<Par_Gen/>");
  // No bank file was produced by the build step.
  EXPECT_FALSE(fs::exists(Project("Plant") / "bin" / "bank1.bin"));
}

}  // namespace
}  // namespace cfq
