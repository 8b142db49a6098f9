#include "platform/display_modes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/test_support.h"
#include "support/xvfb.h"

namespace ombrel {
namespace {

TEST(DisplayModes, NoDisplayGivesNoRates) {
  testing::ScopedEnv display("DISPLAY", std::nullopt);
  EXPECT_TRUE(XRandRDisplayModes().refreshRates().empty());
  testing::ScopedEnv missing("DISPLAY", ":987654");
  EXPECT_TRUE(XRandRDisplayModes().refreshRates().empty());
}

TEST(DisplayModes, AnXServerReportsItsModes) {
  testing::Xvfb server;
  if (server.display().empty()) GTEST_SKIP() << "Xvfb is not installed.";
  testing::ScopedEnv display("DISPLAY", server.display());
  // Each reading opens a connection of its own and closes it: the second is answered too.
  const std::vector<double> rates = XRandRDisplayModes().refreshRates();
  EXPECT_EQ(XRandRDisplayModes().refreshRates(), rates);
  // Xvfb's modes carry no pixel clock, so their rate reads as 0, as some real displays' do.
  ASSERT_FALSE(rates.empty());
  for (double rate : rates) EXPECT_TRUE(std::isfinite(rate) && rate >= 0) << rate;
}

}  // namespace
}  // namespace ombrel
