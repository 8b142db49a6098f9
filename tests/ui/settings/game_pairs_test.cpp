// The Advanced tab's key-value editors refuse what the engine would drop, with a sentence that
// says what is allowed, and write nothing for a refused pair.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/brand.h"
#include "ui/settings/setting_words.h"

namespace ombrel {
namespace {

using Kind = GamePairs::Kind;

// The tests compare whole sentences, so a change to the wording or to the list of prefixes has to
// be made here too.
const std::string nameRule =
    "Use a name that starts with DXMT_, MTL_, WINEMAC_, WINE_ or ROSETTA_ (capitals, digits and "
    "_), or WINEDLLOVERRIDES or WINEDEBUG.";
// Applies to environment values only, which may be empty and may hold spaces and shell characters.
const std::string valueRule = "Use one line of at most 1,024 characters.";
const std::string keyRule =
    "Use a key that starts with d3d11., d3d10., dxgi. or dxmt., then letters or digits.";
// The stricter rule for the values of DXMT options: at least one character, and no spaces.
const std::string plainRule = "Use 1 to 64 letters, digits, dots, dashes or underscores.";

// One pair as a player might type it, untrimmed, with the sentence expected back. The label
// becomes the end of the test's name and must be unique in the table.
struct PairCase {
  const char* label;
  Kind kind;
  std::string name;
  std::string value;
  // None: accepted.
  std::optional<std::string> problem;
};

class PairCheckTest : public ::testing::TestWithParam<PairCase> {};

TEST_P(PairCheckTest, RefusesWithTheRuleOrStoresTheTrimmedPair) {
  const PairCase& c = GetParam();
  // A pair that is already there shows that add returns the whole map with the new pair in it, not
  // just the new pair. Writing only the new one would lose WINE_KEEP.
  const StringMap before{{"WINE_KEEP", "1"}};
  const GamePairs::Added added = GamePairs::add(c.kind, before, c.name, c.value);
  EXPECT_EQ(added.problem, c.problem);
  if (c.problem) {
    // Nothing is written for a refused pair.
    EXPECT_FALSE(added.write.has_value());
    return;
  }
  ASSERT_TRUE(added.write.has_value());
  // get_if gives null when the value holds some other kind than pairs, so the pointer is checked
  // before it is used.
  const auto* pairs = std::get_if<StringMap>(&added.write->value);
  ASSERT_NE(pairs, nullptr);
  const std::string name = GamePairs::trimmed(c.name);
  ASSERT_TRUE(pairs->contains(name));
  // Name and value are both compared in trimmed form: "  WINE_X " is stored under "WINE_X", and a
  // value with tabs at its ends is stored without them.
  EXPECT_EQ(pairs->at(name), GamePairs::trimmed(c.value));
  EXPECT_EQ(pairs->at("WINE_KEEP"), "1");
}

// The limits are tried on both sides: 1,024 characters pass and 1,025 fail for the environment, 64
// pass and 65 fail for an option. Trimming comes before the check, so tabs at the ends are
// accepted while a tab inside is refused. An empty value is fine for the environment but not for
// an option. Reserved names get a sentence that names them, even those that start with WINE,
// instead of the general rule.
INSTANTIATE_TEST_SUITE_P(
    Rules, PairCheckTest,
    ::testing::Values(
        PairCase{"ReservedNameNamesItself", Kind::environment, "PATH", "/bin",
                 "PATH belongs to the game’s environment and can’t be changed here."},
        PairCase{"ReservedWinePrefix", Kind::environment, "WINEPREFIX", "/x",
                 "WINEPREFIX belongs to the game’s environment and can’t be changed here."},
        PairCase{"ReservedSync", Kind::environment, "WINEESYNC", "1",
                 "WINEESYNC belongs to the game’s environment and can’t be changed here."},
        PairCase{"WineDebugIsAllowed", Kind::environment, "WINEDEBUG", "-all", std::nullopt},
        PairCase{"OverridesAreAllowed", Kind::environment, "WINEDLLOVERRIDES", "winhttp=n,b",
                 std::nullopt},
        PairCase{"EachPrefixIsAllowed", Kind::environment, "ROSETTA_ADVERTISE_AVX", "1",
                 std::nullopt},
        PairCase{"MetalPrefix", Kind::environment, "MTL_HUD_ENABLED", "1", std::nullopt},
        PairCase{"PrefixAloneIsRefused", Kind::environment, "DXMT_", "1", nameRule},
        PairCase{"SmallLettersAreRefused", Kind::environment, "dxmt_log", "1", nameRule},
        PairCase{"SmallLetterAfterThePrefix", Kind::environment, "DXMT_Log", "1", nameRule},
        PairCase{"OtherNamesAreRefused", Kind::environment, "LD_PRELOAD", "/tmp/x.so", nameRule},
        PairCase{"LongestValue", Kind::environment, "WINE_X", std::string(1024, 'a'),
                 std::nullopt},
        PairCase{"ValueOneTooLong", Kind::environment, "WINE_X", std::string(1025, 'a'),
                 valueRule},
        PairCase{"EmptyValueIsKept", Kind::environment, "WINE_X", "", std::nullopt},
        PairCase{"TabInsideTheValue", Kind::environment, "WINE_X", "a\tb", valueRule},
        PairCase{"LineBreakInsideTheValue", Kind::environment, "WINE_X", "a\nb", valueRule},
        PairCase{"TabsAtTheEndsAreTrimmed", Kind::environment, "WINE_X", "\tab\t", std::nullopt},
        PairCase{"SpacesAroundTheName", Kind::environment, "  WINE_X ", "1", std::nullopt},
        PairCase{"ShellWordsAreJustAValue", Kind::environment, "WINE_X", "$(rm -rf ~); echo",
                 std::nullopt},
        PairCase{"OptionKey", Kind::dxmt, "d3d11.preferredMaxFrameRate", "60", std::nullopt},
        PairCase{"EveryOptionPrefix", Kind::dxmt, "dxgi.customVendorId", "10de", std::nullopt},
        PairCase{"OptionPrefixAlone", Kind::dxmt, "d3d11.", "1", keyRule},
        PairCase{"UnderscoreAfterThePrefix", Kind::dxmt, "d3d11.max_rate", "1", keyRule},
        PairCase{"PrefixInCapitals", Kind::dxmt, "D3D11.rate", "1", keyRule},
        PairCase{"SectionBreakInTheKey", Kind::dxmt, "dxmt.a]\n[b", "1", keyRule},
        PairCase{"EmptyOptionValue", Kind::dxmt, "dxmt.rate", "", plainRule},
        PairCase{"SpaceInsideTheOptionValue", Kind::dxmt, "dxmt.rate", "a b", plainRule},
        PairCase{"OptionValueTooLong", Kind::dxmt, "dxmt.rate", std::string(65, 'a'), plainRule},
        PairCase{"LongestOptionValue", Kind::dxmt, "dxmt.rate", std::string(64, 'a'),
                 std::nullopt}),
    [](const auto& param) { return std::string(param.param.label); });

// The third outcome of add, beside a write and a problem: the name is " \t", nothing is left after
// trimming, and both results stay empty. A caller can't take a missing problem to mean that there
// is something to write.
TEST(GamePairsTest, AnEmptyNameIsNoErrorAndWritesNothing) {
  const GamePairs::Added added = GamePairs::add(Kind::environment, {}, " \t", "1");
  EXPECT_FALSE(added.write.has_value());
  EXPECT_FALSE(added.problem.has_value());
}

TEST(GamePairsTest, AddingAPresentNameReplacesItsValue) {
  const GamePairs::Added added =
      GamePairs::add(Kind::environment, {{"WINE_X", "1"}}, "WINE_X", "2");
  ASSERT_TRUE(added.write.has_value());
  // The whole map is compared, so a second entry or a kept "1" would fail.
  EXPECT_EQ(*added.write, GameSettingValue::pairs({{"WINE_X", "2"}}));
}

TEST(GamePairsTest, RemovingTheLastPairReturnsToTheProfile) {
  // An emptied map isn't written as empty pairs. It becomes useDefault, which hands the setting
  // back to the profile; with a second pair left, that pair is written instead.
  EXPECT_EQ(GamePairs::removing({{"WINE_X", "1"}}, "WINE_X"), GameSettingValue::useDefault());
  EXPECT_EQ(GamePairs::removing({{"WINE_X", "1"}, {"WINE_Y", "2"}}, "WINE_X"),
            GameSettingValue::pairs({{"WINE_Y", "2"}}));
}

TEST(GamePairsTest, TheProfileLineListsTheProfilesPairsByName) {
  GameSettingsSnapshot snapshot;
  // The pairs are given with b before a and have to read a before b. They are set as defaults and
  // not as values, since the line is about the profile only.
  snapshot.defaults[GameSettingKey::dxmt] =
      GameSettingValue::pairs({{"dxmt.b", "2"}, {"dxmt.a", "1"}});
  EXPECT_EQ(GamePairs::profileLine(snapshot, Kind::dxmt),
            std::string("Set by ") + Brand::name + ": dxmt.a = 1, dxmt.b = 2");
  // The profile sets nothing for the environment, so there is no line at all rather than a heading
  // with nothing after it.
  EXPECT_EQ(GamePairs::profileLine(snapshot, Kind::environment), std::nullopt);
}

}  // namespace
}  // namespace ombrel
