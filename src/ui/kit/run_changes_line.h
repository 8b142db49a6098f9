// What changed since a game last ran well, as far as the issue card needs it. Run reports
// and their views are built later; until then the report is a small value and its line under
// an issue card only sums it up. Both give way to the real ones when those land.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/date.h"
#include "compat/game_setting_key.h"

class QLabel;

namespace ombrel {

// A fix offered for one change: put a game setting back, or go back to the previous engine.
struct RunFix {
  struct ResetSetting {
    GameSettingKey key;
    bool operator==(const ResetSetting&) const = default;
  };
  struct UsePreviousEngine {
    bool operator==(const UsePreviousEngine&) const = default;
  };
  std::variant<ResetSetting, UsePreviousEngine> value;

  static RunFix resetSetting(GameSettingKey key) { return {ResetSetting{key}}; }
  static RunFix usePreviousEngine() { return {UsePreviousEngine{}}; }
  bool operator==(const RunFix&) const = default;
};

struct RunChangesReport {
  std::string gameID;
  // When the good session and the bad one ended.
  Date goodEnded;
  Date badEnded;
  // One line per thing that changed in between.
  std::vector<std::string> changes;
  bool operator==(const RunChangesReport&) const = default;
};

// One line that says how many things changed since the good session and when that was,
// counted from `now`.
class RunChangesIssueLine : public QWidget {
 public:
  RunChangesIssueLine(RunChangesReport report, Date now,
                      std::function<void(const RunFix&)> onFix = {}, QWidget* parent = nullptr);

  static std::string summary(const RunChangesReport& report, Date now);

  void setNow(Date now);
  const RunChangesReport& report() const { return report_; }
  QString text() const;

 private:
  RunChangesReport report_;
  std::function<void(const RunFix&)> onFix_;
  QLabel* label_;
};

}  // namespace ombrel
