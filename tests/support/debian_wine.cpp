#include "support/debian_wine.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "platform/file_handle.h"
#include "support/test_support.h"

namespace ombrel::testing {

namespace fs = std::filesystem;

bool debianWineInstalled() {
  for (const char* needed : {"/usr/lib/wine/wine64", "/usr/bin/jq", "/usr/bin/dpkg-query"}) {
    if (!fs::exists(needed)) return false;
  }
  return true;
}

::testing::AssertionResult makeEngineArchive(const Shell::Options& options,
                                             const std::string& label,
                                             std::chrono::milliseconds timeout) {
  constexpr const char* log = "make-engine-archive.log";
  const std::int32_t status =
      Shell::run(sourceDir() / "tools/make-engine-archive", options, log, timeout, label);
  if (status == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "make-engine-archive exited with " << status << "\n"
                                       << readFile(Shell::logFile(log).value());
}

namespace {

std::optional<std::string> wineVersion() {
  std::optional<std::string> version =
      Shell::output("/usr/bin/dpkg-query", {"-W", "-f=${Version}", "wine64"});
  if (!version || version->empty() || version->find('/') != std::string::npos) return std::nullopt;
  return version;
}

}  // namespace

::testing::AssertionResult wineTemplate(WineTemplate& made) {
  if (!debianWineInstalled()) return ::testing::AssertionFailure() << "wine64 is not installed";
  const std::optional<std::string> version = wineVersion();
  if (!version) return ::testing::AssertionFailure() << "wine64's version is unknown";
  std::error_code error;
  const fs::path executable = fs::read_symlink("/proc/self/exe", error);
  if (error) return ::testing::AssertionFailure() << "the test program's folder is unknown";
  const fs::path templates = executable.parent_path().parent_path() / "wine-template";
  const fs::path root = templates / *version;
  made = {root / "engine", root / "prefix"};

  fs::create_directories(templates);
  FileHandle lock(
      ::open((templates / (*version + ".lock")).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!lock || ::flock(lock.fd(), LOCK_EX) != 0) {
    return ::testing::AssertionFailure() << "the template's lock can't be taken";
  }
  if (fs::exists(root / "complete")) return ::testing::AssertionSuccess();

  fs::remove_all(root);
  fs::create_directories(root / "home");
  fs::create_directories(root / "tmp");
  ::testing::AssertionResult engine = makeEngineArchive(
      {.arguments = {"--folder", made.engine.string(), "--version", "debian-wine"}},
      "Making the template's engine", std::chrono::minutes(5));
  if (!engine) return engine;
  const Shell::Environment environment = {{"WINEPREFIX", made.prefix.string()},
                                          {"WINEDEBUG", "-all"},
                                          {"HOME", (root / "home").string()},
                                          {"TMPDIR", (root / "tmp").string()},
                                          {"PATH", "/usr/bin:/bin"},
                                          {"WINEDLLOVERRIDES", "winemenubuilder.exe=d"}};
  constexpr const char* log = "wine-template.log";
  const std::int32_t booted = Shell::run(
      made.engine / "bin/wine", {.arguments = {"wineboot", "-u"}, .environment = environment}, log,
      std::chrono::minutes(5), "Making the template bottle");
  Shell::run(made.engine / "bin/wineserver", {.arguments = {"-w"}, .environment = environment}, log,
             std::chrono::minutes(2), "Making the template bottle");
  if (booted != 0 || !fs::exists(made.prefix / "system.reg")) {
    return ::testing::AssertionFailure() << "wineboot failed:\n" << readFile(Shell::logFile(log).value());
  }
  writeFile(made.prefix / "ombrel-ready", "");
  writeFile(root / "complete", "");
  return ::testing::AssertionSuccess();
}

void copyTemplatePrefix(const WineTemplate& from, const fs::path& prefix) {
  fs::create_directories(prefix.parent_path());
  fs::copy(from.prefix, prefix, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
}

}  // namespace ombrel::testing
