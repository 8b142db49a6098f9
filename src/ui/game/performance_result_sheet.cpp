/*
 * Shows the numbers and the frame chart of a game's last recorded session, with the one before it
 * for comparison. build() makes the fixed frame of header, scrolling body and footer once;
 * rebuild() then refills the body from the found captures, the plots and the comparing flag, and
 * has to run after any of them changes. Live data arrives in two background steps: load() finds
 * the captures, captured() shows their numbers and starts reading the timelines, and plotted()
 * adds the chart. Results return through the application's event queue, so widgets are not touched
 * from the worker. The constructor with fixed captures skips the loading and fills everything in
 * beforehand.
 */
#include "ui/game/performance_result_sheet.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <thread>

#include "core/localizer.h"
#include "ui/game/frame_chart.h"
#include "ui/game/run_card_sheet.h"
#include "ui/game/synthetic_timeline.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/copy_button.h"
#include "ui/kit/sheet_chrome.h"
#include "ui/kit/sheet_scroll.h"
#include "ui/kit/text_block.h"
#include "ui/kit/tokens.h"

namespace ombrel {
namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// Digits of equal width keep the figures lined up from row to row.
TextStyle styled(const FontSpec& font, BrandColor color) {
  TextStyle style;
  style.font = FontToken::from(font);
  style.color = color;
  style.monospacedDigits = true;
  return style;
}

// The title is passed in English and localized here, so callers must not localize it first.
QuietButton* footerButton(const std::string& title, QWidget* parent) {
  QuietButtonStyle style;
  style.height = 32;
  return new QuietButton(qs(localized(title)), style, parent);
}

}  // namespace

// Touches no widget and no member, so load() can call it from a worker. The computer's description
// is filled in even when the game has no folders.
PerformanceResultSheet::Found PerformanceResultSheet::findCaptures(
    const PerformanceRecords& records, const std::string& gameID) {
  Found found;
  const auto folders = records.folders(gameID);
  if (!folders.empty()) found.current = records.capture(folders[0]);
  // The previous session is the second folder, whatever became of the first.
  if (folders.size() > 1) found.previous = records.capture(folders[1]);
  found.mac = PerformanceResult::macDescription(records.machine());
  return found;
}

PerformanceResultSheet::PerformanceResultSheet(Inputs inputs, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)) {
  build();
  rebuild();
  load();
}

// The captures and plots are set before build() and rebuild(), because build() already reads the
// session's date for the header and rebuild() draws the chart from the plots. load() is not
// called.
PerformanceResultSheet::PerformanceResultSheet(Inputs inputs, const Fixed& fixed, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)) {
  inputs_.demo = true;
  found_ = {fixed.current, fixed.previous, PerformanceResult::macDescription(fixed.mac)};
  // Comparing needs a previous capture, whatever the caller asked for.
  comparing_ = fixed.comparing && fixed.previous;
  // Captures given without any timeline are drawn from timelines made up from their
  // summaries; a form that brings one of its own keeps what it brings.
  const bool madeUp = !fixed.timeline.hasData() && !fixed.previousTimeline.hasData();
  // One answer covers both sessions: if either brings a timeline, the other stays as given, even
  // when empty, and is not made up.
  const auto drawn = [madeUp](const CaptureTimeline& given, const RecordedCapture& capture,
                              int seed) {
    return madeUp ? PerformanceDemo::timeline(capture.summary, seed) : given;
  };
  std::optional<std::pair<RecordedCapture, CaptureTimeline>> before;
  if (fixed.previous)
    before = std::pair{*fixed.previous, drawn(fixed.previousTimeline, *fixed.previous, 2)};
  plots_ = PerformanceResult::makePlots(fixed.current, drawn(fixed.timeline, fixed.current, 1),
                                        before);
  plotsLoaded_ = true;
  build();
  rebuild();
}

void PerformanceResultSheet::build() {
  setObjectName("performanceResultSheet");
  setFixedWidth(sheetWidth);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  detail_ = new TextBlock(localized("Measured with MangoHud while you played."),
                          styled(Brand::smallFont, Brand::stoneColor));
  auto* header = new SheetHeader(headerTitle().toStdString(), {nullptr, detail_}, this);
  // rebuild() finds the header by this name to renew its title, so the two must change together.
  header->setObjectName("performanceHeader");
  column->addWidget(header);

  body_ = new QWidget();
  // In a window shorter than the sheet, the numbers and the chart scroll above the footer.
  column->addWidget(new SheetScroll(body_, this));

  auto* leading = new QWidget();
  auto* buttons = new QHBoxLayout(leading);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(static_cast<int>(Space::s));
  copy_ = footerButton("Copy as Text", leading);
  files_ = footerButton("Show Files", leading);
  compare_ = footerButton("Compare with Previous", leading);
  for (QWidget* button : {static_cast<QWidget*>(copy_), static_cast<QWidget*>(files_),
                          static_cast<QWidget*>(compare_)})
    buttons->addWidget(button);
  connect(copy_, &KitButton::clicked, this, [this] { copyText(); });
  connect(files_, &KitButton::clicked, this, [this] { showFiles(); });
  connect(compare_, &KitButton::clicked, this, [this] { toggleComparing(); });
  auto* trailing = new QWidget();
  auto* end = new QHBoxLayout(trailing);
  end->setContentsMargins(0, 0, 0, 0);
  end->setSpacing(static_cast<int>(Space::s));
  share_ = footerButton("Share…", trailing);
  share_->setObjectName("performanceShare");
  share_->setToolTip(qs(localized("A picture of this session's numbers to save or share")).toHtmlEscaped());
  connect(share_, &KitButton::clicked, this, [this] {
    // The card is worked out again at the click, from the capture then held, and nothing opens
    // when there is none.
    if (const auto card = runCardContent())
      RunCardSheet::present(*card, inputs_.demo, RunCardSheet::liveCalls(inputs_.showFile), this);
  });
  end->addWidget(share_);
  end->addWidget(new SheetDoneButton(SheetDoneButton::defaultTitle, true, [this] {
    if (inputs_.dismiss) inputs_.dismiss();
  }));
  column->addWidget(new SheetFooter(leading, trailing, this));
}

// Empty when no frame was counted. rebuild() enables the share button by the same call, so the
// button and the card agree.
std::optional<RunCardContent> PerformanceResultSheet::runCardContent() const {
  if (!found_.current || found_.current->summary.frames < 1) return std::nullopt;
  const RecordedCapture& capture = *found_.current;
  RunCardContent::Numbers numbers;
  numbers.game = inputs_.title.value_or(localized("Game"));
  // True for a prefix only: "user:7" matches, "my-user:7" does not.
  numbers.userGame = inputs_.gameID.rfind("user:", 0) == 0;
  numbers.date = capture.date;
  numbers.average = capture.summary.avgFPS;
  // The 1% low is left unset when the summary has no per-frame data.
  if (capture.summary.perFrame) numbers.low = capture.summary.low1PctFPS;
  numbers.mac = inputs_.mac;
  numbers.engine = capture.engine;
  if (inputs_.demo) numbers.settings = std::vector<std::string>{};
  return RunCardContent::make(numbers);
}

void PerformanceResultSheet::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), qColor(Brand::panelColor));
}

// A given background function takes over the work entirely. Otherwise it runs on a detached thread
// that nothing waits for, so the work may outlive the sheet and must carry copies of what it needs
// rather than reach into it.
void PerformanceResultSheet::runInBackground(std::function<void()> work) {
  if (inputs_.background) {
    inputs_.background(std::move(work));
    return;
  }
  std::thread(std::move(work)).detach();
}

void PerformanceResultSheet::load() {
  // With nothing to read, the plots count as loaded at once, so that no placeholder waits for a
  // chart.
  if (inputs_.demo || !inputs_.records) {
    plotsLoaded_ = true;
    rebuild();
    return;
  }
  // The result comes back only while the sheet is still there.
  QPointer<PerformanceResultSheet> self(this);
  // The pointer to the sheet is tested inside the queued call, on the application's thread. The
  // call is posted to the application object because the sheet may be gone by the time the worker
  // ends.
  runInBackground([self, records = inputs_.records, gameID = inputs_.gameID] {
    Found found = findCaptures(*records, gameID);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, found = std::move(found)]() mutable {
          if (self) self->captured(std::move(found));
        },
        Qt::QueuedConnection);
  });
}

void PerformanceResultSheet::captured(Found found) {
  found_ = std::move(found);
  if (!found_.current) {
    plotsLoaded_ = true;
    rebuild();
    return;
  }
  // Shows the numbers before the slower part begins; the chart's place is held by a placeholder
  // until plotted() runs.
  rebuild();
  QPointer<PerformanceResultSheet> self(this);
  runInBackground([self, records = inputs_.records, current = *found_.current,
                   previous = found_.previous] {
    // A capture without a folder yields an empty timeline, and makePlots() still gets called with
    // it.
    const auto read = [&](const RecordedCapture& capture) {
      return capture.folder ? records->timeline(*capture.folder) : CaptureTimeline{};
    };
    std::optional<std::pair<RecordedCapture, CaptureTimeline>> before;
    if (previous) before = std::pair{*previous, read(*previous)};
    PerformanceResult::Plots plots = PerformanceResult::makePlots(current, read(current), before);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, plots = std::move(plots)]() mutable {
          if (self) self->plotted(std::move(plots));
        },
        Qt::QueuedConnection);
  });
}

void PerformanceResultSheet::plotted(PerformanceResult::Plots plots) {
  plots_ = std::move(plots);
  plotsLoaded_ = true;
  rebuild();
}

QString PerformanceResultSheet::headerTitle() const {
  // Before a capture is found the title is made without a date, which is why rebuild() sets it
  // again.
  return qs(PerformanceResult::headerTitle(
      inputs_.title, found_.current ? std::optional<Date>(found_.current->date) : std::nullopt));
}

std::vector<std::vector<QString>> PerformanceResultSheet::rows() const { return rows_; }
std::vector<QString> PerformanceResultSheet::notes() const { return notes_; }

void PerformanceResultSheet::toggleComparing() {
  // The same conditions enable the button in rebuild().
  if (!recorded() || !found_.previous) return;
  comparing_ = !comparing_;
  rebuild();
}

// Finding a capture is not enough: one with 0 frames is held in found_ but counts as not recorded.
bool PerformanceResultSheet::recorded() const {
  return found_.current && found_.current->summary.frames >= 1;
}

bool PerformanceResultSheet::copyText() {
  // Returns false with the clipboard untouched when there is nothing to report; otherwise the
  // result is that of the copy.
  if (!recorded()) return false;
  return Pasteboard::copy(
      PerformanceResult::reportText(*found_.current, inputs_.title.value_or("Game"), found_.mac));
}

void PerformanceResultSheet::showFiles() {
  // Made-up captures have no files to show, and a recorded one may come without a folder.
  if (inputs_.demo || !recorded() || !found_.current->folder || !inputs_.showFolder) return;
  inputs_.showFolder(*found_.current->folder);
}

void PerformanceResultSheet::rebuild() {
  using namespace PerformanceResult;
  if (auto* header = dynamic_cast<SheetHeader*>(findChild<QWidget*>("performanceHeader")))
    header->titleText()->setText(headerTitle().toStdString());
  // A widget takes a new layout only once the old one is gone. Deleting the layout leaves its
  // widgets alive, so they are removed separately below.
  delete body_->layout();
  for (QWidget* child : body_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    // deleteLater() acts once control is back in the event loop, so the old widgets are hidden now
    // to keep them from showing among the new ones.
    child->hide();
    child->deleteLater();
  }
  // The old chart is about to be deleted, and the paths without a chart must not leave a pointer
  // to it.
  chart_ = nullptr;
  rows_.clear();
  notes_.clear();

  auto* column = new QVBoxLayout(body_);
  column->setContentsMargins(static_cast<int>(Space::l), 0, static_cast<int>(Space::l),
                             static_cast<int>(Space::l));
  column->setSpacing(static_cast<int>(Space::l));

  // A session that counted no frames (MangoHud missing, the game gone at once) measured
  // nothing to copy, show, compare or share.
  const bool hasCurrent = recorded();
  detail_->setVisible(hasCurrent);
  copy_->setEnabled(hasCurrent);
  files_->setEnabled(hasCurrent);
  compare_->setEnabled(hasCurrent && found_.previous.has_value());
  if (share_) share_->setEnabled(runCardContent().has_value());
  compare_->setText(qs(localized(comparing_ ? "Hide Previous" : "Compare with Previous")));
  // The tooltip explains the disabled button and is cleared once there is a previous session.
  compare_->setToolTip(found_.previous
                           ? QString()
                           : qs(localized("This is the first recorded session of this game.")));

  if (!hasCurrent) {
    auto* none = new TextBlock(localized(found_.current
                                             ? "No frames were recorded in this game’s last session."
                                             : "No recorded session for this game yet."),
                               styled(Brand::bodyFont, Brand::stoneColor), body_);
    none->setObjectName("noSession");
    const bool said = found_.current && found_.current->note;
    // Standing alone, the line gets some height so the sheet does not shrink around it; with a
    // reason below, it takes just what it needs.
    none->setMinimumHeight(said ? 0 : 120);
    column->addWidget(none, 0, Qt::AlignHCenter);
    if (said) {
      // The recorder's own word on why, with what the player can install to record the game.
      auto* why = new TextBlock(localized(*found_.current->note), styled(Brand::bodyFont, Brand::stoneColor),
                                body_);
      why->setObjectName("noSessionReason");
      column->addWidget(why);
    }
    // rows_ and notes_ stay empty on this path, and chart_ stays null.
    return;
  }

  const RecordedCapture& current = *found_.current;
  const bool twoColumns = comparing_ && found_.previous.has_value();
  // Worked out even for a single column. The first label heads the current session's column and is
  // also used by the comparison note below the chart.
  const auto labels = sessionLabels(
      current, found_.previous ? std::optional<Date>(found_.previous->date) : std::nullopt);
  auto* grid = new QGridLayout();
  grid->setHorizontalSpacing(static_cast<int>(Space::l));
  grid->setVerticalSpacing(7);
  int row = 0;
  if (twoColumns) {
    const TextStyle tertiary = styled(Brand::smallFont, TextLevel::tertiaryColor(false));
    grid->addWidget(new TextBlock(labels.first, tertiary, body_), row, 1);
    grid->addWidget(new TextBlock(labels.second, tertiary, body_), row, 2);
    ++row;
  }
  // Adds one line to the grid and records the same texts in rows_: label and value, plus the
  // previous value while comparing. For instance, "Average" gives three entries when comparing and
  // two when not.
  const auto addRow = [&](const std::string& label, const std::string& now,
                          const std::optional<std::string>& before, bool span) {
    grid->addWidget(new TextBlock(localized(label), styled(Brand::bodyFont, Brand::stoneColor), body_),
                    row, 0);
    auto* value = new TextBlock(now, styled(Brand::bodyFont, Brand::creamColor), body_);
    grid->addWidget(value, row, 1, 1, span && twoColumns ? 2 : 1);
    std::vector<QString> shown{qs(localized(label)), qs(now)};
    if (twoColumns && before) {
      grid->addWidget(new TextBlock(*before, styled(Brand::bodyFont, Brand::stoneColor), body_), row, 2);
      shown.push_back(qs(*before));
    }
    rows_.push_back(std::move(shown));
    ++row;
  };
  const RecordedCapture* before = twoColumns ? &*found_.previous : nullptr;
  // Applies the text function to the previous capture, or gives nothing when not comparing, so the
  // functions never meet a missing capture.
  const auto of = [&](auto text) -> std::optional<std::string> {
    return before ? std::optional<std::string>(text(*before)) : std::nullopt;
  };
  addRow("Average", fpsText(current.summary.avgFPS),
         of([](const RecordedCapture& c) { return fpsText(c.summary.avgFPS); }), false);
  addRow("1% low", lowText(current.summary),
         of([](const RecordedCapture& c) { return lowText(c.summary); }), false);
  addRow("Stutters over 50 ms", stutterRateText(current.summary),
         of([](const RecordedCapture& c) { return stutterRateText(c.summary); }), false);
  addRow("Measured", measuredText(current.summary),
         of([](const RecordedCapture& c) { return measuredText(c.summary); }), false);
  // There is one description for both sessions, so the value spans both columns while comparing.
  addRow("Computer", found_.mac, std::nullopt, true);
  addRow("Engine", engineText(current), of([](const RecordedCapture& c) { return engineText(c); }),
         false);
  // The stretch goes to the first unused column: 3 with two sessions, since 0 to 2 are filled, or
  // 2 with one. The spare width gathers there and the values stay close to their labels.
  grid->setColumnStretch(twoColumns ? 3 : 2, 1);
  column->addLayout(grid);

  auto* chartColumn = new QVBoxLayout();
  chartColumn->setSpacing(static_cast<int>(Space::s));
  // Falls back to the single plot when no comparison could be drawn, and holds nothing while the
  // plots are still loading.
  const std::optional<FrameTimeline::Plot>& shown =
      comparing_ && plots_.compare ? plots_.compare : plots_.single;
  if (shown) {
    chart_ = new FrameTimelineChart(*shown, body_);
    // The caption under the chart wraps within the sheet's fixed width.
    chart_->setMinimumHeight(chart_->heightForWidth(sheetWidth - 2 * static_cast<int>(Space::l)));
    chartColumn->addWidget(chart_);
  } else if (!plotsLoaded_ && current.summary.frames >= 1) {
    // Keeps the chart's place while the plots load.
    auto* holder = new QWidget(body_);
    holder->setObjectName("chartPlaceholder");
    holder->setFixedHeight(FrameTimelineChart::chartHeight + 52);
    chartColumn->addWidget(holder);
  }
  // Waits for the plots, because what is missing from the comparison is not known before they are
  // loaded.
  if (comparing_ && plotsLoaded_ && found_.previous)
    if (const auto note = compareNote(plots_.missing, labels.first)) {
      chartColumn->addWidget(new TextBlock(*note, styled(Brand::smallFont, Brand::stoneColor), body_));
      notes_.push_back(qs(*note));
    }
  // Depends on the current session's summary alone, so it can appear before the chart does and
  // with or without a comparison.
  if (const auto note = leftOutNote(current.summary)) {
    chartColumn->addWidget(
        new TextBlock(*note, styled(Brand::smallFont, TextLevel::tertiaryColor(false)), body_));
    notes_.push_back(qs(*note));
  }
  column->addLayout(chartColumn);
}

}  // namespace ombrel
