// The displays couch mode offers on an X server of the test's own: read from XRandR, each is
// named by its connector when its monitor gives no name, and the one lit output is the main
// display, mirroring none.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include "platform/screen_outputs.h"
#include "support/qt/qt_testing.h"
#include "ui/couch/couch_view.h"

// Last: Xlib's macros (Bool, Status, None) clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace ombrel {
namespace {

TEST(CouchScreensLive, TheServersOutputIsOfferedUnderItsConnector) {
  testing::qtApp();
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    GTEST_SKIP() << "No X server for the test.";
  const std::optional<RandRLayout> layout = ScreenOutputs::read();
  if (!layout || ScreenOutputs::of(*layout).empty())
    GTEST_SKIP() << "The server has no XRandR outputs.";
  const std::vector<ScreenOutput> outputs = ScreenOutputs::of(*layout);
  const std::vector<TVDisplay> shown = CouchScreens::displays();
  ASSERT_EQ(shown.size(), outputs.size());
  const TVDisplay& first = shown.front();
  const std::string expected =
      outputs.front().monitorName.empty() ? outputs.front().connector : outputs.front().monitorName;
  EXPECT_EQ(first.name, expected);
  EXPECT_NE(first.name, "Mirrored display");
  EXPECT_TRUE(first.main);
  EXPECT_FALSE(first.mirrors);
  EXPECT_GT(first.width, 0);
  EXPECT_GT(first.height, 0);
  // The display's number finds the toolkit's screen for the same connector.
  QScreen* screen = CouchScreens::screenOf(first.id);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->name().toStdString(), outputs.front().connector);
}

// A clone changes no screen of the toolkit's, so the list is read again on XRandR's own notice;
// setting the primary output is a change any server makes.
TEST(CouchScreensLive, AChangeOfTheServersOutputsIsReported) {
  testing::qtApp();
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    GTEST_SKIP() << "No X server for the test.";
  int told = 0;
  std::unique_ptr<QObject> watch = CouchScreens::watchOutputs([&] { ++told; });
  ASSERT_TRUE(watch);
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  const Window root = DefaultRootWindow(display);
  XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
  if (resources == nullptr || resources->noutput == 0) {
    if (resources != nullptr) XRRFreeScreenResources(resources);
    XCloseDisplay(display);
    GTEST_SKIP() << "The server has no XRandR outputs.";
  }
  const RROutput output = resources->outputs[0];
  const RROutput before = XRRGetOutputPrimary(display, root);
  XRRSetOutputPrimary(display, root, before == output ? None : output);
  XSync(display, False);
  EXPECT_TRUE(QTest::qWaitFor([&] { return told > 0; }, 5000));
  XRRSetOutputPrimary(display, root, before);
  XSync(display, False);
  XRRFreeScreenResources(resources);
  XCloseDisplay(display);
  // Off the watch, nothing more is told.
  watch.reset();
  QCoreApplication::processEvents();
}

}  // namespace
}  // namespace ombrel
