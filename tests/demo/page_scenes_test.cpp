#include <gtest/gtest.h>

#include <QLayout>
#include <algorithm>
#include <string>
#include <vector>

#include "demo/demo_fixtures.h"
#include "demo/demo_root_view.h"
#include "demo/demo_scenes.h"
#include "demo/page_scene_window.h"
#include "scene_pictures.h"
#include "support/data_root.h"
#include "ui/game/game_page_cards.h"
#include "ui/game/game_page_view.h"
#include "ui/game/game_title.h"
#include "ui/game/player_settings_card.h"
#include "ui/kit/environment.h"
#include "ui/kit/text_block.h"
#include "ui/library/home_stage.h"
#include "ui/library/library_window_root.h"

namespace ombrel {
namespace {

std::vector<DemoScene> pageScenes() {
  std::vector<DemoScene> scenes;
  for (auto list : {DemoScenes::home, DemoScenes::playing, DemoScenes::playCheck})
    for (DemoScene& scene : list())
      // The Help window's scenes share the list but show that window, not a page.
      if (!scene.id.starts_with("help")) scenes.push_back(std::move(scene));
  return scenes;
}

// Every scene of the page shows the library window with the page of its home game in the
// stage, in the part the game's state calls for, never the placeholder of an unbuilt view.
TEST(PageScenes, EachShowsTheHomeGamesPageInThePartItsStateCallsFor) {
  const testing::TempDataRoot data;
  const std::vector<DemoScene> scenes = pageScenes();
  ASSERT_FALSE(scenes.empty());
  for (const DemoScene& scene : scenes) {
    SCOPED_TRACE(scene.id);
    testing::ShownScene shown(scene);
    EXPECT_TRUE(testing::childrenOf<DemoPlaceholder>(&shown.root()).empty());
    auto* window = shown.content<PageSceneWindow>();
    ASSERT_NE(window, nullptr);
    LibraryWindowRoot* library = window->library();
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(library->geometry(), window->rect());
    // The crowded library opens on the page of all games, and only the landing moment holds
    // a finished launch over the game that came up.
    const bool allGames = library->ui().route() == LibraryUIState::Route::allGames;
    EXPECT_EQ(allGames, scene.id == "home-all-games");
    EXPECT_EQ(library->landed().has_value(), scene.id == "launch-landed");
    if (allGames) {
      ASSERT_NE(library->allGames(), nullptr);
      EXPECT_TRUE(library->allGames()->isVisible());
      EXPECT_FALSE(window->page()->isVisible());
      shown.picture();
      continue;
    }
    const GameItem* game = library->homeGame();
    HomeStage* stage = library->homeStage();
    if (!game) {
      EXPECT_EQ(stage->heroContent(), nullptr);
      shown.picture();
      continue;
    }
    GamePageView* page = window->page();
    ASSERT_EQ(stage->heroContent(), page);
    ASSERT_TRUE(page->isVisible());
    EXPECT_EQ(page->gameTitle()->accessibleName().toStdString(), game->title);
    // The page lies inside the window.
    const QRect placed(page->mapTo(window, QPoint(0, 0)), page->size());
    EXPECT_TRUE(window->rect().contains(placed));
    const bool starting = game->state.is<GameState::Starting>();
    // A launch that has just landed stays up over the page as finished.
    EXPECT_EQ(stage->overlayContent() != nullptr, starting || library->landed().has_value());
    if (game->state.is<GameState::Playing>()) {
      EXPECT_EQ(page->stillClosingPanel() != nullptr, game->closingSince.has_value());
      EXPECT_EQ(page->playingPanel() != nullptr, !game->closingSince.has_value());
      EXPECT_EQ(page->actionRow(), std::nullopt);
    } else {
      EXPECT_EQ(page->playingPanel(), nullptr);
      EXPECT_NE(page->actionRow(), std::nullopt);
    }
    shown.picture();
  }
}

// The page keeps the scene's overrides and counts from the scene's clock, under the library
// window's own environment.
TEST(PageScenes, KeepTheScenesLookAndClock) {
  const testing::TempDataRoot data;
  for (const char* request : {"playing-battlenet", "playing-battlenet+contrast+reduce-motion"}) {
    SCOPED_TRACE(request);
    const DemoScene scene = testing::sceneNamed(request);
    testing::ShownScene shown(scene);
    auto* window = shown.content<PageSceneWindow>();
    ASSERT_NE(window, nullptr);
    const Environment environment = Environment::of(window->page());
    EXPECT_EQ(environment.now(), DemoFixtures::now());
    EXPECT_EQ(environment.highContrast(), scene.highContrast);
    EXPECT_EQ(environment.reduceMotion(), scene.reduceMotion);
    if (scene.highContrast) shown.picture();
  }
}

// On a crowded page every text keeps the height its lines need at the width it was given,
// and the rows of each part of the page stay apart instead of running into each other, in a
// tall window, the window's default size and its smallest.
TEST(PageScenes, RowsKeepTheRoomTheirTextNeeds) {
  const testing::TempDataRoot data;
  std::vector<std::string> requests;
  // The issue card's text wraps at the status block's width, narrower than the page's.
  for (const char* id : {"run-changes-issue", "player-settings", "player-settings-problems",
                         "home-needs-attention", "run-thanks-undo", "run-changes-slower",
                         "home-run-card", "home-screenshots", "home-shaders-preparing",
                         "playing-battlenet"})
    for (const char* size : {"@1280x900", "", "@1060x700"})
      requests.push_back(id + std::string(size));
  for (const std::string& request : requests) {
    SCOPED_TRACE(request);
    const DemoScene scene = testing::sceneNamed(request);
    testing::ShownScene shown(scene);
    auto* window = shown.content<PageSceneWindow>();
    ASSERT_NE(window, nullptr);
    GamePageView* page = window->page();
    ASSERT_NE(page, nullptr);
    EXPECT_GE(page->height(), page->heightForWidth(page->width()));
    // The whole page shows inside the stage, none of it cut off at the top.
    const HomeStage* stage = window->library()->homeStage();
    EXPECT_TRUE(stage->rect().contains(page->geometry()))
        << page->geometry().y() << " in " << stage->height();
    for (TextBlock* text : testing::childrenOf<TextBlock>(page)) {
      if (!text->isVisibleTo(page) || text->text().empty()) continue;
      EXPECT_GE(text->height(), text->heightForWidth(text->width())) << text->text();
    }
    // The players' settings card gives way by its compact form before the tag row and the
    // title go; at the window's default size and taller the page keeps the game's name.
    const auto& order = GamePageView::yieldOrder;
    const auto cardStep = std::find(std::begin(order), std::end(order),
                                    GamePageView::Yield::settingsCard) - std::begin(order);
    if (const PlayerSettingsCard* card = page->cards()->playerSettingsCard();
        card && page->yieldedRows() > cardStep) {
      EXPECT_NE(card->summaryText(), nullptr) << "the settings card in its compact form";
    }
    if (request.find("@1060") == std::string::npos) {
      EXPECT_TRUE(page->gameTitle()->isVisibleTo(page)) << "yielded " << page->yieldedRows();
    }
    for (QWidget* holder : page->findChildren<QWidget*>()) {
      if (!holder->isVisibleTo(page) || !holder->layout()) continue;
      std::vector<QWidget*> rows;
      for (int i = 0; i < holder->layout()->count(); ++i) {
        QWidget* row = holder->layout()->itemAt(i)->widget();
        if (row && row->isVisibleTo(page) && !row->geometry().isEmpty()) rows.push_back(row);
      }
      for (std::size_t a = 0; a < rows.size(); ++a)
        for (std::size_t b = a + 1; b < rows.size(); ++b)
          EXPECT_FALSE(rows[a]->geometry().intersects(rows[b]->geometry()))
              << holder->objectName().toStdString() << ": "
              << rows[a]->objectName().toStdString() << " and "
              << rows[b]->objectName().toStdString();
    }
    shown.picture();
  }
}

}  // namespace
}  // namespace ombrel
