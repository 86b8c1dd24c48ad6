// Decoding of a device's Profile: the CoE object dictionary and its data types.

#include <algorithm>

#include "esi/esi_model.h"
#include "esi/esi_read.h"

namespace cfq {

using esi_read::Decoded;
using esi_read::For_Each_Element;
using esi_read::Localised;
using esi_read::Read_Attrs;
using esi_read::TAttr;
using esi_read::TName;
using esi_read::Text;

bool TFlags::Decode_Flags(pugi::xml_node Flags_XML) {
  static constexpr TAttr<TFlags> kAccess_Attrs[] = {{"ReadRestrictions", &TFlags::AccReadRest},
                                                    {"WriteRestrictions", &TFlags::AccWriteRest}};
  return Decoded([&] {
    For_Each_Element(Flags_XML, [this](pugi::xml_node c, TName name) {
      if (name == "Access") {
        Access = Text(c);
        Read_Attrs(c, *this, kAccess_Attrs);
      } else if (name == "Category") Category = Text(c);
      else if (name == "PdoMapping") PdoMapping = Text(c);
      else if (name == "Attribute") Attribute = Text(c);
      else if (name == "SdoAccess") SdoAccess = Text(c);
      else if (name == "Backup") Backup = Text(c);
      else if (name == "Setting") Setting = Text(c);
    });
  });
}

bool TUnitType::Decode_UnitType(pugi::xml_node UnitType_XML) {
  return Decoded([&] {
    For_Each_Element(UnitType_XML, [this](pugi::xml_node c, TName name) {
      if (name == "NotationIndex") NotationIndex = Text(c);
      else if (name == "Index") Index = Text(c);
      else if (name == "Name") Name = Text(c);
      else if (name == "Symbol") Symbol = Text(c);
    });
  });
}

bool TArrayInfo::Decode_ArrayInfo(pugi::xml_node ArrayInfo_XML) {
  return Decoded([&] {
    For_Each_Element(ArrayInfo_XML, [this](pugi::xml_node c, TName name) {
      if (name == "LBound") LBound = Text(c);
      else if (name == "Elements") Elements = Text(c);
    });
  });
}

bool TSubItem::Decode_SubItem(pugi::xml_node SubItem_XML) {
  return Decoded([&] {
    For_Each_Element(SubItem_XML, [this](pugi::xml_node c, TName name) {
      if (name == "SubIdx") SubIdx = Text(c);
      else if (name == "Name") Name = Text(c);
      else if (name == "DisplayName") Localised(DisplayName, c);
      else if (name == "Type") SIType = Text(c);
      else if (name == "Comment") Localised(Comment, c);
      else if (name == "BitSize") BitSize = Text(c);
      else if (name == "BitOffs") BitOffs = Text(c);
      else if (name == "Flags") Flags.Decode_Flags(c);
    });
  });
}

bool TEnumInfo::Decode_EnumInfo(pugi::xml_node EnumInfo_XML) {
  return Decoded([&] {
    For_Each_Element(EnumInfo_XML, [this](pugi::xml_node c, TName name) {
      if (name == "Text") Localised(Text, c);
      else if (name == "Enum") Enum = esi_read::Text(c);
      else if (name == "Comment") Localised(Comment, c);
    });
  });
}

bool TDicDataType::Decode_DataType(pugi::xml_node DataType_XML) {
  return Decoded([&] {
    if (SubItemList.empty()) SubItemList.reserve(esi_read::Count_Elements(DataType_XML, "SubItem"));
    For_Each_Element(DataType_XML, [this](pugi::xml_node c, TName name) {
      if (name == "SubItem") {
        SubItemList.emplace_back();
        SubItemList.back().Decode_SubItem(c);
      } else if (name == "Index") Index_ = Text(c);
      else if (name == "Name") Name = Text(c);
      else if (name == "BaseType") BaseType = Text(c);
      else if (name == "Comment") Localised(Comment, c);
      else if (name == "BitSize") BitSize = Text(c);
      else if (name == "ArrayInfo") {
        ArrayInfoList.emplace_back();
        ArrayInfoList.back().Decode_ArrayInfo(c);
      } else if (name == "EnumInfo") {
        EnumInfoList.emplace_back();
        EnumInfoList.back().Decode_EnumInfo(c);
      }
    });
  });
}

bool TDicObject::Decode_Object(pugi::xml_node Object_XML) {
  return Decoded([&] {
    For_Each_Element(Object_XML, [this](pugi::xml_node c, TName name) {
      if (name == "Index") Index_ = Text(c);
      else if (name == "Name") Localised(Name, c);
      else if (name == "Comment") Localised(Comment, c);
      else if (name == "Type") Type_ = Text(c);
      else if (name == "BitSize") BitSize = Text(c);
      else if (name == "Flags") Flags.Decode_Flags(c);
    });
  });
}

void TDictionary::Decode_UnitTypes(pugi::xml_node UnitTypes_XML) {
  For_Each_Element(UnitTypes_XML, [this](pugi::xml_node c, TName name) {
    if (name == "UnitType") {
      UnitTypes_List.emplace_back();
      UnitTypes_List.back().Decode_UnitType(c);
    }
  });
}

void TDictionary::Decode_DataTypes(pugi::xml_node DataTypes_XML) {
  // Only the first list is sized: reserving again for each of many lists would copy them all.
  if (DataTypes_List.empty()) DataTypes_List.reserve(esi_read::Count_Elements(DataTypes_XML, "DataType"));
  esi_read::Consume_Elements(DataTypes_XML, [this](pugi::xml_node c, TName name) {
    if (name == "DataType") {
      DataTypes_List.emplace_back();
      DataTypes_List.back().Decode_DataType(c);
    }
  });
}

void TDictionary::Decode_Objects(pugi::xml_node Objects_XML) {
  if (Objects_List.empty()) Objects_List.reserve(esi_read::Count_Elements(Objects_XML, "Object"));
  esi_read::Consume_Elements(Objects_XML, [this](pugi::xml_node c, TName name) {
    if (name == "Object") {
      Objects_List.emplace_back();
      Objects_List.back().Decode_Object(c);
    }
  });
}

void TDictionary::Decode_Dictionary(pugi::xml_node Dictionary_XML) {
  For_Each_Element(Dictionary_XML, [this](pugi::xml_node c, TName name) {
    if (name == "UnitTypes") Decode_UnitTypes(c);
    else if (name == "DataTypes") Decode_DataTypes(c);
    else if (name == "Objects") Decode_Objects(c);
  });
}

const TDicDataType* TDictionary::GetDataType(std::string_view NameDataType) const {
  if (by_name_.size() != DataTypes_List.size()) {
    by_name_.resize(DataTypes_List.size());
    for (std::size_t i = 0; i < by_name_.size(); ++i) by_name_[i] = i;
    std::stable_sort(by_name_.begin(), by_name_.end(), [this](std::size_t a, std::size_t b) {
      return DataTypes_List[a].Name < DataTypes_List[b].Name;
    });
  }
  auto it = std::lower_bound(by_name_.begin(), by_name_.end(), NameDataType,
                             [this](std::size_t i, std::string_view n) { return DataTypes_List[i].Name < n; });
  if (it == by_name_.end() || DataTypes_List[*it].Name != NameDataType) return nullptr;
  return &DataTypes_List[*it];
}

bool TProfile::Decode_Profile(pugi::xml_node Profile_XML) {
  return Decoded([&] {
    For_Each_Element(Profile_XML, [this](pugi::xml_node c, TName name) {
      if (name == "ProfileNo") ProfileNo = Text(c);
      else if (name == "AddInfo") AddInfo = Text(c);
      else if (name == "Dictionary") Dictionary.Decode_Dictionary(c);
    });
  });
}

}  // namespace cfq
