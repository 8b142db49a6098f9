// The report service as the play flow sees it: whether it can send, sending one report with
// or without its logs, the board refresh and the thanks note the interface shows. Answers of
// the asynchronous calls arrive on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "base/date.h"
#include "base/uuid.h"
#include "model/ports/run_reports.h"
#include "model/report_logs.h"

namespace ombrel {

// What goes to the service for one report; only a report with a Steam app id has one.
struct PlayerReportPayload {
  RunReport report;
  static std::optional<PlayerReportPayload> make(const RunReport& report) {
    if (!report.context.steamAppID || *report.context.steamAppID < 1) return std::nullopt;
    return PlayerReportPayload{report};
  }
};

class PlayerReports {
 public:
  struct Refused {
    std::string message;
    bool operator==(const Refused&) const = default;
  };
  struct Sent {
    bool operator==(const Sent&) const = default;
  };
  struct Queued {
    bool operator==(const Queued&) const = default;
  };
  using Outcome = std::variant<Refused, Sent, Queued>;
  enum class LogsOutcome { sent, notSent };

  struct Thanks {
    enum class Phase { refused, waiting, sending, sent, queued };
    std::string gameID{};
    UUID reportID{};
    RunVerdict verdict = RunVerdict::great;
    Phase phase = Phase::waiting;
    std::string message{};  // for refused
    bool reopens = false;
    std::optional<LogsOutcome> logs{};
    bool operator==(const Thanks&) const = default;
  };

  virtual ~PlayerReports() = default;
  virtual bool canSend() const = 0;
  bool canSend(const std::optional<std::int64_t>& appID) const {
    return appID && *appID >= 1 && canSend();
  }
  virtual bool canSendLogs() const = 0;
  virtual void send(const PlayerReportPayload& payload, std::function<void(Outcome)> done) = 0;
  virtual void send(const PlayerReportPayload& payload, const ReportLogs::Package& logs,
                    std::function<void(Outcome, std::optional<LogsOutcome>)> done) = 0;
  virtual void refreshBoard(bool force, const Date& now, std::function<void()> done) = 0;

  const std::optional<Thanks>& thanks() const { return thanks_; }
  void setThanks(std::optional<Thanks> note) { thanks_ = std::move(note); }
  void dismissThanks(const UUID& reportID) {
    if (thanks_ && thanks_->reportID == reportID) thanks_.reset();
  }

 private:
  std::optional<Thanks> thanks_;
};

// Stand-in until the report service is set in: it can't send, so reports stay local.
class PlayerReportsStandIn final : public PlayerReports {
 public:
  bool canSend() const override { return false; }
  bool canSendLogs() const override { return false; }
  void send(const PlayerReportPayload&, std::function<void(Outcome)> done) override {
    done(Refused{"Reports can’t be sent right now."});
  }
  void send(const PlayerReportPayload&, const ReportLogs::Package&,
            std::function<void(Outcome, std::optional<LogsOutcome>)> done) override {
    done(Refused{"Reports can’t be sent right now."}, std::nullopt);
  }
  void refreshBoard(bool, const Date&, std::function<void()> done) override { done(); }
};

}  // namespace ombrel
