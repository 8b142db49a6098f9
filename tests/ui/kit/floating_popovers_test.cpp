/*
 * Checks that a FloatingPopovers registry holds the names of the open popovers and signals changed
 * only when that set really alters. The first tests drive the registry directly through set, while
 * the later ones go through tracksFloatingPopover, which ties a named flag to an owner widget. A
 * name is in the registry only while its flag is true and its owner is on screen, so showing,
 * hiding, destroying and setOpen all feed the same set.
 */
#include "ui/kit/floating_popovers.h"

#include <gtest/gtest.h>

#include <QWidget>
#include <memory>

#include "support/qt/qt_testing.h"

namespace ombrel {
namespace {

using Ids = std::set<std::string>;

// Counts the registry's change notices.
struct Changes {
  explicit Changes(FloatingPopovers& registry) {
    QObject::connect(&registry, &FloatingPopovers::changed, [this] { ++count_; });
  }
  int count() const { return count_; }
  int count_ = 0;
};

TEST(FloatingPopoversTest, PublishesOnlyRealChanges) {
  testing::qtApp();
  FloatingPopovers registry;
  Changes changes(registry);

  registry.set("activity", true);
  registry.set("activity", true);
  EXPECT_EQ(registry.open(), Ids{"activity"});
  EXPECT_EQ(changes.count(), 1);

  // Closing a name that was never open leaves the set as it was, so the count stays at 1.
  registry.set("stores", false);
  EXPECT_EQ(changes.count(), 1);

  registry.set("activity", false);
  EXPECT_TRUE(registry.open().empty());
  EXPECT_EQ(changes.count(), 2);
}

TEST(FloatingPopoversTest, AnyOpenStaysTrueUntilEveryPopoverHasClosed) {
  testing::qtApp();
  FloatingPopovers registry;
  EXPECT_FALSE(registry.anyOpen());
  registry.set("activity", true);
  registry.set("playweek", true);
  registry.set("activity", false);
  EXPECT_TRUE(registry.anyOpen());
  registry.set("playweek", false);
  EXPECT_FALSE(registry.anyOpen());
}

TEST(FloatingPopoversTest, TrackersWithoutARegistryReportToTheSharedOne) {
  testing::qtApp();
  auto registry = std::make_shared<FloatingPopovers>();
  // The override's result is kept in a variable so that it lasts until the last check. The call
  // below passes no registry and so reaches this one.
  auto scope = FloatingPopovers::shared().override(registry);
  {
    // The inner block destroys the owner before the test ends, so the last check sees what its
    // destruction did to the registry.
    QWidget owner;
    owner.show();
    tracksFloatingPopover(&owner, "stores-scene", true);
    EXPECT_EQ(registry->open(), Ids{"stores-scene"});
  }
  EXPECT_TRUE(registry->open().empty());
}

class FloatingPopoverTrackerTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::qtApp(); }
  // As a fixture member it outlives the locals of a test body, so owners declared there go before
  // the registry they report to.
  FloatingPopovers registry;
};

TEST_F(FloatingPopoverTrackerTest, AnOwnerShownWithItsPopoverOpenRegistersAtOnce) {
  QWidget owner;
  // Shown before it is tracked, so no later show event can announce the owner: the popover has to
  // be registered during the call itself.
  owner.show();
  Changes changes(registry);
  tracksFloatingPopover(&owner, "activity", true, &registry);
  EXPECT_EQ(registry.open(), Ids{"activity"});
  EXPECT_EQ(changes.count(), 1);
}

TEST_F(FloatingPopoverTrackerTest, ReportsTheFlagOnlyWhileTheOwnerIsOnScreen) {
  QWidget owner;
  FloatingPopoverTracker* tracker = tracksFloatingPopover(&owner, "logging", false, &registry);
  tracker->setOpen(true);
  EXPECT_TRUE(registry.open().empty()) << "not shown yet";

  owner.show();
  EXPECT_EQ(registry.open(), Ids{"logging"});

  tracker->setOpen(false);
  EXPECT_TRUE(registry.open().empty());
  tracker->setOpen(true);
  EXPECT_EQ(registry.open(), Ids{"logging"});

  owner.hide();
  EXPECT_TRUE(registry.open().empty()) << "a hidden owner's popover is closed";
  EXPECT_TRUE(tracker->isOpen()) << "the owner's own flag is kept";

  owner.show();
  EXPECT_EQ(registry.open(), Ids{"logging"});
}

TEST_F(FloatingPopoverTrackerTest, AnOwnerInsideAHiddenWindowLeavesTheScreenWithIt) {
  QWidget window;
  // Only the window is shown and hidden. The child gets its show and hide from Qt along with its
  // parent.
  auto* owner = new QWidget(&window);
  tracksFloatingPopover(owner, "stores", true, &registry);
  window.show();
  EXPECT_EQ(registry.open(), Ids{"stores"});
  window.hide();
  EXPECT_TRUE(registry.open().empty());
}

TEST_F(FloatingPopoverTrackerTest, AnOwnerDestroyedWhileOpenLeavesTheRegistry) {
  auto owner = std::make_unique<QWidget>();
  owner->show();
  tracksFloatingPopover(owner.get(), "playweek", true, &registry);
  // A second open owner proves that only the destroyed owner's name is removed, not the whole set.
  QWidget other;
  other.show();
  tracksFloatingPopover(&other, "activity", true, &registry);
  EXPECT_EQ(registry.open(), (Ids{"activity", "playweek"}));

  owner.reset();
  EXPECT_EQ(registry.open(), Ids{"activity"});
}

TEST_F(FloatingPopoverTrackerTest, ARegistryGoneFirstIsNotTouched) {
  QWidget owner;
  owner.show();
  auto registryFirst = std::make_unique<FloatingPopovers>();
  FloatingPopoverTracker* tracker =
      tracksFloatingPopover(&owner, "activity", true, registryFirst.get());
  registryFirst.reset();
  // Both ways of reporting, the flag and the owner's visibility, are tried after the registry is
  // gone. Getting to the end without a crash is the whole check.
  tracker->setOpen(false);
  owner.hide();
  SUCCEED();
}

}  // namespace
}  // namespace ombrel
