#include "support/xdotool.h"

#include <fcntl.h>

#include <map>
#include <utility>

#include "platform/file_handle.h"
#include "platform/process.h"
#include "support/app_copies.h"
#include "support/test_support.h"

namespace ombrel::testing {

XdotoolRun xdotool(const std::string& display, std::vector<std::string> arguments,
                   std::chrono::seconds limit) {
  const TempDir files;
  const std::filesystem::path out = files / "out";
  const std::filesystem::path said = files / "err";
  XdotoolRun result;
  const FileHandle written(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  const FileHandle errors(::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (!written || !errors) {
    result.failure = "xdotool's output files couldn't be made.";
    return result;
  }
  Process run = Process::start(
      {.executable = "/usr/bin/xdotool",
       .arguments = std::move(arguments),
       .environment =
           std::map<std::string, std::string>{{"DISPLAY", display}, {"PATH", "/usr/bin:/bin"}},
       .standardOutput = written.fd(),
       .standardError = errors.fd(),
       .lifetime = ChildLifetime::endsWithApp});
  if (!eventually([&] { return !run.isRunning(); }, limit)) {
    run.kill();
    run.wait();
    result.failure = "xdotool didn't end within " + std::to_string(limit.count()) +
                     " s: " + contents(said);
    return result;
  }
  if (run.wait() != ExitStatus::exited(0)) {
    result.failure = "xdotool failed: " + contents(said);
    return result;
  }
  result.output = contents(out);
  return result;
}

}  // namespace ombrel::testing
