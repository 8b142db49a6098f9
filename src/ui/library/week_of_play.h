// The week of play: the shelf's button with the week's play time (or a bare chart icon), the
// panel it opens with this week's and all-time totals, seven day bars and the most played
// games, and the chart itself. Read-only: nothing here calls the model.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ui/kit/kit_button.h"
#include "ui/kit/popover_frame.h"
#include "ui/library/week_of_play_copy.h"

class QVariantAnimation;

namespace ombrel {

class FloatingPopoverTracker;
class MinuteClock;
class TextBlock;
struct GameItem;
struct LibraryContext;
struct ViewState;

// Seven day bars over their labels, with the read-out of the hovered day (today otherwise).
class PlayWeekBars : public QWidget {
 public:
  static constexpr double barHeight = PlayWeekChart::barHeight;
  static constexpr double rowHeight = 106;
  static constexpr double zoneWidth = 34;

  PlayWeekBars(std::vector<PlayWeek::Day> days, std::string timeZone, QWidget* parent = nullptr);

  const std::vector<PlayWeek::Day>& days() const { return days_; }
  std::optional<std::size_t> hovered() const { return hovered_; }
  // Hovers a column as the pointer would; none leaves the chart.
  void setHovered(std::optional<std::size_t> index);
  std::string readoutText() const;
  // The bar zone of a column, in the chart's coordinates.
  QRectF zone(std::size_t index) const;
  // How far the bars have grown, 0 to 1.
  double growth() const { return growth_; }
  // Whether the bars grow in or stand at full height from the start.
  bool grows() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  std::optional<std::size_t> columnAt(const QPointF& point) const;

  std::vector<PlayWeek::Day> days_;
  std::string timeZone_;
  std::optional<std::size_t> hovered_;
  double growth_ = 0;
  QVariantAnimation* grow_ = nullptr;
};

// The week panel, 340 wide.
class PlayStatsPopover : public PopoverPanel {
 public:
  static constexpr int width = 340;
  static constexpr int inset = 18;
  static constexpr std::size_t mostPlayedLimit = 3;

  PlayStatsPopover(PlayWeek week, std::map<std::string, std::string> titles, std::string timeZone,
                   QWidget* parent = nullptr);

  const PlayWeek& week() const { return week_; }
  // The chart; null when nothing was ever played.
  PlayWeekBars* bars() const { return bars_; }
  // The texts of the panel, top to bottom.
  std::vector<std::string> texts() const;

 private:
  PlayWeek week_;
  PlayWeekBars* bars_ = nullptr;
};

// The popup that carries the panel under the button, its arrow pointing up.
using PlayWeekPopoverWindow = PopoverWindow<PlayStatsPopover>;

// The shelf's play time button. It counts the week anew at each render and each minute.
class PlayWeekButton : public KitButton {
  Q_OBJECT

 public:
  PlayWeekButton(LibraryContext& context, QWidget* parent = nullptr);

  // Reads the rows' titles and the model's play time.
  void apply(const ViewState& state);
  // The play record by game and the rows whose titles the panel lists.
  void setInputs(std::map<std::string, PlayWeek::Entry> record, const std::vector<GameItem>& games);
  void setCompact(bool compact);
  // The zone the days count in; the system's by default.
  void setTimeZone(std::string timeZone);

  bool compact() const { return compact_; }
  bool iconForm() const;
  const PlayWeek& week() const { return week_; }
  std::string labelText() const;
  const std::map<std::string, std::string>& titles() const { return titles_; }

  bool showing() const { return showing_; }
  void setShowing(bool showing);
  PlayStatsPopover* popover() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  KitShape focusShape() const override;
  bool hoverTarget(const ButtonState& state) const override;
  bool showsPress() const override { return false; }
  void paintEvent(QPaintEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void recount();

  LibraryContext& context_;
  std::map<std::string, PlayWeek::Entry> record_;
  std::map<std::string, std::string> titles_;
  bool compact_ = false;
  std::string timeZone_;
  PlayWeek week_;
  bool showing_ = false;
  FloatingPopoverTracker* tracker_;
  PopoverHolder<PlayWeekPopoverWindow> popup_;
};

}  // namespace ombrel
