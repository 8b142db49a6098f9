// What the add-game sheet asks of Steam's web store: an app's name and facts, and a search by
// name. The live client reads the store's JSON answers over HTTPS and is the app's one client
// of Steam's store: its details, searches and (through the store's assets) its API requests all
// start at least a second apart through one slot, are never sent while offline, and every
// answer that could be read stays usable for 30 days in the metadata folder.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "base/error.h"
#include "base/http_client.h"
#include "compat/steam_store_details.h"
#include "platform/clock.h"

namespace ombrel {

class SteamStoreClient {
 public:
  struct SearchItem {
    std::int64_t appID = 0;
    std::string name;
    bool windows = false;
    bool linuxVersion = false;
    bool operator==(const SearchItem&) const = default;
  };
  virtual ~SteamStoreClient() = default;
  // None when the store can't be reached or answers no record.
  virtual std::optional<SteamStoreAPI::AppDetails> details(std::int64_t appID,
                                                           std::stop_token stop = {}) = 0;
  // Throws storeUnreachable() when no list came back.
  virtual std::vector<SearchItem> search(const std::string& term, std::stop_token stop = {}) = 0;

  static OmbrelError storeUnreachable();
};

// Knows nothing and reaches nothing.
class OfflineSteamStore final : public SteamStoreClient {
 public:
  std::optional<SteamStoreAPI::AppDetails> details(std::int64_t, std::stop_token) override {
    return std::nullopt;
  }
  std::vector<SearchItem> search(const std::string&, std::stop_token) override {
    throw storeUnreachable();
  }
};

class SteamStoreWebClient final : public SteamStoreClient {
 public:
  static constexpr const char* storeHost = "store.steampowered.com";
  // The store's web API, which the store's assets and types are asked of.
  static constexpr const char* apiHost = "api.steampowered.com";
  static constexpr double maxAge = 2'592'000;

  struct Options {
    // Where the answers are kept; none: nothing is kept or read.
    std::optional<std::filesystem::path> cacheFolder{};
    std::chrono::milliseconds minimumInterval{0};
    bool offline = false;
    std::function<Date()> now = [] { return Date::now(); };
    // Default: the system's monotonic clock.
    Clock* clock = nullptr;
  };

  // `origin` is "https://" and the store's host (with a port in tests).
  SteamStoreWebClient(HttpClient client, std::string origin, Options options);
  // Nothing kept, no slot, online.
  SteamStoreWebClient(HttpClient client, std::string origin);
  // The one client: the store's and the API's hosts, the metadata folder, a one-second slot
  // and the offline switch.
  static std::shared_ptr<SteamStoreWebClient> shared();

  // A fresh cache entry, else one request; a not-found record is an answer and kept too.
  std::optional<SteamStoreAPI::AppDetails> details(std::int64_t appID,
                                                   std::stop_token stop = {}) override;
  // A fresh cache entry of the trimmed, lower-cased term, else one request with the term as
  // typed; an empty list is kept too.
  std::vector<SearchItem> search(const std::string& term, std::stop_token stop = {}) override;

  // One GET of the address through the request slot: the body of a 200 answer, else none.
  // Offline none at once, with no slot taken.
  std::optional<std::string> fetch(const std::string& url, std::stop_token stop);
  const Options& options() const { return options_; }

  // The store's answers read; none when the answer is no record or list.
  static std::optional<SteamStoreAPI::AppDetails> parseDetails(const std::string& body,
                                                               std::int64_t appID);
  static std::optional<std::vector<SearchItem>> parseSearch(const std::string& body);
  // The cache files' forms and back; none for a file that does not read whole.
  static std::string encodeDetails(const SteamStoreAPI::AppDetails& details);
  static std::optional<SteamStoreAPI::AppDetails> decodeDetails(std::string_view text);
  static std::string encodeSearch(const std::vector<SearchItem>& items, const Date& fetchedAt);
  struct CachedSearch {
    std::vector<SearchItem> items;
    Date fetchedAt;
  };
  static std::optional<CachedSearch> decodeSearch(std::string_view text);
  // The first 12 bytes of the SHA-256 of the text, in lower-case hexadecimal.
  static std::string cacheKey(std::string_view text);
  // "steam-<id>.json".
  static std::string detailsCacheName(std::int64_t appID);
  // ISO 8601 with whole seconds and "Z", and back.
  static std::string stamp(const Date& date);
  static std::optional<Date> readStamp(std::string_view text);

  // The cache file's text when its entry is fresh: at most 30 days old.
  std::optional<std::string> freshEntry(const std::string& name,
                                        const std::function<std::optional<Date>(std::string_view)>&
                                            fetchedAt) const;
  // Written whole, in an owner-only folder; a failure is silent and the next lookup asks again.
  void keep(const std::string& name, const std::string& text) const;

 private:
  HttpClient client_;
  std::string origin_;
  Options options_;
  // Guards nextSlot_, the earliest start of the next request.
  std::mutex lock_;
  std::optional<Clock::Duration> nextSlot_;
};

}  // namespace ombrel
