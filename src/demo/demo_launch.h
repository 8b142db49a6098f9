// The palette, search and overflow topic: the library window with its command palette open on
// a text, the all-games page searched, and a game's overflow popover with and without a
// shortcut. It also fixes which games have a shortcut while any demo scene runs.
#pragma once

#include <QWidget>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "core/game_item.h"
#include "demo/demo_scene.h"
#include "model/view/view_state.h"

namespace ombrel {

class AppModel;

namespace LaunchDemo {

// The base fixtures' games that play a part in the scenes: Overwatch, the game that plays, and
// the installed game without a shortcut.
inline constexpr const char* overwatchID = "overwatch-2";
inline constexpr const char* playingID = "hades";
inline constexpr const char* withoutShortcutID = "diablo-iv";

// Overwatch and the game that plays: the games with a shortcut while a demo scene runs, in
// place of the player's own. Built once.
const std::set<std::string>& shortcutGameIDs();

// The library window on its home with the command palette open on the text; the empty text
// opens it too.
DemoRootKind paletteRoot(std::string query);
// The library window on the all-games page, searched for "d".
DemoRootKind allGamesSearchRoot();

// One overflow scene at 270 by 330 points: the game's popover over the base fixtures with the
// game selected.
DemoScene overflowScene(std::string id, std::string gameID);

// The popover of the game over the state, or nothing without a game, pinned to the top of a
// ground of the sheet colour that fills the scene. Its entries come from the model's services;
// choosing one only closes nothing.
class OverflowRoot : public QWidget {
 public:
  OverflowRoot(const std::optional<GameItem>& game, const ViewState& state,
               std::shared_ptr<AppModel> model, QWidget* parent = nullptr);
  ~OverflowRoot() override;

  // Null without a game.
  QWidget* popover() const { return popover_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Held;
  std::unique_ptr<Held> held_;
  QWidget* popover_ = nullptr;
};

}  // namespace LaunchDemo

}  // namespace ombrel
