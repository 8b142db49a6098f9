/*
 * Installs a store's client into its bottle by running the checked installer under Wine.
 * installClient() turns away stores it can't verify, downloads, applies the registry settings and
 * then takes one of three routes: Steam, battlenet or add-on. Work on the bottle, the shell and
 * the network goes through InstallWorld's callbacks, which live() ties to the real ones. On each
 * route hasClient() has the last word on whether the install worked. The battlenet route polls for
 * it, since its installer waits for the player, while the other two run the installer to its end
 * and ask once.
 */
#include "stores/installer_run.h"

#include <future>

#include "base/error.h"
#include "base/log.h"
#include "base/shell.h"
#include "bottles/bottle.h"
#include "bottles/bottle_services.h"
#include "bottles/bottle_stop.h"
#include "bottles/first_setup.h"
#include "bottles/registry_apply.h"
#include "core/preferences.h"
#include "engine/authenticode_installer.h"
#include "stores/add_on_store_commands.h"
#include "stores/store_client.h"

namespace ombrel::StoreClient {

namespace {

using std::chrono::milliseconds;

class ShellInstaller final : public InstallerProcess {
 public:
  explicit ShellInstaller(Process process) : process_(std::move(process)) {}
  pid_t pid() const override { return process_.pid(); }
  bool running() override { return process_.isRunning(); }
  std::int32_t exitStatus() override {
    auto status = process_.exitStatus();
    // 0 also stands for a status that isn't known, so a logged 0 doesn't prove a normal exit.
    return status ? status->rawValue() : 0;
  }
  void terminate() override { process_.terminate(); }

 private:
  Process process_;
};

void pause(Clock& clock, milliseconds duration, std::stop_token stop) {
  clock.sleep(duration, stop);
  // Read after the sleep, so a stop that arrives during the wait throws before the next poll
  // begins.
  if (stop.stop_requested()) throw CancellationError();
}

// The file that runs must be the file that was checked.
const std::filesystem::path& checkedPath(const VerifiedInstaller& installer, Store store) {
  // Callers ask for the path while building the arguments, so this test runs just before the
  // start; doing it earlier would widen the gap in which the file could change.
  if (!installer.unchanged()) {
    throw OmbrelError("The " + store::title(store) +
                          " installer changed after it was checked, so " +
                          "it wasn’t run. Try again.",
                      IssueCode::installerUnverified);
  }
  return installer.path;
}

void installSteam(Store store, const std::filesystem::path& wine, const EnvironmentMap& environment,
                  const VerifiedInstaller& installer, const InstallWorld& world,
                  std::stop_token stop) {
  world.run(wine, {checkedPath(installer, store).string(), "/S"}, environment,
            "steam-installer.log", steamInstallerTimeout, "Installing Steam", stop);
  // A run that comes back without an error isn't taken as proof of an install. This route ends
  // without stopSession(), unlike the other two.
  if (!world.hasClient(store)) {
    throw OmbrelError("Steam didn’t finish installing. Try again.",
                      IssueCode::steamInstallIncomplete);
  }
}

void installAddOn(Store store, const std::filesystem::path& engine,
                  const std::filesystem::path& wine, const EnvironmentMap& environment,
                  const VerifiedInstaller& installer, const InstallWorld& world,
                  std::stop_token stop) {
  auto arguments = world.addOnArguments(store, checkedPath(installer, store));
  world.run(wine, arguments, environment, std::string(rawValue(store)) + "-installer.log",
            world.addOnTimeout(store), "Installing " + store::title(store), stop);
  if (!world.hasClient(store)) {
    throw OmbrelError(store::title(store) + " didn’t finish installing. Try again.",
                      IssueCode::storeInstallIncomplete);
  }
  world.stopSession(store, engine, stop);
}

void installBattlenet(Store store, const std::filesystem::path& engine,
                      const std::filesystem::path& wine, const EnvironmentMap& environment,
                      const VerifiedInstaller& installer, const InstallWorld& world,
                      const Progress& progress, const WaitingForPlayer& waitingForPlayer,
                      std::stop_token stop) {
  auto process =
      world.launch(wine, {checkedPath(installer, store).string(), "--lang=" + world.locale(store)},
                   environment, std::string(rawValue(store)) + "-installer.log");
  if (waitingForPlayer) waitingForPlayer(true);
  Clock& clock = *world.clock;
  auto deadline = clock.now() + battlenetInstallerTimeout;
  const std::string title = store::title(store);

  // Doesn't return: it rethrows the given error once the clean-up is done. Errors from
  // stopSession() are dropped so they can't replace the one that caused the failure, and the empty
  // token passed to it never asks for a stop. The wait() also keeps the captured references valid
  // for the thread.
  auto fail = [&](std::exception_ptr error) {
    process->terminate();
    // Its own thread, which the set-up's cancellation doesn't reach.
    std::async(std::launch::async, [&] {
      try {
        world.stopSession(store, engine, {});
      } catch (...) {
      }
    }).wait();
    std::rethrow_exception(error);
  };

  InstallerWatch watch;
  bool first = true;
  bool broughtForward = false;
  try {
    while (true) {
      // Tested ahead of the stop and the deadline, so a client that is there at the start of a
      // round counts as installed even if time has just run out.
      if (world.hasClient(store)) break;
      if (stop.stop_requested()) throw CancellationError();
      if (clock.now() >= deadline) {
        throw OmbrelError(title + " wasn’t installed.", IssueCode::battlenetInstallTimeout);
      }
      bool closed = watch.observe(process->running(), world.serverRunning(store));
      // The first round can't end the wait, though its observation still counts towards the
      // watch's total.
      if (!first && closed) {
        Log::error("engine", "battlenet.installer-closed",
                   {{"exit", process->exitStatus()}, {"store", rawValue(store)}});
        throw installerClosed(store);
      }
      first = false;
      // Tried each round until activateWindow() reports success, then left alone, so the window
      // isn't pulled forward again while the player is busy elsewhere.
      if (!broughtForward) broughtForward = world.activateWindow(process->pid());
      pause(clock, battlenetCheckPause, stop);
    }
    if (waitingForPlayer) waitingForPlayer(false);
    progress("Opening " + title, std::nullopt);
    // Still inside the try: a stop during this pause goes through fail(), which ends the installer
    // and its session.
    pause(clock, battlenetOpeningPause, stop);
  } catch (...) {
    fail(std::current_exception());
  }
  // Outside the try, so an error from this stop reaches the caller directly and fail() doesn't
  // stop the session a second time.
  world.stopSession(store, engine, stop);
}

}  // namespace

// Counts rounds in a row with both gone. Either one running sets the count back to 0, so gone,
// gone, running, gone leaves goneFor at 1. An installer process that exits while the server still
// runs is therefore not taken as closed.
bool InstallerWatch::observe(bool installerRunning, bool serverRunning) {
  if (installerRunning || serverRunning) {
    goneFor = 0;
  } else {
    ++goneFor;
  }
  return goneFor >= checks;
}

OmbrelError installerClosed(Store store) {
  const std::string title = store::title(store);
  return OmbrelError(
      "The " + title + " installer closed before " + title + " was installed. Try again.",
      IssueCode::battlenetInstallerClosed);
}

InstallWorld InstallWorld::live(const Preferences& preferences) {
  InstallWorld world;
  world.canVerify = [](Store store) { return store::installerCanBeVerified(store); };
  world.download = [](Store store, const Date& startedAt, std::stop_token stop) {
    return downloadInstaller(store, startedAt, stop);
  };
  // The preferences are captured by copy, here and below, so the world stays usable after the
  // caller's object is gone.
  world.environment = [preferences](Store store, const std::filesystem::path& engine) {
    return Bottle(store).environment(engine, preferences, BottleServices::fromShared());
  };
  world.applyRegistry = [preferences](Store store, const std::filesystem::path& engine,
                                      std::stop_token stop) {
    Bottle bottle(store);
    auto file = BottleSettingsCompiler::live().bottleRegistryFile(bottle, engine, preferences);
    Registry::applyBottleSettings(
        file, bottle, engine, Bottle::debugEnvironment(preferences, BottleServices::fromShared()),
        stop);
  };
  world.hasClient = [](Store store) { return Bottle(store).hasStoreClient(); };
  world.serverRunning = [](Store store) { return Bottle(store).serverRunning(); };
  world.run = [](const std::filesystem::path& wine, const std::vector<std::string>& arguments,
                 const EnvironmentMap& environment, std::string_view log, milliseconds timeout,
                 const std::string& title, std::stop_token stop) {
    return Shell::run(wine, {.arguments = arguments, .environment = environment}, log, timeout,
                      title, stop);
  };
  world.launch = [](const std::filesystem::path& wine, const std::vector<std::string>& arguments,
                    const EnvironmentMap& environment,
                    std::string_view log) -> std::unique_ptr<InstallerProcess> {
    auto process = Shell::launch(wine, {.arguments = arguments, .environment = environment}, log,
                                 {.append = true});
    return std::make_unique<ShellInstaller>(std::move(process));
  };
  world.stopSession = [preferences](Store store, const std::filesystem::path& engine,
                                    std::stop_token stop) {
    BottleSession::stop(Bottle(store), engine, preferences, BottleServices::fromShared(), stop);
  };
  world.activateWindow = [](pid_t pid) { return StoreClient::activateWindow(pid); };
  world.addOnArguments = [](Store store, const std::filesystem::path& installer) {
    auto commands = AddOnStoreCommandSource::shared()->commands(store);
    // A store without commands, or whose commands build no arguments, gets its installer started
    // with the path alone.
    if (!commands || !commands->installerArguments) {
      return std::vector<std::string>{installer.string()};
    }
    return commands->installerArguments(installer);
  };
  world.addOnTimeout = [](Store store) -> milliseconds {
    auto commands = AddOnStoreCommandSource::shared()->commands(store);
    // Without commands of its own a store falls back on Steam's time limit.
    return commands ? commands->installerTimeout : milliseconds(steamInstallerTimeout);
  };
  world.locale = [](Store store) { return store::clientLocale(store).value_or("enUS"); };
  return world;
}

void installClient(Store store, const std::filesystem::path& engine, const Preferences& preferences,
                   const Progress& progress, const WaitingForPlayer& waitingForPlayer,
                   std::stop_token stop) {
  installClient(store, engine, InstallWorld::live(preferences), progress, waitingForPlayer, stop);
}

void installClient(Store store, const std::filesystem::path& engine, const InstallWorld& world,
                   const Progress& progress, const WaitingForPlayer& waitingForPlayer,
                   std::stop_token stop) {
  // Asked first, so that nothing is downloaded for a store whose installer couldn't be checked
  // afterwards.
  if (!world.canVerify(store)) throw signerNotConfirmed(store);
  auto environment = world.environment(store, engine);
  auto wine = engine / "bin/wine";
  const std::string title = store::title(store);
  progress("Downloading " + title, std::nullopt);
  auto installer = world.download(store, Date::now(), stop);
  try {
    // A failure to apply the settings is logged and the install goes on. Cancellation has its own
    // handler, placed first, so that the general one can't swallow it.
    world.applyRegistry(store, engine, stop);
  } catch (const CancellationError&) {
    throw;
  } catch (const std::exception& error) {
    Log::error("engine", "registry.bottle-failed",
               {{"bottle", BottleID(store).rawValue()}, {"error", std::string(error.what())}});
  }
  // A stop may have surfaced as an ordinary error and only been logged above, so the token is
  // asked again before the installer starts.
  if (stop.stop_requested()) throw CancellationError();
  switch (store) {
    case Store::steam:
      progress("Installing " + title, std::nullopt);
      installSteam(store, wine, environment, installer, world, stop);
      return;
    case Store::battlenet:
    case Store::battlenetCN:
      progress("Click Continue in the " + title + " installer", std::nullopt);
      installBattlenet(store, engine, wine, environment, installer, world, progress,
                       waitingForPlayer, stop);
      return;
    // A store not named above takes the add-on route, and so would one newly added to the enum
    // without a case here.
    default:
      progress("Installing " + title, std::nullopt);
      installAddOn(store, engine, wine, environment, installer, world, stop);
      return;
  }
}

}  // namespace ombrel::StoreClient
