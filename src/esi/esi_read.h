#pragma once
// Reading rules shared by the ESI decoders (internal to src/esi).

#include <pugixml.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/xml_direct.h"
#include "common/xml_doc.h"
#include "esi/esi_model.h"

namespace cfq::esi_read {

// Where the texts of the document being decoded are kept (set by DecodeESI for the decode).
// Decoders run on their own (tests) keep their texts for the life of the process.
inline thread_local TText_Store* g_store = nullptr;

[[gnu::always_inline]] inline TText_Store& Store() {
  if (g_store) return *g_store;
  static TText_Store process_store;
  return process_store;
}

inline TText Keep(std::string_view text) { return Store().Keep(text); }
[[gnu::always_inline]] inline TText Keep(const char* text) { return Store().Keep(text); }

// An element or attribute name as the document holds it (ending in a NUL), compared with a
// name without measuring it first: most comparisons end at the first character.
class TName {
 public:
  explicit TName(const char* name) : name_(name) {}
  bool operator==(std::string_view other) const { return xml_direct::Name_Is(name_, other); }
  operator std::string_view() const { return name_; }

 private:
  const char* name_;
};

// An attribute stored into a text field of T when present.
template <class T>
struct TAttr {
  std::string_view name;
  TText T::*field;
};

// One pass over the element's attributes; absent attributes leave their fields alone.
template <class T, class U, std::size_t N>
void Read_Attrs(pugi::xml_node node, U& obj, const TAttr<T> (&table)[N]) {
  for (pugi::xml_attribute a = xml_direct::First_Attribute(node); !Xml_Empty(a); a = xml_direct::Next_Attribute(a)) {
    const TName name(xml_direct::Name(a));
    for (const TAttr<T>& e : table)
      if (name == e.name) {
        static_cast<T&>(obj).*(e.field) = Keep(xml_direct::Value(a));
        break;
      }
  }
}

// The element text: the only text/CDATA child, empty without children; anything else throws.
// Elements without child nodes (the usual case: the loader embeds a lone text) take the
// short way.
[[gnu::always_inline]] inline TText Text(pugi::xml_node node) {
  if (Xml_Empty(xml_direct::First_Child(node))) return Keep(xml_direct::Value(node));
  return Keep(Xml_Text(node));
}

// The body of a decode method: a malformed element text below makes the element fail.
template <class F>
bool Decoded(F&& body) {
  try {
    body();
    return true;
  } catch (const TXml_Error&) {
    return false;
  }
}

// An element whose text goes into `text` and whose attributes follow `table`.
template <class T, std::size_t N>
bool Decode_Text_Attrs(pugi::xml_node node, T& obj, TText T::*text, const TAttr<T> (&table)[N]) {
  return Decoded([&] {
    obj.*text = Text(node);
    Read_Attrs(node, obj, table);
  });
}

// A text held in several languages: the last occurrence with LcId "1033" wins, otherwise the
// first non-empty occurrence. A text that is not needed is not read.
inline void Localised(TText& stored, pugi::xml_node node) {
  for (pugi::xml_attribute a = xml_direct::First_Attribute(node); !Xml_Empty(a); a = xml_direct::Next_Attribute(a))
    if (TName(xml_direct::Name(a)) == "LcId") {
      if (std::strcmp(xml_direct::Value(a), "1033") == 0) stored = Text(node);
      break;
    }
  if (stored.empty()) stored = Text(node);
}

// The element children by name; comments, texts and processing instructions are not elements.
template <class F>
void For_Each_Element(pugi::xml_node node, F&& f) {
  for (pugi::xml_node c = xml_direct::First_Child(node); !Xml_Empty(c); c = xml_direct::Next_Sibling(c))
    if (xml_direct::Type(c) == pugi::node_element) f(c, TName(xml_direct::Name(c)));
}

// The number of child elements called `name`: lists are sized once before they are filled.
inline std::size_t Count_Elements(pugi::xml_node node, std::string_view name) {
  std::size_t n = 0;
  for (pugi::xml_node c = xml_direct::First_Child(node); !Xml_Empty(c); c = xml_direct::Next_Sibling(c))
    if (xml_direct::Type(c) == pugi::node_element && TName(xml_direct::Name(c)) == name) ++n;
  return n;
}

// The loader's checks left to the decode (see TXml_Later_Check): each device is checked just
// before it is decoded. Null when the loader checked everything.
inline thread_local TXml_Later_Check* g_later = nullptr;

// Whether the lists below free each element from the tree once it is decoded (set by the
// decode from the document's size). Freeing node by node costs more time than freeing the whole
// tree at the end, but keeps a large document from holding its whole tree and all its decoded
// objects at once; for a document of a few megabytes the difference in memory is a few
// megabytes.
inline thread_local bool g_free_as_decoded = true;

// Documents below this size are freed whole after the decode, and their decoded texts point
// into the memory they were parsed in (DecodeESI); a variable for the tests, which decode small
// documents both ways.
inline std::uintmax_t g_free_whole_below = 16 << 20;

// Removes `node` and everything below it from the document, unless the document is freed
// whole (see g_free_as_decoded). pugixml frees a subtree recursively, which deeply nested
// input would turn into a stack overflow: such documents are taken apart leaves first.
inline void Remove_Subtree(pugi::xml_node node) {
  if (!g_free_as_decoded) return;
  constexpr int kRecursion_Limit = 256;
  const int depth = Xml_Depth(node);
  if (depth >= 0 && depth <= kRecursion_Limit) {
    node.parent().remove_child(node);
    return;
  }
  pugi::xml_node cur = node;
  for (;;) {
    while (pugi::xml_node child = cur.first_child()) cur = child;
    pugi::xml_node parent = cur.parent();
    parent.remove_child(cur);
    if (cur == node) return;
    cur = parent;
  }
}

// Like For_Each_Element, removing every child from the document once handled (see
// Consume_Non_Comment and Remove_Subtree); for the long lists of a dictionary.
template <class F>
void Consume_Elements(pugi::xml_node node, F&& f) {
  for (pugi::xml_node c = xml_direct::First_Child(node); !Xml_Empty(c);) {
    pugi::xml_node next = xml_direct::Next_Sibling(c);
    if (xml_direct::Type(c) == pugi::node_element) f(c, TName(xml_direct::Name(c)));
    Remove_Subtree(c);
    c = next;
  }
}

// Every child node in document order. A text the loader embedded in the element is its first
// child node; it is passed as an empty node (no name, attributes or children).
template <class F>
void For_Each_Child_Node(pugi::xml_node node, F&& f) {
  if (xml_direct::Type(node) == pugi::node_element && *xml_direct::Value(node)) f(pugi::xml_node());
  for (pugi::xml_node c = xml_direct::First_Child(node); !Xml_Empty(c); c = xml_direct::Next_Sibling(c)) f(c);
}

// Every child node that is not a comment.
template <class F>
void For_Each_Non_Comment(pugi::xml_node node, F&& f) {
  For_Each_Child_Node(node, [&f](pugi::xml_node c) {
    if (xml_direct::Type(c) != pugi::node_comment) f(c);  // an empty node is not a comment
  });
}

// The same, and each child is removed from the document once handled (see Remove_Subtree).
template <class F>
void Consume_Non_Comment(pugi::xml_node node, F&& f) {
  if (xml_direct::Type(node) == pugi::node_element && *xml_direct::Value(node)) f(pugi::xml_node());
  for (pugi::xml_node c = xml_direct::First_Child(node); !Xml_Empty(c);) {
    pugi::xml_node next = xml_direct::Next_Sibling(c);
    if (xml_direct::Type(c) != pugi::node_comment) f(c);
    Remove_Subtree(c);
    c = next;
  }
}

inline bool Has_Child_Nodes(pugi::xml_node node) {
  return !Xml_Empty(xml_direct::First_Child(node)) ||
         (xml_direct::Type(node) == pugi::node_element && *xml_direct::Value(node));
}

// ---- elements taken out of the document before its parse (TXml_Taken) ------------------------

// A node of an element taken out of the document, read by a TXml_Span_Reader. The reading rules
// above hold for it alike.
struct TSpan_Node {
  const TXml_Span_Reader* spans;
  std::uint32_t index;
  const TXml_Span_Element& Element() const { return spans->Elements()[index]; }
};

// The dictionaries taken out of the document being decoded (TXml_Taken), decoded as they were
// read, found by the elements standing for them.
class TTaken {
 public:
  explicit TTaken(const TXml_Taken& taken, std::vector<TDictionary>& decoded) : taken_(taken), decoded_(decoded) {}

  // The dictionary `node` stands for, or null when `node` is no stand-in.
  TDictionary* Taken_For(pugi::xml_node node) {
    const std::vector<const char*>& all = taken_.Stand_Ins();
    const char* const name = xml_direct::Name(node);
    const auto it = std::lower_bound(all.begin(), all.end(), name, std::less<const char*>());
    if (it == all.end() || *it != name) return nullptr;
    return &decoded_[static_cast<std::size_t>(it - all.begin())];
  }

 private:
  const TXml_Taken& taken_;
  std::vector<TDictionary>& decoded_;
};

// Decodes a dictionary the loader took out of the document (see TXml_Taken) into `dictionary`.
void Decode_Taken_Dictionary(TDictionary& dictionary, const TXml_Span_Reader& element);

// Set by the decode of a document with taken elements.
inline thread_local TTaken* g_taken = nullptr;

// Whether the decode of a document takes its dictionaries out before the parse (a variable for
// the tests, which decode documents both ways).
inline thread_local bool g_take_dictionaries = true;

// A text of a taken element as the model keeps it: a large document's is copied, its bytes not
// being kept.
[[gnu::always_inline]] inline TText Span_Text(std::string_view text) {
  if (text.empty()) return {};
  return g_free_as_decoded ? Keep(text) : text;
}

[[gnu::always_inline]] inline TText Text(TSpan_Node node) {
  const TXml_Span_Element& e = node.Element();
  if (e.child_nodes) throw TXml_Error(std::string("element ") + e.name + " holds more than a text");
  return Span_Text(e.Text());
}

template <class F>
void For_Each_Element(TSpan_Node node, F&& f) {
  const std::vector<TXml_Span_Element>& all = node.spans->Elements();
  for (std::uint32_t c = all[node.index].first_child; c; c = all[c].next_sibling)
    f(TSpan_Node{node.spans, c}, TName(all[c].name));
}

// Nothing to free: taken elements are no nodes of the tree.
template <class F>
void Consume_Elements(TSpan_Node node, F&& f) {
  For_Each_Element(node, std::forward<F>(f));
}

inline std::size_t Count_Elements(TSpan_Node node, std::string_view name) {
  std::size_t n = 0;
  For_Each_Element(node, [&](TSpan_Node, TName c) { n += c == name; });
  return n;
}

template <class T, class U, std::size_t N>
void Read_Attrs(TSpan_Node node, U& obj, const TAttr<T> (&table)[N]) {
  for (const TXml_Span_Attribute& a : node.spans->Attributes_Of(node.Element())) {
    const TName name(a.name);
    for (const TAttr<T>& e : table)
      if (name == e.name) {
        static_cast<T&>(obj).*(e.field) = Span_Text(a.Value());
        break;
      }
  }
}

inline void Localised(TText& stored, TSpan_Node node) {
  for (const TXml_Span_Attribute& a : node.spans->Attributes_Of(node.Element()))
    if (TName(a.name) == "LcId") {
      if (a.Value() == "1033") stored = Text(node);
      break;
    }
  if (stored.empty()) stored = Text(node);
}

}  // namespace cfq::esi_read
