// The vote sheet: the month's round (when it closes, how many voted), the player's ballot
// with each vote's place and a way to take it back, the games on the board with their votes
// and a vote for each that can take one, what came back to the player, and the last
// change's outcome. It refreshes when it opens and every minute while it stays open.
#pragma once

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "ui/community/vote_widgets.h"

class QVBoxLayout;

namespace ombrel {

class VoteSheet : public QWidget {
 public:
  VoteSheet(VoteViewCalls calls, std::function<void()> dismiss, QWidget* parent = nullptr);
  ~VoteSheet() override;

  // The texts as shown, top to bottom, for the tests.
  std::vector<std::string> texts() const;
  // Votes or takes back the vote for the game, as its row's button does.
  void press(std::int64_t appID, const std::string& title);

  QSize sizeHint() const override { return {520, 560}; }

 private:
  void render();

  VoteViewCalls calls_;
  std::function<void()> dismiss_;
  QWidget* body_ = nullptr;
  QVBoxLayout* rows_ = nullptr;
  std::vector<std::string> texts_;
};

}  // namespace ombrel
