/*
 * Groups small checks on three unrelated values: memory size in gigabytes, the online fact shown
 * for a tuning profile, and the way phrases follow the app's language. The first two are plain
 * functions of their input, while the phrase test swaps the shared localisations partway through,
 * so its order of steps matters.
 */
#include <gtest/gtest.h>

#include "core/app_language.h"
#include "core/app_phrase.h"
#include "core/mac_check.h"
#include "core/profile_facts.h"

namespace ombrel {
namespace {

TEST(MacCheckProbe, GigabytesRoundHalvesUp) {
  constexpr std::uint64_t gib = std::uint64_t{1} << 30;
  EXPECT_EQ(MacCheckProbe::gigabytes(0), 0);
  EXPECT_EQ(MacCheckProbe::gigabytes(8 * gib), 8);
  EXPECT_EQ(MacCheckProbe::gigabytes(static_cast<std::uint64_t>(12.4 * gib)), 12);
  // Exactly half a gigabyte more rounds up to 13, and one byte less stays at 12, which fixes the
  // boundary to the byte.
  EXPECT_EQ(MacCheckProbe::gigabytes(12 * gib + gib / 2), 13);
  EXPECT_EQ(MacCheckProbe::gigabytes(12 * gib + gib / 2 - 1), 12);
  // 2^64 - 1 bytes rounds up to 2^34 gigabytes. Adding half a gigabyte before dividing would wrap
  // around and give 0, so the rounding has to work on the remainder.
  EXPECT_EQ(MacCheckProbe::gigabytes(UINT64_MAX), 17179869184) << "no overflow";
}

TEST(ProfileFacts, OnlineFactsByOnlinePlay) {
  // Play that works or is unknown gives no fact, even when the profile has a line. Otherwise the
  // profile's own line wins, then a sentence naming the anti-cheat, then a general one.
  struct Case {
    OnlinePlay online;
    std::optional<std::string> line;
    std::optional<std::string> antiCheat;
    std::optional<ProfileFacts::Fact> expected;
  };
  const Case cases[] = {
      {OnlinePlay::works, "ignored", std::nullopt, std::nullopt},
      {OnlinePlay::unknown, "ignored", std::nullopt, std::nullopt},
      {OnlinePlay::singlePlayerOnly, "Own line.", "BattlEye",
       ProfileFacts::Fact{"Single-player only", "Own line."}},
      {OnlinePlay::singlePlayerOnly, std::nullopt, "BattlEye",
       ProfileFacts::Fact{"Single-player only",
                          "Online uses BattlEye, which doesn’t work under Wine here. Single-player "
                          "works."}},
      {OnlinePlay::singlePlayerOnly, std::nullopt, std::nullopt,
       ProfileFacts::Fact{"Single-player only",
                          "Online uses an anti-cheat, which doesn’t work under Wine here. "
                          "Single-player works."}},
      {OnlinePlay::mayBreak, "Own line.", std::nullopt,
       ProfileFacts::Fact{"May break after a patch", "Own line."}},
      {OnlinePlay::mayBreak, std::nullopt, "XIGNCODE3",
       ProfileFacts::Fact{"May break after a patch",
                          "XIGNCODE3 runs on Linux today, but a game patch can stop it until the "
                          "next one."}},
      {OnlinePlay::mayBreak, std::nullopt, std::nullopt,
       ProfileFacts::Fact{"May break after a patch",
                          "Its anti-cheat runs on Linux today, but a game patch can stop it "
                          "until the next one."}},
  };
  for (const Case& c : cases) {
    TuningProfile profile;
    profile.online = c.online;
    profile.onlineLine = c.line;
    profile.antiCheat = c.antiCheat;
    EXPECT_EQ(ProfileFacts::online(profile), c.expected) << rawValue(c.online);
  }
}

TEST(AppPhrase, FollowsTheAppsLocalisations) {
  EXPECT_EQ(Phrase::appLocale(), std::nullopt);
  EXPECT_EQ(Phrase::joinSentences({"A.", "", "B."}), "A. B.");
  // From here to the end of the test the app counts as Japanese, so the checks above must come
  // first. Sentences then join without a space; the empty one is dropped in both languages.
  Shared<const AppLocalizations>::Override japanese(
      AppLocalizations::sharedHolder(),
      std::make_shared<const FixedAppLocalizations>(std::vector<std::string>{"ja"}));
  EXPECT_EQ(Phrase::appLocale(), "ja");
  EXPECT_EQ(Phrase::joinSentences({"A.", "", "B."}), "A.B.");
}

}  // namespace
}  // namespace ombrel
