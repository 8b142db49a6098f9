// Runs a Windows installer in a bottle until it, and the Windows programs it left behind,
// have ended. The adding subsystem owns the real runner (it watches the bottle's programs
// settle) and sets it in where the app is put together; until then, EngineInstallerRunner
// stands in: the engine's wine runs the program, then the engine's wineserver waits until the
// bottle's session is over.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "bottles/program_runner.h"
#include "bottles/bottle_services.h"
#include "platform/shared.h"

namespace ombrel {

struct Bottle;
struct Preferences;

class InstallerRunner {
 public:
  struct Run {
    std::filesystem::path program;
    std::vector<std::string> arguments;
    // The whole run, waiting included.
    std::chrono::seconds limit;
    // How long no program of the bottle may have run before the run counts as over.
    std::chrono::seconds settle;
  };

  // Names the run in its log and in "Running the installer took too long.".
  static constexpr const char* label = "Running the installer";

  virtual ~InstallerRunner() = default;

  // Throws OmbrelError::tookTooLong(label) once the limit passes, CancellationError, an
  // OmbrelError when the program file is gone, std::system_error when it can't start.
  virtual void run(const Run& run, const Bottle& bottle, const std::filesystem::path& engine,
                   const Preferences& preferences, std::stop_token stop) const = 0;

  // EngineInstallerRunner until the adding subsystem sets its own.
  static std::shared_ptr<InstallerRunner> shared();
  static Shared<InstallerRunner>& sharedHolder();
};

class EngineInstallerRunner final : public InstallerRunner {
 public:
  // The services give the bottle environment the installer runs in.
  explicit EngineInstallerRunner(BottleServices services, ProgramRunner runner = shellRunner());

  // An ".msi" goes through msiexec /i; anything else is started by wine itself. The bottle's
  // tool environment with the desktop-menu builder off; output to "<bottle>-installer.log".
  void run(const Run& run, const Bottle& bottle, const std::filesystem::path& engine,
           const Preferences& preferences, std::stop_token stop) const override;

 private:
  BottleServices services_;
  ProgramRunner runner_;
};

}  // namespace ombrel
