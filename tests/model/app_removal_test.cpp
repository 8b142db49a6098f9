/*
 * Tests how the app removes itself, first the planning and carrying out over a folder tree built
 * by hand, then the whole removal run through a live model. A plan is made from a choice, a layout
 * and the game folders; perform then hands each item to a trash function with an open folder, the
 * entry's name, the identity it checked and the path. Many tests change the disk between those two
 * steps, because what a plan listed may no longer be what lies there. The model tests replace the
 * trash, the reveal, the exit and the bottle stop through seams that record into the fixture, so a
 * removal runs to its end without ending the test process. Tests that need mounts run inside a
 * mount space and skip where none can be made.
 */
#include "model/app_removal.h"

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <algorithm>
#include <mutex>

#include "base/app_removing.h"
#include "core/layout_marker.h"
#include "core/paths.h"
#include "model_fixture.h"
#include "platform/file_manager.h"
#include "platform/trash.h"
#include "support/stand_in_opener.h"
#include "support/game_builder.h"
#include "support/mount_space.h"

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;
using OmbrelRemoval::Choice;
using OmbrelRemoval::Group;
using OmbrelRemoval::Item;
using OmbrelRemoval::Layout;
using OmbrelRemoval::PlanError;

// A home with a data root, the preferences file and the app's shortcuts beside a foreign one.
class RemovalPlanTest : public ::testing::Test {
 protected:
  // Builds one entry for each way the tests sort them: bottles counts as games, runtimes as
  // engines, logs as caches, and registry and the two JSON files as settings. The body relies on
  // dir and home being initialised before it runs.
  RemovalPlanTest() {
    layout.home = home;
    layout.dataRoot = home / "data/ombrel";
    // These folders are shared with other programs. UnsafeDataRootsAreRefused points the data root
    // at two of them, and mayRemove is asked about .config, so dropping an entry here changes what
    // those checks prove.
    layout.reserved = {home / ".local", home / ".local/share", home / ".config", home / ".cache"};
    layout.ownFiles = {{home / ".config/ombrel/preferences.json", Group::settings}};
    layout.shortcuts = home / ".local/share/applications";
    layout.shortcutIcons = home / ".local/share/icons/hicolor/512x512/apps";
    for (const char* name : {"bottles/steam/drive_c", "runtimes/ombrel-9.0", "logs", "registry"})
      fs::create_directories(layout.dataRoot / name);
    writeFile(layout.dataRoot / "library.json", "{}");
    writeFile(layout.dataRoot / "settings.json", "{}");
    // The empty marker is what lets a plan take this root whole.
    // AFolderTheAppDidntMakeLosesOnlyTheAppsEntries deletes it and then expects the same root to
    // go entry by entry.
    writeFile(layout.dataRoot / ".ombrel-data-root", "");
    writeFile(home / ".config/ombrel/preferences.json", "{}");
    writeFile(*layout.shortcuts / "ombrel-game-steam-620.desktop",
              "[Desktop Entry]\nName=Portal\nX-Ombrel-GameID=steam:620\n");
    // The name fits the app's pattern but the file has no X-Ombrel-GameID line, so it shows that a
    // matching name alone doesn't make a shortcut the app's.
    writeFile(*layout.shortcuts / "ombrel-game-fake.desktop", "[Desktop Entry]\nName=Not ours\n");
    writeFile(*layout.shortcuts / "firefox.desktop", "[Desktop Entry]\n");
    writeFile(*layout.shortcutIcons / "ombrel-game-steam-620.png", "png");
  }

  fs::path root() const { return layout.dataRoot; }
  // Expects a plan and hands it over. EXPECT_TRUE records a failure without stopping, so value_or
  // supplies an empty plan in that case and the caller goes on without reading an empty optional.
  OmbrelRemoval::Plan planOf(Choice choice, const std::vector<fs::path>& games = {}) {
    const auto result = OmbrelRemoval::plan(choice, layout, games);
    EXPECT_TRUE(result.plan);
    return result.plan.value_or(OmbrelRemoval::Plan{});
  }

  // Members are initialised in this order, and home is built from dir, so dir must stay above it.
  // Destruction runs the other way, so the folder outlives the paths that point into it.
  TempDir dir;
  fs::path home = dir.path() / "home";
  Layout layout;
};

// Each case replaces the data root alone and leaves the home and the reserved folders as built. An
// empty error means that a plan is expected.
TEST_F(RemovalPlanTest, UnsafeDataRootsAreRefused) {
  struct Case {
    std::string name;
    fs::path root;
    std::optional<PlanError> error;
  };
  fs::create_directories(home / "elsewhere/real");
  // The link leads to a real, existing folder, so the refusal can come from nothing but the link
  // itself, and it has its own error rather than the general one.
  fs::create_symlink(home / "elsewhere/real", home / "linked");
  const std::vector<Case> cases = {
      {"the file-system root", "/", PlanError::dataFolderNotOmbrels},
      {"the home", home, PlanError::dataFolderNotOmbrels},
      {"an ancestor of the home", dir.path(), PlanError::dataFolderNotOmbrels},
      {"the home with a trailing slash", home.string() + "/", PlanError::dataFolderNotOmbrels},
      {"the config folder", home / ".config", PlanError::dataFolderNotOmbrels},
      {"the data home", home / ".local/share/", PlanError::dataFolderNotOmbrels},
      {"a link", home / "linked", PlanError::dataFolderIsLink},
      {"the app's own folder", home / "data/ombrel", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    layout.dataRoot = c.root;
    const auto result = OmbrelRemoval::plan(Choice::everything, layout, {});
    EXPECT_EQ(result.error, c.error);
    // A result holds either a plan or an error: for "/" the error is set and the plan absent, for
    // the app's own folder the reverse.
    EXPECT_EQ(result.plan.has_value(), !c.error);
  }
  EXPECT_EQ(OmbrelRemoval::message(PlanError::dataFolderIsLink),
            "Ombrel’s folder is a link to another place, so Ombrel won’t remove it. The guide on "
            "our website shows how to do it by hand.");
}

// The root is a single item to move, yet its entries are still sorted into groups so they can be
// listed. itemURLs therefore gives four paths, while urls gives parts such as root/bottles that
// are not items of their own.
TEST_F(RemovalPlanTest, EverythingIsTheDataRootAsOneItemWithItsEntriesAsParts) {
  fs::create_symlink(home, root() / "a-link");
  const auto plan = planOf(Choice::everything);
  EXPECT_EQ(plan.itemURLs(),
            (std::vector<fs::path>{root(), home / ".config/ombrel/preferences.json",
                                   *layout.shortcuts / "ombrel-game-steam-620.desktop",
                                   *layout.shortcutIcons / "ombrel-game-steam-620.png"}));
  EXPECT_EQ(plan.urls(Group::games), std::vector<fs::path>{root() / "bottles"});
  EXPECT_EQ(plan.urls(Group::engines), std::vector<fs::path>{root() / "runtimes"});
  EXPECT_EQ(plan.urls(Group::caches), std::vector<fs::path>{root() / "logs"});
  // This group joins parts of the root with an item outside it. The entries under the root come
  // first, in name order, then the preferences file. The marker file is in none of the four lists
  // checked here.
  EXPECT_EQ(plan.urls(Group::settings),
            (std::vector<fs::path>{root() / "library.json", root() / "registry",
                                   root() / "settings.json",
                                   home / ".config/ombrel/preferences.json"}));
  EXPECT_EQ(plan.groups(), (std::vector<Group>{Group::games, Group::engines, Group::caches,
                                               Group::settings, Group::shortcuts}));
  EXPECT_TRUE(plan.kept.empty());
  EXPECT_TRUE(plan.leftInPlace.empty()) << "the link is not a part, and the root goes whole";
}

// Keeping games means the root can't go whole, so its entries are judged one at a time. The
// registry folder, which counts as settings when everything goes, is kept here along with the
// library and its backup.
TEST_F(RemovalPlanTest, KeepingGamesKeepsTheEnvironmentsAndTheLibrary) {
  fs::create_symlink(home, root() / "a-link");
  writeFile(root() / "library.json.bak", "{}");
  const auto plan = planOf(Choice::keepGames);
  EXPECT_EQ(plan.kept, (std::vector<fs::path>{root() / "bottles", root() / "library.json",
                                              root() / "library.json.bak", root() / "registry"}));
  // The same link went with the root under Choice::everything. Entry by entry it is neither kept
  // nor an item, so it has to be reported as left, and the home it points to is not touched.
  EXPECT_EQ(plan.leftInPlace, std::vector<fs::path>{root() / "a-link"});
  EXPECT_EQ(plan.urls(Group::engines), std::vector<fs::path>{root() / "runtimes"});
  // With bottles, the library files and registry kept, logs is the first name left to remove. The
  // kind is data, as it is an entry of the data root.
  EXPECT_EQ(plan.items.front().url, root() / "logs");
  EXPECT_EQ(plan.items.front().kind, Item::Kind::data);
}

// A game folder lying within the data root must not go with it. That makes the plan drop the root
// as an item and list its entries, leaving out the one that holds the game.
TEST_F(RemovalPlanTest, AGameInsideTheDataRootKeepsItsEntryEvenThroughALink) {
  fs::create_directories(root() / "games/Quake");
  fs::create_directories(home / "library-games/Doom");
  fs::create_symlink(root() / "games", home / "games-link");
  struct Case {
    std::string name;
    fs::path game;
    // True where the game lies in the data root, so that the root must not be an item itself.
    bool entryByEntry;
  };
  const std::vector<Case> cases = {
      {"inside", root() / "games/Quake", true},
      {"through a link", home / "games-link/Quake", true},
      {"outside", home / "library-games/Doom", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto plan = planOf(Choice::everything, {c.game});
    const auto items = plan.itemURLs();
    EXPECT_EQ(std::find(items.begin(), items.end(), root()) == items.end(), c.entryByEntry);
    if (c.entryByEntry) {
      // The whole top-level entry stays, so a game at root/games/Quake keeps root/games and not
      // just Quake. The other entries still go, as the check on bottles shows.
      EXPECT_EQ(plan.leftInPlace, std::vector<fs::path>{root() / "games"});
      EXPECT_NE(std::find(items.begin(), items.end(), root() / "bottles"), items.end());
    }
  }
}

// Shortcuts lie in folders that other programs use too, so each file must be recognised on its
// own. mayRemove is asked separately, since it has to say no whatever a plan contains.
TEST_F(RemovalPlanTest, OnlyTheAppsOwnShortcutsAreRemovedAndNeverTheSharedFolder) {
  const auto shortcuts = OmbrelRemoval::shortcutItems(layout);
  EXPECT_EQ(shortcuts, (std::vector<fs::path>{*layout.shortcuts / "ombrel-game-steam-620.desktop",
                                              *layout.shortcutIcons / "ombrel-game-steam-620.png"}));
  EXPECT_FALSE(OmbrelRemoval::mayRemove(*layout.shortcuts, layout));
  EXPECT_FALSE(OmbrelRemoval::mayRemove(*layout.shortcuts / "firefox.desktop", layout));
  EXPECT_FALSE(OmbrelRemoval::mayRemove(*layout.shortcuts / "ombrel-game-fake.desktop", layout));
  EXPECT_FALSE(OmbrelRemoval::mayRemove(home / ".config", layout));
  // This path belongs to the app but lies two levels below the root. Removal works on direct
  // entries of the root, so a deeper path is refused.
  EXPECT_FALSE(OmbrelRemoval::mayRemove(root() / "bottles/steam", layout));
  // The sheet names where they show, the desktop's app menu, not a folder of another system.
  EXPECT_EQ(OmbrelRemoval::title(Group::shortcuts), "Game shortcuts in your desktop’s app menu");

  // A shortcuts folder behind a link gives nothing and is left in place.
  fs::rename(*layout.shortcuts, home / "apps-real");
  fs::create_symlink(home / "apps-real", *layout.shortcuts);
  const auto plan = planOf(Choice::keepGames);
  // The icon still goes although its shortcut can't be reached through the link: the two folders
  // are judged apart, and a link in place of one doesn't stop the other.
  EXPECT_EQ(plan.urls(Group::shortcuts),
            std::vector<fs::path>{*layout.shortcutIcons / "ombrel-game-steam-620.png"});
  EXPECT_EQ(plan.leftInPlace.back(), *layout.shortcuts);
}

// The data root swapped for a link to the player's folder, or the player's folder mounted over
// it, once the removal checked an item: the item goes from the folder held, and nothing of the
// player's reaches the Trash.
TEST_F(RemovalPlanTest, AFolderPutInTheDataRootsPlaceMeanwhileIsNeverGoneThrough) {
  // Both rounds make the root's path lead to the player's folder, once through a link and once
  // through a mount. A check for links alone would miss the second.
  for (const bool mount : {false, true}) {
    SCOPED_TRACE(mount ? "a mount" : "a link");
    TempDir players;
    for (const char* name : {"library.json", "settings.json", "logs/mine.txt", "bottles/mine.txt"})
      writeFile(players / name, "the player's");
    // The first round sends some of these to the Trash, so they are made again before the next
    // plan. Their contents differ from "the player's", which is how the search of the Trash tells
    // the two apart.
    fs::create_directories(root() / "logs");
    writeFile(root() / "library.json", "{}");
    writeFile(root() / "settings.json", "{}");
    const auto plan = planOf(Choice::keepGames);
    TempDir held;
    FakeTrash trash(held / "Trash");
    bool swapped = false;
    // Wraps the fake Trash so that the swap falls between the check of an item and its move. By
    // then folder is already open, and an open folder stays the same folder when its path is
    // renamed or covered, so the move must go through it and not through item.
    const auto swapping = [&](const FileHandle& folder, const std::string& name,
                              const EntryIdentity& checked, const fs::path& item) {
      // The swap happens once, at the first item that is a direct entry of the root. Items outside
      // the root don't trigger it, as no folder of the root is in use for them.
      if (!swapped && item.parent_path() == root()) {
        swapped = true;
        if (!mount) {
          fs::rename(root(), dir / "moved-away");
          fs::create_directory_symlink(players.path(), root());
        } else if (::mount(players.path().c_str(), root().c_str(), nullptr, MS_BIND, nullptr) !=
                   0) {
          throw std::runtime_error("no mount");
        }
      }
      trash.moveToTrash(folder, name, checked, item);
    };
    // The body reports through its text: empty means success, anything else names what went wrong.
    // No value at all means that the mount space couldn't be made, and the test is then skipped
    // rather than failed.
    const std::optional<std::string> answer = inMountSpace({}, [&]() -> std::string {
      OmbrelRemoval::perform(plan, layout, swapping);
      // Without this check a removal that moved nothing would pass, as the player's files would of
      // course still be there.
      if (!swapped) return "no item of the data root was trashed";
      for (const char* name :
           {"library.json", "settings.json", "logs/mine.txt", "bottles/mine.txt"}) {
        std::error_code error;
        if (!fs::is_regular_file(players / name, error)) return std::string("lost ") + name;
      }
      std::error_code error;
      for (fs::recursive_directory_iterator it(held / "Trash", error), end; it != end;
           it.increment(error)) {
        // Compares contents and not names, because both folders hold files such as settings.json
        // and the app's own may rightly be in the Trash.
        if (it->is_regular_file() && readFile(it->path()) == "the player's")
          return "the player's " + it->path().filename().string() + " is in the Trash";
      }
      return "";
    });
    if (!answer) GTEST_SKIP() << "this machine makes no mount namespace";
    EXPECT_EQ(*answer, "");
    std::error_code error;
    // The link round renamed the real folder, which has to be put back for the next round and the
    // fixture. Removing root() here takes away the link and not what it leads to. The mount was
    // made inside the mount space, so there is nothing to rename back.
    if (!mount) {
      fs::remove(root(), error);
      fs::rename(dir / "moved-away", root(), error);
    }
  }
}

// An item the plan listed that was replaced since by another folder of the same name, or that
// has a folder of the player's mounted inside it, stays where it is and is among what stayed.
TEST_F(RemovalPlanTest, AnItemReplacedOrWithAMountInsideStays) {
  for (const bool mountInside : {false, true}) {
    SCOPED_TRACE(mountInside ? "a mount inside" : "replaced");
    TempDir players;
    writeFile(players / "mine.txt", "the player's");
    writeFile(root() / "logs/app.log", "log");
    fs::create_directories(root() / "logs/sub");
    const auto plan = planOf(Choice::keepGames);
    if (!mountInside) {
      // The original is moved aside rather than deleted, so both folders exist at once and can't
      // share an inode number. The path and name are the same as planned, so nothing but the
      // identity tells them apart.
      fs::rename(root() / "logs", dir / "logs-moved");
      fs::create_directories(root() / "logs");
      writeFile(root() / "logs/mine.txt", "the player's");
    }
    TempDir held;
    FakeTrash trash(held / "Trash");
    std::vector<testing::MountStep> mounts;
    // The mount is made after the plan, which was drawn up while logs/sub was still an empty
    // folder of the app's. perform has to notice it by itself.
    if (mountInside)
      mounts.push_back({.kind = testing::MountStep::Kind::bind, .from = players.path(),
                        .onto = root() / "logs/sub"});
    const std::optional<std::string> answer =
        inMountSpace({.mounts = mounts}, [&]() -> std::string {
          OmbrelRemoval::StayedWhy why;
          const auto stayed = OmbrelRemoval::perform(
              plan, layout,
              [&](const FileHandle& folder, const std::string& name, const EntryIdentity& checked,
                  const fs::path& item) { trash.moveToTrash(folder, name, checked, item); },
              &why);
          // Being in the returned list is what tells the caller that an item was not removed. The
          // reason in why is extra and may be absent, as it is for the replaced folder.
          if (std::find(stayed.begin(), stayed.end(), root() / "logs") == stayed.end())
            return "logs went";
          // The player is told of the mount that kept it; a replaced item only stays.
          const std::string told =
              mountInside ? "Your folder " + players.path().string() + " is mounted at " +
                                (root() / "logs/sub").string() +
                                ", inside logs, which stays where it is. Unmount your folder, "
                                "then move " +
                                (root() / "logs").string() + " to the Trash yourself."
                          : "";
          const auto found = why.find(root() / "logs");
          // A missing reason is treated as an empty text, so the replaced case passes with no
          // entry and fails if any text was given.
          if ((found == why.end() ? "" : found->second) != told)
            return "told: " + (found == why.end() ? std::string("nothing") : found->second);
          // With the mount, this path reads the player's own file through logs/sub. Otherwise it
          // reads the file in the folder that took the place of logs.
          const fs::path mine = mountInside ? root() / "logs/sub/mine.txt" : root() / "logs/mine.txt";
          if (readFile(mine) != "the player's") return "the player's file moved";
          for (const fs::path& gone : trash.trashed())
            if (gone == root() / "logs") return "logs is in the Trash";
          return "";
        });
    if (!answer) GTEST_SKIP() << "this machine makes no mount namespace";
    EXPECT_EQ(*answer, "");
    std::error_code error;
    // Clears both folders so that the next round builds its own logs, without the player's file
    // left in it from this one.
    fs::remove_all(root() / "logs", error);
    fs::remove_all(dir / "logs-moved", error);
  }
}

// One plan meets three kinds of trouble. Items 1 and 3 are reported as stayed, item 4 is in
// neither list because nothing was there to move or to leave, and all the others must reach the
// Trash in plan order.
TEST_F(RemovalPlanTest, CarryingOutGoesOnPastFailuresAndRefusesWhatChanged) {
  const auto plan = planOf(Choice::keepGames);
  // The steps below index up to items[4], so fewer than five items must stop the test here and not
  // read past the end.
  ASSERT_GE(plan.items.size(), 5u);
  const std::vector<fs::path> items = plan.itemURLs();
  // The second fails to move; the fourth is swapped for a link after planning; the fifth vanished.
  fs::remove_all(items[3]);
  // The link leads to the home, so following it rather than refusing it would put the whole home
  // at stake.
  fs::create_symlink(home, items[3]);
  fs::remove_all(items[4]);
  FakeTrash trash(dir.path() / "trash");
  trash.failFor(items[1]);
  const auto stayed = OmbrelRemoval::perform(
      plan, layout,
      [&](const FileHandle& folder, const std::string& name, const EntryIdentity& checked,
          const fs::path& item) { trash.moveToTrash(folder, name, checked, item); });
  EXPECT_EQ(stayed, (std::vector<fs::path>{items[1], items[3]}));
  std::vector<fs::path> expected{items[0], items[2]};
  // Everything from the sixth item on must have gone too, which shows that the failures before it
  // didn't end the run. With exactly five items this adds nothing.
  expected.insert(expected.end(), items.begin() + 5, items.end());
  EXPECT_EQ(trash.trashed(), expected);
  EXPECT_TRUE(fs::exists(root() / "bottles")) << "kept";
}

// What the Trash moved and couldn't put back at its name is told where it is now, beside its
// place or in the Trash, never as staying where it was.
TEST_F(RemovalPlanTest, WhatTheTrashCouldntPutBackIsToldWhereItIs) {
  const fs::path logs = root() / "logs";
  for (const TrashRefusal::Left left : {TrashRefusal::Left::beside, TrashRefusal::Left::inTrash}) {
    SCOPED_TRACE(static_cast<int>(left));
    const fs::path at = left == TrashRefusal::Left::beside ? root() / "logs (restored)"
                                                           : dir.path() / "Trash/files/logs";
    // Wraps a plain refusal for logs and adds where the entry ended up, so the exception carries
    // both the reason and the present place.
    const TrashRefusal refused(TrashRefusal(TrashRefusal::Reason::changed, logs), left, at);
    OmbrelRemoval::StayedWhy why;
    const auto stayed = OmbrelRemoval::perform(
        planOf(Choice::keepGames), layout,
        [&](const FileHandle&, const std::string& name, const EntryIdentity&, const fs::path&) {
          if (name == "logs") throw refused;
        },
        &why);
    EXPECT_EQ(stayed, std::vector<fs::path>{at});
    ASSERT_EQ(why.size(), 1u);
    // The reason is filed under the present place and not under root/logs, so a caller that looks
    // up a path from the stayed list finds its text.
    EXPECT_EQ(why.begin()->first, at);
    const std::string& text = why.begin()->second;
    EXPECT_NE(text.find(at.string()), std::string::npos) << text;
    EXPECT_EQ(text.find("stays where it is"), std::string::npos) << text;
    if (left == TrashRefusal::Left::inTrash) {
      EXPECT_NE(text.find("don’t empty the Trash"), std::string::npos) << text;
    }
  }
}

// Pointed at a folder of the player's (OMBREL_DATA_ROOT=~/Documents), the app never sends the
// whole folder to the Trash: only the entries it made there go, whatever the choice.
TEST_F(RemovalPlanTest, AFolderTheAppDidntMakeLosesOnlyTheAppsEntries) {
  // Without the marker, and with defaultDataRoot not yet set, nothing says that the app made this
  // folder, so a plan must pick out the entries it knows by name.
  fs::remove(root() / ".ombrel-data-root");
  writeFile(root() / "Letter.odt", "dear");
  fs::create_directories(root() / "Photos");
  writeFile(root() / "library.json.bak", "{}");
  for (const Choice choice : {Choice::everything, Choice::keepGames}) {
    const auto items = planOf(choice).itemURLs();
    EXPECT_EQ(std::find(items.begin(), items.end(), root()), items.end());
    for (const char* player : {"Letter.odt", "Photos"})
      EXPECT_EQ(std::find(items.begin(), items.end(), root() / player), items.end()) << player;
    for (const char* own : {"logs", "runtimes", "settings.json"})
      EXPECT_NE(std::find(items.begin(), items.end(), root() / own), items.end()) << own;
  }
  // The library's backup goes under this choice, though keepGames keeps it. A file with that name
  // counts as the app's even in a folder it didn't make.
  const auto everything = planOf(Choice::everything).itemURLs();
  EXPECT_NE(std::find(everything.begin(), everything.end(), root() / "library.json.bak"),
            everything.end());
  // The default data root is the app's own even without the marker.
  layout.defaultDataRoot = root();
  const auto whole = planOf(Choice::everything).itemURLs();
  EXPECT_NE(std::find(whole.begin(), whole.end(), root()), whole.end());
}

// Covers the rules that need no plan. For refusals, something running outranks being busy: a
// client with the busy flag set gives running, and busy is the answer only when the snapshot is
// idle and the count is zero.
TEST(RemovalRules, RefusalAndSizes) {
  Processes::Snapshot idle;
  Processes::Snapshot game;
  game.games = {"steam:620"};
  Processes::Snapshot client;
  client.clients = {Store::steam};
  using R = OmbrelRemoval::Refusal;
  EXPECT_EQ(OmbrelRemoval::refusal(idle, 0, false), std::nullopt);
  EXPECT_EQ(OmbrelRemoval::refusal(game, 0, false), R::running);
  EXPECT_EQ(OmbrelRemoval::refusal(client, 0, true), R::running);
  EXPECT_EQ(OmbrelRemoval::refusal(idle, 1, true), R::running);
  EXPECT_EQ(OmbrelRemoval::refusal(idle, 0, true), R::busy);
  EXPECT_EQ(OmbrelRemoval::message(R::busy), "Wait for Ombrel’s tasks to finish first.");

  TempDir dir;
  writeFile(dir.path() / "file", std::string(10000, 'x'));
  fs::create_symlink(dir.path() / "file", dir.path() / "link");
  // The check is for more than zero and not for 10000, so it doesn't depend on how the size is
  // counted. The link gives 0, as removing it would not free the file it points to.
  EXPECT_GT(OmbrelRemoval::size(dir.path() / "file"), 0);
  EXPECT_EQ(OmbrelRemoval::size(dir.path() / "link"), 0);
  // The group follows from the entry's name alone; no such entries exist on disk here.
  EXPECT_EQ(OmbrelRemoval::group("incoming-runtime"), Group::engines);
  EXPECT_EQ(OmbrelRemoval::group("metadata"), Group::caches);
  EXPECT_EQ(OmbrelRemoval::group("store-choice.json"), Group::settings);
}

// The removal over a live model, with a fake Trash and exit.
class AppRemovalModelTest : public ModelTest {
 protected:
  // Builds a small data root and points every seam at the fixture. The lambdas capture the fixture
  // and not the model, which lets later tests copy the seams to a second model.
  void SetUp() override {
    model = makeLive();
    // The start's work ends first: its discovery reading library.json as it is written here,
    // or anything of it landing in the data root, would join what the removal finds.
    rest(*model);
    Paths::createFolders();
    writeFile(Paths::dataRoot() / "library.json", "{}");
    writeFile(Paths::dataRoot() / Paths::layoutMarkerName, "");
    fs::create_directories(Paths::bottles() / "steam");
    // A name with a leading dot in the bottles folder is not a bottle. The removal test expects
    // steam alone to be stopped.
    fs::create_directories(Paths::bottles() / ".hidden");
    layout.dataRoot = Paths::dataRoot();
    // The home and the preferences file lie outside the data root, so the file is an item of its
    // own and doesn't vanish along with the root.
    layout.home = elsewhere.path() / "home";
    layout.ownFiles = {{elsewhere.path() / "config/preferences.json", Group::settings}};
    writeFile(layout.ownFiles[0].url, "{}");
    // The layout is read each time the seam is called, so a test may change layout.ownFiles after
    // SetUp and the next plan sees it.
    model->supportSeams.removalLayout = [this] { return layout; };
    model->supportSeams.trash = [this](const FileHandle& folder, const std::string& name,
                                       const EntryIdentity& checked, const fs::path& item) {
      trash.moveToTrash(folder, name, checked, item);
    };
    model->supportSeams.reveal = [this](const std::vector<fs::path>& items) { revealed = items; };
    // Unlike a real exit this returns, so the model lives on and the tests can look at it. The
    // lock is taken because exited() may read the status from another thread.
    model->supportSeams.exit = [this](int status) {
      std::scoped_lock guard(lock);
      exitStatus = status;
      // What a writer does now, after the data root went.
      Paths::createFolders();
    };
    // Every bottle is said to have a running server, so each one the removal finds must reach
    // stopBottle and be recorded there.
    model->supportSeams.serverRunning = [](const Bottle&) { return true; };
    model->supportSeams.serverEngine = [](const Bottle&) { return std::optional<fs::path>(); };
    model->supportSeams.stopBottle = [this](const Bottle& bottle, const fs::path&,
                                            const Preferences&) {
      std::scoped_lock guard(lock);
      stopped.push_back(bottle.id.rawValue());
    };
  }
  // The model, and a removal of it still under way, ends before what its seams use; only
  // then is the removal called off, so none begins again for the next test.
  void TearDown() override {
    model.reset();
    AppRemoving::cancel();
  }

  std::optional<int> exited() {
    std::scoped_lock guard(lock);
    return exitStatus;
  }

  // Declared first, the model would be destroyed last, after the trash and the lock that its seams
  // use. That is why TearDown resets it by hand.
  std::shared_ptr<AppModel> model;
  TempDir elsewhere;
  Layout layout;
  // Built from elsewhere, which must therefore be declared above it.
  FakeTrash trash{elsewhere.path() / "trash"};
  std::mutex lock;
  std::optional<int> exitStatus;
  std::vector<std::string> stopped;
  std::vector<fs::path> revealed;
};

// Each case sets up a single obstacle and expects the sentence the player reads. Running games,
// stores and launches share one sentence; feed work has another.
TEST_F(AppRemovalModelTest, ARemovalIsRefusedWhileAnythingRuns) {
  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"a game runs", [&] { snapshot = running("steam:620", {42}); },
       "Quit games and stores first."},
      {"a store runs (published)",
       [&] { model->running.modify([](Processes::Snapshot& s) { s.clients = {Store::steam}; }); },
       "Quit games and stores first."},
      {"a launch", [&] { model->launches.set({{"steam:620", LaunchProgress{}}}); },
       "Quit games and stores first."},
      {"a feed activity",
       [&] {
         ActivityItem feed;
         feed.id = "feed";
         model->feedActivity.set(feed);
       },
       "Wait for Ombrel’s tasks to finish first."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One model serves all cases, so every obstacle is cleared first. One left over from the case
    // before could give the expected refusal for the wrong reason.
    snapshot = {};
    model->running.set({});
    model->launches.set({});
    model->feedActivity.set(std::nullopt);
    c.arrange();
    // The outer optional says whether the callback ran, the inner one whether it brought a text. A
    // call that brings no text is thus different from no call yet.
    std::optional<std::optional<std::string>> answer;
    model->removeApp(Choice::everything, [&](std::optional<std::string> text) { answer = text; });
    ASSERT_TRUE(drainUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, c.expected);
    // A refused removal must not leave this flag set, or the next attempt would be taken as a
    // second press.
    EXPECT_FALSE(model->support->removing);
    EXPECT_TRUE(trash.trashed().empty());
    EXPECT_TRUE(fs::exists(Paths::dataRoot()));
  }
}

TEST_F(AppRemovalModelTest, ARemovalStopsEveryBottleTrashesThePlanAndEndsTheProcess) {
  std::optional<std::optional<std::string>> answer;
  model->removeApp(Choice::everything, [&](std::optional<std::string> text) { answer = text; });
  // Waits for either outcome, so an unexpected refusal ends the wait at once and its text is
  // printed below rather than a timeout.
  ASSERT_TRUE(drainUntil([&] { return exited().has_value() || answer.has_value(); }))
      << model->tasks->activities.size();
  ASSERT_FALSE(answer) << answer->value_or("none");
  EXPECT_EQ(exited(), 0);
  EXPECT_FALSE(answer) << "a removal that goes ahead never answers";
  EXPECT_TRUE(model->support->removing);
  EXPECT_EQ(stopped, std::vector<std::string>{"steam"}) << "hidden names are skipped";
  EXPECT_EQ(trash.trashed(), (std::vector<fs::path>{Paths::dataRoot(), layout.ownFiles[0].url}));
  // The exit seam calls Paths::createFolders after the root has gone, as a late writer would. The
  // root must still be missing, so creating folders has to do nothing during a removal.
  EXPECT_FALSE(fs::exists(Paths::dataRoot())) << "no writer made the data root again";
  EXPECT_TRUE(revealed.empty()) << "nothing stayed";

  // A second press while the first runs does nothing.
  std::optional<std::optional<std::string>> second;
  // This press is answered, with no text, while the first one never is. The sheet can therefore
  // close without showing an error.
  model->removeApp(Choice::keepGames, [&](std::optional<std::string> text) { second = text; });
  main->drain();
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, std::nullopt);

  // No game starts meanwhile.
  const Game game = gameWith(
      {.id = GameID{"added"},
       .launch = LaunchMethod::direct({.exe = HostPath::external((root / "gone/game.exe").string())})});
  model->start(game);
  main->drain();
  EXPECT_TRUE(model->launches->empty());
}

// One item that can't be moved doesn't hold up the removal: the process still ends, and the item
// is handed to the reveal seam so the player can find it.
TEST_F(AppRemovalModelTest, WhatStayedIsShownInTheFileManager) {
  trash.failFor(layout.ownFiles[0].url);
  model->removeApp(Choice::keepGames, [](std::optional<std::string>) {});
  ASSERT_TRUE(drainUntil([&] { return exited().has_value(); }));
  EXPECT_EQ(revealed, std::vector<fs::path>{layout.ownFiles[0].url});
  EXPECT_TRUE(fs::exists(Paths::bottles())) << "kept";
}

// With the desktop's own file manager and no session bus, xdg-open decides. One that fails
// leaves the player a card for what stayed, and the process waits until it is read; one that
// never ends is waited for only as long as the app's bound, the main thread free meanwhile, and
// then, as nothing is known to have opened, leaves the same card.
class AppRemovalShownTest : public AppRemovalModelTest,
                            public ::testing::WithParamInterface<StandInOpener::Kind> {};

TEST_P(AppRemovalShownTest, WhatStayedIsShownOrToldThroughTheFileManagersAnswer) {
  // With no seam set, the removal takes the app's real way through FileManager, which is what this
  // test is about.
  model->supportSeams.reveal = nullptr;
  // The null connection stands for a missing session bus. The override is held in a variable so
  // that it lasts until the test ends.
  const auto desktop = FileManager::sharedHolder().override(
      std::make_shared<DesktopFileManager>([] { return std::shared_ptr<DBusConnection>(); }));
  const StandInOpener opener(GetParam());
  trash.failFor(layout.ownFiles[0].url);
  model->removeApp(Choice::keepGames, [](std::optional<std::string>) {});
  ASSERT_TRUE(drainUntil([&] { return !opener.started().empty(); })) << "xdg-open was asked";
  if (GetParam() == StandInOpener::Kind::neverEnds) {
    // The main thread runs while the app waits for xdg-open's answer.
    bool posted = false;
    main->post([&] { posted = true; });
    // The posted work runs while xdg-open still hasn't answered. Had the wait been made on the
    // main thread, the work would not get its turn.
    main->drain();
    EXPECT_TRUE(posted);
    EXPECT_FALSE(exited());
  }
  // Only the app's own bound ends a wait that gets no answer, well within this test's patience
  // (its own figure, so a bound changed in the app is caught).
  ASSERT_TRUE(drainUntil([&] { return !model->tasks->issues.empty(); }, std::chrono::seconds(30)));
  EXPECT_FALSE(exited()) << "the card is read before the process ends";
  if (GetParam() == StandInOpener::Kind::neverEnds) {
    // When the bound is reached the app gives up waiting but doesn't end the opener, which may yet
    // show something.
    EXPECT_TRUE(StandInOpener::runs(opener.started().front())) << "left running";
  }
  ASSERT_EQ(model->tasks->issues.size(), 1u);
  const Issue card = model->tasks->issues.front();
  const fs::path item = layout.ownFiles[0].url.lexically_normal();
  EXPECT_EQ(card.title, "No file manager opened");
  EXPECT_EQ(card.message, "“" + item.filename().string() + "” is in the folder “" +
                              item.parent_path().string() + "”.");
  EXPECT_EQ(card.recovery, Recovery::copyPathOf(item.string()));
  // Dismissing the last card is what lets the process end; the status was still empty before it.
  model->dismissIssue(card.id);
  main->drain();
  EXPECT_EQ(exited(), 0);
}

// The names replace the default suffixes 0 and 1, so a failure says which opener it was. Test
// names may hold letters and digits, hence no spaces.
INSTANTIATE_TEST_SUITE_P(OpenerAnswers, AppRemovalShownTest,
                         ::testing::Values(StandInOpener::Kind::fails,
                                           StandInOpener::Kind::neverEnds),
                         [](const ::testing::TestParamInfo<StandInOpener::Kind>& param) {
                           return param.param == StandInOpener::Kind::fails ? "OpenerFails"
                                                                            : "OpenerNeverEnds";
                         });

TEST_F(AppRemovalModelTest, SavesThatCantBeBackedUpKeepEverythingInPlace) {
  // A returned text means the backup was refused and becomes the answer to the player. asked
  // records the argument of each call, so the test can check both the count and the choice.
  struct RefusingSaves final : SavesCenterStandIn {
    std::optional<std::string> backUpBeforeRemovingApp(bool keepingGames) override {
      asked.push_back(keepingGames);
      return std::string("Couldn’t back up every game’s saves, so nothing was removed.");
    }
    std::vector<bool> asked;
  };
  auto saves = std::make_shared<RefusingSaves>();
  setup.ports.saves = saves;
  // The saves port is set in setup before the model is made, so a second model is needed. It comes
  // without the fixture's seams; they are copied from the first one before it is replaced.
  const SupportSeams seams = model->supportSeams;
  model = makeLive();
  main->drain();
  model->supportSeams = seams;
  // The engine download and a shader preparation were under way.
  std::vector<std::string> feed;
  model->stopFeedWork = [&] { feed.push_back("stop"); };
  model->resumeFeedWork = [&] { feed.push_back("resume"); };
  PostPlayShaders::Job job;
  job.gameID = "steam:1";
  job.root = Paths::storeCache(BottleID(Store::steam)).parent_path();
  // Describes a preparation in progress: it has a start but no finish. Together with the stop
  // source under the same key, this is what the removal finds and has to halt.
  model->shaderPrep.set(ShaderPrepRun{.job = job,
                                      .startedAt = Date::now(),
                                      .detail = std::nullopt,
                                      .fraction = std::nullopt,
                                      .finishedAt = std::nullopt,
                                      .serial = 1});
  model->works[job.key()] = std::stop_source();
  std::optional<std::optional<std::string>> answer;
  model->removeApp(Choice::keepGames, [&](std::optional<std::string> text) { answer = text; });
  ASSERT_TRUE(drainUntil([&] { return answer.has_value() || exited().has_value(); }));
  ASSERT_TRUE(answer) << "the removal went ahead";
  EXPECT_EQ(*answer, "Couldn’t back up every game’s saves, so nothing was removed.");
  // The backup was asked for exactly once, and true shows that the choice to keep games reached
  // it.
  EXPECT_EQ(saves->asked, std::vector<bool>{true});
  EXPECT_FALSE(model->support->removing) << "the player may try again";
  EXPECT_TRUE(trash.trashed().empty());
  EXPECT_TRUE(fs::exists(Paths::dataRoot()));
  // What the removal stopped goes on: the download resumed, the preparation queued again.
  EXPECT_EQ(feed, (std::vector<std::string>{"stop", "resume"}));
  ASSERT_EQ(model->shaderQueue.size(), 1u);
  EXPECT_EQ(model->shaderQueue.front().root, job.root);
  // The entry was put in by hand with no work behind it, so it is taken out by hand as well.
  model->works.erase(job.key());
}

TEST_F(AppRemovalModelTest, TheSavesGapsThePlayerAcceptedReachTheBackup) {
  // Records what it is given and then refuses, so the test gets an answer and nothing is moved.
  struct Recording final : SavesCenterStandIn {
    std::optional<std::string> backUpBeforeRemovingAppAccepting(
        bool, const std::optional<RemovalSaves>& given) override {
      accepted = given;
      return std::string("Your saves changed since the list was shown, so nothing was removed.");
    }
    std::optional<RemovalSaves> accepted;
  };
  auto saves = std::make_shared<Recording>();
  setup.ports.saves = saves;
  const SupportSeams seams = model->supportSeams;
  model = makeLive();
  main->drain();
  model->supportSeams = seams;
  // These are the gaps the player saw and agreed to. They must arrive unchanged, since the backup
  // compares them with the present state to tell whether the consent still holds.
  const SavesCenter::RemovalSaves shown{.gaps = {"Documents isn’t backed up."},
                                        .uncovered = {"Documents isn’t backed up."}};
  std::optional<std::optional<std::string>> answer;
  model->removeApp(Choice::everything, shown,
                   [&](std::optional<std::string> text) { answer = text; });
  ASSERT_TRUE(drainUntil([&] { return answer.has_value() || exited().has_value(); }));
  ASSERT_TRUE(answer);
  EXPECT_EQ(saves->accepted, shown);
  EXPECT_TRUE(trash.trashed().empty());
}

// What goes is what the sheet showed: a file of the player's put at an item's name after the
// plan was shown stays, and is shown as left in place.
TEST_F(AppRemovalModelTest, AFileMovedInAfterThePlanWasShownStays) {
  // The plan is taken from the model as the sheet would take it, and handed back to removeApp
  // below. Without it the removal would have no record of what the player saw.
  const std::optional<OmbrelRemoval::Plan> shown = model->removalPlan(Choice::keepGames).plan;
  ASSERT_TRUE(shown);
  const fs::path own = layout.ownFiles[0].url;
  // Moving the old file aside and writing a new one gives the same path with another identity. The
  // plan remembers the old one, so the new file doesn't match.
  fs::rename(own, elsewhere.path() / "config/preferences-moved.json");
  writeFile(own, "the player's");
  std::optional<std::optional<std::string>> answer;
  model->removeApp(
      Choice::keepGames, std::nullopt, [&](std::optional<std::string> text) { answer = text; },
      shown);
  ASSERT_TRUE(drainUntil([&] { return exited().has_value() || answer.has_value(); }));
  EXPECT_EQ(readFile(own), "the player's");
  const std::vector<fs::path> trashed = trash.trashed();
  EXPECT_EQ(std::find(trashed.begin(), trashed.end(), own), trashed.end());
  EXPECT_NE(std::find(revealed.begin(), revealed.end(), own), revealed.end());
}

// What the sheet showed had nothing at an item's place: a file of the player's put there since
// stays, and the player is told why on a card the process waits for.
TEST_F(AppRemovalModelTest, AFileAtAPlaceThePlanShowedEmptyStaysAndIsTold) {
  const fs::path own = layout.ownFiles[0].url;
  // The file must be gone before the plan is made, so that the plan records an empty place.
  // Writing it afterwards makes a file that no identity in the plan can match.
  fs::remove(own);
  const std::optional<OmbrelRemoval::Plan> shown = model->removalPlan(Choice::keepGames).plan;
  ASSERT_TRUE(shown);
  writeFile(own, "the player's");
  model->removeApp(
      Choice::keepGames, std::nullopt, [](std::optional<std::string>) {}, shown);
  ASSERT_TRUE(drainUntil([&] { return !model->tasks->issues.empty() || exited().has_value(); }));
  EXPECT_FALSE(exited()) << "the card is read before the process ends";
  EXPECT_EQ(readFile(own), "the player's");
  const std::vector<fs::path> trashed = trash.trashed();
  EXPECT_EQ(std::find(trashed.begin(), trashed.end(), own), trashed.end());
  // The file is both revealed and explained on a card. The reveal alone wouldn't say why it
  // stayed, and the process waits for the card even though the reveal worked.
  EXPECT_EQ(revealed, std::vector<fs::path>{own});
  ASSERT_EQ(model->tasks->issues.size(), 1u);
  const Issue card = model->tasks->issues.front();
  EXPECT_EQ(card.title, "Left where it was");
  EXPECT_EQ(card.message, own.lexically_normal().string() +
                              " wasn’t there when you confirmed, so it stays where it is.");
  EXPECT_EQ(card.recovery, Recovery::copyPathOf(own.lexically_normal().string()));
  model->dismissIssue(card.id);
  main->drain();
  EXPECT_EQ(exited(), 0);
}

// A removal that left something where it was says so to the sheet it was confirmed in, every
// item, and the player may end the process there rather than close each card.
TEST_F(AppRemovalModelTest, ARemovalThatLeftSomethingSaysWhatStayedAndEndsWhenAsked) {
  const fs::path own = layout.ownFiles[0].url;
  fs::remove(own);
  const std::optional<OmbrelRemoval::Plan> shown = model->removalPlan(Choice::keepGames).plan;
  ASSERT_TRUE(shown);
  writeFile(own, "the player's");
  bool told = false;
  // Remembers whether any change notice came while the list was filled. Checking the list at the
  // end would not show that the sheet was told to redraw.
  model->onChange([&] { told = told || !model->removalLeft.empty(); });
  model->removeApp(
      Choice::keepGames, std::nullopt, [](std::optional<std::string>) {}, shown);
  ASSERT_TRUE(drainUntil([&] { return !model->removalLeft.empty() || exited().has_value(); }));
  EXPECT_FALSE(exited());
  EXPECT_TRUE(told) << "the sheet hears of it";
  EXPECT_EQ(model->removalLeft,
            std::vector<std::string>{own.lexically_normal().string() +
                                     " wasn’t there when you confirmed, so it stays where it is."});
  // Ends the process with the cards still open, and does so within the call: the status is checked
  // next without draining the main queue.
  model->endRemovedApp();
  EXPECT_EQ(exited(), 0);
}

// A plain removal takes the preferences' lock with the preferences: nothing of the app's stays
// in its settings folder.
TEST_F(AppRemovalModelTest, ThePreferencesLockGoesWithThePreferences) {
  const fs::path config = elsewhere.path() / "xdg-config";
  // Set before Layout::current() is called, so that the paths it gives lie under the temporary
  // folder and not under the real settings of whoever runs the test.
  ScopedEnv configHome("XDG_CONFIG_HOME", config.string());
  const fs::path preferences = config / "ombrel/preferences.json";
  fs::path preferencesLock = preferences;
  // The += joins text without a separator and gives preferences.json.lock, a file beside the
  // preferences. The / operator would give a path below them.
  preferencesLock += ".lock";
  writeFile(preferences, "{}");
  writeFile(preferencesLock, "");
  // Takes the app's real list of own files in place of the fixture's single entry, as the question
  // is whether that list names the lock. The data root stays the fixture's.
  layout.ownFiles = OmbrelRemoval::Layout::current().ownFiles;
  std::optional<std::optional<std::string>> answer;
  model->removeApp(Choice::keepGames, [&](std::optional<std::string> text) { answer = text; });
  ASSERT_TRUE(drainUntil([&] { return exited().has_value() || answer.has_value(); }));
  EXPECT_EQ(exited(), 0);
  const std::vector<fs::path> trashed = trash.trashed();
  EXPECT_NE(std::find(trashed.begin(), trashed.end(), preferencesLock), trashed.end());
  EXPECT_FALSE(fs::exists(preferencesLock));
  EXPECT_FALSE(fs::exists(preferences));
}

}  // namespace
}  // namespace ombrel::testing
