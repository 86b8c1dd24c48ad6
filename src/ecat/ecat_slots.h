#pragma once
// The slot rules of one modular slave (one module per slot instance) and the device choice
// among the devices of one ESI file.
//
// A TSlot_Session is one run of the slot dialog: it edits CS_List, its own copy of the
// slave's Slots_List; dropping it cancels, Commit writes the changed instances back and
// updates the slave's module process data and init commands.
//
// Instances are numbered flat from 0: slot 0's instances first, then slot 1's, and so on.

#include <string>
#include <vector>

#include "esi/esi_file.h"

namespace cfq {

// The minimum-modules check of the slot dialog.
struct TSlot_Check {
  bool Passed = true;
  int Slot = -1;          // the first slot with too few modules
  int MinInstances = 0;   // its minimum
  std::string Text;       // the error to show
};

class TSlot_Session {
 public:
  explicit TSlot_Session(TESI_File& ESIFile);

  TESI_File& ESIFile() const { return file_; }
  const std::vector<TSlot_Def>& CS_List() const { return CS_List_; }
  int Instance_Count() const;
  // The working instances in flat order (ModuleName, Name, ModuleIdent, ModuleClass).
  std::vector<TModuleForSlot> Instances() const;

  // Update_Module_List: the modules offered for `instance`, each with ModuleIdent,
  // ModuleClass and Name (ModuleName empty). A slot by identifier offers, per allowed
  // identifier, the first module with it; a slot by class every module of each allowed class,
  // in document order. Empty outside every slot.
  std::vector<TModuleForSlot> Update_Module_List(int instance) const;

  // Btn_SelectModuleClick: puts offered module `offer_row` (a position in
  // Update_Module_List(instance)) into the instance. With nothing offered the list shows one
  // empty row, and choosing it (row 0) empties the instance. False when there is no such
  // instance or row.
  bool Place_Module(int instance, int offer_row);
  // Puts a module given by its texts into the instance (the caption stays); empty texts free it.
  bool Place_Module(int instance, const TModuleForSlot& module);
  // Btn_ClestSlotClick: frees the instance.
  bool Clear_Instance(int instance);

  // Check_Conf: each slot needs at least MinInstances instances holding a named module.
  TSlot_Check Check_Conf() const;

  // Check_Conf, then, when it passes, for every instance whose module identifier differs
  // from the committed one: Delete_PD_Slot, Add_PD_Slot for a new module, and the texts
  // copied; then CalcNewIndex and Prepare_Init_Command. Entries of unchanged instances keep
  // their placement. Nothing changes when the check fails. Throws std::logic_error when the
  // slave's slots were prepared again meanwhile.
  struct TResult {
    TSlot_Check Check;
    bool Changed = false;
  };
  TResult Commit();
  // Whether an instance holds another module than the slave has (the question before leaving
  // without OK).
  bool Has_Changes() const;

 private:
  TModuleForSlot* instance_at(int instance);

  TESI_File& file_;
  std::vector<TSlot_Def> CS_List_;
};

// One row of the device selection list; texts as written in the ESI file.
struct TDevice_Choice {
  std::string Device_Name, Vendor_Name, Product_Code, Revision_Number;
};

// The devices of a decoded ESI document, in document order.
std::vector<TDevice_Choice> Device_Choice_List(const TEtherCATInfo& info);

}  // namespace cfq
