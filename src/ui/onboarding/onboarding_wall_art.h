// Where the onboarding cover wall gets its pictures: only files already on this computer, the
// art cache's copy of a Steam cover or a game's own cover file, decoded off the main thread to
// fill a tile. Nothing is downloaded, and no picture cache is read or filled. The artwork
// implements it; the app sets it in. The default finds none, so every tile shows its label.
#pragma once

#include <QImage>
#include <QSizeF>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/game_item.h"
#include "platform/shared.h"

namespace ombrel {

class OnboardingWallArt {
 public:
  using Covers = std::map<std::string, QImage>;

  virtual ~OnboardingWallArt() = default;

  // The covers found of `games`, by game id, decoded to fill a tile of `tile` points at
  // `scale`. `done` runs once on the main thread with what was found; at once when no game
  // has a file to read.
  virtual void covers(const std::vector<GameItem>& games, QSizeF tile, double scale,
                      std::function<void(Covers)> done) = 0;

  static Shared<OnboardingWallArt>& shared();
};

class NoWallArt final : public OnboardingWallArt {
 public:
  void covers(const std::vector<GameItem>&, QSizeF, double,
              std::function<void(Covers)> done) override {
    if (done) done({});
  }
};

inline Shared<OnboardingWallArt>& OnboardingWallArt::shared() {
  static Shared<OnboardingWallArt> holder([] { return std::make_shared<NoWallArt>(); });
  return holder;
}

}  // namespace ombrel
