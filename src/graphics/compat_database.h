// The compatibility database as the graphics configuration asks it: the anti-cheat systems
// it lists for a game. Compatibility implements this and the app sets it in; until then the
// stand-in knows no game.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "core/compat_report.h"
#include "platform/shared.h"

namespace ombrel {

class CompatDatabase {
 public:
  struct Entry {
    std::vector<AntiCheat> antiCheats;
    bool operator==(const Entry&) const = default;
  };

  virtual ~CompatDatabase() = default;

  // The entry of a game, by Steam app id, else by title; nullopt when absent.
  virtual std::optional<Entry> entry(std::optional<std::int64_t> steamAppID,
                                     std::string_view title) const = 0;

  static std::shared_ptr<const CompatDatabase> shared();
  static Shared<const CompatDatabase>& sharedHolder();
};

class EmptyCompatDatabase final : public CompatDatabase {
 public:
  std::optional<Entry> entry(std::optional<std::int64_t>, std::string_view) const override {
    return std::nullopt;
  }
};

}  // namespace ombrel
