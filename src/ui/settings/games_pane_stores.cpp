/*
 * Reads the stores' standing out of a view state into plain facts, then builds settings rows from
 * those facts. The reading happens in one place, GamesPaneStores::of, and the three row builders
 * take their store data from its result and not from the view state. Each button or switch holds
 * copies of the callbacks it needs and passes the request on through them. Nothing here changes
 * the facts after a click, so a row shows a new state only when rows are built again from new
 * facts.
 */
#include "ui/settings/games_pane_stores.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QHBoxLayout>
#include <algorithm>

#include "core/localizer.h"
#include "model/help_topics.h"
#include "model/view/view_state.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/help_buttons.h"
#include "ui/kit/issue_card.h"
#include "ui/library/store_notes.h"
#include "ui/library/store_tags.h"
#include "ui/settings/settings_form_parts.h"
#include "ui/settings/settings_window.h"

namespace ombrel {

using namespace settings_form;
using State = StoreItem::State;

GamesPaneStores GamesPaneStores::of(const ViewState& view, const IssueCatalog* issues) {
  GamesPaneStores made;
  for (const StoreItem& item : view.stores) {
    // These facts live for one pass of the loop. The activity pointer handed to storeStatusWord
    // points into them, and null stands for no listed activity.
    const StoreMenuPanel::Facts facts = StoreMenuPanel::facts(view, item.store, issues);
    Row row;
    row.item = item;
    row.status = storeStatusWord(item.state, facts.activity ? &*facts.activity : nullptr);
    // An issue is taken over in these two states only. In the others it stays empty, so a change
    // of issue there does not make two readings compare unequal.
    if (item.state.is<State::NeedsAttention>())
      row.issue = facts.stateIssue;
    else if (item.state.is<State::NotSetUp>())
      row.issue = facts.blockingIssue;
    // Without its activity listed the set-up can still be called off by its id.
    row.cancellable = item.state.is<State::SettingUp>() &&
                      (!facts.activity || facts.activity->cancellable);
    made.rows.push_back(std::move(row));
  }
  made.proxy = view.proxyAutoDetect;
  made.macFindsProxy = view.macFindsProxy;
  made.choice = view.storeChoice;
  return made;
}

// With the global edition alone suggested, shown and set up, this is false. One of the three tests
// is enough, so a China edition that is set up counts even when the shown list leaves it out.
bool GamesPaneStores::offersEditions() const {
  const auto& shown = choice.shown;
  return choice.suggested == BattlenetRegion::china ||
         std::find(shown.begin(), shown.end(), BattlenetRegion::china) != shown.end() ||
         choice.setUp.contains(BattlenetRegion::china);
}

std::string GamesPaneStores::explanation(const Row& row) {
  const std::string title = store::title(row.item.store);
  const State& state = row.item.state;
  if (state.is<State::NotSetUp>()) {
    // The reason a store cannot be set up stands in a note of its own below, added by
    // addStoreRows, so the sentence stays short here.
    if (row.issue) return localized("Not set up.", "A store row in the settings");
    return localized("Not set up. Setting it up installs %@ in its own Windows space.",
                     "A store row in the settings", {title});
  }
  // The status is part of the row's comparison, so a new step of the set-up makes the facts differ
  // and its text can reach the row.
  if (state.is<State::SettingUp>()) return row.status;
  if (state.is<State::Ready>())
    return localized("Ready. You sign in to %@ in its own window.", "A store row in the settings",
                     {title});
  if (state.is<State::Open>())
    return localized("Running. Show brings its window to the front.",
                     "A store row in the settings");
  // Reached by a store that needs attention, and by whatever state the tests above do not name.
  return localized("Needs attention.", "A store row in the settings");
}

namespace gamesPane {

namespace {

QuietButton* actionButton(const std::string& title, const std::string& store,
                          std::function<void()> action) {
  QuietButton* button = rowButton(title);
  // Several rows carry the same short title, so the spoken name adds the store: "Open" becomes
  // "Open Battle.net".
  button->setAccessibleName(QString::fromStdString(title + " " + store));
  // The button is the connection's context as well as its sender, so the stored action goes away
  // with it. An empty std::function would throw when called, hence the test.
  QObject::connect(button, &QAbstractButton::clicked, button, [action = std::move(action)] {
    if (action) action();
  });
  return button;
}

// The trailing button of a store row; none where the state has no action of its own.
QWidget* storeAction(const GamesPaneStores::Row& row, const StoreOperations& ops) {
  const Store store = row.item.store;
  const std::string title = store::title(store);
  const State& state = row.item.state;
  if (state.is<State::NotSetUp>()) {
    // The same test as in explanation(): a blocked store gets the short sentence and no button, so
    // the two must change together.
    if (row.issue) return nullptr;
    // The operations are captured by value, because the click comes long after the reference
    // passed in has ended.
    return actionButton(localized("Set Up", "Sets a store up from the settings"), title,
                        [ops, store] {
                          if (ops.setUpStore) ops.setUpStore(store);
                        });
  }
  // The state's own data is needed here, not just its kind: cancelling goes by the activity's id,
  // which is copied into the handler.
  if (const auto* setting = std::get_if<State::SettingUp>(&state.value)) {
    if (!row.cancellable) return nullptr;
    return actionButton(localized("Cancel", "Cancels a step"), title,
                        [ops, key = setting->activityID] {
                          if (ops.cancelTask) ops.cancelTask(key);
                        });
  }
  if (state.is<State::Ready>())
    return actionButton(localized("Open", "Opens a store from the settings"), title,
                        [ops, store] {
                          if (ops.openStore) ops.openStore(store);
                        });
  if (state.is<State::Open>())
    return actionButton(localized("Show", "Brings a store forward from the settings"), title,
                        [ops, store] {
                          if (ops.bringStoreToFront) ops.bringStoreToFront(store);
                        });
  // A store that needs attention ends here without a button; its ways out are on the issue card
  // that addStoreRows puts below it.
  return nullptr;
}

// The card keeps to its own width at the leading edge of the row's lines.
QWidget* issueCard(const Issue& issue, const StoreOperations& ops) {
  IssueView::Inputs inputs;
  inputs.issue = issue;
  inputs.compact = true;
  const std::string id = issue.id;
  // A callback is set only where the operation behind it exists, so the card's empty callbacks
  // mean that the pane cannot do that step.
  if (ops.resolveIssue) inputs.onRecover = [ops, id] { ops.resolveIssue(id); };
  if (ops.showLogs) inputs.onShowLog = ops.showLogs;
  // The help topic is looked up by the issue's code, while recovery above goes by the issue's id;
  // the two are not interchangeable.
  const std::string topic(rawValue(issue.code));
  if (ops.showHelp) inputs.onHelp = [ops, topic] { ops.showHelp(topic, std::nullopt); };
  if (ops.exportDiagnostics)
    inputs.onSendDiagnostics = [ops, issue] { ops.exportDiagnostics(issue); };
  auto* holder = new QWidget;
  auto* line = new QHBoxLayout(holder);
  line->setContentsMargins(0, 4, 0, 2);
  line->addWidget(new IssueView(inputs, holder));
  line->addStretch(1);
  return holder;
}

}  // namespace

std::string editionTitle(BattlenetRegion region) {
  return store::title(region == BattlenetRegion::china ? Store::battlenetCN : Store::battlenet);
}

void addStoreRows(SettingsGroup& rows, const GamesPaneStores& facts,
                  const GamesPaneActions& actions) {
  for (const GamesPaneStores::Row& store : facts.rows) {
    auto* row = new SettingsFormRow(store::title(store.item.store),
                                    GamesPaneStores::explanation(store),
                                    storeAction(store, actions.stores));
    // The name is built from the item's id and not from its title, so it does not change with the
    // language.
    row->setObjectName(QString::fromStdString("storeRow:" + store.item.id()));
    if (store.item.state.is<State::NeedsAttention>() && store.issue)
      row->addLine(issueCard(*store.issue, actions.stores));
    else if (store.item.state.is<State::NotSetUp>() && store.issue)
      row->addLine(new SetUpBlockedNote(*store.issue));
    // make() may give nothing. Where it gives a note, release() ends the smart pointer's ownership
    // and the raw pointer goes to the row.
    if (auto note = SignInBrowserNote::make(&store.item)) row->addLine(note.release());
    rows.add(row);
  }
}

void addEditionRows(SettingsGroup& rows, const GamesPaneStores& facts,
                    const GamesPaneActions& actions) {
  // Both branches add a row under SettingsRow::battlenetRegions, so that key has its row whether
  // or not there is a choice.
  if (!facts.offersEditions()) {
    rows.add(new SettingsFormRow(
        localized("Battle.net regions"),
        localized("The regions whose Battle.net the library offers; set when you choose a store."),
        nullptr, SettingsRow::battlenetRegions));
    return;
  }
  rows.add(new SettingsFormRow(
      localized("Battle.net editions"),
      localized("The library lists the editions switched on: the global one, the mainland China "
                "one run by NetEase, or both."),
      nullptr, SettingsRow::battlenetRegions));
  const auto& shown = facts.choice.shown;
  for (BattlenetRegion region : allCases<BattlenetRegion>()) {
    // Take a shown list of China alone with nothing set up: China is ticked and locked as the last
    // one, while the global edition is unticked and free. Once a second edition is shown, both can
    // be switched.
    const bool listed = std::find(shown.begin(), shown.end(), region) != shown.end();
    const bool setUp = facts.choice.setUp.contains(region);
    // The library always lists an edition that is set up, and one edition at the least.
    const bool last = listed && shown.size() <= 1;
    const std::string title = editionTitle(region);
    auto setRegion = actions.setBattlenetRegion;
    // An edition that is set up is ticked even if the shown list lacks it, which keeps the box in
    // step with what the library does.
    QCheckBox* box = toggle(title, listed || setUp, [setRegion, region](bool on) {
      if (setRegion) setRegion(region, on);
    });
    box->setEnabled(!setUp && !last);
    // The reasons are tested in order of strength: an edition that is both set up and last is
    // explained by being set up, since adding another edition would not unlock it.
    std::string explanation = setUp ? localized("Set up on this computer, so the library lists it.")
                              : last ? localized("The library lists one edition at the least.")
                              : region == BattlenetRegion::china
                                  ? localized("Run by NetEase for players in mainland China.")
                                  : localized("For players everywhere but mainland China.");
    auto* row = new SettingsFormRow(title, explanation, box);
    row->setObjectName(QString::fromStdString("editionRow:" + std::string(rawValue(region))));
    rows.add(row);
  }
}

void addProxyRows(SettingsGroup& rows, const GamesPaneStores& facts,
                  const GamesPaneActions& actions) {
  rows.add(new SettingsFormRow(
      localized("Find the proxy automatically"),
      facts.macFindsProxy
          ? localized("Your desktop’s proxy settings find a proxy automatically, so every store "
                      "does too.")
          : localized("Your desktop’s proxy settings don’t find a proxy automatically. Switch it "
                      "on for a store whose network needs one."),
      actions.showHelp ? new HelpTopicButton(std::string(HelpTopics::networkProxy),
                                             localized("stores behind a proxy"), actions.showHelp)
                       : nullptr,
      SettingsRow::proxyAutoDetect));
  for (const GamesPaneStores::Row& store : facts.rows) {
    const Store which = store.item.store;
    // A store without an entry in the map counts as switched off.
    const auto found = facts.proxy.find(which);
    const bool on = found != facts.proxy.end() && found->second;
    const std::string title = store::title(which);
    auto setProxy = actions.setProxyAutoDetect;
    // This callback takes the value first and the store second, the reverse of
    // setBattlenetRegion's region and value.
    QCheckBox* box = toggle(title, on, [setProxy, which](bool value) {
      if (setProxy) setProxy(value, which);
    });
    // While the system finds the proxy, every store does whatever its switch says.
    box->setEnabled(!facts.macFindsProxy);
    auto* row = new SettingsFormRow(
        title,
        on ? localized("Its Windows programs look for the proxy themselves.")
           : localized("Its Windows programs connect directly."),
        box);
    row->setObjectName(QString::fromStdString("proxyRow:" + store.item.id()));
    rows.add(row);
  }
}

}  // namespace gamesPane

}  // namespace ombrel
