// Debian's Wine for the tests that run a real engine: whether it is installed with what the
// engine archive tool needs, and the tool run on it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "base/shell.h"

namespace ombrel::testing {

// wine64, jq and dpkg-query, which the engine archive tool needs.
bool debianWineInstalled();

// Runs tools/make-engine-archive; fails with the tool's log unless it exits with 0.
::testing::AssertionResult makeEngineArchive(
    const Shell::Options& options, const std::string& label,
    std::chrono::milliseconds timeout = std::chrono::minutes(10));

// A bottle made once per build with Debian's Wine and shared by the real-Wine tests: an engine
// folder made by the engine archive tool, and a prefix that wineboot set up, with the ready
// marker. It is kept in the build folder under wine-template/<wine64's package version>, so a
// new Wine gets a new template; test processes that start together make it once, under a file
// lock. Tests copy the prefix into their own data root and never change the template.
struct WineTemplate {
  std::filesystem::path engine;
  std::filesystem::path prefix;
};

// Fails with what went wrong when the template can't be made.
::testing::AssertionResult wineTemplate(WineTemplate& made);

// Copies the template's prefix, links as links, to `prefix`, which must not exist yet.
void copyTemplatePrefix(const WineTemplate& from, const std::filesystem::path& prefix);

}  // namespace ombrel::testing
