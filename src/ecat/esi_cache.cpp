/*
 * Returns a shared, read-only decoded ESI document for a file and origin folder. The key is the
 * normalized path, origin, size and write time, and a file is decoded only on a miss.
 */
#include "ecat/esi_cache.h"

namespace cfq {

namespace fs = std::filesystem;

std::shared_ptr<const TESI_Decoded> TESI_Cache::Get(const fs::path& file, const fs::path& OriginPath) {
  std::error_code ec;
  fs::path abs = fs::absolute(file, ec);
  if (ec) abs = file;
  const std::uintmax_t size = fs::file_size(file, ec);
  // A file whose size or time cannot be read still gets a key, with size set to the largest
  // uintmax_t and time set to 0, so it is decoded once and then reused.
  const std::uintmax_t size_key = ec ? static_cast<std::uintmax_t>(-1) : size;
  const auto time = fs::last_write_time(file, ec);
  const std::int64_t time_key = ec ? 0 : static_cast<std::int64_t>(time.time_since_epoch().count());
  TKey key{abs.lexically_normal().string(), OriginPath.lexically_normal().string(), size_key, time_key};
  if (auto it = entries_.find(key); it != entries_.end()) return it->second;
  auto decoded = std::make_shared<TESI_Decoded>();
  DecodeESI(file, OriginPath, *decoded);
  ++decode_count_;
  std::shared_ptr<const TESI_Decoded> shared = std::move(decoded);
  entries_.emplace(std::move(key), shared);
  return shared;
}

}  // namespace cfq
