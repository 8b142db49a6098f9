// Pictures of the library window, taken unattended: "--snapshot" and a file ask for a PNG of
// the window after OMBREL_SNAPSHOT_DELAY seconds (4 by default), with its content sized to
// OMBREL_SNAPSHOT_SIZE or the scene's size; the run then ends with status 0 once the file is
// written, or 2 with one line on standard error. The harness also sizes the library window
// for a scene in every run. Main thread only.
#pragma once

#include <QSize>
#include <QWidget>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/environment_map.h"
#include "demo/demo_scene.h"
#include "demo/snapshot_environment.h"
#include "demo/start_up_guards.h"

namespace ombrel {

// Zero-sized and invisible, it reports the window it is shown in to the harness; the app
// puts one behind the library window's content in every run.
class SnapshotWindowProbe final : public QWidget {
 public:
  explicit SnapshotWindowProbe(QWidget* window);

 protected:
  void showEvent(QShowEvent* event) override;
};

namespace SnapshotHarness {

// The default wait before the picture, and the extra wait after a late resize.
inline constexpr std::chrono::milliseconds defaultDelay{4000};
inline constexpr std::chrono::milliseconds settleAfterResize{500};
// The largest side, in points, the harness sizes a window to or draws: beyond it the
// picture would need gigabytes.
inline constexpr int largestSide = 8192;

// What "--snapshot" asks for: the file, relative paths taken from the current folder.
struct Request {
  std::filesystem::path file;
  bool operator==(const Request&) const = default;
};

// The first "--snapshot" and the argument after it; none without one; the exit when it is
// the last argument.
struct Asked {
  std::optional<Request> request;
  std::optional<StartUpExit> failure;
};
Asked asked(const std::vector<std::string>& arguments);

// OMBREL_SNAPSHOT_DELAY when the whole text is a decimal number, else 4 seconds; at least 0.
std::chrono::milliseconds delay(const EnvironmentMap& variables);

// OMBREL_SNAPSHOT_SIZE when set and not empty, else the scene's size, else none; the exit
// for a value that is no size.
struct Sizing {
  std::optional<DemoScene::Size> size;
  std::optional<StartUpExit> failure;
};
Sizing requestedSize(const EnvironmentMap& variables, const std::optional<DemoScene>& scene);
// The same for this run; a bad value ends the run.
std::optional<DemoScene::Size> requestedSize();

// How the harness ends the run and waits; tests replace them. Empty members keep the
// defaults: StartUpExit::end() and a Qt single-shot timer.
struct Hooks {
  std::function<void(const StartUpExit&)> exit;
  std::function<void(std::chrono::milliseconds, std::function<void()>)> after;
};
void setHooks(Hooks hooks);

// Called first when launching has finished: schedules the picture when asked for.
void scheduleIfRequested();
void scheduleIfRequested(const std::vector<std::string>& arguments,
                         const EnvironmentMap& variables);

// The probe's report. Records the window (weakly) and, with a requested size, sizes it on
// the next turn of the main loop.
void windowAppeared(QWidget* window);
void windowAppeared(QWidget* window, const std::optional<DemoScene::Size>& size);
// The recorded window, while it lives.
QWidget* recordedWindow();
// Forgets the recorded window; tests start over with it.
void forgetWindow();

// What the picture shows: a main window's central widget, else the window itself.
QWidget* contentOf(QWidget* window);
// The size the content is given for a requested size: rounded to whole points; a side too
// large to round comes out far past largestSide, never small.
QSize pointSize(const DemoScene::Size& size);
// Sizes the window so its content has the size; nothing when it has it already, or when a
// side is beyond largestSide.
void resize(QWidget* window, const DemoScene::Size& size);

// After the delay: sizes the recorded window again when it needs it, waits for it to settle,
// and writes the picture.
void capture(const std::filesystem::path& file);
void capture(const std::filesystem::path& file, const std::optional<DemoScene::Size>& size);

// The window's content as a PNG in the file, through a temporary beside it renamed over it;
// none when written, else the failure's text. Something at the path that is not a regular
// file (a link, a pipe, a device) is refused and left as it is.
std::optional<std::string> pictureFailure(QWidget* window, const std::filesystem::path& file);
// Writes the picture and ends the run: 0 when written, else 2 with the failure.
void writePNG(QWidget* window, const std::filesystem::path& file);

}  // namespace SnapshotHarness

}  // namespace ombrel
