#include "ui/game/game_page_view.h"

#include <QHBoxLayout>
#include <QShortcut>
#include <QVBoxLayout>

#include "core/localizer.h"
#include "model/app_model.h"
#include "ui/game/facts_line.h"
#include "ui/game/game_overflow.h"
#include "ui/game/game_page_copy.h"
#include "ui/game/support_level.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/menu_actions.h"
#include "ui/kit/text_block.h"
#include "ui/library/store_notes.h"

namespace ombrel {
namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

std::string removalMenuTitle(const RemovalQuestion::Kind& kind) {
  using Case = RemovalQuestion::Kind::Case;
  switch (kind.value) {
    case Case::store:
      return localized("Uninstall in %@…", "", {kind.store ? store::title(*kind.store) : ""});
    case Case::installed:
      return localized("Uninstall…");
    case Case::storeFiles:
    case Case::notInstalled:
    case Case::reference:
      break;
  }
  return localized("Remove from Library…");
}

}  // namespace

GamePageCalls GamePageCalls::of(const std::shared_ptr<AppModel>& model, LibraryUIState* ui) {
  GamePageCalls calls;
  const std::weak_ptr<AppModel> weak = model;
  auto with = [weak](auto act) {
    if (const std::shared_ptr<AppModel> held = weak.lock()) act(*held);
  };
  calls.perform = [with](const PrimaryAction& action, const std::string& id) {
    with([&](AppModel& m) { m.perform(action, id); });
  };
  calls.resolveIssue = [with](const std::string& id) {
    with([&](AppModel& m) { m.resolveIssue(id); });
  };
  calls.showGame = [with](const std::string& id) { with([&](AppModel& m) { m.showGame(id); }); };
  calls.cancelTask = [with](const std::string& id) {
    with([&](AppModel& m) { m.cancelTask(id); });
  };
  calls.cancelLaunch = [with](const std::string& id) {
    with([&](AppModel& m) { m.cancelLaunch(id); });
  };
  calls.bringStoreToFront = [with](Store store) {
    with([&](AppModel& m) { m.bringStoreToFront(store); });
  };
  calls.revealInFinder = [with](const std::string& id) {
    with([&](AppModel& m) { m.revealInFinder(id); });
  };
  calls.showLogs = [with] { with([](AppModel& m) { m.showLogs(); }); };
  if (model) {
    const std::shared_ptr<MenuActions> menus = MenuActions::shared(model);
    calls.openStore = [menus](Store store) { menus->openStore(store); };
    calls.remove = [menus](const std::string& id, const std::string& title) {
      menus->remove(id, title);
    };
    calls.removalTitle = [weak](const std::string& id, const std::optional<Store>& store) {
      const std::shared_ptr<AppModel> held = weak.lock();
      const GameItem* game = nullptr;
      std::shared_ptr<const ViewState> view;
      if (held) {
        view = held->currentView();
        game = view->game(id);
      }
      return removalMenuTitle(RemovalQuestion::kindFromView(game, store));
    };
    calls.shortcutsAvailable = [weak] {
      const std::shared_ptr<AppModel> held = weak.lock();
      return held && held->ports().shortcuts->isAvailable();
    };
    calls.shortcuts = [weak] {
      const std::shared_ptr<AppModel> held = weak.lock();
      return held ? held->ports().shortcuts->gameIDs() : std::set<std::string>{};
    };
    calls.addShortcut = [with](const std::string& id) {
      with([&](AppModel& m) { m.ports().shortcuts->add(id); });
    };
    calls.removeShortcut = [with](const std::string& id) {
      with([&](AppModel& m) { m.ports().shortcuts->remove(id); });
    };
    calls.storeBlocked = [weak](const ViewState& view, Store store) {
      const std::shared_ptr<AppModel> held = weak.lock();
      return held && blockingIssue(view, store, *held->ports().issues).has_value();
    };
  }
  if (ui) calls.show = [ui](const LibraryUIState::Sheet& sheet) { ui->show(sheet); };
  return calls;
}

GamePageView::GamePageView(GamePageCalls calls, QWidget* parent)
    : HeroContent(parent),
      calls_(std::move(calls)),
      tag_(new SupportTag(this)),
      title_(new TextBlock({}, TextStyle{TextStep::title2.font(), TextLevel::primary}, this)),
      facts_(new FactsLine(this)),
      primary_(new PrimaryButton(QString(), PrimaryButtonStyle{}, this)),
      secondary_(new QuietButton(QString(), QuietButtonStyle{}, this)),
      cancel_(new QuietButton(QString(), QuietButtonStyle{}, this)),
      supportButton_(new SupportLevelButton(this)),
      overflow_(new GameOverflow(this)),
      returnKey_(new QShortcut(QKeySequence(Qt::Key_Return), this)),
      enterKey_(new QShortcut(QKeySequence(Qt::Key_Enter), this)),
      escapeKey_(new QShortcut(QKeySequence(Qt::Key_Escape), this)),
      periodKey_(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Period), this)) {
  setObjectName("gamePage");
  primary_->setObjectName("primaryButton");
  secondary_->setObjectName("secondaryButton");
  cancel_->setObjectName("cancelLaunch");
  title_->setObjectName("gameTitle");
  TextStyle titleStyle{TextStep::title2.font(), TextLevel::primary};
  titleStyle.maxLines = 2;
  title_->setStyle(titleStyle);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(static_cast<int>(Space::xs));
  column->addStretch(1);
  column->addWidget(tag_, 0, Qt::AlignLeft);
  column->addWidget(title_);
  column->addSpacing(static_cast<int>(Space::xxs));
  auto* row = new QHBoxLayout();
  row->setSpacing(static_cast<int>(Space::xs));
  row->addWidget(primary_);
  row->addWidget(supportButton_);
  row->addWidget(cancel_);
  row->addWidget(secondary_);
  row->addWidget(overflow_);
  row->addStretch(1);
  column->addLayout(row);
  column->addWidget(facts_);
  supportButton_->hide();
  // The keys reach the page's buttons only while the focus is on the page, so Return in the
  // search field or the grid keeps its own meaning.
  for (QShortcut* key : {returnKey_, enterKey_, escapeKey_, periodKey_})
    key->setContext(Qt::WidgetWithChildrenShortcut);
  connect(primary_, &QAbstractButton::clicked, this, [this] { pressMain(); });
  connect(returnKey_, &QShortcut::activated, this, [this] { pressMain(); });
  connect(enterKey_, &QShortcut::activated, this, [this] { pressMain(); });
  connect(secondary_, &QAbstractButton::clicked, this, [this] { pressSecondary(); });
  connect(cancel_, &QAbstractButton::clicked, this, [this] { cancelLaunch(); });
  connect(escapeKey_, &QShortcut::activated, this, [this] { cancelLaunch(); });
  connect(periodKey_, &QShortcut::activated, this, [this] { cancelLaunch(); });
}

PrimaryButton* GamePageView::mainButton() const {
  return primary_->isHidden() ? nullptr : primary_;
}
QuietButton* GamePageView::secondaryButton() const {
  return secondary_->isHidden() ? nullptr : secondary_;
}
QuietButton* GamePageView::cancelButton() const {
  return cancel_->isHidden() ? nullptr : cancel_;
}
GameOverflow* GamePageView::overflow() const {
  return overflow_->isHidden() ? nullptr : overflow_;
}

void GamePageView::apply(const GameItem& game, const ViewState& state, bool) {
  gameID_ = game.id;
  gameTitle_ = game.title;
  lastPrimary_ = game.primary;
  store_ = game.store;
  tag_->apply(game, calls_);
  title_->setText(game.title);
  facts_->setTexts(GamePageCopy::storeHint(game, state.activities),
                   GamePageCopy::factLines(game, true).played);

  const auto* starting = game.state.as<GameState::Starting>();
  if (starting) {
    main_.reset();
    second_.reset();
    primary_->hide();
    secondary_->hide();
    overflow_->hide();
    const LaunchProgress& progress = starting->progress;
    cancel_->setText(qs(progress.requestSent ? localized("Stop Waiting") : localized("Cancel")));
    cancel_->setToolTip(qs(progress.requestSent ? localized("Stop waiting for the game")
                                                : localized("Cancel (Ctrl+.)"))
                            .toHtmlEscaped());
    // While only the window is awaited, the launch can't be called off from here.
    cancel_->setVisible(!progress.waitingForWindow && calls_.cancelLaunch);
  } else {
    cancel_->hide();
    const bool blocked = game.primary.kind == PrimaryAction::Kind::setUpStore &&
                         game.primary.store && calls_.storeBlocked &&
                         calls_.storeBlocked(state, *game.primary.store);
    main_ = PrimaryControls::mainButton(game, state, std::nullopt, blocked);
    if (main_) {
      primary_->setText(qs(main_->title));
      primary_->setAccessibleName(qs(main_->accessibleName.empty() ? main_->title
                                                                   : main_->accessibleName));
      PrimaryButtonStyle style;
      style.glow = main_->glow;
      primary_->setStyle(style);
      primary_->setEnabled(main_->enabled);
    }
    primary_->setVisible(main_.has_value());
    second_ = PrimaryControls::secondaryButton(game, state);
    if (second_) secondary_->setText(qs(second_->title));
    secondary_->setVisible(second_.has_value());
    overflow_->apply(game, state, calls_);
    overflow_->show();
  }
  returnKey_->setEnabled(main_ && main_->defaultAction && main_->enabled);
  enterKey_->setEnabled(returnKey_->isEnabled());
  escapeKey_->setEnabled(cancelButton() != nullptr);
  periodKey_->setEnabled(cancelButton() != nullptr);
}

void GamePageView::pressMain() {
  if (!main_ || !main_->enabled) return;
  using Press = PrimaryControls::Main::Press;
  switch (main_->press) {
    case Press::resolveIssue:
      if (calls_.resolveIssue) calls_.resolveIssue(main_->issueID);
      return;
    case Press::showGame:
      if (calls_.showGame) calls_.showGame(gameID_);
      return;
    case Press::perform:
      if (calls_.perform) calls_.perform(lastPrimary_, gameID_);
      return;
    case Press::none:
      return;
  }
}

void GamePageView::pressSecondary() {
  if (!second_) return;
  if (second_->press == PrimaryControls::Secondary::Press::cancelTask) {
    if (calls_.cancelTask) calls_.cancelTask(second_->activityID);
  } else if (calls_.bringStoreToFront && store_) {
    calls_.bringStoreToFront(*store_);
  }
}

void GamePageView::cancelLaunch() {
  if (cancelButton() && calls_.cancelLaunch) calls_.cancelLaunch(gameID_);
}

}  // namespace ombrel
