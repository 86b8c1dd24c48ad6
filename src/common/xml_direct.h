#pragma once
// Steps through a parsed document without a call into the XML library per step. The library
// comes as a compiled archive whose accessors never inline, and a large description file
// takes millions of steps. For the library version the program is built with (1.13, default
// build: neither compact nor wide-character storage) the node and attribute records are read
// directly; their layout is checked against the library's own accessors by the tests. Any
// other version goes through the library's accessors.
// As with the library, an empty handle has no name, value, links or attributes.

#include <pugixml.hpp>

#include <bit>
#include <cstdint>
#include <string_view>

namespace cfq::xml_direct {

#if PUGIXML_VERSION == 1130 && !defined(PUGIXML_COMPACT) && !defined(PUGIXML_WCHAR_MODE)

// The library's records: a header word whose low four bits are the node type, then names and
// values (null when never set), then the links.
struct TAttr_Record {
  std::uintptr_t header;
  char* name;
  char* value;
  TAttr_Record* prev_attribute_cyclic;
  TAttr_Record* next_attribute;
};

struct TNode_Record {
  std::uintptr_t header;
  char* name;
  char* value;
  TNode_Record* parent;
  TNode_Record* first_child;
  TNode_Record* prev_sibling_cyclic;
  TNode_Record* next_sibling;
  TAttr_Record* first_attribute;
};

static_assert(sizeof(pugi::xml_node) == sizeof(TNode_Record*) && sizeof(pugi::xml_attribute) == sizeof(TAttr_Record*));

inline const TNode_Record* Rec(pugi::xml_node n) { return std::bit_cast<const TNode_Record*>(n); }
inline const TAttr_Record* Rec(pugi::xml_attribute a) { return std::bit_cast<const TAttr_Record*>(a); }
inline pugi::xml_node Node(const TNode_Record* r) { return std::bit_cast<pugi::xml_node>(r); }
inline pugi::xml_attribute Attr(const TAttr_Record* r) { return std::bit_cast<pugi::xml_attribute>(r); }

inline pugi::xml_node_type Type(pugi::xml_node n) {
  return Rec(n) ? static_cast<pugi::xml_node_type>(Rec(n)->header & 15) : pugi::node_null;
}
inline const char* Name(pugi::xml_node n) { return Rec(n) && Rec(n)->name ? Rec(n)->name : ""; }
inline const char* Value(pugi::xml_node n) { return Rec(n) && Rec(n)->value ? Rec(n)->value : ""; }
inline pugi::xml_node First_Child(pugi::xml_node n) { return Node(Rec(n) ? Rec(n)->first_child : nullptr); }
inline pugi::xml_node Next_Sibling(pugi::xml_node n) { return Node(Rec(n) ? Rec(n)->next_sibling : nullptr); }
inline pugi::xml_node Parent(pugi::xml_node n) { return Node(Rec(n) ? Rec(n)->parent : nullptr); }
inline pugi::xml_attribute First_Attribute(pugi::xml_node n) {
  return Attr(Rec(n) ? Rec(n)->first_attribute : nullptr);
}
inline pugi::xml_attribute Next_Attribute(pugi::xml_attribute a) { return Attr(Rec(a) ? Rec(a)->next_attribute : nullptr); }
inline const char* Name(pugi::xml_attribute a) { return Rec(a) && Rec(a)->name ? Rec(a)->name : ""; }
inline const char* Value(pugi::xml_attribute a) { return Rec(a) && Rec(a)->value ? Rec(a)->value : ""; }

#else

inline pugi::xml_node_type Type(pugi::xml_node n) { return n.type(); }
inline const char* Name(pugi::xml_node n) { return n.name(); }
inline const char* Value(pugi::xml_node n) { return n.value(); }
inline pugi::xml_node First_Child(pugi::xml_node n) { return n.first_child(); }
inline pugi::xml_node Next_Sibling(pugi::xml_node n) { return n.next_sibling(); }
inline pugi::xml_node Parent(pugi::xml_node n) { return n.parent(); }
inline pugi::xml_attribute First_Attribute(pugi::xml_node n) { return n.first_attribute(); }
inline pugi::xml_attribute Next_Attribute(pugi::xml_attribute a) { return a.next_attribute(); }
inline const char* Name(pugi::xml_attribute a) { return a.name(); }
inline const char* Value(pugi::xml_attribute a) { return a.value(); }

#endif

// Whether a name as the document holds it (ending in a NUL) is `wanted`, compared without
// measuring it first: most comparisons end at the first character.
inline bool Name_Is(const char* name, std::string_view wanted) {
  for (std::size_t i = 0; i < wanted.size(); ++i)
    if (name[i] != wanted[i]) return false;  // a shorter name ends in its NUL here
  return name[wanted.size()] == '\0';
}

// `n` when it is an element, else the first element among its next siblings; empty if none.
inline pugi::xml_node Element_From(pugi::xml_node n) {
  while (std::bit_cast<const void*>(n) && Type(n) != pugi::node_element) n = Next_Sibling(n);
  return n;
}

}  // namespace cfq::xml_direct
