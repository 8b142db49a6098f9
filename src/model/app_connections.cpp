/*
 * Builds the list of hosts the app contacts, grouped and with a sentence on what each is asked
 * for, and derives a flat set of hosts from it. Each group is filled as a local value through
 * `add`, then `keep` moves it to the end of the list. The order matters: `add` looks through the
 * groups already kept as well as the one being filled, so a host shared by two groups stays in the
 * earlier one and gains the later purpose there. Nothing is stored between calls.
 */
#include "model/app_connections.h"

#include <optional>

#include "base/brand.h"
#include "base/http_client.h"
#include "bottles/windows_component.h"
#include "core/localizer.h"
#include "core/store.h"
#include "model/steam_store.h"

namespace ombrel {

namespace {

// Gives nothing for an address that can't be split or that has no host, and the caller then adds
// no row.
std::optional<std::string> hostOf(std::string_view address) {
  const std::optional<URLParts> parts = urlParts(address);
  if (!parts || parts->host.empty()) return std::nullopt;
  return parts->host;
}

// Adds the purpose to the host's row wherever it is listed, or a row for a new host.
void add(std::vector<AppConnectionGroup>& groups, AppConnectionGroup& group,
         const std::string& host, const std::string& purpose) {
  if (host.empty()) return;
  // The pointers lead into the groups' own vectors, so nothing may be pushed to those until the
  // search is over; the one push comes after the loop.
  std::vector<AppConnection*> listed;
  for (AppConnectionGroup& each : groups)
    for (AppConnection& connection : each.connections) listed.push_back(&connection);
  // The group being filled isn't in `groups` yet and has to be searched separately.
  for (AppConnection& connection : group.connections) listed.push_back(&connection);
  for (AppConnection* connection : listed) {
    if (connection->host != host) continue;
    // A sentence the row already holds isn't repeated: "A." plus "B." gives "A. B.", and adding
    // "A." again changes nothing.
    if (connection->purpose.find(purpose) == std::string::npos) connection->purpose += " " + purpose;
    return;
  }
  group.connections.push_back({host, purpose});
}

// Drops a group that got no rows, so no bare title is listed.
void keep(std::vector<AppConnectionGroup>& groups, AppConnectionGroup group) {
  if (!group.connections.empty()) groups.push_back(std::move(group));
}

}  // namespace

namespace AppConnections {

std::vector<AppConnectionGroup> groups() {
  const std::string name = Brand::name;
  std::vector<AppConnectionGroup> made;

  AppConnectionGroup own{name, {}};
  if (const std::optional<std::string> host = hostOf(Brand::downloads))
    add(made, own, *host,
        localized("Engine updates, app updates, the game list and what is known of how games "
                  "run. Everything it sends is checked against %@’s signing keys before use.",
                  "", {name}));
  if (const std::optional<std::string> host = hostOf(Brand::service))
    add(made, own, *host,
        localized("Votes on how games run and shared frame rates, only when you send them, and "
                  "the players’ results shown on game pages."));
  keep(made, std::move(own));

  AppConnectionGroup steam{localized("Steam"), {}};
  add(made, steam, SteamStoreWebClient::storeHost,
      localized("A game’s details and the store’s search, when you check or add a Steam game. "
                "Only the name or app id is sent."));
  add(made, steam, steamAPIHost,
      localized("Which of your Steam apps are games, and where their store pictures are."));
  add(made, steam, steamImageHost, localized("Covers and pictures of Steam games."));
  add(made, steam, steamAssetHost, localized("Store pictures of Steam games."));
  keep(made, std::move(steam));

  AppConnectionGroup stores{localized("Store Installers"), {}};
  for (Store store : store::allCases()) {
    if (!store::installerCanBeVerified(store)) continue;
    const std::string sentence =
        localized("The %@ installer, when you set %@ up.", "",
                  {store::title(store), store::title(store)});
    // Two addresses of one store on the same host give one row with the sentence once, as `add`
    // finds it there.
    for (const std::string& address : store::installerURLs(store))
      if (const std::optional<std::string> host = hostOf(address))
        add(made, stores, *host, sentence);
  }
  keep(made, std::move(stores));

  AppConnectionGroup windows{localized("Windows Components"), {}};
  for (const std::string& host : WindowsComponents::microsoftHosts())
    add(made, windows, host,
        localized("Microsoft’s redistributables a game asks for, checked by their digests."));
  keep(made, std::move(windows));
  return made;
}

// Takes the hosts from the same groups the sheet shows, so the two can't drift apart.
std::set<std::string> hosts() {
  std::set<std::string> all;
  for (const AppConnectionGroup& group : groups())
    for (const AppConnection& connection : group.connections) all.insert(connection.host);
  return all;
}

}  // namespace AppConnections

}  // namespace ombrel
