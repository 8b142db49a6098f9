/*
 * Turns a view snapshot into the single progress value on the launcher's icon. update averages the
 * known fractions of running work, steadies the result against the value last shown, and calls the
 * launcher only on a change.
 */
#include "app/dock_progress.h"

#include <cmath>
#include <vector>

#include "model/view/view_state.h"
#include "platform/launcher_entry.h"

namespace ombrel {

namespace {

std::optional<double> known(std::optional<double> fraction) {
  // NaN would never compare equal to what is shown and redraw the bar on every snapshot.
  if (fraction && std::isnan(*fraction)) return std::nullopt;
  return fraction;
}

std::optional<double> rowFraction(const GameState& state) {
  if (const auto* downloading = state.as<GameState::Downloading>()) return downloading->fraction;
  if (const auto* importing = state.as<GameState::Importing>()) return importing->fraction;
  return std::nullopt;
}

}  // namespace

DockProgress::DockProgress(std::shared_ptr<LauncherProgress> launcher)
    : launcher_(std::move(launcher)) {}

// Gives no value while a game starts or plays, when no fraction is known, or when the mean reaches
// 1.
std::optional<double> DockProgress::fraction(const ViewState& view) {
  for (const GameItem& game : view.games)
    if (game.state.is<GameState::Starting>() || game.state.is<GameState::Playing>())
      return std::nullopt;

  std::vector<double> fractions;
  for (const ActivityItem& activity : view.activities)
    if (!activity.finished)
      if (auto value = known(activity.fraction)) fractions.push_back(*value);
  for (const GameItem& game : view.games) {
    const std::optional<double> value = known(rowFraction(game.state));
    if (!value) continue;
    bool counted = false;
    // A row is skipped if an unfinished activity of the same game already gave a fraction;
    // otherwise one download would weigh twice in the mean.
    for (const ActivityItem& activity : view.activities) {
      const std::string* scoped = activity.scope.gameID();
      if (!activity.finished && known(activity.fraction) && scoped && *scoped == game.id)
        counted = true;
    }
    if (!counted) fractions.push_back(*value);
  }
  if (fractions.empty()) return std::nullopt;
  double sum = 0;
  // Each value is clamped to 0…1 before the mean, so one stray fraction can't outweigh the rest.
  for (double value : fractions) sum += value <= 0 ? 0 : (value > 1 ? 1 : value);
  const double mean = sum / static_cast<double>(fractions.size());
  if (mean >= 1) return std::nullopt;
  return mean;
}

std::optional<double> DockProgress::nextShown(std::optional<double> shown,
                                              std::optional<double> fraction) {
  fraction = known(fraction);
  // Clearing the value also resets the floor, so the next work can start low again.
  if (!fraction) return std::nullopt;
  const double rounded = std::round(*fraction * 100) / 100;
  // The bar doesn't step back: with 0.80 shown, a second download at 0 halves the mean to 0.40,
  // yet 0.80 stays until the mean passes it.
  if (!shown || *shown <= rounded) return rounded;
  return shown;
}

void DockProgress::update(const ViewState& view) {
  const std::optional<double> next = nextShown(shown_, fraction(view));
  // Rounding to hundredths makes this comparison useful: a move from 0.421 to 0.424 gives 0.42
  // both times and sends nothing.
  if (next == shown_) return;
  shown_ = next;
  if (launcher_) launcher_->show(shown_);
}

}  // namespace ombrel
