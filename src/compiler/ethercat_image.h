#pragma once
// The EtherCAT master image: EtherCAT_Master.xml turned into the device list, in which every
// variable part already carries the converter address where it will lie, then into bytes.

#include <cstdint>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/bank_format.h"
#include "ecat/ecat_master.h"

namespace cfq {

struct TEtherCAT_Master_SM_Conf {
  std::uint32_t start_address_in = 0, start_address_out = 0;
  std::uint32_t min_size_in = 0, max_size_in = 0, min_size_out = 0, max_size_out = 0;
  std::uint32_t def_size_in = 0, def_size_out = 0;
  std::uint8_t control_byte_in = 0, control_byte_out = 0, enable_in = 0, enable_out = 0;
};

struct TEtherCAT_Master_Entry {
  std::uint16_t index = 0;
  std::uint8_t subindex = 0;
  std::uint8_t type_ = 0;
  std::uint16_t bit_length = 0;
  std::uint16_t position = 0;
  std::uint8_t bit_address = 0;
};

struct TEtherCAT_Master_PD {
  std::uint8_t fixed = 0, is_slot = 0, mandatory = 0, Alignment = 0;
  std::uint16_t index = 0;
  std::uint32_t n_entry = 0;
  std::vector<TEtherCAT_Master_Entry> entry;
  std::uint32_t entry_Address = 0;
};

struct TEtherCAT_Master_Object {
  std::uint16_t index = 0;
  std::uint8_t subindex = 0;
  std::uint8_t access = 0;
  std::uint32_t bit_size = 0, bit_offset = 0;
  std::uint16_t position_read = 0, position_write = 0;
  std::uint8_t bit_address_read = 0, bit_address_write = 0;
  std::uint8_t options_write = 0;
  std::uint32_t time_read = 0, time_write = 0;
};

struct TEtherCAT_Master_Init_Command {
  std::uint16_t index = 0;
  std::uint8_t subindex = 0;
  std::uint32_t data_length = 0;
  std::string data;  // data_length bytes
  std::uint32_t dataAddress = 0;
};

struct TEtherCAT_Master_CoE {
  std::uint8_t SdoInfo = 0, PdoAssign = 0, PdoConfig = 0, PdoUpload = 0, CompleteAccess = 0,
               SegmentedSdo = 0, DiagHistory = 0, SdoUploadWithMaxLength = 0, TimeDistribution = 0;
  std::string EdsFile;  // one byte per character
  bool EdsFileExists = false;
  std::uint32_t EdeFileAddress = 0;
  std::uint32_t DS402Channels = 0;
  std::uint32_t n_object = 0;
  std::vector<TEtherCAT_Master_Object> ObjectList;
  std::uint32_t ObjectListAddress = 0;
  std::uint32_t n_init_command = 0;
  std::vector<TEtherCAT_Master_Init_Command> init_command;
  std::uint32_t init_command_address = 0;
};

struct TEtherCAT_Master_Device {
  std::uint32_t vendor_id = 0, product_code = 0, revision_number = 0, node_address = 0;
  TEtherCAT_Master_SM_Conf pd_conf, mailbox_conf;
  std::uint32_t n_pd_in = 0, n_pd_out = 0;
  std::vector<TEtherCAT_Master_PD> ProcessDataIn, ProcessDataOut;
  std::uint32_t ProcessDataInAdd = 0, ProcessDataOutAdd = 0;
  TEtherCAT_Master_CoE CoE;
};

constexpr std::size_t kDevice_Entry_Size = 140;
constexpr std::size_t kPD_Record_Size = 16;
constexpr std::size_t kEntry_Record_Size = 12;
constexpr std::size_t kObject_Record_Size = 28;
constexpr std::size_t kInit_Command_Record_Size = 12;

// The Datatype names in code order: BIT has code 1.
inline constexpr std::string_view kEtherCAT_Data_Type_Names[] = {"BIT",  "SINT",  "INT",     "DINT",  "USINT",
                                                                  "UINT", "UDINT", "FLOAT32", "STRING"};

// Data type code of an entry's Datatype text (upper-cased, exact): BIT 1 .. STRING 9, else 1.
std::uint8_t EtherCAT_Data_Type_Code(std::string_view datatype);

// Access code of a CoE object's Access text (upper-cased, trimmed): RO 2, WO 1, else 3.
std::uint8_t EtherCAT_Access_Code(std::string_view access);

// Reads EtherCAT_Master.xml into `list` (one device per enabled slave) and returns the slave
// count; a missing file gives 0. Addresses start at `base`; an image that would end beyond
// `end_limit` is refused. Throws TCompile_Stop.
std::uint32_t Build_EtherCAT_List(const std::filesystem::path& file, std::uint32_t base,
                                  std::vector<TEtherCAT_Master_Device>& list,
                                  std::uint64_t end_limit = std::uint64_t{kBank2_Address} + kBank2_Capacity);

// The most bytes the image may take: bank2 after the Modbus rule table.
constexpr std::size_t kEtherCAT_Image_Room = kBank2_Capacity - kEtherCAT_Image_Position;

// The bytes the EtherCAT image of `DevList` takes once saved and compiled, counted by the
// rules Build_EtherCAT_List counts the saved file by; the editors' checks foresee with it an
// image the compiler would refuse.
std::uint64_t EtherCAT_Image_Size(const TDevList& DevList);
// Why an image of `size` bytes cannot be compiled (message 2128); empty when it fits.
std::string EtherCAT_Image_Room_Fault(std::uint64_t size);

// Writes the image of `list` into `bank2` at `position` and returns the position after it.
std::size_t Write_EtherCAT_Image(const std::vector<TEtherCAT_Master_Device>& list, TBytes& bank2,
                                 std::size_t position);

// An EtherCAT image decoded back, for the inspector.
struct TEtherCAT_Image_Report {
  std::size_t slave_count = 0;
  bool count_inferred = false;  // taken from the first device's input PDO address
  std::vector<TEtherCAT_Master_Device> devices;
  std::vector<std::string> problems;  // addresses outside the image and other damage
};

// Decodes `image` (the bytes from bank2 offset 0x8000) whose first byte lies at `base`. The
// slave count is inferred when not given. Never reads outside `image`.
TEtherCAT_Image_Report Read_EtherCAT_Image(std::string_view image, std::uint32_t base,
                                           std::optional<std::size_t> slave_count = std::nullopt);

}  // namespace cfq
