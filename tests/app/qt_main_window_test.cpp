/*
 * Tests the main window over a temporary workspace: first start, the layout of the step rows,
 * reopening or refusing the remembered project, language change, saving the settings on close, the
 * about box and web links, the new and open project dialogs, the update-check timer, the options
 * dialog and the report button. The fixture diverts shell opens into opened_urls and records
 * prompts. Prepare writes a test language and optional settings before Start builds the window,
 * and With_Modal runs a click and returns the name of the dialog it opened, empty when none
 * opened.
 */
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QListWidget>

#include "common/maker_web.h"
#include "app/qt_about.h"
#include "ui/qt_globals.h"
#include "app/qt_main_window.h"
#include "app/qt_new_project.h"
#include "app/qt_open_conf.h"
#include "lang/message_table.h"
#include "options/qt_soft_options.h"
#include "support/qt_test_support.h"
#include "support/test_support.h"
#include "ui/qt_prompter.h"
#include "ui/qt_shell.h"
#include "ui/qt_text.h"

namespace cfq {
namespace {

using test::Child;
using test::Read_Bytes;
using test::TTemp_Dir;
using test::With_Modal;
using test::Write_Bytes;
namespace fs = std::filesystem;

// A language file with texts of its own, so the checks do not depend on the built-in ones.
void Write_Language(const fs::path& file, const std::vector<std::pair<int, std::string>>& texts) {
  // The body starts with a fixed byte prefix and writes each text as a "STR<index> = " line with
  // the text between fixed marker bytes, ending in CR LF; {9, "No project "} gives the line for
  // STR9.
  std::string body = "\xEF\xBB\xBF";
  for (const auto& [i, t] : texts) body += "STR" + std::to_string(i) + " = \xC2\xB6" + t + "\xC2\xB6\r\n";
  Write_Bytes(file, body);
}

// Texts for the message indices the tests read back; the expectations compare exactly, so the
// trailing blank in "No project " must survive loading.
const std::vector<std::pair<int, std::string>> kTest_Texts = {
    {9, "No project "}, {10, "Use step 1"}, {11, "Open project : "}, {18, "Project not valid"},
    {100, "New project"}, {105, "Bad name"},  {106, "Name exists"},     {107, "Empty name"},
    {200, "Open project"}, {15, "New"},      {17, "Update"}};

// Builds a minimal settings document with the project name, the language and the two internet
// flags written as 0 or 1.
std::string Settings_With_Project(const std::string& name, const std::string& language, bool internet = false,
                                  bool update = false) {
  return "<Conf_Settings><lastproj><projectname>" + name +
         "</projectname></lastproj><lastlang><language>" + language +
         "</language></lastlang><lastinternet><enable_internet>" + (internet ? "1" : "0") +
         "</enable_internet><enable_update>" + (update ? "1" : "0") +
         "</enable_update></lastinternet></Conf_Settings>";
}

class Main_Window : public ::testing::Test {
 protected:
  // The shell handler is replaced by one that records each URL, and TearDown puts the previous
  // handler back.
  void SetUp() override {
    previous_shell_ = Install_Shell_Open_Handler([this](const std::string& url) { opened_urls.push_back(url); });
  }
  void TearDown() override { Install_Shell_Open_Handler(previous_shell_); }

  // The workspace with the test language and, when given, a settings file.
  void Prepare(const std::string& settings_xml = {}) {
    Write_Language(dir / "LANGUAGE" / "Test.lng", kTest_Texts);
    // Without settings text no settings file is written and the window starts from its defaults.
    if (!settings_xml.empty()) Write_Bytes(dir / "Tessel.xml", settings_xml);
  }
  // Each call builds a new main window over the same temporary folder.
  std::unique_ptr<TFTesseleFirmWare> Start() { return std::make_unique<TFTesseleFirmWare>(dir.path()); }

  TTemp_Dir dir;
  TScripted_Prompter_Scope prompts;
  std::vector<std::string> opened_urls;
  TShell_Open_Handler previous_shell_;
};

// With no files present the window creates its workspace folders, opens no project, keeps the
// update timer stopped and shows no prompt; its size is fixed, with equal minimum and maximum and
// no minimise or maximise button.
TEST_F(Main_Window, FirstStartCreatesFoldersAndShowsNoProject) {
  auto w = Start();
  for (const char* folder : {"MASTER", "PROJECTS", "LANGUAGE"}) EXPECT_TRUE(fs::is_directory(dir / folder)) << folder;
  EXPECT_FALSE(App().Project.Is_Open());
  EXPECT_EQ(w->L_Name_Conf->text(), QMsg(9));
  EXPECT_EQ(w->L_Name_Conf_L2->text(), QMsg(10));
  EXPECT_FALSE(w->Timer_Update->isActive());
  EXPECT_EQ(w->windowTitle(), To_Q(Main_Caption()));
  EXPECT_EQ(w->L_SW_Code->text(), "CFQK41");
  EXPECT_EQ(w->size(), QSize(694, 440));
  EXPECT_EQ(w->minimumSize(), w->maximumSize());
  EXPECT_FALSE(w->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  EXPECT_TRUE(w->windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_TRUE(prompts->Prompts.empty());
}

// Positions are compared in main-window coordinates through mapTo, so the panels a control sits in
// do not matter.
TEST_F(Main_Window, LayoutFollowsTheStepRows) {
  auto w = Start();
  struct TPlace {
    const char* name;
    int x, y;
  };
  const TPlace places[] = {
      {"L_Step_1", 16, 128}, {"L_Step_5", 16, 304},       {"Btn_New", 80, 112},       {"Btn_Open", 258, 112},
      {"Btn_Prm_Gen", 80, 156}, {"Btn_EtherCAT_Set_Access", 80, 200}, {"Btn_Modbus_Set_Access", 80, 244},
      {"Btn_CreateBin", 80, 288}, {"Shape1", 10, 339},    {"L_Quorlane", 565, 304},   {"L_SW_Code", 16, 8},
      {"L_SW_Desc", 16, 42},    {"L_Begin", 16, 84},      {"L_Name_Conf", 87, 75},    {"L_Name_Conf_L2", 87, 88},
      {"Btn_Info", 516, 8},     {"Btn_Opz", 574, 8},      {"Btn_Close", 632, 8},
  };
  for (const TPlace& p : places) {
    QWidget* c = Child<QWidget>(*w, p.name);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->mapTo(w.get(), QPoint(0, 0)), QPoint(p.x, p.y)) << p.name;
  }
  EXPECT_EQ(w->Shape1->size(), QSize(674, 1));
  // The rows after step 5 and the update notice are hidden at start.
  for (const char* hidden : {"L_Step_6", "L_Step_7", "L_Step_8", "LL_Update"})
    EXPECT_TRUE(Child<QWidget>(*w, hidden)->isHidden()) << hidden;
  EXPECT_TRUE(w->Btn_Info->text().isEmpty());
  EXPECT_EQ(w->Btn_Close->toolTip(), QMsg(14));
}

// A remembered project whose folder is missing is not opened, and each of the four step buttons
// that need a project gives one error prompt with an OK button.
TEST_F(Main_Window, RememberedProjectWhoseFolderIsGone) {
  Prepare(Settings_With_Project("Gone", "Test"));
  auto w = Start();
  EXPECT_FALSE(App().Project.Is_Open());
  EXPECT_EQ(w->L_Name_Conf->text(), "No project ");
  EXPECT_EQ(w->L_Name_Conf_L2->text(), "Use step 1");
  for (QPushButton* b : {w->Btn_Prm_Gen, w->Btn_EtherCAT_Set_Access, w->Btn_Modbus_Set_Access, w->Btn_CreateBin})
    b->click();
  ASSERT_EQ(prompts->Prompts.size(), 4u);
  for (const auto& p : prompts->Prompts) {
    EXPECT_EQ(p.text, "Project not valid");
    EXPECT_EQ(p.icon, TPrompt_Icon::Error);
    EXPECT_EQ(p.buttons, TPrompt_Buttons::Ok);
  }
}

// A remembered project whose folder exists is opened, its file paths derive from that folder, and
// with internet and update enabled the update timer runs at 60000 ms.
TEST_F(Main_Window, RememberedProjectReopens) {
  Prepare(Settings_With_Project("Plant", "Test", true, true));
  fs::create_directories(dir / "PROJECTS" / "Plant");
  auto w = Start();
  const TProject_State& p = App().Project;
  EXPECT_EQ(p.Project_Name, "Plant");
  EXPECT_EQ(p.Project_Path, dir / "PROJECTS" / "Plant");
  EXPECT_EQ(p.ParGen_File, dir / "PROJECTS" / "Plant" / "ParGen.xml");
  EXPECT_EQ(w->L_Name_Conf->text(), "Open project : ");
  EXPECT_EQ(w->L_Name_Conf_L2->text(), "Plant");
  EXPECT_TRUE(w->Timer_Update->isActive());
  EXPECT_EQ(w->Timer_Update->interval(), 60000);
  // Steps with a project open show their dialogs; step 5 compiles first.
  const std::pair<QPushButton*, const char*> steps[] = {{w->Btn_Prm_Gen, "FParGen"},
                                                        {w->Btn_EtherCAT_Set_Access, "FEtherCATMaster"},
                                                        {w->Btn_Modbus_Set_Access, "FModbus_TCP_Master_Set_Access"},
                                                        {w->Btn_CreateBin, "FBoot"}};
  // Each dialog is closed without action; the bank1.bin size checked after the loop comes from the
  // step 5 compile.
  for (auto [button, form] : steps)
    EXPECT_EQ(With_Modal([b = button] { b->click(); }, [](QDialog&) {}), form);
  EXPECT_TRUE(prompts->Prompts.empty());
  EXPECT_EQ(fs::file_size(dir / "PROJECTS" / "Plant" / "bin" / "bank1.bin"), 2048u);
}

// A ParGen.xml that is not well-formed stops the update step before any dialog opens: With_Modal
// returns empty, the one prompt names the file, and no bank1.bin is written.
TEST_F(Main_Window, UpdateDeviceStopsOnABrokenProjectFile) {
  Prepare(Settings_With_Project("Plant", "Test"));
  fs::create_directories(dir / "PROJECTS" / "Plant" / "bin");
  test::Write_Bytes(dir / "PROJECTS" / "Plant" / "ParGen.xml", "<Par_Gen><a>&</a></Par_Gen>");
  auto w = Start();
  EXPECT_EQ(With_Modal([&] { w->Btn_CreateBin->click(); }, [](QDialog&) {}), "");
  ASSERT_EQ(prompts->Prompts.size(), 1u);
  EXPECT_NE(prompts->Prompts[0].text.find("ParGen.xml"), std::string::npos) << prompts->Prompts[0].text;
  EXPECT_FALSE(fs::exists(dir / "PROJECTS" / "Plant" / "bin" / "bank1.bin"));
}

// A remembered name that climbs out of PROJECTS is not opened, although the folder it points to
// exists once the window has started.
TEST_F(Main_Window, RememberedNameOutsideProjectsIsNotOpened) {
  Prepare(Settings_With_Project("../MASTER", "Test"));
  auto w = Start();
  EXPECT_FALSE(App().Project.Is_Open());
  EXPECT_EQ(w->L_Name_Conf->text(), "No project ");
}

// A second language loaded at run time relabels the window and the new-project dialog, while the
// second name line keeps the project name.
TEST_F(Main_Window, LanguageChangeKeepsTheProjectName) {
  Prepare(Settings_With_Project("Plant", "Test"));
  fs::create_directories(dir / "PROJECTS" / "Plant");
  auto w = Start();
  Write_Language(dir / "LANGUAGE" / "Other.lng", {{11, "Aperta : "}, {100, "Nuova"}, {15, "Nuovo"}});
  std::string language = "Other";
  Load_Language(App().Workspace.Language_Path, language);
  w->Change_Language();
  EXPECT_EQ(w->L_Name_Conf->text(), "Aperta : ");
  EXPECT_EQ(w->L_Name_Conf_L2->text(), "Plant");
  EXPECT_EQ(w->Btn_New->text(), "Nuovo");
  EXPECT_EQ(w->FNew_Project->windowTitle(), "Nuova");
}

// The close button writes the settings; Last_IP_Address reads back as the default, since the
// settings text held none.
TEST_F(Main_Window, CloseSavesTheSettings) {
  Prepare(Settings_With_Project("Plant", "Test"));
  fs::create_directories(dir / "PROJECTS" / "Plant");
  auto w = Start();
  w->show();
  w->Btn_Close->click();
  EXPECT_FALSE(w->isVisible());
  const TSettings s = Read_Settings(dir / "Tessel.xml");
  EXPECT_EQ(s.Project_Name, "Plant");
  EXPECT_EQ(s.Current_Language, "Test");
  EXPECT_EQ(s.Last_IP_Address, "192.168.2.205");
  EXPECT_TRUE(prompts->Prompts.empty());
}

// Without a settings file, closing writes one with the project, address, language, internet and
// auto-size entries.
TEST_F(Main_Window, CloseBoxWithoutSettingsFileWritesDefaults) {
  auto w = Start();
  w->show();
  EXPECT_TRUE(w->close());
  const std::string xml = Read_Bytes(dir / "Tessel.xml");
  for (const char* part : {"<projectname", "<ipaddress>192.168.2.205</ipaddress>", "<language>English</language>",
                           "<enable_internet>0</enable_internet>", "<Double_Click_Auto_Size>0</Double_Click_Auto_Size>"})
    EXPECT_NE(xml.find(part), std::string::npos) << part;
}

// A folder at the settings path makes writing fail; that gives one error prompt naming the file,
// and the window still closes.
TEST_F(Main_Window, UnwritableSettingsReportedAndWindowStillCloses) {
  auto w = Start();
  fs::create_directories(dir / "Tessel.xml" / "blocker");  // a folder where the file must go
  w->show();
  EXPECT_TRUE(w->close());
  EXPECT_FALSE(w->isVisible());
  ASSERT_EQ(prompts->Prompts.size(), 1u);
  EXPECT_EQ(prompts->Prompts[0].icon, TPrompt_Icon::Error);
  EXPECT_NE(prompts->Prompts[0].text.find("Tessel.xml"), std::string::npos) << prompts->Prompts[0].text;
}

// The logo, the web label and the maker label each open the same home page once; the options
// button opens the options dialog without any prompt.
TEST_F(Main_Window, AboutBoxAndWebLinksWithoutProject) {
  auto w = Start();
  std::string about_title;
  const std::string opened = With_Modal([&] { w->Btn_Info->click(); },
                                        [&](QDialog& d) {
                                          about_title = Child<QLabel>(d, "L_Code_Value")->text().toStdString();
                                          static_cast<TFAbout&>(d).Image1->Clicked();
                                          static_cast<TFAbout&>(d).LL_Web->Clicked();
                                          Child<QPushButton>(d, "Btn_OK")->click();
                                        });
  EXPECT_EQ(opened, "FAbout");
  EXPECT_EQ(about_title, "CFQK41");
  w->L_Quorlane->Clicked();
  const std::string home = "http://www.example.com/HOME/default.asp?frompg=CFQK41";
  EXPECT_EQ(opened_urls, (std::vector<std::string>{home, home, home}));
  EXPECT_EQ(With_Modal([&] { w->Btn_Opz->click(); }, [](QDialog&) {}), "FSoftOptions");
  EXPECT_TRUE(prompts->Prompts.empty());
}

// Creating a project through the dialog makes its folder with a bin subfolder, opens it, derives
// its file paths and updates both name lines.
TEST_F(Main_Window, NewProjectThroughTheStepButton) {
  Prepare(Settings_With_Project("", "Test"));
  auto w = Start();
  const std::string opened = With_Modal([&] { w->Btn_New->click(); },
                                        [](QDialog& d) {
                                          auto& f = static_cast<TFNew_Project&>(d);
                                          EXPECT_TRUE(f.E_New_Proj->text().isEmpty());
                                          f.E_New_Proj->setText("Line 2");
                                          f.Btn_OK->click();
                                        });
  EXPECT_EQ(opened, "FNew_Project");
  EXPECT_TRUE(fs::is_directory(dir / "PROJECTS" / "Line 2" / "bin"));
  EXPECT_EQ(App().Project.Project_Name, "Line 2");
  EXPECT_EQ(App().Project.ModbusTCPM_SetAccess_File, dir / "PROJECTS" / "Line 2" / "ModbusTCPM_SetAccess.xml");
  EXPECT_EQ(w->L_Name_Conf->text(), "Open project : ");
  EXPECT_EQ(w->L_Name_Conf_L2->text(), "Line 2");
}

// Each refused name leaves exactly one prompt and the dialog open; afterwards the old project
// stays open and its folder is still the only entry under PROJECTS.
TEST_F(Main_Window, NewProjectRefusals) {
  Prepare(Settings_With_Project("Old", "Test"));
  fs::create_directories(dir / "PROJECTS" / "Old");
  auto w = Start();
  TFNew_Project& f = *w->FNew_Project;
  struct TCase {
    const char* name;
    QString text;
    const char* message;
  };
  // Names of blanks only count as empty; names with either separator, or made of dots only, are
  // refused as bad.
  const TCase cases[] = {
      {"empty", "", "Empty name"},       {"blanks_only", "   ", "Empty name"},
      {"exists", "Old", "Name exists"}, {"slash", "a/b", "Bad name"},
      {"backslash", "a\\b", "Bad name"}, {"dotdot", "..", "Bad name"},     {"dot", ".", "Bad name"},
  };
  f.show();
  for (const TCase& c : cases) {
    prompts->Prompts.clear();
    f.E_New_Proj->setText(c.text);
    f.Btn_OK->click();
    ASSERT_EQ(prompts->Texts(), std::vector<std::string>{c.message}) << c.name;
    EXPECT_TRUE(f.isVisible()) << c.name;
  }
  f.reject();
  EXPECT_EQ(App().Project.Project_Name, "Old");  // the open project stays open
  EXPECT_FALSE(fs::exists(dir / "PROJECTS" / "a"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "PROJECTS"), fs::directory_iterator()), 1);
}

// Return with an empty name gives one prompt, not two; with a valid name it accepts the dialog and
// opens the project.
TEST_F(Main_Window, EnterInTheNameFieldConfirmsOnce) {
  Prepare();
  auto w = Start();
  TFNew_Project& f = *w->FNew_Project;
  f.show();
  f.E_New_Proj->setText("");
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(f.E_New_Proj, &enter);
  EXPECT_EQ(prompts->Prompts.size(), 1u);
  f.E_New_Proj->setText("ByEnter");
  QApplication::sendEvent(f.E_New_Proj, &enter);
  EXPECT_EQ(f.result(), QDialog::Accepted);
  EXPECT_EQ(App().Project.Project_Name, "ByEnter");
}

// Only folders are listed; the expected order compares names without regard to letter case and
// puts the underscore name last. The remembered project is preselected, and choosing a row updates
// Name_Conf.
TEST_F(Main_Window, OpenDialogListsSortedAndPreselects) {
  Prepare(Settings_With_Project("beta", "Test"));
  for (const char* name : {"gamma", "Alpha", "beta", "_tools"}) fs::create_directories(dir / "PROJECTS" / name);
  Write_Bytes(dir / "PROJECTS" / "notes.txt", "x");
  auto w = Start();
  TFOpenConf& f = *w->FOpenConf;
  f.show();
  EXPECT_EQ(f.SL, (std::vector<std::string>{"Alpha", "beta", "gamma", "_tools"}));
  ASSERT_EQ(f.ListBox1->count(), 4);
  EXPECT_EQ(f.ListBox1->currentRow(), 1);
  EXPECT_EQ(f.Name_Conf, "beta");
  f.ListBox1->setCurrentRow(2);
  EXPECT_EQ(f.Name_Conf, "gamma");
  f.reject();

  // Stored name in another letter case: still preselected.
  Set_Project(App().Project, App().Workspace, "GAMMA");
  f.show();
  EXPECT_EQ(f.ListBox1->currentRow(), 2);
  f.reject();

  // The open project's folder was renamed: the first entry is preselected.
  Set_Project(App().Project, App().Workspace, "Renamed");
  f.show();
  EXPECT_EQ(f.ListBox1->currentRow(), 0);
  EXPECT_EQ(f.Name_Conf, "Alpha");
  f.reject();
}

// Selecting the second row and pressing OK opens that project; Cancel later leaves it open even
// though another row was selected.
TEST_F(Main_Window, OpenProjectThroughTheStepButton) {
  Prepare();
  for (const char* name : {"One", "Two"}) fs::create_directories(dir / "PROJECTS" / name);
  auto w = Start();
  With_Modal([&] { w->Btn_Open->click(); },
             [](QDialog& d) {
               Child<QListWidget>(d, "ListBox1")->setCurrentRow(1);
               Child<QPushButton>(d, "Btn_OK")->click();
             });
  EXPECT_EQ(App().Project.Project_Name, "Two");
  EXPECT_EQ(App().Project.EtherCAT_Master_File, dir / "PROJECTS" / "Two" / "EtherCAT_Master.xml");
  EXPECT_EQ(w->L_Name_Conf_L2->text(), "Two");

  // Cancel changes nothing.
  With_Modal([&] { w->Btn_Open->click(); },
             [](QDialog& d) {
               Child<QListWidget>(d, "ListBox1")->setCurrentRow(0);
               Child<QPushButton>(d, "Btn_Cancel")->click();
             });
  EXPECT_EQ(App().Project.Project_Name, "Two");
}

// The open project's folder is removed before the dialog shows, so the list is empty; OK then
// closes the project and both name lines return to the no-project texts.
TEST_F(Main_Window, OpeningFromAnEmptyListLeavesNoProjectOpen) {
  Prepare(Settings_With_Project("Gone", "Test"));
  fs::create_directories(dir / "PROJECTS" / "Gone");
  auto w = Start();
  ASSERT_TRUE(App().Project.Is_Open());
  fs::remove_all(dir / "PROJECTS" / "Gone");
  const std::string opened = With_Modal([&] { w->Btn_Open->click(); },
                                        [](QDialog& d) { Child<QPushButton>(d, "Btn_OK")->click(); });
  EXPECT_EQ(opened, "FOpenConf");
  EXPECT_FALSE(App().Project.Is_Open());
  EXPECT_EQ(App().Project.Project_Name, "");
  EXPECT_EQ(w->L_Name_Conf->text(), "No project ");
  EXPECT_EQ(w->L_Name_Conf_L2->text(), "Use step 1");
}

}  // namespace
}  // namespace cfq

namespace cfq {
namespace {

// For each answer a local HTTP server sends the version text, whose Content-Length of 10 fits both
// ten-character bodies. The timer handler shows the notice for VER. 1.001 and not for VER. 0.999,
// and in both cases re-arms the timer at 7200000 ms. The version query is set back to its default
// URL and timeout at the end.
TEST_F(Main_Window, UpdateCheckTimerShowsTheNotice) {
  Prepare(Settings_With_Project("", "Test", true, true));
  auto w = Start();
  EXPECT_TRUE(w->Timer_Update->isActive());
  EXPECT_EQ(w->Timer_Update->interval(), 60000);
  const std::pair<const char*, bool> answers[] = {{"VER. 1.001", true}, {"VER. 0.999", false}};
  for (auto [body, notice] : answers) {
    test::TLocal_Http_Server server("HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\n" + std::string(body));
    Set_Version_Query(server.Url("/v"), 2000);
    w->Timer_UpdateTimer();
    EXPECT_EQ(w->LL_Update->isVisibleTo(w.get()), notice) << body;
    EXPECT_EQ(w->Timer_Update->interval(), 7200000);
    EXPECT_TRUE(w->Timer_Update->isActive());
  }
  Set_Version_Query(Version_Query_Url(), 15000);
}

// Clicking the internet check box, which the settings had enabled, and then OK stops the timer,
// while the update flag stays set both in memory and in the settings file.
TEST_F(Main_Window, OptionsOkWithInternetOffStopsTheTimer) {
  Prepare(Settings_With_Project("", "Test", true, true));
  auto w = Start();
  With_Modal([&] { w->Btn_Opz->click(); },
             [](QDialog& d) {
               auto& o = static_cast<TFSoftOptions&>(d);
               o.CB_En_Con->click();
               o.Btn_OK->click();
             });
  EXPECT_FALSE(w->Timer_Update->isActive());
  EXPECT_TRUE(App().Settings.Enable_Update) << "the update mark is kept";
  EXPECT_NE(Read_Bytes(dir / "Tessel.xml").find("<enable_update>1</enable_update>"), std::string::npos);
}

}  // namespace
}  // namespace cfq

namespace cfq {
namespace {

// The report button: disabled without a project; with one it writes the report into the
// project folder and opens it; a broken project file is reported and nothing is written.
TEST_F(Main_Window, ReportButtonWritesAndOpensTheReport) {
  // The report button sits at 258,288 and is disabled without a project; once a project is set,
  // Set_Lang enables it.
  Prepare();
  auto w = Start();
  EXPECT_FALSE(w->Btn_Report->isEnabled());
  EXPECT_EQ(w->Btn_Report->mapTo(w.get(), QPoint(0, 0)), QPoint(258, 288));

  const fs::path project = dir / "PROJECTS" / "Demo";
  // The example project is copied in recursively so the report has content to write.
  fs::copy(fs::path(CFQ_SOURCE_DIR) / "examples" / "Demo", project, fs::copy_options::recursive);
  Set_Project(App().Project, App().Workspace, "Demo");
  w->Set_Lang();
  ASSERT_TRUE(w->Btn_Report->isEnabled());
  w->Btn_Report->click();
  EXPECT_TRUE(prompts->Prompts.empty());
  const fs::path report = project / "Commissioning_Report.html";
  EXPECT_NE(Read_Bytes(report).find("Cabinet I/O"), std::string::npos);
  ASSERT_EQ(opened_urls.size(), 1u);
  EXPECT_EQ(opened_urls[0], "file://" + report.string());

  // A truncated ParGen.xml then makes the report fail with one error prompt naming that file; no
  // report is written and nothing more is opened.
  fs::remove(report);
  Write_Bytes(project / "ParGen.xml", "<Par_Gen>");
  w->Btn_Report->click();
  ASSERT_EQ(prompts->Prompts.size(), 1u);
  EXPECT_EQ(prompts->Prompts[0].icon, TPrompt_Icon::Error);
  EXPECT_NE(prompts->Prompts[0].text.find("ParGen.xml"), std::string::npos);
  EXPECT_FALSE(fs::exists(report));
  EXPECT_EQ(opened_urls.size(), 1u);
}

}  // namespace
}  // namespace cfq
