// Practice mode, a build setting that is off unless a build turns it on: reports stay in
// memory on this machine, are answered the way the service answers, and make a board of this
// machine's own reports. Nothing leaves the machine and nothing is written.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "community/player_reports.h"
#include "community/report_board.h"
#include "community/report_payload.h"

namespace ombrel {

namespace CommunityPractice {
#ifdef OMBREL_COMMUNITY_PRACTICE
inline constexpr bool enabled = true;
#else
inline constexpr bool enabled = false;
#endif
}  // namespace CommunityPractice

class PracticeList {
 public:
  // Whole seconds since 1970; the system clock unless told.
  explicit PracticeList(std::function<std::int64_t()> now = {});

  LivePlayerReports::Reply submit(const ReportPayload& payload);
  std::optional<std::vector<std::uint8_t>> board();

  static ReportBoard::Game entry(const ReportPayload& payload, std::int64_t now);
  // The player reports' service over one new list.
  static LivePlayerReports::Service service(std::shared_ptr<PracticeList> list);

 private:
  std::function<std::int64_t()> now_;
  // Guards reports_: one submit or board at a time.
  std::mutex lock_;
  std::map<std::int64_t, ReportPayload> reports_{};
};

}  // namespace ombrel
