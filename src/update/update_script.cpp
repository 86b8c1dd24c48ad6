/*
 * Builds the XML script the external updater reads and checks the files it needs.
 * Update_Script_Xml writes fixed device settings and then one Operation element for each image to
 * send, chosen by the update option. Missing_Update_Files checks the updater and the firmware
 * image beforehand, and Compile_XML_Parameter_New_Boot writes the document through
 * Write_File_Atomic.
 */
#include "update/update_script.h"

#include <unistd.h>

#include <pugixml.hpp>

#include "common/atomic_file.h"
#include "common/xml_doc.h"

namespace cfq {

namespace {

// An empty text adds no text node, leaving an empty element.
void Add(pugi::xml_node parent, const char* name, const std::string& text) {
  pugi::xml_node e = parent.append_child(name);
  if (!text.empty()) e.append_child(pugi::node_pcdata).set_value(text.c_str());
}

struct TOperation {
  std::string file_name;
  const char* start_address;
  const char* bank_type;
  const char* write_css;
  const char* go_to_app_after;
};

// Every Operation carries the same fields in the same order; only the file name, start address,
// bank type, CSS write flag, GoToApp_After and the read-back flag vary.
void Add_Operation(pugi::xml_node ops, const TOperation& op, bool read_back) {
  pugi::xml_node o = ops.append_child("Operation");
  Add(o, "Ope_Protection_Enabled", "");
  Add(o, "Ope_GoToBoot_Before", "0");
  Add(o, "Ope_GoToApp_Before", "0");
  Add(o, "Ope_IP_Address", "");
  Add(o, "Ope_Port", "2008");
  Add(o, "Ope_Port_Sec", "2007");
  Add(o, "Ope_Erase_Memory", "0");
  Add(o, "Ope_FileName", op.file_name);
  // The address texts keep their differing digit counts: the updater reads them as written.
  Add(o, "Ope_Start_Address", op.start_address);
  Add(o, "Ope_Memory_Type", "0");
  Add(o, "Ope_Bank_Type", op.bank_type);
  Add(o, "Ope_Read_Back", read_back ? "1" : "0");
  Add(o, "Ope_Write_CSS", op.write_css);
  Add(o, "Ope_Address_CSS", "0x07A00");
  Add(o, "Ope_Command_CSS", "0x02");
  Add(o, "Ope_Write_Internal_Data", "0");
  Add(o, "Ope_WID_Address", "0x07810");
  Add(o, "Ope_WID_Command", "0x02");
  Add(o, "Ope_WID_Data", "0x00, 0x00, 0x00, 0x01");
  Add(o, "Ope_GoToApp_After", op.go_to_app_after);
}

}  // namespace

std::string Update_Script_Xml(const TUpdate_Script& s) {
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("Ethernet_Update");
  Add(root, "Version", "1000");
  Add(root, "Title", s.maker_address + " - CFQK41 Ethernet Update");
  Add(root, "IP_Address_Dev", s.ip_address_dev);
  Add(root, "Application_Port", "10000");
  Add(root, "Boot_Port", "2008");
  Add(root, "Boot_Port_Sec", "2007");
  Add(root, "Address_Protection", "0x07800");
  Add(root.append_child("Protections"), "Protection", "0x473");
  pugi::xml_node ops = root.append_child("Operations");

  // GoToApp_After is "1" on the firmware operation only for the firmware-only option; otherwise
  // the second configuration bank, written last, carries it, so for every option value only the
  // final operation has "1".
  const TOperation firmware{Firmware_Image_File(s.master_path).string(), "0x8000", "1", "1",
                            s.option == Update_Firmware ? "1" : "0"};
  const TOperation config1{(s.project_path / "bin" / "bank1.bin").string(), "0x07000", "2", "0", "0"};
  const TOperation config2{(s.project_path / "bin" / "bank2.bin").string(), "0x80000", "2", "0", "1"};
  // Option 0 writes all three operations, option 1 the firmware alone and option 2 the two
  // configuration banks.
  if (s.option != Update_Configuration) Add_Operation(ops, firmware, s.read_back);
  if (s.option != Update_Firmware) {
    Add_Operation(ops, config1, s.read_back);
    Add_Operation(ops, config2, s.read_back);
  }
  return Xml_To_String(doc);
}

std::filesystem::path Firmware_Image_File(const std::filesystem::path& master_path) {
  return master_path / "SimQK41.sim";
}

std::vector<TMissing_Update_File> Missing_Update_Files(const TUpdate_Script& s, const std::filesystem::path& updater) {
  std::vector<TMissing_Update_File> missing;
  std::error_code ec;
  // The updater counts as missing unless it is a regular file this process may execute; an error
  // while reading its status also counts as missing.
  if (!std::filesystem::is_regular_file(updater, ec) || ::access(updater.c_str(), X_OK) != 0)
    missing.push_back({2054, updater});
  const std::filesystem::path firmware = Firmware_Image_File(s.master_path);
  // The firmware image is checked only when the option sends it; the configuration bank files are
  // not checked here.
  if (s.option != Update_Configuration && !std::filesystem::is_regular_file(firmware, ec))
    missing.push_back({2055, firmware});
  return missing;
}

void Compile_XML_Parameter_New_Boot(const std::filesystem::path& script_file, const TUpdate_Script& s) {
  Write_File_Atomic(script_file, Update_Script_Xml(s));
}

}  // namespace cfq
