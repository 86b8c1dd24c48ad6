#pragma once
// The attribute names of one element (or XML declaration), to find one given twice. Every
// reader of the program's documents refuses such an element; this finds it in time in
// proportion to the attributes, however many an element holds.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace cfq {

class TXml_Name_Set {
 public:
  // Empties the set for the next element.
  void Clear() {
    seen_ = 0;
    few_.clear();
    many_.clear();
  }
  // Adds `name`; false when it is in the set already. The names must outlive the set's use.
  bool Insert(std::string_view name) {
    if (many_.empty()) {
      // A few names: one compared with the others only when the bit its hash picks is taken.
      std::uint32_t hash = 0;
      for (const char c : name) hash = hash * 31 + static_cast<unsigned char>(c);
      const std::uint64_t bit = std::uint64_t{1} << (hash % 64);
      if (seen_ & bit)
        for (const std::string_view n : few_)
          if (n == name) return false;
      seen_ |= bit;
      if (few_.size() < kFew) {
        few_.push_back(name);
        return true;
      }
      many_.insert(few_.begin(), few_.end());
    }
    return many_.insert(name).second;
  }

 private:
  static constexpr std::size_t kFew = 32;
  std::uint64_t seen_ = 0;
  std::vector<std::string_view> few_;
  std::unordered_set<std::string_view> many_;
};

}  // namespace cfq
