#include "formats/kv.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <new>
#include <tuple>

#include <sys/mman.h>

#include "base/unicode.h"
#include "base/whole_file.h"
#include "formats/kv_storage.h"
#include "formats/text_decoding.h"

namespace ombrel {

namespace {

using KeyValues::Place;

bool isASCII(std::string_view text) {
  const char* p = text.data();
  std::size_t left = text.size();
  for (; left >= 8; p += 8, left -= 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, p, 8);
    if (word & 0x8080808080808080ULL) return false;
  }
  for (; left > 0; ++p, --left) {
    if (static_cast<unsigned char>(*p) >= 0x80) return false;
  }
  return true;
}

// Token texts are nearly always ASCII; only the rest goes through the decoder.
std::string toText(std::string_view bytes) {
  if (isASCII(bytes)) return std::string(bytes);
  return TextDecoding::utf8(bytes);
}

char lowerASCII(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

bool canonicallyEqual(std::string_view a, std::string_view b) {
  if (a == b) return true;
  if (isASCII(a) && isASCII(b)) return false;
  return Unicode::normalized(a, Unicode::NormalForm::nfc) ==
         Unicode::normalized(b, Unicode::NormalForm::nfc);
}

template <typename Path>
const KV* lookupPath(const KV& root, const Path& path) {
  const KV* current = &root;
  for (const auto& step : path) {
    if (!current->isObject()) return nullptr;
    const KV* next = nullptr;
    for (const KV::Entry& entry : current->entries()) {
      if (KeyValues::equalsIgnoringCase(entry.key, step)) {
        next = &entry.value;
        break;
      }
    }
    if (next == nullptr) return nullptr;
    current = next;
  }
  return current;
}

// ---- The text grammar -------------------------------------------------------------------

constexpr std::size_t maxFrames = 256;  // the top level and 255 nested objects

enum class TokenKind { end, open, close, quoted, bare, error };

struct Token {
  TokenKind kind = TokenKind::end;
  std::size_t start = 0;  // for a quoted string, its opening quote
  std::size_t end = 0;    // for a quoted string, just past its closing quote
  bool escaped = false;   // a quoted string holding a backslash
  bool ascii = true;      // the token's bytes are all below 0x80
};

constexpr std::array<bool, 256> makeTable(std::string_view members, bool whitespace) {
  std::array<bool, 256> table{};
  for (const char c : members) table[static_cast<unsigned char>(c)] = true;
  if (whitespace) {
    for (int c = 0x09; c <= 0x0D; ++c) table[static_cast<std::size_t>(c)] = true;
    table[' '] = true;
  }
  return table;
}

constexpr std::array<bool, 256> whitespaceTable = makeTable("", true);
constexpr std::array<bool, 256> bareEndTable = makeTable("\"{}", true);

// The high bit of each byte that is not a space or 0x09-0x0D. Each step works on seven-bit
// bytes, so no carry crosses into the next byte; bytes from 0x80 up are never whitespace.
constexpr std::uint64_t notWhitespace(std::uint64_t word) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  constexpr std::uint64_t highs = ones * 0x80;
  const std::uint64_t low = word & ~highs;
  const std::uint64_t spaceBits = low ^ (ones * 0x20);
  const std::uint64_t isSpace = ~((spaceBits + ones * 0x7F) | spaceBits) & highs;
  const std::uint64_t atLeast9 = (low + ones * (0x80 - 0x09)) & highs;
  const std::uint64_t below14 = ~(low + ones * (0x80 - 0x0E)) & highs;
  const std::uint64_t whitespace = (isSpace | (atLeast9 & below14)) & ~(word & highs);
  return ~whitespace & highs;
}

// Every byte value, in each of the eight places among other bytes, reads as the table says.
static_assert([] {
  for (unsigned byte = 0; byte < 256; ++byte) {
    for (unsigned place = 0; place < 8; ++place) {
      for (const std::uint64_t others : {0x4141414141414141ULL, 0x2020202020202020ULL,
                                         0xFFFFFFFFFFFFFFFFULL, 0x0909090909090909ULL}) {
        const unsigned shift = place * 8;
        const std::uint64_t word =
            (others & ~(std::uint64_t{0xFF} << shift)) | (std::uint64_t{byte} << shift);
        const bool found = (notWhitespace(word) >> (shift + 7)) & 1;
        if (found == whitespaceTable[byte]) return false;
      }
    }
  }
  return true;
}());

// Whether any of the word's eight bytes is `byte`.
constexpr bool hasByte(std::uint64_t word, char byte) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  const std::uint64_t x = word ^ (ones * static_cast<unsigned char>(byte));
  return ((x - ones) & ~x & (ones << 7)) != 0;
}

class Lexer {
 public:
  Lexer(std::string_view data, std::size_t start) : data_(data), pos_(start) {}

  Token next() {
    if (!skipBetweenTokens()) return {TokenKind::error, pos_, pos_};
    const std::size_t n = data_.size();
    if (pos_ >= n) return {TokenKind::end, pos_, pos_};
    const std::size_t start = pos_;
    switch (data_[pos_]) {
      case '{':
        ++pos_;
        return {TokenKind::open, start, pos_};
      case '}':
        ++pos_;
        return {TokenKind::close, start, pos_};
      case '"':
        return quoted();
      default:
        break;
    }
    const char* base = data_.data();
    std::size_t i = pos_ + 1;
    unsigned char bits = static_cast<unsigned char>(base[start]);
    while (i < n && !bareEndTable[static_cast<unsigned char>(base[i])]) {
      bits |= static_cast<unsigned char>(base[i]);
      ++i;
    }
    pos_ = i;
    return {TokenKind::bare, start, i, false, bits < 0x80};
  }

  std::string_view data() const { return data_; }

 private:
  // Whitespace, line comments and bracketed conditions; false on a condition without "]".
  bool skipBetweenTokens() {
    const std::size_t n = data_.size();
    const char* base = data_.data();
    for (;;) {
      skipWhitespace();
      if (pos_ >= n) return true;
      const char c = base[pos_];
      if (c == '/' && pos_ + 1 < n && base[pos_ + 1] == '/') {
        const void* lineFeed = std::memchr(base + pos_ + 2, '\n', n - pos_ - 2);
        pos_ = lineFeed ? static_cast<std::size_t>(static_cast<const char*>(lineFeed) - base) : n;
        continue;
      }
      if (c == '[') {
        const void* close = std::memchr(base + pos_ + 1, ']', n - pos_ - 1);
        if (close == nullptr) return false;
        pos_ = static_cast<std::size_t>(static_cast<const char*>(close) - base) + 1;
        continue;
      }
      return true;
    }
  }

  // Runs of indentation are short and vary, so a byte loop mispredicts at the end of most of
  // them; eight bytes at a time finds the end with one count of zero bits.
  void skipWhitespace() {
    const std::size_t n = data_.size();
    const char* base = data_.data();
    if constexpr (std::endian::native == std::endian::little) {
      while (pos_ + 8 <= n) {
        std::uint64_t word = 0;
        std::memcpy(&word, base + pos_, 8);
        const std::uint64_t others = notWhitespace(word);
        if (others != 0) {
          pos_ += static_cast<std::size_t>(std::countr_zero(others)) / 8;
          return;
        }
        pos_ += 8;
      }
    }
    while (pos_ < n && whitespaceTable[static_cast<unsigned char>(base[pos_])]) ++pos_;
  }

  Token quoted() {
    const std::size_t n = data_.size();
    const char* base = data_.data();
    const std::size_t start = pos_;
    bool escaped = false;
    unsigned char bits = 0;
    std::size_t i = pos_ + 1;
    // Eight bytes at a time up to the first quote or backslash; texts are short, so a
    // library scan's set-up would cost more.
    std::uint64_t high = 0;
    while (i + 8 <= n) {
      std::uint64_t word = 0;
      std::memcpy(&word, base + i, 8);
      if (hasByte(word, '"') || hasByte(word, '\\')) break;
      high |= word;
      i += 8;
    }
    if (high & 0x8080808080808080ULL) bits = 0x80;
    for (; i < n; ++i) {
      const char c = base[i];
      bits |= static_cast<unsigned char>(c);
      if (c == '"') {
        pos_ = i + 1;
        return {TokenKind::quoted, start, pos_, escaped, bits < 0x80};
      }
      if (c == '\\') {
        escaped = true;
        // A backslash escapes only a quote, a backslash, "n" and "t"; before anything else it
        // stays and the next byte is read normally.
        if (i + 1 < n) {
          const char next = base[i + 1];
          if (next == '"' || next == '\\' || next == 'n' || next == 't') ++i;
        }
      }
    }
    pos_ = n;
    return {TokenKind::error, start, n};
  }

  std::string_view data_;
  std::size_t pos_;
};

// The content with its escapes resolved, written to `out` (room for content.size() bytes);
// returns the bytes written.
std::size_t unescape(std::string_view content, char* out) {
  char* to = out;
  for (std::size_t i = 0; i < content.size(); ++i) {
    const char c = content[i];
    if (c == '\\' && i + 1 < content.size()) {
      switch (content[i + 1]) {
        case '"':
          *to++ = '"';
          ++i;
          continue;
        case '\\':
          *to++ = '\\';
          ++i;
          continue;
        case 'n':
          *to++ = '\n';
          ++i;
          continue;
        case 't':
          *to++ = '\t';
          ++i;
          continue;
        default:
          break;
      }
    }
    *to++ = c;
  }
  return static_cast<std::size_t>(to - out);
}

// The lexer made the token from these bytes, so its bounds lie inside them.
std::string_view tokenBytes(std::string_view data, const Token& token) {
  if (token.kind == TokenKind::bare) return {data.data() + token.start, token.end - token.start};
  return {data.data() + token.start + 1, token.end - token.start - 2};
}

std::string decodeToken(std::string_view data, const Token& token) {
  const std::string_view content = tokenBytes(data, token);
  if (token.kind == TokenKind::bare || !token.escaped) return toText(content);
  std::string raw(content.size(), '\0');
  raw.resize(unescape(content, raw.data()));
  return toText(raw);
}

// Whether the tree may view the bytes it is read from rather than copy its texts.
enum class Texts { copied, viewed };

// The token's text, kept in the tree's block, or a view of the source's own bytes where
// they already are the text (no escapes, valid UTF-8).
std::string_view decodeTokenInto(KVBuilder& tree, std::string_view data, const Token& token,
                                 Texts texts) {
  const std::string_view content = tokenBytes(data, token);
  std::string_view raw = content;
  if (token.kind == TokenKind::quoted && token.escaped) {
    char* room = tree.textRoom(content.size());
    const std::size_t used = unescape(content, room);
    tree.trim(room, content.size(), used);
    raw = {room, used};
    if (token.ascii || TextDecoding::isValidUTF8(raw)) return raw;
    return tree.copy(TextDecoding::utf8(raw));
  }
  if (token.ascii || TextDecoding::isValidUTF8(raw)) {
    return texts == Texts::viewed ? raw : tree.copy(raw);
  }
  return tree.copy(TextDecoding::utf8(raw));
}

std::size_t afterByteOrderMark(std::string_view data) {
  return data.starts_with("\xEF\xBB\xBF") ? 3 : 0;
}

std::string_view asChars(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

bool isString(const Token& token) {
  return token.kind == TokenKind::quoted || token.kind == TokenKind::bare;
}

bool isDirective(std::string_view data, const Token& token) {
  return token.kind == TokenKind::bare && data[token.start] == '#';
}

std::optional<Place> locate(std::span<const std::string_view> path, std::string_view data);

}  // namespace

// ---- KV ---------------------------------------------------------------------------------

KV::Storage::Storage(std::byte* first, std::size_t capacity, SharedBytes source,
                     std::size_t mapped) noexcept
    : source_(std::move(source)),
      next_(reinterpret_cast<std::uintptr_t>(first)),
      limit_(reinterpret_cast<std::uintptr_t>(first) + capacity),
      grown_(capacity),
      mapped_(mapped) {}

namespace {
constexpr std::size_t storageHeader = (sizeof(KV::Storage) + 15) / 16 * 16;
constexpr std::size_t chunkHeader = 16;
constexpr std::size_t maxChunk = std::size_t{1} << 20;
constexpr std::size_t hugePage = std::size_t{2} << 20;

// Room for a big tree comes straight from the system, aligned for huge pages: a fresh
// mapping of small pages faults each page in on first touch, one by one, which costs more
// than the parse itself; a huge page comes in 2 MB at a time. Only the pages touched are
// paid for, so the room may be generous. Returns the mapped size, a multiple of 2 MB.
std::pair<void*, std::size_t> mapRoom(std::size_t bytes) {
  const std::size_t size = (bytes + hugePage - 1) / hugePage * hugePage;
  void* raw = ::mmap(nullptr, size + hugePage, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const auto first = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t start = (first + hugePage - 1) & ~(hugePage - 1);
  if (start > first) ::munmap(raw, start - first);
  const std::uintptr_t end = first + size + hugePage;
  if (end > start + size) ::munmap(reinterpret_cast<void*>(start + size), end - start - size);
  // Without huge pages the room still works, with small pages.
  ::madvise(reinterpret_cast<void*>(start), size, MADV_HUGEPAGE);
  return {reinterpret_cast<void*>(start), size};
}

void unmapRoom(void* room, std::size_t size) noexcept { ::munmap(room, size); }
}  // namespace

KV::Storage::~Storage() {
  for (Chunk* chunk = chunks_; chunk != nullptr;) {
    Chunk* next = chunk->next;
    if (chunk->mapped != 0) {
      unmapRoom(chunk, chunk->mapped);
    } else {
      ::operator delete(chunk);
    }
    chunk = next;
  }
}

KV::Storage* KV::Storage::make(std::size_t capacity, SharedBytes source) {
  if (storageHeader + capacity >= hugePage) {
    const auto [room, size] = mapRoom(storageHeader + capacity);
    return new (room) Storage(static_cast<std::byte*>(room) + storageHeader, size - storageHeader,
                              std::move(source), size);
  }
  void* raw = ::operator new(storageHeader + capacity);
  return new (raw)
      Storage(static_cast<std::byte*>(raw) + storageHeader, capacity, std::move(source), 0);
}

void KV::Storage::release(Storage* storage) noexcept {
  // Kept blocks are released in turn; the last one without recursion, so a chain of trees
  // built one inside the next does not deepen the stack.
  while (storage != nullptr) {
    if (storage->references_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    Kept* kept = storage->kept_;
    Storage* last = nullptr;
    for (; kept != nullptr; kept = kept->next) {
      if (last != nullptr) release(last);
      last = kept->storage;
    }
    const std::size_t mapped = storage->mapped_;
    storage->~Storage();
    if (mapped != 0) {
      unmapRoom(storage, mapped);
    } else {
      ::operator delete(storage);
    }
    storage = last;
  }
}

void* KV::Storage::allocate(std::size_t bytes, std::size_t alignment) {
  const std::uintptr_t start = (next_ + alignment - 1) & ~(alignment - 1);
  if (start <= limit_ && bytes <= limit_ - start) {
    next_ = start + bytes;
    return reinterpret_cast<void*>(start);
  }
  return grow(bytes, alignment);
}

void* KV::Storage::grow(std::size_t bytes, std::size_t alignment) {
  // Each chunk doubles what the block holds. A block on the heap stops at a size that the
  // allocator still serves from its heap, where fresh pages would cost more than the extra
  // chunks; a mapped one keeps doubling in mapped chunks.
  const std::size_t cap = mapped_ != 0 ? grown_ : maxChunk;
  const std::size_t capacity =
      std::max(bytes + alignment, std::clamp(grown_, std::size_t{4096}, cap));
  void* raw = nullptr;
  std::size_t mapped = 0;
  std::size_t room = capacity;
  if (mapped_ != 0) {
    std::tie(raw, mapped) = mapRoom(chunkHeader + capacity);
    room = mapped - chunkHeader;
  } else {
    raw = ::operator new(chunkHeader + capacity);
  }
  Chunk* chunk = static_cast<Chunk*>(raw);
  chunk->next = chunks_;
  chunk->mapped = mapped;
  chunks_ = chunk;
  grown_ += room;
  next_ = reinterpret_cast<std::uintptr_t>(raw) + chunkHeader;
  limit_ = next_ + room;
  return allocate(bytes, alignment);
}

void KV::Storage::shrinkLast(const void* allocation, std::size_t reserved,
                             std::size_t used) noexcept {
  const auto start = reinterpret_cast<std::uintptr_t>(allocation);
  if (used <= reserved && start + reserved == next_) next_ = start + used;
}

void KV::Storage::keep(Storage* other) {
  Kept* kept = static_cast<Kept*>(allocate(sizeof(Kept), alignof(Kept)));
  other->retain();
  kept->storage = other;
  kept->next = kept_;
  kept_ = kept;
}

std::string_view KVBuilder::copy(std::string_view text) {
  if (text.empty()) return {};
  char* room = textRoom(text.size());
  std::memcpy(room, text.data(), text.size());
  return {room, text.size()};
}

KVBuilder::Node KVBuilder::adopt(const KV& other) {
  if (other.storage_ != nullptr && other.storage_ != storage_) storage_->keep(other.storage_);
  return {other.kind_, other.data_, other.size_};
}

KV::KV(const KV& other) noexcept
    : data_(other.data_),
      size_(other.size_),
      storage_(other.storage_),
      kind_(other.kind_),
      owning_(other.storage_ != nullptr) {
  if (storage_ != nullptr) storage_->retain();
}

KV::KV(KV&& other) noexcept
    : data_(other.data_),
      size_(other.size_),
      storage_(other.storage_),
      kind_(other.kind_),
      owning_(other.storage_ != nullptr) {
  if (other.owning_) {
    // The reference moves over; the source is left an empty object.
    other.data_ = nullptr;
    other.size_ = 0;
    other.storage_ = nullptr;
    other.kind_ = Kind::object;
    other.owning_ = false;
  } else if (storage_ != nullptr) {
    // A node inside a tree holds no reference to give away.
    storage_->retain();
  }
}

KV& KV::operator=(const KV& other) noexcept {
  if (this != &other) *this = KV(other);
  return *this;
}

KV& KV::operator=(KV&& other) noexcept {
  if (this == &other) return *this;
  KV taken(std::move(other));
  std::swap(data_, taken.data_);
  std::swap(size_, taken.size_);
  std::swap(storage_, taken.storage_);
  std::swap(kind_, taken.kind_);
  std::swap(owning_, taken.owning_);
  return *this;
}

KV::~KV() {
  if (owning_ && storage_ != nullptr) Storage::release(storage_);
}

KV KV::string(std::string_view text) {
  KVBuilder tree(text.size());
  return tree.finish(KVBuilder::leaf(tree.copy(text)));
}

KV KV::object(Entries entries) {
  std::size_t bytes = entries.size() * sizeof(Entry) + alignof(Entry);
  for (const Pair& pair : entries) bytes += pair.key.size();
  KVBuilder tree(bytes);
  Entry* pairs = tree.pairs(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    tree.place(pairs + i, tree.copy(entries[i].key), tree.adopt(entries[i].value));
  }
  return tree.finish(KVBuilder::object(pairs, entries.size()));
}

const KV* KV::lookup(std::span<const std::string_view> path) const {
  return lookupPath(*this, path);
}

const KV* KV::lookup(std::span<const std::string> path) const { return lookupPath(*this, path); }

const KV* KV::lookup(std::initializer_list<std::string_view> path) const {
  return lookupPath(*this, path);
}

std::optional<std::string> KV::stringValue() const {
  if (isString()) return std::string(leaf());
  return std::nullopt;
}

std::optional<std::string_view> KV::text() const {
  if (isString()) return leaf();
  return std::nullopt;
}

std::optional<std::int64_t> KV::intValue() const {
  if (!isString()) return std::nullopt;
  std::string_view digits = leaf();
  while (!digits.empty() && (digits.front() == ' ' || digits.front() == '\t')) {
    digits.remove_prefix(1);
  }
  while (!digits.empty() && (digits.back() == ' ' || digits.back() == '\t')) {
    digits.remove_suffix(1);
  }
  const std::string_view signedDigits = digits;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  // from_chars takes a minus sign but not a plus sign.
  const std::string_view number = signedDigits.front() == '+' ? digits : signedDigits;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
  return value;
}

std::span<const KV::Entry> KV::entries() const {
  if (!isObject() || size_ == 0) return {};
  return {static_cast<const Entry*>(data_), size_};
}

std::vector<const KV*> KV::values(std::string_view key) const {
  std::vector<const KV*> found;
  for (const Entry& entry : entries()) {
    if (KeyValues::equalsIgnoringCase(entry.key, key)) found.push_back(&entry.value);
  }
  return found;
}

bool KV::operator==(const KV& other) const {
  if (kind_ != other.kind_) return false;
  if (isString()) return canonicallyEqual(leaf(), other.leaf());
  const std::span<const Entry> mine = entries();
  const std::span<const Entry> theirs = other.entries();
  if (mine.size() != theirs.size()) return false;
  for (std::size_t i = 0; i < mine.size(); ++i) {
    if (!(mine[i] == theirs[i])) return false;
  }
  return true;
}

bool KV::Entry::operator==(const Entry& other) const {
  return canonicallyEqual(key, other.key) && value == other.value;
}

// ---- KeyValues --------------------------------------------------------------------------

namespace KeyValues {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (isASCII(a) && isASCII(b)) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (lowerASCII(a[i]) != lowerASCII(b[i])) return false;
    }
    return true;
  }
  // Canonically equivalent spellings match too, as they do in equality.
  return Unicode::equalIgnoringCase(Unicode::normalized(a, Unicode::NormalForm::nfd),
                                    Unicode::normalized(b, Unicode::NormalForm::nfd));
}

namespace {

struct Open {
  std::string_view key;
  KVBuilder::Node value;
};

// The stack of open pairs, kept by each thread from one parse to the next: a fresh one the
// size a big file needs would come from the system, every page of it faulting in again. One
// that grew past what usual files need is given back. Pairs are written into place rather
// than pushed, which the compiler keeps inline.
class OpenStack {
 public:
  explicit OpenStack(std::size_t room) : open_(held()) {
    if (open_.size() < room) open_.resize(room);
  }
  OpenStack(const OpenStack&) = delete;
  OpenStack& operator=(const OpenStack&) = delete;
  ~OpenStack() {
    if (open_.size() > kept) std::vector<Open>().swap(open_);
  }

  void push(std::string_view key, const KVBuilder::Node& value) {
    if (size_ == open_.size()) open_.resize(2 * open_.size());
    Open& slot = open_[size_++];
    slot.key = key;
    slot.value = value;
  }
  std::size_t size() const { return size_; }
  const Open& operator[](std::size_t at) const { return open_[at]; }
  // Drops the pairs from `first` on.
  void cut(std::size_t first) { size_ = first; }

 private:
  static constexpr std::size_t kept = std::size_t{1} << 16;
  static std::vector<Open>& held() {
    thread_local std::vector<Open> stack;
    return stack;
  }
  std::vector<Open>& open_;
  std::size_t size_ = 0;
};

std::optional<KV> parseInto(std::string_view text, SharedBytes source, Texts texts) {
  // The whole tree goes into one block. The pairs of every open object sit on one stack and
  // move into the block, exactly sized, when their object closes.
  struct Frame {
    std::string_view key;
    std::size_t firstEntry = 0;
  };
  // A tree takes about twice its text. A small one starts on the heap and grows in chunks; a
  // big one is mapped whole, and only the pages it fills are paid for.
  const std::size_t estimate = 2 * text.size() + 256;
  KVBuilder tree(estimate + storageHeader >= hugePage ? estimate : std::min(estimate, maxChunk),
                 std::move(source));
  std::vector<Frame> frames;
  frames.reserve(16);
  frames.push_back({});
  // Room for what the largest objects of big files hold open at once, so it rarely grows.
  OpenStack open(std::clamp<std::size_t>(text.size() / 256, 256, std::size_t{1} << 16));
  const auto takeFrom = [&open, &tree](std::size_t first) {
    const std::size_t count = open.size() - first;
    KV::Entry* pairs = tree.pairs(count);
    for (std::size_t i = 0; i < count; ++i) {
      tree.place(pairs + i, open[first + i].key, open[first + i].value);
    }
    open.cut(first);
    return KVBuilder::object(pairs, count);
  };

  Lexer lexer(text, afterByteOrderMark(text));
  for (;;) {
    const Token keyToken = lexer.next();
    switch (keyToken.kind) {
      case TokenKind::end: {
        if (frames.size() != 1) return std::nullopt;
        return tree.finish(takeFrom(0));
      }
      case TokenKind::close: {
        if (frames.size() == 1) return std::nullopt;
        const Frame closed = frames.back();
        frames.pop_back();
        const KVBuilder::Node object = takeFrom(closed.firstEntry);
        open.push(closed.key, object);
        continue;
      }
      case TokenKind::open:
      case TokenKind::error:
        return std::nullopt;
      case TokenKind::quoted:
      case TokenKind::bare:
        break;
    }
    if (isDirective(text, keyToken)) {
      // Includes and platform switches name other files; their argument is dropped with them.
      if (!isString(lexer.next())) return std::nullopt;
      continue;
    }
    const std::string_view key = decodeTokenInto(tree, text, keyToken, texts);

    const Token valueToken = lexer.next();
    if (isString(valueToken)) {
      open.push(key, KVBuilder::leaf(decodeTokenInto(tree, text, valueToken, texts)));
    } else if (valueToken.kind == TokenKind::open) {
      if (frames.size() >= maxFrames) return std::nullopt;
      frames.push_back({key, open.size()});
    } else {
      return std::nullopt;
    }
  }
}

}  // namespace

std::optional<KV> parse(std::string_view text) { return parseInto(text, {}, Texts::copied); }

std::optional<KV> parse(std::span<const std::uint8_t> bytes) { return parse(asChars(bytes)); }

std::optional<KV> parse(SharedBytes bytes) {
  const std::string_view text = asChars(bytes.span());
  return parseInto(text, std::move(bytes), Texts::viewed);
}

std::optional<KV> read(const std::filesystem::path& path) {
  // Key-value text files are configuration: the largest are a few megabytes.
  constexpr std::uint64_t maxFileBytes = 64 * 1024 * 1024;
  auto bytes = readWholeFile(path, maxFileBytes);
  if (!bytes) return std::nullopt;
  return parse(SharedBytes(std::move(*bytes)));
}

std::optional<Place> place(std::span<const std::string_view> path,
                           std::span<const std::uint8_t> bytes) {
  return locate(path, asChars(bytes));
}

std::optional<Place> place(std::span<const std::string_view> path, std::string_view bytes) {
  return locate(path, bytes);
}

std::optional<Place> place(const std::vector<std::string>& path,
                           std::span<const std::uint8_t> bytes) {
  const std::vector<std::string_view> steps(path.begin(), path.end());
  return locate(steps, asChars(bytes));
}

std::optional<Place> place(const std::vector<std::string>& path, std::string_view bytes) {
  const std::vector<std::string_view> steps(path.begin(), path.end());
  return locate(steps, bytes);
}

std::string quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (std::size_t i = 0; i < text.size(); ++i) {
    switch (const char c = text[i]) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\r':
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        out += "\\n";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out.push_back(c);
    }
  }
  out.push_back('"');
  return out;
}

}  // namespace KeyValues

namespace {

std::optional<Place> locate(std::span<const std::string_view> path, std::string_view data) {
  if (path.empty()) return std::nullopt;
  struct Frame {
    bool onPath = false;
    std::size_t contentStart = 0;
    bool matched = false;
  };
  std::vector<Frame> frames;
  frames.push_back({true, 0, false});

  Lexer lexer(data, afterByteOrderMark(data));
  for (;;) {
    const Token keyToken = lexer.next();
    switch (keyToken.kind) {
      case TokenKind::end:
      case TokenKind::open:
      case TokenKind::error:
        return std::nullopt;
      case TokenKind::close: {
        if (frames.size() == 1) return std::nullopt;
        const Frame closed = frames.back();
        frames.pop_back();
        if (frames.size() == path.size() && closed.onPath) {
          return Place{Place::Object{{closed.contentStart, keyToken.start},
                                     static_cast<std::int64_t>(path.size()) - 1}};
        }
        continue;
      }
      case TokenKind::quoted:
      case TokenKind::bare:
        break;
    }
    if (isDirective(data, keyToken)) {
      if (!isString(lexer.next())) return std::nullopt;
      continue;
    }

    Frame& top = frames.back();
    const std::size_t height = frames.size();
    bool matched = false;
    if (top.onPath && !top.matched && height <= path.size() &&
        KeyValues::equalsIgnoringCase(decodeToken(data, keyToken), path[height - 1])) {
      top.matched = true;
      matched = true;
    }

    const Token valueToken = lexer.next();
    if (isString(valueToken)) {
      if (matched && height == path.size()) {
        return Place{Place::String{{valueToken.start, valueToken.end}}};
      }
    } else if (valueToken.kind == TokenKind::open) {
      if (frames.size() >= maxFrames + 1) return std::nullopt;
      frames.push_back({matched, valueToken.end, false});
    } else {
      return std::nullopt;
    }
  }
}

}  // namespace

}  // namespace ombrel
