/*
 * Registers the "slots" subcommand for one slave's slot modules. Each action text is parsed into a
 * TEdit_Action and applied to a TSlot_Session over the device. The first action that fails stops
 * the run before Commit. After every action succeeds, Commit checks the result, and the project is
 * saved only when the check passes and something changed. A fresh session then lists every
 * instance with its current module and the modules it offers.
 */
#include <iostream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/slave_edit.h"
#include "ecat/ecat_slots.h"
#include "lang/message_table.h"

namespace cfq::cli {

namespace {

void Show(const TSlot_Session& s) {
  const std::vector<TModuleForSlot> inst = s.Instances();
  for (std::size_t i = 0; i < inst.size(); ++i) {
    const TModuleForSlot& m = inst[i];
    std::cout << "Instance " << i << ": " << m.ModuleName << ": "
              << (m.ModuleIdent.empty() && m.Name.empty() ? "(free)" : m.Name + " " + m.ModuleIdent + " " + m.ModuleClass)
              << "\n";
    // The offer list is indexed from 0, and that index is what Place_Module takes in Apply.
    for (const TModuleForSlot& o : s.Update_Module_List(static_cast<int>(i)))
      std::cout << "    offer " << o.ModuleIdent << " " << o.Name << " " << o.ModuleClass << "\n";
  }
}

// place:INSTANCE:IDENT puts the first offered module with that identifier; clear:INSTANCE
// frees the instance. An empty text when done, else why not.
std::string Apply(TSlot_Session& s, const TEdit_Action& a) {
  const std::optional<int> instance = a.Number(0);
  // With 4 instances, "place:4:X" and "clear:x" both fail here, because 4 is out of range and "x"
  // is no number.
  if (!instance || *instance < 0 || *instance >= s.Instance_Count()) return "no such instance";
  // The argument count must match exactly, so "clear:1:extra" falls through to "unknown action".
  if (a.Name == "clear" && a.Args.size() == 1) {
    s.Clear_Instance(*instance);
    return {};
  }
  if (a.Name == "place" && a.Args.size() == 2) {
    const std::vector<TModuleForSlot> offer = s.Update_Module_List(*instance);
    // If several offered modules share the identifier, the first one wins.
    for (std::size_t k = 0; k < offer.size(); ++k)
      if (offer[k].ModuleIdent == a.Args[1]) {
        s.Place_Module(*instance, static_cast<int>(k));
        return {};
      }
    return "module " + a.Args[1] + " is not offered for this instance";
  }
  return "unknown action";
}

// This number orders the subcommand within the sorted registry.
TCommand_Registrar reg(47, [](CLI::App& app, int& exit_code) {
  auto* cmd = app.add_subcommand("slots",
                                 "Show or edit the slot modules of one slave of a project's EtherCAT_Master.xml; "
                                 "actions run in order and are saved only when all succeed and the slots are complete");
  static std::string project;
  static int slave = 0;
  static std::vector<std::string> actions;
  cmd->add_option("PROJECT", project, "The project folder")->required();
  cmd->add_option("SLAVE", slave, "The slave number, from 1")->required();
  // With no actions the run only shows the slots and never takes the lock.
  cmd->add_option("ACTIONS", actions, "place:INSTANCE:MODULE_IDENT, clear:INSTANCE; instances from 0 as listed");
  cmd->callback([&exit_code] {
    Build_Message_Table();
    TDevList DevList;
    TESI_Cache cache;
    // Showing alone reads; only a run with actions may save.
    TProject_Lock lock;
    if (!Load_For_Edit("slots", project, DevList, cache, exit_code, actions.empty() ? nullptr : &lock)) return;
    TESI_File* device = Slave_For_Edit("slots", DevList, slave, exit_code);
    if (!device) return;
    // A slave without slots stops before any session is made.
    if (device->Slots_List.empty()) {
      std::cerr << "cfqk41 slots: " << Msg(5422) << "\n";
      exit_code = kExit_Stop;
      return;
    }
    TSlot_Session s(*device);
    for (const std::string& text : actions) {
      // A failure returns before Commit, so the session's edits are not saved.
      const std::string why = Apply(s, Parse_Action(text));
      if (!why.empty()) {
        std::cerr << "cfqk41 slots: " << text << ": " << why << "; nothing saved\n";
        exit_code = kExit_Stop;
        return;
      }
    }
    if (!actions.empty()) {
      const TSlot_Session::TResult r = s.Commit();
      // A failed check gives kExit_Problems rather than kExit_Stop.
      if (!r.Check.Passed) {
        std::cerr << "cfqk41 slots: " << r.Check.Text << "; nothing saved\n";
        exit_code = kExit_Problems;
        return;
      }
      // When Commit reports no change, nothing is written.
      if (r.Changed && !Save_After_Edit("slots", project, DevList, exit_code)) return;
    }
    // A new session is built over the device, so the listing shows the state after Commit.
    Show(TSlot_Session(*device));
    exit_code = kExit_Ok;
  });
});

}  // namespace

}  // namespace cfq::cli
