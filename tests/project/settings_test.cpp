/*
 * Checks how the program settings file is read and written, and where the workspace is placed.
 * Read_Settings falls back to a default for each value that is missing, unreadable or held in a
 * malformed file, and Write_Settings writes every group in a fixed layout. The workspace tests set
 * XDG_DATA_HOME to a temporary folder so that the per-user fallback and the copying of shipped
 * files stay inside it, and they unset it afterwards.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "project/workspace.h"
#include "common/atomic_file.h"
#include "support/test_support.h"

namespace cfq {
namespace {

using test::Read_Bytes;
using test::TTemp_Dir;
using test::Write_Bytes;

std::string Settings_File_Text(const std::string& inet_group) {
  // Builds a file with the project, address and language groups fixed and `inet_group` spliced in
  // just before the root closes.
  return "<Conf_Settings><lastproj><projectname>P1</projectname></lastproj>"
         "<lastipadd><ipaddress>10.0.0.7</ipaddress></lastipadd>"
         "<lastlang><language>Italiano</language></lastlang>" +
         inet_group + "</Conf_Settings>";
}

TEST(Settings, MissingFileGivesDefaults) {
  TTemp_Dir dir;
  TSettings s = Read_Settings(dir / "Tessel.xml");
  EXPECT_EQ(s.Project_Name, "");
  EXPECT_EQ(s.Last_IP_Address, "192.168.2.205");
  EXPECT_EQ(s.Current_Language, "English");
  // With no file, every flag defaults to off.
  EXPECT_FALSE(s.Enable_Internet || s.Enable_Update || s.Enable_Jump_Field_Tables || s.Double_Click_Auto_Size);
}

TEST(Settings, EachValueReadOnItsOwn) {
  struct TCase {
    const char* name;
    std::string inet;
    bool internet, update, jump, autosize;
  };
  // A flag is on only when its text is exactly "1": "true", " 1" and "1 " all read as off. A
  // missing element or group reads as off, and element order does not matter.
  const TCase cases[] = {
      {"missing_update_flag",
       "<lastinternet><enable_internet>1</enable_internet>"
       "<enable_jump_field_tables>1</enable_jump_field_tables>"
       "<Double_Click_Auto_Size>0</Double_Click_Auto_Size></lastinternet>",
       true, false, true, false},
      {"flags_only_exact_1",
       "<lastinternet><enable_internet>true</enable_internet><enable_update> 1</enable_update>"
       "<enable_jump_field_tables>1 </enable_jump_field_tables>"
       "<Double_Click_Auto_Size>1</Double_Click_Auto_Size></lastinternet>",
       false, false, false, true},
      {"group_missing", "", false, false, false, false},
      {"order_free",
       "<lastinternet><Double_Click_Auto_Size>1</Double_Click_Auto_Size>"
       "<enable_update>1</enable_update></lastinternet>",
       false, true, false, true},
  };
  for (const TCase& c : cases) {
    TTemp_Dir dir;
    Write_Bytes(dir / "Tessel.xml", Settings_File_Text(c.inet));
    TSettings s = Read_Settings(dir / "Tessel.xml");
    EXPECT_EQ(s.Project_Name, "P1") << c.name;
    EXPECT_EQ(s.Last_IP_Address, "10.0.0.7") << c.name;
    EXPECT_EQ(s.Current_Language, "Italiano") << c.name;
    EXPECT_EQ(s.Enable_Internet, c.internet) << c.name;
    EXPECT_EQ(s.Enable_Update, c.update) << c.name;
    EXPECT_EQ(s.Enable_Jump_Field_Tables, c.jump) << c.name;
    EXPECT_EQ(s.Double_Click_Auto_Size, c.autosize) << c.name;
  }
}

TEST(Settings, MissingElementGivesItsDefaultOnly) {
  TTemp_Dir dir;
  // The root name is not checked, and a group lacking its element gives that value's default while
  // the other values are still read.
  Write_Bytes(dir / "Tessel.xml",
              "<?xml version=\"1.0\"?><AnyRoot><lastipadd><other>x</other></lastipadd>"
              "<lastlang><language> Deutsch </language></lastlang></AnyRoot>");
  TSettings s = Read_Settings(dir / "Tessel.xml");
  EXPECT_EQ(s.Last_IP_Address, "192.168.2.205");
  EXPECT_EQ(s.Current_Language, " Deutsch ") << "texts are not trimmed";
  // A group missing entirely leaves its value empty.
  EXPECT_EQ(s.Project_Name, "");
}

TEST(Settings, MalformedFileReadsAsAbsent) {
  TTemp_Dir dir;
  // A second top-level element makes the file malformed; it is read as if absent, with no error
  // raised.
  Write_Bytes(dir / "Tessel.xml", Settings_File_Text("") + "<second/>");
  TSettings s = Read_Settings(dir / "Tessel.xml");
  EXPECT_EQ(s.Project_Name, "");
  EXPECT_EQ(s.Current_Language, "English");
}

TEST(Settings, WriteAfterStartWithoutFileHoldsEveryGroupInOrder) {
  TTemp_Dir dir;
  TSettings s = Read_Settings(dir / "Tessel.xml");
  Write_Settings(dir / "Tessel.xml", s);
  // The layout is fixed: two-space indentation, groups in this order, and flags written as 0 or 1.
  // Empty catalog folders add no element.
  EXPECT_EQ(Read_Bytes(dir / "Tessel.xml"),
            "<Conf_Settings>\n"
            "  <lastproj>\n    <projectname></projectname>\n  </lastproj>\n"
            "  <lastipadd>\n    <ipaddress>192.168.2.205</ipaddress>\n  </lastipadd>\n"
            "  <lastlang>\n    <language>English</language>\n  </lastlang>\n"
            "  <lastinternet>\n"
            "    <enable_internet>0</enable_internet>\n"
            "    <enable_update>0</enable_update>\n"
            "    <enable_jump_field_tables>0</enable_jump_field_tables>\n"
            "    <Double_Click_Auto_Size>0</Double_Click_Auto_Size>\n"
            "  </lastinternet>\n"
            "</Conf_Settings>\n");
}

TEST(Settings, RoundTripKeepsTextsAsTheyAre) {
  TTemp_Dir dir;
  TSettings s;
  // Blanks at both ends and the characters <, > and & must survive the write and the read
  // unchanged, which requires escaping on write and unescaping on read.
  s.Project_Name = " My <Project> & Co ";
  s.Last_IP_Address = "10.1.2.3";
  s.Current_Language = "Fran\xC3\xA7" "ais";
  s.Enable_Update = true;
  s.Double_Click_Auto_Size = true;
  s.Catalog_Folders = {"/srv/esi", " /home/a b/ESI & <more> "};
  Write_Settings(dir / "Tessel.xml", s);
  TSettings r = Read_Settings(dir / "Tessel.xml");
  EXPECT_EQ(r.Catalog_Folders, s.Catalog_Folders);
  EXPECT_EQ(r.Project_Name, s.Project_Name);
  EXPECT_EQ(r.Last_IP_Address, s.Last_IP_Address);
  EXPECT_EQ(r.Current_Language, s.Current_Language);
  // Enable_Internet was never set, so it keeps its default of false.
  EXPECT_FALSE(r.Enable_Internet);
  EXPECT_TRUE(r.Enable_Update);
  EXPECT_FALSE(r.Enable_Jump_Field_Tables);
  EXPECT_TRUE(r.Double_Click_Auto_Size);
}

TEST(Settings, UnwritableFileIsReported) {
  TTemp_Dir dir;
  // The writer does not create missing folders; the failure is raised as TFile_Error.
  EXPECT_THROW(Write_Settings(dir / "no" / "such" / "Tessel.xml", TSettings{}), TFile_Error);
}

TEST(Workspace, FoldersAndProjectFiles) {
  TTemp_Dir dir;
  TWorkspace ws = Workspace_At(dir.path());
  Create_Workspace_Folders(ws);
  EXPECT_TRUE(std::filesystem::is_directory(dir / "MASTER"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "PROJECTS"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "LANGUAGE"));
  // The settings file lives directly in the program folder.
  EXPECT_EQ(ws.Settings_File(), dir / "Tessel.xml");

  TProject_State p;
  EXPECT_FALSE(p.Is_Open());
  Set_Project(p, ws, "Plant");
  EXPECT_TRUE(p.Is_Open());
  // Each project file lies in PROJECTS/<name>, named after the file it holds.
  EXPECT_EQ(p.ParGen_File, dir / "PROJECTS" / "Plant" / "ParGen.xml");
  EXPECT_EQ(p.EtherCAT_Master_File, dir / "PROJECTS" / "Plant" / "EtherCAT_Master.xml");
  EXPECT_EQ(p.ModbusTCPM_SetAccess_File, dir / "PROJECTS" / "Plant" / "ModbusTCPM_SetAccess.xml");
  // An empty name closes the project again.
  Set_Project(p, ws, "");
  EXPECT_FALSE(p.Is_Open());
}

TEST(Workspace, UnwritableProgramFolderUsesUserDataFolder) {
  TTemp_Dir dir;
  ::setenv("XDG_DATA_HOME", (dir / "xdg").c_str(), 1);
  // A folder that does not exist cannot be written, whoever runs the test.
  TWorkspace ws = Locate_Workspace(dir / "does-not-exist");
  // An unwritable program folder falls back to XDG_DATA_HOME/cfqk41, with the standard folders
  // below it.
  EXPECT_EQ(ws.Program_Path, dir / "xdg" / "cfqk41");
  EXPECT_EQ(ws.Projects_Path, dir / "xdg" / "cfqk41" / "PROJECTS");
  EXPECT_EQ(Locate_Workspace(dir.path()).Program_Path, dir.path()) << "a writable folder is used as it is";

  // Shipped files are copied once, without replacing what the user already has.
  const auto shipped = dir / "shipped";
  Write_Bytes(shipped / "LANGUAGE" / "Italiano.lng", "STR15 = Nuova\n");
  Write_Bytes(shipped / "LANGUAGE" / "Deutsch.lng", "STR15 = Neu\n");
  Write_Bytes(shipped / "MASTER" / "SimQK41.sim", "fw");
  // A user copy made before the shipped files are copied in.
  Write_Bytes(dir / "xdg" / "cfqk41" / "LANGUAGE" / "Deutsch.lng", "mine");
  // XDG_DATA_HOME is unset only after this call, because User_Workspace still places the workspace
  // through it.
  ws = User_Workspace(shipped);
  ::unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(Read_Bytes(ws.Language_Path / "Italiano.lng"), "STR15 = Nuova\n");
  // Files already present are never replaced: the user's own Deutsch.lng survives, while the
  // missing Italiano.lng and SimQK41.sim are copied.
  EXPECT_EQ(Read_Bytes(ws.Language_Path / "Deutsch.lng"), "mine");
  EXPECT_EQ(Read_Bytes(ws.Master_Path / "SimQK41.sim"), "fw");
}

TEST(Workspace, InstalledProgramUsesUserDataFolderSeededFromShare) {
  TTemp_Dir dir;
  ::setenv("XDG_DATA_HOME", (dir / "xdg").c_str(), 1);
  const auto prefix = dir / "opt" / "cfq";
  Write_Bytes(prefix / "bin" / "cfqk41", "");
  Write_Bytes(prefix / "share" / "cfqk41" / "LANGUAGE" / "Italiano.lng", "STR15 = Nuova\n");
  std::filesystem::create_directories(prefix / "share" / "cfqk41" / "MASTER");

  // A bin folder counts as installed when share/cfqk41 lies beside it under the same prefix.
  EXPECT_TRUE(Is_Installed(prefix / "bin"));
  EXPECT_EQ(Shipped_Data_Folder(prefix / "bin"), prefix / "share" / "cfqk41");
  // The bin folder is writable here, yet an installed program keeps its workspace per user.
  const TWorkspace ws = Locate_Workspace(prefix / "bin");
  ::unsetenv("XDG_DATA_HOME");
  // Even though bin is writable, the installed program uses the per-user folder and seeds it from
  // share/cfqk41.
  EXPECT_EQ(ws.Program_Path, dir / "xdg" / "cfqk41");
  EXPECT_EQ(Read_Bytes(ws.Language_Path / "Italiano.lng"), "STR15 = Nuova\n");

  // A build tree (no share/cfqk41 beside bin/) is not an installation.
  EXPECT_FALSE(Is_Installed(dir / "build" / "bin"));
  // Without an installation, the shipped data is taken from the bin folder itself.
  EXPECT_EQ(Shipped_Data_Folder(dir / "build" / "bin"), dir / "build" / "bin");
}

}  // namespace
}  // namespace cfq
