// What players reported about how games ran: the board of their answers per Steam app id,
// the chip families of their machines and the titles of the three answers. The community
// service fills the board; until it is set in, no board is known.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shared.h"

namespace ombrel {

// A player's answer about one run.
enum class RunVerdict { great, playable, problems };

namespace RunVerdicts {
// "Great", "Playable", "Had problems", in the app's language.
std::string title(RunVerdict verdict);
}  // namespace RunVerdicts

class PlayerReportBoard {
 public:
  struct Chip {
    std::string chip;  // a chip family
    std::int64_t great = 0;
    std::int64_t playable = 0;
    std::int64_t problems = 0;

    std::int64_t total() const { return great + playable + problems; }
    bool operator==(const Chip&) const = default;
  };

  struct Game {
    std::int64_t great = 0;
    std::int64_t playable = 0;
    std::int64_t problems = 0;
    // The latest report in seconds since 1970; below 1 when unknown.
    double last = 0;
    std::vector<Chip> chips;

    std::int64_t total() const { return great + playable + problems; }
    bool operator==(const Game&) const = default;
  };

  virtual ~PlayerReportBoard() = default;
  // The board's game for a Steam app id; none when the board has none.
  virtual std::optional<Game> game(std::int64_t appID) const = 0;

  // A board that knows no game until the community service sets one in.
  static std::shared_ptr<const PlayerReportBoard> shared();
  static Shared<const PlayerReportBoard>& sharedHolder();
};

class EmptyPlayerReportBoard final : public PlayerReportBoard {
 public:
  std::optional<Game> game(std::int64_t) const override { return std::nullopt; }
};

// A board read from a fixed list, for the demo scenes and tests.
class FixedPlayerReportBoard final : public PlayerReportBoard {
 public:
  struct Row {
    std::int64_t appID = 0;
    Game game;
  };
  explicit FixedPlayerReportBoard(std::vector<Row> rows) : rows_(std::move(rows)) {}
  std::optional<Game> game(std::int64_t appID) const override;

 private:
  std::vector<Row> rows_;
};

namespace PlayerReportRules {
// A chip name reduced to its family: "M" and a digit 1 to 9, with " Pro", " Max" or " Ultra"
// when the name has one right after; for the processors of this platform the series of the
// brand ("Ryzen 7", "Core i5", "Core Ultra 7"); "Other" when nothing fits.
std::string chipFamily(std::string_view chip);
}  // namespace PlayerReportRules

}  // namespace ombrel
