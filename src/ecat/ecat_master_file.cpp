#include "ecat/ecat_master_file.h"

#include <pugixml.hpp>

#include <cstring>

#include "common/atomic_file.h"
#include "common/xml_doc.h"

namespace cfq {

namespace fs = std::filesystem;

namespace {

// ---- reading ---------------------------------------------------------------------------------

// The element's text; nothing when it holds anything else than one text.
std::optional<std::string> Text_Of(pugi::xml_node n) {
  try {
    return Xml_Text(n);
  } catch (const TXml_Error&) {
    return std::nullopt;
  }
}

std::optional<std::string> Opt(pugi::xml_node parent, const char* name) {
  const pugi::xml_node c = Xml_Child(parent, name);
  if (!c) return std::nullopt;
  return Text_Of(c);
}

std::string Txt(pugi::xml_node parent, const char* name) { return Opt(parent, name).value_or(std::string()); }

// The children of one record, asked for by name. Saved files list them in the order they are
// asked for, so each is found at the cursor; any other order falls back to a search.
class TChildren {
 public:
  explicit TChildren(pugi::xml_node parent) : parent_(parent), next_(Element_From(parent.first_child())) {}

  pugi::xml_node Get(const char* name) {
    if (next_ && std::strcmp(next_.name(), name) == 0) {
      const pugi::xml_node found = next_;
      next_ = Element_From(next_.next_sibling());
      return found;
    }
    return Xml_Child(parent_, name);
  }
  std::optional<std::string> Opt(const char* name) {
    const pugi::xml_node c = Get(name);
    if (!c) return std::nullopt;
    return Text_Of(c);
  }
  std::string Txt(const char* name) { return Opt(name).value_or(std::string()); }

 private:
  static pugi::xml_node Element_From(pugi::xml_node n) {
    while (n && n.type() != pugi::node_element) n = n.next_sibling();
    return n;
  }
  pugi::xml_node parent_, next_;
};

template <class F>
void For_Each(pugi::xml_node parent, const char* name, F&& f) {
  for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && std::strcmp(c.name(), name) == 0) f(c);
}

TSaved_SM_Conf Read_SM_Conf(pugi::xml_node conf) {
  TSaved_SM_Conf r;
  if (!conf) return r;
  // A side is present when any of its six elements is.
  auto side = [conf](const char* suffix) -> std::optional<TSaved_SM> {
    static const char* const names[] = {"Start_Address", "Min_Size", "Max_Size", "Default_Size", "Control_Byte", "Enable"};
    TSaved_SM sm;
    std::string* fields[] = {&sm.Start_Address, &sm.Min_Size, &sm.Max_Size, &sm.Default_Size, &sm.Control_Byte, &sm.Enable};
    bool any = false;
    for (std::size_t k = 0; k < 6; ++k) {
      const std::string element = std::string(names[k]) + suffix;
      if (Xml_Child(conf, element.c_str())) any = true;
      *fields[k] = Txt(conf, element.c_str());
    }
    if (!any) return std::nullopt;
    return sm;
  };
  r.In = side("_In");
  r.Out = side("_Out");
  return r;
}

std::vector<TSaved_PDO_Map> Read_PDO_Maps(pugi::xml_node list, const char* name) {
  std::vector<TSaved_PDO_Map> maps;
  For_Each(list, name, [&maps](pugi::xml_node p) {
    TSaved_PDO_Map m;
    TChildren p_k(p);
    m.PDO_Map_Select = p_k.Opt("PDO_Map_Select");
    For_Each(Xml_Child(p, "Entry_List"), "Entry", [&m](pugi::xml_node e) { m.Removed.push_back(Opt(e, "Removed")); });
    For_Each(Xml_Child(p, "Add_PDO_List"), "Add_PDO", [&m](pugi::xml_node a) { m.Add_PDO.push_back(Txt(a, "Index")); });
    maps.push_back(std::move(m));
  });
  return maps;
}

std::optional<std::vector<TSaved_PD>> Read_PD_List(pugi::xml_node list, const char* name) {
  if (!list) return std::nullopt;
  std::vector<TSaved_PD> pds;
  For_Each(list, name, [&pds](pugi::xml_node p) {
    TSaved_PD pd;
    TChildren p_k(p);
    pd.Is_Slot = p_k.Opt("Is_Slot");
    pd.Slot_Number = p_k.Txt("Slot_Number");
    pd.Slot_Instance_Number = p_k.Txt("Slot_Instance_Number");
    pd.Fixed = p_k.Txt("Fixed");
    pd.Mandatory = p_k.Txt("Mandatory");
    pd.Original_Index = p_k.Txt("Original_Index");
    pd.Index = p_k.Txt("Index");
    pd.Name = p_k.Txt("Name");
    For_Each(Xml_Child(p, "Entry_List"), "Entry", [&pd](pugi::xml_node e) {
      TSaved_PD_Entry en;
      TChildren e_k(e);
      en.Original_Index = e_k.Txt("Original_Index");
      en.Index = e_k.Txt("Index");
      en.SubIndex = e_k.Txt("SubIndex");
      en.Name = e_k.Txt("Name");
      en.Datatype = e_k.Txt("Datatype");
      en.Bit_Len = e_k.Txt("Bit_Len");
      en.Position = e_k.Opt("Position");
      en.StartBit = e_k.Opt("StartBit");
      en.Mnemonic = e_k.Opt("Mnemonic");
      pd.Entry_List.push_back(std::move(en));
    });
    pds.push_back(std::move(pd));
  });
  return pds;
}

TSaved_CoE Read_CoE(pugi::xml_node c) {
  TSaved_CoE coe;
  TChildren c_k(c);
  coe.SdoInfo = c_k.Txt("SdoInfo");
  coe.PdoAssign = c_k.Txt("PdoAssign");
  coe.PdoConfig = c_k.Txt("PdoConfig");
  coe.PdoUpload = c_k.Txt("PdoUpload");
  coe.CompleteAccess = c_k.Txt("CompleteAccess");
  coe.SegmentedSdo = c_k.Txt("SegmentedSdo");
  coe.DiagHistory = c_k.Txt("DiagHistory");
  coe.SdoUploadWithMaxLength = c_k.Txt("SdoUploadWithMaxLength");
  coe.TimeDistribution = c_k.Txt("TimeDistribution");
  coe.EdsFile = c_k.Txt("EdsFile");
  coe.DS402Channels = c_k.Txt("DS402Channels");
  if (pugi::xml_node list = Xml_Child(c, "CoE_Object_List")) {
    coe.CoE_Object_List.emplace();
    For_Each(list, "CoE_Object", [&coe](pugi::xml_node o) {
      TSaved_CoE_Object ob;
      TChildren o_k(o);
      ob.Enable = o_k.Opt("Enable");
      ob.Index = o_k.Txt("Index");
      ob.SubIndex = o_k.Txt("SubIndex");
      ob.Name = o_k.Txt("Name");
      ob.Type = o_k.Txt("Type");
      ob.BitLength = o_k.Txt("BitLength");
      ob.BitOffset = o_k.Txt("BitOffset");
      ob.Access = o_k.Txt("Access");
      ob.PositionRead = o_k.Opt("PositionRead");
      ob.BitAddressRead = o_k.Opt("BitAddressRead");
      ob.TimeRead = o_k.Opt("TimeRead");
      ob.PositionWrite = o_k.Opt("PositionWrite");
      ob.BitAddressWrite = o_k.Opt("BitAddressWrite");
      ob.OnChangeWrite = o_k.Opt("OnChangeWrite");
      ob.OnCMDWrite = o_k.Opt("OnCMDWrite");
      ob.OnTimerWrite = o_k.Opt("OnTimerWrite");
      ob.TimeWrite = o_k.Opt("TimeWrite");
      ob.Mnemonic = o_k.Opt("Mnemonic");
      coe.CoE_Object_List->push_back(std::move(ob));
    });
  }
  For_Each(Xml_Child(c, "InitCmd_List"), "InitCmd", [&coe](pugi::xml_node i) {
    TChildren i_k(i);
    coe.InitCmd_List.push_back({i_k.Txt("Index"), i_k.Txt("SubIndex"), i_k.Txt("Data")});
  });
  return coe;
}

TSaved_Device Read_Device(pugi::xml_node d) {
  TSaved_Device s;
  TChildren d_k(d);
  s.ESI_FileName = d_k.Opt("ESI_FileName");
  s.Vendor_Name = d_k.Txt("Vendor_Name");
  s.Vendor_ID = d_k.Txt("Vendor_ID");
  For_Each(Xml_Child(d, "Info_References"), "Info_Reference",
           [&s](pugi::xml_node r) { s.Info_References.push_back(Text_Of(r).value_or(std::string())); });
  s.Device_Index = d_k.Opt("Device_Index");
  s.Enable = d_k.Opt("Enable");
  s.Device_Name = d_k.Txt("Device_Name");
  s.Product_Code = d_k.Txt("Product_Code");
  s.Revision_Number = d_k.Txt("Revision_Number");
  s.Node_Address = d_k.Opt("Node_Address");
  s.Mnemonic = d_k.Opt("Mnemonic");
  s.Alignment = d_k.Txt("Alignment");
  if (pugi::xml_node slots = Xml_Child(d, "Slots_Conf")) {
    s.Slots_Conf.emplace();
    For_Each(slots, "Slot_Conf", [&s](pugi::xml_node sc) {
      TSaved_Slot_Conf conf;
      For_Each(Xml_Child(sc, "Selected_Modules"), "Selected_Module", [&conf](pugi::xml_node m) {
        TChildren m_k(m);
        conf.Selected_Modules.push_back(
            {m_k.Opt("Name_Module"), m_k.Opt("Name_Class"), m_k.Opt("Name_Description"), m_k.Opt("Name")});
      });
      s.Slots_Conf->push_back(std::move(conf));
    });
  }
  s.ProcessData_Conf = Read_SM_Conf(Xml_Child(d, "ProcessData_Conf"));
  s.Mailbox_Conf = Read_SM_Conf(Xml_Child(d, "Mailbox_Conf"));
  if (pugi::xml_node map = Xml_Child(d, "PDO_Mapping")) {
    s.PDO_Mapping.emplace();
    s.PDO_Mapping->Inputs = Read_PDO_Maps(Xml_Child(map, "PDO_Mapping_Inputs"), "TxPdo");
    s.PDO_Mapping->Outputs = Read_PDO_Maps(Xml_Child(map, "PDO_Mapping_Outputs"), "RxPdo");
  }
  s.ProcessData_List_Input = Read_PD_List(Xml_Child(d, "ProcessData_List_Input"), "ProcessData_Input");
  s.ProcessData_List_Output = Read_PD_List(Xml_Child(d, "ProcessData_List_Output"), "ProcessData_Output");
  if (pugi::xml_node coe = Xml_Child(d, "CoE")) s.CoE = Read_CoE(coe);
  return s;
}

TSaved_Master Read_Document(const pugi::xml_document& doc, const std::string& name) {
  const pugi::xml_node root = Xml_Root(doc);
  if (std::strcmp(root.name(), "EtherCAT_Master") != 0) {
    std::string where = name;
    if (int line = Xml_Line(root); line > 0) where += ": line " + std::to_string(line);
    throw TXml_Error(where + ": the root element is " + (root ? std::string(root.name()) : std::string("missing")) +
                     ", not EtherCAT_Master");
  }
  TSaved_Master m;
  For_Each(Xml_Child(root, "EtherCAT_List_Devices"), "EtherCAT_Device",
           [&m](pugi::xml_node d) { m.Devices.push_back(Read_Device(d)); });
  return m;
}

// ---- writing ---------------------------------------------------------------------------------

void Add(pugi::xml_node parent, const char* name, const std::string& text) {
  pugi::xml_node c = parent.append_child(name);
  if (!text.empty()) c.append_child(pugi::node_pcdata).set_value(text.c_str());
}

void Add(pugi::xml_node parent, const char* name, const std::optional<std::string>& text) {
  if (text) Add(parent, name, *text);
}

void Write_SM_Conf(pugi::xml_node parent, const char* name, const TSaved_SM_Conf& conf) {
  pugi::xml_node c = parent.append_child(name);
  auto side = [c](const std::optional<TSaved_SM>& sm, const std::string& suffix) {
    if (!sm) return;
    Add(c, ("Start_Address" + suffix).c_str(), sm->Start_Address);
    Add(c, ("Min_Size" + suffix).c_str(), sm->Min_Size);
    Add(c, ("Max_Size" + suffix).c_str(), sm->Max_Size);
    Add(c, ("Default_Size" + suffix).c_str(), sm->Default_Size);
    Add(c, ("Control_Byte" + suffix).c_str(), sm->Control_Byte);
    Add(c, ("Enable" + suffix).c_str(), sm->Enable);
  };
  side(conf.In, "_In");
  side(conf.Out, "_Out");
}

void Write_PDO_Maps(pugi::xml_node parent, const char* list_name, const char* name,
                    const std::vector<TSaved_PDO_Map>& maps) {
  pugi::xml_node list = parent.append_child(list_name);
  for (const TSaved_PDO_Map& m : maps) {
    pugi::xml_node p = list.append_child(name);
    Add(p, "PDO_Map_Select", m.PDO_Map_Select);
    pugi::xml_node entries = p.append_child("Entry_List");
    for (const auto& r : m.Removed) Add(entries.append_child("Entry"), "Removed", r);
    pugi::xml_node adds = p.append_child("Add_PDO_List");
    for (const std::string& a : m.Add_PDO) Add(adds.append_child("Add_PDO"), "Index", a);
  }
}

void Write_PD_List(pugi::xml_node parent, const char* list_name, const char* name,
                   const std::optional<std::vector<TSaved_PD>>& pds) {
  if (!pds) return;
  pugi::xml_node list = parent.append_child(list_name);
  for (const TSaved_PD& pd : *pds) {
    pugi::xml_node p = list.append_child(name);
    Add(p, "Is_Slot", pd.Is_Slot);
    Add(p, "Slot_Number", pd.Slot_Number);
    Add(p, "Slot_Instance_Number", pd.Slot_Instance_Number);
    Add(p, "Fixed", pd.Fixed);
    Add(p, "Mandatory", pd.Mandatory);
    Add(p, "Original_Index", pd.Original_Index);
    Add(p, "Index", pd.Index);
    Add(p, "Name", pd.Name);
    pugi::xml_node entries = p.append_child("Entry_List");
    for (const TSaved_PD_Entry& e : pd.Entry_List) {
      pugi::xml_node en = entries.append_child("Entry");
      Add(en, "Original_Index", e.Original_Index);
      Add(en, "Index", e.Index);
      Add(en, "SubIndex", e.SubIndex);
      Add(en, "Name", e.Name);
      Add(en, "Datatype", e.Datatype);
      Add(en, "Bit_Len", e.Bit_Len);
      Add(en, "Position", e.Position);
      Add(en, "StartBit", e.StartBit);
      Add(en, "Mnemonic", e.Mnemonic);
    }
  }
}

void Write_CoE(pugi::xml_node parent, const TSaved_CoE& coe) {
  pugi::xml_node c = parent.append_child("CoE");
  Add(c, "SdoInfo", coe.SdoInfo);
  Add(c, "PdoAssign", coe.PdoAssign);
  Add(c, "PdoConfig", coe.PdoConfig);
  Add(c, "PdoUpload", coe.PdoUpload);
  Add(c, "CompleteAccess", coe.CompleteAccess);
  Add(c, "SegmentedSdo", coe.SegmentedSdo);
  Add(c, "DiagHistory", coe.DiagHistory);
  Add(c, "SdoUploadWithMaxLength", coe.SdoUploadWithMaxLength);
  Add(c, "TimeDistribution", coe.TimeDistribution);
  Add(c, "EdsFile", coe.EdsFile);
  Add(c, "DS402Channels", coe.DS402Channels);
  if (coe.CoE_Object_List) {
    pugi::xml_node list = c.append_child("CoE_Object_List");
    for (const TSaved_CoE_Object& o : *coe.CoE_Object_List) {
      pugi::xml_node ob = list.append_child("CoE_Object");
      Add(ob, "Enable", o.Enable);
      Add(ob, "Index", o.Index);
      Add(ob, "SubIndex", o.SubIndex);
      Add(ob, "Name", o.Name);
      Add(ob, "Type", o.Type);
      Add(ob, "BitLength", o.BitLength);
      Add(ob, "BitOffset", o.BitOffset);
      Add(ob, "Access", o.Access);
      Add(ob, "PositionRead", o.PositionRead);
      Add(ob, "BitAddressRead", o.BitAddressRead);
      Add(ob, "TimeRead", o.TimeRead);
      Add(ob, "PositionWrite", o.PositionWrite);
      Add(ob, "BitAddressWrite", o.BitAddressWrite);
      Add(ob, "OnChangeWrite", o.OnChangeWrite);
      Add(ob, "OnCMDWrite", o.OnCMDWrite);
      Add(ob, "OnTimerWrite", o.OnTimerWrite);
      Add(ob, "TimeWrite", o.TimeWrite);
      Add(ob, "Mnemonic", o.Mnemonic);
    }
  }
  pugi::xml_node inits = c.append_child("InitCmd_List");
  for (const TSaved_InitCmd& i : coe.InitCmd_List) {
    pugi::xml_node in = inits.append_child("InitCmd");
    Add(in, "Index", i.Index);
    Add(in, "SubIndex", i.SubIndex);
    Add(in, "Data", i.Data);
  }
}

void Write_Device(pugi::xml_node list, const TSaved_Device& s) {
  pugi::xml_node d = list.append_child("EtherCAT_Device");
  Add(d, "ESI_FileName", s.ESI_FileName);
  Add(d, "Vendor_Name", s.Vendor_Name);
  Add(d, "Vendor_ID", s.Vendor_ID);
  pugi::xml_node refs = d.append_child("Info_References");
  for (const std::string& r : s.Info_References) Add(refs, "Info_Reference", r);
  Add(d, "Device_Index", s.Device_Index);
  Add(d, "Enable", s.Enable);
  Add(d, "Device_Name", s.Device_Name);
  Add(d, "Product_Code", s.Product_Code);
  Add(d, "Revision_Number", s.Revision_Number);
  Add(d, "Node_Address", s.Node_Address);
  Add(d, "Mnemonic", s.Mnemonic);
  Add(d, "Alignment", s.Alignment);
  if (s.Slots_Conf) {
    pugi::xml_node slots = d.append_child("Slots_Conf");
    for (const TSaved_Slot_Conf& sc : *s.Slots_Conf) {
      pugi::xml_node mods = slots.append_child("Slot_Conf").append_child("Selected_Modules");
      for (const TSaved_Selected_Module& m : sc.Selected_Modules) {
        pugi::xml_node sm = mods.append_child("Selected_Module");
        Add(sm, "Name_Module", m.Name_Module);
        Add(sm, "Name_Class", m.Name_Class);
        Add(sm, "Name_Description", m.Name_Description);
        Add(sm, "Name", m.Name);
      }
    }
  }
  Write_SM_Conf(d, "ProcessData_Conf", s.ProcessData_Conf);
  Write_SM_Conf(d, "Mailbox_Conf", s.Mailbox_Conf);
  if (s.PDO_Mapping) {
    pugi::xml_node map = d.append_child("PDO_Mapping");
    Write_PDO_Maps(map, "PDO_Mapping_Inputs", "TxPdo", s.PDO_Mapping->Inputs);
    Write_PDO_Maps(map, "PDO_Mapping_Outputs", "RxPdo", s.PDO_Mapping->Outputs);
  }
  Write_PD_List(d, "ProcessData_List_Input", "ProcessData_Input", s.ProcessData_List_Input);
  Write_PD_List(d, "ProcessData_List_Output", "ProcessData_Output", s.ProcessData_List_Output);
  if (s.CoE) Write_CoE(d, *s.CoE);
}

}  // namespace

TSaved_Master Read_EtherCAT_Master(const fs::path& file) {
  std::error_code ec;
  if (!fs::exists(file, ec)) return {};
  pugi::xml_document doc;
  Load_Xml_File(doc, file, TXml_Text_Mode::Embedded);
  return Read_Document(doc, Path_Text(file));
}

TSaved_Master Read_EtherCAT_Master_Bytes(const std::string& bytes, const std::string& name) {
  pugi::xml_document doc;
  Load_Xml_Bytes(doc, bytes, name, TXml_Text_Mode::Embedded);
  return Read_Document(doc, name);
}

std::string EtherCAT_Master_Bytes(const TSaved_Master& master) {
  pugi::xml_document doc;
  pugi::xml_node decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version").set_value("1.0");
  decl.append_attribute("encoding").set_value("UTF-8");
  pugi::xml_node list = doc.append_child("EtherCAT_Master").append_child("EtherCAT_List_Devices");
  for (const TSaved_Device& d : master.Devices) Write_Device(list, d);
  return Xml_To_String(doc);
}

void Write_EtherCAT_Master(const fs::path& file, const TSaved_Master& master) {
  Write_File_Atomic(file, EtherCAT_Master_Bytes(master));
}

}  // namespace cfq
