/*
 * Checks what the main button offers in couch mode, where there is no keyboard or mouse. A game's
 * own action is either run as it is, replaced by a note that it needs the computer, or turned into
 * nothing. For a game in trouble, its issue is looked up by id, and the issue's recovery decides
 * both the button and the headline.
 */
#include "controllers/couch_primary.h"

#include <gtest/gtest.h>

namespace ombrel {
namespace {

using Kind = PrimaryAction::Kind;

TEST(CouchPrimaryTest, FromTheGamesAction) {
  struct Case {
    PrimaryAction action;
    CouchPrimary primary;
    const char* title;
  };
  // NeedsMac carries the label the caller passes in, while the title is derived from the action. A
  // disabled action has nothing to press but keeps its reason as the title.
  const Case cases[] = {
      {PrimaryAction::play(), {CouchPrimary::Run{PrimaryAction::play()}}, "Play"},
      {PrimaryAction::showGame(), {CouchPrimary::Run{PrimaryAction::showGame()}}, "Show Game"},
      {PrimaryAction::setUpStore(Store::steam), {CouchPrimary::NeedsMac{"label"}}, "Set Up Steam"},
      {PrimaryAction::install(), {CouchPrimary::NeedsMac{"label"}}, "Install"},
      {PrimaryAction::bringOver(), {CouchPrimary::NeedsMac{"label"}}, "Bring It Over"},
      {PrimaryAction::locate(), {CouchPrimary::NeedsMac{"label"}}, "Locate…"},
      {PrimaryAction::disabled("Checking…"), CouchPrimary::none(), "Checking…"},
      {PrimaryAction::none(), CouchPrimary::none(), ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CouchPrimary::of(c.action, "label"), c.primary) << c.title;
    EXPECT_EQ(CouchPrimaries::couchTitle(c.action), c.title);
  }
  EXPECT_EQ(CouchPrimary::needsKeyboardText("Set Up Steam"),
            "Set Up Steam needs a keyboard and mouse. Exit Couch Mode to continue.");
  EXPECT_TRUE((CouchPrimary{CouchPrimary::Recover{"i", "Try Again"}}.worksHere()));
  EXPECT_FALSE((CouchPrimary{CouchPrimary::NeedsMac{"x"}}.worksHere()));
}

// The message holds two sentences on purpose, and the fixed id is what the game's state must refer
// to below.
Issue issue(Recovery recovery) {
  Issue made;
  made.id = "issue-1";
  made.title = "The game stopped";
  made.message = "It closed at once. Try again.";
  made.recovery = std::move(recovery);
  return made;
}

TEST(CouchAttentionTest, RecoveriesThatWorkFromTheCouch) {
  Issue retry = issue(Recovery::of(Recovery::Kind::tryAgain));
  EXPECT_EQ(CouchAttention::primary(retry, false),
            (CouchPrimary{CouchPrimary::Recover{"issue-1", "Try Again"}}));
  EXPECT_EQ(CouchAttention::headline(retry, false), "The game stopped");

  Issue repair = issue(Recovery::of(Recovery::Kind::repairEngine));
  EXPECT_TRUE(CouchAttention::primary(repair, false).has_value());
  // The same recovery is refused when the flag is true, and the headline changes with it: the
  // prefix appears when a recovery exists but cannot be done from here.
  EXPECT_EQ(CouchAttention::primary(repair, true), std::nullopt);
  EXPECT_EQ(CouchAttention::headline(repair, true), "Needs your computer: The game stopped");

  Issue reveal = issue(Recovery::forGame(Recovery::Kind::showInFinder, "g"));
  EXPECT_EQ(CouchAttention::primary(reveal, false), std::nullopt);
  EXPECT_EQ(CouchAttention::headline(reveal, false), "Needs your computer: The game stopped");

  // Nothing to press: the title alone.
  Issue bare = issue(Recovery::of(Recovery::Kind::none));
  EXPECT_EQ(CouchAttention::headline(bare, false), "The game stopped");
}

TEST(CouchAttentionTest, FindsTheGamesIssueAndItsFirstSentence) {
  GameItem game;
  game.state = GameState::needsAttention("issue-1");
  std::vector<Issue> issues{issue(Recovery::of(Recovery::Kind::tryAgain))};
  ASSERT_NE(CouchAttention::issue(game, issues), nullptr);
  EXPECT_EQ(CouchAttention::issue(game, issues)->id, "issue-1");
  // An id that matches no issue gives null, as does a game whose state is not needsAttention, so
  // callers must check the pointer.
  game.state = GameState::needsAttention("other");
  EXPECT_EQ(CouchAttention::issue(game, issues), nullptr);
  game.state = GameState::installed();
  EXPECT_EQ(CouchAttention::issue(game, issues), nullptr);

  // Cuts after the first sentence and keeps its period. Text without a second sentence, or with
  // nothing but whitespace, comes back unchanged.
  EXPECT_EQ(CouchAttention::detail("It closed at once. Try again."), "It closed at once.");
  EXPECT_EQ(CouchAttention::detail("  \n "), "  \n ");
  EXPECT_EQ(CouchAttention::detail("One sentence only"), "One sentence only");
}

}  // namespace
}  // namespace ombrel
