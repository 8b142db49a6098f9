// Frame-rate sharing around play, with a fake sharing service and an injected chip: a
// processor without a family ("Other") shares nothing and is shown nothing.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>

#include "model_fixture.h"
#include "support/game_builder.h"
#include "support/logged_events.h"

namespace ombrel {
namespace {

// The preferences the model reads, with the sharing switch as a public field. A test flips it
// between two calls on one model, as when a play begins with sharing on and ends with it off.
class SharingChoice final : public UIPreferences {
 public:
  bool checkBeforePlay() const override { return false; }
  bool shareFrameRates() const override { return on; }
  bool on = true;
};

// Keeps what the model asked of the service; the worker's calls are guarded.
class FakeShares final : public FrameRateShares {
 public:
  std::optional<Date> pendingForget() const override { return forget; }
  // Of the arguments only onBattery shows in the result: 30 on battery, 0 otherwise. A session
  // that holds 30 therefore proves that the model passed the power state on.
  FrameRateConditions conditions(const Game&, const GameLibrary&, bool onBattery,
                                 const EngineFeatures&) const override {
    return FrameRateConditions{.frameLimit = onBattery ? 30 : 0};
  }
  // Keyed by game ID, so a second begin for the same game replaces the session kept from the
  // first.
  void begin(const Session& session) override { sessions[session.context.gameID] = session; }
  // Hands the session over and removes it, so a second take for the same game gets nullopt. The
  // count rises even when nothing is found, which lets a test tell "never asked" from "asked in
  // vain".
  std::optional<Session> takeSession(const std::string& gameID) override {
    ++taken;
    auto found = sessions.find(gameID);
    if (found == sessions.end()) return std::nullopt;
    Session session = found->second;
    sessions.erase(found);
    return session;
  }
  bool canSend() const override { return sendable; }
  // Accepts every payload and ignores canSend(). When `queued` stays empty, it is the model that
  // held the run back, not this fake.
  bool queue(const Payload& payload, const Date&) override {
    queued.push_back(payload);
    return true;
  }
  // Runs on the worker, so the count is guarded. `delivered` is only read here, and a test fills
  // it before the job starts.
  std::vector<FrameRateBoard::Game> sendPending(const Date&) override {
    std::scoped_lock guard(lock);
    ++sends;
    return delivered;
  }
  void forgetIfNeeded(const Date&) override {
    std::scoped_lock guard(lock);
    ++forgets;
  }
  void setSharing(bool on, const Date&) override { switches.push_back(on); }
  std::optional<FrameRateBoard> board() const override { return shownBoard; }
  void merge(const FrameRateBoard::Game& game) override { merged.push_back(game); }

  // Locks because the test thread polls this while the worker may be counting.
  int sent() {
    std::scoped_lock guard(lock);
    return sends;
  }
  int forgot() {
    std::scoped_lock guard(lock);
    return forgets;
  }

  // From here to `merged` the fields are used without the lock; only the two counters below it are
  // shared with the worker.
  std::map<std::string, Session> sessions;
  std::optional<Date> forget;
  bool sendable = true;
  int taken = 0;
  std::vector<Payload> queued;
  std::vector<FrameRateBoard::Game> delivered;
  std::vector<bool> switches;
  std::optional<FrameRateBoard> shownBoard;
  std::vector<FrameRateBoard::Game> merged;

 private:
  std::mutex lock;
  int sends = 0;
  int forgets = 0;
};

// The start follows from the end: an end of 700 gives a start of 100, the moment at which the
// tests begin their sessions. The frames make it a measured run; a test that wants an unmeasured
// one resets them.
LastRun runEndingAt(const Date& ended) {
  FrameSummary frames;
  frames.exe = "game.exe";
  frames.frames = 6000;
  frames.averageFPS = 60;
  return LastRun{.started = ended.adding(-600), .ended = ended, .frames = frames, .engine = {}};
}

// Builds a live model, then puts the fake service, the chip name and the last-run reader in place.
// The lambdas read the fixture's fields when they are called, so a test can change `power`, `chip`
// or `lastRun` at any point and the model's next call sees the new value.
class FrameRateTest : public testing::ModelTest {
 protected:
  FrameRateTest() {
    choice = std::make_shared<SharingChoice>();
    // Preferences, power and timer go in through `setup`, so they must be in place before
    // makeLive() is called below.
    setup.ports.uiPreferences = choice;
    setup.power = [this] { return power; };
    // Never fires by itself: it keeps the delay and the callback, so a test decides what happens
    // during the wait and no test spends real seconds on it.
    setup.timer = [this](std::chrono::milliseconds delay, std::function<void()> fire) {
      timers.emplace_back(delay, std::move(fire));
    };
    model = makeLive();
    shares = std::make_shared<FakeShares>();
    model->frameRates = shares;
    model->chipName = [this] { return chip; };
    // Answers with the same run whatever game, programs or date it is asked about.
    model->readLastRun = [this](const std::string&, const std::vector<std::string>&,
                                const std::optional<Date>&) { return lastRun; };
    model->library.set(GameLibrary({steamGame, ownGame}));
  }

  // Fires the one pending timer, after checking that there is exactly one and that its delay is
  // six seconds. An ASSERT here only leaves this function, so callers wrap the call in
  // ASSERT_NO_FATAL_FAILURE to stop as well.
  void firstTimer() {
    ASSERT_EQ(timers.size(), 1u);
    EXPECT_EQ(timers[0].first, std::chrono::seconds(6));
    // The callback is moved out and the list emptied before the call, so a timer set from inside
    // the callback would stay in the list for the next check.
    auto fire = std::move(timers[0].second);
    timers.clear();
    fire();
  }
  // Waits for the flush at the end of the job: its worker's call and what it posts.
  bool flushed() {
    // The counters are totals for the whole test, so this waits properly only for a test's first
    // flush. Tests with several flushes compare with a count taken beforehand.
    return drainUntil([&] { return shares->sent() + shares->forgot() > 0; }) &&
           drainUntil([&] { return main->drain() == 0; });
  }

  Game steamGame = testing::gameWith({.id = GameID{"steam:440"},
                                      .bottle = BottleID(Store::steam),
                                      .launch = LaunchMethod::steam(440),
                                      .store = Store::steam,
                                      .steamAppID = 440});
  Game ownGame = testing::gameWith({.id = GameID{"user:own"}});
  std::shared_ptr<SharingChoice> choice;
  std::shared_ptr<FakeShares> shares;
  std::shared_ptr<AppModel> model;
  PowerState power;
  std::string chip = "Apple M2 Pro";
  // Empty unless a test sets it, which stands for no run found.
  std::optional<LastRun> lastRun;
  std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> timers;
};

TEST_F(FrameRateTest, OnlyASteamGamesPlayWithSharingOnGetsASession) {
  // Both power values are set before the session begins, because the session must record them as
  // they were at that moment.
  power.onBattery = true;
  power.lowPowerMode = true;
  model->beginFrameRateSession("user:own", Date{100});
  model->beginFrameRateSession("steam:440", Date{100});
  ASSERT_EQ(shares->sessions.size(), 1u);
  // A reference into the map, valid only until sessions.clear() below.
  const auto& session = shares->sessions.at("steam:440");
  EXPECT_EQ(session.context.steamAppID, 440);
  EXPECT_EQ(session.context.started, Date{100});
  EXPECT_TRUE(session.lowPower);
  EXPECT_EQ(session.conditions.frameLimit, 30);
  choice->on = false;
  shares->sessions.clear();
  model->beginFrameRateSession("steam:440", Date{100});
  EXPECT_TRUE(shares->sessions.empty());
}

TEST_F(FrameRateTest, WithSharingOffAndNothingToForgetTheEndStartsNoJob) {
  model->beginFrameRateSession("steam:440", Date{100});
  choice->on = false;
  // The session began while sharing was on, so the end has to take it out even though sharing is
  // off by now. With no forget waiting there is nothing left to do, hence no timer.
  model->endFrameRateSession("steam:440", Date{700}, false);
  EXPECT_TRUE(shares->sessions.empty());
  EXPECT_TRUE(timers.empty());
}

TEST_F(FrameRateTest, AWaitingForgetIsSentAfterTheSettleUnlessAGamePlaysByThen) {
  choice->on = false;
  shares->forget = Date{50};
  model->endFrameRateSession("steam:440", Date{700}, false);
  // The other game starts within the settle time: after the timer was set and before it fires.
  model->running.set(testing::running("user:own", {7}));
  ASSERT_NO_FATAL_FAILURE(firstTimer());
  main->drain();
  EXPECT_EQ(shares->forgot(), 0);

  model->running.set({});
  // The first timer is spent, so it takes another play's end to set a new one. The fake never
  // clears `forget`, so the request is still waiting.
  model->endFrameRateSession("steam:440", Date{800}, false);
  ASSERT_NO_FATAL_FAILURE(firstTimer());
  ASSERT_TRUE(flushed());
  EXPECT_EQ(shares->forgot(), 1);
  EXPECT_EQ(shares->sent(), 0);
}

TEST_F(FrameRateTest, APlayThatMayNotBeSharedStillFlushesAfterTheSettle) {
  struct Case {
    std::string name;
    bool closedAtStart = false;
    bool lowPowerAtStart = false;
    bool lowPowerAtEnd = false;
    bool canSend = true;
  };
  // Each case gives one single reason not to share, so a payload in `queued` points to the check
  // that failed. The flush is still expected: sendPending() is called once per case.
  const std::vector<Case> cases = {
      {.name = "closed at start", .closedAtStart = true},
      {.name = "low power at start", .lowPowerAtStart = true},
      {.name = "low power at the end", .lowPowerAtEnd = true},
      {.name = "the service can't send", .canSend = false},
  };
  // Ends exactly with the play at 700, so its timing is no reason to refuse it.
  lastRun = runEndingAt(Date{700});
  for (const Case& c : cases) {
    shares->queued.clear();
    power.lowPowerMode = c.lowPowerAtStart;
    model->beginFrameRateSession("steam:440", Date{100});
    power.lowPowerMode = c.lowPowerAtEnd;
    shares->sendable = c.canSend;
    const int sentBefore = shares->sent();
    model->endFrameRateSession("steam:440", Date{700}, c.closedAtStart);
    ASSERT_NO_FATAL_FAILURE(firstTimer()) << c.name;
    ASSERT_TRUE(drainUntil([&] { return shares->sent() == sentBefore + 1; })) << c.name;
    // Runs what the worker posted before the queue is checked, and keeps it from spilling into the
    // next case.
    main->drain();
    EXPECT_TRUE(shares->queued.empty()) << c.name;
  }
}

TEST_F(FrameRateTest, TheLastRunIsSharedAfterTheSettleThenSent) {
  // Ten seconds before the play's end at 700, well within the range that counts.
  lastRun = runEndingAt(Date{690});
  shares->delivered = {FrameRateBoard::Game{.appID = 440, .frames = std::nullopt}};
  model->beginFrameRateSession("steam:440", Date{100});
  model->endFrameRateSession("steam:440", Date{700}, false);
  ASSERT_NO_FATAL_FAILURE(firstTimer());
  // The board the send brought back is merged last, on the main thread.
  ASSERT_TRUE(drainUntil([&] { return !shares->merged.empty(); }));
  EXPECT_EQ(shares->sent(), 1);
  ASSERT_EQ(shares->queued.size(), 1u);
  // The family is the chip's name without the maker: "Apple M2 Pro" becomes "M2 Pro".
  EXPECT_EQ(shares->queued[0].chipFamily, "M2 Pro");
  EXPECT_EQ(shares->queued[0].session.context.gameID, "steam:440");
  EXPECT_EQ(shares->merged, shares->delivered);
}

// A share ends by itself: from the play's end until it was sent (or found not to be shared),
// it is work play's end started, and its end is a change of the model a window-less app hears.
TEST_F(FrameRateTest, AShareRunsAsAfterPlayWorkUntilItIsSentAndItsEndIsAChange) {
  struct Case {
    std::string name;
    bool sharing = true;
    bool closedAtStart = false;
  };
  const std::vector<Case> cases = {
      {.name = "a run that is shared"},
      {.name = "a play that isn't shared", .closedAtStart = true},
      {.name = "only a forget to send", .sharing = false},
  };
  lastRun = runEndingAt(Date{690});
  // Gives the case with sharing off a job to run; without a waiting forget its end would start
  // none.
  shares->forget = Date{50};
  // Changes of the model heard while no after-play work runs.
  // Kept by the model's observer, which outlives the test's body.
  auto heard = std::make_shared<int>(0);
  // Holds the model weakly: the model keeps this callback, and a strong pointer inside it would
  // keep the model alive through itself.
  model->onChange([heard, weak = std::weak_ptr<AppModel>(model)] {
    if (auto held = weak.lock(); held && !held->afterPlayWorkRuns()) ++*heard;
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Sharing is on for the start in every case, so a session always exists; the case's own
    // setting applies only from there on.
    choice->on = true;
    model->beginFrameRateSession("steam:440", Date{100});
    choice->on = c.sharing;
    // Adds both counters because one case ends in a forget and the others in a send; either one
    // moves the sum.
    const int sentBefore = shares->sent() + shares->forgot();
    EXPECT_FALSE(model->afterPlayWorkRuns());
    model->endFrameRateSession("steam:440", Date{700}, c.closedAtStart);
    EXPECT_TRUE(model->afterPlayWorkRuns()) << "from the play's end";
    ASSERT_NO_FATAL_FAILURE(firstTimer());
    EXPECT_TRUE(model->afterPlayWorkRuns()) << "while it is read and sent";
    *heard = 0;
    // The call to the service is not yet the end of the work, so a second wait follows for the
    // flag. `heard` was reset after the timer fired, so only changes from then on count.
    ASSERT_TRUE(drainUntil([&] { return shares->sent() + shares->forgot() > sentBefore; }));
    ASSERT_TRUE(drainUntil([&] { return !model->afterPlayWorkRuns(); }));
    main->drain();
    EXPECT_GT(*heard, 0) << "the end is a change of the model";
  }
}

TEST_F(FrameRateTest, ARunCountsWithin120SecondsOfThePlaysEndOnAKnownChip) {
  model->beginFrameRateSession("steam:440", Date{100});
  // Taken once and passed to shareLastRun() directly, so the cases below need neither a timer nor
  // a worker.
  const FrameRateShares::Session session = shares->sessions.at("steam:440");
  struct Case {
    std::string name;
    double offset;
    std::string chip;
    bool shared;
  };
  // The limit is inclusive on both sides of the end at 700: runs ending at 580 and 820 count, 579
  // and 821 do not. The last case has offset 0, so only its chip can be the reason for the
  // refusal.
  const std::vector<Case> cases = {
      {"120 s before", -120, "Apple M1", true},
      {"120 s after", 120, "Apple M1", true},
      {"121 s before", -121, "Apple M1", false},
      {"121 s after", 121, "Apple M1", false},
      {"this machine's chip is Other", 0, "Intel(R) Xeon(R) CPU E5-2680 v4", false},
  };
  for (const Case& c : cases) {
    chip = c.chip;
    EXPECT_EQ(model->shareLastRun(runEndingAt(Date{700 + c.offset}), session, Date{700}, Date{800}),
              c.shared)
        << c.name;
  }
  EXPECT_FALSE(model->shareLastRun(std::nullopt, session, Date{700}, Date{800}));
  // Right on time and on a known chip, but without frames there is nothing to share.
  LastRun unmeasured = runEndingAt(Date{700});
  unmeasured.frames.reset();
  EXPECT_FALSE(model->shareLastRun(unmeasured, session, Date{700}, Date{800}));
}

TEST_F(FrameRateTest, SwitchingOffFlushesAtOnceAndAsksToForget) {
  // The preference is already off when the model is told, so the flush that follows finds sharing
  // off and forgets instead of sending.
  choice->on = false;
  model->setShareFrameRates(false);
  EXPECT_EQ(shares->switches, std::vector<bool>{false});
  const auto logged = testing::loggedEvents("model", "frame-rates.switch");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0]["on"], "false");
  // Unlike a play's end, the switch does not wait for the settle time.
  EXPECT_TRUE(timers.empty());
  ASSERT_TRUE(flushed());
  EXPECT_EQ(shares->forgot(), 1);
  EXPECT_EQ(shares->sent(), 0);
}

TEST_F(FrameRateTest, PlayersLinesComeFromTheFirstBoardEntryWithFramesForThisChip) {
  const PlayerFrameRateLine m2pro{.chip = "M2 Pro", .players = 4, .fps = 72, .low = 40};
  const PlayerFrameRateLine m1{.chip = "M1", .players = 9, .fps = 50, .low = std::nullopt};
  // The first entry for 440 has no frames and must be passed over, not end the search. The second
  // one then supplies the lines for both chips.
  shares->shownBoard = FrameRateBoard{
      .games = {{.appID = 440, .frames = std::nullopt},
                {.appID = 440, .frames = std::vector<PlayerFrameRateLine>{m2pro, m1}},
                {.appID = 440, .frames = std::vector<PlayerFrameRateLine>{m1}},
                {.appID = 570, .frames = std::vector<PlayerFrameRateLine>{m1}}}};
  const auto row = [](std::string id, std::string title, std::optional<std::int64_t> appID) {
    GameItem item;
    item.id = std::move(id);
    item.title = std::move(title);
    item.steamAppID = appID;
    return item;
  };
  const std::vector<GameItem> rows = {row("steam:440", "A", 440), row("steam:570", "B", 570),
                                      row("user:own", "C", std::nullopt)};
  struct Case {
    std::string chip;
    std::map<std::string, PlayerFrameRateLine> lines;
  };
  // With M2 Pro the entry for 570 has no matching line, so that game is missing from the map
  // instead of being there with an empty value. The row without an app ID never gets a line.
  const std::vector<Case> cases = {
      {"Apple M2 Pro", {{"steam:440", m2pro}}},
      {"Apple M1", {{"steam:440", m1}, {"steam:570", m1}}},
      {"Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz", {}},
  };
  for (const Case& c : cases) {
    chip = c.chip;
    EXPECT_EQ(model->playerFrameRateLines(rows), c.lines) << c.chip;
  }
  // The chip is one that had two lines a moment ago, so the empty result comes from the missing
  // board alone.
  shares->shownBoard.reset();
  chip = "Apple M1";
  EXPECT_TRUE(model->playerFrameRateLines(rows).empty());
}

TEST_F(FrameRateTest, ADemoModelSharesNothing) {
  model->isDemo = true;
  model->beginFrameRateSession("steam:440", Date{100});
  model->endFrameRateSession("steam:440", Date{700}, false);
  model->setShareFrameRates(false);
  EXPECT_TRUE(shares->sessions.empty());
  // Zero takes show that the end of a demo play does not even ask the service for a session.
  EXPECT_EQ(shares->taken, 0);
  EXPECT_TRUE(timers.empty());
  EXPECT_TRUE(shares->switches.empty());
}

}  // namespace
}  // namespace ombrel
