// Decoding of modules (the Modules catalogue) and of a device's Slots.

#include <algorithm>

#include "esi/esi_model.h"
#include "esi/esi_read.h"

namespace cfq {

using esi_read::Decode_Text_Attrs;
using esi_read::Decoded;
using esi_read::For_Each_Element;
using esi_read::Has_Child_Nodes;
using esi_read::Localised;
using esi_read::Read_Attrs;
using esi_read::TAttr;
using esi_read::TName;
using esi_read::Text;

// Decode_Text_Attrs stores the element text in ModType first and only then reads the attributes,
// so a malformed text returns false before any attribute is read. Attributes that are absent leave
// their fields as they were.
bool TModuleType::DecodeModuleType(pugi::xml_node ModuleType_XML) {
  static constexpr TAttr<TModuleType> kAttrs[] = {
      {"ModuleIdent", &TModuleType::ModuleIdent},
      {"ModuleClass", &TModuleType::ModuleClass},
      {"ModulePdoGroup", &TModuleType::ModulePdoGroup},
      {"SRA_ParameterSupported", &TModuleType::SRA_ParameterSupported}};
  return Decode_Text_Attrs(ModuleType_XML, *this, &TModuleType::ModType, kAttrs);
}

bool TModuleExclude::DecodeModuleExclude(pugi::xml_node ModuleExclude) {
  static constexpr TAttr<TModuleExclude> kAttrs[] = {{"DependOnSlot", &TModuleExclude::DependOnSlot},
                                                     {"DependOnSlotGroup", &TModuleExclude::DependOnSlotGroup}};
  return Decode_Text_Attrs(ModuleExclude, *this, &TModuleExclude::DataType, kAttrs);
}

// Whatever was read before a TXml_Error stays set when this returns false. Entries and excludes
// already added stay in their lists.
bool TModulePdo::Decode_ModulePdo(pugi::xml_node Pdo_XML) {
  static constexpr TAttr<TModulePdo> kAttrs[] = {
      {"Fixed", &TModulePdo::Fixed},
      {"Mandatory", &TModulePdo::Mandatory},
      {"Virtual", &TModulePdo::Virtual_},
      {"Sm", &TModulePdo::Sm},
      {"Su", &TModulePdo::Su},
      {"PdoOrder", &TModulePdo::PdoOrder},
      {"OSFac", &TModulePdo::OSFac},
      {"OSMin", &TModulePdo::OSMin},
      {"OSMax", &TModulePdo::OSMax},
      {"OSIndexInc", &TModulePdo::OSIndexInc},
      {"SafetyPdoType", &TModulePdo::SafetyPdoType},
      {"SafetyConnNumber", &TModulePdo::SafetyConnNumber}};
  return Decoded([&] {
    Read_Attrs(Pdo_XML, *this, kAttrs);
    For_Each_Element(Pdo_XML, [this](pugi::xml_node c, TName name) {
      if (name == "Entry") {
        // The entry is added before it is decoded so that it is filled in place. It stays in
        // EntryList whatever Decode_Entry returns, and the same holds for each Exclude below.
        EntryList.emplace_back();
        EntryList.back().Decode_Entry(c);
      } else if (name == "Index") Index_ = Text(c);
      else if (name == "Name") Localised(Name, c);
      else if (name == "Exclude") {
        ExcludeList.emplace_back();
        ExcludeList.back().DecodeModuleExclude(c);
      } else if (name == "ExcludedSm") ExcludeSmList.push_back(Text(c));
    });
  });
}

// This method returns true in every case. An InitCmd whose decode fails is dropped, so InitCmdList
// holds only decoded commands, in document order.
bool TModCoE::DecodeCoE(pugi::xml_node CoE) {
  static constexpr TAttr<TModCoE> kAttrs[] = {{"EdsFile", &TModCoE::EdsFile}, {"ModuleOD", &TModCoE::ModuleOD}};
  Read_Attrs(CoE, *this, kAttrs);
  For_Each_Element(CoE, [this](pugi::xml_node c, TName name) {
    if (name == "InitCmd") {
      TInitCmd cmd;
      if (cmd.DecodeInitCmd(c)) InitCmdList.push_back(std::move(cmd));
    }
  });
  return true;
}

bool TModMailbox::DecodeMailbox(pugi::xml_node Mailbox) {
  For_Each_Element(Mailbox, [this](pugi::xml_node c, TName name) {
    if (name == "CoE") {
      // A later CoE element replaces an earlier one, so only the last CoE of the Mailbox is kept.
      CoE.emplace();
      if (!CoE->DecodeCoE(c)) CoE.reset();
    }
  });
  return true;
}

// Nothing here is wrapped in Decoded, so a TXml_Error from a malformed Name text leaves this
// method. The result says only whether the element has any child node or text the loader embedded;
// for example an empty Module element gives false even if it has a Crc32 attribute.
bool TModule::DecodeModule(pugi::xml_node Module) {
  static constexpr TAttr<TModule> kAttrs[] = {{"Crc32", &TModule::CRC}};
  Read_Attrs(Module, *this, kAttrs);
  For_Each_Element(Module, [this](pugi::xml_node c, TName name) {
    if (name == "Type") {
      // The type is reset first, so a second Type element does not keep attributes the first one
      // set.
      ModuleType = TModuleType();
      ModuleType.DecodeModuleType(c);
    } else if (name == "Name") {
      Localised(Name, c);
    } else if (name == "RxPdo") {
      TModuleRxPdo pdo;
      // A PDO is kept only when its decode succeeds; the same holds for TxPdo below.
      if (pdo.Decode_ModuleRxPdo(c)) ModuleRxPdo_List.push_back(std::move(pdo));
    } else if (name == "TxPdo") {
      TModuleTxPdo pdo;
      if (pdo.Decode_ModuleTxPdo(c)) ModuleTxPdo_List.push_back(std::move(pdo));
    } else if (name == "Mailbox") {
      Mailbox.emplace();
      if (!Mailbox->DecodeMailbox(c)) Mailbox.reset();
    }
  });
  return Has_Child_Nodes(Module);
}

bool TModuleIdent::Decode_ModuleIdent(pugi::xml_node ModuleIdent_XML) {
  static constexpr TAttr<TModuleIdent> kAttrs[] = {{"Default", &TModuleIdent::Default_}};
  return Decode_Text_Attrs(ModuleIdent_XML, *this, &TModuleIdent::DataType, kAttrs);
}

bool TModuleClass::Decode_ModuleClass(pugi::xml_node ModuleClass_XML) {
  return Decoded([&] {
    For_Each_Element(ModuleClass_XML, [this](pugi::xml_node c, TName name) {
      if (name == "Name") Localised(Name, c);
      else if (name == "Class") Class_ = Text(c);
      else if (name == "VendorId") VendorId = Text(c);
    });
  });
}

// A ModuleIdent or ModuleClass that fails is dropped and the slot is still decoded. A malformed
// Name text makes the whole slot fail, though the fields read before it stay set.
bool TSlot::Decode_Slot(pugi::xml_node Slot_XML) {
  static constexpr TAttr<TSlot> kAttrs[] = {{"SlotGroup", &TSlot::SlotGroup},
                                            {"MinInstances", &TSlot::MinInstances},
                                            {"MaxInstances", &TSlot::MaxInstances},
                                            {"SlotPdoIncrement", &TSlot::SlotPdoIncrement},
                                            {"SlotGroupPdoIncrement", &TSlot::SlotGroupPdoIncrement},
                                            {"SlotIndexIncrement", &TSlot::SlotIndexIncrement},
                                            {"SlotGroupIndexIncrement", &TSlot::SlotGroupIndexIncrement},
                                            {"TreeView", &TSlot::TreeView}};
  return Decoded([&] {
    Read_Attrs(Slot_XML, *this, kAttrs);
    For_Each_Element(Slot_XML, [this](pugi::xml_node c, TName name) {
      if (name == "ModuleIdent") {
        TModuleIdent ident;
        if (ident.Decode_ModuleIdent(c)) ModuleIdent_List.push_back(std::move(ident));
      } else if (name == "ModuleClass") {
        TModuleClass cls;
        if (cls.Decode_ModuleClass(c)) ModuleClass_List.push_back(std::move(cls));
      } else if (name == "Name") {
        Localised(Name, c);
      }
    });
  });
}

bool TSlotGroupData::Decode_SlotGroupData(pugi::xml_node SlotGroupData_XML) {
  static constexpr TAttr<TSlotGroupData> kAttrs[] = {{"SlotGroup", &TSlotGroupData::SlotGroup}};
  return Decoded([&] {
    Read_Attrs(SlotGroupData_XML, *this, kAttrs);
    For_Each_Element(SlotGroupData_XML, [this](pugi::xml_node c, TName name) {
      if (name == "Name") Localised(Name, c);
    });
  });
}

bool TModulePdoGroup::Decode_ModulePdoGroup(pugi::xml_node ModulePdoGroup_XML) {
  static constexpr TAttr<TModulePdoGroup> kAttrs[] = {{"Alignment", &TModulePdoGroup::Alignment},
                                                      {"RxPdo", &TModulePdoGroup::RxPdo},
                                                      {"TxPdo", &TModulePdoGroup::TxPdo}};
  return Decode_Text_Attrs(ModulePdoGroup_XML, *this, &TModulePdoGroup::DataType, kAttrs);
}

bool TSlotSelections::Decode_SlotSelections(pugi::xml_node SlotSelections_XML) {
  return Decoded([&] {
    For_Each_Element(SlotSelections_XML, [this](pugi::xml_node c, TName name) {
      if (name == "Name") Localised(Name, c);
      else if (name == "ModuleIdent") ModuleIdent = Text(c);
    });
  });
}

// Each child decoder catches its own TXml_Error, so a failing Slot, SlotGroupData, ModulePdoGroup
// or SlotSelections does not fail this method. It stays in its list, kept in document order.
bool TSlots::Decode_Slots(pugi::xml_node Slots_XML) {
  static constexpr TAttr<TSlots> kAttrs[] = {
      {"DownloadModuleIdentList", &TSlots::DownloadModuleIdentList},
      {"DownloadModuleAddressList", &TSlots::DownloadModuleAddressList},
      {"DownloadModuleListTransition", &TSlots::DownloadModuleListTransition},
      {"MaxSlotCount", &TSlots::MaxSlotCount},
      {"MaxSlotGroupCount", &TSlots::MaxSlotGroupCount},
      {"SlotPdoIncrement", &TSlots::SlotPdoIncrement},
      {"SlotGroupPdoIncrement", &TSlots::SlotGroupPdoIncrement},
      {"SlotIndexIncrement", &TSlots::SlotIndexIncrement},
      {"SlotGroupIndexIncrement", &TSlots::SlotGroupIndexIncrement},
      {"IdentifyModuleBy", &TSlots::IdentifyModuleBy}};
  return Decoded([&] {
    Read_Attrs(Slots_XML, *this, kAttrs);
    For_Each_Element(Slots_XML, [this](pugi::xml_node c, TName name) {
      if (name == "Slot") {
        Slot_List.emplace_back();
        Slot_List.back().Decode_Slot(c);
      } else if (name == "SlotGroupData") {
        SlotGroupData_List.emplace_back();
        SlotGroupData_List.back().Decode_SlotGroupData(c);
      } else if (name == "ModulePdoGroup") {
        ModulePdoGroup_List.emplace_back();
        ModulePdoGroup_List.back().Decode_ModulePdoGroup(c);
      } else if (name == "SlotSelections") {
        SlotSelections_List.emplace_back();
        SlotSelections_List.back().Decode_SlotSelections(c);
      }
    });
  });
}

// Builds one index per key kind on demand; they are altered although the method is const. An index
// is rebuilt only when its size differs from the number of modules, so changing a key in place
// while the count stays the same leaves the index stale. For example, idents B, A, B give the
// index 1, 0, 2; looking up B finds position 1, so Modules[0] is returned.
const TModule* TDescriptions::Find_Module(std::string_view Key, bool ByIdent) const {
  std::vector<std::size_t>& index = ByIdent ? by_ident_ : by_class_;
  const auto key_of = [this, ByIdent](std::size_t i) -> TText {
    return ByIdent ? Modules[i].ModuleType.ModuleIdent : Modules[i].ModuleType.ModuleClass;
  };
  if (index.size() != Modules.size()) {
    index.resize(Modules.size());
    for (std::size_t i = 0; i < index.size(); ++i) index[i] = i;
    // A stable sort keeps modules with equal keys in document order, so lower_bound lands on the
    // first module with that key.
    std::stable_sort(index.begin(), index.end(), [&](std::size_t a, std::size_t b) { return key_of(a) < key_of(b); });
  }
  auto it = std::lower_bound(index.begin(), index.end(), Key,
                             [&](std::size_t i, std::string_view k) { return key_of(i) < k; });
  // lower_bound gives the first key not less than Key, so the key must be checked for equality;
  // without a match the result is null.
  if (it == index.end() || key_of(*it) != Key) return nullptr;
  return &Modules[*it];
}

}  // namespace cfq
