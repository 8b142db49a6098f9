/*
 * Builds the controls shown while a game runs, and a smaller panel for a game that is still
 * closing. PlayingPanel::apply takes each new snapshot, refreshes the tag and texts, and rebuilds
 * notes and the ready check card only when their content changed. A press on Stop goes to the
 * StopFlow, whose change callback leads to flowChanged; that posts ask, and the answer goes back
 * into the flow. Two members keep questions from piling up: asking_ while one is posted, shown_
 * while one is up. StillClosingPanel has no flow and asks a single question before forcing.
 */
#include "ui/game/playing_panel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <cmath>

#include "core/localizer.h"
#include "model/help_topics.h"
#include "model/still_closing_copy.h"
#include "ui/game/battery_tip_line.h"
#include "ui/game/game_overflow.h"
#include "ui/game/game_page_copy.h"
#include "ui/game/launch_overlay_model.h"
#include "ui/game/ready_check_card.h"
#include "ui/kit/alert_presenter.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/environment.h"
#include "ui/kit/help_buttons.h"
#include "ui/kit/modifiers.h"
#include "ui/kit/status_tag.h"
#include "ui/kit/text_block.h"
#include "ui/kit/tokens.h"

namespace ombrel {
namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

TextStyle noteStyle() {
  TextStyle style{TextStep::callout.font(FontWeight::regular), TextLevel::secondary};
  return style;
}

// Wraps the presenter's timer handle in the type StopFlow expects, and owns it for as long as the
// flow keeps the wrapper.
class PanelTimer final : public StopFlow::Timer {
 public:
  explicit PanelTimer(std::unique_ptr<TimerHandle> handle) : handle_(std::move(handle)) {}

 private:
  std::unique_ptr<TimerHandle> handle_;
};

// Whether the answer was its first button.

}  // namespace

// The probe exists only to ask whether this start time counts as untimed. refreshTag makes the
// same test to decide on its timer, so the two have to agree.
std::string PlayingPanel::tagText(Date since, Date now) {
  LaunchProgress probe;
  probe.startedAt = since;
  if (LaunchOverlayModel::isUntimed(probe)) return localized("Playing");
  return GamePageCopy::playingFor(now.secondsSince(since));
}

PlayingPanel::PlayingPanel(GamePageCalls calls, QWidget* parent)
    : QWidget(parent),
      calls_(std::move(calls)),
      tagRow_(new QWidget(this)),
      show_(new PrimaryButton(QString(), PrimaryButtonStyle{}, this)),
      stop_(new QuietButton(QString(), QuietButtonStyle{}, this)),
      overflow_(new GameOverflow(this)),
      windowlessNote_(new TextBlock({}, noteStyle(), this)),
      noteBox_(new QWidget(this)),
      tip_(nullptr) {
  setObjectName("playingPanel");
  show_->setObjectName("showGame");
  stop_->setObjectName("stopGame");
  // The argument was moved into the member, so callbacks are read from calls_ from here on.
  tip_ = new BatteryTipLine(BatteryTipLine::callsOf(calls_), this);
  tip_->setMaximumWidth(430);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(static_cast<int>(Space::m));
  auto* tagLine = new QHBoxLayout(tagRow_);
  // Room for the pill around the tag.
  tagLine->setContentsMargins(static_cast<int>(Space::xs), static_cast<int>(Space::xs),
                              static_cast<int>(Space::xs), static_cast<int>(Space::xs));
  column->addWidget(tagRow_, 0, Qt::AlignLeft);
  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(static_cast<int>(Space::s));
  buttons->addWidget(show_);
  buttons->addWidget(stop_);
  buttons->addWidget(overflow_);
  buttons->addStretch(1);
  column->addLayout(buttons);
  windowlessNote_->setMaximumWidth(430);
  column->addWidget(windowlessNote_);
  auto* notes = new QVBoxLayout(noteBox_);
  notes->setContentsMargins(0, 0, 0, 0);
  notes->setSpacing(static_cast<int>(Space::m));
  column->addWidget(noteBox_);
  column->addWidget(tip_);
  // Has to stay the last item: it holds the content at the top, and apply inserts the ready check
  // card right before it.
  column->addStretch(1);

  // A flow without a game, so the Stop handler and flowChanged have one to use before the first
  // apply.
  flow_ = makeFlow({});

  connect(show_, &QAbstractButton::clicked, this, [this] {
    if (calls_.showGame) calls_.showGame(gameID_);
  });
  // Reads flow_ at the time of the press, so the handler needs no new connection when apply
  // replaces the flow.
  connect(stop_, &QAbstractButton::clicked, this, [this] { flow_->pressStop(); });
  // Fires once; refreshTag works out a new wait each time.
  minute_.setSingleShot(true);
  connect(&minute_, &QTimer::timeout, this, [this] { refreshTag(); });
}

PlayingPanel::~PlayingPanel() {
  // Ends a question that is still up, so that the run() inside ask can return. ask then finds its
  // guard pointer cleared and leaves the members alone.
  if (shown_ && shown_->isCurrentModal()) shown_->abort();
}

std::unique_ptr<StopFlow> PlayingPanel::makeFlow(std::string gameID) {
  StopFlow::Calls flow;
  flow.requestClose = calls_.requestClose;
  flow.forceStop = calls_.forceStop;
  // Without a presenter the flow gets no `after` callback. The lambda holds its own shared
  // pointer, which keeps the presenter alive as long as the flow has the callback.
  if (calls_.alerts) {
    const std::shared_ptr<AlertPresenter> alerts = calls_.alerts;
    flow.after = [alerts](std::chrono::milliseconds delay, std::function<void()> fire) {
      return std::make_unique<PanelTimer>(alerts->after(delay, std::move(fire)));
    };
  }
  // A plain `this` is enough here, because the panel owns the flow.
  flow.changed = [this] { flowChanged(); };
  return std::make_unique<StopFlow>(std::move(gameID), std::move(flow));
}

TextBlock* PlayingPanel::windowlessNote() const {
  return windowlessNote_->isHidden() ? nullptr : windowlessNote_;
}
BatteryTipLine* PlayingPanel::batteryTip() const { return tip_->isHidden() ? nullptr : tip_; }

void PlayingPanel::apply(const GameItem& game, const ViewState& state, Date since) {
  // Compared before gameID_ takes the new id below; the other way round, a change of game would go
  // unnoticed.
  if (game.id != gameID_) {
    // Another game's stop flow never carries over.
    flow_ = makeFlow(game.id);
  }
  gameID_ = game.id;
  title_ = game.title;
  since_ = since;
  windowless_ = game.windowlessSince.has_value();
  // Reads since_ and windowless_, so both must be set before this call.
  refreshTag();

  show_->setText(qs(localized("Show %@", "", {game.title})));
  stop_->setAccessibleName(qs(localized("Stop %@", "", {game.title})));
  overflow_->apply(game, state, calls_);
  windowlessNote_->setVisible(windowless_);
  if (windowless_) windowlessNote_->setText(GameState::windowlessDetail(game.title));

  const auto note = state.sessionEngineNotes.find(game.id);
  const std::optional<std::string> engineNote =
      note == state.sessionEngineNotes.end() ? std::nullopt
                                             : std::optional<std::string>(note->second);
  const std::optional<std::string> debugLine =
      state.debugLogging ? std::optional<std::string>(LaunchOverlayModel::debugLoggingNote(
                               state.debugLogging->sessionsLeft))
                         : std::nullopt;
  const std::vector<std::string> lines = GamePageCopy::playingLines(game, debugLine, engineNote);
  // Notes by their text: an unchanged snapshot keeps them.
  if (lines != shownLines_) {
    // Deleting a widget also takes it out of its layout, so the old notes need no separate
    // removal. The list is cleared before it is filled again, which leaves no pointers to deleted
    // notes.
    shownLines_ = lines;
    for (TextBlock* old : notes_) delete old;
    notes_.clear();
    for (const std::string& line : lines) {
      auto* text = new TextBlock(line, noteStyle(), noteBox_);
      text->setMaximumWidth(430);
      noteBox_->layout()->addWidget(text);
      notes_.push_back(text);
    }
  }
  // A hidden box takes no room, so a game without notes has no extra spacing in the column.
  noteBox_->setVisible(!notes_.empty());

  const bool tipShown = state.batteryTip && state.batteryTip->gameID == game.id;
  tip_->setVisible(tipShown);
  if (tipShown) tip_->apply(*state.batteryTip, game.title);

  std::optional<ReadyCheck> check;
  // A check for another game counts as none, which also removes a card left from before.
  if (state.readyCheck && state.readyCheck->gameID == game.id) check = state.readyCheck;
  if (check != shownCheck_) {
    delete readyCheck_;
    readyCheck_ = nullptr;
    shownCheck_ = check;
    if (check) {
      ReadyCheckCard::Calls cardCalls;
      cardCalls.quit = calls_.quitBusyApp;
      cardCalls.dismiss = calls_.dismissReadyCheck;
      cardCalls.settings = calls_.readyCheckSettings;
      if (calls_.showHelp) {
        auto help = calls_.showHelp;
        // Holds a copy of the callback instead of the panel. Without showHelp the card gets no
        // help callback at all.
        cardCalls.help = [help] { help(std::string(HelpTopics::readyToPlay), std::nullopt); };
      }
      readyCheck_ = new ReadyCheckCard(*check, std::move(cardCalls), this);
      readyCheck_->setContentsMargins(0, static_cast<int>(Space::xxs), 0, 0);
      auto* column = static_cast<QVBoxLayout*>(layout());
      // The index of the trailing stretch, so the card lands below the tip and above the empty
      // space.
      column->insertWidget(column->count() - 1, readyCheck_);
    }
  }
  // The flow may have been replaced above, so the Stop button's text and state are read from it
  // again.
  flowChanged();
}

void PlayingPanel::setTag(const std::string& text, bool windowless) {
  // An unchanged text keeps the present widget; only the text is compared.
  if (tag_ && tag_->text() == text) return;
  delete tag_;
  tag_ = windowless ? new StatusTag(text, Brand::stoneColor, StatusMark::Mark::half,
                                    StatusTag::defaultFont(), tagRow_)
                    : new StatusTag(text, Brand::vineColor, true, StatusTag::defaultFont(),
                                    tagRow_);
  tag_->setObjectName("playingTag");
  tagRow_->layout()->addWidget(tag_);
  // Qt doesn't show a new child by itself when its parent is already visible.
  tag_->show();
  // The pill is painted by the panel and follows the tag's size, so the panel has to repaint too.
  update();
}

void PlayingPanel::refreshTag() {
  // Stopped first, so that the early returns below leave no tick pending from an earlier state.
  minute_.stop();
  if (windowless_) {
    setTag(GameState::windowlessText(), true);
    return;
  }
  const Environment environment = Environment::of(this);
  const Date now = environment.now();
  setTag(tagText(since_, now), false);
  LaunchProgress probe;
  probe.startedAt = since_;
  // No tick is planned when demoNow is set, or for an untimed start, whose text has no minutes to
  // count.
  if (environment.demoNow || LaunchOverlayModel::isUntimed(probe)) return;
  // The text changes on whole minutes of play, counted from the start.
  const double played = std::max(0.0, now.secondsSince(since_));
  // After 150 seconds of play two minutes are full, so the next change is at 180 and the wait is
  // 30 seconds. At exactly 120 it is a whole 60.
  const double next = (std::floor(played / 60) + 1) * 60 - played;
  // Rounded up so as not to aim before the minute turns, and at least 1 ms. A tick that still
  // comes early just plans the rest.
  minute_.start(std::max(1, static_cast<int>(std::ceil(next * 1000))));
}

void PlayingPanel::paintEvent(QPaintEvent*) {
  if (windowless_ || !tag_) return;
  // The pill behind the tag: canvas glass, a sage wash and a sage border.
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The tag's geometry is relative to tagRow_, so it is moved by the row's position into the
  // panel's own coordinates. The row's margins leave space for the widening.
  const QRectF pill =
      QRectF(tag_->geometry().translated(tagRow_->pos()))
          .adjusted(-Space::xs, -Space::xxs, Space::xs, Space::xxs);
  const bool highContrast = Environment::of(this).highContrast();
  painter.setPen(Qt::NoPen);
  painter.setBrush(qColor(Brand::canvasColor, 0.85));
  painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
  painter.setBrush(qColor(Brand::vineColor, 0.1));
  painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(qColor(Brand::vineColor, highContrast ? 0.7 : 0.35), 1));
  // Drawn in by half the pen's width, so the border stays within the filled pill.
  painter.drawRoundedRect(pill.adjusted(0.5, 0.5, -0.5, -0.5), pill.height() / 2 - 0.5,
                          pill.height() / 2 - 0.5);
}

// Runs at every change of the flow and at the end of each apply. A question is posted only if none
// is waiting or up, so repeated calls while the flow wants an answer still raise just one.
void PlayingPanel::flowChanged() {
  stop_->setText(qs(flow_->stopping() ? localized("Stopping…") : localized("Stop…")));
  stop_->setEnabled(!flow_->stopping());
  if ((flow_->confirmStop() || flow_->offerForceStop()) && !asking_ && !shown_ && calls_.alerts) {
    asking_ = true;
    // Asked from the main loop, never from inside the press or the answer that raised it.
    QPointer<PlayingPanel> self(this);
    calls_.alerts->post([self] {
      if (self) self->ask();
    });
  }
}

void PlayingPanel::ask() {
  // Cleared before anything else, so a change that follows from the answer can post the next
  // question.
  asking_ = false;
  if (!calls_.alerts || shown_) return;
  // Runs the question; false also when the panel went while it was up.
  QPointer<PlayingPanel> self(this);
  auto askFirst = [this, &self](AlertPresenter& alerts, const AlertQuestion& asked) {
    shown_ = alerts.make(asked);
    // A question that can't be made counts as not confirmed, so the flow is cancelled or keeps
    // waiting and nothing is stopped.
    if (!shown_) return false;
    // A local share keeps the alert alive through run(), even if the panel and its shown_ go away
    // meanwhile.
    const std::shared_ptr<Alert> alert = shown_;
    const bool first = alert->run().isFirst();
    if (!self) return false;
    // Reset before the caller passes the answer on, since flowChanged posts nothing while shown_
    // is set.
    shown_.reset();
    return first;
  };
  AlertQuestion question;
  // The flow is read now and not when the question was posted; if it no longer wants an answer,
  // nothing is asked.
  if (flow_->confirmStop()) {
    question.message = localized("Stop %@?", "", {title_});
    question.informative = localized(
        "%@ asks %@ to close, like quitting from its menu. Anything you haven’t saved may be "
        "lost.",
        "", {Brand::name, title_});
    question.buttons = {{localized("Stop"), AlertQuestion::Button::Role::destructive},
                        {localized("Cancel"), AlertQuestion::Button::Role::cancel}};
    question.returnButton = 1;
    const bool stop = askFirst(*calls_.alerts, question);
    // A false result may also mean that the panel is gone, so this check must come before flow_ is
    // touched.
    if (!self) return;
    if (stop)
      flow_->confirm();
    else
      flow_->cancel();
  } else if (flow_->offerForceStop()) {
    question.message = localized("%@ didn’t close", "", {title_});
    question.informative = localized("Force it to stop? Anything you haven’t saved is lost.");
    question.buttons = {{localized("Force Stop"), AlertQuestion::Button::Role::destructive},
                        {localized("Keep Waiting"), AlertQuestion::Button::Role::cancel}};
    question.returnButton = 1;
    const bool force = askFirst(*calls_.alerts, question);
    if (!self) return;
    if (force)
      flow_->forceStop();
    else
      flow_->keepWaiting();
  }
}

StillClosingPanel::StillClosingPanel(GamePageCalls calls, QWidget* parent)
    : QWidget(parent),
      calls_(std::move(calls)),
      tag_(new StatusTag(StillClosingCopy::status(), Brand::stoneColor, StatusMark::Mark::half,
                         StatusTag::defaultFont(), this)),
      force_(new QuietButton(qs(localized("Force Stop")), QuietButtonStyle{}, this)),
      help_(new HelpTopicButton(std::string(HelpTopics::stillClosing),
                                localized("a game that is still closing"), calls_.showHelp,
                                HelpMarkButton::Look::square(44), {}, this)),
      note_(new TextBlock(
          {}, TextStyle{FontToken::from(Brand::smallFont), TextLevel::secondary, Brand::stoneColor},
          this)) {
  setObjectName("stillClosingPanel");
  force_->setObjectName("forceStop");
  // Without a help callback the button would have nothing to open, so it is hidden.
  help_->setVisible(static_cast<bool>(calls_.showHelp));
  note_->setMaximumWidth(430);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(static_cast<int>(Space::m));
  column->addWidget(tag_, 0, Qt::AlignLeft);
  auto* row = new QHBoxLayout();
  row->setSpacing(static_cast<int>(Space::s));
  row->addWidget(force_);
  row->addWidget(help_);
  row->addStretch(1);
  column->addLayout(row);
  column->addWidget(note_);
  column->addStretch(1);
  // The question is posted, so it opens after the click handler has returned; the guard pointer
  // drops it if the panel is deleted first. Without a presenter the press does nothing.
  connect(force_, &QAbstractButton::clicked, this, [this] {
    QPointer<StillClosingPanel> self(this);
    if (!calls_.alerts) return;
    calls_.alerts->post([self] {
      if (self) self->confirmForceStop();
    });
  });
}

// Stores the id and title that the question uses, so it has to run before the button can be
// pressed to any purpose.
void StillClosingPanel::apply(const GameItem& game) {
  gameID_ = game.id;
  title_ = game.title;
  force_->setAccessibleName(qs(localized("Force Stop %@", "", {game.title})));
  note_->setText(StillClosingCopy::explanation(game.title));
}

// Uses calls_.alerts without a check of its own, as the click handler tests it before posting. The
// game is forced to stop only if the first button was chosen.
void StillClosingPanel::confirmForceStop() {
  AlertQuestion question;
  question.message = StillClosingCopy::confirmTitle(title_);
  question.informative = StillClosingCopy::confirmMessage();
  question.buttons = {{localized("Force Stop"), AlertQuestion::Button::Role::destructive},
                      {localized("Keep Waiting"), AlertQuestion::Button::Role::cancel}};
  question.returnButton = 1;
  const std::shared_ptr<Alert> alert = calls_.alerts->make(question);
  if (alert && alert->run().isFirst() && calls_.forceStop) calls_.forceStop(gameID_);
}

}  // namespace ombrel
