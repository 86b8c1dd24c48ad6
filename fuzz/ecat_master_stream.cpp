// EtherCAT_Master.xml on arbitrary bytes, read one record at a time and loaded whole: both
// accept the same documents and give the same records with the same lines, or refuse with the
// same message. Read from bytes and from a file in small chunks, so that tokens meet a
// chunk's end.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/xml_doc.h"
#include "common/xml_records.h"

namespace {

namespace fs = std::filesystem;

struct TResult {
  std::string error;
  std::vector<std::string> records;
  bool operator==(const TResult&) const = default;
};

void Add(TResult& r, pugi::xml_node n) {
  std::ostringstream os;
  n.print(os, "", pugi::format_raw);
  r.records.push_back(os.str() + "@" + std::to_string(cfq::Xml_Line(n)));
}

TResult Whole(const std::string& bytes) {
  TResult r;
  pugi::xml_document doc;
  try {
    cfq::Load_Xml_Bytes(doc, bytes, "f", cfq::TXml_Text_Mode::Embedded);
  } catch (const cfq::TXml_Error& e) {
    r.error = e.what();
    return r;
  }
  const pugi::xml_node root = cfq::Xml_Root(doc);
  if (std::string(root.name()) != "EtherCAT_Master") return r;
  for (pugi::xml_node n = cfq::Xml_Child(root, "EtherCAT_List_Devices").first_child(); n; n = n.next_sibling())
    if (n.type() == pugi::node_element) Add(r, n);
  return r;
}

TResult Streamed(cfq::TXml_Record_Stream& s) {
  TResult r;
  if (const pugi::xml_document* w = s.Whole())
    if (std::string(cfq::Xml_Root(*w).name()) != "EtherCAT_Master") return r;
  for (pugi::xml_node n; (n = s.Next());) Add(r, n);
  return r;
}

TResult From_Bytes(const std::string& bytes) {
  try {
    cfq::TXml_Record_Stream s(bytes, "f", "EtherCAT_Master", "EtherCAT_List_Devices", cfq::TXml_Text_Mode::Embedded);
    return Streamed(s);
  } catch (const cfq::TXml_Error& e) {
    return {e.what(), {}};
  }
}

TResult From_File(const fs::path& file, std::size_t chunk) {
  std::string error;
  try {
    cfq::TXml_Record_Stream s(file, "EtherCAT_Master", "EtherCAT_List_Devices", cfq::TXml_Text_Mode::Embedded,
                              cfq::kMax_Read_Size, chunk);
    return Streamed(s);
  } catch (const cfq::TXml_Error& e) {
    error = e.what();
  }
  // The message names the file where the reference names "f".
  const std::string name = file.string();
  if (error.rfind(name, 0) == 0) error = "f" + error.substr(name.size());
  return {error, {}};
}

fs::path File() {
  static const fs::path file = [] {
    std::string templ = "/tmp/cfq-fuzz-XXXXXX";
    if (!::mkdtemp(templ.data())) __builtin_trap();
    return fs::path(templ) / "m.xml";
  }();
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const TResult whole = Whole(bytes);
  if (From_Bytes(bytes) != whole) __builtin_trap();
  {
    std::ofstream out(File(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  for (std::size_t chunk : {std::size_t{1}, std::size_t{5}, std::size_t{4096}})
    if (From_File(File(), chunk) != whole) __builtin_trap();
  return 0;
}
