/*
 * Builds a bit-level picture of the Input and Output arrays from EtherCAT PDO entries, CoE objects
 * and Modbus rules, reports placement problems, draws the picture as SVG and assigns free
 * positions. The Map_Values_Of_* functions turn a live slave list, a saved master file or a rule
 * table into TMap_Value records. Build_Memory_Map turns placed values into regions, warns about
 * half-placed or out-of-range values, and sweeps each array for regions that share bits: errors in
 * Input, information in Output. Assign_Positions marks the bits taken by values it must not move,
 * then places the chosen values one at a time; Assign_Slaves and Assign_Rules write the resulting
 * texts back.
 */
#include "datamap/memory_map.h"

#include <algorithm>
#include <array>
#include <queue>
#include <sstream>

#include "common/atomic_file.h"
#include "common/helpers.h"
#include "common/text_util.h"
#include "esi/esi_file.h"
#include "lang/message_table.h"
#include "project/workspace.h"

namespace cfq {

namespace {

// Bit count of one array; bit indexes, the difference arrays and the occupancy flags are all sized
// from it.
constexpr std::int64_t kMap_Bits = std::int64_t{kMap_Array_Bytes} * 8;

std::string Num(std::int64_t v) { return std::to_string(v); }

// A Position or Start Bit text as the checks read it: not a number, or negative, is absent (-1).
int Placement_Number(const std::string& text) {
  // Unparsable text falls back to -1, and negatives are folded into -1 too, so "-3" and "abc" both
  // count as absent.
  const std::int32_t v = Text_To_Int(text, -1);
  return v < 0 ? -1 : v;
}

// A Modbus bit rule's Start Bit is missing only when empty; other text counts as 0.
int Start_Bit_Of(const TMap_Value& v) {
  // Values without a start bit (Modbus register rules) act as if they start at bit 0, so Position
  // alone places them.
  if (!v.Uses_Start_Bit) return 0;
  if (v.Source == TMap_Source::Modbus) {
    if (Trim_View(v.Start_Bit).empty()) return -1;
    // Text such as "x" or "-2" gives 0 here, so only a blank cell leaves a Modbus bit rule half
    // placed.
    return std::max(Text_To_Int(v.Start_Bit, 0), 0);
  }
  return Placement_Number(v.Start_Bit);
}

// Entry lengths as the compiler reads them (8 when the text is not a number).
std::int64_t Entry_Bit_Len(const std::string& text) { return std::max(Text_To_Int(Upper_Ascii(text), 8), 0); }
// Parsed with 0 as the fallback and clamped so it is never negative; a length of 0 makes the value
// occupy no bits.
std::int64_t CoE_Bit_Len(const std::string& text) { return std::max(Esi_Index_Number(text, 0), 0); }

std::string Slave_Name(const std::string& mnemonic, const std::string& device_name) {
  // A blank or whitespace-only mnemonic falls back to the device name.
  return Trim_View(mnemonic).empty() ? device_name : mnemonic;
}

std::string CoE_Name(const std::string& index, const std::string& subindex, const std::string& name) {
  // Index and subindex joined by a colon, then the name; this becomes the value's Name in every
  // message.
  return index + ":" + subindex + " " + name;
}

// Access of a CoE object, trimmed and upper-cased: which directions it has.
bool Reads(const std::string& access) {
  // Only RO and RW read, so an RW object yields both an Input and an Output value, and any other
  // access text yields neither.
  const std::string a = Upper_Ascii(Trim_View(access));
  return a == "RO" || a == "RW";
}
// Only WO and RW write.
bool Writes(const std::string& access) {
  const std::string a = Upper_Ascii(Trim_View(access));
  return a == "WO" || a == "RW";
}

// Name joins the PDO name and entry name with an underscore; Last_Byte and Uses_Start_Bit keep
// TMap_Value's defaults.
TMap_Value Entry_Value(TMap_Array array, int slave, int row, const std::string& slave_name, const std::string& pdo,
                       const std::string& entry, const std::string& bit_len, const std::string& position,
                       const std::string& start_bit, const std::string& mnemonic) {
  TMap_Value v;
  v.Array = array;
  v.Source = TMap_Source::EtherCAT;
  v.Slave = slave;
  v.Row = row;
  v.Slave_Name = slave_name;
  v.Name = pdo + "_" + entry;
  v.Mnemonic = mnemonic;
  v.Position = position;
  v.Start_Bit = start_bit;
  v.Bit_Len = Entry_Bit_Len(bit_len);
  return v;
}

// Like Entry_Value, but for CoE objects, whose length text goes through CoE_Bit_Len instead.
TMap_Value CoE_Value(TMap_Array array, int slave, int row, const std::string& slave_name, const std::string& name,
                     const std::string& bit_len, const std::string& position, const std::string& start_bit,
                     const std::string& mnemonic) {
  TMap_Value v;
  v.Array = array;
  v.Source = TMap_Source::CoE;
  v.Slave = slave;
  v.Row = row;
  v.Slave_Name = slave_name;
  v.Name = name;
  v.Mnemonic = mnemonic;
  v.Position = position;
  v.Start_Bit = start_bit;
  v.Bit_Len = CoE_Bit_Len(bit_len);
  return v;
}

// Common bytes of two regions that share bits.
void Common_Bytes(const TMap_Region& a, const TMap_Region& b, TMap_Finding& f) {
  // End bits are exclusive, hence the -1: a region on bits 4 to 19 (end 20) and one on bits 16 to
  // 31 share bits 16 to 19, giving First_Byte 16/8 = 2 and Last_Byte 19/8 = 2.
  f.First_Byte = std::max(a.First_Bit(), b.First_Bit()) / 8;
  f.Last_Byte = (std::min(a.End_Bit(), b.End_Bit()) - 1) / 8;
}

// Pairs of regions of one array that share bits, found by a sweep over the regions sorted
// by first bit; only the first kMax_Listed_Pairs are listed, all are counted.
std::size_t Overlapping_Pairs(const TMemory_Map& map, TMap_Array array, std::vector<TMap_Finding>& out) {
  using TEnd = std::pair<std::int64_t, std::size_t>;  // end bit, region
  // A min-heap keyed by end bit holds the regions still able to overlap later ones; the sweep
  // needs Regions sorted by first bit within each array, as Build_Memory_Map sorts them.
  std::priority_queue<TEnd, std::vector<TEnd>, std::greater<>> active;
  std::vector<std::size_t> active_list;
  std::size_t count = 0, listed = 0;
  // Shared bits are errors in Input but only information in Output, each with its own messages.
  const bool stored = array == TMap_Array::Input;
  for (std::size_t i = 0; i < map.Regions.size(); ++i) {
    const TMap_Region& r = map.Regions[i];
    // Regions of the other array and zero-length regions take no part in the sweep.
    if (r.Array != array || r.Bit_Len <= 0) continue;
    while (!active.empty() && active.top().first <= r.First_Bit()) active.pop();
    // Each region left in the heap overlaps r: with heap ends {12, 20} and r starting at 15, 12 is
    // popped and one pair is added.
    count += active.size();
    if (listed < kMax_Listed_Pairs && !active.empty()) {
      // The heap's order is not the regions' order: list the partners in position order.
      active_list.clear();
      // Earlier regions of this array that end past r's first bit are exactly the heap's contents,
      // found here in position order and cut off so listed never exceeds kMax_Listed_Pairs.
      for (std::size_t j = 0; j < i; ++j) {
        const TMap_Region& o = map.Regions[j];
        if (o.Array == array && o.Bit_Len > 0 && o.End_Bit() > r.First_Bit()) active_list.push_back(j);
        if (active_list.size() + listed >= kMax_Listed_Pairs) break;
      }
      for (std::size_t j : active_list) {
        const TMap_Region& o = map.Regions[j];
        TMap_Finding f;
        f.Kind = stored ? TFinding_Kind::Overlap : TFinding_Kind::Shared_Read;
        f.Level = stored ? TFinding_Level::Error : TFinding_Level::Information;
        f.Array = array;
        // A is the earlier region's value and B is r's, both as indexes into map.Values.
        f.A = o.Value;
        f.B = r.Value;
        Common_Bytes(o, r, f);
        f.Text = Msg_Format(stored ? 2332 : 2336, {Value_Text(map.Values[o.Value]), Value_Text(map.Values[r.Value]),
                                                    Num(f.First_Byte), Num(f.Last_Byte)});
        out.push_back(std::move(f));
        ++listed;
      }
    }
    active.push({r.End_Bit(), i});
  }
  // A single More finding reports how many pairs were counted but not listed.
  if (count > listed) {
    TMap_Finding f;
    f.Kind = TFinding_Kind::More;
    f.Level = stored ? TFinding_Level::Error : TFinding_Level::Information;
    f.Array = array;
    f.Text = Msg_Format(stored ? 2337 : 2338, {Num(static_cast<std::int64_t>(count - listed))});
    out.push_back(std::move(f));
  }
  // Returns every pair counted, listed or not; Build_Memory_Map keeps the Input count only.
  return count;
}

}  // namespace

const std::string& Array_Text(TMap_Array array) { return Msg(array == TMap_Array::Input ? 2322 : 2323); }

const std::string& Source_Text(TMap_Source source) {
  switch (source) {
    case TMap_Source::EtherCAT: return Msg(2310);
    case TMap_Source::CoE: return Msg(2311);
    case TMap_Source::Modbus: break;
  }
  // Modbus, and any value outside the three named sources, uses message 2312.
  return Msg(2312);
}

// Slaves are shown one-based (Slave + 1); Modbus values have no slave and show only their row and
// name.
std::string Value_Text(const TMap_Value& v) {
  const bool in = v.Array == TMap_Array::Input;
  switch (v.Source) {
    case TMap_Source::EtherCAT:
      return Msg_Format(in ? 2326 : 2327, {Num(v.Slave + 1), v.Slave_Name, Num(v.Row), v.Name});
    case TMap_Source::CoE:
      return Msg_Format(in ? 2328 : 2329, {Num(v.Slave + 1), v.Slave_Name, Num(v.Row), v.Name});
    case TMap_Source::Modbus: break;
  }
  return Msg_Format(in ? 2330 : 2331, {Num(v.Row), v.Name});
}

std::size_t TMemory_Map::Count(TFinding_Level level) const {
  return static_cast<std::size_t>(
      std::count_if(Findings.begin(), Findings.end(), [level](const TMap_Finding& f) { return f.Level == level; }));
}

// Values keep their order, and findings and regions refer to them by index.
TMemory_Map Build_Memory_Map(std::vector<TMap_Value> values) {
  TMemory_Map map;
  map.Values = std::move(values);
  std::vector<TMap_Finding> warnings;
  for (std::size_t i = 0; i < map.Values.size(); ++i) {
    const TMap_Value& v = map.Values[i];
    const int pos = Placement_Number(v.Position);
    const int bit = Start_Bit_Of(v);
    // With exactly one of Position and Start Bit present, the value is warned about and left out
    // of the map, so it neither overlaps anything nor takes space.
    if ((pos >= 0) != (bit >= 0)) {
      TMap_Finding f;
      f.Kind = TFinding_Kind::Half_Placed;
      f.Level = TFinding_Level::Warning;
      f.Array = v.Array;
      f.A = i;
      f.First_Byte = f.Last_Byte = std::max(pos, 0);
      f.Text = Msg_Format(pos >= 0 ? 2334 : 2335, {Value_Text(v)});
      warnings.push_back(std::move(f));
      continue;
    }
    // With neither present, the value is simply unplaced and silent.
    if (pos < 0) continue;
    TMap_Region r;
    r.Value = i;
    r.Array = v.Array;
    r.Byte = pos;
    r.Start_Bit = bit;
    r.Bit_Len = v.Bit_Len;
    // A region past the value's Last_Byte is still kept in the map; it only adds a warning.
    if (r.Last_Byte() > v.Last_Byte) {
      TMap_Finding f;
      f.Kind = TFinding_Kind::Beyond_End;
      f.Level = TFinding_Level::Warning;
      f.Array = v.Array;
      f.A = i;
      f.First_Byte = r.Byte;
      f.Last_Byte = r.Last_Byte();
      f.Text = Msg_Format(2333, {Value_Text(v), Num(r.Last_Byte()), Num(v.Last_Byte)});
      warnings.push_back(std::move(f));
    }
    map.Regions.push_back(r);
  }
  // Input regions come first, then by first bit and end bit; the stable sort keeps value order
  // among equal regions, and Overlapping_Pairs relies on this order.
  std::stable_sort(map.Regions.begin(), map.Regions.end(), [](const TMap_Region& a, const TMap_Region& b) {
    if (a.Array != b.Array) return a.Array == TMap_Array::Input;
    if (a.First_Bit() != b.First_Bit()) return a.First_Bit() < b.First_Bit();
    return a.End_Bit() < b.End_Bit();
  });
  // Only Half_Placed and Beyond_End warnings exist here; Beyond_End ones move first, and value
  // order is kept within each kind.
  std::stable_sort(warnings.begin(), warnings.end(), [](const TMap_Finding& a, const TMap_Finding& b) {
    if (a.Kind != b.Kind) return a.Kind == TFinding_Kind::Beyond_End;
    return false;
  });

  std::vector<TMap_Finding> overlaps, shared;
  map.Overlap_Count = Overlapping_Pairs(map, TMap_Array::Input, overlaps);
  Overlapping_Pairs(map, TMap_Array::Output, shared);
  // Findings end up as Input overlaps, then warnings, then Output shared bits; Overlap_Count
  // counts Input pairs only.
  for (auto* list : {&overlaps, &warnings, &shared})
    for (TMap_Finding& f : *list) map.Findings.push_back(std::move(f));
  return map;
}

// Disabled slaves are skipped except also_slave, which is included even when disabled; -1 adds
// none.
std::vector<TMap_Value> Map_Values_Of_Slaves(const TDevList& DevList, int also_slave) {
  std::vector<TMap_Value> out;
  for (std::size_t s = 0; s < DevList.size(); ++s) {
    const TESI_File& slave = *DevList[s];
    const int index = static_cast<int>(s);
    if (!slave.Enable && index != also_slave) continue;
    const TDevice* device = slave.Device();
    const std::string name = Slave_Name(slave.Mnemonic, device ? std::string(device->Name) : slave.ESIFileName);
    for (const TMap_Array array : {TMap_Array::Input, TMap_Array::Output}) {
      const bool in = array == TMap_Array::Input;
      // Rows number the entries from 1 across the fixed PDO list and then the slot list, so slot
      // entries continue the count; Assign_Slaves maps Row - 1 back through PD_Input_Entry or
      // PD_Output_Entry.
      int row = 0;
      for (const auto* list : {in ? &slave.PD_In_List : &slave.PD_Out_List,
                               in ? &slave.PD_In_Slot_List : &slave.PD_Out_Slot_List})
        for (const TPD_Def& pd : *list)
          for (const TPD_Entry_Def& e : pd.Entry_List)
            out.push_back(Entry_Value(array, index, ++row, name, pd.Name, e.Name, e.Bit_Len, e.Position, e.StartBit,
                                      e.Mnemonic));
    }
    // Only rows with settings of their own can be enabled; in row order.
    for (const auto& [k, o] : slave.COE_Objects_List.Users()) {
      // The row is the object's place in the full CoE list (k + 1), not a count of enabled
      // objects, so Assign_Slaves can edit row Row - 1.
      const int row = static_cast<int>(k) + 1;
      if (!o.Enable) continue;
      const TCoE_Row& d = slave.COE_Objects_List.Row(k);
      const std::string coe = CoE_Name(d.Index_, d.SubIndex, d.Name);
      if (Reads(d.Access))
        out.push_back(CoE_Value(TMap_Array::Input, index, row, name, coe, d.BitLength, o.PositionRead,
                                o.BitAddressRead, o.Mnemonic));
      if (Writes(d.Access))
        out.push_back(CoE_Value(TMap_Array::Output, index, row, name, coe, d.BitLength, o.PositionWrite,
                                o.BitAddressWrite, o.Mnemonic));
    }
  }
  return out;
}

std::vector<TMap_Value> Map_Values_Of_Saved(const TSaved_Master& master) {
  std::vector<TMap_Value> out;
  for (std::size_t s = 0; s < master.Devices.size(); ++s) {
    const TSaved_Device& d = master.Devices[s];
    // In the saved file only an Enable of exactly "True" counts; a missing one means disabled.
    if (d.Enable.value_or("") != "True") continue;
    const int index = static_cast<int>(s);
    const std::string name = Slave_Name(d.Mnemonic.value_or(""), d.Device_Name);
    for (const TMap_Array array : {TMap_Array::Input, TMap_Array::Output}) {
      const auto& list = array == TMap_Array::Input ? d.ProcessData_List_Input : d.ProcessData_List_Output;
      if (!list) continue;
      int row = 0;
      for (const TSaved_PD& pd : *list)
        for (const TSaved_PD_Entry& e : pd.Entry_List)
          out.push_back(Entry_Value(array, index, ++row, name, pd.Name, e.Name, e.Bit_Len, e.Position.value_or(""),
                                    e.StartBit.value_or(""), e.Mnemonic.value_or("")));
    }
    if (!d.CoE || !d.CoE->CoE_Object_List) continue;
    // Counts every saved CoE object, enabled or not, so row matches the object's place in the
    // list.
    int row = 0;
    for (const TSaved_CoE_Object& o : *d.CoE->CoE_Object_List) {
      ++row;
      // Objects are enabled by "1", unlike the device flag "True".
      if (o.Enable.value_or("") != "1") continue;
      const std::string coe = CoE_Name(o.Index, o.SubIndex, o.Name);
      if (Reads(o.Access))
        out.push_back(CoE_Value(TMap_Array::Input, index, row, name, coe, o.BitLength, o.PositionRead.value_or(""),
                                o.BitAddressRead.value_or(""), o.Mnemonic.value_or("")));
      if (Writes(o.Access))
        out.push_back(CoE_Value(TMap_Array::Output, index, row, name, coe, o.BitLength, o.PositionWrite.value_or(""),
                                o.BitAddressWrite.value_or(""), o.Mnemonic.value_or("")));
    }
  }
  return out;
}

std::vector<TMap_Value> Map_Values_Of_Rules(const TModbus_Rules& rules) {
  std::vector<TMap_Value> out;
  for (const TModbus_Table* table : {&rules.read, &rules.write}) {
    const bool read = table->list == TModbus_List::Read;
    // Read and write tables keep the same fields in different columns, chosen here once per table.
    const int c_enable = read ? R_Enable : W_Enable, c_ip = read ? R_IP_Address : W_IP_Address;
    const int c_type = read ? R_Type : W_Type, c_address = read ? R_Address : W_Address;
    const int c_npoint = read ? R_NPoint : W_NPoint, c_position = read ? R_Position : W_Position;
    const int c_bit = read ? R_Bit : W_Bit, c_mnemonic = read ? R_Mnemonic : W_Mnemonic;
    const int n = static_cast<int>(table->rows.size());
    // Rows are 1-based, as Cell and the write-back in Assign_Rules use them.
    for (int r = 1; r <= n; ++r) {
      // The list ends at the first empty address, as the dialog saves it.
      if (Trim_View(table->Cell(r, c_ip)).empty()) break;
      // Only "Y", trimmed and in any case, enables a rule.
      if (Upper_Ascii(Trim_View(table->Cell(r, c_enable))) != "Y") continue;
      TMap_Value v;
      v.Array = read ? TMap_Array::Input : TMap_Array::Output;
      v.Source = TMap_Source::Modbus;
      v.Row = r;
      const std::string& type = table->Cell(r, c_type);
      v.Name = Trim_Text(table->Cell(r, c_ip)) + " " + Trim_Text(type) + " " + Trim_Text(table->Cell(r, c_address));
      v.Mnemonic = table->Cell(r, c_mnemonic);
      v.Position = table->Cell(r, c_position);
      v.Start_Bit = table->Cell(r, c_bit);
      // Modbus values must end by kModbus_Array_Last_Byte: Build_Memory_Map warns past it and
      // Find_Place searches no further.
      v.Last_Byte = kModbus_Array_Last_Byte;
      const std::string t = Upper_Ascii(Trim_View(type));
      // Coils in either table and input status in the read table count points as bits; every other
      // type counts 16-bit registers.
      const bool bits = t == "COIL STATUS" || (read && t == "INPUT STATUS");
      const std::int32_t npoint = Text_To_Int(table->Cell(r, c_npoint), -1);
      v.Uses_Start_Bit = bits;
      // A register type with NPoint 3 gives 48 bits and a coil with NPoint 3 gives 3; an empty
      // type or an NPoint that is missing, zero or unparsable gives 0, which Assign_Positions
      // refuses to place.
      v.Bit_Len = t.empty() || npoint <= 0 ? 0 : bits ? npoint : std::int64_t{16} * npoint;
      out.push_back(std::move(v));
    }
  }
  return out;
}

std::vector<TMap_Value> Saved_Slave_Values(const std::filesystem::path& project_path) {
  try {
    // Any exception while reading yields no values, so a missing or damaged file acts as an empty
    // one.
    return Map_Values_Of_Saved(Read_EtherCAT_Master(project_path / kEtherCAT_Master_File_Name));
  } catch (const std::exception&) {
    return {};
  }
}

std::vector<TMap_Value> Saved_Rule_Values(const std::filesystem::path& project_path) {
  try {
    // Rules loaded before a row that lacks an attribute still count, as the dialog shows them.
    return Map_Values_Of_Rules(Load_Modbus_Rules(project_path / kModbus_Rules_File_Name).rules);
  } catch (const std::exception&) {
    return {};
  }
}

// Unlike the Saved_* helpers, read errors reach the caller: the master file's exception as thrown,
// and a rules load error as TFile_Error. EtherCAT and CoE values come before Modbus values.
TMemory_Map Project_Memory_Map(const std::filesystem::path& project_path) {
  std::vector<TMap_Value> values = Map_Values_Of_Saved(Read_EtherCAT_Master(project_path / kEtherCAT_Master_File_Name));
  const TModbus_Load_Result rules = Load_Modbus_Rules(project_path / kModbus_Rules_File_Name);
  if (!rules.error.empty()) throw TFile_Error(rules.error);
  for (TMap_Value& v : Map_Values_Of_Rules(rules.rules)) values.push_back(std::move(v));
  return Build_Memory_Map(std::move(values));
}

const std::string& Level_Text(TFinding_Level level) {
  return Msg(level == TFinding_Level::Error ? 2349 : level == TFinding_Level::Warning ? 2350 : 2351);
}

std::string Finding_Line(const TMap_Finding& finding) { return Level_Text(finding.Level) + ": " + finding.Text; }

std::string Map_Summary(const TMemory_Map& map) {
  return Msg_Format(2345, {Num(static_cast<std::int64_t>(map.Regions.size())),
                            Num(static_cast<std::int64_t>(map.Count(TFinding_Level::Error))),
                            Num(static_cast<std::int64_t>(map.Count(TFinding_Level::Warning)))});
}

// Lists at most max_lines Input overlap errors; with 30 pairs counted and max_lines 5, the last
// line reports 25 more.
std::string Overlap_Summary(const TMemory_Map& map, std::size_t max_lines) {
  std::string text;
  std::size_t shown = 0;
  for (const TMap_Finding& f : map.Findings) {
    if (f.Level != TFinding_Level::Error || f.Kind == TFinding_Kind::More) continue;
    if (shown < max_lines) {
      text += (text.empty() ? "" : "\n") + f.Text;
      ++shown;
    }
  }
  const std::size_t more = map.Overlap_Count > shown ? map.Overlap_Count - shown : 0;
  if (more > 0) text += "\n" + Msg_Format(2344, {Num(static_cast<std::int64_t>(more))});
  return text;
}

// ---- the picture ------------------------------------------------------------------------------

std::vector<TMap_Bit> Map_Bits(const TMemory_Map& map, TMap_Array array) {
  // Difference arrays per source: each region adds at its first bit and removes after its last.
  std::array<std::vector<int>, 3> diff;
  // One extra slot lets a region ending exactly at the array's end still record its decrement.
  for (auto& d : diff) d.assign(static_cast<std::size_t>(kMap_Bits) + 1, 0);
  for (const TMap_Region& r : map.Regions) {
    if (r.Array != array || r.Bit_Len <= 0) continue;
    // Clamped to the array, so a region crossing its end paints only its inside part and one
    // starting beyond it paints nothing.
    const std::int64_t first = std::min(r.First_Bit(), kMap_Bits), end = std::min(r.End_Bit(), kMap_Bits);
    if (first >= end) continue;
    // The source's enum value picks the difference array and later the bit in Sources, which
    // assumes three sources numbered 0 to 2.
    auto& d = diff[static_cast<std::size_t>(map.Values[r.Value].Source)];
    ++d[static_cast<std::size_t>(first)];
    --d[static_cast<std::size_t>(end)];
  }
  std::vector<TMap_Bit> bits(static_cast<std::size_t>(kMap_Bits));
  std::array<int, 3> run{};
  for (std::size_t b = 0; b < bits.size(); ++b) {
    int total = 0;
    for (std::size_t s = 0; s < 3; ++s) {
      // Running sums give how many regions of each source cover bit b: a region on bits 3 to 5
      // adds 1 at 3 and removes it at 6, so bits 3, 4 and 5 each see 1.
      run[s] += diff[s][b];
      if (run[s] > 0) bits[b].Sources = static_cast<std::uint8_t>(bits[b].Sources | (1u << s));
      total += run[s];
    }
    // Capped at 255 to fit the 8-bit count.
    bits[b].Count = static_cast<std::uint8_t>(std::min(total, 255));
  }
  return bits;
}

TMap_Paint Bit_Paint(const TMap_Bit& bit, TMap_Array array) {
  if (bit.Count == 0) return TMap_Paint::Free;
  // Any bit covered twice, even by two values of one source, is Overlap in Input and Shared in
  // Output.
  if (bit.Count > 1) return array == TMap_Array::Input ? TMap_Paint::Overlap : TMap_Paint::Shared;
  if (bit.Sources & (1u << static_cast<unsigned>(TMap_Source::EtherCAT))) return TMap_Paint::EtherCAT;
  if (bit.Sources & (1u << static_cast<unsigned>(TMap_Source::CoE))) return TMap_Paint::CoE;
  return TMap_Paint::Modbus;
}

const char* Paint_Colour(TMap_Paint paint) {
  switch (paint) {
    case TMap_Paint::Free: return "#e8e8e8";
    case TMap_Paint::EtherCAT: return "#2f6fce";
    case TMap_Paint::CoE: return "#8a4fbf";
    case TMap_Paint::Modbus: return "#2e9e5b";
    case TMap_Paint::Shared: return "#e39b1b";
    case TMap_Paint::Overlap: break;
  }
  return "#e0262b";
}

std::string Memory_Map_Svg(const TMemory_Map& map) {
  constexpr int kCell_W = 4, kCell_H = 5, kGap = 1, kLabel_W = 40, kTitle_H = 24, kArray_Gap = 40;
  // Each array is drawn as kStrips rows of kMap_Strip_Bytes bytes, each bit a cell kCell_W wide.
  constexpr int kStrips = kMap_Array_Bytes / kMap_Strip_Bytes;
  constexpr int kStrip_Bits = kMap_Strip_Bytes * 8;
  constexpr int kArray_W = kLabel_W + kStrip_Bits * kCell_W;
  const int width = 2 * kArray_W + kArray_Gap, height = kTitle_H + kStrips * (kCell_H + kGap) + 40;
  std::ostringstream svg;
  svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
      << "\" font-family=\"sans-serif\" font-size=\"10\" stroke=\"none\">\n";
  // Message texts are escaped for XML, as they are written inside text elements.
  auto escape = [](const std::string& s) {
    std::string out;
    for (char c : s) {
      if (c == '&') out += "&amp;";
      else if (c == '<') out += "&lt;";
      else if (c == '>') out += "&gt;";
      else if (c == '"') out += "&quot;";
      else out += c;
    }
    return out;
  };
  for (const TMap_Array array : {TMap_Array::Input, TMap_Array::Output}) {
    // The two arrays sit side by side, Input on the left.
    const int x0 = array == TMap_Array::Input ? 0 : kArray_W + kArray_Gap;
    svg << "<text x=\"" << x0 << "\" y=\"14\" font-size=\"12\" font-weight=\"bold\">"
        << escape(Msg(array == TMap_Array::Input ? 2308 : 2309)) << "</text>\n";
    // One rectangle in the free colour covers the whole grid, so free runs need no rectangles of
    // their own.
    svg << "<rect x=\"" << x0 + kLabel_W << "\" y=\"" << kTitle_H << "\" width=\"" << kStrip_Bits * kCell_W
        << "\" height=\"" << kStrips * (kCell_H + kGap) << "\" fill=\"" << Paint_Colour(TMap_Paint::Free) << "\"/>\n";
    const std::vector<TMap_Bit> bits = Map_Bits(map, array);
    for (int strip = 0; strip < kStrips; ++strip) {
      const int y = kTitle_H + strip * (kCell_H + kGap);
      // A byte-offset label on every eighth strip.
      if (strip % 8 == 0)
        svg << "<text x=\"" << x0 << "\" y=\"" << y + kCell_H << "\" font-size=\"8\">" << strip * kMap_Strip_Bytes
            << "</text>\n";
      // One rectangle per run of bits painted alike; free runs are the background.
      int b = 0;
      while (b < kStrip_Bits) {
        const std::size_t at = static_cast<std::size_t>(strip * kStrip_Bits + b);
        const TMap_Paint paint = Bit_Paint(bits[at], array);
        int e = b + 1;
        while (e < kStrip_Bits && Bit_Paint(bits[at + static_cast<std::size_t>(e - b)], array) == paint) ++e;
        if (paint != TMap_Paint::Free)
          svg << "<rect x=\"" << x0 + kLabel_W + b * kCell_W << "\" y=\"" << y << "\" width=\"" << (e - b) * kCell_W
              << "\" height=\"" << kCell_H << "\" fill=\"" << Paint_Colour(paint) << "\"/>\n";
        b = e;
      }
    }
  }
  // The legend.
  const std::pair<TMap_Paint, int> legend[] = {{TMap_Paint::EtherCAT, 2310}, {TMap_Paint::CoE, 2311},
                                               {TMap_Paint::Modbus, 2312},   {TMap_Paint::Overlap, 2313},
                                               {TMap_Paint::Shared, 2347},   {TMap_Paint::Free, 2346}};
  int x = 0;
  const int y = height - 20;
  for (const auto& [paint, message] : legend) {
    svg << "<rect x=\"" << x << "\" y=\"" << y << "\" width=\"12\" height=\"12\" fill=\"" << Paint_Colour(paint)
        << "\"/><text x=\"" << x + 16 << "\" y=\"" << y + 10 << "\">" << escape(Msg(message)) << "</text>\n";
    // Legend entries are 150 units apart along the bottom.
    x += 150;
  }
  svg << "</svg>\n";
  return svg.str();
}

// ---- assigning free space ---------------------------------------------------------------------

namespace {

class TOccupancy {
 public:
  // One flag per bit of an array, all free at the start.
  TOccupancy() : bits_(static_cast<std::size_t>(kMap_Bits), false) {}
  void Take(std::int64_t first, std::int64_t end) {
    // The range is clamped to the array, so parts outside it are ignored.
    for (std::int64_t b = std::max<std::int64_t>(first, 0); b < std::min(end, kMap_Bits); ++b)
      bits_[static_cast<std::size_t>(b)] = true;
  }
  // The first used bit of [first, end), or -1 when all are free.
  std::int64_t First_Used(std::int64_t first, std::int64_t end) const {
    // Unlike Take, the range is not clamped here.
    for (std::int64_t b = first; b < end; ++b)
      if (bits_[static_cast<std::size_t>(b)]) return b;
    return -1;
  }

 private:
  std::vector<bool> bits_;
};

// The free place found for a value: byte and start bit, or byte -1.
struct TPlace {
  int Byte = -1;
  int Start_Bit = 0;
};

// pos and bit are the typed placement or -1; a typed Position limits the search to that byte,
// otherwise bytes 0 to Last_Byte are tried, first fit in byte and then start-bit order.
TPlace Find_Place(const TOccupancy& used, const TMap_Value& v, int pos, int bit) {
  const std::int64_t len = v.Bit_Len;
  const std::int64_t limit = std::int64_t{v.Last_Byte + 1} * 8;
  const int first_byte = pos >= 0 ? pos : 0, last_byte = pos >= 0 ? pos : v.Last_Byte;
  // Start bits to try within a byte: the typed one; 0 for values of a byte or more and for
  // rules that start on their byte; otherwise every bit where the value stays in the byte.
  std::vector<int> starts;
  // A 3-bit coil rule with no bit tries starts 0 to 5.
  if (bit >= 0) starts = {bit};
  else if (!v.Uses_Start_Bit || len >= 8) starts = {0};
  else
    for (int s = 0; s + len <= 8; ++s) starts.push_back(s);
  for (int p = first_byte; p <= last_byte;) {
    std::int64_t skip_to = -1;  // a used bit that rules out every start below it
    for (int s : starts) {
      const std::int64_t b = std::int64_t{p} * 8 + s;
      // Placements are tried in rising bit order, so once one runs past the limit every later one
      // would too, and the search fails.
      if (b + len > limit) return {};
      const std::int64_t t = used.First_Used(b, b + len);
      if (t < 0) return {p, s};
      skip_to = skip_to < 0 ? t : std::min(skip_to, t);
    }
    // Values of a byte or more jump past the used bit instead of trying every byte under it.
    const int next = len >= 8 && skip_to >= 0 ? static_cast<int>((skip_to - starts.front()) / 8) + 1 : p + 1;
    // A 16-bit value starting at bit 0 of byte 2 that meets used bit 37 moves to byte 37/8 + 1 =
    // 5, skipping bytes 3 and 4, which would also cover bit 37; max keeps the search moving at
    // least one byte.
    p = std::max(next, p + 1);
  }
  return {};
}

}  // namespace

// Every value left in place first marks its bits as used; then each chosen value lacking a
// Position or bit is placed in value order and takes its bits, so later ones avoid it. Texts are
// written back only when every placement succeeds; any failure returns early with values
// unchanged.
TAssign_Result Assign_Positions(std::vector<TMap_Value>& values,
                                const std::function<bool(const TMap_Value&)>& chosen) {
  TAssign_Result result;
  std::array<TOccupancy, 2> used;
  auto occupancy = [&used](TMap_Array a) -> TOccupancy& { return used[a == TMap_Array::Input ? 0 : 1]; };
  // A register rule's Bit cell is not a placement, but an empty one is filled with 0 too.
  auto bit_missing = [](const TMap_Value& v, int bit) {
    // Start_Bit_Of gives 0 for register rules whatever the cell holds, so the raw text decides for
    // them.
    return v.Uses_Start_Bit ? bit < 0 : Trim_View(v.Start_Bit).empty();
  };
  std::vector<std::size_t> todo;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const TMap_Value& v = values[i];
    const int pos = Placement_Number(v.Position), bit = Start_Bit_Of(v);
    // Chosen values that are fully placed are not moved and count as occupied like the rest.
    if (chosen(v) && (pos < 0 || bit_missing(v, bit))) {
      todo.push_back(i);
      continue;
    }
    // Half-placed values that are not chosen occupy nothing.
    if (pos >= 0 && bit >= 0) {
      const std::int64_t first = std::int64_t{pos} * 8 + bit;
      occupancy(v.Array).Take(first, first + v.Bit_Len);
    }
  }
  // With nothing to assign, message 2340 is returned with Failed false and Assigned 0.
  if (todo.empty()) {
    result.Text = Msg(2340);
    return result;
  }
  std::vector<std::pair<std::string, std::string>> placed;  // new Position / Start Bit texts
  for (std::size_t i : todo) {
    const TMap_Value& v = values[i];
    // A Modbus rule whose length is 0 cannot be placed, and the whole assignment stops.
    if (v.Source == TMap_Source::Modbus && v.Bit_Len <= 0) {
      result.Failed = true;
      result.Text = Msg_Format(2342, {Value_Text(v)});
      return result;
    }
    const int pos = Placement_Number(v.Position);
    // Register rules always search from bit 0 of each byte.
    const int bit = v.Uses_Start_Bit ? Start_Bit_Of(v) : 0;
    const TPlace place = Find_Place(occupancy(v.Array), v, pos, bit);
    if (place.Byte < 0) {
      result.Failed = true;
      result.Text = Msg_Format(2341, {Value_Text(v)});
      return result;
    }
    const std::int64_t first = std::int64_t{place.Byte} * 8 + place.Start_Bit;
    occupancy(v.Array).Take(first, first + v.Bit_Len);
    // A typed Position is kept as written, and Start Bit text is replaced only when missing, so a
    // register rule with a blank Bit cell receives "0".
    placed.emplace_back(pos >= 0 ? v.Position : std::to_string(place.Byte),
                        bit_missing(v, Start_Bit_Of(v)) ? std::to_string(place.Start_Bit) : v.Start_Bit);
  }
  // Applied only after every chosen value found a place.
  for (std::size_t n = 0; n < todo.size(); ++n) {
    values[todo[n]].Position = placed[n].first;
    values[todo[n]].Start_Bit = placed[n].second;
  }
  result.Assigned = static_cast<int>(todo.size());
  result.Text = result.Assigned == 1 ? Msg(2356) : Msg_Format(2339, {Num(result.Assigned)});
  return result;
}

TAssign_Result Assign_Slaves(TDevList& DevList, const std::vector<int>& slaves, const std::vector<TMap_Value>& others) {
  // With exactly one slave chosen, it is included even when disabled.
  const int also = slaves.size() == 1 ? slaves.front() : -1;
  std::vector<TMap_Value> values = Map_Values_Of_Slaves(DevList, also);
  // Only Modbus values are taken from others, as obstacles; EtherCAT and CoE values come from
  // DevList itself.
  for (const TMap_Value& o : others)
    if (o.Source == TMap_Source::Modbus) values.push_back(o);
  const TAssign_Result r = Assign_Positions(values, [&slaves](const TMap_Value& v) {
    return v.Source != TMap_Source::Modbus && std::find(slaves.begin(), slaves.end(), v.Slave) != slaves.end();
  });
  if (r.Failed || r.Assigned == 0) return r;
  // Every EtherCAT and CoE value of DevList is written back, not only the assigned ones; the
  // others get their own texts back.
  for (const TMap_Value& v : values) {
    if (v.Source == TMap_Source::Modbus || v.Slave < 0 || v.Slave >= static_cast<int>(DevList.size())) continue;
    TESI_File& slave = *DevList[static_cast<std::size_t>(v.Slave)];
    if (v.Source == TMap_Source::EtherCAT) {
      TPD_Entry_Def* e =
          v.Array == TMap_Array::Input ? PD_Input_Entry(slave, v.Row - 1) : PD_Output_Entry(slave, v.Row - 1);
      if (!e) continue;
      e->Position = v.Position;
      e->StartBit = v.Start_Bit;
    } else if (v.Row >= 1 && v.Row <= static_cast<int>(slave.COE_Objects_List.size())) {
      // Row - 1 indexes the full CoE list; Edit gives the writable user fields of that row.
      TCoE_User_Fields& o = slave.COE_Objects_List.Edit(static_cast<std::size_t>(v.Row - 1));
      (v.Array == TMap_Array::Input ? o.PositionRead : o.PositionWrite) = v.Position;
      (v.Array == TMap_Array::Input ? o.BitAddressRead : o.BitAddressWrite) = v.Start_Bit;
    }
  }
  return r;
}

TAssign_Result Assign_Rules(TModbus_Rules& rules, const std::vector<TMap_Value>& others) {
  std::vector<TMap_Value> values = Map_Values_Of_Rules(rules);
  // Modbus values come from rules itself, so only the other sources are kept from others, as
  // obstacles.
  for (const TMap_Value& o : others)
    if (o.Source != TMap_Source::Modbus) values.push_back(o);
  const TAssign_Result r =
      Assign_Positions(values, [](const TMap_Value& v) { return v.Source == TMap_Source::Modbus; });
  if (r.Failed || r.Assigned == 0) return r;
  for (const TMap_Value& v : values) {
    if (v.Source != TMap_Source::Modbus) continue;
    const bool read = v.Array == TMap_Array::Input;
    TModbus_Table& table = read ? rules.read : rules.write;
    // Row is the table's own 1-based row, so each cell is written in place.
    table.Cell(v.Row, read ? R_Position : W_Position) = v.Position;
    table.Cell(v.Row, read ? R_Bit : W_Bit) = v.Start_Bit;
  }
  return r;
}

}  // namespace cfq
