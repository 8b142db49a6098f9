/*
 * Covers GameState, a value holding one of several cases, some with a payload. The tests check
 * which cases count as installed, that case and payload both take part in equality and hashing,
 * and that progress fractions are brought into the range 0 to 1 when a state is made. The last
 * test follows the texts for a game without a window through the shared Localizer, first in
 * English and then with a translation table put in its place.
 */
#include "core/game_state.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>

#include "core/localizer.h"

namespace ombrel {
namespace {

TEST(GameState, OnlyStatesWithTheGameOnDiskCountAsInstalled) {
  // Waiting for the store counts as installed while a store that is not set up does not, and a
  // download or import under way does not count yet. A new case needs a row here, since nothing
  // checks that the list is complete.
  const std::pair<GameState, bool> cases[] = {
      {GameState::storeNotSetUp(Store::steam), false},
      {GameState::notInstalled(), false},
      {GameState::inCrossOver(), false},
      {GameState::downloading(0.5), false},
      {GameState::importing(std::nullopt), false},
      {GameState::installed(), true},
      {GameState::waitingForStore(Store::battlenet), true},
      {GameState::starting(LaunchProgress{}), true},
      {GameState::playing(Date{0}), true},
      {GameState::needsAttention("gameClosedAtStart@game:x"), true},
      {GameState::missing(), false},
  };
  for (const auto& [state, installed] : cases)
    EXPECT_EQ(state.isInstalled(), installed) << state.value.index();
}

TEST(GameState, CasesAndPayloadsTakePartInEquality) {
  // The payloads are equal here, so the case alone has to make the difference.
  EXPECT_NE(GameState::downloading(0.5), GameState::importing(0.5));
  EXPECT_NE(GameState::downloading(0.5), GameState::downloading(0.6));
  // Unknown progress is not the same as progress of zero.
  EXPECT_NE(GameState::downloading(std::nullopt), GameState::downloading(0));
  EXPECT_NE(GameState::storeNotSetUp(Store::steam), GameState::waitingForStore(Store::steam));
  EXPECT_NE(GameState::needsAttention("a"), GameState::needsAttention("b"));
  LaunchProgress later;
  later.requestSent = true;
  EXPECT_NE(GameState::starting(LaunchProgress{}), GameState::starting(later));
  // Both are the starting case; the hash has to reach into LaunchProgress to tell them apart.
  EXPECT_NE(std::hash<GameState>{}(GameState::starting(LaunchProgress{})),
            std::hash<GameState>{}(GameState::starting(later)));
  EXPECT_NE(std::hash<GameState>{}(GameState::notInstalled()),
            std::hash<GameState>{}(GameState::installed()));
}

// A NaN never equals itself, so a state holding one would make every rebuilt snapshot
// differ from the published one.
TEST(GameState, FractionsThatAreNoNumberOrOutOfRangeAreMadeSafe) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double given;
    double kept;
  };
  // NaN becomes 0 and everything else is clamped: 1.5 and infinity give 1, -0.2 and negative
  // infinity give 0, and 0.25 is kept. A plain clamp would let NaN through, because its
  // comparisons are false.
  for (const Case& c :
       {Case{nan, 0}, Case{inf, 1}, Case{-inf, 0}, Case{1.5, 1}, Case{-0.2, 0}, Case{0.25, 0.25}}) {
    const GameState downloading = GameState::downloading(c.given);
    EXPECT_EQ(downloading, GameState::downloading(c.given)) << c.given;
    EXPECT_EQ(downloading.as<GameState::Downloading>()->fraction, c.kept) << c.given;
    EXPECT_EQ(GameState::importing(c.given).as<GameState::Importing>()->fraction, c.kept);
  }
  // No fraction stays no fraction and is not turned into 0.
  EXPECT_FALSE(GameState::importing(std::nullopt).as<GameState::Importing>()->fraction);
}

// Looks texts up in a table and returns the key itself when there is no entry, so untranslated
// texts stay English. The second argument is ignored.
struct Translations final : Localizer {
  std::map<std::string, std::string> table;
  std::string localized(std::string_view key, std::string_view) const override {
    auto found = table.find(std::string(key));
    return found == table.end() ? std::string(key) : found->second;
  }
};

TEST(GameState, WindowlessTextsNameTheGameAndAreTranslated) {
  EXPECT_EQ(GameState::windowlessText(), "Running without a window");
  EXPECT_EQ(GameState::noWindowText(), "No window");
  EXPECT_EQ(GameState::windowlessDetail("Portal 2"),
            "Portal 2 hasn’t shown a window for a few minutes and may be stuck. Play time isn’t "
            "counted. If it doesn’t come back, stop it.");

  auto german = std::make_shared<Translations>();
  // The keys must match the English texts character for character, curly apostrophes included;
  // otherwise the lookup falls back to the English text.
  german->table = {
      {"No window", "Kein Fenster"},
      {"%@ hasn’t shown a window for a few minutes and may be stuck. Play time isn’t counted. "
       "If it doesn’t come back, stop it.",
       "%@ zeigt kein Fenster."}};
  // Installed after the English checks above, which expect the untranslated texts.
  const auto use = Localizer::sharedHolder().override(german);
  EXPECT_EQ(GameState::noWindowText(), "Kein Fenster");
  // The name is put in after translation: the key holds %@, so one entry serves every game.
  EXPECT_EQ(GameState::windowlessDetail("Portal 2"), "Portal 2 zeigt kein Fenster.");
}

}  // namespace
}  // namespace ombrel
