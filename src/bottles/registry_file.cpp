/*
 * Turns a list of registry values into the bytes of an importable .reg file, and into and out of
 * the JSON kept as a record. set() and the JSON reader admit only entries that pass
 * entryIsValid(), so text() can put keys, names and values into lines without checking them again.
 * text() groups the entries by key and formats each through ValueLines; fileData() then encodes
 * the whole. An entry's identity, its lower-cased key and name, decides what counts as the same
 * value when setting, comparing and adding deletions.
 */
#include "bottles/registry_file.h"

#include <fmt/format.h>
#include <unicode/unistr.h>

#include <nlohmann/json.hpp>
#include <algorithm>
#include <iterator>
#include <set>

#include "base/decoding_error.h"
#include "base/hashing.h"
#include "base/unicode.h"

namespace ombrel {

namespace {

using json = nlohmann::json;

constexpr std::string_view crlf = "\r\n";

using Unicode::hasControlCharacters;

// Each UTF-16 unit goes out low byte first: "é" (U+00E9) adds E9 00, and a character above U+FFFF
// adds a surrogate pair, four bytes. ICU replaces malformed UTF-8 with U+FFFD rather than failing.
void appendUTF16LE(std::vector<std::uint8_t>& out, std::string_view text) {
  icu::UnicodeString units = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  out.reserve(out.size() + static_cast<std::size_t>(units.length()) * 2);
  for (int32_t i = 0; i < units.length(); ++i) {
    char16_t unit = units.charAt(i);
    out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    out.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
}

// The bytes 0A FF give "0a,ff" with a comma, as .reg lines need, and "0aff" with no separator, the
// form data() reads back from JSON.
std::string hexString(std::span<const std::uint8_t> bytes, std::string_view separator) {
  std::string out;
  out.reserve(bytes.size() * (2 + separator.size()));
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out += separator;
    out += fmt::format("{:02x}", bytes[i]);
  }
  return out;
}

// Returns -1 for anything but a hex digit; data() must test for that before it combines two
// digits.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The returned reference points into `object`, so it must not outlive it.
const std::string& requiredString(const json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end()) throw DecodingError(fmt::format("No value for “{}”.", key));
  if (!found->is_string()) throw DecodingError(fmt::format("“{}” is not a text.", key));
  return found->get_ref<const std::string&>();
}

const json& required(const json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end()) throw DecodingError(fmt::format("No value for “{}”.", key));
  return *found;
}

// Appends the lines of one value. `prefix` is the finished left side, "@" or the quoted and
// escaped name, so it must not be escaped again. Both members are references, so the visitor must
// not outlive the call that builds it.
struct ValueLines {
  const std::string& prefix;
  std::vector<std::string>& lines;

  void operator()(const RegistryFile::Value::String& value) const {
    lines.push_back(prefix + "=\"" + RegistryFile::escaped(value.text) + "\"");
  }
  void operator()(const RegistryFile::Value::DWord& value) const {
    // Padded to eight digits: 255 is written as dword:000000ff.
    lines.push_back(fmt::format("{}=dword:{:08x}", prefix, value.number));
  }
  void operator()(const RegistryFile::Value::Binary& value) const {
    append(
        RegistryFile::hexLines(prefix, value.bytes, std::nullopt, RegistryFile::hexBytesPerLine));
  }
  void operator()(const RegistryFile::Value::MultiString& value) const {
    append(RegistryFile::hexLines(prefix, RegistryFile::multiStringData(value.items),
                                  RegistryFile::multiStringType, RegistryFile::hexBytesPerLine));
  }
  // In .reg syntax a lone "-" after the equals sign removes the value on import.
  void operator()(const RegistryFile::Value::Delete&) const { lines.push_back(prefix + "=-"); }

  void append(std::vector<std::string> more) const {
    for (std::string& line : more) lines.push_back(std::move(line));
  }
};

// Adds the value's fields to the object that already holds "key" and "name". The words stored in
// "kind" must match those from_json() tests, or existing records lose their entries.
struct ValueJSON {
  json& out;

  void operator()(const RegistryFile::Value::String& value) const {
    out["kind"] = "string";
    out["text"] = value.text;
  }
  void operator()(const RegistryFile::Value::DWord& value) const {
    out["kind"] = "dword";
    out["number"] = value.number;
  }
  void operator()(const RegistryFile::Value::Binary& value) const {
    out["kind"] = "binary";
    out["text"] = hexString(value.bytes, "");
  }
  void operator()(const RegistryFile::Value::MultiString& value) const {
    out["kind"] = "multi";
    out["items"] = value.items;
  }
  void operator()(const RegistryFile::Value::Delete&) const { out["kind"] = "delete"; }
};

}  // namespace

// Lower-casing makes spellings that differ in case one value, as the registry treats them. The NUL
// keeps the parts apart: key "ab" with name "c" would otherwise equal key "a" with name "bc".
std::string RegistryFile::Entry::identity() const {
  std::string result = Unicode::lowercased(key);
  result.push_back('\0');
  result += Unicode::lowercased(name);
  return result;
}

// Checks the form only, not whether the root exists. A bare root passes, while "HKEY_USERS\" fails
// because the piece after the last backslash is empty. Brackets are refused since text() writes
// the key between them, and control characters since a line break would start a new line.
bool RegistryFile::isValidKey(std::string_view key) {
  if (!key.starts_with("HKEY_")) return false;
  std::size_t start = 0;
  while (true) {
    std::size_t end = key.find('\\', start);
    std::string_view piece = key.substr(start, end == std::string_view::npos ? end : end - start);
    if (piece.empty() || hasControlCharacters(piece)) return false;
    if (piece.find_first_of("[]") != std::string_view::npos) return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

// Stricter than isValidKey(): the root must be one of the five below, in exactly this spelling,
// and no component may be too long. set() doesn't ask for this, so a caller must check before an
// import.
bool RegistryFile::isImportableKey(std::string_view key) {
  if (!isValidKey(key)) return false;
  const std::size_t split = key.find('\\');
  const std::string_view root = key.substr(0, split);
  static constexpr std::string_view roots[] = {"HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER",
                                               "HKEY_CLASSES_ROOT", "HKEY_USERS",
                                               "HKEY_CURRENT_CONFIG"};
  if (std::find(std::begin(roots), std::end(roots), root) == std::end(roots)) return false;
  // A bare root has no components to measure, so the loop is skipped.
  std::size_t start = split == std::string_view::npos ? key.size() : split + 1;
  while (start < key.size()) {
    std::size_t end = std::min(key.find('\\', start), key.size());
    std::size_t units = 0;
    for (char32_t scalar : Unicode::scalars(key.substr(start, end - start))) {
      // Lengths count in UTF-16 units, so a character above U+FFFF, such as an emoji, counts as
      // two.
      units += scalar > 0xFFFF ? 2 : 1;
    }
    if (units > maxKeyComponentLength) return false;
    start = end + 1;
  }
  return true;
}

// An empty name is valid: it stands for the key's default value, which text() writes as "@".
bool RegistryFile::isValidName(std::string_view name) {
  if (hasControlCharacters(name)) return false;
  std::size_t units = 0;
  for (char32_t scalar : Unicode::scalars(name)) units += scalar > 0xFFFF ? 2 : 1;
  return units <= maxNameLength;
}

// For text that is to become one level of a key: a backslash is refused because it would split the
// text into two levels.
bool RegistryFile::isKeyComponent(std::string_view text) {
  return !text.empty() && !hasControlCharacters(text) &&
         text.find_first_of("\\[]") == std::string_view::npos;
}

// Keeps an entry from adding lines of its own to the .reg text. DWord, Binary and Delete need no
// check of their value, as they are written as digits or a dash.
bool RegistryFile::entryIsValid(const Entry& entry) {
  if (!isValidKey(entry.key) || !isValidName(entry.name)) return false;
  if (const auto* multi = std::get_if<Value::MultiString>(&entry.value.payload)) {
    if (multi->items.empty()) return false;
    for (const std::string& item : multi->items) {
      // An empty item can't be stored: its terminator would directly follow the one before and
      // read as the end of the list.
      if (item.empty() || hasControlCharacters(item)) return false;
    }
  } else if (const auto* text = std::get_if<Value::String>(&entry.value.payload)) {
    if (hasControlCharacters(text->text)) return false;
  }
  return true;
}

// An invalid entry is dropped without an error. One with a known identity replaces the old entry
// in place, so it keeps its position but takes the new spelling of key and name.
void RegistryFile::set(std::string key, std::string name, Value value) {
  Entry entry{std::move(key), std::move(name), std::move(value)};
  if (!entryIsValid(entry)) return;
  // Must be taken before `entry` is moved from below.
  const std::string identity = entry.identity();
  for (Entry& existing : entries_) {
    if (existing.identity() == identity) {
      existing = std::move(entry);
      return;
    }
  }
  entries_.push_back(std::move(entry));
}

// Where both files hold the same identity, the value of `other` wins.
void RegistryFile::merge(const RegistryFile& other) {
  for (const Entry& entry : other.entries_) set(entry.key, entry.name, entry.value);
}

std::map<std::string, RegistryFile::Value> RegistryFile::valueMap() const {
  std::map<std::string, Value> map;
  // A list read from JSON can repeat an identity; the last one counts.
  for (const Entry& entry : entries_) map.insert_or_assign(entry.identity(), entry.value);
  return map;
}

// Neither the order of entries nor the case of keys and names matters, but the values must match
// exactly, deletions included.
bool RegistryFile::hasSameValues(const RegistryFile& other) const {
  return valueMap() == other.valueMap();
}

// With A and B applied earlier and only A in this file, the result is A followed by a deletion of
// B. Deletions are added at the end and nothing is dropped, so the growth in size is the number of
// deletions, which the import code relies on for its log.
RegistryFile RegistryFile::addingDeletions(const std::vector<Entry>& earlier) const {
  std::set<std::string> identities;
  for (const Entry& entry : entries_) identities.insert(entry.identity());
  RegistryFile result = *this;
  for (const Entry& entry : earlier) {
    // An earlier deletion left nothing behind to remove.
    if (entry.value.isDelete() || identities.contains(entry.identity())) continue;
    // `earlier` is a plain list that need not have come through set(), so its keys and names are
    // checked here.
    if (!isValidKey(entry.key) || !isValidName(entry.name)) continue;
    result.entries_.push_back(Entry{entry.key, entry.name, Value::deletion()});
  }
  return result;
}

std::string RegistryFile::text() const {
  // Blocks keyed by the lower-cased key, in order of first appearance.
  std::vector<std::string> blockKeys;
  // The pointers lead into entries_, which must not change while the text is built.
  std::map<std::string, std::vector<const Entry*>> blocks;
  for (const Entry& entry : entries_) {
    std::string lowered = Unicode::lowercased(entry.key);
    auto [found, inserted] = blocks.try_emplace(lowered);
    if (inserted) blockKeys.push_back(lowered);
    found->second.push_back(&entry);
  }

  // A file without entries yields just this header line.
  std::vector<std::string> lines{std::string(header)};
  for (const std::string& blockKey : blockKeys) {
    const std::vector<const Entry*>& block = blocks.at(blockKey);
    lines.emplace_back();
    // When entries spell the same key differently, the first spelling heads the block.
    lines.push_back("[" + block.front()->key + "]");
    for (const Entry* entry : block) {
      const std::string prefix =
          entry->name.empty() ? std::string("@") : "\"" + escaped(entry->name) + "\"";
      std::visit(ValueLines{prefix, lines}, entry->value.payload);
    }
  }

  std::string out;
  for (const std::string& line : lines) {
    out += line;
    // Ends the last line too, so the final value is a complete line.
    out += crlf;
  }
  return out;
}

std::vector<std::uint8_t> RegistryFile::fileData() const {
  // The UTF-16 little-endian byte order mark; it must come first so that a reader can tell the
  // encoding.
  std::vector<std::uint8_t> bytes{0xFF, 0xFE};
  appendUTF16LE(bytes, text());
  return bytes;
}

// C:\a becomes C:\\a. Going byte by byte is enough for UTF-8, since the bytes of a multi-byte
// character never equal a backslash or a quote.
std::string RegistryFile::escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '"') {
      out += "\\\"";
    } else {
      out += c;
    }
  }
  return out;
}

// Splits long data over continued lines. With two bytes per line, 01 02 03 gives "=hex:01,02,\"
// after the prefix and then "03" indented by two spaces. A type is written in hex, so 16 would
// appear as "hex(10)".
std::vector<std::string> RegistryFile::hexLines(std::string_view prefix,
                                                std::span<const std::uint8_t> data,
                                                std::optional<std::uint32_t> type,
                                                std::size_t perLine) {
  std::string head(prefix);
  head += type ? fmt::format("=hex({:x}):", *type) : std::string("=hex:");
  // Empty data still needs its line, with nothing after the colon; the loop below would give none.
  if (data.empty()) return {head};
  // A step of 0 would never advance the loop.
  const std::size_t run = perLine == 0 ? 1 : perLine;
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < data.size(); start += run) {
    std::span<const std::uint8_t> piece = data.subspan(start, std::min(run, data.size() - start));
    std::string line = lines.empty() ? head : std::string("  ");
    line += hexString(piece, ",");
    // The comma and backslash mark that the value goes on, so the last line must not have them.
    if (start + run < data.size()) line += ",\\";
    lines.push_back(std::move(line));
  }
  return lines;
}

// Each item ends with a two-byte NUL and one more ends the list: "a" alone gives 61 00 00 00 00
// 00, and an empty list gives 00 00.
std::vector<std::uint8_t> RegistryFile::multiStringData(const std::vector<std::string>& items) {
  std::vector<std::uint8_t> bytes;
  for (const std::string& item : items) {
    appendUTF16LE(bytes, item);
    bytes.push_back(0);
    bytes.push_back(0);
  }
  bytes.push_back(0);
  bytes.push_back(0);
  return bytes;
}

// Accepts both cases of digit: "1F" gives 1 * 16 + 15 = 31. Empty text gives empty data, while an
// odd length or another character gives nullopt rather than a partial result.
std::optional<std::vector<std::uint8_t>> RegistryFile::data(std::string_view fromHex) {
  if (fromHex.size() % 2 != 0) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  bytes.reserve(fromHex.size() / 2);
  for (std::size_t i = 0; i < fromHex.size(); i += 2) {
    int high = hexDigit(fromHex[i]);
    int low = hexDigit(fromHex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
  }
  return bytes;
}

void to_json(json& out, const RegistryFile::Entry& entry) {
  out = json::object();
  out["key"] = entry.key;
  out["name"] = entry.name;
  std::visit(ValueJSON{out}, entry.value.payload);
}

// Builds the entry in a local and assigns it last, so a throw leaves `entry` as it was.
void from_json(const json& in, RegistryFile::Entry& entry) {
  if (!in.is_object()) throw DecodingError("A registry entry must be a JSON object.");
  RegistryFile::Entry read;
  read.key = requiredString(in, "key");
  // A missing or non-text name reads as empty, the key's default value, while a bad key or kind
  // throws.
  if (auto name = in.find("name"); name != in.end() && name->is_string()) {
    read.name = name->get<std::string>();
  }
  const std::string& kind = requiredString(in, "kind");
  if (kind == "string") {
    read.value = RegistryFile::Value::string(requiredString(in, "text"));
  } else if (kind == "dword") {
    const json& number = required(in, "number");
    if (!number.is_number_integer()) throw DecodingError("“number” is not a whole number.");
    // The stored sign decides the type used for the test: -1 read as unsigned would look like a
    // huge number, and a huge unsigned one read as signed could look negative. 4294967295 passes
    // and 4294967296 doesn't.
    bool inRange = number.is_number_unsigned() ? number.get<std::uint64_t>() <= 0xFFFF'FFFFULL
                                               : number.get<std::int64_t>() >= 0 &&
                                                     number.get<std::int64_t>() <= 0xFFFF'FFFFLL;
    if (!inRange) throw DecodingError("“number” is out of range.");
    read.value =
        RegistryFile::Value::dword(static_cast<std::uint32_t>(number.get<std::uint64_t>()));
  } else if (kind == "binary") {
    auto bytes = RegistryFile::data(requiredString(in, "text"));
    if (!bytes) throw DecodingError("Not hex");
    read.value = RegistryFile::Value::binary(std::move(*bytes));
  } else if (kind == "multi") {
    const json& items = required(in, "items");
    if (!items.is_array()) throw DecodingError("“items” is not a list.");
    std::vector<std::string> texts;
    for (const json& item : items) {
      if (!item.is_string()) throw DecodingError("“items” holds something other than text.");
      texts.push_back(item.get<std::string>());
    }
    if (texts.empty() ||
        std::any_of(texts.begin(), texts.end(), [](const std::string& t) { return t.empty(); })) {
      throw DecodingError("Empty list or item");
    }
    read.value = RegistryFile::Value::multiString(std::move(texts));
  } else if (kind == "delete") {
    read.value = RegistryFile::Value::deletion();
  } else {
    throw DecodingError("Unknown registry value " + kind);
  }
  // A stored entry reaches .reg text later, so it must keep to the same rules as one set
  // in memory: a damaged record must not add registry lines of its own.
  if (!RegistryFile::entryIsValid(read)) {
    throw DecodingError("The registry entry breaks the key, name or text rules.");
  }
  entry = std::move(read);
}

void to_json(json& out, const RegistryFile& file) {
  json entries = json::array();
  for (const RegistryFile::Entry& entry : file.entries()) entries.push_back(entry);
  out = json::object();
  out["entries"] = std::move(entries);
}

// Never fails as a whole: a document of the wrong shape gives an empty file. A dropped entry then
// compares as not applied, so a value still wanted is imported again.
void from_json(const json& in, RegistryFile& file) {
  file = RegistryFile();
  if (!in.is_object()) return;
  auto entries = in.find("entries");
  if (entries == in.end() || !entries->is_array()) return;
  for (const json& element : *entries) {
    try {
      // Appended without the identity check of set(), so repeated entries stay in the list.
      file.entries_.push_back(element.get<RegistryFile::Entry>());
    } catch (const std::exception&) {
      // Left out; the others stay.
    }
  }
}

}  // namespace ombrel

std::size_t std::hash<ombrel::RegistryFile::Value>::operator()(
    const ombrel::RegistryFile::Value& value) const noexcept {
  using Value = ombrel::RegistryFile::Value;
  // Starting from the kind keeps equal-looking contents of different kinds apart; a deletion has
  // no content and is hashed by its kind alone.
  std::size_t seed = value.payload.index();
  std::visit(
      [&seed](const auto& payload) {
        using T = std::decay_t<decltype(payload)>;
        if constexpr (std::is_same_v<T, Value::String>) {
          ombrel::hashing::combine(seed, ombrel::hashing::of(payload.text));
        } else if constexpr (std::is_same_v<T, Value::DWord>) {
          ombrel::hashing::combine(seed, ombrel::hashing::of(payload.number));
        } else if constexpr (std::is_same_v<T, Value::Binary>) {
          ombrel::hashing::combine(seed, ombrel::hashing::of(payload.bytes));
        } else if constexpr (std::is_same_v<T, Value::MultiString>) {
          ombrel::hashing::combine(seed, ombrel::hashing::of(payload.items));
        }
      },
      value.payload);
  return seed;
}

// Uses key and name as spelled, unlike identity(): entries that differ only in case can hash
// differently.
std::size_t std::hash<ombrel::RegistryFile::Entry>::operator()(
    const ombrel::RegistryFile::Entry& entry) const noexcept {
  std::size_t seed = ombrel::hashing::all(entry.key, entry.name);
  ombrel::hashing::combine(seed, std::hash<ombrel::RegistryFile::Value>{}(entry.value));
  return seed;
}
