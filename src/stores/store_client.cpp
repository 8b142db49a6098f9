/*
 * Builds the command line that starts a store's client, alone or to launch or install a game, and
 * looks after the running client's session, window and log. An id that is missing or not fit for
 * the command line doesn't stop the start: the arguments then just open the client. The session
 * part works out the environment the client gets and the fingerprint saved for it.
 */
#include "stores/store_client.h"

#include <variant>

#include "base/shell.h"
#include "base/unicode.h"
#include "bottles/bottle.h"
#include "graphics/dll_overrides.h"
#include "stores/add_on_store_commands.h"

namespace ombrel::StoreClient {

namespace {

const std::vector<std::string>& steamSwitches() {
  static const std::vector<std::string> switches{"-cef-disable-gpu", "-cef-disable-gpu-compositing",
                                                 "-cef-in-process-gpu"};
  return switches;
}

const std::vector<std::string>& battlenetSwitches() {
  static const std::vector<std::string> switches{"--disable-gpu-compositing", "--from-launcher",
                                                 "--in-process-gpu", "--use-gl=angle",
                                                 "--use-angle=swiftshader"};
  return switches;
}

// A store id from another program's files must not smuggle in a line of its own.
bool plainText(const std::optional<std::string>& text) {
  // An absent text passes, because the namespace and item of an add-on store's app are optional.
  return !text || !Unicode::hasControlCharacters(*text);
}

}  // namespace

std::filesystem::path clientProgram(Store store) {
  return Bottle(store).prefix() / store::clientPath(store);
}

// The game's launch method goes before its profile. battlenetCode() asks in the opposite order, so
// the two can't share one lookup.
std::optional<std::int64_t> steamAppID(const Game& game) {
  if (game.launch) {
    if (const auto* steam = std::get_if<LaunchMethod::Steam>(&game.launch->value)) {
      return steam->appID;
    }
  }
  if (game.profile && !game.profile->match.steamAppIDs.empty()) {
    return game.profile->match.steamAppIDs.front();
  }
  return std::nullopt;
}

std::optional<std::string> battlenetCode(const Game& game) {
  if (game.profile && !game.profile->match.battlenetCodes.empty()) {
    return game.profile->match.battlenetCodes.front();
  }
  if (game.launch) {
    if (const auto* battlenet = std::get_if<LaunchMethod::Battlenet>(&game.launch->value)) {
      return battlenet->code;
    }
  }
  return std::nullopt;
}

// The code is joined to "launch " within one argument, so a space or quote in it could change what
// the client reads. Letters, digits, "_" and "-" pass; an empty code doesn't.
bool isSafeBattlenetCode(std::string_view code) {
  if (code.empty()) return false;
  for (char c : code) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// The first element is the client program itself, followed by the store's switches. `silent`
// matters only for a Steam launch, and `install` has no effect for Battle.net.
std::vector<std::string> clientArguments(Store store, const std::filesystem::path& clientProgram,
                                         const Game* game, bool install, bool silent) {
  std::vector<std::string> arguments{clientProgram.string()};
  switch (store) {
    case Store::steam: {
      arguments.insert(arguments.end(), steamSwitches().begin(), steamSwitches().end());
      if (game == nullptr) return arguments;
      auto appID = steamAppID(*game);
      if (!appID) return arguments;
      // An install request is a single link and returns here, so neither "-silent" nor the
      // profile's arguments are added.
      if (install) {
        arguments.push_back("steam://install/" + std::to_string(*appID));
        return arguments;
      }
      // Order matters: Steam hands what follows the app id to the game. For id 620 the end reads
      // "-silent", "-applaunch", "620", then the profile's launch arguments; "-silent" after the
      // id would go to the game.
      if (silent) arguments.push_back("-silent");
      arguments.push_back("-applaunch");
      arguments.push_back(std::to_string(*appID));
      if (game->profile) {
        arguments.insert(arguments.end(), game->profile->launchArguments.begin(),
                         game->profile->launchArguments.end());
      }
      return arguments;
    }
    case Store::battlenet:
    case Store::battlenetCN: {
      arguments.insert(arguments.end(), battlenetSwitches().begin(), battlenetSwitches().end());
      if (game == nullptr) return arguments;
      auto code = battlenetCode(*game);
      // One argument with a space inside, such as "--exec=launch Pro"; splitting it would separate
      // the command from its code.
      if (code && isSafeBattlenetCode(*code)) arguments.push_back("--exec=launch " + *code);
      return arguments;
    }
    case Store::epic:
    case Store::gog:
    case Store::ea:
    case Store::amazon: {
      // These stores get their switches and requests from the shared add-on source. When it has
      // none for the store, only the program path is returned.
      auto commands = AddOnStoreCommandSource::shared()->commands(store);
      if (!commands) return arguments;
      arguments.insert(arguments.end(), commands->clientSwitches.begin(),
                       commands->clientSwitches.end());
      // `request` is an optional callable and must be checked before the call below.
      if (game == nullptr || !game->launch || !commands->request) return arguments;
      auto app = game->launch->storeAppValue();
      // An app id means something only in its own store, so one that belongs to another store is
      // not passed on.
      if (!app || app->store != store) return arguments;
      if (app->id.empty() || !plainText(app->id) || !plainText(app->namespace_) ||
          !plainText(app->item)) {
        return arguments;
      }
      // The request may give nothing, which leaves a plain start of the client.
      if (auto extra = commands->request(*app, install)) {
        arguments.insert(arguments.end(), extra->begin(), extra->end());
      }
      return arguments;
    }
  }
  return arguments;
}

// Silent only when the client is being started just to launch a game. An install needs its window,
// and a client that already runs is left as it is.
bool silentStart(const Game* game, bool install, bool clientRunning) {
  return game != nullptr && !install && !clientRunning;
}

// `fingerprint` must belong to `environment` as passed in, since it is reused when the override
// changes nothing.
StoreSession session(
    const EnvironmentMap& environment, const std::vector<Game>& games,
    const EngineFeatures& features, const std::vector<RegistryFile::Entry>& appliedEntries,
    const Session::Fingerprint& fingerprint,
    const std::function<Session::Fingerprint(const EnvironmentMap&)>& fingerprintOf,
    const RegistryFile& appliedRegistry) {
  StoreSession result;
  result.env =
      EngineSettingsCompiler::withD3D12Override(environment, games, features, appliedEntries);
  // A changed environment needs a fingerprint of its own; the old one would describe settings the
  // client wasn't started with.
  Session::Fingerprint current =
      result.env == environment ? fingerprint : fingerprintOf(result.env);
  // The applied registry is added last, on top of whichever fingerprint was chosen.
  result.saved = Session::withRegistry(appliedRegistry, std::move(current));
  return result;
}

bool activateWindow(pid_t pid, const WindowActivation& activation) {
  return activation.activate(pid);
}

bool activateWindow(pid_t pid) { return activateWindow(pid, *WindowActivation::shared()); }

std::string clientLogName(Store store) { return std::string(rawValue(store)) + "-client.log"; }

// Goes through the stores in their fixed order and returns those whose log was really trimmed. A
// store in `except` is left alone even when it runs.
std::vector<Store> trimClientLogs(const std::set<Store>& running, const std::set<Store>& except) {
  std::vector<Store> trimmed;
  for (Store store : store::allCases()) {
    if (!running.contains(store) || except.contains(store)) continue;
    if (Shell::trimLog(clientLogName(store), clientLogLimit, clientLogKeep)) {
      trimmed.push_back(store);
    }
  }
  return trimmed;
}

}  // namespace ombrel::StoreClient
