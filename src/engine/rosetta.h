// Finding out whether x86_64 programs run, and bringing up the offer to install what runs
// them. The readiness checks (engine/readiness.h) own the flag that remembers a success.
#pragma once

#include <chrono>
#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace ombrel {

namespace Durations {
inline constexpr std::chrono::seconds twoSeconds{2};
inline constexpr std::chrono::seconds tenMinutes{600};
inline constexpr std::chrono::seconds tenSeconds{10};
}  // namespace Durations

namespace Rosetta {

inline constexpr std::chrono::milliseconds pollInterval{50};
inline constexpr std::chrono::milliseconds terminateGrace{500};

// A program whose clean exit shows that x86_64 programs run, and the file whose presence
// answers instead when the program can't be started.
struct ProbeCommand {
  std::filesystem::path program;
  std::vector<std::string> arguments;
  std::filesystem::path runtimeFile;
};

// "/usr/bin/arch" "-x86_64" "/usr/bin/true", falling back to the Rosetta runtime's file.
ProbeCommand systemProbe();

// Runs the command from "/" with no input or output. True exactly when it exits with status
// 0 before the time limit; one still running at the limit or when stop is requested is
// asked to end, killed after terminateGrace, and answers false. Never throws.
bool runProbe(const ProbeCommand& command, Clock::Duration timeout, std::stop_token stop,
              Clock& clock);

// The live probe's prompt. A machine that runs x86_64 programs itself has nothing to
// install; elsewhere the app's helper is opened (Readiness::openRosettaHelper).
void openPrompt();

}  // namespace Rosetta

}  // namespace ombrel
