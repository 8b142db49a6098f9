/*
 * Runs an installer as two program runs that share one environment, one time limit and one stop
 * token: Wine with the installer first, then wineserver, waiting for whatever is left. An
 * exception from the first run leaves the second unstarted.
 */
#include "bottles/installer_runner.h"

#include <algorithm>
#include <cctype>

#include "base/error.h"
#include "base/log.h"
#include "bottles/bottle.h"
#include "engine/engine_programs.h"

namespace ombrel {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view menuBuilderOff = "winemenubuilder.exe=d";

// Case is ignored, so "Setup.MSI" counts too; taking unsigned char keeps std::tolower defined for
// bytes above 127.
bool isMSI(const fs::path& program) {
  std::string extension = program.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".msi";
}

}  // namespace

Shared<InstallerRunner>& InstallerRunner::sharedHolder() {
  static Shared<InstallerRunner> runner([] { return std::make_shared<EngineInstallerRunner>(BottleServices::fromShared()); });
  return runner;
}

std::shared_ptr<InstallerRunner> InstallerRunner::shared() { return sharedHolder().get(); }

EngineInstallerRunner::EngineInstallerRunner(BottleServices services, ProgramRunner runner)
    : services_(std::move(services)), runner_(std::move(runner)) {}

void EngineInstallerRunner::run(const Run& run, const Bottle& bottle, const fs::path& engine,
                                const Preferences& preferences, std::stop_token stop) const {
  std::error_code error;
  // With the error_code form, a path that can't be examined counts as missing instead of throwing
  // a filesystem error.
  if (!fs::is_regular_file(run.program, error)) {
    throw OmbrelError("The installer isn’t at " + run.program.string() +
                      " any more. Choose it again.");
  }
  Shell::Environment environment = bottle.environment(engine, preferences, services_);
  // A reference into the map, which creates an empty entry when there is none; the edit below
  // therefore reaches both runs.
  std::string& overrides = environment["WINEDLLOVERRIDES"];
  // "a=b" becomes "a=b;winemenubuilder.exe=d", an empty value gets no leading semicolon, and a
  // value that already holds the text stays as it is.
  if (overrides.find(menuBuilderOff) == std::string::npos) {
    overrides += (overrides.empty() ? "" : ";") + std::string(menuBuilderOff);
  }

  const bool msi = isMSI(run.program);
  std::vector<std::string> arguments;
  // "setup.msi" with the argument "/qn" becomes "msiexec /i setup.msi /qn".
  if (msi) arguments = {"msiexec", "/i"};
  arguments.push_back(run.program.string());
  arguments.insert(arguments.end(), run.arguments.begin(), run.arguments.end());
  const std::string log = bottle.id.rawValue() + "-installer.log";
  Log::info("addgame", "installer.started",
            {{"bottle", bottle.id.rawValue()}, {"kind", msi ? "msi" : "exe"}});

  const auto started = std::chrono::steady_clock::now();
  const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(run.limit);
  runner_({EnginePrograms::wine(engine), std::move(arguments), environment, log, limit, label},
          stop);
  // The installer may leave programs running; the server ends once the last one has.
  const auto left = limit - std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - started);
  // With a limit of 600 s and 580 s used, the wait gets 20 s; with nothing left, wineserver isn't
  // started at all.
  if (left <= std::chrono::milliseconds(0)) throw OmbrelError::tookTooLong(label);
  runner_({EnginePrograms::wineserver(engine),
           {"-w"},
           environment,
           bottle.id.rawValue() + "-installer-wait.log",
           left,
           label},
          stop);
}

}  // namespace ombrel
