/*
 * Tests the holder of the current view snapshot. set() compares first and does nothing more for an
 * equal snapshot. For a different one it runs the notice, stores the snapshot and then tells the
 * subscribers. Snapshots are shared pointers, so a reader can keep an old one while newer ones are
 * published.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/view/published_view.h"

namespace ombrel {
namespace {

ViewState withSelection(std::string id) {
  ViewState state;
  state.selectedID = std::move(id);
  return state;
}

class PublishedViewTest : public ::testing::Test {
 protected:
  std::vector<std::string> events;
  // The view is given the address of this member and not a copy, so a test can put in another
  // callback after the view exists.
  PublishedView::Notice notice = [this] { events.push_back("notice"); };
  PublishedView view{&notice};
};

TEST_F(PublishedViewTest, StartsWithTheEmptySnapshot) {
  ASSERT_NE(view.shared(), nullptr);
  EXPECT_EQ(view.get(), ViewState{});
  EXPECT_FALSE(view->selectedID);
}

TEST_F(PublishedViewTest, AnEqualSnapshotTellsNobodyAndKeepsThePointer) {
  view.subscribe([&](const ViewState&) { events.push_back("told"); });
  const auto before = view.shared();
  EXPECT_FALSE(view.set(ViewState{}));
  EXPECT_TRUE(events.empty());
  // The pointer itself is compared: an equal snapshot doesn't even replace the stored object.
  EXPECT_EQ(view.shared(), before);
}

TEST_F(PublishedViewTest, ADifferentSnapshotIsAnnouncedStoredThenTold) {
  view.subscribe([&](const ViewState& state) { events.push_back("told " + *state.selectedID); });
  view.subscribeShared([&](const PublishedView::Snapshot& snapshot) {
    // Compares pointers, so it proves that the new snapshot is already stored when subscribers
    // hear of it.
    events.push_back(snapshot == view.shared() ? "shared current" : "shared stale");
  });
  // Reads the view while the notice runs. It records "none", which shows that the notice comes
  // before the new snapshot is stored.
  notice = [&] { events.push_back("notice " + view->selectedID.value_or("none")); };
  EXPECT_TRUE(view.set(withSelection("a")));
  EXPECT_EQ(events, (std::vector<std::string>{"notice none", "told a", "shared current"}));
}

TEST_F(PublishedViewTest, AHeldSnapshotOutlivesTheNextOne) {
  view.set(withSelection("a"));
  // Holding the pointer keeps "a" alive through two more publishes.
  const PublishedView::Snapshot held = view.shared();
  view.set(withSelection("b"));
  view.set(withSelection("c"));
  EXPECT_EQ(held->selectedID, "a");
  EXPECT_EQ(view->selectedID, "c");
  EXPECT_NE(held, view.shared());
}

TEST_F(PublishedViewTest, ASubscriberThatPublishesAgainLeavesTheOthersAWholeSnapshot) {
  std::vector<std::string> seen;
  view.subscribe([&](const ViewState& state) {
    // The check for "a" ends the recursion: the inner publish of "b" calls this subscriber again,
    // and it then does nothing.
    if (state.selectedID == "a") view.set(withSelection("b"));
  });
  view.subscribe([&](const ViewState& state) { seen.push_back(*state.selectedID); });
  view.set(withSelection("a"));
  // The second subscriber hears of "b" from the inner publish, then of "a", still intact.
  EXPECT_EQ(seen, (std::vector<std::string>{"b", "a"}));
  // The outer publish finishes last, but it doesn't put "a" back. The newest snapshot stays the
  // current one.
  EXPECT_EQ(view->selectedID, "b");
}

}  // namespace
}  // namespace ombrel
