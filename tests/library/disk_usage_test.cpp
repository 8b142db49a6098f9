/*
 * Checks how the disk space of games is measured, stored in the library file and reported. Real
 * files are written below a temporary folder, and the wanted sizes are read back from the file
 * system instead of being fixed numbers. The measuring tests follow one chain: an entry is judged
 * due, cut down to the part that matters, measured through a resolver, and the sizes are then put
 * into a library file. The report test uses a temporary data root, because its folders are looked
 * up through Paths.
 */
#include "library/disk_usage.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "core/paths.h"
#include "support/data_root.h"
#include "support/game_builder.h"

namespace ombrel {
namespace {

// Gives the space allocated to a file, not its length: st_blocks counts units of 512 bytes
// whatever the file system's own block size, so 8 of them come out as 4096. lstat looks at a link
// itself and not at its target. Callers pass files they have just written.
std::int64_t blockOf(const std::filesystem::path& file) {
  struct stat status {};
  ::lstat(file.c_str(), &status);
  return static_cast<std::int64_t>(status.st_blocks) * 512;
}

// The links point at things outside the measured tree, so a size that is too large means a link
// was followed.
TEST(DiskUsageBytes, AllocatedBlocksWithoutFollowingLinks) {
  testing::TempDir dir;
  testing::writeFile(dir / "tree/one", "x");
  const auto block = blockOf(dir / "tree/one");
  // The one-byte file must take more than one byte on disk. Otherwise a measure that added up file
  // lengths would pass the comparisons below as well.
  ASSERT_GT(block, 1);
  testing::writeFile(dir / "big", std::string(100'000, 'b'));
  std::filesystem::create_directories(dir / "empty");
  std::filesystem::create_symlink(dir / "big", dir / "tree/link-to-file");
  std::filesystem::create_directory_symlink(dir / "empty", dir / "tree/link-to-folder");
  std::filesystem::create_directory_symlink("/usr", dir / "tree/link-to-usr");
  // A sparse file: a megabyte long, one block written.
  {
    // The single byte goes to offset 1 << 20, which makes the file 1,048,577 bytes long while the
    // space before it stays a hole. A sum of lengths would therefore break the limit of 1 << 20
    // checked below.
    const int fd = ::open((dir / "tree/sparse").c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, "z", 1, 1 << 20), 1);
    ::close(fd);
  }
  EXPECT_EQ(DiskUsage::bytes(dir / "missing"), 0);
  EXPECT_EQ(DiskUsage::bytes(dir / "empty"), 0);
  EXPECT_EQ(DiskUsage::bytes(dir / "tree/link-to-file"), 0);
  EXPECT_EQ(DiskUsage::bytes(dir / "tree/one"), block);
  EXPECT_LT(DiskUsage::bytes(dir / "tree/sparse"), 1 << 20);
  // The total is exactly the two real files: the three links add nothing, and the folders' own
  // blocks are not counted, just as the empty folder above gives 0.
  EXPECT_EQ(DiskUsage::bytes(dir / "tree"), block + blockOf(dir / "tree/sparse"));
}

// Game and game differ only in case, so the sum tells which of them was left out; this needs a
// case-sensitive file system. A spelling that is on disk excludes just that folder. GAME is not on
// disk, so it excludes both and leaves a.
TEST(DiskUsageBytes, Exclusions) {
  testing::TempDir dir;
  testing::writeFile(dir / "root/keep/a", "a");
  testing::writeFile(dir / "root/Game/deep/b", std::string(50'000, 'b'));
  testing::writeFile(dir / "root/game/c", std::string(20'000, 'c'));
  const auto a = blockOf(dir / "root/keep/a");
  const auto b = blockOf(dir / "root/Game/deep/b");
  const auto c = blockOf(dir / "root/game/c");
  struct Case {
    const char* name;
    std::set<std::filesystem::path> excluded;
    std::int64_t bytes;
  };
  for (const Case& k : std::vector<Case>{
           {"nothing", {}, a + b + c},
           {"exact spelling only", {dir / "root/Game"}, a + c},
           {"other case when that spelling is not on disk", {dir / "root/GAME"}, a},
           {"the starting folder itself is measured", {dir / "root"}, a + b + c},
       }) {
    EXPECT_EQ(DiskUsage::bytes(dir / "root", k.excluded), k.bytes) << k.name;
  }
}

// An entry without an install folder is not due, and one without a size is. With a size, an added
// game is due when its check time is absent, in the future or more than 86,400 seconds old:
// exactly a day is still fresh, one second more is not. The Steam entry with a size is left alone
// even 10,000,000 seconds after its check.
TEST(DiskUsageDue, WhenAnEntryIsMeasured) {
  const Date now{1'000'000};
  LibraryEntry added{.id = GameID{"a"},
                     .bottle = BottleID::games(),
                     .launch = LaunchMethod::direct({.exe = HostPath::inBottle("drive_c/a.exe")}),
                     .installDir = HostPath::inBottle("drive_c")};
  LibraryEntry steam{.id = GameID::steam(1),
                     .bottle = BottleID::steam(),
                     .launch = LaunchMethod::steam(1),
                     .installDir = HostPath::inBottle("drive_c/steam")};
  struct Case {
    const char* name;
    LibraryEntry entry;
    std::optional<std::int64_t> size;
    std::optional<Date> checked;
    bool due;
  };
  LibraryEntry noFolder = added;
  noFolder.installDir = std::nullopt;
  for (Case c : std::vector<Case>{
           {"no folder", noFolder, std::nullopt, std::nullopt, false},
           {"no size", added, std::nullopt, now, true},
           {"no check time", added, 5, std::nullopt, true},
           {"a day ago exactly", added, 5, now.adding(-86'400), false},
           {"a day and a second ago", added, 5, now.adding(-86'401), true},
           {"in the future", added, 5, now.adding(10), true},
           {"steam with a size", steam, 5, now.adding(-1e7), false},
           {"steam without a size", steam, std::nullopt, std::nullopt, true},
       }) {
    // The row is taken by value because its entry is filled in here, so the shared entries carry
    // nothing over from one row to the next.
    c.entry.sizeBytes = c.size;
    c.entry.sizeCheckedAt = c.checked;
    EXPECT_EQ(DiskUsage::needsMeasuring(c.entry, now), c.due) << c.name;
    // The upkeep hands the measuring only part of each entry; it must be due all the same.
    c.entry.title = "A game";
    // These fields have no bearing on whether an entry is due, so filling them in before the entry
    // is cut down must not change the verdict.
    c.entry.processNames = {"a.exe"};
    c.entry.compat = CompatReport{};
    EXPECT_EQ(DiskUsage::needsMeasuring(DiskUsage::toMeasure(c.entry), now), c.due) << c.name;
  }
}

// Both entries are due, as neither has a check time, but a folder that is not on disk yields no
// result. The lost game is left out of the sizes instead of being measured as 0.
TEST(DiskUsageMeasure, MeasuresDueEntriesAndApplyStoresThem) {
  testing::TempDir dir;
  testing::writeFile(dir / "game/a", "a");
  const Date now{5};
  LibraryEntry found{.id = GameID{"found"},
                     .bottle = BottleID::games(),
                     .installDir = HostPath::external((dir / "game").string())};
  LibraryEntry lost{.id = GameID{"lost"},
                    .bottle = BottleID::games(),
                    .installDir = HostPath::external((dir / "nowhere").string()),
                    .sizeBytes = 9};
  const auto sizes = DiskUsage::measure({found, lost}, now);
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_EQ(sizes.at(GameID{"found"}), (DiskUsage::Measured{blockOf(dir / "game/a"), now}));
  // The part of each entry the upkeep hands over measures the same folders.
  std::vector<std::string> resolved;
  // Notes each bottle and path it is asked for and then answers as the plain resolver does, so two
  // runs can be compared by what they looked up and in which order, not just by their sizes.
  const DiskUsage::Resolve resolve = [&](const HostPath& path, const BottleID& bottle) {
    resolved.push_back(bottle.rawValue() + ":" + path.url(bottle, dir / "bottles").string());
    return DiskUsage::plainResolve(path, bottle);
  };
  found.title = "Found";
  found.processNames = {"found.exe"};
  const auto whole = DiskUsage::measure({found, lost}, now, resolve);
  // Takes the first run's notes and empties the vector in one step, so the second run's notes
  // start from nothing.
  const std::vector<std::string> wholeResolved = std::exchange(resolved, {});
  EXPECT_EQ(DiskUsage::measure({DiskUsage::toMeasure(found), DiskUsage::toMeasure(lost)}, now,
                               resolve),
            whole);
  EXPECT_EQ(resolved, wholeResolved);
  LibraryFile file;
  file.entries = {found, lost};
  // An entry without a measured size passes through unchanged: the lost game keeps its 9 bytes and
  // still has no check time.
  const auto applied = DiskUsage::apply(sizes, file);
  EXPECT_EQ(applied.entries[0].sizeBytes, blockOf(dir / "game/a"));
  EXPECT_EQ(applied.entries[0].sizeCheckedAt, now);
  EXPECT_EQ(applied.entries[1], lost);
}

// An unknown size is passed as nullopt, not 0. Every game made here has number 1, so the order of
// a report cannot come from the number.
Game game(std::string id, std::string title, std::optional<std::int64_t> size,
          Origin origin = Origin::added, std::optional<LaunchMethod> launch = std::nullopt) {
  return testing::gameWith({.id = GameID{std::move(id)},
                            .title = std::move(title),
                            .launch = std::move(launch),
                            .settings = {},
                            .sizeBytes = size,
                            .origin = origin,
                            .number = 1});
}

// An imported game may share space even without a launch method. For an added game the place of
// its program decides: below drive_c/Games inside the bottle it may, in drive_c/Other it may not.
TEST(DiskUsageShare, WhichGamesMayShareSpace) {
  const auto direct = [](HostPath exe) { return LaunchMethod::direct({.exe = std::move(exe)}); };
  EXPECT_TRUE(DiskUsage::mayShareSpace(game("a", "A", 1, Origin::imported)));
  EXPECT_TRUE(DiskUsage::mayShareSpace(
      game("a", "A", 1, Origin::added, direct(HostPath::inBottle("drive_c/Games/x/a.exe")))));
  EXPECT_FALSE(DiskUsage::mayShareSpace(
      game("a", "A", 1, Origin::added, direct(HostPath::inBottle("drive_c/Other/a.exe")))));
  // The text of this path resembles the games folder, but it is an external path and not one
  // inside a bottle, so it is refused.
  EXPECT_FALSE(DiskUsage::mayShareSpace(
      game("a", "A", 1, Origin::added, direct(HostPath::external("/drive_c/games/a.exe")))));
  EXPECT_FALSE(DiskUsage::mayShareSpace(game("a", "A", 1, Origin::steam, LaunchMethod::steam(1))));
}

TEST(DiskUsageReport, ItemsSortedAndGameFoldersLeftOutOfTheirBottle) {
  testing::TempDataRoot root;
  const auto games = Paths::bottles() / "games";
  testing::writeFile(games / "drive_c/windows/system.dll", std::string(8192, 's'));
  testing::writeFile(games / "drive_c/Games/Inside/big.bin", std::string(200'000, 'g'));
  testing::writeFile(Paths::game("b") / "cache/shaders", "x");
  testing::writeFile(Paths::storeCache(BottleID::steam()) / "s", "x");
  LibraryEntry inside{.id = GameID{"inside"},
                      .bottle = BottleID::games(),
                      .installDir = HostPath::inBottle("drive_c/Games/Inside")};
  const auto report =
      DiskUsage::report({.games = {game("b", "b", 1000), game("a", "A", 1000), game("c", "c", 2000),
                                   game("u", "unknown", std::nullopt)},
                         .bottles = {BottleID::games(), BottleID::steam()},
                         .entries = {inside}});
  ASSERT_EQ(report.environments.size(), 1u);
  EXPECT_EQ(report.environments[0].id(), "environment:games");
  // The bottle holds an 8,192-byte system file and a 200,000-byte game. Staying below 200,000
  // shows that the game's install folder was left out, and the lower limit shows that the rest was
  // still counted.
  EXPECT_LT(*report.environments[0].bytes, 200'000);
  EXPECT_GE(*report.environments[0].bytes, 8192);
  std::vector<std::string> titles;
  for (const auto& item : report.games) titles.push_back(item.title);
  // Largest first, with the title deciding between equal sizes: c has 2000, then A comes before b
  // at 1000 each, although b was passed first. The game of unknown size is not listed.
  EXPECT_EQ(titles, (std::vector<std::string>{"c", "A", "b"}));
  std::vector<std::string> ids;
  for (const auto& item : report.shaderCaches) ids.push_back(item.id());
  EXPECT_EQ(ids.size(), 2u);
  EXPECT_NE(std::find(ids.begin(), ids.end(), "game-shaders:b"), ids.end());
  EXPECT_NE(std::find(ids.begin(), ids.end(), "shaders:steam"), ids.end());
  // Six is one environment, three games and two shader caches, with the environment in front.
  EXPECT_EQ(report.all().size(), 6u);
  EXPECT_EQ(report.all().front().id(), "environment:games");
}

}  // namespace
}  // namespace ombrel
