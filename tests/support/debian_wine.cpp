#include "support/debian_wine.h"

#include <filesystem>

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

}  // namespace ombrel::testing
