#pragma once
// The decoded ESI document: one plain class per element kind, named T + element name.
//
// Every value is kept as the text written in the document (#x1A00, 1, true ...); numbers are
// converted where they are used. A field whose element or attribute is absent keeps its
// default, the empty text unless noted. Texts are TText views into the document's text store
// (see TText); everything else is held by value: lists are std::vector in document order,
// sub-objects that may be missing are std::optional (empty = the element was absent or failed
// to decode). Everything is copyable.
//
// Sharing: a document is decoded once (DecodeESI, esi_decode.h) and then read by every slave
// that uses it through a std::shared_ptr<const TEtherCATInfo>. The few per-slave working
// fields below (PDO_Map_Select, Removed, List_AddPDO and their App_ copies) are therefore
// edited on the slave's own copy of its TDevice, never in the shared tree.
//
// Each class has one decode operation taking its element node. Catching decoders return true
// when the element was read to its end and false when a text could not be read (fields read
// before keep their values). Non-catching decoders (DecodeEtherCATInfo, DecodeVendor,
// DecodeDescriptions, DecodeGroup, DecodeDevice, DecodeModule) return whether the element has
// at least one child node and let the TXml_Error of an unreadable text through to DecodeESI.

#include <pugixml.hpp>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <bit>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cfq {

// A text of the document. Decoded texts are views into the document's TText_Store, which the
// TEtherCATInfo they belong to keeps alive; copies of model objects (a slave's own PDOs) must
// therefore be held together with that TEtherCATInfo.
using TText = std::string_view;

// The texts of one decoded document, kept in large blocks instead of one allocation each, or
// left where the parser put them in the document's own memory, which the store then holds.
class TText_Store {
 public:
  TText Keep(std::string_view text);

  // Keeps `bytes` (ending in NUL characters where its texts end) with the texts: a text kept
  // from there is not copied.
  void Hold(std::shared_ptr<const char> bytes, const char* begin, const char* end) {
    held_ = std::move(bytes);
    held_begin_ = begin;
    held_size_ = static_cast<std::size_t>(end - begin);
  }

  // The same for a text ending in a NUL, measured while it is copied: the texts of a document
  // are mostly short, for which that is cheaper than measuring and copying apart.
  TText Keep(const char* text) {
    const std::size_t at = reinterpret_cast<std::uintptr_t>(text) - reinterpret_cast<std::uintptr_t>(held_begin_);
    if (at < held_size_) return text[0] ? TText(text, Held_Length(text, held_size_ - at)) : TText();
    char* out = next_;
    const char* const end = next_ + left_;
    const char* in = text;
    while (out != end && *in) *out++ = *in++;
    if (*in) return Keep(std::string_view(text));  // the block is full: a new one
    const std::size_t size = static_cast<std::size_t>(out - next_);
    if (size == 0) return {};
    const TText kept(next_, size);
    next_ = out;
    left_ -= size;
    return kept;
  }

 private:
  // The length of a held text, `room` bytes readable from it: most are short, and sixteen
  // bytes looked at together find their end without a call.
  static std::size_t Held_Length(const char* text, std::size_t room) {
#ifdef __SSE2__
    if (room >= 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
      const unsigned nul = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())));
      if (nul) return static_cast<std::size_t>(std::countr_zero(nul));
      return 16 + std::strlen(text + 16);
    }
#endif
    (void)room;
    return std::strlen(text);
  }

  std::vector<std::unique_ptr<char[]>> blocks_;
  char* next_ = nullptr;
  std::size_t left_ = 0;
  std::shared_ptr<const char> held_;
  const char* held_begin_ = nullptr;
  std::size_t held_size_ = 0;
};

// Upper-cased and trimmed, "TRUE" or "1" is true; anything else (including "FALSE") gives `def`.
bool TextIsTrue(std::string_view text, bool def);

// ---- dictionary (Profile) ------------------------------------------------------------------

struct TFlags {
  TText Access;        // ro, rw, wo ...
  TText AccReadRest;   // attribute ReadRestrictions of Access
  TText AccWriteRest;  // attribute WriteRestrictions of Access
  TText Category, PdoMapping, Attribute, SdoAccess, Backup, Setting;

  bool Decode_Flags(pugi::xml_node Flags_XML);
  bool operator==(const TFlags&) const = default;
};

struct TUnitType {
  TText NotationIndex, Index, Name, Symbol;

  bool Decode_UnitType(pugi::xml_node UnitType_XML);
  bool operator==(const TUnitType&) const = default;
};

struct TArrayInfo {
  TText LBound;    // lowest sub-index of the elements
  TText Elements;  // number of elements

  bool Decode_ArrayInfo(pugi::xml_node ArrayInfo_XML);
  bool operator==(const TArrayInfo&) const = default;
};

struct TSubItem {
  TText SubIdx, Name, DisplayName;
  TText SIType;  // child Type: the name of the member's data type
  TText Comment, BitSize, BitOffs;
  TFlags Flags;

  bool Decode_SubItem(pugi::xml_node SubItem_XML);
  bool operator==(const TSubItem&) const = default;
};

struct TEnumInfo {
  TText Text, Enum, Comment;

  bool Decode_EnumInfo(pugi::xml_node EnumInfo_XML);
  bool operator==(const TEnumInfo&) const = default;
};

struct TDicDataType {
  TText Index_, Name, BaseType, Comment, BitSize;
  std::vector<TArrayInfo> ArrayInfoList;  // an array type has one
  std::vector<TSubItem> SubItemList;      // members of a record type
  std::vector<TEnumInfo> EnumInfoList;    // values of an enumeration

  bool Decode_DataType(pugi::xml_node DataType_XML);
  bool operator==(const TDicDataType&) const = default;
};

struct TDicObject {
  TText Index_, Name, Comment;
  TText Type_;  // child Type: the name of the object's data type
  TText BitSize;
  TFlags Flags;

  bool Decode_Object(pugi::xml_node Object_XML);
  bool operator==(const TDicObject&) const = default;
};

struct TDictionary {
  std::vector<TUnitType> UnitTypes_List;
  std::vector<TDicDataType> DataTypes_List;
  std::vector<TDicObject> Objects_List;

  // The same lists (the index by name aside).
  bool operator==(const TDictionary& o) const {
    return UnitTypes_List == o.UnitTypes_List && DataTypes_List == o.DataTypes_List && Objects_List == o.Objects_List;
  }

  // The first data type whose Name equals `NameDataType` exactly (case-sensitive), or null.
  // Indexed by name; the dictionary is not meant to change once decoded.
  const TDicDataType* GetDataType(std::string_view NameDataType) const;

  // Decode_DataTypes and Decode_Objects remove the elements they have read from the document.
  void Decode_Dictionary(pugi::xml_node Dictionary_XML);
  void Decode_UnitTypes(pugi::xml_node UnitTypes_XML);
  void Decode_DataTypes(pugi::xml_node DataTypes_XML);
  void Decode_Objects(pugi::xml_node Objects_XML);


 private:
  // Positions of DataTypes_List ordered by Name (document order among equal names); rebuilt
  // when the list's size changes.
  mutable std::vector<std::size_t> by_name_;
};

struct TProfile {
  TText ProfileNo, AddInfo;
  TDictionary Dictionary;  // empty when the profile has no Dictionary element

  bool Decode_Profile(pugi::xml_node Profile_XML);
};

// ---- device ----------------------------------------------------------------------------------

struct TVendor {
  TText Id, Name, Comment, URL, DescriptionURL;

  bool DecodeVendor(pugi::xml_node Vendor);
};

struct TGroup {
  TText SortOrder, ParentGroup;
  TText GroupType;  // child Type
  TText Name, Comment;

  bool DecodeGroup(pugi::xml_node Group);
};

struct TDeviceType {
  TText DevType;  // element text
  TText ProductCode, RevisionNo, SerialNo;  // as written, e.g. #x00001234

  bool DecodeDeviceType(pugi::xml_node DeviceType);
};

struct TSm {
  TText Sm;  // element text: the role, e.g. Outputs
  TText MinSize, MaxSize, DefaultSize, StartAddress, ControlByte, Enable, OneByteMode;
  TText Virtual_;  // attribute Virtual
  TText Watchdog, OpOnly, FixedAssignment;

  bool Decode_Sm(pugi::xml_node Sm_XML);
};

struct TFmmu {
  TText Fmmu;  // element text
  TText OpOnly, Sm, Su;

  bool Decode_Fmmu(pugi::xml_node Fmmu_XML);
};

struct TInitCmd {
  TText Index_, SubIndex, Data;

  bool DecodeInitCmd(pugi::xml_node InitCmd);
};

struct TAoE {
  TText AdsRouter, GenerateOwnNetId, InitializeOwnNetId;

  bool DecodeAoE(pugi::xml_node AoE);
};

struct TCoE {
  TText SdoInfo, PdoAssign, PdoConfig, PdoUpload, CompleteAccess, EdsFile, DS402Channels,
      SegmentedSdo, DiagHistory, SdoUploadWithMaxLength, TimeDistribution;
  std::vector<TInitCmd> InitCmdList;

  bool DecodeCoE(pugi::xml_node CoE);
};

struct TMailbox {
  TText DataLinkLayer, RealTimeMode;
  std::optional<TAoE> AoE;  // empty until an AoE element decodes
  std::optional<TCoE> CoE;  // empty until a CoE element decodes

  bool DecodeMailbox(pugi::xml_node Mailbox);
};

struct TDataType {
  TText DataType = "INT";  // element text; a gap entry without DataType keeps "INT"
  TText DScale, SwapData;

  bool Decode_DataType(pugi::xml_node DataType_XML);
};

// A dictionary variable that may be mapped into a PDO (built from the dictionary when a slave
// is prepared).
struct TPDOMapVar {
  std::string Name, Index_, SubIndex, DataType, BitSize;
};

struct TEntry {
  TText Fixed;  // attribute
  TText Index_, SubIndex, BitLen, Name, Comment;
  std::string Position = "0";  // never read from the document
  std::string BitAdd = "0";    // never read from the document
  std::string Mnemonic;
  TDataType DataType;    // from the DataType child, else the defaults (gap entry)
  bool Removed = false;  // the user removed this entry from its PDO
  bool App_Rem = false;  // the mapping dialog's working copy of Removed

  bool GetFixed() const { return TextIsTrue(Fixed, false); }
  bool Decode_Entry(pugi::xml_node Entry_XML);
};

// Device PDO; TRxPdo (outputs of the master) and TTxPdo (inputs) share this layout.
struct TPdo {
  TText Fixed, Mandatory;
  TText Virtual_;  // attribute Virtual
  TText Sm, Su, PdoOrder, OSFac, OSMin, OSMax, OSIndexInc, OverwrittenByModule;
  TText Index_, Name;
  std::vector<TText> ExcludeList;    // one per Exclude: index of an excluded PDO
  std::vector<TText> ExcludeSmList;  // one per ExcludedSm
  std::vector<TEntry> EntryList;
  // Dictionary variables the user added to this PDO; not owned (they belong to the slave's
  // mappable-variable lists). List_AppAddPDO is the mapping dialog's working copy.
  std::vector<const TPDOMapVar*> List_AddPDO;
  std::vector<const TPDOMapVar*> List_AppAddPDO;
  bool PDO_Map_Select = false;  // the PDO takes part in the process data
  bool App_PDO_Map_Select = false;

  bool GetFixed() const { return TextIsTrue(Fixed, false); }
  // Entries not removed in the working copy plus the variables added to it.
  int GetPDOCount() const;

 protected:
  bool Decode_Pdo(pugi::xml_node Pdo_XML);
};

struct TRxPdo : TPdo {
  bool Decode_RxPdo(pugi::xml_node RxPdo_XML) { return Decode_Pdo(RxPdo_XML); }
};

struct TTxPdo : TPdo {
  bool Decode_TxPdo(pugi::xml_node TxPdo_XML) { return Decode_Pdo(TxPdo_XML); }
};

// ---- slots and modules -----------------------------------------------------------------------

struct TModuleIdent {
  TText DataType;  // element text: identifier of an allowed module
  TText Default_;  // attribute Default; "1" marks the slot's default module

  bool Decode_ModuleIdent(pugi::xml_node ModuleIdent_XML);
};

struct TModuleClass {
  TText Class_;  // child Class, compared with TModuleType.ModuleClass
  TText VendorId, Name;

  bool Decode_ModuleClass(pugi::xml_node ModuleClass_XML);
};

struct TSlot {
  TText SlotGroup, MinInstances, MaxInstances, SlotPdoIncrement, SlotGroupPdoIncrement,
      SlotIndexIncrement, SlotGroupIndexIncrement, TreeView;
  TText Name;
  std::vector<TModuleIdent> ModuleIdent_List;  // allowed modules by identifier
  std::vector<TModuleClass> ModuleClass_List;  // allowed modules by class

  bool Decode_Slot(pugi::xml_node Slot_XML);
};

struct TSlotGroupData {
  TText SlotGroup, Name;

  bool Decode_SlotGroupData(pugi::xml_node SlotGroupData_XML);
};

struct TModulePdoGroup {
  TText DataType;  // element text
  TText Alignment, RxPdo, TxPdo;

  bool Decode_ModulePdoGroup(pugi::xml_node ModulePdoGroup_XML);
};

struct TSlotSelections {
  TText Name, ModuleIdent;

  bool Decode_SlotSelections(pugi::xml_node SlotSelections_XML);
};

struct TSlots {
  TText DownloadModuleIdentList, DownloadModuleAddressList, DownloadModuleListTransition,
      MaxSlotCount, MaxSlotGroupCount, SlotPdoIncrement, SlotGroupPdoIncrement,
      SlotIndexIncrement, SlotGroupIndexIncrement, IdentifyModuleBy;
  std::vector<TSlot> Slot_List;  // position = slot number
  std::vector<TSlotGroupData> SlotGroupData_List;
  std::vector<TModulePdoGroup> ModulePdoGroup_List;
  std::vector<TSlotSelections> SlotSelections_List;

  bool Decode_Slots(pugi::xml_node Slots_XML);
};

struct TModuleType {
  TText ModType;      // element text
  TText ModuleIdent;  // e.g. #x00001234; slots and saved projects refer to it
  TText ModuleClass, ModulePdoGroup, SRA_ParameterSupported;

  bool DecodeModuleType(pugi::xml_node ModuleType_XML);
};

struct TModuleExclude {
  TText DataType;  // element text: index of the excluded PDO
  TText DependOnSlot, DependOnSlotGroup;

  bool DecodeModuleExclude(pugi::xml_node ModuleExclude);
};

// Module PDO; TModuleRxPdo and TModuleTxPdo share this layout.
struct TModulePdo {
  TText Fixed, Mandatory;
  TText Virtual_;  // attribute Virtual
  TText Sm, Su, PdoOrder, OSFac, OSMin, OSMax, OSIndexInc, SafetyPdoType, SafetyConnNumber;
  TText Index_, Name;
  std::vector<TModuleExclude> ExcludeList;
  std::vector<TText> ExcludeSmList;
  std::vector<TEntry> EntryList;

 protected:
  bool Decode_ModulePdo(pugi::xml_node Pdo_XML);
};

struct TModuleRxPdo : TModulePdo {
  bool Decode_ModuleRxPdo(pugi::xml_node RxPdo_XML) { return Decode_ModulePdo(RxPdo_XML); }
};

struct TModuleTxPdo : TModulePdo {
  bool Decode_ModuleTxPdo(pugi::xml_node TxPdo_XML) { return Decode_ModulePdo(TxPdo_XML); }
};

struct TModCoE {
  TText EdsFile, ModuleOD;
  std::vector<TInitCmd> InitCmdList;

  bool DecodeCoE(pugi::xml_node CoE);
};

struct TModMailbox {
  std::optional<TModCoE> CoE;  // empty unless a CoE element decoded

  bool DecodeMailbox(pugi::xml_node Mailbox);
};

struct TModule {
  TText CRC;  // attribute Crc32
  TText Name;
  TModuleType ModuleType;
  std::optional<TModMailbox> Mailbox;  // empty unless a Mailbox element decoded
  std::vector<TModuleRxPdo> ModuleRxPdo_List;
  std::vector<TModuleTxPdo> ModuleTxPdo_List;

  bool DecodeModule(pugi::xml_node Module);
};

// ---- device and document ---------------------------------------------------------------------

struct TDevice {
  TText Invisible, Physics;
  TText CRC;  // attribute Crc32
  TText Name, Comment, URL;
  TText GroupType;  // child GroupType: the Type of the TGroup the device is listed under
  TDeviceType DeviceType;
  TSlots Slots;      // empty without a Slots element
  TMailbox Mailbox;  // empty without a Mailbox element
  std::vector<TSm> Sm_List;
  std::vector<TFmmu> Fmmu_List;
  std::vector<TProfile> Profile_List;
  std::vector<TRxPdo> RxPdo_List;
  std::vector<TTxPdo> TxPdo_List;

  bool DecodeDevice(pugi::xml_node Device);
};

struct TDescriptions {
  std::vector<TGroup> Groups;
  std::vector<TDevice> Devices;  // position = the device index used to select a device
  std::vector<TModule> Modules;

  // `OriginPath` is the folder in which InfoReference paths are resolved; an empty path
  // follows no reference. Device and module elements are removed from the document once
  // decoded, which keeps the memory of large files low.
  bool DecodeDescriptions(pugi::xml_node Descriptions, const std::vector<TText>& InfoRef_SL,
                          const std::filesystem::path& OriginPath);

  // The first module whose ModuleType.ModuleIdent (ByIdent) or ModuleType.ModuleClass equals
  // `Key` exactly, or null. Indexed like GetDataType; Modules is not meant to change once decoded.
  const TModule* Find_Module(std::string_view Key, bool ByIdent) const;

 private:
  mutable std::vector<std::size_t> by_ident_, by_class_;  // positions of Modules ordered by key
};

struct TDevice_Description;  // esi_file.h

// What slaves prepare from a device alone (TDevice_Description), made once per device of a
// document and kept while some slave holds it. The document is not meant to change once a
// slave was prepared from it; a copy of the document starts with none (the copy may change).
class TDevice_Description_Cache {
 public:
  TDevice_Description_Cache() = default;
  TDevice_Description_Cache(const TDevice_Description_Cache&) {}
  TDevice_Description_Cache(TDevice_Description_Cache&&) noexcept {}
  TDevice_Description_Cache& operator=(const TDevice_Description_Cache&);
  TDevice_Description_Cache& operator=(TDevice_Description_Cache&&) noexcept;
  ~TDevice_Description_Cache() = default;

  // The description of device `device`, made by `make` when no slave holds one.
  std::shared_ptr<const TDevice_Description> Get(
      int device, const std::function<std::shared_ptr<const TDevice_Description>()>& make) const;

 private:
  mutable std::mutex mutex_;
  mutable std::map<int, std::weak_ptr<const TDevice_Description>> entries_;
};

struct TEtherCATInfo {
  // Holds every decoded text of the tree; shared by copies of it.
  std::shared_ptr<TText_Store> Texts = std::make_shared<TText_Store>();
  TDevice_Description_Cache Prepared;
  TText Version;
  std::vector<TText> InfoRef_SL;  // InfoReference texts in document order
  std::optional<TVendor> Vendor;
  std::optional<TDescriptions> Descriptions;

  bool DecodeEtherCATInfo(const std::filesystem::path& OriginPath, pugi::xml_node EtherCATInfo);
};

}  // namespace cfq
