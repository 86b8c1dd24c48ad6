/*
 * Tests the update core without the dialog: the XML script for each option, the echo retry loop
 * Send_Ping, the check for a missing updater or firmware file, IPv4 target parsing and, where the
 * system allows it, a real ICMP echo to loopback. Script fills a TUpdate_Script with fixed paths
 * so the expected file names can be written out in full. TScripted_Client and TFailing_Client take
 * the place of the network, and Fake_Env connects them to a shared clock that waiting and sleeping
 * advance.
 */
#include <gtest/gtest.h>

#include <deque>

#include "common/xml_doc.h"
#include "support/test_support.h"
#include "update/echo_client.h"
#include "update/send_ping.h"
#include "update/update_script.h"

namespace cfq {
namespace {

using test::TTemp_Dir;

TUpdate_Script Script(int option, bool read_back) {
  TUpdate_Script s;
  s.maker_address = "www.example.com";
  s.ip_address_dev = "192.168.002.205";
  s.option = option;
  s.read_back = read_back;
  s.master_path = "/ws/MASTER";
  s.project_path = "/ws/PROJECTS/P1";
  return s;
}

// Collects the Operation children of the root's Operations element in document order.
std::vector<pugi::xml_node> Operations(const pugi::xml_document& doc) {
  std::vector<pugi::xml_node> ops;
  for (pugi::xml_node o : Xml_Root(doc).child("Operations").children("Operation")) ops.push_back(o);
  return ops;
}

TEST(Update_Script, OperationsPerOption) {
  struct TCase {
    const char* name;
    int option;
    std::vector<std::string> files;
    std::vector<std::string> go_to_app_after;
  };
  // There is one operation per file: the firmware file from the master folder, then bank1 and
  // bank2 from the project's bin folder, and only the last operation has Ope_GoToApp_After set to
  // 1.
  const TCase cases[] = {
      {"both", Update_Firmware_And_Configuration,
       {"/ws/MASTER/SimQK41.sim", "/ws/PROJECTS/P1/bin/bank1.bin", "/ws/PROJECTS/P1/bin/bank2.bin"}, {"0", "0", "1"}},
      {"firmware", Update_Firmware, {"/ws/MASTER/SimQK41.sim"}, {"1"}},
      {"configuration", Update_Configuration,
       {"/ws/PROJECTS/P1/bin/bank1.bin", "/ws/PROJECTS/P1/bin/bank2.bin"}, {"0", "1"}},
  };
  for (const TCase& c : cases) {
    pugi::xml_document doc;
    Load_Xml_Bytes(doc, Update_Script_Xml(Script(c.option, true)), "script");
    auto ops = Operations(doc);
    ASSERT_EQ(ops.size(), c.files.size()) << c.name;
    for (std::size_t i = 0; i < ops.size(); ++i) {
      EXPECT_EQ(Xml_Text(ops[i].child("Ope_FileName")), c.files[i]) << c.name;
      EXPECT_EQ(Xml_Text(ops[i].child("Ope_GoToApp_After")), c.go_to_app_after[i]) << c.name;
      EXPECT_EQ(Xml_Text(ops[i].child("Ope_Read_Back")), "1") << c.name;
    }
  }
}

TEST(Update_Script, ExactTree) {
  pugi::xml_document doc;
  Load_Xml_Bytes(doc, Update_Script_Xml(Script(Update_Firmware_And_Configuration, false)), "script");
  pugi::xml_node root = Xml_Root(doc);
  EXPECT_STREQ(root.name(), "Ethernet_Update");
  std::vector<std::string> names, texts;
  for (pugi::xml_node c : root.children()) names.push_back(c.name());
  // The order of the children is compared, not only their presence, so a reordered element fails
  // the test.
  EXPECT_EQ(names, (std::vector<std::string>{"Version", "Title", "IP_Address_Dev", "Application_Port", "Boot_Port",
                                              "Boot_Port_Sec", "Address_Protection", "Protections", "Operations"}));
  EXPECT_EQ(Xml_Text(root.child("Title")), "www.example.com - CFQK41 Ethernet Update");
  EXPECT_EQ(Xml_Text(root.child("IP_Address_Dev")), "192.168.002.205") << "as typed";
  EXPECT_EQ(Xml_Text(root.child("Protections").child("Protection")), "0x473");
  auto ops = Operations(doc);
  ASSERT_EQ(ops.size(), 3u);
  names.clear();
  for (pugi::xml_node c : ops[0].children()) {
    names.push_back(c.name());
    texts.push_back(Xml_Text(c));
  }
  EXPECT_EQ(names, (std::vector<std::string>{
                       "Ope_Protection_Enabled", "Ope_GoToBoot_Before", "Ope_GoToApp_Before", "Ope_IP_Address",
                       "Ope_Port", "Ope_Port_Sec", "Ope_Erase_Memory", "Ope_FileName", "Ope_Start_Address",
                       "Ope_Memory_Type", "Ope_Bank_Type", "Ope_Read_Back", "Ope_Write_CSS", "Ope_Address_CSS",
                       "Ope_Command_CSS", "Ope_Write_Internal_Data", "Ope_WID_Address", "Ope_WID_Command",
                       "Ope_WID_Data", "Ope_GoToApp_After"}));
  EXPECT_EQ(texts, (std::vector<std::string>{"", "0", "0", "", "2008", "2007", "0", "/ws/MASTER/SimQK41.sim",
                                              "0x8000", "0", "1", "0", "1", "0x07A00", "0x02", "0", "0x07810",
                                              "0x02", "0x00, 0x00, 0x00, 0x01", "0"}));
  // Only the listed fields of the two configuration operations are checked.
  EXPECT_EQ(Xml_Text(ops[1].child("Ope_Start_Address")), "0x07000");
  EXPECT_EQ(Xml_Text(ops[2].child("Ope_Start_Address")), "0x80000");
  EXPECT_EQ(Xml_Text(ops[2].child("Ope_Bank_Type")), "2");
  EXPECT_EQ(Xml_Text(ops[2].child("Ope_Write_CSS")), "0");
  // With read_back false every operation has Ope_Read_Back "0", where the per-option test above
  // gets "1".
  for (auto& o : ops) EXPECT_EQ(Xml_Text(o.child("Ope_Read_Back")), "0");
}

// A scripted device on a fake clock: each request takes `reply_ms` when answered, the full
// 400 ms wait when not.
class TScripted_Client : public TEcho_Client {
 public:
  TScripted_Client(std::int64_t& clock, std::function<bool(int)> answers) : clock_(clock), answers_(std::move(answers)) {}
  // Records the target, asks answers_ with the running request index, and advances the shared
  // clock by 3 ms for an answer or by the full timeout otherwise.
  std::size_t Echo(const std::string& target, int timeout_ms, const std::function<void()>&) override {
    targets.push_back(target);
    const bool answer = answers_(requests++);
    clock_ += answer ? 3 : timeout_ms;
    return answer ? 89 : 0;
  }
  int requests = 0;
  std::vector<std::string> targets;

 private:
  // Held by reference so that the environment's now_ms and sleep_ms see the same time.
  std::int64_t& clock_;
  std::function<bool(int)> answers_;
};

class TFailing_Client : public TEcho_Client {
 public:
  std::size_t Echo(const std::string&, int, const std::function<void()>&) override { throw TEcho_Error("bad"); }
};

TPing_Env Fake_Env(TEcho_Client& client, std::int64_t& clock) {
  TPing_Env env;
  env.client = &client;
  env.now_ms = [&clock] { return clock; };
  env.sleep_ms = [&clock](int ms) { clock += ms; };
  env.process_messages = [] {};
  return env;
}

TEST(Send_Ping, ScriptedDevices) {
  {
    std::int64_t clock = 1000;
    // Only odd-numbered requests are answered, and the check still succeeds with Ping_Reply after
    // four requests, starting from a clock of 1000.
    TScripted_Client every_other(clock, [](int n) { return n % 2 == 1; });
    int res = -1;
    EXPECT_TRUE(Send_Ping("10.0.0.1", Fake_Env(every_other, clock), res));
    EXPECT_EQ(res, Ping_Reply);
    EXPECT_EQ(every_other.requests, 4);
    EXPECT_EQ(every_other.targets.front(), "10.0.0.1");
  }
  {
    std::int64_t clock = 0;
    // Only the first request is answered; later ones time out until the clock passes 5000 ms,
    // overshooting by less than one 400 ms wait plus 10.
    TScripted_Client once(clock, [](int n) { return n == 0; });
    int res = -1;
    EXPECT_FALSE(Send_Ping("10.0.0.1", Fake_Env(once, clock), res));
    EXPECT_EQ(res, Ping_Timeout) << "the last answer was a time-out: message 1636";
    EXPECT_GT(clock, 5000);
    EXPECT_LT(clock, 5000 + 400 + 10);
  }
  {
    std::int64_t clock = 0;
    TFailing_Client bad;
    int res = -1;
    // A client that throws on every request ends the check with Ping_No_Answer.
    EXPECT_FALSE(Send_Ping("1.2.3", Fake_Env(bad, clock), res));
    EXPECT_EQ(res, Ping_No_Answer) << "an unusable address: message 1637";
  }
}

TEST(Send_Ping, StopEndsTheCheckAtOnce) {
  std::int64_t clock = 0;
  TScripted_Client answers(clock, [](int) { return true; });
  TPing_Env env = Fake_Env(answers, clock);
  // The window closes while the first request is in flight.
  env.stopped = [&answers] { return answers.requests >= 1; };
  int res = -1;
  EXPECT_FALSE(Send_Ping("10.0.0.1", env, res));
  EXPECT_EQ(answers.requests, 1);
}

TEST(Update_Script, MissingFiles) {
  TTemp_Dir dir;
  const std::filesystem::path updater = dir / "Ethernet_Update";
  const std::filesystem::path master = dir / "MASTER";
  struct TCase {
    const char* name;
    bool updater, executable, firmware;
    int option;
    std::vector<int> missing;
  };
  // The updater must exist and be executable for every option, while the firmware file is needed
  // only when the option includes firmware; 2054 is listed before 2055.
  const TCase cases[] = {
      {"all there", true, true, true, Update_Firmware_And_Configuration, {}},
      {"no updater", false, false, true, Update_Firmware, {2054}},
      {"updater not executable", true, false, true, Update_Configuration, {2054}},
      {"no firmware, firmware chosen", true, true, false, Update_Firmware_And_Configuration, {2055}},
      {"no firmware, configuration only", true, true, false, Update_Configuration, {}},
      {"neither", false, false, false, Update_Firmware, {2054, 2055}},
  };
  for (const TCase& c : cases) {
    // The folder is emptied and rebuilt for each case, so files left by an earlier case do not
    // count.
    std::filesystem::remove_all(dir.path());
    std::filesystem::create_directories(master);
    if (c.updater) {
      test::Write_Bytes(updater, "#!/bin/sh\n");
      // Owner-read permission alone leaves the updater present but not executable, and that counts
      // as missing.
      std::filesystem::permissions(updater, c.executable ? std::filesystem::perms::owner_all
                                                         : std::filesystem::perms::owner_read);
    }
    if (c.firmware) test::Write_Bytes(master / "SimQK41.sim", "image");
    TUpdate_Script s = Script(c.option, true);
    s.master_path = master;
    std::vector<int> what;
    for (const TMissing_Update_File& m : Missing_Update_Files(s, updater)) {
      what.push_back(m.what);
      EXPECT_EQ(m.file, m.what == 2054 ? updater : master / "SimQK41.sim") << c.name;
    }
    EXPECT_EQ(what, c.missing) << c.name;
  }
}

TEST(Echo_Client, TargetParsing) {
  EXPECT_EQ(Parse_Echo_Target("127.0.0.1"), 0x7F000001u);
  // Octets with leading zeros are read as decimal, so 010 is 10, not 8.
  EXPECT_EQ(Parse_Echo_Target("010.001.000.001"), 0x0A010001u) << "leading zeros are decimal";
  // Rejected inputs: the wrong number of parts, a value over 255, letters, an empty part, a
  // leading space and a four-digit part.
  for (const char* bad : {"", "1.2.3", "1.2.3.4.5", "256.1.1.1", "a.b.c.d", "1..2.3", " 1.2.3.4", "1.2.3.0004"})
    EXPECT_THROW(Parse_Echo_Target(bad), TEcho_Error) << bad;
}

TEST(Echo_Client, RealEchoToLoopback) {
  TIcmp_Echo_Client client;
  int idles = 0;
  std::size_t data = 0;
  try {
    data = client.Echo("127.0.0.1", 400, [&] { ++idles; });
  } catch (const TEcho_Error& e) {
    // Opening an ICMP socket can need permissions the host does not grant; the test is skipped
    // then instead of failing.
    GTEST_SKIP() << "ICMP sockets are not allowed here: " << e.what();
  }
  EXPECT_EQ(data, 89u);
  int res = 0;
  // Real_Ping_Env connects the same client with real time, so the full retry loop runs once over
  // the network.
  EXPECT_TRUE(Send_Ping("127.0.0.1", Real_Ping_Env(client, [] {}), res));
  EXPECT_EQ(res, Ping_Reply);
}

}  // namespace
}  // namespace cfq
