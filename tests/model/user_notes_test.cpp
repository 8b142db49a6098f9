/*
 * Tests the user notes in stages. UserNotes::events compares two ViewState snapshots and returns
 * the events between them, UserNotes::note words one event, and post and setPlaying decide whether
 * that note is delivered, queued or dropped. Notifications::handOff joins the first stage to a
 * Notifier, which RecordingNotifier stands in for here. The gate tests share one preference store
 * between UserNotes objects, so what one object writes there can be read by the next.
 */
#include "model/user_notes.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/brand.h"
#include "core/preference_store.h"
#include "model/ports/ui_preferences.h"
#include "model/view/view_state.h"

namespace ombrel {
namespace {

using Event = NotifierEvent;
const std::string app = Brand::name;

TEST(UserNotes, EachEventIsWordedAsItsNote) {
  struct Case {
    Event event;
    UserNotes::Note note;
  };
  // The id comes from the store, game, task, version or app number and not from the wording: both
  // StoreReady cases give "store-ready-steam" though their bodies differ. That matters because
  // post uses the id to tell a repeat.
  const std::vector<Case> cases{
      {{Event::StoreReady{Store::steam, true}},
       {"store-ready-steam", "Steam is ready", "Sign in to Steam in its window to see your games."}},
      {{Event::StoreReady{Store::steam, false}},
       {"store-ready-steam", "Steam is ready",
        "Open it in " + app + " to sign in and see your games."}},
      {{Event::SetupNeedsYou{Store::battlenetCN}},
       {"needs-you-battlenet-cn", "Battle.net (China) needs you",
        "Click Continue in Blizzard’s installer."}},
      {{Event::SetupNeedsYou{Store::steam}},
       {"needs-you-steam", "Steam needs you", "Open " + app + " to continue."}},
      {{Event::GameInstalled{"g1", "Portal", std::nullopt}},
       {"installed-g1", "Portal is ready to play", "Installed."}},
      {{Event::GameInstalled{"g1", "Portal", Store::steam}},
       {"installed-g1", "Portal is ready to play", "Installed in Steam."}},
      {{Event::Imported{"g2", "Diablo", "CrossOver", true}},
       {"imported-g2", "Diablo is copied", "In Battle.net, choose Locate the game on its page."}},
      {{Event::Imported{"g2", "Diablo", "Quarlo", false}},
       {"imported-g2", "Diablo is ready to play", "Brought over from Quarlo."}},
      {{Event::TaskFailed{"a7", "Setting up Steam"}},
       {"failed-a7", "Setting up Steam didn’t finish", "Open " + app + " to try again."}},
      {{Event::UpdateReady{"2.1", true}},
       {"update-2.1", app + " 2.1 is ready", "It installs when you quit " + app + "."}},
      {{Event::UpdateReady{"2.1", false}},
       {"update-2.1", app + " 2.1 is ready", "Open " + app + " to install it."}},
      {{VoteCameTrueEvent{730, "Portal 2", "1.4"}},
       {"vote-came-true-730", "Your vote came true", "Portal 2 is now Tuned in " + app + " 1.4."}},
  };
  // The whole note is compared, so a changed id fails here just as changed wording does.
  for (const Case& c : cases) EXPECT_EQ(UserNotes::note(c.event), c.note) << c.note.id;
}

// Runs UserNotes against in-memory preferences and callbacks that write into the fixture. Only ids
// are recorded in shown, because the wording has its own test above.
class UserNotesGate : public ::testing::Test {
 protected:
  // The callbacks capture this, so they read front at the moment of the call and a test can flip
  // it between posts. A second make() builds a new object over the same store, which is how a
  // later run is imitated.
  UserNotes make() {
    return UserNotes({.store = store,
                      .preferences = preferences,
                      .isFrontmost = [this] { return front; },
                      .deliver = [this](const UserNotes::Note& note) { shown.push_back(note.id); },
                      .authorize = [this] { ++asked; }});
  }
  // Declared before preferences, whose initializer reads it. Members are initialized in
  // declaration order, so swapping the two would hand over an unset pointer.
  std::shared_ptr<MemoryPreferenceStore> store = std::make_shared<MemoryPreferenceStore>();
  std::shared_ptr<UIPreferences> preferences = std::make_shared<UIPreferences>(store);
  bool front = false;
  int asked = 0;
  std::vector<std::string> shown;
};

TEST_F(UserNotesGate, ANoteGoesOncePerRunAndOnlyWithItsSwitchOn) {
  UserNotes notes = make();
  const Event update{Event::UpdateReady{"2.0", true}};
  notes.post(update);
  // Same id as the post before it, so it is dropped and shown keeps one entry.
  notes.post(update);
  EXPECT_EQ(shown, std::vector<std::string>{"update-2.0"});

  // The first post went through with nothing stored, so this switch counts as on until it is set
  // to false.
  preferences->setFlag(UIPreferences::Flag::notifyUpdates, false);
  const Event later{Event::UpdateReady{"3.0", true}};
  notes.post(later);
  EXPECT_EQ(shown.size(), 1u);
  // Not remembered while off, so it still comes once switched on.
  preferences->setFlag(UIPreferences::Flag::notifyUpdates, true);
  notes.post(later);
  EXPECT_EQ(shown.back(), "update-3.0");

  // With all three switches off a failed task still comes through, while the store and game notes
  // are held back. The count therefore goes from 2 to 3 and not to 5.
  for (UIPreferences::Flag flag : {UIPreferences::Flag::notifyGameReady,
                                   UIPreferences::Flag::notifySetup,
                                   UIPreferences::Flag::notifyUpdates})
    preferences->setFlag(flag, false);
  notes.post({Event::TaskFailed{"a1", "Setting up Steam"}});
  notes.post({Event::StoreReady{Store::steam, true}});
  notes.post({Event::GameInstalled{"g", "G", std::nullopt}});
  EXPECT_EQ(shown.back(), "failed-a1");
  EXPECT_EQ(shown.size(), 3u);
}

TEST_F(UserNotesGate, NotesWaitWhilePlayingAndAreDroppedInFront) {
  UserNotes notes = make();
  // While playing, notes are queued and not delivered. They come out in the order they were posted
  // once playing ends.
  notes.setPlaying(true);
  for (const char* id : {"a", "b", "c"}) notes.post({Event::TaskFailed{id, id}});
  EXPECT_TRUE(shown.empty());
  notes.setPlaying(false);
  EXPECT_EQ(shown, (std::vector<std::string>{"failed-a", "failed-b", "failed-c"}));
  // The first release emptied the queue, so ending play a second time repeats nothing.
  notes.setPlaying(false);
  EXPECT_EQ(shown.size(), 3u);

  notes.setPlaying(true);
  notes.post({Event::TaskFailed{"d", "d"}});
  // The app comes to the front after "d" was queued. Whether it is frontmost is looked at again on
  // release, so "d" is taken off the queue without being delivered.
  front = true;
  notes.setPlaying(false);
  EXPECT_TRUE(notes.queued().empty());
  EXPECT_EQ(shown.size(), 3u);
  // Dropped in front, and seen: it can't show later in the run.
  notes.post({Event::TaskFailed{"e", "e"}});
  front = false;
  notes.post({Event::TaskFailed{"e", "e"}});
  EXPECT_EQ(shown.size(), 3u);
}

// The answer lives in the preference store under permissionAskedKey, so the authorize callback
// runs once for two calls.
TEST_F(UserNotesGate, PermissionIsAskedOnceAndRemembered) {
  UserNotes notes = make();
  EXPECT_FALSE(notes.permissionAsked());
  notes.askPermissionOnce();
  notes.askPermissionOnce();
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(notes.permissionAsked());
  EXPECT_EQ(store->values().at(UserNotes::permissionAskedKey), nlohmann::json(true));
  // Only a JSON boolean counts as a remembered answer. The string "yes" reads as not asked, and a
  // new UserNotes is made so that the value comes from the store.
  store->set(nlohmann::json("yes"), UserNotes::permissionAskedKey);
  EXPECT_FALSE(make().permissionAsked());
}

// Reads the number back out of the id that note() gives a vote, such as 730 from
// "vote-came-true-730". A missing number, a letter after the digits or another prefix gives
// nullopt, not a partial number.
TEST(UserNotes, VoteIdentifiersNameAnAppOnlyWithDigitsAfterThePrefix) {
  EXPECT_EQ(UserNotes::voteAppID("vote-came-true-730"), 730);
  EXPECT_EQ(UserNotes::voteAppID("vote-came-true-"), std::nullopt);
  EXPECT_EQ(UserNotes::voteAppID("vote-came-true-7a"), std::nullopt);
  EXPECT_EQ(UserNotes::voteAppID("update-730"), std::nullopt);
}

GameItem game(std::string id, GameState state, std::optional<Store> store = std::nullopt) {
  GameItem item;
  // Copied and not moved, because the title on the next line still needs id.
  item.id = id;
  item.title = "Title " + id;
  item.state = std::move(state);
  item.store = store;
  return item;
}

ActivityItem work(std::string id, ActivityItem::Scope scope, std::optional<ActivityAction> action,
                  bool finished = false) {
  ActivityItem item;
  item.id = std::move(id);
  item.scope = std::move(scope);
  // Uses item.id because the parameter id has already been moved from.
  item.title = "Work " + item.id;
  item.action = std::move(action);
  item.finished = finished;
  return item;
}

// Each case holds an old and a new snapshot and the exact list of events expected between them.
// Within a block one Case is changed step by step. push_back copies it, so later edits don't touch
// the cases already stored, but whatever isn't reset carries over to the next one.
TEST(UserNotesEvents, EachChangeBetweenTwoSnapshotsIsItsEvent) {
  struct Case {
    const char* what;
    ViewState from;
    ViewState to;
    std::vector<Event> events;
  };
  std::vector<Case> cases;
  {
    Case c{"store set up", {}, {}, {{Event::StoreReady{Store::steam, true}}}};
    c.from.stores = {{.store = Store::steam, .state = StoreItem::State::settingUp("s1")}};
    c.to.stores = {{.store = Store::steam, .state = StoreItem::State::ready()}};
    cases.push_back(c);
    // The finished activity has the id "s1" that the settingUp state names, and its action is to
    // open Steam. That turns the event's flag from true to false, which selects the "Open it in"
    // wording.
    c.what = "store set up by opening it";
    c.to.activities = {work("s1", ActivityItem::Scope::store(Store::steam),
                            ActivityAction::open(Store::steam), true)};
    c.events = {{Event::StoreReady{Store::steam, false}}};
    cases.push_back(c);
    // Leaving settingUp isn't enough: a store that ends in needsAttention gives no StoreReady.
    c.what = "set-up ends in trouble";
    c.to.activities.clear();
    c.to.stores = {{.store = Store::steam, .state = StoreItem::State::needsAttention("i")}};
    c.events = {};
    cases.push_back(c);
    // Reaching ready counts only from settingUp. The expected list is still the empty one from the
    // case above.
    c.what = "never set up";
    c.from.stores = {{.store = Store::steam, .state = StoreItem::State::notSetUp()}};
    c.to.stores = {{.store = Store::steam, .state = StoreItem::State::ready()}};
    cases.push_back(c);
  }
  {
    Case c{"installer waits", {}, {}, {{Event::SetupNeedsYou{Store::battlenet}}}};
    c.from.activities = {work("b", ActivityItem::Scope::store(Store::battlenet), std::nullopt)};
    // The event comes from the action appearing on an activity that was already there. The next
    // case has it in both snapshots and expects nothing.
    c.to.activities = {work("b", ActivityItem::Scope::store(Store::battlenet),
                            ActivityAction::showInstaller(Store::battlenet))};
    cases.push_back(c);
    c.what = "installer still waits";
    c.from = c.to;
    c.events = {};
    cases.push_back(c);
  }
  {
    Case c{"downloaded and imported", {}, {}, {}};
    // The app name for "c" has to come from the old row, since the new row carries no
    // CrossOverInfo. "i" has none in either snapshot and falls back to "CrossOver".
    GameItem cross = game("c", GameState::importing(0.5), Store::battlenet);
    cross.crossOver = CrossOverInfo{};
    cross.crossOver->app = "Quarlo";
    // One row for each way to reach installed: "d" from downloading gives GameInstalled, "c" and
    // "i" from importing give Imported, and "n" straight from notInstalled gives nothing.
    c.from.games = {game("d", GameState::downloading(0.5)), cross,
                    game("i", GameState::importing(0.1), Store::battlenet),
                    game("n", GameState::notInstalled())};
    // "i" ends as an imported Battle.net game and gets the flag that tells the user to locate it.
    // "c" ends under Steam and doesn't.
    GameItem located = game("i", GameState::installed(), Store::battlenet);
    located.origin = Origin::imported;
    c.to.games = {game("d", GameState::installed()), game("c", GameState::installed(), Store::steam),
                  located, game("n", GameState::installed())};
    c.events = {{Event::GameInstalled{"d", "Title d", std::nullopt}},
                {Event::Imported{"c", "Title c", "Quarlo", false}},
                {Event::Imported{"i", "Title i", "CrossOver", true}}};
    cases.push_back(c);
  }
  {
    Case c{"task failed", {}, {}, {{Event::TaskFailed{"t", "Work t"}}}};
    // Both activities are gone from the new snapshot, but only the scope of "t" has a new issue.
    // "u" vanishes without one and so doesn't count as failed.
    c.from.activities = {work("t", ActivityItem::Scope::game("g"), std::nullopt),
                         work("u", ActivityItem::Scope::game("h"), std::nullopt)};
    Issue issue;
    issue.id = "new";
    issue.scope = ActivityItem::Scope::game("g");
    c.to.issues = {issue};
    cases.push_back(c);
    c.what = "issue known before";
    // With the issue in both snapshots it is no longer new, so the same vanished activity is not
    // reported.
    c.from.issues = {issue};
    c.events = {};
    cases.push_back(c);
  }
  {
    Case c{"update ready", {}, {}, {{Event::UpdateReady{"2.0", true}}}};
    c.from.update = UpdateBadge::none();
    // The last argument, true, comes back as the flag of UpdateReady.
    c.to.update = UpdateBadge::ready("2.0", {}, std::nullopt, true);
    cases.push_back(c);
    c.what = "update later, then ready";
    c.from.update = c.to.update;
    // Only the kind differs from the new badge, so going from later to ready on the same version
    // is still announced.
    c.from.update.kind = UpdateBadge::Kind::later;
    cases.push_back(c);
    c.what = "update stays ready";
    c.from.update = c.to.update;
    c.events = {};
    cases.push_back(c);
  }
  for (const Case& c : cases) EXPECT_EQ(UserNotes::events(c.from, c.to), c.events) << c.what;
}

// Records what the hand-off passes on.
class RecordingNotifier final : public Notifier {
 public:
  // Wraps the vote in a NotifierEvent, so both ways of posting end up in one list.
  void post(const VoteCameTrueEvent& event) override { posted.push_back({event}); }
  void postEvent(const NotifierEvent& event) override { posted.push_back(event); }
  bool wasPermissionAsked() const override { return asked; }
  void setPlaying(bool value) override { playing = value; }
  std::vector<NotifierEvent> posted;
  bool asked = false;
  bool playing = false;
};

// The hand-off also tells the notifier whether a game is being played. "p" is in the playing
// state, so playing turns true, and as a new row it adds no event.
TEST(NotificationHandOff, StoreReadyWaitsForThePermissionOthersGoAlways) {
  ViewState from, to;
  from.stores = {{.store = Store::steam, .state = StoreItem::State::settingUp("s1")}};
  to.stores = {{.store = Store::steam, .state = StoreItem::State::ready()}};
  from.games = {game("d", GameState::downloading(0.5))};
  to.games = {game("d", GameState::installed()), game("p", GameState::playing(Date{}))};
  RecordingNotifier notifier;
  // The permission was not asked yet, so StoreReady is held back and only the installed game is
  // posted.
  Notifications::handOff(notifier, from, to);
  EXPECT_TRUE(notifier.playing);
  const std::vector<NotifierEvent> installedOnly{{Event::GameInstalled{"d", "Title d", std::nullopt}}};
  EXPECT_EQ(notifier.posted, installedOnly);
  notifier.posted.clear();
  notifier.asked = true;
  // The same two snapshots give both events now, with the store first. GameInstalled is posted
  // again because the hand-off doesn't filter repeats; UserNotes does that by id.
  Notifications::handOff(notifier, from, to);
  EXPECT_EQ(notifier.posted.size(), 2u);
  EXPECT_EQ(notifier.posted.front(), (NotifierEvent{Event::StoreReady{Store::steam, true}}));
}

}  // namespace
}  // namespace ombrel
