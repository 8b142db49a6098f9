/*
 * Drives GameShortcutCenter against a real DesktopShortcuts store in a scratch folder, with
 * background work, the main queue, timers, the trash and picture drawing replaced by fakes the
 * test steps by hand. Calls on the center leave jobs in the fixture, and settle() runs them
 * together with what they post to the main queue, so a test must settle before it looks at the
 * outcome. Outcomes are read from the center's ids, the store, the logged events and the issue
 * lists that the host callbacks fill.
 */
#include "services/game_shortcut_center.h"

#include <gtest/gtest.h>

#include <deque>

#include "model/view/view_state.h"
#include "platform/trash.h"
#include "support/data_root.h"
#include "support/logged_events.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

// Notes the id of each game whose icon is asked for, in order, so a test can tell which shortcuts
// were rewritten. The list is mutable because iconPNG is const.
struct FakePicture final : ShortcutPicture {
  mutable std::vector<std::string> drawn;
  std::optional<std::string> iconPNG(const GameItem& game) const override {
    drawn.push_back(game.id);
    return "png of " + game.id;
  }
};

GameItem row(std::string id, std::string title, bool inLibrary = true,
             GameItem::Art art = GameItem::Art::label()) {
  GameItem game;
  game.id = std::move(id);
  game.title = std::move(title);
  game.inLibrary = inLibrary;
  game.art = std::move(art);
  return game;
}

// Members are built in the order they stand: trash, store and key need scratch, and the store's
// callback copies trash. The center comes last, so the fixture lets go of it before the queues and
// lists its callbacks reach through this.
struct CenterFixture : ::testing::Test {
  testing::TempDataRoot root;
  testing::TempDir scratch;
  std::shared_ptr<ManualMainQueue> main = std::make_shared<ManualMainQueue>();
  std::shared_ptr<FakeTrash> trash = std::make_shared<FakeTrash>(scratch / "trash");
  DesktopShortcuts store{scratch / "applications", scratch / "icons",
                         [trash = trash](const std::filesystem::path& item) {
                           trash->moveToTrashByPath(item);
                         }};
  GameShortcutKey key{scratch / "data" / "game-shortcuts.key"};
  std::shared_ptr<FakePicture> picture = std::make_shared<FakePicture>();
  // Background work waits here until the test runs it, so overlapping jobs can be ordered.
  std::deque<std::function<void()>> background;
  // The host callback reads this pointer each time it is called, so a test may edit the state in
  // place or put a new one here.
  std::shared_ptr<ViewState> view = std::make_shared<ViewState>();
  std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> timers;
  std::vector<std::string> failedIssues;
  std::vector<std::pair<std::string, std::string>> refusedIssues;
  std::shared_ptr<GameShortcutCenter> center;

  // Builds the center, attaches its host and settles, so whatever attaching starts is finished
  // before the test goes on. Without demoIDs the center has no fixed set; calling this again
  // replaces the center.
  void make(bool withStore = true, bool demo = false,
            std::optional<std::set<std::string>> demoIDs = std::nullopt) {
    GameShortcutCenter::Setup setup;
    if (withStore) setup.store = store;
    setup.demoIDs = std::move(demoIDs);
    setup.key = key;
    setup.main = main;
    setup.background = [this](std::function<void()> work) { background.push_back(std::move(work)); };
    setup.picture = picture;
    center = GameShortcutCenter::make(std::move(setup));
    GameShortcutCenter::Host host;
    host.view = [this] { return std::shared_ptr<const ViewState>(view); };
    host.writeFailed = [this](const std::string& title, const std::string&) {
      failedIssues.push_back(title);
    };
    host.removeFailed = [this](const std::string& title, const std::string& gameID) {
      refusedIssues.emplace_back(title, gameID);
    };
    host.after = [this](std::chrono::milliseconds delay, std::function<void()> fire) {
      timers.emplace_back(delay, std::move(fire));
    };
    host.demo = demo;
    center->attach(std::move(host));
    settle();
  }
  // Runs every background job and what it posts back, until nothing is left.
  void settle() {
    // The main queue is drained only when no background job is left. If draining ran something,
    // the loop goes round again, since that may have queued new background work; it ends when both
    // have nothing to do.
    while (!background.empty() || main->drain() > 0) {
      while (!background.empty()) {
        auto next = std::move(background.front());
        background.pop_front();
        next();
      }
    }
  }
  void fireTimers() {
    // The list is moved out first because firing may start a new timer, and growing the vector
    // being walked would break the loop. Timers started here wait for the next call.
    auto due = std::move(timers);
    timers.clear();
    for (auto& [delay, fire] : due) {
      EXPECT_EQ(delay, std::chrono::milliseconds(2000));
      fire();
    }
    settle();
  }
};

TEST_F(CenterFixture, WithoutAStoreOrForADemoModelNothingIsTouched) {
  // The first pair leaves out the store; the second has one but marks the host as a demo. Either
  // alone must make the center unavailable.
  for (const auto& [withStore, demo] : {std::pair{false, false}, std::pair{true, true}}) {
    view->games = {row("a", "A")};
    make(withStore, demo);
    EXPECT_FALSE(center->isAvailable());
    center->add("a");
    center->removeAll();
    center->removeShortcuts({"a"});
    settle();
    EXPECT_TRUE(background.empty());
    EXPECT_TRUE(timers.empty());
    EXPECT_TRUE(center->gameIDs().empty());
    EXPECT_FALSE(std::filesystem::exists(scratch / "applications"));
  }
}

TEST_F(CenterFixture, ADemoCenterOffersItsFixedGamesAndTouchesNothing) {
  // Even with the player's folder at hand, a demo scene's center stays on its fixed set.
  std::filesystem::create_directories(scratch / "applications");
  view->games = {row("a", "A"), row("b", "B")};
  // "elsewhere" isn't in the view, yet it is expected back: the fixed ids are reported as given,
  // not filtered by the games at hand.
  make(true, false, std::set<std::string>{"a", "elsewhere"});
  EXPECT_TRUE(center->isAvailable());
  EXPECT_EQ(center->gameIDs(), (std::set<std::string>{"a", "elsewhere"}));
  center->add("b");
  center->remove("a");
  center->removeShortcuts({"a"});
  center->removeAll();
  center->activated();
  center->refresh();
  settle();
  EXPECT_TRUE(background.empty());
  EXPECT_TRUE(timers.empty());
  EXPECT_EQ(center->gameIDs(), (std::set<std::string>{"a", "elsewhere"}));
  EXPECT_TRUE(std::filesystem::is_empty(scratch / "applications"));
}

TEST_F(CenterFixture, AddingWritesTheGamesShortcutWithItsIconAndKey) {
  view->games = {row("steam:570", "Moth Harbor"), row("out", "Not mine", false)};
  make();
  EXPECT_TRUE(center->isAvailable());
  // "out" is in the view but not in the library, and "missing" isn't in the view at all. Both
  // calls must pass without a shortcut.
  center->add("out");
  center->add("missing");
  settle();
  EXPECT_TRUE(center->gameIDs().empty());
  center->add("steam:570");
  settle();
  EXPECT_EQ(center->gameIDs(), (std::set<std::string>{"steam:570"}));
  // One picture for three calls to add: the two refused games weren't drawn either.
  EXPECT_EQ(picture->drawn, (std::vector<std::string>{"steam:570"}));
  const auto held = store.shortcutFor("steam:570");
  ASSERT_TRUE(held);
  EXPECT_TRUE(store.isCurrent(*held, *key.read())) << "the key is made on first use";
  EXPECT_EQ(testing::loggedEvents("shortcuts", "written").size(), 1u);
}

TEST_F(CenterFixture, AShortcutThatCantBeWrittenIsLoggedAndShownAsAnIssue) {
  view->games = {row("bad id", "Spaced Out")};
  // A row whose id breaks the link's rule can't get a command.
  make();
  center->add("bad id");
  settle();
  // The issue carries the game's title, while the reason goes to the log.
  EXPECT_EQ(failedIssues, (std::vector<std::string>{"Spaced Out"}));
  const auto failed = testing::loggedEvents("shortcuts", "write.failed");
  ASSERT_FALSE(failed.empty());
  EXPECT_EQ(failed.back()["error"], "A shortcut can't be made for this game.");
}

TEST_F(CenterFixture, AnOlderReloadFinishingLastIsDropped) {
  make();
  store.write("a", "A", "label", std::nullopt, key.loadOrCreate());
  center->reload();  // lists "a" when run
  // make() has settled, so the front job belongs to this reload. Holding it back lets settle() run
  // only the second reload's job; the first is then run by hand, and main is drained for what it
  // posts.
  auto first = std::move(background.front());
  background.pop_front();
  store.remove("a");
  center->reload();  // lists nothing
  settle();
  first();
  main->drain();
  EXPECT_TRUE(center->gameIDs().empty());
}

TEST_F(CenterFixture, GamesThatLeaveTheLibraryLoseTheirShortcutsOnly) {
  view->games = {row("a", "A"), row("b", "B"), row("c", "C")};
  make();
  const std::string made = key.loadOrCreate();
  store.write("a", "A", "label", std::nullopt, made);
  store.write("c", "C", "label", std::nullopt, made);
  // Three outcomes in one call: "b" never had a shortcut and logs nothing, "a" goes and is logged,
  // and "c" is refused by the trash, so it is logged as failed and stays listed.
  trash->failFor(store.shortcutFor("c")->entry);
  const auto before = testing::loggedEvents("shortcuts", "removed-with-game").size();
  center->removeShortcuts({"b", "a", "c"});
  settle();
  const auto removed = testing::loggedEvents("shortcuts", "removed-with-game");
  ASSERT_EQ(removed.size(), before + 1);
  EXPECT_EQ(removed.back()["game"], "a");
  EXPECT_EQ(testing::loggedEvents("shortcuts", "remove.failed").back()["game"], "c");
  EXPECT_EQ(center->gameIDs(), (std::set<std::string>{"c"}));
}

// A shortcut the Trash refuses stays, and the player is told, by the game's title, whether the
// game stays in the library or leaves it.
TEST_F(CenterFixture, AShortcutTheTrashRefusesIsShownAsAnIssue) {
  view->games = {row("a", "Alpha"), row("c", "Gamma")};
  make();
  const std::string made = key.loadOrCreate();
  store.write("a", "Alpha", "label", std::nullopt, made);
  store.write("c", "Gamma", "label", std::nullopt, made);
  trash->failFor(store.shortcutFor("a")->entry);
  trash->failFor(store.shortcutFor("c")->entry);
  center->remove("a");
  center->removeShortcuts({"c"});
  // The games leave the view before the queued jobs run, yet both titles must still reach the
  // host. A title therefore can't be looked up in the view after the trash has refused.
  view->games.clear();
  settle();
  EXPECT_EQ(refusedIssues,
            (std::vector<std::pair<std::string, std::string>>{{"Alpha", "a"}, {"Gamma", "c"}}));
  EXPECT_EQ(center->gameIDs(), (std::set<std::string>{"a", "c"}));
  // Refused removals go to removeFailed alone, not to the callback for failed writes.
  EXPECT_TRUE(failedIssues.empty());
}

TEST_F(CenterFixture, RemoveAllCountsWhatWasThere) {
  make();
  const std::string made = key.loadOrCreate();
  // The view holds no games here, so the three ids are known only from the folder. Listing and
  // removing all must not depend on the library.
  for (const char* id : {"a", "b", "c"}) store.write(id, id, "label", std::nullopt, made);
  center->reload();
  settle();
  EXPECT_EQ(center->gameIDs().size(), 3u);
  center->removeAll();
  settle();
  EXPECT_EQ(testing::loggedEvents("shortcuts", "removed-all").back()["count"], 3);
  EXPECT_TRUE(center->gameIDs().empty());
}

// Titles, pictures and the key are followed 2 seconds after they last changed.
TEST_F(CenterFixture, ChangesOfTitleArtOrKeyRewriteTheShortcutsAfterTheWait) {
  view->games = {row("a", "Old"), row("b", "Same"), row("gone", "Left", false)};
  make();
  const std::string made = key.loadOrCreate();
  // "label" is the text form of the picture that row() gives by default, so title, picture and key
  // all match the view and nothing is stale yet.
  store.write("a", "Old", "label", std::nullopt, made);
  store.write("b", "Same", "label", std::nullopt, made);
  store.write("gone", "Left", "label", std::nullopt, made);
  fireTimers();
  EXPECT_TRUE(picture->drawn.empty()) << "everything was current";

  auto changed = std::make_shared<ViewState>(*view);
  // Index 0 is "a", which gets a new title, and index 1 is "b", which gets a new picture, so each
  // cause of a rewrite is tried on its own shortcut.
  changed->games.edit()[0].title = "New";
  changed->games.edit()[1].art = GameItem::Art::steam(10);
  view = changed;
  center->viewChanged();
  center->viewChanged();  // the same facts again ask nothing more
  ASSERT_EQ(timers.size(), 1u);
  fireTimers();
  EXPECT_EQ(picture->drawn, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(store.shortcutFor("a")->name, "New");
  EXPECT_EQ(store.shortcutFor("b")->art, "steam:10");
  EXPECT_EQ(store.shortcutFor("gone")->name, "Left") << "a game out of the library is left alone";

  // A new key makes every shortcut of a library game stale.
  picture->drawn.clear();
  // With its file gone, the key has to be made anew. refresh() is called directly, so settling is
  // enough and no timer needs to fire.
  std::filesystem::remove(key.file);
  center->refresh();
  settle();
  EXPECT_EQ(picture->drawn, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(store.isCurrent(*store.shortcutFor("a"), *key.read()));
}

TEST_F(CenterFixture, ARefreshAskedForWhileOneRunsIsDropped) {
  view->games = {row("a", "A")};
  make();
  // The title "Old" differs from the view's "A", which makes the shortcut stale and gives the
  // refresh something to draw.
  store.write("a", "Old", "label", std::nullopt, key.loadOrCreate());
  center->refresh();
  center->refresh();
  // No job has run yet, so the first refresh still counts as running and the second one queued
  // nothing.
  EXPECT_EQ(background.size(), 1u);
  settle();
  EXPECT_EQ(picture->drawn.size(), 1u);
  center->refresh();
  EXPECT_EQ(background.size(), 1u) << "the flag clears once the rewrite came back";
  settle();
}

TEST_F(CenterFixture, ComingBackToTheAppRereadsTheFolder) {
  make();
  store.write("a", "A", "label", std::nullopt, key.loadOrCreate());
  center->reload();
  settle();
  // Deleted behind the center's back: it still lists "a" until activated() makes it read the
  // folder again.
  std::filesystem::remove(store.shortcutFor("a")->entry);
  center->activated();
  settle();
  EXPECT_TRUE(center->gameIDs().empty());
}

}  // namespace
}  // namespace ombrel
