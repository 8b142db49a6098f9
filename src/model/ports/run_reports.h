// The run-report centre: the pending "How did it run?" question and the run context that
// notes the ready check.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/date.h"

namespace ombrel {

struct RunQuestion {
  std::string gameID;
  Date endedAt;
  bool operator==(const RunQuestion&) const = default;
};

class RunReportCenter {
 public:
  virtual ~RunReportCenter() = default;
  virtual std::optional<RunQuestion> pendingQuestion(const Date& now) = 0;
  virtual void noteReadyCheck(const std::vector<std::string>& lines,
                              const std::string& gameID) = 0;
};

// Stand-in until run reports exist: no question, nothing noted.
class RunReportCenterStandIn : public RunReportCenter {
 public:
  std::optional<RunQuestion> pendingQuestion(const Date&) override { return std::nullopt; }
  void noteReadyCheck(const std::vector<std::string>&, const std::string&) override {}
};

}  // namespace ombrel
