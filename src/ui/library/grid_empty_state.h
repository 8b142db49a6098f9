// What the all-games page shows in place of a grid without games: why it is empty, sometimes
// a word of advice, and the buttons out of it (add a game, clear the search, widen the
// filter, open the filtered store, switch to the catalog). It follows the page's choices and
// the view store.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/game_item.h"
#include "core/store.h"
#include "ui/library/all_games_state.h"
#include "ui/library/change_notice.h"

class QHBoxLayout;

namespace ombrel {

class QuietButton;
class TextBlock;
class ViewStore;

namespace GridEmptyCopy {

struct Message {
  std::string title;
  std::optional<std::string> detail{};
  bool operator==(const Message&) const = default;
};

struct Button {
  enum class Kind {
    // Names the searched-for game.
    addNamedGame,
    clearSearch,
    showAllGames,
    showAll,
    openStore,
    addGame,
    showCatalog,
  };
  Kind kind;
  std::string title;
  // For openStore.
  std::optional<Store> store{};
  bool operator==(const Button&) const = default;
};

// The texts while a collection is chosen; none when none is, or the chosen one is gone.
std::optional<Message> collectionTexts(const AllGamesState& state,
                                       const std::vector<GameItem>& games);
// The first rule that applies: the search, the catalog tab, the collection, the filter.
Message message(const AllGamesState& state, const std::vector<GameItem>& games);
std::vector<Button> buttons(const AllGamesState& state);

}  // namespace GridEmptyCopy

class GridEmptyState : public QWidget {
 public:
  struct Calls {
    // The add-game flow: named with a proposed title, else at its chooser.
    std::function<void(std::optional<std::string>)> addGame{};
    std::function<void(Store)> bringStoreToFront{};
  };

  static constexpr double detailWidth = 460;
  static constexpr double buttonHeight = 32;

  GridEmptyState(ViewStore* views, AllGamesState& state, Calls calls, QWidget* parent = nullptr);

  const GridEmptyCopy::Message& message() const { return message_; }
  const std::vector<GridEmptyCopy::Button>& buttons() const { return buttons_; }
  TextBlock* titleText() const { return title_; }
  TextBlock* detailText() const { return detail_; }
  std::vector<QuietButton*> buttonWidgets() const;

  // Reads the choices and the view store again.
  void refresh();

 protected:
  bool event(QEvent* event) override;

 private:
  void press(const GridEmptyCopy::Button& button);
  void placeInsets();

  ViewStore* views_;
  AllGamesState& state_;
  Calls calls_;
  TextBlock* title_;
  TextBlock* detail_;
  QWidget* row_;
  QHBoxLayout* rowLayout_;
  GridEmptyCopy::Message message_;
  std::vector<GridEmptyCopy::Button> buttons_;
  ChangeNotice<AllGamesState::Field>::Handle following_;
};

}  // namespace ombrel
