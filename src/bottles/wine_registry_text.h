// Wine's registry text files (a bottle's "system.reg", "user.reg"): the keys directly below
// chosen parents with their string values, and the text of their dword and hex values. The
// one reader and the one unescaper of that text in the app. Nothing here throws or logs: an
// unreadable file gives no keys.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ombrel::WineRegistryText {

inline constexpr std::string_view systemFile = "system.reg";
inline constexpr std::string_view userFile = "user.reg";

struct Key {
  // As the file names it after unescaping, single backslashes between parts, relative to
  // the file's root: Software\Maker\Games\1234.
  std::string path;
  // Fully lower-cased value name ("@" for the default value) to the unescaped text.
  std::map<std::string, std::string> values;
  // The lower-cased names of the values written with a type prefix (str(2):).
  std::set<std::string> typed = {};

  // A value written as dword:, hex: or hex(N):, kept as the text the file holds.
  struct Raw {
    // Fully lower-cased, as in `values`.
    std::string name;
    // The prefix without its colon, as written: "dword", "hex", "hex(7)".
    std::string type;
    // What follows the colon: "000000c0", "30,00,00,80" (a hex value's continuation lines
    // joined without their backslashes).
    std::string text;

    bool operator==(const Raw&) const = default;
  };
  // In file order, repeats kept. A hex value whose continuation never ends is left out.
  std::vector<Raw> raw = {};

  // The path's last non-empty part; the path itself when it has none.
  std::string name() const;
  // The value of that name (any case), trimmed of spaces and tabs; none when missing or
  // blank.
  std::optional<std::string> value(std::string_view valueName) const;
  // The texts of the raw values of that name (any case) and type, in file order.
  std::vector<std::string> rawTexts(std::string_view valueName, std::string_view type) const;

  bool operator==(const Key&) const = default;
};

// Reads folder/file (at most BottleFile::maxRegistryBytes, no link anywhere below the
// folder) and parses it; no keys when it can't be read.
std::vector<Key> keys(const std::vector<std::string>& parents, const std::filesystem::path& folder,
                      std::string_view file);

// The keys that are direct children of one of the parents (compared without regard to
// case), in file order.
std::vector<Key> parse(std::string_view text, const std::vector<std::string>& parents);

// The name and string value of one trimmed value line; none for any other line.
std::optional<std::pair<std::string, std::string>> valueLine(std::string_view line);

// Resolves the format's backslash escapes: \n \r \t, \0 (nothing), \x with up to four hex
// digits (a surrogate pair in two escapes makes one character), any other escaped
// character stands for itself.
std::string unescape(std::string_view text);

}  // namespace ombrel::WineRegistryText

template <>
struct std::hash<ombrel::WineRegistryText::Key> {
  std::size_t operator()(const ombrel::WineRegistryText::Key& key) const noexcept;
};
