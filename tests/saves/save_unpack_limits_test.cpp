// What a restore takes from an archive: the limit of the archive's own manifest (the hidden
// copy beside it can be edited by anyone), each member held to its folder's share, the room
// left in the bottle, sums that can't overflow; and the restores and backups that must refuse
// or say plainly what they did.
#include <gtest/gtest.h>

#include <limits>

#include "base/error.h"
#include "saves/save_backup.h"
#include "saves/save_discovery.h"
#include "saves/save_test_context.h"
#include "saves/save_zip_writer.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::ZipMember;

// Archives over their limit and bottles without room end in this same text, so the message alone
// doesn't show which check refused. That is why the tests also look at the files left behind.
constexpr const char* cantOpen =
    "Couldn’t open this backup. It may be damaged, or there isn’t room to unpack it.";
constexpr const char* notOurs =
    "This backup doesn’t look like one Ombrel made, so nothing was restored.";

// Most tests follow one path: write saves into the bottle, back them up, overwrite the zip at the
// same address with a crafted one, then restore and compare. GoogleTest builds a new fixture for
// each test, so the folders, the clock and any swapped context function don't leak into the next.
class SaveUnpackLimitsTest : public ::testing::Test, protected testing::SaveContextTest {
 protected:
  // Both paths are relative to the bottle's drive C, in the form a manifest location's
  // relativePath uses, so the two can be compared directly.
  const std::string savedGames = "users/player/Saved Games/Quill";
  const std::string roaming = "users/player/AppData/Roaming/Quill";

  SaveTarget quill() { return testing::saveTarget("Quill", "b1", bottle.prefix()); }
  SaveArchive backUpNow() {
    // The clock moves before each backup because an archive's name is made from its creation time;
    // two backups in one test then have different times.
    now = now.adding(10);
    return SaveBackup::backUp(SaveDiscovery::scan(quill(), root.path()), SaveBackupReason::manual,
                              context);
  }
  // The manifest packed inside the archive.
  SaveManifest inner(const SaveArchive& archive) {
    testing::TempDir out;
    // The cap is 64 MiB, comfortably above the largest real backup made in these tests, which
    // holds a little over 24 MiB.
    SaveZip::live().unpack(archive.url, testing::openedFolder(out.path()), 1 << 26);
    return *SaveManifest::decoded(testing::readFile(out / "manifest.json"));
  }
  // Rewrites the hidden copy beside the archive, as anyone who can write the folder can.
  static SaveArchive withSidecar(SaveArchive archive, const SaveManifest& manifest) {
    testing::writeFile(SaveArchive::sidecar(archive.url), manifest.encoded());
    archive.manifest = manifest;
    return archive;
  }
  // Only OmbrelError is turned into text; another kind of exception escapes and fails the test.
  // The marker returned when nothing is thrown can't match an expected message, so a restore that
  // wrongly succeeds shows up as a readable mismatch.
  static std::string thrown(const std::function<void()>& work) {
    try {
      work();
    } catch (const OmbrelError& error) {
      return error.what();
    }
    return "(nothing thrown)";
  }
  // Maps each regular file under drive C to its contents. Comparing two of these maps catches
  // changed, added and removed files, but not empty folders.
  std::map<std::string, std::string> saves() {
    std::map<std::string, std::string> files;
    for (const auto& it : fs::recursive_directory_iterator(bottle.driveC())) {
      if (it.is_regular_file()) files[it.path().string()] = testing::readFile(it.path());
    }
    return files;
  }
  // A restore's staging folder sits in the bottle's prefix, and it has to be gone after a refusal
  // as well as after a restore that finishes.
  void expectNoStaging() {
    for (const auto& name : testing::folderNames(bottle.prefix())) {
      EXPECT_FALSE(name.starts_with(".ombrel-restore-")) << name;
    }
  }
};

// The inner manifest declares the four bytes of "mine", while the sidecar claims a trillion. The
// 48 MiB member would fit the sidecar's figure, so the refusal shows that the inner one sets the
// limit. The zip's a.sav differs from the bottle's so that a partial restore would be noticed.
TEST_F(SaveUnpackLimitsTest, ASidecarClaimingATerabyteLetsNoBombIn) {
  bottle.file(savedGames + "/a.sav", "mine");
  SaveArchive archive = backUpNow();
  const SaveManifest honest = inner(archive);
  testing::writeZip(archive.url,
                    {{.name = "manifest.json", .content = honest.encoded()},
                     {.name = "files/0/", .kind = ZipMember::Kind::directory},
                     {.name = "files/0/a.sav", .content = "from backup"},
                     {.name = "files/0/bomb.sav", .zeros = 48 << 20}});
  SaveManifest claims = honest;
  claims.locations[0].bytes = 1'000'000'000'000;
  archive = withSidecar(archive, claims);
  const auto before = saves();
  EXPECT_EQ(thrown([&] {
              SaveBackup::restore(SaveBackup::restorePlan(archive, context, {}), context);
            }),
            cantOpen);
  EXPECT_EQ(saves(), before);
  expectNoStaging();
}

// Both copies of the manifest agree on what the archive holds, and it does hold that: 64 MiB of
// padding packed into a few kilobytes. The archive's own size bounds what it may unpack.
TEST_F(SaveUnpackLimitsTest, AnArchiveOfPaddingUnpacksNoMoreThanItsSizeAllows) {
  bottle.file(savedGames + "/a.sav", "mine");
  SaveArchive archive = backUpNow();
  SaveManifest claims = inner(archive);
  claims.locations[0].bytes = 64 << 20;
  testing::writeZip(archive.url,
                    {{.name = "manifest.json", .content = claims.encoded()},
                     {.name = "files/0/", .kind = ZipMember::Kind::directory},
                     {.name = "files/0/pad.sav", .zeros = 64 << 20}});
  // Checks the premise: 67,108,864 bytes in a zip of under 100,000 is more than 671 to 1. If the
  // writer stored the zeros uncompressed, the archive's size would no longer be what stops the
  // restore.
  ASSERT_LT(fs::file_size(archive.url), 100'000u);
  archive = withSidecar(archive, claims);
  EXPECT_EQ(thrown([&] {
              SaveBackup::restore(SaveBackup::restorePlan(archive, context, {}), context);
            }),
            cantOpen);
  // Named, not compared whole: a failure shouldn't print 64 MiB.
  EXPECT_EQ(testing::folderNames(bottle.driveC() / savedGames), std::vector<std::string>{"a.sav"});
  EXPECT_EQ(testing::readFile(bottle.driveC() / savedGames / "a.sav"), "mine");
  expectNoStaging();
}

TEST_F(SaveUnpackLimitsTest, OneMemberCantTakeTheRoomOfAnotherFolder) {
  bottle.file(savedGames + "/a.sav", "small");
  bottle.file(roaming + "/big.sav", std::string(24 << 20, 'x'));
  const SaveArchive archive = backUpNow();
  const SaveManifest manifest = inner(archive);
  ASSERT_EQ(manifest.locations.size(), 2u);
  // Within the archive's total, but far beyond what the small folder declared.
  std::vector<ZipMember> members = {{.name = "manifest.json", .content = manifest.encoded()},
                                    {.name = "files/0/", .kind = ZipMember::Kind::directory},
                                    {.name = "files/1/", .kind = ZipMember::Kind::directory}};
  // The number in "files/N/" is the folder's position in the manifest. The scan decides that
  // order, so the small folder's number is looked up. Its member then unpacks to 20 MiB against a
  // declared 5 bytes, yet stays below the 24 MiB total.
  const std::size_t small =
      manifest.locations[0].relativePath == savedGames ? 0 : 1;
  members.push_back({.name = "files/" + std::to_string(small) + "/a.sav", .zeros = 20 << 20});
  testing::writeZip(archive.url, members);
  const auto before = saves();
  EXPECT_EQ(thrown([&] {
              SaveBackup::restore(SaveBackup::restorePlan(archive, context, {}), context);
            }),
            cantOpen);
  EXPECT_EQ(saves(), before);
  expectNoStaging();
}

TEST_F(SaveUnpackLimitsTest, ABottleWithoutRoomForTheBackupIsLeftAsItWas) {
  bottle.file(savedGames + "/a.sav", "backed up");
  const SaveArchive archive = backUpNow();
  bottle.file(savedGames + "/a.sav", "current");
  std::vector<fs::path> asked;
  // Swapped in after the backup, so only the restore sees the small figure. The save is nine bytes
  // and 1000 are free, so a refusal means the check asks for more room than the files' own sizes.
  context.freeSpace = [&](const fs::path& path) -> std::optional<std::int64_t> {
    asked.push_back(path);
    return 1000;
  };
  const auto listed = SaveBackup::archives(context.folder).size();
  EXPECT_EQ(thrown([&] {
              SaveBackup::restore(SaveBackup::restorePlan(archive, context, {}), context);
            }),
            cantOpen);
  EXPECT_EQ(testing::readFile(bottle.driveC() / savedGames / "a.sav"), "current");
  // The room that matters is on the volume holding the bottle, so the question must have been put
  // for its prefix.
  EXPECT_NE(std::find(asked.begin(), asked.end(), bottle.prefix()), asked.end());
  // Refused before anything was written: no safety backup either.
  EXPECT_EQ(SaveBackup::archives(context.folder).size(), listed);
  expectNoStaging();
}

TEST_F(SaveUnpackLimitsTest, SizesNearTheLargestCountNeitherOverflowNorPassTheRoomCheck) {
  struct Sum {
    std::int64_t total, more, expected;
  };
  constexpr auto most = std::numeric_limits<std::int64_t>::max();
  // A sum stops at the largest count instead of overflowing, and a negative size counts as zero:
  // 10 and -4 give 10, -3 and 4 give 4.
  const Sum sums[] = {{1, 2, 3}, {most - 1, 5, most}, {most, most, most}, {10, -4, 10}, {-3, 4, 4}};
  for (const auto& [total, more, expected] : sums) {
    EXPECT_EQ(SaveSums::add(total, more), expected) << total << " + " << more;
  }

  bottle.file(savedGames + "/a.sav", "backed up");
  bottle.file(roaming + "/b.sav", "backed up too");
  SaveArchive archive = backUpNow();
  SaveManifest huge = inner(archive);
  // Two folders of this size would wrap to -4 if added plainly in 64 bits, and a negative need
  // would fit into any amount of free space.
  for (auto& location : huge.locations) location.bytes = most - 1;
  testing::writeZip(archive.url, {{.name = "manifest.json", .content = huge.encoded()},
                                  {.name = "files/0/a.sav", .content = "x"},
                                  {.name = "files/1/b.sav", .content = "y"}});
  archive = withSidecar(archive, huge);
  // Less room than even the archive's own size lets it unpack.
  context.freeSpace = [](const fs::path&) { return std::optional<std::int64_t>(10'000'000); };
  EXPECT_EQ(thrown([&] {
              SaveBackup::restore(SaveBackup::restorePlan(archive, context, {}), context);
            }),
            cantOpen);
  expectNoStaging();
}

// The archive agrees with itself, since its files are swapped along with its manifest. Only the
// sidecar keeps the old order, which is why withSidecar isn't called here. Folder numbers then
// mean different folders in the two copies, and matching by number alone would put each folder's
// files into the other.
TEST_F(SaveUnpackLimitsTest, AnArchiveWhoseManifestListsTheFoldersInAnotherOrderIsRefused) {
  bottle.file(savedGames + "/a.sav", "one");
  bottle.file(roaming + "/b.sav", "two");
  const SaveArchive archive = backUpNow();
  SaveManifest turned = inner(archive);
  ASSERT_EQ(turned.locations.size(), 2u);
  std::swap(turned.locations[0], turned.locations[1]);
  testing::writeZip(archive.url, {{.name = "manifest.json", .content = turned.encoded()},
                                  {.name = "files/0/b.sav", .content = "two"},
                                  {.name = "files/1/a.sav", .content = "one"}});
  const auto before = saves();
  EXPECT_EQ(thrown([&] {
              SaveBackup::restore(SaveBackup::restorePlan(archive, context, {}), context);
            }),
            notOurs);
  EXPECT_EQ(saves(), before);
  expectNoStaging();
}

TEST_F(SaveUnpackLimitsTest, ARestoreWithNothingChosenTouchesNothing) {
  bottle.file(savedGames + "/a.sav", "backed up");
  const SaveArchive archive = backUpNow();
  bottle.file(savedGames + "/a.sav", "current");
  auto plan = SaveBackup::restorePlan(archive, context, {});
  ASSERT_EQ(plan.items.size(), 1u);
  // A plan is a plain value the caller may edit between restorePlan and restore. Its items start
  // out included, so this switches off the only one.
  plan.items[0].include = false;
  const auto listed = SaveBackup::archives(context.folder).size();
  EXPECT_EQ(thrown([&] { SaveBackup::restore(plan, context); }),
            "Choose at least one folder to put back.");
  EXPECT_EQ(testing::readFile(bottle.driveC() / savedGames / "a.sav"), "current");
  EXPECT_EQ(SaveBackup::archives(context.folder).size(), listed);
  expectNoStaging();
}

TEST_F(SaveUnpackLimitsTest, ARestoreThatPutsNothingBackSaysSo) {
  bottle.file(savedGames + "/a.sav", "backed up");
  const SaveArchive archive = backUpNow();
  const SaveManifest manifest = inner(archive);
  // The chosen folder's files are missing from the archive.
  testing::writeZip(archive.url, {{.name = "manifest.json", .content = manifest.encoded()}});
  // Not wrapped in thrown, because this restore has to finish normally and report zero. The folder
  // in the bottle must keep its files rather than be replaced by an empty one.
  const auto outcome = SaveBackup::restore(SaveBackup::restorePlan(archive, context, {}), context);
  EXPECT_EQ(outcome.restored, 0);
  EXPECT_EQ(testing::readFile(bottle.driveC() / savedGames / "a.sav"), "backed up");
  expectNoStaging();
}

TEST_F(SaveUnpackLimitsTest, NamesWithABackslashComeBackAndNamesThatArentTextAreRefused) {
  bottle.file(savedGames + "/slot\\1.sav", "backslash");
  bottle.file(savedGames + "/Sauvegarde é.sav", "accent");
  const SaveArchive archive = backUpNow();
  // With the folder removed, the files read below can only have come from the archive.
  fs::remove_all(bottle.driveC() / savedGames);
  const auto outcome = SaveBackup::restore(SaveBackup::restorePlan(archive, context, {}), context);
  // The count is of folders, not files: two files came back, in one folder. The backslash must
  // stay part of a single file name, not turn into a folder "slot" holding "1.sav".
  EXPECT_EQ(outcome.restored, 1);
  EXPECT_EQ(testing::readFile(bottle.driveC() / savedGames / "slot\\1.sav"), "backslash");
  EXPECT_EQ(testing::readFile(bottle.driveC() / savedGames / "Sauvegarde é.sav"), "accent");

  // The byte 0xFF never occurs in valid UTF-8. The message shows the replacement character in its
  // place, and this one name stops the whole backup instead of being left out of it.
  bottle.file(savedGames + "/bad\xff.sav", "latin-1");
  const auto listed = SaveBackup::archives(context.folder).size();
  EXPECT_EQ(thrown([&] { backUpNow(); }),
            "bad\xEF\xBF\xBD.sav in Saved Games › Quill has a name that isn’t valid text, so no "
            "backup of Quill’s saves was made. Rename it, then try again.");
  EXPECT_EQ(SaveBackup::archives(context.folder).size(), listed);
}

TEST_F(SaveUnpackLimitsTest, AFailedSidecarWriteLeavesNoBackup) {
  bottle.file(savedGames + "/a.sav", "mine");
  // The test has to predict the archive's name, so it sets the clock itself, rounds down to whole
  // seconds and then calls backUp directly. Going through backUpNow would move the clock ten
  // seconds further, and the blocked name would no longer be the one used.
  now = now.adding(10);
  const Date created{std::floor(now.secondsSinceReference)};
  const fs::path gameFolder = context.folder / SaveBackup::folderName(quill());
  fs::create_directories(gameFolder);
  // Something that isn't a file holds the hidden copy's name, so it can't be written.
  const fs::path zip = gameFolder / (SaveBackup::archiveName(created, gameFolder) + ".zip");
  fs::create_directories(SaveArchive::sidecar(zip) / "in the way");
  EXPECT_EQ(thrown([&] {
              SaveBackup::backUp(SaveDiscovery::scan(quill(), root.path()),
                                 SaveBackupReason::manual, context);
            }),
            "Couldn’t write the backup of Quill’s saves into the backups folder. Check that it’s "
            "there and you can write to it.");
  // A zip without its sidecar must not stay behind, neither under its final name nor as a partial
  // file.
  EXPECT_FALSE(fs::exists(zip));
  EXPECT_TRUE(SaveBackup::archives(context.folder).empty());
  for (const auto& name : testing::folderNames(gameFolder)) {
    EXPECT_FALSE(name.ends_with(".zip") || name.ends_with(".partial")) << name;
  }
}

TEST(SavePrunePlan, PruningBySizeKeepsEachGamesNewestBackup) {
  // Automatic backups of one game, each bigger than the whole budget.
  std::vector<SaveArchive> archives;
  for (int n = 0; n < 4; ++n) {
    // These archives exist only as values; no file is written, and the plan is made from the
    // manifests and sizes alone. Creation times rise with n, so 3.zip is the newest.
    archives.push_back(SaveArchive{
        .url = "/b/Quill/" + std::to_string(n) + ".zip",
        .manifest = SaveManifest{.game = GameID{"g-Quill"},
                                 .title = "Quill",
                                 .bottle = *BottleID::game("b1"),
                                 .created = Date::fromUnixSeconds(1'700'000'000 + n * 100),
                                 .reason = SaveBackupReason::engineChange},
        .bytes = 1'000});
  }
  // The result lists what to remove, not what to keep. A single archive of 1,000 bytes is already
  // over budget, so size alone would remove all four; 3.zip is spared as the game's newest.
  const auto pruned = SaveBackup::prunePlan(archives, 10, 100, {});
  std::set<std::string> gone;
  for (const auto& archive : pruned) gone.insert(archive.url.filename().string());
  EXPECT_EQ(gone, (std::set<std::string>{"0.zip", "1.zip", "2.zip"}));
}

}  // namespace
}  // namespace ombrel
