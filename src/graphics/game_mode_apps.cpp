/*
 * Finds, builds, lists, registers and deletes the wrapper app a program gets inside an engine's
 * tree, leaving the naming rules, the bundle's contents and the completeness check to
 * GameModeBundle. A path is put together from the engine, folderName() and the executable name
 * plus ".app", so making, checking and removing meet at one place per program. make() runs
 * makeOrThrow() and deals with its failures; a newly built app goes on to registerApp(), which
 * data root overrides switch off. No state is kept here between calls: what exists is read from
 * the disk.
 */
#include "graphics/game_mode_apps.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "base/brand.h"
#include "base/error.h"
#include "base/log.h"
#include "core/app_bundle.h"
#include "engine/game_mode_bundle.h"
#include "platform/code_signature.h"
#include "platform/launch_services.h"

namespace ombrel {

namespace fs = std::filesystem;

namespace GameModeIdentity {

std::string identifierComponent(std::string_view exe) {
  return GameModeBundle::identifierSuffix(exe);
}

std::string bundleIdentifier(std::string_view exe) { return GameModeBundle::bundleIdentifier(exe); }

}  // namespace GameModeIdentity

namespace GameModeApps {

namespace {

// Follows links, so a link whose target is gone reads as nothing there; a path that can't be
// examined does too, since the error is dropped.
bool somethingAt(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error);
}

fs::path makeOrThrow(const fs::path& engine, std::string_view exe, std::string_view title,
                     const std::optional<std::string>& identifier,
                     const std::optional<fs::path>& entitlements, std::stop_token stop) {
  const std::optional<std::string> name = executableName(exe);
  if (!name) throw OmbrelError("“" + std::string(exe) + "” can't have a Game Mode app.");
  const std::string folder = folderName(engine);
  const fs::path app = engine / folder / (*name + ".app");
  // Has to be read before clearWay runs, because the "app.replacing" entry tells whether something
  // stood at the path at the start.
  const bool existed = somethingAt(app);
  // True ends the work with the app already in place: nothing is built, logged or registered. The
  // entitlements are checked only after this, so a missing entitlements file doesn't stop a game
  // whose wrapper is already there.
  if (GameModeBundle::clearWay(engine, folder, *name)) return app;
  if (existed) Log::info("gamemode", "app.replacing", {{"exe", std::string(exe)}});
  if (!GameModeBundle::entitlementsUsable(entitlements)) {
    throw OmbrelError("Game Mode's entitlements file is missing from " + std::string(Brand::name) +
                      ".");
  }
  const GameModeBundle::Loader loader(engine);
  // The last point where a stop is noticed: the token isn't passed to the builder, so a build that
  // has begun runs to its end.
  if (stop.stop_requested()) throw CancellationError();
  GameModeBundle::MakeRequest request;
  request.engine = engine;
  request.folder = folder;
  request.name = *name;
  // A caller's identifier is taken as it is, even an empty one; only nullopt falls back to the one
  // derived from the program name.
  request.identifier = identifier ? *identifier : GameModeIdentity::bundleIdentifier(exe);
  request.title = GameModeBundle::displayName(title, *name);
  // To codesign, "-" as the identity asks for an ad-hoc signature, which needs no certificate.
  request.identity = "-";
  request.entitlements = *entitlements;
  request.online = true;
  // The signing tool is the platform's: the stand-in seals the bundle where no code
  // signing exists.
  const GameModeBundle::Runner run = [](const std::vector<std::string>& arguments) {
    return CodeSignature::shared()->runTool(arguments);
  };
  // Only a bundle built by this call is logged and registered. With another outcome the path is
  // still returned, without either.
  if (GameModeBundle::make(request, loader, run) == GameModeBundle::Placed::made) {
    Log::info("gamemode", "app.made",
              {{"exe", std::string(exe)}, {"identifier", request.identifier}});
    registerApp(app);
  }
  return app;
}

}  // namespace

// Unset and empty mean the same here. The variable is read on each call, so a change to the
// environment takes effect at once.
bool registrationAllowed() {
  const char* root = std::getenv("OMBREL_DATA_ROOT");
  return root == nullptr || *root == '\0';
}

std::optional<std::string> executableName(std::string_view exe) {
  return GameModeBundle::executableName(exe);
}

std::string folderName(const fs::path& engine) {
  return std::string(GameModeBundle::engineGameModeFolder(engine));
}

fs::path folder(const fs::path& engine) { return engine / folderName(engine); }

std::optional<fs::path> appURL(const fs::path& engine, std::string_view exe) {
  const std::optional<std::string> name = executableName(exe);
  if (!name) return std::nullopt;
  return folder(engine) / (*name + ".app");
}

std::optional<fs::path> entitlementsURL() {
  const std::optional<fs::path> resources = AppBundle::resourcesFolder();
  if (!resources) return std::nullopt;
  const fs::path file = *resources / "game-entitlements.plist";
  if (!somethingAt(file)) return std::nullopt;
  return file;
}

fs::path make(const fs::path& engine, std::string_view exe, std::string_view title,
              const std::optional<std::string>& identifier,
              const std::optional<fs::path>& entitlements, std::stop_token stop) {
  // The handlers go from special to general. Cancellation comes first so that a stop the user
  // asked for isn't logged as "app.failed".
  try {
    return makeOrThrow(engine, exe, title, identifier, entitlements, stop);
  } catch (const CancellationError&) {
    throw;
  } catch (const GameModeBundle::Failure& failure) {
    Log::error("gamemode", "app.failed",
               {{"exe", std::string(exe)}, {"error", failure.description()}});
    // Callers get an OmbrelError in place of the builder's own type; the issue code is attached
    // only when the failure blames the engine, so other build failures don't point at a damaged
    // engine.
    throw OmbrelError(failure.description(),
                      failure.engineDamaged() ? std::optional<IssueCode>(IssueCode::engineDamaged)
                                              : std::nullopt);
  } catch (const std::exception& error) {
    Log::error("gamemode", "app.failed",
               {{"exe", std::string(exe)}, {"error", std::string(error.what())}});
    // Rethrows the caught object itself, so an OmbrelError from makeOrThrow keeps its type for the
    // caller.
    throw;
  }
}

bool isComplete(const fs::path& engine, std::string_view exe) {
  const std::optional<fs::path> app = appURL(engine, exe);
  return app && GameModeBundle::isWorkingApp(*app);
}

// False covers a refused name, an app the engine owns, nothing to delete and a failed delete; only
// the last is logged. The ownership test must stay ahead of the delete.
bool remove(std::string_view exe, const fs::path& engine) {
  const std::optional<std::string> name = executableName(exe);
  if (!name || isEngineOwned(engine, *name)) return false;
  const fs::path app = folder(engine) / (*name + ".app");
  std::error_code error;
  // Asked separately because somethingAt() follows links: a dangling link would look absent and
  // stay behind. remove_all then deletes the link itself, not what it points to.
  const bool isLink = fs::is_symlink(app, error);
  if (!isLink && !somethingAt(app)) return false;
  fs::remove_all(app, error);  // by-path: an engine's tree
  if (error) {
    Log::error("gamemode", "app.delete-error",
               {{"exe", std::string(exe)}, {"reason", error.message()}});
    return false;
  }
  Log::info("gamemode", "app.removed", {{"exe", std::string(exe)}});
  return true;
}

void registerApp(const fs::path& app) {
  if (!registrationAllowed()) return;
  const std::int32_t status = LaunchServices::registerApp(app);
  if (status != 0) {
    Log::error("gamemode", "launchservices.refused",
               {{"app", app.filename().string()}, {"osstatus", status}});
  }
}

void registerAll(const fs::path& engine) {
  // registerApp() checks this as well; asking here first spares listing the folder and checking
  // the bundles.
  if (!registrationAllowed()) return;
  for (const fs::path& app : apps(engine)) {
    if (GameModeBundle::isWorkingApp(app)) registerApp(app);
  }
}

// A missing folder gives an empty list, and an error partway ends the walk with the entries found
// so far. The sort is needed because directory order is unspecified.
std::vector<fs::path> apps(const fs::path& engine) {
  std::vector<fs::path> found;
  std::error_code error;
  // by-path: an engine's tree
  for (fs::directory_iterator it(folder(engine), error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.ends_with(".app") && !name.starts_with(".")) found.push_back(it->path());
  }
  std::sort(found.begin(), found.end());
  return found;
}

bool isEngineOwned(const fs::path& engine, std::string_view name) {
  return GameModeBundle::engineOwnsApp(engine, folderName(engine), name);
}

}  // namespace GameModeApps

}  // namespace ombrel
