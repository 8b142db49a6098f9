/*
 * Drives the command palette with synthetic keys and clicks and checks what it lists, what a
 * choice does and how it moves. Text typed in the field becomes the All Games query, from which
 * the palette builds its sections, rows and footer hints; choosing a row goes through targets that
 * record their calls in order. Two tests check layout and text shortening without a window. The
 * motion tests set the animation to chosen moments, so they need no waiting. A QApplication has to
 * exist before any window is built.
 */
#include "ui/library/command_palette.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QHoverEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>

#include "support/qt/qt_testing.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/environment.h"
#include "ui/library/palette_rows.h"
#include "ui/library/views/palette_window.h"

namespace ombrel {
namespace {

using testing::Calls;
using testing::PaletteWindow;
using Route = LibraryUIState::Route;

std::vector<std::string> titles(const CommandPalette& palette) {
  std::vector<std::string> texts;
  for (PaletteRow* row : palette.rows()) texts.push_back(row->item().title);
  return texts;
}

std::vector<std::string> hintLabels(const CommandPalette& palette) {
  std::vector<std::string> texts;
  for (const KeyHint& hint : palette.footer()->hints()) texts.push_back(hint.label.toStdString());
  return texts;
}

// The result is empty when no row is selected, which is also the case for a query that matches
// nothing.
std::optional<std::string> selectedTitle(const CommandPalette& palette) {
  for (PaletteRow* row : palette.rows())
    if (row->selected()) return row->item().title;
  return std::nullopt;
}

// Events are delivered directly and handled before the call returns, so a test may check the
// result on the next line. The target gets them whether or not its window is active.
void sendKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers, const QString& text) {
  QKeyEvent down(QEvent::KeyPress, key, modifiers, text);
  QApplication::sendEvent(target, &down);
  QKeyEvent up(QEvent::KeyRelease, key, modifiers, text);
  QApplication::sendEvent(target, &up);
}

// Key presses as the field gets them from the keyboard.
void type(PaletteWindow& window, const QString& text) {
  // Characters go one at a time with key code 0, so the field inserts them from the event's text.
  // "lan" therefore makes three edits, and later calls add to what is already there.
  for (const QChar character : text) sendKey(window.palette->field(), 0, {}, QString(character));
}

// The text is left empty so that arrows, Return and Escape act as keys and insert nothing in the
// field.
void press(PaletteWindow& window, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
  sendKey(window.palette->field(), key, modifiers, QString());
}

void click(QWidget* target, QPoint at = QPoint(-1, -1)) {
  // (-1, -1) stands for no point given and becomes the centre of the widget, so that point itself
  // cannot be clicked.
  if (at == QPoint(-1, -1)) at = target->rect().center();
  const QPointF global = target->mapToGlobal(QPointF(at));
  // The press lists the left button as held and the release lists none, because Qt's button state
  // describes the moment after the event.
  QMouseEvent down(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton, Qt::LeftButton,
                   {});
  QApplication::sendEvent(target, &down);
  QMouseEvent up(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton, Qt::NoButton, {});
  QApplication::sendEvent(target, &up);
}

bool fieldHasFocus(const PaletteWindow& window) {
  // Asks the window which widget holds its focus instead of calling hasFocus(), which would also
  // need the window to be active.
  return window.palette->window()->focusWidget() == window.palette->field();
}

// Without a capsule the field is up to 600 wide, centred, with 24 at the sides: 500 - 48 = 452.
// Over a capsule it starts at the capsule's left edge and is at least 280 wide. The card is 600
// wide unless the right margin stops it: 1280 - 24 - 700 = 556.
TEST(CommandPaletteGeometry, FieldOverTheCapsuleOrCentredAndCardToTheRightMargin) {
  struct Case {
    const char* name;
    std::optional<QRectF> anchor;
    double layerWidth;
    QRectF field;
    double card;
  };
  for (const Case& c : {
           Case{"no capsule, wide", std::nullopt, 1000, QRectF(200, 92, 600, 30), 600},
           Case{"no capsule, narrow", std::nullopt, 500, QRectF(24, 92, 452, 30), 452},
           Case{"a narrow capsule to the right", QRectF(700, 14, 200, 30), 1280,
                QRectF(700, 14, 280, 30), 556},
           Case{"a narrow capsule further left", QRectF(300, 14, 200, 30), 1280,
                QRectF(300, 14, 280, 30), 600},
           Case{"a wide capsule", QRectF(300, 14, 320, 30), 1280, QRectF(300, 14, 320, 30), 600},
       }) {
    const QRectF field = CommandPalette::fieldFrame(c.anchor, c.layerWidth);
    EXPECT_EQ(field, c.field) << c.name;
    EXPECT_DOUBLE_EQ(CommandPalette::cardWidth(field, c.layerWidth), c.card) << c.name;
  }
  // One heading of 28 and two rows of 44 make 116; two gaps of 2 between these three items and 16
  // of padding bring it to 136.
  EXPECT_EQ(CommandPalette::listHeight(1, 2), 136);
  // The sum is 3 × 28 + 10 × 44 + 12 × 2 + 16 = 564, which the upper limit cuts to 392.
  EXPECT_EQ(CommandPalette::listHeight(3, 10), 392) << "564 by the counts, held at the most";
  // Seven items have six gaps of 2 between them, so the total is 56 + 220 + 12 + 16 = 304, still
  // under the limit.
  EXPECT_EQ(CommandPalette::listHeight(2, 5), 2 * 28 + 5 * 44 + 2 * 6 + 16);
}

// At most 32 characters are shown. A longer query keeps 31 and gets an ellipsis, so forty letters
// become 31 plus "…", while exactly 32 stay whole.
TEST(CommandPaletteEmptyText, ShortensLongQueriesByCharactersSeen) {
  const QString forty = QString(40, QChar('x'));
  struct Case {
    const char* name;
    QString trimmed;
    QString shown;
  };
  // With 30 letters and two blanks the cut at 31 would end in a blank, which is dropped before the
  // ellipsis. The accented and emoji cases take two QChars per visible character, so counting
  // QChars would shorten or split them wrongly.
  for (const Case& c : {
           Case{"forty letters", forty, QString(31, QChar('x')) + QString::fromUtf8("…")},
           Case{"exactly thirty-two", QString(32, QChar('y')), QString(32, QChar('y'))},
           Case{"a space at the cut is trimmed",
                QString(30, QChar('z')) + "  " + QString(8, QChar('z')),
                QString(30, QChar('z')) + QString::fromUtf8("…")},
           Case{"decomposed accents count once", QString::fromUtf8("e\u0301").repeated(32),
                QString::fromUtf8("e\u0301").repeated(32)},
           Case{"emoji are never cut", QString::fromUtf8("🎮").repeated(33),
                QString::fromUtf8("🎮").repeated(31) + QString::fromUtf8("…")},
       }) {
    EXPECT_EQ(CommandPalette::shownQuery(c.trimmed).toStdString(), c.shown.toStdString()) << c.name;
  }
}

TEST(CommandPalette, ShowsOnlyWhileTheWindowSaysItIsOpen) {
  testing::qtApp();
  PaletteWindow window;
  EXPECT_TRUE(window.palette->isHidden()) << "closed at first";
  window.ui->openPalette();
  EXPECT_TRUE(window.palette->isVisible());
  EXPECT_TRUE(fieldHasFocus(window));
  // This window hides the palette at once on closing; the moving windows further down keep it
  // visible until the fade is over.
  window.ui->closePalette();
  EXPECT_FALSE(window.palette->isVisible());
}

TEST(CommandPalette, AFileDroppedOnTheFieldIsLeftToTheWindow) {
  testing::qtApp();
  PaletteWindow window;
  window.ui->openPalette();
  // Qt hands a drag to the nearest widget that takes drops: the window's drop target, never
  // the field as text.
  window.palette->window()->setAcceptDrops(true);
  // Starts at the field itself, so a field that accepted drops would end the walk there and fail
  // the comparison.
  QWidget* taker = window.palette->field();
  while (taker && !taker->acceptDrops()) taker = taker->parentWidget();
  EXPECT_EQ(taker, window.palette->window());
}

TEST(CommandPalette, TypedFragmentFindsAGameAndRanksItsSection) {
  testing::qtApp();
  PaletteWindow window;
  window.ui->openPalette();
  type(window, "lan");
  EXPECT_EQ(window.query(), "lan") << "the field edits the All Games search text";
  ASSERT_FALSE(window.palette->sections().empty());
  // The section that holds the best match comes first, so a fragment of a game's title puts the
  // games above the actions.
  EXPECT_EQ(window.palette->sections().front().kind, PaletteSection::Kind::games);
  ASSERT_FALSE(window.palette->headings().empty());
  EXPECT_EQ(window.palette->headings().front().toStdString(), "Games");
  const std::vector<std::string> shown = titles(*window.palette);
  ASSERT_GE(shown.size(), 2u);
  EXPECT_EQ(shown[0], "Lantern Lane") << "library games first";
  EXPECT_EQ(shown[1], "Lantern Keeper");
  EXPECT_EQ(selectedTitle(*window.palette), "Lantern Lane");
  EXPECT_EQ(hintLabels(*window.palette),
            (std::vector<std::string>{"Move", "Go to page", "Play", "Close"}));
  // isVisibleTo() asks whether the button would show when the palette does, so the check does not
  // depend on the window being on screen.
  EXPECT_TRUE(window.palette->clearButton()->isVisibleTo(window.palette.get()));
  // The pinned All Games row closes the card below the list.
  ASSERT_FALSE(window.palette->rows().empty());
  EXPECT_EQ(window.palette->rows().back()->item().action()->kind,
            PaletteAction::Kind::showAllMatches);
  // 136 is the height of a list with one heading and two rows, the least this query can give.
  EXPECT_GT(window.palette->card()->height(), 34 + 136) << "the list and the footer show";
  // The card hangs 8 points under the field.
  EXPECT_EQ(window.palette->card()->geometry().top(),
            window.palette->queryField()->geometry().bottom() + 1 + 8);
}

TEST(CommandPalette, ArrowKeysMoveTheSelectionAndTypingStartsOver) {
  testing::qtApp();
  PaletteWindow window;
  window.ui->openPalette();
  type(window, "lan");
  // A copy, because the typing at the end of the test changes the palette's own list.
  const std::vector<PaletteItem> items = window.palette->items();
  ASSERT_GE(items.size(), 3u);
  press(window, Qt::Key_Up);
  EXPECT_EQ(window.palette->current()->id(), items[0].id()) << "up on the first stays";
  press(window, Qt::Key_Down);
  EXPECT_EQ(window.palette->current()->id(), items[1].id());
  EXPECT_EQ(selectedTitle(*window.palette), items[1].title);
  // Two presses more than there are items, so the selection surely meets the end and has to stop
  // there instead of wrapping round.
  for (std::size_t i = 0; i < items.size() + 2; ++i) press(window, Qt::Key_Down);
  EXPECT_EQ(window.palette->current()->id(), items.back().id()) << "down on the last stays";
  type(window, "t");
  EXPECT_EQ(window.query(), "lant");
  // Typing clears the explicit selection. current() then falls back to the first item, so Return
  // still has a row to act on.
  EXPECT_EQ(window.palette->selection(), std::nullopt);
  EXPECT_EQ(window.palette->current()->id(), window.palette->items().front().id());
}

TEST(CommandPalette, ReturnRunsTheCurrentRowThroughTheTargets) {
  testing::qtApp();
  struct Case {
    const char* name;
    QString typed;
    // How many times Down is pressed before Return; -1 means the row of the Home action is
    // searched for, since its rank is not fixed here.
    int downs;
    Qt::KeyboardModifiers modifiers;
    Calls calls;
  };
  // The recording targets write a command as "handle" and the number of its kind, so the expected
  // text is built from the enum and survives a change in its order.
  const std::string home = "handle " + std::to_string(static_cast<int>(LibraryCommand::Kind::home));
  // The order of the calls is part of the check: the palette closes first, then the game is
  // selected and its page shown, and playing comes last. "g4" is outside the library, so
  // Ctrl+Return does not play it.
  for (const Case& c : {
           Case{"a game goes to its page", "lan", 0, {}, {"closePalette", "select g1", "goHome"}},
           Case{"Ctrl+Return also plays it",
                "lan",
                0,
                Qt::ControlModifier,
                {"closePalette", "select g1", "goHome", "play g1"}},
           Case{"a game outside the library only goes to its page",
                "lan",
                1,
                Qt::ControlModifier,
                {"closePalette", "select g4", "goHome"}},
           Case{"an action runs", "home", -1, {}, {"closePalette", home}},
           Case{"Ctrl+Return runs an action like Return",
                "home",
                -1,
                Qt::ControlModifier,
                {"closePalette", home}},
       }) {
    // A new window for each case, so the recorded calls start empty and no query is left over.
    PaletteWindow window;
    window.ui->openPalette();
    type(window, c.typed);
    int downs = c.downs;
    if (downs < 0) {
      // Down to the Home action wherever it ranks.
      const auto& items = window.palette->items();
      const auto found = std::find_if(items.begin(), items.end(), [](const PaletteItem& item) {
        return item.action() && item.action()->kind == PaletteAction::Kind::home;
      });
      ASSERT_NE(found, items.end()) << c.name;
      // The first item is current at the start, so an item's index equals the number of Down
      // presses needed to reach it.
      downs = static_cast<int>(found - items.begin());
    }
    for (int i = 0; i < downs; ++i) press(window, Qt::Key_Down);
    press(window, Qt::Key_Return, c.modifiers);
    EXPECT_EQ(window.targets->calls, c.calls) << c.name;
    EXPECT_FALSE(window.ui->paletteOpen()) << c.name;
    EXPECT_EQ(window.query(), "") << c.name << ": choosing clears the search text";
  }
}

TEST(CommandPalette, ClickOnARowChoosesItWithoutMovingTheSelection) {
  testing::qtApp();
  PaletteWindow window;
  window.ui->openPalette();
  type(window, "lan");
  PaletteRow* second = window.palette->rows().at(1);
  ASSERT_EQ(second->item().title, "Lantern Keeper");
  // The first row is the current one while the second is clicked, so a call naming g4 proves that
  // the click acts on the row under it.
  click(second);
  EXPECT_EQ(window.targets->calls, (Calls{"closePalette", "select g4", "goHome"}));
}

TEST(CommandPalette, ShowAllMatchesKeepsTheSearchTextForTheGrid) {
  testing::qtApp();
  PaletteWindow window;
  // The window's own targets, over its real state.
  window.palette->setTargets(nullptr);
  window.ui->openPalette();
  type(window, "lan");
  // The pinned row comes last in rows(), after the rows of the list.
  PaletteRow* pinned = window.palette->rows().back();
  ASSERT_EQ(pinned->item().action()->kind, PaletteAction::Kind::showAllMatches);
  click(pinned);
  EXPECT_EQ(window.ui->route(), Route::allGames);
  EXPECT_FALSE(window.ui->paletteOpen());
  // Other choices clear the query. This one has to keep it, because the All Games grid it leads to
  // is searched by the same text.
  EXPECT_EQ(window.query(), "lan");
}

// Closing without a choice clears the query except on All Games, where the same text is the grid's
// own search and losing it would change what the player sees.
TEST(CommandPalette, EscapeAndTheScrimCloseKeepingTheTextOnlyOnAllGames) {
  testing::qtApp();
  struct Case {
    const char* name;
    Route route;
    bool escape;
    std::string after;
  };
  for (const Case& c : {
           Case{"escape at home", Route::home, true, ""},
           Case{"escape on all games", Route::allGames, true, "lan"},
           Case{"scrim at home", Route::home, false, ""},
           Case{"scrim on all games", Route::allGames, false, "lan"},
       }) {
    PaletteWindow window(testing::paletteState(), c.route);
    window.palette->show();
    window.ui->openPalette();
    type(window, "lan");
    // The click goes to the palette widget itself at a point away from the field and the card,
    // which counts as a click on the scrim.
    if (c.escape)
      press(window, Qt::Key_Escape);
    else
      click(window.palette.get(), QPoint(40, 700));
    EXPECT_FALSE(window.ui->paletteOpen()) << c.name;
    EXPECT_FALSE(window.palette->isVisible()) << c.name;
    EXPECT_EQ(window.query(), c.after) << c.name;
    // Closing this way does not go through the targets, whereas choosing a row records
    // "closePalette" there.
    EXPECT_TRUE(window.targets->calls.empty()) << c.name;
  }
}

TEST(CommandPalette, NoMatchOffersToAddTheGameByItsWholeName) {
  testing::qtApp();
  PaletteWindow window;
  window.ui->openPalette();
  // 43 characters are typed, of which 40 are left after trimming. The message and the button show
  // 31 and an ellipsis, but the sheet has to receive all 40.
  const QString typed = "  " + QString(40, QChar('q')) + " ";
  type(window, typed);
  EXPECT_TRUE(window.palette->items().empty());
  EXPECT_TRUE(window.palette->rows().empty());
  EXPECT_EQ(hintLabels(*window.palette), (std::vector<std::string>{"Close"}));
  const std::string shown = std::string(31, 'q') + "…";
  EXPECT_EQ(window.palette->emptyMessage().toStdString(),
            "No games or actions match “" + shown + "”.");
  EXPECT_EQ(window.palette->addGameButton()->text().toStdString(),
            "Add a Game Called “" + shown + "”…");
  EXPECT_FALSE(window.palette->list()->isVisibleTo(window.palette.get()));
  // With no current row, Return does nothing with or without Ctrl and must leave the palette open;
  // the button below is the way to add the game.
  for (const auto modifiers : {Qt::KeyboardModifiers{}, Qt::KeyboardModifiers{Qt::ControlModifier}})
    press(window, Qt::Key_Return, modifiers);
  press(window, Qt::Key_Down);
  EXPECT_TRUE(window.targets->calls.empty()) << "nothing to choose";
  EXPECT_TRUE(window.ui->paletteOpen());

  // A click on the card beside its contents keeps the palette open.
  click(window.palette->card(), QPoint(window.palette->card()->width() - 4, 4));
  EXPECT_TRUE(window.ui->paletteOpen());
  // click() aims at the centre of the widget, so the button must have been laid out with a real
  // size first.
  ASSERT_FALSE(window.palette->addGameButton()->size().isEmpty())
      << window.palette->addGameButton()->size().width();
  // Closing the palette, clearing the query and opening the add sheet happen in the one click,
  // with the name taken from the trimmed query.
  click(window.palette->addGameButton());
  EXPECT_FALSE(window.ui->paletteOpen());
  EXPECT_EQ(window.query(), "");
  ASSERT_TRUE(window.ui->shownSheet().has_value());
  EXPECT_EQ(*window.ui->shownSheet(), (LibraryUIState::Sheet{LibraryUIState::Sheet::AddGame{
                                          AddGameStart::named(std::string(40, 'q'))}}));
}

TEST(CommandPalette, ClearButtonEmptiesTheTextAndKeepsTheFieldFocused) {
  testing::qtApp();
  PaletteWindow window;
  window.palette->show();
  window.ui->openPalette();
  type(window, "lan");
  click(window.palette->clearButton());
  EXPECT_EQ(window.query(), "");
  EXPECT_EQ(window.palette->field()->text(), "");
  // Clearing the text is not a way out: the palette stays open and the field keeps the focus for
  // new typing.
  EXPECT_TRUE(window.ui->paletteOpen());
  EXPECT_TRUE(fieldHasFocus(window));
  EXPECT_FALSE(window.palette->clearButton()->isVisibleTo(window.palette.get()));
  // An empty query lists the recent games, then the listed actions.
  ASSERT_GE(window.palette->headings().size(), 2u);
  EXPECT_EQ(window.palette->headings()[0].toStdString(), "Recently played");
}

// Opening keeps a query set beforehand but drops the row selected last time.
TEST(CommandPalette, OpeningStartsFromTheFirstRowWithTheCaretAfterTheText) {
  testing::qtApp();
  PaletteWindow window;
  window.palette->show();
  window.ui->allGames().setQuery("lan");
  window.ui->openPalette();
  EXPECT_EQ(window.palette->field()->text(), "lan") << "text typed before opening stays";
  // The caret sits after the third letter and nothing is selected, so further typing extends "lan"
  // instead of replacing it.
  EXPECT_EQ(window.palette->field()->cursorPosition(), 3);
  EXPECT_FALSE(window.palette->field()->hasSelectedText());
  press(window, Qt::Key_Down);
  ASSERT_TRUE(window.palette->selection().has_value());
  window.ui->closePalette();
  window.ui->openPalette();
  EXPECT_EQ(window.palette->selection(), std::nullopt);
}

TEST(CommandPalette, RowsSurviveANarrowerQueryAndFollowANewSnapshot) {
  testing::qtApp();
  PaletteWindow window;
  window.ui->openPalette();
  type(window, "la");
  // The pointer is kept to compare identity later: a row whose item still matches is reused, not
  // replaced, and keeps its state.
  PaletteRow* lantern = window.palette->rows().front();
  ASSERT_EQ(lantern->item().title, "Lantern Lane");
  type(window, "n");
  EXPECT_EQ(window.palette->rows().front(), lantern) << "the same row, so its hover stays";
  EXPECT_EQ(lantern->query(), "lan");

  // A changed state is applied directly while the query stays "lan", so the row must take its new
  // title from the state without another key press.
  ViewState renamed = testing::paletteState();
  renamed.games.edit()[0].title = "Lantern Lane Deluxe";
  window.palette->apply(renamed);
  EXPECT_EQ(window.palette->rows().front()->item().title, "Lantern Lane Deluxe");
}

TEST(CommandPalette, LongListsScrollToTheCurrentRow) {
  testing::qtApp();
  PaletteWindow window;
  window.palette->show();
  window.ui->openPalette();
  // The empty query's list is longer than the card's list may be.
  ASSERT_EQ(window.palette->list()->height(), CommandPalette::maxListHeight);
  // Ten rows of 44 already come to 440, more than the 392 the list may take, so moving nine rows
  // down has to scroll it.
  for (int i = 0; i < 9; ++i) press(window, Qt::Key_Down);
  PaletteRow* current = nullptr;
  for (PaletteRow* row : window.palette->rows())
    if (row->selected()) current = row;
  ASSERT_NE(current, nullptr);
  // The row's rectangle in the coordinates of the visible area, which takes scrolling into
  // account. contains() asks for the whole row, so one cut at the edge fails. mapTo() needs the
  // viewport to be an ancestor of the row.
  const QRect inView(current->mapTo(window.palette->list()->viewport(), QPoint(0, 0)),
                     current->size());
  EXPECT_TRUE(window.palette->list()->viewport()->rect().contains(inView));
}

// The palette's motion, seen at chosen moments rather than waited for.

PaletteWindow moving(Environment environment = {}) {
  PaletteWindow window(testing::paletteState(), Route::home, PaletteWindow::Motion::moving);
  Environment::provide(window.palette.get(), environment);
  window.palette->show();
  return window;
}

int cardRestTop(const PaletteWindow& window) {
  // QRect::bottom() gives the last row of pixels inside the rectangle, one less than top plus
  // height, so 1 is added before the gap of 8.
  return window.palette->queryField()->geometry().bottom() + 1 + 8;
}

TEST(CommandPaletteMotion, FadesInWhileTheCardSlidesDownEightPointsThenRests) {
  testing::qtApp();
  PaletteWindow window = moving();
  window.ui->openPalette();
  EXPECT_EQ(window.palette->shownFraction(), 0);
  EXPECT_EQ(window.palette->cardShown(), 0);
  // The card starts 8 above its resting place and moves down to it, while the field can take keys
  // from the first moment.
  EXPECT_EQ(window.palette->card()->y(), cardRestTop(window) - 8) << "lifted at first";
  EXPECT_TRUE(fieldHasFocus(window));

  window.palette->seekMotion(Motion::gentle.duration / 2);
  EXPECT_GT(window.palette->shownFraction(), 0);
  EXPECT_LT(window.palette->shownFraction(), 1);
  EXPECT_GT(window.palette->card()->y(), cardRestTop(window) - 8);
  // The resting place itself is allowed here because y() is a whole number and may reach it before
  // the fade is done; going beyond it is not.
  EXPECT_LE(window.palette->card()->y(), cardRestTop(window));

  window.palette->seekMotion(Motion::gentle.duration);
  EXPECT_EQ(window.palette->shownFraction(), 1);
  EXPECT_EQ(window.palette->cardShown(), 1);
  EXPECT_EQ(window.palette->card()->y(), cardRestTop(window));
  // At rest nothing paints through a picture of its own.
  EXPECT_EQ(window.palette->graphicsEffect(), nullptr);
  EXPECT_EQ(window.palette->card()->graphicsEffect(), nullptr);
}

// While the palette fades out it is still visible but already closed, so it has to let clicks
// through to the page below.
TEST(CommandPaletteMotion, ClosingFadesOutWithoutTakingClicksThenHides) {
  testing::qtApp();
  PaletteWindow window = moving();
  window.ui->openPalette();
  // 1 is past the end of the opening motion, so closing starts from a fully shown palette.
  window.palette->seekMotion(1);
  window.ui->closePalette();
  EXPECT_TRUE(window.palette->isVisible()) << "still fading";
  EXPECT_TRUE(window.palette->testAttribute(Qt::WA_TransparentForMouseEvents));
  window.palette->seekMotion(Motion::gentle.duration / 2);
  EXPECT_GT(window.palette->shownFraction(), 0);
  EXPECT_LT(window.palette->shownFraction(), 1);
  window.palette->seekMotion(Motion::gentle.duration);
  EXPECT_FALSE(window.palette->isVisible());
  // The fade's graphics effect has to be gone once the palette is hidden, or the next opening
  // would begin with it still in place.
  EXPECT_EQ(window.palette->graphicsEffect(), nullptr);

  // Opened again, it starts afresh and takes clicks.
  window.ui->openPalette();
  EXPECT_TRUE(window.palette->isVisible());
  EXPECT_FALSE(window.palette->testAttribute(Qt::WA_TransparentForMouseEvents));
  window.palette->seekMotion(1);
  EXPECT_EQ(window.palette->shownFraction(), 1);
}

// Reduce Motion leaves out the slide and keeps the fade, over the standard duration instead of the
// gentle one.
TEST(CommandPaletteMotion, ReduceMotionFadesInTheShorterTimeWithoutTheSlide) {
  testing::qtApp();
  Environment reduced;
  reduced.systemReduceMotion = true;
  PaletteWindow window = moving(reduced);
  window.ui->openPalette();
  // The card is at its resting height from the first moment, so the fade is the one thing left to
  // run.
  EXPECT_EQ(window.palette->card()->y(), cardRestTop(window)) << "no slide";
  EXPECT_EQ(window.palette->cardShown(), 0) << "but a fade";
  window.palette->seekMotion(Motion::standard.duration);
  EXPECT_EQ(window.palette->shownFraction(), 1);
  EXPECT_EQ(window.palette->cardShown(), 1);

  // Without Reduce Motion the same moment is still on the way.
  PaletteWindow full = moving();
  full.ui->openPalette();
  full.palette->seekMotion(Motion::standard.duration);
  // At the same moment the full motion is unfinished, which shows that the gentle duration is the
  // longer of the two.
  EXPECT_LT(full.palette->shownFraction(), 1);
}

// The list's scroll position, and where it must be for the current row to show whole.
struct ListView {
  int value;
  bool currentShows;
};

// Finds the selected row and tests whether it lies wholly within the visible part of the list.
// With no selected row currentShows is false, so a lost selection fails the tests that expect it
// to show.
ListView listView(const PaletteWindow& window) {
  PaletteRow* current = nullptr;
  for (PaletteRow* row : window.palette->rows())
    if (row->selected()) current = row;
  QScrollArea* list = window.palette->list();
  bool shows = false;
  if (current) {
    const QRect inView(current->mapTo(list->viewport(), QPoint(0, 0)), current->size());
    shows = list->viewport()->rect().contains(inView);
  }
  return {list->verticalScrollBar()->value(), shows};
}

TEST(CommandPaletteMotion, TheListGlidesToTheCurrentRowOrJumpsUnderReduceMotion) {
  testing::qtApp();
  struct Case {
    const char* name;
    bool reduce;
  };
  for (const Case c : {Case{"glides", false}, Case{"jumps", true}}) {
    Environment environment;
    environment.systemReduceMotion = c.reduce;
    PaletteWindow window = moving(environment);
    window.ui->openPalette();
    // Finishes the opening motion first, so that the later step concerns the list's glide alone.
    window.palette->seekMotion(1);
    ASSERT_EQ(window.palette->list()->height(), CommandPalette::maxListHeight) << c.name;
    for (int i = 0; i < 9; ++i) press(window, Qt::Key_Down);
    const ListView now = listView(window);
    // Read straight after the key presses: under Reduce Motion the list has already jumped to the
    // row, otherwise the glide has yet to bring it into view.
    EXPECT_EQ(now.currentShows, c.reduce) << c.name;
    window.palette->seekMotion(Motion::quick.duration);
    const ListView after = listView(window);
    EXPECT_TRUE(after.currentShows) << c.name;
    // A scroll position above 0 shows that the list really moved and the row was not in view from
    // the start.
    EXPECT_GT(after.value, 0) << c.name;
  }
}

TEST(CommandPaletteMotion, ARowIsHoveredOnlyWhileThePointerIsOnIt) {
  testing::qtApp();
  PaletteWindow window;
  window.palette->show();
  window.ui->openPalette();
  ASSERT_GE(window.palette->rows().size(), 3u);
  // The name notwithstanding, this is the third row, at index 2.
  PaletteRow* first = window.palette->rows()[2];
  // The pointer rests on the third row and the row hears it come.
  QCursor::setPos(first->mapToGlobal(first->rect().center()));
  const QPointF inside(first->rect().center());
  // The hover event is sent by hand, as no event loop runs here to turn the moved pointer into
  // one. The old position of (-1, -1) lies outside the row, so it reads as an arrival.
  QHoverEvent enter(QEvent::HoverEnter, inside, first->mapToGlobal(inside), QPointF(-1, -1));
  QApplication::sendEvent(first, &enter);
  ASSERT_TRUE(first->hovering());
  // Typing moves the rows under the still pointer: none away from it stays lit.
  type(window, "lan");
  // The position is read back instead of assumed, because a platform may not move the pointer when
  // asked; the checks then hold for wherever it really is.
  const QPoint pointer = QCursor::pos();
  for (PaletteRow* row : window.palette->rows()) {
    // A row under the pointer may or may not be lit, so it is left out; the rule tested is that
    // rows away from the pointer are not.
    const bool under = row->isVisible() && row->rect().contains(row->mapFromGlobal(pointer));
    if (!under) {
      EXPECT_FALSE(row->hovering()) << row->item().title;
    }
  }
  // The new query may have taken this row out of rows(), where the loop would miss it, so it is
  // checked on its own.
  if (!first->isVisible() || !first->rect().contains(first->mapFromGlobal(pointer))) {
    EXPECT_FALSE(first->hovering());
  }
  // The text is added to the query, which becomes "lanqqq". The old row is checked apart from the
  // loop, which would pass without a single check if no rows were left.
  type(window, "qqq");
  for (PaletteRow* row : window.palette->rows()) EXPECT_FALSE(row->hovering());
  EXPECT_FALSE(first->hovering());
}

// Saves three pictures for looking at: results with the second row selected, the list for an empty
// query, and no match in high contrast. Each has a window of its own, so no query or selection
// carries over.
TEST(CommandPalette, Pictures) {
  testing::qtApp();
  {
    PaletteWindow window;
    // The same narrow capsule as in the geometry test, which the field widens from 200 to 280.
    window.palette->setAnchor(QRectF(700, 14, 200, 30));
    window.palette->show();
    window.ui->openPalette();
    type(window, "lan");
    press(window, Qt::Key_Down);
    EXPECT_TRUE(testing::savePicture(*window.palette, "command_palette_results"));
  }
  {
    PaletteWindow window;
    window.palette->show();
    window.ui->openPalette();
    EXPECT_TRUE(testing::savePicture(*window.palette, "command_palette_empty_query"));
  }
  {
    PaletteWindow window;
    Environment environment;
    environment.demoHighContrast = true;
    environment.demoReduceMotion = false;
    Environment::provide(window.palette.get(), environment);
    window.palette->show();
    window.ui->openPalette();
    // At 34 characters this is over the limit of 32, so the picture also shows the shortened form,
    // which ends in "way h…".
    type(window, "Quiet Harbor and the long way home");
    EXPECT_TRUE(testing::savePicture(*window.palette, "command_palette_no_match"));
  }
}

}  // namespace
}  // namespace ombrel
