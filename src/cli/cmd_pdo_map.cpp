/*
 * Adds the pdo-map subcommand, which loads a project's EtherCAT slave list, picks one slave, and
 * either shows its PDO mapping or applies actions to a TPDO_Mapping_Session before saving. Actions
 * are parsed and applied one at a time in command-line order, and the first refused or invalid
 * action ends the run with nothing saved. After the session commits and saves, a fresh session
 * over the same device is shown.
 */
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "cli/commands.h"
#include "cli/slave_edit.h"
#include "ecat/ecat_pdo_mapping.h"
#include "lang/message_table.h"

namespace cfq::cli {

namespace {

// Lists each PDO with its entry rows and insert candidates, all numbered from 0 in the order the
// action arguments refer to.
void Show(const TPDO_Mapping_Session& s) {
  const std::vector<TPDO_Map_Row> rows = s.PDO_Rows();
  for (std::size_t p = 0; p < rows.size(); ++p) {
    const TPDO_Map_Row& r = rows[p];
    const int pdo = static_cast<int>(p);
    std::cout << "PDO " << p << ": [" << (r.Selected ? "Y" : "N") << "] " << r.Name << " " << s.PDO(pdo)->Index_
              << " (" << r.IO << ", editable " << r.Editable << ")\n";
    int row = 0;
    for (const TPDO_Entry_Row& e : s.Entry_Rows(pdo))
      std::cout << "    " << row++ << " " << e.Name << " " << e.Index << ":" << e.SubIndex << " " << e.BitLen << " "
                << e.DataType << (e.Added ? " (added)" : "") << "\n";
    int k = 0;
    for (const TPDOMapVar* v : s.Insert_Candidates(pdo))
      std::cout << "    candidate " << k++ << " " << v->Name << " " << v->Index_ << ":" << v->SubIndex << " "
                << v->BitSize << " " << v->DataType << "\n";
  }
}

struct TOutcome {
  int Exit = kExit_Ok;
  std::string Why;
};

// Applies one action: kExit_Ok, kExit_Problems when the rules refuse it, kExit_Stop when it
// is not an action on an existing PDO.
TOutcome Apply(TPDO_Mapping_Session& s, const TEdit_Action& a) {
  const auto refused = [](std::string why) { return TOutcome{kExit_Problems, std::move(why)}; };
  // The PDO number is checked before the action name, so a missing PDO number, or one with no PDO,
  // gives kExit_Stop for any action.
  const std::optional<int> pdo = a.Number(0);
  const std::optional<int> n = a.Number(1);
  if (!pdo || !s.PDO(*pdo)) return {kExit_Stop, "no such PDO"};
  if (a.Name == "select" && a.Args.size() == 1) {
    const int m = s.Select_PDO(*pdo);
    // Select_PDO returns 0 on success and otherwise a message number, whose text becomes the
    // reason.
    return m == 0 ? TOutcome{} : refused(Msg(m));
  }
  if (a.Name == "deselect" && a.Args.size() == 1) {
    s.Deselect_PDO(*pdo);
    return {};
  }
  // remove and add also need a second argument that parsed as a number. Without one they fall
  // through to "unknown action".
  if (a.Name == "remove" && a.Args.size() == 2 && n)
    return s.Remove_Entry(*pdo, *n) ? TOutcome{} : refused("nothing removed (no such row, a fixed entry or a fixed PDO)");
  if (a.Name == "add" && a.Args.size() == 2 && n)
    return s.Add_Candidate(*pdo, *n) ? TOutcome{} : refused("no such candidate (the PDO must be selected and not fixed)");
  return {kExit_Stop, "unknown action"};
}

TCommand_Registrar reg(46, [](CLI::App& app, int& exit_code) {
  auto* cmd = app.add_subcommand("pdo-map",
                                 "Show or edit the PDO mapping of one slave of a project's EtherCAT_Master.xml; "
                                 "actions run in order and are saved only when all succeed");
  static std::string project;
  static int slave = 0;
  static std::vector<std::string> actions;
  cmd->add_option("PROJECT", project, "The project folder")->required();
  cmd->add_option("SLAVE", slave, "The slave number, from 1")->required();
  cmd->add_option("ACTIONS", actions,
                  "select:PDO, deselect:PDO, remove:PDO:ROW (a shown entry row), add:PDO:CANDIDATE; "
                  "numbers from 0 as listed");
  cmd->callback([&exit_code] {
    Build_Message_Table();
    TDevList DevList;
    TESI_Cache cache;
    // Showing alone reads; only a run with actions may save.
    TProject_Lock lock;
    // The lock is passed only when there are actions, so showing alone runs without it.
    if (!Load_For_Edit("pdo-map", project, DevList, cache, exit_code, actions.empty() ? nullptr : &lock)) return;
    TESI_File* device = Slave_For_Edit("pdo-map", DevList, slave, exit_code);
    if (!device) return;
    TPDO_Mapping_Session s(*device);
    for (const std::string& text : actions) {
      const TOutcome r = Apply(s, Parse_Action(text));
      if (r.Exit != kExit_Ok) {
        std::cerr << "cfqk41 pdo-map: " << text << ": " << r.Why << "; nothing saved\n";
        exit_code = r.Exit;
        return;
      }
    }
    // Saving is attempted only when Commit returns true. A failed save returns with the exit code
    // Save_After_Edit left behind.
    if (s.Commit() && !Save_After_Edit("pdo-map", project, DevList, exit_code)) return;
    // A new session over the device is built for the listing, so it reads the device after the
    // commit rather than the edit session's state.
    Show(TPDO_Mapping_Session(*device));
    exit_code = kExit_Ok;
  });
});

}  // namespace

}  // namespace cfq::cli
