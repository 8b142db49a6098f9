#include "ui/community/vote_sheet.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include "core/localizer.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/text_block.h"
#include "ui/kit/tokens.h"

namespace ombrel {

VoteSheet::VoteSheet(VoteViewCalls calls, std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent), calls_(std::move(calls)), dismiss_(std::move(dismiss)) {
  setObjectName("voteSheet");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 18);
  column->setSpacing(static_cast<int>(Space::s));
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  body_ = new QWidget;
  body_->setAutoFillBackground(false);
  rows_ = new QVBoxLayout(body_);
  rows_->setContentsMargins(0, 0, 0, 0);
  rows_->setSpacing(static_cast<int>(Space::xs));
  scroll->setWidget(body_);
  column->addWidget(scroll, 1);
  PrimaryButtonStyle doneStyle;
  doneStyle.compact = true;
  auto* done = new PrimaryButton("Done", doneStyle, this);
  column->addWidget(done, 0, Qt::AlignRight);
  connect(done, &QAbstractButton::clicked, this, [this] {
    if (calls_.vote && !calls_.demo) calls_.vote->clearMessages();
    if (dismiss_) dismiss_();
  });
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setContext(Qt::WidgetWithChildrenShortcut);
  connect(escape, &QShortcut::activated, done, &QAbstractButton::click);

  if (calls_.vote) {
    QPointer<VoteSheet> self(this);
    calls_.vote->onChange([self] {
      if (self) QTimer::singleShot(0, self, [self] { if (self) self->render(); });
    });
    const auto refresh = [this] {
      if (VoteViews::mayRefresh(calls_.demo, calls_.gameActivity && calls_.gameActivity()))
        calls_.vote->refresh(false, calls_.now(), 60);
    };
    refresh();
    auto* timer = new QTimer(this);
    timer->setInterval(60'000);
    connect(timer, &QTimer::timeout, this, refresh);
    timer->start();
  }
  render();
}

VoteSheet::~VoteSheet() = default;

std::vector<std::string> VoteSheet::texts() const { return texts_; }

void VoteSheet::press(std::int64_t appID, const std::string& title) {
  if (calls_.vote && !calls_.demo) calls_.vote->toggle(appID, title, calls_.now());
}

void VoteSheet::render() {
  while (QLayoutItem* item = rows_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  texts_.clear();
  const auto text = [this](const std::string& words, TextStyle style) {
    texts_.push_back(words);
    auto* block = new TextBlock(words, std::move(style), body_);
    rows_->addWidget(block);
    return block;
  };
  const TextStyle heading{.font = TextStep::title2.font(), .heading = true};
  const TextStyle section{.font = TextStep::headline.font(), .heading = true};
  const TextStyle body{.font = TextStep::bodyDense.font(), .level = TextLevel::secondary};
  const Date now = calls_.now();
  std::optional<VoteBoard> board = calls_.vote ? calls_.vote->board() : std::nullopt;
  std::optional<VoteBallot> ballot = calls_.vote ? calls_.vote->ballot() : std::nullopt;
  text(board ? localized("The %@ vote", {}, {VoteStanding::monthText(board->month, now)})
             : localized("The monthly vote"),
       heading);
  if (board) {
    text(VoteStanding::closingText(*board, now), body);
    text(VoteStanding::votersText(board->ballots), body);
  } else {
    text(localized("The vote shows once it can be reached."), body);
  }
  if (calls_.vote && calls_.vote->practice())
    text(localized("Test build: your votes stay on this Mac and aren’t sent to anyone."), body);
  if (calls_.vote) {
    if (auto confirmation = calls_.vote->confirmation())
      text(VoteStanding::text(*confirmation, board), {.font = TextStep::bodyDense.font()});
    if (auto problem = calls_.vote->problem())
      text(*problem, {.font = TextStep::bodyDense.font(), .color = Color::danger});
  }
  const auto row = [this, &text](std::int64_t appID, const std::string& title,
                                 const std::string& detail, std::optional<std::string> button) {
    auto* line = new QWidget(body_);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(static_cast<int>(Space::s));
    texts_.push_back(title + " — " + detail);
    auto* words = new QVBoxLayout;
    words->setSpacing(2);
    words->addWidget(new TextBlock(title, {.font = TextStep::bodyDense.font(FontWeight::semibold)}, line));
    words->addWidget(new TextBlock(detail, {.font = TextStep::callout.font(), .level = TextLevel::secondary,
                                            .monospacedDigits = true}, line));
    layout->addLayout(words, 1);
    if (button) {
      auto* control = new QuietButton(QString::fromStdString(*button),
                                      QuietButtonStyle{.square = false, .height = 30}, line);
      control->setAccessibleName(QString::fromStdString(*button + " " + title));
      control->setEnabled(!calls_.vote || !calls_.vote->sending());
      connect(control, &QAbstractButton::clicked, this,
              [this, appID, title] { press(appID, title); });
      layout->addWidget(control, 0, Qt::AlignVCenter);
    }
    rows_->addWidget(line);
    (void)text;
  };
  text(localized("Your votes"), section);
  text(VoteStanding::votesLeftText(ballot.value_or(VoteBallot{})), body);
  const bool canSend = calls_.vote && (calls_.vote->canVote() || calls_.demo);
  if (ballot)
    for (const VoteBallot::Entry& entry : ballot->votes)
      row(entry.appID, entry.title, VoteStanding::placeLine(entry.appID, board),
          canSend ? std::optional(localized("Take Back")) : std::nullopt);
  if (calls_.vote)
    for (const VoteBallot::Returned& returned : calls_.vote->unseenReturns())
      text(VoteStanding::returnedText(returned, now), body);
  text(localized("This month"), section);
  bool any = false;
  if (board) {
    const std::int64_t top = board->games.empty() ? 0 : board->games.front().votes;
    for (const VoteBoard::Game& game : board->games) {
      if (game.votes <= 0) continue;
      any = true;
      const VoteStanding standing = calls_.vote->standing(game.appID, game.title, false);
      std::optional<std::string> button;
      if (canSend && standing.isVotable())
        button = std::holds_alternative<VoteStanding::Yours>(standing.value) ? localized("Voted")
                                                                             : localized("Vote");
      const int percent = static_cast<int>(VoteBoard::share(game.votes, top) * 100);
      row(game.appID, game.title,
          VoteStanding::voteCountText(game.votes) + " · " + std::to_string(percent) + "%",
          button);
    }
  }
  if (!any) text(VoteStanding::votersText(0), body);
  if (board && !board->picks.empty()) {
    text(localized("Picked before"), section);
    for (const VoteBoard::Pick& pick : board->picks)
      row(pick.appID, pick.title, VoteStanding::pickText(pick, now), std::nullopt);
  }
  rows_->addStretch(1);
}

}  // namespace ombrel
