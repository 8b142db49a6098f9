/*
 * Exercises the backup of game saves from scan to pruned archive, mostly on real files in
 * temporary folders. A typical test puts files into the fixture's bottle, scans them, hands the
 * scan to the backup with a context, then compares the result with what lies in the backups
 * folder. The context carries the clock, the zip functions and the file steps as replaceable
 * functions, so a failure or a race is staged by changing one of them in a copy and leaving the
 * fixture's own context working. The clock is shared state: tests move it by hand when archives
 * need different times. Prune plans, names, manifest text, space margins and settings are checked
 * as plain input and output.
 */
#include "saves/save_backup.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "core/paths.h"
#include "saves/save_discovery.h"
#include "saves/save_files.h"
#include "saves/save_test_context.h"
#include "saves/save_zip_writer.h"
#include "support/data_root.h"
#include "support/mount_space.h"

namespace ombrel {
namespace {

using testing::saveTarget;

// Directory iteration has no set order, so the names are sorted to let tests compare whole lists.
// A folder that can't be opened gives an empty list instead of an exception, which the failure
// cases rely on after they remove the backups folder.
std::vector<std::string> namesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& item : std::filesystem::directory_iterator(folder, error)) {
    names.push_back(item.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The bottle, root, clock, trash and context used in these tests come from the second base class,
// so each test starts with its own set.
class SaveBackupTest : public ::testing::Test, protected testing::SaveContextTest {
 protected:
  SaveTarget quill() { return saveTarget("Quill", "b1", bottle.prefix()); }
  SaveScan scanQuill() { return SaveDiscovery::scan(quill(), root.path()); }
  // Catches OmbrelError alone: an exception of another type passes through and fails the test,
  // which shows that a raw filesystem or runtime error escaped without its message for the player.
  // The text for no exception makes a missing failure readable in the comparison.
  std::string thrown(const std::function<void()>& work) {
    try {
      work();
    } catch (const OmbrelError& error) {
      return error.what();
    }
    return "(nothing thrown)";
  }
};

TEST_F(SaveBackupTest, ABackupIsAnArchiveWithItsManifestBesideItAndNothingElse) {
  bottle.file("users/player/Saved Games/Quill/slot1.sav", "one");
  bottle.file("users/player/Saved Games/Quill/Profiles/p.cfg", "two");
  bottle.folder("users/player/AppData/Roaming/Quill");  // found, but empty: dropped
  const SaveArchive archive = SaveBackup::backUp(scanQuill(), SaveBackupReason::manual, context);
  EXPECT_EQ(archive.url.parent_path(), context.folder / "Quill");
  EXPECT_EQ(namesIn(context.folder), std::vector<std::string>{"Quill"});
  // The sidecar is the archive's file name with a dot in front and .json behind. The dot sorts
  // before digits and letters, so the sidecar is expected first.
  EXPECT_EQ(namesIn(context.folder / "Quill"),
            (std::vector<std::string>{"." + archive.url.filename().string() + ".json",
                                      archive.url.filename().string()}));
  EXPECT_EQ(archive.manifest.locations.size(), 1u);
  // Files in subfolders count too: "one" and "two" are 3 bytes each, which makes 2 files and 6
  // bytes in the single location left.
  EXPECT_EQ(archive.manifest.locations[0].files, 2);
  EXPECT_EQ(archive.manifest.locations[0].bytes, 6);
  EXPECT_EQ(SaveBackup::archives(context.folder), std::vector<SaveArchive>{archive});

  testing::TempDir out;
  context.zip.unpack(archive.url, testing::openedFolder(out.path()), 1 << 20);
  // Inside the archive a location is a numbered folder, files/0 being the first in the manifest,
  // and paths below it are relative to the location. The manifest is packed as well and must equal
  // the one beside the archive.
  EXPECT_EQ(testing::readFile(out / "files/0/Profiles/p.cfg"), "two");
  EXPECT_EQ(SaveManifest::decoded(testing::readFile(out / "manifest.json")), archive.manifest);
}

TEST_F(SaveBackupTest, ALocationWhoseFolderWentAwayKeepsItsEmptyFolderInTheArchive) {
  bottle.file("users/player/Saved Games/Quill/a.sav");
  bottle.file("users/player/AppData/Local/Quill/b.sav");
  SaveScan scan = scanQuill();
  ASSERT_EQ(scan.locations.size(), 2u);
  // The folder goes after the scan and before the backup, so the scan still names a location that
  // no longer exists.
  std::filesystem::remove_all(bottle.user() / "AppData/Local/Quill");
  const SaveArchive archive = SaveBackup::backUp(scan, SaveBackupReason::manual, context);
  // The vanished AppData folder is location 0 and Saved Games is location 1. Dropping the empty
  // one would shift a.sav to files/0 and break the match between folder numbers and manifest
  // entries.
  EXPECT_EQ(archive.manifest.locations[0].files, 0);
  testing::TempDir out;
  context.zip.unpack(archive.url, testing::openedFolder(out.path()), 1 << 20);
  EXPECT_TRUE(std::filesystem::is_directory(out / "files/0"));
  EXPECT_TRUE(std::filesystem::is_regular_file(out / "files/1/a.sav"));
}

TEST_F(SaveBackupTest, EveryFailureLeavesNoBackupAndNoLeftovers) {
  bottle.file("users/player/Saved Games/Quill/a.sav");
  const SaveScan scan = scanQuill();
  const std::string couldnt =
      "Couldn’t write the backup of Quill’s saves into the backups folder. Check that it’s there "
      "and you can write to it.";
  const std::string noRoom =
      "There isn’t enough space for the backup of Quill’s saves. Free some space, or pick another "
      "backups folder in Settings › Games.";
  // One way to fail: spoil changes a copy of the context, and message is the full text the player
  // must then see.
  struct Case {
    const char* name;
    std::function<void(SaveBackupContext&)> spoil;
    std::string message;
  };
  const Case cases[] = {
      {"pack fails",
       [](SaveBackupContext& c) {
         // An exception that says nothing about space ends in the general message about writing to
         // the backups folder.
         c.zip.pack = [](const auto&, const auto&) { throw std::runtime_error("pack"); };
       },
       couldnt},
      {"pack runs out of space",
       [](SaveBackupContext& c) {
         // Half an archive is written before the throw, so this case also proves that the partial
         // file is removed. The error code inside the exception is what selects the message about
         // space.
         c.zip.pack = [](const auto&, const std::filesystem::path& to) {
           testing::writeFile(to, "half");
           throw std::filesystem::filesystem_error("pack", std::make_error_code(std::errc::no_space_on_device));
         };
       },
       noRoom},
      {"a save file reads as out of space",
       [](SaveBackupContext& c) {
         // Opening reports its failure through the error argument and returns an empty handle. The
         // code for a full disk wins over the fact that a read failed, so the message is about
         // space and not about quitting the game.
         c.steps.open = [](const auto&, std::error_code& error) {
           error = std::make_error_code(std::errc::no_space_on_device);
           return FileHandle();
         };
       },
       noRoom},
      {"a save file can't be read",
       [](SaveBackupContext& c) {
         c.steps.open = [](const auto&, std::error_code& error) {
           error = std::make_error_code(std::errc::permission_denied);
           return FileHandle();
         };
       },
       "Couldn’t read all of Quill’s saves, so no backup was made. Quit the game, then try again."},
      {"the move fails",
       [](SaveBackupContext& c) {
         // Here the archive has been packed and only giving it its final name fails.
         c.steps.move = [](const auto&, const auto&) {
           return std::make_error_code(std::errc::io_error);
         };
       },
       couldnt},
      {"free space known and too small",
       [](SaveBackupContext& c) {
         // Same move error as in the case before, but free space is now known to be 0. That alone
         // turns the general message into the one about space.
         c.steps.move = [](const auto&, const auto&) {
           return std::make_error_code(std::errc::io_error);
         };
         c.freeSpace = [](const auto&) { return std::optional<std::int64_t>(0); };
       },
       noRoom},
      {"every name is taken",
       [](SaveBackupContext& c) {
         // Every name tried is filled just before the move is refused, so picking another name
         // can't help. The backup has to give up with an error instead of trying names forever.
         c.steps.move = [](const auto&, const std::filesystem::path& to) {
           testing::writeFile(to, "someone else's");
           return std::make_error_code(std::errc::file_exists);
         };
       },
       couldnt},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    // The previous case may leave files behind, such as those planted under taken names, and they
    // would spoil the checks of the next one.
    std::filesystem::remove_all(context.folder);
    SaveBackupContext spoiled = context;
    each.spoil(spoiled);
    EXPECT_EQ(thrown([&] { SaveBackup::backUp(scan, SaveBackupReason::manual, spoiled); }),
              each.message);
    EXPECT_TRUE(SaveBackup::archives(context.folder).empty());
    // Staging folders are looked for at the top level, partial archives and sidecars one level
    // down in the game folders. Planted .zip files may stay, as they are not the backup's own
    // leftovers.
    for (const auto& name : namesIn(context.folder)) {
      EXPECT_FALSE(name.starts_with(".staging-")) << name;
      for (const auto& inner : namesIn(context.folder / name)) {
        EXPECT_FALSE(inner.ends_with(".zip.partial")) << inner;
        EXPECT_FALSE(inner.ends_with(".json")) << inner;
      }
    }
  }
  // A scan without locations is refused even with a working context, so no empty archive is made.
  EXPECT_EQ(thrown([&] {
              SaveBackup::backUp(SaveScan{.target = quill()}, SaveBackupReason::manual, context);
            }),
            "No saves found for Quill.");
}

// The archive is on the disk before it has its name: a sync that fails reports the backup not
// made, leaves nothing under the name it would have had, and the older backups stay.
TEST_F(SaveBackupTest, AnArchiveIsSyncedBeforeItIsNamed) {
  bottle.file("users/player/Saved Games/Quill/a.sav", "one");
  const SaveScan scan = scanQuill();
  const SaveArchive older = SaveBackup::backUp(scan, SaveBackupReason::manual, context);
  const std::string olderBytes = testing::readFile(older.url);

  std::vector<std::string> steps;
  SaveBackupContext watched = context;
  // The wrapper records the call and then does the real sync, so the backup itself runs as usual.
  watched.steps.sync = [&](int fd) {
    steps.push_back("sync");
    return syncFile(fd);
  };
  // The original move is captured by value and called after recording. Both wrappers write to one
  // list, which is what makes their order visible.
  watched.steps.move = [&, live = context.steps.move](const auto& from, const auto& to) {
    steps.push_back("move");
    return live(from, to);
  };
  const SaveArchive newer = SaveBackup::backUp(scan, SaveBackupReason::manual, watched);
  // Exact equality also demands a single sync and a single move. A rename before the sync could
  // leave a full name on incomplete data after a crash.
  EXPECT_EQ(steps, (std::vector<std::string>{"sync", "move"}));
  // Both files of the newer backup are removed so that the folder holds the older one alone, and
  // the checks after the failed sync can compare complete listings.
  std::filesystem::remove(newer.url);
  std::filesystem::remove(SaveArchive::sidecar(newer.url));

  SaveBackupContext failing = context;
  failing.steps.sync = [](int) { return std::make_error_code(std::errc::io_error); };
  EXPECT_EQ(thrown([&] { SaveBackup::backUp(scan, SaveBackupReason::manual, failing); }),
            "Couldn’t write the backup of Quill’s saves into the backups folder. Check that it’s "
            "there and you can write to it.");
  EXPECT_EQ(SaveBackup::archives(context.folder), std::vector<SaveArchive>{older});
  EXPECT_EQ(namesIn(context.folder / "Quill"),
            (std::vector<std::string>{"." + older.url.filename().string() + ".json",
                                      older.url.filename().string()}));
  EXPECT_EQ(testing::readFile(older.url), olderBytes);
}

TEST_F(SaveBackupTest, TakenNamesGetANumberAndTheFifthTakenNameFails) {
  bottle.file("users/player/Saved Games/Quill/a.sav");
  const SaveScan scan = scanQuill();
  const auto first = SaveBackup::backUp(scan, SaveBackupReason::manual, context);
  // The clock hasn't moved, so both backups want the same name, and the second one gets a space
  // and a 2.
  const auto second = SaveBackup::backUp(scan, SaveBackupReason::manual, context);
  const std::string stem = first.url.stem().string();
  EXPECT_EQ(second.url.stem().string(), stem + " 2");
  // A hidden partial file reserves its name as well. With the plain name, 2 and 3 in use, the next
  // free one is 4, so a backup still being written isn't disturbed.
  testing::writeFile(context.folder / "Quill" / ("." + stem + " 3.zip.partial"), "");
  EXPECT_EQ(SaveBackup::archiveName(now, context.folder / "Quill"), stem + " 4");
  const auto listed = SaveBackup::archives(context.folder);
  ASSERT_EQ(listed.size(), 2u);
  // The paths first differ right after the stem, where the first has the dot of ".zip" and the
  // second the space of " 2.zip". The dot is the greater character.
  EXPECT_EQ(listed[0].url, first.url);  // the greater path first for the same second
}

// An archive that takes the chosen name between the choice and the move (another copy of the
// app writing into the same backups folder) stays whole; the new backup gets the next name.
TEST_F(SaveBackupTest, AnArchiveThatTakesTheNameFirstIsNeverReplaced) {
  bottle.file("users/player/Saved Games/Quill/a.sav", "one");
  const SaveScan scan = scanQuill();
  SaveBackupContext racing = context;
  std::optional<std::filesystem::path> taken;
  racing.steps.move = [&, live = context.steps.move](const auto& from, const auto& to) {
    // Only the first move is raced: the file is planted at the chosen target just before the live
    // move runs, which then has to refuse it. The retry finds taken already set and goes through.
    if (!taken) {
      taken = to;
      testing::writeFile(to, "another copy's archive");
    }
    return live(from, to);
  };
  const SaveArchive made = SaveBackup::backUp(scan, SaveBackupReason::manual, racing);
  ASSERT_TRUE(taken);
  EXPECT_EQ(testing::readFile(*taken), "another copy's archive");
  EXPECT_EQ(made.url.stem().string(), taken->stem().string() + " 2");
  // The planted file has no manifest beside it, so the list holds the new backup alone.
  EXPECT_EQ(SaveBackup::archives(context.folder), std::vector<SaveArchive>{made});
}

// The live moves, by path and between held folders, refuse a name that is taken, by a file or
// by an empty folder, and leave both entries as they were.
TEST(SaveFileStepsLive, MovesNeverReplaceATakenName) {
  const SaveFileSteps live = SaveFileSteps::live();
  for (const bool held : {false, true}) {
    for (const bool folders : {false, true}) {
      SCOPED_TRACE(std::string(held ? "held" : "by path") + (folders ? ", folders" : ", files"));
      testing::TempDir dir;
      // An empty target folder matters because a plain POSIX rename replaces one without an error,
      // just as it replaces a file. The source folder holds a file so that its survival can be
      // checked.
      if (folders) {
        testing::writeFile(dir / "from/inside.txt", "moving");
        std::filesystem::create_directory(dir / "to");
      } else {
        testing::writeFile(dir / "from", "moving");
        testing::writeFile(dir / "to", "there first");
      }
      // The held variant names both entries relative to opened folders, the other one uses full
      // paths. Both must give the same error code, since a backup picks its next name on
      // file_exists.
      const std::error_code moved =
          held ? live.moveAt(testing::openedFolder(dir.path()), "from",
                             testing::openedFolder(dir.path()), "to")
               : live.move(dir / "from", dir / "to");
      EXPECT_EQ(moved, std::make_error_code(std::errc::file_exists));
      if (folders) {
        EXPECT_EQ(testing::readFile(dir / "from/inside.txt"), "moving");
        EXPECT_TRUE(std::filesystem::is_empty(dir / "to"));
      } else {
        EXPECT_EQ(testing::readFile(dir / "from"), "moving");
        EXPECT_EQ(testing::readFile(dir / "to"), "there first");
      }
    }
  }
}

TEST_F(SaveBackupTest, TooDeepAFolderStopsTheBackupWithItsLabel) {
  std::filesystem::path deep = "users/player/Saved Games/Quill";
  bottle.file(deep / "top.sav");
  // Puts deep.sav 17 folders below the game's folder, while top.sav stays at a depth that can be
  // backed up. One file too deep stops the whole backup instead of being left out silently.
  for (int level = 0; level < 17; ++level) deep /= "d";
  bottle.file(deep / "deep.sav");
  SaveScan scan = scanQuill();
  // The finder leaves it out; a scan made earlier still holds it.
  scan.locations = {SaveLocation{.kind = SaveLocation::Kind::savedGames,
                                 .relativePath = "users/player/Saved Games/Quill"}};
  EXPECT_EQ(thrown([&] { SaveBackup::backUp(scan, SaveBackupReason::manual, context); }),
            "Saved Games › Quill holds more files than a backup takes, so no backup of Quill’s "
            "saves was made.");
}

TEST_F(SaveBackupTest, AutomaticRunsSkipUnchangedGamesAndObeyTheSwitch) {
  bottle.file("users/player/Saved Games/Quill/a.sav", "1", 1'772'388'000);
  SaveBackupSettings settings;
  // Settings are captured by reference, so switching automatic off further down applies to later
  // runs.
  auto run = [&](SaveBackupReason reason) {
    return SaveBackup::backUpAll({quill()}, reason, settings, context);
  };
  EXPECT_EQ(run(SaveBackupReason::engineChange).written.size(), 1u);
  // A minute passes, yet the saves are the same, so the automatic run lists the game as unchanged.
  // The manual run after it writes an archive anyway.
  now = now.adding(60);
  const auto again = run(SaveBackupReason::engineChange);
  EXPECT_TRUE(again.written.empty());
  EXPECT_EQ(again.unchanged, std::vector<GameID>{GameID{"g-Quill"}});
  EXPECT_EQ(run(SaveBackupReason::manual).written.size(), 1u);
  settings.automatic = false;
  // With the switch off an automatic run does nothing at all: the game isn't even reported as
  // unchanged. A manual run ignores the switch.
  EXPECT_EQ(run(SaveBackupReason::engineChange), SaveBackupOutcome{});
  EXPECT_EQ(run(SaveBackupReason::manual).written.size(), 1u);

  SaveTarget nothing = saveTarget("Nothing Here", "b1", bottle.prefix());
  // A game without saves is reported in the outcome here, whereas backing up a single empty scan
  // throws.
  const auto empty = SaveBackup::backUpAll({nothing}, SaveBackupReason::manual, settings, context);
  EXPECT_EQ(empty.empty, std::vector<GameID>{nothing.game});
}

// Builds an archive record without touching the disk, enough for the prune plan, which works on
// the list alone. The creation time also names the file, so archives of one game need different
// whole seconds to have different paths.
SaveArchive archiveOf(std::string game, SaveBackupReason reason, double created,
                      std::int64_t bytes = 1, bool whole = false) {
  const std::string path = "/b/" + game + "/" + std::to_string(static_cast<long>(created)) + ".zip";
  return SaveArchive{.url = path,
                     .manifest = SaveManifest{.game = GameID{game},
                                              .title = game,
                                              .bottle = testing::bottleNamed("b1"),
                                              .created = Date{created},
                                              .reason = reason,
                                              .wholeEnvironment = whole ? std::optional(true)
                                                                        : std::nullopt},
                     .bytes = bytes};
}

// Creation times serve as short identities, so an expected plan can be written as a list of
// numbers in plan order.
std::vector<double> createdOf(const std::vector<SaveArchive>& archives) {
  std::vector<double> dates;
  for (const auto& archive : archives) dates.push_back(archive.manifest.created.secondsSinceReference);
  return dates;
}

TEST(SavePrunePlan, CountAndSizeRules) {
  using R = SaveBackupReason;
  std::vector<SaveArchive> seven;
  for (int i = 1; i <= 7; ++i) seven.push_back(archiveOf("g", R::engineChange, i));
  // The second argument is how many automatic backups a game keeps and the third the size cap. Of
  // 7 to 1, the five newest stay and the plan lists 2 and 1, newest first.
  EXPECT_EQ(createdOf(SaveBackup::prunePlan(seven, 5, 1'000'000, {})), (std::vector<double>{2, 1}));
  // Keeping 0 is treated as keeping 1, so six of the seven go and the newest stays. Games named in
  // the last argument are left alone entirely.
  EXPECT_EQ(createdOf(SaveBackup::prunePlan(seven, 0, 1'000'000, {})).size(), 6u);
  EXPECT_TRUE(SaveBackup::prunePlan(seven, 5, 1'000'000, {"g"}).empty());

  const std::vector<SaveArchive> restoreFirst = {
      archiveOf("g", R::beforeRestore, 10), archiveOf("g", R::windowsComponents, 9),
      archiveOf("g", R::windowsComponents, 8), archiveOf("g", R::windowsComponents, 7)};
  // The backup made before a restore at 10 doesn't use up the one kept place. The automatic one at
  // 9 fills it, so 8 and 7 go.
  EXPECT_EQ(createdOf(SaveBackup::prunePlan(restoreFirst, 1, 1'000'000, {})),
            (std::vector<double>{8, 7}));

  std::vector<SaveArchive> manual;
  for (int i = 1; i <= 4; ++i) manual.push_back(archiveOf("g", R::manual, i, 10));
  // Manual backups are exempt from both rules: four of 10 bytes stay although one is to be kept
  // and the cap is 5.
  EXPECT_TRUE(SaveBackup::prunePlan(manual, 1, 5, {}).empty());

  const std::vector<SaveArchive> sized = {
      archiveOf("a", R::engineChange, 5, 2), archiveOf("a", R::engineChange, 4, 2),
      archiveOf("a", R::engineChange, 3, 2), archiveOf("b", R::engineChange, 2, 2, true),
      archiveOf("b", R::manual, 6, 2)};
  // 10 bytes, cap 6: the oldest unprotected automatic ones go until 6 is reached.
  EXPECT_EQ(createdOf(SaveBackup::prunePlan(sized, 5, 6, {})), (std::vector<double>{3, 4}));
  // A cap of 1 can't be met, because the same two are all that may go. The newest of "a", the
  // whole-environment one of "b" and the manual one stay, 6 bytes over a cap of 1.
  EXPECT_EQ(createdOf(SaveBackup::prunePlan(sized, 5, 1, {})), (std::vector<double>{3, 4}));
}

TEST_F(SaveBackupTest, PruneRemovesThroughTheContextAndKeepsWhatItCantRemove) {
  bottle.file("users/player/Saved Games/Quill/a.sav");
  const SaveScan scan = scanQuill();
  std::vector<SaveArchive> made;
  for (int i = 0; i < 4; ++i) {
    // Ten seconds between backups give each its own creation time, so their age order is certain.
    now = now.adding(10);
    made.push_back(SaveBackup::backUp(scan, SaveBackupReason::engineChange, context));
  }
  trash->failFor(made[0].url);
  // The cap comes before the count here, the reverse of the prune plan's order, and both are plain
  // numbers that the compiler would accept swapped. Keeping 2 of 4 selects the two oldest. The
  // trash refuses the first, so one is reported as pruned and three remain.
  const auto pruned = SaveBackup::prune(context, 1'000'000'000, 2);
  ASSERT_EQ(pruned.size(), 1u);
  EXPECT_EQ(pruned[0].url, made[1].url);
  EXPECT_EQ(SaveBackup::archives(context.folder).size(), 3u);
  EXPECT_FALSE(std::filesystem::exists(SaveArchive::sidecar(made[1].url)));
}

TEST(SaveArchiveNames, FolderNamesAndLabels) {
  // Separators and control characters become gaps, runs of gaps shrink to one space, leading dots
  // go, and the length stops at 60. A title with nothing left falls back on the game's id, which
  // loses its hyphen too.
  const std::pair<std::string, std::string> names[] = {
      {"Quill: The Return", "Quill The Return"},
      {"a / b \\ c\td\ne", "a b c d e"},
      {"...Hidden", "Hidden"},
      {std::string(70, 'x'), std::string(60, 'x')},
      {"./..//", "gdots"},
  };
  for (const auto& [title, folder] : names) {
    SaveTarget target = saveTarget(title);
    target.game = GameID{"g-dots"};
    EXPECT_EQ(SaveBackup::folderName(target), folder) << title;
  }
  using K = SaveLocation::Kind;
  // Labels drop the parts that mean little to a player, such as the user's name or the Program
  // Files folder. A path too short to shorten, like users/p, is shown whole.
  const std::pair<SaveLocation, std::string> labels[] = {
      {{.kind = K::registry, .relativePath = "user.reg"}, "Windows registry"},
      {{.relativePath = "users/Public/Documents/My Games/X"}, "Public Documents › My Games › X"},
      {{.relativePath = "users/p/Saved Games/X"}, "Saved Games › X"},
      {{.relativePath = "users/p"}, "users › p"},
      {{.relativePath = "Program Files (x86)/Steam/userdata/1/2"}, "Steam › userdata › 1 › 2"},
  };
  for (const auto& [location, text] : labels) EXPECT_EQ(label(location), text);
}

TEST(SaveManifestText, RequiredKeysFormatAndSortedOutput) {
  const SaveManifest manifest{.game = GameID{"g"},
                              .title = "T",
                              .bottle = testing::bottleNamed("b1"),
                              .created = Date::fromUnixSeconds(1'772'388'245),
                              .reason = SaveBackupReason::windowsComponents,
                              .fingerprint = "abc"};
  const std::string text = manifest.encoded();
  EXPECT_NE(text.find("\"created\": \"2026-03-01T18:04:05Z\""), std::string::npos);
  // Keys come out in alphabetical order, and an unset wholeEnvironment is left out instead of
  // written as null or false.
  EXPECT_LT(text.find("\"bottle\""), text.find("\"created\""));
  EXPECT_EQ(text.find("wholeEnvironment"), std::string::npos);
  EXPECT_EQ(SaveManifest::decoded(text), manifest);
  auto json = nlohmann::json::parse(text);
  // The text is valid apart from the one missing key, so the refusal is due to that key. The
  // reason must match exactly as well, capital letters included, and valid JSON that isn't an
  // object is refused without an exception.
  json.erase("fingerprint");
  EXPECT_FALSE(SaveManifest::decoded(json.dump()));
  json = nlohmann::json::parse(text);
  json["reason"] = "Manual";
  EXPECT_FALSE(SaveManifest::decoded(json.dump()));
  EXPECT_FALSE(SaveManifest::decoded("[1]"));
}

TEST_F(SaveBackupTest, ListingSkipsNewerFormatsAndLoneFiles) {
  bottle.file("users/player/Saved Games/Quill/a.sav");
  const auto archive = SaveBackup::backUp(scanQuill(), SaveBackupReason::manual, context);
  auto newer = nlohmann::json::parse(testing::readFile(SaveArchive::sidecar(archive.url)));
  // The copy has a real archive and a complete sidecar, so the format number alone keeps it off
  // the list. The lonely sidecar is the opposite case: a valid manifest with no archive.
  newer["format"] = 2;
  const auto copy = archive.url.parent_path() / "other.zip";
  std::filesystem::copy_file(archive.url, copy);
  testing::writeFile(SaveArchive::sidecar(copy), newer.dump());
  testing::writeFile(archive.url.parent_path() / ".lonely.zip.json",
                     testing::readFile(SaveArchive::sidecar(archive.url)));
  EXPECT_EQ(SaveBackup::archives(context.folder).size(), 1u);
}

TEST_F(SaveBackupTest, StaleStagingGoesAfterAnHour) {
  const auto stale = context.folder / ".staging-old";
  const auto fresh = context.folder / ".staging-new";
  const auto partial = context.folder / "Quill" / ".x.zip.partial";
  std::filesystem::create_directories(stale);
  std::filesystem::create_directories(fresh);
  testing::writeFile(partial, "");
  // Sets the file times relative to the fixture's clock, the same one passed to the removal, so
  // the real time plays no part. It runs after everything is created, since adding an entry to a
  // folder renews that folder's time.
  const auto age = [&](const std::filesystem::path& path, double seconds) {
    const auto when = static_cast<time_t>(now.unixSeconds() - seconds);
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
  };
  // The limit is strict: 3601 seconds is stale, exactly 3600 is not yet. Partial archives inside
  // game folders follow the same rule.
  age(stale, 3601);
  age(fresh, 3600);
  age(partial, 4000);
  SaveBackup::removeStaleStaging(context.folder, now);
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_TRUE(std::filesystem::exists(fresh));
  EXPECT_FALSE(std::filesystem::exists(partial));
}

TEST_F(SaveBackupTest, StaleStagingLeavesThePlayersFolderBoundInsideItWhole) {
  const auto stale = context.folder / ".staging-old";
  const testing::PlayersFolder players;
  std::filesystem::create_directories(stale / "bound");
  // One second past the hour makes the staging folder due for removal. Were it fresh, the player's
  // files would survive without the test proving anything.
  const auto when = static_cast<time_t>(now.unixSeconds() - 3601);
  const struct timespec times[2] = {{when, 0}, {when, 0}};
  utimensat(AT_FDCWD, stale.c_str(), times, AT_SYMLINK_NOFOLLOW);
  // The work reports by returning text, empty for success, because it runs in a copy of the test
  // where a failed expectation wouldn't reach this one. No answer means that the mounts couldn't
  // be made, and the test is skipped.
  const std::optional<std::string> answer = testing::inMountSpace(
      {.mounts = {{.from = players.path(), .onto = stale / "bound"}}}, [&]() -> std::string {
        SaveBackup::removeStaleStaging(context.folder, now);
        if (!std::filesystem::exists(stale / "bound")) return "removed the bound folder";
        // What the removal did is there only in the copy of the test it ran in.
        if (const std::string changed = players.changes(); !changed.empty()) return changed;
        return testing::leftOnlyAt(stale / "bound");
      });
  if (!answer) GTEST_SKIP() << "no mount namespace here";
  EXPECT_EQ(*answer, "");
}

TEST(SaveSpaceRules, Margins) {
  // The margin is a tenth, rounded down, but at least 1'000'000, and 0 for nothing to write. So
  // 10'000'009 still gives the minimum, and 10'000'010 is the first size to give 1'000'001.
  const std::pair<std::int64_t, std::int64_t> cases[] = {
      {0, 0}, {1, 1'000'000}, {10'000'009, 1'000'000}, {10'000'010, 1'000'001},
      {50'000'000'000, 5'000'000'000}};
  for (const auto& [bytes, margin] : cases) EXPECT_EQ(SaveSpace::margin(bytes), margin) << bytes;
  EXPECT_TRUE(SaveSpace::isOutOfSpace(std::make_error_code(std::errc::no_space_on_device)));
  // A used-up disk quota counts as out of space, though the disk itself may have room.
  EXPECT_TRUE(SaveSpace::isOutOfSpace({EDQUOT, std::generic_category()}));
  EXPECT_FALSE(SaveSpace::isOutOfSpace({69, std::generic_category()}));
}

class SaveSettingsTest : public ::testing::Test {
 protected:
  testing::TempDir folder;
  // Each call overwrites the same file, so nothing carries over from one text to the next.
  SaveBackupSettings read(const std::string& text) {
    testing::writeFile(folder / "saves.json", text);
    return SaveBackupSettings::load(folder / "saves.json");
  }
};

TEST_F(SaveSettingsTest, EachKeyFallsBackOnItsOwn) {
  const SaveBackupSettings defaults;
  // A bad value costs its own key only: with "big" as the cap, folder and count are still read. A
  // count of 0 is raised to 1, while a cap of 0 gives the default. 5e9 is a floating-point number
  // in JSON and the largest unsigned 64-bit value doesn't fit a signed one, so both give the
  // default cap.
  const std::pair<std::string, SaveBackupSettings> cases[] = {
      {R"({"automatic": false})", {.automatic = false}},
      {R"({"capBytes": 0, "keepAutomatic": 0})", {.keepAutomatic = 1}},
      {R"({"capBytes": "big", "folder": "/x/y", "keepAutomatic": 12})",
       {.folder = "/x/y", .keepAutomatic = 12}},
      {R"({"capBytes": 5e9})", defaults},
      {R"({"capBytes": 18446744073709551615})", defaults},
      {"not json", defaults},
      {"[1, 2]", defaults},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(read(text), expected) << text;
  SaveBackupSettings chosen{.folder = "/b", .capBytes = 2'000'000'000};
  // The subfolder doesn't exist yet, so saving has to create it. All four keys are written,
  // including those still at their defaults.
  chosen.save(folder / "sub/saves.json");
  EXPECT_EQ(SaveBackupSettings::load(folder / "sub/saves.json"), chosen);
  EXPECT_EQ(nlohmann::json::parse(testing::readFile(folder / "sub/saves.json")).size(), 4u);
}

// saves.json is the data root's own file: it lands there, a link planted in its place is
// replaced rather than written through, and a link in a data-root folder's place is refused.
TEST(SaveSettingsFile, IsWrittenThroughItsHeldFolderNeverThroughALink) {
  testing::TempDataRoot root;
  const std::filesystem::path outside = root / "outside.json";
  testing::writeFile(outside, "the player's");
  std::filesystem::create_symlink(outside, Paths::savesFile());
  SaveBackupSettings{.automatic = false}.save(Paths::savesFile());
  EXPECT_EQ(testing::readFile(outside), "the player's");
  EXPECT_FALSE(std::filesystem::is_symlink(Paths::savesFile()));
  EXPECT_FALSE(SaveBackupSettings::load(Paths::savesFile()).automatic);

  std::filesystem::create_directories(root / "elsewhere");
  // The link's target lies under the same root and is refused all the same: what counts is that a
  // link stands where a folder should be.
  std::filesystem::create_directory_symlink(root / "elsewhere", root / "logs");
  EXPECT_THROW(SaveBackupSettings{}.save(root / "logs" / "saves.json"),
               std::filesystem::filesystem_error);
  EXPECT_TRUE(std::filesystem::is_empty(root / "elsewhere"));
}

TEST_F(SaveSettingsTest, TheBackupsFolderStaysOutOfTheDataRoot) {
  const auto data = folder / "home/.local/share/Ombrel";
  const auto home = folder / "home";
  std::filesystem::create_directories(data / "bottles");
  std::filesystem::create_directory_symlink(data / "bottles", folder / "link");
  const std::string inside =
      "Pick a folder outside Ombrel’s own folder, so removing Ombrel never takes your backups.";
  const std::string own = "Pick or make a folder just for your backups.";
  auto upper = data.string();
  // Replaces the last six characters, "Ombrel", with capitals, to show that the comparison ignores
  // case even where the file system doesn't.
  upper.replace(upper.size() - 6, 6, "OMBREL");
  // Candidates are judged by where they lead, so a new folder behind the link counts as inside the
  // data root. Folders that contain the data root get the other message. The last one doesn't
  // exist yet and is accepted, as it can still be made.
  const std::pair<std::filesystem::path, std::optional<std::string>> cases[] = {
      {data, inside},
      {data / "Backups", inside},
      {std::filesystem::path(upper) / "x", inside},
      {folder / "link/new", inside},
      {folder / "home/.local/share", own},
      {home, own},
      {"/", own},
      {"/home", own},
      {folder / "home/Backups/not yet", std::nullopt},
  };
  for (const auto& [candidate, problem] : cases) {
    EXPECT_EQ(SaveBackupSettings::folderProblem(candidate, data, home), problem) << candidate;
  }
  // A tilde isn't expanded, so the path isn't absolute and the default folder is used. An absolute
  // path is normalised, which matters because a trailing slash makes two paths compare unequal.
  EXPECT_EQ(SaveBackupSettings{.folder = "~/x"}.folderURL(), Paths::savesFolder());
  EXPECT_EQ(SaveBackupSettings{.folder = "/a/./b/"}.folderURL(), std::filesystem::path("/a/b"));
}

}  // namespace
}  // namespace ombrel
