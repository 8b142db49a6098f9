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

// The user's folders of a whole test program, in a scratch folder: HOME, XDG_DATA_HOME,
// XDG_CONFIG_HOME, XDG_STATE_HOME, XDG_CACHE_HOME and XDG_RUNTIME_DIR (0700) point into it,
// so nothing a test does reaches the machine user's own folders. Its path is kept in
// OMBREL_TEST_SCRATCH, which makes working out the default data root outside it stop the
// program (base/paths.h). A program started by a test finds the variable set and keeps its
// parent's folder; the process that made the folder removes it when it ends.
class ScratchHome {
 public:
  static constexpr const char* variable = "OMBREL_TEST_SCRATCH";

  // Made (or taken over from the parent) once per process, before any test runs.
  static const ScratchHome& enter();

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path home() const { return path_ / "home"; }
  std::filesystem::path runtime() const { return path_ / "runtime"; }

  ScratchHome(const ScratchHome&) = delete;
  ScratchHome& operator=(const ScratchHome&) = delete;
  ~ScratchHome();

 private:
  ScratchHome();
  std::filesystem::path path_;
  // The process that made the folder; 0 when it was taken over.
  int owner_ = 0;
};

// Names on standard error every test that leaves the default data root (the product's folder
// in the scratch data home) behind, and removes that folder so the next test starts without
// it: tests work in a data root of their own (support/data_root.h). Call after InitGoogleTest.
void warnOfTestsThatWriteTheDefaultDataRoot();

// What is wrong with this process's user folders: each variable above that is unset or
// points outside the scratch folder, and a runtime folder that isn't 0700. Empty when all hold.
std::vector<std::string> scratchHomeFaults();

// A path the build hands the tests at run time, in the environment variable `name`: ctest
// sets it for every test, and a test program started by hand reads the list the build wrote
// for it (environment/<program>.env beside the program). Keeping build-tree paths out of the
// compile flags lets another checkout build the tests from the cache. Throws when neither
// names it.
std::filesystem::path builtPath(const char* name);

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
