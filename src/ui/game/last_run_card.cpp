/*
 * Builds one of two forms of the card from a fixed set of inputs and afterwards changes only the
 * text that depends on the clock. The constructor lays out the parts, leaving the pointers of
 * absent ones null, and refresh() then fills the played line; it runs again on showing and,
 * without a fixed demo moment, on each tick of the shared minute clock. The same moment is passed
 * on to an open history window. The buttons and the context menu lead to the same share action.
 */
#include "ui/game/last_run_card.h"

#include "ui/game/run_card_sheet.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "core/app_phrase.h"
#include "core/localizer.h"
#include "service/device_label.h"
#include "ui/game/players_line.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/copy_button.h"
#include "ui/kit/minute_clock.h"
#include "ui/kit/page_card.h"
#include "ui/kit/plain_button.h"
#include "ui/kit/text_block.h"
#include "ui/kit/tokens.h"

namespace ombrel {
namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// Kept untranslated and localized at use, so menuEntries() and makeMenu() show the same wording.
const char* const copyEntry = "Copy Run Details";
const char* const shareEntry = "Share Run Card…";

// The 1-point rule above the warm-up block.
class Rule : public QWidget {
 public:
  explicit Rule(QWidget* parent) : QWidget(parent) {
    // The line is drawn at a height of Space::xs, which leaves that much room above and below it.
    setFixedHeight(1 + 2 * static_cast<int>(Space::xs));
    setAccessibleName({});
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(QRectF(0, Space::xs, width(), 1),
                     qColor(Color::hairline(false, Environment::of(this).highContrast())));
  }
};

}  // namespace

// The body reads inputs_ and tips_, since the parameters have already been moved from.
LastRunCard::LastRunCard(Inputs inputs, TipDismissal tips, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)), tips_(std::move(tips)) {
  setObjectName("lastRunCard");
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);

  // Empty when the run has no frame data or the data yields no sentence; either way the figures
  // below are left out.
  const std::optional<std::string> numbers =
      inputs_.run.frames ? LastRunCopy::numbers(*inputs_.run.frames) : std::nullopt;
  auto* content = new QWidget();
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  TextStyle body = cardBody();
  // Digits of equal width keep the line from shifting when a refresh changes a number.
  body.monospacedDigits = true;
  // Starts empty; refresh() at the end of the constructor gives it its text.
  played_ = new TextBlock({}, body, content);
  played_->setObjectName("lastRunPlayed");
  if (inputs_.compact) {
    auto* row = new QHBoxLayout();
    row->setSpacing(static_cast<int>(Space::s));
    row->addWidget(played_, 1);
    // In the compact form the buttons are part of the row's layout, so placeButtons() has nothing
    // to do there.
    if (QWidget* group = makeButtons()) {
      group->setParent(content);
      row->addWidget(group, 0, Qt::AlignTop);
    }
    column->addLayout(row);
  } else {
    column->addWidget(played_);
  }

  PageCard::Options options;
  if (inputs_.compact) {
    options.maxWidth = PageCardSize::wide;
    options.alignment = PageCard::Alignment::center;
    // The compact form has no separate figures, as refresh() adds the numbers to the played line,
    // so the explanation of how they were measured hangs on that line.
    if (numbers) played_->setToolTip(qs(localized(LastRunPanelCopy::measured)));
  } else {
    options.title = localized("Last run");
    if (numbers) {
      auto* figures = new QWidget(content);
      figures->setObjectName("lastRunNumbers");
      auto* lines = new QVBoxLayout(figures);
      lines->setContentsMargins(0, static_cast<int>(Space::xs), 0, 0);
      lines->setSpacing(static_cast<int>(Space::xxs));
      TextStyle big;
      big.font = FontToken{22, FontWeight::semibold, FontDesign::serif};
      big.monospacedDigits = true;
      // The average is read without a test, so LastRunCopy must give one whenever it gives a
      // numbers sentence.
      average_ = new TextBlock(*LastRunCopy::average(*inputs_.run.frames), big, figures);
      average_->setObjectName("lastRunAverage");
      lines->addWidget(average_);
      const auto parts = LastRunCopy::details(*inputs_.run.frames);
      if (!parts.empty()) {
        TextStyle detail = cardDetail();
        detail.monospacedDigits = true;
        details_ = new TextBlock(LastRunCopy::sentence(parts), detail, figures);
        details_->setObjectName("lastRunDetails");
        lines->addWidget(details_);
      }
      const QString measured = qs(localized(LastRunPanelCopy::measured));
      figures->setToolTip(measured);
      // The group carries the whole numbers sentence as its name, so assistive tools can read the
      // figures as one statement.
      figures->setAccessibleName(qs(*numbers));
      figures->setAccessibleDescription(measured);
      column->addWidget(figures);
    }
    // The spacing is added only together with the sparkline, so a card without a trend has no
    // empty gap.
    if (const auto averages = RunHistory::frameRates(inputs_.history)) {
      sparkline_ = new RunSparkline(content);
      sparkline_->setObjectName("lastRunSparkline");
      sparkline_->setAverages(*averages);
      sparkline_->setFixedHeight(24);
      column->addSpacing(static_cast<int>(Space::xs));
      column->addWidget(sparkline_);
      column->addSpacing(static_cast<int>(Space::xs));
    }
    // Without an isDismissed callback the tip counts as not dismissed.
    const bool dismissed =
        inputs_.tip && tips_.isDismissed && tips_.isDismissed(inputs_.tip->id);
    // A tip without code gets no block at all, not even the heading.
    if (inputs_.tip && inputs_.tip->code && !dismissed) {
      warmUp_ = new QWidget(content);
      warmUp_->setObjectName("lastRunWarmUp");
      auto* block = new QVBoxLayout(warmUp_);
      block->setContentsMargins(0, 0, 0, 0);
      block->setSpacing(static_cast<int>(Space::s) - 4);
      block->addWidget(new Rule(warmUp_));
      auto* row = new QHBoxLayout();
      row->setSpacing(static_cast<int>(Space::s));
      TextStyle label;
      label.font = TextStep::caption.font(FontWeight::medium);
      label.level = TextLevel::tertiary;
      auto* heading = new TextBlock(localized("Warm-up"), label, warmUp_);
      heading->setObjectName("lastRunWarmUpHeading");
      row->addWidget(heading);
      row->addStretch(1);
      PlainButton::Look look;
      look.font = TextStep::caption.font();
      look.color = TextLevel::tertiary.color(false);
      auto* never = new PlainButton(qs(localized("Don’t Show Again")), look, warmUp_);
      never->setObjectName("lastRunWarmUpDismiss");
      never->setAccessibleName(qs(localized("Don’t show this tip again")));
      never->setCursor(Qt::PointingHandCursor);
      connect(never, &KitButton::clicked, this, [this] { dismissTip(); });
      row->addWidget(never);
      block->addLayout(row);
      block->addWidget(new TipCode(*inputs_.tip, nullptr, warmUp_));
      column->addSpacing(static_cast<int>(Space::s) - 4);
      column->addWidget(warmUp_);
    }
  }
  card_ = new PageCard(std::move(options), content, nullptr, {}, this);
  card_->surface(PageCardSurface::glass);
  card_->setAccessibleName(qs(localized("Last run")));
  outer->addWidget(card_);

  // These buttons lie over the card instead of in a layout, so they are made after it, raised
  // above it and placed by hand.
  if (!inputs_.compact && (buttons_ = makeButtons())) {
    buttons_->setParent(this);
    buttons_->raise();
    placeButtons();
  }

  // Needs played_ to exist, and gives the line its text before the first tick.
  refresh();
  // A fixed demo moment never moves on, so ticks would change nothing.
  if (!inputs_.demoNow)
    connect(MinuteClock::shared().get().get(), &MinuteClock::ticked, this, [this] { refresh(); });
}

// A demo scene's moment given to the card, else the environment's (the scene's clock there too).
Date LastRunCard::now() const {
  return inputs_.demoNow ? *inputs_.demoNow : Environment::of(this).now();
}

void LastRunCard::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Made before it had a place, the card reads its clock again once it shows.
  refresh();
}

// Composes the whole line anew each time. In the compact form the numbers sentence follows the
// played one; in the full form they have their own text blocks. The text is set only when it
// differs, which spares a needless update on most ticks.
void LastRunCard::refresh() {
  std::string line = LastRunCopy::played(inputs_.run, now());
  if (inputs_.compact && inputs_.run.frames)
    if (const auto numbers = LastRunCopy::numbers(*inputs_.run.frames))
      line = Phrase::joinSentences({line, *numbers});
  if (line != played_->text()) played_->setText(std::move(line));
  if (RunHistoryWindow* open = historyPopup_.window()) open->content()->setNow(now());
}

// Returns a group without a parent, which the caller must give one, or null when there is nothing
// to offer. It also sets shareButton_ and historyButton_, so it is called once per card: the
// constructor does so in one branch or the other. One run in the history gives no History button;
// two do.
QWidget* LastRunCard::makeButtons() {
  const bool history = inputs_.history.size() > 1;
  if (!history && !inputs_.share) return nullptr;
  auto* group = new QWidget();
  group->setObjectName("lastRunButtons");
  auto* row = new QHBoxLayout(group);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(static_cast<int>(Space::xxs));
  QuietButtonStyle style;
  style.height = 26;
  if (inputs_.share) {
    shareButton_ = new QuietButton(qs(localized("Share…")), style, group);
    shareButton_->setObjectName("lastRunShare");
    const QString help = qs(localized("A picture of this run’s numbers to save or share"));
    shareButton_->setToolTip(help.toHtmlEscaped());
    shareButton_->setAccessibleDescription(help);
    connect(shareButton_, &QAbstractButton::clicked, this, [this] { shareRunCard(); });
    row->addWidget(shareButton_);
  }
  if (history) {
    historyButton_ = new QuietButton(qs(localized("History")), style, group);
    historyButton_->setObjectName("lastRunHistory");
    const QString help = qs(localized("Your recent runs of this game"));
    historyButton_->setToolTip(help.toHtmlEscaped());
    historyButton_->setAccessibleDescription(help);
    connect(historyButton_, &QAbstractButton::clicked, this, [this] { toggleHistory(); });
    row->addWidget(historyButton_);
  }
  return group;
}

// Keeps the group 12 from the right edge and 7 from the top at its preferred size. In a card 400
// wide, a group 150 wide starts at 400 − 12 − 150 = 238. Nothing else moves the group, so each
// resize must come through here.
void LastRunCard::placeButtons() {
  if (!buttons_ || inputs_.compact) return;
  const QSize hint = buttons_->sizeHint();
  buttons_->setGeometry(width() - 12 - hint.width(), 7, hint.width(), hint.height());
}

void LastRunCard::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeButtons();
}

void LastRunCard::toggleHistory() {
  // Without the button there is nothing to anchor the popup to.
  if (!historyButton_) return;
  if (showingHistory_) {
    showingHistory_ = false;
    historyPopup_.hide();
    return;
  }
  auto* panel = new RunHistoryPanel(inputs_.history, now());
  // The callback clears the flag as well, so once the window has called it, the next toggle opens
  // a new window instead of hiding one.
  auto* window = new RunHistoryWindow(panel, [this] { showingHistory_ = false; }, this->window());
  historyPopup_.open(window, historyButton_);
  showingHistory_ = true;
}

// Tests the same inputs in the same order as makeMenu(); the two must change together, as
// contextMenuEvent() decides from this list whether to open a menu.
std::vector<QString> LastRunCard::menuEntries() const {
  std::vector<QString> entries;
  if (inputs_.details) entries.push_back(qs(localized(copyEntry)));
  if (inputs_.share) entries.push_back(qs(localized(shareEntry)));
  return entries;
}

std::string LastRunCard::copiedDetails() const {
  if (!inputs_.details) return {};
  // Works on a copy, so filling in the model leaves inputs_ as it was given. A model already in
  // the context wins over this device's label.
  RunDetailsCopy::Context context = *inputs_.details;
  if (!context.model) context.model = DeviceLabel::current();
  return RunDetailsCopy::text(inputs_.run, context);
}

// The actions capture the card, so the menu must not outlive it; contextMenuEvent() makes the card
// its parent. With the menu as context, the connections end when it does. The details are composed
// when the entry is chosen, not when the menu is built.
QMenu* LastRunCard::makeMenu(QWidget* parent) const {
  auto* menu = new QMenu(parent);
  if (inputs_.details)
    QObject::connect(menu->addAction(qs(localized(copyEntry))), &QAction::triggered, menu,
                     [this] { Pasteboard::copy(copiedDetails()); });
  if (inputs_.share)
    QObject::connect(menu->addAction(qs(localized(shareEntry))), &QAction::triggered, menu,
                     [self = const_cast<LastRunCard*>(this)] { self->shareRunCard(); });
  return menu;
}

RunCardSheet* LastRunCard::shareRunCard() {
  if (!inputs_.share) return nullptr;
  // showFile_ is read at this moment, so a route set after construction is used too.
  return RunCardSheet::present(*inputs_.share, inputs_.demo, RunCardSheet::liveCalls(showFile_), this);
}

void LastRunCard::contextMenuEvent(QContextMenuEvent* event) {
  if (menuEntries().empty()) return;
  QMenu* menu = makeMenu(this);
  // popup() returns while the menu is still open, so the menu has to delete itself on closing.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

void LastRunCard::dismissTip() {
  if (!inputs_.tip) return;
  // The callback is optional; without it the block still goes, but nothing is told of the
  // dismissal.
  if (tips_.dismiss) tips_.dismiss(inputs_.tip->id);
  if (warmUp_) {
    // The click comes from a button inside this block, so the block can't be deleted at once. It
    // is hidden now and deleted later from the event loop, and the null pointer makes warmUp()
    // report it gone straight away.
    warmUp_->hide();
    warmUp_->deleteLater();
    warmUp_ = nullptr;
  }
  updateGeometry();
}

}  // namespace ombrel
