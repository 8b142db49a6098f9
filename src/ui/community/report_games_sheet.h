// "Report your games": one row per game played here, most recent first, with one button per
// verdict. A game whose verdicts go to the players' list sends its answer at the tap and its
// row follows the sending; any other game opens the short run report with the verdict
// picked. Rows follow the window's view state; the players' board is refreshed when the
// sheet comes on screen.
#pragma once

#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "compat/player_reports.h"
#include "core/game_item.h"
#include "model/ports/player_reports.h"
#include "ui/kit/button_styles.h"

class QScrollArea;
class QVBoxLayout;

namespace ombrel {

class AppModel;
class LibraryUIState;
class TextBlock;
class ViewStore;

// One verdict of a row: its dot, its title and, when chosen, a cream border.
class VerdictButton : public QuietButton {
 public:
  VerdictButton(RunVerdict verdict, QWidget* parent = nullptr);
  RunVerdict verdict() const { return verdict_; }
  void setCurrent(bool current);
  bool current() const { return isChecked(); }
  double dotOpacity() const { return current() ? 1 : 0.45; }
  double borderOpacity() const { return current() ? 0.55 : 0; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  RunVerdict verdict_;
};

class ReportGameRow : public QWidget {
 public:
  ReportGameRow(const GameItem& game, QWidget* parent = nullptr);
  const std::string& gameID() const { return gameID_; }
  TextBlock* titleText() const { return title_; }
  TextBlock* statusText() const { return status_; }
  const std::vector<VerdictButton*>& buttons() const { return buttons_; }
  void fill(const GameItem& game, const std::string& status, std::optional<RunVerdict> current,
            bool onList);

 private:
  std::string gameID_;
  TextBlock* title_ = nullptr;
  TextBlock* status_ = nullptr;
  std::vector<VerdictButton*> buttons_;
};

class ReportGamesSheet : public QWidget {
 public:
  struct Calls {
    bool demo = false;
    // A test build: reports stay on this machine.
    bool practice = false;
    std::function<bool(const std::string& gameID)> onList;
    // Whether the players' list takes reports in this copy at all.
    std::function<bool()> listTakesReports;
    // The verdict of the report already stored for the game.
    std::function<std::optional<RunVerdict>(const std::string& gameID)> stored;
    std::function<std::optional<PlayerReports::Thanks>()> thanks;
    std::function<std::optional<PlayerReportBoard::Game>(std::int64_t appID)> board;
    // Stores the verdict as the game's report and sends it to the list.
    std::function<void(const std::string& gameID, RunVerdict)> record;
    // The short run report with the verdict picked.
    std::function<void(const std::string& gameID, RunVerdict)> openRunReport;
    // Refreshes the players' board and sends what is due; `done` on the main thread.
    std::function<void(std::function<void()> done)> refresh;
    std::function<void(const std::string& url)> openURL;
    std::function<void()> dismiss;

    // Over the model and the window; nothing is on the list for a demo model.
    static Calls of(const std::shared_ptr<AppModel>& model, LibraryUIState* ui);
  };

  // `views` may be null: the sheet then shows `games` as given.
  ReportGamesSheet(Calls calls, ViewStore* views, std::vector<GameItem> games = {},
                   QWidget* parent = nullptr);
  ~ReportGamesSheet() override;

  void apply(const std::vector<GameItem>& games);
  // What one tap on a verdict does.
  void choose(RunVerdict verdict, const GameItem& game, bool onList);

  const std::vector<ReportGameRow*>& rows() const { return rows_; }
  QScrollArea* list() const { return scroll_; }
  TextBlock* explainerText() const { return explainer_; }
  TextBlock* emptyText() const { return empty_; }
  QuietButton* howReportsWorkButton() const { return how_; }
  const std::map<std::string, RunVerdict>& answered() const { return answered_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void render();

  Calls calls_;
  std::vector<GameItem> games_;
  std::map<std::string, RunVerdict> answered_;
  TextBlock* explainer_ = nullptr;
  TextBlock* empty_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  std::vector<ReportGameRow*> rows_;
  std::vector<QWidget*> rules_;
  QuietButton* how_ = nullptr;
  bool refreshed_ = false;
};

}  // namespace ombrel
