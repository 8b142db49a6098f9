/*
 * Runs xdotool to its end with an environment of just the given display and a fixed PATH, then
 * turns the outcome into either its output or a failure sentence, never both.
 */
#include "support/xdotool.h"

#include <map>
#include <utility>

#include "platform/process.h"
#include "support/process_end.h"

namespace ombrel::testing {

XdotoolRun xdotool(const std::string& display, std::vector<std::string> arguments,
                   std::chrono::seconds limit) {
  const RunOutcome ran =
      runAndRead({.executable = "/usr/bin/xdotool",
                  .arguments = std::move(arguments),
                  .environment = std::map<std::string, std::string>{{"DISPLAY", display},
                                                                    {"PATH", "/usr/bin:/bin"}}},
                 limit);
  XdotoolRun result;
  // No status means the limit passed; this is tested first because the next branch dereferences
  // it.
  if (!ran.status) {
    result.failure =
        "xdotool didn't end within " + std::to_string(limit.count()) + " s: " + ran.errors;
  } else if (*ran.status != ExitStatus::exited(0)) {
    result.failure = "xdotool failed: " + ran.errors;
  } else {
    result.output = ran.output;
  }
  return result;
}

}  // namespace ombrel::testing
