// A frame-time capture armed for one launch and recorded while the game plays.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/date.h"

namespace ombrel {

// One running program of the captured game: its pid and its program's name.
struct CapturedProgram {
  pid_t pid = 0;
  std::string exe;
  bool operator==(const CapturedProgram&) const = default;
};

class CaptureRecorder {
 public:
  virtual ~CaptureRecorder() = default;
  // Throws when the capture's folder or its stream can't be made.
  virtual void start() = 0;
  // Ends the stream and writes the capture's files.
  virtual void stop() = 0;
  virtual std::filesystem::path folder() const = 0;
  // Cuts and keeps the frames logged so far and logs no more, before the app stops the game,
  // so the running chunk isn't lost with it. May wait a few seconds: call it off the main
  // thread. stop() still writes the capture's files.
  virtual void endLogging() {}
  // The game's programs now, told after every look at the running processes.
  virtual void watch(std::vector<CapturedProgram> programs) { (void)programs; }

  // The engine the capture ran on, when the session's engine differs from the requested one.
  std::optional<std::string> engine;
};

// The game id, the time of the press, the program log it reads and the engine version.
using MakeCaptureRecorder = std::function<std::shared_ptr<CaptureRecorder>(
    const std::string& gameID, const Date& at, const std::filesystem::path& log,
    const std::optional<std::string>& engine)>;

// Until performance capture exists: the engine has no overlay to read on Linux, so a
// capture records nothing into its folder.
class CaptureRecorderStandIn final : public CaptureRecorder {
 public:
  explicit CaptureRecorderStandIn(std::filesystem::path folder) : folder_(std::move(folder)) {}
  void start() override {}
  void stop() override {}
  std::filesystem::path folder() const override { return folder_; }

 private:
  std::filesystem::path folder_;
};

}  // namespace ombrel
