/*
 * Builds the commissioning report as one HTML string. Commissioning_Report loads the project's
 * parameter, EtherCAT master and Modbus rules files, and loads the memory map only when the rules
 * loaded with neither error nor warning. Any load failure becomes TReport_Stop. The function then
 * appends a header and the sections in a fixed order through a TPage, which only accumulates
 * markup. Headings, notes and key/value cells must arrive already escaped through Html or M,
 * whereas Grid_Row escapes cell text itself, so grid callers pass raw text. The bank section
 * recompiles the project and lists the bank files only when their bytes equal that compile.
 */
#include "report/report.h"

#include <array>
#include <ctime>
#include <optional>
#include <vector>

#include "common/atomic_file.h"
#include "common/sw_info.h"
#include "common/text_util.h"
#include "compiler/compiler.h"
#include "datamap/memory_map.h"
#include "ecat/ecat_master_file.h"
#include "lang/message_table.h"
#include "modbus/modbus_csv.h"
#include "modbus/modbus_rules.h"
#include "params/pargen.h"
#include "project/workspace.h"

namespace cfq {

namespace {

// The stylesheet is inline so the page needs no outside files. The @page rule and the print block
// size it for A4, and the thead rule repeats table headers on each printed page.
constexpr const char* kStyle = R"(
:root{color-scheme:light}
body{font-family:"Segoe UI",Roboto,"Helvetica Neue",Arial,sans-serif;color:#1d2330;background:#fff;
  max-width:1160px;margin:28px auto;padding:0 20px;font-size:14px;line-height:1.4}
header{border-bottom:3px solid #1e5aa8;padding-bottom:10px;margin-bottom:18px}
h1{font-size:26px;margin:0;color:#1e5aa8}
.project{font-size:20px;font-weight:600;margin:4px 0 8px}
h2{font-size:19px;margin:28px 0 8px;padding-bottom:3px;border-bottom:1px solid #c9d1dc;color:#1e5aa8}
h3{font-size:16px;margin:18px 0 6px}
h4{font-size:14px;margin:12px 0 4px;color:#3a4556}
table{border-collapse:collapse;margin:4px 0 12px;font-size:12.5px}
table.grid{width:100%}
th,td{border:1px solid #c9d1dc;padding:3px 7px;text-align:left;vertical-align:top}
thead th{background:#e8eef6;font-weight:600}
table.kv th{background:#f3f6fa;font-weight:normal;min-width:260px}
tr.off td{color:#8a94a3;background:#f7f8fa}
td.n{text-align:right;font-variant-numeric:tabular-nums;white-space:nowrap}
td.code{font-family:Consolas,"DejaVu Sans Mono",monospace;white-space:nowrap}
p.note{color:#4a5568;margin:4px 0 10px}
section.slave{margin-bottom:8px}
div.map{break-inside:avoid}
div.map svg{max-width:100%;height:auto}
ul.findings{margin:4px 0 12px;padding-left:20px;font-size:12.5px}
ul.findings li.error{color:#b3261e}
footer{margin-top:30px;border-top:1px solid #c9d1dc;padding-top:6px;color:#6b7380;font-size:12px}
@page{size:A4;margin:14mm 12mm}
@media print{
  body{max-width:none;margin:0;padding:0;font-size:10pt}
  h1{font-size:18pt} h2{font-size:13pt;break-after:avoid} h3,h4{break-after:avoid}
  table{font-size:8.5pt} tr{break-inside:avoid} thead{display:table-header-group}
  th,td{padding:2px 4px}
}
)";

// Escapes the five characters that matter in HTML text and attribute values. Every other byte,
// including UTF-8 multibyte sequences, is copied as is. Example: a<b & "c" becomes a&lt;b &amp;
// &quot;c&quot;.
std::string Html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// Returns a message table text, escaped for direct use in markup.
std::string M(int index) { return Html(Msg(index)); }

// Picks one of two message texts for true and false, already escaped.
std::string Yes_No(bool on) { return M(on ? 2569 : 2570); }

// A cell: its class ("" plain, "n" number, "code" index) and its text, escaped here.
struct TCell {
  std::string text;
  // cls points at a string literal. An empty string means the cell gets no class attribute.
  const char* cls = "";
};

// TPage appends straight to `out` and does not track which elements are open. Callers must pair
// each Grid_Head with Grid_End and open each section element they close.
class TPage {
 public:
  std::string out;

  // The text must already be escaped; Heading adds no escaping.
  void Heading(int level, const std::string& escaped) {
    out += "<h" + std::to_string(level) + ">" + escaped + "</h" + std::to_string(level) + ">\n";
  }
  void Note(const std::string& escaped) { out += "<p class=\"note\">" + escaped + "</p>\n"; }

  // A table of label / value rows.
  void Key_Values(const std::vector<std::pair<std::string, std::string>>& rows) {
    out += "<table class=\"kv\">\n";
    // Labels and values go in unescaped, so callers pass results of M, Html or Yes_No. This lets a
    // value carry markup such as &mdash;.
    for (const auto& [label, value] : rows) out += "<tr><th>" + label + "</th><td>" + value + "</td></tr>\n";
    out += "</table>\n";
  }

  void Grid_Head(const std::vector<int>& titles) {
    out += "<table class=\"grid\"><thead><tr>";
    // Titles are message indexes, looked up and escaped here.
    for (int t : titles) out += "<th>" + M(t) + "</th>";
    out += "</tr></thead><tbody>\n";
  }
  // When `off` is set, the row gets the tr.off style and appears greyed; rules that are not
  // enabled use this.
  void Grid_Row(const std::vector<TCell>& cells, bool off = false) {
    out += off ? "<tr class=\"off\">" : "<tr>";
    for (const TCell& c : cells) {
      // A non-empty class gives a td element with that class attribute; an empty one gives a plain
      // td.
      out += *c.cls ? std::string("<td class=\"") + c.cls + "\">" : std::string("<td>");
      out += Html(c.text) + "</td>";
    }
    out += "</tr>\n";
  }
  void Grid_End() { out += "</tbody></table>\n"; }
};

// An absent optional value shows as an empty cell.
std::string Opt(const std::optional<std::string>& s) { return s.value_or(std::string()); }

// Joins four consecutive fields starting at `first` with dots. This relies on the enum listing the
// four parts in order. Example: fields holding a, b, c and d give a.b.c.d.
std::string Octets(const TParGen& p, TParGen_Field first) {
  std::string s;
  for (int k = 0; k < 4; ++k) {
    if (k) s += '.';
    s += p[static_cast<TParGen_Field>(first + k)];
  }
  return s;
}

void Parameters_Section(TPage& page, const TParGen& p) {
  page.Heading(2, M(2553));
  page.Heading(3, M(406));
  page.Key_Values({{M(407), Html(p[Eth_Conn_Device_Name])},
                   {M(409), Yes_No(p.Flag(Eth_Conn_DHCP_Cable))},
                   {M(413), Yes_No(p.Flag(Eth_Conn_Enable_DNS))},
                   {M(415), Html(Octets(p, Eth_Conn_Primary_DNS1))},
                   {M(420), Html(Octets(p, Eth_Conn_Secondary_DNS1))}});
  page.Heading(3, M(1344));
  page.Key_Values({{M(1345), Yes_No(p.Flag(ETHERCAT_MASTER_CLEAR_DATA_ON_FAULT))},
                   {M(1347), Yes_No(p.Flag(ETHERCAT_MASTER_AUTO_RESET_ON_FAILS))}});
  page.Heading(3, M(481));
  page.Key_Values({{M(482), Html(Octets(p, Modbus_TCP_Master_IP1))},
                   {M(487), Html(Octets(p, Modbus_TCP_Master_SM1))},
                   {M(492), Yes_No(p.Flag(Modbus_TCP_Master_EN_GAT)) + " &mdash; " + Html(Octets(p, Modbus_TCP_Master_GAT1))},
                   {M(498), Html(p[Modbus_TCP_Master_TimeOut])},
                   {M(500), Html(p[Modbus_TCP_Master_Cyclic])}});
  page.Heading(3, M(1349));
  std::vector<std::pair<std::string, std::string>> plc = {{M(1350), Yes_No(p.Flag(PLC_ENABLE))}};
  // The PLC type row appears only when the PLC flag is set.
  if (p.Flag(PLC_ENABLE)) plc.emplace_back(M(1352), Html(p[PLC_TYPE]));
  page.Key_Values(plc);
}

void Process_Data_Table(TPage& page, int title, const std::optional<std::vector<TSaved_PD>>& list) {
  page.Heading(4, M(title));
  // An absent list and an empty list both give the same note instead of a table.
  if (!list || list->empty()) {
    page.Note(M(2572));
    return;
  }
  page.Grid_Head({2557, 5343, 5374, 5375, 5344, 5345, 5346, 5347, 5348, 5349});
  for (const TSaved_PD& pd : *list) {
    // The PDO cell, index then name, repeats on every entry row of that PDO.
    const std::string pdo = pd.Index + " " + pd.Name;
    // The slot number shows only when Is_Slot is exactly "1"; otherwise the cell is empty.
    const std::string slot = Opt(pd.Is_Slot) == "1" ? pd.Slot_Number : std::string();
    // A PDO with no entries still gets one row with blank entry columns, so it still appears in
    // the record.
    if (pd.Entry_List.empty()) page.Grid_Row({{pdo, "code"}, {slot, "n"}, {}, {}, {}, {}, {}, {}, {}, {}});
    for (const TSaved_PD_Entry& e : pd.Entry_List)
      page.Grid_Row({{pdo, "code"},
                     {slot, "n"},
                     {e.Index, "code"},
                     {e.SubIndex, "n"},
                     {e.Name},
                     {e.Datatype},
                     {e.Bit_Len, "n"},
                     {Opt(e.Position), "n"},
                     {Opt(e.StartBit), "n"},
                     {Opt(e.Mnemonic)}});
  }
  page.Grid_End();
}

void CoE_Table(TPage& page, const TSaved_CoE& coe) {
  page.Heading(4, M(2558));
  std::vector<const TSaved_CoE_Object*> enabled;
  // Only objects whose Enable is exactly "1" are listed. An absent object list counts as none
  // enabled.
  if (coe.CoE_Object_List)
    for (const TSaved_CoE_Object& o : *coe.CoE_Object_List)
      if (Opt(o.Enable) == "1") enabled.push_back(&o);
  if (enabled.empty()) {
    page.Note(M(2560));
  } else {
    page.Grid_Head({5374, 5375, 5376, 5377, 5378, 5379, 5380, 5381, 5382, 5383, 5384, 5385, 5386, 5387, 5388});
    // Left unescaped, unlike Yes_No, because Grid_Row escapes cell text itself.
    auto flag = [](const std::optional<std::string>& f) { return Msg(Opt(f) == "1" ? 2569 : 2570); };
    for (const TSaved_CoE_Object* o : enabled)
      page.Grid_Row({{o->Index, "code"},
                     {o->SubIndex, "n"},
                     {o->Name},
                     {o->BitLength, "n"},
                     {o->Access},
                     {Opt(o->PositionRead), "n"},
                     {Opt(o->BitAddressRead), "n"},
                     {Opt(o->TimeRead), "n"},
                     {Opt(o->PositionWrite), "n"},
                     {Opt(o->BitAddressWrite), "n"},
                     {flag(o->OnChangeWrite)},
                     {flag(o->OnCMDWrite)},
                     {flag(o->OnTimerWrite)},
                     {Opt(o->TimeWrite), "n"},
                     {Opt(o->Mnemonic)}});
    page.Grid_End();
  }
  // The init command count is printed even when no object is enabled. The formatted text is
  // escaped as a whole.
  page.Note(Html(Msg_Format(2559, {std::to_string(coe.InitCmd_List.size())})));
}

void Slaves_Section(TPage& page, const TSaved_Master& master) {
  page.Heading(2, M(2554));
  if (master.Devices.empty()) {
    page.Note(M(2555));
    return;
  }
  // k numbers the slaves from 1 in file order for their headings.
  int k = 0;
  for (const TSaved_Device& d : master.Devices) {
    ++k;
    page.out += "<section class=\"slave\">\n";
    page.Heading(3, Html(Msg_Format(2571, {std::to_string(k), d.Device_Name})));
    // Enable is compared with "True" here, unlike the "1" flags of process data and CoE objects.
    // Any other text shows as off.
    page.Key_Values({{M(5328), Yes_No(Opt(d.Enable) == "True")},
                     {M(5330), Html(d.Vendor_Name)},
                     {M(2556), Html(d.Vendor_ID)},
                     {M(5331), Html(d.Product_Code)},
                     {M(5332), Html(d.Revision_Number)},
                     {M(5333), Html(Opt(d.Node_Address))},
                     {M(5334), Html(Opt(d.Mnemonic))}});
    Process_Data_Table(page, 5307, d.ProcessData_List_Input);
    Process_Data_Table(page, 5308, d.ProcessData_List_Output);
    // The CoE table appears only for devices with CoE data saved.
    if (d.CoE) CoE_Table(page, *d.CoE);
    page.out += "</section>\n";
  }
}

// Right alignment is decided by the column's attribute name; a column whose name is not in this
// list is left-aligned.
bool Is_Number_Column(TModbus_List list, int col) {
  const std::string_view a = Modbus_Attribute(list, col);
  for (std::string_view n : {"Port", "Slave_ID", "Address", "NPoint", "PollTime", "MaxError", "Position", "Bit"})
    if (a == n) return true;
  return false;
}

void Rules_Table(TPage& page, int title, const TModbus_Table& table) {
  page.Heading(3, M(title));
  // Read and write tables keep the IP address and the enable flag in different columns, chosen by
  // which list this table is.
  const int c_ip = table.list == TModbus_List::Read ? R_IP_Address : W_IP_Address;
  const int c_enable = table.list == TModbus_List::Read ? R_Enable : W_Enable;
  // Rules start at row 1. A blank IP address there gives a note instead of a table.
  if (Trim_Text(table.Cell(1, c_ip)).empty()) {
    page.Note(M(2561));
    return;
  }
  // Column 0's title heads the row-number cell. After it, only the columns Is_Modbus_Csv_Column
  // accepts are shown, and `columns` keeps their indexes in step with `titles`.
  std::vector<int> titles = {Modbus_Column_Title(table.list, 0)};
  std::vector<int> columns;
  for (int col = 1; col < table.Columns(); ++col)
    if (Is_Modbus_Csv_Column(table.list, col)) {
      titles.push_back(Modbus_Column_Title(table.list, col));
      columns.push_back(col);
    }
  page.Grid_Head(titles);
  for (int r = 1; r <= Modbus_Rule_Rows; ++r) {
    // Listing stops at the first row whose trimmed IP address is blank, even if later rows hold
    // addresses. Example: IP addresses in rows 1, 2 and 4 give two rows.
    if (Trim_Text(table.Cell(r, c_ip)).empty()) break;
    std::vector<TCell> cells = {{std::to_string(r), "n"}};
    for (int col : columns) cells.push_back({table.Cell(r, col), Is_Number_Column(table.list, col) ? "n" : ""});
    // Any enable text other than Y, after trimming, greys the row.
    page.Grid_Row(cells, Trim_Text(table.Cell(r, c_enable)) != "Y");
  }
  page.Grid_End();
}

void Rules_Section(TPage& page, const TModbus_Rules& rules) {
  page.Heading(2, M(2580));
  Rules_Table(page, 1806, rules.read);
  Rules_Table(page, 1807, rules.write);
}

// A missing file, a non-regular file and an unreadable one all give nullopt, so the caller treats
// them alike.
std::optional<std::string> Read_Small_File(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
  try {
    return Read_File(file);
  } catch (const TFile_Error&) {
    return std::nullopt;
  }
}

// Gives fixed-width, upper-case hex with a 0x prefix, filling digits from the last one backwards.
// Example: 0x1A3 gives 0x000001A3.
std::string Hex32(std::uint32_t v) {
  static const char* digits = "0123456789ABCDEF";
  std::string s = "0x00000000";
  for (int i = 9; i >= 2; --i, v >>= 4) s[static_cast<std::size_t>(i)] = digits[v & 0xF];
  return s;
}

// The picture scales with the page: the SVG gets a viewBox of its own width and height.
std::string Scalable_Svg(std::string svg) {
  // Finds the first occurrence of the attribute anywhere in the text and returns what lies between
  // its opening quote and the next quote. An absent attribute gives an empty string.
  auto attribute = [&svg](const char* name) {
    const std::string key = std::string(" ") + name + "=\"";
    const std::size_t at = svg.find(key);
    if (at == std::string::npos) return std::string();
    const std::size_t start = at + key.size();
    return svg.substr(start, svg.find('"', start) - start);
  };
  const std::string w = attribute("width"), h = attribute("height");
  const std::size_t open = svg.find("<svg ");
  // The viewBox is inserted right after "<svg " only when both sizes were found and no viewBox is
  // present. Example: <svg width="800" height="300"> becomes <svg viewBox="0 0 800 300"
  // width="800" height="300">.
  if (!w.empty() && !h.empty() && open != std::string::npos && svg.find("viewBox") == std::string::npos)
    svg.insert(open + 5, "viewBox=\"0 0 " + w + " " + h + "\" ");
  return svg;
}

void Data_Map_Section(TPage& page, const TMemory_Map& map) {
  page.Heading(2, M(2576));
  page.Note(Html(Map_Summary(map)));
  // The SVG is embedded inline and unescaped, so the picture travels inside the one page.
  page.out += "<div class=\"map\">" + Scalable_Svg(Memory_Map_Svg(map)) + "</div>\n";
  page.Heading(3, M(2577));
  if (map.Findings.empty()) {
    page.Note(M(2578));
    return;
  }
  page.out += "<ul class=\"findings\">\n";
  // Error-level findings get the error class and show in red; other levels stay plain.
  for (const TMap_Finding& f : map.Findings)
    page.out += std::string("<li") + (f.Level == TFinding_Level::Error ? " class=\"error\"" : "") + ">" +
                Html(Finding_Line(f)) + "</li>\n";
  page.out += "</ul>\n";
}

void Bank_Section(TPage& page, const std::filesystem::path& folder) {
  page.Heading(2, M(2562));
  // Listed only when they are what compiling the current files gives now.
  std::optional<TCompile_Result> compiled;
  try {
    // Any exception from compiling leaves `compiled` empty, which sends the section to the note
    // below.
    compiled = Compile_Configuration(folder);
  } catch (const std::exception&) {  // TCompile_Stop, TFile_Error: nothing current to list
  }
  const std::optional<std::string> bank1 = Read_Small_File(Bank1_File(folder));
  const std::optional<std::string> bank2 = Read_Small_File(Bank2_File(folder));
  // Both bank files must exist and equal the fresh compile byte for byte. Otherwise the section
  // shows only a note.
  if (!compiled || !bank1 || !bank2 || *bank1 != compiled->bank1 || *bank2 != compiled->bank2) {
    page.Note(M(2568));
    return;
  }
  std::error_code ec1, ec2;
  const auto t1 = std::filesystem::last_write_time(Bank1_File(folder), ec1);
  const auto t2 = std::filesystem::last_write_time(Bank2_File(folder), ec2);
  std::string when;
  if (!ec1 && !ec2) {
    // The newer of the two write times is shown. If either time cannot be read, the date cell
    // stays empty.
    const auto latest = std::chrono::file_clock::to_sys(t1 > t2 ? t1 : t2);
    // The file_clock time is converted to a system_clock time and then cast to system_clock's own
    // duration, the type Local_Time_Text takes.
    when = Local_Time_Text(std::chrono::time_point_cast<std::chrono::system_clock::duration>(latest));
  }
  page.Grid_Head({2563, 2564, 2565, 2566, 2567});
  // Both rows show the CRC-32 of the file bytes. The compile's checksum appears only in bank1's
  // row.
  page.Grid_Row({{"bin/bank1.bin", "code"},
                 {std::to_string(bank1->size()), "n"},
                 {Hex32(Crc32(*bank1)), "code"},
                 {Hex32(compiled->checksum), "code"},
                 {when}});
  page.Grid_Row({{"bin/bank2.bin", "code"}, {std::to_string(bank2->size()), "n"}, {Hex32(Crc32(*bank2)), "code"}, {}, {when}});
  page.Grid_End();
}

}  // namespace

std::uint32_t Crc32(std::string_view bytes) {
  // The byte table is built once, on first use. Each entry is the byte value run through eight
  // shift-and-XOR steps with the reflected polynomial.
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  std::uint32_t crc = 0xFFFFFFFFu;
  // Each byte updates the register with one table lookup. The all-ones start value and final XOR
  // make empty input give 0 and "123456789" give 0xCBF43926.
  for (char ch : bytes) crc = table[(crc ^ static_cast<unsigned char>(ch)) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

std::string Local_Time_Text(std::chrono::system_clock::time_point moment) {
  const std::time_t t = std::chrono::system_clock::to_time_t(moment);
  std::tm tm{};
  // localtime_r (POSIX) fills the caller's tm instead of the shared static buffer localtime uses.
  // strftime's returned count gives the string length.
  localtime_r(&t, &tm);
  char buf[32];
  const std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm);
  return std::string(buf, n);
}

std::filesystem::path Report_File_Of(const std::filesystem::path& project_folder) {
  return project_folder / "Commissioning_Report.html";
}

std::string Commissioning_Report(const std::filesystem::path& project_folder, const std::string& created) {
  TParGen parameters;
  TSaved_Master master;
  TModbus_Load_Result rules;
  TMemory_Map map;
  try {
    parameters = Load_ParGen(project_folder / kParGen_File_Name);
    master = Read_EtherCAT_Master(project_folder / kEtherCAT_Master_File_Name);
    rules = Load_Modbus_Rules(project_folder / kModbus_Rules_File_Name);
    // The map is built only from rules that loaded cleanly. Otherwise it stays
    // default-constructed, and the checks below stop the report anyway.
    if (rules.error.empty() && rules.warning.empty()) map = Project_Memory_Map(project_folder);
  } catch (const std::exception& e) {  // TXml_Error, TFile_Error
    // Load errors are rethrown as TReport_Stop with the same message, so callers need to catch
    // only one type.
    throw TReport_Stop(e.what());
  }
  // A rules file that loads only in part would make the record lie about the device.
  if (!rules.error.empty()) throw TReport_Stop(rules.error);
  if (!rules.warning.empty()) throw TReport_Stop(rules.warning);

  std::filesystem::path name_path = project_folder;
  // A folder given with a trailing slash has an empty filename, and parent_path drops that slash.
  // Example: /p/Pump/ gives Pump.
  if (!name_path.has_filename()) name_path = name_path.parent_path();
  const std::string project_name = name_path.filename().string();

  TPage page;
  // The head and the start of the header are written directly here; the project name is escaped at
  // every use.
  page.out = "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>" + M(2550) + " - " +
             Html(project_name) + "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n<header>\n<h1>" + M(2550) +
             "</h1>\n<div class=\"project\">" + Html(project_name) + "</div>\n";
  page.Key_Values({{M(2551), Html(project_name)}, {M(2552), Html(created)}});
  page.out += "</header>\n";
  // The sections appear on the page in the order of these calls.
  Parameters_Section(page, parameters);
  Slaves_Section(page, master);
  Rules_Section(page, rules.rules);
  Data_Map_Section(page, map);
  Bank_Section(page, project_folder);
  // The footer text is formatted from the message table with the software code and version, then
  // escaped.
  page.out += "<footer>" + Html(Msg_Format(2579, {std::string(SW_Code), std::string(SW_Version)})) +
              "</footer>\n</body>\n</html>\n";
  return page.out;
}

void Write_Commissioning_Report(const std::filesystem::path& project_folder, const std::filesystem::path& file,
                                const std::string& created) {
  Write_File_Atomic(file, Commissioning_Report(project_folder, created));
}

}  // namespace cfq
