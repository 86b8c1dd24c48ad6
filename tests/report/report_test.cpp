/*
 * Checks the HTML commissioning report built from a project folder. Each test copies the Demo
 * example into a temporary folder, edits a file if needed, builds the report and cuts out a
 * section by its heading message with Section. The checks cover the parameters, the slaves, the
 * rules, the data map and the bank files, together with escaping, language texts, empty projects
 * and the CRC-32 used for the banks. Unreadable project files must stop the report before any file
 * is written.
 */
#include <gtest/gtest.h>

#include <regex>

#include "common/atomic_file.h"
#include "compiler/compiler.h"
#include "lang/message_table.h"
#include "report/report.h"
#include "support/test_support.h"

namespace cfq {
namespace {

namespace fs = std::filesystem;

// The demo project copied into `dir`/Demo.
fs::path Demo_Copy(const test::TTemp_Dir& dir) {
  const fs::path folder = dir / "Demo";
  fs::copy(fs::path(CFQ_SOURCE_DIR) / "examples" / "Demo", folder, fs::copy_options::recursive);
  return folder;
}

bool Has(const std::string& html, const std::string& text) { return html.find(text) != std::string::npos; }

// The text of the section that starts with heading `title`, up to the next h2.
std::string Section(const std::string& html, int title) {
  // Returns an empty string when the heading is missing. The search for the end starts after the
  // opening "<h2>" so it finds the next heading, and the last section runs to the end. With
  // headings at 100 and 400 it returns 300 characters from 100.
  const std::size_t start = html.find("<h2>" + Msg(title) + "</h2>");
  if (start == std::string::npos) return {};
  const std::size_t end = html.find("<h2>", start + 4);
  return html.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

class Report : public ::testing::Test {
 protected:
  void SetUp() override { Build_Message_Table(); }
};

TEST_F(Report, DemoProjectHoldsWhatGoesIntoTheDevice) {
  test::TTemp_Dir dir;
  const fs::path demo = Demo_Copy(dir);
  const std::string html = Commissioning_Report(demo, "2026-12-12 10:30");

  // Self-contained: no script, no outside file, the style inline with a print part.
  EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
  // None of these markers may appear, so the page loads nothing from outside itself.
  for (const char* outside : {"<script", "src=", "href=", "@import", "url("}) EXPECT_FALSE(Has(html, outside)) << outside;
  EXPECT_TRUE(Has(html, "<style>"));
  EXPECT_TRUE(Has(html, "@media print"));
  EXPECT_TRUE(Has(html, "<meta charset=\"utf-8\">"));

  EXPECT_TRUE(Has(html, "<h1>" + Msg(2550) + "</h1>"));
  EXPECT_TRUE(Has(html, "<th>" + Msg(2551) + "</th><td>Demo</td>"));
  EXPECT_TRUE(Has(html, "<th>" + Msg(2552) + "</th><td>2026-12-12 10:30</td>"));

  // The parameter section shows the values stored in the Demo ParGen.xml.
  const std::string params = Section(html, 2553);
  EXPECT_TRUE(Has(params, "<th>" + Msg(407) + "</th><td>cfqk41-demo</td>"));
  EXPECT_TRUE(Has(params, "<th>" + Msg(415) + "</th><td>8.8.8.8</td>"));
  EXPECT_TRUE(Has(params, "<th>" + Msg(482) + "</th><td>192.168.0.5</td>"));
  EXPECT_TRUE(Has(params, "<th>" + Msg(498) + "</th><td>1000</td>"));

  const std::string slaves = Section(html, 2554);
  // Slaves in file order, with identity as written in the file.
  const std::size_t first = slaves.find(Msg_Format(2571, {"1", "DIO-8 8-channel digital I/O"}));
  // The second slave has an empty name but still gets its own heading, so the first slave's text
  // can be cut between the two headings.
  const std::size_t second = slaves.find(Msg_Format(2571, {"2", ""}));
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  EXPECT_LT(first, second);
  const std::string slave1 = slaves.substr(first, second - first);
  for (const char* value : {"<td>Demo Devices</td>", "<td>0x00000999</td>", "<td>0x00010008</td>", "<td>0x00010000</td>",
                            "<td>1001</td>", "<td>Cabinet I/O</td>"})
    EXPECT_TRUE(Has(slave1, value)) << value;
  // Process data: the selected PDO, its entry, position and start bit as typed.
  EXPECT_TRUE(std::regex_search(
      slave1, std::regex("#x1A00 Digital inputs</td>.*#x6000</td><td class=\"n\">1</td><td>Inputs</td><td>USINT</td>"
                         "<td class=\"n\">8</td><td class=\"n\">100</td><td class=\"n\">0</td><td>Door switches</td>")));
  EXPECT_TRUE(Has(slave1, "<td>Lamps</td>"));
  // Only the enabled CoE objects, with their settings; the init commands counted.
  EXPECT_TRUE(Has(slave1, "<td>Filter time</td>"));
  EXPECT_TRUE(Has(slave1, "<td class=\"n\">120</td>"));
  // A CoE object that is not enabled is left out of the table.
  EXPECT_FALSE(Has(slave1, "<td>Device type</td>"));
  EXPECT_TRUE(Has(slave1, Msg_Format(2559, {"1"})));

  const std::string rules = Section(html, 2580);
  EXPECT_TRUE(Has(rules, "<h3>" + Msg(1806) + "</h3>"));
  EXPECT_TRUE(Has(rules, "<td>Tank levels</td>"));
  // A disabled rule stays listed, marked with the class "off".
  EXPECT_TRUE(Has(rules, "<tr class=\"off\"><td class=\"n\">3</td>"));  // the disabled rule, greyed
  EXPECT_TRUE(Has(rules, "<td>Alarm horn</td>"));
  EXPECT_TRUE(Has(rules, "<th>" + Msg(1832) + "</th>"));

  // Not compiled yet: the bank files are not listed.
  EXPECT_TRUE(Has(Section(html, 2562), Msg(2568)));
}

// The data map of the saved files: its picture (scaling with the page) and its findings, an
// overlap of stored values marked as an error.
TEST_F(Report, DataMapPictureAndFindings) {
  test::TTemp_Dir dir;
  const fs::path demo = Demo_Copy(dir);
  std::string map = Section(Commissioning_Report(demo, "now"), 2576);
  EXPECT_TRUE(Has(map, "<svg viewBox=\"0 0 "));
  EXPECT_TRUE(Has(map, "<h3>" + Msg(2577) + "</h3>"));
  // The unedited Demo has no error findings.
  EXPECT_FALSE(Has(map, "<li class=\"error\">"));

  // The second slave's input moved onto the first one's byte.
  std::string ecat = test::Read_Bytes(demo / "EtherCAT_Master.xml");
  // 24 is the length of "<Position>101</Position>" (10 + 3 + 11), so exactly the position value is
  // swapped.
  ecat.replace(ecat.find("<Position>101</Position>"), 24, "<Position>100</Position>");
  test::Write_Bytes(demo / "EtherCAT_Master.xml", ecat);
  map = Section(Commissioning_Report(demo, "now"), 2576);
  EXPECT_TRUE(Has(map, "<li class=\"error\">"));
  // Once an error is found, message 2578 is no longer shown.
  EXPECT_FALSE(Has(map, Msg(2578)));
}

TEST_F(Report, BankFilesAreListedOnlyWhileTheyMatchTheProjectFiles) {
  test::TTemp_Dir dir;
  const fs::path demo = Demo_Copy(dir);
  const TCompile_Result compiled = Compile_Configuration(demo);
  Write_Bank_Files(demo, compiled);

  std::string banks = Section(Commissioning_Report(demo, "today"), 2562);
  // After a compile and a bank write, the "not compiled" text goes away.
  EXPECT_FALSE(Has(banks, Msg(2568)));
  const std::string bank1 = test::Read_Bytes(demo / "bin" / "bank1.bin");
  const std::string bank2 = test::Read_Bytes(demo / "bin" / "bank2.bin");
  char crc[16];
  // "0x" plus 8 hex digits and the terminator take 11 bytes, within the 16 of the buffer.
  std::snprintf(crc, sizeof crc, "0x%08X", Crc32(bank1));
  EXPECT_TRUE(Has(banks, "<td class=\"n\">" + std::to_string(bank1.size()) + "</td><td class=\"code\">" + crc));
  std::snprintf(crc, sizeof crc, "0x%08X", compiled.checksum);
  // The overall checksum of the compile is listed as well as each bank's CRC.
  EXPECT_TRUE(Has(banks, crc));
  std::snprintf(crc, sizeof crc, "0x%08X", Crc32(bank2));
  EXPECT_TRUE(Has(banks, "<td class=\"n\">" + std::to_string(bank2.size()) + "</td><td class=\"code\">" + crc));
  EXPECT_TRUE(std::regex_search(banks, std::regex("<td>[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}</td>")));

  // An edit after the compile: the files in bin no longer record the project.
  std::string pargen = test::Read_Bytes(demo / "ParGen.xml");
  // 11 is the length of "cfqk41-demo", so only the device name changes; the banks then no longer
  // match and the "not compiled" text returns.
  pargen.replace(pargen.find("cfqk41-demo"), 11, "cfqk41-edit");
  test::Write_Bytes(demo / "ParGen.xml", pargen);
  banks = Section(Commissioning_Report(demo, "today"), 2562);
  EXPECT_TRUE(Has(banks, Msg(2568)));
}

TEST_F(Report, TypedTextsAreEscapedAndTheLanguageApplies) {
  test::TTemp_Dir dir;
  const fs::path demo = Demo_Copy(dir);
  std::string rules = test::Read_Bytes(demo / "ModbusTCPM_SetAccess.xml");
  // The file holds the text already escaped, so it reads back as raw markup, and the report must
  // escape it again.
  rules.replace(rules.find("Tank levels"), 11, "&lt;script&gt;alert(1)&lt;/script&gt; &amp; &quot;q&quot;");
  test::Write_Bytes(demo / "ModbusTCPM_SetAccess.xml", rules);
  // The pilcrows and the CRLF around the text must not reach the heading.
  Apply_Language_Text("STR2550 = \xC2\xB6Rapporto di messa in servizio\xC2\xB6\r\n");

  const std::string html = Commissioning_Report(demo, "oggi");
  EXPECT_FALSE(Has(html, "<script>"));
  EXPECT_TRUE(Has(html, "<td>&lt;script&gt;alert(1)&lt;/script&gt; &amp; &quot;q&quot;</td>"));
  EXPECT_TRUE(Has(html, "<h1>Rapporto di messa in servizio</h1>"));
}

TEST_F(Report, UnreadableProjectFilesStopTheReportAndWriteNothing) {
  struct TCase {
    const char* name;
    const char* file;
    std::string content;
  };
  const std::vector<TCase> cases = {
      {"EtherCAT file not well-formed", "EtherCAT_Master.xml", "<EtherCAT_Master><x></EtherCAT_Master>"},
      {"parameters not well-formed", "ParGen.xml", "<Par_Gen>"},
      {"a rule without a required attribute", "ModbusTCPM_SetAccess.xml",
       "<R><Modbus_Read><row IP_Address=\"1.2.3.4\"/></Modbus_Read></R>"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::TTemp_Dir dir;
    const fs::path demo = Demo_Copy(dir);
    test::Write_Bytes(demo / c.file, c.content);
    // Each damaged file raises TReport_Stop, and no report file is left behind.
    EXPECT_THROW(Write_Commissioning_Report(demo, Report_File_Of(demo), "now"), TReport_Stop);
    EXPECT_FALSE(fs::exists(Report_File_Of(demo)));
  }
}

TEST_F(Report, EmptyProjectSaysSoInsteadOfEmptyTables) {
  test::TTemp_Dir dir;
  fs::create_directory(dir / "Empty");
  // A folder with no project files still produces a report.
  const std::string html = Commissioning_Report(dir / "Empty", "now");
  EXPECT_TRUE(Has(html, Msg(2555)));
  EXPECT_TRUE(Has(Section(html, 2580), Msg(2561)));
  // Each empty part shows its own message in place of an empty table.
  EXPECT_TRUE(Has(Section(html, 2562), Msg(2568)));
}

TEST(Report_Crc32, KnownValues) {
  EXPECT_EQ(Crc32(""), 0u);
  // "123456789" gives the standard CRC-32 check value, and the empty string gives 0.
  EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(Crc32("The quick brown fox jumps over the lazy dog"), 0x414FA339u);
}

}  // namespace
}  // namespace cfq
