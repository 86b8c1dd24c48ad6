/*
 * Runs the compile in a fixed order and writes its two bank files. The parameter image and the
 * rule table start from their reset state; ParGen.xml fills the image, then the EtherCAT list and
 * the Modbus rules are built. The table and image addresses and the slave count are patched into
 * the image before the checksum is stored, so the checksum covers every byte written before it.
 * bank2 is the rule table from offset 0 with the EtherCAT image appended where the table ends.
 */
#include "compiler/compiler.h"

#include "project/workspace.h"
#include "common/atomic_file.h"
#include "common/project_path.h"
#include "compiler/parameter_image.h"
#include "lang/message_table.h"

namespace cfq {

TCompile_Result Compile_Configuration(const std::filesystem::path& project_folder) {
  TCompile_Result r;
  TBytes image = Reset_Parameter_Image();
  Reset_Modbus_Records(r.rules);

  // Every project file is checked to lie inside the project before any of them is read, so a link
  // leading outside stops the compile before any reading starts.
  for (const char* name : {kParGen_File_Name, kEtherCAT_Master_File_Name, kModbus_Rules_File_Name})
    (void)Inside_Project(project_folder, project_folder / name);
  Read_ParGen(project_folder / kParGen_File_Name, image);
  Put_U32(image, kParameter_Off_Modbus_Table, kModbus_Table_Address);
  Put_U32(image, kParameter_Off_EtherCAT_Image, kEtherCAT_Image_Address);

  r.slave_count = Build_EtherCAT_List(project_folder / kEtherCAT_Master_File_Name, kEtherCAT_Image_Address, r.devices);
  Put_U32(image, kParameter_Off_Slave_Count, r.slave_count);

  Read_Modbus_Rules(project_folder / kModbus_Rules_File_Name, r.rules);
  r.rule_count = r.rules.used;

  // Must come after every Put_U32 into the image; a write after it would leave the stored checksum
  // stale.
  Store_Parameter_Checksum(image);
  r.checksum = Parameter_Image_Checksum(image);
  r.bank1 = std::move(image);

  // The rule table is written from offset 0; the returned end is where the EtherCAT image is
  // appended.
  std::size_t end = Write_Modbus_Records(r.rules, r.bank2, 0);
  end = Write_EtherCAT_Image(r.devices, r.bank2, end);
  // The list builder refuses an image that does not fit; this only guards that promise.
  if (end > kBank2_Capacity)
    throw TCompile_Stop(Msg_Format(2127, {std::to_string(end), std::to_string(kBank2_Capacity)}));
  return r;
}

std::filesystem::path Bank1_File(const std::filesystem::path& project_folder) {
  return project_folder / "bin" / "bank1.bin";
}

std::filesystem::path Bank2_File(const std::filesystem::path& project_folder) {
  return project_folder / "bin" / "bank2.bin";
}

void Write_Bank_Files(const std::filesystem::path& project_folder, const TCompile_Result& result) {
  const std::filesystem::path bin = project_folder / "bin";
  // Checked before the folder is made: a "bin" link leading elsewhere is not written through.
  (void)Inside_Project(project_folder, Bank1_File(project_folder));
  (void)Inside_Project(project_folder, Bank2_File(project_folder));
  std::error_code ec;
  // create_directories treats a folder that is already there as success; only a real failure sets
  // ec.
  std::filesystem::create_directories(bin, ec);
  if (ec) throw TFile_Error("Cannot create the folder " + Path_Text(bin) + ": " + ec.message());
  Write_Files_Atomic({{Bank1_File(project_folder), result.bank1}, {Bank2_File(project_folder), result.bank2}});
}

}  // namespace cfq
