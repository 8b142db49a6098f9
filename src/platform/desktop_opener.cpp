#include "platform/desktop_opener.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <system_error>

#include "platform/clock.h"

namespace ombrel::DesktopOpener {

std::optional<std::filesystem::path> find() {
  const char* path = std::getenv("PATH");
  std::string_view left = path ? path : "";
  while (!left.empty()) {
    const std::size_t colon = left.find(':');
    const std::filesystem::path folder(left.substr(0, colon));
    left = colon == std::string_view::npos ? std::string_view() : left.substr(colon + 1);
    // A relative folder would find a program in whatever folder the app happens to be in.
    if (!folder.is_absolute()) continue;
    const std::filesystem::path program = folder / "xdg-open";
    std::error_code error;
    if (std::filesystem::is_regular_file(program, error) && ::access(program.c_str(), X_OK) == 0)
      return program;
  }
  return std::nullopt;
}

Answer open(const std::string& argument, std::chrono::milliseconds within, std::stop_token stop,
            Clock* given) {
  const std::optional<std::filesystem::path> program = find();
  if (!program) return {};
  try {
    Clock& clock = given ? *given : Clock::system();
    // Independent: the program it starts outlives this wait and the app.
    Process opening = Process::start({.executable = *program, .arguments = {argument}});
    const Clock::Duration until = clock.now() + within;
    // Its end is its only answer; it is looked at a few times a second.
    while (opening.isRunning()) {
      if (stop.stop_requested() || clock.now() >= until)
        return {.kind = Answer::Kind::stillRunning};
      clock.sleep(std::chrono::milliseconds(20), stop);
    }
    const std::optional<ExitStatus> status = opening.exitStatus();
    if (status && *status == ExitStatus::exited(0))
      return {.kind = Answer::Kind::opened, .status = status};
    return {.kind = Answer::Kind::failed, .status = status};
  } catch (const std::system_error&) {
    return {};
  }
}

}  // namespace ombrel::DesktopOpener
