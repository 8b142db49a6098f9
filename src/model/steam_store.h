// What the add-game sheet asks of Steam's web store: an app's name and facts, and a search by
// name. The live client reads the store's JSON answers over HTTPS.
#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/http_client.h"
#include "compat/steam_store_details.h"

namespace ombrel {

class SteamStoreClient {
 public:
  struct SearchItem {
    std::int64_t appID = 0;
    std::string name;
    bool windows = false;
    bool mac = false;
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
  // `origin` is "https://" and the host (with a port in tests).
  SteamStoreWebClient(HttpClient client, std::string origin);
  // Over the store's host.
  static std::shared_ptr<SteamStoreWebClient> live();

  std::optional<SteamStoreAPI::AppDetails> details(std::int64_t appID,
                                                   std::stop_token stop = {}) override;
  std::vector<SearchItem> search(const std::string& term, std::stop_token stop = {}) override;

  // The store's answers read; none when the answer is no record or list.
  static std::optional<SteamStoreAPI::AppDetails> parseDetails(const std::string& body,
                                                               std::int64_t appID);
  static std::optional<std::vector<SearchItem>> parseSearch(const std::string& body);

 private:
  std::optional<std::string> fetch(const std::string& pathAndQuery, std::stop_token stop);

  HttpClient client_;
  std::string origin_;
};

}  // namespace ombrel
