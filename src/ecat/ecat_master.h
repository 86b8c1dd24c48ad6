#pragma once
// The EtherCAT master configuration: the ordered slave list, the operations the master
// dialog offers on it, and loading, checking and saving EtherCAT_Master.xml. The dialog and
// cfqk41 are thin views over these functions.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ecat/ecat_master_file.h"
#include "ecat/ecat_slots.h"
#include "ecat/esi_cache.h"
#include "esi/esi_file.h"

namespace cfq {

// DevList: one TESI_File per slave, in the order of the devices grid and of the file.
using TDevList = std::vector<std::unique_ptr<TESI_File>>;

// Upper limits of the converter's internal data arrays and of the checks.
inline constexpr int kMax_Data_Position = 1999;
inline constexpr int kMax_Node_Address = 65535;
inline constexpr int kMax_CoE_Time = 1000000000;

// ---- slave list operations -------------------------------------------------------------------

struct TAdd_Result {
  enum class TKind {
    Added,               // appended to DevList
    Missing_References,  // Message 5420: a referenced file is missing (Error says which)
    Not_Decoded,         // the file does not decode or lists no device (Error)
    Cancelled,           // several devices and no choice made
    Copy_Failed,         // the files could not be copied into the ESI folder (Error)
    Bad_Name,            // the file name could not be loaded back (Error: message 2010)
    Replace_Refused,     // a different file of that name that slaves use was kept (Error: message 2012)
  };
  TKind Kind = TKind::Not_Decoded;
  int Message = 0;    // message index to show, 0 for none
  std::string Error;  // details (decode or copy failure), for logs and the command line
};

// Chooses the device of a file that describes several (their names, in order); nothing = cancel.
using TChoose_Device = std::function<std::optional<int>(const std::vector<TDevice_Choice>& devices)>;

// Asked before the ESI folder's file `name`, used by `users` slaves, is replaced by a
// different file of that name; true replaces it. None given: never replaced.
using TConfirm_Replace = std::function<bool(const std::string& name, int users)>;

// Add: the chosen file is decoded where it lies (its references beside it) and its device
// chosen (index 0 when there is one) before anything in the project changes. A file outside
// the project's ESI folder is then copied into it with its InfoReference files under their
// relative names, all or nothing and within the project; a file inside it is used in place.
// The slave is prepared and appended. On any failure the project and DevList are unchanged.
TAdd_Result Add_EtherCAT_Slave(TDevList& DevList, const std::filesystem::path& chosen_file,
                               const std::filesystem::path& project_path, TESI_Cache& cache,
                               const TChoose_Device& choose_device, const TConfirm_Replace& confirm_replace = {});

// Removes slave `index` (from 0); false when there is none.
bool Remove_EtherCAT_Slave(TDevList& DevList, int index);
// Move the slave at `index` one place up / down; return its new index (the same when it
// cannot move: the first slave up, the last down, or no such slave).
int EtherCAT_Slave_Move_Up(TDevList& DevList, int index);
int EtherCAT_Slave_Move_Down(TDevList& DevList, int index);

// The devices grid's editable columns; false when there is no slave `index`.
bool Set_Slave_Enable(TDevList& DevList, int index, bool Enable);
bool Set_Slave_NodeAddress(TDevList& DevList, int index, const std::string& NodeAddress);
bool Set_Slave_Mnemonic(TDevList& DevList, int index, const std::string& Mnemonic);

// Entry k (from 0) of the input list (PD_In_List entries, then PD_In_Slot_List entries) or
// of the output list; null beyond the list.
TPD_Entry_Def* PD_Input_Entry(TESI_File& slave, int k);
TPD_Entry_Def* PD_Output_Entry(TESI_File& slave, int k);
bool Is_Slot_Input_Entry(const TESI_File& slave, int k);
bool Is_Slot_Output_Entry(const TESI_File& slave, int k);

// One row of a process data grid: entry k of the input (or output) list, in list order.
struct TPD_Row {
  const TPD_Def* PDO = nullptr;
  const TPD_Entry_Def* Entry = nullptr;
  bool Is_Slot = false;
  int Instance = 0;    // slot entries: flat number of the slot instance from 1, as the slot dialog counts
  std::string Module;  // slot entries: name of the module placed in that instance
  std::string Name;    // device name + "_" + PDO Name + "_" + entry Name
};
std::vector<TPD_Row> PD_Input_Rows(const TESI_File& slave);
std::vector<TPD_Row> PD_Output_Rows(const TESI_File& slave);

// The Slot column of a row: empty for the device's own PDOs, else its slot instance and module.
std::string PD_Slot_Text(const TPD_Row& row);

// The filters of the process data and CoE grids. `filter` is matched as typed, ignoring
// letter case, inside the name or the index; "#x" and "0x" count as the same prefix. An empty
// filter matches every row; `used_only` keeps the enabled CoE objects only.
bool PD_Row_Matches(const TPD_Row& row, std::string_view filter);
bool CoE_Object_Matches(const TCoE_Row& row, bool enabled, std::string_view filter, bool used_only);
inline bool CoE_Object_Matches(const TCOE_Object& object, std::string_view filter, bool used_only) {
  return CoE_Object_Matches(object, object.Enable, filter, used_only);
}

// Position, StartBit and Mnemonic of entry k, texts as typed; false beyond the list.
bool Set_PD_Input_Entry(TESI_File& slave, int k, const std::string& Position, const std::string& StartBit,
                        const std::string& Mnemonic);
bool Set_PD_Output_Entry(TESI_File& slave, int k, const std::string& Position, const std::string& StartBit,
                         const std::string& Mnemonic);

// The user fields of CoE object k (TCoE_User_Fields, esi_file.h); false beyond the list.
bool Set_CoE_Object(TESI_File& slave, int k, const TCoE_User_Fields& fields);

// ---- EtherCAT_Master.xml ---------------------------------------------------------------------

// EtherCAT_Master_File of a project.
std::filesystem::path EtherCAT_Master_File_Of(const std::filesystem::path& project_path);

struct TLoad_Report {
  // One line per slave of the file left out (ESI file missing or unsafe name, no longer
  // decoding, device index gone): the dialog drops them silently, the command line tells.
  std::vector<std::string> Skipped;
};

// Replaces DevList with the slaves of the project's EtherCAT_Master.xml: each slave's ESI
// file is decoded through `cache` (once per distinct file), prepared, and given back its
// slot modules, PDO selection, placements and CoE settings by position. A missing file gives
// an empty list. Throws TFile_Error / TXml_Error when the file cannot be read or is not a
// master configuration, TPath_Outside when it or ESI_Files is a link leading outside the
// project (DevList is then left empty). A slave whose ESI file leads outside is skipped.
TLoad_Report Load_Configuration(const std::filesystem::path& project_path, TDevList& DevList, TESI_Cache& cache);

// Restores one saved slave onto a prepared-from-scratch slave whose DeviceIndex and document
// are set (loading steps 4 to 8).
void Restore_Slave(TESI_File& slave, const TSaved_Device& saved);

// The file record of one slave, everything as Save_Configuration writes it.
TSaved_Device Saved_Device_Of(const TESI_File& slave);

// Writes EtherCAT_Master.xml from DevList through the atomic writer; throws TFile_Error.
void Save_Configuration(const std::filesystem::path& file, const TDevList& DevList);

// The document Save_Configuration writes; two lists that give the same bytes hold the same
// configuration (the dialog tells unsaved edits by it).
std::string Configuration_Bytes(const TDevList& DevList);

struct TEcat_Check {
  int Message = 0;        // 0: passed; else the message index of the first failure
  std::vector<int> Args;  // its %d arguments, in order
  std::string Text;       // the message with its arguments filled in
  bool Passed() const { return Message == 0; }
};

// The checks run before saving, over enabled slaves in list order; the first failure only.
TEcat_Check Check_Configuration(const TDevList& DevList);

// A Node Address text the check accepts: an integer 0 .. kMax_Node_Address, read like the compiler.
bool Node_Address_In_Range(const std::string& text);

}  // namespace cfq
