#pragma once
// A large document whose bulk is one list of records (root -> list -> record elements), read one
// record at a time: each element child of the list is parsed on its own with the loader's
// rules (xml_doc.h), so only one record's tree is alive at a time and the file is read in
// chunks. Line numbers of the record's nodes (Xml_Line) are those of the file.
//
// What the records cannot show - the declaration, the root and its other children, comments,
// processing instructions and text between the records, anything after the root - is kept
// (it is small) and checked with the loader once the end is reached. Whenever something is
// not as expected the whole document is loaded by Load_Xml_File / Load_Xml_Bytes instead, so
// a refusal carries exactly the loader's message and line, and an accepted document gives the
// same records either way.

#include <pugixml.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/xml_doc.h"

namespace cfq {

class TXml_Record_Stream {
 public:
  // `root`, `list`: the names of the root element and of its child holding the records (the
  // first child of that name, as Xml_Child finds it). `chunk`: bytes read at a time.
  TXml_Record_Stream(const std::filesystem::path& file, std::string root, std::string list, TXml_Text_Mode mode,
                     std::uintmax_t max_size = kMax_Read_Size, std::size_t chunk = std::size_t{4} << 20);
  TXml_Record_Stream(std::string_view bytes, std::string name, std::string root, std::string list,
                     TXml_Text_Mode mode);
  ~TXml_Record_Stream();
  TXml_Record_Stream(const TXml_Record_Stream&) = delete;
  TXml_Record_Stream& operator=(const TXml_Record_Stream&) = delete;

  // The whole document when it was loaded as such from the start (the root is not `root`,
  // there is no `list`, another encoding or a document type declaration): the caller looks at
  // its root as it would with Load_Xml_*. Null while records are streamed. Throws TXml_Error
  // as Load_Xml_* does.
  const pugi::xml_document* Whole() const;

  // The next element child of the list (valid until the next call), or an empty node after
  // the last. Throws TXml_Error as Load_Xml_* does for the whole document: a fault anywhere,
  // after the last record too, is reported at the latest by the call that returns empty.
  pugi::xml_node Next();

  // As Next, but while records are streamed the bytes from each record's start are offered to
  // `take` first: those read so far, and once more up to where its end tag seems to be (not yet
  // checked) when they were too few; a record that seems larger than the bytes at hand (judged
  // by the one before) is offered once, up to that end. When `take` returns a length it has
  // read the record from that many bytes, which the loader accepts as one element
  // (TXml_Plain_Record::Read_Prefix finds such); the record counts as handed out and the call
  // goes on with the next. 0: the record is parsed as Next parses it.
  using TTake = std::function<std::size_t(std::string_view bytes)>;
  pugi::xml_node Next(const TTake& take);
  // The same, returning after each record `take` has read: an empty node with `taken` set.
  pugi::xml_node Next(const TTake& take, bool& taken);

  // True when records were parsed one at a time up to now (for tests).
  bool Streaming() const;

 private:
  struct TState;
  std::unique_ptr<TState> s_;
};

// Loads `bytes`, a piece of a larger document that starts on line `first_line`, with the
// rules of Load_Xml_Bytes; Xml_Line then gives lines of the larger document. Its depth
// (Xml_Depth) may be left unknown.
void Load_Xml_Piece(pugi::xml_document& doc, std::string_view bytes, const std::string& name, TXml_Text_Mode mode,
                    int first_line);

}  // namespace cfq
