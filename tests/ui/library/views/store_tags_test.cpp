/*
 * Checks how a store's state turns into what the library window's store tags show: words,
 * sentences, tints and marks first as plain functions, then the widgets that use them. StoreMenu
 * gathers the stores into one tag that opens a list with a panel per store, while StoreMenuButton
 * stands for a single store. The widget tests hand the same view to the WindowState and to
 * apply(), then set the geometry from the size hint, which depends on the stores applied. Popups
 * are followed through real mouse clicks on a shown host.
 */
#include "ui/library/store_tags.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "support/qt/qt_testing.h"
#include "ui/kit/floating_popovers.h"
#include "ui/library/views/top_bar_fixture.h"

namespace ombrel {
namespace {

using State = StoreItem::State;
using testing::RecordedCalls;
using testing::storeRow;
using testing::WindowState;

// Without a detail the word has to come from elsewhere, from the title or from the fixed "Setting
// up", depending on the kind. The title is the same for all three activities below, so it can be
// told which source was used.
ActivityItem activityWith(std::optional<std::string> detail, ActivityItem::Kind kind) {
  ActivityItem activity;
  activity.id = "a";
  activity.title = "Downloading the client";
  activity.detail = std::move(detail);
  activity.kind = kind;
  activity.scope = ActivityItem::Scope::store(Store::steam);
  return activity;
}

TEST(StoreStatusWord, FollowsTheStateAndTheSetUpActivity) {
  // The cases keep pointers to these three, so they have to outlive the list.
  const ActivityItem detailed = activityWith("42 of 80 MB", ActivityItem::Kind::storeSetup);
  const ActivityItem plainOther = activityWith(std::nullopt, ActivityItem::Kind::other);
  const ActivityItem plainSetUp = activityWith(std::nullopt, ActivityItem::Kind::storeSetup);
  struct Case {
    State state;
    const ActivityItem* activity;
    std::string word;
  };
  // While setting up, the detail wins, then the title of an activity that is not a store set-up,
  // then "Setting up". For example, a storeSetup activity without a detail reads "Setting up" and
  // not "Downloading the client".
  const std::vector<Case> cases{
      {State::needsAttention("i"), nullptr, "Needs attention"},
      {State::notSetUp(), nullptr, "Not set up"},
      {State::ready(), nullptr, "Ready"},
      {State::open(), nullptr, "Open"},
      {State::settingUp("a"), &detailed, "42 of 80 MB"},
      {State::settingUp("a"), &plainOther, "Downloading the client"},
      {State::settingUp("a"), &plainSetUp, "Setting up"},
      {State::settingUp("a"), nullptr, "Setting up"},
      // A detail never changes the word of a settled state.
      {State::ready(), &detailed, "Ready"},
  };
  for (const Case& c : cases) EXPECT_EQ(storeStatusWord(c.state, c.activity), c.word) << c.word;
}

// Unlike the status word, the sentence is made from the row alone and takes no activity.
TEST(StoreStatusSentence, NamesTheStore) {
  const std::vector<std::pair<State, std::string>> cases{
      {State::settingUp("a"), "Setting up Steam"},
      {State::needsAttention("i"), "Steam needs attention"},
      {State::ready(), "Steam is ready"},
      {State::open(), "Steam is open"},
      {State::notSetUp(), "Steam isn’t set up yet"},
  };
  for (const auto& [state, sentence] : cases)
    EXPECT_EQ(storeStatusSentence(storeRow(Store::steam, state)), sentence);
}

TEST(StoreStateLook, GivesEachStateItsTintAndMark) {
  using Mark = StatusMark::Mark;
  // Tint alone does not tell the states apart: setting up and ready share cream and differ in the
  // mark, outline against filled. Both parts are therefore compared.
  const std::vector<std::pair<State, StoreStateLook>> cases{
      {State::settingUp("a"), {Brand::creamColor, Mark::outline}},
      {State::needsAttention("i"), {Brand::garnetLitColor, Mark::filled}},
      {State::ready(), {Brand::creamColor, Mark::filled}},
      {State::open(), {Brand::vineColor, Mark::filled}},
      {State::notSetUp(), {Brand::stoneColor, Mark::outline}},
  };
  for (const auto& [state, look] : cases) EXPECT_EQ(storeStateLook(state), look);
}

// The tag's word depends on the number of stores and on the flag: one store is named only when the
// flag is true, and two read "Stores" even then.
TEST(StoreTagText, WordTooltipAndReadOut) {
  const std::vector<StoreItem> one{storeRow(Store::steam, State::ready())};
  const std::vector<StoreItem> two{storeRow(Store::steam, State::ready()),
                                   storeRow(Store::battlenet, State::notSetUp())};
  // One troubled store out of two is enough to change the tooltip, though it is not the first in
  // the list.
  const std::vector<StoreItem> troubled{storeRow(Store::steam, State::ready()),
                                        storeRow(Store::epic, State::needsAttention("i"))};
  EXPECT_EQ(StoreTagText::word(one, true), "Steam");
  EXPECT_EQ(StoreTagText::word(one, false), "Stores");
  EXPECT_EQ(StoreTagText::word(two, true), "Stores");
  EXPECT_EQ(StoreTagText::tooltip(two), "Stores");
  EXPECT_EQ(StoreTagText::tooltip(troubled), "A store needs attention");
  // The spoken value lists each store with its word in row order, so it still tells what the short
  // word "Stores" leaves out.
  EXPECT_EQ(StoreTagText::accessibleValue(two), "Steam: Ready, Battle.net: Not set up");
  // The tags never pass the activity, so a store being set up reads "Setting up".
  EXPECT_EQ(StoreTagText::accessibleValue({storeRow(Store::gog, State::settingUp("a"))}),
            store::title(Store::gog) + ": Setting up");
}

ViewState viewWith(std::vector<StoreItem> stores) {
  ViewState view;
  view.stores = std::move(stores);
  return view;
}

// The menu is first applied with no stores and then with three, so the test covers both the empty
// result and the way back from it.
TEST(StoreMenu, ShowsNoTagWithoutStoresAndOneMarkPerStoreInOrder) {
  testing::qtApp();
  WindowState window;
  RecordedCalls calls;
  StoreMenu menu(testing::panelContext(window, calls));
  menu.apply(ViewState{});
  EXPECT_TRUE(menu.isHidden());
  // An empty menu also gives up its size, so a layout that goes by the size hint leaves no gap for
  // it.
  EXPECT_EQ(menu.sizeHint(), QSize(0, 0));

  menu.apply(viewWith({storeRow(Store::battlenet, State::open()),
                       storeRow(Store::steam, State::needsAttention("i")),
                       storeRow(Store::gog, State::settingUp("a"))}));
  EXPECT_FALSE(menu.isHidden());
  const auto marks = menu.tag()->marks();
  // The count must be right before the marks are read by index. The marks follow the order of the
  // rows and are not sorted by state: open, needs attention, setting up.
  ASSERT_EQ(marks.size(), 3u);
  EXPECT_EQ(marks[0].tint, Brand::vineColor);
  EXPECT_EQ(marks[1].tint, Brand::garnetLitColor);
  EXPECT_EQ(marks[2].mark, StatusMark::Mark::outline);
  EXPECT_EQ(menu.tag()->word(), "Stores");
  EXPECT_EQ(menu.tag()->toolTip(), "A store needs attention");
}

// Folding is tried in both directions on the same menu, since the word must come back when there
// is room again.
TEST(StoreMenu, NamesALoneStoreOnlyWhenUnfolded) {
  testing::qtApp();
  WindowState window;
  RecordedCalls calls;
  StoreMenu menu(testing::panelContext(window, calls));
  menu.apply(viewWith({storeRow(Store::steam, State::ready())}));
  EXPECT_EQ(menu.tag()->word(), "Steam");
  EXPECT_EQ(menu.tag()->accessibleName(), "Steam");
  EXPECT_EQ(menu.tag()->accessibleDescription(), "Steam: Ready");
  // The width is noted before folding, so the later check shows that the size hint is worked out
  // anew for the other word and not kept from before.
  const int named = menu.sizeHint().width();
  menu.setFolded(true);
  EXPECT_EQ(menu.tag()->word(), "Stores");
  EXPECT_NE(menu.sizeHint().width(), named);
  menu.setFolded(false);
  EXPECT_EQ(menu.tag()->word(), "Steam");
}

TEST(StoreMenu, ClickOpensAPanelPerStoreAndAClickOutsideClosesIt) {
  testing::qtApp();
  // The test puts its own registry in place of the shared one, so what is open can be read here
  // without popovers from other tests. The override object is declared before the host and so
  // outlives the host and its menu.
  auto registry = std::make_shared<FloatingPopovers>();
  auto scope = FloatingPopovers::shared().override(registry);
  const ViewState view = viewWith(
      {storeRow(Store::steam, State::ready()), storeRow(Store::battlenet, State::notSetUp())});
  WindowState window(view);
  RecordedCalls calls;
  testing::CanvasHost host;
  host.resize(900, 600);
  auto* menu = new StoreMenu(testing::panelContext(window, calls), false, &host);
  menu->apply(view);
  // The size hint is taken after apply(), because a menu without stores hints at 0 by 0 and could
  // not be clicked.
  menu->setGeometry(QRect(QPoint(600, 11), menu->sizeHint()));
  host.show();

  QTest::mouseClick(menu->tag(), Qt::LeftButton);
  ASSERT_TRUE(menu->tag()->showing());
  // The open list is entered in the registry under the name "stores", and the entry must be gone
  // again after closing.
  EXPECT_TRUE(registry->open().contains("stores"));
  // The panels come in the order of the rows, one for each, also for a store that is not set up.
  const auto panels = menu->tag()->panels();
  ASSERT_EQ(panels.size(), 2u);
  EXPECT_EQ(panels[0]->store(), Store::steam);
  EXPECT_EQ(panels[1]->store(), Store::battlenet);
  // The list sits below the tag, inside the window.
  StorePopover* popover = menu->tag()->popover();
  EXPECT_EQ(popover->parentWidget(), &host);
  // The menu and the popover both have the host as parent, so their coordinates can be compared
  // directly.
  EXPECT_GT(popover->y(), menu->geometry().bottom());
  EXPECT_GE(popover->x(), 0);
  EXPECT_LE(popover->geometry().right(), host.width());
  EXPECT_TRUE(testing::savePicture(host, "store-menu-open"));

  // The point is far to the left of the tag at x 600, so the click lands on the host and not on
  // the tag that would toggle the list.
  QTest::mouseClick(&host, Qt::LeftButton, {}, QPoint(20, 500));
  EXPECT_FALSE(menu->tag()->showing());
  EXPECT_FALSE(registry->open().contains("stores"));
}

// A press on the tag is also a press outside the list. If the list closed on the press and the tag
// then took the click as a request to open, the list would come straight back.
TEST(StoreMenu, APressOnTheOpenTagClosesTheListForGood) {
  testing::qtApp();
  const ViewState view = viewWith({storeRow(Store::steam, State::ready())});
  WindowState window(view);
  RecordedCalls calls;
  testing::CanvasHost host;
  host.resize(700, 500);
  auto* menu = new StoreMenu(testing::panelContext(window, calls), false, &host);
  menu->apply(view);
  menu->setGeometry(QRect(QPoint(400, 11), menu->sizeHint()));
  host.show();
  QTest::mouseClick(menu->tag(), Qt::LeftButton);
  ASSERT_TRUE(menu->tag()->showing());
  // The second click is the same as the first; the tag alone has to tell that its list was open.
  QTest::mouseClick(menu->tag(), Qt::LeftButton);
  EXPECT_FALSE(menu->tag()->showing());
}

// The button takes its row when built and a new one through apply(), and its texts are read after
// each.
TEST(StoreMenuButton, ReadsItsStoreAndOpensItsPanel) {
  testing::qtApp();
  const ViewState view = viewWith({storeRow(Store::steam, State::settingUp("a"))});
  WindowState window(view);
  RecordedCalls calls;
  testing::CanvasHost host;
  host.resize(640, 420);
  auto* button =
      new StoreMenuButton(view.stores[0], testing::panelContext(window, calls), false, &host);
  button->setGeometry(QRect(QPoint(200, 11), button->sizeHint()));
  host.show();
  EXPECT_EQ(button->text(), "Steam");
  // The tooltip is the full sentence, while the accessible name joins the store's name and the
  // short status word.
  EXPECT_EQ(button->toolTip(), "Setting up Steam");
  EXPECT_EQ(button->accessibleName(), "Steam: Setting up");
  // The row is replaced on the button itself and the view store keeps the old state, so the new
  // tooltip comes from apply().
  button->apply(storeRow(Store::steam, State::open()));
  EXPECT_EQ(button->toolTip(), "Steam is open");
  QTest::mouseClick(button, Qt::LeftButton);
  // Checked before use, because panel() gives a pointer that is null when there is no panel.
  ASSERT_NE(button->panel(), nullptr);
  EXPECT_EQ(button->panel()->store(), Store::steam);
}

// Every state's tag side by side, as demo scenes lay them out.
TEST(StoreMenuButton, PictureOfEveryState) {
  // The application has to exist before the host and the tags, which are widgets.
  testing::qtApp();
  WindowState window;
  RecordedCalls calls;
  testing::CanvasHost host;
  host.resize(720, 52);
  const std::vector<StoreItem> rows{
      storeRow(Store::steam, State::ready()), storeRow(Store::battlenet, State::open()),
      storeRow(Store::epic, State::needsAttention("i")),
      storeRow(Store::gog, State::settingUp("a")), storeRow(Store::ea, State::notSetUp())};
  // The left edge of the next tag. Each step adds the tag's own width and the spacing: after a tag
  // 90 wide at 12, the next would start at 102 plus StoreMenu::tagSpacing.
  double x = 12;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // The first tag alone gets true for the third argument, which the other button test leaves
    // false.
    auto* tag = new StoreMenuButton(rows[i], testing::panelContext(window, calls), i == 0, &host);
    tag->setGeometry(QRect(QPoint(static_cast<int>(x), 11), tag->sizeHint()));
    x += tag->sizeHint().width() + StoreMenu::tagSpacing;
  }
  host.show();
  EXPECT_TRUE(testing::savePicture(host, "store-tags-every-state"));
}

}  // namespace
}  // namespace ombrel
