#include "model/onboarding.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <thread>

#include "core/paths.h"
#include "model/task_runner.h"
#include "model_fixture.h"
#include "support/game_builder.h"
#include "support/logged_events.h"

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Two calls with the same app but different bottles give different ids, such as
// crossover:Old:steam:220 and crossover:Fast:steam:220, yet the same `gameID`. That is how a test
// offers two copies of one game.
ImportCandidate crossOverSteamGame(std::string bottle, std::int64_t appID, bool sameVolume) {
  ImportCandidate candidate{
      .id = "crossover:" + bottle + ":steam:" + std::to_string(appID),
      .title = "Game " + std::to_string(appID),
      .source = ImportCandidate::Source::crossOver(bottle),
      .kind = ImportCandidate::Kind::steamGame(appID, "/games/" + bottle,
                                               "/games/" + bottle + "/appmanifest.acf"),
      .sizeBytes = std::nullopt,
      .sameVolume = sameVolume,
      .compat = std::nullopt,
      .gameID = GameID::steam(appID),
      .processNames = {}};
  return candidate;
}

class OnboardingTest : public ModelTest {
 public:
  // The services are swapped after the model is built and before the test finishes onboarding. The
  // lambdas write into the fixture, so what they record adds up when `make()` is called again for
  // a new model.
  std::shared_ptr<AppModel> make() {
    model = makeLive();
    OnboardingServices& services = model->onboardingServices;
    services.setUp = [this](AppModel& m, Store store) -> std::optional<std::string> {
      setUps.push_back(store);
      return startStoreTask(m, store);
    };
    services.bringOver = [this](AppModel&, const ImportCandidate& candidate) {
      broughtOver.push_back(candidate.id);
    };
    services.discoverFresh = [this](AppModel&) { ++discoveries; };
    // Records one set for each call, so a test can tell one question about two regions from two
    // questions about one.
    services.chooseBattlenetRegions = [this](const std::set<BattlenetRegion>& regions) {
      chosenRegions.push_back(regions);
      return false;
    };
    return model;
  }

  // A store task that runs until the test lets it end.
  std::optional<std::string> startStoreTask(AppModel& m, Store store) {
    return m.runner().runTask(
        "Setting up " + store::title(store), ActivityItem::Scope::store(store),
        [this](TaskRunner::Context& context) -> std::optional<AppModel::TaskEnd> {
          // Ends on the test's flag or on a stop request. Without the second, a task whose flag
          // was never set would go on for ever when it is asked to stop.
          while (!setUpMayEnd.load() && !context.stop.stop_requested())
            std::this_thread::sleep_for(5ms);
          return std::nullopt;
        });
  }

  // The flag has to be raised before draining, or the wait for an idle runner would not end. The
  // last drain runs what the ended tasks left on the main queue, such as the bring-overs. The flag
  // stays raised, so later set-ups on this fixture end at once unless it is lowered.
  void finishSetUps() {
    setUpMayEnd = true;
    EXPECT_TRUE(drainUntil([&] { return model->runner().runningCount() == 0; }));
    main->drain();
  }

  std::shared_ptr<AppModel> model;
  std::vector<Store> setUps;
  std::vector<std::string> broughtOver;
  std::vector<std::set<BattlenetRegion>> chosenRegions;
  int discoveries = 0;
  // Written by the test and read on the task's thread, hence atomic.
  std::atomic<bool> setUpMayEnd{false};
};

// An empty choice is what skipping amounts to: the state goes straight to done, without passing
// through setup.
TEST_F(OnboardingTest, SkippingWritesTheMarkerAndStartsNothing) {
  make();
  model->onboarding.set(OnboardingState::sources);
  model->finishOnboarding({});
  EXPECT_TRUE(fs::exists(Paths::firstRunMarker()));
  EXPECT_EQ(fs::file_size(Paths::firstRunMarker()), 0u);
  EXPECT_EQ(*model->onboarding, OnboardingState::done);
  EXPECT_TRUE(setUps.empty());
  EXPECT_EQ(discoveries, 0);
  EXPECT_TRUE(chosenRegions.empty());
}

// A FIFO would hold the main thread until someone opened its other end; a dangling link would
// have the marker made wherever it points. Either is replaced by the app's own empty file.
TEST_F(OnboardingTest, AFifoOrADanglingLinkAtTheMarkerIsReplacedWithoutWaitingOrFollowing) {
  make();
  // The marker's folder has to exist before a FIFO or a link can be put into it.
  Paths::createFolders();
  TempDir elsewhere;
  const fs::path target = elsewhere / "planted";
  for (const bool fifo : {true, false}) {
    SCOPED_TRACE(fifo ? "a FIFO" : "a dangling link");
    // The first round leaves a regular file behind, and making a link fails where something
    // already exists.
    fs::remove(Paths::firstRunMarker());
    if (fifo)
      ASSERT_EQ(::mkfifo(Paths::firstRunMarker().c_str(), 0600), 0);
    else
      fs::create_symlink(target, Paths::firstRunMarker());
    // Opens the FIFO's other end only when finishing hasn't returned within a long bound, so
    // a write that waits on it is told by that open, however busy the machine, and never
    // hangs the test.
    std::promise<void> returned;
    std::atomic<bool> hadToOpen = false;
    // Finishing runs on the test's thread, so only another thread could free it from a blocked
    // open. The future lets this one leave at once in the ordinary case, and the flag records that
    // it had to step in.
    std::thread reader(
        [marker = Paths::firstRunMarker(), done = returned.get_future(), &hadToOpen] {
          if (done.wait_for(30s) == std::future_status::ready) return;
          hadToOpen = true;
          // Opening a FIFO for reading with O_NONBLOCK returns at once even without a writer, and
          // it lets a writer blocked in its own open go on.
          const int opened = ::open(marker.c_str(), O_RDONLY | O_NONBLOCK);
          if (opened >= 0) ::close(opened);
        });
    model->finishOnboarding({});
    // Has to come before the join, which would otherwise sit out the reader's 30 s.
    returned.set_value();
    reader.join();
    EXPECT_FALSE(hadToOpen) << "finishing waited for the FIFO's other end";
    // The status is taken of the path itself, not of what it points to; a link left in place that
    // led to a regular file would otherwise pass.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Paths::firstRunMarker())));
    EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
  }
}

TEST_F(OnboardingTest, ChosenStoresAreSetUpInTheirOrderAndARunningSetUpIsNotRepeated) {
  make();
  // Started directly and not through the service, so it runs without being noted in `setUps`.
  // Steam's absence from the list below then shows that no second set-up was asked for.
  startStoreTask(*model, Store::steam);
  model->finishOnboarding(
      {OnboardingSource::epic, OnboardingSource::steam, OnboardingSource::battlenet,
       OnboardingSource::battlenetCN});
  EXPECT_EQ(*model->onboarding, OnboardingState::setup);
  // Epic is named first in the choice but set up last: the order is the stores' own. The two
  // regions are asked for together, in one call.
  EXPECT_EQ(setUps, (std::vector<Store>{Store::battlenet, Store::battlenetCN, Store::epic}));
  EXPECT_EQ(chosenRegions,
            (std::vector<std::set<BattlenetRegion>>{{BattlenetRegion::global, BattlenetRegion::china}}));
  EXPECT_EQ(discoveries, 0);
  finishSetUps();
}

TEST_F(OnboardingTest, TheSameVolumeCopyIsBroughtOverOnceTheStoreIsSetUp) {
  make();
  // Both candidates are copies of app 220. The one on the same volume is listed second, so being
  // picked can't be owed to its place.
  model->importCandidates.set({crossOverSteamGame("Old", 220, false),
                               crossOverSteamGame("Fast", 220, true)});
  model->finishOnboarding({OnboardingSource::crossOver});
  // Steam wasn't chosen, but a game waits for it.
  EXPECT_EQ(setUps, std::vector<Store>{Store::steam});
  EXPECT_EQ(discoveries, 1);
  EXPECT_TRUE(broughtOver.empty());
  finishSetUps();
  // One entry and not two: a game is brought over once, however many copies were found, and only
  // after the store's task has ended.
  EXPECT_EQ(broughtOver, std::vector<std::string>{"crossover:Fast:steam:220"});
}

TEST_F(OnboardingTest, WhatIsLeftOutOfBringingOver) {
  struct Case {
    std::string name;
    std::vector<ImportCandidate> candidates;
    std::set<OnboardingSource> chosen;
    bool installedInLibrary;
    bool storeReady;
    std::vector<Store> setUps;
    std::vector<std::string> broughtOver;
  };
  // Keeps the id, app and volume of a copy that would be brought over and changes only where it
  // came from, so the source alone decides the case.
  ImportCandidate folder = crossOverSteamGame("Folder", 440, true);
  folder.source = ImportCandidate::Source::folder(std::nullopt, {}, "/games/prefix");
  const std::vector<Case> cases = {
      {"already installed", {crossOverSteamGame("A", 220, true)}, {OnboardingSource::crossOver},
       true, false, {}, {}},
      {"its app wasn't chosen", {crossOverSteamGame("A", 220, true)}, {OnboardingSource::quarlo},
       false, false, {}, {}},
      {"a plain folder never counts", {folder}, {OnboardingSource::crossOver}, false, false, {}, {}},
      {"a ready store brings over at once", {crossOverSteamGame("A", 220, true)},
       {OnboardingSource::crossOver}, false, true, {}, {"crossover:A:steam:220"}},
  };
  // Each case gets a fresh model but shares the fixture, so the recordings are cleared first.
  // `setUps` is compared too: a game that is left out must not cause a store to be set up for its
  // sake.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setUps.clear();
    broughtOver.clear();
    make();
    if (c.installedInLibrary)
      model->library.set(GameLibrary({gameWith({.id = GameID::steam(220),
                                                .bottle = BottleID(Store::steam),
                                                .store = Store::steam})}));
    // A store counts as ready here with both its bottle and its client. The game is then brought
    // over without any set-up to wait for, which is why that case expects an empty `setUps`.
    if (c.storeReady) {
      model->bottleReady.set({Store::steam});
      model->clientReady.set({Store::steam});
    }
    model->importCandidates.set(c.candidates);
    model->finishOnboarding(c.chosen);
    main->drain();
    EXPECT_EQ(setUps, c.setUps);
    EXPECT_EQ(broughtOver, c.broughtOver);
    finishSetUps();
    // `finishSetUps()` left the flag raised; lowering it makes a set-up in the next case wait
    // again.
    setUpMayEnd = false;
    model.reset();
  }
}

TEST_F(OnboardingTest, AFailedSetUpDropsItsBringOver) {
  make();
  // Replaces the service `make()` installed with one whose task throws. It waits for no flag, so
  // the test drains until the runner is idle and needs no `finishSetUps()`.
  model->onboardingServices.setUp = [this](AppModel& m, Store store) -> std::optional<std::string> {
    setUps.push_back(store);
    return m.runner().runTask("Setting up", ActivityItem::Scope::store(store),
                              [](TaskRunner::Context&) -> std::optional<AppModel::TaskEnd> {
                                throw OmbrelError("Steam couldn’t be set up.");
                              });
  };
  model->importCandidates.set({crossOverSteamGame("A", 220, true)});
  model->finishOnboarding({OnboardingSource::crossOver});
  ASSERT_TRUE(drainUntil([&] { return model->runner().runningCount() == 0; }));
  main->drain();
  EXPECT_EQ(setUps, std::vector<Store>{Store::steam});
  // The set-up was started for this game's sake, and its end alone is not enough: bringing over
  // needs it to have succeeded.
  EXPECT_TRUE(broughtOver.empty());
}

TEST_F(OnboardingTest, ADemoModelChangesNothing) {
  make();
  // Set after the model is built, so this is a live model in everything but the flag that
  // `finishOnboarding` has to heed.
  model->isDemo = true;
  const OnboardingState before = *model->onboarding;
  model->finishOnboarding({OnboardingSource::steam});
  EXPECT_FALSE(fs::exists(Paths::firstRunMarker()));
  EXPECT_EQ(*model->onboarding, before);
  EXPECT_TRUE(setUps.empty());
}

// The translation layer's install task.
class RosettaTest : public OnboardingTest {
 public:
  // The probe is filled in here because `makeWithReadiness()` hands it to `Readiness`. Its answer
  // about Rosetta can be held back through `mayAnswer` and chosen through `present`, while each
  // opened prompt is counted.
  RosettaTest() {
    probe.appleSilicon = [] { return true; };
    probe.macOS = [] { return std::optional<SystemVersion>{}; };
    probe.rosetta = [this](std::stop_token stop) {
      while (!mayAnswer.load() && !stop.stop_requested()) std::this_thread::sleep_for(5ms);
      return present.load();
    };
    probe.openRosettaCheck = [this] { ++prompts; };
  }

  // Readiness and clock are put in place before any press, so the install task finds the test's
  // own. The free-space question serves as the counter of system checks, and its fixed answer of 5
  // matters to no test here.
  std::shared_ptr<AppModel> makeWithReadiness() {
    make();
    readiness = std::make_shared<Readiness>(probe, root.path(), "1.0");
    model->runner().readiness = readiness;
    model->rosettaClock = &clock;
    model->systemCheck.freeBytes = [this](const fs::path&) {
      ++checks;
      return std::optional<std::int64_t>(5);
    };
    return model;
  }

  // The end title of the Rosetta task, or its issue.
  std::pair<std::optional<std::string>, std::optional<Issue>> awaitEnd() {
    std::optional<std::string> title;
    std::optional<Issue> issue;
    // Waits for a result and an idle runner together, since a finished title can show while the
    // task is still winding down. The title is taken from a finished activity and the issue from
    // the front of the list, so a test needs a model with no earlier ones.
    EXPECT_TRUE(drainUntil([&] {
      for (const ActivityItem& a : model->tasks->activities)
        if (a.finished) title = a.title;
      if (!model->tasks->issues.empty()) issue = model->tasks->issues.front();
      return (title || issue) && model->runner().runningCount() == 0;
    }));
    main->drain();
    return {title, issue};
  }

  Readiness::Probe probe;
  std::shared_ptr<Readiness> readiness;
  FakeClock clock;
  std::atomic<bool> mayAnswer{true};
  std::atomic<bool> present{true};
  std::atomic<int> prompts{0};
  std::atomic<int> checks{0};
};

TEST_F(RosettaTest, ASecondPressOnlyReopensThePrompt) {
  makeWithReadiness();
  // Holds the probe's answer back, so the first task is still running when the second press comes.
  // The press then finds that activity and adds none.
  mayAnswer = false;
  int retried = 0;
  model->afterRosetta = [&] { ++retried; };
  model->installRosetta();
  ASSERT_EQ(model->tasks->activities.size(), 1u);
  EXPECT_EQ(model->tasks->activities.front().title, "Installing Rosetta");
  EXPECT_EQ(AppModel::rosettaPress(model->tasks->activities), AppModel::RosettaPress::reopenPrompt);
  model->installRosetta();
  EXPECT_EQ(model->tasks->activities.size(), 1u);
  mayAnswer = true;
  const auto [title, issue] = awaitEnd();
  EXPECT_EQ(title, "Rosetta is installed");
  EXPECT_FALSE(issue);
  // The task's prompt, then the second press's.
  EXPECT_EQ(prompts.load(), 2);
  EXPECT_EQ(retried, 1);
  // The follow-up is used up by running, so a later install does not repeat it.
  EXPECT_FALSE(model->afterRosetta);
  // The system is checked again once it is there.
  EXPECT_TRUE(drainUntil([&] { return checks.load() == 1; }));
  // The finished activity no longer counts as an install under way, so a press would start one
  // again.
  EXPECT_EQ(AppModel::rosettaPress(model->tasks->activities), AppModel::RosettaPress::install);
}

TEST_F(RosettaTest, AlreadySeenEndsAtOnceAndNotSeenInTimeFails) {
  struct Case {
    std::string name;
    bool seenBefore;
    bool present;
    std::optional<std::string> title;
    std::optional<IssueCode> issue;
    int retried;
  };
  const std::vector<Case> cases = {
      {"seen before", true, true, "Rosetta is installed", std::nullopt, 1},
      {"never there", false, false, std::nullopt, IssueCode::rosettaMissing, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    present = c.present;
    makeWithReadiness();
    if (c.seenBefore) {
      FakeClock earlier;
      // Lets this `Readiness` see Rosetta once before the press, on a clock of its own. The
      // install that follows has its answer already and opens no prompt.
      ASSERT_TRUE(readiness->waitForRosetta(2s, 600s, {}, earlier));
    }
    // Prompts are counted on the fixture across both cases, so each case compares against the
    // count from just before its press.
    const int promptsBefore = prompts.load();
    int retried = 0;
    model->afterRosetta = [&] { ++retried; };
    model->installRosetta();
    const auto [title, issue] = awaitEnd();
    EXPECT_EQ(title, c.title);
    // Only the code is compared, which leaves the wording of the issue free to change.
    EXPECT_EQ(issue ? std::optional<IssueCode>(issue->code) : std::nullopt, c.issue);
    EXPECT_EQ(retried, c.retried);
    EXPECT_EQ(prompts.load() - promptsBefore, c.seenBefore ? 0 : 1);
    model.reset();
  }
}

// A demo press starts no task, but `rosettaPress` needs only a list of activities, so it can be
// tried on lists made by hand.
TEST_F(RosettaTest, ADemoModelStillAnswersThePress) {
  makeWithReadiness();
  model->isDemo = true;
  model->installRosetta();
  EXPECT_TRUE(model->tasks->activities.empty());
  // The one activity that makes a press reopen the prompt: scoped to the app, titled as the
  // install, and unfinished. The lines below change finished and scope in turn, and either change
  // is enough to turn the answer back to install.
  ActivityItem installing{.id = "app#1",
                          .scope = ActivityItem::Scope::app(),
                          .title = AppModel::installingRosettaTitle(),
                          .detail = std::nullopt,
                          .fraction = std::nullopt,
                          .cancellable = true,
                          .startedAt = now,
                          .action = std::nullopt,
                          .finished = false,
                          .kind = ActivityItem::Kind::other};
  EXPECT_EQ(AppModel::rosettaPress({installing}), AppModel::RosettaPress::reopenPrompt);
  installing.finished = true;
  EXPECT_EQ(AppModel::rosettaPress({installing}), AppModel::RosettaPress::install);
  installing.finished = false;
  installing.scope = ActivityItem::Scope::store(Store::steam);
  EXPECT_EQ(AppModel::rosettaPress({installing}), AppModel::RosettaPress::install);
  EXPECT_EQ(AppModel::rosettaPress({}), AppModel::RosettaPress::install);
}

TEST_F(RosettaTest, BecomingActiveChecksTheSystemOnlyOnItsPage) {
  makeWithReadiness();
  // The start's own checks end first; then a check the activation started would have too.
  rest(*model);
  // Counted after the start's checks have settled, so the comparisons concern only what becoming
  // active sets off: nothing on the welcome page, one check on the Mac page.
  const int before = checks.load();
  model->onboarding.set(OnboardingState::welcome);
  model->appDidBecomeActive();
  rest(*model);
  EXPECT_EQ(checks.load(), before);
  model->onboarding.set(OnboardingState::mac);
  model->appDidBecomeActive();
  EXPECT_TRUE(drainUntil([&] { return checks.load() == before + 1; }));
}

}  // namespace
}  // namespace ombrel::testing
