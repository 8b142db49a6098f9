// The game page in the library window as the app wires it: a game opened (the model's
// selection, which the grid, the shelf and the palette all make) shows its support level,
// facts and main button in the home's hero place, and its buttons reach the model.
#include <gtest/gtest.h>

#include <QApplication>

#include "app/dark_look.h"
#include "app/library_main_window.h"
#include "model/app_model.h"
#include "support/data_root.h"
#include "support/qt/qt_testing.h"
#include "ui/game/facts_line.h"
#include "ui/game/game_page_view.h"
#include "ui/game/support_level.h"
#include "ui/kit/button_styles.h"
#include "ui/library/home_stage.h"
#include "ui/library/library_window_root.h"
#include "ui/view_store.h"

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

class GamePageWindowTest : public ::testing::Test {
 protected:
  GamePageWindowTest() { DarkLook::apply(testing::qtApp()); }
  ~GamePageWindowTest() override {
    window.reset();
    views.reset();
    model.reset();
    main->drain();
  }

  void open(ViewState state) {
    ModelSetup setup;
    setup.main = main;
    setup.startPolling = false;
    model = AppModel::makeDemo(std::move(setup),
                               DemoRun::Scene{.id = "test", .live = false, .state = state});
    views = std::make_unique<ViewStore>(std::make_shared<const ViewState>(state));
    window = std::make_unique<LibraryMainWindow>(model, false, [] {}, views.get());
    window->show();
    window->resize(1280, 820);
    QApplication::processEvents();
  }

  // Opens the game as a click on its cover or a palette row does, and publishes the result.
  void select(const std::string& id) {
    model->select(id);
    views->publish(model->currentView());
    QApplication::processEvents();
  }

  GamePageView* page() const {
    auto* library = dynamic_cast<LibraryWindowRoot*>(window->root());
    if (!library) return nullptr;
    return dynamic_cast<GamePageView*>(library->homeStage()->heroContent());
  }

  testing::TempDataRoot root;
  std::shared_ptr<ManualMainQueue> main = std::make_shared<ManualMainQueue>();
  std::shared_ptr<AppModel> model;
  std::unique_ptr<ViewStore> views;
  std::unique_ptr<LibraryMainWindow> window;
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
  const QRect inWindow(page()->mapTo(window.get(), QPoint(0, 0)), page()->size());
  EXPECT_TRUE(QRect(QPoint(0, 0), window->size()).contains(inWindow));
  testing::savePicture(*window, "game_page_window");
}

}  // namespace
}  // namespace ombrel
