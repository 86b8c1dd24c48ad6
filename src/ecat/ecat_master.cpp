/*
 * Keeps the EtherCAT slave list: adding a slave from an ESI file, copying it and its references
 * into the project when it lies elsewhere, and removing, moving, enabling and editing slaves,
 * their process data placements and CoE fields. It also restores the list from the saved master
 * file, builds the saved form again, and checks the enabled slaves' placements and timings.
 * Process data entries of a slave are addressed by one running index k over the device PDO list
 * followed by the slot PDO list, which Find_Entry maps back to a PDO and entry. Loading reads
 * saved records one at a time, skips unusable ones with a reason in the report, and empties the
 * list when the reader throws partway. Restoring a slave follows a fixed order: module selections,
 * then prepared lists, then PDO mapping, then placements and CoE fields.
 */
#include "ecat/ecat_master.h"

#include <algorithm>

#include "common/helpers.h"
#include "common/atomic_file.h"
#include "common/fill_message.h"
#include "common/project_path.h"
#include "common/text_util.h"
#include "compiler/compiler_text.h"
#include "ecat/ecat_paths.h"
#include "lang/message_table.h"

namespace cfq {

namespace fs = std::filesystem;

namespace {

bool Valid(const TDevList& DevList, int index) {
  // A valid index must fall within the list and point to a slave.
  return index >= 0 && static_cast<std::size_t>(index) < DevList.size() && DevList[static_cast<std::size_t>(index)];
}

// Where entry k of the concatenation of two PD lists lies; nothing beyond them.
struct TEntry_Place {
  bool in_second;
  std::size_t pd, entry;
};

// With first holding PDOs of 3 and 2 entries and second one PDO of 4, k = 6 walks 6 - 3 = 3, 3 - 2
// = 1 and lands on entry 1 of second's PDO 0; k = 9 finds nothing.
std::optional<TEntry_Place> Find_Entry(const std::vector<TPD_Def>& first, const std::vector<TPD_Def>& second, int k) {
  if (k < 0) return std::nullopt;
  std::size_t n = static_cast<std::size_t>(k);
  for (const auto* list : {&first, &second})
    for (std::size_t p = 0; p < list->size(); ++p) {
      const std::size_t size = (*list)[p].Entry_List.size();
      if (n < size) return TEntry_Place{list == &second, p, n};
      n -= size;
    }
  return std::nullopt;
}

TPD_Entry_Def* Entry_At(std::vector<TPD_Def>& first, std::vector<TPD_Def>& second, int k) {
  const auto at = Find_Entry(first, second, k);
  if (!at) return nullptr;
  // The pointer is into the list's storage and lasts only while the PDO lists are not resized.
  return &(at->in_second ? second : first)[at->pd].Entry_List[at->entry];
}

// Replaces the %d placeholders of a message in order.
std::string Format_Message(std::string text, const std::vector<int>& args) {
  std::size_t pos = 0;
  for (int a : args) {
    const std::size_t p = text.find("%d", pos);
    // Surplus arguments are ignored; surplus %d placeholders stay in the text.
    if (p == std::string::npos) break;
    const std::string v = std::to_string(a);
    text.replace(p, 2, v);
    // The search resumes after the inserted number, so its digits are never taken for a
    // placeholder.
    pos = p + v.size();
  }
  return text;
}

std::string Slave_Label(std::size_t position, const std::optional<std::string>& name) {
  // Message 2107 stands in when the record has no ESI file name.
  return Msg_Format(2106, {std::to_string(position), name.value_or(Msg(2107))});
}

}  // namespace

// ---- slave list operations -------------------------------------------------------------------

TAdd_Result Add_EtherCAT_Slave(TDevList& DevList, const fs::path& chosen_file, const fs::path& project_path,
                               TESI_Cache& cache, const TChoose_Device& choose_device,
                               const TConfirm_Replace& confirm_replace) {
  TAdd_Result r;
  const fs::path esi_folder = Project_ESI_Folder(project_path);
  const std::string name = Path_Text(chosen_file.filename());
  // The name is checked before anything is read or decoded.
  if (!Is_ESI_File_Name(name)) {
    r.Kind = TAdd_Result::TKind::Bad_Name;
    r.Error = Fill_Message(Msg(2010), {name});
    return r;
  }
  std::error_code ec;
  if (!fs::is_regular_file(chosen_file, ec)) {
    r.Kind = TAdd_Result::TKind::Not_Decoded;
    r.Error = Msg_Format(2113, {Path_Text(chosen_file)});
    return r;
  }
  // A bare file name has no parent folder, so the current folder is used.
  const fs::path chosen_folder = chosen_file.has_parent_path() ? chosen_file.parent_path() : fs::path(".");
  // When the file already lies in the project's ESI folder, nothing needs copying or replacing.
  const bool in_place = Same_Folder(chosen_folder, esi_folder);
  // Decoded where it lies, with its references beside it: nothing in the project changes
  // before the file has shown that it describes a device.
  const auto decoded = cache.Get(chosen_file, chosen_folder);
  // A file counts only when it decoded without error and describes at least one device.
  if (!decoded->Error.empty() || !decoded->EtherCATInfo || !decoded->EtherCATInfo->Descriptions ||
      decoded->EtherCATInfo->Descriptions->Devices.empty()) {
    r.Kind = TAdd_Result::TKind::Not_Decoded;
    // Decoding without an error text but also without a device falls back on message 2114.
    r.Error = decoded->Error.empty() ? Msg_Format(2114, {Path_Text(chosen_file)}) : decoded->Error;
    return r;
  }
  if (!in_place) {
    // Every referenced file must come along; told before a device is chosen.
    for (const std::string_view ref : decoded->EtherCATInfo->InfoRef_SL) {
      // Each reference must be a relative path that stays inside the chosen folder and resolves to
      // a file there.
      if (!Safe_Relative_Parts(ref) || Resolve_InfoReference(chosen_folder, ref).empty()) {
        r.Kind = TAdd_Result::TKind::Missing_References;
        r.Message = 5420;
        r.Error = Path_Text(chosen_folder) + ": the referenced file " + std::string(ref) +
                  " is missing or lies outside the folder";
        return r;
      }
    }
  }
  const auto& devices = decoded->EtherCATInfo->Descriptions->Devices;
  int index = 0;
  // One device is taken as index 0 without asking; with several, a missing callback, a cancel or
  // an out-of-range choice ends as Cancelled.
  if (devices.size() > 1) {
    const std::optional<int> choice =
        choose_device ? choose_device(Device_Choice_List(*decoded->EtherCATInfo)) : std::nullopt;
    if (!choice || *choice < 0 || static_cast<std::size_t>(*choice) >= devices.size()) {
      r.Kind = TAdd_Result::TKind::Cancelled;
      return r;
    }
    index = *choice;
  }
  if (!in_place) {
    // Another file of that name that slaves use: replacing it (a newer revision) changes
    // them too, so it is never silent.
    const fs::path target = esi_folder / name;
    // A file of that name exists in the project and is not the chosen file itself.
    if (fs::exists(target, ec) && !fs::equivalent(target, chosen_file, ec)) {
      const auto users = std::count_if(DevList.begin(), DevList.end(),
                                       [&name](const auto& slave) { return slave->ESIFileName == name; });
      bool differs = true;
      try {
        // Identical contents replace silently; if either file cannot be read, differs stays true
        // and the user is asked.
        differs = users > 0 && Read_File(target) != Read_File(chosen_file);
      } catch (const TFile_Error&) {  // unreadable: replacing it is still a change to ask about
      }
      // Refused when slaves use the old file, it differs, and no confirmation comes.
      if (users > 0 && differs && !(confirm_replace && confirm_replace(name, static_cast<int>(users)))) {
        r.Kind = TAdd_Result::TKind::Replace_Refused;
        r.Error = Fill_Message(Msg(2012), {name, std::to_string(users)});
        return r;
      }
    }
    bool missing_reference = false;
    if (std::string e = Copy_ESI_Into_Project(chosen_file, decoded->EtherCATInfo->InfoRef_SL, project_path,
                                              missing_reference);
        !e.empty()) {
      // The copy reports through missing_reference whether a reference was absent, which decides
      // between the two kinds and whether message 5420 goes with it.
      r.Kind = missing_reference ? TAdd_Result::TKind::Missing_References : TAdd_Result::TKind::Copy_Failed;
      r.Message = missing_reference ? 5420 : 0;
      r.Error = e;
      return r;
    }
  }
  auto slave = std::make_unique<TESI_File>();
  slave->Use_Decoded(name, decoded->EtherCATInfo);
  // DeviceIndex is set before PrepareDevice.
  slave->DeviceIndex = index;
  slave->PrepareDevice();
  // New slaves go to the end of the list.
  DevList.push_back(std::move(slave));
  r.Kind = TAdd_Result::TKind::Added;
  return r;
}

bool Remove_EtherCAT_Slave(TDevList& DevList, int index) {
  if (!Valid(DevList, index)) return false;
  DevList.erase(DevList.begin() + index);
  return true;
}

int EtherCAT_Slave_Move_Up(TDevList& DevList, int index) {
  // An invalid index and the first slave both come back unchanged.
  if (!Valid(DevList, index) || index == 0) return index;
  std::swap(DevList[static_cast<std::size_t>(index)], DevList[static_cast<std::size_t>(index - 1)]);
  return index - 1;
}

int EtherCAT_Slave_Move_Down(TDevList& DevList, int index) {
  // An invalid index and the last slave both come back unchanged.
  if (!Valid(DevList, index) || static_cast<std::size_t>(index) + 1 >= DevList.size()) return index;
  std::swap(DevList[static_cast<std::size_t>(index)], DevList[static_cast<std::size_t>(index + 1)]);
  return index + 1;
}

bool Set_Slave_Enable(TDevList& DevList, int index, bool Enable) {
  if (!Valid(DevList, index)) return false;
  DevList[static_cast<std::size_t>(index)]->Enable = Enable;
  return true;
}

bool Set_Slave_NodeAddress(TDevList& DevList, int index, const std::string& NodeAddress) {
  if (!Valid(DevList, index)) return false;
  DevList[static_cast<std::size_t>(index)]->NodeAddress = NodeAddress;
  return true;
}

bool Set_Slave_Mnemonic(TDevList& DevList, int index, const std::string& Mnemonic) {
  if (!Valid(DevList, index)) return false;
  DevList[static_cast<std::size_t>(index)]->Mnemonic = Mnemonic;
  return true;
}

TPD_Entry_Def* PD_Input_Entry(TESI_File& slave, int k) { return Entry_At(slave.PD_In_List, slave.PD_In_Slot_List, k); }

TPD_Entry_Def* PD_Output_Entry(TESI_File& slave, int k) {
  return Entry_At(slave.PD_Out_List, slave.PD_Out_Slot_List, k);
}

bool Is_Slot_Input_Entry(const TESI_File& slave, int k) {
  const auto at = Find_Entry(slave.PD_In_List, slave.PD_In_Slot_List, k);
  // True only when k falls in the slot list; an index beyond both lists gives false.
  return at && at->in_second;
}

bool Is_Slot_Output_Entry(const TESI_File& slave, int k) {
  const auto at = Find_Entry(slave.PD_Out_List, slave.PD_Out_Slot_List, k);
  return at && at->in_second;
}

namespace {

std::vector<TPD_Row> PD_Rows(const TESI_File& slave, const std::vector<TPD_Def>& device_pdos,
                             const std::vector<TPD_Def>& slot_pdos) {
  const TDevice* device = slave.Device();
  // Without a device the name part is empty, giving rows such as "_PDO_Entry".
  const std::string device_name(device ? device->Name : TText());
  std::vector<TPD_Row> rows;
  for (const auto* list : {&device_pdos, &slot_pdos})
    for (const TPD_Def& pd : *list)
      for (const TPD_Entry_Def& e : pd.Entry_List) {
        TPD_Row r;
        r.PDO = &pd;
        r.Entry = &e;
        r.Is_Slot = list == &slot_pdos;
        r.Name = device_name + "_" + pd.Name + "_" + e.Name;
        if (r.Is_Slot && pd.Slot_No >= 0 && static_cast<std::size_t>(pd.Slot_No) < slave.Slots_List.size()) {
          const TSlot_Def& slot = slave.Slots_List[static_cast<std::size_t>(pd.Slot_No)];
          int before = 0;
          for (int s = 0; s < pd.Slot_No; ++s)
            before += static_cast<int>(slave.Slots_List[static_cast<std::size_t>(s)].Select_Module.size());
          // Instance numbers run on across slots: with slots holding 2 and 3 selected modules,
          // instance 0 of slot 1 is 2 + 0 + 1 = 3.
          r.Instance = before + pd.Slot_InstanceNo + 1;
          // The module name is filled only when the instance index is within the slot's
          // selections.
          if (pd.Slot_InstanceNo >= 0 && static_cast<std::size_t>(pd.Slot_InstanceNo) < slot.Select_Module.size())
            r.Module = slot.Select_Module[static_cast<std::size_t>(pd.Slot_InstanceNo)].Name;
        }
        rows.push_back(std::move(r));
      }
  return rows;
}

// Lower-cased, with a "#x" hexadecimal prefix written as "0x".
std::string Filter_Form(std::string_view text) {
  std::string s = Lower_Ascii(text);
  // Only the '#' is replaced, so "#x6000" becomes "0x6000"; the search then resumes after the
  // pair.
  for (std::size_t p = s.find("#x"); p != std::string::npos; p = s.find("#x", p + 2)) s[p] = '0';
  return s;
}

bool Contains_Filter(std::string_view text, const std::string& filter) {
  return Filter_Form(text).find(filter) != std::string::npos;
}

}  // namespace

std::vector<TPD_Row> PD_Input_Rows(const TESI_File& slave) { return PD_Rows(slave, slave.PD_In_List, slave.PD_In_Slot_List); }

std::vector<TPD_Row> PD_Output_Rows(const TESI_File& slave) {
  return PD_Rows(slave, slave.PD_Out_List, slave.PD_Out_Slot_List);
}

std::string PD_Slot_Text(const TPD_Row& row) {
  if (!row.Is_Slot) return "";
  std::string text = Msg(2400);
  // Only the first %d and the first %s are filled.
  if (const std::size_t p = text.find("%d"); p != std::string::npos) text.replace(p, 2, std::to_string(row.Instance));
  if (const std::size_t p = text.find("%s"); p != std::string::npos) text.replace(p, 2, row.Module);
  return text;
}

bool PD_Row_Matches(const TPD_Row& row, std::string_view filter) {
  // An empty or blank filter matches every row.
  const std::string f = Filter_Form(Trim_View(filter));
  if (f.empty()) return true;
  // A row matches on its name, its entry index, or, for slot rows, its module name.
  return Contains_Filter(row.Name, f) || (row.Entry && Contains_Filter(row.Entry->Index, f)) ||
         (row.Is_Slot && Contains_Filter(row.Module, f));
}

bool CoE_Object_Matches(const TCoE_Row& row, bool enabled, std::string_view filter, bool used_only) {
  // With used_only, disabled objects are hidden whatever the filter says.
  if (used_only && !enabled) return false;
  const std::string f = Filter_Form(Trim_View(filter));
  return f.empty() || Contains_Filter(row.Name, f) || Contains_Filter(row.Index_, f);
}

namespace {

bool Set_Entry(TPD_Entry_Def* e, const std::string& Position, const std::string& StartBit, const std::string& Mnemonic) {
  if (!e) return false;
  e->Position = Position;
  e->StartBit = StartBit;
  e->Mnemonic = Mnemonic;
  return true;
}

}  // namespace

bool Set_PD_Input_Entry(TESI_File& slave, int k, const std::string& Position, const std::string& StartBit,
                        const std::string& Mnemonic) {
  return Set_Entry(PD_Input_Entry(slave, k), Position, StartBit, Mnemonic);
}

bool Set_PD_Output_Entry(TESI_File& slave, int k, const std::string& Position, const std::string& StartBit,
                         const std::string& Mnemonic) {
  return Set_Entry(PD_Output_Entry(slave, k), Position, StartBit, Mnemonic);
}

bool Set_CoE_Object(TESI_File& slave, int k, const TCoE_User_Fields& f) {
  // Set_User gets only indices within the list.
  if (k < 0 || static_cast<std::size_t>(k) >= slave.COE_Objects_List.size()) return false;
  slave.COE_Objects_List.Set_User(static_cast<std::size_t>(k), f);
  return true;
}

// ---- loading ---------------------------------------------------------------------------------

fs::path EtherCAT_Master_File_Of(const fs::path& project_path) { return project_path / "EtherCAT_Master.xml"; }

namespace {

template <class Pdo>
void Restore_PDO_Map_List(std::vector<Pdo>& pdos, const std::vector<TSaved_PDO_Map>& saved,
                          const std::vector<TPDOMapVar>& vars) {
  // Saved maps pair with PDOs by position; extras on either side are ignored.
  for (std::size_t i = 0; i < saved.size() && i < pdos.size(); ++i) {
    Pdo& p = pdos[i];
    const TSaved_PDO_Map& s = saved[i];
    // A missing flag keeps what preparing set.
    if (s.PDO_Map_Select) p.PDO_Map_Select = *s.PDO_Map_Select == "1";
    for (std::size_t j = 0; j < s.Removed.size() && j < p.EntryList.size(); ++j)
      if (s.Removed[j]) p.EntryList[j].Removed = *s.Removed[j] == "1";
    p.List_AddPDO.clear();
    for (const std::string& a : s.Add_PDO) {
      const std::optional<std::int32_t> at = Parse_Int(a);
      // Indices that are not numbers or fall outside vars are dropped; stored pointers point into
      // vars, so vars must not reallocate afterwards.
      if (at && *at >= 0 && static_cast<std::size_t>(*at) < vars.size())
        p.List_AddPDO.push_back(&vars[static_cast<std::size_t>(*at)]);
    }
  }
}

// Placements by position: PD_In_List[s] for device PDOs, PD_In_Slot_List[s - F] for slot
// PDOs, F being the position of the first slot PDO. Any mismatch ends the list quietly.
void Restore_PD_List(std::vector<TPD_Def>& device, std::vector<TPD_Def>& slots, const std::vector<TSaved_PD>& saved) {
  // Position of the first slot record, or the record count when there is none.
  std::size_t first_slot = saved.size();
  for (std::size_t s = 0; s < saved.size(); ++s)
    if (saved[s].Is_Slot == "1") {
      first_slot = s;
      break;
    }
  for (std::size_t s = 0; s < saved.size(); ++s) {
    const TSaved_PD& sp = saved[s];
    // A record without Is_Slot ends the restoring; earlier records stay applied.
    if (!sp.Is_Slot) return;
    TPD_Def* target = nullptr;
    if (*sp.Is_Slot != "1") {
      if (s >= device.size()) return;
      target = &device[s];
    } else {
      // Slot records count from the first slot record: with records [device, device, slot, slot],
      // record 2 lands on slots[0].
      if (s - first_slot >= slots.size()) return;
      target = &slots[s - first_slot];
    }
    for (std::size_t j = 0; j < sp.Entry_List.size() && j < target->Entry_List.size(); ++j) {
      const TSaved_PD_Entry& se = sp.Entry_List[j];
      TPD_Entry_Def& e = target->Entry_List[j];
      // Only attributes present in the file overwrite what preparing set.
      if (se.Position) e.Position = *se.Position;
      if (se.StartBit) e.StartBit = *se.StartBit;
      if (se.Mnemonic) e.Mnemonic = *se.Mnemonic;
    }
  }
}

void Restore_CoE(TCoE_List& objects, const std::vector<TSaved_CoE_Object>& saved) {
  // Objects beyond those prepared from the ESI file have nothing to land on and are dropped.
  for (std::size_t s = 0; s < saved.size() && s < objects.size(); ++s) {
    const TSaved_CoE_Object& so = saved[s];
    // The current fields are copied so attributes missing from the file keep their values.
    TCoE_User_Fields o = objects.User(s);
    if (so.Enable) o.Enable = *so.Enable == "1";
    if (so.PositionRead) o.PositionRead = *so.PositionRead;
    if (so.BitAddressRead) o.BitAddressRead = *so.BitAddressRead;
    if (so.TimeRead) o.TimeRead = *so.TimeRead;
    if (so.PositionWrite) o.PositionWrite = *so.PositionWrite;
    if (so.BitAddressWrite) o.BitAddressWrite = *so.BitAddressWrite;
    if (so.TimeWrite) o.TimeWrite = *so.TimeWrite;
    if (so.Mnemonic) o.Mnemonic = *so.Mnemonic;
    if (so.OnChangeWrite) o.OnChangeWrite = *so.OnChangeWrite == "1";
    if (so.OnCMDWrite) o.OnCMDWrite = *so.OnCMDWrite == "1";
    if (so.OnTimerWrite) o.OnTimerWrite = *so.OnTimerWrite == "1";
    objects.Set_User(s, o);  // rows left at the defaults hold nothing of their own
  }
}

}  // namespace

void Restore_Slave(TESI_File& slave, const TSaved_Device& saved) {
  // Any text but exactly "False", or no attribute at all, leaves the slave enabled.
  slave.Enable = saved.Enable.value_or(std::string()) != "False";
  slave.NodeAddress = saved.Node_Address.value_or(std::string());
  slave.Mnemonic = saved.Mnemonic.value_or(std::string());

  // Slots are prepared and their module selections restored before the process data, CoE and init
  // command lists are prepared.
  slave.Prepare_Slots();
  if (saved.Slots_Conf) {
    // Slots and instances beyond those the ESI file prepares are ignored.
    for (std::size_t s = 0; s < saved.Slots_Conf->size() && s < slave.Slots_List.size(); ++s) {
      const auto& mods = (*saved.Slots_Conf)[s].Selected_Modules;
      auto& select = slave.Slots_List[s].Select_Module;
      for (std::size_t j = 0; j < mods.size() && j < select.size(); ++j) {
        select[j].ModuleIdent = mods[j].Name_Module.value_or(std::string());
        select[j].ModuleClass = mods[j].Name_Class.value_or(std::string());
        select[j].Name = mods[j].Name_Description.value_or(std::string());
        select[j].ModuleName = mods[j].Name.value_or(std::string());
      }
    }
  }
  slave.Prepare_ProcessDataLists();
  slave.Prepare_COE_Objects();
  slave.Prepare_Init_Command();

  if (saved.PDO_Mapping) {
    Restore_PDO_Map_List(slave.TxPdo_List, saved.PDO_Mapping->Inputs, slave.List_In_Elemnts_PDO);
    Restore_PDO_Map_List(slave.RxPdo_List, saved.PDO_Mapping->Outputs, slave.List_Out_Elemnts_PDO);
    // The PDO input and output lists are deleted and created again after the mapping flags and
    // added PDOs have been restored.
    slave.Delete_List_PDO_In();
    slave.Create_List_PDO_In();
    slave.Delete_List_PDO_Out();
    slave.Create_List_PDO_Out();
  }
  // Placements go onto the freshly prepared lists, so they come after every preparing step.
  if (saved.ProcessData_List_Input)
    Restore_PD_List(slave.PD_In_List, slave.PD_In_Slot_List, *saved.ProcessData_List_Input);
  if (saved.ProcessData_List_Output)
    Restore_PD_List(slave.PD_Out_List, slave.PD_Out_Slot_List, *saved.ProcessData_List_Output);
  if (saved.CoE && saved.CoE->CoE_Object_List) Restore_CoE(slave.COE_Objects_List, *saved.CoE->CoE_Object_List);
}

TLoad_Report Load_Configuration(const fs::path& project_path, TDevList& DevList, TESI_Cache& cache) {
  // The list is emptied first, so slaves of an earlier project never remain.
  DevList.clear();
  TLoad_Report report;
  // One saved record at a time: a slave's record is dropped once the slave is restored.
  TSaved_Master_Reader reader(Inside_Project(project_path, EtherCAT_Master_File_Of(project_path)),
                              TSaved_Read::User_Values);
  const fs::path esi_folder = Project_ESI_Folder(project_path);
  // Refused as a whole: through a link leading out, every slave would read files elsewhere.
  (void)Inside_Project(project_path, esi_folder);
  // Record position from 1, used in the labels of skipped slaves.
  std::size_t position = 0;
  // A fault the reader meets after some records leaves nothing half loaded.
  try {
    for (TSaved_Device saved; reader.Next(saved);) {
      ++position;
      const std::string name = saved.ESI_FileName.value_or(std::string());
      // A missing or non-numeric device index reads as -1 and the slave is skipped with message
      // 2108.
      const int index = Text_To_Int(saved.Device_Index.value_or(std::string()), -1);
      auto skip = [&](const std::string& why) {
        report.Skipped.push_back(Slave_Label(position, saved.ESI_FileName) + ": " + why);
      };
      if (index < 0) {
        skip(Msg(2108));
        continue;
      }
      if (!Is_ESI_File_Name(name)) {
        skip("the ESI file name cannot be used in " + Path_Text(esi_folder));
        continue;
      }
      try {
        (void)Inside_Project(project_path, esi_folder / name);
      } catch (const TFile_Error& e) {
        skip(e.what());
        continue;
      }
      // Found ignoring letter case as well; a link leading out of the folder is not followed.
      const fs::path file = Find_In_Folder(esi_folder, name);
      if (file.empty()) {
        skip(Msg_Format(2110, {Path_Text(esi_folder)}));
        continue;
      }
      const auto decoded = cache.Get(file, esi_folder);
      if (!decoded->Error.empty() || !decoded->EtherCATInfo || !decoded->EtherCATInfo->Descriptions) {
        skip(decoded->Error.empty() ? Msg(2111) : decoded->Error);
        continue;
      }
      // A device index past the file's devices is skipped with message 2112.
      if (static_cast<std::size_t>(index) >= decoded->EtherCATInfo->Descriptions->Devices.size()) {
        skip(Msg_Format(2112, {std::to_string(index)}));
        continue;
      }
      auto slave = std::make_unique<TESI_File>();
      slave->Use_Decoded(name, decoded->EtherCATInfo);
      slave->DeviceIndex = index;
      // Restoring needs the decoded file and the device index set first.
      Restore_Slave(*slave, saved);
      DevList.push_back(std::move(slave));
    }
  } catch (...) {
    // Slaves restored before the fault are removed before the exception goes on to the caller.
    DevList.clear();
    throw;
  }
  return report;
}

// ---- saving ----------------------------------------------------------------------------------

namespace {

std::optional<TSaved_SM> SM_Of(const TDevice& d, const char* role) {
  // The first sync manager whose upper-cased role matches is saved.
  for (const TSm& sm : d.Sm_List)
    if (Upper_Ascii(sm.Sm) == role)
      return TSaved_SM{std::string(sm.StartAddress), std::string(sm.MinSize), std::string(sm.MaxSize), std::string(sm.DefaultSize), std::string(sm.ControlByte), std::string(sm.Enable)};
  return std::nullopt;
}

template <class Pdo>
std::vector<TSaved_PDO_Map> PDO_Maps_Of(const std::vector<Pdo>& pdos, const std::vector<TPDOMapVar>& vars) {
  std::vector<TSaved_PDO_Map> maps;
  maps.reserve(pdos.size());
  for (const Pdo& p : pdos) {
    TSaved_PDO_Map m;
    m.PDO_Map_Select = p.PDO_Map_Select ? "1" : "0";
    for (const TEntry& e : p.EntryList) m.Removed.emplace_back(e.Removed ? "1" : "0");
    // Added PDOs are saved as their index in vars, the form Restore_PDO_Map_List reads back;
    // pointers outside vars are left out.
    for (const TPDOMapVar* v : p.List_AddPDO)
      if (!vars.empty() && v >= vars.data() && v < vars.data() + vars.size())
        m.Add_PDO.push_back(std::to_string(v - vars.data()));
    maps.push_back(std::move(m));
  }
  return maps;
}

void Append_PDs(std::vector<TSaved_PD>& out, const std::vector<TPD_Def>& pds) {
  for (const TPD_Def& pd : pds) {
    TSaved_PD s;
    // "1" or "0", the texts Restore_PD_List tests.
    s.Is_Slot = pd.Is_Slot ? "1" : "0";
    s.Slot_Number = std::to_string(pd.Slot_No);
    s.Slot_Instance_Number = std::to_string(pd.Slot_InstanceNo);
    s.Fixed = std::to_string(pd.Fixed);
    s.Mandatory = std::to_string(pd.Mandatory);
    s.Original_Index = pd.OrigIndex;
    s.Index = pd.Index;
    s.Name = pd.Name;
    s.Entry_List.reserve(pd.Entry_List.size());
    for (const TPD_Entry_Def& e : pd.Entry_List)
      s.Entry_List.push_back(
          {e.OrigIndex, e.Index, e.SubIndex, e.Name, e.Datatype, e.Bit_Len, e.Position, e.StartBit, e.Mnemonic});
    out.push_back(std::move(s));
  }
}

}  // namespace

TSaved_Device Saved_Device_Of(const TESI_File& slave) {
  TSaved_Device s;
  const TEtherCATInfo* info = slave.EtherCATInfo.get();
  const TDevice* device = slave.Device();
  s.ESI_FileName = slave.ESIFileName;
  if (info && info->Vendor) {
    s.Vendor_Name = info->Vendor->Name;
    s.Vendor_ID = Replace_Hash_X(info->Vendor->Id);
  }
  if (info) s.Info_References.assign(info->InfoRef_SL.begin(), info->InfoRef_SL.end());
  s.Device_Index = std::to_string(slave.DeviceIndex);
  // "True" or "False", the texts Restore_Slave tests.
  s.Enable = slave.Enable ? "True" : "False";
  s.Node_Address = slave.NodeAddress;
  s.Mnemonic = slave.Mnemonic;
  // Stays "0" unless the device has a module PDO group, whose first alignment is then used.
  s.Alignment = "0";
  if (device) {
    s.Device_Name = device->Name;
    s.Product_Code = Replace_Hash_X(device->DeviceType.ProductCode);
    s.Revision_Number = Replace_Hash_X(device->DeviceType.RevisionNo);
    if (!device->Slots.ModulePdoGroup_List.empty()) s.Alignment = device->Slots.ModulePdoGroup_List.front().Alignment;
    s.ProcessData_Conf = {SM_Of(*device, "INPUTS"), SM_Of(*device, "OUTPUTS")};
    s.Mailbox_Conf = {SM_Of(*device, "MBOXIN"), SM_Of(*device, "MBOXOUT")};
  }
  s.Slots_Conf.emplace();
  for (const TSlot_Def& slot : slave.Slots_List) {
    TSaved_Slot_Conf conf;
    for (const TModuleForSlot& m : slot.Select_Module)
      conf.Selected_Modules.push_back({m.ModuleIdent, m.ModuleClass, m.Name, m.ModuleName});
    s.Slots_Conf->push_back(std::move(conf));
  }
  s.PDO_Mapping = TSaved_PDO_Mapping{PDO_Maps_Of(slave.TxPdo_List, slave.List_In_Elemnts_PDO),
                                     PDO_Maps_Of(slave.RxPdo_List, slave.List_Out_Elemnts_PDO)};
  // Device PDOs are written before slot PDOs, so all slot records follow the device ones, as
  // Restore_PD_List expects.
  s.ProcessData_List_Input.emplace();
  Append_PDs(*s.ProcessData_List_Input, slave.PD_In_List);
  Append_PDs(*s.ProcessData_List_Input, slave.PD_In_Slot_List);
  s.ProcessData_List_Output.emplace();
  Append_PDs(*s.ProcessData_List_Output, slave.PD_Out_List);
  Append_PDs(*s.ProcessData_List_Output, slave.PD_Out_Slot_List);
  // The CoE block, and with it every CoE object, is saved only for devices with a CoE mailbox.
  if (device && device->Mailbox.CoE) {
    const TCoE& c = *device->Mailbox.CoE;
    TSaved_CoE coe;
    coe.SdoInfo = c.SdoInfo;
    coe.PdoAssign = c.PdoAssign;
    coe.PdoConfig = c.PdoConfig;
    coe.PdoUpload = c.PdoUpload;
    coe.CompleteAccess = c.CompleteAccess;
    coe.SegmentedSdo = c.SegmentedSdo;
    coe.DiagHistory = c.DiagHistory;
    coe.SdoUploadWithMaxLength = c.SdoUploadWithMaxLength;
    coe.TimeDistribution = c.TimeDistribution;
    coe.EdsFile = c.EdsFile;
    coe.DS402Channels = c.DS402Channels;
    coe.CoE_Object_List.emplace();
    coe.CoE_Object_List->reserve(slave.COE_Objects_List.size());
    const TCoE_List& rows = slave.COE_Objects_List;
    // Every row is saved, enabled or not, so positions match the rows Restore_CoE pairs them with.
    for (std::size_t k = 0; k < rows.size(); ++k) {
      const TCoE_Row& d = rows.Row(k);
      const TCoE_User_Fields& o = rows.User(k);
      TSaved_CoE_Object so;
      so.Enable = o.Enable ? "1" : "0";
      so.Index = d.Index_;
      so.SubIndex = d.SubIndex;
      so.Name = d.Name;
      so.Type = d.Type_;
      so.BitLength = d.BitLength;
      so.BitOffset = d.BitOffset;
      so.Access = d.Access;
      so.PositionRead = o.PositionRead;
      so.BitAddressRead = o.BitAddressRead;
      so.TimeRead = o.TimeRead;
      so.PositionWrite = o.PositionWrite;
      so.BitAddressWrite = o.BitAddressWrite;
      so.OnChangeWrite = o.OnChangeWrite ? "1" : "0";
      so.OnCMDWrite = o.OnCMDWrite ? "1" : "0";
      so.OnTimerWrite = o.OnTimerWrite ? "1" : "0";
      so.TimeWrite = o.TimeWrite;
      so.Mnemonic = o.Mnemonic;
      coe.CoE_Object_List->push_back(std::move(so));
    }
    for (const TInitCmdDef& i : slave.Init_Command_List) coe.InitCmd_List.push_back({i.Index_, i.SubIndex, i.Data});
    s.CoE = std::move(coe);
  }
  return s;
}

namespace {

TSaved_Master Saved_Master_Of(const TDevList& DevList) {
  TSaved_Master master;
  master.Devices.reserve(DevList.size());
  for (const auto& slave : DevList) master.Devices.push_back(Saved_Device_Of(*slave));
  return master;
}

}  // namespace

void Save_Configuration(const fs::path& file, const TDevList& DevList) {
  Write_EtherCAT_Master(file, Saved_Master_Of(DevList));
}

// The same content as Save_Configuration, returned as bytes instead of written.
std::string Configuration_Bytes(const TDevList& DevList) { return EtherCAT_Master_Bytes(Saved_Master_Of(DevList)); }

// ---- checking --------------------------------------------------------------------------------

namespace {

// A text that is not an integer, the empty text included, counts as -1; read like the compiler.
bool In_Range(const std::string& text, int low, int high) {
  // "12" reads as 12; "" or "abc" reads as -1 and so fails any range starting at 0.
  const int v = Text_To_Int(text, -1);
  return v >= low && v <= high;
}

}  // namespace

bool Node_Address_In_Range(const std::string& text) { return In_Range(text, 0, kMax_Node_Address); }

TEcat_Check Check_Configuration(const TDevList& DevList) {
  TEcat_Check c;
  // Only the first fault is kept and returned; a check with no fault comes back with its default
  // fields.
  auto fail = [&c](int message, std::vector<int> args) {
    c.Message = message;
    c.Args = std::move(args);
    c.Text = Format_Message(Msg(message), c.Args);
    return c;
  };
  for (std::size_t i = 0; i < DevList.size(); ++i) {
    const TESI_File& slave = *DevList[i];
    // Disabled slaves are not checked.
    if (!slave.Enable) continue;
    // Slave numbers in messages count from 1.
    const int r = static_cast<int>(i) + 1;
    if (!Node_Address_In_Range(slave.NodeAddress)) return fail(5405, {r});

    // Input then output list; rows run on from the device PDOs into the slot PDOs.
    struct TPD_Side {
      const std::vector<TPD_Def>* device;
      const std::vector<TPD_Def>* slots;
      int position_device, bit_device, position_slot, bit_slot;
    };
    // Message numbers for a bad position and a bad start bit, for device and slot entries of
    // inputs, then outputs.
    const TPD_Side sides[] = {{&slave.PD_In_List, &slave.PD_In_Slot_List, 5406, 5407, 5408, 5409},
                              {&slave.PD_Out_List, &slave.PD_Out_Slot_List, 5410, 5411, 5412, 5413}};
    for (const TPD_Side& side : sides) {
      // Entry numbers run from 1 across the device list into the slot list, the same order as
      // Find_Entry's index k plus 1.
      int k = 0;
      for (const auto* list : {side.device, side.slots}) {
        const bool slot = list == side.slots;
        for (const TPD_Def& pd : *list)
          for (const TPD_Entry_Def& e : pd.Entry_List) {
            ++k;
            // The position is checked before the start bit, and the first failing entry is
            // reported.
            if (!In_Range(e.Position, 0, kMax_Data_Position))
              return fail(slot ? side.position_slot : side.position_device, {r, k, kMax_Data_Position});
            if (!In_Range(e.StartBit, 0, 7)) return fail(slot ? side.bit_slot : side.bit_device, {r, k});
          }
      }
    }

    // Only rows with settings of their own can be enabled; in row order.
    for (const auto& [row, o] : slave.COE_Objects_List.Users()) {
      // CoE rows are numbered from 1 in messages.
      const int k = static_cast<int>(row) + 1;
      if (!o.Enable) continue;
      // Access as the compiler reads it: anything but RO or WO is read and written.
      const std::string access = Upper_Ascii(Trim_Text(slave.COE_Objects_List.Row(row).Access));
      // "ro" with spaces reads as "RO" and skips the write checks; an empty or unknown access text
      // checks both sides.
      if (access != "WO") {
        if (!In_Range(o.PositionRead, 0, kMax_Data_Position)) return fail(5414, {r, k, kMax_Data_Position});
        if (!In_Range(o.BitAddressRead, 0, 7)) return fail(5415, {r, k});
        if (!In_Range(o.TimeRead, 0, kMax_CoE_Time)) return fail(5416, {r, k});
      }
      if (access != "RO") {
        if (!In_Range(o.PositionWrite, 0, kMax_Data_Position)) return fail(5417, {r, k, kMax_Data_Position});
        // A write may start one bit further than any other start bit.
        if (!In_Range(o.BitAddressWrite, 0, 8)) return fail(5418, {r, k});
        if (!In_Range(o.TimeWrite, 0, kMax_CoE_Time)) return fail(5419, {r, k});
      }
    }
  }
  // Reached only when every enabled slave passed.
  return c;
}

}  // namespace cfq
