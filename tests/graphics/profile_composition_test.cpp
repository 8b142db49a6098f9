/*
 * Checks the text of the engine profile that is composed from a base file and a list of games.
 * Most tests fill one input structure, compose the profile and compare the whole text or one
 * section of it. A game either has its entries merged into an existing section of the base or gets
 * a new section at the end. The last tests call the line helpers underneath directly: finding
 * sections, reading their entries and merging into them.
 */
#include "graphics/profile_composition.h"

#include <gtest/gtest.h>

#include "game_samples.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace ESC = EngineSettingsCompiler;
using testing::sampleGame;

// Sorted by key and without a final line break, because new sections end the composed text without
// one. Tests add the break where more text follows.
const char* const kDefaultsSorted =
    "d3d11.asyncPipelines = True\n"
    "d3d11.batchEncoderBootstrap = True\n"
    "d3d11.cacheShaderReflection = True\n"
    "d3d11.compactPipelineKeys = True\n"
    "d3d11.encodeTrims = True\n"
    "d3d11.filterRedundantState = True\n"
    "d3d11.shaderCacheReaders = 4\n"
    "d3d11.sharedDefaultConstantBuffers = True";

std::string baseProfile() {
  return testing::readFile(testing::sourceDir() / "tests/fixtures/graphics/base-profile.conf");
}

ESC::ProfileInputs inputs(std::vector<Game> games,
                          EngineFeatures features = EngineFeatures::none()) {
  ESC::ProfileInputs in;
  in.base = baseProfile();
  in.games = std::move(games);
  in.canvasWidth = 2560;
  in.canvasHeight = 1440;
  // Running on battery matters for games with capOnBattery: the limit of 144 in overwatch() comes
  // out as 60 in the first test.
  in.power.onBattery = true;
  in.features = std::move(features);
  return in;
}

Game overwatch() {
  Game game = sampleGame("overwatch", "Overwatch.exe");
  // The four options meet different ends: the first equals the base line and is not repeated, the
  // second replaces a default, and the last two do not reach the profile at all.
  game.settings.dxmt = {{"d3d11.asyncPipelines", "False"},
                        {"d3d11.encodeTrims", "False"},
                        {"dxgi.customDeviceId", "0x1234"},
                        {"d3d11.spaced", "a b"}};
  game.settings.frameRateLimit = 144;
  game.settings.capOnBattery = true;
  return game;
}

Game shooter() {
  Game game = sampleGame("shooter", "Shooter.exe");
  // Two spellings of one program. With case-sensitive section names each needs its own section,
  // otherwise one of them would run without the settings.
  game.processNames = {"Shooter.exe", "shooter.exe"};
  return game;
}

TEST(ProfileComposition, MergesAnExistingSectionAndAppendsNewOnesPerSpelling) {
  // An empty fixture would make the long comparison below fail in a confusing way, so it is ruled
  // out first.
  ASSERT_FALSE(baseProfile().empty());
  // New entries go after the last line of [Overwatch.exe] and before the blank line that ends it:
  // the defaults first, then the player's option, then the frame rate. The line that starts with
  // "#" is carried along as it stands.
  const std::string expected = std::string() +
                               "# The engine's base profile, as its config/dxmt.conf ships it\n"
                               "dxgi.fullscreenCanvasWidth = 2560\n"
                               "[Overwatch.exe]\n"
                               "d3d11.asyncPipelines = False\n"
                               "dxgi.fullscreenCanvasWidth = 2560\n"
                               "dxgi.fullscreenCanvasHeight = 1440\n"
                               "#dxgi.fullscreenCanvasWidth = 100\n"
                               "d3d11.batchEncoderBootstrap = True\n"
                               "d3d11.cacheShaderReflection = True\n"
                               "d3d11.compactPipelineKeys = True\n"
                               "d3d11.filterRedundantState = True\n"
                               "d3d11.shaderCacheReaders = 4\n"
                               "d3d11.sharedDefaultConstantBuffers = True\n"
                               "d3d11.encodeTrims = False\n"
                               "d3d11.preferredMaxFrameRate = 60\n"
                               "\n"
                               "[shooter.exe]\n"
                               "d3d11.preferredMaxFrameRate = 90\n"
                               "\n"
                               "\n"
                               "[Shooter.exe]\n" +
                               kDefaultsSorted +
                               "\n"
                               "\n"
                               "[shooter.exe]\n" +
                               kDefaultsSorted;
  EXPECT_EQ(ESC::profileLines(inputs({overwatch(), shooter()})), expected);
}

TEST(ProfileComposition, CaseInsensitiveEnginesMatchTheBaseSection) {
  const std::string text =
      ESC::profileLines(inputs({shooter()}, EngineFeatures({"case-insensitive-config"})));
  // Both spellings now match the base's [shooter.exe], so the defaults are merged there once and
  // no section is added. The base's frame rate of 90 stays.
  const std::string expected = std::string() +
                               "# The engine's base profile, as its config/dxmt.conf ships it\n"
                               "dxgi.fullscreenCanvasWidth = 2560\n"
                               "[Overwatch.exe]\n"
                               "d3d11.asyncPipelines = False\n"
                               "dxgi.fullscreenCanvasWidth = 2560\n"
                               "dxgi.fullscreenCanvasHeight = 1440\n"
                               "#dxgi.fullscreenCanvasWidth = 100\n"
                               "\n"
                               "[shooter.exe]\n"
                               "d3d11.preferredMaxFrameRate = 90\n" +
                               kDefaultsSorted + "\n";
  EXPECT_EQ(text, expected);
}

TEST(ProfileComposition, AnEmptyBaseIsOneEmptyLine) {
  ESC::ProfileInputs in = inputs({sampleGame("g", "Game.exe")});
  // The empty base counts as one empty line, then come a blank separator and the header, which
  // makes the two line breaks at the start.
  in.base = "";
  EXPECT_EQ(ESC::profileLines(in), std::string("\n\n[Game.exe]\n") + kDefaultsSorted);
}

TEST(ProfileComposition, FirstGameWinsAndBadNamesBlockNothing) {
  // A slash is not allowed in a section name, so this game is skipped together with its limit of
  // 30. The next game then claims "Game.exe" with 50, and the third one's 70 is dropped.
  Game slash = sampleGame("slash", "bin/Game.exe");
  slash.settings.frameRateLimit = 30;
  Game first = sampleGame("first", "Game.exe");
  first.settings.frameRateLimit = 50;
  Game second = sampleGame("second", "Game.exe");
  second.settings.frameRateLimit = 70;
  ESC::ProfileInputs in = inputs({slash, first, second});
  in.base = "";
  in.includeDefaults = false;
  EXPECT_EQ(ESC::profileLines(in), "\n\n[Game.exe]\nd3d11.preferredMaxFrameRate = 50");
}

TEST(ProfileComposition, ExistingSectionRules) {
  // Cuts from the header to the first blank line. Without a blank line the rest of the text is
  // returned; without the header substr throws, and the test fails.
  const auto section = [](const std::string& text) {
    const std::size_t start = text.find("[Overwatch.exe]");
    return text.substr(start, text.find("\n\n", start) - start);
  };
  // A player option equal to the base line is not repeated; a different one replaces it in
  // place; with an engine section of "merge" every accepted option is written.
  Game game = sampleGame("overwatch", "Overwatch.exe");
  game.settings.dxmt = {{"d3d11.asyncPipelines", "True"}};
  ESC::ProfileInputs in = inputs({game});
  in.includeDefaults = false;
  EXPECT_EQ(section(ESC::profileLines(in)),
            "[Overwatch.exe]\n"
            "d3d11.asyncPipelines = True\n"
            "dxgi.fullscreenCanvasWidth = 2560\n"
            "dxgi.fullscreenCanvasHeight = 1440\n"
            "#dxgi.fullscreenCanvasWidth = 100");

  // Where the profile's own default is the player's value, the base line stays.
  game.profile = TuningProfile{};
  game.profile->defaults.dxmt = {{"d3d11.asyncPipelines", "True"}};
  // The inputs hold a copy of the game, so it must be assigned again after each change or the old
  // settings would be composed.
  in.games = {game};
  EXPECT_NE(section(ESC::profileLines(in)).find("d3d11.asyncPipelines = False"), std::string::npos);
  game.settings.dxmt = {{"d3d11.asyncPipelines", "False"}};
  game.profile->engineSection = "merge";
  in.games = {game};
  EXPECT_EQ(section(ESC::profileLines(in)),
            "[Overwatch.exe]\n"
            "d3d11.asyncPipelines = False\n"
            "dxgi.fullscreenCanvasWidth = 2560\n"
            "dxgi.fullscreenCanvasHeight = 1440\n"
            "#dxgi.fullscreenCanvasWidth = 100")
      << "merged in place, equal or not";
}

TEST(ProfileComposition, CanvasKeysOnlyWhereTheBaseSectionHasThem) {
  Game overwatchGame = sampleGame("overwatch", "Overwatch.exe");
  // The canvas of 1920 by 1200 is halved by the performance mode, which gives the 960 by 600
  // expected below.
  overwatchGame.settings.canvasSize = "1920x1200";
  overwatchGame.settings.upscaling = Upscaling::performance;
  Game shooterGame = sampleGame("shooter", "shooter.exe");
  shooterGame.settings.canvasSize = "1920x1200";
  shooterGame.settings.upscaling = Upscaling::performance;
  ESC::ProfileInputs in = inputs({overwatchGame, shooterGame}, EngineFeatures({"metalfx"}));
  in.includeDefaults = false;
  const std::string text = ESC::profileLines(in);
  EXPECT_NE(text.find("[Overwatch.exe]\nd3d11.asyncPipelines = False\n"
                      "dxgi.fullscreenCanvasWidth = 960\ndxgi.fullscreenCanvasHeight = 600\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("nativeFullscreen"), std::string::npos);
  // The check must start at this section, because the Overwatch section before it does contain
  // canvas keys.
  const std::string shooterPart = text.substr(text.find("[shooter.exe]"));
  EXPECT_EQ(shooterPart.find("fullscreenCanvas"), std::string::npos) << shooterPart;
  EXPECT_NE(shooterPart.find("d3d11.metalSpatialUpscaleFactor = 2.0"), std::string::npos);
}

TEST(ProfileComposition, FrameGenerationNeedsNoKnownAntiCheat) {
  Game game = sampleGame("g", "Game.exe");
  // The setting stays on throughout. With no anti-cheat known the key is written; once the report
  // names one, the key is left out and no error is raised.
  game.settings.frameGeneration = true;
  ESC::ProfileInputs in = inputs({game}, EngineFeatures({"frame-generation-experimental"}));
  in.base = "";
  EXPECT_NE(ESC::profileLines(in).find("dxgi.frameGeneration = 2"), std::string::npos);
  game.compat = CompatReport();
  game.compat->antiCheats = {AntiCheat::easyAntiCheat()};
  in.games = {game};
  EXPECT_EQ(ESC::profileLines(in).find("frameGeneration"), std::string::npos);
}

TEST(ProfileComposition, MetalFXKeysOnlyWhenEveryGameOfTheProgramAgrees) {
  Game wilds = sampleGame("steam:2246340", "MonsterHunterWilds.exe");
  wilds.steamAppID = 2246340;
  wilds.settings.metalfxDLSS = true;
  // Differs from the first program name only in case and has the setting off. That is enough to
  // drop the keys, even though this engine lacks the case-insensitive feature.
  Game other = sampleGame("other", "monsterhunterwilds.exe");
  ESC::ProfileInputs in = inputs({wilds}, EngineFeatures({"metalfx-dlss-experimental"}));
  in.base = "";
  EXPECT_NE(ESC::profileLines(in).find("dxgi.metalfxDLSS = True"), std::string::npos);
  in.games = {wilds, other};
  EXPECT_EQ(ESC::profileLines(in).find("metalfxDLSS"), std::string::npos);
}

TEST(ProfileComposition, LineRules) {
  // Each line tests one reading rule: space around names, repeated equals signs, a comment, a key
  // without a value and empty brackets, which do not count as a section.
  const std::vector<std::string> lines = {
      "top = 1",   "[A.exe]",     " a = 1",    "==b==2", "#c = 3",
      "novalue =", "  [B.exe]  ", "b = x = y", "[]"};
  EXPECT_EQ(ESC::sectionNames(lines), (std::vector<std::string>{"A.exe", "B.exe"}));
  // The range is half open: it starts after the header at index 1 and stops at the next header,
  // index 6.
  EXPECT_EQ(ESC::sectionRange("A.exe", lines), std::make_pair(std::size_t{2}, std::size_t{6}));
  EXPECT_EQ(ESC::sectionRange("a.exe", lines), std::nullopt);
  // In "==b==2" the leading signs are skipped and the first one after the key splits the line,
  // which leaves "=2" as the value. The comment and the key without a value yield no entry.
  EXPECT_EQ(ESC::existingEntries("A.exe", lines), (ESC::Entries{{"a", "1"}, {"b", "=2"}}));
  EXPECT_EQ(ESC::existingEntries("B.exe", lines), (ESC::Entries{{"b", "x = y"}}));
  // Brackets, equals signs, slashes and control characters are refused, as is the empty name. A
  // space within the name is fine, as the last check shows.
  for (const char* bad : {"", "a[b", "a]b", "a=b", "a\\b", "a/b", "a\tb"}) {
    EXPECT_FALSE(ESC::isSectionName(bad)) << bad;
  }
  EXPECT_TRUE(ESC::isSectionName("Game Name.exe"));
}

TEST(ProfileComposition, MergeKeepsTrailingBlankLinesAfterTheEntries) {
  std::vector<std::string> lines = {"[A.exe]", "b = 1", "", "", "[B.exe]"};
  // The known key "b" is replaced where it stands. The new key "a" goes after the last line that
  // is not blank, so the gap before [B.exe] is kept.
  ESC::merge({{"a", "2"}, {"b", "3"}}, "A.exe", lines);
  EXPECT_EQ(lines, (std::vector<std::string>{"[A.exe]", "b = 3", "a = 2", "", "", "[B.exe]"}));
  std::vector<std::string> empty = {"[A.exe]", ""};
  ESC::merge({{"a", "1"}}, "A.exe", empty);
  EXPECT_EQ(empty, (std::vector<std::string>{"[A.exe]", "a = 1", ""}));
  // Merging into a section that does not exist changes nothing and does not create it, so the
  // caller has to add the section itself.
  ESC::merge({{"a", "1"}}, "Missing.exe", empty);
  EXPECT_EQ(empty.size(), 3u);
}

}  // namespace
}  // namespace ombrel
