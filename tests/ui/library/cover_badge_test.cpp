/*
 * Checks what a game's cover shows and what assistive technology is told about the same game.
 * Small builders make a GameItem in one state, and wrappers such as closing and windowless stack
 * further facts on it. The parameterized suites pass these items to CoverStatus, CoverBadge and
 * CoverAccessibility and compare whole values, so a changed word, tone or symbol name fails the
 * row that holds it. The plain tests cover the grid's pill, the room a badge takes and the
 * clamping of percentages.
 */
#include "ui/library/cover_badge.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <utility>

#include "core/game_item.h"

namespace ombrel {
namespace {

// Serves the kinds that need nothing but the kind itself; setUpStore and disabled carry a value,
// so the rows below use their own factories.
PrimaryAction action(PrimaryAction::Kind kind) {
  PrimaryAction made;
  made.kind = kind;
  return made;
}

template <class Case>
requires requires(const Case& c) { std::string(c.name); }
// gtest finds this by argument-dependent lookup, so it has to stay in the same unnamed namespace
// as the case structs.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

using Tone = CoverStatus::Tone;
using Line = CoverStatus::Line;

// Tuned is the default because an installed tuned game gives neither line nor badge outside pick
// mode, so a row that names only a state shows the effect of that state.
GameItem game(GameState state, GameItem::Support support = Support::tuned) {
  GameItem item;
  item.id = "g";
  item.title = "Moon";
  item.state = std::move(state);
  item.support = std::move(support);
  item.inLibrary = true;
  return item;
}

// Takes and returns the item by value so that wrappers nest, as in
// closing(windowless(game(playing))). The date only has to be present; no expected text depends on
// the 5.
GameItem closing(GameItem item) {
  item.closingSince = Date{5};
  return item;
}
GameItem windowless(GameItem item) {
  item.windowlessSince = Date{5};
  return item;
}
GameItem inBottle(GameItem item, std::string app) {
  // The info must exist before the arrow below reaches into it.
  item.crossOver = CrossOverInfo{};
  item.crossOver->app = std::move(app);
  return item;
}

// The line keeps only the part before the middle dot, so this tag shows as "Won’t run". The last
// field makes the tone attention; with false, as in the next tag, it stays quiet.
const GameItem::Compat blocking{"Won’t run · anti-cheat", "", true};
const GameItem::Compat runs{"Should run · 32-bit", "", false};
// The stored tag keeps its stored words; the cover reads the player's.
const GameItem::Compat publisherBlock{"Not on Mac · publisher block", "", true};

struct LineCase {
  const char* name;
  GameItem game;
  bool pick;
  // A line can exist without a badge: a quiet tag outside pick mode has the first and not the
  // second.
  std::optional<Line> line;
  std::optional<CoverBadge> badge;
};

class CoverLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(CoverLines, GiveTheLineAndTheBadge) {
  const auto& c = GetParam();
  EXPECT_EQ(CoverStatus::line(c.game, c.pick), c.line);
  EXPECT_EQ(CoverBadge::badge(c.game, c.pick), c.badge);
}

const auto playing = GameState::playing(Date{1});

// A known fraction takes two forms: 0.42 becomes "Downloading 42%" in the line, while the badge
// keeps the word, the symbol and the raw 0.42 apart. Without a fraction the badge is a plain pill.
// Closing beats windowless when both dates are set. The names returned at the end become parts of
// test names, so they must be unique and hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    States, CoverLines,
    ::testing::Values(
        LineCase{"installedTunedHasNoBadge", game(GameState::installed()), false, std::nullopt,
                 std::nullopt},
        LineCase{"installedTunedInPickModeIsAQuietPill", game(GameState::installed()), true,
                 Line{"Tuned", Tone::quiet}, CoverBadge::pill("Tuned", Tone::quiet)},
        LineCase{"blockingTagIsAnAttentionPillInAnyMode", game(GameState::notInstalled(), blocking),
                 false, Line{"Won’t run", Tone::attention},
                 CoverBadge::pill("Won’t run", Tone::attention)},
        LineCase{"storedTagPartsAreShownInThePlayersWords",
                 game(GameState::notInstalled(), publisherBlock), false,
                 Line{"Not on Linux", Tone::attention},
                 CoverBadge::pill("Not on Linux", Tone::attention)},
        LineCase{"quietTagIsALineButNoBadge", game(GameState::installed(), runs), false,
                 Line{"Should run", Tone::quiet}, std::nullopt},
        LineCase{"quietTagInPickModeIsAPill", game(GameState::installed(), runs), true,
                 Line{"Should run", Tone::quiet}, CoverBadge::pill("Should run", Tone::quiet)},
        LineCase{"downloadWithoutFractionIsAPill", game(GameState::downloading(std::nullopt)),
                 false, Line{"Downloading", Tone::quiet},
                 CoverBadge::pill("Downloading", Tone::quiet)},
        LineCase{"downloadWithFractionIsProgress", game(GameState::downloading(0.42)), false,
                 Line{"Downloading 42%", Tone::quiet},
                 CoverBadge{CoverBadge::Progress{"Downloading", "arrow.down", 0.42}}},
        LineCase{"copyWithFractionIsProgress", game(GameState::importing(0.5)), false,
                 Line{"Copying 50%", Tone::quiet},
                 CoverBadge{CoverBadge::Progress{"Copying", "doc.on.doc", 0.5}}},
        LineCase{"playing", game(playing), false, Line{"Playing", Tone::playing},
                 CoverBadge::pill("Playing", Tone::playing)},
        LineCase{"windowless", windowless(game(playing)), false, Line{"No window", Tone::quiet},
                 CoverBadge::pill("No window", Tone::quiet)},
        LineCase{"closingWinsOverWindowless", closing(windowless(game(playing))), false,
                 Line{"Closing", Tone::quiet}, CoverBadge::pill("Closing", Tone::quiet)},
        LineCase{"crossOverWithoutApp", game(GameState::inCrossOver()), false,
                 Line{"In CrossOver", Tone::quiet}, CoverBadge::pill("In CrossOver", Tone::quiet)},
        LineCase{"crossOverWithApp", inBottle(game(GameState::inCrossOver()), "Bottles"), false,
                 Line{"In Bottles", Tone::quiet}, CoverBadge::pill("In Bottles", Tone::quiet)},
        LineCase{"missing", game(GameState::missing()), false,
                 Line{"Folder missing", Tone::attention},
                 CoverBadge::pill("Folder missing", Tone::attention)}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(CoverBadges, TheGridTurnsAnAttentionStatusIntoThePill) {
  using Status = AllGamesState::StatusLine;
  // Installed and tuned, so the attention pill below can only come from the status passed in, not
  // from the item.
  const GameItem moon = game(GameState::installed());
  EXPECT_EQ(CoverBadge::grid(moon, Status{"Should run", Status::Tone::attention}),
            CoverBadge::pill("Should run", Tone::attention));
  EXPECT_EQ(CoverBadge::grid(moon, Status{"Installed", Status::Tone::plain}), std::nullopt);
  EXPECT_EQ(CoverBadge::grid(game(playing), Status{"Playing", Status::Tone::playing}),
            CoverBadge::pill("Playing", Tone::playing));
}

TEST(CoverBadges, OnlyAnAttentionPillIsAttention) {
  EXPECT_TRUE(CoverBadge::pill("x", Tone::attention).isAttention());
  EXPECT_FALSE(CoverBadge::pill("x", Tone::quiet).isAttention());
  // The extra parentheses keep the commas of the braced lists inside one macro argument.
  EXPECT_FALSE((CoverBadge{CoverBadge::Progress{"w", "s", 1}}).isAttention());
}

TEST(CoverBadges, RoomsLeaveSpaceOnALabelCover) {
  // A pill takes its room in the first field and progress in the second. The pill's room is 32 for
  // 0 and 1, then grows by 14 a step: 2 gives 46 and 3 gives 60.
  const auto pill = std::optional(CoverBadge::pill("x", Tone::quiet));
  EXPECT_EQ(CoverBadgeRoom::room(std::nullopt, 1), (LabelCoverBadgeRoom{0, 0}));
  EXPECT_EQ(CoverBadgeRoom::room(CoverBadge{CoverBadge::Progress{"w", "s", 1}}, 1),
            (LabelCoverBadgeRoom{0, 34}));
  EXPECT_EQ(CoverBadgeRoom::room(pill, 0), (LabelCoverBadgeRoom{32, 0}));
  EXPECT_EQ(CoverBadgeRoom::room(pill, 1), (LabelCoverBadgeRoom{32, 0}));
  EXPECT_EQ(CoverBadgeRoom::room(pill, 2), (LabelCoverBadgeRoom{46, 0}));
  EXPECT_EQ(CoverBadgeRoom::room(pill, 3), (LabelCoverBadgeRoom{60, 0}));
}

TEST(CoverBadges, PercentSuffixIsClamped) {
  // The suffix brings its own leading space, so no value must give an empty text or the word
  // before it would end in a blank.
  EXPECT_EQ(CoverStatus::percentSuffix(std::nullopt), "");
  EXPECT_EQ(CoverStatus::percentSuffix(1.7), " 100%");
  EXPECT_EQ(CoverStatus::percentSuffix(-0.3), " 0%");
}

// What assistive technology hears.

struct SpokenCase {
  const char* name;
  GameItem game;
  std::string status;
};

class SpokenStatus : public ::testing::TestWithParam<SpokenCase> {};

TEST_P(SpokenStatus, SaysTheStateThenTheSupport) {
  EXPECT_EQ(CoverAccessibility::statusText(GetParam().game), GetParam().status);
}

// State and support are joined by a comma, and so are the parts of a stored tag: "Should run ·
// 32-bit" is spoken as "Should run, 32-bit". The wording is fuller than on the cover, "Still
// closing" against "Closing", but closing beats windowless here too.
INSTANTIATE_TEST_SUITE_P(
    States, SpokenStatus,
    ::testing::Values(
        SpokenCase{"installed", game(GameState::installed()), "Installed, Tuned"},
        SpokenCase{"notInstalled", game(GameState::notInstalled(), Support::preview),
                   "Not installed, Preview"},
        SpokenCase{"downloadWithFraction", game(GameState::downloading(0.25), Support::tuning),
                   "Downloading 25%, Being tuned"},
        SpokenCase{"downloadWithoutFraction", game(GameState::downloading(std::nullopt)),
                   "Downloading, Tuned"},
        SpokenCase{"closingEvenWhenWindowless", closing(windowless(game(playing))),
                   "Still closing, Tuned"},
        SpokenCase{"windowless", windowless(game(playing)), "Running without a window, Tuned"},
        SpokenCase{"compatPartsJoined", game(GameState::installed(), runs),
                   "Installed, Should run, 32-bit"}),
    [](const auto& test) { return std::string(test.param.name); });

struct ActionCase {
  const char* name;
  PrimaryAction primary;
  // Empty when the cover offers no main action, which holds for disabled as well as none, even
  // though disabled carries a text.
  std::optional<std::string> action;
};

class MainActions : public ::testing::TestWithParam<ActionCase> {};

TEST_P(MainActions, FollowThePrimaryAction) {
  GameItem moon = game(GameState::installed());
  moon.primary = GetParam().primary;
  const auto action = CoverAccessibility::mainAction(moon);
  // Asserted before the values are read, since dereferencing an empty expected name would be
  // undefined.
  ASSERT_EQ(action.has_value(), GetParam().action.has_value());
  if (!action) return;
  EXPECT_EQ(action->name, *GetParam().action);
  EXPECT_EQ(action->action, GetParam().primary);
}

INSTANTIATE_TEST_SUITE_P(
    Actions, MainActions,
    ::testing::Values(ActionCase{"play", action(PrimaryAction::Kind::play), "Play"},
                      ActionCase{"locate", action(PrimaryAction::Kind::locate), "Locate…"},
                      ActionCase{"setUpStore", PrimaryAction::setUpStore(Store::gog),
                                 "Set Up GOG Galaxy"},
                      ActionCase{"showGame", action(PrimaryAction::Kind::showGame), "Show Moon"},
                      ActionCase{"disabled", PrimaryAction::disabled("Busy"), std::nullopt},
                      ActionCase{"none", action(PrimaryAction::Kind::none), std::nullopt}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace ombrel
