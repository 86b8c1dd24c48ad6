// Decoding of the ESI root, vendor, groups and devices, and the loading of documents.

#include "esi/esi_decode.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <system_error>

#include "common/atomic_file.h"
#include "common/scoped_value.h"
#include "common/text_util.h"
#include "esi/esi_read.h"
#include "lang/message_table.h"

namespace cfq {

using esi_read::Decode_Text_Attrs;
using esi_read::Decoded;
using esi_read::For_Each_Element;
using esi_read::For_Each_Non_Comment;
using esi_read::Has_Child_Nodes;
using esi_read::Localised;
using esi_read::Read_Attrs;
using esi_read::TAttr;
using esi_read::TName;
using esi_read::Text;

TText TText_Store::Keep(std::string_view text) {
  // An empty text takes no memory and gives a default TText.
  if (text.empty()) return {};
  // A text that does not fit in what is left of the current block starts a new block, and the
  // unused rest of the old block is abandoned. For example, 100 bytes with 40 left start a
  // 65536-byte block that keeps 65436 free afterwards, while a 100000-byte text gets a block of
  // exactly 100000.
  if (text.size() > left_) {
    // Blocks of 64 KiB; a longer text gets a block of its own.
    constexpr std::size_t kBlock = 64 * 1024;
    const std::size_t size = std::max(kBlock, text.size());
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
    next_ = blocks_.back().get();
    left_ = size;
  }
  // Only the bytes are copied, with no terminating zero. The TText points into a block held by
  // unique_ptr, so it stays valid while the store lives even after blocks_ grows.
  std::memcpy(next_, text.data(), text.size());
  const TText kept(next_, text.size());
  next_ += text.size();
  left_ -= text.size();
  return kept;
}

bool TextIsTrue(std::string_view text, bool def) {
  // Blank characters are trimmed from both ends, so " true\n" compares as "true".
  std::size_t b = 0, e = text.size();
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (b < e && blank(text[b])) ++b;
  while (e > b && blank(text[e - 1])) --e;
  std::string_view t(text.data() + b, e - b);
  // Only "1" or a case-insensitive "TRUE" counts as true; any other text, empty included, gives
  // def.
  return t == "1" || Equal_Ignoring_Case(t, "TRUE") || def;
}

bool TVendor::DecodeVendor(pugi::xml_node Vendor) {
  // Unknown child elements are skipped. A repeated Id or DescriptionURL keeps the last one.
  For_Each_Element(Vendor, [this](pugi::xml_node c, TName name) {
    if (name == "Id") Id = Text(c);
    else if (name == "Name") Localised(Name, c);
    else if (name == "Comment") Localised(Comment, c);
    else if (name == "URL") Localised(URL, c);
    else if (name == "DescriptionURL") DescriptionURL = Text(c);
  });
  // Reports success by whether the element has any child nodes, so an empty Vendor element returns
  // false.
  return Has_Child_Nodes(Vendor);
}

bool TGroup::DecodeGroup(pugi::xml_node Group) {
  static constexpr TAttr<TGroup> kAttrs[] = {{"SortOrder", &TGroup::SortOrder},
                                             {"ParentGroup", &TGroup::ParentGroup}};
  // Attributes are read before the child elements, so both ways of giving data reach the same
  // object.
  Read_Attrs(Group, *this, kAttrs);
  For_Each_Element(Group, [this](pugi::xml_node c, TName name) {
    if (name == "Type") GroupType = Text(c);
    else if (name == "Name") Localised(Name, c);
    else if (name == "Comment") Localised(Comment, c);
  });
  return Has_Child_Nodes(Group);
}

bool TDeviceType::DecodeDeviceType(pugi::xml_node DeviceType) {
  static constexpr TAttr<TDeviceType> kAttrs[] = {{"ProductCode", &TDeviceType::ProductCode},
                                                  {"RevisionNo", &TDeviceType::RevisionNo},
                                                  {"SerialNo", &TDeviceType::SerialNo}};
  return Decode_Text_Attrs(DeviceType, *this, &TDeviceType::DevType, kAttrs);
}

bool TSm::Decode_Sm(pugi::xml_node Sm_XML) {
  static constexpr TAttr<TSm> kAttrs[] = {
      {"MinSize", &TSm::MinSize},         {"MaxSize", &TSm::MaxSize},
      {"DefaultSize", &TSm::DefaultSize}, {"StartAddress", &TSm::StartAddress},
      {"ControlByte", &TSm::ControlByte}, {"Enable", &TSm::Enable},
      {"OneByteMode", &TSm::OneByteMode}, {"Virtual", &TSm::Virtual_},
      {"Watchdog", &TSm::Watchdog},       {"OpOnly", &TSm::OpOnly},
      {"FixedAssignment", &TSm::FixedAssignment}};
  return Decode_Text_Attrs(Sm_XML, *this, &TSm::Sm, kAttrs);
}

bool TFmmu::Decode_Fmmu(pugi::xml_node Fmmu_XML) {
  static constexpr TAttr<TFmmu> kAttrs[] = {{"OpOnly", &TFmmu::OpOnly}, {"Sm", &TFmmu::Sm}, {"Su", &TFmmu::Su}};
  return Decode_Text_Attrs(Fmmu_XML, *this, &TFmmu::Fmmu, kAttrs);
}

bool TInitCmd::DecodeInitCmd(pugi::xml_node InitCmd) {
  return Decoded([&] {
    For_Each_Element(InitCmd, [this](pugi::xml_node c, TName name) {
      if (name == "Index") Index_ = Text(c);
      else if (name == "SubIndex") SubIndex = Text(c);
      else if (name == "Data") Data = Text(c);
    });
  });
}

bool TAoE::DecodeAoE(pugi::xml_node AoE) {
  static constexpr TAttr<TAoE> kAttrs[] = {{"AdsRouter", &TAoE::AdsRouter},
                                           {"GenerateOwnNetId", &TAoE::GenerateOwnNetId},
                                           {"InitializeOwnNetId", &TAoE::InitializeOwnNetId}};
  Read_Attrs(AoE, *this, kAttrs);
  // Holds only attributes and always returns true, so Mailbox keeps every AoE element it finds.
  return true;
}

bool TCoE::DecodeCoE(pugi::xml_node CoE) {
  static constexpr TAttr<TCoE> kAttrs[] = {{"SdoInfo", &TCoE::SdoInfo},
                                           {"PdoAssign", &TCoE::PdoAssign},
                                           {"PdoConfig", &TCoE::PdoConfig},
                                           {"PdoUpload", &TCoE::PdoUpload},
                                           {"CompleteAccess", &TCoE::CompleteAccess},
                                           {"EdsFile", &TCoE::EdsFile},
                                           {"DS402Channels", &TCoE::DS402Channels},
                                           {"SegmentedSdo", &TCoE::SegmentedSdo},
                                           {"DiagHistory", &TCoE::DiagHistory},
                                           {"SdoUploadWithMaxLength", &TCoE::SdoUploadWithMaxLength},
                                           {"TimeDistribution", &TCoE::TimeDistribution}};
  Read_Attrs(CoE, *this, kAttrs);
  For_Each_Element(CoE, [this](pugi::xml_node c, TName name) {
    if (name == "InitCmd") {
      TInitCmd cmd;
      // An InitCmd is added only when its decode succeeds; the order in the document is kept.
      if (cmd.DecodeInitCmd(c)) InitCmdList.push_back(std::move(cmd));
    }
  });
  return true;
}

bool TMailbox::DecodeMailbox(pugi::xml_node Mailbox) {
  static constexpr TAttr<TMailbox> kAttrs[] = {{"DataLinkLayer", &TMailbox::DataLinkLayer},
                                               {"RealTimeMode", &TMailbox::RealTimeMode}};
  Read_Attrs(Mailbox, *this, kAttrs);
  For_Each_Element(Mailbox, [this](pugi::xml_node c, TName name) {
    if (name == "AoE") {
      // emplace on an engaged optional rebuilds it, so a second AoE or CoE element replaces the
      // first instead of merging into it.
      AoE.emplace();
      if (!AoE->DecodeAoE(c)) AoE.reset();
    } else if (name == "CoE") {
      CoE.emplace();
      if (!CoE->DecodeCoE(c)) CoE.reset();
    }
  });
  return true;
}

bool TDataType::Decode_DataType(pugi::xml_node DataType_XML) {
  static constexpr TAttr<TDataType> kAttrs[] = {{"DScale", &TDataType::DScale},
                                                {"SwapData", &TDataType::SwapData}};
  return Decode_Text_Attrs(DataType_XML, *this, &TDataType::DataType, kAttrs);
}

bool TEntry::Decode_Entry(pugi::xml_node Entry_XML) {
  static constexpr TAttr<TEntry> kAttrs[] = {{"Fixed", &TEntry::Fixed}};
  return Decoded([&] {
    Read_Attrs(Entry_XML, *this, kAttrs);
    For_Each_Element(Entry_XML, [this](pugi::xml_node c, TName name) {
      if (name == "Index") Index_ = Text(c);
      else if (name == "SubIndex") SubIndex = Text(c);
      else if (name == "BitLen") BitLen = Text(c);
      else if (name == "Name") Localised(Name, c);
      else if (name == "Comment") Comment = Text(c);
      else if (name == "DataType") {
        // A fresh TDataType is built before each decode so a repeated DataType element does not
        // mix with the previous one; its result is ignored and the element is kept either way.
        DataType = TDataType();
        DataType.Decode_DataType(c);
      }
    });
  });
}

int TPdo::GetPDOCount() const {
  int n = 0;
  for (const TEntry& e : EntryList)
    if (!e.App_Rem) ++n;
  // Entries marked App_Rem are left out and entries added by the application are counted. For
  // example, 5 entries with 2 removed and 1 added give 4.
  return n + static_cast<int>(List_AppAddPDO.size());
}

bool TPdo::Decode_Pdo(pugi::xml_node Pdo_XML) {
  static constexpr TAttr<TPdo> kAttrs[] = {
      {"Fixed", &TPdo::Fixed},       {"Mandatory", &TPdo::Mandatory},   {"Virtual", &TPdo::Virtual_},
      {"Sm", &TPdo::Sm},             {"Su", &TPdo::Su},                 {"PdoOrder", &TPdo::PdoOrder},
      {"OSFac", &TPdo::OSFac},       {"OSMin", &TPdo::OSMin},           {"OSMax", &TPdo::OSMax},
      {"OSIndexInc", &TPdo::OSIndexInc}, {"OverwrittenByModule", &TPdo::OverwrittenByModule}};
  return Decoded([&] {
    Read_Attrs(Pdo_XML, *this, kAttrs);
    // Entry children are counted in advance so the emplace_back calls below do not reallocate. The
    // count is skipped when the list already holds entries.
    if (EntryList.empty()) EntryList.reserve(esi_read::Count_Elements(Pdo_XML, "Entry"));
    For_Each_Element(Pdo_XML, [this](pugi::xml_node c, TName name) {
      if (name == "Entry") {
        EntryList.emplace_back();
        // Each Entry element is kept whatever its decode returns.
        EntryList.back().Decode_Entry(c);
      } else if (name == "Index") Index_ = Text(c);
      else if (name == "Name") Localised(Name, c);
      else if (name == "Exclude") ExcludeList.push_back(Text(c));
      else if (name == "ExcludedSm") ExcludeSmList.push_back(Text(c));
    });
  });
}

bool TDevice::DecodeDevice(pugi::xml_node Device) {
  static constexpr TAttr<TDevice> kAttrs[] = {
      {"Invisible", &TDevice::Invisible}, {"Physics", &TDevice::Physics}, {"Crc32", &TDevice::CRC}};
  Read_Attrs(Device, *this, kAttrs);
  For_Each_Element(Device, [this](pugi::xml_node c, TName name) {
    if (name == "RxPdo") {
      TRxPdo pdo;
      // Repeatable parts join their list only when their decode succeeds. Single parts such as
      // Type, Mailbox and Slots decode in place, so a repeated element decodes again over the same
      // member.
      if (pdo.Decode_RxPdo(c)) RxPdo_List.push_back(std::move(pdo));
    } else if (name == "TxPdo") {
      TTxPdo pdo;
      if (pdo.Decode_TxPdo(c)) TxPdo_List.push_back(std::move(pdo));
    } else if (name == "Type") {
      DeviceType.DecodeDeviceType(c);
    } else if (name == "Name") {
      Localised(Name, c);
    } else if (name == "Comment") {
      Localised(Comment, c);
    } else if (name == "URL") {
      Localised(URL, c);
    } else if (name == "GroupType") {
      GroupType = Text(c);
    } else if (name == "Sm") {
      TSm sm;
      if (sm.Decode_Sm(c)) Sm_List.push_back(std::move(sm));
    } else if (name == "Fmmu") {
      TFmmu fmmu;
      if (fmmu.Decode_Fmmu(c)) Fmmu_List.push_back(std::move(fmmu));
    } else if (name == "Mailbox") {
      Mailbox.DecodeMailbox(c);
    } else if (name == "Profile") {
      TProfile profile;
      if (profile.Decode_Profile(c)) Profile_List.push_back(std::move(profile));
    } else if (name == "Slots") {
      Slots.Decode_Slots(c);
    }
  });
  return Has_Child_Nodes(Device);
}

namespace {

// The first top-level element called `name`.
pugi::xml_node Top_Element(const pugi::xml_document& doc, std::string_view name) {
  for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling())
    if (n.type() == pugi::node_element && name == n.name()) return n;
  return {};
}

// Appends the modules of the module document `file` (EtherCATModule/Modules).
void Decode_Module_Document(const std::filesystem::path& file, std::vector<TModule>& modules) {
  const TXml_Lines_Kept referring;  // lines and nesting of the document being decoded
  // The dictionaries taken from the referring document do not apply here. g_taken is null while
  // this document decodes and is restored when the function returns.
  const TScoped_Value<esi_read::TTaken*> none_taken(esi_read::g_taken, nullptr);
  pugi::xml_document doc;
  Load_Xml_File(doc, file, TXml_Text_Mode::Embedded);
  const pugi::xml_node root = Top_Element(doc, "EtherCATModule");
  // A document without EtherCATModule or without Modules adds nothing and reports nothing.
  if (!root) return;
  pugi::xml_node list = root.child("Modules");
  if (!list) return;
  esi_read::Consume_Non_Comment(list, [&modules](pugi::xml_node c) {
    modules.emplace_back();
    modules.back().DecodeModule(c);
  });
}

}  // namespace

std::filesystem::path Resolve_InfoReference(const std::filesystem::path& folder, std::string_view reference) {
  namespace fs = std::filesystem;
  // Empty inputs, a leading slash or backslash and any colon are all refused before the file
  // system is touched.
  if (folder.empty() || reference.empty()) return {};
  if (reference[0] == '/' || reference[0] == '\\') return {};
  if (reference.find(':') != std::string_view::npos) return {};  // drive letter or stream name
  std::error_code ec;
  fs::path p = folder;
  std::size_t start = 0;
  // The reference is walked one part at a time, splitting on both slash kinds. "<=" lets the last
  // part be read; after it start is size + 1 and the loop ends. Empty and "." parts are skipped,
  // so "a//./b.xml" resolves like "a/b.xml". Any ".." refuses the whole reference.
  while (start <= reference.size()) {
    std::size_t end = reference.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = reference.size();
    std::string_view part = reference.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") return {};
    fs::path exact = p / fs::path(std::string(part));
    if (fs::exists(exact, ec)) {
      p = std::move(exact);
      continue;
    }
    // Written on a case-insensitive file system: accept a name that differs only in case.
    fs::path found;
    // The first entry whose name matches ignoring case is taken. For example, "Sub\\mods.XML"
    // finds "sub/Mods.xml". An error while listing the folder ends the scan and the reference is
    // refused.
    for (fs::directory_iterator it(p, ec), last; !ec && it != last; it.increment(ec))
      if (Equal_Ignoring_Case(it->path().filename().string(), part)) {
        found = it->path();
        break;
      }
    if (found.empty()) return {};
    p = std::move(found);
  }
  if (!fs::is_regular_file(p, ec)) return {};
  // A link on the way must not carry the reference out of its folder.
  const fs::path real = fs::weakly_canonical(p, ec);
  const fs::path base = ec ? fs::path() : fs::weakly_canonical(folder, ec);
  if (ec) return {};
  // Compared element by element, so folder /esi does not contain /esi2/m.xml. A link in /esi that
  // leads to /other/m.xml makes real start with "other" instead of "esi", and the reference is
  // refused. The path returned is the one that was walked, not the resolved one.
  const auto [b, r] = std::mismatch(base.begin(), base.end(), real.begin(), real.end());
  if (b != base.end()) return {};
  return p;
}

bool TDescriptions::DecodeDescriptions(pugi::xml_node Descriptions, const std::vector<TText>& InfoRef_SL,
                                       const std::filesystem::path& OriginPath) {
  // The module document is read at most once: only the first reference counts and reading
  // it again while no module is known could only give the same result.
  bool info_ref_tried = false;
  esi_read::For_Each_Child_Node(Descriptions, [&](pugi::xml_node c) {
    if (xml_direct::Type(c) == pugi::node_element) {
      const std::string_view name = xml_direct::Name(c);
      if (name == "Groups") {
        For_Each_Non_Comment(c, [this](pugi::xml_node g) {
          Groups.emplace_back();
          Groups.back().DecodeGroup(g);
        });
      } else if (name == "Devices") {
        esi_read::Consume_Non_Comment(c, [this](pugi::xml_node d) {
          // While later checks are active, each device element is checked as it is decoded.
          if (esi_read::g_later) esi_read::g_later->Check_Part(d);
          Devices.emplace_back();
          Devices.back().DecodeDevice(d);
        });
      } else if (name == "Modules") {
        esi_read::Consume_Non_Comment(c, [this](pugi::xml_node m) {
          Modules.emplace_back();
          Modules.back().DecodeModule(m);
        });
      }
    }
    // Checked after every child node, so the referenced document is read right after the first
    // node that leaves Modules empty. Inline Modules decoded later are appended after its modules.
    // Only the first InfoReference is used.
    if (!info_ref_tried && Modules.empty() && !InfoRef_SL.empty()) {
      info_ref_tried = true;
      const std::filesystem::path file = Resolve_InfoReference(OriginPath, InfoRef_SL.front());
      if (!file.empty()) Decode_Module_Document(file, Modules);
    }
  });
  return Has_Child_Nodes(Descriptions);
}

bool TEtherCATInfo::DecodeEtherCATInfo(const std::filesystem::path& OriginPath, pugi::xml_node EtherCATInfo) {
  static constexpr TAttr<TEtherCATInfo> kAttrs[] = {{"Version", &TEtherCATInfo::Version}};
  Read_Attrs(EtherCATInfo, *this, kAttrs);
  // InfoReference elements are collected in a pass of their own before Descriptions is decoded, so
  // they count even when they come after Descriptions in the document.
  For_Each_Element(EtherCATInfo, [this](pugi::xml_node c, TName name) {
    if (name == "InfoReference") InfoRef_SL.push_back(Text(c));
  });
  For_Each_Element(EtherCATInfo, [&](pugi::xml_node c, TName name) {
    if (name == "Vendor") {
      Vendor.emplace();
      Vendor->DecodeVendor(c);
    } else if (name == "Descriptions") {
      Descriptions.emplace();
      Descriptions->DecodeDescriptions(c, InfoRef_SL, OriginPath);
    }
  });
  return Has_Child_Nodes(EtherCATInfo);
}

namespace {

// A small document is freed whole after the decode, and its decoded texts point into the
// memory it was parsed in, which the model keeps, instead of being copied (see
// esi_read::g_free_as_decoded); a large one is freed as it is decoded, its texts copied.
bool Small_Document(std::uintmax_t size) { return size < esi_read::g_free_whole_below; }

// `parsed`: the memory a small document was parsed in, empty for a large one. `texts`: the store
// texts decoded during the load went to, null when there are none.
bool Decode_Loaded(pugi::xml_document& doc, TXml_Parsed_Bytes& parsed, const std::string& name,
                   const std::filesystem::path& OriginPath, TESI_Decoded& Result,
                   std::shared_ptr<TText_Store> texts) {
  // Elements are freed as they are decoded only when no parsed memory was handed over, that is,
  // for a large document.
  const TScoped_Value<bool> freeing(esi_read::g_free_as_decoded, !parsed.owner);
  const pugi::xml_node root = Top_Element(doc, "EtherCATInfo");
  if (!root) {
    Result.Error = name + ": " + Msg(2229);
    return false;
  }
  Result.EtherCATInfo = std::make_shared<TEtherCATInfo>();
  TEtherCATInfo& info = *Result.EtherCATInfo;
  if (texts) info.Texts = std::move(texts);
  // The store takes ownership of the parsed memory, so texts that point into it stay valid once
  // doc is destroyed.
  if (parsed.owner) info.Texts->Hold(std::move(parsed.owner), parsed.begin, parsed.end);
  const TScoped_Value<TText_Store*> storing(esi_read::g_store, info.Texts.get());
  // Every failure from here on leaves the partly decoded model in Result alongside the error
  // message.
  if (!info.DecodeEtherCATInfo(OriginPath, root)) {
    Result.Error = name + ": " + Msg(2230);
    return false;
  }
  // Readers use the vendor and the device list without checking for them.
  if (!info.Vendor) {
    Result.Error = name + ": " + Msg(2231);
    return false;
  }
  if (!info.Descriptions) {
    Result.Error = name + ": " + Msg(2232);
    return false;
  }
  return true;
}

// Loads a document with `load(doc, kept, later, taken)` and decodes it. A small document hands
// over the memory it was parsed in and leaves its element checks to the decode: each device is
// checked as it is decoded, the rest after. A fault of the document wins over anything the
// decode found, as when the loader checked everything first; the model then holds nothing.
// With `taken`, the document's dictionaries may be taken out before its parse (TXml_Taken) and
// decoded during the load, their texts (copied from a large document) kept in `texts`.
template <class Load>
bool Decode_Document(std::uintmax_t size, Load&& load, const std::string& name,
                     const std::filesystem::path& OriginPath, TESI_Decoded& Result, TXml_Taken* taken = nullptr,
                     std::vector<TDictionary>* dictionaries = nullptr,
                     std::shared_ptr<TText_Store> texts = nullptr) {
  TXml_Parsed_Bytes parsed;  // outlives `doc`
  TXml_Later_Check later;
  pugi::xml_document doc;
  const bool small = Small_Document(size);
  {
    // Both settings apply only to the load and are restored afterwards. Without a texts store,
    // g_store keeps its current value.
    const TScoped_Value<bool> freeing(esi_read::g_free_as_decoded, !small);
    const TScoped_Value<TText_Store*> store(esi_read::g_store, texts ? texts.get() : esi_read::g_store);
    // A large document gets neither parsed memory nor later checks, so its loader handles all of
    // its checks itself.
    load(doc, small ? &parsed : nullptr, small ? &later : nullptr, taken);
  }
  std::optional<esi_read::TTaken> taken_dictionaries;
  // A TTaken is built only when something was actually taken out, and it then needs dictionaries
  // to be non-null, which Decode_Taking provides.
  if (taken && !taken->Stand_Ins().empty()) taken_dictionaries.emplace(*taken, *dictionaries);
  const TScoped_Value<esi_read::TTaken*> taking(esi_read::g_taken,
                                                taken_dictionaries ? &*taken_dictionaries : nullptr);
  // A document fault found by a check clears the model and propagates; other exceptions pass
  // through untouched.
  const auto checked = [&Result](auto&& check) {
    try {
      check();
    } catch (const TXml_Error&) {
      Result.EtherCATInfo.reset();
      throw;
    }
  };
  bool ok = false;
  try {
    const TScoped_Value<TXml_Later_Check*> checks(esi_read::g_later, &later);
    ok = Decode_Loaded(doc, parsed, name, OriginPath, Result, std::move(texts));
  } catch (...) {
    // Any failure during the decode first runs every pending check. A document fault found there
    // replaces the decode's own exception; otherwise that exception is rethrown.
    checked([&later] { later.Check_All(); });
    throw;
  }
  // Runs even when the decode returned false, so a document fault still takes precedence over a
  // decode error.
  checked([&later] { later.Finish(); });
  return ok;
}

// Decodes a document as Decode_Document does, its dictionaries taken out before its parse and
// read straight from its bytes, which spares the parser most of a large description file. The
// document is decoded again without taking when that met a fault of it, whose message only the
// parse of the whole document gives as it stands.
template <class Load>
bool Decode_Taking(std::uintmax_t size, Load&& load, const std::string& name, const std::filesystem::path& OriginPath,
                   TESI_Decoded& Result) {
  if (esi_read::g_take_dictionaries) {
    std::vector<TDictionary> dictionaries;
    TXml_Taken taken("<Dictionary>", [&dictionaries](std::size_t k, const TXml_Span_Reader& element) {
      // Slots are indexed by k, and any index skipped on the way stays a default TDictionary.
      dictionaries.resize(k + 1);
      esi_read::Decode_Taken_Dictionary(dictionaries[k], element);
    });
    try {
      return Decode_Document(size, load, name, OriginPath, Result, &taken, &dictionaries,
                             std::make_shared<TText_Store>());
    } catch (const TXml_Error&) {
      // A TXml_Error with nothing taken is rethrown, since decoding again would parse the same
      // document the same way. Other exception types always pass through.
      if (taken.Stand_Ins().empty()) throw;
    }
    // The failed attempt's model and message are dropped before the whole document is parsed
    // again.
    Result.EtherCATInfo.reset();
    Result.Error.clear();
  }
  return Decode_Document(size, load, name, OriginPath, Result);
}

template <class Load>
bool Decode_Guarded(const std::string& name, TESI_Decoded& Result, Load&& load) {
  // Every outcome either returns load's result or sets Error and returns false. Exceptions not
  // derived from std::exception pass through.
  Result.Error.clear();
  try {
    return load();
  } catch (const TXml_Error& e) {
    std::string what = e.what();
    // A message that already names the document is kept as it is; otherwise the name is prefixed.
    // For example, "bad tag" becomes "a.xml: bad tag".
    Result.Error = what.find(name) != std::string::npos ? what : name + ": " + what;
  } catch (const std::bad_alloc&) {
    Result.Error = name + ": " + Msg(2233);
  } catch (const std::exception& e) {
    Result.Error = name + ": " + e.what();
  }
  return false;
}

}  // namespace

bool DecodeESI(const std::filesystem::path& ESI_File, const std::filesystem::path& OriginPath,
               TESI_Decoded& Result) {
  std::error_code ec;
  // A path whose existence cannot be determined is reported the same way as a missing one.
  if (!std::filesystem::exists(ESI_File, ec)) {
    Result.Error = Msg_Format(2113, {Path_Text(ESI_File)});
    return false;
  }
  Result.ESIFileName = Path_Text(ESI_File.filename());
  const std::string name = Path_Text(ESI_File);
  std::error_code size_ec;
  const std::uintmax_t size = std::filesystem::file_size(ESI_File, size_ec);
  return Decode_Guarded(name, Result, [&] {
    const auto load = [&ESI_File](pugi::xml_document& doc, TXml_Parsed_Bytes* kept, TXml_Later_Check* later,
                                  TXml_Taken* taken) {
      Load_Xml_File(doc, ESI_File, TXml_Text_Mode::Embedded, kept, later, taken);
    };
    // An unknown size becomes UINTMAX_MAX, which is never below g_free_whole_below, so such a file
    // always takes the large-document path.
    return Decode_Taking(size_ec ? UINTMAX_MAX : size, load, name, OriginPath, Result);
  });
}

bool DecodeESI_Bytes(std::string_view Bytes, const std::string& ESIFileName, const std::filesystem::path& OriginPath,
                     TESI_Decoded& Result) {
  Result.ESIFileName = ESIFileName;
  // Bytes is read during this call only, while the document is loaded.
  return Decode_Guarded(ESIFileName, Result, [&] {
    const auto load = [&](pugi::xml_document& doc, TXml_Parsed_Bytes* kept, TXml_Later_Check* later,
                          TXml_Taken* taken) {
      Load_Xml_Bytes(doc, Bytes, ESIFileName, TXml_Text_Mode::Embedded, kept, later, taken);
    };
    return Decode_Taking(Bytes.size(), load, ESIFileName, OriginPath, Result);
  });
}

}  // namespace cfq
