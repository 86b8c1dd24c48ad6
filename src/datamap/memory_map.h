#pragma once
// The data map: where every value of a project lives in the converter's two data arrays.
//
// Values the converter stores (process data inputs, CoE reads, Modbus read rules) lie in the
// input array; values it sends (process data outputs, CoE writes, Modbus write rules) are read
// from the output array. EtherCAT values may use bytes 0 .. 1999, Modbus rules 0 .. 1499.
// Disabled slaves, disabled CoE objects and disabled rules are not in the map.
//
// Use: collect the values (Map_Values_* from the editors' state or the saved files), build
// the map with Build_Memory_Map, read its Regions and Findings. Assign_Positions fills empty
// Position / Start Bit texts of chosen values with free space; the callers write them back.
// Every text meant for a user (owner names, findings, assign messages) comes from the
// message table.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ecat/ecat_master.h"
#include "ecat/ecat_master_file.h"
#include "modbus/modbus_rules.h"

namespace cfq {

inline constexpr int kEtherCAT_Array_Last_Byte = 1999;
inline constexpr int kModbus_Array_Last_Byte = 1499;
// The picture covers the larger side.
inline constexpr int kMap_Array_Bytes = kEtherCAT_Array_Last_Byte + 1;
inline constexpr int kMap_Strip_Bytes = 16;

enum class TMap_Array { Input, Output };
enum class TMap_Source { EtherCAT, CoE, Modbus };

// One value that addresses an array: a process data entry, one direction of a CoE object or
// a Modbus rule, with its placement texts as typed.
struct TMap_Value {
  TMap_Array Array = TMap_Array::Input;
  TMap_Source Source = TMap_Source::EtherCAT;
  int Slave = -1;          // EtherCAT and CoE: index of the slave in the list (from 0)
  int Row = 0;             // entry row in the input/output list, CoE object row, rule row (from 1)
  std::string Slave_Name;  // the slave's mnemonic, else its device name
  std::string Name;        // PDO_entry, "index:subindex name", or "IP type address"
  std::string Mnemonic;
  std::string Position, Start_Bit;
  bool Uses_Start_Bit = true;  // Modbus register rules start on their byte
  std::int64_t Bit_Len = 0;    // 0: unknown (a Modbus rule without a valid type or NPoint)
  int Last_Byte = kEtherCAT_Array_Last_Byte;  // the last byte this side of the array may use

  bool Stored() const { return Array == TMap_Array::Input; }
};

// A placed value: bits [First_Bit, End_Bit) of its array.
struct TMap_Region {
  std::size_t Value = 0;  // index into TMemory_Map::Values
  TMap_Array Array = TMap_Array::Input;
  int Byte = 0;
  int Start_Bit = 0;
  std::int64_t Bit_Len = 0;

  std::int64_t First_Bit() const { return std::int64_t{Byte} * 8 + Start_Bit; }
  std::int64_t End_Bit() const { return First_Bit() + Bit_Len; }
  // The last byte touched (the first byte for a value without bits).
  std::int64_t Last_Byte() const { return Bit_Len > 0 ? (End_Bit() - 1) / 8 : Byte; }
};

enum class TFinding_Kind {
  Overlap,       // two stored values share bits: one overwrites the other
  Beyond_End,    // a value reaches past the last byte of its side
  Half_Placed,   // a Position without a Start Bit, or the reverse
  Shared_Read,   // output bits read by several senders (normal)
  More,          // further overlaps or shared reads that were counted but not listed
};
enum class TFinding_Level { Error, Warning, Information };

struct TMap_Finding {
  TFinding_Kind Kind = TFinding_Kind::Overlap;
  TFinding_Level Level = TFinding_Level::Error;
  TMap_Array Array = TMap_Array::Input;
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t A = kNone, B = kNone;  // the values concerned (indices into Values)
  std::int64_t First_Byte = 0, Last_Byte = 0;  // the bytes concerned
  std::string Text;
};

// Overlapping pairs listed per array and kind; the rest are counted in one More finding.
inline constexpr std::size_t kMax_Listed_Pairs = 200;

struct TMemory_Map {
  std::vector<TMap_Value> Values;
  std::vector<TMap_Region> Regions;    // by array (input first), first bit, value order
  std::vector<TMap_Finding> Findings;  // overlaps, beyond-end, half placed, shared reads
  std::size_t Overlap_Count = 0;       // every overlapping pair of stored values, listed or not

  bool Has_Overlap() const { return Overlap_Count > 0; }
  // Findings of a level.
  std::size_t Count(TFinding_Level level) const;
};

// The map of `values`.
TMemory_Map Build_Memory_Map(std::vector<TMap_Value> values);

// Values of the enabled slaves of the editors' list; `also_slave` (an index) is taken even
// when disabled, for Assign on a selected slave.
std::vector<TMap_Value> Map_Values_Of_Slaves(const TDevList& DevList, int also_slave = -1);
// Values of the enabled slaves of a saved EtherCAT_Master.xml (Enable "True", CoE objects "1").
std::vector<TMap_Value> Map_Values_Of_Saved(const TSaved_Master& master);
// Values of the enabled rules of both lists, each up to its first empty IP address.
std::vector<TMap_Value> Map_Values_Of_Rules(const TModbus_Rules& rules);

// The values of one editor's saved file, for the other editor's map and Assign: a missing
// file, or one that cannot be read, adds nothing (that editor reports it when opened).
std::vector<TMap_Value> Saved_Slave_Values(const std::filesystem::path& project_path);
std::vector<TMap_Value> Saved_Rule_Values(const std::filesystem::path& project_path);

// The map of a project's saved EtherCAT_Master.xml and ModbusTCPM_SetAccess.xml (a missing
// file adds nothing). Throws TFile_Error / TXml_Error when a file cannot be read, and
// TFile_Error when the rules file lacks a required attribute.
TMemory_Map Project_Memory_Map(const std::filesystem::path& project_path);

// "EtherCAT slave 2 (Coupler), input 3: ..." as the findings and the window name a value.
std::string Value_Text(const TMap_Value& value);
const std::string& Array_Text(TMap_Array array);
const std::string& Source_Text(TMap_Source source);

// "Warning: <text>": a finding with its level, as lists print it.
std::string Finding_Line(const TMap_Finding& finding);
const std::string& Level_Text(TFinding_Level level);
// "Data map: N regions, N errors, N warnings."
std::string Map_Summary(const TMemory_Map& map);

// A few lines for a question or a warning: the first `max_lines` error findings and, when
// there are more, how many more.
std::string Overlap_Summary(const TMemory_Map& map, std::size_t max_lines = 5);

// ---- the picture ------------------------------------------------------------------------------

// One bit of an array: which sources use it (bit 1 << source) and by how many values (up to 255).
struct TMap_Bit {
  std::uint8_t Sources = 0;
  std::uint8_t Count = 0;
};
// kMap_Array_Bytes * 8 bits of `array`, bit b of byte n at n * 8 + b.
std::vector<TMap_Bit> Map_Bits(const TMemory_Map& map, TMap_Array array);

// How a bit is drawn: by its one user's source, red where stored values overlap, orange where
// several senders read it.
enum class TMap_Paint { Free, EtherCAT, CoE, Modbus, Overlap, Shared };
TMap_Paint Bit_Paint(const TMap_Bit& bit, TMap_Array array);
// "#rrggbb" of a paint, the same in the window and in the SVG picture.
const char* Paint_Colour(TMap_Paint paint);

// The two arrays as a self-contained SVG picture: one strip per 16 bytes, a cell per bit
// coloured by source, overlapping stored bits red. For reports.
std::string Memory_Map_Svg(const TMemory_Map& map);

// ---- assigning free space ---------------------------------------------------------------------

struct TAssign_Result {
  int Assigned = 0;      // values that received a Position and/or Start Bit
  bool Failed = false;   // nothing was changed then
  std::string Text;      // what to tell the user
};

// Gives the values for which `chosen` holds, and whose Position or Start Bit is empty (not a
// number), the next free space of their array: values of 8 bits or more start on a byte,
// smaller ones are packed into free bits of one byte. Texts already typed are kept and honoured
// (a typed Position keeps the value in that byte, a typed Start Bit on that bit). Space is
// free when no other value of the array uses it, placed ones and those assigned before in
// value order. All or nothing: when one value finds no room, no text changes.
TAssign_Result Assign_Positions(std::vector<TMap_Value>& values, const std::function<bool(const TMap_Value&)>& chosen);

// Assign over the editors' slave list: the slaves whose indices are given, against the
// other enabled slaves and `others` (the Modbus rules). Writes the texts into the slaves.
TAssign_Result Assign_Slaves(TDevList& DevList, const std::vector<int>& slaves, const std::vector<TMap_Value>& others);
// Assign over the rules being edited, against `others` (the EtherCAT values).
TAssign_Result Assign_Rules(TModbus_Rules& rules, const std::vector<TMap_Value>& others);

}  // namespace cfq
