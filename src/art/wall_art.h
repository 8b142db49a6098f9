// The onboarding cover wall's pictures from files already on this computer: the art cache's
// copy of a Steam cover (none offline) and a game's own cover file. No download, no reading of
// the Steam client's files, no memory cache: a cover the art cache never fetched shows its
// label. Each file is decoded on the art's workers straight at the tile's pixel size.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "art/art_workers.h"
#include "base/main_queue.h"
#include "ui/onboarding/onboarding_wall_art.h"

namespace ombrel {

class ArtWallArt final : public OnboardingWallArt {
 public:
  ArtWallArt(std::shared_ptr<MainQueue> main, std::shared_ptr<ArtWorkers> workers, bool offline);

  void covers(const std::vector<GameItem>& games, QSizeF tile, double scale,
              std::function<void(Covers)> done) override;

  // The file a game's art would be read from: a Steam cover's disk cache file unless offline,
  // a cover file's own path; none for the label art. Whether it exists shows when it is read.
  static std::optional<std::filesystem::path> fileOf(const GameItem::Art& art, bool offline);

 private:
  std::shared_ptr<MainQueue> main_;
  std::shared_ptr<ArtWorkers> workers_;
  bool offline_;
};

}  // namespace ombrel
