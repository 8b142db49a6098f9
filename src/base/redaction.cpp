#include "base/redaction.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/regex.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <functional>
#include <map>
#include <memory>

#include "base/brand.h"
#include "base/read_at.h"
#include "base/regex.h"
#include "platform/file_handle.h"

namespace ombrel {

namespace {

using icu::UnicodeString;
using Replacement = Regex::Replacement;
using MatchView = Regex::MatchView;
using detail::LineFilter;

UnicodeString u16(std::string_view text) {
  return UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string u8(const UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// --- The fixed patterns, in the order they run. The home folder and the computer's and
// user's names are masked between them, with patterns built from the record.

constexpr std::string_view p1 = R"re((?i)\b(authorization[ \t]*[:=][ \t]*)[^\r\n]+)re";
constexpr std::string_view p2 = R"re((?i)\b(bearer)[ \t]+[A-Za-z0-9._~+/=-]{8,})re";
constexpr std::string_view p4 = R"re(\b(?:feed1|ep1)\.[A-Za-z0-9_-]+\.[A-Za-z0-9_-]+)re";
constexpr std::string_view p5 = R"re(([?&])t=[^&\s"'<>]+)re";
constexpr std::string_view p6 = R"re((?<![A-Za-z0-9_-])[at]_[A-Za-z0-9_-]{16,}(?![A-Za-z0-9_-]))re";
constexpr std::string_view p7 = R"re((?<![A-Za-z0-9_-])[A-Za-z0-9_-]{43}(?![A-Za-z0-9_-]))re";
constexpr std::string_view p8 =
    R"re("([^"\\\n]{1,64})"([ \t]*:[ \t]*|[ \t]+)(?:"(?:[^"\\\n]|\\.)*"|-?[0-9][0-9.eE+-]*|true|false))re";
// The value after the key is found by `unquotedValueEnd`: a look-ahead over it would scan
// the rest of a line such as "a=a=a=…" again from every key.
constexpr std::string_view p9 =
    R"re((?<![A-Za-z0-9_.-])([A-Za-z_][A-Za-z0-9_.-]{0,63})([ \t]*[=:][ \t]*))re";
// An address starts where a run of its characters starts, or right where the last one
// ended (its domain may run on into the next): a start inside a run would only find the
// same "@" again, and scanning the run from each place is quadratic.
constexpr std::string_view p10 =
    R"re((?:(?<![A-Za-z0-9._%+-])|\G)[A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(?:\.[A-Za-z0-9-]+)*\.[A-Za-z]{2,})re";
constexpr std::string_view p13 =
    R"re((?<![\p{L}\p{N}_])(\p{Lu}[\p{L}\p{M}]*(?:[ -]\p{Lu}[\p{L}\p{M}]*)?)(?:(['’‘ʼ]s|s')(?=[ \x{00A0}-]+(?:AirPods(?: Pro| Max)?|iPhone|iPad|iPod|MacBook(?: Pro| Air)?|iMac|Mac mini|Mac Studio|Mac Pro|Apple Watch|Watch|Beats|Powerbeats|HomePod|Magic (?:Mouse|Keyboard|Trackpad)|Galaxy|Pixel|Buds|Headphones|Headset|Earbuds|Speaker|Mouse|Keyboard|Controller)(?![\p{L}\p{N}]))|(s)(?=[ \x{00A0}]+(?:AirPods|iPhone|iPad|iPod|MacBook|iMac|Mac mini|Mac Studio|Apple Watch|HomePod)(?![\p{L}\p{N}]))))re";
constexpr std::string_view p14 =
    R"re((?<![\p{L}\p{N}_])((?:AirPods(?: Pro| Max)?|iPhone|iPad|iPod|MacBook(?: Pro| Air)?|iMac|Mac mini|Mac Studio|Mac Pro|Apple Watch|Watch|Beats|Powerbeats|HomePod|Magic (?:Mouse|Keyboard|Trackpad)|Galaxy|Pixel|Buds|Headphones|Headset|Earbuds|Speaker|Mouse|Keyboard|Controller)[ \x{00A0}]+(?:de|von|di|van|da|af|del|du)[ \x{00A0}]+)\p{Lu}[\p{L}\p{M}]*)re";
constexpr std::string_view p15 =
    R"re((?i)(?<![A-Za-z0-9-])[A-Za-z][A-Za-z0-9]*-(?=(?:MacBook|iMac|Mac-mini|Mac-Studio|Mac-Pro|iPhone|iPad|AirPods)(?![A-Za-z0-9])))re";
constexpr std::string_view p17 =
    R"re((?<![A-Za-z0-9-])S-1-(?:5-21|12-1)(?:-[0-9]{1,10}){1,6}(?![0-9-]))re";
constexpr std::string_view p18 =
    R"re((?i)(?<![A-Za-z0-9])((?:battle\.?net|bnet|blizzard)[ _-]?)?(account(?:[ _-]?(?:id|number|no\.?))?)([ \t]*[:=#][ \t]*["']?|[ \t]+)([0-9]{5,12})(?![0-9]))re";
constexpr std::string_view p19 = R"re((?i)([/\\]account[/\\])[0-9]{5,12}(?![0-9]))re";
constexpr std::string_view p20a = R"re((?<![0-9])7656119[0-9]{10}(?![0-9]))re";
constexpr std::string_view p20b = R"re(\[U:[0-9]:[0-9]+\])re";
constexpr std::string_view p20c = R"re(STEAM_[0-5]:[01]:[0-9]+)re";
constexpr std::string_view p21 = R"re((?i)(userdata[/\\])[0-9]{3,12}(?![0-9]))re";
constexpr std::string_view p22 =
    R"re((?<![A-Za-z0-9_#])[A-Za-z][A-Za-z0-9]{2,11}#[0-9]{4,6}(?![0-9]))re";
constexpr std::string_view p23 =
    R"re((?i)(?<![0-9a-f:])(?:[0-9a-f]{2}:){5}[0-9a-f]{2}(?![0-9a-f:]))re";
constexpr std::string_view p24 =
    R"re((?<![0-9.])(?:(?:25[0-5]|2[0-4][0-9]|1[0-9]{2}|[1-9]?[0-9])\.){3}(?:25[0-5]|2[0-4][0-9]|1[0-9]{2}|[1-9]?[0-9])(?!\.?[0-9]))re";
// Only the whole run can end where the look-ahead allows, so the run is taken possessively:
// backtracking through every place of its colons is quadratic on "aa:aa:…:aag".
constexpr std::string_view p25 =
    R"re((?<![0-9A-Za-z:.])(?=[0-9A-Fa-f]*:)[0-9A-Fa-f:]++(?:%[0-9A-Za-z]++)?(?![0-9A-Za-z:]))re";

// The request-proof header carries the product's name.
std::string proofPattern() {
  return std::string(R"re((?i)\b(X-)re") + Regex::escape(Brand::name) +
         R"re(-Proof[ \t]*[:=][ \t]*)[^\r\n]+)re";
}

// --- Lines worth searching.
//
// No pattern of the table matches across a line end, and each needs some literal text in
// the line where it matches. Searching only the lines that hold it gives the same matches
// and spares ICU a match attempt at every position of a long log.

using Line = std::u16string_view;
using LineTest = bool (*)(Line);

bool has(Line line, Line literal) { return line.find(literal) != Line::npos; }

bool hasAny(Line line, std::initializer_list<Line> literals) {
  return std::any_of(literals.begin(), literals.end(),
                     [&](Line literal) { return has(line, literal); });
}

bool hasNonAscii(Line line) {
  return std::any_of(line.begin(), line.end(), [](char16_t c) { return c >= 0x80; });
}

// `literal` is ASCII lower case. Case folding can take a non-ASCII character to an ASCII
// letter (ſ to s, the Kelvin sign to k), so a line that has any may match and passes.
bool hasFolded(Line line, Line literal) {
  auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
  if (hasNonAscii(line)) return true;
  if (line.size() < literal.size()) return false;
  for (std::size_t i = 0; i + literal.size() <= line.size(); ++i) {
    std::size_t j = 0;
    while (j < literal.size() && lower(line[i + j]) == literal[j]) ++j;
    if (j == literal.size()) return true;
  }
  return false;
}

// ICU's \s, which the value patterns used.
bool isPatternSpace(char16_t c) { return u_isUWhiteSpace(c) != 0; }

// Where a value that starts at `start` ends: the longest run of units that are neither
// white space nor one of `stops`; `start` itself when there is none.
int32_t unquotedValueEnd(const UnicodeString& text, int32_t start, std::u16string_view stops) {
  int32_t end = start;
  while (end < text.length()) {
    const char16_t c = text.charAt(end);
    if (isPatternSpace(c) || stops.find(c) != std::u16string_view::npos) break;
    ++end;
  }
  return end;
}

bool isTokenChar(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
         c == u'_' || c == u'-';
}

// Whether a key in the line could be one that `Redaction::isSensitiveKey` accepts: every such
// key, squeezed to its letters and digits in lower case, holds one of these stems, and so
// does the whole line squeezed the same way.
bool mayHoldSensitiveKey(Line line) {
  if (hasNonAscii(line)) return true;
  std::u16string squeezed;
  squeezed.reserve(line.size());
  for (char16_t c : line) {
    if (c >= u'A' && c <= u'Z') {
      squeezed += char16_t(c + 32);
    } else if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) {
      squeezed += c;
    }
  }
  return hasAny(squeezed, {u"token", u"pass", u"secret", u"auth", u"session", u"key", u"cookie",
                           u"credential", u"ticket", u"login", u"username", u"account",
                           u"personaname", u"steamid"});
}

// Four runs of digits joined by dots, as every IPv4 address is written.
bool hasDottedQuad(Line line) {
  int dots = 0;
  bool inDigits = false;
  for (char16_t c : line) {
    if (c >= u'0' && c <= u'9') {
      if (dots >= 3) return true;
      inDigits = true;
    } else if (c == u'.' && inDigits) {
      ++dots;
      inDigits = false;
    } else {
      dots = 0;
      inDigits = false;
    }
  }
  return false;
}

// A run of hexadecimal digits and colons with at least two colons: the least an IPv6
// address worth masking needs.
bool hasColonRun(Line line) {
  int colons = 0;
  for (char16_t c : line) {
    bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    if (c == u':') {
      if (++colons >= 2) return true;
    } else if (!hex) {
      colons = 0;
    }
  }
  return false;
}

// Six pairs joined by five colons, three characters apart.
bool hasMacShape(Line line) {
  for (std::size_t i = 2; i + 12 < line.size(); ++i) {
    if (line[i] == u':' && line[i + 3] == u':' && line[i + 6] == u':' && line[i + 9] == u':' &&
        line[i + 12] == u':') {
      return true;
    }
  }
  return false;
}

// The device names of the possessive and "device of name" rows, cut to pieces that every
// spelling in their lists contains.
bool hasDeviceName(Line line) {
  return hasAny(line, {u"Mac", u"Pod", u"iPhone", u"iPad", u"Watch", u"Beats", u"Powerbeats",
                       u"Mouse", u"Keyboard", u"Trackpad", u"Galaxy", u"Pixel", u"Buds", u"Earbuds",
                       u"Head", u"Speaker", u"Controller"});
}

struct Row {
  Regex regex;
  Regex::Replacer replace;
  LineTest mayMatch;
};

Regex::Replacer fixed(const char16_t* tag) {
  return [text = UnicodeString(tag)](const MatchView&) { return Replacement{text, std::nullopt}; };
}

// group 1 followed by the tag.
Regex::Replacer afterGroup1(const char16_t* tag) {
  return [text = UnicodeString(tag)](const MatchView& match) {
    return Replacement{match.group(1) + text, std::nullopt};
  };
}

bool isSensitiveKey16(const UnicodeString& key);

struct Table {
  std::vector<Row> beforeHome;   // secrets, keys and e-mail addresses
  std::vector<Row> beforeUsers;  // device and host names, after the computer's names
  std::vector<Row> afterUsers;   // account, Steam and network identifiers
};

const Table& table() {
  static const Table built = [] {
    Table t;
    t.beforeHome.push_back({Regex(p1), afterGroup1(u"<redacted>"),
                            [](Line l) { return hasFolded(l, u"authorization"); }});
    t.beforeHome.push_back(
        {Regex(p2), afterGroup1(u" <redacted>"), [](Line l) { return hasFolded(l, u"bearer"); }});
    t.beforeHome.push_back({Regex(proofPattern()), afterGroup1(u"<proof>"),
                            [](Line l) { return hasFolded(l, u"-proof"); }});
    t.beforeHome.push_back({Regex(p4), fixed(u"<token>"), [](Line l) { return has(l, u"1."); }});
    t.beforeHome.push_back(
        {Regex(p5), afterGroup1(u"t=<token>"), [](Line l) { return has(l, u"t="); }});
    t.beforeHome.push_back({Regex(p6), fixed(u"<id>"), [](Line l) { return has(l, u"_"); }});
    t.beforeHome.push_back({Regex(p7), fixed(u"<hash>"), [](Line l) {
                              std::size_t run = 0;
                              for (char16_t c : l) {
                                run = isTokenChar(c) ? run + 1 : 0;
                                if (run >= 43) return true;
                              }
                              return false;
                            }});
    t.beforeHome.push_back({Regex(p8),
                            [](const MatchView& match) -> std::optional<Replacement> {
                              UnicodeString key = match.group(1);
                              if (!isSensitiveKey16(key)) return std::nullopt;
                              // The value becomes a JSON string whatever it was.
                              return Replacement{
                                  u"\"" + key + u"\"" + match.group(2) + u"\"<redacted>\"",
                                  std::nullopt};
                            },
                            [](Line l) { return has(l, u"\"") && mayHoldSensitiveKey(l); }});
    t.beforeHome.push_back(
        {Regex(p9),
         [](const MatchView& match) -> std::optional<Replacement> {
           UnicodeString key = match.group(1);
           if (!isSensitiveKey16(key)) return std::nullopt;
           // The replaced span takes in the value, so no later key inside it is read again.
           const int32_t end = unquotedValueEnd(match.text(), match.end(), u"\"'&,;)]}<>");
           if (end == match.end()) return std::nullopt;
           return Replacement{key + match.group(2) + u"<redacted>", end};
         },
         [](Line l) { return (has(l, u"=") || has(l, u":")) && mayHoldSensitiveKey(l); }});
    t.beforeHome.push_back({Regex(p10), fixed(u"<email>"), [](Line l) { return has(l, u"@"); }});

    t.beforeUsers.push_back({Regex(p13),
                             [](const MatchView& match) {
                               int suffix = match.participated(2) ? 2 : 3;
                               return Replacement{u"<name>" + match.group(suffix), std::nullopt};
                             },
                             hasDeviceName});
    t.beforeUsers.push_back({Regex(p14), afterGroup1(u"<name>"), hasDeviceName});
    t.beforeUsers.push_back({Regex(p15), fixed(u"<name>-"), [](Line l) {
                               return hasFolded(l, u"-mac") || hasFolded(l, u"-imac") ||
                                      hasFolded(l, u"-iphone") || hasFolded(l, u"-ipad") ||
                                      hasFolded(l, u"-airpods");
                             }});

    t.afterUsers.push_back({Regex(p17), fixed(u"<sid>"), [](Line l) { return has(l, u"S-1-"); }});
    t.afterUsers.push_back({Regex(p18),
                            [](const MatchView& match) {
                              UnicodeString label(match.group(0), 0,
                                                  match.start(4) - match.start());
                              return Replacement{label + u"<account>", std::nullopt};
                            },
                            [](Line l) { return hasFolded(l, u"account"); }});
    t.afterUsers.push_back(
        {Regex(p19), afterGroup1(u"<account>"), [](Line l) { return hasFolded(l, u"account"); }});
    t.afterUsers.push_back(
        {Regex(p20a), fixed(u"<steamid>"), [](Line l) { return has(l, u"7656119"); }});
    t.afterUsers.push_back(
        {Regex(p20b), fixed(u"<steamid>"), [](Line l) { return has(l, u"[U:"); }});
    t.afterUsers.push_back(
        {Regex(p20c), fixed(u"<steamid>"), [](Line l) { return has(l, u"STEAM_"); }});
    t.afterUsers.push_back(
        {Regex(p21), afterGroup1(u"<steamid>"), [](Line l) { return hasFolded(l, u"userdata"); }});
    t.afterUsers.push_back(
        {Regex(p22), fixed(u"<battletag>"), [](Line l) { return has(l, u"#"); }});
    t.afterUsers.push_back({Regex(p23), fixed(u"<mac>"), hasMacShape});
    t.afterUsers.push_back({Regex(p24),
                            [](const MatchView& match) -> std::optional<Replacement> {
                              UnicodeString address = match.group(0);
                              if (address == u"127.0.0.1" || address == u"0.0.0.0") {
                                return std::nullopt;
                              }
                              return Replacement{u"<ip>", std::nullopt};
                            },
                            hasDottedQuad});
    t.afterUsers.push_back({Regex(p25),
                            [](const MatchView& match) -> std::optional<Replacement> {
                              if (!Redaction::isMaskableIPv6(u8(match.group(0)))) {
                                return std::nullopt;
                              }
                              return Replacement{u"<ip>", std::nullopt};
                            },
                            hasColonRun});
    return t;
  }();
  return built;
}

// --- Characters.

bool isBlank(UChar32 c) { return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR; }

bool isBlankOrLineEnd(UChar32 c) {
  return isBlank(c) || (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isLetterOrDigit(UChar32 c) { return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_N_MASK)) != 0; }

UnicodeString trimmed(const UnicodeString& text, bool (*drop)(UChar32)) {
  int32_t start = 0;
  int32_t end = text.length();
  while (start < end) {
    UChar32 c = text.char32At(start);
    if (!drop(c)) break;
    start += U16_LENGTH(c);
  }
  while (end > start) {
    int32_t before = text.moveIndex32(end, -1);
    if (!drop(text.char32At(before))) break;
    end = before;
  }
  return UnicodeString(text, start, end - start);
}

// --- Sensitive keys.

bool isSensitiveKey16(const UnicodeString& key) {
  const auto& words = Redaction::sensitiveKeys();
  std::string squeezed;
  std::vector<std::string> split(1);
  // Whether the character before, in the current word, was lower case or a digit.
  bool afterLowerOrDigit = false;
  for (int32_t i = 0; i < key.length();) {
    UChar32 c = key.char32At(i);
    i += U16_LENGTH(c);
    if (!isLetterOrDigit(c)) {
      if (!split.back().empty()) split.emplace_back();
      afterLowerOrDigit = false;
      continue;
    }
    if (u_isupper(c) && afterLowerOrDigit && !split.back().empty()) split.emplace_back();
    afterLowerOrDigit = u_islower(c) || (U_GET_GC_MASK(c) & U_GC_N_MASK) != 0;
    std::string lower = u8(UnicodeString(u_tolower(c)));
    squeezed += lower;
    split.back() += lower;
  }
  if (words.count(squeezed)) return true;
  return std::any_of(split.begin(), split.end(),
                     [&](const std::string& word) { return words.count(word) > 0; });
}

// --- Names.

// The tags this table writes. A name that is also one of these words must not break the
// tags already in the text ("<user>" into "<<user>>").
bool isOwnTag(const UnicodeString& text, int32_t start, int32_t end) {
  static const std::array<UnicodeString, 15> tags = {
      u"redacted", u"proof", u"token",   u"id",      u"hash",      u"email", u"computer", u"name",
      u"user",     u"sid",   u"account", u"steamid", u"battletag", u"mac",   u"ip"};
  if (start == 0 || end >= text.length()) return false;
  if (text.charAt(start - 1) != u'<' || text.charAt(end) != u'>') return false;
  return std::any_of(tags.begin(), tags.end(), [&](const UnicodeString& tag) {
    return text.caseCompare(start, end - start, tag, U_FOLD_CASE_DEFAULT) == 0;
  });
}

// The name as a pattern that matches each of its letters composed or decomposed: a desktop
// writes "é" as one scalar, some programs and file systems as "e" and a combining accent.
std::string eitherComposition(const UnicodeString& name) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  if (U_FAILURE(status)) return Regex::escape(u8(name));
  UnicodeString composed = nfc->normalize(name, status);
  if (U_FAILURE(status)) return Regex::escape(u8(name));
  std::string pattern;
  for (int32_t i = 0; i < composed.length();) {
    const UChar32 c = composed.char32At(i);
    i += U16_LENGTH(c);
    const UnicodeString one(c);
    UnicodeString decomposed;
    if (nfd->getDecomposition(c, decomposed) && decomposed != one) {
      pattern += "(?:" + Regex::escape(u8(one)) + "|" + Regex::escape(u8(decomposed)) + ")";
    } else {
      pattern += Regex::escape(u8(one));
    }
  }
  return pattern;
}

bool isAsciiLetterOrDigit(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

std::string hexByte(unsigned value) {
  static constexpr char digits[] = "0123456789ABCDEF";
  return {digits[(value >> 4) & 0xF], digits[value & 0xF]};
}

// The name as URL-encoding writes it, each byte either itself or "%XX" (a space also "+"):
// a login or full name inside an encoded path or query.
std::string percentEncodedForm(const std::string& name) {
  std::string pattern;
  for (unsigned char c : name) {
    std::string alternatives = "%" + hexByte(c);
    if (isAsciiLetterOrDigit(c)) {
      alternatives = Regex::escape(std::string(1, static_cast<char>(c))) + "|" + alternatives;
      // The pattern ignores letter case, so the other case's code must be there too.
      if (std::isalpha(c)) alternatives += "|%" + hexByte(c ^ 0x20);
    } else if (c == ' ') {
      alternatives += "|\\+";
    }
    pattern += "(?:" + alternatives + ")";
  }
  // Encoded letters and digits around it make it part of a longer word.
  return "(?:(?<![A-Za-z0-9%])|(?<=%[0-9A-Fa-f]{2}))" + pattern +
         "(?![A-Za-z0-9]|%(?:3[0-9]|[46][1-9A-Fa-f]|[57][0-9Aa]))";
}

// The name as hex digits of its UTF-16 code units, little- or big-endian, as Wine's registry
// dumps write strings (hex(2):61,00,6c,00,... with line continuations) and programs log them.
// Little-endian first: in a run of bytes the big-endian reading of a little-endian name also
// matches, one byte early.
std::array<std::string, 2> utf16HexForms(const UnicodeString& name) {
  const std::string gap = R"re((?:,(?:\\\r?\n[ \t]*)?)?)re";
  std::string little;
  std::string big;
  for (int32_t i = 0; i < name.length(); ++i) {
    const char16_t unit = name.charAt(i);
    std::set<char16_t> cases = {unit, static_cast<char16_t>(u_tolower(unit)),
                                static_cast<char16_t>(u_toupper(unit))};
    std::string le;
    std::string be;
    for (char16_t form : cases) {
      if (!le.empty()) {
        le += "|";
        be += "|";
      }
      le += hexByte(form & 0xFF) + gap + hexByte(form >> 8);
      be += hexByte(form >> 8) + gap + hexByte(form & 0xFF);
    }
    if (i > 0) {
      little += gap;
      big += gap;
    }
    little += "(?:" + le + ")";
    big += "(?:" + be + ")";
  }
  return {little, big};
}

// Replaces the encoded forms of the user's names: percent-encoded and UTF-16 hex.
bool replaceEncodedNames(const std::set<std::string>& names, UnicodeString& text,
                         const UnicodeString& tag) {
  bool changed = false;
  for (const std::string& name : names) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return changed;
    const UnicodeString composed = nfc->normalize(u16(name), status);
    if (U_FAILURE(status)) continue;
    std::string utf8 = u8(composed);
    std::vector<std::string> patterns;
    // Only a text with a "%" can hold the encoded form the plain name pass left.
    if (text.indexOf(u'%') >= 0) patterns.push_back(percentEncodedForm(utf8));
    for (std::string& form : utf16HexForms(composed)) patterns.push_back(std::move(form));
    for (const std::string& pattern : patterns) {
      auto regex = Regex::tryCompile(pattern, RegexCase::insensitive);
      if (!regex) continue;
      const UnicodeString& current = text;
      if (auto replaced = regex->replaceEach(current, [&](const MatchView& match) {
            if (isOwnTag(current, match.start(), match.end())) return std::optional<Replacement>();
            return std::optional<Replacement>(Replacement{tag, std::nullopt});
          })) {
        text = std::move(*replaced);
        changed = true;
      }
    }
  }
  return changed;
}

// The name with its accented and other Latin letters written in ASCII ("é" as "e", "ß" as
// "ss"); absent when that changes nothing.
std::optional<UnicodeString> inASCIILetters(const UnicodeString& name) {
  // A transliterator is not to be shared between threads; each makes its own once.
  thread_local const std::unique_ptr<icu::Transliterator> toASCII = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> made(
        icu::Transliterator::createInstance("NFC; Latin-ASCII", UTRANS_FORWARD, status));
    if (U_FAILURE(status)) made.reset();
    return made;
  }();
  if (!toASCII) return std::nullopt;
  UnicodeString plain = name;
  toASCII->transliterate(plain);
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return std::nullopt;
  const UnicodeString composed = nfc->normalize(name, status);
  if (U_FAILURE(status) || plain == composed) return std::nullopt;
  return plain;
}

bool replaceNames16(const std::set<std::string>& names, UnicodeString& text,
                    const UnicodeString& tag) {
  std::vector<UnicodeString> ordered;
  for (const auto& name : names) {
    UnicodeString name16 = u16(name);
    if (!name16.isEmpty()) ordered.push_back(name16);
  }
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const auto& a, const auto& b) { return a.countChar32() > b.countChar32(); });

  bool changed = false;
  for (const auto& name : ordered) {
    auto regex = Regex::tryCompile("(?<![A-Za-z0-9])" + eitherComposition(name) + "(?![A-Za-z0-9])",
                                   RegexCase::insensitive);
    if (!regex) continue;
    const UnicodeString& current = text;
    auto replaced = regex->replaceEach(current, [&](const MatchView& match) {
      if (isOwnTag(current, match.start(), match.end())) return std::optional<Replacement>();
      return std::optional<Replacement>(Replacement{tag, std::nullopt});
    });
    if (replaced) {
      text = std::move(*replaced);
      changed = true;
    }
  }
  return changed;
}

bool replaceHome(const std::string& home, UnicodeString& text) {
  if (u16(home).countChar32() <= 1) return false;
  // Wine shows the home folder on its Z: drive with backslashes, doubled in JSON and in its
  // own debug strings; a home not named after the login would pass the name rows unmasked.
  std::string escapedSlashes, backslashed, doubledBackslashes;
  for (char c : home) {
    if (c == '/') {
      escapedSlashes += "\\/";
      backslashed += '\\';
      doubledBackslashes += "\\\\";
    } else {
      escapedSlashes += c;
      backslashed += c;
      doubledBackslashes += c;
    }
  }
  bool changed = false;
  for (const std::string& form : {home, escapedSlashes, backslashed, doubledBackslashes}) {
    // Windows paths ignore letter case, and Wine and games write them in capitals too
    // (Z:\HOME\USER); the Linux forms are matched as they are.
    const bool windowsForm = form == backslashed || form == doubledBackslashes;
    // Most texts hold no form at all; a plain search spares the pattern's pass.
    if (!windowsForm && text.indexOf(u16(form)) < 0) continue;
    if (windowsForm && UnicodeString(text).foldCase().indexOf(u16(form).foldCase()) < 0) continue;
    auto regex = Regex::tryCompile(Regex::escape(form) + "(?![A-Za-z0-9_.-])",
                                   windowsForm ? RegexCase::insensitive : RegexCase::sensitive);
    if (!regex) continue;
    if (auto replaced = regex->replaceEach(text, [](const MatchView&) {
          return std::optional<Replacement>(Replacement{u"~", std::nullopt});
        })) {
      text = std::move(*replaced);
      changed = true;
    }
  }
  return changed;
}

// The lines of `text` that pass `test`, neighbours joined into one region.
std::vector<Regex::Range> linesWorthSearching(const UnicodeString& text, LineTest test) {
  Line all(text.getBuffer(), static_cast<std::size_t>(text.length()));
  std::vector<Regex::Range> regions;
  std::size_t start = 0;
  while (start <= all.size()) {
    std::size_t end = std::min(all.find(u'\n', start), all.size());
    if (test(all.substr(start, end - start))) {
      auto from = static_cast<int32_t>(start);
      auto to = static_cast<int32_t>(end);
      if (!regions.empty() && regions.back().end + 1 == from) {
        regions.back().end = to;
      } else {
        regions.push_back({from, to});
      }
    }
    start = end + 1;
  }
  return regions;
}

bool applyRows(const std::vector<Row>& rows, UnicodeString& text, LineFilter filter) {
  bool changed = false;
  for (const Row& row : rows) {
    std::optional<UnicodeString> replaced;
    if (filter == LineFilter::on) {
      auto regions = linesWorthSearching(text, row.mayMatch);
      if (regions.empty()) continue;
      replaced = row.regex.replaceEach(text, row.replace, regions);
    } else {
      replaced = row.regex.replaceEach(text, row.replace);
    }
    if (replaced) {
      text = std::move(*replaced);
      changed = true;
    }
  }
  return changed;
}

bool scrub16(const Redaction& record, UnicodeString& text, LineFilter filter = LineFilter::on) {
  const Table& rows = table();
  bool changed = applyRows(rows.beforeHome, text, filter);
  changed |= replaceHome(record.home, text);

  std::vector<std::string> computers = record.computerNames;
  for (const auto& name : record.computerNames) {
    if (auto windows = Redaction::windowsComputerName(name)) computers.push_back(*windows);
  }
  changed |= replaceNames16(Redaction::maskableComputerNames(computers), text, u"<computer>");

  changed |= applyRows(rows.beforeUsers, text, filter);

  std::set<std::string> users;
  for (const auto& name : record.userNames) {
    UnicodeString trimmedName = trimmed(u16(name), isBlankOrLineEnd);
    if (trimmedName.countChar32() < 2) continue;
    users.insert(u8(trimmedName));
    // Programs that keep to ASCII write "José García" as "Jose Garcia".
    if (std::optional<UnicodeString> plain = inASCIILetters(trimmedName)) users.insert(u8(*plain));
  }
  changed |= replaceNames16(users, text, u"<user>");
  changed |= replaceEncodedNames(users, text, u"<user>");

  changed |= applyRows(rows.afterUsers, text, filter);
  return changed;
}

}  // namespace

const Redaction& Redaction::current() {
  static const Redaction record = from(HostNames::live());
  return record;
}

Redaction Redaction::from(const HostNames& host) {
  Redaction record;
  // $HOME may be written with a trailing or doubled slash; the paths in logs are not.
  record.home = host.homeFolder().lexically_normal().string();
  while (record.home.size() > 1 && record.home.back() == '/') record.home.pop_back();
  if (auto user = host.userName()) record.userNames.push_back(*user);
  if (auto full = host.fullName()) record.userNames.push_back(*full);
  record.computerNames = localComputerNames(host);
  return record;
}

std::string Redaction::scrub(std::string_view text) const {
  return detail::scrub(*this, text, LineFilter::on);
}

std::optional<std::string> Redaction::scrubbedFile(const std::filesystem::path& file,
                                                   std::size_t limit, std::size_t head,
                                                   const NumberFormat& numbers) const {
  // Non-blocking so that a named pipe in place of a log cannot hang the caller.
  FileHandle fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.fd() < 0) return std::nullopt;
  return scrubbedFile(fd, limit, head, numbers);
}

std::optional<std::string> Redaction::scrubbedFile(const FileHandle& fd, std::size_t limit,
                                                   std::size_t head,
                                                   const NumberFormat& numbers) const {
  if (!fd) return std::nullopt;
  struct stat status {};
  if (::fstat(fd.fd(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  auto size = static_cast<std::uint64_t>(status.st_size);

  std::string bytes;
  if (size <= limit) {
    auto whole = readAt(fd.fd(), 0, static_cast<std::size_t>(size));
    if (!whole) return std::nullopt;
    bytes = std::move(*whole);
  } else {
    std::uint64_t tailStart = size - limit;
    auto tail = readAt(fd.fd(), tailStart, limit);
    if (!tail) return std::nullopt;
    if (auto lineEnd = tail->find('\n'); lineEnd != std::string::npos) {
      tail->erase(0, lineEnd + 1);
      tailStart += lineEnd + 1;
    }

    std::string headBytes;
    if (head > 0) {
      auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(head, tailStart));
      auto read = readAt(fd.fd(), 0, wanted);
      if (!read) return std::nullopt;
      auto lastLineEnd = read->rfind('\n');
      if (lastLineEnd != std::string::npos) headBytes = read->substr(0, lastLineEnd + 1);
    }

    if (headBytes.empty()) {
      bytes = std::move(*tail);
    } else {
      bytes = std::move(headBytes);
      std::uint64_t leftOut = tailStart - bytes.size();
      if (leftOut >= 1) {
        bytes += "--- " + numbers.format(leftOut) + " bytes left out here ---\n";
      }
      bytes += *tail;
    }
  }

  // Decoding replaces malformed sequences, including one the cut split, with U+FFFD.
  UnicodeString text = u16(bytes);
  scrub16(*this, text);
  return u8(text);
}

std::vector<std::string> Redaction::localComputerNames(const HostNames& host) {
  std::vector<std::string> names;
  for (const auto& name : {host.computerName(), host.localHostName(), host.hostName()}) {
    if (!name) continue;
    std::string clean = u8(trimmed(u16(*name), isBlank));
    names.push_back(clean);
    constexpr std::string_view local = ".local";
    if (clean.size() >= local.size() &&
        clean.compare(clean.size() - local.size(), local.size(), local) == 0) {
      names.push_back(clean.substr(0, clean.size() - local.size()));
    } else {
      names.push_back(clean);
    }
  }
  return names;
}

const std::set<std::string>& Redaction::sensitiveKeys() {
  static const std::set<std::string> keys = {
      "token",         "password",    "passwd",    "secret", "auth",     "oauth",
      "authorization", "session",     "sessionid", "key",    "apikey",   "cookie",
      "credential",    "credentials", "ticket",    "login",  "username", "accountname",
      "personaname",   "accountid",   "steamid"};
  return keys;
}

bool Redaction::isSensitiveKey(std::string_view key) { return isSensitiveKey16(u16(key)); }

std::optional<std::string> Redaction::windowsComputerName(std::string_view name) {
  static const UnicodeString allowed = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!@#$%^&')(-_{}";
  UnicodeString whole = trimmed(u16(name), isBlankOrLineEnd);
  int32_t dot = whole.indexOf(u'.');
  UnicodeString form(whole, 0, dot < 0 ? whole.length() : dot);
  if (form.length() > 15) form.truncate(15);
  for (int32_t i = 0; i < form.length(); ++i) {
    char16_t unit = form.charAt(i);
    if (unit >= u'a' && unit <= u'z') unit = static_cast<char16_t>(unit - u'a' + u'A');
    if (allowed.indexOf(unit) < 0) unit = u'_';
    form.setCharAt(i, unit);
  }
  if (form.isEmpty() || form.caseCompare(whole, U_FOLD_CASE_DEFAULT) == 0) return std::nullopt;
  return u8(form);
}

std::set<std::string> Redaction::maskableComputerNames(const std::vector<std::string>& names) {
  static const std::set<std::string> generic = {"localhost",   "mac",         "macbook",
                                                "macbook pro", "macbook air", "imac",
                                                "mac mini",    "mac studio",  "mac pro"};
  std::set<std::string> maskable;
  for (const auto& name : names) {
    UnicodeString clean = trimmed(u16(name), isBlankOrLineEnd);
    if (clean.countChar32() < 3) continue;
    UnicodeString folded = clean;
    folded.toLower(icu::Locale::getRoot()).findAndReplace(u"-", u" ").findAndReplace(u"_", u" ");
    if (generic.count(u8(folded))) continue;
    maskable.insert(u8(clean));
  }
  return maskable;
}

std::string Redaction::replacingNames(const std::set<std::string>& names, std::string_view text,
                                      std::string_view tag) {
  UnicodeString text16 = u16(text);
  if (!replaceNames16(names, text16, u16(tag))) return std::string(text);
  return u8(text16);
}

// --- Identifiers.

namespace {

// The four patterns of the identifier passes, compiled once.
struct IDPatterns {
  std::unique_ptr<icu::RegexPattern> keyValue;
  std::unique_ptr<icu::RegexPattern> login;
  std::unique_ptr<icu::RegexPattern> uuid;
  std::unique_ptr<icu::RegexPattern> hex;
};

std::unique_ptr<icu::RegexPattern> compiled(std::u16string_view pattern) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError where{};
  std::unique_ptr<icu::RegexPattern> result(icu::RegexPattern::compile(
      UnicodeString(pattern.data(), static_cast<int32_t>(pattern.size())), 0, where, status));
  if (U_FAILURE(status)) throw RegexError("An identifier pattern doesn’t compile");
  return result;
}

const IDPatterns& idPatterns() {
  static const IDPatterns patterns{
      // The value is read by `idValueEnd`, not looked ahead at: see there.
      compiled(uR"re((?<![A-Za-z0-9_])(["']?)([A-Za-z_][A-Za-z0-9_.-]{0,63})\1([ \t]*[:=][ \t]*))re"),
      compiled(uR"re((?i)\b(?:(?:logged|logging|signed|signing)[ \t]+(?:in|on)|log(?:in|on))[ \t]+as[ \t:]+(["']?)([^\s"'<>,;()\[\]]+))re"),
      compiled(uR"re((?<![0-9A-Fa-f])[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}(?![0-9A-Fa-f]))re"),
      compiled(uR"re((?<![0-9A-Za-z])[0-9A-Fa-f]{32,}(?![0-9A-Za-z]))re"),
  };
  return patterns;
}

struct Replaced {
  int32_t start;
  int32_t end;
  UnicodeString text;
};

// One pass: every match the replacer accepts puts its text in place of its range; a range
// that begins before the end of the one replaced last is skipped. The replacer is told that
// end, so it need not read what would be skipped.
bool replacingPass(
    const icu::RegexPattern& pattern, UnicodeString& text,
    const std::function<std::optional<Replaced>(const icu::RegexMatcher&, int32_t kept)>& replace) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(text, status));
  if (U_FAILURE(status)) return false;
  UnicodeString out;
  int32_t kept = 0;
  bool changed = false;
  while (matcher->find(status) && U_SUCCESS(status)) {
    std::optional<Replaced> replaced = replace(*matcher, kept);
    if (!replaced || replaced->start < kept) continue;
    out.append(text, kept, replaced->start - kept);
    out.append(replaced->text);
    kept = replaced->end;
    changed = true;
  }
  if (!changed) return false;
  out.append(text, kept, text.length() - kept);
  text = std::move(out);
  return true;
}

std::string squeezedKey(const UnicodeString& key) {
  UnicodeString lower = key;
  lower.toLower(icu::Locale::getRoot());
  std::string squeezed;
  for (int32_t i = 0; i < lower.length();) {
    const UChar32 c = lower.char32At(i);
    i += U16_LENGTH(c);
    if (isLetterOrDigit(c)) squeezed += u8(UnicodeString(c));
  }
  return squeezed;
}

bool isIDKey(const UnicodeString& key) {
  const std::string squeezed = squeezedKey(key);
  if (Redaction::idKeys().count(squeezed)) return true;
  return std::any_of(Redaction::idKeySuffixes().begin(), Redaction::idKeySuffixes().end(),
                     [&](const std::string& suffix) { return squeezed.ends_with(suffix); });
}

// The end of the id value that starts at `start`: a double-quoted string with backslash
// escapes, a single-quoted string, or a run of units that are neither white space nor
// quotes, commas, semicolons or closing brackets; nullopt when none starts there. Each
// quoted string is read once (a value can only start at an unescaped quote past the last
// one read), and a run is read only when its value is replaced, so the pass stays linear.
std::optional<int32_t> idValueEnd(const UnicodeString& text, int32_t start) {
  const int32_t length = text.length();
  if (start >= length) return std::nullopt;
  const char16_t first = text.charAt(start);
  if (first == u'"') {
    for (int32_t i = start + 1; i < length; ++i) {
      const char16_t c = text.charAt(i);
      if (c == u'"') return i + 1;
      if (c == u'\n') return std::nullopt;
      if (c == u'\\') {
        // The escaped unit may be anything but a line end.
        if (i + 1 >= length) return std::nullopt;
        const char16_t next = text.charAt(i + 1);
        if (next == u'\n' || next == u'\r' || next == 0x85 || next == 0x2028 || next == 0x2029)
          return std::nullopt;
        ++i;
      }
    }
    return std::nullopt;
  }
  if (first == u'\'') {
    for (int32_t i = start + 1; i < length; ++i) {
      const char16_t c = text.charAt(i);
      if (c == u'\'') return i + 1;
      if (c == u'\n') return std::nullopt;
    }
    return std::nullopt;
  }
  const int32_t end = unquotedValueEnd(text, start, u"\"',;)]}<>");
  if (end == start) return std::nullopt;
  return end;
}

int32_t groupStart(const icu::RegexMatcher& m, int group) {
  UErrorCode status = U_ZERO_ERROR;
  return m.start(group, status);
}

int32_t groupEnd(const icu::RegexMatcher& m, int group) {
  UErrorCode status = U_ZERO_ERROR;
  return m.end(group, status);
}

UnicodeString groupText(const icu::RegexMatcher& m, int group) {
  UErrorCode status = U_ZERO_ERROR;
  return m.group(group, status);
}

}  // namespace

const std::vector<std::string>& Redaction::idKeySuffixes() {
  static const std::vector<std::string> suffixes = {
      "userid",      "deviceid",      "machineid",  "machineguid",  "machineuuid", "accountid",
      "installid",   "installationid", "hwid",      "hardwareid",   "playerid",    "profileid",
      "clientid",    "puid",          "anonymousid", "advertisingid", "trackingid", "telemetryid",
      "displayname", "nickname",      "playername", "gamertag",     "personaname", "username",
      "accountname", "loginname"};
  return suffixes;
}

const std::set<std::string>& Redaction::idKeys() {
  static const std::set<std::string> keys = {"user",    "login", "account", "player",
                                             "persona", "nick",  "gamer",   "steamuser"};
  return keys;
}

std::string Redaction::maskingIDs(std::string_view text) {
  const IDPatterns& patterns = idPatterns();
  UnicodeString text16 = u16(text);
  bool changed =
      replacingPass(*patterns.keyValue, text16, [&](const icu::RegexMatcher& m, int32_t kept) {
        // The value starts right after the separator; one that starts inside the value
        // replaced last would be skipped anyway.
        const int32_t start = groupEnd(m, 0);
        if (start < kept || !isIDKey(groupText(m, 2))) return std::optional<Replaced>();
        const std::optional<int32_t> end = idValueEnd(text16, start);
        if (!end) return std::optional<Replaced>();
        const char16_t first = text16.charAt(start);
        UnicodeString tag = u"<id>";
        if (first == u'"' || first == u'\'') tag = UnicodeString(first) + tag + UnicodeString(first);
        return std::optional<Replaced>(Replaced{start, *end, tag});
      });
  changed |= replacingPass(*patterns.login, text16, [](const icu::RegexMatcher& m, int32_t) {
    return std::optional<Replaced>(Replaced{groupStart(m, 2), groupEnd(m, 2), u"<id>"});
  });
  std::map<std::string, int> numbers;
  changed |= replacingPass(*patterns.uuid, text16, [&](const icu::RegexMatcher& m, int32_t) {
    UnicodeString found = groupText(m, 0);
    found.toLower(icu::Locale::getRoot());
    const int number = numbers.try_emplace(u8(found), static_cast<int>(numbers.size()) + 1)
                           .first->second;
    return std::optional<Replaced>(Replaced{groupStart(m, 0), groupEnd(m, 0),
                                            u16("<uuid-" + std::to_string(number) + ">")});
  });
  changed |= replacingPass(*patterns.hex, text16, [](const icu::RegexMatcher& m, int32_t) {
    return std::optional<Replaced>(Replaced{groupStart(m, 0), groupEnd(m, 0), u"<hex>"});
  });
  if (!changed) return std::string(text);
  return u8(text16);
}

bool Redaction::isHidden(char32_t c) {
  if (c == 0x09 || c == 0x0A || c == 0x0D) return false;
  struct Span {
    char32_t first, last;
  };
  static constexpr Span hidden[] = {
      {0x0000, 0x001F},   {0x007F, 0x009F},   {0x00AD, 0x00AD},   {0x034F, 0x034F},
      {0x061C, 0x061C},   {0x115F, 0x1160},   {0x17B4, 0x17B5},   {0x180B, 0x180F},
      {0x200B, 0x200F},   {0x2028, 0x202E},   {0x2060, 0x206F},   {0x2800, 0x2800},
      {0x3164, 0x3164},   {0xE000, 0xF8FF},   {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},
      {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFFC},   {0xFFFE, 0xFFFF},   {0x1BCA0, 0x1BCA3},
      {0x1D173, 0x1D17A}, {0xE0000, 0xE007F}, {0xE0100, 0xE01EF}, {0xF0000, 0x10FFFF},
  };
  return std::any_of(std::begin(hidden), std::end(hidden),
                     [c](const Span& span) { return c >= span.first && c <= span.last; });
}

namespace {

// Walks the scalars of a UTF-8 text; an invalid sequence reads as U+FFFD.
template <class Visit>
void forEachScalar(std::string_view text, Visit visit) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    const int32_t start = i;
    UChar32 c = 0;
    U8_NEXT_OR_FFFD(bytes, i, length, c);
    if (!visit(static_cast<char32_t>(c), start, i)) return;
  }
}

}  // namespace

bool Redaction::hasHidden(std::string_view text) {
  bool found = false;
  forEachScalar(text, [&](char32_t c, int32_t, int32_t) {
    found = c == U'\r' || isHidden(c);
    return !found;
  });
  return found;
}

std::string Redaction::withoutHidden(std::string_view text) {
  if (!hasHidden(text)) return std::string(text);
  std::string out;
  out.reserve(text.size());
  forEachScalar(text, [&](char32_t c, int32_t start, int32_t end) {
    if (c == U'\r') {
      const bool lineFeedNext = static_cast<std::size_t>(end) < text.size() && text[end] == '\n';
      out += lineFeedNext ? '\r' : '\n';
    } else if (!isHidden(c)) {
      out.append(text.substr(start, end - start));
    }
    return true;
  });
  return out;
}

namespace detail {

std::string scrub(const Redaction& record, std::string_view text, LineFilter filter) {
  UnicodeString text16 = u16(text);
  if (!scrub16(record, text16, filter)) return std::string(text);
  return u8(text16);
}

}  // namespace detail

bool Redaction::isMaskableIPv6(std::string_view candidate) {
  std::string address(candidate.substr(0, candidate.find('%')));
  if (std::count(address.begin(), address.end(), ':') < 2) return false;
  if (std::none_of(address.begin(), address.end(),
                   [](unsigned char c) { return std::isxdigit(c) != 0; })) {
    return false;
  }
  if (address == "::1" || address == "::") return false;
  in6_addr parsed{};
  return inet_pton(AF_INET6, address.c_str(), &parsed) == 1;
}

}  // namespace ombrel
