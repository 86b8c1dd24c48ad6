#pragma once
// Slaves that use the same ESI file share one decoded document: the cache decodes each
// distinct file (same path, size and modification time) once.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "esi/esi_decode.h"

namespace cfq {

class TESI_Cache {
 public:
  // The decoded `file` (a failed decode included, with its Error), decoding it on first use
  // with `OriginPath` as the folder of referenced files. A file that changed on disk since
  // (other size or modification time) is decoded again.
  std::shared_ptr<const TESI_Decoded> Get(const std::filesystem::path& file, const std::filesystem::path& OriginPath);

  // How many decodes Get has run.
  std::size_t Decode_Count() const { return decode_count_; }

 private:
  using TKey = std::tuple<std::string, std::string, std::uintmax_t, std::int64_t>;
  std::map<TKey, std::shared_ptr<const TESI_Decoded>> entries_;
  std::size_t decode_count_ = 0;
};

}  // namespace cfq
