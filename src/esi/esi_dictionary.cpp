// Decoding of a device's Profile: the CoE object dictionary and its data types. A dictionary is
// read from the tree or, when the loader took it out of the document (TXml_Taken), from the
// elements read straight from the bytes; the same rules serve both (esi_read.h).

#include <algorithm>

#include "esi/esi_model.h"
#include "esi/esi_read.h"

namespace cfq {

using esi_read::Decoded;
using esi_read::TAttr;
using esi_read::TName;

namespace {

// The readers below take a node of either kind: pugi::xml_node or esi_read::TSpan_Node.
using namespace esi_read;

// The result is what esi_read::Decoded reports for the walk over the children; elements with any
// other name are skipped, and when a name repeats, the last one's text is kept.
template <class Node>
bool Read_Flags(TFlags& f, Node Flags_XML) {
  // Read_Attrs copies these two attributes of the Access element into the matching TFlags members.
  static constexpr TAttr<TFlags> kAccess_Attrs[] = {{"ReadRestrictions", &TFlags::AccReadRest},
                                                    {"WriteRestrictions", &TFlags::AccWriteRest}};
  return Decoded([&] {
    For_Each_Element(Flags_XML, [&f](auto c, TName name) {
      // Access is the one flag that carries both its text and the read and write restriction
      // attributes.
      if (name == "Access") {
        f.Access = Text(c);
        Read_Attrs(c, f, kAccess_Attrs);
      } else if (name == "Category") f.Category = Text(c);
      else if (name == "PdoMapping") f.PdoMapping = Text(c);
      else if (name == "Attribute") f.Attribute = Text(c);
      else if (name == "SdoAccess") f.SdoAccess = Text(c);
      else if (name == "Backup") f.Backup = Text(c);
      else if (name == "Setting") f.Setting = Text(c);
    });
  });
}

template <class Node>
bool Read_UnitType(TUnitType& u, Node UnitType_XML) {
  // Each child named once in the chain sets one field from its text; a later element of the same
  // name overwrites an earlier one.
  return Decoded([&] {
    For_Each_Element(UnitType_XML, [&u](auto c, TName name) {
      if (name == "NotationIndex") u.NotationIndex = Text(c);
      else if (name == "Index") u.Index = Text(c);
      else if (name == "Name") u.Name = Text(c);
      else if (name == "Symbol") u.Symbol = Text(c);
    });
  });
}

template <class Node>
bool Read_ArrayInfo(TArrayInfo& a, Node ArrayInfo_XML) {
  return Decoded([&] {
    // Only the lower bound and the element count are read; both stay text until a consumer parses
    // them.
    For_Each_Element(ArrayInfo_XML, [&a](auto c, TName name) {
      if (name == "LBound") a.LBound = Text(c);
      else if (name == "Elements") a.Elements = Text(c);
    });
  });
}

template <class Node>
bool Read_SubItem(TSubItem& s, Node SubItem_XML) {
  // DisplayName and Comment go through Localised, which receives the element itself; the other
  // children give plain text, and Flags is decoded by Read_Flags into the sub-item's flags.
  return Decoded([&] {
    For_Each_Element(SubItem_XML, [&s](auto c, TName name) {
      if (name == "SubIdx") s.SubIdx = Text(c);
      else if (name == "Name") s.Name = Text(c);
      else if (name == "DisplayName") Localised(s.DisplayName, c);
      else if (name == "Type") s.SIType = Text(c);
      else if (name == "Comment") Localised(s.Comment, c);
      else if (name == "BitSize") s.BitSize = Text(c);
      else if (name == "BitOffs") s.BitOffs = Text(c);
      else if (name == "Flags") Read_Flags(s.Flags, c);
    });
  });
}

template <class Node>
bool Read_EnumInfo(TEnumInfo& e, Node EnumInfo_XML) {
  // Text and Comment go through Localised and Enum keeps its raw text, so each EnumInfo becomes
  // one TEnumInfo.
  return Decoded([&] {
    For_Each_Element(EnumInfo_XML, [&e](auto c, TName name) {
      if (name == "Text") Localised(e.Text, c);
      else if (name == "Enum") e.Enum = Text(c);
      else if (name == "Comment") Localised(e.Comment, c);
    });
  });
}

template <class Node>
bool Read_DataType(TDicDataType& t, Node DataType_XML) {
  return Decoded([&] {
    // The SubItem children are counted before the walk so the emplace_back calls below do not
    // reallocate; a type that already holds sub-items is not resized again.
    if (t.SubItemList.empty()) t.SubItemList.reserve(Count_Elements(DataType_XML, "SubItem"));
    For_Each_Element(DataType_XML, [&t](auto c, TName name) {
      if (name == "SubItem") {
        // The slot is added first and then filled, and the flag returned by Read_SubItem is not
        // checked, so a sub-item keeps whatever it decoded.
        t.SubItemList.emplace_back();
        Read_SubItem(t.SubItemList.back(), c);
      } else if (name == "Index") t.Index_ = Text(c);
      else if (name == "Name") t.Name = Text(c);
      else if (name == "BaseType") t.BaseType = Text(c);
      else if (name == "Comment") Localised(t.Comment, c);
      else if (name == "BitSize") t.BitSize = Text(c);
      else if (name == "ArrayInfo") {
        // Every ArrayInfo is kept in order; the description builder in esi_file.cpp reads only the
        // first.
        t.ArrayInfoList.emplace_back();
        Read_ArrayInfo(t.ArrayInfoList.back(), c);
      } else if (name == "EnumInfo") {
        t.EnumInfoList.emplace_back();
        Read_EnumInfo(t.EnumInfoList.back(), c);
      }
    });
  });
}

template <class Node>
bool Read_Object(TDicObject& o, Node Object_XML) {
  // An object keeps its type as a name (Type_), which is later resolved through
  // TDictionary::GetDataType.
  return Decoded([&] {
    For_Each_Element(Object_XML, [&o](auto c, TName name) {
      if (name == "Index") o.Index_ = Text(c);
      else if (name == "Name") Localised(o.Name, c);
      else if (name == "Comment") Localised(o.Comment, c);
      else if (name == "Type") o.Type_ = Text(c);
      else if (name == "BitSize") o.BitSize = Text(c);
      else if (name == "Flags") Read_Flags(o.Flags, c);
    });
  });
}

template <class Node>
void Read_UnitTypes(TDictionary& d, Node UnitTypes_XML) {
  // Unlike data types and objects, unit types are read with For_Each_Element, so the children stay
  // in the tree and the list gets no reservation.
  For_Each_Element(UnitTypes_XML, [&d](auto c, TName name) {
    if (name == "UnitType") {
      d.UnitTypes_List.emplace_back();
      Read_UnitType(d.UnitTypes_List.back(), c);
    }
  });
}

// Appends each child element of `node` called `name`, decoded by `read`, to `list`; the children
// are removed from the tree once decoded (Consume_Elements).
template <class Node, class T, class Read>
[[gnu::always_inline]] inline void Read_List(std::vector<T>& list, Node node, std::string_view name, Read&& read) {
  // Only the first list is sized: reserving again for each of many lists would copy them all.
  if (list.empty()) list.reserve(Count_Elements(node, name));
  // Children with other names are passed over; the list keeps the document order of the matching
  // ones.
  Consume_Elements(node, [&](auto c, TName n) {
    if (n == name) {
      list.emplace_back();
      read(list.back(), c);
    }
  });
}

template <class Node>
void Read_DataTypes(TDictionary& d, Node DataTypes_XML) {
  // Each DataType child is decoded into a new TDicDataType; its success flag is not kept.
  Read_List(d.DataTypes_List, DataTypes_XML, "DataType", [](TDicDataType& t, auto c) { Read_DataType(t, c); });
}

template <class Node>
void Read_Objects(TDictionary& d, Node Objects_XML) {
  // Each Object child is decoded into a new TDicObject; its success flag is not kept.
  Read_List(d.Objects_List, Objects_XML, "Object", [](TDicObject& o, auto c) { Read_Object(o, c); });
}

template <class Node>
void Read_Dictionary(TDictionary& d, Node Dictionary_XML) {
  // The three sections append to the dictionary's lists, so repeated sections, or repeated
  // Dictionary elements, add up rather than replace one another.
  For_Each_Element(Dictionary_XML, [&d](auto c, TName name) {
    if (name == "UnitTypes") Read_UnitTypes(d, c);
    else if (name == "DataTypes") Read_DataTypes(d, c);
    else if (name == "Objects") Read_Objects(d, c);
  });
}

}  // namespace

// The member decoders read from the pugi tree; the span readers reach the same templates through
// Decode_Taken_Dictionary.
bool TFlags::Decode_Flags(pugi::xml_node Flags_XML) { return Read_Flags(*this, Flags_XML); }
bool TUnitType::Decode_UnitType(pugi::xml_node UnitType_XML) { return Read_UnitType(*this, UnitType_XML); }
bool TArrayInfo::Decode_ArrayInfo(pugi::xml_node ArrayInfo_XML) { return Read_ArrayInfo(*this, ArrayInfo_XML); }
bool TSubItem::Decode_SubItem(pugi::xml_node SubItem_XML) { return Read_SubItem(*this, SubItem_XML); }
bool TEnumInfo::Decode_EnumInfo(pugi::xml_node EnumInfo_XML) { return Read_EnumInfo(*this, EnumInfo_XML); }
bool TDicDataType::Decode_DataType(pugi::xml_node DataType_XML) { return Read_DataType(*this, DataType_XML); }
bool TDicObject::Decode_Object(pugi::xml_node Object_XML) { return Read_Object(*this, Object_XML); }
void TDictionary::Decode_UnitTypes(pugi::xml_node UnitTypes_XML) { Read_UnitTypes(*this, UnitTypes_XML); }
void TDictionary::Decode_DataTypes(pugi::xml_node DataTypes_XML) { Read_DataTypes(*this, DataTypes_XML); }
void TDictionary::Decode_Objects(pugi::xml_node Objects_XML) { Read_Objects(*this, Objects_XML); }

void TDictionary::Decode_Dictionary(pugi::xml_node Dictionary_XML) {
  // A dictionary the loader took out of the document stands in the tree as an empty element;
  // it was decoded when read, and its lists follow what this one holds.
  if (esi_read::g_taken)
    if (TDictionary* taken = esi_read::g_taken->Taken_For(Dictionary_XML)) {
      // An empty dictionary takes the decoded one whole; otherwise the taken lists are moved to
      // the end of the existing ones, keeping the existing entries first.
      if (UnitTypes_List.empty() && DataTypes_List.empty() && Objects_List.empty()) {
        *this = std::move(*taken);
      } else {
        const auto append = [](auto& to, auto& from) {
          to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
        };
        append(UnitTypes_List, taken->UnitTypes_List);
        append(DataTypes_List, taken->DataTypes_List);
        append(Objects_List, taken->Objects_List);
      }
      return;
    }
  Read_Dictionary(*this, Dictionary_XML);
}

void esi_read::Decode_Taken_Dictionary(TDictionary& dictionary, const TXml_Span_Reader& element) {
  // The dictionary's element is taken to be the reader's first root, so the reader needs at least
  // one.
  Read_Dictionary(dictionary, TSpan_Node{&element, element.Roots().front()});
}

const TDicDataType* TDictionary::GetDataType(std::string_view NameDataType) const {
  // The name index is rebuilt when its size no longer matches the list. A stable sort by Name
  // keeps equal names in document order, so for types "A", "B", "A" the index is [0, 2, 1] and a
  // lookup of "A" finds entry 0, the first one written.
  if (by_name_.size() != DataTypes_List.size()) {
    by_name_.resize(DataTypes_List.size());
    for (std::size_t i = 0; i < by_name_.size(); ++i) by_name_[i] = i;
    std::stable_sort(by_name_.begin(), by_name_.end(), [this](std::size_t a, std::size_t b) {
      return DataTypes_List[a].Name < DataTypes_List[b].Name;
    });
  }
  auto it = std::lower_bound(by_name_.begin(), by_name_.end(), NameDataType,
                             [this](std::size_t i, std::string_view n) { return DataTypes_List[i].Name < n; });
  // A name that is absent, or sorts past every entry, gives null.
  if (it == by_name_.end() || DataTypes_List[*it].Name != NameDataType) return nullptr;
  return &DataTypes_List[*it];
}

bool TProfile::Decode_Profile(pugi::xml_node Profile_XML) {
  return Decoded([&] {
    // A dictionary's success is not part of the returned flag, since Decode_Dictionary returns
    // nothing; ProfileNo and AddInfo keep the last text read.
    esi_read::For_Each_Element(Profile_XML, [this](pugi::xml_node c, TName name) {
      if (name == "ProfileNo") ProfileNo = esi_read::Text(c);
      else if (name == "AddInfo") AddInfo = esi_read::Text(c);
      else if (name == "Dictionary") Dictionary.Decode_Dictionary(c);
    });
  });
}

}  // namespace cfq
