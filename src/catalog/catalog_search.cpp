// Searching the catalog as the user types: each device's texts are lower-cased once, so a
// keystroke costs one substring scan per word and device.

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "catalog/catalog.h"
#include "common/text_util.h"

namespace cfq {

namespace {

// Scores of one word; a device's score is the sum over the words of each word's best.
constexpr int kType_Equal = 1000, kType_Prefix = 400, kProduct_Number = 300, kName_Word = 150, kType_Inside = 100,
              kName_Inside = 50, kOther = 10;

// Appends rather than assigns, and lowers ASCII A–Z only, so other bytes, including UTF-8 bytes,
// pass through unchanged; Words_Of lowers query words the same way, so both sides compare alike.
void Lower_Into(std::string& out, std::string_view s) {
  for (char c : s) out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
}

// Runs of separators yield no empty words, so an empty or all-blank query gives no words; for
// example "  EK1100\tcoupler " gives "ek1100" and "coupler".
std::vector<std::string> Words_Of(std::string_view query) {
  std::vector<std::string> words;
  std::string w;
  for (char c : query) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      if (!w.empty()) words.push_back(std::move(w));
      w.clear();
    } else {
      w.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
  }
  if (!w.empty()) words.push_back(std::move(w));
  return words;
}

// Relies on the haystack already being lower-cased: a position starts a word at the haystack start
// or after any byte that is not a-z or 0-9, e.g. "c" in "ethercat coupler" after the space.
bool Word_Start(std::string_view s, std::size_t at) {
  if (at == 0) return true;
  const char c = s[at - 1];
  return !((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'));
}

}  // namespace

// Each item's haystack is type, name, vendor name and product code, lowered and joined by '\n';
// Type_End, Name_End and Vendor_End mark the field ends. A query word never contains '\n', because
// Words_Of splits on it, so no match can span two fields.
TCatalog_Search::TCatalog_Search(const TCatalog& catalog) {
  for (const TCatalog_File& f : catalog.Files) {
    for (const TCatalog_Device& d : f.Devices) {
      TItem item;
      item.Entry = {&f, &d};
      std::string& h = item.Haystack;
      // The extra 3 is for the three '\n' separators.
      h.reserve(d.Type.size() + d.Name.size() + f.Vendor_Name.size() + d.Product_Code.size() + 3);
      Lower_Into(h, d.Type);
      item.Type_End = static_cast<std::uint32_t>(h.size());
      h.push_back('\n');
      Lower_Into(h, d.Name);
      item.Name_End = static_cast<std::uint32_t>(h.size());
      h.push_back('\n');
      Lower_Into(h, f.Vendor_Name);
      item.Vendor_End = static_cast<std::uint32_t>(h.size());
      h.push_back('\n');
      Lower_Into(h, d.Product_Code);
      item.Product = Catalog_Number(d.Product_Code);
      item.Revision = Catalog_Number(d.Revision);
      const std::optional<std::uint32_t> vendor = Catalog_Number(f.Vendor_Id);
      // A readable numeric vendor id keys the vendor; otherwise the lower-cased vendor name does.
      std::string vendor_key = vendor ? std::to_string(*vendor) : Lower_Ascii(f.Vendor_Name);
      // Variants of one product code with another type text (order code) are other
      // products; devices without a readable product code are products of their own.
      item.Product_Key = item.Product ? vendor_key + "/" + std::to_string(*item.Product) + "/" + d.Type
                                      : vendor_key + "/" + d.Type + "/" + d.Name + "/" + f.Path.string() + "/" +
                                            std::to_string(d.Device_Index);
      // Items keep pointers to the catalog's files and devices, so the catalog must outlive this
      // object and stay unchanged while it exists.
      items_.push_back(std::move(item));
    }
  }
}

// Every word must match somewhere in an item, and the item's score is the sum of each word's best
// score; with no words every item is a hit with score 0, which is why the reserve then covers all
// items.
std::vector<TCatalog_Product> TCatalog_Search::Search(std::string_view query) const {
  const std::vector<std::string> words = Words_Of(query);
  std::vector<std::optional<std::uint32_t>> numbers;
  for (const std::string& w : words) numbers.push_back(Catalog_Number(w));

  struct THit {
    const TItem* item;
    int score;
  };
  std::vector<THit> hits;
  hits.reserve(words.empty() ? items_.size() : 64);
  for (const TItem& item : items_) {
    int score = 0;
    bool all = true;
    const std::string_view h = item.Haystack;
    for (std::size_t k = 0; k < words.size() && all; ++k) {
      const std::string& w = words[k];
      int best = 0;
      // A word read as a number that equals the product number scores 300 even if the text is not
      // found, e.g. the word "4352" for a product code that Catalog_Number reads as 4352.
      if (numbers[k] && item.Product && *numbers[k] == *item.Product) best = kProduct_Number;
      const std::size_t at = h.find(w);
      if (at != std::string_view::npos) {
        // For type "ek1100", the word "ek1100" ends exactly at Type_End and scores 1000, while
        // "ek11" found at 0 is only a prefix and scores 400.
        if (at == 0 && w.size() == item.Type_End) best = std::max(best, kType_Equal);
        else if (at == 0) best = std::max(best, kType_Prefix);
        else if (at < item.Type_End) best = std::max(best, kType_Inside);
        // A later occurrence may be a better one (a word start in the name).
        for (std::size_t p = at; p != std::string_view::npos && best < kName_Word; p = h.find(w, p + 1)) {
          // Position Type_End holds the '\n' and cannot start a match, so the name field runs from
          // Type_End+1 up to Name_End.
          if (p > item.Type_End && p < item.Name_End)
            best = std::max(best, Word_Start(h, p) ? kName_Word : kName_Inside);
          else if (p < item.Type_End)
            best = std::max(best, kType_Inside);
          else
            best = std::max(best, kOther);
        }
      }
      // A missing word ends the loop for this item, and the item is not kept.
      if (best == 0) all = false;
      score += best;
    }
    if (all) hits.push_back({&item, score});
  }

  // Products: revisions grouped under their product key, newest revision first.
  struct TGroup {
    std::vector<const TItem*> items;
    int score = 0;
  };
  // Keys view the items' Product_Key strings, which live as long as items_.
  std::unordered_map<std::string_view, std::size_t> product_of;
  std::vector<TGroup> groups;
  for (const THit& hit : hits) {
    // Groups come into being in the order of their first hit, and a product's score is the best
    // score among its revisions.
    auto [it, fresh] = product_of.emplace(hit.item->Product_Key, groups.size());
    if (fresh) groups.emplace_back();
    TGroup& g = groups[it->second];
    g.items.push_back(hit.item);
    g.score = std::max(g.score, hit.score);
  }
  for (TGroup& g : groups)
    std::stable_sort(g.items.begin(), g.items.end(), [](const TItem* a, const TItem* b) {
      // A revision that cannot be read counts as 0 and sorts after the readable ones.
      const std::uint32_t ra = a->Revision.value_or(0), rb = b->Revision.value_or(0);
      if (ra != rb) return ra > rb;
      return a->Entry.File->Time > b->Entry.File->Time;  // the same revision in two files: the newer file first
    });
  // Ties on score are broken by the newest revision's type and then its name; the stable sort
  // keeps groups equal on all three in the order of their first hit.
  std::stable_sort(groups.begin(), groups.end(), [](const TGroup& a, const TGroup& b) {
    if (a.score != b.score) return a.score > b.score;
    const TCatalog_Device& da = *a.items.front()->Entry.Device;
    const TCatalog_Device& db = *b.items.front()->Entry.Device;
    if (da.Type != db.Type) return da.Type < db.Type;
    return da.Name < db.Name;
  });
  std::vector<TCatalog_Product> sorted(groups.size());
  for (std::size_t k = 0; k < groups.size(); ++k) {
    sorted[k].Score = groups[k].score;
    sorted[k].Revisions.reserve(groups[k].items.size());
    for (const TItem* i : groups[k].items) sorted[k].Revisions.push_back(i->Entry);
  }
  return sorted;
}

}  // namespace cfq
