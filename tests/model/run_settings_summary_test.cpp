/*
 * Checks how a snapshot of a game's settings becomes the short lines shown for a run. Values are
 * compared with the defaults in the same snapshot, with special rules for launch options and
 * environment variables. The list is cut after eight lines, and the tail that says how many were
 * left out can be read back as a number.
 */
#include "model/run_settings_summary.h"

#include <gtest/gtest.h>

namespace ombrel {
namespace {

using Key = GameSettingKey;
using Value = GameSettingValue;

// Without defaults, a value has nothing to equal and counts as changed.
GameSettingsSnapshot snapshot(GameSettingChanges values, GameSettingChanges defaults = {}) {
  GameSettingsSnapshot made;
  made.values = std::move(values);
  made.defaults = std::move(defaults);
  return made;
}

// Launch options show whenever they aren't blank, even when equal to the default, and their text
// isn't repeated. Environment variables count the differences from the default: A going from 1 to
// 2 and B being new make 2, and a removed A still makes 1. A limit of 0 reads as "Off". Values
// that can't be read, such as an unknown upscaling, a size with blanks or pairs under another key,
// give no line.
TEST(RunSettingsSummary, LinesForChangedSettings) {
  struct Case {
    const char* name;
    GameSettingsSnapshot snapshot;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"all at defaults", snapshot({{Key::rawMouse, Value::boolean(true)}},
                                   {{Key::rawMouse, Value::boolean(true)}}),
       {}},
      {"launch options blank", snapshot({{Key::arguments, Value::text(" \t ")}}), {}},
      {"launch options equal to the default", snapshot({{Key::arguments, Value::text("-dx11")}},
                                                       {{Key::arguments, Value::text("-dx11")}}),
       {"Launch options: Set"}},
      {"environment changed and added",
       snapshot({{Key::environment, Value::pairs({{"A", "2"}, {"B", "3"}})}},
                {{Key::environment, Value::pairs({{"A", "1"}})}}),
       {"Environment variables: 2 set"}},
      {"environment entry removed", snapshot({{Key::environment, Value::pairs({})}},
                                             {{Key::environment, Value::pairs({{"A", "1"}})}}),
       {"Environment variables: 1 set"}},
      {"environment as the default", snapshot({{Key::environment, Value::pairs({{"A", "1"}})}},
                                              {{Key::environment, Value::pairs({{"A", "1"}})}}),
       {}},
      {"frame rate limit off", snapshot({{Key::frameRateLimit, Value::integer(0)}},
                                        {{Key::frameRateLimit, Value::integer(60)}}),
       {"Frame rate limit: Off"}},
      {"frame rate limit 60", snapshot({{Key::frameRateLimit, Value::integer(60)}}),
       {"Frame rate limit: 60"}},
      {"upscaling", snapshot({{Key::upscaling, Value::text("quality")}}), {"Upscaling: Quality"}},
      {"upscaling unknown", snapshot({{Key::upscaling, Value::text("ultra")}}), {}},
      {"canvas size", snapshot({{Key::canvasSize, Value::text("2560x1440")}}),
       {"Canvas size: 2560x1440"}},
      {"canvas size with blanks", snapshot({{Key::canvasSize, Value::text("2560 x 1440")}}), {}},
      {"pairs for another key", snapshot({{Key::arguments, Value::pairs({{"A", "1"}})}}), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RunSettingsSummary::lines(c.snapshot), c.lines);
  }
}

// Ten switched flags give eight lines and a tail, nine entries in all. With the last two taken
// away exactly eight remain, and no tail may appear: the limit is passed at the ninth setting, not
// reached at the eighth.
TEST(RunSettingsSummary, CutsAfterEightLines) {
  GameSettingChanges values;
  const std::vector<Key> flags = {Key::rawMouse,         Key::gameMode,     Key::performanceHUD,
                                  Key::hideDX12,         Key::fullscreenCanvas, Key::commandAsControl,
                                  Key::capOnBattery,     Key::lowLatency,   Key::largeAddressAware,
                                  Key::tryDirectX12};
  for (Key key : flags) values[key] = Value::boolean(true);
  const auto ten = RunSettingsSummary::lines(snapshot(values));
  ASSERT_EQ(ten.size(), 9u);
  EXPECT_EQ(ten.front(), "Raw mouse input: On");
  EXPECT_EQ(ten.back(), "+2 more");
  values.erase(Key::largeAddressAware);
  values.erase(Key::tryDirectX12);
  const auto eight = RunSettingsSummary::lines(snapshot(values));
  EXPECT_EQ(eight.size(), 8u);
  EXPECT_EQ(eight.back(), "Low-latency mode: On");
}

// Reading back is strict: the plus sign, a number above zero and the exact ending are all needed,
// so "+0 more" and a trailing space are refused. That keeps an ordinary line from being taken for
// a tail.
TEST(RunSettingsSummary, ReadsMoreLinesBack) {
  EXPECT_EQ(RunSettingsSummary::moreCount("+2 more"), 2);
  for (const char* line : {"+0 more", "+ more", "+x more", "2 more", "+2 more "})
    EXPECT_EQ(RunSettingsSummary::moreCount(line), std::nullopt) << line;
  // Not every key has a name to show; the title is one without.
  EXPECT_EQ(RunSettingsSummary::name(Key::title), std::nullopt);
  EXPECT_EQ(RunSettingsSummary::upscalingName(Upscaling::balanced), "Balanced");
}

}  // namespace
}  // namespace ombrel
