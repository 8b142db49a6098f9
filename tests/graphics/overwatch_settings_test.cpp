/*
 * Covers writing the wanted screen size and refresh rate into the [Render.13] section of
 * Overwatch's settings file. The first tests work on text alone, and the next ones choose a
 * refresh rate from the display's modes. The file tests then run the whole path in a temporary
 * data root: find the one user's file, back it up, edit it and log the result. Repeated calls must
 * neither write again without need nor replace the first backup.
 */
#include "graphics/overwatch_settings.h"

#include <gtest/gtest.h>

#include <cmath>

#include "bottles/bottle.h"
#include "platform/display_modes.h"
#include "support/data_root.h"
#include "support/logged_events.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
namespace OW = OverwatchSettings;

// The lines are in byte order, so "WindowMode" comes before "WindowedFullscreen". The values
// belong to 2560 by 1440 at 144 Hz, and a test that uses this text must pass those numbers.
const char* const kAllInserted =
    "DynamicRenderScale = \"0\"\n"
    "FullScreenHeight = \"1440\"\n"
    "FullScreenRefresh = \"144\"\n"
    "FullScreenWidth = \"2560\"\n"
    "FullscreenWindow = \"0\"\n"
    "FullscreenWindowEnabled = \"0\"\n"
    "UseCustomWorldScale = \"1\"\n"
    "WindowMode = \"0\"\n"
    "WindowedFullscreen = \"0\"\n"
    "WindowedHeight = \"1440\"\n"
    "WindowedPosX = \"100\"\n"
    "WindowedPosY = \"100\"\n"
    "WindowedWidth = \"2560\"\n";

TEST(OverwatchEdit, InsertsEveryKeyInOrderAfterTheSectionsLastLine) {
  const OW::Edit edit = OW::edit(
      "[Render.13]\nGraphicsQuality = \"2\"\n\n[Sound.3]\nVolume = \"1\"\n", 2560, 1440, 144);
  EXPECT_TRUE(edit.hasSection);
  EXPECT_EQ(edit.text, std::string("[Render.13]\nGraphicsQuality = \"2\"\n") + kAllInserted +
                           "\n[Sound.3]\nVolume = \"1\"\n")
      << "blank lines at the end of the section stay after the inserted lines";
}

TEST(OverwatchEdit, ReplacesExactKeysOnlyAndKeepsCarriageReturns) {
  // The byte order mark in front of the header must not hide the section. The first key has no
  // quotes and gains them when replaced, while its lower-case twin counts as a different key and
  // keeps its 7.
  const std::string text =
      "\xEF\xBB\xBF[Render.13]\r\nFullScreenWidth=1920\r\nfullscreenwidth = \"7\"\r\n[Other]\r\n"
      "FullScreenHeight = \"1\"\r\n";
  const OW::Edit edit = OW::edit(text, 2560, 1440, 144);
  EXPECT_NE(edit.text.find("FullScreenWidth = \"2560\"\r\nfullscreenwidth = \"7\"\r\n"),
            std::string::npos)
      << edit.text;
  // The text has this key only under [Other], so a new line must appear in [Render.13], ending in
  // a carriage return like its neighbours.
  EXPECT_NE(edit.text.find("FullScreenHeight = \"1440\"\r\n"), std::string::npos);
  EXPECT_NE(edit.text.find("[Other]\r\nFullScreenHeight = \"1\"\r\n"), std::string::npos)
      << "a key in another section is not changed there";
  EXPECT_EQ(edit.text.find("\n\n"), std::string::npos);
}

TEST(OverwatchEdit, NoSection) {
  // Without the section the text comes back unchanged, not even gaining a final line break, and
  // the flag tells the caller so.
  EXPECT_EQ(OW::edit("[Render.12]\nA = 1", 1, 1, 1), (OW::Edit{"[Render.12]\nA = 1", false}));
}

TEST(OverwatchRefresh, BestRate) {
  // The highest usable rate is taken and rounded: 119.88 becomes 120, and 143.856 below becomes
  // 144. Zeros and an empty list fall back to 120.
  EXPECT_EQ(OW::bestRefresh({59.94, 119.88, 0}), 120);
  EXPECT_EQ(OW::bestRefresh({143.856, 60}), 144);
  EXPECT_EQ(OW::bestRefresh({0, 0}), 120);
  EXPECT_EQ(OW::bestRefresh({}), 120);
  // None of these is usable: 29.4 is too low, 600 too high and the last is not a number, so the
  // fallback applies again.
  EXPECT_EQ(OW::bestRefresh({29.4, 600, std::nan("")}), 120);
  EXPECT_EQ(OW::refreshRate(FixedDisplayModes({60, 165.2})), 165);
}

struct Users {
  // The root must stay the first member, because the two paths below are initialised from it in
  // order of declaration.
  testing::TempDataRoot root;
  fs::path folder = root / "bottles" / "battlenet" / "drive_c" / "users";
  fs::path backup = root / "settings-backup" / "battlenet" / "Settings_v0.ini";
};

TEST(OverwatchFile, OnlyOrdinaryUsersAreCandidates) {
  Users users;
  fs::create_directories(users.folder / "Public");
  fs::create_directories(users.folder / ".wine");
  fs::create_directories(users.folder / "steamuser");
  testing::writeFile(users.folder / "notes.txt", "");
  // "Public", the hidden folder and the plain file are passed over, which leaves a single user. As
  // that user has no settings file yet, one is created with just the section header.
  const std::optional<fs::path> file = OW::settingsFile(users.folder);
  EXPECT_EQ(file, users.folder / "steamuser" / "Documents/Overwatch/Settings/Settings_v0.ini");
  EXPECT_EQ(testing::readFile(*file), "[Render.13]\n");

  fs::create_directories(users.folder / "second");
  // Once the file is gone, nothing tells which of the two users plays, so no path is returned.
  fs::remove(*file);
  EXPECT_EQ(OW::settingsFile(users.folder), std::nullopt) << "two users and no file: none made";
}

TEST(OverwatchFile, WritesOnceBacksUpOnceAndLogs) {
  Users users;
  const fs::path file = users.folder / "player" / "Documents/Overwatch/Settings/Settings_v0.ini";
  testing::writeFile(file, "[Render.13]\nFullScreenWidth = \"1920\"\n");
  OW::apply(users.folder, 2560, 1440, users.backup, 144);
  EXPECT_EQ(testing::readFile(users.backup), "[Render.13]\nFullScreenWidth = \"1920\"\n");
  const std::string written = testing::readFile(file);
  EXPECT_NE(written.find("FullScreenWidth = \"2560\""), std::string::npos);
  // The count has to be exactly one here, since the next check relies on it to show that a second
  // identical call logs nothing.
  ASSERT_EQ(testing::loggedEvents("launch", "overwatch.settings-written").size(), 1u);

  // Already as wanted: no write, no log.
  OW::apply(users.folder, 2560, 1440, users.backup, 144);
  EXPECT_EQ(testing::loggedEvents("launch", "overwatch.settings-written").size(), 1u);
  // Another size changes the file but never the first backup.
  OW::apply(users.folder, 1920, 1080, users.backup, 144);
  EXPECT_EQ(testing::readFile(users.backup), "[Render.13]\nFullScreenWidth = \"1920\"\n");
}

TEST(OverwatchFile, EachBottleKeepsItsOwnOriginal) {
  testing::TempDataRoot root;
  for (Store store : {Store::battlenet, Store::battlenetCN}) {
    const Bottle bottle(store);
    // The store's name is written into each file, so a backup shared or swapped between the two
    // bottles would show up in the checks below.
    testing::writeFile(bottle.prefix() / "drive_c/users/player" / OW::settingsPath,
                       "[Render.13]\nOwn = \"" + std::string(rawValue(store)) + "\"\n");
    OW::apply(bottle, 2560, 1440);
  }
  EXPECT_EQ(testing::readFile(OW::backupFile(Bottle(Store::battlenet))),
            "[Render.13]\nOwn = \"battlenet\"\n");
  EXPECT_EQ(testing::readFile(OW::backupFile(Bottle(Store::battlenetCN))),
            "[Render.13]\nOwn = \"battlenet-cn\"\n");
}

TEST(OverwatchFile, UnreadableAndSectionlessFilesAreLeftAlone) {
  Users users;
  const fs::path file = users.folder / "player" / "Documents/Overwatch/Settings/Settings_v0.ini";
  // The length is given because the text contains zero bytes; without it the string would end at
  // the first one. The six bytes are a UTF-16 byte order mark followed by "[R".
  testing::writeFile(file, std::string("\xFF\xFE[\0R\0", 6));
  OW::apply(users.folder, 2560, 1440, users.backup, 144);
  EXPECT_EQ(testing::loggedEvents("launch", "overwatch.settings-unreadable").size(), 1u);
  // Replaces the unreadable file at the same path, so the second call meets readable text that
  // merely lacks the section. Each case has an event of its own.
  testing::writeFile(file, "[Render.12]\n");
  OW::apply(users.folder, 2560, 1440, users.backup, 144);
  EXPECT_EQ(testing::loggedEvents("launch", "overwatch.settings-section-missing").size(), 1u);
  EXPECT_EQ(testing::readFile(file), "[Render.12]\n");
  // Neither call had anything to write, so no backup may appear either.
  EXPECT_FALSE(fs::exists(users.backup));
}

}  // namespace
}  // namespace ombrel
