// Preparation of one slave from its decoded ESI document (see esi_file.h).

#include "esi/esi_file.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <unordered_set>

#include "common/helpers.h"

namespace cfq {

namespace {

// Increments are stored as -1 when absent, so clamping to zero makes them shift nothing; the
// 64-bit result keeps the products with PDO counts from overflowing int.
std::int64_t Positive_Or_Zero(int value) { return value > 0 ? value : 0; }

// `upper` must be an uppercase ASCII letter; its lowercase form is matched too, anywhere in the
// text, so both "TR" and "r" contain 'R'.
bool Has_Letter(std::string_view flag, char upper) {
  return std::any_of(flag.begin(), flag.end(), [upper](char c) {
    return c == upper || c == upper - 'A' + 'a';
  });
}

TPD_Entry_Def Entry_As_Written(const TEntry& e) {
  TPD_Entry_Def d;
  d.Index = e.Index_;
  // OrigIndex keeps the written index so CalcNewIndex can shift it again from scratch after slot
  // changes.
  d.OrigIndex = e.Index_;
  d.SubIndex = e.SubIndex;
  d.Name = e.Name;
  d.Datatype = e.DataType.DataType;
  d.Bit_Len = e.BitLen;
  return d;
}

// A device PDO as written; `text_flags` reads Fixed and Mandatory as true/false words (device
// TxPdos) instead of numbers.
TPD_Def Device_PD(const TPdo& p, bool text_flags, bool only_kept) {
  TPD_Def d;
  // TxPdo flags are read as true/false words and RxPdo flags as numbers, and both are stored as
  // integers; for example "true" gives 1 here, while an RxPdo's "1" gives 1 through Text_To_Int.
  if (text_flags) {
    d.Fixed = TextIsTrue(p.Fixed, false) ? 1 : 0;
    d.Mandatory = TextIsTrue(p.Mandatory, false) ? 1 : 0;
  } else {
    d.Fixed = Text_To_Int(p.Fixed, 0);
    d.Mandatory = Text_To_Int(p.Mandatory, 0);
  }
  d.Index = p.Index_;
  d.OrigIndex = p.Index_;
  d.Name = p.Name;
  // With only_kept, entries marked Removed are dropped and the user's added variables are appended
  // after the remaining ones; without it every written entry is copied.
  for (const TEntry& e : p.EntryList)
    if (!only_kept || !e.Removed) d.Entry_List.push_back(Entry_As_Written(e));
  if (only_kept) {
    for (const TPDOMapVar* v : p.List_AddPDO) {
      // Null entries in List_AddPDO are skipped.
      if (!v) continue;
      TPD_Entry_Def a;
      a.Index = v->Index_;
      a.OrigIndex = v->Index_;
      a.SubIndex = v->SubIndex;
      a.Name = v->Name;
      a.Datatype = v->DataType;
      a.Bit_Len = v->BitSize;
      d.Entry_List.push_back(std::move(a));
    }
  }
  return d;
}

// A module PDO of slot instance (k, i), its index and its entries' indexes moved by the shifts.
TPD_Def Module_PD(const TModulePdo& p, int k, int i, std::int64_t pdo_shift, std::int64_t entry_shift) {
  TPD_Def d;
  // The slot number and instance are recorded so GetStartIndexSlotPD, Delete_PD_Slot and
  // CalcNewIndex can find and shift the PDO later.
  d.Is_Slot = true;
  d.Slot_No = k;
  d.Slot_InstanceNo = i;
  d.Fixed = Text_To_Int(p.Fixed, 0);
  d.Mandatory = Text_To_Int(p.Mandatory, 0);
  // The written index is parsed, moved by the shift and printed again; an unreadable index counts
  // as 0. For example "#x1A00" with a shift of 2 gives "0x1A02".
  d.Index = Esi_Index_Text(pdo_shift + Esi_Index_Number(p.Index_, 0));
  d.OrigIndex = p.Index_;
  d.Name = p.Name;
  d.Entry_List.reserve(p.EntryList.size());
  for (const TEntry& e : p.EntryList) {
    TPD_Entry_Def x = Entry_As_Written(e);
    // Entries move by their own shift, independent of the PDO's shift.
    x.Index = Esi_Index_Text(entry_shift + Esi_Index_Number(e.Index_, 0));
    d.Entry_List.push_back(std::move(x));
  }
  return d;
}

std::size_t Text_Size(const TPD_Def& d) {
  // The sum of the text lengths is what kMax_List_Bytes bounds.
  std::size_t n = d.OrigIndex.size() + d.Index.size() + d.Name.size();
  for (const TPD_Entry_Def& e : d.Entry_List)
    n += e.OrigIndex.size() + e.Index.size() + e.SubIndex.size() + e.Name.size() +
         e.Datatype.size() + e.Bit_Len.size();
  return n;
}

std::size_t Text_Size(const std::vector<TPD_Def>& list) {
  std::size_t n = 0;
  for (const TPD_Def& d : list) n += Text_Size(d);
  return n;
}

std::size_t Text_Size(const TPDOMapVar& v) {
  return v.Name.size() + v.Index_.size() + v.SubIndex.size() + v.DataType.size() + v.BitSize.size();
}

std::size_t Entry_Count(const std::vector<TPD_Def>& list) {
  std::size_t n = 0;
  for (const TPD_Def& d : list) n += d.Entry_List.size();
  return n;
}

}  // namespace

std::int32_t Esi_Index_Number(std::string_view text, std::int32_t def) {
  // Each "#x" or "#X" becomes "0x" so Text_To_Int gets the C-style prefix; for example "#x1600"
  // becomes "0x1600". A '#' not followed by x is left as it is.
  std::string s(text);
  for (std::size_t p = s.find('#'); p != std::string::npos; p = s.find('#', p + 1))
    if (p + 1 < s.size() && (s[p + 1] == 'x' || s[p + 1] == 'X')) s.replace(p, 2, "0x");
  return Text_To_Int(s, def);
}

std::string Esi_Index_Text(std::int64_t value) {
  char buf[16];
  // The value is truncated to 32 bits and printed with at least four uppercase hex digits: 5 gives
  // "0x0005" and 0x1A10 gives "0x1A10"; the 16-byte buffer holds "0x", eight digits and the
  // terminator.
  std::snprintf(buf, sizeof buf, "0x%04X", static_cast<unsigned>(static_cast<std::uint32_t>(value)));
  return buf;
}

// ---- slot module lists -----------------------------------------------------------------------

std::size_t TSlot_Module_List::size() const {
  // Module identifiers take precedence over module classes; with neither list set there are no
  // modules.
  if (Idents) return Idents->size();
  return Classes ? Classes->size() : 0;
}

TText TSlot_Module_List::Key(std::size_t i) const {
  // `i` must be below size(); the key is the identifier's DataType or the class name, whichever
  // list is set.
  if (Idents) return (*Idents)[i].DataType;
  return (*Classes)[i].Class_;
}

// ---- document and device -----------------------------------------------------------------------

bool TESI_File::DecodeESI(const std::filesystem::path& ESI_File, const std::filesystem::path& OriginPath) {
  TESI_Decoded r;
  // The decode goes into a local result; the tree is kept only on success, so a partial tree from
  // a failed decode is dropped while its name and error are still reported.
  const bool ok = cfq::DecodeESI(ESI_File, OriginPath, r);
  ESIFileName = r.ESIFileName;
  Error = r.Error;
  EtherCATInfo = ok ? std::shared_ptr<const TEtherCATInfo>(r.EtherCATInfo) : nullptr;
  return ok;
}

void TESI_File::Use_Decoded(const std::string& FileName, std::shared_ptr<const TEtherCATInfo> Info) {
  // Lets several slaves use one tree decoded once; the error is cleared because this tree was
  // decoded elsewhere.
  ESIFileName = FileName;
  Error.clear();
  EtherCATInfo = std::move(Info);
}

const TDevice* TESI_File::Device() const {
  // Null when there is no tree, no Descriptions, or DeviceIndex is negative or past the last
  // device.
  if (!EtherCATInfo || !EtherCATInfo->Descriptions || DeviceIndex < 0) return nullptr;
  const auto& devices = EtherCATInfo->Descriptions->Devices;
  return static_cast<std::size_t>(DeviceIndex) < devices.size() ? &devices[static_cast<std::size_t>(DeviceIndex)]
                                                                 : nullptr;
}

const TProfile* TESI_File::First_Profile() const {
  const TDevice* dev = Device();
  return dev && !dev->Profile_List.empty() ? &dev->Profile_List.front() : nullptr;
}

const TModule* TESI_File::GetModuleByName(std::string_view Name, bool ModIdent) const {
  if (!EtherCATInfo || !EtherCATInfo->Descriptions) return nullptr;
  return EtherCATInfo->Descriptions->Find_Module(Name, ModIdent);
}

const TModule* TESI_File::GetModuleByModuleIdent(std::string_view ModuleIdent) const {
  return GetModuleByName(ModuleIdent, true);
}

bool TESI_File::Room(std::size_t items, std::size_t bytes) {
  // Limit_Reached, once set, stays set until Prepare_Slots clears it at the start of the next
  // preparation.
  if (items <= kMax_List_Items && bytes <= kMax_List_Bytes) return true;
  Limit_Reached = true;
  return false;
}

bool TESI_File::PrepareDevice() {
  // The order matters: Prepare_Slots clears Limit_Reached and fills Slots_List and the increments
  // that the process data and init command steps read. The step results are not checked, so the
  // result is true even without a device.
  Prepare_Slots();
  Prepare_ProcessDataLists();
  Prepare_COE_Objects();
  Prepare_Init_Command();
  return true;
}

// ---- slots -----------------------------------------------------------------------------------

bool TESI_File::Prepare_Slots() {
  Limit_Reached = false;  // the first step of every preparation
  Slots_List.clear();
  // The increments fall back to -1 when there is no device, matching what an absent value gives.
  SlotPdoIncrement = -1;
  SlotIndexIncrement = -1;
  const TDevice* dev = Device();
  if (!dev) return false;
  SlotPdoIncrement = Esi_Index_Number(dev->Slots.SlotPdoIncrement, -1);
  SlotIndexIncrement = Esi_Index_Number(dev->Slots.SlotIndexIncrement, -1);
  // Instances are bounded twice: each slot by kMax_Slot_Instances and all slots together by
  // kMax_Device_Instances. A slot asking for more than the smaller of the per-slot bound and what
  // remains gets that smaller number and sets Limit_Reached; later slots share what is left,
  // possibly nothing.
  int instances_left = kMax_Device_Instances;
  for (const TSlot& slot : dev->Slots.Slot_List) {
    TSlot_Def def;
    def.MinInstances = Text_To_Int(slot.MinInstances, 0);
    // Flat instance numbers and Select_Module rely on MaxInstances being the real count.
    int max = std::max(Text_To_Int(slot.MaxInstances, 0), 0);
    if (max > std::min(kMax_Slot_Instances, instances_left)) {
      max = std::min(kMax_Slot_Instances, instances_left);
      Limit_Reached = true;
    }
    instances_left -= max;
    TText default_ident;
    if (!slot.ModuleIdent_List.empty()) {
      def.ModuleIdent = true;
      // Only the exact text "1" marks a default, and when several identifiers are marked the last
      // one wins.
      for (const TModuleIdent& m : slot.ModuleIdent_List)
        if (m.Default_ == "1") default_ident = m.DataType;
    } else if (!slot.ModuleClass_List.empty()) {
      def.ModuleIdent = false;
    }
    def.MaxInstances = max;
    def.SlotPdoIncrement = Esi_Index_Number(slot.SlotPdoIncrement, -1);
    def.SlotIndexIncrement = Esi_Index_Number(slot.SlotIndexIncrement, -1);
    // These pointers lead into the shared tree, so they stay valid only while EtherCATInfo holds
    // it.
    if (def.ModuleIdent) def.Module_List.Idents = &slot.ModuleIdent_List;
    else def.Module_List.Classes = &slot.ModuleClass_List;
    // No default means no module: a module without identifier must not lend its name to it.
    const TModule* module = default_ident.empty() ? nullptr : GetModuleByModuleIdent(default_ident);
    // One entry per instance, so Select_Module's size always equals MaxInstances.
    def.Select_Module.resize(static_cast<std::size_t>(max));
    for (int i = 0; i < max; ++i) {
      TModuleForSlot& inst = def.Select_Module[static_cast<std::size_t>(i)];
      // A single instance keeps the slot's name; several get a suffix, so a slot "Slot" with two
      // instances gives "Slot_0" and "Slot_1".
      inst.ModuleName = max == 1 ? std::string(slot.Name) : std::string(slot.Name) + "_" + std::to_string(i);
      // Every instance starts with the default identifier, empty when the slot has none; the class
      // and name are filled only when that identifier finds a module.
      inst.ModuleIdent = default_ident;
      if (module) {
        inst.ModuleClass = module->ModuleType.ModuleClass;
        inst.Name = module->Name;
      }
    }
    Slots_List.push_back(std::move(def));
  }
  return true;
}

int TESI_File::Get_InstanceSlot_Number() const {
  int n = 0;
  // The sum is the number of flat instance indexes that Get_Slot_by_Instance_Index accepts.
  for (const TSlot_Def& s : Slots_List) n += s.MaxInstances;
  return n;
}

int TESI_File::Get_Slot_by_Instance_Index(int InstanceIndex, int& Instance) const {
  Instance = 0;
  if (InstanceIndex < 0) return -1;
  // For slots with 2 and 3 instances, flat index 3 lies past the first slot's 0..1, so the result
  // is slot 1, instance 1. A negative index, or one at or past the total, gives -1 with Instance
  // left at 0.
  int first = 0;
  for (std::size_t k = 0; k < Slots_List.size(); ++k) {
    const int count = Slots_List[k].MaxInstances;
    if (InstanceIndex < first + count) {
      Instance = InstanceIndex - first;
      return static_cast<int>(k);
    }
    first += count;
  }
  return -1;
}

// ---- process data ------------------------------------------------------------------------------

bool TESI_File::Prepare_ProcessDataLists() {
  PD_In_List.clear();
  PD_Out_List.clear();
  PD_In_Slot_List.clear();
  PD_Out_Slot_List.clear();
  List_In_Elemnts_PDO.clear();
  List_Out_Elemnts_PDO.clear();
  TxPdo_List.clear();
  RxPdo_List.clear();
  const TDevice* dev = Device();
  if (!dev) return false;
  // The PDO lists are copied from the shared tree so their selection flags can change without
  // touching the tree.
  TxPdo_List = dev->TxPdo_List;
  RxPdo_List = dev->RxPdo_List;

  for (TTxPdo& p : TxPdo_List) {
    // Only TxPdos on sync manager "3" with entries become inputs, and only RxPdos on "2" with
    // entries become outputs; the comparison is by exact text, and the others stay unselected.
    if (p.Sm != "3" || p.EntryList.empty()) continue;
    PD_In_List.push_back(Device_PD(p, true, false));
    p.PDO_Map_Select = true;
  }
  for (TRxPdo& p : RxPdo_List) {
    if (p.Sm != "2" || p.EntryList.empty()) continue;
    PD_Out_List.push_back(Device_PD(p, false, false));
    p.PDO_Map_Select = true;
  }

  const std::int64_t P = Positive_Or_Zero(SlotPdoIncrement);
  const std::int64_t I = Positive_Or_Zero(SlotIndexIncrement);
  // n_in and n_out count the module PDOs placed so far across all slots; the n-th one has its PDO
  // index moved by n*(P+Pk) and its entries by n*(I+Ik). For example, with P=1 and Pk=0 the third
  // input PDO (n=2) written as #x1A00 gets 0x1A02.
  std::int64_t n_in = 0, n_out = 0;
  std::size_t in_entries = 0, out_entries = 0, in_bytes = 0, out_bytes = 0;
  for (std::size_t k = 0; k < Slots_List.size(); ++k) {
    const TSlot_Def& slot = Slots_List[k];
    const std::int64_t Pk = Positive_Or_Zero(slot.SlotPdoIncrement);
    const std::int64_t Ik = Positive_Or_Zero(slot.SlotIndexIncrement);
    for (std::size_t i = 0; i < slot.Select_Module.size(); ++i) {
      const std::string& ident = slot.Select_Module[i].ModuleIdent;
      const TModule* m = ident.empty() ? nullptr : GetModuleByModuleIdent(ident);
      // Instances without an identifier, or whose identifier names no module, place nothing.
      if (!m) continue;
      // Inputs and outputs are placed alike, each with its own counters.
      auto place = [&](const auto& pdos, const char* sm, std::int64_t& n, std::size_t& entries, std::size_t& bytes,
                       std::vector<TPD_Def>& out) {
        for (const auto& p : pdos) {
          if (p.Sm != sm || p.EntryList.empty()) continue;
          TPD_Def d = Module_PD(p, static_cast<int>(k), static_cast<int>(i), n * P + n * Pk, n * I + n * Ik);
          // A PDO that would pass the entry or byte bound is skipped without advancing n, and Room
          // sets Limit_Reached; inputs and outputs are counted separately.
          if (!Room(entries + d.Entry_List.size(), bytes + Text_Size(d))) continue;
          entries += d.Entry_List.size();
          bytes += Text_Size(d);
          out.push_back(std::move(d));
          ++n;
        }
      };
      place(m->ModuleTxPdo_List, "3", n_in, in_entries, in_bytes, PD_In_Slot_List);
      place(m->ModuleRxPdo_List, "2", n_out, out_entries, out_bytes, PD_Out_Slot_List);
    }
  }

  // The mappable variables come from the shared description; the aliasing shared_ptr keeps the
  // whole description alive while pointing only at its Map_In or Map_Out vector.
  if (First_Profile()) {
    const std::shared_ptr<const TDevice_Description> d = Description();
    if (d->Map_Limit) Limit_Reached = true;
    List_In_Elemnts_PDO = TShared_List<TPDOMapVar>(std::shared_ptr<const std::vector<TPDOMapVar>>(d, &d->Map_In));
    List_Out_Elemnts_PDO = TShared_List<TPDOMapVar>(std::shared_ptr<const std::vector<TPDOMapVar>>(d, &d->Map_Out));
  }
  return true;
}

void TESI_File::GetStartIndexSlotPD(int SlotNum, int InstanceNum, int& IndIn, int& IndOut) const {
  // This relies on the slot lists being ordered by slot and then instance. It returns the position
  // of the first PDO of a later slot or instance, or -1 to append: for PDOs of (0,0), (0,1),
  // (1,0), asking for slot 0, instance 1 gives 2.
  const auto first_after = [SlotNum, InstanceNum](const std::vector<TPD_Def>& list) {
    for (std::size_t n = 0; n < list.size(); ++n) {
      const TPD_Def& d = list[n];
      if (d.Slot_No > SlotNum || (d.Slot_No == SlotNum && d.Slot_InstanceNo > InstanceNum)) return static_cast<int>(n);
    }
    return -1;
  };
  IndIn = first_after(PD_In_Slot_List);
  IndOut = first_after(PD_Out_Slot_List);
}

bool TESI_File::Add_PD_Slot(int SlotNum, int InstanceNum, const std::string& NameModule) {
  int ind_in = -1, ind_out = -1;
  // The insert positions are found before anything is inserted; each insert then advances its own
  // position so the module's PDOs keep their order.
  GetStartIndexSlotPD(SlotNum, InstanceNum, ind_in, ind_out);
  const TModule* m = GetModuleByModuleIdent(NameModule);
  if (!m) return false;
  const auto insert = [&](std::vector<TPD_Def>& list, const TModulePdo& p, int& at) {
    // The PDOs go in unshifted; CalcNewIndex renumbers the whole list afterwards.
    TPD_Def d = Module_PD(p, SlotNum, InstanceNum, 0, 0);
    // The bound is checked against the whole list's current totals; a PDO that does not fit is
    // skipped quietly, with Limit_Reached set.
    if (!Room(Entry_Count(list) + d.Entry_List.size(), Text_Size(list) + Text_Size(d))) return;
    if (at < 0) {
      list.push_back(std::move(d));
    } else {
      list.insert(list.begin() + at, std::move(d));
      ++at;
    }
  };
  for (const TModuleTxPdo& p : m->ModuleTxPdo_List)
    if (p.Sm == "3" && !p.EntryList.empty()) insert(PD_In_Slot_List, p, ind_in);
  for (const TModuleRxPdo& p : m->ModuleRxPdo_List)
    if (p.Sm == "2" && !p.EntryList.empty()) insert(PD_Out_Slot_List, p, ind_out);
  // False only when the module is unknown; skipped PDOs do not change the result.
  return true;
}

bool TESI_File::Delete_PD_Slot(int SlotNum, int InstanceNum) {
  const auto of_instance = [SlotNum, InstanceNum](const TPD_Def& d) {
    return d.Slot_No == SlotNum && d.Slot_InstanceNo == InstanceNum;
  };
  // Every PDO of that slot instance leaves both lists; indexes are not renumbered here.
  std::erase_if(PD_In_Slot_List, of_instance);
  std::erase_if(PD_Out_Slot_List, of_instance);
  return true;
}

void TESI_File::CalcNewIndex() {
  const std::int64_t P = Positive_Or_Zero(SlotPdoIncrement);
  const std::int64_t I = Positive_Or_Zero(SlotIndexIncrement);
  const auto renumber = [&](std::vector<TPD_Def>& list) {
    // The PDO index moves by its position n in the list, counting every PDO, while entries move by
    // m, counting only earlier PDOs with entries. For example, with P=1, Ps=0 and I=0x10, the
    // second PDO (n=1) written as 0x1A00 becomes 0x1A01, and if the first PDO had entries, its
    // entry 0x6000 becomes 0x6010.
    std::int64_t m = 0;  // PDOs before this one that have entries
    for (std::size_t n = 0; n < list.size(); ++n) {
      TPD_Def& d = list[n];
      std::int64_t Ps = 0, Is = 0;
      // A slot number outside Slots_List adds no slot increment.
      if (d.Slot_No >= 0 && static_cast<std::size_t>(d.Slot_No) < Slots_List.size()) {
        Ps = Positive_Or_Zero(Slots_List[static_cast<std::size_t>(d.Slot_No)].SlotPdoIncrement);
        Is = Positive_Or_Zero(Slots_List[static_cast<std::size_t>(d.Slot_No)].SlotIndexIncrement);
      }
      const auto pos = static_cast<std::int64_t>(n);
      d.Index = Esi_Index_Text(pos * P + pos * Ps + Esi_Index_Number(d.OrigIndex, 0));
      for (TPD_Entry_Def& e : d.Entry_List) e.Index = Esi_Index_Text(m * I + m * Is + Esi_Index_Number(e.OrigIndex, 0));
      if (!d.Entry_List.empty()) ++m;
    }
  };
  renumber(PD_In_Slot_List);
  renumber(PD_Out_Slot_List);
}

void TESI_File::Delete_List_PDO_In() { PD_In_List.clear(); }
void TESI_File::Delete_List_PDO_Out() { PD_Out_List.clear(); }

void TESI_File::Create_List_PDO_In() {
  // Appends the selected PDOs with only their kept and added entries, so a caller clears first
  // with Delete_List_PDO_In to avoid duplicates.
  for (const TTxPdo& p : TxPdo_List)
    if (p.PDO_Map_Select) PD_In_List.push_back(Device_PD(p, true, true));
}

void TESI_File::Create_List_PDO_Out() {
  // The same for outputs, appended to PD_Out_List, which Delete_List_PDO_Out clears.
  for (const TRxPdo& p : RxPdo_List)
    if (p.PDO_Map_Select) PD_Out_List.push_back(Device_PD(p, false, true));
}

int TESI_File::GetPDInputEntryNum(bool WithSlots) const {
  // Counts entries, not PDOs; slot PDOs are included only on request.
  return static_cast<int>(Entry_Count(PD_In_List) + (WithSlots ? Entry_Count(PD_In_Slot_List) : 0));
}

int TESI_File::GetPDOutputEntryNum(bool WithSlots) const {
  return static_cast<int>(Entry_Count(PD_Out_List) + (WithSlots ? Entry_Count(PD_Out_Slot_List) : 0));
}

// ---- init commands -------------------------------------------------------------------------------

bool TESI_File::Clear_Init_Command() {
  Init_Command_List.clear();
  return true;
}

bool TESI_File::Prepare_Init_Command() {
  Clear_Init_Command();
  const TDevice* dev = Device();
  if (!dev) return false;
  const std::int64_t I = Positive_Or_Zero(SlotIndexIncrement);
  // The module commands come first, in slot and instance order; the c-th one has its index moved
  // by c*(I+Ik).
  std::int64_t c = 0;  // every module command moves the next one, within one module too
  std::size_t bytes = 0;
  for (const TSlot_Def& slot : Slots_List) {
    const std::int64_t Ik = Positive_Or_Zero(slot.SlotIndexIncrement);
    for (const TModuleForSlot& inst : slot.Select_Module) {
      const TModule* m = inst.ModuleIdent.empty() ? nullptr : GetModuleByModuleIdent(inst.ModuleIdent);
      if (!m || !m->Mailbox || !m->Mailbox->CoE) continue;
      for (const TInitCmd& cmd : m->Mailbox->CoE->InitCmdList) {
        bytes += cmd.SubIndex.size() + cmd.Data.size();
        // When the bound is reached, the rest of this module's commands are dropped and the next
        // module is tried.
        if (!Room(Init_Command_List.size() + 1, bytes)) break;
        Init_Command_List.push_back(
            {Esi_Index_Text(c * I + c * Ik + Esi_Index_Number(cmd.Index_, 0)), std::string(cmd.SubIndex), std::string(cmd.Data)});
        ++c;
      }
    }
  }
  // The device's own commands follow, at their written index and without the bound check.
  if (dev->Mailbox.CoE)
    for (const TInitCmd& cmd : dev->Mailbox.CoE->InitCmdList)
      Init_Command_List.push_back(
          {Esi_Index_Text(Esi_Index_Number(cmd.Index_, 0)), std::string(cmd.SubIndex), std::string(cmd.Data)});
  return true;
}

// ---- the device's shared description ---------------------------------------------------------

namespace {

// Builds one TDevice_Description: the CoE rows and the mappable variables of a device's first
// profile, within the bounds of esi_file.h.
class TDescription_Builder {
 public:
  // Holds references only, so the profile and the output must outlive the builder.
  TDescription_Builder(const TProfile& profile, TDevice_Description& out) : prof_(profile), out_(out) {}

  void CoE_Rows() {
    // The visit counter and the limit flag are reset for each pass, so kMax_Type_Visits bounds a
    // whole pass over all objects, not one object.
    type_visits_ = 0;
    limit_ = false;
    // An object whose type is not in the dictionary gives no row; each walk starts at sub-index
    // "0" and offset "0" with the object's name, size and access.
    for (const TDicObject& o : prof_.Dictionary.Objects_List)
      if (const TDicDataType* d = prof_.Dictionary.GetDataType(o.Type_))
        CoE_DataType(*d, o.Index_, "0", o.Name, o.BitSize, "0", o.Flags.Access);
    // CoE_Limit records whether any bound cut this pass.
    out_.CoE_Limit = limit_;
  }

  void Mappable() {
    type_visits_ = 0;
    limit_ = false;
    // Each object is walked with its own PdoMapping flag, which its sub-items inherit when they
    // have none.
    for (const TDicObject& o : prof_.Dictionary.Objects_List)
      Map_Value(o.Name, o.Index_, "0", o.Type_, o.BitSize, o.Flags.PdoMapping);
    out_.Map_Limit = limit_;
  }

 private:
  bool Room(std::size_t items, std::size_t bytes) {
    // Sets the builder's own limit_ flag, which the passes copy into the description.
    if (items <= kMax_List_Items && bytes <= kMax_List_Bytes) return true;
    limit_ = true;
    return false;
  }

  // The walk for one dictionary type: appends the CoE rows of a value of type `app_DataType`.
  // Walks the record types with an explicit stack: a long chain of types in a hostile file must
  // not exhaust the call stack.
  void CoE_DataType(const TDicDataType& app_DataType, std::string_view Index_, std::string_view SubIndex,
                    std::string_view Name, std::string_view BitSize, std::string_view BitOffset,
                    std::string_view Access);
  // The walk for one dictionary value: appends its mappable variables (T: inputs, R: outputs).
  void Map_Value(std::string_view Name, std::string_view Index, std::string_view SubInd, std::string_view DataType,
                 std::string_view BitSize, std::string_view FlagPDO);

  const TProfile& prof_;
  TDevice_Description& out_;
  bool limit_ = false;
  // Reset only at the start of CoE_Rows and Mappable.
  std::size_t type_visits_ = 0;  // data types visited by the current walk
  // Running text totals, one for each output list.
  std::size_t coe_bytes_ = 0, map_in_bytes_ = 0, map_out_bytes_ = 0;  // text held by the lists
};

void TDescription_Builder::CoE_DataType(const TDicDataType& app_DataType, std::string_view Index_,
                                        std::string_view SubIndex, std::string_view Name, std::string_view BitSize,
                                        std::string_view BitOffset, std::string_view Access) {
  const TDictionary& dic = prof_.Dictionary;
  std::vector<TCoE_Row>& rows = out_.CoE_Rows;
  // A frame is a record type and the index of its next sub-item; on_path holds the record types on
  // the current chain, so a type reached again inside itself is skipped.
  struct TRecord {
    const TDicDataType* D;
    std::size_t next;
  };
  std::vector<TRecord> stack;
  std::unordered_set<const TDicDataType*> on_path;

  const auto row = [&](std::string_view sub, std::string_view name, std::string_view type,
                       std::string_view bit_len, std::string_view offset, std::string_view access) {
    // The row's text size is added to coe_bytes_ only when the row fits.
    const std::size_t bytes = Index_.size() + sub.size() + name.size() + type.size() +
                              bit_len.size() + offset.size() + access.size();
    if (!Room(rows.size() + 1, coe_bytes_ + bytes)) return false;
    coe_bytes_ += bytes;
    TCoE_Row& o = rows.emplace_back();
    o.Index_ = Index_;
    o.SubIndex = sub;
    o.Name = name;
    o.Type_ = type;
    o.BitLength = bit_len;
    o.BitOffset = offset;
    o.Access = access;
    return true;
  };

  const auto visit = [&](const TDicDataType& D, std::string_view sub, std::string_view name,
                         std::string_view bit_size, std::string_view bit_offset, std::string_view access) {
    // Once the list is full nothing more can be added: the rest of the walk is skipped.
    if (++type_visits_ > kMax_Type_Visits || !Room(rows.size() + 1, coe_bytes_)) {
      limit_ = true;
      return;
    }
    // A type already on the current chain is skipped, so a chain A→B→A ends at the second A
    // instead of looping.
    if (on_path.count(&D)) return;
    // Arrays are tested first. Each element gets a row named after the array, with sub-index
    // LBound+k and an offset that grows by the base type's BitSize (8 when unreadable). For
    // example, LBound 1, 3 elements and a 16-bit base from offset 0 give sub-indexes 1, 2, 3 at
    // offsets 0, 16, 32. An unknown base type gives no rows.
    if (!D.ArrayInfoList.empty()) {
      const TDicDataType* E = dic.GetDataType(D.BaseType);
      if (!E) return;
      std::int64_t offset = Text_To_Int(bit_offset, 0);
      const std::int64_t step = Text_To_Int(E->BitSize, 8);
      std::int64_t s = Text_To_Int(D.ArrayInfoList.front().LBound, 0);
      std::int64_t count = Text_To_Int(D.ArrayInfoList.front().Elements, 0);
      if (count > kMax_Array_Elements) {
        count = kMax_Array_Elements;
        limit_ = true;
      }
      // Large arrays make most of the rows: grow once for them, still geometrically.
      const std::size_t want = rows.size() + static_cast<std::size_t>(std::max<std::int64_t>(count, 0));
      // The reservation is at least double the old capacity and never more than kMax_List_Items.
      if (want > rows.capacity()) rows.reserve(std::min(std::max(want, 2 * rows.capacity()), kMax_List_Items));
      for (std::int64_t k = 0; k < count; ++k, ++s, offset += step)
        if (!row(std::to_string(s), name, D.BaseType, E->BitSize, std::to_string(offset), access)) break;
    } else if (!D.SubItemList.empty()) {
      // A record gives no row of its own; its sub-items are expanded depth-first by the loop
      // below.
      on_path.insert(&D);
      stack.push_back({&D, 0});
    } else if (!D.EnumInfoList.empty()) {
      // An enum gives one row typed by its base type.
      row(sub, name, D.BaseType, D.BitSize, bit_offset, access);
    } else {
      // A plain type gives one row under its own name, with the bit size of the object or sub-item
      // when the type has none; an empty sub-index becomes "0".
      row(sub.empty() ? "0" : sub, name, D.Name, D.BitSize.empty() ? bit_size : D.BitSize, bit_offset, access);
    }
  };

  visit(app_DataType, SubIndex, Name, BitSize, BitOffset, Access);
  while (!stack.empty()) {
    TRecord& top = stack.back();
    if (top.next == top.D->SubItemList.size()) {
      on_path.erase(top.D);
      stack.pop_back();
      continue;
    }
    // The index is advanced before visit, because visit may push a frame and reallocate the stack,
    // leaving `top` dangling.
    const TSubItem& S = top.D->SubItemList[top.next++];
    // A sub-item whose type is unknown gives nothing; the others pass on their own sub-index,
    // name, size, offset and access.
    if (const TDicDataType* T = dic.GetDataType(S.SIType)) visit(*T, S.SubIdx, S.Name, S.BitSize, S.BitOffs, S.Flags.Access);
  }
}

// The path name is one buffer that each record frame cuts back to its own length, and the
// inherited sub-index and flag are pointers: a deep chain of types costs no copies per level.
void TDescription_Builder::Map_Value(std::string_view Name, std::string_view Index, std::string_view SubInd,
                                     std::string_view DataType, std::string_view BitSize, std::string_view FlagPDO) {
  const auto lookup = [this](std::string_view type) { return prof_.Dictionary.GetDataType(type); };
  std::vector<TPDOMapVar>& in = out_.Map_In;
  std::vector<TPDOMapVar>& out = out_.Map_Out;
  struct TRecord {
    const TDicDataType* D;
    std::size_t name_len;
    const std::string_view* SubInd;
    const std::string_view* FlagPDO;
    std::size_t next;
  };
  std::vector<TRecord> stack;
  std::unordered_set<const TDicDataType*> on_path;
  std::string name(Name);

  // The walk stops only when both lists are out of room; one full list still lets variables reach
  // the other.
  const auto full = [&] { return !Room(in.size() + 1, map_in_bytes_) && !Room(out.size() + 1, map_out_bytes_); };
  // False when a bound kept the variable out of a list.
  const auto add = [&](std::string_view var_name, std::string_view sub, std::string_view type,
                       std::string_view bits, std::string_view flag) {
    bool ok = true;
    const TPDOMapVar v{std::string(var_name), std::string(Index), std::string(sub), std::string(type), std::string(bits)};
    const std::size_t bytes = Text_Size(v);
    // A flag containing T goes to the inputs and one containing R to the outputs, so "TR" adds the
    // variable to both.
    if (Has_Letter(flag, 'T')) {
      if (Room(in.size() + 1, map_in_bytes_ + bytes)) {
        map_in_bytes_ += bytes;
        in.push_back(v);
      } else {
        ok = false;
      }
    }
    if (Has_Letter(flag, 'R')) {
      if (Room(out.size() + 1, map_out_bytes_ + bytes)) {
        map_out_bytes_ += bytes;
        out.push_back(v);
      } else {
        ok = false;
      }
    }
    return ok;
  };

  const auto visit = [&](const std::string_view* sub, std::string_view type, std::string_view bits,
                         const std::string_view* flag) {
    if (++type_visits_ > kMax_Type_Visits || full()) {
      limit_ = true;
      return;
    }
    const TDicDataType* D = lookup(type);
    // A type name not in the dictionary is taken as a basic type, with the bit size handed down.
    if (!D) {
      add(name, *sub, type, bits, *flag);
    } else if (D->BaseType.empty() && D->SubItemList.empty() && D->ArrayInfoList.empty() && D->EnumInfoList.empty()) {
      add(name, *sub, type, D->BitSize, *flag);
    } else if (!D->SubItemList.empty()) {
      if (on_path.count(D)) return;
      on_path.insert(D);
      // The frame saves the current path length and the inherited sub-index and flag, so each
      // sub-item starts again from its parent's state.
      stack.push_back({D, name.size(), sub, flag, 0});
    } else if (!D->ArrayInfoList.empty() && (Has_Letter(*flag, 'T') || Has_Letter(*flag, 'R'))) {
      const TDicDataType* E = lookup(D->BaseType);
      if (!E) return;
      const std::int64_t lb = Text_To_Int(D->ArrayInfoList.front().LBound, 0);
      std::int64_t n = Text_To_Int(D->ArrayInfoList.front().Elements, 0);
      if (n > kMax_Array_Elements) {
        n = kMax_Array_Elements;
        limit_ = true;
      }
      for (std::int64_t k = 0; k < n; ++k) {
        const std::string s = std::to_string(lb + k);
        if (!add(name + "_" + s, s, D->BaseType, E->BitSize, *flag)) break;
      }
    }
  };

  visit(&SubInd, DataType, BitSize, &FlagPDO);
  while (!stack.empty()) {
    TRecord& top = stack.back();
    if (top.next == top.D->SubItemList.size()) {
      on_path.erase(top.D);
      stack.pop_back();
      continue;
    }
    const TSubItem& S = top.D->SubItemList[top.next++];
    name.resize(top.name_len);
    // A named sub-item extends the path, as in "Obj\Sub1\Field"; an unnamed one keeps its parent's
    // path.
    if (!S.Name.empty()) name.append("\\").append(S.Name);
    // An empty sub-index or flag inherits the parent's; the pointers lead to views in the tree or
    // to this function's parameters, which outlive the walk.
    const std::string_view* sub = S.SubIdx.empty() ? top.SubInd : &S.SubIdx;
    const std::string_view* flag = S.Flags.PdoMapping.empty() ? top.FlagPDO : &S.Flags.PdoMapping;
    visit(sub, S.SIType, S.BitSize, flag);  // may grow the stack: `top` is not used after
  }
}

}  // namespace

TDevice_Description_Cache& TDevice_Description_Cache::operator=(const TDevice_Description_Cache& other) {
  // Assignment copies no entries: the target only empties its own cache, which rebuilds on demand,
  // and only its own mutex is taken.
  if (this != &other) {
    std::lock_guard lock(mutex_);
    entries_.clear();
  }
  return *this;
}

TDevice_Description_Cache& TDevice_Description_Cache::operator=(TDevice_Description_Cache&& other) noexcept {
  // Moving behaves like copying, so `other` keeps its entries.
  return *this = static_cast<const TDevice_Description_Cache&>(other);
}

std::shared_ptr<const TDevice_Description> TDevice_Description_Cache::Get(
    int device, const std::function<std::shared_ptr<const TDevice_Description>()>& make) const {
  // The lock is held while `make` runs, so concurrent callers for one device wait and share one
  // build. Entries are weak: a description lives only while some list shares it, and the next Get
  // after the last holder lets go builds it again.
  std::lock_guard lock(mutex_);
  std::weak_ptr<const TDevice_Description>& entry = entries_[device];
  std::shared_ptr<const TDevice_Description> d = entry.lock();
  if (!d) {
    d = make();
    entry = d;
  }
  return d;
}

std::shared_ptr<const TDevice_Description> TESI_File::Description() const {
  const TDevice* dev = Device();
  if (!dev) return nullptr;
  const TProfile* prof = First_Profile();
  // Keyed by DeviceIndex in the tree's cache, so slaves sharing one decoded tree and device share
  // one description; without a profile it stays empty.
  return EtherCATInfo->Prepared.Get(DeviceIndex, [prof] {
    auto d = std::make_shared<TDevice_Description>();
    if (prof) {
      TDescription_Builder b(*prof, *d);
      b.CoE_Rows();
      b.Mappable();
    }
    return d;
  });
}

// ---- CoE rows ------------------------------------------------------------------------------------

bool TESI_File::Prepare_COE_Objects() {
  COE_Objects_List.clear();
  if (!First_Profile()) return false;
  const std::shared_ptr<const TDevice_Description> d = Description();
  // The rows are shared, not copied; user edits are kept apart from them in the list.
  if (d->CoE_Limit) Limit_Reached = true;
  COE_Objects_List.Share(std::shared_ptr<const std::vector<TCoE_Row>>(d, &d->CoE_Rows));
  return true;
}

TCoE_List::TCoE_List(std::initializer_list<TCOE_Object> objects) { *this = objects; }

TCoE_List& TCoE_List::operator=(std::initializer_list<TCOE_Object> objects) {
  clear();
  for (const TCOE_Object& o : objects) push_back(o);
  return *this;
}

const TCoE_User_Fields& TCoE_List::User(std::size_t k) const {
  // Rows without an entry show default user fields.
  static const TCoE_User_Fields defaults;
  const auto it = users_.find(k);
  return it == users_.end() ? defaults : it->second;
}

const std::vector<TCoE_Row>& TCoE_List::Rows() const {
  static const std::vector<TCoE_Row> none;
  return rows_ ? *rows_ : none;
}

const TCOE_Object TCoE_List::operator[](std::size_t k) const {
  TCOE_Object o;
  // The row and its user fields are merged into a copy, so changing the result leaves the list as
  // it is.
  static_cast<TCoE_Row&>(o) = Row(k);
  static_cast<TCoE_User_Fields&>(o) = User(k);
  return o;
}

const TCOE_Object TCoE_List::at(std::size_t k) const {
  // Unlike operator[], an index at or past size() throws std::out_of_range.
  if (k >= size()) throw std::out_of_range("CoE row");
  return (*this)[k];
}

// Creates a default entry for k when there is none.
TCoE_User_Fields& TCoE_List::Edit(std::size_t k) { return users_[k]; }

void TCoE_List::Set_User(std::size_t k, const TCoE_User_Fields& fields) {
  // Fields equal to the defaults remove the entry, so the map holds only rows whose fields differ.
  if (fields == TCoE_User_Fields{}) users_.erase(k);
  else users_[k] = fields;
}

std::vector<TCoE_Row>& TCoE_List::Own_Rows() {
  // Rows this list made and nobody else holds (a copied list shares them until one changes).
  if (!own_ || rows_.use_count() != 1) {
    auto mine = rows_ ? std::make_shared<std::vector<TCoE_Row>>(*rows_) : std::make_shared<std::vector<TCoE_Row>>();
    rows_ = mine;
    own_ = true;
    return *mine;
  }
  // The const_cast is valid because this list allocated the vector as non-const.
  return const_cast<std::vector<TCoE_Row>&>(*rows_);  // made non-const by this list
}

TCoE_Row& TCoE_List::Edit_Row(std::size_t k) { return Own_Rows()[k]; }

void TCoE_List::push_back(const TCOE_Object& object) {
  Own_Rows().push_back(object);
  // The new row's user fields are stored at its index, which is the last one after the push.
  Set_User(size() - 1, object);
}

void TCoE_List::Share(std::shared_ptr<const std::vector<TCoE_Row>> rows) {
  // Clearing first drops the old user fields and marks the rows as not owned, so a later edit
  // copies them.
  clear();
  rows_ = std::move(rows);
}

void TCoE_List::clear() {
  rows_.reset();
  own_ = false;
  users_.clear();
}

}  // namespace cfq
