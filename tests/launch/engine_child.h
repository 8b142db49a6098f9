// Real child processes that look like an engine's Windows programs: a copy of /bin/sleep
// inside an engine folder, started with a chosen first argument and environment.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "platform/process.h"

namespace ombrel::testing {

// Copies /bin/sleep to <engine>/lib/wine/wine64 (the engine's loader) and gives its path.
std::filesystem::path installSleeper(const std::filesystem::path& engine);

class EngineChild {
 public:
  // Starts `program` with argv[0] `firstArgument` and exactly `environment`, sleeping for
  // `seconds`, and waits until the program runs (the shell that starts it has exec'd).
  EngineChild(const std::filesystem::path& program, const std::string& firstArgument,
              const std::map<std::string, std::string>& environment, int seconds = 60);
  ~EngineChild();
  EngineChild(const EngineChild&) = delete;
  EngineChild& operator=(const EngineChild&) = delete;

  pid_t pid() const { return pid_; }
  // Kills it and collects its status.
  void kill();

 private:
  std::optional<Process> process_;
  pid_t pid_ = 0;
};

}  // namespace ombrel::testing
