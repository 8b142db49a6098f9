/*
 * Turns couch mode's input, clicks and outside changes into calls on the model and the UI state.
 * Pad and keyboard input takes one path: handle() builds a CouchContext snapshot, CouchReducer
 * picks an effect and apply() carries it out. Menu and run card clicks join that path by focusing
 * the row and then sending a primary press. Changes of state, panel, displays, controllers and
 * width arrive through their own methods, which may open or close a card or show a notice.
 * changed() then tells the listener. The state and ui inputs must be set; the others may be empty.
 */
#include "ui/couch/couch_controller.h"

#include <algorithm>

#include "core/localizer.h"
#include "model/game_menu_rules.h"
#include "ui/game/thanks_copy.h"
#include "ui/library/library_ui_state.h"
#include "ui/library/shelf_order.h"

namespace ombrel {

namespace {

// The first starting game in list order stands for the launch that can be cancelled; null when
// none is starting.
const GameItem* startingGame(const ViewState& state) {
  for (const GameItem& game : state.games.rows()) {
    if (game.state.is<GameState::Starting>()) return &game;
  }
  return nullptr;
}

// Waiting for the store and starting count as running too, so the run question knows of a launch
// before play begins.
bool anyRunning(const ViewState& state) {
  for (const GameItem& game : state.games.rows()) {
    if (game.state.is<GameState::WaitingForStore>() || game.state.is<GameState::Starting>() ||
        game.state.is<GameState::Playing>()) {
      return true;
    }
  }
  return false;
}

}  // namespace

// followThanks() compares against this first value, so an old note isn't taken for a new one.
CouchController::CouchController(Inputs inputs) : in_(std::move(inputs)) {
  // A note already there when couch mode opens was told elsewhere.
  if (in_.state) thanks_ = in_.state().runThanks;
}

// The order is rebuilt only when the rows or the favorites differ from those it was made from.
// Callers get shared ownership, so a list they hold outlives a rebuild caused by a later call.
std::shared_ptr<const std::vector<GameItem>> CouchController::games() const {
  std::set<std::string> favorites = in_.favorites ? in_.favorites() : std::set<std::string>{};
  const GameList& rows = in_.state().games;
  // The rows are shared until changed, so holding them keeps the list this order was made from.
  if (!ordered_ || !rows.shares(orderedFrom_) || favorites != orderedFavorites_) {
    ordered_ = std::make_shared<const std::vector<GameItem>>(
        ShelfOrder::ordered(rows.rows(), favorites));
    orderedFrom_ = rows;
    orderedFavorites_ = std::move(favorites);
  }
  return ordered_;
}

// Falls back to the first game when nothing is selected or the selected one isn't in the list;
// just an empty list has no focus. The result is a copy and doesn't depend on the list afterwards.
std::optional<GameItem> CouchController::focused(const std::vector<GameItem>& games) const {
  if (games.empty()) return std::nullopt;
  const std::optional<std::string>& selected = in_.state().selectedID;
  if (selected) {
    for (const GameItem& game : games) {
      if (game.id == *selected) return game;
    }
  }
  return games.front();
}

// An issue that offers a recovery takes the place of the game's own action. An issue without one
// changes nothing here, and the usual action and title are used.
CouchPrimary CouchController::primaryOf(const GameItem& game) const {
  const ViewState& state = in_.state();
  bool running = in_.model && in_.model->anythingRunning();
  if (const Issue* issue = CouchAttention::issue(game, state.issues)) {
    if (auto recover = CouchAttention::primary(*issue, running)) return *recover;
  }
  return CouchPrimary::of(game.primary, GameMenu::primaryTitle(game.primary, game.title));
}

std::vector<TVDisplay> CouchController::displays() const {
  return in_.displays ? in_.displays() : std::vector<TVDisplay>{};
}

// A fixed display from the inputs overrides the one last told through displayChanged().
std::optional<std::uint32_t> CouchController::couchDisplay() const {
  return in_.fixedCouchDisplay ? in_.fixedCouchDisplay : couchDisplay_;
}

std::vector<TVRow> CouchController::tvRows() const {
  return TVDisplays::tvChoices(displays(), couchDisplay());
}

CouchGlyphs CouchController::glyphs() const {
  std::optional<GamepadInfo> pad = in_.pad ? in_.pad() : std::nullopt;
  return pad ? pad->glyphs : CouchGlyphs::keyboard();
}

// Measures from when a run card was last closed by an answer or by not now. Both times come from
// the same uptime clock.
bool CouchController::settling() const {
  return CouchSettle::isSettling(runCardClosed_, in_.uptime ? in_.uptime() : 0);
}

// Gathers all the reducer needs in one snapshot. Games and focus are passed in so that both come
// from the same list.
CouchContext CouchController::makeContext(const std::vector<GameItem>& games,
                                          const std::optional<GameItem>& focused,
                                          int columns) const {
  const ViewState& state = in_.state();
  CouchContext context;
  for (const GameItem& game : games) context.ids.push_back(game.id);
  if (focused) context.focusedID = focused->id;
  context.columns = columns;
  context.panel = in_.ui->couchPanel();
  context.sheetOpen = in_.ui->shownSheet().has_value();
  if (const GameItem* starting = startingGame(state)) {
    context.starting = starting->id;
    const auto* progress = starting->state.as<GameState::Starting>();
    // Cancelling needs the model's consent and a start that isn't yet waiting for its window.
    context.canCancel = in_.model && in_.model->canStop(*starting, state) && progress &&
                        !progress->progress.waitingForWindow;
    context.stopsWaiting = progress && progress->progress.requestSent;
  }
  if (focused) context.primary = primaryOf(*focused);
  // Counts the open card's rows, or those of the card the focused game would open. With neither,
  // the count keeps its default.
  if (std::optional<std::string> settings = settingsGame(focused)) {
    context.settingsRowCount = static_cast<int>(settingsRows(*settings).size());
  }
  context.quitNeedsConfirm = in_.model && in_.model->quitReason(state).has_value();
  std::vector<TVRow> rows = tvRows();
  // The help line after the display rows is a row the pad and the arrows reach too.
  context.tvRowCount = static_cast<int>(rows.size()) + 1;
  context.tvDefaultRow = TVRow::defaultRow(rows, displays(), couchDisplay());
  context.settling = settling();
  return context;
}

CouchContext CouchController::context() const {
  // Holds the list for the whole call, because the reference below points into it.
  const std::shared_ptr<const std::vector<GameItem>> held = games();
  const std::vector<GameItem>& list = *held;
  return makeContext(list, focused(list), columns_);
}

// The context is built anew for each input, so an effect of the previous one is already taken into
// account.
void CouchController::handle(const CouchInput& input) {
  apply(CouchReducer::reduce(input, context()));
}

// Carries out one of three kinds: run the action, say that a keyboard is needed, or resolve the
// issue. The notice works without a model; the other two do nothing then.
void CouchController::runPrimary(const CouchPrimary& primary, const std::string& gameID) {
  if (const auto* run = std::get_if<CouchPrimary::Run>(&primary.value)) {
    if (in_.model) in_.model->perform(run->action, gameID);
  } else if (const auto* mac = std::get_if<CouchPrimary::NeedsMac>(&primary.value)) {
    showNotice(CouchPrimary::needsKeyboardText(mac->label));
  } else if (const auto* recover = std::get_if<CouchPrimary::Recover>(&primary.value)) {
    if (in_.model) in_.model->resolveIssue(recover->issueID);
  }
}

// Carries out one effect, then announces the change. An effect that needs the model is skipped
// without one, but still announced.
void CouchController::apply(const CouchEffect& effect) {
  using E = CouchEffect;
  if (const auto* focus = effect.as<E::Focus>()) {
    if (in_.model) in_.model->select(focus->gameID);
  } else if (const auto* primary = effect.as<E::Primary>()) {
    runPrimary(primary->primary, primary->gameID);
  } else if (const auto* panel = effect.as<E::Panel>()) {
    in_.ui->setCouchPanel(panel->panel);
  } else if (const auto* activate = effect.as<E::SettingsActivate>()) {
    // Step 0 stands for a plain press; an adjust passes its own step.
    changeSetting(activate->row, 0);
  } else if (const auto* adjust = effect.as<E::SettingsAdjust>()) {
    changeSetting(adjust->row, adjust->step);
  } else if (const auto* tv = effect.as<E::TVActivate>()) {
    activateTV(tv->row);
  } else if (const auto* answer = effect.as<E::AnswerRun>()) {
    // The card is closed and the time noted before the model is told, so if the answer changes the
    // state at once, the follow-up already finds the card gone and the settling time begun. Not
    // now keeps the same order.
    in_.ui->setCouchPanel(std::nullopt);
    runCardClosed_ = in_.uptime ? in_.uptime() : 0;
    if (in_.model) in_.model->answerRun(answer->gameID, answer->verdict);
  } else if (const auto* notNow = effect.as<E::NotNowRun>()) {
    in_.ui->setCouchPanel(std::nullopt);
    runCardClosed_ = in_.uptime ? in_.uptime() : 0;
    if (in_.model) in_.model->dismissRun(notNow->gameID);
  } else if (const auto* cancel = effect.as<E::CancelLaunch>()) {
    // The game may have left the list since the context was built, so it is looked up again.
    if (in_.state().game(cancel->gameID) && in_.model) in_.model->stopWork(cancel->gameID);
  } else if (effect.as<E::CloseSheet>()) {
    in_.ui->show(std::nullopt);
  } else if (effect.as<E::ExitCouch>()) {
    in_.ui->exitCouchMode();
    // Returns before changed(), so leaving couch mode is not announced from here.
    return;
  } else if (effect.as<E::Quit>()) {
    // A demo model is never told to quit.
    if (in_.model && !in_.model->demo()) in_.model->quit();
  }
  changed();
}

// Row numbers refer to the rows as they are now, so one that fell out of range is ignored. A valid
// display row closes the card even when no move follows, as in a demo or for a row without a
// display.
void CouchController::activateTV(int row) {
  std::vector<TVRow> rows = tvRows();
  if (row == static_cast<int>(rows.size())) {
    // The card stays open behind the help.
    if (in_.openStreamingHelp) in_.openStreamingHelp();
    return;
  }
  if (row < 0 || row >= static_cast<int>(rows.size())) return;
  in_.ui->setCouchPanel(std::nullopt);
  std::optional<std::uint32_t> display = rows[static_cast<std::size_t>(row)].displayID();
  if (!display || !in_.model || in_.model->demo()) return;
  // The serial sets repeated choices apart: picking the same display twice gives serial 1 and then
  // 2, so the second request still differs from the first.
  move_ = CouchMove{*display, (move_ ? move_->serial : 0) + 1};
  // Remembers the target and the latest time at which an arrival still earns a notice.
  moveNotice_ = std::pair{*display, (in_.uptime ? in_.uptime() : 0) + moveNoticeSeconds};
}

// Records where couch mode is now and confirms a move asked for in activateTV(). Arriving on
// another display, or on none, leaves the pending notice in place; reaching the target uses it up,
// even when too late to show it.
void CouchController::displayChanged(std::optional<std::uint32_t> display) {
  couchDisplay_ = display;
  if (!moveNotice_ || !display || *display != moveNotice_->first) {
    changed();
    return;
  }
  double until = moveNotice_->second;
  moveNotice_.reset();
  if ((in_.uptime ? in_.uptime() : 0) < until) {
    std::vector<TVDisplay> list = displays();
    auto arrived = std::find_if(list.begin(), list.end(),
                                [&](const TVDisplay& d) { return d.id == *display; });
    if (arrived != list.end()) {
      std::optional<std::string> mainName;
      auto main = std::find_if(list.begin(), list.end(), [](const TVDisplay& d) { return d.main; });
      // The main display is named only when it is a different one from the display just reached.
      if (main != list.end() && main->id != *display) mainName = main->name;
      showNotice(TVCopy::couchOn(arrived->name, mainName));
    }
  }
  changed();
}

// Replaces the shown notice and restarts its time. The earlier task is dropped first, so its end
// isn't left to clear the newer text. Without a timer input the notice stays until another
// replaces it.
void CouchController::showNotice(const std::string& text) {
  noticeTask_.reset();
  notice_ = text;
  if (in_.after) {
    noticeTask_ = in_.after(noticeSeconds, [this] {
      notice_.reset();
      noticeTask_.reset();
      changed();
    });
  }
  changed();
}

// A fixed notice from the inputs hides the timed one.
const std::optional<std::string>& CouchController::notice() const {
  return in_.fixedNotice ? in_.fixedNotice : notice_;
}

// Makes the focus that focused() falls back to a real selection, so the model and the screen agree
// from the start. A selection that is in the list is kept. Then a waiting run question can open
// its card.
void CouchController::appeared() {
  const std::shared_ptr<const std::vector<GameItem>> held = games();
  const std::vector<GameItem>& list = *held;
  const std::optional<std::string>& selected = in_.state().selectedID;
  bool listed = selected && std::any_of(list.begin(), list.end(),
                                        [&](const GameItem& g) { return g.id == *selected; });
  if (!list.empty() && !listed && in_.model) in_.model->select(list.front().id);
  askRunQuestion();
}

// Most resizes keep the number of columns, and then nothing is announced.
void CouchController::widthChanged(double width) {
  int columns = CouchGrid::columns(width);
  if (columns == columns_) return;
  columns_ = columns;
  changed();
}

void CouchController::controllersChanged(const std::vector<ControllerInfo>& before,
                                         const std::vector<ControllerInfo>& now) {
  if (auto text = ControllerCopy::change(before, now)) showNotice(*text);
}

// With the TV card open the focus is moved to match the new rows and no notice is shown. Otherwise
// a newly connected display gets one.
void CouchController::displaysChanged(const std::vector<TVDisplay>& before,
                                      const std::vector<TVDisplay>& now) {
  const std::optional<CouchPanel>& panel = in_.ui->couchPanel();
  bool tvOpen = panel && std::holds_alternative<CouchPanel::TV>(panel->value);
  if (tvOpen) {
    // The focused row follows its display.
    int row = std::get<CouchPanel::TV>(panel->value).row;
    std::vector<TVRow> oldRows = TVDisplays::tvChoices(before, couchDisplay());
    std::vector<TVRow> newRows = TVDisplays::tvChoices(now, couchDisplay());
    // Focus on the help line stays there: with 2 old rows it is at 2, and with 3 new ones it moves
    // to 3. Any other row is matched to its display, with the default row passed along as the
    // fallback.
    int next = row == static_cast<int>(oldRows.size())
                   ? static_cast<int>(newRows.size())
                   : TVRow::matchingRow(row, oldRows, newRows,
                                        TVRow::defaultRow(newRows, now, couchDisplay()));
    if (next != row) in_.ui->setCouchPanel(CouchPanel{CouchPanel::TV{next}});
  } else if ((!in_.model || !in_.model->demo()) && !before.empty()) {
    for (const TVDisplay& display : now) {
      bool known = std::any_of(before.begin(), before.end(),
                               [&](const TVDisplay& d) { return d.id == display.id; });
      if (!known) {
        showNotice(TVCopy::connected(display.name));
        // One notice is enough: a second would replace the first at once.
        break;
      }
    }
  }
  changed();
}

// The empty settings card is closed before the run question is considered, because that decision
// looks at which panel is open.
void CouchController::stateChanged() {
  followThanks();
  closeEmptySettings();
  askRunQuestion();
  changed();
}

void CouchController::followThanks() {
  using Phase = PlayerReports::Thanks::Phase;
  std::optional<PlayerReports::Thanks> now = in_.state().runThanks;
  // Stores the new note while taking out the old one, so each state change is compared with the
  // one just before it.
  std::optional<PlayerReports::Thanks> before = std::exchange(thanks_, now);
  // Stays quiet when the note is gone or when both report and phase are unchanged. The same report
  // passing from sending to sent counts as new.
  if (!now || (before && before->reportID == now->reportID && before->phase == now->phase)) return;
  // Only how the sending ended is worth a notice; waiting and sending pass without one.
  if (now->phase == Phase::sent || now->phase == Phase::queued || now->phase == Phase::refused)
    showNotice(ThanksCopy::statusLine(now->phase));
}

void CouchController::panelChanged() {
  // Closing may bring this method round again through the UI state; it then finds no settings card
  // and does nothing.
  if (closeEmptySettings()) changed();
}

// Returns true only when it closed a settings card left without rows, which lets panelChanged()
// announce nothing otherwise.
bool CouchController::closeEmptySettings() {
  const std::optional<CouchPanel>& panel = in_.ui->couchPanel();
  if (!panel) return false;
  const auto* open = std::get_if<CouchPanel::Settings>(&panel->value);
  if (!open || !settingsRows(open->gameID).empty()) return false;
  in_.ui->setCouchPanel(std::nullopt);
  return true;
}

// An open settings card keeps its own game, even if the focus has moved. Without one, the focused
// game counts only if it is in the library.
std::optional<std::string> CouchController::settingsGame(
    const std::optional<GameItem>& focused) const {
  const std::optional<CouchPanel>& panel = in_.ui->couchPanel();
  if (panel) {
    if (const auto* open = std::get_if<CouchPanel::Settings>(&panel->value)) return open->gameID;
  }
  if (focused && focused->inLibrary) return focused->id;
  return std::nullopt;
}

std::vector<CouchSettings::Row> CouchController::settingsRows(const std::string& gameID) const {
  return in_.settings ? in_.settings->rows(gameID) : std::vector<CouchSettings::Row>{};
}

bool CouchController::settingsRunning(const std::string& gameID) const {
  return in_.settings && in_.settings->running(gameID);
}

// False for any other panel and for a row that no longer exists, so the caller need not check
// either.
bool CouchController::choiceRowFocused() const {
  const std::optional<CouchPanel>& panel = in_.ui->couchPanel();
  if (!panel) return false;
  const auto* open = std::get_if<CouchPanel::Settings>(&panel->value);
  if (!open) return false;
  std::vector<CouchSettings::Row> rows = settingsRows(open->gameID);
  if (open->row < 0 || open->row >= static_cast<int>(rows.size())) return false;
  return rows[static_cast<std::size_t>(open->row)].kind == CouchSettings::Kind::choice;
}

void CouchController::changeSetting(int row, int step) {
  const std::optional<CouchPanel>& panel = in_.ui->couchPanel();
  if (!panel || !in_.settings) return;
  const auto* open = std::get_if<CouchPanel::Settings>(&panel->value);
  if (!open) return;
  // Copied because changing the setting may replace the panel that the open pointer leads into.
  const std::string gameID = open->gameID;
  std::vector<CouchSettings::Row> rows = settingsRows(gameID);
  if (row < 0 || row >= static_cast<int>(rows.size())) return;
  // The settings input works out the new value from the row and the step; when it gives none, the
  // model isn't called.
  std::optional<CouchSettings::Change> change =
      in_.settings->change(gameID, rows[static_cast<std::size_t>(row)], step);
  if (change && in_.model) in_.model->setGameSetting(change->first, change->second, gameID);
}

// A first click focuses and a second one changes: with row 1 focused, clicking row 3 moves the
// focus there, and clicking it again calls changeSetting(3, 0).
void CouchController::chooseSetting(int row) {
  const std::optional<CouchPanel>& panel = in_.ui->couchPanel();
  if (!panel) return;
  const auto* open = std::get_if<CouchPanel::Settings>(&panel->value);
  if (!open) return;
  std::vector<CouchSettings::Row> rows = settingsRows(open->gameID);
  if (row < 0 || row >= static_cast<int>(rows.size())) return;
  // A read-only row takes no clicks.
  if (rows[static_cast<std::size_t>(row)].readOnly) return;
  if (row != open->row) {
    in_.ui->setCouchPanel(CouchPanel::settings(open->gameID, row));
  } else {
    changeSetting(row, 0);
  }
  changed();
}

// Opens the run card when CouchRunRow::ask agrees, given the question, whether it can be reported,
// running games and what is already open. It is called on every state change, so it must put up
// with being asked repeatedly.
void CouchController::askRunQuestion() {
  const ViewState& state = in_.state();
  const RunQuestion* question = state.runQuestion ? &*state.runQuestion : nullptr;
  bool reportable = question && in_.model && in_.model->canReport(question->gameID());
  auto ask = CouchRunRow::ask(question, reportable, anyRunning(state), in_.ui->couchPanel(),
                              in_.ui->shownSheet().has_value(), askedRun_);
  if (!ask) return;
  // Remembered before the card opens, so a call set off by the panel change already passes this
  // run as asked.
  askedRun_ = *ask;
  in_.ui->setCouchPanel(CouchRunRow::openPanel(*ask));
}

// Tapping the focused cover runs its primary action, and tapping another one just selects it. The
// first game counts as focused when nothing valid is selected, so one tap runs it.
void CouchController::coverTap(const std::string& gameID) {
  const std::shared_ptr<const std::vector<GameItem>> held = games();
  const std::vector<GameItem>& list = *held;
  std::optional<GameItem> current = focused(list);
  if (current && current->id == gameID) {
    runPrimary(primaryOf(*current), gameID);
  } else if (in_.model) {
    in_.model->select(gameID);
  }
  changed();
}

// Focuses the clicked row and then sends the press a pad would, so the reducer's rules hold for
// clicks as well.
void CouchController::chooseMenu(CouchMenuRow row) {
  in_.ui->setCouchPanel(CouchPanel{CouchPanel::Menu{static_cast<int>(row)}});
  handle(CouchInput::primary());
}

// Ignored unless the run card is open. The card is set again with the same game and the clicked
// row before the press, since the reducer reads the row from the panel.
void CouchController::chooseRun(int row) {
  const std::optional<CouchPanel>& panel = in_.ui->couchPanel();
  if (!panel) return;
  const auto* open = std::get_if<CouchPanel::RunQuestion>(&panel->value);
  if (!open) return;
  in_.ui->setCouchPanel(CouchPanel{CouchPanel::RunQuestion{open->gameID, row}});
  handle(CouchInput::primary());
}

// Goes back to the menu card with row index 3 focused instead of closing the card.
void CouchController::cancelQuit() {
  in_.ui->setCouchPanel(CouchPanel{CouchPanel::Menu{3}});
  changed();
}

void CouchController::exitCouch() { in_.ui->exitCouchMode(); }

// The listener is optional; without one the controller still works and changes pass unannounced.
void CouchController::changed() {
  if (changed_) changed_();
}

}  // namespace ombrel
