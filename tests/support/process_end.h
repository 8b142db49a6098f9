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

// The test program again as the child `name` (support/child_process.h), its standard error
// passed through and the variables set for it; its exit status as endsWithin gives it.
std::optional<ExitStatus> childEndsWithin(
    std::string_view name, std::chrono::milliseconds limit,
    const std::vector<std::pair<std::string, std::string>>& variables = {});

}  // namespace ombrel::testing
