// Which tuning profiles are in force: the feed's verified pack when it holds one, else the
// app's own catalog file, fitted to the engine in use and patched by the safety entries of
// the compatibility database in force. The result is kept under the stamps of everything it
// was made from, so it is worked out again only when a file, the app's language or the
// engine in use changes. Nothing here fails: what can't be read counts as absent.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_stamp.h"
#include "base/strict_json.h"
#include "compat/catalog_feed.h"
#include "compat/compat_db.h"
#include "core/catalog.h"
#include "core/profile_pack.h"

namespace ombrel::CatalogStore {

// The app's own catalog file and the language it is read in.
struct BaselineKey {
  std::optional<std::string> path;  // none when the file doesn't exist
  std::optional<FileStamp> stamp;
  std::string language;

  // The key of the file now.
  static BaselineKey current(const std::optional<std::filesystem::path>& file,
                             std::string_view language);
  bool operator==(const BaselineKey&) const = default;
};

struct GamesKey {
  CatalogFeed::PackKey pack;
  BaselineKey baseline;
  std::optional<std::string> engine;  // the version in use; none without a usable engine
  CatalogFeed::CompatKey compat;
  bool operator==(const GamesKey&) const = default;
};

struct Games {
  // The profiles in force, never null.
  Catalog::Profiles games = std::make_shared<const std::vector<TuningProfile>>();
  // Every Steam app id a profile lists, to that profile's support level.
  std::map<std::int64_t, Support> support;
};

// What the store works from; the overloads without inputs gather the live ones.
struct Inputs {
  std::shared_ptr<const CatalogFeed> feed;
  std::string language;
  std::optional<std::string> engine;
  // The app's own catalog file; none when the app has none.
  std::optional<std::filesystem::path> resourceFile;
  // The app's own compatibility database, which the feed's copies must beat.
  const CompatDB* bundled = nullptr;

  // The shared feed, the app's language, the engine in use, catalog/profiles.json and the
  // database of the app's resources.
  static Inputs live();
};

// catalog/profiles.json in the app's resources; none when the file doesn't exist.
std::optional<std::filesystem::path> bundledURL();

// The file of the key, read with the largest app build (so its "minimumApp" never refuses
// it) in the key's language; none when there is no file, it can't be read or it is refused.
std::optional<ProfilePack> readResource(const BaselineKey& key);

// The app's own pack, read again only when its stamp or the language changes.
std::optional<ProfilePack> resourcePack(const Inputs& inputs);
std::optional<ProfilePack> resourcePack();

// The pack in force as read, before any fitting: the feed's, else the app's own.
std::optional<ProfilePack> currentPack(const Inputs& inputs);
std::optional<ProfilePack> currentPack();

Games games(const Inputs& inputs);
Games games();

Catalog::Profiles currentProfiles(const Inputs& inputs);
Catalog::Profiles currentProfiles();

// The level of the profile in force that lists the app id.
std::optional<Support> support(std::int64_t steamAppID, const Inputs& inputs);
std::optional<Support> support(std::int64_t steamAppID);

// Profiles out of the engine's "min"/"max" range lose their tuning (built-in defaults, no
// environment); then the safety entries for each profile whose revision is at least the
// pack's apply in database order, a later one overriding an earlier one.
std::vector<TuningProfile> adjusted(std::vector<TuningProfile> profiles, std::int64_t revision,
                                    const std::optional<std::string>& engine,
                                    const std::vector<StrictJSON>& safety);

// The two process-wide caches, each holding one key and its value.
StampedCache<BaselineKey, std::optional<ProfilePack>>& resourceCache();
StampedCache<GamesKey, Games>& gamesCache();

// Makes Catalog::profiles() answer with currentProfiles(); the app calls it once.
void install();

}  // namespace ombrel::CatalogStore
