// Waiting for a program a test started to end, on the kernel's word that it has (its pidfd).
#pragma once

#include <chrono>
#include <optional>

#include "platform/process.h"

namespace ombrel::testing {

// The program's exit status once it ends within `limit`; none when it runs on (it is killed
// then).
std::optional<ExitStatus> endsWithin(Process& process, std::chrono::milliseconds limit);

}  // namespace ombrel::testing
