// How a store's Windows client is started in its own bottle: the argument vector for each
// store and request, whether a start through the client is silent, and the trimming of the
// clients' logs. Stateless; safe from any thread.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/environment_map.h"
#include "bottles/registry_file.h"
#include "core/game.h"
#include "core/store.h"
#include "engine/engine_features.h"
#include "launch/session_plan.h"
#include "platform/window_activation.h"

namespace ombrel::StoreClient {

// The client program's host path followed by the store's switches and the request's
// arguments; what the engine's "bin/wine" is handed.
std::vector<std::string> clientArguments(Store store, const std::filesystem::path& clientProgram,
                                         const Game* game, bool install, bool silent);
// The client program in the store's own bottle.
std::filesystem::path clientProgram(Store store);

std::optional<std::int64_t> steamAppID(const Game& game);
std::optional<std::string> battlenetCode(const Game& game);
// A Battle.net product code read from the agent's files goes into one argument with a
// space in it; only letters, digits, '_' and '-' can't change what the client reads there.
bool isSafeBattlenetCode(std::string_view code);

bool silentStart(const Game* game, bool install, bool clientRunning);

// The environment a client start runs with and the fingerprint to save for the bottle.
struct StoreSession {
  EnvironmentMap env;
  Session::Fingerprint saved;
  bool operator==(const StoreSession&) const = default;
};

// The environment with DirectX 12 kept hidden where the bottle's games need it; the
// fingerprint is worked out again only when that changed the environment, and carries the
// applied registry file.
StoreSession session(
    const EnvironmentMap& environment, const std::vector<Game>& games,
    const EngineFeatures& features, const std::vector<RegistryFile::Entry>& appliedEntries,
    const Session::Fingerprint& fingerprint,
    const std::function<Session::Fingerprint(const EnvironmentMap&)>& fingerprintOf,
    const RegistryFile& appliedRegistry);

// Brings the process's shown window to the front; false when it has none or there is no
// display to show it on.
bool activateWindow(pid_t pid, const WindowActivation& activation);
bool activateWindow(pid_t pid);

inline constexpr std::int64_t clientLogLimit = 64'000'000;
inline constexpr std::int64_t clientLogKeep = 8'000'000;
// "<raw value>-client.log".
std::string clientLogName(Store store);
// Trims the client logs of the stores in `running` that are not in `except`, in case order;
// gives the stores whose log was trimmed.
std::vector<Store> trimClientLogs(const std::set<Store>& running, const std::set<Store>& except);

}  // namespace ombrel::StoreClient
