// The look scenes: the glass and elevation galleries, the label covers and cover states, the
// library's covers and chrome in their looks, Overwatch's page with its runs and players, the
// game settings sheet and the Engine pane; and the sources page with a parked store offered.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "compat/player_reports.h"
#include "demo/demo_fixtures.h"
#include "demo/demo_root_view.h"
#include "demo/demo_scenes.h"
#include "demo/look_galleries.h"
#include "demo/page_scene_window.h"
#include "library/library_collections.h"
#include "scene_pictures.h"
#include "support/data_root.h"
#include "ui/controllers/controller_test_sheet.h"
#include "ui/game/game_page_view.h"
#include "ui/game/players_line.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/environment.h"
#include "ui/kit/floating_popovers.h"
#include "ui/kit/focus_ring_overlay.h"
#include "ui/kit/text_block.h"
#include "ui/library/all_games_page.h"
#include "ui/library/cover_tile.h"
#include "ui/library/games_grid.h"
#include "ui/library/library_window_root.h"
#include "ui/library/store_panel.h"
#include "ui/library/update_bell.h"
#include "ui/onboarding/onboarding_view.h"
#include "ui/settings/engine_pane.h"
#include "ui/settings/game_settings_sheet.h"
#include "ui/settings/settings_window.h"

namespace ombrel {
namespace {

using Size = DemoScene::Size;

DemoScene find(const std::vector<DemoScene>& scenes, const std::string& id) {
  for (const DemoScene& scene : scenes)
    if (scene.id == id) return scene;
  throw std::runtime_error("no scene " + id);
}

// Every look scene: its list, id, size and window, none the placeholder once shown.
TEST(LookScenes, EachListHoldsItsScenesInOrderAtTheirSizes) {
  struct Case {
    std::vector<DemoScene> (*list)();
    std::vector<std::pair<std::string, Size>> scenes;
  };
  const Size standard = DemoScene::defaultSize;
  const std::vector<Case> cases{
      {DemoScenes::redesignA,
       {{"redesign-glass", standard},
        {"redesign-glass-solid", standard},
        {"redesign-elevation", standard},
        {"redesign-controller-test", {600, 720}}}},
      {DemoScenes::redesignB,
       {{"redesign-label-covers", {1180, 460}},
        {"redesign-cover-states", {1180, 520}},
        {"redesign-home-labels", standard},
        {"redesign-grid-labels", standard},
        {"redesign-grid-hover", standard},
        {"redesign-home-solid", standard},
        {"redesign-grid-solid", standard},
        {"redesign-home-bright", standard},
        {"redesign-store-menu", standard},
        {"redesign-topbar-badges", standard}}},
      {DemoScenes::redesignC,
       {{"redesign-c-page", standard},
        {"redesign-c-page-solid", standard},
        {"redesign-c-players-few", standard}}},
      {DemoScenes::redesignD,
       {{"redesign-d-gamesettings-sekiro", {680, 600}},
        {"redesign-d-gamesettings-white", {680, 600}},
        {"redesign-d-gamesettings-white-tuned", {680, 600}},
        {"redesign-d-engine-two", {620, 560}}}},
      {DemoScenes::storeSources,
       {{"gog-onboarding-sources", standard},
        {"ea-onboarding-sources", standard},
        {"amazon-onboarding-sources", standard}}},
  };
  for (const Case& c : cases) {
    const std::vector<DemoScene> scenes = c.list();
    ASSERT_EQ(scenes.size(), c.scenes.size());
    for (std::size_t i = 0; i < scenes.size(); ++i) {
      EXPECT_EQ(scenes[i].id, c.scenes[i].first);
      EXPECT_EQ(scenes[i].size, c.scenes[i].second) << scenes[i].id;
      EXPECT_FALSE(scenes[i].reduceMotion || scenes[i].highContrast || scenes[i].live);
      EXPECT_TRUE(scenes[i].root.is<DemoRootKind::Content>()) << scenes[i].id;
      const bool settingsLook = scenes[i].id == "redesign-d-engine-two";
      EXPECT_EQ(scenes[i].window, settingsLook ? DemoScene::Window::settings("Engine")
                                               : DemoScene::Window::library());
    }
  }
}

TEST(LookScenes, EveryScenePictured) {
  const testing::TempDataRoot data;
  for (auto list : {DemoScenes::redesignA, DemoScenes::redesignB, DemoScenes::redesignC,
                    DemoScenes::redesignD, DemoScenes::storeSources}) {
    for (const DemoScene& scene : list()) {
      SCOPED_TRACE(scene.id);
      testing::ModelScene shown(scene.id);
      EXPECT_TRUE(testing::childrenOf<DemoPlaceholder>(&shown.root()).empty());
      EXPECT_NE(shown.root().content(), nullptr);
      shown.picture();
    }
  }
}

// ---- Glass and elevation

TEST(GlassGallery, TheStateLabelNamesTheSettingsInForce) {
  EXPECT_EQ(GlassGallery::stateLabel(false, false), "Glass");
  EXPECT_EQ(GlassGallery::stateLabel(true, false), "Glass, Reduce Transparency");
  EXPECT_EQ(GlassGallery::stateLabel(true, true), "Glass, Reduce Transparency, Increase Contrast");

  const testing::TempDataRoot data;
  struct Case {
    std::string request;
    std::string label;
  };
  // High contrast makes glass solid unless the scene forces a look of its own.
  const std::vector<Case> cases{
      {"redesign-glass", "Glass"},
      {"redesign-glass+contrast", "Glass, Reduce Transparency, Increase Contrast"},
      {"redesign-glass-solid", "Glass, Reduce Transparency"},
      {"redesign-glass-solid+contrast", "Glass, Reduce Transparency, Increase Contrast"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    testing::ShownScene shown(testing::sceneNamed(c.request));
    auto* gallery = shown.content<GlassGallery>();
    ASSERT_TRUE(gallery);
    EXPECT_EQ(gallery->stateText()->text(), c.label);
    ASSERT_EQ(gallery->panels().size(), 2u);
    EXPECT_EQ(gallery->panels()[0]->width(), gallery->panels()[1]->width());
    std::vector<std::string> texts;
    for (TextBlock* text : testing::childrenOf<TextBlock>(gallery)) texts.push_back(text->text());
    for (const std::string expected : {"Over white art", "Over dark art", "Library", "12 games",
                                       "Last run", "It ran smoothly for 42 minutes."})
      EXPECT_NE(std::find(texts.begin(), texts.end(), expected), texts.end()) << expected;
    // The state label sits 24 points in from the bottom-leading corner.
    const QRect chip = gallery->stateText()->parentWidget()->geometry();
    EXPECT_EQ(chip.left(), 24);
    EXPECT_EQ(chip.bottom() + 1, gallery->height() - 24);
  }
}

TEST(ElevationGallery, TheCoversAndPlayButtonsCarryTheMeasuredTints) {
  EXPECT_EQ(LookTints::hex(LookTints::teal()), "#479CA2");
  EXPECT_EQ(LookTints::hex(LookTints::amber()), "#E38413");
  EXPECT_EQ(LookTints::hex(LookTints::indigo()), "#5F62CC");
  const std::vector<ElevationGallery::CoverSample> samples = ElevationGallery::coverSamples();
  ASSERT_EQ(samples.size(), 4u);
  EXPECT_EQ(std::count_if(samples.begin(), samples.end(), [](auto& s) { return s.selected; }), 1);
  EXPECT_TRUE(samples[1].selected) << "the selected cover is the second";
  EXPECT_TRUE(samples[3].tint.isFallback);

  const testing::TempDataRoot data;
  testing::ShownScene shown(testing::sceneNamed("redesign-elevation"));
  auto* gallery = shown.content<ElevationGallery>();
  ASSERT_TRUE(gallery);
  std::vector<std::string> captions;
  for (TextBlock* text : gallery->coverCaptions()) captions.push_back(text->text());
  EXPECT_EQ(captions, (std::vector<std::string>{"#5F62CC", "#479CA2", "#E38413", "No tint"}));
  const std::vector<QRectF> covers = gallery->coverRects();
  ASSERT_EQ(covers.size(), 4u);
  for (std::size_t i = 0; i < covers.size(); ++i) {
    EXPECT_EQ(covers[i].size(), QSizeF(150, 225));
    if (i > 0) {
      EXPECT_DOUBLE_EQ(covers[i].left() - covers[i - 1].right(), 28);
    }
    // Each caption lies inside its cover, at its bottom-leading corner.
    const QRect caption(gallery->coverCaptions()[i]->mapTo(gallery, QPoint(0, 0)),
                        gallery->coverCaptions()[i]->size());
    EXPECT_TRUE(covers[i].contains(QRectF(caption))) << captions[i];
  }
  ASSERT_EQ(gallery->playButtons().size(), 3u);
  const std::vector<const ArtTint*> tints{&LookTints::teal(), &LookTints::amber(),
                                          &LookTints::indigo()};
  for (std::size_t i = 0; i < tints.size(); ++i) {
    PrimaryButton* play = gallery->playButtons()[i];
    EXPECT_EQ(play->text(), "Play");
    EXPECT_TRUE(play->style().glow);
    EXPECT_EQ(Environment::of(play).artTint, LookTints::colour(*tints[i]));
    FocusRingOverlay* overlay = FocusRingOverlay::find(play);
    ASSERT_TRUE(overlay);
    EXPECT_TRUE(overlay->hasGlow(play));
  }
  EXPECT_EQ(gallery->notes().size(), 3u);
}

TEST(LookScenes, TheControllerTestShowsAnXboxPadWithTwoControlsHeld) {
  const testing::TempDataRoot data;
  testing::ShownScene shown(testing::sceneNamed("redesign-controller-test"));
  const std::vector<ControllerTestPanel*> panels =
      testing::childrenOf<ControllerTestPanel>(&shown.root());
  ASSERT_EQ(panels.size(), 1u);
  const ControllerTestPanel::Values& values = panels[0]->values();
  EXPECT_EQ(values.controller.name, "Xbox Wireless Controller");
  EXPECT_EQ(values.controller.kind, ControllerKind::xbox);
  EXPECT_EQ(values.state.pressed,
            (std::set<ControllerControl>{ControllerControl::a, ControllerControl::dpadRight}));
  EXPECT_FLOAT_EQ(values.state.rightTrigger, 0.6f);
  EXPECT_TRUE(panels[0]->rumbleButton());
  EXPECT_EQ(panels[0]->y(), 0);
}

// ---- Label covers, cover states and the store menus

TEST(LabelTintGallery, OneCoverForEachTintInPaletteOrder) {
  const testing::TempDataRoot data;
  testing::ShownScene shown(testing::sceneNamed("redesign-label-covers"));
  EXPECT_EQ(shown.scene().state, ViewState{});
  auto* gallery = shown.content<LabelTintGallery>();
  ASSERT_TRUE(gallery);
  std::vector<std::string> names;
  for (TextBlock* name : gallery->names()) names.push_back(name->text());
  EXPECT_EQ(names, (std::vector<std::string>{"wine", "plum", "ink teal", "olive", "ochre", "slate",
                                             "forest", "rust"}));
  ASSERT_EQ(gallery->covers().size(), 8u);
  for (std::size_t i = 0; i < 8; ++i) {
    const Cover* cover = gallery->covers()[i];
    EXPECT_EQ(cover->options().labelTint, int(i));
    EXPECT_EQ(cover->game().id, "tint-" + std::to_string(i));
    EXPECT_EQ(cover->game().support, GameItem::Support(Support::preview));
    EXPECT_EQ(cover->game().playtime, 0);
    EXPECT_EQ(cover->game().number, DemoFixtures::nextGameNumber() + long(i));
    EXPECT_FALSE(cover->options().selected);
  }
}

TEST(CoverStateGallery, ForcesTheLooksItsRowsAskForOnCopiesOfTheGames) {
  const testing::TempDataRoot data;
  const DemoScene& scene = find(DemoScenes::redesignB(), "redesign-cover-states");
  testing::ShownScene shown(scene);
  auto* gallery = shown.content<CoverStateGallery>();
  ASSERT_TRUE(gallery);
  const auto& rows = CoverStateGallery::rows();
  ASSERT_EQ(gallery->columns().size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].caption);
    const Cover* cover = gallery->cover(i);
    // The tests' catalogue lacks some of the games; their columns stay empty.
    ASSERT_EQ(cover != nullptr, scene.state.game(rows[i].id) != nullptr);
    if (!cover) continue;
    EXPECT_EQ(cover->options().selected, rows[i].selected);
    EXPECT_EQ(cover->options().forceHover, rows[i].hover);
    EXPECT_EQ(cover->options().glows, rows[i].hover || rows[i].selected);
    EXPECT_EQ(cover->game().state.is<GameState::NeedsAttention>(), rows[i].attention);
  }
  // The view state keeps the game's own state.
  for (const GameItem& game : scene.state.games.rows())
    EXPECT_FALSE(game.state.is<GameState::NeedsAttention>()) << game.id;
  EXPECT_NE(scene.state.game("deadlock"), nullptr);

  // A row whose game is missing leaves its column empty and the others in place.
  ViewState without = scene.state;
  std::vector<GameItem> games;
  for (const GameItem& game : without.games.rows())
    if (game.id != "overwatch-2") games.push_back(game);
  without.games = std::move(games);
  CoverStateGallery missing(without);
  ASSERT_EQ(missing.columns().size(), rows.size());
  EXPECT_EQ(missing.cover(5), nullptr);
  EXPECT_NE(missing.cover(6), nullptr) << "the Pointer column keeps its cover";
  EXPECT_EQ(missing.columns()[5]->width(), int(Cover::standardWidth));
}

TEST(StoreMenuOpen, StacksEveryStoresPanelWithADividerBetweenEachTwo) {
  const testing::TempDataRoot data;
  const std::shared_ptr<UIPreferences> preferences = StoreMenuOpen::preferences();
  for (const Store store : store::allCases())
    EXPECT_TRUE(preferences->isTipDismissed(StoreMenuPanel::signInID(store)));
  EXPECT_TRUE(preferences->isTipDismissed("onboarding-notifications"));

  for (std::size_t count : {1u, 2u, 3u}) {
    ViewState state = DemoFixtures::baseState();
    state.stores.resize(std::min(count, state.stores.size()));
    while (state.stores.size() < count)
      state.stores.push_back(StoreItem{.store = Store::epic,
                                       .state = StoreItem::State::notSetUp(),
                                       .signInNote = std::nullopt,
                                       .signInBlocked = false,
                                       .setUpBlockedBy = std::nullopt});
    StoreMenuOpen open(state, nullptr);
    EXPECT_EQ(open.panels().size(), count);
    EXPECT_EQ(open.dividerCount(), int(count) - 1);
  }

  testing::ShownScene shown(find(DemoScenes::redesignB(), "redesign-store-menu"));
  auto* open = shown.content<StoreMenuOpen>();
  ASSERT_TRUE(open);
  ASSERT_EQ(open->panels().size(), 2u);
  for (StoreMenuPanel* panel : open->panels()) {
    EXPECT_EQ(panel->width(), StoreMenuPanel::panelWidth);
    for (const std::string& text : panel->texts())
      EXPECT_EQ(text.find("Sign in"), std::string::npos) << text;
    // Under the top bar, 150 points in from the trailing edge.
    const QPoint corner = panel->mapTo(open, QPoint(panel->width(), 0));
    EXPECT_EQ(corner.x(), open->width() - 150);
  }
  EXPECT_EQ(open->panels()[0]->mapTo(open, QPoint(0, 0)).y(), 54);
  EXPECT_TRUE(FloatingPopovers::shared().get()->open().contains(StoreMenuOpen::popoverID));
  EXPECT_NE(testing::childrenOf<PageSceneWindow>(open).size(), 0u);
}

TEST(StoreMenuOpen, WithdrawsItsPopoverWhenItGoes) {
  const testing::TempDataRoot data;
  {
    testing::ShownScene shown(find(DemoScenes::redesignB(), "redesign-store-menu"));
    EXPECT_TRUE(FloatingPopovers::shared().get()->open().contains(StoreMenuOpen::popoverID));
  }
  EXPECT_FALSE(FloatingPopovers::shared().get()->open().contains(StoreMenuOpen::popoverID));
}

// ---- The library's looks

TEST(LookScenes, TheLibraryScenesShowTheirRouteAndLook) {
  const testing::TempDataRoot data;
  struct Case {
    std::string id;
    LibraryUIState::Route route;
    bool solid;
    std::optional<std::string> hover;
  };
  using Route = LibraryUIState::Route;
  const std::vector<Case> cases{
      {"redesign-home-labels", Route::home, false, std::nullopt},
      {"redesign-grid-labels", Route::allGames, false, std::nullopt},
      {"redesign-grid-hover", Route::allGames, false, "elden-ring"},
      {"redesign-home-solid", Route::home, true, std::nullopt},
      {"redesign-grid-solid", Route::allGames, true, std::nullopt},
      {"redesign-home-bright", Route::home, false, std::nullopt},
      {"redesign-topbar-badges", Route::home, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    testing::ShownScene shown(find(DemoScenes::redesignB(), c.id));
    auto* window = shown.content<PageSceneWindow>();
    ASSERT_TRUE(window);
    LibraryWindowRoot* root = window->library();
    EXPECT_EQ(root->ui().route(), c.route);
    EXPECT_EQ(Environment::of(root).solidGlass(), c.solid);
    // Every library window's top bar holds the one bell, lit as the state's update says.
    const std::vector<UpdateBadgeView*> bells = testing::childrenOf<UpdateBadgeView>(root);
    ASSERT_EQ(bells.size(), 1u);
    EXPECT_EQ(bells[0]->bell()->lit(),
              shown.scene().state.update.kind == UpdateBadge::Kind::ready);
    if (c.route == Route::allGames) {
      auto* page = dynamic_cast<AllGamesPage*>(root->allGames());
      ASSERT_TRUE(page);
      if (c.hover) {
        EXPECT_TRUE(page->grid()->isHovered(*c.hover));
      }
      EXPECT_FALSE(page->grid()->isHovered("overwatch-2"));
    }
  }
}

// A scene on the library window draws the update its state holds, with nothing added to the
// window for it.
TEST(LookScenes, TheTopBarsBellShowsTheScenesUpdate) {
  const testing::TempDataRoot data;
  testing::ShownScene shown(find(DemoScenes::home(), "home-topbar-busy"));
  ASSERT_EQ(shown.scene().state.update.kind, UpdateBadge::Kind::ready);
  const std::vector<UpdateBadgeView*> bells = testing::childrenOf<UpdateBadgeView>(&shown.root());
  ASSERT_EQ(bells.size(), 1u);
  EXPECT_TRUE(bells[0]->isVisibleTo(&shown.root()));
  EXPECT_TRUE(bells[0]->bell()->lit());
  EXPECT_EQ(bells[0]->bell()->accessibleName().toStdString(),
            updateBellLabel(shown.scene().state.update, false, UpdateChecks::automatic));
  shown.picture();
}

TEST(LookScenes, TheLibraryStatesHoldTheirGames) {
  const std::vector<DemoScene> scenes = DemoScenes::redesignB();
  const ViewState& labels = find(scenes, "redesign-home-labels").state;
  EXPECT_EQ(labels.selectedID, "redesign-added-1");
  const GameItem* first = labels.game("redesign-added-0");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->number, DemoFixtures::nextGameNumber());
  EXPECT_EQ(first->playtime, 3'600);
  EXPECT_EQ(labels.game("redesign-added-3")->title, "Night Ferry: The Crossing");
  EXPECT_EQ(labels.games.size(), DemoFixtures::baseState().games.size() + 4);

  EXPECT_EQ(find(scenes, "redesign-grid-labels").state.games.size(),
            DemoFixtures::baseState().games.size() + 16);

  const ViewState& badges = find(scenes, "redesign-topbar-badges").state;
  for (const GameItem& game : badges.games.rows()) {
    EXPECT_FALSE(game.state.is<GameState::Playing>()) << game.id;
    EXPECT_FALSE(game.state.is<GameState::Starting>()) << game.id;
    EXPECT_FALSE(game.state.is<GameState::WaitingForStore>()) << game.id;
  }
  EXPECT_EQ(badges.game("hades")->primary, PrimaryAction::play());
  ASSERT_TRUE(badges.debugLogging);
  EXPECT_EQ(badges.debugLogging->sessionsLeft, 3);
  ASSERT_EQ(badges.stores.size(), 2u);
  EXPECT_EQ(badges.stores[0].store, Store::steam);
  ASSERT_EQ(badges.activities.size(), 1u);
  EXPECT_EQ(badges.activities[0].title, "Setting up Steam");
  ASSERT_TRUE(badges.update.offer());
  EXPECT_EQ(badges.update.offer()->version, "1.1");

  const ViewState& bright = find(scenes, "redesign-home-bright").state;
  EXPECT_EQ(bright.selectedID, "guild-wars-2");
  EXPECT_EQ(bright.game("guild-wars-2")->playtime, 43'200);
}

TEST(LookScenes, TheBrightHomeMakesItsTwoGamesTheFavourites) {
  const testing::TempDataRoot data;
  testing::ShownScene shown(find(DemoScenes::redesignB(), "redesign-home-bright"));
  EXPECT_EQ(LibraryCollections::shared()->favorites(),
            (std::vector<std::string>{"guild-wars-2", "overwatch-2"}));
  EXPECT_TRUE(LibraryCollections::shared()->collections().empty());
}

// ---- Overwatch's page

TEST(LookScenes, OverwatchsPageHoldsSevenRunsAndThePlayersBoard) {
  const testing::TempDataRoot data;
  const std::vector<DemoScene> scenes = DemoScenes::redesignC();
  const ViewState& page = scenes[0].state;
  EXPECT_EQ(page.selectedID, "overwatch-2");
  EXPECT_EQ(page.game("overwatch-2")->steamAppID, 2'357'570);
  ASSERT_TRUE(page.gamePages.contains("overwatch-2"));
  const GamePageFacts& facts = page.gamePages.at("overwatch-2");
  ASSERT_EQ(facts.history.size(), 7u);
  EXPECT_EQ(facts.lastRun, facts.history.front());
  EXPECT_EQ(facts.shaders, ShaderStatus::ready(20'029));
  ASSERT_TRUE(facts.history[0].frames);
  // 204 × 190.2 × 60 falls just short of 2,328,048 and is cut.
  EXPECT_EQ(facts.history[0].frames->frames, 2'328'047);
  EXPECT_EQ(facts.history[1].frames->frames, 1'051'080);
  EXPECT_FALSE(facts.history[2].frames) << "the third run has no frame summary";
  EXPECT_EQ(facts.history[6].frames->over100, 6);
  EXPECT_EQ(facts.history[0].ended, DemoFixtures::now().adding(-20 * 3600));
  EXPECT_EQ(facts.history[0].started, DemoFixtures::now().adding(-20 * 3600 - 204 * 60));
  EXPECT_EQ(scenes[1].state, page);

  const ViewState& few = scenes[2].state;
  EXPECT_FALSE(few.gamePages.contains("overwatch-2"));
  const GameItem* first = few.game("overwatch-2");
  EXPECT_TRUE(first->firstSession);
  EXPECT_EQ(first->playtime, 0);
  EXPECT_FALSE(first->lastPlayed);

  struct Case {
    std::size_t scene;
    std::int64_t total;
    bool solid;
  };
  for (const Case& c : {Case{0, 49, false}, Case{1, 49, true}, Case{2, 3, false}}) {
    SCOPED_TRACE(scenes[c.scene].id);
    testing::ShownScene shown(scenes[c.scene]);
    const std::optional<PlayerReportBoard::Game> board =
        PlayerReportBoard::shared()->game(2'357'570);
    ASSERT_TRUE(board);
    EXPECT_EQ(board->total(), c.total);
    EXPECT_DOUBLE_EQ(board->last, DemoFixtures::now().unixSeconds() - 100'000);
    ASSERT_EQ(board->chips.size(), 1u);
    EXPECT_EQ(board->chips[0].chip, "Ryzen 7");
    auto* window = shown.content<PageSceneWindow>();
    ASSERT_TRUE(window);
    EXPECT_EQ(Environment::of(window->library()).solidGlass(), c.solid);
    ASSERT_TRUE(window->page());
    EXPECT_TRUE(window->page()->playersLine()->bar());
  }
}

// ---- Game settings and the Engine pane

TEST(LookScenes, TheSettingsSheetShowsTheFixtureSnapshotForEachGame) {
  const testing::TempDataRoot data;
  struct Case {
    std::string id;
    std::string game;
    GameSettingsSection section;
    bool tuned;
  };
  const std::vector<Case> cases{
      {"redesign-d-gamesettings-sekiro", "sekiro", GameSettingsSection::graphics, false},
      {"redesign-d-gamesettings-white", "guild-wars-2", GameSettingsSection::general, false},
      {"redesign-d-gamesettings-white-tuned", "guild-wars-2", GameSettingsSection::general, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const DemoScene& scene = find(DemoScenes::redesignD(), c.id);
    EXPECT_EQ(scene.state.selectedID, c.game);
    const GameItem* game = scene.state.game(c.game);
    ASSERT_TRUE(game);
    EXPECT_TRUE(game->inLibrary);
    EXPECT_EQ(game->support == GameItem::Support(Support::tuned), c.tuned);
    testing::ShownScene shown(scene);
    auto* sheet = shown.content<GameSettingsSheet>();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->currentSection(), c.section);
    ASSERT_TRUE(sheet->demoSnapshot());
    EXPECT_EQ(sheet->demoSnapshot()->gameID.rawValue, c.game);
    EXPECT_EQ(sheet->currentGame()->support, game->support);
    // The advanced tab is offered from the scene's own preferences.
    std::vector<std::string> tabs;
    for (KitButton* tab : sheet->tabs()) tabs.push_back(tab->text().toStdString());
    EXPECT_EQ(tabs.size(), 4u);
  }
}

TEST(LookScenes, TheEnginePaneOffersTwoEngines) {
  const testing::TempDataRoot data;
  const DemoScene& scene = find(DemoScenes::redesignD(), "redesign-d-engine-two");
  EXPECT_EQ(scene.state.engine.version, "ombrel-20261007.4");
  EXPECT_EQ(scene.state.engine.previousVersion, "ombrel-20261007.2");
  testing::ModelScene shown("redesign-d-engine-two");
  std::vector<std::string> titles;
  for (EnginePane* pane : testing::childrenOf<EnginePane>(&shown.root()))
    for (SettingsFormRow* row : pane->rows()) titles.push_back(row->title());
  EXPECT_NE(std::find(titles.begin(), titles.end(), std::string(Brand::name) + " (ombrel-20261007.4)"),
            titles.end());
  EXPECT_NE(std::find(titles.begin(), titles.end(), "Experimental (ombrel-20261028.104)"),
            titles.end());
}

// ---- Parked stores

TEST(ParkedStoreScenes, EachOffersItsStoreBesideSteamBeforeAnySetUp) {
  const testing::TempDataRoot data;
  const std::vector<DemoScene> scenes = DemoScenes::storeSources();
  const std::vector<std::pair<Store, OnboardingSource>> stores{
      {Store::gog, OnboardingSource::gog},
      {Store::ea, OnboardingSource::ea},
      {Store::amazon, OnboardingSource::amazon}};
  ASSERT_EQ(scenes.size(), stores.size());
  for (std::size_t i = 0; i < stores.size(); ++i) {
    const DemoScene& scene = scenes[i];
    SCOPED_TRACE(scene.id);
    EXPECT_EQ(scene.state.onboarding, OnboardingState::sources);
    EXPECT_FALSE(scene.state.selectedID);
    EXPECT_TRUE(scene.state.activities.empty());
    std::vector<Store> listed;
    for (const StoreItem& row : scene.state.stores) {
      listed.push_back(row.store);
      EXPECT_EQ(row.state, StoreItem::State::notSetUp());
    }
    EXPECT_EQ(listed, (std::vector<Store>{Store::battlenet, Store::steam, stores[i].first}));
    for (const GameItem& game : scene.state.games.rows()) {
      EXPECT_FALSE(game.inLibrary) << game.id;
      EXPECT_FALSE(game.state.is<GameState::Installed>()) << game.id;
    }
    testing::ShownScene shown(scene);
    auto* view = shown.content<OnboardingView>();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->page(), OnboardingState::sources);
    EXPECT_EQ(view->chosen(),
              (std::set<OnboardingSource>{OnboardingSource::steam, stores[i].second}));
  }
}

}  // namespace
}  // namespace ombrel
