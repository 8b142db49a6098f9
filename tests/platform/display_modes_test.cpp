#include "platform/display_modes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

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
  // A busy machine may take a moment to set the server's screen up.
  std::vector<double> rates;
  for (int attempt = 0; attempt < 50 && rates.empty(); ++attempt) {
    rates = XRandRDisplayModes().refreshRates();
    if (rates.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // Xvfb's modes carry no pixel clock, so their rate reads as 0, as some real displays' do.
  ASSERT_FALSE(rates.empty());
  for (double rate : rates) EXPECT_TRUE(std::isfinite(rate) && rate >= 0) << rate;
}

}  // namespace
}  // namespace ombrel
