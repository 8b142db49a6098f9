/*
 * Tests the scan that counts permission failures in the logs of Battle.net's agent and sums them
 * up in one line. The fixture writes logs with chosen modification times, because the scan picks
 * the newest files by that time and dates the last failure with it, not with the time written in
 * the line. scan fills a Report and summary words it, so several tests check both. The limits on
 * number of logs, age and bytes read are each tried alone.
 */
#include "stores/battlenet_agent_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "launch/timeline.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
namespace A = BattleNetAgentLog;

const std::string failure =
    "[E 2026-12-01 10:00:00.000] Updater: Permissions check failure (2123) on C:\\Program "
    "Files (x86)\\Battle.net\n";
const std::string ordinary = "[I 2026-12-01 10:00:01.000] Agent: checking for updates\n";

// A bottle with the agent's folders as Battle.net lays them out.
struct AgentTree : ::testing::Test {
  testing::TempDir folder;
  fs::path bottle = folder / "battlenet";
  fs::path logs = bottle / "drive_c/ProgramData/Battle.net/Agent/Agent.9184/Logs";

  fs::path write(const fs::path& file, const std::string& text, double unixSeconds) {
    fs::create_directories(file.parent_path());
    { std::ofstream(file, std::ios::binary) << text; }
    // The stream above is closed by its own block first. Data flushed at a later close would
    // overwrite the time set here.
    struct timespec times[2] = {{static_cast<time_t>(unixSeconds), 0},
                                {static_cast<time_t>(unixSeconds), 0}};
    ::utimensat(AT_FDCWD, file.c_str(), times, 0);
    return file;
  }
};

TEST(FailureLines, CountsLinesNotMatches) {
  const std::string m(A::marker);
  struct Case {
    std::string bytes;
    std::int64_t lines;
  };
  // Two markers on one line count once, and a last line without a newline still counts. The
  // lowercase text doesn't match, so the search minds case.
  std::vector<Case> cases{{"", 0},
                          {m + " " + m + "\n", 1},
                          {m + "\n" + m + "\n", 2},
                          {"x\n" + m, 1},
                          {"permissions check failure (2123)\n", 0},
                          {"tail of a line " + m + "\nnext\n", 1}};
  for (const auto& c : cases) EXPECT_EQ(A::failureLines(c.bytes), c.lines) << c.bytes;
}

TEST_F(AgentTree, NoAgentFolderIsTheEmptyReport) {
  auto report = A::scan(bottle);
  EXPECT_EQ(report, A::Report{});
  EXPECT_EQ(A::summary(report, Store::battlenet), "Battle.net agent: no logs");
}

TEST_F(AgentTree, AgentFoldersInCodePointOrder) {
  auto agent = bottle / "drive_c/ProgramData/Battle.net/Agent";
  // "agentX" lacks the dot after "agent" and is left out; the case of the name doesn't matter.
  // Capitals sort before small letters, which puts agent.2 last. The Logs folders are listed
  // without having been created.
  for (const char* name : {"agent.2", "Agent.1", "agentX", "Agent.db"}) {
    fs::create_directories(agent / name);
  }
  EXPECT_EQ(A::logFolders(bottle),
            (std::vector<fs::path>{agent / "Agent.1" / "Logs", agent / "Agent.db" / "Logs",
                                   agent / "agent.2" / "Logs"}));
}

TEST_F(AgentTree, CountsTheNewestLogsAndDatesTheNewestFailure) {
  write(logs / "Agent-20261201.log", ordinary + failure + failure, 1'790'000'000);
  write(logs / "AGENT-20261202.LOG", failure + ordinary, 1'790'100'000);
  write(logs / "Agent-20261203.log", ordinary, 1'790'200'000);
  // The newest file holds a failure but isn't a .log, and the link is skipped too, so neither adds
  // to the counts. That leaves three logs with 2 + 1 + 0 failures.
  write(logs / "notes.txt", failure, 1'790'300'000);
  fs::create_symlink(logs / "Agent-20261201.log", logs / "link.log");
  auto report = A::scan(bottle);
  EXPECT_EQ(report.logsRead, 3);
  EXPECT_EQ(report.logsWithFailure, 2);
  EXPECT_EQ(report.failures, 3);
  ASSERT_TRUE(report.lastFailure);
  // The time of the second log: the third is newer but has no failure in it.
  EXPECT_EQ(report.lastFailure->unixSeconds(), 1'790'100'000);
  EXPECT_EQ(A::summary(report, Store::battlenet),
            "Battle.net agent: permissions check failure (2123) 3 times in 2 of its last 3 logs, "
            "newest " +
                Timeline::stamp(*report.lastFailure));
}

TEST_F(AgentTree, OnlyTheNewestLogsAndOnlyTheTail) {
  // The logs are a minute apart, so the default limit of 30 reads numbers 10 to 39. A limit of 0
  // reads nothing and is summed up like a missing folder.
  for (int i = 0; i < 40; ++i) {
    // The oldest ten hold failures: they are left out.
    write(logs / ("Agent-" + std::to_string(i) + ".log"), i < 10 ? failure : ordinary,
          1'790'000'000 + i * 60);
  }
  EXPECT_EQ(A::scan(bottle).logsRead, 30);
  EXPECT_EQ(A::scan(bottle).failures, 0);
  EXPECT_EQ(A::scan(bottle, 0).logsRead, 0);
  EXPECT_EQ(A::summary(A::scan(bottle, 0), Store::battlenet), "Battle.net agent: no logs");

  fs::remove_all(logs);
  // The failure is followed by 2000 other characters, so the last 1000 bytes miss it, while 100000
  // cover the whole file.
  write(logs / "big.log", failure + std::string(2000, 'x') + "\n" + ordinary, 1'790'000'000);
  EXPECT_EQ(A::scan(bottle, 30, std::nullopt, 1000).failures, 0);
  EXPECT_EQ(A::scan(bottle, 30, std::nullopt, 100000).failures, 1);
}

TEST_F(AgentTree, ACutoffLeavesOlderLogsOut) {
  write(logs / "old.log", failure, 1'790'000'000);
  write(logs / "new.log", ordinary, 1'790'100'000);
  // Lies between the two logs, so the failure in the older one doesn't count.
  auto cutoff = Date::fromUnixSeconds(1'790'050'000);
  auto report = A::scan(bottle, 30, cutoff);
  EXPECT_EQ(report.logsRead, 1);
  EXPECT_EQ(report.failures, 0);
  EXPECT_EQ(A::summary(report, Store::battlenetCN),
            "Battle.net (China) agent: no permissions check failures (2123) in its last 1 logs");
  EXPECT_EQ(A::scan(bottle).logsRead, 2);
}

}  // namespace
}  // namespace ombrel
