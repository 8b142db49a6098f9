// The game page in the library window as the app wires it: a game opened (the model's
// selection, which the grid, the shelf and the palette all make) shows its support level,
// facts and main button in the home's hero place, and its buttons reach the model.
#include <gtest/gtest.h>

#include "app/dark_look.h"
#include "app/live_library.h"
#include "ui/game/facts_line.h"
#include "ui/game/game_page_view.h"
#include "ui/game/support_level.h"
#include "ui/kit/button_styles.h"
#include "ui/library/home_stage.h"

namespace ombrel {
namespace {

GameItem row(std::string id, std::string title, std::optional<Store> store, Support support) {
  GameItem game;
  game.id = std::move(id);
  game.title = std::move(title);
  game.store = store;
  game.origin = store ? Origin::steam : Origin::added;
  game.inLibrary = true;
  game.support = support;
  game.state = GameState::installed();
  game.primary = PrimaryAction::play();
  game.playtime = 3 * 3600;
  return game;
}

class GamePageWindowTest : public testing::LiveLibrary {
 protected:
  GamePageWindowTest() { DarkLook::apply(testing::qtApp()); }

  void open(const ViewState& state) {
    startDemo(state);
    ASSERT_NE(window, nullptr);
    window->resize(1280, 820);
    serve();
  }

  // Opens the game as a click on its cover or a palette row does, and publishes the result.
  void select(const std::string& id) {
    model->select(id);
    publishView();
  }

  GamePageView* page() const {
    LibraryWindowRoot* library = libraryRoot();
    return library ? dynamic_cast<GamePageView*>(library->homeStage()->heroContent()) : nullptr;
  }
};

TEST_F(GamePageWindowTest, AnOpenedGameShowsItsSupportFactsAndMainButton) {
  ViewState state;
  state.games = {row("g1", "Lantern Lane", Store::steam, Support::tuned),
                 row("g2", "Harbour Lights", std::nullopt, Support::preview)};
  state.selectedID = "g1";
  open(state);
  ASSERT_NE(page(), nullptr);
  EXPECT_EQ(page()->supportTag()->tag()->text(), "Tuned");
  EXPECT_EQ(page()->factsLine()->text(), "Steam starts the game.\u2003\u2003Played 3 h.");
  ASSERT_NE(page()->mainButton(), nullptr);
  EXPECT_EQ(page()->mainButton()->accessibleName().toStdString(), "Play Lantern Lane");
  EXPECT_TRUE(page()->isVisible());

  select("g2");
  ASSERT_NE(page(), nullptr);
  EXPECT_EQ(page()->supportTag()->tag()->text(), "Preview");
  EXPECT_EQ(page()->factsLine()->text(), "Starts the game directly.\u2003\u2003Played 3 h.");
  EXPECT_EQ(page()->mainButton()->accessibleName().toStdString(), "Play Harbour Lights");
  // It sits inside the home stage, fully on screen.
  const QRect inWindow(page()->mapTo(window, QPoint(0, 0)), page()->size());
  EXPECT_TRUE(QRect(QPoint(0, 0), window->size()).contains(inWindow));
  testing::savePicture(*window, "game_page_window");
}

}  // namespace
}  // namespace ombrel
