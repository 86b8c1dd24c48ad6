#pragma once
// The configuration compiler: the three project files of a project folder in, the two bank
// images out. Compiling only reads; Write_Bank_Files is the only step that writes.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "compiler/bank_format.h"
#include "compiler/ethercat_image.h"
#include "compiler/modbus_records.h"

namespace cfq {

struct TCompile_Result {
  TBytes bank1;  // the parameter image, 2048 bytes
  TBytes bank2;  // the rule table, then the EtherCAT image
  std::uint32_t checksum = 0;
  std::uint32_t slave_count = 0;
  std::size_t rule_count = 0;  // enabled Modbus rules
  std::vector<TEtherCAT_Master_Device> devices;
  TModbus_Rule_Table rules;
};

// Compiles the project in `project_folder` from ParGen.xml, EtherCAT_Master.xml and
// ModbusTCPM_SetAccess.xml; a missing file is not an error. Throws TCompile_Stop with a
// message for the user when a file is not well-formed, lacks a required element or
// attribute, or the images would not fit the converter; TFile_Error (TPath_Outside) when a
// project file is a link leading outside the project.
TCompile_Result Compile_Configuration(const std::filesystem::path& project_folder);

// bin/bank1.bin and bin/bank2.bin of the project (bin is created when missing).
std::filesystem::path Bank1_File(const std::filesystem::path& project_folder);
std::filesystem::path Bank2_File(const std::filesystem::path& project_folder);

// Writes both bank files together: both are complete or both keep their previous content.
// Throws TFile_Error naming the file that could not be written, or when "bin" or a bank file
// leads outside the project; every file is checked before either is replaced.
void Write_Bank_Files(const std::filesystem::path& project_folder, const TCompile_Result& result);

}  // namespace cfq
