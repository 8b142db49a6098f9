// The store categories Steam tags a Steam game with, read from the bottle's binary app cache
// ("appcache/appinfo.vdf" in the Steam folder) and kept per file version, so the file is
// read again only after Steam rewrote it or for an app not asked about yet. Any thread may
// ask; nothing here reports an error.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "base/file_stamp.h"
#include "platform/shared.h"

namespace ombrel {

class KV;
struct Game;

class SteamAppCategories {
 public:
  using Categories = std::set<std::int64_t>;

  // A game with this category counts as protected by anti-cheat when MetalFX is offered.
  static constexpr std::int64_t antiCheat = 8;  // SteamCategorySets::valveAntiCheat
  // A game with any of these counts as played online when MetalFX is offered.
  static const Categories& online();
  // A game with any of these gets no mod loaders.
  static const Categories& competitive();

  // What is known of one appinfo file at one version.
  struct Loaded {
    FileStamp stamp;
    std::map<std::int64_t, Categories> apps;
    // Looked up at this version and not found (or the file didn't parse).
    std::set<std::int64_t> absent;
  };

  // Reads the disk.
  SteamAppCategories() = default;
  // Answers from the table alone and never touches the disk; an absent table reads the disk.
  explicit SteamAppCategories(std::optional<std::map<std::int64_t, Categories>> fixed)
      : fixed_(std::move(fixed)) {}

  // The categories of a Steam game. With `load` the file may be read; without it the answer
  // comes from memory only, whatever version it was read at. None for any other game.
  std::optional<Categories> categories(const Game& game, bool load) const;

  // Whether categories(game, true) would have to read the file to answer, the file not being
  // known to be missing. Never touches the disk.
  bool needsLoading(const Game& game) const;

  // The categories in one app's information tree: each "category_<n>" child of "common",
  // "category" whose value is not the integer 0.
  static Categories categories(const KV& appInfo);

  static std::shared_ptr<SteamAppCategories> shared();
  // Where shared() comes from: set where the app is assembled, overridden in tests.
  static Shared<SteamAppCategories>& sharedHolder();

  // Puts these categories behind the bottles' SteamCategoriesLookup, asking shared() at
  // every call; a table the caller preloaded still answers first.
  static void install();

 private:
  std::optional<std::map<std::int64_t, Categories>> fixed_;
  // Guards files_. Never held together with missingLock_, nor while a file is read.
  mutable std::mutex filesLock_;
  mutable std::map<std::string, Loaded> files_;
  // Guards missing_.
  mutable std::mutex missingLock_;
  mutable std::set<std::string> missing_;
};

}  // namespace ombrel
