// The store's own image addresses of one Steam app, asked of Steam's web API when the image
// server lacks a picture, and kept for 30 days in the metadata folder. Requests go through the
// app's one Steam store client, so they share its one-second slot with the details and the
// searches, and are never sent while offline. Plain C++ (no Qt), so its reader can be fuzzed
// on its own.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "base/http_client.h"
#include "model/steam_store.h"
#include "platform/clock.h"

namespace ombrel {

class SteamStoreAssets {
 public:
  static constexpr std::string_view apiHost = "api.steampowered.com";
  // Where the store's asset addresses point; never a host of the answer's choosing.
  static constexpr std::string_view assetHost = "shared.akamai.steamstatic.com";
  static constexpr double maxAge = 2'592'000;
  // Far above any answer the store gives for one app.
  static constexpr std::size_t maxAnswerBytes = 4 * 1024 * 1024;
  // Longer than any asset address; an answer can't make one bigger by repeating the name slot.
  static constexpr std::size_t maxURLBytes = 2048;

  struct Assets {
    std::int64_t appID = 0;
    // Steam's asset name to an absolute address on the asset host.
    std::map<std::string, std::string> urls;
    Date fetchedAt;
    bool operator==(const Assets&) const = default;
  };

  struct Options {
    std::filesystem::path cacheFolder;
    std::chrono::milliseconds minimumInterval{1000};
    bool offline = false;
    std::function<Date()> now = [] { return Date::now(); };
    // Default: the system's monotonic clock.
    Clock* clock = nullptr;
    // "https://" and the API host (with a port in tests).
    std::string origin = "https://" + std::string(apiHost);
  };

  // Over a store client of its own, made from the options' slot, clock and offline switch.
  SteamStoreAssets(HttpClient client, Options options);
  // Its requests through `web`'s slot.
  SteamStoreAssets(std::shared_ptr<SteamStoreWebClient> web, Options options);
  // The one instance: over the app's one store client, the metadata folder and the offline
  // switch.
  static std::shared_ptr<SteamStoreAssets> shared();

  // A fresh cache entry, else one request; none when neither gives a record.
  std::optional<Assets> assets(std::int64_t appID, std::stop_token stop = {});

  // Which of the app ids Steam's store types as games: a fresh cache entry, else one request;
  // none when neither gives a set. No ids: an empty set, with nothing read or asked.
  std::optional<std::set<std::int64_t>> gameIDs(const std::vector<std::int64_t>& appIDs,
                                                std::stop_token stop = {});
  // The GetItems answer's items of type 0 (a game); none without an object "response".
  static std::optional<std::set<std::int64_t>> parseGameIDs(std::string_view body);
  // "steam-types-" and the first 12 bytes of the SHA-256 of the ids, ascending and joined by
  // ",", in hexadecimal.
  static std::string typesCacheName(const std::set<std::int64_t>& appIDs);

  // The GetItems answer read: none without an object "response".
  static std::optional<Assets> parseAssets(std::string_view body, std::int64_t appID, Date now);
  // The cache file's form and back; none for a file that does not read whole.
  static std::string encode(const Assets& assets);
  static std::optional<Assets> decode(std::string_view text);
  // ISO 8601 with whole seconds and "Z", and back.
  static std::string stamp(const Date& date);
  static std::optional<Date> readStamp(std::string_view text);
  static std::string cacheName(std::int64_t appID);

 private:
  std::optional<std::string> fetch(const std::string& url, std::stop_token stop);

  std::shared_ptr<SteamStoreWebClient> web_;
  Options options_;
};

}  // namespace ombrel
