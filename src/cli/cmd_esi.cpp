#include <iostream>
#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "esi/esi_decode.h"

namespace cfq::cli {

namespace {

bool Has_Dictionary(const TDevice& d) {
  for (const TProfile& p : d.Profile_List)
    if (!p.Dictionary.Objects_List.empty() || !p.Dictionary.DataTypes_List.empty()) return true;
  return false;
}

void Print_Text(const TESI_Decoded& r) {
  const TEtherCATInfo& info = *r.EtherCATInfo;
  const TDescriptions& desc = *info.Descriptions;
  std::cout << "File:    " << r.ESIFileName << "\n"
            << "Vendor:  " << info.Vendor->Id << "  " << info.Vendor->Name << "\n";
  for (const TGroup& g : desc.Groups) std::cout << "Group:   " << g.GroupType << "  " << g.Name << "\n";
  std::cout << "Devices: " << desc.Devices.size() << "\n";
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
    dj["slots"] = !d.Slots.Slot_List.empty();
    dj["dictionary"] = Has_Dictionary(d);
    dj["rxpdo"] = d.RxPdo_List.size();
    dj["txpdo"] = d.TxPdo_List.size();
    j["devices"].push_back(std::move(dj));
  }
  j["modules"] = desc.Modules.size();
  // Texts of broken files may hold bytes that are not UTF-8; they must not stop the listing.
  std::cout << j.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
}

TCommand_Registrar reg(40, [](CLI::App& app, int& exit_code) {
  auto* cmd = app.add_subcommand("esi", "Decode an ESI device description and list its vendor, devices and modules");
  static std::string file;
  static bool json = false;
  cmd->add_option("FILE", file, "The ESI file; module documents it refers to are looked up in its folder")->required();
  cmd->add_flag("--json", json, "Print the listing as JSON");
  cmd->callback([&exit_code] {
    const std::filesystem::path path(file);
    TESI_Decoded r;
    if (!DecodeESI(path, path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path(), r)) {
      std::cerr << "cfqk41 esi: " << r.Error << "\n";
      exit_code = kExit_Stop;
      return;
    }
    if (json) Print_Json(r);
    else Print_Text(r);
    exit_code = std::cout ? kExit_Ok : kExit_Stop;
  });
});

}  // namespace

}  // namespace cfq::cli
