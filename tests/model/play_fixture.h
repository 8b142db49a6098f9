// A model that starts games: a readiness check that finds nothing in the way, launch polls
// every few milliseconds, and games of the player's own and of Steam to press Play on.
#pragma once

#include <gtest/gtest.h>

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "bottles/bottle.h"
#include "engine/readiness.h"
#include "model_fixture.h"
#include "support/game_builder.h"
#include "support/xvfb.h"

namespace ombrel::testing {

// A machine with room to spare and nothing in the way of play.
std::shared_ptr<Readiness> clearReadiness(const std::filesystem::path& root);

// An installed game of the games bottle that starts its program directly.
Game directGame(const std::string& id, const std::string& program = "game.exe",
                std::vector<std::string> arguments = {});
Game steamGame(const std::string& id, std::int64_t appID);

class PlayTest : public ModelTest {
 protected:
  ~PlayTest() override;
  // The live model made with `setup`, with the readiness above and fast launch polls.
  std::shared_ptr<AppModel> makePlayModel();
  // Drains until the game's launch task ended, then tells the model of its end as the
  // runner does, unless the runner already told it.
  bool settleLaunch(const std::string& gameID, std::exception_ptr error = nullptr,
                    bool didntStart = false,
                    std::chrono::milliseconds limit = std::chrono::seconds(10));
  // Applies the snapshot as a poll cycle does.
  void poll(const Processes::Snapshot& seen);

  // For a real Windows program: the machine's own clocks, process table and windows, so the
  // program is watched as the app watches it.
  void useTheMachine();
  // Debian's Wine placed as the app's engine "debian-wine" and handed to the model.
  bool useEngine(const std::filesystem::path& debianEngine);
  // A ready copy of the template bottle with the window probe in it, and the game that
  // shows its window for `seconds`; none, with why, when the bottle can't be made.
  std::optional<Game> windowProbe(const Bottle& bottle, const std::string& id,
                                  const std::string& seconds, std::string& why);
  // The same with the fixture program `program` of tests/fixtures/pe as game `title`, which
  // starts with the arguments.
  std::optional<Game> bottleProgram(const Bottle& bottle, const std::string& id,
                                    const std::string& title, const std::string& program,
                                    std::vector<std::string> arguments, std::string& why);
  // Polls with the live snapshot as the poll loop does until the condition holds or the time
  // is up; `each` runs after every cycle.
  bool pollUntil(const std::function<bool()>& done, std::chrono::seconds limit,
                 const std::function<void()>& each = {});

  // A play on real Wine: Debian's Wine placed as the engine, an X server of the test's own
  // and the machine's clocks and windows. Empty when ready; else why the test can't run.
  // A failure to place the engine fails the test.
  std::string useRealPlay();
  // After that: a ready games bottle with the window probe as game `id`, which shows its
  // window for `seconds`, and the play model with that game alone, polling as the app does.
  // None, with the test failed, when the bottle can't be made.
  std::optional<Game> probeModel(const std::string& id, const std::string& seconds);
  // Presses Play and polls until the game's program is in the snapshot and its launch
  // task has ended.
  ::testing::AssertionResult playUntilShown(const Game& game);
  // Polls until the game's program has gone.
  ::testing::AssertionResult pollUntilExited(const std::string& id);
  // Ends the Wine session of a bottle on the placed engine.
  void endSession(const Bottle& bottle);

  std::shared_ptr<AppModel> model;
  long long cycle = 0;
  std::optional<XvfbSession> display;
};

}  // namespace ombrel::testing
