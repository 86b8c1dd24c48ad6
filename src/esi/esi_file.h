#pragma once
// One EtherCAT slave of the master configuration: a decoded ESI document, the device of it
// the slave is, and the flat lists the master dialogs show, edit and save (slots with their
// chosen modules, process data, init commands, CoE rows, PDO-mappable variables).
//
// Sharing: the decoded document is read-only and may be shared by many slaves
// (std::shared_ptr<const TEtherCATInfo>). Everything one slave changes lives in its TESI_File:
// the slave's own copies of its device's PDOs (TxPdo_List, RxPdo_List, which carry the
// mapping state PDO_Map_Select / Removed / List_AddPDO and their App_ working copies), the
// slot choices, the prepared lists and the user fields on their items. What depends on the
// device alone - its CoE rows and mappable variables (TDevice_Description) - is prepared once
// and shared read-only by the slaves of that device, each keeping only its own settings on
// them (TCoE_List). Two slaves of one file therefore never affect each other.
//
// Number texts. An index number (every index and increment) is read with Text_To_Int after
// each "#x" (any letter case) became "0x"; a plain number (instances, Fixed and Mandatory of
// RxPdos and module PDOs, LBound, Elements, BitSize, BitOffs) is read with Text_To_Int as
// written, so "#x10" gives the default. An index text is "0x" and the 32-bit value in
// upper-case hexadecimal, at least four digits.
//
// Bounds against hostile files (real devices stay far below them): an array gives at most
// kMax_Array_Elements rows or variables, a slot at most kMax_Slot_Instances instances and a
// device at most kMax_Device_Instances in all; each prepared list stops at kMax_List_Items
// items or kMax_List_Bytes bytes of text (long names repeated into many rows), and a data-type walk at
// kMax_Type_Visits visited types. Reaching a bound sets
// Limit_Reached. A data type met again on its own path (a record reaching itself through
// its sub-items) adds nothing there.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "esi/esi_decode.h"
#include "esi/esi_model.h"

namespace cfq {

inline constexpr std::int64_t kMax_Array_Elements = 65536;
inline constexpr int kMax_Slot_Instances = 4096;
inline constexpr int kMax_Device_Instances = 65536;
inline constexpr std::size_t kMax_List_Items = 262144;
inline constexpr std::size_t kMax_Type_Visits = 4194304;
inline constexpr std::size_t kMax_List_Bytes = std::size_t{1} << 27;

// Index number of an ESI text: "#x" (any case) read as "0x", then Text_To_Int with `def`.
std::int32_t Esi_Index_Number(std::string_view text, std::int32_t def);
// "0x" + upper-case hexadecimal of the low 32 bits, at least four digits (-1 gives 0xFFFFFFFF).
std::string Esi_Index_Text(std::int64_t value);

// One slot instance: the module chosen for it (ModuleIdent empty = no module).
struct TModuleForSlot {
  std::string ModuleIdent;
  std::string ModuleClass;
  std::string Name;        // the chosen module's name
  std::string ModuleName;  // caption of the instance: slot name, or slot name + "_" + instance
};

// The modules a user may choose for a slot: the decoded slot's ModuleIdent_List when the slot
// names them by identifier, else its ModuleClass_List. Refers into the shared document.
struct TSlot_Module_List {
  const std::vector<TModuleIdent>* Idents = nullptr;
  const std::vector<TModuleClass>* Classes = nullptr;

  std::size_t size() const;
  // Identifier (DataType) or class (Class_) of item i, as written.
  TText Key(std::size_t i) const;
};

// One slot of the device.
struct TSlot_Def {
  int MinInstances = -1;
  int MaxInstances = -1;        // always the size of Select_Module once prepared
  int SlotPdoIncrement = -1;    // the slot's own increments; -1 when absent
  int SlotIndexIncrement = -1;
  std::vector<TModuleForSlot> Select_Module;  // one per instance
  bool ModuleIdent = true;  // allowed modules named by identifier (true) or by class (false)
  TSlot_Module_List Module_List;
};

// One entry of a prepared PDO. Position, StartBit and Mnemonic are the user's placement.
struct TPD_Entry_Def {
  std::string OrigIndex, Index, SubIndex, Name, Datatype, Bit_Len;
  std::string Position, StartBit, Mnemonic;
};

// One PDO of the process data.
struct TPD_Def {
  bool Is_Slot = false;      // a module PDO
  int Slot_No = -1;          // module PDOs: slot position in Slots_List
  int Slot_InstanceNo = -1;  // and instance position in its Select_Module
  int Fixed = 0;
  int Mandatory = 0;
  std::string OrigIndex;  // as written in the document
  std::string Index;      // in use: OrigIndex for device PDOs, renumbered for module PDOs
  std::string Name;
  std::vector<TPD_Entry_Def> Entry_List;
};

// One init command; Index_ is an index text, SubIndex and Data as written.
struct TInitCmdDef {
  std::string Index_, SubIndex, Data;
};

// One elementary value of a dictionary object as the device describes it.
struct TCoE_Row {
  std::string Index_, SubIndex, Name, Type_, BitLength, BitOffset, Access;
};

// The user's read/write settings of one CoE row (the editable columns of the CoE grid).
struct TCoE_User_Fields {
  bool Enable = false;
  std::string PositionRead, BitAddressRead, TimeRead, PositionWrite, BitAddressWrite;
  bool OnChangeWrite = false, OnCMDWrite = false, OnTimerWrite = false;
  std::string TimeWrite, Mnemonic;

  bool operator==(const TCoE_User_Fields&) const = default;
};

// One CoE row with the user's settings, as a value.
struct TCOE_Object : TCoE_Row, TCoE_User_Fields {};

// TPDOMapVar (a mappable dictionary variable) is declared in esi_model.h.

// What preparation builds from a device alone, whatever the slot choice: its CoE rows and its
// mappable variables. Built once per document and device and shared, read-only, by every
// slave of that device (see TDevice_Description_Cache in esi_model.h).
struct TDevice_Description {
  std::vector<TCoE_Row> CoE_Rows;
  std::vector<TPDOMapVar> Map_In, Map_Out;  // mappable into inputs (T) / outputs (R)
  bool CoE_Limit = false;  // a bound against hostile files cut the rows short
  bool Map_Limit = false;  // the same for the mappable variables
};

// A read-only list shared between slaves; empty when none is set. Reads like a const vector.
template <class T>
class TShared_List {
 public:
  TShared_List() = default;
  explicit TShared_List(std::shared_ptr<const std::vector<T>> items) : items_(std::move(items)) {}

  const std::vector<T>& Items() const { return items_ ? *items_ : Empty(); }
  operator const std::vector<T>&() const { return Items(); }  // NOLINT: reads as the vector
  std::size_t size() const { return Items().size(); }
  bool empty() const { return Items().empty(); }
  const T& operator[](std::size_t i) const { return Items()[i]; }
  const T& at(std::size_t i) const { return Items().at(i); }
  auto begin() const { return Items().begin(); }
  auto end() const { return Items().end(); }
  void clear() { items_.reset(); }

 private:
  static const std::vector<T>& Empty() {
    static const std::vector<T> empty;
    return empty;
  }
  std::shared_ptr<const std::vector<T>> items_;
};

// The CoE rows of one slave: the device's rows, shared with every slave of that device, and
// this slave's own settings, kept only for rows whose settings differ from the defaults. An
// edit never reaches the shared rows: changing a description (hand-built lists) first gives
// the slave its own copy of them.
class TCoE_List {
 public:
  TCoE_List() = default;
  TCoE_List(std::initializer_list<TCOE_Object> objects);
  TCoE_List& operator=(std::initializer_list<TCOE_Object> objects);

  std::size_t size() const { return rows_ ? rows_->size() : 0; }
  bool empty() const { return size() == 0; }
  // Row k (k < size()) and its settings (the defaults when never set).
  const TCoE_Row& Row(std::size_t k) const { return (*rows_)[k]; }
  const TCoE_User_Fields& User(std::size_t k) const;
  // Every row's description, in order.
  const std::vector<TCoE_Row>& Rows() const;
  // Row k with its settings, a copy (const: a change to it would be lost; see Edit).
  const TCOE_Object operator[](std::size_t k) const;
  const TCOE_Object at(std::size_t k) const;

  // The settings of row k to change in place (k < size()).
  TCoE_User_Fields& Edit(std::size_t k);
  void Set_User(std::size_t k, const TCoE_User_Fields& fields);
  // The description of row k to change: the slave's own rows from then on.
  TCoE_Row& Edit_Row(std::size_t k);
  void push_back(const TCOE_Object& object);

  // Rows whose settings differ from the defaults (or were edited), by row position.
  const std::map<std::size_t, TCoE_User_Fields>& Users() const { return users_; }
  // The shared rows, dropping every setting.
  void Share(std::shared_ptr<const std::vector<TCoE_Row>> rows);
  void clear();

  class const_iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = TCOE_Object;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = const TCOE_Object;
    const_iterator(const TCoE_List* list, std::size_t k) : list_(list), k_(k) {}
    const TCOE_Object operator*() const { return (*list_)[k_]; }
    const_iterator& operator++() {
      ++k_;
      return *this;
    }
    bool operator==(const const_iterator& o) const { return k_ == o.k_; }

   private:
    const TCoE_List* list_;
    std::size_t k_;
  };
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

 private:
  std::vector<TCoE_Row>& Own_Rows();
  std::shared_ptr<const std::vector<TCoE_Row>> rows_;
  bool own_ = false;  // rows_ were made by this list (not shared from a device description)
  std::map<std::size_t, TCoE_User_Fields> users_;
};

class TESI_File {
 public:
  TESI_File() = default;
  // Not copyable: the PDOs' List_AddPDO point into this object's own mappable lists. Moving
  // keeps those lists' storage, so the pointers stay valid.
  TESI_File(const TESI_File&) = delete;
  TESI_File& operator=(const TESI_File&) = delete;
  TESI_File(TESI_File&&) = default;
  TESI_File& operator=(TESI_File&&) = default;

  std::string ESIFileName;  // file name without folder
  int DeviceIndex = -1;     // set by the caller before any preparation
  bool Enable = true;       // user settings kept for the dialogs
  std::string NodeAddress, Mnemonic;
  std::shared_ptr<const TEtherCATInfo> EtherCATInfo;  // shared, read-only
  std::string Error;  // why DecodeESI failed

  // The slave's own copies of its device's PDOs, with the mapping state. Made by
  // Prepare_ProcessDataLists; everything that edits the PDO selection works on these.
  std::vector<TTxPdo> TxPdo_List;
  std::vector<TRxPdo> RxPdo_List;

  TCoE_List COE_Objects_List;
  std::vector<TInitCmdDef> Init_Command_List;
  int SlotPdoIncrement = -1;
  int SlotIndexIncrement = -1;
  std::vector<TSlot_Def> Slots_List;
  std::vector<TPD_Def> PD_In_List, PD_Out_List;            // device PDOs (TxPdo, RxPdo)
  std::vector<TPD_Def> PD_In_Slot_List, PD_Out_Slot_List;  // module PDOs, by slot then instance
  // Mappable variables for input (T) and output (R) PDOs, shared by the slaves of the device.
  // Never changed once built: the project file stores positions in them and List_AddPDO
  // points at their items.
  TShared_List<TPDOMapVar> List_In_Elemnts_PDO, List_Out_Elemnts_PDO;
  bool Limit_Reached = false;  // a bound against hostile files cut a list short (reset by Prepare_Slots)

  // Loads and decodes `ESI_File`; referenced module documents are looked up in `OriginPath`.
  // False (with Error) when DecodeESI (esi_decode.h) fails; EtherCATInfo then stays null.
  bool DecodeESI(const std::filesystem::path& ESI_File, const std::filesystem::path& OriginPath);
  // Uses a document decoded once for several slaves.
  void Use_Decoded(const std::string& FileName, std::shared_ptr<const TEtherCATInfo> Info);

  // The device at DeviceIndex, or null (no document, no Descriptions, index out of range).
  // Every preparation does nothing without a device.
  const TDevice* Device() const;
  // The first profile of the device, or null.
  const TProfile* First_Profile() const;

  // Prepare_Slots, Prepare_ProcessDataLists, Prepare_COE_Objects, Prepare_Init_Command.
  bool PrepareDevice();
  // Each Prepare_ operation clears what it builds first, so calling it again rebuilds.
  bool Prepare_Slots();
  // Copies the device's PDOs into TxPdo_List / RxPdo_List, builds the four PD lists from the
  // slot choices, and the two mappable lists.
  bool Prepare_ProcessDataLists();
  bool Prepare_COE_Objects();
  bool Prepare_Init_Command();
  bool Clear_Init_Command();

  // The device's shared description (CoE rows and mappable variables), prepared on first use
  // for the document and device; null without a device.
  std::shared_ptr<const TDevice_Description> Description() const;

  // Sum of MaxInstances over Slots_List.
  int Get_InstanceSlot_Number() const;
  // Slot of flat instance number `InstanceIndex` (slot 0's instances first), with the
  // instance inside it; -1 with Instance 0 outside every slot.
  int Get_Slot_by_Instance_Index(int InstanceIndex, int& Instance) const;
  int GetPDInputEntryNum(bool WithSlots) const;
  int GetPDOutputEntryNum(bool WithSlots) const;

  // Removes the module PDOs of one slot instance.
  bool Delete_PD_Slot(int SlotNum, int InstanceNum);
  // Inserts, unshifted, the PDOs of module `NameModule` for one slot instance in slot order;
  // nothing without such a module. Run CalcNewIndex afterwards.
  bool Add_PD_Slot(int SlotNum, int InstanceNum, const std::string& NameModule);
  // First position in each slot PD list after (SlotNum, InstanceNum); -1 = append.
  void GetStartIndexSlotPD(int SlotNum, int InstanceNum, int& IndIn, int& IndOut) const;
  // Renumbers all module PDOs and their entries by position.
  void CalcNewIndex();

  void Delete_List_PDO_In();
  void Delete_List_PDO_Out();
  // Rebuild PD_In_List / PD_Out_List from the selected PDOs of TxPdo_List / RxPdo_List: kept
  // entries, then added variables.
  void Create_List_PDO_In();
  void Create_List_PDO_Out();
  bool IsPDOConfigurable() const { return true; }

  // Module by identifier (ModIdent true) or by class, exact comparison; null when none.
  const TModule* GetModuleByName(std::string_view Name, bool ModIdent) const;
  const TModule* GetModuleByModuleIdent(std::string_view ModuleIdent) const;

 private:
  // Whether a list may hold `items` items of `bytes` bytes of text; sets Limit_Reached if not.
  bool Room(std::size_t items, std::size_t bytes);
};

}  // namespace cfq
