// The vote in the window: the game page's line about the monthly vote for the shown game,
// and the top bar's capsule that opens the vote sheet. Both read the vote model the app
// model holds and redraw when it changes; the vote sheet itself is the window's.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <vector>

#include "core/game.h"
#include "core/game_item.h"
#include "model/steam_store.h"
#include "ui/community/vote_views_copy.h"

class QLabel;

namespace ombrel {

class AppModel;
class BarTagButton;
class QuietButton;
class SymbolMark;
class TextActionButton;
class TextBlock;
class VoteToggleButton;

struct VoteViewCalls {
  std::shared_ptr<VoteModel> vote;
  bool demo = false;
  std::function<bool()> gameActivity;
  // Shows the vote sheet.
  std::function<void()> openVote;
  std::function<Date()> now = &Date::now;

  // What the vote sheet reads and opens.
  // Steam's store; none: a search finds Steam unreachable.
  std::shared_ptr<SteamStoreClient> steam;
  // Which of some app ids Steam types as games; none when that can't be told.
  std::function<std::optional<std::set<std::int64_t>>(const std::vector<std::int64_t>&,
                                                      std::stop_token)>
      gameIDs;
  // Runs a search off the main thread; by default on a thread of its own.
  std::function<void(std::function<void(std::stop_token)>)> background;
  std::function<bool()> showSteamArtwork;
  // The player's games, for the ones in the library.
  std::function<std::vector<Game>()> libraryGames;
  std::function<void(const std::string& url)> openURL;
  std::function<void()> openCommunityChat;

  static VoteViewCalls of(const std::shared_ptr<AppModel>& model, std::function<void()> openVote);
};

class GameVoteLine : public QWidget {
 public:
  GameVoteLine(VoteViewCalls calls, QWidget* parent = nullptr);

  // Shows the line of the game, or hides it when the game shows none; a new game runs the
  // guarded refresh.
  void apply(const GameItem& game, bool compact);
  // Hidden until the next apply, whatever the vote says meanwhile: the page leaves the line
  // out while the question about a short session stands in its action row.
  void leaveOut();

  const std::optional<VoteViews::Line>& shown() const { return shown_; }
  VoteToggleButton* toggleButton() const { return toggle_; }
  TextActionButton* seeVoteButton() const { return seeVote_; }
  QuietButton* quietButton() const { return quiet_; }

 private:
  void render();

  VoteViewCalls calls_;
  std::optional<GameItem> game_;
  bool compact_ = false;
  bool leftOut_ = false;
  std::optional<VoteViews::Line> shown_;
  SymbolMark* seal_ = nullptr;
  SymbolMark* filledSeal_ = nullptr;
  TextBlock* headline_ = nullptr;
  TextBlock* detail_ = nullptr;
  TextBlock* problem_ = nullptr;
  VoteToggleButton* toggle_ = nullptr;
  TextActionButton* seeVote_ = nullptr;
  QuietButton* quiet_ = nullptr;
};

class TopBarVoteButton : public QWidget {
 public:
  TopBarVoteButton(VoteViewCalls calls, bool labeled = true, bool showsDaysLeft = true,
                   QWidget* parent = nullptr);

  void setLabeled(bool labeled);
  bool labeled() const { return labeled_; }
  // The hovered look and the focus ring without a pointer or focus.
  void setForced(bool hover, bool focused);
  const VoteViews::Button& shown() const { return shown_; }
  BarTagButton* button() const { return button_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void render();

  VoteViewCalls calls_;
  bool labeled_;
  bool showsDaysLeft_;
  VoteViews::Button shown_;
  BarTagButton* button_ = nullptr;
};

}  // namespace ombrel
