// The one service through which views get a game's pictures and ambience. It answers from
// memory at once where it can; otherwise it loads in the background: a picture the store's
// client already left in its bottle, the disk cache file of the Steam address, or a download
// through the art resolver. Pictures are decoded at the size asked and kept in the byte-
// limited memory cache. One load per address and size, one download per address, one ambience
// per hero; a load that ends with nothing is not tried again for 300 seconds. Offline, Steam
// art comes from memory only: no download, no disk cache, no file of Steam's client.
//
// Main thread only; continuations run on the main thread, the work off it.
#pragma once

#include <QImage>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "art/art_address.h"
#include "art/art_ambience.h"
#include "art/art_cache.h"
#include "art/art_size.h"
#include "art/art_workers.h"
#include "art/logo_cache.h"
#include "base/date.h"
#include "base/main_queue.h"
#include "core/game_item.h"

namespace ombrel {

class ArtStore {
 public:
  static constexpr double missWindow = 300;
  using Bytes = std::vector<std::uint8_t>;

  // A file a store's client left on disk: the file and the folder it must stay in.
  struct LeftFile {
    std::filesystem::path file;
    std::filesystem::path within;
  };

  struct Inputs {
    MainQueue* main = nullptr;
    std::shared_ptr<ArtWorkers> workers;
    // The Steam picture of a kind by the resolver's walk; runs on a worker. None: no download.
    std::function<std::optional<Bytes>(ArtKind, std::int64_t appID, std::stop_token)> download;
    // Where the Steam client keeps a kind of picture of an app, when it does.
    std::function<std::optional<LeftFile>(std::int64_t appID, ArtKind)> leftByStore;
    bool offline = ArtAddress::isOffline();
    double screenScale = 2;
    std::function<Date()> now = [] { return Date::now(); };
    std::int64_t cacheLimit = ArtCache::defaultLimit;
    std::int64_t logoLimit = LogoCache::defaultLimit;
  };

  explicit ArtStore(Inputs inputs);
  ~ArtStore();
  ArtStore(const ArtStore&) = delete;
  ArtStore& operator=(const ArtStore&) = delete;

  // Memory only; never starts work. No size: the largest picture held.
  QImage cachedImage(const GameItem::Art& art, ArtKind kind,
                     std::optional<ArtSize> size = std::nullopt);
  // `done` runs on the main thread once the load ended, with a null image for none. Without
  // `keep` the picture does not enter the memory cache.
  void image(const GameItem::Art& art, ArtKind kind, std::optional<ArtSize> size, bool keep,
             std::function<void(QImage)> done);

  std::optional<ArtAmbience> cachedAmbience(const GameItem::Art& art);
  // Never none: the fallback stands for every failure.
  void ambience(const GameItem::Art& art, std::function<void(const ArtAmbience&)> done);

  // The icon saved for a key (a game id of a game without a store), from memory only.
  QImage cachedIcon(const std::string& key);
  // Loads it at full size from the icons folder; `done` runs on the main thread, with a null
  // image when there is none. Nothing is shared or remembered of a miss: the file may come.
  void icon(const std::string& key, std::function<void(QImage)> done);

  // The logo of an address measured once and kept: trimmed, with its brightness and aspect.
  ArtLogo logo(const std::string& url, const QImage& image);

  const ArtCache& cache() const;
  const LogoCache& logos() const;
  ArtSize defaultSize(ArtKind kind) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace ombrel
