// The Games pane's store rows: each state shows the action that fits it and the note or issue
// that goes with it, the proxy switches follow the view state and change the model's
// preference, and the Battle.net editions become a choice only where the China edition is in
// play.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>

#include "core/identifiers.h"
#include "model/model_fixture.h"
#include "model/ports/issue_catalog.h"
#include "model/view/view_state.h"
#include "support/qt/child_views.h"
#include "support/qt/qt_testing.h"
#include "ui/kit/issue_card.h"
#include "ui/kit/text_block.h"
#include "ui/library/store_notes.h"
#include "ui/settings/games_pane_stores.h"
#include "ui/settings/settings_window.h"

namespace ombrel {
namespace {

using State = StoreItem::State;

// A row with no notes and nothing blocking it; a test sets just the field it is about.
StoreItem row(Store store, State state) {
  return StoreItem{.store = store,
                   .state = std::move(state),
                   .signInNote = std::nullopt,
                   .signInBlocked = false,
                   .setUpBlockedBy = std::nullopt};
}

// What the fake operations were asked, in order.
struct Calls {
  // Each entry is a verb and the value it was called with, such as "open steam", so one comparison
  // checks the call, its argument and the absence of others.
  std::vector<std::string> made;
  // The callbacks capture this object, so it has to outlive the widgets that hold them and must
  // not move. The tests declare it before the group, which is therefore destroyed first.
  GamesPaneActions actions() {
    GamesPaneActions actions;
    StoreOperations& ops = actions.stores;
    ops.setUpStore = [this](Store s) { made.push_back("setUp " + std::string(rawValue(s))); };
    ops.cancelTask = [this](const std::string& key) { made.push_back("cancel " + key); };
    ops.openStore = [this](Store s) { made.push_back("open " + std::string(rawValue(s))); };
    ops.bringStoreToFront = [this](Store s) {
      made.push_back("show " + std::string(rawValue(s)));
    };
    ops.resolveIssue = [this](const std::string& id) { made.push_back("resolve " + id); };
    actions.setProxyAutoDetect = [this](bool on, Store s) {
      made.push_back(std::string(on ? "proxy on " : "proxy off ") + std::string(rawValue(s)));
    };
    actions.setBattlenetRegion = [this](BattlenetRegion region, bool shown) {
      made.push_back(std::string(shown ? "list " : "hide ") + std::string(rawValue(region)));
    };
    return actions;
  }
};

class GamesPaneStoresTest : public ::testing::Test {
 protected:
  GamesPaneStoresTest() { testing::qtApp(); }

  // Searches plain widgets and casts, since findChildren() on the row type itself would need that
  // type to have Q_OBJECT. Tests rely on the order found: the heading row comes first.
  static std::vector<SettingsFormRow*> formRows(SettingsGroup& group) {
    std::vector<SettingsFormRow*> found;
    for (QWidget* child : group.findChildren<QWidget*>())
      if (auto* form = dynamic_cast<SettingsFormRow*>(child)) found.push_back(form);
    return found;
  }
  // Names join the kind of row and its id, as in "storeRow:steam", "proxyRow:steam" or
  // "editionRow:china".
  static SettingsFormRow* named(SettingsGroup& group, const std::string& name) {
    return testing::childView<SettingsFormRow>(group, QString::fromStdString(name));
  }
  // Finds widgets of one type at any depth below the given one, which itself isn't counted. An
  // empty result is how tests prove that a row carries no card or note.
  template <class T>
  static std::vector<T*> lines(QWidget& widget) {
    std::vector<T*> found;
    for (QWidget* child : widget.findChildren<QWidget*>())
      if (auto* line = dynamic_cast<T*>(child)) found.push_back(line);
    return found;
  }

  IssueCatalogStandIn catalog;
};

// Steam's set-up that didn't finish, with its recovery.
Issue steamSetUpIssue() {
  // The attention state names its issue by this id, so a row finds its card only if the same id is
  // among the view's issues.
  return Issue{.id = "steamInstallIncomplete@store:steam",
               .code = IssueCode::steamInstallIncomplete,
               .scope = ActivityItem::Scope::store(Store::steam),
               .title = "Steam didn’t finish installing",
               .message = "Set it up again.",
               .recovery = Recovery::forStore(Recovery::Kind::setUpStore, Store::steam),
               .log = "steam-installer.log"};
}

TEST_F(GamesPaneStoresTest, EachStoreStateOffersItsOwnAction) {
  const Issue steamIssue = steamSetUpIssue();
  ActivityItem setUp;
  setUp.id = "setup-epic";
  setUp.scope = ActivityItem::Scope::store(Store::epic);
  setUp.title = "Setting up Epic Games Store";
  setUp.detail = "Downloading the installer";
  setUp.cancellable = true;
  // Same detail text as the Epic activity but not cancellable, so the pair shows that the flag
  // alone decides whether Cancel is offered.
  ActivityItem fixed = setUp;
  fixed.id = "setup-gog";
  fixed.scope = ActivityItem::Scope::store(Store::gog);
  fixed.cancellable = false;

  struct Case {
    const char* name;
    StoreItem item;
    // The trailing button's title; none where the state has no action.
    std::optional<std::string> action;
    // What pressing the button records. It must be set wherever action is, because the test
    // dereferences it after the click.
    std::optional<std::string> call;
    std::string explanationHas;
    bool issueCard = false;
    bool blockedNote = false;
  };
  StoreItem blocked = row(Store::ea, State::notSetUp());
  // The state is still "not set up"; this code alone takes the Set Up button away and brings the
  // note.
  blocked.setUpBlockedBy = IssueCode::installerSignerUnknown;
  // For example, Epic is being set up by "setup-epic", which is cancellable: its row reads
  // "Downloading the installer", offers Cancel, and a click records "cancel setup-epic". The
  // attention row has no trailing button because its card carries the recovery.
  const std::vector<Case> cases{
      {"not set up", row(Store::amazon, State::notSetUp()), "Set Up", "setUp amazon",
       "installs Amazon"},
      {"blocked", blocked, std::nullopt, std::nullopt, "Not set up.", false, true},
      {"setting up", row(Store::epic, State::settingUp("setup-epic")), "Cancel",
       "cancel setup-epic", "Downloading the installer"},
      {"setting up for good", row(Store::gog, State::settingUp("setup-gog")), std::nullopt,
       std::nullopt, "Downloading the installer"},
      {"ready", row(Store::battlenet, State::ready()), "Open", "open battlenet", "sign in"},
      {"open", row(Store::steam, State::open()), "Show", "show steam", "Running."},
      {"needs attention", row(Store::steam, State::needsAttention(steamIssue.id)), std::nullopt,
       std::nullopt, "Needs attention.", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewState view;
    view.stores = {c.item};
    // Both activities and the Steam issue are present in every case, so a row has to pick its own
    // by id. The open Steam row must show no card although a Steam issue is in the view.
    view.activities = {setUp, fixed};
    view.issues = {steamIssue};
    const GamesPaneStores facts = GamesPaneStores::of(view, &catalog);
    Calls calls;
    SettingsGroup group;
    gamesPane::addStoreRows(group, facts, calls.actions());
    ASSERT_EQ(formRows(group).size(), 1u);
    SettingsFormRow* form = named(group, "storeRow:" + c.item.id());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->title(), store::title(c.item.store));
    EXPECT_NE(GamesPaneStores::explanation(facts.rows.front()).find(c.explanationHas),
              std::string::npos)
        << GamesPaneStores::explanation(facts.rows.front());
    // The cast gives null for a missing control as well as for one that isn't a button.
    auto* button = qobject_cast<QAbstractButton*>(form->control());
    if (c.action) {
      ASSERT_NE(button, nullptr);
      EXPECT_EQ(button->text().toStdString(), *c.action);
      button->click();
      // Comparing the whole list also proves that the click made no second call.
      EXPECT_EQ(calls.made, std::vector<std::string>{*c.call});
    } else {
      // Stricter than a null button: a state without an action has no trailing control of any
      // kind.
      EXPECT_EQ(form->control(), nullptr);
    }
    const auto cards = lines<IssueView>(*form);
    EXPECT_EQ(cards.size(), c.issueCard ? 1u : 0u);
    const auto notes = lines<SetUpBlockedNote>(*form);
    EXPECT_EQ(notes.size(), c.blockedNote ? 1u : 0u);
    // The count above is only an EXPECT, so the test goes on after a mismatch; front() on an empty
    // list would be undefined.
    if (c.blockedNote && !notes.empty()) {
      EXPECT_EQ(notes.front()->issue().code, IssueCode::installerSignerUnknown);
    }
  }
}

TEST_F(GamesPaneStoresTest, TheAttentionRowCarriesItsIssueAndItsRecovery) {
  const Issue issue = steamSetUpIssue();
  // Another issue of the same store is not the one the row names.
  Issue other = issue;
  other.id = "restartStore@store:steam";
  other.title = "Restart Steam";
  ViewState view;
  view.stores = {row(Store::battlenet, State::ready()),
                 row(Store::steam, State::needsAttention(issue.id))};
  // The unrelated issue stands first, so a row that took the first Steam issue instead of matching
  // the id would show "Restart Steam" and fail.
  view.issues = {other, issue};
  const GamesPaneStores facts = GamesPaneStores::of(view, &catalog);
  // An ASSERT, because the indexes below would run past the end of a shorter list.
  ASSERT_EQ(facts.rows.size(), 2u);
  EXPECT_FALSE(facts.rows[0].issue);
  ASSERT_TRUE(facts.rows[1].issue);
  EXPECT_EQ(facts.rows[1].issue->id, issue.id);

  Calls calls;
  SettingsGroup group;
  gamesPane::addStoreRows(group, facts, calls.actions());
  SettingsFormRow* steam = named(group, "storeRow:steam");
  ASSERT_NE(steam, nullptr);
  const auto cards = lines<IssueView>(*steam);
  ASSERT_EQ(cards.size(), 1u);
  EXPECT_EQ(cards.front()->inputs().issue.title, issue.title);
  ASSERT_NE(cards.front()->recoveryButton(), nullptr);
  cards.front()->recoveryButton()->click();
  // The recovery's kind is setUpStore, yet the button reports the issue's id through resolveIssue
  // and leaves setUpStore uncalled.
  EXPECT_EQ(calls.made, std::vector<std::string>{"resolve " + issue.id});
  // The Battle.net row keeps its own state.
  SettingsFormRow* battlenet = named(group, "storeRow:battlenet");
  ASSERT_NE(battlenet, nullptr);
  EXPECT_TRUE(lines<IssueView>(*battlenet).empty());
}

TEST_F(GamesPaneStoresTest, TheChinaRowCarriesItsSignInNoteWarningWhileSignInIsBlocked) {
  struct Case {
    const char* name;
    // Empty means that no suitable browser was found, which is also what blocks the sign-in below.
    std::optional<ChinaSignInBrowser> browser;
    bool warns;
    std::string has;
  };
  for (const Case& c : std::vector<Case>{{"with Chrome", ChinaSignInBrowser::chrome, false,
                                          "opens in Google Chrome"},
                                         {"without a browser", std::nullopt, true,
                                          "needs Firefox, Chromium or Google Chrome"}}) {
    SCOPED_TRACE(c.name);
    StoreItem china = row(Store::battlenetCN, State::ready());
    // The text comes from the model's own function, so the words checked here are the ones the
    // model supplies for that browser.
    china.signInNote = AppModel::chinaSignInNote(c.browser);
    china.signInBlocked = !c.browser;
    ViewState view;
    // Both Battle.net rows are present, so the test can show that the note stays on the China row.
    view.stores = {row(Store::battlenet, State::ready()), china};
    Calls calls;
    SettingsGroup group;
    gamesPane::addStoreRows(group, GamesPaneStores::of(view, &catalog), calls.actions());
    SettingsFormRow* chinaRow = named(group, "storeRow:battlenet-cn");
    ASSERT_NE(chinaRow, nullptr);
    const auto notes = lines<SignInBrowserNote>(*chinaRow);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes.front()->warns(), c.warns);
    EXPECT_NE(notes.front()->text().find(c.has), std::string::npos);
    EXPECT_TRUE(lines<SignInBrowserNote>(*named(group, "storeRow:battlenet")).empty());
    if (!c.browser) {
      // A widget whose layout has no height-for-width answers -1, and then 240 is used so that the
      // picture still has a height.
      group.resize(560, group.heightForWidth(560) > 0 ? group.heightForWidth(560) : 240);
      testing::savePicture(group, "settings-games-china-no-browser");
    }
  }
}

TEST_F(GamesPaneStoresTest, ProxySwitchesFollowTheStateAndStandStillWhileTheSystemFindsOne) {
  struct Case {
    const char* name;
    // When true, the system's own detection covers every store: the switches are drawn on but
    // can't be changed.
    bool macFindsProxy;
    std::map<Store, bool> proxy;
    bool battlenetOn;
    bool steamOn;
    bool enabled;
    std::string lineHas;
  };
  // In the first case Battle.net is off and Steam on, and both react to a click. In the second
  // both are on and disabled, so no click is tried.
  const std::vector<Case> cases{
      {"set per store", false, {{Store::battlenet, false}, {Store::steam, true}}, false, true,
       true, "don’t find a proxy"},
      {"found by the system", true, {{Store::battlenet, true}, {Store::steam, true}}, true, true,
       false, "every store does too"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewState view;
    view.stores = {row(Store::battlenet, State::ready()), row(Store::steam, State::open())};
    view.proxyAutoDetect = c.proxy;
    view.macFindsProxy = c.macFindsProxy;
    Calls calls;
    SettingsGroup group;
    gamesPane::addProxyRows(group, GamesPaneStores::of(view, &catalog), calls.actions());
    const auto rows = formRows(group);
    // One heading row with the explanation, then a row for each of the two stores.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]->row(), SettingsRow::proxyAutoDetect);
    const auto texts = lines<TextBlock>(*rows[0]);
    // The heading row holds two texts, and the second is the line that changes with the system's
    // proxy detection.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NE(texts[1]->text().find(c.lineHas), std::string::npos) << texts[1]->text();
    // The system is named in this system's words.
    EXPECT_EQ(texts[1]->text().find("Mac"), std::string::npos) << texts[1]->text();
    auto* battlenet = qobject_cast<QCheckBox*>(named(group, "proxyRow:battlenet")->control());
    auto* steam = qobject_cast<QCheckBox*>(named(group, "proxyRow:steam")->control());
    ASSERT_NE(battlenet, nullptr);
    ASSERT_NE(steam, nullptr);
    EXPECT_EQ(battlenet->isChecked(), c.battlenetOn);
    EXPECT_EQ(steam->isChecked(), c.steamOn);
    EXPECT_EQ(battlenet->isEnabled(), c.enabled);
    if (c.enabled) {
      battlenet->click();
      steam->click();
      // Each switch reports the opposite of its starting state, in the order clicked: Battle.net
      // goes from off to on, Steam from on to off.
      EXPECT_EQ(calls.made, (std::vector<std::string>{"proxy on battlenet", "proxy off steam"}));
    }
  }
}

TEST_F(GamesPaneStoresTest, TheEditionsAreAChoiceOnlyWithTheChinaEditionInPlay) {
  using R = BattlenetRegion;
  struct Case {
    const char* name;
    StoreChoiceState choice;
    // None: no switches, the regions row alone.
    std::optional<std::pair<bool, bool>> checked;
    // Like checked, the pair is global first, then China. It goes unread where there are no
    // switches.
    std::pair<bool, bool> enabled;
    // The click on the first enabled switch.
    std::optional<std::string> call;
  };
  // With China alone listed, its switch is on but disabled, so the last edition can't be hidden,
  // while global can still be added. With both set up, neither can be hidden and both switches are
  // disabled.
  const std::vector<Case> cases{
      {"global alone", {R::global, {R::global}, {}, false}, std::nullopt, {}, std::nullopt},
      {"both listed", {R::china, {R::china, R::global}, {}, true}, std::pair{true, true},
       {true, true}, "hide global"},
      {"China the only one", {R::china, {R::china}, {}, false}, std::pair{false, true},
       {true, false}, "list global"},
      {"both set up", {R::china, {R::china, R::global}, {R::global, R::china}, true},
       std::pair{true, true}, {false, false}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Filled by hand rather than from a ViewState, since the edition rows are checked here against
    // the choice alone.
    GamesPaneStores facts;
    facts.choice = c.choice;
    // The facts' own answer has to agree with the rows built below: no offer means the regions row
    // stands alone.
    EXPECT_EQ(facts.offersEditions(), c.checked.has_value());
    Calls calls;
    SettingsGroup group;
    gamesPane::addEditionRows(group, facts, calls.actions());
    const auto rows = formRows(group);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front()->row(), SettingsRow::battlenetRegions);
    if (!c.checked) {
      EXPECT_EQ(rows.size(), 1u);
      continue;
    }
    ASSERT_EQ(rows.size(), 3u);
    auto* global = qobject_cast<QCheckBox*>(named(group, "editionRow:global")->control());
    auto* china = qobject_cast<QCheckBox*>(named(group, "editionRow:china")->control());
    ASSERT_NE(global, nullptr);
    ASSERT_NE(china, nullptr);
    EXPECT_EQ(named(group, "editionRow:china")->title(), "Battle.net (China)");
    EXPECT_EQ(std::pair(global->isChecked(), china->isChecked()), *c.checked);
    EXPECT_EQ(std::pair(global->isEnabled(), china->isEnabled()), c.enabled);
    // One click at most, global first, so with both enabled the expected call is "hide global" and
    // China's switch is left untouched.
    if (global->isEnabled())
      global->click();
    else if (china->isEnabled())
      china->click();
    // With both switches disabled nothing was clicked, and the list must be empty.
    EXPECT_EQ(calls.made, c.call ? std::vector<std::string>{*c.call} : std::vector<std::string>{});
  }
}

class GamesPaneWindowTest : public testing::ModelTest {
 protected:
  GamesPaneWindowTest() { testing::qtApp(); }
  // Alternates between Qt's events and the model's main queue, because work done on one can post
  // to the other. A single pass could leave the last step undone.
  void settle() {
    for (int i = 0; i < 5; ++i) {
      QCoreApplication::processEvents();
      main->drain();
    }
  }
};

TEST_F(GamesPaneWindowTest, AStoresProxySwitchChangesTheModelsPreference) {
  auto model = makeLive();
  SettingsWindow::Inputs inputs;
  inputs.model = model;
  inputs.preferences = std::make_shared<UIPreferences>();
  inputs.router = std::make_shared<LiveSettingsRouter>();
  // Drops the work handed to it, so nothing the window sends to the background runs during the
  // test.
  inputs.background = [](std::function<void()>) {};
  // 16 GiB in bytes, 17179869184. The cast comes before the shift because the result doesn't fit
  // in 32 bits.
  inputs.memory = std::uint64_t(16) << 30;
  inputs.savesSection = [](QWidget*) -> QWidget* { return nullptr; };
  SettingsWindow settings(std::move(inputs));
  // Set before the pane is shown: while the system finds a proxy the switches are disabled, and
  // click() on a disabled box does nothing.
  model->macFindsProxy.set(false);
  settle();
  settings.showPane(SettingsPane::games);
  // The preference is kept by the bottle's id, whereas the view state further down is keyed by the
  // store. The test follows the change through both.
  const std::string steamBottle = BottleID(Store::steam).rawValue();
  ASSERT_FALSE(model->settings().proxyAutoDetect.contains(steamBottle));
  auto* steamRow = testing::childView<SettingsFormRow>(settings, QStringLiteral("proxyRow:steam"));
  ASSERT_NE(steamRow, nullptr);
  auto* box = qobject_cast<QCheckBox*>(steamRow->control());
  ASSERT_NE(box, nullptr);
  ASSERT_FALSE(box->isChecked());
  box->click();
  // Checked straight after the click with no settling: the model's settings must already hold the
  // change, and the next line reads it back from the stored preferences.
  EXPECT_TRUE(model->settings().proxyAutoDetect.contains(steamBottle));
  EXPECT_TRUE(Preferences::load().proxyAutoDetect.contains(steamBottle));
  // The pane is built again from the new state, the switch on.
  EXPECT_TRUE(drainUntil([&] {
    const std::shared_ptr<const ViewState> view = model->currentView();
    // at() throws for a missing key, so contains() has to come first while the view hasn't caught
    // up.
    return view->proxyAutoDetect.contains(Store::steam) && view->proxyAutoDetect.at(Store::steam);
  }));
  settle();
  // Looked up again because rebuilding the pane may have destroyed the earlier row; the old
  // pointers must not be used from here on.
  steamRow = testing::childView<SettingsFormRow>(settings, QStringLiteral("proxyRow:steam"));
  ASSERT_NE(steamRow, nullptr);
  EXPECT_TRUE(qobject_cast<QCheckBox*>(steamRow->control())->isChecked());
  // Every shown store has its row and its switch.
  const std::shared_ptr<const ViewState> view = model->currentView();
  // Without this an empty store list would let the loop below pass without checking anything.
  ASSERT_FALSE(view->stores.empty());
  for (const StoreItem& item : view->stores) {
    EXPECT_NE(testing::childView<SettingsFormRow>(settings,
                                                  QString::fromStdString("storeRow:" + item.id())),
              nullptr)
        << item.id();
    EXPECT_NE(testing::childView<SettingsFormRow>(settings,
                                                  QString::fromStdString("proxyRow:" + item.id())),
              nullptr)
        << item.id();
  }
}

}  // namespace
}  // namespace ombrel
