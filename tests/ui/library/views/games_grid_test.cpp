/*
 * Checks the games grid from its plain rules up to the working widget and the page around it. The
 * first tests call static functions for cursor moves, column counts, badges and spoken text, with
 * no widget at all. The widget tests then fill a grid with sections, send it key, mouse and
 * tooltip events directly, and read back its state and the ids its callbacks recorded. Animations
 * are moved on by seeking, so no test waits for time to pass. The remaining tests cover sorting,
 * filtering and typing on the page, save pictures for viewing, and check the cover's shadow and
 * its rise.
 */
#include "ui/library/games_grid.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolTip>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "library/library_collections.h"
#include "model/view/view_state.h"
#include "support/qt/qt_testing.h"
#include "support/string_table.h"
#include "ui/kit/environment.h"
#include "ui/kit/motion_value.h"
#include "ui/kit/tokens.h"
#include "ui/library/all_games_page.h"
#include "ui/library/cover_tile.h"
#include "ui/view_store.h"

namespace ombrel {
namespace {

PrimaryAction action(PrimaryAction::Kind kind) {
  PrimaryAction made;
  made.kind = kind;
  return made;
}

// Being in an unnamed namespace, this stays local to its file and can exist again elsewhere
// without a clash. gtest still finds it for the case types, which live in the same namespace.
template <class Case>
requires requires(const Case& c) { std::string(c.name); }
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

using Key = GridCursor::Key;

// sendEvent delivers straight to the widget and returns when the handlers are done, so a test can
// check the result on the next line. It doesn't take ownership, so the events can live on the
// stack.
void key(QWidget* widget, Qt::Key pressed) {
  QKeyEvent press(QEvent::KeyPress, pressed, Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
  QKeyEvent release(QEvent::KeyRelease, pressed, Qt::NoModifier);
  QApplication::sendEvent(widget, &release);
}

void mouse(QWidget* widget, QEvent::Type type, QPointF at) {
  // Qt reports the button that caused an event apart from the buttons held after it. A press has
  // the left button in both, a release has it as the cause but no longer as held, and a move has
  // it in neither.
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
  QMouseEvent event(type, at, widget->mapToGlobal(at), button, held, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

void hover(QWidget* widget, QPointF at) { mouse(widget, QEvent::MouseMove, at); }

// No move is sent first. A test that wants to press the capsule has to hover the cover beforehand,
// as playRect gives no place for it until then.
void click(QWidget* widget, QPointF at) {
  mouse(widget, QEvent::MouseButtonPress, at);
  mouse(widget, QEvent::MouseButtonRelease, at);
}

GameItem game(int number, GameState state = GameState::installed()) {
  GameItem item;
  item.id = "g" + std::to_string(number);
  item.title = "Game " + std::to_string(number);
  item.number = number;
  item.inLibrary = true;
  item.state = std::move(state);
  item.primary = action(PrimaryAction::Kind::play);
  // The last played date rises with the number while the playtime falls, so the two sorts
  // disagree. Of games 1 and 30, game 30 was played later but game 1 has more playtime, 999
  // against 970.
  item.lastPlayed = Date{static_cast<double>(number)};
  item.playtime = 1000 - number;
  return item;
}

// A thousand games with every kind of state among them.
std::vector<GameItem> library(int count) {
  std::vector<GameItem> games;
  // Counting starts at 1, so the game at index 4 is "g5". Tests that change an entry by index and
  // expect an id have to allow for that step.
  for (int at = 1; at <= count; ++at) {
    GameItem item = game(at);
    // The remainder picks the kind: games 1, 10 and 19 are downloading, 2, 11 and 20 are playing.
    // Remainders 6, 7, 8 and 0 stay plainly installed, so any nine games in a row hold every kind.
    switch (at % 9) {
      case 1:
        item.state = GameState::downloading(0.37);
        break;
      case 2:
        item.state = GameState::playing(Date{5});
        break;
      case 3:
        item.support = GameItem::Compat{"Won’t run · anti-cheat", "", true};
        break;
      case 4:
        item.state = GameState::notInstalled();
        // The action goes with the state: leaving play here would describe a game that isn't
        // installed but has play as its action.
        item.primary = action(PrimaryAction::Kind::install);
        break;
      case 5:
        item.support = GameItem::Compat{"Should run · 32-bit", "", false};
        break;
      default:
        break;
    }
    games.push_back(std::move(item));
  }
  return games;
}

// The second section's ids start at "g100", so they can't clash with the first's while that has up
// to 100 games, and an id tells its section. With a count of 0 the section is still there, just
// empty, so a test can index it and fill it itself.
std::vector<GridSection> twoSections(int first, int second) {
  GridSection a{"search-yours", std::nullopt, std::nullopt, {}, GridSection::Context::library};
  for (int at = 0; at < first; ++at) a.games.push_back(game(at));
  GridSection b{"search-catalog", "In the catalog", std::nullopt, {}, GridSection::Context::search};
  for (int at = 0; at < second; ++at) b.games.push_back(game(100 + at));
  return {a, b};
}

// Keys over the rows.

struct MoveCase {
  const char* name;
  // No value means that no game has been picked yet, which differs from an id that is no longer in
  // the list. Both start again at the first game.
  std::optional<std::string> cursor;
  Key key;
  std::optional<std::string> expected;
};

class CursorMoves : public ::testing::TestWithParam<MoveCase> {};

// Rows of three: [g0 g1 g2] [g3 g4] | [g100 g101 g102] [g103].
TEST_P(CursorMoves, FollowTheRowsOnScreen) {
  const auto& c = GetParam();
  EXPECT_EQ(GridCursor::move(c.cursor, c.key, twoSections(5, 4), 3), c.expected);
}

// A column belongs to a row of one section, not to the games counted straight through. From "g4",
// the second in its row, down leads to "g101", the second in the next; adding three to its place
// in the flat list would land on "g102".
INSTANTIATE_TEST_SUITE_P(
    Keys, CursorMoves,
    ::testing::Values(MoveCase{"firstKeyPicksTheFirstGame", std::nullopt, Key::down, "g0"},
                      MoveCase{"aGoneCursorStartsAgain", "gone", Key::right, "g0"},
                      MoveCase{"rightCrossesIntoTheNextSection", "g4", Key::right, "g100"},
                      MoveCase{"leftCrossesBack", "g100", Key::left, "g4"},
                      MoveCase{"downIntoAShorterRowTakesItsLast", "g2", Key::down, "g4"},
                      MoveCase{"downFromASectionsLastRow", "g4", Key::down, "g101"},
                      MoveCase{"upIntoTheSectionAbove", "g100", Key::up, "g3"},
                      MoveCase{"upKeepsTheMiddleColumn", "g4", Key::up, "g1"},
                      MoveCase{"upKeepsTheMiddleColumnAcrossSections", "g101", Key::up, "g4"},
                      MoveCase{"upFromTheLastColumnIntoAShorterRowTakesItsLast", "g102", Key::up,
                               "g4"},
                      MoveCase{"upKeepsTheFirstColumnWithinASection", "g103", Key::up, "g100"},
                      MoveCase{"downKeepsTheMiddleColumn", "g1", Key::down, "g4"},
                      MoveCase{"upInTheFirstRowStays", "g1", Key::up, "g1"},
                      MoveCase{"downInTheLastRowStays", "g103", Key::down, "g103"},
                      MoveCase{"leftOnTheFirstStays", "g0", Key::left, "g0"},
                      MoveCase{"rightOnTheLastStays", "g103", Key::right, "g103"},
                      MoveCase{"otherKeysStay", "g3", Key::other, "g3"}),
    [](const auto& test) { return std::string(test.param.name); });

// With nothing to stand on the answer is no cursor, even if an id is passed in. A list without
// sections and a list of empty sections must give the same.
TEST(GridCursor, NoGamesMeansNoCursor) {
  EXPECT_EQ(GridCursor::move("g1", Key::down, {}, 4), std::nullopt);
  EXPECT_EQ(GridCursor::move(std::nullopt, Key::down, twoSections(0, 0), 4), std::nullopt);
}

// The width is what is left for the covers, and even 0 gives one column. A full 1000 holds six
// here, while a grid 1000 wide loses 2 × 56 to its margins and gets five.
TEST(GridCovers, ColumnsFollowTheWidth) {
  EXPECT_EQ(GridCovers::columnCount(0), 1);
  EXPECT_EQ(GridCovers::columnCount(300), 1);
  EXPECT_EQ(GridCovers::columnCount(312), 2);
  EXPECT_EQ(GridCovers::columnCount(1000), 6);
}

struct PlayCase {
  const char* name;
  GameState state;
  PrimaryAction::Kind primary;
  bool offers;
};

class PlayCapsule : public ::testing::TestWithParam<PlayCase> {};

TEST_P(PlayCapsule, ShowsOnlyForAStartableGame) {
  GameItem item = game(1, GetParam().state);
  // Replaces the play action that game() sets, so the state and the action of a case vary
  // independently.
  item.primary = action(GetParam().primary);
  EXPECT_EQ(GridCovers::offersPlay(item), GetParam().offers);
}

// The state and the action both have to allow it. The cases break one at a time: a game that isn't
// installed but has a play action, and an installed one whose action is to install.
INSTANTIATE_TEST_SUITE_P(
    States, PlayCapsule,
    ::testing::Values(
        PlayCase{"installed", GameState::installed(), PrimaryAction::Kind::play, true},
        PlayCase{"playing", GameState::playing(Date{1}), PrimaryAction::Kind::play, true},
        PlayCase{"starting", GameState::starting({}), PrimaryAction::Kind::play, true},
        PlayCase{"notInstalled", GameState::notInstalled(), PrimaryAction::Kind::play, false},
        PlayCase{"storeNotSetUp", GameState::storeNotSetUp(Store::steam),
                 PrimaryAction::Kind::setUpStore, false},
        PlayCase{"mustBeLocated", GameState::missing(), PrimaryAction::Kind::locate, false},
        PlayCase{"installedButInstallAction", GameState::installed(), PrimaryAction::Kind::install,
                 false}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(GridCovers, ABadgeAndALineNeverBothShow) {
  using Status = AllGamesState::StatusLine;
  const Status attention{"Should run", Status::Tone::attention};
  const Status plain{"Installed", Status::Tone::plain};
  const auto pill = std::optional(CoverBadge::pill("Playing", CoverStatus::Tone::playing));
  // A plain line shows when there is no badge and gives way when there is one. A line in the
  // attention tone is left out even without a badge.
  EXPECT_EQ(GridCovers::shownStatus(std::nullopt, plain), plain);
  EXPECT_EQ(GridCovers::shownStatus(pill, plain), std::nullopt);
  EXPECT_EQ(GridCovers::shownStatus(std::nullopt, attention), std::nullopt);
}

// Just the first letter of a word is raised and the rest is left as it is. Lowering the rest would
// turn "CrossOver" into "Crossover" and "GOG" into "Gog".
TEST(GridCovers, TheSpokenValueCapitalisesEachWordOnly) {
  using Status = AllGamesState::StatusLine;
  EXPECT_EQ(GridCovers::spokenValue(Status{"needs attention", Status::Tone::attention}),
            "Needs Attention");
  EXPECT_EQ(GridCovers::spokenValue(Status{"In CrossOver", Status::Tone::plain}), "In CrossOver");
  EXPECT_EQ(GridCovers::spokenValue(Status{"GOG", Status::Tone::plain}), "GOG");
  EXPECT_EQ(GridCovers::spokenValue(std::nullopt), "");
}

// The widget.

struct Grid {
  Grid() {
    testing::qtApp();
    grid.resize(1000, 700);
    // The callbacks hold this, so the object has to stay where it was built. They note ids in the
    // order of the calls, which lets a test check both that a game was started and that it was
    // started once.
    grid.setActions({.open = [this](const std::string& id) { opened.push_back(id); },
                     .play = [this](const std::string& id) { played.push_back(id); },
                     .close = [this] { ++closed; }});
  }
  GamesGrid grid;
  std::vector<std::string> opened;
  std::vector<std::string> played;
  int closed = 0;
};

TEST(GamesGrid, LaysOutColumnsAndPaintsOnlyWhatShows) {
  Grid g;
  GridSection yours{"your-games", std::nullopt, std::nullopt, library(1000),
                    GridSection::Context::library};
  g.grid.setSections({yours});
  g.grid.show();
  QApplication::setActiveWindow(&g.grid);
  // 1000 − 2 × 56 of content.
  EXPECT_EQ(g.grid.columnCount(), 5);
  ASSERT_EQ(g.grid.tiles().size(), 1000u);
  // A thousand covers in five columns make 200 rows, so an average of just over 126 a row is
  // enough to pass. The check is that the height covers the whole list, not its exact value.
  EXPECT_GT(g.grid.contentHeight(), 100 * 252);
  (void)g.grid.viewport()->grab();
  EXPECT_GT(g.grid.paintedTiles(), 0);
  // Five columns make 40 covers eight rows, far fewer than the 200 that are laid out, so painting
  // has to skip what is out of view.
  EXPECT_LT(g.grid.paintedTiles(), 40);
  // Every cover either shows a badge or a line, never both.
  for (const auto& tile : g.grid.tiles()) EXPECT_FALSE(tile.badge && tile.shown) << tile.game.id;
}

TEST(GamesGrid, HoverCursorAndAccessibleChildrenSurviveAnUpdate) {
  Grid g;
  g.grid.setSections(twoSections(5, 4));
  g.grid.show();
  QApplication::setActiveWindow(&g.grid);
  // tileRect is in the viewport's coordinates, so its centre can be sent to the viewport as a
  // pointer position.
  const QRectF cover = *g.grid.tileRect("g3");
  hover(g.grid.viewport(), cover.center());
  ASSERT_EQ(g.grid.hovered(), "g3");
  g.grid.setFocus();
  // The first arrow key picks the first game, as there is no cursor yet; the second moves on to
  // "g1". Hovering "g3" before has no say in where the cursor starts.
  key(&g.grid, Qt::Key_Right);
  key(&g.grid, Qt::Key_Right);
  ASSERT_EQ(g.grid.cursor(), "g1");

  // A new snapshot: a game joins in front, one changes its state.
  auto sections = twoSections(5, 4);
  // The new game in front moves the others up by one place, so "g3" is now at index 4. Hover and
  // cursor have to be held by id; held by index they would end up on "g2" and "g0".
  sections[0].games.insert(sections[0].games.begin(), game(50));
  sections[0].games[4].state = GameState::playing(Date{9});
  g.grid.setSections(sections);
  // The pointer hasn't moved, though another cover may now lie beneath it. The hover stays with
  // its game through the update.
  EXPECT_EQ(g.grid.hovered(), "g3");
  EXPECT_EQ(g.grid.cursor(), "g1");
  EXPECT_TRUE(g.grid.isHovered("g3"));
  ASSERT_NE(g.grid.tile("g3"), nullptr);
  EXPECT_EQ(g.grid.tile("g3")->badge, CoverBadge::pill("Playing", CoverStatus::Tone::playing));

  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&g.grid);
  ASSERT_NE(accessible, nullptr);
  ASSERT_EQ(accessible->childCount(), 10);
  // The children follow the order of the tiles across both sections, six and then four, so child 4
  // is "g3" after the insertion.
  QAccessibleInterface* tile = accessible->child(4);
  EXPECT_EQ(tile->text(QAccessible::Name), "Game 3");
  EXPECT_EQ(tile->text(QAccessible::Value), "Playing");
  EXPECT_EQ(tile->text(QAccessible::Help), "Shows this game");
  {
    // The bracketed texts apply while this object lives. The same child then answers in brackets,
    // so the help must be looked up on each call and not stored when the child is made.
    const auto texts = testing::bracketed();
    EXPECT_EQ(tile->text(QAccessible::Help), "[Shows this game]") << "looked up";
  }
  EXPECT_TRUE(tile->actionInterface()->actionNames().contains("Play"));
  // The accessible action arrives at the same play callback as a click on the capsule.
  tile->actionInterface()->doAction("Play");
  EXPECT_EQ(g.played, std::vector<std::string>{"g3"});
}

TEST(GamesGrid, TheCapsuleStartsAndTheCoverOpens) {
  Grid g;
  auto sections = twoSections(3, 0);
  sections[0].games[1].state = GameState::notInstalled();
  sections[0].games[1].primary = action(PrimaryAction::Kind::install);
  g.grid.setSections({sections[0]});
  g.grid.show();
  QApplication::setActiveWindow(&g.grid);
  const QRectF cover = *g.grid.tileRect("g0");
  hover(g.grid.viewport(), cover.center());
  // The place of the capsule is known just for a hovered cover whose game can be started. It lies
  // within the cover, so the click below must be tried on the capsule first, or it would open the
  // game.
  const auto capsule = g.grid.playRect("g0");
  ASSERT_TRUE(capsule);
  click(g.grid.viewport(), capsule->center());
  EXPECT_EQ(g.played, std::vector<std::string>{"g0"});
  EXPECT_TRUE(g.opened.empty());

  const QRectF other = *g.grid.tileRect("g1");
  // This game's action is to install, so hovering it brings no capsule and a click on its centre
  // opens it.
  hover(g.grid.viewport(), other.center());
  EXPECT_FALSE(g.grid.playRect("g1"));
  click(g.grid.viewport(), other.center());
  EXPECT_EQ(g.opened, std::vector<std::string>{"g1"});
  EXPECT_EQ(g.played.size(), 1u);
}

// The capsule fades in and out with the cover's hover, shrinks and dims while it is held, and
// names itself in a tooltip; under Reduce Motion it comes and goes at once and only dims.
TEST(GamesGrid, TheCapsuleFadesWithTheHoverLooksPressedAndHasItsTip) {
  using Look = GamesGrid::PlayLook;
  for (const bool reduceMotion : {false, true}) {
    SCOPED_TRACE(reduceMotion ? "Reduce Motion" : "full motion");
    Grid g;
    Environment environment;
    environment.systemReduceMotion = reduceMotion;
    // Provided before the first hover, so that the motion begins under the setting being tested.
    Environment::provide(&g.grid, environment);
    auto sections = twoSections(3, 0);
    sections[0].games[1].state = GameState::notInstalled();
    sections[0].games[1].primary = action(PrimaryAction::Kind::install);
    g.grid.setSections({sections[0]});
    g.grid.show();
    QApplication::setActiveWindow(&g.grid);
    const QRectF cover = *g.grid.tileRect("g0");
    hover(g.grid.viewport(), cover.center());
    ASSERT_TRUE(g.grid.playRect("g0"));
    ASSERT_NE(g.grid.hoverMotion("g0"), nullptr);
    // The reference is used again after the pointer has left, since the same motion runs the fade
    // out as well as the fade in.
    MotionValue& motion = *g.grid.hoverMotion("g0");
    if (!reduceMotion) {
      // The capsule already has its place and takes clicks, but playLook has no value while
      // nothing of it can be seen.
      EXPECT_EQ(g.grid.playLook("g0"), std::nullopt) << "the capsule came before its fade";
      // Seeking sets the motion to a point in time. At half the duration the opacity must lie
      // strictly between 0 and 1, whatever the curve.
      motion.seek(Motion::hover.duration / 2);
      ASSERT_TRUE(g.grid.playLook("g0"));
      EXPECT_GT(g.grid.playLook("g0")->opacity, 0);
      EXPECT_LT(g.grid.playLook("g0")->opacity, 1);
      motion.seek(Motion::hover.duration);
    }
    EXPECT_EQ(g.grid.playLook("g0"), (Look{1, {1, 1}}));

    const QPointF capsule = g.grid.playRect("g0")->center();
    // The tooltip event is sent by hand, so there is no need to rest the pointer until Qt would
    // ask for a tip.
    QHelpEvent tip(QEvent::ToolTip, capsule.toPoint(),
                   g.grid.viewport()->mapToGlobal(capsule.toPoint()));
    QApplication::sendEvent(g.grid.viewport(), &tip);
    EXPECT_EQ(QToolTip::text().toStdString(), "Play");
    const QPoint art =
        QPoint(static_cast<int>(cover.center().x()), static_cast<int>(cover.top() + 20));
    QHelpEvent away(QEvent::ToolTip, art, g.grid.viewport()->mapToGlobal(art));
    QApplication::sendEvent(g.grid.viewport(), &away);
    // An event left unaccepted tells that the viewport showed no tip of its own at that spot, here
    // the upper part of the art.
    EXPECT_FALSE(away.isAccepted()) << "the art itself has no tip";

    mouse(g.grid.viewport(), QEvent::MouseButtonPress, capsule);
    // The pair holds the pressed scale and the dimming. Holding the capsule shrinks it to 0.98
    // under full motion and leaves it at 1 under Reduce Motion, while the dimming to 0.85 is the
    // same in both.
    EXPECT_EQ(g.grid.playLook("g0"), (Look{1, {reduceMotion ? 1.0 : 0.98, 0.85}}));
    mouse(g.grid.viewport(), QEvent::MouseButtonRelease, capsule);
    EXPECT_EQ(g.grid.playLook("g0"), (Look{1, {1, 1}}));
    EXPECT_EQ(g.played, std::vector<std::string>{"g0"});

    // Onto a cover that offers no play: the capsule fades out and takes no click meanwhile.
    hover(g.grid.viewport(), g.grid.tileRect("g1")->center());
    // The place goes at once though the capsule is still fading. A click in that time would
    // otherwise start a game the pointer has already left.
    EXPECT_FALSE(g.grid.playRect("g0"));
    if (!reduceMotion) {
      motion.seek(Motion::hover.duration / 2);
      ASSERT_TRUE(g.grid.playLook("g0")) << "the capsule went without a fade";
      EXPECT_LT(g.grid.playLook("g0")->opacity, 1);
      motion.seek(Motion::hover.duration);
    }
    EXPECT_EQ(g.grid.playLook("g0"), std::nullopt);
    EXPECT_EQ(g.grid.playLook("g1"), std::nullopt);
  }
}

// The capsule's cream fills only while the pointer is over the capsule itself, not anywhere on
// its cover, and dims again as the pointer moves back onto the art.
TEST(GamesGrid, TheCapsuleFillsUnderThePointerOverItselfOnly) {
  for (const bool reduceMotion : {false, true}) {
    SCOPED_TRACE(reduceMotion ? "Reduce Motion" : "full motion");
    Grid g;
    Environment environment;
    environment.systemReduceMotion = reduceMotion;
    Environment::provide(&g.grid, environment);
    g.grid.setSections({twoSections(3, 0)[0]});
    g.grid.show();
    QApplication::setActiveWindow(&g.grid);
    const QRectF cover = *g.grid.tileRect("g0");
    hover(g.grid.viewport(), cover.center());
    // Ends the cover's own fade first, so that what changes afterwards comes from the capsule's
    // hover alone.
    if (MotionValue* motion = g.grid.hoverMotion("g0")) motion->seek(Motion::hover.duration);
    ASSERT_TRUE(g.grid.playLook("g0"));
    // The centre of the cover isn't on the capsule, so the capsule is shown with its lower fill of
    // 0.94. It reaches 1 when the pointer is moved to the capsule's own centre.
    EXPECT_DOUBLE_EQ(g.grid.playLook("g0")->fill, 0.94) << "the cover is hovered, not the capsule";

    hover(g.grid.viewport(), g.grid.playRect("g0")->center());
    ASSERT_NE(g.grid.capsuleHoverMotion(), nullptr);
    if (!reduceMotion) g.grid.capsuleHoverMotion()->seek(Motion::hover.duration);
    EXPECT_DOUBLE_EQ(g.grid.playLook("g0")->fill, 1);

    hover(g.grid.viewport(), cover.center());
    if (!reduceMotion) g.grid.capsuleHoverMotion()->seek(Motion::hover.duration);
    EXPECT_DOUBLE_EQ(g.grid.playLook("g0")->fill, 0.94);
    // Going over the capsule and off it again must not start the game; that takes a press and a
    // release.
    EXPECT_EQ(g.played, std::vector<std::string>{});
  }
}

// The capsule's "Play" is the localiser's, and the capsule is as wide as the word it draws.
TEST(GamesGrid, TheCapsulesLabelGoesThroughTheLocaliser) {
  // The label drawn and the capsule's width, in the language of the moment.
  auto capsule = [] {
    // A new grid for each call, so the label and the width come from the language in force now and
    // not from an earlier measurement.
    Grid g;
    g.grid.setSections({twoSections(3, 0)[0]});
    g.grid.show();
    QApplication::setActiveWindow(&g.grid);
    hover(g.grid.viewport(), g.grid.tileRect("g0")->center());
    // ASSERT macros return void and can't be used in a lambda that returns a value. The width
    // falls back to 0 when there is no capsule, so nothing empty is dereferenced.
    EXPECT_TRUE(g.grid.playRect("g0"));
    return std::pair{g.grid.playLabel().toStdString(),
                     g.grid.playRect("g0") ? g.grid.playRect("g0")->width() : 0.0};
  };
  // Measured before the bracketed scope begins; afterwards both calls would give "[Play]".
  const auto [english, englishWidth] = capsule();
  EXPECT_EQ(english, "Play");
  const auto scope = testing::bracketed();
  const auto [shown, width] = capsule();
  EXPECT_EQ(shown, "[Play]");
  const QFont font = qFont(TextStep::callout.font(FontWeight::semibold));
  // Comparing the growth cancels whatever the capsule has around its word. What is left must equal
  // the difference between the two words in the label's font.
  EXPECT_NEAR(width - englishWidth,
              QFontMetricsF(font).horizontalAdvance("[Play]") -
                  QFontMetricsF(font).horizontalAdvance("Play"),
              0.01);
}

TEST(GamesGrid, ReturnOpensTheCursorsGameAndEscapeLeaves) {
  Grid g;
  g.grid.setSections(twoSections(3, 0));
  g.grid.show();
  QApplication::setActiveWindow(&g.grid);
  g.grid.setFocus();
  // No cursor yet: Return goes on to others.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(&g.grid, &press);
  // A key event starts out accepted, so this can be false only if the grid turned it down and left
  // it to others.
  EXPECT_FALSE(press.isAccepted());
  EXPECT_TRUE(g.opened.empty());
  key(&g.grid, Qt::Key_Down);
  EXPECT_TRUE(g.grid.showsKeyboardFocus("g0"));
  key(&g.grid, Qt::Key_Return);
  EXPECT_EQ(g.opened, std::vector<std::string>{"g0"});
  key(&g.grid, Qt::Key_Escape);
  EXPECT_EQ(g.closed, 1);

  // The cursor's game filtered away: Return does nothing.
  g.grid.setSections(twoSections(0, 2));
  QKeyEvent again(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(&g.grid, &again);
  EXPECT_FALSE(again.isAccepted());
  EXPECT_EQ(g.opened.size(), 1u);
}

TEST(GamesGrid, ArrowKeysScrollTheCursorIntoView) {
  Grid g;
  GridSection yours{"your-games", std::nullopt, std::nullopt, library(200),
                    GridSection::Context::library};
  g.grid.setSections({yours});
  g.grid.show();
  QApplication::setActiveWindow(&g.grid);
  g.grid.setFocus();
  // The first key picks "g1" and the other eleven go down a row each, which in five columns leads
  // to "g56" in the twelfth row. That is far below the first view, so the grid has to scroll.
  for (int at = 0; at < 12; ++at) key(&g.grid, Qt::Key_Down);
  const QRectF shown = *g.grid.tileRect(*g.grid.cursor());
  // The place is relative to the viewport, so a top of at least 0 and a bottom within its height
  // mean that the whole cover is in view.
  EXPECT_GE(shown.top(), 0);
  EXPECT_LE(shown.bottom(), g.grid.viewport()->height());
  EXPECT_GT(g.grid.verticalScrollBar()->value(), 0);
}

// The page over a view store and the page's choices.

TEST(AllGamesPage, TheSortAndFilterChoicesChangeTheOrder) {
  testing::qtApp();
  ViewStore views;
  auto view = std::make_shared<ViewState>();
  view->games = library(30);
  // Index 4 is "g5" and index 7 is "g8", as library() counts from 1. These two are what the filter
  // must leave later on.
  view->games.edit()[4].store = Store::gog;
  view->games.edit()[7].store = Store::gog;
  views.publish(view);
  AllGamesState state(AllGamesState::Choices{}, std::make_shared<LibraryCollections>(std::nullopt));
  std::vector<std::string> selected;
  AllGamesPage page(&views, state, {},
                    {.play = {}, .select = [&](const std::string& id) { selected.push_back(id); }});
  page.resize(1000, 700);
  // Reads the tiles anew on each call, so it follows the order after every change made to the
  // state.
  const auto firstID = [&] { return page.grid()->tiles().front().game.id; };
  // Recently played: the playing games lead, then the latest.
  EXPECT_EQ(firstID(), "g2");
  state.setSort(AllGamesState::Sort::mostPlayed);
  EXPECT_EQ(firstID(), "g1");
  state.setSort(AllGamesState::Sort::name);
  EXPECT_EQ(firstID(), "g1");
  // Sorting the names as plain text would put "Game 10" right after "Game 1". Having "g2" second
  // shows that the number is taken into account.
  EXPECT_EQ(page.grid()->tiles()[1].game.id, "g2");
  state.setFilter(AllGamesState::Filter::gog);
  ASSERT_EQ(page.grid()->tiles().size(), 2u);
  // The sort by name is still in force under the filter, so "g5" comes before "g8".
  EXPECT_EQ(firstID(), "g5");

  state.setQuery("zzz");
  EXPECT_TRUE(page.showsEmptyState());
}

struct TypingCase {
  const char* name;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
  // The text the key produces, given apart from its code, because the two need not agree.
  QString text;
  bool autoRepeat;
  bool taken;
};

class Typing : public ::testing::TestWithParam<TypingCase> {};

TEST_P(Typing, StartsASearchOnlyWithLettersAndDigits) {
  const auto& c = GetParam();
  const QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers, c.text, c.autoRepeat);
  EXPECT_EQ(AllGamesTyping::takes(press), c.taken);
}

// The decision rests on the text and not on the key code: "ж" and "Ⅳ" come with an unknown key and
// are taken, while Return has a text too and is refused. Shift is allowed; Control, Alt and Meta
// refuse even a plain letter, and so does a repeat from a key held down.
INSTANTIATE_TEST_SUITE_P(
    Keys, Typing,
    ::testing::Values(TypingCase{"letter", Qt::Key_A, Qt::NoModifier, "a", false, true},
                      TypingCase{"shifted", Qt::Key_A, Qt::ShiftModifier, "A", false, true},
                      TypingCase{"digit", Qt::Key_3, Qt::NoModifier, "3", false, true},
                      TypingCase{"accented", Qt::Key_Eacute, Qt::NoModifier, "é", false, true},
                      TypingCase{"cyrillic", Qt::Key_unknown, Qt::NoModifier, "ж", false, true},
                      TypingCase{"romanNumeral", Qt::Key_unknown, Qt::NoModifier, "Ⅳ", false, true},
                      TypingCase{"control", Qt::Key_A, Qt::ControlModifier, "a", false, false},
                      TypingCase{"alt", Qt::Key_3, Qt::AltModifier, "3", false, false},
                      TypingCase{"meta", Qt::Key_F, Qt::MetaModifier, "f", false, false},
                      TypingCase{"space", Qt::Key_Space, Qt::NoModifier, " ", false, false},
                      TypingCase{"hyphen", Qt::Key_Minus, Qt::NoModifier, "-", false, false},
                      TypingCase{"return", Qt::Key_Return, Qt::NoModifier, "\r", false, false},
                      TypingCase{"arrow", Qt::Key_Left, Qt::NoModifier, "", false, false},
                      TypingCase{"heldLetter", Qt::Key_A, Qt::NoModifier, "a", true, false}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(Typing, ReplacesAClosedSearchAndExtendsAnOpenOne) {
  // A query left over from a closed search. The first letter has to replace it, giving "a" and not
  // "olda".
  AllGamesState state(AllGamesState::Choices{.query = "old"},
                      std::make_shared<LibraryCollections>(std::nullopt));
  bool open = false;
  int opened = 0;
  AllGamesActions actions;
  actions.searchOpen = [&] { return open; };
  // Opening sets the flag that searchOpen reads, so the next letter finds the search open. It is
  // then added to the query, "a" becomes "ab", and the search isn't opened a second time.
  actions.openSearch = [&] {
    ++opened;
    open = true;
  };
  EXPECT_TRUE(AllGamesTyping::type(QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"),
                                   state, actions));
  EXPECT_EQ(state.query(), "a");
  EXPECT_EQ(opened, 1);
  EXPECT_TRUE(AllGamesTyping::type(QKeyEvent(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, "b"),
                                   state, actions));
  EXPECT_EQ(state.query(), "ab");
  EXPECT_EQ(opened, 1);
  // A refused key has to return false and leave the query alone, so that it can still serve as a
  // shortcut elsewhere.
  EXPECT_FALSE(AllGamesTyping::type(
      QKeyEvent(QEvent::KeyPress, Qt::Key_F, Qt::ControlModifier, "f"), state, actions));
  EXPECT_EQ(state.query(), "ab");
}

// Pictures.

TEST(GamesGridPictures, CoversWithBadgesAndLines) {
  testing::qtApp();
  QWidget frame;
  frame.resize(980, 760);
  frame.setAutoFillBackground(true);
  QPalette palette;
  palette.setColor(QPalette::Window, qColor(Brand::canvasColor));
  frame.setPalette(palette);
  // Made after its parent on the stack, so it is destroyed first and takes itself out of the
  // frame. In the reverse order the frame would try to delete an object that it didn't allocate.
  GamesGrid grid(&frame);
  grid.resize(980, 760);
  auto sections = twoSections(0, 0);
  // Nine games are one full round of library(), so the picture holds each of its kinds.
  sections[0].games = library(9);
  sections[0].games[0].title = "A Title Long Enough To Be Cut Short";
  for (int at = 0; at < 4; ++at) {
    GameItem item = game(200 + at);
    item.inLibrary = false;
    item.state = GameState::notInstalled();
    // Both branches are wrapped in Support because a conditional expression needs one common type.
    // The first game gets the long note and the other three the short one, so both lengths of
    // status stand side by side.
    item.support = at == 0
                       ? GameItem::Support{GameItem::Compat{"DirectX 12 · experimental", "", false}}
                       : GameItem::Support{Support::tuned};
    sections[1].games.push_back(item);
  }
  grid.setSections(sections);
  grid.setForceHover(sections[0].games[1].id);
  frame.show();
  QApplication::setActiveWindow(&frame);
  grid.setFocus();
  key(&grid, Qt::Key_Right);
  key(&grid, Qt::Key_Right);
  // The first of the three keys picks "g1" and the others lead to "g3". The forced hover is on
  // "g2", so the keyboard's mark and the hover show on different covers.
  key(&grid, Qt::Key_Right);
  EXPECT_TRUE(testing::savePicture(frame, "games_grid"));
}

TEST(GamesGridPictures, CoverTiles) {
  testing::qtApp();
  QWidget frame;
  frame.resize(980, 270);
  frame.setAutoFillBackground(true);
  QPalette palette;
  palette.setColor(QPalette::Window, qColor(Brand::canvasColor));
  frame.setPalette(palette);
  const auto games = library(6);
  int x = 8;
  int index = 0;
  for (const GameItem& each : games) {
    // The three options fall on different covers, at index 1, 2 and 5, so each look can be seen by
    // itself.
    Cover::Options options;
    options.selected = index == 1;
    options.forceHover = index == 2;
    options.pick = index == 5;
    // The frame is the parent and deletes the covers with itself, so nothing here has to free
    // them.
    auto* cover = new Cover(each, options, &frame);
    cover->move(x, 16);
    cover->resize(cover->sizeHint());
    x += cover->sizeHint().width() + 4;
    ++index;
  }
  frame.show();
  EXPECT_TRUE(testing::savePicture(frame, "cover_tiles"));
}

TEST(CoverShadow, IsClearUnderTheArtAndFallsDownward) {
  testing::qtApp();
  const QImage& shadow = CoverShadow::image();
  ASSERT_FALSE(shadow.isNull());
  // The side of 368 is a core of 176 with 96 around it. The core therefore runs from 96 to 272 and
  // its middle is at 184; the last check compares points 20 pixels beyond its lower and upper
  // edges.
  EXPECT_EQ(shadow.width(), 368);
  EXPECT_EQ(shadow.height(), 368);
  EXPECT_EQ(qAlpha(shadow.pixel(184, 184)), 0);
  EXPECT_EQ(qAlpha(shadow.pixel(0, 0)), 0);
  // Below the core is darker than above it.
  EXPECT_GT(qAlpha(shadow.pixel(184, 96 + 176 + 20)), qAlpha(shadow.pixel(184, 96 - 20)));
}

// The last flag of rise puts the cover back to scale 1 and offset 0 whatever the others say. For
// glows, a first argument that is set decides on its own here, and the last flag stops the glow
// even then.
TEST(CoverLook, RisesAndGlows) {
  EXPECT_EQ(CoverLook::rise(true, false, false), (CoverLook::Rise{1, -4}));
  EXPECT_EQ(CoverLook::rise(true, true, false), (CoverLook::Rise{1.04, -8}));
  EXPECT_EQ(CoverLook::rise(true, true, true), (CoverLook::Rise{1, 0}));
  EXPECT_TRUE(CoverLook::glows(std::nullopt, true, false, false));
  EXPECT_FALSE(CoverLook::glows(false, false, true, false));
  EXPECT_TRUE(CoverLook::glows(true, false, false, false));
  EXPECT_FALSE(CoverLook::glows(true, true, true, true));
  // The bounds match the larger rise, scale 1.04 and offset −8. The cover grows about its centre,
  // so a width of 100 becomes 104 and the centre moves from 75 to 67 by the offset alone.
  const QRectF risen = CoverLook::risenBounds(QRectF(0, 0, 100, 150), false);
  EXPECT_DOUBLE_EQ(risen.width(), 104);
  EXPECT_DOUBLE_EQ(risen.center().y(), 75 - 8);
  EXPECT_EQ(CoverLook::risenBounds(QRectF(0, 0, 100, 150), true), QRectF(0, 0, 100, 150));
}

}  // namespace
}  // namespace ombrel
