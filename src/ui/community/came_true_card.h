// "Your vote came true": when a game the player voted for has been tuned, a card floats at
// the top trailing corner of the library window, one note at a time, with how many more
// wait behind it, Show Game and OK. Each note is spoken when it comes up. The card never
// covers the open command palette.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/ports/vote_model.h"
#include "model/view/view_state.h"

class QPainter;

namespace ombrel {

class MotionValue;
class QuietButton;
class TextBlock;

class VoteCameTrueNote : public QWidget {
 public:
  VoteCameTrueNote(VoteCameTrue news, std::size_t more, std::function<void()> onShow,
                   std::function<void()> onDismiss, QWidget* parent = nullptr);

  const VoteCameTrue& news() const { return news_; }
  std::size_t more() const { return count_; }
  TextBlock* headingText() const { return heading_; }
  TextBlock* detailText() const { return detail_; }
  // Null when no further note waits.
  TextBlock* moreText() const { return more_; }
  QuietButton* showButton() const { return show_; }
  QuietButton* okButton() const { return ok_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  VoteCameTrue news_;
  std::size_t count_;
  TextBlock* heading_ = nullptr;
  TextBlock* detail_ = nullptr;
  TextBlock* more_ = nullptr;
  QuietButton* show_ = nullptr;
  QuietButton* ok_ = nullptr;
};

// The layer's slot for the notes: it follows the vote model and the palette, and keeps
// itself at the top trailing corner of its parent.
class VoteCameTrueSlot : public QWidget {
 public:
  struct Calls {
    std::shared_ptr<VoteModel> vote;
    // The snapshot whose rows "Show Game" looks the game up in.
    std::function<std::shared_ptr<const ViewState>()> state;
    std::function<void(const std::string& gameID)> select;
    // Leaves couch mode and goes to the library's home.
    std::function<void()> goHome;
    std::function<void()> openVote;
    std::function<bool()> paletteOpen;
  };

  VoteCameTrueSlot(Calls calls, QWidget* parent);

  // Reads the notes and the palette again.
  void render();
  // Keeps a watch (of the palette) for as long as the slot lives.
  void keep(std::shared_ptr<const void> watch) { watches_.push_back(std::move(watch)); }
  VoteCameTrueNote* card() const { return card_; }
  // Every announcement made, in order.
  const std::vector<std::string>& announcements() const { return announcements_; }
  double shownAmount() const;
  // Takes clicks only inside its cards' shapes, not in the shadow band around them.
  void clickShapes();
  // What the card's actions do.
  void dismiss(const VoteCameTrue& news);
  void showGame(const VoteCameTrue& news);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void paintShadow(QPainter& painter);
  void place();
  void arrive();
  void leave(VoteCameTrueNote* card);
  void announce(const VoteCameTrue& news);

  Calls calls_;
  VoteCameTrueNote* card_ = nullptr;
  // The first note's app id as last seen; none while no note shows.
  std::optional<std::int64_t> firstID_;
  bool everShown_ = false;
  // True while render shows the slot for a card it has just dealt with.
  bool showingCard_ = false;
  std::vector<std::string> announcements_;
  MotionValue* arrival_ = nullptr;
  // Drawn under the slot so the shadow band takes no clicks.
  QWidget* shadow_ = nullptr;
  std::vector<std::shared_ptr<const void>> watches_;
};

}  // namespace ombrel
