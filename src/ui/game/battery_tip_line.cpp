/*
 * Shows the battery tip as a line with a painted icon, a text, a button that applies the preset
 * and a close button. apply() sets the tip and may be called repeatedly; once the tip is applied,
 * it starts a timer that dismisses the line after a delay. The close button, that timer and the
 * destructor all end in the dismiss call, and doneTimer_ tells whether the timed dismissal is
 * still owed.
 */
#include "ui/game/battery_tip_line.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "core/localizer.h"
#include "ui/kit/alert_presenter.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/page_card.h"
#include "ui/kit/symbols.h"
#include "ui/kit/text_block.h"
#include "ui/kit/tokens.h"

namespace ombrel {
namespace {

// Both rows indent past this width, which keeps the left edge free for the icon drawn in
// paintEvent().
constexpr int kIconWidth = static_cast<int>(Space::m);

}  // namespace

BatteryTipLine::Calls BatteryTipLine::callsOf(const GamePageCalls& page) {
  Calls calls;
  calls.apply = page.applyBatteryPreset;
  calls.dismiss = page.dismissBatteryTip;
  // The closures share ownership of the presenter, so it outlives the page's own pointer. Without
  // a presenter, after and post stay empty and the done state does not time out.
  if (const std::shared_ptr<AlertPresenter> alerts = page.alerts) {
    calls.after = [alerts](double seconds, std::function<void()> fire) {
      // Rounded to whole milliseconds: 1.5 seconds becomes 1500.
      return alerts->after(std::chrono::milliseconds(std::llround(seconds * 1000)),
                           std::move(fire));
    };
    calls.post = [alerts](std::function<void()> work) { alerts->post(std::move(work)); };
  }
  return calls;
}

BatteryTipLine::BatteryTipLine(Calls calls, QWidget* parent)
    : QWidget(parent),
      calls_(std::move(calls)),
      text_(new TextBlock({}, TextStyle{FontToken::from(Brand::smallFont), TextLevel::secondary,
                                        Brand::stoneColor},
                          this)),
      use_(new QuietButton(QString::fromStdString(BatteryTip::useTitle()),
                           QuietButtonStyle{false, 28}, this)),
      close_(new PageCardCloseButton(
          PageCardClose(localized("Don’t show again"), localized("Don’t show the battery tip again"),
                        [this] { dismissNow(); }),
          this)) {
  setObjectName("batteryTip");
  use_->setObjectName("useBatteryPreset");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(static_cast<int>(Space::xs));
  auto* row = new QHBoxLayout();
  row->setContentsMargins(kIconWidth + static_cast<int>(Space::xs), 0, 0, 0);
  row->setSpacing(static_cast<int>(Space::xs));
  row->addWidget(text_, 1);
  row->addWidget(close_, 0, Qt::AlignTop);
  column->addLayout(row);
  auto* useRow = new QHBoxLayout();
  useRow->setContentsMargins(static_cast<int>(Space::m + Space::xs), 0, 0, 0);
  useRow->addWidget(use_);
  useRow->addStretch(1);
  column->addLayout(useRow);
  connect(use_, &QAbstractButton::clicked, this, [this] {
    // Reads tip_ at the click, so one connection serves whichever game was applied last.
    if (calls_.apply) calls_.apply(tip_.gameID);
  });
}

BatteryTipLine::~BatteryTipLine() {
  // Leaving the done state early ends the offer at once; the model is told later, since the
  // line may go while the view store is publishing.
  if (doneTimer_ && calls_.dismiss && calls_.post) {
    doneTimer_.reset();
    // The call and the game id are copied, because the line no longer exists when the posted work
    // runs.
    auto dismiss = calls_.dismiss;
    calls_.post([dismiss, id = tip_.gameID] { dismiss(id); });
  }
}

// isHidden() reads the button's own flag, so the button is returned even before its page is on
// screen, and null once the tip is applied.
QuietButton* BatteryTipLine::useButton() const { return use_->isHidden() ? nullptr : use_; }

void BatteryTipLine::apply(const BatteryTip& tip, const std::string& title) {
  // A repeat with the same game and state must not restart the timer, or frequent updates would
  // keep pushing the dismissal back.
  const bool changed = !shown_ || tip.applied != tip_.applied || tip.gameID != tip_.gameID;
  shown_ = true;
  tip_ = tip;
  text_->setText(tip.applied ? BatteryTip::doneText(title) : BatteryTip::message());
  use_->setVisible(!tip.applied);
  use_->setAccessibleDescription(
      QString::fromStdString(localized("Sets %@ to the Battery preset from its next start", "",
                                       {title})));
  if (changed) {
    doneTimer_.reset();
    if (tip.applied && calls_.after)
      doneTimer_ = calls_.after(BatteryTip::doneDelay, [this] {
        doneTimer_.reset();
        dismissNow();
      });
  }
  // The icon is painted rather than a child widget, so a changed state needs a repaint of its own.
  update();
}

void BatteryTipLine::dismissNow() {
  // Clearing the timer first keeps the destructor from dismissing the same tip a second time.
  doneTimer_.reset();
  if (calls_.dismiss) calls_.dismiss(tip_.gameID);
}

void BatteryTipLine::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(qColor(tip_.applied ? Brand::vineColor : Brand::stoneColor));
  // Tied to the text's first baseline: with the text at y 0 and its baseline at 12, the box runs
  // from 1 to 15.
  const QRectF box(0, text_->y() + text_->firstBaseline() - 11, kIconWidth, 14);
  Symbols::draw(painter, tip_.applied ? "checkmark" : "battery.50percent", box, 12.0);
}

}  // namespace ombrel
