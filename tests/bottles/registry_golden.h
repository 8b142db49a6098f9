// Golden .reg files of the bottle-wide settings (tests/fixtures/registry, written by
// make-bottle-settings.py from the settings' own tables).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "bottles/registry_file.h"
#include "support/test_support.h"

namespace ombrel::testing {

inline ::testing::AssertionResult matchesGolden(const RegistryFile& file, std::string_view name) {
  const std::string golden = readFile(sourceDir() / "tests/fixtures/registry" / std::string(name));
  if (golden.empty()) return ::testing::AssertionFailure() << "missing golden file " << name;
  const std::vector<std::uint8_t> data = file.fileData();
  if (std::string(data.begin(), data.end()) == golden) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << name << " differs; the app writes:\n" << file.text();
}

}  // namespace ombrel::testing
