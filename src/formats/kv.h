// Steam's key-values: the tree that both the text files (.vdf, .acf) and the binary app cache
// read into, and the reader, locator and quoting for the text form.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "formats/shared_bytes.h"

namespace ombrel {

// A leaf text or an object of ordered pairs. Repeated keys are kept; lookups compare keys
// without regard to case and take the first match.
//
// A tree's texts and pair arrays live in one immutable block (see kv_storage.h) that every
// copy of the tree shares, so reading a tree costs one allocation rather than one per text
// and object, and copying it costs none. Nodes inside a tree hold no reference of their own;
// a node copied out of a tree takes one, so the copy keeps the bytes it views alive.
class KV {
 public:
  class Text;
  struct Entry;
  struct Pair;
  class Storage;
  // The pairs an object is built from.
  using Entries = std::vector<Pair>;

  // An empty object.
  KV() noexcept = default;
  KV(const KV& other) noexcept;
  KV(KV&& other) noexcept;
  KV& operator=(const KV& other) noexcept;
  KV& operator=(KV&& other) noexcept;
  ~KV();

  static KV string(std::string_view text);
  static KV object(Entries entries);

  bool isString() const { return kind_ == Kind::string; }
  bool isObject() const { return kind_ == Kind::object; }

  // The tree itself for an empty path; absent (nullptr) on a missing key or a step applied to
  // a string. The result points into this tree.
  const KV* lookup(std::span<const std::string_view> path) const;
  const KV* lookup(std::span<const std::string> path) const;
  const KV* lookup(std::initializer_list<std::string_view> path) const;

  std::optional<std::string> stringValue() const;
  // The leaf's text, or absent for an object; avoids copying where only a look is needed. The
  // view lives as long as this tree.
  std::optional<std::string_view> text() const;
  // A leaf holding an optional sign and decimal digits, with spaces and tabs around them.
  std::optional<std::int64_t> intValue() const;
  // An object's pairs in order; empty for a string. They live as long as this tree.
  std::span<const Entry> entries() const;
  // Every value whose key matches without regard to case, in order. The results point into
  // this tree.
  std::vector<const KV*> values(std::string_view key) const;

  // Case and texts compare as Unicode (canonically equivalent texts are equal); keys compare
  // with regard to case here, unlike in lookups.
  bool operator==(const KV& other) const;

 private:
  friend class KVBuilder;
  enum class Kind : std::uint8_t { object, string };

  KV(Kind kind, const void* data, std::size_t size, Storage* storage, bool owning)
  noexcept : data_(data), size_(size), storage_(storage), kind_(kind), owning_(owning) {}

  std::string_view leaf() const { return {static_cast<const char*>(data_), size_}; }

  const void* data_ = nullptr;  // the text's bytes or the object's first entry
  std::size_t size_ = 0;        // bytes of text or number of entries
  Storage* storage_ = nullptr;  // where data_ lives; nullptr for an empty object
  Kind kind_ = Kind::object;
  bool owning_ = false;  // holds a reference on storage_ (false inside a tree)
};

// A key as it lies in a tree: a view that also converts to an owned string.
class KV::Text : public std::string_view {
 public:
  constexpr Text() = default;
  constexpr Text(std::string_view text) : std::string_view(text) {}
  operator std::string() const { return std::string(data(), size()); }
};

// One pair of an object, as stored in its tree. Pairs are not copied out on their own: the
// key views the tree's bytes, which only a whole `KV` keeps alive.
struct KV::Entry {
  Text key;
  KV value;

  Entry(const Entry&) = delete;
  Entry& operator=(const Entry&) = delete;

  bool operator==(const Entry& other) const;

 private:
  friend class KVBuilder;
  Entry(std::string_view entryKey, Kind kind, const void* data, std::size_t size,
        Storage* storage) noexcept
      : key(entryKey), value(kind, data, size, storage, false) {}
};

// A pair to build an object from; it owns its key.
struct KV::Pair {
  std::string key;
  KV value;

  template <typename Key, typename Value>
  requires std::constructible_from<std::string, Key> && std::constructible_from<KV, Value> Pair(
      Key&& pairKey, Value&& pairValue)
      : key(std::forward<Key>(pairKey)), value(std::forward<Value>(pairValue)) {}
};

namespace KeyValues {

// Byte offsets [start, end) into the bytes given to `place`.
struct Range {
  std::size_t start = 0;
  std::size_t end = 0;
  bool operator==(const Range&) const = default;
};

// Where a value lies in the bytes it was found in, so a writer can change it in place.
struct Place {
  // The whole value token, quotes included when quoted.
  struct String {
    Range range;
    bool operator==(const String&) const = default;
  };
  // From just past the opening brace to the closing brace; `depth` counts the objects that
  // enclose the object's key.
  struct Object {
    Range inside;
    std::int64_t depth = 0;
    bool operator==(const Object&) const = default;
  };

  std::variant<String, Object> where;
  bool operator==(const Place&) const = default;
};

// The top-level object, or absent when the input is not readable key-values.
// These copy the texts they keep into the tree.
std::optional<KV> parse(std::span<const std::uint8_t> bytes);
std::optional<KV> parse(std::string_view text);
// The tree keeps the bytes alive and views them wherever a text needs no unescaping.
std::optional<KV> parse(SharedBytes bytes);
// Absent as well when the file cannot be read.
std::optional<KV> read(const std::filesystem::path& path);

// One forward pass over the bytes without building a tree.
std::optional<Place> place(std::span<const std::string_view> path,
                           std::span<const std::uint8_t> bytes);
std::optional<Place> place(std::span<const std::string_view> path, std::string_view bytes);
std::optional<Place> place(const std::vector<std::string>& path,
                           std::span<const std::uint8_t> bytes);
std::optional<Place> place(const std::vector<std::string>& path, std::string_view bytes);

// The text as a quoted string that reads back as the same text (a carriage return comes back
// as a line feed).
std::string quoted(std::string_view text);

// Whole texts compared without regard to case (canonical caseless match).
bool equalsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace KeyValues

}  // namespace ombrel
