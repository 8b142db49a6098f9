// What the mod-loader rules ask of Steam's store data: the category ids of a Steam game. The
// store subsystem owns the appinfo reader and sets the live lookup in; until then the stand-in
// answers from the table the caller preloaded, and knows nothing else.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "platform/shared.h"

namespace ombrel {

struct Game;

class SteamCategoriesLookup {
 public:
  // Steam app id to its category ids.
  using Table = std::map<std::int64_t, std::set<std::int64_t>>;

  // Categories 8, 36 and 49: a game in any of them is played online.
  static const std::set<std::int64_t>& onlinePlay();

  virtual ~SteamCategoriesLookup() = default;
  // From the preloaded table when given; otherwise read from the bottle's Steam files only
  // when the caller may block. Nothing when unavailable.
  virtual std::optional<std::set<std::int64_t>> categories(const Game& game, const Table* preloaded,
                                                           bool mayBlock) const = 0;
  // True while a Steam game's categories have not been read yet, so an answer built on them
  // may still change. The stand-in never waits for a read.
  virtual bool isPending(const Game&) const { return false; }

  static std::shared_ptr<SteamCategoriesLookup> shared();
  static Shared<SteamCategoriesLookup>& sharedHolder();
};

// Stand-in: the preloaded table's entry of the game's app, or nothing.
class PreloadedSteamCategories final : public SteamCategoriesLookup {
 public:
  std::optional<std::set<std::int64_t>> categories(const Game& game, const Table* preloaded,
                                                   bool mayBlock) const override;
};

}  // namespace ombrel
