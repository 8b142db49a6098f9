/*
 * Tests how the facts of a game page are gathered from files and turned into runs, shader status
 * and counts. The fixture writes real timeline files under a temporary data root, and RunHistory
 * reads them back from there, while frame summaries and screenshots come from fakes. The rules
 * that need no files, such as the play span and the frame rate bars, are tested straight on values
 * built in memory. The reader test joins the parts and depends on its order of calls, because a
 * recorded program is compared with the file found by a later read.
 */
#include "compat/game_page_facts.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>

#include "base/paths.h"
#include "compat/program_stamps.h"
#include "core/paths.h"
#include "support/data_root.h"
#include "support/game_builder.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::writeFile;

const Timeline::Machine kMachine{"1.0 (7)", "Debian 12", "Chip"};
// 2025-03-14T09:00:00Z
const Date kT0 = Date::fromUnixSeconds(1741942800);

// Frame summaries handed in as the graphics layer would have written them.
class FakeFrameSummaries final : public FrameSummaries {
 public:
  std::vector<FrameSummary> summaries;
  mutable std::atomic<int> reads{0};
  std::vector<FrameSummary> recent(const fs::path&, std::int64_t limit) const override {
    ++reads;
    std::vector<FrameSummary> out = summaries;
    if (static_cast<std::int64_t>(out.size()) > limit) out.resize(static_cast<std::size_t>(limit));
    return out;
  }
};

// Reports the full number available as the total while cutting the list at the limit. With 75
// available and a limit of 60, it lists 60 shots and a total of 75.
class FakeScreenshots final : public SteamScreenshotLister {
 public:
  std::int64_t available = 0;
  Listing list(const SteamScreenshotSource&, std::int64_t limit) const override {
    Listing listing;
    for (std::int64_t i = 0; i < std::min(available, limit); ++i) {
      listing.shots.push_back({fs::path("/shots") / (std::to_string(i) + ".jpg"), std::nullopt,
                               std::chrono::system_clock::time_point{}});
    }
    listing.total = available;
    return listing;
  }
};

// The last update is set 30 seconds after the start. A test that needs another update time
// overwrites it afterwards.
FrameSummary summary(std::string exe, Date started, std::int64_t frames,
                     std::optional<double> fps = 60.0) {
  FrameSummary s;
  s.exe = std::move(exe);
  s.started = started;
  s.updated = started.adding(30);
  s.frames = frames;
  s.averageFPS = fps;
  return s;
}

class GamePageFactsTest : public ::testing::Test {
 protected:
  // The shared holder outlives a single test, while the data root is made anew for each one, so
  // its state is dropped before anything is read or written.
  void SetUp() override { JSONStoreState::sharedHolder().set(nullptr); }

  // A launch written by the launch code: the process shows at `processMs`, exits at
  // `exitMs` (none: still running when the app quit) and ends with `outcome`.
  void launch(std::string game, Date started, std::optional<std::int64_t> processMs,
              std::optional<std::int64_t> exitMs,
              Timeline::Outcome outcome = Timeline::Outcome::played,
              std::optional<std::string> engine = "engine-a") {
    // The timeline reads its elapsed time through the lambda, which refers to this variable.
    // Setting it before a step puts that step at a chosen offset without waiting.
    std::atomic<std::int64_t> ms{0};
    Timeline timeline(std::move(game), Store::steam, engine, started, Paths::sessionLogs(),
                      kMachine, [&ms] { return std::chrono::milliseconds(ms.load()); });
    if (processMs) {
      ms = *processMs;
      timeline.record(Timeline::Step::gameProcess);
    }
    if (exitMs) {
      ms = *exitMs;
      timeline.gameExited(false);
    }
    // With no exit and the default outcome, end() is skipped, which leaves the record open, as
    // after the app quit during play. Any other outcome ends the record even without an exit, as
    // the cancelled launch below needs.
    if (exitMs || outcome != Timeline::Outcome::played) timeline.end(outcome);
  }

  // Searches for one fixed game and program in the session folder launch() writes to, so a test
  // varies just the last sighting and the limit.
  std::vector<LastRun> runs(std::optional<Date> lastSeen = std::nullopt, std::int64_t limit = 10) {
    return RunHistory::runs("steam:620", {"Portal2.exe"}, lastSeen, Paths::sessionLogs(),
                            Paths::logs() / "frames", limit, frames);
  }

  testing::TempDataRoot root;
  FakeFrameSummaries frames;
};

TEST_F(GamePageFactsTest, RunSpansTheGamesProcess) {
  launch("steam:620", kT0, 5'000, 65'000);
  const auto found = runs();
  ASSERT_EQ(found.size(), 1u);
  // The span runs from process to exit, not from the launch: 65 s - 5 s = 60 s. The start is
  // therefore five seconds after kT0.
  EXPECT_DOUBLE_EQ(found[0].duration(), 60);
  EXPECT_EQ(found[0].started, kT0.adding(5));
  EXPECT_EQ(found[0].ended, kT0.adding(65));
  EXPECT_EQ(found[0].engine, "engine-a");
  // The fake has no summaries, so the run carries none, but the source was still asked once.
  EXPECT_EQ(found[0].frames, std::nullopt);
  EXPECT_EQ(frames.reads, 1);
}

TEST_F(GamePageFactsTest, LaunchesThatNeverPlayedAreIgnored) {
  // The launch code ends a timeline at the game's exit, so a record that failed after both
  // phases comes only from an older or damaged file: written here by hand.
  for (auto [outcome, offset] :
       {std::pair{Timeline::Outcome::didntStart, 0}, std::pair{Timeline::Outcome::failed, 100}}) {
    Timeline::Record record;
    record.started = kT0.adding(offset);
    record.game = "steam:620";
    record.engine = "engine-a";
    record.result = outcome;
    record.phases = {{.name = "pressed", .t = 0},
                     {.name = "game_process", .t = 5'000},
                     {.name = "game_exited", .t = 65'000}};
    writeFile(Timeline::makeFile(Paths::sessionLogs(), record.game, record.started),
              Timeline::encode(record));
  }
  // Two more records that must not count: a cancelled launch with neither a process nor an exit,
  // and a complete run that belongs to another game.
  launch("steam:620", kT0.adding(200), std::nullopt, std::nullopt, Timeline::Outcome::cancelled);
  launch("other", kT0.adding(300), 5'000, 65'000);
  EXPECT_TRUE(runs().empty());
  EXPECT_EQ(frames.reads, 0) << "summaries are read only once a run is found";
}

TEST_F(GamePageFactsTest, AnOpenRunEndsAtTheLastSightingWithinSixHours) {
  launch("steam:620", kT0, 5'000, 65'000);
  launch("steam:620", kT0.adding(3600), 1'000, std::nullopt);  // the app quit while it ran
  // The second launch begins at 3600 s and its process shows 1,000 ms later, so the open run
  // starts at 3601 s.
  const Date start = kT0.adding(3601);

  auto found = runs(start.adding(3 * 3600));
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].ended, start.adding(3 * 3600));
  EXPECT_EQ(found[1].ended, kT0.adding(65)) << "older records never use the last sighting";

  // Seven hours is over the cap, so the open run gets no span. The sighting is then held against
  // the finished run's end at 65 s, which is hours earlier, and that hides the finished run too.
  found = runs(start.adding(7 * 3600));
  EXPECT_TRUE(found.empty()) << "7 hours: no span, and the sighting is past the recorded end";

  found = runs();
  ASSERT_EQ(found.size(), 1u) << "without a sighting the open run has no span";
  EXPECT_EQ(found[0].ended, kT0.adding(65));
}

TEST_F(GamePageFactsTest, ASightingLongAfterTheNewestEndHidesTheHistory) {
  launch("steam:620", kT0, 5'000, 65'000);
  const Date end = kT0.adding(65);
  // The tolerance lies between 9 and 11 minutes after the newest end: 11 hides the history and 9
  // keeps it. A sighting before the end, here by 60 seconds, hides nothing.
  EXPECT_TRUE(runs(end.adding(11 * 60)).empty());
  EXPECT_EQ(runs(end.adding(9 * 60)).size(), 1u);
  EXPECT_EQ(runs(end.adding(-60)).size(), 1u);
}

TEST_F(GamePageFactsTest, ANewerLaunchWithoutASpanCountsTowardTheNewestEnd) {
  launch("steam:620", kT0, 5'000, 65'000);
  // A newer launch whose exit was seen but not its process: no span, but its exit time.
  launch("steam:620", kT0.adding(3000), std::nullopt, 10'000);
  const Date exited = kT0.adding(3010);
  // The sighting is at 3310 s, more than 50 minutes after the older run's end at 65 s. Measured
  // from that end it would hide the history; it is kept because the newer launch's exit at 3010 s
  // counts as the newest end, though that launch is not listed as a run.
  const auto found = runs(exited.adding(5 * 60));
  ASSERT_EQ(found.size(), 1u) << "sighted 5 minutes after the newer launch's exit";
  EXPECT_EQ(found[0].ended, kT0.adding(65));
  EXPECT_TRUE(runs(exited.adding(11 * 60)).empty());
}

TEST_F(GamePageFactsTest, AFrameSummaryGoesOnlyToTheNewerRun) {
  launch("steam:620", kT0, 5'000, 65'000, Timeline::Outcome::played, "engine-a");
  launch("steam:620", kT0.adding(20), 1'000, 90'000, Timeline::Outcome::played, "");
  // The older run spans 5 to 65 s and the newer one 21 to 110 s, so a summary started at 25 s fits
  // both. It must go to one run, or the same frames would be shown twice. The folder and the
  // letter case of the program don't matter, and the other program's 5,000 frames must not win.
  frames.summaries = {summary("C:\\Games\\PORTAL2.EXE", kT0.adding(25), 900),
                      summary("other.exe", kT0.adding(25), 5000)};
  const auto found = runs();
  ASSERT_EQ(found.size(), 2u);
  ASSERT_TRUE(found[0].frames);
  EXPECT_EQ(found[0].frames->frames, 900);
  EXPECT_EQ(found[0].engine, std::nullopt) << "an empty engine text is none";
  EXPECT_EQ(found[1].frames, std::nullopt);
  EXPECT_EQ(found[1].engine, "engine-a");
}

TEST_F(GamePageFactsTest, HistoryStopsAtItsLimit) {
  for (int i = 0; i < 12; ++i) launch("steam:620", kT0.adding(i * 1000), 1'000, 61'000);
  const auto found = runs(std::nullopt, GamePageReader::historyLimit);
  ASSERT_EQ(found.size(), 10u);
  // The twelfth launch has index 11, so its process starts at 11 * 1000 + 1 s. The two oldest runs
  // fall past the limit.
  EXPECT_EQ(found.front().started, kT0.adding(11 * 1000 + 1)) << "newest first";
  EXPECT_TRUE(runs(std::nullopt, 0).empty());
  // The run is found with no program names given: the timeline is matched by game, and the names
  // serve to pick a frame summary.
  EXPECT_EQ(RunHistory::lastRun("steam:620", {}, std::nullopt, Paths::sessionLogs(),
                                Paths::logs() / "frames", frames)
                ->started,
            kT0.adding(11 * 1000 + 1));
}

TEST_F(GamePageFactsTest, UnreadableTimelinesArePassedOver) {
  launch("steam:620", kT0, 5'000, 65'000);
  // Both names carry a date in 2099, ahead of the real run. A broken or hidden file there must
  // neither end the search nor take the real run's place.
  writeFile(Paths::sessionLogs() / "20990101-000000-000-steam-620.json", "{broken");
  writeFile(Paths::sessionLogs() / ".20990101-000000-000-steam-620.json", "{}");
  EXPECT_EQ(runs().size(), 1u);
  // A folder that doesn't exist counts as an empty history, not as an error.
  EXPECT_TRUE(
      RunHistory::runs("steam:620", {}, std::nullopt, root / "missing", root / "x", 10, frames)
          .empty());
}

TEST(RunHistory, PlaySpanRules) {
  using Outcome = Timeline::Outcome;
  // Builds a record straight in memory, since playSpan needs no file. The game and engine stay
  // unset because the rule doesn't depend on them here.
  auto record = [](Outcome result, std::vector<Timeline::Phase> phases) {
    Timeline::Record r;
    r.started = kT0;
    r.result = result;
    r.phases = std::move(phases);
    return r;
  };
  const Timeline::Phase process{.name = "game_process", .t = 5'000};
  const Timeline::Phase exited{.name = "game_exited", .t = 65'000};
  // Same moment as the process start, which would make a span of zero length; the table expects no
  // span for it.
  const Timeline::Phase early{.name = "game_exited", .t = 5'000};
  using Span = std::optional<std::pair<Date, Date>>;
  const Span full = std::pair{kT0.adding(5), kT0.adding(65)};
  struct Case {
    const char* name;
    Timeline::Record record;
    std::optional<Date> lastSeen;
    Span expected;
  };
  // An exit gives the end of a span and a sighting stands in for it in an open record, but nothing
  // stands in for a missing process. A sighting exactly 21'600 s after the start still counts and
  // one second more doesn't. Being closed at start rules a run out even when both phases are
  // there.
  const Case cases[] = {
      {"played", record(Outcome::played, {process, exited}), std::nullopt, full},
      {"stopped", record(Outcome::stopped, {process, exited}), std::nullopt, full},
      {"closed at start", record(Outcome::closedAtStart, {process, exited}), std::nullopt, {}},
      {"no process", record(Outcome::played, {exited}), kT0.adding(100), {}},
      {"exit at the start", record(Outcome::played, {process, early}), std::nullopt, {}},
      {"open, seen", record(Outcome::open, {process}), kT0.adding(100),
       std::pair{kT0.adding(5), kT0.adding(100)}},
      {"open, seen at six hours", record(Outcome::open, {process}), kT0.adding(5 + 21'600),
       std::pair{kT0.adding(5), kT0.adding(5 + 21'600)}},
      {"open, seen past six hours", record(Outcome::open, {process}), kT0.adding(6 + 21'600), {}},
      {"open, seen before the start", record(Outcome::open, {process}), kT0.adding(4), {}},
      {"open, never seen", record(Outcome::open, {process}), std::nullopt, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunHistory::playSpan(c.record, c.lastSeen), c.expected) << c.name;
  }
}

TEST(RunHistory, BarsNeedThreeMeasuredRuns) {
  auto run = [](std::optional<double> fps, std::int64_t frames = 100) {
    LastRun r{kT0, kT0.adding(60), std::nullopt, std::nullopt};
    // A run with neither a rate nor zero frames gets no summary at all. That makes two kinds of
    // unmeasured run: run(std::nullopt) has no summary, while run(45, 0) has a rate that rests on
    // no frames.
    if (fps || frames == 0) r.frames = summary("a.exe", kT0, frames, fps);
    return r;
  };
  // Newest first.
  const std::vector<LastRun> two{run(30), run(std::nullopt), run(60)};
  EXPECT_EQ(RunHistory::frameRates(two), std::nullopt);
  const std::vector<LastRun> zeroFrames{run(30), run(45, 0), run(60)};
  // The rate of 45 doesn't count because its summary has zero frames, which leaves two measured
  // runs and so no bars.
  EXPECT_EQ(RunHistory::frameRates(zeroFrames), std::nullopt);
  const std::vector<LastRun> three{run(30), run(45), run(60)};
  // The order is turned round: runs come in newest first as 30, 45, 60, and the bars go out oldest
  // first as 60, 45, 30.
  EXPECT_EQ(RunHistory::frameRates(three), (std::vector<std::optional<double>>{60.0, 45.0, 30.0}));
  const std::vector<LastRun> gap{run(30), run(std::nullopt), run(45), run(60)};
  // With three measured runs the bars appear, and the unmeasured run keeps its place as an empty
  // entry instead of being dropped, so the bars still line up with the runs.
  EXPECT_EQ(RunHistory::frameRates(gap),
            (std::vector<std::optional<double>>{60.0, 45.0, std::nullopt, 30.0}));
  // History needs two runs, measured or not, which is a lower bar than the three measured runs for
  // frame rates.
  EXPECT_FALSE(RunHistory::hasHistory({run(30)}));
  EXPECT_TRUE(RunHistory::hasHistory({run(30), run(30)}));
}

TEST(FrameSummaryMatch, NamesWindowAndTies) {
  const Date from = kT0;
  const Date to = kT0.adding(100);
  auto later = summary("game.exe", kT0.adding(50), 500);
  later.updated = kT0.adding(400);
  // The window is 0 to 100 s with 10 s of slack. The summary at 111 s is just outside, so its
  // 9,000 frames don't help it. Among the rest, 500 frames beat 100, and the tie at 500 goes to
  // the later update, 400 s against 80 s.
  const std::vector<FrameSummary> all{summary("Game.EXE", kT0.adding(-10), 100),
                                      summary("/x/game", kT0.adding(50), 500), later,
                                      summary("game.exe", kT0.adding(111), 9000)};
  EXPECT_EQ(FrameSummary::match(all, {"GAME.exe"}, from, to, 10), later);
  // An empty list of names matches nothing, not everything, and a window whose end lies before its
  // start matches nothing either.
  EXPECT_EQ(FrameSummary::match(all, {}, from, to, 10), std::nullopt);
  EXPECT_EQ(FrameSummary::match(all, {"game.exe"}, to, from, 10), std::nullopt);
  EXPECT_EQ(FrameSummary::match(all, {"other.exe"}, from, to, 10), std::nullopt);
  // Both kinds of slash separate folders, and the ending is dropped after lowering the case, so
  // names written in different ways can be compared.
  EXPECT_EQ(FrameSummary::programName("C:\\Games/Sub\\Half-Life.EXE"), "half-life");
}

TEST(ShaderStatus, FromTheCacheSummary) {
  const auto S = [](std::int64_t learned, std::int64_t ready) {
    OwnPipelineCache::Summary summary;
    summary.learned = learned;
    summary.ready = ready;
    return summary;
  };
  struct Case {
    std::optional<OwnPipelineCache::Summary> summary;
    bool changed;
    ShaderStatus expected;
  };
  // An empty or absent cache comes first, so a changed program with nothing saved is still
  // nothingSaved. Next a change gives updated, whatever the counts. Otherwise the remainder
  // decides: 10 learned and 4 ready leaves 6, while 12 ready of 10 learned is ready, not a
  // negative remainder.
  const Case cases[] = {
      {std::nullopt, true, ShaderStatus::nothingSaved()},
      {S(0, 0), true, ShaderStatus::nothingSaved()},
      {S(0, 5), false, ShaderStatus::ready(5)},
      {S(0, 5), true, ShaderStatus::updated()},
      {S(10, 4), false, ShaderStatus::gettingReady(6)},
      {S(10, 10), false, ShaderStatus::ready(10)},
      {S(10, 12), false, ShaderStatus::ready(12)},
      {S(10, 4), true, ShaderStatus::updated()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShaderStatus::from(c.summary, c.changed), c.expected)
        << (c.summary ? c.summary->learned : -1) << "/" << (c.summary ? c.summary->ready : -1);
  }
}

TEST(GamePageFacts, MakeFillsHistoryAndCount) {
  const LastRun run{kT0, kT0.adding(1), std::nullopt, std::nullopt};
  auto facts = GamePageFacts::make("g", std::nullopt, run);
  // When no history is passed, the last run becomes a history of one, so the two fields agree;
  // with no last run it is empty.
  EXPECT_EQ(facts.history, std::vector<LastRun>{run});
  EXPECT_TRUE(GamePageFacts::make("g", std::nullopt, std::nullopt).history.empty());
  // The count passed in is 1 but two shots are listed. The count is raised to 2, so a page never
  // claims fewer screenshots than it shows.
  facts = GamePageFacts::make("g", std::nullopt, std::nullopt, std::vector<LastRun>{},
                              {GamePageScreenshot{}, GamePageScreenshot{}}, 1);
  EXPECT_EQ(facts.screenshotCount, 2);
  // A run that ends before it starts has a duration of 0, not a negative one.
  EXPECT_EQ((LastRun{kT0.adding(5), kT0, std::nullopt, std::nullopt}).duration(), 0);
}

TEST_F(GamePageFactsTest, ReaderGathersShadersRunsAndScreenshots) {
  const fs::path program = root / "game" / "Portal2.exe";
  writeFile(program, "MZ");
  const fs::path cache = root / "cache";
  writeFile(cache / "pipelines" / "summary.json",
            R"({"format":"ombrel-pipeline-cache","learned":10,"ready":4,"bytes":100})");
  launch("steam:620", kT0, 5'000, 65'000);
  FakeScreenshots shots;
  shots.available = 75;

  GamePageInput input;
  input.gameID = "steam:620";
  input.exes = {"Portal2.exe"};
  input.program = program;
  input.cacheRoot = cache;
  // The read with this flag on stores a record of the program file. Later reads compare the file
  // with that record to tell whether the game has changed.
  input.recordProgram = true;
  input.screenshots = SteamScreenshotSource{root / "userdata", 620};
  const GamePageReader::Sources sources{frames, shots};
  auto facts = GamePageReader::read(input, Paths::sessionLogs(), Paths::logs() / "frames",
                                    ProgramStamps::store(), sources);
  EXPECT_EQ(facts.gameID, "steam:620");
  EXPECT_EQ(facts.shaders, ShaderStatus::gettingReady(6));
  ASSERT_TRUE(facts.lastRun);
  EXPECT_DOUBLE_EQ(facts.lastRun->duration(), 60);
  EXPECT_EQ(facts.history.size(), 1u);
  // The reader asks for at most 60 shots, but the count keeps the full total of 75.
  EXPECT_EQ(facts.screenshots.size(), 60u);
  EXPECT_EQ(facts.screenshotCount, 75);
  EXPECT_TRUE(fs::exists(Paths::playedPrograms())) << "the program was recorded";

  // The game was updated: its cache counts as updated until it is played again.
  writeFile(program, "MZ and more");
  // With recording off, the read sees the changed file but leaves the old record in place, so the
  // shaders count as updated. The next read has recording on and accepts the new file, and the
  // same cache is again 10 - 4 = 6 short.
  input.recordProgram = false;
  facts = GamePageReader::read(input, Paths::sessionLogs(), Paths::logs() / "frames",
                               ProgramStamps::store(), sources);
  EXPECT_EQ(facts.shaders, ShaderStatus::updated());
  input.recordProgram = true;
  facts = GamePageReader::read(input, Paths::sessionLogs(), Paths::logs() / "frames",
                               ProgramStamps::store(), sources);
  EXPECT_EQ(facts.shaders, ShaderStatus::gettingReady(6));

  // Without a cache folder the shader status is absent, which differs from nothingSaved. That one,
  // checked at the end, is for a folder that is given but has no summary in it.
  input.cacheRoot = std::nullopt;
  input.screenshots = std::nullopt;
  input.program = std::nullopt;
  facts = GamePageReader::read(input, Paths::sessionLogs(), Paths::logs() / "frames",
                               ProgramStamps::store(), sources);
  EXPECT_EQ(facts.shaders, std::nullopt);
  EXPECT_TRUE(facts.screenshots.empty());
  EXPECT_EQ(facts.screenshotCount, 0);

  input.cacheRoot = root / "empty-cache";
  facts = GamePageReader::read(input, Paths::sessionLogs(), Paths::logs() / "frames",
                               ProgramStamps::store(), sources);
  EXPECT_EQ(facts.shaders, ShaderStatus::nothingSaved());
}

TEST_F(GamePageFactsTest, ExesAddTheMainProgram) {
  testing::GameOptions options;
  options.processNames = {"a.exe", "b.exe"};
  options.mainExe = "main.exe";
  // The main program goes at the end, and is left out when the list already has it, as the second
  // case shows with a.exe.
  EXPECT_EQ(GamePageInput::exesOf(testing::gameWith(options)),
            (std::vector<std::string>{"a.exe", "b.exe", "main.exe"}));
  options.mainExe = "a.exe";
  EXPECT_EQ(GamePageInput::exesOf(testing::gameWith(options)),
            (std::vector<std::string>{"a.exe", "b.exe"}));
}

TEST_F(GamePageFactsTest, SharedBottleCacheIsOwnedOnlyWhileNoOtherGameThereWasPlayed) {
  testing::GameOptions mine;
  mine.id = GameID{"mine"};
  mine.bottle = BottleID::games();
  // Copied before the identifiers differ, so the neighbour keeps the same bottle. The third game
  // changes its bottle as well and so uses another cache.
  testing::GameOptions neighbour = mine;
  neighbour.id = GameID{"neighbour"};
  testing::GameOptions elsewhere = mine;
  elsewhere.id = GameID{"elsewhere"};
  elsewhere.bottle = BottleID::steam();
  const Game game = testing::gameWith(mine);
  const std::vector<Game> library{game, testing::gameWith(neighbour), testing::gameWith(elsewhere)};
  const fs::path shared = Paths::storeCache(game.bottle);
  auto played = [](std::set<std::string> ids) {
    // The set is captured by value because the returned function outlives the parameter; a
    // reference would dangle.
    return [ids](std::string_view id) { return ids.contains(std::string(id)); };
  };
  // A cache folder of the game's own is owned even though the neighbour was played: the question
  // about other games arises for the shared folder alone.
  EXPECT_TRUE(GamePageReader::ownsCache(root / "own-cache", game, library, played({"neighbour"})));
  // Neither the game's own play nor that of a game in another bottle takes the shared cache away.
  EXPECT_TRUE(GamePageReader::ownsCache(shared, game, library, played({"mine", "elsewhere"})));
  EXPECT_FALSE(GamePageReader::ownsCache(shared, game, library, played({"neighbour"})));
  // The same folder spelled with a trailing dot. Compared as plain text it would look like a
  // folder of the game's own and wrongly count as owned.
  EXPECT_FALSE(GamePageReader::ownsCache(shared / ".", game, library, played({"neighbour"})));
}

}  // namespace
}  // namespace ombrel
