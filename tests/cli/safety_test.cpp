// Hostile files and a second writer, through the real cfqk41: each case must stop with exit
// status 2 and a message, change no byte of what was there, and leave no temporary behind.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>

#include "common/fill_message.h"
#include "common/project_lock.h"
#include "ecat/ecat_master.h"
#include "lang/message_table.h"
#include "support/test_support.h"

namespace cfq {
namespace {

namespace fs = std::filesystem;

// Each TPlayground copies the demo project into its own temporary folder, so no case edits the
// source tree.
const fs::path kDemo_Project = fs::path(CFQ_SOURCE_DIR) / "examples" / "Demo";
const fs::path kDemo_Esi = fs::path(CFQ_SOURCE_DIR) / "examples" / "ESI" / "Demo_DIO8.xml";

// Single quotes make the shell pass spaces, backslashes and colons in a path through as written;
// the backslash and colon cases depend on this.
std::string Q(const fs::path& p) { return "'" + p.string() + "'"; }

// Runs cfqk41 with `args` (already quoted); stdout and stderr together.
int Cli(const std::string& args, std::string& out, const std::string& shell_prefix = "") {
  // The prefix goes before the program path inside the same shell line, so "cd ... && " or "ulimit
  // -f 8; " applies to this run only. "2>&1" sends the program's messages into out as well, so one
  // search covers both streams. Callers compare the result with the exit statuses 0 and 2.
  return test::Run_Command(shell_prefix + "'" + std::string(CFQ_CLI_PATH) + "' " + args + " 2>&1", out);
}

// Every entry under `root` (links not followed): its bytes, its link target or "<dir>". The
// lock file is left out: taking the lock may create it.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  // Keys are paths relative to the root, so two snapshots compare with map equality whatever order
  // the walk takes.
  std::map<std::string, std::string> m;
  // Without follow_directory_symlink the iterator does not descend through a link into "outside",
  // so a planted link shows up as a link, not as the files behind it.
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path rel = it->path().lexically_relative(root);
    // Only the last name is compared, so a lock file in any folder is skipped.
    if (rel.filename() == ".cfqk41.lock") continue;
    // The link test comes first because is_directory and is_regular_file follow links; otherwise a
    // link to a folder would be recorded as "<dir>" and a change of its target would go unseen.
    if (it->is_symlink()) {
      m[rel.string()] = "-> " + fs::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      // Folders get an entry of their own, so an empty folder that is created or removed still
      // changes the snapshot.
      m[rel.string()] = "<dir>";
    } else if (it->is_regular_file()) {
      // The huge file of one case is known by its size.
      m[rel.string()] = it->file_size() > (1u << 20) ? "<" + std::to_string(it->file_size()) + " bytes>"
                                                      : test::Read_Bytes(it->path());
    } else {
      // A FIFO or device is never read, because reading the FIFO of one case would block the test.
      m[rel.string()] = "<special>";
    }
  }
  return m;
}

// A temporary folder holding "P" (the demo project: two slaves of Demo_DIO8.xml, compiled
// once) and "outside" (files the program must never touch).
struct TPlayground {
  // dir must be declared first: members are initialised in declaration order, and P and outside
  // are built from it.
  test::TTemp_Dir dir;
  fs::path P = dir / "P";
  fs::path outside = dir / "outside";
  TPlayground() {
    fs::copy(kDemo_Project, P, fs::copy_options::recursive);
    fs::create_directories(outside);
    // The snapshot of the whole playground includes this file, so any write or replacement through
    // a link into outside shows up as a difference.
    test::Write_Bytes(outside / ".bashrc", "the user's own settings\n");
    std::string out;
    // This compile creates the bin banks the later cases depend on. ADD_FAILURE does not abort the
    // test, so a failed compile is reported and the case still runs.
    if (Cli("compile " + Q(P), out) != 0) ADD_FAILURE() << out;
  }
};

// A changed value, so compiling again would change bank1.
void Change_Device_Name(TPlayground& g) {
  std::string x = test::Read_Bytes(g.P / "ParGen.xml");
  // "cfqk41-demo" is 11 characters and is replaced by the 12-character "cfqk41-other". If the text
  // is missing, find returns npos and replace throws std::out_of_range.
  x.replace(x.find("cfqk41-demo"), 11, "cfqk41-other");
  test::Write_Bytes(g.P / "ParGen.xml", x);
}

// Each case gets a fresh playground. arrange runs after folder x exists, and args and message are
// computed from that same playground.
struct TFault {
  const char* name;
  std::function<void(TPlayground&)> arrange;
  std::function<std::string(TPlayground&)> args;  // the command line after "cfqk41"
  // The returned text only has to appear somewhere in the combined output; it need not be all of
  // it.
  std::function<std::string(TPlayground&)> message;
  // Empty for every case except the file-size one, which runs under "ulimit -f 8".
  const char* shell_prefix = "";
};

TEST(Safety_Cli, FaultsStopWithAMessageAndChangeNothing) {
  // The message table must be built before the message lambdas call Msg and Fill_Message inside
  // the loop.
  Build_Message_Table();
  const TFault faults[] = {
      {"broken ESI file of the name two slaves use",
       [](TPlayground& g) { test::Write_Bytes(g.dir / "x" / "Demo_DIO8.xml", "<EtherCATInfo><Descriptions>"); },
       [](TPlayground& g) { return "add-slave " + Q(g.P) + " " + Q(g.dir / "x" / "Demo_DIO8.xml"); },
       [](TPlayground& g) { return (g.dir / "x" / "Demo_DIO8.xml").string(); }},
      {"different file of the name two slaves use, without --replace",
       [](TPlayground& g) {
         std::string esi = test::Read_Bytes(kDemo_Esi);
         // The first 5 characters "DIO-8" become "DIO-9", so the file keeps its name but no longer
         // matches the project's copy. The expected message is filled with that name and the count
         // 2.
         esi.replace(esi.find("DIO-8 8-channel"), 5, "DIO-9");
         test::Write_Bytes(g.dir / "x" / "Demo_DIO8.xml", esi);
       },
       [](TPlayground& g) { return "add-slave " + Q(g.P) + " " + Q(g.dir / "x" / "Demo_DIO8.xml"); },
       [](TPlayground&) { return Fill_Message(Msg(2012), {"Demo_DIO8.xml", "2"}); }},
      {"ESI_Files a link outside, reference .bashrc",
       [](TPlayground& g) {
         // The real ESI folder is moved into outside, and ESI_Files becomes a link to outside. Any
         // copy made through the link would land next to .bashrc.
         fs::rename(g.P / "ESI_Files", g.outside / "esi");
         fs::create_directory_symlink(g.outside, g.P / "ESI_Files");
         std::string esi = test::Read_Bytes(kDemo_Esi);
         // A replace of length 0 is an insert: the InfoReference goes in just before "<Vendor>".
         esi.replace(esi.find("<Vendor>"), 0, "<InfoReference>.bashrc</InfoReference>");
         test::Write_Bytes(g.dir / "x" / "dev.xml", esi);
         // A .bashrc next to dev.xml gives the InfoReference a file to find at the source.
         test::Write_Bytes(g.dir / "x" / ".bashrc", "<EtherCATModule/>");
       },
       [](TPlayground& g) { return "add-slave " + Q(g.P) + " " + Q(g.dir / "x" / "dev.xml"); },
       [](TPlayground& g) { return (g.P / "ESI_Files").string() + " is a link"; }},
      {"bin a link outside",
       [](TPlayground& g) {
         fs::remove_all(g.P / "bin");
         // bin now leads to outside, so writing the banks would land there.
         fs::create_directory_symlink(g.outside, g.P / "bin");
       },
       [](TPlayground& g) { return "compile " + Q(g.P); },
       [](TPlayground& g) { return (g.P / "bin").string() + " is a link"; }},
      {"project file a link outside",
       [](TPlayground& g) {
         fs::rename(g.P / "ParGen.xml", g.outside / "ParGen.xml");
         // The real project file now lives in outside and is reached only through the link.
         fs::create_symlink(g.outside / "ParGen.xml", g.P / "ParGen.xml");
       },
       [](TPlayground& g) { return "compile " + Q(g.P); },
       [](TPlayground& g) { return (g.P / "ParGen.xml").string() + " is a link"; }},
      {"file name with a backslash",
       [](TPlayground& g) { fs::copy_file(kDemo_Esi, g.dir / "x" / "back\\slash.xml"); },
       [](TPlayground& g) { return "add-slave " + Q(g.P) + " " + Q(g.dir / "x" / "back\\slash.xml"); },
       [](TPlayground&) { return Fill_Message(Msg(2010), {"back\\slash.xml"}); }},
      {"file name with a colon",
       [](TPlayground& g) { fs::copy_file(kDemo_Esi, g.dir / "x" / "colon:1.xml"); },
       [](TPlayground& g) { return "add-slave " + Q(g.P) + " " + Q(g.dir / "x" / "colon:1.xml"); },
       [](TPlayground&) { return Fill_Message(Msg(2010), {"colon:1.xml"}); }},
      {"read-only EtherCAT_Master.xml",
       [](TPlayground& g) { fs::permissions(g.P / "EtherCAT_Master.xml", fs::perms(0444)); },
       [](TPlayground& g) { return "add-slave " + Q(g.P) + " " + Q(kDemo_Esi); },
       [](TPlayground& g) { return Fill_Message(Msg(2013), {(g.P / "EtherCAT_Master.xml").string()}); }},
      {"read-only bank2.bin: neither bank is replaced",
       [](TPlayground& g) {
         // The name change makes compile produce new bank bytes. bank2 is read-only, and the
         // unchanged snapshot then shows bank1 was not replaced either.
         Change_Device_Name(g);
         fs::permissions(g.P / "bin" / "bank2.bin", fs::perms(0444));
       },
       [](TPlayground& g) { return "compile " + Q(g.P); },
       [](TPlayground& g) { return Fill_Message(Msg(2013), {(g.P / "bin" / "bank2.bin").string()}); }},
      {"file size limit while compiling: bank2 cannot be written, bank1 stays",
       [](TPlayground& g) { Change_Device_Name(g); },
       [](TPlayground& g) { return "compile " + Q(g.P); },
       [](TPlayground&) { return std::string("File too large"); },
       "ulimit -f 8; "},
      {"project a link loop",
       [](TPlayground& g) { fs::create_symlink(g.dir / "loop", g.dir / "loop"); },
       [](TPlayground& g) { return "compile " + Q(g.dir / "loop"); },
       [](TPlayground&) { return std::string("is not a project folder"); }},
      {"project file a link loop",
       [](TPlayground& g) {
         fs::remove(g.P / "ModbusTCPM_SetAccess.xml");
         // A relative target is resolved from the link's own folder, so this link names itself and
         // forms a loop.
         fs::create_symlink("ModbusTCPM_SetAccess.xml", g.P / "ModbusTCPM_SetAccess.xml");
       },
       [](TPlayground& g) { return "compile " + Q(g.P); },
       [](TPlayground& g) { return (g.P / "ModbusTCPM_SetAccess.xml").string(); }},
      {"5000-character project name",
       [](TPlayground&) {},
       [](TPlayground& g) { return "compile " + Q(g.dir / std::string(5000, 'n')); },
       [](TPlayground&) { return std::string("is not a project folder"); }},
      {"inspect a device", [](TPlayground&) {}, [](TPlayground&) { return std::string("inspect /dev/zero"); },
       [](TPlayground&) { return Fill_Message(Msg(2008), {"/dev/zero"}); }},
      {"inspect a FIFO", [](TPlayground& g) { ASSERT_EQ(::mkfifo((g.outside / "fifo").c_str(), 0600), 0); },
       [](TPlayground& g) { return "inspect " + Q(g.outside / "fifo"); },
       [](TPlayground& g) { return Fill_Message(Msg(2008), {(g.outside / "fifo").string()}); }},
      {"inspect a 2 GB file",
       [](TPlayground& g) {
         test::Write_Bytes(g.outside / "huge.bin", "");
         // 2 << 30 is 2147483648 bytes. Snapshot records it by size ("<2147483648 bytes>") because
         // it is over 1 << 20.
         fs::resize_file(g.outside / "huge.bin", std::uintmax_t{2} << 30);  // sparse: costs no disk
       },
       [](TPlayground& g) { return "inspect " + Q(g.outside / "huge.bin"); },
       [](TPlayground& g) { return (g.outside / "huge.bin").string() + " is too large"; }},
  };
  // Every case builds a new playground, including its compile, so one case cannot leave state for
  // the next.
  for (const TFault& f : faults) {
    SCOPED_TRACE(f.name);
    TPlayground g;
    fs::create_directories(g.dir / "x");
    f.arrange(g);
    // The snapshot is taken after arrange, so the comparison covers only what the program itself
    // did.
    const auto before = Snapshot(g.dir.path());
    std::string out;
    const int status = Cli(f.args(g), out, f.shell_prefix);
    EXPECT_EQ(status, 2) << out;
    // message(g) is evaluated twice; each lambda builds its text from the playground alone, so
    // both calls give the same string.
    EXPECT_NE(out.find(f.message(g)), std::string::npos) << "expected: " << f.message(g) << "\ngot: " << out;
    const auto after = Snapshot(g.dir.path());
    EXPECT_EQ(after, before);
    // A name containing ".tmp-" at any depth counts as a leftover temporary.
    for (const auto& [name, bytes] : after) EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
  }
}

TEST(Safety_Cli, ReplaceGivesTheNewRevisionToEverySlave) {
  TPlayground g;
  std::string esi = test::Read_Bytes(kDemo_Esi);
  esi.replace(esi.find("DIO-8 8-channel"), 5, "DIO-9");
  test::Write_Bytes(g.dir / "x" / "Demo_DIO8.xml", esi);
  std::string out;
  // With --replace the changed file is accepted under the name that both existing slaves use.
  ASSERT_EQ(Cli("add-slave " + Q(g.P) + " " + Q(g.dir / "x" / "Demo_DIO8.xml") + " --replace", out), 0) << out;
  EXPECT_EQ(test::Read_Bytes(g.P / "ESI_Files" / "Demo_DIO8.xml"), esi);
  TDevList list;
  TESI_Cache cache;
  // An empty Skipped list means every slave's ESI file loaded.
  ASSERT_TRUE(Load_Configuration(g.P, list, cache).Skipped.empty());
  // Three slaves: the two from the demo plus the one just added.
  ASSERT_EQ(list.size(), 3u);
  // Every slave, old and new, must now show the changed name.
  for (const auto& slave : list) EXPECT_EQ(slave->Device()->Name.substr(0, 5), "DIO-9");
}

// A project named relative to the working folder, as typed on a command line, is the same
// project: its slaves are loaded and kept.
TEST(Safety_Cli, RelativeProjectPathKeepsTheSlaves) {
  TPlayground g;
  std::string out;
  // The shell first changes into the playground, so "P" is a path relative to the working folder.
  ASSERT_EQ(Cli("add-slave P " + Q(kDemo_Esi), out, "cd " + Q(g.dir.path()) + " && "), 0) << out;
  // The number 3 follows the two slaves already in P, which shows the relative project was loaded.
  EXPECT_NE(out.find("Added slave 3"), std::string::npos) << out;
  ASSERT_EQ(Cli("compile P", out, "cd " + Q(g.dir.path()) + " && "), 0) << out;
  EXPECT_NE(out.find("EtherCAT slaves: 3"), std::string::npos) << out;
}

// The lock taken here stands for the window (or another command) holding the project: every
// command that writes is refused while it is held, readers are not.
TEST(Safety_Cli, WritersAreRefusedWhileTheProjectIsLockedReadersAreNot) {
  Build_Message_Table();
  TPlayground g;
  const auto before = Snapshot(g.dir.path());
  // This process holds the lock, so the expected refusal names the project and this test's own
  // pid.
  const std::string locked = Fill_Message(Msg(2000), {g.P.string(), std::to_string(::getpid())});
  {
    // The lock is held until the closing brace below.
    TProject_Lock lock = Lock_Project(g.P);
    for (const std::string& args : {"add-slave " + Q(g.P) + " " + Q(kDemo_Esi), "compile " + Q(g.P),
                                    "pdo-map " + Q(g.P) + " 1 deselect:0", "slots " + Q(g.P) + " 1 clear:0",
                                    "modbus-import " + Q(g.P) + " --read " + Q(g.dir / "rules.csv")}) {
      SCOPED_TRACE(args);
      std::string out;
      EXPECT_EQ(Cli(args, out), 2) << out;
      EXPECT_NE(out.find(locked), std::string::npos) << out;
    }
    // The refused writers together changed nothing in the playground.
    EXPECT_EQ(Snapshot(g.dir.path()), before);
    for (const std::string& args : {"check " + Q(g.P), "inspect " + Q(g.P / "bin" / "bank1.bin"), "esi " + Q(kDemo_Esi),
                                    "pdo-map " + Q(g.P) + " 1"}) {
      SCOPED_TRACE(args);
      std::string out;
      // A reader may fail for reasons of its own, but not with status 2 or the lock message.
      EXPECT_NE(Cli(args, out), 2) << out;
      EXPECT_EQ(out.find(locked), std::string::npos) << out;
    }
  }
  std::string out;
  // The lock object has gone out of scope, so the same writer now succeeds.
  EXPECT_EQ(Cli("add-slave " + Q(g.P) + " " + Q(kDemo_Esi), out), 0) << out;
}

// Two real processes at once: whichever order they run in, each either added its slave and
// it is in the file, or was refused with the lock message. None is lost silently.
TEST(Safety_Cli, TwoWritersAtOnceLoseNoSlave) {
  TPlayground g;
  std::string out;
  const std::string cmd = "'" + std::string(CFQ_CLI_PATH) + "' add-slave " + Q(g.P) + " " + Q(kDemo_Esi);
  // Both subshells run in the background at once. Each writes its output and its exit status
  // ("$?") to its own files, and wait returns only when both have ended.
  ASSERT_EQ(test::Run_Command("(" + cmd + " > " + Q(g.dir / "a.out") + " 2>&1; echo $? > " + Q(g.dir / "a.rc") +
                                  ") & (" + cmd + " > " + Q(g.dir / "b.out") + " 2>&1; echo $? > " +
                                  Q(g.dir / "b.rc") + ") & wait",
                              out),
            0);
  int added = 0;
  for (const char* who : {"a", "b"}) {
    const std::string rc = test::Read_Bytes(g.dir / (std::string(who) + ".rc"));
    const std::string text = test::Read_Bytes(g.dir / (std::string(who) + ".out"));
    // echo writes the status followed by a newline, so success reads as "0\n".
    if (rc == "0\n") {
      ++added;
      EXPECT_NE(text.find("Added slave"), std::string::npos) << text;
    } else {
      EXPECT_EQ(rc, "2\n") << text;
      EXPECT_NE(text.find("is open in another program"), std::string::npos) << text;
    }
  }
  // Both may succeed if the runs do not overlap; at least one always must.
  EXPECT_GE(added, 1);
  TDevList list;
  TESI_Cache cache;
  Load_Configuration(g.P, list, cache);
  // Each success must have left one more slave in the file than the demo's two, so no added slave
  // was lost.
  EXPECT_EQ(list.size(), 2u + static_cast<std::size_t>(added));
}

}  // namespace
}  // namespace cfq
