// How long work tells its caller where it is: a short text ("Unpacking the engine") and a
// fraction from 0 to 1, or none when no measurable progress is known. The callback runs on
// the working thread, which waits for it before going on.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace ombrel {

using ProgressCallback =
    std::function<void(const std::string& message, std::optional<double> fraction)>;

}  // namespace ombrel
