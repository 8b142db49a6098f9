// xdotool on a test's display, as the player's hands: what it printed, or why it failed.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace ombrel::testing {

struct XdotoolRun {
  // Empty once it ended with status 0; otherwise a sentence with what it said.
  std::string failure;
  // What it printed on its standard output.
  std::string output;
  bool ok() const { return failure.empty(); }
};

// Runs xdotool with the arguments on the display and waits for its end, at most `limit` (then
// it is killed). It ends with the test program, and its streams go to files of its own.
XdotoolRun xdotool(const std::string& display, std::vector<std::string> arguments,
                   std::chrono::seconds limit = std::chrono::seconds(60));

}  // namespace ombrel::testing
