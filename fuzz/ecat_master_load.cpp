// EtherCAT_Master.xml on arbitrary bytes, loaded against real ESI files in the project's
// ESI_Files (a two-device file with slots, modules in a referenced module document and a
// CoE dictionary, and a second single-device file). Loading gives slaves or an error, never
// a crash or a hang; what was loaded saves, and saving it again after a reload gives the
// same bytes (nothing is lost or changed by a round trip).

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "ecat/ecat_master.h"
#include "ecat/ecat_paths.h"

namespace {

namespace fs = std::filesystem;

// The first device has a CoE dictionary, a fixed RxPdo, two TxPdos (the second with no Sm), an
// init command and a slot whose module idents #x10 and #x20 are the two modules of kModules. Its
// InfoReference names modules.xml, which Project writes beside it in the same ESI folder. The
// second device has inputs only.
constexpr const char* kMulti_Esi = R"(<?xml version="1.0"?>
<EtherCATInfo><InfoReference>modules.xml</InfoReference>
  <Vendor><Id>#x00000abc</Id><Name>Fuzz Vendor</Name></Vendor>
  <Descriptions>
    <Devices>
      <Device>
        <Type ProductCode="#X00001234" RevisionNo="#x00020001">C1</Type>
        <Name>Coupler</Name>
        <Profile><Dictionary>
          <DataTypes>
            <DataType><Name>UDINT</Name><BitSize>32</BitSize></DataType>
            <DataType><Name>UINT</Name><BitSize>16</BitSize></DataType>
          </DataTypes>
          <Objects>
            <Object><Index>#x1000</Index><Name>Device type</Name><Type>UDINT</Type><BitSize>32</BitSize><Flags><Access>ro</Access></Flags></Object>
            <Object><Index>#x2000</Index><Name>Counter</Name><Type>UINT</Type><BitSize>16</BitSize><Flags><Access>rw</Access><PdoMapping>T</PdoMapping></Flags></Object>
            <Object><Index>#x2001</Index><Name>Setpoint</Name><Type>UINT</Type><BitSize>16</BitSize><Flags><Access>wo</Access><PdoMapping>R</PdoMapping></Flags></Object>
          </Objects>
        </Dictionary></Profile>
        <Sm StartAddress="#x1000" ControlByte="#x26" Enable="1">MBoxOut</Sm>
        <Sm StartAddress="#x1080" ControlByte="#x22" Enable="1">MBoxIn</Sm>
        <Sm StartAddress="#x1100" ControlByte="#x64" Enable="1">Outputs</Sm>
        <Sm StartAddress="#x1180" ControlByte="#x20" Enable="1">Inputs</Sm>
        <RxPdo Fixed="1" Sm="2"><Index>#x1600</Index><Name>Out</Name>
          <Entry><Index>#x7000</Index><SubIndex>1</SubIndex><BitLen>8</BitLen><Name>O1</Name><DataType>USINT</DataType></Entry>
        </RxPdo>
        <TxPdo Sm="3"><Index>#x1A00</Index><Name>In</Name>
          <Entry><Index>#x6000</Index><SubIndex>1</SubIndex><BitLen>1</BitLen><Name>I1</Name><DataType>BOOL</DataType></Entry>
          <Entry><Index>#x6000</Index><SubIndex>2</SubIndex><BitLen>1</BitLen><Name>I2</Name><DataType>BOOL</DataType></Entry>
        </TxPdo>
        <TxPdo><Index>#x1A01</Index><Name>Extra</Name>
          <Entry><Index>#x6001</Index><SubIndex>1</SubIndex><BitLen>16</BitLen><Name>X</Name><DataType>UINT</DataType></Entry>
        </TxPdo>
        <Mailbox><CoE SdoInfo="true" PdoAssign="true"><InitCmd><Index>#x8000</Index><SubIndex>1</SubIndex><Data>0100</Data></InitCmd></CoE></Mailbox>
        <Slots>
          <Slot MinInstances="0" MaxInstances="2"><Name>Module</Name>
            <ModuleIdent Default="1">#x10</ModuleIdent><ModuleIdent>#x20</ModuleIdent></Slot>
          <ModulePdoGroup Alignment="2">1</ModulePdoGroup>
        </Slots>
      </Device>
      <Device>
        <Type ProductCode="#x5" RevisionNo="#x1">P1</Type>
        <Name>Plain</Name>
        <Sm StartAddress="#x1000" ControlByte="#x20" Enable="1">Inputs</Sm>
        <TxPdo Sm="3"><Index>#x1A00</Index><Name>In</Name>
          <Entry><Index>#x6000</Index><SubIndex>1</SubIndex><BitLen>8</BitLen><Name>B</Name><DataType>USINT</DataType></Entry>
        </TxPdo>
      </Device>
    </Devices>
  </Descriptions>
</EtherCATInfo>
)";

// The module document named by kMulti_Esi's InfoReference. It has one module for each slot ident:
// #x10 brings a TxPdo and #x20 an RxPdo.
constexpr const char* kModules = R"(<?xml version="1.0"?>
<EtherCATModule><Modules>
  <Module><Type ModuleIdent="#x10">MI</Type><Name>In module</Name>
    <TxPdo Sm="3"><Index>#x1A10</Index><Name>MIn</Name>
      <Entry><Index>#x6010</Index><SubIndex>1</SubIndex><BitLen>8</BitLen><Name>M</Name><DataType>USINT</DataType></Entry>
    </TxPdo>
  </Module>
  <Module><Type ModuleIdent="#x20">MO</Type><Name>Out module</Name>
    <RxPdo Sm="2"><Index>#x1610</Index><Name>MOut</Name>
      <Entry><Index>#x7010</Index><SubIndex>1</SubIndex><BitLen>8</BitLen><Name>N</Name><DataType>USINT</DataType></Entry>
    </RxPdo>
  </Module>
</Modules></EtherCATModule>
)";

// A second vendor's file with one device, fixed PDOs only, and no slots or dictionary.
constexpr const char* kSingle_Esi = R"(<?xml version="1.0"?>
<EtherCATInfo>
  <Vendor><Id>7</Id><Name>Other</Name></Vendor>
  <Descriptions><Devices><Device>
    <Type ProductCode="#x10008" RevisionNo="#x10000">IO8</Type>
    <Name>IO 8</Name>
    <Sm StartAddress="#x1000" ControlByte="#x24" Enable="1">Outputs</Sm>
    <Sm StartAddress="#x1100" ControlByte="#x20" Enable="1">Inputs</Sm>
    <RxPdo Fixed="1" Sm="0"><Index>#x1600</Index><Name>Out</Name>
      <Entry><Index>#x7000</Index><SubIndex>1</SubIndex><BitLen>8</BitLen><Name>Q</Name><DataType>USINT</DataType></Entry>
    </RxPdo>
    <TxPdo Fixed="1" Sm="1"><Index>#x1A00</Index><Name>In</Name>
      <Entry><Index>#x6000</Index><SubIndex>1</SubIndex><BitLen>8</BitLen><Name>I</Name><DataType>USINT</DataType></Entry>
    </TxPdo>
  </Device></Devices></Descriptions>
</EtherCATInfo>
)";

void Write(const fs::path& file, const std::string& bytes) {
  // Binary mode and truncation keep the file byte for byte what the input was, including NULs and
  // CR characters, with nothing left from a longer earlier input.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Two project folders sharing the same ESI files: one for the input, one for the round trip.
fs::path Project(int n) {
  // Built once per process, on the first call. Every later input reuses the same folders, and only
  // the EtherCAT_Master.xml files in them are rewritten.
  static const fs::path root = [] {
    std::string templ = "/tmp/cfq-fuzz-XXXXXX";
    // Without a folder nothing can be loaded, so the process stops at once instead of running
    // every input against missing files.
    if (!::mkdtemp(templ.data())) __builtin_trap();
    // Both projects get identical ESI files, so a configuration saved from a and loaded in b
    // refers to the same devices and modules.
    for (const char* p : {"a", "b"}) {
      const fs::path esi = cfq::Project_ESI_Folder(fs::path(templ) / p);
      fs::create_directories(esi);
      Write(esi / "multi.xml", kMulti_Esi);
      Write(esi / "modules.xml", kModules);
      Write(esi / "io8.xml", kSingle_Esi);
    }
    return fs::path(templ);
  }();
  // 0 gives the input project a; any other n gives b.
  return root / (n == 0 ? "a" : "b");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path a = Project(0);
  const fs::path b = Project(1);
  // The fuzz input replaces a's master file whole. B's master file is written only below, from
  // what a loaded.
  Write(cfq::EtherCAT_Master_File_Of(a), std::string(reinterpret_cast<const char*>(data), size));
  cfq::TDevList loaded;
  // One cache serves both loads of this input. It is declared per input, so nothing decoded for an
  // earlier input is reused.
  cfq::TESI_Cache cache;
  try {
    (void)cfq::Load_Configuration(a, loaded, cache);
  } catch (const std::exception&) {  // not a master configuration: refused as a whole
    return 0;
  }
  (void)cfq::Check_Configuration(loaded);
  // The check's result is ignored: only a crash or a hang inside it counts. The first save is the
  // reference that the reload must reproduce.
  const std::string first = cfq::Configuration_Bytes(loaded);
  // Written to b so that the reload reads a different file that points at the same ESI files.
  Write(cfq::EtherCAT_Master_File_Of(b), first);
  cfq::TDevList again;
  // This load is not inside a try. A throw here leaves the fuzz target uncaught and ends the
  // process, which the fuzzer records as a crash, because the program's own output must always
  // load.
  const cfq::TLoad_Report report = cfq::Load_Configuration(b, again, cache);
  // What the program saved it must load whole and save unchanged.
  if (!report.Skipped.empty() || again.size() != loaded.size() || cfq::Configuration_Bytes(again) != first)
    __builtin_trap();
  return 0;
}
