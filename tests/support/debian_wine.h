// Debian's Wine for the tests that run a real engine: whether it is installed with what the
// engine archive tool needs, the tool run on it, and what every real-Wine test of a build
// shares: one engine folder, one engine archive and one template bottle (a Wine prefix that
// wineboot made once), kept in the build folder under a key of Wine's packages and the
// tool, made by the first test that asks (under a lock, so parallel tests wait for it) and
// remade when either changes. A test copies the template bottle; none runs wineboot itself.
//
// Every function that makes something answers nullopt with the reason in `why` when it
// can't be made here, for the test to skip with.
//
// The data root in force when a test asks for the engine is remembered: once the test has
// ended, every Wine program still running in a prefix below it is ended (endBottleSessions),
// whether the test's fixture ended it or not.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/shell.h"

namespace ombrel::testing {

// wine64, jq and dpkg-query, which the engine archive tool needs.
bool debianWineInstalled();
// Whether Wine's 32-bit half (wine32:i386) is installed too.
bool debianWine32Installed();

// Runs tools/make-engine-archive; nullopt when it exits with 0, else why it failed (the
// tool's log).
std::optional<std::string> makeEngineArchive(
    const Shell::Options& options, const std::string& label,
    std::chrono::milliseconds timeout = std::chrono::minutes(10));

struct DebianEngine {
  // The engine folder, of version "debian-wine".
  std::filesystem::path folder;
  // Whether it carries Wine's 32-bit half.
  bool has32Bit = false;
};

// The engine folder the tool lays out from Debian's Wine. With `only64Bit`, one made with
// --64-bit-only.
std::optional<DebianEngine> sharedDebianEngine(std::string& why, bool only64Bit = false);

// The folder holding the tool's archive of Debian's Wine and the engines.json it wrote.
std::optional<std::filesystem::path> sharedDebianArchive(std::string& why);

// The shared full engine placed as the data root's engine "debian-wine" (placeEngine), where
// its programs count as the app's: the placed folder, and whether it carries Wine's 32-bit
// half. A placement that fails fails the test.
std::optional<DebianEngine> placedDebianEngine(std::string& why);

// placedDebianEngine() with a copy of the template bottle at `prefix`, for a test that runs
// Windows programs in a bottle of its data root.
std::optional<DebianEngine> placedDebianEngineAndBottle(const std::filesystem::path& prefix,
                                                        std::string& why);

// Puts a copy of the template bottle, made with the shared full engine, at `prefix` (which
// must not exist).
bool copyTemplateBottle(const std::filesystem::path& prefix, std::string& why);

// Puts the engine folder at `to` (a place in the data root's runtimes folder, where its
// programs count as the app's): hard links where the file system allows, a copy otherwise.
bool placeEngine(const std::filesystem::path& from, const std::filesystem::path& to);

// Ends every Wine session whose prefix lies below `root` (a test's data root): each of its
// Wine servers is told to quit (its own program's "-k", with its own environment, within a
// time limit), and what of its programs is left after that is killed. Programs of other
// folders, the session's or another test's, are never touched. Returns once none is left or
// the time is up.
void endBottleSessions(const std::filesystem::path& root);

// The Wine processes whose prefix lies below `root`: the pids of those still running.
std::vector<pid_t> wineProcessesBelow(const std::filesystem::path& root);

// The whole environment for the engine's programs in a prefix: the prefix, a home folder of
// the test's own, quiet debug output and no menu entries or downloads of Mono and Gecko.
Shell::Environment wineEnvironment(const std::filesystem::path& prefix,
                                   const std::filesystem::path& home);

}  // namespace ombrel::testing
