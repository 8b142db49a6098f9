/*
 * Plays the service's part in memory: submit stores a report and answers with the JSON reply, and
 * board builds a board from what is stored. Both make their game entries with entry, and service
 * wraps them in the functions that LivePlayerReports calls.
 */
#include "community/practice_list.h"

#include <chrono>
#include <nlohmann/json.hpp>

namespace ombrel {

PracticeList::PracticeList(std::function<std::int64_t()> now) : now_(std::move(now)) {
  // Calling an empty std::function throws, so a missing clock is replaced here once and now_ can
  // be called without a check.
  if (!now_)
    now_ = [] {
      return static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                           std::chrono::system_clock::now().time_since_epoch())
                                           .count());
    };
}

ReportBoard::Game PracticeList::entry(const ReportPayload& payload, std::int64_t now) {
  ReportBoard::Chip chip{.chip = payload.chip};
  switch (payload.verdict) {
    case RunVerdict::great:
      chip.great = 1;
      break;
    case RunVerdict::playable:
      chip.playable = 1;
      break;
    case RunVerdict::problems:
      chip.problems = 1;
      break;
  }
  // No total is passed, so make adds up the three counts. A verdict of playable gives 0 + 1 + 0 =
  // 1 report, with the same counts in the single chip.
  return ReportBoard::Game::make(payload.appID, "", chip.great, chip.playable, chip.problems,
                                 std::nullopt, now, {chip});
}

LivePlayerReports::Reply PracticeList::submit(const ReportPayload& payload) {
  std::scoped_lock lock(lock_);
  // Keyed by app id: a second report for a game replaces the first, so a game never counts more
  // than one.
  reports_.insert_or_assign(payload.appID, payload);
  const std::int64_t now = now_();
  nlohmann::ordered_json reply;
  reply["appID"] = payload.appID;
  reply["verdict"] = std::string(rawValue(payload.verdict));
  reply["reportedAt"] = now;
  reply["game"] = entry(payload, now).toJSON();
  const std::string body = reply.dump();
  return {.status = 200, .body = std::vector<std::uint8_t>(body.begin(), body.end())};
}

std::optional<std::vector<std::uint8_t>> PracticeList::board() {
  std::scoped_lock lock(lock_);
  const std::int64_t now = now_();
  std::vector<ReportBoard::Game> games;
  for (const auto& [appID, payload] : reports_) games.push_back(entry(payload, now));
  // All stored reports come from this machine, so three games still make one reporter.
  const std::int64_t reporters = reports_.empty() ? 0 : 1;
  const std::string text = ReportBoard::make(std::move(games), std::nullopt, reporters, now).encoded();
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

LivePlayerReports::Service PracticeList::service(std::shared_ptr<PracticeList> list) {
  LivePlayerReports::Service service;
  // The board and send functions each hold the shared pointer, which keeps the list and its
  // reports alive as long as the service or a sender it gave out.
  service.board = [list] { return list->board(); };
  service.send = [list]() -> LivePlayerReports::Sender {
    return [list](const ReportPayload& payload) -> std::optional<LivePlayerReports::Reply> {
      return list->submit(payload);
    };
  };
  service.logs = []() -> std::optional<LivePlayerReports::LogsSender> { return std::nullopt; };
  return service;
}

}  // namespace ombrel
