// The servers the app itself talks to, each with what it asks of it, in the groups the
// connections sheet lists them. Hosts the build leaves empty, and stores whose installer
// can't be checked (so is never fetched), are left out. Plain data, safe from any thread.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace ombrel {

struct AppConnection {
  std::string host;
  // What the app asks of it, in whole sentences.
  std::string purpose;
  bool operator==(const AppConnection&) const = default;
};

struct AppConnectionGroup {
  std::string title;
  std::vector<AppConnection> connections;
  bool operator==(const AppConnectionGroup&) const = default;
};

namespace AppConnections {

// Steam's hosts the artwork reaches: covers and store pictures, and the store's item service.
inline constexpr const char* steamImageHost = "cdn.akamai.steamstatic.com";
inline constexpr const char* steamAssetHost = "shared.akamai.steamstatic.com";
inline constexpr const char* steamAPIHost = "api.steampowered.com";

// Groups without a host are left out; a host named twice is listed once, with both purposes.
std::vector<AppConnectionGroup> groups();
std::set<std::string> hosts();

}  // namespace AppConnections

}  // namespace ombrel
