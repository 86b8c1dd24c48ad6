/*
 * Registers the assign subcommand. It loads a project under a lock and turns 1-based slave numbers
 * into indexes, or takes every enabled slave when none are given. Assign_Slaves then fills the
 * empty fields, using the project's saved rule values. A failed result prints its text and saves
 * nothing. Otherwise the project is saved only when at least one value was assigned.
 */
#include <iostream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/slave_edit.h"
#include "datamap/memory_map.h"
#include "lang/message_table.h"

namespace cfq::cli {

namespace {

TCommand_Registrar reg(48, [](CLI::App& app, int& exit_code) {
  auto* cmd = app.add_subcommand(
      "assign",
      "Fill the empty Position and Start Bit fields of EtherCAT slaves with free space of the converter's data arrays, "
      "as the master dialog's Assign and Assign All do: the slaves named, or every enabled one; saved only when "
      "every value found room");
  static std::string project;
  static std::vector<int> slaves;
  cmd->add_option("PROJECT", project, "The project folder")->required();
  cmd->add_option("SLAVES", slaves, "Slave numbers, from 1 (default: every enabled slave)");
  cmd->callback([&exit_code] {
    Build_Message_Table();
    TDevList DevList;
    TESI_Cache cache;
    TProject_Lock lock;
    if (!Load_For_Edit("assign", project, DevList, cache, exit_code, &lock)) return;
    std::vector<int> chosen;
    for (const int s : slaves) {
      // Each number is checked before it is used, so a bad one stops the command before any
      // assignment; slave 1 becomes index 0.
      if (!Slave_For_Edit("assign", DevList, s, exit_code)) return;
      chosen.push_back(s - 1);
    }
    // With no numbers given, disabled slaves are skipped, so an empty or all-disabled project
    // passes an empty list.
    if (slaves.empty())
      for (std::size_t s = 0; s < DevList.size(); ++s)
        if (DevList[s]->Enable) chosen.push_back(static_cast<int>(s));
    const TAssign_Result r = Assign_Slaves(DevList, chosen, Saved_Rule_Values(project));
    if (r.Failed) {
      std::cerr << "cfqk41 assign: " << r.Text << "\n";
      exit_code = kExit_Stop;
      return;
    }
    if (r.Assigned > 0 && !Save_After_Edit("assign", project, DevList, exit_code)) return;
    std::cout << r.Text << "\n";
    exit_code = kExit_Ok;
  });
});

}  // namespace

}  // namespace cfq::cli
