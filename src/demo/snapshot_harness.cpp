/*
 * Turns the library window into a PNG and the outcome into an exit status. The probe's show event
 * records the window and has it sized; apart from that, scheduleIfRequested() reads the arguments
 * and queues capture(), which finds the window through recorded(), sizes it again if its content
 * is off, and goes on through writePNG() and pictureFailure() to end(). Waiting and ending both
 * pass through the shared hooks(), so replacements must be installed before the calls they are
 * meant to catch.
 */
#include "demo/snapshot_harness.h"

#include <sys/stat.h>

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QImage>
#include <QImageWriter>
#include <QLayout>
#include <QMainWindow>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QShowEvent>
#include <QTimer>
#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>

#include "platform/atomic_write.h"
#include "ui/kit/focus_ring_overlay.h"

namespace ombrel {

namespace {

constexpr std::string_view snapshotArgument = "--snapshot";

// Weak, so a window destroyed before its picture is taken reads as null here instead of dangling;
// the capture steps test for that.
QPointer<QWidget>& recorded() {
  static QPointer<QWidget> window;
  return window;
}

SnapshotHarness::Hooks& hooks() {
  static SnapshotHarness::Hooks installed;
  return installed;
}

// An installed exit hook may return, unlike StartUpExit::end(), so a caller must leave its own
// path after this call rather than count on the process being gone.
void end(const StartUpExit& exit) {
  if (hooks().exit) {
    hooks().exit(exit);
    return;
  }
  exit.end();
}

void fail(const std::string& message) {
  end(StartUpExit{.status = 2, .standardOutput = {}, .standardError = message + "\n"});
}

// The application object is the timer's context: the work runs on its thread, and is dropped if
// the application is destroyed first.
void later(std::chrono::milliseconds delay, std::function<void()> work) {
  if (hooks().after) {
    hooks().after(delay, std::move(work));
    return;
  }
  QTimer::singleShot(delay, QCoreApplication::instance(), std::move(work));
}

// The size asked for is the problem, not the window.
std::string tooLarge() {
  return "The snapshot size is too large to draw: each side can be at most " +
         std::to_string(SnapshotHarness::largestSide) + " points.";
}

// Judges the rounded points: a side of 8192.4 becomes 8192 and passes, while 8192.5 becomes 8193
// and is refused.
bool drawable(const DemoScene::Size& size) {
  const QSize points = SnapshotHarness::pointSize(size);
  return points.width() <= SnapshotHarness::largestSide &&
         points.height() <= SnapshotHarness::largestSide;
}

// Brings sizes up to date without waiting for the event loop: the content's cached hints are
// dropped, the window's layout runs, and layout requests still posted are delivered, so a size
// read after this call reflects the change.
void layOut(QWidget* window) {
  if (QWidget* content = SnapshotHarness::contentOf(window); content != window) {
    if (content->layout() != nullptr) content->layout()->invalidate();
    content->updateGeometry();
  }
  if (window->layout() != nullptr) window->layout()->activate();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

}  // namespace

// The window is the probe's parent, so it owns the probe. Zero geometry, no focus and no mouse
// events keep the probe out of the way while it still gets its show event.
SnapshotWindowProbe::SnapshotWindowProbe(QWidget* window) : QWidget(window) {
  setObjectName(QStringLiteral("SnapshotWindowProbe"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  setGeometry(0, 0, 0, 0);
  lower();
}

void SnapshotWindowProbe::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // This is the top-level window at the time of showing, which need not be the widget given to the
  // constructor.
  SnapshotHarness::windowAppeared(window());
}

// The argument after the flag is taken as it stands, even if it starts with dashes. With /tmp as
// the current folder, "out/../a.png" becomes /tmp/a.png; if the current folder can't be read, the
// path stays relative.
SnapshotHarness::Asked SnapshotHarness::asked(const std::vector<std::string>& arguments) {
  const auto flag = std::find(arguments.begin(), arguments.end(), snapshotArgument);
  if (flag == arguments.end()) return {};
  if (std::next(flag) == arguments.end()) {
    return {std::nullopt, StartUpExit{.status = 2,
                                      .standardOutput = {},
                                      .standardError = "--snapshot needs a file to write.\n"}};
  }
  std::filesystem::path file(*std::next(flag));
  if (file.is_relative()) {
    std::error_code failed;
    const std::filesystem::path here = std::filesystem::current_path(failed);
    if (!failed) file = here / file;
  }
  return {Request{file.lexically_normal()}, std::nullopt};
}

// A parsed 0.25 gives 250 ms and a parsed -3 gives 0. Clamping comes before rounding, so a huge
// value ends at INT_MAX milliseconds instead of overflowing the conversion.
std::chrono::milliseconds SnapshotHarness::delay(const EnvironmentMap& variables) {
  const auto found = variables.find("OMBREL_SNAPSHOT_DELAY");
  if (found == variables.end()) return defaultDelay;
  const std::optional<double> seconds = DemoScene::decimal(found->second);
  if (!seconds || std::isnan(*seconds)) return defaultDelay;
  // A wait of zero or less runs at the next turn of the main loop.
  const double milliseconds = std::clamp(*seconds * 1000.0, 0.0, static_cast<double>(INT_MAX));
  return std::chrono::milliseconds(static_cast<long long>(std::llround(milliseconds)));
}

// A value that is set but can't be read as a size is a failure even when the scene has a size of
// its own; only an unset or empty one falls back.
SnapshotHarness::Sizing SnapshotHarness::requestedSize(const EnvironmentMap& variables,
                                                       const std::optional<DemoScene>& scene) {
  const auto found = variables.find("OMBREL_SNAPSHOT_SIZE");
  if (found != variables.end() && !found->second.empty()) {
    if (std::optional<DemoScene::Size> size = DemoScene::parseSize(found->second))
      return {size, std::nullopt};
    return {std::nullopt,
            StartUpExit{.status = 2,
                        .standardOutput = {},
                        .standardError = "OMBREL_SNAPSHOT_SIZE must look like 1280x820, not " +
                                         found->second + ".\n"}};
  }
  if (scene) return {scene->size, std::nullopt};
  return {};
}

std::optional<DemoScene::Size> SnapshotHarness::requestedSize() {
  Sizing sizing = requestedSize(environment(), DemoScene::current());
  if (sizing.failure) {
    end(*sizing.failure);
    return std::nullopt;
  }
  return sizing.size;
}

void SnapshotHarness::setHooks(Hooks installed) { hooks() = std::move(installed); }

void SnapshotHarness::scheduleIfRequested() {
  scheduleIfRequested(ProcessArguments::all(), environment());
}

void SnapshotHarness::scheduleIfRequested(const std::vector<std::string>& arguments,
                                          const EnvironmentMap& variables) {
  const Asked ask = asked(arguments);
  if (ask.failure) {
    end(*ask.failure);
    return;
  }
  if (!ask.request) return;
  // Copied out because the request is gone by the time the delayed work runs.
  const std::filesystem::path file = ask.request->file;
  later(delay(variables), [file] { capture(file); });
}

void SnapshotHarness::windowAppeared(QWidget* window) {
  // Tested before the size is read, so showing the same window again neither parses the variable
  // nor ends the run a second time.
  if (window == nullptr || recorded() == window) return;
  windowAppeared(window, requestedSize());
}

void SnapshotHarness::windowAppeared(QWidget* window, const std::optional<DemoScene::Size>& size) {
  if (window == nullptr || recorded() == window) return;
  // Recorded even without a size, since the picture needs the window either way. A different
  // window replaces the earlier one.
  recorded() = window;
  if (!size) return;
  // After the layout pass under way, not inside it.
  QPointer<QWidget> weak(window);
  const DemoScene::Size wanted = *size;
  later(std::chrono::milliseconds(0), [weak, wanted] {
    if (weak) resize(weak, wanted);
  });
}

QWidget* SnapshotHarness::recordedWindow() { return recorded().data(); }

void SnapshotHarness::forgetWindow() { recorded().clear(); }

// Sizing and drawing both go through here, so a requested size measures the central widget without
// the menu bar or other parts of a main window.
QWidget* SnapshotHarness::contentOf(QWidget* window) {
  if (auto* main = qobject_cast<QMainWindow*>(window); main != nullptr && main->centralWidget())
    return main->centralWidget();
  return window;
}

// A size of 1279.5 by 0.2 gives 1280 by 1: halves round away from zero and no side falls below 1.
// A side that is not a number gets the upper bound, which drawable() then refuses.
QSize SnapshotHarness::pointSize(const DemoScene::Size& size) {
  // Bounded before rounding: a side beyond long's range has no rounded value at all.
  const auto side = [](double value) {
    constexpr double largest = INT_MAX / 2;
    const double bounded = std::isnan(value) ? largest : std::clamp(value, 1.0, largest);
    return static_cast<int>(std::lround(bounded));
  };
  return QSize(side(size.width), side(size.height));
}

// The first layout pass settles the parts around the content before they are measured; the second
// hands the new size down to the content. If the window is 1280x842 and its content 1280x820, the
// difference is 0x22, so asking for 1000x700 makes the window 1000x722.
void SnapshotHarness::resize(QWidget* window, const DemoScene::Size& size) {
  if (window == nullptr || !drawable(size)) return;
  const QSize wanted = pointSize(size);
  QWidget* content = contentOf(window);
  if (content->size() == wanted) return;
  layOut(window);
  // The window's own parts around the content (a menu bar) keep their room.
  const QSize around = window->size() - content->size();
  window->resize(wanted + around);
  layOut(window);
}

void SnapshotHarness::capture(const std::filesystem::path& file) {
  if (recordedWindow() == nullptr) {
    fail("No library window to capture.");
    return;
  }
  capture(file, requestedSize());
}

void SnapshotHarness::capture(const std::filesystem::path& file,
                              const std::optional<DemoScene::Size>& size) {
  QPointer<QWidget> window(recordedWindow());
  if (!window) {
    fail("No library window to capture.");
    return;
  }
  if (size && !drawable(*size)) {
    fail(tooLarge());
    return;
  }
  if (size && contentOf(window)->size() != pointSize(*size)) {
    resize(window, *size);
    // The window can close during the wait, so the weak pointer is tested again. There is no
    // second resize: the picture shows whatever size the content has settled at.
    later(settleAfterResize, [window, file] {
      if (!window) {
        fail("No library window to capture.");
        return;
      }
      writePNG(window, file);
    });
    return;
  }
  writePNG(window, file);
}

// The PNG is complete in memory before the path is touched, so a failure in measuring, drawing or
// encoding leaves an existing file as it was.
std::optional<std::string> SnapshotHarness::pictureFailure(QWidget* window,
                                                           const std::filesystem::path& file) {
  QWidget* content = window != nullptr ? contentOf(window) : nullptr;
  if (content == nullptr || content->width() <= 0 || content->height() <= 0)
    return "The library window has nothing to draw.";
  if (content->width() > largestSide || content->height() > largestSide) return tooLarge();
  layOut(window);
  QPixmap picture = content->grab();
  if (picture.isNull()) return "The library window has nothing to draw.";
  // Focus rings and glows are drawn by the window's overlay, which lies over the content
  // rather than in it.
  if (FocusRingOverlay* overlay = content != window ? FocusRingOverlay::find(content) : nullptr;
      overlay && overlay->isVisible()) {
    // The painter lives only in this block, so painting on the pixmap has ended before it is
    // converted to an image below.
    QPainter painter(&picture);
    // The content's corner in the overlay's own coordinates. It selects the part of the overlay
    // lying over the content, which lands at the picture's origin; drawing children only leaves
    // out the overlay's window background, which could cover the content.
    const QPoint at = overlay->mapFrom(window, content->mapTo(window, QPoint(0, 0)));
    overlay->render(&painter, QPoint(0, 0), QRegion(QRect(at, content->size())),
                    QWidget::DrawChildren);
  }

  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "png");
  if (!writer.write(picture.toImage()) || data.isEmpty()) return "Couldn't encode the PNG.";

  // The picture replaces a file that is there, and only a file: a link, a pipe or a device
  // at the path is left alone rather than written through or replaced.
  struct stat there {};
  // lstat looks at a link itself, so even a link to a regular file is refused. When it fails, as
  // for a file that does not exist yet, the write below goes ahead and reports its own errors.
  if (::lstat(file.c_str(), &there) == 0 && !S_ISREG(there.st_mode))
    return "Couldn't write " + file.string() + ": Something other than a file is there.";
  try {
    AtomicWrite::write(file,  // by-path: a folder given on the command line
                       std::string_view(data.constData(), static_cast<std::size_t>(data.size())));
  } catch (const std::filesystem::filesystem_error& error) {
    return "Couldn't write " + file.string() + ": " + error.code().message() + ".";
  }
  return std::nullopt;
}

void SnapshotHarness::writePNG(QWidget* window, const std::filesystem::path& file) {
  if (std::optional<std::string> failure = pictureFailure(window, file)) {
    fail(*failure);
    return;
  }
  end(StartUpExit{.status = 0, .standardOutput = {}, .standardError = {}});
}

}  // namespace ombrel
