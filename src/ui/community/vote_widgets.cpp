#include "ui/community/vote_widgets.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "core/localizer.h"
#include "model/app_model.h"
#include "ui/community/vote_sheet_parts.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/symbol_mark.h"
#include "ui/kit/text_block.h"
#include "ui/kit/tokens.h"

namespace ombrel {

// The closures made here hold the app model weakly, so widgets that keep them do not keep it
// alive. Once it is gone they answer with no game activity, artwork shown and an empty library,
// and background work is dropped unrun. gameIDs, openURL and openCommunityChat are not filled here
// and stay empty.
VoteViewCalls VoteViewCalls::of(const std::shared_ptr<AppModel>& model,
                                std::function<void()> openVote) {
  VoteViewCalls calls;
  calls.vote = model->ports().vote;
  calls.demo = model->isDemo;
  calls.gameActivity = [weak = std::weak_ptr<AppModel>(model)] {
    auto held = weak.lock();
    return held && held->hasGameActivity();
  };
  calls.openVote = std::move(openVote);
  calls.steam = model->steamStore;
  calls.background =
      [weak = std::weak_ptr<AppModel>(model)](std::function<void(std::stop_token)> work) {
        if (const std::shared_ptr<AppModel> held = weak.lock())
          held->spawnWindowWork(std::move(work));
      };
  calls.showSteamArtwork = [weak = std::weak_ptr<AppModel>(model)] {
    const std::shared_ptr<AppModel> held = weak.lock();
    return !held || held->settings().showSteamArtwork;
  };
  calls.libraryGames = [weak = std::weak_ptr<AppModel>(model)] {
    const std::shared_ptr<AppModel> held = weak.lock();
    return held ? held->library.get().games() : std::vector<Game>{};
  };
  return calls;
}

namespace {

// Redraws the widget after every change of the vote, for as long as it lives.
void follow(const std::shared_ptr<VoteModel>& vote, QWidget* widget, std::function<void()> render) {
  if (!vote) return;
  // The callback may outlive the widget, and the guard then makes it do nothing. The widget is
  // also the timer's context, so a redraw still queued when it is destroyed is dropped.
  QPointer<QWidget> guard(widget);
  vote->onChange([guard, render = std::move(render)] {
    if (!guard) return;
    // Changes come in bursts; one redraw after them is enough.
    QTimer::singleShot(0, guard, render);
  });
}

}  // namespace

GameVoteLine::GameVoteLine(VoteViewCalls calls, QWidget* parent)
    : QWidget(parent), calls_(std::move(calls)) {
  setObjectName("gameVoteLine");
  setMaximumWidth(430);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, static_cast<int>(Space::m), 0, 0);
  row->setSpacing(static_cast<int>(Space::s));
  seal_ = new SymbolMark("checkmark.seal", IconSize::button.size(), Color::foil, this);
  filledSeal_ = new SymbolMark("checkmark.seal.fill", IconSize::button.size(), Color::foil, this);
  row->addWidget(seal_, 0, Qt::AlignVCenter);
  row->addWidget(filledSeal_, 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  headline_ = new TextBlock({}, {.font = TextStep::bodyDense.font(FontWeight::semibold)}, this);
  detail_ = new TextBlock({},
                          {.font = TextStep::callout.font(FontWeight::regular),
                           .level = TextLevel::secondary,
                           .monospacedDigits = true},
                          this);
  problem_ = new TextBlock(
      {}, {.font = TextStep::callout.font(FontWeight::regular), .color = Color::danger}, this);
  texts->addWidget(headline_);
  texts->addWidget(detail_);
  texts->addWidget(problem_);
  row->addLayout(texts, 1);
  row->addSpacing(static_cast<int>(Space::s));
  // The vote sheet's toggle, 92 × 30.
  toggle_ = new VoteToggleButton(false, this);
  seeVote_ = new TextActionButton(QString::fromStdString(localized("See the Vote")), false, false,
                                  false, {}, this);
  quiet_ = new QuietButton(QString(), QuietButtonStyle{.square = false, .height = 30}, this);
  for (QWidget* control : {static_cast<QWidget*>(toggle_), static_cast<QWidget*>(seeVote_),
                           static_cast<QWidget*>(quiet_)})
    row->addWidget(control, 0, Qt::AlignVCenter);
  // Reads game_ at click time, so this one connection serves whichever game apply set last.
  connect(toggle_, &QAbstractButton::clicked, this, [this] {
    if (!game_ || !game_->steamAppID || !calls_.vote) return;
    calls_.vote->toggle(*game_->steamAppID, game_->title, calls_.now());
  });
  const auto open = [this] {
    if (calls_.openVote) calls_.openVote();
  };
  connect(seeVote_, &QAbstractButton::clicked, this, open);
  connect(quiet_, &QAbstractButton::clicked, this, open);
  follow(calls_.vote, this, [this] { render(); });
  hide();
}

void GameVoteLine::apply(const GameItem& game, bool compact) {
  // Compared before game_ is overwritten. Applying the same id again, for example with a changed
  // support, redraws without another refresh.
  const bool newGame = !game_ || game_->id != game.id;
  game_ = game;
  // Cleared before render, which would otherwise fill the line and leave it hidden.
  leftOut_ = false;
  compact_ = compact;
  layout()->setContentsMargins(0, static_cast<int>(compact ? Space::s : Space::m), 0, 0);
  if (newGame && calls_.vote)
    VoteViews::refresh(*calls_.vote, calls_.demo, calls_.gameActivity && calls_.gameActivity(),
                       calls_.now());
  render();
}

// shown_ is replaced first and everything below follows from it. The controls form two sets of
// which one shows: the toggle with See the Vote, or the quiet button alone.
void GameVoteLine::render() {
  shown_ = game_ && calls_.vote ? VoteViews::line(*game_, *calls_.vote, calls_.demo, calls_.now())
                                : std::nullopt;
  if (!shown_) {
    hide();
    return;
  }
  seal_->setVisible(!shown_->yours);
  filledSeal_->setVisible(shown_->yours);
  headline_->setText(shown_->headline);
  detail_->setText(shown_->detail.value_or(""));
  detail_->setVisible(shown_->detail.has_value());
  problem_->setText(shown_->problem.value_or(""));
  problem_->setVisible(shown_->problem.has_value());
  toggle_->setVisible(shown_->offersToggle);
  seeVote_->setVisible(shown_->offersToggle);
  quiet_->setVisible(!shown_->offersToggle);
  if (shown_->offersToggle) {
    toggle_->setVoted(shown_->yours);
    // While this game's change is being sent, title and symbol are emptied so that the spinner
    // stands in their place; the first render after sending puts them back.
    toggle_->setText(shown_->toggleSpinner ? QString()
                                           : QString::fromStdString(shown_->toggleTitle));
    toggle_->setSymbol(shown_->toggleSpinner ? std::string() : shown_->toggleSymbol);
    toggle_->setBusy(shown_->toggleSpinner);
    toggle_->setEnabled(shown_->toggleEnabled);
    toggle_->setToolTip(QString::fromStdString(shown_->toggleTooltip));
    toggle_->setAccessibleName(QString::fromStdString(shown_->toggleAccessibleName));
  } else {
    quiet_->setText(QString::fromStdString(shown_->quietTitle));
  }
  setAccessibleName(QString::fromStdString(shown_->headline));
  // A line that is left out is still filled in, so shown_ may hold a value while the widget is
  // hidden.
  setVisible(!leftOut_);
  updateGeometry();
}

void GameVoteLine::leaveOut() {
  // The flag, not hide alone, keeps the line away, because a later change of the vote runs render,
  // which sets the visibility again.
  leftOut_ = true;
  hide();
}

TopBarVoteButton::TopBarVoteButton(VoteViewCalls calls, bool labeled, bool showsDaysLeft,
                                   QWidget* parent)
    : QWidget(parent), calls_(std::move(calls)), labeled_(labeled), showsDaysLeft_(showsDaysLeft) {
  setObjectName("topBarVoteButton");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  button_ = new BarTagButton(QString(), BarTagButtonStyle{}, this);
  button_->setSymbol("checkmark.seal.fill");
  row->addWidget(button_);
  connect(button_, &QAbstractButton::clicked, this, [this] {
    if (calls_.openVote) calls_.openVote();
  });
  follow(calls_.vote, this, [this] { render(); });
  // The days left follow the clock.
  auto* minute = new QTimer(this);
  minute->setInterval(60'000);
  connect(minute, &QTimer::timeout, this, [this] { render(); });
  minute->start();
  render();
}

void TopBarVoteButton::setLabeled(bool labeled) {
  if (labeled_ == labeled) return;
  labeled_ = labeled;
  render();
}

void TopBarVoteButton::setForced(bool hover, bool focused) {
  button_->setForceHover(hover);
  button_->setForceFocused(focused);
}

void TopBarVoteButton::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // An unset gameActivity counts as no activity, so the refresh may still run.
  if (calls_.vote)
    VoteViews::refresh(*calls_.vote, calls_.demo, calls_.gameActivity && calls_.gameActivity(),
                       calls_.now());
}

void TopBarVoteButton::render() {
  // Takes the model's place when there is none, so button gets a valid reference either way;
  // static, as the minute timer renders again and again. The cast gives both branches one type and
  // lets them bind without a copy.
  static const VoteModelStandIn none;
  shown_ = VoteViews::button(calls_.vote ? *calls_.vote : static_cast<const VoteModel&>(none),
                             labeled_, showsDaysLeft_, calls_.now());
  QString title;
  if (shown_.word) {
    title = QString::fromStdString(localized("Vote"));
    // The days follow the word after two spaces. Without the word the title stays empty and just
    // the symbol remains.
    if (shown_.daysLeft) title += QStringLiteral("  ") + QString::fromStdString(*shown_.daysLeft);
  }
  button_->setText(title);
  button_->setToolTip(QString::fromStdString(shown_.tooltip));
  button_->setAccessibleName(QString::fromStdString(shown_.accessibleName));
  updateGeometry();
}

}  // namespace ombrel
