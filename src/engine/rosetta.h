// Finding out whether x86_64 programs run, and bringing up the offer to install what runs
// them. The readiness checks (engine/readiness.h) own the flag that remembers a success and
// offer ReadinessRosetta's operations under their own name.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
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
// install; elsewhere the app's helper is opened (ReadinessRosetta::openRosettaHelper).
void openPrompt();

}  // namespace Rosetta

struct ReadinessRosetta {
  static constexpr std::string_view rosettaRuntimePath =
      "/Library/Apple/usr/libexec/oah/libRosettaRuntime";
  static constexpr std::string_view helperExecutable = "game-support";
  // The product name followed by " Game Support".
  static std::string helperName();
  // <app contents>/Helpers/<helperName()>.app, nullopt when the app's folder is unknown.
  static std::optional<std::filesystem::path> helperAppURL();

  // Whether x86_64 programs run; never throws. The probe gives up after timeout.
  static bool rosettaInstalled(Clock::Duration timeout, std::stop_token stop = {},
                               Clock& clock = Clock::system());
  // Throws OmbrelError (engineMissing) when the helper's program is missing.
  static void openRosettaHelper(const std::filesystem::path& helper);
};

}  // namespace ombrel
