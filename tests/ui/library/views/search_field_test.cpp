/*
 * Drives the search field with real mouse and key events and checks the window state behind it.
 * The field keeps no separate text: typing, Backspace and the clear button change the query in
 * AllGamesState, and a query set there shows in the field. Pressing it or using Ctrl+F opens the
 * palette unless the window's state forbids it. Field builds a new window, host and search field
 * for each case.
 */
#include "ui/library/search_field.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QTest>

#include "support/qt/qt_testing.h"
#include "ui/library/views/top_bar_fixture.h"

namespace ombrel {
namespace {

using testing::WindowState;

struct Field {
  Field() {
    host.resize(400, 52);
    field = new SearchField(window.context, &host);
    field->setGeometry(40, 11, 280, 30);
    host.show();
    // Keyboard focus and shortcuts work only in the active window.
    QApplication::setActiveWindow(&host);
  }
  AllGamesState& games() { return window.ui->allGames(); }

  // Members are built in this order, so the Qt application exists before any widget. They are
  // destroyed in reverse: the host goes first and takes its child field with it, while the window
  // state the field uses is still there.
  bool app = (testing::qtApp(), true);
  WindowState window;
  testing::CanvasHost host;
  SearchField* field = nullptr;
};

TEST(SearchField, ThePromptFollowsTheWidth) {
  testing::qtApp();
  const QString longPrompt = "Search games and actions";
  const std::vector<std::pair<double, QString>> cases{
      {SearchField::fieldMinWidth, "Search"},
      {200, "Search"},
      {SearchField::fieldWidth, longPrompt},
  };
  for (const auto& [width, prompt] : cases)
    EXPECT_EQ(SearchField::promptFor(width), prompt) << width;
}

TEST(SearchField, ShowsTheSearchTextWithAClearButtonAndClearingBringsThePromptBack) {
  Field f;
  EXPECT_EQ(f.field->shownPrompt(), "Search games and actions");
  EXPECT_EQ(f.field->shownHint(), "Ctrl+K");
  EXPECT_FALSE(f.field->clearButton()->isVisible());
  EXPECT_TRUE(testing::savePicture(f.host, "search-field-prompt"));

  // The query is set on the state, not typed, so the field has to follow changes made elsewhere.
  // The tags must come back unchanged in the description below, as plain text.
  f.games().setQuery("<b>Doom</b>");
  EXPECT_TRUE(f.field->shownPrompt().isEmpty());
  EXPECT_TRUE(f.field->shownHint().isEmpty());
  EXPECT_TRUE(f.field->clearButton()->isVisible());
  EXPECT_EQ(f.field->accessibleName(), "Search games and actions");
  EXPECT_EQ(f.field->accessibleDescription(), "<b>Doom</b>");
  EXPECT_EQ(f.field->clearButton()->accessibleName(), "Clear Search");
  EXPECT_TRUE(testing::savePicture(f.host, "search-field-query"));

  QTest::mouseClick(f.field->clearButton(), Qt::LeftButton);
  EXPECT_EQ(f.games().query(), "");
  EXPECT_EQ(f.field->shownHint(), "Ctrl+K");
  EXPECT_FALSE(f.field->clearButton()->isVisible());
  // Clearing does not open the palette.
  EXPECT_FALSE(f.window.ui->paletteOpen());
}

TEST(SearchField, TypingWhileFocusedWritesTheSearchText) {
  Field f;
  f.field->setFocus();
  QTest::keyClicks(f.field, "half");
  EXPECT_EQ(f.games().query(), "half");
  QTest::keyClick(f.field, Qt::Key_Space);
  QTest::keyClicks(f.field, "li");
  EXPECT_EQ(f.games().query(), "half li");
  QTest::keyClick(f.field, Qt::Key_Backspace);
  EXPECT_EQ(f.games().query(), "half l");
  // Chords are shortcuts, not text.
  QTest::keyClick(f.field, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(f.games().query(), "half l");
  // Backspace takes whole characters, accents included.
  f.games().setQuery("Pokémon é");
  // The query is UTF-8, where é takes more than one byte. One press must remove them all, or a
  // broken character would be left at the end.
  QTest::keyClick(f.field, Qt::Key_Backspace);
  EXPECT_EQ(f.games().query(), "Pokémon ");
  QTest::keyClick(f.field, Qt::Key_Backspace);
  QTest::keyClick(f.field, Qt::Key_Backspace);
  EXPECT_EQ(f.games().query(), "Pokémo");
}

TEST(SearchField, PressingOpensThePaletteUnlessASheetOrCouchModeIsUp) {
  struct Case {
    std::string name;
    bool sheet;
    bool couch;
    bool opens;
  };
  const std::vector<Case> cases{
      {"idle", false, false, true},
      {"a sheet shows", true, false, false},
      {"couch mode", false, true, false},
  };
  for (const Case& c : cases) {
    Field f;
    if (c.sheet) f.window.ui->show(LibraryUIState::Sheet{LibraryUIState::Sheet::Vote{}});
    if (c.couch) f.window.ui->enterCouchMode();
    QTest::mouseClick(f.field, Qt::LeftButton);
    EXPECT_EQ(f.window.ui->paletteOpen(), c.opens) << c.name;
  }
}

// A sheet blocks the shortcut completely, so neither focus nor palette changes. Couch mode stops a
// mouse press, but here it is left and the palette opens.
TEST(SearchField, CtrlFFocusesTheFieldLeavesCouchModeAndOpensThePalette) {
  struct Case {
    std::string name;
    bool sheet;
    bool couch;
    bool focused;
    bool opens;
  };
  const std::vector<Case> cases{
      {"idle", false, false, true, true},
      {"couch mode", false, true, true, true},
      {"a sheet shows", true, false, false, false},
  };
  for (const Case& c : cases) {
    Field f;
    if (c.sheet) f.window.ui->show(LibraryUIState::Sheet{LibraryUIState::Sheet::Vote{}});
    if (c.couch) f.window.ui->enterCouchMode();
    // Focus starts on the host, so finding it on the field afterwards shows that the shortcut
    // moved it.
    f.host.setFocus();
    QTest::keyClick(&f.host, Qt::Key_F, Qt::ControlModifier);
    EXPECT_FALSE(f.window.ui->couchMode()) << c.name;
    EXPECT_EQ(f.field->hasFocus(), c.focused) << c.name;
    EXPECT_EQ(f.window.ui->paletteOpen(), c.opens) << c.name;
  }
}

TEST(SearchField, ReportsItsBoundsInWindowCoordinates) {
  Field f;
  std::vector<QRect> reports;
  // The reporter is called as soon as it is set, then again when the geometry changes. The host is
  // the window itself, so the field's geometry within it already is in window coordinates.
  f.field->setBoundsReporter([&](const QRect& bounds) { reports.push_back(bounds); });
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back(), QRect(40, 11, 280, 30));
  f.field->setGeometry(60, 11, 200, 30);
  EXPECT_EQ(reports.back(), QRect(60, 11, 200, 30));
  EXPECT_EQ(f.field->shownPrompt(), "Search");
  EXPECT_TRUE(testing::savePicture(f.host, "search-field-narrow"));
}

}  // namespace
}  // namespace ombrel
