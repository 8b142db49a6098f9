// Killing the app in the middle of ledger saves loses nothing already saved: a child process
// queues, sends and withdraws shares as fast as it can and tells the test after each save;
// the test kills it with SIGKILL at a random moment and reads the ledger a fresh run would.
// OMBREL_KILL_ROUNDS sets the number of kills (200 for the full check; a few in CI).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "community/frame_rate_shares.h"
#include "platform/process.h"
#include "support/child_output.h"
#include "support/child_process.h"
#include "support/process_end.h"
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

// The child: the ledger named by OMBREL_TEST_LEDGER, its saves told on standard output,
// "r 0" first once the ledger is read.
OMBREL_CHILD_PROCESS(frameRateLedgerSaves) {
  const char* file = std::getenv("OMBREL_TEST_LEDGER");
  if (file == nullptr) return 2;
  LiveFrameRateShares shares(
      accepting(), JSONStore(std::filesystem::path(file), std::make_shared<JSONStoreState>()));
  const auto tell = [](const std::string& line) {
    const std::string text = line + "\n";
    if (::write(STDOUT_FILENO, text.data(), text.size()) < 0) std::_Exit(2);
  };
  tell("r 0");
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
  testing::ScopedEnv ledgerNamed("OMBREL_TEST_LEDGER", file.string());
  std::mt19937 random(20261230);
  std::set<std::int64_t> queued, sent;
  bool forgetAsked = false;
  for (int round = 0; round < kills; ++round) {
    int pipeEnds[2];
    ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
    testing::ChildOutput errors("The ledger's saves");
    Process child = Process::start({.executable = testing::thisProgram(),
                                    .arguments = testing::childArguments("frameRateLedgerSaves"),
                                    .standardOutput = pipeEnds[1],
                                    .standardError = errors.fd(),
                                    .lifetime = ChildLifetime::endsWithApp});
    ::close(pipeEnds[1]);
    // What the child told, up to its end (or a minute's silence).
    std::string told;
    const auto hear = [&told, fd = pipeEnds[0]](bool untilTheEnd) {
      char buffer[4096];
      for (pollfd ready{fd, POLLIN, 0}; ::poll(&ready, 1, 60'000) == 1;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0) return;
        told.append(buffer, static_cast<std::size_t>(got));
        if (!untilTheEnd && told.find('\n') != std::string::npos) return;
      }
    };
    hear(false);
    ASSERT_TRUE(told.starts_with("r 0\n")) << "round " << round << ": the child never began";
    std::this_thread::sleep_for(std::chrono::microseconds(2000 + random() % 30'000));
    child.kill();
    const std::optional<ExitStatus> ended = testing::endsWithin(child, std::chrono::seconds(60));
    ASSERT_TRUE(ended) << "round " << round << ": the child still ran after SIGKILL";
    ASSERT_TRUE(ended->wasSignalled()) << "the child ended by itself: " << ended->number;
    hear(true);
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
