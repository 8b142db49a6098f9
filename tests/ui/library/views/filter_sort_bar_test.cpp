/*
 * Exercises the bar above the game grid against a fixture library. The bar and its AllGamesState
 * are tested in both directions: a change of tab, query or filter in the state must show on the
 * bar, and a click or key press on the bar must land in the state. Further tests cover the sort
 * popover with its contrast and window shape, what screen readers are told, and how the controls
 * line up. Most tests build a Bar, which joins the fixture and the widget.
 */
#include "ui/library/filter_sort_bar.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QPalette>
#include <QVBoxLayout>

#include "support/qt/qt_testing.h"
#include "support/string_table.h"
#include "ui/kit/arrow_popup.h"
#include "ui/kit/environment.h"
#include "ui/kit/sheet_chrome.h"
#include "ui/kit/text_block.h"
#include "ui/library/grid_sections.h"
#include "ui/library/views/all_games_fixture.h"

namespace ombrel {
namespace {

using Filter = AllGamesState::Filter;
using Tab = AllGamesState::Tab;
using Sort = AllGamesState::Sort;
using Face = FilterSortBar::Face;

struct Bar {
  // The comma expression makes sure the Qt application exists before the bar, the first widget
  // here, is constructed; its value is just the pointer to the views.
  Bar() : bar((testing::qtApp(), &f.views), f.state) {
    bar.resize(1000, bar.sizeHint().height());
    bar.show();
    // Keyboard focus is only given to widgets of the active window, and the arrow key tests depend
    // on it.
    QApplication::setActiveWindow(&bar);
  }
  std::vector<Filter> shownSegments() const {
    std::vector<Filter> shown;
    // Segments inside a hidden row keep their own hidden flag unchanged, so without this check a
    // hidden row would still report its segments.
    if (bar.filterRow()->isHidden()) return shown;
    for (const Filter filter : AllGamesState::filters)
      if (!bar.segment(filter)->isHidden()) shown.push_back(filter);
    return shown;
  }
  // Delivers the event at once, without an event loop, and returns whether it was accepted. With
  // repeat set it looks like a key that is held down.
  bool press(QWidget* widget, Qt::Key key, bool repeat = false) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, QString(), repeat);
    QApplication::sendEvent(widget, &event);
    return event.isAccepted();
  }
  // Has to stay ahead of the bar: the bar is built from its views and state, and is destroyed
  // before them.
  testing::AllGamesFixture f;
  FilterSortBar bar;
};

TEST(FilterSortBar, HasAFaceForTheSearchTheCatalogAndYourGames) {
  Bar b;
  EXPECT_EQ(b.bar.face(), Face::yourGames);
  EXPECT_FALSE(b.bar.tabLink(Tab::yourGames)->isHidden());
  EXPECT_TRUE(b.bar.tabLink(Tab::yourGames)->isSelected());
  EXPECT_FALSE(b.bar.sortButton()->isHidden());
  EXPECT_TRUE(b.bar.resultsHeading()->isHidden());
  EXPECT_EQ(b.bar.countText(), "");

  // Setting the tab is enough for the bar to change its face; nothing is published in between.
  b.f.state.setTab(Tab::catalog);
  EXPECT_EQ(b.bar.face(), Face::catalog);
  EXPECT_TRUE(b.bar.tabLink(Tab::catalog)->isSelected());
  EXPECT_TRUE(b.bar.filterRow()->isHidden());
  EXPECT_TRUE(b.bar.sortButton()->isHidden());
  EXPECT_EQ(b.bar.countText(), "2 games");
  b.f.publish([](ViewState& view) {
    // Takes out the catalog's games only, so the count must fall from 2 to 0. An empty catalog
    // says "0 games", unlike a search without results, which shows no count.
    std::erase_if(view.games.edit(),
                  [](const GameItem& game) { return game.origin == Origin::catalog; });
  });
  EXPECT_EQ(b.bar.countText(), "0 games");

  // A search counts what all its sections found; it keeps no tab face.
  b.f.views.publish(testing::fixtureLibrary());
  // A query of spaces alone is no search, so the catalog's face stays.
  b.f.state.setQuery("  ");
  EXPECT_EQ(b.bar.face(), Face::catalog);
  b.f.state.setQuery("h");
  EXPECT_EQ(b.bar.face(), Face::searching);
  EXPECT_FALSE(b.bar.resultsHeading()->isHidden());
  EXPECT_TRUE(b.bar.tabLink(Tab::yourGames)->isHidden());
  // Adds up the sections for the expected number instead of writing it down, so a change to the
  // fixture's games doesn't break the test as long as more than one is found.
  std::size_t found = 0;
  for (const auto& section : GridSections::sections(b.f.state, b.f.views.view().games))
    found += section.games.size();
  // With a single result the bar says "1 game", and the plural built on the next line would be
  // wrong.
  ASSERT_GT(found, 1u);
  EXPECT_EQ(b.bar.countText().toStdString(), std::to_string(found) + " games");
  // Digits of equal width keep the text from shifting as the number changes.
  EXPECT_TRUE(b.bar.count()->style().monospacedDigits);
  b.f.state.setQuery("Brass");
  EXPECT_EQ(b.bar.countText(), "1 game");
  b.f.state.setQuery("zzzz");
  EXPECT_EQ(b.bar.countText(), "");
}

TEST(FilterSortBar, OffersTheFiltersTheLibraryHas) {
  Bar b;
  // Epic is left out until it is chosen below. The order is that of AllGamesState::filters, which
  // shownSegments walks through.
  EXPECT_EQ(b.shownSegments(), (std::vector<Filter>{Filter::all, Filter::installed, Filter::steam,
                                                    Filter::gog, Filter::added}));
  // The chosen filter stays although no game passes it any more.
  b.f.state.setFilter(Filter::epic);
  // Epic appears in its regular place between Steam and GOG, not at the end.
  EXPECT_EQ(b.shownSegments(), (std::vector<Filter>{Filter::all, Filter::installed, Filter::steam,
                                                    Filter::epic, Filter::gog, Filter::added}));
  EXPECT_TRUE(b.bar.segment(Filter::epic)->isSelected());

  // Only catalog games: "All" alone is no row; the sort stands alone.
  b.f.state.setFilter(Filter::all);
  // The filter has just been put back to all, since a chosen filter keeps its segment and with it
  // the row.
  b.f.publish([](ViewState& view) {
    std::erase_if(view.games.edit(), [](const GameItem& game) { return game.inLibrary; });
  });
  EXPECT_TRUE(b.bar.filterRow()->isHidden());
  EXPECT_FALSE(b.bar.sortButton()->isHidden());
}

TEST(FilterSortBar, LinksAndSegmentsChangeOnlyTheirOwnChoice) {
  Bar b;
  // Set to something other than the initial order, so that a click resetting the sort would be
  // noticed below.
  b.f.state.setSort(Sort::name);
  b.bar.segment(Filter::steam)->click();
  EXPECT_EQ(b.f.state.filter(), Filter::steam);
  b.bar.tabLink(Tab::catalog)->click();
  EXPECT_EQ(b.f.state.tab(), Tab::catalog);
  EXPECT_EQ(b.f.state.filter(), Filter::steam);
  EXPECT_EQ(b.f.state.sort(), Sort::name);
  b.bar.tabLink(Tab::yourGames)->click();
  // The filter was kept while the catalog was showing, and its segment is still the selected one
  // on return.
  EXPECT_TRUE(b.bar.segment(Filter::steam)->isSelected());
  EXPECT_FALSE(b.bar.segment(Filter::all)->isSelected());
}

TEST(FilterSortBar, ArrowsMoveTheFilterAndTheFocusTogetherWithoutWrapping) {
  Bar b;
  FilterSegment* all = b.bar.segment(Filter::all);
  all->setFocus(Qt::TabFocusReason);
  ASSERT_EQ(b.bar.focusedID(), "filter.All");
  // At the first segment Left is accepted but moves nothing, so the choice doesn't wrap round to
  // the last.
  EXPECT_TRUE(b.press(all, Qt::Key_Left));
  EXPECT_EQ(b.f.state.filter(), Filter::all);
  EXPECT_EQ(b.bar.focusedID(), "filter.All");
  // Held down, Right steps once per repeat and stops at the last segment.
  for (int at = 0; at < 6; ++at) b.press(QApplication::focusWidget(), Qt::Key_Right, at > 0);
  // There are five segments, so four presses lead from All through Installed, Steam and GOG to
  // Added, and the remaining two stay there. Each press goes to the widget that has the focus at
  // that moment, because the focus moves along with the filter.
  EXPECT_EQ(b.f.state.filter(), Filter::added);
  EXPECT_EQ(b.bar.focusedID(), "filter.Added by you");
  EXPECT_TRUE(b.press(QApplication::focusWidget(), Qt::Key_Left));
  EXPECT_EQ(b.f.state.filter(), Filter::gog);
  EXPECT_EQ(b.bar.focusedID(), "filter.GOG Galaxy");

  // The links take no part in it.
  b.bar.tabLink(Tab::yourGames)->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(b.bar.focusedID(), "Your Games");
  // The key goes to a tab link, so the filter must still be GOG afterwards.
  b.press(b.bar.tabLink(Tab::yourGames), Qt::Key_Right);
  EXPECT_EQ(b.f.state.filter(), Filter::gog);
  b.bar.sortButton()->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(b.bar.focusedID(), "sort");
}

TEST(FilterSortBar, TheSortPopoverChoosesAnOrderAndCloses) {
  Bar b;
  EXPECT_EQ(b.bar.sortButton()->text(), "Recently played");
  b.bar.sortButton()->click();
  ASSERT_TRUE(b.bar.showingSort());
  // A reference into the popover, so the rows can't be used once the choice below has closed it.
  const auto& rows = b.bar.sortPopover()->rows();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0]->text(), "Recently played");
  EXPECT_EQ(rows[3]->text(), "Name");
  EXPECT_GE(b.bar.sortPopover()->width(), SortChoices::minimumWidth);
  rows[1]->click();
  // No event loop runs here, so deletions Qt has put off until later are carried out by hand
  // before the popover is checked to be gone.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(b.f.state.sort(), Sort::mostPlayed);
  EXPECT_FALSE(b.bar.showingSort());
  EXPECT_EQ(b.bar.sortButton()->text(), "Most played");

  QAccessibleInterface* sort = QAccessible::queryAccessibleInterface(b.bar.sortButton());
  ASSERT_NE(sort, nullptr);
  // The name stays fixed and the value carries the current order, so a screen reader can tell the
  // control from its setting.
  EXPECT_EQ(sort->text(QAccessible::Name), "Sort by");
  EXPECT_EQ(sort->text(QAccessible::Value), "Most played");
  EXPECT_EQ(sort->text(QAccessible::Help), "Change the order");

  // Pressed again, the button closes the popover it opened.
  b.bar.sortButton()->click();
  ASSERT_TRUE(b.bar.showingSort());
  b.bar.sortButton()->click();
  EXPECT_FALSE(b.bar.showingSort());
}

// An open popover reads its opener's look, so a change of the desktop's contrast reaches it
// while it is open: in a window that follows the desktop, as the app's does, and in one that
// draws with the desktop's look directly.
TEST(FilterSortBar, AnOpenSortPopoverFollowsTheDesktopsContrast) {
  for (const bool following : {true, false}) {
    SCOPED_TRACE(following ? "a window following the desktop" : "a window of the desktop's look");
    // The desktop's look is shared beyond this test. The destructor resets it even when an
    // assertion leaves the test early, and being declared first it runs last, after the window is
    // gone.
    struct Reset {
      ~Reset() { Environment::setDesktop({}); }
    } reset;
    testing::qtApp();
    testing::AllGamesFixture f;
    QWidget window;
    if (following) Environment::followDesktop(&window);
    // The window is the parent and deletes the bar. The fixture is declared before the window and
    // so outlives both.
    auto* bar = new FilterSortBar(&f.views, f.state, &window);
    window.resize(1000, bar->sizeHint().height());
    bar->resize(window.size());
    window.show();
    QApplication::setActiveWindow(&window);
    bar->sortButton()->click();
    ASSERT_TRUE(bar->showingSort());
    const SortChoices* popover = bar->sortPopover();
    // Goes on and then off again, so a popover that only picks up the first change fails.
    for (const bool contrast : {true, false}) {
      SCOPED_TRACE(contrast);
      Environment::setDesktop({.highContrast = contrast});
      EXPECT_EQ(Environment::of(popover).highContrast(), contrast);
      // The rows are asked one by one, as each has to follow the change and not just the popover
      // around them.
      for (const KitButton* row : popover->rows())
        EXPECT_EQ(Environment::of(row).highContrast(), contrast);
    }
    bar->sortButton()->click();
    EXPECT_FALSE(bar->showingSort());
  }
}

// Gives a fixed answer in place of the desktop's, so both cases can be tested on any machine.
class Blending : public WindowBlending {
 public:
  explicit Blending(bool blends) : blends_(blends) {}
  bool blends() const override { return blends_; }

 private:
  bool blends_;
};

// Where nothing blends see-through pixels (X11 without a compositing manager) the popover's
// rounded corners would show black, so its window takes the rounded shape instead.
TEST(FilterSortBar, TheSortPopoverCutsOutItsCornersOnlyWhereTheDesktopDoesntBlend) {
  for (const bool blends : {false, true}) {
    SCOPED_TRACE(blends ? "blending" : "not blending");
    // Must be in place before the bar opens its popover. It lasts until the end of the pass, and
    // the bar, declared after it, is destroyed first.
    Shared<WindowBlending>::Override blending(WindowBlending::shared(),
                                              std::make_shared<Blending>(blends));
    Bar b;
    b.bar.sortButton()->click();
    ASSERT_TRUE(b.bar.showingSort());
    const SortChoices* popover = b.bar.sortPopover();
    const QRegion shape = popover->mask();
    if (blends) {
      // An empty region is how Qt reports that no mask is set, so the window keeps its full
      // rectangle.
      EXPECT_TRUE(shape.isEmpty());
    } else {
      // Opposite corner pixels must be cut out; the last pixel is at width - 1 and height - 1.
      EXPECT_FALSE(shape.contains(QPoint(0, 0)));
      EXPECT_FALSE(shape.contains(QPoint(popover->width() - 1, popover->height() - 1)));
      EXPECT_TRUE(shape.contains(QPoint(popover->width() / 2, popover->height() / 2)));
      // A pixel on the left edge at half height stays, which shows that just the corners are cut
      // and not the whole border.
      EXPECT_TRUE(shape.contains(QPoint(0, popover->height() / 2)));
    }
    b.bar.sortButton()->click();
  }
}

TEST(FilterSortBar, ScreenReadersHearTheChoices) {
  Bar b;
  QAccessibleInterface* row = QAccessible::queryAccessibleInterface(b.bar.filterRow());
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->role(), QAccessible::Grouping);
  EXPECT_EQ(row->text(QAccessible::Name), "Filter");
  {
    // Changes the texts for this block only. The same interface then answers "[Filter]", so the
    // name is looked up on each request and not stored.
    const auto texts = testing::bracketed();
    EXPECT_EQ(row->text(QAccessible::Name), "[Filter]") << "looked up";
  }
  // Both interfaces are fetched once and asked again after the filter changes, so they have to
  // report the current state.
  QAccessibleInterface* all = QAccessible::queryAccessibleInterface(b.bar.segment(Filter::all));
  QAccessibleInterface* gog = QAccessible::queryAccessibleInterface(b.bar.segment(Filter::gog));
  EXPECT_TRUE(all->state().selected);
  EXPECT_FALSE(gog->state().selected);
  b.f.state.setFilter(Filter::gog);
  EXPECT_FALSE(all->state().selected);
  EXPECT_TRUE(gog->state().selected);
}

TEST(FilterSortBar, ControlsShareOneBaselineAndHighContrastOutlinesTheChoice) {
  Bar b;
  // Each button counts its baseline from its own top, so the values are mapped into the bar before
  // they can be compared.
  const auto baseline = [&](BarChoiceButton* button) {
    return button->mapTo(&b.bar, QPointF(0, button->baseline())).y();
  };
  const double links = baseline(b.bar.tabLink(Tab::yourGames));
  // Allows a difference of one pixel for rounding.
  EXPECT_NEAR(baseline(b.bar.segment(Filter::all)), links, 1.0);
  EXPECT_NEAR(baseline(b.bar.sortButton()), links, 1.0);
  // Right-aligned: the sort button ends at the bar's edge.
  EXPECT_NEAR(b.bar.sortButton()->geometry().right() + 1, b.bar.width(), 1.0);
  EXPECT_EQ(b.bar.segment(Filter::all)->outlineOpacity(), 0);
  // Provided on the bar itself, and the segments inside it must pick it up from there.
  Environment contrast;
  contrast.demoHighContrast = true;
  Environment::provide(&b.bar, contrast);
  EXPECT_EQ(b.bar.segment(Filter::all)->outlineOpacity(), 0.7);
  // Under high contrast the outline marks the choice, so a segment that isn't selected stays
  // without one.
  EXPECT_EQ(b.bar.segment(Filter::gog)->outlineOpacity(), 0);
}

TEST(FilterSortBarPictures, ThreeFaces) {
  testing::qtApp();
  // Each bar shows what its own state says, so three faces in one picture need three fixtures.
  // Declared before the frame, they also outlive the bars in it.
  testing::AllGamesFixture yours, catalog, search;
  catalog.state.setTab(Tab::catalog);
  search.state.setQuery("h");
  QWidget frame;
  frame.setAutoFillBackground(true);
  QPalette palette;
  palette.setColor(QPalette::Window, qColor(Brand::canvasColor));
  frame.setPalette(palette);
  auto* column = new QVBoxLayout(&frame);
  column->setContentsMargins(56, 16, 56, 16);
  column->setSpacing(24);
  column->addWidget(new FilterSortBar(&yours.views, yours.state, &frame));
  column->addWidget(new FilterSortBar(&catalog.views, catalog.state, &frame));
  column->addWidget(new FilterSortBar(&search.views, search.state, &frame));
  frame.resize(1100, 200);
  frame.show();
  EXPECT_TRUE(testing::savePicture(frame, "filter_sort_bar"));

  // Finds the bar added first, the one for your games; the catalog's bar hides its sort button.
  auto* bar = frame.findChild<FilterSortBar*>();
  bar->sortButton()->click();
  ASSERT_TRUE(bar->sortPopover());
  EXPECT_TRUE(testing::savePicture(*bar->sortPopover(), "filter_sort_bar_popover"));
  // Closes the popover opened for the picture before the frame and its bars are destroyed.
  bar->setShowingSort(false);
}

}  // namespace
}  // namespace ombrel
