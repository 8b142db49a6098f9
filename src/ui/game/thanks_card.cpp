/*
 * Shows one answer's way to the players' list as a card that is rebuilt, not edited, when its
 * inputs differ. build() makes the page card from inputs_, apply() swaps it in under a fading
 * picture of the old one, and startPhase() does the phase's work once the card shows.
 * startedPhase_ ties these together: it is empty until the first show, so no fade and no checkmark
 * motion runs before then. What reaches beyond the card goes through the owner's calls, which are
 * checked for being unset.
 */
#include "ui/game/thanks_card.h"

#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/game/thanks_copy.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/decorative.h"
#include "ui/kit/environment.h"
#include "ui/kit/motion_value.h"
#include "ui/kit/page_card.h"
#include "ui/kit/spinner.h"
#include "ui/kit/symbol_mark.h"
#include "ui/kit/symbols.h"
#include "ui/kit/text_block.h"
#include "ui/kit/tokens.h"

namespace ombrel {
namespace {

using Phase = PlayerReports::Thanks::Phase;

QString qs(const std::string& text) { return QString::fromStdString(text); }

// The sent checkmark, which fades in as it grows into place.
class AppearingMark : public QWidget {
 public:
  // The value starts at 1, so the mark is drawn in full unless build() sets it back to 0 for its
  // motion.
  AppearingMark(std::string symbol, double size, BrandColor color)
      : symbol_(std::move(symbol)), size_(size), color_(color), shown_(new MotionValue(1, this)) {
    markDecorative(this);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(18, 19);
    connect(shown_, &MotionValue::valueChanged, this, [this] { update(); });
  }
  MotionValue* shown() const { return shown_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    const RunThanksCard::MarkLook look = RunThanksCard::markLook(shown_->value());
    if (look.opacity <= 0) return;
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.setOpacity(look.opacity);
    const QPointF middle = QRectF(rect()).center();
    // Moving to the middle and back around the scaling keeps the mark centred; scaling alone would
    // make it grow from the top left corner.
    painter.translate(middle);
    painter.scale(look.scale, look.scale);
    painter.translate(-middle);
    painter.setPen(qColor(color_));
    Symbols::draw(painter, symbol_, QRectF(rect()), size_);
  }

 private:
  std::string symbol_;
  double size_;
  BrandColor color_;
  MotionValue* shown_;
};

// The card as it looked before a change of phase, laid over the new one and fading away, so
// the one turns into the other. It takes no pointer: the new card works at once.
class FadingPicture : public QWidget {
 public:
  FadingPicture(MotionValue* shown, QWidget* parent) : QWidget(parent), shown_(shown) {
    setObjectName("runThanksBefore");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    markDecorative(this);
    hide();
    connect(shown_, &MotionValue::valueChanged, this, [this](double value) {
      // The end of the fade lets the picture go, which also hides this widget.
      if (value >= 1) setPicture({});
      update();
    });
  }
  void setPicture(QPixmap picture) {
    picture_ = std::move(picture);
    follow();
    // Shown and hidden from a change of the model, never from a pointer or focus event.
    setVisible(!picture_.isNull());
  }
  // No layout places this widget, so it takes the card's size here, when a picture is set and
  // again at each resize of the card.
  void follow() {
    if (QWidget* host = parentWidget()) setGeometry(host->rect());
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (picture_.isNull()) return;
    QPainter painter(this);
    // The reverse of the progress: at 0.25 the old look is still drawn at 0.75.
    painter.setOpacity(1 - std::clamp(shown_->value(), 0.0, 1.0));
    painter.drawPixmap(QPointF(0, 0), picture_);
  }

 private:
  MotionValue* shown_;
  QPixmap picture_;
};

}  // namespace

// The first card is built without motion, and its phase's work waits for showEvent().
RunThanksCard::RunThanksCard(Inputs inputs, Calls calls, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)), calls_(std::move(calls)) {
  setObjectName("runThanksCard");
  phaseShown_ = new MotionValue(1, this);
  card_ = build(false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(card_);
  fading_ = new FadingPicture(phaseShown_, this);
}

// Reads inputs_, so apply() must store the new ones first. The pointers into the previous card are
// cleared at the start, because a phase fills only some of them and the old widgets are about to
// go. The caller puts the returned card in the layout.
PageCard* RunThanksCard::build(bool appear) {
  const PlayerReports::Thanks& thanks = inputs_.thanks;
  const std::string status = ThanksCopy::statusLine(thanks.phase);
  symbol_.clear();
  markShown_ = nullptr;
  detail_ = nullptr;
  undo_ = nullptr;
  addNote_ = nullptr;

  QWidget* icon = nullptr;
  switch (thanks.phase) {
    case Phase::waiting:
      symbol_ = "clock";
      icon = new SymbolMark(symbol_, 15, Brand::stoneColor, nullptr, QSize(18, 19));
      break;
    case Phase::sending: {
      Spinner::Options spin;
      spin.size = 16;
      spin.track = true;
      auto* frame = new QWidget();
      frame->setFixedSize(18, 19);
      auto* holder = new QVBoxLayout(frame);
      // The margins leave 16 by 16 of the 18 by 19 frame for the spinner, so the icon takes the
      // same room as in the other phases.
      holder->setContentsMargins(1, 1, 1, 2);
      holder->addWidget(new Spinner(spin, frame));
      icon = frame;
      break;
    }
    case Phase::sent: {
      symbol_ = "checkmark.circle.fill";
      auto* mark = new AppearingMark(symbol_, 18, Brand::vineColor);
      markShown_ = mark->shown();
      if (appear) {
        markShown_->jumpTo(0);
        markShown_->animateTo(1, Motion::standard, Environment::of(this).reduceMotion());
      }
      icon = mark;
      break;
    }
    case Phase::queued:
    case Phase::refused:
      symbol_ = "clock.arrow.circlepath";
      icon = new SymbolMark(symbol_, 15, Brand::stoneColor, nullptr, QSize(18, 19));
      break;
  }

  auto* content = new QWidget();
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(int(Space::xxs));
  if (const auto line = ThanksCopy::detailLine(thanks, inputs_.board)) {
    detail_ = new TextBlock(*line, cardDetail(), content);
    detail_->setObjectName("runThanksDetail");
    column->addWidget(detail_);
  }
  QuietButtonStyle style;
  style.height = 28;
  if (thanks.phase == Phase::waiting) {
    auto* button = new QuietButton(qs(ThanksCopy::undoTitle()), style, content);
    button->setObjectName("runThanksUndo");
    button->setAccessibleDescription(qs(ThanksCopy::undoHint()));
    connect(button, &QAbstractButton::clicked, this, [this] { undo(); });
    column->addWidget(button, 0, Qt::AlignLeft);
    undo_ = button;
  }
  if (thanks.phase == Phase::sent && !inputs_.compact) {
    auto* button = new QuietButton(qs(ThanksCopy::addNoteTitle()), style, content);
    button->setObjectName("runThanksAddNote");
    // Reads inputs_ at the click, not when the button was made. The sheet starts from the same
    // verdict with an empty note and without logs.
    connect(button, &QAbstractButton::clicked, this, [this] {
      using Sheet = LibraryUIState::Sheet;
      if (calls_.show)
        calls_.show(Sheet{Sheet::RunReport{inputs_.thanks.gameID, inputs_.thanks.verdict, "", false}});
    });
    column->addWidget(button, 0, Qt::AlignLeft);
    addNote_ = button;
  }
  // True while sending, which has neither a line nor a button, and in a compact sent card when
  // neither the players line nor the logs are known.
  const bool empty = !detail_ && !undo_ && !addNote_;

  PageCard::Options options;
  options.title = status;
  options.maxWidth = inputs_.compact ? PageCardSize::wide : PageCardSize::regular;
  // While waiting there is no close button; Undo is the card's only control.
  if (thanks.phase != Phase::waiting) {
    const std::string close = ThanksCopy::closeTitle();
    options.close = PageCardClose(close, close, [this] {
      if (calls_.dismiss) calls_.dismiss(inputs_.thanks.reportID);
    });
  }
  if (empty) {
    delete content;
    content = nullptr;
  }
  auto* made = new PageCard(std::move(options), content, icon, {}, this);
  made->surface(PageCardSurface::raised);
  setAccessibleName(qs(status));
  return made;
}

// Progress 0.5 gives opacity 0.5 and scale 0.8; values outside 0 to 1 count as the nearer end.
RunThanksCard::MarkLook RunThanksCard::markLook(double progress) {
  const double p = std::clamp(progress, 0.0, 1.0);
  return {p, 0.6 + 0.4 * p};
}

// The order matters: the phases are compared and the old card is pictured before inputs_ is
// replaced, and the new card is built from inputs_ after that. Equal inputs change nothing, so a
// running fade or wait goes on undisturbed.
void RunThanksCard::apply(Inputs inputs) {
  if (inputs.thanks == inputs_.thanks && inputs.board == inputs_.board &&
      inputs.compact == inputs_.compact)
    return;
  const bool phaseChanged = inputs.thanks.phase != inputs_.thanks.phase;
  // A card that has been on screen turns into the new phase, even while the page has its slot
  // hidden for a moment to lay itself out.
  const bool onScreen = startedPhase_.has_value();
  QPixmap before;
  if (phaseChanged && onScreen) before = card_->grab();
  // Stops the old phase's wait without dismissing, so that its timer does not clear a note that
  // has moved on.
  if (phaseChanged) endSentWait(false);
  inputs_ = std::move(inputs);
  // build() runs before the exchange, so `old` is the card still in the layout and card_ is
  // already its successor.
  PageCard* old = std::exchange(card_, build(phaseChanged && onScreen));
  // The layout hands back the old card's item, which is ours to delete.
  delete layout()->replaceWidget(old, card_);
  old->hide();
  // Deleted later because the change may come from a click inside the old card, whose button must
  // outlive its own handler.
  old->deleteLater();
  if (isVisible()) card_->show();
  if (phaseChanged && onScreen) {
    auto* fade = static_cast<FadingPicture*>(fading_);
    fade->setPicture(before);
    // The new card was created after the picture's widget and would otherwise lie on top of it.
    fade->raise();
    phaseShown_->jumpTo(0);
    phaseShown_->animateTo(1, Motion::standard, Environment::of(this).reduceMotion());
    // When no animation is running after animateTo(), the picture is dropped here so that the old
    // look does not stay over the card.
    if (!phaseShown_->animating()) fade->setPicture({});
    // A hidden card leaves startedPhase_ at the old phase, so showEvent() starts the new one when
    // the card is back.
    if (isVisible()) startPhase();
  }
}

void RunThanksCard::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  static_cast<FadingPicture*>(fading_)->follow();
}

// The owner's calls may be gone by now: only the wait stops.
RunThanksCard::~RunThanksCard() { endSentWait(false); }

void RunThanksCard::handOver() { endSentWait(false); }

void RunThanksCard::leave() { endSentWait(true); }

void RunThanksCard::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Each phase's work once, when the card shows in it.
  if (startedPhase_ == inputs_.thanks.phase) return;
  startPhase();
}

// Leaving the screen while the thank-you shows ends it. The page hides and shows its slots
// while it lays itself out, so only a card still hidden once that is over has left.
void RunThanksCard::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (!sentWait_) return;
  // A delay of zero runs this once control is back in the event loop. With the card as context,
  // the call is dropped if the card is deleted first.
  QTimer::singleShot(0, this, [this] {
    if (!isVisible()) endSentWait(true);
  });
}

void RunThanksCard::startPhase() {
  // Recorded before the work, so a show event that arrives during it does not start the phase
  // twice.
  startedPhase_ = inputs_.thanks.phase;
  const std::string status = ThanksCopy::statusLine(inputs_.thanks.phase);
  switch (inputs_.thanks.phase) {
    case Phase::waiting:
      if (calls_.announce) calls_.announce(status);
      // Qt has no focus for screen readers alone: the keyboard focus goes to Undo too.
      if (undo_) undo_->setFocus(Qt::OtherFocusReason);
      break;
    case Phase::sent: {
      if (calls_.announce) calls_.announce(status);
      if (!calls_.after) break;
      std::stop_source stop;
      // Copies of a stop source share one state, so a stop asked through sentWait_ reaches the
      // token handed over below.
      sentWait_ = stop;
      calls_.after(std::chrono::duration_cast<std::chrono::milliseconds>(sentShown),
                   stop.get_token(),
                   [dismiss = calls_.dismiss, id = inputs_.thanks.reportID] {
                     if (dismiss) dismiss(id);
                   });
      break;
    }
    case Phase::sending:
    case Phase::queued:
    case Phase::refused:
      break;
  }
}

// Without a wait this does nothing, so leave() dismisses only a thank-you whose wait was started.
// The wait is taken out of the member before dismiss is called, so a call that leads back here
// finds none and returns.
void RunThanksCard::endSentWait(bool dismiss) {
  if (!sentWait_) return;
  std::stop_source wait = *std::exchange(sentWait_, std::nullopt);
  wait.request_stop();
  if (dismiss && calls_.dismiss) calls_.dismiss(inputs_.thanks.reportID);
}

void RunThanksCard::undo() {
  if (!calls_.undo) return;
  const std::optional<RunReport> report = calls_.undo(inputs_.thanks.reportID);
  // Without a report nothing was taken back, so no sheet opens. Otherwise the sheet gets the
  // report's own verdict, note and choice about logs, provided the answer is marked to reopen.
  if (!report || !inputs_.thanks.reopens || !calls_.show) return;
  using Sheet = LibraryUIState::Sheet;
  calls_.show(Sheet{Sheet::RunReport{report->context.gameID, report->verdict, report->note,
                                     report->withLogs}});
}

}  // namespace ombrel
