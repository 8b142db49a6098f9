// Sharing the frame rate of a finished play with the maker's web service: one pending share
// per game in the ledger, sent oldest first at most once a day per game, dropped after a
// week, and everything withdrawn with one forget request when the player turns sharing off.
// Main-thread calls and the sending worker meet under one lock; the network waits run
// without it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/json_store.h"
#include "community/community_link.h"
#include "community/frame_rate_ledger.h"
#include "community/report_board.h"
#include "model/frame_rate_sharing.h"

namespace ombrel {

class LiveFrameRateShares final : public FrameRateShares {
 public:
  struct SendReply {
    std::int64_t status = 0;
    std::optional<std::string> error{};
    std::vector<std::uint8_t> body{};
  };
  using SendOperation = std::function<std::optional<SendReply>(const FrameRatePayload&)>;
  using ForgetOperation = std::function<std::optional<std::int64_t>()>;

  // Providers are asked each time an operation is wanted; none means the service can't be
  // reached from here now.
  struct Service {
    std::function<SendOperation()> send;
    std::function<ForgetOperation()> forget;
    // Run on the worker before a pass asks the providers (the live one reads the key).
    std::function<void()> prepare;

    static Service live(std::shared_ptr<CommunityLink> link);
    static Service none();
  };

  // What a share's reply returns for the report board.
  using Merge = std::function<void(const ReportBoard::Game&)>;
  // The report board the frame rates are read from.
  using Board = std::function<std::shared_ptr<const ReportBoard>()>;

  LiveFrameRateShares(Service service, std::optional<JSONStore> store, Board board = {},
                      Merge merge = {});

  std::optional<Date> pendingForget() const override;
  FrameRateConditions conditions(const Game& game, const GameLibrary& library, bool onBattery,
                                 const EngineFeatures& features) const override;
  void begin(const Session& session) override;
  std::optional<Session> takeSession(const std::string& gameID) override;
  bool canSend() const override;
  bool queue(const Payload& payload, const Date& at) override;
  std::vector<FrameRateBoard::Game> sendPending(const Date& now) override;
  void forgetIfNeeded(const Date& now) override;
  void setSharing(bool on, const Date& at) override;
  std::optional<FrameRateBoard> board() const override;
  void merge(const FrameRateBoard::Game& game) override;

  // The ledger's own operations, as the tests drive them.
  bool queue(const FrameRatePayload& payload, const Date& now);
  std::vector<ReportBoard::Game> flush(const Date& now);
  bool forgetIfAsked(const Date& now);

  FrameRateLedger ledger() const;
  void setLedger(FrameRateLedger ledger);
  bool sending() const;

 private:
  void saveLocked();
  std::vector<std::string> toSendLocked(const Date& now);

  Service service_{};
  std::optional<JSONStore> store_{};
  Board board_{};
  Merge merge_{};
  // Guards ledger_, sessions_, sending_, forgetTried_ and returned_.
  mutable std::mutex lock_;
  FrameRateLedger ledger_{};
  std::map<std::string, Session> sessions_{};
  bool sending_ = false;
  std::optional<Date> forgetTried_{};
  // Board records returned by shares, until the model merges them.
  std::map<std::int64_t, ReportBoard::Game> returned_{};
};

}  // namespace ombrel
