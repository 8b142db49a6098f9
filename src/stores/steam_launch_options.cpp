/*
 * Reads and changes one app's launch options in the settings file of the bottle's most recent
 * Steam account. Reading finds the file, takes its parsed tree from a one-file cache that is
 * checked against size and modification time under a lock, and looks the entry up. Writing doesn't
 * use that cache: it takes the file's bytes, splices the new value into the text so the rest stays
 * as it was, parses the outcome again to check it, and only then replaces the file. The functions
 * on option text touch no files; they split it into tokens and find or replace renderer switches.
 */
#include "stores/steam_launch_options.h"

#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <mutex>
#include <system_error>

#include "base/log.h"
#include "base/own_folders.h"
#include "base/unicode.h"
#include "platform/atomic_write.h"
#include "formats/kv.h"
#include "base/whole_file.h"
#include "stores/steam_folder.h"

namespace ombrel::SteamLaunchOptions {

namespace fs = std::filesystem;
using SteamDiscovery::steamFolderURL;
using SteamDiscovery::steamItem;

namespace {

constexpr std::array<std::string_view, 5> appsPath = {"UserLocalConfigStore", "Software", "Valve",
                                                      "Steam", "apps"};
// In lower case, because applying() looks lowered tokens up here. Only these switches are thinned
// out when repeated.
constexpr std::array<std::string_view, 3> directX11 = {"-dx11", "-d3d11", "-force-d3d11"};

std::string messageFor(Problem problem) {
  switch (problem) {
    case Problem::noAccount:
      return "Steam’s settings for your account weren’t found in this bottle. Open Steam, sign "
             "in once and try again.";
    case Problem::unreadable:
      break;
  }
  return "Steam’s settings file couldn’t be read or changed, so the launch options stay as "
         "they were.";
}

std::vector<std::string> appPath(std::int64_t appID) {
  std::vector<std::string> path(appsPath.begin(), appsPath.end());
  path.push_back(std::to_string(appID));
  return path;
}

std::vector<std::string> entryPath(std::int64_t appID) {
  auto path = appPath(appID);
  path.emplace_back("LaunchOptions");
  return path;
}

// A missing entry and one without a text both read as "", so the caller can't tell "never set"
// from "set to nothing".
std::string optionsIn(const KV& root, std::int64_t appID) {
  const KV* entry = root.lookup(entryPath(appID));
  if (!entry) return "";
  return entry->stringValue().value_or("");
}

// The table's key for a renderer switch, compared in lower case.
std::optional<std::string_view> switchKey(std::string_view token) {
  // The results are the table's own keys, not views into this local string, which is gone when the
  // function returns.
  const std::string lowered = Unicode::lowercased(token);
  for (const auto& [key, replacement] : directX11Switches) {
    if (lowered == key) return key;
  }
  // A prefix test, because the switch can carry a version, as in "-force-glcore42". It answers
  // with the table's last row, so that row has to stay last.
  if (lowered.starts_with("-force-glcore")) return directX11Switches.back().first;
  return std::nullopt;
}

std::optional<std::string_view> replacementFor(std::string_view key) {
  for (const auto& [from, to] : directX11Switches) {
    if (from == key) return to;
  }
  return std::nullopt;
}

bool picksDirectX12(std::string_view key) { return key.ends_with("12"); }

// The canonical keys of the renderer switches in a text: what the event log may say about
// options, which can hold anything a player typed.
std::vector<std::string> switchKeys(std::string_view options) {
  std::vector<std::string> keys;
  for (const auto& token : tokens(options)) {
    if (auto key = switchKey(token)) keys.emplace_back(*key);
  }
  return keys;
}

// One code point and its bytes, from `start` up to but not including `end`. The code is negative
// where the bytes aren't valid UTF-8.
struct Scalar {
  UChar32 code;
  std::size_t start;
  std::size_t end;
};

std::vector<Scalar> scalars(std::string_view text) {
  std::vector<Scalar> out;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t i = 0;
  while (i < length) {
    const std::int32_t start = i;
    UChar32 code = 0;
    // Moves i past the sequence. Invalid bytes still get a range, so callers that copy by range
    // pass them on unchanged.
    U8_NEXT(bytes, i, length, code);
    out.push_back({code, static_cast<std::size_t>(start), static_cast<std::size_t>(i)});
  }
  return out;
}

// The range covers line feed, vertical tab, form feed and carriage return; the others are next
// line and the Unicode line and paragraph separators.
bool isLineBreak(UChar32 code) {
  return (code >= 0x0A && code <= 0x0D) || code == 0x85 || code == 0x2028 || code == 0x2029;
}

// Line breaks become spaces, each on its own; spaces and tabs are trimmed from both ends.
std::string entryValue(std::string_view options) {
  std::string flat;
  for (const auto& scalar : scalars(options)) {
    if (isLineBreak(scalar.code)) {
      // "-dx11\r\n-novid" therefore gets two spaces in the middle, which tokens() reads as one
      // gap.
      flat.push_back(' ');
    } else {
      flat.append(options.substr(scalar.start, scalar.end - scalar.start));
    }
  }
  auto parts = scalars(flat);
  auto isBlank = [](UChar32 code) {
    // Negative codes stand for invalid bytes and have no character type, so they are never
    // trimmed. The category also takes in the no-break space.
    return code == '\t' || (code >= 0 && u_charType(code) == U_SPACE_SEPARATOR);
  };
  std::size_t first = 0;
  std::size_t last = parts.size();
  while (first < last && isBlank(parts[first].code)) ++first;
  while (last > first && isBlank(parts[last - 1].code)) --last;
  // When all is blank, `first` is past the last element, so this has to return before parts[first]
  // is read.
  if (first == last) return "";
  // For "  -dx11 " the first kept character starts at byte 2 and the last ends at byte 7, which
  // gives the 5 bytes of "-dx11".
  return flat.substr(parts[first].start, parts[last - 1].end - parts[first].start);
}

// What the cache takes as a file's version: a rewrite to the same size still shows in the
// modification time.
struct Stat {
  std::int64_t size = 0;
  std::int64_t seconds = 0;
  std::int64_t nanoseconds = 0;
  bool operator==(const Stat&) const = default;
};

std::optional<Stat> statOf(const fs::path& file) {
  struct stat facts {};
  if (::stat(file.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode)) return std::nullopt;
  return Stat{facts.st_size, facts.st_mtim.tv_sec, facts.st_mtim.tv_nsec};
}

// Inserts `block` as the last line of an object whose inside is `inside`, indented so the
// closing brace keeps its own line with `closingTabs` before it.
std::string insertedInto(std::string_view data, KeyValues::Range inside, std::string_view block,
                         std::string_view lineBreak, std::int64_t closingTabs) {
  // Back over the closing brace's indent, never over the inside's first byte.
  std::size_t at = inside.end;
  while (at > inside.start + 1 && (data[at - 1] == ' ' || data[at - 1] == '\t')) --at;
  std::string out;
  // The closing brace is on a line of its own. With an inside of "\n\t\t", `at` stops right after
  // the line break, so the block goes in there and the two tabs stay in front of the brace.
  if (inside.end > inside.start && data[at - 1] == '\n') {
    out.append(data.substr(0, at));
    out.append(block);
    out.append(lineBreak);
    out.append(data.substr(at));
    return out;
  }
  // The brace shares its line with other text, as in "{}". The block gets its own line and the
  // brace moves to a new one, indented by closingTabs.
  out.append(data.substr(0, inside.end));
  out.append(lineBreak);
  out.append(block);
  out.append(lineBreak);
  out.append(static_cast<std::size_t>(closingTabs), '\t');
  out.append(data.substr(inside.end));
  return out;
}

std::string tabs(std::int64_t count) { return std::string(static_cast<std::size_t>(count), '\t'); }

std::vector<std::uint8_t> readForWrite(const fs::path& file) {
  // Far above any account's settings file.
  constexpr std::uint64_t maxSettingsBytes = 64 * 1024 * 1024;
  std::error_code error;
  auto bytes = readWholeFileText(file, maxSettingsBytes, error);
  if (!bytes) {
    // A failure that left no error code is still thrown, as a general I/O error.
    throw fs::filesystem_error("Steam’s settings file couldn’t be read.", file,
                               error ? error : std::make_error_code(std::errc::io_error));
  }
  return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}

}  // namespace

Error::Error(Problem problem) : OmbrelError(messageFor(problem)), problem_(problem) {}

// White space splits only outside quotes, and the quotes stay in the token: +map "de dust" -dx11
// gives three tokens, the second with its quotes. A quote that is never closed runs to the end of
// the text.
std::vector<std::string> tokens(std::string_view options) {
  std::vector<std::string> out;
  std::string current;
  bool quoted = false;
  for (const auto& scalar : scalars(options)) {
    if (scalar.code == '"') {
      quoted = !quoted;
      current.push_back('"');
      continue;
    }
    if (!quoted && scalar.code >= 0 && u_isUWhiteSpace(scalar.code)) {
      if (!current.empty()) out.push_back(std::move(current));
      // A moved-from string has no promised content, so it is emptied before the next token is
      // built.
      current.clear();
      continue;
    }
    current.append(options.substr(scalar.start, scalar.end - scalar.start));
  }
  if (!current.empty()) out.push_back(std::move(current));
  return out;
}

// Goes by endings and prefixes in lower case, not by the switch table: "-force-vulkan" is Vulkan,
// "-force-glcore42" OpenGL. "-force-opengl" needs its own test because it doesn't begin with
// "-force-gl".
std::optional<Graphics> isRendererOption(std::string_view token) {
  const std::string lowered = Unicode::lowercased(token);
  if (lowered.ends_with("vulkan")) return Graphics::vulkan;
  if (lowered.ends_with("12")) return Graphics::directX12;
  if (lowered.starts_with("-force-gl") || lowered == "-force-opengl") return Graphics::openGL;
  return std::nullopt;
}

std::string_view rendererName(Graphics graphics) {
  switch (graphics) {
    case Graphics::vulkan:
      return "Vulkan";
    case Graphics::directX12:
      return "DirectX 12";
    case Graphics::openGL:
      break;
  }
  return "OpenGL";
}

// The tokens, as typed, that applying() would replace for the same `directX12`. Both use the same
// condition, so a change to one belongs in the other.
std::vector<std::string> graphics(std::string_view options, bool directX12) {
  std::vector<std::string> found;
  for (auto& token : tokens(options)) {
    auto key = switchKey(token);
    if (!key || (directX12 && picksDirectX12(*key))) continue;
    found.push_back(std::move(token));
  }
  return found;
}

std::string applying(bool directX12, std::string_view options) {
  auto holds = [](const std::vector<std::string>& list, std::string_view token) {
    for (const auto& item : list) {
      if (Unicode::lowercased(item) == Unicode::lowercased(token)) return true;
    }
    return false;
  };
  std::vector<std::string> rewritten;
  for (auto& token : tokens(options)) {
    auto key = switchKey(token);
    if (!key || (directX12 && picksDirectX12(*key))) {
      rewritten.push_back(std::move(token));
      continue;
    }
    // Never empty here: the key came from switchKey(), which only returns keys of the table that
    // replacementFor() searches.
    const std::string_view replacement = *replacementFor(*key);
    if (!holds(rewritten, replacement)) rewritten.emplace_back(replacement);
  }

  // The first pass only checks what stands before a replacement. This one catches the same switch
  // typed further on: a replacement "-dx11" followed by the player's own "-dx11" leaves one. Other
  // repeated options stay, since they may be meant.
  std::vector<std::string> kept;
  std::vector<std::string> seen;
  for (auto& token : rewritten) {
    const std::string lowered = Unicode::lowercased(token);
    const bool isDirectX11 =
        std::find(directX11.begin(), directX11.end(), lowered) != directX11.end();
    if (isDirectX11) {
      if (std::find(seen.begin(), seen.end(), lowered) != seen.end()) continue;
      seen.push_back(lowered);
    }
    kept.push_back(std::move(token));
  }

  // Tokens are joined by single spaces, so wider gaps between them close up even when no switch
  // was replaced.
  std::string joined;
  for (const auto& token : kept) {
    if (!joined.empty()) joined.push_back(' ');
    joined += token;
  }
  return joined;
}

std::optional<std::string> mostRecentAccount(const fs::path& loginUsers) {
  auto tree = KeyValues::read(loginUsers);
  if (!tree) return std::nullopt;
  const KV* users = tree->lookup({"users"});
  if (!users || !users->isObject()) return std::nullopt;

  struct Account {
    std::uint64_t steamID;
    bool mostRecent;
    std::int64_t timestamp;
  };
  std::vector<Account> accounts;
  for (const auto& user : users->entries()) {
    std::uint64_t steamID = 0;
    const std::string_view key = user.key;
    const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), steamID);
    // The whole key has to be a number. from_chars stops at the first other character, so "123abc"
    // is caught by comparing the end, and a number too large for 64 bits by the error.
    if (error != std::errc() || end != key.data() + key.size() || key.empty()) continue;
    // A full Steam id has more above its lower 32 bits; a smaller number is no such id.
    if (steamID < (std::uint64_t{1} << 32)) continue;
    const KV* recent = user.value.lookup({"MostRecent"});
    const KV* stamp = user.value.lookup({"Timestamp"});
    accounts.push_back(
        {steamID, recent && recent->intValue() == 1, stamp ? stamp->intValue().value_or(0) : 0});
  }
  if (accounts.empty()) return std::nullopt;
  const Account* chosen = nullptr;
  // The first account marked as most recent wins. Only when none is marked does the latest
  // timestamp decide, and a tie there goes to the earlier entry.
  for (const auto& account : accounts) {
    if (account.mostRecent) {
      chosen = &account;
      break;
    }
  }
  if (!chosen) {
    chosen = &accounts.front();
    for (const auto& account : accounts) {
      if (account.timestamp > chosen->timestamp) chosen = &account;
    }
  }
  // The lower 32 bits are the account number that names the folder under "userdata": 2^32 + 42
  // gives "42".
  return std::to_string(chosen->steamID % (std::uint64_t{1} << 32));
}

std::optional<fs::path> localConfigURL(const fs::path& bottle) {
  const fs::path steam = steamFolderURL(bottle);
  const fs::path userdata = steamItem(steam, {"userdata"});
  std::error_code error;
  if (auto account = mostRecentAccount(steamItem(steam, {"config", "loginusers.vdf"}))) {
    fs::path file = steamItem(userdata, {*account, "config", "localconfig.vdf"});
    // An account whose settings file doesn't exist isn't the end: the search goes on with the most
    // recently changed file of any account.
    if (fs::is_regular_file(file, error)) return file;
  }

  std::vector<std::string> names;
  // by-path: Wine's tree inside a bottle
  for (fs::directory_iterator it(userdata, error), end; !error && it != end; it.increment(error)) {
    std::string name = it->path().filename().string();
    // Account folders are plain numbers, so other names are passed over, and so is "0".
    const bool digits = !name.empty() && name.find_first_not_of("0123456789") == std::string::npos;
    if (digits && name != "0") names.push_back(std::move(name));
  }
  // The listing's order is the file system's; sorting makes "the first of equals" stable.
  std::sort(names.begin(), names.end());
  std::optional<fs::path> newest;
  std::optional<Stat> newestStat;
  for (const auto& name : names) {
    fs::path file = steamItem(userdata / name, {"config", "localconfig.vdf"});
    auto facts = statOf(file);
    if (!facts) continue;
    // Seconds are compared first and nanoseconds break the tie. Being strictly newer is required,
    // so of two equal files the first in sorted order stays.
    if (!newestStat || std::pair(facts->seconds, facts->nanoseconds) >
                           std::pair(newestStat->seconds, newestStat->nanoseconds)) {
      newest = std::move(file);
      newestStat = facts;
    }
  }
  return newest;
}

namespace Cache {

namespace {
// One file's tree with the facts it was read under. A caller's shared pointer keeps its tree alive
// after another file takes this place.
struct Last {
  fs::path path;
  Stat stat;
  std::shared_ptr<const KV> root;
};
// Guards last.
std::mutex lock;
std::optional<Last> last;
}  // namespace

// Looks in memory only, apart from asking for the file's size and time. Null means the tree would
// have to be parsed, or the file isn't there.
std::shared_ptr<const KV> parsed(const fs::path& file) {
  auto facts = statOf(file);
  if (!facts) return nullptr;
  std::scoped_lock guard(lock);
  if (last && last->path == file && last->stat == *facts) return last->root;
  return nullptr;
}

std::shared_ptr<const KV> root(const fs::path& file) {
  // Taken before the file is read. If Steam rewrites it in between, the stored facts are the older
  // ones, the next call sees a difference and reads again.
  auto facts = statOf(file);
  if (!facts) return nullptr;
  // Held while parsing too, so a second thread asking for the same file waits and gets the stored
  // tree instead of parsing it again.
  std::scoped_lock guard(lock);
  if (last && last->path == file && last->stat == *facts) return last->root;
  auto tree = KeyValues::read(file);
  if (!tree) return nullptr;
  // Shared, not copied: a large account's tree is tens of megabytes.
  last = Last{file, *facts, std::make_shared<const KV>(std::move(*tree))};
  return last->root;
}

}  // namespace Cache

// Nothing when there is no settings file or it doesn't parse; "" when the app simply has no
// options.
std::optional<std::string> read(std::int64_t appID, const fs::path& bottle) {
  auto file = localConfigURL(bottle);
  if (!file) return std::nullopt;
  auto tree = Cache::root(*file);
  if (!tree) return std::nullopt;
  return optionsIn(*tree, appID);
}

// Without a settings file there is nothing to parse, so the answer is a Known without a text.
// Nothing at all means the file exists but its current version isn't in memory, and read() would
// have to parse it.
std::optional<Known> readWithoutParsing(std::int64_t appID, const fs::path& bottle) {
  auto file = localConfigURL(bottle);
  if (!file) return Known{};
  auto tree = Cache::parsed(*file);
  if (!tree) return std::nullopt;
  return Known{optionsIn(*tree, appID)};
}

std::optional<std::string> readFrom(std::int64_t appID, std::string_view data) {
  auto tree = KeyValues::parse(data);
  if (!tree) return std::nullopt;
  return optionsIn(*tree, appID);
}

std::optional<std::string> edited(std::string_view options, std::int64_t appID,
                                  std::string_view data) {
  if (!KeyValues::parse(data)) return std::nullopt;
  const std::string value = entryValue(options);
  const std::string token = KeyValues::quoted(value);
  // One carriage return anywhere makes the added lines end in "\r\n", to match a file written that
  // way.
  const std::string_view lineBreak = data.find('\r') != std::string_view::npos ? "\r\n" : "\n";

  std::optional<std::string> result;
  auto entry = KeyValues::place(entryPath(appID), data);
  auto app = KeyValues::place(appPath(appID), data);
  // An entry that is an object, or an app that is a text, has no place for the value: a
  // second key beside it would read back only for the empty text and pile up on every write.
  if (entry && std::holds_alternative<KeyValues::Place::Object>(entry->where)) return std::nullopt;
  if (app && std::holds_alternative<KeyValues::Place::String>(app->where)) return std::nullopt;
  const std::vector<std::string> apps(appsPath.begin(), appsPath.end());
  auto appsObject = KeyValues::place(apps, data);
  // From the most specific place to the least: replace the existing text, add a line to the app's
  // object, or add a whole object for the app under "apps". Without an "apps" object there is no
  // result.
  if (entry && std::holds_alternative<KeyValues::Place::String>(entry->where)) {
    const auto range = std::get<KeyValues::Place::String>(entry->where).range;
    result = std::string(data.substr(0, range.start)) + token + std::string(data.substr(range.end));
  } else if (app && std::holds_alternative<KeyValues::Place::Object>(app->where)) {
    const auto& object = std::get<KeyValues::Place::Object>(app->where);
    const std::string line = tabs(object.depth + 1) + "\"LaunchOptions\"\t\t" + token;
    result = insertedInto(data, object.inside, line, lineBreak, object.depth);
  } else if (appsObject && std::holds_alternative<KeyValues::Place::Object>(appsObject->where)) {
    const auto& object = std::get<KeyValues::Place::Object>(appsObject->where);
    const std::int64_t b = object.depth;
    std::string block = tabs(b + 1) + KeyValues::quoted(std::to_string(appID));
    block += std::string(lineBreak) + tabs(b + 1) + "{";
    block += std::string(lineBreak) + tabs(b + 2) + "\"LaunchOptions\"\t\t" + token;
    block += std::string(lineBreak) + tabs(b + 1) + "}";
    result = insertedInto(data, object.inside, block, lineBreak, b);
  }
  // The new text must parse and give back exactly the trimmed value. Otherwise nothing is returned
  // and write() leaves the file alone.
  if (!result || readFrom(appID, *result) != value) return std::nullopt;
  return result;
}

// Throws Error when no settings file is found or the edit isn't possible, and a filesystem_error
// when the file can't be read.
void write(std::string_view options, std::int64_t appID, const fs::path& bottle) {
  auto file = localConfigURL(bottle);
  if (!file) throw Error(Problem::noAccount);
  const std::vector<std::uint8_t> bytes = readForWrite(*file);
  // A view into `bytes`, which therefore has to live until the log line at the end.
  const std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  auto changed = edited(options, appID, data);
  if (!changed) throw Error(Problem::unreadable);
  // An unchanged text leaves both the file and the earlier backup as they are.
  if (*changed == data) return;

  // A failed backup doesn't stop the change: the edit itself was read back.
  fs::path backup = *file;
  backup += backupSuffix;
  std::error_code ignored;
  // copy_file doesn't overwrite by default, so the previous backup has to go first. Only the state
  // before the latest change is kept.
  Paths::removeFileAt(backup, ignored);
  fs::copy_file(*file, backup, ignored);  // by-path: Wine's tree inside a bottle

  // The cached tree needs no clearing: the new file's size or time differs, so the next read
  // parses it again.
  AtomicWrite::write(*file, *changed);  // by-path: Wine's tree inside a bottle
  Log::info("library", "steam.launch-options",
            {{"app", appID},
             {"before", switchKeys(readFrom(appID, data).value_or(""))},
             {"after", switchKeys(options)}});
}

}  // namespace ombrel::SteamLaunchOptions
