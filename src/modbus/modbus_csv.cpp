/*
 * Converts one Modbus rule list between its grid table and CSV text. Export writes a byte-order
 * mark, a header row of message-table titles and each listed rule, comma-separated with CRLF.
 * Import decodes the bytes, takes the separator from the first record, splits the text with
 * Split_Records and maps header titles to columns with Column_Of_Title. It then fills a fresh
 * table with defaults and the file's cells, and runs Check_Modbus_List, turning the failing rule
 * number into the CSV line where that rule began. Every error text starts with message 2505 filled
 * with a line number.
 */
#include "modbus/modbus_csv.h"

#include <array>
#include <optional>
#include <vector>

#include "common/atomic_file.h"
#include "common/text_codec.h"
#include "common/text_util.h"
#include "lang/message_table.h"

namespace cfq {

namespace {

// Message indices of the column titles, by column. Entry 0 belongs to the row-number column, which
// Is_Modbus_Csv_Column keeps out of the file.
constexpr std::array<int, Read_Columns> kRead_Titles = {1808, 1809, 1810, 1811, 1812, 1813, 1814, 1815,
                                                        1816, 1817, 1818, 1819, 1820, 1900, 1862, 1821};
constexpr std::array<int, Write_Columns> kWrite_Titles = {1822, 1823, 1824, 1825, 1826, 1827, 1828, 1829, 1830,
                                                          1831, 1832, 1833, 1834, 1835, 1836, 1901, 1837};

int Columns_Of(TModbus_List list) { return list == TModbus_List::Read ? Read_Columns : Write_Columns; }

// The check-box columns. Import reduces their cells to empty, Y or N.
bool Is_Check_Column(TModbus_List list, int col) {
  if (list == TModbus_List::Read) return col == R_Enable || col == R_Swap || col == R_SwapWord;
  return col == W_Enable || col == W_OnChange || col == W_OnCMD || col == W_Swap || col == W_SwapWord;
}

// The type items in their grid spelling. Import replaces a type cell by the item it matches
// ignoring case, so "holding register" is stored as "Holding Register".
std::vector<std::string> Type_Items(TModbus_List list) {
  if (list == TModbus_List::Read) return {"Coil Status", "Input Status", "Holding Register", "Input Register"};
  return {"Coil Status", "Holding Register"};
}

// A field is quoted when it holds either separator, a quote or a line break, or starts or ends
// with a blank that a reader might trim. Each quote inside is doubled, so a"b is written as
// "a""b", while 502 is written unchanged.
std::string Csv_Field(const std::string& value) {
  const bool quote = value.find_first_of(",;\"\r\n") != std::string::npos ||
                     (!value.empty() && (value.front() == ' ' || value.back() == ' '));
  if (!quote) return value;
  std::string out = "\"";
  for (char c : value) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

struct TCsv_Record {
  int line = 0;  // physical line of the file where the record starts, from 1
  std::vector<std::string> fields;
};

// The separator of the first record: the more frequent of ',' and ';' outside quotes.
char Detect_Separator(std::string_view text) {
  // Quotes toggle the state, so a separator or line break inside a quoted field is neither counted
  // nor taken as the end of the first record. A tie, including no separator at all, gives ','.
  // Example: a;b;c,d counts 2 semicolons against 1 comma and gives ';'.
  int commas = 0, semicolons = 0;
  bool quoted = false;
  for (char c : text) {
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == '\n' || c == '\r') break;
    if (c == ',') ++commas;
    if (c == ';') ++semicolons;
  }
  return semicolons > commas ? ';' : ',';
}

bool All_Empty(const std::vector<std::string>& fields) {
  for (const std::string& f : fields)
    if (!Trim_View(f).empty()) return false;
  return true;
}

// More fields than any sheet of rules needs; the bound keeps memory small for any file.
constexpr std::size_t kMax_Fields = 1024;

// Splits RFC 4180 text into records; a line break inside quotes belongs to the field (CRLF
// kept as LF). Records whose fields are all blank are dropped; beyond `max_kept` records the
// rest are only counted in `more`. Fills `error` (with its line) and stops at the first
// malformed quote or overlong row.
std::vector<TCsv_Record> Split_Records(std::string_view text, char sep, std::size_t max_kept, std::size_t& more,
                                       std::string& error) {
  more = 0;
  std::vector<TCsv_Record> records;
  // Lines are counted from 1. end_record gives the next record the line reached after the break,
  // so a record's line is the one it starts on, even after a field that spanned lines.
  TCsv_Record record{1, {}};
  std::string field;
  int line = 1;
  bool at_start = true;  // nothing of the current field read yet
  bool content = false;  // the current record holds a separator or a character
  // Closes the current record. A record with no character and no separator, such as an empty line,
  // gives nothing. Otherwise its last field is pushed first, so "a," yields two fields, the second
  // empty.
  auto end_record = [&] {
    if (content) {
      record.fields.push_back(std::move(field));
      if (All_Empty(record.fields)) {
      } else if (records.size() < max_kept) {
        records.push_back(std::move(record));
      } else {
        ++more;
      }
    }
    field.clear();
    at_start = true;
    content = false;
    record = TCsv_Record{line, {}};
  };
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    // A quote opens a quoted field only as the first character of a field; anywhere else it is
    // kept as a plain character.
    if (c == '"' && at_start) {
      const int quote_line = line;
      ++i;
      for (;;) {
        if (i >= text.size()) {
          // An unclosed quote is reported at the line where it opened, not at the end of the text.
          error = Msg_Format(2505, {std::to_string(quote_line)}) + Msg(2510);
          return records;
        }
        if (text[i] == '"') {
          // A doubled quote inside a quoted field stands for one quote and does not close the
          // field.
          if (i + 1 < text.size() && text[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        // CR LF inside quotes is read as one break. Every break becomes LF and advances the line
        // count, so later records keep their true line numbers.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        if (text[i] == '\r' || text[i] == '\n') {
          field += '\n';
          ++line;
        } else {
          field += text[i];
        }
        ++i;
      }
      at_start = false;
      content = true;
      // After the closing quote only a separator, a line break or the end of the text may follow;
      // "ab"c is refused at the current line.
      if (i < text.size() && text[i] != sep && text[i] != '\r' && text[i] != '\n') {
        error = Msg_Format(2505, {std::to_string(line)}) + Msg(2511);
        return records;
      }
      continue;
    }
    if (c == sep) {
      // With n fields already closed, this separator closes field n+1 and opens field n+2. So a
      // record holds at most kMax_Fields fields: with 1022 closed the test gives 1024 and passes,
      // with 1023 it gives 1025 and fails.
      if (record.fields.size() + 2 > kMax_Fields) {  // this separator opens one field more
        error = Msg_Format(2505, {std::to_string(record.line)}) + Msg_Format(2526, {std::to_string(kMax_Fields)});
        return records;
      }
      record.fields.push_back(std::move(field));
      field.clear();
      at_start = true;
      content = true;
      ++i;
      continue;
    }
    if (c == '\r' || c == '\n') {
      // CR LF, LF and CR each end a record.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      ++i;
      ++line;
      end_record();
      continue;
    }
    field += c;
    at_start = false;
    content = true;
    ++i;
  }
  end_record();
  return records;
}

// What a rule takes for a column the file lacks; nullptr when the column is required. Unlike
// the rules file, a spreadsheet may leave the descriptions out.
const char* Csv_Default(TModbus_List list, int col) {
  // Mnemonic, which the rules file requires, defaults to empty here. Any other column follows
  // Modbus_Attribute_Default: empty topic, flag defaults, nullptr for a required column.
  if (col == (list == TModbus_List::Read ? R_Mnemonic : W_Mnemonic)) return "";
  return Modbus_Attribute_Default(list, col);
}

std::string Title_Text(TModbus_List list, int col) { return Msg(Modbus_Column_Title(list, col)); }

// The column a header title names: a grid title first, else an attribute name; 0 for none.
int Column_Of_Title(TModbus_List list, std::string_view title) {
  // Grid titles are tried over all columns before any attribute name. So a title that equals
  // another column's attribute name still maps to the column it titles. Both sides are trimmed and
  // compared ignoring case, and column 0 and the topic column never match.
  const std::string_view t = Trim_View(title);
  if (t.empty()) return 0;
  for (int col = 1; col < Columns_Of(list); ++col)
    if (Is_Modbus_Csv_Column(list, col) && Equal_Ignoring_Case(t, Trim_View(Title_Text(list, col)))) return col;
  for (int col = 1; col < Columns_Of(list); ++col)
    if (Is_Modbus_Csv_Column(list, col) && Equal_Ignoring_Case(t, Modbus_Attribute(list, col))) return col;
  return 0;
}

}  // namespace

int Modbus_Column_Title(TModbus_List list, int col) {
  // -1 for a column outside the list.
  if (col < 0 || col >= Columns_Of(list)) return -1;
  return list == TModbus_List::Read ? kRead_Titles[static_cast<std::size_t>(col)]
                                    : kWrite_Titles[static_cast<std::size_t>(col)];
}

bool Is_Modbus_Csv_Column(TModbus_List list, int col) {
  // Column 0 (the row number) and the read list's topic column are left out.
  return col >= 1 && col < Columns_Of(list) && !(list == TModbus_List::Read && col == R_Topic);
}

int Modbus_Listed_Rules(const TModbus_Table& table) {
  const int c_ip = table.list == TModbus_List::Read ? R_IP_Address : W_IP_Address;
  int n = 0;
  while (n < static_cast<int>(table.rows.size()) && !Trim_View(table.Cell(n + 1, c_ip)).empty()) ++n;
  return n;
}

std::string Modbus_Csv_Export(const TModbus_Table& table) {
  // Export always uses ',' and CRLF; import also accepts ';' and any line break.
  std::string out = "\xEF\xBB\xBF";
  // add_row writes one CSV line over the CSV columns, taking each value from the callback. The
  // header and every rule share it, so their columns line up.
  auto add_row = [&out, &table](auto&& value_of) {
    bool first = true;
    for (int col = 1; col < table.Columns(); ++col) {
      if (!Is_Modbus_Csv_Column(table.list, col)) continue;
      if (!first) out += ',';
      first = false;
      out += Csv_Field(value_of(col));
    }
    out += "\r\n";
  };
  add_row([&table](int col) { return Title_Text(table.list, col); });
  for (int r = 1, n = Modbus_Listed_Rules(table); r <= n; ++r) {
    add_row([&table, r](int col) { return table.Cell(r, col); });
  }
  return out;
}

void Write_Modbus_Csv(const std::filesystem::path& file, const TModbus_Table& table) {
  Write_File_Atomic(file, Modbus_Csv_Export(table));
}

TModbus_Csv_Import Modbus_Csv_Import(TModbus_List list, std::string_view bytes) {
  TModbus_Csv_Import result;
  const std::string text = Decode_Text_File(bytes);
  std::string error;
  // The header, one rule more than a list holds (to name its line), the rest only counted.
  std::size_t more = 0;
  // Keeping 2 + Modbus_Rule_Rows records keeps the header, as many rules as a list holds and one
  // more, whose line the too-many error names. Records beyond that are only counted in more.
  // Example: if Modbus_Rule_Rows is 512, a header and 600 rules keep 514 records with more = 87,
  // and the error reports 513 + 87 = 600 rules.
  const std::vector<TCsv_Record> records =
      Split_Records(text, Detect_Separator(text), 2 + static_cast<std::size_t>(Modbus_Rule_Rows), more, error);
  auto fail = [&result](int line, const std::string& message) {
    result.error = Msg_Format(2505, {std::to_string(line)}) + message;
    return result;
  };
  // A split error already starts with its line prefix.
  if (!error.empty()) {
    result.error = error;
    return result;
  }
  // A file of only blank records has no header.
  if (records.empty()) return fail(1, Msg(2506));

  // Header: which column each field fills.
  const TCsv_Record& header = records.front();
  const int columns = Columns_Of(list);
  // target maps each file field to its column, 0 for a field that is skipped. present refuses a
  // second field naming the same column.
  std::vector<int> target(header.fields.size(), 0);
  std::vector<bool> present(static_cast<std::size_t>(columns), false);
  std::string left_out;
  for (std::size_t f = 0; f < header.fields.size(); ++f) {
    const int col = Column_Of_Title(list, header.fields[f]);
    if (col == 0) {
      // Blank titles are skipped silently. Other unknown titles are collected for the notice and
      // do not stop the import.
      if (Trim_View(header.fields[f]).empty()) continue;
      if (!left_out.empty()) left_out += ", ";
      left_out += Trim_Text(header.fields[f]);
      continue;
    }
    if (present[static_cast<std::size_t>(col)]) return fail(header.line, Msg_Format(2508, {Trim_Text(header.fields[f])}));
    present[static_cast<std::size_t>(col)] = true;
    target[f] = col;
  }
  // Only a column without a default (Csv_Default gives nullptr) must be in the header; a missing
  // optional column is filled per rule below.
  for (int col = 1; col < columns; ++col)
    if (Is_Modbus_Csv_Column(list, col) && !present[static_cast<std::size_t>(col)] && !Csv_Default(list, col))
      return fail(header.line, Msg_Format(2507, {Title_Text(list, col)}));

  std::vector<const TCsv_Record*> data;
  for (std::size_t k = 1; k < records.size(); ++k) data.push_back(&records[k]);
  if (data.size() > static_cast<std::size_t>(Modbus_Rule_Rows))
    return fail(data[static_cast<std::size_t>(Modbus_Rule_Rows)]->line,
                Msg_Format(2512, {std::to_string(data.size() + more), std::to_string(Modbus_Rule_Rows)}));

  TModbus_Table table;
  table.list = list;
  // Every row starts as Empty_Modbus_Row, so rows after the last rule look like fresh grid rows.
  for (int r = 1; r <= Modbus_Rule_Rows; ++r) table.rows.push_back(Empty_Modbus_Row(list, r));
  const std::vector<std::string> types = Type_Items(list);
  const int c_ip = list == TModbus_List::Read ? R_IP_Address : W_IP_Address;
  const int c_type = list == TModbus_List::Read ? R_Type : W_Type;
  // Slot 0 is a filler, so line_of_rule[r] is the starting CSV line of rule r.
  std::vector<int> line_of_rule(1, 0);
  int rule = 0;
  for (const TCsv_Record* rec : data) {
    if (rec->fields.size() != header.fields.size())
      return fail(rec->line,
                  Msg_Format(2509, {std::to_string(rec->fields.size()), std::to_string(header.fields.size())}));
    ++rule;
    line_of_rule.push_back(rec->line);
    // Each column first takes its default, then the mapped fields overwrite theirs. A column
    // missing from the header keeps its default.
    for (int col = 1; col < columns; ++col) {
      const char* d = Csv_Default(list, col);
      table.Cell(rule, col) = d ? d : "";
    }
    for (std::size_t f = 0; f < rec->fields.size(); ++f) {
      const int col = target[f];
      if (col == 0) continue;
      std::string value = rec->fields[f];
      if (Is_Check_Column(list, col)) {
        // Trimmed and upper-cased: " y " is stored as Y.
        const std::string flag = Upper_Ascii(Trim_View(value));
        // An empty cell stays empty, as an unticked cell of the grid.
        if (!flag.empty() && flag != "Y" && flag != "N") return fail(rec->line, Msg_Format(2513, {Title_Text(list, col), value}));
        value = flag;
      } else if (col == c_type && !Trim_View(value).empty()) {
        std::optional<std::string> item;
        for (const std::string& t : types)
          if (Equal_Ignoring_Case(Trim_View(value), t)) item = t;
        if (!item) return fail(rec->line, Msg(1838) + std::to_string(rule) + Msg(list == TModbus_List::Read ? 1842 : 1853));
        value = *item;
      }
      table.Cell(rule, col) = value;
    }
    // Saving stops at the first rule without an address: the rules after it would be lost.
    if (Trim_View(table.Cell(rule, c_ip)).empty()) return fail(rec->line, Msg(2514));
  }

  // From here the table is usable even when the check below fails; error then names the first
  // failing rule at its CSV line.
  result.rows_read = true;
  result.rules = rule;
  result.table = std::move(table);
  if (!left_out.empty()) result.notice = Msg_Format(2515, {left_out});
  const TModbus_Check check = Check_Modbus_List(result.table);
  if (!check.Passed())
    result.error = Msg_Format(2505, {std::to_string(line_of_rule[static_cast<std::size_t>(check.row)])}) + check.message;
  return result;
}

TModbus_Csv_Import Read_Modbus_Csv(TModbus_List list, const std::filesystem::path& file) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  // The size limit applies only when the size can be read; otherwise Read_File meets and reports
  // the problem.
  if (!ec && size > kModbus_Csv_Max_Bytes)
    throw TFile_Error(Msg_Format(2519, {Path_Text(file), std::to_string(kModbus_Csv_Max_Bytes)}));
  return Modbus_Csv_Import(list, Read_File(file));
}

}  // namespace cfq
