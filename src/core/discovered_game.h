// A game that a store's Windows client installed in a bottle, as every store discovery
// reports it to the library merge. A plain value: made, filled, compared and handed on,
// never stored in a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/date.h"
#include "core/identifiers.h"
#include "core/library_entry.h"
#include "core/store.h"

namespace ombrel {

struct DiscoveredGame {
  // Agrees with launch and bottle: "steam:<id>", "bnet:" or "bnet-cn:" and the lower-cased
  // code, or the store's raw value, ":" and its own id in lower case.
  GameID id;
  std::string title;
  BottleID bottle;
  LaunchMethod launch;
  // The Windows programs whose processes mean the game runs; empty until the scan fills it.
  std::vector<std::string> processNames;
  std::optional<HostPath> installDir;
  // As the store reports it.
  std::optional<std::int64_t> sizeBytes;
  std::optional<Date> lastPlayedAt;
  // The store is downloading or updating the game right now.
  bool updating = false;
  bool hasMacVersion = false;
  // Opaque; changes whenever the store installs another build. Only compared.
  std::optional<std::string> buildKey;
  // The folder holds another program of the game for a different graphics path.
  bool anotherRenderer = false;

  // The other stores' form; buildKey starts empty and anotherRenderer false.
  DiscoveredGame(GameID id, std::string title, BottleID bottle, LaunchMethod launch,
                 std::vector<std::string> processNames, std::optional<HostPath> installDir,
                 std::optional<std::int64_t> sizeBytes, std::optional<Date> lastPlayedAt,
                 bool updating, bool hasMacVersion);

  // Steam's form, started through Steam by app id; the scan fills in the rest.
  static DiscoveredGame steam(std::int64_t appID, std::string title,
                              BottleID bottle = BottleID::steam());
  // Battle.net's form: the code is kept as written for the launch and lower-cased in the
  // id, whose prefix follows the edition the bottle belongs to.
  static DiscoveredGame battlenet(std::string code, std::string title,
                                  BottleID bottle = BottleID::battlenet());

  // The store that starts the game: a Battle.net game's is the bottle's own edition, or the
  // global one in a bottle of no Battle.net store; none for a direct launch.
  std::optional<Store> store() const;
  std::optional<std::int64_t> steamAppID() const;
  std::optional<std::string> battlenetCode() const;

  // A Battle.net game moved to the own bottle of the region's edition, its id formed again
  // for it; any other game comes back as it is.
  DiscoveredGame inRegion(BattlenetRegion region) const;

  bool operator==(const DiscoveredGame&) const = default;
};

}  // namespace ombrel

template <>
struct std::hash<ombrel::DiscoveredGame> {
  std::size_t operator()(const ombrel::DiscoveredGame& game) const noexcept;
};
