/*
 * Provides a temporary project for the EtherCAT master tests, plus the text of an ESI file that
 * describes two devices. When a TEcat_Project is built, it creates the project's ESI folder and
 * writes that text there as multi.xml. The path helpers all start from the same temporary folder,
 * so the project, ESI folder and master file always agree. Add goes through the real add path with
 * a chooser that always picks a fixed device, and it shares the public cache with any later loads.
 */
#pragma once
// A small project with ESI files for the master configuration tests.

#include <filesystem>
#include <stdexcept>
#include <string>

#include "ecat/ecat_master.h"
#include "ecat/ecat_paths.h"
#include <gtest/gtest.h>

#include "support/test_support.h"

namespace cfq::test {

// Two devices. Coupler: a slot of two instances (modules #x10 with an input PDO, #x20 with an
// output PDO; default #x10), input PDOs #x1A00 (two entries, Sm 3) and #x1A01 (no Sm, so not
// selected), output PDO #x1600, CoE with an init command and a dictionary of three objects
// (#x2000 mappable into inputs, #x2001 into outputs). Plain: one input PDO, no mailbox.
inline std::string Multi_Device_Esi(const std::string& info_reference = "") {
  // The reference text is placed right after the opening EtherCATInfo tag, and the default empty
  // string leaves no reference. The product code keeps its "#X" prefix, which the selection dialog
  // is expected to show exactly as written.
  return R"(<?xml version="1.0"?>
<EtherCATInfo>)" + info_reference + R"(
  <Vendor><Id>#x00000abc</Id><Name>Test Vendor</Name></Vendor>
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
        <Sm StartAddress="#x1200" ControlByte="#x20" Enable="1">inputs</Sm>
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
    <Modules>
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
    </Modules>
  </Descriptions>
</EtherCATInfo>
)";
}

// A project folder holding ESI_Files/multi.xml (Multi_Device_Esi).
class TEcat_Project {
 public:
  TEcat_Project() {
    // create_directories makes the project folder and the ESI folder beneath it in one call. This
    // must happen before the write, because every test expects multi.xml to be present from
    // construction.
    std::filesystem::create_directories(esi());
    Write_Bytes(esi() / "multi.xml", Multi_Device_Esi());
  }
  // Every path is rooted in dir_, so a project, its files and the siblings made with operator/ all
  // live in one temporary tree.
  std::filesystem::path project() const { return dir_ / "project"; }
  std::filesystem::path esi() const { return Project_ESI_Folder(project()); }
  std::filesystem::path master() const { return EtherCAT_Master_File_Of(project()); }
  // This names a path beside the project folder rather than inside it. For example, p /
  // "elsewhere" gives a place outside the project that link targets can point to.
  std::filesystem::path operator/(const std::string& name) const { return dir_ / name; }

  // Adds device `device` of ESI_Files/`file`; fails the test unless it was added.
  TESI_File& Add(TDevList& list, int device = 0, const std::string& file = "multi.xml") {
    // The chooser ignores the devices it is offered and returns the captured index. In multi.xml,
    // 0 is Coupler and 1 is Plain.
    const TAdd_Result r = Add_EtherCAT_Slave(list, esi() / file, project(), cache,
                                             [device](const std::vector<TDevice_Choice>&) { return device; });
    // Any result other than Added throws with the returned error text. GoogleTest reports the
    // uncaught exception as a failure of the test.
    if (r.Kind != TAdd_Result::TKind::Added) throw std::runtime_error("not added: " + r.Error);
    // This is the entry Add_EtherCAT_Slave appended to list. The reference stays usable only while
    // list keeps that entry.
    return *list.back();
  }

  // The cache is public so tests can pass the same one to Load_Configuration.
  TESI_Cache cache;

 private:
  TTemp_Dir dir_;
};

}  // namespace cfq::test
