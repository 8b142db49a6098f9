// What the mod-loader rules ask of the graphics configuration's MetalFX upscaling list: the
// listing of a game, whose pvp mark makes it competitive. The graphics configuration owns the
// list and sets the live lookup in; until then the stand-in lists no game.
#pragma once

#include <memory>
#include <optional>

#include "platform/shared.h"

namespace ombrel {

struct Game;

class MetalFXListings {
 public:
  struct Listing {
    bool pvp = false;
    bool online = false;
    bool operator==(const Listing&) const = default;
  };

  virtual ~MetalFXListings() = default;
  virtual std::optional<Listing> listing(const Game& game) const = 0;

  static std::shared_ptr<MetalFXListings> shared();
  static Shared<MetalFXListings>& sharedHolder();
};

// Stand-in: no game is listed.
class NoMetalFXListings final : public MetalFXListings {
 public:
  std::optional<Listing> listing(const Game&) const override { return std::nullopt; }
};

}  // namespace ombrel
