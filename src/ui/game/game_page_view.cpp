/*
 * Lays out the page of the selected game and keeps it in step with the game row and the view
 * state. GamePageCalls::of wraps the model in callbacks that hold it weakly, and the view checks
 * for optional ones before using them. Data enters through apply: it pictures the old rows, fills
 * the new ones, shows either a playing panel or the action row, and then starts the row motions.
 * Presses act on what the last apply stored. Separately, fitTo hides rows in a fixed order until
 * the page fits its room.
 */
#include "ui/game/game_page_view.h"

#include <QAccessible>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPixmap>
#include <QSpacerItem>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>

#include "core/localizer.h"
#include "model/app_model.h"
#include "ui/game/facts_line.h"
#include "ui/game/game_overflow.h"
#include "ui/game/game_page_cards.h"
#include "ui/game/shader_line.h"
#include "ui/game/game_title.h"
#include "ui/game/players_line.h"
#include "ui/game/launch_capsule.h"
#include "ui/game/primary_morph.h"
#include "ui/game/run_changes_card.h"
#include "ui/game/run_panel_slot.h"
#include "ui/game/game_page_copy.h"
#include "ui/game/playing_panel.h"
#include "ui/game/screenshots_row.h"
#include "ui/game/support_level.h"
#include "ui/kit/alert_presenter.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/issue_card.h"
#include "ui/kit/menu_actions.h"
#include "ui/kit/modifiers.h"
#include "ui/kit/motion_value.h"
#include "ui/kit/progress_line.h"
#include "ui/kit/status_tag.h"
#include "ui/kit/text_block.h"
#include "ui/library/store_notes.h"

namespace ombrel {
namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// Only the store and installed kinds speak of uninstalling. The three kinds listed without a text,
// and any value with no case, get the library wording after the switch.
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

// The callbacks may outlive the model: they lock a weak pointer on each call and, once it is gone,
// do nothing or give an empty or false answer. The ui pointer is captured raw, so whoever passes
// it must keep it alive as long as these calls can be used.
GamePageCalls GamePageCalls::of(const std::shared_ptr<AppModel>& model, LibraryUIState* ui) {
  GamePageCalls calls;
  const std::weak_ptr<AppModel> weak = model;
  // The lock is held until act returns, so the model can't be destroyed halfway through a call.
  auto with = [weak](auto act) {
    if (const std::shared_ptr<AppModel> held = weak.lock()) act(*held);
  };
  calls.perform = [with](const PrimaryAction& action, const std::string& id) {
    with([&](AppModel& m) { m.perform(action, id); });
  };
  calls.resolveIssue = [with](const std::string& id) {
    with([&](AppModel& m) { m.resolveIssue(id); });
  };
  calls.dismissIssue = [with](const std::string& id) {
    with([&](AppModel& m) { m.dismissIssue(id); });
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
  calls.revealFile = [with](const std::filesystem::path& file) {
    with([&](AppModel& m) { m.revealInFinder(file); });
  };
  calls.showLogs = [with] { with([](AppModel& m) { m.showLogs(); }); };
  calls.sendDiagnostics = [with](const Issue& issue) {
    with([&](AppModel& m) { m.emailSupport(issue); });
  };
  // Without a model these callbacks stay unset rather than becoming empty functions, so their
  // users have to test them before calling.
  if (model) {
    const std::shared_ptr<MenuActions> menus = MenuActions::shared(model);
    calls.openStore = [menus](Store store) { menus->openStore(store); };
    calls.remove = [menus](const std::string& id, const std::string& title) {
      menus->remove(id, title);
    };
    calls.removalTitle = [weak](const std::string& id, const std::optional<Store>& store) {
      const std::shared_ptr<AppModel> held = weak.lock();
      const GameItem* game = nullptr;
      // game points into this view, so the shared pointer has to stay in scope until the title has
      // been built.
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
  calls.requestClose = [weak](const std::string& id, std::function<void(bool)> done) {
    const std::shared_ptr<AppModel> held = weak.lock();
    // The answer comes at once when the model is gone, so the caller isn't left waiting for a
    // result.
    if (!held) return done(false);
    const bool demo = held->isDemo;
    held->stopGame(id, [done = std::move(done), demo](StopResult result) {
      // A demo model, or a game the library doesn't hold, asks nothing: back to idle.
      done(result == StopResult::stillRunning || (result == StopResult::notAsked && !demo));
    });
  };
  calls.forceStop = [with](const std::string& id) { with([&](AppModel& m) { m.forceStop(id); }); };
  calls.skipWarmUp = [with](const std::string& id) {
    with([&](AppModel& m) { m.skipWarmUp(id); });
  };
  calls.applyBatteryPreset = [with](const std::string& id) {
    with([&](AppModel& m) { m.useBatteryPreset(id); });
  };
  calls.dismissBatteryTip = [with](const std::string& id) {
    with([&](AppModel& m) { m.dismissBatteryTip(id); });
  };
  calls.showHelp = [with](std::optional<std::string> topic, std::optional<std::string> query) {
    with([&](AppModel& m) { m.showHelp(std::move(topic), std::move(query)); });
  };
  calls.quitBusyApp = [with](const std::string& bundleID) {
    with([&](AppModel& m) { m.quitBusyApp(bundleID); });
  };
  calls.dismissReadyCheck = [with] { with([](AppModel& m) { m.dismissReadyCheck(); }); };
  calls.readyCheckSettings = [with] {
    with([](AppModel& m) { m.showSettings(SettingLink::settings(SettingsRow::readyCheck)); });
  };
  calls.isTipDismissed = [weak](const std::string& id) {
    const std::shared_ptr<AppModel> held = weak.lock();
    return held && held->uiPreferences().isTipDismissed(id);
  };
  calls.dismissTip = [with](const std::string& id) {
    with([&](AppModel& m) { m.uiPreferences().dismissTip(id); });
  };
  calls.showTuningSession = [with](const std::string& id) {
    with([&](AppModel& m) { m.revealTuningSession(id); });
  };
  calls.dismissTuningSaved = [with] { with([](AppModel& m) { m.dismissTuningSaved(); }); };
  calls.runChanges = [weak](const std::string& id,
                            const std::vector<LastRun>& history) -> std::optional<RunChangesReport> {
    const std::shared_ptr<AppModel> held = weak.lock();
    return held ? held->runChanges(id, history) : std::nullopt;
  };
  calls.runSettings = [weak](const std::string& id,
                             const LastRun& run) -> std::optional<std::vector<std::string>> {
    const std::shared_ptr<AppModel> held = weak.lock();
    if (!held || !held->setup().ports.runReports) return std::nullopt;
    // A run carries no session here, so the start time serves as the key: the settings come from
    // the logged session that began at exactly the same moment. No match, like absent run reports,
    // gives an empty result and not an empty list.
    for (const RunSession& session : held->setup().ports.runReports->loggedSessions(id))
      if (session.started() == run.started) return session.context.settings;
    return std::nullopt;
  };
  calls.failedStartChanges = [weak](const std::string& id, const std::vector<LastRun>& history,
                                    std::stop_token stop,
                                    std::function<void(std::optional<RunChangesReport>)> done) {
    const std::shared_ptr<AppModel> held = weak.lock();
    // Answers inside the call itself, so a caller must have its own state ready before it asks.
    if (!held) return done(std::nullopt);
    held->failedStartChanges(id, history, std::move(stop), std::move(done));
  };
  calls.applyRunFix = [with](const RunFix& fix, const std::string& id) {
    with([&](AppModel& m) { m.applyRunFix(fix, id); });
  };
  calls.hideRunChanges = [with](const RunChangesReport& report) {
    with([&](AppModel& m) { m.dismissRunChanges(report); });
  };
  calls.usePlayerSettings = [with](const std::string& id) {
    with([&](AppModel& m) { m.usePlayerSettings(id); });
  };
  calls.hidePlayerSettings = [with](const std::string& id) {
    with([&](AppModel& m) { m.hidePlayerSettings(id); });
  };
  calls.undoPlayerSettings = [with](const std::string& id) {
    with([&](AppModel& m) { m.undoPlayerSettings(id); });
  };
  calls.forgetPlayerSettingsLine = [with](const std::string& id) {
    with([&](AppModel& m) { m.keepPlayerSettings(id); });
  };
  calls.loadGamePage = [with](const std::string& id) {
    with([&](AppModel& m) { m.loadGamePage(id); });
  };
  calls.learnedShaders = ShaderLine::readerOf(weak);
  calls.refreshPlayerBoards = [weak](std::function<void()> done) {
    const std::shared_ptr<AppModel> held = weak.lock();
    // done has to run on this path too, because the one who asked for the refresh waits for it.
    if (!held) return done();
    held->refreshReports(std::move(done));
  };
  calls.storeIssue = [weak](const ViewState& view, Store store) -> std::optional<Issue> {
    const std::shared_ptr<AppModel> held = weak.lock();
    if (!held) return std::nullopt;
    return blockingIssue(view, store, *held->ports().issues);
  };
  calls.thanks = [weak]() -> std::optional<PlayerReports::Thanks> {
    const std::shared_ptr<AppModel> held = weak.lock();
    if (!held || !held->reportList) return std::nullopt;
    return held->reportList->thanks();
  };
  calls.answerRunQuestion = [with](const std::string& id, RunVerdict verdict) {
    with([&](AppModel& m) { m.answerRunQuestion(id, verdict); });
  };
  calls.dismissRunQuestion = [with](const std::string& id) {
    with([&](AppModel& m) {
      m.dismissRunQuestion(id);
      // Scheduled after the dismissal, so the next view state is built from the changed data.
      // dismissThanks below keeps the same order.
      m.scheduleViewUpdate();
    });
  };
  calls.canSendOneTap = [weak](const std::string& id) {
    const std::shared_ptr<AppModel> held = weak.lock();
    return held && held->canShareReport(id);
  };
  calls.undoReport = [weak](const UUID& id) -> std::optional<RunReport> {
    const std::shared_ptr<AppModel> held = weak.lock();
    if (!held) return std::nullopt;
    return held->undoReport(id);
  };
  calls.dismissThanks = [weak](const UUID& id) {
    const std::shared_ptr<AppModel> held = weak.lock();
    if (!held || !held->reportList) return;
    held->reportList->dismissThanks(id);
    held->scheduleViewUpdate();
  };
  // Work is dropped, not run early, when the model or its main queue is absent. A caller can't
  // count on it as a cleanup step.
  calls.after = [weak](std::chrono::milliseconds delay, std::stop_token stop,
                       std::function<void()> work) {
    const std::shared_ptr<AppModel> held = weak.lock();
    if (held && held->setup().main) held->setup().main->postAfter(delay, std::move(stop), std::move(work));
  };
  // Alerts are set with or without a model, while show exists only when a library UI state was
  // given.
  calls.alerts = std::make_shared<QtAlertPresenter>();
  if (ui) calls.show = [ui](const LibraryUIState::Sheet& sheet) { ui->show(sheet); };
  return calls;
}

namespace {

// The previous game's stack as it was last drawn, fading out over the new one.
class FadingPicture final : public QWidget {
 public:
  explicit FadingPicture(QWidget* parent) : QWidget(parent) {
    // The picture lies on top of the new rows while it fades, so clicks have to pass through it to
    // the buttons beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
  }
  void setPicture(QPixmap picture) { picture_ = std::move(picture); }
  void setOpacity(double opacity) {
    // Only the opacity changes during a fade; the stored picture is painted again at the new
    // value, with no fresh grab of the widgets.
    opacity_ = opacity;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setOpacity(opacity_);
    painter.drawPixmap(0, 0, picture_);
  }

 private:
  QPixmap picture_;
  double opacity_ = 1;
};

// The page asks its rows for their height at its own width; a column held narrower than the
// page answers at the width it is laid out at, so wrapped lines get their room.
class NarrowColumn final : public QVBoxLayout {
 public:
  using QVBoxLayout::QVBoxLayout;
  // With a page 600 wide and a holder capped at 430, the height is worked out for 430. Using 600
  // would count too few wrapped lines and cut off the text. A layout without a holder uses the
  // width it was asked for.
  int heightForWidth(int width) const override {
    const QWidget* holder = parentWidget();
    return QVBoxLayout::heightForWidth(holder ? std::min(width, holder->maximumWidth()) : width);
  }
};

// A row held narrower than the page answers its height at the width it is laid out at.
class NarrowRow final : public QWidgetItem {
 public:
  NarrowRow(QWidget* row, Qt::Alignment alignment) : QWidgetItem(row) { setAlignment(alignment); }
  // The same cap as in NarrowColumn, for a single widget: the frame rates, summary and caveat are
  // limited to 430, so a wider page must still measure them at 430.
  int heightForWidth(int width) const override {
    return QWidgetItem::heightForWidth(std::min(width, widget()->maximumWidth()));
  }
};

// The height a row takes in the page's column once shown, also while it is hidden.
int shownHeight(const QWidget* row, int width) {
  // The row itself is asked, not its layout item, because a QWidgetItem reports no size for a
  // hidden widget. fitTo needs to know what a hidden row would take if it came back.
  width = std::min(width, row->maximumWidth());
  // A row whose height depends on its width is measured through its layout if it has one, or else
  // by itself. Other rows use their size hint, raised to the minimum hint.
  const int height =
      row->hasHeightForWidth()
          ? (row->layout() ? row->layout()->totalHeightForWidth(width) : row->heightForWidth(width))
          : row->sizeHint().expandedTo(row->minimumSizeHint()).height();
  // Fixed or limited heights win over the measured one, as they do once the row is laid out.
  return std::clamp(height, row->minimumHeight(), row->maximumHeight());
}

}  // namespace

// Builds the widgets once, mostly empty; texts and visibility come with apply. Parents matter:
// what is created under actionRow_ or status_ disappears with it, and Qt deletes the whole tree
// together with the page.
GamePageView::GamePageView(GamePageCalls calls, QWidget* parent)
    : HeroContent(parent),
      calls_(std::move(calls)),
      tag_(new SupportTag(this)),
      players_(new PlayersLine(this)),
      frameRates_(new TextBlock({}, {}, this)),
      title_(new GameTitle(this)),
      belowTag_(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed)),
      belowRates_(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed)),
      belowTitle_(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed)),
      belowSummary_(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed)),
      belowCaveat_(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed)),
      facts_(new FactsLine(this)),
      primary_(new PrimaryButton(QString(), PrimaryButtonStyle{}, this)),
      secondary_(new QuietButton(QString(), QuietButtonStyle{}, this)),
      cancel_(new QuietButton(QString(), QuietButtonStyle{}, this)),
      supportButton_(new SupportLevelButton(this)),
      overflow_(new GameOverflow(this)),
      returnKey_(new QShortcut(QKeySequence(Qt::Key_Return), this)),
      enterKey_(new QShortcut(QKeySequence(Qt::Key_Enter), this)),
      escapeKey_(new QShortcut(QKeySequence(Qt::Key_Escape), this)),
      periodKey_(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Period), this)),
      actionRow_(new QWidget(this)),
      status_(new QWidget(actionRow_)),
      summary_(new TextBlock({}, {}, this)),
      caveat_(new TextBlock({}, {}, this)),
      sessionBox_(new QWidget(actionRow_)),
      progress_(new ProgressLine(std::nullopt, status_)),
      playing_(new PlayingPanel(calls_, this)),
      closing_(new StillClosingPanel(calls_, this)),
      fading_(new FadingPicture(this)),
      stackFade_(new MotionValue(0, this)) {
  setObjectName("gamePage");
  primary_->setObjectName("primaryButton");
  secondary_->setObjectName("secondaryButton");
  cancel_->setObjectName("cancelLaunch");
  frameRates_->setObjectName("frameRatesLine");
  TextStyle ratesStyle{TextStep::callout.font(FontWeight::regular), TextLevel::secondary};
  ratesStyle.maxLines = 2;
  // Digits of equal width keep the line from shifting when the numbers change.
  ratesStyle.monospacedDigits = true;
  frameRates_->setStyle(ratesStyle);
  frameRates_->setMaximumWidth(430);
  frameRates_->setToolTip(
      qs(localized("Shared by players from their own sessions, not our measurements. The middle "
                   "value of sessions with the frame limit, upscaling and frame generation off."))
          .toHtmlEscaped());
  players_->setRefresh([this](std::function<void()> done) {
    // Without a refresh callback, done is called right away so that the players line still gets
    // its answer.
    if (calls_.refreshPlayerBoards) return calls_.refreshPlayerBoards(std::move(done));
    done();
  });
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  // The gaps are the rows' own, below each.
  column->setSpacing(0);
  // The stretch takes the spare height at the top, so the rows gather at the bottom of the page.
  column->addStretch(1);
  tagRow_ = new QWidget(this);
  tagRow_->setObjectName("tagRow");
  auto* tagRow = new QHBoxLayout(tagRow_);
  tagRow->setContentsMargins(0, 0, 0, 0);
  tagRow->setSpacing(static_cast<int>(Space::m));
  tagRow->addWidget(tag_, 0, Qt::AlignVCenter);
  tagRow->addWidget(players_, 0, Qt::AlignVCenter);
  tagRow->addStretch(1);
  column->addWidget(tagRow_);
  column->addSpacerItem(belowTag_);
  // Added as an item of its own so that the height is measured at the capped width. addItem
  // doesn't reparent a widget, which works because these rows were created as children of the
  // page.
  column->addItem(new NarrowRow(frameRates_, Qt::AlignLeft));
  column->addSpacerItem(belowRates_);
  column->addWidget(title_, 0, Qt::AlignLeft | Qt::AlignBottom);
  column->addSpacerItem(belowTitle_);
  summary_->setObjectName("gameSummary");
  caveat_->setObjectName("gameCaveat");
  summary_->setMaximumWidth(430);
  caveat_->setMaximumWidth(430);
  column->addItem(new NarrowRow(summary_, {}));
  column->addSpacerItem(belowSummary_);
  column->addItem(new NarrowRow(caveat_, {}));
  column->addSpacerItem(belowCaveat_);
  // The action row: the session line, the status block above or below the controls.
  auto* rowColumn = new QVBoxLayout(actionRow_);
  rowColumn->setContentsMargins(0, 0, 0, 0);
  rowColumn->setSpacing(static_cast<int>(Space::xs));
  auto* sessionLine = new QHBoxLayout(sessionBox_);
  sessionLine->setContentsMargins(0, 0, 0, 0);
  sessionLine->setSpacing(static_cast<int>(Space::s));
  // The line starts at the row's leading edge, over the main button, whatever its width.
  sessionLine->addStretch(1);
  rowColumn->addWidget(sessionBox_);
  sessionBox_->hide();
  // The status block gets its maximum width in applyActionRow, and this layout reads that cap
  // whenever it is asked for a height.
  auto* statusColumn = new NarrowColumn(status_);
  statusColumn->setContentsMargins(0, 0, 0, 0);
  statusColumn->setSpacing(static_cast<int>(Space::xs));
  progress_->setFixedWidth(300);
  statusColumn->addWidget(progress_);
  progress_->hide();
  // Created before the rows below, since they place its slots. It receives a pointer to calls_,
  // not a copy, so calls_ has to stay where it is for as long as the cards exist.
  cards_ = new GamePageCards(&calls_, this);
  statusColumn->addWidget(cards_->importNoteSlot());
  column->addWidget(actionRow_);
  // The vote line comes from a factory that may be absent, and its widget may be null; both cases
  // leave the column without that row.
  if (calls_.voteLine) {
    voteLine_ = calls_.voteLine(this);
    if (voteLine_.widget) column->addWidget(voteLine_.widget, 0, Qt::AlignLeft);
  }
  // Both panels share the column with the action row. applyStack shows exactly one of the three,
  // so they never take up room together.
  column->addWidget(playing_);
  column->addWidget(closing_);
  playing_->hide();
  closing_->hide();
  auto* row = new QHBoxLayout();
  row->setSpacing(static_cast<int>(Space::xs));
  row->addWidget(cards_->capsule());
  row->addWidget(primary_);
  // The morph works between the capsule and the main button, so both have to exist by now.
  morph_ = new PrimaryMorph(primary_, cards_->capsule(), this);
  row->addWidget(supportButton_);
  row->addWidget(cancel_);
  row->addWidget(secondary_);
  row->addWidget(overflow_);
  row->addStretch(1);
  rowColumn->addLayout(row);
  // Created under the page in the initializer list and moved here, so that it hides and moves with
  // the status block.
  facts_->setParent(status_);
  statusColumn->addWidget(facts_);
  statusColumn->addWidget(cards_->shaderSlot());
  rowColumn->addWidget(status_);
  rowColumn->addWidget(cards_->reportSlot(), 0, Qt::AlignLeft);
  rowColumn->addWidget(cards_->settingsLineSlot(), 0, Qt::AlignLeft);
  rowColumn->addWidget(cards_->tuningSlot());
  rowColumn->addWidget(cards_->cardSlot());
  screenshots_ = new ScreenshotsRow(actionRow_);
  screenshots_->setReveal(calls_.revealFile);
  rowColumn->addWidget(screenshots_, 0, Qt::AlignLeft);
  supportButton_->hide();
  // The keys reach the page's buttons only while the focus is on the page, so Return in the
  // search field or the grid keeps its own meaning.
  for (QShortcut* key : {returnKey_, enterKey_, escapeKey_, periodKey_})
    key->setContext(Qt::WidgetWithChildrenShortcut);
  // The click, Return and the keypad's Enter share one handler, so a key can't do something other
  // than the button. Likewise cancel, Escape and Ctrl+. all end in cancelLaunch.
  connect(primary_, &QAbstractButton::clicked, this, [this] { pressMain(); });
  connect(returnKey_, &QShortcut::activated, this, [this] { pressMain(); });
  connect(enterKey_, &QShortcut::activated, this, [this] { pressMain(); });
  connect(secondary_, &QAbstractButton::clicked, this, [this] { pressSecondary(); });
  connect(cancel_, &QAbstractButton::clicked, this, [this] { cancelLaunch(); });
  connect(escapeKey_, &QShortcut::activated, this, [this] { cancelLaunch(); });
  connect(periodKey_, &QShortcut::activated, this, [this] { cancelLaunch(); });

  // Each row fades through an opacity effect of its own: a widget holds one effect only.
  const std::vector<std::vector<QWidget*>> rows{{tag_, players_}, {frameRates_},
                                                {title_},         {summary_},
                                                {caveat_},        {actionRow_, playing_, closing_}};
  for (const std::vector<QWidget*>& widgets : rows) {
    RowMotion motion{new MotionValue(1, this), {}};
    for (QWidget* widget : widgets) {
      auto* effect = new QGraphicsOpacityEffect(widget);
      // Effects start disabled, since each row starts at full opacity and needs none until it
      // moves.
      effect->setEnabled(false);
      widget->setGraphicsEffect(effect);
      motion.effects.push_back(effect);
    }
    connect(motion.value, &MotionValue::valueChanged, this,
            [effects = motion.effects](double value) {
      for (QGraphicsOpacityEffect* effect : effects) {
        effect->setOpacity(value);
        // At rest the row draws as itself, with no picture of its own in between.
        effect->setEnabled(value < 1);
      }
    });
    rowMotions_.push_back(motion);
  }
  connect(stackFade_, &MotionValue::valueChanged, this, [this](double value) {
    static_cast<FadingPicture*>(fading_)->setOpacity(value);
    // The picture takes part only above zero; at the end of the fade it hides itself, and
    // fadingStack then returns null.
    fading_->setVisible(value > 0);
  });
}

// Reads how far a row has come in, from 0 for unseen to 1 for at rest.
double GamePageView::rowShown(HeroMotion::Row row) const {
  return rowMotions_[static_cast<std::size_t>(row)].value->value();
}

MotionValue& GamePageView::rowMotion(HeroMotion::Row row) {
  return *rowMotions_[static_cast<std::size_t>(row)].value;
}

QWidget* GamePageView::fadingStack() const { return fading_->isHidden() ? nullptr : fading_; }

// Has to run before the new game is applied, because it takes a picture of the rows as they stand
// now.
void GamePageView::fadeOldStack(const std::optional<HeroMotion::Look>& was,
                                const HeroMotion::Look& now) {
  const Environment environment = Environment::of(this);
  const std::optional<Motion::Animation> fade =
      HeroMotion::stackFade(was, now, environment.reduceMotion());
  if (!fade || !isVisible() || !Reveal::animates(true, environment)) {
    // Ends a fade that may still be running from an earlier change; otherwise an old picture would
    // stay over the page.
    stackFade_->jumpTo(0);
    return;
  }
  // Hidden before the grab, or the previous picture would be drawn into the new one.
  fading_->hide();
  auto* picture = static_cast<FadingPicture*>(fading_);
  picture->setPicture(grab());
  fading_->setGeometry(rect());
  // Raised above its siblings, since the picture has to cover the new rows while they are filled
  // in beneath it.
  fading_->raise();
  // Starts from full opacity even when an earlier fade was cut short halfway, then runs down to
  // nothing.
  stackFade_->jumpTo(1);
  stackFade_->animateTo(0, fade, false);
}

// Runs after the rows are filled, since it reads which of them are shown. A new stack brings in
// all rows, while a change within the same game moves just the row concerned.
void GamePageView::moveRows(const std::optional<HeroMotion::Look>& was,
                            const HeroMotion::Look& now) {
  using Row = HeroMotion::Row;
  const Environment environment = Environment::of(this);
  const bool reduceMotion = environment.reduceMotion();
  // Moves only show on a page on screen, and never in a demo scene's still picture.
  const bool moves = isVisible() && Reveal::animates(true, environment);
  const auto carry = [&](Row row, std::optional<Motion::Animation> animation, double delay) {
    MotionValue& value = rowMotion(row);
    if (!moves || !animation) {
      // Without a motion of its own, a row goes to full opacity, unless one is still under way.
      // That one is left to finish, so a state update in the middle of a reveal doesn't make the
      // row jump.
      if (!value.animating()) value.jumpTo(1);
      return;
    }
    // The row drops to invisible at once and stays so through its delay, which is what makes the
    // rows come in one after another.
    value.jumpTo(0);
    value.animateTo(1, animation, false, delay);
  };
  if (HeroMotion::newStack(was, now)) {
    // Whether a caveat is shown changes the place of the rows in the reveal order, so its
    // visibility is read here, after the new game was applied.
    const bool caveat = !caveat_->isHidden();
    for (const Row row :
         {Row::tag, Row::frameRates, Row::title, Row::summary, Row::caveat, Row::actions}) {
      carry(row, moves ? std::optional(Reveal::animation(reduceMotion)) : std::nullopt,
            Reveal::delay(HeroMotion::revealIndex(row, caveat), reduceMotion));
    }
    // A new stack has already moved the action row and the frame rates, so the single moves below
    // must not restart them.
    return;
  }
  if (const auto move = HeroMotion::phaseMove(was, now, reduceMotion))
    carry(Row::actions, move, 0);
  // The line moves only when it is there now; when the frame rates have gone, there is nothing
  // left to bring in.
  if (const auto move = HeroMotion::frameRatesMove(was, now, reduceMotion); move && now.frameRates)
    carry(Row::frameRates, move, 0);
}

PrimaryButton* GamePageView::mainButton() const {
  // While the game plays, "Show <title>" of the playing panel is the page's main button.
  if (playingPanel()) return playing_->showButton();
  // Both flags are needed: isHidden tells only about the widget's own setting, so a button in a
  // hidden action row would still look available. The two accessors below check the same pair.
  return primary_->isHidden() || actionRow_->isHidden() ? nullptr : primary_;
}
QuietButton* GamePageView::secondaryButton() const {
  return secondary_->isHidden() || actionRow_->isHidden() ? nullptr : secondary_;
}
QuietButton* GamePageView::cancelButton() const {
  return cancel_->isHidden() || actionRow_->isHidden() ? nullptr : cancel_;
}
// While the game plays, the menu of the playing panel stands in for the one in the action row.
GameOverflow* GamePageView::overflow() const {
  if (playingPanel()) return playing_->overflow();
  return overflow_->isHidden() || actionRow_->isHidden() ? nullptr : overflow_;
}

PlayingPanel* GamePageView::playingPanel() const {
  return playing_->isHidden() ? nullptr : playing_;
}
StillClosingPanel* GamePageView::stillClosingPanel() const {
  return closing_->isHidden() ? nullptr : closing_;
}
StatusTag* GamePageView::sessionTag() const {
  // The tag object is kept after its line is hidden, so the box decides and not the pointer.
  return sessionBox_->isHidden() ? nullptr : session_;
}
IssueView* GamePageView::issueCard() const {
  // The pointer is null whenever no issue is shown, since applyIssue deletes the card instead of
  // hiding it.
  return issue_ != nullptr && !issue_->isHidden() ? issue_ : nullptr;
}
TextBlock* GamePageView::summaryText() const { return summary_->isHidden() ? nullptr : summary_; }
TextBlock* GamePageView::caveatText() const { return caveat_->isHidden() ? nullptr : caveat_; }
TextBlock* GamePageView::frameRatesText() const {
  return frameRates_->isHidden() ? nullptr : frameRates_;
}

bool GamePageView::event(QEvent* event) {
  const bool handled = HeroContent::event(event);
  // A row that changed its size (a logo that arrived) asks the stage for room again.
  if (event->type() == QEvent::LayoutRequest) updateGeometry();
  return handled;
}

// Expects wantsSummary_ and wantsCaveat_ to be set already, because it ends by deciding which rows
// show. applyStack therefore calls it after both texts are in place.
void GamePageView::applyRows(const GameItem& game, const ViewState& state, bool compact) {
  players_->apply(game);
  if (voteLine_.apply) voteLine_.apply(game, compact);
  const auto rates = state.playerFrameRates.find(game.id);
  wantsRates_ = rates != state.playerFrameRates.end();
  // rates may be the end iterator, so it is followed only when the game was found; otherwise the
  // text is cleared.
  frameRates_->setText(wantsRates_ ? GamePageCopy::frameRatesText(rates->second) : std::string());
  title_->apply(game, compact ? 380 : 420, compact ? 104 : 132);
  // Not the same as wantsCaveat_: a caveat that is present but empty counts as set, which affects
  // the gap below the summary but shows no row.
  caveatSet_ = game.caveat.has_value();
  showRowsAbove();
}

// Starts from the rows that have something to show and takes away the first entries of yieldOrder,
// as many as yielded says. Zero takes nothing away, and a number beyond the list stops at its end.
GamePageView::RowsAbove GamePageView::rowsAbove(int yielded) const {
  RowsAbove rows{.rates = wantsRates_, .summary = wantsSummary_, .caveat = wantsCaveat_};
  // A step for a row that wasn't wanted changes nothing; fitTo then simply goes on to the next
  // one.
  for (int index = 0; index < yielded && index < static_cast<int>(std::size(yieldOrder)); ++index) {
    switch (yieldOrder[index]) {
      case Yield::frameRates:
        rows.rates = false;
        break;
      case Yield::summary:
        rows.summary = false;
        break;
      case Yield::caveat:
        rows.caveat = false;
        break;
      case Yield::settingsCard:
        rows.compactSettings = true;
        break;
      case Yield::tagRow:
        rows.tag = false;
        break;
      case Yield::title:
        rows.title = false;
        break;
    }
  }
  return rows;
}

namespace {

struct RowGaps {
  double tag, rates, title, summary, caveat;
};

// Each gap belongs to the row above it, so a hidden row leaves no empty band behind. The tag's gap
// also depends on its neighbour: it is tight when the frame rates follow and wider when the title
// comes next.
RowGaps gapsBelow(const GamePageView::RowsAbove& rows, bool caveatSet) {
  return {.tag = !rows.tag ? 0 : rows.rates ? Space::xxs : Space::m,
          .rates = rows.rates ? Space::m : 0,
          .title = rows.title ? Space::m : 0,
          // A caveat that is set keeps the summary close, even an empty one.
          .summary = !rows.summary ? 0 : caveatSet ? Space::xs : Space::l,
          .caveat = rows.caveat ? Space::l : 0};
}

}  // namespace

// Adds up the rows for a given choice without showing them, using the same gaps as showRowsAbove
// and rounding each down to whole points in the same way. If the two differed, fitTo would decide
// on heights the layout doesn't have.
int GamePageView::heightAbove(const RowsAbove& rows, int width) const {
  const RowGaps gaps = gapsBelow(rows, caveatSet_);
  int height = 0;
  const auto add = [&](bool shown, const QWidget* row, double gap) {
    if (shown) height += shownHeight(row, width) + static_cast<int>(gap);
  };
  add(rows.tag, tagRow_, gaps.tag);
  add(rows.rates, frameRates_, gaps.rates);
  add(rows.title, title_, gaps.title);
  add(rows.summary, summary_, gaps.summary);
  add(rows.caveat, caveat_, gaps.caveat);
  return height;
}

int GamePageView::heightGiving(const RowsAbove& rows, int width) const {
  // The card spans the action row, as wide as the page but for the page's margins.
  const int slotWidth = width - (this->width() - cards_->cardSlot()->width());
  return heightAbove(rows, width) +
         cards_->offerCardHeight(rows.compactSettings, cards_->cardSlot()->width() > 0
                                                            ? slotWidth
                                                            : width);
}

// Puts the choice for yielded_ into effect: the card's form, the visible rows and the gaps, all
// taken from one RowsAbove so that they can't disagree.
void GamePageView::showRowsAbove() {
  const RowsAbove rows = rowsAbove(yielded_);
  cards_->fitOfferCard(rows.compactSettings);
  tagRow_->setVisible(rows.tag);
  frameRates_->setVisible(rows.rates);
  title_->setVisible(rows.title);
  summary_->setVisible(rows.summary);
  caveat_->setVisible(rows.caveat);
  const RowGaps gaps = gapsBelow(rows, caveatSet_);
  const auto gap = [](QSpacerItem* item, double points) {
    item->changeSize(0, static_cast<int>(points), QSizePolicy::Minimum, QSizePolicy::Fixed);
  };
  gap(belowTag_, gaps.tag);
  gap(belowRates_, gaps.rates);
  gap(belowTitle_, gaps.title);
  gap(belowSummary_, gaps.summary);
  gap(belowCaveat_, gaps.caveat);
  // A spacer's changed size has no effect until its layout is invalidated, so this has to follow
  // the gap changes.
  if (layout()) layout()->invalidate();
}

// Finds the smallest number of steps down yieldOrder that makes the page fit the room, by
// calculation alone; the widgets change once, at the end.
void GamePageView::fitTo(QSize room) {
  if (!layout()) return;
  const int width = room.width();
  // What lies under the parts that may give way: the action row or the playing panels.
  const int below = layout()->totalHeightForWidth(width) - heightGiving(rowsAbove(yielded_), width);
  // The search begins at zero each time, so rows come back when the room grows and don't stay
  // hidden from an earlier fit.
  int yielded = 0;
  // With 400 fixed and a room of 600, parts of 300 and then 250 are too tall and parts of 190 fit,
  // so two steps are given. If even the last step doesn't help, everything in the list has yielded
  // and the page stays too tall.
  while (yielded < static_cast<int>(std::size(yieldOrder)) &&
         below + heightGiving(rowsAbove(yielded), width) > room.height())
    ++yielded;
  // An unchanged result has to stop here, since showing the rows again would invalidate the layout
  // without need.
  if (yielded == yielded_) return;
  yielded_ = yielded;
  showRowsAbove();
}

void GamePageView::announcePhase(const GameItem& game) {
  const GamePageCopy::Moment now{game.id, GamePageCopy::phase(game.state)};
  // The moment is stored before any early return, so the next call compares with the latest phase
  // even when nothing was announced.
  const std::optional<GamePageCopy::Moment> was = std::exchange(moment_, now);
  // Another game selected, or the first look: nothing to say.
  if (!was || was->id != now.id || was->phase == now.phase) return;
  const auto text = GamePageCopy::announcement(was->phase, now.phase, game.title);
  if (!text) return;
  announcements_.push_back(*text);
  // Qt has no announcement of its own: an alert on the page carrying the sentence.
  setAccessibleDescription(qs(*text));
  QAccessibleEvent event(this, QAccessible::Alert);
  QAccessible::updateAccessibility(&event);
}

int GamePageView::heightForWidth(int width) const {
  return layout() ? layout()->totalHeightForWidth(width) : QWidget::heightForWidth(width);
}

// The order is fixed: picture the old rows, fill in the new ones, then move them. look_ is
// replaced first, and its previous value tells both motions what changed.
void GamePageView::apply(const GameItem& game, const ViewState& state, bool compact) {
  const HeroMotion::Look now{game.id, GamePageCopy::phase(game.state),
                             state.playerFrameRates.contains(game.id)};
  const std::optional<HeroMotion::Look> was = std::exchange(look_, now);
  fadeOldStack(was, now);
  applyStack(game, state, compact);
  moveRows(was, now);
}

// Fills the page for one game. The id, title, primary action and store are kept because presses
// arrive later, when the game row is no longer at hand.
void GamePageView::applyStack(const GameItem& game, const ViewState& state, bool compact) {
  gameID_ = game.id;
  gameTitle_ = game.title;
  lastPrimary_ = game.primary;
  store_ = game.store;
  tag_->apply(game, calls_);
  announcePhase(game);

  // The page's facts are read again for another game or another engine.
  const std::string factsKey = game.id + "|" + state.engine.version.value_or(std::string());
  if (factsKey != pageFactsKey_) {
    // The key is recorded before the call, so an update caused by the loading doesn't start it a
    // second time.
    pageFactsKey_ = factsKey;
    if (calls_.loadGamePage) calls_.loadGamePage(game.id);
  }

  const std::optional<Issue> rowIssue = ActionRowModel::issueFor(game, state);
  const std::optional<std::string> summary =
      compact && rowIssue ? std::nullopt : GamePageCopy::summary(game);
  wantsSummary_ = summary.has_value();
  TextStyle summaryStyle{TextStep::body.font(), TextLevel::primary, Brand::creamColor};
  summaryStyle.color = BrandColor{Brand::creamColor.hex, 0.84};
  summaryStyle.maxLines = compact ? 2 : 4;
  summaryStyle.lineSpacing = 3.5;
  summary_->setStyle(summaryStyle);
  summary_->setText(summary.value_or(std::string()));
  // An empty caveat gets no row, although applyRows still notes that it was set.
  const bool caveat = game.caveat && !game.caveat->empty();
  wantsCaveat_ = caveat;
  TextStyle caveatStyle{TextStep::callout.font(FontWeight::regular), TextLevel::secondary};
  caveatStyle.maxLines = 2;
  caveat_->setStyle(caveatStyle);
  caveat_->setText(caveat ? *game.caveat : std::string());
  applyRows(game, state, compact);

  const auto* playing = game.state.as<GameState::Playing>();
  // These conditions exclude one another: not playing shows the action row, playing shows its
  // panel, and playing with a closing time shows the other panel.
  actionRow_->setVisible(!playing);
  playing_->setVisible(playing && !game.closingSince);
  closing_->setVisible(playing && game.closingSince);
  if (playing) {
    // Clearing the model tells a late answer about a failed start that there is no action row to
    // update. The cards get an empty model, so that nothing from the last row stays in them.
    row_.reset();
    cards_->apply(game, state, ActionRowModel{}, compact);
    // The row is away while the game plays: nothing morphs into or out of it.
    morph_->follow(true);
    // With no stored action, pressMain and pressSecondary return at once, even if something still
    // calls them.
    main_.reset();
    second_.reset();
    if (game.closingSince)
      closing_->apply(game);
    else
      playing_->apply(game, state, playing->since);
    // Shortcuts belong to the page and not to the hidden row, so hiding the row doesn't switch
    // them off.
    returnKey_->setEnabled(false);
    enterKey_->setEnabled(false);
    escapeKey_->setEnabled(false);
    periodKey_->setEnabled(false);
    updateGeometry();
    return;
  }
  applyActionRow(game, state, compact);
  updateGeometry();
}

// Gathers the answers the row model needs, lets it decide what shows, and then carries that out
// from the session line down to the buttons. The shortcuts come last, because they follow from the
// buttons.
void GamePageView::applyActionRow(const GameItem& game, const ViewState& state, bool compact) {
  ActionRowModel::Inputs inputs;
  inputs.compact = compact;
  // A store's issue is looked up only when the main action is to set that store up; for other
  // games it stays empty.
  if (game.primary.kind == PrimaryAction::Kind::setUpStore && game.primary.store &&
      calls_.storeIssue)
    inputs.storeIssue = calls_.storeIssue(state, *game.primary.store);
  if (calls_.thanks) inputs.thanks = calls_.thanks();
  // The checks go from left to right: the tip's id may be read only when there is a tip.
  inputs.tipDismissed = game.tip && calls_.isTipDismissed && calls_.isTipDismissed(game.tip->id);
  const auto pageEntry = state.gamePages.find(game.id);
  // A game whose page facts haven't arrived has no entry yet and counts as having an empty
  // history.
  const std::vector<LastRun> history =
      pageEntry == state.gamePages.end() ? std::vector<LastRun>{} : pageEntry->second.history;
  if (calls_.runChanges) inputs.runChanges = calls_.runChanges(game.id, history);
  row_ = ActionRowModel::make(game, state, inputs);
  const ActionRowModel& row = *row_;
  // Comes before applyIssue further down, which reads failedStart_. A new key clears the old
  // report first, so one game's changes can't show up under another's issue.
  followFailedStart(row, game.id, history);
  cards_->apply(game, state, row, compact);
  // Left out while the question about a short session stands in the row, as the vote line is.
  const bool asksAboutShortSession = ActionRowModel::showsShortSessionQuestion(game, state, row.issue);
  // applyRows has already filled the vote line in this pass, so leaving it out has to happen
  // afterwards to count.
  if (asksAboutShortSession && voteLine_.leaveOut) voteLine_.leaveOut();
  const auto pageFacts = state.gamePages.find(game.id);
  screenshots_->apply(game,
                      pageFacts == state.gamePages.end() || asksAboutShortSession
                          ? nullptr
                          : &pageFacts->second,
                      compact);

  // The line of the session that just ended.
  sessionBox_->setVisible(row.sessionLine);
  if (row.sessionLine) {
    const std::string played = GamePageCopy::playedFor(row.sessionEnd->played);
    // The tag is rebuilt only when its words change, so repeated updates for the same session keep
    // the same widget.
    if (!session_ || session_->text() != played) {
      delete session_;
      session_ = new StatusTag(played, Brand::stoneColor, true, StatusTag::defaultFont(),
                               sessionBox_);
      session_->setObjectName("sessionTag");
      // Index 0 puts the tag ahead of the stretch, which holds it at the leading edge.
      static_cast<QHBoxLayout*>(sessionBox_->layout())
          ->insertWidget(0, session_, 0, Qt::AlignLeft | Qt::AlignVCenter);
    }
  }

  // The status block: above the controls with the support-level button in the main place.
  if (row.statusAbove != statusAbove_ || actionRow_->layout()->indexOf(status_) < 0) {
    statusAbove_ = row.statusAbove;
    auto* rowColumn = static_cast<QVBoxLayout*>(actionRow_->layout());
    rowColumn->removeWidget(status_);
    rowColumn->insertWidget(statusAbove_ ? 1 : rowColumn->count(), status_);
  }
  // Set before the row is measured again, since the status column limits its height calculation to
  // this width.
  status_->setMaximumWidth(row.statusMaxWidth);
  applyIssue(row);
  progress_->setVisible(row.status == ActionRowModel::Status::progress);
  progress_->setFraction(row.progressFraction);
  const bool facts = row.status == ActionRowModel::Status::progress ||
                     row.status == ActionRowModel::Status::facts;
  facts_->setVisible(facts);
  // The played line gives way whenever the row has an online line.
  facts_->setTexts(row.storeHint, row.onlineLine ? std::nullopt : row.playedLine);

  // The support button takes the main button's place, so the primary button is hidden further down
  // whenever this one shows.
  supportButton_->setVisible(row.supportInPlace);
  if (row.supportInPlace) supportButton_->apply(game, calls_);

  const auto* starting = game.state.as<GameState::Starting>();
  if (starting) {
    // During a start there is nothing to press but cancel; clearing the stored actions also turns
    // Return and Enter off below.
    main_.reset();
    second_.reset();
    primary_->hide();
    secondary_->hide();
    overflow_->hide();
    const LaunchProgress& progress = starting->progress;
    // Once the request has gone out the wording changes from cancelling the launch to no longer
    // waiting for it.
    cancel_->setText(qs(progress.requestSent ? localized("Stop Waiting") : localized("Cancel")));
    cancel_->setToolTip(qs(progress.requestSent ? localized("Stop waiting for the game")
                                                : localized("Cancel (Ctrl+.)"))
                            .toHtmlEscaped());
    // While only the window is awaited, the launch can't be called off from here.
    cancel_->setVisible(!progress.waitingForWindow && calls_.cancelLaunch);
  } else {
    cancel_->hide();
    // Asked only for a store that is about to be set up; the result goes to PrimaryControls, which
    // decides what the button looks like.
    const bool blocked = game.primary.kind == PrimaryAction::Kind::setUpStore &&
                         game.primary.store && calls_.storeBlocked &&
                         calls_.storeBlocked(state, *game.primary.store);
    main_ = PrimaryControls::mainButton(game, state, row.issue, blocked);
    if (main_) {
      // A disabled button's changing title (a count, a percentage) rolls its digits.
      if (main_->enabled) {
        primary_->stopRolling();
        primary_->setText(qs(main_->title));
      } else {
        primary_->rollTitle(qs(main_->title));
      }
      // Screen readers get the title unless the control brings a fuller name of its own.
      primary_->setAccessibleName(qs(main_->accessibleName.empty() ? main_->title
                                                                   : main_->accessibleName));
      PrimaryButtonStyle style;
      style.glow = main_->glow;
      primary_->setStyle(style);
      primary_->setEnabled(main_->enabled);
    }
    primary_->setVisible(main_.has_value() && !row.supportInPlace);
    second_ = PrimaryControls::secondaryButton(game, state);
    if (second_) secondary_->setText(qs(second_->title));
    secondary_->setVisible(second_.has_value());
    overflow_->apply(game, state, calls_);
    overflow_->show();
  }
  // Called once the capsule and the main button have their final visibility for this pass, since
  // the morph works from one to the other.
  morph_->follow(Environment::of(this).reduceMotion());
  returnKey_->setEnabled(main_ && main_->defaultAction && main_->enabled);
  // Copied from the Return key, so the two can't drift apart.
  enterKey_->setEnabled(returnKey_->isEnabled());
  // Goes by the button as it really shows, so it has to come after the visibility of both cancel_
  // and the action row is settled.
  escapeKey_->setEnabled(cancelButton() != nullptr);
  periodKey_->setEnabled(cancelButton() != nullptr);
}

// Works on a copy of the issue, because the recovery may be blanked for display. The card is
// rebuilt from scratch whenever the issue or the changes attached to it differ from what is shown.
void GamePageView::applyIssue(const ActionRowModel& row) {
  std::optional<Issue> shown;
  if (row.status == ActionRowModel::Status::issue && row.issue) {
    shown = *row.issue;
    // While the game needs attention the main button carries the recovery.
    if (!row.issueRecovery) shown->recovery = Recovery::of(Recovery::Kind::none);
  }
  std::optional<RunChangesReport> changes;
  // The report comes from one of two places: the one fetched by followFailedStart, which may still
  // be empty, or the one that came with the row model.
  if (row.issueChanges == ActionRowModel::IssueChanges::failedStart) changes = failedStart_;
  if (row.issueChanges == ActionRowModel::IssueChanges::runChanges) changes = row.changes;
  // The same content keeps the existing card, so an update that changes nothing doesn't throw away
  // what the player has opened in it.
  if (shown == shownIssue_ && changes == shownChanges_) return;
  shownIssue_ = shown;
  shownChanges_ = changes;
  delete issue_;
  // Cleared right after the delete, since issueCard and the next pass read this pointer.
  issue_ = nullptr;
  if (!shown) return;
  IssueView::Inputs inputs;
  inputs.issue = *shown;
  inputs.changes = changes;
  if (changes && calls_.applyRunFix)
    inputs.onFix = [this, id = changes->gameID](const RunFix& fix) { calls_.applyRunFix(fix, id); };
  const std::string id = shown->id;
  // The handlers capture the page by pointer. That holds because the card is a descendant of the
  // page and is deleted with it. A callback that isn't set leaves its input empty.
  if (calls_.resolveIssue) inputs.onRecover = [this, id] { calls_.resolveIssue(id); };
  if (row.issueDismissible && calls_.dismissIssue)
    inputs.onDismiss = [this, id] { calls_.dismissIssue(id); };
  if (calls_.showLogs) inputs.onShowLog = [this] { calls_.showLogs(); };
  // The texts that ask to open Details and choose Send Diagnostics find both there.
  if (calls_.sendDiagnostics)
    inputs.onSendDiagnostics = [this, issue = *row.issue] { calls_.sendDiagnostics(issue); };
  if (calls_.showHelp) {
    const std::string topic = std::string(rawValue(shown->code));
    inputs.onHelp = [this, topic] { calls_.showHelp(topic, std::nullopt); };
  }
  IssueView::URLOpener open;
  if (calls_.openURL) open = calls_.openURL;
  issue_ = new IssueView(std::move(inputs), status_, std::move(open),
                         [](const RunChangesReport& report,
                            std::function<void(const RunFix&)> onFix, QWidget* parent) -> QWidget* {
                           return new RunChangesSummaryLine(report, std::move(onFix), parent);
                         });
  issue_->setObjectName("issueCard");
  // Index 0 keeps the card above the progress line and the facts in the status block.
  static_cast<QVBoxLayout*>(status_->layout())->insertWidget(0, issue_);
}

// What changed before a start that has just failed is fetched once per game and issue; a
// fetch for another key is called off and its answer never shown.
void GamePageView::followFailedStart(const ActionRowModel& row, const std::string& gameID,
                                     const std::vector<LastRun>& history) {
  // The key is empty when the row has no failed start; that too is a change, and it clears the
  // earlier report.
  const std::optional<std::string> key = ActionRowModel::failedStartKey(row.issue, gameID);
  if (key == failedStartKey_) return;
  // The old fetch is told to stop through its own source. A stop_source can't be reset after that,
  // so the next fetch needs a new one.
  failedStartStop_.request_stop();
  failedStartStop_ = std::stop_source();
  // Stored before the fetch begins, because the answer may come inside the call and is compared
  // with this key.
  failedStartKey_ = key;
  failedStart_.reset();
  if (!key || !calls_.failedStartChanges) return;
  calls_.failedStartChanges(
      gameID, history, failedStartStop_.get_token(),
      [page = QPointer<GamePageView>(this), key](std::optional<RunChangesReport> report) {
        if (!page || page->failedStartKey_ != key) return;
        page->failedStart_ = std::move(report);
        // Only a page with an action row is updated now. Otherwise the report waits in
        // failedStart_ until the row is built again, as long as the key still matches.
        if (page->row_) page->applyIssue(*page->row_);
      });
}

// Carries out what the last apply stored, so the press matches the title the player sees. A
// disabled or absent action ends here, whichever key or click led to it.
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
      // The action and the id were stored by the same applyStack, so they belong to the same game.
      if (calls_.perform) calls_.perform(lastPrimary_, gameID_);
      return;
    case Press::none:
      return;
  }
}

// The second button either cancels the task named by its activity or brings the game's store to
// the front; without a store, that second case does nothing.
void GamePageView::pressSecondary() {
  if (!second_) return;
  if (second_->press == PrimaryControls::Secondary::Press::cancelTask) {
    if (calls_.cancelTask) calls_.cancelTask(second_->activityID);
  } else if (calls_.bringStoreToFront && store_) {
    calls_.bringStoreToFront(*store_);
  }
}

void GamePageView::cancelLaunch() {
  // The visible button is the permission to cancel: when it is hidden, as while only the window is
  // awaited, the keys do nothing either.
  if (cancelButton() && calls_.cancelLaunch) calls_.cancelLaunch(gameID_);
}

}  // namespace ombrel
