/*
 * Runs a new bottle through its setup: folders, the in-progress mark, wineboot, registry values
 * and last the ready marker. Programs are started through one injected runner, and a wait on the
 * bottle's Wine server follows the wineboot and reg.exe steps here. The order carries the meaning,
 * because a step that throws skips the marker. The text-size step can also be run by itself on a
 * bottle that is already set up. The bottle-wide registry values come from a compiler looked up in
 * a shared holder.
 */
#include "bottles/first_setup.h"

#include <charconv>

#include "base/data_folders.h"
#include "base/error.h"
#include "base/log.h"
#include "base/unicode.h"
#include "bottles/bottle.h"
#include "bottles/bottle_environment.h"
#include "bottles/registry_apply.h"
#include "bottles/wine_registry_text.h"
#include "core/localizer.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "core/store.h"
#include "engine/authenticode_installer.h"
#include "engine/engine_features.h"
#include "engine/engine_programs.h"

namespace ombrel {

namespace fs = std::filesystem;

namespace {

class NoBottleSettings final : public BottleSettingsCompiler {
 public:
  RegistryFile bottleRegistryFile(const Bottle&, const fs::path&,
                                  const Preferences&) const override {
    return {};
  }
};

const std::vector<std::string> controlPanel = {"Control Panel"};

// The first "LogPixels" dword of the desktop key that reads as a 32-bit hexadecimal number.
int logPixels(const std::vector<WineRegistryText::Key>& keys) {
  for (const WineRegistryText::Key& key : keys) {
    if (Unicode::lowercased(key.path) != "control panel\\desktop") continue;
    for (const std::string& digits : key.rawTexts("LogPixels", "dword")) {
      std::uint32_t value = 0;
      // The registry text holds dwords in hexadecimal, so "00000078" reads as 120.
      auto [at, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
      // The whole text must be digits: "60zz" stops early and is passed over. The search then goes
      // on to the next value or key instead of falling back to 96 at once.
      if (error != std::errc() || at != digits.data() + digits.size() || digits.empty()) continue;
      return static_cast<int>(value);
    }
  }
  return 96;
}

OmbrelError environmentFailed(std::string message) {
  return OmbrelError(std::move(message), IssueCode::environmentFailed);
}

// What the steps of one setup have in common. The bottle, environment and runner are held by
// reference and must outlive this object, so callers keep the environment in a named local rather
// than pass a temporary.
struct Steps {
  const Bottle& bottle;
  const fs::path wine;
  const fs::path wineserver;
  const Shell::Environment& environment;
  const ProgramRunner& run;
  std::stop_token stop;

  // Returns the program's exit status and leaves its meaning to the caller. The log name is the
  // bottle's id with the suffix added, so steps of one bottle need different suffixes to keep
  // their logs apart.
  std::int32_t program(const fs::path& path, std::vector<std::string> arguments,
                       std::string_view logSuffix, std::chrono::milliseconds timeout,
                       const std::string& label) const {
    return run(ProgramRun{path, std::move(arguments), environment,
                          bottle.id.rawValue() + std::string(logSuffix), timeout, label},
               stop);
  }

  // The wait for the bottle's Wine server after a step; its status is not looked at.
  void wait(std::string_view logSuffix, const std::string& label) const {
    // With -w, wineserver returns once the prefix's server has ended. The server writes the
    // registry files as it ends, so a later read of system.reg or user.reg sees what the step
    // changed.
    program(wineserver, {"-w"}, logSuffix, FirstSetup::stepTimeout, label);
  }

  std::int32_t regAdd(const std::string& key, const std::string& name, const std::string& type,
                      const std::string& data, std::string_view logSuffix,
                      const std::string& label) const {
    // /f overwrites an existing value without asking; a prompt would have nobody to answer it and
    // would hold the step until its timeout.
    return program(wine, {"reg.exe", "add", key, "/v", name, "/t", type, "/d", data, "/f"},
                   logSuffix, FirstSetup::stepTimeout, label);
  }
};

}  // namespace

namespace {

class SharedBottleSettings final : public BottleSettingsCompiler {
 public:
  RegistryFile bottleRegistryFile(const Bottle& bottle, const fs::path& engine,
                                  const Preferences& preferences) const override {
    // The temporary shared_ptr lives until the call returns, so replacing the shared compiler
    // meanwhile can't destroy the one at work.
    return shared()->bottleRegistryFile(bottle, engine, preferences);
  }
};

}  // namespace

Shared<const BottleSettingsCompiler>& BottleSettingsCompiler::sharedHolder() {
  // Never destroyed, so that work done while the process ends still finds it.
  static auto* holder = new Shared<const BottleSettingsCompiler>(
      [] { return std::make_shared<const NoBottleSettings>(); });
  return *holder;
}

std::shared_ptr<const BottleSettingsCompiler> BottleSettingsCompiler::shared() {
  return sharedHolder().get();
}

// Tools keeps the address of this object as a plain pointer, which is why it is a static and not a
// value made for the caller.
const BottleSettingsCompiler& BottleSettingsCompiler::live() {
  static const SharedBottleSettings compiler;
  return compiler;
}

namespace FirstSetup {

int currentLogPixels(std::string_view userRegistry) {
  return logPixels(WineRegistryText::parse(userRegistry, controlPanel));
}

// Reads user.reg from disk, so a value still held by a running Wine server doesn't show yet.
int currentLogPixels(const Bottle& bottle) {
  return logPixels(
      WineRegistryText::keys(controlPanel, bottle.prefix(), WineRegistryText::userFile));
}

void applyStoreLogPixels(const Bottle& bottle, const fs::path& engine,
                         const Preferences& preferences, const BottleServices& services,
                         std::stop_token stop, const ProgramRunner& run) {
  const int wanted = bottle.storeLogPixels(preferences, EngineFeatures::read(engine));
  // Comparing first spares the start of Wine when the size is already right, which also makes
  // repeated calls cheap.
  if (wanted == currentLogPixels(bottle)) return;
  const Shell::Environment environment = bottle.environment(engine, preferences, services);
  const std::string label =
      localized("Setting the %@ window size", "A step of a bottle's setup", {bottle.displayName()});
  const Steps steps{
      bottle, EnginePrograms::wine(engine), EnginePrograms::wineserver(engine), environment, run,
      stop};
  // reg.exe takes the number in decimal: a wanted size of 120 is passed as "120", stored as dword
  // 00000078 and read back by logPixels() as 120.
  if (steps.regAdd("HKCU\\Control Panel\\Desktop", "LogPixels", "REG_DWORD", std::to_string(wanted),
                   "-dpi.log", label) != 0) {
    throw environmentFailed(localized("Couldn’t set the store window size."));
  }
  steps.wait("-dpi-wait.log", label);
}

void prepare(const Bottle& bottle, const fs::path& engine, const Preferences& preferences,
             const BottleServices& services, const ProgressCallback& progress, std::stop_token stop,
             const Tools& tools) {
  const std::optional<Store> store = bottle.store();
  // Checked before a folder or prefix is made, so a store whose installer can't be verified leaves
  // nothing behind.
  if (store && !store::installerCanBeVerified(*store)) throw signerNotConfirmed(*store);

  Paths::createFolders();
  // A bottle without a store gets no cache folder at this point.
  if (store) {
    std::error_code error;
    if (!DataFolders::open(DataFolder::storeCache, bottle.id.rawValue(), OwnFile::Create::yes,
                           error))
      throw fs::filesystem_error("Can’t make the shader cache folder", bottle.shaderCacheFolder(),
                                 error);
  }
  // The prefix is made with the marker. From here until the ready marker, what Wine and the steps below leave in the prefix
  // must not make the bottle look set up.
  bottle.markSetupInProgress();

  // A named local, because steps refers to it for the rest of the setup.
  const Shell::Environment environment = bottle.environment(engine, preferences, services);
  const Steps steps{bottle,
                    EnginePrograms::wine(engine),
                    EnginePrograms::wineserver(engine),
                    environment,
                    tools.run,
                    stop};
  const std::string label = localized("Building the %@ environment", "A step of a bottle's setup",
                                      {bottle.displayName()});

  // An empty callback is allowed and is the default; calling it would throw
  // std::bad_function_call.
  if (progress) {
    progress(store ? localized("Preparing %@’s Windows space", "A bottle's setup in progress",
                               {store::title(*store)})
                   : localized("Preparing the Windows space for your games",
                               "A bottle's setup in progress"),
             std::nullopt);
  }

  // Headless: Wine's own window for the prefix build would pop over the app.
  const Shell::Environment headless = PrefixBuild::headlessEnvironment(environment);
  // Calls the runner directly because Steps::program() would pass the ordinary environment instead
  // of the headless one. This run also gets 300 seconds, not the 120 of the other steps.
  if (tools.run(ProgramRun{steps.wine, {"wineboot.exe", "-u"}, headless,
                           bottle.id.rawValue() + "-wineboot.log", winebootTimeout, label},
                stop) != 0) {
    throw environmentFailed(localized("Couldn’t build the Windows environment."));
  }
  steps.wait("-wineboot-wait.log", label);
  std::error_code missing;
  // A zero status from wineboot is not enough: system.reg must be there too. The error code
  // overload doesn't throw, and a failed check counts as a missing file.
  if (!fs::exists(bottle.prefix() / "system.reg", missing)) {
    throw environmentFailed(localized("The Windows environment is incomplete."));
  }

  // Wine's X11 driver always draws at the display's own pixels, so nothing is turned on for
  // high-density displays here.
  if (!store) {
    // An empty override turns the program off in Wine, so installers in this bottle add no menu
    // entries to the desktop.
    if (steps.regAdd("HKCU\\Software\\Wine\\DllOverrides", "winemenubuilder.exe", "REG_SZ", "",
                     "-menus.log", label) != 0) {
      throw environmentFailed(localized("Couldn’t build the Windows environment."));
    }
    steps.wait("-menus-wait.log", label);
  }

  // A failure here leaves the function and so ends the setup without the marker, unlike the
  // bottle-wide values that follow.
  applyStoreLogPixels(bottle, engine, preferences, services, stop, tools.run);

  try {
    RegistryFile bottleWide = tools.compiler->bottleRegistryFile(bottle, engine, preferences);
    Registry::applyBottleSettingsDuringSetup(bottleWide, bottle, engine,
                                             Bottle::debugEnvironment(preferences, services), stop,
                                             tools.run);
  } catch (const CancellationError&) {
    // Cancellation has to reach the caller; if it were swallowed, a stopped setup would go on to
    // write the marker.
    throw;
  } catch (const std::exception& error) {
    // Other failures are logged and the setup goes on, so a bottle can become ready without its
    // bottle-wide values.
    Log::error("engine", "registry.bottle-failed",
               {{"bottle", bottle.id.rawValue()}, {"error", error.what()}});
  }

  // Without the marker the bottle stays not ready and every caller would run the whole
  // setup again, so a marker that can't be written is a failed setup, not a finished one.
  try {
    bottle.markReady();
  } catch (const std::exception&) {
    // Whatever markReady() threw, the caller sees environmentFailed, as for a failed wineboot.
    throw environmentFailed(localized("Couldn’t build the Windows environment."));
  }
}

}  // namespace FirstSetup

}  // namespace ombrel
