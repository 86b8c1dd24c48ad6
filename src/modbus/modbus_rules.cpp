/*
 * Loads, checks and saves the Modbus read and write rule lists, held as tables of text cells
 * addressed by rule (from 1) and column. Loading maps each XML row element's attributes to columns
 * by the attribute tables, filling defaults for optional attributes and turning the topic index
 * into its name. Saving writes the rows up to the first without an IP address and turns the name
 * back into an index. Check_Modbus_List tests each enabled rule in a fixed order and reports the
 * first failure with its row and column. Rows_Not_Saved finds the rows that saving would drop.
 */
#include "modbus/modbus_rules.h"

#include <array>

#include "common/helpers.h"
#include "common/atomic_file.h"
#include "common/text_util.h"
#include "common/xml_doc.h"
#include "lang/message_table.h"

namespace cfq {

namespace {

// Attribute names by column. Column 0, the row number, has none, and Modbus_Attribute gives
// nullptr for it.
constexpr std::array<const char*, Read_Columns> kRead_Attr = {
    nullptr, "Enable", "IP_Address", "Port", "Slave_ID", "Type", "Address", "NPoint", "PollTime",
    "MaxError", "Position", "Bit", "Swap", "SwapWord", "Index_Topic", "Mnemonic"};
constexpr std::array<const char*, Write_Columns> kWrite_Attr = {
    nullptr, "Enable", "IP_Address", "Port", "Slave_ID", "Type", "Address", "NPoint", "PollTime",
    "OnChange", "OnCMD", "MaxError", "Position", "Bit", "Swap", "SwapWord", "Mnemonic"};

// Element names of the two lists, also named in load messages.
const char* List_Name(TModbus_List list) { return list == TModbus_List::Read ? "Modbus_Read" : "Modbus_Write"; }

// Attributes a row of the rules file may leave out; any other missing attribute stops loading.
bool Is_Optional(TModbus_List list, int col) {
  if (list == TModbus_List::Read) return col == R_Enable || col == R_Swap || col == R_SwapWord || col == R_Topic;
  return col == W_Enable || col == W_OnCMD || col == W_Swap || col == W_SwapWord;
}

}  // namespace

bool Modbus_Flag_Is_Set(TModbus_List list, int col, std::string_view cell) {
  // A flag is read three ways. Enable is trimmed and case-insensitive. The read list's Swap counts
  // only an exact "Y". Other flags ignore case without trimming. Example: " y " sets Enable; "y"
  // does not set read Swap but does set write Swap.
  if (col == (list == TModbus_List::Read ? R_Enable : W_Enable)) return Upper_Ascii(Trim_View(cell)) == "Y";
  if (list == TModbus_List::Read && col == R_Swap) return cell == "Y";
  return Upper_Ascii(cell) == "Y";
}

namespace {

const char* Optional_Default(int col, TModbus_List list) {
  // Enable defaults to Y, every other optional flag to N.
  if (col == (list == TModbus_List::Read ? R_Enable : W_Enable)) return "Y";
  return "N";
}

// Loads one list; returns false when a required attribute was missing (error filled).
bool Load_List(pugi::xml_node list_node, TModbus_Table& table, const std::vector<std::string>& topics,
               std::string& error, std::string& warning) {
  int rule = 0;
  int total = 0;
  // Only element children count as rules; comments and text between rows are skipped.
  for (pugi::xml_node row : list_node.children()) {
    if (row.type() != pugi::node_element) continue;
    ++total;
    // Rows beyond Modbus_Rule_Rows are counted for the warning but not loaded.
    if (rule >= Modbus_Rule_Rows) continue;  // counted for the warning only
    ++rule;
    // file_rows holds how many rows came from the file. Check_Modbus_List checks rows up to it
    // even after an empty IP.
    table.file_rows = rule;
    for (int col = 1; col < table.Columns(); ++col) {
      const char* attr_name = Modbus_Attribute(table.list, col);
      pugi::xml_attribute a = row.attribute(attr_name);
      std::string& cell = table.Cell(rule, col);
      if (table.list == TModbus_List::Read && col == R_Topic) {
        // The file holds an index into topics. A missing attribute, or an index that is not a
        // number or lies outside the list, gives an empty topic.
        cell = a ? Get_Topic_From_Index(topics, Text_To_Int(a.value(), -1)) : std::string();
      } else if (a) {
        cell = a.value();
      } else if (Is_Optional(table.list, col)) {
        cell = Optional_Default(col, table.list);
      } else {
        // Rows and cells read so far stay in the table, and the caller stops loading on false.
        error = Msg_Format(1904, {List_Name(table.list), std::to_string(rule), attr_name});
        return false;
      }
    }
  }
  if (total > Modbus_Rule_Rows)
    warning += Msg_Format(1905, {List_Name(table.list), std::to_string(total), std::to_string(Modbus_Rule_Rows)});
  return true;
}

struct TList_Limits {
  // Message indices for each check, then the bounds: the most points for a bit type and for a
  // register type, the shortest poll time, and the byte count that Position and the data must fit
  // in.
  int ip, port, slave, type, address, npoint, poll, max_error, position, bit, bytes;  // messages
  int bit_max, register_max;
  int poll_min;
  int nbyte;
};

// 2000 and 125 (read) and 1968 and 123 (write) are the Modbus per-request limits for bits and
// registers. A write rule may poll at 0, while a read rule needs at least 1.
constexpr TList_Limits kRead_Limits{1839, 1840, 1841, 1842, 1843, 1844, 1899, 1846, 1847, 1848, 1849, 2000, 125, 1, NByte_IN};
constexpr TList_Limits kWrite_Limits{1850, 1851, 1852, 1853, 1854, 1855, 1856, 1857, 1858, 1859, 1860, 1968, 123, 0, NByte_OUT};

// The compiler upper-cases Type but does not trim it; a text it does not know gives a rule
// that does nothing on the converter.
bool Is_Known_Type(TModbus_List list, const std::string& type) {
  // Upper-cased but not trimmed, as the compiler reads it, so " Coil Status" is unknown.
  const std::string t = Upper_Ascii(type);
  if (t == "COIL STATUS" || t == "HOLDING REGISTER") return true;
  return list == TModbus_List::Read && (t == "INPUT STATUS" || t == "INPUT REGISTER");
}

bool Is_Bit_Type(TModbus_List list, const std::string& type) {
  const std::string t = Upper_Ascii(type);
  if (t == "COIL STATUS") return true;
  return list == TModbus_List::Read && t == "INPUT STATUS";
}

}  // namespace

TModbus_Check Check_Modbus_List(const TModbus_Table& t) {
  const bool rd = t.list == TModbus_List::Read;
  const TList_Limits& L = rd ? kRead_Limits : kWrite_Limits;
  const int c_enable = rd ? R_Enable : W_Enable, c_ip = rd ? R_IP_Address : W_IP_Address;
  const int c_port = rd ? R_Port : W_Port, c_slave = rd ? R_Slave_ID : W_Slave_ID, c_type = rd ? R_Type : W_Type;
  const int c_addr = rd ? R_Address : W_Address, c_np = rd ? R_NPoint : W_NPoint, c_poll = rd ? R_PollTime : W_PollTime;
  const int c_maxerr = rd ? R_MaxError : W_MaxError, c_pos = rd ? R_Position : W_Position, c_bit = rd ? R_Bit : W_Bit;

  for (int r = 1; r <= Modbus_Rule_Rows; ++r) {
    // Enabled as the compiler sees it: "y" counts, and so does " Y ".
    const bool enabled = Modbus_Flag_Is_Set(t.list, c_enable, t.Cell(r, c_enable));
    if (Trim_View(t.Cell(r, c_ip)).empty()) {
      // The dialog saves the rules up to the first empty IP; a file brings its rows after it
      // to the compiler all the same, so those are checked too.
      if (r > t.file_rows) break;
      // A row the file brought with an empty IP is refused only while enabled; a disabled one is
      // skipped.
      if (enabled) return TModbus_Check{r, Msg(1838) + std::to_string(r) + Msg(L.ip), t.list, c_ip};
      continue;
    }
    // A disabled rule is not checked at all, whatever its cells hold.
    if (!enabled) continue;
    auto fail = [&](int col, int message, const std::string& limit = {}) {
      return TModbus_Check{r, Msg(1838) + std::to_string(r) + Msg(message) + limit, t.list, col};
    };
    // A cell that is not a number reads as -1, which every lower bound below (0 or more) refuses.
    auto num = [&](int col) { return Text_To_Int(t.Cell(r, col), -1); };
    auto outside = [&](int col, long long low, long long high) {
      const long long v = num(col);
      return v < low || v > high;
    };
    // The checks run in this order and stop at the first failure, so a rule with a bad port and a
    // bad type reports only the port.
    if (Check_IP_Address(t.Cell(r, c_ip))) return fail(c_ip, L.ip);
    if (outside(c_port, 0, 65535)) return fail(c_port, L.port);
    if (outside(c_slave, 1, 247)) return fail(c_slave, L.slave);
    if (!Is_Known_Type(t.list, t.Cell(r, c_type))) return fail(c_type, L.type);
    if (outside(c_addr, 0, 65535)) return fail(c_addr, L.address);
    const bool bits = Is_Bit_Type(t.list, t.Cell(r, c_type));
    // Bit types count points as bits and register types as registers, each with its own limit,
    // which the message appends.
    const int max_points = bits ? L.bit_max : L.register_max;
    if (outside(c_np, 1, max_points)) return fail(c_np, L.npoint, std::to_string(max_points));
    if (outside(c_poll, L.poll_min, 100000000)) return fail(c_poll, L.poll);
    if (outside(c_maxerr, 0, 100000000)) return fail(c_maxerr, L.max_error);
    // Position is a byte offset: 0 .. nbyte - 1.
    if (outside(c_pos, 0, L.nbyte - 1)) return fail(c_pos, L.position, std::to_string(L.nbyte - 1));
    const long long position = num(c_pos), points = num(c_np);
    long long last;
    if (bits) {
      // The compiler stores what the cell reads as; a text that is no number 0 .. 7 is refused
      // here rather than written as bit 0.
      const long long start_bit = Text_To_Int(t.Cell(r, c_bit), -1);
      if (start_bit < 0 || start_bit > 7) return fail(c_bit, L.bit);
      // The last byte touched by points bits starting at start_bit. Example: position 10 with 16
      // points from bit 3 covers bits 3 .. 18, so last = 10 + (16 + 3 - 1) / 8 = 12.
      last = position + (points + start_bit - 1) / 8;
    } else {
      // Each register takes two bytes: position 10 with 5 registers ends at byte 19.
      last = position + 2 * points - 1;
    }
    // An overrun is reported on the Position cell.
    if (last >= L.nbyte) return fail(c_pos, L.bytes);
  }
  // Row 0 and column 0 mean no rule failed.
  return TModbus_Check{0, {}, t.list, 0};
}

namespace {

void Write_List(pugi::xml_node parent, const TModbus_Table& t, const std::vector<std::string>& topics) {
  const int c_ip = t.list == TModbus_List::Read ? R_IP_Address : W_IP_Address;
  for (int r = 1; r <= Modbus_Rule_Rows; ++r) {
    // Saving stops at the first empty IP and the rows after it are lost; Rows_Not_Saved lists them
    // beforehand.
    if (Trim_View(t.Cell(r, c_ip)).empty()) break;
    pugi::xml_node row = parent.append_child("row");
    for (int col = 1; col < t.Columns(); ++col) {
      std::string value = t.Cell(r, col);
      if (t.list == TModbus_List::Read && col == R_Topic)
        value = std::to_string(Get_Index_From_Topic(topics, value));
      row.append_attribute(Modbus_Attribute(t.list, col)).set_value(value.c_str());
    }
  }
}

}  // namespace

const char* Modbus_Attribute_Default(TModbus_List list, int col) {
  // The topic is listed as optional. Without this case it would take the flag default "N".
  if (list == TModbus_List::Read && col == R_Topic) return "";
  return Is_Optional(list, col) ? Optional_Default(col, list) : nullptr;
}

const char* Modbus_Attribute(TModbus_List list, int col) {
  if (list == TModbus_List::Read) return col > 0 && col < Read_Columns ? kRead_Attr[static_cast<std::size_t>(col)] : nullptr;
  return col > 0 && col < Write_Columns ? kWrite_Attr[static_cast<std::size_t>(col)] : nullptr;
}

// Cell 0 holds the rule number and cell 1, Enable in both lists, holds Y. The other cells are
// empty.
std::vector<std::string> Empty_Modbus_Row(TModbus_List list, int rule) {
  std::vector<std::string> row(static_cast<std::size_t>(list == TModbus_List::Read ? Read_Columns : Write_Columns));
  row[0] = std::to_string(rule);
  row[1] = "Y";
  return row;
}

TModbus_Rules Empty_Modbus_Rules() {
  TModbus_Rules r;
  r.read.list = TModbus_List::Read;
  r.write.list = TModbus_List::Write;
  for (int i = 1; i <= Modbus_Rule_Rows; ++i) {
    r.read.rows.push_back(Empty_Modbus_Row(TModbus_List::Read, i));
    r.write.rows.push_back(Empty_Modbus_Row(TModbus_List::Write, i));
  }
  return r;
}

TModbus_Load_Result Load_Modbus_Rules(const std::filesystem::path& file, const std::vector<std::string>& topics) {
  TModbus_Load_Result result;
  result.rules = Empty_Modbus_Rules();
  std::error_code ec;
  // A missing file, or one whose existence cannot be checked, gives empty lists and no error.
  if (!std::filesystem::exists(file, ec)) return result;
  pugi::xml_document doc;
  Load_Xml_File(doc, file);
  pugi::xml_node root = Xml_Root(doc);
  // A failed read list leaves the write list empty; a failed write list keeps the rows it loaded.
  if (!Load_List(Xml_Child(root, "Modbus_Read"), result.rules.read, topics, result.error, result.warning)) return result;
  Load_List(Xml_Child(root, "Modbus_Write"), result.rules.write, topics, result.error, result.warning);
  return result;
}

// True when the address is bad, false when it is good; an empty text is bad.
bool Check_IP_Address(const std::string& ip) {
  if (ip.empty()) return true;
  std::string rest = ip;
  for (int part = 1; part <= 4; ++part) {
    std::string piece;
    if (part < 4) {
      std::size_t dot = rest.find('.');
      if (dot == std::string::npos) {
        piece.clear();
      } else {
        piece = rest.substr(0, dot);
        rest = rest.substr(dot + 1);
      }
    } else {
      piece = rest;
    }
    auto v = Parse_Int(piece);
    if (!v || *v < 0 || *v > 255) return true;
  }
  return false;
}

int Get_Index_From_Topic(const std::vector<std::string>& topics, const std::string& topic) {
  // The first match wins; -1 when the name is not listed.
  for (std::size_t i = 0; i < topics.size(); ++i)
    if (topics[i] == topic) return static_cast<int>(i);
  return -1;
}

std::string Get_Topic_From_Index(const std::vector<std::string>& topics, int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= topics.size()) return {};
  return topics[static_cast<std::size_t>(index)];
}

TModbus_Check Check_Modbus_Rules(const TModbus_Rules& rules) {
  TModbus_Check c = Check_Modbus_List(rules.read);
  // The write list is checked only when the read list passes, so one failure at most is reported.
  if (c.Passed()) c = Check_Modbus_List(rules.write);
  return c;
}

// Only the failure text of Check_Modbus_Rules.
std::string Controllo_dati(const TModbus_Rules& rules) { return Check_Modbus_Rules(rules).message; }

namespace {

std::vector<int> Dropped_In(const TModbus_Table& t) {
  const int c_enable = t.list == TModbus_List::Read ? R_Enable : W_Enable;
  const int c_ip = t.list == TModbus_List::Read ? R_IP_Address : W_IP_Address;
  std::vector<int> dropped;
  int r = 1;
  while (r <= Modbus_Rule_Rows && !Trim_View(t.Cell(r, c_ip)).empty()) ++r;
  for (; r <= Modbus_Rule_Rows; ++r)
    for (int c = 1; c < t.Columns(); ++c) {
      if (c == c_enable) continue;
      const std::string_view v = Trim_View(t.Cell(r, c));
      if (!v.empty() && v != "N") {
        dropped.push_back(r);
        break;
      }
    }
  return dropped;
}

std::string Runs_Text(const std::vector<int>& rows) {
  std::string text;
  // Collapses runs of consecutive numbers: {4, 5, 6, 9} gives "4-6, 9".
  for (std::size_t i = 0; i < rows.size();) {
    std::size_t j = i;
    while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1) ++j;
    if (!text.empty()) text += ", ";
    text += std::to_string(rows[i]);
    if (j > i) text += "-" + std::to_string(rows[j]);
    i = j + 1;
  }
  return text;
}

}  // namespace

TModbus_Dropped_Rows Rows_Not_Saved(const TModbus_Rules& rules) {
  return {Dropped_In(rules.read), Dropped_In(rules.write)};
}

std::string Rows_Not_Saved_Text(const TModbus_Dropped_Rows& rows) {
  std::string text;
  // Each list with dropped rows adds one message naming the list (1806 read, 1807 write) and its
  // runs, joined by "; ".
  for (auto [list, numbers] : {std::pair{1806, &rows.read}, std::pair{1807, &rows.write}}) {
    if (numbers->empty()) continue;
    if (!text.empty()) text += "; ";
    text += Msg_Format(2052, {Msg(list), Runs_Text(*numbers)});
  }
  return text;
}

std::string Modbus_Rules_Xml(const TModbus_Rules& rules, const std::vector<std::string>& topics) {
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("PROFINET_Master_to_Modbus_TCP_Master");
  // Appended to the document after the root, so the comment follows the root element in the text.
  doc.append_child(pugi::node_comment).set_value("SW_VERSION = 1.000");
  Write_List(root.append_child("Modbus_Read"), rules.read, topics);
  Write_List(root.append_child("Modbus_Write"), rules.write, topics);
  return Xml_To_String(doc);
}

void Save_Modbus_Rules(const std::filesystem::path& file, const TModbus_Rules& rules,
                       const std::vector<std::string>& topics) {
  Write_File_Atomic(file, Modbus_Rules_Xml(rules, topics));
}

}  // namespace cfq
