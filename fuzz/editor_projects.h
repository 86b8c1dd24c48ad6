/*
 * Builds a project folder the way the editors would save it. It copies the demo's ESI files, loads
 * the demo's three files into the editors' models, applies a given number of user-style edits and
 * saves the three models into the folder. Every choice goes through one TPick callback, so the
 * caller decides each branch and each replacement text. Each edit goes to one of three mutators.
 * Each mutator replaces one typed text with an odd or plausible text, and some also set a flag.
 */
#pragma once
// Projects as the editors could have saved them: the demo project's three files, read and
// written through the editors' own models, with some of the fields a user types replaced by
// plausible, empty, padded, hexadecimal and odd texts. Shared by the property test (random
// choices) and the fuzz target (choices taken from the input bytes).

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/text_util.h"
#include "ecat/ecat_master.h"
#include "modbus/modbus_rules.h"
#include "params/pargen.h"

namespace cfq::test {

// Returns a number in 0 .. n - 1 (n > 0).
using TPick = std::function<std::size_t(std::size_t n)>;

// Built once on first call and shared by every later call. The entries mix range edges, signs,
// blanks, hexadecimal prefixes, overlong numbers and flag letters.
inline const std::vector<std::string>& Odd_Texts() {
  static const std::vector<std::string> texts = {
      "",    " ",     "0",    "1",    "2",     "5",     "7",     "8",         "9",           "10",
      "100", "125",   "126",  "247",  "248",   "502",   "1000",  "1499",      "1500",        "65535",
      "-1",  "-0",    "+7",   " 5",   "5 ",    " 12 ",  "0x10",  "$FF",       "x7",          "0X1F",
      "1e3", "abc",   "2147483648", "99999999999", "100000000", "100000001", "Y", "N", "y", " Y"};
  return texts;
}

// Picks over one combined range, odd texts first. With the 40 odd texts and three extras, pick
// returning 41 gives extra[41 - 40], the second extra.
inline std::string Pick_Text(const TPick& pick, const std::vector<std::string>& extra = {}) {
  const std::vector<std::string>& odd = Odd_Texts();
  const std::size_t i = pick(odd.size() + extra.size());
  return i < odd.size() ? odd[i] : extra[i - odd.size()];
}

// Copies the demo project (its ESI_Files too) into `folder` when not there yet.
inline void Copy_Demo(const std::filesystem::path& demo, const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  // create_directories does nothing when the folders already exist, and skip_existing leaves files
  // copied earlier untouched, so a second call on the same folder does not fail. Only ESI_Files is
  // copied here; the three project files are written by Write_Editor_Project.
  fs::create_directories(folder / "ESI_Files");
  for (const fs::directory_entry& e : fs::directory_iterator(demo / "ESI_Files"))
    fs::copy_file(e.path(), folder / "ESI_Files" / e.path().filename(), fs::copy_options::skip_existing);
}

inline void Mutate_ParGen(TParGen& p, const TPick& pick) {
  // One of these ten ParGen fields is chosen by a pick over std::size(typed).
  static const TParGen_Field typed[] = {
      Eth_Conn_Device_Name,    Eth_Conn_Primary_DNS1,   Eth_Conn_Primary_DNS4, Eth_Conn_Secondary_DNS2,
      Modbus_TCP_Master_IP1,   Modbus_TCP_Master_IP4,   Modbus_TCP_Master_SM3, Modbus_TCP_Master_GAT2,
      Modbus_TCP_Master_TimeOut, Modbus_TCP_Master_Cyclic};
  const TParGen_Field f = typed[pick(std::size(typed))];
  // Besides the odd texts, the field may get a 40-character text, a 31-character prefixed text, or
  // a text with bytes outside ASCII.
  p[f] = Pick_Text(pick, {std::string(40, 'h'), "cfqk41-" + std::string(24, 'x'), "n\xC3\xA4me"});
  // The picks run in order: the first decides whether the flag is touched (one time in two), the
  // second whether it is set or cleared.
  if (pick(2) == 0) p.Set_Flag(Eth_Conn_Enable_DNS, pick(2) == 0);
  if (pick(2) == 0) p.Set_Flag(Modbus_TCP_Master_EN_GAT, pick(2) == 0);
}

inline void Mutate_Modbus(TModbus_Rules& rules, const TPick& pick) {
  // Read and write tables use different column constants, so rd selects which set applies below.
  TModbus_Table& t = pick(2) == 0 ? rules.read : rules.write;
  const bool rd = t.list == TModbus_List::Read;
  // A rule typed anew after the demo's rules, or an edit of one of them.
  int used = 0;
  while (used < Modbus_Rule_Rows && !Trim_Text(t.Cell(used + 1, rd ? R_IP_Address : W_IP_Address)).empty()) ++used;
  // used counts the leading rows whose IP cell is not blank after trimming, up to
  // Modbus_Rule_Rows. row then runs 1 .. used + 1: with three demo rules, row 4 means a new rule
  // typed after them.
  const int row = 1 + static_cast<int>(pick(static_cast<std::size_t>(used + 1)));
  if (row > used) {
    // A new rule starts as a copy of one of the first used rows (row index 0 when the table is
    // empty, through max(used, 1)). The copy goes to index row - 1, and cell 0 of row gets the
    // number row.
    const std::vector<std::string>& from = t.rows[static_cast<std::size_t>(pick(static_cast<std::size_t>(std::max(used, 1))))];
    t.rows[static_cast<std::size_t>(row - 1)] = from;
    t.Cell(row, 0) = std::to_string(row);
  }
  // col runs 1 .. Columns() - 1, so cell 0, the row number, is never edited.
  const int col = 1 + static_cast<int>(pick(static_cast<std::size_t>(t.Columns() - 1)));
  if (col == (rd ? R_Type : W_Type)) {
    // Type names as written, with a leading blank, in other letter case, or unknown.
    t.Cell(row, col) = Pick_Text(pick, {"Coil Status", "Input Status", "Holding Register", "Input Register",
                                        " Coil Status", "coil status", "HOLDING REGISTER", "Other"});
  } else if (col == (rd ? R_IP_Address : W_IP_Address)) {
    // IP texts: well formed, padded, too few or too many parts, an octet out of range, a
    // hexadecimal octet, an inner blank.
    t.Cell(row, col) = Pick_Text(pick, {"192.168.0.20", " 10.0.0.1", "10.0.0.1 ", "1.2.3", "1.2.3.4.5", "256.1.1.1",
                                        "0x0A.0.0.1", "1. 2.3.4", "10.0.0.$FF"});
  } else {
    t.Cell(row, col) = Pick_Text(pick);
  }
}

inline void Mutate_EtherCAT(TDevList& list, const TPick& pick) {
  // An empty device list gives nothing to edit. Otherwise one slave s gets one edit: case 0
  // touches its enable or node address, cases 1 and 2 (twice as likely) a process-data entry, and
  // the default a CoE object.
  if (list.empty()) return;
  const int s = static_cast<int>(pick(list.size()));
  TESI_File& slave = *list[static_cast<std::size_t>(s)];
  switch (pick(4)) {
    case 0:
      // One time in three the enable is set at random; otherwise the node address gets an odd
      // text.
      if (pick(3) == 0) Set_Slave_Enable(list, s, pick(2) == 0);
      else Set_Slave_NodeAddress(list, s, Pick_Text(pick));
      break;
    case 1:
    case 2: {
      const bool in = pick(2) == 0;
      const int n = in ? slave.GetPDInputEntryNum(true) : slave.GetPDOutputEntryNum(true);
      // A slave without entries on the chosen side is left unchanged.
      if (n == 0) break;
      const int k = static_cast<int>(pick(static_cast<std::size_t>(n)));
      const TPD_Entry_Def* e = in ? PD_Input_Entry(slave, k) : PD_Output_Entry(slave, k);
      // Both position and start bit are copied and one of them replaced, then both are written
      // back with the entry's unchanged Mnemonic.
      std::string pos = e->Position, bit = e->StartBit;
      (pick(2) == 0 ? pos : bit) = Pick_Text(pick);
      if (in) Set_PD_Input_Entry(slave, k, pos, bit, e->Mnemonic);
      else Set_PD_Output_Entry(slave, k, pos, bit, e->Mnemonic);
      break;
    }
    default: {
      if (slave.COE_Objects_List.empty()) break;
      const int k = static_cast<int>(pick(slave.COE_Objects_List.size()));
      const TCOE_Object& o = slave.COE_Objects_List[static_cast<std::size_t>(k)];
      // All user fields of the object are copied in order. Then one of the six text fields is
      // replaced and, one time in three, Enable is flipped.
      TCoE_User_Fields f{o.Enable,        o.PositionRead,  o.BitAddressRead, o.TimeRead,     o.PositionWrite,
                         o.BitAddressWrite, o.OnChangeWrite, o.OnCMDWrite,     o.OnTimerWrite, o.TimeWrite,
                         o.Mnemonic};
      std::string* texts[] = {&f.PositionRead, &f.BitAddressRead, &f.TimeRead,
                              &f.PositionWrite, &f.BitAddressWrite, &f.TimeWrite};
      *texts[pick(std::size(texts))] = Pick_Text(pick);
      if (pick(3) == 0) f.Enable = !f.Enable;
      // The whole field set is written, so the fields left alone keep their values.
      Set_CoE_Object(slave, k, f);
    }
  }
}

// Writes the three files of a project into `folder` from the demo project in `demo`, with
// `edits` user edits chosen by `pick`.
inline void Write_Editor_Project(const std::filesystem::path& demo, const std::filesystem::path& folder,
                                 const TPick& pick, int edits) {
  Copy_Demo(demo, folder);
  // The models are read from the demo, not from folder, so each call starts again from the demo's
  // contents.
  TParGen pargen = Load_ParGen(demo / "ParGen.xml");
  TModbus_Rules rules = Load_Modbus_Rules(demo / "ModbusTCPM_SetAccess.xml").rules;
  TDevList devices;
  TESI_Cache cache;
  Load_Configuration(demo, devices, cache);
  for (int i = 0; i < edits; ++i) {
    // Each edit goes to one of the three mutators with equal chance. With edits of zero or less,
    // the demo is saved unchanged.
    switch (pick(3)) {
      case 0: Mutate_ParGen(pargen, pick); break;
      case 1: Mutate_Modbus(rules, pick); break;
      default: Mutate_EtherCAT(devices, pick); break;
    }
  }
  // Only after all edits are the three files written into folder.
  Save_ParGen(folder / "ParGen.xml", pargen);
  Save_Modbus_Rules(folder / "ModbusTCPM_SetAccess.xml", rules);
  Save_Configuration(folder / "EtherCAT_Master.xml", devices);
}

}  // namespace cfq::test
