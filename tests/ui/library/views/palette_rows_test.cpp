/*
 * Tests the parts of a palette list: where a query matches a title, which key hints suit a row,
 * how the selection moves, and how a row looks. The first three are plain functions and need no
 * widget. A row is fed through setItem and setForceHover, and its look is then read back. High
 * contrast reaches it through the Environment provided on its parent widget. The last test puts
 * rows and a hints bar on one sheet and saves a picture for each contrast setting.
 */
#include "ui/library/palette_rows.h"

#include <gtest/gtest.h>

#include <QVBoxLayout>
#include <set>

#include "model/palette.h"
#include "support/qt/qt_testing.h"
#include "ui/kit/environment.h"
#include "ui/kit/symbols.h"
#include "ui/library/views/palette_window.h"

namespace ombrel {
namespace {

using testing::libraryGame;

// A match is a start and a length in the title as given, not in a folded copy. In "Lantern Lane"
// the second L is at index 8, so "lane" gives {8, 4}. Cafe followed by U+0301 has five units
// before the space, so four typed letters match a length of 5 and the accent stays with its
// letter. A query that is empty after trimming gives no match, not an empty one at 0.
TEST(PaletteTitleMatch, FindsTheTypedTextIgnoringCaseAccentsAndWidth) {
  struct Case {
    const char* name;
    QString title;
    QString query;
    std::optional<TitleMatch> match;
  };
  for (const Case& c : {
           Case{"the first of two", "Lantern Lane", "lan", TitleMatch{0, 3}},
           Case{"white space around the query", "Lantern Lane", "  lan \n", TitleMatch{0, 3}},
           Case{"later in the title", "Lantern Lane", "lane", TitleMatch{8, 4}},
           Case{"an accent in the title", QString::fromUtf8("Café Racer"), "cafe",
                TitleMatch{0, 4}},
           Case{"a decomposed accent", QString::fromUtf8("Cafe\u0301 Racer"), "cafe",
                TitleMatch{0, 5}},
           Case{"full-width letters", QString::fromUtf8("Café Racer"),
                QString::fromUtf8("ｃａｆｅ"), TitleMatch{0, 4}},
           Case{"upper case", "Open Road", "ROAD", TitleMatch{5, 4}},
           Case{"no match", "Open Road", "lan", std::nullopt},
           Case{"an empty query", "Open Road", "", std::nullopt},
           Case{"only white space", "Open Road", "   ", std::nullopt},
       }) {
    EXPECT_EQ(titleMatch(c.title, c.query), c.match) << c.name;
  }
}

// The Play hint follows the primary action, not library membership: g3 is in the library but set
// to install, and it gets no such hint. With no row, only the closing key is left.
TEST(PaletteKeyHints, NameTheKeysTheCurrentRowAnswers) {
  const PaletteItem playable = PaletteItem::game(libraryGame("g1", "Lantern Lane"));
  const PaletteItem catalogue = PaletteItem::game(libraryGame("g2", "Open Road", false));
  GameItem installing = libraryGame("g3", "Café Racer");
  installing.primary = PrimaryAction::install();
  const PaletteItem notPlayable = PaletteItem::game(installing);
  PaletteItem action{PaletteAction::of(PaletteAction::Kind::home), "Home"};

  // Joins key and label into one string, so a failed comparison prints readable text and the order
  // of the hints counts too.
  const auto labels = [](const PaletteItem* item) {
    std::vector<std::string> texts;
    for (const KeyHint& hint : keyHints(item))
      texts.push_back(hint.key.toStdString() + " " + hint.label.toStdString());
    return texts;
  };
  struct Case {
    const char* name;
    const PaletteItem* current;
    std::vector<std::string> hints;
  };
  for (const Case& c : {
           Case{"no row", nullptr, {"esc Close"}},
           Case{"an action", &action, {"↑↓ Move", "↩ Choose", "esc Close"}},
           Case{"a playable game",
                &playable,
                {"↑↓ Move", "↩ Go to page", "Ctrl+↩ Play", "esc Close"}},
           Case{"a game outside the library", &catalogue, {"↑↓ Move", "↩ Go to page", "esc Close"}},
           Case{"a game whose action is not play",
                &notPlayable,
                {"↑↓ Move", "↩ Go to page", "esc Close"}},
       }) {
    EXPECT_EQ(labels(c.current), c.hints) << c.name;
  }
}

// With nothing selected the first row counts as current, so a step down lands on game:b and a step
// up stays on game:a. An id that is no longer in the list is treated the same way. Steps stop at
// both ends instead of wrapping, and an empty list gives no selection.
TEST(PaletteMove, StepsOneRowAndStopsAtTheEnds) {
  std::vector<PaletteItem> items;
  for (const char* id : {"a", "b", "c"}) items.push_back(PaletteItem::game(libraryGame(id, id)));
  struct Case {
    const char* name;
    std::optional<std::string> selection;
    int step;
    std::optional<std::string> after;
  };
  for (const Case& c : {
           Case{"down with nothing selected", std::nullopt, +1, "game:b"},
           Case{"up with nothing selected", std::nullopt, -1, "game:a"},
           Case{"down in the middle", "game:b", +1, "game:c"},
           Case{"down on the last", "game:c", +1, "game:c"},
           Case{"up on the first", "game:a", -1, "game:a"},
           Case{"a selection that left the list", "game:gone", +1, "game:b"},
       }) {
    EXPECT_EQ(movedSelection(c.selection, c.step, items), c.after) << c.name;
  }
  EXPECT_EQ(movedSelection(std::nullopt, +1, {}), std::nullopt) << "no rows";
}

TEST(PaletteRow, MarksAndLooks) {
  // Qt needs its application object before the first widget is constructed.
  testing::qtApp();
  QWidget window;
  PaletteRow row(&window);
  PaletteItem action{PaletteAction::of(PaletteAction::Kind::home), "Home"};
  action.symbol = "house";
  row.setItem(action, "", false);
  EXPECT_EQ(row.markSymbol(), "house");
  action.symbol.reset();
  row.setItem(action, "", false);
  EXPECT_EQ(row.markSymbol(), "circle") << "an action without a symbol";
  action.symbol = "no.such.symbol";
  row.setItem(action, "", false);
  EXPECT_EQ(row.markSymbol(), "circle") << "a symbol the icon font lacks";
  row.setItem(PaletteItem::game(libraryGame("g1", "Lantern Lane")), "", false);
  EXPECT_EQ(row.markSymbol(), std::nullopt) << "a game shows its cover";
  EXPECT_EQ(row.accessibleName().toStdString(), "Lantern Lane, " + row.item().detail.value_or(""))
      << "title and detail";
  EXPECT_EQ(row.focusPolicy(), Qt::NoFocus);

  // Selection outranks hover instead of adding to it: selected and hovered stays at 0.10, not
  // 0.15. The border needs selection and high contrast together.
  struct Case {
    const char* name;
    bool selected;
    bool hover;
    bool highContrast;
    double fill;
    bool border;
  };
  for (const Case& c : {
           Case{"at rest", false, false, false, 0, false},
           Case{"hovered", false, true, false, 0.05, false},
           Case{"selected", true, false, false, 0.10, false},
           Case{"selected and hovered", true, true, false, 0.10, false},
           Case{"selected in high contrast", true, false, true, 0.10, true},
           Case{"hovered in high contrast", false, true, true, 0.05, false},
       }) {
    // A new Environment for each case keeps one case's contrast out of the next.
    Environment environment;
    environment.demoHighContrast = c.highContrast;
    Environment::provide(&window, environment);
    // Hands the row the item it already holds, so only the selection changes.
    row.setItem(row.item(), "", c.selected);
    row.setForceHover(c.hover);
    EXPECT_DOUBLE_EQ(row.fillOpacity(), c.fill) << c.name;
    EXPECT_EQ(row.showsBorder(), c.border) << c.name;
  }
}

// Every row the catalogue can offer draws its own symbol, not the fallback mark.
TEST(PaletteRow, EveryCatalogueSymbolHasAGlyph) {
  ViewState state = testing::paletteState();
  state.selectedID = "g1";
  // Index 0 is g1, the game selected above, so selection and store describe the same game.
  state.games.edit()[0].store = Store::steam;
  Palette::Context context;
  context.canCheckForUpdates = true;
  context.updaterRuns = true;
  context.shortcutsAvailable = true;
  context.controllers = {{1, "Pad 1"}};
  context.showsAdvanced = true;
  context.discordOffered = true;
  context.chinaShown = true;
  context.gamesWithSaves = {"g1"};
  context.previousEngineShown = true;
  context.engineSourcesShown = true;
  std::vector<PaletteItem> items = Palette::actions(state, context);
  for (auto more : {Palette::generalActions(), Palette::gameActions(state, context),
                    Palette::settingItems(state, context), Palette::controllerItems({})})
    items.insert(items.end(), more.begin(), more.end());
  // Game rows are gathered a second time with g1 as a favourite and with a shortcut, since a
  // symbol may differ between the two states. Repeated rows do no harm, as missing names go into a
  // set.
  context.favorites = {"g1"};
  context.shortcuts = {"g1"};
  for (const PaletteItem& item : Palette::gameActions(state, context)) items.push_back(item);
  items.push_back(PaletteItem::showAllMatches(3));
  // Keeps the loop below from passing just because the list is nearly empty.
  ASSERT_GT(items.size(), 20u);
  std::set<std::string> missing;
  for (const PaletteItem& item : items)
    if (item.symbol && !Symbols::codepoint(*item.symbol)) missing.insert(*item.symbol);
  // The message is evaluated only when the check fails, and then the set has an element to show.
  EXPECT_TRUE(missing.empty()) << *missing.begin();
  for (const char* name : {"circle", "return", "magnifyingglass", "xmark.circle.fill"})
    EXPECT_TRUE(Symbols::codepoint(name).has_value()) << name;
}

TEST(PaletteRow, PictureOfRowsAndKeyCaps) {
  testing::qtApp();
  for (const bool highContrast : {false, true}) {
    QWidget sheet;
    sheet.setAutoFillBackground(true);
    QPalette colours = sheet.palette();
    colours.setColor(QPalette::Window, qColor(Brand::raisedColor));
    sheet.setPalette(colours);
    Environment environment;
    environment.demoHighContrast = highContrast;
    Environment::provide(&sheet, environment);
    auto* column = new QVBoxLayout(&sheet);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(2);
    GameItem lantern = libraryGame("g1", "Lantern Lane");
    // The sheet owns the rows as their parent, so they go away with it at the end of each pass.
    auto* game = new PaletteRow(&sheet);
    game->setItem(PaletteItem::game(lantern), " lan ", true);
    column->addWidget(game);
    auto* cafe = new PaletteRow(&sheet);
    cafe->setItem(PaletteItem::game(libraryGame("g2", "Café Racer")), "cafe", false);
    cafe->setForceHover(true);
    column->addWidget(cafe);
    auto* action = new PaletteRow(&sheet);
    PaletteItem settings{PaletteAction::settingsPane(SettingsPane::general), "Settings › General"};
    settings.symbol = "gearshape";
    settings.detail = "Menu bar, notifications";
    action->setItem(settings, "", false);
    column->addWidget(action);
    auto* plain = new PaletteRow(&sheet);
    PaletteItem allMatches = PaletteItem::showAllMatches(12);
    plain->setItem(allMatches, "", false);
    column->addWidget(plain);
    auto* footer = new KeyHintsBar(&sheet);
    // The row's item is a playable library game, so the bar gets four hints: move, go to page,
    // play and close.
    footer->setHints(keyHints(&game->item()));
    column->addWidget(footer);
    sheet.resize(560, sheet.sizeHint().height());
    EXPECT_TRUE(
        testing::savePicture(sheet, highContrast ? "palette_rows_high_contrast" : "palette_rows"));
  }
}

}  // namespace
}  // namespace ombrel
