/*
 * Exercises the XML loader: Load_Xml_Bytes and Load_Xml_File either fill a pugixml document or
 * throw TXml_Error, whose message is the file name, usually a line, and a reason in the language
 * loaded by Load_Language. Most inputs are tried in both text modes: Nodes, where texts are child
 * nodes, and Embedded, where an element keeps its text as its own value. The helpers Xml_Text,
 * Xml_Attr, Xml_Line, Xml_Depth, Xml_Empty and the xml_direct accessors are compared with what the
 * library itself reports. Encodings, deep nesting and the caller's file size bound are covered
 * too.
 */
#include <gtest/gtest.h>

#include <vector>

#include "common/xml_direct.h"
#include "common/xml_doc.h"
#include "lang/message_table.h"
#include "support/test_support.h"

namespace cfq {
namespace {

// One refused input: the name printed on failure, the bytes, and a piece of text the error message
// must contain.
struct TBad {
  const char* name;
  std::string xml;
  const char* reason_part;
};

// " a0='' a1='' ...": more attribute names than are compared one by one.
std::string Many_Attributes() {
  std::string s;
  for (int k = 0; k < 500; ++k) s += " a" + std::to_string(k) + "=''";
  return s;
}

TEST(Xml_Doc, RefusesDocumentsThatAreNotWellFormed) {
  const TBad cases[] = {
      {"two_roots", "<a/><b/>", "more than one top-level element"},
      {"text_after_root", "<a/>text", "text outside the root"},
      {"text_before_root", "text<a/>", "text outside the root"},
      {"duplicate_attribute", "<a x='1' x='2'/>", "duplicate attribute x"},
      {"duplicate_among_many_attributes",
       "<a a1='' a2='' a3='' a4='' a5='' a6='' a7='' a8='' a9='' b1='' b2='' b3='' b4='' b5='' b6='' b7='' b8='' "
       "b9='' c1='' c2='' a7='x'/>",
       "duplicate attribute a7"},
      {"bare_ampersand", "<a>fish & chips</a>", "bad entity reference"},
      {"unknown_entity", "<a>&nbsp;</a>", "bad entity reference"},
      {"unknown_entity_in_attribute", "<a v='&foo;'/>", "attribute v"},
      {"lt_in_attribute", "<a v='<'/>", "attribute v"},
      {"unclosed", "<a><b></a>", "line 1"},
      {"empty", "", "no root element"},
      {"comment_only", "<!-- c -->", "no root element"},
      {"bad_char_ref", "<a>&#0;</a>", "bad entity reference"},
      // What runs to the end of the input: the parser drops it when it embeds texts.
      {"stray_gt_after_root", "<a></a>>", "text outside the root"},
      {"text_after_comment_after_root", "<a/><!-- c -->x", "text outside the root"},
      {"last_end_tag_without_gt", "<a></a", "ends inside a tag"},
      {"text_after_root_before_nul", std::string("<a/>x\0", 6), "text outside the root"},
      {"doctype_after_root", "<a/><!DOCTYPE a><!-- c -->", "document type declaration after the root"},
      {"declaration_repeats_version", "<?xml version='1.0' version='1.0'?><a/>", "duplicate attribute version"},
      {"many_attributes_one_repeated", "<a" + Many_Attributes() + " a123=''/>", "duplicate attribute a123"},
      {"declaration_many_attributes_one_repeated", "<?xml version='1.0'" + Many_Attributes() + " a321=''?><a/>",
       "duplicate attribute a321"},
      {"declaration_repeats_encoding", "<?xml version='1.0' encoding='UTF-8' encoding='UTF-8'?><a/>",
       "duplicate attribute encoding"},
  };
  // Both text modes must refuse every case, and with the same kind of message.
  for (const TBad& c : cases)
    for (const TXml_Text_Mode mode : {TXml_Text_Mode::Nodes, TXml_Text_Mode::Embedded}) {
      pugi::xml_document doc;
      try {
        Load_Xml_Bytes(doc, c.xml, "f.xml", mode);
        ADD_FAILURE() << c.name << ": accepted";
      } catch (const TXml_Error& e) {
        std::string what = e.what();
        // rfind at position 0 matches only at the start, so this checks that the message is
        // prefixed by the file name and ": ".
        EXPECT_EQ(what.rfind("f.xml: ", 0), 0u) << c.name << ": " << what;
        EXPECT_NE(what.find(c.reason_part), std::string::npos) << c.name << ": " << what;
      }
    }
}

TEST(Xml_Doc, NamesTheLineOfTheFault) {
  pugi::xml_document doc;
  try {
    // The repeated attribute sits on the third line, and the whole message is the file, the line
    // and the reason joined by ": ".
    Load_Xml_Bytes(doc, "<r>\n<a/>\n<b x='1' x='1'/>\n</r>", "p.xml");
    FAIL();
  } catch (const TXml_Error& e) {
    EXPECT_STREQ(e.what(), "p.xml: line 3: duplicate attribute x");
  }
}

// Long documents: line ends far apart and close together, in UTF-8 and in Latin-1 where every
// high byte grows by one, so the fault's line and the node lines are found past many blocks.
// A refusal speaks the user's language: the place, the loader's own reasons and the parser's.
TEST(Xml_Doc, RefusalsInTheChosenLanguage) {
  // The parser's reasons are its own English texts until a language replaces them.
  Build_Message_Table();
  // Before any language is loaded, the message table built by Build_Message_Table holds, at a
  // fixed offset from each library status from file_not_found to no_document_element, exactly the
  // library's own description.
  for (int status = pugi::status_file_not_found; status <= pugi::status_no_document_element; ++status) {
    pugi::xml_parse_result r;
    r.status = static_cast<pugi::xml_parse_status>(status);
    EXPECT_EQ(Msg(2212 + status), r.description()) << status;
  }
  struct TCase {
    const char* xml;
    const char* italiano;
    const char* deutsch;
  } cases[] = {
      {"<r>\n<b x='1' x='2'/></r>", "f.xml: riga 2: attributo x ripetuto", "f.xml: Zeile 2: doppeltes Attribut x"},
      {"<r/>\n<s/>", "f.xml: riga 2: più di un elemento di primo livello",
       "f.xml: Zeile 2: mehr als ein Element auf oberster Ebene"},
      {"<r>\n<a></b></r>", "f.xml: riga 2: Tag di apertura e di chiusura non corrispondono",
       "f.xml: Zeile 2: Start- und End-Tag passen nicht zusammen"},
      {"<r>&bad;</r>", "f.xml: riga 1: riferimento a entità non valido", "f.xml: Zeile 1: ungültiger Entitätsverweis"},
  };
  for (const char* name : {"Italiano", "Deutsch"}) {
    std::string language = name;
    Load_Language(std::filesystem::path(CFQ_SOURCE_DIR) / "data" / "LANGUAGE", language);
    // The name must come back as it was asked for; otherwise the messages below would be checked
    // against the wrong language.
    ASSERT_EQ(language, name);
    for (const TCase& c : cases) {
      pugi::xml_document doc;
      std::string message;
      // The message stays empty when a load succeeds, which then fails the comparison, since every
      // case here is malformed.
      try {
        Load_Xml_Bytes(doc, c.xml, "f.xml");
      } catch (const TXml_Error& e) {
        message = e.what();
      }
      // The "f.xml: " prefix stays untranslated; only the word for line and the reason change with
      // the language.
      EXPECT_EQ(message, language == "Italiano" ? c.italiano : c.deutsch) << c.xml;
    }
  }
  // Rebuilding the table restores the default messages that the other tests compare against.
  Build_Message_Table();
}

TEST(Xml_Doc, NamesLinesDeepInLargeDocuments) {
  for (const bool latin1 : {false, true}) {
    for (const int fault_line : {3, 70, 1500}) {
      std::string xml = latin1 ? "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<r>\n" : "<r>\n";
      int line = latin1 ? 3 : 2;
      for (int k = 0; line < fault_line; ++k, ++line) {
        // A length of k % 97 runs from 0 to 96, so line ends fall both far apart and close
        // together.
        std::string text(static_cast<std::size_t>(k % 97), 'x');
        if (latin1 && k % 3 == 0) text += "\xE9\xFC";
        xml += "<e n='" + std::to_string(line) + "'>" + text + "</e>" + (k % 5 == 0 ? "\r\n" : "\n");
      }
      pugi::xml_document ok;
      Load_Xml_Bytes(ok, xml + "</r>", "f.xml");
      for (pugi::xml_node e : Xml_Root(ok).children("e"))
        ASSERT_EQ(Xml_Line(e), e.attribute("n").as_int()) << latin1 << " " << fault_line;
      pugi::xml_document bad;
      try {
        Load_Xml_Bytes(bad, xml + "<b x='1' x='2'/>\n</r>", "f.xml");
        ADD_FAILURE() << "accepted";
      } catch (const TXml_Error& e) {
        EXPECT_STREQ(e.what(), ("f.xml: line " + std::to_string(fault_line) + ": duplicate attribute x").c_str())
            << latin1;
      }
    }
  }
}

// Named, decimal and hex references are decoded in attributes and text, CDATA keeps "&raw"
// undecoded, and comments before and after the root stay in the document.
TEST(Xml_Doc, DecodesReferencesAndKeepsComments) {
  pugi::xml_document doc;
  Load_Xml_Bytes(doc, "<?xml version='1.0'?><!--c--><r a='&lt;&#65;&#x42;&quot;'>x &amp; y<![CDATA[&raw]]></r><!--after-->", "f");
  pugi::xml_node r = Xml_Root(doc);
  EXPECT_STREQ(r.name(), "r");
  EXPECT_EQ(Xml_Attr(r, "a"), "<AB\"");
  // In Nodes mode the text and the CDATA remain two separate children of r.
  EXPECT_STREQ(r.first_child().value(), "x & y");
  EXPECT_STREQ(r.last_child().value(), "&raw");
  EXPECT_EQ(doc.last_child().type(), pugi::node_comment);
}

// Decoding and attribute refusals must be the same in both modes; a null attr marks a case the
// load must refuse.
TEST(Xml_Doc, ReferencesAndAttributeChecksInEveryMode) {
  struct TCase {
    const char* name;
    const char* xml;
    const char* attr;  // expected value of attribute v of the root, or null when refused
    const char* text;  // expected text of the root's child t
  };
  // The two raw '<' cases differ only in the other attribute's reference, so the refusal must not
  // depend on what a neighbouring attribute holds.
  const TCase cases[] = {
      {"valid_references", "<r v='a&amp;b&#x42;'><t>1 &lt; 2 &#169;</t></r>", "a&bB", "1 < 2 \xC2\xA9"},
      {"escaped_lt_in_attribute", "<r v='&lt;&gt;'><t>&amp;</t></r>", "<>", "&"},
      {"bare_ampersand_in_comment", "<r v='&amp;'><!-- a & b --><t>&quot;</t></r>", "&", "\""},
      {"raw_lt_in_attribute", "<r v='<' w='&amp;'><t/></r>", nullptr, ""},
      {"raw_lt_in_attribute_with_lt_reference", "<r v='<' w='&lt;'><t/></r>", nullptr, ""},
      {"bad_reference_in_attribute", "<r v='&bogus;'><t/></r>", nullptr, ""},
  };
  for (TXml_Text_Mode mode : {TXml_Text_Mode::Nodes, TXml_Text_Mode::Embedded}) {
    for (const TCase& c : cases) {
      pugi::xml_document doc;
      if (!c.attr) {
        EXPECT_THROW(Load_Xml_Bytes(doc, c.xml, "f", mode), TXml_Error) << c.name;
        continue;
      }
      Load_Xml_Bytes(doc, c.xml, "f", mode);
      EXPECT_EQ(Xml_Attr(Xml_Root(doc), "v"), c.attr) << c.name;
      EXPECT_EQ(Xml_Text(Xml_Root(doc).child("t")), c.text) << c.name;
    }
  }
}

// Text ends up as UTF-8 whether the encoding comes from a byte order mark or from the declaration.
// Windows-1252 bytes E9 and 80, and the UTF-16LE units E9 00 and AC 20, all give "café €". The
// explicit length 28 keeps the embedded NUL bytes.
TEST(Xml_Doc, EncodingsByMarkAndDeclaration) {
  struct TEnc {
    const char* name;
    std::string bytes;
  };
  const std::string expected = "caf\xC3\xA9 \xE2\x82\xAC";  // "café €"
  const TEnc cases[] = {
      {"utf8_plain", "<r>caf\xC3\xA9 \xE2\x82\xAC</r>"},
      {"utf8_bom", "\xEF\xBB\xBF<r>caf\xC3\xA9 \xE2\x82\xAC</r>"},
      {"windows1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><r>caf\xE9 \x80</r>"},
      {"utf16le_bom", std::string("\xFF\xFE<\0r\0>\0c\0a\0f\0\xE9\0 \0\xAC\x20<\0/\0r\0>\0", 28)},
  };
  for (const TEnc& c : cases) {
    pugi::xml_document doc;
    Load_Xml_Bytes(doc, c.bytes, "f");
    EXPECT_EQ(Xml_Text(Xml_Root(doc)), expected) << c.name;
  }
  // Several spellings of the Latin-1 label are accepted, and the single byte E9 becomes C3 A9.
  for (const char* label : {"ISO-8859-1", "iso-8859-1", "ISO8859-1", "latin1"}) {
    pugi::xml_document doc;
    std::string bytes = std::string("<?xml version=\"1.0\" encoding=\"") + label + "\"?><r>caf\xE9</r>";
    Load_Xml_Bytes(doc, bytes, "f");
    EXPECT_EQ(Xml_Text(Xml_Root(doc)), "caf\xC3\xA9") << label;
  }
}

// Xml_Text returns an element's text unchanged, blanks included. It gives an empty string for no
// content, returns CDATA content, and throws when text is mixed with an element or split by a
// comment. Xml_Child_Text falls back to the default for an absent child.
TEST(Xml_Doc, ElementTextRule) {
  pugi::xml_document doc;
  Load_Xml_Bytes(doc, "<r><empty/><t> keep  </t><c><![CDATA[cd]]></c><mixed>a<b/></mixed><two>a<!--x-->b</two></r>", "f");
  pugi::xml_node r = Xml_Root(doc);
  EXPECT_EQ(Xml_Text(r.child("empty")), "");
  EXPECT_EQ(Xml_Text(r.child("t")), " keep  ");
  EXPECT_EQ(Xml_Text(r.child("c")), "cd");
  EXPECT_THROW(Xml_Text(r.child("mixed")), TXml_Error);
  EXPECT_THROW(Xml_Text(r.child("two")), TXml_Error);
  EXPECT_EQ(Xml_Child_Text(r, "absent", "dflt"), "dflt");
}

TEST(Xml_Doc, EmbeddedTextsFollowTheSameRules) {
  pugi::xml_document doc;
  Load_Xml_Bytes(doc,
                 "<r><empty/><t> keep  </t><e>x &amp; &#x42;</e><c><![CDATA[cd]]></c><mixed>a<b/></mixed>"
                 "<two>a<!--x-->b</two><com><!--x--></com></r>",
                 "f", TXml_Text_Mode::Embedded);
  pugi::xml_node r = Xml_Root(doc);
  // In Embedded mode an element holding only text has no child node; the text is its value.
  EXPECT_EQ(r.child("t").first_child(), pugi::xml_node()) << "text is stored in the element";
  EXPECT_EQ(Xml_Text(r.child("empty")), "");
  EXPECT_EQ(Xml_Text(r.child("t")), " keep  ");
  EXPECT_EQ(Xml_Text(r.child("e")), "x & B");
  EXPECT_EQ(Xml_Text(r.child("c")), "cd");
  EXPECT_THROW(Xml_Text(r.child("mixed")), TXml_Error);
  EXPECT_THROW(Xml_Text(r.child("two")), TXml_Error);
  // An element holding nothing but a comment is refused too, as it has no text of its own.
  EXPECT_THROW(Xml_Text(r.child("com")), TXml_Error);

  pugi::xml_document bad;
  // A bare ampersand inside an element is refused in Embedded mode as well as in Nodes mode.
  EXPECT_THROW(Load_Xml_Bytes(bad, "<r><a>fish & chips</a></r>", "f", TXml_Text_Mode::Embedded), TXml_Error);
}

// 200000 nested elements must load, and Xml_Depth counts the root as level 1. In the flat document
// r, a and b give 3, while comments and texts add nothing.
TEST(Xml_Doc, DeepNestingDoesNotExhaustTheStack) {
  std::string xml;
  for (int i = 0; i < 200000; ++i) xml += "<a>";
  for (int i = 0; i < 200000; ++i) xml += "</a>";
  pugi::xml_document doc;
  EXPECT_NO_THROW(Load_Xml_Bytes(doc, xml, "deep"));
  EXPECT_EQ(Xml_Depth(Xml_Root(doc)), 200000);
  pugi::xml_document flat;
  Load_Xml_Bytes(flat, "<!--c--><r><a><b>t</b><!--c--></a><c/></r>", "flat", TXml_Text_Mode::Embedded);
  EXPECT_EQ(Xml_Depth(Xml_Root(flat)), 3);
  // After another document is loaded, the first one's depth reads as -1, so Xml_Depth depends on
  // the most recent load.
  EXPECT_EQ(Xml_Depth(Xml_Root(doc)), -1) << "only the last loaded document is known";
}

TEST(Xml_Doc, EmptyHandlesAsTheLibrarySeesThem) {
  pugi::xml_document doc;
  Load_Xml_Bytes(doc, "<r a='1'><c/></r>", "f");
  const pugi::xml_node r = Xml_Root(doc);
  const pugi::xml_node nodes[] = {r, r.first_child(), r.first_child().first_child(), r.next_sibling(),
                                  pugi::xml_node(), r.parent()};
  // Xml_Empty must match the handle's boolean test, including for the missing grandchild, the
  // root's absent sibling and the document node reached through r.parent().
  for (const pugi::xml_node& n : nodes) EXPECT_EQ(Xml_Empty(n), !n) << n.name();
  const pugi::xml_attribute attrs[] = {r.first_attribute(), r.first_attribute().next_attribute(),
                                       r.attribute("none"), pugi::xml_attribute()};
  for (const pugi::xml_attribute& a : attrs) EXPECT_EQ(Xml_Empty(a), !a) << a.name();
}

// The direct steps read the library's own records: every node kind, embedded and separate
// texts, attributes, values set after parsing, and nodes added by the program all read alike.
TEST(Xml_Doc, DirectStepsSeeWhatTheLibrarySees) {
  // Walks every node with an explicit stack and compares each xml_direct result with the library's
  // own accessor.
  for (const TXml_Text_Mode mode : {TXml_Text_Mode::Nodes, TXml_Text_Mode::Embedded}) {
    pugi::xml_document doc;
    Load_Xml_Bytes(doc,
                   "<?xml version='1.0'?><!DOCTYPE r><!--c--><r a='1' b='x &amp; y'><?pi x?>t1<e/>"
                   "<![CDATA[c<d]]><f g=''>t&lt;2<h>t3</h></f></r><!--end-->",
                   "f", mode);
    // A node added after parsing, and an attribute value set longer than the parsed one, must read
    // the same through both paths.
    doc.child("r").append_child("added").append_attribute("n").set_value("v");
    doc.child("r").first_attribute().set_value("a value longer than it was");
    int nodes = 0;
    int attributes = 0;
    std::vector<pugi::xml_node> todo{doc};
    while (!todo.empty()) {
      const pugi::xml_node n = todo.back();
      todo.pop_back();
      ++nodes;
      EXPECT_EQ(xml_direct::Type(n), n.type());
      EXPECT_STREQ(xml_direct::Name(n), n.name());
      EXPECT_STREQ(xml_direct::Value(n), n.value());
      EXPECT_EQ(xml_direct::First_Child(n), n.first_child());
      EXPECT_EQ(xml_direct::Next_Sibling(n), n.next_sibling());
      // Parent is compared only below the document node.
      if (n != doc) {
        EXPECT_EQ(xml_direct::Parent(n), n.parent());
      }
      EXPECT_EQ(xml_direct::First_Attribute(n), n.first_attribute());
      for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
        ++attributes;
        EXPECT_STREQ(xml_direct::Name(a), a.name());
        EXPECT_STREQ(xml_direct::Value(a), a.value());
        EXPECT_EQ(xml_direct::Next_Attribute(a), a.next_attribute());
      }
      for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) todo.push_back(c);
    }
    // Embedded mode holds two fewer nodes, as some texts are kept inside their elements instead of
    // as children.
    EXPECT_EQ(nodes, mode == TXml_Text_Mode::Nodes ? 15 : 13);
    EXPECT_EQ(attributes, 5);  // the declaration's version too
  }
  // On empty handles the direct accessors give a null type, an empty name and empty results
  // instead of failing.
  EXPECT_EQ(xml_direct::Type(pugi::xml_node()), pugi::node_null);
  EXPECT_STREQ(xml_direct::Name(pugi::xml_node()), "");
  EXPECT_TRUE(Xml_Empty(xml_direct::First_Child(pugi::xml_node())));
  EXPECT_TRUE(Xml_Empty(xml_direct::Next_Attribute(pugi::xml_attribute())));
}

// A reader may allow more than the usual bound (configurations of many slaves), and less.
TEST(Xml_Doc, FileSizeBoundIsTheCallers) {
  // Load_Xml_File takes an optional byte bound. The file is 107 bytes ("<r>", 100 x's, "</r>"): a
  // bound of 107 reads it, and 106 refuses it with a message that names the size.
  test::TTemp_Dir dir;
  const std::string xml = "<r>" + std::string(100, 'x') + "</r>";
  test::Write_Bytes(dir / "a.xml", xml);
  pugi::xml_document doc;
  EXPECT_NO_THROW(Load_Xml_File(doc, dir / "a.xml"));
  EXPECT_NO_THROW(Load_Xml_File(doc, dir / "a.xml", TXml_Text_Mode::Embedded, xml.size()));
  try {
    Load_Xml_File(doc, dir / "a.xml", TXml_Text_Mode::Nodes, xml.size() - 1);
    ADD_FAILURE() << "a file above the bound was read";
  } catch (const TXml_Error& e) {
    EXPECT_NE(std::string(e.what()).find(std::to_string(xml.size())), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace cfq
