// Starting a Windows installer the player chose in its bottle with the engine's wine: an
// .exe directly, an .msi through Windows Installer, with Wine's menu builder off and the
// Windows programs that already ran noted, so the watch can tell the installer's own.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/environment_map.h"
#include "bottles/bottle.h"
#include "library/adding/installer_watch.h"
#include "platform/process.h"

namespace ombrel {
struct Preferences;
}

namespace ombrel::AddGame {

inline const std::string installerLabel = "Running the installer";

// An installer that was started.
class StartedInstaller {
 public:
  StartedInstaller(Process process, std::set<pid_t> preexisting);

  pid_t pid() const { return pid_; }
  const std::set<pid_t>& preexisting() const { return preexisting_; }
  bool isRunning() const;
  // What the watch follows; valid while this object lives.
  StartedProgram watched() const;

 private:
  pid_t pid_;
  std::shared_ptr<Process> process_;
  std::set<pid_t> preexisting_;
};

// What follows the wine program: "msiexec", "/i" and the Z: path of an .msi (any letter
// case); the path itself for anything else.
std::vector<std::string> installerArguments(const std::filesystem::path& installer);

// The environment with "winemenubuilder.exe=d" added to WINEDLLOVERRIDES.
EnvironmentMap withMenuBuilderOff(EnvironmentMap environment);

// "<bottle id>-installer.log".
std::string installerLog(const BottleID& bottle);

struct InstallerStart {
  // The bottle's environment for this engine; the bottle's own rules when absent.
  std::function<EnvironmentMap()> environment;
  // The Windows programs running now, in every bottle.
  ProgramList programs = currentPrograms;
};

// Starts the installer and returns once it runs. Throws OmbrelError when the file is gone,
// and the launch's error when wine can't be started.
StartedInstaller runInstaller(const std::filesystem::path& installer, const Bottle& bottle,
                              const std::filesystem::path& engine, const Preferences& preferences,
                              const std::vector<std::string>& arguments = {},
                              const InstallerStart& start = {});

}  // namespace ombrel::AddGame
