// The game page in the library window as the app wires it: a game opened (the model's
// selection, which the grid, the shelf and the palette all make) shows its support level,
// facts and main button in the home's hero place, and its buttons reach the model.
#include <gtest/gtest.h>

#include "app/dark_look.h"
#include "app/live_library.h"
#include <QMessageBox>
#include <QTimer>

#include "core/paths.h"
#include "ui/game/facts_line.h"
#include "ui/game/game_overflow.h"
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

  // Opens the page's overflow menu and chooses the entry of this title; false without one.
  bool choose(const QString& title) {
    GameOverflow* more = page() ? page()->overflow() : nullptr;
    if (!more) return false;
    if (!more->showing()) more->click();
    serve();
    GameOverflowWindow* popup = more->window();
    if (!popup) return false;
    for (TextActionButton* row : popup->content()->rows()) {
      if (row->text() != title) continue;
      row->click();
      serve();
      return true;
    }
    return false;
  }
  // The titles the overflow menu offers now.
  QStringList offered() {
    QStringList titles;
    GameOverflow* more = page() ? page()->overflow() : nullptr;
    if (!more) return titles;
    if (!more->showing()) more->click();
    serve();
    if (GameOverflowWindow* popup = more->window())
      for (TextActionButton* row : popup->content()->rows()) titles << row->text();
    more->click();
    serve();
    return titles;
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

// Answers the next question the app asks with its first button once it is up, and keeps the
// question's text.
void answerNextQuestion(QString* text) {
  auto* poll = new QTimer(qApp);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, text] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || box->buttons().isEmpty()) return;
    poll->deleteLater();
    *text = box->text();
    for (QAbstractButton* choice : box->buttons())
      if (box->buttonRole(choice) == QMessageBox::AcceptRole ||
          box->buttonRole(choice) == QMessageBox::DestructiveRole)
        return choice->click();
    box->buttons().front()->click();
  });
  poll->start(10);
}

TEST_F(GamePageWindowTest, EachOverflowItemReachesTheLiveModel) {
  writeGames(1);
  start();
  select("g0");
  ASSERT_NE(page(), nullptr);
  const QStringList titles = offered();
  for (const char* title : {"Game Settings…", "Show in the file manager", "Show Logs",
                            "Performance Summary…"})
    EXPECT_TRUE(titles.contains(QString::fromUtf8(title))) << title << " is not offered";

  using Sheet = LibraryUIState::Sheet;
  LibraryUIState& ui = libraryRoot()->ui();
  ASSERT_TRUE(choose(QStringLiteral("Game Settings…")));
  EXPECT_EQ(ui.shownSheet(), std::optional<Sheet>(Sheet{Sheet::GameSettings{"g0"}}));
  ui.show(std::nullopt);
  serve();

  ASSERT_TRUE(choose(QStringLiteral("Performance Summary…")));
  EXPECT_EQ(ui.shownSheet(), std::optional<Sheet>(Sheet{Sheet::PerformanceResult{"g0"}}));
  ui.show(std::nullopt);
  serve();

  ASSERT_TRUE(choose(QStringLiteral("Show in the file manager")));
  ASSERT_TRUE(serveUntil([&] { return !files->revealed().empty(); }));
  EXPECT_EQ(files->revealed(), std::vector<std::filesystem::path>{root / "Games"});

  ASSERT_TRUE(choose(QStringLiteral("Show Logs")));
  ASSERT_TRUE(serveUntil([&] { return !files->opened().empty(); }));
  EXPECT_EQ(files->opened(), std::vector<std::filesystem::path>{Paths::logs()});

  // The last entry asks first, then the game leaves the library.
  const QStringList now = offered();
  ASSERT_FALSE(now.isEmpty());
  QString question;
  answerNextQuestion(&question);
  ASSERT_TRUE(choose(now.back()));
  EXPECT_TRUE(question.contains(QStringLiteral("Game 0"))) << question.toStdString();
  EXPECT_TRUE(serveUntil([&] { return model->library->game(GameID{"g0"}) == nullptr; }))
      << "the game stayed in the library";
}

}  // namespace
}  // namespace ombrel
