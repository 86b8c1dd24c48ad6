#pragma once
// The PDO mapping rules of one slave: which device PDOs take part in the process data, which
// of their entries are left out and which dictionary variables are added to them.
//
// A TPDO_Mapping_Session is one run of the mapping dialog. It starts its working copies
// (App_PDO_Map_Select, App_Rem, List_AppAddPDO, on its own copies of the slave's PDOs) from
// the committed state (PDO_Map_Select, Removed, List_AddPDO); dropping it cancels, Commit
// writes back. The slave must not be prepared again while a session on it is open: the added
// variables point into its mappable-variable lists.
//
// PDOs are numbered from 0: the device's TxPdos (inputs) first, then its RxPdos (outputs).

#include <string>
#include <vector>

#include "esi/esi_file.h"

namespace cfq {

// PDO mapping applies to a slave whose device lists PDOs of its own.
bool Can_Map_PDOs(const TESI_File& slave);

// One row of the PDO list.
struct TPDO_Map_Row {
  bool Selected = false;
  std::string Name;
  std::string IO;        // "Input" (TxPdo) or "Output" (RxPdo)
  std::string Editable;  // "False" for a fixed PDO, else "True"
};

// One shown entry of a PDO: an entry of the ESI file or an added variable.
struct TPDO_Entry_Row {
  std::string Name, Index, SubIndex, BitLen, DataType;
  bool Added = false;  // an added variable, not an ESI entry
};

class TPDO_Mapping_Session {
 public:
  explicit TPDO_Mapping_Session(TESI_File& Device);

  TESI_File& Device() const { return device_; }
  int PDO_Count() const;
  bool Is_Input(int pdo) const;
  std::vector<TPDO_Map_Row> PDO_Rows() const;
  // The working PDO (null outside the list); its App_ fields are the working state.
  const TPdo* PDO(int pdo) const;

  // Checking the Selected box: 0 when accepted (or already selected), else the index of the
  // message that refuses it (5728 excluded by a selected PDO, 5729 an Index/SubIndex already
  // used by a selected PDO); a refusal changes nothing. -1 outside the list.
  int Select_PDO(int pdo);
  // Clearing the box: the PDO returns to its ESI content (nothing removed, nothing added).
  void Deselect_PDO(int pdo);

  // Show_Data_PDO: the entries not removed, then the added variables.
  std::vector<TPDO_Entry_Row> Entry_Rows(int pdo) const;

  // Variables that may be added to a selected PDO that is not fixed: the direction's mappable
  // list minus, for every non-removed entry of every selected PDO of that direction, the first
  // variable with the same Index text and the same SubIndex number. Empty otherwise.
  std::vector<const TPDOMapVar*> Insert_Candidates(int pdo) const;
  // Appends candidate `candidate` (a position in Insert_Candidates(pdo)); false when there is
  // no such candidate.
  bool Add_Candidate(int pdo, int candidate);
  // Removes shown entry row `row` (as in Entry_Rows) of a PDO that is not fixed: an ESI entry
  // is marked removed unless it is fixed, an added variable leaves the list. True when
  // something was removed.
  bool Remove_Entry(int pdo, int row);

  // Writes the working state back to the slave. When any selection, removal or added list
  // differs from the committed one, the device process data lists are rebuilt (their entries
  // lose Position, StartBit and Mnemonic; module entries keep theirs). Returns whether it
  // changed. Throws std::logic_error when the slave's PDOs were prepared again meanwhile.
  bool Commit();
  // Whether Commit would change the slave (the question before leaving without OK).
  bool Has_Changes() const;

 private:
  TPdo* pdo_at(int pdo);
  // The PDOs of the direction of `pdo`, as base pointers.
  std::vector<TPdo*> same_direction(int pdo);
  std::vector<const TPdo*> same_direction(int pdo) const;

  TESI_File& device_;
  std::vector<TTxPdo> tx_;
  std::vector<TRxPdo> rx_;
};

}  // namespace cfq
