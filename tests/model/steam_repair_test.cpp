/*
 * Checks the repair of the Steam bottle from the press to the state and the task row the player
 * sees. The fixture replaces the outside work with seams: one stops a running session, one updates
 * the Windows files, and both note their calls in order. Their results come from plain fields that
 * a test sets before it calls repairSteam. The repair first looks for a blocker, then ends a
 * session with the engine it runs on, then puts the files back with the current engine. runToEnd
 * drains until no task runs and records the states on the way.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "bottles/bottle.h"
#include "model/support_status.h"
#include "model/task_runner.h"
#include "model_fixture.h"
#include "support/game_builder.h"

namespace ombrel {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// repair types and outside the anonymous one. A working state that has no step yet prints a dash.
void PrintTo(const SupportStatus::Repair& repair, std::ostream* out) {
  if (const auto* working = std::get_if<SupportStatus::Working>(&repair))
    *out << "working(" << working->step.value_or("-") << ")";
  else if (const auto* failed = std::get_if<SupportStatus::Failed>(&repair))
    *out << "failed(" << failed->text << ")";
  else if (std::holds_alternative<SupportStatus::Idle>(repair))
    *out << "idle";
  else
    *out << "done";
}

}  // namespace ombrel

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;
using Repair = SupportStatus::Repair;

const std::string portal = "steam:620";


class SteamRepairTest : public ModelTest {
 protected:
  void SetUp() override {
    model = makeLive();
    // Lets work queued by makeLive finish, so that it can't replace the library and the ready
    // bottles set below.
    main->drain();
    // One game in the Steam bottle and one without a store: the blocker must react to the first
    // launching and ignore the second.
    model->library.set(GameLibrary(
        {gameWith({.id = GameID{portal}, .bottle = BottleID(Store::steam), .store = Store::steam}),
         gameWith({.id = GameID{"added"}})}));
    // A Steam bottle on disk, so the store files check keeps it ready.
    const Bottle steam(Store::steam);
    steam.markSetupInProgress();
    steam.markReady();
    model->bottleReady.set({Store::steam});
    model->runner().readiness = std::make_shared<Readiness>(roomyMachine(), root.path(), "26.5");
    // Describes an engine that is unpacked and asks for no minimum system, so the repair isn't
    // held up before it reaches the seams.
    model->runner().engineFacts = [] {
      return Readiness::Engine{.minimumMacOS = {}, .installedBytes = 1, .unpacked = true};
    };
    model->runner().prepareEngine = [this](std::stop_token) { return currentEngine; };
    // This seam and the next read the fixture's fields when they are called, so a case can change
    // them after SetUp.
    model->supportSeams.serverRunning = [this](const Bottle&) { return serverRuns; };
    model->supportSeams.serverEngine = [this](const Bottle&) { return serverEngine; };
    model->supportSeams.updateWindowsFiles =
        [this](const Bottle& bottle, const fs::path& folder, const Preferences&,
               const std::function<void(const std::string&)>& progress, std::stop_token) {
          note("update " + bottle.id.rawValue() + " with " + folder.filename().string());
          // The steps are reported before the outcome, so a cancelled or failed update has already
          // shown its progress.
          for (const std::string& step : steps) progress(step);
          // Stands for a cancel in the middle of the work; the result of putBack is then never
          // returned.
          if (updateThrows) throw CancellationError();
          return putBack;
        };
    model->storeQueueSeams.stopSession = [this](const Bottle& bottle, const fs::path& folder,
                                                const Preferences&, std::stop_token) {
      // Noted before the failure is thrown, so an attempt that fails is recorded as well.
      note("stop " + bottle.id.rawValue() + " with " + folder.filename().string());
      if (stopFails)
        throw OmbrelError("Steam didn’t close. Quit it from its window and try again.",
                          IssueCode::storeDidntClose);
    };
  }

  // Guarded because the seams can run on a worker while the test reads the list.
  void note(const std::string& line) {
    std::scoped_lock guard(lock);
    calls.push_back(line);
  }
  // Returns a copy, so the caller can compare it without holding the lock.
  std::vector<std::string> noted() {
    std::scoped_lock guard(lock);
    return calls;
  }
  bool idle() { return model->runner().runningCount() == 0; }
  // Drains, recording each distinct repair state the model publishes.
  void runToEnd() {
    // Records inside the condition, so a state is caught while the task is still running and not
    // just at its end.
    drainUntil([this] {
      record();
      return idle();
    });
    // The task may be over while its last change still waits on the main loop; one more drain and
    // record catch the final state.
    main->drain();
    record();
  }
  void record() {
    const Repair state = model->support->steamRepair;
    // Compares with the last state alone, so a state that comes back later is recorded again.
    if (states.empty() || !(states.back() == state)) states.push_back(state);
  }
  // Finds the row by the Steam store's scope and returns the first one, or nullopt when the repair
  // never started. Cases that run in one test have to clear the activities in between, or they
  // would find the old row.
  std::optional<ActivityItem> repairRow() const {
    for (const ActivityItem& item : model->tasks->activities)
      if (item.scope == ActivityItem::Scope::store(Store::steam)) return item;
    return std::nullopt;
  }

  std::shared_ptr<AppModel> model;
  fs::path currentEngine = root / "runtimes/ombrel-9.0";
  bool serverRuns = false;
  std::optional<fs::path> serverEngine;
  std::vector<std::string> steps{"Updating the Windows files in Steam"};
  bool putBack = true;
  bool stopFails = false;
  bool updateThrows = false;
  std::mutex lock;
  std::vector<std::string> calls;
  std::vector<Repair> states;
};

TEST_F(SteamRepairTest, TheBlockerNamesWhatStandsInTheWay) {
  struct Case {
    std::string name;
    std::set<Store> ready;
    std::set<Store> clients;
    std::vector<BottleID> busy;
    std::vector<std::string> launching;
    std::optional<std::string> expected;
  };
  const std::optional<std::string> quit = "Quit Steam and its games first.";
  // Not being set up wins over Steam running, as the second case shows. The game steam:620
  // launching blocks the repair because it shares the Steam bottle, while the game added and a
  // running Battle.net do not.
  const std::vector<Case> cases = {
      {"not set up", {}, {}, {}, {}, "Set up Steam first."},
      {"not set up though running", {Store::battlenet}, {Store::steam}, {}, {},
       "Set up Steam first."},
      {"free", {Store::steam}, {}, {}, {}, std::nullopt},
      {"client runs", {Store::steam}, {Store::steam}, {}, {}, quit},
      {"bottle busy", {Store::steam}, {}, {BottleID(Store::steam)}, {}, quit},
      {"a Steam game launching", {Store::steam}, {}, {}, {portal}, quit},
      {"another bottle's game launching", {Store::steam}, {}, {}, {"added"}, std::nullopt},
      {"another store runs", {Store::steam}, {Store::battlenet}, {BottleID(Store::battlenet)},
       {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case replaces the ready bottles, the running snapshot and the launches, so nothing
    // carries over from the one before.
    model->bottleReady.set(c.ready);
    model->running.modify([&](Processes::Snapshot& s) {
      s.clients = c.clients;
      s.busyBottles = Processes::BottleSet(c.busy.begin(), c.busy.end());
    });
    std::map<std::string, LaunchProgress> launches;
    for (const std::string& id : c.launching) launches[id] = LaunchProgress{};
    model->launches.set(launches);
    EXPECT_EQ(model->steamRepairBlocker(), c.expected);
  }
}

TEST_F(SteamRepairTest, ABlockedRepairPostsTheIssueAndStartsNothing) {
  model->running.modify([](Processes::Snapshot& s) { s.clients = {Store::steam}; });
  model->repairSteam();
  main->drain();
  EXPECT_FALSE(repairRow());
  ASSERT_EQ(model->tasks->issues.size(), 1u);
  EXPECT_EQ(model->tasks->issues[0].code, IssueCode::storeDidntClose);
  // Neither seam was called, so the block comes before the session or the files are touched.
  EXPECT_TRUE(noted().empty());

  model->tasks.modify([](TaskCenter& center) { center.issues.clear(); });
  model->running.modify([](Processes::Snapshot& s) { s.clients.clear(); });
  // With no bottle ready the blocker does have a text, but the repair itself stays silent: no row,
  // no issue, and the state remains idle.
  model->bottleReady.set({});
  model->repairSteam();
  main->drain();
  EXPECT_FALSE(repairRow()) << "without Steam's bottle nothing happens";
  EXPECT_TRUE(model->tasks->issues.empty());
  EXPECT_EQ(model->support->steamRepair, Repair(SupportStatus::Idle{}));
}

// A session started by engine 8.5 is stopped with 8.5 and the files are then updated with 9.0.
// When the session's engine can't be told, the current 9.0 stops it. Without a session there is no
// stop at all.
TEST_F(SteamRepairTest, ARepairStopsTheSessionWithItsOwnEngineThenPutsTheFilesBack) {
  struct Case {
    std::string name;
    bool serverRuns;
    std::optional<fs::path> serverEngine;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"no session", false, std::nullopt, {"update steam with ombrel-9.0"}},
      {"a session of an older engine",
       true,
       root / "runtimes/ombrel-8.5",
       {"stop steam with ombrel-8.5", "update steam with ombrel-9.0"}},
      {"a session whose engine can't be told",
       true,
       std::nullopt,
       {"stop steam with ombrel-9.0", "update steam with ombrel-9.0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // The notes and the states are cleared so that the expected list covers this case alone.
      std::scoped_lock guard(lock);
      calls.clear();
    }
    states.clear();
    serverRuns = c.serverRuns;
    serverEngine = c.serverEngine;
    model->repairSteam();
    runToEnd();
    EXPECT_EQ(noted(), c.expected);
    EXPECT_EQ(states.back(), Repair(SupportStatus::Done{}));
    const auto row = repairRow();
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->finished);
    EXPECT_EQ(row->title, "Steam is repaired");
    // Removes the finished row, or the next case could pass on this one's result.
    model->tasks.modify([](TaskCenter& center) { center.activities.clear(); });
  }
}

TEST_F(SteamRepairTest, EachStepReachesTheTaskBeforeItIsPublished) {
  steps = {"Updating the Windows files in Steam", "Starting Windows"};
  // The repair state and the task row's detail before each change the model publishes: a
  // step published before it reached the task shows there beside the older detail.
  std::vector<std::pair<Repair, std::optional<std::string>>> seen;
  model->onChange([&] {
    const auto row = repairRow();
    std::pair<Repair, std::optional<std::string>> pair{model->support->steamRepair,
                                                       row ? row->detail : std::nullopt};
    // Keeps a pair when either part changed, so a new step with an old detail is seen as well as
    // the reverse.
    if (seen.empty() || seen.back() != pair) seen.push_back(std::move(pair));
  });
  model->repairSteam();
  runToEnd();
  // The callback sees the state before each change, so the last state never reaches it and is
  // added by hand.
  seen.emplace_back(model->support->steamRepair, std::nullopt);
  std::vector<Repair> order;
  for (const auto& [state, detail] : seen) {
    if (order.empty() || !(order.back() == state)) order.push_back(state);
    // The task may already show a later step, never an earlier one.
    if (const auto* working = std::get_if<SupportStatus::Working>(&state);
        working && working->step) {
      // Turns a step into its place in steps. If the state shows step 0 and the row step 1, then 1
      // is at least 0 and the check passes; the reverse fails. A row without a detail gives 2, the
      // end of the list, and passes too.
      const auto at = [&](const std::optional<std::string>& step) {
        return std::find(steps.begin(), steps.end(), step.value_or("")) - steps.begin();
      };
      EXPECT_GE(at(detail), at(working->step)) << *working->step;
    }
  }
  // The first working state has no step: it is published before the update has reported any.
  EXPECT_EQ(order, (std::vector<Repair>{
                       SupportStatus::Idle{}, SupportStatus::Working{},
                       SupportStatus::Working{"Updating the Windows files in Steam", std::nullopt},
                       SupportStatus::Working{"Starting Windows", std::nullopt},
                       SupportStatus::Done{}}));
}

// The failures come down to two texts. A Steam that runs or won't close asks the player to quit
// it, and files that aren't put back ask for another try. A cancel isn't a failure and returns to
// idle.
TEST_F(SteamRepairTest, AFailedRepairEndsWithTheTextThePlayerSees) {
  struct Case {
    std::string name;
    bool steamRunsNow;
    bool stopFails;
    bool putBack;
    bool cancelled;
    Repair expected;
  };
  const Repair quit = SupportStatus::Failed{"Quit Steam and its games first."};
  const Repair again =
      SupportStatus::Failed{"Couldn’t repair Steam. Trying again usually works."};
  const std::vector<Case> cases = {
      {"Steam started meanwhile", true, false, true, false, quit},
      {"the session won't end", false, true, true, false, quit},
      {"the files aren't put back", false, false, false, false, again},
      {"cancelled", false, false, true, true, SupportStatus::Idle{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    snapshot = {};
    // The model's own running state is left alone and only the snapshot names Steam. The press is
    // therefore not blocked at once, and the repair meets the client later.
    if (c.steamRunsNow) snapshot.clients = {Store::steam};
    // A session runs in all the cases, so that stopFails has a stop to act on.
    serverRuns = true;
    stopFails = c.stopFails;
    putBack = c.putBack;
    updateThrows = c.cancelled;
    // A fresh task center drops the issues and rows of the case before, so the count of one issue
    // below holds for this case.
    model->tasks.modify([](TaskCenter& center) { center = TaskCenter{}; });
    model->repairSteam();
    runToEnd();
    EXPECT_EQ(model->support->steamRepair, c.expected);
    const auto row = repairRow();
    if (!c.cancelled) {
      ASSERT_EQ(model->tasks->issues.size(), 1u);
      // Among the cases that aren't cancelled, putBack is false just for the one where the update
      // fails, so it tells the two codes apart.
      EXPECT_EQ(model->tasks->issues[0].code, c.putBack ? IssueCode::storeDidntClose
                                                        : IssueCode::environmentFailed);
    }
  }
}

TEST_F(SteamRepairTest, TheCatalogRevisionIsReadAgain) {
  std::optional<std::int64_t> revision = 2026050101;
  // Captures the local by reference, so the change to nullopt further down is what the next read
  // returns.
  model->supportSeams.catalogRevision = [&] { return revision; };
  EXPECT_FALSE(model->support->catalogRead);
  model->refreshCatalogRevision();
  EXPECT_TRUE(drainUntil([&] { return model->support->catalogRevision == 2026050101; }));
  revision = std::nullopt;
  // Refreshing the whole status reads the revision again too: the old number has to go away when
  // there is none any more.
  model->refreshSupportStatus();
  EXPECT_TRUE(drainUntil([&] { return !model->support->catalogRevision; }));
  // No pack in force is an answer too: the pane stops saying it reads.
  EXPECT_TRUE(model->support->catalogRead);
}

// A store that didn't close maps to the request to quit Steam; other errors, even of an unrelated
// type, get the general text. The error's own message x shows up in none of them.
TEST(SupportStatus, RepairFailureMapsTheError) {
  // The parameter takes the error by its own type, so make_exception_ptr keeps that type and the
  // mapping can tell the errors apart.
  auto of = [](auto error) { return SupportStatus::repairFailure(std::make_exception_ptr(error)); };
  EXPECT_EQ(of(CancellationError()), Repair(SupportStatus::Idle{}));
  EXPECT_EQ(of(OmbrelError("x", IssueCode::storeDidntClose)),
            Repair(SupportStatus::Failed{"Quit Steam and its games first."}));
  EXPECT_EQ(of(OmbrelError("x", IssueCode::environmentFailed)),
            Repair(SupportStatus::Failed{"Couldn’t repair Steam. Trying again usually works."}));
  EXPECT_EQ(of(std::runtime_error("x")),
            Repair(SupportStatus::Failed{"Couldn’t repair Steam. Trying again usually works."}));
}

}  // namespace
}  // namespace ombrel::testing
