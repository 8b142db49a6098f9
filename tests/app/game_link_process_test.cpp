// Play links opened while the app runs: the system starts a second copy with the link, which
// hands it to the running copy; only a link with this install's key starts the game there.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/process.h"
#include "support/app_copies.h"
#include "support/probe_game.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

constexpr const char* gameID = "user:link-probe";
const std::string installKey(64, 'a');

// The log's entries of one event, each as its line.
std::vector<std::string> entries(const std::string& log, const std::string& event) {
  std::vector<std::string> found;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);)
    if (line.find("\"event\":\"" + event + "\"") != std::string::npos) found.push_back(line);
  return found;
}

class GameLinkProcessTest : public ::testing::Test {
 protected:
  GameLinkProcessTest() : copies(testing::builtPath("OMBREL_APP_PROGRAM")) {
    testing::addProbeGame(copies.root().path(), gameID, "Link Probe", installKey);
  }

  Process start(std::vector<std::string> arguments) {
    return copies.start(
        {.arguments = std::move(arguments), .scene = {}, .standardError = -1, .display = {}});
  }
  std::string log() const { return copies.log(); }
  void startRunningCopy() { copies.startFirst(); }

  // Opens the link as the system does: a second copy started with it, which hands it over and
  // ends; then waits for the running copy to have acted on it.
  void open(const std::string& link) {
    Process second = start({link});
    ASSERT_TRUE(testing::eventually([&] { return !second.isRunning(); }))
        << "the second copy kept running";
    EXPECT_TRUE(copies.endedWith(second, ExitStatus::exited(0))) << log();
    ASSERT_TRUE(testing::eventually([&] {
      const std::string text = log();
      return !entries(text, "game-link.press").empty() ||
             !entries(text, "game-link.front").empty() || !entries(text, "game-link.page").empty();
    })) << log();
  }

  testing::AppCopies copies;
};

TEST_F(GameLinkProcessTest, OnlyALinkWithTheInstallsKeyStartsTheGameInTheRunningCopy) {
  struct Case {
    const char* what;
    std::string key;
    bool starts;
  };
  const std::vector<Case> cases = {
      {"this install's key", installKey, true},
      {"another key", std::string(64, 'b'), false},
      {"a key one character short", installKey.substr(1), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    startRunningCopy();
    ASSERT_FALSE(HasFatalFailure());
    open("ombrel://play?game=" + std::string(gameID) + "&k=" + c.key);
    const std::string text = log();
    const std::vector<std::string> pressed = entries(text, "game-link.press");
    if (c.starts) {
      ASSERT_EQ(pressed.size(), 1u) << text;
      EXPECT_NE(pressed.front().find(gameID), std::string::npos) << pressed.front();
      EXPECT_TRUE(entries(text, "game-link.front").empty()) << text;
      // The press reached the launch: its task ran in the running copy.
      EXPECT_TRUE(testing::eventually([&] {
        return log().find(std::string("\"task\":\"launch:") + gameID) != std::string::npos;
      })) << log();
    } else {
      EXPECT_TRUE(pressed.empty()) << text;
      EXPECT_EQ(entries(text, "game-link.front").size(), 1u) << text;
      EXPECT_EQ(text.find("\"task\":\"launch:"), std::string::npos) << text;
    }
    // The key never reaches the log.
    EXPECT_EQ(text.find(c.key), std::string::npos);
    std::optional<Process>& first = copies.first();
    EXPECT_TRUE(first->isRunning());
    first->kill();
    first->wait();
    first.reset();
    fs::remove(copies.logFile());
  }
}

}  // namespace
}  // namespace ombrel
