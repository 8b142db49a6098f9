// logs/processes.log: with OMBREL_PROCESS_LOG set to "1", each snapshot whose placed
// Windows programs differ from the last one logged appends a time-stamped list of them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/date.h"
#include "launch/processes.h"

namespace ombrel::ProcessLog {

inline constexpr std::int64_t fileLimit = 2'000'000;

std::filesystem::path url();

// One line per entry: "pid 812 parent 790 bottle games (prefix) game user:example-game:
// C:\Games\Example\game.exe [from start.exe]".
std::vector<std::string> lines(const std::vector<Processes::Owned>& owned);

// The entry's text: a header with the time, the number of entries and the product's name,
// then each line indented by two spaces.
std::string entry(const std::vector<Processes::Owned>& owned, const Date& at);

// Appends the entry unless its lines for this file are those of the last entry written
// (remembered for the life of the process), rotating the file past fileLimit.
void write(const std::vector<Processes::Owned>& owned, const std::filesystem::path& file);

}  // namespace ombrel::ProcessLog
