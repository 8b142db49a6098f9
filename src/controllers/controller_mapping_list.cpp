/*
 * Filters a controller database by an ordered set of rules and writes the kept entries under a
 * header that counts what was left out. select drives this: it cuts the text into lines, puts
 * those that are neither comments nor blank to rule, and gathers kept entries and drop counts for
 * file to print. The GUIDs SDL maps by itself come from builtInGUIDs, are stored as text by
 * listFile and read back by readList. No state survives a call, so the same arguments give the
 * same text.
 */
#include "controllers/controller_mapping_list.h"

#include <algorithm>

namespace ombrel::ControllerMappingList {

namespace {

// A text shorter than the prefix is cut at its own end and compares unequal, so callers need no
// length check first.
bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The parts are views into text, which must outlive them. Empty parts are kept: "a," gives "a" and
// "", which is how Entry::parse sees the closing comma.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

template <std::size_t N>
bool among(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool blank(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

// Changes A to Z alone, whatever the locale; rule needs it because notAGamepadWords are in lower
// case.
std::string lowerASCII(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

std::string_view rawValue(Rule rule) {
  switch (rule) {
    case Rule::otherPlatform: return "otherPlatform";
    case Rule::malformed: return "malformed";
    case Rule::leftOutVendor: return "leftOutVendor";
    case Rule::builtIn: return "builtIn";
    case Rule::builtInOtherVersion: return "builtInOtherVersion";
    case Rule::noVendor: return "noVendor";
    case Rule::notAGamepad: return "notAGamepad";
    case Rule::duplicate: return "duplicate";
  }
  return "";
}

// Each text completes the sentence in file's header that ends in "when:", hence the lower-case
// start and the missing full stop.
std::string reason(Rule rule, std::string_view appName) {
  switch (rule) {
    case Rule::otherPlatform: return "it is for another system than " + std::string(platformName);
    case Rule::malformed:
      return "it is not a plain mapping of controls SDL knows (see " + std::string(appName) +
             "'s ControllerMappingList)";
    case Rule::leftOutVendor: return "it is for a Microsoft (045e) or Sony (054c) controller";
    case Rule::builtIn: return "SDL already has a mapping for its GUID";
    case Rule::builtInOtherVersion:
      return "SDL already has a mapping for another version of the same controller";
    case Rule::noVendor: return "its GUID names no vendor and product";
    case Rule::notAGamepad:
      return "its name says wheel, flight stick, throttle, rudder, pedals or yoke";
    case Rule::duplicate: return "an earlier entry has the same GUID";
  }
  return "";
}

std::vector<std::string> lines(std::string_view text) {
  std::vector<std::string> out;
  std::string current;
  auto finish = [&] {
    if (!current.empty()) out.push_back(current);
    current.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Unsigned, because a plain char may be signed and would then never equal 0xC2 or 0xE2.
    unsigned char c = static_cast<unsigned char>(text[i]);
    // CR LF needs no case of its own: CR ends the line, and LF then finds an empty one, which
    // finish drops.
    if (c == '\n' || c == '\r' || c == '\v' || c == '\f') {
      finish();
      continue;
    }
    // NEL (C2 85), LINE SEPARATOR (E2 80 A8), PARAGRAPH SEPARATOR (E2 80 A9).
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) {
      finish();
      ++i;
      continue;
    }
    if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
         static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      finish();
      i += 2;
      continue;
    }
    current.push_back(static_cast<char>(c));
  }
  // Keeps a last line that has no line end after it.
  finish();
  return out;
}

// Upper-case hex is refused, so GUIDs can be compared as plain text in the sets that rule
// searches.
bool isGUID(std::string_view text) {
  if (text.size() != 32) return false;
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Takes digits 8 to 11 in the GUID's own byte order: vendor 045e stands there as "5e04", the form
// leftOutVendors uses. Digits 12 to 15 and 20 to 23 must be zero, and neither the vendor nor the
// product at 16 to 19 may be; otherwise there is no vendor.
std::optional<std::string> vendor(std::string_view guid) {
  if (!isGUID(guid)) return std::nullopt;
  if (guid.substr(12, 4) != "0000" || guid.substr(20, 4) != "0000") return std::nullopt;
  if (guid.substr(8, 4) == "0000" || guid.substr(16, 4) == "0000") return std::nullopt;
  return std::string(guid.substr(8, 4));
}

// Joins digits 0 to 3, the vendor and the product. Digits 4 to 7 and 24 to 31 are left out, so
// GUIDs that differ only there share a key: "030000005e0400008e02000014010000" gives
// "03005e048e02".
std::optional<std::string> productKey(std::string_view guid) {
  if (!vendor(guid)) return std::nullopt;
  return std::string(guid.substr(0, 4)) + std::string(guid.substr(8, 4)) +
         std::string(guid.substr(16, 4));
}

bool isDigits(std::string_view text, std::size_t max) {
  if (text.empty() || text.size() > max) return false;
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A sign is accepted only before an axis name: "+leftx" is known, "+a" is not.
bool isKnownControl(std::string_view control) {
  if (among(buttonNames, control) || among(axisNames, control)) return true;
  if (!control.empty() && (control.front() == '+' || control.front() == '-')) {
    return among(axisNames, control.substr(1));
  }
  return false;
}

// Accepts a button such as "b12", a hat such as "h0.4" or an axis such as "-a2~", whose sign, "a"
// and "~" are stripped before "2" is checked. A hat's second number must be a single bit, so a
// combination such as "h0.3" is refused.
bool isPlainBinding(std::string_view binding) {
  if (startsWith(binding, "b")) return isDigits(binding.substr(1), 3);
  if (startsWith(binding, "h")) {
    auto parts = split(binding.substr(1), '.');
    if (parts.size() != 2) return false;
    return isDigits(parts[0], 2) &&
           (parts[1] == "1" || parts[1] == "2" || parts[1] == "4" || parts[1] == "8");
  }
  std::string_view axis = binding;
  if (startsWith(axis, "+") || startsWith(axis, "-")) axis.remove_prefix(1);
  if (!startsWith(axis, "a")) return false;
  axis.remove_prefix(1);
  if (!axis.empty() && axis.back() == '~') axis.remove_suffix(1);
  return isDigits(axis, 2);
}

// Searches the raw line, so rule can tell the system even when the rest is malformed. With no
// comma after it, the value runs to the end of the line.
std::optional<std::string> platform(std::string_view line) {
  std::size_t at = line.find("platform:");
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = line.substr(at + 9);
  return std::string(rest.substr(0, rest.find(',')));
}

// Tabs and the bytes of accented letters count too, so one such character makes Entry::parse
// refuse the whole line.
bool hasNonPrintableASCII(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte < 32 || byte > 126;
  });
}

std::optional<Entry> Entry::parse(std::string_view line) {
  if (line.empty() || line.size() > maxLineBytes || hasNonPrintableASCII(line)) return std::nullopt;
  auto fields = split(line, ',');
  // The shortest accepted line has one binding: GUID, name, "a:b0", "platform:Linux" and the empty
  // part after the closing comma make five.
  if (fields.size() < 5) return std::nullopt;
  if (!fields.back().empty() || fields[fields.size() - 2] != platformField) return std::nullopt;
  std::string_view guid = fields[0];
  std::string_view name = fields[1];
  if (!isGUID(guid)) return std::nullopt;
  // The name is ASCII here, so its characters are its bytes.
  if (name.empty() || name.size() > maxNameLength || name.front() == ' ' || name.back() == ' ' ||
      name.find(':') != std::string_view::npos || name.front() == '#') {
    return std::nullopt;
  }
  std::set<std::string_view> controls;
  // Stops before the last two fields, the platform and the empty one, which were checked above.
  for (std::size_t i = 2; i + 2 < fields.size(); ++i) {
    std::string_view field = fields[i];
    std::size_t colon = field.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string_view control = field.substr(0, colon);
    std::string_view binding = field.substr(colon + 1);
    if (!isKnownControl(control) || !isPlainBinding(binding)) return std::nullopt;
    // Names are compared with their sign, so "+leftx" and "-leftx" may both appear, while a second
    // "+leftx" refuses the line.
    if (!controls.insert(control).second) return std::nullopt;
  }
  return Entry{std::string(guid), std::string(name), std::string(line)};
}

// The order of the checks decides which rule a line is counted under. It must stay the order of
// allRules, because file numbers the rules from there and says the first that fits applies.
std::optional<Rule> rule(std::string_view line, const std::set<std::string>& builtIn,
                         const std::set<std::string>& builtInProducts,
                         const std::set<std::string>& seen) {
  // Comes before the parse, which also refuses other platforms and would have them counted as
  // malformed. A line that names no platform ends here as well.
  auto system = platform(line);
  if (!system || *system != platformName) return Rule::otherPlatform;
  auto entry = Entry::parse(line);
  if (!entry) return Rule::malformed;
  auto maker = vendor(entry->guid);
  if (maker && among(leftOutVendors, *maker)) return Rule::leftOutVendor;
  if (builtIn.contains(entry->guid)) return Rule::builtIn;
  // Follows the exact GUID check, because select derives the product keys from the same GUIDs: an
  // exact match with a vendor would fit here too.
  if (auto key = productKey(entry->guid); key && builtInProducts.contains(*key)) {
    return Rule::builtInOtherVersion;
  }
  // Tested only now, so a GUID without a vendor that SDL already maps counts as builtIn.
  if (!maker) return Rule::noVendor;
  std::string name = lowerASCII(entry->name);
  // A word matches anywhere in the name, so "Pedals" is caught by "pedal".
  for (std::string_view word : notAGamepadWords) {
    if (name.find(word) != std::string::npos) return Rule::notAGamepad;
  }
  if (seen.contains(entry->guid)) return Rule::duplicate;
  return std::nullopt;
}

Selection select(std::string_view database, const std::set<std::string>& builtIn) {
  std::set<std::string> products;
  for (const std::string& guid : builtIn) {
    if (auto key = productKey(guid)) products.insert(*key);
  }
  Selection selection;
  std::set<std::string> seen;
  for (const std::string& line : lines(database)) {
    if (startsWith(line, "#") || blank(line)) continue;
    // Comments and blank lines are not counted, so read equals the kept entries plus the sum of
    // dropped.
    ++selection.read;
    if (auto left = rule(line, builtIn, products, seen)) {
      ++selection.dropped[*left];
      continue;
    }
    // rule returns nothing only after this same parse succeeded, so the optional holds a value
    // here.
    Entry entry = *Entry::parse(line);
    // Only kept entries are remembered: if the first line with a GUID is dropped, a later one with
    // that GUID can still be kept.
    seen.insert(entry.guid);
    selection.kept.push_back(std::move(entry));
  }
  return selection;
}

std::string file(const Selection& selection, std::string_view sourceDate,
                 std::string_view sourceSHA256, std::string_view sdlVersion,
                 std::string_view appName) {
  std::vector<std::string> out{
      "# Extra controller mappings for " + std::string(appName) +
          "'s engine. SDL reads this file when",
      "# SDL_GAMECONTROLLERCONFIG_FILE names it, and its entries win over SDL's own.",
      "# Made by tools/make-controller-db; never edit it by hand.",
      "#",
      "# Source: " + std::string(sourceName) + ", " + std::string(sourceAddress) +
          " (gamecontrollerdb.txt)",
      "# Source date: " + std::string(sourceDate),
      "# Source SHA-256: " + std::string(sourceSHA256),
      "# License: zlib, see Licenses/" + std::string(licenseFileName) +
          ". This is an altered version: a part of the",
      "# original, chosen by the rules below, with every kept line unchanged.",
      "#",
      "# Kept: " + std::to_string(selection.kept.size()) + " of " +
          std::to_string(selection.read) +
          " entries. An entry stays out, by the first rule that fits, when:",
  };
  int number = 1;
  for (Rule each : allRules) {
    // A rule that dropped nothing has no item in the map and is printed as 0.
    auto count = selection.dropped.find(each);
    out.push_back("#   " + std::to_string(number++) + ". " + reason(each, appName) + " (" +
                  std::to_string(count == selection.dropped.end() ? 0 : count->second) + ")");
  }
  out.push_back("# SDL here is SDL " + std::string(sdlVersion) + ", whose own " +
                std::string(platformName) + " list is " + std::string(listFilePath) + ".");
  out.push_back("#");
  // Written as it was read, not rebuilt from its fields, which the header's "every kept line
  // unchanged" depends on.
  for (const Entry& entry : selection.kept) out.push_back(entry.line);
  std::string text;
  for (const std::string& line : out) text += line + "\n";
  return text;
}

std::vector<std::string> builtInGUIDs(const std::vector<std::string>& mappings) {
  std::vector<std::string> guids;
  std::set<std::string> taken;
  for (const std::string& mapping : mappings) {
    // Without a comma the whole mapping is taken, and it passes only if it is itself a GUID.
    std::string_view guid = std::string_view(mapping).substr(0, mapping.find(','));
    if (!isGUID(guid) || !taken.insert(std::string(guid)).second) continue;
    guids.emplace_back(guid);
  }
  return guids;
}

std::string listFile(const std::vector<std::string>& guids, std::string_view sdlVersion,
                     std::string_view appName) {
  std::string text;
  text += "# The controllers SDL " + std::string(sdlVersion) + " maps on " +
          std::string(platformName) + " by itself: the GUIDs of the mappings it lists";
  text += "\n# through SDL_GameControllerMappingForIndex (zlib licence).\n";
  text += "# " + std::string(appName) +
          "'s bundled controller list leaves these to SDL (resources/gamecontrollerdb.txt).\n";
  text += "# Made by tools/make-controller-db --sdl-list; make it again when the engine's SDL "
          "changes.\n";
  // readList looks for this exact prefix; changed here alone, the version would no longer be read
  // back.
  text += "# SDL: " + std::string(sdlVersion) + "\n";
  for (const std::string& guid : guids) text += guid + "\n";
  return text;
}

BuiltInList readList(std::string_view text) {
  BuiltInList list;
  for (const std::string& line : lines(text)) {
    // The first such line wins, and 7 is the length of "# SDL: ".
    if (!list.sdlVersion && startsWith(line, "# SDL: ")) list.sdlVersion = line.substr(7);
    if (isGUID(line)) list.guids.push_back(line);
  }
  return list;
}

// Only a "#" in the first column makes a header line; an indented one goes with the others. Order
// within both lists is that of the text.
std::pair<std::vector<std::string>, std::vector<std::string>> splitHeader(std::string_view text) {
  std::pair<std::vector<std::string>, std::vector<std::string>> parts;
  for (std::string& line : lines(text)) {
    (startsWith(line, "#") ? parts.first : parts.second).push_back(std::move(line));
  }
  return parts;
}

// Reads back what file wrote: the key "Source date" finds the line that begins "# Source date: "
// and returns what follows.
std::optional<std::string> headerValue(std::string_view key, std::string_view text) {
  std::string prefix = "# " + std::string(key) + ": ";
  for (const std::string& line : splitHeader(text).first) {
    if (startsWith(line, prefix)) return line.substr(prefix.size());
  }
  return std::nullopt;
}

}  // namespace ombrel::ControllerMappingList
