/*
 * Checks what the help window can do and what it lists. Actions go to performHelpAction, and the
 * test looks at what came out: a call noted by the recording targets, or a request for a place to
 * save diagnostics. The catalogue tests build a model for each case and compare
 * HelpCatalogs::shown, which depends on the offered stores and the engine's features, with
 * HelpCatalogs::of, which keeps the topics that are left out.
 */
#include <gtest/gtest.h>

#include "model/help_catalog.h"
#include "model/navigation.h"
#include "model_fixture.h"
#include "recording_targets.h"
#include "support/game_builder.h"

namespace ombrel::testing {
namespace {

// Only the kind is required; a game or store that isn't given stays empty in the recovery.
HelpAction recovering(Recovery::Kind kind, std::optional<std::string> gameID = {},
                      std::optional<Store> store = {}) {
  Recovery recovery;
  recovery.kind = kind;
  recovery.gameID = std::move(gameID);
  recovery.store = store;
  return {HelpAction::RecoveryAction{recovery}};
}

// The help window's buttons hand their action to the model, which runs it.
class HelpActionTest : public ModelTest {
 protected:
  void SetUp() override {
    model = makeLive();
    main->drain();
    model->actionTargets = targets;
    model->library.set(GameLibrary({gameWith({.id = GameID{"g"}})}));
    // Counts the request and answers at once with no destination, so the export has nowhere to
    // save to.
    model->diagnostics.chooseDestination =
        [this](const Diagnostics::SaveRequest&, std::function<void(std::optional<std::filesystem::path>)> answer) {
          ++saveAsked;
          answer(std::nullopt);
        };
  }
  void TearDown() override {
    // An action may have left work going, so the model is let go only after its works are empty or
    // drainUntil gives up.
    drainUntil([&] { return model->works.empty(); });
    model.reset();
  }

  std::shared_ptr<RecordingTargets> targets = std::make_shared<RecordingTargets>();
  std::shared_ptr<AppModel> model;
  int saveAsked = 0;
};

TEST_F(HelpActionTest, EachActionRunsWhatItNames) {
  struct Case {
    const char* name;
    HelpAction action;
    std::vector<std::string> calls;
    int saveAsked;
  };
  const std::vector<Case> cases = {
      {"choose program",
       recovering(Recovery::Kind::chooseProgram, "g"),
       {"locate g"},
       0},
      {"open store",
       recovering(Recovery::Kind::openStore, std::nullopt, Store::steam),
       {"openStore steam"},
       0},
      {"repair engine",
       recovering(Recovery::Kind::repairEngine),
       {"repairEngine"},
       0},
      {"export diagnostics", {HelpAction::ExportDiagnostics{}}, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one model and one set of targets. Without this, the second case would find
    // "locate g" ahead of its own "openStore steam".
    targets->calls.clear();
    saveAsked = 0;
    model->performHelpAction(c.action);
    // Nothing is drained between the action and the checks, so the call or the save request has to
    // be made before performHelpAction returns.
    EXPECT_EQ(targets->calls, c.calls);
    EXPECT_EQ(saveAsked, c.saveAsked);
  }
}

// The same kinds of action give a "locate g" call and a save request outside demo mode.
TEST_F(HelpActionTest, DemoModeRunsNothing) {
  model->isDemo = true;
  model->performHelpAction(recovering(Recovery::Kind::chooseProgram, "g"));
  model->performHelpAction({HelpAction::ExportDiagnostics{}});
  EXPECT_TRUE(targets->calls.empty());
  EXPECT_EQ(saveAsked, 0);
}

TEST_F(ModelTest, TheHelpWindowLeavesOutTheTopicsOfStoresTheAppDoesntOffer) {
  struct Case {
    const char* what;
    std::vector<Store> offered;
    bool epicShown;
  };
  for (const Case& c : {Case{"Steam and Battle.net", {Store::steam, Store::battlenet}, false},
                        Case{"the Epic store too", {Store::steam, Store::epic}, true}}) {
    // Captures a copy of the case, because setup keeps the function after the loop's own cases are
    // gone. It is set before makeLive so that the new model starts with these stores.
    setup.shownStores = [c] { return c.offered; };
    auto model = makeLive();
    const HelpCatalog shown = HelpCatalogs::shown(*model);
    // Epic's topic follows the list: hidden for Steam and Battle.net, shown once Store::epic is in
    // it. GOG is in neither list, so its topic stays hidden both times.
    EXPECT_EQ(shown.topic("epic-games-store").has_value(), c.epicShown) << c.what;
    EXPECT_FALSE(shown.topic("gog-galaxy")) << c.what;
    // Never offered: no store of their own.
    EXPECT_FALSE(shown.topic("rockstar-games-launcher")) << c.what;
    EXPECT_FALSE(shown.topic("ubisoft-connect")) << c.what;
    EXPECT_TRUE(shown.topic("getting-started")) << c.what;
    // The whole catalogue still knows them, for links from elsewhere.
    EXPECT_TRUE(HelpCatalogs::of(*model).topic("gog-galaxy")) << c.what;
  }
}

// A topic that explains a game settings row is listed only where the engine offers that row;
// the rows every engine has keep theirs.
TEST_F(ModelTest, TheHelpWindowLeavesOutTheTopicsOfRowsTheEngineDoesntOffer) {
  struct Case {
    const char* engine;
    std::vector<std::string> features;
    bool fasterClicksShown;
  };
  // Only "raw-clicks" brings the topic in. The middle case makes sure that the similar "raw-mouse"
  // is not taken for it.
  for (const Case& c : {Case{"without faster clicks", {"low-latency"}, false},
                        Case{"raw mouse input alone", {"raw-mouse", "dxmt"}, false},
                        Case{"with faster clicks", {"raw-clicks"}, true}}) {
    auto model = makeLive();
    model->library.set(GameLibrary({gameWith({.id = GameID{"g"}})}));
    model->select("g");
    EngineInfo info;
    info.features = EngineFeatures(c.features);
    model->engineInfo.set(info);
    const HelpCatalog shown = HelpCatalogs::shown(*model);
    EXPECT_EQ(shown.topic("faster-clicks").has_value(), c.fasterClicksShown) << c.engine;
    EXPECT_TRUE(shown.topic("voice-chat")) << c.engine;
    // Links from elsewhere still find it.
    EXPECT_TRUE(HelpCatalogs::of(*model).topic("faster-clicks")) << c.engine;
  }
}

}  // namespace
}  // namespace ombrel::testing
