// The game page's card of the last run: when it ended and how long it lasted, its measured
// frame rates with the trend of recent runs, the warm-up tip, and a menu that copies the
// run's details. The full form sits in the page's run panel; the compact one is a single row.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "base/date.h"
#include "compat/game_page_facts.h"
#include "core/game_item.h"
#include "ui/game/last_run_copy.h"
#include "ui/game/run_card_content.h"
#include "ui/game/run_history_panel.h"
#include "ui/game/tip_card.h"

class QMenu;

namespace ombrel {

class RunCardSheet;

class PageCard;
class QuietButton;
class RunSparkline;
class TextBlock;

class LastRunCard : public QWidget {
 public:
  struct Inputs {
    LastRun run;
    bool compact = false;
    // Newest first.
    std::vector<LastRun> history;
    // Without it the menu offers no "Copy Run Details".
    std::optional<RunDetailsCopy::Context> details;
    std::optional<GameTip> tip;
    // A demo scene's fixed moment; none uses the clock.
    std::optional<Date> demoNow;
    // The run card of this run; none offers no "Share Run Card…".
    std::optional<RunCardContent> share;
    bool demo = false;
    bool operator==(const Inputs&) const = default;
  };

  LastRunCard(Inputs inputs, TipDismissal tips, QWidget* parent = nullptr);

  // Where the run card's Share shows the file it wrote: the app's route to the file manager.
  void setShowFile(std::function<void(const std::filesystem::path&)> show) {
    showFile_ = std::move(show);
  }

  const Inputs& inputs() const { return inputs_; }
  PageCard* card() const { return card_; }
  // The played line, and the numbers sentence in the compact form.
  TextBlock* playedText() const { return played_; }
  // Null when the run has no numbers or the form is compact.
  TextBlock* averageText() const { return average_; }
  TextBlock* detailsText() const { return details_; }
  // Null below three measured runs or in the compact form.
  RunSparkline* sparkline() const { return sparkline_; }
  // Null without a tip code, once dismissed, or in the compact form.
  QWidget* warmUp() const { return warmUp_; }
  // The context menu's entries, in order.
  std::vector<QString> menuEntries() const;
  // The copy the menu entry puts on the clipboard; empty without details.
  std::string copiedDetails() const;
  // Presents the run card sheet over the window; null without a run card.
  RunCardSheet* shareRunCard();
  // The Share… and History buttons, over the top trailing corner or at the end of the
  // compact row; null when neither is offered.
  QWidget* buttons() const { return buttons_; }
  QuietButton* shareButton() const { return shareButton_; }
  // Offered from two runs on.
  QuietButton* historyButton() const { return historyButton_; }
  // Opens the recent runs under the History button, or closes them.
  void toggleHistory();
  bool showingHistory() const { return showingHistory_; }
  RunHistoryWindow* historyWindow() const { return historyPopup_.window(); }

  // Works the day words out again, as the minute clock does each minute.
  void refresh();

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  Date now() const;
  QMenu* makeMenu(QWidget* parent) const;
  void dismissTip();
  QWidget* makeButtons();
  void placeButtons();

  Inputs inputs_;
  TipDismissal tips_;
  PageCard* card_ = nullptr;
  TextBlock* played_ = nullptr;
  TextBlock* average_ = nullptr;
  TextBlock* details_ = nullptr;
  RunSparkline* sparkline_ = nullptr;
  QWidget* warmUp_ = nullptr;
  QWidget* buttons_ = nullptr;
  QuietButton* shareButton_ = nullptr;
  std::function<void(const std::filesystem::path&)> showFile_;
  QuietButton* historyButton_ = nullptr;
  bool showingHistory_ = false;
  PopoverHolder<RunHistoryWindow> historyPopup_;
};

}  // namespace ombrel
