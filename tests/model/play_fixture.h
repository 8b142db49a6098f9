// A model that starts games: a readiness check that finds nothing in the way, launch polls
// every few milliseconds, and games of the player's own and of Steam to press Play on.
#pragma once

#include <exception>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/readiness.h"
#include "model_fixture.h"
#include "support/game_builder.h"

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

  std::shared_ptr<AppModel> model;
  long long cycle = 0;
};

}  // namespace ombrel::testing
