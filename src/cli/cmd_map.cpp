/*
 * Adds the map subcommand, which builds a project folder's memory map with Project_Memory_Map and
 * prints where each value sits in the input and output arrays, together with the findings. The
 * same map goes to one of three printers: ordered JSON, CSV, or an aligned text table whose
 * headings and finding lines come from the message table. The Key functions give fixed identifiers
 * for JSON and CSV, while the text form uses the Text functions. The exit status follows the map's
 * overlap check.
 */
#include <iomanip>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/commands.h"
#include "common/atomic_file.h"
#include "common/xml_doc.h"
#include "datamap/memory_map.h"
#include "lang/message_table.h"

namespace cfq::cli {

namespace {

using TJson = nlohmann::ordered_json;

const char* Array_Key(TMap_Array a) { return a == TMap_Array::Input ? "input" : "output"; }

// Modbus falls out of the switch to the final return, which also catches any value outside the
// enum, so every input gets a key. Level_Key and Kind_Key use the same pattern.
const char* Source_Key(TMap_Source s) {
  switch (s) {
    case TMap_Source::EtherCAT: return "ethercat";
    case TMap_Source::CoE: return "coe";
    case TMap_Source::Modbus: break;
  }
  return "modbus";
}

const char* Level_Key(TFinding_Level l) {
  switch (l) {
    case TFinding_Level::Error: return "error";
    case TFinding_Level::Warning: return "warning";
    case TFinding_Level::Information: break;
  }
  return "information";
}

const char* Kind_Key(TFinding_Kind k) {
  switch (k) {
    case TFinding_Kind::Overlap: return "overlap";
    case TFinding_Kind::Beyond_End: return "beyond_end";
    case TFinding_Kind::Half_Placed: return "half_placed";
    case TFinding_Kind::Shared_Read: return "shared_read";
    case TFinding_Kind::More: break;
  }
  return "more";
}

TJson Json_Of(const TMemory_Map& map) {
  TJson regions = TJson::array();
  for (const TMap_Region& r : map.Regions) {
    // Each region refers to its value by index into Values.
    const TMap_Value& v = map.Values[r.Value];
    TJson j;
    j["array"] = Array_Key(r.Array);
    j["byte"] = r.Byte;
    j["start_bit"] = r.Start_Bit;
    j["bits"] = r.Bit_Len;
    j["last_byte"] = r.Last_Byte();
    j["source"] = Source_Key(v.Source);
    // Slave numbers are stored from 0 and shown from 1, so 0 becomes 1. A negative slave leaves
    // the key out entirely.
    if (v.Slave >= 0) j["slave"] = v.Slave + 1;
    j["row"] = v.Row;
    j["name"] = v.Name;
    j["mnemonic"] = v.Mnemonic;
    j["owner"] = Value_Text(v);
    regions.push_back(std::move(j));
  }
  TJson findings = TJson::array();
  for (const TMap_Finding& f : map.Findings) {
    TJson j;
    j["level"] = Level_Key(f.Level);
    j["kind"] = Kind_Key(f.Kind);
    j["array"] = Array_Key(f.Array);
    // A More finding carries no byte range, so first_byte and last_byte are left out for it.
    if (f.Kind != TFinding_Kind::More) {
      j["first_byte"] = f.First_Byte;
      j["last_byte"] = f.Last_Byte;
    }
    j["text"] = f.Text;
    findings.push_back(std::move(j));
  }
  TJson out;
  out["regions"] = std::move(regions);
  out["findings"] = std::move(findings);
  out["overlaps"] = map.Overlap_Count;
  return out;
}

// Quotes a field only when it contains a comma, a quote, CR or LF, and doubles each inner quote:
// a"b becomes "a""b".
std::string Csv_Field(const std::string& s) {
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string out = "\"";
  for (char c : s) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

// The regions, one line each; the findings follow as lines of the same columns with the
// array, bytes and text of the finding.
void Print_Csv(const TMemory_Map& map) {
  std::cout << "record,array,byte,start_bit,bits,last_byte,source,slave,row,name,mnemonic,text\n";
  for (const TMap_Region& r : map.Regions) {
    const TMap_Value& v = map.Values[r.Value];
    std::cout << "region," << Array_Key(r.Array) << ',' << r.Byte << ',' << r.Start_Bit << ',' << r.Bit_Len << ','
              << r.Last_Byte() << ',' << Source_Key(v.Source) << ',' << (v.Slave >= 0 ? std::to_string(v.Slave + 1) : "")
              << ',' << v.Row << ',' << Csv_Field(v.Name) << ',' << Csv_Field(v.Mnemonic) << ','
              << Csv_Field(Value_Text(v)) << '\n';
  }
  for (const TMap_Finding& f : map.Findings) {
    const bool bytes = f.Kind != TFinding_Kind::More;
    // Finding lines reuse the region columns: level goes under record, the byte range under byte
    // and last_byte, the kind under name and the text under text, with the other columns left
    // empty.
    std::cout << Level_Key(f.Level) << ',' << Array_Key(f.Array) << ',' << (bytes ? std::to_string(f.First_Byte) : "")
              << ",,," << (bytes ? std::to_string(f.Last_Byte) : "") << ",,,," << Kind_Key(f.Kind) << ",,"
              << Csv_Field(f.Text) << '\n';
  }
}

void Print_Text(const TMemory_Map& map) {
  std::ostringstream out;
  // The widths here match the row widths below so the columns line up: 8 left-aligned, then 6, 10,
  // 7 and 10 right-aligned, then 10 left-aligned before the value text.
  out << std::left << std::setw(8) << Msg(2314) << std::right << std::setw(6) << Msg(2315) << std::setw(10)
      << Msg(2316) << std::setw(7) << Msg(2317) << std::setw(10) << Msg(2318) << "  " << std::left << std::setw(10)
      << Msg(2319) << Msg(2320) << '\n';
  for (const TMap_Region& r : map.Regions) {
    const TMap_Value& v = map.Values[r.Value];
    out << std::left << std::setw(8) << Array_Text(r.Array) << std::right << std::setw(6) << r.Byte << std::setw(10)
        << r.Start_Bit << std::setw(7) << r.Bit_Len << std::setw(10) << r.Last_Byte() << "  " << std::left
        << std::setw(10) << Source_Text(v.Source) << Value_Text(v);
    if (!v.Mnemonic.empty()) out << " [" << v.Mnemonic << "]";
    out << '\n';
  }
  out << '\n';
  for (const TMap_Finding& f : map.Findings) out << Finding_Line(f) << '\n';
  out << Map_Summary(map) << '\n';
  std::cout << out.str();
}

TCommand_Registrar reg(25, [](CLI::App& app, int& exit_code) {
  auto* cmd = app.add_subcommand("map",
                                 "Where every value of a project lives in the converter's data arrays, with "
                                 "overlaps; exit 1 when stored values overlap");
  static std::string project;
  static bool json = false, csv = false;
  cmd->add_option("PROJECT", project, "The project folder")->required();
  auto* j = cmd->add_flag("--json", json, "Print JSON");
  cmd->add_flag("--csv", csv, "Print CSV")->excludes(j);
  cmd->callback([&exit_code] {
    // Built first because the text printer takes its headings from Msg.
    Build_Message_Table();
    const std::filesystem::path folder = project;
    std::error_code ec;
    // The error_code overload is used so that a missing or unreadable path ends with this message
    // instead of throwing.
    if (!std::filesystem::is_directory(folder, ec)) {
      std::cerr << "cfqk41 map: " << project << " is not a project folder\n";
      exit_code = kExit_Stop;
      return;
    }
    try {
      const TMemory_Map map = Project_Memory_Map(folder);
      if (json) std::cout << Json_Of(map).dump(2) << '\n';
      else if (csv) Print_Csv(map);
      else Print_Text(map);
      // The exit status follows map.Has_Overlap(), not the number of findings printed.
      exit_code = map.Has_Overlap() ? kExit_Problems : kExit_Ok;
    } catch (const std::exception& e) {  // TXml_Error, TFile_Error
      std::cerr << "cfqk41 map: " << e.what() << "\n";
      exit_code = kExit_Stop;
    }
  });
});

}  // namespace

}  // namespace cfq::cli
