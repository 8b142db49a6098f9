// Registry values the app wants a bottle to hold, built entry by entry and written as the
// text of a Windows registry export (.reg), as the bytes of such a file, or as JSON. Keys
// and value names are matched without regard to case; value texts exactly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ombrel {

class RegistryFile {
 public:
  // What a value holds, or that it is to be deleted.
  struct Value {
    struct String {
      std::string text;
      bool operator==(const String&) const = default;
    };
    struct DWord {
      std::uint32_t number = 0;
      bool operator==(const DWord&) const = default;
    };
    struct Binary {
      std::vector<std::uint8_t> bytes;
      bool operator==(const Binary&) const = default;
    };
    struct MultiString {
      std::vector<std::string> items;
      bool operator==(const MultiString&) const = default;
    };
    struct Delete {
      bool operator==(const Delete&) const = default;
    };

    std::variant<String, DWord, Binary, MultiString, Delete> payload;

    static Value string(std::string text) { return {String{std::move(text)}}; }
    static Value dword(std::uint32_t number) { return {DWord{number}}; }
    static Value binary(std::vector<std::uint8_t> bytes) { return {Binary{std::move(bytes)}}; }
    static Value multiString(std::vector<std::string> items) {
      return {MultiString{std::move(items)}};
    }
    static Value deletion() { return {Delete{}}; }

    bool isDelete() const { return std::holds_alternative<Delete>(payload); }

    bool operator==(const Value&) const = default;
  };

  struct Entry {
    // A root name beginning "HKEY_", then components separated by single backslashes.
    std::string key;
    // The empty name stands for the key's default value.
    std::string name;
    Value value;

    // The key lower-cased, a NUL, and the name lower-cased (Unicode default lower-casing).
    std::string identity() const;

    bool operator==(const Entry&) const = default;
  };

  static constexpr std::string_view appDefaultsKey =
      "HKEY_CURRENT_USER\\Software\\Wine\\AppDefaults";
  static constexpr std::string_view dllOverridesKey =
      "HKEY_CURRENT_USER\\Software\\Wine\\DllOverrides";

  // The header line of every .reg text.
  static constexpr std::string_view header = "Windows Registry Editor Version 5.00";
  static constexpr std::size_t hexBytesPerLine = 24;
  static constexpr std::uint32_t multiStringType = 7;

  RegistryFile() = default;

  const std::vector<Entry>& entries() const { return entries_; }
  bool isEmpty() const { return entries_.empty(); }

  // Adds the entry, or replaces in place the one with the same identity (which then takes the
  // new spelling). Input that breaks a rule (see entryIsValid) is ignored without a word.
  void set(std::string key, std::string name, Value value);
  // Sets every entry of the other file, in its order.
  void merge(const RegistryFile& other);

  // Identity to value, one pair per entry; for a repeated identity the later entry wins.
  std::map<std::string, Value> valueMap() const;
  // Equal value maps: order and the case of keys and names do not matter.
  bool hasSameValues(const RegistryFile& other) const;

  // This file's entries, then a deletion for every earlier value that is neither a deletion
  // nor set here. An earlier entry whose key or name breaks the rules gets no deletion: it
  // could never have reached a bottle through a .reg file.
  RegistryFile addingDeletions(const std::vector<Entry>& earlier) const;

  // The .reg text, lines joined and ended with CR LF.
  std::string text() const;
  // FF FE and the text in UTF-16 little endian.
  std::vector<std::uint8_t> fileData() const;

  // "HKEY_" (with case) and then components, each non-empty and free of control characters,
  // "[" and "]"; a trailing or doubled backslash makes a key invalid.
  static bool isValidKey(std::string_view key);
  // The longest key component a Windows registry holds, in UTF-16 code units.
  static constexpr std::size_t maxKeyComponentLength = 255;
  // A valid key that reg.exe imports: one of the five registry roots by its full name
  // (HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, HKEY_CLASSES_ROOT, HKEY_USERS,
  // HKEY_CURRENT_CONFIG) and components of at most maxKeyComponentLength units. reg.exe
  // skips any other key and still exits with 0.
  static bool isImportableKey(std::string_view key);
  // The longest value name the registry holds, in UTF-16 code units. reg.exe drops a value
  // with a longer name without a word, so such a name could never reach a bottle.
  static constexpr std::size_t maxNameLength = 16'383;

  // No control character and at most maxNameLength UTF-16 code units; the empty name is
  // valid.
  static bool isValidName(std::string_view name);
  // Non-empty, no control character, no "\", "[" or "]".
  static bool isKeyComponent(std::string_view text);
  // The rules set() applies: a valid key, a valid name, and for texts no control character
  // (a multi-string list non-empty and every item non-empty).
  static bool entryIsValid(const Entry& entry);

  // Backslashes doubled, then every double quote preceded by a backslash.
  static std::string escaped(std::string_view text);
  // prefix "=hex:" (or "=hex(<type>):") and the bytes as two-digit hex joined by ",", cut
  // into runs of perLine bytes; every line but the last ends ",\", every further line
  // starts with two spaces.
  static std::vector<std::string> hexLines(std::string_view prefix,
                                           std::span<const std::uint8_t> data,
                                           std::optional<std::uint32_t> type, std::size_t perLine);
  // Each item in UTF-16 little endian and two zero bytes, then two more zero bytes.
  static std::vector<std::uint8_t> multiStringData(const std::vector<std::string>& items);
  // Pairs of hex digits (either case) to bytes; nullopt for an odd count or another character.
  static std::optional<std::vector<std::uint8_t>> data(std::string_view fromHex);

  bool operator==(const RegistryFile&) const = default;

 private:
  std::vector<Entry> entries_;

  friend void from_json(const nlohmann::json& json, RegistryFile& file);
};

// JSON of an entry: "key", "name", "kind" and the payload key. Reading throws DecodingError
// for a missing or wrong field and for an entry that breaks the rules of set().
void to_json(nlohmann::json& json, const RegistryFile::Entry& entry);
void from_json(const nlohmann::json& json, RegistryFile::Entry& entry);

// JSON of a file: {"entries": [...]}. Reading never throws: no list gives an empty file and
// an entry that can't be read, or breaks the rules, is left out.
void to_json(nlohmann::json& json, const RegistryFile& file);
void from_json(const nlohmann::json& json, RegistryFile& file);

}  // namespace ombrel

template <>
struct std::hash<ombrel::RegistryFile::Value> {
  std::size_t operator()(const ombrel::RegistryFile::Value& value) const noexcept;
};

template <>
struct std::hash<ombrel::RegistryFile::Entry> {
  std::size_t operator()(const ombrel::RegistryFile::Entry& entry) const noexcept;
};
