#pragma once
// Loading and decoding one ESI document (see esi_model.h for the decoded tree).

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "esi/esi_model.h"

namespace cfq {

// What DecodeESI produced for one file.
struct TESI_Decoded {
  std::string ESIFileName;  // the file name without folder
  // Null until the EtherCATInfo root is found; after a failed decode it holds the part built
  // so far. Decode once and share it between slaves (std::shared_ptr<const TEtherCATInfo>).
  std::shared_ptr<TEtherCATInfo> EtherCATInfo;
  std::string Error;  // why the decode failed; empty on success
};

// Loads `ESI_File` and decodes its EtherCATInfo root. Module documents named by InfoReference
// are looked up in `OriginPath` (an empty path follows no reference). False when the file
// does not exist, is not well-formed XML, has no EtherCATInfo root, a root without children,
// no Vendor or no Descriptions, or a text that cannot be read in the root, the vendor, the
// descriptions, a group, a device or a module. Never throws.
bool DecodeESI(const std::filesystem::path& ESI_File, const std::filesystem::path& OriginPath,
               TESI_Decoded& Result);

// The same for a document already in memory; `ESIFileName` names it in messages.
bool DecodeESI_Bytes(std::string_view Bytes, const std::string& ESIFileName,
                     const std::filesystem::path& OriginPath, TESI_Decoded& Result);

// The file an InfoReference names inside `folder`: "\" and "/" both separate folders; a
// reference leaving the folder (absolute, drive letter, "..", a link leading out of it) gives
// an empty path; when the exact path does not exist, names that differ only in ASCII letter
// case are accepted.
std::filesystem::path Resolve_InfoReference(const std::filesystem::path& folder, std::string_view reference);

}  // namespace cfq
