/*
 * Decodes small ESI documents through the shared test helpers and checks how a profile's
 * dictionary lands in TDictionary. It covers unit types, data types with array, enum and sub-item
 * details, and objects with their flags, each kept as the text written. kProfile is decoded afresh
 * in each test and read through Only_Device and the first profile. Name lookups go through
 * TDictionary::GetDataType, whose answers must follow the list they come from, even after a copy
 * or an append. A failure inside a dictionary keeps the partly read item, while a failure
 * elsewhere in a profile drops that profile.
 */
#include <gtest/gtest.h>

#include "esi_test_util.h"

namespace cfq {
namespace {

using test::Decode_Text;
using test::Esi_Device_Doc;
using test::Only_Device;

// Each DataType tests one rule: the comment and the Other element must not count, the two UINT
// entries decide which one a lookup returns, and REC carries two Name elements. The object Broken
// has an element inside Type, so its decoding stops before BitSize.
const char* const kProfile = R"(
  <Profile><ProfileNo>5001</ProfileNo><AddInfo>0</AddInfo>
    <Dictionary>
      <UnitTypes><UnitType><NotationIndex>0</NotationIndex><Index>#x1</Index><Name>m</Name><Symbol>m</Symbol></UnitType></UnitTypes>
      <DataTypes>
        <!-- comment -->
        <DataType><Name>UINT</Name><BitSize>16</BitSize></DataType>
        <DataType><Name>UINT</Name><BitSize>99</BitSize></DataType>
        <DataType><Name>ARR</Name><BaseType>UINT</BaseType><BitSize>80</BitSize>
          <ArrayInfo><LBound>1</LBound><Elements>4</Elements></ArrayInfo></DataType>
        <DataType><Name>ENUM</Name><BaseType>USINT</BaseType><BitSize>8</BitSize>
          <EnumInfo><Text LcId="1031">Aus</Text><Text LcId="1033">Off</Text><Enum>0</Enum></EnumInfo>
          <EnumInfo><Text>On</Text><Enum>1</Enum></EnumInfo></DataType>
        <DataType><Index>#x0800</Index><Name>REC</Name><Name>REC2</Name><BitSize>48</BitSize>
          <SubItem><SubIdx>0</SubIdx><Name>Count</Name><Type>USINT</Type><BitSize>8</BitSize><BitOffs>0</BitOffs>
            <Flags><Access ReadRestrictions="PreOp">ro</Access></Flags></SubItem>
          <SubItem><SubIdx>1</SubIdx><Name>Value</Name><DisplayName LcId="1033">Val</DisplayName><Type>UINT</Type>
            <BitSize>16</BitSize><BitOffs>16</BitOffs><Flags><Access>rw</Access><PdoMapping>T</PdoMapping></Flags></SubItem>
        </DataType>
        <Other><Name>skipped</Name></Other>
      </DataTypes>
      <Objects>
        <Object><Index>#x1000</Index><Name LcId="1031">Gerätetyp</Name><Name LcId="1033">Device type</Name>
          <Type>UDINT</Type><BitSize>32</BitSize>
          <Flags><Access WriteRestrictions="OP">rw</Access><Category>m</Category><PdoMapping>TR</PdoMapping></Flags></Object>
        <Object><Index>#x6000</Index><Name>NoFlags</Name><Type>REC2</Type></Object>
        <Object><Index>#x7000</Index><Name>Broken</Name><Type><t/></Type><BitSize>8</BitSize></Object>
      </Objects>
    </Dictionary>
  </Profile>)";

TEST(Esi_Dictionary, DecodesTypesAndObjectsAsTexts) {
  const TESI_Decoded r = Decode_Text(Esi_Device_Doc(kProfile));
  const TDevice& d = Only_Device(r);
  ASSERT_EQ(d.Profile_List.size(), 1u);
  const TProfile& p = d.Profile_List[0];
  EXPECT_EQ(p.ProfileNo, "5001");
  const TDictionary& dic = p.Dictionary;
  ASSERT_EQ(dic.UnitTypes_List.size(), 1u);
  EXPECT_EQ(dic.UnitTypes_List[0].Index, "#x1");
  ASSERT_EQ(dic.DataTypes_List.size(), 5u) << "only DataType children, comments skipped";

  // Index 2 counts only DataType elements, so ARR comes right after the two UINT entries.
  const TDicDataType& arr = dic.DataTypes_List[2];
  ASSERT_EQ(arr.ArrayInfoList.size(), 1u);
  EXPECT_EQ(arr.ArrayInfoList[0].LBound, "1");
  EXPECT_EQ(arr.ArrayInfoList[0].Elements, "4");
  EXPECT_EQ(arr.BaseType, "UINT");

  const TDicDataType& en = dic.DataTypes_List[3];
  ASSERT_EQ(en.EnumInfoList.size(), 2u);
  // Of Aus and Off, the text with LcId 1033 is expected; here it is also the last one written.
  EXPECT_EQ(en.EnumInfoList[0].Text, "Off");
  EXPECT_EQ(en.EnumInfoList[0].Enum, "0");
  EXPECT_EQ(en.EnumInfoList[1].Text, "On");

  const TDicDataType& rec = dic.DataTypes_List[4];
  EXPECT_EQ(rec.Name, "REC2") << "a data type's Name is plain: the last one wins";
  EXPECT_EQ(rec.Index_, "#x0800");
  ASSERT_EQ(rec.SubItemList.size(), 2u);
  EXPECT_EQ(rec.SubItemList[0].SIType, "USINT");
  EXPECT_EQ(rec.SubItemList[0].Flags.Access, "ro");
  EXPECT_EQ(rec.SubItemList[0].Flags.AccReadRest, "PreOp");
  EXPECT_EQ(rec.SubItemList[1].DisplayName, "Val");
  EXPECT_EQ(rec.SubItemList[1].BitOffs, "16");
  EXPECT_EQ(rec.SubItemList[1].Flags.PdoMapping, "T");

  ASSERT_EQ(dic.Objects_List.size(), 3u);
  const TDicObject& o = dic.Objects_List[0];
  EXPECT_EQ(o.Name, "Device type") << "an object's Name is localised";
  EXPECT_EQ(o.Type_, "UDINT");
  EXPECT_EQ(o.Flags.Access, "rw");
  EXPECT_EQ(o.Flags.AccWriteRest, "OP");
  EXPECT_EQ(o.Flags.Category, "m");
  EXPECT_EQ(o.Flags.PdoMapping, "TR");
  EXPECT_EQ(dic.Objects_List[1].Flags.Access, "") << "no Flags element";
  EXPECT_EQ(dic.Objects_List[1].Flags.PdoMapping, "");
  // Broken's Type holds an element, so reading ends there: its Name, read before, survives, while
  // BitSize, written after, stays empty.
  EXPECT_EQ(dic.Objects_List[2].Name, "Broken") << "a failed object is kept with what was read";
  EXPECT_EQ(dic.Objects_List[2].BitSize, "");
}

TEST(Esi_Dictionary, GetDataTypeByExactName) {
  const TESI_Decoded r = Decode_Text(Esi_Device_Doc(kProfile));
  const TDictionary& dic = Only_Device(r).Profile_List.at(0).Dictionary;
  const TDicDataType* uint_type = dic.GetDataType("UINT");
  ASSERT_NE(uint_type, nullptr);
  EXPECT_EQ(uint_type->BitSize, "16") << "the first of two types with one name";
  EXPECT_EQ(dic.GetDataType("uint"), nullptr) << "case-sensitive";
  // REC was replaced by the later Name, so it no longer finds the type.
  EXPECT_EQ(dic.GetDataType("REC"), nullptr);
  EXPECT_EQ(dic.GetDataType("REC2"), &dic.DataTypes_List[4]);
  EXPECT_EQ(dic.GetDataType(""), nullptr);

  // A copy answers from its own list; a list grown by hand is indexed again.
  TDictionary copy = dic;
  // The answer must be an element of copy's own list, not of dic's.
  EXPECT_EQ(copy.GetDataType("ARR"), &copy.DataTypes_List[2]);
  copy.DataTypes_List.emplace_back();
  copy.DataTypes_List.back().Name = "NEW";
  // NEW was appended after the last lookup, so finding it shows the name index is brought up to
  // date on demand.
  EXPECT_EQ(copy.GetDataType("NEW"), &copy.DataTypes_List.back());
}

TEST(Esi_Dictionary, AProfileThatFailsIsDropped) {
  // The second profile has an element inside AddInfo and is dropped; the third has one inside an
  // object's Name, which fails only that object.
  const TESI_Decoded r = Decode_Text(Esi_Device_Doc(
      "<Profile><ProfileNo>1</ProfileNo></Profile><Profile><AddInfo>x<y/></AddInfo></Profile>"
      "<Profile><Dictionary><Objects><Object><Name>a<b/></Name></Object></Objects></Dictionary></Profile>"));
  const TDevice& d = Only_Device(r);
  ASSERT_EQ(d.Profile_List.size(), 2u) << "errors inside the dictionary stay there";
  EXPECT_EQ(d.Profile_List[0].ProfileNo, "1");
  // The third profile moves up to index 1 and keeps its partly read object.
  EXPECT_EQ(d.Profile_List[1].Dictionary.Objects_List.size(), 1u);
}

}  // namespace
}  // namespace cfq
