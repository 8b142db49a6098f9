// The line under an issue card that sums up what changed since a game last ran well.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/date.h"
#include "compat/game_setting_key.h"
#include "model/ports/run_reports.h"

class QLabel;

namespace ombrel {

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
