// PDO mapping rules of one slave (see ecat_pdo_mapping.h).

#include "ecat/ecat_pdo_mapping.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "common/helpers.h"

namespace cfq {

bool Can_Map_PDOs(const TESI_File& slave) { return !slave.TxPdo_List.empty() || !slave.RxPdo_List.empty(); }

namespace {

constexpr int kMsg_Excluded = 5728;
constexpr int kMsg_Index_Used = 5729;

// The working fields start equal to the committed ones, so an untouched session has no changes.
template <class TList>
void Start_Working_Copy(TList& pdos) {
  for (TPdo& p : pdos) {
    p.App_PDO_Map_Select = p.PDO_Map_Select;
    for (TEntry& e : p.EntryList) e.App_Rem = e.Removed;
    p.List_AppAddPDO = p.List_AddPDO;
  }
}

// Whether the working state of `from` differs from the committed state of `to`.
bool Differs(const TPdo& from, const TPdo& to) {
  if (to.PDO_Map_Select != from.App_PDO_Map_Select || to.List_AddPDO != from.List_AppAddPDO) return true;
  // Indexes `from` by `to`'s entry count; the callers first make sure the shapes match with
  // Same_Shape.
  for (std::size_t k = 0; k < to.EntryList.size(); ++k)
    if (to.EntryList[k].Removed != from.EntryList[k].App_Rem) return true;
  return false;
}

// Copies the working state of `from` onto the committed state of `to`; true when it differs.
bool Commit_PDO(const TPdo& from, TPdo& to) {
  const bool changed = Differs(from, to);
  to.PDO_Map_Select = from.App_PDO_Map_Select;
  to.App_PDO_Map_Select = from.App_PDO_Map_Select;
  for (std::size_t k = 0; k < to.EntryList.size(); ++k) {
    TEntry& e = to.EntryList[k];
    e.Removed = from.EntryList[k].App_Rem;
    e.App_Rem = e.Removed;
  }
  to.List_AddPDO = from.List_AppAddPDO;
  // The committed copy keeps no working additions; a later session refills them from List_AddPDO.
  to.List_AppAddPDO.clear();
  return changed;
}

template <class TList>
bool Same_Shape(const TList& a, const TList& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t n = 0; n < a.size(); ++n)
    if (a[n].EntryList.size() != b[n].EntryList.size()) return false;
  return true;
}

}  // namespace

TPDO_Mapping_Session::TPDO_Mapping_Session(TESI_File& Device)
    : device_(Device), tx_(Device.TxPdo_List), rx_(Device.RxPdo_List) {
  Start_Working_Copy(tx_);
  Start_Working_Copy(rx_);
}

int TPDO_Mapping_Session::PDO_Count() const { return static_cast<int>(tx_.size() + rx_.size()); }

bool TPDO_Mapping_Session::Is_Input(int pdo) const { return pdo >= 0 && static_cast<std::size_t>(pdo) < tx_.size(); }

// Inputs come first: with 2 TxPdos and 3 RxPdos, pdo 3 is rx_[1] and pdo 5 gives 5 - 2 = 3, not
// below 3, so null. The Tx test runs first, so the subtraction cannot wrap.
const TPdo* TPDO_Mapping_Session::PDO(int pdo) const {
  if (pdo < 0) return nullptr;
  const auto n = static_cast<std::size_t>(pdo);
  if (n < tx_.size()) return &tx_[n];
  if (n - tx_.size() < rx_.size()) return &rx_[n - tx_.size()];
  return nullptr;
}

// The non-const lookup reuses the const one; the object is a member of this non-const session.
TPdo* TPDO_Mapping_Session::pdo_at(int pdo) { return const_cast<TPdo*>(std::as_const(*this).PDO(pdo)); }

std::vector<const TPdo*> TPDO_Mapping_Session::same_direction(int pdo) const {
  std::vector<const TPdo*> v;
  if (Is_Input(pdo)) {
    for (const TTxPdo& p : tx_) v.push_back(&p);
  } else {
    for (const TRxPdo& p : rx_) v.push_back(&p);
  }
  return v;
}

std::vector<TPdo*> TPDO_Mapping_Session::same_direction(int pdo) {
  std::vector<TPdo*> v;
  for (const TPdo* p : std::as_const(*this).same_direction(pdo)) v.push_back(const_cast<TPdo*>(p));
  return v;
}

std::vector<TPDO_Map_Row> TPDO_Mapping_Session::PDO_Rows() const {
  std::vector<TPDO_Map_Row> rows;
  for (int n = 0; n < PDO_Count(); ++n) {
    const TPdo& p = *PDO(n);
    rows.push_back({p.App_PDO_Map_Select, std::string(p.Name), Is_Input(n) ? "Input" : "Output", p.GetFixed() ? "False" : "True"});
  }
  return rows;
}

int TPDO_Mapping_Session::Select_PDO(int pdo) {
  TPdo* P = pdo_at(pdo);
  if (!P) return -1;
  // The exclusion pass runs over all selected PDOs before the index pass, so 5728 wins when both
  // apply.
  if (P->App_PDO_Map_Select) return 0;
  const std::vector<TPdo*> others = same_direction(pdo);
  // Only the exclude lists of the PDOs already selected count, not P's own.
  for (const TPdo* o : others) {
    if (o == P || !o->App_PDO_Map_Select) continue;
    if (std::find(o->ExcludeList.begin(), o->ExcludeList.end(), P->Index_) != o->ExcludeList.end())
      return kMsg_Excluded;
  }
  for (const TPdo* o : others) {
    if (o == P || !o->App_PDO_Map_Select) continue;
    for (const TEntry& used : o->EntryList) {
      // Entries removed from a selected PDO free their Index/SubIndex; all of P's own entries are
      // checked, removed or not.
      if (used.App_Rem) continue;
      for (const TEntry& mine : P->EntryList)
        if (mine.Index_ == used.Index_ && mine.SubIndex == used.SubIndex) return kMsg_Index_Used;
    }
  }
  P->App_PDO_Map_Select = true;
  return 0;
}

void TPDO_Mapping_Session::Deselect_PDO(int pdo) {
  TPdo* P = pdo_at(pdo);
  if (!P) return;
  P->App_PDO_Map_Select = false;
  // Clearing also drops working removals and additions, so selecting again starts from the ESI
  // entries.
  for (TEntry& e : P->EntryList) e.App_Rem = false;
  P->List_AppAddPDO.clear();
}

std::vector<TPDO_Entry_Row> TPDO_Mapping_Session::Entry_Rows(int pdo) const {
  std::vector<TPDO_Entry_Row> rows;
  const TPdo* P = PDO(pdo);
  if (!P) return rows;
  for (const TEntry& e : P->EntryList)
    if (!e.App_Rem) rows.push_back({std::string(e.Name), std::string(e.Index_), std::string(e.SubIndex), std::string(e.BitLen),
                       std::string(e.DataType.DataType), false});
  for (const TPDOMapVar* v : P->List_AppAddPDO)
    rows.push_back({v->Name, v->Index_, v->SubIndex, v->BitSize, v->DataType, true});
  return rows;
}

std::vector<const TPDOMapVar*> TPDO_Mapping_Session::Insert_Candidates(int pdo) const {
  std::vector<const TPDOMapVar*> candidates;
  const TPdo* P = PDO(pdo);
  // A PDO that is not selected or is fixed offers nothing.
  if (!P || !P->App_PDO_Map_Select || P->GetFixed()) return candidates;
  for (const TPDOMapVar& v : Is_Input(pdo) ? device_.List_In_Elemnts_PDO : device_.List_Out_Elemnts_PDO)
    candidates.push_back(&v);
  // This direction's selected PDOs include P itself, so its own kept entries are taken out as
  // well. Only ESI entries count here; added variables are not subtracted.
  for (const TPdo* o : same_direction(pdo)) {
    if (!o->App_PDO_Map_Select) continue;
    for (const TEntry& e : o->EntryList) {
      if (e.App_Rem) continue;
      // SubIndex is compared as a number with 0 as fallback, so "01" and "1" match; Index stays a
      // text compare.
      const std::int32_t sub = Text_To_Int(e.SubIndex, 0);
      const auto hit = std::find_if(candidates.begin(), candidates.end(), [&](const TPDOMapVar* v) {
        return v->Index_ == e.Index_ && Text_To_Int(v->SubIndex, 0) == sub;
      });
      // Only the first matching candidate is erased per entry.
      if (hit != candidates.end()) candidates.erase(hit);
    }
  }
  return candidates;
}

bool TPDO_Mapping_Session::Add_Candidate(int pdo, int candidate) {
  // The list is rebuilt here, so `candidate` must be a position in the list as it is now. The
  // stored pointer points into the device's mappable list.
  const std::vector<const TPDOMapVar*> candidates = Insert_Candidates(pdo);
  if (candidate < 0 || static_cast<std::size_t>(candidate) >= candidates.size()) return false;
  pdo_at(pdo)->List_AppAddPDO.push_back(candidates[static_cast<std::size_t>(candidate)]);
  return true;
}

bool TPDO_Mapping_Session::Remove_Entry(int pdo, int row) {
  TPdo* P = pdo_at(pdo);
  if (!P || P->GetFixed() || row < 0) return false;
  int shown = 0;
  for (TEntry& e : P->EntryList) {
    if (e.App_Rem) continue;
    // Rows count kept ESI entries first, then additions: with 3 entries (one removed) and 2 added,
    // rows 0–1 are entries and row 3 gives `added` = 3 - 2 = 1.
    if (shown++ == row) {
      // A fixed entry refuses the row outright; the added list is not tried.
      if (e.GetFixed()) return false;
      e.App_Rem = true;
      return true;
    }
  }
  const auto added = static_cast<std::size_t>(row - shown);
  if (added >= P->List_AppAddPDO.size()) return false;
  P->List_AppAddPDO.erase(P->List_AppAddPDO.begin() + static_cast<std::ptrdiff_t>(added));
  return true;
}

bool TPDO_Mapping_Session::Commit() {
  // The session's copies and the slave's lists are paired by position, so a differing count would
  // pair the wrong PDOs or entries.
  if (!Same_Shape(tx_, device_.TxPdo_List) || !Same_Shape(rx_, device_.RxPdo_List))
    throw std::logic_error("the slave's PDOs changed while the mapping was edited");
  bool changed = false;
  // `|=` still calls Commit_PDO for every PDO; it does not stop at the first change.
  for (std::size_t n = 0; n < tx_.size(); ++n) changed |= Commit_PDO(tx_[n], device_.TxPdo_List[n]);
  for (std::size_t n = 0; n < rx_.size(); ++n) changed |= Commit_PDO(rx_[n], device_.RxPdo_List[n]);
  if (changed) {
    // The process data lists are rebuilt only after a real change, since the rebuild drops the
    // placement of their entries.
    device_.Delete_List_PDO_In();
    device_.Create_List_PDO_In();
    device_.Delete_List_PDO_Out();
    device_.Create_List_PDO_Out();
  }
  return changed;
}

bool TPDO_Mapping_Session::Has_Changes() const {
  // A shape mismatch is reported as a change rather than thrown, so the question before leaving
  // can still be asked.
  if (!Same_Shape(tx_, device_.TxPdo_List) || !Same_Shape(rx_, device_.RxPdo_List)) return true;
  for (std::size_t n = 0; n < tx_.size(); ++n)
    if (Differs(tx_[n], device_.TxPdo_List[n])) return true;
  for (std::size_t n = 0; n < rx_.size(); ++n)
    if (Differs(rx_[n], device_.RxPdo_List[n])) return true;
  return false;
}

}  // namespace cfq
