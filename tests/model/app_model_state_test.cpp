/*
 * Changes one piece of state on an AppModel whose start has already settled, and checks exactly
 * what follows: files written, values published, backups begun, steps run. Tests subscribe their
 * counters or clear the recorded steps after settled() returns, so the start's own work is not
 * counted. Published fields notify their subscribers of changed values, while onChange hears of
 * each set, even an equal one. The last tests cover a model destroyed with work still queued, and
 * the main queue's check of its thread.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/paths.h"
#include "model_fixture.h"
#include "support/game_builder.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::ModelTest;

class ModelState : public ModelTest {
 protected:
  // Member initialisers run before the constructor body, so saves already exists here although it
  // is declared further down.
  ModelState() { setup.ports.saves = saves; }
  std::shared_ptr<AppModel> settled() {
    auto model = makeLive();
    // The tests count what follows a change: the start's own answers land before.
    rest(*model);
    return model;
  }
  // Shared with the model, so a test can read and reset the backup count while the model uses the
  // same object.
  std::shared_ptr<testing::CountingSaves> saves = std::make_shared<testing::CountingSaves>();
};

TEST_F(ModelState, EqualSettingsWriteAndPublishNothing) {
  auto model = settled();
  int notices = 0, views = 0, libraries = 0;
  model->onChange([&] { ++notices; });
  model->view.subscribe([&](const ViewState&) { ++views; });
  model->library.subscribe([&](const GameLibrary&) { ++libraries; });
  model->setSettings(model->settings());
  // Waits out any refresh that the setter may have asked for, so an unwanted view would be counted
  // rather than missed.
  drainUntil([&] { return !model->viewPending; });
  EXPECT_FALSE(fs::exists(Paths::settingsFile()));
  EXPECT_EQ(views, 0);
  EXPECT_EQ(libraries, 0);
  EXPECT_EQ(saves->backups, 0);
  // The setter itself announces once; nothing else follows.
  EXPECT_EQ(notices, 1);
}

TEST_F(ModelState, ADebugLoggingChangeSavesRebuildsAndSyncsThePlanOnly) {
  auto model = settled();
  // The start runs refreshEngineInfo too. Clearing the record makes the count below cover only the
  // settings change.
  steps.clear();
  Preferences changed = model->settings();
  changed.debugLogging = true;
  model->setSettings(changed);
  EXPECT_TRUE(fs::exists(Paths::settingsFile()));
  EXPECT_TRUE(Preferences::load().debugLogging);
  ASSERT_TRUE(model->debugPlan.get());
  EXPECT_EQ(model->debugPlan.get()->preset, DebugPreset::crashes);
  EXPECT_EQ(model->debugPlan.get()->sessionsLeft, 3);
  // Loads the plan from disk and compares it with the one in memory, as the two have to stay in
  // step.
  EXPECT_EQ(DebugLoggingPlan::load(), model->debugPlan.get());
  EXPECT_EQ(saves->backups, 0);
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "refreshEngineInfo"), 0);

  // Turning the setting off must remove the plan from memory and its file as well, or a later load
  // would bring it back.
  changed.debugLogging = false;
  model->setSettings(changed);
  EXPECT_FALSE(model->debugPlan.get());
  EXPECT_FALSE(fs::exists(DebugLoggingPlan::file()));
}

// The cases build on each other in one model, so their order matters: the last is a change only
// because an earlier case left an engine chosen. Changing both fields at once must still give one
// backup, not one per field.
TEST_F(ModelState, AnEngineChangeStartsExactlyOneBackup) {
  struct Case {
    std::string name;
    std::function<void(Preferences&)> change;
  };
  const std::vector<Case> cases = {
      {"version chosen", [](Preferences& p) { p.engineID = "ombrel-9.1"; }},
      {"previous engine", [](Preferences& p) { p.usePreviousEngine = !p.usePreviousEngine; }},
      {"both at once",
       [](Preferences& p) {
         p.engineID = "ombrel-9.2";
         p.usePreviousEngine = !p.usePreviousEngine;
       }},
      {"back to automatic", [](Preferences& p) { p.engineID.reset(); }},
  };
  auto model = settled();
  for (const Case& c : cases) {
    saves->backups = 0;
    steps.clear();
    Preferences changed = model->settings();
    c.change(changed);
    model->setSettings(changed);
    EXPECT_EQ(saves->backups, 1) << c.name;
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "refreshEngineInfo"), 1) << c.name;
  }
}

// Compares addresses, not values: two equal objects made by separate calls would fail. For
// uiPreferences the object must also be the very one handed in through the ports.
TEST_F(ModelState, ServicesMadeOnFirstUseAreMadeOnce) {
  auto model = settled();
  EXPECT_EQ(&model->exits(), &model->exits());
  EXPECT_EQ(&model->uiPreferences(), &model->uiPreferences());
  EXPECT_EQ(&model->uiPreferences(), setup.ports.uiPreferences.get());
}

TEST_F(ModelState, AnEqualRebuildPublishesNoLibrary) {
  auto model = settled();
  int notices = 0;
  model->library.subscribe([&](const GameLibrary&) { ++notices; });
  model->rebuildLibrary();
  EXPECT_EQ(notices, 0);
}

TEST_F(ModelState, GameActivityIsAGameRunningOrALaunch) {
  auto model = settled();
  EXPECT_FALSE(model->hasGameActivity());
  model->launches.modify([](auto& map) { map["quake"] = LaunchProgress{}; });
  EXPECT_TRUE(model->hasGameActivity());
  // The launch is cleared first, so the second true can only come from the running game.
  model->launches.set({});
  model->running.set(testing::running("quake", {4242}));
  EXPECT_TRUE(model->hasGameActivity());
}

TEST_F(ModelState, AViewChosenStepBecomesTheModelsOnboarding) {
  auto model = settled();
  // Starts from another step, so sources can only have come from the view set below.
  model->onboarding.set(OnboardingState::done);
  ViewState state = model->view.get();
  state.onboarding = OnboardingState::sources;
  model->setView(state);
  EXPECT_EQ(model->onboarding.get(), OnboardingState::sources);
}

// The callback reads the field while it is being set. The first set shows the old empty value, the
// second shows new, which also proves that setting an equal value still announces.
TEST_F(ModelState, PublishedFieldsAnnounceBeforeTheyStore) {
  auto model = settled();
  std::vector<std::string> seen;
  model->onChange([&] { seen.push_back(model->selectedID->rawValue); });
  model->selectedID.set(GameID{"new"});
  model->selectedID.set(GameID{"new"});
  EXPECT_EQ(seen, (std::vector<std::string>{"", "new"}));
}

}  // namespace
}  // namespace ombrel

namespace ombrel {
namespace {

TEST_F(ModelState, WorkThatEndsAfterTheModelIsGoneChangesNothing) {
  setup.startPolling = true;
  auto model = makeLive();
  std::weak_ptr<AppModel> weak = model;
  // The first scan and snapshot are still on their way back.
  model.reset();
  // Expired means that the work still under way holds no owning reference to the model. Draining
  // then runs its results with no model left to change.
  EXPECT_TRUE(weak.expired());
  main->drain();
  EXPECT_EQ(main->pending(), 0u);
}

TEST_F(ModelState, AMainThreadMemberKnowsItsThread) {
  EXPECT_TRUE(main->isMain());
  bool elsewhere = true;
  // The join comes before the result is read, so the two threads never touch the flag at once. It
  // starts as true, so a thread that left it alone would fail the test.
  std::thread([&] { elsewhere = main->isMain(); }).join();
  EXPECT_FALSE(elsewhere);
}

}  // namespace
}  // namespace ombrel
