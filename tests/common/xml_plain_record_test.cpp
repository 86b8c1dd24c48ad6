/*
 * Checks TXml_Plain_Record, which reads a restricted form of XML straight from bytes. Read tells
 * whether the whole input is plain and fills Elements, a flat array with element 0 as the root and
 * children linked by first_child and next_sibling indexes, where 0 means none. Read_Prefix returns
 * the length of a complete plain element at the start of longer bytes, or 0. Every plain result is
 * compared with the tree that Load_Xml_Piece builds in Embedded mode, using Same_As_Tree.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "common/xml_doc.h"
#include "common/xml_plain_record.h"
#include "common/xml_records.h"
#include "common/xml_refs.h"

namespace cfq {
namespace {

// The loader's tree (embedded texts) holds the same elements and texts as the plain record.
::testing::AssertionResult Same_As_Tree(const std::vector<TXml_Plain_Element>& e, std::uint32_t i, pugi::xml_node n) {
  // Walks the record and the tree together from index i. An element with first_child 0 is a leaf
  // whose text, decoded when its references flag is set, must equal the tree node's value, with no
  // child there.
  if (n.type() != pugi::node_element || e[i].name != n.name())
    return ::testing::AssertionFailure() << "element " << e[i].name << " is " << n.name() << " in the tree";
  pugi::xml_node c = n.first_child();
  if (e[i].first_child == 0) {
    std::string text(e[i].text);
    if (e[i].references && !Xml_Decode_References(e[i].text, text))
      return ::testing::AssertionFailure() << "references of " << e[i].name << " not decoded";
    if (c || text != n.value())
      return ::testing::AssertionFailure() << e[i].name << ": text [" << text << "], tree [" << n.value() << "]";
    return ::testing::AssertionSuccess();
  }
  // An element with children must hold no text of its own in the tree.
  if (*n.value()) return ::testing::AssertionFailure() << e[i].name << " has a text in the tree";
  std::uint32_t count = 0;
  bool adjacent = true, repeat = false;
  std::set<std::string> names;
  for (std::uint32_t k = e[i].first_child; k; k = e[k].next_sibling, c = c.next_sibling()) {
    if (!c) return ::testing::AssertionFailure() << e[i].name << " has fewer children in the tree";
    if (auto r = Same_As_Tree(e, k, c); !r) return r;
    // The children are adjacent only when the k-th child sits at first_child + k; for example,
    // first_child 1 with children at 1, 2 and 3.
    adjacent = adjacent && k == e[i].first_child + count;
    // set::insert returns false on a repeat, so names_repeat becomes true once any child name
    // appears twice in this element.
    repeat = repeat || !names.insert(c.name()).second;
    ++count;
  }
  if (c) return ::testing::AssertionFailure() << e[i].name << " has more children in the tree";
  if (e[i].child_count != count || e[i].children_adjacent != adjacent || e[i].names_repeat != repeat)
    return ::testing::AssertionFailure() << e[i].name << ": children " << e[i].child_count << " (" << count
                                         << "), adjacent " << e[i].children_adjacent << " (" << adjacent
                                         << "), repeated names " << e[i].names_repeat << " (" << repeat << ")";
  return ::testing::AssertionSuccess();
}

// Plain bytes are bytes the loader accepts, read as the loader reads them; what is not plain is
// left to the loader (the last column says whether it accepts it).
TEST(XmlPlainRecord, PlainOnlyWhereTheLoaderAgrees) {
  // plain and loader_accepts are independent: comments, attributes, CDATA, CRLF or stray text load
  // fine but are not plain, malformed inputs fail both, and no case is plain yet refused by the
  // loader.
  const struct {
    std::string bytes;
    bool plain;
    bool loader_accepts;
  } cases[] = {
      {"<A><B>1</B><C/><D></D></A>", true, true},
      {"<A>\n  <B>x y</B>\n\t<C>#x1A00</C>\n</A>", true, true},
      {"<A><B>  </B><C>\n</C></A>", true, true},
      {"<A><B> a b </B></A>", true, true},
      {"<A><B>a &amp; b &lt;&#x41;&#66;</B></A>", true, true},
      {"<A><B>\xC3\xA9\xE2\x82\xAC</B></A>", true, true},
      {"<A.b-c_1><x9/></A.b-c_1>", true, true},
      {"<A/>", true, true},
      {"<A>1</A>", true, true},
      {"<A> \n</A>", true, true},
      {"<A><A><A/></A></A>", true, true},
      {"<A><B/><C><D/></C><E/></A>", true, true},
      {"<A><B>1</B><C/><B>2</B></A>", true, true},
      {[] {  // names whose hashes meet, none twice and then one twice
         std::string r = "<A><L>";
         for (int i = 0; i < 60; ++i) r += "<n" + std::to_string(i) + "/>";
         r += "</L><R>";
         for (int i = 0; i < 60; ++i) r += "<n" + std::to_string(i) + "/>";
         return r + "<n17/></R></A>";
       }(),
       true, true},
      {"<A><B>a & b</B></A>", false, false},
      {"<A><B>&bogus;</B></A>", false, false},
      {"<A><B>&#0;</B></A>", false, false},
      {"<A><!-- c --><B/></A>", false, true},
      {"<A><B><![CDATA[x]]></B></A>", false, true},
      {"<A><?pi x?><B/></A>", false, true},
      {"<A x=\"1\"><B/></A>", false, true},
      {"<A ><B/></A>", false, true},
      {"<A><B/ ></A>", false, false},
      {"<A><B></B ></A>", false, true},
      {"<A><B></C></A>", false, false},
      {"<A><B>1</BB></A>", false, false},
      {"<A><BB>1</B></A>", false, false},
      {"<A><B>1</B>2</A>", false, true},
      {"<A><B>1</B>", false, false},
      {"<A><B>1</B></A", false, false},
      {"<A/><B/>", false, false},
      {"<A></A>x", false, false},
      {"<A></A> ", false, true},
      {" <A></A>", false, true},
      {"<A>x<B/></A>", false, true},
      {"<A><B/>x</A>", false, true},
      {"<A>\r\n<B/></A>", false, true},
      {"<A><B>1\r</B></A>", false, true},
      {"<A><B>1>2</B></A>", false, true},
      {"<A><B>\x01</B></A>", false, true},
      {std::string("<A><B>\0</B></A>", 15), false, false},
      {"<A><1B/></A>", false, false},
      {"<A:b/>", false, true},
      {"<\xC3\xA9/>", false, true},
      {"</A>", false, false},
      {"", false, false},
      {"<", false, false},
  };
  TXml_Plain_Record plain;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    pugi::xml_document doc;
    bool accepted = true;
    try {
      Load_Xml_Piece(doc, c.bytes, "f", TXml_Text_Mode::Embedded, 1);
    } catch (const TXml_Error&) {
      accepted = false;
    }
    EXPECT_EQ(accepted, c.loader_accepts);
    // One record object serves every case, so each Read must start afresh; ASSERT stops the loop
    // before a wrong verdict is compared with the tree.
    ASSERT_EQ(plain.Read(c.bytes), c.plain);
    if (c.plain) {
      EXPECT_TRUE(Same_As_Tree(plain.Elements(), 0, Xml_Root(doc)));
    }
  }
}

// From the start of longer bytes: the length of the element when it is complete and plain.
TEST(XmlPlainRecord, ElementAtTheStart) {
  // "<A><B>1</B></A>" gives 15 whatever follows it, and "<A/><B/>" gives only the 4 bytes of
  // "<A/>". An unfinished first element, or one holding a comment, gives 0.
  const std::pair<std::string, std::size_t> cases[] = {
      {"<A><B>1</B></A>\n<A/>", 15}, {"<A/><B/>", 4}, {"<A><B>1</B></A><!--", 15},
      {"<A><B>1</B>", 0},           {"<A><B>1</B", 0}, {"<A><!----></A><A/>", 0},
      {"<A>1</A><A/>", 8},          {"<A>1</A", 0},
  };
  TXml_Plain_Record plain;
  for (const auto& [bytes, length] : cases) EXPECT_EQ(plain.Read_Prefix(bytes), length) << bytes;
}

// The record is read again from the start: nothing of the one before is left.
TEST(XmlPlainRecord, ReadAfterAnother) {
  TXml_Plain_Record plain;
  ASSERT_TRUE(plain.Read("<A><B>1</B><C><D>2</D></C></A>"));
  // A failed Read in between must leave nothing behind, so the last read holds just X at index 0
  // and Y at index 1.
  ASSERT_FALSE(plain.Read("<A><B>1</B><!----></A>"));
  ASSERT_TRUE(plain.Read("<X><Y>3</Y></X>"));
  const auto& e = plain.Elements();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].name, "X");
  EXPECT_EQ(e[0].first_child, 1u);
  EXPECT_EQ(e[1].text, "3");
  EXPECT_EQ(e[1].next_sibling, 0u);
}

}  // namespace
}  // namespace cfq
