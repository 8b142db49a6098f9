// One progress bar on the app's icon for all running work together, while no game starts or
// plays: the mean of the known fractions, never moving back while it is shown. Main thread.
#pragma once

#include <memory>
#include <optional>

namespace ombrel {

struct ViewState;
class LauncherProgress;

class DockProgress {
 public:
  explicit DockProgress(std::shared_ptr<LauncherProgress> launcher);

  // The mean of the known fractions of unfinished work; none while a game starts or plays,
  // with nothing measurable, or once the mean reaches 1. A fraction that is not a number
  // counts as unknown.
  static std::optional<double> fraction(const ViewState& view);
  // The value shown after `shown` for `fraction`: rounded to two decimals, and no lower than
  // what is shown.
  static std::optional<double> nextShown(std::optional<double> shown,
                                         std::optional<double> fraction);

  // Touches the launcher only when the shown value changes.
  void update(const ViewState& view);
  std::optional<double> shown() const { return shown_; }

 private:
  std::shared_ptr<LauncherProgress> launcher_;
  std::optional<double> shown_;
};

}  // namespace ombrel
