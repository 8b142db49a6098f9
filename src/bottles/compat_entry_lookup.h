// What the mod-loader rules ask of the compatibility database: a game's entry, by Steam app id
// or else by its title. The compatibility subsystem owns the database and sets the live lookup
// in; until then the stand-in knows no entry.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "core/compat_report.h"
#include "platform/shared.h"

namespace ombrel {

class CompatEntryLookup {
 public:
  struct Entry {
    std::vector<AntiCheat> antiCheats;
    bool operator==(const Entry&) const = default;
  };

  virtual ~CompatEntryLookup() = default;
  virtual std::optional<Entry> entry(std::optional<std::int64_t> steamAppID,
                                     std::string_view title) const = 0;

  static std::shared_ptr<CompatEntryLookup> shared();
  static Shared<CompatEntryLookup>& sharedHolder();
};

// Stand-in: no entry is known.
class NoCompatEntries final : public CompatEntryLookup {
 public:
  std::optional<Entry> entry(std::optional<std::int64_t>, std::string_view) const override {
    return std::nullopt;
  }
};

}  // namespace ombrel
