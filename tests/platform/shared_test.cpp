/*
 * Checks a lazily filled shared holder through pointer identity and a count of factory runs. The
 * fixture's factory bumps that count, so a test can tell a freshly made default from an instance
 * that was set or put in by a scoped override.
 */
#include "platform/shared.h"

#include <gtest/gtest.h>

#include <memory>

namespace ombrel {
namespace {

struct Counter {
  int value = 0;
};

class SharedTest : public ::testing::Test {
 protected:
  // The factory must not run while the fixture is being built: defaultsMade is declared later, so
  // its initializer would come after the increment.
  Shared<Counter> holder{[this] {
    ++defaultsMade;
    return std::make_shared<Counter>();
  }};
  int defaultsMade = 0;
};

TEST_F(SharedTest, TheDefaultIsMadeOnFirstUseAndKept) {
  EXPECT_EQ(defaultsMade, 0);
  const std::shared_ptr<Counter> first = holder.get();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(holder.get(), first);
  EXPECT_EQ(defaultsMade, 1);
}

TEST_F(SharedTest, SetReplacesAndNullBringsAFreshDefault) {
  const std::shared_ptr<Counter> first = holder.get();
  auto replacement = std::make_shared<Counter>();
  holder.set(replacement);
  EXPECT_EQ(holder.get(), replacement);
  holder.set(nullptr);
  // first and replacement are still held here, so a new Counter can't reuse their addresses and
  // the pointer comparisons are reliable.
  const std::shared_ptr<Counter> fresh = holder.get();
  EXPECT_NE(fresh, first);
  EXPECT_NE(fresh, replacement);
  EXPECT_EQ(defaultsMade, 2);
}

TEST_F(SharedTest, NestedOverridesPutBackWhatWasThere) {
  const std::shared_ptr<Counter> original = holder.get();
  auto outer = std::make_shared<Counter>();
  auto inner = std::make_shared<Counter>();
  {
    // The scope object needs a name: its destructor ends the override, and a discarded temporary
    // would end it at once.
    auto outerScope = holder.override(outer);
    EXPECT_EQ(holder.get(), outer);
    {
      auto innerScope = holder.override(inner);
      EXPECT_EQ(holder.get(), inner);
    }
    EXPECT_EQ(holder.get(), outer);
  }
  EXPECT_EQ(holder.get(), original);
}

TEST_F(SharedTest, AnOverrideWithNullUsesAFreshDefaultInsideAndTheOldOneAfter) {
  const std::shared_ptr<Counter> original = holder.get();
  {
    auto scope = holder.override(nullptr);
    EXPECT_NE(holder.get(), original);
  }
  EXPECT_EQ(holder.get(), original);
}

TEST_F(SharedTest, AnOverrideBeforeFirstUseLeavesTheDefaultUnmade) {
  {
    auto scope = holder.override(std::make_shared<Counter>());
    // Served by the override, so the factory stays idle and the count is still 0 after the scope.
    holder.get();
  }
  EXPECT_EQ(defaultsMade, 0);
  holder.get();
  EXPECT_EQ(defaultsMade, 1);
}

TEST_F(SharedTest, DroppingTheDefaultMakesAFreshOneAndLeavesOtherInstancesInPlace) {
  const std::shared_ptr<Counter> first = holder.get();
  holder.dropDefault();
  const std::shared_ptr<Counter> second = holder.get();
  EXPECT_NE(second, first);
  EXPECT_EQ(defaultsMade, 2);

  auto replacement = std::make_shared<Counter>();
  holder.set(replacement);
  holder.dropDefault();
  EXPECT_EQ(holder.get(), replacement);
  {
    auto inner = std::make_shared<Counter>();
    auto scope = holder.override(inner);
    holder.dropDefault();
    EXPECT_EQ(holder.get(), inner);
  }
  EXPECT_EQ(holder.get(), replacement);
  // Still 2, from first and second: neither later drop hit a default, so no get() needed the
  // factory again.
  EXPECT_EQ(defaultsMade, 2);
}

}  // namespace
}  // namespace ombrel
