#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/paths.h"
#include "library/library_merge.h"
#include "library/library_store.h"
#include "model/view/game_row_cache.h"
#include "support/test_support.h"
#include "view_builder_fixture.h"

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;

std::string manifestText(std::int64_t id, const std::string& name, const std::string& folder) {
  return "\"AppState\"\n{\n\t\"appid\"\t\t\"" + std::to_string(id) + "\"\n\t\"name\"\t\t\"" + name +
         "\"\n\t\"installdir\"\t\t\"" + folder +
         "\"\n\t\"StateFlags\"\t\t\"4\"\n\t\"BytesDownloaded\"\t\t\"0\"\n\t\"buildid\"\t\t\"100\"\n"
         "}\n";
}

// The Steam bottle of the data root with two installed games.
void makeSteamBottle() {
  const fs::path bottle = Paths::bottles() / "steam";
  const fs::path steamapps = bottle / "drive_c/Program Files (x86)/Steam/steamapps";
  fs::create_directories(bottle / "dosdevices");
  fs::create_directories(steamapps);
  fs::create_symlink("../drive_c", bottle / "dosdevices/c:");
  writeFile(steamapps / "appmanifest_4000.acf", manifestText(4000, "Garry's Mod", "GarrysMod"));
  writeFile(steamapps / "common/GarrysMod/hl2.exe", "MZ not really a program");
  writeFile(steamapps / "appmanifest_220.acf", manifestText(220, "Half-Life 2", "Half-Life 2"));
  writeFile(steamapps / "common/Half-Life 2/hl2.exe", "MZ not really a program");
}

std::vector<std::string> titles(const std::vector<GameItem>& rows) {
  std::vector<std::string> out;
  for (const GameItem& row : rows) out.push_back(row.title);
  return out;
}

std::optional<std::string> valueOf(const GameItem& row, const std::string& label) {
  for (const LabelRow& each : row.labelRows)
    if (each.label == label) return each.value;
  return std::nullopt;
}

// Steam games found in the Steam bottle, two games the player added (one played yesterday,
// one running in the process snapshot), store work and an issue.
class ViewSnapshotTest : public ModelTest {
 protected:
  void SetUp() override {
    makeSteamBottle();
    // The player's games are in library.json before the model starts, so every rebuild of
    // the library, early or late, keeps them beside the Steam games.
    LibraryStore::shared()->update([&](LibraryFile& file) {
      file.entries = {addedEntry("user:tetris", "Tetris", 40, now.adding(-86400)),
                      addedEntry("user:doom", "Doom", 41, std::nullopt)};
    });
    // Delayed work (a later rescan) never fires.
    setup.timer = [](std::chrono::milliseconds, std::function<void()>) {};
    model = makeLive();
    ASSERT_TRUE(drainUntil([&] {
      return !model->scanning && model->library->game(GameID::steam(4000)) &&
             model->library->game(GameID::steam(220)) && model->library->game(GameID{"user:doom"});
    })) << "the games of the Steam bottle and library.json never reached the library";
    model->bottleReady.set({Store::steam});
    model->clientReady.set({Store::steam});
    model->playtime.modify([](Playtime& playtime) { playtime.seconds["user:tetris"] = 3720; });
    model->running.set(running("user:doom", {4242}));
    model->tasks.modify([](TaskCenter& center) {
      center.activities.push_back(
          activity("steam-warm-up", ActivityItem::Scope::store(Store::steam), "Warming up Steam"));
      center.issues.push_back(issueOf("tetris-broke", ActivityItem::Scope::game("user:tetris")));
    });
    // The start-up upkeep (sizes, compatibility scans) edits the library from its workers;
    // the rows are looked at once it has all landed.
    ASSERT_TRUE(drainUntil([&] {
      return model->busyWorkers() == 0 && main->pending() == 0 && !model->scanning;
    }));
  }

  // A game the player added, started from its program in the games bottle.
  static LibraryEntry addedEntry(const std::string& id, const std::string& title,
                                 std::int64_t number, std::optional<Date> lastPlayed) {
    const std::string folder = "drive_c/Games/" + title;
    fs::create_directories(Paths::bottles() / "games" / folder);
    writeFile(Paths::bottles() / "games" / folder / (title + ".exe"), "MZ");
    return LibraryEntry{
        .id = GameID{id},
        .title = title,
        .origin = Origin::added,
        .bottle = BottleID::games(),
        .launch = LaunchMethod::direct({.exe = HostPath::inBottle(folder + "/" + title + ".exe")}),
        .processNames = {title + ".exe"},
        .lastPlayedAt = lastPlayed,
        .number = number};
  }

  ViewState build() { return ViewState::build(*model, now); }

  // Four more games the player added, never played, after Tetris in the list; the model then
  // at rest.
  void addFourGames() {
    std::int64_t number = 30;
    ASSERT_TRUE(model->editLibrary([&](LibraryFile& file) {
      for (const char* title : {"Quake", "Hexen", "Heretic", "Myst"})
        file.entries.push_back(addedEntry("user:" + std::string(title), title, number++, std::nullopt));
    }));
    ASSERT_TRUE(settled());
  }
  bool settled() {
    return drainUntil([&] {
      return model->busyWorkers() == 0 && main->pending() == 0 && !model->scanning;
    });
  }

  // Whether the library is the one a whole merge of the model's sources gives; that merge
  // then stands in its place.
  bool wholeMerge() {
    const GameLibrary held = model->library.get();
    model->rebuildLibrary();
    return model->library.get() == held;
  }

  std::shared_ptr<AppModel> model;
};

TEST_F(ViewSnapshotTest, RowsStandInListOrderWithTheirWords) {
  const ViewState view = build();
  const Game& garry = *model->library->game(GameID::steam(4000));
  const Game& halfLife = *model->library->game(GameID::steam(220));
  // Playing first; then the row with a last play date; then by catalogue number.
  std::vector<std::string> expected = {"Doom", "Tetris", "Garry's Mod", "Half-Life 2"};
  if (std::pair(halfLife.number.value_or(0), halfLife.id.rawValue) <
      std::pair(garry.number.value_or(0), garry.id.rawValue))
    std::swap(expected[2], expected[3]);
  EXPECT_EQ(titles(view.games), expected);

  const GameItem& doom = *view.game("user:doom");
  EXPECT_EQ(doom.state, GameState::playing(Date{-63114076800.0}))
      << "no start recorded: the distant past";
  EXPECT_EQ(doom.primary, PrimaryAction::showGame());
  EXPECT_EQ(doom.labelRows, (std::vector<LabelRow>{{"Store", "Added by you", std::nullopt},
                                                   {"Status", "Playing", std::nullopt}}));
  EXPECT_EQ(doom.note,
            "Added by you. Ombrel runs it with its standard settings; we haven’t "
            "tested it yet.");
  EXPECT_TRUE(doom.firstSession);

  const GameItem& tetris = *view.game("user:tetris");
  EXPECT_EQ(tetris.state, GameState::needsAttention("tetris-broke"));
  EXPECT_EQ(tetris.primary, PrimaryAction::play()) << "the issue leaves the button alone";
  EXPECT_EQ(tetris.labelRows, (std::vector<LabelRow>{{"Store", "Added by you", std::nullopt},
                                                     {"Status", "Needs attention", std::nullopt},
                                                     {"Played", "1 h 2 min", std::nullopt},
                                                     {"Last played", "Yesterday", std::nullopt}}));
  EXPECT_EQ(tetris.playtime, 3720);
  EXPECT_FALSE(tetris.firstSession);

  for (std::int64_t appID : {4000, 220}) {
    const GameItem& row = *view.game(GameID::steam(appID).rawValue);
    SCOPED_TRACE(row.title);
    EXPECT_EQ(row.origin, Origin::steam);
    EXPECT_EQ(row.steamAppID, appID);
    EXPECT_EQ(row.state, GameState::waitingForStore(Store::steam)) << "the warm-up holds Steam";
    EXPECT_EQ(row.primary, PrimaryAction::disabled("Play"));
    EXPECT_EQ(valueOf(row, "Store"), "Steam");
    EXPECT_EQ(valueOf(row, "Status"), "Installed");
    EXPECT_TRUE(row.inLibrary);
  }

  EXPECT_EQ(view.selectedID, "user:tetris") << "the latest played game";
  ASSERT_EQ(view.activities.size(), 1u);
  EXPECT_EQ(view.activities[0].title, "Warming up Steam");
  ASSERT_EQ(view.issues.size(), 1u);
  EXPECT_EQ(view.issues[0].id, "tetris-broke");
  EXPECT_EQ(view.issuesFor(tetris).size(), 1u);
  EXPECT_TRUE(view.issuesFor(doom).empty());
  std::vector<Store> stores;
  for (const StoreItem& store : view.stores) stores.push_back(store.store);
  EXPECT_EQ(stores, model->viewStores());
  for (const StoreItem& store : view.stores) {
    if (store.store != Store::steam) continue;
    EXPECT_EQ(store.state, StoreItem::State::ready()) << "a warm-up of a set-up store is no set-up";
  }
}

TEST_F(ViewSnapshotTest, AnUnchangedRebuildPublishesNothingAndAPlayTimeChangeOnce) {
  model->scheduleViewUpdate();
  main->drain();
  const std::shared_ptr<const ViewState> first = model->view.shared();
  ASSERT_EQ(first->games.size(), 4u);
  int published = 0;
  std::vector<std::shared_ptr<const ViewState>> handed;
  model->view.subscribe([&](const ViewState&) { ++published; });
  model->view.subscribeShared(
      [&](const std::shared_ptr<const ViewState>& view) { handed.push_back(view); });

  model->scheduleViewUpdate();
  main->drain();
  EXPECT_EQ(published, 0);
  EXPECT_EQ(model->view.shared(), first) << "an equal rebuild keeps the snapshot itself";
  EXPECT_EQ(model->viewRows.made(), 0u) << "no game changed, so no row was made again";

  // The change notice schedules the rebuild.
  model->playtime.modify([](Playtime& playtime) { playtime.seconds["user:doom"] = 600; });
  main->drain();
  EXPECT_EQ(published, 1);
  EXPECT_EQ(model->viewRows.made(), 1u) << "only Doom's row";
  model->scheduleViewUpdate();
  main->drain();
  EXPECT_EQ(published, 1) << "the rebuild after it is equal";
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(handed[0], model->view.shared());
  EXPECT_EQ(model->view->game("user:doom")->playtime, 600);
  EXPECT_EQ(valueOf(*model->view->game("user:doom"), "Played"), "10 min");
  // The snapshot held from before is whole and unchanged.
  EXPECT_EQ(first->game("user:doom")->playtime, 0);
  EXPECT_EQ(first->games.size(), 4u);
  EXPECT_EQ(model->currentView(), model->view.shared()) << "a published snapshot is shared";
}

// What a build makes anew after one change to the model.
struct RowChange {
  const char* name;
  std::function<void(AppModel&)> change;
  std::set<std::string> remade;
  // What the model holds before the first build.
  std::function<void(AppModel&)> before = {};
};

// Tetris starts: its launch prepares shaders before it starts the game.
void preparingTetris(AppModel& model) {
  LaunchProgress progress;
  progress.steps = {LaunchProgress::Step::preparingShaders(), LaunchProgress::Step::startingGame()};
  progress.current = progress.steps.front();
  model.launches.set({{"user:tetris", progress}});
}

class ViewRowReuseTest : public ViewSnapshotTest,
                         public ::testing::WithParamInterface<RowChange> {};

TEST_P(ViewRowReuseTest, OnlyTheRowsAChangeReachesAreMadeAgain) {
  if (GetParam().before) GetParam().before(*model);
  const ViewState before = build();
  ASSERT_EQ(model->viewRows.size(), 4u);
  GetParam().change(*model);
  const ViewState after = build();
  EXPECT_EQ(model->viewRows.made(), GetParam().remade.size());
  // A build whose rows come out as the last build's, made anew or not, hands on that
  // build's rows instead of copies; rows that differ are never shared.
  EXPECT_EQ(after.games.shares(before.games), after.games.rows() == before.games.rows());
  // Whatever was kept, the rows are those a build without kept rows makes.
  model->viewRows.clear();
  EXPECT_EQ(after, build());
  for (const GameItem& row : after.games) {
    const GameItem* old = before.game(row.id);
    if (!GetParam().remade.contains(row.id)) {
      EXPECT_EQ(*old, row) << row.id;
    }
  }
}

// Unchanged builds hand on the last order and keep every row; the first build after a
// change still comes out as a build without kept rows, and keeps only its own rows.
TEST_P(ViewRowReuseTest, AfterUnchangedBuildsAChangeComesOutAsAFreshBuild) {
  if (GetParam().before) GetParam().before(*model);
  const ViewState first = build();
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(build(), first);
    EXPECT_EQ(model->viewRows.made(), 0u);
  }
  GetParam().change(*model);
  const ViewState after = build();
  EXPECT_EQ(model->viewRows.made(), GetParam().remade.size());
  EXPECT_EQ(model->viewRows.size(), after.games.size());
  EXPECT_EQ(build(), after);
  model->viewRows.clear();
  EXPECT_EQ(after, build());
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ViewRowReuseTest,
    ::testing::Values(
        RowChange{"Nothing", [](AppModel&) {}, {}},
        RowChange{"PlayTimeOfOneGame",
                  [](AppModel& model) {
                    model.playtime.modify([](Playtime& p) { p.seconds["user:tetris"] = 60; });
                  },
                  {"user:tetris"}},
        RowChange{"TheStoreWorkEnds",
                  [](AppModel& model) {
                    model.tasks.modify([](TaskCenter& center) { center.activities.clear(); });
                  },
                  {"steam:4000", "steam:220"}},
        // A removal's activity is read by its own game's row alone; one whose title brings
        // another game over is read by that game's row too.
        RowChange{"AGamesOwnActivityStarts",
                  [](AppModel& model) {
                    model.tasks.modify([](TaskCenter& center) {
                      center.activities.push_back(activity(
                          "remove#9", ActivityItem::Scope::game("user:tetris"), "Removing Tetris"));
                    });
                  },
                  {"user:tetris"}},
        RowChange{"AnActivityBringingAnotherGameOverStarts",
                  [](AppModel& model) {
                    model.tasks.modify([](TaskCenter& center) {
                      center.activities.push_back(activity(
                          "copy#9", ActivityItem::Scope::game("user:tetris"), "Bringing over Doom"));
                    });
                  },
                  {"user:tetris", "user:doom"}},
        RowChange{"TheIssueGoes",
                  [](AppModel& model) {
                    model.tasks.modify([](TaskCenter& center) { center.issues.clear(); });
                  },
                  {"user:tetris"}},
        RowChange{"TheGameStopsRunning",
                  [](AppModel& model) { model.running.set(Processes::Snapshot{}); },
                  {"user:doom"}},
        RowChange{"TheGameStartsClosing",
                  [](AppModel& model) {
                    model.closing.set({{"user:doom", Date(800000000)}});
                  },
                  {"user:doom"}},
        RowChange{"TheGameGoesOnWithoutAWindow",
                  [](AppModel& model) {
                    model.windowless.set({{"user:doom", Date(800000000)}});
                  },
                  {"user:doom"}},
        // The launch's entry changes in place, under the same game.
        RowChange{"ALaunchMovesToItsNextStep",
                  [](AppModel& model) {
                    model.launches.modify([](auto& map) {
                      map["user:tetris"].current = LaunchProgress::Step::startingGame();
                    });
                  },
                  {"user:tetris"},
                  preparingTetris},
        RowChange{"TheWaitForTheWindowEnds",
                  [](AppModel& model) { model.openingWindows.set({}); },
                  {"user:doom"},
                  [](AppModel& model) {
                    model.openingWindows.set({{"user:doom", LaunchProgress{}.awaitingWindow()}});
                  }},
        RowChange{"TheClientIsNoLongerReady",
                  [](AppModel& model) { model.clientReady.set({}); },
                  {"steam:4000", "steam:220"}},
        RowChange{"ATitleChanges",
                  [](AppModel& model) {
                    std::vector<Game> games = model.library->games();
                    for (Game& game : games)
                      if (game.id.rawValue == "user:doom") game.title = "Doom II";
                    model.library.set(GameLibrary(std::move(games)));
                  },
                  {"user:doom"}},
        RowChange{"AGameGoes",
                  [](AppModel& model) {
                    std::vector<Game> games = model.library->games();
                    std::erase_if(games,
                                  [](const Game& g) { return g.id.rawValue == "user:doom"; });
                    model.library.set(GameLibrary(std::move(games)));
                  },
                  {}},
        // The engine's facts land after the first build: features no row reads keep every
        // row, one the support words read makes them again.
        RowChange{"EngineFeaturesNoRowReads",
                  [](AppModel& model) {
                    EngineInfo engine = *model.engineInfo;
                    engine.version = "1.0";
                    engine.features = EngineFeatures(std::vector<std::string>{
                        std::string(EngineFeature::metalFX), std::string(EngineFeature::gameEnv),
                        std::string(EngineFeature::pipelineCache)});
                    engine.labelFeatures = engine.features;
                    model.engineInfo.set(engine);
                  },
                  {}},
        RowChange{"AnEngineFeatureTheSupportWordsRead",
                  [](AppModel& model) {
                    EngineInfo engine = *model.engineInfo;
                    engine.features = EngineFeatures(
                        std::vector<std::string>{std::string(EngineFeature::dxmt32Bit)});
                    engine.labelFeatures = engine.features;
                    model.engineInfo.set(engine);
                  },
                  {"user:tetris", "user:doom", "steam:4000", "steam:220"}},
        RowChange{"TheGamesTradePlaces",
                  [](AppModel& model) {
                    std::vector<Game> games = model.library->games();
                    std::reverse(games.begin(), games.end());
                    model.library.set(GameLibrary(std::move(games)));
                  },
                  {}}),
    [](const ::testing::TestParamInfo<RowChange>& test) { return std::string(test.param.name); });

// A build with a row cache of its own, as a build without kept rows makes it.
ViewState freshBuild(AppModel& model, const Date& now) {
  GameRowCache own;
  std::swap(own, model.viewRows);
  ViewState view = ViewState::build(model, now);
  std::swap(own, model.viewRows);
  return view;
}

// Presses, a cancel, a game's start and end, as the live model builds them one after the
// other with only the newest snapshot held: each list is the one a build without kept rows
// makes; the list before the last is reused in place once nothing holds it, so rows are
// written only where the list changed since then; and a snapshot still held stays whole.
TEST_F(ViewSnapshotTest, EachBuildOfAPressAndItsEndReusesTheListsRowsInPlace) {
  struct Step {
    const char* name;
    std::function<void()> change;
    std::vector<std::string> titles;
  };
  const std::vector<Step> changes{
      {"Tetris starts",
       [&] { model->launches.set({{"user:tetris", LaunchProgress{}}}); },
       {"Doom", "Tetris"}},
      {"its start is cancelled", [&] { model->launches.set({}); }, {"Doom", "Tetris"}},
      {"Half-Life 2 starts",
       [&] { model->launches.set({{"steam:220", LaunchProgress{}}}); },
       {"Doom", "Half-Life 2", "Tetris", "Garry's Mod"}},
      {"Doom stops", [&] { model->running.set(Processes::Snapshot{}); },
       {"Half-Life 2", "Tetris"}},
      {"Half-Life 2 runs",
       [&] {
         model->launches.set({});
         model->running.set(running("steam:220", {77}));
       },
       {"Half-Life 2", "Tetris"}},
      {"Tetris gains play time",
       [&] { model->playtime.modify([](Playtime& p) { p.seconds["user:tetris"] = 7200; }); },
       {"Half-Life 2", "Tetris"}},
      {"Half-Life 2 ends", [&] { model->running.set(Processes::Snapshot{}); }, {"Tetris"}},
  };
  model->scheduleViewUpdate();
  main->drain();
  std::vector<GameItem> beforeLast;
  std::vector<GameItem> last = model->view->games.rows();
  std::shared_ptr<const ViewState> held;
  std::vector<GameItem> heldRows;
  for (std::size_t at = 0; at < changes.size(); ++at) {
    const Step& step = changes[at];
    SCOPED_TRACE(step.name);
    // The change notice schedules the build, which publishes the model's view.
    step.change();
    main->drain();
    const std::size_t copied = model->viewRows.copied();
    const ViewState& shown = *model->view;
    EXPECT_EQ(shown, freshBuild(*model, now));
    const std::vector<std::string> listed = titles(shown.games);
    EXPECT_TRUE(std::equal(step.titles.begin(), step.titles.end(), listed.begin()))
        << ::testing::PrintToString(listed);
    if (at >= 1) {
      // A row is written only where the list differs from the one before the last.
      std::size_t differing = 0;
      for (std::size_t place = 0; place < shown.games.size(); ++place)
        if (place >= beforeLast.size() || !(beforeLast[place] == shown.games[place])) ++differing;
      EXPECT_LE(copied, differing);
    }
    if (at == 1) {
      EXPECT_EQ(copied, 0u) << "only Tetris changed, and back";
    }
    if (at == 2) {
      held = model->view.shared();
      heldRows = held->games.rows();
    }
    beforeLast = std::exchange(last, shown.games.rows());
  }
  ASSERT_TRUE(held);
  EXPECT_EQ(held->games.rows(), heldRows) << "a held snapshot is never written";
}

// At start the first build comes before the first store scan lands; rows only carry its
// flag, so its landing makes none of them again, alone or beside another change.
TEST_F(ViewSnapshotTest, TheStoreScanLandingMakesNoRowAgain) {
  model->discovery.scanned = false;
  const ViewState before = build();
  for (const GameItem& row : before.games) ASSERT_FALSE(row.storesScanned) << row.id;

  model->discovery.scanned = true;
  const ViewState scanned = build();
  EXPECT_EQ(model->viewRows.made(), 0u);
  EXPECT_FALSE(scanned.games.shares(before.games));
  for (const GameItem& row : scanned.games) EXPECT_TRUE(row.storesScanned) << row.id;
  EXPECT_EQ(build(), scanned) << "the build after it keeps the flag";

  model->discovery.scanned = false;
  model->playtime.modify([](Playtime& playtime) { playtime.seconds["user:tetris"] = 60; });
  const ViewState both = build();
  EXPECT_EQ(model->viewRows.made(), 1u) << "only Tetris's row";
  for (const GameItem& row : both.games) EXPECT_FALSE(row.storesScanned) << row.id;

  // Whatever was kept, the rows are those a build without kept rows makes.
  model->viewRows.clear();
  EXPECT_EQ(both, build());
}

// Two games of one id in the library: both places show the one row, in every build.
TEST_F(ViewSnapshotTest, AGameListedTwiceShowsItsRowInBothPlaces) {
  std::vector<Game> games = model->library->games();
  const std::string twice = games.front().id.rawValue;
  games.push_back(games.front());
  model->library.set(GameLibrary(std::move(games)));
  const auto places = [&twice](const ViewState& view) {
    std::vector<GameItem> found;
    for (const GameItem& row : view.games)
      if (row.id == twice) found.push_back(row);
    return found;
  };
  const ViewState first = build();
  ASSERT_EQ(first.games.size(), 5u);
  const std::vector<GameItem> shown = places(first);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_FALSE(shown[0].title.empty());
  EXPECT_EQ(shown[0], shown[1]);
  EXPECT_EQ(build(), first);

  model->playtime.modify([&twice](Playtime& playtime) { playtime.seconds[twice] = 120; });
  const ViewState after = build();
  const std::vector<GameItem> changed = places(after);
  ASSERT_EQ(changed.size(), 2u);
  EXPECT_EQ(changed[0].playtime, 120);
  EXPECT_EQ(changed[0], changed[1]);
  EXPECT_EQ(places(first), shown) << "the snapshot before is unchanged";
  model->viewRows.clear();
  EXPECT_EQ(after, build());
}

TEST_F(ViewSnapshotTest, ANewCalendarDayMakesEveryRowAgain) {
  build();
  // Later the same day: the day words still hold.
  const Date sameDay = now.adding(60);
  ViewState::build(*model, sameDay);
  EXPECT_EQ(model->viewRows.made(), 0u);
  const ViewState nextDay = ViewState::build(*model, now.adding(86400));
  EXPECT_EQ(model->viewRows.made(), 4u);
  EXPECT_EQ(valueOf(*nextDay.game("user:tetris"), "Last played"), "Friday")
      << "two days before the build, on a Friday";
}

}  // namespace
}  // namespace ombrel::testing

namespace ombrel::testing {
namespace {

// A removal landing as the removal run leaves the store: the library keeps every other game
// as it was and is what a whole merge gives; the view's next build makes no row again and
// copies none, the rows after the removed one moving up in the list before the last; and the
// list is the one a build without kept rows makes.
TEST_F(ViewSnapshotTest, ARemovalMovesTheRowsAfterItUpAndMakesNoneAgain) {
  addFourGames();
  model->scheduleViewUpdate();
  main->drain();
  // A published list that differs in Myst's row, so that the list before it is free to be
  // written.
  model->playtime.modify([](Playtime& p) { p.seconds["user:Myst"] = 60; });
  main->drain();
  const std::shared_ptr<const ViewState> pressed = model->view.shared();
  ASSERT_NE(pressed->game("user:Quake"), nullptr);
  const std::vector<GameItem> pressedRows = pressed->games.rows();

  const std::shared_ptr<LibraryStore> store = LibraryStore::shared();
  const std::shared_ptr<const LibraryFile> before = store->current();
  store->update([](LibraryFile& file) {
    std::erase_if(file.entries,
                  [](const LibraryEntry& entry) { return entry.id.rawValue == "user:Quake"; });
  });
  const std::shared_ptr<const LibraryFile> after = store->current();
  const std::optional<std::set<std::string>> removed =
      LibraryMerge::removedBetween(*before, *after);
  ASSERT_EQ(removed, (std::set<std::string>{"user:Quake"}));
  const GameLibrary last = model->library.get();
  model->landRemoval(*store, before, after, removed);

  ASSERT_TRUE(model->lastLibraryRemoval.has_value()) << "the library was built whole";
  EXPECT_EQ(model->lastLibraryRemoval->ids, *removed);
  EXPECT_EQ(model->librarySources.file, *after);
  EXPECT_EQ(model->library->games().size(), last.games().size() - 1);

  const ViewState shown = build();
  EXPECT_EQ(model->viewRows.made(), 0u);
  EXPECT_LE(model->viewRows.copied(), 1u) << "only Myst's row changed since the list before";
  EXPECT_GT(model->viewRows.moved(), 0u);
  EXPECT_EQ(shown.game("user:Quake"), nullptr);
  EXPECT_EQ(shown, freshBuild(*model, now));
  EXPECT_EQ(pressed->games.rows(), pressedRows) << "a held snapshot is never written";
  EXPECT_TRUE(wholeMerge());
  EXPECT_TRUE(settled());
}

// A scan that landed while the removal ran left the sources holding the scan's own copy of the
// file, which is not the store's one the removal started from: the removal's landing reads the
// store's file whole rather than taking the removed game out of that copy.
TEST_F(ViewSnapshotTest, ARemovalOverAScansCopyOfTheFileLandsTheStoresFile) {
  addFourGames();
  const std::shared_ptr<LibraryStore> store = LibraryStore::shared();
  const std::shared_ptr<const LibraryFile> before = store->current();
  // The scan read the file while Myst still had the title it had in another copy of the app.
  LibraryFile scanned = *before;
  for (LibraryEntry& entry : scanned.entries)
    if (entry.id.rawValue == "user:Myst") entry.title = "Myst (old)";
  model->librarySources.file = scanned;
  model->librarySourcesFile.reset();
  model->rebuildLibrary();
  ASSERT_EQ(model->library->game(GameID{"user:Myst"})->title, "Myst (old)");

  store->update([](LibraryFile& file) {
    std::erase_if(file.entries,
                  [](const LibraryEntry& entry) { return entry.id.rawValue == "user:Quake"; });
  });
  const std::shared_ptr<const LibraryFile> after = store->current();
  const std::optional<std::set<std::string>> removed =
      LibraryMerge::removedBetween(*before, *after);
  ASSERT_EQ(removed, (std::set<std::string>{"user:Quake"}));
  model->landRemoval(*store, before, after, removed);

  EXPECT_EQ(model->librarySources.file, *after);
  EXPECT_EQ(model->librarySourcesFile, after);
  EXPECT_EQ(model->library->game(GameID{"user:Quake"}), nullptr);
  ASSERT_NE(model->library->game(GameID{"user:Myst"}), nullptr);
  EXPECT_EQ(model->library->game(GameID{"user:Myst"})->title, "Myst");
  EXPECT_TRUE(wholeMerge());
  EXPECT_TRUE(settled());
  EXPECT_EQ(build(), freshBuild(*model, now));
}

// The last list is worked out again only while every game the build did not ask for is one
// the removal took out: with another game gone beside it, the rows are sorted whole.
TEST_F(ViewSnapshotTest, TheLastListIsReorderedOnlyForTheGamesTheRemovalTookOut) {
  addFourGames();
  const ViewState::Context context = ViewState::Context::make(*model, now);
  const GameLibrary first = model->library.get();
  std::vector<Game> left;
  for (const Game& game : first.games())
    if (game.id.rawValue != "user:Quake" && game.id.rawValue != "user:Hexen")
      left.push_back(game);
  const GameLibrary second{std::move(left)};
  const GameRowCache::Before byTitle = [](const GameItem& a, const GameItem& b) {
    return a.title < b.title;
  };
  const auto sorted = [byTitle](std::vector<const GameItem*> rows) {
    std::stable_sort(rows.begin(), rows.end(),
                     [byTitle](const GameItem* a, const GameItem* b) { return byTitle(*a, *b); });
    return rows;
  };
  struct Case {
    const char* name;
    std::set<std::string> removed;
    bool reordered;
  };
  const Case cases[] = {
      {"the removal names both games that went", {"user:Quake", "user:Hexen"}, true},
      {"another game went beside the one removed", {"user:Quake"}, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    GameRowCache rows;
    std::vector<const GameItem*> asked;
    rows.begin(context, first, 1);
    for (const Game& game : first.games()) asked.push_back(&rows.row(game, context));
    rows.list(sorted(asked));
    rows.end();

    asked.clear();
    rows.begin(context, second, 2, std::nullopt,
               GameRowCache::Removal{.from = 1, .ids = &test.removed});
    for (const Game& game : second.games()) asked.push_back(&rows.row(game, context));
    EXPECT_EQ(rows.made(), 0u);
    const std::optional<std::vector<const GameItem*>> moved = rows.reordered(byTitle);
    EXPECT_EQ(moved.has_value(), test.reordered);
    if (moved) {
      EXPECT_EQ(*moved, sorted(asked));
    }
    rows.list(moved ? *moved : sorted(asked));
    rows.end();
  }
}

// Removals and a press between them as the live model lands them, with the newest snapshot
// and one from before held: each published view is the one a build without kept rows makes,
// and the library the one a whole merge of the sources gives.
TEST_F(ViewSnapshotTest, EachViewAfterARemovalIsTheFreshBuild) {
  addFourGames();
  model->scheduleViewUpdate();
  main->drain();
  const auto removeGame = [&](const std::string& id) {
    bool done = false;
    model->removeGame(id, false, false, [&](std::exception_ptr error) {
      EXPECT_EQ(error, nullptr);
      done = true;
    });
    ASSERT_TRUE(drainUntil([&] { return done; }));
    ASSERT_TRUE(settled());
    ASSERT_TRUE(model->lastLibraryRemoval.has_value());
    EXPECT_EQ(model->lastLibraryRemoval->ids, std::set<std::string>{id});
  };
  struct Step {
    const char* name;
    std::function<void()> change;
    std::vector<std::string> titles;
  };
  const std::vector<Step> changes{
      {"Quake is removed", [&] { removeGame("user:Quake"); },
       {"Doom", "Tetris", "Hexen", "Heretic", "Myst"}},
      {"Myst starts", [&] { model->launches.set({{"user:Myst", LaunchProgress{}}}); },
       {"Doom", "Myst", "Tetris", "Hexen", "Heretic"}},
      {"Hexen is removed", [&] { removeGame("user:Hexen"); }, {"Doom", "Myst", "Tetris", "Heretic"}},
      {"Myst's start is cancelled", [&] { model->launches.set({}); },
       {"Doom", "Tetris", "Heretic", "Myst"}},
      {"Tetris is removed", [&] { removeGame("user:tetris"); }, {"Doom", "Heretic", "Myst"}},
  };
  std::shared_ptr<const ViewState> held;
  std::vector<GameItem> heldRows;
  for (std::size_t at = 0; at < changes.size(); ++at) {
    const Step& step = changes[at];
    SCOPED_TRACE(step.name);
    step.change();
    main->drain();
    const ViewState& shown = *model->view;
    EXPECT_EQ(shown, freshBuild(*model, now));
    EXPECT_TRUE(wholeMerge());
    const std::vector<std::string> listed = titles(shown.games);
    EXPECT_TRUE(std::equal(step.titles.begin(), step.titles.end(), listed.begin()))
        << ::testing::PrintToString(listed);
    if (at == 1) {
      held = model->view.shared();
      heldRows = held->games.rows();
    }
  }
  ASSERT_TRUE(held);
  EXPECT_EQ(held->games.rows(), heldRows) << "a held snapshot is never written";
}

}  // namespace
}  // namespace ombrel::testing
