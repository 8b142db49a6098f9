// The vote sheet: the month's round (when it closes, how many voted, the days left), the
// player's three ballot places, votes that came back, a Steam search that finds any Windows
// game, the board of the month's top games with a vote on each row, and the games chosen in
// earlier rounds. It refreshes when it opens and every minute while it stays open; the search
// asks Steam only when the player types, after a short pause.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "ui/community/vote_sheet_parts.h"
#include "ui/community/vote_widgets.h"

class QLineEdit;
class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace ombrel {

class MotionValue;
class QuietButton;
class RollingTextBlock;
class SheetArtBand;
class SheetFooter;
class Spinner;
class TextBlock;

// One game row of the search results or the board.
class VoteGameRow : public QWidget {
 public:
  struct Inputs {
    std::int64_t appID = 0;
    std::string title;
    VoteStanding standing;
    bool inLibrary = false;
    bool showSteamArtwork = true;
    // Board rows: the place column and the bar.
    bool board = false;
    std::optional<std::int64_t> place;
    std::int64_t votes = 0;
    double share = 0;
    VoteSheetCopy::Control control;
    bool operator==(const Inputs&) const = default;
  };
  VoteGameRow(Inputs inputs, std::function<void()> toggle, QWidget* parent = nullptr);

  // Shows new inputs for the same game. The place, the bar, the count and the button change
  // in place (the bar slides, the count rolls, focus stays); another title, standing or tag
  // builds the row's content again.
  void setInputs(Inputs inputs, std::function<void()> toggle);

  const Inputs& inputs() const { return inputs_; }
  std::vector<std::string> tags() const { return tags_; }
  TextBlock* placeText() const { return place_; }
  TextBlock* titleText() const { return title_; }
  TextBlock* reasonText() const { return reason_; }
  VoteArt* art() const { return art_; }
  VoteBar* bar() const { return bar_; }
  // None where the game can't be voted for.
  VoteToggleButton* toggle() const { return toggle_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void build();
  void showControl();

  Inputs inputs_;
  std::function<void()> toggled_;
  std::vector<std::string> tags_;
  RollingTextBlock* count_ = nullptr;
  TextBlock* place_ = nullptr;
  TextBlock* title_ = nullptr;
  TextBlock* reason_ = nullptr;
  VoteArt* art_ = nullptr;
  VoteBar* bar_ = nullptr;
  VoteToggleButton* toggle_ = nullptr;
};

// The board's rows in board order, kept by app id: when the order changes, the rows that stay
// slide from where they were to their new places on the kit's motion layer (at once under
// Reduce Motion); only rows that join are made and only rows that leave are dropped.
class VoteBoardList : public QWidget {
 public:
  struct Row {
    VoteGameRow::Inputs inputs;
    std::function<void()> toggle;
  };
  explicit VoteBoardList(QWidget* parent = nullptr);

  void apply(std::vector<Row> rows);
  // In board order.
  std::vector<VoteGameRow*> rows() const;
  // Where a row is now and where it is going, in the list's coordinates.
  std::optional<int> topOf(std::int64_t appID) const;
  std::optional<int> targetOf(std::int64_t appID) const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Slot {
    VoteGameRow* row = nullptr;
    MotionValue* top = nullptr;
  };
  // Moves each row's target to its place at the current width; `slide` animates the rows
  // already shown, the others jump.
  void retarget(bool slide);
  void place();

  std::vector<Slot> slots_;
};

class VoteSheet : public QWidget {
 public:
  struct Inputs {
    // What the search field starts with, and results shown at once (a demo's).
    std::string term;
    std::optional<std::vector<SteamStoreClient::SearchItem>> results;
  };

  VoteSheet(VoteViewCalls calls, std::function<void()> dismiss, QWidget* parent = nullptr);
  VoteSheet(VoteViewCalls calls, std::function<void()> dismiss, Inputs inputs,
            QWidget* parent = nullptr);
  ~VoteSheet() override;

  static constexpr double width = VoteSheetCopy::width;
  static constexpr double scrollHeight = VoteSheetCopy::scrollHeight;

  // Votes or takes back the vote for the game, as its row's button does.
  void press(std::int64_t appID, const std::string& title);
  // Types into the search field.
  void setTerm(const std::string& term);

  const std::string& term() const { return term_; }
  const std::optional<std::vector<SteamStoreClient::SearchItem>>& results() const {
    return results_;
  }
  bool searching() const { return searching_; }
  bool searchFailed() const { return searchFailed_; }
  // How many searches were sent to Steam.
  int searchesStarted() const { return searchesStarted_; }
  // The pause after typing before Steam is asked; tests end it without waiting.
  QTimer* searchPause() const { return pause_; }

  VoteSheetHeader* header() const { return header_; }
  SheetArtBand* artBand() const { return band_; }
  QLineEdit* searchField() const { return field_; }
  QWidget* clearButton() const { return clear_; }
  Spinner* searchSpinner() const { return spinner_; }
  // The section shown, none while hidden.
  QWidget* ballotSection() const;
  QWidget* boardSection() const;
  QWidget* picksSection() const;
  std::vector<VoteBallotChip*> chips() const;
  int freeSlots() const;
  std::vector<VoteGameRow*> boardRows() const;
  std::vector<VoteGameRow*> resultRows() const;
  VoteConfirmationLine* confirmationLine() const { return confirmation_; }
  // Every text the scrolling part shows, top to bottom.
  std::vector<std::string> texts() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void build();
  void render();
  void renderSearch();
  void termChanged();
  void startSearch(std::uint64_t asked, std::string trimmed);
  void refresh();
  bool showSteamArtwork() const;
  std::set<std::int64_t> libraryAppIDs() const;
  VoteGameRow* gameRow(VoteGameRow::Inputs inputs, QWidget* parent);
  std::optional<std::string> lastConfirmation_;
  std::optional<std::int64_t> bandApp_;

  VoteViewCalls calls_;
  std::function<void()> dismiss_;
  std::string term_;
  std::optional<std::vector<SteamStoreClient::SearchItem>> results_;
  bool searchFailed_ = false;
  bool searching_ = false;
  std::uint64_t searches_ = 0;
  int searchesStarted_ = 0;
  std::shared_ptr<std::stop_source> running_;

  SheetArtBand* band_ = nullptr;
  VoteSheetHeader* header_ = nullptr;
  TextBlock* closing_ = nullptr;
  RollingTextBlock* voters_ = nullptr;
  TextBlock* intro_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* body_ = nullptr;
  QVBoxLayout* sections_ = nullptr;
  TextBlock* offline_ = nullptr;
  // Rebuilt on each change of the vote, but for the board's rows, which are kept by game.
  QWidget* returns_ = nullptr;
  QWidget* ballot_ = nullptr;
  QWidget* places_ = nullptr;
  TextBlock* ballotLine_ = nullptr;
  QWidget* confirmationHolder_ = nullptr;
  TextBlock* practice_ = nullptr;
  TextBlock* problem_ = nullptr;
  QWidget* search_ = nullptr;
  QWidget* resultsView_ = nullptr;
  QWidget* board_ = nullptr;
  TextBlock* boardEmpty_ = nullptr;
  VoteBoardList* boardList_ = nullptr;
  QWidget* picks_ = nullptr;
  VoteConfirmationLine* confirmation_ = nullptr;
  QLineEdit* field_ = nullptr;
  Spinner* spinner_ = nullptr;
  QWidget* clear_ = nullptr;
  QTimer* pause_ = nullptr;
  QTimer* refreshTimer_ = nullptr;
};

}  // namespace ombrel
