/*
 * Registers the "slave" subcommand, which shows one slave's Enable, Node Address and Mnemonic and,
 * when options are given, sets them first. It checks the address, loads the project, taking the
 * lock only when something will change, and applies each given option by index. It saves once and
 * then prints the slave's fields. Each helper from slave_edit.h sets exit_code itself when it
 * stops.
 */
#include <iostream>
#include <optional>
#include <string>

#include "cli/commands.h"
#include "cli/slave_edit.h"
#include "lang/message_table.h"

namespace cfq::cli {

namespace {

// This number orders the subcommand within the sorted registry.
TCommand_Registrar reg(46, [](CLI::App& app, int& exit_code) {
  auto* cmd = app.add_subcommand("slave",
                                 "Show or set the Enable, Node Address and Mnemonic of one slave of a project's "
                                 "EtherCAT_Master.xml, as the devices list of the master dialog does");
  static std::string project;
  static int slave = 0;
  // These are optional so an absent option differs from a given one, for example "--mnemonic ''"
  // still sets an empty Mnemonic.
  static std::optional<std::string> node_address, mnemonic;
  static bool enable = false, disable = false;
  cmd->add_option("PROJECT", project, "The project folder")->required();
  cmd->add_option("SLAVE", slave, "The slave number, from 1")->required();
  cmd->add_option("--node-address", node_address, "The slave's Node Address, 0 to 65535");
  cmd->add_option("--mnemonic", mnemonic, "The slave's Mnemonic");
  auto* on = cmd->add_flag("--enable", enable, "Enable the slave");
  // CLI11 rejects both flags together at parse time, so below the value of `enable` alone is the
  // new state; --disable leaves it false.
  cmd->add_flag("--disable", disable, "Disable the slave")->excludes(on);
  cmd->callback([&exit_code] {
    Build_Message_Table();  // the devices list's column titles name the fields
    // The address is checked before loading, so a bad address stops without reading the project or
    // taking the lock.
    if (!Node_Address_Accepted("slave", node_address, exit_code)) return;
    const bool edits = node_address || mnemonic || enable || disable;
    TDevList DevList;
    TESI_Cache cache;
    // Showing alone reads; only a run that sets something may save.
    TProject_Lock lock;
    // The lock, when taken, lives until the callback returns, which covers the save.
    if (!Load_For_Edit("slave", project, DevList, cache, exit_code, edits ? &lock : nullptr)) return;
    TESI_File* device = Slave_For_Edit("slave", DevList, slave, exit_code);
    if (!device) return;
    // Slave_For_Edit has already checked the range, so slave 3 becomes index 2 in DevList.
    const int index = slave - 1;
    if (node_address) Set_Slave_NodeAddress(DevList, index, *node_address);
    if (mnemonic) Set_Slave_Mnemonic(DevList, index, *mnemonic);
    if (enable || disable) Set_Slave_Enable(DevList, index, enable);
    // If the save fails, Save_After_Edit has set exit_code and nothing is printed.
    if (edits && !Save_After_Edit("slave", project, DevList, exit_code)) return;
    // Device() may be null, in which case the name printed is empty.
    std::cout << "Slave " << slave << ": " << (device->Device() ? device->Device()->Name : std::string()) << " ("
              << device->ESIFileName << ", device " << device->DeviceIndex << ")\n"
              << "  " << Msg(5328) << ": " << (device->Enable ? "Y" : "N") << "\n"
              << "  " << Msg(5333) << ": " << device->NodeAddress << "\n"
              << "  " << Msg(5334) << ": " << device->Mnemonic << "\n";
    exit_code = kExit_Ok;
  });
});

}  // namespace

}  // namespace cfq::cli
