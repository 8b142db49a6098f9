/*
 * Checks the wording and the rows shown for save backups, comparing exact strings and totals. The
 * first tests feed sizes, paths, dates and manifests to SaveCopy and compare the text that comes
 * back. The later ones build scans and archives in memory, hand them to SavesOverview::make with a
 * set time and zone, and read its rows by index, so the checks on single rows rely on the order of
 * titles being right. The clock is passed in as a value, which keeps the expected days the same
 * whenever the tests run.
 */
#include "saves/save_copy.h"

#include <gtest/gtest.h>

#include "saves/saves_overview.h"
#include "saves/save_fixture.h"

namespace ombrel {
namespace {

using K = SaveLocation::Kind;

TEST(SaveCopyTexts, SizesFoldersAndPlaces) {
  // Zero takes the plural and is written in bytes.
  EXPECT_EQ(SaveCopy::folders(0, 0), "0 folders, 0 bytes.");
  EXPECT_EQ(SaveCopy::folders(1, 2'000'000), "1 folder, 2 MB.");
  // Units are decimal and rounded to whole numbers: 1,500 bytes is 1.5 KB and becomes 2 KB, where
  // units of 1,024 would give 1.46 and so 1 KB.
  EXPECT_EQ(SaveCopy::folders(3, 1'500), "3 folders, 2 KB.");
  const std::filesystem::path home = "/home/ada";
  struct Case {
    std::filesystem::path folder;
    std::string place;
  };
  // Below the home, the home's own part is dropped, and the folder under .local/share shows just
  // its last name. A trailing slash adds no empty part. /home/adam begins with the same letters as
  // /home/ada but is another folder, so the comparison must go by whole path parts and not by
  // text.
  const Case cases[] = {
      {"/home/ada/.local/share/Ombrel Saves", "Ombrel Saves"},
      {"/home/ada/Backups/Saves/", "Backups › Saves"},
      {"/media/disk/Saves", "media › disk › Saves"},
      {"/home/adam/Saves", "home › adam › Saves"},
  };
  for (const Case& each : cases) EXPECT_EQ(SaveCopy::place(each.folder, home), each.place);
}

TEST(SaveCopyTexts, DaysAroundMidnightInTheCalendarOfTheZone) {
  // 00:10 on 1 March 2026 in Berlin, seen at 23:50 that day, the next day and two days on.
  const Date made = Date::fromUnixSeconds(1'772'320'200);
  const std::string zone = "Europe/Berlin";
  // 85,200 seconds is 23 hours 40 minutes, which is still the same calendar day. Ten minutes more,
  // or 86,400 seconds, reaches the next one. The flag decides whether the day word starts with a
  // capital.
  EXPECT_EQ(SaveCopy::dayText(made, made.adding(85'200), true, zone), "Today at 00:10");
  EXPECT_EQ(SaveCopy::dayText(made, made.adding(86'400), false, zone), "yesterday at 00:10");
  EXPECT_EQ(SaveCopy::dayText(made, made.adding(2 * 86'400), true, zone), "1 Mar at 00:10");
}

TEST(SaveCopyTexts, ReasonsAndEnvironmentNotes) {
  SaveManifest manifest{.game = GameID{"g"},
                        .title = "Quill",
                        .bottle = testing::bottleNamed("b1"),
                        .created = Date::fromUnixSeconds(0)};
  EXPECT_EQ(SaveCopy::reason(manifest), "Made by you");
  EXPECT_EQ(SaveCopy::environmentNote(manifest),
            "Every save folder in this Windows environment, from before Ombrel was removed.");
  // Without a manifest the note is the same as for one whose reason was left at its default.
  EXPECT_EQ(SaveCopy::environmentNote(std::nullopt),
            "Every save folder in this Windows environment, from before Ombrel was removed.");
  manifest.reason = SaveBackupReason::removingGame;
  EXPECT_EQ(SaveCopy::reason(manifest), "Before the game was removed");
  EXPECT_EQ(SaveCopy::environmentNote(manifest),
            "Every save folder in this Windows environment, from before its last game was "
            "removed.");
  // The reason is still removingGame here; a known title replaces the general wording in both
  // texts.
  manifest.removedGame = "Quill";
  EXPECT_EQ(SaveCopy::reason(manifest), "Before Quill was removed");
  EXPECT_EQ(SaveCopy::environmentNote(manifest),
            "Every save folder in this Windows environment, from before Quill was removed.");
  // The place shown leaves out users/player, and 3,000,000,000 bytes reads as 3 GB.
  const SaveLocation big{.kind = K::savedGames, .relativePath = "users/player/Saved Games/Big",
                         .bytes = 3'000'000'000};
  EXPECT_EQ(SaveCopy::leftOut(big), "Left out: Saved Games › Big, 3 GB. That’s more than saves "
                                    "usually take.");
  EXPECT_EQ(SaveCopy::outside({"users › player › Documents"}),
            "users › player › Documents in this Windows environment leads to a folder outside "
            "Ombrel’s data folder. Saves there aren’t in these backups, and they stay when you "
            "remove Ombrel.");
}

SaveArchive archiveOf(std::string game, std::string title, long seconds, std::int64_t bytes,
                      bool whole = false) {
  // Members of a braced list are initialized in order, so url reads game before the manifest moves
  // it away. Putting the manifest first would build the path from a moved-from string. When whole
  // is false, wholeEnvironment stays unset and is not stored as false.
  return SaveArchive{.url = "/b/" + game + std::to_string(seconds) + ".zip",
                     .manifest = {.game = GameID{std::move(game)},
                                  .title = std::move(title),
                                  .bottle = testing::bottleNamed("b1"),
                                  .created = Date::fromUnixSeconds(seconds),
                                  .wholeEnvironment = whole ? std::optional(true) : std::nullopt},
                     .bytes = bytes};
}

TEST(SavesOverviewRows, RowsCountsAndTheOrderOfTitles) {
  const auto scanOf = [](std::string title, bool saves) {
    SaveScan scan{.target = testing::saveTarget(std::move(title))};
    if (saves) scan.locations.push_back({.kind = K::savedGames, .relativePath = "x", .files = 2,
                                         .bytes = 2'000'000});
    return scan;
  };
  SaveScan cloud = scanOf("Game 10", true);
  cloud.steamCloud = true;
  // Empty and backed both have no save folders; they differ in that an archive below belongs to
  // backed.
  const std::vector<SaveScan> scans = {cloud, scanOf("Game 2", true), scanOf("Empty", false),
                                       scanOf("backed", false)};
  // An archive of a whole environment is filed under a key made from the bottle, in the place
  // where other archives have a game's id.
  const std::string everything = SaveTargets::everythingKey(testing::bottleNamed("b1"));
  const std::vector<SaveArchive> archives = {
      archiveOf("g-backed", "backed", 1'772'388'000, 10),
      archiveOf("g-gone", "Gone", 1'772'387'000, 20),
      archiveOf(everything, "game-b1 environment", 1'772'386'000, 30, true),
      archiveOf("g-gone", "Gone (old title)", 1'772'385'000, 40),
  };
  const auto overview = SavesOverview::make(scans, archives, {}, Date::fromUnixSeconds(1'772'388'100),
                                            "UTC");
  std::vector<std::string> titles;
  for (const auto& row : overview.rows) titles.push_back(row.title);
  // Case ignored, numbers by value; the game no longer installed titled from its newest backup.
  EXPECT_EQ(titles, (std::vector<std::string>{"backed", "Game 2", "Game 10",
                                              "game-b1 environment", "Gone"}));
  // Only Empty counts. The game titled backed has no saves now either, but its archive gives it a
  // row.
  EXPECT_EQ(overview.gamesWithoutSaves, 1);
  // The sum runs over all four archives, 10 + 20 + 30 + 40, including those of the removed game
  // and the environment.
  EXPECT_EQ(overview.backupBytes, 100);
  // The newest archive, at 1,772,388,000, falls at 18:00 UTC, 100 seconds before the time passed
  // in.
  EXPECT_EQ(overview.lastBackup, "Today at 18:00");
  EXPECT_TRUE(overview.automatic);
  const auto& game10 = overview.rows[2];
  EXPECT_EQ(game10.summary, "1 folder, 2 MB.");
  EXPECT_EQ(game10.notes, std::vector<std::string>{"Steam Cloud also keeps a copy of these saves."});
  EXPECT_TRUE(game10.canBackUp);
  // An existing backup doesn't make a new one possible: the scan of this game found no folder to
  // pack.
  EXPECT_FALSE(overview.rows[0].canBackUp);
  EXPECT_EQ(overview.rows[0].backups.size(), 1u);
  EXPECT_TRUE(overview.rows[3].wholeEnvironment);
  EXPECT_EQ(overview.rows[3].summary,
            "Every save folder in this Windows environment, from before Ombrel was removed.");
  // The size is asserted because the next line reads the second backup, which must exist. Each
  // backup keeps the title from its own manifest, even where the row uses a newer one.
  ASSERT_EQ(overview.rows[4].backups.size(), 2u);
  EXPECT_EQ(overview.rows[4].backups[1].title, "Gone (old title)");
}

TEST(SavesOverviewRows, AGameWhoseFoldersWereAllLeftOutIsARowThatSaysSoNotAGameWithoutSaves) {
  // The scan has no locations, just one folder in leftOut. That alone must earn a row, or the user
  // would never learn that these saves aren't backed up.
  SaveScan big{.target = testing::saveTarget("Big")};
  big.leftOut.push_back({.kind = K::savedGames, .relativePath = "users/player/Saved Games/Big",
                         .bytes = 3'000'000'000});
  const auto overview =
      SavesOverview::make({big, SaveScan{.target = testing::saveTarget("Empty")}}, {}, {},
                          Date::fromUnixSeconds(1'772'388'100), "UTC");
  EXPECT_EQ(overview.gamesWithoutSaves, 1);
  ASSERT_EQ(overview.rows.size(), 1u);
  EXPECT_EQ(overview.rows[0].title, "Big");
  EXPECT_FALSE(overview.rows[0].canBackUp);
  EXPECT_EQ(overview.rows[0].notes,
            std::vector<std::string>{"Left out: Saved Games › Big, 3 GB. That’s more than saves "
                                     "usually take."});
}

TEST(SavesOverviewRows, NothingInstalledAndNoBackups) {
  const auto overview = SavesOverview::make({}, {}, {}, Date::fromUnixSeconds(0), "UTC");
  EXPECT_TRUE(overview.rows.empty());
  EXPECT_EQ(overview.gamesWithoutSaves, 0);
  EXPECT_EQ(overview.lastBackup, "");
  EXPECT_EQ(overview.backupBytes, 0);
}

}  // namespace
}  // namespace ombrel
