/*
 * Runs the library scanner against a library file in a temporary data root and checks how little
 * work a repeated scan does. Each scan reads the stored file, merges in the discovered games,
 * follows games whose program has moved and works out facts about the programs on disk; the tests
 * count the file loads, the resolve calls and the fact rebuilds. The time is passed in as a value,
 * so retry delays are tested without waiting. Updates go through a shared store with a background
 * writer, which is why many tests flush it before their folder goes. The last test builds a
 * diagnostics library straight from such a store.
 */
#include "library/library_scanner.h"

#include <gtest/gtest.h>

#include "core/paths.h"
#include "support/data_root.h"
#include "support/logged_events.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// Members are built in the order they are declared: the data root has to exist before the store
// asks for the library path, and it is destroyed after the store.
class LibraryScannerTest : public ::testing::Test {
 protected:
  // The volume seam captures the fixture, so a test can change the drives after the scanner is
  // made. A test passes its own resolve function to decide whether a missing program is found
  // again.
  std::unique_ptr<LibraryScanner> make(LibraryHeal::Resolve resolve = LibraryHeal::defaultResolve) {
    return std::make_unique<LibraryScanner>(store, std::move(resolve),
                                            LibraryScanner::Seams{.stamp = {}, .volumes = [this] {
                                                                    // Counted so that a test can show that no listing
                                                                    // took place, not just that its result went unused.
                                                                    ++volumeListings;
                                                                    return volumes;
                                                                  }});
  }
  // Nothing exists at the path, so the scanner treats the game as missing and asks the resolve
  // function about it. The path keeps the id, which lets a resolver tell which game it is asked
  // for.
  LibraryEntry missingGame(const std::string& id) const {
    return LibraryEntry{
        .id = GameID{id},
        .title = id,
        .bottle = BottleID::games(),
        .launch = LaunchMethod::direct({.exe = HostPath::external("/nonexistent/" + id + ".exe",
                                                                  std::vector<std::uint8_t>{1})}),
        .number = 1};
  }

  testing::TempDataRoot root;
  // The short interval keeps the background writes quick. The store is shared because the scanner
  // and the test both use it.
  std::shared_ptr<LibraryStore> store = std::make_shared<LibraryStore>(
      Paths::libraryFile(), LibraryStore::Options{.interval = std::chrono::milliseconds(1)});
  std::set<std::string> volumes;
  int volumeListings = 0;
  const Date now{1000};
};

// The update is seen by the next scan although the test doesn't wait for it to be written: loads
// go from 1 to 2, and the new tombstone is in the result.
TEST_F(LibraryScannerTest, UnchangedFileIsReadOnceAndUpdatesAreSeen) {
  auto scanner = make();
  scanner->scan({}, {}, {}, now);
  scanner->scan({}, {}, {}, now);
  EXPECT_EQ(scanner->loads(), 1);
  store->update([](LibraryFile& file) { file.tombstones.insert("x"); });
  const auto sources = scanner->scan({}, {}, {}, now);
  EXPECT_EQ(scanner->loads(), 2);
  EXPECT_EQ(sources.file.tombstones, std::set<std::string>{"x"});
}

// The entry is read back through the store straight after the scan, before any flush. It must be
// there already, because the merge result is handed to the store as part of the scan.
TEST_F(LibraryScannerTest, DiscoveredGamesAreMergedAndWrittenBack) {
  auto scanner = make();
  const auto sources = scanner->scan({DiscoveredGame::steam(70, "Half-Life")}, {}, {}, now);
  ASSERT_EQ(sources.file.entries.size(), 1u);
  EXPECT_EQ(store->load().entries.size(), 1u);
  EXPECT_EQ(sources.discovered.size(), 1u);
  store->flush();
}

TEST_F(LibraryScannerTest, NoMissingGamesListsNoVolumes) {
  auto scanner = make();
  EXPECT_FALSE(scanner->followMovedGames({}, now));
  EXPECT_EQ(volumeListings, 0);
}

// The first try is at 1000 seconds. At 1299 nothing is tried, at 1300 the five minutes are over
// and the second try is made. At 1301 only one second has passed since then, but a new drive is
// listed, so the third try comes at once.
TEST_F(LibraryScannerTest, UnfoundGameIsTriedAgainAfterFiveMinutesOrANewDrive) {
  store->update([&](LibraryFile& file) { file.entries = {missingGame("a")}; });
  int resolves = 0;
  auto scanner =
      make([&](const HostPath&, const BottleID&) -> std::optional<LibraryHeal::Resolved> {
        ++resolves;
        return std::nullopt;
      });
  scanner->scan({}, {}, {}, now);
  EXPECT_EQ(resolves, 1);
  scanner->scan({}, {}, {}, now.adding(299));
  EXPECT_EQ(resolves, 1);
  scanner->scan({}, {}, {}, now.adding(300));
  EXPECT_EQ(resolves, 2);
  volumes = {"USB"};
  scanner->scan({}, {}, {}, now.adding(301));
  EXPECT_EQ(resolves, 3);
}

TEST_F(LibraryScannerTest, FoundGameIsMovedAndLoggedOnce) {
  testing::TempDir dir;
  testing::writeFile(dir / "New/a.exe", "MZ");
  store->update([&](LibraryFile& file) { file.entries = {missingGame("a")}; });
  auto scanner =
      make([&](const HostPath& path, const BottleID&) -> std::optional<LibraryHeal::Resolved> {
        // Answers for the old path alone. Any other path gets null, so the game can't be moved a
        // second time.
        if (path.externalValue()->path != "/nonexistent/a.exe") return std::nullopt;
        return LibraryHeal::Resolved{dir / "New/a.exe",
                                     HostPath::external((dir / "New/a.exe").string())};
      });
  // The same scan that finds the program must already report the game as present and carry its new
  // path; a caller doesn't need a second scan to see it.
  const auto sources = scanner->scan({}, {}, {}, now);
  EXPECT_TRUE(sources.disk.missing.empty());
  const auto& direct = std::get<DirectLaunch>(sources.file.entries[0].launch.value);
  EXPECT_EQ(direct.exe.externalValue()->path, (dir / "New/a.exe").string());
  EXPECT_EQ(testing::loggedEvents("library", "followed-moved-game").size(), 1u);
  store->flush();
}

// A game started from a program in the games bottle, which the test makes or leaves out.
LibraryEntry gameInBottle(const std::string& id) {
  return LibraryEntry{
      .id = GameID{id},
      .title = id,
      .bottle = BottleID::games(),
      .launch = LaunchMethod::direct({.exe = HostPath::inBottle("drive_c/" + id + ".exe")}),
      .number = 1};
}

// Has to name the same place as the in-bottle path of gameInBottle, or writing and removing the
// file would have no effect on what the scanner finds.
fs::path programOf(const std::string& id) {
  return Paths::bottles() / "games/drive_c" / (id + ".exe");
}

TEST_F(LibraryScannerTest, DiskFactsAreWorkedOutAgainOnlyWhenAnInputOrAnAnswerChanged) {
  // Here `worksOut` tells whether the second scan must rebuild the disk facts, and `missingAfter`
  // speaks of game a alone. The two are apart because an input can change without making a
  // missing.
  struct Case {
    const char* name;
    std::function<void(std::vector<TuningProfile>&, std::map<std::int64_t, std::string>&)> change;
    bool worksOut;
    bool missingAfter;
  };
  const std::vector<Case> cases{
      {"nothing changed", [](auto&, auto&) {}, false, false},
      {"program removed", [](auto&, auto&) { fs::remove(programOf("a")); }, true, true},
      {"title and report stored",
       [this](auto&, auto&) {
         // The title, the report and the tombstones have no part in the disk facts, so storing
         // them must not cause a rebuild even though the file has changed.
         store->update([](LibraryFile& file) {
           file.entries[0].title = "Renamed";
           file.entries[0].compat = CompatReport{};
           file.tombstones.insert("gone");
         });
       },
       false, false},
      {"program moved in the file",
       [this](auto&, auto&) {
         store->update([](LibraryFile& file) {
           // The program of a is still on disk, but the entry now points to a path where there is
           // none, so a becomes missing.
           file.entries[0].launch =
               LaunchMethod::direct({.exe = HostPath::inBottle("drive_c/elsewhere.exe")});
         });
       },
       true, true},
      {"game added to the file",
       [this](auto&, auto&) {
         // No program is written for c. That doesn't show in the expected value, which is about a.
         store->update([](LibraryFile& file) { file.entries.push_back(gameInBottle("c")); });
       },
       true, false},
      {"catalog changed",
       [](auto& profiles, auto&) { profiles.push_back(TuningProfile{.id = "extra"}); }, true,
       false},
      {"drive table changed", [](auto&, auto& offline) { offline[70] = "USB"; }, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written again for each case, because an earlier case removes a program. The entries and
    // tombstones are reset for the same reason.
    testing::writeFile(programOf("a"), "MZ");
    testing::writeFile(programOf("b"), "MZ");
    store->update([](LibraryFile& file) {
      file.entries = {gameInBottle("a"), gameInBottle("b")};
      file.tombstones.clear();
    });
    // A new scanner starts with a count of zero, so the first scan brings it to 1 and a rebuild
    // brings it to 2.
    auto scanner = make();
    std::vector<TuningProfile> profiles;
    std::map<std::int64_t, std::string> offline;
    ASSERT_TRUE(scanner->scan({}, offline, profiles, now).disk.missing.empty());
    ASSERT_EQ(scanner->factsWorkedOut(), 1);
    c.change(profiles, offline);
    const auto sources = scanner->scan({}, offline, profiles, now);
    EXPECT_EQ(scanner->factsWorkedOut(), c.worksOut ? 2 : 1);
    EXPECT_EQ(sources.disk.missing.contains(GameID{"a"}), c.missingAfter);
    store->flush();
  }
}

TEST_F(LibraryScannerTest, ASourcesNumberStaysWhileTheScansFindTheSameSources) {
  // `same` covers two results: the number stays, and the scanner gives no sources to a caller that
  // already holds that number.
  struct Case {
    const char* name;
    std::function<void(std::vector<DiscoveredGame>&)> change;
    bool same;
  };
  const std::vector<Case> cases{
      {"nothing changed", [](auto&) {}, true},
      {"file written again as it was",
       [this](auto&) { store->update([](LibraryFile&) {}); }, true},
      {"title changed in the file",
       [this](auto&) { store->update([](LibraryFile& file) { file.entries[0].title = "New"; }); },
       false},
      {"program removed", [](auto&) { fs::remove(programOf("a")); }, false},
      {"store game found", [](auto& found) { found.push_back(DiscoveredGame::steam(70, "HL")); },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::writeFile(programOf("a"), "MZ");
    store->update([](LibraryFile& file) { file.entries = {gameInBottle("a")}; });
    store->flush();
    auto scanner = make();
    std::vector<DiscoveredGame> discovered;
    // Passing -1 stands for a caller that holds nothing yet. Both scans with it must return
    // sources, with the same number and equal contents.
    const LibraryScanner::Found first = scanner->scanSince(-1, discovered, {}, {}, now);
    ASSERT_TRUE(first.sources);
    store->flush();
    // A caller that holds no sources of this number is always given them.
    const LibraryScanner::Found again = scanner->scanSince(-1, discovered, {}, {}, now);
    ASSERT_TRUE(again.sources);
    EXPECT_EQ(again.revision, first.revision);
    EXPECT_EQ(*again.sources, *first.sources);

    c.change(discovered);
    store->flush();
    // Now the caller names the number it holds. Null sources mean that its copy is still good.
    // Removing the program changes the number too, though the library file is untouched, since the
    // disk facts are part of the sources.
    const LibraryScanner::Found next = scanner->scanSince(first.revision, discovered, {}, {}, now);
    EXPECT_EQ(next.revision == first.revision, c.same);
    EXPECT_EQ(!next.sources, c.same);
    if (next.sources) {
      EXPECT_NE(*next.sources, *first.sources);
      // What comes with a new number must be what a plain scan gives at the same moment.
      EXPECT_EQ(*next.sources, scanner->scan(discovered, {}, {}, now));
    }
    store->flush();
  }
}

TEST_F(LibraryScannerTest, AProgramStampThatChangedIsSeen) {
  testing::writeFile(programOf("a"), "MZ");
  store->update([](LibraryFile& file) { file.entries = {gameInBottle("a")}; });
  LibraryMerge::ProgramStamp stamp{.size = 2, .modified = 10};
  // The stamp is captured by reference, so the test can alter what the scanner sees without
  // touching the program. The fact is the size, a bar and the modified value times a thousand: 2
  // and 10 give "2|10000", and 11 gives "2|11000". An unchanged stamp between the two causes no
  // rebuild.
  LibraryScanner scanner(store, LibraryHeal::defaultResolve,
                         LibraryScanner::Seams{.stamp = [&](const fs::path&) { return stamp; },
                                               .volumes = [] { return std::set<std::string>{}; }});
  EXPECT_EQ(scanner.scan({}, {}, {}, now).disk.programs.at(GameID{"a"}), "2|10000");
  scanner.scan({}, {}, {}, now);
  EXPECT_EQ(scanner.factsWorkedOut(), 1);
  stamp.modified = 11;
  EXPECT_EQ(scanner.scan({}, {}, {}, now).disk.programs.at(GameID{"a"}), "2|11000");
  EXPECT_EQ(scanner.factsWorkedOut(), 2);
}

}  // namespace
}  // namespace ombrel

namespace ombrel {
namespace {

// No program is made in the bottle, so the game has to come out as missing. The library is built
// right after the update, without waiting for the entry to reach the disk.
TEST(LibraryDiagnostics, BuildsFromTheStoredFileWithFreshDiskFacts) {
  testing::TempDataRoot root;
  LibraryStore store(Paths::libraryFile(),
                     LibraryStore::Options{.interval = std::chrono::milliseconds(1)});
  store.update([](LibraryFile& file) {
    file.entries.push_back(LibraryEntry{
        .id = GameID{"user:gone"},
        .title = "Gone",
        .bottle = BottleID::games(),
        .launch = LaunchMethod::direct({.exe = HostPath::inBottle("drive_c/gone.exe")}),
        .number = 1});
  });
  const auto library = LibraryMerge::diagnosticsLibrary(Preferences{}, store);
  const Game* game = library.game(GameID{"user:gone"});
  ASSERT_NE(game, nullptr);
  EXPECT_TRUE(std::holds_alternative<InstallState::Missing>(game->state.value));
  store.flush();
}

}  // namespace
}  // namespace ombrel
