// The one sender of players' reports: a verdict to the players' list, optionally with its
// logs zip (uploaded only when the service grants an upload id), the outcome in the player's
// words, and the players' report board, fetched at most every ten minutes and cached in
// community/reports-board.json. Sends run on a worker; every answer is applied on the main
// thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/main_queue.h"
#include "base/serial_queue.h"
#include "community/community_link.h"
#include "community/report_board.h"
#include "community/report_payload.h"
#include "model/ports/player_reports.h"

namespace ombrel {

namespace ReportLogsOffer {
struct Offer {
  std::int64_t bytes = 0;
  // Base64URL of the SHA-256 digest without "=": 43 characters.
  std::string sha256{};
  bool operator==(const Offer&) const = default;
};
Offer fingerprint(std::string_view zip);
}  // namespace ReportLogsOffer

// Made with make_shared: answers reach the object only while it lives.
class LivePlayerReports final : public PlayerReports,
                                public std::enable_shared_from_this<LivePlayerReports> {
 public:
  struct Reply {
    std::int64_t status = 0;
    std::optional<std::string> error{};
    std::vector<std::uint8_t> body{};
  };
  using Sender = std::function<std::optional<Reply>(const ReportPayload&)>;
  struct LogsSender {
    std::function<std::optional<Reply>(const ReportPayload&, const ReportLogsOffer::Offer&)> send;
    std::function<std::optional<std::int64_t>(const std::string& id, const std::string& zip)>
        upload;
  };
  struct Service {
    // Blocking; none when the board can't be had.
    std::function<std::optional<std::vector<std::uint8_t>>()> board;
    // Asked on the main thread.
    std::function<Sender()> send;
    std::function<std::optional<LogsSender>()> logs;
    // Run on the worker before a send (the live one reads the key).
    std::function<void()> prepare;

    static Service live(std::shared_ptr<CommunityLink> link);
  };

  static constexpr double boardMaxAge = 600;

  LivePlayerReports(Service service, bool practice, std::optional<std::filesystem::path> cacheFile,
                    std::shared_ptr<MainQueue> main);

  using PlayerReports::canSend;
  bool canSend() const override;
  bool canSendLogs() const override;
  void send(const PlayerReportPayload& payload, std::function<void(Outcome)> done) override;
  void send(const PlayerReportPayload& payload, const ReportLogs::Package& logs,
            std::function<void(Outcome, std::optional<LogsOutcome>)> done) override;
  void refreshBoard(bool force, const Date& now, std::function<void()> done) override;

  // Main thread.
  void merge(const ReportBoard::Game& game, std::int64_t reportedAt);
  std::shared_ptr<const ReportBoard> board() const;
  // Called on the main thread after each change of the board.
  void onBoardChanged(std::function<void()> changed);

  // The refusal text of a status below 500 other than 200.
  static std::string refusal(std::int64_t status, const std::optional<std::string>& error);
  bool practice() const { return practice_; }

 private:
  struct Applied {
    Outcome outcome{};
    std::optional<std::string> upload{};
  };
  Applied apply(const std::optional<Reply>& reply);
  void keep(ReportBoard board, const std::string& document);

  Service service_{};
  bool practice_;
  std::optional<std::filesystem::path> cacheFile_{};
  std::shared_ptr<MainQueue> main_{};
  std::optional<Date> fetchedAt_{};
  std::function<void()> changed_;
  // Guards board_, which workers read for the board adapters.
  mutable std::mutex lock_;
  std::shared_ptr<const ReportBoard> board_{};
  // Last, so that its thread ends before the rest goes.
  std::unique_ptr<SerialQueue> worker_{};
};

}  // namespace ombrel
