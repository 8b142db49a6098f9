// Small helpers shared by every test executable.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ombrel::testing {

// A fresh folder under the system's temporary folder, removed with everything in it
// when the value goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& child) const {
    return path_ / child;
  }

 private:
  std::filesystem::path path_;
};

// Sets (or, with nullopt, unsets) an environment variable for the life of the value and
// puts the previous state back afterwards.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

// The checkout's root folder (where CMakeLists.txt lives).
std::filesystem::path sourceDir();

// The shared sample files beside the checkout, or nullopt when that folder is absent;
// tests that read them call GTEST_SKIP() in that case.
std::optional<std::filesystem::path> sharedFixturesDir();

// Writes bytes to a file, creating parent folders.
void writeFile(const std::filesystem::path& path, std::string_view contents);

// Reads a whole file; empty when it cannot be read.
std::string readFile(const std::filesystem::path& path);

// The names in a folder, sorted; throws when the folder cannot be read.
std::vector<std::string> folderNames(const std::filesystem::path& folder);

}  // namespace ombrel::testing
