#include <gtest/gtest.h>

#include <sstream>

#include "common/xml_doc.h"
#include "common/xml_plain_record.h"
#include "common/xml_records.h"
#include "support/test_support.h"

namespace cfq {
namespace {

// What a reader gets from a document: its records (as text, with their lines) or the refusal.
struct TResult {
  std::string error;
  std::vector<std::string> records;
  std::vector<int> lines;
  bool operator==(const TResult&) const = default;
};

std::ostream& operator<<(std::ostream& os, const TResult& r) {
  os << "error [" << r.error << "]";
  for (std::size_t i = 0; i < r.records.size(); ++i) os << "\n  line " << r.lines[i] << ": " << r.records[i];
  return os;
}

std::string Print(pugi::xml_node n) {
  std::ostringstream os;
  n.print(os, "", pugi::format_raw);
  return os.str();
}

void Add(TResult& r, pugi::xml_node n) {
  r.records.push_back(Print(n));
  r.lines.push_back(Xml_Line(n));
}

// The reference: the document loaded whole.
TResult By_Whole(const std::string& bytes) {
  TResult r;
  pugi::xml_document doc;
  try {
    Load_Xml_Bytes(doc, bytes, "f", TXml_Text_Mode::Embedded);
  } catch (const TXml_Error& e) {
    r.error = e.what();
    return r;
  }
  const pugi::xml_node root = Xml_Root(doc);
  if (std::string(root.name()) != "M") {
    r.error = "root";
    return r;
  }
  for (pugi::xml_node n = Xml_Child(root, "L").first_child(); n; n = n.next_sibling())
    if (n.type() == pugi::node_element) Add(r, n);
  return r;
}

TResult Read(TXml_Record_Stream& s, bool* streamed) {
  TResult r;
  if (const pugi::xml_document* whole = s.Whole()) {
    if (std::string(Xml_Root(*whole).name()) != "M") {
      r.error = "root";
      return r;
    }
  }
  for (pugi::xml_node n; (n = s.Next());) Add(r, n);
  if (streamed) *streamed = s.Streaming();
  return r;
}

TResult By_Stream(const std::string& bytes, bool* streamed = nullptr) {
  try {
    TXml_Record_Stream s(bytes, "f", "M", "L", TXml_Text_Mode::Embedded);
    return Read(s, streamed);
  } catch (const TXml_Error& e) {
    return {e.what(), {}, {}};
  }
}

// From a file read `chunk` bytes at a time, so that every token meets a chunk's end somewhere.
TResult By_File(const std::filesystem::path& file, std::size_t chunk) {
  try {
    TXml_Record_Stream s(file, "M", "L", TXml_Text_Mode::Embedded, kMax_Read_Size, chunk);
    TResult r = Read(s, nullptr);
    // Messages name the file: the reference names "f".
    if (const std::size_t k = r.error.find(Path_Text(file)); k != std::string::npos)
      r.error.replace(k, Path_Text(file).size(), "f");
    return r;
  } catch (const TXml_Error& e) {
    std::string m = e.what();
    if (const std::size_t k = m.find(Path_Text(file)); k != std::string::npos) m.replace(k, Path_Text(file).size(), "f");
    return {m, {}, {}};
  }
}

// As By_Stream / By_File, with the records that are plain taken from their bytes (parsed here
// to be compared; lines are not known there, so none are compared). `taken`: how many were.
template <class Open>
TResult By_Taking(const Open& open, int& taken, const std::string& file = {}) {
  TResult r;
  taken = 0;
  try {
    TXml_Record_Stream s = open();
    if (const pugi::xml_document* whole = s.Whole())
      if (std::string(Xml_Root(*whole).name()) != "M") return {"root", {}, {}};
    TXml_Plain_Record plain;
    const TXml_Record_Stream::TTake take = [&](std::string_view bytes) -> std::size_t {
      const std::size_t n = plain.Read_Prefix(bytes);
      if (n == 0) return 0;
      pugi::xml_document doc;
      Load_Xml_Piece(doc, bytes.substr(0, n), "f", TXml_Text_Mode::Embedded, 1);
      r.records.push_back(Print(Xml_Root(doc)));
      r.lines.push_back(0);
      ++taken;
      return n;
    };
    for (pugi::xml_node n; (n = s.Next(take));) {
      r.records.push_back(Print(n));
      r.lines.push_back(0);
    }
    return r;
  } catch (const TXml_Error& e) {
    std::string m = e.what();
    if (const std::size_t k = file.empty() ? std::string::npos : m.find(file); k != std::string::npos)
      m.replace(k, file.size(), "f");
    return {m, {}, {}};
  }
}

TResult Without_Lines(TResult r) {
  for (int& l : r.lines) l = 0;
  return r;
}

enum class TWay { Streamed, Whole, Refused };

struct TCase {
  const char* what;
  std::string doc;
  TWay way;
};

const std::vector<TCase>& Cases() {
  static const std::vector<TCase> cases = {
      {"unindented", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<M><L>\n<R><A>1</A></R>\n<R/>\n</L></M>\n",
       TWay::Streamed},
      {"indented, with comments and instructions between records",
       "\xEF\xBB\xBF<?xml version='1.0'?>\n<!-- head -->\n<?pi x?>\n<M a=\"1>2\">\n  <X><L><R/></L></X>\n  <L>\n"
       "    <!-- <R>not a record</R> -->\n    <R k='v/>'>\n      <A>x &amp; &#x41;</A>\n    </R>\n    text\n"
       "    <?pi <R/>?>\n    <Q><R><![CDATA[</R></Q>]]></R></Q>\n  </L>\n  <L><R>second list</R></L>\n</M>\n"
       "<!-- tail -->\n",
       TWay::Streamed},
      {"empty list", "<M><L/></M>", TWay::Streamed},
      {"records holding their own name", "<M><L>\n<R><R/><R>x</R>\n</R>\n<R><!-- </R> --></R><R>a</R \n></L></M>",
       TWay::Streamed},
      {"a record spanning lines", "<M>\n<L>\n<R\n k=\"1\"\n>\n<A\n/>\n</R\n>\n<R/></L></M>", TWay::Streamed},
      {"another root", "<N><L><R/></L></N>", TWay::Whole},
      {"no list", "<M><K/></M>", TWay::Whole},
      {"empty root", "<M/>", TWay::Whole},
      {"a document type declaration", "<!DOCTYPE M>\n<M><L><R/></L></M>", TWay::Whole},
      {"declared Latin-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><M><L><R>\xE9</R></L></M>", TWay::Whole},
      {"UTF-16", std::string("\xFF\xFE<\0M\0>\0<\0L\0/\0>\0<\0/\0M\0>\0", 24), TWay::Whole},
      {"text after the root", "<M><L><R/></L></M>\nx", TWay::Refused},
      {"a second top-level element", "<M><L><R/></L></M>\n<M/>", TWay::Refused},
      {"a record's tags crossed", "<M><L>\n<R/>\n<R><A></R></A>\n</L></M>", TWay::Refused},
      {"a bad entity in a record", "<M><L><R/>\n<R>&nbsp;</R></L></M>", TWay::Refused},
      {"a bad entity between records", "<M><L><R/>\n&bad;<R/></L></M>", TWay::Refused},
      {"a bad entity after the list", "<M><L><R/></L>\n&bad;</M>", TWay::Refused},
      {"the list closed by another name", "<M><L><R/></K></M>", TWay::Refused},
      {"the root not closed", "<M><L><R/></L>", TWay::Refused},
      {"a record not closed", "<M><L><R/>\n<R><A/>", TWay::Refused},
      {"an unclosed comment between records", "<M><L><R/><!-- x </L></M>", TWay::Refused},
      {"a NUL in a record", std::string("<M><L><R/>\n<R>\0</R></L></M>", 27), TWay::Refused},
      {"a NUL after the list", std::string("<M><L><R/></L>\0</M>", 19), TWay::Refused},
      {"duplicate attributes on the root", "<M a='1' a='2'><L><R/></L></M>", TWay::Refused},
      {"a duplicate attribute in a record", "<M><L><R/>\n<R b='1' b='1'/></L></M>", TWay::Refused},
      {"a declaration not first", "\n\n<M><L><R/></L></M><?xml version='1.0'?>", TWay::Refused},
      {"a stray end tag before the root", "</X><M><L/></M>", TWay::Refused},
      {"CDATA outside the root", "<![CDATA[x]]><M><L><R/></L></M>", TWay::Refused},
      {"a '<' in an attribute", "<M><L><R a='<'/></L></M>", TWay::Refused},
      {"no end at all", "<M><L><R", TWay::Refused},
  };
  return cases;
}

// Every document gives the records the whole document gives, or is refused with the same
// message and line; from bytes and from files read in chunks of any size.
TEST(XmlRecordStream, AgreesWithTheWholeDocument) {
  test::TTemp_Dir dir;
  for (const TCase& c : Cases()) {
    SCOPED_TRACE(c.what);
    const TResult whole = By_Whole(c.doc);
    EXPECT_EQ(whole.error.empty() || whole.error == "root", c.way != TWay::Refused) << whole;
    bool streamed = false;
    EXPECT_EQ(By_Stream(c.doc, &streamed), whole);
    if (c.way != TWay::Refused) {
      EXPECT_EQ(streamed, c.way == TWay::Streamed);
    }
    test::Write_Bytes(dir / "m.xml", c.doc);
    for (std::size_t chunk : {1, 2, 3, 7, 64, 4096}) {
      SCOPED_TRACE(chunk);
      EXPECT_EQ(By_File(dir / "m.xml", chunk), whole);
    }
    // Plain records taken from their bytes: the same records, found where they end however the
    // bytes come in.
    int taken = 0;
    EXPECT_EQ(By_Taking([&c] { return TXml_Record_Stream(c.doc, "f", "M", "L", TXml_Text_Mode::Embedded); }, taken),
              Without_Lines(whole));
    const int taken_from_bytes = taken;
    for (std::size_t chunk : {1, 2, 3, 7, 64, 4096}) {
      SCOPED_TRACE(chunk);
      const std::filesystem::path file = dir / "m.xml";
      EXPECT_EQ(By_Taking([&] { return TXml_Record_Stream(file, "M", "L", TXml_Text_Mode::Embedded, kMax_Read_Size, chunk); },
                          taken, Path_Text(file)),
                Without_Lines(whole));
      if (c.way == TWay::Streamed) {
        EXPECT_EQ(taken, taken_from_bytes);
      }
    }
    if (std::string(c.what) == "unindented") {
      EXPECT_EQ(taken_from_bytes, 2);
    }
    if (std::string(c.what) == "records holding their own name") {
      EXPECT_EQ(taken_from_bytes, 1);
    }
  }
}

// Records of very different sizes one after the other, some of several megabytes (beyond what a
// record's memory is usually taken in), growing and shrinking: each is read as the whole
// document gives it, nothing of an earlier record showing in a later one.
TEST(XmlRecordStream, RecordsOfGrowingAndShrinkingSizes) {
  std::string doc = "<M><L>\n";
  for (const int n : {10, 600000, 2, 700000, 650000, 0, 3}) {
    doc += "<R>";
    for (int i = 0; i < n; ++i) doc += "<v>" + std::to_string(i % 10) + "</v>";
    doc += "</R>\n";
  }
  doc += "</L></M>\n";
  bool streamed = false;
  const TResult whole = By_Whole(doc);
  ASSERT_EQ(whole.records.size(), 7u);
  EXPECT_TRUE(By_Stream(doc, &streamed) == whole);
  EXPECT_TRUE(streamed);
}

// A reader that stops early never sees a fault further on; one that reads to the end does,
// after the records before it.
TEST(XmlRecordStream, AFaultAfterRecordsIsReportedByTheLastCall) {
  TXml_Record_Stream s(std::string("<M><L><R>1</R>\n<R>2</R></L></M>\ntrailing"), "f", "M", "L",
                       TXml_Text_Mode::Nodes);
  EXPECT_EQ(Xml_Text(s.Next()), "1");
  EXPECT_EQ(Xml_Text(s.Next()), "2");
  try {
    s.Next();
    FAIL() << "accepted";
  } catch (const TXml_Error& e) {
    EXPECT_STREQ(e.what(), "f: line 2: text outside the root element");
  }
}

TEST(XmlRecordStream, MissingAndOversizedFilesAreRefusedAsByTheLoader) {
  test::TTemp_Dir dir;
  test::Write_Bytes(dir / "big.xml", "<M><L><R/></L></M>");
  for (const auto& [file, max] : {std::pair{dir / "none.xml", kMax_Read_Size}, {dir / "big.xml", std::uintmax_t{5}}}) {
    std::string loader, stream;
    try {
      pugi::xml_document doc;
      Load_Xml_File(doc, file, TXml_Text_Mode::Nodes, max);
    } catch (const TXml_Error& e) {
      loader = e.what();
    }
    try {
      TXml_Record_Stream s(file, "M", "L", TXml_Text_Mode::Nodes, max);
    } catch (const TXml_Error& e) {
      stream = e.what();
    }
    EXPECT_FALSE(loader.empty());
    EXPECT_EQ(stream, loader);
  }
}

}  // namespace
}  // namespace cfq
