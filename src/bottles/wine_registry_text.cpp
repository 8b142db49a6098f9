/*
 * Turns the text of a registry file into the wanted keys in one pass. The text is cut into lines
 * and trimmed; a line that opens with a bracket ends the key being filled and may open another,
 * and other lines continue a hex value or give the open key a name and a value. Names and parents
 * are lower-cased when stored, so a lookup lower-cases too. A quoted token is found with its
 * escapes intact and unescaped afterwards, because an escaped quote must not end it.
 */
#include "bottles/wine_registry_text.h"

#include <set>

#include "base/hashing.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "bottles/bottle_file.h"

namespace ombrel::WineRegistryText {

namespace {

bool isASCIIBlank(unsigned char c) { return c == ' ' || c == '\t'; }

// Spaces and tabs of ASCII lines are cut here; any other text at an end goes through ICU.
std::string_view trimmedLine(std::string_view line, std::string& storage) {
  while (!line.empty() && isASCIIBlank(static_cast<unsigned char>(line.front()))) {
    line.remove_prefix(1);
  }
  while (!line.empty() && isASCIIBlank(static_cast<unsigned char>(line.back()))) {
    line.remove_suffix(1);
  }
  if (line.empty()) return line;
  if (static_cast<unsigned char>(line.front()) < 0x80 &&
      static_cast<unsigned char>(line.back()) < 0x80) {
    return line;
  }
  // The returned view points into `storage` here, so it holds only until the next call with the
  // same string. The earlier returns point into the caller's text instead.
  storage = Unicode::trimmedHorizontal(line);
  return storage;
}

// Every newline of Unicode ends a line; a carriage return and a line feed count once.
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  std::size_t i = 0;
  auto cut = [&](std::size_t end, std::size_t next) {
    if (end > start) out.push_back(text.substr(start, end - start));
    start = next;
    i = next;
  };
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n' || c == '\v' || c == '\f') {
      cut(i, i + 1);
    } else if (c == '\r') {
      cut(i, i + 1 < text.size() && text[i + 1] == '\n' ? i + 2 : i + 1);
    } else if (c == 0xC2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) == 0x85) {
      // The bytes C2 85 are U+0085, the next-line character; the branch below takes U+2028 and
      // U+2029. Each is skipped whole, or stray bytes would start the next line.
      cut(i, i + 2);
    } else if (c == 0xE2 && i + 2 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      cut(i, i + 3);
    } else {
      ++i;
    }
  }
  cut(text.size(), text.size());
  return out;
}

bool isASCII(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

std::vector<std::string> characters(std::string_view line) {
  // Beyond ASCII the line is split by grapheme, so a quote that carries a combining mark is one
  // element and doesn't compare equal to a plain quote.
  if (!isASCII(line)) return Unicode::graphemes(line);
  std::vector<std::string> out;
  out.reserve(line.size());
  for (char c : line) out.emplace_back(1, c);
  return out;
}

// The raw content of the quoted token starting at `at` (a double quote); `at` moves past
// its closing quote. None when the line ends first.
std::optional<std::string> quotedToken(const std::vector<std::string>& chars, std::size_t& at) {
  std::string content;
  std::size_t i = at + 1;
  while (i < chars.size()) {
    // A backslash takes the next character along unexamined, so \" doesn't close the token. Both
    // stay in the content for `unescape`. A backslash that ends the line has no partner and is
    // added alone.
    if (chars[i] == "\\" && i + 1 < chars.size()) {
      content += chars[i];
      content += chars[i + 1];
      i += 2;
      continue;
    }
    if (chars[i] == "\"") {
      at = i + 1;
      return content;
    }
    content += chars[i];
    ++i;
  }
  return std::nullopt;
}

int hexValue(char32_t c) {
  if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
  if (c >= U'a' && c <= U'f') return static_cast<int>(c - U'a') + 10;
  if (c >= U'A' && c <= U'F') return static_cast<int>(c - U'A') + 10;
  return -1;
}

// Writes one code point as UTF-8: U+20AC takes the three-byte branch and gives E2 82 AC.
// Surrogates and values above 10FFFF aren't checked here, so callers must keep them out.
void appendScalar(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

std::string Key::name() const {
  std::string last;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('\\', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) last = path.substr(start, end - start);
    start = end + 1;
  }
  return last.empty() ? path : last;
}

std::optional<std::string> Key::value(std::string_view valueName) const {
  auto found = values.find(Unicode::lowercased(valueName));
  if (found == values.end()) return std::nullopt;
  // `parse` stores the text untrimmed; blanks are cut only in this lookup, so reading `values`
  // directly can give a different text.
  std::string trimmed = Unicode::trimmedHorizontal(found->second);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

std::string unescape(std::string_view text) {
  if (text.find('\\') == std::string_view::npos) return std::string(text);
  const std::u32string s = Unicode::scalars(text);
  std::string out;
  out.reserve(text.size());
  // Up to four hex digits from `at`; the count read goes to `digits`.
  auto hexUnit = [&s](std::size_t at, std::size_t& digits) {
    std::uint32_t unit = 0;
    digits = 0;
    while (digits < 4 && at + digits < s.size() && hexValue(s[at + digits]) >= 0) {
      unit = unit * 16 + static_cast<std::uint32_t>(hexValue(s[at + digits]));
      ++digits;
    }
    return unit;
  };
  std::size_t i = 0;
  while (i < s.size()) {
    const char32_t c = s[i];
    if (c != U'\\' || i + 1 == s.size()) {
      appendScalar(out, c);
      ++i;
      continue;
    }
    const char32_t escaped = s[i + 1];
    i += 2;
    switch (escaped) {
      case U'n':
        out.push_back('\n');
        break;
      case U'r':
        out.push_back('\r');
        break;
      case U't':
        out.push_back('\t');
        break;
      case U'0':
        break;
      case U'x': {
        std::size_t digits = 0;
        std::uint32_t unit = hexUnit(i, digits);
        // Without a digit the \x itself is dropped: \xzz gives zz. Otherwise up to four are taken,
        // so \x41bc is one character, not A followed by bc.
        if (digits == 0) break;
        i += digits;
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < s.size() && s[i] == U'\\' &&
            s[i + 1] == U'x') {
          std::size_t lowDigits = 0;
          const std::uint32_t low = hexUnit(i + 2, lowDigits);
          if (lowDigits == 4 && low >= 0xDC00 && low <= 0xDFFF) {
            // A high and a low half join into one character: \xd83d\xde00 gives 10000 + 3d * 400 +
            // 200 = 1f600, all in hexadecimal. The low escape is six characters long, which is
            // what `i` skips.
            unit = 0x10000 + (unit - 0xD800) * 0x400 + (low - 0xDC00);
            i += 6;
          }
        }
        // A half without its partner is left out, as it has no valid UTF-8 form.
        if (unit <= 0x10FFFF && !(unit >= 0xD800 && unit <= 0xDFFF)) appendScalar(out, unit);
        break;
      }
      default:
        appendScalar(out, escaped);
        break;
    }
  }
  return out;
}

namespace {

// One value line, read up to what its prefix says.
struct Line {
  enum class Kind { string, expandable, raw };
  Kind kind = Kind::string;
  std::string name;
  // The unescaped text of a string; the text after the colon of a raw value.
  std::string text;
  // A raw value's prefix without its colon.
  std::string type = {};
};

// "dword", "hex" or "hex(N)" (N in hexadecimal) when `rest` starts with one and a colon; the
// length read, colon included, goes to `length`.
std::optional<std::string> rawType(std::string_view rest, std::size_t& length) {
  for (std::string_view plain : {std::string_view("dword:"), std::string_view("hex:")}) {
    if (rest.starts_with(plain)) {
      length = plain.size();
      return std::string(plain.substr(0, plain.size() - 1));
    }
  }
  if (!rest.starts_with("hex(")) return std::nullopt;
  std::size_t at = 4;
  while (at < rest.size() && hexValue(static_cast<unsigned char>(rest[at])) >= 0) ++at;
  // At least one digit is required, and a colon right after the bracket. For hex(7):61,00 `at`
  // stops at 5, the length is 7 and the type is hex(7).
  if (at == 4 || rest.substr(at, 2) != "):") return std::nullopt;
  length = at + 2;
  return std::string(rest.substr(0, at + 1));
}

std::optional<Line> readLine(std::string_view line) {
  const std::vector<std::string> chars = characters(line);
  if (chars.empty()) return std::nullopt;
  std::size_t at = 0;
  Line out;
  if (chars[0] == "@") {
    out.name = "@";
    at = 1;
  } else if (chars[0] == "\"") {
    auto token = quotedToken(chars, at);
    if (!token) return std::nullopt;
    out.name = unescape(*token);
  } else {
    return std::nullopt;
  }
  if (at >= chars.size() || chars[at] != "=") return std::nullopt;
  ++at;
  // `at` counts characters, while the view is cut by bytes. In "é"=dword:1 `at` is 4 but the value
  // starts at byte 5.
  std::size_t offset = 0;
  for (std::size_t k = 0; k < at; ++k) offset += chars[k].size();
  const std::string_view rest = line.substr(offset);
  std::size_t typeLength = 0;
  if (auto type = rawType(rest, typeLength)) {
    out.kind = Line::Kind::raw;
    out.type = std::move(*type);
    out.text = std::string(rest.substr(typeLength));
    return out;
  }
  static constexpr std::string_view expandable = "str(2):";
  if (at + expandable.size() <= chars.size()) {
    std::string next;
    for (std::size_t k = 0; k < expandable.size(); ++k) next += chars[at + k];
    if (next == expandable) {
      at += expandable.size();
      out.kind = Line::Kind::expandable;
    }
  }
  if (at >= chars.size() || chars[at] != "\"") return std::nullopt;
  auto token = quotedToken(chars, at);
  if (!token) return std::nullopt;
  out.text = unescape(*token);
  return out;
}

}  // namespace

std::vector<std::string> Key::rawTexts(std::string_view valueName, std::string_view type) const {
  const std::string name = Unicode::lowercased(valueName);
  std::vector<std::string> out;
  for (const Raw& value : raw) {
    if (value.name == name && value.type == type) out.push_back(value.text);
  }
  return out;
}

std::optional<std::pair<std::string, std::string>> valueLine(std::string_view line) {
  auto read = readLine(line);
  if (!read || read->kind == Line::Kind::raw) return std::nullopt;
  return std::pair{std::move(read->name), std::move(read->text)};
}

std::vector<Key> parse(std::string_view text, const std::vector<std::string>& parents) {
  std::set<std::string> parentSet;
  for (const std::string& parent : parents) parentSet.insert(Unicode::lowercased(parent));
  std::vector<Key> out;
  std::optional<Key> open;
  // A hex value of the open key whose last line ended with a backslash.
  std::optional<Key::Raw> continued;
  std::string storage;
  for (std::string_view raw : lines(text)) {
    std::string_view line = trimmedLine(raw, storage);
    if (line.empty()) continue;
    if (continued && line.front() != '[') {
      const bool more = line.ends_with('\\');
      continued->text.append(more ? line.substr(0, line.size() - 1) : line);
      if (!more) {
        open->raw.push_back(std::move(*continued));
        continued.reset();
      }
      continue;
    }
    // A key line ends a value left unfinished.
    continued.reset();
    if (line.front() == '[') {
      // The finished key is stored before the new line is judged, so an unwanted or malformed key
      // line still ends it.
      if (open) out.push_back(std::move(*open));
      open.reset();
      // The last bracket counts, so a key name may hold one itself, and what follows it on the
      // line is ignored.
      const std::size_t close = line.rfind(']');
      if (close == std::string_view::npos) continue;
      std::string path = unescape(line.substr(1, close - 1));
      const std::size_t slash = path.rfind('\\');
      if (slash == std::string::npos || slash + 1 >= path.size()) continue;
      // Everything before the last backslash has to equal a parent. With the parent
      // Software\Maker, Software\Maker\App is taken and Software\Maker\App\Sub isn't. Parents
      // therefore need single backslashes and none at the end.
      if (!parentSet.contains(Unicode::lowercased(std::string_view(path).substr(0, slash)))) {
        continue;
      }
      open = Key{std::move(path), {}};
      continue;
    }
    if (!open) continue;
    auto value = readLine(line);
    if (!value) continue;
    std::string name = Unicode::lowercased(value->name);
    switch (value->kind) {
      case Line::Kind::raw: {
        Key::Raw read{std::move(name), std::move(value->type), std::move(value->text)};
        // A dword is complete on its own line, so a backslash at its end stays part of the text.
        if (read.type != "dword" && read.text.ends_with('\\')) {
          read.text.pop_back();
          continued = std::move(read);
        } else {
          open->raw.push_back(std::move(read));
        }
        break;
      }
      case Line::Kind::expandable:
        // The last line for a name wins in `values`, and `typed` has to follow it: a later plain
        // string takes the name out again. The set is changed first because `name` is moved from
        // on the next line.
        open->typed.insert(name);
        open->values[std::move(name)] = std::move(value->text);
        break;
      case Line::Kind::string:
        open->typed.erase(name);
        open->values[std::move(name)] = std::move(value->text);
        break;
    }
  }
  if (open) out.push_back(std::move(*open));
  return out;
}

std::vector<Key> keys(const std::vector<std::string>& parents, const std::filesystem::path& folder,
                      std::string_view file) {
  std::string bytes;
  const bool read = BottleFile::read(
      folder / file, BottleFile::maxRegistryBytes,
      [&bytes](BottleFile::Chunk chunk) {
        bytes.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
        return true;
      },
      folder);
  if (!read) return {};
  // Decoding waits until all chunks are joined, so a character split between two of them stays
  // whole.
  return parse(lossyUTF8(bytes), parents);
}

}  // namespace ombrel::WineRegistryText

std::size_t std::hash<ombrel::WineRegistryText::Key>::operator()(
    const ombrel::WineRegistryText::Key& key) const noexcept {
  // Leaves out `typed` and `raw`. Equal keys still hash alike, since equality compares those two
  // as well as the hashed fields; keys that differ only there share a hash.
  return ombrel::hashing::all(key.path, key.values);
}
