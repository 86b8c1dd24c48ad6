#include "common/xml_records.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include "common/atomic_file.h"
#include "common/scoped_value.h"
#include "common/text_codec.h"
#include "common/xml_refs.h"

namespace cfq {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kNone = ~std::uint64_t{0};

// The line feeds in [from, stop).
int Count_Newlines(const char* from, const char* stop) {
  std::uint64_t n = 0;
#ifdef __SSE2__
  const __m128i nl = _mm_set1_epi8('\n');
  const __m128i zero = _mm_setzero_si128();
  while (stop - from >= 16) {
    // Up to 255 blocks counted per byte lane, then summed.
    __m128i lanes = zero;
    for (int k = 0; k < 255 && stop - from >= 16; ++k, from += 16)
      lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from)), nl));
    const __m128i sums = _mm_sad_epu8(lanes, zero);
    n += static_cast<std::uint64_t>(_mm_cvtsi128_si32(sums)) + static_cast<std::uint64_t>(_mm_extract_epi16(sums, 4));
  }
#endif
  for (; from != stop; ++from) n += *from == '\n';
  return static_cast<int>(n);
}

// Thrown inside the stream when the document is to be loaded whole; never leaves it.
struct TLoad_Whole {};

// Memory for one record's bytes and tree, kept from one record to the next: a file of large
// records would otherwise have every record's tree mapped afresh (and its pages faulted in) and
// handed back. pugixml allocates through functions of its own; while a record is parsed those
// of this thread take from the stream's arena, and giving back a block of an arena does nothing
// (the arena is reused as a whole once the record's tree is gone). Any other block goes to the
// functions that were in place before.
class TRecord_Arena {
 public:
  TRecord_Arena() = default;
  TRecord_Arena(const TRecord_Arena&) = delete;
  TRecord_Arena& operator=(const TRecord_Arena&) = delete;
  ~TRecord_Arena() { Release(); }

  void* Allocate(std::size_t size) {
    size = (size + 15) & ~std::size_t{15};
    if (size > kChunk / 2) return Allocate_Large(size);
    for (; current_ < chunks_.size(); ++current_, used_ = 0) {
      TBlock& c = chunks_[current_];
      if (c.size - used_ >= size) {
        void* p = c.data + used_;
        used_ += size;
        return p;
      }
    }
    char* data = New_Block(kChunk);
    if (!data) return nullptr;
    chunks_.push_back({data, kChunk});
    current_ = chunks_.size() - 1;
    used_ = size;
    return data;
  }

  // Every block free again; the caller has given back (dropped) all of them.
  void Reset() {
    current_ = 0;
    used_ = 0;
    for (TBlock& b : large_) b.used = false;
  }

  void Release() {
    for (const auto* blocks : {&chunks_, &large_})
      for (const TBlock& b : *blocks) {
        Unregister(b.data);
        std::free(b.data);
      }
    chunks_.clear();
    large_.clear();
    Reset();
  }

  static bool Owns(const void* p) {
    if (g_live.load(std::memory_order_acquire) == 0) return false;
    const char* q = static_cast<const char*>(p);
    const std::lock_guard<std::mutex> lock(g_mutex);
    for (const auto& [begin, end] : g_ranges)
      if (q >= begin && q < end) return true;
    return false;
  }

 private:
  static constexpr std::size_t kChunk = std::size_t{8} << 20;
  struct TBlock {
    char* data;
    std::size_t size;
    bool used = false;  // large blocks: handed out since the last reset
  };

  // A large request (a record's bytes, a long text) gets a block of its own: a free one large
  // enough, else a new one, for which the free ones too small are given up (so that records
  // growing one after the other do not pile up blocks).
  void* Allocate_Large(std::size_t size) {
    TBlock* best = nullptr;
    for (TBlock& b : large_)
      if (!b.used && b.size >= size && (!best || b.size < best->size)) best = &b;
    if (!best) {
      std::erase_if(large_, [](const TBlock& b) {
        if (b.used) return false;
        Unregister(b.data);
        std::free(b.data);
        return true;
      });
      char* data = New_Block(size);
      if (!data) return nullptr;
      large_.push_back({data, size});
      best = &large_.back();
    }
    best->used = true;
    return best->data;
  }

  static char* New_Block(std::size_t size) {
    char* data = static_cast<char*>(std::malloc(size));
    if (data) Register(data, size);
    return data;
  }
  // Not a pointer to const: the block is not read here (GCC would think its fresh bytes are).
  static void Register(char* data, std::size_t size) {
    const std::lock_guard<std::mutex> lock(g_mutex);
    g_ranges.emplace_back(data, data + size);
    g_live.fetch_add(1, std::memory_order_release);
  }
  static void Unregister(const char* data) {
    const std::lock_guard<std::mutex> lock(g_mutex);
    std::erase_if(g_ranges, [data](const auto& r) { return r.first == data; });
    g_live.fetch_sub(1, std::memory_order_release);
  }

  std::vector<TBlock> chunks_, large_;
  std::size_t current_ = 0, used_ = 0;
  static inline std::mutex g_mutex;
  static inline std::vector<std::pair<const char*, const char*>> g_ranges;
  static inline std::atomic<int> g_live{0};
};

thread_local TRecord_Arena* t_arena = nullptr;
pugi::allocation_function g_previous_allocate = nullptr;
pugi::deallocation_function g_previous_deallocate = nullptr;

void* Arena_Allocate(std::size_t size) { return t_arena ? t_arena->Allocate(size) : g_previous_allocate(size); }

void Arena_Deallocate(void* p) {
  if (!p || TRecord_Arena::Owns(p)) return;
  g_previous_deallocate(p);
}

// Installed once; blocks allocated before still go back where they came from. The program
// installs them while it starts, before any thread could be using the parser; the call each
// stream makes then does nothing.
void Install_Arena_Functions() {
  static std::once_flag once;
  std::call_once(once, [] {
    g_previous_allocate = pugi::get_memory_allocation_function();
    g_previous_deallocate = pugi::get_memory_deallocation_function();
    pugi::set_memory_management_functions(Arena_Allocate, Arena_Deallocate);
  });
}
[[maybe_unused]] const bool kArena_Functions_Installed = (Install_Arena_Functions(), true);

// Bytes of the document read so far. A chunk of megabytes is read straight into it, so it grows
// without its new bytes being set first.
class TByte_Buffer {
 public:
  const char* data() const { return data_.get(); }
  std::size_t size() const { return size_; }
  char operator[](std::size_t i) const { return data_[i]; }
  operator std::string_view() const { return {data_.get(), size_}; }

  void reserve(std::size_t n) {
    if (n > capacity_) Reallocate(n);
  }
  // `n` more bytes at the end, not set; returns where they start.
  char* Grow(std::size_t n) {
    if (n > capacity_ - size_) Reallocate(std::max(size_ + n, 2 * capacity_));
    char* const p = data_.get() + size_;
    size_ += n;
    return p;
  }
  void Cut(std::size_t n) { size_ = std::min(size_, n); }
  void Erase_Front(std::size_t n) {
    std::memmove(data_.get(), data_.get() + n, size_ - n);
    size_ -= n;
  }
  void assign(std::string_view bytes) {
    size_ = 0;
    if (!bytes.empty()) std::memcpy(Grow(bytes.size()), bytes.data(), bytes.size());
  }

 private:
  void Reallocate(std::size_t n) {
    std::unique_ptr<char[]> d = std::make_unique_for_overwrite<char[]>(n);
    if (size_ > 0) std::memcpy(d.get(), data_.get(), size_);
    data_ = std::move(d);
    capacity_ = n;
  }
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0, capacity_ = 0;
};

}  // namespace

// The scan only finds where things start and end (tags, comments, CDATA sections, processing
// instructions, quoted attribute values); it never decides whether something is well-formed.
// That is the loader's part: on each record, on the kept rest at the end, and on the whole
// document whenever the scan meets what it does not expect.
struct TXml_Record_Stream::TState {
  using TTake = TXml_Record_Stream::TTake;
  std::string name;
  fs::path file;
  bool from_file = false;
  std::string root, list;
  TXml_Text_Mode mode = TXml_Text_Mode::Nodes;
  std::uintmax_t max_size = kMax_Read_Size;
  std::size_t chunk = 1;

  std::ifstream in;
  TByte_Buffer buf;  // bytes [base, base + buf.size()) of the document
  std::uint64_t base = 0;
  std::uint64_t file_size = 0;  // when opened
  bool eof = false;
  std::uint64_t pos = 0;  // where the scan stands
  int line = 1;           // the line of `pos`

  // Everything but the records, each record replaced by an empty element: well-formed exactly
  // when the document is, given that every record is.
  std::string rest;
  enum class TPhase { List, After, Done, Whole } phase = TPhase::List;
  std::size_t handed = 0;  // element children of the list handed out
  std::uint64_t last_size = 0;  // bytes of the record handed out last

  TRecord_Arena arena;              // holds `record`'s memory: declared before it, so it goes after
  pugi::xml_document record;        // the current record (streaming)
  std::optional<pugi::xml_document> whole;
  pugi::xml_node whole_next;

  // ---- bytes ----
  bool Fill() {
    if (eof) return false;
    // A chunk, or what the file held when opened and one byte more (which finds its end, or
    // that it grew).
    std::size_t want = chunk;
    if (End() <= file_size) want = static_cast<std::size_t>(std::min<std::uint64_t>(chunk, file_size - End() + 1));
    const std::size_t old = buf.size();
    in.read(buf.Grow(want), static_cast<std::streamsize>(want));
    const auto got = static_cast<std::size_t>(in.gcount());
    buf.Cut(old + got);
    if (got < want) eof = true;
    if (in.bad()) throw TLoad_Whole{};
    return got > 0;
  }
  std::uint64_t End() const { return base + buf.size(); }
  bool Have(std::uint64_t p) {
    while (p >= End())
      if (!Fill()) return false;
    return true;
  }
  char At(std::uint64_t p) const { return buf[static_cast<std::size_t>(p - base)]; }
  bool Starts(std::uint64_t p, std::string_view s) {
    return Have(p + s.size() - 1) && std::memcmp(buf.data() + (p - base), s.data(), s.size()) == 0;
  }
  std::uint64_t Find(char c, std::uint64_t from) {
    for (;;) {
      if (from < End()) {
        const char* start = buf.data() + (from - base);
        if (const void* hit = std::memchr(start, c, static_cast<std::size_t>(End() - from)))
          return from + static_cast<std::uint64_t>(static_cast<const char*>(hit) - start);
        from = End();
      }
      if (!Fill()) return kNone;
    }
  }
  std::uint64_t Find(std::string_view s, std::uint64_t from) {
    for (;;) {
      if (from < End()) {
        const std::size_t k = std::string_view(buf).find(s, static_cast<std::size_t>(from - base));
        if (k != std::string_view::npos) return base + k;
        from = std::max(from, End() - std::min<std::uint64_t>(End(), s.size() - 1));
      }
      if (!Fill()) return kNone;
    }
  }
  // The '>' that ends the tag whose name starts at `p`, outside quoted values.
  std::uint64_t Tag_End(std::uint64_t p) {
    char quote = 0;
    for (; Have(p); ++p) {
      const char c = At(p);
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        return p;
      } else if (c == '<') {
        throw TLoad_Whole{};
      }
    }
    throw TLoad_Whole{};
  }
  // The name of the tag at `p` ('<' then the name).
  std::string Tag_Name(std::uint64_t p) {
    std::string n;
    for (++p; Have(p); ++p) {
      const char c = At(p);
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/' || c == '>') break;
      n.push_back(c);
    }
    return n;
  }
  // The end (after the '>') of a comment, CDATA section or processing instruction at `p`;
  // kNone when `p` starts none of them.
  std::uint64_t Other_End(std::uint64_t p) {
    std::uint64_t e = kNone;
    if (Starts(p, "<!--")) {
      e = Find("-->", p + 4);
      if (e != kNone) e += 3;
    } else if (Starts(p, "<![CDATA[")) {
      e = Find("]]>", p + 9);
      if (e != kNone) e += 3;
    } else if (Starts(p, "<?")) {
      e = Find("?>", p + 2);
      if (e != kNone) e += 2;
    } else {
      return kNone;
    }
    if (e == kNone) throw TLoad_Whole{};
    return e;
  }
  // The end (after the last '>') of the element whose start tag is at `p`.
  std::uint64_t Element_End(std::uint64_t p) {
    int depth = 0;
    for (;;) {
      p = Find('<', p);
      if (p == kNone || !Have(p + 1)) throw TLoad_Whole{};
      const char c = At(p + 1);
      if (c == '/') {
        const std::uint64_t e = Find('>', p + 2);
        if (e == kNone) throw TLoad_Whole{};
        p = e + 1;
        if (--depth == 0) return p;
      } else if (c == '!' || c == '?') {
        p = Other_End(p);
        if (p == kNone) throw TLoad_Whole{};
      } else {
        const std::uint64_t e = Tag_End(p + 1);
        const bool empty = At(e - 1) == '/';
        p = e + 1;
        if (!empty) ++depth;
        else if (depth == 0) return p;
      }
    }
  }
  // The end (after the '>') of the first end tag of the element at `p` with its name; kNone
  // when there is none. Only the loader can tell whether it is the element's end.
  std::uint64_t Quick_End(std::uint64_t p) {
    const std::uint64_t gt = Tag_End(p + 1);
    if (At(gt - 1) == '/') return gt + 1;  // an empty element
    const std::string end_tag = "</" + Tag_Name(p);
    std::uint64_t from = gt + 1;
    for (;;) {
      if (from < End()) {
        const char* d = buf.data();
        const void* hit = ::memmem(d + (from - base), static_cast<std::size_t>(End() - from), end_tag.data(), end_tag.size());
        if (hit) {
          std::uint64_t q = base + static_cast<std::uint64_t>(static_cast<const char*>(hit) - d) + end_tag.size();
          while (Have(q) && (At(q) == ' ' || At(q) == '\t' || At(q) == '\r' || At(q) == '\n')) ++q;
          return Have(q) && At(q) == '>' ? q + 1 : kNone;
        }
        from = std::max(from, End() - std::min<std::uint64_t>(End(), end_tag.size() - 1));
      }
      if (!Fill()) return kNone;
    }
  }
  // The bytes from the scan to `end` parsed as the current record; false when the loader
  // refuses them.
  bool Parse_Record(std::uint64_t end) {
    const std::string_view bytes(buf.data() + (pos - base), static_cast<std::size_t>(end - pos));
    record.reset();
    arena.Reset();
    try {
      const TScoped_Value<TRecord_Arena*> scope(t_arena, &arena);  // the record's allocations from the arena
      Load_Xml_Piece(record, bytes, name, mode, line);
      return true;
    } catch (const TXml_Error&) {
      return false;
    }
  }
  // Moves the scan to `to`, counting lines; `keep`: the bytes belong to the rest.
  void Advance(std::uint64_t to, bool keep) {
    const char* from = buf.data() + (pos - base);
    const char* const stop = buf.data() + (to - base);
    if (keep) rest.append(from, static_cast<std::size_t>(stop - from));
    line += Count_Newlines(from, stop);
    pos = to;
  }
  // Bytes before the scan are not needed again.
  void Drop() {
    if (!from_file || pos - base < chunk) return;
    buf.Erase_Front(static_cast<std::size_t>(pos - base));
    base = pos;
  }

  // ---- structure ----
  // Moves to the next tag past comments, CDATA sections and processing instructions and returns
  // the character after its "<". A document type declaration, which may declare entities, is
  // left to the loader (Other_End knows none: the whole document is loaded).
  char Next_Tag() {
    for (;;) {
      const std::uint64_t lt = Find('<', pos);
      if (lt == kNone) throw TLoad_Whole{};
      Advance(lt, true);
      if (!Have(pos + 1)) throw TLoad_Whole{};
      const char c = At(pos + 1);
      if (c != '!' && c != '?') return c;
      const std::uint64_t e = Other_End(pos);
      if (e == kNone) throw TLoad_Whole{};
      Advance(e, true);
    }
  }

  // Up to and with the start tag of the list.
  void Start() {
    Have(255);
    {
      const std::string_view head(buf.data(), std::min<std::size_t>(buf.size(), 256));
      std::size_t bom = 0;
      const TText_Encoding enc = Detect_Bom(head, bom);
      // Another encoding is left to the loader, which converts the whole document.
      if (bom > 0 ? enc != TText_Encoding::Utf8 : Xml_Declared_Encoding(head) != TText_Encoding::Utf8)
        throw TLoad_Whole{};
    }
    bool in_root = false;
    for (;;) {
      const char c = Next_Tag();
      if (c == '/') throw TLoad_Whole{};  // the root ends without the list, or a stray end tag
      const std::string n = Tag_Name(pos);
      if (!in_root) {
        if (n != root) throw TLoad_Whole{};
        const std::uint64_t e = Tag_End(pos + 1);
        if (At(e - 1) == '/') throw TLoad_Whole{};
        Advance(e + 1, true);
        in_root = true;
        continue;
      }
      if (n == list) {
        const std::uint64_t e = Tag_End(pos + 1);
        const bool empty = At(e - 1) == '/';
        Advance(e + 1, true);
        if (empty) phase = TPhase::After;
        return;
      }
      Advance(Element_End(pos), true);  // another child of the root
    }
  }

  // The next record: taken by `take` from its bytes, else parsed into `record`.
  enum class TGot { Record, Taken, End };
  TGot Next_Record(const TTake* take) {
    Drop();
    {
      const char c = Next_Tag();
      if (c == '/') {  // the end of the list (a wrong name is the loader's to find)
        const std::uint64_t e = Find('>', pos);
        if (e == kNone) throw TLoad_Whole{};
        Advance(e + 1, true);
        phase = TPhase::After;
        return TGot::End;
      }
      // First the record up to the first end tag of its name, found without looking at the
      // bytes between (the usual case: records do not nest their own name); if the loader
      // refuses that, the end the tags give.
      // The bytes read so far are offered first, and again once the end is looked for if
      // that read more. A record that seems larger than the bytes at hand (judged by the one
      // before) is read to its end first: offering the part at hand would have it read in vain.
      const auto offer = [&] {
        return take ? (*take)(std::string_view(buf.data() + (pos - base), static_cast<std::size_t>(End() - pos))) : 0;
      };
      const bool end_first = take && !eof && End() - pos < last_size;
      std::uint64_t e = end_first ? Quick_End(pos) : kNone;
      std::size_t taken = offer();
      if (taken == 0 && !end_first) {
        const std::uint64_t read = End();
        e = Quick_End(pos);
        if (e != kNone && End() != read) taken = offer();
      }
      if (taken > 0) {
        last_size = taken;
        Advance(pos + taken, false);
        rest += "<r/>";
        return TGot::Taken;
      }
      if (e == kNone || !Parse_Record(e)) {
        const std::uint64_t by_tags = Element_End(pos);
        if (by_tags == e || !Parse_Record(by_tags)) throw TLoad_Whole{};
        e = by_tags;
      }
      last_size = e - pos;
      Advance(e, false);
      rest += "<r/>";
      return TGot::Record;
    }
  }

  // The end: the rest of the document, and the rest checked by the loader.
  void Finish() {
    while (Fill()) {
    }
    Advance(End(), true);
    pugi::xml_document check;
    try {
      Load_Xml_Bytes(check, rest, name, mode);
    } catch (const TXml_Error&) {
      throw TLoad_Whole{};
    }
    phase = TPhase::Done;
  }

  // The document loaded whole; the records handed out already are skipped.
  void Load_Whole() {
    record.reset();
    arena.Release();
    TByte_Buffer bytes;
    if (!from_file) bytes = std::move(buf);  // all of it
    buf = TByte_Buffer();
    rest = std::string();
    in = std::ifstream();
    phase = TPhase::Whole;
    whole.emplace();
    if (from_file) Load_Xml_File(*whole, file, mode, max_size);
    else Load_Xml_Bytes(*whole, bytes, name, mode);
    const pugi::xml_node r = Xml_Root(*whole);
    if (!r || r.name() != root) return;
    pugi::xml_node n = Xml_Child(r, list.c_str()).first_child();
    for (std::size_t skipped = 0;; n = n.next_sibling()) {
      while (n && n.type() != pugi::node_element) n = n.next_sibling();
      if (!n || skipped == handed) break;
      ++skipped;
    }
    whole_next = n;
  }
};

TXml_Record_Stream::TXml_Record_Stream(const fs::path& file, std::string root, std::string list, TXml_Text_Mode mode,
                                       std::uintmax_t max_size, std::size_t chunk)
    : s_(std::make_unique<TState>()) {
  Install_Arena_Functions();
  s_->chunk = std::max<std::size_t>(chunk, 1);
  s_->name = Path_Text(file);
  s_->file = file;
  s_->from_file = true;
  s_->root = std::move(root);
  s_->list = std::move(list);
  s_->mode = mode;
  s_->max_size = max_size;
  try {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(file, ec);
    if (ec || size > max_size) throw TLoad_Whole{};  // the loader says why
    s_->in.open(file, std::ios::binary);
    if (!s_->in) throw TLoad_Whole{};
    // Bytes are dropped once a chunk of them is read through, so the buffer seldom holds more
    // than two chunks: reserved for that once, it is not moved while it grows to it.
    s_->file_size = size;
    s_->buf.reserve(static_cast<std::size_t>(std::min<std::uintmax_t>(size + 1, 2 * std::uintmax_t{s_->chunk})));
    s_->Start();
  } catch (const TLoad_Whole&) {
    s_->Load_Whole();
  }
}

TXml_Record_Stream::TXml_Record_Stream(std::string_view bytes, std::string name, std::string root, std::string list,
                                       TXml_Text_Mode mode)
    : s_(std::make_unique<TState>()) {
  Install_Arena_Functions();
  s_->name = std::move(name);
  s_->root = std::move(root);
  s_->list = std::move(list);
  s_->mode = mode;
  s_->buf.assign(bytes);
  s_->eof = true;
  try {
    s_->Start();
  } catch (const TLoad_Whole&) {
    s_->Load_Whole();
  }
}

TXml_Record_Stream::~TXml_Record_Stream() = default;

const pugi::xml_document* TXml_Record_Stream::Whole() const {
  return s_->phase == TState::TPhase::Whole ? &*s_->whole : nullptr;
}

bool TXml_Record_Stream::Streaming() const { return s_->phase != TState::TPhase::Whole; }

pugi::xml_node TXml_Record_Stream::Next() { return Next(TTake()); }

pugi::xml_node TXml_Record_Stream::Next(const TTake& take) {
  for (;;) {
    bool taken = false;
    const pugi::xml_node n = Next(take, taken);
    if (!taken) return n;
  }
}

pugi::xml_node TXml_Record_Stream::Next(const TTake& take, bool& taken) {
  TState& s = *s_;
  taken = false;
  try {
    while (s.phase == TState::TPhase::List) {
      const TState::TGot got = s.Next_Record(take ? &take : nullptr);
      if (got == TState::TGot::End) break;
      ++s.handed;
      if (got == TState::TGot::Record) return Xml_Root(s.record);
      taken = true;
      return {};
    }
    if (s.phase == TState::TPhase::After) {
      s.Finish();
      s.record.reset();  // nothing more is handed out: the record's memory goes
      s.arena.Release();
    }
  } catch (const TLoad_Whole&) {
    s.Load_Whole();
  }
  if (s.phase == TState::TPhase::Whole) {
    const pugi::xml_node n = s.whole_next;
    if (!n) return {};
    pugi::xml_node next = n.next_sibling();
    while (next && next.type() != pugi::node_element) next = next.next_sibling();
    s.whole_next = next;
    ++s.handed;
    return n;
  }
  return {};
}

}  // namespace cfq
