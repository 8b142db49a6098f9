// Ending a bottle's Wine session: Windows programs are asked to close (by force when they
// don't in time), the Wine server is told to quit, and the app waits until it is gone. A
// session that will not end becomes the player's "didn't close" error.
#pragma once

#include <chrono>
#include <filesystem>
#include <stop_token>

#include "bottles/program_runner.h"

namespace ombrel {

struct Bottle;
struct BottleServices;
struct Preferences;

namespace BottleSession {

inline constexpr std::chrono::seconds endSessionTimeout{20};
inline constexpr std::chrono::seconds forcedEndTimeout{15};
inline constexpr std::chrono::seconds killTimeout{20};
inline constexpr std::chrono::seconds stopWaitTimeout{30};
inline constexpr std::chrono::seconds clientExitTimeout{20};

// Ends the session. True when it ended without a forced end (or no server ran), false when
// the forced end was needed. Throws OmbrelError with storeDidntClose when the server is
// still there after the final wait, and passes on the runner's errors (a step's time limit
// other than the graceful end's, cancellation, a program that can't start). Stopped before
// the server was told to quit, it still tells it (within killTimeout, not stoppable) before
// the cancellation passes on, so no Windows program of the bottle is left running.
bool stop(const Bottle& bottle, const std::filesystem::path& engine, const Preferences& preferences,
          const BottleServices& services, std::stop_token stop = {},
          const ProgramRunner& run = shellRunner());

// For Steam's own bottle with a running Wine server: asks the Steam client to exit and
// answers true once that command has run, whatever its status. False, running nothing, for
// any other bottle or when no server runs. Passes on the runner's errors.
bool shutDownSteam(const Bottle& bottle, const std::filesystem::path& engine,
                   const Preferences& preferences, const BottleServices& services,
                   std::stop_token stop = {}, const ProgramRunner& run = shellRunner());

}  // namespace BottleSession

}  // namespace ombrel
