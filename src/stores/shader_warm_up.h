// One run of the shader warm-up helper: its progress lines read from its log as they come,
// shown as a title and a fraction, and the helper stopped at the time limit, on a skip or on
// cancellation. The helper is not built for Linux, so the app's own location for it holds
// nothing and every run answers nothingToDo; tests drive the protocol with a helper of their
// own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>

#include "graphics/gpu_archiver_leftovers.h"
#include "platform/clock.h"

namespace ombrel {
class LaunchControl;
class Timeline;
}  // namespace ombrel

namespace ombrel::StoreClient {

struct WarmUpResult {
  enum class Kind { finished, nothingToDo, skipped, timedOut, cancelled, failed };
  Kind kind = Kind::nothingToDo;
  std::int32_t exit = 0;  // for finished

  static WarmUpResult finished(std::int32_t exit) { return {Kind::finished, exit}; }
  static WarmUpResult of(Kind kind) { return {kind, 0}; }
  bool operator==(const WarmUpResult&) const = default;
};

struct WarmUpProgress {
  std::optional<std::string> phase;
  std::int64_t target = 0;
  std::int64_t done = 0;

  void consume(std::string_view line);
  // Counts grouped in the given locale ("" for the user's).
  std::string title(const std::string& locale = "") const;
  std::optional<double> fraction() const;

  bool operator==(const WarmUpProgress&) const = default;
};

inline constexpr std::chrono::milliseconds warmUpPoll{100};
inline constexpr std::chrono::milliseconds warmUpReportInterval{250};
inline constexpr std::chrono::milliseconds warmUpStopGrace{2000};
// Added before the start and after the end of a run for the archiver folders it made.
inline constexpr std::chrono::seconds archiverWindowMargin{1};
// From the end of a run to the removal of the archiver folders it left.
inline constexpr std::chrono::seconds archiverWait{32};
inline constexpr std::string_view firstWarmUpTitle = "Preparing shaders from your last sessions";

// Where the app looks for the helper: "Helpers" in the app's contents folder.
std::filesystem::path pipelineHelper();

struct WarmUpRequest {
  std::filesystem::path root;
  std::string log;
  std::chrono::milliseconds limit{5000};
  LaunchControl* control = nullptr;
  Timeline* timeline = nullptr;
  std::function<void(const std::string& title, std::optional<double> fraction)> progress;
  bool background = false;
  std::filesystem::path helper = pipelineHelper();
  // The time that keeps counting while the machine sleeps: the run's recorded duration and
  // the least time between two reports. Tests give their own.
  std::function<Clock::Duration()> elapsed = continuousTime;
  // Takes the archiver folders from before the run and the run's window once it is booked;
  // by default starts cleanUpArchiverFolders on a detached thread and returns at once.
  std::function<void(const std::set<std::string>& before, MetalArchiverLeftovers::Window)> cleanUp =
      startArchiverCleanUp;

  static Clock::Duration continuousTime();
  static void startArchiverCleanUp(const std::set<std::string>& before,
                                   MetalArchiverLeftovers::Window window);
};

// Notes the archiver folders that appeared in the root during the window and were not there
// before, waits, and then removes the noted folders nothing uses any more (a cancelled wait
// removes them too). Never throws.
void cleanUpArchiverFolders(const std::set<std::string>& before,
                            MetalArchiverLeftovers::Window window,
                            const std::optional<std::filesystem::path>& root,
                            const std::filesystem::path& record,
                            Clock::Duration wait = archiverWait, std::stop_token stop = {},
                            Clock& clock = Clock::system());

// Never throws.
WarmUpResult warmUp(const WarmUpRequest& request, std::stop_token stop = {},
                    Clock& clock = Clock::system());

}  // namespace ombrel::StoreClient
