/*
 * Checks the snapshot harness from within the test process: first how it reads arguments, delay
 * and size, then how it records a window, resizes it and writes its picture. The fixture puts its
 * own hooks in place, so an exit is noted instead of ending the process and a wait becomes a
 * queued function that runs when a test calls drain(). A window has to be announced with
 * windowAppeared or a probe before capture can find it. The harness keeps that window and the
 * hooks between calls, so the fixture resets both around each test.
 */
#include "demo/snapshot_harness.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QMenuBar>
#include <deque>
#include <fstream>
#include <functional>

#include "demo/demo_scenes.h"
#include "support/qt/qt_testing.h"
#include "support/test_support.h"
#include "ui/kit/focus_ring_overlay.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using Size = DemoScene::Size;

// No file and no failure means that the arguments ask for no picture; a failure is expected only
// where the flag has nothing after it.
struct AskCase {
  std::string name;
  std::vector<std::string> arguments;
  std::optional<fs::path> file;
  bool fails = false;
};

class SnapshotAsked : public ::testing::TestWithParam<AskCase> {};

TEST_P(SnapshotAsked, TakesTheArgumentAfterTheFirstFlag) {
  const AskCase& c = GetParam();
  const SnapshotHarness::Asked asked = SnapshotHarness::asked(c.arguments);
  EXPECT_EQ(asked.request.has_value(), c.file.has_value());
  if (asked.request && c.file) {
    // Paths are compared whole, so the relative case proves that the current folder has been put
    // in front.
    EXPECT_EQ(asked.request->file, *c.file);
  }
  ASSERT_EQ(asked.failure.has_value(), c.fails);
  if (asked.failure) {
    EXPECT_EQ(asked.failure->status, 2);
    EXPECT_EQ(asked.failure->standardError, "--snapshot needs a file to write.\n");
  }
}

// With two flags the first one wins. The form with an equals sign is not taken as the flag and
// asks for nothing. In the last case a path stands before the flag, but only what follows the flag
// counts, so it fails.
INSTANTIATE_TEST_SUITE_P(
    Arguments, SnapshotAsked,
    ::testing::Values(AskCase{"none", {"ombrel"}, std::nullopt},
                      AskCase{"absolute", {"ombrel", "--snapshot", "/tmp/a.png"}, "/tmp/a.png"},
                      AskCase{"relative",
                              {"ombrel", "--snapshot", "shots/a.png"},
                              fs::current_path() / "shots/a.png"},
                      AskCase{"twice",
                              {"ombrel", "--snapshot", "/tmp/a.png", "--snapshot", "/tmp/b.png"},
                              "/tmp/a.png"},
                      AskCase{"notWhole", {"ombrel", "--snapshot=/tmp/a.png"}, std::nullopt},
                      AskCase{"last", {"ombrel", "/tmp/a.png", "--snapshot"}, std::nullopt, true}),
    [](const auto& test) { return test.param.name; });

struct DelayCase {
  std::string name;
  std::optional<std::string> value;
  std::chrono::milliseconds delay;
};

class SnapshotDelay : public ::testing::TestWithParam<DelayCase> {};

TEST_P(SnapshotDelay, ReadsADecimalNumberOfSecondsOrWaitsFour) {
  EnvironmentMap environment;
  // An unset value leaves the name out of the map, which is a different input from the empty text
  // tried below.
  if (GetParam().value) environment["OMBREL_SNAPSHOT_DELAY"] = *GetParam().value;
  EXPECT_EQ(SnapshotHarness::delay(environment), GetParam().delay);
}

using std::chrono::milliseconds;

// The whole text has to be a finite number: 5e-1 is half a second and gives 500 milliseconds,
// while a space at either end or inf falls back to four seconds. A negative number is still a
// number, so -3 becomes no wait at all and not the fallback.
INSTANTIATE_TEST_SUITE_P(Values, SnapshotDelay,
                         ::testing::Values(DelayCase{"unset", std::nullopt, milliseconds(4000)},
                                           DelayCase{"fraction", "1.5", milliseconds(1500)},
                                           DelayCase{"whole", "2", milliseconds(2000)},
                                           DelayCase{"exponent", "5e-1", milliseconds(500)},
                                           DelayCase{"zero", "0", milliseconds(0)},
                                           DelayCase{"negative", "-3", milliseconds(0)},
                                           DelayCase{"leadingSpace", " 1.5", milliseconds(4000)},
                                           DelayCase{"trailingSpace", "1.5 ", milliseconds(4000)},
                                           DelayCase{"word", "soon", milliseconds(4000)},
                                           DelayCase{"empty", "", milliseconds(4000)},
                                           DelayCase{"infinity", "inf", milliseconds(4000)}),
                         [](const auto& test) { return test.param.name; });

// The flag says whether a scene of 1440 by 960 takes part. A missing size without a failure means
// that the window keeps the size it has.
struct SizeCase {
  std::string name;
  std::optional<std::string> value;
  bool scene;
  std::optional<Size> size;
  bool fails = false;
};

class SnapshotSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(SnapshotSize, EnvironmentWinsOverTheScene) {
  const SizeCase& c = GetParam();
  EnvironmentMap environment;
  if (c.value) environment["OMBREL_SNAPSHOT_SIZE"] = *c.value;
  std::optional<DemoScene> scene;
  if (c.scene)
    scene = DemoScenes::planned("s", {1440, 960}, DemoRootKind::content({}), ViewState{});
  const SnapshotHarness::Sizing sizing = SnapshotHarness::requestedSize(environment, scene);
  EXPECT_EQ(sizing.size, c.size);
  ASSERT_EQ(sizing.failure.has_value(), c.fails);
  if (sizing.failure) {
    EXPECT_EQ(sizing.failure->status, 2);
    // Reading the value is allowed here because both failing cases set one.
    EXPECT_EQ(sizing.failure->standardError,
              "OMBREL_SNAPSHOT_SIZE must look like 1280x820, not " + *c.value + ".\n");
  }
}

// A text that is no size is an error even when a scene could supply one: big gives a failure, not
// 1440 by 960. An empty text counts as unset and leaves the scene's size in force. A capital X is
// accepted, and a side of 0 is refused.
INSTANTIATE_TEST_SUITE_P(Values, SnapshotSize,
                         ::testing::Values(SizeCase{"nothing", std::nullopt, false, std::nullopt},
                                           SizeCase{"scene", std::nullopt, true, Size{1440, 960}},
                                           SizeCase{"emptyIsUnset", "", true, Size{1440, 960}},
                                           SizeCase{"override", "1280x820", true, Size{1280, 820}},
                                           SizeCase{"withoutScene", "800X600", false,
                                                    Size{800, 600}},
                                           SizeCase{"noSize", "big", true, std::nullopt, true},
                                           SizeCase{"zero", "0x820", false, std::nullopt, true}),
                         [](const auto& test) { return test.param.name; });

// The harness over a window of the test, its exits recorded and its waits queued.
class SnapshotHarnessTest : public ::testing::Test {
 protected:
  SnapshotHarnessTest() {
    testing::qtApp();
    // Drops a window that an earlier test may have left recorded, since the harness would go on
    // using it.
    SnapshotHarness::forgetWindow();
    // Both hooks only write into the fixture. The delay is kept beside the work, so a test can
    // check how long the harness meant to wait without waiting.
    SnapshotHarness::setHooks({
        .exit = [this](const StartUpExit& exit) { exits.push_back(exit); },
        .after =
            [this](std::chrono::milliseconds delay, std::function<void()> work) {
              waits.push_back(delay);
              queued.push_back(std::move(work));
            },
    });
    // The menu bar makes the content smaller than the window and moves it down, so a test can tell
    // whether the harness measures the one or the other.
    window.menuBar()->addMenu(QStringLiteral("Game"));
    auto* content = new QWidget(&window);
    // Fills the content with one colour, against which the focus ring test compares its pixels.
    content->setAutoFillBackground(true);
    window.setCentralWidget(content);
    window.resize(400, 300);
    window.show();
  }

  ~SnapshotHarnessTest() override {
    // The hooks hold a pointer to this fixture, so they have to go before its members are
    // destroyed.
    SnapshotHarness::setHooks({});
    SnapshotHarness::forgetWindow();
  }

  void drain() {
    while (!queued.empty()) {
      // Moved out and removed before it runs, because the work may queue more. Such later work is
      // run by the same loop.
      std::function<void()> next = std::move(queued.front());
      queued.pop_front();
      next();
    }
  }

  QSize contentSize() const { return window.centralWidget()->size(); }

  QMainWindow window;
  std::vector<StartUpExit> exits;
  // Not emptied by drain(), so the delays can be read before or after the work has run.
  std::vector<std::chrono::milliseconds> waits;
  std::deque<std::function<void()>> queued;
  testing::TempDir folder;
};

TEST_F(SnapshotHarnessTest, ProbeReportsItsWindowOnce) {
  auto* probe = new SnapshotWindowProbe(&window);
  probe->show();
  // Showing the probe is enough to record the window that it sits in.
  EXPECT_EQ(SnapshotHarness::recordedWindow(), &window);
  // The probe takes up no room, so it cannot alter the picture.
  EXPECT_EQ(probe->size(), QSize(0, 0));
  // This run asks for no size, so nothing is scheduled; showing again changes nothing.
  probe->hide();
  probe->show();
  EXPECT_TRUE(queued.empty());
  EXPECT_TRUE(exits.empty());
}

TEST_F(SnapshotHarnessTest, ArrivingWindowTakesTheRequestedContentSizeOnTheNextTurn) {
  SnapshotHarness::windowAppeared(&window, Size{1440, 960});
  EXPECT_EQ(SnapshotHarness::recordedWindow(), &window);
  // Nothing is resized during the call itself; the change waits in the queue until drain() runs
  // it.
  EXPECT_NE(contentSize(), QSize(1440, 960));
  drain();
  EXPECT_EQ(contentSize(), QSize(1440, 960));
  // The menu bar keeps its room above the content.
  EXPECT_GT(window.height(), 960);
  // The window is already known, so a second report queues nothing even though it names another
  // size.
  SnapshotHarness::windowAppeared(&window, Size{800, 600});
  EXPECT_TRUE(queued.empty());
}

TEST_F(SnapshotHarnessTest, CaptureWithoutAWindowFails) {
  // The fixture's window is on screen but has not been announced, so the harness has nothing to
  // capture.
  SnapshotHarness::capture(folder / "a.png", std::nullopt);
  ASSERT_EQ(exits.size(), 1u);
  EXPECT_EQ(exits[0].status, 2);
  EXPECT_EQ(exits[0].standardError, "No library window to capture.\n");
  EXPECT_FALSE(fs::exists(folder / "a.png"));
}

TEST_F(SnapshotHarnessTest, CaptureOfASizedWindowWritesItsContentAtOnce) {
  // Sides are rounded to the nearest point: 640.4 becomes 640 and 519.6 becomes 520.
  SnapshotHarness::windowAppeared(&window, Size{640.4, 519.6});
  drain();
  const fs::path file = folder / "shot.png";
  {
    // Puts other content at the path, so a picture read back later proves that the old file was
    // replaced.
    std::ofstream old(file);
    old << "an older file";
  }
  SnapshotHarness::capture(file, Size{640.4, 519.6});
  // The capture compares the rounded size with the content as it is. They agree, so it needs
  // neither a resize nor a wait and the exit is recorded before the call returns.
  EXPECT_TRUE(queued.empty()) << "a fractional size counts as reached once rounded";
  ASSERT_EQ(exits.size(), 1u);
  EXPECT_EQ(exits[0].status, 0);
  EXPECT_EQ(exits[0].standardError, "");
  const QImage picture(QString::fromStdString(file.string()), "PNG");
  ASSERT_FALSE(picture.isNull());
  EXPECT_EQ(picture.size(), QSize(640, 520));
}

TEST_F(SnapshotHarnessTest, LateResizeWaitsHalfASecondBeforeThePicture) {
  // The window arrives without a size, which leaves the resize to the capture.
  SnapshotHarness::windowAppeared(&window, std::nullopt);
  const fs::path file = folder / "late.png";
  SnapshotHarness::capture(file, Size{500, 250});
  EXPECT_EQ(contentSize(), QSize(500, 250));
  // The list must hold this one wait and nothing else. The picture is taken by the queued work, so
  // no exit has been recorded yet.
  EXPECT_EQ(waits, std::vector<std::chrono::milliseconds>{SnapshotHarness::settleAfterResize});
  EXPECT_TRUE(exits.empty());
  drain();
  ASSERT_EQ(exits.size(), 1u);
  EXPECT_EQ(exits[0].status, 0);
  EXPECT_EQ(QImage(QString::fromStdString(file.string()), "PNG").size(), QSize(500, 250));
}

// The window draws focus rings on an overlay over its content; the picture holds them where
// the window shows them, below the menu bar as the content is.
TEST_F(SnapshotHarnessTest, ThePictureHoldsTheFocusRingsDrawnOverTheContent) {
  QWidget* content = window.centralWidget();
  auto* focused = new QWidget(content);
  // The left edge lies at x = 100 and the middle of the height at y = 100 + 20 = 120. The scan
  // below runs from 94 to 106 along that row and so crosses the edge where a ring would be.
  focused->setGeometry(100, 100, 80, 40);
  focused->show();
  QApplication::processEvents();
  const auto ringShown = [&](const fs::path& file) {
    EXPECT_FALSE(SnapshotHarness::pictureFailure(&window, file).has_value());
    const QImage picture(QString::fromStdString(file.string()), "PNG");
    EXPECT_EQ(picture.size(), content->size());
    // A point well away from the focused widget gives the colour of the bare content.
    const QRgb ground = picture.pixel(20, 20);
    bool ring = false;
    for (int x = 94; x <= 106; ++x) ring = ring || picture.pixel(x, 120) != ground;
    // Nothing of it lands where the content would be without the menu bar's offset.
    const int menu = content->mapTo(&window, QPoint(0, 0)).y();
    for (int x = 94; x <= 106; ++x) EXPECT_EQ(picture.pixel(x, 120 + menu + 30), ground);
    return ring;
  };
  // The picture without a ring comes first. It shows that the widget alone leaves the row even, so
  // a difference in the second picture comes from the ring.
  EXPECT_FALSE(ringShown(folder / "plain.png"));
  FocusRingOverlay::of(focused)->showRing(focused, KitShape::rounded(QRectF(focused->rect()), 6));
  QApplication::processEvents();
  EXPECT_TRUE(ringShown(folder / "ring.png"));
}

TEST_F(SnapshotHarnessTest, WritingIntoAMissingFolderFailsWithThePath) {
  SnapshotHarness::windowAppeared(&window, std::nullopt);
  const fs::path file = folder / "missing" / "shot.png";
  SnapshotHarness::capture(file, std::nullopt);
  ASSERT_EQ(exits.size(), 1u);
  EXPECT_EQ(exits[0].status, 2);
  EXPECT_TRUE(exits[0].standardError.starts_with("Couldn't write " + file.string() + ": "))
      << exits[0].standardError;
  EXPECT_TRUE(exits[0].standardError.ends_with("\n"));
  // Longer than the fixed words and the path together, so some reason must stand between the colon
  // and the line's end.
  EXPECT_GT(exits[0].standardError.size(), ("Couldn't write " + file.string() + ": \n").size());
}

TEST_F(SnapshotHarnessTest, SizeTooLargeToDrawFailsWithoutResizing) {
  SnapshotHarness::windowAppeared(&window, Size{100000, 100000});
  drain();
  // The window began 400 points wide. Staying under 1000 shows that the queued resize was refused
  // and not cut down to the largest side.
  EXPECT_LT(contentSize().width(), 1000);
  SnapshotHarness::capture(folder / "huge.png", Size{100000, 100000});
  ASSERT_EQ(exits.size(), 1u);
  EXPECT_EQ(exits[0].status, 2);
  EXPECT_EQ(exits[0].standardError,
            "The snapshot size is too large to draw: each side can be at most 8192 points.\n");
}

// A side past what a long holds once rounded must not wrap to a one-point picture.
TEST_F(SnapshotHarnessTest, SidesTooLargeToRoundFailAsTooLargeToDraw) {
  SnapshotHarness::windowAppeared(&window, std::nullopt);
  // A 64-bit long ends near 9.2e18, so 1e19 is past it, and 1e308 is close to the largest double.
  // 8193 is the first whole side over the limit of 8192. The large side is tried as width and as
  // height.
  for (const Size& size : {Size{1e19, 700}, Size{700, 1e19}, Size{1e308, 1e308}, Size{8193, 700}}) {
    SCOPED_TRACE(size.width);
    // Emptied for each size, because the check below expects exactly one exit.
    exits.clear();
    const QSize points = SnapshotHarness::pointSize(size);
    // The rounded size must still show that it is too large, since this is what the capture's
    // refusal can rest on.
    EXPECT_GT(std::max(points.width(), points.height()), SnapshotHarness::largestSide);
    SnapshotHarness::capture(folder / "huge.png", size);
    ASSERT_EQ(exits.size(), 1u);
    EXPECT_EQ(exits[0].status, 2);
    EXPECT_EQ(exits[0].standardError,
              "The snapshot size is too large to draw: each side can be at most 8192 points.\n");
    EXPECT_FALSE(fs::exists(folder / "huge.png"));
  }
  EXPECT_LT(contentSize().width(), 1000);
}

// Only a regular file at the path is replaced; a link keeps its target, a pipe stays a pipe.
TEST_F(SnapshotHarnessTest, WritesOverAFileButNeverThroughALinkOrIntoAPipe) {
  SnapshotHarness::windowAppeared(&window, std::nullopt);
  const fs::path players = folder / "notes.txt";
  testing::writeFile(players, "precious");
  struct Case {
    std::string name;
    // Puts something at the picture's path before the capture. For the pipe this matters twice:
    // opening one for writing waits until a reader comes, so a harness that tried it would hang
    // the test.
    std::function<void(const fs::path&)> place;
    bool written;
  };
  const std::vector<Case> cases = {
      {"file", [](const fs::path& at) { testing::writeFile(at, "an older picture"); }, true},
      {"link", [&](const fs::path& at) { fs::create_symlink(players, at); }, false},
      {"danglingLink", [&](const fs::path& at) { fs::create_symlink(folder / "none", at); }, false},
      {"pipe", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }, false},
      {"folder", [](const fs::path& at) { fs::create_directory(at); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    exits.clear();
    const fs::path file = folder / (c.name + ".png");
    c.place(file);
    // symlink_status looks at the link and not at what it points to, so a dangling link is seen as
    // a link too. The type is compared again after the capture to show that the entry was not
    // replaced.
    const fs::file_type before = fs::symlink_status(file).type();
    SnapshotHarness::capture(file, std::nullopt);
    ASSERT_EQ(exits.size(), 1u);
    if (c.written) {
      EXPECT_EQ(exits[0].status, 0);
      EXPECT_FALSE(QImage(QString::fromStdString(file.string()), "PNG").isNull());
    } else {
      EXPECT_EQ(exits[0].status, 2);
      EXPECT_EQ(exits[0].standardError,
                "Couldn't write " + file.string() + ": Something other than a file is there.\n");
      EXPECT_EQ(fs::symlink_status(file).type(), before);
    }
  }
  // Checks the far ends of the two links: the file behind the first keeps its text, and the one
  // named by the second has not come into being.
  EXPECT_EQ(testing::readFile(players), "precious");
  EXPECT_FALSE(fs::exists(folder / "none"));
  // No temporary is left beside the pictures.
  for (const std::string& name : testing::folderNames(folder.path()))
    EXPECT_FALSE(name.starts_with(".")) << name;
}

TEST_F(SnapshotHarnessTest, ClosedWindowIsNotKeptAlive) {
  // Made without a parent, so the test decides when it is destroyed.
  auto* other = new QWidget();
  other->resize(100, 100);
  other->show();
  SnapshotHarness::windowAppeared(other, std::nullopt);
  EXPECT_EQ(SnapshotHarness::recordedWindow(), other);
  delete other;
  // The harness must notice that the window is gone. If it kept the bare pointer, the capture
  // below would draw a destroyed widget.
  EXPECT_EQ(SnapshotHarness::recordedWindow(), nullptr);
  SnapshotHarness::capture(folder / "gone.png");
  ASSERT_EQ(exits.size(), 1u);
  EXPECT_EQ(exits[0].standardError, "No library window to capture.\n");
}

TEST_F(SnapshotHarnessTest, ScheduleWaitsTheDelayThenCaptures) {
  SnapshotHarness::windowAppeared(&window, std::nullopt);
  const fs::path file = folder / "later.png";
  SnapshotHarness::scheduleIfRequested({"ombrel", "--snapshot", file.string()},
                                       {{"OMBREL_SNAPSHOT_DELAY", "1.5"}});
  // 1.5 seconds become 1500 milliseconds. No second wait is listed, because no size is asked for
  // and so nothing has to settle after a resize.
  EXPECT_EQ(waits, std::vector<std::chrono::milliseconds>{milliseconds(1500)});
  EXPECT_FALSE(fs::exists(file));
  drain();
  ASSERT_EQ(exits.size(), 1u);
  EXPECT_EQ(exits[0].status, 0);
  EXPECT_TRUE(fs::exists(file));
}

TEST_F(SnapshotHarnessTest, ScheduleWithoutTheFlagDoesNothing) {
  SnapshotHarness::scheduleIfRequested({"ombrel", "--list"}, {});
  EXPECT_TRUE(queued.empty());
  EXPECT_TRUE(exits.empty());
  // The missing file is reported at once and not after the delay, so the exit is there while the
  // queue is still empty.
  SnapshotHarness::scheduleIfRequested({"ombrel", "--snapshot"}, {});
  ASSERT_EQ(exits.size(), 1u);
  EXPECT_EQ(exits[0].standardError, "--snapshot needs a file to write.\n");
  EXPECT_TRUE(queued.empty());
}

}  // namespace
}  // namespace ombrel
