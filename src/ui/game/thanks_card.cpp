#include "ui/game/thanks_card.h"

#include <QTimer>
#include <QVBoxLayout>

#include "ui/game/thanks_copy.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/page_card.h"
#include "ui/kit/spinner.h"
#include "ui/kit/symbol_mark.h"
#include "ui/kit/text_block.h"
#include "ui/kit/tokens.h"

namespace ombrel {
namespace {

using Phase = PlayerReports::Thanks::Phase;

QString qs(const std::string& text) { return QString::fromStdString(text); }


}  // namespace

RunThanksCard::RunThanksCard(Inputs inputs, Calls calls, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)), calls_(std::move(calls)) {
  setObjectName("runThanksCard");
  const PlayerReports::Thanks& thanks = inputs_.thanks;
  const std::string status = ThanksCopy::statusLine(thanks.phase);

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
      holder->setContentsMargins(1, 1, 1, 2);
      holder->addWidget(new Spinner(spin, frame));
      icon = frame;
      break;
    }
    case Phase::sent:
      symbol_ = "checkmark.circle.fill";
      icon = new SymbolMark(symbol_, 18, Brand::vineColor, nullptr, QSize(18, 19));
      break;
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
    connect(button, &QAbstractButton::clicked, this, [this] {
      using Sheet = LibraryUIState::Sheet;
      if (calls_.show)
        calls_.show(Sheet{Sheet::RunReport{inputs_.thanks.gameID, inputs_.thanks.verdict, "", false}});
    });
    column->addWidget(button, 0, Qt::AlignLeft);
    addNote_ = button;
  }
  const bool empty = !detail_ && !undo_ && !addNote_;

  PageCard::Options options;
  options.title = status;
  options.maxWidth = inputs_.compact ? PageCardSize::wide : PageCardSize::regular;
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
  card_ = new PageCard(std::move(options), content, icon, {}, this);
  card_->surface(PageCardSurface::raised);
  setAccessibleName(qs(status));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(card_);
}

// The owner's calls may be gone by now: only the wait stops.
RunThanksCard::~RunThanksCard() { endSentWait(false); }

void RunThanksCard::handOver() { endSentWait(false); }

void RunThanksCard::leave() { endSentWait(true); }

void RunThanksCard::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (started_) return;
  started_ = true;
  startPhase();
}

// Leaving the screen while the thank-you shows ends it. The page hides and shows its slots
// while it lays itself out, so only a card still hidden once that is over has left.
void RunThanksCard::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (!sentWait_) return;
  QTimer::singleShot(0, this, [this] {
    if (!isVisible()) endSentWait(true);
  });
}

void RunThanksCard::startPhase() {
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

void RunThanksCard::endSentWait(bool dismiss) {
  if (!sentWait_) return;
  std::stop_source wait = *std::exchange(sentWait_, std::nullopt);
  wait.request_stop();
  if (dismiss && calls_.dismiss) calls_.dismiss(inputs_.thanks.reportID);
}

void RunThanksCard::undo() {
  if (!calls_.undo) return;
  const std::optional<RunReport> report = calls_.undo(inputs_.thanks.reportID);
  if (!report || !inputs_.thanks.reopens || !calls_.show) return;
  using Sheet = LibraryUIState::Sheet;
  calls_.show(Sheet{Sheet::RunReport{report->context.gameID, report->verdict, report->note,
                                     report->withLogs}});
}

}  // namespace ombrel
