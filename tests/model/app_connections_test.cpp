// The list of servers the app talks to holds every host the app's own clients are made for,
// once each, and none that the app never reaches.
#include "model/app_connections.h"

#include <gtest/gtest.h>

#include "base/brand.h"
#include "base/http_client.h"
#include "bottles/windows_component.h"
#include "core/store.h"
#include "model/steam_store.h"

namespace ombrel {
namespace {

// Gives an empty string for an address that can't be parsed, so callers have to check for it
// before they take the result as a host.
std::string hostOf(const std::string& address) {
  const std::optional<URLParts> parts = urlParts(address);
  return parts ? parts->host : std::string();
}

// The expected hosts are gathered from the same constants and functions the clients use, each with
// a label that names the culprit when a check fails. A store that gains an installer address is
// covered without a change here.
TEST(AppConnections, EveryHostAClientIsMadeForIsListed) {
  const std::set<std::string> listed = AppConnections::hosts();
  std::vector<std::pair<std::string, std::string>> expected = {
      {"Steam's store", SteamStoreWebClient::storeHost}};
  for (Store store : store::allCases()) {
    // An installer that can't be verified is not fetched, so its host isn't expected. The test
    // further down checks the opposite side.
    if (!store::installerCanBeVerified(store)) continue;
    for (const std::string& address : store::installerURLs(store))
      expected.emplace_back(store::title(store) + "'s installer", hostOf(address));
  }
  for (const std::string& host : WindowsComponents::microsoftHosts())
    expected.emplace_back("Microsoft's downloads", host);
  // A brand address without a host is left out, as there is then no server to list.
  if (!hostOf(Brand::downloads).empty()) expected.emplace_back("downloads", hostOf(Brand::downloads));
  if (!hostOf(Brand::service).empty()) expected.emplace_back("the service", hostOf(Brand::service));
  for (const auto& [what, host] : expected) {
    SCOPED_TRACE(what);
    EXPECT_FALSE(host.empty());
    EXPECT_TRUE(listed.contains(host)) << host;
  }
}

TEST(AppConnections, EachHostIsListedOnceWithWhatItIsForAndNoGroupIsEmpty) {
  // Shared by the groups, so a host that appears in two different groups is caught as well as one
  // repeated within a group.
  std::set<std::string> seen;
  for (const AppConnectionGroup& group : AppConnections::groups()) {
    SCOPED_TRACE(group.title);
    EXPECT_FALSE(group.title.empty());
    EXPECT_FALSE(group.connections.empty());
    for (const AppConnection& connection : group.connections) {
      EXPECT_TRUE(seen.insert(connection.host).second) << connection.host << " twice";
      EXPECT_FALSE(connection.purpose.empty()) << connection.host;
      EXPECT_EQ(connection.host.find('/'), std::string::npos) << "a host, not an address";
    }
  }
}

TEST(AppConnections, AnInstallerTheAppNeverFetchesIsNotListed) {
  const std::set<std::string> listed = AppConnections::hosts();
  // Gathered in full before the second loop, because an unverified store may share its host with a
  // verified one, and such a host is rightly listed.
  std::set<std::string> fetched;
  for (Store store : store::allCases())
    if (store::installerCanBeVerified(store))
      for (const std::string& address : store::installerURLs(store))
        fetched.insert(hostOf(address));
  for (Store store : store::allCases()) {
    if (store::installerCanBeVerified(store)) continue;
    for (const std::string& address : store::installerURLs(store)) {
      const std::string host = hostOf(address);
      // The picture host is listed for the covers, whichever installers are fetched.
      if (fetched.contains(host) || host == AppConnections::steamImageHost) continue;
      EXPECT_FALSE(listed.contains(host)) << store::title(store) << ": " << host;
    }
  }
}

// A host named twice gets both purposes on one row: Steam's picture host also serves the
// installer's mirror.
TEST(AppConnections, ASharedHostCarriesEachOfItsPurposes) {
  bool mirror = false;
  for (const std::string& address : store::installerURLs(Store::steam))
    mirror = mirror || hostOf(address) == AppConnections::steamImageHost;
  // Without a fetched mirror the host has only one purpose, so there is nothing to check and the
  // test is skipped rather than passed.
  if (!mirror || !store::installerCanBeVerified(Store::steam))
    GTEST_SKIP() << "this build's Steam installer has no mirror on the picture host";
  for (const AppConnectionGroup& group : AppConnections::groups())
    for (const AppConnection& connection : group.connections)
      if (connection.host == AppConnections::steamImageHost) {
        // Looks for parts of the text, so the wording around the two purposes and their order may
        // change.
        EXPECT_NE(connection.purpose.find("Covers"), std::string::npos);
        EXPECT_NE(connection.purpose.find("Steam installer"), std::string::npos);
      }
}

}  // namespace
}  // namespace ombrel
