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

namespace ombrel {

// A leaf text or an object of ordered pairs. Repeated keys are kept; lookups compare keys
// without regard to case and take the first match.
class KV {
 public:
  struct Entry;
  using Entries = std::vector<Entry>;

  // An empty object.
  KV();
  static KV string(std::string text);
  static KV object(Entries entries);

  bool isString() const { return value_.index() == 0; }
  bool isObject() const { return value_.index() == 1; }

  // The tree itself for an empty path; absent (nullptr) on a missing key or a step applied to
  // a string. The result points into this tree.
  const KV* lookup(std::span<const std::string_view> path) const;
  const KV* lookup(std::span<const std::string> path) const;
  const KV* lookup(std::initializer_list<std::string_view> path) const;

  std::optional<std::string> stringValue() const;
  // The leaf's text, or nullptr for an object; avoids copying where only a look is needed.
  const std::string* text() const { return std::get_if<std::string>(&value_); }
  // A leaf holding an optional sign and decimal digits, with spaces and tabs around them.
  std::optional<std::int64_t> intValue() const;
  // An object's pairs in order; empty for a string.
  const Entries& entries() const;
  // Every value whose key matches without regard to case, in order. The results point into
  // this tree.
  std::vector<const KV*> values(std::string_view key) const;

  // Case and texts compare as Unicode (canonically equivalent texts are equal); keys compare
  // with regard to case here, unlike in lookups.
  bool operator==(const KV& other) const;

 private:
  template <std::size_t index, typename Payload>
  KV(std::in_place_index_t<index> which, Payload&& payload)
      : value_(which, std::forward<Payload>(payload)) {}
  std::variant<std::string, Entries> value_;
};

struct KV::Entry {
  std::string key;
  KV value;

  // Builds both members in place, so readers can emplace entries without extra moves.
  template <typename Key, typename Value>
    requires std::constructible_from<std::string, Key> && std::constructible_from<KV, Value>
  Entry(Key&& entryKey, Value&& entryValue)
      : key(std::forward<Key>(entryKey)), value(std::forward<Value>(entryValue)) {}

  bool operator==(const Entry& other) const;
};

// Inline: the readers make one of these per entry they read.
inline KV KV::string(std::string text) { return KV(std::in_place_index<0>, std::move(text)); }
inline KV KV::object(Entries entries) { return KV(std::in_place_index<1>, std::move(entries)); }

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
std::optional<KV> parse(std::span<const std::uint8_t> bytes);
std::optional<KV> parse(std::string_view text);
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
