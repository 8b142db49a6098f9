#include "ui/library/all_games_page.h"

#include <QKeyEvent>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "model/view/view_state.h"
#include "ui/kit/environment.h"
#include "ui/view_store.h"

namespace ombrel {

namespace AllGamesTyping {

bool takes(const QKeyEvent& event) {
  if (event.type() != QEvent::KeyPress || event.isAutoRepeat()) return false;
  if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  const QString text = event.text();
  if (text.isEmpty()) return false;
  for (const char32_t point : text.toUcs4()) {
    switch (QChar::category(point)) {
      case QChar::Letter_Uppercase:
      case QChar::Letter_Lowercase:
      case QChar::Letter_Titlecase:
      case QChar::Letter_Modifier:
      case QChar::Letter_Other:
      case QChar::Mark_NonSpacing:
      case QChar::Mark_SpacingCombining:
      case QChar::Mark_Enclosing:
      case QChar::Number_DecimalDigit:
      case QChar::Number_Letter:
      case QChar::Number_Other:
        break;
      default:
        return false;
    }
  }
  return true;
}

bool type(const QKeyEvent& event, AllGamesState& state, const AllGamesActions& actions) {
  if (!takes(event)) return false;
  state.typeIntoSearch(event.text().toStdString(), actions);
  return true;
}

}  // namespace AllGamesTyping

AllGamesPage::AllGamesPage(ViewStore* views, AllGamesState& state, AllGamesActions actions,
                           Calls calls, QWidget* parent)
    : QWidget(parent),
      views_(views),
      state_(state),
      actions_(std::move(actions)),
      calls_(std::move(calls)),
      top_(new QVBoxLayout),
      stack_(new QStackedWidget(this)),
      grid_(new GamesGrid(stack_)),
      empty_(new QWidget(stack_)),
      focusRequests_(state.gridFocusRequests()) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  top_->setContentsMargins(0, 0, 0, 0);
  top_->setSpacing(0);
  column->addLayout(top_);
  column->addWidget(stack_, 1);
  stack_->addWidget(grid_);
  stack_->addWidget(empty_);

  grid_->setActions({
      .open =
          [this](const std::string& id) {
            state_.openGame(id, calls_.select, actions_, Environment::of(this).reduceMotion());
          },
      .play =
          [this](const std::string& id) {
            if (calls_.play) calls_.play(id);
          },
      .close = [this] { leave(); },
  });

  following_ = state_.changes().observe([this](AllGamesState::Field field) {
    if (field == AllGamesState::Field::gridFocusRequests) {
      if (state_.gridFocusRequests() != focusRequests_) {
        focusRequests_ = state_.gridFocusRequests();
        grid_->focusForKeyboard();
      }
      return;
    }
    rebuild();
  });
  if (views_) connect(views_, &ViewStore::changed, this, [this] { rebuild(); });
  rebuild();
}

void AllGamesPage::setEmptyState(QWidget* empty) {
  stack_->removeWidget(empty_);
  empty_->deleteLater();
  empty_ = empty;
  stack_->addWidget(empty_);
  rebuild();
}

bool AllGamesPage::showsEmptyState() const { return stack_->currentWidget() == empty_; }

void AllGamesPage::rebuild() {
  static const std::vector<GameItem> none;
  const std::vector<GameItem>& games = views_ && views_->current() ? views_->view().games : none;
  auto sections = GridSections::sections(state_, games);
  const bool anyGame = std::any_of(sections.begin(), sections.end(),
                                   [](const GridSection& each) { return !each.games.empty(); });
  grid_->setSections(std::move(sections));
  stack_->setCurrentWidget(anyGame ? static_cast<QWidget*>(grid_) : empty_);
}

void AllGamesPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!state_.isSearching()) grid_->setFocus(Qt::OtherFocusReason);
}

void AllGamesPage::leave() {
  if (actions_.close)
    actions_.close(Environment::of(this).reduceMotion() ? Motion::standard : Motion::select);
}

}  // namespace ombrel
