// The project-file readers on arbitrary bytes: the first byte picks the file, the rest is its
// content. Each reader gives a result or its own error, never a crash or a hang.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/xml_doc.h"
#include "compiler/compiler.h"
#include "modbus/modbus_rules.h"
#include "params/pargen.h"

namespace {

const std::filesystem::path& Folder() {
  static const std::filesystem::path folder = [] {
    std::string templ = "/tmp/cfq-fuzz-XXXXXX";
    if (!::mkdtemp(templ.data())) __builtin_trap();
    return std::filesystem::path(templ);
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const char* const names[] = {"ParGen.xml", "ModbusTCPM_SetAccess.xml", "EtherCAT_Master.xml"};
  const std::filesystem::path& folder = Folder();
  for (const char* n : names) std::filesystem::remove(folder / n);
  const char* name = names[data[0] % 3];
  {
    std::ofstream out(folder / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }
  try {
    switch (data[0] % 3) {
      case 0:
        (void)cfq::Controllo_Dati(cfq::Load_ParGen(folder / name));
        break;
      case 1:
        (void)cfq::Controllo_dati(cfq::Load_Modbus_Rules(folder / name).rules);
        break;
      default:
        break;
    }
  } catch (const cfq::TXml_Error&) {
  }
  try {
    (void)cfq::Compile_Configuration(folder);
  } catch (const std::exception&) {  // a stop
  }
  return 0;
}
