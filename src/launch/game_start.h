// The engine's Windows start command for a program of a bottle, and the splitting of the
// player's argument text into arguments. Pure; never fails.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "bottles/windows_path.h"

namespace ombrel::GameStart {

// "start.exe", "/d", the working folder's Windows form, "/unix", the program's standardised
// host path, then the arguments in their order.
std::vector<std::string> startArguments(const std::filesystem::path& exe,
                                        const std::filesystem::path& directory,
                                        const std::vector<std::string>& arguments,
                                        const std::filesystem::path& prefix);

// Splits like a simple shell: whitespace separates, "..." and '...' quote (no escapes), a
// quoted part glues to what touches it and an empty pair of quotes is an empty argument.
std::vector<std::string> splitArguments(std::string_view text);

}  // namespace ombrel::GameStart
