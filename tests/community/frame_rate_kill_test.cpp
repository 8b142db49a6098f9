// Killing the app in the middle of ledger saves loses nothing already saved: a child process
// queues, sends and withdraws shares as fast as it can and tells the test after each save;
// the test kills it with SIGKILL at a random moment and reads the ledger a fresh run would.
// OMBREL_KILL_ROUNDS sets the number of kills (200 for the full check; a few in CI).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "community/frame_rate_shares.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

LiveFrameRateShares::Service accepting() {
  return {.send =
              [] {
                return LiveFrameRateShares::SendOperation(
                    [](const FrameRatePayload&) -> std::optional<LiveFrameRateShares::SendReply> {
                      return LiveFrameRateShares::SendReply{200, std::nullopt, {}};
                    });
              },
          .forget = [] { return LiveFrameRateShares::ForgetOperation(); },
          .prepare = {}};
}

[[noreturn]] void childLoop(const std::filesystem::path& file, int out) {
  LiveFrameRateShares shares(accepting(), JSONStore(file, std::make_shared<JSONStoreState>()));
  const auto tell = [out](const std::string& line) {
    const std::string text = line + "\n";
    if (::write(out, text.data(), text.size()) < 0) std::_Exit(2);
  };
  // Every game is new, so each queue writes; each pass sends exactly the game just queued.
  std::int64_t next = 1;
  for (const auto& [key, game] : shares.ledger().games) next = std::max<std::int64_t>(next, std::stoll(key) + 1);
  for (std::int64_t appID = next;; ++appID) {
    const Date now{static_cast<double>(appID) * 1000};
    FrameRatePayload payload{.appID = appID, .chip = "M1", .macOS = "15.2", .engine = "ombrel-1",
                             .played = 5, .fps = 60};
    if (!shares.queue(payload, now)) std::_Exit(3);
    tell("q " + std::to_string(appID));
    shares.flush(now);
    tell("s " + std::to_string(appID));
    if (appID % 7 == 0) {
      shares.setSharing(false, now);
      tell("f " + std::to_string(appID));
    }
  }
}

TEST(FrameRateLedgerKills, NothingSavedIsLostToAKill) {
  const char* rounds = std::getenv("OMBREL_KILL_ROUNDS");
  const int kills = rounds ? std::max(1, std::atoi(rounds)) : 8;
  testing::TempDir root;
  const std::filesystem::path file = root.path() / "community/frame-rates.json";
  std::mt19937 random(20261230);
  std::set<std::int64_t> queued, sent;
  bool forgetAsked = false;
  for (int round = 0; round < kills; ++round) {
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(pipeEnds[0]);
      childLoop(file, pipeEnds[1]);
    }
    ::close(pipeEnds[1]);
    std::this_thread::sleep_for(std::chrono::microseconds(2000 + random() % 30'000));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself: " << status;
    std::string told;
    char buffer[4096];
    for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
      told.append(buffer, static_cast<std::size_t>(got));
    ::close(pipeEnds[0]);
    std::istringstream lines(told);
    std::string kind;
    std::int64_t appID = 0;
    while (lines >> kind >> appID) {
      if (kind == "q") queued.insert(appID);
      if (kind == "s") sent.insert(appID);
      if (kind == "f") forgetAsked = true;
    }
    // What a fresh run reads: the file itself must read, never a quarantine or its backup.
    auto state = std::make_shared<JSONStoreState>();
    const std::optional<FrameRateLedger> ledger =
        JSONStore(file, state).load(&FrameRateLedger::fromJSON);
    if (queued.empty()) continue;
    ASSERT_TRUE(ledger) << "round " << round;
    EXPECT_TRUE(state->state().damaged.empty()) << "round " << round;
    for (std::int64_t id : queued) {
      ASSERT_TRUE(ledger->games.contains(std::to_string(id))) << "lost game " << id << " in round " << round;
    }
    for (std::int64_t id : sent) {
      ASSERT_TRUE(ledger->games.at(std::to_string(id)).sent) << "lost sent date " << id;
    }
    if (forgetAsked) {
      ASSERT_TRUE(ledger->forget) << "lost the forget request in round " << round;
    }
  }
  EXPECT_FALSE(queued.empty());
}

}  // namespace
}  // namespace ombrel
