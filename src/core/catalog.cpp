/*
 * Serves the tuning profiles in force, checks lists of them and exports them as JSON. profiles()
 * asks the provider that was set, or else falls back to the bundled file, which is parsed once;
 * the lookups by id and of main profiles go through it. Callers share a constant list by shared
 * pointer, so a list in use outlives its replacement. validate() and the export work only on the
 * list they are given.
 */
#include "core/catalog.h"

#include <mutex>
#include <nlohmann/json.hpp>
#include <set>

#include "base/brand.h"
#include "base/unicode.h"
#include "base/whole_file.h"
#include "core/profile_pack.h"
#include "platform/resource_folder.h"

namespace ombrel::Catalog {

namespace {

using nlohmann::json;

// The app carries no translations yet, so its language is English.
constexpr std::string_view kAppLanguage = "en";

struct ProviderSlot {
  // Guards provider.
  std::mutex mutex;
  Provider provider;
};

// A function-local static is built on first use, so a provider can be set even while other static
// objects are still being initialised.
ProviderSlot& slot() {
  static ProviderSlot instance;
  return instance;
}

// Adds "<label> used twice: <value>" for every repeat of a value already met.
template <class T, class Describe>
void reportRepeats(const std::vector<T>& values, std::string_view label, Describe&& describe,
                   std::vector<std::string>& problems) {
  // Each further occurrence is reported, not each value: 7, 7, 7 gives two messages. Messages
  // follow the order of the input, not that of the set.
  std::set<T> met;
  for (const T& value : values) {
    if (!met.insert(value).second) {
      problems.push_back(std::string(label) + " used twice: " + describe(value));
    }
  }
}

// Keeps order and length, which validate() relies on when it compares two lists.
std::vector<std::string> lowercased(const std::vector<std::string>& names) {
  std::vector<std::string> lower;
  lower.reserve(names.size());
  for (const std::string& name : names) lower.push_back(Unicode::lowercased(name));
  return lower;
}

// A program name must stay one item of a Wine list and one dxmt.conf section header.
bool isListableExe(const std::string& name) {
  // Letter case doesn't matter, so GAME.EXE passes; bin/game.exe fails the next test because it
  // holds a separator.
  if (!Unicode::lowercased(name).ends_with(".exe")) return false;
  if (name.find_first_of("/\\;,[]") != std::string::npos) return false;
  return !Unicode::hasControlCharacters(name);
}

// The text after the last "/" or backslash, ignoring empty parts; the whole text when
// nothing else remains.
std::string lastComponent(const std::string& path) {
  std::string last;
  std::size_t start = 0;
  // For bin\run.exe/ the rounds find "bin", then "run.exe", then an empty part that leaves
  // "run.exe" in place. A missing separator makes end the text's size, so the last part is taken
  // too and start then passes the size, which ends the loop.
  while (start <= path.size()) {
    std::size_t end = std::min(path.find_first_of("/\\", start), path.size());
    if (end > start) last = path.substr(start, end - start);
    start = end + 1;
  }
  return last.empty() ? path : last;
}

// The catalog's files are the app's own resources, a few kilobytes each.
std::optional<std::string> readFile(const std::filesystem::path& path) {
  constexpr std::uint64_t maxCatalogFileBytes = 16 * 1024 * 1024;
  return readWholeFileText(path, maxCatalogFileBytes);
}

}  // namespace

Profiles profiles() {
  Provider provider;
  {
    std::scoped_lock lock(slot().mutex);
    // The provider is copied under the lock but called after its release, so a slow provider
    // blocks nobody and one that calls setProvider() doesn't deadlock.
    provider = slot().provider;
  }
  Profiles list = provider ? provider() : bundledProfiles();
  // A provider may return null; an empty list takes its place so that callers can dereference the
  // result unchecked.
  if (!list) list = std::make_shared<const std::vector<TuningProfile>>();
  return list;
}

// Returns a copy, which stays valid after the list is replaced.
std::optional<TuningProfile> profile(std::string_view id) {
  // Held for the loop: a catalogue update may replace the list meanwhile.
  const Catalog::Profiles inForce = profiles();
  for (const TuningProfile& p : *inForce) {
    if (p.id == id) return p;
  }
  return std::nullopt;
}

std::vector<TuningProfile> primaryProfiles() {
  std::vector<TuningProfile> main;
  // Held for the loop: a catalogue update may replace the list meanwhile.
  const Catalog::Profiles inForce = profiles();
  for (const TuningProfile& p : *inForce) {
    if (!p.variantOf) main.push_back(p);
  }
  return main;
}

void setProvider(Provider provider) {
  std::scoped_lock lock(slot().mutex);
  slot().provider = std::move(provider);
}

std::optional<std::filesystem::path> bundledFile() {
  std::string shareName;
  for (char c : std::string_view(Brand::folderName)) {
    // Only A to Z are changed, so the folder name doesn't depend on the process's locale.
    shareName += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  std::optional<std::filesystem::path> folder = ResourceFolder::find(shareName);
  if (!folder) return std::nullopt;
  std::filesystem::path file = *folder / "catalog" / "profiles.json";
  std::error_code error;
  // The error_code overload turns a failed file check into false instead of an exception, so an
  // unreadable place counts as no file.
  if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
  return file;
}

Profiles bundledProfiles() {
  // The first call reads the file and later calls share that list, so a file changed meanwhile
  // isn't noticed. An exception other than Invalid leaves the static uninitialised, and the next
  // call tries again.
  static const Profiles bundled = [] {
    std::vector<TuningProfile> games;
    if (std::optional<std::filesystem::path> file = bundledFile()) {
      if (std::optional<std::string> data = readFile(*file)) {
        try {
          games = ProfilePack::fromData(*data, kAppLanguage).games;
        } catch (const ProfilePack::Invalid&) {
          // A refused file counts as no catalog, as a missing one does.
        }
      }
    }
    return std::make_shared<const std::vector<TuningProfile>>(std::move(games));
  }();
  return bundled;
}

std::vector<std::string> validate(const std::vector<TuningProfile>& list) {
  std::vector<std::string> problems;
  // Points into list, so it is valid only while that list stays unchanged.
  std::vector<const TuningProfile*> mains;
  for (const TuningProfile& p : list) {
    if (!p.variantOf) mains.push_back(&p);
  }

  std::vector<std::string> ids;
  // Ids must be unique across variants as well, unlike the values gathered from the main profiles
  // below.
  for (const TuningProfile& p : list) ids.push_back(p.id);
  std::vector<std::int64_t> numbers;
  std::vector<std::int64_t> steamAppIDs;
  std::vector<std::string> exeNames;
  // Variants are left out because they must share their main profile's number and programs;
  // counting them would report every correct variant as a repeat.
  for (const TuningProfile* p : mains) {
    numbers.push_back(p->number);
    steamAppIDs.insert(steamAppIDs.end(), p->match.steamAppIDs.begin(), p->match.steamAppIDs.end());
    // Lowercased before the comparison, so Game.exe and game.exe count as the same program, also
    // within one profile.
    for (const std::string& name : lowercased(p->match.exeNames)) exeNames.push_back(name);
  }
  auto asText = [](const std::string& text) { return text; };
  auto asDecimal = [](std::int64_t number) { return std::to_string(number); };
  reportRepeats(ids, "id", asText, problems);
  reportRepeats(numbers, "number", asDecimal, problems);
  reportRepeats(steamAppIDs, "Steam app id", asDecimal, problems);
  reportRepeats(exeNames, "exe", asText, problems);

  for (const TuningProfile& p : list) {
    if (!p.variantOf) continue;
    const std::string& mainID = *p.variantOf;
    const TuningProfile* main = nullptr;
    // Only main profiles are candidates, so a variant that names another variant ends up with the
    // message below.
    for (const TuningProfile* candidate : mains) {
      if (candidate->id == mainID) {
        main = candidate;
        break;
      }
    }
    if (main == nullptr) {
      problems.push_back(p.id + " is a variant of " + mainID + ", which isn’t in the catalog");
      continue;
    }
    // Two absent stores compare equal, so a variant and a main profile that both lack one are
    // reported too.
    if (p.home == main->home) problems.push_back(p.id + " has the same store as " + mainID);
    if (p.number != main->number) {
      problems.push_back(p.id + " doesn’t have " + mainID + "’s number");
    }
    // Letter case is ignored but order counts: a.exe, b.exe against b.exe, a.exe is reported.
    if (lowercased(p.match.exeNames) != lowercased(main->match.exeNames)) {
      problems.push_back(p.id + " runs other programs than " + mainID);
    }
  }

  for (const TuningProfile& p : list) {
    if (p.match.exeNames.empty()) {
      problems.push_back(p.id + " has no exe");
      continue;
    }
    for (const std::string& name : p.match.exeNames) {
      if (!isListableExe(name)) {
        problems.push_back(p.id + ": " + name + " can’t go in a Wine list or a dxmt.conf section");
      }
    }
    if (!p.launchExe) continue;
    // launchExe may carry folders while the process names are bare, so only its last part is
    // compared.
    std::string launcher = lastComponent(*p.launchExe);
    for (const std::string& name : p.match.exeNames) {
      if (Unicode::equalIgnoringCase(launcher, name)) {
        problems.push_back(p.id + ": the launcher " + launcher + " is listed as a process");
        // One message per profile is enough, even if several names match.
        break;
      }
    }
  }
  return problems;
}

// Flattens a profile for export: enum values become their raw text, and settings nested under
// match and defaults move to the top level.
ExportedGame::ExportedGame(const TuningProfile& profile)
    : id(profile.id),
      number(profile.number),
      title(profile.title),
      support(rawValue(profile.support)),
      exeNames(profile.match.exeNames),
      installCheck(profile.match.installHint),
      launchExe(profile.launchExe),
      launchArguments(profile.launchArguments),
      online(rawValue(profile.online)),
      antiCheat(profile.antiCheat),
      note(profile.note),
      caveat(profile.caveat),
      minimumMemoryGB(profile.minimumMemoryGB),
      rawMouse(profile.defaults.rawMouse),
      hideDX12(profile.defaults.hideDX12),
      searchTerms(profile.searchTerms) {
  if (profile.home) store = std::string(rawValue(*profile.home));
  // Only the first Steam app id is exported; front() needs the check for an empty list.
  if (!profile.match.steamAppIDs.empty()) steamAppID = profile.match.steamAppIDs.front();
  if (profile.lastTested) {
    lastTested = LastTested{profile.lastTested->date, profile.lastTested->ombrelVersion,
                            profile.lastTested->engine};
  }
}

Export makeExport(const std::vector<TuningProfile>& list) {
  Export record;
  record.games.reserve(list.size());
  for (const TuningProfile& p : list) record.games.emplace_back(p);
  return record;
}

std::string exportJSON(const std::vector<TuningProfile>& list) {
  // The conversion finds the to_json() overloads below through argument-dependent lookup, so they
  // must stay in this namespace. nlohmann's default object type keeps keys sorted, so the order of
  // the assignments there doesn't affect the output.
  return json(makeExport(list)).dump(2);
}

namespace {

template <class T>
void writeOptional(json& object, const char* key, const std::optional<T>& value) {
  // An absent value leaves no key at all rather than a null, so readers must test for the key.
  if (value) object[key] = *value;
}

}  // namespace

void to_json(json& out, const ExportedGame::LastTested& lastTested) {
  out = json::object();
  out["date"] = lastTested.date;
  out["ombrelVersion"] = lastTested.ombrelVersion;
  out["engine"] = lastTested.engine;
}

void to_json(json& out, const ExportedGame& game) {
  // Starts from a fresh object, so nothing that out held before remains.
  out = json::object();
  out["id"] = game.id;
  out["number"] = game.number;
  out["title"] = game.title;
  writeOptional(out, "store", game.store);
  out["support"] = game.support;
  writeOptional(out, "steamAppID", game.steamAppID);
  out["exeNames"] = game.exeNames;
  writeOptional(out, "installCheck", game.installCheck);
  writeOptional(out, "launchExe", game.launchExe);
  out["launchArguments"] = game.launchArguments;
  out["online"] = game.online;
  writeOptional(out, "antiCheat", game.antiCheat);
  out["note"] = game.note;
  writeOptional(out, "caveat", game.caveat);
  out["minimumMemoryGB"] = game.minimumMemoryGB;
  out["rawMouse"] = game.rawMouse;
  out["hideDX12"] = game.hideDX12;
  out["searchTerms"] = game.searchTerms;
  // The nested record is converted by its own to_json() overload above.
  writeOptional(out, "lastTested", game.lastTested);
}

void to_json(json& out, const Export& record) {
  out = json::object();
  out["schema"] = record.schema;
  // Converts each game through the overload above and writes an empty array when there are none.
  out["games"] = record.games;
}

}  // namespace ombrel::Catalog
