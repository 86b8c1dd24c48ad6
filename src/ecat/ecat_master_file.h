#pragma once
// EtherCAT_Master.xml as written: one plain record per EtherCAT_Device with every element
// the file holds, texts exactly as they stand. Reading never interprets a value; loading the
// configuration (ecat_master.h) decides what each text means for a slave.
//
// Reading is forgiving below the root: an element that is missing or holds something else
// than a text is taken as absent (the optional fields below stay empty), unknown elements are
// ignored, and a damaged slave never costs the others. Only a file that cannot be read, is
// not well-formed XML or whose root is not EtherCAT_Master is refused, so that saving over it
// cannot destroy what it holds.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cfq {

struct TSaved_Selected_Module {
  std::optional<std::string> Name_Module, Name_Class, Name_Description, Name;
};

struct TSaved_Slot_Conf {
  std::vector<TSaved_Selected_Module> Selected_Modules;
};

// The six values of one sync manager (Start_Address_In ... Enable_In or the _Out ones).
struct TSaved_SM {
  std::string Start_Address, Min_Size, Max_Size, Default_Size, Control_Byte, Enable;
};

struct TSaved_SM_Conf {
  std::optional<TSaved_SM> In, Out;  // empty: the device has no such sync manager
};

struct TSaved_PDO_Map {
  std::optional<std::string> PDO_Map_Select;
  std::vector<std::optional<std::string>> Removed;  // one per Entry of Entry_List
  std::vector<std::string> Add_PDO;                 // the Index texts
};

struct TSaved_PDO_Mapping {
  std::vector<TSaved_PDO_Map> Inputs;   // TxPdo
  std::vector<TSaved_PDO_Map> Outputs;  // RxPdo
};

struct TSaved_PD_Entry {
  std::string Original_Index, Index, SubIndex, Name, Datatype, Bit_Len;
  std::optional<std::string> Position, StartBit, Mnemonic;
};

struct TSaved_PD {
  std::optional<std::string> Is_Slot;
  std::string Slot_Number, Slot_Instance_Number, Fixed, Mandatory, Original_Index, Index, Name;
  std::vector<TSaved_PD_Entry> Entry_List;
};

struct TSaved_CoE_Object {
  std::optional<std::string> Enable;
  std::string Index, SubIndex, Name, Type, BitLength, BitOffset, Access;
  std::optional<std::string> PositionRead, BitAddressRead, TimeRead, PositionWrite, BitAddressWrite, OnChangeWrite,
      OnCMDWrite, OnTimerWrite, TimeWrite, Mnemonic;
};

struct TSaved_InitCmd {
  std::string Index, SubIndex, Data;
};

struct TSaved_CoE {
  std::string SdoInfo, PdoAssign, PdoConfig, PdoUpload, CompleteAccess, SegmentedSdo, DiagHistory,
      SdoUploadWithMaxLength, TimeDistribution, EdsFile, DS402Channels;
  std::optional<std::vector<TSaved_CoE_Object>> CoE_Object_List;
  std::vector<TSaved_InitCmd> InitCmd_List;
};

struct TSaved_Device {
  std::optional<std::string> ESI_FileName;
  std::string Vendor_Name, Vendor_ID;
  std::vector<std::string> Info_References;
  std::optional<std::string> Device_Index, Enable;
  std::string Device_Name, Product_Code, Revision_Number;
  std::optional<std::string> Node_Address, Mnemonic;
  std::string Alignment;
  std::optional<std::vector<TSaved_Slot_Conf>> Slots_Conf;
  TSaved_SM_Conf ProcessData_Conf, Mailbox_Conf;
  std::optional<TSaved_PDO_Mapping> PDO_Mapping;
  std::optional<std::vector<TSaved_PD>> ProcessData_List_Input, ProcessData_List_Output;
  std::optional<TSaved_CoE> CoE;  // empty: the device's mailbox declares no CoE
};

struct TSaved_Master {
  std::vector<TSaved_Device> Devices;  // EtherCAT_List_Devices, in order
};

// The largest EtherCAT_Master.xml read. Every CoE row of every slave is written, so a
// configuration of many large drives goes well beyond the bound of other files; a file the
// program saved must load again.
constexpr std::uintmax_t kMax_Master_Read_Size = std::uintmax_t{2} << 30;

// What to read: everything, or only what a slave gets back on loading (the texts rebuilt from
// the ESI file then stay empty and the init commands are not read).
enum class TSaved_Read { Everything, User_Values };

// Reads `file`; a missing file gives no devices, and so does a root without
// EtherCAT_List_Devices. Throws TFile_Error when the file cannot be read and TXml_Error when
// it is not well-formed or its root is not EtherCAT_Master.
TSaved_Master Read_EtherCAT_Master(const std::filesystem::path& file, TSaved_Read what = TSaved_Read::Everything);
TSaved_Master Read_EtherCAT_Master_Bytes(const std::string& bytes, const std::string& name,
                                         TSaved_Read what = TSaved_Read::Everything);

// The devices of a file one at a time, so that a caller holds one record, not all of them:
// the file is read in chunks and only the current record is parsed. It is checked as
// Read_EtherCAT_Master checks it and refused alike, by the constructor or, for a fault met
// further on, by Next (at the latest the call that returns false); a caller that has kept
// earlier records drops them then.
class TSaved_Master_Reader {
 public:
  TSaved_Master_Reader(const std::filesystem::path& file, TSaved_Read what);
  TSaved_Master_Reader(const std::string& bytes, const std::string& name, TSaved_Read what);
  ~TSaved_Master_Reader();
  TSaved_Master_Reader(const TSaved_Master_Reader&) = delete;
  TSaved_Master_Reader& operator=(const TSaved_Master_Reader&) = delete;

  // The next EtherCAT_Device of the list into `device`; false after the last.
  bool Next(TSaved_Device& device);

 private:
  void Start(const std::string& name);
  struct TState;
  std::unique_ptr<TState> state_;
};

// The document: UTF-8 with a declaration, every element in the fixed order; absent optional
// values are not written.
std::string EtherCAT_Master_Bytes(const TSaved_Master& master);

// Writes the document through the atomic writer, a piece at a time; throws TFile_Error. A
// document of more than `max_size` bytes (one the readers would refuse) is refused and nothing
// is written: the file stays as it was.
void Write_EtherCAT_Master(const std::filesystem::path& file, const TSaved_Master& master,
                           std::uintmax_t max_size = kMax_Master_Read_Size);

}  // namespace cfq
