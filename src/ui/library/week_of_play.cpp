/*
 * Shows the play time of the last seven days as a button whose panel holds totals, a bar for each
 * day and the most played games. The button keeps the raw record and the titles, and recount turns
 * them into a week for the present time and time zone whenever inputs, clock or environment
 * change. Opening the panel hands it copies of that week, so the panel paints from its own data.
 * The bars, their labels and the hover test share one column geometry, and sizes given as hints
 * follow the same measures as the painting.
 */
#include "ui/library/week_of_play.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

#include "base/brand.h"
#include "core/localizer.h"
#include "model/app_model.h"
#include "model/view/facts_rows.h"
#include "model/view/view_state.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/floating_popovers.h"
#include "ui/kit/minute_clock.h"
#include "ui/kit/modifiers.h"
#include "ui/kit/symbols.h"
#include "ui/kit/text_block.h"
#include "ui/library/library_context.h"

namespace ombrel {

namespace {

const BrandColor warmGrey = Brand::stoneColor;

QString qs(const std::string& text) { return QString::fromStdString(text); }

QFont systemFont(double size, FontWeight weight = FontWeight::regular) {
  return qFont(FontToken{size, weight, FontDesign::standard});
}

// The largest font not below 0.8 of `font` in which the text fits the width.
QFont shrunkToFit(QFont font, const QString& text, double width) {
  const int full = font.pixelSize();
  // A 12-pixel font is tried at 12, 11 and 10, as 0.8 of it is 9.6, rounded up. If none fits, the
  // smallest comes back and the text can still be wider than asked, so a caller that needs a hard
  // limit has to cut the text as well.
  for (int size = full; size >= static_cast<int>(std::ceil(full * 0.8)); --size) {
    font.setPixelSize(size);
    if (QFontMetricsF(font).horizontalAdvance(text) <= width) return font;
  }
  return font;
}

// One of the panel's two totals: the value over its label.
class TotalsRow : public QWidget {
 public:
  TotalsRow(double week, double allTime, QWidget* parent) : QWidget(parent) {
    // Both totals live in this one widget, the week first. The accessible name below reads entries
    // 0 and 1 directly, so the list must keep at least two. Painted words can't be read by
    // assistive tools, which is why the name repeats them.
    tiles_ = {{localized("This week"), PlaytimeWords::localizedDurationText(week)},
              {localized("All time"), PlaytimeWords::localizedDurationText(allTime)}};
    setAccessibleName(qs(tiles_[0].label + ", " + tiles_[0].value + ". " + tiles_[1].label + ", " +
                         tiles_[1].value));
  }
  struct Tile {
    std::string label;
    std::string value;
  };
  const std::vector<Tile>& tiles() const { return tiles_; }
  QSize sizeHint() const override { return {PlayStatsPopover::width - 36, 46}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const bool contrast = Environment::of(this).highContrast();
    double x = 0;
    const QFont value = qFont(TextStep::title2.font());
    const QFont label = systemFont(12);
    for (const Tile& tile : tiles_) {
      const QFontMetricsF valueMetrics(value);
      // A tile is as wide as the wider of its two lines, so the next tile clears both.
      const double width = std::max(QFontMetricsF(label).horizontalAdvance(qs(tile.label)),
                                    valueMetrics.horizontalAdvance(qs(tile.value)));
      painter.setFont(shrunkToFit(value, qs(tile.value), this->width() - x));
      painter.setPen(qColor(Brand::creamColor));
      // The baseline comes from the full-size font even when the value was shrunk, so the two
      // values stay on one line whatever their sizes.
      painter.drawText(QPointF(x, valueMetrics.ascent()), qs(tile.value));
      painter.setFont(label);
      painter.setPen(qColor(TextLevel::tertiaryColor(contrast)));
      painter.drawText(QPointF(x, valueMetrics.height() + 2 + QFontMetricsF(label).ascent()),
                       qs(tile.label));
      x += width + Space::l;
    }
  }

 private:
  std::vector<Tile> tiles_;
};

// The most played games: a header over rows of title and time.
class MostPlayedBlock : public QWidget {
 public:
  static constexpr double rowHeight = 15;
  static constexpr double spacing = 6;

  MostPlayedBlock(std::vector<PlayWeekCopy::MostPlayedRow> rows, QWidget* parent)
      : QWidget(parent), rows_(std::move(rows)) {}
  QSize sizeHint() const override {
    // The added one is the header, and the last row has no gap after it: three games need 21 * 4 -
    // 6 = 78 points.
    const double height = (rowHeight + spacing) * static_cast<double>(rows_.size() + 1) - spacing;
    return {PlayStatsPopover::width - 36, static_cast<int>(std::ceil(height))};
  }
  const std::vector<PlayWeekCopy::MostPlayedRow>& rows() const { return rows_; }
  static std::string header() { return localized("Most played this week"); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setFont(systemFont(12, FontWeight::semibold));
    painter.setPen(qColor(Brand::creamColor, 0.88));
    painter.drawText(QRectF(0, 0, width(), rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     qs(header()));
    const QFont font = systemFont(12);
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    // The widest time is found before a row is drawn, because it sets the width left for the
    // titles. Each title is then cut at the same place and the times line up at the right edge.
    double durationWidth = 0;
    for (const auto& row : rows_)
      durationWidth = std::max(
          durationWidth,
          metrics.horizontalAdvance(qs(PlaytimeWords::localizedDurationText(row.seconds))));
    double y = rowHeight + spacing;
    for (const auto& row : rows_) {
      // In a very narrow panel the subtraction would go below zero, so the title gets no room
      // instead of a negative width.
      const double titleWidth = std::max(0.0, width() - durationWidth - Space::s);
      painter.setPen(qColor(Brand::creamColor, 0.88));
      painter.drawText(QRectF(0, y, titleWidth, rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                       metrics.elidedText(qs(row.title), Qt::ElideRight, titleWidth));
      painter.setPen(qColor(warmGrey));
      painter.drawText(QRectF(width() - durationWidth, y, durationWidth, rowHeight),
                       Qt::AlignRight | Qt::AlignVCenter,
                       qs(PlaytimeWords::localizedDurationText(row.seconds)));
      y += rowHeight + spacing;
    }
  }

 private:
  std::vector<PlayWeekCopy::MostPlayedRow> rows_;
};

class Divider : public QWidget {
 public:
  explicit Divider(QWidget* parent) : QWidget(parent) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), qColor(Color::hairline(false, Environment::of(this).highContrast())));
  }
};

}  // namespace

// PlayWeekBars.

PlayWeekBars::PlayWeekBars(std::vector<PlayWeek::Day> days, std::string timeZone, QWidget* parent)
    : QWidget(parent), days_(std::move(days)), timeZone_(std::move(timeZone)) {
  // Without tracking, Qt sends mouse moves only while a button is held, and hovering wouldn't
  // change the readout.
  setMouseTracking(true);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAccessibleName(qs(localized("Time played each day, the last 7 days")));
  // The chart is painted and has no child widgets to read out, so its content is given as a
  // sentence here.
  setAccessibleDescription(qs(PlayWeekCopy::summary(days_, timeZone_)));
}

// Decides between growing bars and bars at full height from the start. It is asked when the chart
// is shown, so a setting changed during a run doesn't stop that run.
bool PlayWeekBars::grows() const {
  const Environment environment = Environment::of(this);
  return !environment.reduceMotion() && !environment.demoScene();
}

void PlayWeekBars::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!grows()) {
    growth_ = 1;
    return;
  }
  // The bars grow once for each widget. Showing it again during or after the run leaves the growth
  // where it is, and so does a first show that had no motion, since that already set the growth to
  // 1.
  if (grow_ || growth_ >= 1) return;
  // One run that covers the last bar's delay; each bar maps it to its own stretch.
  grow_ = new QVariantAnimation(this);
  // Seven bars have six delays between them. paintEvent computes the same span to turn growth back
  // into seconds, so the two must change together or the last bar would stop short or finish
  // early.
  const double span = Motion::appear.duration + Motion::stagger * 6;
  grow_->setDuration(static_cast<int>(span * 1000));
  grow_->setStartValue(0.0);
  grow_->setEndValue(1.0);
  connect(grow_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    growth_ = value.toDouble();
    update();
  });
  grow_->start();
}

QSize PlayWeekBars::sizeHint() const {
  // The last 15 points are the readout line that paintEvent puts below the row, after the same
  // gap.
  return {PlayStatsPopover::width - 2 * PlayStatsPopover::inset,
          static_cast<int>(rowHeight + Space::xs + 15)};
}

// Gives the part of a column where its bar stands and where the pointer counts as over it. In a
// width of 246 seven columns are (246 - 36) / 7 = 30 wide and begin at 0, 36, 72 and so on; a zone
// narrower than its column is centred in it. No days give an empty rectangle, which also avoids
// dividing by zero.
QRectF PlayWeekBars::zone(std::size_t index) const {
  const double count = static_cast<double>(days_.size());
  if (count == 0) return {};
  const double column = (width() - 6 * (count - 1)) / count;
  const double zoneW = std::min(zoneWidth, column);
  const double x = static_cast<double>(index) * (column + 6) + (column - zoneW) / 2;
  return {x, 0, zoneW, barHeight};
}

// The zones have the full bar height, so a day with a short bar is as easy to point at as one with
// a tall bar. The gaps between zones and the labels below count as no day.
std::optional<std::size_t> PlayWeekBars::columnAt(const QPointF& point) const {
  for (std::size_t index = 0; index < days_.size(); ++index)
    if (zone(index).contains(point)) return index;
  return std::nullopt;
}

void PlayWeekBars::setHovered(std::optional<std::size_t> index) {
  // An index past the last day is treated as no hover, so the readout never gets a hovered day
  // that doesn't exist. An unchanged index ends the call on the next line, which spares a repaint
  // for each small mouse move.
  if (index && *index >= days_.size()) index.reset();
  if (index == hovered_) return;
  hovered_ = index;
  update();
}

std::string PlayWeekBars::readoutText() const {
  // With nothing hovered the readout is about the last day, today. Without days the index is -1,
  // and the signed type passes that on instead of wrapping round to a huge number.
  const std::ptrdiff_t index = hovered_ ? static_cast<std::ptrdiff_t>(*hovered_)
                                        : static_cast<std::ptrdiff_t>(days_.size()) - 1;
  return PlayWeekCopy::readout(days_, index, timeZone_);
}

void PlayWeekBars::mouseMoveEvent(QMouseEvent* event) { setHovered(columnAt(event->position())); }

void PlayWeekBars::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  setHovered(std::nullopt);
}

void PlayWeekBars::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool contrast = Environment::of(this).highContrast();
  // One scale serves the whole week, so heights can be compared between days.
  const double scale = PlayWeekChart::scale(days_);
  const double span = Motion::appear.duration + Motion::stagger * 6;
  const double count = static_cast<double>(days_.size());
  // This has to remain the formula used in zone, or the labels would drift away from their bars.
  const double column = count > 0 ? (width() - 6 * (count - 1)) / count : 0;
  for (std::size_t index = 0; index < days_.size(); ++index) {
    const PlayWeek::Day& day = days_[index];
    const bool today = index + 1 == days_.size();
    const bool hovered = hovered_ == index;
    const QRectF box = zone(index);
    if (const std::optional<double> full = PlayWeekChart::barHeightOf(day.seconds, scale)) {
      // This bar's part of the one growth run: it starts after its delay.
      const double start = Motion::stagger * static_cast<double>(index);
      const double local = std::clamp((growth_ * span - start) / Motion::appear.duration, 0.0, 1.0);
      const double height = *full * Motion::progress(local);
      // Hovering comes before being today: a hovered bar is fully cream, today's is slightly
      // weaker, and the others are grey, stronger in high contrast.
      const QColor fill = today || hovered ? qColor(Brand::creamColor, hovered ? 1 : 0.9)
                                           : qColor(warmGrey, contrast ? 0.85 : 0.55);
      QPainterPath bar;
      bar.addRoundedRect(QRectF(box.left(), box.bottom() - height, box.width(), height), 2.5, 2.5);
      painter.fillPath(bar, fill);
    } else {
      // A day for which the scale gives no height still gets a thin line at the foot, so its
      // column doesn't look missing. This line takes no part in the growth.
      painter.fillRect(QRectF(box.left(), box.bottom() - 2, box.width(), 2),
                       qColor(Color::hairline(true, contrast)));
    }
    const QString label = qs(PlayWeekCopy::dayLabel(day.date, today, timeZone_));
    // A label may use the whole column, which can be wider than the bar's zone, and shrinks only
    // when even that is too narrow.
    const QRectF labelBox(static_cast<double>(index) * (column + 6), barHeight + 6, column,
                          rowHeight - barHeight - 6);
    painter.setFont(shrunkToFit(systemFont(11, today ? FontWeight::medium : FontWeight::regular),
                                label, column));
    painter.setPen(today || hovered ? qColor(Brand::creamColor)
                                    : qColor(TextLevel::tertiaryColor(contrast)));
    painter.drawText(labelBox, Qt::AlignHCenter | Qt::AlignTop, label);
  }
  painter.setFont(systemFont(12));
  painter.setPen(qColor(warmGrey));
  painter.drawText(QRectF(0, rowHeight + Space::xs, width(), 15), Qt::AlignLeft | Qt::AlignVCenter,
                   qs(readoutText()));
}

// PlayStatsPopover.

PlayStatsPopover::PlayStatsPopover(PlayWeek week, std::map<std::string, std::string> titles,
                                   std::string timeZone, QWidget* parent)
    : PopoverPanel(width, parent), week_(std::move(week)) {
  setAccessibleName(qs(localized("Your week in games")));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(inset, inset, inset, inset);
  column->setSpacing(static_cast<int>(Space::s));
  // Each block is made a direct child of the panel, which texts depends on, as it looks through
  // the direct children alone.
  auto text = [this](std::string words, TextStyle style) {
    auto* block = new TextBlock(std::move(words), style, this);
    return block;
  };
  column->addWidget(text(
      localized("Your week in games"),
      TextStyle{Font::cardTitle, TextLevel::primary, Brand::creamColor, 0, 0, 0, false, true}));
  // An empty week shows one explanation and creates no totals or bars, so bars_ is set in the
  // other branch only.
  if (week_.isEmpty()) {
    column->addWidget(text(localized("Nothing played yet. Time you spend in games shows here, "
                                     "with a bar for each day."),
                           TextStyle{Font::bodyText, TextLevel::secondary}));
  } else {
    column->addWidget(new TotalsRow(week_.total, week_.allTime, this));
    column->addSpacing(static_cast<int>(Space::xxs));
    bars_ = new PlayWeekBars(week_.days, timeZone, this);
    column->addWidget(bars_);
    auto rows = PlayWeekCopy::mostPlayed(week_.games, titles, mostPlayedLimit);
    // Play from earlier can keep the panel from being empty while the last seven days have no
    // games to list. The totals and bars are still shown then, with this sentence in the list's
    // place.
    if (rows.empty())
      column->addWidget(text(localized("No play in the last 7 days."),
                             TextStyle{Font::detailText, TextLevel::tertiary}));
    else
      column->addWidget(new MostPlayedBlock(std::move(rows), this));
  }
  column->addWidget(new Divider(this));
  column->addWidget(
      text(localized("Counted while %@ is open. It stays on your computer.", {}, {Brand::name}),
           TextStyle{TextStep::caption.font(), TextLevel::tertiary}));
  setFixedWidth(width);
}

std::vector<std::string> PlayStatsPopover::texts() const {
  std::vector<std::string> out;
  // Children come in the order they were created, which here is the order from top to bottom. The
  // casts are dynamic_cast because the panel's local widget classes have no Q_OBJECT, which
  // qobject_cast needs.
  for (QObject* child : children()) {
    if (auto* block = dynamic_cast<TextBlock*>(child)) out.push_back(block->text());
    if (auto* totals = dynamic_cast<TotalsRow*>(child))
      for (const auto& tile : totals->tiles()) {
        out.push_back(tile.value);
        out.push_back(tile.label);
      }
    if (auto* bars = dynamic_cast<PlayWeekBars*>(child)) out.push_back(bars->readoutText());
    if (auto* list = dynamic_cast<MostPlayedBlock*>(child)) {
      out.push_back(MostPlayedBlock::header());
      for (const auto& row : list->rows()) {
        out.push_back(row.title);
        out.push_back(PlaytimeWords::localizedDurationText(row.seconds));
      }
    }
  }
  return out;
}

// PlayWeekButton.

PlayWeekButton::PlayWeekButton(LibraryContext& context, QWidget* parent)
    : KitButton(parent), context_(context) {
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAccessibleDescription(qs(localized("Shows your play time for the last 7 days")));
  tracker_ = tracksFloatingPopover(this, "playweek", false);
  connect(this, &QAbstractButton::clicked, this, [this] { setShowing(!showing_); });
  // The seven-day window moves on as time passes, so the total can change, and old days drop out,
  // without new play being recorded.
  if (std::shared_ptr<MinuteClock> clock = MinuteClock::shared().get())
    connect(clock.get(), &MinuteClock::ticked, this, [this] { recount(); });
  recount();
}

void PlayWeekButton::apply(const ViewState& state) {
  // Without a model the record is that of an empty Playtime, so the button shows an empty week
  // rather than keeping the last one.
  setInputs(PlayWeek::entries(context_.model ? context_.model->playtime.get() : Playtime{}),
            state.games);
}

void PlayWeekButton::setInputs(std::map<std::string, PlayWeek::Entry> record,
                               const std::vector<GameItem>& games) {
  std::map<std::string, std::string> titles;
  // The first row of an id names it.
  for (const GameItem& game : games) titles.emplace(game.id, game.title);
  // A state can arrive for reasons that have nothing to do with play time, and equal inputs then
  // cost no recount or repaint. The titles count as a change too, since the next panel takes them
  // from here.
  if (record == record_ && titles == titles_) return;
  record_ = std::move(record);
  titles_ = std::move(titles);
  recount();
}

void PlayWeekButton::setCompact(bool compact) {
  if (compact == compact_) return;
  compact_ = compact;
  recount();
}

void PlayWeekButton::setTimeZone(std::string timeZone) {
  // The zone decides where one day ends and the next begins, so the same record can fall into
  // other days and has to be counted again.
  timeZone_ = std::move(timeZone);
  recount();
}

// Worked out afresh from the current week, so size, tooltip, focus ring and painting agree on the
// form once recount has run.
bool PlayWeekButton::iconForm() const { return PlayWeekChart::iconForm(week_.total, compact_); }

std::string PlayWeekButton::labelText() const { return PlayWeekCopy::buttonLabel(week_.total); }

void PlayWeekButton::recount() {
  PlayWeek week(record_, environment().now(), timeZone_);
  // Compared before the new week is moved into place, as afterwards there would be nothing left to
  // compare with.
  const bool changed = !(week == week_);
  week_ = std::move(week);
  const QString label = qs(labelText());
  setText(label);
  setAccessibleName(label);
  // The icon form shows no words, so its tooltip carries the total; the other form already shows
  // it and explains what it counts.
  setToolTip(iconForm() ? label : qs(localized("Your play time for the last 7 days")));
  // Going compact can change the size while the week stays equal, so the size is checked as well.
  // The layout is asked again only after setText, because sizeHint measures the new text.
  if (changed || sizeHint() != size()) updateGeometry();
  update();
}

void PlayWeekButton::setShowing(bool showing) {
  if (showing == showing_) return;
  // The state is set before the window is opened or closed. If closing makes the window call back
  // into setShowing(false), that call finds nothing to change and returns, so the two can't chase
  // each other.
  showing_ = showing;
  tracker_->setOpen(showing_);
  if (showing_) {
    // The panel is made anew at every opening, so its bars grow again.
    auto* panel = new PlayStatsPopover(week_, titles_, timeZone_);
    // The window's callback might run after the button is gone; the QPointer is null by then and
    // the call is skipped.
    QPointer<PlayWeekButton> self(this);
    popup_.open(new PlayWeekPopoverWindow(
                    panel,
                    [self] {
                      if (self) self->setShowing(false);
                    },
                    this),
                this);
  } else {
    popup_.close();
  }
  update();
}

PlayStatsPopover* PlayWeekButton::popover() const {
  return popup_.window() ? popup_.window()->content() : nullptr;
}

QSize PlayWeekButton::sizeHint() const {
  if (iconForm()) return {28, 28};
  const QFontMetricsF metrics(qFont(TextStep::callout.font(FontWeight::regular)));
  // Icon, gap and text are measured as paintEvent lays them out and in the same font. The sum is
  // rounded up, so the end of the text isn't cut by a fraction of a point.
  const double width = IconSize::small.size() + Space::xs + metrics.horizontalAdvance(text());
  return {static_cast<int>(std::ceil(width)), 28};
}

KitShape PlayWeekButton::focusShape() const {
  if (iconForm()) return KitShape::circle(QRectF(rect()));
  return KitShape::rounded(QRectF(rect()), 3);
}

bool PlayWeekButton::hoverTarget(const ButtonState& state) const { return state.hover; }

bool PlayWeekButton::event(QEvent* event) {
  // A demo scene's fixed time changes which week this is.
  if (event->type() == Environment::changedEvent()) recount();
  return KitButton::event(event);
}

void PlayWeekButton::hideEvent(QHideEvent* event) {
  KitButton::hideEvent(event);
  // Only a hide made by the program closes the panel, such as leaving the page. One from the
  // window system, such as minimising, is spontaneous and leaves it open.
  if (!event->spontaneous()) setShowing(false);
}

void PlayWeekButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const ButtonState now = state();
  if (iconForm()) {
    BarIconButtonStyle iconStyle;
    iconStyle.active = showing_;
    const auto look = iconStyle.look(now);
    KitShape circle = KitShape::circle(QRectF(rect()));
    applyPress(
        painter, QRectF(rect()),
        pressLook(pressAmount(), look.pressScale, look.pressDim, environment().reduceMotion()));
    painter.fillPath(circle.path(), qColor(Brand::creamColor, look.discOpacity));
    if (look.ringOpacity > 0) {
      painter.setPen(QPen(qColor(Brand::creamColor, look.ringOpacity), 1));
      // Drawn half a point inwards, the one-point line stays within the widget instead of losing
      // its outer half at the edge.
      painter.drawPath(circle.inset(0.5).path());
    }
    painter.setPen(look.icon);
    Symbols::draw(painter, "chart.bar.fill", QRectF(rect()), IconSize::bar);
    return;
  }
  // While pressed the words only dim.
  painter.setOpacity(1 - (1 - Lift::pressedDim) * pressAmount());
  // High contrast counts as fully lit, so the words are cream at rest and hovering no longer
  // changes their colour. Otherwise each channel runs from grey at 0 to cream at 1.
  const double lit = std::max(hoverAmount(), now.highContrast ? 1.0 : 0.0);
  const QColor rest = qColor(warmGrey);
  const QColor cream = qColor(Brand::creamColor);
  const QColor colour =
      QColor::fromRgbF(static_cast<float>(rest.redF() + (cream.redF() - rest.redF()) * lit),
                       static_cast<float>(rest.greenF() + (cream.greenF() - rest.greenF()) * lit),
                       static_cast<float>(rest.blueF() + (cream.blueF() - rest.blueF()) * lit));
  painter.setPen(colour);
  const QFont font = qFont(TextStep::callout.font(FontWeight::regular));
  const QFontMetricsF metrics(font);
  // Centres the line from ascent to descent. In a height of 28 with ascent 12 and descent 4 the
  // baseline is at 18, leaving 6 points above and 6 below. The icon then stands on that same
  // baseline.
  const double baseline = (height() + metrics.ascent() - metrics.descent()) / 2;
  const double iconSize = IconSize::small.size();
  Symbols::draw(painter, "chart.bar.fill", QRectF(0, baseline - iconSize, iconSize, iconSize),
                IconSize::small);
  painter.setFont(font);
  painter.drawText(QPointF(iconSize + Space::xs, baseline), text());
}

}  // namespace ombrel
