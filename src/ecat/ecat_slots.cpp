// Slot rules of one modular slave and the device choice (see ecat_slots.h).

#include "ecat/ecat_slots.h"

#include <stdexcept>

#include "lang/message_table.h"

namespace cfq {

namespace {

TModuleForSlot Offer_Of(const TModule& m) {
  TModuleForSlot o;
  // ModuleName is left empty; only the texts Place_Module copies are filled.
  o.ModuleIdent = m.ModuleType.ModuleIdent;
  o.ModuleClass = m.ModuleType.ModuleClass;
  o.Name = m.Name;
  return o;
}

bool Same_Shape(const std::vector<TSlot_Def>& a, const std::vector<TSlot_Def>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t s = 0; s < a.size(); ++s)
    if (a[s].Select_Module.size() != b[s].Select_Module.size()) return false;
  return true;
}

}  // namespace

// CS_List_ is a copy, so edits reach the slave only in Commit.
TSlot_Session::TSlot_Session(TESI_File& ESIFile) : file_(ESIFile), CS_List_(ESIFile.Slots_List) {}

int TSlot_Session::Instance_Count() const { return file_.Get_InstanceSlot_Number(); }

std::vector<TModuleForSlot> TSlot_Session::Instances() const {
  std::vector<TModuleForSlot> v;
  for (const TSlot_Def& s : CS_List_) v.insert(v.end(), s.Select_Module.begin(), s.Select_Module.end());
  return v;
}

TModuleForSlot* TSlot_Session::instance_at(int instance) {
  int i = 0;
  // Maps the flat number to a slot index and the position `i` within that slot's instances; both
  // are checked before use.
  const int s = file_.Get_Slot_by_Instance_Index(instance, i);
  if (s < 0 || static_cast<std::size_t>(s) >= CS_List_.size()) return nullptr;
  std::vector<TModuleForSlot>& inst = CS_List_[static_cast<std::size_t>(s)].Select_Module;
  return static_cast<std::size_t>(i) < inst.size() ? &inst[static_cast<std::size_t>(i)] : nullptr;
}

std::vector<TModuleForSlot> TSlot_Session::Update_Module_List(int instance) const {
  std::vector<TModuleForSlot> offer;
  int i = 0;
  const int s = file_.Get_Slot_by_Instance_Index(instance, i);
  if (s < 0 || static_cast<std::size_t>(s) >= CS_List_.size()) return offer;
  const TSlot_Def& slot = CS_List_[static_cast<std::size_t>(s)];
  for (std::size_t k = 0; k < slot.Module_List.size(); ++k) {
    const TText key = slot.Module_List.Key(k);
    // The slot's ModuleIdent flag decides whether its Module_List keys are module identifiers or
    // module classes.
    if (slot.ModuleIdent) {
      if (const TModule* m = file_.GetModuleByName(key, true)) offer.push_back(Offer_Of(*m));
    } else if (file_.EtherCATInfo && file_.EtherCATInfo->Descriptions) {
      for (const TModule& m : file_.EtherCATInfo->Descriptions->Modules)
        if (m.ModuleType.ModuleClass == key) offer.push_back(Offer_Of(m));
    }
  }
  return offer;
}

bool TSlot_Session::Place_Module(int instance, int offer_row) {
  const std::vector<TModuleForSlot> offer = Update_Module_List(instance);
  // With nothing offered, the dialog's single empty row 0 means "free the instance".
  if (offer.empty() && offer_row == 0) return Clear_Instance(instance);
  if (offer_row < 0 || static_cast<std::size_t>(offer_row) >= offer.size()) return false;
  return Place_Module(instance, offer[static_cast<std::size_t>(offer_row)]);
}

bool TSlot_Session::Place_Module(int instance, const TModuleForSlot& module) {
  TModuleForSlot* inst = instance_at(instance);
  if (!inst) return false;
  // ModuleName, the instance caption, is left as it is.
  inst->Name = module.Name;
  inst->ModuleIdent = module.ModuleIdent;
  inst->ModuleClass = module.ModuleClass;
  return true;
}

bool TSlot_Session::Clear_Instance(int instance) { return Place_Module(instance, TModuleForSlot{}); }

TSlot_Check TSlot_Session::Check_Conf() const {
  TSlot_Check check;
  for (std::size_t s = 0; s < CS_List_.size(); ++s) {
    const TSlot_Def& slot = CS_List_[s];
    int placed = 0;
    // Only instances with a non-empty module name count toward the minimum.
    for (const TModuleForSlot& m : slot.Select_Module)
      if (!m.Name.empty()) ++placed;
    // Only the first slot below its minimum is reported.
    if (placed < slot.MinInstances) {
      check.Passed = false;
      check.Slot = static_cast<int>(s);
      check.MinInstances = slot.MinInstances;
      check.Text = Msg(2115) + std::to_string(slot.MinInstances);
      return check;
    }
  }
  return check;
}

TSlot_Session::TResult TSlot_Session::Commit() {
  TResult r;
  r.Check = Check_Conf();
  if (!r.Check.Passed) return r;
  if (!Same_Shape(CS_List_, file_.Slots_List))
    throw std::logic_error("the slave's slots changed while they were edited");
  for (std::size_t s = 0; s < CS_List_.size(); ++s) {
    std::vector<TModuleForSlot>& committed = file_.Slots_List[s].Select_Module;
    for (std::size_t i = 0; i < committed.size(); ++i) {
      const TModuleForSlot& work = CS_List_[s].Select_Module[i];
      TModuleForSlot& old = committed[i];
      // Only the identifier decides; an instance with the same identifier keeps the committed
      // texts and its process data entries.
      if (work.ModuleIdent == old.ModuleIdent) continue;
      // The old module's process data goes first; an empty identifier means the instance was
      // freed, so nothing is added.
      file_.Delete_PD_Slot(static_cast<int>(s), static_cast<int>(i));
      if (!work.ModuleIdent.empty()) file_.Add_PD_Slot(static_cast<int>(s), static_cast<int>(i), work.ModuleIdent);
      old.ModuleIdent = work.ModuleIdent;
      old.ModuleClass = work.ModuleClass;
      old.Name = work.Name;
      r.Changed = true;
    }
  }
  // These two run after every passing check, even when no instance changed.
  file_.CalcNewIndex();
  file_.Prepare_Init_Command();
  return r;
}

bool TSlot_Session::Has_Changes() const {
  if (!Same_Shape(CS_List_, file_.Slots_List)) return true;
  for (std::size_t s = 0; s < CS_List_.size(); ++s) {
    const std::vector<TModuleForSlot>& committed = file_.Slots_List[s].Select_Module;
    for (std::size_t i = 0; i < committed.size(); ++i)
      if (CS_List_[s].Select_Module[i].ModuleIdent != committed[i].ModuleIdent) return true;
  }
  return false;
}

std::vector<TDevice_Choice> Device_Choice_List(const TEtherCATInfo& info) {
  std::vector<TDevice_Choice> rows;
  if (!info.Descriptions) return rows;
  // The vendor is named once for the document, so every row has the same vendor, or an empty one
  // when there is no Vendor element.
  const std::string vendor(info.Vendor ? info.Vendor->Name : TText());
  for (const TDevice& d : info.Descriptions->Devices)
    rows.push_back({std::string(d.Name), vendor, std::string(d.DeviceType.ProductCode), std::string(d.DeviceType.RevisionNo)});
  return rows;
}

}  // namespace cfq
