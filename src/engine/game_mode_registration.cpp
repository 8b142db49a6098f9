/*
 * Passes an engine to a replaceable registrar, or by default scans its Game Mode folder and
 * registers the working apps with Launch Services. A mutex guards the global registrar, so it can
 * be swapped while another thread registers. Exceptions from either route are swallowed.
 */
#include "engine/game_mode_registration.h"

#include <cstdlib>
#include <mutex>
#include <system_error>

#include "base/log.h"
#include "engine/game_mode_bundle.h"
#include "platform/launch_services.h"

namespace ombrel::GameModeRegistration {

namespace fs = std::filesystem;

namespace {

// Guards currentRegistrar.
std::mutex registrarLock;
Registrar currentRegistrar;

void registerWithSystem(const fs::path& engine) {
  const char* dataRoot = std::getenv("OMBREL_DATA_ROOT");
  // An empty value counts as unset, so registration goes ahead.
  if (dataRoot != nullptr && *dataRoot != '\0') return;
  fs::path folder = engine / fs::path(std::string(GameModeBundle::engineGameModeFolder(engine)));
  // A missing folder or a failed step sets this and ends the loop quietly.
  std::error_code error;
  // by-path: an engine's tree
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const fs::path& app = it->path();
    if (app.extension() != ".app" || !GameModeBundle::isWorkingApp(app)) continue;
    std::int32_t status = LaunchServices::registerApp(app);
    if (status != 0) {
      Log::error("gamemode", "launchservices.refused",
                 {{"app", app.filename().string()}, {"osstatus", status}});
    }
  }
}

}  // namespace

void registerApps(const fs::path& engine) {
  Registrar registrar;
  {
    // Copying under the lock and calling after it lets a registrar call setRegistrar() without
    // deadlock.
    std::scoped_lock lock(registrarLock);
    registrar = currentRegistrar;
  }
  try {
    if (registrar) {
      registrar(engine);
    } else {
      registerWithSystem(engine);
    }
  } catch (...) {
    // Registration is a courtesy to the system; an install never fails over it.
  }
}

void setRegistrar(Registrar registrar) {
  std::scoped_lock lock(registrarLock);
  currentRegistrar = std::move(registrar);
}

}  // namespace ombrel::GameModeRegistration
