/*
 * Adds the inspect subcommand, which reads a bank file and decides whether it is a parameter image
 * or a Modbus rule table plus EtherCAT image. It then prints the matching inspector's report as
 * indented text or as ordered JSON. The callback reads the file with a size cap, passes any
 * --bank1 or --bank2 choice to Detect_Bank_Kind, calls Inspect_Bank1 or Inspect_Bank2, and hands
 * the report to that bank's Text or Json printer. The helpers format hex numbers, IPv4 addresses,
 * flag bits and image offsets the same way for both printers. Problems listed in the report decide
 * the exit status, while file and inspection errors stop with a message on standard error.
 */
#include <iomanip>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/commands.h"
#include "common/atomic_file.h"
#include "common/text_codec.h"
#include "compiler/bank_inspect.h"

namespace cfq::cli {

namespace {

using TJson = nlohmann::ordered_json;

// Gives zero-padded upper-case hex with a 0x prefix. digits is a minimum width, not a limit:
// Hex(0x8C, 4) gives "0x008C", and a value wider than digits is printed in full.
std::string Hex(std::uint32_t v, int digits = 8) {
  std::ostringstream os;
  os << "0x" << std::uppercase << std::hex << std::setw(digits) << std::setfill('0') << v;
  return os.str();
}

// Texts in the images are one byte per character; shown as Latin-1.
std::string Image_Text(const std::string& bytes) {
  std::string out;
  // Each byte is passed as its unsigned value 0..255, so a byte above 0x7F is not sign-extended
  // into a negative char before it is appended.
  for (char c : bytes) Append_Utf8(out, static_cast<unsigned char>(c));
  return out;
}

std::string Ip_Text(std::uint32_t ip) {
  return std::to_string(ip >> 24) + "." + std::to_string((ip >> 16) & 0xFF) + "." + std::to_string((ip >> 8) & 0xFF) +
         "." + std::to_string(ip & 0xFF);
}

// Names each set bit in a fixed order, separated by commas, and returns "none" when none of the
// four known bits is set. Other bits are not named.
std::string Flag_Names(std::uint8_t f) {
  std::string s;
  // The separator is added only when s already holds a name, so the first name never gets a
  // leading comma.
  auto add = [&](std::uint8_t bit, const char* name) {
    if (f & bit) s += (s.empty() ? "" : ", ") + std::string(name);
  };
  add(kModbus_Flag_On_Change, "on change");
  add(kModbus_Flag_Swap, "swap");
  add(kModbus_Flag_Swap_Word, "swap word");
  add(kModbus_Flag_On_CMD, "on command");
  return s.empty() ? "none" : s;
}

// Follows the same scheme as Flag_Names, but for a CoE object's write options with the literal
// bits 1, 2 and 4. For example, 5 gives "on change, on timer".
std::string Options_Names(std::uint8_t f) {
  std::string s;
  if (f & 1) s += "on change";
  if (f & 2) s += std::string(s.empty() ? "" : ", ") + "on command";
  if (f & 4) s += std::string(s.empty() ? "" : ", ") + "on timer";
  return s.empty() ? "none" : s;
}

// Maps code 1 to WO, 2 to RO and 3 to RW. Code 0 and anything above 3 print as "unknown".
std::string Access_Name(std::uint8_t a) { return a == 2 ? "RO" : a == 1 ? "WO" : a == 3 ? "RW" : "unknown"; }

// "0x0008808C (image offset 140)".
std::string Where(std::uint32_t address) {
  // An address below the image base has no offset, and subtracting it would wrap around the
  // unsigned type, so it gets its own wording.
  if (address < kEtherCAT_Image_Address) return Hex(address) + " (before the image)";
  return Hex(address) + " (image offset " + std::to_string(address - kEtherCAT_Image_Address) + ")";
}

// ---- bank1

TJson Bank1_Json(const TBank1_Report& r) {
  TJson j;
  j["kind"] = "bank1";
  TJson fields = TJson::array();
  for (const auto& f : r.fields) {
    TJson x;
    x["name"] = f.key;
    x["offset"] = f.offset;
    x["width"] = f.width;
    // Number and Hex fields carry their value in number, and Hex fields also keep the preformatted
    // text under "hex". Text fields are raw image bytes converted through Image_Text, and any
    // other kind passes its text through unchanged.
    if (f.kind == TField_Kind::Number || f.kind == TField_Kind::Hex) x["value"] = f.number;
    else x["value"] = f.kind == TField_Kind::Text ? Image_Text(f.text) : f.text;
    if (f.kind == TField_Kind::Hex) x["hex"] = f.text;
    fields.push_back(x);
  }
  j["fields"] = fields;
  // Both sums are kept so a mismatch can be read off directly. holds copies the report's own
  // comparison rather than comparing again.
  j["checksum"] = {{"stored", r.stored_checksum}, {"computed", r.computed_checksum}, {"holds", r.checksum_ok}};
  j["problems"] = r.problems;
  return j;
}

// Lists each field with its byte offset right-aligned in four columns. Only Text fields are
// quoted; every other kind shows the report's preformatted text.
void Bank1_Text(std::ostream& os, const std::string& name, const TBank1_Report& r) {
  os << name << ": parameter image (bank1), 2048 bytes\n";
  for (const auto& f : r.fields) {
    std::string value = f.kind == TField_Kind::Text ? "\"" + Image_Text(f.text) + "\"" : f.text;
    os << "  [" << std::setw(4) << f.offset << "] " << f.label << ": " << value << "\n";
  }
  os << "Checksum: stored " << r.stored_checksum << ", computed " << r.computed_checksum << ": "
     << (r.checksum_ok ? "holds" : "DOES NOT HOLD") << "\n";
}

// ---- bank2

TJson SM_Json(const TEtherCAT_Master_SM_Conf& c) {
  // Builds one object per sync manager configuration, with the in and out halves of each setting
  // side by side. It is used for both the process data pair and the mailbox pair of a slave.
  return TJson{{"start_address_in", c.start_address_in}, {"start_address_out", c.start_address_out},
               {"min_size_in", c.min_size_in},           {"max_size_in", c.max_size_in},
               {"min_size_out", c.min_size_out},         {"max_size_out", c.max_size_out},
               {"def_size_in", c.def_size_in},           {"def_size_out", c.def_size_out},
               {"control_byte_in", c.control_byte_in},   {"control_byte_out", c.control_byte_out},
               {"enable_in", c.enable_in},               {"enable_out", c.enable_out}};
}

// Turns each PDO into an object holding its header and an entries array. The raw type code is kept
// next to the name looked up from it.
TJson PDs_Json(const std::vector<TEtherCAT_Master_PD>& pds) {
  TJson a = TJson::array();
  for (const auto& pd : pds) {
    TJson entries = TJson::array();
    for (const auto& e : pd.entry)
      entries.push_back({{"index", e.index},
                         {"subindex", e.subindex},
                         {"type", e.type_},
                         {"type_name", EtherCAT_Data_Type_Name(e.type_)},
                         {"bit_length", e.bit_length},
                         {"position", e.position},
                         {"bit_address", e.bit_address}});
    a.push_back({{"index", pd.index},
                 {"fixed", pd.fixed},
                 {"is_slot", pd.is_slot},
                 {"mandatory", pd.mandatory},
                 {"alignment", pd.Alignment},
                 {"n_entry", pd.n_entry},
                 {"entry_address", pd.entry_Address},
                 {"entries", entries}});
  }
  return a;
}

TJson Bank2_Json(const TBank2_Report& r) {
  TJson j;
  j["kind"] = "bank2";
  j["size"] = r.size;
  TJson recs = TJson::array();
  for (const auto& v : r.records) {
    const auto& x = v.record;
    // The address is computed, not read from the report: the table base plus record number times
    // record size, so record 3 sits at kModbus_Table_Address + 3 * kModbus_Record_Size.
    recs.push_back({{"record", v.number},
                    {"address", kModbus_Table_Address + v.number * kModbus_Record_Size},
                    {"function", x.function},
                    {"function_name", Modbus_Function_Name(x.function)},
                    {"slave_id", x.slave_id},
                    {"ip_address", Ip_Text(x.ip_address)},
                    {"port", x.port},
                    {"modbus_address", x.address},
                    {"points", x.n_point},
                    {"byte_count", x.byte_count},
                    {"poll_time", x.poll_time},
                    {"max_error", x.max_error},
                    {"position", x.position},
                    {"bit", x.bit},
                    {"index_topic", x.index_topic},
                    {"flags", x.flags},
                    {"flag_names", Flag_Names(x.flags)}});
  }
  j["modbus_records"] = recs;
  TJson ec;
  ec["size"] = r.image_size;
  ec["slave_count"] = r.ethercat.slave_count;
  // Mirrors count_inferred, which the text form explains as a count taken from the first device's
  // input PDO address.
  ec["slave_count_inferred"] = r.ethercat.count_inferred;
  TJson slaves = TJson::array();
  for (const auto& d : r.ethercat.devices) {
    const auto& c = d.CoE;
    TJson s{{"vendor_id", d.vendor_id},
            {"product_code", d.product_code},
            {"revision_number", d.revision_number},
            {"node_address", d.node_address},
            {"pd_conf", SM_Json(d.pd_conf)},
            {"mailbox_conf", SM_Json(d.mailbox_conf)},
            {"n_pd_in", d.n_pd_in},
            {"n_pd_out", d.n_pd_out},
            {"process_data_in_address", d.ProcessDataInAdd},
            {"process_data_out_address", d.ProcessDataOutAdd},
            {"process_data_in", PDs_Json(d.ProcessDataIn)},
            {"process_data_out", PDs_Json(d.ProcessDataOut)}};
    // The CoE block is written for every slave, including those whose present flag is false. The
    // text form prints "CoE: none" for those instead.
    TJson coe{{"present", c.EdsFileExists},
              {"SdoInfo", c.SdoInfo},
              {"PdoAssign", c.PdoAssign},
              {"PdoConfig", c.PdoConfig},
              {"PdoUpload", c.PdoUpload},
              {"CompleteAccess", c.CompleteAccess},
              {"SegmentedSdo", c.SegmentedSdo},
              {"DiagHistory", c.DiagHistory},
              {"SdoUploadWithMaxLength", c.SdoUploadWithMaxLength},
              {"TimeDistribution", c.TimeDistribution},
              {"eds_file", Image_Text(c.EdsFile)},
              {"eds_file_address", c.EdeFileAddress},
              {"DS402Channels", c.DS402Channels},
              {"n_object", c.n_object},
              {"object_list_address", c.ObjectListAddress},
              {"n_init_command", c.n_init_command},
              {"init_command_address", c.init_command_address}};
    TJson objects = TJson::array();
    for (const auto& o : c.ObjectList)
      objects.push_back({{"index", o.index},
                         {"subindex", o.subindex},
                         {"access", o.access},
                         {"access_name", Access_Name(o.access)},
                         {"bit_size", o.bit_size},
                         {"bit_offset", o.bit_offset},
                         {"position_read", o.position_read},
                         {"position_write", o.position_write},
                         {"bit_address_read", o.bit_address_read},
                         {"bit_address_write", o.bit_address_write},
                         {"options_write", o.options_write},
                         {"time_read", o.time_read},
                         {"time_write", o.time_write}});
    coe["objects"] = objects;
    TJson inits = TJson::array();
    for (const auto& i : c.init_command) {
      TJson data = TJson::array();
      // Init command data is emitted as numbers 0..255. Casting through unsigned char keeps bytes
      // above 0x7F from turning negative.
      for (char b : i.data) data.push_back(static_cast<unsigned char>(b));
      inits.push_back({{"index", i.index},
                       {"subindex", i.subindex},
                       {"data_length", i.data_length},
                       {"data_address", i.dataAddress},
                       {"data", data}});
    }
    coe["init_commands"] = inits;
    s["coe"] = coe;
    slaves.push_back(s);
  }
  ec["slaves"] = slaves;
  j["ethercat"] = ec;
  j["problems"] = r.problems;
  return j;
}

// Prints both halves of one sync manager configuration on one line. The one-byte fields are
// widened with unsigned{} so they print as numbers rather than characters.
void SM_Text(std::ostream& os, const char* what, const TEtherCAT_Master_SM_Conf& c) {
  os << "    " << what << ": in start " << Hex(c.start_address_in, 4) << " size " << c.min_size_in << ".."
     << c.max_size_in << " default " << c.def_size_in << " control " << Hex(c.control_byte_in, 2) << " enable "
     << unsigned{c.enable_in} << "; out start " << Hex(c.start_address_out, 4) << " size " << c.min_size_out
     << ".." << c.max_size_out << " default " << c.def_size_out << " control " << Hex(c.control_byte_out, 2)
     << " enable " << unsigned{c.enable_out} << "\n";
}

// The header line uses the count and address stored in the device record. The PDO and entry lines
// that follow are numbered from 1 in the order of pds.
void PDs_Text(std::ostream& os, const char* what, std::uint32_t n, std::uint32_t address,
              const std::vector<TEtherCAT_Master_PD>& pds) {
  os << "    " << what << ": " << n << " at " << Where(address) << "\n";
  std::size_t k = 0;
  for (const auto& pd : pds) {
    os << "      PDO " << ++k << ": index " << Hex(pd.index, 4) << ", fixed " << unsigned{pd.fixed} << ", slot "
       << unsigned{pd.is_slot} << ", mandatory " << unsigned{pd.mandatory} << ", alignment "
       << unsigned{pd.Alignment} << "; " << pd.n_entry << " entries at " << Where(pd.entry_Address) << "\n";
    std::size_t m = 0;
    for (const auto& e : pd.entry)
      os << "        Entry " << ++m << ": " << Hex(e.index, 4) << ":" << Hex(e.subindex, 2) << " "
         << EtherCAT_Data_Type_Name(e.type_) << " (" << unsigned{e.type_} << "), " << e.bit_length
         << " bits, position " << e.position << ", bit " << unsigned{e.bit_address} << "\n";
  }
}

// Prints the Modbus records first, then the EtherCAT image slave by slave: sync managers, input
// and output PDOs and, when an EDS file exists, the CoE objects and init commands.
void Bank2_Text(std::ostream& os, const std::string& name, const TBank2_Report& r) {
  os << name << ": rule table and EtherCAT image (bank2), " << r.size << " bytes\n";
  // Counts the records the report holds against the fixed table capacity kModbus_Record_Count.
  os << "Modbus rule table at " << Hex(kModbus_Table_Address) << ": " << r.records.size() << " of "
     << kModbus_Record_Count << " records used\n";
  for (const auto& v : r.records) {
    const auto& x = v.record;
    os << "  Record " << v.number << ": " << Modbus_Function_Name(x.function) << " (function "
       << unsigned{x.function} << "), slave " << unsigned{x.slave_id} << " at " << Ip_Text(x.ip_address) << ":"
       << x.port << ", address " << x.address << ", " << x.n_point << " points (" << unsigned{x.byte_count}
       << " bytes), position " << x.position << " bit " << x.bit << ", poll " << x.poll_time
       << " ms, max errors " << x.max_error << ", topic " << x.index_topic << ", flags " << Hex(x.flags, 2)
       << " (" << Flag_Names(x.flags) << ")\n";
  }
  const auto& e = r.ethercat;
  // Uses the singular "slave" only for exactly one, so a count of 0 prints "0 slaves".
  os << "EtherCAT image at " << Hex(kEtherCAT_Image_Address) << ": " << r.image_size << " bytes, "
     << e.slave_count << (e.slave_count == 1 ? " slave" : " slaves")
     << (e.count_inferred ? " (count taken from the first device's input PDO address)" : "") << "\n";
  std::size_t n = 0;
  for (const auto& d : e.devices) {
    const auto& c = d.CoE;
    os << "  Slave " << ++n << ": vendor " << Hex(d.vendor_id) << ", product " << Hex(d.product_code)
       << ", revision " << Hex(d.revision_number) << ", node address " << d.node_address << "\n";
    SM_Text(os, "Process data sync managers", d.pd_conf);
    SM_Text(os, "Mailbox sync managers", d.mailbox_conf);
    PDs_Text(os, "Input PDOs", d.n_pd_in, d.ProcessDataInAdd, d.ProcessDataIn);
    PDs_Text(os, "Output PDOs", d.n_pd_out, d.ProcessDataOutAdd, d.ProcessDataOut);
    // Without an EDS file the loop continues at once, so none of the CoE lines below are printed
    // for this slave.
    if (!c.EdsFileExists) {
      os << "    CoE: none\n";
      continue;
    }
    os << "    CoE: SdoInfo " << unsigned{c.SdoInfo} << ", PdoAssign " << unsigned{c.PdoAssign} << ", PdoConfig "
       << unsigned{c.PdoConfig} << ", PdoUpload " << unsigned{c.PdoUpload} << ", CompleteAccess "
       << unsigned{c.CompleteAccess} << ", SegmentedSdo " << unsigned{c.SegmentedSdo} << ", DiagHistory "
       << unsigned{c.DiagHistory} << ", SdoUploadWithMaxLength " << unsigned{c.SdoUploadWithMaxLength}
       << ", TimeDistribution " << unsigned{c.TimeDistribution} << ", DS402 channels " << c.DS402Channels << "\n";
    os << "      EDS file \"" << Image_Text(c.EdsFile) << "\" at " << Where(c.EdeFileAddress) << "\n";
    os << "      CoE objects: " << c.n_object << " at " << Where(c.ObjectListAddress) << "\n";
    std::size_t k = 0;
    for (const auto& o : c.ObjectList)
      os << "        Object " << ++k << ": " << Hex(o.index, 4) << ":" << Hex(o.subindex, 2) << " "
         << Access_Name(o.access) << ", " << o.bit_size << " bits at bit offset " << o.bit_offset << "; read to "
         << o.position_read << " bit " << unsigned{o.bit_address_read} << " every " << o.time_read
         << " ms; write from " << o.position_write << " bit " << unsigned{o.bit_address_write} << " every "
         << o.time_write << " ms (" << Options_Names(o.options_write) << ")\n";
    os << "      Init commands: " << c.n_init_command << " at " << Where(c.init_command_address) << "\n";
    k = 0;
    for (const auto& i : c.init_command) {
      os << "        Init command " << ++k << ": " << Hex(i.index, 4) << ":" << Hex(i.subindex, 2) << ", "
         << i.data_length << " bytes at " << Where(i.dataAddress) << ":";
      // Prints each data byte as two hex digits without the prefix: Hex gives "0x0A" and substr(2)
      // keeps "0A".
      for (char b : i.data) os << " " << Hex(static_cast<unsigned char>(b), 2).substr(2);
      os << "\n";
    }
  }
}

// The options are statics so that the callback, which runs after parsing once this lambda has
// returned, can still read them.
TCommand_Registrar reg(45, [](CLI::App& app, int& exit_code) {
  auto* cmd = app.add_subcommand("inspect", "Print a bank1.bin or bank2.bin in words (or as JSON); exit status 1 "
                                            "when the checksum fails or an address points outside the image");
  static std::string file;
  static bool bank1 = false;
  static bool bank2 = false;
  static bool json = false;
  static std::size_t slaves = 0;
  cmd->add_option("FILE", file, "The bank file")->required();
  auto* o1 = cmd->add_flag("--bank1", bank1, "Read the file as a parameter image");
  auto* o2 = cmd->add_flag("--bank2", bank2, "Read the file as a rule table and EtherCAT image");
  // Because --bank1 and --bank2 exclude each other, at most one of them sets forced below.
  o1->excludes(o2);
  // The option pointer is kept so the callback can test whether --slaves was given at all, which
  // tells an explicit 0 apart from the default.
  auto* os = cmd->add_option("--slaves", slaves,
                             "Number of EtherCAT slaves (bank2; by default taken from the first device entry)");
  cmd->add_flag("--json", json, "Print JSON");
  cmd->callback([&exit_code, os] {
    try {
      // No bank file is larger than the converter's bank memory; a bigger file is not read.
      const std::string bytes = Read_File(file, 2 * kBank2_Capacity);
      std::optional<TBank_Kind> forced;
      if (bank1) forced = TBank_Kind::Bank1;
      if (bank2) forced = TBank_Kind::Bank2;
      const TBank_Kind kind = Detect_Bank_Kind(bytes, forced, file);
      std::vector<std::string> problems;
      if (kind == TBank_Kind::Bank1) {
        const TBank1_Report r = Inspect_Bank1(bytes);
        problems = r.problems;
        if (json) std::cout << Bank1_Json(r).dump(2) << "\n";
        else Bank1_Text(std::cout, file, r);
      } else {
        std::optional<std::size_t> count;
        // *os is true only when --slaves appeared on the command line. Otherwise count stays empty
        // and Inspect_Bank2 chooses the count.
        if (*os) count = slaves;
        const TBank2_Report r = Inspect_Bank2(bytes, count);
        problems = r.problems;
        if (json) std::cout << Bank2_Json(r).dump(2) << "\n";
        else Bank2_Text(std::cout, file, r);
      }
      // Problems are added only to text output. In JSON they are already in the report's problems
      // array, so the output stays a single document.
      if (!json) {
        if (problems.empty()) std::cout << "Problems: none\n";
        for (const auto& p : problems) std::cout << "Problem: " << p << "\n";
      }
      // Any listed problem gives kExit_Problems, even though the full report has already been
      // printed.
      exit_code = problems.empty() ? kExit_Ok : kExit_Problems;
    } catch (const TFile_Error& e) {
      std::cerr << "cfqk41 inspect: " << e.what() << "\n";
      exit_code = kExit_Stop;
    } catch (const TInspect_Error& e) {
      std::cerr << "cfqk41 inspect: " << e.what() << "\n";
      exit_code = kExit_Stop;
    }
  });
});

}  // namespace

}  // namespace cfq::cli
