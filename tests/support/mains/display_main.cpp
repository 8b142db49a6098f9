// The main of the test programs that show windows on a display: the user's folders in a
// scratch folder, an X server of their own before Qt picks its platform, which it does once
// per process, and no session bus for Qt to wait on.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string_view>

#include "support/fresh_run.h"
#include "support/test_support.h"
#include "support/xvfb.h"

int main(int argc, char** argv) {
  // Before anything else: a fresh copy of a test enters its own mount namespace alone.
  ombrel::testing::startFreshRun();
  // Then at once, so neither the tests nor the X server reach the machine user's own folders.
  ombrel::testing::ScratchHome::enter();
  // Qt's accessibility start-up would otherwise try to autolaunch a session bus, which can
  // wait forever; an address with nothing behind it fails at once.
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/ombrel-display-tests-bus", 1);
  bool listing = false;
  for (int index = 1; index < argc; ++index)
    if (std::string_view(argv[index]).starts_with("--gtest_list_tests")) listing = true;
  // Listing the tests draws nothing, so it starts no server.
  std::optional<ombrel::testing::XvfbSession> display;
#ifdef OMBREL_TEST_SCREEN
  // A program that draws on a screen of another size names it.
  if (!listing) display.emplace(OMBREL_TEST_SCREEN);
#else
  if (!listing) display.emplace();
#endif
  // Without a server the tests skip themselves on the offscreen platform.
  if (display && !display->display().empty()) setenv("QT_QPA_PLATFORM", "xcb", 1);
  ::testing::InitGoogleMock(&argc, argv);
  ombrel::testing::warnOfTestsThatWriteTheDefaultDataRoot();
  ombrel::testing::countFreshRuns();
  return RUN_ALL_TESTS();
}
