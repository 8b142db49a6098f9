// The launch timeline: its file after every step, its naming and pruning, and reading it
// back through the stamp cache.
#include "launch/timeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>

#include "base/brand.h"
#include "base/paths.h"
#include "base/serial_queue.h"
#include "support/data_root.h"
#include "support/logged_events.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Fixed values, so the exact text compared below doesn't depend on the computer running the test.
// They come back in the file as "app", "macos" and "chip", in that order.
const Timeline::Machine machine{"1.0 (7)", "Debian 12 (6.1)", "Chip"};

// A clock the test moves by hand. The function it hands out keeps a pointer to this object, so a
// Clocked must outlive each timeline built on it; the tests declare it before the timelines, which
// are then destroyed first.
struct Clocked {
  std::atomic<std::int64_t> ms{0};
  Timeline::Elapsed elapsed() {
    return [this] { return std::chrono::milliseconds(ms.load()); };
  }
};

// The moment of the press in most tests. The optional is dereferenced unchecked, so these tests
// lean on parseStamp reading this form, which TimelineStamp checks by itself.
Date march14() { return *Timeline::parseStamp("2025-03-14T09:26:53.589Z"); }

// What the file holds once the writer has caught up.
std::string textOf(const Timeline& timeline) {
  // Changes reach the disk through a queue. Without this wait the file could be missing or one
  // step behind.
  Timeline::waitForWrites();
  return testing::readFile(timeline.file());
}

// Throws on text that isn't JSON, which fails the calling test. It waits for the writer as textOf
// does, so it must not be called while a HeldWriter still holds the queue.
json fileOf(const Timeline& timeline) { return json::parse(textOf(timeline)); }

TEST(Timeline, ANewTimelineHoldsOnlyThePress) {
  testing::TempDataRoot root;
  Clocked clock;
  Timeline timeline("steam:620", std::nullopt, std::nullopt, march14(), Paths::sessionLogs(),
                    machine, clock.elapsed());
  // The name is the UTC start with its punctuation reduced to dashes, milliseconds included, then
  // the slug of the game, in which ":" has become "-".
  EXPECT_EQ(timeline.file().filename(), "20250314-092653-589-steam-620.json");
  // Compared as text, not as parsed JSON, so this also pins the sorted keys and the lack of
  // spaces. A missing engine is written as an empty string, while a missing store leaves its key
  // out altogether.
  EXPECT_EQ(textOf(timeline),
            R"x({"app":"1.0 (7)","chip":"Chip","engine":"","game":"steam:620",)x"
            R"x("macos":"Debian 12 (6.1)","phases":[{"name":"pressed","t":0}],"result":"open",)x"
            R"x("schema":1,"started":"2025-03-14T09:26:53.589Z"})x");
  // The sessions folder is open to its owner alone. The mask drops bits outside the ordinary
  // permissions, such as set-group-ID, which a parent folder may pass on.
  EXPECT_EQ(fs::status(timeline.file().parent_path()).permissions() & fs::perms::all,
            fs::perms::owner_all);
}

// Every launch names the copy of the app that made it, as its diagnostics and reports do.
TEST(Timeline, ThisMachinesTimelinesNameTheAppsVersionAndBuild) {
  testing::TempDataRoot root;
  const std::string app = std::string(Brand::version) + " (" + Brand::build + ")";
  // Were either part empty, both sides of the comparison below would be equally incomplete and the
  // test would still pass.
  ASSERT_FALSE(std::string(Brand::version).empty());
  ASSERT_FALSE(std::string(Brand::build).empty());
  EXPECT_EQ(Timeline::Machine::current().app, app);
  // No machine is passed here, so the constructor's default is what gets tested.
  Timeline timeline("steam:620", std::nullopt, std::nullopt, march14(), Paths::sessionLogs());
  EXPECT_EQ(fileOf(timeline)["app"], app);
}

// The app quit while two games were starting or running: at the next start their timelines are
// finished, one that reached its game as played, the other as cancelled; this run's stays open.
TEST(Timeline, TimelinesAnEarlierRunLeftOpenAreClosedAtTheNextStart) {
  testing::TempDataRoot root;
  Clocked clock;
  {
    Timeline running("steam:620", std::nullopt, std::nullopt, march14(), Paths::sessionLogs(),
                     machine, clock.elapsed());
    clock.ms = 500;
    // This step alone separates the two results below: with the game's process recorded the
    // timeline closes as played, without it as cancelled.
    running.record(Timeline::Step::gameProcess);
    Timeline starting("gog:1", std::nullopt, std::nullopt, march14(), Paths::sessionLogs(), machine,
                      clock.elapsed());
  }
  const Date restart = Date::fromUnixSeconds(march14().unixSeconds() + 3600);
  // Starts exactly at the cutoff handed to closeLeftOpen and must stay open, so only timelines
  // started strictly before the cutoff are closed.
  Timeline current("steam:70", std::nullopt, std::nullopt, restart, Paths::sessionLogs(), machine,
                   clock.elapsed());
  EXPECT_EQ(Timeline::closeLeftOpen(Paths::sessionLogs(), restart), 2u);
  std::map<std::string, std::string> results;
  for (const fs::path& file : Timeline::files(Paths::sessionLogs())) {
    const json record = json::parse(testing::readFile(file));
    results[record["game"]] = record["result"];
  }
  EXPECT_EQ(results, (std::map<std::string, std::string>{
                         {"steam:620", "played"}, {"gog:1", "cancelled"}, {"steam:70", "open"}}));
  // A second pass finds nothing: the two closed files are no longer open, and the third belongs to
  // this run.
  EXPECT_EQ(Timeline::closeLeftOpen(Paths::sessionLogs(), restart), 0u);
}

// The app quit while the game played. The next copy takes the play up, whether its start closed
// the timeline first or not: the steps go on from the press, and the end is the game's.
TEST(Timeline, APlayLeftRunningIsTakenUpAndEndedWhereItStopped) {
  struct Case {
    const char* name;
    bool closedAtTheStartFirst;
  };
  for (const Case c : {Case{"left open", false}, Case{"closed as played at this start", true}}) {
    testing::TempDataRoot root;
    Clocked clock;
    fs::path file;
    {
      // Lives only in this block and goes away without end() or gameExited(), as when the app
      // quits in the middle of a play. Just the path is kept for the checks that follow.
      Timeline left("steam:620", Store::steam, "9.0", march14(), Paths::sessionLogs(), machine,
                    clock.elapsed());
      clock.ms = 4'000;
      left.record(Timeline::Step::gameProcess);
      clock.ms = 6'000;
      left.record(Timeline::Step::gameWindow);
      file = left.file();
    }
    const Date restart = march14().adding(600);
    if (c.closedAtTheStartFirst) {
      // Closing leaves the same "played" that a real end would, so resume has to tell the two
      // apart by more than the result.
      ASSERT_EQ(Timeline::closeLeftOpen(Paths::sessionLogs(), restart), 1u) << c.name;
      ASSERT_EQ(Timeline::load(file)->result, Timeline::Outcome::played) << c.name;
    }
    // A new copy of the app has a new clock that starts at zero. The time since the press must
    // therefore come from the dates, not from this clock alone.
    Clocked since;
    // The first date is the cutoff for an earlier run, the second the moment of taking up, five
    // seconds later. Time on the new clock counts from that second date.
    const std::shared_ptr<Timeline> resumed = Timeline::resume(
        "steam:620", Paths::sessionLogs(), restart, restart.adding(5), since.elapsed());
    ASSERT_TRUE(resumed) << c.name;
    EXPECT_EQ(resumed->file(), file) << c.name;
    // Running again, as the file said before the quit; the start's closing leaves it alone.
    Timeline::waitForWrites();
    EXPECT_EQ(Timeline::load(file)->result, Timeline::Outcome::open) << c.name;
    EXPECT_EQ(Timeline::closeLeftOpen(Paths::sessionLogs(), restart), 0u) << c.name;
    EXPECT_EQ(Timeline::load(file)->result, Timeline::Outcome::open) << c.name;
    // Taken up once only.
    EXPECT_FALSE(
        Timeline::resume("steam:620", Paths::sessionLogs(), restart, restart, since.elapsed()))
        << c.name;

    since.ms = 30'000;
    // Not an early exit: the process was recorded at 4,000 ms and the end comes at 635,000 ms, far
    // beyond the 20 seconds checked in TimelineExit.
    EXPECT_FALSE(resumed->gameExited(false)) << c.name;
    Timeline::waitForWrites();
    const std::optional<Timeline::Record> ended = Timeline::load(file);
    ASSERT_TRUE(ended) << c.name;
    EXPECT_EQ(ended->result, Timeline::Outcome::played) << c.name;
    // resume was given no engine, so this value was carried over from the file.
    EXPECT_EQ(ended->engine, "9.0") << c.name;
    // pressed, game_process, game_window and game_exited. Neither the closing at the start nor the
    // taking up adds a phase of its own.
    ASSERT_EQ(ended->phases.size(), 4u) << c.name;
    EXPECT_EQ(ended->phases[2].name, "game_window") << c.name;
    EXPECT_EQ(ended->phases[2].t, 6'000) << c.name;
    EXPECT_EQ(ended->phases[3].name, "game_exited") << c.name;
    // Counted from the first press: 600 s until the restart, 5 s until the play was taken up and
    // 30 s on the new clock make 635 s.
    EXPECT_EQ(ended->phases[3].t, 635'000) << c.name;
    EXPECT_EQ(ended->phases[3].early, false) << c.name;
  }
}

// Only the game's newest timeline can be the play that still runs, and only one the earlier run
// left with the game's process up and no end.
TEST(Timeline, OnlyAPlayAnEarlierRunLeftRunningIsTakenUp) {
  const Date restart = march14().adding(600);
  struct Case {
    const char* name;
    // Leaves the folder as the earlier run would have. Its timelines are destroyed when it
    // returns, so only their files remain for resume to find.
    std::function<void(Clocked&)> leave;
  };
  const Case cases[] = {
      {"the quit came before the game's process",
       [](Clocked&) {
         Timeline left("gog:1", std::nullopt, std::nullopt, march14(), Paths::sessionLogs(),
                       machine);
       }},
      {"the play ended",
       [](Clocked& clock) {
         Timeline left("gog:1", std::nullopt, std::nullopt, march14(), Paths::sessionLogs(),
                       machine, clock.elapsed());
         left.record(Timeline::Step::gameProcess);
         // 40 seconds is past the limit for an early exit, so the result is "played", just as for
         // a play closed at the start. Here the recorded exit shows that the play is over.
         clock.ms = 40'000;
         left.gameExited(false);
       }},
      {"a later launch of the game failed",
       [](Clocked& clock) {
         Timeline left("gog:1", std::nullopt, std::nullopt, march14(), Paths::sessionLogs(),
                       machine, clock.elapsed());
         left.record(Timeline::Step::gameProcess);
         // Started 60 seconds later, which makes it the newest. The older one still looks like a
         // running play, yet resume must not reach back past the failed launch to it.
         Timeline later("gog:1", std::nullopt, std::nullopt, march14().adding(60),
                        Paths::sessionLogs(), machine, clock.elapsed());
         later.end(Timeline::Outcome::failed);
       }},
      {"this run pressed Play",
       [restart](Clocked& clock) {
         // Started at the cutoff itself, so it counts as this run's own, the same boundary
         // closeLeftOpen keeps.
         Timeline left("gog:1", std::nullopt, std::nullopt, restart, Paths::sessionLogs(), machine,
                       clock.elapsed());
         left.record(Timeline::Step::gameProcess);
       }},
      {"another game's play",
       [](Clocked& clock) {
         // "gog:1" is the beginning of "gog:10", so matching names by prefix alone would take up
         // the wrong game.
         Timeline left("gog:10", std::nullopt, std::nullopt, march14(), Paths::sessionLogs(),
                       machine, clock.elapsed());
         left.record(Timeline::Step::gameProcess);
       }},
  };
  for (const Case& c : cases) {
    testing::TempDataRoot root;
    Clocked clock;
    c.leave(clock);
    // The texts below are read straight from disk, so the queued changes must have landed first.
    // Otherwise a late write would look like something resume did.
    Timeline::waitForWrites();
    const std::vector<fs::path> before = Timeline::files(Paths::sessionLogs());
    std::vector<std::string> texts;
    for (const fs::path& file : before) texts.push_back(testing::readFile(file));
    // A refusal must also leave no trace: the same files, each with the same bytes as before.
    EXPECT_FALSE(Timeline::resume("gog:1", Paths::sessionLogs(), restart, restart, clock.elapsed()))
        << c.name;
    Timeline::waitForWrites();
    ASSERT_EQ(Timeline::files(Paths::sessionLogs()), before) << c.name;
    for (std::size_t i = 0; i < before.size(); ++i)
      EXPECT_EQ(testing::readFile(before[i]), texts[i]) << c.name;
  }
}

TEST(Timeline, EveryStepIsWrittenAtOnce) {
  testing::TempDataRoot root;
  Clocked clock;
  Timeline timeline("user:a/b", Store::gog, "1.3", march14(), Paths::sessionLogs(), machine,
                    clock.elapsed());
  clock.ms = 40;
  timeline.record(Timeline::Step::readiness);
  EXPECT_EQ(fileOf(timeline)["phases"].size(), 2u);
  clock.ms = 90;
  // The reasons are the keys whose values differ between the two fingerprints: "env" went from a
  // to b, "dpi" is 1 in both, so only "env" is listed. The call below has no earlier fingerprint
  // to compare and writes no reasons at all.
  timeline.recordSession(true, Session::Fingerprint{{"env", "a"}, {"dpi", "1"}},
                         Session::Fingerprint{{"env", "b"}, {"dpi", "1"}});
  timeline.recordSession(true, std::nullopt, {{"env", "b"}});
  // Only the last part of the path is kept, even with a slash after it: "/r/runtimes/1.2/" gives
  // "1.2". It goes into "engine_used" and leaves the "engine" of the press as it was.
  timeline.recordEngine({"/r/runtimes/1.2/", "/r/runtimes/1.3", true});
  timeline.recordStoreStopped(false);
  // A negative duration is written as 0, and with no exit code the "exit" key is left out.
  timeline.recordWarmUp(-5, std::nullopt);
  // A warm-up's phase is placed at its beginning: 90 - 500 would be -410, so t stops at 0. The one
  // before it lasted 0 ms and stays at 90.
  timeline.recordWarmUp(500, 3);
  timeline.record(Timeline::Step::gameProcess);
  // The repeated game process is dropped, while both sleeps are kept, since a computer can sleep
  // more than once during a play.
  timeline.record(Timeline::Step::gameProcess);
  timeline.record(Timeline::Step::sleep);
  timeline.record(Timeline::Step::sleep);
  json file = fileOf(timeline);
  EXPECT_EQ(file["store"], "gog");
  EXPECT_EQ(file["engine"], "1.3");
  EXPECT_EQ(file["engine_used"], "1.2");
  EXPECT_EQ(file["joined_session"], true);
  EXPECT_EQ(file["phases"][2],
            json::parse(R"({"name":"session","reasons":["env"],"stop":true,"t":90})"));
  EXPECT_EQ(file["phases"][3], json::parse(R"({"name":"session","stop":true,"t":90})"));
  EXPECT_EQ(file["phases"][4], json::parse(R"({"graceful":false,"name":"store_stopped","t":90})"));
  EXPECT_EQ(file["phases"][5], json::parse(R"({"ms":0,"name":"warmup","t":90})"));
  EXPECT_EQ(file["phases"][6], json::parse(R"({"exit":3,"ms":500,"name":"warmup","t":0})"));
  // Seven phases up to the second warm-up, one game process and two sleeps. recordEngine changes
  // fields of the record and adds no phase.
  EXPECT_EQ(file["phases"].size(), 10u);
  // A later call replaces what the earlier one said. A session that wasn't joined is shown by
  // leaving the key out, not by writing false.
  timeline.recordEngine({"/r/runtimes/1.3", "/r/runtimes/1.3", false});
  EXPECT_FALSE(fileOf(timeline).contains("joined_session"));
  EXPECT_EQ(Timeline::slug("user:a/b"), "user-a-b");
}

// One way for a game to exit. The phase lists only the keys particular to that exit; the test adds
// the name and time, which follow from the case.
struct ExitCase {
  const char* name;
  bool withProcess;
  std::int64_t after;
  bool stopped;
  bool early;
  const char* result;
  json phase;
};
// A case shows as its name in test output, not as raw bytes.
[[maybe_unused]] void PrintTo(const ExitCase& c, std::ostream* out) { *out << c.name; }

class TimelineExit : public ::testing::TestWithParam<ExitCase> {};

TEST_P(TimelineExit, SetsTheResult) {
  const ExitCase& c = GetParam();
  testing::TempDataRoot root;
  Clocked clock;
  Timeline timeline("g", std::nullopt, std::nullopt, march14(), Paths::sessionLogs(), machine,
                    clock.elapsed());
  clock.ms = 1000;
  if (c.withProcess) timeline.record(Timeline::Step::gameProcess);
  clock.ms = 1000 + c.after;
  // The return value tells the caller whether the exit was early, and must agree with the "early"
  // flag and the result in the file.
  EXPECT_EQ(timeline.gameExited(c.stopped), c.early);
  json file = fileOf(timeline);
  EXPECT_EQ(file["result"], c.result);
  json phase = c.phase;
  phase["name"] = "game_exited";
  phase["t"] = 1000 + c.after;
  EXPECT_EQ(file["phases"].back(), phase);
  // Finished: nothing changes any more.
  EXPECT_FALSE(timeline.gameExited(false));
  // By now the result is set, so a failure and a further step must both be ignored. The exit just
  // above returns false even in the case whose first exit was early.
  timeline.end(Timeline::Outcome::failed, IssueCode::programMissing);
  timeline.record(Timeline::Step::wake);
  EXPECT_EQ(fileOf(timeline), file);
}

// The limit is 20 seconds from the game's process, not from the press: recorded at 1,000, an exit
// at 20,999 is early and one at 21,000 is not. With no process phase there is nothing to measure
// from, so even 5 ms counts as played. A stop takes precedence over the early check and writes
// "stopped" instead of "early".
INSTANTIATE_TEST_SUITE_P(
    Cases, TimelineExit,
    ::testing::Values(
        ExitCase{"JustEarly", true, 19'999, false, true, "closed_at_start", {{"early", true}}},
        ExitCase{"AtTheLimit", true, 20'000, false, false, "played", {{"early", false}}},
        ExitCase{"NoProcessPhase", false, 5, false, false, "played", {{"early", false}}},
        ExitCase{"StoppedWithout", false, 5, true, false, "stopped", {{"stopped", true}}},
        ExitCase{"StoppedWith", true, 5, true, false, "stopped", {{"stopped", true}}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(Timeline, EndingWritesTheOutcomeOnce) {
  testing::TempDataRoot root;
  Clocked clock;
  Timeline timeline("g", std::nullopt, std::nullopt, march14(), Paths::sessionLogs(), machine,
                    clock.elapsed());
  std::string before = textOf(timeline);
  // Open isn't an ending: the call changes nothing, and the timeline can still be ended properly
  // afterwards.
  timeline.end(Timeline::Outcome::open);
  EXPECT_EQ(textOf(timeline), before);
  clock.ms = 12;
  timeline.end(Timeline::Outcome::failed, IssueCode::programMissing);
  json file = fileOf(timeline);
  EXPECT_EQ(file["result"], "failed");
  EXPECT_EQ(file["issue"], "programMissing");
  EXPECT_EQ(file["phases"].back(), json::parse(R"({"name":"ended","t":12})"));

  Timeline played("h", std::nullopt, std::nullopt, march14(), Paths::sessionLogs(), machine,
                  clock.elapsed());
  // Ending as played adds no "ended" phase, unlike the failure above, so the press remains the
  // only one.
  played.end(Timeline::Outcome::played);
  EXPECT_EQ(fileOf(played)["phases"].size(), 1u);
}

TEST(Timeline, ConditionsAreCleanedAndKeptAfterTheEnd) {
  testing::TempDataRoot root;
  Timeline timeline("g", std::nullopt, std::nullopt, march14(), Paths::sessionLogs(), machine);
  // An empty list is still written, as []. That differs from a timeline whose conditions were
  // never set, which has no such key.
  timeline.setConditions({});
  EXPECT_EQ(fileOf(timeline)["conditions"], json::array());
  timeline.end(Timeline::Outcome::cancelled);
  // Line breaks become spaces, with "\r\n" counting as one and the Unicode line separator treated
  // alike. Ends are trimmed and a line left blank is dropped.
  std::vector<std::string> lines = {"a\nb", "   ", "  x\t", "c\r\nd\u2028e"};
  for (int i = 0; i < 15; ++i) lines.push_back("line " + std::to_string(i));
  timeline.setConditions(lines);
  json conditions = fileOf(timeline)["conditions"];
  // Three of the first four lines survive, which with the 15 added makes 18; the list is cut to
  // its first 12.
  ASSERT_EQ(conditions.size(), 12u);
  EXPECT_EQ(conditions[0], "a b");
  EXPECT_EQ(conditions[1], "x");
  EXPECT_EQ(conditions[2], "c d e");
}

TEST(TimelineConditions, CutAtUserPerceivedCharacters) {
  std::string flag = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";  // one flag, two scalars
  std::string line;
  for (int i = 0; i < 200; ++i) line += flag;
  auto cleaned = Timeline::cleanedConditions({line, std::string(200, 'x')});
  // The limit is 160 characters as a reader sees them. Each flag takes 8 bytes, so 1,280 of the
  // 1,600 bytes remain; counting bytes or scalars would cut far sooner and could split a flag.
  EXPECT_EQ(cleaned[0].size(), 160 * flag.size());
  EXPECT_EQ(cleaned[1], std::string(160, 'x'));
}

TEST(TimelineFiles, NamesTakeTheFirstFreeNumber) {
  testing::TempDataRoot root;
  // All three share game and millisecond. The first gets the plain name, and numbering begins at
  // 2.
  Timeline a("g", std::nullopt, std::nullopt, march14(), Paths::sessionLogs(), machine);
  Timeline b("g", std::nullopt, std::nullopt, march14(), Paths::sessionLogs(), machine);
  Timeline c("g", std::nullopt, std::nullopt, march14(), Paths::sessionLogs(), machine);
  EXPECT_EQ(b.file().filename(), "20250314-092653-589-g-2.json");
  EXPECT_EQ(c.file().filename(), "20250314-092653-589-g-3.json");
  // Slugs are never empty and hold at most 60 characters. In the last one the "ü" gives a single
  // dash although it takes two bytes in UTF-8, and the space gives the other.
  EXPECT_EQ(Timeline::slug(""), "game");
  EXPECT_EQ(Timeline::slug(std::string(70, 'a')), std::string(60, 'a'));
  EXPECT_EQ(Timeline::slug("ü x"), "--x");
}

TEST(TimelineFiles, PruningKeepsTheNewestFiftyAndHiddenFiles) {
  testing::TempDataRoot root;
  const fs::path folder = Paths::sessionLogs();
  fs::create_directories(folder);
  for (int i = 0; i < 60; ++i) {
    char name[64];
    // The zero-padded number makes the order of the names the order of age, which pruning goes by.
    std::snprintf(name, sizeof name, "20240101-000000-%03d-old.json", i);
    testing::writeFile(folder / name, "{}");
  }
  testing::writeFile(folder / ".hidden.json", "{}");
  Timeline timeline("g", std::nullopt, std::nullopt, march14(), folder, machine);
  auto files = Timeline::files(folder);
  ASSERT_EQ(files.size(), 50u);
  // 60 old files and the new one make 61, so the 11 oldest go, 000 to 010. The hidden file neither
  // counts towards the 50 nor is removed.
  EXPECT_EQ(files.front().filename(), "20240101-000000-011-old.json");
  EXPECT_EQ(files.back(), timeline.file());
  EXPECT_TRUE(fs::exists(folder / ".hidden.json"));
}

TEST(TimelineFiles, AFolderThatCantBeWrittenIsLoggedOnce) {
  // What earlier timelines left to the one writer lands before this test's log is set up.
  Timeline::waitForWrites();
  testing::TempDataRoot root;
  // An ordinary file stands where a folder is needed, so "blocked/sessions" can't be created,
  // whatever rights the user running the test has.
  testing::writeFile(root / "blocked", "");
  Timeline timeline("g", std::nullopt, std::nullopt, march14(), root / "blocked/sessions", machine);
  timeline.record(Timeline::Step::readiness);
  timeline.end(Timeline::Outcome::cancelled);
  Timeline::waitForWrites();
  std::size_t failures = 0;
  // Only events naming this timeline's file count. Three changes were made, the press, a step and
  // the end, yet one event is expected.
  for (const auto& event : testing::loggedEvents("launch", "timeline.write-failed"))
    if (event.value("file", "") == timeline.file().filename().string()) ++failures;
  EXPECT_EQ(failures, 1u);
  // A failed write doesn't stop the timeline: the record in memory still takes each change.
  EXPECT_EQ(timeline.current().result, Timeline::Outcome::cancelled);
}

// The writer held by a test: what it was handed waits until the hold ends.
class HeldWriter {
 public:
  HeldWriter() {
    // Occupies the serial queue with a task that blocks until the promise is fulfilled. The future
    // is shared because a plain one can't be copied, and neither could a lambda holding it.
    Timeline::writer().async([opened = opened_.get_future().share()] { opened.wait(); });
  }
  // Releases even when the test leaves early; otherwise the queue would stay blocked and the next
  // wait for it would hang.
  ~HeldWriter() { release(); }
  void release() {
    // Setting a promise twice throws, and the destructor calls this again after a test has
    // released by hand.
    if (released_) return;
    released_ = true;
    opened_.set_value();
  }

 private:
  std::promise<void> opened_;
  bool released_ = false;
};

// Counts straight from the directory, hidden entries included, without going through Timeline. It
// can therefore be used while the writer is held.
std::size_t filesOnDisk(const fs::path& folder) {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++count;
  return count;
}

// A Play press never waits on the disk: the file and the folder's pruning go to the writer,
// which keeps the order of the changes.
TEST(TimelineWriter, ThePressLeavesTheFileAndThePruningToTheWriterInOrder) {
  testing::TempDataRoot root;
  const fs::path folder = Paths::sessionLogs();
  fs::create_directories(folder);
  for (int i = 0; i < 60; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "20240101-000000-%03d-old.json", i);
    testing::writeFile(folder / name, "{}");
  }
  Clocked clock;
  // Declared before the timelines, so they are destroyed first. Until release() nothing here may
  // wait for the writer, or the test would block itself.
  HeldWriter held;
  Timeline timeline("steam:620", Store::steam, "1.3", march14(), folder, machine, clock.elapsed());
  // A second press in the same millisecond gets its own name though the first isn't written.
  Timeline twin("steam:620", Store::steam, "1.3", march14(), folder, machine, clock.elapsed());
  EXPECT_NE(twin.file(), timeline.file());
  clock.ms = 40;
  timeline.record(Timeline::Step::readiness);
  clock.ms = 900;
  timeline.record(Timeline::Step::gameProcess);
  timeline.setConditions({"Low Power Mode"});
  timeline.end(Timeline::Outcome::cancelled);
  EXPECT_FALSE(fs::exists(timeline.file()));
  // Neither the new files nor the pruning has touched the folder, although both timelines exist
  // and one has already ended.
  EXPECT_EQ(filesOnDisk(folder), 60u);

  held.release();
  const json file = fileOf(timeline);
  EXPECT_EQ(file, json::parse(Timeline::encode(timeline.current())));
  EXPECT_EQ(file["result"], "cancelled");
  // pressed, readiness, game_process and the "ended" phase that cancelling adds.
  EXPECT_EQ(file["phases"].size(), 4u);
  EXPECT_TRUE(fs::exists(twin.file()));
  // 62 files would remain without pruning; both presses' files are the newest, so only old ones
  // are removed.
  EXPECT_EQ(filesOnDisk(folder), Timeline::keep);
}

TEST(TimelineWriter, ReadsSeeEveryChangeMadeBeforeThem) {
  testing::TempDataRoot root;
  Timeline timeline("gog:1", std::nullopt, std::nullopt, march14(), Paths::sessionLogs(), machine);
  timeline.record(Timeline::Step::readiness);
  timeline.end(Timeline::Outcome::didntStart, IssueCode::gameDidntStart);
  // No wait for the writer here: the reader waits for it.
  const auto read = Timeline::load(timeline.file());
  ASSERT_TRUE(read);
  EXPECT_EQ(read->result, Timeline::Outcome::didntStart);
  EXPECT_EQ(Timeline::files(Paths::sessionLogs()), std::vector{timeline.file()});
}

TEST(TimelineStamp, WritesAndReadsUTC) {
  EXPECT_EQ(Timeline::stamp(march14()), "2025-03-14T09:26:53.589Z");
  // Milliseconds may be missing when read, but are written with three digits regardless. The "T"
  // between date and time is required.
  auto whole = Timeline::parseStamp("2025-03-14T09:26:53Z");
  ASSERT_TRUE(whole);
  EXPECT_EQ(Timeline::stamp(*whole), "2025-03-14T09:26:53.000Z");
  EXPECT_FALSE(Timeline::parseStamp("2025-03-14 09:26:53Z"));
  EXPECT_FALSE(Timeline::parseStamp("yesterday"));
}

// Reading back ---------------------------------------------------------------------------

TEST(TimelineRead, DecodesEveryKeyOnItsOwn) {
  auto record = Timeline::decode(
      R"({"started": 5, "result": "exploded", "issue": "noSuchCode", "conditions": [1],)"
      R"("phases": [{"name": "pressed"}, {"t": 4}, {"name": "game_process", "t": 9}],)"
      R"("engine": "1.3", "joined_session": false})");
  ASSERT_TRUE(record);
  // A key that is missing, of the wrong type or of an unknown value falls back to its default
  // without spoiling the others: the numeric start becomes the epoch, "exploded" becomes open, and
  // the unknown issue is none.
  EXPECT_EQ(record->schema, 0);
  EXPECT_EQ(record->started, Date::fromUnixSeconds(0));
  EXPECT_EQ(record->result, Timeline::Outcome::open);
  EXPECT_FALSE(record->issue);
  EXPECT_FALSE(record->conditions);
  EXPECT_EQ(record->joinedSession, false);
  // The phase without a name is dropped, while the one without a time is kept at 0.
  ASSERT_EQ(record->phases.size(), 2u);
  EXPECT_EQ(record->phases[0].t, 0);
  EXPECT_EQ(record->phases[1].name, "game_process");
  // With no "engine_used" in the text, the engine of the press is the one that counts.
  EXPECT_EQ(record->effectiveEngine(), "1.3");
  // Valid JSON is not enough: the top level must be an object.
  EXPECT_FALSE(Timeline::decode("[1]"));
  EXPECT_FALSE(Timeline::decode("nope"));
}

TEST(TimelineRead, AWrittenRecordReadsBackEqual) {
  testing::TempDataRoot root;
  Timeline timeline("steam:1", Store::steam, "1.3", march14(), Paths::sessionLogs(), machine);
  timeline.recordSession(true, Session::Fingerprint{{"a", "1"}}, {{"a", "2"}});
  timeline.end(Timeline::Outcome::failed, IssueCode::programMissing);
  auto loaded = Timeline::load(timeline.file());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(Timeline::encode(*loaded), Timeline::encode(timeline.current()));
  EXPECT_EQ(loaded->issue, IssueCode::programMissing);
}

TEST(TimelineRead, GoesToDiskOnlyWhenTheStampChanges) {
  testing::TempDataRoot root;
  const fs::path file = root / "t.json";
  EXPECT_FALSE(Timeline::read(root / "missing.json"));
  testing::writeFile(file, R"({"game": "a"})");
  auto tally = std::make_shared<Timeline::Tally>();
  // While this scope lives, the tally counts the reads that really went to disk, so a read
  // answered by the cache leaves it unchanged.
  Timeline::Tally::Scope scope(tally);
  EXPECT_EQ(Timeline::read(file)->game, "a");
  EXPECT_EQ(Timeline::read(file)->game, "a");
  EXPECT_EQ(tally->count(), 1);
  // The new text is also one byte longer, so the file differs in size even if both writes fall
  // within the same tick of the file system's clock.
  testing::writeFile(file, R"({"game": "bb"})");
  EXPECT_EQ(Timeline::read(file)->game, "bb");
  EXPECT_EQ(tally->count(), 2);
  const fs::path broken = root / "broken.json";
  testing::writeFile(broken, "[]");
  EXPECT_FALSE(Timeline::read(broken));
  EXPECT_FALSE(Timeline::read(broken));
  // A file that can't be decoded is remembered too: two reads of it raise the count by only one.
  EXPECT_EQ(tally->count(), 3);
}

TEST(TimelineRead, TheCacheIsEmptiedPastItsLimit) {
  testing::TempDataRoot root;
  // Makes 101 files, one more than the limit.
  for (int i = 0; i <= 100; ++i) {
    const fs::path file = root / ("f" + std::to_string(i) + ".json");
    testing::writeFile(file, "{}");
    Timeline::read(file);
  }
  // Bounds instead of an exact size, so the check holds whatever the cache contained before. The
  // file read last must still be in it.
  EXPECT_LE(Timeline::cacheSize(), 100u);
  EXPECT_GE(Timeline::cacheSize(), 1u);
}

TEST(TimelineRead, NewestGivesTheLastOnesOldestFirst) {
  testing::TempDataRoot root;
  const fs::path folder = Paths::sessionLogs();
  for (const char* name :
       {"20240101-000000-003-a.json", "20240101-000000-001-a.json", "20240101-000000-002-a.json"}) {
    testing::writeFile(folder / name, "{}");
  }
  auto newest = Timeline::newest(20, folder);
  ASSERT_EQ(newest.size(), 3u);
  EXPECT_EQ(newest.front().filename(), "20240101-000000-001-a.json");
  // Of 001, 002 and 003 the last two are kept, so the oldest of those comes first.
  EXPECT_EQ(Timeline::newest(2, folder).front().filename(), "20240101-000000-002-a.json");
  EXPECT_TRUE(Timeline::newest(20, folder / "none").empty());
}

TEST(TimelineRead, AGameGetsOnlyItsOwnFiles) {
  // After the time stamp must come the slug alone, or the slug with a dash and a number. "S0"
  // merely starts like it, "-x" is no number, and a leading dot marks a hidden file.
  EXPECT_TRUE(Timeline::isFile("20240101-000000-001-S.json", "S"));
  EXPECT_TRUE(Timeline::isFile("20240101-000000-001-S-2.json", "S"));
  EXPECT_FALSE(Timeline::isFile("20240101-000000-001-S0.json", "S"));
  EXPECT_FALSE(Timeline::isFile("20240101-000000-001-S-x.json", "S"));
  EXPECT_FALSE(Timeline::isFile(".0240101-000000-001-S.json", "S"));

  testing::TempDataRoot root;
  const fs::path folder = Paths::sessionLogs();
  Timeline half("user:half-life", std::nullopt, std::nullopt, march14(), folder, machine);
  Timeline again("user:half-life", std::nullopt, std::nullopt, march14(), folder, machine);
  // The second press of the first game is already named "user-half-life-2.json" after its time
  // stamp, the plain name this game would take. By name alone that file fits both games, so
  // filesOf has to tell them apart by more than isFile.
  Timeline sequel("user:half-life-2", std::nullopt, std::nullopt, march14(), folder, machine);
  // "-" sorts before ".", so the numbered name comes first.
  EXPECT_EQ(Timeline::filesOf("user:half-life", folder),
            (std::vector<fs::path>{again.file(), half.file()}));
  EXPECT_EQ(Timeline::filesOf("user:half-life-2", folder), std::vector<fs::path>{sequel.file()});
}

}  // namespace
}  // namespace ombrel
