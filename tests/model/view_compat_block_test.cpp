/*
 * Checks how a compatibility verdict changes a row's main button. Each BlockCase puts one game
 * into the model, builds its row and compares the button and the blocksPlay mark. Two cases lose
 * their button to a wontRun verdict, and the others show what stays: Show Game, Locate, and Play
 * where the label doesn't block or the game is tuned.
 */
#include <gtest/gtest.h>

#include "view_builder_fixture.h"

namespace ombrel::testing {
namespace {

// Only the verdict varies. The confidence is high in every report, so it can't be what makes two
// cases differ.
CompatReport reportOf(CompatVerdict verdict) {
  CompatReport report;
  report.verdict = verdict;
  report.confidence = CompatConfidence::high;
  report.apis = {GraphicsAPI::d3d11};
  return report;
}

TuningProfile tunedProfile() {
  TuningProfile profile;
  profile.id = "tuned";
  profile.support = Support::tuned;
  return profile;
}

// A compatibility label that blocks play takes away Play and Install, and only those.
struct BlockCase {
  // Becomes the last part of the test's name, so it must be unique and made of letters and digits,
  // as GoogleTest requires for parameter names.
  const char* name;
  GameOptions game;
  bool running = false;
  PrimaryAction primary;
  // Read only when the game has no tuning profile, because a tuned row carries no label to look
  // at.
  bool blocks;
};

class CompatBlockTest : public ViewBuilderTest, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(CompatBlockTest, TheMainButton) {
  // With Steam ready, a missing Install button can't be put down to a store that isn't set up.
  storeReady(Store::steam);
  const BlockCase& c = GetParam();
  const Game game = gameWith(c.game);
  useLibrary({game});
  // Marked before row() is called, since the row's context reads the running games at that moment.
  if (c.running) runs(game.id.rawValue);
  const GameItem item = row(game);
  EXPECT_EQ(item.primary, c.primary);
  // support holds either a Support value or a Compat label. get_if gives null for the first, which
  // is why the label is read only in the branch without a profile.
  const auto* compat = std::get_if<GameItem::Compat>(&item.support);
  if (c.game.profile) {
    EXPECT_EQ(item.support, GameItem::Support(Support::tuned)) << "a tuned game has no label";
  } else {
    ASSERT_NE(compat, nullptr);
    EXPECT_EQ(compat->blocksPlay, c.blocks);
  }
}

// Used by two cases that differ only in whether the game runs. Installed and idle it has no
// button, and running it keeps Show Game.
const GameOptions blockedInstalled{.id = GameID{"blocked"},
                                   .compat = reportOf(CompatVerdict::wontRun)};

// The missing game shows that the verdict takes away starting a game but not finding it again. The
// tuned case has the same wontRun report as the blocked ones and still keeps Play, because the
// profile takes the place of the label.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompatBlockTest,
    ::testing::Values(
        BlockCase{"InstalledLosesPlay", blockedInstalled, false, PrimaryAction::none(), true},
        BlockCase{"NotInstalledStoreGameLosesInstall",
                  {.id = GameID{"steam:10"},
                   .bottle = BottleID::steam(),
                   .launch = LaunchMethod::steam(10),
                   .store = Store::steam,
                   .state = InstallState::notInstalled(),
                   .compat = reportOf(CompatVerdict::wontRun),
                   .steamAppID = 10,
                   .origin = Origin::steam},
                  false,
                  PrimaryAction::none(),
                  true},
        BlockCase{"RunningKeepsShowGame", blockedInstalled, true, PrimaryAction::showGame(), true},
        BlockCase{"MissingKeepsLocate",
                  {.id = GameID{"gone"},
                   .launch = LaunchMethod::direct(DirectLaunch{HostPath::inBottle("C:/gone.exe")}),
                   .state = InstallState::missing(HostPath::inBottle("C:/gone.exe")),
                   .compat = reportOf(CompatVerdict::wontRun)},
                  false,
                  PrimaryAction::locate(),
                  true},
        BlockCase{"ALabelThatDoesNotBlockKeepsPlay",
                  {.id = GameID{"fine"}, .compat = reportOf(CompatVerdict::shouldRun)},
                  false,
                  PrimaryAction::play(),
                  false},
        BlockCase{"ATunedGameHasNoLabelToBlockIt",
                  {.id = GameID{"tuned"},
                   .profile = tunedProfile(),
                   .compat = reportOf(CompatVerdict::wontRun)},
                  false,
                  PrimaryAction::play(),
                  false}),
    [](const ::testing::TestParamInfo<BlockCase>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace ombrel::testing
