/*
 * Builds the wine command line and environment for an installer, launches it, and hands back a
 * handle for the watch to follow. runInstaller checks the file, prepares the environment, notes
 * the programs already running and then starts wine, in that order. The resulting StartedInstaller
 * carries the process and that set of earlier pids together.
 */
#include "library/adding/installer_run.h"

#include "base/error.h"
#include "base/log.h"
#include "base/shell.h"
#include "base/unicode.h"
#include "core/preferences.h"

namespace ombrel::AddGame {

namespace fs = std::filesystem;

// pid_ is declared before process_ and so is read before the process is moved from; reordering the
// members would break that.
StartedInstaller::StartedInstaller(Process process, std::set<pid_t> preexisting)
    : pid_(process.pid()),
      process_(std::make_shared<Process>(std::move(process))),
      preexisting_(std::move(preexisting)) {}

bool StartedInstaller::isRunning() const { return process_->isRunning(); }

// The callback holds its own share of the process handle, so asking it whether the process runs
// doesn't reach back into this object.
StartedProgram StartedInstaller::watched() const {
  std::shared_ptr<Process> process = process_;
  return StartedProgram{pid_, [process] { return process->isRunning(); }, preexisting_};
}

// The Z: form needs an absolute path: /tmp/a/../Game.msi is normalized to /tmp/Game.msi and
// becomes Z:\tmp\Game.msi.
std::vector<std::string> installerArguments(const fs::path& installer) {
  if (Unicode::lowercased(installer.extension().string()) == ".msi") {
    std::string windows = installer.lexically_normal().string();
    for (char& c : windows) {
      if (c == '/') c = '\\';
    }
    return {"msiexec", "/i", "Z:" + windows};
  }
  return {installer.string()};
}

// An existing value is kept and extended: "d3d11=n" becomes "d3d11=n;winemenubuilder.exe=d".
EnvironmentMap withMenuBuilderOff(EnvironmentMap environment) {
  constexpr std::string_view off = "winemenubuilder.exe=d";
  auto found = environment.find("WINEDLLOVERRIDES");
  if (found == environment.end()) {
    environment["WINEDLLOVERRIDES"] = std::string(off);
  } else {
    found->second += ";" + std::string(off);
  }
  return environment;
}

std::string installerLog(const BottleID& bottle) { return bottle.rawValue() + "-installer.log"; }

StartedInstaller runInstaller(const fs::path& installer, const Bottle& bottle,
                              const fs::path& engine, const Preferences& preferences,
                              const std::vector<std::string>& arguments,
                              const InstallerStart& start) {
  std::error_code error;
  if (!fs::exists(installer, error)) {
    throw OmbrelError("The installer isn’t at " + installer.filename().string() +
                      " any more. Choose it again.");
  }
  EnvironmentMap environment =
      start.environment ? start.environment()
                        : bottle.environment(engine, preferences, BottleServices::fromShared());
  environment = withMenuBuilderOff(std::move(environment));

  // Must be taken before the launch; afterwards the installer's own programs would be in the set
  // and the watch would ignore them.
  std::set<pid_t> preexisting;
  if (start.programs) {
    for (const Processes::Program& program : start.programs()) preexisting.insert(program.pid);
  }

  Shell::Options options;
  options.arguments = installerArguments(installer);
  options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
  options.environment = std::move(environment);
  options.directory = installer.parent_path();
  Shell::LaunchOptions launch;
  launch.label = installerLabel;
  launch.append = true;
  Process process =
      Shell::launch(engine / "bin" / "wine", options, installerLog(bottle.id), launch);

  // The kind is logged without its dot, ".MSI" as "msi". With no extension the offset stays 0,
  // because substr(1) on an empty string throws.
  Log::info("addgame", "installer.started",
            {{"bottle", bottle.id.rawValue()},
             {"kind", Unicode::lowercased(installer.extension().string())
                          .substr(installer.has_extension() ? 1 : 0)}});
  return StartedInstaller(std::move(process), std::move(preexisting));
}

}  // namespace ombrel::AddGame
