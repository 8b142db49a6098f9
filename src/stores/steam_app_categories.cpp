/*
 * Finds the category numbers of a Steam game in the appinfo.vdf of its bottle and remembers them.
 * Each file's entry holds a stamp of the version read, the apps found in it and the apps known to
 * be absent, while files that don't exist are kept in a separate set. A loading call to categories
 * fills these, a call without loading reads only memory, and needsLoading tells whether a load is
 * still due. The two locks are never held together, and the file is read with neither held.
 */
#include "stores/steam_app_categories.h"

#include <charconv>

#include "base/unicode.h"
#include "bottles/steam_categories_lookup.h"
#include "core/game.h"
#include "core/paths.h"
#include "core/steam_category_sets.h"
#include "formats/appinfo.h"
#include "formats/kv.h"
#include "stores/steam_folder.h"

namespace ombrel {

namespace fs = std::filesystem;

namespace {

struct Asked {
  std::int64_t appID;
  // The key of the file in the caches: the plain path, worked out without the disk.
  std::string key;
  BottleID bottle;
};

// Gives none for a game of another store or without an app id; categories then answers none and
// needsLoading false.
std::optional<Asked> asked(const Game& game) {
  if (game.store != Store::steam || !game.steamAppID) return std::nullopt;
  const fs::path file =
      SteamDiscovery::steamFolderURL(Paths::bottle(game.bottle)) / "appcache" / "appinfo.vdf";
  return Asked{*game.steamAppID, file.string(), game.bottle};
}

}  // namespace

const SteamAppCategories::Categories& SteamAppCategories::online() {
  return SteamCategorySets::onlinePlay();
}

const SteamAppCategories::Categories& SteamAppCategories::competitive() {
  return SteamCategorySets::antiCheatOrPvP();
}

// A key "category_22" with value 1 adds 22; "category_" and "category_2x" are skipped. An app
// without the node gives an empty set, which differs from the none given for an unknown app.
SteamAppCategories::Categories SteamAppCategories::categories(const KV& appInfo) {
  Categories found;
  const KV* node = appInfo.lookup({"common", "category"});
  if (!node || !node->isObject()) return found;
  for (const auto& child : node->entries()) {
    const std::string key = Unicode::lowercased(child.key);
    constexpr std::string_view prefix = "category_";
    if (!key.starts_with(prefix) || key.size() == prefix.size()) continue;
    std::int64_t number = 0;
    const char* first = key.data() + prefix.size();
    const char* last = key.data() + key.size();
    const auto [end, error] = std::from_chars(first, last, number);
    if (error != std::errc() || end != last) continue;
    // A value that is not a number still counts; only a plain 0 turns the category off.
    if (child.value.intValue() == 0) continue;
    found.insert(number);
  }
  return found;
}

std::optional<SteamAppCategories::Categories> SteamAppCategories::categories(const Game& game,
                                                                             bool load) const {
  auto question = asked(game);
  if (!question) return std::nullopt;
  // When fixed_ is set it is the only source: neither the caches nor the disk are consulted, and
  // an app not in it gives none.
  if (fixed_) {
    auto found = fixed_->find(question->appID);
    if (found == fixed_->end()) return std::nullopt;
    return found->second;
  }
  // The stamp is not compared here, so the answer is that of the last load, even if the file has
  // changed since.
  if (!load) {
    std::scoped_lock lock(filesLock_);
    auto file = files_.find(question->key);
    if (file == files_.end()) return std::nullopt;
    auto app = file->second.apps.find(question->appID);
    if (app == file->second.apps.end()) return std::nullopt;
    return app->second;
  }

  // Steam's own folder names, in whatever letter case this install has them.
  const fs::path real = SteamDiscovery::steamItem(
      SteamDiscovery::steamFolderURL(Paths::bottle(question->bottle)), {"appcache", "appinfo.vdf"});
  // Taken before the file is read. If the file changes during the read, the result is stored under
  // the older stamp and the next load reads again.
  auto stamp = FileStamp::of(real);
  if (!stamp) {
    {
      // Forgets the old answers so that calls without loading stop giving them; the note in
      // missing_ below keeps needsLoading from asking again for a file that isn't there.
      std::scoped_lock lock(filesLock_);
      files_.erase(question->key);
    }
    std::scoped_lock lock(missingLock_);
    missing_.insert(question->key);
    return std::nullopt;
  }
  {
    std::scoped_lock lock(missingLock_);
    missing_.erase(question->key);
  }
  {
    std::scoped_lock lock(filesLock_);
    auto file = files_.find(question->key);
    // Answers count only for the same version of the file. Known absences are remembered too, or
    // each question about such an app would parse the whole file again.
    if (file != files_.end() && file->second.stamp == *stamp) {
      if (auto app = file->second.apps.find(question->appID); app != file->second.apps.end()) {
        return app->second;
      }
      if (file->second.absent.contains(question->appID)) return std::nullopt;
    }
  }

  std::optional<Categories> result;
  // The file's ids are 32-bit: without this check 4294967296 would be cast to 0 and looked up as
  // another app.
  const bool fits = question->appID >= 0 && question->appID <= UINT32_MAX;
  if (auto info = fits ? AppInfoVDF::read(real) : std::nullopt) {
    if (auto app = info->app(static_cast<std::uint32_t>(question->appID))) {
      result = categories(app->info);
    }
  }

  std::scoped_lock lock(filesLock_);
  auto [file, inserted] = files_.try_emplace(question->key, Loaded{*stamp, {}, {}});
  // Another thread may have stored an entry of another version meanwhile: this answer is of
  // the version just read.
  if (!inserted && !(file->second.stamp == *stamp)) file->second = Loaded{*stamp, {}, {}};
  if (result) {
    file->second.apps[question->appID] = *result;
  } else {
    // A file that could not be read lands here as well, so it is not tried again for this app
    // until its stamp changes.
    file->second.absent.insert(question->appID);
  }
  return result;
}

// Looks only at memory: true while the app is neither found nor known absent in a file not noted
// as missing. With fixed_ set there is nothing to load.
bool SteamAppCategories::needsLoading(const Game& game) const {
  auto question = asked(game);
  if (!question || fixed_) return false;
  {
    std::scoped_lock lock(missingLock_);
    if (missing_.contains(question->key)) return false;
  }
  std::scoped_lock lock(filesLock_);
  auto file = files_.find(question->key);
  if (file == files_.end()) return true;
  return !file->second.apps.contains(question->appID) &&
         !file->second.absent.contains(question->appID);
}

std::shared_ptr<SteamAppCategories> SteamAppCategories::shared() { return sharedHolder().get(); }

namespace {

// Asks the preloaded table first and the shared caches after it. mayBlock is passed on as load, so
// a caller that may not block gets only what is already in memory.
class LiveCategoriesLookup final : public SteamCategoriesLookup {
 public:
  std::optional<std::set<std::int64_t>> categories(const Game& game, const Table* preloaded,
                                                   bool mayBlock) const override {
    if (auto found = PreloadedSteamCategories().categories(game, preloaded, mayBlock)) {
      return found;
    }
    return SteamAppCategories::shared()->categories(game, mayBlock);
  }
  bool isPending(const Game& game) const override {
    return SteamAppCategories::shared()->needsLoading(game);
  }
};

}  // namespace

void SteamAppCategories::install() {
  SteamCategoriesLookup::sharedHolder().set(std::make_shared<LiveCategoriesLookup>());
}

// A local static is built on first use, once even with several threads, so callers don't depend on
// the order in which globals are initialised.
Shared<SteamAppCategories>& SteamAppCategories::sharedHolder() {
  static Shared<SteamAppCategories> holder([] { return std::make_shared<SteamAppCategories>(); });
  return holder;
}

}  // namespace ombrel
