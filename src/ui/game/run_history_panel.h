// The list of a game's recent runs that the last-run card's History button opens: when each
// ended, how long it lasted and what was measured, under a small bar chart of the average
// frame rate per run once three runs or more were measured. It only shows what it is given.
#pragma once

#include <QWidget>
#include <optional>
#include <vector>

#include "base/date.h"
#include "compat/game_page_facts.h"
#include "ui/kit/popover_frame.h"

namespace ombrel {

class TextBlock;

// One bar per run, oldest first; an absent entry is a run that measured no frame rate.
class RunTrendBars : public QWidget {
 public:
  struct Bar {
    QRectF rect;
    bool measured = false;
    bool newest = false;
  };
  static constexpr double maxBarWidth = 26;
  static constexpr double gap = 4;
  static constexpr double minHeight = 2;

  explicit RunTrendBars(std::vector<std::optional<double>> averages, QWidget* parent = nullptr);

  const std::vector<std::optional<double>>& averages() const { return averages_; }
  // The bars in a `size` area, standing on its bottom edge from the leading side.
  static std::vector<Bar> layout(const std::vector<std::optional<double>>& averages,
                                 QSizeF size);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<std::optional<double>> averages_;
};

class RunHistoryPanel : public PopoverPanel {
 public:
  static constexpr int width = 400;

  // `history` newest first, as the page's facts give it; day words counted from `now`.
  RunHistoryPanel(std::vector<LastRun> history, Date now, QWidget* parent = nullptr);

  TextBlock* titleText() const { return title_; }
  // Null below three measured runs.
  RunTrendBars* bars() const { return bars_; }
  QWidget* trend() const { return trend_; }
  // Each row's three texts, in the order shown.
  std::vector<std::vector<std::string>> rows() const;
  // Works the day words out again.
  void setNow(Date now);

 private:
  std::vector<LastRun> history_;
  TextBlock* title_ = nullptr;
  QWidget* trend_ = nullptr;
  RunTrendBars* bars_ = nullptr;
  std::vector<TextBlock*> when_;
  std::vector<std::vector<TextBlock*>> cells_;
};

using RunHistoryWindow = PopoverWindow<RunHistoryPanel>;

}  // namespace ombrel
