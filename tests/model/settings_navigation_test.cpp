/*
 * Checks the texts and targets that lead a user to a setting, and the wording for a game whose
 * folder is missing. A settings row has a raw text, a pane and a title; links build their own
 * title from these, the router opens the pane and marks the row, and an issue's fix takes its
 * title from the link. The table-driven tests run once for each case listed under them.
 */
#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

#include "base/brand.h"
#include "core/game_item.h"
#include "model/issue_texts.h"
#include "model/navigation.h"
#include "model/ports/settings_router.h"
#include "model/view/missing_game_copy.h"
#include "model/view/setting_link.h"
#include "model/view/issue.h"

namespace ombrel {
namespace {

// The pane's id and its title are separate facts: the graphics row has the id "graphics" but the
// title "Settings › Game Defaults".
struct RowCase {
  SettingsRow row;
  const char* raw;
  const char* paneID;
  SettingsPane pane;
  const char* paneTitle;
};

class SettingsRows : public ::testing::TestWithParam<RowCase> {};

TEST_P(SettingsRows, NameTheirPaneAndTheRouterOpensItMarkingTheRow) {
  const RowCase& c = GetParam();
  EXPECT_EQ(rawValue(c.row), c.raw);
  // The raw text must read back to the same row.
  EXPECT_EQ(enumFromRaw<SettingsRow>(c.raw), c.row);
  EXPECT_EQ(settingsRow::paneID(c.row), c.paneID);
  EXPECT_EQ(settingsRow::paneTitle(c.row), c.paneTitle);
  EXPECT_EQ(SettingLink::settings(c.row).openTitle(), std::string("Open ") + c.paneTitle);

  LiveSettingsRouter router;
  // No row in the table lives on the about pane, so reaching the expected pane proves that show
  // moved the router.
  router.setPane(SettingsPane::about);
  router.show(c.row);
  EXPECT_EQ(router.pane(), c.pane);
  EXPECT_EQ(router.markedRow(), c.row);
  // Choosing a pane by itself marks nothing.
  router.setPane(SettingsPane::engine);
  EXPECT_EQ(router.markedRow(), std::nullopt);
}

// The raw text also names the test, so it has to be unique and made of letters, digits or
// underscores. A new row needs a case here as well as a new count in the test of raw texts.
INSTANTIATE_TEST_SUITE_P(
    AllRows, SettingsRows,
    ::testing::Values(
        RowCase{SettingsRow::proxyAutoDetect, "proxyAutoDetect", "games", SettingsPane::games,
                "Settings › Games"},
        RowCase{SettingsRow::scanCrossOver, "scanCrossOver", "games", SettingsPane::games,
                "Settings › Games"},
        RowCase{SettingsRow::battlenetRegions, "battlenetRegions", "games", SettingsPane::games,
                "Settings › Games"},
        RowCase{SettingsRow::storage, "storage", "games", SettingsPane::games, "Settings › Games"},
        RowCase{SettingsRow::readyCheck, "readyCheck", "general", SettingsPane::general,
                "Settings › General"},
        RowCase{SettingsRow::notifications, "notifications", "general", SettingsPane::general,
                "Settings › General"},
        RowCase{SettingsRow::graphics, "graphics", "graphics", SettingsPane::graphics,
                "Settings › Game Defaults"},
        RowCase{SettingsRow::shaders, "shaders", "shaders", SettingsPane::shaders,
                "Settings › Shaders"},
        RowCase{SettingsRow::engine, "engine", "engine", SettingsPane::engine, "Settings › Engine"},
        RowCase{SettingsRow::debugLogging, "debugLogging", "support", SettingsPane::support,
                "Settings › Support"}),
    [](const auto& row) { return std::string(row.param.raw); });

// Matching minds case and blanks, and the ids of panes such as "games" aren't rows.
TEST(SettingsRowTexts, OnlyTheExactRawTextsNameARowInTheirOrder) {
  for (const char* text : {"Storage", "STORAGE", "storage ", "", "games", "general", "about"})
    EXPECT_EQ(enumFromRaw<SettingsRow>(text), std::nullopt) << text;
  EXPECT_EQ(enumFromRaw<SettingsRow>("storage"), SettingsRow::storage);
  // The count and the two ends catch a row added, removed or moved to the front or back; a swap in
  // the middle would pass.
  EXPECT_EQ(allCases<SettingsRow>().size(), 10u);
  EXPECT_EQ(allCases<SettingsRow>().front(), SettingsRow::proxyAutoDetect);
  EXPECT_EQ(allCases<SettingsRow>().back(), SettingsRow::debugLogging);
}

// The title doesn't say which game is meant, so equality has to. Otherwise a link for one game
// could stand in for the link that names none.
TEST(SettingLinks, GameLinksOpenGameSettingsAndTellTheirGameApart) {
  const SettingLink any = SettingLink::game(std::nullopt, GameSettingKey::fullscreenCanvas);
  const SettingLink quake = SettingLink::game("quake", GameSettingKey::fullscreenCanvas);
  EXPECT_EQ(any.openTitle(), "Open Game Settings");
  EXPECT_EQ(quake.openTitle(), "Open Game Settings");
  EXPECT_NE(any, quake);
  // Five links go in, storage twice, and four remain: equal links must hash alike, and those for
  // different games or rows must stay apart.
  const std::unordered_set<SettingLink> links{any, quake, SettingLink::settings(SettingsRow::storage),
                                              SettingLink::settings(SettingsRow::engine),
                                              SettingLink::settings(SettingsRow::storage)};
  EXPECT_EQ(links.size(), 4u);
}

// Asking for the same setting twice gives equal targets, so without the serial the second request
// would look like no change.
TEST(NavigationRequests, TheSerialTellsARepeatedRequestApart) {
  const NavigationRequest::Target target =
      NavigationRequest::Setting{SettingLink::settings(SettingsRow::battlenetRegions)};
  EXPECT_NE((NavigationRequest{target, 3}), (NavigationRequest{target, 4}));
  EXPECT_EQ((NavigationRequest{target, 3}), (NavigationRequest{target, 3}));
}

// An issue's fix that opens a setting is titled by the link it follows.
TEST(SettingLinks, AnIssueFixThatOpensASettingIsTitledByItsLink) {
  Recovery recovery = Recovery::openSettingAt(SettingLink::settings(SettingsRow::storage));
  EXPECT_EQ(IssueTexts::recoveryTitle(recovery), "Open Settings › Games");
  recovery = Recovery::openSettingAt(SettingLink::game(std::nullopt, GameSettingKey::rawMouse));
  EXPECT_EQ(IssueTexts::recoveryTitle(recovery), "Open Game Settings");
}

// A detail beginning with "@" stands for one beginning with the brand's name, which the table
// can't spell out in a plain literal.
struct MissingCase {
  const char* name;
  std::optional<std::string> drive;
  std::optional<Store> store;
  const char* label;
  const char* detail;
};

// Runs the one test below over the missing-game cases.
class MissingCopy : public ::testing::TestWithParam<MissingCase> {};

TEST_P(MissingCopy, SaysWhichDriveToConnectOrThatTheFolderMoved) {
  const MissingCase& c = GetParam();
  GameItem game;
  game.id = "steam:440";
  game.title = "Lantern Drift";
  game.driveNotConnected = c.drive;
  game.store = c.store;
  EXPECT_EQ(MissingGameCopy::label(game), c.label);
  std::string detail = c.detail;
  // Just a leading "@" is replaced. The case with the drive "%@ disk" has its sign further in,
  // after "Lantern Drift is on", so it stays as written.
  if (detail.starts_with("@")) detail = std::string(Brand::name) + detail.substr(1);
  EXPECT_EQ(MissingGameCopy::detail(game), detail);
}

// The drive decides the label and the sentence. A store adds the advice to install again, but only
// next to a known drive: the case without one names Steam and its text doesn't mention it.
INSTANTIATE_TEST_SUITE_P(
    Cases, MissingCopy,
    ::testing::Values(
        MissingCase{"DriveAndStore", "Games SSD", Store::steam, "Drive not connected",
                    "Lantern Drift is on “Games SSD”, which isn’t connected. Connect the drive to "
                    "play, or install the game again in Steam."},
        MissingCase{"DriveWithoutStore", "Games SSD", std::nullopt, "Drive not connected",
                    "Lantern Drift is on “Games SSD”, which isn’t connected. Connect the drive to "
                    "play."},
        MissingCase{"NoDrive", std::nullopt, Store::steam, "Folder missing",
                    "@ can’t find Lantern Drift’s folder. It may be on a drive that isn’t "
                    "connected, or it moved."},
        // A drive name holding the placeholder is shown as it is, not filled in.
        MissingCase{"DriveNamedLikeAPlaceholder", "%@ disk", std::nullopt, "Drive not connected",
                    "Lantern Drift is on “%@ disk”, which isn’t connected. Connect the drive to "
                    "play."}),
    [](const auto& made) { return std::string(made.param.name); });

}  // namespace
}  // namespace ombrel
