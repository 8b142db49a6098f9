/*
 * Checks how raw stick readings become single moves in couch mode. A reading first turns into a
 * direction, with a lower threshold for one already held; the repeater then turns a held direction
 * into one move at once and more over time. Times are passed in as plain seconds, so nothing here
 * sleeps.
 */
#include "controllers/couch_input.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ombrel {
namespace {

using D = CouchDirection;

TEST(CouchDirectionTest, PressAndHoldThresholds) {
  struct Case {
    float x, y;
    std::optional<D> held, result;
  };
  // A fresh direction needs 0.5, a held one stays down to 0.35, so a stick wavering near 0.5 does
  // not flicker. NaN releases the direction.
  const Case cases[] = {
      {0.6f, 0.6f, std::nullopt, D::right},  // a diagonal is horizontal
      {0.49f, 0, std::nullopt, std::nullopt},
      {0.5f, 0, std::nullopt, D::right},
      {-0.5f, 0, std::nullopt, D::left},
      {0, 0.5f, std::nullopt, D::up},
      {0.2f, -0.9f, std::nullopt, D::down},
      {0.4f, 0, D::right, D::right},  // held down to 0.35
      {0.34f, 0, D::right, std::nullopt},
      {0.4f, 0.6f, D::right, D::up},  // the other axis dominates and passes 0.5
      {0.7f, 0.7f, D::up, D::up},     // not less along the held one
      {0.3f, 0.6f, D::right, D::up},  // released below 0.35, the fresh reading wins
      {-0.6f, 0, D::right, D::left},
      {NAN, NAN, D::right, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CouchDirections::fromReading(c.x, c.y, c.held), c.result) << c.x << "," << c.y;
  }
}

TEST(CouchInputRepeaterTest, RepeatsAfterTheDelayThenEveryInterval) {
  CouchInputRepeater repeater;
  EXPECT_EQ(repeater.press(D::left, 10.0), std::vector{CouchInput::move(D::left)});
  EXPECT_DOUBLE_EQ(repeater.next, 10.4);
  EXPECT_TRUE(repeater.tick(10.39).empty());
  EXPECT_EQ(repeater.tick(10.41), std::vector{CouchInput::move(D::left)});
  // The interval of 0.12 counts from the tick itself: 10.41 gives 10.53, not 10.52.
  EXPECT_DOUBLE_EQ(repeater.next, 10.53);
  // Pressing the held direction again gives no extra move; a release does not either, but it stops
  // the repeats.
  EXPECT_TRUE(repeater.press(D::left, 10.45).empty());
  EXPECT_TRUE(repeater.press(std::nullopt, 10.5).empty());
  EXPECT_TRUE(repeater.tick(11.0).empty());
  EXPECT_EQ(repeater.press(D::left, 11.0), std::vector{CouchInput::move(D::left)});
}

TEST(CouchInputRepeaterTest, AnotherDirectionRestartsTheDelay) {
  CouchInputRepeater repeater;
  repeater.press(D::left, 1.0);
  EXPECT_EQ(repeater.press(D::up, 1.2), std::vector{CouchInput::move(D::up)});
  // The first press would have repeated at 1.4; the new one moves that to 1.2 + 0.4 = 1.6.
  EXPECT_TRUE(repeater.tick(1.5).empty());
  EXPECT_EQ(repeater.tick(1.6), std::vector{CouchInput::move(D::up)});
}

TEST(CouchSettleTest, OpenForSixTenthsOfASecond) {
  EXPECT_TRUE(CouchSettle::isSettling(5.0, 5.0));
  EXPECT_TRUE(CouchSettle::isSettling(5.0, 5.59));
  EXPECT_FALSE(CouchSettle::isSettling(5.0, 5.6));
  // A time before the opening does not count as settling.
  EXPECT_FALSE(CouchSettle::isSettling(5.0, 4.9));
  EXPECT_FALSE(CouchSettle::isSettling(std::nullopt, 5.0));
}

TEST(CouchInputTest, OnlyMovesAreMoves) {
  EXPECT_TRUE(CouchInput::move(D::down).isMove());
  for (const CouchInput& input :
       {CouchInput::primary(), CouchInput::back(), CouchInput::settings(), CouchInput::menu()}) {
    EXPECT_FALSE(input.isMove());
    EXPECT_EQ(input.direction(), std::nullopt);
  }
}

}  // namespace
}  // namespace ombrel
