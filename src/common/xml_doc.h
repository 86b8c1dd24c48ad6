#pragma once
// One loading function for every XML document the program reads, and the reading rules
// that recur. pugixml accepts documents that are not well-formed XML (two top-level
// elements, text outside the root, duplicate attributes, bare "&" and unknown entities);
// Load_Xml_* refuses those too, so every reader sees only well-formed documents.

#include <pugixml.hpp>

#include "common/atomic_file.h"
#include "common/xml_span.h"

#include <bit>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace cfq {

class TXml_Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How element texts are stored. Nodes: the text of an element is a text child node (what
// every reader expects). Embedded: a text that is an element's first child is stored as the
// element's value instead of a node of its own, which roughly halves the nodes of large
// description files; Xml_Text reads both forms.
enum class TXml_Text_Mode { Nodes, Embedded };

// Reads and checks `file`. Encodings: a byte-order mark (UTF-8, UTF-16 LE/BE) wins; else the
// declaration's ISO-8859-1 / latin1 / windows-1252 labels are honoured; else UTF-8.
// Comments are kept as nodes. Throws TXml_Error "<file>: line N: <reason>" (or TXml_Error
// for a file that cannot be read or is larger than `max_size` bytes).
void Load_Xml_File(pugi::xml_document& doc, const std::filesystem::path& file,
                   TXml_Text_Mode mode = TXml_Text_Mode::Nodes, std::uintmax_t max_size = kMax_Read_Size);

// Same for bytes already in memory; `name` is used in messages.
void Load_Xml_Bytes(pugi::xml_document& doc, std::string_view bytes, const std::string& name,
                    TXml_Text_Mode mode = TXml_Text_Mode::Nodes);

// The memory a document was parsed in, where the names and texts the parser left in place lie
// (values set afterwards may lie elsewhere). Readers that keep many of a document's texts
// point into it instead of copying them; it stays readable while held, also after the
// document is gone.
struct TXml_Parsed_Bytes {
  std::shared_ptr<const char> owner;
  const char* begin = nullptr;
  const char* end = nullptr;

};

// The checks of a document's elements that a reader asked Load_Xml_* to leave to it: a reader
// that goes through a document part by part checks each part just before it reads it, while
// its nodes are at hand, instead of the loader going through all of them first. The faults
// are the loader's and read as its own; the first in document order counts, and a reader's
// own error gives way to them (Check_All). Until Finish the document's depth is unknown.
class TXml_Later_Check {
 public:
  TXml_Later_Check();
  ~TXml_Later_Check();
  TXml_Later_Check(const TXml_Later_Check&) = delete;
  TXml_Later_Check& operator=(const TXml_Later_Check&) = delete;

  // Checks `part` and everything below it. Parts are checked in document order and do not hold
  // one another; an empty node is no part.
  void Check_Part(pugi::xml_node part);
  // Checks what is not checked yet, in document order; throws TXml_Error at the first fault.
  void Finish();
  // Checks the whole document from its start: for a reader stopped by an error of its own,
  // which gives way to the document's first fault if it has one.
  void Check_All();

  // Set by the loader when it leaves its checks (the document's references needing none), with
  // the names of the stand-ins of taken elements (TXml_Taken) when there are any.
  void Start(pugi::xml_document& doc, const std::string& name, const std::vector<const char*>* stand_ins = nullptr);

 private:
  struct TState;
  std::unique_ptr<TState> state_;
};

// Elements a reader reads itself, straight from the document's bytes (xml_span.h), instead of
// having the loader build their nodes: every element written exactly as the start tag it is made
// with (such as "<Dictionary>", without attributes). The loader reads each while its bytes are
// at hand and hands it to `read` (with its place among them), before the parse. Their texts lie
// in the memory handed over with `kept`; without it they are gone after the load, and `read`
// copies what it keeps. Each then stands in the tree as an empty element of the same name;
// Stand_Ins() are the names of those elements as the tree holds them (xml_direct::Name), in
// document order. Nothing is taken (Stand_Ins() empty; what `read` was given is to be
// forgotten) when the document is not UTF-8, when the span reader declines one of them, or when
// they make less than a quarter of the document.
// A document with elements taken is not checked as a whole. A reader that meets a fault of it
// (TXml_Error) loads it again without taking, which decides and reports its faults as Load_Xml_*
// does. The loader refuses the document (TXml_Error) when a stand-in is not an element of the
// tree. Its lines and depth (Xml_Line, Xml_Depth) are unknown.
class TXml_Taken {
 public:
  using TRead = std::function<void(std::size_t k, const TXml_Span_Reader& element)>;
  TXml_Taken(std::string_view start_tag, TRead read) : start_tag_(start_tag), read_(std::move(read)) {}

  const std::vector<const char*>& Stand_Ins() const { return stand_ins_; }

  // For the loader: reads element `k` (see TXml_Span_Reader::Read) and hands it to `read`; null
  // when the span reader declines it.
  const std::string& Start_Tag() const { return start_tag_; }
  char* Read(std::size_t k, char* begin, char* end) {
    reader_.Clear();
    char* const after = reader_.Read(begin, end);
    if (after) read_(k, reader_);
    return after;
  }
  void Set_Stand_Ins(std::vector<const char*> stand_ins) { stand_ins_ = std::move(stand_ins); }

 private:
  std::string start_tag_;
  TRead read_;
  TXml_Span_Reader reader_;
  std::vector<const char*> stand_ins_;
};

// Load_Xml_File and Load_Xml_Bytes that hand over the memory the document was parsed in when
// `kept` is not null (it must then outlive `doc`). With `later`, the checks of the elements may
// be left to the reader (see TXml_Later_Check), which must then call Finish or Check_All.
// Elements may be `taken` (see TXml_Taken); the memory handed over then holds them too.
void Load_Xml_File(pugi::xml_document& doc, const std::filesystem::path& file, TXml_Text_Mode mode,
                   TXml_Parsed_Bytes* kept, TXml_Later_Check* later, TXml_Taken* taken = nullptr);
void Load_Xml_Bytes(pugi::xml_document& doc, std::string_view bytes, const std::string& name, TXml_Text_Mode mode,
                    TXml_Parsed_Bytes* kept, TXml_Later_Check* later, TXml_Taken* taken = nullptr);

// Whether a node or attribute handle is empty (the end of a list), tested without a call into
// the library: its own tests are not inlined, and readers of large documents make them for
// every node. A handle is one pointer, null when empty.
template <class Handle>
inline bool Xml_Empty(const Handle& handle) {
  static_assert(std::is_same_v<Handle, pugi::xml_node> || std::is_same_v<Handle, pugi::xml_attribute>);
  static_assert(std::is_trivially_copyable_v<Handle> && sizeof(Handle) == sizeof(const void*));
  return std::bit_cast<const void*>(handle) == nullptr;
}

// While another document is loaded and read, keeps what Xml_Line and Xml_Depth know of the
// last loaded one, which they know again once this is destroyed.
class TXml_Lines_Kept {
 public:
  TXml_Lines_Kept();
  ~TXml_Lines_Kept();
  TXml_Lines_Kept(const TXml_Lines_Kept&) = delete;
  TXml_Lines_Kept& operator=(const TXml_Lines_Kept&) = delete;

 private:
  struct TKept;
  std::unique_ptr<TKept> kept_;
};

// The first top-level element (declarations and comments before it are skipped).
pugi::xml_node Xml_Root(const pugi::xml_document& doc);

// The first child element with exactly this name; empty when there is none.
pugi::xml_node Xml_Child(pugi::xml_node node, const char* name);

// The element's text: empty without children, the value of its only text or CDATA child;
// several children or a child of another kind (element, comment) is an error. An embedded
// text counts as a child.
std::string Xml_Text(pugi::xml_node node);

// The same text where it lies in the document; null where Xml_Text throws.
const char* Xml_Text_In_Place(pugi::xml_node node);

// The text of the named child, or `def` when the child is missing. Mixed content throws.
std::string Xml_Child_Text(pugi::xml_node node, const char* name, const std::string& def);

// The attribute's value, or `def` when it is missing.
std::string Xml_Attr(pugi::xml_node node, const char* name, const std::string& def = {});

// The document as UTF-8 bytes: no declaration, two-blank indentation, LF line ends.
std::string Xml_To_String(const pugi::xml_document& doc);

// Line number (from 1) of a node of a document loaded by Load_Xml_*, or 0 when unknown.
int Xml_Line(pugi::xml_node node);

// Deepest nesting of nodes (the root element alone is 1) of the document a node belongs to, as
// found when the last document was loaded by Load_Xml_*; -1 when unknown. pugixml frees and
// copies subtrees recursively: callers doing that on deep documents need another way.
int Xml_Depth(pugi::xml_node node);

}  // namespace cfq
