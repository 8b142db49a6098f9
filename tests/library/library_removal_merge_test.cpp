// The library after a removal, taken from the library before it: it must be the library a
// whole merge of the file after the removal gives, or not be made at all.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "library/library_merge.h"
#include "library/library_store.h"

namespace ombrel {
namespace {

using LibraryMerge::DiskFacts;

// A null number leaves the entry without one, which is how the cases below make a game the merge
// has to number itself. The id goes into the program path, so two added games never share a
// program path, while all of them share the process name game.exe unless a case replaces it.
LibraryEntry added(const std::string& id, std::optional<std::int64_t> number) {
  return LibraryEntry{.id = GameID{id},
                      .title = "Game " + id,
                      .origin = Origin::added,
                      .bottle = BottleID::games(),
                      .launch = LaunchMethod::direct(
                          {.exe = HostPath::inBottle("drive_c/Games/" + id + "/game.exe")}),
                      .processNames = {"game.exe"},
                      .number = number};
}

// The id comes from the app number, so steamEntry(10, 4) is the game the cases below forget as
// "steam:10". No process names are set.
LibraryEntry steamEntry(std::int64_t appID, std::int64_t number) {
  return LibraryEntry{.id = GameID::steam(appID),
                      .title = "Steam " + std::to_string(appID),
                      .origin = Origin::steam,
                      .bottle = BottleID::steam(),
                      .launch = LaunchMethod::steam(appID),
                      .number = number};
}

// The app id is derived from the number: 2, 8 and 9 give 902, 908 and 909. None of these is 10 or
// 11, the Steam games used here, so a profile can't match one of them by app id by accident.
TuningProfile profileFor(const std::string& id, std::int64_t number, bool featured) {
  TuningProfile profile;
  profile.id = id;
  profile.title = "Profile " + id;
  profile.home = Store::steam;
  profile.match.steamAppIDs = {900 + number};
  profile.number = number;
  profile.featured = featured;
  return profile;
}

// Everything a merge reads, kept together so that a case can alter any part of it before the first
// merge. The file is the one part that differs between the library before a removal and the
// library after it.
struct Sources {
  LibraryFile file;
  std::vector<DiscoveredGame> discovered;
  std::vector<TuningProfile> profiles;
  DiskFacts disk;
  Preferences preferences;

  // The file is passed in rather than taken from the member, so the same discovered games,
  // profiles, disk facts and preferences can be merged with the file before the removal and with
  // the file after it. A difference between the two libraries then comes from the removal alone.
  LibraryMerge::BuildInputs inputs(const LibraryFile& with) const {
    return {.file = with,
            .discovered = discovered,
            .preferences = preferences,
            .disk = disk,
            .profiles = profiles,
            .bottles = "/bottles"};
  }
};

// Three games the player added, each with a number of its own, and a Steam game.
Sources plain() {
  // The numbers run from 1 to 4 and the Steam game holds the largest. The case that forgets
  // "steam:10" relies on this: the largest number left in the entries drops to 3. Keep the order
  // too, since cases reach entries by index.
  Sources sources;
  sources.file.entries = {added("user:a", 1), added("user:b", 2), added("user:c", 3),
                          steamEntry(10, 4)};
  // Gives user:b something outside the entries, so a removal that left its settings behind would
  // be noticed.
  sources.file.settings["user:b"].arguments = "-windowed";
  return sources;
}

// `last` without the games of `ids`: what taking the other games over as they are gives.
GameLibrary without(const GameLibrary& last, const std::set<std::string>& ids) {
  // The order of the games and the aliases are carried over unchanged, because the result is
  // compared with a whole merge as one value.
  std::vector<Game> games;
  for (const Game& game : last.games())
    if (!ids.count(game.id.rawValue)) games.push_back(game);
  return GameLibrary(std::move(games), last.aliases());
}

void forget(LibraryFile& file, const std::string& id) {
  // Drops every entry with the id along with its settings, and leaves tombstones, personal choices
  // and aliases as they are. No tombstone is added, so a game that is still discovered can come
  // back at the next merge. An unknown id changes nothing.
  std::erase_if(file.entries, [&](const LibraryEntry& entry) { return entry.id.rawValue == id; });
  file.settings.erase(id);
}

// Each removal as the removal run makes it; the library after it is the whole merge's, taken
// from the library before it where that holds, and built whole where the other games may
// change (there, taking them over as they are would be wrong, unless only to be safe).
TEST(LibraryAfterRemoval, IsTheWholeMergeOrNotMade) {
  // The `before` step shapes the sources ahead of the first merge, and `removal` then edits a copy
  // of the resulting file. Where `taken` is true, `othersChange` must be false. Both false marks a
  // removal that is turned down although dropping the game would have given the right library.
  struct Case {
    const char* name;
    std::function<void(Sources&)> before;
    std::function<void(LibraryFile&)> removal;
    bool taken;
    // Whether taking the other games over as they are would give another library.
    bool othersChange;
  };
  const std::vector<Case> cases{
      {"an added game, its entry forgotten", [](Sources&) {},
       [](LibraryFile& file) { forget(file, "user:a"); }, true, false},
      {"an added game with settings, tombstoned", [](Sources&) {},
       [](LibraryFile& file) { file.removeGame("user:b"); }, true, false},
      {"an added game leaving the player's games",
       [](Sources& s) { s.file.personal["user:c"].inYourGames = true; },
       [](LibraryFile& file) { removeFromYourGames(file, "user:c"); }, true, false},
      {"two games at once", [](Sources&) {},
       [](LibraryFile& file) {
         // One game is forgotten and the other goes through removeGame, so a single set of removed
         // ids has to cover both ways of leaving the file.
         forget(file, "user:a");
         file.removeGame("user:c");
       },
       true, false},
      {"a Steam game no longer found, tombstoned", [](Sources&) {},
       [](LibraryFile& file) { file.removeGame("steam:10"); }, true, false},
      {"the largest number while another game is given one",
       [](Sources& s) { s.file.entries.push_back(added("user:late", std::nullopt)); },
       [](LibraryFile& file) { forget(file, "steam:10"); }, false, true},
      {"a game that was given a number before another",
       [](Sources& s) {
         // Neither user:given nor user:late has a number, and user:given comes first. With it
         // gone, user:late is expected to come out of the whole merge different from before, so
         // the old library can't be reused.
         s.file.entries.insert(s.file.entries.begin() + 1, added("user:given", std::nullopt));
         s.file.entries.push_back(added("user:late", std::nullopt));
       },
       [](LibraryFile& file) { forget(file, "user:given"); }, false, true},
      {"a number a profile holds, given anew",
       [](Sources& s) {
         // The profile and user:b both hold number 2. Forgetting user:b takes away one holder
         // while the profile stays, and user:late still waits for a number, so the numbering has
         // to be done again.
         s.profiles = {profileFor("other", 2, false)};
         s.file.entries.push_back(added("user:late", std::nullopt));
       },
       [](LibraryFile& file) { forget(file, "user:b"); }, false, true},
      {"a featured catalog game's own entry",
       [](Sources& s) {
         // The profile and the entry share the id "featured" and the number 8. Forgetting the
         // entry leaves the featured profile in the sources, so the whole merge gives more than
         // the old library with that game dropped.
         s.profiles = {profileFor("featured", 8, true)};
         LibraryEntry own = added("featured", 8);
         own.origin = Origin::catalog;
         s.file.entries.push_back(own);
       },
       [](LibraryFile& file) { forget(file, "featured"); }, false, true},
      {"a game a featured profile claims by its program",
       [](Sources& s) {
         // The claim goes by program name: user:a is the first entry and its process name is
         // changed to match the profile. Once user:a is forgotten, no entry has that process name,
         // and the whole merge must differ from the old library less that game.
         TuningProfile claims = profileFor("claims", 9, true);
         claims.match.exeNames = {"claimed.exe"};
         s.profiles = {claims};
         s.file.entries[0].processNames = {"claimed.exe"};
       },
       [](LibraryFile& file) { forget(file, "user:a"); }, false, true},
      {"a Steam game still found, not tombstoned",
       [](Sources& s) { s.discovered = {DiscoveredGame::steam(10, "Steam 10")}; },
       [](LibraryFile& file) { forget(file, "steam:10"); }, false, true},
      {"a Steam game still found, tombstoned",
       [](Sources& s) { s.discovered = {DiscoveredGame::steam(10, "Steam 10")}; },
       [](LibraryFile& file) { file.removeGame("steam:10"); }, false, false},
      {"another game still found",
       [](Sources& s) { s.discovered = {DiscoveredGame::steam(11, "Steam 11")}; },
       [](LibraryFile& file) { forget(file, "user:a"); }, true, false},
      {"a file with aliases",
       [](Sources& s) { s.file.aliases["user:old"] = "user:c"; },
       [](LibraryFile& file) { forget(file, "user:a"); }, false, false},
      {"a hidden entry",
       [](Sources& s) {
         // Number 7 is above the 4 of the plain sources, but no entry is waiting for a number, so
         // losing it moves nothing. The removal is still expected to be turned down.
         LibraryEntry hidden = added("user:hidden", 7);
         hidden.hidden = true;
         s.file.entries.push_back(hidden);
       },
       [](LibraryFile& file) { forget(file, "user:hidden"); }, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, so the changes of one case don't reach the next.
    Sources sources = plain();
    c.before(sources);
    const GameLibrary last = LibraryMerge::library(sources.inputs(sources.file));
    LibraryFile after = sources.file;
    c.removal(after);
    // Both checks stop the test here, because the set is dereferenced below and an empty one would
    // leave nothing to test.
    const auto removed = LibraryMerge::removedBetween(sources.file, after);
    ASSERT_TRUE(removed.has_value());
    ASSERT_FALSE(removed->empty());
    LibraryFile taken = sources.file;
    // Replaying the removed ids on a copy of the earlier file must give exactly the later file,
    // settings, tombstones and personal choices included.
    LibraryMerge::takeRemoval(taken, after, *removed);
    EXPECT_EQ(taken, after);

    const GameLibrary whole = LibraryMerge::library(sources.inputs(after));
    // The old library goes in with the inputs of the file after the removal. Null means the caller
    // has to do the whole merge instead, so the contents are compared only where a library came
    // back.
    const std::optional<GameLibrary> next =
        LibraryMerge::libraryAfterRemoval(last, sources.inputs(after), *removed);
    EXPECT_EQ(next.has_value(), c.taken);
    if (next) {
      EXPECT_EQ(*next, whole);
    }
    // Checks the table itself: simply dropping the removed games must differ from the whole merge
    // in just those cases that say so. It keeps a refused case from being listed for the wrong
    // reason.
    EXPECT_EQ(without(last, *removed) != whole, c.othersChange);
  }
}

// What a removal changed, told apart from every other change of the file.
TEST(LibraryAfterRemoval, RemovedBetweenFindsOnlyARemoval) {
  // Two results must not be confused: an empty set means that nothing was removed and nothing else
  // changed, while null means that the change is more than a removal.
  struct Case {
    const char* name;
    std::function<void(LibraryFile&)> change;
    std::optional<std::set<std::string>> removed;
  };
  const std::vector<Case> cases{
      {"nothing", [](LibraryFile&) {}, std::set<std::string>{}},
      {"an entry forgotten with its settings", [](LibraryFile& f) { forget(f, "user:b"); },
       std::set<std::string>{"user:b"}},
      {"the last entry forgotten", [](LibraryFile& f) { forget(f, "steam:10"); },
       std::set<std::string>{"steam:10"}},
      {"a tombstone alone", [](LibraryFile& f) { f.tombstones.insert("steam:99"); },
       std::set<std::string>{"steam:99"}},
      {"another game's entry changed too",
       [](LibraryFile& f) {
         // Forgetting user:a moves the others up, so index 1 is now user:c, not user:b. The
         // removal alone would be accepted; the new title on a game that stays is what makes the
         // answer null.
         forget(f, "user:a");
         f.entries[1].title = "Renamed";
       },
       std::nullopt},
      {"an entry changed in place", [](LibraryFile& f) { f.entries[0].title = "Renamed"; },
       std::nullopt},
      {"an entry added", [](LibraryFile& f) { f.entries.push_back(added("user:new", 9)); },
       std::nullopt},
      {"entries in another order",
       [](LibraryFile& f) { std::swap(f.entries[0], f.entries[1]); }, std::nullopt},
      {"another game's settings changed",
       [](LibraryFile& f) {
         // The plain file has no settings for user:c, so the index operator creates them. A
         // removal together with new settings for another game must not pass as a removal.
         forget(f, "user:a");
         f.settings["user:c"].arguments = "-safe";
       },
       std::nullopt},
      {"another game's personal choices changed",
       [](LibraryFile& f) {
         forget(f, "user:a");
         f.personal["user:c"].inYourGames = true;
       },
       std::nullopt},
      {"an alias added",
       [](LibraryFile& f) {
         forget(f, "user:a");
         f.aliases["user:old"] = "user:c";
       },
       std::nullopt},
      {"a tombstone lifted", [](LibraryFile& f) { f.tombstones.clear(); }, std::nullopt},
      {"a tombstone for a game still in the file",
       [](LibraryFile& f) { f.tombstones.insert("user:b"); }, std::nullopt},
  };
  LibraryFile before = plain().file;
  // One tombstone is there from the start so that the case which clears them has something to
  // lift. The case that adds steam:99 shows that a new tombstone counts as a removal even without
  // an entry.
  before.tombstones = {"steam:1"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LibraryFile after = before;
    c.change(after);
    const auto removed = LibraryMerge::removedBetween(before, after);
    EXPECT_EQ(removed, c.removed);
    // A null answer has nothing to replay. The empty set does go on, and replaying it must leave
    // the file as it was.
    if (!removed) continue;
    LibraryFile taken = before;
    LibraryMerge::takeRemoval(taken, after, *removed);
    EXPECT_EQ(taken, after);
  }
}

}  // namespace
}  // namespace ombrel
