/*
 * Checks how a view's activities and games become one progress fraction, and when that fraction
 * reaches the launcher. The first test calls the calculation directly on a table of views; the
 * others feed a series of views to one DockProgress, where each result depends on what the earlier
 * updates left showing. A recording launcher stands in for the desktop, so redraws can be counted.
 */
#include "app/dock_progress.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/launcher_entry.h"
#include "view_rows.h"

namespace ombrel {
namespace {

using testing::activity;
using testing::gameRow;

// Keeps every call in order, with an empty optional for a bar taken away, so a redundant redraw
// shows up as an extra entry.
class RecordingLauncher final : public LauncherProgress {
 public:
  void show(std::optional<double> fraction) override { shown.push_back(fraction); }
  std::vector<std::optional<double>> shown;
};

ViewState withActivities(std::vector<std::optional<double>> fractions) {
  ViewState view;
  int n = 0;
  for (auto fraction : fractions)
    view.activities.push_back(activity(std::to_string(n++), fraction));
  return view;
}

TEST(DockProgressTest, TheMeanOfKnownFractions) {
  struct Case {
    const char* name;
    ViewState view;
    std::optional<double> expected;
  };
  std::vector<Case> cases;
  cases.push_back({"two activities", withActivities({0.2, 0.6}), 0.4});
  // 1.5 counts as 1 and -0.2 as 0, so the mean is 0.5; unclamped it would be 0.65.
  cases.push_back({"clamped at both ends", withActivities({1.5, -0.2}), 0.5});
  cases.push_back({"unknown fractions only", withActivities({std::nullopt}), std::nullopt});
  // Both clamp to 1, and a full mean gives no bar rather than a full one.
  cases.push_back({"all done", withActivities({1.0, 1.2}), std::nullopt});
  cases.push_back({"not a number counts as unknown",
                   withActivities({std::numeric_limits<double>::quiet_NaN(), 0.3}), 0.3});
  {
    ViewState view = withActivities({0.5});
    view.activities[0].finished = true;
    cases.push_back({"finished work is left out", view, std::nullopt});
  }
  {
    ViewState view;
    ActivityItem download = activity("d", 0.5);
    download.scope = ActivityItem::Scope::game("g");
    view.activities = {download};
    view.games = {gameRow("g", GameState::downloading(0.5)),
                  gameRow("h", GameState::importing(0.1))};
    // Game g is counted once at 0.5 and h at 0.1, giving 0.3; counting g's download and its state
    // separately would give about 0.37.
    cases.push_back({"a game's own activity counts once", view, 0.3});
  }
  {
    ViewState view = withActivities({0.5});
    view.games = {gameRow("g", GameState::playing(Date{}))};
    cases.push_back({"nothing while a game plays", view, std::nullopt});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<double> got = DockProgress::fraction(c.view);
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (got) {
      EXPECT_NEAR(*got, *c.expected, 1e-9);
    }
  }
}

TEST(DockProgressTest, TheBarRoundsToHundredthsAndNeverMovesBack) {
  auto launcher = std::make_shared<RecordingLauncher>();
  DockProgress progress(launcher);
  progress.update(withActivities({0.333}));
  // Both values round to 0.33, so this update must not reach the launcher.
  progress.update(withActivities({0.334}));
  ASSERT_EQ(launcher->shown.size(), 1u);
  EXPECT_DOUBLE_EQ(*launcher->shown[0], 0.33);

  progress.update(withActivities({0.2, 0.6}));
  // A new download at 0 pulls the mean down to about 0.27; the bar stays at 0.4.
  progress.update(withActivities({0.2, 0.6, 0.0}));
  EXPECT_DOUBLE_EQ(*progress.shown(), 0.4);
  ASSERT_EQ(launcher->shown.size(), 2u);

  // A game starting takes the bar away; afterwards it starts again at the current mean.
  ViewState playing = withActivities({0.5});
  playing.games = {gameRow("g", GameState::playing(Date{}))};
  progress.update(playing);
  EXPECT_FALSE(progress.shown().has_value());
  progress.update(withActivities({0.1}));
  EXPECT_DOUBLE_EQ(*progress.shown(), 0.1);
  // The vectors compare doubles exactly, so the launcher must receive the rounded values
  // themselves.
  const std::vector<std::optional<double>> expected{0.33, 0.4, std::nullopt, 0.1};
  EXPECT_EQ(launcher->shown, expected);
}

TEST(DockProgressTest, NotANumberNeverRedrawsTheBar) {
  auto launcher = std::make_shared<RecordingLauncher>();
  DockProgress progress(launcher);
  // NaN is unequal even to itself, so a plain check for change would redraw on each update.
  const ViewState view = withActivities({std::numeric_limits<double>::quiet_NaN()});
  progress.update(view);
  progress.update(view);
  EXPECT_TRUE(launcher->shown.empty());
}

}  // namespace
}  // namespace ombrel
