#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/xml_direct.h"
#include "common/xml_doc.h"
#include "common/xml_span.h"
#include "support/test_support.h"

namespace cfq {
namespace {

// What the span reader read of `xml` (a copy it may write into), or nullopt when it declined or
// did not end exactly at the end of `xml`.
struct TRead {
  std::string bytes;
  TXml_Span_Reader reader;
  bool ok = false;
};

void Read(const std::string& xml, TRead& r) {
  r.bytes = xml;
  r.reader.Clear();
  char* const end = r.bytes.data() + r.bytes.size();
  r.ok = !r.bytes.empty() && r.reader.Read(r.bytes.data(), end) == end;
}

// Differences between an element read by the span reader and the same element of the loader's
// tree (TXml_Text_Mode::Embedded); empty when they agree.
std::string Differences(const TXml_Span_Reader& r, std::uint32_t i, pugi::xml_node n) {
  const TXml_Span_Element& e = r.Elements()[i];
  const std::string where = std::string(n.name()) + ": ";
  if (std::string_view(e.name) != n.name()) return where + "name " + e.name;
  std::vector<std::pair<std::string, std::string>> attributes;
  for (pugi::xml_attribute a : n.attributes()) attributes.emplace_back(a.name(), a.value());
  const auto read = r.Attributes_Of(e);
  if (attributes.size() != read.size()) return where + "attribute count";
  for (std::size_t k = 0; k < read.size(); ++k)
    if (attributes[k] != std::pair<std::string, std::string>(read[k].name, std::string(read[k].Value())))
      return where + "attribute " + read[k].name;
  if (e.child_nodes != !Xml_Empty(n.first_child())) return where + "child nodes";
  if (!e.child_nodes && e.Text() != xml_direct::Value(n)) return where + "text \"" + std::string(e.Text()) + "\"";
  std::uint32_t c = e.first_child;
  for (pugi::xml_node t = n.first_child(); t; t = t.next_sibling()) {
    if (t.type() != pugi::node_element) continue;
    if (!c) return where + "fewer child elements";
    if (std::string d = Differences(r, c, t); !d.empty()) return d;
    c = r.Elements()[c].next_sibling;
  }
  return c ? where + "more child elements" : "";
}

// The reader and the loader agree on `xml` when the reader reads it; an element the reader
// reads the loader accepts.
std::string Compare_With_Loader(const std::string& xml, bool& read) {
  TRead r;
  Read(xml, r);
  read = r.ok;
  if (!r.ok) return "";
  pugi::xml_document doc;
  try {
    Load_Xml_Bytes(doc, xml, "t.xml", TXml_Text_Mode::Embedded);
  } catch (const TXml_Error& e) {
    return std::string("read, but the loader refuses: ") + e.what();
  }
  return Differences(r.reader, r.reader.Roots().front(), Xml_Root(doc));
}

TEST(XmlSpan, ReadsWhatTheLoaderReadsOrDeclines) {
  struct TCase {
    std::string xml;
    bool read;
  };
  // An element of many attributes: the names are compared beyond the first few too.
  std::string many;
  for (int k = 0; k < 500; ++k) many += " a" + std::to_string(k) + "=\"\"";
  const TCase cases[] = {
      {"<D><A" + many + "/></D>", true},
      {"<D><A" + many + " a7=\"\"/></D>", false},
      {"<D><A>x</A><B/><C></C></D>", true},
      {"<D>\r\n\t<A LcId=\"1033\" B='2'>t\r\nu\rv</A>\r\n</D>", true},
      {"<D><A>  </A><B>\n</B></D>", true},                     // blank texts kept where alone
      {"<D> <A/> </D>", true},                                 // ... dropped beside children
      {"<D>x<A/>y</D>", true},                                 // mixed: the first text is the element's
      {"<D><A>&lt;&#65;&#x42;&amp;</A></D>", true},
      {"<D><!-- c --><A>t<!--x--></A><B><!----></B></D>", true},
      {"<D><A >t</A ><B\tx = \"1\" /></D>", true},
      {"<D><a.b-c_d:e>t</a.b-c_d:e></D>", true},
      {"<D><A>a>b</A></D>", true},
      {"<D><A x=\"a>b\">t</A></D>", true},
      {"<D><![CDATA[x]]></D>", false},
      {"<D><?pi x?></D>", false},
      {"<D><!DOCTYPE x></D>", false},
      {"<D><A x=\"a&amp;b\"/></D>", false},                   // references in values: the loader decides
      {"<D><A x=\"a\tb\"/></D>", false},
      {"<D><A x=\"a<b\"/></D>", false},
      {"<D><A x=\"1\" x=\"2\"/></D>", false},
      {"<D><A x=\"1\"y=\"2\"/></D>", false},
      {"<D><A x=1/></D>", false},
      {"<D><A>&bad;</A></D>", false},
      {"<D><A>a & b</A></D>", false},
      {"<D><A/>a&amp;b</D>", false},
      {"<D><A>\x01</A></D>", false},
      {std::string("<D><A>a\0b</A></D>", 17), false},
      {"<D><A></B></D>", false},
      {"<D><A></A ></D ", false},
      {"<D><A/ ></D>", false},
      {"<D><1A/></D>", false},
      {"<D><A>\xC3\xA9</A><\xC3\xA9/></D>", false},
      {"<D><!-- c -></D>", false},
      {"<D><A>", false},
      {"<D></D><E/>", false},  // the reader stops after its element, the rest is not its
  };
  for (const TCase& c : cases) {
    bool read = false;
    EXPECT_EQ(Compare_With_Loader(c.xml, read), "") << c.xml;
    EXPECT_EQ(read, c.read) << c.xml;
  }
}

// Random documents from the pieces description files are made of, and a few that are not: every
// one the reader reads, the loader accepts and reads alike.
TEST(XmlSpan, RandomDocumentsReadAlikeByReaderAndLoader) {
  const char* const pieces[] = {"<A>", "</A>", "<B>", "</B>", "<A/>", "<B x=\"1\">", "<A LcId='1033'>", "text",
                                " ", "\r\n", "\t", "\r", "&amp;", "&#x41;", "&bad;", "&", "<!--c-->", "<!--",
                                "-->", "<![CDATA[z]]>", "<?p?>", ">", "\"", "=", "</", "<", "/>", "x=\"2\"",
                                "<C x=\"1\" x=\"1\"/>", "\x01", "\xC3\xA9"};
  std::mt19937 random(20261213);
  int read_count = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string xml = "<D>";
    const int n = static_cast<int>(random() % 12);
    for (int k = 0; k < n; ++k) xml += pieces[random() % std::size(pieces)];
    xml += "</D>";
    bool read = false;
    ASSERT_EQ(Compare_With_Loader(xml, read), "") << xml;
    read_count += read;
  }
  EXPECT_GT(read_count, 1000);  // the documents are not all declined
}

TEST(XmlSpan, TakenElementsStandInTheTree) {
  std::string dictionaries;
  for (int i = 0; i < 3; ++i)
    dictionaries += "<P><Dictionary><O><I>#x" + std::to_string(1000 + i) + "</I></O><O><I>x</I></O></Dictionary></P>";
  const std::string xml = "<?xml version=\"1.0\"?><R>" + dictionaries + "<Dictionary a=\"1\"/></R>";
  std::vector<std::string> read;
  TXml_Taken taken("<Dictionary>", [&read](std::size_t k, const TXml_Span_Reader& r) {
    EXPECT_EQ(k, read.size());
    const TXml_Span_Element& o = r.Elements()[r.Elements()[r.Roots().front()].first_child];
    read.emplace_back(r.Elements()[o.first_child].Text());
  });
  pugi::xml_document doc;
  TXml_Parsed_Bytes kept;
  TXml_Later_Check later;
  Load_Xml_Bytes(doc, xml, "t.xml", TXml_Text_Mode::Embedded, &kept, &later, &taken);
  later.Finish();
  EXPECT_EQ(read, (std::vector<std::string>{"#x1000", "#x1001", "#x1002"}));
  ASSERT_EQ(taken.Stand_Ins().size(), 3u);
  std::size_t k = 0;
  for (pugi::xml_node p : Xml_Root(doc).children("P")) {
    const pugi::xml_node d = p.first_child();
    EXPECT_STREQ(d.name(), "Dictionary");
    EXPECT_FALSE(d.first_child());
    EXPECT_EQ(xml_direct::Name(d), taken.Stand_Ins()[k++]);
  }
  // The texts lie in the memory handed over.
  EXPECT_TRUE(kept.owner);

  // Nothing is taken from a document the elements are less than a quarter of, or whose element the
  // reader declines; what `read` was given is then to be forgotten.
  for (const std::string& other : {"<R><Dictionary><O/></Dictionary>" + std::string(200, ' ') + "</R>",
                                   "<R>" + dictionaries + "<Dictionary><![CDATA[x]]></Dictionary></R>"}) {
    pugi::xml_document d;
    TXml_Parsed_Bytes k2;
    TXml_Later_Check l2;
    TXml_Taken none("<Dictionary>", [](std::size_t, const TXml_Span_Reader&) {});
    Load_Xml_Bytes(d, other, "t.xml", TXml_Text_Mode::Embedded, &k2, &l2, &none);
    l2.Finish();
    EXPECT_TRUE(none.Stand_Ins().empty()) << other;
    EXPECT_TRUE(Xml_Root(d).child("Dictionary").first_child()) << other;
  }
}

// A stand-in the tree does not hold as an element (here inside a comment, whose end the taken
// element held) makes the loader refuse the document; a reader then loads it without taking.
TEST(XmlSpan, AStandInThatIsNoElementIsRefused) {
  const std::string big(400, 'x');
  const std::string xml = "<R><!-- <Dictionary><O>" + big + "</O><!-- --></Dictionary> --></R>";
  TXml_Taken taken("<Dictionary>", [](std::size_t, const TXml_Span_Reader&) {});
  pugi::xml_document doc;
  TXml_Parsed_Bytes kept;
  TXml_Later_Check later;
  EXPECT_THROW(
      {
        Load_Xml_Bytes(doc, xml, "t.xml", TXml_Text_Mode::Embedded, &kept, &later, &taken);
        later.Finish();
      },
      TXml_Error);
  EXPECT_EQ(taken.Stand_Ins().size(), 1u);
}

}  // namespace
}  // namespace cfq
