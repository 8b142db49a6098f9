/*
 * Takes one component from the offer check to a noted install, through replaceable roles for
 * fetching, verifying, running and testing presence. The public install refuses or waits at the
 * gate, then the body downloads and verifies all installers before it runs one. Each installer is
 * expanded by plan into program runs that share a work folder, cleared before and after. Roles may
 * throw Bare, to which the body adds the component. The ledger is written last, after the presence
 * test has passed.
 */
#include "bottles/windows_component_installer.h"

#include <fcntl.h>

#include <memory>
#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/log.h"
#include "base/own_folders.h"
#include "base/paths.h"
#include "base/read_at.h"
#include "bottles/bottle.h"
#include "bottles/installer_runner.h"
#include "bottles/windows_component_failure.h"
#include "bottles/windows_component_ledger.h"
#include "bottles/windows_path.h"
#include "core/code_signing_roots.h"
#include "core/game.h"
#include "core/localizer.h"
#include "core/paths.h"
#include "formats/authenticode.h"
#include "platform/file_handle.h"

namespace ombrel {

namespace fs = std::filesystem;
using Reason = WindowsComponentFailure::Reason;
using Installer = WindowsComponent::Installer;

namespace {

// The work folder lies in the bottle's Wine tree: it is removed through the bottle's held
// folder, so a link in place of the bottle (or the bottles folder) leads nowhere.
void removeTree(const fs::path& path) {
  std::error_code ignored;
  Paths::removeOwnEntry(path, ignored);
}

// An empty fraction marks a step whose progress can't be measured, such as checking or running.
void report(const ProgressCallback& progress, const char* text, std::optional<double> fraction) {
  if (progress) progress(localized(text, "A step of a Windows component's install"), fraction);
}

}  // namespace

// The lambdas fit the static methods to the role types: verifyInstaller is overloaded, and
// runInBottle needs a runner besides the role's arguments. The shared pointer keeps that runner
// alive until the run returns.
WindowsComponentInstaller::WindowsComponentInstaller()
    : WindowsComponentInstaller(
          cacheFolder(), &WindowsComponentInstaller::fetchFromMicrosoft,
          [](const fs::path& file, const Installer& installer) {
            verifyInstaller(file, installer);
          },
          [](const fs::path& program, const std::vector<std::string>& arguments,
             const Bottle& bottle, const fs::path& engine, const Preferences& preferences,
             std::stop_token stop) {
            std::shared_ptr<InstallerRunner> runner = InstallerRunner::shared();
            runInBottle(program, arguments, bottle, engine, preferences, stop, *runner);
          },
          [](const WindowsComponent& component, const Bottle& bottle) {
            return WindowsComponents::isInstalled(component, bottle);
          },
          WindowsComponentLedger::store()) {}

WindowsComponentInstaller::WindowsComponentInstaller(fs::path cacheRoot, Fetch fetcher,
                                                     Verify verifier, Run runner, Present test,
                                                     JSONStore ledgerStore,
                                                     std::set<std::string> offeredHosts)
    : cache(std::move(cacheRoot)),
      fetch(std::move(fetcher)),
      verify(std::move(verifier)),
      run(std::move(runner)),
      present(std::move(test)),
      ledger(std::move(ledgerStore)),
      hosts(std::move(offeredHosts)) {}

fs::path WindowsComponentInstaller::cacheFolder() { return Paths::downloads() / "components"; }

BottleGate& WindowsComponentInstaller::gate() {
  // Never deleted, so no destructor runs at exit while another thread may still use the gate.
  static BottleGate* installs = new BottleGate();
  return *installs;
}

fs::path WindowsComponentInstaller::workFolder(WindowsComponent::ID component,
                                               const Bottle& bottle) {
  // The same path for each install of a component into this bottle, so leftovers of an earlier run
  // would be found again unless removed.
  return bottle.prefix() / (std::string(workFolderPrefix) + std::string(rawValue(component)));
}

std::vector<WindowsComponentInstaller::PlannedRun> WindowsComponentInstaller::plan(
    const Installer& installer, const fs::path& file, WindowsComponent::ID component,
    const Bottle& bottle) {
  const fs::path work = workFolder(component, bottle);
  const std::string folder = GameStart::windowsPath(work, bottle.prefix());
  std::vector<PlannedRun> runs;
  for (const WindowsComponent::Step& step : installer.steps) {
    // A step naming "setup.exe" runs that file in the work folder; a step without a program runs
    // the download itself.
    PlannedRun planned{step.program ? work / *step.program : file, {}};
    for (std::string argument : step.arguments) {
      // The search goes on behind the inserted path, so text within that path is never expanded
      // again. The 8 below is the length of "{folder}" and must change with it.
      for (std::size_t at = argument.find("{folder}"); at != std::string::npos;
           at = argument.find("{folder}", at + folder.size())) {
        argument.replace(at, 8, folder);
      }
      planned.arguments.push_back(std::move(argument));
    }
    runs.push_back(std::move(planned));
  }
  return runs;
}

void WindowsComponentInstaller::runPlanned(const Installer& installer, const fs::path& file,
                                           WindowsComponent::ID component, const Bottle& bottle,
                                           const fs::path& engine, const Preferences& preferences,
                                           std::stop_token stop) const {
  // Order matters: the work folder is removed before the first step, so a program named in it must
  // have been put there by an earlier one. An exception skips the remaining steps.
  for (const PlannedRun& planned : plan(installer, file, component, bottle)) {
    run(planned.program, planned.arguments, bottle, engine, preferences, stop);
  }
}

void WindowsComponentInstaller::verifyInstaller(const fs::path& file, const Installer& installer) {
  verifyInstaller(file, installer, CodeSigningRoots::anchors());
}

void WindowsComponentInstaller::verifyInstaller(
    const fs::path& file, const Installer& installer,
    const std::optional<Authenticode::Anchors>& anchors) {
  // A captive portal's sign-in page saved in the installer's place ends here.
  FileHandle input(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  std::optional<std::string> magic = input ? readAt(input.fd(), 0, 2) : std::nullopt;
  // A file that can't be opened or read ends here too, with the same reason as one with other
  // content.
  if (!magic || *magic != "MZ") throw WindowsComponentFailure::Bare(Reason::notInstaller);
  try {
    Authenticode::verify(file, installer.signer, installer.sha256, std::nullopt, Date::now(),
                         anchors);
  } catch (const std::exception&) {
    // Whatever the check throws becomes unverified, so a check that could not be carried out never
    // lets the file through.
    throw WindowsComponentFailure::Bare(Reason::unverified);
  }
}

void WindowsComponentInstaller::runInBottle(const fs::path& program,
                                            const std::vector<std::string>& arguments,
                                            const Bottle& bottle, const fs::path& engine,
                                            const Preferences& preferences, std::stop_token stop,
                                            const InstallerRunner& runner) {
  // Thrown before the runner is touched. The component isn't known here, so install adds it to the
  // Bare.
  if (!bottle.isReady()) throw WindowsComponentFailure::Bare(Reason::notInstalled);
  runner.run({program, arguments, runTimeLimit, settleTime}, bottle, engine, preferences, stop);
}

void WindowsComponentInstaller::install(const WindowsComponent& component, const Game& game,
                                        const fs::path& engine, const Preferences& preferences,
                                        const Date& now, const ProgressCallback& progress,
                                        std::stop_token stop) const {
  if (!component.isOffered(hosts) || !WindowsComponents::isEligible(game)) {
    throw WindowsComponentFailure(Reason::notOffered, component.id);
  }
  const Bottle bottle(game.bottle);
  // The key is the same for all bottles, so installs into different bottles also take turns. The
  // bottle's own gate is taken later, inside this one; code needing both should keep that order,
  // or two waiters could block each other.
  gate().withBottle(
      gateKey, [&] { install(component, game, bottle, engine, preferences, now, progress, stop); },
      stop);
}

void WindowsComponentInstaller::install(const WindowsComponent& component, const Game& game,
                                        const Bottle& bottle, const fs::path& engine,
                                        const Preferences& preferences, const Date& now,
                                        const ProgressCallback& progress,
                                        std::stop_token stop) const {
  const std::string id(rawValue(component.id));
  const std::size_t count = component.installers.size();

  // Every file is downloaded and checked before the first program runs.
  std::vector<std::pair<const Installer*, fs::path>> checked;
  for (std::size_t i = 0; i < count; ++i) {
    const Installer& installer = component.installers[i];
    // Marks where this file's share of the bar begins, 0.5 for the second of two; download then
    // reports within that share. An empty list never gets here, so count is not 0 in the division.
    report(progress, downloadingText, static_cast<double>(i) / static_cast<double>(count));
    const fs::path file = download(installer, component.id, i, count, progress, stop);
    report(progress, checkingText, std::nullopt);
    try {
      verify(file, installer);
    } catch (const std::exception& error) {
      std::error_code ignored;
      // download returns whatever lies under the final name, so a rejected file left there would
      // be reused and refused on every later attempt.
      Paths::removeOwnEntry(file, ignored);
      Log::error("components", "refused", {{"component", id}, {"file", installer.fileName}});
      // A Bare keeps its own reason; any other exception from the check counts as unverified.
      if (const auto* bare = dynamic_cast<const WindowsComponentFailure::Bare*>(&error)) {
        throw WindowsComponentFailure(bare->reason(), component.id);
      }
      throw WindowsComponentFailure(Reason::unverified, component.id);
    }
    // The pointer leads into component.installers, so the component must stay unchanged until the
    // runs are over.
    checked.emplace_back(&installer, file);
  }
  // Catches a stop that came during the last check, before a program can change the bottle.
  if (stop.stop_requested()) throw CancellationError();

  // Join the Wine session that already serves the bottle, whatever engine it runs from.
  fs::path runEngine = engine;
  if (bottle.serverRunning()) {
    // When the server's process can't be told, the engine passed in is kept.
    if (std::optional<fs::path> serving = bottle.serverProcess()) runEngine = *serving;
  }

  const fs::path work = workFolder(component.id, bottle);
  for (const auto& entry : checked) {
    // Plain references: clang 14 can't capture a structured binding in a lambda.
    const auto& installer = entry.first;
    const auto& file = entry.second;
    report(progress, runningText, std::nullopt);
    // Clears what an interrupted install may have left, so the steps can't pick up old files.
    removeTree(work);
    try {
      // Held for all steps of one installer and released before the next, so other work on the
      // bottle may come in between.
      BottleGate::shared()->withBottle(
          bottle.id,
          [&] { runPlanned(*installer, file, component.id, bottle, runEngine, preferences, stop); },
          stop);
    } catch (const WindowsComponentFailure::Bare& bare) {
      removeTree(work);
      throw WindowsComponentFailure(bare.reason(), component.id);
    } catch (...) {
      // Cancellation and other errors pass through unchanged; only the work folder is cleared
      // first.
      removeTree(work);
      throw;
    }
    removeTree(work);
  }

  // Runs that ended without an exception are not proof enough: the presence test decides. It also
  // decides alone when the component lists no installers.
  if (!present(component, bottle)) {
    Log::error("components", "not-installed",
               {{"component", id}, {"bottle", bottle.id.rawValue()}});
    throw WindowsComponentFailure(Reason::notInstalled, component.id);
  }
  // Without a loaded ledger the record starts empty. Loading, adding and saving are separate
  // steps, so two installs at once could lose an entry; the gate around this body prevents that,
  // and a direct caller must hold it too.
  WindowsComponentLedger record =
      ledger.load(&WindowsComponentLedger::decode).value_or(WindowsComponentLedger{});
  record.record(component, game.id.rawValue, bottle.id.rawValue(), now);
  try {
    ledger.save(record, &WindowsComponentLedger::encode);
  } catch (const std::exception& error) {
    // The component is in the bottle all the same.
    Log::error("components", "record-failed", {{"component", id}, {"error", error.what()}});
  }
  Log::info("components", "installed",
            {{"component", id}, {"game", game.id.rawValue}, {"bottle", bottle.id.rawValue()}});
}

}  // namespace ombrel
