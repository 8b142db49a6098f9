// The displays couch mode offers on an X server of the test's own: read from XRandR, each is
// named by its connector when its monitor gives no name, and the one lit output is the main
// display, mirroring none.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <set>

#include "platform/screen_outputs.h"
#include "support/qt/qt_testing.h"
#include "ui/couch/couch_view.h"

// Last: Xlib's macros (Bool, Status, None) clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace ombrel {
namespace {

// The server's first output; none when it has none.
std::optional<RROutput> firstOutput(Display* display) {
  XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, DefaultRootWindow(display));
  if (resources == nullptr) return std::nullopt;
  std::optional<RROutput> output;
  if (resources->noutput > 0) output = resources->outputs[0];
  XRRFreeScreenResources(resources);
  return output;
}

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
  const std::optional<RROutput> first = firstOutput(display);
  if (!first) {
    XCloseDisplay(display);
    GTEST_SKIP() << "The server has no XRandR outputs.";
  }
  const RROutput output = *first;
  const RROutput before = XRRGetOutputPrimary(display, root);
  XRRSetOutputPrimary(display, root, before == output ? None : output);
  XSync(display, False);
  EXPECT_TRUE(QTest::qWaitFor([&] { return told > 0; }, 5000));
  XRRSetOutputPrimary(display, root, before);
  XSync(display, False);
  XCloseDisplay(display);
  // Off the watch, nothing more is told.
  watch.reset();
  QCoreApplication::processEvents();
}

// Two monitors set up on the server's one output, as a player splits a wide screen: XRandR
// still lists one output, the toolkit two screens, and couch mode offers the toolkit's two,
// so the card never calls one of them the only display while full screen fills the other.
TEST(CouchScreensLive, TwoMonitorsOnOneOutputAreTwoDisplays) {
  testing::qtApp();
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    GTEST_SKIP() << "No X server for the test.";
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  int major = 0;
  int minor = 0;
  if (!XRRQueryVersion(display, &major, &minor) || major < 1 || (major == 1 && minor < 5)) {
    XCloseDisplay(display);
    GTEST_SKIP() << "The server has no XRandR monitors.";
  }
  const Window root = DefaultRootWindow(display);
  const std::optional<RROutput> first = firstOutput(display);
  if (!first) {
    XCloseDisplay(display);
    GTEST_SKIP() << "The server has no XRandR outputs.";
  }
  const RROutput output = *first;
  const int width = DisplayWidth(display, DefaultScreen(display));
  const int height = DisplayHeight(display, DefaultScreen(display));
  const Atom left = XInternAtom(display, "COUCH-LEFT", False);
  const Atom right = XInternAtom(display, "COUCH-RIGHT", False);
  auto setMonitor = [&](Atom name, int x, bool withOutput) {
    XRRMonitorInfo* monitor = XRRAllocateMonitor(display, withOutput ? 1 : 0);
    monitor->name = name;
    monitor->primary = withOutput;
    monitor->automatic = False;
    monitor->x = x;
    monitor->y = 0;
    monitor->width = width / 2;
    monitor->height = height;
    monitor->mwidth = 300;
    monitor->mheight = 300;
    if (withOutput) monitor->outputs[0] = output;
    XRRSetMonitor(display, root, monitor);
    XRRFreeMonitors(monitor);
  };
  setMonitor(left, 0, true);
  setMonitor(right, width / 2, false);
  XSync(display, False);
  const bool split = QTest::qWaitFor([] { return QGuiApplication::screens().size() == 2; }, 5000);
  std::vector<TVDisplay> shown;
  if (split) shown = CouchScreens::displays();
  XRRDeleteMonitor(display, root, left);
  XRRDeleteMonitor(display, root, right);
  XSync(display, False);
  XCloseDisplay(display);
  // Later tests find the server's one screen again.
  EXPECT_TRUE(QTest::qWaitFor([] { return QGuiApplication::screens().size() == 1; }, 5000));
  if (!split) GTEST_SKIP() << "The toolkit never showed the two monitors as screens.";

  ASSERT_EQ(shown.size(), 2u);
  std::set<std::uint32_t> ids;
  for (const TVDisplay& each : shown) {
    EXPECT_FALSE(each.mirrors) << each.name;
    EXPECT_EQ(each.width, width / 2) << each.name;
    ids.insert(each.id);
  }
  EXPECT_EQ(ids.size(), 2u);
  EXPECT_TRUE(shown.front().main);
  // Two displays: the card offers the other half, and says nothing of an only display.
  const std::optional<TVSetup> setup = TVSetup::of(shown);
  ASSERT_TRUE(setup);
  EXPECT_EQ(setup->text().find("your only display"), std::string::npos) << setup->text();
  EXPECT_EQ(TVDisplays::tvChoices(shown, shown.front().id).size(), 2u);
}

}  // namespace
}  // namespace ombrel
