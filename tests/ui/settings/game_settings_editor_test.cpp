// The settings sheet's editor reads what the snapshot holds and sends changes out; the reset
// button, the pickers' options and the shared words follow their rules.
#include <gtest/gtest.h>

#include <vector>

#include "base/brand.h"
#include "platform/mangohud.h"
#include "support/test_support.h"
#include "ui/settings/game_settings_editor.h"
#include "ui/settings/setting_words.h"

namespace ombrel {
namespace {

using K = GameSettingKey;
// Short names for the three states a switch can be stored in. Unset is a stored value of its own,
// and differs from off: it lets the default decide.
const auto on = GameSettingValue::boolean(true);
const auto off = GameSettingValue::boolean(false);
const auto unset = GameSettingValue::useDefault();

// Records what the editor sends out. Single sets and bundles are kept apart, so a test can tell
// which way a change went.
struct Sent {
  std::vector<std::pair<K, GameSettingValue>> sets;
  std::vector<GameSettingChanges> many;
};

// The callbacks keep a reference to sent, which has to outlive the editor. Without withMany the
// editor's setMany stays empty, which is how a test makes it fall back to one set for each change.
GameSettingsEditor editorOver(GameSettingsSnapshot snapshot, Sent& sent, bool withMany) {
  GameSettingsEditor editor;
  editor.snapshot = std::move(snapshot);
  editor.set = [&sent](K key, const GameSettingValue& value) { sent.sets.emplace_back(key, value); };
  if (withMany) editor.setMany = [&sent](const GameSettingChanges& c) { sent.many.push_back(c); };
  return editor;
}

TEST(GameSettingsEditorTest, ReadsTheOwnValueThenTheDefaultThenNothing) {
  GameSettingsSnapshot snapshot;
  // Each key stands for one case: unset with a default, a value of its own that differs from the
  // default, unset without a default, a value of the wrong kind, and pairs that only the profile
  // has.
  snapshot.values = {{K::rawMouse, unset},
                     {K::gameMode, off},
                     {K::frameRateLimit, unset},
                     {K::arguments, GameSettingValue::integer(3)},
                     {K::dxmt, unset}};
  snapshot.defaults = {{K::rawMouse, on},
                       {K::gameMode, on},
                       {K::dxmt, GameSettingValue::pairs({{"dxmt.a", "1"}})}};
  Sent sent;
  const GameSettingsEditor editor = editorOver(snapshot, sent, false);
  // Raw mouse is unset and takes its default, on. Game mode is stored as off, and that wins over a
  // default of on.
  EXPECT_TRUE(editor.boolean(K::rawMouse));
  EXPECT_FALSE(editor.boolean(K::gameMode));
  // With neither a value nor a default, the general read gives useDefault and the typed read gives
  // its neutral number, 0.
  EXPECT_EQ(editor.value(K::frameRateLimit), unset);
  EXPECT_EQ(editor.integer(K::frameRateLimit), 0);
  // A value of another kind reads as the neutral one.
  EXPECT_EQ(editor.text(K::arguments), "");
  // The profile's pairs are never the player's.
  EXPECT_TRUE(editor.pairs(K::dxmt).empty());
  EXPECT_FALSE(editor.has(K::voice));
  // Resetting doesn't touch the editor's own snapshot; it sends useDefault through set, like any
  // other change. The reads above sent nothing, so this is the one entry recorded.
  editor.reset(K::gameMode);
  ASSERT_EQ(sent.sets.size(), 1u);
  EXPECT_EQ(sent.sets[0], std::make_pair(K::gameMode, unset));
}

TEST(GameSettingsEditorTest, APresetGoesOutInOneStepOrOneSetPerChange) {
  GameSettingsSnapshot snapshot;
  snapshot.values = {{K::frameRateLimit, GameSettingValue::integer(0)},
                     {K::capOnBattery, on},
                     {K::lowLatency, off}};
  snapshot.defaults = {{K::frameRateLimit, GameSettingValue::integer(0)},
                       {K::capOnBattery, off},
                       {K::lowLatency, off}};
  // The expected changes come from the preset rules themselves, so this test covers how they are
  // sent and not which settings the preset picks.
  const GameSettingChanges changes =
      game_settings_preset::apply(GameSettingsPreset::competitive, snapshot);
  // Without this guard an empty preset would let the last comparison of counts pass, with nothing
  // sent on either side.
  ASSERT_FALSE(changes.empty());
  Sent together;
  editorOver(snapshot, together, true).applyPreset(GameSettingsPreset::competitive);
  // Exactly one bundle with all the changes in it, and no single sets beside it.
  EXPECT_EQ(together.many, std::vector<GameSettingChanges>{changes});
  EXPECT_TRUE(together.sets.empty());
  Sent apart;
  editorOver(snapshot, apart, false).applyPreset(GameSettingsPreset::competitive);
  // Only the number of sets is compared here, not their keys or order.
  EXPECT_EQ(apart.sets.size(), changes.size());

  // Nothing offered to change sends nothing.
  GameSettingsSnapshot locked = snapshot;
  // With each stored key read-only, the preset has nothing left that it may change. Even with
  // setMany present, no empty bundle may go out.
  for (const auto& [key, value] : snapshot.values) locked.readOnly.insert(key);
  Sent none;
  editorOver(locked, none, true).applyPreset(GameSettingsPreset::competitive);
  EXPECT_TRUE(none.many.empty());
  EXPECT_TRUE(none.sets.empty());
}

// The stored values and the profile's defaults, and whether the reset button should have anything
// to do.
struct ResetCase {
  const char* label;
  GameSettingChanges values;
  GameSettingChanges defaults;
  bool canReset;
};

class CanResetTest : public ::testing::TestWithParam<ResetCase> {};

TEST_P(CanResetTest, CountsOnlyOwnSettingsThatDifferFromTheProfile) {
  GameSettingsSnapshot snapshot;
  snapshot.values = GetParam().values;
  snapshot.defaults = GetParam().defaults;
  EXPECT_EQ(GameSettingsSheetRules::canReset(snapshot), GetParam().canReset);
}

// A value counts when it differs from its default, or when it has none: 30 against 60 counts, 60
// against 60 doesn't. Empty pairs and empty text count as nothing set, even without a default. The
// name, the program, the artwork and recording never enable a reset, although none of them has a
// default here.
INSTANTIATE_TEST_SUITE_P(
    Values, CanResetTest,
    ::testing::Values(
        ResetCase{"EqualToTheDefault", {{K::frameRateLimit, GameSettingValue::integer(60)}},
                  {{K::frameRateLimit, GameSettingValue::integer(60)}}, false},
        ResetCase{"UnlikeTheDefault", {{K::frameRateLimit, GameSettingValue::integer(30)}},
                  {{K::frameRateLimit, GameSettingValue::integer(60)}}, true},
        ResetCase{"WithoutADefault", {{K::rawMouse, on}}, {}, true},
        ResetCase{"EmptyPairsAndText",
                  {{K::environment, GameSettingValue::pairs({})},
                   {K::arguments, GameSettingValue::text("")}},
                  {},
                  false},
        ResetCase{"LeftToTheDefault", {{K::rawMouse, unset}}, {{K::rawMouse, on}}, false},
        ResetCase{"NameProgramArtworkAndRecording",
                  {{K::title, GameSettingValue::text("Other")},
                   {K::program, GameSettingValue::text("/x.exe")},
                   {K::artwork, GameSettingValue::art(ArtChoice::label())},
                   {K::recordPerformance, on}},
                  {},
                  false}),
    [](const auto& param) { return std::string(param.param.label); });

TEST(GameSettingsEditorTest, TheResetQuestionNamesTheGameOrThisGame) {
  EXPECT_EQ(GameSettingsSheetRules::resetAlertTitle("Portal 2"),
            std::string("Reset Portal 2 to ") + Brand::name + "’s settings?");
  // Without a title the sentence still has to read well, so "this game" takes the title's place.
  EXPECT_EQ(GameSettingsSheetRules::resetAlertTitle(std::nullopt),
            std::string("Reset this game to ") + Brand::name + "’s settings?");
}

TEST(GameSettingsEditorTest, AdvancedShowsOnlyWhenAskedForAndTheChoiceIsKept) {
  using S = GameSettingsSection;
  EXPECT_EQ(GameSettingsSheetRules::visibleSections(false),
            (std::vector<S>{S::general, S::graphics, S::input}));
  EXPECT_EQ(GameSettingsSheetRules::visibleSections(true).size(), 4u);
  // A remembered choice of Advanced must not outlive its tab: once the tab is hidden, the sheet
  // falls back to General. While the tab is shown, the choice stays.
  EXPECT_EQ(GameSettingsSheetRules::currentSection(S::advanced, false), S::general);
  EXPECT_EQ(GameSettingsSheetRules::currentSection(S::advanced, true), S::advanced);
}

TEST(GameSettingsEditorTest, TheSubtitleJoinsTheSourceLineAndTheRenderer) {
  namespace R = GameSettingsSheetRules;
  // Only the renderer detail is joined on; the size in the next check is left out. When the source
  // line and the renderer are both empty, the result is no subtitle, not a lone comma.
  EXPECT_EQ(R::subtitle("From Steam", {{"renderer", "DirectX 11 → Wine’s OpenGL renderer"}}),
            "From Steam, DirectX 11 → Wine’s OpenGL renderer");
  EXPECT_EQ(R::subtitle("From Steam", {{"Size", "4 GB"}}), "From Steam");
  EXPECT_EQ(R::subtitle("", {{"Renderer", ""}}), std::nullopt);
}

TEST(GameSettingsEditorTest, TheScreenShapeDecidesWhichSizesFill) {
  GameSettingsContext context;
  // The shapes are compared, not the sizes: 1728 / 1080 and 2560 / 1600 are both 1.6, so the
  // picture fills the screen. At 1728 by 1117 the ratio is about 1.55 and it doesn't. A height of
  // 0 has no shape and has to answer false.
  context.fullscreenArea = {1728, 1080};
  EXPECT_TRUE(context.fitsScreen(2560, 1600));
  context.fullscreenArea = {1728, 1117};
  EXPECT_FALSE(context.fitsScreen(2560, 1600));
  context.fullscreenArea = {1728, 0};
  EXPECT_FALSE(context.fitsScreen(2560, 1600));
  const GameSettingsContext none = GameSettingsContext::withoutScreen();
  // Without a screen there are still usable numbers, so callers needn't handle a zero area or
  // rate.
  EXPECT_EQ(none.fullscreenArea, (GameSettingsContext::Area{1920, 1200}));
  EXPECT_EQ(none.displayRate, 60);
}

// The display's rate, the stored limit, and the list that should be offered for them.
struct ChoiceCase {
  std::int64_t rate;
  std::int64_t current;
  std::vector<std::int64_t> options;
};

TEST(GameSettingChoicesTest, FrameRatesAndCoresAreOfferedInOrder) {
  namespace C = GameSettingChoices;
  // The list starts from 0, 30, 60 and 120 and takes in the display's rate and the stored limit in
  // sorted order: 144 and 90 give 0, 30, 60, 90, 120, 144. A rate of 0 adds nothing, and values
  // already in the list aren't doubled.
  for (const ChoiceCase& c : std::vector<ChoiceCase>{{60, 0, {0, 30, 60, 120}},
                                                     {144, 90, {0, 30, 60, 90, 120, 144}},
                                                     {0, 45, {0, 30, 45, 60, 120}},
                                                     {120, 120, {0, 30, 60, 120}}}) {
    EXPECT_EQ(C::frameRateOptions(c.rate, c.current), c.options) << c.rate << " " << c.current;
  }
  EXPECT_EQ(C::frameRateLabel(0, 60), "Off");
  EXPECT_EQ(C::frameRateLabel(60, 60), "60 fps (your display)");
  EXPECT_EQ(C::frameRateLabel(60, 0), "60 fps");

  // Zero stands for all cores. With 8 cores the smaller choices are 1, 2, 4 and 6; a stored 16
  // stays in the list although the computer has fewer, so the picker can show what is set. With a
  // single core only 0 is left.
  EXPECT_EQ(C::coreChoices(8, 0), (std::vector<std::int64_t>{0, 1, 2, 4, 6}));
  EXPECT_EQ(C::coreChoices(8, 16), (std::vector<std::int64_t>{0, 1, 2, 4, 6, 16}));
  EXPECT_EQ(C::coreChoices(1, 0), (std::vector<std::int64_t>{0}));
  EXPECT_EQ(C::coreLabel(0, 8), "All 8");
  EXPECT_EQ(C::coreLabel(1, 8), "1 core");
  EXPECT_EQ(C::coreLabel(4, 8), "4 cores");
}

TEST(GameSettingChoicesTest, PlayedTimeReadsInWholeUnits) {
  // Units are cut off, not rounded: 150 seconds are two and a half minutes and read "2 minutes",
  // 7,140 seconds are 119 minutes and read "1 hour", and 10,740 seconds are 179 minutes and read
  // "2 hours".
  const std::vector<std::pair<double, std::string>> cases{
      {0, "Not played yet"}, {59, "Under a minute"}, {60, "1 minute"},  {150, "2 minutes"},
      {7140, "1 hour"},      {7200, "2 hours"},      {10740, "2 hours"}};
  for (const auto& [seconds, text] : cases)
    EXPECT_EQ(GameSettingChoices::playedText(seconds), text) << seconds;
}

TEST(GameSettingChoicesTest, ATextFieldCommitsOnlyAChangedTrimmedText) {
  namespace C = GameSettingChoices;
  // The text is trimmed before it is compared, so added spaces alone commit nothing. The last
  // argument says whether the field may be emptied: a title may not, while launch options may, and
  // then the empty text itself is the change.
  EXPECT_EQ(C::committedText("  Portal 2 ", "Portal 2", false), std::nullopt);
  EXPECT_EQ(C::committedText("", "Portal 2", false), std::nullopt);
  EXPECT_EQ(C::committedText("", "-windowed", true), "");
  EXPECT_EQ(C::committedText(" Portal \n", "Portal 2", false), "Portal");
}

TEST(SettingWordsTest, UpscalingNamesTheRenderSizeOnlyWithoutTheCanvas) {
  // Two-thirds of 2560 by 1600 is 1706.67 by 1066.67, and the sentence cuts both down. The spaces
  // around the × are no-break spaces; with ordinary ones the search would find nothing.
  const std::string quality = GameSettingCopy::upscalingExplanation(
      Upscaling::quality, false, Resolution{2560, 1600});
  EXPECT_NE(quality.find("about 1706\u00A0×\u00A01066, two-thirds of your display’s"),
            std::string::npos)
      << quality;
  // With no known display size there are no pixels to name, so the sentence keeps only the
  // fraction.
  const std::string unknown =
      GameSettingCopy::upscalingExplanation(Upscaling::performance, false, std::nullopt);
  EXPECT_NE(unknown.find("about half of your display’s"), std::string::npos) << unknown;
  const std::string canvas =
      GameSettingCopy::upscalingExplanation(Upscaling::quality, true, Resolution{2560, 1600});
  // The display's size is given here too, so it is the canvas flag that keeps the number out of
  // the text.
  EXPECT_EQ(canvas.find("1706"), std::string::npos);
  EXPECT_NE(GameSettingCopy::upscalingExplanation(Upscaling::off, false, std::nullopt)
                .find("Turn it on, then lower the resolution"),
            std::string::npos);
}

// The overlay and the capture rows speak of MangoHud, and say why they do nothing without it.
TEST(SettingWordsTest, TheHUDAndCaptureRowsSayWhenMangoHudIsMissing) {
  // An empty folder stands in for the file system's root, so the result doesn't depend on whether
  // the computer running the test has MangoHud.
  testing::TempDir dir;
  const std::string missing =
      " MangoHud isn’t installed on this computer, so nothing is drawn or recorded. Install the "
      "mangohud package to use this.";
  // The missing case has to run first. Both rounds share the folder, and the files written for the
  // second stay in it.
  for (const bool present : {false, true}) {
    if (present) {
      testing::writeFile(dir / "lib/x86_64-linux-gnu/mangohud/libMangoHud.so", "");
      testing::writeFile(dir / "lib/x86_64-linux-gnu/mangohud/libMangoHud_dlsym.so", "");
    }
    // The root is shared by the whole process. It is set only while the two texts are fetched and
    // is cleared before the checks, so a failed check can't leave it pointing at this folder for
    // other tests. The texts are copied into strings and stay valid afterwards.
    MangoHud::setRoot(dir.path());
    const std::string hud = GameSettingCopy::words(K::performanceHUD)->explanation;
    const std::string record = GameSettingCopy::words(K::recordPerformance)->explanation;
    MangoHud::setRoot(std::nullopt);
    SCOPED_TRACE(present ? "present" : "missing");
    EXPECT_TRUE(hud.starts_with("Shows frame rate, frame time and GPU use over the game, drawn "
                                "by MangoHud."))
        << hud;
    EXPECT_TRUE(record.starts_with("Next time you play, " + std::string(Brand::name)));
    // Compares two yes-or-no answers, so it fails both when the note is missing and when it shows
    // although MangoHud is there.
    EXPECT_EQ(hud.ends_with(missing), !present) << hud;
    EXPECT_EQ(record.ends_with(missing), !present) << record;
  }
}

TEST(SettingWordsTest, RiskAndLoaderTextsFallBackForAnEmptyTitleAndNoList) {
  using Risk = MetalFXUpscaling::Risk;
  // rfind with a start of 0 only looks at the beginning, so a result of 0 means that the text
  // starts with these words.
  EXPECT_EQ(GameSettingCopy::metalfxRisk("", Risk::antiCheat).rfind("This game uses", 0), 0u);
  EXPECT_EQ(GameSettingCopy::metalfxRisk("", Risk::unknown).rfind("If this game has", 0), 0u);
  // No list and an empty list differ: without a list there is no status line, while an empty one
  // says that no loader was found. The names come without their ending, and the text adds ".dll".
  EXPECT_EQ(GameSettingCopy::loaderStatus(std::nullopt), std::nullopt);
  EXPECT_EQ(GameSettingCopy::loaderStatus(std::vector<std::string>{"winhttp"}),
            "Found winhttp.dll in the game’s folder.");
  EXPECT_EQ(GameSettingCopy::loaderStatus(std::vector<std::string>{})->rfind("No loader file", 0),
            0u);
  // Some keys have no words here at all, so callers have to check the result before reading an
  // explanation.
  EXPECT_FALSE(GameSettingCopy::words(K::rawMouse));
  EXPECT_FALSE(GameSettingCopy::isExperimental(K::hideDX12));
  EXPECT_TRUE(GameSettingCopy::isExperimental(K::rawClicks));
}

TEST(GameSettingsSheetRulesTest, SteamOptionsThatForceAnotherRendererAreWarnedAbout) {
  // One line of Steam launch options, the state of the DirectX 12 switch, and the warning
  // expected, if any.
  struct Case {
    const char* options;
    bool tryDirectX12;
    std::optional<std::string> warning;
  };
  // The switch silences only the DirectX 12 warning: with it on, "-dx12" passes, but "-vulkan"
  // still warns. The matching option is quoted back as typed, and it is found wherever it stands
  // in the line, as in "-windowed -vulkan".
  const Case cases[] = {
      {"-dx12 -windowed", false,
       "With -dx12, the game uses DirectX 12 and may close soon after it opens. Ombrel runs "
       "games best with DirectX 11."},
      // Try DirectX 12 on: DirectX 12 switches are what the player asked for.
      {"-dx12 -windowed", true, std::nullopt},
      {"-windowed -vulkan", true,
       "With -vulkan, the game uses Vulkan and may close soon after it opens. Ombrel runs games "
       "best with DirectX 11."},
      {"-force-glcore45", false,
       "With -force-glcore45, the game uses OpenGL and may close soon after it opens. Ombrel runs "
       "games best with DirectX 11."},
      {"-dx11 -novid", false, std::nullopt},
      {"", false, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GameSettingsSheetRules::rendererWarning(c.options, c.tryDirectX12), c.warning)
        << c.options << (c.tryDirectX12 ? " (DirectX 12 on)" : "");
}

}  // namespace
}  // namespace ombrel
