// The small Windows programs under tests/fixtures/pe/probe, for the scan and probe tests.
#pragma once

#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace ombrel::testing {

inline std::filesystem::path probeFixture(const std::string& name) {
  return sourceDir() / "tests" / "fixtures" / "pe" / "probe" / name;
}

// Copies a fixture program to `to`, making its folders.
inline void placeProbeFixture(const std::string& name, const std::filesystem::path& to) {
  std::filesystem::create_directories(to.parent_path());
  std::filesystem::copy_file(probeFixture(name), to,
                             std::filesystem::copy_options::overwrite_existing);
}

}  // namespace ombrel::testing
