/*
 * Works out the tuning profiles in force and the support level for each Steam app ID. The feed's
 * verified pack wins over the profile file on disk; the chosen pack then loses tuning that doesn't
 * fit the engine version and takes safety overrides from the compatibility database. Two
 * process-wide caches hold the parsed file and the finished games, keyed by file stamps, language,
 * engine version and the feed's own keys, so a change in one of these leads to a new key.
 * Overloads without arguments read the live inputs and pass them on.
 */
#include "compat/catalog_store.h"

#include <limits>

#include "base/whole_file.h"
#include "core/app_language.h"
#include "engine/engine_release.h"
#include "engine/feed_item.h"
#include "engine/runtime_memo.h"

namespace ombrel::CatalogStore {

namespace {

// A missing bound leaves that side open. The arguments swap places between the two checks: min is
// compared against the engine, then the engine against max.
bool outOfRange(const StringMap& engines, const std::vector<std::int64_t>& engine) {
  if (auto min = engines.find("min");
      min != engines.end() && compareVersionParts(versionParts(min->second), engine)) {
    return true;
  }
  auto max = engines.find("max");
  return max != engines.end() && compareVersionParts(engine, versionParts(max->second));
}

// Only keys present in the entry can change the profile. A wrongly typed flag or an unknown online
// value leaves the old one standing.
void applySafety(TuningProfile& profile, const StrictJSON& entry) {
  if (const StrictJSON* flag = entry.member("watchedByAntiCheat")) {
    if (std::optional<bool> value = flag->boolValue()) profile.watchedByAntiCheat = *value;
  }
  if (const StrictJSON* online = entry.member("online")) {
    if (const std::string* text = online->stringValue()) {
      if (std::optional<OnlinePlay> value = online_play::fromRaw(*text)) profile.online = *value;
    }
  }
  // Unlike the flag above, a present key always overwrites here: null or another non-string clears
  // the text. The same goes for onlineLine.
  if (const StrictJSON* antiCheat = entry.member("antiCheat")) {
    const std::string* text = antiCheat->stringValue();
    profile.antiCheat = text ? std::optional<std::string>(*text) : std::nullopt;
  }
  if (const StrictJSON* line = entry.member("onlineLine")) {
    const std::string* text = line->stringValue();
    profile.onlineLine = text ? std::optional<std::string>(*text) : std::nullopt;
  }
  // Null removes the notice and an object replaces it only when all three texts are strings;
  // anything else keeps the profile's own notice.
  if (const StrictJSON* notice = entry.member("installNotice")) {
    if (notice->isNull()) {
      profile.installNotice.reset();
    } else if (notice->objectValue()) {
      const StrictJSON* title = notice->member("title");
      const StrictJSON* message = notice->member("message");
      const StrictJSON* confirm = notice->member("confirm");
      if (title && title->stringValue() && message && message->stringValue() && confirm &&
          confirm->stringValue()) {
        profile.installNotice = TuningProfile::Notice{
            *title->stringValue(), *message->stringValue(), *confirm->stringValue()};
      }
    }
  }
}

bool appliesTo(const StrictJSON& entry, const TuningProfile& profile, std::int64_t revision) {
  const StrictJSON* id = entry.member("id");
  if (id == nullptr || id->stringValue() == nullptr || *id->stringValue() != profile.id) {
    return false;
  }
  // An entry holds until a newer pack supersedes it: with the pack at revision 12, entries at 12
  // or 13 apply and 11 doesn't. A missing or unreadable revision counts as 0.
  const StrictJSON* entryRevision = entry.member("revision");
  std::int64_t value = entryRevision ? entryRevision->intValue().value_or(0) : 0;
  return value >= revision;
}

}  // namespace

BaselineKey BaselineKey::current(const std::optional<std::filesystem::path>& file,
                                 std::string_view language) {
  BaselineKey key;
  key.language = std::string(language);
  if (file) {
    key.stamp = FileStamp::of(*file);
    // The path is set only along with a stamp, so a file that can't be stamped gives a key without
    // a path, and readResource then returns none without opening anything.
    if (key.stamp) key.path = file->string();
  }
  return key;
}

Inputs Inputs::live() {
  return Inputs{.feed = CatalogFeed::shared(),
                .language = RegionLanguage::appLanguageCode(),
                .engine = RuntimeMemo::shared()->engineVersion(),
                .resourceFile = bundledURL(),
                .bundled = &CompatDB::bundled()};
}

std::optional<std::filesystem::path> bundledURL() { return Catalog::bundledFile(); }

std::optional<ProfilePack> readResource(const BaselineKey& key) {
  if (!key.path) return std::nullopt;
  std::optional<std::string> data =
      readWholeFileText(*key.path, std::numeric_limits<std::uint64_t>::max());
  if (!data) return std::nullopt;
  try {
    return ProfilePack::fromData(*data, key.language, std::numeric_limits<std::int64_t>::max());
  } catch (const std::exception&) {
    // A refused file counts as no catalog, as a missing one does.
    return std::nullopt;
  }
}

StampedCache<BaselineKey, std::optional<ProfilePack>>& resourceCache() {
  static StampedCache<BaselineKey, std::optional<ProfilePack>> cache;
  return cache;
}

StampedCache<GamesKey, Games>& gamesCache() {
  static StampedCache<GamesKey, Games> cache;
  return cache;
}

namespace {

std::optional<ProfilePack> resourcePackUnder(const BaselineKey& key) {
  return resourceCache().value(key, [&key] { return readResource(key); });
}

}  // namespace

std::optional<ProfilePack> resourcePack(const Inputs& inputs) {
  return resourcePackUnder(BaselineKey::current(inputs.resourceFile, inputs.language));
}
std::optional<ProfilePack> resourcePack() { return resourcePack(Inputs::live()); }

std::optional<ProfilePack> currentPack(const Inputs& inputs) {
  if (inputs.feed) {
    if (std::optional<ProfilePack> fromFeed = inputs.feed->pack(inputs.language).pack) {
      return fromFeed;
    }
  }
  return resourcePack(inputs);
}
std::optional<ProfilePack> currentPack() { return currentPack(Inputs::live()); }

// The key has to cover every input the lambda uses; a new input left out of it could let an old
// result be served after that input changed.
Games games(const Inputs& inputs) {
  // Not owned: the inputs' database outlives this call, and nothing keeps the pointer.
  std::shared_ptr<const CompatDB> bundled(std::shared_ptr<const CompatDB>(),
                                          inputs.bundled ? inputs.bundled : &CompatDB::empty());
  CatalogFeed::Pack feedPack =
      inputs.feed ? inputs.feed->pack(inputs.language) : NoCatalogFeed().pack(inputs.language);
  // The fallback must not be null, since its revision is read for the key; that is why an absent
  // database becomes the empty one above.
  CatalogFeed::Compat compat =
      inputs.feed ? inputs.feed->compat(bundled) : NoCatalogFeed().compat(bundled);
  GamesKey key{.pack = feedPack.key,
               .baseline = BaselineKey::current(inputs.resourceFile, inputs.language),
               .engine = inputs.engine,
               .compat = compat.key};
  return gamesCache().value(key, [&] {
    // Moving the pack out is fine because its key was already copied into the games key. The file
    // is read only when the feed has no pack.
    std::optional<ProfilePack> pack =
        feedPack.pack ? std::move(feedPack.pack) : resourcePackUnder(key.baseline);
    Games result;
    if (pack) {
      result.games = std::make_shared<const std::vector<TuningProfile>>(
          adjusted(std::move(pack->games), pack->revision, inputs.engine, compat.db->safety));
    }
    for (const TuningProfile& profile : *result.games) {
      for (std::int64_t appID : profile.match.steamAppIDs) {
        // The first profile listing an app ID decides its support; later duplicates don't replace
        // it.
        result.support.try_emplace(appID, profile.support);
      }
    }
    return result;
  });
}
Games games() { return games(Inputs::live()); }

Catalog::Profiles currentProfiles(const Inputs& inputs) { return games(inputs).games; }
Catalog::Profiles currentProfiles() { return currentProfiles(Inputs::live()); }

std::optional<Support> support(std::int64_t steamAppID, const Inputs& inputs) {
  Games current = games(inputs);
  auto found = current.support.find(steamAppID);
  if (found == current.support.end()) return std::nullopt;
  return found->second;
}
std::optional<Support> support(std::int64_t steamAppID) {
  return support(steamAppID, Inputs::live());
}

std::vector<TuningProfile> adjusted(std::vector<TuningProfile> profiles, std::int64_t revision,
                                    const std::optional<std::string>& engine,
                                    const std::vector<StrictJSON>& safety) {
  // With no known engine version the range check is skipped and all tuning stays.
  if (engine) {
    const std::vector<std::int64_t> parts = versionParts(*engine);
    for (TuningProfile& profile : profiles) {
      if (profile.engines && outOfRange(*profile.engines, parts)) {
        // Its notes, tips and launch settings still hold; only the tuning does not.
        profile.defaults = GameSettings::Defaults();
        profile.environment.clear();
      }
    }
  }
  // Entries apply in database order, so when two match a profile and set the same field, the later
  // one wins.
  for (TuningProfile& profile : profiles) {
    for (const StrictJSON& entry : safety) {
      if (appliesTo(entry, profile, revision)) applySafety(profile, entry);
    }
  }
  return profiles;
}

void install() {
  // Live inputs are gathered anew each time the provider runs, so it follows feed, language and
  // engine changes without being installed again.
  Catalog::setProvider([] { return currentProfiles(); });
}

}  // namespace ombrel::CatalogStore
