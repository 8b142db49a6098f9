// The Engine pane: the versions it offers and how it marks them, the player's pick reaching
// the model's engine choice, and the source code of the engines in use and carried.
#include "ui/settings/engine_pane.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>

#include "base/brand.h"
#include "model/model_fixture.h"
#include "model/ports/ui_preferences.h"
#include "model/view/engine_sources.h"
#include "support/qt/qt_testing.h"
#include "ui/kit/text_block.h"
#include "ui/library/palette_services.h"
#include "ui/settings/settings_window.h"

namespace ombrel {
namespace {

using Mark = EnginePane::Choice::Mark;

// An empty title falls back to the version. The version is copied and not moved, since both the
// title and runtimeVersion may need it: release("own", "my-build") is titled "my-build" too.
EngineRelease release(std::string id, std::string version, std::vector<std::string> features = {},
                      std::string title = {}) {
  EngineRelease made;
  made.id = std::move(id);
  made.title = title.empty() ? version : std::move(title);
  made.runtimeVersion = version;
  made.features = std::move(features);
  return made;
}

// 2026-10-03, the year of the test engines.
const Date octoberNow = Date::fromUnixSeconds(1'791'000'000);

// The engine in use is matched by its version: "ombrel-20261007.4" is what both the engine and the
// first release report. The same string is also passed as the fourth argument, and that release is
// the one said to come with the app.
TEST(EnginePaneChoices, MarkNameAndListWhatEachVersionCanDo) {
  EngineInfo engine;
  engine.version = "ombrel-20261007.4";
  const std::vector<EngineRelease> releases{
      // Listed out of the pane's order; the saved shaders bring low latency with them.
      release("ombrel", "ombrel-20261007.4", {"raw-clicks", "pipeline-cache", "input-clock"},
              "Ombrel (ombrel-20261007.4)"),
      release("ombrel-20261007.2", "ombrel-20261007.2"),
      release("ombrel-20260929.5", "ombrel-20260929.5", {"metalfx"}),
      release("own", "my-build"),
  };
  const std::vector<EnginePane::Choice> made =
      EnginePane::choices(releases, engine, std::nullopt, "ombrel-20261007.4", false, octoberNow);
  // The size is asserted first because the checks below index up to made[3], which would be out of
  // bounds in a shorter list.
  ASSERT_EQ(made.size(), 4u);
  EXPECT_EQ(made[0].title, "Ombrel (ombrel-20261007.4)");
  EXPECT_EQ(made[0].mark, Mark::inUse);
  // Two builds of one day are told apart by their numbers, a day of its own is not.
  EXPECT_EQ(made[0].detail,
            "The 7 October engine (build 4). Comes with " + std::string(Brand::name) + ".");
  // The order here is the pane's own, not that of the declared features: "raw-clicks" comes first
  // in the release, yet "Low latency" leads the list.
  EXPECT_EQ(made[0].features,
            (std::vector<std::string>{"Low latency", "Faster clicks", "Saved shaders"}));
  EXPECT_EQ(made[1].detail, "The 7 October engine (build 2).");
  EXPECT_EQ(made[1].mark, Mark::offered);
  EXPECT_TRUE(made[1].features.empty());
  // The version ends in .5, but no other release here shares its day, so the build number is left
  // out.
  EXPECT_EQ(made[2].detail, "The 29 September engine.");
  EXPECT_EQ(made[2].features, (std::vector<std::string>{"Upscaling"}));
  // A version that names no build day says nothing more than its title.
  EXPECT_EQ(made[3].title, "my-build");
  EXPECT_EQ(made[3].detail, "");
}

// Both the engine in use and the choice can bring in a test version, but they are matched
// differently: the one in use by its runtime version, the chosen one by its release id. A hidden
// test version doesn't bring the others with it, so with "ombrel-20261020.1" in use experimental-2
// shows and experimental-1 stays out.
TEST(EnginePaneChoices, TestVersionsShowWhenAskedForOrWhenInUseOrChosen) {
  const std::vector<EngineRelease> releases{release("ombrel", "ombrel-20261007.4"),
                                            release("experimental-1", "ombrel-20261028.104"),
                                            release("experimental-2", "ombrel-20261020.1")};
  struct Case {
    const char* name;
    std::optional<std::string> inUse;
    std::optional<std::string> chosen;
    bool testVersions;
    // Pairs of release id and mark, in the order the pane lists them. The vectors are compared
    // whole, so an extra row, a missing one or a changed order fails the case.
    std::vector<std::pair<std::string, Mark>> expected;
  };
  const Case cases[] = {
      {"not asked for", "ombrel-20261007.4", std::nullopt, false, {{"ombrel", Mark::inUse}}},
      {"asked for",
       "ombrel-20261007.4",
       std::nullopt,
       true,
       {{"ombrel", Mark::inUse},
        {"experimental-1", Mark::offered},
        {"experimental-2", Mark::offered}}},
      {"one in use",
       "ombrel-20261020.1",
       std::nullopt,
       false,
       {{"ombrel", Mark::offered}, {"experimental-2", Mark::inUse}}},
      {"one chosen, not installed yet",
       "ombrel-20261007.4",
       "experimental-1",
       false,
       {{"ombrel", Mark::inUse}, {"experimental-1", Mark::chosen}}},
      {"no engine yet", std::nullopt, "ombrel", false, {{"ombrel", Mark::chosen}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineInfo engine;
    engine.version = c.inUse;
    std::vector<std::pair<std::string, Mark>> got;
    for (const EnginePane::Choice& choice :
         EnginePane::choices(releases, engine, c.chosen, std::nullopt, c.testVersions, octoberNow))
      got.emplace_back(choice.id, choice.mark);
    EXPECT_EQ(got, c.expected);
  }
  // No engine version, no choice and no bundled version here, so the request for test versions is
  // what brings in the two experimental ones beside "ombrel".
  EngineInfo engine;
  const auto made =
      EnginePane::choices(releases, engine, std::nullopt, std::nullopt, true, octoberNow);
  ASSERT_EQ(made.size(), 3u);
  // Build 104 goes unmentioned because it is the one build of 28 October in the list, the same
  // rule as for other versions. The words about a test version follow the day.
  EXPECT_EQ(made[1].detail, "The 28 October engine. A test version.");
}

// Each pair of versions goes through two functions that must agree: sourceVersions lists what has
// source to offer, and shown says whether to offer it at all. Outside demo mode shown is true
// exactly where the list has an entry. In demo mode a carried engine alone isn't enough.
TEST(EnginePaneSources, TheEngineInUseThenTheAppsOwn) {
  struct Case {
    const char* name;
    std::optional<std::string> installed;
    std::optional<std::string> bundled;
    // The installed version comes before the bundled one. Blank strings, a lone space included,
    // are dropped, and equal versions are listed once.
    std::vector<std::string> versions;
    bool shownLive;
    bool shownDemo;
  };
  const Case cases[] = {
      {"neither", std::nullopt, std::nullopt, {}, false, false},
      {"blank ones", " ", "", {}, false, false},
      {"installed only", "ombrel-2.0", std::nullopt, {"ombrel-2.0"}, true, true},
      // The app's own engine is the player's only outside demo mode.
      {"carried only", std::nullopt, "ombrel-1.0", {"ombrel-1.0"}, true, false},
      {"the same one", "ombrel-1.0", "ombrel-1.0", {"ombrel-1.0"}, true, true},
      {"both", "ombrel-2.0", "ombrel-1.0", {"ombrel-2.0", "ombrel-1.0"}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EnginePane::sourceVersions(c.installed, c.bundled), c.versions);
    EXPECT_EQ(EngineSources::shown(c.installed, c.bundled, false), c.shownLive);
    EXPECT_EQ(EngineSources::shown(c.installed, c.bundled, true), c.shownDemo);
  }
}

TEST(EnginePaneSources, ThePaletteOffersTheSourceOfTheAppsOwnEngineOutsideDemoMode) {
  PaletteServices services;
  services.bundledEngine = [] { return std::optional<std::string>("ombrel-8.0"); };
  // This view state names no engine version, so the bundled "ombrel-8.0" is the one reason left to
  // show the sources. That makes the last argument, demo mode, decide the outcome.
  const ViewState noEngine;
  EXPECT_TRUE(paletteContext(noEngine, LibraryContext{}, services, false).engineSourcesShown);
  EXPECT_FALSE(paletteContext(noEngine, LibraryContext{}, services, true).engineSourcesShown);
  ViewState installed;
  // An installed engine is reason enough by itself, so the entry stays even in demo mode.
  installed.engine.version = "ombrel-9.0";
  EXPECT_TRUE(paletteContext(installed, LibraryContext{}, services, true).engineSourcesShown);
}

class EnginePaneTest : public testing::ModelTest {
 protected:
  EnginePaneTest() { testing::qtApp(); }

  // Builds a pane whose links are recorded in opened instead of reaching a browser. The callback
  // holds the fixture's this, so a pane must not outlive its test. The bundled "ombrel-8.0" is not
  // among the versions releases() makes, so it can appear as a source row but not as a version
  // row.
  std::unique_ptr<EnginePane> pane(std::shared_ptr<AppModel> model,
                                   std::vector<EngineRelease> releases) {
    return std::make_unique<EnginePane>(EnginePane::Inputs{
        .model = std::move(model),
        .preferences = preferences,
        .bundledVersion = "ombrel-8.0",
        .releases = std::move(releases),
        .openURL = [this](const std::string& address) { opened.push_back(address); },
        .follow = true});
  }

  // Waits until the model's view carries the fixture's engine version, so a pane built straight
  // afterwards can already mark the row in use. The check is an EXPECT because a gtest ASSERT
  // can't be used in a function that returns a value.
  std::shared_ptr<AppModel> model() {
    auto made = makeLive();
    EXPECT_TRUE(drainUntil([&] { return made->currentView()->engine.version == engine; }));
    return made;
  }

  // Takes turns between the Qt event loop and the model's main queue. A click can queue work for
  // the model, whose result then queues work for the widgets, so draining each of them once might
  // stop halfway.
  void settle() {
    for (int i = 0; i < 5; ++i) {
      QCoreApplication::processEvents();
      main->drain();
    }
  }

  // Returns the first row with the title, or null. The engine in use has two rows under one title,
  // and the first is its version row. Look the row up again after a pick has settled, since the
  // pane is built anew and an earlier pointer may no longer be a row of it.
  static SettingsFormRow* rowTitled(const EnginePane& shown, const std::string& title) {
    for (SettingsFormRow* row : shown.rows())
      if (row->title() == title) return row;
    return nullptr;
  }

  // What the row's control says: its button's title, or its mark's words.
  static std::string control(const SettingsFormRow& row) {
    // A button is tried first, then a text block. A row with another control, or with none, gives
    // an empty string, which matches none of the words the tests look for.
    if (auto* button = qobject_cast<QAbstractButton*>(row.control()))
      return button->text().toStdString();
    if (auto* text = dynamic_cast<TextBlock*>(row.control())) return text->text();
    return {};
  }

  // The engine in use comes first, followed by count - 1 older ones: releases(3) gives "ombrel" at
  // ombrel-9.0, "old-1" at ombrel-8.1 and "old-2" at ombrel-8.2. Ids and versions differ on
  // purpose in these, so a test can tell which of the two was stored.
  std::vector<EngineRelease> releases(int count) {
    std::vector<EngineRelease> made{release("ombrel", "ombrel-9.0", {"metalfx"})};
    for (int i = 1; i < count; ++i)
      made.push_back(release("old-" + std::to_string(i), "ombrel-8." + std::to_string(i)));
    return made;
  }

  std::shared_ptr<UIPreferences> preferences = std::make_shared<UIPreferences>();
  std::vector<std::string> opened;
};

TEST_F(EnginePaneTest, OneRowPerVersionWithTheEngineInUseMarked) {
  auto live = model();
  // One version is the smallest list, with nothing to switch to. Eight checks that the mark stays
  // on one row while the other seven keep their buttons.
  for (int count : {1, 8}) {
    SCOPED_TRACE(count);
    auto shown = pane(live, releases(count));
    shown->resize(560, 900);
    SettingsFormRow* own = rowTitled(*shown, "ombrel-9.0");
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(control(*own), "In use");
    int offered = 0;
    for (int i = 1; i < count; ++i) {
      SettingsFormRow* old = rowTitled(*shown, "ombrel-8." + std::to_string(i));
      ASSERT_NE(old, nullptr) << i;
      EXPECT_EQ(control(*old), "Use");
      ++offered;
    }
    EXPECT_EQ(offered, count - 1);
    // The link to the engine row still lands in the pane.
    int linked = 0;
    // Adds 1 for a row that carries the engine link and 0 otherwise. The sum must stay 1 with
    // eight versions as well, or the link would have several places to land.
    for (SettingsFormRow* row : shown->rows()) linked += row->row() == SettingsRow::engine;
    EXPECT_EQ(linked, 1);
    testing::savePicture(*shown, "engine-pane-" + std::to_string(count));
  }
}

TEST_F(EnginePaneTest, UsingAVersionIsTheModelsEngineChoice) {
  auto live = model();
  Preferences previous = live->settings();
  // Turned on before the pick, so that the later check sees the pick clear it and not a flag that
  // was off from the start.
  previous.usePreviousEngine = true;
  live->setSettings(previous);
  auto shown = pane(live, releases(3));
  SettingsFormRow* old = rowTitled(*shown, "ombrel-8.2");
  ASSERT_NE(old, nullptr);
  auto* use = qobject_cast<QAbstractButton*>(old->control());
  ASSERT_NE(use, nullptr);
  ASSERT_TRUE(use->isEnabled());
  use->click();
  // The row is titled "ombrel-8.2", but what is stored is the release id, "old-2". It is read
  // before settling, so the click itself must have changed the settings.
  EXPECT_EQ(live->settings().engineID, "old-2");
  // The pick replaces going back to the previous engine.
  EXPECT_FALSE(live->settings().usePreviousEngine);
  // Lets the model's new view reach the pane, which then shows the mark. The row is fetched again
  // below because the old pointer belongs to the rows from before the pick.
  settle();
  // Until the engine is installed, the row says it was chosen and offers it no more.
  old = rowTitled(*shown, "ombrel-8.2");
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(control(*old), "Chosen");
  SettingsFormRow* own = rowTitled(*shown, "ombrel-9.0");
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(control(*own), "In use");
}

TEST_F(EnginePaneTest, SourceRowsOpenTheArchiveOfTheirVersionOutsideDemoMode) {
  for (bool demo : {false, true}) {
    SCOPED_TRACE(demo);
    // The record is shared by both rounds, so addresses opened in the first would otherwise count
    // against demo mode.
    opened.clear();
    auto live = model();
    // Set before the pane is built, so the pane is made in the mode under test.
    live->isDemo = demo;
    auto shown = pane(live, releases(1));
    std::vector<std::string> listed;
    for (const std::string& version : {std::string("ombrel-9.0"), std::string("ombrel-8.0")}) {
      SettingsFormRow* row = rowTitled(*shown, version);
      // The engine in use has its version row and its source row under one title.
      std::vector<SettingsFormRow*> both;
      for (SettingsFormRow* each : shown->rows())
        if (each->title() == version) both.push_back(each);
      ASSERT_FALSE(both.empty()) << version;
      // The source rows come after the version rows, so the last match is the source row. For
      // ombrel-9.0 that is the second of two, for ombrel-8.0 the single one.
      row = both.back();
      EXPECT_EQ(control(*row), "Download Source");
      static_cast<QAbstractButton*>(row->control())->click();
      std::string address = Brand::engineSourceURL(version);
      // A version without an archive address of its own falls back to the general source page.
      // Both addresses are collected in click order, which is also the order opened must have.
      listed.push_back(address.empty() ? Brand::sourcePage() : address);
    }
    // In demo mode the rows are there and take the click, but no address is opened.
    EXPECT_EQ(opened, demo ? std::vector<std::string>{} : listed);
  }
}

TEST_F(EnginePaneTest, TheSettingsWindowShowsTheVersionsItIsGiven) {
  auto live = model();
  SettingsWindow::Inputs inputs;
  inputs.model = live;
  inputs.preferences = preferences;
  inputs.shaderSummary = [](Store) { return ShaderCache::Summary{}; };
  inputs.background = [](std::function<void()>) {};
  inputs.memory = std::uint64_t(16) << 30;
  // These two reach the Engine pane through the window: ombrel-9.0 and ombrel-8.1 as versions to
  // list, ombrel-8.0 as the engine the app carries.
  inputs.engines = releases(2);
  inputs.bundledEngine = "ombrel-8.0";
  SettingsWindow settings(std::move(inputs));
  settings.showPane(SettingsPane::engine);
  std::vector<std::string> titles;
  for (SettingsFormRow* row : settings.rows()) titles.push_back(row->title());
  for (const char* title : {"Engine in use", "ombrel-9.0", "ombrel-8.1", "Try test versions"})
    EXPECT_NE(std::find(titles.begin(), titles.end(), title), titles.end()) << title;
  // A pick builds the pane again with its mark.
  for (SettingsFormRow* row : settings.rows())
    if (row->title() == "ombrel-8.1" && control(*row) == "Use")
      static_cast<QAbstractButton*>(row->control())->click();
  EXPECT_EQ(live->settings().engineID, "old-1");
  // The rows are read anew from the window after this, since the pick replaces the ones clicked
  // above.
  settle();
  bool chosen = false;
  for (SettingsFormRow* row : settings.rows())
    chosen = chosen || (row->title() == "ombrel-8.1" && control(*row) == "Chosen");
  EXPECT_TRUE(chosen);
}

}  // namespace
}  // namespace ombrel
