/*
 * Registers the esi subcommand. It decodes one ESI file, looking up module documents in its
 * folder, and prints one of two things: a summary of vendor, groups, devices and modules, or, with
 * --prepared, one device prepared as a slave. Each form has a text printer and a JSON printer over
 * the same fields. The JSON printers use ordered_json, so keys keep the order they were added in.
 * The prepared form wraps the decoded result in a TESI_File, selects the device by index and calls
 * PrepareDevice before any printer reads it.
 */
#include <iostream>
#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "esi/esi_decode.h"
#include "esi/esi_file.h"

namespace cfq::cli {

namespace {

// A device has a dictionary when any profile lists at least one object or data type; no profiles,
// or only empty ones, give false.
bool Has_Dictionary(const TDevice& d) {
  for (const TProfile& p : d.Profile_List)
    if (!p.Dictionary.Objects_List.empty() || !p.Dictionary.DataTypes_List.empty()) return true;
  return false;
}

void Print_Text(const TESI_Decoded& r) {
  // Runs only after DecodeESI returned true. EtherCATInfo, Vendor and Descriptions are
  // dereferenced without checks.
  const TEtherCATInfo& info = *r.EtherCATInfo;
  const TDescriptions& desc = *info.Descriptions;
  std::cout << "File:    " << r.ESIFileName << "\n"
            << "Vendor:  " << info.Vendor->Id << "  " << info.Vendor->Name << "\n";
  for (const TGroup& g : desc.Groups) std::cout << "Group:   " << g.GroupType << "  " << g.Name << "\n";
  std::cout << "Devices: " << desc.Devices.size() << "\n";
  // Devices are numbered from 0, the same position that --device takes with --prepared.
  for (std::size_t i = 0; i < desc.Devices.size(); ++i) {
    const TDevice& d = desc.Devices[i];
    std::cout << "  [" << i << "] " << d.Name << "\n"
              << "      type " << d.DeviceType.DevType << "  product code " << d.DeviceType.ProductCode
              << "  revision " << d.DeviceType.RevisionNo << "  group " << d.GroupType << "\n"
              << "      slots " << (d.Slots.Slot_List.empty() ? "no" : "yes") << "  dictionary "
              << (Has_Dictionary(d) ? "yes" : "no") << "  RxPdo " << d.RxPdo_List.size() << "  TxPdo "
              << d.TxPdo_List.size() << "\n";
  }
  std::cout << "Modules: " << desc.Modules.size() << "\n";
}

void Print_Json(const TESI_Decoded& r) {
  const TEtherCATInfo& info = *r.EtherCATInfo;
  const TDescriptions& desc = *info.Descriptions;
  nlohmann::ordered_json j;
  j["file"] = r.ESIFileName;
  j["vendor"] = {{"id", info.Vendor->Id}, {"name", info.Vendor->Name}};
  j["groups"] = nlohmann::ordered_json::array();
  for (const TGroup& g : desc.Groups) j["groups"].push_back({{"type", g.GroupType}, {"name", g.Name}});
  j["devices"] = nlohmann::ordered_json::array();
  for (std::size_t i = 0; i < desc.Devices.size(); ++i) {
    const TDevice& d = desc.Devices[i];
    nlohmann::ordered_json dj;
    dj["index"] = i;
    dj["name"] = d.Name;
    dj["type"] = d.DeviceType.DevType;
    dj["product_code"] = d.DeviceType.ProductCode;
    dj["revision"] = d.DeviceType.RevisionNo;
    dj["group_type"] = d.GroupType;
    // Slots become a plain yes/no from whether Slot_List has any entry, as in the text form.
    dj["slots"] = !d.Slots.Slot_List.empty();
    dj["dictionary"] = Has_Dictionary(d);
    dj["rxpdo"] = d.RxPdo_List.size();
    dj["txpdo"] = d.TxPdo_List.size();
    j["devices"].push_back(std::move(dj));
  }
  // Only the number of modules is given, not their contents, in both forms.
  j["modules"] = desc.Modules.size();
  // Texts of broken files may hold bytes that are not UTF-8; they must not stop the listing.
  std::cout << j.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
}

// ---- the prepared slave (--prepared) ------------------------------------------------------------

void Print_PD_List(const char* title, const std::vector<TPD_Def>& list) {
  // Totals the entries over all PDOs of the list: two PDOs with 2 and 3 entries print "2 PDOs, 5
  // entries".
  std::size_t entries = 0;
  for (const TPD_Def& d : list) entries += d.Entry_List.size();
  std::cout << title << ": " << list.size() << " PDOs, " << entries << " entries\n";
  for (const TPD_Def& d : list) {
    std::cout << "  " << d.Index;
    // The original index is shown only when it differs from the index the PDO now carries; entries
    // follow the same rule below.
    if (d.Index != d.OrigIndex) std::cout << " (from " << d.OrigIndex << ")";
    std::cout << "  " << d.Name << "  fixed " << d.Fixed << "  mandatory " << d.Mandatory;
    // Slot number and instance are printed only for PDOs marked Is_Slot.
    if (d.Is_Slot) std::cout << "  slot " << d.Slot_No << " instance " << d.Slot_InstanceNo;
    std::cout << "\n";
    for (const TPD_Entry_Def& e : d.Entry_List) {
      std::cout << "    " << e.Index << ":" << e.SubIndex;
      if (e.Index != e.OrigIndex) std::cout << " (from " << e.OrigIndex << ")";
      std::cout << "  " << e.Name << "  " << e.Datatype << "  " << e.Bit_Len << " bits\n";
    }
  }
}

void Print_Map_List(const char* title, const std::vector<TPDOMapVar>& list) {
  std::cout << title << ": " << list.size() << "\n";
  for (const TPDOMapVar& v : list)
    std::cout << "  " << v.Index_ << ":" << v.SubIndex << "  " << v.Name << "  " << v.DataType << "  " << v.BitSize
              << " bits\n";
}

void Print_Prepared_Text(const TESI_File& f) {
  std::cout << "File:    " << f.ESIFileName << "\n"
            << "Device:  [" << f.DeviceIndex << "] " << f.Device()->Name << "\n"
            << "Slots: " << f.Slots_List.size() << "  (PDO increment " << f.SlotPdoIncrement << ", index increment "
            << f.SlotIndexIncrement << ")\n";
  for (std::size_t k = 0; k < f.Slots_List.size(); ++k) {
    const TSlot_Def& s = f.Slots_List[k];
    std::cout << "  Slot " << k << "  instances " << s.MinInstances << ".." << s.MaxInstances << "  increments PDO "
              << s.SlotPdoIncrement << ", index " << s.SlotIndexIncrement << "  modules by "
              << (s.ModuleIdent ? "identifier" : "class") << ":";
    // Module_List is walked by position, and Key(i) gives each module's key in that order.
    for (std::size_t i = 0; i < s.Module_List.size(); ++i) std::cout << " " << s.Module_List.Key(i);
    std::cout << "\n";
    for (std::size_t i = 0; i < s.Select_Module.size(); ++i) {
      const TModuleForSlot& m = s.Select_Module[i];
      std::cout << "    [" << i << "] " << m.ModuleName << "  ";
      // An empty ModuleIdent marks a choice that puts no module in the slot.
      if (m.ModuleIdent.empty()) std::cout << "(no module)";
      else std::cout << m.ModuleIdent << (m.ModuleClass.empty() ? "" : "  class " + m.ModuleClass) << "  " << m.Name;
      std::cout << "\n";
    }
  }
  Print_PD_List("Process data inputs", f.PD_In_List);
  Print_PD_List("Process data outputs", f.PD_Out_List);
  Print_PD_List("Slot process data inputs", f.PD_In_Slot_List);
  Print_PD_List("Slot process data outputs", f.PD_Out_Slot_List);
  std::cout << "Init commands: " << f.Init_Command_List.size() << "\n";
  for (const TInitCmdDef& c : f.Init_Command_List)
    std::cout << "  " << c.Index_ << ":" << c.SubIndex << "  data " << c.Data << "\n";
  std::cout << "CoE objects: " << f.COE_Objects_List.size() << "\n";
  // The CoE objects are read through Rows(), one line per row with index, subindex, type, length,
  // offset and access.
  for (const TCoE_Row& o : f.COE_Objects_List.Rows())
    std::cout << "  " << o.Index_ << ":" << o.SubIndex << "  " << o.Name << "  " << o.Type_ << "  " << o.BitLength
              << " bits at " << o.BitOffset << "  " << o.Access << "\n";
  Print_Map_List("Mappable into inputs", f.List_In_Elemnts_PDO);
  Print_Map_List("Mappable into outputs", f.List_Out_Elemnts_PDO);
  // Limit_Reached marks lists that were cut short because the device asks for more than a slave
  // can hold.
  if (f.Limit_Reached) std::cout << "Note: the device asks for more than a slave can hold; lists were cut short.\n";
}

nlohmann::ordered_json PD_Json(const std::vector<TPD_Def>& list) {
  auto a = nlohmann::ordered_json::array();
  for (const TPD_Def& d : list) {
    // Unlike the text form, slot number and instance are written for every PDO; is_slot tells
    // whether they apply.
    nlohmann::ordered_json dj = {{"index", d.Index}, {"orig_index", d.OrigIndex}, {"name", d.Name},
                                 {"fixed", d.Fixed}, {"mandatory", d.Mandatory}, {"is_slot", d.Is_Slot},
                                 {"slot", d.Slot_No}, {"instance", d.Slot_InstanceNo}};
    auto entries = nlohmann::ordered_json::array();
    for (const TPD_Entry_Def& e : d.Entry_List)
      entries.push_back({{"index", e.Index}, {"orig_index", e.OrigIndex}, {"subindex", e.SubIndex}, {"name", e.Name},
                         {"datatype", e.Datatype}, {"bit_len", e.Bit_Len}});
    dj["entries"] = std::move(entries);
    a.push_back(std::move(dj));
  }
  return a;
}

nlohmann::ordered_json Map_Json(const std::vector<TPDOMapVar>& list) {
  auto a = nlohmann::ordered_json::array();
  for (const TPDOMapVar& v : list)
    a.push_back({{"name", v.Name}, {"index", v.Index_}, {"subindex", v.SubIndex}, {"datatype", v.DataType},
                 {"bit_size", v.BitSize}});
  return a;
}

void Print_Prepared_Json(const TESI_File& f) {
  nlohmann::ordered_json j;
  j["file"] = f.ESIFileName;
  j["device"] = {{"index", f.DeviceIndex}, {"name", f.Device()->Name}};
  j["slot_pdo_increment"] = f.SlotPdoIncrement;
  j["slot_index_increment"] = f.SlotIndexIncrement;
  j["slots"] = nlohmann::ordered_json::array();
  for (const TSlot_Def& s : f.Slots_List) {
    // by_identifier carries ModuleIdent as the text form's "by identifier" or "by class" choice.
    nlohmann::ordered_json sj = {{"min_instances", s.MinInstances}, {"max_instances", s.MaxInstances},
                                 {"pdo_increment", s.SlotPdoIncrement}, {"index_increment", s.SlotIndexIncrement},
                                 {"by_identifier", s.ModuleIdent}};
    sj["modules"] = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < s.Module_List.size(); ++i) sj["modules"].push_back(s.Module_List.Key(i));
    sj["instances"] = nlohmann::ordered_json::array();
    for (const TModuleForSlot& m : s.Select_Module)
      sj["instances"].push_back(
          {{"caption", m.ModuleName}, {"module_ident", m.ModuleIdent}, {"module_class", m.ModuleClass}, {"name", m.Name}});
    j["slots"].push_back(std::move(sj));
  }
  j["pd_in"] = PD_Json(f.PD_In_List);
  j["pd_out"] = PD_Json(f.PD_Out_List);
  j["pd_in_slot"] = PD_Json(f.PD_In_Slot_List);
  j["pd_out_slot"] = PD_Json(f.PD_Out_Slot_List);
  j["init_commands"] = nlohmann::ordered_json::array();
  for (const TInitCmdDef& c : f.Init_Command_List)
    j["init_commands"].push_back({{"index", c.Index_}, {"subindex", c.SubIndex}, {"data", c.Data}});
  j["coe_objects"] = nlohmann::ordered_json::array();
  for (const TCoE_Row& o : f.COE_Objects_List.Rows())
    j["coe_objects"].push_back({{"index", o.Index_}, {"subindex", o.SubIndex}, {"name", o.Name}, {"type", o.Type_},
                                {"bit_length", o.BitLength}, {"bit_offset", o.BitOffset}, {"access", o.Access}});
  j["mappable_in"] = Map_Json(f.List_In_Elemnts_PDO);
  j["mappable_out"] = Map_Json(f.List_Out_Elemnts_PDO);
  j["limit_reached"] = f.Limit_Reached;
  // The replace handler keeps bytes that are not UTF-8 from making dump throw.
  std::cout << j.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
}

TCommand_Registrar reg(40, [](CLI::App& app, int& exit_code) {
  auto* cmd = app.add_subcommand("esi", "Decode an ESI device description and list its vendor, devices and modules");
  // Static for the same reason as in the other commands: CLI11 fills these references when the
  // callback runs.
  static std::string file;
  static bool json = false;
  cmd->add_option("FILE", file, "The ESI file; module documents it refers to are looked up in its folder")->required();
  static int device = 0;
  static bool prepared = false;
  cmd->add_flag("--json", json, "Print the listing as JSON");
  auto* prep = cmd->add_flag("--prepared", prepared,
                             "Print one device prepared as a slave: slots, process data, init commands, CoE objects "
                             "and mappable variables");
  // needs(prep) makes CLI11 reject --device given without --prepared.
  cmd->add_option("--device", device, "Position of the device in the file, from 0 (with --prepared; default 0)")
      ->needs(prep);
  cmd->callback([&exit_code] {
    const std::filesystem::path path(file);
    TESI_Decoded r;
    // A bare file name has an empty parent path, so "." is used for module documents: dev.xml
    // looks in the current folder, /x/dev.xml looks in /x.
    if (!DecodeESI(path, path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path(), r)) {
      std::cerr << "cfqk41 esi: " << r.Error << "\n";
      exit_code = kExit_Stop;
      return;
    }
    if (prepared) {
      TESI_File slave;
      slave.Use_Decoded(r.ESIFileName, r.EtherCATInfo);
      slave.DeviceIndex = device;
      // An index the file lacks gives no device. For example, --device 3 when the file describes 2
      // is reported with the device count and ends with kExit_Stop before any preparing.
      if (!slave.Device()) {
        std::cerr << "cfqk41 esi: " << r.ESIFileName << ": there is no device " << device << " (the file describes "
                  << r.EtherCATInfo->Descriptions->Devices.size() << ")\n";
        exit_code = kExit_Stop;
        return;
      }
      // Prepares the slave only after the device check, since the printers dereference Device().
      slave.PrepareDevice();
      if (json) Print_Prepared_Json(slave);
      else Print_Prepared_Text(slave);
    } else if (json) {
      Print_Json(r);
    } else {
      Print_Text(r);
    }
    // The exit code follows the state of std::cout, so a failed write to standard output ends with
    // kExit_Stop even after a good decode.
    exit_code = std::cout ? kExit_Ok : kExit_Stop;
  });
});

}  // namespace

}  // namespace cfq::cli
