// Waiting for a program a test started to end, on the kernel's word that it has (its pidfd).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/process.h"

namespace ombrel::testing {

// The program's exit status once it ends within `limit`; none when it runs on (it is killed
// then).
std::optional<ExitStatus> endsWithin(Process& process, std::chrono::milliseconds limit);

// Asks the program to end (SIGTERM) and waits up to `limit`; one still running then is killed
// and the test fails, naming it as `name`.
void endsOnRequest(Process& process, std::string_view name,
                   std::chrono::milliseconds limit = std::chrono::seconds(30));

// How a program run to its end went: its exit status (none when it ran past the limit and was
// killed), and what it wrote to its standard output and error.
struct RunOutcome {
  std::optional<ExitStatus> status;
  std::string output;
  std::string errors;
};

// Runs the program to its end within `limit`, ending with the test program, its streams in
// files of the test's (the shell of a popen or std::system would keep the test's own).
RunOutcome runAndRead(Process::Options options,
                      std::chrono::milliseconds limit = std::chrono::minutes(2));

// The options with the program started through util-linux's setpriv, which gives it the
// parent-death signal: it ends once the thread that started it ends (the test program's end
// included), whatever lifetime the options give it, while what it starts keeps the fate the
// program gives it. For a stand-in app whose children's fate a test watches: the watcher of
// ChildLifetime::endsWithApp would end those itself once the stand-in ended.
Process::Options diesWithThisThread(Process::Options options);

// The test program again as the child `name` (support/child_process.h), ending with the test
// program, with the variables set for it; its exit status as endsWithin gives it. What it wrote
// to its standard error is printed to the test's once it has ended.
std::optional<ExitStatus> childEndsWithin(
    std::string_view name, std::chrono::milliseconds limit,
    const std::vector<std::pair<std::string, std::string>>& variables = {});

}  // namespace ombrel::testing
