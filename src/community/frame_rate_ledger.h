// The memory of frame-rate sharing, kept in community/frame-rates.json: per game when the
// service last took a share and which share still waits, and whether the player asked the
// service to forget what was shared. Read leniently: one damaged game costs only itself.
#pragma once

#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "base/date.h"
#include "community/frame_rate_payload.h"

namespace ombrel {

struct FrameRateLedger {
  struct Game {
    std::optional<Date> sent{};
    std::optional<FrameRatePayload> pending{};
    std::optional<Date> pendingSince{};
    bool operator==(const Game&) const = default;
  };

  std::int64_t schema = 1;
  // By the game's Steam app id in decimal.
  std::map<std::string, Game> games{};
  std::optional<Date> forget{};

  bool operator==(const FrameRateLedger&) const = default;

  // Schema 1 whatever is given.
  static FrameRateLedger make(std::map<std::string, Game> games = {},
                              std::optional<Date> forget = std::nullopt);

  // Throws DecodingError only when the document is no object.
  static FrameRateLedger fromJSON(const nlohmann::json& document);
  nlohmann::json toJSON() const;
};

}  // namespace ombrel
