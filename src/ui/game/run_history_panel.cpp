/*
 * Builds the popover that lists a game's runs and paints the bars above them. The constructor
 * creates the widgets once from the stored history, adding the chart block only when averages come
 * back for it. It leaves the first column blank for setNow, which pairs history_ and cells_ by
 * index and so has to run after the rows exist. The bars work out their geometry afresh from the
 * averages on each paint, so a resize needs no extra step.
 */
#include "ui/game/run_history_panel.h"

#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "base/brand.h"
#include "core/localizer.h"
#include "model/view/facts_rows.h"
#include "ui/game/last_run_copy.h"
#include "ui/game/run_history_copy.h"
#include "ui/kit/environment.h"
#include "ui/kit/page_card.h"
#include "ui/kit/text_block.h"
#include "ui/kit/tokens.h"

namespace ombrel {
namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// The rule between the runs and the footnote.
class Hairline : public QWidget {
 public:
  explicit Hairline(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), qColor(Color::hairline(false, Environment::of(this).highContrast())));
  }
};

}  // namespace

RunTrendBars::RunTrendBars(std::vector<std::optional<double>> averages, QWidget* parent)
    : QWidget(parent), averages_(std::move(averages)) {
  setObjectName("runTrendBars");
  // Mouse events reach the widget behind the bars as if the bars were not there.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Scales bars to the highest finite average, so the best run fills the height. For averages 30,
// absent, 60 in a 100 by 40 area, top is 60 and (100 - 8) / 3 is about 30.7, capped to 26. The
// bars then start at x 0, 30 and 60 with heights 20, 2 and 40.
std::vector<RunTrendBars::Bar> RunTrendBars::layout(
    const std::vector<std::optional<double>>& averages, QSizeF size) {
  std::vector<Bar> bars;
  if (averages.empty()) return bars;
  double top = 0;
  for (const auto& value : averages)
    if (value && std::isfinite(*value)) top = std::max(top, *value);
  // No measured run, or only runs at 0: every bar keeps its least height.
  if (top <= 0) top = 1;
  const double count = static_cast<double>(averages.size());
  // The gaps come off the width before it is shared out. With very many runs they can exceed the
  // width, and the lower bound then gives 0 instead of a negative width.
  const double barWidth =
      std::clamp((size.width() - gap * (count - 1)) / count, 0.0, maxBarWidth);
  for (std::size_t i = 0; i < averages.size(); ++i) {
    Bar bar;
    bar.measured = averages[i].has_value();
    // Averages run oldest first, so the last entry is the newest run.
    bar.newest = i + 1 == averages.size();
    double height = minHeight;
    // A value that is not finite still counts as measured but keeps the least height, as does one
    // too small to show.
    if (bar.measured && std::isfinite(*averages[i]))
      height = std::max(minHeight, size.height() * *averages[i] / top);
    const double x = static_cast<double>(i) * (barWidth + gap);
    bar.rect = QRectF(x, size.height() - height, barWidth, height);
    bars.push_back(bar);
  }
  return bars;
}

void RunTrendBars::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool contrast = Environment::of(this).highContrast();
  for (const Bar& bar : layout(averages_, QSizeF(size()))) {
    if (!bar.measured) {
      painter.fillRect(bar.rect, qColor(Color::hairline(true, contrast)));
      continue;
    }
    QPainterPath shape;
    shape.addRoundedRect(bar.rect, 1.5, 1.5);
    painter.fillPath(shape, bar.newest ? qColor(Brand::creamColor, 0.9)
                                       : qColor(Brand::stoneColor, 0.55));
  }
  // Painted last so that the base line stays visible across the feet of the bars.
  painter.fillRect(QRectF(0, height() - 1, width(), 1), qColor(Color::hairline(false, contrast)));
}

RunHistoryPanel::RunHistoryPanel(std::vector<LastRun> history, Date now, QWidget* parent)
    : PopoverPanel(width, parent), history_(std::move(history)) {
  setObjectName("runHistoryPanel");
  setAccessibleName(qs(RunHistoryCopy::title(history_.size())));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(18, 18, 18, 18);
  column->setSpacing(static_cast<int>(Space::s));

  title_ = new TextBlock(RunHistoryCopy::title(history_.size()), cardHeading(), this);
  title_->setObjectName("runHistoryTitle");
  column->addWidget(title_);

  // Without averages trend_ and bars_ stay null, so users of their getters have to check them.
  if (const auto averages = RunHistory::frameRates(history_)) {
    trend_ = new QWidget(this);
    trend_->setObjectName("runHistoryTrend");
    auto* block = new QVBoxLayout(trend_);
    block->setContentsMargins(0, 0, 0, static_cast<int>(Space::xxs));
    block->setSpacing(6);
    bars_ = new RunTrendBars(*averages, trend_);
    bars_->setFixedHeight(40);
    block->addWidget(bars_);
    auto* caption = new TextBlock(localized(RunHistoryCopy::caption), cardFootnote(), trend_);
    block->addWidget(caption);
    trend_->setAccessibleName(qs(localized(RunHistoryCopy::caption)));
    // The bars are only painted, so their values are given to assistive technology as text here.
    trend_->setAccessibleDescription(qs(RunHistoryCopy::barsValue(*averages)));
    column->addWidget(trend_);
  }

  auto* grid = new QGridLayout();
  grid->setHorizontalSpacing(static_cast<int>(Space::s));
  grid->setVerticalSpacing(7);
  TextStyle cell;
  cell.font = FontToken::from(Brand::smallFont);
  cell.monospacedDigits = true;
  for (std::size_t i = 0; i < history_.size(); ++i) {
    const LastRun& run = history_[i];
    TextStyle when = cell;
    when.color = BrandColor::fromHex(Brand::creamColor.hex, 0.88);
    TextStyle length = cell;
    length.color = Brand::stoneColor;
    const std::optional<std::string> measured = RunHistoryCopy::row(run.frames);
    TextStyle numbers = cell;
    if (measured)
      numbers.color = Brand::stoneColor;
    else
      numbers.level = TextLevel::tertiary;
    // The panel owns these blocks as their parent; cells_ only points at them. The first text is
    // empty because it depends on the current day.
    std::vector<TextBlock*> row{
        new TextBlock({}, when, this),
        new TextBlock(PlaytimeWords::localizedDurationText(run.duration()), length, this),
        new TextBlock(measured.value_or(localized(RunHistoryCopy::notMeasured)), numbers, this)};
    const int r = static_cast<int>(i);
    for (int c = 0; c < 3; ++c) {
      row[static_cast<std::size_t>(c)]->setObjectName(QString("runHistoryCell%1_%2").arg(r).arg(c));
      grid->addWidget(row[static_cast<std::size_t>(c)], r, c, Qt::AlignLeft | Qt::AlignTop);
    }
    // Moved only after the grid loop has used the row. One entry per run, in history_ order, is
    // what setNow depends on.
    cells_.push_back(std::move(row));
  }
  // The measurements column takes the spare width, which keeps the day and the length close
  // together.
  grid->setColumnStretch(2, 1);
  column->addLayout(grid);

  column->addWidget(new Hairline(this));
  column->addWidget(new TextBlock(localized(LastRunPanelCopy::measured), cardFootnote(), this));
  setNow(now);
}

void RunHistoryPanel::setNow(Date now) {
  for (std::size_t i = 0; i < history_.size(); ++i)
    cells_[i][0]->setText(FactsRows::dayWord(history_[i].ended, now));
}

std::vector<std::vector<std::string>> RunHistoryPanel::rows() const {
  std::vector<std::vector<std::string>> texts;
  for (const auto& row : cells_) {
    std::vector<std::string> line;
    for (const TextBlock* cell : row) line.push_back(cell->text());
    texts.push_back(std::move(line));
  }
  return texts;
}

}  // namespace ombrel
