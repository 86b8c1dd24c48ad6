/*
 * Registers the add-slave subcommand. It loads a project for editing under a project lock, adds
 * one device of an ESI file as the last slave of the device list, applies the Node Address,
 * Mnemonic and enable flag from the options, and saves EtherCAT_Master.xml. The device index and
 * the replace answer reach Add_EtherCAT_Slave through two callbacks built from the options. Each
 * failure case in the switch prints to stderr, sets kExit_Stop and returns before the save, so the
 * file is written only after an Added result.
 */
#include <iostream>
#include <optional>

#include "cli/commands.h"
#include "cli/slave_edit.h"
#include "common/atomic_file.h"
#include "ecat/ecat_master.h"
#include "lang/message_table.h"

namespace cfq::cli {

namespace {

TCommand_Registrar reg(45, [](CLI::App& app, int& exit_code) {
  auto* cmd = app.add_subcommand("add-slave",
                                 "Add an EtherCAT slave from an ESI file to a project's EtherCAT_Master.xml, "
                                 "copying the file and its references into the project's ESI_Files folder once it has decoded");
  // The options are static because CLI11 keeps references to them and fills them when the callback
  // runs, long after this registration lambda has returned.
  static std::string project;
  static std::string esi_file;
  // -1 stands for "no --device given". The chooser below treats it as out of range and lists the
  // devices instead of picking one.
  static int device = -1;
  cmd->add_option("PROJECT", project, "The project folder")->required();
  cmd->add_option("ESI_FILE", esi_file, "The ESI file of the slave")->required();
  cmd->add_option("--device", device, "Index (from 0) of the device when the file describes several");
  static bool replace = false;
  cmd->add_flag("--replace", replace,
                "Replace a different file of the same name in ESI_Files that other slaves use (a newer revision)");
  // Without these the slave is added as the window adds it: enabled, Node Address and
  // Mnemonic empty (the check then asks for the Node Address).
  static std::optional<std::string> node_address;
  static std::string mnemonic;
  static bool disabled = false;
  // Because node_address is an optional, leaving out --node-address leaves the Node Address
  // untouched. An empty Mnemonic, in contrast, is still written below.
  cmd->add_option("--node-address", node_address, "The slave's Node Address, 0 to 65535");
  cmd->add_option("--mnemonic", mnemonic, "The slave's Mnemonic");
  cmd->add_flag("--disabled", disabled, "Add the slave disabled");
  cmd->callback([&exit_code] {
    Build_Message_Table();
    // Rejects a bad --node-address before anything is loaded; exit_code is passed in and is not
    // set again here.
    if (!Node_Address_Accepted("add-slave", node_address, exit_code)) return;
    const std::filesystem::path folder = project;
    TDevList DevList;
    TESI_Cache cache;
    // Saving after a load that left slaves out would drop them from the file: refuse instead.
    TProject_Lock lock;
    // The lock is a local handed to Load_For_Edit by pointer, so it is held until the callback
    // returns and covers the save below.
    if (!Load_For_Edit("add-slave", project, DevList, cache, exit_code, &lock)) return;

    bool device_missing = false;
    // Add_EtherCAT_Slave calls this with the file's devices. When --device fits, it answers that
    // index. Otherwise it prints every device with its index and returns no choice. For example,
    // with 3 devices and no --device, it prints [0] to [2]; --device 2 with 2 devices does the
    // same. device_missing records that the list was printed, so the Cancelled case does not add a
    // second message.
    const TChoose_Device choose = [&device_missing](const std::vector<TDevice_Choice>& devices) -> std::optional<int> {
      if (device >= 0 && static_cast<std::size_t>(device) < devices.size()) return device;
      device_missing = true;
      std::cerr << "cfqk41 add-slave: the file describes " << devices.size()
                << " devices; choose one with --device N:\n";
      for (std::size_t i = 0; i < devices.size(); ++i)
        std::cerr << "  [" << i << "] " << devices[i].Device_Name << "\n";
      return std::nullopt;
    };
    const TAdd_Result r =
        Add_EtherCAT_Slave(DevList, esi_file, folder, cache, choose, [](const std::string&, int) { return replace; });
    switch (r.Kind) {
      case TAdd_Result::TKind::Added:
        break;
      case TAdd_Result::TKind::Missing_References:
        std::cerr << "cfqk41 add-slave: " << Msg(r.Message) << " (" << r.Error << ")\n";
        exit_code = kExit_Stop;
        return;
      case TAdd_Result::TKind::Cancelled:
        if (!device_missing) std::cerr << "cfqk41 add-slave: no device chosen\n";
        exit_code = kExit_Stop;
        return;
      case TAdd_Result::TKind::Not_Decoded:
      case TAdd_Result::TKind::Copy_Failed:
      case TAdd_Result::TKind::Bad_Name:
      case TAdd_Result::TKind::Replace_Refused:
        std::cerr << "cfqk41 add-slave: " << r.Error << "\n";
        exit_code = kExit_Stop;
        return;
    }
    // The new slave is the last entry (DevList.back() below reads it too). With 3 slaves before
    // the add, the list holds 4 and the index is 3.
    const int added_index = static_cast<int>(DevList.size()) - 1;
    if (node_address) Set_Slave_NodeAddress(DevList, added_index, *node_address);
    // The Mnemonic is always set, so an omitted --mnemonic stores an empty one, as the window
    // does.
    Set_Slave_Mnemonic(DevList, added_index, mnemonic);
    Set_Slave_Enable(DevList, added_index, !disabled);
    try {
      // A TFile_Error from the write is reported and ends with kExit_Stop; nothing else is caught
      // here.
      Save_Configuration(EtherCAT_Master_File_Of(folder), DevList);
    } catch (const TFile_Error& e) {
      std::cerr << "cfqk41 add-slave: " << e.what() << "\n";
      exit_code = kExit_Stop;
      return;
    }
    const TESI_File& added = *DevList.back();
    // The slave number is the list size, counted from 1 like the SLAVES numbers of assign. A slave
    // whose Device() is null prints an empty name.
    std::cout << "Added slave " << DevList.size() << ": " << (added.Device() ? added.Device()->Name : std::string())
              << " (" << added.ESIFileName << ", device " << added.DeviceIndex << ")\n";
    exit_code = kExit_Ok;
  });
});

}  // namespace

}  // namespace cfq::cli
