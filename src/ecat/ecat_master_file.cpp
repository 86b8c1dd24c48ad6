#include "ecat/ecat_master_file.h"

#include <pugixml.hpp>

#include <cstring>
#include <functional>
#include <string_view>

#include "common/atomic_file.h"
#include "common/xml_direct.h"
#include "common/xml_doc.h"
#include "common/xml_plain_record.h"
#include "common/xml_records.h"
#include "lang/message_table.h"

namespace cfq {

namespace fs = std::filesystem;

namespace {

// ---- reading ---------------------------------------------------------------------------------

// A value into a field of an earlier record, whose string is reused.
void Assign(std::optional<std::string>& field, std::optional<std::string_view> value) {
  if (!value) field.reset();
  else if (field) field->assign(*value);
  else field.emplace(*value);
}
void Assign(std::string& field, std::optional<std::string_view> value) { field.assign(value.value_or("")); }

// A record as the loader's tree (TXml_Text_Mode::Embedded), stepped through without a call into
// the library per step (xml_direct.h).
class TTree_Nodes {
 public:
  using Node = pugi::xml_node;

  static bool Empty(Node n) { return Xml_Empty(n); }
  static Node First_Element(Node n) { return xml_direct::Element_From(xml_direct::First_Child(n)); }
  static Node Next_Element(Node n) { return xml_direct::Element_From(xml_direct::Next_Sibling(n)); }
  static bool Name_Is(Node n, std::string_view name) { return xml_direct::Name_Is(xml_direct::Name(n), name); }
  static Node Child(Node parent, const char* name) { return Xml_Child(parent, name); }
  // The element's text; nothing when it holds anything else than one text.
  static std::optional<std::string_view> Text_Of(Node n) {
    const char* text = Xml_Text_In_Place(n);
    if (!text) return std::nullopt;
    return std::string_view(text);
  }
};

// A record read straight from its plain bytes (xml_plain_record.h): the same elements and texts.
class TPlain_Nodes : public TXml_Plain_Nodes {
 public:
  using TXml_Plain_Nodes::TXml_Plain_Nodes;

  static bool Empty(Node n) { return n == nullptr; }
  Node First_Element(Node n) const { return n ? First_Child(n) : nullptr; }
  Node Next_Element(Node n) const { return n ? Next_Sibling(n) : nullptr; }
  static bool Name_Is(Node n, std::string_view name) { return n->name == name; }
  Node Child(Node parent, std::string_view name) const {
    for (Node c = First_Element(parent); c; c = Next_Element(c))
      if (c->name == name) return c;
    return nullptr;
  }
  std::optional<std::string_view> Text_Of(Node n) const {
    if (n->first_child) return std::nullopt;
    return Text(n);
  }
};

// Reads a device record through `Nodes` (one of the two above) into a TSaved_Device.
template <class Nodes>
class TDevice_Reader : public Nodes {
 public:
  using Node = typename Nodes::Node;
  using Nodes::Nodes;

  // Into `s`, whose lists are reused (every field is set). The CoE part of a record without one
  // is moved to `spare_coe`, from where the next record with one takes it back: its many rows
  // are then reused, not freed and made anew.
  void Read_Device(Node d, bool descriptive, TSaved_Device& s, std::optional<TSaved_CoE>& spare_coe) const {
    TChildren d_k(*this, d, descriptive);
    d_k.Opt("ESI_FileName", s.ESI_FileName);
    d_k.Opt("Vendor_Name", s.Vendor_Name);
    d_k.Opt("Vendor_ID", s.Vendor_ID);
    Read_Items(this->Child(d, "Info_References"), "Info_Reference", s.Info_References,
               [this](Node r, std::string& ref) { Assign(ref, this->Text_Of(r)); });
    d_k.Opt("Device_Index", s.Device_Index);
    d_k.Opt("Enable", s.Enable);
    d_k.Opt("Device_Name", s.Device_Name);
    d_k.Opt("Product_Code", s.Product_Code);
    d_k.Opt("Revision_Number", s.Revision_Number);
    d_k.Opt("Node_Address", s.Node_Address);
    d_k.Opt("Mnemonic", s.Mnemonic);
    d_k.Opt("Alignment", s.Alignment);
    Read_Optional_Items(this->Child(d, "Slots_Conf"), "Slot_Conf", s.Slots_Conf, [this](Node sc, TSaved_Slot_Conf& conf) {
      Read_Items(this->Child(sc, "Selected_Modules"), "Selected_Module", conf.Selected_Modules,
                 [this](Node m, TSaved_Selected_Module& mod) {
                   TChildren m_k(*this, m);
                   m_k.Opt("Name_Module", mod.Name_Module);
                   m_k.Opt("Name_Class", mod.Name_Class);
                   m_k.Opt("Name_Description", mod.Name_Description);
                   m_k.Opt("Name", mod.Name);
                 });
    });
    s.ProcessData_Conf = Read_SM_Conf(this->Child(d, "ProcessData_Conf"));
    s.Mailbox_Conf = Read_SM_Conf(this->Child(d, "Mailbox_Conf"));
    if (const Node map = this->Child(d, "PDO_Mapping"); !this->Empty(map)) {
      if (!s.PDO_Mapping) s.PDO_Mapping.emplace();
      Read_PDO_Maps(this->Child(map, "PDO_Mapping_Inputs"), "TxPdo", s.PDO_Mapping->Inputs);
      Read_PDO_Maps(this->Child(map, "PDO_Mapping_Outputs"), "RxPdo", s.PDO_Mapping->Outputs);
    } else {
      s.PDO_Mapping.reset();
    }
    Read_PD_List(this->Child(d, "ProcessData_List_Input"), "ProcessData_Input", descriptive, s.ProcessData_List_Input);
    Read_PD_List(this->Child(d, "ProcessData_List_Output"), "ProcessData_Output", descriptive,
                 s.ProcessData_List_Output);
    if (const Node coe = this->Child(d, "CoE"); !this->Empty(coe)) {
      if (!s.CoE) s.CoE.swap(spare_coe);
      if (!s.CoE) s.CoE.emplace();
      Read_CoE(coe, descriptive, *s.CoE);
    } else if (s.CoE) {
      spare_coe.swap(s.CoE);
      s.CoE.reset();
    }
  }

 private:
  // The children of one record, asked for by name. Saved files list them in the order they are
  // asked for, so each is found at the cursor; any other order falls back to a search.
  class TChildren {
   public:
    TChildren(const TDevice_Reader& r, Node parent, bool descriptive = true)
        : r_(r), parent_(parent), next_(r.First_Element(parent)), descriptive_(descriptive) {}

    Node Get(const char* name) {
      if (!r_.Empty(next_) && r_.Name_Is(next_, name)) {
        const Node found = next_;
        next_ = r_.Next_Element(next_);
        return found;
      }
      return r_.Child(parent_, name);
    }
    // The text of the child `name` into `field`: an optional field is left empty when the child
    // is missing or holds more than a text, a plain one gets the empty text then.
    template <class Field>
    void Opt(const char* name, Field& field) {
      const Node c = Get(name);
      Assign(field, r_.Empty(c) ? std::nullopt : r_.Text_Of(c));
    }
    // A value rebuilt from the ESI file on loading: read only when descriptive texts are wanted.
    void Desc(const char* name, std::string& field) {
      if (descriptive_) {
        Opt(name, field);
        return;
      }
      Get(name);
      field.clear();
    }

   private:
    const TDevice_Reader& r_;
    Node parent_, next_;
    bool descriptive_;
  };

  // The text of the child `name`, nothing when it is missing or holds more than a text.
  std::optional<std::string_view> Opt(Node parent, const char* name) const {
    const Node c = this->Child(parent, name);
    if (this->Empty(c)) return std::nullopt;
    return this->Text_Of(c);
  }

  template <class F>
  void For_Each(Node parent, std::string_view name, F&& f) const {
    if (this->Empty(parent)) return;
    for (Node c = this->First_Element(parent); !this->Empty(c); c = this->Next_Element(c))
      if (this->Name_Is(c, name)) f(c);
  }

  // The children of `parent` named `name` read into `items` by `read`, which sets every field
  // of the item it is given: items (and their strings) of an earlier record are reused, so a
  // reader going through many large records does not allocate them anew.
  template <class T, class F>
  void Read_Items(Node parent, std::string_view name, std::vector<T>& items, F&& read) const {
    std::size_t n = 0;
    For_Each(parent, name, [&n](Node) { ++n; });
    items.resize(n);
    std::size_t k = 0;
    For_Each(parent, name, [&](Node c) { read(c, items[k++]); });
  }

  // The same for a list that may be absent (then `items` is empty).
  template <class T, class F>
  void Read_Optional_Items(Node list, std::string_view name, std::optional<std::vector<T>>& items, F&& read) const {
    if (this->Empty(list)) {
      items.reset();
      return;
    }
    if (!items) items.emplace();
    Read_Items(list, name, *items, std::forward<F>(read));
  }

  TSaved_SM_Conf Read_SM_Conf(Node conf) const {
    TSaved_SM_Conf r;
    if (this->Empty(conf)) return r;
    // A side is present when any of its six elements is.
    auto side = [this, conf](bool in) -> std::optional<TSaved_SM> {
      static const char* const names[2][6] = {
          {"Start_Address_Out", "Min_Size_Out", "Max_Size_Out", "Default_Size_Out", "Control_Byte_Out", "Enable_Out"},
          {"Start_Address_In", "Min_Size_In", "Max_Size_In", "Default_Size_In", "Control_Byte_In", "Enable_In"}};
      TSaved_SM sm;
      std::string* fields[] = {&sm.Start_Address, &sm.Min_Size, &sm.Max_Size,
                               &sm.Default_Size,  &sm.Control_Byte, &sm.Enable};
      bool any = false;
      for (std::size_t k = 0; k < 6; ++k) {
        const Node c = this->Child(conf, names[in][k]);
        if (this->Empty(c)) continue;
        any = true;
        Assign(*fields[k], this->Text_Of(c));
      }
      if (!any) return std::nullopt;
      return sm;
    };
    r.In = side(true);
    r.Out = side(false);
    return r;
  }

  void Read_PDO_Maps(Node list, const char* name, std::vector<TSaved_PDO_Map>& maps) const {
    Read_Items(list, name, maps, [this](Node p, TSaved_PDO_Map& m) {
      TChildren p_k(*this, p);
      p_k.Opt("PDO_Map_Select", m.PDO_Map_Select);
      Read_Items(this->Child(p, "Entry_List"), "Entry", m.Removed,
                 [this](Node e, std::optional<std::string>& r) { Assign(r, Opt(e, "Removed")); });
      Read_Items(this->Child(p, "Add_PDO_List"), "Add_PDO", m.Add_PDO,
                 [this](Node a, std::string& i) { Assign(i, Opt(a, "Index")); });
    });
  }

  void Read_PD_List(Node list, const char* name, bool descriptive, std::optional<std::vector<TSaved_PD>>& pds) const {
    Read_Optional_Items(list, name, pds, [this, descriptive](Node p, TSaved_PD& pd) {
      TChildren p_k(*this, p, descriptive);
      p_k.Opt("Is_Slot", pd.Is_Slot);
      p_k.Desc("Slot_Number", pd.Slot_Number);
      p_k.Desc("Slot_Instance_Number", pd.Slot_Instance_Number);
      p_k.Desc("Fixed", pd.Fixed);
      p_k.Desc("Mandatory", pd.Mandatory);
      p_k.Desc("Original_Index", pd.Original_Index);
      p_k.Desc("Index", pd.Index);
      p_k.Desc("Name", pd.Name);
      Read_Items(this->Child(p, "Entry_List"), "Entry", pd.Entry_List, [this, descriptive](Node e, TSaved_PD_Entry& en) {
        TChildren e_k(*this, e, descriptive);
        e_k.Desc("Original_Index", en.Original_Index);
        e_k.Desc("Index", en.Index);
        e_k.Desc("SubIndex", en.SubIndex);
        e_k.Desc("Name", en.Name);
        e_k.Desc("Datatype", en.Datatype);
        e_k.Desc("Bit_Len", en.Bit_Len);
        e_k.Opt("Position", en.Position);
        e_k.Opt("StartBit", en.StartBit);
        e_k.Opt("Mnemonic", en.Mnemonic);
      });
    });
  }

  void Read_CoE(Node c, bool descriptive, TSaved_CoE& coe) const {
    TChildren c_k(*this, c, descriptive);
    c_k.Desc("SdoInfo", coe.SdoInfo);
    c_k.Desc("PdoAssign", coe.PdoAssign);
    c_k.Desc("PdoConfig", coe.PdoConfig);
    c_k.Desc("PdoUpload", coe.PdoUpload);
    c_k.Desc("CompleteAccess", coe.CompleteAccess);
    c_k.Desc("SegmentedSdo", coe.SegmentedSdo);
    c_k.Desc("DiagHistory", coe.DiagHistory);
    c_k.Desc("SdoUploadWithMaxLength", coe.SdoUploadWithMaxLength);
    c_k.Desc("TimeDistribution", coe.TimeDistribution);
    c_k.Desc("EdsFile", coe.EdsFile);
    c_k.Desc("DS402Channels", coe.DS402Channels);
    Read_Optional_Items(this->Child(c, "CoE_Object_List"), "CoE_Object", coe.CoE_Object_List,
                        [this, descriptive](Node o, TSaved_CoE_Object& ob) {
                          TChildren o_k(*this, o, descriptive);
                          o_k.Opt("Enable", ob.Enable);
                          o_k.Desc("Index", ob.Index);
                          o_k.Desc("SubIndex", ob.SubIndex);
                          o_k.Desc("Name", ob.Name);
                          o_k.Desc("Type", ob.Type);
                          o_k.Desc("BitLength", ob.BitLength);
                          o_k.Desc("BitOffset", ob.BitOffset);
                          o_k.Desc("Access", ob.Access);
                          o_k.Opt("PositionRead", ob.PositionRead);
                          o_k.Opt("BitAddressRead", ob.BitAddressRead);
                          o_k.Opt("TimeRead", ob.TimeRead);
                          o_k.Opt("PositionWrite", ob.PositionWrite);
                          o_k.Opt("BitAddressWrite", ob.BitAddressWrite);
                          o_k.Opt("OnChangeWrite", ob.OnChangeWrite);
                          o_k.Opt("OnCMDWrite", ob.OnCMDWrite);
                          o_k.Opt("OnTimerWrite", ob.OnTimerWrite);
                          o_k.Opt("TimeWrite", ob.TimeWrite);
                          o_k.Opt("Mnemonic", ob.Mnemonic);
                        });
    if (!descriptive) {
      coe.InitCmd_List.clear();
      return;
    }
    Read_Items(this->Child(c, "InitCmd_List"), "InitCmd", coe.InitCmd_List, [this](Node i, TSaved_InitCmd& cmd) {
      TChildren i_k(*this, i);
      i_k.Opt("Index", cmd.Index);
      i_k.Opt("SubIndex", cmd.SubIndex);
      i_k.Opt("Data", cmd.Data);
    });
  }
};

// The root element, refused unless it is EtherCAT_Master.
pugi::xml_node Master_Root(const pugi::xml_document& doc, const std::string& name) {
  const pugi::xml_node root = Xml_Root(doc);
  if (std::strcmp(root.name(), "EtherCAT_Master") != 0) {
    std::string where = name;
    if (int line = Xml_Line(root); line > 0) where = Msg_Format(2119, {name, std::to_string(line)});
    throw TXml_Error(where + ": " + (root ? Msg_Format(2253, {root.name()}) : Msg(2254)));
  }
  return root;
}

}  // namespace

// The element of each device in the list.
constexpr std::string_view kDevice_Element = "EtherCAT_Device";

// The file is read one device record at a time (xml_records.h): a configuration of many large
// drives is never held as one tree.
struct TSaved_Master_Reader::TState {
  std::optional<TXml_Record_Stream> stream;
  bool descriptive = true;
  TXml_Plain_Record plain;
  std::optional<TSaved_CoE> spare_coe;  // see Read_Device
};

TSaved_Master_Reader::TSaved_Master_Reader(const fs::path& file, TSaved_Read what) : state_(std::make_unique<TState>()) {
  state_->descriptive = what == TSaved_Read::Everything;
  std::error_code ec;
  if (!fs::exists(file, ec)) return;
  state_->stream.emplace(file, "EtherCAT_Master", "EtherCAT_List_Devices", TXml_Text_Mode::Embedded,
                         kMax_Master_Read_Size);
  Start(Path_Text(file));
}

TSaved_Master_Reader::TSaved_Master_Reader(const std::string& bytes, const std::string& name, TSaved_Read what)
    : state_(std::make_unique<TState>()) {
  state_->descriptive = what == TSaved_Read::Everything;
  state_->stream.emplace(bytes, name, "EtherCAT_Master", "EtherCAT_List_Devices", TXml_Text_Mode::Embedded);
  Start(name);
}

TSaved_Master_Reader::~TSaved_Master_Reader() = default;

void TSaved_Master_Reader::Start(const std::string& name) {
  // Loaded whole: the root is looked at as it stands (the stream has found the expected one).
  if (const pugi::xml_document* whole = state_->stream->Whole()) (void)Master_Root(*whole, name);
}

bool TSaved_Master_Reader::Next(TSaved_Device& device) {
  if (!state_->stream) return false;
  TState& s = *state_;
  // A record of plain bytes is read from them, without a tree; any other from the loader's
  // tree. Both give the same device.
  bool read = false;
  const TXml_Record_Stream::TTake take = [&](std::string_view bytes) -> std::size_t {
    const std::size_t length = s.plain.Read_Prefix(bytes);
    if (length == 0) return 0;
    const TDevice_Reader<TPlain_Nodes> r(s.plain.Elements());
    if (r.Root()->name != kDevice_Element) return length;  // not a device: passed over
    r.Read_Device(r.Root(), s.descriptive, device, s.spare_coe);
    read = true;
    return length;
  };
  for (;;) {
    bool taken = false;
    const pugi::xml_node n = s.stream->Next(take, taken);
    if (taken) {
      if (read) return true;
      continue;
    }
    if (Xml_Empty(n)) return false;
    if (xml_direct::Name(n) != kDevice_Element) continue;
    TDevice_Reader<TTree_Nodes>().Read_Device(n, s.descriptive, device, s.spare_coe);
    return true;
  }
}

namespace {

TSaved_Master Read_All(TSaved_Master_Reader& reader) {
  TSaved_Master m;
  for (TSaved_Device d; reader.Next(d);) m.Devices.push_back(std::move(d));
  return m;
}

// ---- writing ---------------------------------------------------------------------------------

// The document written straight into its bytes, without indentation (a file of many CoE rows
// would otherwise be half blanks): one line per list item. Texts are escaped as pugixml escapes them, so a file
// written before reads back the same.
class TWriter {
 public:
  explicit TWriter(std::string& out) : out_(out) {}
  // Streamed: the bytes go to `write` a piece at a time; more than `max_size` of them in all is
  // refused (TFile_Error naming `file`) before anything beyond that is written.
  TWriter(std::string& out, const std::function<void(std::string_view)>& write, std::uintmax_t max_size,
          const fs::path& file)
      : out_(out), write_(&write), max_size_(max_size), file_(&file) {}

  // The bytes held so far handed on (streamed).
  void Flush() {
    if (!write_) return;
    Check_Size();
    (*write_)(out_);
    written_ += out_.size();
    out_.clear();
  }

  void Open(std::string_view name) {
    out_ += '<';
    out_ += name;
    out_ += '>';
  }
  void Close(std::string_view name) {
    out_ += "</";
    out_ += name;
    out_ += '>';
  }
  void Line() {
    out_ += '\n';
    if (write_ && out_.size() >= kPiece) Flush();
  }
  void Empty(std::string_view name) {
    out_ += '<';
    out_ += name;
    out_ += "/>";
  }
  void Add(std::string_view name, std::string_view text) {
    if (text.empty()) return Empty(name);
    Open(name);
    Escaped(text);
    Close(name);
  }
  void Add(std::string_view name, const std::string& text) { Add(name, std::string_view(text)); }
  void Add(std::string_view name, const std::optional<std::string>& text) {
    if (text) Add(name, *text);
  }
  // An element of two parts, e.g. Start_Address + _In.
  void Add(std::string_view name, std::string_view suffix, std::string_view text) {
    std::string full(name);
    full += suffix;
    Add(full, text);
  }

 private:
  void Escaped(std::string_view text) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(text[i]);
      const bool special = c == '&' || c == '<' || c == '>' || (c < 32 && c != '\t' && c != '\n' && c != '\r');
      if (!special) continue;
      out_.append(text, start, i - start);
      if (c == '&') out_ += "&amp;";
      else if (c == '<') out_ += "&lt;";
      else if (c == '>') out_ += "&gt;";
      else out_ += "&#" + std::to_string(c) + ";";
      start = i + 1;
    }
    out_.append(text, start, text.size() - start);
  }

  static constexpr std::size_t kPiece = std::size_t{1} << 20;

  void Check_Size() const {
    if (written_ + out_.size() > max_size_)
      throw TFile_Error(Msg_Format(2250, {Path_Text(*file_), std::to_string(max_size_)}));
  }

  std::string& out_;
  const std::function<void(std::string_view)>* write_ = nullptr;
  std::uintmax_t max_size_ = 0, written_ = 0;
  const fs::path* file_ = nullptr;
};

void Write_SM_Conf(TWriter& w, const char* name, const TSaved_SM_Conf& conf) {
  if (!conf.In && !conf.Out) return w.Empty(name);
  w.Open(name);
  auto side = [&w](const std::optional<TSaved_SM>& sm, std::string_view suffix) {
    if (!sm) return;
    w.Add("Start_Address", suffix, sm->Start_Address);
    w.Add("Min_Size", suffix, sm->Min_Size);
    w.Add("Max_Size", suffix, sm->Max_Size);
    w.Add("Default_Size", suffix, sm->Default_Size);
    w.Add("Control_Byte", suffix, sm->Control_Byte);
    w.Add("Enable", suffix, sm->Enable);
  };
  side(conf.In, "_In");
  side(conf.Out, "_Out");
  w.Close(name);
}

// `list` holding one element per item written by `f`; an empty list is an empty element.
// Each item starts a line, so that a message naming a line points at one record.
template <class L, class F>
void Write_List(TWriter& w, const char* list, const L& items, F&& f) {
  if (items.empty()) return w.Empty(list);
  w.Open(list);
  for (const auto& item : items) {
    w.Line();
    f(item);
  }
  w.Line();
  w.Close(list);
}

void Write_PDO_Maps(TWriter& w, const char* list_name, const char* name, const std::vector<TSaved_PDO_Map>& maps) {
  Write_List(w, list_name, maps, [&w, name](const TSaved_PDO_Map& m) {
    w.Open(name);
    w.Add("PDO_Map_Select", m.PDO_Map_Select);
    Write_List(w, "Entry_List", m.Removed, [&w](const std::optional<std::string>& r) {
      if (!r) return w.Empty("Entry");
      w.Open("Entry");
      w.Add("Removed", *r);
      w.Close("Entry");
    });
    Write_List(w, "Add_PDO_List", m.Add_PDO, [&w](const std::string& a) {
      w.Open("Add_PDO");
      w.Add("Index", a);
      w.Close("Add_PDO");
    });
    w.Close(name);
  });
}

void Write_PD_List(TWriter& w, const char* list_name, const char* name, const std::optional<std::vector<TSaved_PD>>& pds) {
  if (!pds) return;
  Write_List(w, list_name, *pds, [&w, name](const TSaved_PD& pd) {
    w.Open(name);
    w.Add("Is_Slot", pd.Is_Slot);
    w.Add("Slot_Number", pd.Slot_Number);
    w.Add("Slot_Instance_Number", pd.Slot_Instance_Number);
    w.Add("Fixed", pd.Fixed);
    w.Add("Mandatory", pd.Mandatory);
    w.Add("Original_Index", pd.Original_Index);
    w.Add("Index", pd.Index);
    w.Add("Name", pd.Name);
    Write_List(w, "Entry_List", pd.Entry_List, [&w](const TSaved_PD_Entry& e) {
      w.Open("Entry");
      w.Add("Original_Index", e.Original_Index);
      w.Add("Index", e.Index);
      w.Add("SubIndex", e.SubIndex);
      w.Add("Name", e.Name);
      w.Add("Datatype", e.Datatype);
      w.Add("Bit_Len", e.Bit_Len);
      w.Add("Position", e.Position);
      w.Add("StartBit", e.StartBit);
      w.Add("Mnemonic", e.Mnemonic);
      w.Close("Entry");
    });
    w.Close(name);
  });
}

void Write_CoE(TWriter& w, const TSaved_CoE& coe) {
  w.Open("CoE");
  w.Add("SdoInfo", coe.SdoInfo);
  w.Add("PdoAssign", coe.PdoAssign);
  w.Add("PdoConfig", coe.PdoConfig);
  w.Add("PdoUpload", coe.PdoUpload);
  w.Add("CompleteAccess", coe.CompleteAccess);
  w.Add("SegmentedSdo", coe.SegmentedSdo);
  w.Add("DiagHistory", coe.DiagHistory);
  w.Add("SdoUploadWithMaxLength", coe.SdoUploadWithMaxLength);
  w.Add("TimeDistribution", coe.TimeDistribution);
  w.Add("EdsFile", coe.EdsFile);
  w.Add("DS402Channels", coe.DS402Channels);
  if (coe.CoE_Object_List)
    Write_List(w, "CoE_Object_List", *coe.CoE_Object_List, [&w](const TSaved_CoE_Object& o) {
      w.Open("CoE_Object");
      w.Add("Enable", o.Enable);
      w.Add("Index", o.Index);
      w.Add("SubIndex", o.SubIndex);
      w.Add("Name", o.Name);
      w.Add("Type", o.Type);
      w.Add("BitLength", o.BitLength);
      w.Add("BitOffset", o.BitOffset);
      w.Add("Access", o.Access);
      w.Add("PositionRead", o.PositionRead);
      w.Add("BitAddressRead", o.BitAddressRead);
      w.Add("TimeRead", o.TimeRead);
      w.Add("PositionWrite", o.PositionWrite);
      w.Add("BitAddressWrite", o.BitAddressWrite);
      w.Add("OnChangeWrite", o.OnChangeWrite);
      w.Add("OnCMDWrite", o.OnCMDWrite);
      w.Add("OnTimerWrite", o.OnTimerWrite);
      w.Add("TimeWrite", o.TimeWrite);
      w.Add("Mnemonic", o.Mnemonic);
      w.Close("CoE_Object");
    });
  Write_List(w, "InitCmd_List", coe.InitCmd_List, [&w](const TSaved_InitCmd& i) {
    w.Open("InitCmd");
    w.Add("Index", i.Index);
    w.Add("SubIndex", i.SubIndex);
    w.Add("Data", i.Data);
    w.Close("InitCmd");
  });
  w.Close("CoE");
}

void Write_Device(TWriter& w, const TSaved_Device& s) {
  w.Open("EtherCAT_Device");
  w.Add("ESI_FileName", s.ESI_FileName);
  w.Add("Vendor_Name", s.Vendor_Name);
  w.Add("Vendor_ID", s.Vendor_ID);
  Write_List(w, "Info_References", s.Info_References, [&w](const std::string& r) { w.Add("Info_Reference", r); });
  w.Add("Device_Index", s.Device_Index);
  w.Add("Enable", s.Enable);
  w.Add("Device_Name", s.Device_Name);
  w.Add("Product_Code", s.Product_Code);
  w.Add("Revision_Number", s.Revision_Number);
  w.Add("Node_Address", s.Node_Address);
  w.Add("Mnemonic", s.Mnemonic);
  w.Add("Alignment", s.Alignment);
  if (s.Slots_Conf)
    Write_List(w, "Slots_Conf", *s.Slots_Conf, [&w](const TSaved_Slot_Conf& sc) {
      w.Open("Slot_Conf");
      Write_List(w, "Selected_Modules", sc.Selected_Modules, [&w](const TSaved_Selected_Module& m) {
        if (!m.Name_Module && !m.Name_Class && !m.Name_Description && !m.Name) return w.Empty("Selected_Module");
        w.Open("Selected_Module");
        w.Add("Name_Module", m.Name_Module);
        w.Add("Name_Class", m.Name_Class);
        w.Add("Name_Description", m.Name_Description);
        w.Add("Name", m.Name);
        w.Close("Selected_Module");
      });
      w.Close("Slot_Conf");
    });
  Write_SM_Conf(w, "ProcessData_Conf", s.ProcessData_Conf);
  Write_SM_Conf(w, "Mailbox_Conf", s.Mailbox_Conf);
  if (s.PDO_Mapping) {
    w.Open("PDO_Mapping");
    Write_PDO_Maps(w, "PDO_Mapping_Inputs", "TxPdo", s.PDO_Mapping->Inputs);
    Write_PDO_Maps(w, "PDO_Mapping_Outputs", "RxPdo", s.PDO_Mapping->Outputs);
    w.Close("PDO_Mapping");
  }
  Write_PD_List(w, "ProcessData_List_Input", "ProcessData_Input", s.ProcessData_List_Input);
  Write_PD_List(w, "ProcessData_List_Output", "ProcessData_Output", s.ProcessData_List_Output);
  if (s.CoE) Write_CoE(w, *s.CoE);
  w.Close("EtherCAT_Device");
}

}  // namespace

TSaved_Master Read_EtherCAT_Master(const fs::path& file, TSaved_Read what) {
  TSaved_Master_Reader reader(file, what);
  return Read_All(reader);
}

TSaved_Master Read_EtherCAT_Master_Bytes(const std::string& bytes, const std::string& name, TSaved_Read what) {
  TSaved_Master_Reader reader(bytes, name, what);
  return Read_All(reader);
}

namespace {

void Write_Master(TWriter& w, std::string& out, const TSaved_Master& master) {
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  w.Open("EtherCAT_Master");
  Write_List(w, "EtherCAT_List_Devices", master.Devices, [&w](const TSaved_Device& d) { Write_Device(w, d); });
  w.Close("EtherCAT_Master");
  out += '\n';
}

}  // namespace

std::string EtherCAT_Master_Bytes(const TSaved_Master& master) {
  std::string out;
  TWriter w(out);
  Write_Master(w, out, master);
  return out;
}

void Write_EtherCAT_Master(const fs::path& file, const TSaved_Master& master, std::uintmax_t max_size) {
  Write_File_Atomic_Stream(file, [&](const std::function<void(std::string_view)>& write) {
    std::string out;
    TWriter w(out, write, max_size, file);
    Write_Master(w, out, master);
    w.Flush();
  });
}

}  // namespace cfq
