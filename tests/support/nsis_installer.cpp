/*
 * Lays out a work folder with a sample program and a script, then runs makensis there with a
 * two-minute limit.
 */
#include "support/nsis_installer.h"

#include <chrono>

#include "base/shell.h"
#include "support/test_support.h"

namespace ombrel::testing {

int makeNsisInstaller(const std::filesystem::path& work, std::string_view script) {
  using namespace std::chrono_literals;
  std::filesystem::create_directories(work);
  // Throws if game.exe is already there, so each call needs a fresh folder.
  std::filesystem::copy_file(sourceDir() / "tests/fixtures/pe/game.exe", work / "game.exe");
  writeFile(work / "installer.nsi", script);
  return Shell::run("/usr/bin/makensis", {.arguments = {"-V2", "installer.nsi"}, .directory = work},
                    "makensis.log", 2min, "Making the test installer");
}

}  // namespace ombrel::testing
