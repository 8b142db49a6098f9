/*
 * Covers the demo scenes for a game's settings and the fixtures that feed them. The first tests
 * check the fixtures alone: the added games, the snapshots of values and defaults, the presets and
 * the offer of other players' settings. The rest take the scene list, check its sizes and states,
 * then build some scenes as live widgets and question the sheet or dialog inside. The upscaling
 * dialog is also clicked, to show that a scene stays as it was set. The last test pictures the
 * whole list.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <string>

#include "demo/demo_fixtures.h"
#include "demo/demo_scenes.h"
#include "demo/game_settings_fixtures.h"
#include "scene_pictures.h"
#include "ui/game/performance_result_sheet.h"
#include "ui/kit/button_styles.h"
#include "ui/settings/game_settings_sheet.h"
#include "ui/settings/metalfx_upscaling_dialog.h"
#include "ui/settings/remove_game_dialog.h"

namespace ombrel {
namespace {

namespace F = GameSettingsFixtures;
using K = GameSettingKey;
using V = GameSettingValue;

// Built once and kept, so references to its scenes stay good across tests. An unknown id fails the
// test but still returns a scene, the first one.
const DemoScene& named(const std::string& id) {
  static const std::vector<DemoScene> scenes = DemoScenes::gameSettings();
  for (const DemoScene& scene : scenes)
    if (scene.id == id) return scene;
  ADD_FAILURE() << "no scene " << id;
  return scenes.front();
}

TEST(GameSettingsFixtures, TheAddedGamesFollowTheCatalogueAndAnyIdIsSelected) {
  const ViewState state = F::stateWithAddedGames("steam:1446780");
  const auto& games = state.games.rows();
  // Guards the indexes below: size() is unsigned, so with two rows size() - 3 would wrap to a huge
  // number.
  ASSERT_GE(games.size(), 3u);
  EXPECT_EQ(games[games.size() - 3].id, "added-hollow-garden");
  EXPECT_EQ(games[games.size() - 2].id, "added-velvet-frontier");
  EXPECT_EQ(games.back().id, "steam:2246340");
  EXPECT_EQ(state.selectedID, "steam:1446780");
  // The selection is kept although no row has that id. Code that reads the selected game must
  // therefore expect null.
  EXPECT_EQ(state.game("steam:1446780"), nullptr);
  EXPECT_EQ(F::hollowGarden().labelRows.size(), 3u);
}

TEST(GameSettingsFixtures, SnapshotsPutEachSectionInItsState) {
  // Use-default is a value of its own, not a missing key.
  const GameSettingsSnapshot overwatch = F::snapshot();
  EXPECT_EQ(overwatch.values.at(K::artwork), V::useDefault());
  EXPECT_EQ(overwatch.values.at(K::dxmt), V::useDefault());
  EXPECT_TRUE(overwatch.isChanged(K::rawMouse));
  EXPECT_TRUE(overwatch.readOnly.contains(K::hideDX12));

  const GameSettingsSnapshot canvas = F::canvasSnapshot(Upscaling::performance);
  // Here the keys really are absent from the values while the defaults still hold them, unlike the
  // use-default entries above.
  for (K key : {K::frameRateLimit, K::capOnBattery, K::lowLatency}) {
    EXPECT_FALSE(canvas.values.contains(key));
    EXPECT_TRUE(canvas.defaults.contains(key));
  }
  EXPECT_EQ(canvas.values.at(K::upscaling), V::text("performance"));

  const GameSettingsSnapshot onlyOff = F::directX12OnlySnapshot(false);
  // Turning the setting off against a default of true leaves directX12Only set, so the flag does
  // not follow the current value.
  EXPECT_EQ(onlyOff.values.at(K::tryDirectX12), V::boolean(false));
  EXPECT_EQ(onlyOff.defaults.at(K::tryDirectX12), V::boolean(true));
  EXPECT_TRUE(onlyOff.directX12Only);
  EXPECT_EQ(onlyOff.gameID.rawValue, "steam:2246340");

  EXPECT_TRUE(F::dlssBlockedSnapshot().metalfxBlocked.has_value());
  EXPECT_FALSE(F::dlssBlockedSnapshot().directX12Only);
  EXPECT_EQ(F::voiceSnapshot(true).mic, F::microphones());
}

// The presets write what they set, and the player's own mix and the offer's two snapshots
// differ from and match the offer's rows.
TEST(GameSettingsFixtures, PresetsAndTheOfferOfOtherPlayersSettings) {
  struct Case {
    // Empty stands for the player's own mix, which has a limit of 120 with low latency on.
    // Competitive sets the limit to 0, and battery sets 60 with low latency off.
    std::optional<GameSettingsPreset> preset;
    std::int64_t limit;
    bool lowLatency;
  };
  for (const Case& expected : {Case{std::nullopt, 120, true},
                               Case{GameSettingsPreset::competitive, 0, true},
                               Case{GameSettingsPreset::battery, 60, false}}) {
    const GameSettingsSnapshot shown = F::presetSnapshot(expected.preset);
    EXPECT_EQ(shown.values.at(K::frameRateLimit), V::integer(expected.limit));
    EXPECT_EQ(shown.values.at(K::lowLatency), V::boolean(expected.lowLatency));
  }
  const PlayerSettingsOffer offer = F::playerSettingsOffer();
  // Both rows are indexed below, so any other count has to end the test here.
  ASSERT_EQ(offer.rows.size(), 2u);
  const GameSettingsSnapshot before = F::playersSnapshot();
  // Each row must differ beforehand, or finding its value in the applied snapshot would prove
  // nothing.
  EXPECT_NE(before.values.at(offer.rows[0].key), offer.rows[0].value);
  EXPECT_NE(before.values.at(offer.rows[1].key), offer.rows[1].value);
  const GameSettingsSnapshot after = F::playersAppliedSnapshot();
  EXPECT_EQ(after.values.at(offer.rows[0].key), offer.rows[0].value);
  EXPECT_EQ(after.values.at(offer.rows[1].key), offer.rows[1].value);
}

TEST(GameSettingsScenes, ThirtyTwoScenesAtTheirOwnSizes) {
  const std::vector<DemoScene> scenes = DemoScenes::gameSettings();
  ASSERT_EQ(scenes.size(), 32u);
  EXPECT_EQ(scenes.front().id, "gamesettings-general");
  EXPECT_EQ(scenes.back().id, "performance-result-compare");
  int sheets = 0;
  for (const DemoScene& scene : scenes) {
    // 24 of the 32 scenes have this size. The other 8 have sizes of their own, since none may use
    // the default.
    if (scene.size == DemoScene::Size{680, 600}) ++sheets;
    EXPECT_NE(scene.size, DemoScene::defaultSize) << scene.id;
  }
  EXPECT_EQ(sheets, 24);
}

// Only the caps scene has its game running; only the not-installed store scene adds its game.
TEST(GameSettingsScenes, RunningAndTheAddedStoreGameAreEachOneScenes) {
  for (const DemoScene& scene : DemoScenes::gameSettings()) {
    // The size picks out the 24 sheet scenes, so a sheet scene given another size would silently
    // drop out of these checks. The count in the test above guards against that.
    if (scene.size != DemoScene::Size{680, 600}) continue;
    ASSERT_TRUE(scene.state.selectedID.has_value()) << scene.id;
    const GameItem* game = scene.state.game(*scene.state.selectedID);
    // The catalogue in force may lack the capped game; when it has it, it plays.
    if (game) {
      // Comparing two booleans tests both directions: another scene with a playing game fails, and
      // so does the caps scene when its game is present but not playing.
      EXPECT_EQ(game->state.is<GameState::Playing>(), scene.id == "gamesettings-graphics-caps")
          << scene.id;
    }
    EXPECT_EQ(scene.state.game("steam:1446780") != nullptr,
              scene.id == "gamesettings-general-store-not-installed")
        << scene.id;
  }
  // Selects the same id as the not-installed store scene, but here no game item stands behind it.
  EXPECT_EQ(named("gamesettings-remove-not-installed").state.selectedID, "steam:1446780");
  EXPECT_EQ(named("gamesettings-remove-not-installed").state.game("steam:1446780"), nullptr);
  EXPECT_TRUE(named("gamesettings-graphics-players").state.playerSettings.contains(
      "added-hollow-garden"));
  EXPECT_FALSE(named("gamesettings-graphics").state.playerSettings.contains("overwatch"));
}

TEST(GameSettingsScenes, TheSheetOpensItsSectionWithItsRowMarked) {
  struct Case {
    const char* id;
    GameSettingsSection section;
    bool running;
  };
  for (const Case& expected :
       {Case{"gamesettings-fixit-voice", GameSettingsSection::input, false},
        Case{"gamesettings-general-store-not-installed", GameSettingsSection::general, false},
        Case{"gamesettings-graphics-caps", GameSettingsSection::graphics, true},
        Case{"gamesettings-advanced", GameSettingsSection::advanced, false}}) {
    SCOPED_TRACE(expected.id);
    testing::ShownScene shown(named(expected.id));
    auto* sheet = shown.content<GameSettingsSheet>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->currentSection(), expected.section);
    // Read from the sheet's own snapshot, not from the scene's state, so it shows that the running
    // game reached the sheet.
    EXPECT_EQ(sheet->currentSnapshot().running, expected.running);
  }
}

TEST(GameSettingsScenes, DialogsAndResultsAreTheirOwnViews) {
  testing::ShownScene remove(named("gamesettings-remove"));
  EXPECT_NE(remove.content<RemoveGameDialog>(), nullptr);
  testing::ShownScene compare(named("performance-result-compare"));
  auto* result = compare.content<PerformanceResultSheet>();
  ASSERT_NE(result, nullptr);
  EXPECT_TRUE(result->comparing());
  ASSERT_TRUE(result->current().has_value());
  // The engine is held with an ordinary hyphen, and the comparison is exact.
  EXPECT_EQ(result->current()->engine, "ombrel-20261007.4");
}

// The confirmation scenes show the question itself for their offer; the two anti-cheat ones
// differ only in the tick, and nothing in them acts.
TEST(GameSettingsScenes, TheMetalFXQuestionForEachOffer) {
  using Risk = MetalFXUpscaling::Risk;
  struct Case {
    const char* id;
    const char* game;
    const char* selected;
    MetalFXUpscaling::Offer offer;
    // The tick is wanted for the online and anti-cheat risks but not for the unknown one, even
    // though that offer is untested.
    bool needsAcknowledgment;
    bool acknowledged;
  };
  for (const Case& expected : {
           Case{"gamesettings-dlss-confirm", "Monster Hunter Wilds", "steam:2246340",
                {true, Risk::online, false}, true, false},
           Case{"gamesettings-dlss-confirm-untested", "Hollow Garden", "added-hollow-garden",
                {false, Risk::unknown, false}, false, false},
           Case{"gamesettings-dlss-confirm-anticheat", "Overwatch", F::overwatchID,
                {false, Risk::antiCheat, false}, true, false},
           Case{"gamesettings-dlss-confirm-anticheat-ticked", "Overwatch", F::overwatchID,
                {false, Risk::antiCheat, false}, true, true},
       }) {
    SCOPED_TRACE(expected.id);
    testing::ShownScene shown(named(expected.id));
    // Only the width is tied to the dialog's constant; the height is left free.
    EXPECT_EQ(shown.scene().size.width, MetalFXUpscalingDialog::width);
    EXPECT_EQ(shown.scene().state.selectedID, expected.selected);
    auto* dialog = shown.content<MetalFXUpscalingDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->game(), expected.game);
    EXPECT_EQ(dialog->offer(), expected.offer);
    // A copy taken before any click, so the later comparison sees a change in any part that its
    // equality covers.
    const MetalFXUpscaling::Confirmation confirmation = dialog->confirmation();
    EXPECT_TRUE(confirmation.asking);
    EXPECT_EQ(confirmation.needsAcknowledgment, expected.needsAcknowledgment);
    EXPECT_EQ(confirmation.acknowledged, expected.acknowledged);
    // The extra block appears exactly when the offer is untested: absent for Monster Hunter Wilds,
    // present for the other three.
    EXPECT_EQ(dialog->findChild<QWidget*>("metalfxUntested") != nullptr, !expected.offer.tested);
    QCheckBox* box = dialog->acknowledgement();
    // Must stop the test on a mismatch, since the checks below run only if there is a box.
    ASSERT_EQ(box != nullptr, expected.needsAcknowledgment);
    // Hollow Garden needs no tick, so its button is enabled. Monster Hunter Wilds needs one and
    // has none, so its button is disabled. The ticked Overwatch scene needs one and has it, so its
    // button is enabled.
    const bool open = !expected.needsAcknowledgment || expected.acknowledged;
    EXPECT_EQ(dialog->turnOnButton()->isEnabled(), open);
    if (box) {
      EXPECT_EQ(box->isChecked(), expected.acknowledged);
      // The scene's confirmation ignores the tick.
      box->click();
      EXPECT_EQ(box->isChecked(), expected.acknowledged);
      EXPECT_EQ(dialog->confirmation(), confirmation);
    }
    dialog->cancelButton()->click();
    // Qt ignores click() on a disabled button, so in the two scenes still waiting for a tick only
    // Cancel is really pressed.
    dialog->turnOnButton()->click();
    // Lets events queued by the clicks run first; otherwise a close that was merely posted would
    // go unnoticed.
    QApplication::processEvents();
    // Comparing the pointer shows that the dialog was not replaced by a new one, which visibility
    // alone would not tell.
    EXPECT_EQ(shown.content<MetalFXUpscalingDialog>(), dialog);
    EXPECT_TRUE(dialog->isVisible());
  }
}

TEST(GameSettingsScenes, EveryScenePictured) {
  for (const DemoScene& scene : DemoScenes::gameSettings()) {
    // Built from the id alone, unlike the tests above that hand over the scene itself, so each id
    // must also be one that ModelScene can find.
    testing::ModelScene shown(scene.id);
    shown.picture();
  }
}

}  // namespace
}  // namespace ombrel
