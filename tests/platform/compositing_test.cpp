// The compositing check on an Xvfb of the test's own: no manager until a program owns the
// screen's _NET_WM_CM_S selection, as a compositing window manager does, and none again once
// it lets go.
#include "platform/compositing.h"

#include <gtest/gtest.h>

#include "support/xvfb.h"

// Last: Xlib's macros would clash with the headers above.
#include <X11/Xlib.h>

namespace ombrel {
namespace {

TEST(Compositing, AManagerRunsWhileAProgramOwnsTheScreensSelection) {
  testing::Xvfb server;
  if (server.display().empty()) GTEST_SKIP() << "Xvfb didn't come up";
  // Held from the start: Xvfb resets once its last client goes, and refuses clients meanwhile.
  Display* manager = XOpenDisplay(server.display().c_str());
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(Compositing::managerRunning(server.display()), false);

  const Window window =
      XCreateSimpleWindow(manager, DefaultRootWindow(manager), 0, 0, 1, 1, 0, 0, 0);
  // Another screen's selection says nothing of this one.
  XSetSelectionOwner(manager, XInternAtom(manager, "_NET_WM_CM_S1", False), window, CurrentTime);
  XSync(manager, False);
  EXPECT_EQ(Compositing::managerRunning(server.display()), false);

  XSetSelectionOwner(manager, XInternAtom(manager, "_NET_WM_CM_S0", False), window, CurrentTime);
  XSync(manager, False);
  EXPECT_EQ(Compositing::managerRunning(server.display()), true);

  XSetSelectionOwner(manager, XInternAtom(manager, "_NET_WM_CM_S0", False), None, CurrentTime);
  XSync(manager, False);
  EXPECT_EQ(Compositing::managerRunning(server.display()), false);
  XCloseDisplay(manager);
}

TEST(Compositing, NoDisplayGivesNoAnswer) {
  EXPECT_EQ(Compositing::managerRunning(":9999"), std::nullopt);
}

}  // namespace
}  // namespace ombrel
