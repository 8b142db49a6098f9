/*
 * Checks that the view store passes on a snapshot when its content differs from the current one.
 * The fixture records each signalled snapshot in a list, so a test publishes and then looks at
 * both the list and the store's current pointer.
 */
#include "ui/view_store.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "support/qt/qt_testing.h"

namespace ombrel {
namespace {

// The title repeats the id, so two states built from the same ids are equal in value but are
// separate objects.
std::shared_ptr<const ViewState> stateWith(std::vector<std::string> ids) {
  auto state = std::make_shared<ViewState>();
  for (std::string& id : ids) {
    GameItem item;
    item.id = std::move(id);
    item.title = item.id;
    state->games.push_back(std::move(item));
  }
  return state;
}

class ViewStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::qtApp();
    QObject::connect(&store, &ViewStore::changed,
                     [this](const std::shared_ptr<const ViewState>& s) { heard.push_back(s); });
  }
  ViewStore store;
  std::vector<std::shared_ptr<const ViewState>> heard;
};

TEST_F(ViewStoreTest, StartsWithAnEmptyViewStateNeverANullOne) {
  ASSERT_NE(store.current(), nullptr);
  EXPECT_EQ(store.view(), ViewState{});
  ViewStore seeded(stateWith({"a"}));
  EXPECT_EQ(seeded.view().games.size(), 1u);
}

TEST_F(ViewStoreTest, SignalsOnlySnapshotsThatDifferByValue) {
  auto first = stateWith({"a"});
  store.publish(first);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0], first);
  EXPECT_EQ(store.current(), first);

  // A rebuilt but equal snapshot, and the same one again: nothing.
  store.publish(stateWith({"a"}));
  store.publish(first);
  EXPECT_EQ(heard.size(), 1u);
  // The pointer is still the first one: an equal snapshot is dropped, not stored silently.
  EXPECT_EQ(store.current(), first);

  auto second = stateWith({"a", "b"});
  store.publish(second);
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(store.current(), second);
}

TEST_F(ViewStoreTest, AnEmptyPointerStandsForAnEmptyViewState) {
  store.publish(nullptr);
  // The store starts out empty, so a null pointer changes nothing here. After "a" it does, and
  // listeners receive an empty state instead of null.
  EXPECT_TRUE(heard.empty());
  store.publish(stateWith({"a"}));
  store.publish(nullptr);
  ASSERT_EQ(heard.size(), 2u);
  ASSERT_NE(heard[1], nullptr);
  EXPECT_TRUE(heard[1]->games.empty());
}

}  // namespace
}  // namespace ombrel
