/*
 * Checks which entries the overflow menu of a game offers, in what order, and the rules for the
 * link ids that shortcuts carry. Small builders make a game, a view holding one store and a set of
 * services, and the tests pass these to GameOverflowEntries::entries. An entry appears when the
 * game's state, its store and the matching service all allow it, so the tests vary one of these
 * against a full set of services. The last test looks at titles, the tooltip and the id limits
 * directly.
 */
#include "ui/game/game_overflow_entries.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/brand.h"

namespace ombrel {
namespace {

using GameOverflowEntries::Entry;
using Kind = Entry::Kind;

// Switches on each service flag the tests use, so a missing entry is down to the game or the view.
// shortcutIDs stays empty, which is why these games are offered addShortcut and not removeShortcut
// even though both services are on.
GameOverflowEntries::Services everything() {
  GameOverflowEntries::Services services;
  services.settings = services.play = services.revealInFinder = services.openStore = true;
  services.showLogs = services.performanceSummary = services.shortcutsAvailable = true;
  services.addShortcut = services.removeShortcut = services.remove = true;
  services.removalTitle = "Remove from Library…";
  return services;
}

// The id "g1" matters: the shortcut test puts the same text in shortcutIDs to mark this game as
// already having one. Passing any store sets the origin to steam, and passing none makes it a game
// the user added. inLibrary is true because the removal entry is expected for library games.
GameItem game(GameState state, std::optional<Store> store = std::nullopt) {
  GameItem item;
  item.id = "g1";
  item.title = "Lantern Lane";
  item.state = std::move(state);
  item.store = store;
  item.origin = store ? Origin::steam : Origin::added;
  item.inLibrary = true;
  return item;
}

// The view knows exactly this one store. A test that passes {} instead has no store entry at all,
// and then openStore isn't expected even for a game with a store.
ViewState withStore(Store store, StoreItem::State state) {
  ViewState view;
  StoreItem item;
  item.store = store;
  item.state = std::move(state);
  view.stores = {item};
  return view;
}

// Reduces the entries to their kinds and keeps their order, so comparing the result with a list
// checks position as well as presence.
std::vector<Kind> kinds(const GameItem& item, const ViewState& view,
                        const GameOverflowEntries::Services& services = everything()) {
  std::vector<Kind> out;
  for (const Entry& entry : GameOverflowEntries::entries(item, view, services))
    out.push_back(entry.kind);
  return out;
}

// Each row gives the complete menu in order. Three games are derived by copying: notBlocked
// differs from blocked by its verdict's last flag, which alone decides tryAnyway, and unscanned
// differs from leftover by storesScanned, which alone decides remove.
TEST(GameOverflowEntries, ByTheGamesStateAndStore) {
  GameItem blocked = game(GameState::installed());
  blocked.support = GameItem::Compat{"Anti-cheat", "No.", true};
  GameItem notBlocked = blocked;
  notBlocked.support = GameItem::Compat{"Runs", "Yes.", false};
  GameItem leftover = game(GameState::notInstalled(), Store::steam);
  GameItem unscanned = leftover;
  unscanned.storesScanned = false;
  const ViewState ready = withStore(Store::steam, StoreItem::State::ready());
  struct Case {
    const char* name;
    GameItem game;
    ViewState view;
    std::vector<Kind> expected;
  };
  const Case cases[] = {
      {"installed without a store",
       game(GameState::installed()),
       {},
       {Kind::settings, Kind::showInFinder, Kind::showLogs, Kind::performanceSummary,
        Kind::addShortcut, Kind::remove}},
      {"try anyway for a blocking verdict",
       blocked,
       {},
       {Kind::settings, Kind::tryAnyway, Kind::showInFinder, Kind::showLogs,
        Kind::performanceSummary, Kind::addShortcut, Kind::remove}},
      {"no try anyway without the block",
       notBlocked,
       {},
       {Kind::settings, Kind::showInFinder, Kind::showLogs, Kind::performanceSummary,
        Kind::addShortcut, Kind::remove}},
      {"a ready store opens",
       game(GameState::installed(), Store::steam),
       ready,
       {Kind::settings, Kind::showInFinder, Kind::openStore, Kind::showLogs,
        Kind::performanceSummary, Kind::addShortcut, Kind::remove}},
      {"a store not set up does not",
       game(GameState::installed(), Store::steam),
       withStore(Store::steam, StoreItem::State::notSetUp()),
       {Kind::settings, Kind::showInFinder, Kind::showLogs, Kind::performanceSummary,
        Kind::addShortcut, Kind::remove}},
      {"playing: no performance summary",
       game(GameState::playing({}), Store::steam),
       ready,
       {Kind::settings, Kind::showInFinder, Kind::openStore, Kind::showLogs, Kind::addShortcut,
        Kind::remove}},
      {"a not-installed store game in the library",
       leftover,
       ready,
       {Kind::settings, Kind::openStore, Kind::showLogs, Kind::remove}},
      {"before the stores were scanned",
       unscanned,
       ready,
       {Kind::settings, Kind::openStore, Kind::showLogs}},
      {"downloading",
       game(GameState::downloading(0.3), Store::steam),
       {},
       {Kind::settings, Kind::showLogs}},
  };
  // Vector equality fails on an extra, missing or misplaced entry, so a new kind of entry has to
  // be added to the rows where it shows.
  for (const Case& c : cases) EXPECT_EQ(kinds(c.game, c.view), c.expected) << c.name;
}

// The item is picked so that all eight kinds in the table show at once: it is installed, has a
// ready store and carries a blocking verdict. Without one of these, a row could pass for an entry
// that was never there.
TEST(GameOverflowEntries, AnEntryWhoseServiceIsAbsentIsNotOffered) {
  GameItem item = game(GameState::installed(), Store::steam);
  item.support = GameItem::Compat{"Anti-cheat", "No.", true};
  const ViewState ready = withStore(Store::steam, StoreItem::State::ready());
  EXPECT_TRUE(kinds(item, ready, GameOverflowEntries::Services{}).empty());
  struct Case {
    // A pointer to member lets the loop switch off one flag by name while the rest stay on.
    bool GameOverflowEntries::Services::*service;
    Kind kind;
  };
  const Case cases[] = {
      {&GameOverflowEntries::Services::settings, Kind::settings},
      {&GameOverflowEntries::Services::play, Kind::tryAnyway},
      {&GameOverflowEntries::Services::revealInFinder, Kind::showInFinder},
      {&GameOverflowEntries::Services::openStore, Kind::openStore},
      {&GameOverflowEntries::Services::showLogs, Kind::showLogs},
      {&GameOverflowEntries::Services::performanceSummary, Kind::performanceSummary},
      {&GameOverflowEntries::Services::addShortcut, Kind::addShortcut},
      {&GameOverflowEntries::Services::remove, Kind::remove},
  };
  for (const Case& c : cases) {
    GameOverflowEntries::Services services = everything();
    services.*c.service = false;
    const std::vector<Kind> shown = kinds(item, ready, services);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), c.kind), 0) << int(c.kind);
    // The size check catches a flag that takes a second entry with it: the full menu has 8
    // entries, so 7 must remain. The count above it alone would miss that.
    EXPECT_EQ(shown.size(), kinds(item, ready).size() - 1) << int(c.kind);
  }
}

// Starts with a game that is neither installed nor in the library but still has a shortcut. Its
// shortcut must stay removable, or the user would be left with a desktop entry the menu can't take
// away.
TEST(GameOverflowEntries, ShortcutAppsAndTitles) {
  GameOverflowEntries::Services services = everything();
  GameItem gone = game(GameState::notInstalled(), Store::steam);
  gone.inLibrary = false;
  services.shortcutIDs = {"g1"};
  const std::vector<Entry> list = GameOverflowEntries::entries(gone, {}, services);
  // ASSERT rather than EXPECT, since the next lines index list[2] and would read past the end of a
  // shorter list.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[2].kind, Kind::removeShortcut);
  EXPECT_EQ(list[2].title, "Remove from Applications");
  // What DesktopShortcuts::remove does: the game's desktop entry and its icon go to the Trash.
  EXPECT_EQ(*list[2].tooltip,
            "Moves Lantern Lane’s entry in your desktop’s app menu, and its icon, to the Trash.");

  // With the shortcut gone and the game installed, addShortcut would normally be offered. The
  // space in the id is what withholds it, because such an id can't go into a link.
  services.shortcutIDs.clear();
  GameItem installed = game(GameState::installed());
  installed.id = "has space";
  const std::vector<Kind> spaced = kinds(installed, {}, services);
  EXPECT_EQ(std::count(spaced.begin(), spaced.end(), Kind::addShortcut), 0);
  services.shortcutsAvailable = false;
  EXPECT_FALSE(GameOverflowEntries::canAddToApplications(game(GameState::installed()), false));
  EXPECT_TRUE(GameOverflowEntries::canAddToApplications(game(GameState::installed()), true));
  // The length limit is inclusive: 256 letters pass and 257 fail. An empty id is refused as well.
  EXPECT_FALSE(GameOverflowEntries::validLinkID(""));
  EXPECT_FALSE(GameOverflowEntries::validLinkID(std::string(257, 'a')));
  EXPECT_TRUE(GameOverflowEntries::validLinkID(std::string(256, 'a')));
  EXPECT_FALSE(GameOverflowEntries::validLinkID("a\tb"));
  // Beyond ASCII the same rule holds: no-break and line separators, C1 controls and broken
  // UTF-8 would split or corrupt the link a shortcut carries.
  for (const char* id : {"a\u00a0b", "a\u2028b", "a\u0085b", "a\u3000b", "a\xff"})
    EXPECT_FALSE(GameOverflowEntries::validLinkID(id)) << id;
  // Letters outside ASCII are allowed, so the rule is about separators, control characters and
  // broken encoding and not about the script an id is written in.
  EXPECT_TRUE(GameOverflowEntries::validLinkID("gam\u00e9-\u30b2\u30fc\u30e0"));

  const std::vector<Entry> store =
      GameOverflowEntries::entries(game(GameState::installed(), Store::steam),
                                   withStore(Store::steam, StoreItem::State::open()), everything());
  // Index 2 follows settings and showInFinder. The store's state is open here rather than ready,
  // so this also shows that a running store keeps its entry.
  EXPECT_EQ(store[2].title, "Open Steam");
  // The removal title comes from services.removalTitle word for word, so the caller decides how
  // removal is described.
  EXPECT_EQ(store.back().title, "Remove from Library…");
  EXPECT_TRUE(store.back().destructive);
}

}  // namespace
}  // namespace ombrel
