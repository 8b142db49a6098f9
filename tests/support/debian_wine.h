// Debian's Wine for the tests that run a real engine: whether it is installed with what the
// engine archive tool needs, and the tool run on it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "base/shell.h"

namespace ombrel::testing {

// wine64, jq and dpkg-query, which the engine archive tool needs.
bool debianWineInstalled();

// Runs tools/make-engine-archive; fails with the tool's log unless it exits with 0.
::testing::AssertionResult makeEngineArchive(
    const Shell::Options& options, const std::string& label,
    std::chrono::milliseconds timeout = std::chrono::minutes(10));

}  // namespace ombrel::testing
