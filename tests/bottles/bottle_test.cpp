/*
 * Pins down what a bottle derives from its id and from the files in its prefix: names and folders,
 * whether setup finished, whether a store client is there, and which Wine server belongs to it.
 * The tests that build a bottle put a TempDataRoot in place first, and the paths they expect lie
 * below that root. The readiness tests write markers and a user.reg by hand and ask the bottle
 * again after the change. The server tests go from the prefix's device and inode to a lock path,
 * and from a held lock to a process, without starting Wine.
 */
#include "bottles/bottle.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/paths.h"
#include "core/store.h"
#include "platform/process.h"
#include "support/data_root.h"
#include "support/file_holder.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::FileHolder;
using testing::TempDataRoot;
using testing::writeFile;

TEST(Bottle, IdsNamesAndFolders) {
  TempDataRoot root;
  struct Case {
    Bottle bottle;
    std::string id;
    std::optional<Store> store;
    std::string displayName;
  };
  // import and launcher put their kind before the name, so "foo" becomes import-foo. Such bottles
  // have no title and show the raw id instead.
  const Case cases[] = {
      {Bottle(Store::battlenetCN), "battlenet-cn", Store::battlenetCN,
       store::title(Store::battlenetCN)},
      {Bottle(Store::steam), "steam", Store::steam, "Steam"},
      {Bottle(BottleID::games()), "games", std::nullopt, "Windows games"},
      {Bottle(*BottleID::import("foo")), "import-foo", std::nullopt, "import-foo"},
      {Bottle(*BottleID::launcher("itch")), "launcher-itch", std::nullopt, "launcher-itch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(c.bottle.id.rawValue(), c.id);
    EXPECT_EQ(c.bottle.store(), c.store);
    EXPECT_EQ(c.bottle.displayName(), c.displayName);
    // The raw id is the folder name in both places, so a changed id would leave an existing prefix
    // and cache behind. The cache lies under stores even for a bottle without a store, as in
    // stores/import-foo/cache.
    EXPECT_EQ(c.bottle.prefix(), root.path() / "bottles" / c.id);
    EXPECT_EQ(c.bottle.shaderCacheFolder(), root.path() / "stores" / c.id / "cache");
  }
  // The table takes its expected title from store::title itself, so a title equal to the raw id
  // would pass there and is caught here.
  EXPECT_NE(Bottle(Store::battlenetCN).displayName(), "battlenet-cn");
}

class BottleReady : public ::testing::Test {
 protected:
  // Members are built in this order and destroyed in reverse, so the data root is there before the
  // bottle and outlives it.
  TempDataRoot root;
  Bottle bottle{BottleID::games()};

  void writeUserRegistry(std::string_view text) { writeFile(bottle.prefix() / "user.reg", text); }
};

// The table amounts to a precedence: a ready marker gives true whatever else is there, then a
// setup marker gives false, and only without either does the RetinaMode value in user.reg decide.
TEST_F(BottleReady, ReadyMarkerOrTheRetinaValueOfAnOlderBottle) {
  struct Case {
    const char* name;
    bool prefix;
    bool readyMarker;
    bool setupMarker;
    // nullopt writes no user.reg at all.
    std::optional<std::string> userRegistry;
    bool ready;
  };
  // The C++ escapes leave two backslashes between the key's parts, which is how Wine writes key
  // paths in user.reg.
  const std::string retinaOn = "[Software\\\\Wine\\\\Mac Driver]\n\"RetinaMode\"=\"Y\"\n";
  // The bytes FF and FE can't occur in UTF-8, so that case is not ready although the Retina line
  // behind them is intact.
  const Case cases[] = {
      {"no prefix", false, false, false, std::nullopt, false},
      {"empty prefix", true, false, false, std::nullopt, false},
      {"marker without user.reg", true, true, false, std::nullopt, true},
      {"older bottle with Retina on", true, false, false, retinaOn, true},
      {"Retina off", true, false, false, "\"RetinaMode\"=\"N\"\n", false},
      {"Retina on in a user.reg that is no UTF-8", true, false, false,
       std::string("\xff\xfe") + retinaOn, false},
      // A setup that was cut off after its Retina step is not ready.
      {"setup in progress with Retina on", true, false, true, retinaOn, false},
      {"setup in progress without user.reg", true, false, true, std::nullopt, false},
      // The ready marker wins: a crash after writing it leaves a finished setup.
      {"ready marker beside a stale setup marker", true, true, true, std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one bottle; without this a marker from the previous case would decide the
    // next.
    fs::remove_all(bottle.prefix());
    if (c.prefix) fs::create_directories(bottle.prefix());
    if (c.readyMarker) writeFile(bottle.readyMarker(), "");
    if (c.setupMarker) writeFile(bottle.setupMarker(), "");
    if (c.userRegistry) writeUserRegistry(*c.userRegistry);
    EXPECT_EQ(bottle.isReady(), c.ready);
  }
}

TEST_F(BottleReady, FirstSetupMarksItsStartAndItsEnd) {
  EXPECT_FALSE(fs::exists(bottle.prefix()));
  // The prefix doesn't exist yet, so this call has to create it before it can write the marker.
  bottle.markSetupInProgress();
  EXPECT_TRUE(fs::exists(bottle.setupMarker()));

  // Wine's own files and the Retina step come long before the setup is done.
  writeUserRegistry("\"RetinaMode\"=\"Y\"\n");
  // Without the setup marker this registry would pass for a finished older bottle.
  EXPECT_FALSE(bottle.isReady());

  // Writes one marker and removes the other. A stop between the two leaves both, which the table
  // above counts as ready.
  bottle.markReady();
  EXPECT_TRUE(bottle.isReady());
  EXPECT_TRUE(fs::exists(bottle.readyMarker()));
  EXPECT_FALSE(fs::exists(bottle.setupMarker()));
  EXPECT_EQ(fs::file_size(bottle.readyMarker()), 0u);

  EXPECT_NO_THROW(bottle.clearSetupInProgress()) << "a missing setup marker is no failure";
}

// A folder in the marker's place fails for every account, whereas root would get past permission
// bits. The child inside keeps the folder from being cleared away by a plain remove.
TEST_F(BottleReady, AMarkerThatCantBeWrittenIsAFailure) {
  fs::create_directories(bottle.prefix());
  // A folder where the marker should go can't be opened as the marker.
  fs::create_directories(bottle.readyMarker() / "in-the-way");
  EXPECT_THROW(bottle.markReady(), fs::filesystem_error);
  fs::create_directories(bottle.setupMarker() / "in-the-way");
  EXPECT_THROW(bottle.markSetupInProgress(), fs::filesystem_error);
}

// A link in place of the bottle's folder or of the bottles folder, to a folder of the player's
// with files by the markers' names: every marking is refused and the player's files stay.
TEST_F(BottleReady, ALinkInTheBottlesPlaceIsRefusedNeverMarkedThrough) {
  for (const fs::path& linked : {bottle.prefix().parent_path(), bottle.prefix()}) {
    SCOPED_TRACE(linked.string());
    // In the second round "bottles" is still the first round's link, dangling now that its TempDir
    // is gone. remove_all deletes a link itself and doesn't follow it, so the path is free again.
    fs::remove_all(root / "bottles");
    testing::TempDir players;
    // Repeats below the link's target what the bottle expects below the link. With the bottles
    // folder linked, inside is players/games; with the prefix linked, the relative path is "." and
    // inside is the player's folder itself.
    const fs::path inside = players / bottle.prefix().lexically_relative(linked);
    writeFile(inside / "ombrel-setup-in-progress", "player's");
    writeFile(inside / "notes.txt", "player's");
    fs::create_directories(linked.parent_path());
    fs::create_directory_symlink(players.path(), linked);
    EXPECT_THROW(bottle.markSetupInProgress(), fs::filesystem_error);
    EXPECT_THROW(bottle.markReady(), fs::filesystem_error);
    // Clearing has to refuse as well, since a removal through the link would delete the player's
    // file.
    EXPECT_THROW(bottle.clearSetupInProgress(), fs::filesystem_error);
    // The full listing also rules out a ready marker added beside the two files.
    EXPECT_EQ(testing::folderNames(inside),
              (std::vector<std::string>{"notes.txt", "ombrel-setup-in-progress"}));
    EXPECT_EQ(testing::readFile(inside / "ombrel-setup-in-progress"), "player's");
  }
}

TEST(Bottle, StoreClientIsLookedForOnlyInStoreBottles) {
  TempDataRoot root;
  Bottle steam(Store::steam);
  Bottle games(BottleID::games());
  EXPECT_FALSE(steam.hasStoreClient());
  // Two bytes are enough, so the client's presence is what counts and not whether it could run.
  writeFile(steam.prefix() / store::clientPath(Store::steam), "MZ");
  EXPECT_TRUE(steam.hasStoreClient());
  // The same file in a bottle that is no store's means nothing.
  writeFile(games.prefix() / store::clientPath(Store::steam), "MZ");
  EXPECT_FALSE(games.hasStoreClient());
}

// Device and inode together identify a folder on the machine, so a prefix that is deleted and made
// again can get another lock folder under the same path.
struct PrefixIdentity {
  std::uint64_t device;
  std::uint64_t inode;
};

PrefixIdentity identity(const fs::path& folder) {
  struct stat facts {};
  // ASSERT_EQ can't be used in a function that returns a value. A failed stat is reported here and
  // the zeroed struct gives 0 and 0.
  EXPECT_EQ(::stat(folder.c_str(), &facts), 0);
  return {static_cast<std::uint64_t>(facts.st_dev), static_cast<std::uint64_t>(facts.st_ino)};
}

TEST(BottleServer, LockPathFollowsWhereTheWineServerKeepsIt) {
  TempDataRoot root;
  Bottle bottle(Store::steam);
  EXPECT_EQ(bottle.serverLockPath(), std::nullopt) << "no prefix, no lock path";
  EXPECT_FALSE(bottle.serverRunning());
  EXPECT_EQ(bottle.serverProcess(), std::nullopt);

  fs::create_directories(bottle.prefix());
  PrefixIdentity prefix = identity(bottle.prefix());
  // Both numbers are lower-case hex without padding: device 2049 and inode 42 give server-801-2a.
  std::string folder = fmt::format("server-{:x}-{:x}", prefix.device, prefix.inode);

  struct Case {
    const char* name;
    std::optional<std::string> note;
    fs::path lock;
  };
  const fs::path fixed = fmt::format("/tmp/.wine-{}/{}/lock", ::getuid(), folder);
  // A usable note is a single folder name, looked up in the data root's tmp once a line end is cut
  // off. The others fall back to the fixed folder: joined as it stands, ".." would lead from tmp
  // up to the data root.
  const Case cases[] = {
      {"no note: the engine's fixed folder", std::nullopt, fixed},
      {"Debian's note", "wine-zIdj1a", root.path() / "tmp" / "wine-zIdj1a" / folder / "lock"},
      {"a note with a line end", "wine-abc123\n",
       root.path() / "tmp" / "wine-abc123" / folder / "lock"},
      {"a note that climbs out", "..", fixed},
      {"a note with a folder in it", "a/b", fixed},
      {"an empty note", "", fixed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(bottle.prefix() / Bottle::serverFolderNoteName);
    if (c.note) writeFile(bottle.prefix() / Bottle::serverFolderNoteName, *c.note);
    // This test creates none of the lock files, so the path has to come from the note and the
    // prefix alone.
    EXPECT_EQ(bottle.serverLockPath(), c.lock);
  }
}

TEST(BottleServer, LockHolderIsTheProcessHoldingTheWriteLock) {
  testing::TempDir folder;
  fs::path lock = folder / "server" / "lock";
  EXPECT_EQ(wineserverLockHolder(lock), std::nullopt) << "missing file";

  writeFile(lock, "");
  EXPECT_EQ(wineserverLockHolder(lock), std::nullopt) << "nobody holds it";

  fs::create_symlink(lock, folder / "link");
  {
    FileHolder holder(lock);
    EXPECT_EQ(wineserverLockHolder(lock), holder.pid());
    // Asked while the lock is held, because a link to a free lock would give nullopt either way.
    EXPECT_EQ(wineserverLockHolder(folder / "link"), std::nullopt) << "links are not followed";
  }
  EXPECT_EQ(wineserverLockHolder(lock), std::nullopt) << "released with its holder";

  // What can't be opened for writing can't be asked (a folder, whoever runs the test).
  fs::create_directories(folder / "server" / "folder");
  EXPECT_EQ(wineserverLockHolder(folder / "server" / "folder"), std::nullopt);
}

TEST(BottleServer, AServerFromOutsideTheRuntimesFolderHasNoEngine) {
  TempDataRoot root;
  Bottle bottle(BottleID::games());
  fs::create_directories(bottle.prefix());
  // The note moves the lock below the temporary root, away from the folder in /tmp that the user's
  // real Wine servers share.
  writeFile(bottle.prefix() / Bottle::serverFolderNoteName, "wine-test01");
  auto lock = bottle.serverLockPath();
  ASSERT_TRUE(lock);
  writeFile(*lock, "");
  EXPECT_FALSE(bottle.serverRunning());

  FileHolder holder(*lock);  // this test program, which lies outside the runtimes folder
  // A holder of the lock is enough for serverRunning, while serverProcess must also trace the
  // holder's program to an engine folder.
  EXPECT_TRUE(bottle.serverRunning());
  EXPECT_EQ(bottle.serverProcess(), std::nullopt);
}

TEST(BottleServer, EngineFolderOfAProgram) {
  TempDataRoot root;
  // No wineserver is put in here, so the engine is worked out from the path and not from a program
  // found there.
  fs::create_directories(Paths::runtime("8.0").value() / "bin");
  struct Case {
    fs::path program;
    std::optional<fs::path> engine;
  };
  // The engine is the folder directly below runtimes, however deep the program lies in it. Whole
  // path components must match: runtimes-old begins with the same letters but is another folder.
  const Case cases[] = {
      {Paths::runtime("8.0").value() / "bin" / "wineserver", Paths::runtime("8.0").value()},
      {Paths::runtime("8.0").value() / "lib" / "wine" / "x86_64-unix" / "wineserver",
       Paths::runtime("8.0").value()},
      {Paths::runtimes() / "wineserver", std::nullopt},
      {Paths::runtimes(), std::nullopt},
      {"/usr/lib/wine/wineserver64", std::nullopt},
      {root.path() / "runtimes-old" / "8.0" / "bin" / "wineserver", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program.string());
    EXPECT_EQ(Bottle::engineFolder(c.program), c.engine);
  }
}

}  // namespace
}  // namespace ombrel
