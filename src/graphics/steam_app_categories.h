// The Steam store categories of Steam games, which store discovery reads out of a bottle's
// Steam appinfo file. Discovery implements this and the app sets it in; until then the
// stand-in knows no categories and has nothing pending.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>

#include "platform/shared.h"

namespace ombrel {

struct Game;

class SteamAppCategories {
 public:
  // Games with Valve anti-cheat.
  static constexpr std::int64_t antiCheatCategory = 8;
  // Online play.
  static const std::set<std::int64_t>& onlineCategories();

  virtual ~SteamAppCategories() = default;

  // The store categories of a Steam game; nullopt when unknown.
  virtual std::optional<std::set<std::int64_t>> categories(const Game& game) const = 0;
  // True while the categories of a Steam game have not been read yet, so an answer built on
  // them may still change.
  virtual bool isPending(const Game& game) const = 0;

  static std::shared_ptr<const SteamAppCategories> shared();
  static Shared<const SteamAppCategories>& sharedHolder();
};

// Knows nothing and waits for nothing.
class UnknownSteamAppCategories final : public SteamAppCategories {
 public:
  std::optional<std::set<std::int64_t>> categories(const Game&) const override {
    return std::nullopt;
  }
  bool isPending(const Game&) const override { return false; }
};

}  // namespace ombrel
