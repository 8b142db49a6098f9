// What the model asks of the community service that shares measured frame rates: sessions
// around play, the queue of shares and their sending, the request to forget this device's
// shares, and the board of what other players measured. The service comes later; its
// stand-in shares nothing and knows no board.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "compat/game_page_facts.h"
#include "core/game.h"
#include "core/game_library.h"
#include "engine/engine_features.h"
#include "model/ports/run_reports.h"

namespace ombrel {


struct FrameRateConditions {
  enum class Upscaling { off, quality, balanced, performance, other };
  int frameLimit = 0;
  Upscaling upscaling = Upscaling::off;
  bool frameGeneration = false;
  bool lowLatency = false;
  bool operator==(const FrameRateConditions&) const = default;
};

// What other players of one chip family measured in a game.
struct PlayerFrameRateLine {
  std::string chip;
  int players = 0;
  int fps = 0;
  std::optional<int> low;
  bool operator==(const PlayerFrameRateLine&) const = default;
};

// The players' board as far as frame rates go: per Steam app id, the lines per chip family
// when players shared any.
struct FrameRateBoard {
  struct Game {
    std::int64_t appID = 0;
    std::optional<std::vector<PlayerFrameRateLine>> frames;
    bool operator==(const Game&) const = default;
  };
  std::vector<Game> games;
  bool operator==(const FrameRateBoard&) const = default;
};

namespace FrameRateSharing {

// A last run counts for a play only when it ended this close to the play's end.
inline constexpr double runWindowSeconds = 120;

// The line of the chip family among a board entry's frames; none when it has none.
std::optional<PlayerFrameRateLine> line(const std::vector<PlayerFrameRateLine>& frames,
                                        std::string_view family);

}  // namespace FrameRateSharing

class FrameRateShares {
 public:
  struct Session {
    RunContext context;
    FrameRateConditions conditions;
    // Low power mode was on when the play started.
    bool lowPower = false;
    bool operator==(const Session&) const = default;
  };
  // One measured run ready to send.
  struct Payload {
    Session session;
    LastRun run;
    std::string chipFamily;
    bool operator==(const Payload&) const = default;
  };

  virtual ~FrameRateShares() = default;

  // How long after a play ends the engine's summary is given to settle.
  virtual std::chrono::milliseconds settle() const { return std::chrono::seconds(6); }
  // A request to forget this device's shares still waits to be sent.
  virtual std::optional<Date> pendingForget() const = 0;
  virtual FrameRateConditions conditions(const Game& game, const GameLibrary& library,
                                         bool onBattery, const EngineFeatures& features) const = 0;
  // Replaces a session of the same game.
  virtual void begin(const Session& session) = 0;
  virtual std::optional<Session> takeSession(const std::string& gameID) = 0;
  virtual bool canSend() const = 0;
  // False when the game's last share is less than a day old.
  virtual bool queue(const Payload& payload, const Date& at) = 0;
  // Blocking (network); run off the main thread. The board entries of what was delivered.
  virtual std::vector<FrameRateBoard::Game> sendPending(const Date& now) = 0;
  // Blocking (network); run off the main thread.
  virtual void forgetIfNeeded(const Date& now) = 0;
  // Switched off: sessions and waiting shares are dropped and a forget request is stored.
  virtual void setSharing(bool on, const Date& at) = 0;
  // The cached board, none before one was fetched.
  virtual std::optional<FrameRateBoard> board() const = 0;
  virtual void merge(const FrameRateBoard::Game& game) = 0;

  // The payload of a run, none without a Steam app id or frame rate, or on a chip family
  // ("Other") whose shares mean nothing to anyone.
  static std::optional<Payload> payload(const Session& session, const LastRun& run,
                                        const std::string& chipFamily);
};

// Until the community service exists: no sessions kept, nothing sent, no board.
class FrameRateSharesStandIn final : public FrameRateShares {
 public:
  std::optional<Date> pendingForget() const override { return std::nullopt; }
  FrameRateConditions conditions(const Game&, const GameLibrary&, bool,
                                 const EngineFeatures&) const override {
    return {};
  }
  void begin(const Session&) override {}
  std::optional<Session> takeSession(const std::string&) override { return std::nullopt; }
  bool canSend() const override { return false; }
  bool queue(const Payload&, const Date&) override { return false; }
  std::vector<FrameRateBoard::Game> sendPending(const Date&) override { return {}; }
  void forgetIfNeeded(const Date&) override {}
  void setSharing(bool, const Date&) override {}
  std::optional<FrameRateBoard> board() const override { return std::nullopt; }
  void merge(const FrameRateBoard::Game&) override {}
};

}  // namespace ombrel
